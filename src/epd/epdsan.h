// SAN move text of the kit.  The writer takes twelve notation options
// whose all-zero setting is SAN; the reader does not parse: it writes
// every move of the current legal list under one option combination
// after another and takes the first move whose text equals the input, so
// every form the writer can produce is understood ("0-0", e2-e4, Ng1f3,
// exd6ep, e8Q, Qh7++) while a text naming no move exactly names nothing.
#pragma once

#include <cstdint>

#include "epd/epdboard.h"

// Option indices and the number of options.
enum EPDSANOption : int {
  epdSanCaptureMark = 0,  // 0 "x", 1 none, 2 ":", 3 "*", 4 "-"
  epdSanLowerCase,        // 0 as generated, 1 all lower case
  epdSanCheckMark,        // 0 "+", 1 none, 2 "ch"
  epdSanCastling,         // 0 "O-O", 1 "0-0", 2 "OO", 3 "00", 4 as a king move
  epdSanPromotion,        // 0 "=Q", 1 "Q", 2 "/Q", 3 "(Q)"
  epdSanPawnCaptureFile,  // 1: a pawn capture names the to-file only
  epdSanMateMark,         // 0 "#", 1 none, 2 "+", 3 "++"
  epdSanEnPassantMark,    // 1: "ep" after an en passant capture
  epdSanStalemateMark,    // 1: "=" after a stalemating move
  epdSanHyphen,           // 1: "-" before the to-square of a non-capture
  epdSanFromFile,         // 0 when needed, 1 always, 2 also when the rank is needed
  epdSanFromRank,         // 0 when needed, 1 always, 2 also when the file is needed
  epdSanOptionCount
};

struct EPDSANNotationOptions {
  int16_t value[epdSanOptionCount];
};

// The longest SAN text and its buffer.
constexpr int epdSanBufferSize = 16;

void EPDSANEncode(const EPDMove* move, char out[epdSanBufferSize]);
void EPDSANEncodeOptions(const EPDMove* move, char out[epdSanBufferSize], const EPDSANNotationOptions& options);
// The slot of the move of the current list that the text names, or null
// (also for a text of 16 or more characters).  A text that spells a legal
// move by its from- and to-square (and promotion letter) is that move;
// the other readings apply only when it spells none.
EPDMove* EPDSANDecode(const char* text);
// Reorders the current list by the SAN texts of its moves.
void EPDSANList();
