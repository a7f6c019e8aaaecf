// Two threads sharing a small pawn hash without locks: every probe must
// give the right pawn score, and no field of a copied entry may come from
// two configurations (each 64-bit word is one configuration's).  Run under
// ThreadSanitizer by "make test-tsan" (label "threads").
#include <atomic>
#include <cstring>
#include <random>
#include <set>
#include <thread>

#include "eval_fixture.h"

namespace {

struct Configuration {
  Position pos;
  PlyState state;
  int score;
  uint64_t words[kPawnHashWords];
};

std::vector<Configuration> configurations() {
  const char* fens[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 w - - 0 1",
      "2b1k3/8/8/pppppppp/PPPPPPPP/8/8/2B1K3 w - - 0 1",
      "4k3/8/8/2P5/3p4/3P4/8/4K3 w - - 0 1",
      "8/8/1k6/8/8/8/P6K/8 w - - 0 1",
      "r4rk1/pp1qppbp/3p1np1/2pP4/2P1P3/2N2N1P/PP3PP1/R1BQ1RK1 w - - 0 11",
      "2kr1b1r/pbpq1ppp/1pn1pn2/3p4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9",
      "8/pp3k2/4pn2/8/3P4/2B2P2/PP3K2/8 w - - 0 1",
      "6k1/5ppp/8/PP6/8/8/5PPP/3r2K1 w - - 0 1",
      "4k3/1p6/1Pp1p3/2PpPp2/3P1P2/8/8/4K3 w - - 0 1",
      "r1bq1rk1/1p2npbp/p2p2p1/2pPp3/2P1P3/2N1BP2/PP1Q2PP/R3KBNR w KQ - 0 10",
      "8/2P2pk1/6p1/8/8/6P1/r4PK1/2R5 b - - 0 1",
      "4k3/PP6/8/8/8/8/8/4K3 w - - 0 1",
      "7k/7p/8/P7/8/2p5/7P/6K1 w - - 0 1",
  };
  std::vector<Configuration> list;
  for (const char* fen : fens) {
    SearchContext* ctx = setUp(fen);
    Configuration c;
    c.pos = ctx->pos;
    c.state = ctx->plyState[0];
    PawnHashEntry e;
    c.score = analyzePawnStructure(ctx->pos, &e);
    std::memcpy(c.words, &e, sizeof e);
    list.push_back(c);
  }
  return list;
}

}  // namespace

TEST(PawnHashThreads, SharedTableWithoutLocks) {
  resetEvaluationSettings();
  const std::vector<Configuration> configs = configurations();
  // Word by word, the values any configuration can leave there.
  std::set<uint64_t> allowed[kPawnHashWords];
  for (const Configuration& c : configs)
    for (int i = 0; i < kPawnHashWords; ++i) allowed[i].insert(c.words[i]);

  ASSERT_TRUE(resizePawnHash(3));  // 8 entries: the threads keep colliding
  std::atomic<int> wrongScores{0}, tornWords{0};
  auto worker = [&](unsigned seed) {
    SearchContext* ctx = allocateContext();
    std::mt19937 random(seed);
    for (int n = 0; n < 20000; ++n) {
      const Configuration& c = configs[random() % configs.size()];
      ctx->pos = c.pos;
      ctx->plyState[1] = c.state;
      PawnHashEntry e;
      if (evaluatePawnStructure(ctx, 1, &e) != c.score) ++wrongScores;
      uint64_t words[kPawnHashWords];
      std::memcpy(words, &e, sizeof e);
      if (words[0] != c.words[0]) ++wrongScores;
      for (int i = 1; i < kPawnHashWords; ++i)
        if (!allowed[i].count(words[i])) ++tornWords;
      // Whole evaluations read the shared entries too.
      if (n % 4 == 0) evaluate(ctx, 1, (n >> 2) & 1, -kFullWindow, kFullWindow);
    }
    freeContext(ctx);
  };
  std::thread a(worker, 1u), b(worker, 2u);
  a.join();
  b.join();
  EXPECT_EQ(wrongScores.load(), 0);
  EXPECT_EQ(tornWords.load(), 0);
}
