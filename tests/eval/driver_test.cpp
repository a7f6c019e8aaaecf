// The evaluation driver: phases, rounding, dampings, the lazy exit, the
// positional margins, weights and the oldest edition's score slot.
#include "eval_fixture.h"

class Driver : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEvaluationSettings();
    resizePawnHash(10);
  }
};

TEST_F(Driver, StartPositionScoresZero) {
  EXPECT_EQ(evaluateFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"), 0);
  EXPECT_EQ(evaluateFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1"), 0);
}

TEST_F(Driver, Rounding) {
  const int cases[][2] = {{-33, -32}, {-31, 0}, {31, 0}, {64, 64}, {-64, -64}, {95, 64}, {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(roundScore(c[0]), c[1]) << c[0];
  edition = Edition::Tolvane4;
  EXPECT_EQ(roundScore(-33), -33);
}

TEST_F(Driver, Phases) {
  struct {
    const char* fen;
    int phase, white, black;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0, 0, 0},
      {"4k3/p7/8/8/8/8/P7/1N2K3 w - - 0 1", 12, 11, 12},              // 3 units: fewer than 4
      {"4k3/p7/8/8/8/8/P7/1N2KB2 w - - 0 1", 11, 10, 12},             // 6 units: 58 / 5
      {"2n1k3/p7/8/8/8/8/P7/1N2K3 w - - 0 1", 11, 11, 11},            // 6 units together
      {"4k3/8/8/8/8/8/P7/QQQQK3 w - - 0 1", 5, 0, 12},                // 36 units for White
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNB1KBNR w KQkq - 0 1", 2, 4, 0},
  };
  for (const auto& c : cases) {
    SearchContext* ctx = setUp(c.fen);
    evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
    EXPECT_EQ(ctx->gamePhase, c.phase) << c.fen;
    EXPECT_EQ(ctx->gamePhaseWhite, c.white) << c.fen;
    EXPECT_EQ(ctx->gamePhaseBlack, c.black) << c.fen;
  }
}

TEST_F(Driver, FiftyMoveDamping) {
  SearchContext* ctx = setUp("4k3/p7/8/8/8/8/P7/4K3 w - - 0 1");
  ctx->gamePhase = 12;
  struct {
    int clock, score, expected;
  } cases[] = {
      {20, 1000, 1000},         // not yet
      {21, 1000, 958},          // only the 2 x clock move toward zero
      {25, -1000, -950},        //
      {26, 999, 666 - 52},      // two thirds first
      {30, -900, -600 + 60},    //
      {31, 1000, 500 - 62},     // halved first
      {40, 150, 0},             // smaller than 2 x clock: stops at zero
      {40, -150, 0},            //
      {35, 0, 0},               //
  };
  for (const auto& c : cases) {
    ctx->plyState[1].halfmoveClock = static_cast<uint8_t>(c.clock);
    EXPECT_EQ(fiftyMoveDamping(ctx, 1, kWhite, c.score), c.expected) << c.clock << " " << c.score;
  }
  ctx->plyState[1].halfmoveClock = 40;
  ctx->gamePhase = 7;
  EXPECT_EQ(fiftyMoveDamping(ctx, 1, kWhite, 1000), 1000);  // too many pieces

  // Version 6.0 only draws a score in favour of the side to move toward 0.
  edition = Edition::Tolvane6;
  ctx->gamePhase = 12;
  ctx->plyState[1].halfmoveClock = 31;
  EXPECT_EQ(fiftyMoveDamping(ctx, 1, kWhite, 1000), 938);
  EXPECT_EQ(fiftyMoveDamping(ctx, 1, kWhite, -1000), -1000);
  EXPECT_EQ(fiftyMoveDamping(ctx, 1, kBlack, -1000), -938);
}

// Whatever the window, a result that differs from the full evaluation lies
// beyond the window by the lazy margin (give or take the rounding).
TEST_F(Driver, LazyExitProperty) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "6k1/p7/8/8/8/8/P2R3Q/3RK3 w - - 0 1",
      "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 b - - 0 1",
      "2b1k3/8/8/pppppppp/PPPPPPPP/8/8/2B1K3 w - - 0 1",
  };
  int lazyExits = 0;
  for (const char* fen : fens) {
    int full = evaluateFen(fen);
    for (int centre = -9000; centre <= 9000; centre += 750) {
      for (int width : {0, 1, 300, 2000}) {
        SearchContext* ctx = setUp(fen);
        int alpha = centre, beta = centre + width;
        int v = evaluate(ctx, 1, boardState.sideToMove, alpha, beta);
        if (v == full) continue;
        ++lazyExits;
        int margin = ctx->evalTerms[kTermKing];
        EXPECT_TRUE(v < alpha - margin + 32 || v > beta + margin - 32)
            << fen << " window " << alpha << " " << beta << ": " << v << " vs " << full;
      }
    }
  }
  EXPECT_GT(lazyExits, 0);
}

TEST_F(Driver, LazyMargins) {
  struct {
    const char* fen;
    int reference, tolvane6;
  } cases[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 2500, 2500},     // phase below 6
      {"4k3/1ppppp2/8/8/8/8/8/3RK3 w - - 0 1", 2900, 2900},                         // pawnless side not behind
      {"2r1k3/8/8/pppppppp/PPPPPPPP/8/8/2R1K3 w - - 0 1", 5500, 2100},              // eight blocked pairs
      {"2r1k3/pp6/8/8/8/8/PP6/2R1K3 w - - 0 1", 2100, 2100},
  };
  for (const auto& c : cases) {
    for (Edition e : {Edition::DeepTolvane7, Edition::Tolvane6}) {
      edition = e;
      SearchContext* ctx = setUp(c.fen);
      // A window far away forces the lazy exit, which leaves the margin.
      evaluate(ctx, 1, boardState.sideToMove, 60000, 60001);
      EXPECT_EQ(ctx->evalTerms[kTermKing], e == Edition::Tolvane6 ? c.tolvane6 : c.reference) << c.fen;
    }
  }
}

TEST_F(Driver, PositionalMargins) {
  // With the full window only positions without pawns raise them.
  SearchContext* ctx = setUp("r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9");
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = -5000;
  evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  EXPECT_EQ(ctx->positionalMarginWhite, -5000);
  EXPECT_EQ(ctx->positionalMarginBlack, -5000);
  // A real window raises them to the surplus over material of the score
  // the lazy test saw.
  evaluate(ctx, 1, boardState.sideToMove, -200, 200);
  EXPECT_GT(ctx->positionalMarginWhite, -5000);
  EXPECT_EQ(ctx->positionalMarginWhite + ctx->positionalMarginBlack, 0);

  ctx = setUp("8/8/8/4k3/8/8/8/R3K3 w - - 0 1");
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = -5000;
  ctx->evalTerms[kTermTotal] = 12345;
  int v = evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  int m = ctx->pos.material * 18 / 20;
  EXPECT_EQ(ctx->positionalMarginWhite, ctx->evalTerms[kTermMate] - m);
  EXPECT_EQ(ctx->positionalMarginBlack, m - ctx->evalTerms[kTermMate]);
  EXPECT_EQ(ctx->evalTerms[kTermTotal], 12345);  // only a position with pawns writes TOT
  EXPECT_EQ(v, roundScore(ctx->evalTerms[kTermMate]));
  // No lazy exit without pawns, whatever the window.
  EXPECT_EQ(evaluate(ctx, 1, boardState.sideToMove, 60000, 60001), v);
}

TEST_F(Driver, PerpetualCheckDamping) {
  // Black is far ahead; White keeps checking with its queen.
  const char* fen = "6k1/5ppp/8/8/8/8/r4PPP/q1r2QK1 w - - 0 1";
  SearchContext* ctx = setUp(fen);
  int ply = 17;
  ctx->plyState[ply] = ctx->plyState[0];
  int plain = evaluate(ctx, ply, kWhite, -kFullWindow, kFullWindow);
  int beforeLazy = ctx->evalTerms[kTermSafety];
  ASSERT_LT(beforeLazy, evaluationState.drawOfferWindow - 2000);
  for (int p = ply - 1; p > 0; p -= 2) ctx->inCheck[p] = 1;
  int damped = evaluate(ctx, ply, kWhite, -kFullWindow, kFullWindow);
  EXPECT_GT(damped, plain);
  // One missing check, or the eight checks ending at ply 15: no damping.
  ctx->inCheck[ply - 15] = 0;
  EXPECT_EQ(evaluate(ctx, ply, kWhite, -kFullWindow, kFullWindow), plain);
  ctx->inCheck[ply - 15] = 1;
  ctx->plyState[15] = ctx->plyState[0];
  for (int p = 14; p > 0; p -= 2) ctx->inCheck[p] = 1;
  int at15 = evaluate(ctx, 15, kWhite, -kFullWindow, kFullWindow);
  for (int& c : ctx->inCheck) c = 0;
  EXPECT_EQ(at15, evaluate(ctx, 15, kWhite, -kFullWindow, kFullWindow));
}

TEST_F(Driver, CountsEvaluationsWithPawns) {
  SearchContext* ctx = setUp("4k3/p7/8/8/8/8/P7/4K3 w - - 0 1");
  ctx->evalCount = 0;
  evaluate(ctx, 1, kWhite, -kFullWindow, kFullWindow);
  evaluate(ctx, 1, kWhite, 100, 101);
  EXPECT_EQ(ctx->evalCount, 2);
  ctx = setUp("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
  ctx->evalCount = 0;
  evaluate(ctx, 1, kWhite, -kFullWindow, kFullWindow);
  EXPECT_EQ(ctx->evalCount, 0);
  EXPECT_EQ(ctx->evaluatedPawnKey, 0u);
}

TEST_F(Driver, WeightsAreClamped) {
  setEvaluationWeight(kWeightSafety, 1000);
  EXPECT_EQ(evaluationWeight(kWeightSafety), 200);
  setEvaluationWeight(kWeightSafety, -7);
  EXPECT_EQ(evaluationWeight(kWeightSafety), 50);
  setEvaluationWeight(kEvaluationWeightCount, 120);  // no such weight: ignored
  EXPECT_EQ(evaluationWeight(kEvaluationWeightCount), 100);
}

// Only the reference edition has weights.
TEST_F(Driver, OlderEditionsIgnoreWeights) {
  const char* fen = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9";
  for (Edition e : {Edition::Tolvane6, Edition::Tolvane4}) {
    resetEvaluationSettings();
    edition = e;
    int plain = evaluateFen(fen);
    for (int i = 0; i < kEvaluationWeightCount; ++i) setEvaluationWeight(i, 200);
    edition = e;
    EXPECT_EQ(evaluateFen(fen), plain);
  }
  resetEvaluationSettings();
  int plain = evaluateFen(fen);
  setEvaluationWeight(kWeightSafety, 200);
  EXPECT_NE(evaluateFen(fen), plain);
}

// Version 4.32a keeps one score per ply; it must answer only for the
// position it was computed for.
TEST_F(Driver, OldestEditionScoreSlot) {
  edition = Edition::Tolvane4;
  const char* first = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9";
  const char* second = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/1K1R1B1R b - - 1 9";
  SearchContext* ctx = setUp(second);
  clearScoreSlot(ctx, 2);
  ctx->plyState[2] = ctx->plyState[0];
  int secondScore = evaluate(ctx, 2, kBlack, -kFullWindow, kFullWindow);

  ctx = setUp(first);
  clearScoreSlot(ctx, 2);
  ctx->plyState[2] = ctx->plyState[0];
  int firstScore = evaluate(ctx, 2, kWhite, -kFullWindow, kFullWindow);
  EXPECT_NE(firstScore, secondScore);
  EXPECT_EQ(evaluate(ctx, 2, kWhite, -kFullWindow, kFullWindow), firstScore);

  // A sibling position at the same ply gets its own score, not the slot's.
  ctx = setUp(second);
  ctx->plyState[2] = ctx->plyState[0];
  EXPECT_EQ(evaluate(ctx, 2, kBlack, -kFullWindow, kFullWindow), secondScore);

  // A slot filled for the position answers for it and its side to move only.
  fillScoreSlot(ctx, 2, kBlack, 0);
  EXPECT_EQ(evaluate(ctx, 2, kBlack, -kFullWindow, kFullWindow), 0);
  fillScoreSlot(ctx, 2, kBlack, -777);
  EXPECT_EQ(evaluate(ctx, 2, kBlack, -kFullWindow, kFullWindow), -777);
  EXPECT_EQ(evaluate(ctx, 2, kWhite, -kFullWindow, kFullWindow) == -777, false);
  clearScoreSlot(ctx, 2);
  EXPECT_EQ(evaluate(ctx, 2, kBlack, -kFullWindow, kFullWindow), secondScore);
}
