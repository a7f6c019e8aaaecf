// What the EPD command set asks of the engine: its position, searches,
// moves in its own SAN, its hash tables and game state.  The engine's
// front end provides it; the command set never reaches the engine any
// other way, so tests can drive the commands against a fake engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The engine's game position (engine conventions: signed piece kinds, a1
// first; side 1 White, 0 Black; castling 1 king side, 2 queen side, 3
// both; en passant 0 for none).
struct EPDEnginePosition {
  int8_t board[64] = {};
  int side = 1;
  int whiteCastling = 0;
  int blackCastling = 0;
  int enPassant = 0;
  int halfmoveClock = 0;
  int moveNumber = 1;
};

// The result of a search (or of a move taken without one).
struct EPDEngineLine {
  int score = 0;            // the side to move's view, a pawn worth 1000
  int depth = 0;            // the last iteration's depth
  int64_t nodes = 0;
  std::vector<uint32_t> moves;  // the principal variation from the root
  std::string depthAndTime;     // "depth/clock" of the last line reported
};

class EPDEngine {
 public:
  virtual ~EPDEngine() = default;
  virtual EPDEnginePosition position() = 0;
  // Sets the position and starts its game afresh: no book, no expected
  // reply, no old line, empty key history, history and killers cleared.
  virtual void setPosition(const EPDEnginePosition& position) = 0;
  // The position of a test record becomes the game's position as "new"
  // leaves it (snapshots, positional margins, record index) and its key is
  // the game's first.
  virtual void startRecord() = 0;
  virtual void clearHash() = 0;
  // Searches the side to move without book, pondering or reading input,
  // and keeps the result as the engine's game line and last score.
  virtual EPDEngineLine think() = 0;
  // Takes a move chosen without a search as the engine's line and last
  // score, as a search would have left them.
  virtual EPDEngineLine takeLine(uint32_t move, int score) = 0;
  // The engine's SAN for the side to move: 0 when the text is no move.
  virtual uint32_t parseSan(const char* text) = 0;
  // Plays a game move for the side to move; the other side moves next and
  // the move number advances after Black's move.
  virtual void playMove(uint32_t move) = 0;
  // A referee's new game: the start position, White to move at move 1,
  // empty hash tables, no pondering.
  virtual void newRefereeGame() = 0;
  // Starts the game clocks when they are not running.
  virtual void startClocks() = 0;
  // Runs a line through the engine's command interpreter.
  virtual void runCommand(const char* line) = 0;
  virtual std::string tablebaseDirectory() = 0;
  // Text on standard output, flushed.
  virtual void print(const char* text) = 0;
};

// The engine the command set works with (the front end sets it).
void EPDSetEngine(EPDEngine* engine);
EPDEngine& EPDGetEngine();
