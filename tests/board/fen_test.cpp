#include <cstring>

#include "board_fixture.h"

namespace {

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(Fen, StartTextEqualsTheStartPosition) {
  SearchContext* ctx = boardFromFen(kStart);
  Position fromFen = ctx->pos;
  PlyState fenState = ctx->plyState[0];
  setStartPosition(ctx->plyState[0]);
  EXPECT_TRUE(positionsEqual(fromFen, ctx->pos));
  EXPECT_EQ(std::memcmp(&fenState, &ctx->plyState[0], sizeof(PlyState)), 0);
  const Position& p = ctx->pos;
  EXPECT_EQ(p.whiteOccupied, 0xffff000000000000ULL);
  EXPECT_EQ(p.blackOccupied, 0x000000000000ffffULL);
  EXPECT_EQ(p.whitePawns, 0x00ff000000000000ULL);
  EXPECT_EQ(p.material, 0);
  EXPECT_EQ(p.whitePieceUnits, 31);
  EXPECT_EQ(p.blackPieceUnits, 31);
  EXPECT_EQ(p.whitePawnCount, 8);
  EXPECT_EQ(p.blackPawnCount, 8);
  EXPECT_EQ(p.whiteKingSquare, E1);
  EXPECT_EQ(p.blackKingSquare, E8);
  const PlyState& ps = ctx->plyState[0];
  EXPECT_EQ(ps.enPassantSquare, 0);
  EXPECT_EQ(ps.whiteCastling, 3);
  EXPECT_EQ(ps.blackCastling, 3);
  EXPECT_EQ(ps.halfmoveClock, 0);
  EXPECT_EQ(ctx->gameKeyCount, -1);
  EXPECT_EQ(boardState.sideToMove, kWhite);
}

TEST(Fen, EnPassantSquareKeptOnlyWhenAPawnCanTakeOnIt) {
  SearchContext* ctx = boardFromFen("rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq d6 0 2");
  EXPECT_EQ(ctx->plyState[0].enPassantSquare, D6);
  uint64_t withEp = ctx->pos.hashKey;
  // The standard FEN writes the square after every double step: "c6" has
  // no such pawn and is read as "-", keeping the rest of the position.
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/ppp1pppp/8/3pP3/8/8/PPPP1PPP/RNBQKBNR w KQkq c6 0 2"));
  EXPECT_EQ(ctx->plyState[0].enPassantSquare, 0);
  EXPECT_EQ(ctx->pos.hashKey ^ withEp, zobristEnPassant[D6]);
  EXPECT_EQ(ctx->pos.board[E5], kPawn);
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppp1ppp/8/8/4pP2/8/PPPPP1PP/RNBQKBNR b KQkq f3 0 2"));
  EXPECT_EQ(ctx->plyState[0].enPassantSquare, F3);
}

TEST(Fen, CastlingRightWithoutKingOrRookIsDropped) {
  SearchContext* ctx = boardFromFen("8/8/8/8/8/8/8/4K2k b K - 0 1");
  EXPECT_EQ(ctx->plyState[0].whiteCastling, 0);
  EXPECT_EQ(boardState.sideToMove, kBlack);
  EXPECT_EQ(ctx->pos.board[E1], kKing);
  ASSERT_TRUE(parseFen(&mainContext(), "r3k2r/8/8/8/8/8/8/R3K1R1 w KQkq - 0 1"));
  EXPECT_EQ(ctx->plyState[0].whiteCastling, kCastleLong);
  EXPECT_EQ(ctx->plyState[0].blackCastling, kCastleShort | kCastleLong);
  ASSERT_TRUE(parseFen(&mainContext(), "r3k2r/8/8/8/8/8/8/R4K1R w KQkq - 0 1"));
  EXPECT_EQ(ctx->plyState[0].whiteCastling, 0);
}

TEST(Fen, ImpossiblePlacementsAreRefusedAndChangeNothing) {
  const char* refused[] = {
      "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // nine squares
      "rnbqkbnr/pppppppp/8p/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // 8 then a man
      "rnbqkbnrr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // nine men
      "rnbqkbnr/pppppppp/8/8/8/0/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // digit 0
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNX w KQkq - 0 1",     // unknown letter
      "rnbqkbnr/pppppppp/7/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // seven squares
      "6K/8/8/8/8/8/8/k7 w - - 0 1",                                  // seven squares with a man last
      "4k3/8/8/8/8/8/8/4K2 w - - 0 1",                                // the last rank short
      "4k3/8/8/8/8/8/4K3 w - - 0 1",                                  // seven ranks
      "rnbq1bnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQ - 0 1",       // no black king
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKKNR w kq - 0 1",       // two white kings
      "Pnbqkbnr/pppppppp/8/8/8/8/1PPPPPPP/RNBQKBNR w KQk - 0 1",      // pawn on rank 8
      "4k3/8/8/8/8/8/8/P3K3 w - - 0 1",                               // pawn on rank 1
      "4k3/pppppppp/p7/8/8/8/8/4K3 b - - 0 1",                        // nine pawns
      "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1",                              // side not to move in check
      "4k3/8/8/8/8/8/8/4K3",                                          // no side field
      "4k3/8/8/8/8/8/8/4K3   ",                                       // nothing but blanks after it
      "4k3/8/8/8/8/8/8/4K3 x - - 0 1",                                // a side that is neither
      "4k3/8/8/8/8/8/8/4K3 W - - 0 1",                                // upper case
      "4k3/8/8/8/8/8/8/4K3 wb - - 0 1",                               // more than one letter
      "4k3/8/8/8/8/8/8/4K3 - - 0 1",                                  // the castling field in its place
  };
  SearchContext* ctx = boardFromFen("4k3/8/8/8/8/8/8/4K2R b K - 0 1");
  Position before = ctx->pos;
  PlyState state = ctx->plyState[0];
  for (const char* fen : refused) {
    EXPECT_FALSE(parseFen(&mainContext(), fen)) << fen;
    EXPECT_TRUE(positionsEqual(before, ctx->pos)) << fen;
    EXPECT_EQ(std::memcmp(&state, &ctx->plyState[0], sizeof(PlyState)), 0) << fen;
    EXPECT_EQ(boardState.sideToMove, kBlack) << fen;
  }
}

TEST(Fen, TheSideFieldAloneEndsAPosition) {
  boardFromFen("4k3/8/8/8/8/8/8/4K3 b");
  EXPECT_EQ(boardState.sideToMove, kBlack);
  boardFromFen("4k3/8/8/8/8/8/8/4K3\tw\t-");
  EXPECT_EQ(boardState.sideToMove, kWhite);
}

TEST(Fen, MoveCountersLeaveTheClockAtZero) {
  SearchContext* ctx = boardFromFen("4k3/8/8/8/8/8/8/4K3 w - - 87 140");
  EXPECT_EQ(ctx->plyState[0].halfmoveClock, 0);
  EXPECT_EQ(ctx->gameKeyCount, -1);
}

// The full-move number is read apart, for the interface's clock: the
// sixth field when it is a number, else none (0).
TEST(Fen, TheFullMoveNumberIsTheSixthField) {
  const std::pair<const char*, int> cases[] = {
      {"4k3/8/8/8/8/8/8/4K3 w - - 87 140", 140},
      {"  4k3/8/8/8/8/8/8/4K3\tb  KQkq e3 0   8 ", 8},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0", 0},
      {"4k3/8/8/8/8/8/8/4K3 w - -", 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 x1", 0},
      {"4k3/8/8/8/8/8/8/4K3 w - - 0 12a", 0},
      {"", 0},
  };
  for (const auto& [fen, number] : cases) EXPECT_EQ(fenFullMoveNumber(fen), number) << fen;
}

TEST(Fen, FormatRoundTrip) {
  for (const char* fen : publishedPositions()) {
    SearchContext* ctx = boardFromFen(fen);
    std::string written = formatFen(ctx, boardState.sideToMove);
    Position before = ctx->pos;
    ASSERT_TRUE(parseFen(&mainContext(), written.c_str())) << written;
    EXPECT_TRUE(positionsEqual(before, ctx->pos)) << fen;
  }
}

}  // namespace
