/*
 * Feeds single settings lines to the parser and checks the values they leave in the global
 * settings, evaluation and game state. Each line changes that state for the checks after it, so
 * the order within a test matters. The current edition decides which keys count and which file
 * name is used.
 */
#include <gtest/gtest.h>

#include "board/edition.h"
#include "eval/eval.h"
#include "frontend/game_state.h"
#include "frontend/settings.h"

namespace {

// The edition and the settings are globals, so each test starts by resetting them.
struct SettingsTest : ::testing::Test {
  void SetUp() override {
    edition = Edition::DeepTolvane7;
    setDefaultSettings();
  }
};

TEST_F(SettingsTest, KeysAndValues) {
  applySettingsLine("HASH 100");
  EXPECT_EQ(hashExponentForMegabytes(settings.hashSetting), 19);
  EXPECT_EQ(settings.drawScore, -31);
  EXPECT_EQ(settings.tablebaseCacheBytes, 2097152);
  EXPECT_STREQ(settings.bookPath, ".\\");
  EXPECT_STREQ(settings.tablebasePath, "C:\\");

  // Ten points per unit on the default -31: 5 gives 19 and -5 gives -81, so the second line
  // replaces the first instead of adding to it. The offer window lies 50 above the draw score.
  applySettingsLine("CONTEMPT 5");
  EXPECT_EQ(settings.drawScore, 19);
  EXPECT_EQ(evaluationState.drawOfferWindow, 69);
  applySettingsLine("CONTEMPT -5\r\n");
  EXPECT_EQ(settings.drawScore, -81);
  EXPECT_EQ(evaluationState.drawOfferWindow, -31);
  // Given in megabytes: 32 * 1048576 = 33554432.
  applySettingsLine("TBCACHE 32");
  EXPECT_EQ(settings.tablebaseCacheBytes, 33554432);
  applySettingsLine("TBCACHX 4");  // six letters are compared
  EXPECT_EQ(settings.tablebaseCacheBytes, 4194304);
  applySettingsLine("TB /opt/tb;/mnt/tables\r\n");  // everything after the key, line end dropped
  EXPECT_STREQ(settings.tablebasePath, "/opt/tb;/mnt/tables");
  applySettingsLine("BOOKPATH /home/player/books");
  EXPECT_STREQ(settings.bookPath, "/home/player/books");
  applySettingsLine("DRAW 4 30");
  EXPECT_EQ(settings.drawOfferCount, 4);
  EXPECT_EQ(settings.drawOfferMinMove, 30);
  applySettingsLine("RESIGN 9 3");
  EXPECT_EQ(settings.resignThreshold, 9);
  EXPECT_EQ(settings.resignCount, 3);
  applySettingsLine("LEARNING 0");
  EXPECT_EQ(game.learningEnabled, 0);
  // Ignored under the current edition, so the weight stays 18 until the same line is repeated as
  // Tolvane6.
  applySettingsLine("STYLE 16");  // only version 6.0 knows the key
  EXPECT_EQ(evaluationState.materialWeight, 18);
  edition = Edition::Tolvane6;
  applySettingsLine("STYLE 16");
  EXPECT_EQ(evaluationState.materialWeight, 16);
  EXPECT_STREQ(settingsFileName(), "tolvane60wb.res");
  edition = Edition::DeepTolvane7;
  applySettingsLine("nothing here");
  std::string longPath(300, 'p');
  applySettingsLine(("TB " + longPath).c_str());  // bounded copy
  EXPECT_EQ(std::string(settings.tablebasePath).size(), static_cast<size_t>(kTablebasePathSize - 1));
}

TEST_F(SettingsTest, HashSizeTable) {
  // Pairs such as 4 and 5 or 103 and 104 sit on either side of a step. The exponent never drops
  // below 14 here, and 1600 and 100000 share the top value 24.
  struct Case {
    int megabytes, exponent;
  } cases[] = {{1, 14}, {4, 14}, {5, 15}, {16, 16}, {31, 17}, {32, 18}, {103, 19}, {104, 20},
               {1599, 23}, {1600, 24}, {100000, 24}};
  for (const auto& c : cases) EXPECT_EQ(hashExponentForMegabytes(c.megabytes), c.exponent) << c.megabytes;
}

}  // namespace
