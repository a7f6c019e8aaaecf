/*
 * Checks the EPD kit's board by counting move trees, comparing the generated order and playing and
 * retracting moves. The kit's functions share one position, one move list and one history of
 * played moves, so a test first loads a position or retracts what was played before. Moves must
 * then be generated before one is executed, because the tests pick it from the current list.
 * Exceeding a limit ends the process, so those cases run in death tests.
 */
#include "kit_fixture.h"

namespace {

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

// Published counts, kept to a few hundred thousand nodes each (the default
// run also goes through the sanitizers); the deep counts are in the slow run.
TEST(EpdBoardPerft, PublishedCounts) {
  const auto& fens = publishedPositions();
  const PerftCase cases[] = {
      {fens[0], 1, 20},    {fens[0], 2, 400},    {fens[0], 3, 8902},  {fens[0], 4, 197281},
      {fens[1], 1, 48},    {fens[1], 2, 2039},   {fens[1], 3, 97862},
      {fens[2], 1, 14},    {fens[2], 2, 191},    {fens[2], 3, 2812},  {fens[2], 4, 43238},
      {fens[3], 1, 6},     {fens[3], 2, 264},    {fens[3], 3, 9467},
      {fens[4], 1, 44},    {fens[4], 2, 1486},   {fens[4], 3, 62379},
      {fens[5], 1, 46},    {fens[5], 2, 2079},   {fens[5], 3, 89890},
  };
  for (const PerftCase& c : cases) {
    kitFromFen(c.fen);
    EXPECT_EQ(kitPerft(c.depth), c.count) << c.fen << " depth " << c.depth;
    // Counting plays and retracts moves on the shared board; one left played would spoil the next
    // case.
    EXPECT_EQ(EPDPlayedCount(), 0);
  }
}

TEST(EpdBoard, InitialPositionMoveOrder) {
  ensureKit();
  // Tests in one process share the board, so moves left by an earlier one are taken back before
  // the new position is set.
  EPDRetractAll();
  EPDInitialPosition();
  EPDGeneratePL();
  std::string order;
  for (int i = 0; i < EPDMoveCount(); ++i) {
    const EPDMove* m = EPDMoveAt(i);
    // Squares count from a1 = 0 along the ranks, so the low three bits are the file and the rest
    // is the rank: 12 is file 4, rank 1, which prints as "e2".
    order += std::string(order.empty() ? "" : " ") + static_cast<char>('a' + (m->from & 7)) +
             static_cast<char>('1' + (m->from >> 3)) + static_cast<char>('a' + (m->to & 7)) +
             static_cast<char>('1' + (m->to >> 3));
  }
  EXPECT_EQ(order,
            "b1c3 b1a3 g1h3 g1f3 a2a3 a2a4 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g2g3 g2g4 h2h3 h2h4");
  EXPECT_EQ(EPDGetKingSquare(epdWhite), 4);
  EXPECT_EQ(EPDGetKingSquare(epdBlack), 60);
}

TEST(EpdBoard, CastlingThroughAttackedSquareIsNotGenerated) {
  // The pawn on g2 attacks f1, which the king crosses when castling king side. It attacks neither
  // d1 nor c1, so the queen side stays open.
  kitFromFen("4k3/8/8/8/8/8/6p1/R3K2R w KQkq -");
  EPDGeneratePL();
  bool kingSide = false, queenSide = false;
  for (int i = 0; i < EPDMoveCount(); ++i) {
    kingSide |= EPDMoveAt(i)->kind == epdCastleKingSide;
    queenSide |= EPDMoveAt(i)->kind == epdCastleQueenSide;
  }
  EXPECT_FALSE(kingSide);
  EXPECT_TRUE(queenSide);
}

// Returns the entry in the kit's own list, which EPDExecute then marks, or null when no move fits.
// With kind -1 the first match is taken, so for a promotion, where four moves share both squares,
// the kind must be given.
EPDMove* findMove(int from, int to, int kind = -1) {
  for (int i = 0; i < EPDMoveCount(); ++i) {
    EPDMove* m = EPDMoveSlot(i);
    if (m->from == from && m->to == to && (kind < 0 || m->kind == kind)) return m;
  }
  return nullptr;
}

TEST(EpdBoard, ExecuteAndRetractRestoreEverything) {
  // Squares are 0 to 63, and -1 stands for no en passant square. The castling rights are bits:
  // White's king and queen side are 1 and 2, Black's 4 and 8. White castling from 15 therefore
  // leaves 12, and Rxh8 clears 1 and 4, which leaves 2 | 8.
  struct Step {
    const char* fen;
    int from, to, kind;
    int enPassantAfter;
    int castlingAfter;
  };
  const Step steps[] = {
      {kStart, 12, 28, epdPlainMove, 20, 15},                         // e2-e4 sets e3 with no pawn to take
      {kStart, 6, 21, epdPlainMove, -1, 15},                          // Ng1-f3
      {"4k3/8/8/3pP3/8/8/8/4K3 w - d6", 36, 43, epdEnPassant, -1, 0},  // exd6 en passant
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 4, 6, epdCastleKingSide, -1, 12},
      {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq -", 60, 58, epdCastleQueenSide, -1, 3},
      {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq -", 7, 63, epdPlainMove, -1, 2 | 8},  // Rxh8 takes Black's king side right
      {"1r2k3/P7/8/8/8/8/8/4K3 w - -", 48, 57, epdPromoteQueen, -1, 0},
  };
  for (const Step& s : steps) {
    kitFromFen(s.fen);
    const int16_t* before = EPDGetBoard();
    // A copy, so that the comparison below does not depend on what the kit's pointer shows once
    // the move is played.
    std::vector<int16_t> board(before, before + 64);
    const int side = EPDGetSide(), castling = EPDGetCastling(), ep = EPDGetEnPassant();
    EPDGeneratePL();
    const int count = EPDMoveCount();
    EPDMove* move = findMove(s.from, s.to, s.kind);
    ASSERT_NE(move, nullptr) << s.fen;
    EPDExecute(move);
    EXPECT_EQ(EPDGetEnPassant(), s.enPassantAfter) << s.fen;
    EXPECT_EQ(EPDGetCastling(), s.castlingAfter) << s.fen;
    EXPECT_EQ(EPDGetSide(), side ^ 1);
    EXPECT_TRUE(move->flags & epdFlagExecuted);
    if (s.kind == epdEnPassant) {
      // The captured pawn is not on the target square, so the move records that square as vacant.
      // The pawn stood on d5, square 4 * 8 + 3 = 35, and must be gone from there.
      EXPECT_EQ(move->captured, epdVacant);
      EXPECT_EQ(EPDGetSquare(35), epdVacant);
    }
    EPDRetractMove(move);
    const int16_t* after = EPDGetBoard();
    EXPECT_EQ(std::vector<int16_t>(after, after + 64), board) << s.fen;
    EXPECT_EQ(EPDGetSide(), side);
    EXPECT_EQ(EPDGetCastling(), castling);
    EXPECT_EQ(EPDGetEnPassant(), ep);
    // Retracting brings back the move list of this ply too, so a caller can go on through it
    // without generating again.
    EXPECT_EQ(EPDMoveCount(), count);
  }
}

TEST(EpdBoard, PromotionsWithCaptureComeKnightFirst) {
  kitFromFen("1r2k3/P7/8/8/8/8/8/4K3 w - -");
  EPDGeneratePL();
  std::vector<int> kinds;
  for (int i = 0; i < EPDMoveCount(); ++i)
    if (EPDMoveAt(i)->from == 48) kinds.push_back(EPDMoveAt(i)->kind);
  // Four pushes to a8, then four captures on b8.
  EXPECT_EQ(kinds, (std::vector<int>{4, 5, 6, 7, 4, 5, 6, 7}));
}

TEST(EpdBoard, CountersAndPositionFromRecord) {
  ensureKit();
  EPDRetractAll();
  EPDRecord* record = EPDDecode("4k3/8/8/8/8/8/8/4K2R w K - hmvc 12; fmvn 40;");
  ASSERT_NE(record, nullptr);
  EPDLoadPosition(record);
  EXPECT_EQ(EPDGetHalfmoveClock(), 12);
  EXPECT_EQ(EPDGetFullmoveNumber(), 40);
  EPDGeneratePL();
  EPDMove* rookMove = findMove(7, 15);
  EPDExecute(rookMove);
  // A quiet rook move adds one to the halfmove clock. The fullmove number waits for Black's move,
  // and leaving h1 costs White the last castling right.
  EXPECT_EQ(EPDGetHalfmoveClock(), 13);
  EXPECT_EQ(EPDGetFullmoveNumber(), 40);
  EXPECT_EQ(EPDGetCastling(), 0);
  EPDGeneratePL();
  EPDMove* kingMove = findMove(60, 59);
  EPDExecute(kingMove);
  EXPECT_EQ(EPDGetFullmoveNumber(), 41);
  EXPECT_EQ(EPDGetKingSquare(epdBlack), 59);
  EPDRetractAll();
  EXPECT_EQ(EPDGetKingSquare(epdBlack), 60);
  EXPECT_EQ(EPDGetHalfmoveClock(), 12);
  EPDRecord* back = EPDRecordFromPosition();
  char* text = EPDEncode(back);
  // The record made from the position leaves out the counters, although the loaded one had them.
  // The encoded text and both records are released by the caller.
  EXPECT_STREQ(text, "4k3/8/8/8/8/8/8/4K2R w K -");
  EPDMemoryFree(text);
  EPDFreeRecord(back);
  EPDFreeRecord(record);
  // No counters: halfmove clock 0, fullmove number 1; junk counts as 0.
  record = EPDDecode("4k3/8/8/8/8/8/8/4K3 b - - hmvc x;");
  EPDLoadPosition(record);
  EXPECT_EQ(EPDGetHalfmoveClock(), 0);
  EXPECT_EQ(EPDGetFullmoveNumber(), 1);
  EPDFreeRecord(record);
}

TEST(EpdBoard, ExecuteUpdateFindsTheMoveByValue) {
  kitFromFen(kStart);
  EPDGeneratePL();
  EPDMove wanted = *EPDMoveAt(13);  // e2-e4
  // The copy has another address and cleared flags, so the kit can find it only by comparing
  // squares, pieces and kind with its own list.
  wanted.flags = 0;
  EPDExecuteUpdate(&wanted);
  EXPECT_EQ(EPDPlayedCount(), 1);
  EXPECT_EQ(EPDGetSquare(28), epdWhitePawn);
  EPDRetractAll();
  EXPECT_EQ(EPDPlayedCount(), 0);
  EXPECT_EQ(EPDGetSquare(12), epdWhitePawn);
  // A cleared stack keeps the position as the new root.
  EPDGeneratePL();
  EPDExecute(findMove(12, 28));
  // Unlike EPDRetractAll, this drops the history without undoing it: e2-e4 stays on the board,
  // Black is to move and nothing can be taken back.
  EPDClearStacks();
  EXPECT_EQ(EPDPlayedCount(), 0);
  EXPECT_EQ(EPDGetSide(), epdBlack);
  EPDGeneratePL();
  EXPECT_EQ(EPDMoveCount(), 20);
}

using EpdBoardDeathTest = ::testing::Test;

TEST_F(EpdBoardDeathTest, LimitsEndTheProcess) {
  // The threadsafe style runs the test binary again for each death check, so the child does not
  // inherit the board state of this process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // 512 moves without a retract: knights shuffle back and forth.
  auto overflow = [] {
    // With so few pieces each ply adds few moves, so the history of played moves fills before the
    // move tree reaches its own limit.
    kitFromFen("n3k3/8/8/8/8/8/8/N3K3 w - -");
    for (int i = 0; i < 512; ++i) {
      EPDGeneratePL();
      EPDExecute(EPDMoveSlot(0));
    }
  };
  EXPECT_EXIT(overflow(), ::testing::ExitedWithCode(1), "EPD Fatal error: EPDExecute: played move history overflow\\.");
  auto missing = [] {
    kitFromFen(kStart);
    EPDGeneratePL();
    // A white pawn from e2 (12) to e5 (36) would go three ranks, so no generated move can match
    // it.
    EPDMove nothing = {0, 12, 36, epdWhitePawn, epdVacant, epdPlainMove};
    EPDExecuteUpdate(&nothing);
  };
  EXPECT_EXIT(missing(), ::testing::ExitedWithCode(1), "EPD Fatal error: EPDExecuteUpdate: can't find move\\.");
  auto tree = [] {
    // Eight queens give some 50 moves a ply while the kings shuffle, so the
    // tree fills long before 511 moves are played.
    kitFromFen("qqqq3k/8/8/8/8/8/8/QQQQ3K w - -");
    const int shuffle[4][2] = {{7, 6}, {63, 62}, {6, 7}, {62, 63}};
    for (int i = 0; i < 511; ++i) {
      EPDGeneratePL();
      EPDExecute(findMove(shuffle[i % 4][0], shuffle[i % 4][1]));
    }
  };
  EXPECT_EXIT(tree(), ::testing::ExitedWithCode(1),
              "EPD Fatal error: EPDGeneratePL: move tree size safety limit exceeded\\.");
}

}  // namespace
