// The input poll of a running search: status requests, the request to
// move now, commands, and the opponent's move while the engine ponders.
#include <cinttypes>
#include <cstring>

#include "board/edition.h"
#include "board/movetext.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/texts.h"
#include "platform/platform.h"
#include "search/search.h"

namespace {

bool consoleDialect() { return !game.xboardMode && !game.uciMode; }

void statusLine() {
  const int64_t now = game.clockMillis();
  const SearchProgress p = searchProgress();
  const int count = p.rootMoveCount;
  const char* move = formatProtocolMove(p.currentMove);
  if (game.xboardMode) {
    char text[160];
    if (edition == Edition::Tolvane4)
      std::snprintf(text, sizeof text, "stat01: %" PRId64 " %" PRId64 " %d %d %d\n", (now - p.startMillis) / 10,
                    p.nodes, p.depth, count - p.rootMovesSearched, count);
    else
      std::snprintf(text, sizeof text, "stat01: %" PRId64 "  %" PRId64 "  %d %d %d %s\n", (now - p.startMillis) / 10,
                    p.nodes, p.depth, count - p.rootMovesSearched, count, move);
    frontPrintf("%s\n", text);
  } else if (!game.uciMode) {
    if (edition == Edition::Tolvane4)
      frontPrintf("time:%s nodes:%" PRId64 "\n", clockText((now - p.startMillis) / 100), p.nodes);
    else
      frontPrintf("time: %s move: %s %d/%d nodes: %" PRId64 "\n", clockText((now - p.startMillis) / 100), move,
                  p.rootMovesSearched, count, p.nodes);
  }
}

void echo(const char* line) {
  if (!consoleDialect() || game.nodebugMode) return;
  int number = boardState.sideToMove == kBlack ? game.moveNumber - 1 : game.moveNumber;
  if (edition == Edition::Tolvane4)
    frontPrintf(boardState.sideToMove == kWhite ? "White(%d): %s\n" : "Black(%d): %s\n", number, line);
  else
    frontPrintf(boardState.sideToMove == kWhite ? "White to move (%d): %s\n" : "Black to move (%d): %s\n", number,
                line);
}

void ponderHitNow() {
  // A clock reported while pondering is the pondered side's: measured now
  // that the move is that side's, and the move is timed by it.
  measureClockReportFor(game.engineSide);
  setSearchLimits(gameSearchLimits());
  game.pondering = 0;
  game.thinking = 1;
  game.lineTime = game.clockMillis();
  ponderHit(game.lineTime);
}

// Stops the search; the line waits for the game loop (the analyze loop
// takes it itself).
void stopAndHold() {
  game.analysisRestart = 1;
  requestStop(StopRequest::kAbort);
  if (!game.analyzing) holdLineForNextTurn();
}

}  // namespace

void pollInputLines() {
  SearchContext* ctx = &mainContext();
  if (stopRequested()) return;
  const bool log6 = edition == Edition::Tolvane6 && game.logEnabled;
  for (;;) {
    if (readInputLine(false, inputState.inputLine) != 1) {
      // The end of input ends the program as "quit" does.
      if (readerInputEnded()) quitEngine();
      return;
    }
    const bool uci = game.uciMode.load();
    if (std::strcmp(inputState.inputLine, ".") != 0) echo(inputState.inputLine);
    if (log6) logLine("Pondering input:[%s]\n", inputState.inputLine);
    if (!std::strcmp(inputState.inputLine, ".")) {
      statusLine();
      continue;
    }
    if (!std::strcmp(inputState.inputLine, "?")) {
      if (game.thinking) requestStop(StopRequest::kMoveNow);
      continue;
    }
    const bool blackToMove = !game.analyzing && boardState.sideToMove == kBlack;
    if (blackToMove) --game.moveNumber;
    int r = executeCommandLine(ctx, inputState.inputLine);
    if (blackToMove) ++game.moveNumber;
    // "sd" or "st" may have changed the limits the search runs to.
    setSearchLimits(gameSearchLimits());
    if (log6) logLine("PONDERING %d input %s result %d\n", game.pondering, inputState.inputLine, r);
    if (r == kRefused && game.thinking) {
      if (uci) {
        // A UCI line ("position", "go", a table size) names what it acts
        // on: it waits for the search to end and runs then.
        holdLineForNextTurn();
      } else if (isOlderEdition() && consoleDialect()) {
        // Refused, and never run later on a position that the engine's
        // move has changed: a take-back would take back that move.
        frontPrintf("command not legal now.\n");
      }
      continue;
    }
    if (r == kRestarted || (r >= kRefused && (game.pondering || game.analyzing))) {
      if (log6) logLine("Pondering aborting search\n");
      stopAndHold();
      return;
    }
    if (r == kHandled) continue;
    if (game.analyzing) {
      stopAndHold();
      return;
    }
    if (game.pondering) {
      if (uci) {
        // Only "stop", "ponderhit" and "quit" end a UCI ponder search;
        // other lines (empty ones too) are ignored.
        if (game.ponderHit) {
          ponderHitNow();
          return;
        }
        if (stopRequested()) return;
        continue;
      }
      Move m = parseSanMove(ctx, inputState.inputLine, 0, game.engineSide ^ 1, true);
      if (m && m != kPromotionLetterMissing) {
        if (m == game.ponderMove) {
          if (log6) logLine("The input move was expected\n");
          game.ponderHit = 1;
          ponderHitNow();
          return;
        }
        stopAndHold();
        return;
      }
      if (!std::strcmp(inputState.inputLine, "go") || !std::strcmp(inputState.inputLine, "SP")) {
        stopAndHold();
        return;
      }
      if (consoleDialect() || (game.xboardMode && looksLikeMove(inputState.inputLine)))
        frontPrintf("Illegal move: %s\n", inputState.inputLine);
      continue;
    }
    if (game.thinking) {
      if (uci) return;
      if (consoleDialect())
        frontPrintf(edition == Edition::Tolvane4 ? "unrecognized/illegal command: %s\n" : "Illegal command: %s\n",
                    inputState.inputLine);
      continue;
    }
    return;
  }
}
