// Reading the engine's moves and main lines: coordinate text (e2e4, e7e8q)
// and SAN (Nf3, exd5, O-O, e8=Q+), with move numbers and annotations mixed
// in, matched against the legal moves of the plug-in's own board.
#pragma once

#include "adapter/adapter_position.h"

namespace calvaro {

enum MoveTextResult {
  kMoveFound = 0,
  kMoveAmbiguous = 1,
  kNoMoveFits = 2,
  kNotAMove = 3,
  kNoPieceOnFrom = 4,
};

// Reads one move; writes it to `out` when the result is kMoveFound.
MoveTextResult parseMoveText(const char* text, const AdapterPosition& position, MoveCode& out);

// Longest token read; longer ones are cut.
constexpr int kMaxTokenLength = 127;

// Reads a line of moves, each played on a copy of `position`, into `out`
// (at most `capacity`).  An ambiguous move ends the list; unreadable tokens
// are passed over.  Returns the number of moves written.
int parseMoveList(const char* text, const AdapterPosition& position, MoveCode* out, int capacity);

}  // namespace calvaro
