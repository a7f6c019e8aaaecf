// Make and unmake: every Position field is kept in step incrementally, on
// the squares the move touches only.
#include "board/board.h"
#include "board/edition.h"

namespace {

// Each side's piece set by kind (none for an empty square or the king, which
// has a square, not a set): one table look-up instead of a branch per kind.
constexpr Bitboard Position::* pieceSetMember[2][8] = {
    {nullptr, &Position::blackPawns, &Position::blackKnights, nullptr, nullptr, &Position::blackBishops,
     &Position::blackRooks, &Position::blackQueens},
    {nullptr, &Position::whitePawns, &Position::whiteKnights, nullptr, nullptr, &Position::whiteBishops,
     &Position::whiteRooks, &Position::whiteQueens},
};
// Callers rule out the empty square and the king first: their entries are null member pointers and
// must not be followed.
inline Bitboard& pieceSet(Position& p, int side, int kind) { return p.*pieceSetMember[side][kind]; }
inline Bitboard& occupancy(Position& p, int side) { return side == kWhite ? p.whiteOccupied : p.blackOccupied; }
inline int32_t& unitsOf(Position& p, int side) { return side == kWhite ? p.whitePieceUnits : p.blackPieceUnits; }
inline int32_t& pawnCount(Position& p, int side) { return side == kWhite ? p.whitePawnCount : p.blackPawnCount; }
inline int32_t& kingSquare(Position& p, int side) { return side == kWhite ? p.whiteKingSquare : p.blackKingSquare; }
inline int sign(int side) { return side == kWhite ? 1 : -1; }
inline int8_t code(int side, int kind) { return static_cast<int8_t>(side == kWhite ? kind : -kind); }
// All ones when the kind moves along the line, else none.
inline Bitboard diagonalMask(int kind) { return Bitboard{0} - static_cast<Bitboard>(movesDiagonally(kind)); }
inline Bitboard straightMask(int kind) { return Bitboard{0} - static_cast<Bitboard>(movesStraight(kind)); }

// The OR leaves `to` set whether or not a man already stood there, so making a capture needs no
// extra step. When a move is undone the same call clears `to`, and restoreMan has to set it again.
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

// The XOR toggles the key term, so the right must still be held on entry; for a right already gone
// it would put the term back into the key.
inline void loseRight(uint64_t& key, PlyState& ps, int side, int bit) {
  int8_t& rights = castlingOf(ps, side);
  rights = static_cast<int8_t>(rights & ~bit);
  if (side == kWhite)
    key ^= bit == kCastleShort ? zobristCastleWhiteShort : zobristCastleWhiteLong;
  else
    key ^= bit == kCastleShort ? zobristCastleBlackShort : zobristCastleBlackLong;
}

// A rook leaving or lost on its corner takes that wing's right with it.
inline void rookCornerRights(uint64_t& key, PlyState& ps, int side, int square) {
  int rights = castlingOf(ps, side);
  // Zero or less means no right is left. A negative value must stop here, because its high bits
  // could pass the tests below: -1 has every bit set.
  if (rights <= 0) return;
  int homeRank = side == kWhite ? 0 : 7;
  if (square == makeSquare(0, homeRank) && (rights & kCastleLong)) loseRight(key, ps, side, kCastleLong);
  if (square == makeSquare(7, homeRank) && (rights & kCastleShort)) loseRight(key, ps, side, kCastleShort);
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

// The castling rook's bits flipped between its two squares (both ways).
inline void flipCastlingRookBits(Position& p, int side, int rookFrom, int rookTo) {
  // XOR with both squares moves the rook from whichever it stands on, provided exactly one of them
  // holds it.
  const Bitboard m = squareBit[rookFrom] | squareBit[rookTo];
  p.rooksQueens ^= m;
  pieceSet(p, side, kRook) ^= m;
  occupancy(p, side) ^= m;
}

inline void castlingRookMake(Position& p, uint64_t& key, int side, int to) {
  int rookFrom, rookTo;
  castlingRookSquares(to, rookFrom, rookTo);
  flipCastlingRookBits(p, side, rookFrom, rookTo);
  rotatedMove(p, rookFrom, rookTo);
  const uint64_t* keys = zobristPieceTable(side, kRook);
  key ^= keys[rookFrom] ^ keys[rookTo];
  p.board[rookFrom] = 0;
  p.board[rookTo] = code(side, kRook);
}

inline void castlingRookUnmake(Position& p, int side, int to) {
  int rookFrom, rookTo;
  castlingRookSquares(to, rookFrom, rookTo);
  flipCastlingRookBits(p, side, rookFrom, rookTo);
  rotatedMove(p, rookTo, rookFrom);
  p.board[rookTo] = 0;
  p.board[rookFrom] = code(side, kRook);
}

}  // namespace

namespace {

// The capture on `to` (not en passant) after the mover's own update.
template <int Side>
inline void takeMan(Position& p, PlyState& next, uint64_t& key, int to, int captured) {
  // Runs once the mover stands on `to`. The board entry and the rotated maps are already right for
  // that square, so only the victim's set, counts, key terms, occupancy and material are left to
  // correct.
  constexpr int Them = Side ^ 1;
  const Bitboard toBit = squareBit[to];
  next.halfmoveClock = 0;
  if (captured != kKing) {
    const uint64_t* theirs = zobristPieceTable(Them, captured);
    pieceSet(p, Them, captured) &= ~toBit;
    key ^= theirs[to];
    if (captured == kPawn) {
      p.pawnKey ^= theirs[to];
      pawnCount(p, Them) -= 1;
    } else {
      unitsOf(p, Them) -= pieceUnits[captured];
      // A capture on h8, for instance, ends Black's short castling. Without this the right would
      // outlive the rook.
      if (captured == kRook) rookCornerRights(key, next, Them, to);
    }
  }
  occupancy(p, Them) &= ~toBit;
  p.material += sign(Side) * pieceValue[captured];
}

// The unions lose both squares and regain `to` when the arriving man
// belongs to them (a captured slider leaves them so too).
inline void unionsAfterMove(Position& p, Bitboard moved, Bitboard toBit, int arrived) {
  // Knight takes queen on d5: both unions drop d5 and the knight's masks are empty, so neither
  // regains it. Rook takes queen there: only rooksQueens sets d5 again.
  p.bishopsQueens = (p.bishopsQueens & ~moved) | (toBit & diagonalMask(arrived));
  p.rooksQueens = (p.rooksQueens & ~moved) | (toBit & straightMask(arrived));
}

// A knight, bishop, rook, queen or king move.
template <int Side, int Kind>
inline void makePieceMove(Position& p, PlyState& next, uint64_t key, int from, int to, int captured) {
  const Bitboard toBit = squareBit[to];
  const Bitboard moved = squareBit[from] | toBit;
  const uint64_t* own = zobristPieceTable(Side, Kind);
  key ^= own[from] ^ own[to];
  occupancy(p, Side) ^= moved;
  rotatedMove(p, from, to);
  p.board[from] = 0;
  p.board[to] = code(Side, Kind);
  if constexpr (Kind == kKing) {
    kingSquare(p, Side) = to;
    int8_t& rights = castlingOf(next, Side);
    // A king move gives up both remaining rights, each with its key term. A difference of two
    // squares can only be castling, since ordinary king steps change the square number by 1, 7, 8
    // or 9.
    if (rights > 0) {
      if (rights & kCastleLong) key ^= Side == kWhite ? zobristCastleWhiteLong : zobristCastleBlackLong;
      if (rights & kCastleShort) key ^= Side == kWhite ? zobristCastleWhiteShort : zobristCastleBlackShort;
      const bool castling = to - from == 2 || from - to == 2;
      rights = static_cast<int8_t>(castling ? kCastled : 0);
      if (castling) castlingRookMake(p, key, Side, to);
    }
  } else {
    pieceSet(p, Side, Kind) ^= moved;
    if (Kind == kRook) rookCornerRights(key, next, Side, from);
  }
  // On a capture a plain XOR would fail: when a rook takes a queen, `to` is already set in
  // rooksQueens and flipping it would clear the bit the rook needs. Without a capture `to` is
  // empty and XOR is enough.
  if (captured) {
    unionsAfterMove(p, moved, toBit, Kind);
    takeMan<Side>(p, next, key, to, captured);
  } else {
    if (movesDiagonally(Kind)) p.bishopsQueens ^= moved;
    if (movesStraight(Kind)) p.rooksQueens ^= moved;
  }
  p.hashKey = key;
}

template <int Side>
inline void makePawnMove(Position& p, PlyState& next, uint64_t key, Move move) {
  constexpr int Them = Side ^ 1;
  constexpr int up = Side == kWhite ? 8 : -8;
  const int from = moveFrom(move), to = moveTo(move);
  const int captured = moveCaptured(move);
  const Bitboard fromBit = squareBit[from], toBit = squareBit[to];
  const Bitboard moved = fromBit | toBit;
  const uint64_t* own = zobristPieceTable(Side, kPawn);
  // En passant: a pawn capturing a pawn onto an empty square.
  const bool enPassant = captured == kPawn && p.board[to] == 0;
  next.halfmoveClock = 0;
  // The pawn leaves `from` in both keys whatever follows, but enters the pawn key on `to` only
  // when it does not promote.
  uint64_t pawnKey = p.pawnKey ^ own[from];
  key ^= own[from];
  occupancy(p, Side) ^= moved;
  rotatedMove(p, from, to);
  p.board[from] = 0;
  int arrived = kPawn;
  if (const int promotion = movePromotion(move)) {
    arrived = promotion;
    pieceSet(p, Side, kPawn) ^= fromBit;
    pieceSet(p, Side, promotion) |= toBit;
    key ^= zobristPieceTable(Side, promotion)[to];
    pawnCount(p, Side) -= 1;
    unitsOf(p, Side) += pieceUnits[promotion];
    p.material += sign(Side) * (pieceValue[promotion] - kPawnValue);
  } else {
    pieceSet(p, Side, kPawn) ^= moved;
    key ^= own[to];
    pawnKey ^= own[to];
  }
  p.board[to] = code(Side, arrived);
  if (enPassant) {
    // The captured pawn stands behind the target square.
    const int victim = to - up;
    const uint64_t* theirs = zobristPieceTable(Them, kPawn);
    // rotatedMove handled `from` and `to` only, and the victim stands on neither, so all its
    // traces are cleared here and takeMan is skipped.
    rotatedClear(p, victim);
    occupancy(p, Them) &= squareClear[victim];
    pieceSet(p, Them, kPawn) &= squareClear[victim];
    key ^= theirs[victim];
    pawnKey ^= theirs[victim];
    p.board[victim] = 0;
    p.material += sign(Side) * kPawnValue;
    pawnCount(p, Them) -= 1;
  } else if (to - from == 2 * up && (adjacentSquares[to] & pieceSet(p, Them, kPawn))) {
    // Recorded only when an enemy pawn stands beside the landing square; otherwise equal positions
    // would get different keys just because a double step led to one of them. After e2-e4 the
    // square is e3.
    next.enPassantSquare = static_cast<uint8_t>(to - up);
    key ^= zobristEnPassant[to - up];
  }
  // Must come before takeMan, which XORs a captured pawn straight into p.pawnKey; stored later,
  // the local copy would overwrite that.
  p.pawnKey = pawnKey;
  // Pawns belong to neither union, so quiet pawn moves and en passant leave them alone. A
  // promotion may add `to`, and a captured slider must be taken out.
  if (arrived != kPawn || (captured && !enPassant)) unionsAfterMove(p, moved, toBit, arrived);
  if (captured && !enPassant) takeMan<Side>(p, next, key, to, captured);
  p.hashKey = key;
}

template <int Side>
inline void makeMoveFor(Position& p, PlyState& next, uint64_t key, Move move) {
  const int from = moveFrom(move), to = moveTo(move), captured = moveCaptured(move);
  switch (movePiece(move)) {
    case kPawn: makePawnMove<Side>(p, next, key, move); break;
    case kKnight: makePieceMove<Side, kKnight>(p, next, key, from, to, captured); break;
    case kBishop: makePieceMove<Side, kBishop>(p, next, key, from, to, captured); break;
    case kRook: makePieceMove<Side, kRook>(p, next, key, from, to, captured); break;
    case kQueen: makePieceMove<Side, kQueen>(p, next, key, from, to, captured); break;
    case kKing: makePieceMove<Side, kKing>(p, next, key, from, to, captured); break;
    // The key still has to be stored, because makeMove may have taken the old en passant term out
    // of it.
    default: p.hashKey = key; break;  // the null move
  }
}

// Unmake: the man goes back from `to` to `from`; a captured man returns
// to `to`.
template <int Side>
inline void restoreMan(Position& p, int to, int captured) {
  // Undoes takeMan and must follow the mover's own step back, which clears `to` on the board and
  // in the rotated maps. Keys, castling rights and clock need nothing here: unmakeMove reloads the
  // keys, and the rest is still intact in plyState[ply].
  constexpr int Them = Side ^ 1;
  const Bitboard toBit = squareBit[to];
  rotatedSet(p, to);
  if (captured != kKing) pieceSet(p, Them, captured) |= toBit;
  p.bishopsQueens |= toBit & diagonalMask(captured);
  p.rooksQueens |= toBit & straightMask(captured);
  occupancy(p, Them) |= toBit;
  p.board[to] = code(Them, captured);
  if (captured == kPawn)
    pawnCount(p, Them) += 1;
  else
    unitsOf(p, Them) += pieceUnits[captured];
  p.material -= sign(Side) * pieceValue[captured];
}

template <int Side, int Kind>
inline void unmakePieceMove(Position& p, int from, int to, int captured) {
  const Bitboard moved = squareBit[from] | squareBit[to];
  occupancy(p, Side) ^= moved;
  rotatedMove(p, to, from);
  p.board[from] = code(Side, Kind);
  p.board[to] = 0;
  if (Kind == kKing) {
    kingSquare(p, Side) = from;
    if (to - from == 2 || from - to == 2) castlingRookUnmake(p, Side, to);
  } else {
    pieceSet(p, Side, Kind) ^= moved;
  }
  // After the move a sliding mover has `to` set and `from` clear in its unions, so XOR swaps them
  // back even after a capture. A captured slider's own bit is then put back by restoreMan.
  if (movesDiagonally(Kind)) p.bishopsQueens ^= moved;
  if (movesStraight(Kind)) p.rooksQueens ^= moved;
  if (captured) restoreMan<Side>(p, to, captured);
}

template <int Side>
inline void unmakePawnMove(SearchContext* ctx, int ply, Move move) {
  Position& p = ctx->pos;
  constexpr int Them = Side ^ 1;
  const int from = moveFrom(move), to = moveTo(move);
  const int captured = moveCaptured(move), promotion = movePromotion(move);
  const Bitboard fromBit = squareBit[from], toBit = squareBit[to];
  occupancy(p, Side) ^= fromBit | toBit;
  rotatedMove(p, to, from);
  p.board[from] = code(Side, kPawn);
  p.board[to] = 0;
  if (promotion) {
    // The promoted piece leaves; the pawn returns to its square.
    pieceSet(p, Side, promotion) &= ~toBit;
    if (movesDiagonally(promotion)) p.bishopsQueens &= ~toBit;
    if (movesStraight(promotion)) p.rooksQueens &= ~toBit;
    pieceSet(p, Side, kPawn) |= fromBit;
    unitsOf(p, Side) -= pieceUnits[promotion];
    pawnCount(p, Side) += 1;
    p.material -= sign(Side) * (pieceValue[promotion] - kPawnValue);
  } else {
    pieceSet(p, Side, kPawn) ^= fromBit | toBit;
  }
  if (!captured) return;
  // By now `to` is empty on the board for both kinds of capture, so only the en passant square of
  // the position before the move can tell them apart. That is why this function takes the context
  // and the ply.
  if (captured == kPawn && !promotion && to == ctx->plyState[ply].enPassantSquare) {
    const int victim = to - (Side == kWhite ? 8 : -8);
    rotatedSet(p, victim);
    occupancy(p, Them) |= squareBit[victim];
    pieceSet(p, Them, kPawn) |= squareBit[victim];
    p.board[victim] = code(Them, kPawn);
    p.material -= sign(Side) * kPawnValue;
    pawnCount(p, Them) += 1;
    return;
  }
  restoreMan<Side>(p, to, captured);
}

template <int Side>
inline void unmakeMoveFor(SearchContext* ctx, int ply, Move move) {
  Position& p = ctx->pos;
  const int from = moveFrom(move), to = moveTo(move), captured = moveCaptured(move);
  switch (movePiece(move)) {
    case kPawn: unmakePawnMove<Side>(ctx, ply, move); break;
    case kKnight: unmakePieceMove<Side, kKnight>(p, from, to, captured); break;
    case kBishop: unmakePieceMove<Side, kBishop>(p, from, to, captured); break;
    case kRook: unmakePieceMove<Side, kRook>(p, from, to, captured); break;
    case kQueen: unmakePieceMove<Side, kQueen>(p, from, to, captured); break;
    case kKing: unmakePieceMove<Side, kKing>(p, from, to, captured); break;
    default: break;  // the null move
  }
}

}  // namespace

// Specialised by side and kind, so that every piece set, key table and
// count is a fixed address; the key is kept in a register until the end.
void makeMove(SearchContext* ctx, int ply, Move move, int side) {
  Position& p = ctx->pos;
  // The new rights, clock and en passant square go to the next ply and the old entry stays
  // untouched, so unmakeMove has no state to copy back. With kMaxPly 66, `ply` may be 64 at most.
  PlyState& next = ctx->plyState[ply + 1];
  next = ctx->plyState[ply];
  uint64_t key = p.hashKey;
  ctx->savedHashKeys[ply] = key;
  ctx->savedPawnKeys[ply] = p.pawnKey;
  // An en passant square lies on the third or sixth rank, so zero is free to mean none. The chance
  // lasts one move, so its term leaves the key whatever is played, a null move included.
  if (next.enPassantSquare) {
    key ^= zobristEnPassant[next.enPassantSquare];
    next.enPassantSquare = 0;
  }
  // The clock saturates instead of wrapping.
  if (next.halfmoveClock < 255) next.halfmoveClock += 1;
  if (side == kWhite)
    makeMoveFor<kWhite>(p, next, key, move);
  else
    makeMoveFor<kBlack>(p, next, key, move);
}

// Needs the ply, move and side that makeMove was given, with later moves already undone. The keys
// are reloaded rather than XORed back, so the unmake helpers never touch them.
void unmakeMove(SearchContext* ctx, int ply, Move move, int side) {
  Position& p = ctx->pos;
  p.hashKey = ctx->savedHashKeys[ply];
  p.pawnKey = ctx->savedPawnKeys[ply];
  if (side == kWhite)
    unmakeMoveFor<kWhite>(ctx, ply, move);
  else
    unmakeMoveFor<kBlack>(ctx, ply, move);
}

namespace {
void recordGameKey(uint64_t* keys, int32_t& count, uint64_t key) {
  // Keep the list inside its window so that a search path always fits.
  if (count + 1 >= kGameKeyWindow) {
    // `count` is the index of the newest key, not the number of keys. At count 127, drop is 1:
    // keys 1 to 127 move to 0 to 126, count becomes 126 and the new key lands at 127.
    int drop = count + 2 - kGameKeyWindow;
    for (int i = drop; i <= count; ++i) keys[i - drop] = keys[i];
    count -= drop;
  }
  keys[++count] = key;
}

void clearGameKeys(SearchContext* ctx) {
  ctx->gameKeyCount = -1;
  ctx->sideGameKeyCount[0] = ctx->sideGameKeyCount[1] = -1;
}
}  // namespace

void playGameMove(SearchContext* ctx, Move move, int side) {
  makeMove(ctx, 0, move, side);
  bool irreversible = ctx->plyState[1].halfmoveClock == 0;
  // The game position lives at ply 0, so the state makeMove wrote for ply 1 is copied down.
  ctx->plyState[0] = ctx->plyState[1];
  // A zero clock follows a pawn move or a capture, after which no earlier position can recur. The
  // lists are emptied before the new key is recorded, so that it becomes the first entry.
  if (irreversible) clearGameKeys(ctx);
  recordPositionKey(ctx, side);
}

void recordPositionKey(SearchContext* ctx, int side) {
  if (isReferenceEdition())
    recordGameKey(ctx->gameKeys, ctx->gameKeyCount, ctx->pos.hashKey);
  else
    recordGameKey(ctx->sideGameKeys[side], ctx->sideGameKeyCount[side], ctx->pos.hashKey);
}

void forgetLastPositionKey(SearchContext* ctx, int side) {
  int32_t& count = isReferenceEdition() ? ctx->gameKeyCount : ctx->sideGameKeyCount[side];
  // Only the index steps back: keys that recordGameKey shifted out do not return, and an empty
  // list stays at -1.
  if (count >= 0) --count;
}

void startGameKeys(SearchContext* ctx, int sideToMove) {
  clearGameKeys(ctx);
  // The first position is filed as if the opponent of the side to move had just reached it,
  // matching playGameMove, which files each position under the side that moved.
  recordPositionKey(ctx, sideToMove ^ 1);
}

// Reads sideToMove but does not switch it.
void playGameMove(SearchContext* ctx, Move move) { playGameMove(ctx, move, boardState.sideToMove); }

// On true the move stays made and the caller has to undo it with unmakeMove; on false the position
// is as it was. A zero move is refused.
bool makeLegalMove(SearchContext* ctx, int ply, int side, Move move) {
  if (!move || !isPseudoLegal(ctx, ply, side, move)) return false;
  makeMove(ctx, ply, move, side);
  if (!kingAttacked(ctx, side)) return true;
  unmakeMove(ctx, ply, move, side);
  return false;
}

// Leaves the position as it found it, but overwrites plyState[ply + 1] and the keys saved at
// `ply`.
bool isLegalMove(SearchContext* ctx, int ply, int side, Move move) {
  if (!makeLegalMove(ctx, ply, side, move)) return false;
  unmakeMove(ctx, ply, move, side);
  return true;
}
