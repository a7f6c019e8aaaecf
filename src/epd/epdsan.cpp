/*
 * Turns a move into text, and a text back into a move of the current legal list. Both directions
 * rest on one writer, EPDSANEncodeOptions: EPDSANDecode first looks for a plain from-and-to
 * spelling, then runs the writer over the list under changing options until a text matches. The
 * list is shared state and must be generated beforehand, because check, mate and disambiguation
 * marks are taken from the flags found on its moves. EPDSANList sorts that same list in place by
 * the default texts.
 */
#include "epd/epdsan.h"

#include <cstring>

#include "epd/epdmemory.h"

namespace {

constexpr char kPieceLetters[] = "PNBRQK";
constexpr char kFileLetters[] = "abcdefgh";
constexpr char kRankDigits[] = "12345678";
// The option value is the index into these tables, and entry 0 is the SAN form. The sizes passed
// to pick and the limits in EPDSANDecode are plain numbers, so a new mark needs both raised: five
// capture marks go with size 5 and limit 4.
constexpr const char* kCaptureMarks[] = {"x", "", ":", "*", "-"};
constexpr const char* kCheckMarks[] = {"+", "", "ch"};
constexpr const char* kMateMarks[] = {"#", "", "+", "++"};
constexpr const char* kKingSideForms[] = {"O-O", "0-0", "OO", "00"};
constexpr const char* kQueenSideForms[] = {"O-O-O", "0-0-0", "OOO", "000"};
// One past the last index of the castling tables. It has to be tested before pick is called, which
// would turn 4 into entry 0.
constexpr int kKingMoveCastling = 4;

// The text under construction: at most 15 characters and the NUL.
struct SanText {
  char text[epdSanBufferSize];
  int length = 0;
  // The test fires at 15 characters, which keeps one byte for the NUL. No NUL is stored here;
  // EPDSANEncodeOptions supplies it when it copies the text out.
  void put(char c) {
    if (length >= epdSanBufferSize - 1) EPDFatal("EPDSANEncodeChar: overflow");
    text[length++] = c;
  }
  void put(const char* s) {
    while (*s) put(*s++);
  }
};

const char* pick(const char* const* table, int size, int index) {
  return index >= 0 && index < size ? table[index] : table[0];
}

// The square a file letter and rank digit name, or -1.
int squareAt(const char* text) {
  // The letter is tested before text[1] is read, so an empty text ends at its NUL. "e4" gives 4 +
  // 8 * 3 = 28.
  if (text[0] < 'a' || text[0] > 'h' || text[1] < '1' || text[1] > '8') return -1;
  return (text[0] - 'a') + 8 * (text[1] - '1');
}

// The move of the current list that a coordinate text spells: from-square,
// to-square (a hyphen between them allowed) and, for a promotion, the
// piece letter in either case; null when the text spells no legal move.
EPDMove* coordinateMove(const char* text) {
  const int from = squareAt(text);
  if (from < 0) return nullptr;
  const char* rest = text + 2;
  if (*rest == '-') ++rest;
  const int to = squareAt(rest);
  if (to < 0) return nullptr;
  rest += 2;
  int promotion = epdPlainMove;
  if (*rest) {
    // The search starts at the knight, so a pawn letter is not found, while a king is found and
    // refused by the queen bound. Anything after the letter, such as a check mark, also refuses
    // the text here and leaves it to the option search.
    const char* letter = std::strchr(kPieceLetters + epdKnight, *rest >= 'a' ? *rest - 'a' + 'A' : *rest);
    if (!letter || !*letter || letter - kPieceLetters > epdQueen || rest[1]) return nullptr;
    // Relies on the promotion kinds running in the order N, B, R, Q: a rook is two letters after
    // the knight, hence epdPromoteKnight + 2.
    promotion = static_cast<int>(letter - kPieceLetters) - epdKnight + epdPromoteKnight;
  }
  for (int i = 0; i < EPDMoveCount(); ++i) {
    EPDMove* move = EPDMoveSlot(i);
    if (move->from != from || move->to != to || (move->flags & epdFlagIllegal)) continue;
    // A promotion needs its letter and other moves must have none, so "e7e8" does not silently
    // pick a promotion piece.
    if (EPDIsPromotion(move->kind) ? move->kind == promotion : promotion == epdPlainMove) return move;
  }
  return nullptr;
}

}  // namespace

void EPDSANEncodeOptions(const EPDMove* move, char out[epdSanBufferSize], const EPDSANNotationOptions& options) {
  const int16_t* opt = options.value;
  SanText san;
  const int from = move->from, to = move->to;
  const int kind = EPDPieceKind(move->piece);
  const bool capture = EPDIsCapture(*move);
  const char* captureMark = pick(kCaptureMarks, 5, opt[epdSanCaptureMark]);
  auto toSquare = [&] {
    san.put(kFileLetters[to & 7]);
    san.put(kRankDigits[to >> 3]);
  };
  // The from-square parts, capture or hyphen and to-square of a piece move.
  auto pieceMove = [&](bool fromFile, bool fromRank) {
    if (fromFile) san.put(kFileLetters[from & 7]);
    if (fromRank) san.put(kRankDigits[from >> 3]);
    if (capture)
      san.put(captureMark);
    else if (opt[epdSanHyphen] == 1)
      san.put('-');
    toSquare();
  };

  // The mark comes first, so a move flagged illegal cannot share a text with a legal one in
  // EPDSANDecode.
  if (move->flags & epdFlagIllegal) san.put('*');
  if (EPDIsCastling(move->kind)) {
    const int form = opt[epdSanCastling];
    if (form == kKingMoveCastling) {
      san.put('K');
      pieceMove(opt[epdSanFromFile] == 1, opt[epdSanFromRank] == 1);
    } else {
      san.put(move->kind == epdCastleKingSide ? pick(kKingSideForms, 4, form) : pick(kQueenSideForms, 4, form));
    }
  } else if (kind == epdPawn) {
    // A push stays on its file, so e2 to e4 is written "e" and "4". The long form e2-e4 takes
    // three options together: from-rank, hyphen, and from-file, which here writes the to-file.
    san.put(kFileLetters[from & 7]);
    if (opt[epdSanFromRank] == 1) san.put(kRankDigits[from >> 3]);
    if (capture) {
      san.put(captureMark);
      san.put(kFileLetters[to & 7]);
      if (opt[epdSanPawnCaptureFile] != 1) san.put(kRankDigits[to >> 3]);
      if (move->kind == epdEnPassant && opt[epdSanEnPassantMark] == 1) san.put("ep");
    } else {
      if (opt[epdSanHyphen] == 1) san.put('-');
      if (opt[epdSanFromFile] == 1) san.put(kFileLetters[to & 7]);
      san.put(kRankDigits[to >> 3]);
    }
    if (EPDIsPromotion(move->kind)) {
      const char letter = kPieceLetters[move->kind - epdPromoteKnight + epdKnight];
      switch (opt[epdSanPromotion]) {
        case 1: san.put(letter); break;
        case 2: san.put('/'); san.put(letter); break;
        case 3: san.put('('); san.put(letter); san.put(')'); break;
        default: san.put('='); san.put(letter); break;
      }
    }
  } else if (kind == epdKing) {
    // The disambiguation flags are not consulted, as a side has one king; value 2 of the from-file
    // and from-rank options therefore changes nothing here.
    san.put('K');
    pieceMove(opt[epdSanFromFile] == 1, opt[epdSanFromRank] == 1);
  } else {
    const bool needFile = move->flags & epdFlagFromFile;
    const bool needRank = move->flags & epdFlagFromRank;
    san.put(kPieceLetters[kind]);
    // Value 2 completes a half-given square: with knights on g1 and g5 both reaching f3, the rank
    // flag alone gives N1f3, and from-file 2 makes it Ng1f3.
    pieceMove(needFile || opt[epdSanFromFile] == 1 || (opt[epdSanFromFile] == 2 && needRank),
              needRank || opt[epdSanFromRank] == 1 || (opt[epdSanFromRank] == 2 && needFile));
  }

  // A mating move may carry the check flag as well; it gets the mate mark alone.
  if ((move->flags & epdFlagCheck) && !(move->flags & epdFlagMate))
    san.put(pick(kCheckMarks, 3, opt[epdSanCheckMark]));
  if (move->flags & epdFlagMate) san.put(pick(kMateMarks, 4, opt[epdSanMateMark]));
  if ((move->flags & epdFlagStalemate) && opt[epdSanStalemateMark] == 1) san.put('=');

  if (opt[epdSanLowerCase] == 1)
    for (int i = 0; i < san.length; ++i)
      if (san.text[i] >= 'A' && san.text[i] <= 'Z') san.text[i] = static_cast<char>(san.text[i] - 'A' + 'a');
  // Clearing all 16 bytes supplies the NUL and gives EPDSANList defined bytes when it swaps whole
  // buffers.
  std::memset(out, 0, epdSanBufferSize);
  std::memcpy(out, san.text, static_cast<size_t>(san.length));
}

void EPDSANEncode(const EPDMove* move, char out[epdSanBufferSize]) {
  EPDSANEncodeOptions(move, out, EPDSANNotationOptions{});
}

EPDMove* EPDSANDecode(const char* text) {
  // Refused before anything is copied: no SAN text is this long.
  if (!text || std::strlen(text) >= static_cast<size_t>(epdSanBufferSize)) return nullptr;
  // A text that spells a move by its squares is that move, even where a
  // lower-case reading of another form would name a different one
  // ("b7b6" is the pawn's step, not the bishop from rank 7 as B7b6).
  if (EPDMove* move = coordinateMove(text)) return move;
  // With the lower-case option on, both sides of the comparison are folded, so "NF3" is read as
  // "nf3" and finds Nf3.
  char lower[epdSanBufferSize] = {};
  for (int i = 0; text[i]; ++i)
    lower[i] = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];

  // The last value of every option that some move of the list can show.
  const int count = EPDMoveCount();
  bool anyCapture = false, anyCheck = false, anyCastle = false, anyPromotion = false, anyPawn = false;
  bool anyMate = false, anyEnPassant = false, anyStalemate = false, anyQuiet = false;
  bool anyWithoutFile = false, anyWithoutRank = false;
  for (int i = 0; i < count; ++i) {
    const EPDMove& m = *EPDMoveSlot(i);
    anyCapture |= EPDIsCapture(m);
    anyQuiet |= !EPDIsCapture(m);
    anyCheck |= (m.flags & epdFlagCheck) != 0;
    anyCastle |= EPDIsCastling(m.kind);
    anyPromotion |= EPDIsPromotion(m.kind);
    anyPawn |= EPDPieceKind(m.piece) == epdPawn;
    anyMate |= (m.flags & epdFlagMate) != 0;
    anyEnPassant |= m.kind == epdEnPassant;
    anyStalemate |= (m.flags & epdFlagStalemate) != 0;
    // A piece move with this flag shows its from-file anyway, so trying the from-file option pays
    // only if some move lacks the flag. The next line does the same for the rank.
    anyWithoutFile |= !(m.flags & epdFlagFromFile);
    anyWithoutRank |= !(m.flags & epdFlagFromRank);
  }
  // The entries must stand in the order of EPDSANOption. A limit of 0 removes an option from the
  // search, whose length is the product of limit + 1: quiet moves including pawn moves, without
  // checks, castling, promotions or stalemates, leave at most 2 * 2 * 2 * 3 * 3 = 72 combinations
  // instead of 345600.
  const int16_t last[epdSanOptionCount] = {
      static_cast<int16_t>(anyCapture ? 4 : 0),   1,
      static_cast<int16_t>(anyCheck ? 2 : 0),     static_cast<int16_t>(anyCastle ? 4 : 0),
      static_cast<int16_t>(anyPromotion ? 3 : 0), static_cast<int16_t>(anyPawn ? 1 : 0),
      static_cast<int16_t>(anyMate ? 3 : 0),      static_cast<int16_t>(anyEnPassant ? 1 : 0),
      static_cast<int16_t>(anyStalemate ? 1 : 0), static_cast<int16_t>(anyQuiet ? 1 : 0),
      static_cast<int16_t>(anyWithoutFile ? 2 : 0), static_cast<int16_t>(anyWithoutRank ? 2 : 0),
  };

  EPDSANNotationOptions options{};
  char san[epdSanBufferSize];
  for (;;) {
    const char* input = options.value[epdSanLowerCase] == 1 ? lower : text;
    for (int i = 0; i < count; ++i) {
      EPDMove* move = EPDMoveSlot(i);
      EPDSANEncodeOptions(move, san, options);
      // The first hit wins, so plain SAN is preferred, then the lower combination, then the
      // earlier slot. If e4xd5 and e5xd6 are both possible, "exd" names whichever stands first in
      // the list.
      if (std::strcmp(san, input) == 0) return move;
    }
    // Next combination, option 0 counting fastest.
    int o = 0;
    while (o < epdSanOptionCount && ++options.value[o] > last[o]) options.value[o++] = 0;
    // Running off the end means that all options have wrapped back to 0 and the combinations are
    // used up. Before that, a capture mark going from 4 to 5 resets to 0 and carries into lower
    // case.
    if (o == epdSanOptionCount) return nullptr;
  }
}

void EPDSANList() {
  const int count = EPDMoveCount();
  // Text i belongs to move slot i, so the sort below swaps both together.
  auto* texts = static_cast<char*>(EPDMemoryGrab(static_cast<size_t>(count) * epdSanBufferSize));
  for (int i = 0; i < count; ++i) EPDSANEncode(EPDMoveSlot(i), texts + i * epdSanBufferSize);
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (int i = 0; i + 1 < count; ++i) {
      char* left = texts + i * epdSanBufferSize;
      char* right = left + epdSanBufferSize;
      // Equal texts must not be swapped, or the loop would never finish. The order is by character
      // code, which puts "Nf3" before "a3".
      if (std::strcmp(left, right) <= 0) continue;
      char held[epdSanBufferSize];
      std::memcpy(held, left, epdSanBufferSize);
      std::memcpy(left, right, epdSanBufferSize);
      std::memcpy(right, held, epdSanBufferSize);
      // Moves are exchanged by value, so a slot pointer obtained before the sort may name another
      // move afterwards.
      EPDMove m = *EPDMoveSlot(i);
      *EPDMoveSlot(i) = *EPDMoveSlot(i + 1);
      *EPDMoveSlot(i + 1) = m;
      swapped = true;
    }
  }
  EPDMemoryFree(texts);
}
