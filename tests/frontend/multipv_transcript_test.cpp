// UCI MultiPV through the real programs, read as an interface reads it:
// it keeps the last line of each number (python-chess's analyse, a GUI's
// MultiPV pane).  Each report numbers its lines from 1 to MultiPV (or the
// legal moves; fewer only while line 1 mates), the lines held after every
// report start with different root moves, and "bestmove" names the move
// of line 1 held at the end; at any limit, also after a search with a
// larger MultiPV.  A shallow search plays the move MultiPV 1 plays, and
// its lines are the best moves, the first lines of a larger MultiPV.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "support/engine_process.h"
#include "support/line_legality.h"

namespace {

std::string program(const std::string& name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

const char* const kKiwipete = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
const char* const kQueensGambit = "r1bq1rk1/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQ1RK1 w - - 0 8";
const char* const kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
const char* const kRookEnding = "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1";
// In check from the rook: two legal moves, Kg2 and Bxd1.
const char* const kTwoMoves = "6k1/5ppp/8/8/8/5B2/5P1P/3r2K1 w - - 0 1";
// exf5 wins the queen; Qh5, the last root move, gives it away.
const char* const kQueenToWin = "rnb1kb1r/p1p2pp1/1p1p3n/P3pq1p/2PPP3/1P5N/5PPP/RNBQKB1R w Kkq - 1 10";
// Three of the Bratko-Kopec positions: Qd1+ (Black), e6, Nd5 or a4
// (White).
const char* const kBratkoKopec1 = "1k1r4/pp1b1R2/3q2pp/4p3/2B5/4Q3/PPP2B2/2K5 b - - 0 1";
const char* const kBratkoKopec4 = "rnbqkb1r/p3pppp/1p6/2ppP3/3N4/2P5/PPP1QPPP/R1B1KB1R w KQkq - 0 1";
const char* const kBratkoKopec5 = "r1b2rk1/2q1b1pp/p2ppn2/1p6/3QP3/1BN1B3/PPP3PP/R4RK1 w - - 0 1";
// Middle games: both sides' bishops out, and a knight deep on f6.
const char* const kBishopsOut = "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10";
const char* const kKnightOnF6 = "2rr3k/pp3pp1/1nnqbN1p/3pN3/2pP4/2P3Q1/PPB4P/R4RK1 w - - 0 1";

struct Analysis {
  const char* fen;
  int multiPv;
  const char* limit;  // the words after "go"
};

// The analyses of one engine, in turn; every line shown, however few
// nodes it took, or only those the engine shows by default.
struct Session {
  const char* what;
  bool everyLine;
  std::vector<Analysis> analyses;
};

// The MultiPV lines of one search, read line by line as an interface
// keeps them; the faults found, each described.
struct HeldLines {
  std::map<int, std::string> firstMove;  // line number -> its first move
  std::vector<std::string> faults;

  static bool distinct(const std::map<int, std::string>& lines) {
    std::set<std::string> moves;
    for (const auto& [number, move] : lines) moves.insert(move);
    return moves.size() == lines.size();
  }
  static std::string text(const std::map<int, std::string>& lines) {
    std::string t;
    for (const auto& [number, move] : lines) t += " " + std::to_string(number) + ":" + move;
    return t;
  }

  // The search's output up to its "bestmove": each report is a run of
  // "info multipv" lines numbered 1, 2, ...; it holds different moves,
  // every line the list has (all the more every number held), and leaves
  // the lines held different.
  void read(const std::vector<std::string>& lines, int multiPv, const std::vector<std::string>& rootMoves) {
    const int most = std::min<int>(multiPv, static_cast<int>(rootMoves.size()));
    std::map<int, std::string> report;
    bool lineOneMates = false;
    auto endReport = [&] {
      if (report.empty()) return;
      if (static_cast<size_t>(report.size()) < firstMove.size())
        faults.push_back("a report of" + text(report) + " leaves lines of before:" + text(firstMove));
      else if (static_cast<int>(report.size()) < most && !lineOneMates)
        faults.push_back("a report of" + text(report) + " holds fewer than " + std::to_string(most) + " lines");
      if (!distinct(report)) faults.push_back("a report repeats a move:" + text(report));
      if (!distinct(firstMove)) faults.push_back("the lines held repeat a move:" + text(firstMove));
      report.clear();
    };
    for (const std::string& line : lines) {
      const std::vector<std::string> w = linecheck::wordsOf(line);
      if (w.size() < 3 || w[0] != "info" || w[1] != "multipv") {
        endReport();
        if (!w.empty() && w[0] == "bestmove") {
          if (firstMove.count(1) && w.size() >= 2 && w[1] != firstMove[1])
            faults.push_back("bestmove " + w[1] + " is not line 1 held:" + text(firstMove));
        }
        continue;
      }
      const int number = std::atoi(w[2].c_str());
      const auto pv = std::find(w.begin(), w.end(), "pv");
      const std::string move = pv != w.end() && pv + 1 != w.end() ? *(pv + 1) : std::string();
      if (number < 1 || number > most) faults.push_back("line number out of 1.." + std::to_string(most) + ": " + line);
      if (number == 1) {
        endReport();
        const auto score = std::find(w.begin(), w.end(), "score");
        lineOneMates = score != w.end() && score + 2 < w.end() && *(score + 1) == "mate" && (score + 2)->at(0) != '-';
      }
      else if (!report.count(number - 1) || report.size() != static_cast<size_t>(number - 1))
        faults.push_back("line " + std::to_string(number) + " does not follow line " + std::to_string(number - 1) +
                         ": " + line);
      if (std::find(rootMoves.begin(), rootMoves.end(), move) == rootMoves.end())
        faults.push_back("no root move: " + line);
      report[number] = move;
      firstMove[number] = move;
    }
    endReport();
  }
};

void runSessions(const std::string& name) {
  const std::vector<Session> sessions = {
      // A fresh engine, MultiPV 2, a short time.
      {"first search, 20 ms", false, {{kKiwipete, 2, "movetime 20"}}},
      // After a search with MultiPV 4 one with MultiPV 2, in another position.
      {"MultiPV 2 after MultiPV 4", false, {{kKiwipete, 4, "depth 7"}, {kQueensGambit, 2, "movetime 60"}}},
      {"depth limits", true,
       {{kKiwipete, 3, "depth 3"}, {kQueensGambit, 2, "depth 5"}, {kRookEnding, 4, "depth 6"}}},
      // The same position again starts from the line of the search before.
      {"again in one position", true,
       {{kStart, 4, "depth 5"}, {kStart, 2, "depth 4"}, {kStart, 3, "movetime 50"}}},
      {"short times", true,
       {{kQueensGambit, 3, "movetime 30"}, {kRookEnding, 4, "movetime 50"}, {kKiwipete, 2, "movetime 100"},
        {kStart, 3, "movetime 20"}}},
      {"fewer legal moves than MultiPV", true, {{kTwoMoves, 4, "depth 6"}, {kTwoMoves, 3, "movetime 30"}}},
  };
  for (const Session& session : sessions) {
    SCOPED_TRACE(name + ": " + session.what);
    TempDirectory dir{"tolvane-multipv"};
    EngineProcess engine(program(name), {}, dir.path.string());
    engine.send("uci");
    ASSERT_EQ(engine.waitForPrefix("uciok"), "uciok");
    engine.send("setoption name Ponder value false");
    engine.send("setoption name OwnBook value false");
    if (session.everyLine) engine.send(name == "deeptolvane7" ? "stoj=0" : "noise=0");
    for (const Analysis& a : session.analyses) {
      SCOPED_TRACE(std::string(a.fen) + ", MultiPV " + std::to_string(a.multiPv) + ", go " + a.limit);
      engine.send("setoption name MultiPV value " + std::to_string(a.multiPv));
      engine.send(std::string("position fen ") + a.fen);
      engine.send(std::string("go ") + a.limit);
      const std::vector<std::string> lines =
          engine.linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 60000);
      ASSERT_FALSE(lines.empty());
      ASSERT_EQ(lines.back().rfind("bestmove ", 0), 0u) << lines.back();
      HeldLines held;
      held.read(lines, a.multiPv, linecheck::legalMoves(a.fen, {}));
      EXPECT_EQ(held.faults, std::vector<std::string>{});
      // A search to a depth ends with its last iteration complete.
      if (session.everyLine && std::string(a.limit).rfind("depth", 0) == 0) {
        EXPECT_EQ(held.firstMove.size(), std::min<size_t>(a.multiPv, linecheck::legalMoves(a.fen, {}).size()));
      }
      EXPECT_EQ(linecheck::illegalMoves(a.fen, {}, lines, linecheck::Dialect::kUci), std::vector<std::string>{});
    }
    engine.send("quit");
    EXPECT_EQ(engine.exitCode(), 0);
  }
}

TEST(MultiPv, ReferenceEngineKeepsOneLineForEachMove) { runSessions("deeptolvane7"); }
TEST(MultiPv, VersionSixKeepsOneLineForEachMove) { runSessions("tolvane6"); }

// One search to `depth` by a fresh engine that shows every line: its
// output up to "bestmove".
std::vector<std::string> freshSearch(const std::string& name, const char* fen, int multiPv, int depth) {
  TempDirectory dir{"tolvane-multipv-shallow"};
  EngineProcess engine(program(name), {}, dir.path.string());
  engine.send("uci");
  EXPECT_EQ(engine.waitForPrefix("uciok"), "uciok");
  engine.send("setoption name Ponder value false");
  engine.send("setoption name OwnBook value false");
  engine.send(name == "deeptolvane7" ? "stoj=0" : "noise=0");
  engine.send("setoption name MultiPV value " + std::to_string(multiPv));
  engine.send(std::string("position fen ") + fen);
  engine.send("go depth " + std::to_string(depth));
  std::vector<std::string> lines =
      engine.linesUntil([](const std::string& l) { return l.rfind("bestmove", 0) == 0; }, 60000);
  engine.send("quit");
  EXPECT_EQ(engine.exitCode(), 0);
  return lines;
}

// The word after `key` in the last line that has it ("" when none does).
std::string lastWordAfter(const std::vector<std::string>& lines, const std::string& key) {
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    const std::vector<std::string> w = linecheck::wordsOf(*line);
    const auto at = std::find(w.begin(), w.end(), key);
    if (at != w.end() && at + 1 != w.end()) return *(at + 1);
  }
  return "";
}

// MultiPV 3 to depths 1 to 3: every iteration fills the list, whole
// reports show it (the first iteration's lines too), and "bestmove" is
// line 1's move, which at depths 1 and 2 is the move MultiPV 1 plays.  The
// first iteration stays a small search, well short of the nodes from
// which lines are due by default.
void shallowSearches(const std::string& name) {
  for (const char* fen : {kQueenToWin, kBratkoKopec1, kBratkoKopec5, kKiwipete, kStart, kRookEnding, kTwoMoves}) {
    const std::vector<std::string> legal = linecheck::legalMoves(fen, {});
    for (int depth = 1; depth <= 3; ++depth) {
      SCOPED_TRACE(name + ": " + fen + ", go depth " + std::to_string(depth));
      const std::vector<std::string> one = freshSearch(name, fen, 1, depth);
      const std::vector<std::string> three = freshSearch(name, fen, 3, depth);
      ASSERT_FALSE(one.empty());
      ASSERT_FALSE(three.empty());
      ASSERT_EQ(three.back().rfind("bestmove ", 0), 0u) << three.back();
      HeldLines held;
      held.read(three, 3, legal);
      EXPECT_EQ(held.faults, std::vector<std::string>{});
      EXPECT_EQ(held.firstMove.size(), std::min<size_t>(3, legal.size()));
      const std::string played = lastWordAfter(three, "bestmove");
      EXPECT_EQ(played, held.firstMove[1]);
      if (depth <= 2) {
        EXPECT_EQ(played, lastWordAfter(one, "bestmove"));
      }
      if (depth == 1) {
        EXPECT_LT(std::stoll(lastWordAfter(three, "nodes")), 15307);
      }
    }
  }
}

TEST(MultiPv, ReferenceEngineShallowSearchPlaysLineOne) { shallowSearches("deeptolvane7"); }
TEST(MultiPv, VersionSixShallowSearchPlaysLineOne) { shallowSearches("tolvane6"); }

// The lines held at the end of a search to `depth` with MultiPV
// `multiPv`, in order, read as an interface keeps them.
std::vector<std::string> heldMoves(const std::string& name, const char* fen, int multiPv, int depth) {
  const std::vector<std::string> lines = freshSearch(name, fen, multiPv, depth);
  EXPECT_FALSE(lines.empty());
  EXPECT_EQ(lines.empty() ? std::string() : lines.back().substr(0, 9), "bestmove ");
  HeldLines held;
  held.read(lines, multiPv, linecheck::legalMoves(fen, {}));
  EXPECT_EQ(held.faults, std::vector<std::string>{});
  std::vector<std::string> moves;
  for (const auto& [number, move] : held.firstMove) moves.push_back(move);
  return moves;
}

// MultiPV N lists the N best root moves: once the list is full, a later
// root move that beats its last line takes that line's place, whatever
// the lines above it.  So MultiPV 3's lines are the first three of
// MultiPV 20's, to the same depth, in positions whose first four lines
// differ in score at each of these depths (of two moves with one score
// either search may keep either; deeper, a move searched against line
// 3's score may prune what the full window finds).
void bestLinesListed(const std::string& name) {
  for (const char* fen : {kQueenToWin, kBratkoKopec4, kBishopsOut, kKnightOnF6}) {
    for (int depth = 1; depth <= 3; ++depth) {
      SCOPED_TRACE(name + ": " + fen + ", go depth " + std::to_string(depth));
      const std::vector<std::string> three = heldMoves(name, fen, 3, depth);
      std::vector<std::string> twenty = heldMoves(name, fen, 20, depth);
      ASSERT_EQ(three.size(), 3u);
      ASSERT_GE(twenty.size(), 3u);
      twenty.resize(3);
      EXPECT_EQ(three, twenty);
    }
  }
}

TEST(MultiPv, ReferenceEngineListsTheBestMoves) { bestLinesListed("deeptolvane7"); }
TEST(MultiPv, VersionSixListsTheBestMoves) { bestLinesListed("tolvane6"); }

}  // namespace
