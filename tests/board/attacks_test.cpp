#include <algorithm>
#include <cstdlib>

#include "board_fixture.h"

namespace {

// Exchange evaluation the plain way, on a copy of the board: the attackers
// of the target are found afresh after every capture, so that men behind
// the ones that have captured join in by themselves.
struct PlainExchange {
  int8_t board[64];

  static int kind(int man) { return man < 0 ? -man : man; }
  static int order(int kind) {  // pawns, knights, bishops, rooks, queens, king
    switch (kind) {
      case kPawn: return 0;
      case kKnight: return 1;
      case kBishop: return 2;
      case kRook: return 3;
      case kQueen: return 4;
      default: return 5;
    }
  }
  bool clearBetween(int a, int b) const {
    const int df = (fileOf(b) > fileOf(a)) - (fileOf(b) < fileOf(a));
    const int dr = (rankOf(b) > rankOf(a)) - (rankOf(b) < rankOf(a));
    for (int s = a + df + 8 * dr; s != b; s += df + 8 * dr)
      if (board[s]) return false;
    return true;
  }
  bool attacks(int s, int t) const {
    const int man = board[s], df = fileOf(t) - fileOf(s), dr = rankOf(t) - rankOf(s);
    const int adf = std::abs(df), adr = std::abs(dr);
    switch (kind(man)) {
      case kPawn: return adf == 1 && dr == (man > 0 ? 1 : -1);
      case kKnight: return (adf == 1 && adr == 2) || (adf == 2 && adr == 1);
      case kKing: return std::max(adf, adr) == 1;
      case kBishop: return adf == adr && adf > 0 && clearBetween(s, t);
      case kRook: return (adf == 0) != (adr == 0) && clearBetween(s, t);
      case kQueen: return ((adf == adr && adf > 0) || ((adf == 0) != (adr == 0))) && clearBetween(s, t);
      default: return false;
    }
  }
  // The least valuable man of `side` attacking t (the lowest square among
  // equals), or -1.
  int cheapest(int side, int t) const {
    int best = -1;
    for (int s = 0; s < 64; ++s) {
      if (!board[s] || (board[s] > 0) != (side == kWhite) || !attacks(s, t)) continue;
      if (best < 0 || order(kind(board[s])) < order(kind(board[best]))) best = s;
    }
    return best;
  }
  int see(int from, int to, int side, bool pawnPushCounts) {
    const bool ownPawnPush = pawnPushCounts && board[from] == (side == kWhite ? kPawn : -kPawn);
    if (cheapest(side, to) < 0 && !ownPawnPush) return 0;
    if (cheapest(side ^ 1, to) < 0) return pieceValue[kind(board[to])];
    std::vector<int> gain{pieceValue[kind(board[to])]};
    int onTarget = pieceValue[kind(board[from])];
    board[from] = 0;
    for (int mover = side ^ 1;; mover ^= 1) {
      const int f = cheapest(mover, to);
      if (f < 0) break;
      gain.push_back(onTarget - gain.back());
      onTarget = pieceValue[kind(board[f])];
      board[f] = 0;
    }
    for (size_t i = gain.size() - 1; i >= 1; --i) gain[i - 1] = std::min(gain[i - 1], -gain[i]);
    return gain[0];
  }
};

TEST(Exchange, EveryMoveAgreesWithThePlainEvaluation) {
  // Batteries, x-rays through pawns and kings, pins (ignored), en passant,
  // promotions and quiet moves, for both sides and both editions' pawn
  // pushes.
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
      "3r2k1/1b3ppp/p1q1pn2/1p1r4/3P4/P1NQ1N2/1P3PPP/R1R3K1 w - - 0 1",
      "1k1r3r/pp1q1p2/2p1b3/4Pp2/3Q4/1B3N2/PPP3PP/2KR3R w - f6 0 1",
      "3q3k/3r4/3r4/8/3p4/2B1N3/3R4/3Q2K1 w - - 0 1",
      "7k/1b6/2q5/3p4/4P3/5B2/6Q1/K7 b - - 0 1",
      "4r1k1/1P2rppp/8/4p3/4K3/8/4R3/4R3 w - - 0 1",
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
  };
  int compared = 0;
  for (const char* fen : fens) {
    SearchContext* ctx = boardFromFen(fen);
    for (Edition e : {Edition::DeepTolvane7, Edition::Tolvane6}) {
      edition = e;
      for (int side : {kWhite, kBlack}) {
        std::vector<Move> moves(kMaxMovesPerPosition);
        moves.resize(generateAllMoves(ctx, 0, side, moves.data()) - moves.data());
        for (Move m : moves) {
          PlainExchange plain;
          std::copy(ctx->pos.board, ctx->pos.board + 64, plain.board);
          EXPECT_EQ(seeCapture(ctx, moveFrom(m), moveTo(m), side),
                    plain.see(moveFrom(m), moveTo(m), side, e == Edition::DeepTolvane7))
              << fen << " " << formatCoordinateMove(m);
          ++compared;
        }
      }
    }
    edition = Edition::DeepTolvane7;
  }
  EXPECT_GT(compared, 1000);
}

TEST(Exchange, Cases) {
  struct Case {
    const char* fen;
    int from, to, side;
    int see;       // seeCapture(from, to)
    int exchange;  // staticExchange(to) for side
  } cases[] = {
      // Queen takes a pawn defended by a pawn.
      {"4k3/8/2p5/3p4/8/8/8/3QK3 w - - 0 1", D1, D5, kWhite, -9500, -9500},
      // An undefended pawn attacked by a rook.
      {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", D1, D5, kWhite, 1000, 1000},
      // Two rooks on a file against a pawn defended by a rook: the rook
      // behind is found through the x-ray and the exchange pays.
      {"3rk3/8/8/3p4/8/8/3R4/3RK3 w - - 0 1", D2, D5, kWhite, 1000, 1000},
      // Without the second rook it loses the exchange.
      {"3rk3/8/8/3p4/8/8/3R4/4K3 w - - 0 1", D2, D5, kWhite, -4500, -4500},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(c.fen);
    EXPECT_EQ(seeCapture(ctx, c.from, c.to, c.side), c.see) << c.fen;
    EXPECT_EQ(staticExchange(ctx, c.to, c.side), c.exchange) << c.fen;
  }
}

TEST(Exchange, QuietMovesAndPawnPushes) {
  // Knight to a square the opponent does not attack; and to one a pawn
  // attacks.
  SearchContext* ctx = boardFromFen("4k3/8/8/3p4/8/8/8/1N2K3 w - - 0 1");
  EXPECT_EQ(seeCapture(ctx, B1, C3, kWhite), 0);
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/3p4/8/4N3/8/4K3 w - - 0 1"));
  EXPECT_EQ(seeCapture(ctx, E3, C4, kWhite), -3500);
  // A pawn push needs no attack on its target in the reference engine;
  // the older editions answer 0.
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/2p5/8/3P4/8/4K3 w - - 0 1"));
  EXPECT_EQ(seeCapture(ctx, D3, D4, kWhite), -1000);
  edition = Edition::Tolvane6;
  EXPECT_EQ(seeCapture(ctx, D3, D4, kWhite), 0);
  edition = Edition::DeepTolvane7;
}

TEST(Pins, PinnedToKingAndPinsCreated) {
  SearchContext* ctx = boardFromFen("4k3/8/8/8/1b6/8/3N4/4K3 w - - 0 1");
  EXPECT_EQ(isPinnedToKing(ctx, kWhite, D2), 1);
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/8/1b6/2P5/3N4/4K3 w - - 0 1"));
  EXPECT_EQ(isPinnedToKing(ctx, kWhite, D2), 0);  // the line is blocked
  // A rook arriving on a1 pins the knight on c1 against the king on e1.
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/8/8/8/8/r1N1K3 w - - 0 1"));
  ctx->currentMove[1] = makeMoveWord(A8, A1, kRook);
  EXPECT_EQ(pinsAgainstKing(ctx, kWhite, ctx->pos.whiteKnights, A1, 1), 1);
  ctx->currentMove[1] = makeMoveWord(A8, A1, kQueen);
  EXPECT_EQ(pinsAgainstKing(ctx, kWhite, ctx->pos.whiteKnights, A1, 1), 0);  // a queen never counts
}

TEST(PseudoLegal, StoredMovesAreCheckedWhole) {
  SearchContext* ctx = boardFromFen("r3k2r/1P6/8/8/8/8/4P3/R2BK1NR w KQkq - 0 1");
  struct Case {
    Move move;
    int expected;
  } cases[] = {
      {makeMoveWord(G1, F3, kKnight), 1},
      {makeMoveWord(G1, G3, kKnight), 0},           // no knight step
      {makeMoveWord(E2, E4, kPawn), 1},
      {makeMoveWord(E2, E5, kPawn), 0},             // no pawn step
      {makeMoveWord(E2, E1, kPawn), 0},             // backward
      {makeMoveWord(E2, D3, kPawn), 0},             // capture of nothing
      {makeMoveWord(B7, B8, kPawn, 0, kQueen), 1},
      {makeMoveWord(B7, B8, kPawn), 0},             // last rank without promotion
      {makeMoveWord(B7, A8, kPawn, kRook, kKing), 0},  // no such promotion
      {makeMoveWord(B7, A8, kPawn, kRook, kKnight), 1},
      {makeMoveWord(E2, E3, kPawn, 0, kQueen), 0},  // promotion off the last rank
      {makeMoveWord(D1, A4, kBishop), 1},
      {makeMoveWord(D1, D4, kBishop), 0},           // not a diagonal
      {makeMoveWord(A1, A8, kRook, kRook), 1},
      {makeMoveWord(A1, A8, kRook, kQueen), 0},     // a different man on the target
      {makeMoveWord(E1, D2, kKing), 1},
      {makeMoveWord(E1, E3, kKing), 0},             // no king step
      {makeMoveWord(E1, F1, kQueen), 0},            // no queen on e1
      {makeMoveWord(A8, A1, kRook, kRook), 0},      // not the side's man
      {kCastleWhiteShort, 0},                       // g1 is occupied
      {makeMoveWord(G1, F3, kKnight) | (1u << 25), 0},  // stray bits
  };
  for (const auto& c : cases)
    EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, c.move), c.expected) << formatCoordinateMove(c.move);

  ASSERT_TRUE(parseFen(&mainContext(), "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"));
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, kCastleWhiteShort), 1);
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, kCastleWhiteLong), 1);
  EXPECT_EQ(isPseudoLegal(ctx, 0, kBlack, kCastleBlackLong), 1);
  ctx->plyState[0].whiteCastling = kCastleLong;  // the king-side rook has moved
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, kCastleWhiteShort), 0);
  ASSERT_TRUE(parseFen(&mainContext(), "r3k2r/8/8/8/8/8/5r2/R3K2R w KQkq - 0 1"));  // f2 rook attacks f1
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, kCastleWhiteShort), 0);

  // A slider whose path has become blocked.
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/8/8/2P5/8/B3K3 w - - 0 1"));
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, makeMoveWord(A1, E5, kBishop)), 0);
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, makeMoveWord(A1, B2, kBishop)), 1);

  // En passant only onto the square of the ply.
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1"));
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, makeMoveWord(E5, D6, kPawn, kPawn)), 1);
  ctx->plyState[0].enPassantSquare = 0;
  EXPECT_EQ(isPseudoLegal(ctx, 0, kWhite, makeMoveWord(E5, D6, kPawn, kPawn)), 0);
}

TEST(PseudoLegal, EveryGeneratedMoveIsAccepted) {
  for (const char* fen : publishedPositions()) {
    SearchContext* ctx = boardFromFen(fen);
    for (int side : {kWhite, kBlack}) {
      std::vector<Move> moves(kMaxMovesPerPosition);
      Move* end = generateAllMoves(ctx, 0, side, moves.data());
      for (Move* m = moves.data(); m < end; ++m) {
        if (moveCaptured(*m) == kKing) continue;  // the side not to move may "take" the king
        EXPECT_EQ(isPseudoLegal(ctx, 0, side, *m), 1) << fen << " " << formatCoordinateMove(*m);
      }
    }
  }
}

TEST(VerifyBoardDeathTest, EndsTheProcessOnACorruptBoard) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  verifyBoard(ctx);  // a consistent board returns
  ctx->pos.board[E4] = kQueen;
  EXPECT_EXIT(verifyBoard(ctx), ::testing::ExitedWithCode(1), "");
  ctx->pos.board[E4] = 0;
}

}  // namespace
