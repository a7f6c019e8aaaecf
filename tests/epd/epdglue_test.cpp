/*
 * Exercises the EPD core with no engine installed: under an edition without command names it still
 * splits tokens, but recognises and dispatches nothing. The second test follows the game list
 * through creation, freeing and shutdown. Both tests pair EPDGlueInit with EPDGlueTerm because
 * they work on the same global state.
 */
#include <gtest/gtest.h>

#include "board/edition.h"
#include "epd/epdglue.h"

TEST(EpdGlue, CoreWithoutCommandsTakesNoLine) {
  edition = Edition::DeepTolvane7;
  EPDGlueInit();
  ASSERT_NE(EPDGlue.epdCurrentGame, nullptr);
  for (const char* line : {"epdtest", "epdpfga x y", "", "new", "e4"}) EXPECT_EQ(EPDGlueIsCommand(line), 0) << line;
  EXPECT_EQ(EPDGlueWordCount(""), 0);
  EXPECT_EQ(EPDGlueWordCount("epdtest"), 0);
  EPDSplitTokens("  one two\tthree ");
  ASSERT_EQ(EPDTokenCount(), 3);
  EXPECT_STREQ(EPDTokenGet(0), "one");
  EXPECT_STREQ(EPDTokenGet(2), "three");
  EXPECT_EQ(EPDGlueDispatch("epdshow"), 0);
  EXPECT_EQ(EPDGlueTakeOutput(), "");  // no command, no message
  EPDGlueTerm();
}

TEST(EpdGlue, GamesAreListedAndFreed) {
  EPDGlueInit();
  EPDGameRecord* first = EPDGlue.epdCurrentGame;
  EPDGameRecord* second = EPDNewGame();
  EXPECT_EQ(second->previous, first);
  EXPECT_EQ(EPDLastGame(), second);
  // Freeing the last game must also clear its predecessor's next link.
  EPDFreeGame(second);
  EXPECT_EQ(EPDLastGame(), first);
  EXPECT_EQ(first->next, nullptr);
  EPDFreeGame(nullptr);
  EPDGlueTerm();
  EXPECT_EQ(EPDFirstGame(), nullptr);
  EXPECT_EQ(EPDLastGame(), nullptr);
}
