// The plug-in: one connection to a WinBoard engine at a time, the think
// requests of the host turned into command lines, and the engine's output
// turned into the host's search information.
//
// Threads: the host calls in on its own threads (a think blocks one of
// them while another may stop it); the channel's reader thread parses the
// engine's output.  Flags are atomics.  Three locks, always taken in this
// order when nested: `control_` (starting and stopping a think, the move
// held back for pondering), `reports_` (the host record, the last main
// line and the callback), `positionLock_` (the replayed game position).
// The host's callback runs under `reports_`; it may stop the think but
// must not call the Show exports of another thread's report.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "adapter/adapter_position.h"
#include "adapter/engine_channel.h"
#include "adapter/host_records.h"

namespace calvaro {

// The host's callback, Func3: code, the word at 0x10, the word at 0x08,
// the record's address.
using HostNotifier = std::function<void(int32_t code, uint32_t second, uint32_t third, HostContext* context)>;
// Where command lines go instead of an engine process (tests).
using LineSink = std::function<void(const std::string& line)>;

constexpr int kConnected = 0, kRefused = 1, kEngineFailed = 9;
constexpr int kMainlineRoom = 128;

class Adapter {
 public:
  explicit Adapter(HostNotifier notifier) : notifier_(std::move(notifier)) { clearPosition(gamePosition_); }
  // A reader thread that the host's callback disconnected from is waited
  // for before any member goes: it still runs in them on its way out.
  ~Adapter() {
    disconnect();
    channel_.waitForReader();
  }

  // Fixes the plug-in's paths from its own file's path.
  void attach(const std::string& modulePath);
  const PluginPaths& paths() const { return paths_; }

  int connect(HostContext* context, uint32_t sixthArgument);  // Eng1
  // Eng1 with the command lines going to `sink` and no process (tests).
  int connectToSink(HostContext* context, const EngineSettings& settings, LineSink sink);
  void disconnect();                    // Eng2
  void stop();                          // Eng3
  int thinking() const { return thinkRunning_.load(); }      // Eng4
  int connected() const { return connectionOpen_.load(); }   // Eng5
  const char* author();                 // Eng6
  const char* engineName();             // Eng7
  void think(const GameRequest* request);  // Eng9
  void ponderHit();                     // Eng10
  void reset();                         // Eng15

  void showNodes(uint32_t low, uint32_t high);
  void showDepth(int32_t depth, uint16_t second);
  void showMove(uint16_t first, uint16_t number, uint16_t total);
  void showMainline(const MoveCode* moves, int32_t count, int16_t score);

  // One line of the engine's output, on the reader thread.
  void parseEngineLine(const char* line);
  void reportMainline(const char* text, int score, int time);

  // For tests: the position the engine has been given.
  AdapterPosition gamePosition();
  bool analyzeMode() const { return analyzeMode_.load(); }
  bool engineBusy() const { return engineBusy_.load(); }

 private:
  struct Mainline {
    MoveCode moves[kHostMainlineMoves] = {};
    int count = 0;
    int score = 0;
    int time = 0;
  };
  struct LevelSent {
    int64_t moves = -1, base = -1, increment = -1;
  };

  int beginConnect(HostContext* context);
  void takeSettings(const EngineSettings& settings);
  void finishConnect(HostContext* context, uint32_t sixthArgument);
  void send(const std::string& line);
  void sendTimeControl(const GameRequest& r);
  void sendPosition(const GameRequest& r);
  void clearMainline();
  void notify(int32_t code);
  bool mainlineDiffers(const MoveCode* moves) const;
  void endThink() { engineBusy_.store(false); }
  // The engine's output has ended: no think can be answered any more.
  void engineGone() {
    outputEnded_.store(true);
    endThink();
  }
  void echoDiagnostic(const std::string& text);
  // The engine has answered a set-up line with an error (reader thread).
  void setUpRefused(const char* line);

  HostNotifier notifier_;
  PluginPaths paths_;
  EngineSettings settings_;
  EngineChannel channel_;
  LineSink sink_;

  std::atomic<int> connectionOpen_{0};
  std::atomic<int> thinkRunning_{0};
  std::atomic<int> stopRequested_{0};
  std::atomic<int> engineBusy_{0};
  std::atomic<int> reportedDepth_{0};
  std::atomic<bool> analyzeMode_{false};
  std::atomic<bool> infiniteAnalysis_{false};
  std::atomic<bool> periodicStatus_{false};
  std::atomic<int> statusBudget_{1};
  std::atomic<int> sideFlag_{1};
  std::atomic<bool> mainlineSeen_{false};
  // The think was started with "analyze": stopping it ends the wait even
  // when the engine has refused analysis meanwhile.
  std::atomic<bool> analysisStarted_{false};
  std::atomic<bool> outputEnded_{false};
  // This think has sent a set-up ("edit"), and the engine has refused it:
  // the engine plays on a board of its own, so nothing it says is reported
  // until the next think.
  std::atomic<bool> setUpSent_{false};
  std::atomic<bool> setUpRefused_{false};
  // A refused think had already started the engine, which was told to move
  // at once: its move is still to come and is dropped when it does, in the
  // next think too.
  std::atomic<bool> staleMoveOwed_{false};

  std::mutex control_;
  std::string heldMove_;  // under control_
  LevelSent lastLevel_;   // host's think thread only

  std::recursive_mutex reports_;
  HostContext* context_ = nullptr;  // under reports_
  Mainline lastMainline_;           // under reports_

  std::mutex positionLock_;
  AdapterPosition gamePosition_;

  char authorText_[128] = {};
  char engineText_[128] = {};
};

}  // namespace calvaro
