// The side frame: a side's men seen from its own side of the board.
#include "eval/eval_internal.h"

namespace {

// Turns a position into one side's frame, with ranks reversed for Black, and a pawn hash entry
// into the matching pawn view. The public functions choose a template by the run-time side; the
// template fills the caller's struct in place, and the make variants wrap that and return the
// struct by value. A pawn view takes its side from the frame, so the frame has to be filled first.
// queenAttacksOver stands apart and works on whatever occupancy it is given.
int phaseOf(int units) {
  // The phase rises from 0 at 32 units to 12 at two or fewer: 10 units give 22 * 4 / 10 = 8.
  // Counts above 32 would go negative and are cut to 0 below.
  int phase = units >= 2 ? (32 - units) * 4 / 10 : 12;
  return phase < 0 ? 0 : phase;
}

// First blocker along a ray: rays toward higher squares meet their nearest
// man at the lowest square, the others at the highest.
Bitboard rayAttack(const Bitboard* ray, int s, Bitboard occupied, bool upward) {
  Bitboard hits = ray[s] & occupied;
  int blocker = upward ? FirstOne(hits) : LastOne(hits);
  // The blocker's own square stays in the set, whatever its colour: from a1 with a man on a4,
  // a2-a8 xor a5-a8 leaves a2-a4. For an empty ray, the index returned for an empty set must
  // select an empty ray, so that the whole ray survives.
  return ray[s] ^ ray[blocker];
}

}  // namespace

Bitboard queenAttacksOver(int s, Bitboard occupied) {
  return rayAttack(rayPlus1, s, occupied, true) | rayAttack(rayPlus7, s, occupied, true) |
         rayAttack(rayPlus8, s, occupied, true) | rayAttack(rayPlus9, s, occupied, true) |
         rayAttack(rayMinus1, s, occupied, false) | rayAttack(rayMinus7, s, occupied, false) |
         rayAttack(rayMinus8, s, occupied, false) | rayAttack(rayMinus9, s, occupied, false);
}

namespace {

// The frame and the pawn view of one side, the side fixed at compile time
// so that every "own or opponent" choice and every rank reversal is made
// while compiling.
template <int side>
Bitboard viewOf(Bitboard b) {
  if constexpr (side == kWhite) return b;
  else return flipRanks(b);
}

template <int side>
void frameOf(Frame& f, const SearchContext* ctx, int sideToMoveNow) {
  constexpr int opp = side ^ 1;
  const Position& p = ctx->pos;
  // Both pointers are borrowed, while the bitboards below are copies, so a frame has to be filled
  // again once the position changes.
  f.ctx = ctx;
  f.pos = &p;
  // Must be set before the king squares below, because square() reads it.
  f.side = side;
  f.toMove = side == sideToMoveNow;
  f.pawns = viewOf<side>(pawnsOf(p, side));
  f.knights = viewOf<side>(knightsOf(p, side));
  f.bishops = viewOf<side>(bishopsOf(p, side));
  f.rooks = viewOf<side>(rooksOf(p, side));
  f.queens = viewOf<side>(queensOf(p, side));
  f.men = viewOf<side>(occupiedBy(p, side));
  f.oppPawns = viewOf<side>(pawnsOf(p, opp));
  f.oppKnights = viewOf<side>(knightsOf(p, opp));
  f.oppBishops = viewOf<side>(bishopsOf(p, opp));
  f.oppRooks = viewOf<side>(rooksOf(p, opp));
  f.oppQueens = viewOf<side>(queensOf(p, opp));
  f.oppMen = viewOf<side>(occupiedBy(p, opp));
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
  // The masks come before the shifts so that edge pawns do not wrap to the other side of the
  // board: an enemy pawn on e5 gives f4 and d4, one on h5 only g4.
  f.oppPawnAttacks = ((f.oppPawns & notFileH) << 7) | ((f.oppPawns & notFileA) << 9);
}

template <int side>
void pawnViewOf(PawnView& v, const Frame& f, const PawnHashEntry& e) {
  constexpr bool white = side == kWhite;
  // Zero means no such pawn and has to stay zero; without the test Black's view would turn it into
  // 56, a real square.
  auto square = [&](int s) { return s ? f.square(s) : 0; };
  // Reversing ranks leaves files alone, so file flags only change owner here, while the bitboards
  // further down are flipped as well.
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
  v.weakSquares = viewOf<side>(white ? e.whiteWeakSquares : e.blackWeakSquares);
  v.oppWeakSquares = viewOf<side>(white ? e.blackWeakSquares : e.whiteWeakSquares);
  v.holes = viewOf<side>(white ? e.whiteHoles : e.blackHoles);
  v.oppHoles = viewOf<side>(white ? e.blackHoles : e.whiteHoles);
  v.paths = viewOf<side>(white ? e.whitePawnPaths : e.blackPawnPaths);
  v.oppPaths = viewOf<side>(white ? e.blackPawnPaths : e.whitePawnPaths);
  v.stops = viewOf<side>(white ? e.whitePathStops : e.blackPathStops);
  v.oppStops = viewOf<side>(white ? e.blackPathStops : e.whitePathStops);
}

}  // namespace

void fillFrame(Frame& f, const SearchContext* ctx, int side, int sideToMoveNow) {
  if (side == kWhite)
    frameOf<kWhite>(f, ctx, sideToMoveNow);
  else
    frameOf<kBlack>(f, ctx, sideToMoveNow);
}

Frame makeFrame(const SearchContext* ctx, int side, int sideToMoveNow) {
  Frame f;
  fillFrame(f, ctx, side, sideToMoveNow);
  return f;
}

void fillPawnView(PawnView& v, const Frame& f, const PawnHashEntry& e) {
  if (f.side == kWhite)
    pawnViewOf<kWhite>(v, f, e);
  else
    pawnViewOf<kBlack>(v, f, e);
}

PawnView makePawnView(const Frame& f, const PawnHashEntry& e) {
  PawnView v;
  fillPawnView(v, f, e);
  return v;
}
