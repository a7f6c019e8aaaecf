// Speed measurements of the engine's core, outside the engine's own
// command set.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/perft.h"
#include "platform/platform.h"

namespace {

void usage() {
  std::printf(
      "usage: tolvane-bench perft \"FEN\" DEPTH\n"
      "       tolvane-bench perft-file FILE      (lines FEN;DEPTH;COUNT)\n");
}

// Perft of a FEN in the main context; false when the FEN is refused.
bool runPerft(const char* fen, int depth, uint64_t& count, int64_t& millis) {
  if (!parseFen(fen)) return false;
  SearchContext& ctx = mainContext();
  int64_t start = platform::tickMillis();
  count = perft(&ctx, 0, sideToMove, depth);
  millis = platform::tickMillis() - start;
  return true;
}

uint64_t perSecond(uint64_t count, int64_t millis) {
  return millis > 0 ? count * 1000 / static_cast<uint64_t>(millis) : count * 1000;
}

int benchPerft(const char* fen, int depth) {
  uint64_t count;
  int64_t millis;
  if (!runPerft(fen, depth, count, millis)) {
    std::printf("illegal position: %s\n", fen);
    return 1;
  }
  std::printf("perft %d: %" PRIu64 " nodes, %" PRId64 " ms, %" PRIu64 " nodes per second\n", depth, count, millis,
              perSecond(count, millis));
  return 0;
}

int benchPerftFile(const char* path) {
  std::FILE* file = std::fopen(path, "r");
  if (!file) {
    std::printf("cannot open %s\n", path);
    return 1;
  }
  char line[512];
  int passed = 0, failed = 0;
  uint64_t totalNodes = 0;
  int64_t totalMillis = 0;
  while (std::fgets(line, sizeof line, file)) {
    line[std::strcspn(line, "\r\n")] = 0;
    if (!line[0] || line[0] == '#') continue;
    char* depthText = std::strchr(line, ';');
    char* countText = depthText ? std::strchr(depthText + 1, ';') : nullptr;
    if (!countText) {
      std::printf("unreadable line: %s\n", line);
      ++failed;
      continue;
    }
    *depthText++ = 0;
    *countText++ = 0;
    int depth = std::atoi(depthText);
    uint64_t expected = std::strtoull(countText, nullptr, 10);
    uint64_t count;
    int64_t millis;
    if (!runPerft(line, depth, count, millis)) {
      std::printf("illegal position: %s\n", line);
      ++failed;
      continue;
    }
    totalNodes += count;
    totalMillis += millis;
    if (count == expected) {
      ++passed;
    } else {
      std::printf("mismatch: %s depth %d: %" PRIu64 " instead of %" PRIu64 "\n", line, depth, count, expected);
      ++failed;
    }
  }
  std::fclose(file);
  std::printf("%" PRIu64 " nodes, %" PRId64 " ms, %" PRIu64 " nodes per second\n", totalNodes, totalMillis,
              perSecond(totalNodes, totalMillis));
  std::printf("%d passed, %d failed\n", passed, failed);
  return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 2;
  }
  initBoardTables();
  ensureMainContext();
  setStartPosition(mainContext().plyState[0]);
  std::string command = argv[1];
  if (command == "perft" && argc == 4) return benchPerft(argv[2], std::atoi(argv[3]));
  if (command == "perft-file" && argc == 3) return benchPerftFile(argv[2]);
  usage();
  return 2;
}
