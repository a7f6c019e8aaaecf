// The EPD command set: 26 console commands whose names begin with "epd"
// (one name stands twice; the first row wins), their recognition and
// dispatch, the current PGN game, the message buffer and the position
// copies between the engine's board and the kit's.  Only tolvane6 names
// the commands; the other builds carry the kit with every name empty, so
// no input line is ever taken as a command.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "epd/epdengine.h"
#include "epd/epdkit.h"
#include "epd/epdmessage.h"

// The pipe-file slave mode's game: its move file, whether "reset" opened a
// game (the requests that play one need it), and what a connection set
// aside of the game before it.
struct EPDSlaveState {
  std::FILE* moveFile = nullptr;
  bool gameOpen = false;
  EPDGameRecord* savedGame = nullptr;
  std::FILE* savedMoveFile = nullptr;
  bool savedGameOpen = false;
};

// The command set's state: one instance, EPDGlue.
struct EPDGlueState {
  // The current game (null until EPDGlueInit has run).
  EPDGameRecord* epdCurrentGame = nullptr;
  // The last message (see epdmessage.h).
  char EPDGlueMessageBuffer[epdMessageBufferSize] = "";
  // What the commands had to say since the last EPDGlueTakeOutput.
  std::string pendingOutput;
  // The engine the commands drive (EPDSetEngine).
  EPDEngine* engine = nullptr;
  // EPDGlueInit has run (and EPDGlueTerm not since).
  bool kitStarted = false;
  EPDSlaveState slave;
};
extern EPDGlueState EPDGlue;

// Starts the kit afresh (what an earlier start held is released), fills
// the command table, makes the current game and counts the old-format
// table files of the engine's tablebase directory.
void EPDGlueInit();
// Releases the current game and ends the kit (the quit path).
void EPDGlueTerm();
int EPDGlueIsCommand(const char* line);
// The word count of the command whose name is the whole text, else 0.
int EPDGlueWordCount(const char* text);
int EPDGlueCommandIndex(const char* word);
// Runs a command line: nonzero when the command succeeded.  A failure
// leaves "EG fault: ..." in the message buffer.
int EPDGlueDispatch(const char* line);
// The messages and texts of the commands run since the last call, for
// the user to see.
std::string EPDGlueTakeOutput();

// The position copies (ply 0, the engine's side to move).
void EPDGlueFromEngine();
void EPDGlueToEngine();

// Moves between the boards: a kit move as the engine's move word, and
// the engine's move word as a kit move in the kit position.
uint32_t EPDMoveToEngine(const EPDMove& move);
EPDMove EPDMoveFromEngine(uint32_t move);
int EPDPieceToEngine(int kitKind);

