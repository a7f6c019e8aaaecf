// The files every edition reads and writes, through the real programs:
// things that are no file in their place never hold the engine, damaged
// learning is never thrown away, a rewrite on a full disk leaves the old
// file, a failed append is said once, settings values are held in range,
// and only a regular file is a table file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "board/board.h"
#include "book/book.h"
#include "support/engine_process.h"
#include "support/file_size_limit.h"

namespace {

namespace fs = std::filesystem;

std::string program(const std::string& name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

std::string fileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Edition {
  const char* program;
  const char* settingsFile;
};
const Edition kEditions[] = {
    {"deeptolvane7", "deeptolvane7wb.res"}, {"tolvane6", "tolvane60wb.res"}, {"tolvane4", "tolvane.res"}};

struct Files : ::testing::Test {
  TempDirectory dir{"tolvane-files"};
  std::unique_ptr<EngineProcess> engine;
  void start(const std::string& name, std::vector<std::string> args = {"xboard"}) {
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
  }
  fs::path path(const std::string& name) const { return dir.path / name; }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path(name), std::ios::binary) << text;
  }
  void clear() {
    for (auto& entry : fs::directory_iterator(dir.path)) fs::remove_all(entry.path());
  }
  size_t printedCount(const std::string& text) const {
    size_t n = 0;
    for (const std::string& l : engine->transcript()) n += l.find(text) != std::string::npos;
    return n;
  }
  // Quits and waits; true when the program ended with exit code 0 in time.
  bool quits(int millis = 8000) {
    engine->send("quit");
    return engine->exitCode(millis) == 0;
  }
};

// What can stand where a file is expected.
enum class Stand { Fifo, EndlessDevice, Oversized };
const char* standName(Stand s) {
  return s == Stand::Fifo ? "FIFO" : s == Stand::EndlessDevice ? "link to /dev/zero" : "oversized file";
}
void place(const fs::path& where, Stand s) {
  if (s == Stand::Fifo) {
    ASSERT_EQ(::mkfifo(where.c_str(), 0644), 0);
  }
  if (s == Stand::EndlessDevice) fs::create_symlink("/dev/zero", where);
  if (s == Stand::Oversized) {
    std::ofstream out(where);
    for (int i = 0; i < 20000; ++i) out << "REVERSE 0 and a comment line\n";  // 600 KB
  }
}

TEST_F(Files, NoSettingsFileHoldsTheEngine) {
  for (const Edition& e : kEditions)
    for (Stand s : {Stand::Fifo, Stand::EndlessDevice, Stand::Oversized}) {
      clear();
      place(path(e.settingsFile), s);
      start(e.program);
      EXPECT_TRUE(quits()) << e.program << " " << standName(s);
      EXPECT_GE(printedCount(e.settingsFile), 1u) << e.program << " " << standName(s);
    }
  // The oldest build writes its settings back only over a file it read
  // whole: the oversized file of the last run is still there.
  EXPECT_TRUE(fs::is_regular_file(path("tolvane.res")));
  EXPECT_GT(fs::file_size(path("tolvane.res")), 500000u);
}

TEST_F(Files, NoLearningFileHoldsTheEngine) {
  struct Case {
    const char* program;
    const char* file;
    Stand stand;
  } cases[] = {{"deeptolvane7", "book.lrn", Stand::Fifo}, {"tolvane6", "book.lrn", Stand::Fifo},
               {"tolvane4", "book.lrn", Stand::Fifo},     {"deeptolvane7", "book.lrn", Stand::EndlessDevice},
               {"deeptolvane7", "pos.lrn", Stand::Fifo},  {"deeptolvane7", "pos.lrn", Stand::EndlessDevice}};
  for (const Case& c : cases) {
    clear();
    place(path(c.file), c.stand);
    start(c.program);
    engine->send("new");
    EXPECT_TRUE(quits()) << c.program << " " << c.file << " " << standName(c.stand);
    EXPECT_GE(printedCount(c.file), 1u) << c.program << " " << c.file;
    // Never replaced by a file of what was (not) read.
    EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(path(c.file)))) << c.program << " " << c.file;
  }
}

TEST_F(Files, DamagedBookLearningStaysAsItWas) {
  std::string many = "50001\n";
  for (int i = 0; i < 50001; ++i) many += std::to_string(i) + " 12 28 1 0\n";
  const std::string damaged[] = {"3\n111 12 28 5 2\nXX bad\n333 1 18 -3 1\n",  // a line that is no entry
                                 "1\n111 12 28 5 2\n333 1 18 -3 1\n",          // more lines than the count
                                 many};                                        // more than the table holds
  for (const Edition& e : kEditions)
    for (const std::string& text : damaged) {
      clear();
      write("book.lrn", text);
      start(e.program);
      engine->send("new");
      EXPECT_TRUE(quits()) << e.program;
      // (Compared whole without a diff: the large file makes a slow one.)
      EXPECT_TRUE(fileText(path("book.lrn")) == text) << e.program << " " << text.substr(0, 20);
      EXPECT_GE(printedCount("book.lrn"), 2u) << e.program;  // on reading and on each save refused
    }
}

TEST_F(Files, RewriteOnAFullDiskKeepsTheOldFile) {
  const std::string learning = "4\n1 12 28 1 0\n2 12 28 0 3\n3 6 21 -2 0\n4 1 18 5 0\n";
  // The book: the weight edit rewrites it whole.
  initBoardTables();
  ensureMainContext();
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  const uint32_t startKey = bookKey(mainContext().pos.board);
  for (const char* name : {"deeptolvane7", "tolvane6"}) {
    clear();
    write("book.lrn", learning);
    ASSERT_TRUE(writeBookFile(path("OPBKS.DAT").string(),
                              {{startKey, E2, E4, 5}, {startKey, D2, D4, 5}, {startKey ^ 1u, 1, 2, 1},
                               {startKey ^ 2u, 1, 2, 1}}));
    const std::string bookBefore = fileText(path("OPBKS.DAT"));
    {
      FileSizeLimit full(20);
      start(name, {"xboard", "force"});
    }
    engine->send("m e2e4t");
    engine->send("new");
    EXPECT_TRUE(quits()) << name;
    EXPECT_EQ(fileText(path("book.lrn")), learning) << name;
    EXPECT_EQ(fileText(path("OPBKS.DAT")), bookBefore) << name;
    EXPECT_GE(printedCount("cannot write book.lrn"), 1u) << name;
    EXPECT_EQ(printedCount("cannot write OPBKS.DAT"), 1u) << name;
    // Nothing half written is left beside them.
    for (auto& entry : fs::directory_iterator(dir.path))
      EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << name;
  }
}

TEST_F(Files, AFailedAppendIsSaidOnce) {
  // The log and the weight file on a full device.
  initBoardTables();
  ensureMainContext();
  ASSERT_TRUE(parseFen(&mainContext(), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"));
  const uint32_t startKey = bookKey(mainContext().pos.board);
  ASSERT_TRUE(writeBookFile(path("OPBKS.DAT").string(), {{startKey, E2, E4, 5}, {startKey ^ 1u, 1, 2, 1}}));
  fs::create_symlink("/dev/full", path("tolvane.log"));
  fs::create_symlink("/dev/full", path("weight.txt"));
  start("deeptolvane7", {"xboard", "force"});
  for (const char* line : {"score", "m e2e4t", "score", "m e2e4s", "xscore"}) engine->send(line);
  EXPECT_TRUE(quits());
  EXPECT_EQ(printedCount("cannot append to tolvane.log"), 1u);
  EXPECT_EQ(printedCount("cannot append to weight.txt"), 1u);

  // Position learning on a full disk: no line is torn, the failure is said once.
  fs::remove(path("OPBKS.DAT"));
  {
    FileSizeLimit full(30);  // less than one record
    start("deeptolvane7", {});
  }
  engine->send("position startpos");
  engine->send("go depth 2");
  EXPECT_FALSE(engine->waitForPrefix("bestmove").empty());
  engine->send("position startpos moves e2e4 e7e5");
  engine->send("go depth 2");
  EXPECT_FALSE(engine->waitForPrefix("bestmove").empty());
  EXPECT_TRUE(quits());
  EXPECT_EQ(printedCount("cannot append to pos.lrn"), 1u);
  EXPECT_EQ(fileText(path("pos.lrn")), "");
}

TEST_F(Files, TheGameListingIsRewrittenWholeOrNotAtAll) {
  const std::string old = "an old listing\n";
  enum class Place { File, Fifo, FullDevice, FullDisk };
  for (const Edition& e : kEditions)
    for (Place p : {Place::File, Place::Fifo, Place::FullDevice, Place::FullDisk}) {
      const std::string what = std::string(e.program) + " " + std::to_string(static_cast<int>(p));
      clear();
      if (p == Place::Fifo) {
        ASSERT_EQ(::mkfifo(path("game.lis").c_str(), 0644), 0);
      } else if (p == Place::FullDevice) {
        fs::create_symlink("/dev/full", path("game.lis"));
      } else {
        write("game.lis", old);
      }
      {
        std::unique_ptr<FileSizeLimit> full;
        if (p == Place::FullDisk) full = std::make_unique<FileSizeLimit>(20);  // less than the tags
        start(e.program, {"xboard", "force"});
      }
      for (const char* line : {"e2e4", "e7e5", "g1f3", "listgame"}) engine->send(line);
      // A program held by the listing reads no "quit".
      EXPECT_TRUE(quits()) << what;
      if (p == Place::File) {
        const std::string listing = fileText(path("game.lis"));
        EXPECT_EQ(listing.rfind("[Event X]\n[Site X]\n[Date \"", 0), 0u) << what << "\n" << listing;
        EXPECT_NE(listing.find("[Result X]\n1. e4 e5 2. Nf3 \n"), std::string::npos) << what << "\n" << listing;
        EXPECT_EQ(printedCount("game.lis"), 0u) << what;
        continue;
      }
      EXPECT_EQ(printedCount("cannot write game.lis"), 1u) << what;
      // What stood there stands still.
      EXPECT_EQ(fs::is_fifo(path("game.lis")), p == Place::Fifo) << what;
      EXPECT_EQ(fs::is_symlink(path("game.lis")), p == Place::FullDevice) << what;
      if (p == Place::FullDisk) {
        EXPECT_EQ(fileText(path("game.lis")), old) << what;
      }
      // Nothing half written is left beside it.
      for (auto& entry : fs::directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find("tmp"), std::string::npos) << what;
    }
}

TEST_F(Files, SettingsValuesAreHeldInRange) {
  // tolvane6's STYLE is the material weight: far out of range it is held at
  // the top of its range, and the evaluation is that of the top value.
  auto dump = [&](const char* style) {
    clear();
    write("tolvane60wb.res", std::string("STYLE ") + style + "\n");
    start("tolvane6");
    engine->send("setboard 4k3/8/8/8/8/8/8/QQQQK3 w - - 0 1");
    engine->send("score");
    EXPECT_TRUE(quits()) << style;
    std::ifstream log(path("tolvane.log"));
    std::string first;
    std::getline(log, first);
    return first;
  };
  const std::string held = dump("99999999");
  EXPECT_EQ(printedCount("STYLE 99999999"), 1u);
  const std::string top = dump("40");
  EXPECT_EQ(printedCount("STYLE"), 0u);
  EXPECT_FALSE(top.empty());
  EXPECT_EQ(held, top);
}

TEST_F(Files, EveryKeyIsHeldToItsCommandsRange) {
  // Sizes out of range are said like any other value; those in range are
  // taken without a word.
  struct Case {
    const Edition& edition;
    const char* line;
    const char* message;  // nullptr: none
  };
  const Edition &seven = kEditions[0], &six = kEditions[1], &four = kEditions[2];
  const Case cases[] = {
      {seven, "TBCACHE -5", "TBCACHE -5 is outside 0 to 1000000000; 0 is used"},
      {seven, "HASH 999999", "HASH 999999 is outside 4 to 1600; 1600 is used"},
      {seven, "HASH -1", "HASH -1 is outside 4 to 1600; 4 is used"},
      {six, "TBCACHE -5", "TBCACHE -5 is outside 0 to 1000000000; 0 is used"},
      {six, "HASH 999999", "HASH 999999 is outside 4 to 1600; 1600 is used"},
      {four, "HASH -3", "HASH -3 is outside 0 to 26; 0 is used"},
      {four, "TBCACHE -5", "TBCACHE -5 is outside 0 to 2147483647; 0 is used"},
      {seven, "HASH 100", nullptr},
      {six, "TBCACHE 32", nullptr},
      {four, "HASH 15", nullptr},
  };
  for (const Case& c : cases) {
    clear();
    write(c.edition.settingsFile, std::string(c.line) + "\n");
    start(c.edition.program);
    // HASH held at its top allocates the largest tables (1.6 GB): seconds
    // under the sanitizers on a busy machine, so the wait is longer.
    EXPECT_TRUE(quits(60000)) << c.edition.program << ": " << c.line;
    if (c.message) {
      EXPECT_EQ(printedCount(std::string(c.edition.settingsFile) + ": " + c.message), 1u)
          << c.edition.program << ": " << c.line;
    } else {
      EXPECT_EQ(printedCount(" is outside "), 0u) << c.edition.program << ": " << c.line;
    }
  }
}

TEST_F(Files, OnlyARegularFileIsATableFile) {
  for (const char* what : {"FIFO", "directory"}) {
    clear();
    if (!std::strcmp(what, "FIFO")) {
      ASSERT_EQ(::mkfifo(path("kqk.nbw").c_str(), 0644), 0);
    } else {
      fs::create_directory(path("kqk.nbw"));
    }
    start("deeptolvane7", {});
    engine->send("uci");
    engine->send("setoption name NalimovPath value " + dir.path.string());
    engine->send("setoption name NalimovCache value 8");
    engine->send("isready");
    EXPECT_EQ(engine->waitForPrefix("readyok", 8000), "readyok") << what;
    EXPECT_TRUE(quits()) << what;
    EXPECT_EQ(printedCount("***"), 0u) << what;
  }
}

}  // namespace
