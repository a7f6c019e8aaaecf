// The oldest build's console extras: the name of the opening line a game
// has reached, the save of its settings, learning data and last game when
// it quits, and its side-to-move prompt.
#pragma once

// Prints the name of the opening line of positionSnapshot when "OPBKS.KEY"
// names it (one record for its key) and "OPBKS.NAM" holds that line; the
// book file is current again afterwards.
void announceBookLine();

// Writes "tolvane.res", "book.lrn" (with this run's learning folded in,
// while learning is on) and "lastpos" (the game from the start position
// and the clocks).  The main position is the replayed game afterwards.
void saveSession();

// "WHITE to move : " or "BLACK to move : " at the console, no line end.
void printMovePrompt();

// Hooks the extras into the front end: after every game move and on
// quitting.  The oldest build's main calls it before the engine starts.
void installLegacyExtras();
