// Material configuration and queen placement, run on a prepared
// evaluation state with a chosen running score.
#include "eval_fixture.h"

namespace {

int configured(const char* fen, int score) {
  SearchContext* ctx = setUp(fen);
  EvalState st;
  prepareEvalState(st, ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  st.score = score;
  materialConfiguration(st);
  return st.score;
}

int queenPlaced(const char* fen) {
  SearchContext* ctx = setUp(fen);
  EvalState st;
  prepareEvalState(st, ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  st.score = 0;
  queenPlacement(st);
  return st.score;
}

int unitsScale(const char* fen, int full, int bare) {
  SearchContext* ctx = setUp(fen);
  return scaleByMaterial(ctx, full, bare);
}

}  // namespace

class Material : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(Material, Configurations) {
  struct {
    const char* fen;
    int score, expected;
    const char* what;
  } cases[] = {
      // One unit ahead: only the queen's side earns it (+200), and the
      // queen against pieces (+200 with one rook against it).
      {"r1b1k3/pppp4/8/8/8/8/PPPP4/3QK3 w - - 0 1", 1000, 1400, "queen against rook and bishop"},
      {"3qk3/pppp4/8/8/8/8/PPPP4/R1B1K3 w - - 0 1", -1000, -1400, "rook and bishop against queen"},
      {"r3k3/pppp4/8/8/8/8/PPPP4/1NB1K3 w - - 0 1", 1000, 1000, "two minor pieces against a rook"},
      // A rook against a knight with pawns: 200 for the lead, 200 more.
      {"1n2k3/ppp5/8/8/8/8/PPP5/R3K3 w - - 0 1", 1000, 1400, "rook against knight"},
      // 15 pawns, 7 blocked pairs: x 6 / 10; then +100 for the extra pawn.
      {"4k3/8/8/ppppppp1/PPPPPPP1/8/7P/4K3 w - - 0 1", 1000, 700, "seven blocked pairs"},
      // All 16 pawns blocked, no knights: x 4 / 10, / 4, then x 7 / 10 for
      // pawns that cannot move on.
      {"4k3/8/8/pppppppp/PPPPPPPP/8/8/4K3 w - - 0 1", 1000, 70, "sixteen blocked pawns"},
      // A lone knight against pawns: a quarter of (score - m - 250) / 2.
      {"4k3/pp6/8/8/8/8/8/1N2K3 w - - 0 1", 3000, (3000 - 1500 - 250) / 2 / 4, "knight against pawns"},
      // A rook against a bishop and pawn: the Black king on the first rank
      // is on the rook's edge (+210), on the eighth it is not.
      {"8/7R/8/8/8/2b5/p7/4k1K1 w - - 0 1", 3000, (3000 + 210 - 1000 - 250) / 2, "king on the far rank"},
      {"4k3/7R/8/8/8/2b5/p7/6K1 w - - 0 1", 3000, (3000 - 1000 - 250) / 2, "king on its own back rank"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(configured(c.fen, c.score), c.expected) << c.what;
    EXPECT_EQ(configured(flipFen(c.fen).c_str(), -c.score), -c.expected) << c.what << " (colours exchanged)";
  }
}

TEST_F(Material, TradingDownSinceTheRoot) {
  // White a rook ahead; since the root Black has traded a knight (3 units)
  // and White lost a pawn: (3 - 4) x 60 with Black bare of pieces.
  const char* fen = "4k3/pp6/8/8/8/8/PPP5/R3K3 w - - 0 1";
  SearchContext* ctx = setUp(fen);
  evaluationState.rootBlackUnits = 3;
  evaluationState.rootWhitePawns = 4;
  EvalState st;
  prepareEvalState(st, ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  st.score = 5000;
  materialConfiguration(st);
  // Step 1 adds 200 for the lead; the trade-down (3 - 4) x 60 = -60.
  EXPECT_EQ(st.score, 5000 + 200 - 60);
}

TEST_F(Material, QueenPlacement) {
  // The multiplier by material: 110 with all 62 units, 0 with 21, -1 with
  // 20 and -20 with 13.
  EXPECT_EQ(unitsScale("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 110, -55), 110);
  EXPECT_EQ(unitsScale("1nn1k3/8/8/8/8/8/8/1NNQK3 w - - 0 1", 110, -55), 0);
  EXPECT_EQ(unitsScale("r3k3/8/8/8/8/8/8/1NNQK3 w - - 0 1", 110, -55), -1);
  EXPECT_EQ(unitsScale("r3k3/8/8/8/8/8/8/1N1RK3 w - - 0 1", 110, -55), -20);
  EXPECT_EQ(unitsScale("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 50, 100), 50);
  EXPECT_EQ(unitsScale("4k3/8/8/8/8/8/8/4K3 w - - 0 1", 50, 100), 100);

  // A queen two ranks ahead of its rook costs 16 x w / 100; level with its
  // pieces nothing.  Black's queen side too, mirrored.
  SearchContext* ctx = setUp("rnb1kbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/3RK3 w kq - 0 1");
  int w = scaleByMaterial(ctx, 110, -55);
  EXPECT_EQ(queenPlaced("rnb1kbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/3RK3 w kq - 0 1"), -16 * w / 100);
  EXPECT_EQ(queenPlaced("rnb1kbnr/pppppppp/8/8/8/8/PPPPPPPP/3QKR2 w kq - 0 1"), 0);
  EXPECT_EQ(queenPlaced(flipFen("rnb1kbnr/pppppppp/8/8/8/3Q4/PPPPPPPP/3RK3 w kq - 0 1").c_str()), 16 * w / 100);
}
