// The board layer's routines: set-up, slider look-ups, move generation,
// make and unmake, attack queries, exchange evaluation, pins and the
// consistency check.
#pragma once

#include "board/context.h"
#include "board/tables.h"
#include "board/types.h"
#include "board/zobrist.h"

// ---------------------------------------------------------------- set-up

// Writes the initial position into the main context at ply 0 (the side to
// move is not changed).
void setStartPosition(PlyState& plyState);
// Derives every Position field of the main context from its board and the
// given ply state; at ply 0 the game key history starts afresh.
void setPositionState(PlyState& plyState);
// Sets ctx's game position (ply 0, the game's side to move) from a FEN
// text.  Refuses (returns false, changing nothing) a text that cannot be a
// position, one whose side field is missing or not "w" or "b" among them;
// an en passant square that no pawn of the side to move can capture onto
// is ignored, and a castling right without its king and rook at home is
// dropped.
bool parseFen(SearchContext* ctx, const char* text);
// The full-move number of a FEN text (its sixth field), which parseFen does
// not read; 0 when the text gives none.
int fenFullMoveNumber(const char* text);
// What setUpSearchRoot does with the game key history.
enum class GameKeys {
  kKeep,             // as the game's moves recorded it
  kStartAtPosition,  // afresh: the list holds the position's key alone
};
// Sets up the root of a search or an evaluation (ply 1) as the game
// position at ply 0: ply 1's state is ply 0's.
void setUpSearchRoot(SearchContext* ctx, GameKeys keys = GameKeys::kKeep);
// Writes the main position as FEN (used by diagnostics and tests).
const char* formatFen(const SearchContext* ctx, int side);

// Derives every Position field other than the board from a board and a
// ply state (set-up and the consistency check share it).
void computePosition(const int8_t board[64], const PlyState& ps, Position& out);
// Adds one man to a position's bitboards, counts and material (not to its
// board array or hash keys).
void placeMan(Position& p, int side, int kind, int square);

// ------------------------------------------------------- slider look-ups

inline Bitboard occupiedSquares(const Position& p) { return p.whiteOccupied | p.blackOccupied; }

inline Bitboard rankAttackSet(const Position& p, int s) {
  return rankAttacks[s][(occupiedSquares(p) >> (57 - 8 * rankOf(s))) & 63];
}
inline Bitboard fileAttackSet(const Position& p, int s) {
  return fileAttacks[s][(p.occupiedRot90 >> (57 - 8 * fileOf(s))) & 63];
}
// A shift of 64 (one-square diagonals) must act as a shift of 0.
inline Bitboard diagA8H1AttackSet(const Position& p, int s) {
  return diagA8H1Attacks[s][(p.occupiedRotA8H1 >> (rotA8H1Shift[s] & 63)) & 63];
}
inline Bitboard diagA1H8AttackSet(const Position& p, int s) {
  return diagA1H8Attacks[s][(p.occupiedRotA1H8 >> (rotA1H8Shift[s] & 63)) & 63];
}
inline Bitboard bishopAttackSet(const Position& p, int s) { return diagA8H1AttackSet(p, s) | diagA1H8AttackSet(p, s); }
inline Bitboard rookAttackSet(const Position& p, int s) { return rankAttackSet(p, s) | fileAttackSet(p, s); }
inline Bitboard queenAttackSet(const Position& p, int s) { return bishopAttackSet(p, s) | rookAttackSet(p, s); }

// Per-side views of the Position.
inline Bitboard occupiedBy(const Position& p, int side) { return side == kWhite ? p.whiteOccupied : p.blackOccupied; }
inline Bitboard pawnsOf(const Position& p, int side) { return side == kWhite ? p.whitePawns : p.blackPawns; }
inline Bitboard knightsOf(const Position& p, int side) { return side == kWhite ? p.whiteKnights : p.blackKnights; }
inline Bitboard bishopsOf(const Position& p, int side) { return side == kWhite ? p.whiteBishops : p.blackBishops; }
inline Bitboard rooksOf(const Position& p, int side) { return side == kWhite ? p.whiteRooks : p.blackRooks; }
inline Bitboard queensOf(const Position& p, int side) { return side == kWhite ? p.whiteQueens : p.blackQueens; }
inline int kingSquareOf(const Position& p, int side) { return side == kWhite ? p.whiteKingSquare : p.blackKingSquare; }
inline int pieceUnitsOf(const Position& p, int side) { return side == kWhite ? p.whitePieceUnits : p.blackPieceUnits; }
inline int pawnCountOf(const Position& p, int side) { return side == kWhite ? p.whitePawnCount : p.blackPawnCount; }

// -------------------------------------------------------- move generation

// Pseudo-legal moves of `side` onto targetMask (see the generator for
// checksToo and capturesToo); returns the end of the written run.
Move* generateMoves(SearchContext* ctx, int ply, bool checksToo, int side, Bitboard targetMask, bool capturesToo,
                    Move* out);
// Replies to a check; adds each king move to kingEvasions[ply].
Move* generateEvasions(SearchContext* ctx, int ply, int side, Move* out);
// All moves of a side (every square not holding an own man, pawn captures).
inline Move* generateAllMoves(SearchContext* ctx, int ply, int side, Move* out) {
  return generateMoves(ctx, ply, false, side, ~occupiedBy(ctx->pos, side), true, out);
}
// The legal moves of a side in generation order (make, test, unmake);
// returns their count.  `out` holds kMaxMovesPerPosition moves.
int generateLegalMoves(SearchContext* ctx, int ply, int side, Move* out);
// True when the move stack above `index` has room for one more move list.
inline bool moveStackHasRoom(int index) { return index + kMaxMovesPerPosition <= kMoveStackSize; }

// ---------------------------------------------------------- make, unmake

void makeMove(SearchContext* ctx, int ply, Move move, int side);
// The key that makeMove will give, as far as the moved and captured men and
// the lapsed en passant square change it (castling rights, a new en passant
// square and promotions left out): near enough to start loading table
// entries before the move is made.
inline uint64_t estimateKeyAfter(const SearchContext* ctx, int ply, Move move, int side) {
  const int from = moveFrom(move), to = moveTo(move);
  uint64_t key = ctx->pos.hashKey;
  if (const int ep = ctx->plyState[ply].enPassantSquare) key ^= zobristEnPassant[ep];
  if (const uint64_t* own = zobristPieceTable(side, movePiece(move))) key ^= own[from] ^ own[to];
  if (const uint64_t* theirs = zobristPieceTable(side ^ 1, moveCaptured(move))) key ^= theirs[to];
  return key;
}
void unmakeMove(SearchContext* ctx, int ply, Move move, int side);
// Makes `move` at `ply` if it is legal there (pseudo-legal, and not
// leaving the mover's king attacked) and says whether it did; an illegal
// move leaves the position as it was.  A stored line or a table entry can
// hold a move that is only pseudo-legal.
bool makeLegalMove(SearchContext* ctx, int ply, int side, Move move);
// The same test, the position left as it was either way.
bool isLegalMove(SearchContext* ctx, int ply, int side, Move move);
// Plays a game move at ply 0 of the main context for sideToMove (or for
// the given side in the older editions) and records the new key.
void playGameMove(SearchContext* ctx, Move move);
void playGameMove(SearchContext* ctx, Move move, int side);
// Appends the position's key to the game key history (in the older
// editions to the list of `side`, the side whose move reached it).
void recordPositionKey(SearchContext* ctx, int side);
// Takes back the key that recordPositionKey appended last for `side`.
void forgetLastPositionKey(SearchContext* ctx, int side);
// Starts the game key history afresh at the position at ply 0, which
// `sideToMove` is to move: it holds that position alone, filed as the
// other side's move would have filed it, so that every later key is
// compared with the positions of its own side to move.
void startGameKeys(SearchContext* ctx, int sideToMove);

// ---------------------------------------------------- attacks, exchanges

Bitboard attacksTo(const SearchContext* ctx, int square);
int isSquareAttackedIn(const Position& p, int square, int side);
inline int isSquareAttacked(const SearchContext* ctx, int square, int side) {
  return isSquareAttackedIn(ctx->pos, square, side);
}
int staticExchange(const SearchContext* ctx, int square, int side);
int seeCapture(const SearchContext* ctx, int from, int to, int side);
Bitboard addXrayAttackers(const SearchContext* ctx, Bitboard attackers, int from, int to);
int isPinnedToKing(const SearchContext* ctx, int side, int square);
int pinsAgainstKing(const SearchContext* ctx, int side, Bitboard candidates, int square, int ply);
int isPseudoLegal(const SearchContext* ctx, int ply, int side, Move move);
// Ends the process with exit code 1 when the incremental fields disagree
// with the board; boardConsistent answers the same question.
void verifyBoard(const SearchContext* ctx);
bool boardConsistent(const SearchContext* ctx);
bool boardConsistentAt(const SearchContext* ctx, int ply);
// Field-by-field equality of two positions.
bool positionsEqual(const Position& a, const Position& b);

inline bool kingAttacked(const SearchContext* ctx, int side) {
  return isSquareAttacked(ctx, kingSquareOf(ctx->pos, side), side ^ 1) != 0;
}
