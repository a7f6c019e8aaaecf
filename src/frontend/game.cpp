// The game: new games, the replay of the game record, the quit path, the
// end-of-game tests, resignation and draw offers, and the game loop with
// the engine's turn.
#include <algorithm>
#include <cinttypes>
#include <deque>
#include <string>
#include <cstdlib>
#include <cstring>

#include "board/edition.h"
#include "board/movetext.h"
#include "book/book.h"
#include "epd/epdglue.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/input.h"
#include "frontend/output.h"
#include "frontend/texts.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

bool consoleDialect() { return !xboardMode && !icsMode && !uciMode; }
bool winboardDialect() { return xboardMode != 0; }

void printResult(const char* winboardText, const char* consoleText) {
  if (uciMode) return;
  if (winboardDialect())
    frontPrintf("%s", winboardText);
  else if (consoleDialect())
    frontPrintf("%s\n", consoleText);
}

// How often the current position stands in the game's key history: the
// newest key backwards, every second one (the same side to move); the older
// builds keep one list per side.
int repetitionCount(const SearchContext* ctx, int sideThatMoved) {
  const uint64_t key = ctx->pos.hashKey;
  int count = 0;
  if (isReferenceEdition()) {
    for (int i = ctx->gameKeyCount; i >= 0; i -= 2)
      if (ctx->gameKeys[i] == key) ++count;
  } else {
    const int n = ctx->sideGameKeyCount[sideThatMoved];
    for (int i = n; i >= 0; --i)
      if (ctx->sideGameKeys[sideThatMoved][i] == key) ++count;
  }
  return count;
}

bool threefoldRepetition(const SearchContext* ctx, int sideThatMoved) {
  return repetitionCount(ctx, sideThatMoved) == 3;
}

// One move of the period bookkeeping: the next period begins when the
// running one is used up.
void periodBookkeeping(SearchContext* ctx, bool chargeTime) {
  ctx->newPeriodFlag = 0;
  if (periodMoves[currentPeriod] != 1) --movesToGo;
  if (movesToGo <= 0) {
    ctx->newPeriodFlag = 1;
    if (currentPeriod < 2 && periodMoves[currentPeriod + 1] > 0) ++currentPeriod;
    movesToGo = periodMoves[currentPeriod];
    if (chargeTime) {
      setOwnClock(ownTimeMillis + int64_t(periodTime[currentPeriod]) * 1000);
      opponentTime += periodTime[currentPeriod];
    }
  }
}

void stampClocksOnce() {
  if (clockStarted) return;
  clockStarted = 1;
  clockStart = waitStart = searchStart = platform::tickMillis();
}

}  // namespace

// The end tests after any move: fifty moves and threefold repetition.
bool drawnGameEnd(SearchContext* ctx, int sideThatMoved) {
  if (ctx->plyState[0].halfmoveClock > 99) {
    printResult("1/2-1/2 {50 moves rule}\n", "Game is a draw. 50 move rule.");
    return true;
  }
  if (threefoldRepetition(ctx, sideThatMoved)) {
    printResult("1/2-1/2 {Draw by repetition}\n", "Game is a draw by repetition.");
    return true;
  }
  return false;
}

namespace {

void playRecordedMove(SearchContext* ctx, Move move, int side) { playGameMove(ctx, move, side); }

}  // namespace

void startNewGame() {
  SearchContext* ctx = &mainContext();
  ponderFinished = 0;
  ponderMove = 0;
  hashTables.hashUsedSlots = 0;
  if (learningEnabled) {
    updateBookLearning();
    saveBookLearning();
  }
  positionEdited = 0;
  gamePv.depth = gamePv.length = 0;
  npsEstimate = 125000;
  setStartPosition(ctx->plyState[0]);
  clearHash();
  searchEnd = 0;
  clockStart = waitStart = platform::tickMillis();
  clockStarted = 0;
  currentPeriod = 0;
  movesToGo = periodMoves[0];
  opponentTime = periodTime[0];
  setOwnClock(int64_t(periodTime[0]) * 1000);
  setIncrement(0);
  boardState.sideToMove = boardState.startSideToMove = kWhite;
  clearGameRecord();
  moveNumber = 1;
  lastBookMove = 1;
  searchRecord.searchCount = 0;
  gameRecordIndex = -1;
  ctx->gameKeyCount = -1;
  ctx->sideGameKeyCount[0] = ctx->sideGameKeyCount[1] = -1;
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  gameOver = 0;
  playedBookCount = 0;
  finalScore = searchRecord.resultScore = searchRecord.mateScoreFound = 0;
  lastMoveScore = kBookMoveScore;
  ctx->positionLineLength = 0;
  ctx->nodes = ctx->quiesceNodes = 0;
  forceMode = 0;
  depthLimit = 0;
  setFixedMoveTime(0);
  boardState.positionSnapshot = ctx->pos;
}

void quitEngine() {
  if (learningEnabled) updateBookLearning();
  // The oldest build saves its learning with the rest of its session.
  if (legacySaveOnQuit)
    legacySaveOnQuit();
  else
    saveBookLearning();
  EPDGlueTerm();
  // A quit can arrive from inside a search while the second search thread
  // runs: leave after whole lines, without running destructors.
  finishOutputAndExit(0);
}

int replayToMove(int n) {
  SearchContext* ctx = &mainContext();
  ponderFinished = 0;
  ponderMove = 0;
  searchRecord.mateScoreFound = 0;
  gamePv.depth = gamePv.length = 0;
  gameOver = 0;
  if (n <= 0) {
    moveNumber = 1;
    return kHandled;
  }
  int target = 2 * n - boardState.sideToMove - 1;
  if (target > gameRecordCapacity()) target = gameRecordCapacity();  // the record ends there
  gameRecordIndex = -1;
  moveNumber = 1;
  boardState.sideToMove = kWhite;
  currentPeriod = 0;
  movesToGo = periodMoves[0];
  if (positionEdited) {
    ctx->pos = editedPosition;
    ctx->plyState[0] = editedPlyState;
    boardState.sideToMove = editedSideToMove;
    setPositionState(ctx->plyState[0]);
  } else {
    setStartPosition(ctx->plyState[0]);
  }
  logLine("GM-A...\n");
  for (int i = 0; i < target; ++i) {
    logLine("GM-B...\n");
    const char* word = gameRecordSan[i];
    while (*word == ' ') ++word;
    if (i == 0 && !std::strcmp(word, "-") && target > 1 && std::strlen(gameRecordSan[1]) > 1) {
      // The game began with Black to move.
      boardState.sideToMove ^= 1;
      if (boardState.sideToMove == kWhite) ++moveNumber;
      ++gameRecordIndex;
      continue;
    }
    if (std::strlen(word) <= 1) break;
    Move m = parseSanMove(ctx, word, 0, boardState.sideToMove, 0);
    if (!m) break;
    playRecordedMove(ctx, m, boardState.sideToMove);
    ++gameRecordIndex;
    boardState.sideToMove ^= 1;
    if (boardState.sideToMove == kWhite) {
      ++moveNumber;
      periodBookkeeping(ctx, false);
    }
  }
  boardState.positionSnapshot = ctx->pos;
  lastBookMove = moveNumber > 1 ? moveNumber - 1 : 0;
  return kHandled;
}

void resignOrOfferDraw(SearchContext* ctx, int score, int side) {
  enum { kNone, kOffer, kResign } decision = kNone;
  const Position& p = ctx->pos;
  const bool noPawns = p.whitePawnCount == 0 && p.blackPawnCount == 0;
  auto weakSide = [&](int units, Bitboard bishops) { return units < 5 || (units == 6 && !bishops); };
  if (ctx->plyState[0].halfmoveClock > 99 || threefoldRepetition(ctx, side) ||
      (noPawns && score == drawScore.load() &&
       (p.whitePieceUnits == p.blackPieceUnits ||
        (weakSide(p.whitePieceUnits, p.whiteBishops) && weakSide(p.blackPieceUnits, p.blackBishops)))))
    decision = kOffer;
  if ((increment > 0 || opponentTime >= 30) && resignThreshold != 0) {
    if (score < -1000 * resignThreshold) {
      if (++resignStreak >= resignCount) decision = kResign;
    } else {
      resignStreak = 0;
    }
  }
  const int a = score < 0 ? -score : score;
  if (a <= evaluationState.drawOfferWindow && moveNumber >= drawOfferMinMove) {
    if (++drawOfferStreak >= drawOfferCount) {
      drawOfferStreak = 0;
      decision = kOffer;
    }
  } else {
    drawOfferStreak = 0;
  }
  if (decision == kResign) {
    if (consoleDialect()) {
      frontPrintf("Tolvane resigns.\n");
      gameOver = 1;
    } else if (winboardDialect()) {
      frontPrintf(side == kWhite ? "0-1 {White resigns}\n" : "1-0 {Black resigns}\n");
      gameOver = 1;
      forceMode = 1;
    }
  } else if (decision == kOffer) {
    if (consoleDialect())
      frontPrintf("Tolvane offers a draw.\n");
    else if (winboardDialect())
      frontPrintf("offer draw\n");
  }
}

namespace {

// Lines that a search refused or stopped on (result 2 or 3), or that
// ended a ponder search: the next turns take them before reading.
std::deque<std::string> heldLines;

// The book look-ahead of a turn: whether the book has a move for the side
// to move.
bool bookHasMove(SearchContext* ctx) {
  ctx->plyState[1] = ctx->plyState[0];
  buildRootMoves(boardState.sideToMove);
  noBookMove = 1;
  const int learning = learningEnabled;
  learningEnabled = 0;
  char text[16];
  pickBookMove(text, boardState.sideToMove);
  learningEnabled = learning;
  if (text[0] == 'X') return false;
  Move m = parseCoordinateMove(ctx, text, 1, boardState.sideToMove, 0);
  const Move* roots = ctx->moveStack + ctx->moveListStart[0];
  for (int i = 0; i < ctx->moveListStart[1] - ctx->moveListStart[0]; ++i)
    if (m && roots[i] == m) {
      PvRecord& line = ctx->pvArray[2];
      line.endKind = kPvEndLeaf;
      line.length = line.depth = 1;
      line.moves[1] = m;
      noBookMove = 0;
      return true;
    }
  return false;
}

void prompt() {
  if (!consoleDialect() || nodebugMode) return;
  if (edition == Edition::Tolvane4)
    frontPrintf(boardState.sideToMove == kWhite ? "White(%d): " : "Black(%d): ", moveNumber);
  else
    frontPrintf(boardState.sideToMove == kWhite ? "White to move (%d): " : "Black to move (%d): ", moveNumber);
}

// The oldest build's extras after a game move (the side to move and the
// snapshot are those after it).
void afterGameMove() {
  if (legacyAfterGameMove) legacyAfterGameMove();
}

// The opponent's move.
void playOpponentMove(SearchContext* ctx, Move move) {
  const int slot = currentRecordSlot();
  recordMove(ctx, slot, move, 0, boardState.sideToMove);
  playRecordedMove(ctx, move, boardState.sideToMove);
  stampClocksOnce();
  boardState.positionSnapshot = ctx->pos;
  gameRecordIndex = slot;
  if (drawnGameEnd(ctx, boardState.sideToMove)) {
    gameOver = 1;
    thinking = 0;
    ponderMove = 0;
  }
  boardState.sideToMove ^= 1;
  if (boardState.sideToMove == kWhite) {
    ++moveNumber;
    if (forceMode) {
      periodBookkeeping(ctx, false);
      lastBookMove = moveNumber;
    }
  }
  opponentTime -= static_cast<int32_t>((lineTime - waitStart) / 1000);
  opponentTime += increment;
  afterGameMove();
}

// The expected reply to ponder on, and the rest of the line after it as
// the text shown while pondering.
void prepareExpectedReply(SearchContext* ctx, int engine) {
  const int other = engine ^ 1;
  const bool uci = uciMode.load();
  if (gamePv.length > 1 && isPseudoLegal(ctx, 0, other, gamePv.moves[2])) {
    ponderMove = gamePv.moves[2];
    searchRecord.pvText[0] = 0;
    std::snprintf(hintText, sizeof hintText, "%s",
                  uci ? formatProtocolMove(ponderMove) : formatSanMove(ctx, ponderMove, 0, other));
    if (gamePv.length > 2) {
      // The rest of the line, shifted down past the engine's move and the
      // reply, as text.
      makeMove(ctx, 1, ponderMove, other);
      int side = engine, ply = 2, made = 0;
      std::string text;
      const int length = gamePv.length;
      for (int k = 3; k <= length; ++k) {
        Move m = gamePv.moves[k];
        // The line stops at the first move that cannot be played here.
        if (ply >= kScratchPly - 1 || !isPseudoLegal(ctx, ply, side, m)) {
          gamePv.length = k - 1;
          break;
        }
        gamePv.moves[k - 2] = m;
        char item[48];
        const int number = moveNumber + (engine == kWhite ? (k - 1) / 2 : k / 2);
        if (uci) {
          std::snprintf(item, sizeof item, " %-s", formatProtocolMove(m));
        } else {
          const char* san = formatSanMove(ctx, m, ply, side);
          if (side == kWhite)
            std::snprintf(item, sizeof item, " %d. %-s", number, san);
          else if (k == 3)
            std::snprintf(item, sizeof item, " %d. ... %-s", number, san);
          else
            std::snprintf(item, sizeof item, " %-s", san);
        }
        text += item;
        makeMove(ctx, ply, m, side);
        ++made;
        ++ply;
        side ^= 1;
      }
      for (int k = made; k >= 1; --k) {
        --ply;
        side ^= 1;
        unmakeMove(ctx, ply, gamePv.moves[k], side);  // moves[k] now holds line move k + 2
      }
      unmakeMove(ctx, 1, ponderMove, other);
      std::snprintf(searchRecord.pvText, kPvTextSize, "%s", text.c_str());
    }
    gamePv.length -= 2;
    gamePv.depth = std::min(gamePv.depth - 2, gamePv.length);
    if (gamePv.length <= 0) gamePv.length = gamePv.depth = 0;
  } else {
    searchRecord.pvText[0] = 0;
    std::strcpy(hintText, " ");
    gamePv.length = gamePv.depth = 0;
    ponderMove = 0;
  }
}

// The engine's turn: think, then play the move, charge the clocks, record
// it, test the end of the game, resign or offer a draw, and prepare the
// expected reply.
void engineTurn(SearchContext* ctx) {
  verifyBoard(ctx);
  const bool uci = uciMode.load();
  if ((forceMode || gameOver) && !(!uci && ponderHit)) return;
  thinking = 1;
  int result;
  bool ponderResultStands = !uci && ponderHit;
  if (ponderResultStands) {
    result = searchRecord.resultScore;
    ponderMove = 0;
  } else {
    if (uci && !ponderAllowed && !pondering && ponderMove && inputMove == ponderMove) {
      ponderHit = 1;
      frontPrintf("info depth %d seldepth %d score %s time %d nodes %d nps %d pv %s\n", gamePv.depth, ctx->seldepth,
                  scoreText(searchRecord.resultScore), 0, 0, 0, searchRecord.pvText);
    } else {
      gamePv.depth = gamePv.length = 0;
    }
    boardState.positionSnapshot = ctx->pos;
    ponderMove = 0;
    result = think(boardState.sideToMove);
    firstTurn = 0;
  }
  const int engine = boardState.sideToMove;
  gamePv = ctx->pvArray[1];
  if (searchRecord.timeStopRequest.load() > 0) finalScore = lastMoveScore = result;
  thinking = 0;

  const bool moved = gamePv.length != 0;
  if (!moved) {
    gameOver = 1;
    if (result == matedIn(0)) {
      printResult(boardState.sideToMove == kWhite ? "0-1 {Black mates}\n" : "1-0 {White mates}\n", "Checkmate !");
    } else {
      printResult("1/2-1/2 {stalemate}\n", "Stalemate !");
    }
    // A UCI interface waits for "bestmove" even without a legal move.
    if (uci) frontPrintf("bestmove 0000\n");
  } else {
    const Move move = gamePv.moves[1];
    const int64_t used = searchEnd - clockStart;
    if (uci) {
      std::snprintf(searchRecord.bestMoveText, sizeof searchRecord.bestMoveText, "%s", formatProtocolMove(move));
    } else {
      frontPrintf("move %s\n", formatProtocolMove(move));
      if (consoleDialect() && !nodebugMode)
        frontPrintf("Nps: %" PRId64 "  \n", used ? searchedNodes(ctx) * 1000 / used : 0);
    }
    if (edition == Edition::Tolvane4) frontPrintf("My time: %s\n", clockText(ownTimeMillis / 100));
    // Clocks.
    ctx->newPeriodFlag = 0;
    // Charged to the millisecond, so that every copy of the clock stays in
    // step whatever dialect set it.
    setOwnClock(ownTimeMillis - used);
    periodBookkeeping(ctx, true);
    setOwnClock(ownTimeMillis + incrementMillis - int64_t(moveOverhead) * 1000);
    // Records.
    const int slot = currentRecordSlot();
    recordMove(ctx, slot, move, 0, engine);
    if (slot + 1 < gameRecordCapacity()) std::strcpy(gameRecordSan[slot + 1], "-");
    const bool bookMove = result == kBookMoveScore;
    if (learningEnabled) {
      if (bookMove)
        recordPlayedBookMove(bookKey(boardState.positionSnapshot.board), moveFrom(move), moveTo(move));
      else
        appendPositionLearning(ctx, engine);
    }
    playRecordedMove(ctx, move, engine);
    if (uci) {
      ponderMove = gamePv.length > 1 && isPseudoLegal(ctx, 0, engine ^ 1, gamePv.moves[2]) ? gamePv.moves[2] : 0;
      const int64_t nodes = searchedNodes(ctx);
      const int64_t rate = nodes * 1000 / (platform::tickMillis() - searchStart + 1);
      if (ctx->tbHits > 0)
        frontPrintf("info nodes %" PRId64 " nps %" PRId64 " tbhits %d\n", nodes, rate, ctx->tbHits);
      else
        frontPrintf("info nodes %" PRId64 " nps %" PRId64 "\n", nodes, rate);
      if (ponderMove) {
        char reply[16];
        std::snprintf(reply, sizeof reply, "%s", formatProtocolMove(ponderMove));
        frontPrintf("bestmove %s ponder %s\n", searchRecord.bestMoveText, reply);
      } else {
        frontPrintf("bestmove %s\n", searchRecord.bestMoveText);
      }
    }
    stampClocksOnce();
    boardState.positionSnapshot = ctx->pos;
    gameRecordIndex = slot;
    const Position& p = ctx->pos;
    if (result == kMateInOne) {
      gameOver = 1;
      printResult(engine == kWhite ? "1-0 {White mates}\n" : "0-1 {Black mates}\n", "Checkmate !");
    } else if (drawnGameEnd(ctx, engine)) {
      gameOver = 1;
    } else if (!p.whitePawnCount && !p.blackPawnCount && p.whitePieceUnits < 5 && p.blackPieceUnits < 5) {
      if (winboardDialect() && !uci) frontPrintf("1/2-1/2 {Insufficient material}\n");
    } else if (!bookMove && !uci) {
      resignOrOfferDraw(ctx, result, engine);
    }
    if (!(uci && pondering)) prepareExpectedReply(ctx, engine);
  }
  if (uci) pondering = 0;
  boardState.sideToMove = engine ^ 1;
  if (boardState.sideToMove == kWhite) ++moveNumber;
  if (moved) afterGameMove();
  verifyBoard(ctx);
  if (icsMode && xboardMode && searchRecord.lastPvDepth > 0)
    frontPrintf(std::abs(searchRecord.lastPvScore) > kMateBound ? "kibitz Depth : %d Value : %s PV : %s\n"
                                              : "whisper Depth : %d Value : %s PV : %s\n",
                searchRecord.lastPvDepth, scoreText(searchRecord.lastPvScore), searchRecord.lastPvText);
}

void endOfTurn(SearchContext* ctx) {
  for (int i = 0; i < 4096; ++i) {
    ctx->historyWhite[i] >>= 5;
    ctx->historyBlack[i] >>= 5;
  }
  for (int p = 0; p < 64; ++p) {
    ctx->killer1[p] = ctx->killer2[p] = 0;
    ctx->killerCount1[p] = ctx->killerCount2[p] = 0;
  }
}

// The move a line gives in the dialect, played for the side that can
// play it (WinBoard moves may come for the side not to move).
Move moveOfLine(SearchContext* ctx, const char* line) {
  if (!icsMode && !xboardMode) {
    Move m = parseSanMove(ctx, line, 0, boardState.sideToMove, 0);
    return m == kPromotionLetterMissing ? 0 : m;
  }
  Move m = parseCoordinateMove(ctx, line, 0, boardState.sideToMove, 0);
  if (m && m != kPromotionLetterMissing) return m;
  m = parseCoordinateMove(ctx, line, 0, boardState.sideToMove ^ 1, 0);
  if (m && m != kPromotionLetterMissing) {
    boardState.sideToMove ^= 1;
    return m;
  }
  return 0;
}

}  // namespace

void holdLineForNextTurn() { heldLines.emplace_back(inputLine); }

void runGameLoop() {
  SearchContext* ctx = &mainContext();
  for (;;) {
    // A new turn.
    waitStart = platform::tickMillis();
    ponderHit = 0;
    ponderFinished = 0;
    boardState.positionSnapshot = ctx->pos;
    bool book = bookHasMove(ctx);
    if (book) ponderMove = 0;
    for (;;) {
      // Pondering on the expected reply while the opponent thinks.
      boardState.positionSnapshot = ctx->pos;
      const bool uci = uciMode.load();
      if (!uci && ponderAllowed && !ponderFinished && !book && !gameOver && !forceMode && !firstTurn && ponderMove &&
          heldLines.empty())
        ponderOnReply();
      // The line of this turn: a held one, or one read.
      if (!uci && ponderHit) {
        // The poll took the expected move: it is played below.
      } else if (!heldLines.empty()) {
        std::snprintf(inputLine, kInputLineSize, "%s", heldLines.front().c_str());
        heldLines.pop_front();
      } else {
        inputLine[0] = 0;
        prompt();
        if (readInputLine(1, inputLine) != 1) quitEngine();  // the end of input ends the game as "end" does
      }
      if (!std::strncmp(inputLine, "go", 2)) {
        forceMode = 0;
        gamePv.depth = gamePv.length = 0;
        if (!uci) clearSearchMemory(ctx);
        stampClocksOnce();
        if (!uci) std::strcpy(inputLine, "go");
      }
      // A ponder hit, or the line through the interpreter.
      if (!uci && ponderHit) {
        inputMove = ponderMove;
        break;
      }
      lineTime = platform::tickMillis();
      if (!inputLine[0]) continue;
      int r = executeCommandLine(ctx, inputLine);
      if (r != kNotACommand) continue;
      // Not a command: "go", or a move.
      if (!uci && ponderHit) {
        inputMove = ponderMove;
        break;
      }
      if (!std::strncmp(inputLine, "go", 2)) {
        inputMove = 0;
        break;
      }
      inputMove = moveOfLine(ctx, inputLine);
      if (inputMove) break;
      // A move the engine cannot play is answered, so that the interface
      // sees that the boards differ (at the console every such line).
      if (!uci && (consoleDialect() ? true : looksLikeMove(inputLine))) frontPrintf("Illegal move: %s\n", inputLine);
      book = bookHasMove(ctx);  // not usable: the turn starts over
      if (book) ponderMove = 0;
    }
    if (inputMove)
      playOpponentMove(ctx, inputMove);
    else
      ctx->plyState[1] = ctx->plyState[0];
    engineTurn(ctx);
    endOfTurn(ctx);
  }
}
