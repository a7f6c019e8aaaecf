// The EPD command set through the real tolvane6: a test run of the
// analyzer, the file jobs, and the pipe-file slave mode against a referee
// file written in advance (the engine answers each request as it reads it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "support/engine_process.h"

namespace {

namespace fs = std::filesystem;

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

// Members are destroyed in reverse order, so the engine object goes before the directory it runs
// in. Each test gets its own fixture, hence its own directory, and fixed names such as "out.epd"
// cannot meet between tests.
struct EpdTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-epd"};
  std::unique_ptr<EngineProcess> engine;
  // Without a dialect the program starts in UCI, as a GUI starts it that
  // gives it no argument.
  void start(const char* name, const char* dialect = "xboard") {
    std::vector<std::string> args;
    if (dialect) args.push_back(dialect);
    // The new process is constructed before the assignment destroys the old one. A test that
    // starts a second engine therefore sends "quit" and reads the exit code of the first, so that
    // two never share the directory.
    engine = std::make_unique<EngineProcess>(program(name), args, dir.path.string());
  }
  // Sends the line, then "epdshow", whose position line ends what the line
  // printed; those lines.
  std::vector<std::string> run(const std::string& line) {
    engine->send(line);
    engine->send("epdshow");
    // A position line is known by its seven slashes, the separators of eight ranks, so the wait
    // ends whatever position the command left. Any other line with exactly seven slashes would end
    // it too early.
    return engine->linesUntil([](const std::string& l) { return std::count(l.begin(), l.end(), '/') == 7; });
  }
  // A file that is missing reads as an empty string, the same as an empty file, so a test for
  // absence must ask fs::exists instead.
  std::string text(const std::string& name) const {
    std::ifstream in(dir.path / name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream is closed at the end of the statement, so the content is in the file
  // before an engine is told to read it. An existing file is replaced.
  void write(const std::string& name, const std::string& content) const { std::ofstream(dir.path / name) << content; }
  // Finds the game file by its extension, since the tests do not fix its name. With several such
  // files the directory order would decide, so the callers count on there being one; with none the
  // result is empty.
  std::string gameFile() const {
    for (const auto& e : fs::directory_iterator(dir.path))
      if (e.path().extension() == ".pgn") return e.path().filename().string();
    return "";
  }
};

TEST_F(EpdTranscript, AnalyzerFindsTheMateInTwoAndScoresIt) {
  write("m2.epd", "kbK5/pp6/1P6/8/8/8/8/R7 w - - bm Ra6; id \"m2\";\n");
  start("tolvane6");
  engine->send("sd 5");
  engine->send("epdtest");  // the two file names follow on the next lines
  engine->send("m2.epd");
  engine->send("out.epd");
  // The wait is for the prefix and the comparison is of the whole line, so a wrong number or move
  // shows as a mismatch with the text that was really printed.
  EXPECT_EQ(engine->waitForPrefix("Record #"), "Record #   1");
  EXPECT_EQ(engine->waitForPrefix("Sol."), "Sol.        Ra6");
  EXPECT_EQ(engine->waitForPrefix("Title"), "Title             m2");
  EXPECT_EQ(engine->waitForPrefix("total: "), "total: 1");
  EXPECT_EQ(engine->waitForPrefix("solve: "), "solve: 1   solve percent: 100.00");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  const std::string out = text("out.epd");
  // The node count after "acn" and what follows "DTime=5/" vary from run to run, so the record is
  // checked in two pieces around them.
  EXPECT_NE(out.find("kbK5/pp6/1P6/8/8/8/8/R7 w - - acd 5; acn "), std::string::npos) << out;
  // The line Ra6 bxa6 b7# is three plies long, and EPD scores a forced mate as 32767 less its
  // plies: 32767 - 3 = 32764.
  EXPECT_NE(out.find("; bm Ra6; ce 32764; id \"m2\"; pv Ra6 bxa6 b7#; c0 \"DTime=5/"), std::string::npos) << out;
}

TEST_F(EpdTranscript, CommandsAreNamedOnlyInTolvane6) {
  start("deeptolvane7");
  engine->send("epdshow");
  engine->send("sd 1");
  engine->send("go");
  // The move shows that the program has read past "epdshow" and still plays; without this wait, a
  // missing position line could merely mean that the command had not been reached.
  EXPECT_FALSE(engine->waitForPrefix("move ").empty());
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  // The whole transcript is searched after the exit, so a position line printed late would be
  // caught as well.
  for (const std::string& l : engine->transcript()) EXPECT_EQ(l.find("rnbqkbnr/"), std::string::npos) << l;
  start("tolvane6");
  engine->send("epdshow");
  EXPECT_EQ(engine->waitForPrefix("rnbqkbnr/"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -");
  // The directory holds no such file, so the command is known here but fails, which gives a fault
  // line and leaves the program running.
  engine->send("epdload nothing.epd 1");
  EXPECT_EQ(engine->waitForPrefix("EG fault"), "EG fault: a problem occurred during epdload processing");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
}

// Ends in a space so that operations can be appended directly to make a full record.
const char* const kInitial = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ";

TEST_F(EpdTranscript, SlaveModeForcedReplyAndMate) {
  // Two games in one connection. "execute" only plays the given move, for either side, while
  // "respond" plays it and asks for an answer. The requests carry the initial position throughout,
  // yet the expected replies carry the position reached, so the engine must follow the moves and
  // not the position field.
  std::string referee;
  for (const char* request :
       {"refcom reset;", "refcom execute; sm e4;", "refcom execute; sm f6;", "refcom respond; sm Qh5+;",
        "refcom inform; ptp Event \"Forced\" Result \"*\";", "refcom conclude;", "refcom reset;",
        "refcom execute; sm f3;", "refcom execute; sm e5;", "refcom respond; sm g4;",
        "refcom inform; ptp Event \"Mate\" Result \"0-1\";", "refcom conclude;", "refcom disconnect;"})
    referee += std::string(kInitial) + request + "\n";
  // The requests go in the .pc1 file and the engine's answers come out in .pc0. All of the
  // requests must be there before "epdcomm", as nothing adds to the file while the engine runs.
  write("ref.pc1", referee);
  start("tolvane6");
  engine->send("sd 3");
  engine->send("epdcomm ref");
  engine->send("epdshow");  // back at the console, in the position the referee's game left
  // This is the board after 2... Qh4#, so leaving the slave mode does not set the console back to
  // the position it had before.
  EXPECT_EQ(engine->waitForPrefix("rnb1kbnr/"), "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq -");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  // The forced reply comes without a search; the mate is found.
  EXPECT_EQ(text("ref.pc0"),
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - refreq sign_on;\n"
            "rnbqkbnr/ppppp1pp/5p2/7Q/4P3/8/PPPP1PPP/RNB1KBNR b KQkq - refreq reply; sm g6;\n"
            "rnbqkbnr/pppp1ppp/8/4p3/6P1/5P2/PPPPP2P/RNBQKBNR b KQkq g3 refreq reply; sm Qh4#;\n");
  // Both games are looked for in the same text, so the second "conclude" has to add its game to
  // the file and not replace the first.
  const std::string pgn = text(gameFile());
  EXPECT_NE(pgn.find("[Event \"Forced\"]\n"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("1. e4 f6 2. Qh5+ g6 *\n"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[Result \"0-1\"]\n"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("1. f3 e5 2. g4 Qh4# 0-1\n"), std::string::npos) << pgn;
  // The move file is gone with the game.
  for (const auto& e : fs::directory_iterator(dir.path)) EXPECT_NE(e.path().extension(), ".pml");
}

TEST_F(EpdTranscript, SlaveModeAnswersInTheFixedMoveTime) {
  // No game clock runs in the slave mode: the fixed time a move ("st",
  // seconds) alone ends the engine's search.
  write("ref.pc1", std::string(kInitial) + "refcom reset;\n" + kInitial + "refcom respond;\n" + kInitial +
                       "refcom disconnect;\n");
  start("tolvane6");
  engine->send("st 1");
  // The clock starts before "epdcomm" is sent, so the measured time covers the whole search and
  // cannot come out shorter than it.
  const auto begin = std::chrono::steady_clock::now();
  engine->send("epdcomm ref");
  engine->send("epdshow");  // the position after the engine's move
  // Any first move of White leaves the four upper ranks and the castling rights as they were, so
  // this matches whichever move the engine picks. The initial position has " w " in place of " b "
  // and is passed over.
  const std::string after = engine->waitFor([](const std::string& l) {
    return l.rfind("rnbqkbnr/pppppppp/8/8/", 0) == 0 && l.find(" b KQkq") != std::string::npos;
  });
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
  EXPECT_FALSE(after.empty());
  // The lower bound shows that the engine used its second and did not answer at once. The upper
  // one is loose, to allow for starting the search and for a busy machine.
  EXPECT_GE(took.count(), 1000);
  EXPECT_LT(took.count(), 6000);
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  const std::string replies = text("ref.pc0");
  // The reply carries the position before the engine's own move. The move is left open, as the
  // search chooses it, and the leading newline puts the record after the sign-on line.
  EXPECT_NE(replies.find("\n" + std::string(kInitial) + "refreq reply; sm "), std::string::npos) << replies;
}

TEST_F(EpdTranscript, SlaveModeRefusesBadRequests) {
  struct Case {
    const char* requests;
    const char* replies;  // after the sign-on line
  } cases[] = {
      // A move before "reset" is refused: no game is open.
      {"refcom respond; sm e4;\n", ""},
      // An illegal referee move ends the connection before anything is played.
      {"refcom reset;\nrefcom respond; sm e5;\n", ""},
      // Only "disconnect": the sign-on and a clean end.
      {"refcom disconnect;\n", ""},
      // A line that is not EPD ends it too.
      {"refcom reset;\nthis is no record\n", ""},
  };
  for (const Case& c : cases) {
    std::string referee;
    std::istringstream lines(c.requests);
    // Only the "refcom" lines get a position in front. The line "this is no record" goes in bare,
    // which is what makes it fail as EPD.
    for (std::string l; std::getline(lines, l);)
      referee += (l.rfind("refcom", 0) == 0 ? std::string(kInitial) : std::string()) + l + "\n";
    // The replies of the case before must not be left to be compared with this one's.
    fs::remove(dir.path / "ref.pc0");
    write("ref.pc1", referee);
    start("tolvane6");
    engine->send("epdcomm ref");
    engine->send("epdshow");
    // A fault line comes before the position line of "epdshow", so the first match tells how
    // "epdcomm" ended. The position line also ends the wait when no fault is printed.
    const std::string fault = engine->waitFor([](const std::string& l) {
      return l.rfind("EG fault", 0) == 0 || l.rfind("rnbqkbnr/", 0) == 0;
    });
    const bool disconnect = std::string(c.requests) == "refcom disconnect;\n";
    // rfind with position 0 is a test for a prefix. Only the case of a lone "disconnect" may reach
    // the position line without a fault; the three others must name epdcomm.
    EXPECT_EQ(fault.rfind(disconnect ? "rnbqkbnr/" : "EG fault: a problem occurred during epdcomm processing", 0), 0u)
        << c.requests << fault;
    engine->send("quit");
    ASSERT_EQ(engine->exitCode(), 0);
    // The comparison is exact: the sign-on is written even when the first request is then refused,
    // and no reply follows it.
    EXPECT_EQ(text("ref.pc0"), std::string("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - refreq sign_on;\n") +
                                   c.replies)
        << c.requests;
    // Two of the cases fail after "reset" has opened a game, so the move file must go on the way
    // out by a fault too.
    for (const auto& e : fs::directory_iterator(dir.path)) EXPECT_NE(e.path().extension(), ".pml") << c.requests;
  }
}

TEST_F(EpdTranscript, RepairReadsACoordinateMoveAsTheMoveItSpells) {
  // Read in lower case, "b7b6" is also the bishop's B7b6 and "b1d2" the
  // bishop's B1d2; the squares name the pawn's step and the knight's move.
  write("in.epd",
        "4k3/1pb5/8/8/8/8/8/4K3 b - - bm b7b6; pv b7b6 e1e2 b6b5;\n"
        "4k3/8/8/8/8/8/8/1NB1K3 w - - bm b1d2;\n"
        "4k3/1pb5/8/8/8/8/8/4K3 b - - bm b7-b6;\n"
        "4k3/1P6/8/8/8/8/8/4K2R w K - bm b7b8n; pv e1g1 e8d7;\n");
  start("tolvane6");
  // The records also hold a hyphen between the squares, a promotion letter and castling given as
  // the king's two squares. In a "pv" each move is read in the position after those before it:
  // "b6b5" makes sense only once b7b6 and e1e2 are played.
  engine->send("epdpfdr in.epd out.epd");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  EXPECT_EQ(text("out.epd"),
            "4k3/1pb5/8/8/8/8/8/4K3 b - - bm b6; pv b6 Ke2 b5;\n"
            "4k3/8/8/8/8/8/8/1NB1K3 w - - bm Nd2;\n"
            "4k3/1pb5/8/8/8/8/8/4K3 b - - bm b6;\n"
            "4k3/1P6/8/8/8/8/8/4K2R w K - bm b8=N; pv O-O Kd7;\n");
}

TEST_F(EpdTranscript, AnOutputThatCannotBeWrittenIsTheCommandsFault) {
  // This text is compared again at the end. The hard link gives the same file a second name, so an
  // output opened under either name would cut off the input, and a comparison of names alone would
  // not notice.
  const std::string same = std::string(kInitial) + "id \"kept\";\n";
  write("good.epd", std::string(kInitial) + "id \"x\";\n");
  write("same.epd", same);
  fs::create_hard_link(dir.path / "same.epd", dir.path / "link.epd");
  // The slave mode's replies go to a full device.
  fs::create_symlink("/dev/full", dir.path / "ref.pc0");
  write("ref.pc1", std::string(kInitial) + "refcom disconnect;\n");
  start("tolvane6");
  engine->send("sd 1");
  // On Linux each write to /dev/full fails for want of space, although the device opens normally.
  // The failure thus comes while writing or closing and not when the file is opened.
  const char* commands[] = {
      "epdpfdn good.epd /dev/full", "epdpfop id good.epd /dev/full", "epdbfix good.epd /dev/full",
      "epdpfdr good.epd /dev/full", "epdenum 1 good.epd /dev/full", "epdtest good.epd /dev/full",
      "epdcomm ref",
      // The input file as the output, by its own name or by another.
      "epdpfdn same.epd same.epd", "epdpfop id same.epd link.epd", "epdbfix same.epd same.epd",
      "epdpfdr same.epd link.epd", "epdenum 1 same.epd same.epd", "epdtest same.epd link.epd",
  };
  for (const char* command : commands) {
    engine->send(command);
    engine->send("epdshow");  // its position line ends what the command printed
    const std::vector<std::string> lines =
        engine->linesUntil([](const std::string& l) { return l.rfind("rnbqkbnr/", 0) == 0; });
    // Each command word here is seven letters long, so the first seven characters are the name
    // that the fault line must give: "epdpfop id good.epd /dev/full" gives "epdpfop".
    const std::string fault = "EG fault: a problem occurred during " + std::string(command, 7) + " processing";
    bool faulted = false;
    for (const std::string& l : lines) {
      // The flag is gathered over all the lines because a command may print others around its
      // fault.
      faulted |= l == fault;
      // No success totals: neither the enumeration's nor the score of the output.
      EXPECT_EQ(l.find("Enumeration"), std::string::npos) << command << ": " << l;
      EXPECT_EQ(l.find("total"), std::string::npos) << command << ": " << l;
    }
    EXPECT_TRUE(faulted) << command;
  }
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  // Six commands were given this file as both input and output; equality here shows that none of
  // them truncated or rewrote it.
  EXPECT_EQ(text("same.epd"), same);
}

TEST_F(EpdTranscript, AFifoInAFilesPlaceIsRefusedAtOnce) {
  write("good.epd", std::string(kInitial) + "bm e4; ce 32760; pv d4;\n");
  // Opening a FIFO normally waits for the other end, and this test never opens one. A program that
  // simply opened it would hang and never answer the "epdshow" below.
  ASSERT_EQ(::mkfifo((dir.path / "fifo").c_str(), 0644), 0);
  const char* const kRead = "Can't read fifo: it is not a regular file";
  const char* const kWrite = "Can't write fifo: it is a FIFO";
  struct Case {
    const char* command;
    const char* message;  // nullptr: the command fails without reading the file
  } cases[] = {
      {"epdtest fifo out.epd", kRead},       {"epdtest good.epd fifo", kWrite},
      {"epdenum 1 fifo out.epd", kRead},     {"epdenum 1 good.epd fifo", kWrite},
      {"epdpfdn fifo out.epd", kRead},       {"epdpfdn good.epd fifo", kWrite},
      {"epdpfdr fifo out.epd", kRead},       {"epdpfdr good.epd fifo", kWrite},
      {"epdpfop id fifo out.epd", kRead},    {"epdpfop id good.epd fifo", kWrite},
      {"epdbfix fifo out.epd", kRead},       {"epdbfix good.epd fifo", kWrite},
      {"epdscor fifo", kRead},               {"epdload fifo 1", kRead},
      {"epdpflc fifo", kRead},               {"epdlpgn fifo", nullptr},
      {"epdspgn fifo", nullptr},             {"epdapgn fifo", nullptr},
  };
  for (const Case& c : cases) {
    // A program of its own for each: one held by a FIFO holds no other case.
    start("tolvane6");
    engine->send("sd 1");
    engine->send(c.command);
    engine->send("epdshow");  // answered only by a program that is not held
    // The limit of 5000 ms turns a held program into a failed check. A last line that is not the
    // position line means that the wait ran out.
    const std::vector<std::string> lines =
        engine->linesUntil([](const std::string& l) { return l.rfind("rnbqkbnr/", 0) == 0; }, 5000);
    // Must stop the test when it fails, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty()) << c.command;
    EXPECT_EQ(lines.back().rfind("rnbqkbnr/", 0), 0u) << c.command << ": the program is held";
    const std::string fault = "EG fault: a problem occurred during " + std::string(c.command, 7) + " processing";
    EXPECT_NE(std::find(lines.begin(), lines.end(), fault), lines.end()) << c.command;
    if (c.message) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.message), lines.end()) << c.command;
    }
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0) << c.command;
    // The FIFO must still be one afterwards: a command that wrote a new file and renamed it over
    // the old name would have put a regular file here.
    EXPECT_TRUE(fs::is_fifo(dir.path / "fifo")) << c.command;
    // With the FIFO as the input, the refusal has to come before the output is created, or an
    // empty file would be left behind.
    EXPECT_FALSE(fs::exists(dir.path / "out.epd")) << c.command;
  }
}

TEST_F(EpdTranscript, HelpReadsNothingOfTheInput) {
  // At the console the next line is a move, which the engine answers.
  start("tolvane6", "bf");
  engine->send("sd 1");
  engine->send("epdhelp");
  // Sent at once after "epdhelp". Were the help to read a line, for instance to wait between
  // pages, it would swallow this move and no reply would come.
  engine->send("e2e4");
  // The engine's reply: "move " and a coordinate move (a prompt holds
  // "to move (" too).
  auto reply = [](const std::string& l) {
    // The last "move " is taken because a prompt without a newline can stand before the reply on
    // the same line. In "White to move (1): " the four characters after it are "(1):", which fail
    // the test for coordinates.
    const size_t at = l.rfind("move ");
    const std::string m = at == std::string::npos ? "" : l.substr(at + 5, 4);
    const bool coordinates = m.size() == 4 && m[0] >= 'a' && m[0] <= 'h' && m[1] >= '1' && m[1] <= '8' &&
                             m[2] >= 'a' && m[2] <= 'h' && m[3] >= '1' && m[3] <= '8';
    return coordinates ? m : std::string();
  };
  const std::vector<std::string> lines =
      engine->linesUntil([&](const std::string& l) { return !reply(l).empty(); });
  ASSERT_FALSE(lines.empty());
  const std::string move = reply(lines.back());
  // The second character is the rank the piece leaves, and on Black's first move that can only be
  // 7 or 8. A reply for White would show that e2e4 was lost.
  EXPECT_TRUE(move.size() == 4 && (move[1] == '7' || move[1] == '8')) << lines.back();  // Black's, after e2e4
  EXPECT_NE(std::find(lines.begin(), lines.end(), "epdtest: EPD glue developer testing"), lines.end());
  for (const std::string& l : lines) EXPECT_EQ(l.find("Illegal"), std::string::npos) << l;
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
  // In WinBoard mode the interface's next line.
  start("tolvane6");
  engine->send("epdhelp");
  engine->send("protover 2");
  // The answer to "protover 2" shows that this line too reached the command reader and not the
  // help.
  EXPECT_EQ(engine->waitForPrefix("feature", 5000).rfind("feature myname=\"Tolvane 6.0\"", 0), 0u);
  engine->send("quit");
  EXPECT_EQ(engine->exitCode(), 0);
}

TEST_F(EpdTranscript, PgnTagValuesAreEscaped) {
  write("ref.pc1", std::string(kInitial) + "refcom reset;\n" + kInitial +
                       "refcom inform; ptp Event Say\"hi\" White C:\\dir\\;\n" + kInitial + "refcom conclude;\n" +
                       kInitial + "refcom disconnect;\n");
  start("tolvane6");
  engine->send("epdcomm ref");
  // The slave mode has already written its game by now. Setting and showing the tag here checks
  // the console's output of the same value, and the file is checked further down.
  engine->send("epdstpv Event Say\"hi\"");
  engine->send("epddtpv Event");
  EXPECT_EQ(engine->waitForPrefix("[Event"), "[Event \"Say\\\"hi\\\"\"]");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  const std::string pgn = text(gameFile());
  EXPECT_NE(pgn.find("[Event \"Say\\\"hi\\\"\"]\n"), std::string::npos) << pgn;
  EXPECT_NE(pgn.find("[White \"C:\\\\dir\\\\\"]\n"), std::string::npos) << pgn;
}

TEST_F(EpdTranscript, CountersAndNumberWordsOutOfRangeAreRefused) {
  const char* const kKings = "4k3/8/8/8/8/8/8/4K3 ";
  // The first record holds the largest counters accepted, 255 and 32767, and the third goes one
  // past the first of these. The fourth has a number too long for 64 bits, so it must be refused
  // and not wrapped into range.
  write("c.epd", std::string(kKings) + "w - - hmvc 255; fmvn 32767;\n" + kKings + "b - - fmvn 40000;\n" + kKings +
                     "b - - hmvc 256;\n" + kKings + "b - - fmvn 99999999999999999999;\n" + kKings +
                     "b - - fmvn 0;\n" + kKings + "b - - fmvn 7;\n");
  start("tolvane6", "bf");  // the console prompt shows the move number
  // Record 6 is good, but "6x" and "1x" are not numbers and must not be read as 6 and 1. The plain
  // "6" at the end shows that loading still works after the refusals.
  for (const char* command : {"epdload c.epd 1", "epdload c.epd 2", "epdload c.epd 3", "epdload c.epd 4",
                              "epdload c.epd 5", "epdload c.epd 6x", "epdenum 1x c.epd o.epd", "epdload c.epd 6"})
    engine->send(command);
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
  std::string out;
  for (const std::string& l : engine->transcript()) out += l + "\n";
  // The number 32767 stays in the prompt after each refusal, which shows that the first record's
  // position was kept.
  const std::string kept = "White to move (32767): ";
  // A prompt ends without a newline and the input is not echoed, so the prompt before the first
  // command and the one after it stand on one line.
  std::string expected = "White to move (1): " + kept;
  for (const char* word : {"epdload", "epdload", "epdload", "epdload", "epdload", "epdenum"})
    expected += std::string("EG fault: a problem occurred during ") + word + " processing\n" + kept;
  expected += "Black to move (7): \n";
  EXPECT_EQ(out, expected);
  EXPECT_FALSE(fs::exists(dir.path / "o.epd"));
}

TEST_F(EpdTranscript, SetboardRefusesARankThatIsNotEightSquares) {
  start("tolvane6");
  // The first and the last have a rank of seven squares, 6 + 1 and 4 + 1 + 2; the second has only
  // seven ranks.
  for (const char* fen : {"6K/8/8/8/8/8/8/k7 w - - 0 1", "4k3/8/8/8/8/8/4K3 w - - 0 1",
                          "4k3/8/8/8/8/8/8/4K2 w - - 0 1"}) {
    engine->send(std::string("setboard ") + fen);
    EXPECT_EQ(engine->waitForPrefix("# setboard"), "# setboard: not a position; the board is unchanged") << fen;
    engine->send("epdshow");
    EXPECT_EQ(engine->waitForPrefix("rnbqkbnr/"), "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -") << fen;
  }
  // The first refused position with its missing square added, 6 + 1 + 1 = 8, so the rank alone was
  // the reason, and the command still works after three refusals.
  engine->send("setboard 6K1/8/8/8/8/8/8/k7 b - - 0 1");
  engine->send("epdshow");
  EXPECT_EQ(engine->waitForPrefix("6K1/"), "6K1/8/8/8/8/8/8/k7 b - -");
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
}

TEST_F(EpdTranscript, CommandsRunAfterXboardInAProgramStartedInUci) {
  write("in.epd", std::string(kInitial) + "bm e2e4;\n");
  struct Case {
    const char* setup;
    const char* command;
    const char* line;  // a line the command prints
  } cases[] = {
      {"sd 1", "epddsml", "There are 20 moves available."},
      {"setboard 6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", "epdcert", "White can checkmate in one move with Ra8#."},
      {"sd 1", "epdenum 1 in.epd out.epd", "Enumeration to depth 1 totals 20"},
      {"sd 1", "epdtest in.epd out.epd", "total: 1"},
      {"sd 1", "epdpfdr in.epd out.epd", nullptr},
  };
  for (const Case& c : cases) {
    start("tolvane6", nullptr);
    engine->send("xboard");
    engine->send(c.setup);
    const std::vector<std::string> lines = run(c.command);
    // The repair has no line to look for; its result is the file that is read after the loop.
    if (c.line) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.command;
    }
    engine->send("quit");
    EXPECT_EQ(engine->exitCode(), 0) << c.command;
  }
  // Three of the cases write this file and the repair comes last, so its text is what remains: the
  // coordinate move e2e4 rewritten as e4.
  EXPECT_EQ(text("out.epd"), std::string(kInitial) + "bm e4;\n");
}

TEST_F(EpdTranscript, ScoreCountsAnOperandOutOfRangeAsMissing) {
  using Lines = std::vector<std::string>;
  // The sums for operands 4 and 3: 7 in total with a mean of 3.50, then the solved record alone
  // and the unsolved one alone.
  const Lines summed = {"total acd: 7   mean total acd: 3.50", "solve acd: 4   mean solve acd: 4.00",
                        "unsol acd: 3   mean unsol acd: 3.00"};
  struct Case {
    const char* first;
    const char* second;
    Lines acd;  // the lines of the "acd" sums
  } cases[] = {
      {"4", "3", summed},
      {"99999999999999999999", "3", {}},
      {"9223372036854775807", "3", {}},  // the sum passes the range
      {"-3", "3", {}},
  };
  start("tolvane6");
  for (const Case& c : cases) {
    // One record solved, one not; "acn" counts in range in both.
    write("s.epd", std::string(kInitial) + "acd " + c.first + "; acn 10; bm e4; pv e4;\n" + kInitial + "acd " +
                       c.second + "; acn 20; bm e4; pv d4;\n");
    Lines acd;
    bool acn = false;
    for (const std::string& l : run("epdscor s.epd")) {
      if (l.find(" acd: ") != std::string::npos) acd.push_back(l);
      acn |= l == "total acn: 30   mean total acn: 15.00";
    }
    // One bad operand removes all the "acd" lines, even the one for the unsolved record, whose 3
    // is good. The "acn" sums do not depend on it: 10 + 20 = 30, mean 15.00.
    EXPECT_EQ(acd, c.acd) << c.first;
    EXPECT_TRUE(acn) << c.first;
  }
  engine->send("quit");
  ASSERT_EQ(engine->exitCode(), 0);
}

}  // namespace
