// An adapter whose command lines go to a list instead of an engine, with
// every host callback recorded, and helpers to run a think on its own
// thread while the test plays the engine.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adapter/adapter.h"
#include "adapter_fixture.h"

namespace calvaro_test {

using namespace calvaro;

// One Func3 call with the host fields it announced.
inline std::string describeReport(int32_t code, const HostContext& c) {
  std::ostringstream out;
  switch (code) {
    case kNotifyNewSearch:
      out << "new";
      break;
    case kNotifyDepth:
      out << "depth " << c.depth;
      break;
    case kNotifyNodes:
      out << "nodes " << ((static_cast<uint64_t>(c.nodesHigh) << 32) | c.nodesLow);
      break;
    case kNotifyCurrentMove:
      out << "move " << c.moveNumber << "/" << c.moveTotal;
      break;
    case kNotifyMainline:
      out << "line " << c.mainlineScore << " " << c.mainlineTime << ":";
      for (int i = 0; i < c.mainlineCount; ++i) out << " " << text(c.mainline[i]);
      break;
    default:
      out << "code " << code;
  }
  return out.str();
}

struct AdapterSession {
  HostContext context{};
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> sent;
  std::vector<std::string> reports;
  // Called with each line sent, on the sending thread; may answer through
  // adapter.parseEngineLine.
  std::function<void(const std::string&)> engine;
  Adapter adapter{[this](int32_t code, uint32_t, uint32_t, HostContext* c) {
    std::lock_guard<std::mutex> guard(lock);
    reports.push_back(describeReport(code, *c));
  }};
  std::thread thinker;

  ~AdapterSession() {
    if (thinker.joinable()) {
      adapter.parseEngineLine("move a1a1");
      adapter.stop();
      thinker.join();
    }
  }

  int open(const EngineSettings& settings = EngineSettings()) {
    return adapter.connectToSink(&context, settings, [this](const std::string& line) {
      {
        std::lock_guard<std::mutex> guard(lock);
        sent.push_back(line);
      }
      changed.notify_all();
      if (engine) engine(line);
    });
  }

  std::vector<std::string> takeSent() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> lines;
    lines.swap(sent);
    return lines;
  }
  std::vector<std::string> takeReports() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> lines;
    lines.swap(reports);
    return lines;
  }

  // Runs a think that ends by itself (the engine answers at once).
  std::vector<std::string> think(const GameRequest& r) {
    takeSent();
    adapter.think(&r);
    return takeSent();
  }

  // Starts a think on its own thread and waits until `line` has been sent.
  bool startThink(const GameRequest& r, const std::string& line) {
    takeSent();
    thinker = std::thread([this, &r] { adapter.think(&r); });
    return waitSent(line);
  }
  bool waitSent(const std::string& line, int millis = 5000) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(millis), [&] {
      for (const std::string& l : sent)
        if (l == line) return true;
      return false;
    });
  }
  void joinThink() {
    if (thinker.joinable()) thinker.join();
  }
};

// A request from a FEN, or the start flag when `fen` is empty.
inline GameRequest request(const std::string& fen = std::string()) {
  GameRequest r{};
  if (fen.empty()) {
    r.standardStart = 1;
    r.whiteToMove = 1;
    return r;
  }
  std::istringstream in(fen);
  std::string placement, side = "w";
  in >> placement >> side;
  fenBoard(placement, r.board);
  r.whiteToMove = side == "w";
  return r;
}

inline std::vector<std::string> lines(std::initializer_list<const char*> texts) {
  std::vector<std::string> v;
  for (const char* t : texts) v.push_back(std::string(t) + "\n");
  return v;
}

}  // namespace calvaro_test
