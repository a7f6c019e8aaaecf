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
    // Six men, two against two with pawns on both sides.
    {"kppkpp", 0, "Kb1 Pc4 Pg5", "Kf7 Pa6 Ph5", "", 0, 114066779},
    {"kppkpp", 1, "Kb1 Pc4 Pg5", "Kf7 Pa6 Ph5", "", 0, 417354801},
    {"kppkpp", 0, "Kc2 Pb3 Pe5", "Kg8 Pd5 Ph6", "d6", 0, 1880521374},
    {"kqpkpp", 0, "Kf2 Qa4 Pe3", "Kc7 Pb5 Pg6", "", 0, 1064090442},
    {"kqpkpp", 0, "Kb2 Qh1 Pc5", "Kf7 Pd5 Pa3", "d6", 0, 4912260793},
    {"kbpkpp", 1, "Kd3 Bf1 Pc5", "Kg6 Pa5 Pe6", "", 0, 1496911127},
    {"krpkpp", 1, "Kb1 Rh3 Pd4", "Kf8 Pe4 Pa7", "d3", 0, 4962864282},
    {"kbpknp", 0, "Kc1 Bg2 Pb4", "Kf6 Nd5 Pa5", "", 0, 1175736750},
    {"krpkbp", 0, "Ke2 Rb1 Pf5", "Ka8 Bh3 Pg5", "g6", 0, 13275184997},
    {"kqpknp", 1, "Kg1 Qd1 Pc3", "Kb7 Ne5 Ph6", "", 0, 2470297140},
    {"kqpkrp", 1, "Kh2 Qa1 Pc4", "Ke8 Rf6 Pd4", "c3", 0, 13335934255},
    // Six men, three with pawns against a pawn.
    {"kpppkp", 0, "Kd1 Pa2 Pc4 Pf3", "Kg6 Pb7", "", 0, 145812863},
    {"kpppkp", 0, "Kb1 Pd5 Pf5 Ph2", "Kh8 Pe5", "e6", 0, 1174331250},
    {"kpppkp", 1, "Kc6 Pa3 Pd4 Pg2", "Ke7 Ph5", "", 0, 305021611},
    {"knppkp", 0, "Ka1 Nc3 Pb2 Pe4", "Kh6 Pg4", "", 0, 114853050},
    {"kbppkp", 0, "Kg2 Bd3 Pa4 Pc5", "Kf8 Pb5", "b6", 0, 4916078646},
    {"krppkp", 1, "Kb3 Rh1 Pc2 Pe5", "Kf7 Pa6", "", 0, 1113199022},
    {"kqppkp", 1, "Kh1 Qa8 Pe4 Pg3", "Kc7 Pd4", "e3", 0, 5260058146},
    {"kbbpkp", 0, "Kc2 Bb1 Be5 Pg2", "Kh5 Pa4", "", 0, 1375127425},
    {"krrpkp", 0, "Kf1 Ra1 Rh2 Pd5", "Kb8 Pe5", "e6", 0, 6466437699},
    {"kqbpkp", 0, "Kd4 Qa8 Bh1 Pb2", "Kg6 Ph3", "", 0, 6159893851},
    {"kbnpkp", 1, "Kh4 Bc6 Ne2 Pf3", "Kb7 Pd5", "", 0, 2443066264},
    {"knnpkp", 1, "Ka3 Nc1 Nh7 Pb4", "Kf5 Pa4", "b3", 0, 6817684828},
    // Six men, two against two with pawns on one side.
    {"knnkpp", 0, "Kc3 Nd4 Ne4", "Kg7 Pb5 Pg5", "", 0, 1099666228},
    {"knnkpp", 1, "Kc3 Nd4 Ne4", "Kg7 Pb5 Pg5", "", 0, 589043987},
    {"kbnknp", 0, "Kf3 Bc4 Nd2", "Kb6 Nh5 Pe5", "", 0, 5757553910},
    {"kbnknp", 1, "Kf3 Bc4 Nd2", "Kb6 Nh5 Pe5", "", 0, 5015550553},
    {"krpkbn", 1, "Kb2 Re1 Pc5", "Kg6 Bf5 Nd4", "", 0, 11404032418},
    {"kqqkqp", 1, "Ke2 Qa1 Qh1", "Kg8 Qd5 Pf7", "", 0, 472379391},
    {"kqqkqp", 1, "Ke7 Qa8 Qh8", "Kg1 Qd4 Pf2", "", 1, 472379391},  // colours reversed
    {"krrkpp", 0, "Kb1 Rd5 Re5", "Kh7 Pa3 Pg2", "", 0, 206832370},
    // Six men, three against one without pawns.
    {"knnnkn", 0, "Kf6 Nd4 Ne2 Nh3", "Kc7 Nb1", "", 0, 611666332},
    {"knnnkn", 1, "Kf6 Nd4 Ne2 Nh3", "Kc7 Nb1", "", 0, 510394813},
    {"krrrkn", 0, "Kd4 Rd8 Re8 Rf8", "Kh8 Ng8", "", 0, 864592253},  // the last entry
    {"knnnkn", 0, "Kd4 Ne8 Nf8 Ng8", "Kh8 Nd8", "", 0, 795687392},  // the last entry
    {"kbbbkr", 1, "Kh8 Bd8 Be8 Bg8", "Kd4 Rf8", "", 0, 973025639},  // the last entry
    {"krbnkn", 0, "Kb6 Rf1 Bd3 Ng5", "Kd8 Nh2", "", 0, 2920319812},
    {"krbnkn", 1, "Kb6 Rf1 Bd3 Ng5", "Kd8 Nh2", "", 0, 1972819667},
    {"krbnkn", 0, "Kd4 Rf8 Bg8 Ne8", "Kh8 Nd8", "", 0, 5356454121},  // the last entry
    {"kqrnkn", 0, "Kd4 Qf8 Re8 Ng8", "Kh8 Nd8", "", 0, 5042765576},  // the last entry
    {"kqrbkq", 1, "Kh8 Qg8 Re8 Bd8", "Kd4 Qf8", "", 0, 5535621899},  // the last entry
    {"kbnnkn", 0, "Kf5 Bc2 Nb1 Ng5", "Kh8 Na7", "", 0, 2086762025},
    {"kbnnkn", 1, "Kf5 Bc2 Nb1 Ng5", "Kh8 Na7", "", 0, 85807396},
    {"kbnnkn", 0, "Kd4 Be8 Nf8 Ng8", "Kh8 Nd8", "", 0, 2560971345},  // the last entry
    {"kbnnkn", 0, "Kb1 Ba8 Ng7 Nh2", "Kc3 Ne4", "", 0, 252808889},   // kings a knight's move apart
    {"kbbnkn", 0, "Kf5 Bc1 Bc2 Ng5", "Kh8 Na7", "", 0, 2163682567},
    {"kbbnkn", 1, "Kf5 Bc1 Bc2 Ng5", "Kh8 Na7", "", 0, 85788519},
    {"kbbnkn", 1, "Ke5 Bc3 Bd3 Nh7", "Kb1 Ng8", "", 0, 389674153},
    {"kbbnkn", 0, "Kd4 Bf8 Bg8 Ne8", "Kh8 Nd8", "", 0, 2654033461},  // the last entry
    // Six men, three with pawns against a piece.
    {"kpppkr", 0, "Kf3 Pb4 Pf5 Pg2", "Kc6 Rd1", "", 0, 516684893},
    {"kpppkr", 1, "Kf3 Pb4 Pf5 Pg2", "Kc6 Rd1", "", 0, 1275480020},
    {"krppkb", 0, "Kb3 Rh1 Pa5 Pg5", "Kf7 Be2", "", 0, 1934150991},
    {"krppkb", 1, "Kb3 Rh1 Pa5 Pg5", "Kf7 Be2", "", 0, 5825896018},
    {"kqqpkn", 0, "Kg2 Qa4 Qc8 Pe5", "Kh6 Nb1", "", 0, 1312062361},
    {"kqqpkn", 1, "Kg2 Qa4 Qc8 Pe5", "Kh6 Nb1", "", 0, 5491722507},
    {"krbpkq", 0, "Kc2 Rh4 Bf1 Pd6", "Ke8 Qa7", "", 0, 3677796373},
    {"krbpkq", 1, "Kc2 Rh4 Bf1 Pd6", "Ke8 Qa7", "", 0, 16614163188},
    {"kqrpkn", 0, "Kd8 Qf8 Re8 Ph7", "Kh8 Ng8", "", 0, 15660230818},  // the last entry
    {"kpppkr", 1, "Kh8 Pf7 Pg7 Ph7", "Kd8 Rc8", "", 0, 1827875871},   // the last entry
    {"kpppkn", 1, "Kh8 Pf7 Pg7 Ph7", "Kd8 Ng8", "", 0, 1777129407},   // the last entry
    // Six men, three pieces against a pawn.
    {"krrrkp", 0, "Ke4 Ra1 Rb7 Rh3", "Kf6 Pc4", "", 0, 1341937845},
    {"krrrkp", 1, "Ke4 Ra1 Rb7 Rh3", "Kf6 Pc4", "", 0, 971606992},
    {"kqqbkp", 0, "Kb2 Qd1 Qh5 Bf1", "Kg7 Pe3", "", 0, 1435904220},
    {"kqqbkp", 1, "Kb2 Qd1 Qh5 Bf1", "Kg7 Pe3", "", 0, 1658769013},
    {"krbbkp", 0, "Kf2 Ra8 Bc1 Bd3", "Kh5 Pb4", "", 0, 1773372214},
    {"krbbkp", 1, "Kf2 Ra8 Bc1 Bd3", "Kh5 Pb4", "", 0, 3535799966},
    {"kqrbkp", 0, "Kd5 Qa2 Rg1 Bh8", "Kb7 Pf4", "", 0, 10226764485},
    {"kqrbkp", 1, "Kd5 Qa2 Rg1 Bh8", "Kb7 Pf4", "", 0, 3057739132},
    {"krrrkp", 0, "Kd8 Ra8 Rb8 Rc8", "Kh8 Ph7", "", 0, 2749283519},   // the last entry
    {"knnnkp", 1, "Kh1 Nf8 Ng8 Nh8", "Kd1 Ph2", "", 0, 2939087359},   // the last entry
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
  for (int r = 1; r < cTb; ++r) {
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
