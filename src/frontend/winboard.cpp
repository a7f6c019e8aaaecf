// The WinBoard and console dialects: the greeting, time controls, force
// mode, taking moves back and forward, and the edit and analyze loops.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/texts.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

void resetGameClocks() {
  game.currentPeriod = 0;
  game.movesToGo = game.periodMoves[0];
  game.opponentTime = game.periodTime[0];
  setOwnClock(int64_t(game.periodTime[0]) * 1000);
}

// The edit loop's piece letters, in pairs by kind: x/X empty, P/p pawn,
// N/n knight, K/k king, B/b bishop, R/r rook, Q/q queen.
int editKind(char c) {
  static const char letters[] = "xXPpNnKk**BbRrQq";
  for (int i = 0; i < 16; ++i)
    if (letters[i] == c && c != '*') return i / 2;
  return -1;
}

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

// Castling rights of an edited board: from the placement, except that a
// full first and last two ranks give rights only in the initial set-up.
void deriveCastling(const int8_t* b, PlyState& ps) {
  ps.whiteCastling = ps.blackCastling = 0;
  ps.enPassantSquare = 0;
  bool full = true;
  for (int s = 0; s < 64; ++s) {
    int r = rankOf(s);
    if ((r <= 1 || r >= 6) && b[s] == 0) full = false;
  }
  static const int8_t initial[8] = {kRook, kKnight, kBishop, kQueen, kKing, kBishop, kKnight, kRook};
  if (full) {
    for (int f = 0; f < 8; ++f)
      if (b[f] != initial[f] || b[56 + f] != -initial[f]) return;
  }
  if (b[E1] == kKing) {
    if (b[A1] == kRook) ps.whiteCastling |= kCastleLong;
    if (b[H1] == kRook) ps.whiteCastling |= kCastleShort;
  }
  if (b[E8] == -kKing) {
    if (b[A8] == -kRook) ps.blackCastling |= kCastleLong;
    if (b[H8] == -kRook) ps.blackCastling |= kCastleShort;
  }
}

// A board the search can take: one king per side, no pawn on the first or
// last rank, the side not to move not in check.
bool editedBoardUsable(const int8_t* b, const PlyState& ps, int side) {
  int kings[2] = {0, 0};
  for (int s = 0; s < 64; ++s) {
    if (b[s] == kKing) ++kings[kWhite];
    if (b[s] == -kKing) ++kings[kBlack];
    if ((b[s] == kPawn || b[s] == -kPawn) && (rankOf(s) == 0 || rankOf(s) == 7)) return false;
  }
  if (kings[kWhite] != 1 || kings[kBlack] != 1) return false;
  Position p;
  computePosition(b, ps, p);
  return !isSquareAttackedIn(p, kingSquareOf(p, side ^ 1), side);
}

}  // namespace

int winboardSwitch() {
  game.uciMode = 0;
  if (game.xboardMode) return kHandled;
  platform::ignoreInterrupt();
  game.xboardMode = 1;
  if (edition == Edition::Tolvane4) {
    frontPrintf("\n");
    frontPrintf("kibitz Tolvanev%s ready to play...\n", "4.32a");
    frontPrintf("tellics set 1 tolvanev%s \n", "4.32a");
  } else {
    frontPrintf("\n");
    frontPrintf("kibitz Tolvane v%s ready to play...\n", "6.0");
    frontPrintf("tellics set 1 tolvane v%s \n", "6.0");
  }
  return kHandled;
}

int winboardFeatures() {
  const char* name = edition == Edition::Tolvane4   ? "Tolvane 4.32a"
                     : edition == Edition::Tolvane6 ? "Tolvane 6.0"
                                                    : "Deep Tolvane 7.0-64";
  // Only what the engine does, and no default it lacks: the older build
  // reads its setboard position from the next line, which the protocol's
  // setboard is not, and has no analysis; no build has "nps".
  frontPrintf("feature myname=\"%s\"%s sigint=0 nps=0 done=1\n", name,
              edition == Edition::Tolvane4 ? " analyze=0" : " setboard=1");
  return kHandled;
}

bool looksLikeMove(const char* t) {
  auto letter = [](char c) { return c >= 'a' && c <= 'z'; };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  const size_t n = std::strlen(t);
  if (n != 4 && n != 5) return false;
  return letter(t[0]) && digit(t[1]) && letter(t[2]) && digit(t[3]) && (n == 4 || letter(t[4]));
}

namespace {

// The next blank-delimited field of a text, or empty.
std::string nextField(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  while (*p && *p != ' ' && *p != '\t') ++p;
  return std::string(start, static_cast<size_t>(p - start));
}

// Every field is held within a range in which the clock arithmetic
// cannot overflow.
constexpr int kMaxLevelField = 1000000;
constexpr int64_t kMaxPeriodSeconds = 100000000;

}  // namespace

int winboardLevel(const char* text) {
  // "moves base increment": base as minutes or minutes:seconds, the
  // increment in seconds, with a fractional part.
  int moves = kRestOfGameMoves, minutes = 1, seconds = 0;
  int64_t incMillis = 0;
  const char* p = text;
  const std::string movesField = nextField(p), baseField = nextField(p), incField = nextField(p);
  if (!movesField.empty()) moves = parseInteger(movesField.c_str(), 0, kMaxLevelField);
  if (!baseField.empty()) {
    minutes = parseInteger(baseField.c_str(), 0, kMaxLevelField);
    const size_t colon = baseField.find(':');
    if (colon != std::string::npos) seconds = parseInteger(baseField.c_str() + colon + 1, 0, kMaxLevelField);
  }
  if (!incField.empty()) {
    const double inc = std::strtod(incField.c_str(), nullptr);
    if (inc > 0) incMillis = static_cast<int64_t>(std::min(inc, double(kMaxLevelField)) * 1000 + 0.5);
  }
  game.periodMoves[0] = moves;
  game.periodTime[0] = static_cast<int32_t>(std::min<int64_t>(int64_t(minutes) * 60 + seconds, kMaxPeriodSeconds));
  setIncrement(incMillis);
  if (moves == 0) {
    game.periodMoves[0] = kRestOfGameMoves;
    game.movesToGo = kRestOfGameMoves;
  } else {
    game.periodMoves[1] = moves;
    game.periodTime[1] = game.periodTime[0];
    game.movesToGo = moves;
  }
  if (!game.uciMode) {
    const int total = game.periodTime[0];
    if (edition == Edition::Tolvane4) {
      if (game.periodMoves[0] == kRestOfGameMoves)
        frontPrintf("Game/%d minutes primary time control\n", total / 60);
      else {
        frontPrintf("%d moves/%d minutes primary time control\n", game.periodMoves[0], total / 60);
        frontPrintf("%d moves/%d minutes secondary time control\n", game.periodMoves[1], game.periodTime[1] / 60);
      }
      if (game.increment) frontPrintf("increment %d seconds.\n", game.increment);
    } else {
      if (game.periodMoves[0] == kRestOfGameMoves) {
        if (total % 60)
          frontPrintf("Game in %d minutes and %d seconds.\n", total / 60, total % 60);
        else
          frontPrintf("Game in %d minutes.\n", total / 60);
      } else if (total % 60) {
        frontPrintf("%d moves in %d minutes and %d seconds.\n", game.periodMoves[0], total / 60, total % 60);
      } else {
        frontPrintf("%d moves in %d minutes.\n", game.periodMoves[0], total / 60);
      }
      if (game.increment) frontPrintf("increment is %d seconds.\n", game.increment);
    }
    if (edition == Edition::Tolvane6 && game.logEnabled)
      logLine("Setting level %d/%d inc %d\n", game.periodMoves[0], game.periodTime[0], game.increment);
  }
  game.opponentTime = game.periodTime[0];
  setOwnClock(int64_t(game.periodTime[0]) * 1000);
  forgetExpectedClock();
  game.currentPeriod = 0;
  game.movesToGo = game.periodMoves[0];
  game.periodMoves[2] = game.periodTime[2] = 0;
  game.depthLimit = 0;
  setFixedMoveTime(0);
  return kHandled;
}

int timeCommand(const CommandLine& cl) {
  const char* text = prefixArgument(cl, 4);
  if (game.xboardMode || settings.icsMode) {
    // Centiseconds; a clock below zero has nothing left.  The interface's
    // clock is the engine's clock, also right after a time control.
    // Held until the side it belongs to shows, also while the engine
    // ponders: at the ponder hit (the side pondered for) or the next search.
    reportOwnClock(parseNumber(text, 0, 100000000000LL) * 10, kEngineClock);
    return kHandled;
  }
  if (engineBusy()) return kRefused;
  // Console: moves/minutes[/x/y/increment].
  for (int i = 0; i < 3; ++i) game.periodMoves[i] = game.periodTime[i] = 0;
  int moves = 60, seconds = 1800, inc = 0;
  // The text after the word, "/" included (the interpreter's cut restored).
  const char* slash = std::strchr(text, '/');
  if (slash) {
    std::string head(text, static_cast<size_t>(slash - text));
    while (!head.empty() && head.back() == ' ') head.pop_back();
    size_t start = head.find_first_not_of(' ');
    head = start == std::string::npos ? "" : head.substr(start);
    moves = head == "wgame" ? kRestOfGameMoves : parseInteger(head.c_str(), 0, kMaxLevelField);
    seconds = parseClock(slash + 1) * 60;
    const char* field = slash;
    for (int k = 0; k < 3 && field; ++k) field = std::strchr(field + 1, '/');
    if (field) inc = parseInteger(field + 1, 0, kMaxLevelField);
  }
  game.periodMoves[0] = moves;
  game.periodTime[0] = seconds;
  setIncrement(int64_t(inc) * 1000);
  game.opponentTime = seconds;
  setOwnClock(int64_t(seconds) * 1000);
  game.currentPeriod = 0;
  game.movesToGo = moves;
  return kHandled;
}

int consoleForce(SearchContext* ctx, const CommandLine& cl) {
  std::string replacement = cl.afterSlash ? cl.afterSlash : cl.afterEquals ? cl.afterEquals : "";
  if (replacement.empty()) {
    char word[64];
    readInputWord(word, sizeof word);
    replacement = word;
  }
  game.ponderFinished = 0;
  game.ponderMove = 0;
  game.gamePv.depth = game.gamePv.length = 0;
  // The last half-move is taken back; the replacement, when it is a move
  // of the side that played it, takes its place.
  if (takeBackHalfMoves(ctx, 1, "force") != kHandled) return kHandled;
  const int side = boardState.sideToMove;
  Move m = parseSanMove(ctx, replacement.c_str(), 0, side, false);
  if (m && m != kPromotionLetterMissing) {
    playRecordedMove(ctx, m, side);
    game.gamePv.depth = game.gamePv.length = 0;
    boardState.sideToMove = side ^ 1;
    if (boardState.sideToMove == kWhite) ++game.moveNumber;
    boardState.positionSnapshot = ctx->pos;
  }
  return kHandled;
}

int takeBack(SearchContext* ctx, int count, const char* command) {
  logLine("back-A...\n");
  if (engineBusy()) return kRefused;
  logLine("back-B...\n");
  logLine("back-C...\n");
  const int result = takeBackHalfMoves(ctx, count, command);
  if (result == kHandled) logLine("back-D...\n");
  return result;
}

int stepForward(SearchContext* ctx) {
  // Through the next move taken back, with the hand-overs that came
  // before the move after it: the game as it was before that take-back.
  const GameHistory& h = game.history;
  const size_t size = h.steps.size();
  size_t next = h.played;
  while (next < size && !h.steps[next].move) ++next;
  if (next < size) ++next;
  while (next < size && !h.steps[next].move) ++next;
  return replayToStep(ctx, next);
}

bool runEditMode() {
  SearchContext* ctx = &mainContext();
  int colour = kWhite;
  const bool six = edition == Edition::Tolvane6;
  // The board as the edit leaves it; the main board is written only when
  // the edit ends on a usable position.
  int8_t board[64];
  std::memcpy(board, ctx->pos.board, 64);
  char line[kInputLineSize];
  for (;;) {
    if (!game.xboardMode && !game.uciMode) {
      if (six)
        frontPrintf(colour == kWhite ? "Edit mode (white): " : "Edit mode (black): ");
      else
        frontPrintf(colour == kWhite ? "(E)(white): " : "(E)(black): ");
    }
    if (readInputLine(true, line) != 1) break;  // end of input: keep the board as edited
    if (!std::strcmp(line, "white")) {
      colour = kWhite;
    } else if (!std::strcmp(line, "black")) {
      colour = kBlack;
    } else if (!std::strcmp(line, "#")) {
      std::memset(board, 0, 64);
    } else if (!std::strcmp(line, "c")) {
      colour ^= 1;
    } else if (!std::strcmp(line, "end") || !std::strcmp(line, ".")) {
      PlyState ps = ctx->plyState[0];
      deriveCastling(board, ps);
      ps.halfmoveClock = 0;
      if (!editedBoardUsable(board, ps, boardState.sideToMove)) {
        engineMessage("edit: not a legal position (one king a side, no pawn on the first or last rank); "
                      "the previous position stays");
        return false;
      }
      std::memcpy(ctx->pos.board, board, 64);
      ctx->plyState[0] = ps;
      return true;
    } else if (std::strlen(line) == 3 && editKind(line[0]) >= 0 && isFile(line[1]) && isRank(line[2])) {
      int kind = editKind(line[0]);
      int s = makeSquare(line[1] - 'a', line[2] - '1');
      board[s] = static_cast<int8_t>(kind == 0 ? 0 : colour == kWhite ? kind : -kind);
    } else if (std::strlen(line) == 2 && isFile(line[0]) && isRank(line[1])) {
      board[makeSquare(line[0] - 'a', line[1] - '1')] = static_cast<int8_t>(colour == kWhite ? kPawn : -kPawn);
    }
  }
  // The end of input: the position as edited, castling rights untouched,
  // if the search can take it.
  if (!editedBoardUsable(board, ctx->plyState[0], boardState.sideToMove)) return false;
  std::memcpy(ctx->pos.board, board, 64);
  return true;
}

namespace {

// A new game from the position now on the board ("edit", "setboard").
void takeOverNewPosition(SearchContext* ctx) {
  game.ponderMove = 0;
  game.gamePv.depth = game.gamePv.length = 0;
  setPositionState(ctx->plyState[0]);
  game.moveNumber = 1;
  game.waitStart = platform::tickMillis();
  game.clockStarted = 0;
  resetGameClocks();
  ctx->plyState[0].halfmoveClock = 0;
  settings.lastBookMove = 0;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  clearSearchMemory(ctx);
  boardState.startSideToMove = boardState.sideToMove;
  game.gameOver = 0;
  book.playedBookCount = 0;
  game.finalScore = game.finalScoreOf[kWhite] = game.finalScoreOf[kBlack] = 0;
  forgetEarlierSearches(kForgetResult);
  ctx->nodes = ctx->quiesceNodes = 0;
  boardState.positionSnapshot = ctx->pos;
  startGameHistory(ctx);
}

}  // namespace

int editPosition(SearchContext* ctx) {
  if (!runEditMode()) return kHandled;  // the previous position and game stay
  ctx->plyState[0].enPassantSquare = 0;
  takeOverNewPosition(ctx);
  return kHandled;
}

int setBoardFromFen(SearchContext* ctx, const char* fen) {
  game.ponderFinished = 0;
  game.ponderMove = 0;
  game.gamePv.depth = game.gamePv.length = 0;
  game.gameOver = 0;
  if (!*fen) return kHandled;
  if (!parseFen(ctx, fen)) {
    engineMessage("setboard: not a position; the board is unchanged");
    return kHandled;
  }
  takeOverNewPosition(ctx);
  // The interface's clock counts its time controls by the game's move
  // numbers, and the set-up's number says how far the game has come.
  countClockPeriodsFrom(fenFullMoveNumber(fen));
  return kHandled;
}

void runAnalyzeMode() {
  SearchContext* ctx = &mainContext();
  game.ponderMove = 0;
  settings.pvOutputNodes = 0;
  game.analyzing = 1;
  for (;;) {
    game.gamePv.depth = game.gamePv.length = 0;
    clearSearchMemory(ctx, HashClearing::kKeep);
    // A line that has already come (an interface stepping through a game
    // sends a burst of them), or that comes while the tables are emptied,
    // would stop this search at once: it is taken first, so that none of
    // the lines waits for emptying that it makes pointless.
    bool searched = false;
    if (!readerInputPending() && clearUsedHash(readerInputPending)) {
      setUpSearchRoot(ctx);
      game.analysisRestart = 0;
      game.pondering = 1;
      runGameSearch(ctx, boardState.sideToMove);
      game.pondering = 0;
      searched = true;
    }
    if (!searched || !game.analysisRestart) {
      // No search, or one that ended by itself: wait for the next line
      // (after a search that ended by itself, clock lines are skipped).
      bool ended = false;
      for (;;) {
        if (readInputLine(true, inputState.inputLine) != 1) {
          ended = true;
          break;
        }
        if (!searched || !std::strstr(inputState.inputLine, "timeleft")) break;
      }
      if (ended) break;
    }
    if (!std::strcmp(inputState.inputLine, "exit")) break;
    CommandLine cl;
    prepareCommandLine(cl, inputState.inputLine, false);
    Move m = parseSanMove(ctx, inputState.inputLine, 0, boardState.sideToMove, false);
    if (m && m != kPromotionLetterMissing) {
      playRecordedMove(ctx, m, boardState.sideToMove);
      boardState.positionSnapshot = ctx->pos;
      forgetEarlierSearches(kForgetMate);
      boardState.sideToMove ^= 1;
      if (boardState.sideToMove == kWhite) ++game.moveNumber;
      game.engineSide = boardState.sideToMove;
      continue;
    }
    if (matchCommandWord("back", cl.copy) || matchCommandWord("undo", cl.copy)) {
      takeBackHalfMoves(ctx, 1, matchCommandWord("back", cl.copy) ? "back" : "undo");
      continue;
    }
    executeCommandLine(ctx, inputState.inputLine);
  }
  game.analyzing = 0;
  game.pondering = 0;
  settings.pvOutputNodes = 15307;
}

int analyzePosition(SearchContext*) {
  runAnalyzeMode();
  return kHandled;
}
