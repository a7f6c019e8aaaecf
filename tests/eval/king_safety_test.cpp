// King safety, read from the SAFE and SAF2 slots (SAF2 = 1000 x White's
// king danger + Black's).
#include "eval_fixture.h"

namespace {

struct Slots {
  int before, safe, dangers;
};

Slots kingSafety(const char* fen) {
  SearchContext* ctx = setUp(fen);
  evaluate(ctx, 1, sideToMove, -kFullWindow, kFullWindow);
  return {ctx->evalTerms[kTermOppositeBishops], ctx->evalTerms[kTermSafety], ctx->evalTerms[kTermDangers]};
}

}  // namespace

class KingSafety : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(KingSafety, NothingWithFewPieces) {
  // Phase 7 and more without a queen ending: SAFE is the score before it.
  Slots s = kingSafety("6k1/p4ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  EXPECT_EQ(s.safe, s.before);
  EXPECT_EQ(s.dangers, 0);
}

TEST_F(KingSafety, KingThatLostItsCastlingRights) {
  // No Black e-pawn: White's centre shelter lacks 4.  With the rights the
  // king on e1 pays it once (6 + 4); without them twice, Black keeping its
  // attacking force (6 + 8; both shields are whole).
  EXPECT_EQ(kingSafety("rnbqkbnr/pppp1ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1").dangers / 1000, 10);
  EXPECT_EQ(kingSafety("rnbqkbnr/pppp1ppp/8/8/8/8/PPPPPPPP/RNBQKBNR w kq - 0 1").dangers / 1000, 14);
}

TEST_F(KingSafety, RammedPawnDangerStopsAtZero) {
  // Black cannot attack (phase 9, no queen): only the rammed g-pawn
  // counts for White's king, -17, which stops at 0.
  Slots s = kingSafety("rn4k1/5ppp/8/8/8/8/5PpP/R1Q1RBKN w - - 0 1");
  EXPECT_GE(s.dangers, 0);
  EXPECT_EQ(s.dangers / 1000, 0);
}

TEST_F(KingSafety, KingsOnOneWingBehindThreeBlockedPairs) {
  // Each king: shields empty 12 + 8, long diagonal +6 against the queen:
  // 26, quartered by the blocked a-, b- and c-files.
  EXPECT_EQ(kingSafety("1k1rq2r/8/8/ppp5/PPP5/8/8/1K1RQ2R w - - 0 1").dangers, 6006);
}

TEST_F(KingSafety, KingsOnOppositeWings) {
  // White's king c1 (danger 3 + 1 for the c-file), Black's g8 (4 for the
  // near shield).  The storms: White's three unmoved pawns near g8 cost
  // 3 x 140, Black's two near c1 gain 2 x 140; each danger x 23.
  Slots s = kingSafety("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9");
  EXPECT_EQ(s.dangers, 4004);
  EXPECT_EQ(s.safe - s.before, -420 + 280 + 4 * 23 - 4 * 23);
}

TEST_F(KingSafety, SafetyWeight) {
  Slots plain = kingSafety("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9");
  setEvaluationWeight(kWeightSafety, 150);
  Slots weighted = kingSafety("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9");
  EXPECT_EQ(weighted.safe - weighted.before, (plain.safe - plain.before) * 150 / 100);
}
