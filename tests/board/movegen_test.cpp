#include <algorithm>
#include <set>

#include "board_fixture.h"

namespace {

std::string generated(SearchContext* ctx, int side, Bitboard target, int capturesToo, int checksToo = 0) {
  std::vector<Move> moves(kMaxMovesPerPosition);
  Move* end = generateMoves(ctx, 0, checksToo, side, target, capturesToo, moves.data());
  moves.resize(static_cast<size_t>(end - moves.data()));
  return coordinates(moves);
}

std::string allMoves(SearchContext* ctx, int side) {
  return generated(ctx, side, ~occupiedBy(ctx->pos, side), 1);
}

TEST(MoveGeneration, StartPositionOrder) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(allMoves(ctx, kWhite),
            "g1h3 g1f3 b1c3 b1a3 h2h4 g2g4 f2f4 e2e4 d2d4 c2c4 b2b4 a2a4 "
            "h2h3 g2g3 f2f3 e2e3 d2d3 c2c3 b2b3 a2a3");
  EXPECT_EQ(allMoves(ctx, kBlack),
            "b8a6 b8c6 g8f6 g8h6 a7a5 b7b5 c7c5 d7d5 e7e5 f7f5 g7g5 h7h5 "
            "a7a6 b7b6 c7c6 d7d6 e7e6 f7f6 g7g6 h7h6");
}

TEST(MoveGeneration, PromotionsComeQueenRookBishopKnight) {
  SearchContext* ctx = boardFromFen("1k6/4P3/8/8/8/8/8/4K3 w - - 0 1");
  const Position& p = ctx->pos;
  // Captures stage with capturesToo: the push to the last rank comes even
  // though e8 is not a target.
  EXPECT_EQ(generated(ctx, kWhite, p.blackOccupied, 1), "e7e8Q e7e8R e7e8B e7e8N");
  // Quiet stage: e8 is an empty target square.
  std::string quiet = generated(ctx, kWhite, ~occupiedSquares(p), 0);
  EXPECT_EQ(quiet.substr(quiet.size() - 23), "e7e8Q e7e8R e7e8B e7e8N");
  EXPECT_EQ(generated(ctx, kWhite, p.blackOccupied, 0), "");
}

TEST(MoveGeneration, Castling) {
  SearchContext* ctx = boardFromFen("4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1");
  EXPECT_EQ(allMoves(ctx, kWhite).substr(0, 9), "e1g1 e1c1");
  ASSERT_TRUE(parseFen(&mainContext(), "3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1"));  // d1 attacked
  std::string moves = allMoves(ctx, kWhite);
  EXPECT_EQ(moves.substr(0, 5), "e1g1 ");
  EXPECT_EQ(moves.find("e1c1"), std::string::npos);
  ASSERT_TRUE(parseFen(&mainContext(), "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1"));  // b1 attacked only
  EXPECT_NE(allMoves(ctx, kWhite).find("e1c1"), std::string::npos);
  ASSERT_TRUE(parseFen(&mainContext(), "r3k2r/8/8/8/8/8/8/4K3 b kq - 0 1"));
  EXPECT_EQ(allMoves(ctx, kBlack).substr(0, 9), "e8g8 e8c8");
}

TEST(MoveGeneration, QuietChecks) {
  SearchContext* ctx = boardFromFen("8/8/8/4k3/8/8/8/4K1N1 w - - 0 1");
  // Captures (none) plus quiet knight moves that check: g1f3 only.
  EXPECT_EQ(generated(ctx, kWhite, ctx->pos.blackOccupied, 1, 1), "g1f3");
  ASSERT_TRUE(parseFen(&mainContext(), "8/8/8/4k3/8/8/8/3BK3 w - - 0 1"));  // d1 light, e5 dark
  EXPECT_EQ(generated(ctx, kWhite, ctx->pos.blackOccupied, 1, 1), "");
  // A rook reaching f1 by castling checks the king on f7.
  ASSERT_TRUE(parseFen(&mainContext(), "8/5k2/8/8/8/8/8/4K2R w K - 0 1"));
  EXPECT_EQ(generated(ctx, kWhite, ctx->pos.blackOccupied, 1, 1).substr(0, 4), "e1g1");
  EXPECT_EQ(generated(ctx, kWhite, ctx->pos.blackOccupied, 1, 0), "");
}

TEST(MoveGeneration, Evasions) {
  struct Case {
    const char* fen;
    int side;
    const char* evasions;
    int kingMoves;
  } cases[] = {
      // Knight check: king steps and the capture of the knight, no blocks.
      {"4k3/8/8/8/8/3n4/8/R3KB2 w - - 0 1", kWhite, "e1e2 e1d2 e1d1 f1d3", 3},
      // Double check: king moves only.
      {"4k3/8/8/8/8/3n4/8/r3K2R w - - 0 1", kWhite, "e1e2 e1d2", 2},
      // A pinned knight does not take the checker.
      {"4k3/8/8/8/1b2r3/8/3N4/4K3 w - - 0 1", kWhite, "e1f2 e1f1 e1d1", 3},
      // Blocks and captures.
      {"4k3/8/8/8/8/5B2/8/r3K3 w - - 0 1", kWhite, "e1f2 e1e2 e1d2 f3d1", 3},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(c.fen);
    ctx->kingEvasions[0] = 0;
    std::vector<Move> moves(kMaxMovesPerPosition);
    Move* end = generateEvasions(ctx, 0, c.side, moves.data());
    moves.resize(static_cast<size_t>(end - moves.data()));
    EXPECT_EQ(coordinates(moves), c.evasions) << c.fen;
    EXPECT_EQ(ctx->kingEvasions[0], c.kingMoves) << c.fen;
  }
}

// Every position in check along random games: the evasions are exactly
// the legal moves.
TEST(MoveGeneration, EvasionsAreTheLegalMovesInCheck) {
  int checked = 0;
  for (const char* fen : publishedPositions()) {
    SearchContext* ctx = boardFromFen(fen);
    uint32_t seed = 7;
    for (int game = 0; game < 40; ++game) {
      ASSERT_TRUE(parseFen(&mainContext(), fen));
      int side = boardState.sideToMove;
      for (int ply = 0; ply < 60; ++ply) {
        std::vector<Move> legal = legalMoves(ctx, side);
        if (legal.empty()) break;
        if (kingAttacked(ctx, side)) {
          ++checked;
          std::vector<Move> ev(kMaxMovesPerPosition);
          Move* end = generateEvasions(ctx, 0, side, ev.data());
          std::set<Move> evasions(ev.data(), end), expected(legal.begin(), legal.end());
          ASSERT_EQ(evasions, expected) << formatFen(ctx, side);
          ASSERT_EQ(static_cast<size_t>(end - ev.data()), evasions.size());
        }
        seed = seed * 1103515245 + 12345;
        playGameMove(ctx, legal[(seed >> 8) % legal.size()], side);
        side ^= 1;
      }
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
