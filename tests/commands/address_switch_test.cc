// All and Switch: what they rewrite and what they leave.
#include <gtest/gtest.h>

#include "commands/address_all.h"
#include "commands/switch_names.h"
#include "tests/commands/command_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

// The header bytes with a name field replaced by a text padded or cut to 34.
void SetField(std::string& headers, int record, std::size_t offset, std::string_view name) {
  std::string field(name.substr(0, std::min<std::size_t>(name.size(), 34)));
  field.resize(34, ' ');
  // Records count from 1. Putting 34 bytes in place of 34 keeps the string's length, so later
  // records stay at their offsets however often this is called.
  headers.replace((record - 1) * kHeaderSize + offset, 34, field);
}

class AddressAllTest : public CommandTest {};

TEST_F(AddressAllTest, ReaddressesEveryRecordAsPublicKeepingAllElse) {
  // The flag bytes cover bit 3 set among all others, no flags at all, bit 3 beside the deleted
  // bit, and bit 3 beside bit 6. The last name has 36 characters, so its field is full and any
  // byte left over after `All' would show.
  Put({Names("Sender", "Bob Jones", 0xFF),
       Names("Sender", "All", 0),
       Names("Sender", "Carol", 0x09),
       Names("Sender", "Somebody with a long name that fills", 0x48)});
  AddressAll(state, kBoard, kDir);
  EXPECT_EQ(host.Console(), "Addressing all msgs to `All' in Board #12 [C:\\MSGS\\] (4 msgs)...\n");
  std::string expected = board.headers;
  for (int r = 1; r <= 4; ++r) SetField(expected, r, MsgHeader::kToNameOffset, "All");
  const std::size_t flags = MsgHeader::kFlagsOffset;
  // Only bit 3 is cleared: 0xFF becomes 0xF7, 0x09 becomes 0x01 and 0x48 becomes 0x40. Record 2
  // had no flags, so its byte needs no change here.
  expected[flags] = static_cast<char>(0xF7);
  expected[2 * kHeaderSize + flags] = 0x01;  // still deleted
  expected[3 * kHeaderSize + flags] = 0x40;
  EXPECT_EQ(Headers(), expected);
  EXPECT_EQ(Texts(), board.texts);
  EXPECT_FALSE(HasBackups());
}

TEST_F(AddressAllTest, HeaderOfOddLengthKeepsItsTail) {
  Put({Names("Sender", "Bob", 8), Names("Sender", "Ann", 8)});
  // 2 * 177 + 50 = 404 bytes, shown as 404 / 177 = 2.28... messages. The count rounds to 2, so the
  // loop below changes two records and the 50 tail bytes must come back as they were.
  PutHeaderBytes(board.headers + std::string(50, 'z'));
  AddressAll(state, kBoard, kDir);
  EXPECT_EQ(host.Console(), "Addressing all msgs to `All' in Board #12 [C:\\MSGS\\] (2.282485875706215 msgs)...\n");
  std::string expected = board.headers;
  for (int r = 1; r <= 2; ++r) {
    SetField(expected, r, MsgHeader::kToNameOffset, "All");
    expected[(r - 1) * kHeaderSize + MsgHeader::kFlagsOffset] = 0;
  }
  EXPECT_EQ(Headers(), expected);
}

class SwitchNamesTest : public CommandTest {};

TEST_F(SwitchNamesTest, ChangesExactMatchesInSenderAndAddressee) {
  // Only records 1 to 3 hold the sysop's name exactly. Record 4 differs in case, record 5 has a
  // leading blank and a longer name, and record 6 already carries the alter-ego, which must not be
  // switched back.
  Put({Names("Jim Smith", "Bob"),
       Names("Jim Smith", "Jim Smith"),
       Names("Bob", "Jim Smith", 0x81),
       Names("JIM SMITH", "jim smith"),
       Names(" Jim Smith", "Jim Smithers"),
       Names("Night Owl", "Bob")});
  SwitchNames(state, kBoard, kDir, "SYSOP");
  EXPECT_EQ(host.Console(),
            "Switching msgs from/to SYSOP to alter-ego on board #12 [C:\\MSGS\\] (6 msgs)...\n");
  std::string expected = board.headers;
  SetField(expected, 1, MsgHeader::kFromNameOffset, "Night Owl");
  SetField(expected, 2, MsgHeader::kFromNameOffset, "Night Owl");
  SetField(expected, 2, MsgHeader::kToNameOffset, "Night Owl");
  // Record 3 was put with flags 0x81. They are not touched in the expected bytes, so a switch has
  // to leave the flags alone, unlike AddressAll.
  SetField(expected, 3, MsgHeader::kToNameOffset, "Night Owl");
  EXPECT_EQ(Headers(), expected);
  EXPECT_EQ(Texts(), board.texts);
  EXPECT_FALSE(HasBackups());
}

TEST_F(SwitchNamesTest, AkaBecomesTheSysopNameAsRead) {
  state.sysopName = "James Alexander Smith-Worthington III";  // 37 characters
  state.akaName = "Night Owl";
  // Blanks at the end of a stored name are the same as the field's padding, so both fields of
  // record 1 match.
  Put({Names("Night Owl", "Night Owl   "), Names("Bob", "Ann")});
  SwitchNames(state, kBoard, kDir, "AKA");
  std::string expected = board.headers;
  // The 37-character name is cut to 34, which drops `III' but keeps the blank before it.
  SetField(expected, 1, MsgHeader::kFromNameOffset, "James Alexander Smith-Worthington ");
  SetField(expected, 1, MsgHeader::kToNameOffset, "James Alexander Smith-Worthington ");
  EXPECT_EQ(Headers(), expected);
}

TEST_F(SwitchNamesTest, OldNameWithTrailingBlanksStillMatches) {
  state.sysopName = "Jim Smith   ";
  Put({Names("Jim Smith", "Bob")});
  SwitchNames(state, kBoard, kDir, "SYSOP");
  EXPECT_EQ(HeaderRecords()[0].fromName(), "Night Owl" + std::string(25, ' '));
}

TEST_F(SwitchNamesTest, EmptyOldNameMatchesNothing) {
  state.akaName = "";
  // Blank fields would equal an empty name once trailing blanks are ignored, so without a check
  // for it every unnamed message would be renamed.
  Put({Names("", "")});
  SwitchNames(state, kBoard, kDir, "AKA");
  EXPECT_EQ(host.Console(), "Switching msgs from/to AKA to alter-ego on board #12 [C:\\MSGS\\] (1 msgs)...\n");
  ExpectUntouched();
}

TEST_F(SwitchNamesTest, SameNamesRewriteMatchesUnchanged) {
  state.akaName = state.sysopName;
  Put({Names("Bob", "Ann"), Names("Jim Smith", "Jim Smith", 0x55)});
  SwitchNames(state, kBoard, kDir, "SYSOP");
  EXPECT_EQ(host.Console(), "Switching msgs from/to SYSOP to alter-ego on board #12 [C:\\MSGS\\] (2 msgs)...\n");
  // A match alone causes the write, not a difference in the bytes: record 2 is written with the
  // name it had, and its flags 0x55 survive.
  EXPECT_EQ(Headers(), board.headers);
  EXPECT_TRUE(WroteAnything());  // the matching record was written back, as it was
}

}  // namespace
}  // namespace tidemark::testing
