/*
 * Replays moves on a 64-byte board whose squares run from a1 = 0 to h8 = 63, and lists the
 * pseudo-legal moves of a position. A position is first filled by one of the set-up functions and
 * then advanced by playMoveCode, which keeps side, castling rights, en passant square and king
 * squares in step with the board. The generator walks the board and hands each piece of the side
 * to move to a handler, which appends to one fixed list. Legality is judged afterwards: a move is
 * played on a copy, and the opponent's replies are searched for a capture of the king.
 */
#include "adapter/adapter_position.h"

#include <cstring>

namespace calvaro {

namespace {

// One byte per square telling which steps would leave the board.
enum EdgeFlag : uint8_t {
  kUpOne = 0x01, kUpTwo = 0x02, kLeftOne = 0x04, kLeftTwo = 0x08,
  kDownOne = 0x10, kDownTwo = 0x20, kRightOne = 0x40, kRightTwo = 0x80,
};

// Rank 0 is White's first rank, so up means towards Black's side. The flags add up: h1 has file 7
// and rank 0 and gets both down and both right flags, 0xF0.
constexpr uint8_t edgeFlagsOf(int square) {
  int file = square & 7, rank = square >> 3;
  uint8_t f = 0;
  if (rank == 7) f |= kUpOne;
  if (rank >= 6) f |= kUpTwo;
  if (file == 0) f |= kLeftOne;
  if (file <= 1) f |= kLeftTwo;
  if (rank == 0) f |= kDownOne;
  if (rank <= 1) f |= kDownTwo;
  if (file == 7) f |= kRightOne;
  if (file >= 6) f |= kRightTwo;
  return f;
}

struct EdgeTable {
  uint8_t flags[64];
  constexpr EdgeTable() : flags() {
    for (int s = 0; s < 64; ++s) flags[s] = edgeFlagsOf(s);
  }
};
constexpr EdgeTable kEdges;

// The mask must name each edge the offset could cross, because the offset alone would wrap round
// to another file. A knight on b1 (flags 0x38) may take +15 (mask 0x07) to a3, but +6 (mask 0x0D)
// shares bit 0x08 and is dropped; it would land on h1.
struct Step {
  int offset;
  uint8_t mask;
};
constexpr Step kKnightSteps[8] = {{-10, 0x1C}, {+6, 0x0D}, {-6, 0xD0}, {+10, 0xC1},
                                  {-17, 0x34}, {+15, 0x07}, {-15, 0x70}, {+17, 0x43}};
constexpr Step kBishopRays[4] = {{-9, 0x14}, {-7, 0x50}, {+9, 0x41}, {+7, 0x05}};
constexpr Step kRookRays[4] = {{-1, 0x04}, {-8, 0x10}, {+1, 0x40}, {+8, 0x01}};
constexpr Step kKingSteps[8] = {{-9, 0x14}, {-1, 0x04}, {+7, 0x05}, {-8, 0x10},
                                {+8, 0x01}, {-7, 0x50}, {+1, 0x40}, {+9, 0x41}};

// Rights kept after a move from or to each square.
struct CastlingMaskTable {
  // Playing a move ands the rights with the entries of both its squares, so 0x0F changes nothing
  // and a cleared bit is a lost right: h1 holds 0x0E, which drops kWhiteShort.
  uint8_t mask[64];
  constexpr CastlingMaskTable() : mask() {
    for (int s = 0; s < 64; ++s) mask[s] = 0x0F;
    mask[0] = 0x0D;   // a1
    mask[4] = 0x0C;   // e1
    mask[7] = 0x0E;   // h1
    mask[56] = 0x07;  // a8
    mask[60] = 0x03;  // e8
    mask[63] = 0x0B;  // h8
  }
};
constexpr CastlingMaskTable kCastlingMasks;

constexpr uint8_t kInitialBoard[64] = {
    4, 2, 3, 5, 6, 3, 2, 4, 1, 1, 1, 1, 1, 1, 1, 1,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  //
    9, 9, 9, 9, 9, 9, 9, 9, 12, 10, 11, 13, 14, 11, 10, 12,
};

// Appends a move; false (and the list marked full) when there is no room.
bool addMove(MoveGenerator& g, int to, int promotion) {
  // Once full is set, generateAdapterMoves goes on to no further square.
  if (g.count >= g.limit) {
    g.full = true;
    return false;
  }
  g.moves[g.count++] = makeMoveCode(g.fromSquare, to, promotion);
  return true;
}

bool isEnemy(const MoveGenerator& g, uint8_t code) { return code != kEmpty && pieceColour(code) != g.colour; }

void stepMove(MoveGenerator& g, const Step& step) {
  if (kEdges.flags[g.fromSquare] & step.mask) return;
  int to = g.fromSquare + step.offset;
  uint8_t target = g.position->board[to];
  if (target == kEmpty || isEnemy(g, target)) addMove(g, to, 0);
}

void slideMoves(MoveGenerator& g, const Step& ray) {
  int square = g.fromSquare;
  // The edge test is made on the square being left, before each step, so the index never runs off
  // the board.
  while (!(kEdges.flags[square] & ray.mask)) {
    square += ray.offset;
    uint8_t target = g.position->board[square];
    if (target == kEmpty) {
      if (!addMove(g, square, 0)) return;
      continue;
    }
    // An enemy piece ends the ray but can be taken; an own piece ends it without a move.
    if (isEnemy(g, target)) addMove(g, square, 0);
    return;
  }
}

void addPromotions(MoveGenerator& g, int to) {
  for (int promotion = kPromotionQueen; promotion <= kPromotionKnight; ++promotion)
    if (!addMove(g, to, promotion)) return;
}

void addPawnMove(MoveGenerator& g, int to, bool promotes) {
  if (promotes)
    addPromotions(g, to);
  else
    addMove(g, to, 0);
}

void pawnMoves(MoveGenerator& g) {
  const uint8_t* board = g.position->board;
  int from = g.fromSquare, file = from & 7, rank = from >> 3;
  bool white = g.colour == 0;
  // A pawn standing on its last rank (only a host's board can hold one)
  // has no square ahead.
  if (white ? rank == 7 : rank == 0) return;
  int ahead = white ? 8 : -8;
  // epRank is where the capturing pawn stands, not where it lands: a white pawn on e5 (36, rank 4)
  // with epSquare 43 takes to the left, 36 + 8 - 1 = 43, d6.
  int startRank = white ? 1 : 6, lastStepRank = white ? 6 : 1, epRank = white ? 4 : 3;
  bool promotes = rank == lastStepRank;
  if (board[from + ahead] == kEmpty) {
    // The double step needs both squares empty, hence its place inside the test of the square
    // ahead.
    if (rank == startRank && board[from + 2 * ahead] == kEmpty) addMove(g, from + 2 * ahead, 0);
    addPawnMove(g, from + ahead, promotes);
  }
  // Captures towards the a-file first, then towards the h-file.
  int left = from + ahead - 1, right = from + ahead + 1;
  // The file test has to come first: from the a-file, left is no neighbour, and for a black pawn
  // on a2 it would be index -1.
  if (file > 0 && isEnemy(g, board[left])) addPawnMove(g, left, promotes);
  if (file < 7 && isEnemy(g, board[right])) addPawnMove(g, right, promotes);
  if (g.epSquare != 0 && rank == epRank) {
    if (file > 0 && g.epSquare == left) addMove(g, left, 0);
    if (file < 7 && g.epSquare == right) addMove(g, right, 0);
  }
}

void knightMoves(MoveGenerator& g) {
  for (const Step& s : kKnightSteps) stepMove(g, s);
}
void bishopMoves(MoveGenerator& g) {
  for (const Step& r : kBishopRays) slideMoves(g, r);
}
void rookMoves(MoveGenerator& g) {
  for (const Step& r : kRookRays) slideMoves(g, r);
}
void queenMoves(MoveGenerator& g) {
  bishopMoves(g);
  rookMoves(g);
}

// Castling needs only the right, the rook on its corner and empty squares
// between king and rook; attacks on the king's path are not tested.
void kingMoves(MoveGenerator& g) {
  for (const Step& s : kKingSteps) stepMove(g, s);
  const uint8_t* b = g.position->board;
  if (g.colour == 0 && g.fromSquare == 4) {
    if ((g.castling & kWhiteShort) && b[7] == kRook && !b[5] && !b[6]) addMove(g, 6, 0);
    if ((g.castling & kWhiteLong) && b[0] == kRook && !b[1] && !b[2] && !b[3]) addMove(g, 2, 0);
  } else if (g.colour == kBlackBit && g.fromSquare == 60) {
    if ((g.castling & kBlackShort) && b[63] == (kRook | kBlackBit) && !b[61] && !b[62]) addMove(g, 62, 0);
    if ((g.castling & kBlackLong) && b[56] == (kRook | kBlackBit) && !b[57] && !b[58] && !b[59]) addMove(g, 58, 0);
  }
}

using MoveHandler = void (*)(MoveGenerator&);
// Indexed by pieceType, which gives 0 to 7; the null entries belong to codes that name no piece,
// and the generator skips them.
constexpr MoveHandler kHandlers[8] = {nullptr,   pawnMoves,  knightMoves, bishopMoves,
                                      rookMoves, queenMoves, kingMoves,   nullptr};

}  // namespace

void clearPosition(AdapterPosition& p) {
  std::memset(p.board, 0, sizeof p.board);
  p.side = 0;
  p.castling = kAllCastling;
  p.epSquare = 0;
  p.whiteKing = 4;
  p.blackKing = 60;
}

void setInitialPosition(AdapterPosition& p) {
  std::memcpy(p.board, kInitialBoard, sizeof p.board);
  p.side = 0;
  p.castling = kAllCastling;
  p.epSquare = 0;
  p.whiteKing = 4;
  p.blackKing = 60;
}

void setPosition(AdapterPosition& p, const uint8_t board[64], uint32_t side, uint32_t castling, uint32_t epSquare) {
  for (int s = 0; s < 64; ++s) p.board[s] = isPieceCode(board[s]) ? board[s] : uint8_t{kEmpty};
  p.side = side;
  p.castling = castling & kAllCastling;
  // An en passant square off the board is taken as none. 0 can stand for none because no double
  // step passes over a1.
  p.epSquare = epSquare < 64 ? epSquare : 0;
  findKings(p);
}

// A missing king leaves kNoKing, 64, which no generated move reaches, so kingSafeAfterMove then
// returns true. With several kings of one colour the highest square is kept.
void findKings(AdapterPosition& p) {
  p.whiteKing = kNoKing;
  p.blackKing = kNoKing;
  for (uint32_t s = 0; s < 64; ++s) {
    if (p.board[s] == kKing) p.whiteKing = s;
    if (p.board[s] == (kKing | kBlackBit)) p.blackKing = s;
  }
}

uint32_t castlingFromPlacement(const AdapterPosition& p) {
  const uint8_t* b = p.board;
  uint32_t rights = 0;
  if (b[4] == kKing) {
    if (b[7] == kRook) rights |= kWhiteShort;
    if (b[0] == kRook) rights |= kWhiteLong;
  }
  if (b[60] == (kKing | kBlackBit)) {
    if (b[63] == (kRook | kBlackBit)) rights |= kBlackShort;
    if (b[56] == (kRook | kBlackBit)) rights |= kBlackLong;
  }
  return rights;
}

void playMoveCode(AdapterPosition& p, MoveCode m) {
  p.epSquare = 0;
  int from = moveFrom(m), to = moveTo(m);
  // A code whose two squares are equal only clears the en passant square and passes the turn.
  if (from != to) {
    uint8_t piece = p.board[from];
    uint8_t captured = p.board[to];
    p.board[to] = piece;
    p.board[from] = kEmpty;
    uint8_t colour = static_cast<uint8_t>(pieceColour(piece));
    if (pieceType(piece) == kPawn) {
      int rankStep = (to >> 3) - (from >> 3);
      // The mean of the two squares is the one passed over: e2e4 gives (12 + 28) / 2 = 20, e3.
      if (rankStep == 2 || rankStep == -2) p.epSquare = static_cast<uint32_t>((from + to) / 2);
      // A pawn that changes file onto an empty square has captured en passant. The victim stands
      // on the start rank and the target file: e5d6 (36 to 43) empties 32 | 3 = 35, d5.
      if ((from & 7) != (to & 7) && captured == kEmpty) p.board[(from & ~7) | (to & 7)] = kEmpty;
      int toRank = to >> 3;
      if (toRank == 7 || toRank == 0) {
        int promotion = movePromotion(m);
        // A missing promotion value makes a queen, so no pawn is left on a last rank.
        uint8_t type = promotion == kPromotionRook     ? kRook
                       : promotion == kPromotionBishop ? kBishop
                       : promotion == kPromotionKnight ? kKnight
                                                       : kQueen;
        p.board[to] = static_cast<uint8_t>(type | colour);
      }
    } else if (pieceType(piece) == kKing) {
      int fileStep = (to & 7) - (from & 7);
      // A king moving two files is taken as castling and brings its rook along: e1g1 moves it from
      // 7 to 5, e1c1 from 0 to 3.
      if (fileStep == 2 || fileStep == -2) {
        int rankBase = to & ~7;
        int rookFrom = rankBase + (fileStep > 0 ? 7 : 0), rookTo = rankBase + (fileStep > 0 ? 5 : 3);
        p.board[rookTo] = p.board[rookFrom];
        p.board[rookFrom] = kEmpty;
      }
      if (colour == 0)
        p.whiteKing = static_cast<uint32_t>(to);
      else
        p.blackKing = static_cast<uint32_t>(to);
    }
    // Both squares count: a king or rook leaving home gives up its rights, and a rook captured on
    // its corner costs its owner that right.
    p.castling &= kCastlingMasks.mask[from];
    p.castling &= kCastlingMasks.mask[to];
  }
  p.side = p.side == 0 ? 1 : 0;
}

int generateAdapterMoves(MoveGenerator& g, const AdapterPosition& p) {
  g.count = 0;
  g.full = false;
  g.limit = kGeneratorLimit;
  g.position = &p;
  g.epSquare = static_cast<uint8_t>(p.epSquare < 64 ? p.epSquare : 0);
  g.castling = static_cast<uint8_t>(p.castling & kAllCastling);
  g.colour = p.side != 0 ? kBlackBit : 0;
  // Squares are taken from a1 to h8, which fixes the order of the list. The generator keeps a
  // pointer to p, so p must outlive any use of g.position.
  for (int s = 0; s < 64 && !g.full; ++s) {
    uint8_t code = p.board[s];
    int type = pieceType(code);
    if (type == 0 || pieceColour(code) != g.colour || kHandlers[type] == nullptr) continue;
    g.fromSquare = static_cast<int8_t>(s);
    g.pieceType = static_cast<int8_t>(type);
    kHandlers[type](g);
  }
  return g.count;
}

MoveCode moveAt(const MoveGenerator& g, int index) {
  if (index < 0 || index >= kGeneratorLimit) index = 0;
  return g.moves[index];
}

bool kingSafeAfterMove(const AdapterPosition& p) {
  MoveGenerator g;
  int count = generateAdapterMoves(g, p);
  // The turn has already passed, so the king at risk belongs to the side not to move: with Black
  // to move it is White's.
  uint32_t king = p.side != 0 ? p.whiteKing : p.blackKing;
  for (int i = 0; i < count; ++i)
    if (static_cast<uint32_t>(moveTo(g.moves[i])) == king) return false;
  return true;
}

bool hasNoLegalMove(const AdapterPosition& p) {
  MoveGenerator g;
  AdapterPosition copy = p;
  int count = generateAdapterMoves(g, copy);
  for (int i = 0; i < count; ++i) {
    // Moves cannot be taken back, so each is tried on a fresh copy; the first that leaves the king
    // safe settles the answer.
    AdapterPosition after = p;
    playMoveCode(after, g.moves[i]);
    if (kingSafeAfterMove(after)) return false;
  }
  return true;
}

void formatMoveCode(MoveCode m, char text[6]) {
  static const char kPromotionLetters[8] = {0, 0, 0, 0, 'q', 'r', 'b', 'n'};
  int from = moveFrom(m), to = moveTo(m);
  text[0] = static_cast<char>('a' + (from & 7));
  text[1] = static_cast<char>('1' + (from >> 3));
  text[2] = static_cast<char>('a' + (to & 7));
  text[3] = static_cast<char>('1' + (to >> 3));
  char letter = kPromotionLetters[movePromotion(m)];
  // Without a promotion the letter is 0 and ends the text after four characters.
  text[4] = letter;
  text[5] = 0;
}

int parseSquare(const char* text) {
  // An empty text fails on its first character, so the second is not read. "e3" gives 4 + 8 * 2 =
  // 20.
  if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

}  // namespace calvaro
