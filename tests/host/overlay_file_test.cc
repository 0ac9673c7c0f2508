#include "host/overlay_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/host.h"
#include "tests/support/binary_runner.h"

namespace tidemark {
namespace {

// A real file's bytes, read the way the overlay host reads them.
struct RealBytes {
  std::string bytes;
  int reads = 0;
  OverlayFile::RealReader Reader() {
    return [this](uint64_t offset, void* data, std::size_t size, std::size_t& got) {
      ++reads;
      got = offset < bytes.size() ? std::min<std::size_t>(size, bytes.size() - offset) : 0;
      std::memcpy(data, bytes.data() + offset, got);
      return dos::kOk;
    };
  }
};

std::string Pattern(std::size_t size, char seed) {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(seed + i * 7 % 61);
  return text;
}

std::string Contents(const OverlayFile& file, RealBytes& real) {
  std::string text(file.length() + 10, '?');
  std::size_t got = 0;
  EXPECT_EQ(file.Read(0, text.data(), text.size(), got, real.Reader()), dos::kOk);
  text.resize(got);
  return text;
}

// Model: the same writes applied to a plain string.
void ApplyToModel(std::string& model, uint64_t offset, const std::string& data) {
  if (model.size() < offset + data.size()) model.resize(offset + data.size(), '\0');
  model.replace(offset, data.size(), data);
}

struct WriteCase {
  uint64_t offset;
  std::size_t size;
};

// $TMPDIR set to a directory of the test's own while it lives.
class ScopedTmpdir {
 public:
  explicit ScopedTmpdir(const std::string& path) {
    if (const char* old = std::getenv("TMPDIR")) old_ = old;
    ::setenv("TMPDIR", path.c_str(), 1);
  }
  ~ScopedTmpdir() {
    if (old_.empty()) {
      ::unsetenv("TMPDIR");
    } else {
      ::setenv("TMPDIR", old_.c_str(), 1);
    }
  }

 private:
  std::string old_;
};

TEST(OverlayFileTest, WritesOverARealFileReadLikeTheSameWritesOnACopy) {
  SpoolFile spool;
  RealBytes real{Pattern(20000, 'a')};
  OverlayFile file(spool, "C:\\MSGS\\MBASE.001", real.bytes.size());
  std::string model = real.bytes;
  // Inside the real bytes, across piece edges, in place inside a written range,
  // appending, and beyond the end (a gap of zeros).
  const WriteCase writes[] = {{100, 50}, {120, 10}, {140, 200}, {0, 1},      {19990, 30},
                              {20020, 5}, {20100, 9}, {90, 400}, {5000, 9000}, {4999, 2}};
  char seed = 'A';
  for (const WriteCase& write : writes) {
    const std::string data = Pattern(write.size, seed++);
    ASSERT_EQ(file.Write(write.offset, data.data(), data.size()), dos::kOk);
    ApplyToModel(model, write.offset, data);
    ASSERT_EQ(Contents(file, real), model) << "after writing " << write.size << " bytes at " << write.offset;
  }
  EXPECT_EQ(file.length(), model.size());
  // Reads that start and end inside pieces.
  std::string middle(777, '?');
  std::size_t got = 0;
  ASSERT_EQ(file.Read(4321, middle.data(), middle.size(), got, real.Reader()), dos::kOk);
  EXPECT_EQ(middle.substr(0, got), model.substr(4321, 777));
  EXPECT_EQ(file.Read(model.size(), middle.data(), 5, got, real.Reader()), dos::kOk);
  EXPECT_EQ(got, 0u);
}

TEST(OverlayFileTest, ARealFileOnlyReadIsTheRealFileAndAWrittenOneIsNot) {
  SpoolFile spool;
  RealBytes real{Pattern(1 << 20, 'a')};
  OverlayFile file(spool, "BIG", real.bytes.size());
  EXPECT_TRUE(file.SameAsReal());
  EXPECT_EQ(Contents(file, real), real.bytes);
  EXPECT_EQ(spool.size(), 0u);
  // The real file's own bytes written back over it still come from the spool.
  ASSERT_EQ(file.Write(177 * 10, real.bytes.data() + 177 * 10, 177), dos::kOk);
  EXPECT_FALSE(file.SameAsReal());
  EXPECT_EQ(spool.size(), 177u);
  EXPECT_EQ(Contents(file, real), real.bytes);
  EXPECT_FALSE(OverlayFile(spool).SameAsReal());
}

TEST(OverlayFileTest, WritesInOrderAreOnePieceAndRewritesStayInPlace) {
  SpoolFile spool;
  RealBytes none;
  // Two files written in turn, as a pack writes its header and text files: each write continues its
  // file but not the spool, so each is a piece; a file written alone is one piece however long.
  OverlayFile headers(spool), texts(spool), alone(spool);
  std::string headerModel, textModel, aloneModel;
  for (int i = 0; i < 100; ++i) {
    const std::string record = Pattern(177, static_cast<char>('!' + i % 90));
    const std::string text = Pattern(300 + i, static_cast<char>('#' + i % 80));
    ASSERT_EQ(headers.Write(headerModel.size(), record.data(), record.size()), dos::kOk);
    ASSERT_EQ(texts.Write(textModel.size(), text.data(), text.size()), dos::kOk);
    headerModel += record;
    textModel += text;
  }
  for (int i = 0; i < 1000; ++i) {
    const std::string part = Pattern(4096, static_cast<char>('!' + i % 90));
    ASSERT_EQ(alone.Write(aloneModel.size(), part.data(), part.size()), dos::kOk);
    aloneModel += part;
  }
  EXPECT_EQ(alone.PieceCount(), 1u);
  EXPECT_EQ(headers.PieceCount(), 100u);
  EXPECT_EQ(Contents(headers, none), headerModel);
  EXPECT_EQ(Contents(texts, none), textModel);
  EXPECT_EQ(Contents(alone, none), aloneModel);

  // Records marked again where they are (a deletion command) go over the spool's bytes.
  const uint64_t spoolSize = spool.size();
  for (uint64_t at = 0; at < headerModel.size(); at += 177) {
    ASSERT_EQ(headers.Write(at + 5, "\x01", 1), dos::kOk);
    headerModel[at + 5] = '\x01';
  }
  EXPECT_EQ(spool.size(), spoolSize);
  EXPECT_EQ(Contents(headers, none), headerModel);
}

TEST(OverlayFileTest, AWriteTheSpoolRefusesLeavesTheFileAsItWas) {
  testing::TempDir dir;
  ScopedTmpdir tmpdir(dir / "missing");
  SpoolFile spool;
  RealBytes real{"real bytes"};
  OverlayFile file(spool, "REAL.TXT", real.bytes.size());
  EXPECT_NE(file.Write(2, "XY", 2), dos::kOk);
  EXPECT_NE(file.Write(40, "XY", 2), dos::kOk);
  EXPECT_TRUE(file.SameAsReal());
  EXPECT_EQ(Contents(file, real), "real bytes");
}

TEST(OverlayFileTest, TheSpoolLeavesNothingBehindEvenWhenTheProcessIsKilled) {
  testing::TempDir dir;
  ScopedTmpdir tmpdir(dir.path());
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SpoolFile spool;
    OverlayFile file(spool);
    const std::string bytes(1 << 20, 'k');
    const bool wrote = file.Write(0, bytes.data(), bytes.size()) == dos::kOk;
    (void)!::write(ready[1], wrote ? "y" : "n", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char answer = 0;
  ASSERT_EQ(::read(ready[0], &answer, 1), 1);
  ::close(ready[0]);
  EXPECT_EQ(answer, 'y') << "the child could not write through its spool";
  // While it holds a megabyte in its spool, and after it is killed, the directory is empty.
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

}  // namespace
}  // namespace tidemark
