#include <gtest/gtest.h>

#include "frontend/command_line.h"

namespace {

TEST(CommandLine, WholeWordMatching) {
  struct Case {
    const char* word;
    const char* text;
    int expected;
  } cases[] = {{"end", "e", 1},        {"end", "end", 1},      {"end", "ends", 0}, {"bail", "ba", 1},
               {"bail", "bail 3", 0},  {"black", "b", 1},      {"his", "h", 1},    {"hash", "hashe", 0},
               {"hashe", "hashe", 1},  {"end", "", 0},         {"quit", "Quit", 0}};
  for (const auto& c : cases) EXPECT_EQ(matchCommandWord(c.word, c.text), c.expected) << c.word << " " << c.text;
}

TEST(CommandLine, CutsAndValues) {
  CommandLine cl;
  prepareCommandLine(cl, "hashe=14", false);
  EXPECT_STREQ(cl.copy, "hashe");
  EXPECT_STREQ(cl.afterEquals, "14");
  EXPECT_EQ(wordValue(cl), "14");

  // Outside UCI the copy is also cut at "/": the path argument of a prefix
  // command still comes whole from the uncut line.
  prepareCommandLine(cl, "bookpath /home/player/books", false);
  EXPECT_STREQ(cl.copy, "bookpath ");
  EXPECT_TRUE(matchPrefix(cl, "bookpath", 8));
  EXPECT_STREQ(prefixArgument(cl, 8), "/home/player/books");

  prepareCommandLine(cl, "time/40/5", false);
  EXPECT_STREQ(cl.copy, "time");
  EXPECT_STREQ(cl.afterSlash, "40/5");

  // UCI lines are cut at "=" only.
  prepareCommandLine(cl, "setoption name NalimovPath value /opt/tb", true);
  EXPECT_EQ(cl.afterSlash, nullptr);
  EXPECT_TRUE(matchLiteral(cl, "setoption name NalimovPath value"));

  prepareCommandLine(cl, "sd", false);
  EXPECT_STREQ(prefixArgument(cl, 2), "");
}

}  // namespace
