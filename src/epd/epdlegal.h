// The kit's legal move list on top of its pseudo-legal generator: every
// move flagged with what SAN needs (check, mate, stalemate, from-file and
// from-rank), the mate tests, and the two position tests (validity before
// a position from a file is trusted, and insufficient mating material).
// All of them leave the kit position as they found it; those that build
// the legal list leave it as the current list.
#pragma once

#include "epd/epdboard.h"

void EPDFlagIllegal();
// Removes the moves flagged illegal (each replaced by the list's last
// move) and answers the new count.
int EPDRemoveIllegal();
void EPDMarkDisambiguation();
void EPDMarkMates();
void EPDGenerateLegal();

bool EPDIsCheckmated();
bool EPDIsStalemated();
// A copy (EPDKit.mateCopy) of the first mating move of the legal list, or null.
const EPDMove* EPDMateInOne();

bool EPDInsufficientMaterial();
bool EPDPositionValid();
