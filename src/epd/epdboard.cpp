/*
 * Holds one chess position in EPDKit.board, lists its pseudo-legal moves, and plays and takes back
 * moves on it. EPDAllocateStacks must come first, then a position is set and EPDGeneratePL fills
 * the current list. EPDExecute saves the state and the list before it changes the board, so
 * EPDRetractMove can restore both without generating again. The lists of successive plies lie one
 * after another in a single move tree, so moves must be taken back in the reverse order of play.
 */
#include "epd/epdboard.h"

#include <array>
#include <initializer_list>
#include <cstdlib>
#include <cstring>

#include "epd/epdkit.h"
#include "epd/epdmemory.h"

namespace {

// ------------------------------------------------------------ fixed tables

// Square (file f, rank r) sits at 16 (r + 4) + f + 4 of the mailbox; the
// cells of the board hold "vacant", the margin "off the board".
constexpr int mailboxIndex(int square) { return 16 * ((square >> 3) + 4) + (square & 7) + 4; }

// Board cells run from index 68 (a1) to 187 (h8), and the longest jump is 33, so a single step
// from any board square lands between 35 and 220, inside the 256 cells.
constexpr std::array<int16_t, 256> makeOnBoardMap() {
  std::array<int16_t, 256> map{};
  for (auto& cell : map) cell = epdOffBoard;
  for (int s = 0; s < 64; ++s) map[static_cast<size_t>(mailboxIndex(s))] = epdVacant;
  return map;
}
constexpr std::array<int16_t, 256> onBoardMap = makeOnBoardMap();

// Rook directions (east, north, west, south), bishop directions (north-east,
// north-west, south-west, south-east), then the eight knight jumps.
constexpr int boardStep[16] = {1, 8, -1, -8, 9, 7, -9, -7, 10, 17, 15, 6, -10, -17, -15, -6};
// Entry i is the same direction as boardStep[i], and the two tables must stay in step. The mailbox
// catches wraps: east of h1 is 76, a margin cell, while 7 + 1 on the plain board would be a2.
constexpr int mailboxStep[16] = {1, 16, -1, -16, 17, 15, -17, -15, 18, 33, 31, 14, -18, -33, -31, -14};
constexpr int kRookSteps = 0, kBishopSteps = 4, kKnightSteps = 8;
// The pawn steps by index: east 0 ... south-east 7 of the table above.
constexpr int kNorth = 1, kSouth = 3, kNorthEast = 4, kNorthWest = 5, kSouthWest = 6, kSouthEast = 7;

// The square one step from `square`, or -1 when it leaves the board.
inline int stepFrom(int square, int step) {
  // The square must be 0-63 on entry; the mailbox only judges where the step ends.
  return onBoardMap[static_cast<size_t>(mailboxIndex(square) + mailboxStep[step])] == epdVacant
             ? square + boardStep[step]
             : -1;
}

// Relies on the two colours differing in the lowest bit alone.
constexpr int16_t otherColor(int color) { return static_cast<int16_t>(color ^ 1); }
// Relies on the promotion kinds and the piece kinds both running from knight to queen in the same
// order.
constexpr int16_t promotionKindOf(int moveKind) {
  return static_cast<int16_t>(moveKind - epdPromoteKnight + epdKnight);
}

constexpr int kA1 = 0, kB1 = 1, kC1 = 2, kD1 = 3, kE1 = 4, kF1 = 5, kG1 = 6, kH1 = 7;
constexpr int kA8 = 56, kB8 = 57, kC8 = 58, kD8 = 59, kE8 = 60, kF8 = 61, kG8 = 62, kH8 = 63;

inline int rankOfSquare(int square) { return square >> 3; }

void findKings() {
  EPDBoardState& kit = EPDKit.board;
  // A colour without a king keeps epdNoSquare; with several kings the one on the highest square is
  // taken.
  kit.whiteKing = kit.blackKing = epdNoSquare;
  for (int s = 0; s < 64; ++s) {
    if (kit.board[s] == epdWhiteKing) kit.whiteKing = static_cast<int16_t>(s);
    if (kit.board[s] == epdBlackKing) kit.blackKing = static_cast<int16_t>(s);
  }
}

// The first operand of the record's first operation `opcode` as a number
// (text that is no number counts as 0) into `value`; false, with the
// fallback kept, when the number lies outside [low, high].
bool counterOperand(const EPDRecord* record, int opcodeIndex, int16_t fallback, long low, long high, int16_t& value) {
  value = fallback;
  const EPDOperation* op = EPDFindOpcode(record, opcodeIndex);
  // A missing operation or operand is no error: the fallback stands and the result is true.
  if (!op || !op->firstOperand || !op->firstOperand->text) return true;
  // A number beyond the range of long is read as that range's end, which
  // lies outside [low, high] as well.
  const long number = std::strtol(op->firstOperand->text, nullptr, 10);
  // Text that is no number is therefore accepted for the halfmove clock, where 0 is allowed, but
  // refused for the move number, which starts at 1.
  if (number < low || number > high) return false;
  value = static_cast<int16_t>(number);
  return true;
}

// ------------------------------------------------------------- generation

inline void addMove(int from, int to, int captured, int kind) {
  EPDBoardState& kit = EPDKit.board;
  // The room for this slot is secured beforehand by the margin test in EPDGeneratePL.
  EPDMove& m = kit.listFirst[kit.listCount++];
  m.flags = 0;
  m.from = static_cast<int16_t>(from);
  m.to = static_cast<int16_t>(to);
  m.piece = kit.board[from];
  m.captured = static_cast<int16_t>(captured);
  m.kind = static_cast<int16_t>(kind);
}

inline void addPromotions(int from, int to, int captured) {
  for (int kind = epdPromoteKnight; kind <= epdPromoteQueen; ++kind) addMove(from, to, captured, kind);
}

// Ranks count from 0, so a white pawn starts on rank 1 and promotes from rank 6. Promotions are
// listed as separate moves, one for each piece kind.
void generatePawn(int from, int color) {
  EPDBoardState& kit = EPDKit.board;
  const int enemy = otherColor(color);
  const bool white = color == epdWhite;
  const int forward = white ? kNorth : kSouth;
  const int rank = rankOfSquare(from);
  const bool promoting = rank == (white ? 6 : 1);
  // Captures towards the lower file first.
  const int captures[2] = {white ? kNorthWest : kSouthWest, white ? kNorthEast : kSouthEast};

  int to = stepFrom(from, forward);
  if (to >= 0 && kit.board[to] == epdVacant) {
    if (promoting)
      addPromotions(from, to, epdVacant);
    else
      addMove(from, to, epdVacant, epdPlainMove);
    if (rank == (white ? 1 : 6)) {
      // Reached only when the first square is vacant, so a pawn cannot jump over a piece. From the
      // home rank the second step always stays on the board, so no test for -1 is needed.
      int two = stepFrom(to, forward);
      if (kit.board[two] == epdVacant) addMove(from, two, epdVacant, epdPlainMove);
    }
  }
  for (int step : captures) {
    to = stepFrom(from, step);
    if (to < 0 || EPDCodeColor(kit.board[to]) != enemy) continue;
    if (promoting)
      addPromotions(from, to, kit.board[to]);
    else
      addMove(from, to, kit.board[to], epdPlainMove);
  }
  // The target square is empty, so the move is listed with nothing captured, and its kind tells
  // EPDExecute to remove the pawn beside it. Example: a white pawn on e5 (36) with enPassant d6
  // (43) matches the north-west step, +7.
  if (rank == (white ? 4 : 3) && kit.enPassant != epdNoSquare) {
    for (int step : captures) {
      to = stepFrom(from, step);
      if (to >= 0 && to == kit.enPassant) addMove(from, to, epdVacant, epdEnPassant);
    }
  }
}

// One step in each of the given directions, for knights and kings. A square held by the mover's
// own colour adds nothing.
void generateSteps(int from, int color, int firstStep, int stepCount) {
  EPDBoardState& kit = EPDKit.board;
  for (int i = firstStep; i < firstStep + stepCount; ++i) {
    int to = stepFrom(from, i);
    if (to < 0) continue;
    int target = kit.board[to];
    if (target == epdVacant)
      addMove(from, to, epdVacant, epdPlainMove);
    else if (EPDCodeColor(target) != color)
      addMove(from, to, target, epdPlainMove);
  }
}

// Runs along each direction until the edge or the first piece, which is listed if it is an enemy.
// Rook and bishop directions are adjacent in the step table, so a queen takes all eight in one
// call.
void generateSlides(int from, int color, int firstStep, int stepCount) {
  EPDBoardState& kit = EPDKit.board;
  for (int i = firstStep; i < firstStep + stepCount; ++i) {
    for (int to = stepFrom(from, i); to >= 0; to = stepFrom(to, i)) {
      int target = kit.board[to];
      if (target == epdVacant) {
        addMove(from, to, epdVacant, epdPlainMove);
        continue;
      }
      if (EPDCodeColor(target) != color) addMove(from, to, target, epdPlainMove);
      break;
    }
  }
}

void generateCastling(int from, int color) {
  EPDBoardState& kit = EPDKit.board;
  const int enemy = otherColor(color);
  const bool white = color == epdWhite;
  const int e = white ? kE1 : kE8, f = white ? kF1 : kF8, g = white ? kG1 : kG8;
  const int d = white ? kD1 : kD8, c = white ? kC1 : kC8, b = white ? kB1 : kB8;
  auto vacant = [&kit](int s) { return kit.board[s] == epdVacant; };
  auto safe = [enemy](int s) { return !EPDSquareAttacked(enemy, s); };
  // The castling right alone vouches for king and rook standing at home, as neither is looked at
  // here. A position set from outside must therefore carry rights that fit its board.
  if (kit.castling & (white ? epdCastleWhiteKing : epdCastleBlackKing)) {
    if (safe(e) && vacant(f) && safe(f) && vacant(g) && safe(g)) addMove(from, g, epdVacant, epdCastleKingSide);
  }
  if (kit.castling & (white ? epdCastleWhiteQueen : epdCastleBlackQueen)) {
    // The b-file square need only be vacant: the rook crosses it, the king does not, so an attack
    // on it is no bar.
    if (safe(e) && vacant(d) && safe(d) && vacant(c) && safe(c) && vacant(b))
      addMove(from, c, epdVacant, epdCastleQueenSide);
  }
}

// Castling rights lost when a move leaves or lands on a king's or rook's
// home square (any piece counts).
int16_t castlingAfter(int16_t castling, int from, int to) {
  // A king's home counts only when left, a rook's home also when landed on, since the rook there
  // may be captured. A rook going from h1 to h8 thus ends the king-side right of both colours.
  auto touches = [from, to](int home, bool kingHome) { return from == home || (!kingHome && to == home); };
  if (touches(kE1, true) || touches(kH1, false)) castling &= ~epdCastleWhiteKing;
  if (touches(kE1, true) || touches(kA1, false)) castling &= ~epdCastleWhiteQueen;
  if (touches(kE8, true) || touches(kH8, false)) castling &= ~epdCastleBlackKing;
  if (touches(kE8, true) || touches(kA8, false)) castling &= ~epdCastleBlackQueen;
  return castling;
}

}  // namespace

// ----------------------------------------------------------------- stacks

void EPDReleaseStacks() {
  EPDBoardState& kit = EPDKit.board;
  EPDMemoryFree(kit.moveTree);
  EPDMemoryFree(kit.genFrames);
  EPDMemoryFree(kit.stateRecords);
  kit.moveTree = nullptr;
  kit.genFrames = nullptr;
  kit.stateRecords = nullptr;
  // The counts and listFirst refer to the freed arrays, so they must be reset with them.
  kit.playedCount = 0;
  kit.listCount = 0;
  kit.listFirst = nullptr;
}

void EPDAllocateStacks() {
  EPDBoardState& kit = EPDKit.board;
  // Releasing first keeps a repeated call from leaking the earlier arrays. It also leaves both
  // counts at zero, so only listFirst has to be set below.
  EPDReleaseStacks();
  kit.moveTree = static_cast<EPDMove*>(EPDMemoryGrab(sizeof(EPDMove) * epdMoveTreeSize));
  kit.genFrames = static_cast<EPDGenFrame*>(EPDMemoryGrab(sizeof(EPDGenFrame) * epdStackSize));
  kit.stateRecords = static_cast<EPDStateRecord*>(EPDMemoryGrab(sizeof(EPDStateRecord) * epdStackSize));
  kit.listFirst = kit.moveTree;
}

// --------------------------------------------------------------- position

void EPDInitialPosition() {
  EPDBoardState& kit = EPDKit.board;
  static constexpr int16_t backRank[8] = {epdWhiteRook, epdWhiteKnight, epdWhiteBishop, epdWhiteQueen,
                                          epdWhiteKing, epdWhiteBishop, epdWhiteKnight, epdWhiteRook};
  for (int s = 0; s < 64; ++s) kit.board[s] = epdVacant;
  for (int f = 0; f < 8; ++f) {
    kit.board[f] = backRank[f];
    kit.board[8 + f] = epdWhitePawn;
    kit.board[48 + f] = epdBlackPawn;
    // Relies on the black codes following the white ones in the same piece order, with the white
    // pawn at zero.
    kit.board[56 + f] = static_cast<int16_t>(backRank[f] + epdBlackPawn);
  }
  kit.side = epdWhite;
  kit.castling = epdCastleWhiteKing | epdCastleWhiteQueen | epdCastleBlackKing | epdCastleBlackQueen;
  kit.enPassant = epdNoSquare;
  kit.halfmoveClock = 0;
  kit.fullmoveNumber = 1;
  kit.whiteKing = kE1;
  kit.blackKing = kE8;
}

void EPDSetPosition(const int16_t board[64], int side, int castling, int enPassant, int halfmoveClock,
                    int fullmoveNumber) {
  EPDBoardState& kit = EPDKit.board;
  // Only the position is replaced; played moves and the current list still belong to the old one.
  // EPDClearStacks drops the played moves, and EPDGeneratePL makes a new list.
  std::memcpy(kit.board, board, sizeof kit.board);
  kit.side = static_cast<int16_t>(side);
  kit.castling = static_cast<int16_t>(castling);
  kit.enPassant = static_cast<int16_t>(enPassant);
  kit.halfmoveClock = static_cast<int16_t>(halfmoveClock);
  kit.fullmoveNumber = static_cast<int16_t>(fullmoveNumber);
  findKings();
}

bool EPDLoadPosition(const EPDRecord* record) {
  EPDBoardState& kit = EPDKit.board;
  for (int s = 0; s < 64; ++s) kit.board[s] = static_cast<int16_t>(EPDPackedSquare(record->board, s));
  kit.side = record->side;
  kit.castling = record->castling;
  kit.enPassant = record->enPassant;
  // Both counters are read before the results are combined, so a bad halfmove clock does not leave
  // the move number unset. Even when the result is false the position has been loaded, with the
  // fallback in place of the refused number.
  const bool halfmoveRead = counterOperand(record, epdOpHmvc, 0, 0, epdMaxHalfmoveClock, kit.halfmoveClock);
  const bool fullmoveRead = counterOperand(record, epdOpFmvn, 1, 1, epdMaxFullmoveNumber, kit.fullmoveNumber);
  findKings();
  return halfmoveRead && fullmoveRead;
}

EPDRecord* EPDRecordFromPosition() {
  EPDBoardState& kit = EPDKit.board;
  EPDRecord* record = EPDNewRecord();
  for (int s = 0; s < 64; ++s) EPDPackSquare(record->board, s, kit.board[s]);
  // The halfmove clock and the move number are not put into the record. Unless their operations
  // are added to it, EPDLoadPosition reads them back as 0 and 1.
  record->side = kit.side;
  record->castling = kit.castling;
  record->enPassant = kit.enPassant;
  return record;
}

int16_t EPDGetSide() { return EPDKit.board.side; }
int16_t EPDGetCastling() { return EPDKit.board.castling; }
int16_t EPDGetEnPassant() { return EPDKit.board.enPassant; }
int16_t EPDGetHalfmoveClock() { return EPDKit.board.halfmoveClock; }
int16_t EPDGetFullmoveNumber() { return EPDKit.board.fullmoveNumber; }
int16_t EPDGetSquare(int square) { return EPDKit.board.board[square]; }
int16_t EPDGetKingSquare(int color) { return color == epdWhite ? EPDKit.board.whiteKing : EPDKit.board.blackKing; }

const int16_t* EPDGetBoard() {
  EPDBoardState& kit = EPDKit.board;
  // The copy keeps callers from changing the position through the pointer. There is one buffer, so
  // the next call overwrites what an earlier one returned.
  std::memcpy(kit.boardCopy, kit.board, sizeof kit.boardCopy);
  return kit.boardCopy;
}

// Looks outward from the square for a piece of `color` that could reach it, so no move list is
// needed. Pinned pieces count as attackers too. For e4 (28), white pawns are sought on f3 (21) and
// d3 (19).
bool EPDSquareAttacked(int color, int square) {
  EPDBoardState& kit = EPDKit.board;
  if (square < 0 || square > 63) return false;
  const bool white = color == epdWhite;
  // Pawns stand diagonally behind the square as seen from their colour.
  const int16_t pawn = EPDPieceCodeOf(color, epdPawn);
  for (int step : {white ? kSouthEast : kNorthWest, white ? kSouthWest : kNorthEast}) {
    int s = stepFrom(square, step);
    if (s >= 0 && kit.board[s] == pawn) return true;
  }
  const int16_t knight = EPDPieceCodeOf(color, epdKnight);
  for (int i = kKnightSteps; i < kKnightSteps + 8; ++i) {
    int s = stepFrom(square, i);
    if (s >= 0 && kit.board[s] == knight) return true;
  }
  const int16_t queen = EPDPieceCodeOf(color, epdQueen);
  const int16_t rook = EPDPieceCodeOf(color, epdRook);
  const int16_t bishop = EPDPieceCodeOf(color, epdBishop);
  for (int i = kRookSteps; i < kKnightSteps; ++i) {
    // The first four directions are the rook's and the other four the bishop's; a queen attacks
    // along either.
    const int16_t slider = i < kBishopSteps ? rook : bishop;
    for (int s = stepFrom(square, i); s >= 0; s = stepFrom(s, i)) {
      int16_t code = kit.board[s];
      if (code == epdVacant) continue;
      if (code == slider || code == queen) return true;
      // The first piece met blocks the line, whatever its colour.
      break;
    }
  }
  const int16_t king = EPDPieceCodeOf(color, epdKing);
  for (int i = kRookSteps; i < kKnightSteps; ++i) {
    int s = stepFrom(square, i);
    if (s >= 0 && kit.board[s] == king) return true;
  }
  return false;
}

// Takes the king's square from the stored fields, not from the board, so these must be up to date
// before the call.
bool EPDKingAttacked(int color) { return EPDSquareAttacked(otherColor(color), EPDGetKingSquare(color)); }

// ------------------------------------------------------------------ moves

void EPDGeneratePL() {
  EPDBoardState& kit = EPDKit.board;
  // The new list starts right after the one the last played move came from. With 20 moves at the
  // root and one of them played, it starts at slot 20. Calling again without playing a move
  // overwrites the current list.
  EPDMove* start = kit.playedCount == 0
                       ? kit.moveTree
                       : kit.genFrames[kit.playedCount - 1].first + kit.genFrames[kit.playedCount - 1].count;
  if (start - kit.moveTree >= epdMoveTreeSize - epdMoveTreeMargin)
    EPDFatal("EPDGeneratePL: move tree size safety limit exceeded");
  kit.listFirst = start;
  kit.listCount = 0;
  const int color = kit.side;
  for (int from = 0; from < 64; ++from) {
    int code = kit.board[from];
    // This also skips vacant squares. Moves that leave the own king attacked are still listed;
    // they show as illegal only once EPDExecute has played them.
    if (EPDCodeColor(code) != color) continue;
    switch (EPDPieceKind(code)) {
      case epdPawn: generatePawn(from, color); break;
      case epdKnight: generateSteps(from, color, kKnightSteps, 8); break;
      case epdBishop: generateSlides(from, color, kBishopSteps, 4); break;
      case epdRook: generateSlides(from, color, kRookSteps, 4); break;
      case epdQueen: generateSlides(from, color, kRookSteps, 8); break;
      case epdKing:
        generateSteps(from, color, kRookSteps, 8);
        generateCastling(from, color);
        break;
      default: break;
    }
  }
}

// The move must be a slot of the current list, because its flags are written in place and the
// frame keeps the pointer for EPDRetractAll.
void EPDExecute(EPDMove* move) {
  EPDBoardState& kit = EPDKit.board;
  if (kit.playedCount == epdMaxPlayed) EPDFatal("EPDExecute: played move history overflow");
  // Saved before anything changes: the old rights, en passant square and clocks cannot be worked
  // out from the move afterwards.
  kit.stateRecords[kit.playedCount] = {kit.side,           kit.castling,  kit.enPassant, kit.halfmoveClock,
                                       kit.fullmoveNumber, kit.whiteKing, kit.blackKing};
  kit.genFrames[kit.playedCount] = {kit.listCount, kit.listFirst, move};
  move->flags |= epdFlagExecuted;

  const int color = EPDCodeColor(move->piece);
  const bool white = color == epdWhite;
  const int from = move->from, to = move->to;
  switch (move->kind) {
    case epdEnPassant:
      kit.board[from] = epdVacant;
      kit.board[to] = move->piece;
      // The captured pawn stands one rank behind the target: for e5 takes d6 (43) it is removed
      // from d5 (35).
      kit.board[white ? to - 8 : to + 8] = epdVacant;
      break;
    case epdCastleKingSide: {
      const int e = white ? kE1 : kE8;
      // The rook comes from e + 3, the h-file, and ends on e + 1 beside the king. On the queen
      // side it goes from e - 4 to e - 1.
      kit.board[e] = kit.board[e + 3] = epdVacant;
      kit.board[e + 2] = EPDPieceCodeOf(color, epdKing);
      kit.board[e + 1] = EPDPieceCodeOf(color, epdRook);
      break;
    }
    case epdCastleQueenSide: {
      const int e = white ? kE1 : kE8;
      kit.board[e] = kit.board[e - 4] = epdVacant;
      kit.board[e - 2] = EPDPieceCodeOf(color, epdKing);
      kit.board[e - 1] = EPDPieceCodeOf(color, epdRook);
      break;
    }
    case epdPlainMove:
      kit.board[from] = epdVacant;
      kit.board[to] = move->piece;
      break;
    default:  // promotions
      kit.board[from] = epdVacant;
      kit.board[to] = EPDPieceCodeOf(color, promotionKindOf(move->kind));
      break;
  }
  kit.side = otherColor(color);
  if (kit.castling) kit.castling = castlingAfter(kit.castling, from, to);

  const bool pawnMove = EPDPieceKind(move->piece) == epdPawn;
  kit.enPassant = epdNoSquare;
  // Set after every double step, whether or not an enemy pawn can capture. e2 (12) to e4 (28)
  // gives e3 (20).
  if (pawnMove && white && rankOfSquare(from) == 1 && rankOfSquare(to) == 3) kit.enPassant = static_cast<int16_t>(from + 8);
  if (pawnMove && !white && rankOfSquare(from) == 6 && rankOfSquare(to) == 4) kit.enPassant = static_cast<int16_t>(from - 8);

  kit.halfmoveClock = pawnMove || EPDIsCapture(*move) ? 0 : static_cast<int16_t>(kit.halfmoveClock + 1);
  // The side to move has already changed, so the number goes up after Black's move only.
  if (kit.side == epdWhite) ++kit.fullmoveNumber;
  // Must come before the two attack tests, which would otherwise look at the square the king has
  // left.
  if (EPDPieceKind(move->piece) == epdKing) (white ? kit.whiteKing : kit.blackKing) = static_cast<int16_t>(to);

  if (EPDKingAttacked(kit.side)) move->flags |= epdFlagCheck;
  // An illegal move is only flagged: it stays on the board, and the caller must take it back.
  // Flags survive EPDRetractMove, so they can be read from the list afterwards.
  if (EPDKingAttacked(color)) move->flags |= epdFlagIllegal;
  ++kit.playedCount;
}

void EPDExecuteUpdate(const EPDMove* move) {
  // A caller's own copy of a move will do here: it is looked up in the current list, which must
  // have been generated, and the slot found is the one played.
  EPDMove* slot = EPDFindMove(move);
  if (!slot) EPDFatal("EPDExecuteUpdate: can't find move");
  EPDExecute(slot);
}

void EPDRetractMove(EPDMove* move) {
  EPDBoardState& kit = EPDKit.board;
  // Lowered first so that it indexes the last saved frame. At least one move must have been
  // played, and the argument must be the latest of them.
  --kit.playedCount;
  const EPDStateRecord& state = kit.stateRecords[kit.playedCount];
  kit.side = state.side;
  kit.castling = state.castling;
  kit.enPassant = state.enPassant;
  kit.halfmoveClock = state.halfmoveClock;
  kit.fullmoveNumber = state.fullmoveNumber;
  kit.whiteKing = state.whiteKing;
  kit.blackKing = state.blackKing;
  const EPDGenFrame& frame = kit.genFrames[kit.playedCount];
  // The earlier list is still intact in the tree, as later lists were written behind it, so a loop
  // over it can go on where it stopped.
  kit.listCount = frame.count;
  kit.listFirst = frame.first;

  const int color = EPDCodeColor(move->piece);
  const bool white = color == epdWhite;
  const int from = move->from, to = move->to;
  switch (move->kind) {
    case epdEnPassant:
      kit.board[to] = epdVacant;
      kit.board[from] = move->piece;
      // The pawn is rebuilt from the mover's colour, because an en passant move records no
      // captured piece.
      kit.board[white ? to - 8 : to + 8] = white ? epdBlackPawn : epdWhitePawn;
      break;
    case epdCastleKingSide: {
      const int e = white ? kE1 : kE8;
      kit.board[e] = EPDPieceCodeOf(color, epdKing);
      kit.board[e + 3] = EPDPieceCodeOf(color, epdRook);
      kit.board[e + 1] = kit.board[e + 2] = epdVacant;
      break;
    }
    case epdCastleQueenSide: {
      const int e = white ? kE1 : kE8;
      kit.board[e] = EPDPieceCodeOf(color, epdKing);
      kit.board[e - 4] = EPDPieceCodeOf(color, epdRook);
      kit.board[e - 1] = kit.board[e - 2] = epdVacant;
      break;
    }
    default:  // plain moves and promotions
      // Undoes captures and promotions alike: `captured` is the vacant code when nothing was
      // taken, and `piece` is still the pawn for a promotion.
      kit.board[to] = move->captured;
      kit.board[from] = move->piece;
      break;
  }
}

void EPDRetractAll() {
  EPDBoardState& kit = EPDKit.board;
  while (kit.playedCount > 0) EPDRetractMove(kit.genFrames[kit.playedCount - 1].executed);
}

void EPDClearStacks() {
  EPDBoardState& kit = EPDKit.board;
  // With nothing played, the current list is kept. Otherwise the history is forgotten without
  // being undone: the board stays as it is and becomes the new root, with an empty list until
  // EPDGeneratePL runs.
  if (kit.playedCount == 0) return;
  kit.playedCount = 0;
  kit.listCount = 0;
  kit.listFirst = kit.moveTree;
}

void EPDResetInitial() {
  // Clearing comes first because the saved frames do not fit the new position. Moves must be
  // generated anew afterwards.
  EPDClearStacks();
  EPDInitialPosition();
}

int EPDPlayedCount() { return EPDKit.board.playedCount; }

int EPDMoveCount() { return EPDKit.board.listCount; }

// Returns a copy in a single shared buffer, valid until the next call; changes to it do not reach
// the list. The index must be below EPDMoveCount.
const EPDMove* EPDMoveAt(int index) {
  EPDBoardState& kit = EPDKit.board;
  kit.moveCopy = kit.listFirst[index];
  return &kit.moveCopy;
}

// Gives the slot itself, as EPDExecute needs it.
EPDMove* EPDMoveSlot(int index) { return EPDKit.board.listFirst + index; }

// The pointer returned is into the list, so it holds only until that part of the tree is generated
// again.
EPDMove* EPDFindMove(const EPDMove* move) {
  EPDBoardState& kit = EPDKit.board;
  for (int i = 0; i < kit.listCount; ++i)
    if (EPDSameMove(kit.listFirst[i], *move)) return kit.listFirst + i;
  return nullptr;
}

// Lowering the count drops the moves at the end of the list. Once a move is played, the next list
// starts after the shortened one and overwrites them.
void EPDSetMoveCount(int count) { EPDKit.board.listCount = static_cast<int16_t>(count); }
