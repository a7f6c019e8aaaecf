// King safety, read from the SAFE and SAF2 slots (SAF2 = 1000 x White's
// king danger + Black's).
#include "eval_fixture.h"

namespace {

struct Slots {
  int before, safe, dangers;
};

Slots kingSafety(const char* fen) {
  SearchContext* ctx = setUp(fen);
  evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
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

TEST_F(KingSafety, PinsAndOpenLines) {
  struct {
    const char* fen;
    int expected;
    const char* what;
  } cases[] = {
      {"4r1k1/5ppp/8/8/8/8/4BPPP/4K3 w - - 0 1", -250, "rook on the open file"},
      // d5 can come down to d3 and drive the bishop off the file.
      {"4r1k1/5ppp/8/3p4/8/8/4BPPP/4K3 w - - 0 1", -375, "pinned piece a pawn can attack"},
      {"4k3/8/8/8/8/8/5PPP/r3K3 w - - 0 1", -375, "rook on the first rank"},
      {"4k3/8/8/b7/8/8/5PPP/4K3 w - - 0 1", -250, "bishop on the diagonal"},
      {"4k3/8/8/b7/8/8/3P1PPP/4K3 w - - 0 1", 0, "diagonal closed by a pawn"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stepValue(c.fen, pinTerms), c.expected) << c.what;
    EXPECT_EQ(stepValue(flipFen(c.fen).c_str(), pinTerms), -c.expected) << c.what << " (colours exchanged)";
  }
}

TEST_F(KingSafety, RooksShutInAndTheKingZone) {
  EXPECT_EQ(stepValue("rn3rk1/ppp2ppp/8/8/8/8/PPP2PPP/RK5R w - - 0 1", trappedRookTerms), -700);
  EXPECT_EQ(stepValue("rn3rk1/ppp2ppp/8/8/8/8/1PP2PPP/RK5R w - - 0 1", trappedRookTerms), 0);
  EXPECT_EQ(stepValue("rn3rk1/ppp2ppp/8/8/8/8/2P2PPP/2K4R w - - 0 1", trappedRookTerms), 0);
  EXPECT_EQ(stepValue("rn3rk1/ppp2ppp/8/8/P7/8/1PP2PPP/R1K4R w - - 0 1", trappedRookTerms), -700);
  EXPECT_EQ(stepValue("rn3rk1/ppp2ppp/8/8/P7/8/2P2PPP/R1K4R w - - 0 1", trappedRookTerms), -350);
  // Every empty square next to the king on h1 is attacked: -100.
  EXPECT_EQ(stepValue("6k1/5ppp/8/8/8/8/5PPP/3q3K w - - 0 1", kingZoneTerms), -100);
  // Rank 2 beside the king: f2 and g2 pawns, h2 empty; Black's g3 pawn
  // attacks f2 and h2: -60 each, and -60 more for the empty h2.
  EXPECT_EQ(stepValue("6k1/5ppp/8/8/8/6p1/5PP1/3q2K1 w - - 0 1", kingZoneTerms), -180);
}
