// Shared set-up of the EPD kit tests: the kit started once, positions from
// FEN (its first four fields are an EPD line), and the legal moves as SAN.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "board/board_fixture.h"
#include "epd/epdkit.h"

// Starts the kit afresh (another test may have ended it).
inline void ensureKit() { EPDKitInit(); }

// The four position fields of a FEN (or EPD) text.
inline std::string positionFields(const std::string& fen) {
  std::istringstream in(fen);
  std::string field, fields;
  for (int i = 0; i < 4 && in >> field; ++i) fields += (i ? " " : "") + field;
  return fields;
}

// Makes the FEN's position the kit position, with no executed moves.
inline void kitFromFen(const std::string& fen) {
  ensureKit();
  EPDRecord* record = EPDDecode(positionFields(fen).c_str());
  ASSERT_NE(record, nullptr) << fen;
  EPDLoadPosition(record);
  EPDFreeRecord(record);
}

inline std::string sanOf(const EPDMove* move) {
  char text[epdSanBufferSize];
  EPDSANEncode(move, text);
  return text;
}

// The current list as SAN texts in list order.
inline std::vector<std::string> currentSan() {
  std::vector<std::string> texts;
  for (int i = 0; i < EPDMoveCount(); ++i) texts.push_back(sanOf(EPDMoveAt(i)));
  return texts;
}

inline std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

// The legal moves of the kit position in SAN, in list order.
inline std::string legalSan(const std::string& fen) {
  kitFromFen(fen);
  EPDGenerateLegal();
  return joined(currentSan());
}

// Legal move paths through the kit's own generator (legality learnt by
// executing each move).
inline uint64_t kitPerft(int depth) {
  EPDGeneratePL();
  const int count = EPDMoveCount();
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) {
    EPDMove* move = EPDMoveSlot(i);
    EPDExecute(move);
    if (!(move->flags & epdFlagIllegal)) total += depth == 1 ? 1 : kitPerft(depth - 1);
    EPDRetractMove(move);
  }
  return total;
}

struct PerftCase {
  const char* fen;
  int depth;
  uint64_t count;
};

