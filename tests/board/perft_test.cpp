#include "board/perft.h"
#include "board_fixture.h"

namespace {

// Positions where a legality test without making the move can go wrong:
// pinned men, en passant captures that uncover or answer a check,
// castling through or out of check, promotions, double check and king
// steps along the line of a checking slider.
const char* const kTrickyPositions[] = {
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    // En passant: the capture uncovers a rook on the rank, a bishop on the
    // diagonal; captures the checking pawn; a pinned pawn captures along its pin.
    "8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1",
    "8/k7/8/8/3Pp3/8/8/4K1B1 b - d3 0 1",
    "8/8/8/2k5/3Pp3/8/8/4K3 b - d3 0 1",
    "8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1",
    "3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1",
    "1b2k3/8/8/2PpP3/8/8/7K/8 w - d6 0 1",
    // Castling: through an attacked square, with b1 attacked, out of check.
    "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1",
    "3rk3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    "1r2k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
    "r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1",
    "r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1",
    "4k3/8/8/8/8/8/8/R3K2r w Q - 0 1",
    // Promotions, with captures and out of check.
    "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    "2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1",
    "8/P1k5/K7/8/8/8/8/8 w - - 0 1",
    // Pins: a knight that could take the checker, a bishop that takes its
    // pinner, a rook that moves along its pin, a pinned pawn.
    "4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1",
    "4k3/8/8/8/1b6/8/3B4/4K3 w - - 0 1",
    "4k3/4r3/8/8/8/8/4R3/4K3 w - - 0 1",
    "4k3/8/8/b7/8/2P5/8/4K3 w - - 0 1",
    "3qk3/8/8/8/8/8/3P4/3K4 w - - 0 1",
    // Double check; a rook giving check along the rank the king stands on.
    "4r1k1/8/8/8/8/R2n4/8/4K3 w - - 0 1",
    "4k3/8/8/8/8/8/8/r3K3 w - - 0 1",
    "8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1",
    "8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1",
};

// Leaf count with every move made and the king tested (the reference).
uint64_t perftByMaking(SearchContext* ctx, int ply, int side, int depth) {
  if (depth == 0) return 1;
  std::vector<Move> moves = legalMoves(ctx, side, ply);
  uint64_t total = 0;
  for (Move m : moves) {
    makeMove(ctx, ply, m, side);
    total += perftByMaking(ctx, ply + 1, side ^ 1, depth - 1);
    unmakeMove(ctx, ply, m, side);
  }
  return total;
}

// Compares the counted legal moves with the made ones at every node of
// the tree down to `depth`; returns false at the first disagreement.
bool countsAgreeBelow(SearchContext* ctx, int ply, int side, int depth) {
  std::vector<Move> moves = legalMoves(ctx, side, ply);
  int counted = countLegalMoves(ctx, ply, side);
  if (counted != static_cast<int>(moves.size())) {
    ADD_FAILURE() << formatFen(ctx, side) << ": counted " << counted << ", made " << moves.size() << " ("
                  << coordinates(moves) << ")";
    return false;
  }
  if (depth <= 1) return true;
  ctx->moveListStart[ply + 1] = ctx->moveListStart[ply];
  for (Move m : moves) {
    makeMove(ctx, ply, m, side);
    bool agree = countsAgreeBelow(ctx, ply + 1, side ^ 1, depth - 1);
    unmakeMove(ctx, ply, m, side);
    if (!agree) return false;
  }
  return true;
}

TEST(Perft, CountedLastPlyAgreesWithMadeMovesInTrickyPositions) {
  for (const char* fen : kTrickyPositions) {
    SearchContext* ctx = boardFromFen(fen);
    const int side = boardState.sideToMove;
    EXPECT_TRUE(countsAgreeBelow(ctx, 0, side, 3)) << fen;
    for (int depth = 1; depth <= 3; ++depth)
      EXPECT_EQ(perft(ctx, 0, side, depth), perftByMaking(ctx, 0, side, depth)) << fen << " depth " << depth;
  }
}

TEST(Perft, PublishedCountsOfTrickyPositions) {
  struct Case {
    const char* fen;
    int depth;
    uint64_t count;
  } cases[] = {
      {"8/8/8/8/k2Pp2Q/8/8/3K4 b - d3 0 1", 1, 6},
      {"3k4/3p4/8/K1P4r/8/8/8/8 b - - 0 1", 6, 1134888},
      {"8/8/1k6/2b5/2pP4/8/5K2/8 b - d3 0 1", 6, 1440467},
      {"r3k2r/1b4bq/8/8/8/8/7B/R3K2R w KQkq - 0 1", 4, 1274206},
      {"r3k2r/8/3Q4/8/8/5q2/8/R3K2R b KQkq - 0 1", 4, 1720476},
      {"2K2r2/4P3/8/8/8/8/8/3k4 w - - 0 1", 6, 3821001},
      {"8/8/1P2K3/8/2n5/1q6/8/5k2 b - - 0 1", 5, 1004658},
      {"8/P1k5/K7/8/8/8/8/8 w - - 0 1", 6, 92683},
      {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 5, 3605103},
      {"8/8/2k5/5q2/5n2/8/5K2/8 b - - 0 1", 4, 23527},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(c.fen);
    EXPECT_EQ(perft(ctx, 0, boardState.sideToMove, c.depth), c.count) << c.fen;
  }
}

}  // namespace
