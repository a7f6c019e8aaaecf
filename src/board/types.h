// Codes shared by every part of the engine: sides, squares, bitboards,
// piece kinds, move words and the per-ply state.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Move = uint32_t;

// Sides: 1 White, 0 Black; the opponent of s is s ^ 1.
constexpr int kWhite = 1;
constexpr int kBlack = 0;

// Squares: 0 = a1, 1 = b1 ... 63 = h8.
inline constexpr int fileOf(int square) { return square & 7; }
inline constexpr int rankOf(int square) { return square >> 3; }
inline constexpr int makeSquare(int file, int rank) { return rank * 8 + file; }

enum Square : int {
  A1, B1, C1, D1, E1, F1, G1, H1,
  A2, B2, C2, D2, E2, F2, G2, H2,
  A3, B3, C3, D3, E3, F3, G3, H3,
  A4, B4, C4, D4, E4, F4, G4, H4,
  A5, B5, C5, D5, E5, F5, G5, H5,
  A6, B6, C6, D6, E6, F6, G6, H6,
  A7, B7, C7, D7, E7, F7, G7, H7,
  A8, B8, C8, D8, E8, F8, G8, H8,
};
// No square: what a scan of an empty set gives (squareBit[kNoSquare] is
// the empty set, so the answer can be tested against a set directly).
constexpr int kNoSquare = 64;

// Piece kinds; 4 is no piece.  (kind & 5) == 5 moves diagonally,
// (kind & 6) == 6 along ranks and files.
enum PieceKind : int {
  kEmpty = 0,
  kPawn = 1,
  kKnight = 2,
  kKing = 3,
  kBishop = 5,
  kRook = 6,
  kQueen = 7,
};

inline constexpr bool movesDiagonally(int kind) { return (kind & 5) == 5; }
inline constexpr bool movesStraight(int kind) { return (kind & 6) == 6; }
inline constexpr bool isPieceKind(int kind) { return kind >= 1 && kind <= 7 && kind != 4; }

// Move words: bits 0-5 from, 6-11 to, 12-14 kind moved, 15-17 kind captured
// (pawn for en passant), 18-20 promotion kind.  Castling is the king's move
// of two files; 0 is the null move.
inline constexpr int moveFrom(Move m) { return static_cast<int>(m & 63); }
inline constexpr int moveTo(Move m) { return static_cast<int>((m >> 6) & 63); }
inline constexpr int movePiece(Move m) { return static_cast<int>((m >> 12) & 7); }
inline constexpr int moveCaptured(Move m) { return static_cast<int>((m >> 15) & 7); }
inline constexpr int movePromotion(Move m) { return static_cast<int>((m >> 18) & 7); }
inline constexpr Move makeMoveWord(int from, int to, int kind, int captured = 0, int promotion = 0) {
  return static_cast<Move>(from | (to << 6) | (kind << 12) | (captured << 15) | (promotion << 18));
}
// The captured and promotion fields of a move word (none set: a quiet move).
constexpr Move kCaptureOrPromotionBits = 0x1f8000;
// Index of the history tables: from + 64 * to.
inline constexpr int historyIndex(Move m) { return static_cast<int>(m & 0xfff); }

constexpr Move kCastleWhiteShort = 12676;  // e1g1
constexpr Move kCastleWhiteLong = 12420;   // e1c1
constexpr Move kCastleBlackShort = 16316;  // e8g8
constexpr Move kCastleBlackLong = 16060;   // e8c8

// Castling rights bits; -4 once that side has castled.
constexpr int kCastleShort = 1;
constexpr int kCastleLong = 2;
constexpr int kCastled = -4;

// Four bytes per ply.
struct PlyState {
  uint8_t enPassantSquare;  // square passed over by the last double step, 0 none
  int8_t whiteCastling;
  int8_t blackCastling;
  uint8_t halfmoveClock;
};
static_assert(sizeof(PlyState) == 4);

inline int8_t& castlingOf(PlyState& ps, int side) { return side == kWhite ? ps.whiteCastling : ps.blackCastling; }
inline int castlingOf(const PlyState& ps, int side) { return side == kWhite ? ps.whiteCastling : ps.blackCastling; }

// Men valued for material and exchanges.
constexpr int kPawnValue = 1000;
constexpr int kKnightValue = 3500;
constexpr int kBishopValue = 3500;
constexpr int kRookValue = 5500;
constexpr int kQueenValue = 10500;
constexpr int kKingValue = 100000;
constexpr int pieceValue[8] = {0, kPawnValue, kKnightValue, kKingValue, 0, kBishopValue, kRookValue, kQueenValue};
// Piece units of the material counts (pawns and kings have none).
constexpr int pieceUnits[8] = {0, 0, 3, 0, 0, 3, 5, 9};
