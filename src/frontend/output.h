// The front end's output: every protocol line goes through one seam, and
// the process ends only between whole lines.
#pragma once

#include <cstdarg>

// Every protocol text goes to one writer: standard output, flushed, unless
// another is set (the bench silences it, tests capture the lines); null
// sets standard output back.
void setProtocolWriter(void (*write)(const char* text));
// Formats one protocol text (any length) and hands it to the writer.
void protocolPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void formatAndWrite(const char* format, va_list args);
// Ends the process once no protocol line is being written: output is only
// ever left after whole lines.
[[noreturn]] void finishOutputAndExit(int code);
