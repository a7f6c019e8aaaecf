// The score and clock texts of the search lines, and the repetition
// test of the older editions.
#include "frontend/texts.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

using SearchState = SearchTest;

// Mates print as (65536 - |score|) / 2 moves: 65532 gives 4 / 2 = 2. In UCI mode 1234 is cut to cp
// 123, yet -31, the score a drawn search returns below, prints as cp 0.
TEST_F(SearchState, ScoreTexts) {
  struct Case {
    int uci, score;
    const char* text;
  } cases[] = {
      {1, 1234, "cp 123"},     {1, -1234, "cp -123"}, {1, 65534, "mate 01"}, {1, 65532, "mate 02"},
      {1, -65535, "mate -00"}, {1, -65532, "mate -02"}, {1, -31, "cp 0"},   {1, 65537, " +"},
      {0, 1234, "  1.23"},     {0, -31, " -0.03"},   {0, 65534, "  Mate"}, {0, 65532, "   M02"},
      {0, -65535, " -Mate"},   {0, -65532, "  -M02"}, {0, -65537, " -"},
  };
  for (const Case& c : cases) {
    game.uciMode = c.uci;
    EXPECT_STREQ(scoreText(c.score), c.text) << c.uci << " " << c.score;
  }
}

// The argument counts tenths of a second: 1234 is 123.4 s, shown as 2:03. Negative clocks show as
// zero, and minutes run past 99.
TEST_F(SearchState, ClockTexts) {
  EXPECT_STREQ(clockText(1234), "  2:03");
  EXPECT_STREQ(clockText(-5), "  0:00");
  EXPECT_STREQ(clockText(60000), "100:00");
}

TEST_F(SearchState, OlderEditionsFindRepetitionsInTheirPerSideLists) {
  edition = Edition::Tolvane6;
  SearchContext* ctx = gameFromFen("7k/8/8/8/8/8/q7/6K1 w - - 0 80");
  ctx->sideGameKeyCount[0] = ctx->sideGameKeyCount[1] = -1;
  // King and queen go out and back, so the fourth move restores the starting placement with White
  // to move.
  for (const char* text : {"g1h1", "a2b2", "h1g1", "b2a2"}) {
    Move m = parseCoordinateMove(ctx, text, 0, boardState.sideToMove, false);
    playGameMove(ctx, m, boardState.sideToMove);
    setUpSearchRoot(ctx);
    boardState.sideToMove ^= 1;
  }
  // g1h1 brings back the position after White's first move.
  makeMove(ctx, 1, makeMoveWord(G1, H1, kKing), kWhite);
  EXPECT_EQ(isDrawn(ctx, 2, kBlack), kDrawnByRepetitionOrMaterial);
  unmakeMove(ctx, 1, makeMoveWord(G1, H1, kKing), kWhite);
  // The king never stood on f1 in this game, so the same test must find no repetition.
  makeMove(ctx, 1, makeMoveWord(G1, F1, kKing), kWhite);
  EXPECT_EQ(isDrawn(ctx, 2, kBlack), kNotDrawn);
  unmakeMove(ctx, 1, makeMoveWord(G1, F1, kKing), kWhite);
  // A queen down, White does best to repeat, hence the draw score.
  game.depthLimit = 4;
  searchRecord.engineSide = kWhite;
  EXPECT_EQ(thinkFor(kWhite), -31);
  edition = Edition::DeepTolvane7;
}

}  // namespace
}  // namespace searchtest
