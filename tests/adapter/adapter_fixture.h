// Positions for the plug-in's tests, set up from FEN text.
#pragma once

#include <cstring>
#include <sstream>
#include <string>

#include "adapter/adapter_position.h"

namespace calvaro_test {

// The host's board bytes of a FEN's placement (a1 first).
inline void fenBoard(const std::string& placement, uint8_t board[64]) {
  std::memset(board, 0, 64);
  // FEN lists rank 8 first while index 0 is a1, so rank starts at 7 and counts down.
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
    } else {
      const char* letters = "PNBRQKpnbrqk";
      int index = static_cast<int>(std::strchr(letters, c) - letters);
      // White codes are 1 to 6 and black adds 8: 'q' has index 10, giving 10 % 6 + 1 + 8 = 13.
      board[rank * 8 + file++] = static_cast<uint8_t>(index % 6 + 1 + (index >= 6 ? 8 : 0));
    }
  }
}

inline calvaro::AdapterPosition fenPosition(const std::string& fen) {
  std::istringstream in(fen);
  // Fields absent from the end of the text keep these defaults.
  std::string placement, side = "w", castling = "-", ep = "-";
  in >> placement >> side >> castling >> ep;
  uint8_t board[64];
  fenBoard(placement, board);
  uint32_t rights = 0;
  for (char c : castling) {
    const char* at = std::strchr("KQkq", c);
    // Bits follow the order of "KQkq", so "Kq" gives 1 + 8 = 9; '-' matches nothing.
    if (at && *at) rights |= 1u << (at - "KQkq");
  }
  // 0 means no en passant square, since a1 can never be one.
  uint32_t epSquare = ep == "-" ? 0 : static_cast<uint32_t>(calvaro::parseSquare(ep.c_str()));
  calvaro::AdapterPosition p;
  calvaro::setPosition(p, board, side == "w" ? 0 : 1, rights, epSquare);
  return p;
}

inline std::string text(calvaro::MoveCode m) {
  // Room for the longest text, such as "e7e8q", plus its terminator.
  char t[6];
  calvaro::formatMoveCode(m, t);
  return t;
}

}  // namespace calvaro_test
