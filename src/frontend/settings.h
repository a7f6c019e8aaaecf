// Process-wide settings and mode flags of the engine, written by the main
// thread only (start-up, the command interpreter, the game loop).
#pragma once

#include <cstddef>
#include <cstdint>

#include "frontend/search_state.h"

// Dialects and modes (the search reads the others; see search_state.h).
extern int icsMode;

// The draw offer and resignation settings.
extern int drawOfferCount;
extern int drawOfferMinMove;
extern int resignThreshold;
extern int resignCount;

// Hash size in megabytes until start-up ends, then the table exponent.
extern int hashSetting;
extern int64_t tablebaseCacheBytes;

// Book directory (100 characters) and tablebase directory list (96).
constexpr int kBookPathSize = 100;
constexpr int kTablebasePathSize = 96;
extern char bookPath[kBookPathSize];
extern char tablebasePath[kTablebasePathSize];

// The oldest build's own keys of "tolvane.res": read at start and written
// back when it quits, with no other effect.
struct OldestSettings {
  int32_t language = 0;
  int32_t increment = 0;     // seconds
  int32_t operatorTime = 0;  // seconds
  int32_t fischer = 0;
  int32_t bronstein = 0;
  int32_t sound = 0;
  int32_t reverse = 0;
  int32_t pbrain = 0;
  // The cache size asked for (file or "tbc"), kept when no table is found
  // and the engine runs without a cache.
  int64_t tablebaseCache = 2097152;
};
extern OldestSettings oldestSettings;

// Copies a text into a fixed buffer of `size` bytes, cut to fit.
void copyBounded(char* to, size_t size, const char* from);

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
