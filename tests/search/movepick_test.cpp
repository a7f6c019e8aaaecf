// Move selection: the order of the stages, killers, history, evasions and
// the quiescence selector.
#include <algorithm>
#include <climits>

#include "search/movepick.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

using MovePick = SearchTest;

Move move(SearchContext* ctx, const char* text, int side = kWhite) {
  Move m = parseCoordinateMove(ctx, text, 1, side, 0);
  EXPECT_NE(m, 0u) << text;
  return m;
}

// Every move a selector hands out at ply 1, as "text/stage".
template <typename Next>
std::vector<std::string> handOut(SearchContext* ctx, Next next) {
  std::vector<std::string> out;
  while (int stage = next()) out.push_back(std::string(formatCoordinateMove(ctx->currentMove[1])) + "/" +
                                           std::to_string(stage));
  return out;
}

TEST_F(MovePick, StagesHandOutEveryMoveOnceInOrder) {
  SearchContext* ctx = gameFromFen("r5k1/5ppp/p7/3n4/2p1P3/3p4/PP3PPP/RN1Q2K1 w - - 0 1");
  startMoveSelection(ctx, 1, kStageHashMove);
  ctx->hashMove[1] = move(ctx, "b1c3");
  ctx->killer1[1] = move(ctx, "h2h3");
  ctx->killer2[1] = move(ctx, "g2g3");
  ctx->historyWhite[historyIndex(move(ctx, "f2f4"))] = 50;
  ctx->historyWhite[historyIndex(move(ctx, "d1e2"))] = 30;
  ctx->historyWhite[historyIndex(move(ctx, "a2a3"))] = 10;
  ctx->historyWhite[historyIndex(move(ctx, "h2h4"))] = 10;
  ctx->historyWhite[historyIndex(move(ctx, "g1f1"))] = 5;
  std::vector<std::string> got = handOut(ctx, [&] { return nextMove(ctx, 1, kWhite); });
  std::vector<std::string> head(got.begin(), got.begin() + 9);
  EXPECT_EQ(head, (std::vector<std::string>{"b1c3/1", "e4d5/3", "h2h3/4", "g2g3/5", "f2f4/8", "d1e2/9", "h2h4/9",
                                             "a2a3/9", "d1d3/10"}));
  // Equal history goes by list order (h2h4 is generated before a2a3); then
  // stage 10 keeps list order, and every pseudo-legal move comes once.
  std::vector<Move> all(kMaxMovesPerPosition);
  Move* end = generateAllMoves(ctx, 1, kWhite, all.data());
  std::vector<std::string> expected;
  for (Move* m = all.data(); m < end; ++m) expected.push_back(formatCoordinateMove(*m));
  std::vector<std::string> texts;
  for (const std::string& g : got) texts.push_back(g.substr(0, g.find('/')));
  std::sort(texts.begin(), texts.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(texts, expected);
}

TEST_F(MovePick, StaleHashMovesAndKillersAreSkipped) {
  SearchContext* ctx = gameFromFen("r5k1/5ppp/p7/3n4/2p1P3/3p4/PP3PPP/RN1Q2K1 w - - 0 1");
  startMoveSelection(ctx, 1, kStageHashMove);
  ctx->hashMove[1] = makeMoveWord(A1, A6, kRook, kPawn);  // blocked by the a2 pawn
  ctx->killer1[1] = makeMoveWord(D1, D3, kQueen);          // the square holds a pawn now
  ctx->killer2[1] = 0;
  std::vector<std::string> got = handOut(ctx, [&] { return nextMove(ctx, 1, kWhite); });
  EXPECT_EQ(got[0], "e4d5/3");
  EXPECT_EQ(ctx->hashMove[1], 0u);
  EXPECT_EQ(got[1].substr(got[1].find('/')), "/10");  // no history: straight to list order

  // A killer equal to the hash move comes only once.
  startMoveSelection(ctx, 1, kStageHashMove);
  ctx->hashMove[1] = ctx->killer1[1] = move(ctx, "b1c3");
  got = handOut(ctx, [&] { return nextMove(ctx, 1, kWhite); });
  EXPECT_EQ(std::count(got.begin(), got.end(), "b1c3/1"), 1);
  EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const std::string& s) { return s.rfind("b1c3", 0) == 0; }), 1);
}

TEST_F(MovePick, InCheckOnlyEvasionsAreSearchedEvenFromTheTable) {
  // White in check from the rook on e8; a stored move that does not answer
  // the check (a2a3) is never handed out.
  SearchContext* ctx = gameFromFen("4r1k1/8/8/8/8/8/P2Q4/4K1N1 w - - 0 1");
  startMoveSelection(ctx, 1, kStageHashMove);
  ctx->hashMove[1] = makeMoveWord(A2, A3, kPawn);
  std::vector<std::string> got = handOut(ctx, [&] { return nextEvasion(ctx, 1, kWhite); });
  EXPECT_EQ(std::find(got.begin(), got.end(), "a2a3/1"), got.end());
  EXPECT_EQ(ctx->hashMove[1], 0u);
  for (const std::string& g : got) {
    Move m = parseCoordinateMove(ctx, g.substr(0, g.find('/')).c_str(), 1, kWhite, 0);
    makeMove(ctx, 1, m, kWhite);
    EXPECT_FALSE(kingAttacked(ctx, kWhite)) << g;
    unmakeMove(ctx, 1, m, kWhite);
  }
  // A stored evasion comes first; king moves (worth 0) sort after the
  // knight's block of the same exchange value.
  startMoveSelection(ctx, 1, kStageHashMove);
  ctx->hashMove[1] = move(ctx, "d2e2");
  got = handOut(ctx, [&] { return nextEvasion(ctx, 1, kWhite); });
  EXPECT_EQ(got.front(), "d2e2/1");
  EXPECT_EQ(std::count(got.begin(), got.end(), "d2e2/10"), 0);
  EXPECT_EQ(got[1], "g1e2/10");
  EXPECT_EQ(got[2].substr(0, 2), "e1");
}

TEST_F(MovePick, QuiescenceSkipsLosingCapturesButNotPromotions) {
  // Qxd3 loses the queen for a pawn; b7b8 promotes onto a guarded square.
  SearchContext* ctx = gameFromFen("2r3k1/1P3ppp/8/3n4/2p1P3/3p4/P4PPP/3Q2K1 w - - 0 1");
  searchRecord.iterationDepth = 1;
  startMoveSelection(ctx, 1, kStageHashMove);
  std::vector<std::string> got = handOut(ctx, [&] { return nextQuiesceMove(ctx, 1, kWhite, 1); });
  EXPECT_EQ(std::find(got.begin(), got.end(), "d1d3/3"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "e4d5/3"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "b7c8Q/3"), got.end());
  EXPECT_NE(std::find(got.begin(), got.end(), "b7b8Q/3"), got.end());
}

TEST_F(MovePick, QuietChecksOnlyNearTheQuiescenceRoot) {
  // Rd1-d8 is a safe quiet check.
  SearchContext* ctx = gameFromFen("1n4k1/5ppp/8/8/8/8/5PPP/2NR2K1 w - - 0 1");
  auto checks = [&](int qdepth, int depth) {
    searchRecord.iterationDepth = depth;
    startMoveSelection(ctx, 1, kStageHashMove);
    std::vector<std::string> got = handOut(ctx, [&] { return nextQuiesceMove(ctx, 1, kWhite, qdepth); });
    return std::find(got.begin(), got.end(), "d1d8/3") != got.end();
  };
  EXPECT_TRUE(checks(1, 4));
  EXPECT_TRUE(checks(2, 4));
  EXPECT_FALSE(checks(3, 4));
  EXPECT_FALSE(checks(1, 3));
}

TEST_F(MovePick, KillersAndSaturatingHistory) {
  SearchContext* ctx = gameFromFen("6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1");
  const Move a = move(ctx, "d1d7"), b = move(ctx, "h2h3");
  updateKillersAndHistory(ctx, 3, 4, kWhite, a);
  EXPECT_EQ(ctx->killer2[3], a);
  EXPECT_EQ(ctx->historyWhite[historyIndex(a)], 16);
  updateKillersAndHistory(ctx, 3, 4, kWhite, a);  // count 2 > count of killer1: they swap
  EXPECT_EQ(ctx->killer1[3], a);
  updateKillersAndHistory(ctx, 3, 4, kWhite, b);
  EXPECT_EQ(ctx->killer2[3], b);
  EXPECT_EQ(ctx->killer1[3], a);
  // Captures and promotions teach nothing.
  updateKillersAndHistory(ctx, 3, 4, kWhite, makeMoveWord(D1, D8, kRook, kRook));
  EXPECT_EQ(ctx->killer2[3], b);
  ctx->historyWhite[historyIndex(b)] = INT32_MAX - 5;
  updateKillersAndHistory(ctx, 3, 60, kWhite, b);
  EXPECT_EQ(ctx->historyWhite[historyIndex(b)], INT32_MAX);
}

}  // namespace
}  // namespace searchtest
