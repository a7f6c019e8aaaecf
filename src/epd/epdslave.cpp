// The pipe-file slave mode: the kit's loop over the referee's records and
// the glue's answers, which play the game in the engine and in the kit at
// once and keep its moves in a move file.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "board/scores.h"
#include "epd/epdcommands.h"
#include "epd/epdfiles.h"
#include "epd/epdglue.h"

namespace {

// The referee's commands and the engine's requests.
constexpr const char* kRefcomWords[] = {"conclude", "disconnect", "execute", "fault", "inform", "respond", "reset"};
enum Refcom { kConclude, kDisconnect, kExecute, kFault, kInform, kRespond, kReset, kRefcomCount };
constexpr const char* kRefreqWords[] = {"fault", "reply", "sign_on", "sign_off"};
enum Refreq { kRefreqFault, kRefreqReply, kRefreqSignOn, kRefreqSignOff };

constexpr int kLineBuffer = 4095;
constexpr int kSlotWidth = 10;

std::string connectionFileName(char letter, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "%c%05hd.%s", letter, static_cast<short>(::getpid()), extension);
  return name;
}

int refcomOf(const EPDRecord* record) {
  const char* word = EPDFirstOperandText(record, epdOpRefcom);
  if (!word) return -1;
  for (int i = 0; i < kRefcomCount; ++i)
    if (std::strcmp(word, kRefcomWords[i]) == 0) return i;
  return -1;
}

const char* smText(const EPDRecord* record) { return EPDFirstOperandText(record, epdOpSm); }

// The half-move of the engine's game goes to its slot of the move file;
// false when the write failed (the game's PGN would lose the move).
bool writeMoveSlot(const char* san) {
  std::FILE* moveFile = EPDGlue.slave.moveFile;
  if (!moveFile) return true;
  const EPDEnginePosition p = EPDGetEngine().position();
  const long slot = 2L * p.moveNumber - (p.side == 1 ? 1 : 0) - 1;
  if (slot < 0) return true;
  if (std::fseek(moveFile, slot * kSlotWidth, SEEK_SET) != 0) return false;
  std::fprintf(moveFile, "%10s", san);
  return std::fflush(moveFile) == 0 && !std::ferror(moveFile);
}

// One record as a line to the referee, flushed at once; false when the
// write failed.
bool sendRecord(std::FILE* out, EPDRecord* record) {
  char* text = EPDEncode(record);
  std::fprintf(out, "%s\n", text);
  EPDMemoryFree(text);
  return std::fflush(out) == 0 && !std::ferror(out);
}

// Plays a kit move of the current legal list in the kit: into the game,
// executed, and the new position the base of the next move.
void playInKit(EPDMove* move) {
  if (EPDGlue.epdCurrentGame) EPDGameAppendPlayed(EPDGlue.epdCurrentGame, move);
  EPDExecute(move);
  EPDClearStacks();
}

void endGame() {
  EPDGlueCloseMoveFile();
  if (EPDGlue.epdCurrentGame) EPDFreeGame(EPDGlue.epdCurrentGame);
  EPDGlue.epdCurrentGame = nullptr;
  EPDGlue.slave.gameOpen = false;
}

// The referee's move: checked in the engine and in the kit before
// anything is written or played.
bool playRefereeMove(const char* text) {
  if (!text) return true;
  EPDEngine& engine = EPDGetEngine();
  const uint32_t move = engine.parseSan(text);
  EPDGenerateLegal();
  EPDMove* kitMove = EPDSANDecode(text);
  if (!move || !kitMove || EPDMoveToEngine(*kitMove) != move) return false;
  if (!writeMoveSlot(text)) return false;
  engine.playMove(move);
  playInKit(kitMove);
  return true;
}

EPDRecord* replyRecord() {
  EPDRecord* reply = EPDRecordFromPosition();
  EPDAddSymbolOperation(reply, epdOpRefreq, kRefreqWords[kRefreqReply]);
  return reply;
}

// The engine chooses its move; the reply carries it in the kit's SAN.
EPDRecord* respond(int* keepGoing) {
  EPDEngine& engine = EPDGetEngine();
  EPDGenerateLegal();
  if (EPDMoveCount() == 0) return replyRecord();
  const EPDEngineLine line = EPDGlueSearchKitPosition();
  if (line.moves.empty()) {
    *keepGoing = 0;
    return nullptr;
  }
  const uint32_t move = line.moves[0];
  // The engine's move, as a move of the kit's legal list.
  EPDGenerateLegal();
  const EPDMove asKit = EPDMoveFromEngine(move);
  EPDMove* kitMove = EPDFindMove(&asKit);
  if (!kitMove) {
    *keepGoing = 0;
    return nullptr;
  }
  char san[epdSanBufferSize];
  EPDSANEncode(kitMove, san);
  if (!writeMoveSlot(san)) {
    *keepGoing = 0;
    return nullptr;
  }
  engine.playMove(move);
  EPDRecord* reply = replyRecord();
  EPDAddSymbolOperation(reply, epdOpSm, san);
  playInKit(kitMove);
  return reply;
}

}  // namespace

int EPDPipeSlave(EPDRefereeCallback callback, const char* baseName) {
  EPDResetInitial();
  const std::string toReferee = std::string(baseName) + ".pc0", fromReferee = std::string(baseName) + ".pc1";
  std::FILE* out = std::fopen(toReferee.c_str(), "a+");
  std::FILE* in = std::fopen(fromReferee.c_str(), "a+");
  int result = 0;
  if (out && in) {
    std::rewind(in);
    EPDRecord* signOn = EPDRecordFromPosition();
    EPDAddSymbolOperation(signOn, epdOpRefreq, kRefreqWords[kRefreqSignOn]);
    const bool signedOn = sendRecord(out, signOn);
    EPDFreeRecord(signOn);
    char line[kLineBuffer];
    // A referee that cannot be written to hears nothing of the engine.
    while (signedOn && std::fgets(line, sizeof line, in)) {
      EPDRecord* request = EPDDecode(line);
      if (!request) break;
      const int word = refcomOf(request);
      if (word < 0) {
        EPDFreeRecord(request);
        break;
      }
      int keepGoing = 1;
      EPDRecord* reply = callback(request, &keepGoing);
      EPDFreeRecord(request);
      if (reply) {
        if (keepGoing && !sendRecord(out, reply)) keepGoing = 0;
        EPDFreeRecord(reply);
      }
      if (!keepGoing) break;
      if (word == kDisconnect) {
        result = 1;
        break;
      }
    }
  }
  if (out) std::fclose(out);
  if (in) std::fclose(in);
  return result;
}

EPDRecord* EPDGlueRefereeCallback(EPDRecord* request, int* keepGoing) {
  *keepGoing = 1;
  EPDEngine& engine = EPDGetEngine();
  const int word = refcomOf(request);
  // Only "reset" opens a game; the requests that need one are refused
  // before it.
  if (!EPDGlue.slave.gameOpen && word != kReset && word != kDisconnect) {
    *keepGoing = 0;
    return nullptr;
  }
  EPDRecord* reply = nullptr;
  switch (word) {
    case kConclude: {
      char* pgn = EPDGamePGNText(EPDGlue.epdCurrentGame);
      const std::string name = connectionFileName('c', "pgn");
      std::FILE* f = std::fopen(name.c_str(), "a");
      bool written = false;
      if (f) {
        if (pgn) std::fprintf(f, "%s", pgn);
        // The game is lost unless the whole text reached the file.
        written = EPDCloseOutput(f, name.c_str()) && pgn;
      }
      if (!written) *keepGoing = 0;
      EPDMemoryFree(pgn);
      endGame();
      break;
    }
    case kDisconnect:
      endGame();
      break;
    case kExecute:
      if (!playRefereeMove(smText(request))) *keepGoing = 0;
      break;
    case kInform: {
      EPDGameSetTags(EPDGlue.epdCurrentGame, request);
      const int resultTag = EPDTagIndex("Result");
      const char* value = EPDGameTagValue(EPDGlue.epdCurrentGame, resultTag);
      if (!value || !*value || std::strcmp(value, "*") == 0)
        EPDGameSetResult(EPDGlue.epdCurrentGame, epdUnknownResult);
      else if (std::strcmp(value, "1-0") == 0)
        EPDGameSetResult(EPDGlue.epdCurrentGame, epdWhiteWins);
      else if (std::strcmp(value, "0-1") == 0)
        EPDGameSetResult(EPDGlue.epdCurrentGame, epdBlackWins);
      else if (std::strcmp(value, "1/2-1/2") == 0)
        EPDGameSetResult(EPDGlue.epdCurrentGame, epdDrawn);
      break;
    }
    case kRespond:
      if (!playRefereeMove(smText(request))) {
        *keepGoing = 0;
        break;
      }
      reply = respond(keepGoing);
      break;
    case kReset:
      EPDResetInitial();
      engine.newRefereeGame();
      if (EPDGlue.slave.moveFile) std::fclose(EPDGlue.slave.moveFile);
      std::remove(connectionFileName('h', "pml").c_str());
      EPDGlue.slave.moveFile = std::fopen(connectionFileName('h', "pml").c_str(), "w+");
      if (EPDGlue.epdCurrentGame) EPDFreeGame(EPDGlue.epdCurrentGame);
      EPDGlue.epdCurrentGame = EPDNewGame();
      EPDGlue.slave.gameOpen = true;
      break;
    default:  // "fault"
      *keepGoing = 0;
      break;
  }
  if (!*keepGoing && reply) {
    EPDFreeRecord(reply);
    reply = nullptr;
  }
  return reply;
}

char* EPDGlueGamePGN() {
  EPDResetInitial();
  EPDGameRecord* game = EPDNewGame();
  if (EPDGlue.epdCurrentGame) {
    for (int i = 0; i < epdTagCount; ++i) EPDGameSetTagValue(game, i, EPDGameTagValue(EPDGlue.epdCurrentGame, i));
    EPDGameSetResult(game, EPDGameResult(EPDGlue.epdCurrentGame));
  }
  if (!EPDGlue.slave.moveFile) {
    EPDFreeGame(game);
    return nullptr;
  }
  std::rewind(EPDGlue.slave.moveFile);
  char word[64];
  while (std::fscanf(EPDGlue.slave.moveFile, "%63s", word) == 1) {
    EPDGenerateLegal();
    EPDMove* move = EPDSANDecode(word);
    if (!move) {
      EPDFreeGame(game);
      return nullptr;
    }
    EPDGameAppendPlayed(game, move);
    EPDExecute(move);
    EPDClearStacks();
  }
  char* text = EPDGamePGNText(game);
  EPDFreeGame(game);
  return text;
}

void EPDGlueBeginConnection() {
  EPDSlaveState& slave = EPDGlue.slave;
  slave.savedGame = EPDGlue.epdCurrentGame;
  slave.savedMoveFile = slave.moveFile;
  slave.savedGameOpen = slave.gameOpen;
  EPDGlue.epdCurrentGame = nullptr;
  slave.moveFile = nullptr;
  slave.gameOpen = false;
}

void EPDGlueEndConnection() {
  EPDSlaveState& slave = EPDGlue.slave;
  // A connection that did not conclude or disconnect leaves its move
  // file open: it is closed and deleted here.
  EPDGlueCloseMoveFile();
  if (EPDGlue.epdCurrentGame) EPDFreeGame(EPDGlue.epdCurrentGame);
  EPDGlue.epdCurrentGame = slave.savedGame;
  slave.moveFile = slave.savedMoveFile;
  slave.gameOpen = slave.savedGameOpen;
  slave.savedGame = nullptr;
  slave.savedMoveFile = nullptr;
}

void EPDGlueCloseMoveFile() {
  EPDSlaveState& slave = EPDGlue.slave;
  if (!slave.moveFile) return;
  std::fclose(slave.moveFile);
  slave.moveFile = nullptr;
  std::remove(connectionFileName('h', "pml").c_str());
}
