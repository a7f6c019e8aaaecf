// The plug-in's own chess board: it replays the game it sends to the
// engine, so that the engine's moves and main lines, which arrive as text,
// can be matched against real moves, and so that no think starts in a
// position without a legal move.  It shares nothing with the engine's
// board code.
#pragma once

#include <cstdint>

#include "adapter/host_records.h"

namespace calvaro {

// Piece codes, the host's own: a type 1-6, plus 8 for Black.
enum PieceType : uint8_t { kEmpty = 0, kPawn = 1, kKnight = 2, kBishop = 3, kRook = 4, kQueen = 5, kKing = 6 };
constexpr uint8_t kBlackBit = 8;
constexpr int pieceType(uint8_t code) { return code & 7; }
constexpr int pieceColour(uint8_t code) { return code & kBlackBit; }
// A byte from outside names a piece only as a type 1-6 with or without the
// black bit; anything else is read as an empty square.
constexpr bool isPieceCode(uint8_t code) { return code < 16 && pieceType(code) >= kPawn && pieceType(code) <= kKing; }

// Castling rights.
constexpr uint32_t kWhiteShort = 1, kWhiteLong = 2, kBlackShort = 4, kBlackLong = 8, kAllCastling = 15;
// A king square when that side has no king on the board.
constexpr uint32_t kNoKing = 64;

struct AdapterPosition {
  uint8_t board[64];
  uint32_t side;  // 0 White, anything else Black
  uint32_t castling;
  uint32_t epSquare;  // square passed over by the last double step, 0 none
  uint32_t whiteKing;
  uint32_t blackKing;
};

constexpr int kGeneratorCapacity = 256;
constexpr int kGeneratorLimit = 255;

// Pseudo-legal moves of one position, in a fixed list.  When the list is
// full the generation stops with the moves made so far.
struct MoveGenerator {
  MoveCode moves[kGeneratorCapacity];
  int32_t count = 0;
  bool full = false;
  const AdapterPosition* position = nullptr;
  int32_t limit = kGeneratorLimit;
  int8_t fromSquare = 0;
  int8_t pieceType = 0;
  int8_t colour = 0;  // 0 White, 8 Black
  uint8_t epSquare = 0;
  uint8_t castling = 0;
};

void clearPosition(AdapterPosition& p);
void setInitialPosition(AdapterPosition& p);
// Copies the board (bytes that name no piece become empty squares) and the
// three values, then finds the kings.
void setPosition(AdapterPosition& p, const uint8_t board[64], uint32_t side, uint32_t castling, uint32_t epSquare);
void findKings(AdapterPosition& p);
// Castling rights read from the placement of kings and rooks alone.
uint32_t castlingFromPlacement(const AdapterPosition& p);
// Plays a move, legal or not.
void playMoveCode(AdapterPosition& p, MoveCode m);

int generateAdapterMoves(MoveGenerator& g, const AdapterPosition& p);
// The move at an index; an index outside the list gives the first move.
MoveCode moveAt(const MoveGenerator& g, int index);
// False when the side now to move can take the king of the side that has
// just moved: the move that led here was illegal.
bool kingSafeAfterMove(const AdapterPosition& p);
// True for mate and stalemate.
bool hasNoLegalMove(const AdapterPosition& p);

// Coordinate text of a move: e2e4, e7e8q.
void formatMoveCode(MoveCode m, char text[6]);
// The square of two characters such as "e3"; -1 when it names none.
int parseSquare(const char* text);

}  // namespace calvaro
