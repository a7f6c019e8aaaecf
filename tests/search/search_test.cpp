// The search as the front end drives it: think on a game position.
#include <cstring>

#include "search/movepick.h"
#include "book/book.h"
#include "tablebases/egtb_probe.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

using Search = SearchTest;

TEST_F(Search, MatesScoreByDistanceAndPlayTheMatingMove) {
  struct Case {
    const char* fen;
    int depth;
    int score;
    const char* move;
  } cases[] = {
      {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1", 3, 65534, "d1d8"},
      {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 3, 65534, "h5f7"},
      {"r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 1", 5, 65532, "d5f6"},
      {"2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1", 5, 65532, "g3g6"},
      {"5k2/6pp/p1qN4/1p1p4/3P4/2PKP2Q/PP3r2/3R4 b - - 0 1", 5, 65532, "c6c4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SetUp();
    SearchContext* ctx = gameFromFen(c.fen);
    game.depthLimit = c.depth;
    EXPECT_EQ(thinkFor(boardState.sideToMove), c.score);
    EXPECT_EQ(searchRecord.mateScoreFound, c.score);
    EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), c.move);
  }
}

TEST_F(Search, MatedAndStalematedRoots) {
  SearchContext* ctx = gameFromFen("7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
  EXPECT_EQ(thinkFor(kBlack), -65536);
  EXPECT_EQ(searchRecord.resultScore, -65535);
  EXPECT_EQ(ctx->pvArray[1].length, 0);

  ctx = gameFromFen("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1");
  settings.drawScore = 19;
  EXPECT_EQ(thinkFor(kBlack), 19);
  EXPECT_EQ(searchRecord.resultScore, 19);
  EXPECT_EQ(ctx->pvArray[1].length, 0);
}

TEST_F(Search, DrawsAgainstTheGameHistory) {
  // White, a queen down with nothing to capture, saves itself by the
  // fifty-move rule or by repeating a position of the game.
  SearchContext* ctx = gameFromFen("7k/8/8/8/8/8/q7/6K1 w - - 0 80");
  ctx->plyState[0].halfmoveClock = ctx->plyState[1].halfmoveClock = 99;
  game.depthLimit = 4;
  EXPECT_EQ(thinkFor(kWhite), -31);

  ctx = gameFromFen("7k/8/8/8/8/8/q7/6K1 w - - 0 80");
  playGame(ctx, {"g1h1", "a2b2", "h1g1", "b2a2"});
  game.depthLimit = 4;
  EXPECT_EQ(thinkFor(kWhite), -31);
  EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "g1h1");

  // A checkmate on the hundredth half-move is a mate, not a draw.
  ctx = gameFromFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 80");
  ctx->plyState[0].halfmoveClock = ctx->plyState[1].halfmoveClock = 99;
  game.depthLimit = 3;
  EXPECT_EQ(thinkFor(kWhite), 65534);
}

// An ending the draw recognizer knows is scored with the engine's own draw
// value: with the defending king on f8 the h-pawn cannot queen, however
// much the evaluation likes it.
TEST_F(Search, ARecognizedDrawScoresTheEnginesDrawValue) {
  SearchContext* ctx = gameFromFen("7K/5k1P/8/8/8/8/8/8 b - - 0 1");
  settings.drawScore = 19;
  game.depthLimit = 1;
  EXPECT_EQ(thinkFor(kBlack), 19);
  EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "f7f8");
}

TEST_F(Search, IsDrawnRules) {
  SearchContext* ctx = gameFromFen("7k/8/8/8/8/8/8/5BK1 w - - 0 1");
  makeMove(ctx, 1, makeMoveWord(G1, H1, kKing), kWhite);
  EXPECT_EQ(isDrawn(ctx, 2, kBlack), kNotDrawn);  // bare material counts only from ply 3
  makeMove(ctx, 2, makeMoveWord(H8, G8, kKing), kBlack);
  EXPECT_EQ(isDrawn(ctx, 3, kWhite), kDrawnByRepetitionOrMaterial);
  ctx->plyState[3].halfmoveClock = 100;
  EXPECT_EQ(isDrawn(ctx, 3, kWhite), kDrawnByFiftyMoves);
  unmakeMove(ctx, 2, makeMoveWord(H8, G8, kKing), kBlack);
  unmakeMove(ctx, 1, makeMoveWord(G1, H1, kKing), kWhite);
  EXPECT_EQ(isDrawn(ctx, 1, kWhite), kNotDrawn);
}

TEST_F(Search, ThinkLeavesTheGamePositionAsItFoundIt) {
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
      "r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1",
  };
  for (const char* fen : fens) {
    SCOPED_TRACE(fen);
    SearchContext* ctx = gameFromFen(fen);
    playGame(ctx, {});
    const Position before = ctx->pos;
    PlyState states[2] = {ctx->plyState[0], ctx->plyState[1]};
    const int keyCount = ctx->gameKeyCount;
    std::vector<uint64_t> keys(ctx->gameKeys, ctx->gameKeys + keyCount + 1);
    const int side = boardState.sideToMove;
    game.depthLimit = 5;
    thinkFor(side);
    EXPECT_EQ(std::memcmp(&before, &ctx->pos, sizeof(Position)), 0);
    EXPECT_EQ(std::memcmp(states, ctx->plyState, sizeof states), 0);
    EXPECT_EQ(ctx->gameKeyCount, keyCount);
    EXPECT_TRUE(std::equal(keys.begin(), keys.end(), ctx->gameKeys));
    EXPECT_TRUE(boardConsistent(ctx));
  }
}

TEST_F(Search, WellKnownTacticsSolvedAtModestDepth) {
  struct Case {
    const char* fen;
    int depth;
    const char* move;
    int atLeast;
  } cases[] = {
      {"rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq - 0 1", 5, "g4e3", 4000},
      {"r4q1k/p2bR1rp/2p2Q1N/5p2/5p2/2P5/PP3PPP/R5K1 w - - 0 1", 5, "e7f7", 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    SearchContext* ctx = gameFromFen(c.fen);
    game.depthLimit = c.depth;
    EXPECT_GE(thinkFor(boardState.sideToMove), c.atLeast);
    EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), c.move);
  }
}

TEST_F(Search, ASingleLegalMoveStopsAfterDepthFive) {
  SearchContext* ctx = gameFromFen("7k/8/8/8/8/8/1q6/K7 w - - 0 1");
  thinkFor(kWhite);
  EXPECT_EQ(searchRecord.iterationDepth, 6);
  EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "a1b2");
}

TEST_F(Search, OneThreadSearchesAreReproducible) {
  const char* fen = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
  int64_t nodes[2];
  Move moves[2];
  for (int run = 0; run < 2; ++run) {
    SetUp();
    SearchContext* ctx = gameFromFen(fen);
    game.clockMillis = platform::tickMillis;
    game.depthLimit = 6;
    thinkFor(kWhite);
    nodes[run] = searchedNodes(ctx);
    moves[run] = rootMoveOf(ctx);
  }
  EXPECT_EQ(nodes[0], nodes[1]);
  EXPECT_EQ(moves[0], moves[1]);
}

TEST(SearchWindows, AspirationWindowSequence) {
  // From the previous search's score f: +-(|f >> 3| + 320).
  SearchWindow w = startWindow(1000);
  EXPECT_EQ(w.alpha, 555);
  EXPECT_EQ(w.beta, 1445);
  w = startWindow(-1000);
  EXPECT_EQ(w.alpha, -1445);
  EXPECT_EQ(w.beta, -555);
  // Fail highs widen beta by 1, 2, 4, 8 and 16 steps, then open it.
  int beta = 1000;
  const int expected[] = {1320, 1960, 3240, 5800, 10920, 65537};
  for (int n = 1; n <= 6; ++n) {
    beta = widenAfterFailHigh(beta, 320, n);
    EXPECT_EQ(beta, expected[n - 1]) << n;
  }
  EXPECT_EQ(widenAfterFailHigh(65000, 320, 2), 65537);
  // Fail lows lower alpha by one step, then by two.
  w = widenAfterFailLow({0, 640, 320}, 1);
  EXPECT_EQ(w.alpha, -320);
  EXPECT_EQ(w.beta, 640);
  w = widenAfterFailLow(w, 2);
  EXPECT_EQ(w.alpha, -960);
  // Below -20000 the window runs from -65136 to the lowered alpha + 300;
  // below -65136 it is the window of being mated.
  w = widenAfterFailLow({-19900, -19000, 320}, 1);
  EXPECT_EQ(w.alpha, -65136);
  EXPECT_EQ(w.beta, -19920);
  w = widenAfterFailLow({-65100, -64000, 320}, 1);
  EXPECT_EQ(w.alpha, -65535);
  EXPECT_EQ(w.beta, -65136);
  // The next iteration: (|(v - previous) / 2| + |v / 20| + 320) down to a
  // multiple of 32 on either side of v.
  w = nextIterationWindow(1000, 0);
  EXPECT_EQ(w.step, 864);
  EXPECT_EQ(w.alpha, 136);
  EXPECT_EQ(w.beta, 1864);
  w = nextIterationWindow(65534, 65534);
  EXPECT_EQ(w.beta, 65537);
  w = nextIterationWindow(-65200, 0);
  EXPECT_EQ(w.alpha, -65535);
  EXPECT_EQ(w.beta, -65136);
}

TEST_F(Search, AWrongStartWindowStillFindsTheTactic) {
  // The previous search's score is far off: the first iterations fail low
  // (or high) and widen until the value is found.
  for (int f : {30000, -30000, 6000}) {
    SCOPED_TRACE(f);
    SetUp();
    SearchContext* ctx = gameFromFen("rnbqkb1r/pppp1ppp/8/4P3/6n1/7P/PPPNPPP1/R1BQKBNR b KQkq - 0 1");
    game.finalScore = f;
    game.gamePv.depth = 4;
    game.gamePv.length = 0;
    game.depthLimit = 6;
    EXPECT_GE(thinkFor(kBlack), 4000);
    EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "g4e3");
  }
}

int partialLine() { return 1; }
// The poll at the start of the first iteration stops the search (the
// front end's "stop" arriving at once).
void stopAtOnce() { searchRecord.abortSearch = 1; }

TEST_F(Search, EarlyStopPlaysThePreviousLineOnlyWhenItsMoveIsARootMove) {
  // A previous line with an unplayable second move: the replay stops there
  // and the line is cut.
  SearchContext* ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  game.uciMode = 1;
  game.pondering = 1;
  searchInputs.input.pollInput = stopAtOnce;
  game.gamePv.depth = 8;
  game.gamePv.length = 3;
  game.gamePv.moves[1] = parseCoordinateMove(ctx, "f1b5", 1, kWhite, false);
  game.gamePv.moves[2] = makeMoveWord(E8, E6, kKing);  // no such move
  game.gamePv.moves[3] = makeMoveWord(B5, C6, kBishop, kKnight);
  thinkFor(kWhite);
  EXPECT_LT(searchedNodes(ctx), 200);
  EXPECT_EQ(lineText(ctx, ctx->pvArray[1]), "f1b5");

  // A first move that is no legal move here gives way to a root move.
  ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  game.gamePv.depth = 8;
  game.gamePv.length = 2;
  game.gamePv.moves[1] = makeMoveWord(D1, H5, kQueen);  // blocked by the knight on f3
  game.gamePv.moves[2] = makeMoveWord(G8, F6, kKnight);
  thinkFor(kWhite);
  ASSERT_EQ(ctx->pvArray[1].length, 1);
  const Move played = rootMoveOf(ctx);
  bool isRootMove = false;
  for (int i = 0; i < rootMoveCount(ctx); ++i) isRootMove |= rootMoves(ctx)[i] == played;
  EXPECT_TRUE(isRootMove);
  EXPECT_NE(played, game.gamePv.moves[1]);
}

// While a search runs, the table commands find the tables in use.
bool tablesSurvived = false;
void clearTablesDuringSearch() {
  HashEntry* used = nullptr;
  for (int64_t i = 0; i < hashTables.hashEntries && !used; ++i) {
    HashEntry* slot = depthPreferredEntry(kWhite, static_cast<uint64_t>(i));
    if (slot && readHashEntry(*slot).word1) used = slot;
  }
  clearHash();
  const bool resized = resizeHashTables(14);
  tablesSurvived = used && readHashEntry(*used).word1 != 0 && !resized && hashTables.hashEntries == (1 << 16);
  searchRecord.abortSearch = 1;
}

TEST_F(Search, TableCommandsDoNothingWhileASearchRuns) {
  gameFromFen("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
  searchInputs.input.partialLineBuffered = partialLine;
  searchInputs.input.pollInput = clearTablesDuringSearch;
  settings.npsEstimate = 0;
  thinkFor(kWhite);
  EXPECT_TRUE(tablesSurvived);
  EXPECT_TRUE(resizeHashTables(16));  // once the search is over they can change
}

TEST_F(Search, MultiPvPrintsNumberedSortedLinesAndPlaysTheTopOne) {
  // Mate in one, a queen to win and a rook to win.
  SearchContext* ctx = gameFromFen("6k1/5ppp/8/r7/8/2q5/5PPP/2RR2K1 w - - 0 1");
  game.uciMode = 1;
  settings.multiPv = 3;
  settings.pvOutputNodes = 0;
  game.depthLimit = 6;
  const int score = thinkFor(kWhite);
  EXPECT_EQ(score, 65534);
  EXPECT_STREQ(formatCoordinateMove(rootMoveOf(ctx)), "d1d8");
  // Every group printed at depth 6 begins with that iteration's lines
  // (those of depth 5 stand in for the moves it has not reached yet),
  // numbered from 1 and sorted by score; the last line printed is not the
  // best one.
  std::vector<int> scores;
  int expectedNumber = 1;
  std::string last;
  for (const std::string& line : outputLines()) {
    if (line.rfind("info multipv ", 0) != 0 || line.find(" depth 6 ") == std::string::npos) continue;
    last = line;
    int number = std::atoi(line.c_str() + 13);
    if (number == 1) {
      scores.clear();
      expectedNumber = 1;
    }
    EXPECT_EQ(number, expectedNumber++) << line;
    size_t at = line.find(" score ");
    ASSERT_NE(at, std::string::npos);
    std::string s = line.substr(at + 7);
    int value = s.rfind("mate ", 0) == 0 ? 100000 - std::atoi(s.c_str() + 5) : std::atoi(s.c_str() + 3);
    if (!scores.empty()) {
      EXPECT_LE(value, scores.back()) << line;
    }
    scores.push_back(value);
    EXPECT_EQ(line.find("depth "), number < 10 ? 15u : 16u) << line;
  }
  EXPECT_EQ(scores.size(), 3u);
  EXPECT_EQ(last.find("pv  d1d8"), std::string::npos) << last;
}

TEST_F(Search, UciPonderSearchAtItsDepthLimitWaitsAndExecutesWaitingLines) {
  // "go ponder" with a depth limit: the search ends its iterations, then
  // answers "isready" and keeps waiting until "stop".
  gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  game.uciMode = 1;
  game.pondering = 1;
  game.depthLimit = 3;
  useScriptedInput();
  script().lines = {"isready"};
  script().stopAfterEmptyPolls = 20;
  thinkFor(kWhite);
  EXPECT_TRUE(script().stopInjected);
  ASSERT_EQ(script().executed.size(), 2u);
  EXPECT_EQ(script().executed[0], "isready");
  EXPECT_EQ(script().executed[1], "stop");
  EXPECT_NE(output().find("readyok\n"), std::string::npos);
  EXPECT_EQ(searchRecord.iterationDepth, 3);
}

TEST_F(Search, UciPonderHitReleasesTheWaitingSearch) {
  SearchContext* ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNB1KB1R w KQkq - 2 3");
  game.uciMode = 1;
  game.pondering = 1;
  game.depthLimit = 2;
  useScriptedInput();
  script().lines = {"ponderhit"};
  thinkFor(kWhite);
  EXPECT_EQ(game.pondering, 0);
  EXPECT_EQ(game.ponderHit, 1);
  EXPECT_FALSE(searchRecord.abortSearch.load());
  EXPECT_EQ(ctx->pvArray[1].length >= 1, true);
}

TEST_F(Search, UciInfiniteSearchThatEndsByItselfWaitsForStop) {
  // A single legal move ends the search after depth 5; under "go
  // infinite" the move is held until "stop".
  gameFromFen("7k/8/8/8/8/8/1q6/K7 w - - 0 1");
  game.uciMode = 1;
  game.infiniteSearch = 1;
  useScriptedInput();
  script().lines = {"isready"};
  script().stopAfterEmptyPolls = 20;
  thinkFor(kWhite);
  EXPECT_TRUE(script().stopInjected);
  EXPECT_NE(output().find("readyok\n"), std::string::npos);

  // A mate found on a running clock ends the search by itself too.
  SetUp();
  gameFromFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  game.uciMode = 1;
  game.infiniteSearch = 1;
  game.clockStarted = 1;
  searchRecord.mateScoreFound = 65534;
  game.movesToGo = 3;
  game.ownTime = 864000;
  useScriptedInput();
  script().stopAfterEmptyPolls = 5;
  EXPECT_EQ(thinkFor(kWhite), 65534);
  EXPECT_TRUE(script().stopInjected);
}

TEST_F(Search, PonderingOnTheExpectedReply) {
  // A ponder search that ends by itself forgets the expected reply and
  // leaves the game position as it was.
  SearchContext* ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3");
  boardState.sideToMove = kBlack;
  const Position before = ctx->pos;
  const int keyCount = ctx->gameKeyCount;
  const size_t played = game.history.played, steps = game.history.steps.size();
  game.ponderMove = parseCoordinateMove(ctx, "g8f6", 0, kBlack, false);
  game.depthLimit = 3;
  EXPECT_EQ(ponderOnReply(ctx), 0);
  EXPECT_EQ(game.ponderMove, 0u);
  EXPECT_EQ(game.ponderFinished, 1);
  EXPECT_EQ(game.pondering, 0);
  EXPECT_EQ(std::memcmp(&before, &ctx->pos, sizeof(Position)), 0);
  EXPECT_EQ(ctx->gameKeyCount, keyCount);
  // The reply pondered on is no move of the game.
  EXPECT_EQ(game.history.played, played);
  EXPECT_EQ(game.history.steps.size(), steps);

  // The expected reply arriving turns the search into the engine's own.
  ctx = gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 3 3");
  game.ponderMove = parseCoordinateMove(ctx, "g8f6", 0, kBlack, false);
  game.ponderFinished = 0;
  game.ponderHit = 0;
  game.uciMode = 0;
  game.depthLimit = 0;
  searchInputs.input.partialLineBuffered = partialLine;
  searchInputs.input.pollInput = [] {
    game.ponderHit = 1;
    game.pondering = 0;
    game.depthLimit = 4;
    ponderHit(game.clockMillis());
    setSearchLimits(gameSearchLimits());
  };
  settings.npsEstimate = 0;
  EXPECT_EQ(ponderOnReply(ctx), 1);
  EXPECT_GE(ctx->pvArray[1].length, 1);
  EXPECT_EQ(std::memcmp(&before, &ctx->pos, sizeof(Position)), 0);
}

}  // namespace
}  // namespace searchtest
