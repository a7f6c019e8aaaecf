// Move generation.  The order of the moves is part of the search's
// behaviour: White's men are taken from h8 toward a1 and Black's from a1
// toward h8, each man's targets in the same direction.
#include "board/board.h"

namespace {

template <int Side>
inline int nextSquare(Bitboard b) {
  return Side == kWhite ? LastOne(b) : FirstOne(b);
}

// Writes one move per target square, in scan order.
template <int Side>
inline Move* emitTargets(Move* out, const Position& p, int from, int kind, Bitboard targets) {
  while (targets) {
    int to = nextSquare<Side>(targets);
    targets &= squareClear[to];
    int captured = p.board[to];
    *out++ = makeMoveWord(from, to, kind, captured < 0 ? -captured : captured);
  }
  return out;
}

// Queen, rook, bishop, knight: the four promotions in that order.
inline Move* emitPromotions(Move* out, int from, int to, int captured) {
  for (int promotion : {kQueen, kRook, kBishop, kKnight})
    *out++ = makeMoveWord(from, to, kPawn, captured, promotion);
  return out;
}

// Pawn moves onto `targets`, each from to - offset (offsets in squares).
template <int Side>
inline Move* emitPawnMoves(Move* out, const Position& p, Bitboard targets, int offset, int enPassant) {
  // The top bit is a1, so the low byte is the eighth rank, White's last, and the high byte is the
  // first.
  constexpr Bitboard lastRank = Side == kWhite ? 0x00000000000000ffULL : 0xff00000000000000ULL;
  while (targets) {
    int to = nextSquare<Side>(targets);
    targets &= squareClear[to];
    // White's capture toward the a-file has offset 7, for example: onto d5, square 35, it comes
    // from 35 - 7 = 28, e4.
    int from = to - offset;
    int code = p.board[to];
    int captured = code < 0 ? -code : code;
    // The en passant target is empty, so the board shows no victim. Entering a pawn here lets
    // makePawnMove recognise the move as a pawn captured on an empty square.
    if (enPassant && to == enPassant && code == 0) captured = kPawn;
    if (squareBit[to] & lastRank)
      out = emitPromotions(out, from, to, captured);
    else
      *out++ = makeMoveWord(from, to, kPawn, captured);
  }
  return out;
}

// Moving a set one rank toward the opponent (bit order: a1 is the top bit).
template <int Side>
inline Bitboard forward(Bitboard b, int ranks) {
  return Side == kWhite ? b >> (8 * ranks) : b << (8 * ranks);
}

// Pawn double steps, single steps (onto `pushTargets`), then captures
// toward the a-file and toward the h-file (onto `victims`, which holds the
// en passant square when that capture is allowed).
template <int Side>
inline Move* emitAllPawnMoves(Move* out, const Position& p, Bitboard pawns, Bitboard empty, Bitboard pushTargets,
                              bool captures, Bitboard victims, int ep) {
  constexpr Bitboard secondRank = Side == kWhite ? 0x00ff000000000000ULL : 0x000000000000ff00ULL;
  constexpr int up = Side == kWhite ? 8 : -8;
  // The square stepped over has only to be empty. It is not held against pushTargets, or a double
  // step onto the one square that blocks a check would be lost.
  Bitboard once = forward<Side>(pawns & secondRank, 1) & empty;
  out = emitPawnMoves<Side>(out, p, forward<Side>(once, 1) & empty & pushTargets, 2 * up, 0);
  out = emitPawnMoves<Side>(out, p, forward<Side>(pawns, 1) & empty & pushTargets, up, 0);
  if (!captures) return out;
  if (Side == kWhite) {
    // Without the file masks a pawn would wrap round the board's edge: a4 plus 7 is h4, and h4
    // plus 9 is a6.
    out = emitPawnMoves<Side>(out, p, ((pawns & notFileA) >> 7) & victims, 7, ep);
    out = emitPawnMoves<Side>(out, p, ((pawns & notFileH) >> 9) & victims, 9, ep);
  } else {
    out = emitPawnMoves<Side>(out, p, ((pawns & notFileA) << 9) & victims, -9, ep);
    out = emitPawnMoves<Side>(out, p, ((pawns & notFileH) << 7) & victims, -7, ep);
  }
  return out;
}

// The moves are pseudo-legal: apart from castling, none is tested for leaving the side's own king
// attacked. `targetMask` must leave out the side's own men, because the reach sets still contain
// them. Returns the place after the last move written.
template <int Side>
Move* generateMovesFor(SearchContext* ctx, int ply, bool checksToo, Bitboard targetMask, bool capturesToo, Move* out) {
  const Position& p = ctx->pos;
  constexpr int Them = Side ^ 1;
  const Bitboard occ = occupiedSquares(p);
  const Bitboard empty = ~occ;
  const Bitboard enemies = occupiedBy(p, Them);
  const int enemyKing = kingSquareOf(p, Them);
  const PlyState& ps = ctx->plyState[ply];

  // Squares from which a quiet move of each kind would give check.
  Bitboard knightChecks = 0, bishopChecks = 0, rookChecks = 0, pawnChecks = 0;
  if (checksToo) {
    // Looked up from the enemy king's square: a knight there reaches just the squares from which a
    // knight attacks it. Captures are left to targetMask, and checks uncovered by a man moving
    // away are not looked for.
    knightChecks = knightAttacks[enemyKing] & empty;
    bishopChecks = bishopAttackSet(p, enemyKing) & empty;
    rookChecks = rookAttackSet(p, enemyKing) & empty;
    // For pawns the colours swap: a white pawn attacks e8 from d7 and f7, the squares a black pawn
    // on e8 would attack.
    pawnChecks = (Side == kWhite ? blackPawnAttacks[enemyKing] : whitePawnAttacks[enemyKing]) & empty;
  }

  // 1. Castling, king side before queen side.
  const int rights = castlingOf(ps, Side);
  if (rights > 0) {
    constexpr int e = Side == kWhite ? E1 : E8;
    constexpr int f = Side == kWhite ? F1 : F8;
    constexpr int g = Side == kWhite ? G1 : G8;
    constexpr int d = Side == kWhite ? D1 : D8;
    constexpr int c = Side == kWhite ? C1 : C8;
    constexpr int b = Side == kWhite ? B1 : B8;
    if (rights & kCastleShort) {
      // Castling is wanted when the king's target is in the mask or, with checksToo, when the
      // rook's new square sees the enemy king, as f1 does along an open file to f8.
      bool target = (targetMask & squareBit[g]) || (checksToo && (rookAttackSet(p, f) & squareBit[enemyKing]));
      if (target && !(occ & (squareBit[f] | squareBit[g])) && !isSquareAttackedIn(p, e, Them) &&
          !isSquareAttackedIn(p, f, Them) && !isSquareAttackedIn(p, g, Them))
        *out++ = Side == kWhite ? kCastleWhiteShort : kCastleBlackShort;
    }
    if (rights & kCastleLong) {
      bool target = (targetMask & squareBit[c]) || (checksToo && (rookAttackSet(p, d) & squareBit[enemyKing]));
      // The b-file square must be empty for the rook to pass but may be attacked, because the king
      // never crosses it.
      if (target && !(occ & (squareBit[b] | squareBit[c] | squareBit[d])) && !isSquareAttackedIn(p, c, Them) &&
          !isSquareAttackedIn(p, d, Them) && !isSquareAttackedIn(p, e, Them))
        *out++ = Side == kWhite ? kCastleWhiteLong : kCastleBlackLong;
    }
  }

  // 2.-5. Knights, bishops, rooks, queens.
  for (Bitboard men = knightsOf(p, Side); men;) {
    int from = nextSquare<Side>(men);
    men &= squareClear[from];
    Bitboard reach = knightAttacks[from];
    out = emitTargets<Side>(out, p, from, kKnight, reach & (targetMask | knightChecks));
  }
  for (Bitboard men = bishopsOf(p, Side); men;) {
    int from = nextSquare<Side>(men);
    men &= squareClear[from];
    Bitboard reach = bishopAttackSet(p, from);
    // A bishop checks only along squares of the king's own colour, so one on the other colour has
    // nothing to add.
    Bitboard extra = (checksToo && squareColour[from] == squareColour[enemyKing]) ? bishopChecks : 0;
    out = emitTargets<Side>(out, p, from, kBishop, reach & (targetMask | extra));
  }
  for (Bitboard men = rooksOf(p, Side); men;) {
    int from = nextSquare<Side>(men);
    men &= squareClear[from];
    Bitboard reach = rookAttackSet(p, from);
    out = emitTargets<Side>(out, p, from, kRook, reach & (targetMask | rookChecks));
  }
  for (Bitboard men = queensOf(p, Side); men;) {
    int from = nextSquare<Side>(men);
    men &= squareClear[from];
    Bitboard reach = queenAttackSet(p, from);
    out = emitTargets<Side>(out, p, from, kQueen, reach & (targetMask | bishopChecks | rookChecks));
  }

  // 6. King.
  {
    int from = kingSquareOf(p, Side);
    out = emitTargets<Side>(out, p, from, kKing, kingAttacks[from] & targetMask);
  }

  // 7. Pawns.
  constexpr Bitboard lastRank = Side == kWhite ? 0x00000000000000ffULL : 0xff00000000000000ULL;
  const int ep = ps.enPassantSquare;
  // Quiet promotions go with the captures: capturesToo opens the last rank to pushes even when
  // targetMask leaves it out.
  const Bitboard pushTargets = targetMask | (capturesToo ? lastRank : 0) | pawnChecks;
  // The en passant square is empty, so a mask of enemy men would miss it; it is added whatever
  // targetMask holds.
  const Bitboard victims = (enemies & targetMask) | (ep ? squareBit[ep] : 0);
  return emitAllPawnMoves<Side>(out, p, pawnsOf(p, Side), empty, pushTargets, capturesToo, victims, ep);
}

// The men standing alone between king square k and an enemy slider that
// moves along their line: the men isPinnedToKing finds pinned, all at once.
inline Bitboard pinnedMen(const Position& p, int k, Bitboard occ, Bitboard enemies) {
  Bitboard snipers = ((rookRays[k] & p.rooksQueens) | (bishopRays[k] & p.bishopsQueens)) & enemies;
  Bitboard pinned = 0;
  while (snipers) {
    int s = FirstOne(snipers);
    snipers &= squareClear[s];
    Bitboard between = betweenSquares[s][k] & occ;
    // `between & (between - 1)` removes the lowest bit and is zero for exactly one man. An empty
    // `between` is an open line, a check rather than a pin. The lone man may be of either side, so
    // callers intersect the result with their own men.
    if (between && !(between & (between - 1))) pinned |= between;
  }
  return pinned;
}

template <int Side>
Move* evasions(SearchContext* ctx, int ply, Move* out) {
  const Position& p = ctx->pos;
  constexpr int Them = Side ^ 1;
  const int k = kingSquareOf(p, Side);
  const Bitboard own = occupiedBy(p, Side);
  const Bitboard enemies = occupiedBy(p, Them);
  const Bitboard occ = occupiedSquares(p);
  const int enemyKing = kingSquareOf(p, Them);

  Bitboard checkers = attacksTo(ctx, k) & enemies;
  int checkerCount = PopCount(checkers);
  int d1 = 0, d2 = 0;
  Bitboard blockMask = 0;
  int checker = FirstOne(checkers);
  if (checkerCount == 1) {
    // The step from the checker toward the king, used below to refuse flight along the same line.
    // It stays 0 for a pawn, which has no line to flee along.
    if (p.board[checker] != (Them == kWhite ? kPawn : -kPawn)) d1 = direction[checker][k];
    blockMask = betweenMask(d1, k, checker) | squareBit[checker] | squareBit[enemyKing];
  } else if (checkerCount >= 2) {
    Bitboard rest = checkers;
    int first = FirstOne(rest);
    rest &= squareClear[first];
    int second = FirstOne(rest);
    int kindFirst = p.board[first] < 0 ? -p.board[first] : p.board[first];
    int kindSecond = p.board[second] < 0 ? -p.board[second] : p.board[second];
    if (kindFirst != kPawn && kindFirst != kKnight) d1 = direction[first][k];
    if (kindSecond != kPawn && kindSecond != kKnight) d2 = direction[second][k];
  }

  // King moves.
  {
    const Bitboard enemyPawns = pawnsOf(p, Them);
    const bool enemyPieces = pieceUnitsOf(p, Them) != 0;
    const Bitboard enemyKnights = knightsOf(p, Them);
    const Bitboard enemyDiagonal = bishopsOf(p, Them) | queensOf(p, Them);
    const Bitboard enemyStraight = rooksOf(p, Them) | queensOf(p, Them);
    Bitboard targets = kingAttacks[k] & ~own;
    while (targets) {
      int t = nextSquare<Side>(targets);
      targets &= squareClear[t];
      // Black pawns that attack e3 stand on d4 and f4, the squares a white pawn on e3 attacks.
      Bitboard pawnAttackers = Side == kWhite ? whitePawnAttacks[t] : blackPawnAttacks[t];
      if (pawnAttackers & enemyPawns) continue;
      if (kingAttacks[t] & squareBit[enemyKing]) continue;
      if (enemyPieces) {
        if (knightAttacks[t] & enemyKnights) continue;
        // The ray table is the cheap test; the attack set, which respects blockers, is looked up
        // only when an enemy slider shares the line.
        if ((bishopRays[t] & enemyDiagonal) && (bishopAttackSet(p, t) & enemyDiagonal)) continue;
        if ((rookRays[t] & enemyStraight) && (rookAttackSet(p, t) & enemyStraight)) continue;
      }
      // The king still stands on `k` in the occupancy and hides the squares behind it. With a rook
      // on e8 checking e4, e3 looks unattacked, but the step to it continues the rook's direction
      // and is refused. Capturing an adjacent checker goes the opposite way and stays allowed.
      int step = direction[k][t];
      if (step == d1 || step == d2) continue;
      int captured = p.board[t];
      *out++ = makeMoveWord(k, t, kKing, captured < 0 ? -captured : captured);
      // Only added to here, so it must be zero before the call.
      ctx->kingEvasions[ply] += 1;
    }
  }
  // No block or capture answers two checkers at once, so only king moves remain.
  if (checkerCount != 1) return out;

  // Captures of the checker and blocks, by men that are not pinned.
  const Bitboard free = ~pinnedMen(p, k, occ, enemies);
  auto pieceMoves = [&](Bitboard men, int kind, auto attackSet) {
    while (men) {
      int from = nextSquare<Side>(men);
      men &= squareClear[from];
      out = emitTargets<Side>(out, p, from, kind, attackSet(from) & blockMask);
    }
  };
  pieceMoves(knightsOf(p, Side) & free, kKnight, [](int s) { return knightAttacks[s]; });
  pieceMoves(bishopsOf(p, Side) & free, kBishop, [&](int s) { return bishopAttackSet(p, s); });
  pieceMoves(rooksOf(p, Side) & free, kRook, [&](int s) { return rookAttackSet(p, s); });
  pieceMoves(queensOf(p, Side) & free, kQueen, [&](int s) { return queenAttackSet(p, s); });

  const Bitboard pawns = pawnsOf(p, Side) & free;
  constexpr int up = Side == kWhite ? 8 : -8;
  int ep = ctx->plyState[ply].enPassantSquare;
  // En passant answers a check only when the pawn that just stepped twice
  // is the checker.
  if (ep && checker != ep - up) ep = 0;
  // The en passant square is empty and so not among the enemies in blockMask, although a capture
  // there removes the checker.
  Bitboard victims = (enemies & blockMask) | (ep ? squareBit[ep] : 0);
  return emitAllPawnMoves<Side>(out, p, pawns, ~occ, blockMask, true, victims, ep);
}

}  // namespace

Move* generateMoves(SearchContext* ctx, int ply, bool checksToo, int side, Bitboard targetMask, bool capturesToo,
                    Move* out) {
  return side == kWhite ? generateMovesFor<kWhite>(ctx, ply, checksToo, targetMask, capturesToo, out)
                        : generateMovesFor<kBlack>(ctx, ply, checksToo, targetMask, capturesToo, out);
}

Move* generateEvasions(SearchContext* ctx, int ply, int side, Move* out) {
  return side == kWhite ? evasions<kWhite>(ctx, ply, out) : evasions<kBlack>(ctx, ply, out);
}

int generateLegalMoves(SearchContext* ctx, int ply, int side, Move* out) {
  // The bound covers the largest pseudo-legal list, so the buffer cannot overflow before the
  // illegal moves are sifted out.
  Move all[kMaxMovesPerPosition];
  Move* end = generateAllMoves(ctx, ply, side, all);
  int n = 0;
  for (Move* m = all; m < end; ++m) {
    if (moveCaptured(*m) == kKing) continue;  // only when `side` is not to move
    // Each move is tried on the board and taken back, so the position ends unchanged, but
    // plyState[ply + 1] is overwritten.
    makeMove(ctx, ply, *m, side);
    if (!kingAttacked(ctx, side)) out[n++] = *m;
    unmakeMove(ctx, ply, *m, side);
  }
  return n;
}
