// Shared pieces of the evaluation: the pawn hash entry, the side frame in
// which every term is written once, and the state of one evaluation.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <type_traits>

#include "board/board.h"
#include "board/edition.h"
#include "eval/eval.h"

// ------------------------------------------------------------ pawn hash

// One pawn configuration's analysis.  Every field lies inside one aligned
// 64-bit word, so an entry copied word by word never tears a field.
struct PawnHashEntry {
  uint64_t keyScore;  // bits 0-42 pawnKey >> 21, bits 49-63 score + 16384
  uint8_t whitePassedFiles;
  uint8_t blackPassedFiles;
  uint8_t whiteWeakFiles;
  uint8_t blackWeakFiles;
  uint8_t whiteShelterQueenSide;
  uint8_t whiteShelterKingSide;
  uint8_t blackShelterQueenSide;
  uint8_t blackShelterKingSide;
  uint8_t pawnCentre;
  uint8_t whiteShelterCentre;
  uint8_t blackShelterCentre;
  uint8_t blockedCentre;
  uint8_t centralPawns;
  int8_t backwardClosed;
  int8_t backwardOpen;
  int8_t isolatedClosed;
  int8_t isolatedHalfOpen;
  int8_t doubled;
  int32_t pawnSquareSum;
  uint8_t closedness;
  uint8_t pawnSpan;
  uint8_t whiteOutsideQueenSide;
  uint8_t whiteOutsideKingSide;
  uint8_t blackOutsideQueenSide;
  uint8_t blackOutsideKingSide;
  uint8_t blockedKingSide;
  uint8_t blockedKingCorner;
  uint8_t blockedQueenSide;
  uint8_t blockedQueenCorner;
  int32_t whiteCandidates;
  int32_t blackCandidates;
  Bitboard whiteWeakSquares;
  Bitboard blackWeakSquares;
  Bitboard whiteHoles;
  Bitboard blackHoles;
  Bitboard whitePawnPaths;
  Bitboard blackPawnPaths;
  Bitboard whitePathStops;
  Bitboard blackPathStops;
  uint64_t unused;
};
static_assert(sizeof(PawnHashEntry) == 128);
static_assert(std::is_trivially_copyable_v<PawnHashEntry>);
constexpr int kPawnHashWords = 16;
// A slot of the shared table: the entry's words, each written and read
// whole (the key word last and first).
struct alignas(64) PawnHashSlot {
  std::atomic<uint64_t> word[kPawnHashWords];
};
static_assert(sizeof(PawnHashSlot) == sizeof(PawnHashEntry));
constexpr uint64_t kPawnKeyMask = (uint64_t{1} << 43) - 1;
// keyScore: pawnKey >> kPawnKeyShift in its low bits, the score plus
// kPawnScoreBias from bit kPawnScoreShift up.
constexpr int kPawnKeyShift = 21;
constexpr int kPawnScoreShift = 49;
constexpr int kPawnScoreBias = 16384;

// Probes the shared table for the position's pawns, analysing them on a
// miss; the entry is copied into *entry.  Returns the pawn score (White's
// view) and writes evaluatedPawnKey and pawnScore.
int evaluatePawnStructure(SearchContext* ctx, int ply, PawnHashEntry* entry);
// The same without the copy: the entry returned is this thread's own record
// of its last configuration, valid until the thread's next probe; the pawn
// score is in ctx->pawnScore.
const PawnHashEntry* probePawnStructure(SearchContext* ctx);
// The analysis itself, without the table: fills the whole entry, word 0
// included, and returns the pawn score.
int analyzePawnStructure(const Position& pos, PawnHashEntry* entry);

// ------------------------------------------------------------- helpers

// The set of the given squares.
template <typename... S>
constexpr Bitboard squareSet(S... s) {
  return (squareBit[s] | ...);
}
// The 16 squares c3-f6.
constexpr Bitboard kCentre16 = filesFromTo(2, 5) & ranksFromTo(2, 5);

// The king-step distance of two squares, tabled for the squares and
// kNoSquare (with the same answers as the file and rank differences).
constexpr int kDistanceSquares = kNoSquare + 1;
struct SquareDistanceTable {
  uint8_t at[kDistanceSquares][kDistanceSquares];
};
inline constexpr SquareDistanceTable squareDistanceTable = [] {
  SquareDistanceTable t{};
  for (int a = 0; a < kDistanceSquares; ++a)
    for (int b = 0; b < kDistanceSquares; ++b) {
      int df = fileOf(a) - fileOf(b), dr = rankOf(a) - rankOf(b);
      df = df < 0 ? -df : df;
      dr = dr < 0 ? -dr : dr;
      t.at[a][b] = static_cast<uint8_t>(df > dr ? df : dr);
    }
  return t;
}();
inline int squareDistance(int a, int b) { return squareDistanceTable.at[a][b]; }
// The flag of file f in a byte of file flags (the a-file the highest bit).
inline int fileBit(int f) { return 0x80 >> f; }
// The files holding a square of the set, as file flags.
inline int filesOf(Bitboard b) {
  b |= b >> 32;
  b |= b >> 16;
  b |= b >> 8;
  return static_cast<int>(b & 0xff);
}
// Ranks reversed (a1 <-> a8): each rank is one byte of a bitboard.
inline Bitboard flipRanks(Bitboard b) { return __builtin_bswap64(b); }
inline int mostAdvanced(Bitboard b) { return LastOne(b); }  // in a side's own frame

// Slider attacks over any occupancy (the evaluation's "what if" boards).
Bitboard queenAttacksOver(int s, Bitboard occupied);

// The weight of a group as applied: the setting in the reference edition,
// 100 in the older editions (no weights there).
int appliedWeight(int which);

// --------------------------------------------------------------- frame

// One side's view of the position with ranks reversed for Black, so every
// term is written once from White's side of the board.  "own" is the side,
// "opp" its opponent; squares and bitboards are frame ones; square() and
// view() convert between frame and board (each is its own inverse).
struct Frame {
  const SearchContext* ctx;
  const Position* pos;
  int side;
  bool toMove;  // own side is to move
  Bitboard pawns, knights, bishops, rooks, queens, men;
  Bitboard oppPawns, oppKnights, oppBishops, oppRooks, oppQueens, oppMen;
  int king, oppKing;
  int units, oppUnits, pawnCount, oppPawnCount;
  int phase, oppPhase;  // gamePhaseWhite / gamePhaseBlack of own and opp
  Bitboard occupied, allPawns;
  Bitboard pawnAttacks, oppPawnAttacks;

  int square(int s) const { return side == kWhite ? s : s ^ 56; }
  Bitboard view(Bitboard b) const { return side == kWhite ? b : flipRanks(b); }
  int castling(int ply) const { return castlingOf(ctx->plyState[ply], side); }
  int oppCastling(int ply) const { return castlingOf(ctx->plyState[ply], side ^ 1); }
  Bitboard rankAttacks(int s) const { return view(rankAttackSet(*pos, square(s))); }
  Bitboard fileAttacks(int s) const { return view(fileAttackSet(*pos, square(s))); }
  Bitboard rookAttacks(int s) const { return view(rookAttackSet(*pos, square(s))); }
  Bitboard bishopAttacks(int s) const { return view(bishopAttackSet(*pos, square(s))); }
  Bitboard queenAttacks(int s) const { return view(queenAttackSet(*pos, square(s))); }
  // Whether `who` (1 own, 0 opp) attacks frame square s.
  bool attackedByOwn(int s) const { return isSquareAttacked(ctx, square(s), side) != 0; }
  bool attackedByOpp(int s) const { return isSquareAttacked(ctx, square(s), side ^ 1) != 0; }
  int see(int from, int to) const { return seeCapture(ctx, square(from), square(to), side); }
};
Frame makeFrame(const SearchContext* ctx, int side, int sideToMoveNow);
// The same written in place (no copy of the whole frame).
void fillFrame(Frame& f, const SearchContext* ctx, int side, int sideToMoveNow);

// The pawn entry seen from one side, with frame squares and bitboards.
struct PawnView {
  int passedFiles, oppPassedFiles, weakFiles, oppWeakFiles;
  int shelterQueen, shelterKing, shelterCentre;
  int outsideQueen, outsideKing;  // frame squares, 0 for none
  int candidates, oppCandidates;
  Bitboard weakSquares, oppWeakSquares, holes, oppHoles, paths, oppPaths, stops, oppStops;
};
PawnView makePawnView(const Frame& f, const PawnHashEntry& e);
void fillPawnView(PawnView& v, const Frame& f, const PawnHashEntry& e);  // in place

// ------------------------------------------------------ evaluation state

struct EvalState {
  SearchContext* ctx;
  const Position* pos;
  int ply, side, alpha, beta;
  int units;  // both sides' piece units
  int score;  // White-view running total
  const PawnHashEntry* entry;  // the thread's record, see probePawnStructure
  Frame frame[2];  // by side
  int danger[2];     // king danger of each side's king
  int attackers[2];  // attacker units of each side against the enemy king
  int* terms;
  // +1 for White, -1 for Black: turns an own-view value into White's view.
  static int sign(int s) { return s == kWhite ? 1 : -1; }
  // A side's pawn view, built the first time a term asks for it (many
  // evaluations end at the lazy exit before most terms run).
  const PawnView& pawns(int s) const {
    if (!viewBuilt[s]) {
      fillPawnView(views[s], frame[s], *entry);
      viewBuilt[s] = true;
    }
    return views[s];
  }
  mutable PawnView views[2];
  mutable bool viewBuilt[2];
};

// Everything evaluate sets up before its term groups in a position with
// pawns: phases, the pawn entry, the frames; the score holds material,
// pawn score and the pawn-entry terms.
void prepareEvalState(EvalState& st, SearchContext* ctx, int ply, int side, int alpha, int beta);
// Rounding toward zero to a multiple of 32 (none in the oldest edition).
int roundScore(int score);
// Drawing a score toward zero over long reversible sequences.
int fiftyMoveDamping(const SearchContext* ctx, int ply, int side, int score);

// Group steps of evaluate, in their order.
void pawnEndgameAdjustments(EvalState& st);
void passedPawnGroup(EvalState& st);
void passerEndingGroup(EvalState& st);
void wrongBishopEndings(EvalState& st);
void kingSafetyGroup(EvalState& st);
void oppositionTerm(EvalState& st);
void pinTerms(EvalState& st);
void kingPlacementTerms(EvalState& st);
void trappedRookTerms(EvalState& st);
void knightGroup(EvalState& st);
void bishopGroup(EvalState& st);
void rookGroup(EvalState& st);
void queenGroup(EvalState& st);
void kingZoneTerms(EvalState& st);
void materialConfiguration(EvalState& st);
void queenPlacement(EvalState& st);

// Named routines of the evaluation (White's view).
int scaleByMaterial(const SearchContext* ctx, int valueFull, int valueBare);
int developmentTerm(SearchContext* ctx, int ply, const PawnHashEntry* entry);
// The same from the frames and pawn views that the evaluation has built
// (development does not depend on the side to move).
int developmentTerm(const EvalState& st);
int minorsCannotMate(const SearchContext* ctx, int side);
int pawnlessEndgameTerm(const SearchContext* ctx);
int advancedPassersTerm(const SearchContext* ctx, int side, const PawnHashEntry* entry);
int pawnEndgameTerm(const SearchContext* ctx, int side, const PawnHashEntry* entry);
// The file x-ray term in a side's frame (square and paths in the frame):
// the common answers (late, or pawns on the file below the seventh rank)
// here, the lines themselves out of line.
int minorFileRookLines(const Frame& f, int square, Bitboard oppPaths);
inline int minorFileRookTerm(const Frame& f, int square, Bitboard oppPaths) {
  if (f.ctx->gamePhase > 9) return 0;
  if (rankOf(square) != 6 && (f.allPawns & fileMask[fileOf(square)])) return 0;
  return minorFileRookLines(f, square, oppPaths);
}
