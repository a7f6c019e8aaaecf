// Passed and candidate pawns and the endings they decide.
#include "eval/eval_internal.h"

namespace {

// Indexed by rank in the owner's view, like the five tables below it.
constexpr int passedPawnBase[8] = {0, 200, 200, 300, 550, 900, 1400, 11000};
constexpr int passedFreeBonus[8] = {0, 0, 0, 100, 200, 400, 600, 0};
constexpr int passedPawnRankBonus[8] = {0, 0, 0, 200, 400, 600, 800, 0};
constexpr int passedKingDistance[8] = {0, 0, 10, 10, 20, 40, 60, 0};
constexpr int passerRookSupport[8] = {0, 0, 0, 100, 200, 300, 400, 600};
constexpr int connectedPasserBonus[8] = {0, 0, 0, 100, 200, 400, 600, 11000};
constexpr int outsidePasserValue[128] = {
    1000, 500, 500, 500, 450, 420, 380, 380, 340, 340, 300, 300, 260, 260, 220, 220, 180, 180, 160, 160,
    140,  140, 120, 120, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
    100,  100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
    100,  100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
    100,  100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
    100,  100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
    100,  100, 100, 100, 100, 100, 100, 100,
};
// The base score for a decided pawn ending. The race code adds 100 for each move of the winning
// pawn.
constexpr int kWon = 8500;

// Keeps the index inside the 128 entries of outsidePasserValue.
int clampUnits(int u) { return u < 0 ? 0 : u > 127 ? 127 : u; }

// The square of a passer, from the side whose move it is.
Bitboard passerSquare(const Frame& f, int pawn) { return f.toMove ? quadW[pawn] : quadWPlus1[pawn]; }
// Compares just the enemy king with the pawn's square. Pieces that could stop the pawn are left to
// the callers.
bool kingCatches(const Frame& f, int pawn) { return passerSquare(f, pawn) & squareBit[f.oppKing]; }

// The most advanced own pawn of each passed file, a to h.  The file masks
// come from a shared pawn entry that another thread may be rewriting: a
// file without an own pawn is passed over.
template <typename Fn>
void forEachPasser(const Frame& f, int passedFiles, Fn fn) {
  for (int files = passedFiles & filesOf(f.pawns); files;) {
    const int file = firstOne8[files];
    // Clearing the file just handled is what ends the loop. The mask with the own pawns' files
    // makes sure mostAdvanced gets a non-empty set.
    files ^= fileBit(file);
    fn(file, mostAdvanced(f.pawns & fileMask[file]));
  }
}
// Whether a passed file of the entry holds an own pawn.
bool holdsPasser(const Frame& f, int passedFiles, int file) {
  return (passedFiles & fileBit(file)) && (f.pawns & fileMask[file]);
}

// ------------------------------------------------------- endgame shapes

// A side's bishop against the other's knight: each own pawn held by an
// enemy pawn right in front of it on a square of the bishop's colour
// hems the bishop in; counted against the bishop's side (own view).
int blockedUnderBishop(const Frame& f) {
  // Two bishops cover both colours, so the six-unit case gets nothing here. With three units
  // bishopsAgainstKnights has already made sure that the piece is a bishop.
  if (f.units != 3) return 0;
  Bitboard colour = squareColour[FirstOne(f.bishops)] ? darkSquares : lightSquares;
  Bitboard blocked = f.pawns & (f.oppPawns << 8) & colour;  // own pawns with an enemy pawn right in front
  // Three own pawns blocked on the bishop's colour give -120.
  return -40 * PopCount(blocked);
}

bool bishopsAgainstKnights(const Frame& f) {
  // At six units no piece is asked for by name; it is enough that the own side has no knights and
  // the enemy no bishops.
  if (f.units == 3 && f.oppUnits == 3) return f.bishops && f.oppKnights;
  return f.units == 6 && f.oppUnits == 6 && !f.knights && !f.oppBishops;
}

// --------------------------------------------------------- passed pawns

// The value of one side's passed pawns (on its passed files of the entry),
// own view, for the running total.
int passedPawnsOf(const EvalState& st, const Frame& f, int passedFiles) {
  const SearchContext* ctx = st.ctx;
  int m = st.units, n = 62 - m;
  // The percentage of material gone: 0 with 62 units on the board, 50 with 31, 100 with none. The
  // bonuses below grow with it.
  int e = n * 10000 / 6200, e2 = -e;
  int weight = appliedWeight(kWeightPassedPawn);
  int total = 0;
  // The base value never drops to zero: scale runs from 40 with 62 units to 100 with none. At 31
  // units it is 70, so a pawn on the sixth rank starts at 630.
  const int scale = (n * 10000 / 62 + m * 4000 / 62) / 100;
  forEachPasser(f, passedFiles, [&](int file, int p) {
    int r = rankOf(p);
    int val = scale * passedPawnBase[r] / 100;
    if (f.oppUnits == 3 && f.oppKnights && (file == 0 || file == 7)) val += 300;
    // A pawn cannot stand on its last rank, so q is on the board.
    int q = p + 8;
    // On the sixth rank at e = 50 a free advance adds 200 and a blocked one takes off 100. A stop
    // square that is empty but loses material by see changes nothing.
    if (f.occupied & squareBit[q])
      val += e2 * passedFreeBonus[r] / 200;
    else if (f.see(p, q) >= 0)
      val += e * passedFreeBonus[r] / 100;
    if (squareDistance(f.king, p) <= 1) val += e * passedPawnRankBonus[r] / 200;
    if (squareDistance(f.oppKing, p) <= 1) val += e2 * passedPawnRankBonus[r] / 400;
    // Distances are taken to the stop square. On the sixth rank at e = 50, an own king 2 away and
    // an enemy king 4 away give -40 + 80 = 40.
    val += e2 * squareDistance(f.king, q) * passedKingDistance[r] / 100 +
           e * squareDistance(f.oppKing, q) * passedKingDistance[r] / 100;
    // Unstoppable here means out of the enemy king's reach. The extra half of the base value
    // therefore waits until the enemy has no pieces.
    bool unstoppable = !kingCatches(f, p);
    if (unstoppable)
      val += (f.oppUnits == 0 ? passedPawnBase[r] / 2 : 0) + passedPawnBase[r] * (n * 3000 / 6200) / 100;
    total += (ctx->oppositeBishops ? val / 2 : val) * weight / 100;

    // The nearest man behind the pawn decides, so a rook counts just when nothing stands between.
    // These values are added outside the weight and the halving for opposite bishops.
    int behind = LastOne(rayMinus8[p] & f.occupied);
    if (f.rooks & squareBit[behind]) total += passerRookSupport[r];
    if (f.oppRooks & squareBit[behind]) total -= passerRookSupport[r];

    // Looking just to the next higher file counts a pair once. Two pawns on the sixth rank add 100
    // + 100, or twice that when the lower file's pawn is unstoppable.
    if (file < 7 && holdsPasser(f, passedFiles, file + 1)) {
      int p2 = mostAdvanced(f.pawns & fileMask[file + 1]);
      if (std::abs(rankOf(p2) - r) <= 1 && (f.oppUnits > 4 || f.oppBishops)) {
        int k = unstoppable ? 2 : 4;
        total += connectedPasserBonus[r] / k + connectedPasserBonus[rankOf(p2)] / k;
      }
    }
  });
  return total;
}

// Outside passers (own view).
int outsidePassersOf(const EvalState& st, const Frame& f, const PawnView& v) {
  // A side without pieces gets nothing here unless the enemy has none either or just a knight.
  if (!(f.units > 0 || f.oppUnits == 0 || (f.oppUnits == 3 && f.oppKnights))) return 0;
  if (!(v.outsideQueen || v.outsideKing) || st.ctx->oppositeBishops) return 0;
  int u = clampUnits(f.oppUnits);
  int total = outsidePasserValue[u];
  // In pure pawn play, with no enemy passer and pawns spread over enough files, the 1000 from the
  // table grows to 1500.
  if (st.entry->pawnSpan > 3 && !v.oppPassedFiles && f.oppUnits == 0 && f.oppPawnCount >= 1 && f.pawnCount > 1)
    total += 500;
  auto kingSide = [](int k) { return fileOf(k) >= 5; };
  auto queenSide = [](int k) { return fileOf(k) <= 2; };
  // Both kings are far from the passer, so with many enemy units left its value counts twice: 220
  // becomes 440 at 14 units.
  if (u > 13 && v.outsideQueen && kingSide(f.king) && kingSide(f.oppKing)) total += outsidePasserValue[u];
  if (u > 13 && v.outsideKing && queenSide(f.king) && queenSide(f.oppKing)) total += outsidePasserValue[u];
  return total;
}

// Two connected far-advanced passers (own view).
int advancedPassersOf(const Frame& f, int passedFiles) {
  int total = 0;
  if (f.pawnCount <= 1) return 0;
  Bitboard oppPieces = f.oppMen & ~f.oppPawns & ~squareBit[f.oppKing];
  for (int file = 0; file < 7; ++file) {
    // Both files must hold an own pawn before mostAdvanced is called. The loop stops at the g
    // file, since it looks one file ahead.
    if (!holdsPasser(f, passedFiles, file) || !holdsPasser(f, passedFiles, file + 1)) continue;
    int p1 = mostAdvanced(f.pawns & fileMask[file]), p2 = mostAdvanced(f.pawns & fileMask[file + 1]);
    if (rankOf(p1) < 5 || rankOf(p2) < 5 || f.oppUnits < 5 || f.oppUnits > 8) continue;
    // An enemy piece ahead of either pawn cancels the pair. The enemy king is not in this set; its
    // distance is judged next.
    if ((rayPlus8[p1] | rayPlus8[p2]) & oppPieces) continue;
    if (f.oppUnits == 5 && !kingCatches(f, p1) && !kingCatches(f, p2))
      total += 3000;
    else
      total += 1000;
  }
  return total;
}

// King and pawns against the bare king, decided by the king's position
// (own view; true when it wins).
bool kingLeadsPawns(const Frame& f) {
  // Picks the h file when there is no a pawn. Pawns on both edge files fail the next test and go
  // to the general rule below.
  Bitboard rookFile = (f.pawns & fileMask[0]) ? fileMask[0] : fileMask[7];
  if (!(f.pawns & ~rookFile)) {
    int corner = (rookFile == fileMask[0]) ? A8 : H8;
    int dOwn = squareDistance(f.king, corner), dOpp = squareDistance(f.oppKing, corner);
    // With rook pawns alone the fight is for the queening corner: the closer king prevails, and at
    // equal distance the one nearer the edge file.
    if (dOwn < dOpp) return true;
    if (dOwn == dOpp)
      return corner == A8 ? fileOf(f.king) < fileOf(f.oppKing) : fileOf(f.king) > fileOf(f.oppKing);
    return false;
  }
  int p = mostAdvanced(f.pawns);
  // The own king must be ahead of its leading pawn and at most one file away, and the next line
  // asks that it is no farther from the pawn than the enemy king.
  if (rankOf(f.king) <= rankOf(p) || std::abs(fileOf(f.king) - fileOf(p)) > 1) return false;
  if (squareDistance(f.king, p) > squareDistance(f.oppKing, p)) return false;
  if (rankOf(f.king) - rankOf(p) >= 2 || rankOf(f.king) == 5) return true;
  int fd = std::abs(fileOf(f.king) - fileOf(f.oppKing)), rd = std::abs(rankOf(f.king) - rankOf(f.oppKing));
  if (rd < 2) return true;
  // The side to move spends its step before the opposition is judged. Kings on one file with a
  // rank gap of 3 come to 2 and win, while a gap of 2 makes fd -1 and fails.
  if (f.toMove) {
    if (rd <= 2) {
      --fd;
    } else {
      --rd;
      if (fd == 1 && rd == 2) return true;
    }
  }
  return (fd == 2 && rd == 2) || (fd == 0 && rd == 2);
}

// The fastest unstoppable passer of a side: its moves to queen (8 when
// none) and its square; `defended` tells whether any passer has a pawn
// defending it.
struct Racer {
  int moves = 8, pawn = 0;
  bool defended = false;
};
// Works in the frame's own view, so the caller must flip pawn by 56 before using it with the other
// side's frame.
Racer fastestPasser(const Frame& f, int passedFiles) {
  Racer best;
  bool noPieces = f.units == 0 && f.oppUnits == 0;
  int tempo = f.toMove ? 1 : 0;
  forEachPasser(f, passedFiles, [&](int file, int p) {
    // Set before the test for unstoppable, so a passer that loses the race still counts as
    // defended.
    if (f.pawns & blackPawnAttacks[p]) best.defended = true;
    int promo = file + 56;
    int dOwnPromo = squareDistance(f.king, promo), dOppPromo = squareDistance(f.oppKing, promo);
    int dOwn = squareDistance(f.king, p), dOpp = squareDistance(f.oppKing, p);
    // One of four grounds is enough: out of the square with or without the move, an own king that
    // leads its pawn home against a bare king, or one already beside the queening square and close
    // enough to the pawn.
    bool unstoppable = (f.toMove && !(quadW[p] & squareBit[f.oppKing])) ||
                       (noPieces && f.oppPawnCount == 0 && dOwnPromo - tempo <= dOppPromo && dOwn <= dOpp) ||
                       (dOwnPromo <= 1 && dOwn - tempo <= dOpp) ||
                       (!f.toMove && !(quadWPlus1[p] & squareBit[f.oppKing]));
    if (!unstoppable) return;
    int moves = 7 - rankOf(p);
    // An own king on the pawn's path costs a move to step aside, and a pawn on its second rank
    // saves one by the double step: from E2 it needs 5.
    if (rayPlus8[p] & squareBit[f.king]) ++moves;
    if (rankOf(p) == 1) --moves;
    if (moves < best.moves) {
      best.moves = moves;
      best.pawn = p;
    }
  });
  return best;
}

// Both pawns queen, own first: the new queen wins when it checks the
// enemy king or covers the enemy's queening square.
bool firstQueenWins(const Frame& f, int ownPawn, int oppPawn) {
  // Both pawns are given in the frame of the side that queens first, so the enemy queens on the
  // first rank.
  int ownQueen = fileOf(ownPawn) + 56, oppQueen = fileOf(oppPawn);
  // Both pawns leave their squares and both queens stand on theirs before the lines are drawn, so
  // neither old pawn blocks a line.
  Bitboard occupied = (f.occupied & ~squareBit[ownPawn] & ~squareBit[oppPawn]) | squareBit[ownQueen] | squareBit[oppQueen];
  Bitboard reach = queenAttacksOver(ownQueen, occupied);
  if (reach & squareBit[f.oppKing]) return true;
  // The enemy queen is lost when the new queen reaches its square and the enemy king is not next
  // to it to guard it.
  return (reach & squareBit[oppQueen]) && squareDistance(f.oppKing, oppQueen) > 1;
}

// The two terms below from frames already built (side to move `side`).
int advancedPassersOfBoth(const Frame& w, const Frame& b, const PawnHashEntry* entry) {
  // The file sets need no flip for Black, since the mirrored frame changes ranks but keeps files.
  return advancedPassersOf(w, entry->whitePassedFiles) - advancedPassersOf(b, entry->blackPassedFiles);
}

int pawnEndgameOf(const SearchContext* ctx, const Frame& w, const Frame& b, int side, const PawnHashEntry* entry) {
  const Position& p = ctx->pos;
  bool noPieces = p.whitePieceUnits == 0 && p.blackPieceUnits == 0;
  // The bare king rule is asked first, because it can decide the ending even when no pawn wins a
  // race.
  if (noPieces && p.whitePawnCount && !p.blackPawnCount && kingLeadsPawns(w)) return kWon;
  if (noPieces && p.blackPawnCount && !p.whitePawnCount && kingLeadsPawns(b)) return -kWon;

  Racer rw = fastestPasser(w, entry->whitePassedFiles), rb = fastestPasser(b, entry->blackPassedFiles);
  int W = rw.moves, B = rb.moves;
  if (W < 8 && B == 8 && p.blackPieceUnits == 0) return kWon + 100 * W;
  if (W == 8 && B < 8 && p.whitePieceUnits == 0) return -kWon - 100 * B;
  if (W < 8 && B < 8) {
    // Black to move is counted as one move done, so a single comparison serves both sides. With
    // three moves each, White to move leaves W == B and queens first; Black to move gives B == W -
    // 1 and queens first.
    if (side == kBlack) --B;
    if (W < B && p.blackPieceUnits == 0) return kWon + 100 * W;
    if (B < W - 1 && p.whitePieceUnits == 0) return -kWon - 100 * B;
    // Both pawns queen here, one directly after the other, so the first new queen must win at
    // once. The XOR brings the other pawn into this side's frame.
    if (W == B && noPieces && firstQueenWins(w, rw.pawn, rb.pawn ^ 56)) return kWon + 100 * W;
    if (B == W - 1 && noPieces && firstQueenWins(b, rb.pawn, rw.pawn ^ 56)) return -kWon - 100 * B;
  }
  // With the race undecided, a defended passer against a side that has none still counts a little
  // if that side has no pieces.
  if (rw.defended && !rb.defended && p.blackPieceUnits == 0) return 300;
  if (rb.defended && !rw.defended && p.whitePieceUnits == 0) return -300;
  return 0;
}

}  // namespace

void pawnEndgameAdjustments(EvalState& st) {
  const Position& p = *st.pos;
  const PawnHashEntry& e = *st.entry;
  int wU = p.whitePieceUnits, bU = p.blackPieceUnits;
  if (wU == 0 && bU == 0) {
    if (p.whitePawnCount < 2 || p.blackPawnCount < 2) return;
    for (int s = 0; s < 2; ++s) {
      const PawnView& v = st.pawns(s);
      int own = 0;
      // Outside passers are left out, since outsidePassersOf values them later.
      if (v.passedFiles && !v.outsideQueen && !v.outsideKing && !v.oppPassedFiles && v.oppCandidates == 0)
        own += 1000;
      if (!v.passedFiles && v.candidates > 0 && !v.oppPassedFiles && v.oppCandidates == 0) own += 250;
      st.score += EvalState::sign(s) * own;
    }
    return;
  }
  if (wU == 3 && bU == 3 && p.whiteKnights && p.blackKnights) {
    if (p.whitePawnCount <= 2 || p.blackPawnCount <= 2) return;
    for (int s = 0; s < 2; ++s) {
      const Frame& f = st.frame[s];
      const PawnView& v = st.pawns(s);
      if (f.pawnCount > f.oppPawnCount && v.passedFiles && !v.outsideQueen && !v.outsideKing &&
          !v.oppPassedFiles && v.oppCandidates == 0)
        st.score += EvalState::sign(s) * 250;
    }
    return;
  }
  int m = st.units, n = 62 - m;
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    // The first side that fits ends the function. Candidates and passed files are counted for both
    // colours in White's view, so they do not depend on which side has the bishops.
    if (!bishopsAgainstKnights(f)) continue;
    int c = scaleByMaterial(st.ctx, 50, 100);
    st.score += c * e.whiteCandidates / 100 - c * e.blackCandidates / 100;
    if (e.whitePassedFiles) st.score += 150;
    if (e.blackPassedFiles) st.score -= 150;
    st.score += EvalState::sign(s) * blockedUnderBishop(f);
    return;
  }
  // A percentage from 50 with 62 units to 100 with none, so candidates count for more as material
  // goes.
  int c = (n * 10000 / 62 + m * 5000 / 62) / 100;
  st.score += e.whiteCandidates * c / 100 - e.blackCandidates * c / 100;
}

void passedPawnGroup(EvalState& st) {
  int t = st.score + passedPawnsOf(st, st.frame[kWhite], st.entry->whitePassedFiles);
  // This entry holds the running total before the group's weight. The one for Black is stored
  // after it and holds the final score.
  st.terms[kTermWhitePassers] = t;
  t -= passedPawnsOf(st, st.frame[kBlack], st.entry->blackPassedFiles);
  // The weight acts on the change from both sides together, on top of the weight that
  // passedPawnsOf has already applied.
  st.score += (t - st.score) * appliedWeight(kWeightPassedPawnEndgame) / 100;
  st.terms[kTermBlackPassers] = st.score;
}

void passerEndingGroup(EvalState& st) {
  const Position& p = *st.pos;
  const PawnHashEntry& e = *st.entry;
  const Frame& w = st.frame[kWhite];
  const Frame& b = st.frame[kBlack];
  int t = st.score + advancedPassersOfBoth(w, b, &e);
  // The race is worked out when a passer faces a side without pieces, since pieces could stop a
  // pawn that the king cannot catch.
  if ((p.whitePieceUnits == 0 && e.blackPassedFiles) || (p.blackPieceUnits == 0 && e.whitePassedFiles))
    t += pawnEndgameOf(st.ctx, w, b, st.side, &e);
  st.terms[kTermPasserEndings] = t;
  for (int s = 0; s < 2; ++s) t += EvalState::sign(s) * outsidePassersOf(st, st.frame[s], st.pawns(s));
  st.score += (t - st.score) * appliedWeight(kWeightPassedPawnEndgame) / 100;
  st.terms[kTermOutsidePassers] = st.score;
}

void wrongBishopEndings(EvalState& st) {
  if (!st.ctx->oppositeBishops) return;
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    // Just the side that is ahead can lose its lead here, and it must have exactly two pawns.
    if (f.pawnCount != 2 || EvalState::sign(s) * st.score <= 0) continue;
    bool dark = squareColour[FirstOne(f.bishops)] != 0;
    // The rook pawn's queening square is out of the bishop's reach and the
    // defending king gets there first.
    int file = dark ? 0 : 7, neighbour = dark ? 1 : 6, corner = dark ? A8 : H8;
    if ((f.pawns & fileMask[file]) && !(f.pawns & fileMask[neighbour]) &&
        squareDistance(f.oppKing, corner) < squareDistance(f.king, corner))
      st.score = 0;
  }
}

void oppositionTerm(EvalState& st) {
  const Position& p = *st.pos;
  if (p.whitePieceUnits || p.blackPieceUnits || st.entry->whitePassedFiles || st.entry->blackPassedFiles) return;
  int wk = p.whiteKingSquare, bk = p.blackKingSquare;
  // Even gaps in both rank and file mean the side that must move gives way: kings on E4 and E6
  // with Black to move are worth 150 to White.
  if ((rankOf(wk) - rankOf(bk)) % 2 == 0 && (fileOf(wk) - fileOf(bk)) % 2 == 0)
    st.score += st.side == kBlack ? 150 : -150;
}

int advancedPassersTerm(const SearchContext* ctx, int side, const PawnHashEntry* entry) {
  // Builds its own frames, so it can be called without an EvalState and shares its rules with
  // passerEndingGroup.
  return advancedPassersOfBoth(makeFrame(ctx, kWhite, side), makeFrame(ctx, kBlack, side), entry);
}

int pawnEndgameTerm(const SearchContext* ctx, int side, const PawnHashEntry* entry) {
  return pawnEndgameOf(ctx, makeFrame(ctx, kWhite, side), makeFrame(ctx, kBlack, side), side, entry);
}
