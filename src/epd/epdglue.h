// The EPD kit's entry points that the front end calls: recognition and
// dispatch of the kit's console commands and the kit's current game.
// The builds without the EPD command set carry the whole kit with every
// command name empty, so no input line is ever taken as a kit command.
#pragma once

#include <string>

#include "epd/epdkit.h"

// The kit's current game (null until EPDGlueInit has run).
extern EPDGameRecord* epdCurrentGame;
// The kit's message buffer (the fault text of a failed dispatch).
extern std::string epdMessage;

// Starts the kit and makes a new current game (an earlier current game
// stays in the kit's game list).
void EPDGlueInit();
int EPDGlueIsCommand(const char* line);
int EPDGlueWordCount(const char* text);
int EPDGlueDispatch(const char* line);
