/*
 * Reads the engine's settings file and stores its values in settings, evaluationState and game.
 * readSettingsFile gets the text through readSettingsText, cuts it into lines and passes each to
 * applySettingsLine, which matches the key and brings numbers into range with settingInRange. A
 * key that does not occur leaves its value alone, so setDefaultSettings has to run before the file
 * is read; run later, it would overwrite what the file set.
 */
#include "frontend/settings.h"
#include "frontend/command_line.h"
#include "frontend/game_state.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/edition.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "platform/files.h"

Settings settings;

namespace {

// The value of a key: the text after one separator character, or nothing
// when the line ends at the key.
const char* valueAt(const char* line, size_t offset) { return std::strlen(line) >= offset ? line + offset : ""; }

// The file a value came from, for the messages.
void settingsMessage(const std::string& text) {
  engineMessage((std::string(settingsFileName()) + ": " + text).c_str());
}

int readInt(const char* key, const char* text) { return settingInRange(key, text, -kNumberLimit, kNumberLimit); }

}  // namespace

// Returns the number, or the nearer bound with a message when it lies outside lo to hi: -3 for a
// range starting at 0 gives 0. The number is parsed with the widest limits so that the range test
// and the message are made here.
int settingInRange(const char* key, const char* text, int lo, int hi) {
  const long long value = parseNumber(text, LLONG_MIN, LLONG_MAX);
  if (value >= lo && value <= hi) return static_cast<int>(value);
  const int used = value < lo ? lo : hi;
  settingsMessage(std::string(key) + " " + std::to_string(value) + " is outside " + std::to_string(lo) + " to " +
                  std::to_string(hi) + "; " + std::to_string(used) + " is used");
  return used;
}

// Returns true when there is text to apply, which includes the front part of a file that is too
// large. settingsFileReadWhole becomes false when an existing file was not read in full; a missing
// file leaves it true. Text cut at the bound is kept up to its last line end, so "HASH 64\nBOOK"
// becomes "HASH 64\n", and with no line end at all it becomes empty.
bool readSettingsText(std::string& text) {
  settings.settingsFileReadWhole = true;
  std::string error;
  switch (platform::readRegularFile(settingsFileName(), kMaxSettingsFileBytes, text, error)) {
    case platform::ReadStatus::Whole: return true;
    case platform::ReadStatus::Missing: return false;
    case platform::ReadStatus::NotRegular:
      settings.settingsFileReadWhole = false;
      settingsMessage("not a regular file; not read");
      return false;
    case platform::ReadStatus::Failed:
      settings.settingsFileReadWhole = false;
      settingsMessage("cannot be read (" + error + ")");
      return false;
    case platform::ReadStatus::TooLarge:
      settings.settingsFileReadWhole = false;
      settingsMessage("larger than " + std::to_string(kMaxSettingsFileBytes) + " bytes; the rest is ignored");
      // The line cut at the bound is dropped with the rest.
      text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
      return true;
  }
  return false;
}

// Splits at the first blank only, so a value such as a path may contain blanks. Without a blank it
// returns false and leaves key and value untouched.
bool splitOldestSettingsLine(const std::string& line, std::string& key, std::string& value) {
  const std::string text = line.substr(0, line.find('\r'));
  const size_t blank = text.find(' ');
  if (blank == std::string::npos) return false;
  key = text.substr(0, blank);
  value = text.substr(blank + 1);
  return true;
}

// size must be at least 1, since size - 1 would wrap at 0. Longer text is cut to size - 1
// characters, and the result is always terminated.
void copyBounded(char* to, size_t size, const char* from) {
  size_t n = strnlen(from, size - 1);
  std::memcpy(to, from, n);
  to[n] = 0;
}

// Each test names the largest size for its exponent, so the tests must stay in rising order: 64
// passes 55, stops at 103 and gives 19.
int hashExponentForMegabytes(int mb) {
  if (mb <= 4) return 14;
  if (mb <= 15) return 15;
  if (mb <= 19) return 16;
  if (mb <= 31) return 17;
  if (mb <= 55) return 18;
  if (mb <= 103) return 19;
  if (mb <= 199) return 20;
  if (mb <= 399) return 21;
  if (mb <= 799) return 22;
  if (mb <= 1599) return 23;
  return 24;
}

const char* settingsFileName() {
  switch (edition) {
    case Edition::Tolvane6: return "tolvane60wb.res";
    case Edition::Tolvane4: return "tolvane.res";
    default: return "deeptolvane7wb.res";
  }
}

void setDefaultSettings() {
  copyBounded(settings.bookPath, kBookPathSize, ".\\");
  settings.drawOfferCount = 6;
  settings.drawOfferMinMove = 50;
  settings.drawScore = -31;
  evaluationState.drawOfferWindow = 50;
  settings.resignThreshold = 7;
  settings.resignCount = 6;
  game.learningEnabled = 1;
  copyBounded(settings.tablebasePath, kTablebasePathSize, "C:\\");
  settings.hashSetting = 16;
  evaluationState.materialWeight = 18;
  // Two megabytes, in the bytes that a TBCACHE line is also converted to.
  settings.tablebaseCacheBytes = 2097152;
}

void applySettingsLine(const char* raw) {
  // Windows files end their lines with CR LF.
  char line[128];
  copyBounded(line, sizeof line, raw);
  size_t n = std::strcspn(line, "\r\n");
  line[n] = 0;
  auto is = [&](const char* key, size_t compared) { return std::strncmp(line, key, compared) == 0; };
  if (is("BOOKPATH", 8)) {
    copyBounded(settings.bookPath, kBookPathSize, valueAt(line, 9));
  } else if (is("DRAW", 4)) {
    const char* second;
    // Both numbers must be there; otherwise neither setting changes, and second is not read.
    if (splitTwoIntegers(valueAt(line, 5), second)) {
      settings.drawOfferCount = settingInRange("DRAW", valueAt(line, 5), 0, kMaxMoveCountSetting);
      settings.drawOfferMinMove = settingInRange("DRAW", second, 0, kMaxMoveCountSetting);
    }
  } else if (is("CONTEMPT", 8)) {
    // The value is scaled by 10 and moved by -31, and the window follows from the result: 10 gives
    // a drawScore of 69 and a window of 119.
    settings.drawScore = settingInRange("CONTEMPT", valueAt(line, 9), kMinContempt, kMaxContempt) * 10 - 31;
    evaluationState.drawOfferWindow = settings.drawScore + 50;
  } else if (is("RESIGN", 6)) {
    const char* second;
    if (splitTwoIntegers(valueAt(line, 7), second)) {
      settings.resignThreshold = settingInRange("RESIGN", valueAt(line, 7), 0, kMaxMoveCountSetting);
      settings.resignCount = settingInRange("RESIGN", second, 0, kMaxMoveCountSetting);
    }
  } else if (is("LEARNING", 8)) {
    game.learningEnabled = readInt("LEARNING", valueAt(line, 9));
  } else if (is("HASH", 4)) {
    settings.hashSetting = settingInRange("HASH", valueAt(line, 5), kMinHashMegabytes, kMaxHashMegabytes);
  } else if (is("TBCACH", 6)) {
    // Widened to 64 bits before the multiplication, because 2048 megabytes would already overflow
    // an int.
    settings.tablebaseCacheBytes =
        static_cast<int64_t>(settingInRange("TBCACHE", valueAt(line, 7), 0, kNumberLimit)) * 1048576;
  } else if (edition == Edition::Tolvane6 && is("STYLE", 5)) {
    // For the other editions a STYLE line matches no key and is ignored.
    evaluationState.materialWeight = settingInRange("STYLE", valueAt(line, 6), kMinMaterialWeight, kMaxMaterialWeight);
  } else if (is("TB", 2)) {
    // Tested after TBCACH, which also begins with TB and would otherwise be taken as a path.
    copyBounded(settings.tablebasePath, kTablebasePathSize, valueAt(line, 3));
  }
}

void readSettingsFile() {
  std::string text;
  if (!readSettingsText(text)) return;
  // Each read takes at most 99 characters: a longer line is read in
  // pieces, each tested as a line of its own.
  constexpr size_t kPiece = 99;
  for (size_t at = 0; at < text.size();) {
    // The line end stays in the piece and counts toward the 99: a line of 250 characters with its
    // line end gives pieces of 99, 99 and 52. The end is always past the start, so the loop
    // advances.
    size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    if (end - at > kPiece) end = at + kPiece;
    applySettingsLine(text.substr(at, end - at).c_str());
    at = end;
  }
}
