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
// Each pass runs on several threads (the entries in runs, a ply's queue in
// slices), and the tables come out as one thread would make them.
#include "tablebases/tbgen.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

#include "board/board.h"
#include "platform/files.h"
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

// A position as its place in the enumeration: the side to move, its king,
// the other king, the other men (six bits each, the first lowest), then
// the en passant square.  An entry keeps the position of lowest place as
// its representative, whichever worker finds it first.
constexpr int kPlacementBits = 24;
uint64_t placeOf(int side, int k1, int k2, uint64_t placement, int ep) {
  return (((uint64_t(side) << 6 | uint64_t(k1)) << 6 | uint64_t(k2)) << kPlacementBits | placement) << 7 | uint64_t(ep);
}
constexpr uint64_t kNoPlace = ~uint64_t(0);

// The threads the analysis runs on: one per processor, at most eight
// (beyond that the memory it waits on is the limit).
int workerCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n > 8 ? 8 : static_cast<int>(n);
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
  int workers = workerCount();
  // The representative of each entry (its place in the enumeration), per
  // file side.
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
  // Entries to settle, by ply: file side << 40 | entry.
  using Queue = std::vector<std::vector<uint64_t>>;
  Queue queue;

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

  // Runs fn(worker) for every worker at once, the calling thread being
  // worker 0, and waits for all.  A worker whose thread the system refuses
  // runs afterwards on the calling thread, so every share is still done.
  template <class Fn>
  void onWorkers(Fn&& fn) {
    std::vector<std::thread> threads;
    int started = 1;
    try {
      for (; started < workers; ++started) threads.emplace_back([&fn, w = started] { fn(w); });
    } catch (const std::system_error&) {
    }
    fn(0);
    for (std::thread& t : threads) t.join();
    for (int w = started; w < workers; ++w) fn(w);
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

  void unpack(uint64_t place, int* squares, int& side, int& ep) const {
    ep = static_cast<int>(place & 127);
    const uint64_t placement = (place >> 7) & ((uint64_t(1) << kPlacementBits) - 1);
    for (int i = 2; i < men; ++i) squares[i] = static_cast<int>((placement >> (6 * (i - 2))) & 63);
    side = static_cast<int>(place >> (7 + kPlacementBits + 12));
    const int mover = side == kWhite ? 0 : 1;
    squares[1 - mover] = static_cast<int>((place >> (7 + kPlacementBits)) & 63);
    squares[mover] = static_cast<int>((place >> (7 + kPlacementBits + 6)) & 63);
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

  // The root of an entry's representative, from its images.
  uint64_t rootFromImages(int fs, uint64_t index) const {
    const int colourings = (row.flags & sameMaterial) ? 2 : 1;
    const uint64_t self = uint64_t(fs) << 40 | index;
    uint64_t best = self;
    int squares[kMaxMen + 2], side, ep;
    unpack(rep[fs][index], squares, side, ep);
    // Only with both kings on the diagonal (in the quarter of the king
    // to move) is a position's mirror image in that diagonal numbered
    // apart; in a table of like sides, so may be the position with the
    // colours exchanged.
    const int k1 = squares[side == kWhite ? 0 : 1], k2 = squares[side == kWhite ? 1 : 0];
    const int q = quadrantMirrorMask[k1];
    const bool diagonal = !offDiagonal[k1 ^ q] && !offDiagonal[k2 ^ q];
    if (!diagonal && colourings == 1) return self;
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
    return best;
  }

  void computeRoots() {
    for (int fs = 0; fs < fileSides; ++fs) {
      sharedRoots[fs].clear();
      if (pawns) continue;  // with pawns every position has one entry
      const uint64_t size = rep[fs].size();
      sharedRootBits[fs].assign((size + 63) / 64, 0);
      // Each worker takes whole words of the bits, and lists its roots in
      // entry order.
      std::vector<std::vector<std::pair<uint64_t, uint64_t>>> found(workers);
      onWorkers([&](int worker) {
        const uint64_t words = sharedRootBits[fs].size();
        const uint64_t begin = std::min(size, words * worker / workers * 64);
        const uint64_t end = std::min(size, words * (worker + 1) / workers * 64);
        for (uint64_t index = begin; index < end; ++index) {
          if (rep[fs][index] == kNoPlace) continue;
          const uint64_t best = rootFromImages(fs, index);
          if (best == (uint64_t(fs) << 40 | index)) continue;
          sharedRootBits[fs][index >> 6] |= uint64_t(1) << (index & 63);
          found[worker].emplace_back(index, best);
        }
      });
      for (const auto& list : found) sharedRoots[fs].insert(sharedRoots[fs].end(), list.begin(), list.end());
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

  static void push(Queue& q, int ply, uint64_t item) {
    if (static_cast<size_t>(ply) >= q.size()) q.resize(ply + 1);
    q[ply].push_back(item);
  }

  // Appends what the workers queued, in the workers' order, and empties
  // their queues.
  void mergePending(std::vector<Queue>& pending) {
    for (Queue& q : pending) {
      if (q.size() > queue.size()) queue.resize(q.size());
      for (size_t ply = 0; ply < q.size(); ++ply) queue[ply].insert(queue[ply].end(), q[ply].begin(), q[ply].end());
      q.clear();
    }
  }

  // Every legal position with the king of the side to move where the
  // calculators bring it (into a1-d4, below the diagonal, without pawns;
  // onto files a-d with them): positions with that king elsewhere have the
  // same entries as one of these.  The workers take the squares of that
  // king one by one.
  void enumerate() {
    for (int s = 0; s < fileSides; ++s) {
      const uint64_t n = row.m_rgcbLength[s];
      rep[s].assign(n, kNoPlace);
      nodes[s].assign(n, Node{});
    }
    std::vector<std::pair<int, int>> kingSquares;  // side to move, its king
    for (int side = 0; side < 2; ++side)
      for (int k1 = 0; k1 < 64; ++k1)
        if (pawns ? (k1 & 7) <= 3 : kingTriangle[k1]) kingSquares.emplace_back(side, k1);
    std::atomic<size_t> next{0};
    onWorkers([&](int) {
      for (size_t job; (job = next.fetch_add(1)) < kingSquares.size();) {
        const auto [side, k1] = kingSquares[job];
        enumerateKing(side, k1);
      }
    });
  }

  void enumerateKing(int side, int k1) {
    int squares[kMaxMen + 2];
    const int others = men - 2;
    const uint64_t placements = uint64_t(1) << (6 * others);
    const int mover = side == kWhite ? 0 : 1;
    for (int k2 = 0; k2 < 64; ++k2) {
      if (!kingsApart(k1, k2)) continue;
      squares[mover] = k1;
      squares[1 - mover] = k2;
      for (uint64_t placement = 0; placement < placements; ++placement) {
        Bitboard used = squareBit[k1] | squareBit[k2];
        bool clash = false;
        for (int i = 0; i < others && !clash; ++i) {
          const int sq = static_cast<int>((placement >> (6 * i)) & 63);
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
          const uint64_t place = placeOf(side, k1, k2, placement, ep);
          std::atomic_ref<uint64_t> kept(rep[fs][index]);
          uint64_t was = kept.load(std::memory_order_relaxed);
          while (place < was && !kept.compare_exchange_weak(was, place, std::memory_order_relaxed)) {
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

  // Mates, stalemates, the values the captures and promotions reach and
  // the count of the other successors of one entry (a root).
  void forwardEntry(int fs, uint64_t index, std::vector<uint64_t>& inside, Queue& pending) {
    const uint64_t item = uint64_t(fs) << 40 | index;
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
        push(pending, 0, item);
      else
        node.state = kDrawn;
      return;
    }
    std::sort(inside.begin(), inside.end());
    const size_t distinct = mayMeet ? std::unique(inside.begin(), inside.end()) - inside.begin() : insideMoves;
    node.open = static_cast<uint8_t>(distinct);
    // A capture or promotion that wins, or draws, keeps the position
    // from being lost whatever its other moves come to.
    node.escape = drawEscape || bestWin > 0;
    node.longest = static_cast<int16_t>(longestLoss);
    if (bestWin > 0) push(pending, bestWin, item);
    else if (distinct == 0 && !drawEscape) push(pending, longestLoss + 1, item);
  }

  // Every root once, in entry order.  The workers take runs of entries in
  // turn and queue what they find per run; the runs' queues are merged in
  // entry order, so the queue comes out as one worker would fill it.
  void forwardPass() {
    constexpr uint64_t kRun = 32768;
    for (int fs = 0; fs < fileSides; ++fs) {
      const uint64_t size = rep[fs].size();
      std::vector<Queue> pending((size + kRun - 1) / kRun);
      std::atomic<size_t> next{0};
      onWorkers([&](int) {
        std::vector<uint64_t> inside;
        for (size_t run; (run = next.fetch_add(1)) < pending.size();) {
          for (uint64_t index = run * kRun; index < std::min(size, (run + 1) * kRun); ++index) {
            if (rep[fs][index] == kNoPlace || rootOf(fs, index) != (uint64_t(fs) << 40 | index)) continue;
            forwardEntry(fs, index, inside, pending[run]);
          }
        }
      });
      mergePending(pending);
    }
  }

  // Appends the roots of the positions with `mover` to move that reach
  // this one (the other side to move, en passant square ep) with one move,
  // each once: the mover's men taken back along their moves.  Captures and
  // promotions lead out of the table, so they are never taken back.
  void predecessors(const int* squares, int ep, int mover, std::vector<uint64_t>& found) const {
    const size_t first = found.size();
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
    std::sort(found.begin() + first, found.end());
    found.erase(std::unique(found.begin() + first, found.end()), found.end());
  }

  Node& nodeOf(uint64_t item) { return nodes[item >> 40][item & ((uint64_t(1) << 40) - 1)]; }

  // Settles a queued entry at `ply` unless it is settled already; false
  // then.  With `kShared` other workers settle entries of the same ply at
  // once, and the one whose compare-exchange takes the entry from open
  // settles it.
  template <bool kShared>
  bool claim(uint64_t item, int ply) {
    Node& node = nodeOf(item);
    const State settled = (ply & 1) ? kWon : kLost;
    if constexpr (kShared) {
      State expected = kOpen;
      if (!std::atomic_ref<State>(node.state).compare_exchange_strong(expected, settled, std::memory_order_relaxed))
        return false;
    } else {
      if (node.state != kOpen) return false;
      node.state = settled;
    }
    node.plies = static_cast<int16_t>(ply);
    return true;
  }

  // Tells a predecessor of an entry settled at `ply`: a loss makes it a
  // win one ply later; a win counts down its open successors, and a
  // predecessor left without any (and without an escape) is lost one ply
  // after the longest of them.  With `kShared` the fields other workers
  // change at once change by atomic steps; entries of one ply only queue
  // entries of later plies, and the outcome does not depend on the order
  // in which a ply's entries are taken.
  template <bool kShared>
  void tell(uint64_t pr, int ply, Queue& pending) {
    Node& pred = nodeOf(pr);
    if (kShared ? std::atomic_ref<State>(pred.state).load(std::memory_order_relaxed) != kOpen : pred.state != kOpen)
      return;
    if (!(ply & 1)) {
      push(pending, ply + 1, pr);
    } else if constexpr (!kShared) {
      pred.longest = std::max<int16_t>(pred.longest, static_cast<int16_t>(ply));
      if (pred.open > 0 && --pred.open == 0 && !pred.escape) push(pending, pred.longest + 1, pr);
    } else {
      std::atomic_ref<int16_t> longest(pred.longest);
      int16_t was = longest.load(std::memory_order_relaxed);
      while (was < ply && !longest.compare_exchange_weak(was, static_cast<int16_t>(ply), std::memory_order_relaxed)) {
      }
      std::atomic_ref<uint8_t> open(pred.open);
      uint8_t left = open.load(std::memory_order_relaxed);
      while (left > 0 && !open.compare_exchange_weak(left, left - 1, std::memory_order_acq_rel)) {
      }
      if (left == 1 && !pred.escape) push(pending, longest.load(std::memory_order_relaxed) + 1, pr);
    }
  }

  void settle() {
    // The entries come in no useful order, so the records are asked for
    // ahead of use and the memory reads overlap: those of the next batch
    // of queued entries, and those of all predecessors of a batch before
    // any is told.
    constexpr size_t kBatch = 16;
    // A ply this short is settled by one worker; longer ones in slices.
    constexpr size_t kShortPly = 4096, kSlice = 1024;
    std::vector<Queue> pending(workers);
    for (size_t ply = 0; ply < queue.size(); ++ply) {
      const std::vector<uint64_t>& items = queue[ply];
      auto run = [&](size_t begin, size_t end, Queue& found, auto shared) {
        constexpr bool kShared = decltype(shared)::value;
        std::vector<uint64_t> preds;
        for (size_t q = begin; q < end; q += kBatch) {
          const size_t stop = std::min(end, q + kBatch);
          for (size_t r = stop; r < std::min(end, stop + kBatch); ++r) {
            __builtin_prefetch(&nodeOf(items[r]));
            __builtin_prefetch(&rep[items[r] >> 40][items[r] & ((uint64_t(1) << 40) - 1)]);
          }
          preds.clear();
          for (size_t r = q; r < stop; ++r) {
            const uint64_t item = items[r];
            if (!claim<kShared>(item, static_cast<int>(ply))) continue;
            int squares[kMaxMen + 2], side, ep;
            unpack(rep[item >> 40][item & ((uint64_t(1) << 40) - 1)], squares, side, ep);
            predecessors(squares, ep, side ^ 1, preds);
          }
          for (uint64_t pr : preds) __builtin_prefetch(&nodeOf(pr));
          for (uint64_t pr : preds) tell<kShared>(pr, static_cast<int>(ply), found);
        }
      };
      if (workers == 1 || items.size() < kShortPly) {
        run(0, items.size(), pending[0], std::false_type{});
      } else {
        // Slices taken in turn, so that a worker the system holds back
        // leaves its share to the others.
        std::atomic<size_t> next{0};
        onWorkers([&](int worker) {
          for (size_t at; (at = next.fetch_add(kSlice)) < items.size();)
            run(at, std::min(items.size(), at + kSlice), pending[worker], std::true_type{});
        });
      }
      std::vector<uint64_t>().swap(queue[ply]);
      mergePending(pending);
    }
  }

  void store() {
    for (int fs = 0; fs < fileSides; ++fs) {
      std::vector<int8_t>& b = out[fs];
      b.assign(rep[fs].size(), kUnknownByte);
      for (uint64_t i = 0; i < rep[fs].size(); ++i) {
        if (rep[fs][i] == kNoPlace) continue;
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
    // Whole or not at all: a table cut short would stop the engine as
    // corrupted, so a failed write leaves the old file (or none).
    auto writeFile = [&](const std::string& file, const void* data, size_t size) {
      std::string reason;
      if (platform::replaceFile(file, data, size, reason)) return true;
      error = "cannot write " + file + " (" + reason + ")";
      return false;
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
