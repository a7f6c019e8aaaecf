// The front end's state that the search reads and writes: dialect and mode
// flags, the clocks and limits of the game, the settings a running search
// looks at, and the seam through which the search polls input.  The command
// interpreter and the game loop set these; the defaults let a search run
// without them.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"

// ------------------------------------------------------------ dialect, modes

// Read by every search thread and changed by commands ("uci", "xboard")
// that are not refused while the engine thinks.
extern std::atomic<int32_t> uciMode;  // 1
extern int32_t xboardMode;            // 0
extern int32_t nodebugMode;           // 0
extern int32_t thinking;              // 0
extern int32_t pondering;             // 0
extern int32_t analyzing;             // 0
extern int32_t ponderHit;             // 0
extern int32_t learningEnabled;       // 1
extern int32_t showRefutations;       // 0
extern int32_t moveNumber;            // 1
// Set by UCI "go infinite" (cleared by every other "go"): the search then
// never ends on its own before "stop".
extern int32_t infiniteSearch;        // 0

// ------------------------------------------------------------ clocks, limits

extern int32_t periodMoves[3];   // 60, 0, 0 (1000 = the rest of the game)
extern int32_t currentPeriod;    // 0
extern int32_t movesToGo;        // 60
extern int32_t ownTime;          // 1800 seconds
extern int32_t increment;        // 0 seconds per move
extern int32_t fixedMoveTime;    // 0 seconds (none)
extern int32_t depthLimit;       // 0 (none)
// The clocks to the millisecond, which the time control reads; the whole
// seconds above are kept in step with them (setOwnClock and friends).
extern int64_t ownTimeMillis;        // 1800000
extern int64_t incrementMillis;      // 0
extern int64_t fixedMoveTimeMillis;  // 0 (none)
extern int32_t clockStarted;     // 0
extern int32_t lastMoveScore;    // 0; kBookMoveScore after "new"
extern int32_t finalScore;       // 0
// Clock ticks in milliseconds.
extern int64_t clockStart, searchStart, searchEnd;
// The tick count the search reads (the system's, in milliseconds); tests
// replace it to freeze the clock.
extern int64_t (*clockMillis)();
// Setting a clock value sets both of its copies.
inline void setOwnClock(int64_t millis) {
  ownTimeMillis = millis;
  ownTime = static_cast<int32_t>(millis / 1000);
}
inline void setIncrement(int64_t millis) {
  incrementMillis = millis;
  increment = static_cast<int32_t>(millis / 1000);
}
// 0: no fixed time a move.
inline void setFixedMoveTime(int64_t millis) {
  fixedMoveTimeMillis = millis;
  fixedMoveTime = static_cast<int32_t>(millis / 1000);
}

// ------------------------------------------------------------ settings

// Read by every search thread; "contempt" may change it while the engine
// thinks.
extern std::atomic<int32_t> drawScore;  // -31
extern int32_t multiPv;                 // 1 (1 to 20)
// Read by both search threads.
extern std::atomic<int32_t> threadCount;    // 1 (at most 2)
extern std::atomic<int32_t> minSplitDepth;  // 3
extern int32_t pvOutputNodes;           // 15307
extern int64_t npsEstimate;             // 400000
extern int32_t whisperLevel;            // 0
extern int32_t tablebaseMaxMen;         // 0
extern int32_t lastBookMove;            // 1
// The fixed null-move reduction of the older editions ("nulldepth").
extern int32_t nullDepth;               // 2

// ------------------------------------------------------------ game state

extern Move ponderMove;         // 0 (none)
extern int32_t ponderFinished;  // 0
// The line of the previous search, shifted to start at the current
// position (length 0 when none).
extern PvRecord gamePv;
constexpr int kGameRecordSlots = 900;
extern char gameRecordSan[kGameRecordSlots][11];

// ------------------------------------------------------------ input seam

// The front end's input reader and interpreter, plugged in by the front
// end.  Unset members mean: no input ever waits, and a command line is not
// a command.
struct SearchInputSeam {
  int (*inputAvailable)();                          // non-zero: input waiting
  int (*partialLineBuffered)();                     // part of a line is held
  void (*pollInput)();                              // acts on every waiting line
  int (*executeCommand)(SearchContext*, char*);     // one line -> CommandResult
};
extern SearchInputSeam searchInput;

int inputAvailable();
int partialLineBuffered();
void pollInput();
int executeCommand(SearchContext* ctx, char* line);
