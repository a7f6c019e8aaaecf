// The UCI dialect: identification, "position", the "go" parameters and
// the option settings.  The engine's turn itself runs in the game loop.
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "epd/epdglue.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

const char* const kStartFen = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Takes one parameter of a "go" line (or a line of its own) and those after
// it; `fromGoLine` marks a depth or move time as the go line's own.
int goParameter(const char* text, bool fromGoLine);

void printLines(const char* const* lines) {
  for (; *lines; ++lines) frontPrintf("%s", *lines);
}

// Replays the coordinate moves after the word "moves" of a line.
void replayMoves(SearchContext* ctx, const char* line) {
  const char* moves = std::strstr(line, "moves");
  if (!moves) return;
  moves += 5;
  char word[32];
  int consumed;
  while (std::sscanf(moves, "%31s%n", word, &consumed) == 1) {
    moves += consumed;
    Move m = parseCoordinateMove(ctx, word, 0, boardState.sideToMove, false);
    if (m == 0 || m == kPromotionLetterMissing) break;
    playRecordedMove(ctx, m, boardState.sideToMove);
    boardState.positionSnapshot = ctx->pos;
    boardState.sideToMove ^= 1;
    if (boardState.sideToMove == kWhite) ++game.moveNumber;
  }
}

// The value after the first blank that follows the word "value".
const char* optionValue(const char* line) {
  const char* v = std::strstr(line, "value");
  if (!v) return nullptr;
  v = std::strchr(v, ' ');
  if (!v) return nullptr;
  while (*v == ' ') ++v;
  return *v ? v : nullptr;
}

// The rest of a parameter line after its value: "wtime 1000 btime 900"
// gives "btime 900".
const char* afterValue(const char* text) {
  const char* p = std::strchr(text, ' ');
  if (!p) return "";
  while (*p == ' ') ++p;
  while (*p && *p != ' ') ++p;
  while (*p == ' ') ++p;
  return p;
}

long long valueOf(const char* text) {
  const char* p = std::strchr(text, ' ');
  // Times beyond some sixty years of milliseconds are held there.
  constexpr long long kLimit = 2000000000000LL;
  return p ? parseNumber(p, -kLimit, kLimit) : 0;
}

bool isGoParameter(const char* word) {
  static const char* const words[] = {"ponder", "wtime", "btime", "winc", "binc", "movestogo",
                                      "depth", "movetime", "infinite"};
  for (const char* w : words)
    if (!std::strncmp(word, w, std::strlen(w))) return true;
  return false;
}

// A word that is no "go" parameter (nodes, mate, searchmoves and their
// values) is skipped so that the clocks after it are still read.
const char* skipUnknownWords(const char* p) {
  while (*p) {
    while (*p == ' ') ++p;
    if (!*p || isGoParameter(p)) return p;
    while (*p && *p != ' ') ++p;
  }
  return p;
}

int setWeightOption(const CommandLine& cl) {
  static const struct {
    const char* literal;
    int weight;
  } weights[] = {
      {"setoption name PawnStructure value", kWeightPawnStructure},
      {"setoption name PassedPawn value", kWeightPassedPawn},
      {"setoption name PassedPawnEndgame value", kWeightPassedPawnEndgame},
      {"setoption name Attack value", kWeightAttack},
      {"setoption name Safety value", kWeightSafety},
      {"setoption name Development value", kWeightDevelopment},
      {"setoption name KnightEval value", kWeightKnightEval},
      {"setoption name BishopEval value", kWeightBishopEval},
      {"setoption name BishopPair value", kWeightBishopPair},
      {"setoption name RookEval value", kWeightRookEval},
      {"setoption name QueenEval value", kWeightQueenEval},
  };
  for (const auto& w : weights) {
    if (!matchLiteral(cl, w.literal)) continue;
    const char* value = optionValue(cl.line);
    // Held within 50..200; the evaluation clears the pawn hash on a change
    // of the pawn-structure weight, so a running search makes it wait.
    if (engineBusy()) return kRefused;
    if (value) setEvaluationWeight(w.weight, parseInteger(value, 50, 200));
    return kHandled;
  }
  return -1;
}

bool checkValueTrue(const char* line) {
  const char* v = optionValue(line);
  return v && !std::strncmp(v, "true", 4);
}

}  // namespace

int uciIdentify() {
  game.ponderAllowed = 0;
  game.uciMode = 1;
  game.learningEnabled = 1;
  mainContext().useTablebases = 1;
  game.nodebugMode = 1;
  const bool six = edition == Edition::Tolvane6;
  frontPrintf(six ? "\nid name Tolvane 6.0\n" : "\nid name Deep Tolvane 7.0-64\n");
  frontPrintf("id author Orlem Vastrik\n");
  frontPrintf(six ? "option name Hash type spin default 4 min 4 max 200\n"
                  : "option name Hash type spin default 4 min 4 max 1600\n");
  static const char* const common[] = {
      "option name MultiPV type spin default 1 min 1 max 20\n",
      "option name NalimovPath type string default c:\\ \n",
      "option name BookPath type string default .\\ \n",
      "option name NalimovCache type spin default 16 min 8 max 32\n",
      "option name Ponder type check default true\n",
      "option name OwnBook type check default true\n",
      "option name Use TB type check default true\n",
      "option name Use Learning type check default true\n",
      "option name Contempt factor type spin default 0 min -50 max 50\n",
      nullptr};
  printLines(common);
  static const char* const version6[] = {
      "option name Clear Hash type button\n",
      "option name Clear Learning type button\n",
      "option name Style type combo default Normal var Normal var Gambit\n",
      nullptr};
  static const char* const reference[] = {
      "option name Clear Hash type check default false\n",
      "option name Clear Learning type check default false\n",
      "option name UCI_ShowRefutations type check default false\n",
      "option name Threads type spin default 1 min 1 max 2\n",
      "option name PawnStructure type spin default 100 min 50 max 200\n",
      "option name PassedPawn type spin default 100 min 50 max 200\n",
      "option name PassedPawnEndgame type spin default 100 min 50 max 200\n",
      "option name Attack type spin default 100 min 50 max 200\n",
      "option name Safety type spin default 100 min 50 max 200\n",
      "option name Development type spin default 100 min 50 max 200\n",
      "option name BishopPair type spin default 100 min 50 max 200\n",
      "option name KnightEval type spin default 100 min 50 max 200\n",
      "option name BishopEval type spin default 100 min 50 max 200\n",
      "option name RookEval type spin default 100 min 50 max 200\n",
      "option name QueenEval type spin default 100 min 50 max 200\n",
      nullptr};
  printLines(six ? version6 : reference);
  frontPrintf("uciok\n");
  return kHandled;
}

int uciPosition(SearchContext* ctx, const CommandLine& cl, bool newGame) {
  const char* line = cl.line;
  const int length = static_cast<int>(std::strlen(line));
  if (newGame) {
    // Row "position startpos": a short line, or one shorter than the last,
    // starts a new game; any other falls through to "position".
    if (!(length <= 28 || length < ctx->positionLineLength)) return kRowDeclines;
    runCommand("new");  // the game key history starts at the start position
    game.ponderAllowed = 0;
    ctx->positionLineLength = length;
    if (edition == Edition::Tolvane6 && game.logEnabled) logLine("EXECUTED startpos...\n");
    replayMoves(ctx, line);
    markUciPosition();
    return kHandled;
  }
  if (std::strstr(line, "startpos")) {
    ctx->positionLineLength = length;
    parseFen(ctx, kStartFen);
    game.gameStartFen.clear();
  } else {
    // The FEN from offset 13 ("position fen ") up to "moves".
    char fen[kCommandLineSize];
    copyBounded(fen, sizeof fen, length > 13 ? line + 13 : "");
    if (char* moves = std::strstr(fen, "moves")) *moves = 0;
    if (edition == Edition::Tolvane6 && game.logEnabled) logLine("EXECUTING FEN BEFORE...[%s]\n", fen);
    if (!parseFen(ctx, fen)) {
      engineMessage("position: not a legal position; the board is unchanged");
      return kHandled;
    }
    if (edition == Edition::Tolvane6 && game.logEnabled) logLine("EXECUTING FEN string [%s]\n", fen);
    hashTables.hashUsedSlots = 0;
    game.gamePv.depth = game.gamePv.length = 0;
    std::string start = fen;
    while (!start.empty() && start.back() == ' ') start.pop_back();
    // Emptying large tables takes a quarter of a second and more, inside
    // the time the interface gives the move: only a new start position
    // empties them.
    clearSearchMemory(ctx, start == game.gameStartFen ? HashClearing::kKeep : HashClearing::kWhenUsed);
    game.gameStartFen = start;
  }
  // The expected reply of the last search belongs to the position before.
  game.ponderFinished = 0;
  game.ponderMove = 0;
  game.waitStart = platform::tickMillis();
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  ctx->nodes = ctx->quiesceNodes = 0;
  game.moveNumber = 1;
  game.gameOver = 0;
  startGameHistory(ctx);
  replayMoves(ctx, line);
  markUciPosition();
  return kHandled;
}

void keepSearchLimits() { game.limitFromGoLine = false; }

int uciHashLimitMegabytes() { return edition == Edition::Tolvane6 ? 200 : 1600; }

int uciGo(const char* line) {
  const bool wtime = std::strstr(line, "wtime") != nullptr;
  if (wtime && !std::strstr(line, "movestogo")) game.periodMoves[0] = game.movesToGo = kRestOfGameMoves;
  if (wtime && !std::strstr(line, "winc")) setIncrement(0);
  game.infiniteSearch = 0;
  if (game.limitFromGoLine) {
    game.depthLimit = 0;
    setFixedMoveTime(0);
    game.limitFromGoLine = false;
  }
  const char* rest = std::strchr(line, ' ');
  if (rest) goParameter(skipUnknownWords(rest + 1), true);
  return game.ponderAllowed ? kHandled : kNotACommand;
}

int uciGoParameter(const char* text) { return goParameter(text, false); }

namespace {

int goParameter(const char* text, bool fromGoLine) {
  if (!*text) return kHandled;
  const bool whiteToMove = boardState.sideToMove == kWhite;
  const long long v = valueOf(text);
  const long long time = v < 0 ? 0 : v;  // a clock below zero has nothing left
  auto count = [&](long long hi) { return static_cast<int32_t>(v < 0 ? 0 : v > hi ? hi : v); };
  auto next = [&] { goParameter(skipUnknownWords(afterValue(text)), fromGoLine); };
  if (!std::strncmp(text, "ponder", 6)) {
    game.pondering = 1;
    const char* p = std::strchr(text, ' ');
    if (p) goParameter(skipUnknownWords(p + 1), fromGoLine);
  } else if (!std::strncmp(text, "wtime", 5) || !std::strncmp(text, "btime", 5)) {
    // Milliseconds: the clock keeps them (the time allocation reads the
    // remainder), the seconds as the game keeps them.
    bool own = (text[0] == 'w') == whiteToMove;
    if (own) {
      reportOwnClock(time, boardState.sideToMove);
    } else {
      game.opponentTime = static_cast<int32_t>(time / 1000);
    }
    next();
  } else if (!std::strncmp(text, "winc", 4) || !std::strncmp(text, "binc", 4)) {
    if ((text[0] == 'w') == whiteToMove) {
      setIncrement(time);
    }
    next();
  } else if (!std::strncmp(text, "movestogo", 9)) {
    game.movesToGo = count(1000000);
    next();
    game.periodMoves[0] = 40;
  } else if (!std::strncmp(text, "depth", 5)) {
    game.depthLimit = count(1000000);
    setFixedMoveTime(0);
    game.limitFromGoLine = fromGoLine;
    next();
  } else if (!std::strncmp(text, "movetime", 8)) {
    // Honoured to the millisecond; none left (0 or less) is a move at once.
    setFixedMoveTime(v > 0 ? v : 1);
    game.depthLimit = 0;
    game.limitFromGoLine = fromGoLine;
    next();
  } else if (!std::strncmp(text, "infinite", 4)) {
    game.movesToGo = 3;
    setOwnClock(864000LL * 1000);
    game.infiniteSearch = 1;
  }
  return kHandled;
}

}  // namespace

int uciSetOption(const CommandLine& cl) {
  const char* line = cl.line;
  const char* value = optionValue(line);
  const bool six = edition == Edition::Tolvane6;
  if (matchLiteral(cl, "setoption name NalimovPath value")) {
    if (value) {
      copyBounded(settings.tablebasePath, kTablebasePathSize, value);
      if (six && game.logEnabled) logLine("TBDIR (%s)\n", settings.tablebasePath);
      // A GUI may send only the option that changed: the tables of the new
      // path are registered now once a cache size is known.
      if (game.epdKitReady && !engineBusy()) setUpTablebases();
    }
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name BookPath value")) {
    if (value) {
      copyBounded(settings.bookPath, kBookPathSize, value);
      if (six && game.logEnabled) logLine("BookPath (%s)\n", settings.bookPath);
      openBookFiles();
    }
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name NalimovCache value")) {
    if (engineBusy()) return kRefused;
    if (value) {
      const int megabytes = parseInteger(value, 8, 32);
      settings.tablebaseCacheBytes = static_cast<int64_t>(megabytes) * 1048576;
      if (six && game.logEnabled) logLine("TBCACHE (%d)\n", megabytes);
      EPDGlueInit();
      game.epdKitReady = 1;
      setUpTablebases();
    }
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Ponder value")) {
    if (value && std::strstr(value, "false")) game.ponderAllowed = 0;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name OwnBook value")) {
    if (value) book.ownBookEnabled = std::strstr(value, "false") ? 0 : 1;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name MultiPV value")) {
    if (value) {
      int n = parseInteger(value);
      settings.multiPv = n >= 1 && n <= 20 ? n : 1;
    }
    return kHandled;
  }
  // Checks in the reference engine: they act only on "value true" (GUIs
  // send every option at start-up, often as false); buttons in 6.0.
  if (matchLiteral(cl, "setoption name Clear Hash")) {
    if (engineBusy()) return kRefused;
    if (six || checkValueTrue(line)) clearHash();
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Clear Learning")) {
    if (six || checkValueTrue(line)) clearBookLearning();
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Use TB value true")) {
    mainContext().useTablebases = 1;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Use Learning value true")) {
    game.learningEnabled = 1;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Use Learning value false")) {
    game.learningEnabled = 0;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Contempt factor value")) {
    if (value) settings.drawScore = parseInteger(value, kMinContempt, kMaxContempt) * 10 - 31;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Use TB value false")) {
    mainContext().useTablebases = 0;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Style value Normal") || (!six && matchLiteral(cl, "setoption name Style value 0"))) {
    evaluationState.materialWeight = 18;
    return kHandled;
  }
  if (matchLiteral(cl, "setoption name Style value Gambit") || (!six && matchLiteral(cl, "setoption name Style value 1"))) {
    evaluationState.materialWeight = six ? 17 : 16;
    return kHandled;
  }
  if (!six) {
    if (matchLiteral(cl, "setoption name Threads value")) {
      if (value) {
        int n = parseInteger(value);
        settings.threadCount = n < 1 ? 1 : n > 2 ? 2 : n;
      }
      return kHandled;
    }
    int weight = setWeightOption(cl);
    if (weight >= 0) return weight;
    if (matchLiteral(cl, "setoption name UCI_ShowRefutations value false")) {
      game.showRefutations = 0;
      return kHandled;
    }
    if (matchLiteral(cl, "setoption name UCI_ShowRefutations value true")) {
      game.showRefutations = 1;
      return kHandled;
    }
  }
  if (matchLiteral(cl, "setoption name Hash value")) {
    if (engineBusy()) return kRefused;  // the tables are rebuilt after the search
    if (value) setHashMegabytes(parseInteger(value, 4, uciHashLimitMegabytes()));
    return kHandled;
  }
  return kNotACommand;
}
