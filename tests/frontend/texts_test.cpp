/*
 * Checks score and clock texts against exact strings. The score text depends on the globals
 * game.uciMode and settings.drawScore, so each score test sets both before it calls scoreText.
 */
#include <gtest/gtest.h>

#include "frontend/game_state.h"
#include "frontend/settings.h"
#include "frontend/texts.h"

namespace {

TEST(Texts, ScoreTextUci) {
  game.uciMode = 1;
  settings.drawScore = -31;
  // Mate scores count down from 65536 in half-moves: 65532 gives (65536 - 65532) / 2 = 2, and
  // 65137 gives 399 / 2 = 199.
  struct Case {
    int score;
    const char* text;
  } cases[] = {{1234, "cp 123"}, {-1234, "cp -123"}, {65534, "mate 01"}, {65532, "mate 02"},
               {-65535, "mate -00"}, {-65533, "mate -01"}, {-31, "cp 0"}, {31, "cp 0"}, {9, "cp 0"},
               {65137, "mate 199"}, {70000, " +"}, {-70000, " -"}};
  for (const auto& c : cases) EXPECT_STREQ(scoreText(c.score), c.text) << c.score;
}

TEST(Texts, ScoreTextConsole) {
  game.uciMode = 0;
  settings.drawScore = -31;
  struct Case {
    int score;
    const char* text;
  } cases[] = {{1234, "  1.23"}, {-31, " -0.03"}, {0, "  0.00"}, {65534, "  Mate"}, {-65535, " -Mate"},
               {65532, "   M02"}, {-65533, "  -M01"}, {70000, " +"}};
  for (const auto& c : cases) EXPECT_STREQ(scoreText(c.score), c.text) << c.score;
  game.uciMode = 1;
}

TEST(Texts, ClockTextAndParse) {
  // The text is made from tenths of a second, 1234 being 123 seconds or 2:03, while parseClock
  // returns whole seconds.
  EXPECT_STREQ(clockText(1234), "  2:03");
  EXPECT_STREQ(clockText(-5), "  0:00");
  EXPECT_STREQ(clockText(36000 * 10), "600:00");
  EXPECT_EQ(parseClock("5"), 5);
  EXPECT_EQ(parseClock("2:30"), 150);
  EXPECT_EQ(parseClock("1:02:03"), 3723);
}

}  // namespace

// A formatted text is whole at any length, not cut at a buffer's size.
TEST(Texts, FormattedTextKeepsLongTexts) {
  const std::string path(300, 'd');
  EXPECT_EQ(formattedText("TB %s\n", path.c_str()), "TB " + path + "\n");
  EXPECT_EQ(formattedText(" %d. ...", 41), " 41. ...");
  EXPECT_EQ(formattedText("%s", ""), "");
}
