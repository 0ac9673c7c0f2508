// The pack of one board: survivors, renumbering, backups and what is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "msgbase/pack_request.h"
#include "tests/msgbase/board_fixture.h"
#include "msgbase/msg_header.h"

namespace tidemark::testing {
namespace {

using PackBoardTest = BoardTest;

constexpr uint8_t kDeleted = 1;

// The texts are 3 to 7 letters long, so the survivors 1, 3 and 5 give 3 + 5 + 7 = 15 bytes.
// Backups must equal the old files byte for byte, which is why the image is kept before packing.
TEST_F(PackBoardTest, DropsDeletedMessagesKeepingEveryOtherByte) {
  std::vector<TestMessage> messages = SampleMessages(5);
  // A second bit beside the deleted one shows that the bit is tested, not the whole flag byte.
  messages[1].flags = kDeleted | 0x40;
  messages[3].flags = kDeleted;
  messages[2].flags = 0xA8;  // named and unnamed bits other than deleted are carried
  const BoardImage before = BuildBoard(messages);
  PutBoard(host, kDir, 1, before);
  std::string users;
  // User n has read up to message n of board 1, which covers each old message and one number past
  // the end.
  for (int16_t pointer = 1; pointer <= 6; ++pointer) users += UserRecord(559, {{1, pointer}});
  host.SetFile(PathOf("LUMAUser.Log"), users);

  const PackResult result = Pack();

  const BoardImage after = GetBoard(host, kDir, 1);
  EXPECT_EQ(after.headers, ExpectedBoard(messages, {1, 3, 5}).headers);
  EXPECT_EQ(after.texts, "aaaccccceeeeeee");
  EXPECT_EQ(FileAt("MD001.BAK"), before.headers);
  EXPECT_EQ(FileAt("MB001.BAK"), before.texts);
  EXPECT_EQ(result.outcome, PackResult::Outcome::kPacked);
  EXPECT_EQ(result.oldCount, 5);
  EXPECT_EQ(result.newCount, 3);
  EXPECT_EQ(result.bytesBefore, before.headers.size() + before.texts.size());
  EXPECT_EQ(result.bytesAfter, after.headers.size() + after.texts.size());
  // Pointers 1 to 5 follow their messages; 6, beyond the old count, read everything.
  const std::string renumbered = FileAt("LUMAUser.Log");
  // A pointer becomes the number of survivors up to it: 4 has survivors 1 and 3 at or below it and
  // becomes 2, while 2 falls back to 1 because its own message is gone.
  std::vector<int16_t> pointers;
  for (int user = 1; user <= 6; ++user) pointers.push_back(LastReadOf(renumbered, 559, user, 1));
  EXPECT_EQ(pointers, (std::vector<int16_t>{1, 1, 2, 2, 3, 3}));
  // The note shown during renumbering is wiped the same way as a running number: four steps back,
  // four blanks, four steps back.
  EXPECT_EQ(host.Console(), "/LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d");
  // Nothing of the pack's own is left beside the board.
  EXPECT_EQ(host.FilesIn("C:\\MSGS"),
            (std::vector<std::string>{"LUMAUSER.LOG", "MB001.BAK", "MBASE.001", "MD001.BAK", "MDATA.001", "MU001.BAK"}));
}

TEST_F(PackBoardTest, NothingToDropStillRebuildsBackToBack) {
  // Texts with gaps and out of order in the old file come out back to back in message order.
  std::vector<TestMessage> messages = SampleMessages(2);
  BoardImage before;
  // Starts count from 1, so "bbbb" begins at 3 and "aaa" at 8. The X and Y bytes belong to no
  // message and must vanish from the new text file.
  before.texts = "XXbbbbYaaa";
  messages[0].textStart = 8;
  messages[1].textStart = 3;
  before.headers = JoinHeaders({MakeHeader(messages[0], 1, 0), MakeHeader(messages[1], 2, 0)});
  PutBoard(host, kDir, 1, before);
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{1, 2}}));

  const PackResult result = Pack();

  const BoardImage after = GetBoard(host, kDir, 1);
  EXPECT_EQ(after.headers, ExpectedBoard(messages, {1, 2}).headers);
  EXPECT_EQ(after.texts, "aaabbbb");
  EXPECT_TRUE(Has("MD001.BAK"));
  EXPECT_EQ(result.newCount, 2);
  EXPECT_EQ(host.Console(), "");  // equal counts: the user file is left alone
  EXPECT_EQ(FileAt("LUMAUser.Log"), UserRecord(559, {{1, 2}}));
}

// The bounds check must accept a start one past the end when the length is zero: the text file has
// F = 3 bytes, and 4 + 0 - 1 = 3 is still inside. The empty console shows that no repair was
// tried.
TEST_F(PackBoardTest, EmptyTextOfZeroLengthAtTheEndIsValid) {
  std::vector<TestMessage> messages = SampleMessages(2);
  messages[1].text = "";
  messages[1].textStart = 4;  // F + 1
  PutBoard(host, kDir, 1, BuildBoard(messages));

  Pack();

  EXPECT_EQ(GetBoard(host, kDir, 1).headers, ExpectedBoard(messages, {1, 2}).headers);
  EXPECT_EQ(host.Console(), "");
}

TEST_F(PackBoardTest, MissingBoardIsLeftAlone) {
  EXPECT_EQ(Pack().outcome, PackResult::Outcome::kNoBoard);
  EXPECT_TRUE(host.FilesIn("C:\\MSGS").empty());
}

// With verify on, a board without deleted messages is not rewritten and gets no backup, whereas a
// plain pack rebuilds it anyway. The second half marks one message deleted, and the same call then
// packs.
TEST_F(PackBoardTest, VerifyPacksOnlyABoardWithDeletedMessages) {
  std::vector<TestMessage> messages = SampleMessages(3);
  const BoardImage clean = BuildBoard(messages);
  PutBoard(host, kDir, 1, clean);

  EXPECT_EQ(Pack(true).outcome, PackResult::Outcome::kNothingToDo);
  EXPECT_FALSE(Has("MD001.BAK"));
  EXPECT_EQ(GetBoard(host, kDir, 1).headers, clean.headers);

  messages[2].flags = kDeleted;
  PutBoard(host, kDir, 1, BuildBoard(messages));
  EXPECT_TRUE(Pack(true).packed());
  EXPECT_EQ(GetBoard(host, kDir, 1).headers, ExpectedBoard(messages, {1, 2}).headers);
}

TEST_F(PackBoardTest, OnlyABoardWithoutHeaderRecordsIsRemoved) {
  struct Case {
    const char* name;
    std::string headers;
    // No value means that the file does not exist, while an empty string means a file of zero
    // bytes. Both are tried, since the outcome must depend on the header records alone.
    std::optional<std::string> texts;
    bool removed;
  };
  const BoardImage full = BuildBoard(SampleMessages(2));
  const Case cases[] = {
      {"empty header file", "", full.texts, true},
      {"empty header and no text file", "", std::nullopt, true},
      // Headers whose texts are gone are still messages: removing them would lose them for good.
      {"empty text file", full.headers, "", false},
      {"no text file", full.headers, std::nullopt, false},
  };
  const std::string report = "Board #1 [C:\\MSGS\\]: has messages but its text file is missing or empty; left as it is";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh host for each case keeps files, console, log and error text of the last case out of
    // the comparisons; the directory has to be added again.
    host = FakeHost();
    host.AddDirectory("C:\\MSGS");
    host.SetFile(PathOf("MData.001"), c.headers);
    if (c.texts) host.SetFile(PathOf("MBase.001"), *c.texts);
    host.SetFile(PathOf("MD001.BAK"), "stale");

    const PackResult result = Pack();

    if (c.removed) {
      EXPECT_EQ(result.outcome, PackResult::Outcome::kRemovedEmpty);
      // Removal takes the old backup along with the board files, while a board that is left keeps
      // its backup.
      EXPECT_TRUE(host.FilesIn("C:\\MSGS").empty());
      EXPECT_EQ(host.Console(), "");
    } else {
      EXPECT_EQ(result.outcome, PackResult::Outcome::kLeft);
      EXPECT_EQ(FileAt("MData.001"), c.headers);
      EXPECT_EQ(FileAt("MD001.BAK"), "stale");
      // The same report goes to the console, the log and the error stream, each with its own
      // framing.
      EXPECT_EQ(host.Console(), " \n" + report + "\n");
      EXPECT_EQ(Log(), LogLine(report));
      EXPECT_EQ(host.Errors(), "tidemark: " + report + "\n");
    }
  }
}

// A board that had records but loses them all is packed, not removed: both files stay with zero
// bytes. Pointers for board 1 drop to 0 from 1 and from 3, while the second user's pointer for
// board 2 keeps its 3.
TEST_F(PackBoardTest, AllDeletedLeavesEmptyFilesAndZeroesPointers) {
  std::vector<TestMessage> messages = SampleMessages(3);
  for (TestMessage& message : messages) message.flags = kDeleted;
  PutBoard(host, kDir, 1, BuildBoard(messages));
  host.SetFile(PathOf("LUMAUser.Log"), UserRecord(559, {{1, 1}}) + UserRecord(559, {{1, 3}, {2, 3}}));

  const PackResult result = Pack();

  EXPECT_EQ(FileAt("MData.001"), "");
  EXPECT_EQ(FileAt("MBase.001"), "");
  EXPECT_EQ(result.newCount, 0);
  const std::string users = FileAt("LUMAUser.Log");
  EXPECT_EQ(LastReadOf(users, 559, 1, 1), 0);
  EXPECT_EQ(LastReadOf(users, 559, 2, 1), 0);
  EXPECT_EQ(LastReadOf(users, 559, 2, 2), 3);
  EXPECT_EQ(host.Console(), "/LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d");
}

// Three messages "AAAA" at 1, "BBBBB" at 5 and "CCC" at 10 (text file of 12
// bytes); each case damages one header.
struct GrungedCase {
  const char* name;
  // Counts from 1 like the message numbers in the reports, so the test subtracts 1 to reach the
  // header.
  int index;
  int32_t start;
  int16_t length;
  std::string console;
  std::string newTexts;
  bool abandoned;
};

// Joins the board fixture with the parameter interface that TEST_P needs, so each case starts with
// its own host and state.
class GrungedTest : public BoardTest, public ::testing::WithParamInterface<GrungedCase> {};

// A header whose start or length does not fit the text file is repaired from its neighbours, or
// dropped when that is not enough. A repair is told on the console only; giving up a message is
// also logged, with the board named.
TEST_P(GrungedTest, RepairsOrAbandonsWithItsReport) {
  const GrungedCase& c = GetParam();
  std::vector<TestMessage> messages = SampleMessages(3);
  messages[0].text = "AAAA";
  messages[1].text = "BBBBB";
  messages[2].text = "CCC";
  BoardImage before = BuildBoard(messages);
  std::vector<MsgHeader> headers = SplitHeaders(before.headers);
  // The damage is written into finished headers, so the text file and the other two records stay
  // correct.
  headers[c.index - 1].setTextStart(c.start);
  headers[c.index - 1].setTextLength(c.length);
  before.headers = JoinHeaders(headers);
  PutBoard(host, kDir, 1, before);

  const PackResult result = Pack();

  EXPECT_EQ(host.Console(), c.console);
  const BoardImage after = GetBoard(host, kDir, 1);
  EXPECT_EQ(after.texts, c.newTexts);
  std::vector<MsgHeader> written = SplitHeaders(after.headers);
  ASSERT_EQ(written.size(), c.abandoned ? 2u : 3u);
  // Whatever was repaired or dropped, the new starts run back to back from 1, each moved on by the
  // length before it.
  int32_t position = 1;
  for (const MsgHeader& header : written) {
    EXPECT_EQ(header.textStart(), position);
    position += header.textLength();
  }
  const std::string report =
      "Msg #" + std::to_string(c.index) + " grunged beyond recall...abandoning on board #1 [C:\\MSGS\\]";
  EXPECT_EQ(Log(), c.abandoned ? LogLine(report) : "");
  EXPECT_EQ(result.newCount, c.abandoned ? 2 : 3);
  EXPECT_EQ(result.repaired, c.abandoned ? 0 : 1);
  EXPECT_EQ(result.abandoned, c.abandoned ? 1 : 0);
}

// Case 1 takes its length from the next start: 5 - 1 - 1 = 3, so one "A" is lost. Case 2 moves to
// 1 + 4 + 1 = 6 and gets 10 - 6 - 1 = 3. Case 3 moves to 5 + 5 + 1 = 11 and keeps length 2, ending
// exactly at byte 12. Case 4 has no next message to bound its 50 bytes, and case 5 has no previous
// one to give a start, so both are dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases, GrungedTest,
    ::testing::Values(
        GrungedCase{"FirstKeepsStartGetsLength", 1, 1, -5,
                    " \nGrunged Msg: #1 starts @ 1\nLength of -5 (File length=12)\n"
                    "Saved Msg: #1 now starts @ 1\nLength of 3\n...",
                    "AAABBBBBCCC", false},
        GrungedCase{"MiddleBetweenNeighbours", 2, 5, 999,
                    " \nGrunged Msg: #2 starts @ 5\nLength of 999 (File length=12)\n"
                    "Saved Msg: #2 now starts @ 6\nLength of 3\n...",
                    "AAAABBBCCC", false},
        GrungedCase{"LastMovedAfterPrevious", 3, 0, 2,
                    " \nGrunged Msg: #3 starts @ 0\nLength of 2 (File length=12)\n"
                    "Saved Msg: #3 now starts @ 11\nLength of 2\n...",
                    "AAAABBBBBCC", false},
        GrungedCase{"LastBeyondRecall", 3, 10, 50,
                    " \nGrunged Msg: #3 starts @ 10\nLength of 50 (File length=12)\n"
                    "Msg #3 grunged beyond recall...abandoning\n...",
                    "AAAABBBBB", true},
        GrungedCase{"FirstWithNoStartAbandoned", 1, 0, 4,
                    " \nGrunged Msg: #1 starts @ 0\nLength of 4 (File length=12)\n"
                    "Msg #1 grunged beyond recall...abandoning\n...",
                    "BBBBBCCC", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The damaged length becomes 5 - 1 - 1 = 3. Were the deleted record passed over, the start at 10
// would give 8 and letters of the deleted text would come back as part of the first message.
TEST_F(PackBoardTest, RecoveryReadsTheNextHeaderWhateverItsFlags) {
  // The next record is deleted, yet its start still bounds the damaged one.
  std::vector<TestMessage> messages = SampleMessages(3);
  messages[0].text = "AAAA";
  messages[1].text = "BBBBB";
  messages[1].flags = kDeleted;
  messages[2].text = "CCC";
  BoardImage before = BuildBoard(messages);
  std::vector<MsgHeader> headers = SplitHeaders(before.headers);
  headers[0].setTextLength(30000);
  before.headers = JoinHeaders(headers);
  PutBoard(host, kDir, 1, before);

  Pack();

  EXPECT_EQ(GetBoard(host, kDir, 1).texts, "AAACCC");
}

TEST_F(PackBoardTest, RecoveredLengthIsKeptTo16Bits) {
  // 65541 - 1 - 1 = 65539 kept to 16 bits is 3: the first message is saved;
  // the second then fits back to back after it.
  std::vector<TestMessage> messages = SampleMessages(2);
  messages[0].textLength = -1;
  // This start lies far outside the text file, yet it is used as it stands to bound the first
  // message, before the second is judged itself.
  messages[1].textStart = 65541;
  PutBoard(host, kDir, 1, BuildBoard(messages));

  Pack();

  // Without the cut to 16 bits the length would be 65539, far more than the few bytes in the text
  // file.
  EXPECT_NE(host.Console().find("Saved Msg: #1 now starts @ 1\nLength of 3\n"), std::string::npos);
  EXPECT_NE(host.Console().find("Grunged Msg: #2 starts @ 65541\n"), std::string::npos);
  EXPECT_EQ(GetBoard(host, kDir, 1).texts, "aaabbbb");
}

struct PhraseCase {
  const char* name;
  std::vector<std::string> phrases;
  std::string subject;
  std::string text;
  bool dropped;
};

// Same pairing of fixture and parameters as for the damaged headers.
class PhraseFilterTest : public BoardTest, public ::testing::WithParamInterface<PhraseCase> {};

TEST_P(PhraseFilterTest, DropsMessagesWithAPhrase) {
  const PhraseCase& c = GetParam();
  // A deleted first message keeps the text file from being empty.
  std::vector<TestMessage> messages = SampleMessages(2);
  messages[0].flags = 1;
  messages[1].subject = c.subject;
  messages[1].text = c.text;
  PutBoard(host, kDir, 1, BuildBoard(messages));
  std::vector<Phrase> phrases(c.phrases.size());
  for (std::size_t k = 0; k < c.phrases.size(); ++k) {
    std::string padded = c.phrases[k];
    // Phrases have a fixed width and are filled up with blanks. The filter has to ignore that
    // filling, or "free" could not match inside "Freedom".
    padded.resize(kPhraseWidth, ' ');
    std::copy(padded.begin(), padded.end(), phrases[k].begin());
  }

  const PackResult result = Pack(false, phrases);

  // The first message is always dropped for its flag, so the count is 1 or 0 depending on the
  // second alone.
  EXPECT_EQ(result.newCount, c.dropped ? 0 : 1);
  EXPECT_EQ(GetBoard(host, kDir, 1).texts, c.dropped ? "" : c.text);  // letter case kept as read
}

// One matching phrase in the subject or the text is enough, wherever it stands in the list. Only
// the letters A to Z are folded, so bytes 0xE9 and 0xC9 stay different. Blanks inside a phrase
// count, so "o w" is found in "Hello world". A phrase of blanks alone matches any subject or text
// that is not empty, which is why only the message with neither is spared.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhraseFilterTest,
    ::testing::Values(PhraseCase{"SubjectAnyCase", {"free"}, "FREE STUFF", "nothing", true},
                      PhraseCase{"TextAnyCase", {"FrEe"}, "Hello", "see Freedom now", true},
                      PhraseCase{"LaterPhrase", {"zzz", "dom"}, "Hello", "Freedom", true},
                      PhraseCase{"NoMatch", {"free"}, "Hello", "Fre e", false},
                      PhraseCase{"FoldsOnlyAtoZ", {"\xe9t\xe9"}, "\xc9T\xc9", "\xc9T\xc9", false},
                      PhraseCase{"InnerBlank", {"o w"}, "Hello world", "x", true},
                      PhraseCase{"BlankPhraseMatchesText", {""}, "", "x", true},
                      PhraseCase{"BlankPhraseMatchesSubject", {""}, "s", "", true},
                      PhraseCase{"BlankPhraseSparesEmptyMessage", {""}, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidemark::testing
