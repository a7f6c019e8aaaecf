// Pawn structure analysis and the pawn hash.
#include <cstring>

#include "eval_fixture.h"

namespace {

PawnHashEntry analyse(const char* fen) {
  SearchContext* ctx = setUp(fen);
  PawnHashEntry e;
  analysePawnStructure(ctx->pos, &e);
  return e;
}

int scoreOf(const PawnHashEntry& e) { return static_cast<int>(e.keyScore >> 49) - 16384; }

}  // namespace

class Pawns : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(Pawns, Counts) {
  struct {
    const char* fen;
    int span, doubled, backwardOpen, backwardClosed, isolatedHalfOpen, isolatedClosed, score;
    const char* what;
  } cases[] = {
      {"4k3/4p3/8/8/8/8/4P3/4K3 w - - 0 1", 0, 0, 0, 0, 0, 0, 0, "all pawns on one file"},
      {"4k3/8/8/8/8/4P3/4P3/4K3 w - - 0 1", 0, 2, 0, 0, 2, 0, -192, "two on a file count 2"},
      {"4k3/8/8/8/4P3/4P3/4P3/4K3 w - - 0 1", 0, 3, 0, 0, 3, 0, -288, "three count 3"},
      // a7 and b7: neither defended nor attacked, nothing behind to come up:
      // degree 1 without a walk, counted as backward, no blocked penalty.
      {"4k3/PP6/8/8/8/8/8/4K3 w - - 0 1", 1, 0, 2, 0, 0, 0, -192, "seventh-rank pawns"},
      // d3 is stopped by d4 (blocked, -50 and not backward); c5 cannot be
      // supported past d4: backward on an open file.
      {"4k3/8/8/2P5/3p4/3P4/8/4K3 w - - 0 1", 1, 0, 1, 0, 0, -1, -96 - 146 + 96, "blocked and backward"},
      // A pawn both isolated and undefended counts once, as isolated.
      {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0, 0, 0, 0, 1, 0, -96, "isolated and undefended"},
  };
  for (const auto& c : cases) {
    PawnHashEntry e = analyse(c.fen);
    EXPECT_EQ(e.pawnSpan, c.span) << c.what;
    EXPECT_EQ(e.doubled, c.doubled) << c.what;
    EXPECT_EQ(e.backwardOpen, c.backwardOpen) << c.what;
    EXPECT_EQ(e.backwardClosed, c.backwardClosed) << c.what;
    EXPECT_EQ(e.isolatedHalfOpen, c.isolatedHalfOpen) << c.what;
    EXPECT_EQ(e.isolatedClosed, c.isolatedClosed) << c.what;
    EXPECT_EQ(scoreOf(e), c.score) << c.what;
  }
}

TEST_F(Pawns, WeakSquaresFilesAndShelter) {
  PawnHashEntry e = analyse("4k3/8/8/2P5/3p4/3P4/8/4K3 w - - 0 1");
  EXPECT_EQ(e.whitePassedFiles, 0x20);                 // c5
  EXPECT_EQ(e.whiteWeakFiles, 0x30);                   // c5 backward, d3 undefended
  EXPECT_EQ(e.whiteWeakSquares, squareBit[C5] | squareBit[D3]);
  EXPECT_EQ(e.blackWeakSquares, squareBit[D4]);
  EXPECT_EQ(e.blockedCentre, 1);
  EXPECT_EQ(e.closedness, 2);                          // (10 + 10 + 6) / 10

  // a3 and b2 with nothing else on the wing: 2 for the a2/a3 start, 5 for
  // each file without a Black pawn, 5 + 3 for the empty c-file.
  e = analyse("4k3/8/8/8/8/P7/1P6/4K3 w - - 0 1");
  EXPECT_EQ(e.whiteShelterQueenSide, 2 + 5 + 5 + 5 + 3);
  e = analyse("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(e.whiteShelterQueenSide + e.whiteShelterKingSide + e.whiteShelterCentre, 0);
  EXPECT_EQ(e.blackShelterQueenSide + e.blackShelterKingSide + e.blackShelterCentre, 0);
}

TEST_F(Pawns, CentreOfMassRoundsUp) {
  // f2-h2 against f7-h7: mean rank 4.5 rounds to the fifth rank.
  PawnHashEntry e = analyse("4k3/5ppp/8/8/8/8/5PPP/4K3 w - - 0 1");
  EXPECT_EQ(e.pawnCentre, G5);
}

TEST_F(Pawns, OutsidePassers) {
  // No passer at all: all four squares 0.
  PawnHashEntry e = analyse("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  EXPECT_EQ(e.whiteOutsideQueenSide + e.whiteOutsideKingSide + e.blackOutsideQueenSide + e.blackOutsideKingSide, 0);
  // a5 far from the pawns on f and g, which are passers too.
  e = analyse("8/5k2/8/P7/8/8/5PP1/6K1 w - - 0 1");
  EXPECT_EQ(e.whiteOutsideQueenSide, A5);
  EXPECT_EQ(e.whiteOutsideKingSide, G2);
  // A passer on the a-file against one on the c-file: White's is the
  // outside one; against one on the b-file it is not far enough out.
  const std::string fen = "7k/7p/8/P7/8/2p5/7P/6K1 w - - 0 1";
  e = analyse(fen.c_str());
  EXPECT_EQ(e.whiteOutsideQueenSide, A5);
  EXPECT_EQ(e.blackOutsideQueenSide + e.blackOutsideKingSide, 0);
  e = analyse(flipFen(fen).c_str());
  EXPECT_EQ(e.blackOutsideQueenSide, A4);
  EXPECT_EQ(e.whiteOutsideQueenSide + e.whiteOutsideKingSide, 0);
  e = analyse("7k/7p/8/P7/8/1p6/7P/6K1 w - - 0 1");
  EXPECT_EQ(e.whiteOutsideQueenSide, 0);
}

TEST_F(Pawns, PawnStructureWeightScalesThePerPawnValue) {
  setEvaluationWeight(kWeightPawnStructure, 200);
  EXPECT_EQ(scoreOf(analyse("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")), -192);
  setEvaluationWeight(kWeightPawnStructure, 50);
  EXPECT_EQ(scoreOf(analyse("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1")), -48);
}

// ---------------------------------------------------------- the pawn hash

class PawnHash : public ::testing::Test {
 protected:
  void SetUp() override { resetEvaluationSettings(); }
};

TEST_F(PawnHash, ColdAndWarmGiveTheSameResult) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
      "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 w - - 0 1",
      "2b1k3/8/8/pppppppp/PPPPPPPP/8/8/2B1K3 w - - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
  };
  std::vector<int> withoutTable;
  if (evaluationState.pawnHashEntries == 0) {  // a fresh process: no table allocated yet
    for (const char* fen : fens) withoutTable.push_back(evaluateFen(fen));
  }
  ASSERT_TRUE(resizePawnHash(12));
  uint64_t probes0, hits0, probes1, hits1;
  pawnHashStatistics(&probes0, &hits0);
  std::vector<int> cold, warm;
  for (const char* fen : fens) cold.push_back(evaluateFen(fen));
  for (const char* fen : fens) warm.push_back(evaluateFen(fen));
  pawnHashStatistics(&probes1, &hits1);
  EXPECT_EQ(cold, warm);
  EXPECT_EQ(probes1 - probes0, 10u);
  EXPECT_EQ(hits1 - hits0, 5u);
  if (!withoutTable.empty()) {
    EXPECT_EQ(withoutTable, cold);
  }
  clearPawnHash();
  for (size_t i = 0; i < cold.size(); ++i) EXPECT_EQ(evaluateFen(fens[i]), cold[i]);
}

TEST_F(PawnHash, AMatchingKeyWordIsTakenWhole) {
  // The probe compares bits 21-63 of the key only: a different pawn
  // configuration whose key agrees there (and in the index) gets the
  // stored entry.
  ASSERT_TRUE(resizePawnHash(10));
  SearchContext* ctx = setUp("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
  PawnHashEntry stored, probed;
  int score = evaluatePawnStructure(ctx, 1, &stored);
  uint64_t key = ctx->pos.pawnKey;
  ctx = setUp("4k3/pp6/8/8/8/8/PPP5/4K3 w - - 0 1");
  ctx->pos.pawnKey = key ^ (uint64_t{1} << 15);
  EXPECT_EQ(evaluatePawnStructure(ctx, 1, &probed), score);
  EXPECT_EQ(ctx->pawnScore, score);
  EXPECT_EQ(ctx->evaluatedPawnKey, key ^ (uint64_t{1} << 15));
  EXPECT_EQ(std::memcmp(&stored, &probed, sizeof stored), 0);
  // The whole evaluation runs on the foreign entry: a passer on the
  // e-file where this position has no pawn, an isolated e2.  No pieces:
  // material 1000 x 18 / 20 = 900; the entry's pawn score -96; its
  // isolated pawn on a half-open file -200 (square value e2 0); the pure
  // pawn ending with a passer only for White, no outside passer: + 1000.
  // The passer itself is passed over (no pawn on its file), the race finds
  // no runner, the king tables cancel (e1 and e8), and one pawn more with
  // equal pieces + 100: 1704, rounded down to 1696.
  EXPECT_EQ(evaluate(ctx, 1, kWhite, -kFullWindow, kFullWindow), 1696);
}

TEST_F(PawnHash, ChangingThePawnWeightClearsIt) {
  ASSERT_TRUE(resizePawnHash(10));
  const char* fen = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
  SearchContext* ctx = setUp(fen);
  PawnHashEntry e;
  EXPECT_EQ(evaluatePawnStructure(ctx, 1, &e), -96);
  setEvaluationWeight(kWeightPawnStructure, 150);
  EXPECT_EQ(evaluatePawnStructure(ctx, 1, &e), -144);
  setEvaluationWeight(kWeightPawnStructure, 150);  // unchanged: kept
  uint64_t probes0, hits0, probes1, hits1;
  pawnHashStatistics(&probes0, &hits0);
  EXPECT_EQ(evaluatePawnStructure(ctx, 1, &e), -144);
  pawnHashStatistics(&probes1, &hits1);
  EXPECT_EQ(hits1 - hits0, 1u);
}

TEST_F(PawnHash, AFailedAllocationKeepsTheOldTable) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators stop the process on an impossible request";
#else
  ASSERT_TRUE(resizePawnHash(6));
  const char* fen = "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9";
  int before = evaluateFen(fen);
  EXPECT_FALSE(resizePawnHash(30));  // 128 GB
  EXPECT_EQ(evaluationState.pawnHashEntries, 64);
  EXPECT_FALSE(resizePawnHash(-1));
  EXPECT_FALSE(resizePawnHash(31));
  EXPECT_EQ(evaluateFen(fen), before);
#endif
}

// Another thread may leave any configuration's entry under a matching key
// word: every evaluation must stay within the board whatever entry it gets
// (the sanitizer run reads every index), and it takes the entry's score.
TEST_F(PawnHash, EntriesOfOtherConfigurationsAreHarmless) {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
      "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 w - - 0 1",
      "2b1k3/8/8/pppppppp/PPPPPPPP/8/8/2B1K3 w - - 0 1",
      "8/8/1k6/8/8/8/P6K/8 w - - 0 1",
      "8/8/PP6/8/7k/8/4r3/6K1 w - - 0 1",
      "7k/7p/8/P7/8/2p5/7P/6K1 w - - 0 1",
      "4k3/P7/8/8/8/8/8/4K3 b - - 0 1",
      "8/6k1/3b4/8/2BP4/5P2/5K2/8 w - - 0 1",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/p3k3/8/8/8/8/P7/4K3 w - - 0 1",
      "4k3/8/8/P6p/8/8/8/2K5 w - - 0 1",
  };
  ASSERT_TRUE(resizePawnHash(10));
  for (const char* stored : fens) {
    for (const char* probed : fens) {
      SearchContext* ctx = setUp(stored);
      PawnHashEntry e;
      int score = evaluatePawnStructure(ctx, 1, &e);
      uint64_t key = ctx->pos.pawnKey ^ (uint64_t{1} << 15);
      for (int side = 0; side < 2; ++side) {
        ctx = setUp(probed);
        ctx->pos.pawnKey = key;
        evaluate(ctx, 1, side, -kFullWindow, kFullWindow);
        EXPECT_EQ(ctx->pawnScore, score) << stored << " read for " << probed;
      }
    }
  }
}
