// The position record and the per-thread search context.  Every board,
// evaluation and search routine works on one SearchContext, passed as its
// first argument; its first part, Position, is a complete position that a
// plain copy duplicates.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/types.h"

struct Position {
  uint64_t hashKey;
  uint64_t pawnKey;
  Bitboard whiteOccupied;
  Bitboard blackOccupied;
  Bitboard occupiedRot90;
  Bitboard occupiedRotA8H1;
  Bitboard occupiedRotA1H8;
  Bitboard rooksQueens;
  Bitboard bishopsQueens;
  Bitboard whitePawns;
  Bitboard whiteKnights;
  Bitboard whiteBishops;
  Bitboard whiteRooks;
  Bitboard whiteQueens;
  int32_t whiteKingSquare;
  Bitboard blackPawns;
  Bitboard blackKnights;
  Bitboard blackBishops;
  Bitboard blackRooks;
  Bitboard blackQueens;
  int32_t blackKingSquare;
  int8_t board[64];
  int32_t material;
  int32_t whitePieceUnits;
  int32_t whitePawnCount;
  int32_t blackPieceUnits;
  int32_t blackPawnCount;
};
static_assert(sizeof(Position) == 248, "a Position is copied as one 248-byte block");

constexpr int kMaxPly = 66;             // per-ply arrays: plies 0 to 65
constexpr int kScratchPly = 64;         // plies 64 and 65 serve the move-text routines
constexpr int kMoveStackSize = 6000;
// No position yields more pseudo-legal moves than this (nine queens, two
// rooks, bishops and knights, king with castling, no pawns left).
constexpr int kMaxMovesPerPosition = 324;
constexpr int kGameKeyCapacity = 200;
// Game keys kept before a search path is appended: older keys cannot repeat
// inside the fifty-move window, so they are dropped.
constexpr int kGameKeyWindow = 128;
constexpr int kEvalTermSlots = 26;
constexpr int kPvSlots = 64;

// How a principal variation ends: the report follows a line that ends in
// an exact hash entry on through the table.
enum PvEndKind : int32_t {
  kPvEndLeaf = 0,       // a leaf, a draw or a mate
  kPvEndHashExact = 1,  // an exact hash entry
  kPvEndTablebase = 2,  // a tablebase value
};

// A principal variation: slots indexed by ply from 1 (the root move).
struct PvRecord {
  PvEndKind endKind;
  int32_t length;   // ply of the last move of the line
  int32_t depth;    // iteration depth that produced it
  Move moves[kPvSlots];
};

// Stages of move selection.  nextMove runs from kStageHashMove to
// kStageRemaining (kStageRoot at the root); the quiescence selection
// through the hash move and the captures; the evasions through the hash
// move, kStageScoreEvasions and kStageRemaining.
enum MoveStage : int32_t {
  kStageDone = 0,
  kStageHashMove = 1,
  kStageGenerateCaptures = 2,
  kStageGoodCaptures = 3,
  kStageKiller1 = 4,
  kStageKiller2 = 5,
  kStageGenerateQuiet = 6,
  kStageScoreEvasions = 7,
  kStageHistoryFirst = 8,
  kStageHistory = 9,
  kStageRemaining = 10,
  kStageRoot = 11,
};

// Stage and counter of the staged move selection, with the index of the
// next move to hand out.
struct MoveSelectState {
  MoveStage stage;
  int32_t counter;
  int32_t next;
};

struct SearchContext {
  Position pos;

  Bitboard allPawns;
  uint64_t evaluatedPawnKey;
  uint64_t savedPawnKeys[kMaxPly];
  uint64_t savedHashKeys[kMaxPly];
  PlyState plyState[kMaxPly];
  MoveSelectState moveSelect[kMaxPly];
  PvRecord pvArray[kMaxPly + 1];  // indexed by ply 1 to 66
  Move currentMove[kMaxPly];
  Move hashMove[kMaxPly];
  // Moves generated at ply p lie in moveStack from moveListStart[p - 1] up
  // to moveListStart[p]; indices, so a copied context never points into
  // another one.
  int32_t moveListStart[kMaxPly];
  Move killer1[kMaxPly];
  Move killer2[kMaxPly];
  int32_t killerCount1[kMaxPly];
  int32_t killerCount2[kMaxPly];
  int32_t kingEvasions[kMaxPly];
  MoveStage currentMoveStage[kMaxPly];
  int32_t inCheck[kMaxPly];
  int32_t evalTerms[kEvalTermSlots];
  int32_t oppositeBishops;
  int32_t npsPollBase;
  int32_t pawnScore;
  int32_t positionalMarginWhite;
  int32_t positionalMarginBlack;
  // Node counters, 64-bit: written by the context's own thread, merged by
  // the other thread under the split lock and read by the main thread's
  // status line; relaxed loads and stores, as cheap as plain integers.
  std::atomic<int64_t> nodes;
  std::atomic<int64_t> quiesceNodes;
  int32_t pollCountdown;
  int32_t extensionFlags[kMaxPly];
  uint64_t gameKeys[kGameKeyCapacity];
  int32_t gameKeyCount;
  // The older editions keep the game's keys in one list per side.
  uint64_t sideGameKeys[2][kGameKeyCapacity];
  int32_t sideGameKeyCount[2];
  int32_t evalCount;
  int32_t tbHits;
  int32_t extensionCounts[6];
  int32_t historyWhite[4096];
  int32_t historyBlack[4096];
  Move moveStack[kMoveStackSize];
  Move scratchMoves[400];
  // The quiescence selector's key of each moveStack entry of its ply.
  int32_t moveScores[kMoveStackSize];

  // Split-block fields of the parallel search.
  int32_t mergedValue;
  std::atomic<uint8_t> stopFlag;
  std::atomic<int32_t> blockLock;
  int32_t threadIndex;
  SearchContext* childBlocks[2];
  SearchContext* parentBlock;
  std::atomic<int32_t> helperCount;
  int32_t splitAlpha, splitBeta, splitValue, splitSide, splitDepth, splitPly;

  int32_t seldepth;
  int32_t canWinWhite, canWinBlack;
  int32_t firstMoveGrace;
  int32_t newPeriodFlag;
  int32_t useTablebases;
  int32_t positionLineLength;
  int32_t gamePhase;
  int32_t gamePhaseWhite, gamePhaseBlack;
  std::atomic<int32_t> inUse;
};

// Slot 0 is the main context holding the game position at ply 0; slots 1 to
// 16 are the main thread's split blocks, 17 to 32 the second thread's.
constexpr int kContextSlots = 33;

// The board layer's state: the game's side to move, the contexts and the
// position snapshot, the prepared move list.  One instance, boardState.
struct BoardState {
  // Side to move in the game and in its first position (1 White, 0 Black).
  int sideToMove = kWhite;
  int startSideToMove = kWhite;
  SearchContext* contextTable[kContextSlots] = {};
  // A copy of the main Position taken after each game move and before book
  // probes.
  Position positionSnapshot{};
  // Moves of the game position prepared before pondering: the parsers can
  // match input against them without touching the board while a search
  // runs.
  Move preparedMoves[kMaxMovesPerPosition] = {};
  int preparedMoveCount = 0;

  // Back to the state of a program that has not played or searched yet:
  // the fields above at their defaults and the main context, once
  // allocated, as allocateContext leaves it (tests start each case from
  // here).  The split blocks stay as they are: each split fills the block
  // it takes.
  void reset();
};
extern BoardState boardState;

inline SearchContext& mainContext() { return *boardState.contextTable[0]; }

// Allocates a context with its fields cleared (inUse 1, splitPly 1 and
// the move list starting at the bottom of the move stack).
SearchContext* allocateContext();
void freeContext(SearchContext* ctx);
// Allocates the main context into slot 0 when it is empty.
SearchContext* ensureMainContext();
