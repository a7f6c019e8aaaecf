// Endgames that are dead draws or that one side cannot win.
#include <optional>

#include "eval/eval_internal.h"

namespace {

// What one case finds: a result, or nothing when the case does not apply.
using Finding = std::optional<RecognizerResult>;
constexpr Finding kNotApplicable = std::nullopt;

bool isLight(int s) { return squareColour[s] == 0; }
int rookFileOf(Bitboard pawns) { return (pawns & fileMask[0]) ? 0 : 7; }
// Whether all pawns of the set stand on one rook file.
bool allOnOneRookFile(Bitboard pawns) {
  return pawns && (!(pawns & ~fileMask[0]) || !(pawns & ~fileMask[7]));
}
bool outsideSquare(const Frame& f, int pawn) {
  return !((f.toMove ? quadW[pawn] : quadWPlus1[pawn]) & squareBit[f.oppKing]);
}

// A lone bishop and pawns on one rook file (own side of the frame).
Finding bishopAndRookPawns(const Frame& f, int32_t& canWin) {
  if (!f.pawnCount || !allOnOneRookFile(f.pawns) || f.units != 3 || !f.bishops) return kNotApplicable;
  int file = rookFileOf(f.pawns), corner = file + 56;
  int bishop = FirstOne(f.bishops);
  // The bishop that covers the queening square wins as usual.
  if (isLight(bishop) == isLight(corner)) return kRecognizerUnknown;
  int p = mostAdvanced(f.pawns);
  bool bare = f.oppUnits == 0;
  bool sameBishop = f.oppUnits == 3 && f.oppBishops && isLight(FirstOne(f.oppBishops)) == isLight(bishop);
  bool skipToCorner = false;
  if ((bare || sameBishop) && !(f.oppPawns & whitePassedMask[p])) {
    if (outsideSquare(f, p)) return kRecognizerUnknown;
    skipToCorner = true;
  }
  if (bare && !skipToCorner) {
    // Enemy pawns that must give way to our pawns.
    Bitboard rook = f.oppPawns & fileMask[file], next = f.oppPawns & fileMask[file == 0 ? 1 : 6];
    if (rook && next && (f.pawns & blackPassedMask[mostAdvanced(next)]) && (f.pawns & blackPassedMask[mostAdvanced(rook)]))
      return kRecognizerUnknown;
    if (PopCount(next) >= 2 && (f.pawns & blackPassedMask[FirstOne(next)])) return kRecognizerUnknown;
  }
  if (bare && squareDistance(f.king, corner) < squareDistance(f.oppKing, corner)) return kRecognizerUnknown;
  canWin = 0;
  return kRecognizerDrawish;
}

// Opposite bishops, two pawns against none, one of them a rook pawn.
Finding oppositeBishopsTwoPawns(const Frame& f, int32_t& canWin) {
  if (f.oppPawnCount || f.pawnCount != 2 || f.units != 3 || f.oppUnits != 3 || !f.bishops || !f.oppBishops)
    return kNotApplicable;
  int bishop = FirstOne(f.bishops);
  if (isLight(bishop) == isLight(FirstOne(f.oppBishops))) return kNotApplicable;
  if (!(f.pawns & (fileMask[0] | fileMask[7]))) return kNotApplicable;
  if ((isLight(bishop) && (f.pawns & fileMask[0])) || (!isLight(bishop) && (f.pawns & fileMask[7])))
    return kRecognizerUnknown;
  int q = mostAdvanced(f.pawns & fileMask[(f.pawns & fileMask[0]) ? 0 : 7]);
  if (squareDistance(f.oppKing, q) > 1 || (squareDistance(f.king, q) == 1 && rankOf(f.oppKing) < rankOf(f.king)))
    return kRecognizerUnknown;
  canWin = 0;
  return kRecognizerDrawish;
}

// King and pawns against the bare king.
Finding kingAndPawns(const Frame& f) {
  if (!f.pawnCount || f.oppPawnCount || f.units || f.oppUnits) return kNotApplicable;
  int p = mostAdvanced(f.pawns);
  if (allOnOneRookFile(f.pawns)) {
    int file = rookFileOf(f.pawns), corner = file + 56;
    if ((p == A7 && f.king == A8 && (f.oppKing == C7 || f.oppKing == C8)) ||
        (p == H7 && f.king == H8 && (f.oppKing == F7 || f.oppKing == F8)))
      return kRecognizerDraw;
    if (outsideSquare(f, p)) return kRecognizerUnknown;
    int dOwn = squareDistance(f.king, corner), dOpp = squareDistance(f.oppKing, corner);
    if (dOpp < dOwn) return kRecognizerDraw;
    if (dOpp == dOwn) {
      int of = fileOf(f.oppKing), wf = fileOf(f.king);
      if (of == wf) return rankOf(f.oppKing) > rankOf(f.king) ? kRecognizerDraw : kRecognizerUnknown;
      bool nearerEdge = file == 0 ? of < wf : of > wf;
      return nearerEdge ? kRecognizerDraw : kRecognizerUnknown;
    }
  }
  if (f.pawnCount == 1 && rankOf(f.king) <= rankOf(p) && (rankOf(p) == 5 || rankOf(p) == 6)) {
    int t = rankOf(p) == 5 ? p + 16 : p + 8;
    int dOpp = squareDistance(f.oppKing, t);
    if (dOpp < squareDistance(f.king, t) && dOpp <= 1) return kRecognizerDraw;
  }
  return kNotApplicable;
}

// A queen against a pawn on its seventh rank (enemy pawn on the frame's
// second rank) on the bishop or rook file next to the corner king.
Finding queenAgainstPawn(const Frame& f) {
  if (f.units != 9 || !f.queens || f.pawnCount || f.oppUnits || f.oppPawnCount != 1) return kNotApplicable;
  int pawn = FirstOne(f.oppPawns), queen = FirstOne(f.queens), bk = f.oppKing, wk = f.king;
  if (pawn == F2 && (bk == G1 || bk == H1 || bk == G2) && squareDistance(wk, F2) > 1) {
    if (!f.toMove && queen == D2 && bk == G1 && squareDistance(wk, G3) == 1) return kNotApplicable;
    return kRecognizerDraw;
  }
  if (pawn == C2 && (bk == A1 || bk == B1 || bk == B2) && squareDistance(wk, C2) > 1) {
    if (!f.toMove && queen == E2 && bk == B1 && squareDistance(wk, B3) == 1) return kNotApplicable;
    return kRecognizerDraw;
  }
  return kNotApplicable;
}

// A knight and a rook pawn on the seventh with the own king in the corner.
Finding knightAndRookPawn(const Frame& f) {
  if (f.units != 3 || !f.knights || f.pawnCount != 1 || f.oppUnits || f.oppPawnCount) return kNotApplicable;
  if ((f.pawns == squareBit[A7] && f.king == A8 && (f.oppKing == C8 || f.oppKing == C7)) ||
      (f.pawns == squareBit[H7] && f.king == H8 && (f.oppKing == F8 || f.oppKing == F7)))
    return kRecognizerDraw;
  return kNotApplicable;
}

}  // namespace

RecognizerResult recognizeDraw(SearchContext* ctx, int side) {
  const Position& p = ctx->pos;
  ctx->canWinWhite = ctx->canWinBlack = 1;
  int W = p.whitePieceUnits, B = p.blackPieceUnits;
  Frame w = makeFrame(ctx, kWhite, side), b = makeFrame(ctx, kBlack, side);

  if (!p.whitePawns && !p.blackPawns) {
    if (W == 5 && B == 5) return kRecognizerDraw;
    auto mating = [](const Frame& f) {
      bool bothColours = (f.bishops & darkSquares) && (f.bishops & lightSquares);
      return f.units == 5 || f.units > 6 || (f.units == 6 && f.bishops && (f.knights || bothColours));
    };
    return (mating(w) || mating(b)) ? kRecognizerUnknown : kRecognizerDraw;
  }

  if (Finding r = bishopAndRookPawns(w, ctx->canWinWhite)) return *r;
  if (Finding r = oppositeBishopsTwoPawns(w, ctx->canWinWhite)) return *r;
  if (Finding r = bishopAndRookPawns(b, ctx->canWinBlack)) return *r;
  if (Finding r = oppositeBishopsTwoPawns(b, ctx->canWinBlack)) return *r;
  for (const Frame* f : {&w, &b})
    if (Finding r = kingAndPawns(*f)) return *r;
  for (const Frame* f : {&w, &b})
    if (queenAgainstPawn(*f) == kRecognizerDraw) return kRecognizerDraw;
  for (const Frame* f : {&b, &w})
    if (knightAndRookPawn(*f) == kRecognizerDraw) return kRecognizerDraw;
  if (((p.whitePawnCount == 1 && !p.blackPawnCount) || (p.blackPawnCount == 1 && !p.whitePawnCount)) && W == 3 &&
      B == 3 && p.whiteBishops && p.blackBishops &&
      squareColour[FirstOne(p.whiteBishops)] != squareColour[FirstOne(p.blackBishops)])
    return kRecognizerDraw;
  return kRecognizerUnknown;
}
