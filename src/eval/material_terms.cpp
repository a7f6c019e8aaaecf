// Corrections for the make-up of the material, and the queen's place
// relative to its own pieces.
#include "eval/eval_internal.h"

namespace {

// In tenths, indexed by the number of blocked pairs. Up to four pairs change nothing.
constexpr int blockedPawnScale[9] = {10, 10, 10, 10, 10, 9, 8, 6, 4};
// By queen rank minus piece rank, -7 to 7.
constexpr int queenRankGap[15] = {-48, -32, -16, 0, 0, 0, 0, 0, -16, -16, -16, -32, -48, -80, -112};

struct Men {
  int units, pawns, knights, bishops, rooks, queens;
};
// The numbers come from the frame, so the same code can take either side as its own.
Men menOf(const Frame& f) {
  return {f.units, f.pawnCount, PopCount(f.knights), PopCount(f.bishops), PopCount(f.rooks), PopCount(f.queens)};
}

// A lead in piece units.  Returns false when the test was skipped.
bool unitLead(const Men& own, const Men& opp, int phase, int& v) {
  // Against a bare king, a small force with a knight or without pawns earns nothing for its lead.
  if (opp.units == 0 && own.units <= 3 && (own.knights || own.pawns == 0)) return false;
  if (phase >= 9 && own.pawns == 0 && (!own.rooks || opp.units != 0)) return false;
  // False also means that there is no lead, which lets the caller try the other side. A lead of
  // exactly one unit returns true but adds 200 just when own queens face none.
  if (own.units < opp.units + 1) return false;
  if (own.units > opp.units + 1 || (own.queens && !opp.queens)) v += 200;
  return true;
}

// The side without pawns against pawns (own view of score and
// material).
int pawnlessSide(const EvalState& st, const Frame& f, const Men& own, const Men& opp, int score, int m) {
  // The pawnless side must be ahead in units by no more than three, unless it has six units that
  // minorsCannotMate reports as unable to win.
  if (m >= 0 && score >= 0 && own.units > opp.units && (!own.queens || opp.queens) &&
      (own.units <= opp.units + 3 || (own.units == 6 && minorsCannotMate(st.ctx, f.side)))) {
    int bf = fileOf(f.oppKing), br = rankOf(f.oppKing);
    bool edgeFile = bf == 0 || bf == 7;
    // A defending king on the edge gives mating chances, so the 210 goes in before the score is
    // cut down.
    if ((own.rooks && (edgeFile || br == 0)) || (own.queens && (edgeFile || br == 0 || br == 7))) score += 210;
    if (own.units == 11)
      score -= m / 2;
    else
      score = (score - m - 250) / 2;
    // Most of the material has already been taken out: a score of 3000 with m = 2800 becomes (3000
    // - 2800 - 250) / 2 = -25. A lone three-unit piece then keeps a quarter of what is still
    // positive.
    if (score > 0 && own.units == 3) score /= 4;
  }
  // These halvings do not depend on the block above and can follow it, and they act on negative
  // scores too.
  if (opp.units == 5 && opp.pawns == 1 && own.units == 6 && own.bishops) score /= 2;
  if (own.units == 3 && opp.units == 3 && opp.pawns == 1) score /= 2;
  if (own.units == 8 && opp.units == 8 && opp.pawns == 1) score /= 2;
  return score;
}

// The side ahead gains for pieces traded and loses for pawns lost
// since the root (own view; `rootMat` is the root material from the same
// side).
int tradeDown(const Men& own, const Men& opp, int score, int m, int rootMat, int rootOppUnits, int rootOwnPawns) {
  bool older = edition == Edition::Tolvane6;
  bool oppBare = !older && opp.units == 0 && own.pawns > 0;
  // The side must have been ahead by 1000 at the root and still be so now, which keeps the term
  // from paying for a lead won during the search.
  if (!((score > 1500 || oppBare) && rootMat >= 1000 && m >= 1000)) return score;
  int c = rootOppUnits - opp.units;
  if (!older && c > 3) c = 3;
  int k = (oppBare || (m >= 2000 && rootMat >= 2000)) ? 60 : 30;
  // A lost pawn weighs four traded units. At k = 60, three units traded give 180, but with an own
  // pawn gone as well (3 - 4) * 60 = -60.
  return score + (c + 4 * (own.pawns - rootOwnPawns)) * k;
}

}  // namespace

void materialConfiguration(EvalState& st) {
  const Position& p = *st.pos;
  const PawnHashEntry& e = *st.entry;
  const Frame& fw = st.frame[kWhite];
  const Frame& fb = st.frame[kBlack];
  Men w = menOf(fw), b = menOf(fb);
  int phase = st.ctx->gamePhase;
  int m = p.material;
  int score = st.score;
  bool queens = w.queens || b.queens;

  int lead = 0;
  if (unitLead(w, b, phase, lead))
    score += lead;
  else if (unitLead(b, w, phase, lead))
    score -= lead;

  // A rook against a knight, and two rooks against rook and knight.
  for (int units = 3; units <= 8; units += 5) {
    // The loop runs for 3 and 8 units, so this catches 5 against 3 and 10 against 8. The 200 adds
    // to the one from unitLead, making 400 in all.
    if (b.units == units + 2 && w.units == units && w.knights && b.pawns)
      score -= 200;
    else if (w.units == units + 2 && b.units == units && b.knights && w.pawns)
      score += 200;
  }

  if (!queens) {
    // One unit behind but with more rooks and at least two extra pawns on a wide enough span, the
    // side gets 200 back. The block below does the same for Black.
    if ((w.units == 5 || w.units == 10) && b.units == w.units + 1 && w.pawns > b.pawns + 1 && e.pawnSpan > 3 &&
        w.rooks > b.rooks)
      score += 200;
    if ((b.units == 5 || b.units == 10) && w.units == b.units + 1 && b.pawns > w.pawns + 1 && e.pawnSpan > 3 &&
        b.rooks > w.rooks)
      score -= 200;
  }

  // A queen against pieces.
  if (w.queens && !b.queens && b.bishops + b.knights < w.knights + w.bishops + 3 && b.rooks < 2)
    score += b.rooks == 0 ? 400 : 200;
  // Seen from Black: the queen earns 400 against no rook and 200 against one. Two rooks, or three
  // more minor pieces than Black has, cancel it.
  if (b.queens && !w.queens && w.bishops + w.knights < b.knights + b.bishops + 3 && w.rooks < 2)
    score -= w.rooks == 0 ? 400 : 200;

  // Blocked pawn chains.
  int pawns = w.pawns + b.pawns;
  // The shift moves White's pawns one rank forward, so the overlap counts Black pawns standing
  // directly in front of them.
  int blockedPairs = PopCount(p.blackPawns & (p.whitePawns >> 8));
  if (pawns >= 14 && (std::abs(score) < 2000 || pawns == 16)) {
    // With 15 pawns and six pairs a score of 500 becomes 400. With all 16 pawns locked and no
    // knights, 1000 becomes 400 and then 100.
    score = blockedPawnScale[blockedPairs] * score / 10;
    if (pawns == 16 && blockedPairs == 8 && !w.knights && !b.knights) score /= 4;
  }

  // Only one side has pawns.
  if (phase >= 9 || (phase == 8 && w.queens && b.queens)) {
    if (b.pawns && !w.pawns) score = pawnlessSide(st, fw, w, b, score, m);
    // pawnlessSide works in its own side's view, so score and material are negated going in and
    // the result is negated coming out.
    if (w.pawns && !b.pawns) score = -pawnlessSide(st, fb, b, w, -score, -m);
  }

  // Rook endings on few files, and pawns that cannot move on.
  if (e.pawnSpan < 4 && w.units == 5 && b.units == 5 && w.pawns && b.pawns && std::abs(m) <= 1000)
    score = score * 7 / 10;
  if (!queens && phase > 5 && w.units == b.units && w.pawns && b.pawns && std::abs(m) <= 1000) {
    // This can follow the rook ending cut above, in which case 1000 becomes 700 and then 490. Just
    // the side that is ahead is tested for being stuck.
    if (score > 0 && e.whiteCandidates == 0 && PopCount(e.whitePawnPaths) == w.pawns) score = score * 7 / 10;
    if (score < 0 && e.blackCandidates == 0 && PopCount(e.blackPawnPaths) == b.pawns) score = score * 7 / 10;
  }

  bool scaled = false;
  if (st.ctx->oppositeBishops && !tripleFromTop8[e.whitePassedFiles] && !tripleFromTop8[e.blackPassedFiles]) {
    // Opposite bishops keep half the score, or six tenths when the material gap is above 1000.
    // Setting scaled then skips the trade-down bonus.
    score = std::abs(m) <= 1000 ? score * 5 / 10 : score * 6 / 10;
    scaled = true;
  }
  if (!scaled) {
    int before = score;
    score = -tradeDown(b, w, -score, -m, -evaluationState.rootMaterial, evaluationState.rootWhiteUnits,
                       evaluationState.rootBlackPawns);
    // The two calls exclude each other, since each needs its own side ahead by 1000. White's is
    // tried when Black's left the score unchanged.
    if (score == before)
      score = tradeDown(w, b, score, m, evaluationState.rootMaterial, evaluationState.rootBlackUnits,
                        evaluationState.rootWhitePawns);
  }

  // A piece against pawns with a passer.
  if (w.pawns <= 1 && !e.whitePassedFiles && e.blackPassedFiles && m < 1000 && w.units == b.units + 3 &&
      w.pawns >= b.pawns - 3)
    score -= 200;
  else if (b.pawns <= 1 && !e.blackPassedFiles && e.whitePassedFiles && m > -1000 && w.units == b.units - 3 &&
           b.pawns >= w.pawns - 3)
    score += 200;

  if (m != 0 && !queens && w.units == b.units && !st.ctx->oppositeBishops) score += w.pawns > b.pawns ? 100 : -100;
  st.score = score;
}

void queenPlacement(EvalState& st) {
  bool older = edition == Edition::Tolvane6;
  // A percentage that depends on the material left. It is used just in the branch for newer
  // editions.
  int w = scaleByMaterial(st.ctx, 110, -55);
  int v = st.side == kWhite ? st.score : -st.score;
  bool inWindow = v > st.alpha - 800 && v < st.beta + 800;
  for (int s = 0; s < 2; ++s) {
    const Frame& f = st.frame[s];
    if (!f.queens) continue;
    // The older edition judges the queen at an early phase with the score near the search window;
    // the other form asks for more than 12 own units.
    if (older ? !(f.phase < 7 && inWindow) : f.units <= 12) continue;
    Bitboard pieces = f.knights | f.bishops | f.rooks;
    for (Bitboard q = f.queens; q; q &= q - 1) {
      int qs = 63 - std::countr_zero(q);
      int t = 0;
      // Adding 7 moves the rank gap into 0 to 14. A queen on the eighth rank with a piece on the
      // first costs 112, while a piece up to four ranks ahead of the queen costs nothing.
      for (Bitboard x = pieces; x; x &= x - 1) t += queenRankGap[rankOf(qs) - rankOf(63 - std::countr_zero(x)) + 7];
      st.score += EvalState::sign(s) * (older ? t : t * w / 100);
    }
  }
}
