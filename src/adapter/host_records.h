// The records the plug-in shares with its host chess interface.  Their
// layouts are the host's: every offset below is fixed by the host and
// checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace calvaro {

// A move as the host writes it: bits 0-5 from-square (a1 = 0 ... h8 = 63),
// bits 6-11 to-square, bits 12-14 promotion (0 none, 4 queen, 5 rook,
// 6 bishop, 7 knight), bit 15 clear.  Castling is the king's two-square
// move.
using MoveCode = uint16_t;

constexpr int moveFrom(MoveCode m) { return m & 63; }
constexpr int moveTo(MoveCode m) { return (m >> 6) & 63; }
constexpr int movePromotion(MoveCode m) { return (m >> 12) & 7; }
constexpr MoveCode makeMoveCode(int from, int to, int promotion = 0) {
  return static_cast<MoveCode>(from + 64 * to + 4096 * promotion);
}
constexpr int kPromotionQueen = 4, kPromotionRook = 5, kPromotionBishop = 6, kPromotionKnight = 7;
// Promotion values 1 to 3 name no piece; they are read as no promotion.
constexpr bool isPromotion(MoveCode m) { return movePromotion(m) >= kPromotionQueen; }

constexpr int kHostMainlineMoves = 32;

// Search information the plug-in writes for the host.  Bytes not named
// here belong to the host and are neither read nor written.
struct HostContext {
  uint8_t hostOwned0[8];
  uint32_t callbackThird;   // handed back as Func3's third argument
  uint8_t hostOwned1[4];
  uint32_t callbackSecond;  // handed back as Func3's second argument
  uint32_t mainlineMark;    // 2 with every main line
  int16_t mainlineScore;    // centipawns
  uint16_t mainlineCount;   // 0 to 32
  MoveCode mainline[kHostMainlineMoves];
  uint32_t mainlineTime;  // seconds
  uint16_t depth;
  uint16_t depthSecond;
  uint16_t moveNumber;  // root move being searched
  uint16_t moveTotal;   // root moves
  uint16_t moveFirst;
  uint16_t nodesMark;         // 0 with every node count
  uint32_t connectArgument;   // Eng1's sixth argument
  uint32_t nodesLow;
  uint32_t nodesHigh;
};
static_assert(offsetof(HostContext, callbackThird) == 0x08);
static_assert(offsetof(HostContext, callbackSecond) == 0x10);
static_assert(offsetof(HostContext, mainlineMark) == 0x14);
static_assert(offsetof(HostContext, mainlineScore) == 0x18);
static_assert(offsetof(HostContext, mainlineCount) == 0x1a);
static_assert(offsetof(HostContext, mainline) == 0x1c);
static_assert(offsetof(HostContext, mainlineTime) == 0x5c);
static_assert(offsetof(HostContext, depth) == 0x60);
static_assert(offsetof(HostContext, depthSecond) == 0x62);
static_assert(offsetof(HostContext, moveNumber) == 0x64);
static_assert(offsetof(HostContext, moveTotal) == 0x66);
static_assert(offsetof(HostContext, moveFirst) == 0x68);
static_assert(offsetof(HostContext, nodesMark) == 0x6a);
static_assert(offsetof(HostContext, connectArgument) == 0x6c);
static_assert(offsetof(HostContext, nodesLow) == 0x70);
static_assert(offsetof(HostContext, nodesHigh) == 0x74);
static_assert(sizeof(HostContext) == 0x78);

constexpr int kRequestMoves = 512;

// Time-control modes of a request; every other value thinks without limit.
constexpr int16_t kModeIncrement = 2;
constexpr int16_t kModeMovesPerPeriod = 3;

// One think as the host describes it; the plug-in only reads it.
struct GameRequest {
  uint8_t hostOwned0[0x1c];
  uint8_t board[64];      // a1 first; 1 pawn ... 6 king, +8 for Black, 0 empty
  uint8_t standardStart;  // non-zero: the initial position (board fields unread)
  uint8_t whiteToMove;
  uint8_t epSquare;  // square just passed over by a double step, 0 none
  uint8_t castling;  // 1 White O-O, 2 White O-O-O, 4 Black O-O, 8 Black O-O-O
  MoveCode moves[kRequestMoves];
  int16_t moveCount;
  int16_t timeMode;
  int32_t remainingSeconds;
  int32_t incrementSeconds;
  int32_t usedSeconds;
  int16_t movesToGo;
  int16_t movesMade;
  int16_t modeOneValue;
  uint16_t ponder;  // non-zero: the last move is the expected reply to ponder on
};
static_assert(offsetof(GameRequest, board) == 0x1c);
static_assert(offsetof(GameRequest, standardStart) == 0x5c);
static_assert(offsetof(GameRequest, whiteToMove) == 0x5d);
static_assert(offsetof(GameRequest, epSquare) == 0x5e);
static_assert(offsetof(GameRequest, castling) == 0x5f);
static_assert(offsetof(GameRequest, moves) == 0x60);
static_assert(offsetof(GameRequest, moveCount) == 0x460);
static_assert(offsetof(GameRequest, timeMode) == 0x462);
static_assert(offsetof(GameRequest, remainingSeconds) == 0x464);
static_assert(offsetof(GameRequest, incrementSeconds) == 0x468);
static_assert(offsetof(GameRequest, usedSeconds) == 0x46c);
static_assert(offsetof(GameRequest, movesToGo) == 0x470);
static_assert(offsetof(GameRequest, movesMade) == 0x472);
static_assert(offsetof(GameRequest, modeOneValue) == 0x474);
static_assert(offsetof(GameRequest, ponder) == 0x476);
static_assert(sizeof(GameRequest) == 0x478);

// The first argument of the host's callback.
enum HostNotifyCode : int32_t {
  kNotifyMainline = 329,
  kNotifyNewSearch = 330,
  kNotifyCurrentMove = 331,
  kNotifyDepth = 332,
  kNotifyNodes = 333,
};

}  // namespace calvaro
