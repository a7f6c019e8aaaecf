// The value of each evaluation term in small positions, worked out by hand
// from the term's rules: one row per case, naming the term it pins.  Every
// row is checked again with colours exchanged, which must give the
// mirrored value.
#include "eval_fixture.h"

namespace {

// What a row measures.  The slot spans come from a full evaluation (a
// group's share is the slot after it minus the slot before it); the steps
// run one group on a prepared state from the row's starting score.
enum class Probe {
  Knights,         // TRAP -> BKNI: both sides' knights
  Bishops,         // BKNI -> BBIS: bishops, the pair and bishop against pawns
  Rooks,           // BBIS -> BROO
  Queens,          // BROO -> BQUE: queens and the king-attack scale
  KingPlacement,   // PINN -> KING
  Passers,         // MASS -> BPAW: both sides' passed pawns
  OutsidePassers,  // PAPA -> OUPP
  WrongBishop,     // the opposite-bishop rook-pawn step
  Material,        // the material configuration steps
  Development,     // developmentTerm at the root ply (or one ply later)
  WhiteKingDanger, // White's half of SAF2 (Black's in the mirrored position)
};

struct Row {
  const char* term;
  const char* fen;
  Probe probe;
  int expected;
  int start = 0;  // running score before a step probe
  // Development only: when not negative, the term is taken one ply later
  // with White's castling byte (Black's in the mirrored position) set to
  // this value, the root keeping the FEN's rights.
  int castlingNow = -1;
};

// The row's value from White's view; in the mirrored position the probe
// reads the mirrored quantity, so the same expected value applies.
int measure(const Row& row, bool mirrored) {
  std::string fen = mirrored ? flipFen(row.fen) : row.fen;
  int sign = mirrored ? -1 : 1;
  switch (row.probe) {
    case Probe::Knights: return sign * slotSpan(fen, kTermTrapped, kTermBlackKnights);
    case Probe::Bishops: return sign * slotSpan(fen, kTermBlackKnights, kTermBishops);
    case Probe::Rooks: return sign * slotSpan(fen, kTermBishops, kTermRooks);
    case Probe::Queens: return sign * slotSpan(fen, kTermRooks, kTermQueens);
    case Probe::KingPlacement: return sign * slotSpan(fen, kTermPins, kTermKing);
    case Probe::Passers: return sign * slotSpan(fen, kTermMass, kTermBlackPassers);
    case Probe::OutsidePassers: return sign * slotSpan(fen, kTermPasserEndings, kTermOutsidePassers);
    case Probe::WrongBishop: return sign * stepValue(fen, wrongBishopEndings, sign * row.start);
    case Probe::Material: return sign * stepValue(fen, materialConfiguration, sign * row.start);
    case Probe::Development: {
      SearchContext* ctx = setUp(fen);
      PawnHashEntry e;
      analysePawnStructure(ctx->pos, &e);
      int ply = 1;
      if (row.castlingNow >= 0) {
        ply = 2;
        ctx->plyState[2] = ctx->plyState[1];
        (mirrored ? ctx->plyState[2].blackCastling : ctx->plyState[2].whiteCastling) =
            static_cast<int8_t>(row.castlingNow);
      }
      return sign * developmentTerm(ctx, ply, &e);
    }
    case Probe::WhiteKingDanger: {
      SearchContext* ctx = setUp(fen);
      evaluate(ctx, 1, boardState.sideToMove, -kFullWindow, kFullWindow);
      int both = ctx->evalTerms[kTermDangers];
      return mirrored ? both % 1000 : both / 1000;
    }
  }
  return 0;
}

// Abbreviations in the comments: mob mobility, reg the mobility region
// weights, PST the piece-square value; u = piece units of both sides,
// n = 62 - u.
const Row kRows[] = {
    // ------------------------------------------------------------ outposts
    // Nd5 defended by e4 against a lone rook (u 13, phase 10): closedness
    // 0, so the outpost needs the pawn's defence; no Black pawn can reach
    // c6 or e6.  v = 160, halved (closedness < 2, not a hole, phase > 7)
    // = 80; + 40 defended by a pawn; + 120 (no Black bishop, no knight:
    // v x 3 / 2).  mob 8 squares 0, PST d5 240, White phase 9: no
    // tropism, no x-ray (phase > 9).  80 + 40 + 120 + 240.
    {"outpost: knight on d5 held by e4", "r5k1/7p/8/3N4/4P3/8/8/R5K1 w - - 0 1", Probe::Knights, 480},
    // c7 can come to c6: no outpost.  c7 is isolated, a weak square the
    // knight attacks: + 70.  70 + 240.
    {"outpost: c7 can drive the knight away", "r5k1/2p5/8/3N4/4P3/8/8/R5K1 w - - 0 1", Probe::Knights, 310},
    // Rook d6 with a queen-less side of 11 units (White phase 8): mob 14
    // squares -100, reg 84 + 36 + 120 + 48 + 18 + 24 + 6 = 336; outpost
    // on the sixth rank, file d, e5 defending: + 170; rook tropism by rank
    // distance 2: + 40; open file, first rook: + 150.
    {"rook outpost on d6", "7k/p7/3R4/4P3/8/8/8/1NN3K1 w - - 0 1", Probe::Rooks, 236 + 170 + 40 + 150},
    {"rook outpost needs a defending pawn", "7k/p7/3R4/8/4P3/8/8/1NN3K1 w - - 0 1", Probe::Rooks, 236 + 40 + 150},

    // --------------------------------------------------------------- holes
    // d6 has no Black pawn beside or behind it and e4 stands in front of
    // it: d5 is a Black hole.  Blockage: e4 (e5 attacked once, 5) and d6
    // (d5 attacked once, 5) give closedness 1.  Outpost v = 160 x 7 / 10
    // (a hole, span 1 < 4, phase 10) = 112; + 56 pawn; + 168 (v x 3 / 2).
    // Hole bonus for the d-file + 130; PST 240.
    {"hole: knight on the hole d5", "r5k1/8/3p4/3N4/4P3/8/8/R5K1 w - - 0 1", Probe::Knights, 112 + 56 + 168 + 130 + 240},

    // -------------------------------------------------------- king tropism
    // Queen and knight (White phase 8): the knight on d5, no outpost (c7
    // reaches c6), at distance 4 from h8: + 40; attacks the weak c7: + 70;
    // PST 240.
    {"knight tropism at distance 4", "r6k/2p5/8/3N4/4P3/8/8/1Q4K1 w - - 0 1", Probe::Knights, 40 + 70 + 240},
    {"knight tropism at distance 3", "r5k1/2p5/8/3N4/4P3/8/8/1Q4K1 w - - 0 1", Probe::Knights, 80 + 70 + 240},

    // Bishop b2 with a queen (White phase 8, phase 10): closedness 0 150,
    // 9 squares -100, reg 12 + 105 + 105 + 30 + 24 + 18 = 294, PST 200;
    // d(b2, d7) = 5: + 20.
    {"bishop tropism at distance 5", "8/p2k4/8/8/8/8/1B6/6KQ w - - 0 1", Probe::Bishops, 150 - 100 + 294 + 200 + 20},

    // ---------------------------------------------- queen's king-zone terms
    // Knight e5 attacks f7 next to the king: one attacker unit.  Queen g4
    // reaches 21 squares: 100 - 100 + reg 36 + 15 + 36 + 20 + 21 + 15 + 10
    // = 153; it reaches g7 in the zone: + 50 and two units more (3 in
    // all, no White pawn at the zone); the rook g2 behind it on the file:
    // battery + 200; queen tropism at distance 4: + 60 (17 units); PST on
    // the second ring 0.  Then the attack scale for 3 units: + 100.
    {"queen zone, units and file battery", "6k1/5ppp/8/4N3/6Q1/8/6R1/K7 w - - 0 1", Probe::Queens,
     153 + 50 + 200 + 60 + 100},
    // Without the rook: no battery; g1 adds no region weight.
    {"queen zone without a battery", "6k1/5ppp/8/4N3/6Q1/8/8/K7 w - - 0 1", Probe::Queens, 153 + 50 + 60 + 100},

    // -------------------------------------------- king placement tables
    // No pieces: c = scaleByMaterial(-55, 110) = 110.  Pawns on both
    // wings: kingPST, White c5 160, Black h4 (h5 from its side) -20:
    // 110 x 160 / 100 + 110 x 20 / 100.
    {"king table, pawns on both wings", "8/p6p/8/2K5/7k/8/P6P/8 w - - 0 1", Probe::KingPlacement, 176 + 22},
    // The king next to the weak (isolated) a6, Black without pieces:
    // + 140; b5 80: 88 + 22 + 140.
    {"king next to a weak pawn", "8/7p/p7/1K6/7k/8/P6P/8 w - - 0 1", Probe::KingPlacement, 88 + 22 + 140},
    // Pawns on the a-file only: the queen-side table, c4 240, Black f5
    // (f4 from its side) -20: 264 + 22; no passer, so the pawn centre a5
    // counts with e = 100: 100 x d(f5, a5) - 100 x d(c4, a5) = 500 - 200.
    {"queen-side pawns table and pawn centre", "8/p7/8/5k2/2K5/8/P7/8 w - - 0 1", Probe::KingPlacement,
     264 + 22 + 300},

    // Knight against knight, one pawn against two, no passer (u 6): c =
    // (-532 + 9935) / 100 = 94; kingPST d5 240 and Black h4 (h5) -20:
    // 225 + 18; d6 is undefended (weak) next to the king: + 70; the king on
    // the rank of e5, Black's most advanced pawn, beside its file: + 500.
    {"king in front of the two enemy pawns", "1n6/8/3p4/3Kp3/4P2k/8/8/1N6 w - - 0 1", Probe::KingPlacement,
     225 + 18 + 70 + 500},

    // ------------------------------------------ passers: rook and neighbour
    // a5 against a lone rook, u 10, n 52: base (8387 + 645) / 100 = 90,
    // x 550 / 100 = 495; e = 83: a6 free and safe + 166; king distances
    // to a6 6 and 6: -99 + 99; outside the square: 550 x 25 / 100 = 137.
    // The White rook a1 behind it: + 200.
    {"rook behind a passer", "6kr/8/8/P7/8/8/8/R5K1 w - - 0 1", Probe::Passers, 495 + 166 + 137 + 200},
    // b5 and c5 against a lone rook, u 5, n 57: base 95 x 550 / 100 = 522,
    // e = 91, the squares in front free + 182, unstoppable + 148.  b5: king
    // distances 5 and 5 cancel; c5: -91 + 72 = -19.  Connected, b5
    // unstoppable (k = 2): 200 / 2 + 200 / 2.
    {"connected passers", "6kr/8/8/1PP5/8/8/8/6K1 w - - 0 1", Probe::Passers,
     (522 + 182 + 148) + (522 + 182 - 19 + 148) + 200},

    // b5 and c5 with the Black king e7 inside both squares, u 5: b5 522 +
    // 182, distances to b6 5 and 3: -91 + 54; c5 522 + 182, to c6 5 and
    // 2: -91 + 36.  Connected, b5 stoppable (k = 4): 200 / 4 + 200 / 4.
    {"connected passers the king can catch", "7r/4k3/8/1PP5/8/8/8/6K1 w - - 0 1", Probe::Passers,
     (522 + 182 - 37) + 100 + (522 + 182 - 55)},
    // a5 as above (798), with a Black rook behind it: - 200.
    {"enemy rook behind a passer", "6k1/8/8/P7/8/8/r7/6KR w - - 0 1", Probe::Passers, 495 + 166 + 137 - 200},

    // ------------------------------------------------------ outside passers
    // a5 is White's outside passer; no pieces: outsidePasserValue[0] 1000
    // and 500 more (span 6, Black without passer, pieces, with pawns).
    {"outside passer, pawn ending", "6k1/5p2/6p1/P7/8/6P1/5P2/6K1 w - - 0 1", Probe::OutsidePassers, 1500},
    {"outside passer against a rook", "3r2k1/5p2/6p1/P7/8/6P1/5P2/3R2K1 w - - 0 1", Probe::OutsidePassers, 420},
    // 14 Black units and both kings on the king side: value[14] twice.
    {"outside passer, kings on the other wing", "3qr1k1/5p2/6p1/P7/8/6P1/5P2/3QR1K1 w - - 0 1",
     Probe::OutsidePassers, 440},

    // ----------------------------------------------------- the wrong bishop
    // Light bishop, h-pawn without a g-pawn, the Black king nearer h8.
    {"wrong bishop for the rook pawn", "3b4/6k1/8/8/7P/8/P7/2K2B2 w - - 0 1", Probe::WrongBishop, 0, 500},
    // A dark bishop covers h8; for the a-pawn it is the wrong one, but the
    // White king is nearer a8: nothing changes.
    {"right bishop for the rook pawn", "2b5/6k1/1K6/8/7P/8/P7/4B3 w - - 0 1", Probe::WrongBishop, 500, 500},

    // ------------------------------------------------ bishop against pawns
    // Dark bishop c1: bishopClosedness[2] 115 (c3/c4 blocked, 7 + 7), 7
    // squares: mob -100, reg 6 + 6 + 18 + 18 + 18 + 12 = 78, PST 80
    // halved (White phase 11) 40.  Against pawns (phase 12): (lW - PWn -
    // lB) x 20 = (0 - 1 - 1) x 20, and -40 for the light blocker c4.
    {"dark bishop against pawns", "4k3/8/8/8/2p5/2P5/8/2B3K1 w - - 0 1", Probe::Bishops, 115 - 100 + 78 + 40 - 40 - 40},
    // Light bishop d1: 115, mob -100, reg 6 x 4 + 12 x 3 = 60, PST 40.
    // (lB - lW - PBn) x 20 = (0 - 1 - 1) x 20, and -40 for the dark c5.
    {"light bishop against pawns", "4k3/8/8/2p5/2P5/8/8/3B2K1 w - - 0 1", Probe::Bishops, 115 - 100 + 60 + 40 - 40 - 40},

    // ----------------------------------------- material configuration steps
    // A rook and three pawns against two knights and one: + 200 (step 3).
    {"rook against minor pieces", "1nn3k1/7p/8/8/8/8/PP4P1/3R2K1 w - - 0 1", Probe::Material, 1200, 1000},
    // Two pieces' units ahead: + 200 (step 1).
    {"piece-unit lead", "3r2k1/pp6/8/8/8/8/PP6/1N1R2K1 w - - 0 1", Probe::Material, 3200, 3000},
    // Rooks with pawns on two files: x 7 / 10 (step 7); the White pawns
    // cannot move on and have no candidate: x 7 / 10 again (step 8).
    {"rook ending on few files, immobile pawns", "r5k1/8/6p1/5pP1/5P2/8/8/R5K1 w - - 0 1", Probe::Material, 490,
     1000},
    // Opposite bishops without passers: x 5 / 10 (step 9).
    {"opposite bishops", "2b3k1/pp6/8/8/8/8/PP6/2B3K1 w - - 0 1", Probe::Material, 400, 800},
    // A knight against three pawns with passers: (0 - 500 - 250) / 2
    // (step 6), then - 200 (step 11).
    {"piece against pawns and a passer", "6k1/ppp5/8/8/8/8/8/1N4K1 w - - 0 1", Probe::Material, -375 - 200, 0},
    // Two rooks against rook and knight with pawns: + 200 for the lead
    // (step 1) and + 200 (step 2); the trade-down adds nothing at the root.
    {"two rooks against rook and knight", "rn4k1/pp6/8/8/8/8/PP6/RR4K1 w - - 0 1", Probe::Material, 2900, 2500},
    // Knight against bishop and a pawn: halved (step 6), then Black's pawn
    // more with equal pieces - 100 (step 12).
    {"minor against minor and one pawn", "1b4k1/p7/8/8/8/8/8/1N4K1 w - - 0 1", Probe::Material, -400, -600},
    // Equal pieces, a pawn more: + 100 (step 12).
    {"pawn surplus with equal pieces", "3n2k1/pp6/8/8/8/8/PPP5/3N2K1 w - - 0 1", Probe::Material, -400, -500},

    // ------------------------------------------------- development steps
    // All pieces: 115 %.  Nc3 in front of c2 with d4 and no e4: -150; e2
    // and d7/e7 at home: -60 + 60; one knight each developed.
    {"development: knight in front of the c-pawn", "r1bqkbnr/pppppppp/2n5/8/3P4/2N5/PPP1PPPP/R1BQKBNR w - - 0 1",
     Probe::Development, 115 * -150 / 100},
    // Bd3 blocks d2: -200; Black's home pawns + 60; one bishop out: + 120.
    {"development: blocked centre pawn", "rnbqkbnr/pppppppp/8/8/8/3B4/PPPPPPPP/RN1QKBNR w - - 0 1",
     Probe::Development, 115 * -20 / 100},
    // An early queen with four minor pieces at home: -480; d2 and d7 at
    // home: -60 + 60.
    {"development: early queen", "rnbqkbnr/pppp1ppp/8/4p2Q/4P3/8/PPPP1PPP/RNB1KBNR w - - 0 1", Probe::Development,
     115 * -480 / 100},
    // Both keep their rights: -130 + 130; a6 bishop on f1's diagonal: -100;
    // Black's bishop out: -120; home pawns -60 + 60.
    {"development: f1 under the bishop", "rn1qkbnr/p1pppppp/bp6/8/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 1",
     Probe::Development, 115 * -220 / 100},

    // Rights KQ at the root, only K now, no h-pawn: the king side's
    // shelter lacks 7 (h-file without a White pawn), the queen side's
    // nothing: -32 x 7; not castled -130, Black + 130; home pawns -60 +
    // 60.
    {"development: the wing kept is the weaker", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1",
     Probe::Development, 115 * -224 / 100, 0, 1},

    // ------------------------------------------ rammed pawns at the king
    // Kh2, Black h3 and h4, White g4 ahead (phase 2, queens on).  Base 2,
    // wide shield 12, near 8, king-side shelter 7 (h) + 8 (h3) + 6 (h4),
    // long diagonal 6 + 9 (h3).  h3 rammed, g3 not on a Black path, the
    // edge with a g-pawn: -23; h4 behind it: -12.
    {"rammed pawn on the edge with a g-pawn", "rn1qr1k1/5pp1/2n5/8/6Pp/2N4p/5P1K/RN1QR3 w - - 0 1",
     Probe::WhiteKingDanger, 2 + 12 + 8 + 21 + 15 - 23 - 12},
    // Kg2, Black g3 and g4: base 4, shields 12 + 8, shelter 24 (h) + 7 (g)
    // + 8 (f) + 8 (g3) + 6 (g4), diagonal 6.  -17 and -6.
    {"rammed pawn, two in front", "rn1qr1k1/p7/2n5/8/6p1/2N3p1/P5K1/RN1QR3 w - - 0 1", Probe::WhiteKingDanger,
     4 + 12 + 8 + 53 + 6 - 17 - 6},
    // h7 can come to h3 beside g3: only -11; the h-file shelter 7.
    {"rammed pawn with a path beside it", "rn1qr1k1/p6p/2n5/8/6p1/2N3p1/P5K1/RN1QR3 w - - 0 1",
     Probe::WhiteKingDanger, 4 + 12 + 8 + 36 + 6 - 11},
};

}  // namespace

class TermValues : public ::testing::Test {
 protected:
  void SetUp() override {
    resetEvaluationSettings();
    resizePawnHash(10);
  }
};

TEST_F(TermValues, Table) {
  for (const Row& row : kRows) {
    EXPECT_EQ(measure(row, false), row.expected) << row.term << ": " << row.fen;
    EXPECT_EQ(measure(row, true), row.expected) << row.term << " (colours exchanged): " << flipFen(row.fen);
  }
}
