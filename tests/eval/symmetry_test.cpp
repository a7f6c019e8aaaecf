// Colour-flip symmetry: evaluate(P, side) == evaluate(flip(P), other side),
// over positions that reach every term group and over random games.
#include <random>

#include "eval_fixture.h"

namespace {

// Positions chosen so that together they reach every group of terms.
const std::vector<std::string>& termPositions() {
  static const std::vector<std::string> fens = {
      // Openings and development.
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
      "rnb1kbnr/pppp1ppp/8/4p1q1/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 3",
      "rnbq1bnr/ppppkppp/8/4p3/4P3/8/PPPPKPPP/RNBQ1BNR w - - 2 3",
      "r1bqk2r/pppp1ppp/2n2n2/2b1p3/2B1P3/2NP1N2/PPP2PPP/R1BQK2R b KQkq - 0 5",
      "rnbqkb1r/pp3ppp/4pn2/2ppP3/3P4/2N5/PPP2PPP/R1BQKBNR w KQkq - 0 5",
      "r1bqkbnr/pp1ppppp/2n5/2p5/3PP3/2N5/PPP2PPP/R1BQKBNR b KQkq - 0 3",
      // Castled kings, opposite wings, storms, shelter.
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
      "2kr3r/ppp2ppp/2n1bn2/2b1p1q1/4P3/2NP1N2/PPP1BPPP/R1BQ1RK1 b - - 0 9",
      "r4rk1/pp1qppbp/3p1np1/2pP4/2P1P3/2N2N1P/PP3PP1/R1BQ1RK1 w - - 0 11",
      "2kr1b1r/pbpq1ppp/1pn1pn2/3p4/3P1B2/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9",
      "r2q1rk1/1b2bppp/p2ppn2/1p6/3NPP2/1BN1B3/PPPQ2PP/2KR3R w - - 0 12",
      "r1b2rk1/pp1nqpbp/2pp1np1/4p3/2PPP3/2N2NP1/PP2QPBP/R1B2RK1 w - - 0 10",
      "2r2rk1/pp3ppp/2n1b3/q2pP3/3P4/P1PB1N2/5PPP/R2QR1K1 b - - 0 15",
      // Closed and blocked centres.
      "r1bq1rk1/pp1nbppp/2n1p3/2ppP3/3P1P2/2PB1N2/PP1N2PP/R1BQK2R w KQ - 0 9",
      "r1bq1rk1/1p2npbp/p2p2p1/2pPp3/2P1P3/2N1BP2/PP1Q2PP/R3KBNR w KQ - 0 10",
      "2b1k3/8/8/pppppppp/PPPPPPPP/8/8/2B1K3 w - - 0 1",
      "4k3/1p6/1Pp1p3/2PpPp2/3P1P2/8/8/4K3 w - - 0 1",
      // Pieces: outposts, holes, open files, the seventh rank, batteries.
      "r2q1rk1/pp2bppp/2n1p3/3pN3/3P4/2PB4/PP3PPP/R2QR1K1 w - - 0 13",
      "r4rk1/pp3ppp/2p5/3nN3/3P4/8/PP3PPP/2RR2K1 w - - 0 20",
      "6k1/1R3ppp/8/8/8/6P1/5P1P/6K1 w - - 0 1",
      "3r2k1/1R3ppp/8/1R6/8/8/P4PPP/6K1 b - - 0 1",
      "r1b2rk1/ppq2ppp/2n1p3/3pP3/3P4/P1PB1Q2/5PPP/R1B2RK1 w - - 0 14",
      "2rq1rk1/pb3ppp/1p2pn2/2b5/2P5/P1N1PN2/1B2BPPP/2RQ1RK1 w - - 0 14",
      "r3r1k1/ppp2ppp/2n2n2/3q4/8/2N2N2/PPPQBPPP/R3K2R w KQ - 0 1",
      "4r1k1/pp3ppp/8/3Q4/8/8/PP3PPP/4R1K1 b - - 0 1",
      "1r4k1/p4ppp/8/8/8/8/5PPP/1R4K1 w - - 0 1",
      // Trapped pieces.
      "N3k3/pp1r1ppp/8/8/8/8/5PPP/6K1 b - - 0 1",
      "4k3/Bpp5/1p6/8/8/8/5PPP/6K1 w - - 0 1",
      "r5k1/5ppp/B7/1p6/8/8/5PPP/6K1 w - - 0 1",
      "rn3rk1/ppp2ppp/8/8/8/8/PPP2PPP/RK5R w - - 0 1",
      "r3k3/ppp5/8/8/8/8/PPPPPPPP/R1K5 w - - 0 1",
      // Passed pawns with pieces.
      "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 w - - 0 1",
      "2r3k1/1P3ppp/8/8/8/8/5PPP/1R4K1 w - - 0 1",
      "8/2P2pk1/6p1/8/8/6P1/r4PK1/2R5 b - - 0 1",
      "6k1/5ppp/8/PP6/8/8/5PPP/3r2K1 w - - 0 1",
      "8/1p4k1/8/PP6/8/8/6K1/3r4 w - - 0 1",
      "8/8/1PP5/8/6k1/8/3r4/6K1 b - - 0 1",
      "3n2k1/5ppp/8/P7/8/8/5PPP/6K1 w - - 0 1",
      // Pawn endings.
      "8/8/4k3/8/2P5/8/5K2/8 w - - 0 1",
      "8/8/1k6/8/8/8/P6K/8 w - - 0 1",
      "4k3/8/4P3/4K3/8/8/8/8 b - - 0 1",
      "8/pp3k2/8/2P5/PP6/8/5K2/8 w - - 0 1",
      "8/8/8/k7/8/8/P7/K7 w - - 0 1",
      "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1",
      "8/5pp1/4k3/8/8/4KP2/6P1/8 w - - 0 1",
      "8/p4k2/8/8/8/8/5PPP/6K1 w - - 0 1",
      // Minor piece endings, opposite bishops.
      "8/pp3k2/4pn2/8/3P4/2B2P2/PP3K2/8 w - - 0 1",
      "8/6k1/3b4/8/2B5/5P2/5K2/8 w - - 0 1",
      "8/6k1/3b4/8/2BP4/5P2/5K2/8 w - - 0 1",
      "8/6k1/8/6P1/5KP1/3b4/8/2B5 w - - 0 1",
      "8/3n1k2/8/2p1p3/2P1P3/3B4/5K2/8 w - - 0 1",
      "8/3n1k2/4p3/3pP3/3P4/3N4/5K2/8 b - - 0 1",
      "6k1/5p2/6p1/8/1n6/6P1/5PKP/2B5 w - - 0 1",
      // Rooks, queens and material imbalances.
      "8/5pk1/6p1/7p/8/6P1/5P1K/r6R w - - 0 1",
      "8/5pk1/6p1/7p/8/6P1/3n1PK1/R7 w - - 0 1",
      "r1b1k2r/pppp1ppp/2n2n2/8/8/2N2N2/PPPP1PPP/R1BQKB1R w KQkq - 0 1",
      "6k1/5ppp/8/8/8/6P1/2q2P1P/1R1R2K1 w - - 0 1",
      "6k1/p4ppp/8/8/2n5/8/5PPP/3R2K1 w - - 0 1",
      "6k1/8/8/8/8/8/p4K2/1Q6 w - - 0 1",
      "8/8/8/8/8/4QK2/2p5/1k6 b - - 0 1",
      "6k1/p7/8/8/8/8/8/1B4K1 w - - 0 1",
      // Without pawns.
      "8/8/8/4k3/8/8/8/1NB1K3 w - - 0 1",
      "8/8/8/4k3/8/8/8/R3K3 w - - 0 1",
      "8/8/8/3nk3/8/8/8/R3K3 w - - 0 1",
      "8/8/8/3rk3/8/8/8/Q3K3 b - - 0 1",
      "8/8/8/4k3/8/8/8/1N2K3 w - - 0 1",
      "8/8/2b5/4k3/8/8/3R4/4K3 w - - 0 1",
  };
  return fens;
}

// The Black king's back-rank term has no White counterpart: it scores when
// the Black king sits on rank 8 behind squares White's pawns hold.
bool blackBackRankTerm(const std::string& fen) {
  SearchContext* ctx = setUp(fen);
  const Position& p = ctx->pos;
  int bk = p.blackKingSquare;
  if (rankOf(bk) != 7 || ctx->plyState[1].blackCastling > 0 || !p.whiteQueens) return false;
  Bitboard pw = ((p.whitePawns & notFileA) >> 7) | ((p.whitePawns & notFileH) >> 9);
  Bitboard around = kingAttacks[bk] & rankMask[6];
  return !(around & ~(p.blackPawns | pw)) && (around & pw);
}

// Whether a side has a passed pawn, read off the board: no enemy pawn
// ahead of it on its own or a neighbouring file.
bool hasPassedPawn(const Position& p, int side) {
  Bitboard own = side == kWhite ? p.whitePawns : p.blackPawns;
  Bitboard enemy = side == kWhite ? p.blackPawns : p.whitePawns;
  for (int s = 0; s < 64; ++s) {
    if (!(own & squareBit[s])) continue;
    bool passed = true;
    for (int t = 0; t < 64 && passed; ++t) {
      bool ahead = side == kWhite ? rankOf(t) > rankOf(s) : rankOf(t) < rankOf(s);
      if ((enemy & squareBit[t]) && ahead && std::abs(fileOf(t) - fileOf(s)) <= 1) passed = false;
    }
    if (passed) return true;
  }
  return false;
}

// The race of unstoppable passers takes a tempo back from Black's count
// only, so a race won by both sides' runners scores 100 apart between
// colour twins.  The race is scored while a side without pieces faces a
// passer; it needs a passer on each side.
bool raceAsymmetry(const std::string& fen) {
  const Position& p = setUp(fen)->pos;
  return hasPassedPawn(p, kWhite) && hasPassedPawn(p, kBlack) && (p.whitePieceUnits == 0 || p.blackPieceUnits == 0);
}

// The pawns' centre of mass rounds a half rank upward, so when the mean
// pawn rank lies exactly halfway between two ranks it is not the mirror
// image of the flipped position's centre; the endgame king term measures
// distances to it while fewer than 34 piece units are on the board, all
// pawns stand on one wing and no side has a passer.
bool centreAsymmetry(const std::string& fen) {
  const Position& p = setUp(fen)->pos;
  if (p.whitePieceUnits + p.blackPieceUnits >= 34) return false;
  Bitboard all = p.whitePawns | p.blackPawns;
  int count = 0, rankSum = 0;
  for (int s = 0; s < 64; ++s)
    if (all & squareBit[s]) {
      ++count;
      rankSum += rankOf(s);
    }
  if (count == 0) return false;
  bool oneWing = !(all & fileSpan(0, 3)) || !(all & fileSpan(4, 7));
  bool halfway = 2 * rankSum % count == 0 && 2 * rankSum / count % 2 == 1;
  return oneWing && halfway && !hasPassedPawn(p, kWhite) && !hasPassedPawn(p, kBlack);
}

void expectSymmetric(const std::string& fen) {
  std::string flipped = flipFen(fen);
  int here = evaluateFen(fen);
  int there = evaluateFen(flipped);
  EXPECT_EQ(here, there) << fen << "  vs  " << flipped;
}

}  // namespace

class Symmetry : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEvaluationSettings();
    resizePawnHash(10);
  }
};

TEST_F(Symmetry, TermPositions) {
  for (const std::string& fen : termPositions()) {
    EXPECT_FALSE(blackBackRankTerm(fen) || blackBackRankTerm(flipFen(fen)) || centreAsymmetry(fen)) << fen;
    expectSymmetric(fen);
  }
}

TEST_F(Symmetry, OlderEditions) {
  for (Edition e : {Edition::Tolvane6, Edition::Tolvane4}) {
    edition = e;
    for (const std::string& fen : termPositions()) expectSymmetric(fen);
  }
}

TEST_F(Symmetry, ChangedWeightsAndGambitStyle) {
  evaluationState.materialWeight = 16;
  for (int i = 0; i < kEvaluationWeightCount; ++i) setEvaluationWeight(i, 50 + 13 * i);
  for (const std::string& fen : termPositions()) expectSymmetric(fen);
}

// Random games from several openings (promotions left out: promoted men
// can make the equal-pieces pawn-count term one-sided).
TEST_F(Symmetry, RandomGames) {
  const char* starts[] = {
      "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
      "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/2KR1B1R w - - 0 9",
      "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
      "8/5pk1/6p1/1P6/8/6P1/5PK1/2r2R2 w - - 0 1",
  };
  std::mt19937 random(20261218);
  int checked = 0;
  for (const char* start : starts) {
    for (int game = 0; game < 5; ++game) {
      std::string fen = start;
      for (int ply = 0; ply < 70; ++ply) {
        if (!blackBackRankTerm(fen) && !blackBackRankTerm(flipFen(fen)) && !raceAsymmetry(fen) &&
            !centreAsymmetry(fen)) {
          expectSymmetric(fen);
          ++checked;
        }
        SearchContext* ctx = setUp(fen);
        std::vector<Move> all(kMaxMovesPerPosition), legal;
        Move* end = generateAllMoves(ctx, 0, boardState.sideToMove, all.data());
        for (Move* m = all.data(); m < end; ++m) {
          if (moveCaptured(*m) == kKing || movePromotion(*m)) continue;
          makeMove(ctx, 0, *m, boardState.sideToMove);
          if (!kingAttacked(ctx, boardState.sideToMove)) legal.push_back(*m);
          unmakeMove(ctx, 0, *m, boardState.sideToMove);
        }
        if (legal.empty()) break;
        int side = boardState.sideToMove;
        playGameMove(ctx, legal[random() % legal.size()]);
        fen = formatFen(ctx, side ^ 1);
      }
    }
  }
  EXPECT_GT(checked, 1000);
}

// The one deliberate one-sided term, asserted: with the flipped position
// evaluated too, the king-placement-to-trap span differs by exactly it.
TEST_F(Symmetry, BlackBackRankTermIsOneSided) {
  const std::string fen = "6k1/5p1p/5P2/8/8/8/3Q1PPP/6K1 w - - 0 1";
  ASSERT_TRUE(blackBackRankTerm(fen));
  SearchContext* ctx = setUp(fen);
  evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  int here = ctx->evalTerms[kTermTrapped] - ctx->evalTerms[kTermKing];
  ctx = setUp(flipFen(fen));
  evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
  int there = ctx->evalTerms[kTermTrapped] - ctx->evalTerms[kTermKing];
  // f6 holds the empty g7 next to the king: +60, and +60 more because it is
  // empty, the queen being far from the king.
  EXPECT_EQ(here + there, 120);
}
