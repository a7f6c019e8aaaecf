// Transposition tables, their clearing and the "pos.lrn" reload.
#include "search/hash.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "board/board.h"
#include "board/edition.h"
#include "eval/eval.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "search/search.h"
#include "search/search_internal.h"

HashTables hashTables;

namespace {

// Both threads read and write entries without locks: each word is one
// relaxed atomic access, and a probe reads each word once.
inline uint64_t loadWord(uint64_t& word) { return std::atomic_ref<uint64_t>(word).load(std::memory_order_relaxed); }
inline void storeWord(uint64_t& word, uint64_t value) {
  std::atomic_ref<uint64_t>(word).store(value, std::memory_order_relaxed);
}

// The version 4.32a entry keeps the low 48 key bits in word 1 with the
// stored depth + kHashDepthBias in its top byte, and a 2-bit age in word 0; the
// reference entry keeps the whole key in word 1 and the depth in word 0.
constexpr uint64_t kOldKeyMask = 0x0000ffffffffffffULL;

inline bool oldLayout() { return edition == Edition::Tolvane4; }

inline uint64_t keyWord(uint64_t key, int storedDepthField) {
  if (!oldLayout()) return key;
  return (key & kOldKeyMask) | (static_cast<uint64_t>(storedDepthField & 0xff) << 56);
}
inline bool keyMatches(uint64_t word1, uint64_t key) {
  return oldLayout() ? (word1 & kOldKeyMask) == (key & kOldKeyMask) : word1 == key;
}
// Stored depth + kHashDepthBias of an entry.
inline int depthField(uint64_t w0, uint64_t w1) {
  return oldLayout() ? static_cast<int>(w1 >> 56) : static_cast<int>((w0 >> 21) & 0x7ffff);
}
inline int ageOf(uint64_t w0) { return oldLayout() ? static_cast<int>((w0 >> 61) & 3) : static_cast<int>(w0 >> 61); }

inline uint64_t composeWord0(Move move, int storedDepthField, int scoreField, int bound) {
  uint64_t w = move & 0x1fffff;
  if (!oldLayout()) w |= static_cast<uint64_t>(storedDepthField & 0x7ffff) << 21;
  w |= static_cast<uint64_t>(scoreField & 0x7ffff) << 40;
  w |= static_cast<uint64_t>(bound & 3) << 59;
  w |= static_cast<uint64_t>(hashTables.hashAge & (oldLayout() ? 3 : 7)) << 61;
  return w;
}

inline uint32_t lowKeyBits(uint64_t key) { return static_cast<uint32_t>(key); }

inline HashEntry& depthPreferredAt(int side, uint32_t index) {
  return hashTables.hashBuckets[side][index & hashTables.depthPreferredMask].depthPreferred;
}
inline HashEntry& alwaysReplaceAt(int side, uint32_t index) {
  index &= hashTables.alwaysReplaceMask;
  HashBucket& bucket = hashTables.hashBuckets[side][index & hashTables.depthPreferredMask];
  return index > hashTables.depthPreferredMask ? bucket.alwaysHigh : bucket.alwaysLow;
}

// Zeroed buckets on a cache-line boundary (in 2 MB pages where the system
// gives them); null when they cannot be had.
HashBucket* allocateBuckets(size_t count) {
  return static_cast<HashBucket*>(platform::allocateTableMemory(count * sizeof(HashBucket)));
}

// Mate scores count plies from the root; an entry holds them counted from
// its own node, so that a position met again at another ply reads the
// distance it really has.  This holds for bounds as much as for exact
// scores: a bound kept as the root saw it would, read deeper, claim a mate
// nearer than the one its search proved.  The limit kMateBound itself is
// a window edge the iterations use, not a distance, and stays as it is.
inline int storedScore(int score, int ply) {
  if (score > kMateBound) return score + (ply - 1);
  if (score < -kMateBound) return score - (ply - 1);
  return score;
}
inline int scoreAtPly(int stored, int ply) {
  if (stored > kMateBound) return stored + 1 - ply;
  if (stored < -kMateBound) return stored + ply - 1;
  return stored;
}

void store(SearchContext* ctx, int depth, int side, int scoreField, int bound, Move move) {
  if (!hashTables.hashBuckets[side]) return;
  const uint64_t key = ctx->pos.hashKey;
  const int newDepth = depth + kHashDepthBias;
  const uint64_t w0 = composeWord0(move, newDepth, scoreField, bound);
  const uint64_t w1 = keyWord(key, newDepth);
  HashEntry& d = depthPreferredAt(side, lowKeyBits(key));
  const uint64_t d0 = loadWord(d.word0), d1 = loadWord(d.word1);
  const int dAge = ageOf(d0);
  if ((dAge != 0 && dAge != hashTables.hashAge) || newDepth >= depthField(d0, d1)) {
    const bool empty = d0 == 0 && d1 == 0;
    // The displaced entry moves to the always-replace table at its own
    // index (an empty slot has nothing to move).
    if (!empty && !keyMatches(d1, key)) {
      HashEntry& a = alwaysReplaceAt(side, lowKeyBits(d1));
      storeWord(a.word0, d0);
      storeWord(a.word1, d1);
    }
    if (empty) {
      std::atomic<int64_t>& count = ctx->threadIndex == 0 ? hashTables.hashUsedSlots : hashTables.helperUsedSlots;
      count.store(count.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    storeWord(d.word0, w0);
    storeWord(d.word1, w1);
  } else {
    HashEntry& a = alwaysReplaceAt(side, lowKeyBits(key));
    storeWord(a.word0, w0);
    storeWord(a.word1, w1);
  }
}

// The most of "pos.lrn" that is read (over a million records); the
// file only grows, so the newest records lie beyond it.
constexpr size_t kMaxPositionLearningBytes = size_t{64} << 20;

// A file problem is said once a run, not at every new game.
void noticeOnce(LearningFileProblem problem, const std::string& detail = "") {
  if (hashTables.positionLearningNoticed) return;
  hashTables.positionLearningNoticed = true;
  searchReporter().learningFileNotRead(problem, detail.c_str(), kMaxPositionLearningBytes);
}

void reloadPositionLearning() {
  std::string text, error;
  switch (platform::readRegularFile("pos.lrn", kMaxPositionLearningBytes, text, error)) {
    case platform::ReadStatus::Whole: break;
    case platform::ReadStatus::Missing: return;
    case platform::ReadStatus::NotRegular: noticeOnce(LearningFileProblem::kNotRegular); return;
    case platform::ReadStatus::Failed: noticeOnce(LearningFileProblem::kUnreadable, error); return;
    case platform::ReadStatus::TooLarge: noticeOnce(LearningFileProblem::kTooLarge); break;
  }
  // Records "side low word0 word1", read as a stream of numbers until
  // one does not read.
  const char* p = text.c_str();
  for (;;) {
    long long v[4];
    bool ok = true;
    for (long long& value : v) {
      char* end;
      value = std::strtoll(p, &end, 10);
      if (end == p) ok = false;
      p = end;
      if (!ok) break;
    }
    if (!ok) break;
    int s = v[0] != 0 ? kWhite : kBlack;
    if (!hashTables.hashBuckets[s]) continue;
    uint32_t index = static_cast<uint32_t>(v[1]);
    HashEntry& d = depthPreferredAt(s, index);
    HashEntry& a = alwaysReplaceAt(s, index);
    storeWord(d.word0, static_cast<uint64_t>(v[2]));
    storeWord(d.word1, static_cast<uint64_t>(v[3]));
    storeWord(a.word0, static_cast<uint64_t>(v[2]));
    storeWord(a.word1, static_cast<uint64_t>(v[3]));
  }
}

}  // namespace

bool resizeHashTables(int n) {
  if (n <= 0 || n > 30 || searchRecord.searchRunning.load(std::memory_order_relaxed)) return false;
  const size_t entries = size_t{1} << n;
  // Black's buckets, White's buckets.
  HashBucket* fresh[2] = {allocateBuckets(entries), allocateBuckets(entries)};
  if (!fresh[0] || !fresh[1]) {
    platform::freeTableMemory(fresh[0]);
    platform::freeTableMemory(fresh[1]);
    return false;
  }
  platform::freeTableMemory(hashTables.hashBuckets[kBlack]);
  platform::freeTableMemory(hashTables.hashBuckets[kWhite]);
  hashTables.hashBuckets[kBlack] = fresh[0];
  hashTables.hashBuckets[kWhite] = fresh[1];
  hashTables.hashEntries = static_cast<int64_t>(entries);
  hashTables.depthPreferredMask = static_cast<uint32_t>(entries - 1);
  hashTables.alwaysReplaceMask = static_cast<uint32_t>(2 * entries - 1);
  hashTables.hashAge = 0;
  hashTables.searchedSinceClear = hashTables.learningLoaded = false;
  return true;
}

void releaseHashTables() {
  platform::freeTableMemory(hashTables.hashBuckets[kBlack]);
  platform::freeTableMemory(hashTables.hashBuckets[kWhite]);
  hashTables.hashBuckets[kBlack] = hashTables.hashBuckets[kWhite] = nullptr;
  hashTables.hashEntries = 0;
  hashTables.depthPreferredMask = hashTables.alwaysReplaceMask = 0;
}

void foldHashUsedSlots() {
  hashTables.hashUsedSlots.fetch_add(hashTables.helperUsedSlots.exchange(0));
}

int64_t hashFullFigure() {
  const int64_t used = hashTables.hashUsedSlots.load(std::memory_order_relaxed) +
                       hashTables.helperUsedSlots.load(std::memory_order_relaxed);
  if (hashTables.hashEntries <= 0) return 0;
  const int64_t tenth = hashTables.hashEntries / 10;
  // A table of fewer than ten entries has no tenth to divide by.
  return tenth > 0 ? used * 50 / tenth : used * 500 / hashTables.hashEntries;
}

namespace {

bool learningToLoad() { return searchGame().learningEnabled && isReferenceEdition(); }

// Zeroes the buckets of both sides a slice at a time, asking `interrupted`
// (when given) before each slice; false when it stopped the work.
bool zeroTables(bool (*interrupted)()) {
  constexpr int64_t kSliceBuckets = int64_t{1} << 18;  // 12 MB
  for (int side = 0; side < 2; ++side) {
    HashBucket* buckets = hashTables.hashBuckets[side];
    if (!buckets) continue;
    for (int64_t start = 0; start < hashTables.hashEntries; start += kSliceBuckets) {
      if (interrupted && interrupted()) return false;
      const int64_t count = std::min(kSliceBuckets, hashTables.hashEntries - start);
      std::memset(static_cast<void*>(buckets + start), 0, static_cast<size_t>(count) * sizeof(HashBucket));
    }
  }
  return true;
}

}  // namespace

void clearHash() {
  if (searchRecord.searchRunning.load(std::memory_order_relaxed)) return;
  zeroTables(nullptr);
  clearPawnHash();
  hashTables.hashAge = 0;
  hashTables.searchedSinceClear = false;
  hashTables.learningLoaded = learningToLoad();
  if (hashTables.learningLoaded) reloadPositionLearning();
}

bool clearUsedHash(bool (*interrupted)()) {
  if (searchRecord.searchRunning.load(std::memory_order_relaxed)) return false;
  const bool learning = learningToLoad();
  // Tables no search has used hold nothing, or just what the last clear
  // loaded.
  const bool empty = !hashTables.searchedSinceClear && !hashTables.learningLoaded;
  const bool asCleared = !hashTables.searchedSinceClear && hashTables.learningLoaded == learning;
  if (!empty && !asCleared && !zeroTables(interrupted)) {
    hashTables.searchedSinceClear = true;  // partly emptied: emptied again next time
    return false;
  }
  clearPawnHash();
  hashTables.hashAge = 0;
  hashTables.searchedSinceClear = false;
  if (learning && !asCleared) reloadPositionLearning();
  hashTables.learningLoaded = learning;
  return true;
}

HashProbeResult probeHash(SearchContext* ctx, int ply, int depth, int side, int* score, int alpha, int beta) {
  ctx->hashMove[ply] = 0;
  if (!hashTables.hashBuckets[side]) return kHashNothing;
  const uint64_t key = ctx->pos.hashKey;
  HashEntry& d = depthPreferredAt(side, lowKeyBits(key));
  uint64_t w0 = loadWord(d.word0), w1 = loadWord(d.word1);
  if (!keyMatches(w1, key)) {
    HashEntry& a = alwaysReplaceAt(side, lowKeyBits(key));
    w0 = loadWord(a.word0);
    w1 = loadWord(a.word1);
    if (!keyMatches(w1, key)) return kHashNothing;
  }
  ctx->hashMove[ply] = hashEntryMove(w0);
  const int stored = depthField(w0, w1) - kHashDepthBias;
  const int value = scoreAtPly(hashEntryScore(w0), ply);
  const int bound = hashEntryBound(w0);
  // The null move's reduction only for an entry that can tell (most probes
  // find nothing).
  const bool nullCannotHold = (bound == kBoundUpper || bound == kBoundExact) && value < beta &&
                              stored >= depth - nullReduction(depth, menBesidesPawns(ctx->pos, side)) - 1;
  const HashProbeResult result = nullCannotHold ? kHashAvoidNull : kHashNothing;
  if (stored < depth) return result;
  switch (bound) {
    case kBoundUpper: return value <= alpha ? kHashUpper : result;
    case kBoundLower: return value >= beta ? kHashLower : result;
    case kBoundExact: *score = value; return kHashExact;
    default: return result;
  }
}

void storeHash(SearchContext* ctx, int ply, int depth, int side, int score, int alphaAtEntry) {
  const int field = storedScore(score, ply) + kHashScoreBias;
  if (score > alphaAtEntry) {
    const PvRecord& line = ctx->pvArray[ply + 1];
    Move move = line.length >= ply && ply < kPvSlots ? line.moves[ply] : 0;
    store(ctx, depth, side, field, kBoundExact, move);
  } else {
    store(ctx, depth, side, field, kBoundUpper, 0);
  }
}

void storeHashCutoff(SearchContext* ctx, int ply, int depth, int side, int score) {
  store(ctx, depth, side, storedScore(score, ply) + kHashScoreBias, kBoundLower, ctx->currentMove[ply]);
}

void storeHashMove(SearchContext* ctx, int side, Move move) {
  if (!hashTables.hashBuckets[side]) return;
  const uint64_t key = ctx->pos.hashKey;
  HashEntry& a = alwaysReplaceAt(side, lowKeyBits(key));
  storeWord(a.word0, composeWord0(move, kMoveOnlyDepth + kHashDepthBias, kHashScoreBias, kBoundMoveOnly));
  storeWord(a.word1, keyWord(key, kMoveOnlyDepth + kHashDepthBias));
}

HashEntry readHashEntry(const HashEntry& entry) {
  HashEntry& e = const_cast<HashEntry&>(entry);
  return HashEntry{loadWord(e.word0), loadWord(e.word1)};
}

HashEntry* depthPreferredEntry(int side, uint64_t key) {
  return hashTables.hashBuckets[side] ? &depthPreferredAt(side, lowKeyBits(key)) : nullptr;
}

HashEntry* alwaysReplaceEntry(int side, uint64_t key) {
  return hashTables.hashBuckets[side] ? &alwaysReplaceAt(side, lowKeyBits(key)) : nullptr;
}
