// The game: new games, the replay of the game record, the quit path, the
// end-of-game tests, resignation and draw offers, and the game loop with
// the engine's turn.
#include <algorithm>
#include <cinttypes>
#include <limits>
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
#include "frontend/search_report.h"
#include "frontend/texts.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// The console dialect, not in an ICS session.
bool consoleDialectWithoutIcs() { return !game.xboardMode && !settings.icsMode && !game.uciMode; }
bool winboardDialect() { return game.xboardMode != 0; }

void printResult(const char* winboardText, const char* consoleText) {
  if (game.uciMode) return;
  if (winboardDialect())
    frontPrintf("%s", winboardText);
  else if (consoleDialectWithoutIcs())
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

// No sequence of legal moves can mate: bare kings, a lone knight or bishop
// against the bare king, or bishops only, all on squares of one colour.
// Only there may the WinBoard dialect claim the draw: an interface tests
// the claim and forfeits a game in which a mate is still possible.
bool mateIsImpossible(const Position& p) {
  if (p.whitePawns | p.blackPawns | p.whiteRooks | p.blackRooks | p.whiteQueens | p.blackQueens) return false;
  const Bitboard knights = p.whiteKnights | p.blackKnights;
  const Bitboard bishops = p.whiteBishops | p.blackBishops;
  if (knights) return PopCount(knights) == 1 && !bishops;
  return !(bishops & darkSquares) || !(bishops & lightSquares);
}

// The period after `period` once it is used up: the next one when it has
// moves, else the same one again.
int32_t periodAfter(const int32_t (&periodMoves)[3], int32_t period) {
  return period < 2 && periodMoves[period + 1] > 0 ? period + 1 : period;
}

// One move counted in the running time-control period: true when that
// used it up and the next period began.  A period of one move is never
// counted down.
bool countPeriodMove() {
  if (game.periodMoves[game.currentPeriod] != 1) --game.movesToGo;
  if (game.movesToGo > 0) return false;
  game.currentPeriod = periodAfter(game.periodMoves, game.currentPeriod);
  game.movesToGo = game.periodMoves[game.currentPeriod];
  return true;
}

// One move of the period bookkeeping: the next period begins when the
// running one is used up.  After the engine's move (`chargeTime`) the
// count is that of its own move, so that a period's time is credited to
// its clock when its own move ends the period.
void periodBookkeeping(SearchContext* ctx, bool chargeTime) {
  ctx->newPeriodFlag = countPeriodMove();
  if (ctx->newPeriodFlag && chargeTime) {
    setOwnClock(game.ownTimeMillis + int64_t(game.periodTime[game.currentPeriod]) * 1000);
    game.opponentTime += game.periodTime[game.currentPeriod];
  }
}

// The time-control period and the moves left in it at the start of the
// game's first position, counted as the interface counts them for the
// side to move there: from move 1 through the moves before the first
// position's own number.
void startClockPeriods() { countClockPeriodsFor(boardState.sideToMove); }

// The half-move being played now, counted from White's move 1 (0).
int currentHalfMove() { return 2 * game.moveNumber - boardState.sideToMove - 1; }

void stampClocksOnce() {
  if (game.clockStarted) return;
  game.clockStarted = 1;
  game.waitStart = platform::tickMillis();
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

// Gives the move to `side`: what the side that had it could do goes with
// it, the reply the engine expected of it and an en passant capture; the
// en passant square is then `enPassant` (one that a hand-over dropped,
// when the move is handed straight back).
void giveMoveTo(SearchContext* ctx, int side, uint8_t enPassant) {
  game.ponderMove = 0;
  PlyState& ps = ctx->plyState[0];
  if (ps.enPassantSquare) ctx->pos.hashKey ^= zobristEnPassant[ps.enPassantSquare];
  ps.enPassantSquare = enPassant;
  if (enPassant) ctx->pos.hashKey ^= zobristEnPassant[enPassant];
  boardState.sideToMove = side;
}

// A hand-over: the move given to `side` without a move played.  The
// position so reached stands in the game's key history as one that the
// other side's move reached, so that the keys still alternate between the
// sides to move and each is counted only with positions of its own side.
void passMoveTo(SearchContext* ctx, int side) {
  giveMoveTo(ctx, side, 0);
  recordPositionKey(ctx, side ^ 1);
}

// A step played where the board stands: the steps taken back after that
// point cannot be replayed forward any more.
void appendStep(const PlayedStep& step) {
  GameHistory& h = game.history;
  h.steps.resize(h.played);
  h.steps.push_back(step);
  h.played = h.steps.size();
}

// The learning record of the engine's book move that `step` played.
void recordForLearning(const PlayedStep& step) {
  recordPlayedBookMove(step.bookKey, moveFrom(step.move), moveTo(step.move));
}

// Puts the game's first position back and replays its steps up to `count`,
// or up to the first one played at or after the half-move `targetHalfMove`;
// the move number and the period bookkeeping follow the replayed moves as
// they followed the moves played.
void replaySteps(SearchContext* ctx, size_t count, int targetHalfMove) {
  GameHistory& h = game.history;
  const GameStart& start = h.start;
  ctx->pos = start.pos;
  ctx->plyState[0] = start.plyState;
  startGameKeys(ctx, start.sideToMove);
  boardState.sideToMove = start.sideToMove;
  game.moveNumber = start.moveNumber;
  startClockPeriods();
  logLine("GM-A...\n");
  count = std::min(count, h.steps.size());
  // The game's learning records are those of the book moves on the board.
  book.playedBookCount = std::min(book.playedBookCount, h.bookMovesBefore);
  size_t i = 0;
  for (; i < count && currentHalfMove() < targetHalfMove; ++i) {
    logLine("GM-B...\n");
    const PlayedStep& step = h.steps[i];
    if (!step.move) {
      passMoveTo(ctx, step.side);
      continue;
    }
    playGameMove(ctx, step.move, step.side);
    if (step.learnedBookMove) recordForLearning(step);
    boardState.sideToMove = step.side ^ 1;
    if (boardState.sideToMove == kWhite) {
      ++game.moveNumber;
      periodBookkeeping(ctx, false);
    }
  }
  h.played = i;
  boardState.positionSnapshot = ctx->pos;
  settings.lastBookMove = game.moveNumber > 1 ? game.moveNumber - 1 : 0;
}

// What every replay forgets of the position it leaves.
void forgetBeforeReplay() {
  game.ponderFinished = 0;
  game.ponderMove = 0;
  // A score of a position no longer in the game says nothing of the next
  // search's change (a drop of three pawns had kept the first search after
  // a take-back going to its hard limit).
  game.lastMoveScoreTakenBack = true;
  forgetEarlierSearches(kForgetMate);
  game.gamePv.depth = game.gamePv.length = 0;
  game.gameOver = 0;
}

constexpr int kEverySlot = std::numeric_limits<int>::max();

}  // namespace

void startGameHistory(SearchContext* ctx) {
  GameHistory& h = game.history;
  h.steps.clear();
  h.played = 0;
  startGameKeys(ctx, boardState.sideToMove);
  GameStart& start = h.start;
  start.pos = ctx->pos;
  start.plyState = ctx->plyState[0];
  start.sideToMove = boardState.sideToMove;
  start.moveNumber = game.moveNumber;
  start.clockMoveNumber = 1;
  h.bookMovesBefore = book.playedBookCount;
  markUciPosition();
}

void countClockPeriodsFrom(int fullMoveNumber) {
  game.history.start.clockMoveNumber = std::clamp(fullMoveNumber, 1, kMaxClockMoveNumber);
  startClockPeriods();
  mainContext().newPeriodFlag = 0;
}

ClockPeriod clockPeriodAtMove(const int32_t (&periodMoves)[3], int64_t moveNumber) {
  ClockPeriod at{0, periodMoves[0]};
  // The moves counted before this one, a period at a time: each ends with
  // its last move (a period of no moves with each move), and once no other
  // period follows the last one repeats.
  int64_t left = moveNumber - 1;
  while (left > 0 && periodMoves[at.period] != 1) {
    const int64_t periodLeft = std::max(at.movesToGo, 1);
    if (left < periodLeft) {
      at.movesToGo -= static_cast<int32_t>(left);
      break;
    }
    left -= periodLeft;
    const int32_t next = periodAfter(periodMoves, at.period);
    if (next == at.period) left %= std::max(periodMoves[next], 1);
    at.period = next;
    at.movesToGo = periodMoves[next];
  }
  return at;
}

int64_t clockMoveNumberOf(int side) {
  const GameStart& start = game.history.start;
  int64_t number = int64_t(start.clockMoveNumber) + game.moveNumber - start.moveNumber;
  if (side == kWhite && boardState.sideToMove == kBlack) ++number;
  return std::max<int64_t>(number, 1);
}

void countClockPeriodsFor(int side) {
  const ClockPeriod at = clockPeriodAtMove(game.periodMoves, clockMoveNumberOf(side));
  game.currentPeriod = at.period;
  game.movesToGo = at.movesToGo;
}

void playRecordedMove(SearchContext* ctx, Move move, int side) {
  PlayedStep step{move, side};
  std::snprintf(step.san, sizeof step.san, "%s", formatSanMove(ctx, move, 0, side));
  playGameMove(ctx, move, side);
  appendStep(step);
}

std::vector<const PlayedStep*> recordedHalfMoves() {
  const GameHistory& h = game.history;
  std::vector<const PlayedStep*> halfMoves;
  // The side whose half-move comes next.
  int side = h.start.sideToMove;
  if (side == kBlack) halfMoves.push_back(nullptr);
  for (size_t i = 0; i < h.played; ++i) {
    const PlayedStep& step = h.steps[i];
    if (step.move)
      halfMoves.push_back(&step);
    else if (step.side != side)
      halfMoves.push_back(nullptr);  // the turn handed over
    side = step.side ^ (step.move ? 1 : 0);
  }
  return halfMoves;
}

int takeBackHalfMoves(SearchContext* ctx, int count, const char* command) {
  const GameHistory& h = game.history;
  // Back to just before the count-th last move (or the first, when fewer
  // were played): the hand-overs before it stay, those after it go with it.
  size_t keep = h.played, back = h.played;
  int found = 0;
  while (found < count && keep > 0)
    if (h.steps[--keep].move) {
      ++found;
      back = keep;
    }
  if (found == 0) {
    char text[80];
    std::snprintf(text, sizeof text, "%s: no move to take back", command);
    engineMessage(text);
    return kRefused;
  }
  return replayToStep(ctx, back);
}

int replayToStep(SearchContext* ctx, size_t count) {
  forgetBeforeReplay();
  replaySteps(ctx, count, kEverySlot);
  return kHandled;
}

void markUciPosition() { game.history.uciEngineMoveSteps = GameHistory::kNoEngineMove; }

namespace {

// The board stands as the engine's last UCI move left it.
bool boardAsEngineLeftIt(const SearchContext* ctx) {
  const GameHistory& h = game.history;
  return h.uciEngineMoveSteps == h.played && h.uciEngineMoveKey == ctx->pos.hashKey;
}

// The engine's own UCI move is about to be recorded and played: the first
// since the interface set the position notes where that position stands.
void beginUciEngineMove(const SearchContext* ctx) {
  GameHistory& h = game.history;
  if (boardAsEngineLeftIt(ctx)) return;
  h.uciPositionSteps = h.played;
}

void endUciEngineMove(const SearchContext* ctx) {
  game.history.uciEngineMoveSteps = game.history.played;
  game.history.uciEngineMoveKey = ctx->pos.hashKey;
}

}  // namespace

void returnToUciPosition(SearchContext* ctx) {
  const GameHistory& h = game.history;
  if (!boardAsEngineLeftIt(ctx) || h.played <= h.uciPositionSteps) return;
  replayToStep(ctx, h.uciPositionSteps);
  markUciPosition();
}

void startNewGame() {
  SearchContext* ctx = &mainContext();
  game.ponderFinished = 0;
  game.ponderMove = 0;
  hashTables.hashUsedSlots = 0;
  if (game.learningEnabled) {
    updateBookLearning();
    saveBookLearning();
  }
  game.gamePv.depth = game.gamePv.length = 0;
  settings.npsEstimate = 125000;
  setStartPosition(ctx->plyState[0]);
  // Once at the new game, before any clock runs: the "position" and "go"
  // lines that follow find the tables empty and leave them.
  clearUsedHash();
  game.waitStart = platform::tickMillis();
  game.clockStarted = 0;
  game.currentPeriod = 0;
  game.movesToGo = game.periodMoves[0];
  game.opponentTime = game.periodTime[0];
  setOwnClock(int64_t(game.periodTime[0]) * 1000);
  forgetExpectedClock();
  setIncrement(0);
  boardState.sideToMove = boardState.startSideToMove = kWhite;
  game.moveNumber = 1;
  settings.lastBookMove = 1;
  forgetEarlierSearches(kForgetSearchCount);
  ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
  game.gameOver = 0;
  book.playedBookCount = 0;
  forgetMoveScores();
  forgetEarlierSearches(kForgetResult);
  ctx->positionLineLength = 0;
  ctx->nodes = ctx->quiesceNodes = 0;
  game.forceMode = 0;
  game.depthLimit = 0;
  setFixedMoveTime(0);
  boardState.positionSnapshot = ctx->pos;
  startGameHistory(ctx);
}

bool handMoveTo(SearchContext* ctx, int side) {
  const int had = boardState.sideToMove;
  if (had == side) return true;
  // A side in check keeps the move: given away, its king could be taken.
  if (kingAttacked(ctx, had)) return false;
  GameHistory& h = game.history;
  if (h.played > 0 && !h.steps[h.played - 1].move && h.steps[h.played - 1].side == had) {
    // The move handed straight back (an interface's "black" and "white"
    // around a change of mode): the position is the one before the
    // hand-over, its en passant capture included, and the hand-over's key
    // goes from the game's key history.
    forgetLastPositionKey(ctx, side);
    giveMoveTo(ctx, side, h.steps[h.played - 1].droppedEnPassant);
    h.steps.resize(--h.played);
    return true;
  }
  const uint8_t enPassant = ctx->plyState[0].enPassantSquare;
  passMoveTo(ctx, side);
  appendStep({0, side, enPassant});
  return true;
}

void keepsTheMoveMessage(const char* command) {
  char text[80];
  std::snprintf(text, sizeof text, "%s: %s is in check and keeps the move", command,
                boardState.sideToMove == kWhite ? "White" : "Black");
  engineMessage(text);
}

void quitEngine() {
  if (game.learningEnabled) updateBookLearning();
  // The oldest build saves its learning with the rest of its session.
  if (game.legacySaveOnQuit)
    game.legacySaveOnQuit();
  else
    saveBookLearning();
  EPDGlueTerm();
  // A quit can arrive from inside a search while the second search thread
  // runs: leave after whole lines, without running destructors.
  finishOutputAndExit(0);
}

int replayToMove(int n) {
  forgetBeforeReplay();
  if (n <= 0) {
    game.moveNumber = 1;
    return kHandled;
  }
  // Move n with the side to move as it is now: that half-move counted
  // from White's move 1.
  const int target = 2 * n - boardState.sideToMove - 1;
  replaySteps(&mainContext(), game.history.steps.size(), target);
  return kHandled;
}

void resignOrOfferDraw(SearchContext* ctx, int score, int side) {
  enum { kNone, kOffer, kResign } decision = kNone;
  const Position& p = ctx->pos;
  const bool noPawns = p.whitePawnCount == 0 && p.blackPawnCount == 0;
  auto weakSide = [&](int units, Bitboard bishops) { return units < 5 || (units == 6 && !bishops); };
  if (ctx->plyState[0].halfmoveClock > 99 || threefoldRepetition(ctx, side) ||
      (noPawns && score == settings.drawScore.load() &&
       (p.whitePieceUnits == p.blackPieceUnits ||
        (weakSide(p.whitePieceUnits, p.whiteBishops) && weakSide(p.blackPieceUnits, p.blackBishops)))))
    decision = kOffer;
  if ((game.increment > 0 || game.opponentTime >= 30) && settings.resignThreshold != 0) {
    if (score < -1000 * settings.resignThreshold) {
      if (++game.resignStreak >= settings.resignCount) decision = kResign;
    } else {
      game.resignStreak = 0;
    }
  }
  const int a = score < 0 ? -score : score;
  if (a <= evaluationState.drawOfferWindow && game.moveNumber >= settings.drawOfferMinMove) {
    if (++game.drawOfferStreak >= settings.drawOfferCount) {
      game.drawOfferStreak = 0;
      decision = kOffer;
    }
  } else {
    game.drawOfferStreak = 0;
  }
  if (decision == kResign) {
    if (consoleDialectWithoutIcs()) {
      frontPrintf("Tolvane resigns.\n");
      game.gameOver = 1;
    } else if (winboardDialect()) {
      frontPrintf(side == kWhite ? "0-1 {White resigns}\n" : "1-0 {Black resigns}\n");
      game.gameOver = 1;
      game.forceMode = 1;
    }
  } else if (decision == kOffer) {
    if (consoleDialectWithoutIcs())
      frontPrintf("Tolvane offers a draw.\n");
    else if (winboardDialect())
      frontPrintf("offer draw\n");
  }
}

namespace {

// The book look-ahead of a turn: whether the book has a move for the side
// to move.
bool bookHasMove(SearchContext* ctx) {
  setUpSearchRoot(ctx);
  const Move m = bookMoveAtRoot(ctx, boardState.sideToMove, game.gamePv);
  if (!m) return false;
  PvRecord& line = ctx->pvArray[2];
  line.endKind = kPvEndLeaf;
  line.length = line.depth = 1;
  line.moves[1] = m;
  return true;
}

void prompt() {
  if (!consoleDialectWithoutIcs() || game.nodebugMode) return;
  if (edition == Edition::Tolvane4)
    frontPrintf(boardState.sideToMove == kWhite ? "White(%d): " : "Black(%d): ", game.moveNumber);
  else
    frontPrintf(boardState.sideToMove == kWhite ? "White to move (%d): " : "Black to move (%d): ", game.moveNumber);
}

// The oldest build's extras after a game move (the side to move and the
// snapshot are those after it).
void runLegacyAfterGameMove() {
  if (game.legacyAfterGameMove) game.legacyAfterGameMove();
}

// The side has a legal move at ply 0.
bool hasLegalMove(SearchContext* ctx, int side) {
  Move moves[kMaxMovesPerPosition];
  return generateLegalMoves(ctx, 0, side, moves) > 0;
}

// The opponent's move.  A move that mates or stalemates ends the game by
// itself, whatever the halfmove clock: the engine's turn then says so, and
// no draw by rule comes first (mate on the hundredth reversible half-move
// is mate).
void playOpponentMove(SearchContext* ctx, Move move) {
  const int mover = boardState.sideToMove;
  playRecordedMove(ctx, move, mover);
  stampClocksOnce();
  boardState.positionSnapshot = ctx->pos;
  if (hasLegalMove(ctx, mover ^ 1) && drawnGameEnd(ctx, mover)) {
    game.gameOver = 1;
    game.thinking = 0;
    game.ponderMove = 0;
  }
  boardState.sideToMove ^= 1;
  if (boardState.sideToMove == kWhite) {
    ++game.moveNumber;
    if (game.forceMode) {
      periodBookkeeping(ctx, false);
      settings.lastBookMove = game.moveNumber;
    }
  }
  game.opponentTime -= static_cast<int32_t>((game.lineTime - game.waitStart) / 1000);
  game.opponentTime += game.increment;
  runLegacyAfterGameMove();
}

// The reply that the line of the engine's move (just played) expects: its
// second move, when that is legal here; else 0.
Move expectedReply(SearchContext* ctx, int other) {
  return game.gamePv.length > 1 && isLegalMove(ctx, 1, other, game.gamePv.moves[2]) ? game.gamePv.moves[2] : 0;
}

// The expected reply to ponder on, and the rest of the line after it as
// the text shown while pondering.
void prepareExpectedReply(SearchContext* ctx, int engine) {
  const int other = engine ^ 1;
  const bool uci = game.uciMode.load();
  game.hintPositionKey = ctx->pos.hashKey;
  game.hintSide = other;
  if (expectedReply(ctx, other)) {
    game.ponderMove = game.gamePv.moves[2];
    protocolReporter().setLineText("");
    std::snprintf(game.hintText, sizeof game.hintText, "%s",
                  uci ? formatProtocolMove(game.ponderMove) : formatSanMove(ctx, game.ponderMove, 0, other));
    if (game.gamePv.length > 2) {
      // The rest of the line, shifted down past the engine's move and the
      // reply, as text.
      makeMove(ctx, 1, game.ponderMove, other);
      int side = engine, ply = 2, made = 0;
      std::string text;
      const int length = game.gamePv.length;
      for (int k = 3; k <= length; ++k) {
        Move m = game.gamePv.moves[k];
        // The line stops at the first move that is not legal here.
        if (ply >= kScratchPly - 1 || !isLegalMove(ctx, ply, side, m)) {
          game.gamePv.length = k - 1;
          break;
        }
        game.gamePv.moves[k - 2] = m;
        char item[48];
        const int number = game.moveNumber + (engine == kWhite ? (k - 1) / 2 : k / 2);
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
        unmakeMove(ctx, ply, game.gamePv.moves[k], side);  // moves[k] now holds line move k + 2
      }
      unmakeMove(ctx, 1, game.ponderMove, other);
      protocolReporter().setLineText(text);
    }
    game.gamePv.length -= 2;
    game.gamePv.depth = std::min(game.gamePv.depth - 2, game.gamePv.length);
    if (game.gamePv.length <= 0) game.gamePv.length = game.gamePv.depth = 0;
  } else {
    protocolReporter().setLineText("");
    std::strcpy(game.hintText, " ");
    game.gamePv.length = game.gamePv.depth = 0;
    game.ponderMove = 0;
  }
}

// The engine's turn: think, then play the move, charge the clocks, record
// it, test the end of the game, resign or offer a draw, and prepare the
// expected reply.
void engineTurn(SearchContext* ctx) {
  verifyBoard(ctx);
  const bool uci = game.uciMode.load();
  if ((game.forceMode || game.gameOver) && !(!uci && game.ponderHit)) {
    // A "go" on a finished game is always answered.  Where the game can go
    // on (a draw claimed by rule, a result the interface sent, a
    // resignation) the engine plays from the position; without a legal
    // move the search finds the mate or stalemate and says it again (in
    // UCI with the "bestmove" the interface waits for).
    const bool goTurn = game.inputMove == 0 && !game.forceMode;
    if (!goTurn) return;
    game.gameOver = 0;
  }
  game.thinking = 1;
  // After a ponder hit outside UCI the ponder search's result stands.
  bool ponderResultStands = !uci && game.ponderHit;
  if (ponderResultStands) {
    game.ponderMove = 0;
  } else {
    if (uci && !game.ponderAllowed && !game.pondering && game.ponderMove && game.inputMove == game.ponderMove) {
      game.ponderHit = 1;
      frontPrintf("info depth %d seldepth %d score %s time %d nodes %d nps %d pv %s\n", game.gamePv.depth,
                  ctx->seldepth, scoreText(game.lastSearch.score), 0, 0, 0, protocolReporter().lineText().c_str());
    } else {
      game.gamePv.depth = game.gamePv.length = 0;
    }
    boardState.positionSnapshot = ctx->pos;
    game.ponderMove = 0;
    // The moves to the control are the engine's own by the game's numbers
    // (in UCI the "go" line gives them).
    if (!uci) countClockPeriodsFor(boardState.sideToMove);
    measureClockReportFor(boardState.sideToMove);
    runGameSearch(ctx, boardState.sideToMove);
    game.firstTurn = 0;
  }
  const SearchResult& found = game.lastSearch;
  const int result = found.score;
  const int engine = boardState.sideToMove;
  game.gamePv = found.line;
  if (found.clockStopped) noteMoveScore(engine, result);
  game.thinking = 0;

  const bool moved = game.gamePv.length != 0;
  if (!moved) {
    game.gameOver = 1;
    if (result == matedIn(0)) {
      printResult(boardState.sideToMove == kWhite ? "0-1 {Black mates}\n" : "1-0 {White mates}\n", "Checkmate !");
    } else {
      printResult("1/2-1/2 {stalemate}\n", "Stalemate !");
    }
    // A UCI interface waits for "bestmove" even without a legal move.
    if (uci) frontPrintf("bestmove 0000\n");
  } else {
    const Move move = game.gamePv.moves[1];
    const int64_t used = found.endMillis - found.clockStartMillis;
    char bestMoveText[16];
    std::snprintf(bestMoveText, sizeof bestMoveText, "%s", formatProtocolMove(move));
    if (!uci) {
      frontPrintf("move %s\n", formatProtocolMove(move));
      if (consoleDialectWithoutIcs() && !game.nodebugMode)
        frontPrintf("Nps: %" PRId64 "  \n", used ? found.nodes * 1000 / used : 0);
    }
    if (edition == Edition::Tolvane4) frontPrintf("My time: %s\n", clockText(game.ownTimeMillis / 100));
    // Clocks.
    ctx->newPeriodFlag = 0;
    // Charged to the millisecond, so that every copy of the clock stays in
    // step whatever dialect set it.
    setOwnClock(game.ownTimeMillis - used);
    periodBookkeeping(ctx, true);
    setOwnClock(game.ownTimeMillis + game.incrementMillis - int64_t(game.moveOverhead) * 1000);
    // The interface's report before the next move shows what the move cost
    // it beyond the engine's time, and a search timed by the clock what a
    // move made at once takes the engine.  Across a time control, and after
    // a move not timed by the clock (a fixed depth or time, an infinite
    // search, a ponder search stopped), the two clocks part.
    const bool timedByClock =
        !(game.depthLimit || game.fixedMoveTimeMillis || game.infiniteSearch || game.pondering);
    if (ctx->newPeriodFlag || !timedByClock)
      forgetExpectedClock();
    else
      expectOwnClock(engine);
    if (timedByClock) noteShortestMove(found.shortestMoveMicros, found.processorShare);
    if (uci) beginUciEngineMove(ctx);
    // Learning.
    const bool bookMove = result == kBookMoveScore;
    const bool learnBookMove = game.learningEnabled && bookMove;
    const uint32_t fromBookKey = learnBookMove ? bookKey(boardState.positionSnapshot.board) : 0;
    if (game.learningEnabled && !bookMove) appendPositionLearning(ctx, engine);
    playRecordedMove(ctx, move, engine);
    if (learnBookMove) {
      PlayedStep& step = game.history.steps.back();
      step.learnedBookMove = true;
      step.bookKey = fromBookKey;
      recordForLearning(step);
    }
    if (uci) {
      endUciEngineMove(ctx);
      game.ponderMove = expectedReply(ctx, engine ^ 1);
      const int64_t nodes = found.nodes;
      const int64_t rate = nodes * 1000 / (platform::tickMillis() - found.searchStartMillis + 1);
      if (ctx->tbHits > 0)
        frontPrintf("info nodes %" PRId64 " nps %" PRId64 " tbhits %d\n", nodes, rate, ctx->tbHits);
      else
        frontPrintf("info nodes %" PRId64 " nps %" PRId64 "\n", nodes, rate);
      if (game.ponderMove) {
        char reply[16];
        std::snprintf(reply, sizeof reply, "%s", formatProtocolMove(game.ponderMove));
        frontPrintf("bestmove %s ponder %s\n", bestMoveText, reply);
      } else {
        frontPrintf("bestmove %s\n", bestMoveText);
      }
    }
    stampClocksOnce();
    boardState.positionSnapshot = ctx->pos;
    const Position& p = ctx->pos;
    // As after the opponent's move, a mate or stalemate ends the game
    // before the draws by rule: a mate past the fifty-move mark is a mate.
    const bool replyExists = hasLegalMove(ctx, engine ^ 1);
    if (!replyExists && kingAttacked(ctx, engine ^ 1)) {
      game.gameOver = 1;
      printResult(engine == kWhite ? "1-0 {White mates}\n" : "0-1 {Black mates}\n", "Checkmate !");
    } else if (!replyExists) {
      game.gameOver = 1;
      printResult("1/2-1/2 {stalemate}\n", "Stalemate !");
    } else if (drawnGameEnd(ctx, engine)) {
      game.gameOver = 1;
    } else if (mateIsImpossible(p)) {
      if (winboardDialect() && !uci) frontPrintf("1/2-1/2 {Insufficient material}\n");
    } else if (!p.whitePawnCount && !p.blackPawnCount && p.whitePieceUnits < 5 && p.blackPieceUnits < 5) {
      // Little material, but a mate can still happen: play on without a word.
    } else if (!bookMove && !uci) {
      resignOrOfferDraw(ctx, result, engine);
    }
    if (!(uci && game.pondering)) prepareExpectedReply(ctx, engine);
  }
  if (uci) game.pondering = 0;
  // Without a move the position and its side to move stay as they are.
  if (moved) {
    boardState.sideToMove = engine ^ 1;
    if (boardState.sideToMove == kWhite) ++game.moveNumber;
    runLegacyAfterGameMove();
  }
  verifyBoard(ctx);
  const ReportedLine& last = protocolReporter().lastLine();
  if (settings.icsMode && game.xboardMode && last.depth > 0)
    frontPrintf(std::abs(last.score) > kMateBound ? "kibitz Depth : %d Value : %s PV : %s\n"
                                                  : "whisper Depth : %d Value : %s PV : %s\n",
                last.depth, scoreText(last.score), last.text.c_str());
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

// A line that asks the engine to move: in UCI every line that begins with
// "go" (as the command table reads it), elsewhere the word "go" with or
// without words after it ("go ponder" at the console), not a longer word
// such as "gotom".
bool isGoLine(const char* line, bool uci) {
  if (std::strncmp(line, "go", 2) != 0) return false;
  return uci || line[2] == 0 || line[2] == ' ' || line[2] == '\t';
}

// The move a line gives in the dialect, played for the side that can
// play it (WinBoard moves may come for the side not to move).
Move moveOfLine(SearchContext* ctx, const char* line) {
  if (!settings.icsMode && !game.xboardMode) {
    Move m = parseSanMove(ctx, line, 0, boardState.sideToMove, false);
    return m == kPromotionLetterMissing ? 0 : m;
  }
  Move m = parseCoordinateMove(ctx, line, 0, boardState.sideToMove, false);
  if (m && m != kPromotionLetterMissing) return m;
  // The other side's move, where the side to move may give the move away,
  // read without the en passant square of the side to move, which is no
  // capture of the other side's.
  const int other = boardState.sideToMove ^ 1;
  PlyState& ps = ctx->plyState[0];
  const uint8_t enPassant = ps.enPassantSquare;
  ps.enPassantSquare = 0;
  m = parseCoordinateMove(ctx, line, 0, other, false);
  ps.enPassantSquare = enPassant;
  return m && m != kPromotionLetterMissing && handMoveTo(ctx, other) ? m : 0;
}

}  // namespace

void holdLineForNextTurn() { inputState.heldLines.emplace_back(inputState.inputLine); }

int ponderOnReply(SearchContext* ctx) {
  const int s = boardState.sideToMove;
  const Position snapshot = boardState.positionSnapshot;
  // The opponent's moves, for the parsers while the search runs.
  Move* end = generateAllMoves(ctx, 0, s, boardState.preparedMoves);
  boardState.preparedMoveCount = static_cast<int>(end - boardState.preparedMoves);
  game.pondering = 1;
  // Play the expected reply.
  const Move reply = game.ponderMove;
  makeMove(ctx, 0, reply, s);
  boardState.positionSnapshot = ctx->pos;
  // A book answer makes pondering pointless.
  if (game.moveNumber <= settings.lastBookMove + 2 && bookMoveAtRoot(ctx, s ^ 1, game.gamePv)) {
    game.pondering = 0;
    unmakeMove(ctx, 0, reply, s);
    game.ponderMove = 0;
    boardState.positionSnapshot = snapshot;
    return 0;
  }
  // Repetitions through the expected reply count.
  const bool keyAdded = ctx->gameKeyCount + 1 < kGameKeyCapacity;
  if (keyAdded) ctx->gameKeys[++ctx->gameKeyCount] = ctx->pos.hashKey;
  if (settings.whisperLevel) protocolReporter().blankLastLine();
  char hint[] = "hint";
  executeCommandLine(ctx, hint);
  // Think for the engine, on the clock of its move after the reply.
  countClockPeriodsFor(s ^ 1);
  measureClockReportFor(s ^ 1);
  runGameSearch(ctx, s ^ 1);
  // Back to the game position.
  if (keyAdded) --ctx->gameKeyCount;
  game.pondering = 0;
  if (!stopRequested()) game.ponderFinished = 1;
  unmakeMove(ctx, 0, reply, s);
  boardState.positionSnapshot = snapshot;
  if (game.ponderHit) return 1;
  if (game.ponderFinished) game.ponderMove = 0;
  return 0;
}

void runGameLoop() {
  SearchContext* ctx = &mainContext();
  for (;;) {
    // A new turn.
    game.waitStart = platform::tickMillis();
    game.ponderHit = 0;
    game.ponderFinished = 0;
    boardState.positionSnapshot = ctx->pos;
    bool inBook = bookHasMove(ctx);
    if (inBook) game.ponderMove = 0;
    for (;;) {
      // Pondering on the expected reply while the opponent thinks.
      boardState.positionSnapshot = ctx->pos;
      const bool uci = game.uciMode.load();
      if (!uci && game.ponderAllowed && !game.ponderFinished && !inBook && !game.gameOver && !game.forceMode &&
          !game.firstTurn && game.ponderMove && inputState.heldLines.empty())
        ponderOnReply(ctx);
      // The line of this turn: a held one, or one read.
      if (!uci && game.ponderHit) {
        // The poll took the expected move: it is played below.
      } else if (!inputState.heldLines.empty()) {
        std::snprintf(inputState.inputLine, kInputLineSize, "%s", inputState.heldLines.front().c_str());
        inputState.heldLines.pop_front();
      } else {
        inputState.inputLine[0] = 0;
        prompt();
        if (readInputLine(true, inputState.inputLine) != 1)
          quitEngine();  // the end of input ends the game as "end" does
      }
      if (isGoLine(inputState.inputLine, uci)) {
        // Before the line's clocks are read for the side to move there.
        if (uci) returnToUciPosition(ctx);
        game.forceMode = 0;
        game.gamePv.depth = game.gamePv.length = 0;
        if (!uci) clearSearchMemory(ctx);
        stampClocksOnce();
        if (!uci) std::strcpy(inputState.inputLine, "go");
      }
      // A ponder hit, or the line through the interpreter.
      if (!uci && game.ponderHit) {
        game.inputMove = game.ponderMove;
        break;
      }
      game.lineTime = platform::tickMillis();
      if (!inputState.inputLine[0]) continue;
      int r = executeCommandLine(ctx, inputState.inputLine);
      if (r != kNotACommand) continue;
      // Not a command: "go", or a move.
      if (!uci && game.ponderHit) {
        game.inputMove = game.ponderMove;
        break;
      }
      if (isGoLine(inputState.inputLine, uci)) {
        game.inputMove = 0;
        break;
      }
      game.inputMove = moveOfLine(ctx, inputState.inputLine);
      if (game.inputMove) break;
      // A move the engine cannot play is answered, so that the interface
      // sees that the boards differ (at the console every such line).
      if (!uci && (consoleDialectWithoutIcs() ? true : looksLikeMove(inputState.inputLine)))
        frontPrintf("Illegal move: %s\n", inputState.inputLine);
      inBook = bookHasMove(ctx);  // not usable: the turn starts over
      if (inBook) game.ponderMove = 0;
    }
    if (game.inputMove)
      playOpponentMove(ctx, game.inputMove);
    else
      setUpSearchRoot(ctx);
    engineTurn(ctx);
    endOfTurn(ctx);
  }
}
