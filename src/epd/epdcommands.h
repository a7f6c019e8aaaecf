// The handlers of the EPD commands, the analyzer and the pipe-file slave
// mode, behind the glue's dispatcher.
#pragma once

#include <string>
#include <vector>

#include "epd/epdengine.h"

constexpr int epdGlueSlots = 26;

const char* EPDGlueCommandName(int slot);
const char* EPDGlueCommandHelp(int slot);
int EPDGlueCommandWords(int slot);

// Runs the handler of a slot on the command's words (the command word
// first): 1 for success, 0 for failure.
int EPDGlueRunHandler(int slot, const std::vector<std::string>& words);

// The engine's choice in the kit position for its side to move: a
// position with one legal move is answered without a search; the kit
// position is kept.
EPDEngineLine EPDGlueSearchKitPosition();

// The pipe-file slave mode: the referee's records from "<base>.pc1",
// the engine's to "<base>.pc0".  1 when the referee disconnected.
struct EPDRecord;
using EPDRefereeCallback = EPDRecord* (*)(EPDRecord* request, int* keepGoing);
int EPDPipeSlave(EPDRefereeCallback callback, const char* baseName);
EPDRecord* EPDGlueRefereeCallback(EPDRecord* request, int* keepGoing);
// The PGN text of the connection's game, read back from its move file;
// null outside a connection.  A new kit string.
char* EPDGlueGamePGN();
// The move file and the current game of a connection, saved and
// restored around one.
void EPDGlueBeginConnection();
void EPDGlueEndConnection();
// Closes the move file of a connection that did not end it.
void EPDGlueCloseMoveFile();
