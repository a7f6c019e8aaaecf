/*
 * Defines the Zobrist key tables and fills them from one seeded additive generator.
 * initZobristKeys calls drawKey in a fixed sequence, and each call takes two 32-bit draws from the
 * shared state, so a key's value depends on how many draws came before it. Later users of
 * drawRandom, such as the book's move choice, continue the same sequence.
 */
#include "board/zobrist.h"

// The last field marks the seed as pending, so the first drawRandom copies randomSeedTable in and
// sets both indices.
AdditiveRandom additiveRandom = {{}, 0, 0, 1};

const uint32_t randomSeedTable[55] = {
    1410651636, 3012776752, 3497475623, 2892145026, 1571949714, 3253082284, 3489895018, 387949491,
    2597396737, 1981903553, 3160251843, 129444464,  1851443344, 4156445905, 224604922,  1455067070,
    3953493484, 1460937157, 2528362617, 317430674,  3229354360, 117491133,  832845075,  1961600170,
    1321557429, 747750121,  545747446,  810476036,  503334515,  4088144633, 2824216555, 3738252341,
    3493754131, 3672533954, 29494241,   1180928407, 4213624418, 33062851,   3221315737, 1145213552,
    2957984897, 4078668503, 2262661702, 65478801,   2527208841, 1960622036, 315685891,  1196037864,
    804614524,  1421733266, 2017105031, 3882325900, 810735053,  384606609,  2393861397};

uint64_t zobristWhitePawn[64], zobristBlackPawn[64];
uint64_t zobristWhiteKnight[64], zobristBlackKnight[64];
uint64_t zobristWhiteBishop[64], zobristBlackBishop[64];
uint64_t zobristWhiteRook[64], zobristBlackRook[64];
uint64_t zobristWhiteQueen[64], zobristBlackQueen[64];
uint64_t zobristWhiteKing[64], zobristBlackKing[64];
uint64_t zobristCastleWhiteShort, zobristCastleWhiteLong;
uint64_t zobristCastleBlackShort, zobristCastleBlackLong;
uint64_t zobristEnPassant[65];

namespace {
// A key is two draws: the second in the high half, the first in the low.
uint64_t drawKey() {
  // Separate statements fix the order of the draws; within one expression C++ would leave it open.
  uint64_t low = drawRandom();
  uint64_t high = drawRandom();
  return (high << 32) | low;
}
}  // namespace

void initZobristKeys() {
  for (int s = 0; s < 64; ++s) {
    zobristWhitePawn[s] = drawKey();
    zobristBlackPawn[s] = drawKey();
    zobristWhiteKnight[s] = drawKey();
    zobristBlackKnight[s] = drawKey();
    zobristWhiteBishop[s] = drawKey();
    zobristBlackBishop[s] = drawKey();
    zobristWhiteRook[s] = drawKey();
    zobristBlackRook[s] = drawKey();
    zobristWhiteQueen[s] = drawKey();
    zobristBlackQueen[s] = drawKey();
    zobristWhiteKing[s] = drawKey();
    zobristBlackKing[s] = drawKey();
  }
  // Both short keys come before the long ones; reordering these lines would change their values.
  zobristCastleWhiteShort = drawKey();
  zobristCastleBlackShort = drawKey();
  zobristCastleWhiteLong = drawKey();
  zobristCastleBlackLong = drawKey();
  // Square 0 stands for no en passant square, and XOR with a zero key leaves a hash unchanged.
  zobristEnPassant[0] = 0;
  for (int s = 1; s <= 64; ++s) zobristEnPassant[s] = drawKey();
}
