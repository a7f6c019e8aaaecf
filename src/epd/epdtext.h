// EPD text: one line of an EPD file to a record and back.  Both directions
// sort the operations by opcode (and the operands of "am" and "bm"), so a
// decoded and re-encoded line comes out in one canonical form.
#pragma once

#include "epd/epdrecord.h"

// A new record of the line, or null when it is not a valid EPD line.
EPDRecord* EPDDecode(const char* text);
// A new kit string of the record (sorted in place first); no line end.
char* EPDEncode(EPDRecord* record);
void EPDSortOperations(EPDRecord* record);
void EPDSortOperands(EPDOperation* operation);
// A new kit string of the kit position's four position fields.
char* EPDPositionText();
// Copies an EPD file dropping from every record its first operation of
// that opcode; 1 when every line was copied, 0 otherwise.
int EPDFilePurgeOpcode(const char* opcode, const char* inputName, const char* outputName);
