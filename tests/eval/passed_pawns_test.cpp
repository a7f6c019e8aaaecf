// Passed pawns, pawn endings and the opposition.
#include "eval_fixture.h"

namespace {

int endgameTerm(const std::string& fen) {
  SearchContext* ctx = setUp(fen);
  PawnHashEntry e;
  analysePawnStructure(ctx->pos, &e);
  return pawnEndgameTerm(ctx, boardState.sideToMove, &e);
}

int advancedTerm(const std::string& fen) {
  SearchContext* ctx = setUp(fen);
  PawnHashEntry e;
  analysePawnStructure(ctx->pos, &e);
  return advancedPassersTerm(ctx, boardState.sideToMove, &e);
}

}  // namespace

class PassedPawns : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(PassedPawns, PawnEndings) {
  struct {
    const char* fen;
    int expected;
    const char* what;
  } cases[] = {
      // A lone rook pawn, both kings three steps from a8: the king on the
      // smaller file wins.
      {"3k4/8/8/1K6/P7/8/8/8 w - - 0 1", 8500, "rook pawn, king nearer the edge"},
      {"1k6/8/8/3K4/P7/8/8/8 w - - 0 1", 0, "rook pawn, defender nearer the edge"},
      // The king two ranks in front, or on the sixth rank, wins.
      {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", 8500, "king on the sixth rank"},
      {"4k3/8/8/3K4/8/4P3/8/8 b - - 0 1", 8500, "king two ranks ahead"},
      // One rank ahead: the opposition decides.
      {"4k3/8/8/4K3/4P3/8/8/8 w - - 0 1", 8500, "takes the opposition"},
      {"4k3/8/8/4K3/4P3/8/8/8 b - - 0 1", 0, "defender has the opposition"},
      // A passer the king cannot catch, against no pieces.
      {"8/8/8/P7/4k3/8/8/4K3 w - - 0 1", 8500 + 300, "unstoppable, three moves"},
      {"8/8/8/P7/4k3/8/8/4K3 b - - 0 1", 0, "caught with the move"},
      // A passer defended by a pawn against a side without pieces.
      {"8/8/2k5/8/2P5/1P6/8/4K2R w - - 0 1", 300, "defended passer"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endgameTerm(c.fen), c.expected) << c.what;
    EXPECT_EQ(endgameTerm(flipFen(c.fen)), -c.expected) << c.what << " (colours exchanged)";
  }
}

// Both sides queen at once: the first queen checks the other king.  The
// tempo correction is taken only from Black's count, so the colour twins
// differ by one move (100).
TEST_F(PassedPawns, RaceOfUnstoppablePassers) {
  const std::string fen = "4k3/8/8/P7/7p/8/8/2K5 w - - 0 1";
  EXPECT_EQ(endgameTerm(fen), 8500 + 100 * 3);
  EXPECT_EQ(endgameTerm(flipFen(fen)), -8500 - 100 * 2);
}

TEST_F(PassedPawns, ConnectedPassersAgainstTheRook) {
  // The king outside both squares: 3000, not 1000 + 3000.
  EXPECT_EQ(advancedTerm("8/8/PP6/8/7k/8/4r3/6K1 w - - 0 1"), 3000);
  EXPECT_EQ(advancedTerm("8/3k4/PP6/8/8/8/4r3/6K1 w - - 0 1"), 1000);
  EXPECT_EQ(advancedTerm("8/8/8/8/8/pp6/2R5/K6k b - - 0 1"), -1000);
  // A piece in front of a pawn, or a queen's worth of pieces: nothing.
  EXPECT_EQ(advancedTerm("1r6/8/PP6/8/7k/8/8/6K1 w - - 0 1"), 0);
  EXPECT_EQ(advancedTerm("8/8/PP6/8/7k/8/4q3/6K1 w - - 0 1"), 0);
}

TEST_F(PassedPawns, FreeSquareCountsOnlyAsPiecesLeave) {
  // All 62 units on the board: the seventh-rank passer is worth 40 % of
  // its base, 1400 * 40 / 100 = 560, whether b8 is taken or not.
  EXPECT_EQ(slotSpan("rnbqkbnr/pPpppppp/8/8/8/8/P1PPPPPP/RNBQKBNR w KQkq - 0 1", kTermMass, kTermWhitePassers), 560);
  EXPECT_EQ(slotSpan("r1bqkbnr/pPpppppp/2n5/8/8/8/P1PPPPPP/RNBQKBNR w KQkq - 0 1", kTermMass, kTermWhitePassers), 560);
}

TEST_F(PassedPawns, Opposition) {
  // Kings e1 and e7, no pieces and no passer: the side to move lacks it.
  EXPECT_EQ(slotSpan("8/p3k3/8/8/8/8/P7/4K3 w - - 0 1", kTermSafety, kTermPins), -150);
  EXPECT_EQ(slotSpan("8/p3k3/8/8/8/8/P7/4K3 b - - 0 1", kTermSafety, kTermPins), 150);
  EXPECT_EQ(slotSpan("8/p2k4/8/8/8/8/P7/4K3 w - - 0 1", kTermSafety, kTermPins), 0);
}

// Knight against bishop: each pawn of the bishop's side that an enemy pawn
// blocks on a square of the bishop's colour counts 40 against it.  No
// passer and no candidate here, so the adjustments are that count alone.
TEST_F(PassedPawns, BlockedPawnsOnTheBishopsColour) {
  struct {
    const char* fen;
    int expected;
    const char* what;
  } cases[] = {
      // d5 is light, the bishop on c7 dark: nothing.
      {"6k1/2b5/8/3p4/3P4/2N5/8/6K1 w - - 0 1", 0, "blocker off the bishop's colour"},
      // The bishop on d7 is light like d5: the knight's side gains.
      {"6k1/3b4/8/3p4/3P4/2N5/8/6K1 w - - 0 1", 40, "blocker on the bishop's colour"},
      // c5 dark, d5 light, the bishop dark: one of the two pairs counts.
      {"6k1/2b5/8/2pp4/2PP4/2N5/8/6K1 w - - 0 1", 40, "two pairs, one on the bishop's colour"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stepValue(c.fen, pawnEndgameAdjustments), c.expected) << c.what;
    EXPECT_EQ(stepValue(flipFen(c.fen), pawnEndgameAdjustments), -c.expected) << c.what << " (colours exchanged)";
  }
}
