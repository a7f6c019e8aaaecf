// The run-time index tables: square ordinals per man type and the king-pair
// bases of every group of one to three man types.
#include "tablebases/egtb_index.h"

#include <cstdio>
#include <cstdlib>

#include "board/edition.h"
#include "tablebases/egtb_runtime.h"

uint8_t squareOrdinalTable[kManTypeCount][64][64];
uint8_t squareCountTable[kManTypeCount][64];
uint32_t* kingPairBase[kPairNumberings][kGroupCodes];
uint32_t groupTotal[kPairNumberings][kGroupCodes];

int tablebaseRowsInUse() { return isOlderEdition() ? 111 : cTb; }

namespace {

// Is s a square a man of this type may not take against the king on k?
bool excludedSquare(int type, int k, int s) {
  int df = (s & 7) - (k & 7), dr = (s >> 3) - (k >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  switch (type) {
    case kTypePawn: return dr == -1 && adf == 1;  // a pawn moving up attacks k
    case kTypeKnight: return adf * adr == 2;
    case kTypeBishop: return adf == 1 && adr == 1;
    case kTypeRook: return adf + adr == 1;
    case kTypeQueen: return adf <= 1 && adr <= 1;
    default: return false;
  }
}

uint32_t choose(uint32_t n, int m) {
  switch (m) {
    case 1: return n;
    case 2: return n * (n - 1) / 2;
    default: return n * (n - 1) * (n - 2) / 6;
  }
}

void buildGroup(int a, int b, int c, int numbering) {
  int pairs = numbering == kWithPawns ? kKingPairsWithPawns : kKingPairsWithoutPawns;
  auto* base = static_cast<uint32_t*>(allocateOrDie(sizeof(uint32_t) * pairs));
  kingPairBase[numbering][groupCode(a, b, c)] = base;
  groupTotal[numbering][groupCode(a, b, c)] = countTriplePlacements(a, b, c, numbering, base);
}

}  // namespace

void buildPlacementTable(int type, uint8_t ordinals[64][64], uint8_t counts[64]) {
  bool pawn = type == kTypeOtherPawn || type == kTypePawn;
  for (int k = 0; k < 64; ++k) {
    for (int s = 0; s < 64; ++s) ordinals[k][s] = 255;
    uint8_t n = 0;
    for (int s = pawn ? 8 : 0; s < (pawn ? 56 : 64); ++s)
      if (s != k && !excludedSquare(type, k, s)) ordinals[k][s] = n++;
    counts[k] = n;
  }
}

uint32_t countTriplePlacements(int a, int b, int c, int numbering, uint32_t* base) {
  const int types[3] = {a, b, c};
  const int16_t* pairIndex = numbering == kWithPawns ? kingPairIndexPawns.data() : kingPairIndexNoPawns.data();
  uint32_t sum = 0;
  for (int k1 = 0; k1 < 64; ++k1) {
    for (int k2 = 0; k2 < 64; ++k2) {
      int pair = pairIndex[k1 * 64 + k2];
      if (pair == kUnusedKingPair) continue;
      base[pair] = sum;
      // The product over the distinct types of C(available squares, men).
      uint32_t placements = 1;
      for (int i = 0; i < 3 && types[i] != kNoType; ++i) {
        if (i > 0 && types[i] == types[i - 1]) continue;
        int t = types[i], men = 1;
        while (i + men < 3 && types[i + men] == t) ++men;
        uint32_t available = squareCountTable[t][k2] - (squareOrdinalTable[t][k2][k1] != 255);
        placements *= choose(available, men);
      }
      sum += placements;
    }
  }
  return sum;
}

void initIndexTables() {
  // The index tables are constant once built: built once a run.
  static bool done = false;
  if (done) return;
  done = true;
  for (int t = kTypeOtherPawn; t <= kTypeQueen; ++t) buildPlacementTable(t, squareOrdinalTable[t], squareCountTable[t]);
  // Type p forms only p, pp and ppp; the other types every multiset of one
  // to three of P N B R Q, pawnless as well when no P is among them.
  buildGroup(kTypeOtherPawn, kNoType, kNoType, kWithPawns);
  buildGroup(kTypeOtherPawn, kTypeOtherPawn, kNoType, kWithPawns);
  buildGroup(kTypeOtherPawn, kTypeOtherPawn, kTypeOtherPawn, kWithPawns);
  for (int h = kTypePawn; h <= kTypeQueen; ++h) {
    buildGroup(h, kNoType, kNoType, kWithPawns);
    if (h != kTypePawn) buildGroup(h, kNoType, kNoType, kWithoutPawns);
    for (int i = kTypePawn; i <= h; ++i) {
      buildGroup(h, i, kNoType, kWithPawns);
      if (i != kTypePawn) buildGroup(h, i, kNoType, kWithoutPawns);
    }
    for (int i = kTypePawn; i <= h; ++i) {
      for (int m = kTypePawn; m <= i; ++m) {
        buildGroup(h, i, m, kWithPawns);
        if (m != kTypePawn) buildGroup(h, i, m, kWithoutPawns);
      }
    }
  }
}
