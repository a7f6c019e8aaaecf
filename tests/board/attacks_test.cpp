#include "board_fixture.h"

namespace {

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
