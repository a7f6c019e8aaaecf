// What the plug-in writes to the engine for each request of the host.
#include <gtest/gtest.h>

#include <algorithm>

#include "adapter/move_text.h"
#include "adapter_session.h"

using namespace calvaro;
using namespace calvaro_test;

namespace {

// An engine that moves at once on "go" and "?".
void movesAtOnce(AdapterSession& s) {
  s.engine = [&s](const std::string& line) {
    if (line == "go\n" || line == "?\n") s.adapter.parseEngineLine("move e2e4");
  };
}

GameRequest timed(int16_t mode, int used, int remaining, int increment, int toGo, int made) {
  GameRequest r = request();
  r.timeMode = mode;
  r.usedSeconds = used;
  r.remainingSeconds = remaining;
  r.incrementSeconds = increment;
  r.movesToGo = static_cast<int16_t>(toGo);
  r.movesMade = static_cast<int16_t>(made);
  return r;
}

}  // namespace

TEST(AdapterDialogue, ConnectionOpensOnceAndNamesItself) {
  AdapterSession s;
  s.adapter.attach("/opt/host/engines/Sample.eng");
  EXPECT_STREQ(s.adapter.author(), "Kestrada GmbH");
  EXPECT_STREQ(s.adapter.engineName(), "sample");
  EXPECT_EQ(s.open(), kConnected);
  EXPECT_EQ(s.takeSent(), lines({"vorn", "xboard"}));
  EXPECT_EQ(s.open(), kRefused);
  EXPECT_TRUE(s.takeSent().empty());
  EXPECT_EQ(s.adapter.connected(), 1);
  s.adapter.disconnect();
  EXPECT_EQ(s.takeSent(), lines({"new", "quit"}));
  EXPECT_EQ(s.adapter.connected(), 0);
  s.adapter.disconnect();
  EXPECT_TRUE(s.takeSent().empty());

  EngineSettings named;
  named.author = "A. Writer";
  named.engine = "Sample 2";
  EXPECT_EQ(s.open(named), kConnected);
  EXPECT_STREQ(s.adapter.author(), "A. Writer");
  EXPECT_STREQ(s.adapter.engineName(), "Sample 2");
}

TEST(AdapterDialogue, MovesPerPeriodLevelSentOnce) {
  AdapterSession s;
  s.open();
  movesAtOnce(s);
  GameRequest r = timed(kModeMovesPerPeriod, 0, 299, 0, 40, 0);
  EXPECT_EQ(s.think(r), lines({"new", "level 40 5:0 0", "time 29900", "hard", "easy", "post", "white", "go"}));
  EXPECT_EQ(s.think(r), lines({"new", "time 29900", "hard", "easy", "post", "white", "go"}));
}

TEST(AdapterDialogue, IncrementLevelFollowsTheBase) {
  AdapterSession s;
  s.open();
  movesAtOnce(s);
  GameRequest r = timed(kModeIncrement, 0, 600, 5, 0, 0);
  EXPECT_EQ(s.think(r), lines({"new", "level 0 10:0 5", "time 60000", "hard", "easy", "post", "white", "go"}));
  r = timed(kModeIncrement, 100, 520, 5, 0, 4);  // base 600 again
  EXPECT_EQ(s.think(r), lines({"new", "time 52000", "hard", "easy", "post", "white", "go"}));
  r = timed(kModeIncrement, 100, 522, 5, 0, 4);  // base 602
  EXPECT_EQ(s.think(r), lines({"new", "level 0 10:2 5", "time 52200", "hard", "easy", "post", "white", "go"}));
}

TEST(AdapterDialogue, UnlimitedThinkWithoutAnalysisAsksForStatus) {
  AdapterSession s;
  s.open();
  // This engine answers the status request, then moves.
  s.engine = [&s](const std::string& line) {
    if (line == ".\n") {
      s.adapter.parseEngineLine("stat01: 100 50000 7 12 30");
      s.adapter.parseEngineLine("move e2e4");
    }
  };
  GameRequest unlimited = request();
  s.takeReports();
  EXPECT_EQ(s.think(unlimited),
            lines({"new", "level 10 30000:0 0", "time 180000000", "hard", "easy", "post", "white", "go", "."}));
  EXPECT_EQ(s.takeReports(),
            (std::vector<std::string>{"new", "depth 7", "nodes 50000", "move 18/30", "nodes 1", "line 1 1: e2e4"}));
  // The next timed think sends its level even when it equals the last one.
  movesAtOnce(s);
  GameRequest r = timed(kModeIncrement, 0, 600, 5, 0, 0);
  s.think(r);
  s.think(unlimited);
  EXPECT_EQ(s.think(r), lines({"new", "level 0 10:0 5", "time 60000", "hard", "easy", "post", "white", "go"}));
}

TEST(AdapterDialogue, AnalysisEndsWithExit) {
  AdapterSession s;
  EngineSettings settings;
  settings.analyzeMode = true;
  s.open(settings);
  GameRequest r = request();
  ASSERT_TRUE(s.startThink(r, "analyze\n"));
  ASSERT_TRUE(s.waitSent(".\n"));
  EXPECT_EQ(s.adapter.thinking(), 1);
  s.adapter.stop();
  s.joinThink();
  EXPECT_EQ(s.adapter.thinking(), 0);
  EXPECT_EQ(s.takeSent(), lines({"new", "hard", "easy", "post", "white", "analyze", ".", "exit"}));
  // A second stop in the same think sends nothing.
  s.adapter.stop();
  EXPECT_TRUE(s.takeSent().empty());
}

TEST(AdapterDialogue, SetUpPositions) {
  AdapterSession s;
  EngineSettings settings;
  settings.castleAndEP = true;
  s.open(settings);
  movesAtOnce(s);
  GameRequest r = request("r3k3/8/8/8/3p4/8/4P3/4K2R b");
  r.timeMode = kModeIncrement;
  r.remainingSeconds = 60;
  r.castling = kWhiteShort | kBlackLong;
  r.epSquare = 20;  // e3, a black pawn on d4 can take
  std::vector<std::string> expected = lines({"new", "level 0 1:0 0", "time 6000", "force", "a2a3", "edit", "#", "Ke1",
                                             "Rh1", "Pe2", "c", "Pd4", "Ra8", "Ke8", "castle +w00", "castle -w000",
                                             "castle -b00", "castle +b000", "ep e3", ".", "hard", "easy", "post",
                                             "black", "go"});
  EXPECT_EQ(s.think(r), expected);
  // The engine was asked for its move in the position with the en passant
  // capture kept, and the castling rights read from the placement.
  AdapterPosition p = s.adapter.gamePosition();
  EXPECT_EQ(p.epSquare, 20u);
  EXPECT_EQ(p.castling, kWhiteShort | kBlackLong);
  MoveCode m = 0;
  EXPECT_EQ(parseMoveText("d4e3", p, m), kMoveFound);

  // No black pawn beside e4: no "ep" line, and no en passant square.
  r = request("4k3/8/8/8/4P3/8/8/4K3 b");
  r.epSquare = 20;
  std::vector<std::string> sent = s.think(r);
  EXPECT_EQ(std::find(sent.begin(), sent.end(), "ep e3\n"), sent.end());
  EXPECT_EQ(s.adapter.gamePosition().epSquare, 0u);
  // White to move: "c" after Black's men once more; castle lines only with
  // the setting.
  AdapterSession plain;
  plain.open();
  movesAtOnce(plain);
  r = request("4k3/8/8/8/8/8/8/4K3 w");
  EXPECT_EQ(plain.think(r), lines({"new", "level 10 30000:0 0", "time 180000000", "edit", "#", "Ke1", "c", "Ke8", "c",
                                   ".", "hard", "easy", "post", "white", "go"}));
}

TEST(AdapterDialogue, MovesOfTheGameAndPondering) {
  AdapterSession s;
  EngineSettings settings;
  settings.ponderMode = true;
  s.open(settings);
  movesAtOnce(s);
  GameRequest r = request();
  r.moves[0] = makeMoveCode(12, 28);  // e2e4
  r.moves[1] = makeMoveCode(52, 36);  // e7e5
  r.moveCount = 2;
  EXPECT_EQ(s.think(r), lines({"new", "level 10 30000:0 0", "time 180000000", "hard", "easy", "force", "e2e4", "e7e5",
                               "post", "white", "go"}));
  // Pondering on a list of one move: "force" with no move line, the move
  // held back for "ponder".
  r.moveCount = 1;
  r.ponder = 1;
  r.timeMode = kModeIncrement;
  r.remainingSeconds = 60;
  s.takeReports();
  ASSERT_TRUE(s.startThink(r, "ponder e2e4\n"));
  s.adapter.ponderHit();
  s.adapter.parseEngineLine("move e7e5");
  s.joinThink();
  // The engine has the game without the expected reply; the side line
  // names the side that plays it.
  EXPECT_EQ(s.takeSent(),
            lines({"new", "level 0 1:0 0", "time 6000", "hard", "force", "post", "white", "ponder e2e4", "e2e4", "easy"}));
  // Depth 1 and no node report (depth not above 4); then the engine's move.
  EXPECT_EQ(s.takeReports(), (std::vector<std::string>{"new", "depth 1", "line 1 1: e7e5"}));
  // A ponder hit with no move held sends nothing.
  s.adapter.ponderHit();
  EXPECT_TRUE(s.takeSent().empty());

  // Stopping a ponder think sends the held move, "easy" and "?".
  ASSERT_TRUE(s.startThink(r, "ponder e2e4\n"));
  s.adapter.stop();
  s.joinThink();
  std::vector<std::string> sent = s.takeSent();
  EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()), lines({"e2e4", "easy", "?"}));
}

TEST(AdapterDialogue, PositionWithoutLegalMoveStartsNothing) {
  AdapterSession s;
  s.open();
  GameRequest r = request("7k/6Q1/6K1/8/8/8/8/8 b");
  EXPECT_EQ(s.think(r), lines({"new", "level 10 30000:0 0", "time 180000000", "force", "a2a3", "edit", "#", "Kg6",
                               "Qg7", "c", "Kh8", ".", "hard", "easy", "post", "black"}));
  EXPECT_EQ(s.adapter.thinking(), 0);
  // Stalemate after the moves of the game.
  r = request("7k/8/5QK1/8/8/8/8/8 w");
  r.moves[0] = makeMoveCode(45, 53);  // Qf6-f7
  r.moveCount = 1;
  std::vector<std::string> sent = s.think(r);
  EXPECT_EQ(std::vector<std::string>(sent.end() - 4, sent.end()), lines({"force", "f6f7", "post", "black"}));
}

TEST(AdapterDialogue, RequestFieldsOutsideTheirRanges) {
  AdapterSession s;
  s.open();
  movesAtOnce(s);
  GameRequest r = request("4k3/8/8/8/8/8/8/4K3 w");
  r.board[0] = 7;    // no piece
  r.board[1] = 0x17; // no piece
  r.board[2] = 15;   // no piece
  r.epSquare = 200;
  r.castling = 0xFF;
  r.moves[0] = makeMoveCode(4, 12, 2);  // promotion value 2 names no piece
  r.moveCount = 1;
  EXPECT_EQ(s.think(r), lines({"new", "level 10 30000:0 0", "time 180000000", "edit", "#", "Ke1", "c", "Ke8", "c", ".",
                               "hard", "easy", "force", "e1e2", "post", "black", "go"}));
  // A move count beyond the list is read as the whole list; a negative
  // one as none.
  r = request();
  for (int i = 0; i < kRequestMoves; ++i)
    r.moves[i] = i % 4 == 0 ? makeMoveCode(6, 21) : i % 4 == 1 ? makeMoveCode(62, 45) : i % 4 == 2 ? makeMoveCode(21, 6)
                                                                                                     : makeMoveCode(45, 62);
  r.moveCount = 30000;
  std::vector<std::string> sent = s.think(r);
  EXPECT_EQ(sent.size(), 3u + 3u + kRequestMoves + 3u);
  r.moveCount = -5;
  EXPECT_EQ(s.think(r), lines({"new", "level 10 30000:0 0", "time 180000000", "hard", "easy", "post", "white", "go"}));
  // Clock values at the ends of their ranges stay numbers the engine reads.
  r = timed(kModeIncrement, INT32_MAX, INT32_MAX, 0, 0, 0);
  sent = s.think(r);
  EXPECT_EQ(sent[1], "level 0 35791394:7 0\n");
  EXPECT_EQ(sent[2], "time 2147483647\n");
}

TEST(AdapterDialogue, ResetAndCallsWithoutAConnection) {
  AdapterSession s;
  GameRequest r = request();
  s.adapter.think(&r);
  s.adapter.stop();
  s.adapter.ponderHit();
  s.adapter.reset();
  s.adapter.showDepth(9, 0);
  EXPECT_TRUE(s.takeSent().empty());
  EXPECT_TRUE(s.takeReports().empty());
  s.open();
  s.takeSent();
  s.adapter.reset();
  EXPECT_EQ(s.takeSent(), lines({"reset"}));
}


namespace {

const char* kSetUp = "4k3/8/8/8/8/8/4P3/4K3 w";

GameRequest timedSetUp() {
  GameRequest r = request(kSetUp);
  r.timeMode = kModeIncrement;
  r.remainingSeconds = 60;
  return r;
}

bool sentLine(const std::vector<std::string>& sent, const char* line) {
  return std::find(sent.begin(), sent.end(), std::string(line) + "\n") != sent.end();
}

}  // namespace

TEST(AdapterDialogue, AnErrorNamingASetUpLineEndsTheThinkWithNoMove) {
  // The engine answers one line of the set-up with `reply`, and "go" with a
  // move from its own board.
  struct Case {
    const char* line;
    const char* reply;
    bool refused;
  };
  const Case cases[] = {
      {"edit", "Illegal move: edit", true},
      {"edit", "Error (command not implemented): edit", true},
      {"#", "Illegal move: #", true},
      {"Ke1", "Illegal move (no edit mode): Ke1", true},
      {"c", "Error (unknown command): c", true},
      // A late answer to the greeting is no refusal of the set-up.
      {"edit", "Error (unknown command): vorn", false},
  };
  for (const Case& c : cases) {
    AdapterSession s;
    s.open();
    s.engine = [&s, &c](const std::string& line) {
      if (line == std::string(c.line) + "\n") s.adapter.parseEngineLine(c.reply);
      if (line == "go\n" || line == "?\n") s.adapter.parseEngineLine("move e2e4");
    };
    s.takeReports();
    GameRequest r = timedSetUp();
    std::vector<std::string> sent = s.think(r);
    EXPECT_EQ(s.adapter.thinking(), 0) << c.reply;
    if (c.refused) {
      // Read before the start: the engine is not started.
      EXPECT_FALSE(sentLine(sent, "go")) << c.reply;
      EXPECT_EQ(s.takeReports(), std::vector<std::string>{"new"}) << c.reply;
    } else {
      EXPECT_EQ(s.takeReports(), (std::vector<std::string>{"new", "depth 1", "line 1 1: e2e4"})) << c.reply;
    }
    // The next think is driven as ever.
    r = request();
    EXPECT_TRUE(sentLine(s.think(r), "go")) << c.reply;
    EXPECT_EQ(s.takeReports(), (std::vector<std::string>{"new", "depth 1", "line 1 1: e2e4"})) << c.reply;
  }
}

TEST(AdapterDialogue, ARefusalReadAfterTheStartStopsTheEngineAndDropsWhatItSays) {
  for (bool analysis : {false, true}) {
    AdapterSession s;
    EngineSettings settings;
    settings.analyzeMode = analysis;
    s.open(settings);
    s.takeReports();
    GameRequest r = analysis ? request(kSetUp) : timedSetUp();
    ASSERT_TRUE(s.startThink(r, analysis ? "analyze\n" : "go\n"));
    s.adapter.parseEngineLine("Illegal move: edit");
    // Out of analysis, or told to move at once; the think ends by itself.
    ASSERT_TRUE(s.waitSent(analysis ? "exit\n" : "?\n")) << analysis;
    s.joinThink();
    // What the engine thinks on its own board is not reported.
    s.adapter.parseEngineLine(" 3 40 0 100 d2d4 d7d5");
    EXPECT_EQ(s.takeReports(), std::vector<std::string>{"new"}) << analysis;
    s.takeSent();
    s.adapter.stop();
    EXPECT_TRUE(s.takeSent().empty()) << analysis;

    // The move it owes for the refused think comes only in the next one,
    // before the answers to that think's lines; it is dropped.
    s.engine = [&s, analysis](const std::string& line) {
      if (line != "go\n") return;
      if (!analysis) s.adapter.parseEngineLine("move d2d4");
      s.adapter.parseEngineLine(" 1 20 0 10 e2e4");
      s.adapter.parseEngineLine("move e2e4");
    };
    r = request();
    r.timeMode = kModeIncrement;
    r.remainingSeconds = 60;
    s.think(r);
    EXPECT_EQ(s.takeReports(), (std::vector<std::string>{"new", "depth 1", "line 20 0: e2e4"})) << analysis;
  }
}

TEST(AdapterDialogue, AnErrorForTheStatusRequestDoesNotEndASetUpAnalysis) {
  AdapterSession s;
  EngineSettings settings;
  settings.analyzeMode = true;
  s.open(settings);
  s.engine = [&s](const std::string& line) {
    if (line == ".\n") s.adapter.parseEngineLine("Error (unknown command): .");
  };
  GameRequest r = request(kSetUp);
  ASSERT_TRUE(s.startThink(r, "analyze\n"));
  {
    // The "." of the set-up, then the status request after "analyze".
    std::unique_lock<std::mutex> guard(s.lock);
    ASSERT_TRUE(s.changed.wait_for(guard, std::chrono::seconds(5),
                                   [&] { return std::count(s.sent.begin(), s.sent.end(), ".\n") == 2; }));
  }
  EXPECT_TRUE(s.adapter.engineBusy());
  s.adapter.parseEngineLine(" 4 25 0 300 e2e4 e8d7");
  s.adapter.stop();
  s.joinThink();
  EXPECT_EQ(s.takeReports().back(), "line 25 0: e2e4 e8d7");
  std::vector<std::string> sent = s.takeSent();
  EXPECT_EQ(sent.back(), "exit\n");
}
