// The plug-in's own board: perft counts, move order, make and the
// legality tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "adapter/adapter_position.h"
#include "adapter_fixture.h"

using namespace calvaro;
using calvaro_test::fenPosition;
using calvaro_test::text;

namespace {

uint64_t perft(const AdapterPosition& p, int depth) {
  MoveGenerator g;
  int count = generateAdapterMoves(g, p);
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    AdapterPosition after = p;
    playMoveCode(after, g.moves[i]);
    if (!kingSafeAfterMove(after)) continue;
    total += depth == 1 ? 1 : perft(after, depth - 1);
  }
  return total;
}

std::vector<std::string> moveTexts(const AdapterPosition& p) {
  MoveGenerator g;
  int count = generateAdapterMoves(g, p);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(text(g.moves[i]));
  return texts;
}

bool generated(const AdapterPosition& p, const std::string& move) {
  std::vector<std::string> texts = moveTexts(p);
  return std::find(texts.begin(), texts.end(), move) != texts.end();
}

}  // namespace

TEST(AdapterPosition, PublishedPerftCounts) {
  AdapterPosition start;
  setInitialPosition(start);
  struct Case {
    AdapterPosition position;
    std::vector<uint64_t> counts;
  } cases[] = {
      {start, {20, 400, 8902, 197281}},
      // Pins, en passant and checks, no castling.
      {fenPosition("8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -"), {14, 191, 2812, 43238}},
      // Promotions with captures.
      {fenPosition("n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - -"), {24, 496, 9483}},
      // Both sides may castle; no castling path is attacked this shallow.
      {fenPosition("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -"), {48}},
  };
  for (const Case& c : cases)
    for (size_t d = 0; d < c.counts.size(); ++d)
      EXPECT_EQ(perft(c.position, static_cast<int>(d + 1)), c.counts[d]) << "depth " << d + 1;
}

TEST(AdapterPosition, InitialPositionMoveOrder) {
  AdapterPosition p;
  setInitialPosition(p);
  std::vector<std::string> moves = moveTexts(p);
  ASSERT_EQ(moves.size(), 20u);
  auto at = [&](const char* m) { return std::find(moves.begin(), moves.end(), m) - moves.begin(); };
  EXPECT_LT(at("e2e4"), at("e2e3"));
  // Squares a1 to h8: the knight on b1 comes before the pawns.
  EXPECT_EQ(moves[0], "b1a3");
}

TEST(AdapterPosition, PromotionsInOrder) {
  AdapterPosition p = fenPosition("4k3/4P3/8/8/8/8/8/K7 w - -");
  // e8 is taken by the king: no promotion.  With e8 empty, four in order.
  EXPECT_FALSE(generated(p, "e7e8q"));
  p = fenPosition("3k4/4P3/8/8/8/8/8/K7 w - -");
  std::vector<std::string> moves = moveTexts(p);
  auto first = std::find(moves.begin(), moves.end(), "e7e8q");
  ASSERT_NE(first, moves.end());
  EXPECT_EQ(std::vector<std::string>(first, first + 4), (std::vector<std::string>{"e7e8q", "e7e8r", "e7e8b", "e7e8n"}));
}

TEST(AdapterPosition, CastlingTestsOnlyTheKingsLastSquare) {
  // The black rook on f8 attacks f1, which the king crosses.
  AdapterPosition p = fenPosition("5r1k/8/8/8/8/8/8/4K2R w K -");
  ASSERT_TRUE(generated(p, "e1g1"));
  AdapterPosition after = p;
  playMoveCode(after, makeMoveCode(4, 6));
  EXPECT_TRUE(kingSafeAfterMove(after));
  EXPECT_EQ(after.board[5], kRook);
  EXPECT_EQ(after.board[7], kEmpty);
  EXPECT_EQ(after.whiteKing, 6u);
  // Without the right, or with a man in between, no castling.
  EXPECT_FALSE(generated(fenPosition("5r1k/8/8/8/8/8/8/4K2R w - -"), "e1g1"));
  EXPECT_FALSE(generated(fenPosition("5r1k/8/8/8/8/8/8/4KB1R w K -"), "e1g1"));
  EXPECT_TRUE(generated(fenPosition("r3k3/8/8/8/8/8/8/7K b q -"), "e8c8"));
}

TEST(AdapterPosition, EnPassantSquareAndCapture) {
  AdapterPosition p;
  setInitialPosition(p);
  playMoveCode(p, makeMoveCode(12, 28));  // e2e4, no black pawn beside it
  EXPECT_EQ(p.epSquare, 20u);             // e3
  p = fenPosition("4k3/8/8/3pP3/8/8/8/4K3 w - d6");
  ASSERT_TRUE(generated(p, "e5d6"));
  playMoveCode(p, makeMoveCode(36, 43));
  EXPECT_EQ(p.board[43], kPawn);
  EXPECT_EQ(p.board[35], kEmpty);  // the pawn on d5 is taken
  EXPECT_EQ(p.epSquare, 0u);
}

TEST(AdapterPosition, CastlingRightsFollowKingAndRookSquares) {
  AdapterPosition p = fenPosition("r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq -");
  AdapterPosition a = p;
  playMoveCode(a, makeMoveCode(14, 7));  // the bishop takes on h1
  EXPECT_EQ(a.castling, kWhiteLong | kBlackShort | kBlackLong);
  a = fenPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  playMoveCode(a, makeMoveCode(4, 5));  // a king move loses both rights
  EXPECT_EQ(a.castling, kBlackShort | kBlackLong);
  a = fenPosition("r3k2r/8/8/8/8/8/8/R3K2R w KQkq -");
  playMoveCode(a, makeMoveCode(7, 63));  // a capture on h8 clears Black's short right
  EXPECT_EQ(a.castling, kWhiteLong | kBlackLong);
  // Rights from placement alone.
  EXPECT_EQ(castlingFromPlacement(fenPosition("r3k3/8/8/8/8/8/8/4K2R w - -")), kWhiteShort | kBlackLong);
  EXPECT_EQ(castlingFromPlacement(fenPosition("4k2r/8/8/8/8/8/8/R4K1R w - -")), kBlackShort);
}

TEST(AdapterPosition, PromotionValuesWhenPlayed) {
  struct Case {
    int promotion;
    uint8_t piece;
  } cases[] = {{kPromotionQueen, kQueen}, {kPromotionRook, kRook}, {kPromotionBishop, kBishop},
               {kPromotionKnight, kKnight}, {0, kQueen}, {2, kQueen}};
  for (const Case& c : cases) {
    AdapterPosition p = fenPosition("k7/8/8/8/8/8/4p3/K7 b - -");
    playMoveCode(p, makeMoveCode(12, 4, c.promotion));
    EXPECT_EQ(p.board[4], c.piece | kBlackBit) << c.promotion;
  }
}

TEST(AdapterPosition, MateAndStalemateHaveNoLegalMove) {
  EXPECT_TRUE(hasNoLegalMove(fenPosition("7k/6Q1/6K1/8/8/8/8/8 b - -")));  // mate
  EXPECT_TRUE(hasNoLegalMove(fenPosition("7k/5Q2/6K1/8/8/8/8/8 b - -")));  // stalemate
  EXPECT_FALSE(hasNoLegalMove(fenPosition("7k/8/6K1/8/8/8/8/5Q2 b - -")));
}

TEST(AdapterPosition, HostBoardsOutsideTheRulesStayInBounds) {
  // Bytes that name no piece become empty squares; a pawn on its last rank
  // has no move; a board without kings never reads a king square.
  uint8_t board[64] = {};
  board[0] = 7;
  board[1] = 15;
  board[2] = 200;
  board[60] = kPawn;               // white pawn on e8
  board[4] = kPawn | kBlackBit;    // black pawn on e1
  AdapterPosition p;
  setPosition(p, board, 0, 0xFF, 99);
  EXPECT_EQ(p.board[0], kEmpty);
  EXPECT_EQ(p.board[1], kEmpty);
  EXPECT_EQ(p.board[2], kEmpty);
  EXPECT_EQ(p.castling, kAllCastling);
  EXPECT_EQ(p.epSquare, 0u);
  EXPECT_EQ(p.whiteKing, kNoKing);
  MoveGenerator g;
  EXPECT_EQ(generateAdapterMoves(g, p), 0);
  p.side = 1;
  EXPECT_EQ(generateAdapterMoves(g, p), 0);
  EXPECT_TRUE(hasNoLegalMove(p));
}

TEST(AdapterPosition, MoveAtOutsideTheListGivesTheFirstMove) {
  AdapterPosition p;
  setInitialPosition(p);
  MoveGenerator g;
  generateAdapterMoves(g, p);
  EXPECT_EQ(moveAt(g, 300), g.moves[0]);
  EXPECT_EQ(moveAt(g, 255), g.moves[0]);
  EXPECT_EQ(moveAt(g, 3), g.moves[3]);
}
