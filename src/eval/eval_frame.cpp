// The side frame: a side's men seen from its own side of the board.
#include "eval/eval_internal.h"

namespace {

int phaseOf(int units) {
  int phase = units >= 2 ? (32 - units) * 4 / 10 : 12;
  return phase < 0 ? 0 : phase;
}

// First blocker along a ray: rays toward higher squares meet their nearest
// man at the lowest square, the others at the highest.
Bitboard rayAttack(const Bitboard* ray, int s, Bitboard occupied, bool upward) {
  Bitboard hits = ray[s] & occupied;
  int blocker = upward ? FirstOne(hits) : LastOne(hits);
  return ray[s] ^ ray[blocker];
}

}  // namespace

Bitboard queenAttacksOver(int s, Bitboard occupied) {
  return rayAttack(rayPlus1, s, occupied, true) | rayAttack(rayPlus7, s, occupied, true) |
         rayAttack(rayPlus8, s, occupied, true) | rayAttack(rayPlus9, s, occupied, true) |
         rayAttack(rayMinus1, s, occupied, false) | rayAttack(rayMinus7, s, occupied, false) |
         rayAttack(rayMinus8, s, occupied, false) | rayAttack(rayMinus9, s, occupied, false);
}

Frame makeFrame(const SearchContext* ctx, int side, int sideToMoveNow) {
  const Position& p = ctx->pos;
  Frame f;
  f.ctx = ctx;
  f.pos = &p;
  f.side = side;
  f.toMove = side == sideToMoveNow;
  int opp = side ^ 1;
  f.pawns = f.view(pawnsOf(p, side));
  f.knights = f.view(knightsOf(p, side));
  f.bishops = f.view(bishopsOf(p, side));
  f.rooks = f.view(rooksOf(p, side));
  f.queens = f.view(queensOf(p, side));
  f.men = f.view(occupiedBy(p, side));
  f.oppPawns = f.view(pawnsOf(p, opp));
  f.oppKnights = f.view(knightsOf(p, opp));
  f.oppBishops = f.view(bishopsOf(p, opp));
  f.oppRooks = f.view(rooksOf(p, opp));
  f.oppQueens = f.view(queensOf(p, opp));
  f.oppMen = f.view(occupiedBy(p, opp));
  f.king = f.square(kingSquareOf(p, side));
  f.oppKing = f.square(kingSquareOf(p, opp));
  f.units = pieceUnitsOf(p, side);
  f.oppUnits = pieceUnitsOf(p, opp);
  f.pawnCount = pawnCountOf(p, side);
  f.oppPawnCount = pawnCountOf(p, opp);
  f.phase = phaseOf(f.units);
  f.oppPhase = phaseOf(f.oppUnits);
  f.occupied = f.men | f.oppMen;
  f.allPawns = f.pawns | f.oppPawns;
  // Own pawns capture toward rank 8 of the frame, the opponent's downward.
  f.pawnAttacks = ((f.pawns & notFileA) >> 7) | ((f.pawns & notFileH) >> 9);
  f.oppPawnAttacks = ((f.oppPawns & notFileH) << 7) | ((f.oppPawns & notFileA) << 9);
  return f;
}

PawnView makePawnView(const Frame& f, const PawnHashEntry& e) {
  bool white = f.side == kWhite;
  auto square = [&](int s) { return s ? f.square(s) : 0; };
  PawnView v;
  v.passedFiles = white ? e.whitePassedFiles : e.blackPassedFiles;
  v.oppPassedFiles = white ? e.blackPassedFiles : e.whitePassedFiles;
  v.weakFiles = white ? e.whiteWeakFiles : e.blackWeakFiles;
  v.oppWeakFiles = white ? e.blackWeakFiles : e.whiteWeakFiles;
  v.shelterQueen = white ? e.whiteShelterQueenSide : e.blackShelterQueenSide;
  v.shelterKing = white ? e.whiteShelterKingSide : e.blackShelterKingSide;
  v.shelterCentre = white ? e.whiteShelterCentre : e.blackShelterCentre;
  v.outsideQueen = square(white ? e.whiteOutsideQueenSide : e.blackOutsideQueenSide);
  v.outsideKing = square(white ? e.whiteOutsideKingSide : e.blackOutsideKingSide);
  v.candidates = white ? e.whiteCandidates : e.blackCandidates;
  v.oppCandidates = white ? e.blackCandidates : e.whiteCandidates;
  v.weakSquares = f.view(white ? e.whiteWeakSquares : e.blackWeakSquares);
  v.oppWeakSquares = f.view(white ? e.blackWeakSquares : e.whiteWeakSquares);
  v.holes = f.view(white ? e.whiteHoles : e.blackHoles);
  v.oppHoles = f.view(white ? e.blackHoles : e.whiteHoles);
  v.paths = f.view(white ? e.whitePawnPaths : e.blackPawnPaths);
  v.oppPaths = f.view(white ? e.blackPawnPaths : e.whitePawnPaths);
  v.stops = f.view(white ? e.whitePathStops : e.blackPathStops);
  v.oppStops = f.view(white ? e.blackPathStops : e.whitePathStops);
  return v;
}
