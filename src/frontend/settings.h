// The engine's settings, written by the main thread only (start-up, the
// command interpreter, the settings file).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "search/search_inputs.h"

// Book directory (100 characters) and tablebase directory list (96).
constexpr int kBookPathSize = 100;
constexpr int kTablebasePathSize = 96;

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
  // The lines of "tolvane.res" as read at start, without their line ends.
  // On quitting a line of one of the twelve keys is written with the key's
  // value then, every other line (other keys, comments) as it was.
  std::vector<std::string> fileLines{};
};

// A line of "tolvane.res": its key, the text before the first blank, and
// the value after that blank, both up to a carriage return.  False for a
// line without a blank, which sets nothing.
bool splitOldestSettingsLine(const std::string& line, std::string& key, std::string& value);

// The engine's settings: those a running search reads (SearchSettings)
// and those only the front end and the book read.
struct Settings : SearchSettings {
  // The ICS variant of the WinBoard dialect.
  int icsMode = 0;
  int32_t multiPv = 1;  // 1 to 20: the UCI MultiPV lines
  int32_t whisperLevel = 0;
  // The move number of the last book move: the book is asked while the
  // game is within two moves of it.
  int32_t lastBookMove = 1;

  // The draw offer and resignation settings.
  int drawOfferCount = 6;
  int drawOfferMinMove = 50;
  int resignThreshold = 7;
  int resignCount = 6;

  // Hash size in megabytes until start-up ends, then the table exponent.
  int hashSetting = 16;
  int64_t tablebaseCacheBytes = 2097152;
  // A registration that finds no tables drops the cache (size 0); the size
  // it had is kept here for the next registration that finds tables, so
  // that "tbdir" after the start-up look in the default directory still
  // gets a cache to probe through.
  int64_t tablebaseCacheBytesBeforeNoTables = 0;

  char bookPath[kBookPathSize] = ".\\";
  char tablebasePath[kTablebasePathSize] = "C:\\";

  OldestSettings oldestSettings;

  // False when the settings file was there but could not be read whole
  // (too large, not a regular file, unreadable): the oldest build then
  // leaves it as it is when it quits.
  bool settingsFileReadWhole = true;
};
extern Settings settings;

// Copies a text into a fixed buffer of `size` bytes, cut to fit.
void copyBounded(char* to, size_t size, const char* from);

// Hash size table: megabytes to the exponent of the command "hash".
int hashExponentForMegabytes(int megabytes);
// The megabytes the table tells apart: up to the first the smallest
// tables, from the last the largest (the range of the UCI option Hash).
constexpr int kMinHashMegabytes = 4, kMaxHashMegabytes = 1600;
// Hash sizes the tables can have, as exponents of "hash" (0 there leaves
// the size as it is).
constexpr int kMinHashExponent = 1, kMaxHashExponent = 26;

// The settings file of the running edition.
const char* settingsFileName();
// Takes one settings line (a key at its start, the value after one
// separator character); lines with no key are ignored.
void applySettingsLine(const char* line);
// Reads the settings file of the current directory, when there is one.
void readSettingsFile();
// The most of a settings file that is read.
constexpr size_t kMaxSettingsFileBytes = 64 << 10;
// The settings file's text: only a regular file is read, at most
// kMaxSettingsFileBytes of it (the rest ignored); every problem is said.
// False when there is nothing to read.
bool readSettingsText(std::string& text);
// A settings file's value within [lo, hi], like the commands' values; one
// outside is said and held at the nearer end.
int settingInRange(const char* key, const char* text, int lo, int hi);
// The material weight in twentieths (tolvane6's STYLE): half to twice the
// normal 20, as the evaluation weights' percentages run.
constexpr int kMinMaterialWeight = 10, kMaxMaterialWeight = 40;
// Restores every setting the settings file can change to its default.
void setDefaultSettings();
