// Published entry numbers of single positions, and the positions no table
// numbers (touching kings, an en passant square nobody can take on).
#include <gtest/gtest.h>

#include <string>

#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

using tbtest::indexOf;
using tbtest::positionOf;
using tbtest::rowNamed;

namespace {

class Examples : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

struct Example {
  const char* table;
  int side;
  const char* first;   // the first list's men (White unless inverted)
  const char* second;
  const char* ep;      // "" for none
  int invert;
  uint64_t expected;
};

const Example examples[] = {
    // Three men.
    {"kpk", 0, "Kf3 Pe4", "Kd6", "", 0, 27387},
    {"kpk", 1, "Kb2 Pg5", "Ke7", "", 0, 20910},
    {"kpk", 0, "Kf6 Pe5", "Kd3", "", 1, 27387},  // Black has the pawn
    {"kbk", 0, "Ka1 Bf2", "Kb4", "", 0, 454},
    {"krk", 1, "Kg6 Rb3", "Kh8", "", 0, 423},
    // Four men.
    {"kpkp", 0, "Kb1 Pc4", "Kf6 Pe5", "", 0, 214112},
    {"kpkp", 0, "Kb1 Pe5", "Kg8 Pd5", "d6", 0, 3839835},
    {"kpkp", 0, "Kb8 Pe4", "Kg1 Pd4", "d3", 1, 3839835},
    {"kpkp", 1, "Kc1 Pf4", "Kh7 Pg4", "f3", 0, 3857172},
    {"kpkp", 1, "Kc1 Pf4", "Kh7 Pb5", "", 0, 620465},
    {"kpkp", 0, "Kd8 Pg5", "Kh8 Ph5", "h6", 0, 3863491},  // the last entry
    {"knkp", 0, "Kg2 Nd3", "Kb6 Pc3", "", 0, 895117},
    {"knkp", 1, "Kg2 Nd3", "Kb6 Pc3", "", 0, 1547587},
    {"kbkn", 1, "Kc2 Bf5", "Kg7 Ne4", "", 0, 803449},
    {"kbkb", 1, "Kc2 Bf5", "Kg7 Be5", "", 0, 834986},
    {"kbkb", 0, "Kg7 Be5", "Kc2 Bf5", "", 0, 834986},
    {"kppk", 0, "Kf1 Pb4 Pg5", "Kd7", "", 0, 168555},
    {"kppk", 1, "Kf1 Pb4 Pg5", "Kd7", "", 0, 485742},
    {"knpk", 0, "Ke2 Nc6 Pf3", "Kb3", "", 0, 1071860},
    {"knpk", 1, "Ke2 Nc6 Pf3", "Kb3", "", 0, 3479113},
    {"kbnk", 0, "Kb1 Be6 Ng2", "Kc4", "", 0, 179109},
    {"kbnk", 1, "Kb1 Be6 Ng2", "Kc4", "", 0, 1458251},
    {"knnk", 1, "Kh3 Na2 Nd6", "Kf7", "", 0, 508185},
    // Five men with pawns.
    {"kppkp", 0, "Kf2 Pb4 Pg5", "Kb7 Pe6", "", 0, 18192941},
    {"kbpkn", 0, "Kb1 Be5 Pc3", "Kg6 Nd2", "", 0, 16264750},
    {"kppkp", 0, "Kg1 Pe5 Pa3", "Kb8 Pd5", "d6", 0, 83178542},
    {"kppkp", 0, "Ke8 Pc5 Pa7", "Ka8 Pb5", "b6", 0, 84219360},  // the last entry
    {"knpkr", 1, "Kc3 Nf5 Pb6", "Kh7 Rd8", "", 0, 231089942},
    {"kbnkp", 1, "Ke2 Bc4 Ng3", "Kb7 Pf6", "", 0, 55827501},
    {"kbpkp", 1, "Kh1 Bd3 Pe4", "Ka8 Pf4", "e3", 0, 231574870},
    {"kpppk", 0, "Kd3 Pa2 Pc4 Pg6", "Kf8", "", 0, 9764104},
    {"knppk", 0, "Kg2 Nb1 Pe3 Ph5", "Kc6", "", 0, 18869391},
    {"kpppk", 1, "Ke2 Pa3 Pd5 Ph6", "Kb8", "", 0, 1744475},
    {"kbnpk", 1, "Kb3 Bf1 Nd7 Pg4", "Ke5", "", 0, 150770208},
    {"kbnpk", 0, "Kd8 Bg8 Nf8 Ph7", "Kh8", "", 0, 274352938},  // the last entry
    // Five men without pawns.
    {"krrkb", 0, "Ka1 Rc4 Rg7", "Ke8 Bb6", "", 0, 2685192},
    {"kbnkr", 1, "Ke1 Bc5 Nf3", "Kg6 Ra3", "", 0, 55649120},
    {"kbnnk", 0, "Kf3 Bc7 Nb5 Ng2", "Kh6", "", 0, 33018248},
    {"krrbk", 1, "Kd5 Ra8 Rh2 Be4", "Kb2", "", 0, 25390769},
    // Six men without pawns.
    {"knnknn", 0, "Ke1 Nb1 Ng1", "Ke8 Nb8 Ng8", "", 0, 564277707},
    {"kqrkqb", 0, "Kb6 Qd1 Rh2", "Kg7 Qa8 Bc4", "", 0, 3182226378},
    {"kbnkbn", 1, "Kc3 Bf1 Nd5", "Kh8 Ba7 Ne3", "", 0, 319452812},
    {"kqrkqr", 0, "Kd4 Qh1 Rb8", "Kh7 Qa5 Rf2", "", 0, 5289487482},
    {"kbbknn", 0, "Kb2 Bc1 Bd5", "Kg7 Na1 Nh4", "", 0, 707210986},
    {"kbbknn", 0, "Kb2 Ba3 Be4", "Kg7 Na1 Nd8", "", 0, 706863375},
    {"kqrknn", 0, "Kd4 Qf8 Re8", "Kh8 Ng8 Nd8", "", 0, 2656134569},
    {"kbnknn", 0, "Kd4 Bg8 Nf8", "Kh8 Ne8 Nd8", "", 0, 2744597399},
    {"krbkrb", 0, "Kd4 Rf8 Bg8", "Kh8 Re8 Bd8", "", 0, 5644742399},
};

TEST_F(Examples, PublishedEntryNumbers) {
  for (const Example& x : examples) {
    const TablebaseDescriptor& row = rowNamed(x.table);
    tbtest::Position p = positionOf(x.first, x.second, x.ep);
    EXPECT_EQ(indexOf(row, x.side, p, x.invert), x.expected)
        << x.table << " side " << x.side << ": " << x.first << " / " << x.second << " " << x.ep;
    EXPECT_LT(x.expected, row.m_rgcbLength[x.side]) << x.table;
  }
}

// Touching kings, or kings on one square, have no pair number: every
// calculator answers beyond its table instead of reading past one.
TEST_F(Examples, TouchingKingsGiveNoEntry) {
  const char* kingPairs[][2] = {{"e4", "e5"}, {"a1", "b2"}, {"d4", "e4"}, {"h8", "g7"}, {"c3", "c3"}, {"d1", "e2"}};
  for (int r = 1; r <= 200; ++r) {
    const TablebaseDescriptor& row = tablebaseDescriptors[r];
    tbtest::TableMen men = tbtest::menOfName(row.name);
    for (auto& kings : kingPairs) {
      // Men on free squares of ranks 2-7 away from the kings.
      const char* squares[] = {"a3", "h3", "b6", "g6"};
      std::string first = std::string("K") + kings[0], second = std::string("K") + kings[1];
      int next = 0;
      for (int k : men.first) first += std::string(" ") + "?PNBRQ"[k] + squares[next++];
      for (int k : men.second) second += std::string(" ") + "?PNBRQ"[k] + squares[next++];
      tbtest::Position p = positionOf(first, second);
      for (int side = 0; side < 2; ++side)
        for (int invert = 0; invert < 2; ++invert)
          EXPECT_GE(indexOf(row, side, p, invert), row.m_rgcbLength[side]) << row.name << " " << first << " / " << second;
    }
  }
}

// An en passant square that no pawn of the side to move can take on is
// numbered as no en passant at all.
TEST_F(Examples, EnPassantWithoutCapturerIsOrdinary) {
  struct Case {
    const char* table;
    int side;
    const char *first, *second, *ep;
  } cases[] = {
      {"kpkp", 0, "Kb1 Pa5", "Kg8 Pd5", "d6"},      // capturer two files away
      {"kpkp", 0, "Kb1 Pe4", "Kg8 Pd5", "d6"},      // capturer a rank short
      {"kpkp", 0, "Kb1 Ph4", "Kg8 Pa5", "a6"},      // no wrap across the board edge
      {"kpkp", 0, "Kb1 Pa6", "Kg8 Ph5", "h6"},
      {"kpkp", 1, "Kc1 Pf4", "Kh7 Pd4", "f3"},
      {"kpkp", 1, "Kc1 Pa4", "Kh7 Ph3", "a3"},
      {"kpkp", 1, "Kc1 Ph4", "Kh7 Pa5", "h3"},
      {"kppkp", 0, "Kg1 Pb5 Pa3", "Kb8 Pd5", "d6"},
      {"kppkp", 1, "Kg1 Pe4 Pa3", "Kb8 Pb4", "e3"},
      {"knpkp", 0, "Kg1 Nc3 Pa5", "Kb8 Pd5", "d6"},
      {"knpkp", 1, "Kg1 Nc3 Pe4", "Kb8 Pa4", "e3"},
      {"kpkp", 0, "Kb1 Pe5", "Kg8 Pd5", "d3"},      // wrong rank for the side to move
  };
  for (const Case& c : cases) {
    const TablebaseDescriptor& row = rowNamed(c.table);
    tbtest::Position withEp = positionOf(c.first, c.second, c.ep), without = positionOf(c.first, c.second);
    EXPECT_EQ(indexOf(row, c.side, withEp), indexOf(row, c.side, without)) << c.table << " " << c.first;
    EXPECT_LT(indexOf(row, c.side, without), row.m_rgcbLength[c.side]);
  }
}

}  // namespace
