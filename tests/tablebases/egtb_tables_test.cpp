// The fixed square tables, the run-time ordinal and base tables, and the
// row table, against their published values.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "board/edition.h"
#include "tablebases/egtb_index.h"
#include "tablebases/tb_test_support.h"

using tbtest::squareOf;

namespace {

class IndexTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

int typeOfLetter(char c) { return c == 'p' ? typep : tbtest::kindOfLetter(c); }

// "QRB" (upper case: the types of the side to move), "pp" (type p).
int codeOf(const std::string& group) {
  int t[3] = {noType, noType, noType};
  for (size_t i = 0; i < group.size(); ++i) t[i] = typeOfLetter(group[i]);
  return groupCode(t[0], t[1], t[2]);
}

int pairOf(int numbering, const char* k1, const char* k2) {
  const auto& table = numbering == withPawns ? kingPairIndexPawns : kingPairIndexNoPawns;
  return table[squareOf(k1) * 64 + squareOf(k2)];
}

TEST(FixedTables, SquareMasksAndTriangle) {
  EXPECT_EQ(transposeSquare[squareOf("b5")], squareOf("e2"));
  EXPECT_EQ(transposeSquare[squareOf("h1")], squareOf("a8"));
  EXPECT_EQ(fileMirrorMask[squareOf("d7")], 0);
  EXPECT_EQ(fileMirrorMask[squareOf("e2")], 7);
  EXPECT_EQ(quadrantMirrorMask[squareOf("c3")], 0);
  EXPECT_EQ(quadrantMirrorMask[squareOf("g2")], 7);
  EXPECT_EQ(quadrantMirrorMask[squareOf("b6")], 56);
  EXPECT_EQ(quadrantMirrorMask[squareOf("h8")], 63);
  EXPECT_EQ(invertMask[0], 0);
  EXPECT_EQ(invertMask[1], 56);
  std::set<int> triangle;
  for (int s = 0; s < 64; ++s)
    if (kingTriangle[s]) triangle.insert(s);
  std::set<int> expected;
  for (const char* s : {"a1", "b1", "c1", "d1", "b2", "c2", "d2", "c3", "d3", "d4"}) expected.insert(squareOf(s));
  EXPECT_EQ(triangle, expected);
  EXPECT_EQ(offDiagonal[squareOf("c3")], 0);
  EXPECT_EQ(offDiagonal[squareOf("c4")], 1);
  EXPECT_EQ(onOrBelowDiagonal[squareOf("e2")], 1);
  EXPECT_EQ(onOrBelowDiagonal[squareOf("d5")], 0);
}

TEST(FixedTables, KingPairNumbers) {
  int usedPawns = 0, usedNoPawns = 0, maxPawns = -1, maxNoPawns = -1;
  for (int i = 0; i < 4096; ++i) {
    if (kingPairIndexPawns[i] != unusedKingPair) ++usedPawns, maxPawns = std::max<int>(maxPawns, kingPairIndexPawns[i]);
    if (kingPairIndexNoPawns[i] != unusedKingPair)
      ++usedNoPawns, maxNoPawns = std::max<int>(maxNoPawns, kingPairIndexNoPawns[i]);
  }
  EXPECT_EQ(usedPawns, 1806);
  EXPECT_EQ(maxPawns, 1805);
  EXPECT_EQ(usedNoPawns, 462);
  EXPECT_EQ(maxNoPawns, 461);
  // Adjacent or equal kings have no number.
  EXPECT_EQ(pairOf(withPawns, "c3", "d4"), unusedKingPair);
  EXPECT_EQ(pairOf(withoutPawns, "c3", "c3"), unusedKingPair);

  struct Anchor {
    int numbering;
    const char *k1, *k2;
    int pair;
  } anchors[] = {
      {withPawns, "a1", "c1", 0},     {withoutPawns, "a1", "c1", 0},  {withoutPawns, "d4", "h8", 461},
      {withPawns, "d8", "h8", 1805},  {withPawns, "c3", "e6", 605},   {withPawns, "d2", "g7", 447},
      {withoutPawns, "a1", "d2", 7},  {withPawns, "b1", "f6", 99},    {withPawns, "b1", "g8", 116},
      {withPawns, "a7", "f1", 1354},  {withPawns, "a2", "f8", 289},   {withPawns, "b2", "g6", 329},
      {withPawns, "b3", "g7", 560},   {withoutPawns, "b2", "g6", 232}, {withPawns, "c1", "e7", 164},
      {withPawns, "d2", "f8", 454},   {withPawns, "d2", "g3", 415},   {withPawns, "b6", "e7", 1227},
      {withoutPawns, "b1", "c4", 53}, {withoutPawns, "d3", "a2", 385}, {withoutPawns, "c2", "a6", 268},
      {withPawns, "c2", "g7", 392},   {withPawns, "b1", "g6", 100},   {withPawns, "a7", "f3", 1370},
      {withPawns, "b2", "e7", 335},   {withPawns, "a8", "h1", 1579},  {withPawns, "d3", "f8", 677},
      {withPawns, "b2", "f6", 328},   {withPawns, "b1", "e7", 106},   {withPawns, "d4", "g6", 885},
      {withoutPawns, "a1", "h5", 26}, {withoutPawns, "c2", "h4", 259}, {withoutPawns, "c3", "f1", 352},
      {withoutPawns, "d1", "d8", 202}, {withoutPawns, "c2", "b7", 277}, {withoutPawns, "a1", "f6", 27},
      {withoutPawns, "d4", "h7", 460}, {withoutPawns, "b2", "e4", 223},
  };
  for (const Anchor& a : anchors) EXPECT_EQ(pairOf(a.numbering, a.k1, a.k2), a.pair) << a.k1 << a.k2;

  // The pawnless numbers by the first king.
  struct Range {
    const char* k1;
    int from, to;
  } ranges[] = {{"a1", 0, 32},    {"b1", 33, 90},   {"c1", 91, 148},  {"d1", 149, 206}, {"b2", 207, 236},
                {"c2", 237, 291}, {"d2", 292, 346}, {"c3", 347, 376}, {"d3", 377, 431}, {"d4", 432, 461}};
  for (const Range& r : ranges) {
    int lo = 4096, hi = -1;
    for (int k2 = 0; k2 < 64; ++k2) {
      int n = kingPairIndexNoPawns[squareOf(r.k1) * 64 + k2];
      if (n != unusedKingPair) lo = std::min(lo, n), hi = std::max(hi, n);
    }
    EXPECT_EQ(lo, r.from) << r.k1;
    EXPECT_EQ(hi, r.to) << r.k1;
  }
}

TEST_F(IndexTables, SquareCountsAndOrdinals) {
  struct Count {
    int type;
    const char* k2;
    int count;
  } counts[] = {{typeP, "a1", 48}, {typeP, "e4", 45}, {typep, "e4", 47}, {typep, "a8", 48},
                {typeN, "a1", 61}, {typeN, "e4", 55}, {typeB, "a1", 62}, {typeB, "e4", 59},
                {typeR, "a1", 61}, {typeR, "e4", 59}, {typeQ, "a1", 60}, {typeQ, "e4", 55}};
  for (const Count& c : counts) EXPECT_EQ(squareCountTable[c.type][squareOf(c.k2)], c.count) << c.type << c.k2;

  // The range of counts of each type over all king squares.
  int lo[manTypeCount] = {47, 45, 55, 59, 59, 55}, hi[manTypeCount] = {48, 48, 61, 62, 61, 60};
  for (int t = typep; t <= typeQ; ++t) {
    int mn = 64, mx = 0;
    for (int k = 0; k < 64; ++k) mn = std::min<int>(mn, squareCountTable[t][k]), mx = std::max<int>(mx, squareCountTable[t][k]);
    EXPECT_EQ(mn, lo[t]) << t;
    EXPECT_EQ(mx, hi[t]) << t;
  }

  struct Ordinal {
    int type;
    const char *k2, *s;
    int ordinal;
  } ordinals[] = {{typeP, "e6", "d4", 19}, {typep, "g7", "b4", 17}, {typeB, "d2", "b6", 36},
                  {typeP, "f6", "c4", 18}, {typeN, "g6", "e3", 20}, {typeR, "h5", "g7", 50},
                  {typeP, "e6", "d5", 255}, {typeP, "e6", "f5", 255}, {typeP, "e6", "e5", 27},
                  {typeN, "f6", "d5", 255}, {typeB, "h5", "g6", 255}, {typeR, "h5", "g6", 43}};
  for (const Ordinal& o : ordinals)
    EXPECT_EQ(squareOrdinalTable[o.type][squareOf(o.k2)][squareOf(o.s)], o.ordinal) << o.type << o.k2 << o.s;
  // The pawn types have no squares on ranks 1 and 8.
  EXPECT_EQ(squareOrdinalTable[typep][squareOf("e4")][squareOf("c1")], 255);
  EXPECT_EQ(squareOrdinalTable[typeP][squareOf("e4")][squareOf("c8")], 255);
}

TEST_F(IndexTables, GroupTotals) {
  struct Total {
    const char* group;
    uint32_t withPawns, withoutPawns;  // 0: not in that numbering
  } totals[] = {
      {"p", 84012, 0},          {"pp", 1912372, 0},       {"ppp", 28388716, 0},     {"P", 81664, 0},
      {"N", 102748, 26282},     {"B", 106500, 27243},     {"R", 105684, 27036},     {"Q", 100212, 25635},
      {"PP", 1806671, 0},       {"NP", 4648581, 0},       {"NN", 2874826, 735304},  {"BP", 4817128, 0},
      {"BN", 6062284, 1550621}, {"BB", 3087990, 789885},  {"RP", 4779624, 0},       {"RN", 6014436, 1538479},
      {"RB", 6233400, 1594560}, {"RR", 3039726, 777639},  {"QP", 4533584, 0},       {"QN", 5706344, 1459616},
      {"QB", 5912880, 1512507}, {"QR", 5866128, 1500642}, {"QQ", 2732826, 699072},  {"PPP", 26061704, 0},
      {"NPP", 102898651, 0},    {"NNP", 130135501, 0},    {"BPP", 106602156, 0},    {"BNP", 274352986, 0},
      {"BBP", 139715040, 0},    {"RPP", 105758668, 0},    {"RNP", 272153675, 0},    {"RBP", 281991360, 0},
      {"RRP", 137496696, 0},    {"QPP", 100347222, 0},    {"QNP", 258294639, 0},    {"QBP", 267576632, 0},
      {"QRP", 265427688, 0},    {"QQP", 123694264, 0},    {"NNN", 52729628, 13486227}, {"BNN", 169710844, 43406296},
      {"BBN", 175872900, 44983620}, {"BBB", 58683360, 15010230}, {"RNN", 168331696, 43056199},
      {"RBN", 354930000, 90787360}, {"RBB", 180774540, 46242090}, {"RRN", 173042664, 44265261},
      {"RRB", 179323020, 45873720}, {"RRR", 57280104, 14654106}, {"QNN", 159803328, 40873647},
      {"QBN", 336876476, 86166719}, {"QBB", 171545220, 43879680}, {"QRN", 334134732, 85470663},
      {"QRB", 346191120, 88558020}, {"QRR", 168779772, 43177698}, {"QQN", 155755768, 39840787},
      {"QQB", 161341500, 41270973}, {"QQR", 160025364, 40936806}, {"QQQ", 48822000, 12489057},
  };
  int groups[pairNumberings] = {};
  for (const Total& t : totals) {
    int code = codeOf(t.group);
    EXPECT_EQ(groupTotal[withPawns][code], t.withPawns) << t.group;
    EXPECT_EQ(groupTotal[withoutPawns][code], t.withoutPawns) << t.group;
    groups[withPawns] += t.withPawns != 0;
    groups[withoutPawns] += t.withoutPawns != 0;
  }
  EXPECT_EQ(groups[withPawns], 58);
  EXPECT_EQ(groups[withoutPawns], 34);
  // No other group has a table.
  int built[pairNumberings] = {};
  for (int n = 0; n < pairNumberings; ++n)
    for (int code = 0; code < groupCodes; ++code) built[n] += kingPairBase[n][code] != nullptr;
  EXPECT_EQ(built[withPawns], 58);
  EXPECT_EQ(built[withoutPawns], 34);
}

TEST_F(IndexTables, KingPairBases) {
  struct Base {
    int numbering;
    const char* group;
    int pair;
    uint32_t base;
  } bases[] = {
      {withPawns, "P", 0, 0},           {withPawns, "P", 605, 27369},       {withPawns, "p", 447, 20894},
      {withoutPawns, "B", 7, 419},      {withPawns, "P", 99, 4537},         {withPawns, "P", 289, 13180},
      {withPawns, "N", 329, 18629},     {withPawns, "P", 560, 25337},       {withoutPawns, "N", 232, 13144},
      {withPawns, "PP", 164, 168233},   {withPawns, "pp", 454, 485445},     {withPawns, "NP", 415, 1070225},
      {withPawns, "p", 1227, 56998},    {withoutPawns, "BN", 53, 177046},   {withPawns, "PP", 392, 395201},
      {withPawns, "BP", 100, 269494},   {withPawns, "R", 1370, 80185},      {withPawns, "P", 335, 15241},
      {withPawns, "PPP", 677, 9756198}, {withPawns, "NPP", 328, 18855183},  {withPawns, "ppp", 106, 1739329},
      {withPawns, "p", 885, 41170},     {withoutPawns, "RR", 26, 43559},    {withoutPawns, "R", 259, 15148},
      {withoutPawns, "BNN", 352, 32955626}, {withoutPawns, "NN", 202, 318789}, {withoutPawns, "QR", 277, 897138},
      {withoutPawns, "BN", 27, 89446},  {withoutPawns, "QR", 460, 1493739},
  };
  for (const Base& b : bases) EXPECT_EQ(kingPairBase[b.numbering][codeOf(b.group)][b.pair], b.base) << b.group << b.pair;
}

TEST_F(IndexTables, InitialisingTwiceKeepsTheTables) {
  uint32_t* before = kingPairBase[withPawns][codeOf("QQP")];
  initIndexTables();
  EXPECT_EQ(kingPairBase[withPawns][codeOf("QQP")], before);
  EXPECT_EQ(groupTotal[withPawns][codeOf("QQP")], 123694264u);
}

TEST(Descriptors, RowsNamesAndFlags) {
  std::set<std::string> names;
  int same = 0, wide = 0, split = 0;
  for (int i = 0; i < cTb; ++i) {
    const TablebaseDescriptor& row = tablebaseDescriptors[i];
    EXPECT_EQ(row.iTb, i);
    names.insert(row.name);
    same += (row.flags & sameMaterial) != 0;
    wide += (row.flags & wideEntries) != 0;
    split += (row.flags & splitFile) != 0;
    int men = static_cast<int>(std::string(row.name).size()) - 2;
    int expected = i == 0 ? 0 : i <= 5 ? 1 : i <= 35 ? 2 : i <= 145 ? 3 : 4;
    EXPECT_EQ(men, expected) << row.name;
    bool built = i >= 1;
    EXPECT_EQ(row.indexFn[0] != nullptr, built) << row.name;
    EXPECT_EQ(row.indexFn[1] != nullptr, built) << row.name;
    if (built) {
      EXPECT_GT(row.m_rgcbLength[0], 0u) << row.name;
      EXPECT_GT(row.m_rgcbLength[1], 0u) << row.name;
      if (row.flags & sameMaterial) {
        EXPECT_EQ(row.m_rgcbLength[0], row.m_rgcbLength[1]) << row.name;
      }
      // Only six-men rows have the file-layout flags.
      if (i <= 145) {
        EXPECT_EQ(row.flags & (wideEntries | splitFile), 0) << row.name;
      }
    }
  }
  EXPECT_EQ(names.size(), static_cast<size_t>(cTb));
  EXPECT_EQ(same, 20);
  EXPECT_EQ(wide, 64);
  EXPECT_EQ(split, 153);
  struct Named {
    int row;
    const char* name;
    int flags;
    uint64_t length0, length1;
  } named[] = {
      {0, "kk", sameMaterial, 0, 0},
      {1, "kpk", 0, 81664, 84012},
      {4, "krk", 0, 27030, 28644},
      {36, "kppkp", 0, 84219361, 89391280},
      {146, "knnknn", sameMaterial, 1301488080, 1301488080},
      {182, "krbkrb", sameMaterial, 5644742400, 5644742400},
      {186, "krnkbn", wideEntries | splitFile, 5446215660, 5489194800},
      {200, "kqrkqb", 0, 5312269140, 5354274780},
      {201, "kppkpp", sameMaterial | wideEntries, 1917741812, 1917741812},
      {228, "krbknp", wideEntries | splitFile, 17652988800, 16455976740},
      {245, "kqpkqp", sameMaterial | wideEntries | splitFile, 12651597608, 12651597608},
      {266, "knnnkn", 0, 795687393, 945889180},
      {345, "kqrbkq", 0, 5224919581, 5535621900},
      {346, "kpppkp", wideEntries, 1196695343, 1348100424},
      {400, "kbnpkb", splitFile, 16186823401, 18096480000},
      {440, "kqqpkq", splitFile, 7297961576, 8514011520},
  };
  for (const Named& n : named) {
    const TablebaseDescriptor& row = tablebaseDescriptors[n.row];
    EXPECT_STREQ(row.name, n.name);
    EXPECT_EQ(row.flags, n.flags) << n.name;
    EXPECT_EQ(row.m_rgcbLength[0], n.length0) << n.name;
    EXPECT_EQ(row.m_rgcbLength[1], n.length1) << n.name;
  }
}

TEST(Descriptors, OlderEditionsUseTheFiveMenRows) {
  Edition saved = edition;
  edition = Edition::DeepTolvane7;
  EXPECT_EQ(tablebaseRowsInUse(), 441);
  edition = Edition::Tolvane6;
  EXPECT_EQ(tablebaseRowsInUse(), 111);
  edition = Edition::Tolvane4;
  EXPECT_EQ(tablebaseRowsInUse(), 111);
  edition = saved;
  EXPECT_STREQ(tablebaseDescriptors[110].name, "kqqkq");
}

}  // namespace
