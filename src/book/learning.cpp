/*
 * Scores book moves by the results of the games they were played in and keeps the scores in a text
 * file. Moves gather in book.playedBookMoves; updateBookLearning then applies the game's result to
 * the matching table entries, and saveBookLearning writes the table out. loadBookLearning fills
 * the table and sets learnFileReadWhole, which later decides whether a save may replace the file.
 * Changes held in the run fields reach the file only when foldRunLearning runs before the save.
 */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/edition.h"
#include "book/book.h"
#include "platform/files.h"

namespace {
const char* const kLearnFile = "book.lrn";

int clamp(int v, int low, int high) { return v < low ? low : v > high ? high : v; }

enum class Outcome { Loss, Draw, Win };

// The oldest build keeps the loaded values and counts what this run adds
// in the run fields; the others change the values themselves.
bool keepsRunFields() { return edition == Edition::Tolvane4; }

// A win or loss against the sign of the score starts it afresh instead of moving it by one: a loss
// turns 5 into -1, a win turns -4 into 1. Either also ends the run of draws.
void learnFrom(LearnEntry& e, Outcome outcome) {
  int score = learnedScore(e), draws = learnedDraws(e);
  switch (outcome) {
    case Outcome::Loss:
      draws = 0;
      score = score > 0 ? -1 : score - 1;
      break;
    case Outcome::Draw:
      draws = draws + 1;
      if (draws > 127) draws = 127;
      // Draws in a row wear a good score down: 5 survives the first two (limits 2 and 4) and
      // becomes 0 at the third (limit 6). A negative score becomes 0 at the first draw.
      if (score < 2 * draws) score = 0;
      break;
    case Outcome::Win:
      draws = 0;
      score = score < 0 ? 1 : score + 1;
      break;
  }
  score = clamp(score, -128, 127);
  if (keepsRunFields()) {
    // The cast may wrap: a loaded -128 that becomes 1 changes by 129, stored as -127, and
    // learnedScore gets 1 back from the sum -255.
    e.runScore = static_cast<int8_t>(score - e.score);
    e.runDraws = static_cast<uint8_t>(draws - e.draws);
  } else {
    e.score = static_cast<int8_t>(score);
    e.draws = static_cast<uint8_t>(draws);
  }
}
}  // namespace

// The run fields hold the change modulo 256, so the 8-bit sum gives the
// learnt value exactly (it always lies within the field's range).
int learnedScore(const LearnEntry& e) { return static_cast<int8_t>(e.score + e.runScore); }
int learnedDraws(const LearnEntry& e) { return static_cast<uint8_t>(e.draws + e.runDraws); }

void foldRunLearning() {
  for (int i = 0; i < book.learnCount; ++i) {
    LearnEntry& e = book.learnTable[i];
    // Both sums must be taken before the run fields are cleared, or the changes would be lost.
    e.score = static_cast<int8_t>(learnedScore(e));
    e.draws = static_cast<uint8_t>(learnedDraws(e));
    e.runScore = 0;
    e.runDraws = 0;
  }
}

void recordPlayedBookMove(uint32_t key, int from, int to) {
  if (book.playedBookCount >= kMaxPlayedBookMoves) return;
  book.playedBookMoves[book.playedBookCount++] = {key, static_cast<uint8_t>(from), static_cast<uint8_t>(to)};
}

void updateBookLearning() {
  const int finalScore = *bookInputs.finalScore;
  Outcome outcome = finalScore <= -3000 ? Outcome::Loss : finalScore >= 3000 ? Outcome::Win : Outcome::Draw;
  // The list is not emptied here, so a second call for the same game would count its result twice.
  for (int p = 0; p < book.playedBookCount; ++p) {
    const PlayedBookMove& m = book.playedBookMoves[p];
    bool matched = false;
    for (int i = 0; i < book.learnCount; ++i) {
      LearnEntry& e = book.learnTable[i];
      if (e.key != m.key || e.from != m.from || e.to != m.to) continue;
      learnFrom(e, outcome);
      // The search goes on after a match: the loaded file may hold the same move twice, and both
      // entries then learn alike.
      matched = true;
    }
    // A full table takes no new moves, but the entries it has go on learning.
    if (matched || book.learnCount >= kLearnTableSize) continue;
    LearnEntry& e = book.learnTable[book.learnCount++];
    e = LearnEntry{m.key, m.from, m.to, 0, 0, 0, 0};
    learnFrom(e, outcome);
  }
}

namespace {

// Reports through the front end (nothing when no front end is installed).
void learnMessage(const std::string& text) {
  if (bookInputs.message) bookInputs.message(text.c_str());
}

// One entry line: key (a signed or unsigned 32-bit number), from, to,
// score, draws, separated by blanks; nothing else on the line.
bool parseLearnLine(const char* line, LearnEntry& out) {
  long long v[5];
  const char* p = line;
  for (long long& value : v) {
    char* end;
    errno = 0;
    value = std::strtoll(p, &end, 10);
    // strtoll leaves end at p when it finds no number and reports overflow through errno, which it
    // never clears itself.
    if (end == p || errno == ERANGE) return false;
    p = end;
  }
  while (*p == ' ' || *p == '\t' || *p == '\r') ++p;
  if (*p) return false;
  // A key may be written signed or unsigned: -1 and 4294967295 give the same 32 bits.
  if (v[0] < INT32_MIN || v[0] > UINT32_MAX || v[1] < 0 || v[1] > 63 || v[2] < 0 || v[2] > 63 || v[3] < -128 ||
      v[3] > 127 || v[4] < 0 || v[4] > 127)
    return false;
  out = LearnEntry{static_cast<uint32_t>(v[0]), static_cast<uint8_t>(v[1]), static_cast<uint8_t>(v[2]),
                   static_cast<uint8_t>(v[4]), static_cast<int8_t>(v[3]), 0, 0};
  return true;
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

bool writeLearnFile(const std::string& text) {
  std::string error;
  if (platform::replaceFile(kLearnFile, text, error)) {
    // The file now matches the table, so later saves may replace it. After a partial read,
    // clearBookLearning gets here and so makes saving possible again.
    book.learnFileReadWhole = true;
    return true;
  }
  learnMessage(std::string("cannot write ") + kLearnFile + " (" + error + "); the file is left as it was");
  return false;
}

}  // namespace

bool saveBookLearning() {
  if (!*bookInputs.learningEnabled) return true;
  if (!book.learnFileReadWhole) {
    learnMessage(std::string(kLearnFile) +
                 " was not read whole; it is left as it was (this run's learning is not saved)");
    return false;
  }
  std::string text = std::to_string(book.learnCount) + "\n";
  for (int i = 0; i < book.learnCount; ++i) {
    const LearnEntry& e = book.learnTable[i];
    char line[64];
    // Keys above 2147483647 come out negative here; parseLearnLine turns them back into the same
    // key.
    std::snprintf(line, sizeof line, "%d %d %d %d %d\n", static_cast<int32_t>(e.key), e.from, e.to, e.score, e.draws);
    text += line;
  }
  return writeLearnFile(text);
}

void loadBookLearning() {
  book.learnCount = 0;
  book.learnFileReadWhole = true;
  std::string text, error;
  switch (platform::readRegularFile(kLearnFile, kMaxLearnFileBytes, text, error)) {
    // With no file the table is empty and the flag stays true, so a later save can create one.
    case platform::ReadStatus::Missing: return;
    case platform::ReadStatus::NotRegular:
      book.learnFileReadWhole = false;
      learnMessage(std::string(kLearnFile) + " is not a regular file; not read");
      return;
    case platform::ReadStatus::Failed:
      book.learnFileReadWhole = false;
      learnMessage(std::string("cannot read ") + kLearnFile + " (" + error + ")");
      return;
    case platform::ReadStatus::TooLarge:
      book.learnFileReadWhole = false;
      learnMessage(std::string(kLearnFile) + " is larger than " + std::to_string(kMaxLearnFileBytes) +
                   " bytes; the rest is ignored");
      text.erase(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);  // no line cut in two
      break;
    case platform::ReadStatus::Whole: break;
  }
  // The count line, then one entry a line.  A line that is no entry is
  // skipped and the rest still read; a file that did not read whole is
  // never rewritten from what was read.
  size_t at = 0;
  int lineNumber = 0, badLines = 0, firstBad = 0, entries = 0;
  long long count = -1;
  bool countSeen = false;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    if (blank(line)) continue;
    if (!countSeen) {
      countSeen = true;
      char* stop;
      errno = 0;
      count = std::strtoll(line.c_str(), &stop, 10);
      // Only a number alone on its line is a count. "5 12 28 1 0" has more text after the 5, so it
      // goes on to the entry parser.
      if (stop != line.c_str() && errno != ERANGE && blank(stop) && count >= 0) continue;
      count = -1;
      // No count: the line may still be an entry.
    }
    LearnEntry e;
    if (!parseLearnLine(line.c_str(), e)) {
      if (!badLines++) firstBad = lineNumber;
      continue;
    }
    // Counted even when the table is full, so that the checks after the loop see the surplus.
    ++entries;
    if (book.learnCount < kLearnTableSize) book.learnTable[book.learnCount++] = e;
  }
  if (!countSeen) return;  // an empty file: an empty table
  if (count < 0) {
    book.learnFileReadWhole = false;
    learnMessage(std::string(kLearnFile) + ": line 1 holds no entry count");
  }
  if (badLines) {
    book.learnFileReadWhole = false;
    learnMessage(std::string(kLearnFile) + ": " + std::to_string(badLines) +
                 (badLines == 1 ? " line is" : " lines are") + " no learning entry (line " +
                 std::to_string(firstBad) + "); skipped");
  }
  if (count >= 0 && entries > count) {
    book.learnFileReadWhole = false;
    learnMessage(std::string(kLearnFile) + ": the count says " + std::to_string(count) + " entries, the file holds " +
                 std::to_string(entries));
  }
  if (entries > kLearnTableSize) {
    book.learnFileReadWhole = false;
    learnMessage(std::string(kLearnFile) + " holds more than " + std::to_string(kLearnTableSize) +
                 " entries; the rest is ignored");
  }
}

bool clearBookLearning() {
  // The table is emptied even if the write then fails, and the learning switch is not asked.
  book.learnCount = 0;
  return writeLearnFile("0\n");
}
