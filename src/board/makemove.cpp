// Make and unmake: every Position field is kept in step incrementally, on
// the squares the move touches only.
#include "board/board.h"
#include "board/edition.h"

namespace {

// The mover's piece bitboard of a kind.
inline Bitboard& pieceSet(Position& p, int side, int kind) {
  if (side == kWhite) {
    switch (kind) {
      case kPawn: return p.whitePawns;
      case kKnight: return p.whiteKnights;
      case kBishop: return p.whiteBishops;
      case kRook: return p.whiteRooks;
      default: return p.whiteQueens;
    }
  }
  switch (kind) {
    case kPawn: return p.blackPawns;
    case kKnight: return p.blackKnights;
    case kBishop: return p.blackBishops;
    case kRook: return p.blackRooks;
    default: return p.blackQueens;
  }
}
inline Bitboard& occupancy(Position& p, int side) { return side == kWhite ? p.whiteOccupied : p.blackOccupied; }
inline int32_t& unitsOf(Position& p, int side) { return side == kWhite ? p.whitePieceUnits : p.blackPieceUnits; }
inline int32_t& pawnCount(Position& p, int side) { return side == kWhite ? p.whitePawnCount : p.blackPawnCount; }
inline int sign(int side) { return side == kWhite ? 1 : -1; }
inline int8_t code(int side, int kind) { return static_cast<int8_t>(side == kWhite ? kind : -kind); }

inline void rotatedMove(Position& p, int from, int to) {
  p.occupiedRot90 = (p.occupiedRot90 & rot90Clear[from]) | rot90Bit[to];
  p.occupiedRotA8H1 = (p.occupiedRotA8H1 & rotA8H1Clear[from]) | rotA8H1Bit[to];
  p.occupiedRotA1H8 = (p.occupiedRotA1H8 & rotA1H8Clear[from]) | rotA1H8Bit[to];
}
inline void rotatedClear(Position& p, int s) {
  p.occupiedRot90 &= rot90Clear[s];
  p.occupiedRotA8H1 &= rotA8H1Clear[s];
  p.occupiedRotA1H8 &= rotA1H8Clear[s];
}
inline void rotatedSet(Position& p, int s) {
  p.occupiedRot90 |= rot90Bit[s];
  p.occupiedRotA8H1 |= rotA8H1Bit[s];
  p.occupiedRotA1H8 |= rotA1H8Bit[s];
}

// The part every piece updater shares: occupancies, piece set, key, board.
inline void movePiece(SearchContext* ctx, int from, int to, int side, int kind) {
  Position& p = ctx->pos;
  Bitboard m = ctx->moveMask;
  rotatedMove(p, from, to);
  if (kind != kKing) pieceSet(p, side, kind) ^= m;  // the king has a square, not a set
  occupancy(p, side) ^= m;
  const uint64_t* keys = zobristPieceTable(side, kind);
  p.hashKey ^= keys[from] ^ keys[to];
  p.board[from] = 0;
  p.board[to] = code(side, kind);
}

inline void unmovePiece(SearchContext* ctx, int from, int to, int side, int kind) {
  Position& p = ctx->pos;
  Bitboard m = ctx->moveMask;
  rotatedMove(p, to, from);
  if (kind != kKing) pieceSet(p, side, kind) ^= m;  // the king has a square, not a set
  occupancy(p, side) ^= m;
  p.board[to] = 0;
  p.board[from] = code(side, kind);
}

inline void loseRight(Position& p, PlyState& ps, int side, int bit) {
  int8_t& rights = castlingOf(ps, side);
  rights = static_cast<int8_t>(rights & ~bit);
  if (side == kWhite)
    p.hashKey ^= bit == kCastleShort ? zobristCastleWhiteShort : zobristCastleWhiteLong;
  else
    p.hashKey ^= bit == kCastleShort ? zobristCastleBlackShort : zobristCastleBlackLong;
}

// A rook leaving or lost on its corner takes that wing's right with it.
inline void rookCornerRights(Position& p, PlyState& ps, int side, int square) {
  int rights = castlingOf(ps, side);
  if (rights <= 0) return;
  int homeRank = side == kWhite ? 0 : 7;
  if (square == makeSquare(0, homeRank) && (rights & kCastleLong)) loseRight(p, ps, side, kCastleLong);
  if (square == makeSquare(7, homeRank) && (rights & kCastleShort)) loseRight(p, ps, side, kCastleShort);
}

// Castling moves the rook too; returns the rook's two squares.
inline void castlingRookSquares(int to, int& rookFrom, int& rookTo) {
  switch (to) {
    case G1: rookFrom = H1; rookTo = F1; break;
    case C1: rookFrom = A1; rookTo = D1; break;
    case G8: rookFrom = H8; rookTo = F8; break;
    default: rookFrom = A8; rookTo = D8; break;
  }
}

inline void castlingRookMove(SearchContext* ctx, int side, int to, bool make) {
  Position& p = ctx->pos;
  int rookFrom, rookTo;
  castlingRookSquares(to, rookFrom, rookTo);
  Bitboard m = squareBit[rookFrom] | squareBit[rookTo];
  p.rooksQueens ^= m;
  pieceSet(p, side, kRook) ^= m;
  occupancy(p, side) ^= m;
  if (make) {
    rotatedMove(p, rookFrom, rookTo);
    const uint64_t* keys = zobristPieceTable(side, kRook);
    p.hashKey ^= keys[rookFrom] ^ keys[rookTo];
    p.board[rookFrom] = 0;
    p.board[rookTo] = code(side, kRook);
  } else {
    rotatedMove(p, rookTo, rookFrom);
    p.board[rookTo] = 0;
    p.board[rookFrom] = code(side, kRook);
  }
  ctx->moveMask = m;
}

inline void addMan(Position& p, int side, int kind, int s) {
  Bitboard b = squareBit[s];
  pieceSet(p, side, kind) |= b;
  if (movesDiagonally(kind)) p.bishopsQueens |= b;
  if (movesStraight(kind)) p.rooksQueens |= b;
}
inline void removeMan(Position& p, int side, int kind, int s) {
  Bitboard c = squareClear[s];
  pieceSet(p, side, kind) &= c;
  if (movesDiagonally(kind)) p.bishopsQueens &= c;
  if (movesStraight(kind)) p.rooksQueens &= c;
}

}  // namespace

void makePawnMove(SearchContext* ctx, int ply, int from, int to, int captured, int promotion, int side) {
  Position& p = ctx->pos;
  PlyState& next = ctx->plyState[ply + 1];
  const int them = side ^ 1;
  const int up = side == kWhite ? 8 : -8;
  const uint64_t* keys = zobristPieceTable(side, kPawn);
  movePiece(ctx, from, to, side, kPawn);
  p.pawnKey ^= keys[from] ^ keys[to];
  if (captured == kPawn && !(occupancy(p, them) & squareBit[to])) {
    // En passant: the captured pawn stands behind the target square.
    int victim = to - up;
    const uint64_t* theirs = zobristPieceTable(them, kPawn);
    rotatedClear(p, victim);
    occupancy(p, them) &= squareClear[victim];
    pieceSet(p, them, kPawn) &= squareClear[victim];
    p.hashKey ^= theirs[victim];
    p.pawnKey ^= theirs[victim];
    p.board[victim] = 0;
    p.material += sign(side) * kPawnValue;
    pawnCount(p, them) -= 1;
  }
  if (promotion) {
    pieceSet(p, side, kPawn) &= squareClear[to];
    p.hashKey ^= keys[to];
    p.pawnKey ^= keys[to];
    pawnCount(p, side) -= 1;
    p.material -= sign(side) * kPawnValue;
    addMan(p, side, promotion, to);
    p.hashKey ^= zobristPieceTable(side, promotion)[to];
    p.board[to] = code(side, promotion);
    unitsOf(p, side) += pieceUnits[promotion];
    p.material += sign(side) * pieceValue[promotion];
  }
  if (to - from == 2 * up && (adjacentSquares[to] & pieceSet(p, them, kPawn))) {
    next.enPassantSquare = static_cast<uint8_t>(to - up);
    p.hashKey ^= zobristEnPassant[to - up];
  }
}

void makeKnightMove(SearchContext* ctx, int from, int to, int side) { movePiece(ctx, from, to, side, kKnight); }

void makeBishopMove(SearchContext* ctx, int from, int to, int side) {
  movePiece(ctx, from, to, side, kBishop);
  ctx->pos.bishopsQueens ^= ctx->moveMask;
}

void makeRookMove(SearchContext* ctx, int ply, int from, int to, int side) {
  movePiece(ctx, from, to, side, kRook);
  ctx->pos.rooksQueens ^= ctx->moveMask;
  rookCornerRights(ctx->pos, ctx->plyState[ply + 1], side, from);
}

void makeQueenMove(SearchContext* ctx, int from, int to, int side) {
  movePiece(ctx, from, to, side, kQueen);
  ctx->pos.bishopsQueens ^= ctx->moveMask;
  ctx->pos.rooksQueens ^= ctx->moveMask;
}

void makeKingMove(SearchContext* ctx, int ply, int from, int to, int side) {
  Position& p = ctx->pos;
  movePiece(ctx, from, to, side, kKing);
  (side == kWhite ? p.whiteKingSquare : p.blackKingSquare) = to;
  PlyState& next = ctx->plyState[ply + 1];
  int8_t& rights = castlingOf(next, side);
  if (rights > 0) {
    if (rights & kCastleLong) p.hashKey ^= side == kWhite ? zobristCastleWhiteLong : zobristCastleBlackLong;
    if (rights & kCastleShort) p.hashKey ^= side == kWhite ? zobristCastleWhiteShort : zobristCastleBlackShort;
    bool castling = to - from == 2 || from - to == 2;
    rights = static_cast<int8_t>(castling ? kCastled : 0);
    if (castling) castlingRookMove(ctx, side, to, true);
  }
}

void unmakePawnMove(SearchContext* ctx, int ply, int from, int to, int captured, int promotion, int side) {
  Position& p = ctx->pos;
  const int them = side ^ 1;
  const int up = side == kWhite ? 8 : -8;
  if (promotion) {
    // The promoted piece leaves; the pawn returns to its set before the
    // common step moves it back.
    removeMan(p, side, promotion, to);
    unitsOf(p, side) -= pieceUnits[promotion];
    p.material -= sign(side) * pieceValue[promotion];
    pieceSet(p, side, kPawn) |= squareBit[to];
    pawnCount(p, side) += 1;
    p.material += sign(side) * kPawnValue;
  }
  unmovePiece(ctx, from, to, side, kPawn);
  if (captured == kPawn && to == ctx->plyState[ply].enPassantSquare && !promotion) {
    int victim = to - up;
    rotatedSet(p, victim);
    occupancy(p, them) |= squareBit[victim];
    pieceSet(p, them, kPawn) |= squareBit[victim];
    p.board[victim] = code(them, kPawn);
    p.material -= sign(side) * kPawnValue;
    pawnCount(p, them) += 1;
  }
}

void unmakeKnightMove(SearchContext* ctx, int from, int to, int side) { unmovePiece(ctx, from, to, side, kKnight); }

void unmakeBishopMove(SearchContext* ctx, int from, int to, int side) {
  unmovePiece(ctx, from, to, side, kBishop);
  ctx->pos.bishopsQueens ^= ctx->moveMask;
}

void unmakeRookMove(SearchContext* ctx, int from, int to, int side) {
  unmovePiece(ctx, from, to, side, kRook);
  ctx->pos.rooksQueens ^= ctx->moveMask;
}

void unmakeQueenMove(SearchContext* ctx, int from, int to, int side) {
  unmovePiece(ctx, from, to, side, kQueen);
  ctx->pos.bishopsQueens ^= ctx->moveMask;
  ctx->pos.rooksQueens ^= ctx->moveMask;
}

void unmakeKingMove(SearchContext* ctx, int from, int to, int side) {
  Position& p = ctx->pos;
  unmovePiece(ctx, from, to, side, kKing);
  (side == kWhite ? p.whiteKingSquare : p.blackKingSquare) = from;
  if (to - from == 2 || from - to == 2) castlingRookMove(ctx, side, to, false);
}

void makeMove(SearchContext* ctx, int ply, Move move, int side) {
  Position& p = ctx->pos;
  PlyState& next = ctx->plyState[ply + 1];
  next = ctx->plyState[ply];
  ctx->savedHashKeys[ply] = p.hashKey;
  ctx->savedPawnKeys[ply] = p.pawnKey;
  if (next.enPassantSquare) {
    p.hashKey ^= zobristEnPassant[next.enPassantSquare];
    next.enPassantSquare = 0;
  }
  // The clock saturates instead of wrapping.
  if (next.halfmoveClock < 255) next.halfmoveClock += 1;

  const int from = moveFrom(move), to = moveTo(move);
  const int kind = movePiece(move), captured = moveCaptured(move), promotion = movePromotion(move);
  ctx->moveMask = squareBit[from] | squareBit[to];
  const int them = side ^ 1;
  // En passant: a pawn capturing a pawn onto an empty square.  Its updater
  // removes the captured pawn itself.
  const bool enPassant = kind == kPawn && captured == kPawn && p.board[to] == 0;
  switch (kind) {
    case kPawn: makePawnMove(ctx, ply, from, to, captured, promotion, side); break;
    case kKnight: makeKnightMove(ctx, from, to, side); break;
    case kBishop: makeBishopMove(ctx, from, to, side); break;
    case kRook: makeRookMove(ctx, ply, from, to, side); break;
    case kQueen: makeQueenMove(ctx, from, to, side); break;
    case kKing: makeKingMove(ctx, ply, from, to, side); break;
    default: return;  // the null move
  }
  if (kind == kPawn) next.halfmoveClock = 0;
  if (!captured || enPassant) return;

  next.halfmoveClock = 0;
  const int arrived = promotion ? promotion : kind;
  Bitboard clear = squareClear[to];
  switch (captured) {
    case kPawn:
      pieceSet(p, them, kPawn) &= clear;
      p.hashKey ^= zobristPieceTable(them, kPawn)[to];
      p.pawnKey ^= zobristPieceTable(them, kPawn)[to];
      pawnCount(p, them) -= 1;
      break;
    case kKnight:
    case kBishop:
    case kQueen:
    case kRook:
      pieceSet(p, them, captured) &= clear;
      p.hashKey ^= zobristPieceTable(them, captured)[to];
      unitsOf(p, them) -= pieceUnits[captured];
      // The mover's own update toggled its unions on `to`; the square
      // belongs to a union exactly when the arriving man does.
      if (movesDiagonally(captured)) {
        if (movesDiagonally(arrived))
          p.bishopsQueens |= squareBit[to];
        else
          p.bishopsQueens &= clear;
      }
      if (movesStraight(captured)) {
        if (movesStraight(arrived))
          p.rooksQueens |= squareBit[to];
        else
          p.rooksQueens &= clear;
      }
      if (captured == kRook) rookCornerRights(p, next, them, to);
      break;
    default: break;
  }
  occupancy(p, them) &= clear;
  p.material += sign(side) * pieceValue[captured];
}

void unmakeMove(SearchContext* ctx, int ply, Move move, int side) {
  Position& p = ctx->pos;
  p.hashKey = ctx->savedHashKeys[ply];
  p.pawnKey = ctx->savedPawnKeys[ply];
  const int from = moveFrom(move), to = moveTo(move);
  const int kind = movePiece(move), captured = moveCaptured(move), promotion = movePromotion(move);
  ctx->moveMask = squareBit[from] | squareBit[to];
  switch (kind) {
    case kPawn: unmakePawnMove(ctx, ply, from, to, captured, promotion, side); break;
    case kKnight: unmakeKnightMove(ctx, from, to, side); break;
    case kBishop: unmakeBishopMove(ctx, from, to, side); break;
    case kRook: unmakeRookMove(ctx, from, to, side); break;
    case kQueen: unmakeQueenMove(ctx, from, to, side); break;
    case kKing: unmakeKingMove(ctx, from, to, side); break;
    default: return;
  }
  if (!captured) return;
  if (kind == kPawn && captured == kPawn && !promotion && to == ctx->plyState[ply].enPassantSquare) return;
  const int them = side ^ 1;
  rotatedSet(p, to);
  addMan(p, them, captured, to);
  occupancy(p, them) |= squareBit[to];
  p.board[to] = code(them, captured);
  if (captured == kPawn)
    pawnCount(p, them) += 1;
  else
    unitsOf(p, them) += pieceUnits[captured];
  p.material -= sign(side) * pieceValue[captured];
}

namespace {
void recordGameKey(uint64_t* keys, int32_t& count, uint64_t key) {
  // Keep the list inside its window so that a search path always fits.
  if (count + 1 >= kGameKeyWindow) {
    int drop = count + 2 - kGameKeyWindow;
    for (int i = drop; i <= count; ++i) keys[i - drop] = keys[i];
    count -= drop;
  }
  keys[++count] = key;
}
}  // namespace

void playGameMove(SearchContext* ctx, Move move, int side) {
  makeMove(ctx, 0, move, side);
  bool irreversible = ctx->plyState[1].halfmoveClock == 0;
  ctx->plyState[0] = ctx->plyState[1];
  if (irreversible) {
    ctx->gameKeyCount = -1;
    ctx->sideGameKeyCount[0] = ctx->sideGameKeyCount[1] = -1;
  }
  recordPositionKey(ctx, side);
}

void recordPositionKey(SearchContext* ctx, int side) {
  if (isReferenceEdition())
    recordGameKey(ctx->gameKeys, ctx->gameKeyCount, ctx->pos.hashKey);
  else
    recordGameKey(ctx->sideGameKeys[side], ctx->sideGameKeyCount[side], ctx->pos.hashKey);
}

void playGameMove(SearchContext* ctx, Move move) { playGameMove(ctx, move, boardState.sideToMove); }
