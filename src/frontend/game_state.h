// The front end's state: the game with its clocks, limits and modes, and
// the handing of the game, the settings and the book's inputs to the
// layers below.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/context.h"
#include "search/search_inputs.h"
#include "search/search_request.h"

// The move count of a time-control period that lasts the rest of the game
// (sudden death), in periodMoves and movesToGo.
constexpr int32_t kRestOfGameMoves = 1000;

// The game's first position (after "new", "setboard", "edit", a UCI
// "position" or the EPD kit's set-up) with what a replay starts from: its
// ply state, side to move and move number.  The game key history starts
// there with that position's key alone.
struct GameStart {
  Position pos{};
  PlyState plyState{};
  int32_t sideToMove = kWhite;
  int32_t moveNumber = 1;
  // The full-move number by which the interface's clock counts this
  // position's move toward its time controls: a set-up's own number where
  // the interface gives one, else 1.
  int32_t clockMoveNumber = 1;
};
// The highest set-up move number the time controls are counted to.
constexpr int32_t kMaxClockMoveNumber = 100000;

// One step of the game as played: a half-move of `side` with its SAN as
// written where it was played, or (move 0) the move handed to `side`
// without a move ("white", "black", the score dump, a WinBoard move of the
// side not to move), with the en passant square the hand-over dropped.
struct PlayedStep {
  Move move = 0;
  int32_t side = kWhite;
  uint8_t droppedEnPassant = 0;
  char san[16] = "";
  // The engine's book move, recorded for learning under the book key of
  // the position it was played from.
  bool learnedBookMove = false;
  uint32_t bookKey = 0;
};

// What was played since the game's first position.  The first `played`
// steps stand on the board; the steps after them were taken back and can
// be replayed forward until a new step is played.
struct GameHistory {
  GameStart start;
  std::vector<PlayedStep> steps;
  size_t played = 0;
  // The book moves recorded for learning before the first position (in
  // UCI those of the positions set before): a replay keeps these and the
  // records of the steps that stand on the board, so that a take-back
  // drops the records of the book moves it takes back.
  int bookMovesBefore = 0;
  // Every UCI "go" searches the position that the last "position" set,
  // whatever the engine played since: the steps before the engine's own
  // moves there, and the steps and the key of the board as its last move
  // left it (none since the position was set: kNoEngineMove).
  static constexpr size_t kNoEngineMove = static_cast<size_t>(-1);
  size_t uciPositionSteps = 0;
  size_t uciEngineMoveSteps = kNoEngineMove;
  uint64_t uciEngineMoveKey = 0;
};

// The game: what the search reads of it outside its request (SearchGame)
// and what only the front end keeps, from which it asks for each search.
// Written by the main thread only (start-up, the command interpreter, the
// game loop).
struct GameState : SearchGame {
  // ---------------------------------------------------------- dialect, modes
  // Changed by commands ("uci", "xboard") that are not refused while the
  // engine thinks; the book reads it.
  CopyableAtomic<int32_t> uciMode{1};
  int32_t xboardMode = 0;
  int32_t nodebugMode = 0;
  int32_t thinking = 0;
  int32_t pondering = 0;
  int32_t analyzing = 0;
  int32_t ponderHit = 0;
  int32_t showRefutations = 0;
  int32_t moveNumber = 1;
  // Set by UCI "go infinite" (cleared by every other "go"): the search then
  // never ends on its own before "stop".
  int32_t infiniteSearch = 0;
  int ponderAllowed = 1;
  int forceMode = 0;
  int gameOver = 0;
  int analysisRestart = 0;
  int logEnabled = 0;  // the argument "log"
  // UCI "NalimovCache" has arrived, so a new NalimovPath registers its
  // tables at once (the EPD kit itself is started with the program).
  int epdKitReady = 0;
  // The printer device "PRN" does not exist here: only its on/off state.
  int printerOn = 0;

  // ---------------------------------------------------------- clocks, limits
  int32_t periodMoves[3] = {60, 0, 0};  // kRestOfGameMoves: the rest of the game
  int32_t currentPeriod = 0;
  int32_t movesToGo = 60;
  int32_t ownTime = 1800;     // seconds
  int32_t increment = 0;      // seconds per move
  int32_t fixedMoveTime = 0;  // seconds (0: none)
  int32_t depthLimit = 0;     // 0: none
  // The clocks to the millisecond, which the time control reads; the whole
  // seconds above are kept in step with them (setOwnClock and friends).
  int64_t ownTimeMillis = 1800000;
  int64_t incrementMillis = 0;
  int64_t fixedMoveTimeMillis = 0;  // 0: none
  int32_t clockStarted = 0;
  // The engine's clock that the interface should report before the next
  // move: the clock after the engine's last move was charged, of the side
  // it played (clockExpected false: none, as at a new game, after a time
  // control or a move not timed by the clock).
  bool clockExpected = false;
  int32_t expectedClockSide = kWhite;
  int64_t expectedClockMillis = 0;
  // A WinBoard "time" line read since: the engine's clock of the side it
  // plays next, measured once its next search shows that side.
  bool clockReportPending = false;
  int64_t reportedClockMillis = 0;
  // What the interface's clock loses on a move beyond the time the engine
  // charges itself, smoothed over the moves measured (microseconds; a
  // reading's grain may take it a little below zero).
  bool interfaceCostMeasured = false;
  int64_t interfaceCostMicros = 0;
  int32_t interfaceCostSamples = 0;  // the measures taken, up to the smoothing's count
  // What the engine itself takes for a move made at once (its search's
  // start to the first time check), smoothed over its moves timed by the
  // clock (microseconds).
  bool shortestMoveMeasured = false;
  int64_t shortestMoveMicros = 0;
  // The engine's share of the processor in its searches (thousandths),
  // smoothed.
  int32_t processorShare = 1000;
  // The score of the engine's last move (kBookMoveScore as the last move
  // score after "new"): the game's result for the book's learning, the
  // oldest build's answer to a draw offer.
  int32_t lastMoveScore = 0;
  int32_t finalScore = 0;
  // The same two of the engine's last move for each side (by side), once
  // it has one: a search weighs its score's change against, and centres its
  // first window on, the score of its own side's last move only.  An engine
  // playing both sides in turn would otherwise read the other side's score,
  // of the opposite sign, as a fall of twice the score.
  bool moveScoreKnown[2] = {false, false};
  int32_t lastMoveScoreOf[2] = {0, 0};
  int32_t finalScoreOf[2] = {0, 0};
  // The engine's moves those scores belong to were taken back: the time
  // control does not weigh the next score against them.
  bool lastMoveScoreTakenBack = false;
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

  // ---------------------------------------------------------- game
  Move ponderMove = 0;  // 0: none
  int32_t ponderFinished = 0;
  // The line of the previous search, shifted to start at the current
  // position (length 0 when none).
  PvRecord gamePv{};
  // The side the engine played in the last search.
  int32_t engineSide = kWhite;
  // What the last search gave (the ponder search's result stands at a
  // ponder hit).
  SearchResult lastSearch{};
  Move inputMove = 0;
  // The expected reply as text for "hint", and the position it belongs to
  // (the one after the engine's move): its key and side to move.
  char hintText[64] = "";
  uint64_t hintPositionKey = 0;
  int32_t hintSide = kWhite;
  int32_t firstTurn = 1;
  int32_t resignStreak = 0, drawOfferStreak = 0;
  // The game as it was played from its first position, which the
  // take-backs, the other replays and the game's listings go through.
  GameHistory history;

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

// The interface reports the engine's clock (WinBoard "time", UCI "wtime"
// or "btime" of the side to move): the clock is set, and where a clock
// was expected for that side, what the interface's clock lost beyond it
// is measured as the interface's cost of the engine's last move.  The
// WinBoard report (kEngineClock) is the engine's clock whatever side it
// plays next, and that side shows only when it searches: the report is
// measured by measureClockReportFor, before the search or at the ponder
// hit (a report that came while pondering), and only against
// a clock expected for the same side (an engine that plays both sides in
// turn measures nothing across them).
constexpr int kEngineClock = -1;
void reportOwnClock(int64_t millis, int side);
void measureClockReportFor(int side);
// After the engine's move of `side` is charged: the clock as it stands is
// the one the next report should show.
void expectOwnClock(int side);
void forgetExpectedClock();
// A search timed by the clock found that a move made at once takes the
// engine `micros` (below zero: it did not tell): its own shortest move; and
// that the engine had `share` thousandths of the processor (below zero:
// too short to tell).
void noteShortestMove(int64_t micros, int32_t share);

// The engine's move for `side` scored `score` (the search's final score).
void noteMoveScore(int side, int32_t score);
// A new game: no move's score yet, for either side (the time control
// weighs the first score's change as unknown).
void forgetMoveScores();

// The request for a search of `side` in the game as it stands: its mode,
// limits, the previous line and the rules of the dialect.
SearchRequest gameSearchRequest(int side);
// The limits of the game as they stand (handed to a running search when
// a command changes them).
SearchLimits gameSearchLimits();
// Runs a search of the game for `side` as gameSearchRequest asks, keeps
// its result and line, and notes a book move; the front end's searches
// all go through it.
SearchResult runGameSearch(SearchContext* ctx, int side);

// Hands the search the game and the settings, and the book what it reads
// of them.  Start-up does it first; so do the bench program and the tests
// that run the search or the book without the front end's start-up.
void installFrontEndState();
