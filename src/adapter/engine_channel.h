// The engine program behind the plug-in: where it lies, its settings file,
// the child process with its two pipes, the reader thread that cuts the
// engine's output into lines, the log file, and the shutdown.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"

namespace calvaro {

// Names fixed by the plug-in's own path.  A plug-in file .../sample.eng
// has its engine folder .../sample/ beside it, holding the engine program
// "sample" and the settings file "sample.init".
struct PluginPaths {
  std::string pluginName;    // lower-case file name: captions, default engine name
  std::string engineFolder;  // ends in "/"
  std::string program;
  std::string settingsFile;
};
PluginPaths pluginPathsFor(const std::string& modulePath);

// Texts returned to the host live in 128-byte buffers.
constexpr size_t kHostTextLength = 126;

struct EngineSettings {
  bool analyzeMode = false, ponderMode = false, castleAndEP = false, evaluationWhite = false;
  std::string commandLine;
  std::string author, engine;  // at most kHostTextLength characters
  bool debug = false, logfile = false;
};

// One value of a profile file ("[Section]" lines, then "key=value"
// lines); sections and keys match without regard to case.  Empty when the
// file, the section or the key is missing.
std::string readProfileString(const std::string& path, const std::string& section, const std::string& key);
EngineSettings readEngineSettings(const std::string& path);
// A settings flag is true when its value holds "true" in any case.
bool settingIsTrue(const std::string& value);
// The settings' command line cut into arguments at blanks; double quotes
// group blanks into one argument.  No shell is involved.
std::vector<std::string> splitCommandLine(const std::string& text);

// Cuts a byte stream into lines.  CR LF and LF CR (and longer alternating
// runs) end one line; a line longer than the buffer is cut there and the
// rest of it, up to its line end, is dropped.
class LineSplitter {
 public:
  static constexpr size_t kBufferSize = 4096;
  using LineHandler = std::function<void(const char* line)>;

  void feed(const char* bytes, size_t count, const LineHandler& onLine);
  // The end of the stream: an incomplete last line is handed on once.
  void finish(const LineHandler& onLine);

 private:
  char buffer_[kBufferSize + 1] = {};
  size_t end_ = 0;
  char lastRead_ = 0;       // the last byte read, kept or not
  bool lastKept_ = false;   // whether that byte was kept
  bool skipping_ = false;   // dropping the rest of a cut line
  void emit(size_t length, const LineHandler& onLine);
};

// The engine process and the reader thread.  send() may be called from
// any thread; the line handler runs on the reader thread.
class EngineChannel {
 public:
  using LineHandler = std::function<void(const char* line)>;
  using EndHandler = std::function<void()>;
  // Lines echoed to the debug stream (standard error) and the log file.
  struct Echo {
    bool debug = false;
    bool logfile = false;
  };

  ~EngineChannel();

  // Starts the program in the engine folder with the reader thread; false
  // with the reason in `error`.
  bool start(const PluginPaths& paths, const std::vector<std::string>& args, const Echo& echo, LineHandler onLine,
             EndHandler onEnd, std::string& error);
  // Writes one line (ending in "\n") in one piece; nothing once closed.
  void send(const std::string& line);
  // Stops handing lines on (the reader still drains the pipe).
  void stopParsing() { parsing_.store(false); }
  // Closes the engine's input, waits up to `graceMillis` for the engine to
  // end (then ends it), reaps it, and joins the reader thread.  Called on
  // the reader thread itself (from a line handler) it cannot join: the
  // reader then ends as soon as the handler returns into it, and the thread
  // is joined by the next start(), by waitForReader() or by the destructor.
  void close(int graceMillis);
  // Waits until a reader thread that closed its own channel has ended, so
  // that nothing of it runs on in this object or in its owner.  Returns at
  // once when called on that thread itself, which never waits for itself.
  void waitForReader();
  bool open() const { return open_.load(); }
  // A diagnostic line on the debug stream and in the log, without a line end
  // added.
  void echoText(const std::string& text);

 private:
  void readerLoop();
  void echoLine(const char* line);
  bool onReaderThread() const;

  platform::ChildProcess child_;
  platform::WakePipe wake_;
  // Joinable from start() until joined, on another thread, by close(),
  // waitForReader() or the next start().
  std::thread reader_;
  std::atomic<bool> open_{false};
  std::atomic<bool> parsing_{false};
  std::atomic<bool> readerCloses_{false};
  std::mutex sendLock_;  // the input pipe
  std::mutex echoLock_;  // the log file and the debug stream
  int logFile_ = -1;
  bool debug_ = false;
  LineHandler onLine_;
  EndHandler onEnd_;
  LineSplitter splitter_;
};

}  // namespace calvaro
