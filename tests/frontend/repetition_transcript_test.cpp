// Threefold repetition through the real programs: a game is drawn by
// repetition when the same position with the same side to move has stood
// three times, and never sooner, however the moves came: analysis entered
// and left, moves of the side not to move (hand-overs), "black" and
// "force", set-ups by "setboard" and "epdload", take-backs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {

std::string program(const char* name) { return std::string(TOLVANE_BINARY_DIR) + "/" + name; }

const char* const kKings = "1k6/7p/8/8/8/8/P7/4K3 w - - 0 1";
const char* const kKingsEpd = "1k6/7p/8/8/8/8/P7/4K3 w - - hmvc 0; fmvn 1;";

struct RepetitionCase {
  const char* name;
  // After "new" and "force"; "@analyze" enters analysis, lets it search
  // and leaves it; "@setup" sets up the kings' ending (by "setboard", or
  // by "epdload" where `epd` is set).
  std::vector<std::string> lines;
  // How often the game ends by repetition: 1 where the last move brings a
  // position to its third occurrence, counted by hand in the comments.
  int claims;
  bool analyze = false;  // the oldest build has no analysis
  bool epd = false;      // tolvane6 only
};

// Positions as the side to move sees them: "S" the start, "F" White's
// knight on f3, "FF" both knights out, "F'" Black's knight back home with
// White's out; "W"/"B" the side to move.
const std::vector<RepetitionCase>& cases() {
  static const std::vector<RepetitionCase> table = {
      // S-W: the start, after four plies, after eight.
      {"the knights out and back twice", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1"}, 0},
      {"the knights out and back twice", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, 1},
      // After 1.e4 e5 (W): once, then after each return: twice, three times.
      {"analysis entered and left",
       {"e2e4", "e7e5", "@analyze", "@analyze", "g1f3", "g8f6", "f3g1", "f6g8"}, 0, true},
      {"analysis entered and left",
       {"e2e4", "e7e5", "@analyze", "@analyze", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"},
       1, true},
      // Black's moves sent with White to move: F-B after 1.Nf3, then after
      // each hand-over of a White move; FF-W after each ...Nf6; F'-W after
      // each ...Ng8.  FF-W stands a third time after the third ...Nf6.
      {"moves of the side not to move", {"g1f3", "g8f6", "f6g8", "g8f6", "f6g8"}, 0},
      {"moves of the side not to move", {"g1f3", "g8f6", "f6g8", "g8f6", "f6g8", "g8f6"}, 1},
      {"\"black\" and \"force\" before Black's moves",
       {"g1f3", "g8f6", "black", "force", "f6g8", "black", "force", "g8f6", "black", "force", "f6g8"}, 0},
      {"\"black\" and \"force\" before Black's moves",
       {"g1f3", "g8f6", "black", "force", "f6g8", "black", "force", "g8f6", "black", "force", "f6g8", "black",
        "force", "g8f6"},
       1},
      // S-W: the start, after four plies, and after four more with a
      // White move taken back between them.
      {"a move taken back", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "undo", "g1f3", "g8f6", "f3g1"}, 0},
      {"a move taken back", {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "undo", "g1f3", "g8f6", "f3g1", "f6g8"}, 1},
      // The set-up (Ke1, kb8, White to move) counts as its first occurrence.
      {"a set-up", {"@setup", "e1d1", "b8a8", "d1e1", "a8b8", "e1d1", "b8a8", "d1e1"}, 0},
      {"a set-up", {"@setup", "e1d1", "b8a8", "d1e1", "a8b8", "e1d1", "b8a8", "d1e1", "a8b8"}, 1},
      {"a set-up from an EPD record", {"@setup", "e1d1", "b8a8", "d1e1", "a8b8", "e1d1", "b8a8", "d1e1"}, 0, false,
       true},
      {"a set-up from an EPD record", {"@setup", "e1d1", "b8a8", "d1e1", "a8b8", "e1d1", "b8a8", "d1e1", "a8b8"}, 1,
       false, true},
      // Ke1 kb8 with Black to move: after 5.Ke1 and 9.Ke1 (never the
      // set-up, which has White to move), then after 13.Ke1.
      {"the set-up's position with the other side to move",
       {"@setup", "e1d1", "b8a8", "d1d2", "a8b8", "d2e1", "b8a8", "e1f1", "a8b8", "f1e1"}, 0, false, true},
      {"the set-up's position with the other side to move",
       {"@setup", "e1d1", "b8a8", "d1d2", "a8b8", "d2e1", "b8a8", "e1f1", "a8b8", "f1e1", "b8a8", "e1f1", "a8b8",
        "f1e1"},
       1, false, true},
      {"the set-up's position with the other side to move",
       {"@setup", "e1d1", "b8a8", "d1d2", "a8b8", "d2e1", "b8a8", "e1f1", "a8b8", "f1e1"}, 0},
  };
  return table;
}

struct RepetitionTranscript : ::testing::Test {
  TempDirectory dir{"tolvane-repetition"};
};

TEST_F(RepetitionTranscript, AGameIsDrawnOnlyAtTheThirdOccurrence) {
  std::ofstream((dir.path / "pos.epd").string()) << kKingsEpd << "\n";
  for (const RepetitionCase& c : cases()) {
    for (const char* name : {"deeptolvane7", "tolvane6", "tolvane4"}) {
      const bool oldest = std::string(name) == "tolvane4";
      if ((oldest && c.analyze) || (c.epd && std::string(name) != "tolvane6")) continue;
      SCOPED_TRACE(std::string(name) + ": " + c.name + " (" + std::to_string(c.lines.size()) + " lines)");
      EngineProcess engine(program(name), oldest ? std::vector<std::string>{} : std::vector<std::string>{"xboard"},
                           dir.path.string());
      if (oldest) engine.send("xboard");
      for (const char* l : {"new", "easy", "post", "force"}) engine.send(l);
      for (const std::string& l : c.lines) {
        if (l == "@analyze") {
          engine.send("analyze");
          // A thinking line: the analysis has searched.
          engine.waitFor([](const std::string& out) { return out.size() > 4 && out[0] == ' ' && out[1] != ' '; });
          engine.send("exit");
        } else if (l == "@setup" && c.epd) {
          engine.send("epdload pos.epd 1");
          engine.send("force");
        } else if (l == "@setup") {
          engine.sendSetboard(kKings, oldest);
        } else {
          engine.send(l);
        }
      }
      engine.send("quit");
      EXPECT_EQ(engine.exitCode(), 0);
      int claims = 0;
      for (const std::string& l : engine.transcript()) {
        if (l.find("1/2-1/2 {Draw by repetition}") != std::string::npos) ++claims;
        EXPECT_EQ(l.find("Illegal move"), std::string::npos) << l;
        EXPECT_EQ(l.find("EG fault"), std::string::npos) << l;
      }
      EXPECT_EQ(claims, c.claims);
    }
  }
}

}  // namespace
