// Transposition tables: replacement, mate distances, probe results and
// the "pos.lrn" reload.
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "search_fixture.h"

namespace searchtest {
namespace {

using Hash = SearchTest;

// Stores at the root of the main context for White.
struct Table {
  SearchContext* ctx;
  HashEntry dp() { return readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey)); }
  HashEntry ar(uint64_t key) { return readHashEntry(*alwaysReplaceEntry(kWhite, key)); }
};

int storedDepth(uint64_t w0) { return static_cast<int>((w0 >> 21) & 0x7ffff) - 5; }

TEST_F(Hash, ReplacementPrefersDepthAndCurrentSearch) {
  SearchContext* ctx = gameFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  Table t{ctx};
  const uint64_t key = ctx->pos.hashKey;
  hashTables.hashAge = 3;
  ctx->pvArray[2].length = 0;
  storeHash(ctx, 1, 6, kWhite, 500, 0);  // exact, depth 6
  EXPECT_EQ(storedDepth(t.dp().word0), 6);
  EXPECT_EQ(t.dp().word1, key);
  EXPECT_EQ(hashEntryBound(t.dp().word0), kBoundExact);

  // A shallower store of this search goes to the always-replace table.
  ctx->currentMove[1] = makeMoveWord(H1, H8, kRook);
  storeHashCutoff(ctx, 1, 4, kWhite, 700);
  EXPECT_EQ(storedDepth(t.dp().word0), 6);
  EXPECT_EQ(hashEntryBound(t.ar(key).word0), kBoundLower);
  EXPECT_EQ(hashEntryMove(t.ar(key).word0), ctx->currentMove[1]);

  // A deeper store of the same key overwrites in place.
  storeHash(ctx, 1, 8, kWhite, 100, 200);
  EXPECT_EQ(storedDepth(t.dp().word0), 8);
  EXPECT_EQ(hashEntryBound(t.dp().word0), kBoundUpper);
  EXPECT_EQ(hashEntryMove(t.dp().word0), 0u);
  EXPECT_EQ(hashEntryBound(t.ar(key).word0), kBoundLower);  // nothing moved

  // An entry of an earlier search gives way even to a depth -2 store, and
  // an entry of another key moves to its own always-replace slot.
  hashTables.hashAge = 4;
  const HashEntry before = t.dp();
  const uint64_t other = key ^ (uint64_t{1} << 40);  // same index, other key
  std::atomic_ref<uint64_t>(depthPreferredEntry(kWhite, key)->word1).store(other);
  storeHash(ctx, 1, -2, kWhite, 0, 0);
  EXPECT_EQ(t.dp().word1, key);
  EXPECT_EQ(storedDepth(t.dp().word0), -2);
  EXPECT_EQ(t.ar(other).word0, before.word0);
  EXPECT_EQ(t.ar(other).word1, other);
}

TEST_F(Hash, MateScoresStayRelativeToTheNode) {
  SearchContext* ctx = gameFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  ctx->pvArray[6].length = 0;
  storeHash(ctx, 5, 3, kWhite, 65530, 0);
  EXPECT_EQ(hashEntryScore(readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey)).word0), 65534);
  int score = 0;
  EXPECT_EQ(probeHash(ctx, 3, 3, kWhite, &score, -100, 100), kHashExact);
  EXPECT_EQ(score, 65532);
  storeHash(ctx, 5, 3, kWhite, -65530, -70000);
  EXPECT_EQ(probeHash(ctx, 3, 3, kWhite, &score, -100, 100), kHashExact);
  EXPECT_EQ(score, -65532);
  // Bounds hold their mate distances from the node too, so that a bound
  // read deeper claims no nearer mate than its search proved: "mated at
  // the next move" (at most matedIn(5)) stored at ply 3 is at most
  // matedIn(7) at ply 5, and "mates at once" (at least mateIn(6)) stored
  // at ply 5 is at least mateIn(8) at ply 7.
  clearHash();
  storeHash(ctx, 3, 3, kWhite, matedIn(5), matedIn(5));
  EXPECT_EQ(hashEntryScore(readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey)).word0), matedIn(3));
  EXPECT_EQ(probeHash(ctx, 5, 3, kWhite, &score, matedIn(7), 100), kHashUpper);
  EXPECT_NE(probeHash(ctx, 5, 3, kWhite, &score, matedIn(6), 100), kHashUpper);
  clearHash();
  ctx->currentMove[5] = makeMoveWord(H1, H8, kRook);
  storeHashCutoff(ctx, 5, 3, kWhite, mateIn(6));
  EXPECT_EQ(probeHash(ctx, 7, 3, kWhite, &score, 0, mateIn(8)), kHashLower);
  EXPECT_NE(probeHash(ctx, 7, 3, kWhite, &score, 0, mateIn(7)), kHashLower);
  // The window edge kMateBound is no distance: a bound there reads the
  // same at every ply.
  clearHash();
  storeHashCutoff(ctx, 5, 3, kWhite, kMateBound);
  EXPECT_EQ(probeHash(ctx, 9, 3, kWhite, &score, 0, kMateBound), kHashLower);
}

TEST_F(Hash, ProbeResults) {
  SearchContext* ctx = gameFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  const Move m = makeMoveWord(H1, H7, kRook);
  int score = 0;
  ctx->currentMove[2] = m;
  struct Case {
    int bound;      // 1 upper (storeHash at alpha), 2 lower (cutoff), 3 exact
    int storeDepth, value;
    int probeDepth, alpha, beta;
    int result;
  } cases[] = {
      {1, 5, 100, 5, 100, 300, kHashUpper},       // score <= alpha
      {1, 5, 100, 5, 50, 300, kHashAvoidNull},    // upper bound below beta
      {1, 5, 100, 9, 100, 300, kHashAvoidNull},   // shallow, still enough for the null test
      {1, 5, 100, 10, 100, 300, kHashNothing},    // too shallow for the null test
      {2, 5, 400, 5, 100, 300, kHashLower},       // score >= beta
      {2, 5, 200, 5, 100, 300, kHashNothing},     // a lower bound never rules out the null move
      {3, 5, 150, 5, 100, 300, kHashExact},
      {3, 5, 350, 5, 100, 300, kHashExact},
      {3, 4, 150, 5, 100, 300, kHashAvoidNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bound << " " << c.storeDepth << " " << c.value);
    clearHash();
    ctx->pvArray[3].length = 0;
    if (c.bound == 1) storeHash(ctx, 2, c.storeDepth, kWhite, c.value, c.value);
    if (c.bound == 2) storeHashCutoff(ctx, 2, c.storeDepth, kWhite, c.value);
    if (c.bound == 3) storeHash(ctx, 2, c.storeDepth, kWhite, c.value, c.value - 1);
    EXPECT_EQ(probeHash(ctx, 2, c.probeDepth, kWhite, &score, c.alpha, c.beta), c.result);
  }
  // A move-only entry never answers a probe: it only gives the hash move.
  clearHash();
  hashTables.hashAge = 2;
  storeHashMove(ctx, kWhite, m);
  EXPECT_EQ(probeHash(ctx, 2, -5, kWhite, &score, -100, 100), kHashNothing);
  EXPECT_EQ(ctx->hashMove[2], m);
  // The side to move has tables of its own.
  EXPECT_EQ(probeHash(ctx, 2, -5, kBlack, &score, -100, 100), kHashNothing);
  EXPECT_EQ(ctx->hashMove[2], 0u);
}

TEST_F(Hash, AgeStepsFromSevenToOne) {
  gameFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  game.depthLimit = 1;
  hashTables.hashAge = 6;
  thinkFor(kWhite);
  EXPECT_EQ(hashTables.hashAge, 7);
  thinkFor(kWhite);
  EXPECT_EQ(hashTables.hashAge, 1);
}

TEST_F(Hash, SearchesRunWithoutTablesAndTheHashfullFigureNeverDividesByZero) {
  releaseHashTables();
  EXPECT_EQ(hashFullFigure(), 0);
  SearchContext* ctx = gameFromFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  game.depthLimit = 3;
  EXPECT_EQ(thinkFor(kWhite), 65534);
  int score;
  EXPECT_EQ(probeHash(ctx, 2, 1, kWhite, &score, 0, 1), kHashNothing);
  ASSERT_TRUE(resizeHashTables(1));  // two entries: no tenth to divide by
  hashTables.hashUsedSlots = 0;
  storeHash(ctx, 2, 1, kWhite, 0, 0);
  EXPECT_EQ(hashFullFigure(), 250);
  ASSERT_TRUE(resizeHashTables(16));
  hashTables.hashUsedSlots = 65536;
  EXPECT_EQ(hashFullFigure(), 500);
  // A size the tables cannot have leaves them as they are.
  EXPECT_FALSE(resizeHashTables(40));
  EXPECT_EQ(hashTables.hashEntries, 1 << 16);
}

class PositionLearning : public SearchTest {
 protected:
  void SetUp() override {
    SearchTest::SetUp();
    dir = std::filesystem::temp_directory_path() / ("tolvane-poslrn-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
  }
  void TearDown() override {
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
    edition = Edition::DeepTolvane7;
  }
  std::filesystem::path dir, previous;
};

TEST_F(PositionLearning, ClearHashReloadsTheFileWhileLearningIsOn) {
  SearchContext* ctx = gameFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  const uint64_t key = ctx->pos.hashKey;
  const uint64_t word0 = (uint64_t{3} << 59) | (uint64_t{131072 + 1500} << 40) | (uint64_t{12} << 21) |
                         makeMoveWord(H1, H7, kRook);
  std::FILE* f = std::fopen("pos.lrn", "w");
  ASSERT_TRUE(f);
  std::fprintf(f, "%d %d %" PRId64 " %" PRId64 "\n", 1, static_cast<int32_t>(key), static_cast<int64_t>(word0),
               static_cast<int64_t>(key));
  std::fclose(f);

  game.learningEnabled = 0;
  clearHash();
  EXPECT_EQ(readHashEntry(*depthPreferredEntry(kWhite, key)).word0, 0u);

  game.learningEnabled = 1;
  clearHash();
  EXPECT_EQ(readHashEntry(*depthPreferredEntry(kWhite, key)).word0, word0);
  EXPECT_EQ(readHashEntry(*alwaysReplaceEntry(kWhite, key)).word1, key);
  EXPECT_EQ(readHashEntry(*depthPreferredEntry(kBlack, key)).word0, 0u);
  int score = 0;
  EXPECT_EQ(probeHash(ctx, 1, 7, kWhite, &score, 0, 2000), kHashExact);
  EXPECT_EQ(score, 1500);

  // The older editions have no position learning.
  edition = Edition::Tolvane6;
  clearHash();
  EXPECT_EQ(readHashEntry(*depthPreferredEntry(kWhite, key)).word0, 0u);

  // No file: the tables stay empty.
  edition = Edition::DeepTolvane7;
  std::remove("pos.lrn");
  clearHash();
  EXPECT_EQ(readHashEntry(*depthPreferredEntry(kWhite, key)).word0, 0u);
}

TEST_F(Hash, TheOldestEditionKeepsItsOwnEntryLayout) {
  edition = Edition::Tolvane4;
  SearchContext* ctx = gameFromFen("4k3/8/8/8/8/8/8/4K2R w K - 0 1");
  hashTables.hashAge = 3;
  ctx->pvArray[3].length = 0;
  storeHash(ctx, 2, 40, kWhite, 250, 0);
  int score = 0;
  EXPECT_EQ(probeHash(ctx, 2, 40, kWhite, &score, 0, 1000), kHashExact);
  EXPECT_EQ(score, 250);
  const HashEntry e = readHashEntry(*depthPreferredEntry(kWhite, ctx->pos.hashKey));
  EXPECT_EQ(e.word1 >> 56, 45u);  // stored depth + 5 in the key word
  EXPECT_EQ(e.word0 >> 61, 3u);   // two bits of age
  // Its search ages run 1, 2, 3, 1, ...
  game.depthLimit = 1;
  thinkFor(kWhite);
  EXPECT_EQ(hashTables.hashAge, 1);
  edition = Edition::DeepTolvane7;
}

}  // namespace
}  // namespace searchtest
