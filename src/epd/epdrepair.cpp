#include "epd/epdrepair.h"

#include <cstring>
#include <vector>

#include "epd/epdlegal.h"
#include "epd/epdmemory.h"
#include "epd/epdsan.h"

namespace {

// Reads the operand as a move of the current list; when it names one,
// rewrites its text in SAN (the kind stays) and answers the move.
EPDMove* repairMoveOperand(EPDOperand* operand) {
  if (!operand->text) return nullptr;
  EPDMove* move = EPDSANDecode(operand->text);
  if (!move) return nullptr;
  char san[epdSanBufferSize];
  EPDSANEncode(move, san);
  if (std::strcmp(san, operand->text) != 0) EPDReplaceOperandText(operand, san);
  return move;
}

void repairEveryOperand(EPDOperation* operation) {
  if (!operation) return;
  for (EPDOperand* o = operation->firstOperand; o; o = o->next) repairMoveOperand(o);
}

}  // namespace

void EPDRepairOperand(EPDOperation* operation) {
  if (operation && operation->firstOperand) repairMoveOperand(operation->firstOperand);
}

void EPDRepairLine(EPDOperation* operation) {
  if (!operation) return;
  std::vector<EPDMove*> executed;
  for (EPDOperand* o = operation->firstOperand; o; o = o->next) {
    const EPDMove* read = repairMoveOperand(o);
    if (!read) break;
    EPDMove* move = EPDFindMove(read);
    if (!move) EPDFatal("EPDRepairVariation: can't find move");
    EPDExecute(move);
    executed.push_back(move);
    EPDGenerateLegal();
  }
  // Back to the line's first position (the lists of the earlier plies
  // still hold the executed moves).
  while (!executed.empty()) {
    EPDRetractMove(executed.back());
    executed.pop_back();
  }
}

int EPDRepairVariation(EPDRecord* record) {
  if (!EPDLoadPosition(record) || !EPDPositionValid()) return 0;
  EPDGenerateLegal();
  repairEveryOperand(EPDFindOpcode(record, epdOpAm));
  repairEveryOperand(EPDFindOpcode(record, epdOpBm));
  EPDRepairOperand(EPDFindOpcode(record, epdOpPm));
  EPDRepairLine(EPDFindOpcode(record, epdOpPv));
  EPDRepairOperand(EPDFindOpcode(record, epdOpSm));
  EPDRepairLine(EPDFindOpcode(record, epdOpSv));
  return 1;
}
