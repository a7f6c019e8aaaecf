// The front end's output: every protocol line goes through one seam, and
// the process ends only between whole lines.
#pragma once

#include <cstdarg>

// Writes one text to standard output and flushes; tests replace it to
// capture the lines.
extern void (*protocolWrite)(const char* text);
// Formats one protocol text (any length) and hands it to protocolWrite.
void protocolPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void formatAndWrite(const char* format, va_list args);
// Ends the process once no protocol line is being written: output is only
// ever left after whole lines.
[[noreturn]] void finishOutputAndExit(int code);
