// The lines printed while the engine thinks, in each dialect, with a
// frozen clock.
#include <sstream>

#include "search/report.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

// Splits on runs of whitespace, so the doubled space in some expected lines makes no empty word,
// and each word returned has at least one character.
std::vector<std::string> words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}
// One leading minus is allowed, and at least one digit must follow: "-31" passes, while "-" alone
// fails because i is 1 and the size is 1.
bool isNumber(const std::string& w) {
  size_t i = w[0] == '-' ? 1 : 0;
  return i < w.size() && w.find_first_not_of("0123456789", i) == std::string::npos;
}
// The length is tested first, so the indexing of w[0] to w[4] stays in range. A promotion piece
// must be a capital: "e7e8Q" passes, "e7e8q" does not.
bool isMoveText(const std::string& w) {
  return (w.size() == 4 || (w.size() == 5 && std::string("QRBN").find(w[4]) != std::string::npos)) &&
         w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8' && w[2] >= 'a' && w[2] <= 'h' && w[3] >= '1' &&
         w[3] <= '8';
}
// "info depth N seldepth N score (cp|mate) N [bound] time 0 nodes N nps N pv moves..."
bool isInfoLine(const std::string& line) {
  std::vector<std::string> w = words(line);
  size_t i = 0;
  // Both helpers step past the word they look at even when it does not match. That is harmless
  // because the && chains stop at the first false and the function then returns.
  auto word = [&](const char* text) { return i < w.size() && w[i++] == text; };
  auto number = [&] { return i < w.size() && isNumber(w[i++]); };
  if (!(word("info") && word("depth") && number() && word("seldepth") && number() && word("score"))) return false;
  if (i >= w.size() || (w[i] != "cp" && w[i] != "mate")) return false;
  ++i;
  if (!number()) return false;
  // The bound is optional, so i moves on only when one is there. No tbhits field is accepted
  // between nps and pv.
  if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound")) ++i;
  if (!(word("time") && word("0") && word("nodes") && number() && word("nps") && number() && word("pv"))) return false;
  // A line that stops at "pv" is refused; without this test the loop below would accept it with no
  // moves at all.
  if (i == w.size()) return false;
  for (; i < w.size(); ++i)
    if (!isMoveText(w[i])) return false;
  return true;
}

class Report : public SearchTest {
 protected:
  // A root line from coordinate texts, with its first move made at ply 1 as
  // reportPv expects, and the counters a search would have.
  SearchContext* rootLine(const char* fen, std::initializer_list<const char*> moves) {
    SearchContext* ctx = gameFromFen(fen);
    searchRecord.engineSide = boardState.sideToMove;
    buildRootMoves(ctx, boardState.sideToMove, game.gamePv);
    PvRecord& line = ctx->pvArray[2];
    line = PvRecord{};
    int side = boardState.sideToMove, ply = 1;
    for (const char* text : moves) {
      // Each text is parsed in the position left by the moves before it, so every move has to be
      // made before the next is read. The slots of line.moves are numbered by ply from 1; slot 0
      // stays empty.
      Move m = parseCoordinateMove(ctx, text, ply, side, false);
      EXPECT_NE(m, 0u) << text;
      line.moves[ply] = m;
      makeMove(ctx, ply, m, side);
      ++ply;
      side ^= 1;
    }
    line.length = ply - 1;
    // Takes back from the last ply down to ply 2 and leaves ply 1 on the board. Odd plies belong
    // to the root side and even ones to its opponent, so a three-move line undoes ply 3 for the
    // root side, then ply 2 for the other.
    for (int p = ply - 1; p >= 2; --p)
      unmakeMove(ctx, p, line.moves[p], (p & 1) ? boardState.sideToMove : boardState.sideToMove ^ 1);
    ctx->currentMove[1] = line.moves[1];
    rootMade = true;
    searchRecord.iterationDepth = 7;
    ctx->seldepth = 9;
    // The reports show the sum with quiesceNodes: 123456 + 1000 = 124456.
    ctx->nodes = 123456;
    ctx->quiesceNodes = 1000;
    ctx->tbHits = 0;
    searchRecord.clockStart = searchRecord.searchStart = 100000;
    // 1200 ms after the start. The nps expected below comes from dividing by one millisecond more:
    // 124456 * 1000 / 1201 = 103626, where 1200 would give 103713.
    frozenTick() = 101200;  // 1.2 seconds in
    return ctx;
  }
  // reportPv leaves the root move made, as it found it.
  void takeBackRoot() {
    SearchContext* ctx = &mainContext();
    // The flag lets this be called twice: a test may take the move back itself, and TearDown then
    // only checks the board again.
    if (rootMade) unmakeMove(ctx, 1, ctx->currentMove[1], boardState.sideToMove);
    rootMade = false;
    EXPECT_TRUE(boardConsistent(ctx));
  }
  void TearDown() override { takeBackRoot(); }
  // True while the move in currentMove[1] stands on the board. A test that makes its root move by
  // hand must set it, or that move is not undone.
  bool rootMade = false;
};

TEST_F(Report, ExactLinesInEachDialect) {
  struct Case {
    int uci, xboard;
    const char* fen;
    int score;
    const char* expected;
  } cases[] = {
      {1, 0, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 65534,
       "info depth 7 seldepth 9 score mate 01 time 1200 nodes 124456 nps 103626 pv  h5f7\n"},
      {0, 1, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 65534,
       " 7  32766   120     124456      1. Qxf7#\n"},
      {0, 0, "r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", 65534,
       "07/09   0:01   Mate  1. Qxf7#\n"},
  };
  for (const Case& c : cases) {
    // The framework runs SetUp once per test, so it is repeated here to give each dialect its own
    // start; the comparison below is with the whole output.
    SetUp();
    game.uciMode = c.uci;
    game.xboardMode = c.xboard;
    SearchContext* ctx = rootLine(c.fen, {"h5f7"});
    // The side passed is the one to move after the root move, hence Black for a White root. The
    // last argument is a bound: a score below it is printed as exact, one that reaches it as a
    // fail high.
    reportPv(ctx, kBlack, c.score, c.score + 1);
    EXPECT_EQ(output(), c.expected);
    EXPECT_EQ(protocolReporter().lastLine().score, c.score);
    EXPECT_EQ(protocolReporter().lastLine().depth, 7);
    takeBackRoot();
  }
}

TEST_F(Report, MoveNumbersAndScoresOfLongerLines) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  SearchContext* ctx = rootLine(start, {"e2e4", "e7e5", "g1f3"});
  // Set after the line is built, and it overrides the 1 in the FEN: the first move is numbered 12
  // and White's next one 13.
  game.moveNumber = 12;
  reportPv(ctx, kBlack, 1234, 5000);
  EXPECT_EQ(output(), "07/09   0:01   1.23  12. e4 e5 13. Nf3\n");
  EXPECT_STREQ(protocolReporter().lastLine().text.c_str(), " 12. e4 e5 13. Nf3");
  takeBackRoot();

  // Black at the root; WinBoard scores in centipawns.
  output().clear();
  game.xboardMode = 1;
  game.moveNumber = 1;
  ctx = rootLine("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", {"e7e5", "g1f3", "b8c6"});
  // The tenth is cut towards zero: -345 is expected as -34, not -35.
  reportPv(ctx, kWhite, -345, 5000);
  EXPECT_EQ(output(), " 7  -34     120     124456      1. ... e5 2. Nf3 Nc6\n");
  takeBackRoot();

  // UCI with more nodes than 32 bits hold.
  output().clear();
  game.uciMode = 1;
  ctx = rootLine(start, {"d2d4"});
  // Each counter fits a signed 32-bit integer, whose maximum is 2147483647, but their sum,
  // 4294966000, does not. The rate is taken from the full sum too: 4294966000 * 1000 / 1201 =
  // 3576158201.
  ctx->nodes = ctx->quiesceNodes = 2147483000;
  // A count above zero brings the tbhits field into the line; the earlier cases leave it at 0 and
  // expect no such field.
  ctx->tbHits = 3;
  reportPv(ctx, kBlack, -31, 5000);
  EXPECT_EQ(output(), "info depth 7 seldepth 9 score cp 0 time 1200 nodes 4294966000 nps 3576158201 tbhits 3 pv  d2d4\n");
}

TEST_F(Report, AFailHighIsAnnouncedAndTheOldLineKeptUntilRefuted) {
  const char* start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
  game.uciMode = 1;
  SearchContext* ctx = rootLine(start, {"e2e4", "e7e5"});
  // A copy, not a reference, because the fail high below overwrites pvArray[2] with the new move
  // alone.
  const PvRecord old = ctx->pvArray[2];
  // The text in force is still that of another position (what the game
  // loop left of the last search's line): what is shown again after a
  // refutation is the line kept, as its moves stand.
  protocolReporter().setLineText(" g1f3 g8f6");
  // d2d4 fails high.
  takeBackRoot();
  const Move d4 = parseCoordinateMove(ctx, "d2d4", 1, kWhite, false);
  ctx->currentMove[1] = d4;
  searchRecord.currmoveMove = d4;
  searchRecord.currmoveNumber = 3;
  makeMove(ctx, 1, d4, kWhite);
  // Parsed only once d2d4 is on the board, since it is Black's answer at ply 2. It is printed
  // after d2d4 but does not become part of pvArray[2].
  searchRecord.replyMove = parseCoordinateMove(ctx, "d7d5", 2, kBlack, false);
  rootMade = true;
  // A score equal to the bound already counts as a fail high, hence "lowerbound"; 400 is printed
  // as cp 40.
  reportPv(ctx, kBlack, 400, 400);
  EXPECT_EQ(output(),
            "info currmove d2d4 currmovenumber 3\n"
            "info depth 7 seldepth 9 score cp 40 lowerbound time 1200 nodes 124456 nps 103626 pv  d2d4  d7d5\n");
  EXPECT_EQ(searchRecord.failHighPending, 1);
  EXPECT_EQ(lineText(ctx, ctx->pvArray[2]), "d2d4");
  EXPECT_EQ(lineText(ctx, searchRecord.savedPv), "e2e4 e7e5");
  EXPECT_EQ(rootMoves(ctx)[0], d4);  // the announced move goes to the front
  // Refuted (the search has taken the move back): the old line comes
  // back, and is printed again.
  output().clear();
  takeBackRoot();
  // restoreSavedPv is given no side, so the root side is put in the request before the call.
  searchRecord.request.side = kWhite;
  restoreSavedPv(ctx, 120);
  EXPECT_EQ(searchRecord.failHighPending, 0);
  EXPECT_EQ(lineText(ctx, ctx->pvArray[2]), lineText(ctx, old));
  EXPECT_EQ(rootMoves(ctx)[0], old.moves[1]);
  EXPECT_EQ(output(), "info depth 7 seldepth 9 score cp 12 time 1200 nodes 124456 nps 103626 pv  e2e4 e7e5\n");

  // Console: the move with its number.
  takeBackRoot();
  SetUp();
  SearchContext* c2 = rootLine(start, {"e2e4"});
  // The line was built only for the counters and the clock; its e2e4 has to come off before g1f3
  // can be made at ply 1.
  takeBackRoot();
  const Move nf3 = parseCoordinateMove(c2, "g1f3", 1, kWhite, false);
  c2->currentMove[1] = nf3;
  makeMove(c2, 1, nf3, kWhite);
  rootMade = true;
  // 250 is above the bound of 100, so this is a fail high as well, but the console line carries no
  // word for it. The number is only printed: the text kept is "Nf3".
  reportPv(c2, kBlack, 250, 100);
  EXPECT_EQ(output(), "07/09   0:01   0.25  1. Nf3\n");
  EXPECT_STREQ(protocolReporter().lastLine().text.c_str(), "Nf3");
}

TEST_F(Report, TheHashExtensionStopsAtTheLastSlot) {
  // Sixty-four plies of distinct moves to new positions stored along a
  // line from the start position: the line ends at slot 63.
  SearchContext* ctx = gameFromFen("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1");
  game.uciMode = 1;
  settings.multiPv = 2;
  buildRootMoves(ctx, kWhite, game.gamePv);
  std::vector<Move> line;
  // Starts with the root's own key, so the line cannot come back to the start position either.
  std::vector<uint64_t> seen{ctx->pos.hashKey};
  int side = kWhite;
  for (int ply = 1; ply <= 64; ++ply) {
    std::vector<Move> moves(kMaxMovesPerPosition);
    Move* end = generateAllMoves(ctx, ply, side, moves.data());
    Move chosen = 0;
    for (Move* m = moves.data(); m < end && !chosen; ++m) {
      if (moveCaptured(*m) == kKing || std::find(line.begin(), line.end(), *m) != line.end()) continue;
      makeMove(ctx, ply, *m, side);
      // The generated moves may leave the mover's king attacked, so each is tried on the board. It
      // is kept only if it is legal and its position is new; a repeated position would have its
      // stored move replaced by a later one.
      bool fresh = !kingAttacked(ctx, side) && std::find(seen.begin(), seen.end(), ctx->pos.hashKey) == seen.end();
      unmakeMove(ctx, ply, *m, side);
      if (fresh) chosen = *m;
    }
    ASSERT_NE(chosen, 0u);
    // Stored before the move is made, so that it belongs to the position it is played from.
    storeHashMove(ctx, side, chosen);
    makeMove(ctx, ply, chosen, side);
    seen.push_back(ctx->pos.hashKey);
    line.push_back(chosen);
    side ^= 1;
  }
  // After 64 plies side is White again, so it is flipped before each unmake: ply 64 was Black's.
  // Ply 1 stays made, as reportPv expects.
  for (int ply = 64; ply >= 2; --ply) {
    side ^= 1;
    unmakeMove(ctx, ply, line[ply - 1], side);
  }
  ctx->currentMove[1] = line[0];
  PvRecord& root = ctx->pvArray[2];
  root = PvRecord{};
  // The line handed over holds one move and is marked as ending in the hash table; the other 62
  // have to come from the moves stored above.
  root.endKind = kPvEndHashExact;
  root.length = 1;
  root.moves[1] = line[0];
  searchRecord.iterationDepth = 7;
  settings.pvOutputNodes = 0;
  // The iteration before's line of another root move stands in for line
  // 2, so that the list is whole and shown.
  searchRecord.previousMultiPvCount = 1;
  searchRecord.previousMultiPvList[0].line.length = 1;
  // Must differ from line[0], or the list would hold the same root move twice.
  const Move other = rootMoves(ctx)[0] == line[0] ? rootMoves(ctx)[1] : rootMoves(ctx)[0];
  searchRecord.previousMultiPvList[0].line.moves[1] = other;
  useGameRequest();
  reportPv(ctx, kBlack, 100, 5000);
  // A 64th move is stored too, so the line ends for want of slots and not for want of hash moves.
  EXPECT_EQ(root.length, 63);
  for (int i = 1; i <= 63; ++i) EXPECT_EQ(root.moves[i], line[i - 1]) << i;
  // The MultiPV line carries the whole line.
  ASSERT_NE(output().find("info multipv 1 "), std::string::npos);
  EXPECT_NE(output().find(formatCoordinateMove(line[62])), std::string::npos);
  rootMade = true;
}

TEST_F(Report, RefutationLinesOnlyWhenAskedFor) {
  for (int show : {0, 1}) {
    SetUp();
    gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    game.uciMode = 1;
    game.showRefutations = show;
    game.depthLimit = 3;
    thinkFor(kWhite);
    bool seen = false;
    for (const std::string& l : outputLines())
      if (l.rfind("info refutation", 0) == 0) {
        std::vector<std::string> w = words(l);
        // Four words in all: "info", "refutation", the move and its reply.
        EXPECT_TRUE(w.size() == 4 && isMoveText(w[2]) && isMoveText(w[3])) << l;
        seen = true;
      }
    EXPECT_EQ(seen, show == 1);
  }
}

TEST_F(Report, UciSearchPrintsDepthHeadersAndCurrentMoves) {
  gameFromFen("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
  game.uciMode = 1;
  settings.pvOutputNodes = 0;
  game.depthLimit = 6;
  thinkFor(kWhite);
  const std::vector<std::string> lines = outputLines();
  // The five-word limit tells the bare depth header from a full line, which begins the same way.
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    std::vector<std::string> w = words(l);
    return w.size() == 5 && l.rfind("info depth 6 seldepth ", 0) == 0 && isNumber(w[4]);
  }));
  int infos = 0, currmoves = 0;
  for (const std::string& l : lines) {
    // Depth headers have no " pv " and are passed over here. The others must match the whole
    // grammar, including a time of 0.
    if (l.rfind("info depth", 0) == 0 && l.find(" pv ") != std::string::npos) {
      EXPECT_TRUE(isInfoLine(l)) << l;
      ++infos;
    } else if (l.rfind("info currmove", 0) == 0) {
      std::vector<std::string> w = words(l);
      EXPECT_TRUE(w.size() == 5 && w[1] == "currmove" && isMoveText(w[2]) && w[3] == "currmovenumber" &&
                  isNumber(w[4]))
          << l;
      ++currmoves;
    }
  }
  // Without these two checks the loop would pass on a search that printed nothing.
  EXPECT_GT(infos, 0);
  EXPECT_GT(currmoves, 0);
}

}  // namespace
}  // namespace searchtest
