// Process-wide settings and mode flags of the engine, written by the main
// thread only (start-up, the command interpreter, the game loop).
#pragma once

#include <cstdint>

extern int uciMode;
extern int xboardMode;
extern int icsMode;
extern int nodebugMode;
extern int learningEnabled;

// Score of the engine's last search that the clock or a stop ended; book
// learning judges the game by it.
extern int finalScore;

// Book directory (100 characters) and tablebase directory list (96).
constexpr int kBookPathSize = 100;
constexpr int kTablebasePathSize = 96;
extern char bookPath[kBookPathSize];
extern char tablebasePath[kTablebasePathSize];
