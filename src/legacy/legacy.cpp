#include "legacy/legacy.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "frontend/texts.h"
#include "platform/files.h"
#include "search/search.h"

namespace {

const char* const kLineKeys = "OPBKS.KEY";
const char* const kLineNames = "OPBKS.NAM";
// A name line is read in pieces of at most this many characters, its line
// end included.
constexpr int kNameRead = 79;

// The name of line n (1 = the first line; 0 reads one line too), without
// its line end; false when the file ends before it.
bool readNameLine(std::FILE* f, int n, char* name) {
  const int reads = n > 0 ? n : 1;
  for (int i = 0; i < reads; ++i)
    if (!std::fgets(name, kNameRead + 1, f)) return false;
  const size_t length = std::strlen(name);
  if (length > 0) name[length - 1] = 0;  // the last character read, as a line end
  return true;
}

void writeSettings() {
  if (!settings.settingsFileReadWhole) {
    engineMessage("tolvane.res was not read whole; it is left as it was");
    return;
  }
  const OldestSettings& s = settings.oldestSettings;
  // The twelve keys in the order of a file the engine writes afresh.
  struct Line {
    const char* key;
    std::string value;
    bool written;
  } lines[] = {{"LANGUAGE", std::to_string(s.language), false},
               {"INCREMENT", std::to_string(s.increment), false},
               {"OPTIME", std::to_string(s.operatorTime), false},
               {"FISCHER", std::to_string(s.fischer), false},
               {"BRONSTEIN", std::to_string(s.bronstein), false},
               {"LEARNING", std::to_string(game.learningEnabled), false},
               {"SOUND", std::to_string(s.sound), false},
               {"TB", settings.tablebasePath, false},
               {"HASH", std::to_string(settings.hashSetting), false},
               {"REVERSE", std::to_string(s.reverse), false},
               {"PBRAIN", std::to_string(s.pbrain), false},
               {"TBCACHE", std::to_string(s.tablebaseCache), false}};
  // The file as it was read, each of the twelve with its value now and
  // every other line (the other editions' keys, comments) kept; the keys
  // it did not hold follow in their order.
  std::string text;
  for (const std::string& read : s.fileLines) {
    std::string key, value;
    Line* line = nullptr;
    if (splitOldestSettingsLine(read, key, value))
      for (Line& l : lines)
        if (key == l.key) line = &l;
    if (line) {
      text += std::string(line->key) + " " + line->value + "\n";
      line->written = true;
    } else {
      text += read + "\n";
    }
  }
  for (const Line& l : lines)
    if (!l.written) text += std::string(l.key) + " " + l.value + "\n";
  rewriteSideFile("tolvane.res", text);
}

// The game's half-moves into "lastpos", one line each as the record
// writes them (a game that began with Black to move, or a turn handed
// over, has "-" in the half-move no move filled).
void writeGameMoves(std::string& out) {
  for (const PlayedStep* step : recordedHalfMoves()) out += formattedText("%10s\n", step ? step->san : "-");
}

void writeClockState(std::string& out) {
  const int average = game.periodMoves[0] > 0 ? game.periodTime[0] / game.periodMoves[0] : 0;
  // The time allocation's target is kept in milliseconds; the file holds
  // tenths of a second.
  const int32_t lines[14] = {game.periodMoves[0],
                             game.periodTime[0],
                             average,
                             game.ownTime,
                             game.opponentTime,
                             game.movesToGo == 0 ? 1 : game.movesToGo,
                             game.periodMoves[1],
                             game.periodTime[1],
                             game.increment,
                             game.periodTime[2],
                             0,
                             settings.oldestSettings.operatorTime,
                             0,
                             game.lastSearch.targetMillis / 100};
  for (int32_t v : lines) out += formattedText("%d\n", v);
}

// The game's first position, its moves and the clocks: what the moves
// replay from is the position they were played from.
void writeLastPosition() {
  std::string text;
  for (int s = 0; s < 64; ++s) text += formattedText("%d\n", game.history.start.pos.board[s]);
  writeGameMoves(text);
  writeClockState(text);
  rewriteSideFile("lastpos", text);
}

// After each game move: the opening line reached, and the prompt.
void announceLineAndPrompt() {
  announceBookLine();
  printMovePrompt();
}

}  // namespace

void announceBookLine() {
  uint32_t key;
  bookPositionKey(&key);
  if (useBookFile(kLineKeys)) {
    if (std::FILE* names = platform::openRegularFile(kLineNames, "r")) {
      int index;
      findBookRecords(key, book.bookMoves, &index);
      if (book.bookMoveCount == 1) {
        const int n = book.bookMoves[1].from + 256 * book.bookMoves[1].to;
        char name[kNameRead + 1];
        if (readNameLine(names, n, name) && !game.nodebugMode) {
          frontPrintf("%s\n", name);
        }
      }
      std::fclose(names);
    }
  }
  reopenMainBook();
}

void saveSession() {
  writeSettings();
  if (game.learningEnabled) {
    foldRunLearning();
    saveBookLearning();
  }
  writeLastPosition();
}

void printMovePrompt() {
  if (game.xboardMode || game.nodebugMode) return;
  frontPrintf(boardState.sideToMove == kWhite ? "WHITE to move : " : "BLACK to move : ");
}

void installLegacyExtras() {
  game.legacyAfterGameMove = announceLineAndPrompt;
  game.legacySaveOnQuit = saveSession;
}
