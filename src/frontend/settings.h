// Process-wide settings and mode flags of the engine, written by the main
// thread only (start-up, the command interpreter, the game loop).
#pragma once

#include <cstdint>

// Dialects and modes.
extern int uciMode;
extern int xboardMode;
extern int icsMode;
extern int nodebugMode;
extern int learningEnabled;
extern int showRefutations;

// Score of the engine's last search that the clock or a stop ended; book
// learning judges the game by it.
extern int finalScore;

// The draw score for the engine and the window of the draw offer.
extern int drawScore;
extern int drawOfferCount;
extern int drawOfferMinMove;
extern int resignThreshold;
extern int resignCount;

// Hash size in megabytes until start-up ends, then the table exponent.
extern int hashSetting;
extern int tablebaseMaxMen;
extern int64_t tablebaseCacheBytes;

// Book directory (100 characters) and tablebase directory list (96).
constexpr int kBookPathSize = 100;
constexpr int kTablebasePathSize = 96;
extern char bookPath[kBookPathSize];
extern char tablebasePath[kTablebasePathSize];

// Hash size table: megabytes to the exponent of the command "hash".
int hashExponentForMegabytes(int megabytes);

// The settings file of the running edition.
const char* settingsFileName();
// Takes one settings line (a key at its start, the value after one
// separator character); lines with no key are ignored.
void applySettingsLine(const char* line);
// Reads the settings file of the current directory, when there is one.
void readSettingsFile();
// Restores every setting the settings file can change to its default.
void setDefaultSettings();
