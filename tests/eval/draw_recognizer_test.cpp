// The draw recognizer, each case with its colour-flipped twin.
#include "eval_fixture.h"
#include "frontend/game_state.h"
#include "frontend/settings.h"
#include "search/search.h"
#include "search/search_record.h"

namespace {

// Expected answers: no knowledge, a draw, or drawish with one side's
// can-win flag cleared.
enum Verdict { kUnknown, kDrawn, kWhiteCannotWin, kBlackCannotWin };

// The twin of a position has its colours exchanged, so the two one-sided verdicts change places;
// unknown and drawn hold for both colours and stay.
Verdict flipped(Verdict v) {
  return v == kWhiteCannotWin ? kBlackCannotWin : v == kBlackCannotWin ? kWhiteCannotWin : v;
}

// Checks the answer together with the two can-win flags, which the recognizer leaves in the search
// context. A drawish answer must clear the flag of the named side and leave the other at 1.
void expectVerdict(const std::string& fen, Verdict expected) {
  SearchContext* ctx = setUp(fen);
  // Read after setUp, which has just put the position on the board.
  int side = boardState.sideToMove;
  RecognizerResult r = recognizeDraw(ctx, side);
  switch (expected) {
    case kUnknown:
      EXPECT_EQ(r, kRecognizerUnknown) << fen;
      break;
    case kDrawn:
      EXPECT_EQ(r, kRecognizerDraw) << fen;
      break;
    case kWhiteCannotWin:
    case kBlackCannotWin:
      EXPECT_EQ(r, kRecognizerDrawish) << fen;
      EXPECT_EQ(ctx->canWinWhite, expected == kWhiteCannotWin ? 0 : 1) << fen;
      EXPECT_EQ(ctx->canWinBlack, expected == kBlackCannotWin ? 0 : 1) << fen;
      // Leaves here because the check after the switch expects both flags at 1, which holds for
      // unknown and drawn but not for a drawish answer.
      return;
  }
  EXPECT_EQ(ctx->canWinWhite, 1) << fen;
  EXPECT_EQ(ctx->canWinBlack, 1) << fen;
}

}  // namespace

// Runs its set-up before each test, so the draw score and engine side changed by one test do not
// reach the next.
class DrawRecognizer : public ::testing::Test {
 protected:
  void SetUp() override {
    installFrontEndState();
    resetEvaluationSettings();
    settings.drawScore = -31;
    searchRecord.engineSide = kWhite;
  }
};

TEST_F(DrawRecognizer, CasesAndTheirColourTwins) {
  // The outcome often turns on the corner where a rook pawn promotes. With pawns on a5 and c4,
  // White's dark bishop on c1 cannot cover the light square a8, so White cannot win; with the
  // bishops' colours exchanged, White's on e6 can, and the answer is unknown. King distance counts
  // as well: for a pawn on a2, a defender on c4 is 4 steps from a8 and an attacker on b1 is 7, a
  // draw, but an attacker on b6 needs only 2.
  struct {
    const char* fen;
    Verdict verdict;
    const char* what;
  } cases[] = {
      {"8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1", kDrawn, "two knights"},
      {"8/8/8/4k3/8/4B3/8/2B1K3 w - - 0 1", kDrawn, "two bishops of one colour"},
      {"8/8/8/4k3/8/8/8/1NB1K3 w - - 0 1", kUnknown, "bishop and knight"},
      {"8/8/8/4k3/8/8/8/1BB1K3 w - - 0 1", kUnknown, "bishops of both colours"},
      {"8/8/8/3rk3/8/8/8/R3K3 w - - 0 1", kDrawn, "rook against rook"},
      {"8/8/8/3rk3/8/8/8/RN2K3 w - - 0 1", kUnknown, "rook and knight against rook"},
      {"8/8/8/3nk3/8/8/8/1Q2K3 w - - 0 1", kUnknown, "queen against knight"},
      {"8/8/8/3nk3/8/8/8/1N2K3 w - - 0 1", kDrawn, "knight against knight"},
      // Bishop and h-pawn: the light bishop does not cover h8.
      {"7k/8/8/8/8/8/7P/1B4K1 w - - 0 1", kWhiteCannotWin, "wrong bishop, king in the corner"},
      {"7k/8/8/8/8/8/7P/2B3K1 w - - 0 1", kUnknown, "right bishop"},
      {"6nk/8/8/8/8/8/7P/1B4K1 w - - 0 1", kWhiteCannotWin, "wrong bishop against a knight"},
      {"8/8/8/1k6/8/8/7P/1B4K1 w - - 0 1", kUnknown, "wrong bishop, king outside the square"},
      {"8/8/4k1K1/8/8/8/7P/1B6 w - - 0 1", kUnknown, "own king nearer the corner"},
      {"8/8/6k1/8/8/8/2B4P/7K b - - 0 1", kWhiteCannotWin, "defending king nearer the corner"},
      // Opposite bishops, two pawns, one on a rook file.
      {"8/8/k3b3/P7/2P5/8/8/2B1K3 w - - 0 1", kWhiteCannotWin, "king at the rook pawn"},
      {"8/1k2b3/8/P7/2P5/8/8/2B1K3 w - - 0 1", kUnknown, "king away from the rook pawn"},
      {"8/8/k3B3/P7/2P5/8/8/2b1K3 w - - 0 1", kUnknown, "bishop right for the a-pawn"},
      {"8/8/4k3/8/2b5/8/3P4/2B1K3 w - - 0 1", kDrawn, "opposite bishops, one pawn"},
      // King and pawns against the king.
      {"7K/5k1P/8/8/8/8/8/8 w - - 0 1", kDrawn, "h7 with the king shut in, White to move"},
      {"7K/5k1P/8/8/8/8/8/8 b - - 0 1", kDrawn, "h7 with the king shut in, Black to move"},
      {"k7/8/8/8/8/8/P7/4K3 w - - 0 1", kDrawn, "defending king in the corner"},
      {"8/8/8/8/8/6k1/P7/K7 w - - 0 1", kUnknown, "king outside the square"},
      {"8/8/1K6/8/2k5/8/P7/8 w - - 0 1", kUnknown, "attacker nearer the corner"},
      {"8/8/8/8/2k5/8/P7/1K6 w - - 0 1", kDrawn, "defender nearer the corner"},
      {"4k3/8/4P3/8/8/8/8/4K3 w - - 0 1", kDrawn, "sixth-rank pawn, defender in front"},
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", kUnknown, "pawn far back"},
      // Queen against the seventh-rank pawn beside the corner.
      {"K7/8/8/8/8/8/3Q1p2/6k1 w - - 0 1", kDrawn, "bishop pawn"},
      {"8/8/8/8/7K/8/3Q1p2/6k1 b - - 0 1", kUnknown, "bishop pawn, the winning set-up"},
      {"K7/8/8/8/8/8/2p1Q3/1k6 w - - 0 1", kDrawn, "c-pawn"},
      {"8/8/8/8/8/4K3/3Q1p2/6k1 w - - 0 1", kUnknown, "king close enough"},
      // Knight and rook pawn stuck in the corner.
      {"7n/8/8/8/8/8/p1K5/k7 w - - 0 1", kDrawn, "knight and a2"},
      {"7n/8/8/8/8/8/p7/k1K5 b - - 0 1", kDrawn, "knight and a2, Black to move"},
  };
  for (const auto& c : cases) {
    // Adds the case's description to failures inside the helper, which would otherwise point at
    // the same few lines for all the cases.
    SCOPED_TRACE(c.what);
    expectVerdict(c.fen, c.verdict);
    // The wrong bishop on b1 with a pawn on h2 gives kWhiteCannotWin; in the twin the bishop and
    // pawn are Black's and the answer must be kBlackCannotWin.
    expectVerdict(flipFen(c.fen), flipped(c.verdict));
  }
}

// A recognized draw is scored with the draw value of the side to move.
TEST_F(DrawRecognizer, DrawScoreBelongsToTheEngine) {
  settings.drawScore = 19;
  // Overrides the set-up, which made White the engine's side, so that the sign is tested from
  // Black's view.
  searchRecord.engineSide = kBlack;
  SearchContext* ctx = setUp("8/8/8/4k3/8/8/8/1NN1K3 w - - 0 1");
  // The position is recognized for either side passed in, although the FEN has White to move.
  ASSERT_EQ(recognizeDraw(ctx, kWhite), kRecognizerDraw);
  ASSERT_EQ(recognizeDraw(ctx, kBlack), kRecognizerDraw);
  // The setting counts for the engine's side: with the engine as Black and a score of 19, Black
  // gets 19 and White the negated -19.
  EXPECT_EQ(drawValue(kWhite), -19);
  EXPECT_EQ(drawValue(kBlack), 19);
}
