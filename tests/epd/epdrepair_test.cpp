#include "kit_fixture.h"

namespace {

// The line repaired and re-encoded; "refused" when the repair answers 0.
std::string repaired(const char* line) {
  ensureKit();
  EPDRecord* record = EPDDecode(line);
  EXPECT_NE(record, nullptr) << line;
  if (!record) return "";
  const int ok = EPDRepairVariation(record);
  char* text = EPDEncode(record);
  std::string result = ok ? text : std::string("refused: ") + text;
  EPDMemoryFree(text);
  EPDFreeRecord(record);
  return result;
}

constexpr const char* kStart = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq -";

TEST(EpdRepair, MovesBecomeSan) {
  const std::string start = kStart;
  EXPECT_EQ(repaired((start + " bm e2e4 Ng1-f3;").c_str()), start + " bm Nf3 e4;");
  EXPECT_EQ(repaired((start + " am e2-e4 zz;").c_str()), start + " am e4 zz;");
  // The long form needs its piece letter; a line stops at its first move
  // that cannot be played.
  EXPECT_EQ(repaired((start + " pv e2e4 e7e5 Ng1f3 xyz Nc6;").c_str()), start + " pv e4 e5 Nf3 xyz Nc6;");
  EXPECT_EQ(repaired((start + " pv e2e4 e2e4 g1f3;").c_str()), start + " pv e4 e2e4 g1f3;");
  EXPECT_EQ(repaired((start + " sv d2d4 d7d5 c2c4 d5c4 e2e3 b7b5 a2a4 c7c6 a4b5 c6b5 Qd1f3;").c_str()),
            start + " sv d4 d5 c4 dxc4 e3 b5 a4 c6 axb5 cxb5 Qf3;");
  // A single-move operation: only its first operand; a string stays a string.
  EXPECT_EQ(repaired((start + " pm \"e2e4\" d2d4; sm Ng1f3;").c_str()), start + " pm \"e4\" d2d4; sm Nf3;");
  // Only the first operation of an opcode is repaired.
  EXPECT_EQ(repaired((start + " pv e2e4; pv d2d4;").c_str()), start + " pv e4; pv d2d4;");
  // Other operations are left alone.
  EXPECT_EQ(repaired((start + " c0 e2e4; id \"e2e4\";").c_str()), start + " c0 e2e4; id \"e2e4\";");
}

TEST(EpdRepair, InvalidPositionIsUntouched) {
  EXPECT_EQ(repaired("4k3/8/8/8/8/8/8/4K3 w - - bm Ke1-e2;"), "4k3/8/8/8/8/8/8/4K3 w - - bm Ke2;");
  EXPECT_EQ(repaired("8/8/8/8/8/8/8/4K3 w - - bm e1e2;"), "refused: 8/8/8/8/8/8/8/4K3 w - - bm e1e2;");
}

TEST(EpdRepair, KitIsLeftAtTheRecordPosition) {
  ensureKit();
  EPDRecord* record = EPDDecode("4k3/8/8/8/8/8/4P3/4K3 b - - pv Kd7 e2e4 Kc6 e4e5;");
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(EPDRepairVariation(record), 1);
  EXPECT_EQ(EPDPlayedCount(), 0);
  EXPECT_EQ(EPDGetSide(), epdBlack);
  EXPECT_EQ(EPDGetSquare(12), epdWhitePawn);
  EXPECT_EQ(EPDMoveCount(), 5);  // the Black king's moves
  char* text = EPDEncode(record);
  EXPECT_STREQ(text, "4k3/8/8/8/8/8/4P3/4K3 b - - pv Kd7 e4 Kc6 e5;");
  EPDMemoryFree(text);
  EPDFreeRecord(record);
}

}  // namespace
