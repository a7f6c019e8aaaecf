// The index calculators: a few shared primitives (the two normalisations,
// the ranked group of the side to move, free ranks over the squares left,
// the en passant capture case) and one layout per family of tables,
// instantiated over the men of each row.  Only the tablebase module
// includes this header.
#pragma once

#include <cstdint>
#include <utility>

#include "tablebases/egtb_index.h"

// ---------------------------------------------------------------------------
// Primitives.

// The square of the k-th man of a kind (kTypePawn ... kTypeQueen) in a list.
inline int manSquare(const SquareList* list, int kind, int k = 0) { return list->sq[3 * (kind - 1) + k]; }

// The pair number of two kings, or kNoTableEntry when they touch.
inline uint64_t kingPairNumber(int numbering, int k1, int k2) {
  int pair = (numbering == kWithPawns ? kingPairIndexPawns : kingPairIndexNoPawns)[k1 * 64 + k2];
  return pair == kUnusedKingPair ? kNoTableEntry : uint64_t(pair);
}

// The square's place among those a man of the type may take against K2,
// with the square of K1 taken out.
inline uint32_t ordinal(int type, int k1, int k2, int s) {
  const uint8_t* row = squareOrdinalTable[type][k2];
  return row[s] - (k1 < s && row[k1] != 255);
}

inline uint32_t availableSquares(int type, int k1, int k2) {
  return squareCountTable[type][k2] - (squareOrdinalTable[type][k2][k1] != 255);
}

// The square number less the number of listed squares below it.
template <class... Listed>
inline int freeRank(int s, Listed... listed) {
  return s - ((listed < s) + ... + 0);
}

// The same over the 48 pawn squares.
template <class... Listed>
inline int pawnFreeRank(int s, Listed... listed) {
  return s - 8 - ((listed < s) + ... + 0);
}

// Two like men: C(b, 2) + a with a < b.
inline uint32_t pairRank(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return b * (b - 1) / 2 + a;
}

// Three like men: C(c, 3) + C(b, 2) + a with a < b < c.
inline uint32_t tripleRank(uint32_t a, uint32_t b, uint32_t c) {
  if (a > b) std::swap(a, b);
  if (b > c) std::swap(b, c);
  if (a > b) std::swap(a, b);
  return c * (c - 1) * (c - 2) / 6 + b * (b - 1) / 2 + a;
}

// The capture case (0 ... 13) of a pawn on p taking en passant onto e, or
// -1 when it cannot: the pawn's file - 1 from the file to the right of e,
// its file + 7 from the file to the left.  Upward: the pawns of the first
// list's colour, which move towards rank 8 in the normalised frame and take
// from rank 5 onto rank 6; downward: the other colour, rank 4 onto rank 3.
inline int epCaptureCase(int p, int e, bool upward) {
  if (upward) {
    if (e >> 3 != 5) return -1;
    if (p == e - 7 && TbColumn(p) != 0) return TbColumn(p) - 1;
    if (p == e - 9 && TbColumn(p) != 7) return TbColumn(p) + 7;
  } else {
    if (e >> 3 != 2) return -1;
    if (p == e + 9 && TbColumn(p) != 0) return TbColumn(p) - 1;
    if (p == e + 7 && TbColumn(p) != 7) return TbColumn(p) + 7;
  }
  return -1;
}

// Normalisation with pawns: the king of the side to move comes to files
// a-d, and with invert the ranks are mirrored so that the first list's
// pawns move towards rank 8.  turned() adds the rank mirror under which the
// ranked pawns of the second list's side move towards rank 8 as well.
struct PawnFrame {
  int mask, k1, k2;
  PawnFrame(int mover, int other, int32_t invert)
      : mask(fileMirrorMask[mover] ^ invertMask[invert != 0]), k1(mover ^ mask), k2(other ^ mask) {}
  int operator()(int s) const { return s ^ mask; }
  uint64_t pair() const { return kingPairNumber(kWithPawns, k1, k2); }
  PawnFrame turned() const {
    PawnFrame t = *this;
    t.mask ^= 56;
    t.k1 ^= 56;
    t.k2 ^= 56;
    return t;
  }
};

// Normalisation without pawns: the king of the side to move comes into
// a1-d4 and then below the diagonal, unless both kings already stand on it.
struct PawnlessFrame {
  int mask, k1, k2;
  bool transpose;
  PawnlessFrame(int mover, int other) : mask(quadrantMirrorMask[mover]), k1(mover ^ mask), k2(other ^ mask) {
    transpose = !(kingTriangle[k1] && (offDiagonal[k1] || onOrBelowDiagonal[k2]));
    if (transpose) {
      k1 = transposeSquare[k1];
      k2 = transposeSquare[k2];
    }
  }
  int operator()(int s) const { return transpose ? transposeSquare[s ^ mask] : s ^ mask; }
  uint64_t pair() const { return kingPairNumber(kWithoutPawns, k1, k2); }
};

// The ranked group of types A >= B >= C (kNoType for fewer men) on squares
// sa, sb, sc: its king-pair base plus the placement number.  A type with
// two men is the most significant digit, otherwise the higher type.
template <int A, int B = kNoType, int C = kNoType>
inline uint64_t rankedGroup(int numbering, int k1, int k2, int sa, int sb = 0, int sc = 0) {
  static_assert(A >= B || B == kNoType);
  static_assert(B >= C || C == kNoType);
  uint64_t pair = kingPairNumber(numbering, k1, k2);
  if (pair == kNoTableEntry) return kNoTableEntry;
  auto o = [=](int type, int s) { return ordinal(type, k1, k2, s); };
  auto av = [=](int type) { return availableSquares(type, k1, k2); };
  uint32_t r;
  if constexpr (B == kNoType) {
    r = o(A, sa);
  } else if constexpr (C == kNoType) {
    if constexpr (A == B)
      r = pairRank(o(A, sa), o(A, sb));
    else
      r = o(A, sa) * av(B) + o(B, sb);
  } else if constexpr (A == C) {
    r = tripleRank(o(A, sa), o(A, sb), o(A, sc));
  } else if constexpr (A == B) {
    r = pairRank(o(A, sa), o(A, sb)) * av(C) + o(C, sc);
  } else if constexpr (B == C) {
    r = pairRank(o(B, sb), o(B, sc)) * av(A) + o(A, sa);
  } else {
    r = (o(A, sa) * av(B) + o(B, sb)) * av(C) + o(C, sc);
  }
  return kingPairBase[numbering][groupCode(A, B, C)][pair] + r;
}

// ---------------------------------------------------------------------------
// Layouts.  X >= Y >= Z are the kinds of the first list's men as the table
// names them, then those of the second list; side 0 is the first list's
// side to move.

// A man against the bare king.
template <int X, int side>
uint64_t indexKXK(const SquareList* first, const SquareList* second, int32_t, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing], x = manSquare(first, X);
  if constexpr (X == kTypePawn && side == 0) {
    PawnFrame f(wk, bk, invert);
    return rankedGroup<kTypePawn>(kWithPawns, f.k1, f.k2, f(x));
  } else if constexpr (X == kTypePawn) {
    PawnFrame t = PawnFrame(bk, wk, invert).turned();
    return rankedGroup<kTypeOtherPawn>(kWithPawns, t.k1, t.k2, t(x));
  } else if constexpr (side == 0) {
    PawnlessFrame f(wk, bk);
    return rankedGroup<X>(kWithoutPawns, f.k1, f.k2, f(x));
  } else {
    PawnlessFrame f(bk, wk);
    return 62 * f.pair() + freeRank(f(x), f.k1, f.k2);
  }
}

// One man against one man (the first side's man X, the second's Y).
template <int X, int Y, int side>
uint64_t indexKXKY(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  const int x = manSquare(first, X), y = manSquare(second, Y);
  if constexpr (Y != kTypePawn) {
    // Two pieces: the mover's man ranked, the other's over 61 squares.
    constexpr int M = side == 0 ? X : Y;
    PawnlessFrame f(side == 0 ? wk : bk, side == 0 ? bk : wk);
    const int m = f(side == 0 ? x : y), o = f(side == 0 ? y : x);
    return 61 * rankedGroup<M>(kWithoutPawns, f.k1, f.k2, m) + freeRank(o, f.k1, f.k2, m);
  } else if constexpr (X != kTypePawn && side == 0) {
    // A piece against a pawn: the pawn over its 48 squares.
    PawnFrame f(wk, bk, invert);
    return 48 * rankedGroup<X>(kWithPawns, f.k1, f.k2, f(x)) + (f(y) - 8);
  } else if constexpr (X != kTypePawn) {
    PawnFrame f(bk, wk, invert);
    PawnFrame t = f.turned();
    return 61 * rankedGroup<kTypePawn>(kWithPawns, t.k1, t.k2, t(y)) + freeRank(f(x), f(y), f.k1, f.k2);
  } else if constexpr (side == 0) {
    // Pawn against pawn, with the en passant block after 47 x group P.
    PawnFrame f(wk, bk, invert);
    if (sqEnP != noEnPassant) {
      int c = epCaptureCase(f(x), sqEnP ^ f.mask, true);
      if (c >= 0) return uint64_t(groupTotal[kWithPawns][groupCode(kTypePawn)]) * 47 + 14 * f.pair() + c;
    }
    return 47 * rankedGroup<kTypePawn>(kWithPawns, f.k1, f.k2, f(x)) + pawnFreeRank(f(y), f(x));
  } else {
    PawnFrame f(bk, wk, invert);
    if (sqEnP != noEnPassant) {
      int c = epCaptureCase(f(y), sqEnP ^ f.mask, false);
      if (c >= 0) return uint64_t(groupTotal[kWithPawns][groupCode(kTypePawn)]) * 47 + 14 * f.pair() + c;
    }
    PawnFrame t = f.turned();
    return 47 * rankedGroup<kTypePawn>(kWithPawns, t.k1, t.k2, t(y)) + pawnFreeRank(f(x), f(y));
  }
}

// Two men against the bare king.
template <int X, int Y, int side>
uint64_t indexKXYK(const SquareList* first, const SquareList* second, int32_t, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  const int a = manSquare(first, X), b = manSquare(first, Y, X == Y);
  if constexpr (Y == kTypePawn && side == 0) {
    PawnFrame f(wk, bk, invert);
    return rankedGroup<X, kTypePawn>(kWithPawns, f.k1, f.k2, f(a), f(b));
  } else if constexpr (Y == kTypePawn) {
    // The bare king to move: the pawns ranked with type p, a piece after.
    PawnFrame f(bk, wk, invert);
    PawnFrame t = f.turned();
    if constexpr (X == kTypePawn)
      return rankedGroup<kTypeOtherPawn, kTypeOtherPawn>(kWithPawns, t.k1, t.k2, t(a), t(b));
    else
      return 61 * rankedGroup<kTypeOtherPawn>(kWithPawns, t.k1, t.k2, t(b)) + freeRank(f(a), f.k1, f(b), f.k2);
  } else if constexpr (side == 0) {
    PawnlessFrame f(wk, bk);
    return rankedGroup<X, Y>(kWithoutPawns, f.k1, f.k2, f(a), f(b));
  } else {
    PawnlessFrame f(bk, wk);
    const int fa = f(a), fb = f(b);
    if constexpr (X == Y)
      return 1891 * f.pair() + pairRank(freeRank(fa, f.k1, f.k2), freeRank(fb, f.k1, f.k2));
    else
      return 61 * (62 * f.pair() + freeRank(fa, f.k1, f.k2)) + freeRank(fb, f.k1, f.k2, fa);
  }
}

// Two men against one, without pawns.
template <int X, int Y, int Z, int side>
uint64_t indexKXYKZNoPawns(const SquareList* first, const SquareList* second) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  if constexpr (side == 0) {
    PawnlessFrame f(wk, bk);
    const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y)), z = f(manSquare(second, Z));
    return 60 * rankedGroup<X, Y>(kWithoutPawns, f.k1, f.k2, a, b) + freeRank(z, f.k1, f.k2, a, b);
  } else {
    PawnlessFrame f(bk, wk);
    const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y)), z = f(manSquare(second, Z));
    uint64_t g = rankedGroup<Z>(kWithoutPawns, f.k1, f.k2, z);
    if constexpr (X == Y)
      return 1830 * g + pairRank(freeRank(a, f.k1, f.k2, z), freeRank(b, f.k1, f.k2, z));
    else
      return 60 * (61 * g + freeRank(a, f.k1, f.k2, z)) + freeRank(b, f.k1, f.k2, z, a);
  }
}

// Two men against one with a pawn among the three.  The first side's men
// are X >= Y; when both sides have pawns, the en passant positions follow
// all ordinary ones.
template <int X, int Y, int Z, int side>
uint64_t indexKXYKZPawns(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  constexpr int firstPawns = (X == kTypePawn) + (Y == kTypePawn);
  constexpr bool bothSidesPawns = Z == kTypePawn && firstPawns > 0;
  if constexpr (side == 0) {
    PawnFrame f(wk, bk, invert);
    const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y)), z = f(manSquare(second, Z));
    if constexpr (bothSidesPawns) {
      if (sqEnP != noEnPassant) {
        const int e = sqEnP ^ f.mask;
        if constexpr (firstPawns == 2) {
          const int w1 = a < b ? a : b, w2 = a < b ? b : a;
          int c = epCaptureCase(w1, e, true), capturer = w1, other = w2;
          if (c < 0) c = epCaptureCase(w2, e, true), capturer = w2, other = w1;
          if (c >= 0) {
            uint64_t v = pawnFreeRank(other, capturer, z, e, e + 8);
            return uint64_t(groupTotal[kWithPawns][groupCode(kTypePawn, kTypePawn)]) * 46 + 616 * f.pair() + 14 * v + c;
          }
        } else {
          int c = epCaptureCase(b, e, true);
          if (c >= 0)
            return uint64_t(groupTotal[kWithPawns][groupCode(X, kTypePawn)]) * 47 +
                   14 * rankedGroup<X>(kWithPawns, f.k1, f.k2, a) + c;
        }
      }
    }
    uint64_t g = rankedGroup<X, Y>(kWithPawns, f.k1, f.k2, a, b);
    if constexpr (Z != kTypePawn)
      return 60 * g + freeRank(z, f.k1, f.k2, a, b);
    else if constexpr (firstPawns == 2)
      return 46 * g + pawnFreeRank(z, a, b);
    else if constexpr (firstPawns == 1)
      return 47 * g + pawnFreeRank(z, b);
    else
      return 48 * g + pawnFreeRank(z);
  } else {
    PawnFrame f(bk, wk, invert);
    const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y)), z = f(manSquare(second, Z));
    if constexpr (bothSidesPawns) {
      if (sqEnP != noEnPassant) {
        const int e = sqEnP ^ f.mask;
        int c = epCaptureCase(z, e, false);
        if (c >= 0) {
          const uint64_t ordinary = groupTotal[kWithPawns][groupCode(kTypePawn)];
          if constexpr (firstPawns == 2) {
            const int w1 = a < b ? a : b, w2 = a < b ? b : a;
            const int moved = w1 - 8 == e ? w1 : w2, other = moved == w1 ? w2 : w1;
            uint64_t v = pawnFreeRank(other, moved, z, e, e - 8);
            return ordinary * 1081 + 616 * f.pair() + 14 * v + c;
          } else {
            uint64_t v = freeRank(a, e - 8, e, b, z, f.k1, f.k2);
            return ordinary * 2820 + 14 * (58 * f.pair() + v) + c;
          }
        }
      }
    }
    // The lone man ranked (a pawn in the turned frame), then the first
    // side's pieces over the squares left, its pawns last.
    uint64_t g;
    if constexpr (Z == kTypePawn) {
      PawnFrame t = f.turned();
      g = rankedGroup<kTypePawn>(kWithPawns, t.k1, t.k2, t(manSquare(second, Z)));
    } else {
      g = rankedGroup<Z>(kWithPawns, f.k1, f.k2, z);
    }
    if constexpr (firstPawns == 0 && X == Y)
      return 1830 * g + pairRank(freeRank(a, f.k1, f.k2, z), freeRank(b, f.k1, f.k2, z));
    else if constexpr (firstPawns == 0)
      return 60 * (61 * g + freeRank(a, f.k1, f.k2, z)) + freeRank(b, f.k1, f.k2, z, a);
    else if constexpr (firstPawns == 1 && Z == kTypePawn)
      return 47 * (60 * g + freeRank(a, f.k1, f.k2, z, b)) + pawnFreeRank(b, z);
    else if constexpr (firstPawns == 1)
      return 48 * (60 * g + freeRank(a, f.k1, f.k2, z, b)) + pawnFreeRank(b);
    else if constexpr (Z == kTypePawn)
      return 1081 * g + pairRank(pawnFreeRank(a, z), pawnFreeRank(b, z));
    else
      return 1128 * g + pairRank(pawnFreeRank(a), pawnFreeRank(b));
  }
}

template <int X, int Y, int Z, int side>
uint64_t indexKXYKZ(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  if constexpr (X == kTypePawn || Y == kTypePawn || Z == kTypePawn)
    return indexKXYKZPawns<X, Y, Z, side>(first, second, sqEnP, invert);
  else
    return indexKXYKZNoPawns<X, Y, Z, side>(first, second);
}

// Three men against the bare king.
template <int X, int Y, int Z, int side>
uint64_t indexKXYZK(const SquareList* first, const SquareList* second, int32_t, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  const int ra = manSquare(first, X), rb = manSquare(first, Y, X == Y), rc = manSquare(first, Z, (X == Z) + (Y == Z));
  constexpr bool pawns = Z == kTypePawn;
  if constexpr (side == 0) {
    if constexpr (pawns) {
      PawnFrame f(wk, bk, invert);
      return rankedGroup<X, Y, Z>(kWithPawns, f.k1, f.k2, f(ra), f(rb), f(rc));
    } else {
      PawnlessFrame f(wk, bk);
      return rankedGroup<X, Y, Z>(kWithoutPawns, f.k1, f.k2, f(ra), f(rb), f(rc));
    }
  } else if constexpr (pawns) {
    // The pawns ranked with type p in the turned frame, the pieces after.
    PawnFrame f(bk, wk, invert);
    PawnFrame t = f.turned();
    const int a = f(ra), b = f(rb), c = f(rc);
    if constexpr (X == kTypePawn) {
      return rankedGroup<kTypeOtherPawn, kTypeOtherPawn, kTypeOtherPawn>(kWithPawns, t.k1, t.k2, t(ra), t(rb), t(rc));
    } else if constexpr (Y == kTypePawn) {
      return 60 * rankedGroup<kTypeOtherPawn, kTypeOtherPawn>(kWithPawns, t.k1, t.k2, t(rb), t(rc)) +
             freeRank(a, f.k1, f.k2, b, c);
    } else {
      uint64_t g = rankedGroup<kTypeOtherPawn>(kWithPawns, t.k1, t.k2, t(rc));
      if constexpr (X == Y)
        return 1830 * g + pairRank(freeRank(a, f.k1, f.k2, c), freeRank(b, f.k1, f.k2, c));
      else
        return 60 * (61 * g + freeRank(a, f.k1, f.k2, c)) + freeRank(b, f.k1, f.k2, c, a);
    }
  } else {
    // The bare king to move: all three men over the squares left.
    PawnlessFrame f(bk, wk);
    const int a = f(ra), b = f(rb), c = f(rc);
    const uint64_t pair = f.pair();
    const int k1 = f.k1, k2 = f.k2;
    if constexpr (X == Z)
      return 37820 * pair + tripleRank(freeRank(a, k1, k2), freeRank(b, k1, k2), freeRank(c, k1, k2));
    else if constexpr (Y == Z)
      return 1830 * (62 * pair + freeRank(a, k1, k2)) + pairRank(freeRank(b, k1, k2, a), freeRank(c, k1, k2, a));
    else if constexpr (X == Y)
      // The pair is the outer digit but leaves out the single man's square.
      return 62 * (1830 * pair + pairRank(freeRank(a, k1, k2, c), freeRank(b, k1, k2, c))) + freeRank(c, k1, k2);
    else
      return 60 * (61 * (62 * pair + freeRank(a, k1, k2)) + freeRank(b, k1, k2, a)) + freeRank(c, k1, k2, a, b);
  }
}

// Two pieces against two pieces: the mover's pair ranked, the other pair
// over the 60 squares left.
template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYKZWNoPawns(const SquareList* first, const SquareList* second) {
  constexpr int M1 = side == 0 ? X : Z, M2 = side == 0 ? Y : W;
  constexpr int O1 = side == 0 ? Z : X, O2 = side == 0 ? W : Y;
  const SquareList* mover = side == 0 ? first : second;
  const SquareList* other = side == 0 ? second : first;
  PawnlessFrame f(mover->sq[kSlotKing], other->sq[kSlotKing]);
  const int m1 = f(manSquare(mover, M1)), m2 = f(manSquare(mover, M2, M1 == M2));
  const int o1 = f(manSquare(other, O1)), o2 = f(manSquare(other, O2, O1 == O2));
  const uint64_t g = rankedGroup<M1, M2>(kWithoutPawns, f.k1, f.k2, m1, m2);
  if constexpr (O1 == O2)
    return 1770 * g + pairRank(freeRank(o1, f.k1, f.k2, m1, m2), freeRank(o2, f.k1, f.k2, m1, m2));
  else
    return 3540 * g + 59 * freeRank(o1, f.k1, f.k2, m1, m2) + freeRank(o2, f.k1, f.k2, m1, m2, o1);
}

// ---------------------------------------------------------------------------
// Six men with pawns: shared pieces.

// Like men in ascending square order (after normalisation).
inline void sortSquares(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

inline void sortSquares(int& a, int& b, int& c) {
  sortSquares(a, b);
  sortSquares(b, c);
  sortSquares(a, b);
}

// An en passant capture in the normalised frame: e the square passed over,
// the victim (the other side's pawn that passed it) and the capturer, the
// lowest pawn of the side to move beside the victim, with its capture case.
// c < 0 when the en passant square allows no capture: the position is then
// numbered as an ordinary one.
struct EnPassant {
  int e = 0, victim = -1, capturer = -1, c = -1;
  int remaining(int a, int b) const { return a == capturer || a == victim ? b : a; }
};

// movers: the side to move's pawns in ascending order; others: the other
// side's pawns.  upward: the side to move's pawns move towards rank 8.
template <int moverCount, int otherCount>
inline EnPassant enPassantCapture(int32_t sqEnP, int mask, bool upward, const int (&movers)[moverCount],
                                  const int (&others)[otherCount]) {
  EnPassant ep;
  if (sqEnP == noEnPassant) return ep;
  ep.e = sqEnP ^ mask;
  const int victim = upward ? ep.e - 8 : ep.e + 8;
  bool victimFound = false;
  for (int s : others) victimFound |= s == victim;
  if (!victimFound) return ep;
  for (int s : movers) {
    int c = epCaptureCase(s, ep.e, upward);
    if (c >= 0) {
      ep.victim = victim;
      ep.capturer = s;
      ep.c = c;
      return ep;
    }
  }
  return ep;
}

// The placements of a group with pawns over all king pairs: the first
// number past its block.
inline uint64_t totalOf(int a, int b = kNoType, int c = kNoType) {
  return groupTotal[kWithPawns][groupCode(a, b, c)];
}

// ---------------------------------------------------------------------------
// Two men against two with pawns.  With pawns on both sides (the first
// side's men X >= Y with Y a pawn, the second's Z >= W with W a pawn) the en
// passant positions follow all ordinary ones; with pawns on one side only
// the mover's two men are ranked and the other side's two men follow in
// rising type, a pawn over its 48 squares, a piece over the squares left.
template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYKZWOnePawnSide(const SquareList* first, const SquareList* second, int32_t invert) {
  constexpr int M1 = side == 0 ? X : Z, M2 = side == 0 ? Y : W;
  constexpr int O1 = side == 0 ? Z : X, O2 = side == 0 ? W : Y;
  const SquareList* mover = side == 0 ? first : second;
  const SquareList* other = side == 0 ? second : first;
  PawnFrame f(mover->sq[kSlotKing], other->sq[kSlotKing], invert);
  const int m1 = f(manSquare(mover, M1)), m2 = f(manSquare(mover, M2, M1 == M2));
  const int o1 = f(manSquare(other, O1)), o2 = f(manSquare(other, O2, O1 == O2));
  uint64_t g;
  if constexpr (side == 1 && M2 == kTypePawn) {
    // The second side's pawns ranked in the turned frame.
    PawnFrame t = f.turned();
    g = rankedGroup<M1, M2>(kWithPawns, t.k1, t.k2, m1 ^ 56, m2 ^ 56);
  } else {
    g = rankedGroup<M1, M2>(kWithPawns, f.k1, f.k2, m1, m2);
  }
  const int k1 = f.k1, k2 = f.k2;
  if constexpr (O2 == kTypePawn && O1 == kTypePawn)
    return 1128 * g + pairRank(pawnFreeRank(o1), pawnFreeRank(o2));
  else if constexpr (O1 == O2)
    return 1770 * g + pairRank(freeRank(o1, k1, k2, m1, m2), freeRank(o2, k1, k2, m1, m2));
  else if constexpr (O2 == kTypePawn)
    return 2832 * g + 59 * pawnFreeRank(o2) + freeRank(o1, k1, k2, m1, m2, o2);
  else
    return 3540 * g + 59 * freeRank(o2, k1, k2, m1, m2) + freeRank(o1, k1, k2, m1, m2, o2);
}

template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYKZWBothPawnSides(const SquareList* first, const SquareList* second, int32_t sqEnP,
                                  int32_t invert) {
  static_assert(Y == kTypePawn && W == kTypePawn);
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  if constexpr (side == 0) {
    PawnFrame f(wk, bk, invert);
    const int k1 = f.k1, k2 = f.k2;
    if constexpr (X == kTypePawn) {
      // Two pawns each.
      int w1 = f(first->sq[kSlotPawn]), w2 = f(first->sq[kSlotPawn + 1]);
      const int b1 = f(second->sq[kSlotPawn]), b2 = f(second->sq[kSlotPawn + 1]);
      sortSquares(w1, w2);
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, true, {w1, w2}, {b1, b2});
      if (ep.c >= 0) {
        const int e = ep.e, b = ep.remaining(b1, b2), w = ep.remaining(w1, w2);
        const uint64_t rb = pawnFreeRank(b, e + 8, w1, w2, ep.victim, e);
        const uint64_t rw = pawnFreeRank(w, e + 8, e, ep.capturer, ep.victim);
        return totalOf(kTypePawn, kTypePawn) * 1035 + f.pair() * 26488 + (rb * 44 + rw) * 14 + ep.c;
      }
      return 1035 * rankedGroup<kTypePawn, kTypePawn>(kWithPawns, k1, k2, w1, w2) +
             pairRank(pawnFreeRank(b1, w1, w2), pawnFreeRank(b2, w1, w2));
    } else if constexpr (Z == kTypePawn) {
      // A piece and a pawn against two pawns.
      const int a = f(manSquare(first, X)), p = f(first->sq[kSlotPawn]);
      const int b1 = f(second->sq[kSlotPawn]), b2 = f(second->sq[kSlotPawn + 1]);
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, true, {p}, {b1, b2});
      if (ep.c >= 0) {
        const int e = ep.e;
        const uint64_t rb = pawnFreeRank(ep.remaining(b1, b2), e + 8, ep.victim, p, e);
        return totalOf(X, kTypePawn) * 1081 + (rankedGroup<X>(kWithPawns, k1, k2, a) * 44 + rb) * 14 + ep.c;
      }
      return 1081 * rankedGroup<X, kTypePawn>(kWithPawns, k1, k2, a, p) +
             pairRank(pawnFreeRank(b1, p), pawnFreeRank(b2, p));
    } else {
      // A piece and a pawn each.
      const int a = f(manSquare(first, X)), p = f(first->sq[kSlotPawn]);
      const int y = f(manSquare(second, Z)), q = f(second->sq[kSlotPawn]);
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, true, {p}, {q});
      if (ep.c >= 0) {
        const int e = ep.e;
        const uint64_t ry = freeRank(y, e + 8, q, k2, p, a, k1, e);
        return totalOf(X, kTypePawn) * 2773 + (rankedGroup<X>(kWithPawns, k1, k2, a) * 57 + ry) * 14 + ep.c;
      }
      return 2773 * rankedGroup<X, kTypePawn>(kWithPawns, k1, k2, a, p) + 59 * pawnFreeRank(q, p) +
             freeRank(y, q, k2, p, a, k1);
    }
  } else {
    // The second side to move (the same-material rows use swapSidesWrapper).
    PawnFrame f(bk, wk, invert);
    const PawnFrame t = f.turned();
    const int k1 = f.k1, k2 = f.k2;
    const int a = f(manSquare(first, X)), p = f(first->sq[kSlotPawn]);
    if constexpr (Z == kTypePawn) {
      int b1 = f(second->sq[kSlotPawn]), b2 = f(second->sq[kSlotPawn + 1]);
      sortSquares(b1, b2);
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, false, {b1, b2}, {p});
      if (ep.c >= 0) {
        const int e = ep.e;
        const uint64_t rx = freeRank(a, e - 8, b1, b2, k1, p, k2, e);
        const uint64_t rb = pawnFreeRank(ep.remaining(b1, b2), e - 8, e, ep.victim, ep.capturer);
        return totalOf(kTypePawn, kTypePawn) * 2714 + f.pair() * 35112 + rx * 616 + rb * 14 + ep.c;
      }
      return 2714 * rankedGroup<kTypePawn, kTypePawn>(kWithPawns, t.k1, t.k2, b1 ^ 56, b2 ^ 56) +
             59 * pawnFreeRank(p, b1, b2) + freeRank(a, b1, b2, k1, p, k2);
    } else {
      const int y = f(manSquare(second, Z)), q = f(second->sq[kSlotPawn]);
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, false, {q}, {p});
      if (ep.c >= 0) {
        const int e = ep.e;
        const uint64_t rx = freeRank(a, e - 8, q, y, k1, p, k2, e);
        return totalOf(Z, kTypePawn) * 2773 + (rankedGroup<Z>(kWithPawns, k1, k2, y) * 57 + rx) * 14 + ep.c;
      }
      return 2773 * rankedGroup<Z, kTypePawn>(kWithPawns, t.k1, t.k2, y ^ 56, q ^ 56) + 59 * pawnFreeRank(p, q) +
             freeRank(a, q, y, k1, p, k2);
    }
  }
}

template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYKZW(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  if constexpr (Y == kTypePawn && W == kTypePawn)
    return indexKXYKZWBothPawnSides<X, Y, Z, W, side>(first, second, sqEnP, invert);
  else if constexpr (Y == kTypePawn || W == kTypePawn)
    return indexKXYKZWOnePawnSide<X, Y, Z, W, side>(first, second, invert);
  else
    return indexKXYKZWNoPawns<X, Y, Z, W, side>(first, second);
}

// The second side to move of a table whose sides have the same men: the
// first side's numbering of the colour-reversed position.
template <IndexFunction firstToMove>
uint64_t swapSidesWrapper(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  return firstToMove(second, first, sqEnP, !invert);
}

// ---------------------------------------------------------------------------
// Three men against one.  The first side's men X >= Y >= Z, the second
// side's man W.

template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYZKWNoPawns(const SquareList* first, const SquareList* second) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  const int ra = manSquare(first, X), rb = manSquare(first, Y, X == Y), rc = manSquare(first, Z, (X == Z) + (Y == Z));
  const int rw = manSquare(second, W);
  if constexpr (side == 0) {
    PawnlessFrame f(wk, bk);
    const int a = f(ra), b = f(rb), c = f(rc);
    return 59 * rankedGroup<X, Y, Z>(kWithoutPawns, f.k1, f.k2, a, b, c) + freeRank(f(rw), f.k1, f.k2, a, b, c);
  } else {
    // The lone man ranked, the three men over the squares left.
    PawnlessFrame f(bk, wk);
    const int a = f(ra), b = f(rb), c = f(rc), w = f(rw), k1 = f.k1, k2 = f.k2;
    const uint64_t g = rankedGroup<W>(kWithoutPawns, k1, k2, w);
    if constexpr (X == Z)
      return 35990 * g + tripleRank(freeRank(a, w, k1, k2), freeRank(b, w, k1, k2), freeRank(c, w, k1, k2));
    else if constexpr (Y == Z)
      // The single man first, the pair leaves out its square.
      return 107970 * g + 1770 * freeRank(a, w, k1, k2) + pairRank(freeRank(b, w, k1, k2, a), freeRank(c, w, k1, k2, a));
    else if constexpr (X == Y)
      // The pair first, but it leaves out the single man's square.
      return 107970 * g + 61 * pairRank(freeRank(a, w, k1, k2, c), freeRank(b, w, k1, k2, c)) + freeRank(c, w, k1, k2);
    else
      return 215940 * g + 59 * (60 * freeRank(a, w, k1, k2) + freeRank(b, w, k1, k2, a)) + freeRank(c, w, k1, k2, a, b);
  }
}

// Three men with a pawn against a lone piece W: no turning, no en passant.
template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYZKWAgainstPiece(const SquareList* first, const SquareList* second, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  PawnFrame f = side == 0 ? PawnFrame(wk, bk, invert) : PawnFrame(bk, wk, invert);
  const int k1 = f.k1, k2 = f.k2;
  const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y)), c = f(manSquare(first, Z, (X == Z) + (Y == Z)));
  const int w = f(manSquare(second, W));
  if constexpr (side == 0) {
    return 59 * rankedGroup<X, Y, Z>(kWithPawns, k1, k2, a, b, c) + freeRank(w, k1, k2, a, b, c);
  } else {
    // The first side's pieces by falling type over the squares left, its
    // pawns last over their 48 squares.
    const uint64_t g = rankedGroup<W>(kWithPawns, k1, k2, w);
    if constexpr (X == kTypePawn)
      return 17296 * g + tripleRank(pawnFreeRank(a), pawnFreeRank(b), pawnFreeRank(c));
    else if constexpr (Y == kTypePawn)
      return 66552 * g + 1128 * freeRank(a, k1, k2, w, b, c) + pairRank(pawnFreeRank(b), pawnFreeRank(c));
    else if constexpr (X == Y)
      return 84960 * g + 48 * pairRank(freeRank(a, k1, k2, w, c), freeRank(b, k1, k2, w, c)) + pawnFreeRank(c);
    else
      return 169920 * g + 48 * (59 * freeRank(a, k1, k2, w, c) + freeRank(b, k1, k2, w, c, a)) + pawnFreeRank(c);
  }
}

// Three pieces against a lone pawn: no en passant; the pawn's side to move
// ranks it in the turned frame.
template <int X, int Y, int Z, int side>
uint64_t indexKXYZKWAgainstPawn(const SquareList* first, const SquareList* second, int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  PawnFrame f = side == 0 ? PawnFrame(wk, bk, invert) : PawnFrame(bk, wk, invert);
  const int k1 = f.k1, k2 = f.k2;
  const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y)), c = f(manSquare(first, Z, (X == Z) + (Y == Z)));
  const int p = f(second->sq[kSlotPawn]);
  if constexpr (side == 0) {
    return 48 * rankedGroup<X, Y, Z>(kWithPawns, k1, k2, a, b, c) + pawnFreeRank(p);
  } else {
    // The pieces by falling type, each group over the squares the kings,
    // the pawn and the groups before it leave.
    const PawnFrame t = f.turned();
    const uint64_t g = rankedGroup<kTypePawn>(kWithPawns, t.k1, t.k2, p ^ 56);
    if constexpr (X == Z)
      return 35990 * g + tripleRank(freeRank(a, k1, k2, p), freeRank(b, k1, k2, p), freeRank(c, k1, k2, p));
    else if constexpr (X == Y)
      return 107970 * g + 59 * pairRank(freeRank(a, k1, k2, p), freeRank(b, k1, k2, p)) + freeRank(c, k1, k2, p, a, b);
    else if constexpr (Y == Z)
      return 107970 * g + 1770 * freeRank(a, k1, k2, p) + pairRank(freeRank(b, k1, k2, p, a), freeRank(c, k1, k2, p, a));
    else
      return 215940 * g + 59 * (60 * freeRank(a, k1, k2, p) + freeRank(b, k1, k2, p, a)) + freeRank(c, k1, k2, p, a, b);
  }
}

// Three men with pawns against a lone pawn: the en passant positions
// follow all ordinary ones.
template <int X, int Y, int side>
uint64_t indexKXYZKWPawnAgainstPawn(const SquareList* first, const SquareList* second, int32_t sqEnP,
                                    int32_t invert) {
  const int wk = first->sq[kSlotKing], bk = second->sq[kSlotKing];
  PawnFrame f = side == 0 ? PawnFrame(wk, bk, invert) : PawnFrame(bk, wk, invert);
  const int k1 = f.k1, k2 = f.k2;
  const int bp = f(second->sq[kSlotPawn]);
  // The first side's men: three pawns, a piece and two pawns, or two
  // pieces and a pawn (a, b the pieces, pawns in p1 < p2 < p3).
  constexpr int pawns = X == kTypePawn ? 3 : Y == kTypePawn ? 2 : 1;
  const int a = f(manSquare(first, X)), b = f(manSquare(first, Y, X == Y));
  int p1 = f(first->sq[kSlotPawn]), p2 = f(first->sq[kSlotPawn + (pawns > 1)]);
  int p3 = f(first->sq[kSlotPawn + 2 * (pawns > 2)]);
  if constexpr (pawns == 3)
    sortSquares(p1, p2, p3);
  else if constexpr (pawns == 2)
    sortSquares(p1, p2);
  if constexpr (side == 0) {
    if constexpr (pawns == 3) {
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, true, {p1, p2, p3}, {bp});
      if (ep.c >= 0) {
        const int e = ep.e;
        // The two pawns besides the capturer.
        const int r1 = ep.capturer == p1 ? p2 : p1, r2 = ep.capturer == p3 ? p2 : p3;
        const uint64_t q = pairRank(pawnFreeRank(r1, e + 8, e, ep.victim, ep.capturer),
                                    pawnFreeRank(r2, e + 8, e, ep.victim, ep.capturer));
        return totalOf(kTypePawn, kTypePawn, kTypePawn) * 45 + f.pair() * 13244 + q * 14 + ep.c;
      }
      return 45 * rankedGroup<kTypePawn, kTypePawn, kTypePawn>(kWithPawns, k1, k2, p1, p2, p3) +
             pawnFreeRank(bp, p1, p2, p3);
    } else if constexpr (pawns == 2) {
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, true, {p1, p2}, {bp});
      if (ep.c >= 0) {
        const int e = ep.e;
        const uint64_t rw = pawnFreeRank(ep.remaining(p1, p2), e + 8, e, ep.victim, ep.capturer);
        return totalOf(X, kTypePawn, kTypePawn) * 46 + rankedGroup<X>(kWithPawns, k1, k2, a) * 616 + rw * 14 + ep.c;
      }
      return 46 * rankedGroup<X, kTypePawn, kTypePawn>(kWithPawns, k1, k2, a, p1, p2) + pawnFreeRank(bp, p1, p2);
    } else {
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, true, {p1}, {bp});
      if (ep.c >= 0) return totalOf(X, Y, kTypePawn) * 47 + rankedGroup<X, Y>(kWithPawns, k1, k2, a, b) * 14 + ep.c;
      return 47 * rankedGroup<X, Y, kTypePawn>(kWithPawns, k1, k2, a, b, p1) + pawnFreeRank(bp, p1);
    }
  } else {
    // The lone pawn to move: ranked in the turned frame, the first side's
    // pieces over the squares left and its pawns over the pawn squares.
    const uint64_t singles = totalOf(kTypePawn);
    if constexpr (pawns == 3) {
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, false, {bp}, {p1, p2, p3});
      if (ep.c >= 0) {
        const int e = ep.e;
        const int r1 = ep.victim == p1 ? p2 : p1, r2 = ep.victim == p3 ? p2 : p3;
        const uint64_t q = pairRank(pawnFreeRank(r1, e - 8, e, ep.victim, bp), pawnFreeRank(r2, e - 8, e, ep.victim, bp));
        return singles * 16215 + f.pair() * 13244 + q * 14 + ep.c;
      }
    } else if constexpr (pawns == 2) {
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, false, {bp}, {p1, p2});
      if (ep.c >= 0) {
        const int e = ep.e;
        const uint64_t rx = freeRank(a, e - 8, bp, k1, p1, p2, k2, e);
        const uint64_t rw = pawnFreeRank(ep.remaining(p1, p2), e - 8, e, ep.victim, bp);
        return singles * 63779 + f.pair() * 35112 + rx * 616 + rw * 14 + ep.c;
      }
    } else {
      const EnPassant ep = enPassantCapture(sqEnP, f.mask, false, {bp}, {p1});
      if (ep.c >= 0) {
        const int e = ep.e;
        const int ra = freeRank(a, e - 8, bp, k1, p1, k2, e);
        if constexpr (X == Y)
          return singles * 83190 + (f.pair() * 1653 + pairRank(ra, freeRank(b, e - 8, bp, k1, p1, k2, e))) * 14 + ep.c;
        else
          return singles * 166380 + ((f.pair() * 58 + ra) * 57 + freeRank(b, e - 8, bp, k1, p1, k2, e, a)) * 14 + ep.c;
      }
    }
    const PawnFrame t = f.turned();
    const uint64_t g = rankedGroup<kTypePawn>(kWithPawns, t.k1, t.k2, bp ^ 56);
    if constexpr (pawns == 3)
      return 16215 * g + tripleRank(pawnFreeRank(p1, bp), pawnFreeRank(p2, bp), pawnFreeRank(p3, bp));
    else if constexpr (pawns == 2)
      return 63779 * g + 1081 * freeRank(a, bp, k1, p1, p2, k2) + pairRank(pawnFreeRank(p1, bp), pawnFreeRank(p2, bp));
    else if constexpr (X == Y)
      return 83190 * g + 47 * pairRank(freeRank(a, bp, k1, p1, k2), freeRank(b, bp, k1, p1, k2)) + pawnFreeRank(p1, bp);
    else
      return 166380 * g + 47 * (59 * freeRank(a, bp, k1, p1, k2) + freeRank(b, bp, k1, p1, k2, a)) + pawnFreeRank(p1, bp);
  }
}

template <int X, int Y, int Z, int W, int side>
uint64_t indexKXYZKW(const SquareList* first, const SquareList* second, int32_t sqEnP, int32_t invert) {
  if constexpr (Z != kTypePawn && W != kTypePawn)
    return indexKXYZKWNoPawns<X, Y, Z, W, side>(first, second);
  else if constexpr (W != kTypePawn)
    return indexKXYZKWAgainstPiece<X, Y, Z, W, side>(first, second, invert);
  else if constexpr (Z != kTypePawn)
    return indexKXYZKWAgainstPawn<X, Y, Z, side>(first, second, invert);
  else
    return indexKXYZKWPawnAgainstPawn<X, Y, side>(first, second, sqEnP, invert);
}
