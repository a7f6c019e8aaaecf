// The engine's output turned into the host's search information.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapter/adapter.h"
#include "adapter/move_text.h"

namespace calvaro {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void skipBlanks(const char*& p) {
  while (*p && isBlank(*p)) ++p;
}

// A decimal integer as formatted input reads it (leading blanks skipped,
// an optional sign); values beyond the range saturate.
bool scanInteger(const char*& p, int64_t& value, int64_t low, int64_t high) {
  // Scanning runs on the copy q, so a failed scan leaves both p and value as the caller had them.
  const char* q = p;
  skipBlanks(q);
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  int64_t v = 0;
  bool overflow = false;
  for (; *q >= '0' && *q <= '9'; ++q) {
    // The limit is low enough that v * 10 plus any digit still fits in 64 bits. Past it the digits
    // are still consumed, so p ends up behind the whole number and the next field starts in the
    // right place.
    if (v > (INT64_MAX - 9) / 10)
      overflow = true;
    else
      v = v * 10 + (*q - '0');
  }
  if (negative) v = -v;
  // The sign picks the end of the range after an overflow. The clamp then handles numbers that fit
  // 64 bits but not the caller's range: "3000000000" read through scanInt32 gives 2147483647.
  if (overflow) v = negative ? low : high;
  value = std::clamp(v, low, high);
  p = q;
  return true;
}

bool scanInt32(const char*& p, int& value) {
  int64_t v;
  if (!scanInteger(p, v, INT32_MIN, INT32_MAX)) return false;
  value = static_cast<int>(v);
  return true;
}

std::vector<std::string> firstWords(const char* line, size_t wanted) {
  std::vector<std::string> words;
  const char* p = line;
  // The result is shorter than wanted when the line runs out of words, and empty for a blank line,
  // so callers check the size before they index.
  while (words.size() < wanted) {
    skipBlanks(p);
    if (!*p) break;
    const char* start = p;
    while (*p && !isBlank(*p)) ++p;
    words.emplace_back(start, static_cast<size_t>(p - start));
  }
  return words;
}

bool contains(const char* line, const char* text) { return std::strstr(line, text) != nullptr; }
bool startsWith(const char* line, const char* text) { return std::strncmp(line, text, std::strlen(text)) == 0; }

int16_t saturate16(int64_t v) { return static_cast<int16_t>(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }

// Engine mate scores near 32767 become the host's near 30000.
int64_t hostScore(int64_t score) {
  // 32767 becomes 30000 and 32766 becomes 29999, so the distance from the top is kept. Values of
  // 32768 and beyond pass through unchanged and are left to saturate16.
  if (score > 32000 && score < 32768) return score - 2767;
  if (score < -32000 && score > -32768) return score + 2767;
  return score;
}

// text points into the scanned line and is valid only as long as that line is.
struct ThinkingLine {
  int depth = 0;
  char afterDepth = 0;
  int score = 0, time = 0;
  int64_t nodes = 0;
  const char* text = "";
};

// "%d%c %d %d %I64d %[^\n]": the first five fields must be there.
bool scanThinkingLine(const char* line, ThinkingLine& t) {
  const char* p = line;
  // The character right after the depth is stored as it is, even a blank, because parseEngineLine
  // chooses the time scale by it. A failure further on leaves t partly filled.
  if (!scanInt32(p, t.depth) || !*p) return false;
  t.afterDepth = *p++;
  if (!scanInt32(p, t.score) || !scanInt32(p, t.time) || !scanInteger(p, t.nodes, INT64_MIN, INT64_MAX)) return false;
  skipBlanks(p);
  t.text = p;
  return true;
}

// An error reply quotes the refused line after its last colon ("Illegal
// move: edit", "Illegal move (reason): Ke1", "Error (command not
// implemented): edit").  These words are sent only to set a position up;
// "." is left out, as the status request of an analysis is "." too.
bool refusesSetUpWord(const char* line) {
  // Taking the last colon skips any colon inside the reason that comes before it.
  const char* colon = std::strrchr(line, ':');
  if (!colon) return false;
  // Two words are asked for so that a quoted line of more than one word can be told apart and
  // rejected.
  std::vector<std::string> words = firstWords(colon + 1, 2);
  if (words.size() != 1) return false;
  const std::string& w = words[0];
  if (w == "edit" || w == "#" || w == "c") return true;
  // A man and its square, such as "Ke1", has three characters; a move like "e2e4" has four and
  // does not match.
  return w.size() == 3 && std::strchr("PNBRQK", w[0]) && w[1] >= 'a' && w[1] <= 'h' && w[2] >= '1' && w[2] <= '8';
}

}  // namespace

void Adapter::notify(int32_t code) {
  if (context_ && notifier_) notifier_(code, context_->callbackSecond, context_->callbackThird, context_);
}

void Adapter::clearMainline() {
  // The mutex is recursive because the reporting methods nest: parseEngineLine holds it while it
  // calls reportMainline.
  std::lock_guard<std::recursive_mutex> lock(reports_);
  lastMainline_ = Mainline();
  notify(kNotifyNewSearch);
}

bool Adapter::mainlineDiffers(const MoveCode* moves) const {
  // The caller must supply at least lastMainline_.count moves. reportMainline makes sure of this
  // by comparing the counts first.
  if (lastMainline_.count == 0) return false;
  return !std::equal(moves, moves + lastMainline_.count, lastMainline_.moves);
}

void Adapter::showNodes(uint32_t low, uint32_t high) {
  std::lock_guard<std::recursive_mutex> lock(reports_);
  if (stopRequested_.load() || !context_) return;
  context_->nodesMark = 0;
  context_->nodesLow = low;
  context_->nodesHigh = high;
  // The counts are stored at every depth, but the host is notified only from depth 5 on.
  if (reportedDepth_.load() > 4) notify(kNotifyNodes);
}

void Adapter::showDepth(int32_t depth, uint16_t second) {
  std::lock_guard<std::recursive_mutex> lock(reports_);
  // The reported depth only rises here, so several lines of the same depth give one notification.
  if (stopRequested_.load() || !context_ || depth <= reportedDepth_.load()) return;
  reportedDepth_.store(depth);
  context_->depth = static_cast<uint16_t>(std::min<int32_t>(depth, UINT16_MAX));
  context_->depthSecond = second;
  notify(kNotifyDepth);
}

void Adapter::showMove(uint16_t first, uint16_t number, uint16_t total) {
  std::lock_guard<std::recursive_mutex> lock(reports_);
  if (stopRequested_.load() || !context_) return;
  context_->moveFirst = first;
  context_->moveNumber = number;
  context_->moveTotal = total;
  // As with the nodes, the fields are filled at every depth and only the notification waits, here
  // for depth 6.
  if (reportedDepth_.load() > 5) notify(kNotifyCurrentMove);
}

void Adapter::showMainline(const MoveCode* moves, int32_t count, int16_t score) {
  std::lock_guard<std::recursive_mutex> lock(reports_);
  if (stopRequested_.load() || !context_) return;
  context_->mainlineMark = 2;
  // A null list counts as empty, and a long one is cut to what the host's array holds.
  int n = moves ? std::clamp<int32_t>(count, 0, kHostMainlineMoves) : 0;
  std::copy(moves, moves + n, context_->mainline);
  context_->mainlineCount = static_cast<uint16_t>(n);
  bool negate = settings_.evaluationWhite && sideFlag_.load() == 0;
  // The negation is done in a wider type because -32768 has no positive counterpart in 16 bits; it
  // becomes 32767.
  context_->mainlineScore = negate ? saturate16(-static_cast<int64_t>(score)) : score;
  notify(kNotifyMainline);
}

void Adapter::reportMainline(const char* text, int score, int time) {
  std::lock_guard<std::recursive_mutex> lock(reports_);
  if (stopRequested_.load()) return;
  MoveCode moves[kMainlineRoom];
  int count = parseMoveList(text, gamePosition(), moves, kMainlineRoom);
  // Forgetting the last line means that the next readable one is reported even if it equals the
  // one before the bad text.
  if (count == 0) {
    lastMainline_.count = 0;
    echoDiagnostic(std::string("Move illegal: ") + text + "\n");
    return;
  }
  // A repeated line is dropped whole, even when its score or time is new. parseEngineLine zeroes
  // the stored count at a new depth so that the same line gets through again.
  if (!context_ || (count == lastMainline_.count && !mainlineDiffers(moves))) return;
  context_->mainlineMark = 2;
  lastMainline_.time = time;
  context_->mainlineTime = static_cast<uint32_t>(std::max(time, 0));
  // The engine's own score is kept here and only the host's copy is converted. parseEngineLine
  // passes the stored score back in for a differing final move, and a converted one would be
  // converted twice.
  lastMainline_.score = score;
  int64_t shown = hostScore(score);
  if (settings_.evaluationWhite && sideFlag_.load() == 0) shown = -shown;
  context_->mainlineScore = saturate16(shown);
  int n = std::min(count, kHostMainlineMoves);
  std::copy(moves, moves + n, lastMainline_.moves);
  std::copy(moves, moves + n, context_->mainline);
  lastMainline_.count = n;
  context_->mainlineCount = static_cast<uint16_t>(n);
  notify(kNotifyMainline);
}

// The tests run in a fixed order and the first match decides, so a line that announces a move is
// never taken for noise, an error or thinking output.
void Adapter::parseEngineLine(const char* line) {
  while (*line == '\a') ++line;

  // The engine's move: "move e2e4" or "12. ... e7e5".
  std::vector<std::string> words = firstWords(line, 3);
  const std::string* announced = nullptr;
  if (words.size() >= 3 && words[1] == "...")
    announced = &words[2];
  else if (words.size() >= 2 && words[0] == "move")
    announced = &words[1];
  // After a refused set-up the engine plays on a board of its own.
  const bool dropping = setUpRefused_.load() || staleMoveOwed_.load();
  if (announced) {
    // The dropped move settles the one that was owed, and the think is not ended by it.
    if (dropping) {
      staleMoveOwed_.store(false);
      return;
    }
    // With no thinking line seen so far, the move itself is shown as a one-move mainline at depth
    // 1. Otherwise it is reported only if it differs from the first move of the last line, with
    // that line's score and time.
    if (!mainlineSeen_.exchange(true)) {
      showDepth(1, 0);
      showNodes(1, 0);
      reportMainline(announced->c_str(), 1, 1);
    } else {
      std::lock_guard<std::recursive_mutex> lock(reports_);
      MoveCode move = 0;
      if (parseMoveList(announced->c_str(), gamePosition(), &move, 1) == 1 &&
          (lastMainline_.count == 0 || lastMainline_.moves[0] != move))
        reportMainline(announced->c_str(), lastMainline_.score, lastMainline_.time);
    }
    endThink();
    return;
  }

  static const char* const kNoise[] = {"unknown host", "No remote directory", "not found",
                                       "No such file", "can't alloc",         "Permission denied"};
  // This comes before the error test, so "Error: file not found" is dropped here.
  for (const char* noise : kNoise)
    if (contains(line, noise)) return;

  // Skipping the first letter accepts both "Illegal" and "illegal"; the test of *line keeps line +
  // 1 inside the string.
  if ((*line && (startsWith(line + 1, "llegal move") || startsWith(line + 1, "nexpected"))) ||
      startsWith(line, "Error")) {
    if (setUpSent_.load() && !dropping && refusesSetUpWord(line)) {
      setUpRefused(line);
      return;
    }
    // An engine without analysis mode: later unlimited thinks use "go".
    if (contains(line, "analyze")) {
      analyzeMode_.store(false);
      infiniteAnalysis_.store(false);
    }
    return;
  }

  // Errors are handled above even while dropping; thinking output from here on would describe
  // another board.
  if (dropping) return;

  if (startsWith(line, "Hint:")) {
    const char* p = line + 5;
    skipBlanks(p);
    if (*p) return;
  }

  ThinkingLine t;
  if (scanThinkingLine(line, t)) {
    // After a blank the time is divided by 100 and rounded, 249 to 2 and 250 to 3; after any other
    // character it is taken as it stands. The sum is 64-bit so that a saturated time cannot
    // overflow.
    int time = t.afterDepth == ' ' || t.afterDepth == '\t' ? static_cast<int>((int64_t{t.time} + 50) / 100) : t.time;
    // The depth goes first because showNodes decides by the reported depth whether to notify. The
    // node count is split into halves: 5000000000 gives low 705032704 and high 1.
    if (t.depth > reportedDepth_.load()) {
      showDepth(t.depth, 0);
      uint64_t nodes = static_cast<uint64_t>(t.nodes);
      showNodes(static_cast<uint32_t>(nodes), static_cast<uint32_t>(nodes >> 32));
      std::lock_guard<std::recursive_mutex> lock(reports_);
      lastMainline_.count = 0;
    }
    // A text with a parenthesis still counts for depth and nodes, but is not parsed as moves.
    if (contains(t.text, "(")) return;
    {
      // Stored before the report, since reportMainline returns early on a repeated line and would
      // leave the older values for the final move.
      std::lock_guard<std::recursive_mutex> lock(reports_);
      lastMainline_.time = time;
      lastMainline_.score = t.score;
    }
    mainlineSeen_.store(true);
    reportMainline(t.text, t.score, time);
    return;
  }

  // Reached only by lines that do not scan as thinking output. Such a line serves as the move
  // announcement too, so it ends the think.
  if (const char* only = std::strstr(line, "(only move)")) {
    const char* p = only + std::strlen("(only move)");
    skipBlanks(p);
    std::string move;
    while (*p && !isBlank(*p)) move += *p++;
    showDepth(1, 0);
    showNodes(1, 0);
    reportMainline(move.c_str(), 0, 0);
    endThink();
    return;
  }

  if (startsWith(line, "stat01:")) {
    const char* p = line + 7;
    int time, depth, left, total;
    int64_t nodes;
    // All five numbers must be present or nothing is shown. The time is read only to get past it.
    if (scanInt32(p, time) && scanInteger(p, nodes, INT64_MIN, INT64_MAX) && scanInt32(p, depth) &&
        scanInt32(p, left) && scanInt32(p, total)) {
      showDepth(depth, 0);
      uint64_t n = static_cast<uint64_t>(nodes);
      showNodes(static_cast<uint32_t>(n), static_cast<uint32_t>(n >> 32));
      // With 12 moves left of 30 the host gets move number 18. The difference is taken in 64 bits
      // and clamped, so more left than the total gives 0.
      auto field = [](int64_t v) { return static_cast<uint16_t>(std::clamp<int64_t>(v, 0, UINT16_MAX)); };
      showMove(0, field(int64_t{total} - left), field(total));
      statusBudget_.store(-1);
    }
  }
}

}  // namespace calvaro
