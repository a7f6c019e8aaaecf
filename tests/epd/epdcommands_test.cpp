// The EPD command set against a fake engine: recognition and dispatch,
// the file jobs on small fixture files, the old-format tables on sparse
// synthetic files, and the commands that read or set up positions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "board/edition.h"
#include "epd/epdcommands.h"
#include "epd/epdglue.h"
#include "epd/epdjobs.h"
#include "epd/epdtables.h"
#include "frontend/frontend.h"

namespace {

namespace fs = std::filesystem;

// An engine that keeps a position, answers searches with a scripted line
// and records what the command set asked of it.
struct FakeEngine : EPDEngine {
  EPDEnginePosition pos;
  std::vector<std::string> calls;
  std::string printed;
  EPDEngineLine line;
  std::string directory = ".";

  EPDEnginePosition position() override { return pos; }
  void setPosition(const EPDEnginePosition& p) override {
    pos = p;
    calls.push_back("setPosition");
  }
  void startRecord() override { calls.push_back("startRecord"); }
  void clearHash() override { calls.push_back("clearHash"); }
  EPDEngineLine think() override {
    calls.push_back("think");
    return line;
  }
  EPDEngineLine takeLine(uint32_t move, int score) override {
    calls.push_back("takeLine");
    EPDEngineLine l;
    l.moves = {move};
    l.score = score;
    l.depthAndTime = "0/  0:00";
    return l;
  }
  uint32_t parseSan(const char*) override { return 0; }
  void playMove(uint32_t) override { calls.push_back("playMove"); }
  void newRefereeGame() override { calls.push_back("newRefereeGame"); }
  void startClocks() override { calls.push_back("startClocks"); }
  void runCommand(const char* text) override {
    calls.push_back(std::string("run ") + text);
    EPDGlueDispatch(text);
  }
  std::string tablebaseDirectory() override { return directory; }
  void print(const char* text) override { printed += text; }
};

std::string fileText(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct EpdCommands : ::testing::Test {
  fs::path previous, dir;
  FakeEngine engine;
  void SetUp() override {
    edition = Edition::Tolvane6;
    previous = fs::current_path();
    dir = fs::temp_directory_path() / ("tolvane-epdcmd-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    EPDSetEngine(&engine);
    EPDGlueInit();
    engine.printed.clear();
  }
  void TearDown() override {
    EPDGlueTerm();
    EPDSetEngine(nullptr);
    fs::current_path(previous);
    fs::remove_all(dir);
    edition = Edition::DeepTolvane7;
  }
  void write(const char* name, const std::string& text) { std::ofstream(name) << text; }
  // Runs a command line; the text the user saw.
  std::string run(const std::string& line, int* result = nullptr) {
    engine.printed.clear();
    const int r = EPDGlueDispatch(line.c_str());
    if (result) *result = r;
    return engine.printed;
  }
  void enginePosition(const char* epd) {
    EPDRecord* r = EPDDecode(epd);
    ASSERT_NE(r, nullptr) << epd;
    EPDLoadPosition(r);
    EPDFreeRecord(r);
    EPDGlueToEngine();
  }
};

const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";
const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -";

TEST_F(EpdCommands, RecognitionWordCountsAndTheFirstRowWins) {
  EXPECT_EQ(EPDGlueIsCommand("epdshow"), 1);
  EXPECT_EQ(EPDGlueIsCommand("  epdtest a b"), 1);
  EXPECT_EQ(EPDGlueIsCommand("EPDSHOW"), 0);  // names compare exactly
  EXPECT_EQ(EPDGlueIsCommand("epdshowx"), 0);
  EXPECT_EQ(EPDGlueIsCommand(""), 0);
  EXPECT_EQ(EPDGlueCommandIndex("epdtest"), 18);
  EXPECT_EQ(EPDGlueWordCount("epdtest"), 3);
  EXPECT_EQ(EPDGlueWordCount("epdscor"), 2);
  EXPECT_EQ(EPDGlueWordCount("epdscor x"), 0);  // the whole text is compared
  // A word count that does not fit fails with the fault message.
  int result = 1;
  EXPECT_EQ(run("epdload only-a-file", &result), "EG fault: a problem occurred during epdload processing\n");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(run("epdnoop extra words are fine", &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(run("epdmore epdfoo"),
            "Unknown command: epdfoo\nEG fault: a problem occurred during epdmore processing\n");
  EXPECT_EQ(run("epdmore epdnoop", &result), "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(run("epdcics a b", &result), "EG fault: a problem occurred during epdcics processing\n");
  // The other builds have no command names.
  edition = Edition::DeepTolvane7;
  EXPECT_EQ(EPDGlueIsCommand("epdshow"), 0);
  EXPECT_EQ(EPDGlueWordCount("epdshow"), 0);
  edition = Edition::Tolvane4;
  EXPECT_EQ(EPDGlueIsCommand("epdtest"), 0);
}

TEST_F(EpdCommands, TheInterpreterRefusesCommandsWhileTheEngineIsBusy) {
  game.uciMode = 0;
  char line[kCommandLineSize] = "epdshow";
  game.thinking = 1;
  EXPECT_EQ(executeCommandLine(nullptr, line), kRefused);
  game.thinking = 0;
  game.pondering = 1;
  EXPECT_EQ(executeCommandLine(nullptr, line), kRefused);
  game.pondering = 0;
  EXPECT_EQ(engine.printed, "");
  EXPECT_EQ(executeCommandLine(nullptr, line), kHandled);
  EXPECT_EQ(engine.printed, "8/8/8/8/8/8/8/8 w - -\n");  // the fake engine's empty board
  // In UCI no line reaches the command set.
  game.uciMode = 1;
  EXPECT_EQ(executeCommandLine(nullptr, line), kNotACommand);
  game.uciMode = 0;
}

TEST_F(EpdCommands, HelpListsTheWholeTable) {
  const std::string shown = run("epdhelp");
  EXPECT_NE(shown.find("epdapgn: Append PGN game to <file>\n"), std::string::npos);
  EXPECT_NE(shown.find("epdtest: EPD glue developer testing\n"), std::string::npos);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 26);
}

TEST_F(EpdCommands, PositionCopiesKeepEnPassantAndCastling) {
  enginePosition("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w Kq f6");
  EXPECT_EQ(engine.pos.enPassant, 45);
  EXPECT_EQ(engine.pos.whiteCastling, 1);
  EXPECT_EQ(engine.pos.blackCastling, 2);
  EXPECT_EQ(engine.pos.board[36], 1);    // the white pawn on e5
  EXPECT_EQ(engine.pos.board[60], -3);   // the black king
  EPDResetInitial();
  EPDGlueFromEngine();
  EXPECT_EQ(run("epdshow"), "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w Kq f6\n");
  // Moves between the boards, both ways, for every legal move here.
  EPDGenerateLegal();
  for (int i = 0; i < EPDMoveCount(); ++i) {
    const EPDMove m = *EPDMoveAt(i);
    const EPDMove back = EPDMoveFromEngine(EPDMoveToEngine(m));
    EXPECT_TRUE(EPDSameMove(m, back)) << i;
  }
  const EPDMove ep = EPDMoveFromEngine(36 | 45 << 6 | 1 << 12 | 1 << 15);
  EXPECT_EQ(ep.kind, epdEnPassant);
}

TEST_F(EpdCommands, MoveListAndCertainScores) {
  enginePosition("6k1/5ppp/8/8/8/8/8/R5K1 w - -");
  std::string shown = run("epdcert");
  EXPECT_EQ(shown, "White can checkmate in one move with Ra8#.\nCentipawn evaluation: 32766\n");
  enginePosition("R5k1/5ppp/8/8/8/8/8/6K1 b - -");
  EXPECT_EQ(run("epdcert"), "Black is checkmated.\nCentipawn evaluation: -32767\n");
  enginePosition("7k/5Q2/6K1/8/8/8/8/8 b - -");
  EXPECT_EQ(run("epdcert"), "Black is stalemated.\nCentipawn evaluation: 0\n");
  enginePosition("4k3/8/8/8/8/8/8/4K3 w - -");
  EXPECT_EQ(run("epdcert"), "Centipawn evaluation: 0\n");  // insufficient material: no text
  enginePosition("4k3/8/8/8/8/8/4P3/4K3 w - -");
  int result = 0;
  EXPECT_EQ(run("epdcert", &result), "");  // no table: success, nothing to say
  EXPECT_EQ(result, 1);
  shown = run("epddsml");
  EXPECT_EQ(shown, "There are 6 moves available.\n Kd1 Kd2 Kf1 Kf2 e3 e4\n");
}

TEST_F(EpdCommands, TagPairsOfTheCurrentGame) {
  EXPECT_EQ(run("epdstpv Event My_Open"), "");
  EXPECT_EQ(run("epddtpv Event"), "[Event \"My Open\"]\n");
  EXPECT_EQ(run("epddtpv Nothing"), "EG fault: a problem occurred during epddtpv processing\n");
  EXPECT_NE(run("epddstr").find("[Event \"My Open\"]\n"), std::string::npos);
  // Outside a connection there is no game to write.
  EXPECT_EQ(run("epddpgn"), "EG fault: a problem occurred during epddpgn processing\n");
  EXPECT_EQ(run("epdspgn x.pgn"), "EG fault: a problem occurred during epdspgn processing\n");
}

TEST_F(EpdCommands, LoadTakesOneRecordIntoKitAndEngine) {
  write("in.epd", std::string(kStart) + " id \"one\";\n" + kKiwipete + " id \"two\";\n8/8/8/8/8/8/8/8 w - -\n");
  int result = 0;
  run("epdload in.epd 2", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(engine.pos.board[4], 3);  // the white king on e1
  EXPECT_EQ(engine.pos.board[0], 6);
  EXPECT_EQ(engine.calls, (std::vector<std::string>{"setPosition", "clearHash", "startRecord"}));
  // Past the end, below 1, or a position that is not valid: nothing
  // changes in the engine.
  engine.calls.clear();
  for (const char* line : {"epdload in.epd 4", "epdload in.epd 0", "epdload in.epd x", "epdload in.epd 3",
                           "epdload missing.epd 1"}) {
    run(line, &result);
    EXPECT_EQ(result, 0) << line;
  }
  EXPECT_TRUE(engine.calls.empty());
}

TEST_F(EpdCommands, FileJobsOnSmallFiles) {
  write("empty.epd", "");
  write("in.epd", std::string("4k3/8/8/8/8/8/4P3/4K3 w - - id \"x\"; bm e4 e3; pv e2e4 Ke8d7;\n") +
                      "4k3/8/8/8/8/8/4P3/4K3 b - - ce 10; am Kf7;\n");
  write("bad.epd", "4k3/8/8/8/8/8/4P3/4K3 w - - bm e4;\nnot an epd line\n4k3/8/8/8/8/8/8/4K3 w - -\n");
  int result = 0;
  run("epdpfdn empty.epd out.epd", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fileText("out.epd"), "");
  run("epdpfdn in.epd out.epd", &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(fileText("out.epd"), "4k3/8/8/8/8/8/4P3/4K3 w - - bm e3 e4; id \"x\"; pv e2e4 Ke8d7;\n"
                                 "4k3/8/8/8/8/8/4P3/4K3 b - - am Kf7; ce 10;\n");
  run("epdpfdr in.epd out.epd", &result);
  EXPECT_EQ(result, 1);
  EXPECT_NE(fileText("out.epd").find("4k3/8/8/8/8/8/4P3/4K3 w - - bm e3 e4; id \"x\"; pv e4 Kd7;\n"), std::string::npos);
  run("epdpfop pv in.epd out.epd", &result);
  EXPECT_EQ(fileText("out.epd"), "4k3/8/8/8/8/8/4P3/4K3 w - - bm e3 e4; id \"x\";\n"
                                 "4k3/8/8/8/8/8/4P3/4K3 b - - am Kf7; ce 10;\n");
  run("epdbfix in.epd out.epd", &result);
  EXPECT_EQ(fileText("out.epd"), "4k3/8/8/8/8/8/4P3/4K3 w - - pv e2e4 Ke8d7;\n4k3/8/8/8/8/8/4P3/4K3 b - - ce 10;\n");
  EXPECT_EQ(run("epdbfix missing.epd out.epd"),
            "Can't open missing.epd for reading\nEG fault: a problem occurred during epdbfix processing\n");
  // A line that is not EPD ends the job; what came before stays.
  run("epdpfdn bad.epd out.epd", &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(fileText("out.epd"), "4k3/8/8/8/8/8/4P3/4K3 w - - bm e4;\n");
}

TEST_F(EpdCommands, EnumerationCountsArePerftCounts) {
  write("in.epd", std::string(kStart) + " bm e4;\n" + kKiwipete + "\n");
  int result = 0;
  EXPECT_EQ(run("epdenum 3 in.epd out.epd", &result), "Enumeration to depth 3 totals 106764\n");
  EXPECT_EQ(result, 1);  // 8,902 + 97,862
  const std::string out = fileText("out.epd");
  EXPECT_NE(out.find(std::string(kStart) + " acd 3; acn 8902; acs "), std::string::npos) << out;
  EXPECT_NE(out.find("; bm e4;\n"), std::string::npos);
  EXPECT_NE(out.find("acn 97862;"), std::string::npos);
  EXPECT_EQ(run("epdenum 0 in.epd out.epd"), "Enumeration to depth 0 totals 2\n");
  EXPECT_EQ(run("epdenum -1 in.epd out.epd"), "EG fault: a problem occurred during epdenum processing\n");
  // A record whose position is not valid stops the job after the ones
  // before it were written.
  write("bad.epd", std::string(kStart) + "\n8/8/8/8/8/8/8/8 w - -\n" + kStart + "\n");
  run("epdenum 1 bad.epd out.epd", &result);
  EXPECT_EQ(result, 0);
  const std::string written = fileText("out.epd");
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1);
}

TEST_F(EpdCommands, ScoreReportAndItsValidFlags) {
  write("res.epd", std::string(kStart) + " acd 10; acn 1000; acs 2; bm e4; pv e4 e5;\n" + kStart +
                       " acd 8; acn 3000; acs 3; bm d4; pv e4;\n" + kStart + " am e4; sm e4;\n" + kStart +
                       " acd 1; pv e4;\n");
  EXPECT_EQ(run("epdscor res.epd"),
            "total: 3\n"
            "solve: 1   solve percent: 33.33\n"
            "unsol: 2   unsol percent: 66.67\n");  // the third record has no acd, acn or acs
  write("res.epd", std::string(kStart) + " acd 10; acn 1000; acs 2; bm e4; pv e4 e5;\n" + kStart +
                       " acd 8; acn 3000; bm d4; pv e4;\n");
  EXPECT_EQ(run("epdscor res.epd"),
            "total: 2\n"
            "total acd: 18   mean total acd: 9.00\n"
            "total acn: 4000   mean total acn: 2000.00\n"
            "solve: 1   solve percent: 50.00\n"
            "solve acd: 10   mean solve acd: 10.00\n"
            "solve acn: 1000   mean solve acn: 1000.00\n"
            "unsol: 1   unsol percent: 50.00\n"
            "unsol acd: 8   mean unsol acd: 8.00\n"
            "unsol acn: 3000   mean unsol acn: 3000.00\n");
  write("res.epd", std::string(kStart) + " acd 10; acn 1000; acs 4; bm e4; pv e4;\n");
  EXPECT_NE(run("epdscor res.epd").find("total mean node frequency: 250.00 Hz\n"), std::string::npos);
  EXPECT_EQ(run("epdscor missing.epd"), "EG fault: a problem occurred during epdscor processing\n");
}

TEST_F(EpdCommands, MatingCookLocator) {
  write("res.epd", std::string("6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; ce 32766; pv Ra8#;\n") +
                       "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; ce 32764; pv Ra7;\n" +
                       "6k1/5ppp/8/8/8/8/8/R5K1 w - - bm Ra8#; ce 30000; pv Ra6;\n");
  EXPECT_EQ(run("epdpflc res.epd"), "PFLC: record 2:   cook: Ra7");
}

TEST_F(EpdCommands, AnalyzerWritesResultsAndScoresThem) {
  engine.line.score = 65536 - 4;  // mate in two
  engine.line.depth = 5;
  engine.line.nodes = 123456789012LL;
  engine.line.depthAndTime = "5/  0:01";
  // The engine's line: Ra6 (a1a6), then a move that is not legal there.
  engine.line.moves = {0u | 40u << 6 | 6u << 12, 63u | 62u << 6 | 3u << 12};
  write("in.epd", "kbK5/pp6/1P6/8/8/8/8/R7 w - - bm Ra6; id \"m2\";\n"
                  "k7/8/1K6/8/8/8/8/8 b - - id \"forced\";\n");
  const std::string shown = run("epdtest in.epd out.epd");
  EXPECT_EQ(shown.rfind("Record #   1\nSol.        Ra6\nTitle             m2\nRecord #   2\n", 0), 0u) << shown;
  const std::string out = fileText("out.epd");
  EXPECT_NE(out.find("kbK5/pp6/1P6/8/8/8/8/R7 w - - acd 5; acn 123456789012; acs "), std::string::npos) << out;
  EXPECT_NE(out.find("; ce 32764; id \"m2\"; pv Ra6; c0 \"DTime=5/  0:01\";\n"), std::string::npos) << out;
  // One legal move: no search, acd 1, that move as the line.
  EXPECT_NE(out.find("k7/8/1K6/8/8/8/8/8 b - - acd 1; acn 1; acs "), std::string::npos) << out;
  EXPECT_NE(out.find("ce 0; id \"forced\"; pv Kb8;"), std::string::npos) << out;
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "think"), 1);
  EXPECT_EQ(std::count(engine.calls.begin(), engine.calls.end(), "takeLine"), 1);
  EXPECT_NE(std::find(engine.calls.begin(), engine.calls.end(), "run epdscor out.epd"), engine.calls.end());
  EXPECT_NE(shown.find("total: 1\ntotal acd: 5"), std::string::npos) << shown;  // the forced record has no bm
  // Without its files the analyzer fails and still scores the output name.
  EXPECT_EQ(run("epdtest missing.epd out2.epd").substr(0, 36), "Can't open missing.epd for reading\nE");
}

// The old-format tables: index schemes on hand-worked positions, and a
// sparse file with one marked byte.
TEST_F(EpdCommands, OldFormatTables) {
  struct Case {
    const char* epd;
    int classIndex;
    int swapped;
    int64_t index;
  } cases[] = {
      // KQK: WK a1 (0), WQ b2 (9), BK d4 (27): triangle(d4) = 9.
      {"8/8/8/8/3k4/8/1Q6/K7 w - -", 30, 0, (9 * 64 + 9) * 64 + 0},
      // The black king on h8 is brought into the triangle: every square
      // mirrored top-bottom, then left-right (h8 -> a1 -> triangle 0).
      {"7k/8/8/8/8/8/6Q1/6K1 w - -", 30, 0, (0 * 64 + 9 + 40) * 64 + 1 + 56},
      // KPK with the pawn on the h-file is mirrored to the a-file:
      // WK h1 -> a1 (0), WP h2 -> a2 (pawn square 4), BK h8 -> a8 (56).
      {"7k/8/8/8/8/8/7P/7K w - -", 22, 0, (56 * 32 + 4) * 64 + 0},
      // Black's king and queen against White's king: the colours swap.
      {"k7/8/8/8/8/8/1q6/3K4 w - -", 30, 1, (3 * 64 + 9) * 64 + 56},
  };
  for (const Case& c : cases) {
    EPDRecord* r = EPDDecode(c.epd);
    ASSERT_NE(r, nullptr);
    EPDLoadPosition(r);
    EPDFreeRecord(r);
    EXPECT_EQ(EPDTbIndex(c.classIndex, c.swapped), c.index) << c.epd;
  }
  for (auto [byte, value] : std::vector<std::pair<int, int>>{
           {0, 0}, {126, 32766}, {1, 32516}, {-126, -32767}, {-1, -32517}, {127, -32768}, {-127, -32768},
           {-128, -32768}}) {
    EXPECT_EQ(EPDTbByteValue(static_cast<int8_t>(byte)), value) << byte;
  }
  // A sparse KQK file for Black to move with the marked byte of the
  // swapped position: the side to move there is mated in 2 (-32763).
  const int64_t at = (3 * 64 + 9) * 64 + 56;
  {
    std::ofstream f("KQK.tbb", std::ios::binary);
    f.seekp(at);
    f.put(static_cast<char>(-124));
    f.seekp(10 * 64 * 64 - 1);
    f.put(0);
  }
  EPDGlueTerm();
  EPDGlueInit();
  EXPECT_STREQ(EPDGlue.EPDGlueMessageBuffer, "1 tablebase file(s) found in the . directory.\n");
  EPDRecord* r = EPDDecode("k7/8/8/8/8/8/1q6/3K4 w - -");
  EPDLoadPosition(r);
  EPDFreeRecord(r);
  EXPECT_EQ(EPDTbProbe(), -32763);  // White to move: read from the file of the class's second side
  enginePosition("k7/8/8/8/8/8/1q6/3K4 w - -");
  EXPECT_EQ(run("epdcert"), "White can be mated in 2 moves.\nCentipawn evaluation: -32763\n");
  // Bare kings, six men and a missing file are unknown.
  for (const char* epd : {"k7/8/8/8/8/8/8/3K4 w - -", "k7/pp6/8/8/8/8/PP6/3K4 w - -", "k7/8/8/8/8/8/1Q6/3K4 w - -"}) {
    r = EPDDecode(epd);
    EPDLoadPosition(r);
    EPDFreeRecord(r);
    EXPECT_EQ(EPDTbProbe(), epdUnknownScore) << epd;
  }
}

TEST_F(EpdCommands, ReinitialisingReleasesTheEarlierStart) {
  EPDGameRecord* first = EPDGlue.epdCurrentGame;
  EPDGlueInit();
  EXPECT_NE(EPDGlue.epdCurrentGame, nullptr);
  EXPECT_EQ(EPDFirstGame(), EPDGlue.epdCurrentGame);  // the earlier game is gone
  EXPECT_EQ(EPDGlue.epdCurrentGame->previous, nullptr);
  (void)first;
}

}  // namespace
