// Numbering of tablebase positions: the square lists a probe passes, the
// index calculators (one per table and side to move), the row table that
// names every table, and the square and base tables the calculators read.
//
// A table file is a flat array of entries; the calculator of a table side
// turns a position into its entry number.  Kings are normalised first (a
// file mirror with pawns, one of the eight board symmetries without), the
// men of the side to move are numbered together with the king pair against
// the other king, and the other men follow as digits over the squares left.
#pragma once

#include <array>
#include <cstdint>

// The men of one colour.  Slot 3 * (kind - 1) + k holds the k-th man of a
// kind (pawn 1, knight 2, bishop 3, rook 4, queen 5), like men in ascending
// square order; slot 15 the king.  Slots of absent men are never read.
struct SquareList {
  int32_t sq[16];
};

constexpr int kSlotPawn = 0;
constexpr int kSlotKnight = 3;
constexpr int kSlotBishop = 6;
constexpr int kSlotRook = 9;
constexpr int kSlotQueen = 12;
constexpr int kSlotKing = 15;

// The "no en passant" square.
constexpr int32_t noEnPassant = 127;

// first: the men named first in the table name, second: the others.
// sqEnP: the square a pawn passed over in the last double step (real board
// coordinates) or noEnPassant.  invert: 1 when first holds Black's men.
// The result is the entry number within the table side.
typedef uint64_t (*IndexFunction)(const SquareList* first, const SquareList* second, int32_t sqEnP,
                                  int32_t invert);

// Flags of a row.
constexpr int32_t sameMaterial = 1;  // both sides alike: only side 0 has a file
constexpr int32_t wideEntries = 2;   // 16-bit entries
constexpr int32_t splitFile = 4;     // raw files split into extents

// One table.  indexFn[0] numbers the positions with the first list's side
// to move, indexFn[1] those with the second list's side to move; the
// lengths are the entry counts of the two sides.
struct TablebaseDescriptor {
  int32_t iTb;
  int32_t flags;
  IndexFunction indexFn[2];
  char name[8];
  uint64_t m_rgcbLength[2];
};

constexpr int cTb = 441;
extern TablebaseDescriptor tablebaseDescriptors[cTb];

// Rows of the running configuration: the older ones stop after the five-men
// tables (row 110).
int tablebaseRowsInUse();

// Kings on one square or side by side have no pair number; a calculator
// then answers this or more, beyond the length of every table side, so the
// probe finds no entry.
constexpr uint64_t kNoTableEntry = uint64_t(1) << 40;

// ---------------------------------------------------------------------------
// Fixed square tables.

inline constexpr int TbColumn(int square) { return square & 7; }

// Reflection in the a1-h8 diagonal.
inline constexpr std::array<int32_t, 64> transposeSquare = [] {
  std::array<int32_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = (s & 7) * 8 + (s >> 3);
  return t;
}();

// XOR with it brings a square to files a-d.
inline constexpr std::array<int32_t, 64> fileMirrorMask = [] {
  std::array<int32_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = (s & 7) >= 4 ? 7 : 0;
  return t;
}();

// XOR with it brings a square into a1-d4.
inline constexpr std::array<int32_t, 64> quadrantMirrorMask = [] {
  std::array<int32_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = ((s & 7) >= 4 ? 7 : 0) | ((s >> 3) >= 4 ? 56 : 0);
  return t;
}();

// XOR with invertMask[1] mirrors the ranks.
inline constexpr std::array<int32_t, 2> invertMask = {0, 56};

// a1 b1 c1 d1 b2 c2 d2 c3 d3 d4.
inline constexpr std::array<uint8_t, 64> kingTriangle = [] {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = (s & 7) <= 3 && (s >> 3) <= (s & 7);
  return t;
}();

inline constexpr std::array<uint8_t, 64> offDiagonal = [] {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = (s & 7) != (s >> 3);
  return t;
}();

inline constexpr std::array<uint8_t, 64> onOrBelowDiagonal = [] {
  std::array<uint8_t, 64> t{};
  for (int s = 0; s < 64; ++s) t[s] = (s & 7) >= (s >> 3);
  return t;
}();

// The value of an unused king pair.
constexpr int16_t kUnusedKingPair = 4000;
constexpr int kKingPairsWithPawns = 1806;
constexpr int kKingPairsWithoutPawns = 462;

inline constexpr bool kingsApart(int k1, int k2) {
  int df = (k1 & 7) - (k2 & 7), dr = (k1 >> 3) - (k2 >> 3);
  return df * df > 1 || dr * dr > 1;
}

// [K1 * 64 + K2], K1 the king of the side to move: K1 on files a-d, K2
// neither on nor next to it; numbered in ascending K1, then K2.
inline constexpr std::array<int16_t, 4096> kingPairIndexPawns = [] {
  std::array<int16_t, 4096> t{};
  int16_t n = 0;
  for (int k1 = 0; k1 < 64; ++k1)
    for (int k2 = 0; k2 < 64; ++k2)
      t[k1 * 64 + k2] = (k1 & 7) <= 3 && kingsApart(k1, k2) ? n++ : kUnusedKingPair;
  return t;
}();

// The same without pawns: K1 in the triangle, and on or below the diagonal
// with K2 when K1 stands on it.
inline constexpr std::array<int16_t, 4096> kingPairIndexNoPawns = [] {
  std::array<int16_t, 4096> t{};
  int16_t n = 0;
  for (int k1 = 0; k1 < 64; ++k1)
    for (int k2 = 0; k2 < 64; ++k2)
      t[k1 * 64 + k2] = kingTriangle[k1] && kingsApart(k1, k2) && (offDiagonal[k1] || onOrBelowDiagonal[k2])
                            ? n++
                            : kUnusedKingPair;
  return t;
}();

// ---------------------------------------------------------------------------
// Run-time tables, built by initIndexTables.

// Man types: a pawn of the side not to move (only the king's square left
// out), a pawn of the side to move (may not attack the other king), and the
// pieces, whose contact squares against the other king are left out.
enum ManType {
  kTypeOtherPawn,
  kTypePawn,
  kTypeKnight,
  kTypeBishop,
  kTypeRook,
  kTypeQueen,
  kManTypeCount,
  kNoType = kManTypeCount,
};

// [type][K2][square]: the ordinal of the square among those a man of the
// type may stand on against the king on K2, or 255.
extern uint8_t squareOrdinalTable[kManTypeCount][64][64];
extern uint8_t squareCountTable[kManTypeCount][64];

// The two king-pair numberings.
enum PairNumbering { kWithPawns, kWithoutPawns, kPairNumberings };

// A group of one to three man types, written in descending type order.
inline constexpr int groupCode(int a, int b = kNoType, int c = kNoType) { return (a * 7 + b) * 7 + c; }
constexpr int kGroupCodes = groupCode(kTypeQueen, kNoType, kNoType) + 1;

// kingPairBase[numbering][group][pair]: the placements of the group in all
// lower pairs; groupTotal: the placements over all pairs.  Null and zero for
// the groups a numbering does not have.
extern uint32_t* kingPairBase[kPairNumberings][kGroupCodes];
extern uint32_t groupTotal[kPairNumberings][kGroupCodes];

// Builds the run-time tables; later calls return at once.
void initIndexTables();

// Fills squareOrdinalTable[type] and squareCountTable[type].
void buildPlacementTable(int type, uint8_t ordinals[64][64], uint8_t counts[64]);

// Fills the base table of the group of types a >= b >= c (b and c may be
// kNoType) in one numbering and returns the group total.
uint32_t countTriplePlacements(int a, int b, int c, int numbering, uint32_t* base);
