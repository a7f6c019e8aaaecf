// The protocol front end: program entry and start-up, the command
// interpreter of all dialects, the game loop and the engine's turn, the
// input poll during a search, and the side files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "board/board.h"
#include "board/context.h"
#include "frontend/command_line.h"
#include "frontend/game_state.h"
#include "frontend/settings.h"

// What executeCommand answers.
enum CommandResult {
  kNotACommand = 0,  // the caller tries the line as a move
  kHandled = 1,
  kRefused = 2,      // refused while the engine is busy, or nothing to take back
  kRestarted = 3,    // game restarted or force mode set ("threads"/"sep" while busy)
};
// A handler's answer when its row does not take the line after all: the
// next rows are tried.
constexpr int kRowDeclines = -1;

// ---------------------------------------------------------------- entry

// The program: dialect from the arguments, start-up, arguments as command
// lines, then the game loop, which never returns.
[[noreturn]] void engineMain(int argc, char** argv);
void engineInit();
// Hands the EPD command set its view of the engine.
void installEpdEngine();
[[noreturn]] void runGameLoop();

// ---------------------------------------------------------------- interpreter

// Interprets one line (a writable buffer of kCommandLineSize bytes).
int executeCommandLine(SearchContext* ctx, char* line);
// Runs a composed command line.
int runCommand(const char* text);
// Busy: the engine thinks or ponders (analysis ponders).
inline bool engineBusy() { return game.thinking || game.pondering; }
// The quit path: learning saved, the kit ended, exit code 0.
[[noreturn]] void quitEngine();
// Starts a new game (the command "new").
void startNewGame();
// The position now at ply 0 (with its side to move and move number) is
// the game's first: nothing has been played since, and the game key
// history holds that position alone.
void startGameHistory(SearchContext* ctx);
// The interface counts the game's first position as full move
// `fullMoveNumber` (a set-up's own number): the time-control period and
// the moves left in it follow from the moves before it, as the interface's
// clock counts them (a new period after moves 10, 20, ... of "level 10").
void countClockPeriodsFrom(int fullMoveNumber);
// A time-control period and the moves left in it, the move being played
// counted.
struct ClockPeriod {
  int32_t period = 0;
  int32_t movesToGo = 0;
};
// The period and the moves to go at a side's move `moveNumber` (its full-
// move number as the interface's clock counts it, 1 the first): the
// periods of `periodMoves` (as GameState holds them) counted through the
// side's own moves before it, as the bookkeeping after each move counts
// them.
ClockPeriod clockPeriodAtMove(const int32_t (&periodMoves)[3], int64_t moveNumber);
// The full-move number, as the interface's clock counts it, of the next
// move of `side` in the game as it stands: the game's first position's
// number for the clock and the moves played since (White's move after one
// of Black's has the next number).
int64_t clockMoveNumberOf(int side);
// The period and the moves to go of the game are those of the next move
// of `side`: what the interface counts for that side, whichever side the
// engine played before.
void countClockPeriodsFor(int side);
// Plays a game move of `side` at ply 0 and appends it to the game's
// history (the moves taken back before it are dropped).
void playRecordedMove(SearchContext* ctx, Move move, int side);
// Replays the game up to move `n` with the side to move as it is ("gotom").
int replayToMove(int n);
// Takes back the last `count` half-moves played, or all of them when
// fewer were played ("remove" with one half-move left takes that one, as
// an interface that retracts a whole move past a set-up with Black to
// move expects), whatever set the side to move: the board, its keys and
// the side to move are as they were before the first of them.  None
// played: says so (as `command`) and changes nothing.
int takeBackHalfMoves(SearchContext* ctx, int count, const char* command);
// Replays the game's first `count` steps, forward or back from where it
// stands.
int replayToStep(SearchContext* ctx, size_t count);
// The position on the board is the one the interface set (a UCI
// "position", a new game or set-up): the next "go" searches it.
void markUciPosition();
// Before a UCI "go": when the board is as the engine's own moves left it
// since the interface set the position, they are taken back (with the
// book moves they recorded for learning), so that the search is of the
// position the interface set.
void returnToUciPosition(SearchContext* ctx);
// Gives the move to `side` without a move played ("white", "black", the
// score dump, a WinBoard move of the side not to move): the expected reply
// and the en passant square of the side that had the move are dropped.
// False, changing nothing, when the side to move is in check.
bool handMoveTo(SearchContext* ctx, int side);
// The message of a command refused because the side to move is in check.
void keepsTheMoveMessage(const char* command);

// The engine's turn after an opponent's move or "go"; the input of the
// turn (the line) has been taken.
void resignOrOfferDraw(SearchContext* ctx, int score, int side);
// The draws by rule after a move (fifty moves, threefold repetition): true
// when the game ended, with its result line printed.
bool drawnGameEnd(SearchContext* ctx, int sideThatMoved);

// What clearSearchMemory does with the transposition tables: empties them
// when a search has used them since they were last emptied, or keeps them
// (entries carry their whole key, so they hold for any position).
enum class HashClearing { kWhenUsed, kKeep };
// Forgets what earlier searches left: the root lines, the tables, the
// history and killers and the hash moves (new positions, "go", analysis).
void clearSearchMemory(SearchContext* ctx, HashClearing hash = HashClearing::kWhenUsed);
// Sizes the hash tables for a number of megabytes ("hashmem", UCI Hash).
int setHashMegabytes(int megabytes);
// Registers the tablebases of tablebasePath and lays out their cache.
void setUpTablebases();

// The line in inputLine is taken by the next turn before it reads.
void holdLineForNextTurn();
// Plays the expected reply ponderMove at ply 0, searches the engine's
// answer as a ponder search, and takes the reply back; 1 when the reply
// came while it searched (a ponder hit: the search's move stands).
int ponderOnReply(SearchContext* ctx);

// Polls input during a search (main search thread only).
void pollInputLines();

// ---------------------------------------------------------------- output

// A protocol line, flushed.
void frontPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A message about a refused setting, in the dialect's form.
void engineMessage(const char* text);
// Appends one line to "tolvane.log" (opened and closed per line).
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Side files.  An append is written whole or not at all: a file that does
// not open is skipped without a message, a write that fails (a full disk)
// is said once per file.  True when the text was appended.
bool appendSideFile(const char* name, const std::string& text);
// A rewrite is written to a new file renamed over the old one only when
// complete: a failure (a full disk, something that is no regular file in
// its place) leaves the old file and is said each time.  True when written.
bool rewriteSideFile(const char* name, const std::string& text);
void appendPositionLearning(SearchContext* ctx, int side);
void writeScoreDump(SearchContext* ctx, int side);
// The game's moves so far for "weight.txt" and "newlines.txt": each
// coordinate text followed by the digit 1.
std::string gameMovesText();
// "listgame": the game's tags and moves as "game.lis", rewritten whole.
void writeGameListing();

// Dialect handlers (UCI and WinBoard/console).
int uciIdentify();
int uciPosition(SearchContext* ctx, const CommandLine& cl, bool newGame);
int uciGo(const char* line);
// "sd" or "st" set the limits now: a depth or move time of the last "go"
// line no longer stands to be dropped at the next "go".
void keepSearchLimits();
int uciGoParameter(const char* line);
int uciSetOption(const CommandLine& cl);
// The largest value of the UCI Hash option, in megabytes: in UCI no way of
// sizing the tables goes beyond it.
int uciHashLimitMegabytes();
int winboardSwitch();
// "protover": the feature lines of what the engine does.
int winboardFeatures();
// "setboard FEN": a new game from the FEN, or a message and no change.
int setBoardFromFen(SearchContext* ctx, const char* fen);
// A word that has the shape of a coordinate move (e2e4, e7e8q, z9z9).
bool looksLikeMove(const char* text);
int winboardLevel(const char* text);
int timeCommand(const CommandLine& cl);
int consoleForce(SearchContext* ctx, const CommandLine& cl);
// "back", "undo" (one half-move) and "remove" (two).
int takeBack(SearchContext* ctx, int count, const char* command);
int stepForward(SearchContext* ctx);
int editPosition(SearchContext* ctx);
int analyzePosition(SearchContext* ctx);
bool runEditMode();
void runAnalyzeMode();

// The game's half-moves that stand on the board, from its first position
// up to the turn of the side to move, White's and Black's in turn: each
// move played, and a null entry ("-" in the listings) for a half-move that
// no move filled (White's first when the game began with Black to move,
// and the turn of a side that handed the move over).
std::vector<const PlayedStep*> recordedHalfMoves();
