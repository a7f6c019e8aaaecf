// Retrograde analysis of one table.  Every legal position of the table
// (White holding the first-named men; the calculators fold the colour
// reversals and board symmetries onto the same entries) is enumerated
// once and keeps a representative.  A forward pass over the legal moves
// finds the mates, the stalemates, the values that captures and
// promotions reach in smaller tables, and the number of distinct entries
// each position's other moves lead to.  Then the entries are settled in
// order of their distance in plies: a position lost at ply p makes each
// predecessor a win at ply p + 1; a position won at ply p counts down its
// predecessors' open successors, and a predecessor whose successors are
// all won is lost one ply after the longest of them.  Predecessors come
// from taking back the moves of the side that just moved.
//
// Positions are only the squares of their men: moves, take-backs and
// checks come from the engine's attack tables, and the table's calculator
// numbers a position straight from its squares, with no board set up.
#include "tablebases/tbgen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "board/board.h"
#include "platform/platform.h"
#include "tablebases/egtb_index.h"
#include "tablebases/egtb_runtime.h"
#include "tablebases/tbencode.h"

namespace {

constexpr int kMaxMen = 4;
constexpr int8_t kUnknownByte = 127;

enum State : uint8_t { kOpen, kWon, kLost, kDrawn };

// Plies to the mate of a stored byte, from the side to move's view:
// positive a win, negative a loss (-0 cannot be told apart from a draw,
// so a mate on the board is kMatedNow).
constexpr int kMatedNow = -1000;
int pliesOfByte(int8_t b, bool& decided) {
  decided = b != 0 && b != kUnknownByte;
  if (b > 0) return 2 * (127 - b) - 1;  // win in n moves: 2n - 1 plies
  if (b < 0) return b == -126 ? kMatedNow : -2 * (b + 126);
  return 0;
}
int8_t byteOfWin(int plies) { return static_cast<int8_t>(127 - (plies + 1) / 2); }
int8_t byteOfLoss(int plies) { return static_cast<int8_t>(plies / 2 - 126); }

int kindCode(char letter) {
  switch (letter) {
    case 'p': return kPawn;
    case 'n': return kKnight;
    case 'b': return kBishop;
    case 'r': return kRook;
    default: return kQueen;
  }
}

// A position packed: six bits per man (kings first, then the table's men in
// name order), the side to move, the en passant square.
uint64_t pack(const int* squares, int men, int side, int ep) {
  uint64_t v = 0;
  for (int i = 0; i < men; ++i) v |= uint64_t(squares[i]) << (6 * i);
  return v | uint64_t(side) << 40 | uint64_t(ep) << 41;
}

}  // namespace

struct TableGenerator::Work {
  const TableGenerator& owner;
  int iTb;
  const TablebaseDescriptor& row;
  int men = 0;               // kings included
  int kinds[kMaxMen + 2] = {};  // signed board codes in packing order
  std::vector<int8_t>* out;  // bytes of the two file sides
  int fileSides;
  bool pawns;
  // Per file side and entry.
  std::vector<uint64_t> rep[2];
  // The entry whose state stands for this one: the lowest entry among the
  // position's symmetric images.  The calculators give a few symmetric
  // positions (both kings on the long diagonal) two entries; the analysis
  // runs over these roots, so each position class is one node.  Most
  // entries are their own root: a bit marks the others, whose roots are
  // listed in entry order.
  std::vector<uint64_t> sharedRootBits[2];
  std::vector<std::pair<uint64_t, uint64_t>> sharedRoots[2];
  // What the analysis knows of an entry, in one record so that a visit to
  // a predecessor touches one cache line.
  struct Node {
    State state = kOpen;
    uint8_t open = 0;       // distinct successors in the table not yet won
    bool escape = false;    // a capture or promotion wins or draws
    int16_t plies = 0;      // to the mate, once won or lost
    int16_t longest = 0;    // the longest loss among the settled successors
  };
  std::vector<Node> nodes[2];
  std::vector<std::vector<uint64_t>> queue;  // by ply: file side << 40 | entry

  // Each man's colour and kind, and its slot in its colour's square list
  // (like men follow each other in name order and take consecutive slots).
  int colourOf[kMaxMen + 2], kindOf[kMaxMen + 2], slotOf[kMaxMen + 2];
  bool likeNext[kMaxMen + 2] = {};  // man i and man i + 1 are like men

  Work(const TableGenerator& g, int t, std::vector<int8_t>* o)
      : owner(g), iTb(t), row(tablebaseDescriptors[t]), out(o) {
    fileSides = (row.flags & sameMaterial) ? 1 : 2;
    pawns = std::strchr(row.name, 'p') != nullptr;
    kinds[0] = kKing;
    kinds[1] = -kKing;
    men = 2;
    int colour = 1;
    for (const char* p = row.name + 1; *p && men < kMaxMen; ++p) {
      if (*p == 'k') {
        colour = -1;
        continue;
      }
      kinds[men++] = colour * kindCode(*p);
    }
    for (int i = 0; i < men; ++i) {
      colourOf[i] = kinds[i] > 0 ? kWhite : kBlack;
      kindOf[i] = kinds[i] > 0 ? kinds[i] : -kinds[i];
      slotOf[i] = kindOf[i] == kKing ? kSlotKing : listSlotOf(kindOf[i]);
      if (i > 2 && kinds[i] == kinds[i - 1]) {
        slotOf[i] = slotOf[i - 1] + 1;
        likeNext[i - 1] = true;
      }
    }
  }

  static int listSlotOf(int kind) {
    switch (kind) {
      case kPawn: return kSlotPawn;
      case kKnight: return kSlotKnight;
      case kBishop: return kSlotBishop;
      case kRook: return kSlotRook;
      default: return kSlotQueen;
    }
  }

  // ---- The men on their squares, without a board position.  A man on
  // square 64 has been captured (squareBit[64] is empty).

  Bitboard occupancyOf(const int* squares) const {
    Bitboard b = 0;
    for (int i = 0; i < men; ++i) b |= squareBit[squares[i]];
    return b;
  }

  // The squares a slider of `kind` on s reaches over the occupied squares
  // (the first man in each direction included).
  static Bitboard sliderReach(int kind, int s, Bitboard occupied) {
    Bitboard rays = 0;
    if (movesDiagonally(kind)) rays |= bishopRays[s];
    if (movesStraight(kind)) rays |= rookRays[s];
    Bitboard reach = 0;
    for (Bitboard b = rays; b; b &= squareClear[FirstOne(b)]) {
      const int t = FirstOne(b);
      if (!(betweenSquares[s][t] & occupied)) reach |= squareBit[t];
    }
    return reach;
  }

  // True when a man of `colour` attacks the square.
  bool attacked(const int* squares, Bitboard occupied, int colour, int target) const {
    const Bitboard bit = squareBit[target];
    for (int i = 0; i < men; ++i) {
      const int s = squares[i];
      if (colourOf[i] != colour || s == 64) continue;
      switch (kindOf[i]) {
        case kKing:
          if (kingAttacks[s] & bit) return true;
          break;
        case kKnight:
          if (knightAttacks[s] & bit) return true;
          break;
        case kPawn:
          if ((colour == kWhite ? whitePawnAttacks[s] : blackPawnAttacks[s]) & bit) return true;
          break;
        default: {
          const int d = direction[s][target];
          const bool straight = d == 1 || d == -1 || d == 8 || d == -8;
          if (d && (straight ? movesStraight(kindOf[i]) : movesDiagonally(kindOf[i])) &&
              !(betweenSquares[s][target] & occupied))
            return true;
        }
      }
    }
    return false;
  }

  bool pawnOnLastRanks(const int* squares) const {
    for (int i = 2; i < men; ++i)
      if (kindOf[i] == kPawn && (rankOf(squares[i]) == 0 || rankOf(squares[i]) == 7)) return true;
    return false;
  }

  // The side not to move is not in check.
  bool legalWithSideToMove(const int* squares, Bitboard occupied, int side) const {
    return !attacked(squares, occupied, side, squares[side == kWhite ? 1 : 0]);
  }

  // The en passant squares a position with `side` to move may carry (the
  // other side has just stepped a pawn two squares, and a pawn of `side`
  // stands beside it), in ascending order.
  int epCandidates(const int* squares, Bitboard occupied, int side, int* eps) const {
    int n = 0;
    const int fourth = side == kWhite ? 4 : 3;  // their pawn's fourth rank
    Bitboard ours = 0;
    for (int i = 2; i < men; ++i)
      if (kindOf[i] == kPawn && colourOf[i] == side) ours |= squareBit[squares[i]];
    for (int i = 2; i < men; ++i) {
      const int s = squares[i];
      if (kindOf[i] != kPawn || colourOf[i] == side || rankOf(s) != fourth) continue;
      const int passed = side == kWhite ? s + 8 : s - 8;
      const int start = side == kWhite ? s + 16 : s - 16;
      if ((occupied & squareBit[passed]) || (occupied & squareBit[start])) continue;
      const bool beside = (fileOf(s) > 0 && (ours & squareBit[s - 1])) || (fileOf(s) < 7 && (ours & squareBit[s + 1]));
      if (beside) {
        int k = n++;
        for (; k > 0 && eps[k - 1] > passed; --k) eps[k] = eps[k - 1];
        eps[k] = passed;
      }
    }
    return n;
  }

  // The entry of a position of this table straight from the calculator:
  // White holds the first-named men.  False beyond the side's length.
  bool entryOf(const int* squares, int side, int ep, int& fileSide, uint64_t& index) const {
    SquareList first{}, second{};
    for (int i = 0; i < men; ++i) (colourOf[i] == kWhite ? first : second).sq[slotOf[i]] = squares[i];
    for (int i = 2; i + 1 < men; ++i) {
      if (!likeNext[i]) continue;
      SquareList& list = colourOf[i] == kWhite ? first : second;
      if (list.sq[slotOf[i]] > list.sq[slotOf[i] + 1]) std::swap(list.sq[slotOf[i]], list.sq[slotOf[i] + 1]);
    }
    const int tableSide = side == kWhite ? 0 : 1;
    index = row.indexFn[tableSide](&first, &second, ep ? ep : noEnPassant, 0);
    fileSide = fileSides == 1 ? 0 : tableSide;
    return index < rep[fileSide].size();
  }

  void unpack(uint64_t v, int* squares, int& side, int& ep) const {
    for (int i = 0; i < men; ++i) squares[i] = static_cast<int>((v >> (6 * i)) & 63);
    side = static_cast<int>((v >> 40) & 1);
    ep = static_cast<int>((v >> 41) & 127);
  }

  // The eight symmetries of the board: bit 0 mirrors the files, bit 1 the
  // ranks, bit 2 reflects in the a1-h8 diagonal (after the mirrors).
  static constexpr int kTranspose = 4, kAntiTranspose = 7;
  static int transformSquare(int s, int g) {
    int f = s & 7, r = s >> 3;
    if (g & 1) f = 7 - f;
    if (g & 2) r = 7 - r;
    if (g & 4) std::swap(f, r);
    return r * 8 + f;
  }

  void computeRoots() {
    const int colourings = (row.flags & sameMaterial) ? 2 : 1;
    for (int fs = 0; fs < fileSides; ++fs) {
      sharedRoots[fs].clear();
      if (pawns) continue;  // with pawns every position has one entry
      sharedRootBits[fs].assign((rep[fs].size() + 63) / 64, 0);
      for (uint64_t index = 0; index < rep[fs].size(); ++index) {
        const uint64_t self = uint64_t(fs) << 40 | index;
        uint64_t best = self;
        if (rep[fs][index] == ~uint64_t(0)) continue;
        int squares[kMaxMen + 2], side, ep;
        unpack(rep[fs][index], squares, side, ep);
        // Only with both kings on the diagonal (in the quarter of the king
        // to move) is a position's mirror image in that diagonal numbered
        // apart; in a table of like sides, so may be the position with the
        // colours exchanged.
        const int k1 = squares[side == kWhite ? 0 : 1], k2 = squares[side == kWhite ? 1 : 0];
        const int q = quadrantMirrorMask[k1];
        const bool diagonal = !offDiagonal[k1 ^ q] && !offDiagonal[k2 ^ q];
        if (!diagonal && colourings == 1) continue;
        for (int c = 0; c < colourings; ++c) {
          int base[kMaxMen + 2];
          std::memcpy(base, squares, sizeof base);
          int imageSide = side;
          if (c == 1) {
            // Colours exchanged: the men of both sides are alike.
            const int half = (men - 2) / 2;
            base[0] = squares[1];
            base[1] = squares[0];
            for (int i = 0; i < half; ++i) {
              base[2 + i] = squares[2 + half + i];
              base[2 + half + i] = squares[2 + i];
            }
            imageSide ^= 1;
          }
          for (int g = 0; g < 8; ++g) {
            int image[kMaxMen + 2];
            for (int i = 0; i < men; ++i) image[i] = transformSquare(base[i], g);
            int ifs;
            uint64_t ii;
            if (entryOf(image, imageSide, 0, ifs, ii)) best = std::min(best, uint64_t(ifs) << 40 | ii);
          }
        }
        if (best != self) {
          sharedRootBits[fs][index >> 6] |= uint64_t(1) << (index & 63);
          sharedRoots[fs].emplace_back(index, best);
        }
      }
    }
    // A root's own root is itself (all images share the lowest entry).
  }

  uint64_t rootOf(int fs, uint64_t index) const {
    if (sharedRoots[fs].empty() || !(sharedRootBits[fs][index >> 6] >> (index & 63) & 1))
      return uint64_t(fs) << 40 | index;
    const auto& roots = sharedRoots[fs];
    auto at = std::lower_bound(roots.begin(), roots.end(), std::make_pair(index, uint64_t(0)));
    return at->second;
  }

  void push(int ply, uint64_t node) {
    if (static_cast<size_t>(ply) >= queue.size()) queue.resize(ply + 1);
    queue[ply].push_back(node);
  }

  void push(int ply, int fileSide, uint64_t index) {
    if (static_cast<size_t>(ply) >= queue.size()) queue.resize(ply + 1);
    queue[ply].push_back(uint64_t(fileSide) << 40 | index);
  }

  void enumerate() {
    for (int s = 0; s < fileSides; ++s) {
      const uint64_t n = row.m_rgcbLength[s];
      rep[s].assign(n, ~uint64_t(0));
      nodes[s].assign(n, Node{});
    }
    // The calculators bring the king of the side to move into a1-d4 (below
    // the diagonal) without pawns, onto files a-d with them: positions with
    // that king elsewhere have the same entries as one of these.
    int squares[kMaxMen + 2];
    const int others = men - 2;
    const uint64_t placements = uint64_t(1) << (6 * others);
    for (int side = 0; side < 2; ++side) {
      const int mover = side == kWhite ? 0 : 1;
      for (int k1 = 0; k1 < 64; ++k1) {
        if (pawns ? (k1 & 7) > 3 : !kingTriangle[k1]) continue;
        for (int k2 = 0; k2 < 64; ++k2) {
          if (!kingsApart(k1, k2)) continue;
          squares[mover] = k1;
          squares[1 - mover] = k2;
          for (uint64_t code = 0; code < placements; ++code) {
            Bitboard used = squareBit[k1] | squareBit[k2];
            bool clash = false;
            for (int i = 0; i < others && !clash; ++i) {
              const int sq = static_cast<int>((code >> (6 * i)) & 63);
              clash = (used & squareBit[sq]) != 0;
              used |= squareBit[sq];
              squares[2 + i] = sq;
            }
            if (clash || pawnOnLastRanks(squares) || !legalWithSideToMove(squares, used, side)) continue;
            int eps[4];
            const int epCount = epCandidates(squares, used, side, eps);
            for (int e = -1; e < epCount; ++e) {
              const int ep = e < 0 ? 0 : eps[e];
              int fs;
              uint64_t index;
              if (!entryOf(squares, side, ep, fs, index)) continue;
              if (rep[fs][index] == ~uint64_t(0)) rep[fs][index] = pack(squares, men, side, ep);
            }
          }
        }
      }
    }
  }

  // The value a move out of this table reaches (the men on `squares` with
  // the kinds `kindsNow`, a man on square 64 captured): from the side to
  // move there, in plies (0 a draw), `decided` false for a draw.
  int outsideValue(const int* squares, const int* kindsNow, int side, bool& decided) const {
    SquareList lists[2] = {};  // Black's, White's
    int counts[10] = {};
    for (int i = 0; i < men; ++i) {
      if (squares[i] == 64) continue;
      const int colour = kindsNow[i] > 0 ? kWhite : kBlack;
      const int kind = kindsNow[i] > 0 ? kindsNow[i] : -kindsNow[i];
      SquareList& list = lists[colour];
      if (kind == kKing) {
        list.sq[kSlotKing] = squares[i];
        continue;
      }
      // Like men in ascending square order.
      const int base = listSlotOf(kind);
      int& count = counts[(colour == kWhite ? 0 : 5) + base / 3];
      int k = count++;
      for (; k > 0 && list.sq[base + k - 1] > squares[i]; --k) list.sq[base + k] = list.sq[base + k - 1];
      list.sq[base + k] = squares[i];
    }
    TbLocation at;
    decided = false;
    if (!locateByNameInLists(&lists[kWhite], &lists[kBlack], counts, side, 0, &at)) return 0;  // bare kings
    const std::vector<int8_t>& bytes = owner.bytes(at.iTb, at.fileSide);
    if (at.index >= bytes.size()) return 0;
    return pliesOfByte(bytes[at.index], decided);
  }

  // Every legal move of the side to move, handed to visit(squares after
  // the move, man moved, captured man or -1, promotion kind or 0, en
  // passant square after it); returns their number.
  template <class Visit>
  int forEachLegalMove(const int* squares, int side, int ep, Visit&& visit) const {
    const Bitboard occupied = occupancyOf(squares);
    Bitboard own = 0;
    int manOn[65];
    for (int i = 0; i < men; ++i) {
      manOn[squares[i]] = i;
      if (colourOf[i] == side) own |= squareBit[squares[i]];
    }
    const Bitboard enemies = occupied & ~own;
    Bitboard enemyPawns = 0;
    for (int i = 2; i < men; ++i)
      if (kindOf[i] == kPawn && colourOf[i] != side) enemyPawns |= squareBit[squares[i]];
    const int ownKing = side == kWhite ? 0 : 1;
    const int up = side == kWhite ? 8 : -8;
    int sq[kMaxMen + 2];
    std::memcpy(sq, squares, sizeof sq);
    int legal = 0;
    auto tryMove = [&](int man, int to, int victimSquare, int promotion, int nextEp) {
      const int from = sq[man];
      const int victim = victimSquare < 0 ? -1 : manOn[victimSquare];
      sq[man] = to;
      if (victim >= 0) sq[victim] = 64;
      const Bitboard after =
          (occupied ^ squareBit[from] ^ (victim >= 0 ? squareBit[victimSquare] : 0)) | squareBit[to];
      if (!attacked(sq, after, side ^ 1, sq[ownKing])) {
        ++legal;
        visit(sq, man, victim, promotion, nextEp);
      }
      sq[man] = from;
      if (victim >= 0) sq[victim] = victimSquare;
    };
    for (int man = 0; man < men; ++man) {
      if (colourOf[man] != side) continue;
      const int s = squares[man];
      const int kind = kindOf[man];
      if (kind == kPawn) {
        const Bitboard attacks = side == kWhite ? whitePawnAttacks[s] : blackPawnAttacks[s];
        const bool promotes = rankOf(s + up) == 0 || rankOf(s + up) == 7;
        auto pawnMove = [&](int to, int victimSquare) {
          if (!promotes) {
            tryMove(man, to, victimSquare, 0, 0);
            return;
          }
          for (int promotion : {kQueen, kRook, kBishop, kKnight}) tryMove(man, to, victimSquare, promotion, 0);
        };
        for (Bitboard b = attacks & enemies; b; b &= squareClear[FirstOne(b)]) pawnMove(FirstOne(b), FirstOne(b));
        if (ep && (attacks & squareBit[ep])) tryMove(man, ep, ep - up, 0, 0);
        if (occupied & squareBit[s + up]) continue;
        pawnMove(s + up, -1);
        const int secondRank = side == kWhite ? 1 : 6;
        if (rankOf(s) == secondRank && !(occupied & squareBit[s + 2 * up])) {
          // A double step next to an enemy pawn leaves an en passant square.
          const int to = s + 2 * up;
          tryMove(man, to, -1, 0, (adjacentSquares[to] & enemyPawns) ? s + up : 0);
        }
        continue;
      }
      Bitboard reach;
      switch (kind) {
        case kKing: reach = kingAttacks[s]; break;
        case kKnight: reach = knightAttacks[s]; break;
        default: reach = sliderReach(kind, s, occupied); break;
      }
      for (Bitboard b = reach & ~own; b; b &= squareClear[FirstOne(b)]) {
        const int to = FirstOne(b);
        tryMove(man, to, (enemies & squareBit[to]) ? to : -1, 0, 0);
      }
    }
    return legal;
  }

  // Whether two moves of the side to move can lead to positions of one
  // class (one root).  They can only when a symmetry of the board maps
  // one onto the other, and that symmetry leaves the other side's men,
  // which the moves do not touch, where they stand (as a set): with pawns
  // the only symmetry is the file mirror, which moves every square; else
  // only the reflections in the long diagonals leave a square (the other
  // king's) in place.  Otherwise every move reaches a class of its own,
  // and the moves need no entries to be counted.
  bool movesMayMeet(const int* squares, int side) const {
    if (pawns) return false;
    for (int g : {kTranspose, kAntiTranspose}) {
      bool kept = true;
      for (int i = 0; i < men && kept; ++i) {
        if (colourOf[i] == side) continue;
        const int image = transformSquare(squares[i], g);
        kept = false;
        for (int j = 0; j < men; ++j)
          if (kinds[j] == kinds[i] && squares[j] == image) kept = true;
      }
      if (kept) return true;
    }
    return false;
  }

  void forwardPass() {
    std::vector<uint64_t> inside;
    for (int fs = 0; fs < fileSides; ++fs) {
      for (uint64_t index = 0; index < rep[fs].size(); ++index) {
        if (rep[fs][index] == ~uint64_t(0) || rootOf(fs, index) != (uint64_t(fs) << 40 | index)) continue;
        int squares[kMaxMen + 2], side, ep;
        unpack(rep[fs][index], squares, side, ep);
        inside.clear();
        const bool mayMeet = movesMayMeet(squares, side);
        size_t insideMoves = 0;
        int bestWin = -1, longestLoss = 0;
        bool drawEscape = false;
        const int n = forEachLegalMove(squares, side, ep, [&](const int* next, int man, int victim, int promotion,
                                                               int nextEp) {
          if (victim >= 0 || promotion) {
            int kindsNow[kMaxMen + 2];
            std::memcpy(kindsNow, kinds, sizeof kindsNow);
            if (promotion) kindsNow[man] = kinds[man] > 0 ? promotion : -promotion;
            bool decided;
            int v = outsideValue(next, kindsNow, side ^ 1, decided);
            if (!decided) {
              drawEscape = true;
            } else if (v < 0) {  // the opponent is lost there
              const int lossPlies = v == kMatedNow ? 0 : -v;
              if (bestWin < 0 || lossPlies + 1 < bestWin) bestWin = lossPlies + 1;
            } else {
              longestLoss = std::max(longestLoss, v);
            }
          } else if (!mayMeet) {
            ++insideMoves;
          } else {
            int nfs;
            uint64_t nextIndex;
            if (entryOf(next, side ^ 1, nextEp, nfs, nextIndex)) inside.push_back(rootOf(nfs, nextIndex));
          }
        });
        Node& node = nodes[fs][index];
        if (n == 0) {
          if (attacked(squares, occupancyOf(squares), side ^ 1, squares[side == kWhite ? 0 : 1]))
            push(0, fs, index);
          else
            node.state = kDrawn;
          continue;
        }
        std::sort(inside.begin(), inside.end());
        const size_t distinct = mayMeet ? std::unique(inside.begin(), inside.end()) - inside.begin() : insideMoves;
        node.open = static_cast<uint8_t>(distinct);
        // A capture or promotion that wins, or draws, keeps the position
        // from being lost whatever its other moves come to.
        node.escape = drawEscape || bestWin > 0;
        node.longest = static_cast<int16_t>(longestLoss);
        if (bestWin > 0) push(bestWin, fs, index);
        else if (distinct == 0 && !drawEscape) push(longestLoss + 1, fs, index);
      }
    }
  }

  // The positions with `mover` to move that reach this one (the other
  // side to move, en passant square ep) with one move: the mover's men
  // taken back along their moves.  Captures and promotions lead out of the
  // table, so they are never taken back.
  void predecessors(const int* squares, int ep, int mover, std::vector<uint64_t>& found) const {
    found.clear();
    const Bitboard occupied = occupancyOf(squares);
    const Bitboard empty = ~occupied;
    const int forward = mover == kWhite ? 8 : -8;
    Bitboard enemyPawns = 0;
    for (int i = 2; i < men; ++i)
      if (kindOf[i] == kPawn && colourOf[i] != mover) enemyPawns |= squareBit[squares[i]];
    int sq[kMaxMen + 2];
    std::memcpy(sq, squares, sizeof sq);
    const int theirKing = mover == kWhite ? 1 : 0;
    auto addBoard = [&](int man, int from) {
      const int to = sq[man];
      sq[man] = from;
      const Bitboard before = occupied ^ squareBit[to] ^ squareBit[from];
      if (!attacked(sq, before, mover, sq[theirKing])) {
        int eps[4];
        const int epCount = epCandidates(sq, before, mover, eps);
        for (int e = -1; e < epCount; ++e) {
          int fs;
          uint64_t index;
          if (entryOf(sq, mover, e < 0 ? 0 : eps[e], fs, index)) found.push_back(rootOf(fs, index));
        }
      }
      sq[man] = to;
    };
    for (int man = 0; man < men; ++man) {
      if (colourOf[man] != mover) continue;
      const int s = squares[man];
      const int kind = kindOf[man];
      if (ep) {
        // Only the double step that made the en passant square.
        if (kind == kPawn && s == ep + forward) addBoard(man, ep - forward);
        continue;
      }
      Bitboard from = 0;
      switch (kind) {
        case kKing: from = kingAttacks[s]; break;
        case kKnight: from = knightAttacks[s]; break;
        case kPawn: {
          const int back = s - forward;
          const int secondRank = mover == kWhite ? 1 : 6;
          if (rankOf(back) == 0 || rankOf(back) == 7 || !(empty & squareBit[back])) break;
          from = squareBit[back];
          const int start = back - forward;
          if (rankOf(back) == secondRank + (mover == kWhite ? 1 : -1) && (empty & squareBit[start])) {
            // A double step next to an enemy pawn would have left an en
            // passant square: such positions come from the one with it.
            const bool beside = (fileOf(s) > 0 && (enemyPawns & squareBit[s - 1])) ||
                                (fileOf(s) < 7 && (enemyPawns & squareBit[s + 1]));
            if (!beside) from |= squareBit[start];
          }
          break;
        }
        default: from = sliderReach(kind, s, occupied); break;
      }
      for (Bitboard b = from & empty; b; b &= squareClear[FirstOne(b)]) addBoard(man, FirstOne(b));
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
  }

  Node& nodeOf(uint64_t item) { return nodes[item >> 40][item & ((uint64_t(1) << 40) - 1)]; }

  void settle() {
    std::vector<uint64_t> preds;
    // The entries are visited in no useful order: their records are asked
    // for ahead of use, so that the memory reads overlap.
    constexpr size_t kAhead = 8;
    for (size_t ply = 0; ply < queue.size(); ++ply) {
      for (size_t q = 0; q < queue[ply].size(); ++q) {
        if (q + kAhead < queue[ply].size()) {
          const uint64_t later = queue[ply][q + kAhead];
          __builtin_prefetch(&nodeOf(later));
          __builtin_prefetch(&rep[later >> 40][later & ((uint64_t(1) << 40) - 1)]);
        }
        const uint64_t item = queue[ply][q];
        const int fs = static_cast<int>(item >> 40);
        const uint64_t index = item & ((uint64_t(1) << 40) - 1);
        Node& node = nodes[fs][index];
        if (node.state != kOpen) continue;
        const bool won = ply & 1;
        node.state = won ? kWon : kLost;
        node.plies = static_cast<int16_t>(ply);
        int squares[kMaxMen + 2], side, ep;
        unpack(rep[fs][index], squares, side, ep);
        predecessors(squares, ep, side ^ 1, preds);
        for (uint64_t pr : preds) __builtin_prefetch(&nodeOf(pr));
        for (uint64_t pr : preds) {
          Node& pred = nodeOf(pr);
          if (pred.state != kOpen) continue;
          if (!won) {
            push(static_cast<int>(ply) + 1, pr);
          } else {
            pred.longest = std::max<int16_t>(pred.longest, static_cast<int16_t>(ply));
            if (pred.open > 0 && --pred.open == 0 && !pred.escape) push(pred.longest + 1, pr);
          }
        }
      }
      std::vector<uint64_t>().swap(queue[ply]);
    }
  }

  void store() {
    for (int fs = 0; fs < fileSides; ++fs) {
      std::vector<int8_t>& b = out[fs];
      b.assign(rep[fs].size(), kUnknownByte);
      for (uint64_t i = 0; i < rep[fs].size(); ++i) {
        if (rep[fs][i] == ~uint64_t(0)) continue;
        const uint64_t r = rootOf(fs, i);
        const Node& node = nodes[r >> 40][r & ((uint64_t(1) << 40) - 1)];
        switch (node.state) {
          case kWon: b[i] = byteOfWin(node.plies); break;
          case kLost: b[i] = byteOfLoss(node.plies); break;
          default: b[i] = 0; break;
        }
      }
    }
  }
};

TableGenerator::TableGenerator() {
  initBoardTables();
  initIndexTables();
}

TableGenerator::~TableGenerator() = default;

const std::vector<int8_t>& TableGenerator::bytes(int iTb, int side) const {
  static const std::vector<int8_t> none;
  auto it = tables_.find(iTb);
  if (it == tables_.end()) return none;
  if (tablebaseDescriptors[iTb].flags & sameMaterial) side = 0;
  return it->second.bytes[side];
}

int TableGenerator::longestWin(int iTb, int side) const {
  int longest = 0;
  for (int8_t b : bytes(iTb, side))
    if (b > 0 && b != kUnknownByte) longest = std::max(longest, 127 - b);
  return longest;
}

bool TableGenerator::generate(const std::string& name, std::string& error) {
  for (int row = 1; row < tablebaseRowsInUse(); ++row)
    if (name == tablebaseDescriptors[row].name) return build(row, error);
  error = "no table named " + name;
  return false;
}

bool TableGenerator::build(int iTb, std::string& error) {
  if (tables_.count(iTb)) return true;
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  const int men = static_cast<int>(std::strlen(row.name));
  if (men > kMaxMen || !row.indexFn[0] || !row.indexFn[1]) {
    error = std::string("cannot generate ") + row.name + ": at most four men";
    return false;
  }
  // The smaller tables first: every man captured, every pawn promoted.
  const std::string name = row.name;
  for (size_t i = 1; i < name.size(); ++i) {
    if (name[i] == 'k') continue;
    std::vector<std::string> next;
    std::string captured = name.substr(0, i) + name.substr(i + 1);
    next.push_back(captured);
    if (name[i] == 'p')
      for (char promoted : {'q', 'r', 'b', 'n'}) next.push_back(name.substr(0, i) + promoted + name.substr(i + 1));
    for (std::string n : next) {
      // Men of a side are written highest first: q r b n p.
      const size_t k2 = n.find('k', 1);
      auto order = [](char c) { return std::string("qrbnp").find(c); };
      std::sort(n.begin() + 1, n.begin() + k2, [&](char a, char b) { return order(a) < order(b); });
      std::sort(n.begin() + k2 + 1, n.end(), [&](char a, char b) { return order(a) < order(b); });
      std::string swapped = "k";
      swapped.append(n, k2 + 1).append(n, 0, k2);
      for (int r = 1; r < tablebaseRowsInUse(); ++r)
        if (n == tablebaseDescriptors[r].name || swapped == tablebaseDescriptors[r].name) {
          if (!build(r, error)) return false;
          break;
        }
    }
  }
  Table& table = tables_[iTb];
  {
    Work work(*this, iTb, table.bytes);
    work.enumerate();
    work.computeRoots();
    work.forwardPass();
    work.settle();
    work.store();
  }
  return true;
}

bool TableGenerator::write(int iTb, const std::string& directory, bool raw, bool compressed,
                           std::string& error) const {
  const TablebaseDescriptor& row = tablebaseDescriptors[iTb];
  const int sides = (row.flags & sameMaterial) ? 1 : 2;
  for (int side = 0; side < sides; ++side) {
    const std::vector<int8_t>& b = bytes(iTb, side);
    const std::string name = platform::joinPath(directory, std::string(row.name) + (side == 0 ? ".nbw" : ".nbb"));
    auto writeFile = [&](const std::string& file, const void* data, size_t size) {
      std::FILE* f = std::fopen(file.c_str(), "wb");
      bool ok = f && std::fwrite(data, 1, size, f) == size;
      if (f && std::fclose(f) != 0) ok = false;
      if (!ok) error = "cannot write " + file;
      return ok;
    };
    if (raw && !writeFile(name, b.data(), b.size())) return false;
    if (compressed) {
      const std::vector<uint8_t> image =
          encodeCompressedTable(reinterpret_cast<const uint8_t*>(b.data()), b.size());
      if (image.empty()) {
        error = "cannot compress " + name;
        return false;
      }
      if (!writeFile(name + ".emd", image.data(), image.size())) return false;
    }
  }
  return true;
}
