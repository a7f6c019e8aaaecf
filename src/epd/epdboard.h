// The EPD kit's own board: one module-wide position on a 16x16 mailbox, a
// pseudo-legal generator writing each ply's moves into one shared move
// tree, and execute/retract with stacks of saved states and generation
// frames, so a caller can walk a line forward and back and generate at
// every ply.  The order of the generated moves is part of the contract:
// the SAN reader takes the first move that matches.
#pragma once

#include <cstdint>

#include "epd/epdrecord.h"

// Move flags.
constexpr int16_t epdFlagIllegal = 0x01;     // leaves the mover's king attacked
constexpr int16_t epdFlagCheck = 0x02;       // gives check
constexpr int16_t epdFlagMate = 0x04;        // checkmates
constexpr int16_t epdFlagStalemate = 0x08;   // stalemates (set with 0x100)
constexpr int16_t epdFlagExecuted = 0x10;    // has been executed
constexpr int16_t epdFlagFromFile = 0x40;    // SAN needs the from-file
constexpr int16_t epdFlagFromRank = 0x80;    // SAN needs the from-rank
constexpr int16_t epdFlagStalemateExtra = 0x100;

// Move kinds.
enum EPDMoveKind : int16_t {
  epdPlainMove = 0,
  epdEnPassant = 1,
  epdCastleKingSide = 2,
  epdCastleQueenSide = 3,
  epdPromoteKnight = 4, epdPromoteBishop, epdPromoteRook, epdPromoteQueen
};
inline bool EPDIsPromotion(int kind) { return kind >= epdPromoteKnight; }
inline bool EPDIsCastling(int kind) { return kind == epdCastleKingSide || kind == epdCastleQueenSide; }

struct EPDMove {
  int16_t flags;
  int16_t from;
  int16_t to;
  int16_t piece;     // code of the moving piece
  int16_t captured;  // code of the captured piece; vacant for en passant
  int16_t kind;      // EPDMoveKind
};
// Same move: everything but the flags agrees.
inline bool EPDSameMove(const EPDMove& a, const EPDMove& b) {
  return a.from == b.from && a.to == b.to && a.piece == b.piece && a.captured == b.captured && a.kind == b.kind;
}
inline bool EPDIsCapture(const EPDMove& m) { return m.captured != epdVacant || m.kind == epdEnPassant; }

// Sizes of the move tree and the stacks.
constexpr int epdMoveTreeSize = 16384;
constexpr int epdMoveTreeMargin = 256;  // a new list must start this far before the end
constexpr int epdStackSize = 512;
constexpr int epdMaxPlayed = 511;

// For each executed move: the list it came from.
struct EPDGenFrame {
  int16_t count;
  EPDMove* first;
  EPDMove* executed;
};

// The state words before each executed move.
struct EPDStateRecord {
  int16_t side;
  int16_t castling;
  int16_t enPassant;
  int16_t halfmoveClock;
  int16_t fullmoveNumber;
  int16_t whiteKing;
  int16_t blackKing;
};

// The board's state, held in EPDKit.board (epdkit.h): the kit position,
// the move tree with the stacks of the executed moves, the current list
// and the copies the getters hand out.
struct EPDBoardState {
  int16_t board[64] = {};
  int16_t side = 0;
  int16_t castling = 0;
  int16_t enPassant = 0;
  int16_t halfmoveClock = 0;
  int16_t fullmoveNumber = 0;
  int16_t whiteKing = 0;
  int16_t blackKing = 0;

  EPDMove* moveTree = nullptr;             // epdMoveTreeSize moves
  EPDGenFrame* genFrames = nullptr;        // epdStackSize frames
  EPDStateRecord* stateRecords = nullptr;  // epdStackSize records
  int16_t playedCount = 0;
  // The current list.
  int16_t listCount = 0;
  EPDMove* listFirst = nullptr;

  // What EPDGetBoard and EPDMoveAt hand out.
  int16_t boardCopy[64] = {};
  EPDMove moveCopy{};
};

// Allocates (again) the move tree and the stacks and empties them;
// releases them.
void EPDAllocateStacks();
void EPDReleaseStacks();

// ---------------------------------------------------------------- position

void EPDInitialPosition();
void EPDSetPosition(const int16_t board[64], int side, int castling, int enPassant, int halfmoveClock,
                    int fullmoveNumber);
// The move counters the engine can take over: its halfmove clock is one
// byte, and the fullmove number starts at 1 and must fit the kit's field.
constexpr long epdMaxHalfmoveClock = 255;
constexpr long epdMaxFullmoveNumber = 32767;
// The record's position; the counters from its "hmvc" and "fmvn".  False
// when a counter lies outside the range above: the record is then a bad
// record (the position is loaded with that counter at its default).
bool EPDLoadPosition(const EPDRecord* record);
// A new record of the kit position (no operations, no counters).
EPDRecord* EPDRecordFromPosition();

int16_t EPDGetSide();
int16_t EPDGetCastling();
int16_t EPDGetEnPassant();
int16_t EPDGetHalfmoveClock();
int16_t EPDGetFullmoveNumber();
int16_t EPDGetSquare(int square);
int16_t EPDGetKingSquare(int color);
// A copy of the 64 codes in EPDKit.board (the next call overwrites it).
const int16_t* EPDGetBoard();

// True when `square` is attacked by a man of `color`; false for a square
// off the board (a missing king).
bool EPDSquareAttacked(int color, int square);
// True when the king of `color` is attacked by the other colour.
bool EPDKingAttacked(int color);

// ------------------------------------------------------------------- moves

void EPDGeneratePL();
void EPDExecute(EPDMove* move);
void EPDExecuteUpdate(const EPDMove* move);
void EPDRetractMove(EPDMove* move);
void EPDRetractAll();
void EPDClearStacks();
void EPDResetInitial();
int EPDPlayedCount();

int EPDMoveCount();
// A copy of the move at `index` of the current list, in EPDKit.board (the
// next call overwrites it).
const EPDMove* EPDMoveAt(int index);
// The slot of the move at `index` of the current list, for EPDExecute.
EPDMove* EPDMoveSlot(int index);
// The slot of the same move in the current list, or null.
EPDMove* EPDFindMove(const EPDMove* move);

// The current list's count, used by the legal-list operations when they
// drop moves.
void EPDSetMoveCount(int count);
