// EPD records: a packed position and a list of operations, each an opcode
// with a list of operands.  Records own their operations, operations their
// operands, and every one of them its strings; the lists are doubly linked
// with head and tail in their owner.
#pragma once

#include <cstdint>

// ------------------------------------------------------------ piece codes

// The kit's piece codes, shared by the packed board of a record and the
// kit position: White pawn..king 0-5, Black pawn..king 6-11.
enum EPDPieceCode : int16_t {
  epdWhitePawn = 0, epdWhiteKnight, epdWhiteBishop, epdWhiteRook, epdWhiteQueen, epdWhiteKing,
  epdBlackPawn, epdBlackKnight, epdBlackBishop, epdBlackRook, epdBlackQueen, epdBlackKing,
  epdVacant = 12,
  epdOffBoard = 13,  // the margin of the mailbox only
};
// Piece kinds (a code's kind is the same for both colours).
enum EPDPieceKindCode : int16_t {
  epdPawn = 0, epdKnight, epdBishop, epdRook, epdQueen, epdKing,
  epdNoKind = 6,     // vacant
  epdMarginKind = 7  // off the board
};
// Colours: 0 White, 1 Black, 2 none.
constexpr int16_t epdWhite = 0;
constexpr int16_t epdBlack = 1;
constexpr int16_t epdNoColor = 2;

// Colour of a code (3 for the margin and beyond) and kind of a code.
int16_t EPDCodeColor(int code);
int16_t EPDPieceKind(int code);
// The code of a colour (0 or 1) and kind (0-5).
inline int16_t EPDPieceCodeOf(int color, int kind) { return static_cast<int16_t>(color * 6 + kind); }
// "White" or "Black".
const char* EPDColorName(int color);

// Castling availability bits of records and of the kit position.
constexpr int16_t epdCastleWhiteKing = 1;
constexpr int16_t epdCastleWhiteQueen = 2;
constexpr int16_t epdCastleBlackKing = 4;
constexpr int16_t epdCastleBlackQueen = 8;
constexpr int16_t epdNoSquare = -1;

// ---------------------------------------------------------------- opcodes

// Indices into epdOpcodeNames.
enum EPDOpcodeIndex : int {
  epdOpAcd = 0, epdOpAcn, epdOpAcs, epdOpAm, epdOpBm,
  epdOpC0 = 5,  // c0..c9 at 5 + digit
  epdOpCc = 15, epdOpCe, epdOpDm, epdOpDrawAccept, epdOpDrawClaim, epdOpDrawOffer, epdOpDrawReject,
  epdOpEco, epdOpFmvn, epdOpHmvc, epdOpId, epdOpNic, epdOpNoop, epdOpPm, epdOpPtp, epdOpPv, epdOpRc,
  epdOpRefcom, epdOpRefreq, epdOpResign, epdOpSm, epdOpSv, epdOpTcgs, epdOpTcri, epdOpTcsi, epdOpTs,
  epdOpV0 = 41,  // v0..v9 at 41 + digit
  epdOpcodeCount = 51
};
extern const char* const epdOpcodeNames[epdOpcodeCount];

// ---------------------------------------------------------------- records

// Operand kinds.
constexpr int16_t epdOperandUnset = -1;
constexpr int16_t epdOperandString = 0;  // written between double quotes
constexpr int16_t epdOperandSymbol = 1;  // written bare

struct EPDOperand {
  int16_t kind;
  char* text;  // may be null
  EPDOperand* previous;
  EPDOperand* next;
};

struct EPDOperation {
  char* opcode;  // null in a fresh empty operation
  EPDOperand* firstOperand;
  EPDOperand* lastOperand;
  EPDOperation* previous;
  EPDOperation* next;
};

struct EPDRecord {
  uint8_t board[32];  // square s in byte s / 2, low nibble for even s
  int16_t side;       // 0 White, 1 Black, 2 none
  int16_t castling;
  int16_t enPassant;  // -1 none
  EPDOperation* firstOperation;
  EPDOperation* lastOperation;
};

// The packed board of a record (and of a played move).
inline int EPDPackedSquare(const uint8_t board[32], int square) {
  return square & 1 ? board[square >> 1] >> 4 : board[square >> 1] & 15;
}
inline void EPDPackSquare(uint8_t board[32], int square, int code) {
  uint8_t& b = board[square >> 1];
  b = static_cast<uint8_t>(square & 1 ? (b & 0x0f) | (code << 4) : (b & 0xf0) | (code & 15));
}

// Records.
EPDRecord* EPDNewRecord();
void EPDFreeRecord(EPDRecord* record);
void EPDClearOperations(EPDRecord* record);
// Same position, no operations.
EPDRecord* EPDRecordCopy(const EPDRecord* record);

// Operations.
EPDOperation* EPDNewOperation();
EPDOperation* EPDNewOperationByIndex(int opcodeIndex);
void EPDFreeOperation(EPDOperation* operation);
void EPDAppendOperation(EPDRecord* record, EPDOperation* operation);
EPDOperation* EPDOperationCopy(const EPDOperation* operation);
EPDOperation* EPDFindOperation(const EPDRecord* record, const char* opcode);
EPDOperation* EPDFindOpcode(const EPDRecord* record, int opcodeIndex);
// The text of the first operand of the first operation of that opcode, or
// null when there is none.
const char* EPDFirstOperandText(const EPDRecord* record, int opcodeIndex);
// Unlinks and releases the first operation of that opcode, if any.
void EPDDeleteOpcode(EPDRecord* record, int opcodeIndex);
// Replace the first operation of the opcode (if any) by one with a single
// symbol operand, appended at the tail.  Node counts need 64 bits.
void EPDAddNumericOperation(EPDRecord* record, int opcodeIndex, int64_t value);
void EPDAddSymbolOperation(EPDRecord* record, int opcodeIndex, const char* text);

// Operands.
EPDOperand* EPDNewOperand();
EPDOperand* EPDNewSymbolOperand(const char* text);
void EPDFreeOperand(EPDOperand* operand);
void EPDAppendOperand(EPDOperation* operation, EPDOperand* operand);
EPDOperand* EPDFindOperand(const EPDOperation* operation, const char* text);
void EPDReplaceOperandText(EPDOperand* operand, const char* text);
