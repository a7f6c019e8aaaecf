#include <gtest/gtest.h>

#include "epd/epdglue.h"

TEST(EpdGlue, CoreWithoutCommandsTakesNoLine) {
  EPDGlueInit();
  ASSERT_NE(epdCurrentGame, nullptr);
  for (const char* line : {"epdtest", "epdpfga x y", "", "new", "e4"}) EXPECT_EQ(EPDGlueIsCommand(line), 0) << line;
  EXPECT_EQ(EPDGlueWordCount(""), 0);
  EXPECT_EQ(EPDGlueWordCount("epdtest"), 0);
  EPDSplitTokens("  one two\tthree ");
  EXPECT_EQ(EPDTokens(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(EPDGlueDispatch("epdshow"), 0);
  EXPECT_EQ(epdMessage, "EG fault: a problem occurred during epdshow processing\n");
}

TEST(EpdGlue, GamesAreListedAndFreed) {
  EPDGlueInit();
  EPDGame* first = epdCurrentGame;
  EPDGlueInit();  // a new current game; the earlier one stays listed
  EPDGame* second = epdCurrentGame;
  EXPECT_NE(first, second);
  EXPECT_EQ(second->previous, first);
  EPDFreeGame(second);
  EXPECT_EQ(epdCurrentGame, nullptr);
  EPDFreeGame(nullptr);
  EPDKitTerm();
  EXPECT_EQ(epdCurrentGame, nullptr);
}
