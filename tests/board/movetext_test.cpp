#include <cstring>

#include "board_fixture.h"

namespace {

const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

TEST(MoveText, SanParsing) {
  struct Case {
    const char* fen;
    const char* text;
    Move expected;
  } cases[] = {
      {kStart, "Nf3", 9542},
      {kStart, "nf3", 9542},
      {kStart, "Ngf3", 9542},
      {kStart, "N1f3", 9542},
      {kStart, "e4", 5900},
      {kStart, "e2e4", 5900},
      {kStart, "Nf3+", 0},  // does not check
      {kStart, "Nd4", 0},
      {kStart, "", 0},
      {kStart, "O-O", 0},  // not legal yet
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O", kCastleWhiteShort},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "0-0", kCastleWhiteShort},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "o-o+", kCastleWhiteShort},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", "O-O#", kCastleWhiteShort},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", "O-O-O", kCastleWhiteLong},
      // bxc3: the pawn when both can take, the bishop when only it can.
      {"4k3/8/8/B7/8/2n5/1P6/4K3 w - - 0 1", "bxc3", makeMoveWord(B2, C3, kPawn, kKnight)},
      {"4k3/8/8/B7/8/2n5/8/4K3 w - - 0 1", "bxc3", makeMoveWord(A5, C3, kBishop, kKnight)},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8", 0},  // four promotions match
      {"4k3/4P3/8/8/8/8/8/4K3 b - - 0 1", "Kf7", makeMoveWord(E8, F7, kKing)},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e8=Q", makeMoveWord(E7, E8, kPawn, 0, kQueen)},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", makeMoveWord(E7, E8, kPawn, 0, kQueen)},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8N", makeMoveWord(E7, E8, kPawn, 0, kKnight)},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", 0},  // the coordinate parser's 4 is no move
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "Qh5+", makeMoveWord(D1, H5, kQueen)},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "Qg4+", 0},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "Qh5x", 0},  // must capture
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", "Q%h5", 0},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(c.fen);
    EXPECT_EQ(parseSanMove(ctx, c.text, 0, boardState.sideToMove, false), c.expected) << c.fen << " " << c.text;
  }
}

TEST(MoveText, CoordinateParsingIsStrict) {
  SearchContext* ctx = boardFromFen("k7/4P3/8/8/8/8/8/4K2R w K - 0 1");
  struct Case {
    const char* text;
    Move expected;
  } cases[] = {
      {"e7e8q", makeMoveWord(E7, E8, kPawn, 0, kQueen)},
      {"e7e8Q", makeMoveWord(E7, E8, kPawn, 0, kQueen)},
      {"e7e8r", makeMoveWord(E7, E8, kPawn, 0, kRook)},
      {"e7e8", kPromotionLetterMissing},
      {"e1g1", kCastleWhiteShort},
      {"O-O", kCastleWhiteShort},
      {"e7e8k", 0},
      {"e7e8qq", 0},
      {"e7e8=q", 0},
      {"i1g1", 0},
      {"e1g9", 0},
      {"E1G1", 0},
      {"e1", 0},
      {"e1e2 ", makeMoveWord(E1, E2, kKing)},
      {"e1e3", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parseCoordinateMove(ctx, c.text, 0, kWhite, false), c.expected) << c.text;
  std::string longText(200, 'e');
  EXPECT_EQ(parseSanMove(ctx, longText.c_str(), 0, kWhite, false), 0u);
  EXPECT_EQ(parseCoordinateMove(ctx, longText.c_str(), 0, kWhite, false), 0u);
}

TEST(MoveText, SanWriting) {
  struct Case {
    const char* fen;
    Move move;
    const char* text;
  } cases[] = {
      {kStart, 9542, "Nf3"},
      {kStart, 5900, "e4"},
      {kStart, 0, "null"},
      {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", makeMoveWord(E4, D5, kPawn, kPawn), "exd5"},
      {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", makeMoveWord(B1, D2, kKnight), "Nbd2"},
      {"4k3/8/8/8/8/1N6/8/1N2K3 w - - 0 1", makeMoveWord(B1, D2, kKnight), "N1d2"},
      {"4k3/8/8/8/8/8/8/3QK3 w - - 0 1", makeMoveWord(D1, H5, kQueen), "Qh5+"},
      {"6k1/5ppp/8/8/8/8/8/R3K3 w - - 0 1", makeMoveWord(A1, A8, kRook), "Ra8#"},
      {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", makeMoveWord(E7, E8, kPawn, 0, kQueen), "e8=Q+"},
      {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", kCastleWhiteShort, "O-O"},
      // Castling that checks or mates carries its mark.
      {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", kCastleWhiteShort, "O-O+"},
      {"4rkr1/4p1p1/8/8/8/8/8/4K2R w K - 0 1", kCastleWhiteShort, "O-O#"},
      {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", kCastleWhiteLong, "O-O-O+"},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(c.fen);
    EXPECT_STREQ(formatSanMove(ctx, c.move, 0, boardState.sideToMove), c.text) << c.fen;
  }
}

// Every legal move of the published positions written as SAN and read back
// gives the same move, as does its coordinate text, and the position is
// untouched by either.
TEST(MoveText, RoundTripsOverEveryLegalMove) {
  for (const char* fen : publishedPositions()) {
    SearchContext* ctx = boardFromFen(fen);
    for (int side : {kWhite, kBlack}) {
      Position before = ctx->pos;
      for (Move m : legalMoves(ctx, side)) {
        std::string san = formatSanMove(ctx, m, 0, side);
        EXPECT_EQ(parseSanMove(ctx, san.c_str(), 0, side, false), m) << fen << " " << san;
        std::string coordinate = formatProtocolMove(m);
        EXPECT_EQ(parseCoordinateMove(ctx, coordinate.c_str(), 0, side, false), m) << fen << " " << coordinate;
        EXPECT_EQ(parseSanMove(ctx, coordinate.c_str(), 0, side, false), m) << fen << " " << coordinate;
      }
      EXPECT_TRUE(positionsEqual(before, ctx->pos)) << fen << " side " << side;
    }
  }
}

TEST(MoveText, CoordinateWriting) {
  EXPECT_STREQ(formatCoordinateMove(makeMoveWord(E7, E8, kPawn, 0, kQueen)), "e7e8Q");
  EXPECT_STREQ(formatProtocolMove(makeMoveWord(E7, E8, kPawn, 0, kQueen)), "e7e8q");
  EXPECT_STREQ(formatCoordinateMove(kCastleBlackLong), "e8c8");
  EXPECT_STREQ(formatCoordinateMove(0), "a1a1");
}

TEST(MoveText, PreparedListWithoutTouchingTheBoard) {
  SearchContext* ctx = boardFromFen(kStart);
  boardState.preparedMoveCount = 2;
  boardState.preparedMoves[0] = 5900;
  boardState.preparedMoves[1] = 9542;
  // Board changed under the list: the parser must not look at it.
  ASSERT_TRUE(parseFen(&mainContext(), "4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
  EXPECT_EQ(parseSanMove(ctx, "Nf3", 0, kWhite, true), 9542u);
  EXPECT_EQ(parseCoordinateMove(ctx, "e2e4", 0, kWhite, true), 5900u);
  EXPECT_EQ(parseSanMove(ctx, "d4", 0, kWhite, true), 0u);
  boardState.preparedMoveCount = 0;
}

}  // namespace
