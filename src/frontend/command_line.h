// The working copy of a command line and the matching rules of the
// command table.
#pragma once

#include <string>

constexpr int kCommandLineSize = 8192;

struct CommandLine {
  const char* line;                 // the uncut line
  char copy[kCommandLineSize];      // cut at its first "=" and (outside UCI) "/"
  const char* afterSlash = nullptr;   // text after the "/" cut
  const char* afterEquals = nullptr;  // text after the "=" cut
  int length = 0;                   // length of the cut copy
};

// Numbers from outside: a decimal integer after optional blanks (0 when
// there is none), saturated instead of overflowing, and held within
// [lo, hi].
long long parseNumber(const char* text, long long lo, long long hi);
// The same within the range a setting can use without overflowing when
// the engine computes with it.
constexpr int kNumberLimit = 1000000000;
int parseInteger(const char* text, int lo = -kNumberLimit, int hi = kNumberLimit);
// The advertised range of "Contempt factor", also for "contempt" and the
// settings file.
constexpr int kMinContempt = -50, kMaxContempt = 50;
// The range of the numbers of "draw" and "resign", also for the settings
// file.
constexpr int kMaxMoveCountSetting = 1000000;
// True when the text begins with two integers; `second` then points where
// the second begins.
bool splitTwoIntegers(const char* text, const char*& second);

// Copies and cuts a line.
void prepareCommandLine(CommandLine& cl, const char* line, bool uci);

// Whole-word test: the copy equals the word or is a non-empty prefix of it.
int matchCommandWord(const char* word, const char* text);
// Prefix test: the first n characters of the copy equal the word's.
bool matchPrefix(const CommandLine& cl, const char* word, int n);
// Literal test on the uncut line.
bool matchLiteral(const CommandLine& cl, const char* literal);

// The argument of a prefix command at offset n + 1 of the line (empty when
// the line ends at the word).  Taken from the uncut line, so that a path
// holding "/" or "=" is kept whole.
const char* prefixArgument(const CommandLine& cl, int n);
// The value of a whole-word command: the text after the "/" cut, else the
// text after the "=" cut, else the next word of the input.
std::string wordValue(const CommandLine& cl);
