// The probe from the search: the material index that maps the men of both
// colours to a table, the square lists for the table's calculator, and the
// conversion of the stored value into an engine score.
#include "tablebases/egtb_probe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "board/edition.h"
#include "tablebases/egtb_runtime.h"

namespace {

// Levels of the material index from the root: White P N B R Q, then Black
// P N B R Q; the last level holds the table numbers.
constexpr int kMaterialLevels = 10;

// The counting slot of a letter in a table name (pawn 0 … queen 4); any
// other letter counts as a pawn.
int countSlotOfLetter(char c) {
  switch (c) {
    case 'n': return 1;
    case 'b': return 2;
    case 'r': return 3;
    case 'q': return 4;
    default: return 0;
  }
}

// The leaf slot of the counts, or null when a count exceeds its level.
int32_t* leafSlot(const int counts[kMaterialLevels]) {
  CountArray* level = tablebaseState.materialIndexRoot;
  if (!level) return nullptr;
  for (int i = 0; i < kMaterialLevels; ++i) {
    if (counts[i] < 0 || counts[i] > level->maxCount) return nullptr;
    if (i == kMaterialLevels - 1) return &level->slot[counts[i]].table;
    level = level->slot[counts[i]].next;
  }
  return nullptr;
}

// Writes the squares of a bitboard in ascending order from slot `first`.
void writeSquares(Bitboard b, int32_t* slots) {
  for (int k = 0; b; ++k) {
    int s = FirstOne(b);
    slots[k] = s;
    b &= ~squareBit[s];
  }
}

// The table side of a leaf for the side to move; false for no table.
bool tableSideOfLeaf(int leaf, int sideToMove, TbLocation* out) {
  if (leaf == 0) return false;
  const int iTb = leaf > 0 ? leaf : -leaf;
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  const int firstColour = leaf > 0 ? kWhite : kBlack;
  out->iTb = iTb;
  out->side = sideToMove == firstColour ? 0 : 1;
  out->fileSide = (row.flags & sameMaterial) ? 0 : out->side;
  return row.indexFn[out->side] != nullptr;
}

// The entry number: the lists passed in the table's order, the ranks
// mirrored when Black holds the first-named men.
uint64_t indexOfLeaf(int leaf, const TbLocation& at, int enPassantSquare, const SquareList* white,
                     const SquareList* black) {
  const int32_t sqEnP = enPassantSquare == 0 ? noEnPassant : enPassantSquare;
  IndexFunction fn = tablebaseDescriptors[at.iTb].indexFn[at.side];
  return leaf > 0 ? fn(white, black, sqEnP, 0) : fn(black, white, sqEnP, 1);
}

bool locateFromLeaf(int sideToMove, int enPassantSquare, int leaf, TbLocation* out, const SquareList* white,
                    const SquareList* black) {
  if (!tableSideOfLeaf(leaf, sideToMove, out)) return false;
  out->index = indexOfLeaf(leaf, *out, enPassantSquare, white, black);
  return true;
}

}  // namespace

CountArray* newCountArray(int maxCount, int levelsBelow) {
  auto* level = static_cast<CountArray*>(allocateOrDie(sizeof(CountArray)));
  level->maxCount = maxCount;
  level->slot = static_cast<CountArray::Slot*>(allocateOrDie(sizeof(CountArray::Slot) * (maxCount + 1)));
  for (int k = 0; k <= maxCount; ++k) {
    if (levelsBelow > 0)
      level->slot[k].next = newCountArray(maxCount - k, levelsBelow - 1);
    else
      level->slot[k].table = 0;
  }
  return level;
}

void buildMaterialIndex() {
  if (tablebaseState.materialIndexRoot) return;
  // At most four men besides the kings (three in the older editions).
  const int budget = isOlderEdition() ? 3 : 4;
  tablebaseState.materialIndexRoot = newCountArray(budget, kMaterialLevels - 1);
}

int materialIndexLeaf(const int counts[kMaterialLevels]) {
  const int32_t* slot = leafSlot(counts);
  return slot ? *slot : 0;
}

bool registerTableName(const TablebaseDescriptor* ptbd) {
  int men[2][5] = {};
  int side = 0;
  for (const char* pch = ptbd->name + 1; *pch; ++pch) {
    if (*pch == 'k') {
      side = 1;
      continue;
    }
    ++men[side][countSlotOfLetter(*pch)];
  }
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1 && (ptbd->flags & sameMaterial)) break;
    const int* whiteMen = men[pass];
    const int* blackMen = men[1 - pass];
    int counts[kMaterialLevels];
    for (int i = 0; i < 5; ++i) {
      counts[i] = whiteMen[i];
      counts[5 + i] = blackMen[i];
    }
    int32_t* slot = leafSlot(counts);
    if (!slot) return false;
    *slot = pass == 0 ? ptbd->iTb : -ptbd->iTb;
  }
  return true;
}

bool buildSquareLists(const Position& p, SquareList* white, SquareList* black, int counts[kMaterialLevels]) {
  const Bitboard byKind[kMaterialLevels] = {p.whitePawns, p.whiteKnights, p.whiteBishops, p.whiteRooks,
                                            p.whiteQueens, p.blackPawns, p.blackKnights, p.blackBishops,
                                            p.blackRooks, p.blackQueens};
  // Count first: a list holds three men of a kind at most.
  for (int i = 0; i < kMaterialLevels; ++i) {
    counts[i] = PopCount(byKind[i]);
    if (counts[i] > 3) return false;
  }
  for (int i = 0; i < 5; ++i) {
    writeSquares(byKind[i], white->sq + 3 * i);
    writeSquares(byKind[5 + i], black->sq + 3 * i);
  }
  white->sq[kSlotKing] = p.whiteKingSquare;
  black->sq[kSlotKing] = p.blackKingSquare;
  return true;
}

bool locateByName(const Position& p, int sideToMove, int enPassantSquare, TbLocation* out) {
  SquareList white, black;
  int counts[kMaterialLevels];
  if (!buildSquareLists(p, &white, &black, counts)) return false;
  return locateByNameInLists(&white, &black, counts, sideToMove, enPassantSquare, out);
}

bool locateByNameInLists(const SquareList* white, const SquareList* black, const int counts[10], int sideToMove,
                         int enPassantSquare, TbLocation* out) {
  // The leaf of every material of three men or fewer per kind, two bits per
  // count, from the row names: constant data, built on the first call (the
  // generator's threads may make it at once).
  auto keyOf = [](const int* whiteMen, const int* blackMen) {
    uint32_t key = 0;
    for (int i = 0; i < 5; ++i) key = key << 4 | uint32_t(whiteMen[i]) << 2 | uint32_t(blackMen[i]);
    return key;
  };
  static const std::vector<int32_t> leafByCounts = [&] {
    std::vector<int32_t> leaves(size_t(1) << 20, 0);
    for (int row = 1; row < tablebaseRowsInUse(); ++row) {
      int men[2][5] = {};
      int side = 0;
      for (const char* pch = tablebaseDescriptors[row].name + 1; *pch; ++pch) {
        if (*pch == 'k') side = 1;
        else ++men[side][countSlotOfLetter(*pch)];
      }
      // As in the material index: the reversed colours are written last.
      leaves[keyOf(men[0], men[1])] = row;
      if (!(tablebaseDescriptors[row].flags & sameMaterial)) leaves[keyOf(men[1], men[0])] = -row;
    }
    return leaves;
  }();
  const int leaf = leafByCounts[keyOf(counts, counts + 5)];
  return locateFromLeaf(sideToMove, enPassantSquare, leaf, out, white, black);
}

int probeTablebase(SearchContext* ctx, int ply, int side, int* scoreOut) {
  SquareList white, black;
  int counts[kMaterialLevels];
  if (!buildSquareLists(ctx->pos, &white, &black, counts)) return 0;
  const int leaf = materialIndexLeaf(counts);
  TbLocation at;
  if (!tableSideOfLeaf(leaf, side, &at)) return 0;
  // A file of the side read must be registered (one extent suffices).
  const TbRuntime& rt = tablebaseState.tablebaseRuntime[at.iTb];
  const int extents = extentCount(tablebaseDescriptors[at.iTb], at.fileSide);
  bool registered = false;
  for (int e = 0; e < extents && e < kMaxExtents; ++e)
    if (rt.path[at.fileSide][e] && !rt.failed[at.fileSide][e].load(std::memory_order_relaxed)) registered = true;
  if (!registered) return 0;
  at.index = indexOfLeaf(leaf, at, ctx->plyState[ply].enPassantSquare, &white, &black);
  const int v = probeTableValue(at.iTb, at.side, at.index);
  if (v == tbValueUnknown) return 0;
  *scoreOut = v > 0 ? 2 * v + 2 : v < 0 ? 2 * v - 4 : 0;
  return 1;
}
