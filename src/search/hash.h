// Transposition tables: per side to move one depth-preferred table of 2^N
// entries and one always-replace table of 2^(N+1) entries (laid out
// together in buckets, below), shared by the search threads without locks.  The layout of an entry's first word is
// also the layout that "pos.lrn" stores.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"
#include "board/scores.h"

// Word 0: move (bits 0-20), stored depth + kHashDepthBias (21-39), score +
// kHashScoreBias (40-58), bound (59-60), age (61-63).  Word 1: the full
// position key.  Both words are read and written as relaxed atomics, each
// read once.
struct HashEntry {
  uint64_t word0;
  uint64_t word1;
};
static_assert(sizeof(HashEntry) == 16);
// Added to a stored score so that the field is never negative.
constexpr int kHashScoreBias = 131072;
// Added to a stored depth likewise (quiescence depths go below zero).
constexpr int kHashDepthBias = 5;
// The depth of a move-only entry; a probe at this depth only fetches the
// move of whatever entry the key has.
constexpr int kMoveOnlyDepth = -2;

enum HashBound { kBoundMoveOnly = 0, kBoundUpper = 1, kBoundLower = 2, kBoundExact = 3 };

// What probeHash found.
enum HashProbeResult {
  kHashNothing = 0,     // search on (the hash move may be set)
  kHashUpper = 1,       // score <= alpha with enough depth: return alpha
  kHashLower = 2,       // score >= beta with enough depth: return beta
  kHashExact = 3,       // exact score with enough depth, in the output
  kHashAvoidNull = 4,   // a null move cannot succeed here
};

// The tables of a side lie in buckets, one per depth-preferred index i:
// always-replace entry i, depth-preferred entry i, always-replace entry
// i + 2^N.  An always-replace index j falls in bucket j mod 2^N, so the
// two entries a probe of one key reads lie side by side (in one cache line
// for three buckets in four, the buckets being 48 bytes from a 64-byte
// boundary).
struct HashBucket {
  HashEntry alwaysLow;
  HashEntry depthPreferred;
  HashEntry alwaysHigh;
};
static_assert(sizeof(HashBucket) == 48);

// The tables and their statistics: one instance, hashTables.
struct HashTables {
  // Buckets by side (1 White, 0 Black); null while no tables exist.
  HashBucket* hashBuckets[2] = {nullptr, nullptr};
  uint32_t depthPreferredMask = 0;
  uint32_t alwaysReplaceMask = 0;
  int64_t hashEntries = 0;
  int32_t hashAge = 0;
  // Whether a search may have stored entries since the tables were last
  // emptied (think sets it), and whether "pos.lrn" was loaded then: a
  // second clear of tables in that state would change nothing.
  bool searchedSinceClear = false;
  bool learningLoaded = false;
  // A problem reading "pos.lrn" is said once a run.
  bool positionLearningNoticed = false;
  // Depth-preferred slots found empty by a store (a statistic for "info
  // hashfull"); the front end resets it between searches.  The second
  // thread counts apart, folded in after each search.  The counts fill
  // cache lines of their own, away from the table pointers and masks that
  // every probe reads.
  alignas(64) std::atomic<int64_t> hashUsedSlots{0};
  alignas(64) std::atomic<int64_t> helperUsedSlots{0};
};
extern HashTables hashTables;
// Adds the second thread's count of a search into hashUsedSlots.
void foldHashUsedSlots();

// Replaces the tables with 2^n-entry ones, all empty, and sets hashAge to
// 0.  When an allocation fails, or a search runs, the previous tables stay
// and the answer is false.
bool resizeHashTables(int n);
// Frees the tables; probes then find nothing and stores do nothing.
void releaseHashTables();
// The "info hashfull" figure: used depth-preferred slots x 50 / (entries /
// 10), so a full depth-preferred table shows 500; 0 without tables.
int64_t hashFullFigure();
// Empties the tables and the pawn hash; with learning on (reference
// edition) reloads "pos.lrn".  Does nothing while a search runs.
void clearHash();
// The same, but the tables are emptied only when a search has used them
// since they were last emptied (large tables take a quarter of a second
// and more), and the emptying stops as soon as `interrupted` (when given)
// answers true: then the tables stay as used and the answer is false.
bool clearUsedHash(bool (*interrupted)() = nullptr);

// Looks the position of ctx up for `side` and a search of `depth` at
// `ply` within alpha..beta; sets hashMove[ply] (0 when nothing is found)
// and, for kHashExact, *score with its mate distance from this ply.
HashProbeResult probeHash(SearchContext* ctx, int ply, int depth, int side, int* score, int alpha, int beta);
// The result of a node that did not fail high: exact when score >
// alphaAtEntry, else an upper bound.
void storeHash(SearchContext* ctx, int ply, int depth, int side, int score, int alphaAtEntry);
// A lower bound with the move that caused the cutoff (currentMove[ply]).
void storeHashCutoff(SearchContext* ctx, int ply, int depth, int side, int score);
// A move-only entry (stored depth kMoveOnlyDepth, score 0) in the
// always-replace table.
void storeHashMove(SearchContext* ctx, int side, Move move);

// Starts loading the two entries that a probe of `key` for `side` reads, so
// that the probe after a move finds them in the cache.
inline void prefetchHash(int side, uint64_t key) {
  if (!hashTables.hashBuckets[side]) return;
  const char* bucket = reinterpret_cast<const char*>(
      &hashTables.hashBuckets[side][static_cast<uint32_t>(key) & hashTables.depthPreferredMask]);
  __builtin_prefetch(bucket);
  __builtin_prefetch(bucket + sizeof(HashBucket) - 1);
}

// Reading one entry as two words (tests and the "pos.lrn" writer).
HashEntry readHashEntry(const HashEntry& entry);
// The depth-preferred entry of a key for a side (nullptr without tables).
HashEntry* depthPreferredEntry(int side, uint64_t key);
HashEntry* alwaysReplaceEntry(int side, uint64_t key);

// Field access of word 0 (the reference layout).
inline Move hashEntryMove(uint64_t w0) { return static_cast<Move>(w0 & 0x1fffff); }
inline int hashEntryScore(uint64_t w0) { return static_cast<int>((w0 >> 40) & 0x7ffff) - kHashScoreBias; }
inline int hashEntryBound(uint64_t w0) { return static_cast<int>((w0 >> 59) & 3); }
