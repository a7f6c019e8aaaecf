#include "board/perft.h"

#include "board/board.h"

namespace {

// What decides whether a pseudo-legal move leaves its own king safe: the
// king's square, the men giving check and the own men pinned to the king.
struct KingSafety {
  int king;
  Bitboard checkers;
  Bitboard pinned;
  // The squares where a man other than the king ends a check: in single
  // check the checker's square and those between a checking slider and
  // the king; empty in double check.
  Bitboard blockOrCapture;
};

KingSafety kingSafetyOf(const SearchContext* ctx, int side) {
  const Position& p = ctx->pos;
  KingSafety s;
  s.king = kingSquareOf(p, side);
  const Bitboard own = occupiedBy(p, side), them = occupiedBy(p, side ^ 1);
  const Bitboard occ = own | them;
  s.checkers = attacksTo(ctx, s.king) & them;
  s.blockOrCapture = 0;
  if (s.checkers && !(s.checkers & (s.checkers - 1))) {
    int c = FirstOne(s.checkers);
    s.blockOrCapture = squareBit[c] | (direction[c][s.king] ? betweenSquares[c][s.king] : 0);
  }
  // An enemy slider on a line through the king with exactly one man, an
  // own one, in between pins that man.
  s.pinned = 0;
  Bitboard snipers = ((rookRays[s.king] & p.rooksQueens) | (bishopRays[s.king] & p.bishopsQueens)) & them;
  while (snipers) {
    int sq = FirstOne(snipers);
    snipers &= squareClear[sq];
    Bitboard between = betweenSquares[sq][s.king] & occ;
    if (between && !(between & (between - 1)) && (between & own)) s.pinned |= between;
  }
  return s;
}

bool isEnPassantCapture(const Position& p, Move m) {
  return movePiece(m) == kPawn && moveCaptured(m) == kPawn && p.board[moveTo(m)] == 0;
}

// Whether the pseudo-legal move `m` leaves the king of `side` unattacked.
bool leavesKingSafe(SearchContext* ctx, int ply, int side, const KingSafety& s, Move m) {
  const Position& p = ctx->pos;
  const int from = moveFrom(m), to = moveTo(m);
  if (from == s.king) {
    // Castling is generated only when the king's three squares are not
    // attacked, and then no line reaches the target through them.
    if (to - from == 2 || from - to == 2) return true;
    if (isSquareAttackedIn(p, to, side ^ 1)) return false;
    // A slider giving check still reaches the square behind the king.
    for (Bitboard c = s.checkers; c;) {
      int sq = FirstOne(c);
      c &= squareClear[sq];
      const int kind = p.board[sq] < 0 ? -p.board[sq] : p.board[sq];
      if (kind != kPawn && direction[sq][from] && direction[sq][from] == direction[from][to]) return false;
    }
    return true;
  }
  if (isEnPassantCapture(p, m)) {
    // Two men leave one rank and one of them a diagonal: made and tested.
    makeMove(ctx, ply, m, side);
    bool safe = !kingAttacked(ctx, side);
    unmakeMove(ctx, ply, m, side);
    return safe;
  }
  if (s.checkers && !(s.blockOrCapture & squareBit[to])) return false;
  // A pinned man may only move along the line of its pin.
  return !(s.pinned & squareBit[from]) || direction[s.king][to] == direction[s.king][from];
}

}  // namespace

int countLegalMoves(SearchContext* ctx, int ply, int side) {
  Move* first = ctx->moveStack + ctx->moveListStart[ply];
  Move* last = generateAllMoves(ctx, ply, side, first);
  const KingSafety safety = kingSafetyOf(ctx, side);
  int count = 0;
  for (Move* m = first; m < last; ++m) count += leavesKingSafe(ctx, ply, side, safety, *m);
  return count;
}

uint64_t perft(SearchContext* ctx, int ply, int side, int depth) {
  if (depth == 0) return 1;
  int start = ctx->moveListStart[ply];
  if (!moveStackHasRoom(start) || ply + 1 >= kScratchPly) return 0;
  if (depth == 1) return static_cast<uint64_t>(countLegalMoves(ctx, ply, side));
  Move* first = ctx->moveStack + start;
  Move* last = generateAllMoves(ctx, ply, side, first);
  ctx->moveListStart[ply + 1] = static_cast<int32_t>(last - ctx->moveStack);
  uint64_t total = 0;
  for (Move* m = first; m < last; ++m) {
    makeMove(ctx, ply, *m, side);
    if (!kingAttacked(ctx, side)) total += perft(ctx, ply + 1, side ^ 1, depth - 1);
    unmakeMove(ctx, ply, *m, side);
  }
  return total;
}
