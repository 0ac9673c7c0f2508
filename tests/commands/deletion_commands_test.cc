// The deletion commands: what each one matches and what the pack then leaves.
#include "commands/kill_received_msgs.h"
#include "commands/kill_subject_msgs.h"
#include "commands/kill_user_msgs.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/commands/command_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

// These commands first mark their matches deleted in the header file and then pack, which drops
// the marked records. The header backup holds the records as marked but not yet packed, so it is
// the one place where a test can see what was marked.
class DeletionTest : public CommandTest {
 protected:
  // True for each record of the header backup that is flagged deleted.
  std::vector<bool> MarkedInBackup() const {
    // One entry per record in file order, so a test compares it with a list such as {true, false}.
    // It needs the backup to be kept: a test that sets state.deleteBackups has to check the board
    // itself instead.
    std::vector<bool> marked;
    for (const MsgHeader& header : SplitHeaders(HeaderBackup())) marked.push_back(header.HasFlag(FlagDeleted));
    return marked;
  }
};

// --- KillUserMsgs

struct NameCase {
  const char* stored;
  bool matches;
};

class UserNameMatching : public DeletionTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(UserNameMatching, ComparesUpperCasedWithoutTrailingBlanks) {
  // The second record never matches. It shows that marking stops at the matching record, and it
  // leaves the pack something to keep.
  Put({Names(GetParam().stored, "Nobody"), Names("Nobody", "Nobody")});
  // The name is given in lower case while some stored ones are in upper case, so both sides have
  // to be folded. The escape \x82 ends at the t because t is no hex digit; a letter from a to f
  // there would become part of it.
  KillUserMsgs(state, kBoard, kDir, "john sm\x82th", KillMode::kFrom);
  if (GetParam().matches) {
    EXPECT_EQ(MarkedInBackup(), (std::vector<bool>{true, false}));
  } else {
    // Without a match the pack is never reached, so there is neither a backup nor a write.
    ExpectUntouched();
  }
}

// Blanks count everywhere but at the end, so a doubled or leading one prevents a match. The whole
// name must agree: neither a longer stored name nor a shorter one will do.
INSTANTIATE_TEST_SUITE_P(Names, UserNameMatching,
                         ::testing::Values(NameCase{"JOHN SM\x82TH", true}, NameCase{"John Sm\x82th", true},
                                           NameCase{"john sm\x82th      ", true},
                                           // Only a to z are folded.
                                           NameCase{"JOHN SM\x90TH", false},
                                           NameCase{"John  Sm\x82th", false}, NameCase{" John Sm\x82th", false},
                                           NameCase{"John Sm\x82thers", false}, NameCase{"John Sm", false}));

struct ModeCase {
  KillMode mode;
  // The console heading up to the name; the test adds the name, the board and the message count.
  const char* heading;
  // One entry per record put by the test; the number of true entries is also the number of
  // messages expected to go.
  std::vector<bool> marked;
};

class UserKillModes : public DeletionTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(UserKillModes, TestTheNamedFieldsOnly) {
  // Record 3 matches in both fields but counts once, so kBoth deletes 3 of the 4 and not 4. Record
  // 4 matches in no mode and stays.
  Put({Names("Ann Lee", "Bob"), Names("Bob", "ann lee"), Names("ANN LEE", "Ann Lee", 0x60), Names("Bob", "Cy")});
  KillUserMsgs(state, kBoard, kDir, "Ann Lee", GetParam().mode);
  const int count = static_cast<int>(std::count(GetParam().marked.begin(), GetParam().marked.end(), true));
  EXPECT_EQ(host.Console(), std::string(GetParam().heading) + " Ann Lee on board #12 [C:\\MSGS\\] (4 msgs)...\n" +
                                "Deleted " + std::to_string(count) + " msg(s) from board #12\n");
  EXPECT_EQ(MarkedInBackup(), GetParam().marked);
  EXPECT_EQ(static_cast<int>(HeaderRecords().size()), 4 - count);
}

INSTANTIATE_TEST_SUITE_P(Modes, UserKillModes,
                         ::testing::Values(ModeCase{KillMode::kFrom, "Deleting all msgs from", {true, false, true, false}},
                                           ModeCase{KillMode::kTo, "Deleting all msgs to", {false, true, true, false}},
                                           ModeCase{KillMode::kBoth, "Deleting all msgs to or from", {true, true, true, false}}));

TEST_F(DeletionTest, MarkingKeepsEveryOtherByte) {
  // 0xE6 gains bit 0 and becomes 0xE7, the 0x01 of record 3 has it already, and record 2 does not
  // match and keeps 0x16.
  Put({Names("Ann", "Bob", 0xE6), Names("Cy", "Bob", 0x16), Names("Ann", "Bob", 0x01)});
  KillUserMsgs(state, kBoard, kDir, "ann", KillMode::kFrom);
  EXPECT_EQ(HeaderBackup(), WithFlags({1, 3}, 1));
  // Both marked records are gone, the already-deleted one included.
  EXPECT_EQ(host.Console(), "Deleting all msgs from ann on board #12 [C:\\MSGS\\] (3 msgs)...\n"
                            "Deleted 2 msg(s) from board #12\n");
  // One message survives, so a single text is left in the text file.
  EXPECT_EQ(Texts(), "Text");
}

TEST_F(DeletionTest, NoMatchShowsOnlyTheHeading) {
  // The name is present, but only as addressee, and kFrom does not look there. Record 2 is already
  // deleted and still stays, since the pack runs only after a match.
  Put({Names("Ann", "Bob"), Names("Cy", "Bob", 0x01)});
  KillUserMsgs(state, kBoard, kDir, "Bob", KillMode::kFrom);
  EXPECT_EQ(host.Console(), "Deleting all msgs from Bob on board #12 [C:\\MSGS\\] (2 msgs)...\n");
  ExpectUntouched();
}

TEST_F(DeletionTest, NameLongerThanTheFieldMatchesNothing) {
  const std::string longName(35, 'A');
  // A name field holds 34 bytes, so the 35th letter cannot be stored. If the argument were cut to
  // the field's width as well, it would match here.
  Put({Names(longName, longName)});
  KillUserMsgs(state, kBoard, kDir, longName, KillMode::kBoth);
  ExpectUntouched();
}

TEST_F(DeletionTest, DeletedLineCountsEverythingThePackRemoved) {
  // Only record 1 matches. Record 2 was deleted before the command ran, but the pack drops it too,
  // so the line reports 2.
  Put({Names("Ann", "Bob"), Names("Cy", "Bob", 0x01), Names("Cy", "Bob")});
  state.deleteBackups = 1;
  KillUserMsgs(state, kBoard, kDir, "Ann", KillMode::kFrom);
  EXPECT_TRUE(host.Console().ends_with("\nDeleted 2 msg(s) from board #12\n"));
  EXPECT_EQ(HeaderRecords().size(), 1u);
  EXPECT_FALSE(HasBackups());
}

TEST_F(DeletionTest, BoardWithoutTextsIsLeftNotRemoved) {
  std::vector<TestMessage> messages = {Names("Ann", "Bob"), Names("Cy", "Bob"), Names("Dee", "Bob")};
  // With no text in any message the text file is empty while the header file has three records.
  // The pack would refuse such a board, so it is left before anything is marked.
  for (TestMessage& message : messages) message.text = "";
  Put(messages);
  KillUserMsgs(state, kBoard, kDir, "Ann", KillMode::kFrom);
  EXPECT_TRUE(host.Console().ends_with(
      "\nBoard #12 [C:\\MSGS\\]: has messages but its text file is missing or empty; left as it is\n"))
      << host.Console();
  EXPECT_EQ(HeaderRecords().size(), 3u);
  EXPECT_FALSE(HasBackups());
}

TEST_F(DeletionTest, HeaderOfOddLengthScansTheRoundedCount) {
  Put({Names("Ann", "Bob"), Names("Cy", "Bob")});
  // 89 bytes of a third record: it counts, and its fromName is in it.
  const std::string third = BuildBoard({Names("Ann", "Bob"), Names("Cy", "Bob"), Names("Ann", "Bob")}).headers;
  // 2 * 177 + 89 = 443 bytes, or 2.50 records, which rounds to 3. Half a record is 88.5 bytes, so
  // 89 is the shortest tail that still counts; with 88 the third record would not be scanned.
  PutHeaderBytes(third.substr(0, 2 * kHeaderSize + 89));
  KillUserMsgs(state, kBoard, kDir, "Ann", KillMode::kFrom);
  EXPECT_TRUE(host.Console().starts_with("Deleting all msgs from Ann on board #12 [C:\\MSGS\\] "
                                         "(2.502824858757062 msgs)...\n"))
      << host.Console();
  EXPECT_EQ(MarkedInBackup(), (std::vector<bool>{true, false, true}));
}

TEST_F(DeletionTest, HeaderFileBelowHalfARecordHasNothingToScan) {
  // 3 + 16 = 19 bytes, and 19 / 177 = .107 rounds to no records. The file is not empty, though, so
  // the board is not removed and the heading still appears.
  PutHeaderBytes(std::string(Names("Ann", "Bob").from + std::string(16, ' ')));
  host.SetFile(TextPath(kDir, kBoard), "Text");
  // PutHeaderBytes sets only the header half of the board image, and ExpectUntouched compares the
  // texts too.
  board.texts = "Text";
  KillUserMsgs(state, kBoard, kDir, "Ann", KillMode::kFrom);
  EXPECT_EQ(host.Console(), "Deleting all msgs from Ann on board #12 [C:\\MSGS\\] (.1073446327683616 msgs)...\n");
  ExpectUntouched();
}

// --- KillReceivedMsgs

TEST_F(DeletionTest, ReceivedPurgeTestsBitFourOnly) {
  // 16, 24 and 17 have bit 4 set; 0xEE has many other bits but not that one. The first three go
  // and two records stay.
  Put({Flagged(16), Flagged(24), Flagged(17), Flagged(0xEE), Flagged(0)});
  KillReceivedMsgs(state, kBoard, kDir);
  EXPECT_EQ(host.Console(), "Packing out received msgs on board #12 [C:\\MSGS\\] (5 msgs)...\n"
                            "Deleted 3 msg(s) from board #12\n");
  // Record 3 (17) was already marked deleted, so its byte is the same before and after.
  EXPECT_EQ(HeaderBackup(), WithFlags({1, 2}, 1));
  EXPECT_EQ(HeaderRecords().size(), 2u);
}

TEST_F(DeletionTest, ReceivedPurgeWithNothingReceivedLeavesDeletedOnes) {
  // 0xEF is every bit but bit 4. Both records are flagged deleted, yet nothing was received, so no
  // pack follows and they stay.
  Put({Flagged(1), Flagged(0xEF)});
  KillReceivedMsgs(state, kBoard, kDir);
  EXPECT_EQ(host.Console(), "Packing out received msgs on board #12 [C:\\MSGS\\] (2 msgs)...\n");
  ExpectUntouched();
}

// --- KillSubjectMsgs

struct SubjectCase {
  const char* text;
  const char* subject;
  bool matches;
};

class SubjectMatching : public DeletionTest, public ::testing::WithParamInterface<SubjectCase> {};

TEST_P(SubjectMatching, IsACaseSensitiveSubstring) {
  // The second subject contains none of the searched texts, so a matching case always deletes
  // exactly one message.
  Put({WithSubject(GetParam().subject), WithSubject("Other")});
  KillSubjectMsgs(state, kBoard, kDir, GetParam().text);
  // Unlike the other deletion headings, this one names neither the board nor its message count.
  const std::string heading = std::string("Deleting all msgs with `") + GetParam().text + "' in Subject Field\n";
  if (GetParam().matches) {
    EXPECT_EQ(host.Console(), heading + "Deleted 1 msg(s) from board #12\n");
    EXPECT_EQ(MarkedInBackup(), (std::vector<bool>{true, false}));
  } else {
    EXPECT_EQ(host.Console(), heading);
    ExpectUntouched();
  }
}

// A match may start inside a word, as `ale' does in `Wholesale', and case is not folded here as it
// is for user names.
INSTANTIATE_TEST_SUITE_P(
    Subjects, SubjectMatching,
    ::testing::Values(SubjectCase{"for sale", "Bikes for sale cheap", true}, SubjectCase{"ale", "Wholesale", true},
                      SubjectCase{"Wholesale", "Wholesale", true}, SubjectCase{"SALE", "for sale", false},
                      SubjectCase{"for sale", "for  sale", false},
                      // The subject's trailing blanks are not part of it.
                      SubjectCase{"sale ", "for sale", false},
                      SubjectCase{"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                                  "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", false}));

TEST_F(DeletionTest, SubjectKillMarksDeletedMatchesAgain) {
  // The first record is deleted already but still counts as a match, so the pack runs. Its bit 0
  // was set before, which is why the backup equals the original headers.
  Put({WithSubject("Junk", 0x01), WithSubject("Keep")});
  KillSubjectMsgs(state, kBoard, kDir, "Junk");
  EXPECT_EQ(HeaderBackup(), board.headers);
  EXPECT_EQ(host.Console(), "Deleting all msgs with `Junk' in Subject Field\nDeleted 1 msg(s) from board #12\n");
}

}  // namespace
}  // namespace tidemark::testing
