// The plug-in end to end: the host program loads build/Calvaro.eng, which
// starts an engine from its engine folder, and prints what the host
// received.  The engines: a scripted fake, deeptolvane7 and Debian's
// fairymax.  Also the plug-in's channel in this process, where its child
// and its reader thread can be watched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <random>
#include <regex>

#include "adapter_session.h"
#include "support/engine_process.h"

using namespace calvaro;
using namespace calvaro_test;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

std::string built(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }
std::string fakeEngine() { return (fs::path(TOLVANE_SOURCE_DIR) / "tests/adapter/fake_engine.sh").string(); }

// Debian's fairymax, run through a script that keeps from it the lines it
// crashes on; empty when fairymax is not installed.
std::string fairymaxPath() {
  for (const char* p : {"/usr/games/fairymax", "/usr/bin/fairymax", "/usr/local/bin/fairymax"})
    if (access(p, X_OK) == 0) return (fs::path(TOLVANE_SOURCE_DIR) / "tests/adapter/fairymax_engine.sh").string();
  return std::string();
}

Lines readLines(const fs::path& path) {
  std::ifstream in(path);
  Lines lines;
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// A host's engines folder holding a copy of the plug-in as Calvaro.eng and
// the engine folder Calvaro/ with the program (a link) and the settings.
struct EnginesFolder {
  TempDirectory root{"calvaro-host"};
  fs::path engines = root.path / "engines";
  fs::path folder = engines / "Calvaro";
  fs::path hostDir = root.path / "host";
  fs::path plugin = engines / "Calvaro.eng";

  EnginesFolder(const std::string& program, const std::string& settings) {
    fs::create_directories(folder);
    fs::create_directories(hostDir);
    fs::copy_file(built("Calvaro.eng"), plugin);
    fs::create_symlink(program, folder / "Calvaro");
    std::ofstream(folder / "Calvaro.init") << settings;
  }

  // Runs the host; its output lines and exit code.
  Lines run(const std::vector<std::string>& args, int& exitCode, int timeoutMs = 20000) {
    EngineProcess host(built("calvaro-host"), args, hostDir.string());
    std::string line;
    Lines out;
    while (host.nextLine(line, timeoutMs)) out.push_back(line);
    exitCode = host.exitCode(timeoutMs);
    return out;
  }
  Lines think(const std::string& fen, int millis, int& exitCode) {
    return run({plugin.string(), fen, std::to_string(millis)}, exitCode);
  }
  Lines analyse(const std::string& fen, int millis, int& exitCode) {
    return run({"--analyze", plugin.string(), fen, std::to_string(millis)}, exitCode);
  }
  Lines received() { return readLines(folder / "received.txt"); }
};

const char* kPawnEnding = "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1";
const char* kMated = "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1";
const char* kRookEnding = "4k3/8/8/8/8/8/4P3/4K2R w K - 0 1";

const char* kLog = "[Parameter]\nLogfile=true\n";
const char* kAnalysis = "[Support]\nAnalyzeMode=true\n";

const Lines kPawnEndingSetUp = {"edit", "#", "Ke1", "Pe2", "c", "Ke8", "c", "."};

Lines concat(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Checks the output of a real engine's think: reports, then a best move
// that the last main line begins with.
void checkEngineThink(const Lines& out, int exitCode) {
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(exitCode, 0) << out.back();
  EXPECT_EQ(out.front(), "new search");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(out.back(), m, std::regex("bestmove ([a-h][1-8][a-h][1-8][qrbn]?)"))) << out.back();
  std::string lastMainline;
  bool depth = false;
  for (const std::string& l : out) {
    if (l.rfind("mainline ", 0) == 0) lastMainline = l;
    if (std::regex_match(l, std::regex("depth [0-9]+"))) depth = true;
  }
  EXPECT_TRUE(depth);
  EXPECT_NE(lastMainline.find(": " + m[1].str()), std::string::npos) << lastMainline;
}

// A think or an analysis (stopped by the host after a second) of a real
// engine.  A run in which the engine answered nothing is repeated a few
// times, with more time: on a loaded machine an engine may not answer within
// a second at its lower priority.
Lines thinkRealEngine(EnginesFolder& f, bool analysis, const char* fen, int& exitCode) {
  const Lines nothing = {"new search", "error: the engine reported no move"};
  Lines out;
  for (int attempt = 0; attempt < 8; ++attempt) {
    int millis = attempt == 0 ? 1000 : 3000;
    out = analysis ? f.analyse(fen, millis, exitCode) : f.think(fen, millis, exitCode);
    if (exitCode != 1 || out != nothing) break;
    std::printf("the engine answered nothing; run %d again\n", attempt + 2);
  }
  return out;
}

// The same, showing the host's output and the plug-in's log on a failure.
void expectEngineThink(const Lines& out, int exitCode, const EnginesFolder& f) {
  checkEngineThink(out, exitCode);
  if (!::testing::Test::HasFailure()) return;
  for (const std::string& l : out) std::printf("host: %s\n", l.c_str());
  for (const std::string& l : readLines(f.folder / "logfile.text")) std::printf("log: %s\n", l.c_str());
}

}  // namespace

TEST(CalvaroHostThreads, ExportsExactlyTheHostsNames) {
  std::string command = "nm -D --defined-only " + built("Calvaro.eng");
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  Lines names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string l = line;
    names.push_back(l.substr(l.rfind(' ') + 1, l.find_last_not_of("\n") - l.rfind(' ')));
  }
  ASSERT_EQ(pclose(pipe), 0);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Lines{"Eng1", "Eng10", "Eng11", "Eng12", "Eng15", "Eng2", "Eng3", "Eng4", "Eng5", "Eng6", "Eng7",
                          "Eng8", "Eng9", "ShowDepth", "ShowMainline", "ShowMove", "ShowNodes"}));
}

TEST(CalvaroHostThreads, FakeEngineTimedThink) {
  EnginesFolder f(fakeEngine(), "[Parameter]\nCommandLine=moves\nLogfile=true\n");
  int code = -1;
  Lines out = f.think(kPawnEnding, 1000, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, (Lines{"new search", "depth 1", "mainline score 20 time 0: e2e4", "depth 5", "nodes 12345",
                        "mainline score 15 time 2: e2e4 e8d7", "bestmove e2e4"}));
  EXPECT_EQ(f.received(), concat({{"vorn", "xboard", "new", "level 1 0:1 0", "time 100"},
                                  kPawnEndingSetUp,
                                  {"hard", "easy", "post", "white", "go", "new", "quit"}}));
  // The engine ran in its folder; the host's directory is untouched.
  EXPECT_TRUE(fs::is_empty(f.hostDir));
  Lines log = readLines(f.folder / "logfile.text");
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[0], "-> vorn");
  EXPECT_NE(std::find(log.begin(), log.end(), "5 15 150 12345 e2e4 e8d7"), log.end());
}

TEST(CalvaroHostThreads, FakeEngineAnalysisEndedByTheHost) {
  EnginesFolder f(fakeEngine(), "[Support]\nAnalyzeMode=true\n[Parameter]\nCommandLine=moves\n");
  int code = -1;
  Lines out = f.analyse(kPawnEnding, 500, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, (Lines{"new search", "depth 6", "nodes 500", "mainline score 30 time 0: e2e3", "nodes 500",
                        "current move 17 of 20", "bestmove e2e3"}));
  EXPECT_EQ(f.received(), concat({{"vorn", "xboard", "new"},
                                  kPawnEndingSetUp,
                                  {"hard", "easy", "post", "white", "analyze", ".", "exit", "new", "quit"}}));
}

TEST(CalvaroHostThreads, FakeEngineMatedPosition) {
  EnginesFolder f(fakeEngine(), "[Parameter]\nCommandLine=moves\n");
  int code = -1;
  Lines out = f.think(kMated, 1000, code);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, (Lines{"new search", "bestmove 0000"}));
  EXPECT_EQ(f.received(), (Lines{"vorn", "xboard", "new", "level 1 0:1 0", "time 100", "force", "a2a3", "edit", "#",
                                 "Kg6", "Qg7", "c", "Kh8", ".", "hard", "easy", "post", "black", "new", "quit"}));
}

TEST(CalvaroHostThreads, EngineThatDiesEndsTheThink) {
  EnginesFolder f(fakeEngine(), "[Parameter]\nCommandLine=dies\n");
  int code = -1;
  auto start = std::chrono::steady_clock::now();
  Lines out = f.think(kPawnEnding, 10000, code);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out.back(), "bestmove e2e4");
}

TEST(CalvaroHostThreads, EngineRefusingTheSetUpReportsNoMoveAtOnce) {
  // The engine answers "edit" with an error and then moves from its own
  // board: no move is taken from it, the log says why, and the think ends
  // long before the host's clock would end it.
  for (bool analysis : {false, true}) {
    EnginesFolder f(fakeEngine(), std::string("[Parameter]\nCommandLine=refuses\nLogfile=true\n") +
                                      (analysis ? kAnalysis : ""));
    int code = -1;
    auto start = std::chrono::steady_clock::now();
    Lines out = analysis ? f.analyse(kPawnEnding, 20000, code) : f.think(kPawnEnding, 20000, code);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << analysis;
    EXPECT_EQ(code, 1) << analysis;
    EXPECT_EQ(out, (Lines{"new search", "error: the engine reported no move"})) << analysis;
    Lines log = readLines(f.folder / "logfile.text");
    EXPECT_NE(std::find(log.begin(), log.end(), "the engine refused the set-up: Illegal move: edit"), log.end())
        << analysis;
  }
}

TEST(CalvaroHostThreads, SilentEngineIsDisconnected) {
  // The engine answers neither the stop nor "quit": the host's stop, then
  // its disconnect, end the think; the engine ends at the end of its input.
  EnginesFolder f(fakeEngine(), "[Parameter]\nCommandLine=silent\n");
  int code = -1;
  Lines out = f.analyse(kPawnEnding, 100, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, (Lines{"new search", "error: the engine reported no move"}));
  Lines sent = f.received();
  ASSERT_GE(sent.size(), 3u);
  // On a loaded machine the host's stop can come before the think has
  // started the engine: then nothing is started and nothing is stopped.
  const bool started = std::find(sent.begin(), sent.end(), "go") != sent.end();
  EXPECT_EQ(Lines(sent.end() - 3, sent.end()), started ? (Lines{"?", "new", "quit"}) : (Lines{"easy", "new", "quit"}));
}

TEST(CalvaroHostThreads, MissingEngineProgram) {
  EnginesFolder f(fakeEngine(), "");
  fs::remove(f.folder / "Calvaro");
  int code = -1;
  Lines out = f.think(kPawnEnding, 100, code);
  EXPECT_EQ(code, 1);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), "error: the plug-in could not start its engine (result 9)");
}

TEST(CalvaroHostThreads, BadArgumentsAreRefusedBeforeTheEngineStarts) {
  EnginesFolder f(fakeEngine(), "[Parameter]\nCommandLine=moves\n");
  const std::string usage = "usage: calvaro-host [--analyze] PLUGIN \"FEN\" MILLISECONDS (1 to 86400000)";
  const std::string plugin = f.plugin.string();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const Case cases[] = {
      {{plugin, kPawnEnding, "99999999999999999999"}, "bad think time: 99999999999999999999; " + usage},
      {{plugin, kPawnEnding, "9223372036854775807"}, "bad think time: 9223372036854775807; " + usage},
      {{plugin, kPawnEnding, "4294967296000"}, "bad think time: 4294967296000; " + usage},
      {{"--analyze", plugin, kPawnEnding, "86400001"}, "bad think time: 86400001; " + usage},
      {{plugin, kPawnEnding, "1000x"}, "bad think time: 1000x; " + usage},
      {{plugin, kPawnEnding, "0"}, "bad think time: 0; " + usage},
      {{plugin, kPawnEnding}, usage},
      {{plugin, "8/8/8/8/8/8/8/8 w - - 0 1", "1000"}, "illegal position (no white king): 8/8/8/8/8/8/8/8 w - - 0 1"},
      {{plugin, "4k3/8/8/8/8/8/8/8 w - - 0 1", "1000"},
       "illegal position (no white king): 4k3/8/8/8/8/8/8/8 w - - 0 1"},
      {{plugin, "8/8/8/8/8/8/8/4K3 b - - 0 1", "1000"},
       "illegal position (no black king): 8/8/8/8/8/8/8/4K3 b - - 0 1"},
      {{plugin, "4k3/8/8/8/8/8/8/3KK3 w - - 0 1", "1000"},
       "illegal position (more than one white king): 4k3/8/8/8/8/8/8/3KK3 w - - 0 1"},
      {{plugin, "4k3/8/8/8/8/8/8/P3K3 w - - 0 1", "1000"},
       "illegal position (a pawn on the first or last rank): 4k3/8/8/8/8/8/8/P3K3 w - - 0 1"},
      {{plugin, "4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1", "1000"},
       "illegal position (the side not to move is in check): 4k3/4Q3/8/8/8/8/8/4K3 w - - 0 1"},
      {{plugin, "4k3/8/8/8/8/8/4P3/4K3 w K - 0 1", "1000"},
       "illegal position (castling rights without their king and rook): 4k3/8/8/8/8/8/4P3/4K3 w K - 0 1"},
      {{plugin, "4k3/8/8/8/8/8/4P3/4K3 w - e6 0 1", "1000"},
       "illegal position (an en passant square that no double step can have left): 4k3/8/8/8/8/8/4P3/4K3 w - e6 0 1"},
      {{plugin, "4k3/8/8/8/8/8/4P3/4K3", "1000"}, "bad FEN: 4k3/8/8/8/8/8/4P3/4K3"},
      {{plugin, "4k3/8/8/8/8/8/4P3/4K3 w X - 0 1", "1000"}, "bad FEN: 4k3/8/8/8/8/8/4P3/4K3 w X - 0 1"},
      {{plugin, "4k3/8/8/8/8/8/4P3/4K3 w - e3x 0 1", "1000"}, "bad FEN: 4k3/8/8/8/8/8/4P3/4K3 w - e3x 0 1"},
  };
  for (const Case& c : cases) {
    int code = 0;
    Lines out = f.run(c.args, code, 10000);
    EXPECT_EQ(out, Lines{"error: " + c.error}) << c.args.back();
    EXPECT_EQ(code, 1) << c.args.back();
  }
  // The engine was never started.
  EXPECT_FALSE(fs::exists(f.folder / "received.txt"));
}

TEST(CalvaroHostThreads, EngineEndedAfterItsGraceTakesItsOwnChildrenAlong) {
  // The engine ignores "quit" and SIGTERM and has started a helper: once
  // its grace has passed, the plug-in ends its whole process group.
  EnginesFolder f(fakeEngine(), "[Parameter]\nCommandLine=forks\n");
  int code = -1;
  Lines out = f.analyse(kPawnEnding, 100, code);
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, (Lines{"new search", "error: the engine reported no move"}));
  pid_t helper = 0;
  std::ifstream(f.folder / "helper.pid") >> helper;
  ASSERT_GT(helper, 0);
  // Ended means gone, or a zombie that nobody has reaped yet.
  auto running = [helper] {
    std::ifstream stat("/proc/" + std::to_string(helper) + "/stat");
    std::string pid, name, state;
    return stat >> pid >> name >> state && name == "(sleep)" && state != "Z";
  };
  for (int i = 0; i < 100 && running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(running());
  if (running()) kill(helper, SIGKILL);
}

TEST(CalvaroHostThreads, DeepTolvaneTimedThink) {
  EnginesFolder f(built("deeptolvane7"), kLog);
  int code = -1;
  Lines out = thinkRealEngine(f, false, kRookEnding, code);
  expectEngineThink(out, code, f);
}

TEST(CalvaroHostThreads, DeepTolvaneAnalysisEndedByTheHost) {
  EnginesFolder f(built("deeptolvane7"), std::string(kAnalysis) + kLog);
  int code = -1;
  Lines out = thinkRealEngine(f, true, kRookEnding, code);
  expectEngineThink(out, code, f);
}

TEST(CalvaroHostThreads, DeepTolvaneMatedPosition) {
  EnginesFolder f(built("deeptolvane7"), "");
  int code = -1;
  EXPECT_EQ(f.think(kMated, 1000, code), (Lines{"new search", "bestmove 0000"}));
  EXPECT_EQ(code, 0);
}

TEST(CalvaroHostThreads, FairymaxTimedAnalysisAndMate) {
  std::string fairymax = fairymaxPath();
  if (fairymax.empty()) GTEST_SKIP() << "fairymax is not installed (apt-get install fairymax); test skipped";
  {
    EnginesFolder f(fairymax, kLog);
    int code = -1;
    Lines out = thinkRealEngine(f, false, kRookEnding, code);
    expectEngineThink(out, code, f);
    EXPECT_EQ(f.think(kMated, 1000, code), (Lines{"new search", "bestmove 0000"}));
    EXPECT_EQ(code, 0);
  }
  EnginesFolder f(fairymax, std::string(kAnalysis) + kLog);
  int code = -1;
  Lines out = thinkRealEngine(f, true, kRookEnding, code);
  expectEngineThink(out, code, f);
}

namespace {

// The plug-in's channel inside this process, for a fake engine.
struct InProcess : AdapterSession {
  TempDirectory root{"calvaro-channel"};
  fs::path folder = root.path / "Fake";
  explicit InProcess(const std::string& settings) {
    fs::create_directories(folder);
    fs::create_symlink(fakeEngine(), folder / "Fake");
    std::ofstream(folder / "Fake.init") << settings;
    adapter.attach((root.path / "Fake.eng").string());
  }
};

int threadCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

// A joined thread may stay listed in /proc for a moment on its way out of
// the kernel: the counts wait for the listing to follow.
constexpr auto kThreadGoneWithin = std::chrono::seconds(10);

// The process's threads once a first thread (which lets a sanitizer start
// its own helper thread now) has been joined and has left the listing.
int threadsAtRest() {
  std::atomic<pid_t> tid{0};
  std::thread([&] { tid = static_cast<pid_t>(syscall(SYS_gettid)); }).join();
  const fs::path entry = fs::path("/proc/self/task") / std::to_string(tid.load());
  const auto deadline = std::chrono::steady_clock::now() + kThreadGoneWithin;
  while (fs::exists(entry) && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  return threadCount();
}

// The thread count once it has come down to `expected` (or the count then,
// when it has not within the limit).
int threadCountBackTo(int expected) {
  const auto deadline = std::chrono::steady_clock::now() + kThreadGoneWithin;
  int n = threadCount();
  while (n > expected && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
    n = threadCount();
  }
  return n;
}

bool noChildLeft() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

}  // namespace

TEST(AdapterThreads, DisconnectReapsTheEngineAndJoinsTheReader) {
  const int threadsBefore = threadsAtRest();
  InProcess p("[Parameter]\nCommandLine=moves\n");
  ASSERT_EQ(p.adapter.connect(&p.context, 77), kConnected);
  EXPECT_EQ(p.context.connectArgument, 77u);
  EXPECT_EQ(p.adapter.connect(&p.context, 0), kRefused);
  GameRequest r = request("4k3/8/8/8/8/8/4P3/4K3 w");
  r.timeMode = kModeIncrement;
  r.remainingSeconds = 10;
  p.adapter.think(&r);
  EXPECT_EQ(p.takeReports().back(), "line 15 2: e2e4 e8d7");
  p.adapter.disconnect();
  EXPECT_TRUE(noChildLeft());
  EXPECT_EQ(threadCountBackTo(threadsBefore), threadsBefore);
}

TEST(AdapterThreads, DeadEngineEndsTheThinkAndWritesDoNotKill) {
  // The default action of SIGPIPE would end this test program.
  signal(SIGPIPE, SIG_DFL);
  InProcess p("[Parameter]\nCommandLine=dies\n");
  ASSERT_EQ(p.adapter.connect(&p.context, 0), kConnected);
  GameRequest r = request();
  p.adapter.think(&r);  // ends when the engine's output ends
  // More lines to the dead engine, then the shutdown.
  p.adapter.think(&r);
  p.adapter.reset();
  p.adapter.disconnect();
  EXPECT_TRUE(noChildLeft());
  signal(SIGPIPE, SIG_IGN);
}

TEST(AdapterThreads, DisconnectDuringAThinkEndsIt) {
  InProcess p("[Parameter]\nCommandLine=silent\n");
  ASSERT_EQ(p.adapter.connect(&p.context, 0), kConnected);
  GameRequest r = request();
  std::thread thinker([&] { p.adapter.think(&r); });
  while (!p.adapter.engineBusy()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  p.adapter.disconnect();
  thinker.join();
  EXPECT_EQ(p.adapter.thinking(), 0);
  EXPECT_TRUE(noChildLeft());
}

TEST(AdapterThreads, EngineIgnoringQuitIsEndedAfterItsGrace) {
  InProcess p("[Parameter]\nCommandLine=stubborn\n");
  ASSERT_EQ(p.adapter.connect(&p.context, 0), kConnected);
  auto start = std::chrono::steady_clock::now();
  p.adapter.disconnect();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(noChildLeft());
}

TEST(AdapterThreads, StopRacingTheStartIsNeverLost) {
  // The stop comes at any moment of the think's start sequence; every
  // think ends.
  std::mt19937 random(20);
  for (int round = 0; round < 20; ++round) {
    AdapterSession s;
    EngineSettings settings;
    settings.analyzeMode = round % 2 == 0;
    s.engine = [&s](const std::string& line) {
      if (line == "?\n") s.adapter.parseEngineLine("move e2e4");
    };
    s.open(settings);
    GameRequest r = request();
    auto thinking = std::async(std::launch::async, [&] { s.adapter.think(&r); });
    while (!s.adapter.thinking() && thinking.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
      std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 60));
    s.adapter.stop();
    if (thinking.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
      ADD_FAILURE() << "the stop was lost in round " << round;
      s.adapter.disconnect();
    }
  }
}

TEST(AdapterThreads, ReportsFromBothThreads) {
  // Host-thread Show exports while the reader reports thinking lines.
  AdapterSession s;
  s.open();
  GameRequest r = request();
  r.timeMode = kModeIncrement;
  r.remainingSeconds = 60;
  ASSERT_TRUE(s.startThink(r, "go\n"));
  std::thread reader([&] {
    for (int d = 1; d <= 200; ++d) s.adapter.parseEngineLine((std::to_string(d) + " 10 5 1000 e2e4 e7e5").c_str());
  });
  for (int i = 0; i < 200; ++i) {
    s.adapter.showNodes(static_cast<uint32_t>(i), 0);
    s.adapter.showMove(0, static_cast<uint16_t>(i % 20), 20);
  }
  reader.join();
  s.adapter.parseEngineLine("move e2e4");
  s.joinThink();
  EXPECT_EQ(s.context.depth, 200);
}

TEST(AdapterThreads, DisconnectFromTheHostsCallback) {
  // A host that closes the connection inside Func3, on the reader thread,
  // and stays a while in its callback after that: a new connection works
  // (it keeps its own pipes), and the end of the plug-in's object waits for
  // the reader to leave it, so that no reader runs on in freed memory.
  const int threadsBefore = threadsAtRest();
  TempDirectory root("calvaro-callback");
  fs::create_directories(root.path / "Fake");
  fs::create_symlink(fakeEngine(), root.path / "Fake" / "Fake");
  std::ofstream(root.path / "Fake" / "Fake.init") << "[Parameter]\nCommandLine=moves\n";
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    bool armed = false;     // the next main line closes the connection
    bool released = false;  // the callback may return
    bool left = false;      // the callback has returned from its wait
    void set(bool Shared::*flag, bool value) {
      {
        std::lock_guard<std::mutex> guard(lock);
        this->*flag = value;
      }
      changed.notify_all();
    }
    bool get(bool Shared::*flag) {
      std::lock_guard<std::mutex> guard(lock);
      return this->*flag;
    }
  };
  // The host's object owning the plug-in: it lets its callback return as it
  // begins to destroy the plug-in.
  struct Host {
    std::shared_ptr<Shared> shared;
    Adapter adapter;
    Host(std::shared_ptr<Shared> s, HostNotifier notifier) : shared(std::move(s)), adapter(std::move(notifier)) {}
    ~Host() { shared->set(&Shared::released, true); }
  };
  auto shared = std::make_shared<Shared>();
  Host* self = nullptr;
  auto host = std::make_unique<Host>(shared, [shared, &self](int32_t code, uint32_t, uint32_t, HostContext*) {
    if (code != kNotifyMainline) return;
    std::shared_ptr<Shared> s = shared;  // the closure may not outlive the plug-in
    {
      std::lock_guard<std::mutex> guard(s->lock);
      if (!s->armed) return;
      s->armed = false;
    }
    self->adapter.disconnect();
    {
      std::unique_lock<std::mutex> guard(s->lock);
      s->changed.wait(guard, [&] { return s->released; });
      s->released = false;
    }
    // Still busy here while the host goes on.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s->set(&Shared::left, true);
  });
  self = host.get();
  Adapter& adapter = host->adapter;
  adapter.attach((root.path / "Fake.eng").string());
  HostContext context{};
  GameRequest r = request();
  // A think whose first main line makes the callback close the connection.
  auto thinkUntilClosed = [&] {
    shared->set(&Shared::left, false);
    shared->set(&Shared::armed, true);
    std::thread thinker([&] { adapter.think(&r); });
    thinker.join();  // ends once the callback has closed the connection
    EXPECT_FALSE(shared->get(&Shared::armed));
    EXPECT_EQ(adapter.connected(), 0);
  };
  ASSERT_EQ(adapter.connect(&context, 0), kConnected);
  thinkUntilClosed();
  shared->set(&Shared::released, true);
  // A new connection, while the reader of the closed one may still be on
  // its way out, thinks as the first did.
  ASSERT_EQ(adapter.connect(&context, 0), kConnected);
  thinkUntilClosed();
  host.reset();
  EXPECT_TRUE(shared->get(&Shared::left));
  EXPECT_EQ(threadCountBackTo(threadsBefore), threadsBefore);
  EXPECT_TRUE(noChildLeft());
}
