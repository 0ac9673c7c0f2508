// What finally stands on the screen, for a console that is a file or a pipe.
#include "dos/screen_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace tidemark {
namespace {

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
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScreenLines screen;
    EXPECT_EQ(screen.Take(c.bytes), c.lines);
    EXPECT_EQ(screen.Rest(), c.rest);
  }
}

TEST(ScreenLinesTest, TextTakenInPiecesGivesTheSameLines) {
  const std::string bytes = "Packing msg bases #1-#9 [M\\]...3\x1d \x1d" "4\x1d \x1d \nRun";
  ScreenLines whole;
  std::string expected = whole.Take(bytes);
  expected += whole.Rest();
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    ScreenLines pieces;
    std::string got = pieces.Take(bytes.substr(0, cut));
    got += pieces.Take(bytes.substr(cut));
    EXPECT_EQ(got + pieces.Rest(), expected) << cut;
  }
  EXPECT_EQ(expected, "Packing msg bases #1-#9 [M\\]...\nRun");
}

}  // namespace
}  // namespace tidemark
