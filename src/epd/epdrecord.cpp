/*
 * Builds, copies, searches and releases records, operations and operands, and sorts piece codes
 * into colour and kind. The constructors set the fields by hand because blocks arrive
 * uninitialised; appending hands a node to its owner's list, and releasing an owner frees what it
 * holds. Opcodes are stored as text, so a lookup by index goes through the name table and compares
 * strings.
 */
#include "epd/epdrecord.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "epd/epdmemory.h"

// The order must follow EPDOpcodeIndex, since callers reach a name by index alone: "c0" stands at
// 5, so "c3" is at 5 + 3 = 8, and "v0" stands at 41.
const char* const epdOpcodeNames[epdOpcodeCount] = {
    "acd",         "acn",        "acs",         "am",          "bm",  "c0",  "c1",     "c2",     "c3",   "c4",
    "c5",          "c6",         "c7",          "c8",          "c9",  "cc",  "ce",     "dm",     "draw_accept",
    "draw_claim",  "draw_offer", "draw_reject", "eco",         "fmvn", "hmvc", "id",   "nic",    "noop", "pm",
    "ptp",         "pv",         "rc",          "refcom",      "refreq", "resign", "sm", "sv",   "tcgs", "tcri",
    "tcsi",        "ts",         "v0",          "v1",          "v2",  "v3",  "v4",     "v5",     "v6",   "v7",
    "v8",          "v9",
};

// Codes 0-5 give White, 6-11 Black and 12 none; negative codes and those from 13 up give 3, which
// equals no colour constant.
int16_t EPDCodeColor(int code) {
  if (code < 0 || code >= epdOffBoard) return 3;
  if (code == epdVacant) return epdNoColor;
  return code < epdBlackPawn ? epdWhite : epdBlack;
}

int16_t EPDPieceKind(int code) {
  if (code < 0 || code >= epdOffBoard) return epdMarginKind;
  if (code == epdVacant) return epdNoKind;
  // Both colours list their six kinds in the same order, so a Black bishop, 8, gives 8 % 6 = 2, as
  // the White one does.
  return static_cast<int16_t>(code % 6);
}

// Any value but 0 reads as "Black", epdNoColor included.
const char* EPDColorName(int color) { return color == epdWhite ? "White" : "Black"; }

// ---------------------------------------------------------------- records

EPDRecord* EPDNewRecord() {
  auto* record = static_cast<EPDRecord*>(EPDMemoryGrab(sizeof(EPDRecord)));
  std::memset(record->board, 0xcc, sizeof record->board);  // every nibble vacant
  record->side = epdNoColor;
  record->castling = 0;
  record->enPassant = epdNoSquare;
  record->firstOperation = record->lastOperation = nullptr;
  return record;
}

void EPDClearOperations(EPDRecord* record) {
  EPDOperation* op = record->firstOperation;
  while (op) {
    EPDOperation* next = op->next;
    EPDFreeOperation(op);
    op = next;
  }
  record->firstOperation = record->lastOperation = nullptr;
}

void EPDFreeRecord(EPDRecord* record) {
  if (!record) return;
  EPDClearOperations(record);
  EPDMemoryFree(record);
}

EPDRecord* EPDRecordCopy(const EPDRecord* record) {
  // Starting from a new record leaves the copy's operation list empty, so the two share no nodes
  // and are freed separately.
  EPDRecord* copy = EPDNewRecord();
  std::memcpy(copy->board, record->board, sizeof copy->board);
  copy->side = record->side;
  copy->castling = record->castling;
  copy->enPassant = record->enPassant;
  return copy;
}

// ------------------------------------------------------------- operations

EPDOperation* EPDNewOperation() {
  auto* op = static_cast<EPDOperation*>(EPDMemoryGrab(sizeof(EPDOperation)));
  op->opcode = nullptr;
  op->firstOperand = op->lastOperand = nullptr;
  op->previous = op->next = nullptr;
  return op;
}

EPDOperation* EPDNewOperationByIndex(int opcodeIndex) {
  EPDOperation* op = EPDNewOperation();
  op->opcode = EPDStringGrab(epdOpcodeNames[opcodeIndex]);
  return op;
}

// Does not unlink: an operation still in a record must be taken out first, as EPDDeleteOpcode
// does, or the list would keep a freed node. EPDClearOperations needs no unlinking because it
// resets the whole list afterwards.
void EPDFreeOperation(EPDOperation* operation) {
  if (!operation) return;
  EPDOperand* operand = operation->firstOperand;
  while (operand) {
    EPDOperand* next = operand->next;
    EPDFreeOperand(operand);
    operand = next;
  }
  EPDMemoryFree(operation->opcode);
  EPDMemoryFree(operation);
}

// The record now owns the operation, which must not sit in another list, since its links are
// overwritten.
void EPDAppendOperation(EPDRecord* record, EPDOperation* operation) {
  EPDLinkLast(record->firstOperation, record->lastOperation, operation);
}

EPDOperation* EPDOperationCopy(const EPDOperation* operation) {
  EPDOperation* copy = EPDNewOperation();
  // The copy belongs to no record yet; a null opcode or text stays null instead of becoming an
  // empty string.
  if (operation->opcode) copy->opcode = EPDStringGrab(operation->opcode);
  for (const EPDOperand* o = operation->firstOperand; o; o = o->next) {
    EPDOperand* c = EPDNewOperand();
    c->kind = o->kind;
    if (o->text) c->text = EPDStringGrab(o->text);
    EPDAppendOperand(copy, c);
  }
  return copy;
}

EPDOperation* EPDFindOperation(const EPDRecord* record, const char* opcode) {
  for (EPDOperation* op = record->firstOperation; op; op = op->next)
    if (op->opcode && std::strcmp(op->opcode, opcode) == 0) return op;
  return nullptr;
}

EPDOperation* EPDFindOpcode(const EPDRecord* record, int opcodeIndex) {
  return EPDFindOperation(record, epdOpcodeNames[opcodeIndex]);
}

const char* EPDFirstOperandText(const EPDRecord* record, int opcodeIndex) {
  const EPDOperation* op = EPDFindOpcode(record, opcodeIndex);
  // The answer points into the record, so it lasts only until that operand is changed or freed.
  return op && op->firstOperand && op->firstOperand->text ? op->firstOperand->text : nullptr;
}

namespace {

void unlinkOperation(EPDRecord* record, EPDOperation* op) { EPDUnlink(record->firstOperation, record->lastOperation, op); }

// The new operation replaces the first one of its opcode and goes last.
void replaceAndAppend(EPDRecord* record, int opcodeIndex, const char* operandText) {
  // The new operation is built before the old one is deleted, so the operand text may come from
  // the one being replaced, for example through EPDFirstOperandText.
  EPDOperation* op = EPDNewOperationByIndex(opcodeIndex);
  EPDAppendOperand(op, EPDNewSymbolOperand(operandText));
  EPDDeleteOpcode(record, opcodeIndex);
  EPDAppendOperation(record, op);
}

}  // namespace

void EPDDeleteOpcode(EPDRecord* record, int opcodeIndex) {
  EPDOperation* op = EPDFindOpcode(record, opcodeIndex);
  if (!op) return;
  unlinkOperation(record, op);
  EPDFreeOperation(op);
}

void EPDAddNumericOperation(EPDRecord* record, int opcodeIndex, int64_t value) {
  // The longest value, -9223372036854775808, takes 20 characters and a closing null, so 24 are
  // enough.
  char text[24];
  std::snprintf(text, sizeof text, "%" PRId64, value);
  replaceAndAppend(record, opcodeIndex, text);
}

void EPDAddSymbolOperation(EPDRecord* record, int opcodeIndex, const char* text) {
  replaceAndAppend(record, opcodeIndex, text);
}

// --------------------------------------------------------------- operands

EPDOperand* EPDNewOperand() {
  auto* operand = static_cast<EPDOperand*>(EPDMemoryGrab(sizeof(EPDOperand)));
  operand->kind = epdOperandUnset;
  operand->text = nullptr;
  operand->previous = operand->next = nullptr;
  return operand;
}

EPDOperand* EPDNewSymbolOperand(const char* text) {
  EPDOperand* operand = EPDNewOperand();
  operand->kind = epdOperandSymbol;
  operand->text = EPDStringGrab(text);
  return operand;
}

void EPDFreeOperand(EPDOperand* operand) {
  if (!operand) return;
  EPDMemoryFree(operand->text);
  EPDMemoryFree(operand);
}

void EPDAppendOperand(EPDOperation* operation, EPDOperand* operand) {
  EPDLinkLast(operation->firstOperand, operation->lastOperand, operand);
}

EPDOperand* EPDFindOperand(const EPDOperation* operation, const char* text) {
  for (EPDOperand* o = operation->firstOperand; o; o = o->next)
    if (o->text && std::strcmp(o->text, text) == 0) return o;
  return nullptr;
}

void EPDReplaceOperandText(EPDOperand* operand, const char* text) {
  // The old text is freed first, so the new one must not point into it. The kind stays, and a null
  // text leaves the operand without one.
  EPDMemoryFree(operand->text);
  operand->text = text ? EPDStringGrab(text) : nullptr;
}
