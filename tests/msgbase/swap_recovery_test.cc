// The swap cut by a kill or a power loss at each of its operations, the board
// system at work before the next run, the journal as the next run finds it,
// and what recovery must then leave. Nothing written by anyone may be lost: a
// message is lost when its text is in no file of the directory.
#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "msgbase/pack_journal.h"
#include "msgbase/pack_recovery.h"
#include "tests/msgbase/board_fixture.h"
#include "tests/support/board_contents.h"

namespace tidemark::testing {
namespace {

enum class Writer { kNothing, kPost, kCreate };
enum class JournalAs { kWhole, kTorn, kUnreadable, kAbsent };
// A journal that reached the disk before a new file's name or bytes did, which a power loss
// before the first swap step may leave.
enum class NewFilesAs { kAsLeft, kTextMissing, kHeaderShort };

constexpr const char* kWriterNames[] = {"nothing written", "a message appended", "a file made under a live name"};
constexpr const char* kJournalNames[] = {"whole journal", "torn journal", "unreadable journal", "no journal"};
constexpr const char* kNewFilesNames[] = {"new files as left", "new text file missing", "new header file cut short"};

const std::vector<std::string> kSurvivorTexts = {"first-survivor", "third-survivor"};
constexpr char kPostText[] = "posted-after-the-crash";

TestMessage PostedMessage() {
  TestMessage post;
  post.from = "Night Poster";
  post.subject = "Posted while no run was there";
  post.text = kPostText;
  return post;
}

class SwapRecoveryTable : public BoardTest {
 protected:
  SwapRecoveryTable() {
    std::vector<TestMessage> messages = SampleMessages(3);
    messages[0].text = kSurvivorTexts[0];
    messages[1].flags = FlagDeleted;
    messages[2].text = kSurvivorTexts[1];
    PutBoard(host, kDir, 1, BuildBoard(messages));
    host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{1, 3}}));
    former = ContentsOf(GetBoard(host, kDir, 1)).messages;
    const MsgHeader header = MakeHeader(PostedMessage(), 4, 1);
    post = *ContentsOf(BoardImage{std::string(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize),
                                  kPostText})
                .messages.begin();
  }

  // The board system posts: a record at the end of the header file, pointing at its text at the
  // end of the text file; a live file that is missing it makes anew.
  static void Post(FakeHost& disk) {
    const std::string texts = disk.GetFile(TextPath(kDir, 1)).value_or("");
    const MsgHeader header = MakeHeader(PostedMessage(), 4, static_cast<int32_t>(texts.size() + 1));
    disk.SetFile(HeaderPath(kDir, 1), disk.GetFile(HeaderPath(kDir, 1)).value_or("") +
                                          std::string(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize));
    disk.SetFile(TextPath(kDir, 1), texts + kPostText);
  }

  static bool LiveNameMissing(const FakeHost& disk) {
    return !disk.HasFile(HeaderPath(kDir, 1)) || !disk.HasFile(TextPath(kDir, 1));
  }

  // Texts that are in no file of the directory.
  static std::vector<std::string> Lost(const FakeHost& disk, const std::vector<std::string>& texts) {
    std::vector<std::string> lost;
    for (const std::string& text : texts) {
      bool found = false;
      for (const std::string& name : disk.FilesIn("C:\\MSGS")) {
        found = found || disk.GetFile(std::string(kDir) + name)->find(text) != std::string::npos;
      }
      if (!found) lost.push_back(text);
    }
    return lost;
  }

  static PackResult PackBoardOne(Host disk) {
    State run(disk);
    PackRequest request;
    request.board = 1;
    request.path = kDir;
    return PackBoard(run, request);
  }

  std::multiset<MessageIdentity> former;
  MessageIdentity post;
};

TEST_F(SwapRecoveryTable, NothingWrittenByAnyoneIsLost) {
  int rows = 0;
  // Without a user file the batch owes no pass and makes no crash record.
  for (const bool withUsers : {true, false}) {
  if (!withUsers) host.RemoveFileNow(PathOf("LUMAUser.Log"));
  for (bool linksRefused : {false, true}) {
    host.SetLinksRefused(linksRefused);
    // The operations of one clean pack, and what it leaves.
    FakeHost clean = host;
    FaultInjectingHost counted(clean);
    ASSERT_TRUE(PackBoardOne(counted).packed());
    const std::multiset<MessageIdentity> packed = ContentsOf(GetBoard(clean, kDir, 1)).messages;
    const int journalMade = counted.NumberOf(OpKind::kOpen, PathOf("TIDEMARK.JNL"));
    const int journalGone = counted.NumberOf(OpKind::kRemove, PathOf("TIDEMARK.JNL"));
    const int firstSwapStep = counted.NumberOf(linksRefused ? OpKind::kRename : OpKind::kLink);
    ASSERT_GT(journalMade, 0);
    ASSERT_GT(firstSwapStep, journalMade);
    ASSERT_GT(journalGone, firstSwapStep);

    for (int k = journalMade; k <= journalGone; ++k) {
      FakeHost crashed = host;
      FaultInjectingHost cut(crashed);
      cut.CrashAtOperation(k);
      try {
        PackBoardOne(cut);
      } catch (...) {
        // The crash shows as failures from then on.
      }
      for (const bool kill : {true, false}) {
        for (const Writer writer : {Writer::kNothing, Writer::kPost, Writer::kCreate}) {
          for (const JournalAs journalAs : {JournalAs::kWhole, JournalAs::kTorn, JournalAs::kUnreadable, JournalAs::kAbsent}) {
          for (const NewFilesAs newFilesAs : {NewFilesAs::kAsLeft, NewFilesAs::kTextMissing, NewFilesAs::kHeaderShort}) {
            FakeHost next = kill ? crashed.CurrentImage() : crashed.DurableImage();
            next.SetLinksRefused(linksRefused);
            const std::string journal = PathOf("TIDEMARK.JNL");
            // A journal is torn or missing only before it was synced, which is before the first rename.
            if (next.HasFile(journal) != (journalAs != JournalAs::kAbsent)) continue;
            if ((journalAs == JournalAs::kTorn || journalAs == JournalAs::kAbsent) && k >= firstSwapStep) continue;
            if ((writer == Writer::kCreate) != LiveNameMissing(next) && writer != Writer::kNothing) continue;
            const bool newFilesCut = newFilesAs != NewFilesAs::kAsLeft;
            if (newFilesCut && (journalAs != JournalAs::kWhole || k >= firstSwapStep ||
                                !next.HasFile(PathOf("MDNEW.001")) || !next.HasFile(PathOf("MBNEW.001")))) {
              continue;
            }
            if (newFilesAs == NewFilesAs::kTextMissing) next.RemoveFileNow(PathOf("MBNEW.001"));
            if (newFilesAs == NewFilesAs::kHeaderShort) {
              next.SetFile(PathOf("MDNEW.001"), next.GetFile(PathOf("MDNEW.001"))->substr(0, kHeaderSize / 2));
            }
            if (writer != Writer::kNothing) Post(next);
            if (journalAs == JournalAs::kTorn) next.SetFile(journal, next.GetFile(journal)->substr(0, 20));
            if (journalAs == JournalAs::kUnreadable) next.SetUnreadable(journal, true);
            ++rows;
            SCOPED_TRACE(std::string(withUsers ? "" : "no user file, ") + (linksRefused ? "links refused, " : "links made, ") + (kill ? "kill" : "power loss") +
                         " at operation " + std::to_string(k) + " (" + ToString(counted.Operations()[k - 1]) + "), " +
                         kWriterNames[static_cast<int>(writer)] + ", " + kJournalNames[static_cast<int>(journalAs)] +
                         ", " + kNewFilesNames[static_cast<int>(newFilesAs)]);

            std::map<std::string, std::string> files;
            for (const std::string& name : next.FilesIn("C:\\MSGS")) files[name] = *next.GetFile(PathOf(name));
            const bool journalWhole = next.HasFile(journal) && DecodeJournal(*next.GetFile(journal)).has_value();
            FaultInjectingHost logged(next);
            State recovery(logged);
            recovery.logFileName = kLogFile;
            const bool goOn = RecoverBoardDirectory(recovery, kDir);

            std::vector<std::string> texts = kSurvivorTexts;
            if (writer != Writer::kNothing) texts.push_back(kPostText);
            EXPECT_EQ(Lost(next, texts), std::vector<std::string>{});
            if (journalAs == JournalAs::kUnreadable) {
              EXPECT_FALSE(goOn);
              std::map<std::string, std::string> after;
              for (const std::string& name : next.FilesIn("C:\\MSGS")) after[name] = *next.GetFile(PathOf(name));
              EXPECT_EQ(after, files) << "the directory was changed";
              const std::string line = "C:\\MSGS\\: cannot read C:\\MSGS\\TIDEMARK.JNL";
              EXPECT_NE(next.Console().find(line), std::string::npos) << next.Console();
              EXPECT_NE(next.Errors().find(line), std::string::npos) << next.Errors();
              EXPECT_NE(next.GetFile(kLogFile).value_or("").find(line), std::string::npos);
              continue;
            }
            EXPECT_TRUE(goOn) << next.Console();
            for (const char* own : {"TIDEMARK.JNL", "MDNEW.001", "MBNEW.001"}) {
              EXPECT_FALSE(next.HasFile(PathOf(own))) << own << " left\n" << next.Console();
            }
            const BoardContents live = ContentsOf(GetBoard(next, kDir, 1));
            EXPECT_EQ(live.fault, "") << next.Console();
            std::multiset<MessageIdentity> formerNow = former;
            std::multiset<MessageIdentity> packedNow = packed;
            // A post must be on the live board, not in a backup or a file set aside only.
            if (writer != Writer::kNothing) {
              formerNow.insert(post);
              packedNow.insert(post);
            }
            EXPECT_TRUE(live.messages == formerNow || live.messages == packedNow)
                << "the board holds neither its former messages nor the packed ones\n" << next.Console();
            // The pointer at the last message goes with the board: renumbered once (3 to 2) with the
            // packed one, as it was with the former; a pass made twice would take it on to 1.
            if (withUsers) {
              EXPECT_EQ(LastReadOf(next.GetFile(PathOf("LUMAUser.Log")).value_or(""), 559, 1, 1),
                        live.messages == packedNow ? 2 : 3)
                  << next.Console();
            }
            EXPECT_FALSE(next.HasFile(PathOf("LASTREAD.JNL"))) << next.Console();
            if (newFilesCut) {
              // Nothing was swapped: the batch never committed. Of a journal that was whole, whatever
              // an earlier run renamed reaches stable storage before the journal goes.
              if (journalWhole) {
                const int synced = logged.NumberOf(OpKind::kSyncDirectory);
                EXPECT_GT(synced, 0);
                EXPECT_LT(synced, logged.NumberOf(OpKind::kRemove, journal));
              }
              EXPECT_EQ(live.messages, formerNow);
              EXPECT_NE(next.Console().find("Board #1 [C:\\MSGS\\]: removed the new files of a pack an earlier run "
                                            "did not finish; the board is as it was"),
                        std::string::npos)
                  << next.Console();
            }
          }
          }
        }
      }
    }
  }
  }
  std::cout << rows << " recovery rows\n";
}

}  // namespace
}  // namespace tidemark::testing
