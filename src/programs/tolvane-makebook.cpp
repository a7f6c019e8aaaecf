// Makes an opening book: reads lines "FEN;MOVE;CLASS" (the move in SAN or
// coordinates, the weight class 0-9) and writes the sorted 7-byte records.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movetext.h"
#include "book/book.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: tolvane-makebook INPUT BOOKFILE   (INPUT lines: FEN;MOVE;CLASS)\n");
    return 2;
  }
  initBoardTables();
  ensureMainContext();
  std::FILE* in = std::fopen(argv[1], "r");
  if (!in) {
    std::printf("cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<BookRecord> records;
  char line[512];
  int lineNumber = 0, errors = 0;
  while (std::fgets(line, sizeof line, in)) {
    ++lineNumber;
    line[std::strcspn(line, "\r\n")] = 0;
    if (!line[0] || line[0] == '#') continue;
    char* moveText = std::strchr(line, ';');
    char* classText = moveText ? std::strchr(moveText + 1, ';') : nullptr;
    if (!classText) {
      std::printf("line %d: expected FEN;MOVE;CLASS\n", lineNumber);
      ++errors;
      continue;
    }
    *moveText++ = 0;
    *classText++ = 0;
    int weightClass = std::atoi(classText);
    if (!parseFen(line) || weightClass < 0 || weightClass > 9) {
      std::printf("line %d: bad position or class\n", lineNumber);
      ++errors;
      continue;
    }
    Move m = parseSanMove(&mainContext(), moveText, 0, boardState.sideToMove, 0);
    if (!m) {
      std::printf("line %d: %s is no legal move\n", lineNumber, moveText);
      ++errors;
      continue;
    }
    records.push_back({bookKey(mainContext().pos.board), static_cast<uint8_t>(moveFrom(m)),
                       static_cast<uint8_t>(moveTo(m)), static_cast<uint8_t>(weightClass)});
  }
  std::fclose(in);
  if (!writeBookFile(argv[2], records)) {
    std::printf("cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu records written, %d lines refused\n", records.size(), errors);
  return errors ? 1 : 0;
}
