/*
 * Cuts a raw line into a command word and its values, and answers the matching questions of the
 * command table. prepareCommandLine must run first: whole-word and prefix tests read the cut copy,
 * while literal tests and prefix arguments read the uncut line. That line is pointed to, not
 * copied, so it must outlive the CommandLine.
 */
#include "frontend/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "frontend/input.h"

void prepareCommandLine(CommandLine& cl, const char* line, bool uci) {
  cl.line = line;
  size_t n = strnlen(line, kCommandLineSize - 1);
  std::memcpy(cl.copy, line, n);
  cl.copy[n] = 0;
  cl.afterSlash = cl.afterEquals = nullptr;
  // The "=" cut comes first, so only a "/" before it can cut: "a/b=c" leaves "a", with "b" after
  // the slash and "c" after the equals sign.
  if (char* eq = std::strchr(cl.copy, '=')) {
    *eq = 0;
    cl.afterEquals = eq + 1;
  }
  if (!uci) {
    if (char* slash = std::strchr(cl.copy, '/')) {
      *slash = 0;
      cl.afterSlash = slash + 1;
    }
  }
  cl.length = static_cast<int>(std::strlen(cl.copy));
}

int matchCommandWord(const char* word, const char* text) {
  size_t n = std::strlen(text);
  if (n == 0 || n > std::strlen(word)) return 0;
  return std::strncmp(word, text, n) == 0 ? 1 : 0;
}

bool matchPrefix(const CommandLine& cl, const char* word, int n) {
  return std::strncmp(cl.copy, word, static_cast<size_t>(n)) == 0 && static_cast<int>(std::strlen(word)) >= n;
}

bool matchLiteral(const CommandLine& cl, const char* literal) {
  return std::strncmp(cl.line, literal, std::strlen(literal)) == 0;
}

const char* prefixArgument(const CommandLine& cl, int n) {
  size_t length = std::strlen(cl.line);
  // The extra 1 skips one separator of whatever kind: "draw 3 40" with n = 4 gives "3 40".
  return length > static_cast<size_t>(n) ? cl.line + n + 1 : "";
}

std::string wordValue(const CommandLine& cl) {
  if (cl.afterSlash) return cl.afterSlash;
  if (cl.afterEquals) return cl.afterEquals;
  char word[256];
  readInputWord(word, sizeof word);
  return word;
}

long long parseNumber(const char* text, long long lo, long long hi) {
  // strtoll saturates at the ends of its range.
  long long v = std::strtoll(text, nullptr, 10);
  return v < lo ? lo : v > hi ? hi : v;
}

int parseInteger(const char* text, int lo, int hi) { return static_cast<int>(parseNumber(text, lo, hi)); }

bool splitTwoIntegers(const char* text, const char*& second) {
  char* end;
  std::strtoll(text, &end, 10);
  if (end == text) return false;
  second = end;
  std::strtoll(second, &end, 10);
  return end != second;
}
