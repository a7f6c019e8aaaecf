// Zobrist keys and the additive generator that draws them.  The keys are
// the same on every run: "pos.lrn" stores key bits across runs.
#pragma once

#include <cstdint>

#include "board/types.h"

// A 55-word additive lagged-Fibonacci generator with a fixed start table.
struct AdditiveRandom {
  uint32_t x[55];
  int32_t j;
  int32_t k;
  int32_t randomSeedPending;
};
extern AdditiveRandom additiveRandom;
extern const uint32_t randomSeedTable[55];

// One step of the generator (main thread only).
inline uint32_t drawRandom() {
  AdditiveRandom& g = additiveRandom;
  if (g.randomSeedPending) {
    for (int i = 0; i < 55; ++i) g.x[i] = randomSeedTable[i];
    g.j = 23;
    g.k = 54;
    g.randomSeedPending = 0;
  }
  g.x[g.k] += g.x[g.j];
  uint32_t result = g.x[g.k];
  if (--g.j < 0) g.j = 54;
  if (--g.k < 0) g.k = 54;
  return result;
}

extern uint64_t zobristWhitePawn[64], zobristBlackPawn[64];
extern uint64_t zobristWhiteKnight[64], zobristBlackKnight[64];
extern uint64_t zobristWhiteBishop[64], zobristBlackBishop[64];
extern uint64_t zobristWhiteRook[64], zobristBlackRook[64];
extern uint64_t zobristWhiteQueen[64], zobristBlackQueen[64];
extern uint64_t zobristWhiteKing[64], zobristBlackKing[64];
extern uint64_t zobristCastleWhiteShort, zobristCastleWhiteLong;
extern uint64_t zobristCastleBlackShort, zobristCastleBlackLong;
extern uint64_t zobristEnPassant[65];

// The piece key tables by side and kind (nullptr for no piece); one
// look-up, as make and unmake ask for them with every move.
inline uint64_t* const zobristPieceTables[2][8] = {
    {nullptr, zobristBlackPawn, zobristBlackKnight, zobristBlackKing, nullptr, zobristBlackBishop, zobristBlackRook,
     zobristBlackQueen},
    {nullptr, zobristWhitePawn, zobristWhiteKnight, zobristWhiteKing, nullptr, zobristWhiteBishop, zobristWhiteRook,
     zobristWhiteQueen},
};
// The piece key table of a side and kind (kind 0 to 7).
inline uint64_t* zobristPieceTable(int side, int kind) { return zobristPieceTables[side][kind]; }

// Draws every key in its fixed order; runs once, before any other draw.
void initZobristKeys();
