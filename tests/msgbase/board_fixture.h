// A board directory on a fake host with the program state pointed at it.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/state.h"
#include "msgbase/pack_batch.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"
#include "tests/support/board_builder.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {

inline constexpr char kLogFile[] = "C:\\TIDE.LOG";

class BoardTest : public ::testing::Test {
 protected:
  BoardTest() : state(faults) {
    host.AddDirectory("C:\\MSGS");
    state.logFileName = kLogFile;
  }

  // Board 1 of three messages, the second deleted: the least a pack has work on.
  BoardImage PutBoardWithOneDeleted();

  // Packs the fixture's board as a command does, the lock being the caller's.
  PackResult Pack(bool verify = false, std::span<const Phrase> phrases = {}) {
    PackRequest request;
    request.board = packedBoard;
    request.path = kDir;
    request.verify = verify;
    request.phrases = phrases;
    return PackBoard(state, request);
  }

  std::string PathOf(std::string_view name) const { return std::string(kDir) + std::string(name); }
  std::string FileAt(std::string_view name) const { return host.GetFile(PathOf(name)).value_or("<none>"); }
  bool Has(std::string_view name) const { return host.HasFile(PathOf(name)); }
  std::string Log() const { return host.GetFile(kLogFile).value_or(""); }
  // A log entry as the fake host's clock stamps it.
  static std::string LogLine(std::string_view text) {
    return "22-Dec-26 12:00  TIDEMARK: " + std::string(text) + "\r\n";
  }

  // Number (from 1) of the nth operation of this kind on path ("" any), found on a
  // dry run of the same pack on a copy of the host.
  template <typename Run>
  int OperationNumberOf(OpKind kind, std::string_view path, Run run, int nth = 1) {
    FakeHost copy = host;
    FaultInjectingHost counted(copy);
    State probe(counted);
    probe.verifyBeforePack = state.verifyBeforePack;
    run(probe);
    int number = 0;
    for (int n = 0; n < nth; ++n) number = counted.NumberOf(kind, path, number);
    if (number == 0) ADD_FAILURE() << "no operation " << ToString({kind, std::string(path)});
    return number;
  }

  FakeHost host;
  FaultInjectingHost faults{host};  // what the program runs on
  State state;
  int16_t packedBoard = 1;  // the board Pack packs, in kDir
};

// Four messages with texts of distinct lengths; each test changes what it needs.
inline std::vector<TestMessage> SampleMessages(int count) {
  std::vector<TestMessage> messages;
  for (int i = 1; i <= count; ++i) {
    TestMessage message;
    message.from = "From " + std::to_string(i);
    message.subject = "Subject " + std::to_string(i);
    message.text = std::string(static_cast<std::size_t>(i + 2), static_cast<char>('a' + i - 1));
    messages.push_back(message);
  }
  return messages;
}

inline BoardImage BoardTest::PutBoardWithOneDeleted() {
  std::vector<TestMessage> messages = SampleMessages(3);
  messages[1].flags = 1;
  BoardImage image = BuildBoard(messages);
  PutBoard(host, kDir, 1, image);
  return image;
}

// The board a pack should leave: the kept messages in order, texts back to
// back, each header with its old index's opaque bytes.
inline BoardImage ExpectedBoard(const std::vector<TestMessage>& messages, const std::vector<int>& kept) {
  BoardImage image;
  for (int index : kept) {
    TestMessage message = messages[static_cast<std::size_t>(index - 1)];
    message.textStart.reset();
    MsgHeader header = MakeHeader(message, index, static_cast<int32_t>(image.texts.size() + 1));
    image.headers.append(reinterpret_cast<const char*>(header.bytes.data()), kHeaderSize);
    image.texts += message.text;
  }
  return image;
}

}  // namespace tidemark::testing
