// A small host for the Calvaro plug-in: loads it, asks for one think of a
// position and prints every report the plug-in sends through Func3.
//
//   calvaro-host [--analyze] PLUGIN "FEN" MILLISECONDS
//
// Without --analyze the engine gets one move in MILLISECONDS (whole
// seconds, at least one) on its own clock and is told to move at once when
// it overruns that by far; with --analyze it thinks without a limit and the
// host stops it after MILLISECONDS (at most a day).  The FEN must be a
// legal set-up position.  The last line is "bestmove MOVE" (0000 when the
// position has no legal move), or an error.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "adapter/adapter_position.h"
#include "adapter/host/corvo32.h"
#include "adapter/host_records.h"
#include "programs/number_argument.h"

using namespace calvaro;

namespace {

// A day: far beyond any think a host asks for, and well inside the
// centisecond clock of the engine's dialogue.
constexpr long kMaxThinkMillis = 24L * 60 * 60 * 1000;

const char* const kUsage = "usage: calvaro-host [--analyze] PLUGIN \"FEN\" MILLISECONDS (1 to 86400000)";

std::mutex printLock;
MoveCode bestMove = 0;
bool haveBestMove = false;

std::string moveText(MoveCode m) {
  char text[6];
  formatMoveCode(m, text);
  return text;
}

void report(int32_t code, uint32_t, uint32_t, HostContext* c) {
  std::lock_guard<std::mutex> lock(printLock);
  switch (code) {
    case kNotifyNewSearch:
      std::printf("new search\n");
      break;
    case kNotifyDepth:
      std::printf("depth %u\n", c->depth);
      break;
    case kNotifyNodes:
      std::printf("nodes %llu\n", (static_cast<unsigned long long>(c->nodesHigh) << 32) | c->nodesLow);
      break;
    case kNotifyCurrentMove:
      std::printf("current move %u of %u\n", c->moveNumber, c->moveTotal);
      break;
    case kNotifyMainline: {
      std::string line;
      int n = c->mainlineCount > kHostMainlineMoves ? kHostMainlineMoves : c->mainlineCount;
      for (int i = 0; i < n; ++i) {
        line += ' ';
        line += moveText(c->mainline[i]);
      }
      std::printf("mainline score %d time %u:%s\n", c->mainlineScore, c->mainlineTime, line.c_str());
      if (n > 0) {
        bestMove = c->mainline[0];
        haveBestMove = true;
      }
      break;
    }
    default:
      std::printf("report %d\n", code);
  }
  std::fflush(stdout);
}

int fail(const std::string& text) {
  std::printf("error: %s\n", text.c_str());
  std::fflush(stdout);
  return 1;
}

// The board, side, castling and en passant fields of a FEN; false when
// they cannot be read.
bool readFen(const std::string& fen, GameRequest& r) {
  std::istringstream in(fen);
  std::string placement, side, castling = "-", ep = "-";  // the side must be given
  in >> placement >> side >> castling >> ep;
  int rank = 7, file = 0;
  for (char c : placement) {
    if (c == '/') {
      if (file != 8 || rank == 0) return false;
      --rank;
      file = 0;
    } else if (c >= '1' && c <= '8') {
      file += c - '0';
      if (file > 8) return false;
    } else {
      const char* letters = "PNBRQKpnbrqk";
      const char* at = std::strchr(letters, c);
      if (!at || !*at || file > 7) return false;
      int index = static_cast<int>(at - letters);
      r.board[rank * 8 + file++] = static_cast<uint8_t>(index % 6 + 1 + (index >= 6 ? 8 : 0));
    }
  }
  if (rank != 0 || file != 8) return false;
  if (side != "w" && side != "b") return false;
  r.whiteToMove = side == "w";
  if (castling != "-") {
    for (char c : castling) {
      const char* at = std::strchr("KQkq", c);
      if (!at || !*at) return false;
      r.castling |= static_cast<uint8_t>(1 << (at - "KQkq"));
    }
  }
  if (ep != "-") {
    int square = ep.size() == 2 ? parseSquare(ep.c_str()) : -1;
    if (square < 0) return false;
    r.epSquare = static_cast<uint8_t>(square);
  }
  return true;
}

// Why a read position cannot be set up (a king missing or doubled, a pawn
// on its first or last rank, the side not to move in check, castling rights
// without their king and rook, an en passant square that no double step can
// have left), or empty when it can.
std::string setUpFault(const GameRequest& r, const AdapterPosition& position) {
  int whiteKings = 0, blackKings = 0;
  for (int square = 0; square < 64; ++square) {
    const uint8_t piece = r.board[square];
    if (piece == kKing) ++whiteKings;
    if (piece == (kKing | kBlackBit)) ++blackKings;
    if (pieceType(piece) == kPawn && (square < 8 || square >= 56)) return "a pawn on the first or last rank";
  }
  if (whiteKings != 1) return whiteKings == 0 ? "no white king" : "more than one white king";
  if (blackKings != 1) return blackKings == 0 ? "no black king" : "more than one black king";
  if (!kingSafeAfterMove(position)) return "the side not to move is in check";
  if ((r.castling & ~castlingFromPlacement(position)) != 0) return "castling rights without their king and rook";
  if (r.epSquare != 0) {
    // With White to move the square lies on the sixth rank, behind a black
    // pawn that has just stepped from the seventh; mirrored for Black.
    const int square = r.epSquare;
    const int ahead = r.whiteToMove ? square - 8 : square + 8;
    const int start = r.whiteToMove ? square + 8 : square - 8;
    const int rank = square >> 3;
    const uint8_t movedPawn = r.whiteToMove ? (kPawn | kBlackBit) : kPawn;
    if (rank != (r.whiteToMove ? 5 : 2) || r.board[square] != 0 || r.board[start] != 0 ||
        r.board[ahead] != movedPawn)
      return "an en passant square that no double step can have left";
  }
  return std::string();
}

template <typename T>
bool bind(void* library, const char* name, T& function) {
  function = reinterpret_cast<T>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  bool analyze = argc > 1 && std::strcmp(argv[1], "--analyze") == 0;
  int first = analyze ? 2 : 1;
  if (argc - first != 3) return fail(kUsage);
  const char* pluginPath = argv[first];
  std::string fen = argv[first + 1];
  std::optional<long> thinkTime = parseNumberArgument<long>(argv[first + 2], 1, kMaxThinkMillis);
  if (!thinkTime) return fail(std::string("bad think time: ") + argv[first + 2] + "; " + kUsage);
  const long millis = *thinkTime;

  static GameRequest request{};
  if (!readFen(fen, request)) return fail("bad FEN: " + fen);
  AdapterPosition position;
  setPosition(position, request.board, request.whiteToMove ? 0 : 1, request.castling, request.epSquare);
  const std::string fault = setUpFault(request, position);
  if (!fault.empty()) return fail("illegal position (" + fault + "): " + fen);
  bool noLegalMove = hasNoLegalMove(position);
  if (analyze) {
    request.timeMode = 0;
  } else {
    request.timeMode = kModeMovesPerPeriod;
    request.movesToGo = 1;
    request.remainingSeconds = static_cast<int32_t>((millis + 999) / 1000);
  }

  corvoSetListener(report);
  void* library = dlopen(pluginPath, RTLD_NOW | RTLD_LOCAL);
  if (!library) return fail(std::string("cannot load the plug-in: ") + dlerror());
  int (*eng1)(HostContext*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);
  void (*eng2)();
  void (*eng3)();
  int (*eng4)();
  void (*eng9)(const GameRequest*);
  if (!bind(library, "Eng1", eng1) || !bind(library, "Eng2", eng2) || !bind(library, "Eng3", eng3) ||
      !bind(library, "Eng4", eng4) || !bind(library, "Eng9", eng9))
    return fail("the plug-in lacks its exports");

  static HostContext context{};
  int connected = eng1(&context, 0, 0, 0, 0, 0, 0, 0);
  if (connected != 0) {
    dlclose(library);
    return fail("the plug-in could not start its engine (result " + std::to_string(connected) + ")");
  }

  // The host's own clock: an analysis is stopped after the think time; a
  // timed think that overruns it by far is told to move now.
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  long stopAfter = analyze ? millis : request.remainingSeconds * 1000L + 1000;
  // An engine that does not answer the stop either is disconnected, which
  // ends the think.
  std::thread stopper([&] {
    std::unique_lock<std::mutex> guard(lock);
    if (done.wait_for(guard, std::chrono::milliseconds(stopAfter), [&] { return finished; })) return;
    eng3();
    if (!done.wait_for(guard, std::chrono::milliseconds(1000), [&] { return finished; })) eng2();
  });
  eng9(&request);
  {
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
  }
  done.notify_all();
  stopper.join();
  eng2();
  dlclose(library);

  std::lock_guard<std::mutex> guard(printLock);
  if (noLegalMove) {
    std::printf("bestmove 0000\n");
    return 0;
  }
  if (!haveBestMove) return fail("the engine reported no move");
  std::printf("bestmove %s\n", moveText(bestMove).c_str());
  return 0;
}
