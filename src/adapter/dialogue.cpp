// The connection and everything the plug-in writes to the engine.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>

#include "adapter/adapter.h"

namespace calvaro {

namespace {

// Indexed by piece type; entry 0 is not used, since empty squares are skipped before the lookup.
constexpr char kEditLetters[7] = {0, 'P', 'N', 'B', 'R', 'Q', 'K'};
constexpr int kWaitPassMillis = 100;
// Ten passes of 100 ms put about a second between two status requests.
constexpr int kStatusEveryPasses = 10;
// How long the engine may take to end after "quit" before it is ended.
constexpr int kQuitGraceMillis = 2000;

std::string squareText(int square) {
  return std::string{static_cast<char>('a' + (square & 7)), static_cast<char>('1' + (square >> 3))};
}

std::string moveText(MoveCode m) {
  char text[6];
  formatMoveCode(m, text);
  return text;
}

int64_t clampInt32(int64_t v) { return std::clamp<int64_t>(v, 0, INT32_MAX); }

// A pawn of the side to move stands beside the pawn that has just made the
// double step over `square`.
bool enPassantPossible(const uint8_t board[64], bool whiteToMove, int square) {
  if (square <= 0 || square >= 64) return false;
  int file = square & 7, rank = square >> 3;
  // The square must lie behind a pawn of the side that has just moved. With White to move, d6 (43,
  // rank 5) qualifies, and white pawns are looked for on c5 (34) and e5 (36).
  if (whiteToMove ? rank != 5 : rank != 2) return false;
  int pawnRank = whiteToMove ? 4 : 3;
  uint8_t pawn = whiteToMove ? kPawn : (kPawn | kBlackBit);
  if (file > 0 && board[pawnRank * 8 + file - 1] == pawn) return true;
  if (file < 7 && board[pawnRank * 8 + file + 1] == pawn) return true;
  return false;
}

}  // namespace

void Adapter::attach(const std::string& modulePath) { paths_ = pluginPathsFor(modulePath); }

// Lines are passed on as they are, so the caller supplies the newline.
void Adapter::send(const std::string& line) {
  if (sink_)
    sink_(line);
  else
    channel_.send(line);
}

void Adapter::echoDiagnostic(const std::string& text) {
  if (!sink_) channel_.echoText(text);
}

int Adapter::beginConnect(HostContext* context) {
  {
    std::lock_guard<std::recursive_mutex> lock(reports_);
    if (connectionOpen_.load() || thinkRunning_.load() || context_ != nullptr) return kRefused;
  }
  // The exchange decides between two threads connecting at once: only the one that reads 0 goes
  // on.
  if (context == nullptr || connectionOpen_.exchange(1) != 0) return kRefused;
  analyzeMode_.store(false);
  // These flags are reset before the channel starts, because its reader may report the end of
  // output at once and a later reset would wipe that out.
  outputEnded_.store(false);
  setUpRefused_.store(false);
  staleMoveOwed_.store(false);
  periodicStatus_.store(false);
  infiniteAnalysis_.store(false);
  statusBudget_.store(1);
  return kConnected;
}

void Adapter::finishConnect(HostContext* context, uint32_t sixthArgument) {
  {
    std::lock_guard<std::recursive_mutex> lock(reports_);
    context_ = context;
    context->connectArgument = sixthArgument;
  }
  analyzeMode_.store(settings_.analyzeMode);
  thinkRunning_.store(0);
  send("vorn\n");
  send("xboard\n");
  // The stored increment of -1 matches no ordinary request, so the first timed think sends its
  // level line.
  lastLevel_ = LevelSent();
}

// The texts for the host are refilled from the settings even when the
// engine then fails to start.
void Adapter::takeSettings(const EngineSettings& settings) {
  settings_ = settings;
  // Longer texts are cut to 127 characters. The host is handed pointers into these arrays, so a
  // new connect changes what they show.
  std::snprintf(authorText_, sizeof authorText_, "%s", settings_.author.c_str());
  std::snprintf(engineText_, sizeof engineText_, "%s", settings_.engine.c_str());
}

int Adapter::connect(HostContext* context, uint32_t sixthArgument) {
  int result = beginConnect(context);
  if (result != kConnected) return result;
  // Lines would otherwise still go to the sink of an earlier test connection.
  sink_ = nullptr;
  takeSettings(readEngineSettings(paths_.settingsFile));
  std::string error;
  EngineChannel::Echo echo{settings_.debug, settings_.logfile};
  bool started = !paths_.program.empty() &&
                 channel_.start(
                     paths_, splitCommandLine(settings_.commandLine), echo,
                     [this](const char* line) { parseEngineLine(line); }, [this] { engineGone(); }, error);
  if (!started) {
    if (paths_.program.empty()) error = "the plug-in's own path is unknown";
    std::fprintf(stderr, "%s: %s\n", paths_.pluginName.c_str(), error.c_str());
    // Giving the flag back lets the host try again; context_ has not been set yet, so there is
    // nothing else to undo.
    connectionOpen_.exchange(0);
    return kEngineFailed;
  }
  finishConnect(context, sixthArgument);
  return kConnected;
}

int Adapter::connectToSink(HostContext* context, const EngineSettings& settings, LineSink sink) {
  int result = beginConnect(context);
  if (result != kConnected) return result;
  takeSettings(settings);
  // The sink is replaced only after beginConnect has accepted, so a refused call leaves the open
  // connection's sink alone.
  sink_ = std::move(sink);
  finishConnect(context, 0);
  return kConnected;
}

void Adapter::disconnect() {
  if (connectionOpen_.load() == 0) return;
  channel_.stopParsing();
  // This must come while connectionOpen_ is still 1, since stop() returns at once without it.
  stop();
  send("new\n");
  send("quit\n");
  channel_.close(kQuitGraceMillis);
  // A think still waiting ends now: nothing more can arrive.
  endThink();
  {
    std::lock_guard<std::recursive_mutex> lock(reports_);
    context_ = nullptr;
  }
  // Cleared last, so that beginConnect refuses a new connection until the old one is wound up.
  connectionOpen_.exchange(0);
}

void Adapter::stop() {
  if (connectionOpen_.load() == 0) return;
  // Only the first stop of a think acts; think() clears the flag again. It is set before control_
  // is taken, so a think about to start already sees it.
  if (stopRequested_.exchange(1) != 0) return;
  std::lock_guard<std::mutex> lock(control_);
  if (engineBusy_.load()) {
    // Leaving analysis brings no move to wait for, so the think is released here.
    if (infiniteAnalysis_.load()) {
      send("exit\n");
      engineBusy_.store(false);
      infiniteAnalysis_.store(false);
      return;
    }
    // While pondering, the engine has not been given the expected move. It is sent first, so that
    // "?" asks for a move in the position the host means. The busy flag then stays set and think()
    // goes on waiting.
    if (!heldMove_.empty()) {
      send(heldMove_ + "\n");
      send("easy\n");
      heldMove_.clear();
    }
    send("?\n");
    // An engine that refused "analyze" is not thinking: nothing will come.
    if (analysisStarted_.load()) engineBusy_.store(false);
  }
  // Analysis may have been chosen by sendTimeControl without having started; the mode is left all
  // the same.
  if (infiniteAnalysis_.load()) {
    send("exit\n");
    engineBusy_.store(false);
    infiniteAnalysis_.store(false);
  }
}

// The refusal comes before anything the engine answers to the lines after
// the set-up.  When the engine has been started already it is stopped as a
// stop from the host would: out of analysis, or told to move at once (the
// move that comes is dropped).  Otherwise it is not started.
void Adapter::setUpRefused(const char* line) {
  echoDiagnostic(std::string("the engine refused the set-up: ") + line + "\n");
  std::lock_guard<std::mutex> lock(control_);
  // Set under control_, so think() either sees the refusal before it starts the engine, or has
  // started it already and the branch below stops it.
  setUpRefused_.store(true);
  if (engineBusy_.load()) {
    if (analysisStarted_.load()) {
      send("exit\n");
    } else {
      if (!heldMove_.empty()) {
        send(heldMove_ + "\n");
        send("easy\n");
        heldMove_.clear();
      }
      send("?\n");
      staleMoveOwed_.store(true);
    }
  }
  infiniteAnalysis_.store(false);
  endThink();
}

void Adapter::ponderHit() {
  if (connectionOpen_.load() == 0) return;
  std::lock_guard<std::mutex> lock(control_);
  // Nothing is held back when the think is not pondering, or when the move has already gone out
  // through a stop or an earlier hit.
  if (heldMove_.empty()) return;
  send(heldMove_ + "\n");
  send("easy\n");
  heldMove_.clear();
}

void Adapter::reset() {
  if (connectionOpen_.load() == 0) return;
  send("reset\n");
}

const char* Adapter::author() {
  if (!authorText_[0]) std::snprintf(authorText_, sizeof authorText_, "%s", "Kestrada GmbH");
  return authorText_;
}

const char* Adapter::engineName() {
  if (!engineText_[0]) {
    std::string name = paths_.pluginName;
    // Drops a four-character ending, such as a dot and three letters; a shorter name is kept
    // whole.
    if (name.size() >= 4) name.resize(name.size() - 4);
    std::snprintf(engineText_, sizeof engineText_, "%s", name.c_str());
  }
  return engineText_;
}

void Adapter::sendTimeControl(const GameRequest& r) {
  send("new\n");
  reportedDepth_.store(0);
  periodicStatus_.store(false);
  infiniteAnalysis_.store(false);
  char line[96];
  int64_t used = r.usedSeconds, remaining = r.remainingSeconds, increment = r.incrementSeconds;
  if (r.timeMode == kModeMovesPerPeriod || r.timeMode == kModeIncrement) {
    bool periods = r.timeMode == kModeMovesPerPeriod;
    int64_t moves = periods ? static_cast<int64_t>(r.movesToGo) + r.movesMade : 0;
    // Works back to the clock at the start. In increment mode, 100 s used, 250 s left and 10 moves
    // at 5 s give 100 + 250 - 50 = 300, sent as "level 0 5:0 5". With periods, used plus remaining
    // is the whole period, and the moves made count towards its length.
    int64_t base = clampInt32(periods ? used + remaining : used + remaining - r.movesMade * increment);
    int64_t levelIncrement = periods ? 0 : increment;
    // The clocks are in whole seconds, so a base within one second of the last one counts as
    // unchanged.
    bool same = lastLevel_.base - 1 <= base && base <= lastLevel_.base + 1 && increment == lastLevel_.increment &&
                (!periods || moves == lastLevel_.moves);
    if (!same) {
      // A base one second short of a full minute is rounded up: 299 becomes 300, sent as 5:0.
      if (base % 60 == 59) ++base;
      lastLevel_ = LevelSent{moves, base, levelIncrement};
      std::snprintf(line, sizeof line, "level %lld %lld:%lld %lld\n", static_cast<long long>(moves),
                    static_cast<long long>(base / 60), static_cast<long long>(base % 60),
                    static_cast<long long>(levelIncrement));
      send(line);
    }
    // The engine's clock is in hundredths of a second, so 250 s left become 25000; an overdrawn
    // clock is sent as 0.
    std::snprintf(line, sizeof line, "time %lld\n", static_cast<long long>(clampInt32(remaining * 100)));
    send(line);
    return;
  }
  periodicStatus_.store(true);
  if (analyzeMode_.load()) {
    infiniteAnalysis_.store(true);
    return;
  }
  // A search without a clock gets one too large to matter: 30000 minutes are 180000000 hundredths.
  send("level 10 30000:0 0\n");
  send("time 180000000\n");
  // The level just sent is not recorded, so the next timed think sends its own.
  lastLevel_ = LevelSent();
}

void Adapter::sendPosition(const GameRequest& r) {
  AdapterPosition position;
  // Here 1 means White, as in sideFlag_, the reverse of AdapterPosition::side.
  int side = 1;
  if (r.standardStart) {
    setInitialPosition(position);
  } else {
    bool white = r.whiteToMove != 0;
    setPosition(position, r.board, white ? 0 : 1, 0, 0);
    // The plug-in's own board takes its rights from the placement, while the request's castling
    // bits go to the engine below.
    position.castling = castlingFromPlacement(position);
    bool epPossible = enPassantPossible(position.board, white, r.epSquare);
    if (epPossible) position.epSquare = r.epSquare;
    side = white ? 1 : 0;
    // "edit" changes the pieces but not the turn, so a dummy white move first makes it Black's;
    // the set-up then replaces the board.
    if (!white) {
      send("force\n");
      send("a2a3\n");
    }
    setUpSent_.store(true);
    send("edit\n");
    send("#\n");
    for (int colour : {0, static_cast<int>(kBlackBit)}) {
      if (colour) send("c\n");
      for (int s = 0; s < 64; ++s) {
        uint8_t code = position.board[s];
        if (code == kEmpty || pieceColour(code) != colour) continue;
        send(std::string{kEditLetters[pieceType(code)]} + squareText(s) + "\n");
      }
    }
    // The black pieces were entered last, so this switches the edit colour back to White.
    if (white) send("c\n");
    if (settings_.castleAndEP) {
      static const char* const kRights[4] = {"w00", "w000", "b00", "b000"};
      // Bit i belongs to kRights[i]: castling = 1 sends "castle +w00" and a minus for the other
      // three.
      for (int i = 0; i < 4; ++i) send(std::string("castle ") + ((r.castling >> i) & 1 ? "+" : "-") + kRights[i] + "\n");
      if (epPossible) send("ep " + squareText(r.epSquare) + "\n");
    }
    send(".\n");
  }
  // The count comes from the host and is kept within the request's move array.
  int count = std::clamp<int>(r.moveCount, 0, kRequestMoves);
  bool ponder = settings_.ponderMode && r.ponder != 0 && count > 0;
  send("hard\n");
  if (!ponder) send("easy\n");
  std::string held;
  if (count > 0) {
    // When pondering, the last move is the expected reply: it is played on the plug-in's board but
    // not sent, and side is not flipped for it. With three moves from the start, two are sent,
    // sideFlag_ says White, and gamePosition_ has Black to move.
    int sent = ponder ? count - 1 : count;
    send("force\n");
    for (int i = 0; i < sent; ++i) {
      send(moveText(r.moves[i]) + "\n");
      playMoveCode(position, r.moves[i]);
      side ^= 1;
    }
    if (ponder) {
      held = moveText(r.moves[count - 1]);
      playMoveCode(position, r.moves[count - 1]);
    }
  }
  {
    // An empty text also replaces a move left over from an earlier think.
    std::lock_guard<std::mutex> lock(control_);
    heldMove_ = held;
  }
  sideFlag_.store(side);
  std::lock_guard<std::mutex> lock(positionLock_);
  gamePosition_ = position;
}

void Adapter::think(const GameRequest* request) {
  if (connectionOpen_.load() == 0 || request == nullptr) return;
  // The stop flag is cleared before the think counts as running, so that a
  // stop seen during the think is never wiped out by its start.
  stopRequested_.store(0);
  thinkRunning_.store(1);
  analysisStarted_.store(false);
  setUpSent_.store(false);
  setUpRefused_.store(false);
  const GameRequest& r = *request;
  sendTimeControl(r);
  sendPosition(r);
  clearMainline();
  bool noLegalMove = hasNoLegalMove(gamePosition());
  bool ponderStarted = false;
  if (!stopRequested_.load()) {
    send("post\n");
    send(sideFlag_.load() ? "white\n" : "black\n");
    mainlineSeen_.store(false);
  }
  {
    // Starting is one step against a stop on another thread: either the
    // stop comes first and nothing starts, or it sees the engine busy.
    std::lock_guard<std::mutex> lock(control_);
    if (!stopRequested_.load()) {
      // Busy is set before outputEnded_ is read, because engineGone() takes no lock and writes the
      // two in the opposite order. Either the end is seen here, or its endThink() comes later and
      // clears the flag; the reverse order could leave the think waiting for good.
      engineBusy_.store(true);
      if (noLegalMove || outputEnded_.load() || setUpRefused_.load()) {
        engineBusy_.store(false);
      } else if (analyzeMode_.load() && infiniteAnalysis_.load()) {
        analysisStarted_.store(true);
        send("analyze\n");
      } else if (settings_.ponderMode && r.ponder != 0 && !heldMove_.empty()) {
        send("ponder " + heldMove_ + "\n");
        ponderStarted = true;
      } else {
        send("go\n");
      }
    }
  }
  // These reports wait until control_ is released: the host's callback may stop the think, and
  // stop() takes that lock, which is not recursive.
  if (ponderStarted) {
    showDepth(1, 0);
    showNodes(0, 0);
  }
  // Starting at the full count makes the first pass ask for status at once. Each request uses up
  // one of statusBudget_, and at zero none is sent.
  int passes = kStatusEveryPasses;
  // The wait polls, so the think returns up to about 100 ms after one of these flags changes.
  while (engineBusy_.load() && connectionOpen_.load() && !outputEnded_.load()) {
    ++passes;
    if (periodicStatus_.load() && statusBudget_.load() != 0 && passes >= kStatusEveryPasses) {
      passes = 0;
      statusBudget_.fetch_sub(1);
      send(".\n");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kWaitPassMillis));
  }
  thinkRunning_.store(0);
}

// Hands out a copy, so the caller can search it without holding positionLock_.
AdapterPosition Adapter::gamePosition() {
  std::lock_guard<std::mutex> lock(positionLock_);
  return gamePosition_;
}

}  // namespace calvaro
