// Stand-ins for the book probe and the tablebase probe: no answers.
#include "search/stand_ins.h"

char bookMoveText[16] = "X";
int32_t noBookMove = 1;

void pickBookMove(char* text, int) {
  text[0] = 'X';
  text[1] = 0;
}

void showBookMoves(int) {}

int probeTablebase(SearchContext*, int, int, int*) { return 0; }
