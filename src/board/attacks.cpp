// Attack queries, exchange evaluation, pins, the stored-move test and the
// consistency check.
#include <cstdlib>
#include <cstring>

#include "board/board.h"
#include "board/edition.h"

namespace {

// Every man of either side that attacks s.
inline Bitboard attackersOf(const Position& p, int s) {
  // Pawn attacks are looked up in reverse: a black pawn attacks s exactly when a white pawn on s
  // would attack the black pawn's square, hence the crossed tables.
  Bitboard a = ((p.whiteKnights | p.blackKnights) & knightAttacks[s]) | (p.blackPawns & whitePawnAttacks[s]) |
               (p.whitePawns & blackPawnAttacks[s]) |
               ((squareBit[p.whiteKingSquare] | squareBit[p.blackKingSquare]) & kingAttacks[s]);
  // The ray test ignores blockers and is cheap; the occupancy look-up is made only if some slider
  // stands on a line through s.
  if (bishopRays[s] & p.bishopsQueens) a |= bishopAttackSet(p, s) & p.bishopsQueens;
  if (rookRays[s] & p.rooksQueens) a |= rookAttackSet(p, s) & p.rooksQueens;
  return a;
}

}  // namespace

// The set holds attackers of both sides, so callers mask it with occupiedBy to get one of them.
Bitboard attacksTo(const SearchContext* ctx, int s) { return attackersOf(ctx->pos, s); }

// side is the attacker, not the owner of s. The cheap table tests come first and the slider
// look-ups last.
int isSquareAttackedIn(const Position& p, int s, int side) {
  if (side == kWhite) {
    if (blackPawnAttacks[s] & p.whitePawns) return 1;
    if (kingAttacks[s] & squareBit[p.whiteKingSquare]) return 1;
    // Without piece units only pawns and king could attack, and both are already tested. This
    // depends on whitePieceUnits being kept in step with the bitboards.
    if (p.whitePieceUnits == 0) return 0;
    if (knightAttacks[s] & p.whiteKnights) return 1;
    Bitboard diagonal = p.whiteBishops | p.whiteQueens;
    if ((bishopRays[s] & diagonal) && (bishopAttackSet(p, s) & diagonal)) return 1;
    Bitboard straight = p.whiteRooks | p.whiteQueens;
    if ((rookRays[s] & straight) && (rookAttackSet(p, s) & straight)) return 1;
    return 0;
  }
  // The same tests in the same order for Black as the attacker; a change to one half belongs in
  // the other as well.
  if (whitePawnAttacks[s] & p.blackPawns) return 1;
  if (kingAttacks[s] & squareBit[p.blackKingSquare]) return 1;
  if (p.blackPieceUnits == 0) return 0;
  if (knightAttacks[s] & p.blackKnights) return 1;
  Bitboard diagonal = p.blackBishops | p.blackQueens;
  if ((bishopRays[s] & diagonal) && (bishopAttackSet(p, s) & diagonal)) return 1;
  Bitboard straight = p.blackRooks | p.blackQueens;
  if ((rookRays[s] & straight) && (rookAttackSet(p, s) & straight)) return 1;
  return 0;
}

namespace {

// A step that is not along a rank, file or diagonal gives null, which addXrayAttackers takes as
// "no line".
const Bitboard* rayOf(int step) {
  switch (step) {
    case 1: return rayPlus1;
    case -1: return rayMinus1;
    case 7: return rayPlus7;
    case -7: return rayMinus7;
    case 8: return rayPlus8;
    case -8: return rayMinus8;
    case 9: return rayPlus9;
    case -9: return rayMinus9;
    default: return nullptr;
  }
}

// The attack set of s along the line of `step` (both directions).
Bitboard lineAttackSet(const Position& p, int s, int step) {
  // The sign is dropped because each look-up covers both directions. A caller that wants one
  // direction masks the result with a ray.
  switch (step < 0 ? -step : step) {
    case 1: return rankAttackSet(p, s);
    case 8: return fileAttackSet(p, s);
    case 7: return diagA8H1AttackSet(p, s);
    case 9: return diagA1H8AttackSet(p, s);
    default: return 0;
  }
}

inline int kindOn(const Position& p, int s) {
  // Board codes are positive for White, negative for Black and 0 for an empty square.
  int c = p.board[s];
  return c < 0 ? -c : c;
}

// Pawns, knights, bishops, rooks, queens, king; the lowest-numbered square
// within a kind.  kNoSquare when the side has no attacker in the set.
int leastValuableAttacker(const Position& p, int side, Bitboard set) {
  // The order of the tests is the order of capture in an exchange, so the king takes only when
  // nothing else can.
  Bitboard b;
  if ((b = set & pawnsOf(p, side))) return FirstOne(b);
  if ((b = set & knightsOf(p, side))) return FirstOne(b);
  if ((b = set & bishopsOf(p, side))) return FirstOne(b);
  if ((b = set & rooksOf(p, side))) return FirstOne(b);
  if ((b = set & queensOf(p, side))) return FirstOne(b);
  if ((b = set & squareBit[kingSquareOf(p, side)])) return FirstOne(b);
  return kNoSquare;
}

// The same, for the exchange evaluation: the square, and the man's value
// in `value`.
inline int leastValuableAttacker(const Position& p, int side, Bitboard set, int& value) {
  // On kNoSquare value is left unset, so the caller must test the square before using it.
  const bool white = side == kWhite;
  Bitboard b;
  if ((b = set & (white ? p.whitePawns : p.blackPawns))) {
    value = kPawnValue;
  } else if ((b = set & (white ? p.whiteKnights : p.blackKnights))) {
    value = kKnightValue;
  } else if ((b = set & (white ? p.whiteBishops : p.blackBishops))) {
    value = kBishopValue;
  } else if ((b = set & (white ? p.whiteRooks : p.blackRooks))) {
    value = kRookValue;
  } else if ((b = set & (white ? p.whiteQueens : p.blackQueens))) {
    value = kQueenValue;
  } else if ((b = set & squareBit[white ? p.whiteKingSquare : p.blackKingSquare])) {
    value = kKingValue;
  } else {
    return kNoSquare;
  }
  return FirstOne(b);
}

// The line through two squares, by the step between them (index step + 9):
// the ray that leads on past the second square, and whether rooks (else
// bishops) move along it.
struct LineStep {
  const Bitboard* ray;
  bool straight;
};
// A step of 8 is found at index 17 and a step of -1 at index 8. Entries with a null ray belong to
// steps that are not lines and must not be used.
const LineStep lineSteps[19] = {
    {rayMinus9, false}, {rayMinus8, true}, {rayMinus7, false}, {nullptr, false}, {nullptr, false},
    {nullptr, false},   {nullptr, false},  {nullptr, false},   {rayMinus1, true}, {nullptr, false},
    {rayPlus1, true},   {nullptr, false},  {nullptr, false},   {nullptr, false},  {nullptr, false},
    {nullptr, false},   {rayPlus7, false}, {rayPlus8, true},   {rayPlus9, false},
};

// The slider that stands behind f seen from s (on the first occupied
// square beyond f, of the line's kind, either side), or 0.  s and f lie on
// one line.
inline Bitboard sliderBehind(const Position& p, int s, int f) {
  // d must not be 0, as that entry has no ray; seeCapture tests the direction before each call.
  const int d = direction[s][f];
  const LineStep& line = lineSteps[d + 9];
  // With a negative step the nearest square is the highest-numbered one, which is the least
  // significant set bit.
  const Bitboard beyond = line.ray[f] & occupiedSquares(p);
  // Squares count up along a positive step: the nearest one beyond f is
  // the lowest-numbered, the most significant bit.
  const Bitboard nearest = d > 0 ? squareBit[std::countl_zero(beyond)] : beyond & (0 - beyond);
  // Only the nearest man counts. If it is not a slider of the right kind it blocks the line, and
  // the result is 0 whatever stands further back.
  return nearest & (line.straight ? p.rooksQueens : p.bishopsQueens);
}

// Size of the gain arrays and also the bound of both exchange loops, so neither can write past the
// end.
constexpr int kExchangeDepth = 40;

}  // namespace

Bitboard addXrayAttackers(const SearchContext* ctx, Bitboard attackers, int from, int to) {
  const Position& p = ctx->pos;
  // The step runs from the target to the attacker, so its ray continues behind the attacker. A
  // knight's square is on no line with the target and uncovers nothing.
  int d = direction[to][from];
  const Bitboard* ray = rayOf(d);
  if (!ray) return attackers;
  bool straight = d == 1 || d == -1 || d == 8 || d == -8;
  Bitboard sliders = straight ? p.rooksQueens : p.bishopsQueens;
  // The look-up starts at from itself, so the man there need not be taken off the occupancy first.
  // The ray removes the half that leads back to the target. With rooks on e2 and e1 attacking e5,
  // taking out e2 adds e1.
  return attackers | (lineAttackSet(p, from, d) & ray[from] & sliders);
}

// Plays out all captures on s, cheapest attacker first, then works back to find where each side
// would have stopped. The first capture is treated as forced, so the result can be negative.
int staticExchange(const SearchContext* ctx, int s, int side) {
  const Position& p = ctx->pos;
  Bitboard a = attacksTo(ctx, s);
  if (!(a & occupiedBy(p, side))) return 0;
  int gain[kExchangeDepth];
  int v = pieceValue[kindOn(p, s)];
  int sign = 1, k = 0, mover = side;
  while (k < kExchangeDepth) {
    int f = leastValuableAttacker(p, mover, a);
    if (f == kNoSquare) break;
    // gain[k] is the running balance after k + 1 captures, always seen from side. With a pawn
    // worth 100 and a knight 300, a pawn taking a knight and being retaken gives 300, then 200.
    gain[k] = k == 0 ? v : gain[k - 1] + sign * v;
    // The man that has just captured now stands on s and is the next to be taken. It keeps its own
    // value, so a promotion is not counted.
    v = pieceValue[kindOn(p, f)];
    a = addXrayAttackers(ctx, a & squareClear[f], f, s);
    ++k;
    sign = -sign;
    mover ^= 1;
    if (!a) break;
  }
  // Odd entries are the opponent's captures, so there the smaller balance is kept; even ones are
  // side's own, and the larger is kept. In the example above the result is min(300, 200) = 200.
  for (int i = k - 1; i >= 1; --i) {
    if (i & 1)
      gain[i - 1] = gain[i - 1] < gain[i] ? gain[i - 1] : gain[i];
    else
      gain[i - 1] = gain[i - 1] > gain[i] ? gain[i - 1] : gain[i];
  }
  return gain[0];
}

// Unlike staticExchange, the first capturer is given by from, and only the replies are chosen by
// value.
int seeCapture(const SearchContext* ctx, int from, int to, int side) {
  const Position& p = ctx->pos;
  Bitboard a = attackersOf(p, to);
  // A pawn does not attack the square it is pushed to, so without this exception a push could be
  // answered with 0 before the replies are looked at.
  bool ownPawnPush = isReferenceEdition() && p.board[from] == (side == kWhite ? kPawn : -kPawn);
  if (!(a & occupiedBy(p, side)) && !ownPawnPush) return 0;
  // With nobody to take back, the value of the man on the target is the whole result.
  if (!(a & occupiedBy(p, side ^ 1))) return pieceValue[kindOn(p, to)];
  int gain[kExchangeDepth];
  gain[0] = pieceValue[kindOn(p, to)];
  int v = pieceValue[kindOn(p, from)];
  a &= squareClear[from];
  // The moving man may have hidden a slider of either side on the same line. A zero direction, as
  // for a knight, has no ray and must skip the call.
  if (direction[to][from]) a |= sliderBehind(p, to, from);
  int mover = side ^ 1, k = 1;
  while (a && k < kExchangeDepth) {
    int value;
    const int f = leastValuableAttacker(p, mover, a, value);
    if (f == kNoSquare) break;
    // Here each entry is seen from the side making that capture, which is why the previous one is
    // subtracted instead of alternating a sign.
    gain[k] = v - gain[k - 1];
    v = value;
    a &= squareClear[f];
    if (direction[to][f]) a |= sliderBehind(p, to, f);
    ++k;
    mover ^= 1;
  }
  // Each side captures only if that beats stopping. With 100 for a pawn and 500 for a rook, a rook
  // taking a guarded pawn has gains 100 and 400; as 400 exceeds -100, the result becomes -400.
  for (int i = k - 1; i >= 1; --i)
    if (gain[i] > -gain[i - 1]) gain[i - 1] = -gain[i];
  return gain[0];
}

int isPinnedToKing(const SearchContext* ctx, int side, int s) {
  const Position& p = ctx->pos;
  int k = kingSquareOf(p, side);
  int d = direction[s][k];
  if (!d) return 0;
  // One look-up from s sees the first man in both directions. If one of them is the king, only the
  // other can be the pinning slider.
  Bitboard line = lineAttackSet(p, s, d);
  if (!(line & squareBit[k])) return 0;
  bool straight = d == 1 || d == -1 || d == 8 || d == -8;
  Bitboard sliders = (straight ? p.rooksQueens : p.bishopsQueens) & occupiedBy(p, side ^ 1);
  // The answer is 1 also for a man that could still move along the pin line; callers must allow
  // for that.
  return (line & sliders) ? 1 : 0;
}

int pinsAgainstKing(const SearchContext* ctx, int side, Bitboard candidates, int s, int ply) {
  const Position& p = ctx->pos;
  int k = kingSquareOf(p, side);
  int d = direction[s][k];
  if (!d) return 0;
  int moved = movePiece(ctx->currentMove[ply]);
  bool straight = d == 1 || d == -1 || d == 8 || d == -8;
  // Only a rook on a rank or file, or a bishop on a diagonal, counts as the pinning man; a queen
  // move gives 0.
  if (moved != (straight ? kRook : kBishop)) return 0;
  Bitboard hit = lineAttackSet(p, s, d) & candidates;
  if (!hit) return 0;
  int c = FirstOne(hit);
  // The candidate lies on the line through s and the king, so the same step applies to it. Seeing
  // the king from there means that nothing stands between them.
  return (lineAttackSet(p, c, d) & squareBit[k]) ? 1 : 0;
}

// Checks the move against the board and the state of ply, but not whether the mover's own king is
// left attacked; makeLegalMove covers that.
int isPseudoLegal(const SearchContext* ctx, int ply, int side, Move move) {
  const Position& p = ctx->pos;
  // Stored moves may be stale or come from a user-edited file: the whole
  // word is checked, so that nothing bogus reaches makeMove.
  if (move >> 21) return 0;
  const int f = moveFrom(move), t = moveTo(move), kind = movePiece(move);
  const int captured = moveCaptured(move), promotion = movePromotion(move);
  if (!isPieceKind(kind) || f == t) return 0;
  if (captured == 4 || captured == kKing) return 0;
  // The sign of the board code makes this one test for both the kind and the owner of the moving
  // man.
  if (p.board[f] != (side == kWhite ? kind : -kind)) return 0;
  if (promotion && (kind != kPawn || (promotion != kKnight && promotion != kBishop && promotion != kRook &&
                                      promotion != kQueen)))
    return 0;
  const PlyState& ps = ctx->plyState[ply];
  const int them = side ^ 1;
  const Bitboard occ = occupiedSquares(p);
  const int onTarget = p.board[t];
  const int targetKind = onTarget < 0 ? -onTarget : onTarget;
  if (onTarget && (onTarget > 0) == (side == kWhite)) return 0;  // own man on the target

  switch (kind) {
    case kPawn: {
      const int up = side == kWhite ? 8 : -8;
      const int lastRank = side == kWhite ? 7 : 0;
      // Both directions are checked: reaching the last rank needs a promotion piece, and no other
      // pawn move may carry one.
      if ((rankOf(t) == lastRank) != (promotion != 0)) return 0;
      if (t - f == up) return (!onTarget && !captured) ? 1 : 0;
      if (t - f == 2 * up) {
        // Ranks count from 0, so 1 and 6 are the pawns' home ranks. The square jumped over must be
        // empty as well as the target.
        if (rankOf(f) != (side == kWhite ? 1 : 6)) return 0;
        return (!captured && !onTarget && !(occ & squareBit[f + up])) ? 1 : 0;
      }
      Bitboard attacks = side == kWhite ? whitePawnAttacks[f] : blackPawnAttacks[f];
      if (!(attacks & squareBit[t]) || !captured) return 0;
      // For a white pawn going e5 to d6 the captured pawn is on d5, one step back from the target.
      // Square 0 means that no en passant is possible. It has to return here, because the empty
      // target would fail the final comparison.
      if (!onTarget && captured == kPawn && t == ps.enPassantSquare && ps.enPassantSquare &&
          p.board[t - up] == (them == kWhite ? kPawn : -kPawn))
        return 1;
      break;
    }
    case kKnight:
      if (!(knightAttacks[f] & squareBit[t])) return 0;
      break;
    case kKing: {
      // No ordinary king step changes the square number by 2, so this difference identifies
      // castling.
      if (t - f == 2 || f - t == 2) {
        const int home = side == kWhite ? E1 : E8;
        if (f != home || captured) return 0;
        const int rights = castlingOf(ps, side);
        const bool shortSide = t == home + 2;
        // A right that is negative or zero counts as none.
        if (rights <= 0 || !(rights & (shortSide ? kCastleShort : kCastleLong))) return 0;
        // From e1 these are h1 and a1. The rook is tested as well as the right, since the stored
        // right alone does not prove that it is still there.
        const int rook = shortSide ? home + 3 : home - 4;
        if (p.board[rook] != (side == kWhite ? kRook : -kRook)) return 0;
        // On the long side the square next to the rook must be empty too, although the king does
        // not cross it.
        Bitboard between = shortSide ? (squareBit[home + 1] | squareBit[home + 2])
                                     : (squareBit[home - 1] | squareBit[home - 2] | squareBit[home - 3]);
        if (occ & between) return 0;
        Bitboard enemies = occupiedBy(p, them);
        int step = shortSide ? 1 : -1;
        // The king's own square, the one it passes and the one it reaches must all be free of
        // attack. The third empty square on the long side may be attacked.
        for (int s = home, i = 0; i < 3; ++i, s += step)
          if (attacksTo(ctx, s) & enemies) return 0;
        return 1;
      }
      if (!(kingAttacks[f] & squareBit[t])) return 0;
      break;
    }
    default:  // sliders: along a line with nothing between
      if (betweenSquares[t][f] & occ) return 0;
      if (kind == kBishop && !(bishopRays[f] & squareBit[t])) return 0;
      if (kind == kRook && !(rookRays[f] & squareBit[t])) return 0;
      break;
  }
  // The captured man named in the move must be the one on the target, or 0 for an empty square. A
  // stored capture of a bishop is refused once a rook stands there.
  return captured == targetKind ? 1 : 0;
}

// The fields are listed by hand, so one added to Position goes unchecked by the consistency test
// until it is added here too. The rotated boards and both keys are compared as well as the men.
bool positionsEqual(const Position& a, const Position& b) {
  return a.hashKey == b.hashKey && a.pawnKey == b.pawnKey && a.whiteOccupied == b.whiteOccupied &&
         a.blackOccupied == b.blackOccupied && a.occupiedRot90 == b.occupiedRot90 &&
         a.occupiedRotA8H1 == b.occupiedRotA8H1 && a.occupiedRotA1H8 == b.occupiedRotA1H8 &&
         a.rooksQueens == b.rooksQueens && a.bishopsQueens == b.bishopsQueens && a.whitePawns == b.whitePawns &&
         a.whiteKnights == b.whiteKnights && a.whiteBishops == b.whiteBishops && a.whiteRooks == b.whiteRooks &&
         a.whiteQueens == b.whiteQueens && a.whiteKingSquare == b.whiteKingSquare && a.blackPawns == b.blackPawns &&
         a.blackKnights == b.blackKnights && a.blackBishops == b.blackBishops && a.blackRooks == b.blackRooks &&
         a.blackQueens == b.blackQueens && a.blackKingSquare == b.blackKingSquare &&
         std::memcmp(a.board, b.board, 64) == 0 && a.material == b.material &&
         a.whitePieceUnits == b.whitePieceUnits && a.whitePawnCount == b.whitePawnCount &&
         a.blackPieceUnits == b.blackPieceUnits && a.blackPawnCount == b.blackPawnCount;
}

// ply must be the one whose state belongs to the current board, because computePosition takes that
// state as input.
bool boardConsistentAt(const SearchContext* ctx, int ply) {
  // Everything is recomputed from the board and the ply state; the kings
  // must also stand where their squares say.
  Position fresh;
  computePosition(ctx->pos.board, ctx->plyState[ply], fresh);
  const Position& p = ctx->pos;
  return positionsEqual(p, fresh) && p.board[p.whiteKingSquare] == kKing && p.board[p.blackKingSquare] == -kKing;
}

// Uses the game position's state, so it fits only while no move made at a deeper ply is on the
// board; otherwise boardConsistentAt is the one to call.
bool boardConsistent(const SearchContext* ctx) { return boardConsistentAt(ctx, 0); }

void verifyBoard(const SearchContext* ctx) {
  // std::exit does not unwind the stack, so destructors of the callers' local objects do not run.
  if (!boardConsistent(ctx)) std::exit(1);
}
