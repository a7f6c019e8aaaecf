// Variation repair: rewrites the move operands of a record into the kit's
// SAN, each in the position where it is played.  Operands naming no legal
// move stay as written; a line is rewritten up to its first such move.
#pragma once

#include "epd/epdrecord.h"

// 1 after repairing the record in place, 0 (record untouched) when its
// position is not valid or a move counter is out of range.  Leaves the kit at the record's position with its
// legal list current.
int EPDRepairVariation(EPDRecord* record);
// Repairs the first operand of the operation against the current list.
void EPDRepairOperand(EPDOperation* operation);
// Repairs the operands as a line of consecutive moves from the kit position.
void EPDRepairLine(EPDOperation* operation);
