// Makes an opening book: reads lines "FEN;MOVE;CLASS" (the move in SAN or
// coordinates, the weight class 0-9; no promotion, as a record holds only
// the move's two squares) and writes the sorted 7-byte records, as a new
// file that replaces BOOKFILE only when it is complete.  INPUT is read only
// when it is a regular file other than BOOKFILE, and lines of any length
// keep their numbers.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/movetext.h"
#include "book/book.h"
#include "platform/files.h"
#include "platform/platform.h"

namespace {

// A weight class: one number 0-9 and nothing else but blanks around it.
bool parseWeightClass(const char* text, int& weightClass) {
  while (*text == ' ' || *text == '\t') ++text;
  char* end;
  errno = 0;
  const long value = std::strtol(text, &end, 10);
  if (end == text || errno == ERANGE || value < 0 || value > 9) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end) return false;
  weightClass = static_cast<int>(value);
  return true;
}

// The next line of the file, of any length, without its line end; false
// at the end of the file.
bool readLine(std::FILE* in, std::string& line) {
  line.clear();
  char piece[512];
  while (std::fgets(piece, sizeof piece, in)) {
    line += piece;
    if (line.back() == '\n') break;
  }
  if (line.empty()) return false;
  const size_t end = line.find_first_of("\r\n");
  if (end != std::string::npos) line.erase(end);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::printf("usage: tolvane-makebook INPUT BOOKFILE   (INPUT lines: FEN;MOVE;CLASS)\n");
    return 2;
  }
  // Writing the book over its own text would lose the text.
  if (platform::sameFile(argv[1], argv[2])) {
    std::printf("%s is the input file: nothing is written\n", argv[2]);
    return 1;
  }
  initBoardTables();
  ensureMainContext();
  // A FIFO would hold the program until something writes to it.
  bool notRegular = false;
  std::FILE* in = platform::openRegularFile(argv[1], "r", &notRegular);
  if (!in) {
    std::printf(notRegular ? "%s is not a regular file; not read\n" : "cannot open %s\n", argv[1]);
    return 1;
  }
  std::vector<BookRecord> records;
  std::string text;
  int lineNumber = 0, errors = 0;
  while (readLine(in, text)) {
    ++lineNumber;
    char* line = text.data();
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
    int weightClass = 0;
    if (!parseFen(&mainContext(), line) || !parseWeightClass(classText, weightClass)) {
      std::printf("line %d: bad position or class\n", lineNumber);
      ++errors;
      continue;
    }
    Move m = parseSanMove(&mainContext(), moveText, 0, boardState.sideToMove, false);
    if (!m) {
      std::printf("line %d: %s is no legal move\n", lineNumber, moveText);
      ++errors;
      continue;
    }
    // A record holds the two squares only: the engine cannot tell which
    // of the four promotions it means, and never plays it.
    if (movePromotion(m)) {
      std::printf("line %d: %s is a promotion, which a book record cannot hold\n", lineNumber, moveText);
      ++errors;
      continue;
    }
    records.push_back({bookKey(mainContext().pos.board), static_cast<uint8_t>(moveFrom(m)),
                       static_cast<uint8_t>(moveTo(m)), static_cast<uint8_t>(weightClass)});
  }
  std::fclose(in);
  // An existing book is never replaced by an empty one.
  if (records.empty()) {
    std::printf("no record made, %d lines refused: %s is not written\n", errors, argv[2]);
    return 1;
  }
  std::string error;
  if (!writeBookFile(argv[2], records, &error)) {
    std::printf("cannot write %s (%s); the file is left as it was\n", argv[2], error.c_str());
    return 1;
  }
  std::printf("%zu records written, %d lines refused\n", records.size(), errors);
  return errors ? 1 : 0;
}
