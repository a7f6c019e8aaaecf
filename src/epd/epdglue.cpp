/*
 * Finds the command a console line starts with, runs its handler and shows what it had to say, and
 * translates positions and moves between the engine's board and the kit's. A line is split into
 * tokens, its first word becomes a slot, and the slot selects the handler. Messages gather in the
 * shared EPDGlue state until EPDGlueTakeOutput empties them. EPDSetEngine comes before any
 * position copy, and EPDMoveFromEngine needs the kit board to hold the position the move is played
 * in.
 */
#include "epd/epdglue.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/edition.h"
#include "epd/epdcommands.h"
#include "epd/epdtables.h"

EPDGlueState EPDGlue;

namespace {

struct GlueCommand {
  const char* name;
  const char* help;
  // Counts the command word itself: "epdapgn" takes one file name and so has 2.
  int16_t wordCount;
};
// Slot 25 repeats the name of slot 18: the first row wins.
constexpr GlueCommand kCommands[epdGlueSlots] = {
    {"epdapgn", "Append PGN game to <file>", 2},
    {"epdbfix", "Fix <file1> data for Bookup input <file2>", 3},
    {"epdcert", "Display certain score for the current position", 1},
    {"epdcics", "Slave to ICS at <hostname> and <portnumber>", 3},
    {"epdcomm", "Slave to Sornet using <pipefile-basename>", 2},
    {"epddpgn", "Display game using PGN", 1},
    {"epddsml", "Display SAN move list", 1},
    {"epddstr", "Display PGN Seven Tag Roster", 1},
    {"epddtpv", "Display PGN tag pair <tag-name> value", 2},
    {"epdenum", "Enumerate to <depth> from <file1> to <file2>", 4},
    {"epdhelp", "Display EPD glue command descriptions", 1},
    {"epdlink", "Slave to Pelmora at <hostname> and <portnumber>", 3},
    {"epdlpgn", "Load PGN game from <file>", 2},
    {"epdload", "Load EPD record from <file> <line-number>", 3},
    {"epdmore", "Display more help for <command>", 2},
    {"epdnoop", "No operation", 1},
    {"epdpfdn", "Normalize EPD data from <file1> to <file2>", 3},
    {"epdpfdr", "Repair EPD data from <file1> to <file2>", 3},
    {"epdtest", "Analyze EPD data from <file1> to <file2>", 3},
    {"epdpflc", "Locate mating cooks in result <file>", 2},
    {"epdpfop", "Purge EPD <opcode> from <file1> to <file2>", 4},
    {"epdscor", "Score benchmark EPD results from <file>", 2},
    {"epdshow", "Show EPD four fields for the current position", 1},
    {"epdspgn", "Save PGN game to <file>", 2},
    {"epdstpv", "Set PGN tag pair <tag-name> to <value>", 3},
    {"epdtest", "EPD glue developer testing", 1},
};

// The names of the running build: only tolvane6 has the command set.
const char* nameOf(int slot) { return edition == Edition::Tolvane6 ? kCommands[slot].name : ""; }

// Kit codes 0-12 as the engine's signed kinds, and back.
constexpr int8_t kKitToEngine[13] = {1, 2, 5, 6, 7, 3, -1, -2, -5, -6, -7, -3, 0};

// Searches kKitToEngine backwards: -5 is found at index 8, so it becomes kit code 8, and the
// engine's 0 is found at code 12.
int16_t engineToKit(int value) {
  for (int code = 0; code < 13; ++code)
    if (kKitToEngine[code] == value) return static_cast<int16_t>(code);
  return 0;  // 4 and -4 are no men
}

}  // namespace

void EPDSetEngine(EPDEngine* e) { EPDGlue.engine = e; }
// Dereferences the pointer unchecked, so EPDSetEngine must have been given an engine first.
EPDEngine& EPDGetEngine() { return *EPDGlue.engine; }

void EPDGlueMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // A text longer than the buffer is cut here, and the cut text is also what joins the pending
  // output. The buffer keeps the last message only, while pendingOutput keeps them all until
  // taken.
  std::vsnprintf(EPDGlue.EPDGlueMessageBuffer, sizeof EPDGlue.EPDGlueMessageBuffer, format, args);
  va_end(args);
  EPDGlue.pendingOutput += EPDGlue.EPDGlueMessageBuffer;
}

// Bypasses the message buffer, so a long text is not cut and the last message stays readable.
void EPDGlueShow(const char* text) { EPDGlue.pendingOutput += text; }

std::string EPDGlueTakeOutput() {
  std::string out;
  // The swap leaves the pending text empty, so no text is handed out twice.
  out.swap(EPDGlue.pendingOutput);
  return out;
}

const char* EPDGlueCommandName(int slot) { return slot >= 0 && slot < epdGlueSlots ? nameOf(slot) : ""; }
const char* EPDGlueCommandHelp(int slot) {
  return slot >= 0 && slot < epdGlueSlots && edition == Edition::Tolvane6 ? kCommands[slot].help : "";
}
// Unlike the name and the help, the word count does not depend on the edition.
int EPDGlueCommandWords(int slot) { return slot >= 0 && slot < epdGlueSlots ? kCommands[slot].wordCount : 0; }

void EPDGlueInit() {
  if (EPDGlue.kitStarted) {
    // A second start releases what the first one held.
    if (EPDGlue.epdCurrentGame) EPDFreeGame(EPDGlue.epdCurrentGame);
    EPDGlue.epdCurrentGame = nullptr;
    // EPDKitInit keeps the games already listed, so a restart has to release them here.
    EPDReleaseAllGames();
  }
  EPDKitInit();
  EPDGlue.kitStarted = true;
  EPDGlue.epdCurrentGame = EPDNewGame();
  const std::string directory = EPDGlue.engine ? EPDGlue.engine->tablebaseDirectory() : std::string();
  EPDBuildTbClasses(directory.c_str());
  int found = 0;
  for (int i = 0; i < epdTbClassCount; ++i)
    for (int side = 0; side < 2; ++side) found += EPDTbFileExists(i, side);
  if (found)
    EPDGlueMessage("%hd tablebase file(s) found in the %s directory.\n", static_cast<short>(found), directory.c_str());
  else
    EPDGlueMessage("No tablebase files found in the %s directory.\n", directory.c_str());
  // Taking the output and dropping it keeps the table count off the user's screen; it also drops
  // whatever was pending before.
  EPDGlueTakeOutput();  // kept in the buffer only
}

void EPDGlueTerm() {
  // Makes a second call, or one without a start, do nothing.
  if (!EPDGlue.kitStarted) return;
  if (EPDGlue.epdCurrentGame) EPDFreeGame(EPDGlue.epdCurrentGame);
  EPDGlue.epdCurrentGame = nullptr;
  EPDKitTerm();
  EPDGlue.kitStarted = false;
}

// Compares whole names in slot order, so "epdtest" gives 18 and not 25. Empty names are skipped;
// otherwise an empty word would match slot 0 in a build without the command set.
int EPDGlueCommandIndex(const char* word) {
  if (!word) return -1;
  for (int slot = 0; slot < epdGlueSlots; ++slot)
    if (*nameOf(slot) && std::strcmp(nameOf(slot), word) == 0) return slot;
  return -1;
}

// Splitting goes through the kit's shared token list, so a caller should not count on tokens from
// an earlier split.
int EPDGlueIsCommand(const char* line) {
  EPDSplitTokens(line);
  return EPDTokenCount() > 0 && EPDGlueCommandIndex(EPDTokenGet(0)) >= 0 ? 1 : 0;
}

int EPDGlueWordCount(const char* text) {
  const int slot = EPDGlueCommandIndex(text);
  return slot >= 0 ? kCommands[slot].wordCount : 0;
}

// Answers 0 both for a line that is no command and for a command that failed; only the second
// leaves a message. EPDGlueIsCommand tells the two apart.
int EPDGlueDispatch(const char* line) {
  EPDSplitTokens(line);
  if (EPDTokenCount() == 0) return 0;
  const int slot = EPDGlueCommandIndex(EPDTokenGet(0));
  if (slot < 0) return 0;
  // The words are copied: a handler may run command lines that split
  // texts of their own.
  std::vector<std::string> words;
  for (int i = 0; i < EPDTokenCount(); ++i) words.emplace_back(EPDTokenGet(i));
  const int result = EPDGlueRunHandler(slot, words);
  // Added after the handler's own messages, so the user reads the details first, and the message
  // buffer ends up holding this line.
  if (!result) EPDGlueMessage("EG fault: a problem occurred during %s processing\n", words[0].c_str());
  // The user sees what the command had to say.
  if (EPDGlue.engine) EPDGlue.engine->print(EPDGlueTakeOutput().c_str());
  return result;
}

void EPDGlueFromEngine() {
  const EPDEnginePosition p = EPDGlue.engine->position();
  int16_t board[64];
  for (int s = 0; s < 64; ++s) board[s] = engineToKit(p.board[s]);
  // The engine's small numbers become separate flags: White 3 and Black 2 set both White flags and
  // Black's queen side flag.
  int castling = 0;
  if (p.whiteCastling == 1 || p.whiteCastling == 3) castling |= epdCastleWhiteKing;
  if (p.whiteCastling == 2 || p.whiteCastling == 3) castling |= epdCastleWhiteQueen;
  if (p.blackCastling == 1 || p.blackCastling == 3) castling |= epdCastleBlackKing;
  if (p.blackCastling == 2 || p.blackCastling == 3) castling |= epdCastleBlackQueen;
  // The engine's 0 for "no en passant" is square a1 in the kit's numbering, so it must be replaced
  // by epdNoSquare.
  EPDSetPosition(board, p.side == 1 ? epdWhite : epdBlack, castling, p.enPassant ? p.enPassant : epdNoSquare,
                 p.halfmoveClock, p.moveNumber);
}

void EPDGlueToEngine() {
  EPDEnginePosition p;
  for (int s = 0; s < 64; ++s) {
    const int code = EPDGetSquare(s);
    // A code outside 0 to 12 becomes an empty square rather than an index past the table.
    p.board[s] = code >= 0 && code <= 12 ? kKitToEngine[code] : 0;
  }
  p.side = EPDGetSide() == epdWhite ? 1 : 0;
  const int c = EPDGetCastling();
  // The two rights add up to the engine's convention: king side 1 plus queen side 2 gives 3 for
  // both.
  p.whiteCastling = (c & epdCastleWhiteKing ? 1 : 0) + (c & epdCastleWhiteQueen ? 2 : 0);
  p.blackCastling = (c & epdCastleBlackKing ? 1 : 0) + (c & epdCastleBlackQueen ? 2 : 0);
  p.enPassant = EPDGetEnPassant() == epdNoSquare ? 0 : EPDGetEnPassant();
  // Only the low eight bits are kept, so a clock of 300 arrives as 44.
  p.halfmoveClock = EPDGetHalfmoveClock() & 255;
  p.moveNumber = EPDGetFullmoveNumber();
  // More than a board copy: setPosition also starts the engine's game afresh, so its old line and
  // key history are gone.
  EPDGlue.engine->setPosition(p);
}

// Drops the colour: the six values equal the first half of kKitToEngine and must stay in step with
// it. Any other kind gives 0.
int EPDPieceToEngine(int kind) {
  static constexpr int kinds[6] = {1, 2, 5, 6, 7, 3};
  return kind >= 0 && kind < 6 ? kinds[kind] : 0;
}

// Packs the move as from in bits 0-5, to in bits 6-11, the moving piece in 12-14, the captured
// piece in 15-17 and the promotion piece in 18-20. White's e2-e4 is 12 + 28 * 64 + 1 * 4096 =
// 5900.
uint32_t EPDMoveToEngine(const EPDMove& m) {
  uint32_t word = static_cast<uint32_t>(m.from) | static_cast<uint32_t>(m.to) << 6 |
                  static_cast<uint32_t>(EPDPieceToEngine(EPDPieceKind(m.piece))) << 12;
  if (m.captured != epdVacant) word |= static_cast<uint32_t>(EPDPieceToEngine(EPDPieceKind(m.captured))) << 15;
  // The target square of an en passant capture is empty, so the captured pawn's value 1 is set
  // here. If the move already names the pawn, the bit is the same one.
  if (m.kind == epdEnPassant) word |= 1u << 15;
  // Relies on the promotion kinds standing in the same order as the piece kinds from the knight
  // on: a rook promotion gives the rook's kind, then 6 in bits 18-20.
  if (EPDIsPromotion(m.kind))
    word |= static_cast<uint32_t>(EPDPieceToEngine(m.kind - epdPromoteKnight + epdKnight)) << 18;
  return word;
}

// Takes both pieces from the kit board and ignores bits 12-17 of the word, so a kit position that
// differs from the engine's gives a wrong move without any error.
EPDMove EPDMoveFromEngine(uint32_t word) {
  EPDMove m{};
  m.from = static_cast<int16_t>(word & 63);
  m.to = static_cast<int16_t>((word >> 6) & 63);
  m.piece = EPDGetSquare(m.from);
  m.captured = EPDGetSquare(m.to);
  m.kind = epdPlainMove;
  const int kind = EPDPieceKind(m.piece);
  // Castling has no mark in the word; it is known by a king going two squares from its home, 4 to
  // 6 or 4 to 2 for White. Other king moves from home stay plain.
  if (kind == epdKing && ((m.from == 4 && m.piece == epdWhiteKing) || (m.from == 60 && m.piece == epdBlackKing))) {
    if (m.to == m.from + 2) m.kind = epdCastleKingSide;
    if (m.to == m.from - 2) m.kind = epdCastleQueenSide;
  } else if (kind == epdPawn && m.to == EPDGetEnPassant()) {
    // No check for a diagonal step is needed in a valid position: the square a pawn would push
    // from holds the enemy pawn that just moved two squares.
    m.kind = epdEnPassant;
  } else {
    // The engine's piece values again, the reverse of the shift in EPDMoveToEngine; 0 leaves the
    // move plain.
    switch ((word >> 18) & 7) {
      case 2: m.kind = epdPromoteKnight; break;
      case 5: m.kind = epdPromoteBishop; break;
      case 6: m.kind = epdPromoteRook; break;
      case 7: m.kind = epdPromoteQueen; break;
      default: break;
    }
  }
  return m;
}
