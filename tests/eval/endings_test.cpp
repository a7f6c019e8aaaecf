// Development and the positions without pawns.
#include "eval_fixture.h"

class Endings : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(Endings, LoneMinorPieceCancelsTheMaterial) {
  EXPECT_EQ(evaluateFen("8/8/8/4k3/8/8/8/1N2K3 w - - 0 1"), 0);
  EXPECT_EQ(evaluateFen("8/8/8/4k3/8/8/8/1N2K3 b - - 0 1"), 0);
  // Gambit style: 3500 x 16 / 20 - 3500 x 18 / 20 = -350, rounded to -320.
  evaluationState.materialWeight = 16;
  EXPECT_EQ(evaluateFen("8/8/8/4k3/8/8/8/1N2K3 w - - 0 1"), -320);
}

TEST_F(Endings, BishopAndKnightDriveTheKingToTheBishopsCorner) {
  struct {
    const char* fen;
    int expected;
  } cases[] = {
      {"8/8/8/8/8/2K5/4N3/k1B5 w - - 0 1", 1400 - 70 * 2},  // dark bishop, dark corner
      {"8/8/8/8/8/2K5/4N3/k2B4 w - - 0 1", 300 - 70 * 2},   // light bishop: the wrong corner
      {"8/8/8/3k4/8/2K5/4N3/2B5 w - - 0 1", 300 - 70 * 2},  // king in the middle
  };
  for (const auto& c : cases) {
    SearchContext* ctx = setUp(c.fen);
    EXPECT_EQ(pawnlessEndgameTerm(ctx), c.expected) << c.fen;
    ctx = setUp(flipFen(c.fen));
    EXPECT_EQ(pawnlessEndgameTerm(ctx), -c.expected) << c.fen;
  }
}

TEST_F(Endings, PawnlessMaterialDifferences) {
  // A rook against a knight (two units more, fewer than 9): material
  // cancelled, the defending king to the edge, the kings together.
  SearchContext* ctx = setUp("8/8/8/3nk3/8/8/8/R3K3 w - - 0 1");
  int M = ctx->pos.material * 18 / 20;
  EXPECT_EQ(pawnlessEndgameTerm(ctx), -M + 0 / 2 + (2 - 4) * 150);
  // Equal material: only the kings' centralisation, a thirtieth each.
  ctx = setUp("8/8/8/3rk3/8/8/8/R6K w - - 0 1");
  EXPECT_EQ(pawnlessEndgameTerm(ctx), 0 / 30 - 2800 / 30);
  // A queen against a rook (four units more): the edge and the kings.
  ctx = setUp("8/8/8/8/8/8/1k6/3QK1r1 w - - 0 1");
  EXPECT_EQ(pawnlessEndgameTerm(ctx), 1600 + (2 - 3) * 300);
}

TEST_F(Endings, Development) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  auto development = [&](int rootWhite, int nowWhite) {
    SearchContext* ctx = setUp(start);
    ctx->plyState[1].whiteCastling = static_cast<int8_t>(rootWhite);
    ctx->plyState[2] = ctx->plyState[1];
    ctx->plyState[2].whiteCastling = static_cast<int8_t>(nowWhite);
    PawnHashEntry e;
    analysePawnStructure(ctx->pos, &e);
    return developmentTerm(ctx, 2, &e);
  };
  // Everything else cancels out; Black keeps both rights (-130 for it),
  // 115 % of it with all pieces on the board.
  EXPECT_EQ(development(3, 3), 0);
  EXPECT_EQ(development(0, 0), 115 * 130 / 100);         // rights gone at the root: nothing for White
  EXPECT_EQ(development(3, 0), 115 * (130 - 65) / 100);  // lost since the root without castling
  EXPECT_EQ(development(3, -4), 115 * 260 / 100);        // castled: Black, still at home, pays 260
}
