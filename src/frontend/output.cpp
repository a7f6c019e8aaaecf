#include "frontend/output.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace {

// Held while a text is written, and by the quit path, so that the program
// never ends inside a line.
std::mutex& outputLock() {
  static std::mutex lock;
  return lock;
}

void writeToStandardOutput(const char* text) {
  std::lock_guard<std::mutex> hold(outputLock());
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// The process has one output channel, so its writer is a single one here
// (standard output, or the bench's or a test's writer).
void (*protocolWrite)(const char* text) = writeToStandardOutput;

}  // namespace

void setProtocolWriter(void (*write)(const char* text)) { protocolWrite = write ? write : writeToStandardOutput; }

void formatAndWrite(const char* format, va_list args) {
  // Texts of any length are written whole.
  char text[1024];
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  if (n >= 0 && static_cast<size_t>(n) >= sizeof text) {
    std::string longer(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(longer.data(), longer.size(), format, again);
    protocolWrite(longer.c_str());
  } else if (n >= 0) {
    protocolWrite(text);
  }
  va_end(again);
}

void finishOutputAndExit(int code) {
  outputLock().lock();  // a line being written is finished first
  std::fflush(nullptr);
  std::_Exit(code);
}

void protocolPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  formatAndWrite(format, args);
  va_end(args);
}
