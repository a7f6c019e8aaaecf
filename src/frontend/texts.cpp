/*
 * Turns scores and clock times into display text and reads clock texts back as numbers.
 * formattedText returns its own string, while scoreText and clockText each reuse one static
 * buffer, so a result must be used or copied before the same function runs again. The wording of a
 * score depends on game.uciMode and the current draw score.
 */
#include "frontend/texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "board/scores.h"
#include "frontend/command_line.h"
#include "frontend/game_state.h"
#include "frontend/settings.h"

// The first pass only measures. It works on a copy because vsnprintf uses up its va_list and the
// second pass needs `args` intact. A format error (negative length) gives an empty string.
std::string formattedText(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  const int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  return text;
}

std::string formattedText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = formattedText(format, args);
  va_end(args);
  return text;
}

const char* scoreText(int s) {
  // The text is the caller's until the next call (main thread only), as
  // every formatter's.
  static char text[16];
  int a = s < 0 ? -s : s;
  int d = settings.drawScore.load(std::memory_order_relaxed);
  int draw = d < 0 ? -d : d;
  if (game.uciMode.load(std::memory_order_relaxed)) {
    // Compared by size, so both signs count as a draw: with a draw score of -31, 31 and -31 both
    // show "cp 0".
    if (a == draw)
      std::snprintf(text, sizeof text, "cp 0");
    else if (a < kMateBound)
      std::snprintf(text, sizeof text, "cp %d", s / 10);
    else if (a <= kMate)
      std::snprintf(text, sizeof text, s > 0 ? "mate %.2d" : "mate -%.2d", (kMate - a) / 2);
    else
      std::snprintf(text, sizeof text, s >= 0 ? " +" : " -");
    return text;
  }
  // The division drops the last digit towards zero: -257 becomes -25 and prints as " -0.25".
  if (a < kMateBound)
    std::snprintf(text, sizeof text, "%6.2f", (s / 10) / 100.0);
  else if (a == draw)
    std::snprintf(text, sizeof text, "0.00");
  else if (a > kMate)
    std::snprintf(text, sizeof text, s >= 0 ? " +" : " -");
  else if (s == kMateInOne)
    std::snprintf(text, sizeof text, "  Mate");
  else if (s == matedIn(1))
    std::snprintf(text, sizeof text, " -Mate");
  else
    std::snprintf(text, sizeof text, s > 0 ? "   M%.2d" : "  -M%.2d", (kMate - a) / 2);
  return text;
}

const char* clockText(int64_t tenths) {
  // The text is the caller's until the next call (main thread only), as
  // every formatter's.
  static char text[16];
  int64_t seconds = tenths / 10;
  // Clamped before the unsigned casts, which would turn a negative time into a huge one.
  if (seconds < 0) seconds = 0;
  std::snprintf(text, sizeof text, "%3u:%02u", static_cast<unsigned>(seconds / 60), static_cast<unsigned>(seconds % 60));
  return text;
}

int parseClock(const char* text) {
  // Held below a million minutes, so that the seconds fit.
  constexpr int64_t kLimit = 1000000;
  if (!std::strchr(text, ':')) return static_cast<int>(parseNumber(text, 0, kLimit));
  int64_t r = 0;
  const char* field = text;
  for (;;) {
    // Each field shifts the earlier ones by 60: "1:30:05" runs through 1 and 90 to 5405.
    r = std::min<int64_t>(r * 60 + parseNumber(field, 0, kLimit), kLimit);
    const char* colon = std::strchr(field, ':');
    if (!colon) break;
    field = colon + 1;
  }
  return static_cast<int>(r);
}
