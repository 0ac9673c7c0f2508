// A board on a fake host, ready for a board command to run on it.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "core/state.h"
#include "tests/support/fake_host.h"
#include "tests/support/fault_injection_host.h"
#include "tests/support/board_builder.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {

inline constexpr int16_t kBoard = 12;

// Messages that differ from the default in the fields a test is about.
inline TestMessage Names(std::string from, std::string to, uint8_t flags = 0) {
  TestMessage message;
  message.from = std::move(from);
  message.to = std::move(to);
  message.flags = flags;
  return message;
}
inline TestMessage Flagged(uint8_t flags) { return Names("Sender", "All", flags); }
inline TestMessage WithSubject(std::string subject, uint8_t flags = 0) {
  TestMessage message = Flagged(flags);
  message.subject = std::move(subject);
  return message;
}
inline TestMessage Dated(PackedDate date) {
  TestMessage message;
  message.date = date;
  return message;
}

class CommandTest : public ::testing::Test {
 protected:
  CommandTest() {
    state.sysopName = "Jim Smith";
    state.akaName = "Night Owl";
  }

  void Put(const std::vector<TestMessage>& messages) {
    board = BuildBoard(messages);
    PutBoard(host, kDir, kBoard, board);
  }
  void PutHeaderBytes(std::string bytes) {
    board.headers = std::move(bytes);
    host.SetFile(HeaderPath(kDir, kBoard), board.headers);
  }

  std::string Headers() const { return host.GetFile(HeaderPath(kDir, kBoard)).value_or("<none>"); }
  std::string Texts() const { return host.GetFile(TextPath(kDir, kBoard)).value_or("<none>"); }
  std::string HeaderBackup() const { return host.GetFile(std::string(kDir) + "MD012.BAK").value_or("<none>"); }
  bool HasBackups() const {
    return host.HasFile(std::string(kDir) + "MD012.BAK") || host.HasFile(std::string(kDir) + "MB012.BAK");
  }
  std::vector<MsgHeader> HeaderRecords() const { return SplitHeaders(Headers()); }
  // The subjects of the board's header records, trailing blanks dropped.
  std::vector<std::string> Subjects() const {
    std::vector<std::string> subjects;
    for (const MsgHeader& header : HeaderRecords()) subjects.emplace_back(TrimTrailingBlanks(header.subject()));
    return subjects;
  }

  // The original header bytes of the board with the flags byte of the given
  // records (from 1) or-ed with a mask.
  std::string WithFlags(std::initializer_list<int> records, uint8_t mask) const {
    std::string bytes = board.headers;
    for (int r : records) bytes[(r - 1) * kHeaderSize + MsgHeader::kFlagsOffset] |= static_cast<char>(mask);
    return bytes;
  }

  bool WroteAnything() const {
    for (const Operation& operation : faults.Operations()) {
      if (operation.kind == OpKind::kWrite || operation.kind == OpKind::kRemove || operation.kind == OpKind::kRename ||
          operation.kind == OpKind::kReplace) {
        return true;
      }
    }
    return false;
  }

  // The board as it was put, no backups made, nothing written, removed or renamed.
  void ExpectUntouched() const {
    EXPECT_EQ(Headers(), board.headers);
    EXPECT_EQ(Texts(), board.texts);
    EXPECT_FALSE(HasBackups());
    EXPECT_FALSE(WroteAnything());
  }

  // Every file of the board directory, name to bytes.
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    for (const std::string& name : host.FilesIn(kDir)) files[name] = *host.GetFile(std::string(kDir) + name);
    return files;
  }

  // A packed date the given number of days before the fake clock's today.
  PackedDate DaysAgo(int days) {
    using namespace std::chrono;
    LocalTime now = host.Now();
    year_month_day then{sys_days{year{now.year} / now.month / now.day} - std::chrono::days{days}};
    return PackedDate{static_cast<uint8_t>(static_cast<unsigned>(then.month())),
                      static_cast<uint8_t>(static_cast<unsigned>(then.day())),
                      static_cast<uint8_t>(static_cast<int>(then.year()) % 100)};
  }

  FakeHost host;
  FaultInjectingHost faults{host};  // what the commands run on
  State state{faults};
  BoardImage board;
};

}  // namespace tidemark::testing
