// What the search reads of the game and the settings, and the seam through
// which it polls input.  The front end owns the instances (its GameState
// and Settings extend these types) and hands them to the search at
// start-up through searchInputs; the bench program and the tests hand
// theirs the same way.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/context.h"
#include "platform/platform.h"

// An atomic that copies its value, so that a state object holding one can
// be reset whole (`state = State{}`).  Copies are not atomic as a whole;
// they are made while no search runs.
template <typename T>
struct CopyableAtomic : std::atomic<T> {
  using std::atomic<T>::atomic;
  using std::atomic<T>::operator=;
  CopyableAtomic() : std::atomic<T>(T{}) {}
  CopyableAtomic(const CopyableAtomic& other) : std::atomic<T>(other.load()) {}
  CopyableAtomic& operator=(const CopyableAtomic& other) {
    this->store(other.load());
    return *this;
  }
};

constexpr int kGameRecordSlots = 900;

// The move count of a time-control period that lasts the rest of the game
// (sudden death), in periodMoves and movesToGo.
constexpr int32_t kRestOfGameMoves = 1000;

// The game as the search sees it: dialect and mode flags, the clocks and
// limits, the expected reply and the previous line.  The command
// interpreter and the game loop set these; the defaults let a search run
// without them.
struct SearchGame {
  // ---------------------------------------------------------- dialect, modes
  // Read by every search thread and changed by commands ("uci", "xboard")
  // that are not refused while the engine thinks.
  CopyableAtomic<int32_t> uciMode{1};
  int32_t xboardMode = 0;
  int32_t nodebugMode = 0;
  int32_t thinking = 0;
  int32_t pondering = 0;
  int32_t analyzing = 0;
  int32_t ponderHit = 0;
  int32_t learningEnabled = 1;
  int32_t showRefutations = 0;
  int32_t moveNumber = 1;
  // Set by UCI "go infinite" (cleared by every other "go"): the search then
  // never ends on its own before "stop".
  int32_t infiniteSearch = 0;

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
  int32_t lastMoveScore = 0;  // kBookMoveScore after "new"
  int32_t finalScore = 0;
  // Clock ticks in milliseconds.
  int64_t clockStart = 0, searchStart = 0, searchEnd = 0;
  // The tick count the search reads (the system's, in milliseconds); tests
  // replace it to freeze the clock.
  int64_t (*clockMillis)() = platform::tickMillis;

  // ---------------------------------------------------------- game
  Move ponderMove = 0;  // 0: none
  int32_t ponderFinished = 0;
  // The line of the previous search, shifted to start at the current
  // position (length 0 when none).
  PvRecord gamePv{};
  char gameRecordSan[kGameRecordSlots][11] = {};
};

// The settings a running search looks at.
struct SearchSettings {
  // Read by every search thread; "contempt" may change it while the engine
  // thinks.
  CopyableAtomic<int32_t> drawScore{-31};
  int32_t multiPv = 1;  // 1 to 20
  // Read by both search threads.
  CopyableAtomic<int32_t> threadCount{1};  // at most 2
  CopyableAtomic<int32_t> minSplitDepth{3};
  int32_t pvOutputNodes = 15307;
  int64_t npsEstimate = 400000;
  int32_t whisperLevel = 0;
  int32_t tablebaseMaxMen = 0;
  int32_t lastBookMove = 1;
  // The fixed null-move reduction of the older editions ("nulldepth").
  int32_t nullDepth = 2;
};

// The front end's input reader and interpreter, plugged in by the front
// end.  Unset members mean: no input ever waits, and a command line is not
// a command.
struct SearchInputSeam {
  int (*inputAvailable)() = nullptr;                       // non-zero: input waiting
  int (*partialLineBuffered)() = nullptr;                  // part of a line is held
  void (*pollInput)() = nullptr;                           // acts on every waiting line
  int (*executeCommand)(SearchContext*, char*) = nullptr;  // one line -> CommandResult
};

// What the search is handed: the game and settings it reads (installed
// before any search runs) and the input seam.
struct SearchInputs {
  SearchGame* game = nullptr;
  SearchSettings* settings = nullptr;
  SearchInputSeam input;
};
extern SearchInputs searchInputs;

// Installed before any search runs: the compiler may take the views as
// never null.
inline SearchGame& searchGame() {
  SearchGame* view = searchInputs.game;
  if (!view) __builtin_unreachable();
  return *view;
}
inline SearchSettings& searchSettings() {
  SearchSettings* view = searchInputs.settings;
  if (!view) __builtin_unreachable();
  return *view;
}

// Through the input seam.
int inputAvailable();
int partialLineBuffered();
void pollInput();
int executeCommand(SearchContext* ctx, char* line);
