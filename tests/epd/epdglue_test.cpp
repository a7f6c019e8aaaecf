#include <gtest/gtest.h>

#include "epd/epdglue.h"

TEST(EpdGlue, CoreWithoutCommandsTakesNoLine) {
  EPDGlueInit();
  ASSERT_NE(epdCurrentGame, nullptr);
  for (const char* line : {"epdtest", "epdpfga x y", "", "new", "e4"}) EXPECT_EQ(EPDGlueIsCommand(line), 0) << line;
  EXPECT_EQ(EPDGlueWordCount(""), 0);
  EXPECT_EQ(EPDGlueWordCount("epdtest"), 0);
  EPDSplitTokens("  one two\tthree ");
  ASSERT_EQ(EPDTokenCount(), 3);
  EXPECT_STREQ(EPDTokenGet(0), "one");
  EXPECT_STREQ(EPDTokenGet(2), "three");
  EXPECT_EQ(EPDGlueDispatch("epdshow"), 0);
  EXPECT_EQ(epdMessage, "EG fault: a problem occurred during epdshow processing\n");
  EPDKitTerm();
}

TEST(EpdGlue, GamesAreListedAndFreed) {
  EPDGlueInit();
  EPDGameRecord* first = epdCurrentGame;
  EPDGlueInit();  // a new current game; the earlier one stays listed
  EPDGameRecord* second = epdCurrentGame;
  EXPECT_NE(first, second);
  EXPECT_EQ(second->previous, first);
  EXPECT_EQ(EPDLastGame(), second);
  EPDFreeGame(second);
  EXPECT_EQ(EPDLastGame(), first);
  EXPECT_EQ(first->next, nullptr);
  EPDFreeGame(nullptr);
  EPDKitTerm();
  EXPECT_EQ(EPDFirstGame(), nullptr);
  EXPECT_EQ(EPDLastGame(), nullptr);
}
