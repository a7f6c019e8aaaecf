#include <cstring>
#include <random>
#include <string>
#include <vector>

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

// Where two or three men reach the square, the text tells them apart by
// those moves alone, whether they check or not: the mark is added after.
TEST(MoveText, SanTellsMenApartRegardlessOfCheck) {
  struct Case {
    const char* fen;
    const char* move;
    const char* text;
  } cases[] = {
      // Both rooks take on f3; only the lower one's capture checks.
      {"5r1k/qp4pp/p3Q3/P3p3/1P2b3/5B2/2P2rPP/3R1RK1 b - - 2 30", "f2f3", "R2xf3+"},
      {"5r1k/qp4pp/p3Q3/P3p3/1P2b3/5B2/2P2rPP/3R1RK1 b - - 2 30", "f8f3", "R8xf3"},
      // Knights on e4 and h7; the e-knight uncovers the rook's check.
      {"4k3/7N/8/8/4N3/8/8/4RK2 w - - 0 1", "e4g5", "Neg5+"},
      {"4k3/7N/8/8/4N3/8/8/4RK2 w - - 0 1", "h7g5", "Nhg5"},
      // Rooks on f7 and f1 both take on f6; the upper one uncovers the
      // bishop's check.
      {"6k1/5R2/5p2/8/8/1B6/8/5RK1 w - - 0 1", "f7f6", "R7xf6+"},
      {"6k1/5R2/5p2/8/8/1B6/8/5RK1 w - - 0 1", "f1f6", "R1xf6"},
      // Three queens reach e5.
      {"8/7k/8/Q7/8/8/8/Q3Q1K1 w - - 0 1", "a1e5", "Qa1e5"},
      {"8/7k/8/Q7/8/8/8/Q3Q1K1 w - - 0 1", "a5e5", "Q5e5"},
      {"8/7k/8/Q7/8/8/8/Q3Q1K1 w - - 0 1", "e1e5", "Qee5"},
      // Pawns: the file always tells two captures apart, and the mark
      // follows a promotion: the d-pawn's capture uncovers the bishop.
      {"2B1r3/3P1P2/8/8/8/7k/8/K7 w - - 0 1", "d7e8q", "dxe8=Q+"},
      {"2B1r3/3P1P2/8/8/8/7k/8/K7 w - - 0 1", "f7e8q", "fxe8=Q"},
      {"8/1k6/8/2pPp3/8/8/8/4K3 w - c6 0 1", "d5c6", "dxc6+"},
      {"8/1k6/8/2pPp3/8/8/8/4K3 w - e6 0 1", "d5e6", "dxe6"},
      {"4k3/8/8/2p1p3/3P4/8/8/4K3 w - - 0 1", "d4e5", "dxe5"},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = boardFromFen(c.fen);
    const int side = boardState.sideToMove;
    const Move m = parseCoordinateMove(ctx, c.move, 0, side, false);
    ASSERT_NE(m, 0u) << c.fen << " " << c.move;
    EXPECT_STREQ(formatSanMove(ctx, m, 0, side), c.text) << c.fen << " " << c.move;
    EXPECT_EQ(parseSanMove(ctx, c.text, 0, side, false), m) << c.fen << " " << c.text;
  }
}

// Over every legal move of positions reached by random play from the
// published ones, the written text carries exactly the from-square part
// that PGN asks for: none when no other man of the kind reaches the
// square, else the file when that tells them apart, else the rank, else
// both (a pawn's capture always names its file).
TEST(MoveText, SanDisambiguatesAsPgnDoes) {
  std::mt19937 random(12345);
  int ambiguousSeen = 0;
  for (const char* fen : publishedPositions()) {
    SearchContext* ctx = boardFromFen(fen);
    int side = boardState.sideToMove;
    for (int step = 0; step < 60; ++step) {
      const std::vector<Move> moves = legalMoves(ctx, side);
      if (moves.empty() || ctx->plyState[0].halfmoveClock > 90) break;
      for (Move m : moves) {
        const int kind = movePiece(m), from = moveFrom(m), to = moveTo(m);
        if (kind == kKing && (to - from == 2 || from - to == 2)) continue;
        std::string part;
        if (kind == kPawn) {
          if (moveCaptured(m)) part = std::string(1, static_cast<char>('a' + fileOf(from)));
        } else {
          bool other = false, sameFile = false, sameRank = false;
          for (Move o : moves)
            if (movePiece(o) == kind && moveTo(o) == to && moveFrom(o) != from) {
              other = true;
              sameFile |= fileOf(moveFrom(o)) == fileOf(from);
              sameRank |= rankOf(moveFrom(o)) == rankOf(from);
            }
          if (other) {
            ++ambiguousSeen;
            if (!sameFile) part += static_cast<char>('a' + fileOf(from));
            else if (!sameRank) part += static_cast<char>('1' + rankOf(from));
            else part = std::string(1, static_cast<char>('a' + fileOf(from))) + static_cast<char>('1' + rankOf(from));
          }
          part = std::string(1, " PNK BRQ"[kind]) + part;
        }
        std::string expected = part + (moveCaptured(m) ? "x" : "");
        expected += static_cast<char>('a' + fileOf(to));
        expected += static_cast<char>('1' + rankOf(to));
        if (movePromotion(m)) expected += std::string("=") + " PNK BRQ"[movePromotion(m)];
        std::string san = formatSanMove(ctx, m, 0, side);
        while (!san.empty() && (san.back() == '+' || san.back() == '#')) san.pop_back();
        EXPECT_EQ(san, expected) << fen << " after " << step << " plies";
      }
      playGameMove(ctx, moves[random() % moves.size()], side);
      side ^= 1;
    }
  }
  EXPECT_GT(ambiguousSeen, 20);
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
