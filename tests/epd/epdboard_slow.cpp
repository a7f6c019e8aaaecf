/*
 * Counts the move paths from published positions to depths of four to six plies and compares them
 * with known totals, loading each position anew.
 */
#include "kit_fixture.h"

namespace {

TEST(EpdBoardPerftSlow, DeepPublishedCounts) {
  const auto& fens = publishedPositions();
  const PerftCase cases[] = {
      {fens[0], 5, 4865609}, {fens[0], 6, 119060324}, {fens[1], 4, 4085603}, {fens[1], 5, 193690690},
      {fens[2], 6, 11030083}, {fens[3], 5, 15833292}, {fens[4], 4, 2103487}, {fens[5], 4, 3894594},
  };
  for (const PerftCase& c : cases) {
    kitFromFen(c.fen);
    EXPECT_EQ(kitPerft(c.depth), c.count) << c.fen << " depth " << c.depth;
  }
}

}  // namespace
