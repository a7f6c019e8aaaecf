// The engine as the EPD command set sees it: the main context's position
// and game, searches without book, pondering or input, and the engine's
// own SAN.
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"
#include "board/movetext.h"
#include "book/book.h"
#include "epd/epdengine.h"
#include "eval/eval.h"
#include "frontend/frontend.h"
#include "frontend/texts.h"
#include "platform/platform.h"
#include "search/hash.h"
#include "search/movepick.h"
#include "search/search.h"

namespace {

// Adapts the engine's global state (main context, boardState, game, settings, book) to the
// EPDEngine interface, through one object that installEpdEngine registers. A position enters
// through setPosition or newRefereeGame; think then searches it, or takeLine records a move chosen
// without a search. Both go through prepare first and keepLine last, so the result is stored in
// game as well as returned. Since this state is shared with the front end, these calls change the
// game it is playing.
int noInput() { return 0; }

// What the engine keeps of a search done for the command set (depth 0: no
// search ran).
EPDEngineLine keepLine(const PvRecord& root, int score, int depth, int64_t nodes, int64_t elapsedTenths) {
  game.gamePv = root;
  game.finalScore = score;
  EPDEngineLine line;
  line.score = score;
  line.depth = depth;
  line.nodes = nodes;
  // Moves start at slot 1, so a length of 3 copies slots 1 to 3; the second test keeps the index
  // inside the array.
  for (int ply = 1; ply <= game.gamePv.length && ply < kPvSlots; ++ply) line.moves.push_back(game.gamePv.moves[ply]);
  line.depthAndTime = std::to_string(depth) + "/" + clockText(elapsedTenths);
  return line;
}

class FrontEndEngine final : public EPDEngine {
 public:
  EPDEnginePosition position() override {
    SearchContext* ctx = &mainContext();
    EPDEnginePosition p;
    std::memcpy(p.board, ctx->pos.board, sizeof p.board);
    p.side = boardState.sideToMove;
    p.whiteCastling = ctx->plyState[0].whiteCastling;
    p.blackCastling = ctx->plyState[0].blackCastling;
    p.enPassant = ctx->plyState[0].enPassantSquare;
    p.halfmoveClock = ctx->plyState[0].halfmoveClock;
    p.moveNumber = game.moveNumber;
    return p;
  }

  void setPosition(const EPDEnginePosition& p) override {
    SearchContext* ctx = &mainContext();
    std::memcpy(ctx->pos.board, p.board, sizeof p.board);
    boardState.sideToMove = p.side;
    PlyState& ps = ctx->plyState[0];
    // The casts narrow to 8 bits, so the caller's values must fit: a halfmove clock has to stay
    // within 0 to 255.
    ps.whiteCastling = static_cast<int8_t>(p.whiteCastling);
    ps.blackCastling = static_cast<int8_t>(p.blackCastling);
    ps.enPassantSquare = static_cast<uint8_t>(p.enPassant);
    ps.halfmoveClock = static_cast<uint8_t>(p.halfmoveClock);
    game.moveNumber = p.moveNumber;
    setPositionState(ps);
    clearKillersAndHistory(ctx);
    game.forceMode = 0;
    game.ponderMove = 0;
    game.gameOver = 0;
    forgetEarlierSearches(kForgetMate);
    game.gamePv.length = game.gamePv.depth = 0;
    settings.lastBookMove = -100;
    // A game of its own: the book moves of the game before are not its.
    book.playedBookCount = 0;
    // Comes last because it takes the position, side to move and move number as they now stand for
    // the game's first.
    startGameHistory(ctx);
  }

  void startRecord() override {
    SearchContext* ctx = &mainContext();
    boardState.positionSnapshot = ctx->pos;
    ctx->positionalMarginWhite = ctx->positionalMarginBlack = 3000;
    startGameHistory(ctx);
  }

  void clearHash() override { ::clearHash(); }

  EPDEngineLine think() override {
    SearchContext* ctx = &mainContext();
    prepare(ctx);
    // The command set's searches read no input; their time checks stay.
    const SearchInputSeam seam = searchInputs.input;
    searchInputs.input.inputAvailable = noInput;
    searchInputs.input.partialLineBuffered = noInput;
    // Taken after prepare, so the reported time leaves out the root set-up.
    const int64_t start = platform::tickTenths();
    const SearchResult result = runGameSearch(ctx, boardState.sideToMove);
    searchInputs.input = seam;
    game.thinking = 0;
    return keepLine(result.line, result.score, result.depth, result.nodes, platform::tickTenths() - start);
  }

  // Builds a line of one move in slot 1 and reports depth 0 and no nodes. It must clear thinking
  // itself, as prepare has set it.
  EPDEngineLine takeLine(uint32_t move, int score) override {
    SearchContext* ctx = &mainContext();
    prepare(ctx);
    PvRecord& root = ctx->pvArray[1];
    root.endKind = kPvEndLeaf;
    root.length = root.depth = 1;
    root.moves[1] = move;
    ctx->nodes = ctx->quiesceNodes = 0;
    game.thinking = 0;
    return keepLine(root, score, 0, 0, 0);
  }

  uint32_t parseSan(const char* text) override {
    const Move m = parseSanMove(&mainContext(), text, 0, boardState.sideToMove, false);
    // The special code becomes 0, so a caller cannot mistake it for a move.
    return m == kPromotionLetterMissing ? 0 : m;
  }

  void playMove(uint32_t move) override {
    playRecordedMove(&mainContext(), move, boardState.sideToMove);
    boardState.sideToMove ^= 1;
    // The side has already flipped, so the number rises only after Black's move: Black's 12th
    // leads to White's 13th.
    if (boardState.sideToMove == kWhite) ++game.moveNumber;
  }

  void newRefereeGame() override {
    game.ponderAllowed = 0;
    game.forceMode = 0;
    game.ponderMove = 0;
    game.gamePv.length = game.gamePv.depth = 0;
    setStartPosition(mainContext().plyState[0]);
    ::clearHash();
    boardState.sideToMove = kWhite;
    game.moveNumber = 1;
    book.playedBookCount = 0;
    startGameHistory(&mainContext());
  }

  void startClocks() override {
    // Later calls return here, so the first call's waitStart stands.
    if (game.clockStarted) return;
    game.clockStarted = 1;
    game.waitStart = platform::tickTenths();
  }

  // Without the leading :: the name would find this member, which would call itself without end.
  void runCommand(const char* line) override { ::runCommand(line); }

  std::string tablebaseDirectory() override { return settings.tablebasePath; }

  void print(const char* text) override {
    // The text is passed as an argument, so a percent sign in it is printed rather than read as a
    // format.
    if (*text) frontPrintf("%s", text);
  }

 private:
  // Sets thinking, which makes engineBusy() true until the caller resets it.
  static void prepare(SearchContext* ctx) {
    game.ponderMove = 0;
    game.ponderAllowed = 0;
    game.thinking = 1;
    game.gamePv.length = game.gamePv.depth = 0;
    settings.lastBookMove = -100;
    setUpSearchRoot(ctx);
  }
};

FrontEndEngine frontEndEngine;

}  // namespace

void installEpdEngine() { EPDSetEngine(&frontEndEngine); }
