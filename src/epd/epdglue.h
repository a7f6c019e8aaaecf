// The EPD kit's entry points that the front end calls: recognition and
// dispatch of the kit's console commands, its token list and its games.
// The builds without the EPD command set carry this core with every
// command name empty, so no input line is ever taken as a kit command.
#pragma once

#include <string>
#include <vector>

// A game record of the kit: seven tag texts and the moves played.
struct EPDGame {
  std::string tags[7];
  std::vector<std::string> playedMoves;
  EPDGame* previous = nullptr;
  EPDGame* next = nullptr;
};

// The kit's current game (null until EPDGlueInit has run).
extern EPDGame* epdCurrentGame;
// The kit's message buffer (the fault text of a failed dispatch).
extern std::string epdMessage;

void EPDGlueInit();
int EPDGlueIsCommand(const char* line);
int EPDGlueWordCount(const char* text);
void EPDSplitTokens(const char* text);
int EPDGlueDispatch(const char* line);
void EPDFreeGame(EPDGame* game);
void EPDKitTerm();

// The token list of the last split.
const std::vector<std::string>& EPDTokens();
