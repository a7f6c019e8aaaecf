#include "epd/epdcommands.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>

#include "board/scores.h"
#include "epd/epdfiles.h"
#include "epd/epdglue.h"
#include "epd/epdjobs.h"
#include "epd/epdtables.h"

namespace {

using Words = std::vector<std::string>;
constexpr int kLineBuffer = 4095;

// The engine takes the kit position as a new game of a test record.
void engineFromKit() {
  EPDGlueToEngine();
  EPDEngine& engine = EPDGetEngine();
  engine.clearHash();
  engine.startRecord();
}

// The engine's score as EPD centipawns (mates as the kit's mate values).
int16_t centipawns(int score) {
  if (score >= 65472) return static_cast<int16_t>(32768 - 2 * ((kMate - score) / 2));
  if (score <= -65472) return static_cast<int16_t>(((score + kMate) / 2) * 2 - 32767);
  return static_cast<int16_t>(score / 10);
}

// The engine's line as kit SAN from the kit position, up to its first
// move that is not a legal move there; the kit position is kept.
EPDOperation* lineAsSan(const std::vector<uint32_t>& moves) {
  EPDOperation* pv = EPDNewOperationByIndex(epdOpPv);
  std::vector<EPDMove*> played;
  for (uint32_t word : moves) {
    EPDGenerateLegal();
    const EPDMove asKit = EPDMoveFromEngine(word);
    EPDMove* move = EPDFindMove(&asKit);
    if (!move) break;
    char san[epdSanBufferSize];
    EPDSANEncode(move, san);
    EPDAppendOperand(pv, EPDNewSymbolOperand(san));
    EPDExecute(move);
    played.push_back(move);
  }
  for (auto it = played.rbegin(); it != played.rend(); ++it) EPDRetractMove(*it);
  return pv;
}

// One record of the analyzer: the engine searches its position and the
// results go to the output as one line; false ends the run.
bool analyzeRecord(EPDRecord* record, int64_t number, std::FILE* out) {
  EPDEngine& engine = EPDGetEngine();
  if (!EPDLoadPosition(record) || !EPDPositionValid()) return false;
  engineFromKit();
  char text[128];
  std::snprintf(text, sizeof text, "Record #%4" PRId64 "\n", number);
  engine.print(text);
  if (const char* bm = EPDFirstOperandText(record, epdOpBm)) {
    std::snprintf(text, sizeof text, "Sol. %10.64s\n", bm);
    engine.print(text);
  }
  if (const char* id = EPDFirstOperandText(record, epdOpId)) {
    std::snprintf(text, sizeof text, "Title %14.64s\n", id);
    engine.print(text);
  }
  const std::time_t start = std::time(nullptr);
  const EPDEngineLine result = EPDGlueSearchKitPosition();
  const int64_t seconds = std::time(nullptr) - start;
  EPDGlueFromEngine();
  EPDAddNumericOperation(record, epdOpAcd, result.depth ? result.depth : 1);
  EPDAddNumericOperation(record, epdOpAcn, result.nodes ? result.nodes : 1);
  EPDAddNumericOperation(record, epdOpAcs, seconds ? seconds : 1);
  EPDAddNumericOperation(record, epdOpCe, centipawns(result.score));
  EPDDeleteOpcode(record, epdOpPm);
  EPDDeleteOpcode(record, epdOpPv);
  EPDAppendOperation(record, lineAsSan(result.moves));
  char* encoded = EPDEncode(record);
  std::fprintf(out, "%s c0 \"DTime=%s\";\n", encoded, result.depthAndTime.c_str());
  EPDMemoryFree(encoded);
  // A failing output stops the run before the next search.
  return std::fflush(out) == 0 && !std::ferror(out);
}

int analyzer(const Words& w) {
  int result = 0;
  // The output is scored afterwards, unless it could not be written: the
  // totals of a file this run did not write would read as its results.
  bool outputWritten = true;
  if (w.size() == 3) {
    if (std::FILE* in = EPDOpenInput(w[1].c_str(), true)) {
      std::FILE* out = EPDOpenJobOutput(w[1].c_str(), w[2].c_str(), true);
      if (!out) {
        outputWritten = false;
      } else {
        EPDGetEngine().startClocks();
        int64_t number = 0;
        result = EPDForEachRecord(in, [&](EPDRecord* r) { return analyzeRecord(r, ++number, out); });
        outputWritten = EPDCloseOutput(out, w[2].c_str());
        if (!outputWritten) result = 0;
      }
      std::fclose(in);
    }
  }
  // The output file's score, through the interpreter; without a third
  // word there is no file to score.
  if (w.size() >= 3 && outputWritten) {
    const std::string score = "epdscor " + w[2];
    EPDGetEngine().runCommand(score.c_str());
  }
  return result;
}

int certainScore() {
  EPDGlueFromEngine();
  if (!EPDPositionValid()) return 0;
  const char* side = EPDColorName(EPDGetSide());
  int value;
  if (EPDIsCheckmated()) {
    EPDGlueMessage("%s is checkmated.\n", side);
    value = -32767;
  } else if (EPDIsStalemated()) {
    EPDGlueMessage("%s is stalemated.\n", side);
    value = 0;
  } else if (EPDInsufficientMaterial()) {
    value = 0;
  } else if (const EPDMove* mate = EPDMateInOne()) {
    char san[epdSanBufferSize];
    EPDSANEncode(mate, san);
    EPDGlueMessage("%s can checkmate in one move with %s.\n", side, san);
    value = 32766;
  } else {
    value = EPDTbProbe();
    if (value == epdUnknownScore) return 1;
    if (value >= 30720) {
      const int n = (32768 - value) / 2;
      EPDGlueMessage("%s can mate in %hd move%s.\n", side, static_cast<short>(n), n == 1 ? "" : "s");
    } else if (value != 0) {
      const int n = (value + 32767) / 2;
      EPDGlueMessage("%s can be mated in %hd move%s.\n", side, static_cast<short>(n), n == 1 ? "" : "s");
    }
  }
  EPDGlueMessage("Centipawn evaluation: %hd\n", static_cast<short>(value));
  return 1;
}

int listMoves() {
  EPDGlueFromEngine();
  EPDGenerateLegal();
  const int count = EPDMoveCount();
  if (count >= 2) EPDGlueMessage("There are %hd moves available.\n", static_cast<short>(count));
  EPDSANList();
  for (int i = 0; i < count; ++i) {
    char san[epdSanBufferSize];
    EPDSANEncode(EPDMoveSlot(i), san);
    EPDGlueMessage(" %s", san);
  }
  if (count > 0) EPDGlueShow("\n");  // the list ends its line for the user
  return 1;
}

int writeGame(const std::string& file, const char* mode) {
  char* pgn = EPDGlueGamePGN();
  if (!pgn) return 0;
  std::FILE* f = EPDOpenOutput(file.c_str(), mode, false);
  bool written = false;
  if (f) {
    std::fprintf(f, "%s", pgn);
    written = EPDCloseOutput(f, file.c_str());
  }
  EPDMemoryFree(pgn);
  return written ? 1 : 0;
}

// A command's number word: the whole word a decimal number within
// [low, high] (no trailing characters, no overflow).
bool numberWord(const std::string& word, long low, long high, long& value) {
  if (word.empty()) return false;
  char* end = nullptr;
  errno = 0;
  value = std::strtol(word.c_str(), &end, 10);
  return *end == 0 && errno == 0 && value >= low && value <= high;
}

// Reads the record of a line (from 1) of an EPD file into the kit and
// the engine; nothing changes when the line or its position is not good.
int loadRecord(const std::string& file, const std::string& lineText) {
  long wanted = 0;
  if (!numberWord(lineText, 1, LONG_MAX, wanted)) return 0;
  std::FILE* f = EPDOpenInput(file.c_str(), false);
  if (!f) return 0;
  char line[kLineBuffer];
  long number = 0;
  bool found = false;
  while (std::fgets(line, sizeof line, f))
    if (++number == wanted) {
      found = true;
      break;
    }
  std::fclose(f);
  if (!found) return 0;
  EPDRecord* record = EPDDecode(line);
  if (!record) return 0;
  const bool countersRead = EPDLoadPosition(record);
  EPDFreeRecord(record);
  if (!countersRead || !EPDPositionValid()) return 0;
  engineFromKit();
  return 1;
}

// The whole table at once: the command reads nothing of the input, whose
// next line is the interface's or the user's next command.
int help() {
  for (int slot = 0; slot < epdGlueSlots; ++slot)
    EPDGlueMessage("%s: %s\n", EPDGlueCommandName(slot), EPDGlueCommandHelp(slot));
  return 1;
}

int score(const std::string& file) {
  EPDScoreTotals totals;
  if (!EPDFileScore(file.c_str(), totals)) return 0;
  EPDReportScore(totals);
  return 1;
}

int enumerate(const Words& w) {
  long depth = 0;
  if (!numberWord(w[1], 0, 64, depth)) return 0;
  int64_t total = 0;
  if (!EPDFileEnumerate(static_cast<int>(depth), w[2].c_str(), w[3].c_str(), total)) return 0;
  EPDGlueMessage("Enumeration to depth %ld totals %" PRId64 "\n", depth, total);
  return 1;
}

int tagPair(const Words& w, bool set) {
  const int index = EPDTagIndex(w[1].c_str());
  if (index < 0 || !EPDGlue.epdCurrentGame) return 0;
  if (set) {
    std::string value = w[2];
    for (char& c : value)
      if (c == '_') c = ' ';
    EPDGameSetTagValue(EPDGlue.epdCurrentGame, index, value.c_str());
  } else {
    char* pair = EPDTagPairText(w[1].c_str(), EPDGameTagValue(EPDGlue.epdCurrentGame, index));
    EPDGlueMessage("%s", pair);
    EPDMemoryFree(pair);
  }
  return 1;
}

int connect(const std::string& baseName) {
  EPDGlueBeginConnection();
  const int result = EPDPipeSlave(EPDGlueRefereeCallback, baseName.c_str());
  EPDGlueEndConnection();
  return result;
}

// The handler of each slot, with whether it insists on its word count.
struct Handler {
  bool checksWords;
  std::function<int(const Words&)> run;
};

const Handler& handlerOf(int slot) {
  static const Handler handlers[epdGlueSlots] = {
      {true, [](const Words& w) { return writeGame(w[1], "a"); }},                                // epdapgn
      {true, [](const Words& w) { return EPDFileBookupFix(w[1].c_str(), w[2].c_str()); }},        // epdbfix
      {true, [](const Words&) { return certainScore(); }},                                         // epdcert
      {false, [](const Words&) { return 0; }},                                                     // epdcics
      {true, [](const Words& w) { return connect(w[1]); }},                                        // epdcomm
      {true,                                                                                       // epddpgn
       [](const Words&) {
         char* pgn = EPDGlueGamePGN();
         if (!pgn) return 0;
         EPDGlueShow(pgn);
         EPDMemoryFree(pgn);
         return 1;
       }},
      {true, [](const Words&) { return listMoves(); }},  // epddsml
      {true,                                              // epddstr
       [](const Words&) {
         if (!EPDGlue.epdCurrentGame) return 0;
         char* text = EPDSevenTagRosterText(EPDGlue.epdCurrentGame);
         EPDGlueShow(text);
         EPDMemoryFree(text);
         return 1;
       }},
      {true, [](const Words& w) { return tagPair(w, false); }},  // epddtpv
      {true, [](const Words& w) { return enumerate(w); }},       // epdenum
      {true, [](const Words&) { return help(); }},               // epdhelp
      {false, [](const Words&) { return 0; }},                   // epdlink
      {false, [](const Words&) { return 0; }},                   // epdlpgn
      {true, [](const Words& w) { return loadRecord(w[1], w[2]); }},  // epdload
      {true,                                                           // epdmore
       [](const Words& w) {
         if (EPDGlueCommandIndex(w[1].c_str()) >= 0) return 1;
         EPDGlueMessage("Unknown command: %s\n", w[1].c_str());
         return 0;
       }},
      {false, [](const Words&) { return 1; }},                                                      // epdnoop
      {true, [](const Words& w) { return EPDFileNormalize(w[1].c_str(), w[2].c_str()); }},         // epdpfdn
      {true, [](const Words& w) { return EPDFileRepair(w[1].c_str(), w[2].c_str()); }},            // epdpfdr
      {false, analyzer},                                                                            // epdtest
      {true, [](const Words& w) { return EPDFileLocateCooks(w[1].c_str()); }},                     // epdpflc
      {true, [](const Words& w) { return EPDFilePurgeOpcode(w[1].c_str(), w[2].c_str(), w[3].c_str()); }},  // epdpfop
      {true, [](const Words& w) { return score(w[1]); }},                                           // epdscor
      {true,                                                                                        // epdshow
       [](const Words&) {
         EPDGlueFromEngine();
         char* text = EPDPositionText();
         EPDGlueMessage("%s\n", text);
         EPDMemoryFree(text);
         return 1;
       }},
      {true, [](const Words& w) { return writeGame(w[1], "w"); }},  // epdspgn
      {true, [](const Words& w) { return tagPair(w, true); }},      // epdstpv
      {false, [](const Words&) { return 0; }},                      // the developer's slot
  };
  return handlers[slot];
}

}  // namespace

// Searches the kit position's side to move in the engine: a position
// with one legal move is answered without a search.
EPDEngineLine EPDGlueSearchKitPosition() {
  EPDEngine& engine = EPDGetEngine();
  EPDGenerateLegal();
  if (EPDMoveCount() == 1) {
    const EPDMove only = *EPDMoveAt(0);
    return engine.takeLine(EPDMoveToEngine(only), only.flags & epdFlagMate ? kMateInOne : 0);
  }
  const int16_t* board = EPDGetBoard();
  int16_t saved[64];
  std::memcpy(saved, board, sizeof saved);
  const int side = EPDGetSide(), castling = EPDGetCastling(), ep = EPDGetEnPassant();
  const int halfmove = EPDGetHalfmoveClock(), fullmove = EPDGetFullmoveNumber();
  EPDEngineLine line = engine.think();
  EPDSetPosition(saved, side, castling, ep, halfmove, fullmove);
  return line;
}

int EPDGlueRunHandler(int slot, const Words& words) {
  if (slot < 0 || slot >= epdGlueSlots) return 0;
  const Handler& h = handlerOf(slot);
  if (h.checksWords && static_cast<int>(words.size()) != EPDGlueCommandWords(slot)) return 0;
  return h.run(words);
}
