/*
 * Turns move text into move codes by collecting clues from its characters and matching them
 * against generated moves, not by parsing a strict grammar. readClues gathers squares, piece,
 * promotion and castling marks; parseMoveText completes them from the board and, except for short
 * pawn captures, lets matchPass choose among the legal moves. parseMoveList cuts a line into
 * tokens, passes over those in which hasTrigger sees no move, and plays each move found on its own
 * copy of the position, so that the next token is read against the board it belongs to.
 */
#include "adapter/move_text.h"

#include <cstring>

namespace calvaro {

namespace {

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }
bool isCastlingMark(char c) { return c == '0' || c == 'O' || c == 'o'; }

int pieceTypeOfLetter(char letter) {
  switch (letter) {
    case 'N': return kKnight;
    case 'B': return kBishop;
    case 'R': return kRook;
    case 'Q': return kQueen;
    case 'K': return kKing;
    default: return kEmpty;  // "P" and other letters name no piece here
  }
}

int promotionOfLetter(char letter) {
  switch (letter) {
    case 'Q': return kPromotionQueen;
    case 'R': return kPromotionRook;
    case 'B': return kPromotionBishop;
    case 'N': return kPromotionKnight;
    default: return 0;
  }
}

// Indexed by piece type, so the order must follow the piece codes, pawn 1 to king 6.
constexpr char kPieceLetters[7] = {0, 'P', 'N', 'B', 'R', 'Q', 'K'};

// What the text tells about the move.
struct MoveClues {
  // Files and ranks count from 0, with -1 for not read. The from fields constrain a move only when
  // secondFile or secondRank is set.
  int toFile = -1, toRank = -1, fromFile = -1, fromRank = -1;
  bool fileGiven = false, secondFile = false, rankGiven = false, secondRank = false;
  char pieceLetter = 0;
  char promotionLetter = 0;
  int castlingCount = 0;
};

bool rankFollows(const char* rest) {
  for (; *rest; ++rest)
    if (isRank(*rest)) return true;
  return false;
}

MoveClues readClues(const char* text) {
  MoveClues c;
  for (const char* p = text; *p; ++p) {
    char ch = *p;
    bool squareGiven = c.fileGiven && c.rankGiven;
    // The protocol writes promotions in lower case (e7e8n).  A "b" after a
    // full square with no rank behind it is the bishop, not a file.
    if (squareGiven && (ch == 'q' || ch == 'r' || ch == 'n' || (ch == 'b' && !rankFollows(p + 1)))) {
      c.promotionLetter = static_cast<char>(ch - 'a' + 'A');
      continue;
    }
    if (isFile(ch)) {
      // The latest file is taken as the target and the one before it shifts to the origin; ranks
      // do the same. In e2e4 the second e leaves fromFile 4 and toFile 4, and the final 4 leaves
      // fromRank 1 and toRank 3. In Nbd7 only the file shifts, so b narrows the origin.
      c.fromFile = c.toFile;
      c.toFile = ch - 'a';
      if (c.fileGiven) c.secondFile = true;
      c.fileGiven = true;
    } else if (isRank(ch)) {
      c.fromRank = c.toRank;
      c.toRank = ch - '1';
      if (c.rankGiven) c.secondRank = true;
      c.rankGiven = true;
    } else if (ch == 'x') {
    } else if (isCastlingMark(ch)) {
      // Tested before the capital letters, so the O of O-O is not taken for a piece letter.
      ++c.castlingCount;
    } else if (ch >= 'A' && ch <= 'Z') {
      if (squareGiven)
        c.promotionLetter = ch;
      else if (!c.pieceLetter)
        c.pieceLetter = ch;
    }
  }
  return c;
}

bool legalOn(const AdapterPosition& position, MoveCode m) {
  // Played on a copy, so the caller's position stays as it was for the next candidate.
  AdapterPosition after = position;
  playMoveCode(after, m);
  return kingSafeAfterMove(after);
}

// The tests that a generated move must pass to fit the clues, apart from
// the kind of piece.
bool squaresFit(const MoveClues& c, MoveCode m) {
  int from = moveFrom(m);
  // Squares are numbered file + 8 * rank: e4 is 4 + 8 * 3 = 28.
  if (moveTo(m) != c.toFile + 8 * c.toRank) return false;
  if (c.secondFile && (from & 7) != c.fromFile) return false;
  if (c.secondRank && (from >> 3) != c.fromRank) return false;
  return true;
}

// One matching pass: the first fitting legal move is the candidate; a
// second fitting move is ambiguous unless it is a promotion, which replaces
// the candidate when the promotion letter names it.
MoveTextResult matchPass(const MoveClues& c, const AdapterPosition& position, const MoveGenerator& g, int wantedType,
                         MoveCode& candidate, bool& found) {
  // Without a promotion letter this is 0, which no promotion move carries, so the first fitting
  // promotion generated stays the candidate.
  int wantedPromotion = promotionOfLetter(c.promotionLetter);
  for (int i = 0; i < g.count; ++i) {
    MoveCode m = g.moves[i];
    if (pieceType(position.board[moveFrom(m)]) != wantedType || !squaresFit(c, m) || !legalOn(position, m)) continue;
    if (!found) {
      candidate = m;
      found = true;
    } else if (!isPromotion(m)) {
      return kMoveAmbiguous;
    } else if (movePromotion(m) == wantedPromotion) {
      candidate = m;
    }
  }
  // Also returned when nothing fitted; the caller must look at `found`.
  return kMoveFound;
}

}  // namespace

MoveTextResult parseMoveText(const char* text, const AdapterPosition& position, MoveCode& out) {
  if (std::strlen(text) < 2) return kNotAMove;
  MoveClues c = readClues(text);
  bool shortPawnCapture = false;
  // A target needs both file and rank. Two castling marks replace it, and two files with no rank
  // or piece letter, as in ed, pass as a short pawn capture.
  if (!(c.fileGiven && c.rankGiven) && c.castlingCount < 2) {
    if (!(c.secondFile && !c.rankGiven && !c.pieceLetter)) return kNotAMove;
    shortPawnCapture = true;
  }
  if (c.castlingCount >= 2) {
    if (c.castlingCount >= 4) return kNoMoveFits;
    shortPawnCapture = false;
    // Castling is rewritten as a king move from the e-file, the form the host's move codes use:
    // O-O for Black becomes e8 to g8, O-O-O e8 to c8.
    c.fromFile = 4;
    c.fromRank = position.side == 0 ? 0 : 7;
    c.toFile = c.castlingCount == 2 ? 6 : 2;
    c.toRank = c.fromRank;
    c.fileGiven = c.secondFile = c.rankGiven = c.secondRank = true;
    c.pieceLetter = 'K';
  }
  // Coordinate text names no piece, so the board supplies it: g1f3 from the initial position gets
  // N. A pawn leaves the letter unset and goes to the pawn pass below.
  if (!c.pieceLetter && c.secondFile && c.secondRank) {
    uint8_t code = position.board[c.fromFile + 8 * c.fromRank];
    if (!isPieceCode(code)) return kNoPieceOnFrom;
    if (pieceType(code) != kPawn) c.pieceLetter = kPieceLetters[pieceType(code)];
  }

  MoveGenerator g;
  generateAdapterMoves(g, position);
  MoveCode candidate = 0;
  bool found = false;
  if (c.pieceLetter) {
    int type = pieceTypeOfLetter(c.pieceLetter);
    // P gives kEmpty here and skips this pass; the pawn pass below handles it.
    if (type != kEmpty && matchPass(c, position, g, type, candidate, found) == kMoveAmbiguous) return kMoveAmbiguous;
    if (found) {
      out = candidate;
      return kMoveFound;
    }
  }
  if (shortPawnCapture) {
    // ed: a pawn of the first file taking towards the second; no legality
    // test, the last such move stays.
    for (int i = 0; i < g.count; ++i) {
      MoveCode m = g.moves[i];
      if (pieceType(position.board[moveFrom(m)]) == kPawn && (moveFrom(m) & 7) == c.fromFile &&
          (moveTo(m) & 7) == c.toFile) {
        candidate = m;
        found = true;
      }
    }
  } else if (!c.pieceLetter || c.pieceLetter == 'P') {
    if (matchPass(c, position, g, kPawn, candidate, found) == kMoveAmbiguous) return kMoveAmbiguous;
  }
  // `out` is written only on success, so a failed read leaves the caller's value alone.
  if (!found) return kNoMoveFits;
  out = candidate;
  return kMoveFound;
}

namespace {

bool hasTrigger(const char* token) {
  size_t length = std::strlen(token);
  for (size_t i = 0; i < length; ++i) {
    char ch = token[i];
    // The bounds tests keep the look-ahead inside the token. A square anywhere is enough, two file
    // letters count only as the whole token, and castling needs the same mark two places on, as in
    // O-O.
    if (isFile(ch) && i + 1 < length && isRank(token[i + 1])) return true;
    if (isFile(ch) && length == 2 && i == 0 && isFile(token[1])) return true;
    if (isCastlingMark(ch) && i + 2 < length && token[i + 2] == ch) return true;
  }
  return false;
}

bool isSeparator(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

}  // namespace

int parseMoveList(const char* text, const AdapterPosition& position, MoveCode* out, int capacity) {
  AdapterPosition copy = position;
  int count = 0;
  const char* p = text;
  while (*p && count < capacity) {
    while (*p && isSeparator(*p)) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !isSeparator(*p)) ++p;
    char token[kMaxTokenLength + 1];
    size_t length = static_cast<size_t>(p - start);
    if (length > kMaxTokenLength) length = kMaxTokenLength;
    std::memcpy(token, start, length);
    token[length] = 0;
    // Cuts a move number joined to its move: 12.Nf3 leaves Nf3, while 1... leaves nothing and is
    // passed over.
    const char* move = std::strrchr(token, '.');
    move = move ? move + 1 : token;
    if (!*move || !hasTrigger(move)) continue;
    MoveCode m = 0;
    MoveTextResult result = parseMoveText(move, copy, m);
    // Without knowing which move was meant, the board for the later tokens would be unknown, so
    // the moves read so far are the result.
    if (result == kMoveAmbiguous) break;
    if (result != kMoveFound) continue;
    out[count++] = m;
    // Must follow each accepted move, since the next token is matched against the moves of the
    // position it leaves.
    playMoveCode(copy, m);
  }
  return count;
}

}  // namespace calvaro
