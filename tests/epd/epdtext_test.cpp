/*
 * Checks the text side of the EPD kit: decoding and encoding lines, editing the operations of a
 * record, purging an opcode from a file, and the token and memory helpers below them. Most line
 * tests send text through decode and encode and compare the result, so the encoder's canonical
 * order and spacing show what the decoder understood. Records, operations and encoded texts belong
 * to the caller and are freed here. The last test runs fatal errors in child processes because
 * they end the program.
 */
#include <cstdio>
#include <fstream>
#include <sstream>

#include "kit_fixture.h"

namespace {

// The encoded text of a decoded line, or "null" when it is refused.
std::string reencoded(const char* line) {
  EPDRecord* record = EPDDecode(line);
  if (!record) return "null";
  char* text = EPDEncode(record);
  // The text is copied before its block is freed, and both the block and the record go back to the
  // kit.
  std::string result = text;
  EPDMemoryFree(text);
  EPDFreeRecord(record);
  return result;
}

TEST(EpdText, CanonicalLinesRoundTrip) {
  for (const char* line : {
           "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 bm e5; id \"after 1. e4\";",
           "4k3/8/8/8/8/8/8/4K3 w - -",
           "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - acn 12345678901; ce -35; pv e2a6 b4c3;",
           "8/8/8/8/8/8/8/8 b Kk h1 c0 \"\"; noop;",
       })
    EXPECT_EQ(reencoded(line), line);
}

// One line with many irregularities: capital B and E3 become small, and the ";" inside the quotes
// does not end the operation. The x glued to the string becomes an operand of its own, bm stays
// without operands, and the am moves are sorted along with the opcodes.
TEST(EpdText, DecoderNormalisesALine) {
  EXPECT_EQ(reencoded("4k3/8/8/8/8/8/8/4K3 B Kk E3 c0 \"a; b\"x; bm;  am h3 a3;"),
            "4k3/8/8/8/8/8/8/4K3 b Kk e3 am a3 h3; bm; c0 \"a; b\" x;");
  // The underscore is a valid start of an opcode and sorts before small letters, as in ASCII.
  EXPECT_EQ(reencoded("4k3/8/8/8/8/8/8/4K3 w - - b x ; _u 1; a 2;"), "4k3/8/8/8/8/8/8/4K3 w - - _u 1; a 2; b x;");
  // Same opcodes keep their order; bm operands are sorted.
  EXPECT_EQ(reencoded("4k3/8/8/8/8/8/8/4K3 w - - c0 2; bm e4 d4 c4; c0 1;"),
            "4k3/8/8/8/8/8/8/4K3 w - - bm c4 d4 e4; c0 2; c0 1;");
  // An opcode glued to a character that cannot belong to it.
  EXPECT_EQ(reencoded("4k3/8/8/8/8/8/8/4K3 w - - a-b x;"), "4k3/8/8/8/8/8/8/4K3 w - - a -b x;");
}

TEST(EpdText, AcceptAndRefuse) {
  // A rank must add up to eight squares: "44" does, while "4k4" makes nine. Castling letters may
  // be left out but must keep the order KQkq without repeats, so Kq passes and QK fails. White
  // space is required between the en passant field and the first operation, and each operation
  // needs its closing ";".
  const std::pair<const char*, bool> cases[] = {
      {"  4k3/8/8/8/8/8/8/4K3\tw\t-  -  \n", true},
      {"4k3/8/8/8/8/8/8/4K3 w - -", true},
      {"4k3/8/8/8/8/8/8/4K3 w - - noop;", true},
      {"4k3/8/8/8/8/8/8/4K3 w - a1", true},          // any rank
      {"44/8/8/8/8/8/8/4K3 w - -", true},             // digits may follow each other
      {"P7/8/8/8/8/8/8/p7 w - -", true},              // nothing is checked on the board
      {"4k4/8/8/8/8/8/8/4K3 w - -", false},           // nine squares
      {"9/8/8/8/8/8/8/4K3 w - -", false},
      {"k8/8/8/8/8/8/8/4K3 w - -", false},
      {"4k3/8/8/8/8/8/4K3 w - -", false},             // seven ranks
      {"4k3/8/8/8/8/8/8/8/4K3 w - -", false},         // nine ranks
      {"4k3/8/8/8/8/8/8/4K3/ w - -", false},
      {"4k3/8/8/8/8/8/8/0K6 w - -", false},
      {"4k3/8/8/8/8/8/8/4X3 w - -", false},
      {"4k3/8/8/8/8/8/8/4K3 x - -", false},
      {"4k3/8/8/8/8/8/8/4K3 w QK -", false},
      {"4k3/8/8/8/8/8/8/4K3 w kK -", false},
      {"4k3/8/8/8/8/8/8/4K3 w KK -", false},
      {"4k3/8/8/8/8/8/8/4K3 w Kq -", true},
      {"4k3/8/8/8/8/8/8/4K3 w Qq -", true},
      {"4k3/8/8/8/8/8/8/4K3 w - i3", false},
      {"4k3/8/8/8/8/8/8/4K3 w - e9", false},
      {"4k3/8/8/8/8/8/8/4K3 w -", false},             // ends after the castling field
      {"4k3/8/8/8/8/8/8/4K3 w - ", false},            // ... and its white space
      {"4k3/8/8/8/8/8/8/4K3 w KQkq \t\n", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - bm e4", false},     // no ";"
      {"4k3/8/8/8/8/8/8/4K3 w - - bm", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - id \"abc;", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - ;", false},          // a stray ";"
      {"4k3/8/8/8/8/8/8/4K3 w - -bm e4;", false},
      {"4k3/8/8/8/8/8/8/4K3 w - - bm e4; +x;", false},
      {"   \t ", false},
      {"", false},
      {"4k3/8/8/8/8/8/8/4K3", false},
      {"4k3/8/8/8/8/8/8/4K3 w", false},
  };
  // Any encoding other than "null" counts as accepted. The exact text is left to the tests above.
  for (const auto& [line, accepted] : cases) EXPECT_EQ(reencoded(line) != "null", accepted) << '"' << line << '"';
}

TEST(EpdText, RecordOperations) {
  ensureKit();
  EPDRecord* record = EPDDecode("4k3/8/8/8/8/8/8/4K3 w - - acd 3; c0 a; c0 b; xyz 1;");
  ASSERT_NE(record, nullptr);
  // The record already holds acd 3. Adding the opcode again replaces that value, leaving one
  // operand, and puts the operation last.
  EPDAddNumericOperation(record, epdOpAcd, 12);
  EXPECT_EQ(record->lastOperation->opcode, std::string("acd"));
  EXPECT_STREQ(record->lastOperation->firstOperand->text, "12");
  EXPECT_EQ(record->lastOperation->firstOperand->next, nullptr);
  EPDAddNumericOperation(record, epdOpCe, -35);
  EXPECT_STREQ(EPDFindOpcode(record, epdOpCe)->firstOperand->text, "-35");
  EPDAddNumericOperation(record, epdOpAcn, 5000000000LL);  // node counts pass 2^32
  EXPECT_STREQ(EPDFindOpcode(record, epdOpAcn)->firstOperand->text, "5000000000");
  // One call removes one operation, the first with this opcode: c0 a goes and c0 b remains.
  EPDDeleteOpcode(record, epdOpC0);
  EXPECT_STREQ(EPDFindOpcode(record, epdOpC0)->firstOperand->text, "b");
  ASSERT_NE(EPDFindOperation(record, "xyz"), nullptr);
  EPDAddSymbolOperation(record, epdOpBm, "e4");
  EPDOperation* bm = EPDFindOpcode(record, epdOpBm);
  EXPECT_NE(EPDFindOperand(bm, "e4"), nullptr);
  EXPECT_EQ(EPDFindOperand(bm, "e5"), nullptr);
  EPDReplaceOperandText(bm->firstOperand, "d4");
  EXPECT_STREQ(bm->firstOperand->text, "d4");
  EPDOperation* copy = EPDOperationCopy(bm);
  EXPECT_STREQ(copy->opcode, "bm");
  EXPECT_STREQ(copy->firstOperand->text, "d4");
  EXPECT_EQ(copy->firstOperand->kind, epdOperandSymbol);
  // The copy is freed while bm stays in use, which requires that the two share no memory. The
  // encoding below still shows bm d4.
  EPDFreeOperation(copy);
  char* text = EPDEncode(record);
  EXPECT_STREQ(text, "4k3/8/8/8/8/8/8/4K3 w - - acd 12; acn 5000000000; bm d4; c0 b; ce -35; xyz 1;");
  EPDMemoryFree(text);

  // Copies the position without its operations. The source is freed before the copy is encoded, so
  // the copy must stand on its own.
  EPDRecord* position = EPDRecordCopy(record);
  EXPECT_EQ(position->firstOperation, nullptr);
  EPDFreeRecord(record);
  text = EPDEncode(position);
  EXPECT_STREQ(text, "4k3/8/8/8/8/8/8/4K3 w - -");
  EPDMemoryFree(text);
  EPDClearOperations(position);
  EPDFreeRecord(position);

  EPDRecord* fresh = EPDNewRecord();
  EXPECT_EQ(fresh->side, epdNoColor);
  EXPECT_EQ(fresh->enPassant, epdNoSquare);
  EXPECT_EQ(fresh->board[0], 0xcc);
  EPDFreeRecord(fresh);
  EPDFreeRecord(nullptr);
}

TEST(EpdText, PositionTextOfTheKit) {
  kitFromFen("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6");
  char* text = EPDPositionText();
  EXPECT_STREQ(text, "r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6");
  EPDMemoryFree(text);
}

TEST(EpdText, PurgeOpcodeFromAFile) {
  const std::string in = std::string(TOLVANE_BINARY_DIR) + "/epd_purge_in.epd";
  const std::string out = std::string(TOLVANE_BINARY_DIR) + "/epd_purge_out.epd";
  {
    // The inner block closes the stream, so the lines have reached the file before the purge opens
    // it.
    std::ofstream f(in);
    f << "4k3/8/8/8/8/8/8/4K3 w - - c0 x; acd 3; c0 y;\n"
         "4k3/8/8/8/8/8/8/4K3 b - - id \"two\";\n";
  }
  // In each record the first c0 goes and a later one stays; a record without c0 is written out as
  // it is. The answer 1 means the whole input was processed.
  EXPECT_EQ(EPDFilePurgeOpcode("c0", in.c_str(), out.c_str()), 1);
  std::ifstream result(out);
  std::stringstream text;
  text << result.rdbuf();
  EXPECT_EQ(text.str(), "4k3/8/8/8/8/8/8/4K3 w - - acd 3; c0 y;\n4k3/8/8/8/8/8/8/4K3 b - - id \"two\";\n");
  {
    std::ofstream f(in);
    f << "4k3/8/8/8/8/8/8/4K3 w - - c0 x;\n\n4k3/8/8/8/8/8/8/4K3 w - -\n";
  }
  // The record before the empty line has already been written when the purge gives up, so the
  // output holds it and the last line is missing.
  EXPECT_EQ(EPDFilePurgeOpcode("c0", in.c_str(), out.c_str()), 0);  // stops at the empty line
  std::ifstream partial(out);
  std::stringstream kept;
  kept << partial.rdbuf();
  EXPECT_EQ(kept.str(), "4k3/8/8/8/8/8/8/4K3 w - -\n");
  EXPECT_EQ(EPDFilePurgeOpcode("c0", (in + ".missing").c_str(), out.c_str()), 0);
  std::remove(in.c_str());
  std::remove(out.c_str());
}

TEST(EpdMemory, TokensAndBlocks) {
  EPDSplitTokens("  alpha  beta\tgamma \n");
  ASSERT_EQ(EPDTokenCount(), 3);
  EXPECT_STREQ(EPDTokenGet(0), "alpha");
  EXPECT_STREQ(EPDTokenGet(1), "beta");
  EXPECT_STREQ(EPDTokenGet(2), "gamma");
  EXPECT_EQ(EPDTokenGet(3), nullptr);
  // A new split replaces the old tokens, so index 0 must no longer give "alpha".
  EPDSplitTokens("");
  EXPECT_EQ(EPDTokenCount(), 0);
  EXPECT_EQ(EPDTokenGet(0), nullptr);
  EPDSplitTokens(" \t\r\n\v\f");
  EXPECT_EQ(EPDTokenCount(), 0);
  // A request for zero bytes still gives a block, with room for at least the one byte written
  // below.
  auto* block = static_cast<char*>(EPDMemoryGrab(0));
  ASSERT_NE(block, nullptr);
  block[0] = 'x';
  EPDMemoryFree(block);
  EPDMemoryFree(nullptr);
  char* s = EPDStringGrab("ab");
  // The returned pointer replaces s, and it is the one freed afterwards.
  s = EPDStringAppendChar(s, 'c');
  EXPECT_STREQ(s, "abc");
  EPDMemoryFree(s);
}

TEST(EpdMemoryDeathTest, FatalErrorsEndTheProcess) {
  // In this style the child process starts the test program anew instead of carrying on from a
  // bare fork, which suits a program that may have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(EPDFatal("EPDMemoryGrab"), ::testing::ExitedWithCode(1), "^EPD Fatal error: EPDMemoryGrab\\.\n$");
  auto badOperand = [] {
    EPDRecord* record = EPDNewRecord();
    // A new record has no side. Setting one leaves the operand's missing kind as the fault that
    // the encoder meets.
    record->side = epdWhite;
    EPDOperation* op = EPDNewOperationByIndex(epdOpNoop);
    EPDAppendOperand(op, EPDNewOperand());  // kind not set
    EPDAppendOperation(record, op);
    EPDEncode(record);
  };
  EXPECT_EXIT(badOperand(), ::testing::ExitedWithCode(1), "Switch fault detected\\.\nEPD Fatal error: EPDEncode\\.");
}

}  // namespace
