// King safety, pins and open lines, rooks shut in by their king, and the
// king-zone terms.
#include "eval/eval_internal.h"

namespace {

// White king's view, rank 1 first.
constexpr int kingSquareDanger[64] = {
    1,  0,  3,  6,  6,  3,  0,  1,   //
    2,  4,  4,  8,  8,  4,  4,  2,   //
    6,  8,  10, 14, 14, 10, 8,  6,   //
    32, 32, 32, 32, 32, 32, 32, 32,  //
    32, 32, 32, 32, 32, 32, 32, 32,  //
    32, 32, 32, 32, 32, 32, 32, 32,  //
    32, 32, 32, 32, 32, 32, 32, 32,  //
    32, 32, 32, 32, 32, 32, 32, 32,
};
// Indexed by the number of own pawns in the king's wide shield: none costs 12, one costs 6, two or
// more cost nothing.
constexpr int shieldWideValue[5] = {12, 6, 0, 0, 0};
constexpr int shieldNearValue[5] = {8, 4, 0, 0, 0};

// The c file still belongs to the queen wing and the f file to the king wing, so the centre is
// just the d and e files.
enum Wing { kQueenWing, kCentre, kKingWing };
Wing wingOf(int square) {
  int f = fileOf(square);
  return f <= 2 ? kQueenWing : f <= 4 ? kCentre : kKingWing;
}
// Patterns are told for the queen side; the king side mirrors the files.
int mirrorOf(Wing w) { return w == kKingWing ? 7 : 0; }

int shelterOf(const PawnView& v, Wing w) {
  return w == kQueenWing ? v.shelterQueen : w == kKingWing ? v.shelterKing : v.shelterCentre;
}

// Both cases need blockedCentre above zero, and the stricter one is tried first: a danger of 20
// drops to 10, or else to 15.
void closedCentreScaling(const PawnHashEntry& e, int& d) {
  if (e.blockedCentre > 0 && e.centralPawns >= 6 && e.closedness >= 4)
    d /= 2;
  else if (e.blockedCentre > 0 && e.centralPawns >= 5 && e.closedness >= 3)
    d = d * 3 / 4;
}

// The factor of a king's danger by the attacker's material.
int dangerFactor(bool queen, int phase) {
  // The result is points per unit of danger: a danger of 20 costs 460 against a queen at phase 4,
  // but 160 at phase 7.
  if (queen) return phase <= 4 ? 23 : phase == 5 ? 17 : phase == 6 ? 12 : 8;
  return phase <= 4 ? 15 : phase == 5 ? 11 : phase == 6 ? 7 : 4;
}

// One object passes through both kingDanger calls, so the storm balance is counted by the first
// king that gets there and not a second time.
struct DangerPass {
  bool stormCounted = false;
  int storm = 0;  // White's view
};

// The danger of the own king of a frame, in the middlegame.
int kingDanger(const EvalState& st, int s, DangerPass& pass) {
  const Frame& f = st.frame[s];
  const PawnView& v = st.pawns(s);
  const PawnHashEntry& e = *st.entry;
  int k = f.king, kf = fileOf(k), kr = rankOf(k);
  int d = 0;
  // When this fails, the square, shield and storm terms are skipped, but the credit for a rammed
  // pawn further down still applies, so the result can be negative.
  bool canAttack = f.oppPhase < 7 || (f.oppQueens && f.oppRooks);
  if (canAttack) {
    d = kingSquareDanger[k];
    if (!f.oppQueens) d /= 2;
    Wing wing = wingOf(k);
    int wide = shieldWideValue[PopCount(f.pawns & kingShieldWide[kWhite][k])];
    // A king that has walked to its third rank or beyond pays more for a thin shield while queens
    // are on: 12 becomes 16 and 6 becomes 8.
    if (f.oppQueens && kr >= 2) wide = wide * 7 / 5;
    int near = shieldNearValue[PopCount(f.pawns & kingShieldNear[kWhite][k])];
    if (wing == kCentre) {
      // While castling gives more than zero, just the centre's shelter counts. Otherwise the
      // missing shield pawns are added, and the shelter counts double while the enemy's phase is
      // below 6.
      if (f.castling(st.ply) > 0)
        d += v.shelterCentre;
      else
        d += (f.oppPhase < 6 ? 2 : 1) * v.shelterCentre + wide + near;
    } else {
      // XOR with 7 flips the file and keeps the rank, so B2 (9) becomes G2 (14) and one set of
      // pattern squares serves both wings.
      int m = mirrorOf(wing);
      auto at = [m](int square) { return squareBit[square ^ m]; };
      // The upper bound on kr keeps k + 8 on the board. The 8 is added once, however many enemy
      // pawns are in the zone.
      if (kr >= 2 && kr <= 6 && (f.oppPawns & kingShieldWide[kWhite][k + 8])) d += 8;
      d += wide + near + shelterOf(v, wing);
      // The long diagonal in front of the castled king.
      Bitboard colour = squareColour[B2 ^ m] ? darkSquares : lightSquares;
      Bitboard corner = at(A1) | at(C1) | at(B2) | at(A3);
      // The hole counts when the b pawn has left, the king is still next to B2 on its first two
      // ranks, and no own bishop fills one of the corner squares.
      if (!(f.pawns & at(B2)) && kr <= 1 && squareDistance(k, B2 ^ m) <= 1 && !(f.bishops & corner)) {
        if (f.bishops & colour) {
          // An own bishop of the hole's colour can still return to cover it, so the price stays at
          // 4 until an enemy pawn on C3 or an enemy bishop in the corner makes it 9.
          d += ((f.oppPawns & at(C3)) || (f.oppBishops & corner)) ? 9 : 4;
        } else {
          // With no own bishop of that colour the price depends on who can use the diagonal. An
          // own pawn on D2 lowers it, for example from 9 to 4 against a bishop.
          bool d2 = f.pawns & at(D2);
          if (f.oppBishops & colour)
            d += d2 ? 4 : 9;
          else if (f.oppQueens)
            d += d2 ? 3 : 6;
          else
            d += d2 ? 2 : 4;
          // This comes on top, so an enemy bishop of that colour, no pawn on D2 and an enemy pawn
          // on C3 cost 18 together.
          if (f.oppPawns & (at(C3) | at(A3))) d += 9;
        }
      }
      // Kings on opposite wings: pawns that have not set out to storm.
      if (wingOf(f.oppKing) == (wing == kQueenWing ? kKingWing : kQueenWing)) {
        if (!pass.stormCounted) {
          int own = 0;
          // Own pawns still at home in front of the enemy king count against their side. Three of
          // them with an own queen and phase below 6 give -420.
          if (f.queens) own -= (f.phase < 6 ? 140 : 70) * PopCount(f.pawns & (at(F2) | at(G2) | at(H2) | at(F3) | at(G3) | at(H3)));
          if (f.oppQueens)
            own += (f.oppPhase < 6 ? 140 : 70) * PopCount(f.oppPawns & (at(A6) | at(B6) | at(C6) | at(A7) | at(B7) | at(C7)));
          // The sum is in the frame's own view. The sign turns it to White's view, so it means the
          // same whichever king counted it.
          pass.storm = EvalState::sign(s) * own;
          pass.stormCounted = true;
        }
        // With no enemy pawn on the b file (g file when mirrored), enemy rooks and queens have one
        // obstacle less on the way to the king.
        if (!(f.oppPawns & fileMask[1 ^ m])) d += 2;
      }
      // This comes before the ram credit below, which is therefore taken off in full. A king in
      // the centre gets no such reduction.
      closedCentreScaling(e, d);
    }
  }
  // A rammed pawn in front of the king closes the lines toward it.
  if (kr < 7 && (f.oppPawns & squareBit[k + 8])) {
    Bitboard files = fileMask[kf] | adjacentFiles[k];
    // A ram is quiet when no own pawn on the king's three files stands behind it and the squares
    // beside it are not in the enemy pawns' paths.
    auto quiet = [&](int target) {
      Bitboard beside = adjacentFiles[k] & rankMask[rankOf(target)];
      return !(f.pawns & files & ranksFromTo(0, rankOf(target) - 1)) && !(beside & v.oppPaths);
    };
    bool edgeWithPawn = (kf == 7 && (f.pawns & fileMask[6])) || (kf == 0 && (f.pawns & fileMask[1]));
    if (quiet(k + 8))
      d -= edgeWithPawn ? 23 : 17;
    else
      d -= 11;
    // A second enemy pawn behind the ram adds to the credit, so an edge king with a pawn on the
    // next file can reach 23 + 12 = 35.
    if (kr < 6 && (f.oppPawns & squareBit[k + 16]) && quiet(k + 16)) d -= edgeWithPawn ? 12 : 6;
  }
  return d;
}

// Locked pawns on the wing of a king facing the other wing.
void wingPatterns(const EvalState& st, int s, int& d) {
  const Frame& f = st.frame[s];
  const PawnView& v = st.pawns(s);
  const PawnHashEntry& e = *st.entry;
  // The caller has checked that the kings stand on opposite wings, so neither is in the centre and
  // the mirror always fits the king's own wing.
  int m = mirrorOf(wingOf(f.king));
  auto at = [m](int square) { return squareBit[square ^ m]; };
  int corner = m ? e.blockedKingCorner : e.blockedQueenCorner;
  int wingCount = m ? e.blockedKingSide : e.blockedQueenSide;
  Bitboard fileA = fileMask[0 ^ m], fileB = fileMask[1 ^ m], fileC = fileMask[2 ^ m];

  if ((f.oppPawns & at(A4)) && (f.pawns & at(A3)) && (f.pawns & at(B2))) d += 5;
  if ((f.oppPawns & at(A3)) && (f.pawns & at(B3)) && (f.pawns & at(C2))) d -= 7;
  if (corner == 1 && (f.pawns & fileA) && (f.pawns & fileB) && (f.oppPawns & fileA) && (f.oppPawns & fileB)) {
    Bitboard reachable = v.oppPaths | v.oppStops;
    // FirstOne gives the own pawn nearest home on the file. The test of both files just above
    // makes sure there is one.
    int rearA = FirstOne(f.pawns & fileA), rearB = FirstOne(f.pawns & fileB);
    // If neither rear pawn attacks a square that enemy pawns can reach or stop on, the full 14
    // comes off. Otherwise just the locked shape on A2, B3 and A3 earns a credit.
    if (!(whitePawnAttacks[rearA] & reachable) && !(whitePawnAttacks[rearB] & reachable))
      d -= 14;
    else if ((f.oppPawns & at(A3)) && (f.pawns & at(A2)) && (f.pawns & at(B3)))
      d -= (f.pawns & at(C2)) ? 14 : 7;
  }
  Bitboard wingPawns = f.pawns & (fileA | fileB | fileC), cornerPawns = f.pawns & (fileA | fileB);
  // The shifts come after the sums above: a danger of 40 less 14 is 26, and corner == 2 leaves 13.
  // The test for a non-empty set must come before FirstOne.
  if (wingCount == 3 && wingPawns && rankOf(FirstOne(wingPawns)) == 1)
    d >>= 2;
  else if (corner == 2 && cornerPawns && rankOf(FirstOne(cornerPawns)) <= 2)
    d >>= 1;
}

}  // namespace

void kingSafetyGroup(EvalState& st) {
  const Position& p = *st.pos;
  const PawnHashEntry& e = *st.entry;
  const SearchContext* ctx = st.ctx;
  int S = st.score, total = S;
  int dW = 0, dB = 0;
  auto lateQueens = [](int units) { return units == 12 || units == 14 || units == 15; };
  // At gamePhase 7 or more without such a queen neither branch runs: both dangers stay 0 and the
  // score is unchanged.
  bool late = ctx->gamePhase >= 7 && ((p.whiteQueens && lateQueens(p.whitePieceUnits)) ||
                                      (p.blackQueens && lateQueens(p.blackPieceUnits)));
  if (late) {
    int d[2];
    for (int s = 0; s < 2; ++s) {
      const Frame& f = st.frame[s];
      d[s] = kingSquareDanger[f.king];
      if (!f.oppQueens) d[s] /= 2;
      Wing w = wingOf(f.king);
      // The late form leaves out shield, diagonal, storm and ram terms and keeps just the king's
      // square and its shelter.
      d[s] += shelterOf(st.pawns(s), w);
      if (w != kCentre) closedCentreScaling(e, d[s]);
    }
    dW = d[kWhite];
    dB = d[kBlack];
    // This share comes on top of the dangerFactor product below. A danger to Black of 10 adds 80
    // here with a White queen and 14 units, or 40 below that.
    total = S + dB * ((p.whiteQueens && p.whitePieceUnits >= 14) ? 8 : 4) -
            dW * ((p.blackQueens && p.blackPieceUnits >= 14) ? 8 : 4);
  } else if (ctx->gamePhase <= 6) {
    DangerPass pass;
    dW = kingDanger(st, kWhite, pass);
    dB = kingDanger(st, kBlack, pass);
    // The storm is already in points, so it goes straight into the total and is not multiplied by
    // dangerFactor.
    total += pass.storm;
    Wing ww = wingOf(p.whiteKingSquare), bw = wingOf(p.blackKingSquare);
    if ((ww == kQueenWing && bw == kKingWing) || (ww == kKingWing && bw == kQueenWing)) {
      wingPatterns(st, kWhite, dW);
      wingPatterns(st, kBlack, dB);
    } else if (ww == bw && ww != kCentre) {
      int wingCount = ww == kQueenWing ? e.blockedQueenSide : e.blockedKingSide;
      int corner = ww == kQueenWing ? e.blockedQueenCorner : e.blockedKingCorner;
      // With both kings on one wing a locked wing shelters them alike, so both dangers shrink by
      // the same shift.
      if (wingCount == 3) {
        dW >>= 2;
        dB >>= 2;
      } else if (corner == 2) {
        dW >>= 1;
        dB >>= 1;
      }
    }
    // The credits for locked pawns may bring a danger down to zero but must not turn into points
    // for the king's side. The clamp comes last, since wingPatterns can also go below zero.
    if (dW < 0) dW = 0;
    if (dB < 0) dB = 0;
  }
  total += dB * dangerFactor(p.whiteQueens, ctx->gamePhaseWhite);
  total -= dW * dangerFactor(p.blackQueens, ctx->gamePhaseBlack);
  st.danger[kWhite] = dW;
  st.danger[kBlack] = dB;
  // The weight acts on this group's change, not on the score that came in: with S = 100, total =
  // 300 and a weight of 50 the result is 200.
  st.score = S + (total - S) * appliedWeight(kWeightSafety) / 100;
  st.terms[kTermSafety] = st.score;
  // Both dangers are packed into one number: 12 and 30 give 12030, which can be split again while
  // dB is below 1000.
  st.terms[kTermDangers] = 1000 * dW + dB;
}

void pinTerms(EvalState& st) {
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    const PawnView& v = st.pawns(s);
    int k = f.king, kf = fileOf(k), kr = rankOf(k);
    Bitboard oppRQ = f.oppRooks | f.oppQueens, oppBQ = f.oppBishops | f.oppQueens;
    Bitboard ownPieces = f.men & ~f.pawns & ~squareBit[k];
    // The squares of a line from the king up to its first pawn.
    auto line = [&](const Bitboard* ray, bool upward) {
      // The nearest pawn has the lowest square number on an upward ray and the highest on a
      // downward one. Pieces do not end the line, so an enemy rook or queen behind several of them
      // still counts.
      Bitboard pawnsOn = ray[k] & f.allPawns;
      int first = upward ? FirstOne(pawnsOn) : LastOne(pawnsOn);
      return ray[k] & ~(ray[first] | squareBit[first]);
    };
    // An own piece on the line that an enemy pawn can come to attack.
    auto exposed = [&](Bitboard squares) {
      Bitboard own = squares & ownPieces;
      // LastOne picks the own piece farthest from the king on these upward rays. The squares it
      // would attack as a White pawn are those from which an enemy pawn attacks it.
      return own && (whitePawnAttacks[LastOne(own)] & v.oppPaths);
    };
    int r = 0;
    // The rays ignore blockers, so this is a cheap first test before the lines are cut at their
    // pawns. Penalties from several directions add up.
    if (rookRays[k] & oppRQ) {
      if (kr < 7 && !((f.rooks | f.pawns) & squareBit[k + 8])) {
        Bitboard squares = line(rayPlus8, true);
        if (squares & oppRQ) r -= exposed(squares) ? 375 : 250;
      }
      // Sideways lines are not tested for exposed pieces; a king on its first rank pays the higher
      // price instead. The file bound keeps k + 1 on the same rank.
      if (kf <= 5 && !(f.pawns & squareBit[k + 1]) && (line(rayPlus1, true) & oppRQ)) r -= kr == 0 ? 375 : 250;
      if (kf >= 2 && !(f.pawns & squareBit[k - 1]) && (line(rayMinus1, false) & oppRQ)) r -= kr == 0 ? 375 : 250;
    }
    if ((bishopRays[k] & oppBQ) && kr < 7) {
      if (kf >= 2 && !(f.pawns & squareBit[k + 7])) {
        Bitboard squares = line(rayPlus7, true);
        if (squares & oppBQ) r -= exposed(squares) ? 375 : 250;
      }
      if (kf <= 5 && !(f.pawns & squareBit[k + 9])) {
        Bitboard squares = line(rayPlus9, true);
        if (squares & oppBQ) r -= exposed(squares) ? 375 : 250;
      }
    }
    st.score += EvalState::sign(s) * r;
  }
}

void trappedRookTerms(EvalState& st) {
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    if (rankOf(f.king) != 0 || wingOf(f.king) == kCentre) continue;
    int m = mirrorOf(wingOf(f.king));
    auto at = [m](int square) { return squareBit[square ^ m]; };
    Bitboard P = f.pawns, R = f.rooks;
    Bitboard fileA = fileMask[0 ^ m];
    bool bothColumns = (P & (at(A2) | at(A3) | at(A4))) && (P & (at(B2) | at(B3) | at(B4)));
    int penalty = 0;
    // The king is on its first rank and off the centre, so the mirrored file is 0, 1 or 2. A White
    // king on G1 gives 6 ^ 7 = 1.
    switch (fileOf(f.king) ^ m) {
      case 0:
        if ((R & at(A2)) && (P & at(A3)) && (P & at(B2))) penalty = 700;
        break;
      case 1:
        if ((R & (at(A1) | at(A2))) && ((P & at(A2)) || bothColumns)) penalty = 700;
        break;
      case 2:
        // One step farther from the corner the rook is fully shut in when pawns stand on both
        // outer files. A pawn on the outer file alone costs half.
        if (R & (at(A1) | at(B1) | at(A2))) penalty = bothColumns ? 700 : (P & fileA) ? 350 : 0;
        break;
    }
    st.score -= EvalState::sign(s) * penalty;
    if (s == kWhite) {
      // The Black king on its back rank behind pawns White's pawns hold.
      const Position& p = *st.pos;
      const Frame& w = st.frame[kWhite];
      int bk = p.blackKingSquare;
      if (rankOf(bk) == 7 && castlingOf(st.ctx->plyState[st.ply], kBlack) <= 0 && p.whiteQueens) {
        Bitboard around = kingAttacks[bk] & rankMask[6];
        // Goes on when each square in front of the king holds a Black pawn or is attacked by a
        // White one, so the king has no quiet way forward.
        if (!(around & ~(p.blackPawns | w.pawnAttacks))) {
          Bitboard attacked = around & w.pawnAttacks;
          if (attacked) {
            st.score += 60;
            // An attacked square that is also empty is an entry point. It is worth 120 with a
            // White queen within two squares of the king, so the term reaches 180 at most.
            if (attacked & ~w.occupied) st.score += squareDistance(LastOne(p.whiteQueens), bk) <= 2 ? 120 : 60;
          }
        }
      }
    }
  }
}

void kingZoneTerms(EvalState& st) {
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    if (rankOf(f.king) != 0 || !f.oppQueens) continue;
    int r = 0;
    if (f.castling(st.ply) <= 0) {
      Bitboard front = kingAttacks[f.king] & rankMask[1];
      if (!(front & ~(f.pawns | f.oppPawnAttacks))) {
        Bitboard attacked = front & f.oppPawnAttacks;
        // An attacked square costs 60 and an empty attacked one 120: two attacked squares, one of
        // them empty, give -180.
        r -= 60 * PopCount(attacked) + 60 * PopCount(attacked & ~f.occupied);
      }
    }
    // Starts true, so a king with no free square next to it counts as trapped. The loop ends at
    // the first free square the enemy does not attack.
    bool trapped = true;
    for (Bitboard b = kingAttacks[f.king] & ~f.occupied; b && trapped; b &= b - 1)
      if (!f.attackedByOpp(63 - std::countr_zero(b))) trapped = false;
    if (trapped) r -= 100;
    st.score += EvalState::sign(s) * r;
  }
}
