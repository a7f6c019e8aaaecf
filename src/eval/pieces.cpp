// Piece placement and mobility: the king in the endgame and one loop per
// piece kind.  The tables are here; the single scores of the terms are
// named, with their reasons, in eval/eval_margins.h.
#include <numeric>

#include "eval/eval_internal.h"
#include "eval/eval_margins.h"

namespace {

// Indexed by the number of reached squares, cut off at two by mobility(): a knight with one square
// loses 100, with two or more nothing.
constexpr int knightMobility[3] = {-200, -100, 0};
constexpr int sliderMobility[3] = {-300, -200, -100};  // bishops, rooks and queens
// Indexed by PawnHashEntry::closedness, which is (White blockage + Black blockage + 6) / 10. With
// at most eight pawns a side and a top weight of 10 per pawn that is 166 / 10 = 16, hence 17
// entries. A higher blockage weight in the pawn analysis needs longer tables here.
constexpr int knightClosedness[17] = {0, 0, 35, 70, 105, 140, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150, 150};
// Complement of knightClosedness: the two entries add up to 150 at every index. At closedness 3 a
// bishop gets 80 and a knight 70; at 4 it is 45 against 105.
constexpr int bishopClosedness[17] = {150, 150, 115, 80, 45, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr int holeFileBonus[8] = {30, 70, 100, 130, 130, 100, 70, 30};
// Indexed by squareDistance to the enemy king; distances 0 to 2 score alike.
constexpr int minorTropism[8] = {160, 160, 160, 80, 40, 20, 0, 0};
// Indexed by the difference in ranks to the enemy king, not by squareDistance as the minor and
// queen tables are.
constexpr int rookTropism[8] = {40, 40, 40, 20, 10, 5, 0, 0};
constexpr int queenTropism[8] = {240, 240, 240, 120, 60, 30, 0, 0};
// The span tables are indexed by pawnSpan, the last pawn file minus the first, so 0 to 7. Pawns on
// c to f give 5 - 2 = 3: the knight gets 200 here and the bishop 0 in the next table.
constexpr int knightVsBishopBySpan[8] = {200, 200, 200, 150, 75, 0, 0, 0};
constexpr int bishopVsKnightBySpan[8] = {0, 0, 0, 0, 75, 100, 150, 200};
constexpr int rookVsKnightBySpan[8] = {0, 0, 0, 0, 0, 100, 200, 300};
// Indexed by a side's attack units from st.attackers. Fewer than three units score nothing, three
// score 100, four 400, and from sixteen on the value stays at 4000. The length must agree with the
// limit in capped().
constexpr int kingAttackScale[80] = {
    0,    0,    0,    100,  400,  600,  1100, 1400, 1700, 2000, 2300, 2600, 2900, 3200, 3500, 3800,
    4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000,
    4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000,
    4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000,
    4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000, 4000,
};

// Rank 1 first, White's view.
constexpr int knightOutpostValue[64] = {
    0, 0, 0,  0,   0,   0,  0, 0,  //
    0, 0, 0,  0,   0,   0,  0, 0,  //
    0, 0, 30, 40,  40,  30, 0, 0,  //
    0, 0, 70, 100, 100, 70, 0, 0,  //
    0, 0, 90, 160, 160, 90, 0, 0,  //
    0, 0, 70, 160, 160, 70, 0, 0,  //
    0, 0, 0,  0,   0,   0,  0, 0,  //
    0, 0, 0,  0,   0,   0,  0, 0,
};
// Files b to g on the fifth and sixth ranks, in the rook owner's frame.
constexpr Bitboard rookOutpostSquares = filesFromTo(1, 6) & ranksFromTo(4, 5);

// Rank 1 first, like the outpost table, and read with own-frame squares, so one table serves both
// sides. The knight and bishop tables are halved once the frame's phase reaches 10.
constexpr int knightPST[64] = {
    -450, -140, -100, -100, -100, -100, -140, -450,  //
    -300, -100, -40,  0,    0,    -40,  -100, -300,  //
    -250, -40,  40,   80,   80,   40,   -40,  -250,  //
    -220, 0,    100,  180,  180,  100,  0,    -220,  //
    -200, 30,   140,  240,  240,  140,  30,   -200,  //
    -200, 30,   140,  240,  240,  140,  30,   -200,  //
    -220, -60,  60,   120,  120,  60,   -60,  -220,  //
    -250, -140, 0,    60,   60,   0,    -140, -250,
};
constexpr int bishopPST[64] = {
    10, 80,  80,  80,  80,  80,  80,  10,  //
    80, 200, 120, 120, 120, 120, 200, 80,  //
    80, 120, 160, 140, 140, 160, 120, 80,  //
    80, 120, 140, 200, 200, 140, 120, 80,  //
    80, 120, 140, 200, 200, 140, 120, 80,  //
    80, 120, 160, 140, 140, 160, 120, 80,  //
    80, 200, 120, 120, 120, 120, 200, 80,  //
    10, 80,  80,  80,  80,  80,  80,  10,
};
constexpr int queenPST[64] = {
    -60, -60, -60, -60, -60, -60, -60, -60,  //
    -60, 0,   0,   0,   0,   0,   0,   -60,  //
    -60, 0,   60,  60,  60,  60,  0,   -60,  //
    -60, 0,   60,  60,  60,  60,  0,   -60,  //
    -60, 0,   60,  60,  60,  60,  0,   -60,  //
    -60, 0,   60,  60,  60,  60,  0,   -60,  //
    -60, 0,   0,   0,   0,   0,   0,   -60,  //
    -60, -60, -60, -60, -60, -60, -60, -60,
};
// The king in the endgame with pawns on both wings.
constexpr int kingPST[64] = {
    -320, -200, -120, -80, -80, -120, -200, -320,  //
    -200, -80,  0,    40,  40,  0,    -80,  -200,  //
    -120, 0,    80,   120, 120, 80,   0,    -120,  //
    -60,  60,   140,  200, 200, 140,  60,   -60,   //
    -20,  80,   160,  240, 240, 160,  80,   -20,   //
    -20,  80,   160,  240, 240, 160,  80,   -20,   //
    -60,  40,   120,  160, 160, 120,  40,   -60,   //
    -160, -60,  20,   60,  60,  20,   -60,  -160,
};
// All pawns on files a-d; the king-side table is its file mirror.
constexpr int kingPSTQueenSidePawns[64] = {
    -80, 0,   0,   0,   -160, -240, -320, -400,  //
    -40, 80,  80,  40,  -80,  -160, -240, -320,  //
    40,  160, 160, 120, 0,    -80,  -160, -240,  //
    160, 240, 240, 160, 80,   -20,  -100, -180,  //
    160, 240, 240, 160, 80,   -20,  -100, -180,  //
    160, 240, 240, 160, 80,   -20,  -100, -180,  //
    80,  160, 160, 80,  0,    -80,  -160, -240,  //
    0,   80,  80,  0,   -80,  -160, -240, -320,
};

// Mobility regions: a reached square counts in the first region holding
// it; weights for bishops, rooks and queens.
struct Region {
  Bitboard squares;
  int bishop, rook, queen;
};
constexpr Region regions[7] = {
    {squareSet(D4, E4, D5, E5), 105, 42, 18},
    {squareSet(D6, E6), 36, 36, 15},
    {squareSet(C5, F5, C6, F6, C7, D7, E7, F7, C8, D8, E8, F8), 30, 30, 12},
    {squareSet(B6, G6, B7, G7, B8, G8), 24, 24, 10},
    {squareSet(D3, E3, C4, F4, B5, G5, A7, H7, A8, H8), 18, 18, 7},
    {squareSet(C3, F3, B4, G4, A5, H5, A6, H6), 12, 12, 5},
    {squareSet(B2, C2, D2, E2, F2, G2, B3, G3, A4, H4), 6, 6, 2},
};
// The values index planesOf, whose initialisers must stay in this order.
enum Slider { kBishopRegions, kRookRegions, kQueenRegions };
constexpr int weightIn(const Region& r, Slider kind) {
  return kind == kBishopRegions ? r.bishop : kind == kRookRegions ? r.rook : r.queen;
}
// The planes are built by OR, so a square in two regions would get the OR of two numbers as its
// weight, which belongs to neither region.
constexpr bool regionsDisjoint() {
  Bitboard seen = 0;
  for (const Region& r : regions) {
    if (seen & r.squares) return false;
    seen |= r.squares;
  }
  return true;
}
static_assert(regionsDisjoint(), "a square's weight is that of its one region");

// A kind's weights as bit planes: every square's weight is the factor times
// the number whose bit b says whether plane b holds the square, so the
// weighted count of a reach takes a popcount per plane, not per region.
constexpr int kMaxPlanes = 7;
// Planes from count upward are empty, so regionWeight stops there.
struct RegionPlanes {
  int factor = 0, count = 0;
  Bitboard plane[kMaxPlanes] = {};
};
// Divides a kind's weights by their greatest common divisor and spreads the quotients over the
// planes. Bishops: the divisor of 105, 36, 30, 24, 18, 12 and 6 is 3, so d4 carries 35 = 32 + 2 +
// 1 and lies in planes 5, 1 and 0, and six planes are used. Rooks divide by 6 and need three
// planes; queens divide by 1 and need five.
constexpr RegionPlanes regionPlanes(Slider kind) {
  RegionPlanes p;
  // Starting from factor 0 works because gcd(0, x) is x.
  for (const Region& r : regions) p.factor = std::gcd(p.factor, weightIn(r, kind));
  for (const Region& r : regions) {
    int k = weightIn(r, kind) / p.factor;
    for (int b = 0; b < kMaxPlanes; ++b)
      if ((k >> b) & 1) {
        p.plane[b] |= r.squares;
        if (b >= p.count) p.count = b + 1;
      }
  }
  return p;
}
constexpr RegionPlanes planesOf[3] = {regionPlanes(kBishopRegions), regionPlanes(kRookRegions),
                                      regionPlanes(kQueenRegions)};
// A quotient of 128 or more would lose its high bits in regionPlanes without any error, so the
// build stops instead.
constexpr bool planesHoldWeights() {
  for (int kind = 0; kind < 3; ++kind)
    for (const Region& r : regions)
      if (weightIn(r, static_cast<Slider>(kind)) >= planesOf[kind].factor << kMaxPlanes) return false;
  return true;
}
static_assert(planesHoldWeights(), "more planes needed");

// Gives the same sum as adding the weights square by square. A bishop reaching d4 and b2 has
// quotients 35 and 2: plane 0 counts 1, plane 1 counts 2 and plane 5 counts 1, so 1 + 4 + 32 = 37,
// times 3 is 111 = 105 + 6. Squares outside the regions, such as the first rank, add nothing.
int regionWeight(Bitboard reach, Slider kind) {
  const RegionPlanes& p = planesOf[kind];
  int total = 0;
  for (int b = 0; b < p.count; ++b) total += PopCount(reach & p.plane[b]) << b;
  return p.factor * total;
}

int mobility(const int* table, Bitboard reach) {
  int n = PopCount(reach);
  return table[n > 2 ? 2 : n];
}
// Keeps the index inside the 80 entries of kingAttackScale.
int capped(int v) { return v > 79 ? 79 : v; }

template <typename Fn>
void forEachSquare(Bitboard b, Fn fn) {
  // The lowest bit is the highest square, so squares come in decreasing order. An empty set makes
  // no call.
  for (; b; b &= b - 1) fn(63 - std::countr_zero(b));
}
// Increasing square order.
template <typename Fn>
void forEachSquareUp(Bitboard b, Fn fn) {
  for (; b; b &= ~squareBit[FirstOne(b)]) fn(FirstOne(b));
}

// The fourth to sixth ranks, since ranks count from 0.
bool inHoleRanks(int s) { return rankOf(s) >= 3 && rankOf(s) <= 5; }

// The first man along a ray from s (kNoSquare for none).
int firstMan(const Frame& f, const Bitboard* ray, int s, bool upward) {
  // The nearest man is the lowest square on a ray that climbs in square number and the highest on
  // one that descends, so the flag must match the ray or the farthest man comes back. Callers
  // index squareBit with the result unchecked; the entry for kNoSquare therefore has to match no
  // man.
  Bitboard hits = ray[s] & f.occupied;
  return upward ? FirstOne(hits) : LastOne(hits);
}

// King-zone squares reached by a piece (counted by the caller).
int zoneValue(const EvalState& st, const Frame& f, int squares) {
  // Halved for a side without queens once gamePhase is above 7. queenTerms adds the bonus itself,
  // without this reduction.
  int v = kKingZoneSquareBonus * squares;
  return (!f.queens && st.ctx->gamePhase > 7) ? v / 2 : v;
}

// ------------------------------------------------------------- knights

int knightTerms(EvalState& st, int s) {
  // Sums the knights of side s in that side's own frame, positive meaning good for s; knightGroup
  // subtracts Black's sum. As a side effect each knight that reaches the enemy king's zone adds
  // one unit to st.attackers[s], which queenTerms and queenGroup read later.
  const Frame& f = st.frame[s];
  const PawnView& v = st.pawns(s);
  const PawnHashEntry& e = *st.entry;
  int phase = st.ctx->gamePhase;
  Bitboard zone = kingAttacks[f.oppKing];
  int total = 0;
  forEachSquare(f.knights, [&](int sq0) {
    int r = rankOf(sq0), file = fileOf(sq0);
    // Own pawns are taken out but own pieces stay in, so a square held by an own piece still
    // counts as mobility.
    Bitboard reach = knightAttacks[sq0] & ~f.pawns;
    total += mobility(knightMobility, reach);
    if (int k = PopCount(reach & zone)) {
      ++st.attackers[s];
      total += zoneValue(st, f, k);
    }
    total += knightClosedness[e.closedness];

    bool outpost = false;
    bool defendedByPawn = f.pawns & blackPawnAttacks[sq0];
    if (phase < 11 || f.oppBishops) {
      int val = knightOutpostValue[sq0];
      bool counts = true;
      // Off the outpost table a knight can still count when own queens are on the board, it stands
      // below the seventh rank and it is within three squares of the enemy king.
      if (val == 0) {
        if (f.queens && r < 6 && squareDistance(sq0, f.oppKing) < 4)
          val = kKnightOutpostNearKing;
        else
          counts = false;
      }
      if (counts) {
        // Reading sq0 + 8 stays on the board: table values are nonzero on the third to sixth ranks
        // alone, and the near-king case requires r < 6. In an open position the knight needs a
        // pawn behind it or an enemy pawn directly in front to avoid being loose.
        bool loose = e.closedness < 2 && !(f.oppPawns & squareBit[sq0 + 8]) && !defendedByPawn;
        // Even a knight that is not loose is no outpost if the path of an enemy pawn includes a
        // square from which that pawn would attack it.
        outpost = !loose && !(whitePawnAttacks[sq0] & v.oppPaths);
      }
      if (outpost) {
        // An f5 knight facing a king on files e to h rises from 90 to 120; c5 is the mirror case
        // for files a to d.
        if (sq0 == F5 && f.queens && fileOf(f.oppKing) >= 4) val += knightOutpostValue[F5] / 3;
        if (sq0 == C5 && f.queens && fileOf(f.oppKing) <= 3) val += knightOutpostValue[C5] / 3;
        // Two reductions, of which at most one applies: half in an open position with few enemy
        // pawns, or seven tenths when the pawns span few files. The reduced value feeds all the
        // additions below that are built on val.
        if (e.closedness < 2 && !(v.oppHoles & squareBit[sq0]) && f.oppPawnCount < 6 && phase > 7)
          val /= 2;
        else if (e.pawnSpan < 4 && phase > 8)
          val = val * 7 / 10;
        total += val;
        if (defendedByPawn) total += val / 2;
        if (knightAttacks[sq0] & f.knights) total += val / 2;
        int oppBishops = PopCount(f.oppBishops);
        bool sameColourBishop =
            oppBishops == 1 && squareColour[FirstOne(f.oppBishops)] == squareColour[sq0];
        // No enemy bishop can contest the square. With val 160 on e5, a pawn defending it and no
        // enemy minor pieces, the sum so far is 160 + 80 + 240 = 480; an enemy knight would cut
        // the last part to 160.
        if (oppBishops < 2 && !sameColourBishop) {
          total += f.oppKnights ? val : val * 3 / 2;
          if (!f.oppKnights && r >= 4 && (file == 3 || file == 4) && e.blockedCentre > 0 && e.closedness > 2 &&
              f.oppQueens && f.oppBishops && phase < 7)
            total += kKnightOutpostDangerWeight * st.danger[s];
        }
        // The larger central bonus asks for two defending pawns, a file empty of pawns of both
        // sides, and a d- or e-file square on the fifth rank or beyond.
        if (phase < 10 && defendedByPawn && !(f.oppPawns & whitePassedMask[sq0]) && !(f.pawns & fileMask[file])) {
          if (f.phase < 7 && e.closedness > 1 && PopCount(f.pawns & blackPawnAttacks[sq0]) == 2 &&
              !(f.allPawns & fileMask[file]) && r >= 4 && (file == 3 || file == 4))
            total += kKnightSupportedCentralOutpost;
          else
            total += kKnightSupportedOutpost;
        }
        if (inHoleRanks(sq0) && (v.oppHoles & squareBit[sq0]) && (f.oppPawns & adjacentFiles[sq0] & rankMask[r]) &&
            defendedByPawn)
          total += val;
      }
    }
    if (!outpost && e.closedness > 1) {
      // Looks for central holes not filled by an own pawn that the enemy cannot cover with a
      // bishop. With two or more enemy bishops otherColour is empty and oppBishops is not 0, so
      // nothing is added.
      Bitboard holes = v.oppHoles & squareSet(C5, D5, E5, F5, C6, D6, E6, F6) & ~f.pawns;
      int oppBishops = PopCount(f.oppBishops);
      Bitboard otherColour = oppBishops == 1 ? (squareColour[FirstOne(f.oppBishops)] ? lightSquares : darkSquares) : 0;
      if ((holes && oppBishops == 0) || (holes & otherColour)) total += kKnightHoleInReach;
    }
    // Comes on top of any outpost value, since this test does not ask whether the knight was an
    // outpost.
    if (inHoleRanks(sq0) && (v.oppHoles & squareBit[sq0])) total += holeFileBonus[file];
    if (f.phase < 9) total += minorTropism[squareDistance(sq0, f.oppKing)];
    if (knightAttacks[sq0] & v.oppWeakSquares) total += kWeakSquareBonus;
    total += f.phase >= 10 ? knightPST[sq0] / 2 : knightPST[sq0];
    if (((f.units == 3 && f.oppUnits == 3) || (f.units == 8 && f.oppUnits == 8)) && f.oppBishops)
      total += knightVsBishopBySpan[e.pawnSpan];
    if (f.units == 12 && f.oppUnits == 12 && f.queens && f.oppQueens) total += kKnightWithQueen;
    total += minorFileRookTerm(f, sq0, v.oppPaths);

    // In a corner with both ways out lost (an own man on one is no way out).
    int escapes[2];
    bool corner = true;
    // The default case clears corner, which keeps the unset escapes from being read.
    switch (sq0) {
      case A1: escapes[0] = C2, escapes[1] = B3; break;
      case H1: escapes[0] = F2, escapes[1] = G3; break;
      case A8: escapes[0] = B6, escapes[1] = C7; break;
      case H8: escapes[0] = G6, escapes[1] = F7; break;
      default: corner = false;
    }
    if (corner) {
      bool trapped = true;
      // An escape counts when it holds no own man and the exchange result of moving there is not
      // negative; one such square is enough to avoid the penalty.
      for (int esc : escapes)
        if (!(f.men & squareBit[esc]) && f.see(sq0, esc) >= 0) trapped = false;
      if (trapped) {
        total -= (f.oppQueens || f.oppRooks) ? kTrappedKnightHeavy : kTrappedKnight;
        if (f.attackedByOpp(sq0) && !f.attackedByOwn(sq0)) total -= kTrappedKnightAttacked;
      }
    }
  });
  return total;
}

// ------------------------------------------------------------- bishops

int bishopTerms(EvalState& st, int s) {
  // Same contract as knightTerms: own-frame sum returned, one unit added to st.attackers[s] per
  // bishop that reaches the zone. Closedness pulls the other way here.
  const Frame& f = st.frame[s];
  const PawnView& v = st.pawns(s);
  const PawnHashEntry& e = *st.entry;
  Bitboard zone = kingAttacks[f.oppKing];
  int total = 0;
  forEachSquare(f.bishops, [&](int sq0) {
    Bitboard reach = f.bishopAttacks(sq0) & ~f.pawns;
    total += bishopClosedness[e.closedness] + mobility(sliderMobility, reach) + regionWeight(reach, kBishopRegions);
    if (int k = PopCount(reach & zone)) {
      ++st.attackers[s];
      total += zoneValue(st, f, k);
    }
    if (inHoleRanks(sq0) && (v.oppHoles & squareBit[sq0])) total += holeFileBonus[fileOf(sq0)];
    if (((f.units == 3 && f.oppUnits == 3) || (f.units == 8 && f.oppUnits == 8)) && f.oppKnights)
      total += bishopVsKnightBySpan[e.pawnSpan];
    total += f.phase >= 10 ? bishopPST[sq0] / 2 : bishopPST[sq0];
    if (reach & v.oppWeakSquares) total += kWeakSquareBonus;
    if (f.phase < 9) total += minorTropism[squareDistance(sq0, f.oppKing)];
    total += minorFileRookTerm(f, sq0, v.oppPaths);
    // Shut in behind enemy pawns.
    Bitboard P = f.oppPawns;
    // Squares are in the bishop owner's frame, so these cases are the far edge for both sides. On
    // a7 enemy pawns on c7 and either b7 or b6 mean trapped, b6 without c7 means shut in, and b7
    // or c7 alone costs nothing. h7 mirrors this.
    switch (sq0) {
      case A6: if (P & squareBit[B5]) total -= kBishopShutIn; break;
      case H6: if (P & squareBit[G5]) total -= kBishopShutIn; break;
      case A7:
        if (((P & squareBit[B7]) && (P & squareBit[C7])) || ((P & squareBit[B6]) && (P & squareBit[C7])))
          total -= kBishopTrapped;
        else if (P & squareBit[B6])
          total -= kBishopShutIn;
        break;
      case H7:
        if (((P & squareBit[G7]) && (P & squareBit[F7])) || ((P & squareBit[G6]) && (P & squareBit[F7])))
          total -= kBishopTrapped;
        else if (P & squareBit[G6])
          total -= kBishopShutIn;
        break;
    }
    if (!(reach & kCentre16)) total -= kBishopOffCentre;
  });
  return total;
}

// A lone bishop and the square colours of the pawns (own view).
int bishopAgainstPawns(const EvalState& st, const Frame& f) {
  // Applies to exactly one own bishop against at most one enemy bishop. Colours are those of the
  // frame; bishop and pawns are seen in the same frame, so comparing them holds for either side.
  int own = PopCount(f.bishops), opp = PopCount(f.oppBishops);
  if (own != 1 || opp >= 2) return 0;
  int lOwn = PopCount(f.pawns & lightSquares), lOpp = PopCount(f.oppPawns & lightSquares);
  int pOwn = f.pawnCount, pOpp = f.oppPawnCount;
  // Enemy pawns directly in front of own pawns. Neighbouring ranks differ in colour, so a blocker
  // on a light square means the own pawn behind it is fixed on a dark one; that is why a dark
  // bishop counts blocked & lightSquares.
  Bitboard blocked = f.oppPawns & (f.pawns >> 8);
  bool dark = squareColour[FirstOne(f.bishops)] != 0;
  if (!st.ctx->oppositeBishops) {
    // lOwn - pOwn is minus the own dark pawns, so the factor is minus the sum of own pawns on the
    // bishop's colour and enemy pawns off it. With 5 own pawns, 3 of them light, and 1 light enemy
    // pawn: 3 - 5 - 1 = -3.
    if (dark) return (lOwn - pOwn - lOpp) * kBishopPawnColour - kBishopBlockedPawn * PopCount(blocked & lightSquares);
    return (lOpp - lOwn - pOpp) * kBishopPawnColour - kBishopBlockedPawn * PopCount(blocked & darkSquares);
  }
  // With opposite bishops the term needs an own pawn and fewer pawns than the enemy. The selection
  // is then reversed: own pawns off the bishop's colour and enemy pawns on it are counted.
  if (!(0 < pOwn && pOwn < pOpp)) return 0;
  return dark ? (lOpp - pOpp - lOwn) * kOppositeBishopPawnColour : (lOwn - pOwn - lOpp) * kOppositeBishopPawnColour;
}

// --------------------------------------------------------------- rooks

int rookTerms(EvalState& st, int s) {
  const Frame& f = st.frame[s];
  const PawnView& v = st.pawns(s);
  const PawnHashEntry& e = *st.entry;
  int phase = st.ctx->gamePhase;
  Bitboard zone = kingAttacks[f.oppKing];
  int bk = f.oppKing, bkFile = fileOf(bk), bkRank = rankOf(bk);
  int total = 0;
  // Pair bonuses (doubled, connected) are given when a later rook sees another one, so two rooks
  // are paid once and not twice. The flag is cleared at the end of the loop body because several
  // tests above read it.
  bool first = true;
  Bitboard rooksQueens = f.rooks | f.queens;
  forEachSquareUp(f.rooks, [&](int sq0) {
    int r = rankOf(sq0), file = fileOf(sq0);
    Bitboard reach = f.rookAttacks(sq0) & ~f.pawns;
    total += mobility(sliderMobility, reach) + regionWeight(reach, kRookRegions);
    // The seventh rank pays when the enemy king is on its back rank or enemy pawns still stand on
    // the seventh.
    if (r == 6) {
      if (bkRank == 7 || (f.oppPawns & rankMask[6]))
        total += (phase >= 10 && bkRank != 7) ? kRookSeventhLate : kRookSeventh;
      if (bkRank == 7 && !first && (f.rankAttacks(sq0) & f.rooks)) total += kRooksDoubledSeventh;
    } else if (r == 7 && bkRank == 7) {
      total += kRookEighth;
    }
    if (int k = PopCount(reach & zone)) {
      ++st.attackers[s];
      total += zoneValue(st, f, k);
      if (f.queens) {
        // A battery: the rook reaches the zone along this ray, and the first man on the opposite
        // ray, behind it, is an own rook or queen. The ray pairs and the direction flag have to be
        // changed together.
        if ((reach & rayPlus8[sq0] & zone) && (rooksQueens & squareBit[firstMan(f, rayMinus8, sq0, false)]))
          total += kBatteryBonus;
        if ((reach & rayPlus1[sq0] & zone) && (rooksQueens & squareBit[firstMan(f, rayMinus1, sq0, false)]))
          total += kBatteryBonus;
        if ((reach & rayMinus1[sq0] & zone) && (rooksQueens & squareBit[firstMan(f, rayPlus1, sq0, true)]))
          total += kBatteryBonus;
      }
    }
    if (!f.oppRooks && phase >= 10 && f.oppKnights) total += rookVsKnightBySpan[e.pawnSpan];
    if (inHoleRanks(sq0) && (v.oppHoles & squareBit[sq0])) total += holeFileBonus[file];
    if (reach & v.oppWeakSquares) total += f.oppUnits == 5 ? kWeakSquareBonusUndefended : kWeakSquareBonus;
    if (f.phase < 9 && (rookOutpostSquares & squareBit[sq0]) && !(f.oppPawns & whitePassedMask[sq0]) &&
        (f.pawns & blackPawnAttacks[sq0]))
      total += (r == 5 && file >= 2 && file <= 5) ? kRookCentralOutpost : kRookOutpost;
    if (f.phase < 10) total += rookTropism[std::abs(r - bkRank)];
    if (!(f.pawns & rayPlus8[sq0]) && f.queens) {
      // The rook's file is the enemy king's or next to it; a king on the a- or h-file also lets
      // the c- or f-file count. The bonus is paid again when an own queen stands ahead on the file
      // within the rook's reach.
      if (std::abs(file - bkFile) < 2 || (file == 2 && bkFile == 0) || (file == 5 && bkFile == 7)) {
        int bonus = f.oppCastling(st.ply) > 0 ? kRookKingFileCastlingLeft : kRookKingFile;
        total += bonus;
        if (f.fileAttacks(sq0) & f.queens & rayPlus8[sq0]) total += bonus;
      }
    }
    // On an open file the doubled bonus replaces the single one, while on a half-open file it is
    // added to it, and there an edge file also has to lie within two files of the enemy king.
    if (!(f.pawns & fileMask[file])) {
      bool doubled = !first && f.phase < 8 && (f.fileAttacks(sq0) & f.rooks);
      if (!(f.oppPawns & fileMask[file])) {
        total += doubled ? kRooksDoubledOpenFile : kRookOpenFile;
      } else {
        total += kRookHalfOpenFile;
        if (doubled && ((file >= 1 && file <= 6) || std::abs(file - bkFile) < 3))
          total += (v.oppWeakFiles & fileBit(file)) ? kRooksDoubledWeakFile : kRooksDoubledHalfOpenFile;
      }
    }
    if (!first && (f.rookAttacks(sq0) & f.rooks)) total += kRooksConnected;
    first = false;
  });
  return total;
}

// -------------------------------------------------------------- queens

int queenTerms(EvalState& st, int s) {
  // Must run after the knights, bishops and rooks of the same side, whose units in st.attackers[s]
  // decide whether and how much the queen's attack counts.
  const Frame& f = st.frame[s];
  const PawnView& v = st.pawns(s);
  int phase = st.ctx->gamePhase;
  Bitboard zone = kingAttacks[f.oppKing];
  int bk = f.oppKing;
  int total = 0;
  forEachSquare(f.queens, [&](int sq0) {
    int r = rankOf(sq0), file = fileOf(sq0);
    Bitboard reach = f.queenAttacks(sq0) & ~f.pawns;
    total += kQueenBase + mobility(sliderMobility, reach) + regionWeight(reach, kQueenRegions);
    if (r == 6 && rankOf(bk) >= 5) total += phase > 5 ? kQueenSeventhLate : kQueenSeventh;
    int& units = st.attackers[s];
    // A queen without an earlier attacker gets no zone bonus and adds no units. With one earlier
    // unit the count goes from 1 to 2 to 3, and to 4 if own pawns attack the zone too, which
    // queenGroup turns into 100 or 400.
    if (units >= 1) {
      if (int k = PopCount(reach & zone)) {
        total += kKingZoneSquareBonus * k;
        ++units;
        if (units > 1) ++units;
        if (units > 2 && (f.pawnAttacks & zone)) ++units;
        // Batteries: a rook or bishop behind the queen on the line it
        // reaches the king zone along.
        if ((reach & rayPlus1[sq0] & zone) && (f.rooks & squareBit[firstMan(f, rayMinus1, sq0, false)]))
          total += kBatteryBonus;
        if ((reach & rayMinus1[sq0] & zone) && (f.rooks & squareBit[firstMan(f, rayPlus1, sq0, true)]))
          total += kBatteryBonus;
        if ((reach & rayPlus8[sq0] & zone) && (f.rooks & squareBit[firstMan(f, rayMinus8, sq0, false)]))
          total += kBatteryBonus;
        if ((reach & rayPlus7[sq0] & zone) && (f.bishops & squareBit[firstMan(f, rayMinus7, sq0, false)]))
          total += kBatteryBonus;
        if ((reach & rayPlus9[sq0] & zone) && (f.bishops & squareBit[firstMan(f, rayMinus9, sq0, false)]))
          total += kBatteryBonus;
      }
    }
    if (inHoleRanks(sq0) && (v.oppHoles & squareBit[sq0])) total += holeFileBonus[file];
    int d = squareDistance(sq0, bk);
    total += f.units < 12 ? queenTropism[d] / 2 : queenTropism[d];
    if (f.phase > 5) total += f.phase == 6 ? queenPST[sq0] / 2 : queenPST[sq0];
    // Taken after this queen's own units. A queen that reached the zone leaves at least 3 here, so
    // u == 2 means two units came from other pieces and this queen does not reach the zone.
    int u = units;
    // Requires the enemy's danger figure to exceed the own one by more than the margin and the
    // enemy to have no castling left.
    if (st.danger[s] + kQueenAttackDangerMargin < st.danger[s ^ 1] && f.phase < 8 && f.oppCastling(st.ply) <= 0) {
      if (u > 3 && rankOf(bk) < 6 && f.phase < 6) total += kQueenStorm;
      int b = u <= 1 ? kQueenAttack : u == 2 ? kQueenAttackTwoPieces : kQueenAttackMorePieces;
      total += f.phase >= 6 ? b / 2 : b;
    }
    if (f.phase < 6 && f.rooks && !(f.pawns & fileMask[file]) &&
        (!(f.oppPawns & fileMask[file]) || (v.oppWeakFiles & fileBit(file))) &&
        PopCount(f.fileAttacks(sq0) & f.rooks) == 2)
      total += kQueenAndRooksOnFile;
    if (d < 4) {
      bool late = f.phase >= 6;
      // Separate from the kQueenStorm above: a queen within two squares can collect both.
      if (u > 3 && rankOf(bk) < 6 && f.phase < 6 && d < 3) total += kQueenStorm;
      if (u >= 2) {
        int b = u == 2 ? kQueenNearKingTwoPieces : kQueenNearKingMorePieces;
        // Distance 3 and a late phase each halve the bonus, so together they leave a quarter.
        if (d >= 3) b /= 2;
        if (late) b /= 2;
        total += b;
      }
    }
  });
  return total;
}

}  // namespace

// Judges a minor piece standing on a file between heavy pieces; the result is from the view of the
// side owning f. Off the seventh rank it is 0 when an own pawn defends the piece and no enemy pawn
// path can come to attack it.
int minorFileRookLines(const Frame& f, int s, Bitboard oppPaths) {
  int r = rankOf(s);
  if (r != 6 && !(whitePawnAttacks[s] & oppPaths) && (f.pawns & blackPawnAttacks[s])) return 0;
  int above = firstMan(f, rayPlus8, s, true), below = firstMan(f, rayMinus8, s, false);
  int v = r == 6 ? kMinorFileRookPinSeventh : kMinorFileRookPin;
  if ((f.oppRooks & squareBit[above]) && ((f.rooks | f.queens) & squareBit[below])) {
    bool queen = f.queens & squareBit[below];
    // With an enemy rook in front, the own piece behind is a liability if it is a queen, if it is
    // undefended, or if two or more enemy heavy pieces are on the file ahead. A defended rook
    // against one heavy piece comes out even.
    if (queen || !f.attackedByOwn(below) || PopCount(rayPlus8[s] & (f.oppRooks | f.oppQueens)) >= 2) return -v;
    return 0;
  }
  // The reverse case: a defended own rook behind the minor piece faces an enemy queen, which is
  // worth v to this side.
  if ((f.rooks & squareBit[below]) && f.attackedByOwn(below) && (f.oppQueens & squareBit[above])) return v;
  return 0;
}

// Scores both kings in their own frames and adds the signed results directly to st.score, with no
// term entry and no weight of its own.
void kingPlacementTerms(EvalState& st) {
  const PawnHashEntry& e = *st.entry;
  const SearchContext* ctx = st.ctx;
  bool noPassers = !e.whitePassedFiles && !e.blackPassedFiles;
  int c = scaleByMaterial(ctx, -55, 110);
  Bitboard all = st.pos->whitePawns | st.pos->blackPawns;
  enum { kBoth, kQueenSideOnly, kKingSideOnly } shape = !(all & filesFromTo(0, 3))   ? kKingSideOnly
                                                        : !(all & filesFromTo(4, 7)) ? kQueenSideOnly
                                                                                  : kBoth;
  int e2 = scaleByMaterial(ctx, -50, 100);
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    const PawnView& v = st.pawns(s);
    int own = 0;
    // No passer anywhere and no own pawn can move on: a blocked ending.
    if (noPassers && ctx->gamePhase == 12 && v.candidates == 0 && (v.weakSquares & filesFromTo(1, 6)) &&
        PopCount(v.paths) == f.pawnCount)
      own -= kBlockedEnding;
    int k = f.king;
    // k ^ 7 mirrors the file and keeps the rank, so with king-side pawns a king on g4 reads the b4
    // entry, 240.
    int table = shape == kKingSideOnly    ? kingPSTQueenSidePawns[k ^ 7]
                : shape == kQueenSideOnly ? kingPSTQueenSidePawns[k]
                                          : kingPST[k];
    // c acts as a percentage of the table value: 50 would turn 240 into 120.
    own += c * table / 100;
    // With pawns on one wing and no passers, distance from the mean pawn square costs points.
    // pawnCentre is stored from White's view, so f.square brings it into the frame first.
    if (shape != kBoth && noPassers) own -= e2 * squareDistance(k, f.square(e.pawnCentre));
    if (kingAttacks[k] & v.oppWeakSquares) own += f.oppUnits == 0 ? kWeakSquareBonusUndefended : kWeakSquareBonus;
    if (f.units == 3 && f.oppUnits == 3 && noPassers && f.pawnCount == 1 && f.oppPawnCount == 2) {
      int front = FirstOne(f.oppPawns);  // the enemy's most advanced pawn
      if (rankOf(k) <= rankOf(front) && std::abs(fileOf(k) - fileOf(front)) <= 1) own += kKingBeforePawns;
    }
    st.score += EvalState::sign(s) * own;
  }
}

// Starts from the running score, so the term entries hold unweighted running totals, while the
// weight scales this group's difference alone. From 200, with White knights 300 and Black knights
// 180, the entries are 500 and 320; a weight of 150 then gives 200 + 120 * 150 / 100 = 380.
void knightGroup(EvalState& st) {
  int total = st.score + knightTerms(st, kWhite);
  st.terms[kTermWhiteKnights] = total;
  total -= knightTerms(st, kBlack);
  st.terms[kTermBlackKnights] = total;
  st.score += (total - st.score) * appliedWeight(kWeightKnightEval) / 100;
}

void bishopGroup(EvalState& st) {
  const Position& p = *st.pos;
  int total = st.score + bishopTerms(st, kWhite);
  st.terms[kTermWhiteBishops] = total;
  total -= bishopTerms(st, kBlack);
  st.score += (total - st.score) * appliedWeight(kWeightBishopEval) / 100;
  int wb = PopCount(p.whiteBishops), bb = PopCount(p.blackBishops);
  // Two bishops against two would cancel, so equal counts are skipped. The pair is worth more in
  // open positions: the closedness part is 150 * 8 / 10 = 120 at closedness 0 and falls to 0 from
  // 6 on.
  if (st.ctx->gamePhase < 12 && wb != bb) {
    int pair =
        appliedWeight(kWeightBishopPair) * (bishopClosedness[st.entry->closedness] * 8 / 10 + kBishopPairBase) / 100;
    if (wb == 2) st.score += pair;
    if (bb == 2) st.score -= pair;
  }
  if (st.ctx->gamePhase > 7)
    for (int s = 0; s < 2; ++s) st.score += EvalState::sign(s) * bishopAgainstPawns(st, st.frame[s]);
  st.terms[kTermBishops] = st.score;
}

void rookGroup(EvalState& st) {
  int total = st.score + rookTerms(st, kWhite);
  st.terms[kTermWhiteRooks] = total;
  total -= rookTerms(st, kBlack);
  st.score += (total - st.score) * appliedWeight(kWeightRookEval) / 100;
  // Stores the score after weighting, unlike the White entry above, which is taken before it.
  st.terms[kTermRooks] = st.score;
}

// Has to come last of the four piece groups, because the attack units the others leave in
// st.attackers are used here.
void queenGroup(EvalState& st) {
  int total = st.score + queenTerms(st, kWhite);
  st.terms[kTermWhiteQueens] = total;
  total -= queenTerms(st, kBlack);
  // Read after both queenTerms calls, since those still raise the units. Units of 4 against 2 add
  // 400 - 0 for White. The king attack sits inside total, so the queen weight scales it as well.
  total += kingAttackScale[capped(st.attackers[kWhite])] - kingAttackScale[capped(st.attackers[kBlack])];
  st.terms[kTermQueens] = total;
  st.score += (total - st.score) * appliedWeight(kWeightQueenEval) / 100;
}
