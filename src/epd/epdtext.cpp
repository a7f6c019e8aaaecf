/*
 * Turns one EPD line into a linked record and a record back into a line. Decoding moves a single
 * cursor through placement, side, castling, en passant and operations in that order; each helper
 * leaves it just behind what it read, and the first fault releases the record and gives null.
 * Encoding writes the same fields in the same order, and the purge edits records one at a time
 * inside the loop of EPDCopyRecords.
 */
#include "epd/epdtext.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "epd/epdboard.h"
#include "epd/epdfiles.h"
#include "epd/epdmemory.h"

namespace {

// A letter's place is its piece kind, for reading and for writing, so the order must match what
// EPDPieceCodeOf takes and EPDPieceKind gives.
constexpr char kPieceLetters[] = "PNBRQK";
constexpr char kCastlingLetters[] = "KQkq";

inline bool isOpcodeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
inline char lowerCase(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Byte-value order of two texts (a missing text sorts as empty).
inline int compareTexts(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : ""); }

void skipWhiteSpace(const char*& p) {
  while (*p && EPDIsWhiteSpace(*p)) ++p;
}

// The piece placement field; false on any fault.
bool decodePlacement(const char*& p, EPDRecord* record) {
  // The text starts at a8, so rank counts down from 7 while filled counts the squares of the
  // current rank from the a-file.
  int rank = 7, filled = 0;
  for (; *p && !EPDIsWhiteSpace(*p); ++p) {
    const char c = *p;
    if (c == '/') {
      if (filled != 8 || rank == 0) return false;
      --rank;
      filled = 0;
    } else if (c >= '1' && c <= '8') {
      // Digits may follow one another: 44 fills a rank just as 8 does, while 54 fails at 9
      // squares.
      if (filled + (c - '0') > 8) return false;
      filled += c - '0';  // the squares stay vacant
    } else {
      const char* letter = std::strchr(kPieceLetters, c >= 'a' ? c - 'a' + 'A' : c);
      if (!letter || !*letter || filled == 8) return false;
      const int color = c >= 'a' ? epdBlack : epdWhite;
      EPDPackSquare(record->board, rank * 8 + filled, EPDPieceCodeOf(color, static_cast<int>(letter - kPieceLetters)));
      ++filled;
    }
  }
  // All eight ranks must be complete, and white space must follow; a line that ends here fails.
  return rank == 0 && filled == 8 && *p;
}

bool decodeCastling(const char*& p, EPDRecord* record) {
  if (*p == '-') {
    ++p;
  } else {
    // Any of K, Q, k, q, in this order, each at most once.
    int next = 0;
    while (*p && !EPDIsWhiteSpace(*p)) {
      // The search starts behind the last letter found, so a repeated or earlier letter is not
      // seen. For Kq, K sets bit 1 and moves next to 1, then q sets 8, giving 9; for qK, next is 4
      // and K fails.
      const char* letter = std::strchr(kCastlingLetters + next, *p);
      if (!letter || !*letter) return false;
      const int index = static_cast<int>(letter - kCastlingLetters);
      record->castling = static_cast<int16_t>(record->castling | (1 << index));
      next = index + 1;
      ++p;
    }
    if (next == 0) return false;
  }
  return *p && EPDIsWhiteSpace(*p);
}

bool decodeOperations(const char*& p, EPDRecord* record) {
  for (;;) {
    skipWhiteSpace(p);
    if (!*p) return true;
    if (!isOpcodeChar(*p)) return false;
    // Until it is appended at the end of the pass, the operation belongs to this function, which
    // must release it on failure.
    EPDOperation* op = EPDNewOperation();
    std::string opcode;
    while (isOpcodeChar(*p)) opcode += *p++;
    op->opcode = EPDStringGrab(opcode.c_str());
    skipWhiteSpace(p);
    bool complete = false;
    while (*p) {
      // A semicolon within quotes never gets here, as the string loop takes it as text: id "a;b";
      // has one operand.
      if (*p == ';') {
        ++p;
        complete = true;
        break;
      }
      EPDOperand* operand = EPDNewOperand();
      std::string text;
      if (*p == '"') {
        operand->kind = epdOperandString;
        ++p;
        while (*p && *p != '"') text += *p++;
        if (!*p) {
          // The operand is not yet linked to the operation, so it needs its own release; complete
          // stays false and the operation is dropped below.
          EPDFreeOperand(operand);
          break;
        }
        ++p;  // the closing quote
      } else {
        operand->kind = epdOperandSymbol;
        while (*p && !EPDIsWhiteSpace(*p) && *p != ';') text += *p++;
      }
      operand->text = EPDStringGrab(text.c_str());
      EPDAppendOperand(op, operand);
      skipWhiteSpace(p);
    }
    if (!complete) {
      EPDFreeOperation(op);
      return false;
    }
    EPDAppendOperation(record, op);
  }
}

}  // namespace

EPDRecord* EPDDecode(const char* text) {
  if (!text) return nullptr;
  const char* p = text;
  EPDRecord* record = EPDNewRecord();
  // Once the record exists, every failing return has to go through this, or the record would leak.
  auto fail = [record] {
    EPDFreeRecord(record);
    return nullptr;
  };

  skipWhiteSpace(p);
  if (!*p || !decodePlacement(p, record)) return fail();

  skipWhiteSpace(p);
  const char side = lowerCase(*p);
  if (side != 'w' && side != 'b') return fail();
  ++p;
  if (!*p || !EPDIsWhiteSpace(*p)) return fail();
  record->side = side == 'w' ? epdWhite : epdBlack;

  skipWhiteSpace(p);
  if (!*p || !decodeCastling(p, record)) return fail();

  // The en passant field must follow: a line ending after the castling
  // field and its white space is no line.
  skipWhiteSpace(p);
  if (!*p) return fail();
  if (*p == '-') {
    ++p;
  } else {
    const char file = lowerCase(p[0]);
    // p[1] is read only when p[0] is a file letter, so the look never goes past the end of the
    // text. For e3 the square is 4 + 8 * 2 = 20.
    if (file < 'a' || file > 'h' || p[1] < '1' || p[1] > '8') return fail();
    record->enPassant = static_cast<int16_t>((file - 'a') + 8 * (p[1] - '1'));
    p += 2;
  }
  if (*p && !EPDIsWhiteSpace(*p)) return fail();

  if (!decodeOperations(p, record)) return fail();

  EPDSortOperations(record);
  for (EPDOperation* op = record->firstOperation; op; op = op->next)
    if (op->opcode && (std::strcmp(op->opcode, "am") == 0 || std::strcmp(op->opcode, "bm") == 0))
      EPDSortOperands(op);
  return record;
}

// Exchange sorts over the linked lists: neighbours whose texts compare
// greater swap their contents; equal texts keep their order.
void EPDSortOperations(EPDRecord* record) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (EPDOperation* op = record->firstOperation; op && op->next; op = op->next) {
      EPDOperation* next = op->next;
      // Equal opcodes must not swap: each pass would then report a change and the loop would never
      // end.
      if (compareTexts(op->opcode, next->opcode) <= 0) continue;
      // Only the contents move while the nodes and their links stay, so a field added to the
      // operation must be swapped here too.
      std::swap(op->opcode, next->opcode);
      std::swap(op->firstOperand, next->firstOperand);
      std::swap(op->lastOperand, next->lastOperand);
      swapped = true;
    }
  }
}

void EPDSortOperands(EPDOperation* operation) {
  bool swapped = true;
  while (swapped) {
    swapped = false;
    for (EPDOperand* o = operation->firstOperand; o && o->next; o = o->next) {
      EPDOperand* next = o->next;
      // The order goes by byte value and ignores the kind: capitals come before small letters, so
      // Nf3 sorts before e4.
      if (compareTexts(o->text, next->text) <= 0) continue;
      std::swap(o->kind, next->kind);
      std::swap(o->text, next->text);
      swapped = true;
    }
  }
}

char* EPDEncode(EPDRecord* record) {
  EPDSortOperations(record);
  for (EPDOperation* op = record->firstOperation; op; op = op->next)
    if (op->opcode && (std::strcmp(op->opcode, "am") == 0 || std::strcmp(op->opcode, "bm") == 0))
      EPDSortOperands(op);

  std::string text;
  for (int rank = 7; rank >= 0; --rank) {
    int vacant = 0;
    for (int file = 0; file < 8; ++file) {
      const int code = EPDPackedSquare(record->board, rank * 8 + file);
      if (code >= epdVacant) {
        ++vacant;
        continue;
      }
      if (vacant) text += static_cast<char>('0' + vacant);
      vacant = 0;
      const char letter = kPieceLetters[EPDPieceKind(code)];
      text += EPDCodeColor(code) == epdWhite ? letter : lowerCase(letter);
    }
    if (vacant) text += static_cast<char>('0' + vacant);
    if (rank) text += '/';
  }
  // A record without a side (a fresh one) shows "-" there.
  text += record->side == epdWhite ? " w " : record->side == epdBlack ? " b " : " - ";
  if (record->castling & 15) {
    for (int i = 0; i < 4; ++i)
      if (record->castling & (1 << i)) text += kCastlingLetters[i];
  } else {
    text += '-';
  }
  text += ' ';
  // A value outside 0 to 63 counts as no square. 20 gives file 4 and rank 2, written as e3.
  if (record->enPassant >= 0 && record->enPassant < 64) {
    text += static_cast<char>('a' + (record->enPassant & 7));
    text += static_cast<char>('1' + (record->enPassant >> 3));
  } else {
    text += '-';
  }
  for (const EPDOperation* op = record->firstOperation; op; op = op->next) {
    text += ' ';
    if (op->opcode) text += op->opcode;
    for (const EPDOperand* o = op->firstOperand; o; o = o->next) {
      const char* t = o->text ? o->text : "";
      if (o->kind == epdOperandSymbol) {
        text += ' ';
        text += t;
      } else if (o->kind == epdOperandString) {
        text += " \"";
        text += t;
        text += '"';
      } else {
        std::fputs("Switch fault detected.\n", stderr);
        EPDFatal("EPDEncode");
      }
    }
    text += ';';
  }
  return EPDStringGrab(text.c_str());
}

char* EPDPositionText() {
  EPDRecord* record = EPDRecordFromPosition();
  char* text = EPDEncode(record);
  EPDFreeRecord(record);
  return text;
}

int EPDFilePurgeOpcode(const char* opcode, const char* inputName, const char* outputName) {
  return EPDCopyRecords(inputName, outputName, [opcode](EPDRecord* record, std::FILE* out) {
    for (EPDOperation* op = record->firstOperation; op; op = op->next) {
      if (op->opcode && std::strcmp(op->opcode, opcode) == 0) {
        // Unlink and release the first operation of that opcode.
        EPDUnlink(record->firstOperation, record->lastOperation, op);
        EPDFreeOperation(op);
        // The loop must stop here, since its step would read next from the released operation; a
        // second operation of the same opcode therefore stays.
        break;
      }
    }
    return EPDWriteRecord(out, record);
  });
}
