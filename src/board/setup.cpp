#include <cctype>
#include <cstdio>
#include <cstring>

#include "board/board.h"

void placeMan(Position& p, int side, int kind, int s) {
  const Bitboard b = squareBit[s];
  switch (kind) {
    case kPawn:
      (side == kWhite ? p.whitePawns : p.blackPawns) |= b;
      (side == kWhite ? p.whitePawnCount : p.blackPawnCount) += 1;
      break;
    case kKnight: (side == kWhite ? p.whiteKnights : p.blackKnights) |= b; break;
    case kBishop: (side == kWhite ? p.whiteBishops : p.blackBishops) |= b; break;
    case kRook: (side == kWhite ? p.whiteRooks : p.blackRooks) |= b; break;
    case kQueen: (side == kWhite ? p.whiteQueens : p.blackQueens) |= b; break;
    case kKing: (side == kWhite ? p.whiteKingSquare : p.blackKingSquare) = s; break;
  }
  if (movesDiagonally(kind)) p.bishopsQueens |= b;
  if (movesStraight(kind)) p.rooksQueens |= b;
  (side == kWhite ? p.whiteOccupied : p.blackOccupied) |= b;
  p.occupiedRot90 |= rot90Bit[s];
  p.occupiedRotA8H1 |= rotA8H1Bit[s];
  p.occupiedRotA1H8 |= rotA1H8Bit[s];
  if (kind != kKing) {  // kings are not part of the material balance
    p.material += (side == kWhite ? 1 : -1) * pieceValue[kind];
    (side == kWhite ? p.whitePieceUnits : p.blackPieceUnits) += pieceUnits[kind];
  }
}

void computePosition(const int8_t board[64], const PlyState& ps, Position& p) {
  std::memset(&p, 0, sizeof(Position));
  std::memcpy(p.board, board, 64);
  for (int s = 0; s < 64; ++s) {
    int code = board[s];
    if (code == 0) continue;
    int side = code > 0 ? kWhite : kBlack;
    int kind = code > 0 ? code : -code;
    p.hashKey ^= zobristPieceTable(side, kind)[s];
    if (kind == kPawn) p.pawnKey ^= zobristPieceTable(side, kind)[s];
    placeMan(p, side, kind, s);
  }
  if (ps.enPassantSquare) p.hashKey ^= zobristEnPassant[ps.enPassantSquare];
  if (!(ps.whiteCastling > 0 && (ps.whiteCastling & kCastleShort))) p.hashKey ^= zobristCastleWhiteShort;
  if (!(ps.whiteCastling > 0 && (ps.whiteCastling & kCastleLong))) p.hashKey ^= zobristCastleWhiteLong;
  if (!(ps.blackCastling > 0 && (ps.blackCastling & kCastleShort))) p.hashKey ^= zobristCastleBlackShort;
  if (!(ps.blackCastling > 0 && (ps.blackCastling & kCastleLong))) p.hashKey ^= zobristCastleBlackLong;
}

namespace {

void resetGameKeys(SearchContext& ctx) {
  ctx.gameKeyCount = -1;
  ctx.sideGameKeyCount[0] = ctx.sideGameKeyCount[1] = -1;
}

const int8_t startBoard[64] = {
    6,  2,  5,  7,  3,  5,  2,  6,   //
    1,  1,  1,  1,  1,  1,  1,  1,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    0,  0,  0,  0,  0,  0,  0,  0,   //
    -1, -1, -1, -1, -1, -1, -1, -1,  //
    -6, -2, -5, -7, -3, -5, -2, -6,
};

int pieceCode(char c) {
  switch (c) {
    case 'P': return kPawn;
    case 'N': return kKnight;
    case 'B': return kBishop;
    case 'R': return kRook;
    case 'Q': return kQueen;
    case 'K': return kKing;
    case 'p': return -kPawn;
    case 'n': return -kKnight;
    case 'b': return -kBishop;
    case 'r': return -kRook;
    case 'q': return -kQueen;
    case 'k': return -kKing;
    default: return 0;
  }
}

// A placement that cannot occur in a game: the search must never see it.
bool placementPossible(const int8_t board[64]) {
  int kings[2] = {0, 0}, men[2] = {0, 0}, pawns[2] = {0, 0};
  for (int s = 0; s < 64; ++s) {
    int code = board[s];
    if (!code) continue;
    int side = code > 0 ? kWhite : kBlack;
    int kind = code > 0 ? code : -code;
    ++men[side];
    if (kind == kKing) ++kings[side];
    if (kind == kPawn) {
      ++pawns[side];
      if (rankOf(s) == 0 || rankOf(s) == 7) return false;
    }
  }
  for (int side = 0; side < 2; ++side)
    if (kings[side] != 1 || men[side] > 16 || pawns[side] > 8) return false;
  return true;
}

}  // namespace

void setPositionState(PlyState& plyState) {
  SearchContext& ctx = mainContext();
  int8_t board[64];
  std::memcpy(board, ctx.pos.board, 64);
  computePosition(board, plyState, ctx.pos);
  if (&plyState == &ctx.plyState[0]) resetGameKeys(ctx);
}

void setUpSearchRoot(SearchContext* ctx, GameKeys keys) {
  ctx->plyState[1] = ctx->plyState[0];
  if (keys == GameKeys::kStartAtPosition) {
    ctx->gameKeyCount = 0;
    ctx->gameKeys[0] = ctx->pos.hashKey;
  }
}

void setStartPosition(PlyState& plyState) {
  SearchContext& ctx = mainContext();
  std::memcpy(ctx.pos.board, startBoard, 64);
  plyState.halfmoveClock = 0;
  plyState.whiteCastling = 3;
  plyState.blackCastling = 3;
  plyState.enPassantSquare = 0;
  setPositionState(plyState);
}

bool parseFen(SearchContext* ctx, const char* text) {
  int8_t board[64] = {};
  const char* c = text;
  while (*c == ' ' || *c == '\t') ++c;

  // Placement, from a8 rightward and downward: eight ranks of eight
  // squares each.
  int rank = 7, file = 0;
  for (; *c && *c != ' ' && *c != '\t'; ++c) {
    if (*c == '/') {
      if (file != 8) return false;  // a rank short of eight squares
      if (rank == 0) {  // the eighth "/" ends the field
        ++c;
        break;
      }
      --rank;
      file = 0;
      continue;
    }
    if (*c >= '1' && *c <= '8') {
      file += *c - '0';
      if (file > 8) return false;
      continue;
    }
    int code = pieceCode(*c);
    if (!code || file > 7) return false;
    board[makeSquare(file, rank)] = static_cast<int8_t>(code);
    ++file;
  }
  if (rank != 0 || file != 8) return false;  // ranks missing, or the last one short
  if (!placementPossible(board)) return false;

  // The side to move: "w" or "b" as a field of its own.  A missing or
  // other field is no position (read as either side it would drop the
  // moves that follow it).
  while (*c == ' ' || *c == '\t') ++c;
  if ((*c != 'w' && *c != 'b') || (c[1] && c[1] != ' ' && c[1] != '\t')) return false;
  const int side = *c == 'w' ? kWhite : kBlack;
  ++c;

  int white = 0, black = 0, ep = 0;
  for (; *c; ++c) {
    switch (*c) {
      case 'K': white |= kCastleShort; break;
      case 'Q': white |= kCastleLong; break;
      case 'k': black |= kCastleShort; break;
      case 'q': black |= kCastleLong; break;
      default:
        if (*c >= 'a' && *c <= 'h' && c[1] >= '1' && c[1] <= '8') {
          ep = makeSquare(*c - 'a', c[1] - '1');
          ++c;
        }
    }
  }

  // A right is kept only with its king and rook at home.
  if (board[E1] != kKing) white = 0;
  if (board[H1] != kRook) white &= ~kCastleShort;
  if (board[A1] != kRook) white &= ~kCastleLong;
  if (board[E8] != -kKing) black = 0;
  if (board[H8] != -kRook) black &= ~kCastleShort;
  if (board[A8] != -kRook) black &= ~kCastleLong;

  // The en passant square counts only when a pawn of the side to move can
  // capture onto it: the double-stepped pawn in front of it, a capturer
  // beside that pawn, and the square itself and the one it was passed from
  // empty.
  if (ep) {
    int forward = side == kWhite ? 8 : -8;   // the mover's direction
    int pawn = side == kWhite ? kPawn : -kPawn;
    bool ok = rankOf(ep) == (side == kWhite ? 5 : 2) && board[ep] == 0 && board[ep + forward] == 0 &&
              board[ep - forward] == -pawn;
    if (ok) {
      int victim = ep - forward;
      bool capturer = (fileOf(victim) > 0 && board[victim - 1] == pawn) ||
                      (fileOf(victim) < 7 && board[victim + 1] == pawn);
      ok = capturer;
    }
    if (!ok) ep = 0;
  }

  // The side not to move must not be in check.
  Position probe;
  PlyState ps{static_cast<uint8_t>(ep), static_cast<int8_t>(white), static_cast<int8_t>(black), 0};
  computePosition(board, ps, probe);
  if (isSquareAttackedIn(probe, kingSquareOf(probe, side ^ 1), side)) return false;

  std::memcpy(ctx->pos.board, board, 64);
  ctx->plyState[0] = ps;
  boardState.sideToMove = boardState.startSideToMove = side;
  computePosition(board, ctx->plyState[0], ctx->pos);
  resetGameKeys(*ctx);
  return true;
}

int fenFullMoveNumber(const char* text) {
  // The sixth blank-separated field, when it is a number.
  const char* c = text;
  for (int field = 0; field < 5; ++field) {
    while (*c == ' ' || *c == '\t') ++c;
    if (!*c) return 0;
    while (*c && *c != ' ' && *c != '\t') ++c;
  }
  while (*c == ' ' || *c == '\t') ++c;
  long number = 0;
  const char* digits = c;
  for (; *c >= '0' && *c <= '9'; ++c)
    if (number < 1000000000) number = number * 10 + (*c - '0');
  if (c == digits || (*c && *c != ' ' && *c != '\t')) return 0;
  return static_cast<int>(number);
}

const char* formatFen(const SearchContext* ctx, int side) {
  // The text is the caller's until the next call (main thread only), as
  // every formatter's.
  static char text[100];
  static const char letters[] = " PNK BRQ";
  char* out = text;
  for (int rank = 7; rank >= 0; --rank) {
    int empty = 0;
    for (int file = 0; file < 8; ++file) {
      int code = ctx->pos.board[makeSquare(file, rank)];
      if (!code) {
        ++empty;
        continue;
      }
      if (empty) *out++ = static_cast<char>('0' + empty);
      empty = 0;
      char letter = letters[code > 0 ? code : -code];
      *out++ = code > 0 ? letter : static_cast<char>(std::tolower(letter));
    }
    if (empty) *out++ = static_cast<char>('0' + empty);
    if (rank) *out++ = '/';
  }
  const PlyState& ps = ctx->plyState[0];
  *out++ = ' ';
  *out++ = side == kWhite ? 'w' : 'b';
  *out++ = ' ';
  char* rights = out;
  if (ps.whiteCastling > 0 && (ps.whiteCastling & kCastleShort)) *out++ = 'K';
  if (ps.whiteCastling > 0 && (ps.whiteCastling & kCastleLong)) *out++ = 'Q';
  if (ps.blackCastling > 0 && (ps.blackCastling & kCastleShort)) *out++ = 'k';
  if (ps.blackCastling > 0 && (ps.blackCastling & kCastleLong)) *out++ = 'q';
  if (out == rights) *out++ = '-';
  *out++ = ' ';
  if (ps.enPassantSquare) {
    *out++ = static_cast<char>('a' + fileOf(ps.enPassantSquare));
    *out++ = static_cast<char>('1' + rankOf(ps.enPassantSquare));
  } else {
    *out++ = '-';
  }
  std::snprintf(out, sizeof text - static_cast<size_t>(out - text), " %d 1", ps.halfmoveClock);
  return text;
}
