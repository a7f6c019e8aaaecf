// Move selection: the order of the stages, killers, history, evasions and
// the quiescence selector.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "eval/eval.h"
#include "search/movepick.h"
#include "search/search_internal.h"
#include "search/search_margins.h"
#include "search_fixture.h"

namespace searchtest {
namespace {

using MovePick = SearchTest;

Move move(SearchContext* ctx, const char* text, int side = kWhite) {
  Move m = parseCoordinateMove(ctx, text, 1, side, false);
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
    Move m = parseCoordinateMove(ctx, g.substr(0, g.find('/')).c_str(), 1, kWhite, false);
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

// The quiescence order computed the plain way: every move scored first
// (the gain of a capture that wins material, else its exchange, losing
// ones dropped but for promotions and en passant at qdepth 1), then sorted.
std::vector<Move> scoredQuiesceOrder(SearchContext* ctx, int ply, int side, int qdepth, Move hashMove) {
  const Position& p = ctx->pos;
  const int rootUnits = side == kWhite ? evaluationState.rootWhiteUnits : evaluationState.rootBlackUnits;
  const bool canFollowUp = menBesidesPawns(p, side) > kKingAndOnePiece ||
                           (queensOf(p, side) && rootUnits >= kQuiesceChecksQueenRootUnits);
  const bool checksToo = canFollowUp && std::abs(p.material) <= kCheckMaterialLimit &&
                         searchRecord.iterationDepth >= kQuiesceChecksFromIteration && qdepth <= kQuiesceCheckDepth;
  std::vector<Move> moves(kMaxMovesPerPosition);
  moves.resize(generateMoves(ctx, ply, checksToo, side, occupiedBy(p, side ^ 1), true, moves.data()) - moves.data());
  std::vector<Move> kept;
  std::vector<int> scores;
  const int ep = ctx->plyState[ply].enPassantSquare;
  for (Move m : moves) {
    if (m == hashMove) continue;
    int score = pieceValue[moveCaptured(m)] - pieceValue[movePiece(m)];
    if (score < 1) {
      score = seeCapture(ctx, moveFrom(m), moveTo(m), side);
      const bool enPassant = ep && moveTo(m) == ep && p.board[moveTo(m)] == 0;
      if (score < 0 && !movePromotion(m) && !(qdepth == 1 && enPassant)) continue;
      score = std::max(score, 0);
    }
    kept.push_back(m);
    scores.push_back(score);
  }
  sortByScore(kept.data(), scores.data(), static_cast<int>(kept.size()));
  return kept;
}

TEST_F(MovePick, QuiescenceOrderIsThatOfScoringEveryCaptureFirst) {
  // Positions full of exchanges and the positions after each of their
  // captures, for both sides, with and without quiet checks and a hash
  // move: the selector, which scores exchanges only when they could come
  // next, hands out exactly the plainly sorted list.
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "2rq1rk1/pp1bppbp/2np1np1/8/3NP3/1BN1BP2/PPPQ2PP/2KR3R b - - 0 11",
      "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1",
      "3r2k1/1b3ppp/p1q1pn2/1p1r4/3P4/P1NQ1N2/1P3PPP/R1R3K1 w - - 0 1",
      "2r3k1/1P3ppp/8/3n4/2p1P3/3p4/P4PPP/3Q2K1 w - - 0 1",
      "4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 1",
  };
  int compared = 0;
  auto compare = [&](SearchContext* ctx, int ply, int side, Move hashMove, const char* fen) {
    for (int qdepth : {1, 2, 3}) {
      for (int depth : {1, 6}) {
        searchRecord.iterationDepth = depth;
        const std::vector<Move> expected = scoredQuiesceOrder(ctx, ply, side, qdepth, hashMove);
        startMoveSelection(ctx, ply, kStageGenerateCaptures);
        ctx->hashMove[ply] = hashMove;
        std::vector<Move> got;
        while (nextQuiesceMove(ctx, ply, side, qdepth)) got.push_back(ctx->currentMove[ply]);
        EXPECT_EQ(got, expected) << fen << " ply " << ply << " side " << side << " qdepth " << qdepth;
        ++compared;
      }
    }
  };
  for (const char* fen : fens) {
    SearchContext* ctx = gameFromFen(fen);
    for (int side : {kWhite, kBlack}) {
      std::vector<Move> captures(kMaxMovesPerPosition);
      captures.resize(generateMoves(ctx, 1, false, side, occupiedBy(ctx->pos, side ^ 1), true, captures.data()) -
                      captures.data());
      compare(ctx, 1, side, 0, fen);
      if (captures.size() > 1) compare(ctx, 1, side, captures[1], fen);
      for (Move m : captures) {
        if (moveCaptured(m) == kKing) continue;
        makeMove(ctx, 1, m, side);
        compare(ctx, 2, side ^ 1, 0, fen);
        unmakeMove(ctx, 1, m, side);
      }
    }
  }
  EXPECT_GT(compared, 500);
}

// The evasion order computed the plain way: every evasion scored (the gain
// of a capture that wins material, else its exchange, one less for a king
// move), then sorted; the hash move first.
std::vector<Move> scoredEvasionOrder(SearchContext* ctx, int ply, int side, Move hashMove) {
  std::vector<Move> moves(kMaxMovesPerPosition);
  moves.resize(generateEvasions(ctx, ply, side, moves.data()) - moves.data());
  std::vector<Move> kept;
  std::vector<int> scores;
  for (Move m : moves) {
    if (m == hashMove) continue;
    const int mover = pieceValue[movePiece(m)], victim = pieceValue[moveCaptured(m)];
    kept.push_back(m);
    scores.push_back(mover < victim ? victim - mover
                                    : seeCapture(ctx, moveFrom(m), moveTo(m), side) - (movePiece(m) == kKing ? 1 : 0));
  }
  sortByScore(kept.data(), scores.data(), static_cast<int>(kept.size()));
  if (hashMove) kept.insert(kept.begin(), hashMove);
  return kept;
}

TEST_F(MovePick, EvasionOrderIsThatOfScoringEveryEvasionFirst) {
  // Every check the test positions allow, answered with and without a
  // hash move among the evasions.
  const char* fens[] = {
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
      "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
      "3r2k1/1b3ppp/p1q1pn2/1p1r4/3P4/P1NQ1N2/1P3PPP/R1R3K1 w - - 0 1",
      "4r1k1/1P2rppp/8/4p3/4K3/8/4R3/4R3 w - - 0 1",
      "4r1k1/8/8/8/8/8/P2Q4/4K1N1 w - - 0 1",
      "3qr1k1/8/8/1b6/8/2N5/P2Q1PPP/R3K1NR w KQ - 0 1",
  };
  int compared = 0;
  auto compare = [&](SearchContext* ctx, int ply, int side, const std::string& where) {
    std::vector<Move> evasions(kMaxMovesPerPosition);
    evasions.resize(generateEvasions(ctx, ply, side, evasions.data()) - evasions.data());
    for (Move hashMove : {Move{0}, evasions.size() > 1 ? evasions[1] : Move{0}}) {
      const std::vector<Move> expected = scoredEvasionOrder(ctx, ply, side, hashMove);
      startMoveSelection(ctx, ply, kStageHashMove);
      ctx->hashMove[ply] = hashMove;
      std::vector<Move> got;
      while (nextEvasion(ctx, ply, side)) got.push_back(ctx->currentMove[ply]);
      EXPECT_EQ(got, expected) << where;
      ++compared;
    }
  };
  for (const char* fen : fens) {
    SearchContext* ctx = gameFromFen(fen);
    for (int side : {kWhite, kBlack}) {
      if (kingAttacked(ctx, side)) compare(ctx, 1, side, fen);
      std::vector<Move> moves(kMaxMovesPerPosition);
      moves.resize(generateAllMoves(ctx, 1, side, moves.data()) - moves.data());
      for (Move m : moves) {
        if (moveCaptured(m) == kKing) continue;
        makeMove(ctx, 1, m, side);
        if (kingAttacked(ctx, side ^ 1))
          compare(ctx, 2, side ^ 1, std::string(fen) + " after " + formatCoordinateMove(m));
        unmakeMove(ctx, 1, m, side);
      }
    }
  }
  EXPECT_GT(compared, 50);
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
