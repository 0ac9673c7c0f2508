// What finally stands on the screen, for a console that is a file or a pipe.
#include "dos/screen_lines.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace tidemark {
namespace {

// Feeds bytes to ScreenLines and compares what it gives back: finished lines from Take, the line
// still open from Rest. The byte 1D moves the cursor one column left, and text written there
// replaces what stood in that column, so a number erased in place leaves no trace. The same bytes
// must give the same lines whether they arrive whole, in two pieces or one at a time, so an object
// has to keep its open line and cursor between calls to Take.
std::string Repeat(std::string_view glyph, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += glyph;
  return text;
}

TEST(ScreenLinesTest, WhatFinallyStandsOnTheScreen) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string lines;  // from Take
    std::string rest;   // from Rest afterwards
  };
  // In abc, two moves left, blank, d, the cursor goes from column 3 to 1, the blank replaces b and
  // d replaces c. Blanks left at the end of a line are dropped where the cursor has moved back in
  // it, but kept in a line without such a move. A literal is split after 1D where a hex digit
  // follows, as the escape would otherwise swallow that digit.
  const Case cases[] = {
      {"plain lines", "Run Time: 0 mins 1 secs\nnext", "Run Time: 0 mins 1 secs\n", "next"},
      {"a line of one blank keeps it", " \n", " \n", ""},
      {"running board numbers erased in place",
       "Packing msg bases #1-#639 [MSGS\\]...7\x1d \x1d" "12\x1d\x1d  \x1d\x1d \n",
       "Packing msg bases #1-#639 [MSGS\\]...\n", ""},
      {"a marker overwritten by the next text",
       "Trimming board #7 (9 msgs) to 5 msgs.../LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d" "Board #7 adjusted to 5 msgs.\n",
       "Trimming board #7 (9 msgs) to 5 msgs...Board #7 adjusted to 5 msgs.\n", ""},
      {"an erased character inside the line stays a blank", "abc\x1d\x1d d\n", "a d\n", ""},
      {"cursor-left stops at the first column", "\x1d\x1d" "ab\x1d\x1d\x1d" "c\n", "cb\n", ""},
      // Wider than a screen, a line still comes out as the program wrote it, for whoever greps it.
      {"a long line stays whole", std::string(85, 'x') + "\n", std::string(85, 'x') + "\n", ""},
      {"cursor-left goes back along a long line", std::string(79, 'x') + "12\x1d\x1d  \x1d\x1d\n",
       std::string(79, 'x') + "\n", ""},
      {"a UTF-8 character takes one column", Repeat("\xc3\xa4", 3) + "\x1d" "e\n",
       Repeat("\xc3\xa4", 2) + "e\n", ""},
      {"a long line left open", std::string(81, 'x'), "", std::string(81, 'x')},
      {"an erased marker left open", "/LMR\x1d\x1d\x1d\x1d    \x1d\x1d\x1d\x1d", "", ""},
      {"plain lines after one that moved back", "ab\x1d" "c\nplain\nlines\n", "ac\nplain\nlines\n", ""},
      {"a plain line between two that moved back", "x\x1dy\nplain line\nab\x1d\x1d" "c\n",
       "y\nplain line\ncb\n", ""},
      {"a line erased to nothing between plain lines", "one\nab\x1d\x1d  \ntwo\n", "one\n\ntwo\n", ""},
      {"blanks on a fresh line stay", "one\n   \ntwo\n", "one\n   \ntwo\n", ""},
      {"a UTF-8 continuation byte opening a line", "\xa4" "ab\n\xc3\xa4\n", "\xa4" "ab\n\xc3\xa4\n", ""},
      {"a half line after whole ones", "one\ntwo\nthr", "one\ntwo\n", "thr"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a new object, since an open line would carry over into the next one.
    ScreenLines screen;
    EXPECT_EQ(screen.Take(c.bytes), c.lines);
    // Rest has to come after Take, as it gives what Take has left open.
    EXPECT_EQ(screen.Rest(), c.rest);
  }
}

TEST(ScreenLinesTest, TextTakenInPiecesGivesTheSameLines) {
  const std::string bytes = "Packing msg bases #1-#9 [M\\]...3\x1d \x1d" "4\x1d \x1d \nRun";
  ScreenLines whole;
  std::string expected = whole.Take(bytes);
  expected += whole.Rest();
  // Cuts at 0 and at size() give one empty piece; those between also fall inside the erase
  // sequences.
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    ScreenLines pieces;
    std::string got = pieces.Take(bytes.substr(0, cut));
    got += pieces.Take(bytes.substr(cut));
    EXPECT_EQ(got + pieces.Rest(), expected) << cut;
  }
  // Pins down expected itself: without this line, whole and pieces could agree on the same wrong
  // text.
  EXPECT_EQ(expected, "Packing msg bases #1-#9 [M\\]...\nRun");
}

TEST(ScreenLinesTest, WholeTextAndSingleBytesGiveTheSameLines) {
  // Taken one byte at a time, no line is whole in one piece: every byte goes
  // through the cells, against which the whole text's lines are compared.
  constexpr char kAlphabet[] = {'a', 'b', ' ', '\x1d', '\n', '\xc3', '\xa4'};
  // With a fixed seed, a failing trial comes back on the next run.
  std::mt19937 random(24);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
  for (int trial = 0; trial < 2000; ++trial) {
    std::string bytes;
    // C3 and A4 are drawn on their own, so they also come alone or in the wrong order, and broken
    // UTF-8 is covered along with whole characters.
    for (int i = 0; i < 24; ++i) bytes += kAlphabet[pick(random)];
    ScreenLines whole;
    std::string expected = whole.Take(bytes);
    expected += whole.Rest();
    ScreenLines single;
    std::string got;
    for (char byte : bytes) got += single.Take(std::string_view(&byte, 1));
    got += single.Rest();
    // PrintToString writes control bytes as escapes; printed raw, the line ends and moves would
    // garble the message.
    ASSERT_EQ(got, expected) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace tidemark
