// The start-up tables of the board layer and the bitboard primitives.
// Square s is bit 63 - s: a1 is the most significant bit.  Every table is
// written once by initBoardTables before any search thread exists and is
// read-only afterwards.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "board/types.h"

// Bit scans.
extern uint8_t firstOne16[65536];
extern uint8_t lastOne16[65536];
extern uint8_t firstOne8[256];
extern uint8_t lastOne8[256];
extern uint8_t pairFromTop8[256];
extern uint8_t tripleFromTop8[256];

// Square masks; entry kNoSquare (what an empty scan gives) is 0.
// squareBit is fixed data, so constant expressions can use it too.
inline constexpr std::array<Bitboard, 65> squareBit = [] {
  std::array<Bitboard, 65> t{};
  for (int s = 0; s < 64; ++s) t[s] = 0x8000000000000000ULL >> s;
  return t;
}();
extern Bitboard squareClear[65];
extern Bitboard rot90Bit[65], rot90Clear[65];
extern Bitboard rotA8H1Bit[65], rotA8H1Clear[65];
extern Bitboard rotA1H8Bit[65], rotA1H8Clear[65];

// Rotated orders (fixed data).
extern const int32_t rot90Index[64];
extern const int32_t rotA8H1Index[64];
extern const int32_t rotA1H8Index[64];
extern const int32_t rotA8H1Square[64];
extern const int32_t rotA1H8Square[64];
extern const uint8_t rotA8H1Shift[64];
extern const uint8_t rotA1H8Shift[64];

// Slider attacks by [square][six-bit occupancy of the line].
extern Bitboard rankAttacks[64][64];
extern Bitboard fileAttacks[64][64];
extern Bitboard diagA8H1Attacks[64][64];
extern Bitboard diagA1H8Attacks[64][64];

// Leapers and pawns.
extern Bitboard knightAttacks[64];
extern Bitboard kingAttacks[64];
extern Bitboard whitePawnAttacks[64];
extern Bitboard blackPawnAttacks[64];

// Single-direction rays (entry 64 is 0) and their unions.
extern Bitboard rayPlus1[65], rayMinus1[65], rayPlus8[65], rayMinus8[65];
extern Bitboard rayPlus7[65], rayMinus7[65], rayPlus9[65], rayMinus9[65];
extern Bitboard bishopRays[64];
extern Bitboard rookRays[64];
extern Bitboard betweenSquares[64][64];
extern int32_t direction[64][64];

// Board masks: one file, one rank (fixed data, like squareBit).
inline constexpr std::array<Bitboard, 8> fileMask = [] {
  std::array<Bitboard, 8> t{};
  for (int f = 0; f < 8; ++f)
    for (int r = 0; r < 8; ++r) t[f] |= squareBit[makeSquare(f, r)];
  return t;
}();
inline constexpr std::array<Bitboard, 8> rankMask = [] {
  std::array<Bitboard, 8> t{};
  for (int r = 0; r < 8; ++r)
    for (int f = 0; f < 8; ++f) t[r] |= squareBit[makeSquare(f, r)];
  return t;
}();
// Files first..last and ranks first..last (inclusive, the part on the
// board; empty when first > last).  Rank r is byte 7 - r, so a rank span
// is two shifted masks, without a loop over the ranks (the pawn analysis
// asks for spans of varying ranks).
constexpr Bitboard filesFromTo(int first, int last) {
  Bitboard b = 0;
  for (int f = first; f <= last; ++f)
    if (f >= 0 && f < 8) b |= fileMask[f];
  return b;
}
constexpr Bitboard ranksFromTo(int first, int last) {
  if (first < 0) first = 0;
  if (last > 7) last = 7;
  if (first > last) return 0;
  return (~Bitboard{0} >> (8 * first)) & (~Bitboard{0} << (8 * (7 - last)));
}
constexpr Bitboard notFileA = 0x7f7f7f7f7f7f7f7fULL;
constexpr Bitboard notFileH = 0xfefefefefefefefeULL;
constexpr Bitboard darkSquares = 0xaa55aa55aa55aa55ULL;
constexpr Bitboard lightSquares = 0x55aa55aa55aa55aaULL;
extern const int32_t squareColour[64];
extern Bitboard adjacentSquares[64];

// Evaluation masks.
extern Bitboard passedMasks[128];  // White's for squares 0-63, Black's after them
inline Bitboard* const whitePassedMask = passedMasks;
inline Bitboard* const blackPassedMask = passedMasks + 64;
extern Bitboard adjacentFiles[64];
extern Bitboard adjacentFilesAtOrBelow[48];
extern Bitboard adjacentFilesNear[48];
extern Bitboard adjacentFilesTwoAbove[48];
extern Bitboard filesRightOf[8], filesLeftOf[8];
extern Bitboard filesBeyondRight[8], filesBeyondLeft[8];
extern Bitboard quadW[64], quadWPlus1[64], quadB[64], quadBPlus1[64];
// By side (1 White, 0 Black) and king square.
extern Bitboard kingShieldNear[2][64];
extern Bitboard kingShieldWide[2][64];

// Table builders, in the order start-up runs them.
void initBitScanTables();
void initSquareMasks();
void initAttackTables();
void initFileRankMasks();
void initRegionMasks();
// All board tables with the Zobrist keys, in start-up order.
void initBoardTables();

// Lowest-numbered square of a set (kNoSquare for an empty set).
inline int FirstOne(Bitboard b) { return b ? std::countl_zero(b) : kNoSquare; }
// Highest-numbered square of a set (kNoSquare for an empty set).
inline int LastOne(Bitboard b) { return b ? 63 - std::countr_zero(b) : kNoSquare; }
inline int PopCount(Bitboard b) { return std::popcount(b); }

// The squares strictly between from and to along `step` (the direction
// from `from` toward `to`); 0 for any other step.
Bitboard betweenMask(int step, int to, int from);
