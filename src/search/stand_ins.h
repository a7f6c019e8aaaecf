// Calls into the opening book and the endgame tablebases, which are not
// built yet.  Until they are, these answer "nothing": no book move, no
// tablebase value.
#pragma once

#include "board/context.h"

// The book's answer: a move in coordinate text, or text starting with 'X'
// when the book has none.
extern char bookMoveText[16];
extern int32_t noBookMove;

// Looks up a book move of `side` for the main position into `text`.
void pickBookMove(char* text, int side);
// Lists the book moves of the position (analysis mode).
void showBookMoves(int side);
// Probes the tablebases: 1 with an engine score in *score, 0 when unknown.
int probeTablebase(SearchContext* ctx, int ply, int side, int* score);
