// Pawn structure analysis and the shared pawn hash.
#include <array>
#include <atomic>
#include <cstring>
#include <memory>

#include "eval/eval_internal.h"
#include "platform/platform.h"

namespace {

// ----------------------------------------------------------------- tables

// White's view, rank 1 first.
constexpr int pawnSquareValue[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,    //
    -90, -60, -30, 0,   0,   -30, -60, -90,  //
    -70, -40, 0,   80,  80,  0,   -40, -70,  //
    -50, -20, 50,  180, 180, 50,  -20, -50,  //
    -30, 0,   70,  210, 210, 70,  0,   -30,  //
    -10, 20,  90,  240, 240, 90,  20,  -10,  //
    10,  40,  110, 240, 240, 110, 40,  10,   //
    0,   0,   0,   0,   0,   0,   0,   0,
};
constexpr int candidateBonus[8] = {0, 100, 100, 200, 400, 700, 1000, 0};
constexpr int blockedPawnPenalty[8] = {50, 50, 50, 50, 50, 50, 50, 50};
// Blockage weights by file: a pawn stopped for good, and one whose next
// square the enemy holds by a single pawn.
constexpr int blockageFull[8] = {0, 3, 7, 10, 10, 7, 3, 0};
constexpr int blockageSlight[8] = {0, 1, 3, 5, 5, 3, 1, 0};
constexpr bool symmetricByFile(const int w[8]) {
  for (int f = 0; f < 4; ++f)
    if (w[f] != w[7 - f]) return false;
  return true;
}
static_assert(symmetricByFile(blockageFull) && symmetricByFile(blockageSlight), "byFileSum pairs the files");

// The files (ranks) whose number has bit i set, i = 0 to 2.
constexpr Bitboard filesWithBit[3] = {fileMask[1] | fileMask[3] | fileMask[5] | fileMask[7],
                                      filesFromTo(2, 3) | filesFromTo(6, 7), filesFromTo(4, 7)};
constexpr Bitboard ranksWithBit[3] = {rankMask[1] | rankMask[3] | rankMask[5] | rankMask[7],
                                      ranksFromTo(2, 3) | ranksFromTo(6, 7), ranksFromTo(4, 7)};

// Per-square masks, built at compile time (the analysis asks for them for
// every pawn).
constexpr Bitboard adjacentFileSet(int f) { return (f > 0 ? fileMask[f - 1] : 0) | (f < 7 ? fileMask[f + 1] : 0); }
template <typename F>
constexpr std::array<Bitboard, 64> squareMasks(F mask) {
  std::array<Bitboard, 64> table{};
  for (int s = 0; s < 64; ++s) table[s] = mask(fileOf(s), rankOf(s));
  return table;
}
constexpr auto besideOrBehindMasks = squareMasks([](int f, int r) { return adjacentFileSet(f) & ranksFromTo(0, r); });
constexpr auto adjacentInFrontMasks =
    squareMasks([](int f, int r) { return adjacentFileSet(f) & ranksFromTo(r + 1, 7); });

// Squares of the adjacent files on ranks 0..r (beside or behind s).
Bitboard besideOrBehind(int s) { return besideOrBehindMasks[s]; }
// Squares of the adjacent files in front of s.
Bitboard adjacentInFront(int s) { return adjacentInFrontMasks[s]; }
// Squares of s's file in front of it.
Bitboard fileInFront(int s) { return rayPlus8[s]; }

// One side's pawns in its own frame: own pawns move toward rank 8.
struct SideAnalysis {
  Bitboard pawns, enemy, all;
  int weight;
  int pawnBase;  // every pawn's own score, -96 weighted
  bool ownDE;    // own pawns on the d- and e-files
  bool enemyDE;  // enemy pawns on either
  // Squares where enemy pawn attackers outnumber own pawn defenders, and
  // where they do so by one.
  Bitboard outnumbered = 0, outnumberedByOne = 0;
  Bitboard defended = 0;  // squares an own pawn attacks
  // Pawns without an own pawn on an adjacent file, and passed pawns.
  Bitboard isolatedPawns = 0, passedPawns = 0;
  int blockedPawns = 0;  // backward pawns stopped for good (a larger penalty)
  // results
  int passedFiles = 0, weakFiles = 0;
  int shelterQueen = 0, shelterKing = 0, shelterCentre = 0;
  Bitboard weakSquares = 0, holes = 0, paths = 0, stops = 0;
  int backwardClosed = 0, backwardOpen = 0, isolatedClosed = 0, isolatedHalfOpen = 0, doubled = 0;
  int squareSum = 0, score = 0, blockage = 0, candidates = 0;

  int attackers(int x) const { return PopCount(enemy & whitePawnAttacks[x]); }
  int defenders(int x) const { return PopCount(pawns & blackPawnAttacks[x]); }
  // Enemy attackers minus own defenders of x.
  int control(int x) const { return attackers(x) - defenders(x); }

  void pawnControl();
  void walkPaths();
  void wholeSideTerms();
  int backwardPawn(int s);
  void candidateTest(int s, int examined);
  void pawnTerms();
  void shelters();
};

// Every pawn below the seventh rank walks up its file: its squares join the
// paths until the next square holds a pawn, or enemy attackers outnumber
// own defenders there (that square is a stop), or the sixth rank is
// reached.  The walks of all pawns advance together, one rank a step (a
// shift by 8 moves a set one rank up).
void SideAnalysis::walkPaths() {
  Bitboard front = pawns & ranksFromTo(0, 5);
  while (front) {
    paths |= front;
    const Bitboard next = (front >> 8) & ~all;
    stops |= next & outnumbered;
    front = next & ~outnumbered & ranksFromTo(0, 5);
  }
}

// Own-frame set moves: a shift by 8 is one rank up (toward rank 8), by 1
// one file toward the h-file.
Bitboard filledUp(Bitboard b) {
  b |= b >> 8;
  b |= b >> 16;
  return b | b >> 32;
}
Bitboard filledDown(Bitboard b) {
  b |= b << 8;
  b |= b << 16;
  return b | b << 32;
}
Bitboard besideFiles(Bitboard b) { return ((b & notFileH) >> 1) | ((b & notFileA) << 1); }
// Sum over the squares of a set of a by-file weight symmetric about the
// centre (a-h, b-g, c-f and d-e alike).
int byFileSum(Bitboard b, const int weights[8]) {
  return weights[0] * PopCount(b & (fileMask[0] | fileMask[7])) +
         weights[1] * PopCount(b & (fileMask[1] | fileMask[6])) +
         weights[2] * PopCount(b & (fileMask[2] | fileMask[5])) +
         weights[3] * PopCount(b & (fileMask[3] | fileMask[4]));
}

// Pawn attackers and defenders counted once per side: a square is attacked
// (defended) once or twice.
void SideAnalysis::pawnControl() {
  const Bitboard defendLeft = (pawns & notFileA) >> 7, defendRight = (pawns & notFileH) >> 9;
  const Bitboard attackLeft = (enemy & notFileA) << 9, attackRight = (enemy & notFileH) << 7;
  const Bitboard attackedOnce = attackLeft | attackRight, attackedTwice = attackLeft & attackRight;
  const Bitboard defendedOnce = defendLeft | defendRight, defendedTwice = defendLeft & defendRight;
  // More attackers than defenders: two against at most one, or any against
  // none; by one: one against none, or two against one.
  outnumbered = (attackedTwice & ~defendedTwice) | (attackedOnce & ~defendedOnce);
  defended = defendedOnce;
  outnumberedByOne = (attackedOnce & ~attackedTwice & ~defendedOnce) | (attackedTwice & defendedOnce & ~defendedTwice);
}

// The terms that need no walk of their own, for all pawns at once: holes,
// blockage, doubled, isolated and passed pawns.
void SideAnalysis::wholeSideTerms() {
  const Bitboard belowEnemy = filledDown(enemy << 8);  // an enemy pawn ahead on the file
  const Bitboard enemyAhead = belowEnemy | besideFiles(belowEnemy);  // ... on the file or beside it
  passedPawns = pawns & ~enemyAhead;
  passedFiles = filesOf(passedPawns);

  // No own pawn beside or behind on an adjacent file, an enemy pawn ahead:
  // the square in front is a hole.
  holes = (pawns & ~besideFiles(filledUp(pawns)) & enemyAhead) >> 8;

  // Pawns that no enemy pawn attacks, stopped by a man in front or by
  // enemy control of the square in front.
  const Bitboard unattacked = pawns & ~((((enemy & notFileA) << 9) | ((enemy & notFileH) << 7)));
  const Bitboard fronts = unattacked >> 8;
  const Bitboard stoppedFull = ((fronts & all) | (fronts & outnumbered & ~outnumberedByOne)) << 8;
  const Bitboard stoppedSlightly = (fronts & ~all & outnumberedByOne) << 8;
  blockage = byFileSum(stoppedFull, blockageFull) + byFileSum(stoppedSlightly, blockageSlight);

  doubled = PopCount(pawns & (filledUp(pawns >> 8) | filledDown(pawns << 8)));

  isolatedPawns = pawns & ~besideFiles(filledUp(pawns) | filledDown(pawns));
  weakSquares |= isolatedPawns;
  weakFiles |= filesOf(isolatedPawns);
  isolatedClosed = PopCount(isolatedPawns & belowEnemy);
  isolatedHalfOpen = PopCount(isolatedPawns) - isolatedClosed;
}

// A pawn that own pawns do not hold against the enemy's: backward unless a
// walk up its file or a neighbour coming up beside it makes it sound.
// Returns the last square its walk examined (the candidate test's square).
int SideAnalysis::backwardPawn(int s) {
  int f = fileOf(s), r = rankOf(s);
  int front = s + 8;
  int lastExamined = front;
  int d = defenders(s), a = attackers(s);
  bool sound = false;
  int k = a - d;
  if (r == 6) {
    if (k <= 0) k = 1;
  } else {
    bool stopped = false;
    for (int x = front; rankOf(x) < 7; x += 8) {
      lastExamined = x;
      if (all & squareBit[x]) {
        if (k <= 0) k = 3;
        stopped = true;
        break;
      }
      int ax = attackers(x), dx = defenders(x);
      if (ax > dx) {
        k = ax - dx;
        stopped = true;
        break;
      }
      if (dx > 0) {
        // Defended on its way: sound, unless an enemy pawn beside its
        // path can meet it before it gets there.
        int ahead = rankOf(x) - r;
        if ((enemy & adjacentInFront(s)) && ahead >= (r == 1 ? 3 : 2)) {
          k = 4;
        } else {
          sound = true;
        }
        stopped = true;
        break;
      }
      k = 0;
    }
    if (!stopped) k = 1;
  }
  // A pawn behind on an adjacent file that can come up beside it.
  for (int g = f - 1; !sound && g <= f + 1; g += 2) {
    if (g < 0 || g > 7) continue;
    Bitboard behind = pawns & fileMask[g] & ranksFromTo(0, r - 1);
    if (!behind) continue;
    int y = mostAdvanced(behind) + 8;
    for (; rankOf(y) < r; y += 8)
      if ((enemy & squareBit[y]) || control(y) > 0) break;
    if (rankOf(y) == r) sound = true;
  }
  if (!sound) {
    bool open = !(all & fileInFront(s));
    if (k == 3)
      score += (-96 - blockedPawnPenalty[f]) * weight / 100 - pawnBase;  // stopped for good
    else if (open)
      ++backwardOpen;
    else
      ++backwardClosed;
    if (open) weakFiles |= fileBit(f);
  }
  return lastExamined;
}

// A pawn with no man ahead on its file that is not passed: a candidate when
// own pawns beside or behind match the enemy's beside it and ahead, and the
// examined square is held.
void SideAnalysis::candidateTest(int s, int examined) {
  int h = PopCount(pawns & besideOrBehind(s));
  int e1 = PopCount(enemy & besideOrBehind(s));
  int e2 = PopCount(enemy & adjacentInFront(s));
  if (h - e1 - e2 >= 0 && defenders(examined) >= attackers(examined)) candidates += candidateBonus[rankOf(s)];
}

// Holes, blockage, doubled and isolated pawns are wholeSideTerms'; here
// the square values, weak and backward pawns and candidates, set by set
// where a term does not depend on the single pawn.
void SideAnalysis::pawnTerms() {
  for (Bitboard b = pawns; b; b &= b - 1) squareSum += pawnSquareValue[63 - std::countr_zero(b)];
  if (ownDE) {
    // c- and f-pawns beside own d- and e-pawns.
    const Bitboard flank = pawns & (fileMask[2] | fileMask[5]);
    squareSum += 96 * PopCount(flank);
    if (!enemyDE)
      for (Bitboard b = flank; b; b &= b - 1) squareSum += pawnSquareValue[63 - std::countr_zero(b)] / 2;
  }
  score += pawnBase * PopCount(pawns);

  const Bitboard grouped = pawns & ~isolatedPawns;
  // No own pawn on an adjacent file within a rank.
  squareSum -= 40 * PopCount(grouped & ~besideFiles(pawns | (pawns << 8) | (pawns >> 8)));
  const Bitboard undefended = grouped & ~defended;
  weakSquares |= undefended;
  weakFiles |= filesOf(undefended);

  // Sound: defended at least as often as attacked.
  const Bitboard unsound = grouped & ~(defended & ~outnumbered);
  const Bitboard candidateTests = pawns & ~passedPawns & ~filledDown(all << 8);
  for (Bitboard b = unsound; b; b &= b - 1) {
    int sq = 63 - std::countr_zero(b);
    int examined = backwardPawn(sq);
    if (candidateTests & squareBit[sq]) candidateTest(sq, examined);
  }
  for (Bitboard b = candidateTests & ~unsound; b; b &= b - 1) {
    int sq = 63 - std::countr_zero(b);
    candidateTest(sq, sq + 8);
  }
}

// The shelter a king would find on each wing.  Files a-c; the king side is
// the same with files mirrored (x ^ 7).
template <int mirror>
int wingShelter(Bitboard own, Bitboard enemy) {
  auto m = [](int s) { return s ^ mirror; };
  auto file = [](int f) { return fileMask[f ^ mirror]; };
  int v = (!(own & squareBit[m(A2)]) && (own & squareBit[m(A3)])) ? 2 : 0;
  for (int f = 0; f < 2; ++f) {
    if (!((own | enemy) & file(f)))
      v += 17;
    else if (!(enemy & file(f)))
      v += 5;
    if (!(own & file(f))) v += 7;
  }
  if (!((own | enemy) & file(2)))
    v += 5;
  else if (!(enemy & file(2)))
    v += 1;
  if (!(own & file(2))) v += 3;
  v += 8 * PopCount(enemy & squareSet(m(A3), m(B3), m(C3)));
  v += 6 * PopCount(enemy & squareSet(m(A2), m(B2), m(C2), m(A4), m(B4), m(C4)));
  return v;
}

int centreShelter(Bitboard own, Bitboard enemy) {
  int v = 0;
  for (int f = 3; f <= 4; ++f) {
    if (!((own | enemy) & fileMask[f]))
      v += 12;
    else if (!(enemy & fileMask[f]))
      v += 4;
    if (!(own & fileMask[f])) v += 6;
  }
  v += 8 * PopCount(enemy & squareSet(D3, E3));
  v += 6 * PopCount(enemy & squareSet(D2, E2, D4, E4));
  return v;
}

void SideAnalysis::shelters() {
  shelterQueen = wingShelter<0>(pawns, enemy);
  shelterKing = wingShelter<7>(pawns, enemy);
  shelterCentre = centreShelter(pawns, enemy);
}

SideAnalysis analyzeSide(Bitboard pawns, Bitboard enemy) {
  SideAnalysis a;
  a.pawns = pawns;
  a.enemy = enemy;
  a.all = pawns | enemy;
  a.weight = appliedWeight(kWeightPawnStructure);
  a.pawnBase = -96 * a.weight / 100;
  a.ownDE = (pawns & fileMask[3]) && (pawns & fileMask[4]);
  a.enemyDE = enemy & filesFromTo(3, 4);
  a.pawnControl();
  a.walkPaths();
  a.wholeSideTerms();
  a.pawnTerms();
  a.shelters();
  return a;
}

// Outside passed pawns of one side (frame of that side): the squares of
// its most advanced pawns on the outermost passed files, 0 for none.
void outsidePassers(const SideAnalysis& own, int oppPassedFiles, int& queenSide, int& kingSide) {
  queenSide = kingSide = 0;
  int lOwn = own.passedFiles ? firstOne8[own.passedFiles] : 9;
  int rOwn = own.passedFiles ? lastOne8[own.passedFiles] : -9;
  int lOpp = oppPassedFiles ? firstOne8[oppPassedFiles] : 9;
  int rOpp = oppPassedFiles ? lastOne8[oppPassedFiles] : -9;
  if (!own.passedFiles || !(lOwn < lOpp || rOpp < rOwn)) return;
  if (lOwn < 4 && (own.all & filesBeyondRight[lOwn]) && !(own.enemy & filesLeftOf[lOwn]))
    queenSide = mostAdvanced(own.pawns & fileMask[lOwn]);
  if (rOwn > 3 && (own.all & filesBeyondLeft[rOwn]) && !(own.enemy & filesRightOf[rOwn]))
    kingSide = mostAdvanced(own.pawns & fileMask[rOwn]);
}

// ------------------------------------------------------------- the table

// The table itself is in evaluationState.  What stays here belongs to each
// search thread (thread_local, so no one-instance object can hold it): its
// probe counts and its last entry.
thread_local uint64_t threadProbes = 0;
thread_local uint64_t threadHits = 0;

// The configuration this thread analysed or found last, with the weight and
// the table generation it belongs to.  Consecutive evaluations mostly share
// their pawns; the copy saves the probe of the shared table (two cache
// lines), and without a table the analysis itself.
struct LastPawnEntry {
  uint64_t key = 0;
  uint32_t generation = 0;
  int weight = 0;
  PawnHashEntry entry;
};
thread_local LastPawnEntry lastEntry;

}  // namespace

int analyzePawnStructure(const Position& pos, PawnHashEntry* e) {
  std::memset(e, 0, sizeof *e);
  Bitboard wp = pos.whitePawns, bp = pos.blackPawns, all = wp | bp;
  // Each side in its own frame (ranks reversed for Black).
  SideAnalysis w = analyzeSide(wp, bp);
  SideAnalysis b = analyzeSide(flipRanks(bp), flipRanks(wp));

  if (all) {
    const int files = filesOf(all);
    e->pawnSpan = static_cast<uint8_t>(lastOne8[files] - firstOne8[files]);
    // The sums of the pawns' files and ranks, bit by bit of the number.
    int n = PopCount(all), fileSum = 0, rankSum = 0;
    for (int bit = 0; bit < 3; ++bit) {
      fileSum += PopCount(all & filesWithBit[bit]) << bit;
      rankSum += PopCount(all & ranksWithBit[bit]) << bit;
    }
    e->pawnCentre = static_cast<uint8_t>(8 * ((rankSum + n / 2) / n) + (fileSum + n / 2) / n);
  }

  e->whitePassedFiles = static_cast<uint8_t>(w.passedFiles);
  e->blackPassedFiles = static_cast<uint8_t>(b.passedFiles);
  e->whiteWeakFiles = static_cast<uint8_t>(w.weakFiles);
  e->blackWeakFiles = static_cast<uint8_t>(b.weakFiles);
  e->whiteShelterQueenSide = static_cast<uint8_t>(w.shelterQueen);
  e->whiteShelterKingSide = static_cast<uint8_t>(w.shelterKing);
  e->whiteShelterCentre = static_cast<uint8_t>(w.shelterCentre);
  e->blackShelterQueenSide = static_cast<uint8_t>(b.shelterQueen);
  e->blackShelterKingSide = static_cast<uint8_t>(b.shelterKing);
  e->blackShelterCentre = static_cast<uint8_t>(b.shelterCentre);
  e->backwardClosed = static_cast<int8_t>(w.backwardClosed - b.backwardClosed);
  e->backwardOpen = static_cast<int8_t>(w.backwardOpen - b.backwardOpen);
  e->isolatedClosed = static_cast<int8_t>(w.isolatedClosed - b.isolatedClosed);
  e->isolatedHalfOpen = static_cast<int8_t>(w.isolatedHalfOpen - b.isolatedHalfOpen);
  e->doubled = static_cast<int8_t>(w.doubled - b.doubled);
  e->pawnSquareSum = w.squareSum - b.squareSum;
  e->closedness = static_cast<uint8_t>((w.blockage + b.blockage + 6) / 10);
  e->whiteCandidates = w.candidates;
  e->blackCandidates = b.candidates;
  e->whiteWeakSquares = w.weakSquares;
  e->blackWeakSquares = flipRanks(b.weakSquares);
  e->whiteHoles = w.holes;
  e->blackHoles = flipRanks(b.holes);
  e->whitePawnPaths = w.paths;
  e->blackPawnPaths = flipRanks(b.paths);
  e->whitePathStops = w.stops;
  e->blackPathStops = flipRanks(b.stops);

  int wq, wk, bq, bk;
  outsidePassers(w, b.passedFiles, wq, wk);
  outsidePassers(b, w.passedFiles, bq, bk);
  if (bq) bq ^= 56;
  if (bk) bk ^= 56;
  int lW = w.passedFiles ? firstOne8[w.passedFiles] : 9, rW = w.passedFiles ? lastOne8[w.passedFiles] : -9;
  int lB = b.passedFiles ? firstOne8[b.passedFiles] : 9, rB = b.passedFiles ? lastOne8[b.passedFiles] : -9;
  // An outside passer counts only against a passer that is not as far out.
  if (!bq && !bk && lW >= lB - 1) wq = 0;
  if (!wq && !wk && lB >= lW - 1) bq = 0;
  if (!bq && !bk && rW <= rB + 1) wk = 0;
  if (!wq && !wk && rB <= rW + 1) bk = 0;
  e->whiteOutsideQueenSide = static_cast<uint8_t>(wq);
  e->whiteOutsideKingSide = static_cast<uint8_t>(wk);
  e->blackOutsideQueenSide = static_cast<uint8_t>(bq);
  e->blackOutsideKingSide = static_cast<uint8_t>(bk);

  Bitboard blocked = bp & (wp >> 8);  // Black pawns directly in front of White pawns
  e->blockedCentre = static_cast<uint8_t>(PopCount(blocked & filesFromTo(3, 4)));
  e->blockedKingSide = static_cast<uint8_t>(PopCount(blocked & filesFromTo(5, 7)));
  e->blockedKingCorner = static_cast<uint8_t>(PopCount(blocked & filesFromTo(6, 7)));
  e->blockedQueenSide = static_cast<uint8_t>(PopCount(blocked & filesFromTo(0, 2)));
  e->blockedQueenCorner = static_cast<uint8_t>(PopCount(blocked & filesFromTo(0, 1)));
  e->centralPawns = static_cast<uint8_t>(PopCount(all & kCentre16));

  int score = w.score - b.score;
  e->keyScore = (static_cast<uint64_t>(score + kPawnScoreBias) << kPawnScoreShift) | (pos.pawnKey >> kPawnKeyShift);
  return score;
}

const PawnHashEntry* probePawnStructure(SearchContext* ctx) {
  uint64_t key = ctx->pos.pawnKey;
  ctx->evaluatedPawnKey = key;
  ++threadProbes;
  LastPawnEntry& last = lastEntry;
  const uint32_t generation = evaluationState.pawnHashGeneration.load(std::memory_order_relaxed);
  const int weight = appliedWeight(kWeightPawnStructure);
  if (last.key == key && last.generation == generation && last.weight == weight) {
    ++threadHits;
    ctx->pawnScore = static_cast<int>(last.entry.keyScore >> kPawnScoreShift) - kPawnScoreBias;
    return &last.entry;
  }
  last.key = key;
  last.generation = generation;
  last.weight = weight;
  PawnHashSlot* const table = evaluationState.pawnHashTable;
  PawnHashSlot* slot = table ? &table[key & evaluationState.pawnHashMask] : nullptr;
  if (slot) {
    // The key word is published last: once it matches, the data words of
    // that configuration (or of a later writer) are visible.  Each word is
    // read once into the thread's copy.
    uint64_t words[kPawnHashWords];
    words[0] = slot->word[0].load(std::memory_order_acquire);
    if ((words[0] & kPawnKeyMask) == (key >> kPawnKeyShift)) {
      for (int i = 1; i < kPawnHashWords; ++i) words[i] = slot->word[i].load(std::memory_order_relaxed);
      std::memcpy(&last.entry, words, sizeof words);
      ++threadHits;
      ctx->pawnScore = static_cast<int>(words[0] >> kPawnScoreShift) - kPawnScoreBias;
      return &last.entry;
    }
  }
  ctx->pawnScore = analyzePawnStructure(ctx->pos, &last.entry);
  if (slot) {
    uint64_t words[kPawnHashWords];
    std::memcpy(words, &last.entry, sizeof words);
    for (int i = 1; i < kPawnHashWords; ++i) slot->word[i].store(words[i], std::memory_order_relaxed);
    slot->word[0].store(words[0], std::memory_order_release);
  }
  return &last.entry;
}

int evaluatePawnStructure(SearchContext* ctx, int, PawnHashEntry* entry) {
  *entry = *probePawnStructure(ctx);
  return ctx->pawnScore;
}

bool resizePawnHash(int log2Entries) {
  if (log2Entries < 0 || log2Entries > 30) return false;
  uint64_t count = uint64_t{1} << log2Entries;
  // Zeroed memory in 2 MB pages where the system gives them; the slots'
  // words (trivially destroyed) start at 0.
  void* memory = platform::allocateTableMemory(count * sizeof(PawnHashSlot));
  if (!memory) return false;  // the old table stays in use
  PawnHashSlot* table = static_cast<PawnHashSlot*>(memory);
  std::uninitialized_value_construct_n(table, count);
  platform::freeTableMemory(evaluationState.pawnHashTable);
  evaluationState.pawnHashTable = table;
  evaluationState.pawnHashGeneration.fetch_add(1, std::memory_order_relaxed);
  evaluationState.pawnHashMask = count - 1;
  evaluationState.pawnHashEntries = static_cast<int64_t>(count);
  return true;
}

void clearPawnHash() {
  for (int64_t i = 0; i < evaluationState.pawnHashEntries; ++i)
    evaluationState.pawnHashTable[i].word[0].store(0, std::memory_order_relaxed);
  evaluationState.pawnHashGeneration.fetch_add(1, std::memory_order_relaxed);
}

void pawnHashStatistics(uint64_t* probes, uint64_t* hits) {
  *probes = threadProbes;
  *hits = threadHits;
}
