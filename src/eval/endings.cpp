// Interpolation by material, development, and the positions without pawns.
#include "eval/eval_internal.h"

namespace {

// Drives the lone king to a corner of the bishop's colour (dark bishop;
// the light bishop's table has each rank reversed).
constexpr int kbnCornerDark[64] = {
    1400, 1200, 1050, 900,  750,  600,  450,  300,   //
    1200, 1050, 900,  750,  600,  450,  300,  450,   //
    1050, 900,  750,  600,  450,  300,  450,  600,   //
    900,  750,  600,  450,  300,  450,  600,  750,   //
    750,  600,  450,  300,  450,  600,  750,  900,   //
    600,  450,  300,  450,  600,  750,  900,  1050,  //
    450,  300,  450,  600,  750,  900,  1050, 1200,  //
    300,  450,  600,  750,  900,  1050, 1200, 1400,
};
// s ^ 7 turns the file round and keeps the rank: h1 (7) reads the entry of a1 (0), 1400, which
// makes h1 and a8 the light bishop's best corners.
int kbnCorner(bool darkBishop, int s) { return darkBishop ? kbnCornerDark[s] : kbnCornerDark[s ^ 7]; }

// High values mean a king far from the centre. The table is symmetric in ranks and files, so it
// serves either side's view unturned.
constexpr int kingCentreTable[64] = {
    2800, 2600, 2400, 2200, 2200, 2400, 2600, 2800,  //
    2600, 1600, 1400, 1200, 1200, 1400, 1600, 2600,  //
    2400, 1400, 400,  200,  200,  400,  1400, 2400,  //
    2200, 1200, 200,  0,    0,    200,  1200, 2200,  //
    2200, 1200, 200,  0,    0,    200,  1200, 2200,  //
    2400, 1400, 400,  200,  200,  400,  1400, 2400,  //
    2600, 1600, 1400, 1200, 1200, 1400, 1600, 2600,  //
    2800, 2600, 2400, 2200, 2200, 2400, 2600, 2800,
};

// One side's part of the opening term (own view; a positive value is good
// for the side).
int developmentOf(const Frame& f, const PawnView& v, const PawnHashEntry& e, int ply) {
  int d = 0;
  int nOwn = PopCount(f.knights & squareSet(B1, G1)), bOwn = PopCount(f.bishops & squareSet(C1, F1));
  int nOpp = PopCount(f.oppKnights & squareSet(B8, G8)), bOpp = PopCount(f.oppBishops & squareSet(C8, F8));

  // A knight in front of the c-pawn with the d-pawn advanced alone.
  if ((f.knights & squareBit[C3]) && (f.pawns & squareBit[D4]) && (f.pawns & squareBit[C2]) &&
      !(f.pawns & squareBit[E4]))
    d -= 150;
  if (f.pawns & squareSet(D2, E2)) {
    bool blocked = ((f.pawns & squareBit[D2]) && (f.occupied & squareBit[D3])) ||
                   ((f.pawns & squareBit[E2]) && (f.occupied & squareBit[E3]));
    d -= blocked ? 200 : 60;
  }
  d -= nOwn * 150 + bOwn * 120;
  // An early queen costs 120 more per minor piece at home, unless the opponent has more of them at
  // home. With two at home against one, that is 240.
  if ((f.queens & ~squareBit[D1]) && nOwn + bOwn > 0 && nOwn + bOwn >= nOpp + bOpp) d -= 120 * (nOwn + bOwn);

  // The root state gates all that follows: a side whose state there is not positive pays nothing
  // below.
  int root = f.castling(1);
  if (root > 0) {
    int c = f.castling(ply);
    if (c == 0) d -= 65;
    if (root == 3 && (c == 1 || c == 2)) {
      int kept = c == 1 ? v.shelterKing : v.shelterQueen;
      int other = c == 1 ? v.shelterQueen : v.shelterKing;
      // A larger shelter value means a worse wing: keeping the right towards 5 when the lost wing
      // had 2 costs 96.
      if (kept > other) d -= 32 * (kept - other);
    }
    if (c > 0) {
      bool closed = e.blockedCentre != 0 && e.centralPawns >= 6;
      d -= (f.oppCastling(ply) < 0 && !closed) ? 260 : 130;
      if (v.shelterCentre > 8) {
        int g = PopCount(f.pawns & kingShieldWide[kWhite][G1]), b = PopCount(f.pawns & kingShieldWide[kWhite][B1]);
        if ((c == 3 && g <= 1 && b <= 1) || (c == 1 && g <= 1) || (c == 2 && b <= 1)) d -= 100;
      }
      if (c & kCastleShort) {
        // Looking out from f1 finds the pieces that attack it. The king may not cross an attacked
        // f1, so short castling is barred for now.
        if (f.bishopAttacks(F1) & f.oppBishops)
          d -= 100;
        else if (f.rookAttacks(F1) & f.oppRooks)
          d -= 100;
      }
    }
  }
  return d;
}

// Expects the first side to be ahead in units, with both material values from that side's view; a
// positive result favours it. Kings two squares apart add nothing, and each further step costs 150
// or, from a lead of three units, 300.
int pawnlessPart(const Frame& f, int material, int ownMaterialWeighted, bool queens) {
  int W = f.units, B = f.oppUnits;
  int d = squareDistance(f.king, f.oppKing);
  int M = ownMaterialWeighted;
  bool smallMaterial = W < 9 || (!queens && W < 14);
  int r = 0;
  if (W == B + 1) {
    r = kingCentreTable[f.oppKing] / 2 - M + (2 - d) * 150;
  } else if (W == B + 2) {
    if (smallMaterial) r = -M;
    r += kingCentreTable[f.oppKing] / 2 + (2 - d) * 150;
  } else if (W >= B + 3) {
    if (W == B + 3 && smallMaterial) r = -material * 18 / 20;
    // Two bishops against a knight: 6 against 3 has just met the small-material case, whose
    // assignment would wipe out this bonus if it came later.
    if (W == 6 && !f.knights && B == 3 && f.oppKnights) r += 1000;
    r += kingCentreTable[f.oppKing] + (2 - d) * 300;
  }
  return r;
}

}  // namespace

// 62 is the units of both sides' full sets of pieces. With m = 31, full 200 and bare 100 the parts
// are 10000 and 5000, giving 150.
int scaleByMaterial(const SearchContext* ctx, int valueFull, int valueBare) {
  int m = ctx->pos.whitePieceUnits + ctx->pos.blackPieceUnits;
  return (m * valueFull * 100 / 62 + (62 - m) * valueBare * 100 / 62) / 100;
}

namespace {

// Both sides' development from their frames (indexed by side) and pawn views.
int developmentOfBoth(const SearchContext* ctx, const Frame frames[2], const PawnView& white, const PawnView& black,
                      const PawnHashEntry* entry, int ply) {
  int d = developmentOf(frames[kWhite], white, *entry, ply) - developmentOf(frames[kBlack], black, *entry, ply);
  const Position& p = ctx->pos;
  // The share grows with the pieces left: 115 percent at 62 units, 57 at 31.
  int result = ((p.whitePieceUnits + p.blackPieceUnits) * 11500 / 6200) * d / 100;
  if (entry->blockedCentre >= 2 || (entry->blockedCentre == 1 && entry->centralPawns >= 6)) result /= 2;
  return result;
}

}  // namespace

int developmentTerm(SearchContext* ctx, int ply, const PawnHashEntry* entry) {
  Frame frames[2];
  PawnView views[2];
  for (int s = 0; s < 2; ++s) {
    frames[s] = makeFrame(ctx, s, kWhite);
    views[s] = makePawnView(frames[s], *entry);
  }
  return developmentOfBoth(ctx, frames, views[kWhite], views[kBlack], entry, ply);
}

int developmentTerm(const EvalState& st) {
  return developmentOfBoth(st.ctx, st.frame, st.pawns(kWhite), st.pawns(kBlack), st.entry, st.ply);
}

// Looks at bishops and knights alone: knights without a bishop give 1, and so do bishops all on
// one colour; a bishop with a knight gives 0.
int minorsCannotMate(const SearchContext* ctx, int side) {
  const Position& p = ctx->pos;
  Bitboard bishops = bishopsOf(p, side);
  if (!bishops) return 1;
  if (!knightsOf(p, side) && (!(bishops & darkSquares) || !(bishops & lightSquares))) return 1;
  return 0;
}

int pawnlessEndgameTerm(const SearchContext* ctx) {
  const Position& p = ctx->pos;
  int W = p.whitePieceUnits, B = p.blackPieceUnits;
  if ((W == 3 && B == 0) || (W == 0 && B == 3)) return -p.material * 18 / 20;
  for (int s = 0; s < 2; ++s) {
    Frame f = makeFrame(ctx, s, kWhite);
    // Must come before the general part, which rewards all four corners alike, while this mate can
    // be forced only in a corner of the bishop's colour.
    if (f.units == 6 && f.oppUnits == 0 && f.bishops && f.knights) {
      // Bishop and knight: the defending king to the bishop's corner.
      int t = kbnCorner(squareColour[FirstOne(f.bishops)] != 0, f.oppKing) - 70 * squareDistance(f.king, f.oppKing);
      if (t) return EvalState::sign(s) * t;
    }
  }
  bool queens = p.whiteQueens || p.blackQueens;
  int M = p.material * evaluationState.materialWeight / 20;
  if (W == B) return kingCentreTable[p.blackKingSquare] / 30 - kingCentreTable[p.whiteKingSquare] / 30;
  if (W > B) return pawnlessPart(makeFrame(ctx, kWhite, kWhite), p.material, M, queens);
  // The frame and the signs of both material values turn to Black's view, and the result turns
  // back to White's.
  return -pawnlessPart(makeFrame(ctx, kBlack, kWhite), -p.material, -M, queens);
}
