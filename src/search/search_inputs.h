// What the search reads of the game and the settings, and the seam through
// which it polls input.  The front end owns the instances (its GameState
// and Settings extend these types) and hands them to the search at
// start-up through searchInputs; the bench program and the tests hand
// theirs the same way.  A caller that hands none (a tool, a test) searches
// with the search's own game (without learning) and settings.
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

// What the search reads of the game outside its request: the learning
// switch (emptied tables reload the learned positions) and the clock.
struct SearchGame {
  int32_t learningEnabled = 1;
  // The tick count the search reads (the system's, in milliseconds); tests
  // replace it to freeze the clock.
  int64_t (*clockMillis)() = platform::tickMillis;
};

// The settings a running search looks at.
struct SearchSettings {
  // Read by every search thread; "contempt" may change it while the engine
  // thinks.
  CopyableAtomic<int32_t> drawScore{-31};
  // Read by both search threads.
  CopyableAtomic<int32_t> threadCount{1};  // at most 2
  CopyableAtomic<int32_t> minSplitDepth{3};
  int32_t pvOutputNodes = 15307;
  int64_t npsEstimate = 400000;
  int32_t tablebaseMaxMen = 0;
  // The fixed null-move reduction of the older editions ("nulldepth").
  int32_t nullDepth = 2;
};

// The front end's input reader, plugged in by the front end.  Unset
// members mean: no input ever waits.
struct SearchInputSeam {
  int (*inputAvailable)() = nullptr;       // non-zero: input waiting
  int (*partialLineBuffered)() = nullptr;  // part of a line is held
  void (*pollInput)() = nullptr;           // acts on every waiting line
};

// The search's own game and settings: what it reads until a caller
// installs its own (the settings at their defaults, the game without
// learning).
extern SearchGame defaultSearchGame;
extern SearchSettings defaultSearchSettings;

// What the search is handed: the game and settings it reads and the input
// seam.  The views are never null: they start at the search's own
// instances, and an installer replaces them with its own (never with
// null).
struct SearchInputs {
  SearchGame* game = &defaultSearchGame;
  SearchSettings* settings = &defaultSearchSettings;
  SearchInputSeam input;
};
extern SearchInputs searchInputs;

inline SearchGame& searchGame() { return *searchInputs.game; }
inline SearchSettings& searchSettings() { return *searchInputs.settings; }

// Through the input seam.
int inputAvailable();
int partialLineBuffered();
void pollInput();
