/*
 * Builds the lookup tables for bitboard attacks, lines between squares and pawn and king regions.
 * The rotated square orders are computed at compile time and copied into plain constant arrays;
 * initBoardTables fills the rest once, through one builder per group. The diagonal slider tables
 * rest on those orders: each six-bit index is turned back into blockers with the exported shifts,
 * and the attacks are then walked square by square. betweenMask works from the finished rays, so
 * it is of use only after initAttackTables has run.
 */
#include "board/tables.h"

#include <array>
#include <cstdlib>

#include "board/zobrist.h"

uint8_t firstOne16[65536];
uint8_t lastOne16[65536];
uint8_t firstOne8[256];
uint8_t lastOne8[256];
uint8_t pairFromTop8[256];
uint8_t tripleFromTop8[256];

Bitboard squareClear[65];
Bitboard rot90Bit[65], rot90Clear[65];
Bitboard rotA8H1Bit[65], rotA8H1Clear[65];
Bitboard rotA1H8Bit[65], rotA1H8Clear[65];

Bitboard rankAttacks[64][64];
Bitboard fileAttacks[64][64];
Bitboard diagA8H1Attacks[64][64];
Bitboard diagA1H8Attacks[64][64];

Bitboard knightAttacks[64];
Bitboard kingAttacks[64];
Bitboard whitePawnAttacks[64];
Bitboard blackPawnAttacks[64];

Bitboard rayPlus1[65], rayMinus1[65], rayPlus8[65], rayMinus8[65];
Bitboard rayPlus7[65], rayMinus7[65], rayPlus9[65], rayMinus9[65];
Bitboard bishopRays[64];
Bitboard rookRays[64];
Bitboard betweenSquares[64][64];
int32_t direction[64][64];

Bitboard adjacentSquares[64];

Bitboard passedMasks[128];
Bitboard adjacentFiles[64];
// Only squares 0 to 47 (a1 to h6) have entries here and in the next two tables, so an index from
// the top two ranks runs past the end.
Bitboard adjacentFilesAtOrBelow[48];
Bitboard adjacentFilesNear[48];
Bitboard adjacentFilesTwoAbove[48];
Bitboard filesRightOf[8], filesLeftOf[8];
Bitboard filesBeyondRight[8], filesBeyondLeft[8];
Bitboard quadW[64], quadWPlus1[64], quadB[64], quadBPlus1[64];
Bitboard kingShieldNear[2][64];
Bitboard kingShieldWide[2][64];

namespace {

// The rotated orders are fixed data; they are computed here at compile time
// from their definitions.
struct DiagonalOrder {
  std::array<int32_t, 64> index{};
  std::array<int32_t, 64> square{};
  std::array<uint8_t, 64> shift{};
};

// Packs the diagonals one after another from the top bit, in the order
// first, first + step ... last, each in increasing file order; rankOn gives
// the rank of file f on diagonal d.
template <typename RankOn>
constexpr DiagonalOrder makeDiagonalOrder(int first, int last, int step, RankOn rankOn) {
  DiagonalOrder o;
  int pos = 0;
  // The loop stops one step past last, so the distance from first to last must be a multiple of
  // step.
  for (int d = first; d != last + step; d += step) {
    int start = pos, length = 0;
    for (int f = 0; f < 8; ++f) {
      int r = rankOn(f, d);
      if (r < 0 || r > 7) continue;
      o.index[r * 8 + f] = pos;
      o.square[pos] = r * 8 + f;
      ++pos;
      ++length;
    }
    // A second pass is needed because the shift depends on the diagonal's length, which is known
    // only after the first.
    for (int f = 0; f < 8; ++f) {
      int r = rankOn(f, d);
      // The shift drops the diagonal's last square and puts the one before it at bit 0. The long
      // a8-h1 diagonal starts at position 28 with length 8, so its shift is 65 - 28 - 8 = 29: bit
      // 0 is position 34 and bit 5 is position 29, the six inner squares. A diagonal of one square
      // gets 64, which leaves no position to decode.
      if (r >= 0 && r <= 7) o.shift[r * 8 + f] = static_cast<uint8_t>(length == 1 ? 64 : 65 - start - length);
    }
  }
  return o;
}

constexpr std::array<int32_t, 64> makeRot90() {
  std::array<int32_t, 64> t{};
  // Lays each file out as eight neighbouring positions, top rank first: a8 goes to 0, a1 to 7 and
  // b1 to 15. The six inner squares of a file can then be cut out with one shift.
  for (int s = 0; s < 64; ++s) t[s] = 8 * (s & 7) + 7 - (s >> 3);
  return t;
}

// a8-h1 diagonals: constant file + rank, a1 first.  a1-h8 diagonals:
// constant file - rank, from h1 (7) down to a8 (-7).
constexpr DiagonalOrder a8h1 = makeDiagonalOrder(0, 14, 1, [](int f, int d) { return d - f; });
constexpr DiagonalOrder a1h8 = makeDiagonalOrder(7, -7, -1, [](int f, int d) { return f - d; });
constexpr std::array<int32_t, 64> rot90 = makeRot90();

inline bool onBoard(int f, int r) { return f >= 0 && f < 8 && r >= 0 && r < 8; }

// Walks from s in steps of (df, dr), adding each square, stopping on and
// including the first square that `blocked` answers true for.
template <typename Blocked>
Bitboard walk(int s, int df, int dr, Blocked blocked) {
  Bitboard b = 0;
  int f = fileOf(s) + df, r = rankOf(s) + dr;
  while (onBoard(f, r)) {
    int t = makeSquare(f, r);
    // The square is added before the test, so an attack set includes the first occupied square,
    // whichever side owns it.
    b |= squareBit[t];
    if (blocked(t)) break;
    f += df;
    r += dr;
  }
  return b;
}

// Squares on rank indices [r0, r1] whose file lies within `reach` of f.
Bitboard quadrant(int f, int r0, int r1, int reach) {
  Bitboard b = 0;
  for (int r = r0; r <= r1; ++r)
    for (int g = 0; g < 8; ++g)
      if (r >= 0 && r < 8 && std::abs(g - f) <= reach) b |= squareBit[makeSquare(g, r)];
  return b;
}

// The file pair that shields a king standing on file f.
Bitboard shieldFiles(int f) {
  // The c-file counts with the left wing and gets a and b, while f gets g and h, so the pair need
  // not contain the king's own file.
  if (f <= 2) return filesFromTo(0, 1);
  if (f <= 4) return filesFromTo(3, 4);
  return filesFromTo(6, 7);
}

}  // namespace

// A built-in array cannot be initialised from a std::array, so the macro writes out all 64
// elements. The values are constants, so these arrays can be read before any builder has run.
#define EXPAND64(M)                                                                                \
  M(0), M(1), M(2), M(3), M(4), M(5), M(6), M(7), M(8), M(9), M(10), M(11), M(12), M(13), M(14),   \
      M(15), M(16), M(17), M(18), M(19), M(20), M(21), M(22), M(23), M(24), M(25), M(26), M(27),   \
      M(28), M(29), M(30), M(31), M(32), M(33), M(34), M(35), M(36), M(37), M(38), M(39), M(40),   \
      M(41), M(42), M(43), M(44), M(45), M(46), M(47), M(48), M(49), M(50), M(51), M(52), M(53),   \
      M(54), M(55), M(56), M(57), M(58), M(59), M(60), M(61), M(62), M(63)
#define R90(s) rot90[s]
#define IDX8(s) a8h1.index[s]
#define SQ8(s) a8h1.square[s]
#define SH8(s) a8h1.shift[s]
#define IDX1(s) a1h8.index[s]
#define SQ1(s) a1h8.square[s]
#define SH1(s) a1h8.shift[s]
// An even sum of file and rank gives 1, so a1 (0 + 0) and the other dark squares are 1 and the
// light ones 0.
#define COLOUR(s) static_cast<int32_t>((((s) & 7) + ((s) >> 3)) % 2 == 0 ? 1 : 0)
const int32_t rot90Index[64] = {EXPAND64(R90)};
const int32_t rotA8H1Index[64] = {EXPAND64(IDX8)};
const int32_t rotA8H1Square[64] = {EXPAND64(SQ8)};
const uint8_t rotA8H1Shift[64] = {EXPAND64(SH8)};
const int32_t rotA1H8Index[64] = {EXPAND64(IDX1)};
const int32_t rotA1H8Square[64] = {EXPAND64(SQ1)};
const uint8_t rotA1H8Shift[64] = {EXPAND64(SH1)};
const int32_t squareColour[64] = {EXPAND64(COLOUR)};
#undef R90
#undef IDX8
#undef SQ8
#undef SH8
#undef IDX1
#undef SQ1
#undef SH1
#undef COLOUR
#undef EXPAND64

// Positions are counted from the top bit, to match the square numbering. For w = 0x0006 the
// highest set bit is 2 and the lowest is 1, so firstOne16 gives 13 and lastOne16 gives 14. A zero
// word gives its width, 16 or 8, which no set bit can produce.
void initBitScanTables() {
  for (int w = 0; w < 65536; ++w) {
    int high = -1, low = -1;
    for (int b = 15; b >= 0; --b)
      if (w & (1 << b)) {
        high = b;
        break;
      }
    for (int b = 0; b < 16; ++b)
      if (w & (1 << b)) {
        low = b;
        break;
      }
    firstOne16[w] = static_cast<uint8_t>(w ? 15 - high : 16);
    lastOne16[w] = static_cast<uint8_t>(w ? 15 - low : 16);
  }
  for (int w = 0; w < 256; ++w) {
    int high = -1, low = -1;
    for (int b = 7; b >= 0; --b)
      if (w & (1 << b)) {
        high = b;
        break;
      }
    for (int b = 0; b < 8; ++b)
      if (w & (1 << b)) {
        low = b;
        break;
      }
    firstOne8[w] = static_cast<uint8_t>(w ? 7 - high : 8);
    lastOne8[w] = static_cast<uint8_t>(w ? 7 - low : 8);
    pairFromTop8[w] = 0;
    // The scan begins at the low end, so the pair nearest bit 0 wins and the answer is the
    // position of its lower bit: 0xC3 has a pair at both ends and gives 7. A real pair gives at
    // least 1, so 0 can stand for none.
    for (int l = 0; l <= 6; ++l)
      if ((w >> l & 3) == 3) {
        pairFromTop8[w] = static_cast<uint8_t>(7 - l);
        break;
      }
    tripleFromTop8[w] = 0;
    // A run of three gives at least 2, so 0 again means none; 0x0E has bits 3 to 1 set and gives
    // 6.
    for (int l = 0; l <= 5; ++l)
      if ((w >> l & 7) == 7) {
        tripleFromTop8[w] = static_cast<uint8_t>(7 - l);
        break;
      }
  }
}

void initSquareMasks() {
  for (int s = 0; s < 64; ++s) {
    squareClear[s] = ~squareBit[s];
    rot90Bit[s] = squareBit[rot90Index[s]];
    rot90Clear[s] = ~rot90Bit[s];
    rotA8H1Bit[s] = squareBit[rotA8H1Index[s]];
    rotA8H1Clear[s] = ~rotA8H1Bit[s];
    rotA1H8Bit[s] = squareBit[rotA1H8Index[s]];
    rotA1H8Clear[s] = ~rotA1H8Bit[s];
  }
  // The clear masks are 0 here as well, not all ones, so ANDing one with a set empties it; code
  // that removes a square has to rule out kNoSquare first.
  squareClear[64] = 0;
  rot90Bit[64] = rot90Clear[64] = 0;
  rotA8H1Bit[64] = rotA8H1Clear[64] = 0;
  rotA1H8Bit[64] = rotA1H8Clear[64] = 0;
}

void initAttackTables() {
  for (int s = 0; s < 64; ++s) {
    int f = fileOf(s), r = rankOf(s);
    // Leapers.
    knightAttacks[s] = kingAttacks[s] = 0;
    static const int knight[8][2] = {{1, 2}, {2, 1}, {2, -1}, {1, -2}, {-1, -2}, {-2, -1}, {-2, 1}, {-1, 2}};
    // File and rank are tested separately so that a leap cannot wrap round the edge, as bare
    // square numbers would: h1 plus 1 is a2.
    for (const auto& d : knight)
      if (onBoard(f + d[0], r + d[1])) knightAttacks[s] |= squareBit[makeSquare(f + d[0], r + d[1])];
    for (int df = -1; df <= 1; ++df)
      for (int dr = -1; dr <= 1; ++dr)
        if ((df || dr) && onBoard(f + df, r + dr)) kingAttacks[s] |= squareBit[makeSquare(f + df, r + dr)];
    whitePawnAttacks[s] = blackPawnAttacks[s] = 0;
    for (int df : {-1, 1}) {
      if (onBoard(f + df, r + 1)) whitePawnAttacks[s] |= squareBit[makeSquare(f + df, r + 1)];
      if (onBoard(f + df, r - 1)) blackPawnAttacks[s] |= squareBit[makeSquare(f + df, r - 1)];
    }

    // Rays.
    auto open = [](int) { return false; };
    // The number in a ray's name is the change in square number per step: plus 7 is one file left
    // and one rank up. The unions below read these entries, so the rays come first.
    rayPlus1[s] = walk(s, 1, 0, open);
    rayMinus1[s] = walk(s, -1, 0, open);
    rayPlus8[s] = walk(s, 0, 1, open);
    rayMinus8[s] = walk(s, 0, -1, open);
    rayPlus7[s] = walk(s, -1, 1, open);
    rayMinus7[s] = walk(s, 1, -1, open);
    rayPlus9[s] = walk(s, 1, 1, open);
    rayMinus9[s] = walk(s, -1, -1, open);
    bishopRays[s] = rayPlus7[s] | rayMinus7[s] | rayPlus9[s] | rayMinus9[s];
    rookRays[s] = rayPlus1[s] | rayMinus1[s] | rayPlus8[s] | rayMinus8[s];

    // Slider tables, by decoding each six-bit index into blockers.
    for (int index = 0; index < 64; ++index) {
      Bitboard blockers = 0;
      for (int k = 0; k < 6; ++k) {
        if (!(index >> k & 1)) continue;
        // Bit 0 is the g-file and bit 5 the b-file. The edge files are left out because a piece
        // standing there cannot shorten the walk. For a1 with index 4, k = 2 sets e1 and the
        // attacks are b1 to e1.
        blockers |= squareBit[makeSquare(6 - k, r)];
      }
      auto blockedBy = [](Bitboard b) { return [b](int t) { return (b & squareBit[t]) != 0; }; };
      rankAttacks[s][index] = walk(s, 1, 0, blockedBy(blockers)) | walk(s, -1, 0, blockedBy(blockers));

      blockers = 0;
      for (int k = 0; k < 6; ++k)
        if (index >> k & 1) blockers |= squareBit[makeSquare(f, 1 + k)];
      // File bits count upward from the second rank, as rot90Index lays them out. A bit for the
      // slider's own square changes nothing, since both walks start beyond it.
      fileAttacks[s][index] = walk(s, 0, 1, blockedBy(blockers)) | walk(s, 0, -1, blockedBy(blockers));

      // Diagonals: bit k is the square at packed position 63 - shift - k,
      // counted only when it lies on s's own diagonal.
      blockers = 0;
      for (int k = 0; k < 6; ++k) {
        int pos = 63 - rotA8H1Shift[s] - k;
        if (!(index >> k & 1) || pos < 0 || pos > 63) continue;
        int t = rotA8H1Square[pos];
        // Short diagonals do not fill six bits, so squares of neighbouring diagonals show up in
        // the index. From a2 the shift is 62: bit 0 is a2 itself and bit 1 is a1, which is dropped
        // here. Indexes that differ only in such bits hold the same attacks, so a lookup needs no
        // mask beyond the six bits.
        if (fileOf(t) + rankOf(t) == f + r) blockers |= squareBit[t];
      }
      diagA8H1Attacks[s][index] = walk(s, 1, -1, blockedBy(blockers)) | walk(s, -1, 1, blockedBy(blockers));

      blockers = 0;
      for (int k = 0; k < 6; ++k) {
        int pos = 63 - rotA1H8Shift[s] - k;
        if (!(index >> k & 1) || pos < 0 || pos > 63) continue;
        int t = rotA1H8Square[pos];
        // Along an a1-h8 diagonal the file minus the rank is constant, so the difference takes the
        // place of the sum.
        if (fileOf(t) - rankOf(t) == f - r) blockers |= squareBit[t];
      }
      diagA1H8Attacks[s][index] = walk(s, 1, 1, blockedBy(blockers)) | walk(s, -1, -1, blockedBy(blockers));
    }
  }
  // Lets the result of an empty scan index the rays directly and get the empty set.
  rayPlus1[64] = rayMinus1[64] = rayPlus8[64] = rayMinus8[64] = 0;
  rayPlus7[64] = rayMinus7[64] = rayPlus9[64] = rayMinus9[64] = 0;

  // Lines between squares.
  static const int steps[8][3] = {{1, 0, 1}, {-1, 0, -1}, {0, 1, 8}, {0, -1, -8},
                                  {-1, 1, 7}, {1, -1, -7}, {1, 1, 9}, {-1, -1, -9}};
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      // Pairs that share no line, and a square paired with itself, keep all ones and direction 0.
      // The fill has to come before the walks below, which overwrite the aligned pairs.
      betweenSquares[a][b] = ~0ULL;
      direction[a][b] = 0;
    }
  for (int a = 0; a < 64; ++a)
    for (const auto& st : steps) {
      Bitboard between = 0;
      int f = fileOf(a) + st[0], r = rankOf(a) + st[1];
      while (onBoard(f, r)) {
        int b = makeSquare(f, r);
        // Stored before b joins the set, so neither end is included: a1 to d1 gives b1 and c1 with
        // direction 1, and touching squares give 0.
        betweenSquares[a][b] = between;
        direction[a][b] = st[2];
        between |= squareBit[b];
        f += st[0];
        r += st[1];
      }
    }

  // Evaluation masks over files and ranks.
  for (int s = 0; s < 64; ++s) {
    int f = fileOf(s), r = rankOf(s);
    Bitboard files = filesFromTo(f - 1, f + 1);
    // The helpers clip at the edges, so an a-file square covers two files, and the last rank in
    // the pawn's direction gives an empty mask.
    whitePassedMask[s] = files & ranksFromTo(r + 1, 7);
    blackPassedMask[s] = files & ranksFromTo(0, r - 1);
    adjacentFiles[s] = filesFromTo(f - 1, f - 1) | filesFromTo(f + 1, f + 1);
    if (s < 48) {
      // For e4 the three masks cover the d- and f-files on ranks 1 to 4, 4 to 6 and 6 to 8, so the
      // last two share rank 6.
      adjacentFilesAtOrBelow[s] = adjacentFiles[s] & ranksFromTo(0, r);
      adjacentFilesNear[s] = adjacentFiles[s] & ranksFromTo(r, r + 2);
      adjacentFilesTwoAbove[s] = adjacentFiles[s] & ranksFromTo(r + 2, 7);
    }
    // Only the fourth and fifth ranks, where a double pawn step ends, get neighbours: e4 gives d4
    // and f4, a4 just b4.
    adjacentSquares[s] = (r == 3 || r == 4) ? (adjacentFiles[s] & rankMask[r]) : 0;
  }
}

void initFileRankMasks() {
  for (int k = 0; k < 8; ++k) {
    filesRightOf[k] = filesFromTo(k + 1, 7);
    filesLeftOf[k] = filesFromTo(0, k - 1);
    // The Beyond masks leave out the neighbouring file too: for the e-file, right is f to h and
    // beyond right is g to h. At the edge the span is reversed and gives 0.
    filesBeyondRight[k] = filesFromTo(k + 2, 7);
    filesBeyondLeft[k] = filesFromTo(0, k - 2);
  }
}

void initRegionMasks() {
  for (int s = 0; s < 64; ++s) {
    int f = fileOf(s), r = rankOf(s);
    quadW[s] = quadWPlus1[s] = quadB[s] = quadBPlus1[s] = 0;
    if (r != 0 && r != 7) {
      // A pawn on its second rank counts as if on the third, since its double step saves a move.
      // From a2, rw is 2 and the region spans ranks 3 to 8 and, with a reach of 5, files a to f.
      int rw = r > 2 ? r : 2;
      quadW[s] = quadrant(f, rw, 7, 7 - rw);
      // The same region, one rank deeper and one file wider on each side.
      quadWPlus1[s] = quadrant(f, rw - 1, 7, 8 - rw);
      // The mirror image for Black: the seventh rank counts as the sixth, and rb is the number of
      // steps left to the first rank.
      int rb = r < 5 ? r : 5;
      quadB[s] = quadrant(f, 0, rb, rb);
      quadBPlus1[s] = quadrant(f, 0, rb + 1, rb + 1);
    }
    Bitboard pair = shieldFiles(f);
    // A side's entries are filled only for a king on its own half of the board; elsewhere they
    // stay 0.
    kingShieldNear[kWhite][s] = kingShieldWide[kWhite][s] = 0;
    kingShieldNear[kBlack][s] = kingShieldWide[kBlack][s] = 0;
    if (r <= 3) {
      // From the first rank the near shield is one rank and the wide one two: g1 gives g2 and h2,
      // and the wide mask adds g3 and h3. From the second to the fourth rank both masks are the
      // same, the king's rank and the one ahead.
      int low = r > 1 ? r : 1;
      kingShieldNear[kWhite][s] = pair & (rankMask[low] | (r >= 1 ? rankMask[r + 1] : 0));
      kingShieldWide[kWhite][s] = pair & (rankMask[low] | rankMask[low + 1]);
    } else {
      kingShieldNear[kBlack][s] = pair & (r == 7 ? rankMask[6] : (rankMask[r - 1] | rankMask[r]));
      int high = r < 6 ? r : 6;
      kingShieldWide[kBlack][s] = pair & (rankMask[high - 1] | rankMask[high]);
    }
  }
}

Bitboard betweenMask(int step, int to, int from) {
  const Bitboard* ray;
  switch (step) {
    case 1: ray = rayPlus1; break;
    case -1: ray = rayMinus1; break;
    case 7: ray = rayPlus7; break;
    case -7: ray = rayMinus7; break;
    case 8: ray = rayPlus8; break;
    case -8: ray = rayMinus8; break;
    case 9: ray = rayPlus9; break;
    case -9: ray = rayMinus9; break;
    // direction holds 0 for unaligned pairs, which ends here with an empty set, whereas
    // betweenSquares holds all ones for them.
    default: return 0;
  }
  // The ray from the square before `to` holds `to` and all beyond it, and XOR cancels that common
  // tail. From a1 to d1 with step 1, c1's ray is d1 to h1 and a1's is b1 to h1, which leaves b1
  // and c1. This holds only if `to` lies on the ray from `from`.
  int back = to - step;
  if (back < 0 || back > 63) return 0;
  return ray[back] ^ ray[from];
}

void initBoardTables() {
  // The Zobrist keys are drawn once: a second run would draw other keys.
  static bool done = false;
  if (done) return;
  done = true;
  initBitScanTables();
  initSquareMasks();
  initZobristKeys();
  initAttackTables();
  initFileRankMasks();
  initRegionMasks();
}
