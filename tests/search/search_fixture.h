// Shared set-up of the search tests: a game position from FEN, the front
// end's state at its defaults, a frozen clock, captured protocol output and
// a scripted input queue.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/edition.h"
#include "board/movetext.h"
#include "frontend/frontend.h"
#include "frontend/game_state.h"
#include "frontend/output.h"
#include "frontend/search_report.h"
#include "frontend/settings.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/search.h"

namespace searchtest {

inline std::string& output() {
  static std::string text;
  return text;
}
inline void captureOutput(const char* text) { output() += text; }

inline int64_t& frozenTick() {
  static int64_t tick = 1000;
  return tick;
}
inline int64_t frozenClock() { return frozenTick(); }

// Lines split from the captured output.
inline std::vector<std::string> outputLines() {
  std::vector<std::string> lines;
  std::string line;
  for (char c : output()) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  return lines;
}

// The main context holding a game position: ply 1 equal to ply 0 and the
// position's key recorded as the game's last key.
inline SearchContext* gameFromFen(const char* fen) {
  SearchContext* ctx = &mainContext();
  EXPECT_TRUE(parseFen(&mainContext(), fen)) << fen;
  setUpSearchRoot(ctx, GameKeys::kStartAtPosition);
  return ctx;
}

// Plays game moves given in coordinate text, as the game loop does.
inline void playGame(SearchContext* ctx, std::initializer_list<const char*> moves) {
  for (const char* text : moves) {
    Move m = parseCoordinateMove(ctx, text, 0, boardState.sideToMove, false);
    ASSERT_NE(m, 0u) << text;
    playGameMove(ctx, m);
    setUpSearchRoot(ctx);
    boardState.sideToMove ^= 1;
    if (boardState.sideToMove == kWhite) ++game.moveNumber;
  }
}

inline std::string lineText(SearchContext* ctx, const PvRecord& line) {
  (void)ctx;
  std::string text;
  for (int i = 1; i <= line.length; ++i) {
    if (!text.empty()) text += ' ';
    text += formatCoordinateMove(line.moves[i]);
  }
  return text;
}

// A search of the game for `side` as the front end asks for it; its score.
inline int thinkFor(int side) { return runGameSearch(&mainContext(), side).score; }
// The request of the game as it stands installed as the running search's
// (for the time control's routines called alone).
inline void useGameRequest(int side = kWhite) { searchRecord.request = gameSearchRequest(side); }

// Scripted input: lines become available one by one; scriptedExecute
// answers "isready" and "stop" as the front end would.
struct ScriptedInput {
  std::deque<std::string> lines;
  std::vector<std::string> executed;
  int emptyPolls = 0;
  int stopAfterEmptyPolls = -1;  // inject "stop" once the queue has been empty this often
  bool stopInjected = false;
};
inline ScriptedInput& script() {
  static ScriptedInput s;
  return s;
}
inline int scriptedAvailable() {
  ScriptedInput& s = script();
  if (s.lines.empty() && s.stopAfterEmptyPolls >= 0 && ++s.emptyPolls >= s.stopAfterEmptyPolls &&
      !s.stopInjected) {
    s.lines.push_back("stop");
    s.stopInjected = true;
  }
  return !s.lines.empty();
}
inline int scriptedExecute(SearchContext*, char* line) {
  std::string text = line;
  script().executed.push_back(text);
  if (text == "isready") {
    protocolPrintf("readyok\n");
    return 1;
  }
  if (text == "stop") {
    game.ponderHit = 0;
    requestStop(StopRequest::kStop);
    return 0;
  }
  if (text == "ponderhit") {
    game.ponderHit = 1;
    return 0;
  }
  return 0;
}
// The UCI part of the poll: every waiting line is executed; a ponder hit
// turns pondering into thinking.
inline void scriptedPoll() {
  ScriptedInput& s = script();
  while (!stopRequested() && !s.lines.empty()) {
    std::string text = s.lines.front();
    s.lines.pop_front();
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back(0);
    scriptedExecute(&mainContext(), buffer.data());
    if (game.ponderHit && game.pondering) {
      game.pondering = 0;
      game.thinking = 1;
      ponderHit(game.clockMillis());
    }
  }
}

class SearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    initBoardTables();
    ensureMainContext();
    edition = Edition::DeepTolvane7;
    if (!hashTables.hashBuckets[0] || hashTables.hashEntries != (1 << 16)) {
      ASSERT_TRUE(resizeHashTables(16));
    }
    // The game and the settings at their defaults, then what these tests
    // run with: the WinBoard and console dialect, no learning, no book.
    installFrontEndState();
    game = GameState{};
    settings = Settings{};
    game.uciMode = 0;
    game.learningEnabled = 0;
    settings.lastBookMove = 0;
    searchRecord.reset();
    boardState.reset();
    protocolReporter() = ProtocolReporter();
    searchInputs.input = SearchInputSeam{};
    script() = ScriptedInput{};
    output().clear();
    setProtocolWriter(captureOutput);
    installSearchReporter(&protocolReporter());
    frozenTick() = 1000;
    game.clockMillis = frozenClock;
    clearHash();
  }
  void useScriptedInput() {
    searchInputs.input.inputAvailable = scriptedAvailable;
    searchInputs.input.pollInput = scriptedPoll;
  }
};

inline Move rootMoveOf(SearchContext* ctx) { return ctx->pvArray[1].length ? ctx->pvArray[1].moves[1] : 0; }

}  // namespace searchtest
