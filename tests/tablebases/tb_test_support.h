// Test support for the index calculators: positions written as text, an
// independent legality test from the rules of chess, the board symmetries,
// and an enumerator of the legal positions of a table side.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tablebases/egtb_index.h"

namespace tbtest {

constexpr int kindKing = 6;

inline int squareOf(const std::string& text) { return (text[1] - '1') * 8 + (text[0] - 'a'); }

inline int kindOfLetter(char c) {
  switch (c) {
    case 'p': case 'P': return kTypePawn;
    case 'n': case 'N': return kTypeKnight;
    case 'b': case 'B': return kTypeBishop;
    case 'r': case 'R': return kTypeRook;
    case 'q': case 'Q': return kTypeQueen;
    default: return kindKing;
  }
}

// The men of one table side: kinds in the order of the table name.
struct TableMen {
  std::vector<int> first, second;
  bool pawns = false;
};

inline TableMen menOfName(const std::string& name) {
  TableMen men;
  size_t secondKing = name.find('k', 1);
  for (size_t i = 1; i < name.size(); ++i) {
    if (i == secondKing) continue;
    (i < secondKing ? men.first : men.second).push_back(kindOfLetter(name[i]));
    if (name[i] == 'p') men.pawns = true;
  }
  return men;
}

inline const TablebaseDescriptor& rowNamed(const std::string& name) {
  for (const auto& row : tablebaseDescriptors)
    if (name == row.name) return row;
  ADD_FAILURE() << "no row " << name;
  return tablebaseDescriptors[0];
}

// A position as the table names it: men[0] and men[1] the kings of the
// first and second list, then the first list's men, then the second's.
struct Position {
  int n = 0;
  int kind[8];
  int sq[8];
  bool firstSide[8];
  int sqEnP = noEnPassant;

  void add(int k, int s, bool first) {
    kind[n] = k;
    sq[n] = s;
    firstSide[n] = first;
    ++n;
  }
};

// "Kf3 Pe4" and "Kd6": the first and the second list's men.
inline Position positionOf(const std::string& first, const std::string& second, const std::string& ep = "") {
  Position p;
  p.add(kindKing, 0, true);
  p.add(kindKing, 0, false);
  for (int side = 0; side < 2; ++side) {
    const std::string& text = side == 0 ? first : second;
    for (size_t i = 0; i + 3 <= text.size(); i += 4) {
      int kind = kindOfLetter(text[i]);
      int s = squareOf(text.substr(i + 1, 2));
      if (kind == kindKing)
        p.sq[side] = s;
      else
        p.add(kind, s, side == 0);
    }
  }
  if (!ep.empty()) p.sqEnP = squareOf(ep);
  return p;
}

// The two square lists, like men in ascending square order (descending with
// reversedLikeMen).
inline void listsOf(const Position& p, SquareList& first, SquareList& second, bool reversedLikeMen = false) {
  std::memset(&first, 0xff, sizeof first);
  std::memset(&second, 0xff, sizeof second);
  int order[8];
  for (int i = 0; i < p.n; ++i) {
    int j = i;
    for (; j > 0 && (p.sq[order[j - 1]] > p.sq[i]) != reversedLikeMen; --j) order[j] = order[j - 1];
    order[j] = i;
  }
  int used[2][6] = {};
  for (int j = 0; j < p.n; ++j) {
    int i = order[j];
    SquareList& list = p.firstSide[i] ? first : second;
    if (p.kind[i] == kindKing)
      list.sq[kSlotKing] = p.sq[i];
    else
      list.sq[3 * (p.kind[i] - 1) + used[!p.firstSide[i]][p.kind[i]]++] = p.sq[i];
  }
}

inline uint64_t indexOf(const TablebaseDescriptor& row, int side, const Position& p, int invert = 0,
                        bool reversedLikeMen = false) {
  SquareList first, second;
  listsOf(p, first, second, reversedLikeMen);
  return row.indexFn[side](&first, &second, p.sqEnP, invert);
}

// ---------------------------------------------------------------------------
// Legality from the rules.

inline bool between(int a, int b, int s) {
  int af = a & 7, ar = a >> 3, bf = b & 7, br = b >> 3, sf = s & 7, sr = s >> 3;
  if ((sf - af) * (br - ar) != (sr - ar) * (bf - af)) return false;  // not on the line
  return std::min(a, b) < s && s < std::max(a, b) && std::min(af, bf) <= sf && sf <= std::max(af, bf) &&
         std::min(ar, br) <= sr && sr <= std::max(ar, br);
}

struct LineTables {
  uint64_t clear[64][64];  // squares strictly between two squares on a line
  LineTables() {
    for (int a = 0; a < 64; ++a)
      for (int b = 0; b < 64; ++b) {
        clear[a][b] = 0;
        for (int s = 0; s < 64; ++s)
          if (between(a, b, s)) clear[a][b] |= uint64_t(1) << s;
      }
  }
};
inline const LineTables lines;

// Does a man of this kind on `from` attack `to`?  Pawns of the first list
// move towards rank 8.
inline bool attacks(int kind, bool firstSide, int from, int to, uint64_t occupied) {
  int df = (to & 7) - (from & 7), dr = (to >> 3) - (from >> 3);
  int adf = df < 0 ? -df : df, adr = dr < 0 ? -dr : dr;
  bool diagonal = adf == adr && adf > 0, straight = (adf == 0) != (adr == 0);
  switch (kind) {
    case kTypePawn: return adf == 1 && dr == (firstSide ? 1 : -1);
    case kTypeKnight: return adf * adr == 2;
    case kindKing: return adf <= 1 && adr <= 1 && adf + adr > 0;
    case kTypeBishop: return diagonal && !(lines.clear[from][to] & occupied);
    case kTypeRook: return straight && !(lines.clear[from][to] & occupied);
    default: return (diagonal || straight) && !(lines.clear[from][to] & occupied);
  }
}

// Legal for the side to move (0: the first list's side): squares distinct,
// pawns on ranks 2-7, kings apart, the side not to move not in check, and
// for an en passant square a pawn just past it and a capturer beside.
inline bool legal(const Position& p, int side) {
  uint64_t occupied = 0;
  for (int i = 0; i < p.n; ++i) {
    if (occupied >> p.sq[i] & 1) return false;
    occupied |= uint64_t(1) << p.sq[i];
    if (p.kind[i] == kTypePawn && (p.sq[i] < 8 || p.sq[i] > 55)) return false;
  }
  if (attacks(kindKing, true, p.sq[0], p.sq[1], 0)) return false;
  const bool moverFirst = side == 0;
  const int target = moverFirst ? p.sq[1] : p.sq[0];
  for (int i = 0; i < p.n; ++i)
    if (p.firstSide[i] == moverFirst && attacks(p.kind[i], moverFirst, p.sq[i], target, occupied)) return false;
  if (p.sqEnP != noEnPassant) {
    // The first list's pawns move up, so with side 0 a second-list pawn
    // has just stepped down past e, and with side 1 a first-list pawn up.
    int e = p.sqEnP, step = moverFirst ? -8 : 8;
    if (e < 0 || e > 63 || e >> 3 != (moverFirst ? 5 : 2)) return false;
    if ((occupied >> e & 1) || (occupied >> (e - step) & 1)) return false;
    int victim = e + step;
    bool found = false, capturer = false;
    for (int i = 0; i < p.n; ++i) {
      if (p.kind[i] != kTypePawn) continue;
      if (p.sq[i] == victim && p.firstSide[i] != moverFirst) found = true;
      if (p.firstSide[i] == moverFirst && p.sq[i] >> 3 == victim >> 3 &&
          (p.sq[i] - victim == 1 || p.sq[i] - victim == -1))
        capturer = true;
    }
    if (!found || !capturer) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Symmetries: 0-7 the board symmetries (bit 0 file mirror, bit 1 rank
// mirror, bit 2 transposition), applied to every square.

inline int transform(int s, int symmetry) {
  if (symmetry & 1) s ^= 7;
  if (symmetry & 2) s ^= 56;
  if (symmetry & 4) s = (s & 7) * 8 + (s >> 3);
  return s;
}

inline Position transformed(const Position& p, int symmetry) {
  Position q = p;
  for (int i = 0; i < p.n; ++i) q.sq[i] = transform(p.sq[i], symmetry);
  if (p.sqEnP != noEnPassant) q.sqEnP = transform(p.sqEnP, symmetry);
  return q;
}

inline bool onOneLongDiagonal(int a, int b) {
  bool main = (a & 7) == (a >> 3) && (b & 7) == (b >> 3);
  bool anti = (a & 7) + (a >> 3) == 7 && (b & 7) + (b >> 3) == 7;
  return main || anti;
}

// ---------------------------------------------------------------------------
// Enumeration of the legal positions of a table side over given king
// squares (mover king, other king); like men in ascending square order, and
// with pawns on both sides every en passant variant as well.

struct KingSquares {
  int mover, other;
};

template <class Visit>
void enumerateMen(Position& p, int i, uint64_t occupied, int side, const std::vector<int>& kinds,
                  const std::vector<bool>& firsts, Visit& visit) {
  if (i == static_cast<int>(kinds.size())) {
    if (!legal(p, side)) return;
    visit(p);
    // En passant variants: the side not to move's pawn that just stepped.
    const bool moverFirst = side == 0;
    for (int v = 2; v < p.n; ++v) {
      if (p.kind[v] != kTypePawn || p.firstSide[v] == moverFirst) continue;
      int rank = p.sq[v] >> 3;
      if (rank != (moverFirst ? 4 : 3)) continue;
      p.sqEnP = p.sq[v] + (moverFirst ? 8 : -8);
      if (legal(p, side)) visit(p);
      p.sqEnP = noEnPassant;
    }
    return;
  }
  int kind = kinds[i];
  int from = kind == kTypePawn ? 8 : 0, to = kind == kTypePawn ? 56 : 64;
  // Like men of one list in ascending order.
  if (i > 0 && kinds[i - 1] == kind && firsts[i - 1] == firsts[i]) from = std::max(from, p.sq[p.n - 1] + 1);
  for (int s = from; s < to; ++s) {
    if (occupied >> s & 1) continue;
    p.add(kind, s, firsts[i]);
    enumerateMen(p, i + 1, occupied | uint64_t(1) << s, side, kinds, firsts, visit);
    --p.n;
  }
}

template <class Visit>
void enumeratePositions(const std::string& name, int side, const std::vector<KingSquares>& kings, Visit visit) {
  TableMen men = menOfName(name);
  std::vector<int> kinds;
  std::vector<bool> firsts;
  for (int k : men.first) kinds.push_back(k), firsts.push_back(true);
  for (int k : men.second) kinds.push_back(k), firsts.push_back(false);
  for (KingSquares k : kings) {
    Position p;
    p.add(kindKing, side == 0 ? k.mover : k.other, true);
    p.add(kindKing, side == 0 ? k.other : k.mover, false);
    if (!attacks(kindKing, true, k.mover, k.other, 0) && k.mover != k.other)
      enumerateMen(p, 0, uint64_t(1) << k.mover | uint64_t(1) << k.other, side, kinds, firsts, visit);
  }
}

// The same over one slice of a king pair: each man (the first list's men,
// then the second's, in the order of the table name) on the squares of its
// own set.  Like men with one set stand in ascending order; like men must
// otherwise have disjoint sets.
template <class Visit>
void enumerateSliceMen(Position& p, int i, uint64_t occupied, int side, const std::vector<int>& kinds,
                       const std::vector<bool>& firsts, const std::vector<std::vector<int>>& squares, Visit& visit) {
  if (i == static_cast<int>(kinds.size())) {
    if (!legal(p, side)) return;
    visit(p);
    const bool moverFirst = side == 0;
    for (int v = 2; v < p.n; ++v) {
      if (p.kind[v] != kTypePawn || p.firstSide[v] == moverFirst || p.sq[v] >> 3 != (moverFirst ? 4 : 3)) continue;
      p.sqEnP = p.sq[v] + (moverFirst ? 8 : -8);
      if (legal(p, side)) visit(p);
      p.sqEnP = noEnPassant;
    }
    return;
  }
  const bool ascending = i > 0 && kinds[i - 1] == kinds[i] && firsts[i - 1] == firsts[i] && squares[i - 1] == squares[i];
  for (int s : squares[i]) {
    if ((occupied >> s & 1) || (ascending && s < p.sq[p.n - 1])) continue;
    p.add(kinds[i], s, firsts[i]);
    enumerateSliceMen(p, i + 1, occupied | uint64_t(1) << s, side, kinds, firsts, squares, visit);
    --p.n;
  }
}

template <class Visit>
void enumerateSlice(const std::string& name, int side, KingSquares k, const std::vector<std::vector<int>>& squares,
                    Visit visit) {
  TableMen men = menOfName(name);
  std::vector<int> kinds;
  std::vector<bool> firsts;
  for (int m : men.first) kinds.push_back(m), firsts.push_back(true);
  for (int m : men.second) kinds.push_back(m), firsts.push_back(false);
  Position p;
  p.add(kindKing, side == 0 ? k.mover : k.other, true);
  p.add(kindKing, side == 0 ? k.other : k.mover, false);
  if (!attacks(kindKing, true, k.mover, k.other, 0) && k.mover != k.other)
    enumerateSliceMen(p, 0, uint64_t(1) << k.mover | uint64_t(1) << k.other, side, kinds, firsts, squares, visit);
}

// Every king pair, and the pairs of the normalised domain: the mover's king
// on files a-d (with pawns), or in the triangle with the other king on or
// below the diagonal when it stands on it (without pawns).
inline std::vector<KingSquares> allKingSquares() {
  std::vector<KingSquares> v;
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) v.push_back({a, b});
  return v;
}

inline std::vector<KingSquares> domainKingSquares(bool pawns) {
  std::vector<KingSquares> v;
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) {
      int af = a & 7, ar = a >> 3;
      bool in = pawns ? af <= 3 : (af <= 3 && ar <= af && (ar != af || (b & 7) >= (b >> 3)));
      if (in) v.push_back({a, b});
    }
  return v;
}

// Are the kings of the position in the normalised domain?
inline bool inDomain(const Position& p, int side, bool pawns) {
  int k1 = p.sq[side], k2 = p.sq[1 - side];
  int f = k1 & 7, r = k1 >> 3;
  if (pawns) return f <= 3;
  return f <= 3 && r <= f && (r != f || (k2 & 7) >= (k2 >> 3));
}

inline std::string describe(const Position& p) {
  std::string text;
  for (int i = 0; i < p.n; ++i) {
    text += p.firstSide[i] ? "w" : "b";
    text += "?PNBRQK"[p.kind[i]];
    text += char('a' + (p.sq[i] & 7));
    text += char('1' + (p.sq[i] >> 3));
    text += ' ';
  }
  if (p.sqEnP != noEnPassant) text += "ep " + std::to_string(p.sqEnP);
  return text;
}

// Every position of the normalised domain gets its own number below the
// length, and the largest is the length - 1.
inline void checkDomain(const TablebaseDescriptor& row, int side) {
  const bool pawns = menOfName(row.name).pawns;
  const uint64_t length = row.m_rgcbLength[side];
  std::vector<bool> seen(length);
  uint64_t largest = 0;
  int failures = 0;
  enumeratePositions(row.name, side, domainKingSquares(pawns), [&](const Position& p) {
    uint64_t index = indexOf(row, side, p);
    if (index >= length || seen[index]) {
      if (++failures <= 5) ADD_FAILURE() << row.name << " side " << side << ": " << describe(p) << " -> " << index;
      return;
    }
    seen[index] = true;
    largest = std::max(largest, index);
  });
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(largest + 1, length) << row.name << " side " << side;
}

}  // namespace tbtest
