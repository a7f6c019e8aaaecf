/*
 * Reads and writes moves as text by matching against moves the generator produced, not by building
 * a move from the letters. Both parsers narrow the candidate list by what the text says, drop the
 * illegal ones unless the list was prepared beforehand, and return a move only when exactly one is
 * left. The SAN writer turns this round: it feeds its spellings, shortest first, to the SAN parser
 * and keeps the first that reads back as the same move. Legality and check are tested by making
 * the move at the scratch ply and taking it back.
 */
#include "board/movetext.h"

#include <cstring>

#include "board/board.h"

namespace {

// Indexed by piece kind: 1 is P, 2 N, 3 K, 5 B, 6 R, 7 Q. Kind 4 is unused and holds a blank.
const char writeLetters[] = " PNK BRQ";
// Each kind owns two neighbouring places, upper then lower case, so index / 2 is the kind: 'r'
// stands at 13 and gives 6. The order must agree with writeLetters.
const char readLetters[] = "  PpNnKk  BbRrQq";
constexpr int kTextLimit = 64;  // longer move texts are refused

// Returns 0 for a character that names no man. The blank is excluded because the gap at 8 and 9
// would otherwise read as kind 4.
int readKind(char c) {
  for (int i = 2; i < 16; ++i)
    if (readLetters[i] == c && c != ' ') return i / 2;
  return 0;
}

int promotionKind(char c) {
  switch (c) {
    case 'q': case 'Q': return kQueen;
    case 'r': case 'R': return kRook;
    case 'b': case 'B': return kBishop;
    case 'n': case 'N': return kKnight;
    default: return 0;
  }
}

bool isFile(char c) { return c >= 'a' && c <= 'h'; }
bool isRank(char c) { return c >= '1' && c <= '8'; }

// The candidate moves: the prepared list, or every move of `side` at the
// scratch ply.
int candidates(SearchContext* ctx, int ply, int side, bool usePreparedList, Move* out) {
  if (usePreparedList) {
    std::memcpy(out, boardState.preparedMoves, sizeof(Move) * static_cast<size_t>(boardState.preparedMoveCount));
    return boardState.preparedMoveCount;
  }
  // Generation and the later legalAtScratch calls both work from this copy, so candidates must run
  // before them.
  ctx->plyState[kScratchPly] = ctx->plyState[ply];
  return static_cast<int>(generateAllMoves(ctx, kScratchPly, side, out) - out);
}

// Whether the move leaves the mover's king safe; and whether it checks.
bool legalAtScratch(SearchContext* ctx, Move m, int side, bool* givesCheck) {
  makeMove(ctx, kScratchPly, m, side);
  bool legal = !kingAttacked(ctx, side);
  if (givesCheck) *givesCheck = kingAttacked(ctx, side ^ 1);
  // Taken back whether legal or not, so that the next candidate is tested from the same position.
  unmakeMove(ctx, kScratchPly, m, side);
  return legal;
}

}  // namespace

Move parseCoordinateMove(SearchContext* ctx, const char* text, int ply, int side, bool usePreparedList) {
  size_t length = std::strlen(text);
  if (length >= kTextLimit) return 0;
  int from = -1, to = -1, promotion = 0;
  int home = side == kWhite ? E1 : E8;
  if (!std::strcmp(text, "o-o") || !std::strcmp(text, "O-O")) {
    from = home;
    to = home + 2;
  } else if (!std::strcmp(text, "o-o-o") || !std::strcmp(text, "O-O-O")) {
    from = home;
    to = home - 2;
  } else {
    // Only [a-h][1-8][a-h][1-8] with an optional promotion letter.
    if (length < 4 || !isFile(text[0]) || !isRank(text[1]) || !isFile(text[2]) || !isRank(text[3])) return 0;
    from = makeSquare(text[0] - 'a', text[1] - '1');
    to = makeSquare(text[2] - 'a', text[3] - '1');
    size_t rest = 4;
    // Reading text[4] is within bounds: with four characters it is the terminator.
    if (text[4] && text[4] != ' ') {
      promotion = promotionKind(text[4]);
      if (!promotion) return 0;
      rest = 5;
    }
    // Only blanks and line ends may follow, so "e2e4\n" is read and "e2e4x" refused.
    for (size_t i = rest; i < length; ++i)
      if (text[i] != ' ' && text[i] != '\r' && text[i] != '\n') return 0;
  }
  Move list[kMaxMovesPerPosition];
  int n = candidates(ctx, ply, side, usePreparedList, list);
  Move found = 0;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    Move m = list[i];
    if (moveFrom(m) != from || moveTo(m) != to) continue;
    if (promotion && movePromotion(m) != promotion) continue;
    if (!usePreparedList && !legalAtScratch(ctx, m, side, nullptr)) continue;
    found = m;
    ++count;
  }
  // Four legal moves with the same two squares can only be the four promotions, as for "e7e8"
  // without a letter.
  if (count == 4) return kPromotionLetterMissing;
  return count == 1 ? found : 0;
}

Move parseSanMove(SearchContext* ctx, const char* text, int ply, int side, bool usePreparedList) {
  if (!text[0]) return 0;
  size_t length = std::strlen(text);
  if (length >= kTextLimit) return 0;
  // A text that starts with two squares is settled here and never tried as SAN.
  if (length >= 4 && isFile(text[0]) && isRank(text[1]) && isFile(text[2]) && isRank(text[3])) {
    Move m = parseCoordinateMove(ctx, text, ply, side, usePreparedList);
    return m == kPromotionLetterMissing ? 0 : m;
  }
  char buf[kTextLimit];
  std::strcpy(buf, text);
  // The mate mark is dropped without any demand on the move, whereas "+" below requires a check.
  if (char* mate = std::strchr(buf, '#')) *mate = 0;

  int home = side == kWhite ? E1 : E8;
  static const char* const shortForms[] = {"o-o", "o-o+", "O-O", "O-O+", "0-0", "0-0+"};
  static const char* const longForms[] = {"o-o-o", "o-o-o+", "O-O-O", "O-O-O+", "0-0-0", "0-0-0+"};
  int castleTo = -1;
  for (const char* f : shortForms)
    if (!std::strcmp(buf, f)) castleTo = home + 2;
  for (const char* f : longForms)
    if (!std::strcmp(buf, f)) castleTo = home - 2;

  int kind = 0, fromFile = -1, fromRank = -1, toFile = -1, toRank = -1, promotion = 0;
  bool mustCheck = false, mustCapture = false, bishopOrPawn = false;
  if (castleTo < 0) {
    // "bb5" becomes "Bb5": a b-pawn staying on its file is written "b5", so the doubled letter
    // must mean a bishop.
    if (buf[0] == 'b' && buf[1] == 'b') buf[0] = 'B';
    if (char* plus = std::strchr(buf, '+')) {
      *plus = 0;
      mustCheck = true;
    }
    if (char* eq = std::strchr(buf, '=')) {
      promotion = promotionKind(eq[1]);
      if (!promotion) return 0;
      *eq = 0;
    }
    // The text is now eaten from the right. "Nbxd2+" has lost its "+"; rank 2 and file d go next,
    // leaving "Nbx". N gives the kind, x sets mustCapture, and b becomes fromFile 1. A part that
    // is absent stays -1 and filters nothing, so "exd" is accepted if one move fits.
    size_t n = std::strlen(buf);
    if (n && isRank(buf[n - 1])) {
      toRank = buf[n - 1] - '1';
      buf[--n] = 0;
    }
    if (n && isFile(buf[n - 1])) {
      toFile = buf[n - 1] - 'a';
      buf[--n] = 0;
    }
    char* rest = buf;
    if (n == 0) {
      kind = kPawn;
    } else {
      int letter = readKind(buf[0]);
      // A lower-case b may be a bishop or the b-file, as in "bxc3". It is not skipped, so it also
      // becomes fromFile 1 below.
      if (buf[0] == 'b' && n < 3) {
        kind = kBishop;
        bishopOrPawn = true;
      } else if (letter) {
        kind = letter;
        ++rest;
      } else {
        // The letter is a file, not a man; it stays in rest to be read as fromFile.
        kind = kPawn;
      }
    }
    size_t left = std::strlen(rest);
    if (left && rest[left - 1] == 'x') {
      rest[--left] = 0;
      mustCapture = true;
    }
    if (left) {
      if (isFile(rest[0]))
        fromFile = rest[0] - 'a';
      else if (isRank(rest[0]))
        fromRank = rest[0] - '1';
      else
        return 0;
      if (left >= 2) {
        if (!isRank(rest[1])) return 0;
        fromRank = rest[1] - '1';
      }
    }
  }

  Move list[kMaxMovesPerPosition];
  int n = candidates(ctx, ply, side, usePreparedList, list);
  Move survivors[kMaxMovesPerPosition];
  int count = 0;
  for (int i = 0; i < n; ++i) {
    Move m = list[i];
    int from = moveFrom(m), to = moveTo(m), moved = movePiece(m);
    if (castleTo >= 0) {
      if (moved != kKing || from != home || to != castleTo) continue;
    } else {
      if (bishopOrPawn) {
        if (moved != kBishop && !(moved == kPawn && fileOf(from) == 1)) continue;
        // The file came from the ambiguous b itself, so it may bind a pawn but not a bishop.
        if (moved == kPawn && fromFile >= 0 && fileOf(from) != fromFile) continue;
      } else {
        if (moved != kind) continue;
        if (fromFile >= 0 && fileOf(from) != fromFile) continue;
      }
      if (fromRank >= 0 && rankOf(from) != fromRank) continue;
      if (toFile >= 0 && fileOf(to) != toFile) continue;
      if (toRank >= 0 && rankOf(to) != toRank) continue;
      // An "x" demands a capture, but its absence does not rule one out.
      if (mustCapture && !moveCaptured(m)) continue;
      if (promotion && movePromotion(m) != promotion) continue;
    }
    // Prepared moves are taken as they stand: neither legality nor a "+" in the text is tested.
    if (!usePreparedList) {
      bool check = false;
      if (!legalAtScratch(ctx, m, side, &check)) continue;
      if (mustCheck && !check) continue;
    }
    survivors[count++] = m;
  }
  if (count == 1) return survivors[0];
  // When both readings of b fit, a single pawn move wins, since SAN writes the file in lower case.
  // A capture promoting without its letter leaves four pawn moves and stays ambiguous.
  if (bishopOrPawn && count > 1) {
    Move pawnMove = 0;
    int pawns = 0;
    for (int i = 0; i < count; ++i)
      if (movePiece(survivors[i]) == kPawn) {
        pawnMove = survivors[i];
        ++pawns;
      }
    if (pawns == 1) return pawnMove;
  }
  return 0;
}

const char* formatSanMove(SearchContext* ctx, const Move& move, int ply, int side) {
  // The text is the caller's until the next call (main thread only), as
  // every formatter's.
  static char sanText[16];
  if (move == 0) {
    std::strcpy(sanText, "null");
    return sanText;
  }
  const int from = moveFrom(move), to = moveTo(move), kind = movePiece(move);

  // The check or mate mark.
  const char* mark = "";
  ctx->plyState[kScratchPly] = ctx->plyState[ply];
  makeMove(ctx, kScratchPly, move, side);
  if (kingAttacked(ctx, side ^ 1)) {
    ctx->kingEvasions[kScratchPly + 1] = 0;
    Move* end = generateEvasions(ctx, kScratchPly + 1, side ^ 1, ctx->scratchMoves);
    // In check with no evasion generated is mate.
    mark = end == ctx->scratchMoves ? "#" : "+";
  }
  // The move must be back before the spellings are tried, because parseSanMove generates from the
  // current position and reuses the scratch ply.
  unmakeMove(ctx, kScratchPly, move, side);

  // No ordinary king step changes the square number by 2, so this is castling; file 2 is the
  // c-file.
  if (kind == kKing && (to - from == 2 || from - to == 2)) {
    std::strcpy(sanText, fileOf(to) == 2 ? "O-O-O" : "O-O");
    std::strcat(sanText, mark);
    return sanText;
  }

  auto square = [](char* out, int s) {
    out[0] = static_cast<char>('a' + fileOf(s));
    out[1] = static_cast<char>('1' + rankOf(s));
    out[2] = 0;
  };
  char fromText[3], toText[3];
  square(fromText, from);
  square(toText, to);
  char target[8];
  std::strcpy(target, toText);
  if (movePromotion(move)) {
    target[2] = '=';
    target[3] = writeLetters[movePromotion(move)];
    target[4] = 0;
  }
  const char* x = moveCaptured(move) ? "x" : "";

  // The short forms are told apart by the moves that reach the square,
  // whether they check or not, as PGN readers tell them apart; the check
  // or mate mark follows the form chosen.
  char tries[4][16];
  int n = 0;
  char letter[2] = {kind == kPawn ? '\0' : writeLetters[kind], 0};
  if (kind == kPawn) {
    // The bare square is offered only for a quiet move. The parser would accept "d5" for a capture
    // too, but SAN wants "exd5".
    if (!moveCaptured(move)) std::snprintf(tries[n++], 16, "%s", target);
    std::snprintf(tries[n++], 16, "%c%s%s", fromText[0], x, target);
    std::snprintf(tries[n++], 16, "%s%s%s", fromText, x, target);
  } else {
    // With knights on b1 and f3 that can both reach d2, "Nd2" leaves two survivors and reads as 0,
    // so "Nbd2" is chosen. File comes before rank, and both together are the last resort.
    std::snprintf(tries[n++], 16, "%s%s%s", letter, x, target);
    std::snprintf(tries[n++], 16, "%s%c%s%s", letter, fromText[0], x, target);
    std::snprintf(tries[n++], 16, "%s%c%s%s", letter, fromText[1], x, target);
    std::snprintf(tries[n++], 16, "%s%s%s%s", letter, fromText, x, target);
  }
  // The fullest form is the fallback and is used without being read back.
  int chosen = n - 1;
  for (int i = 0; i < n - 1; ++i)
    if (parseSanMove(ctx, tries[i], ply, side, false) == move) {
      chosen = i;
      break;
    }
  std::snprintf(sanText, sizeof sanText, "%s%s", tries[chosen], mark);
  return sanText;
}

namespace {
// Both public coordinate writers share this one buffer, so a call to either overwrites the text
// the other returned.
const char* formatCoordinate(Move move, bool lowerPromotion) {
  // The text is the caller's until the next call (main thread only), as
  // every formatter's.
  static char coordinateText[16];
  int from = moveFrom(move), to = moveTo(move);
  coordinateText[0] = static_cast<char>('a' + fileOf(from));
  coordinateText[1] = static_cast<char>('1' + rankOf(from));
  coordinateText[2] = static_cast<char>('a' + fileOf(to));
  coordinateText[3] = static_cast<char>('1' + rankOf(to));
  coordinateText[4] = 0;
  if (movePromotion(move)) {
    char letter = writeLetters[movePromotion(move)];
    coordinateText[4] = lowerPromotion ? static_cast<char>(letter - 'A' + 'a') : letter;
    coordinateText[5] = 0;
  }
  return coordinateText;
}
}  // namespace

const char* formatCoordinateMove(Move move) { return formatCoordinate(move, false); }
const char* formatProtocolMove(Move move) { return formatCoordinate(move, true); }
