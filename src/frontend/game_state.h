// The front end's state: the game with its clocks, limits and modes, and
// the handing of the game, the settings and the book's inputs to the
// layers below.
#pragma once

#include <cstdint>
#include <string>

#include "board/board.h"
#include "board/context.h"
#include "search/search_inputs.h"

constexpr int kGameRecordCoordSize = 11;

// The game: what the search reads of it (SearchGame) and what only the
// front end keeps.  Written by the main thread only (start-up, the command
// interpreter, the game loop).
struct GameState : SearchGame {
  // ---------------------------------------------------------- modes
  int ponderAllowed = 1;
  int forceMode = 0;
  int gameOver = 0;
  int analysisRestart = 0;
  int logEnabled = 0;  // the argument "log"
  int epdKitReady = 0;
  // The printer device "PRN" does not exist here: only its on/off state.
  int printerOn = 0;

  // ---------------------------------------------------------- clocks
  int32_t periodTime[3] = {1800, 0, 0};
  // A depth or move time given on a "go" line holds for that search only:
  // the next "go" drops it, so that a later "go wtime ..." is timed by the
  // clock again instead of running to the old depth.
  bool limitFromGoLine = false;
  int32_t opponentTime = 1800;
  int32_t moveOverhead = 0;
  // Ticks in tenths of a second.
  int64_t waitStart = 0, lineTime = 0;

  // The FEN of the last UCI "position fen" line: an interface sends the
  // whole game from it before every move, and the tables the game has
  // filled stay.
  std::string gameStartFen;

  // ---------------------------------------------------------- game record
  int32_t gameRecordIndex = -1;
  char gameRecordCoord[kGameRecordSlots][kGameRecordCoordSize] = {};
  Move inputMove = 0;
  char hintText[64] = "";
  int32_t firstTurn = 1;
  int32_t resignStreak = 0, drawOfferStreak = 0;
  int32_t positionEdited = 0;
  Position editedPosition{};
  PlyState editedPlyState{};
  int32_t editedSideToMove = kWhite;

  // The engine's side files and hooks of the oldest build (its console
  // extras): save on quitting, the book-line announcement and its prompt.
  void (*legacySaveOnQuit)() = nullptr;
  void (*legacyAfterGameMove)() = nullptr;
};
extern GameState game;

// Setting a clock value sets both of its copies.
inline void setOwnClock(int64_t millis) {
  game.ownTimeMillis = millis;
  game.ownTime = static_cast<int32_t>(millis / 1000);
}
inline void setIncrement(int64_t millis) {
  game.incrementMillis = millis;
  game.increment = static_cast<int32_t>(millis / 1000);
}
// 0: no fixed time a move.
inline void setFixedMoveTime(int64_t millis) {
  game.fixedMoveTimeMillis = millis;
  game.fixedMoveTime = static_cast<int32_t>(millis / 1000);
}

// Hands the search the game and the settings, and the book what it reads
// of them.  Start-up does it first; so do the bench program and the tests
// that run the search or the book without the front end's start-up.
void installFrontEndState();
