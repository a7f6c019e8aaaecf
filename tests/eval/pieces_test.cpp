// Piece placement and mobility, read from the running totals of the term
// slots (a group's White share is the slot after it minus the slot before).
#include "eval_fixture.h"

namespace {

struct PieceCase {
  const char* fen;
  int from, to;  // slots around the group
  int expected;
  const char* what;
};

}  // namespace

class Pieces : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(Pieces, GroupTotals) {
  const PieceCase cases[] = {
      // Knight a1, both ways out lost to pawns: PST -450 halved, trapped -1000.
      {"4k3/8/8/8/p7/3p4/8/N3K3 w - - 0 1", kTermTrapped, kTermWhiteKnights, -225 - 1000, "trapped knight"},
      // An own pawn on b3 is no way out: one square of mobility (-100).
      {"4k3/8/8/8/8/1P1p4/8/N3K3 w - - 0 1", kTermTrapped, kTermWhiteKnights, -100 - 225 - 1000,
       "escape held by an own man"},
      // With a Black rook the trap costs 2000, and 1000 more when the rook
      // attacks the undefended knight.
      {"r3k3/8/8/8/8/1P1p4/8/N3K3 w - - 0 1", kTermTrapped, kTermWhiteKnights, -100 - 225 - 2000 - 1000,
       "trapped knight attacked"},
      // Bishop a1 behind its own pawn: closedness 150, no square -300, PST
      // 10 halved, -60 for not seeing the centre.
      {"4k3/8/8/8/8/8/1P6/B3K3 w - - 0 1", kTermBlackKnights, kTermWhiteBishops, 150 - 300 + 5 - 60,
       "bishop without squares"},
      // Rooks d1 and d2 on the open file with a queen: the first +150, the
      // second +250 and +100 connected (mobility and regions: -94 and 128).
      {"6k1/p7/8/8/8/8/P2R3Q/3RK3 w - - 0 1", kTermBishops, kTermWhiteRooks, (-100 + 6 + 150) + (-100 + 228 + 250 + 100),
       "rooks on an open file"},
      // The queen reaches h7 and h8 next to the king, but no other piece
      // attacks there: 100 - 100 mobility + 98 of regions, nothing more.
      {"6k1/p7/8/8/8/8/P2R3Q/3RK3 w - - 0 1", kTermRooks, kTermWhiteQueens, 98, "queen alone at the king"},
  };
  for (const PieceCase& c : cases) EXPECT_EQ(slotSpan(c.fen, c.from, c.to), c.expected) << c.what << ": " << c.fen;
}

TEST_F(Pieces, TrappedKnightNeedsBothEscapesLost) {
  // b3 is safe: the knight can get out.
  EXPECT_EQ(slotSpan("4k3/8/8/8/8/3p4/8/N3K3 w - - 0 1", kTermTrapped, kTermWhiteKnights), -225);
}

// The pair counts when exactly one side has exactly two bishops: measured
// as what doubling its weight adds.  In these positions e4 and e5 block
// each other (10 + 10): closedness 2, so the pair is worth
// bishopClosedness[2] 115 x 8 / 10 + 180 = 272.
TEST_F(Pieces, BishopPair) {
  struct {
    const char* fen;
    int pair;
  } cases[] = {
      {"r1bqk1nr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1", 272},
      {"rnbqkb1r/pppp1ppp/5n2/4p3/4P3/2N5/PPPP1PPP/R1BQK1NR w KQkq - 0 1", -272},
      {"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 0 1", 0},
      {"rn1qk1nr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RN1QK2R w KQkq - 0 1", 0},
  };
  auto bishops = [](const char* fen, int pairWeight) {
    setEvaluationWeight(kWeightBishopPair, pairWeight);
    SearchContext* ctx = setUp(fen);
    evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
    return ctx->evalTerms[kTermBishops];
  };
  for (const auto& c : cases) EXPECT_EQ(bishops(c.fen, 200) - bishops(c.fen, 100), c.pair) << c.fen;
}
