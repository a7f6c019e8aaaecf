// The EPD kit as a whole: its start and end, and every part's header.
#pragma once

#include "epd/epdboard.h"
#include "epd/epdlegal.h"
#include "epd/epdmemory.h"
#include "epd/epdpgn.h"
#include "epd/epdrecord.h"
#include "epd/epdrepair.h"
#include "epd/epdsan.h"
#include "epd/epdtables.h"
#include "epd/epdtext.h"

// The kit's state, one instance EPDKit: its board with the move tree and
// the stacks, the token list, the game list, the old-format table classes
// with their open files, and the mating move EPDMateInOne hands out.
struct EPDKitState {
  EPDBoardState board;
  EPDTokenList tokens;
  EPDGameList games;
  EPDTbState tables;
  EPDMove mateCopy{};
};
extern EPDKitState EPDKit;

// Allocates the move tree and the stacks, empties the token list, sets the
// initial position and generates its legal moves.  A second call starts
// the kit afresh: it releases the old stacks and tokens first, and keeps
// the games already listed (termination releases them).
void EPDKitInit();
// Releases every game of the list, the token list and the stacks; does
// nothing harmful when the kit was never initialised.
void EPDKitTerm();
