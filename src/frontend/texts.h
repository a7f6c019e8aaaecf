// The small formatters every dialect uses.  Each returns a static buffer
// that its next call overwrites.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

// printf into a string of any length (unlike the formatters below, a
// fresh value at every call).
std::string formattedText(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string formattedText(const char* format, va_list args);

// A score as text: "cp %d" / "mate %.2d" in UCI, pawns with "%6.2f" or a
// mate count otherwise.
const char* scoreText(int score);
// Tenths of a second as "%3u:%02u" (minutes and seconds).
const char* clockText(int64_t tenths);
// A clock text: a number, or fields joined by ":" read as r * 60 + field.
int parseClock(const char* text);
