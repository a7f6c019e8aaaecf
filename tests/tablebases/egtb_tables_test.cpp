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

// Compares the lookup tables behind the position numbers, and the row table of the endgames, with
// literal values. The square, king-pair and row tables are read as they stand, while the counts,
// ordinals, totals and bases exist only after initIndexTables, so their tests run under a fixture
// that calls it once. Small helpers turn letters and square names into table subscripts. The
// checks build on each other: allowed squares per man give the size of one king pair's block,
// running sums of those sizes give the bases, and the full sum is the group total.
class IndexTables : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initIndexTables(); }
};

// The two pawn types must stay apart because their square counts differ: P totals 81664 over the
// king pairs and p 84012.
int typeOfLetter(char c) { return c == 'p' ? kTypeOtherPawn : tbtest::kindOfLetter(c); }

// "QRB" (upper case: the types of the side to move), "pp" (type p).
int codeOf(const std::string& group) {
  // Slots without a letter stay kNoType, so "Q" is coded as a queen and two empty slots. A group
  // may have at most three letters, and they are passed on in the order written.
  int t[3] = {kNoType, kNoType, kNoType};
  for (size_t i = 0; i < group.size(); ++i) t[i] = typeOfLetter(group[i]);
  return groupCode(t[0], t[1], t[2]);
}

// The first king selects a run of 64 entries and the second king the entry within it, so the order
// of the arguments matters. No mirroring is done here: a first king outside the numbered region
// yields kUnusedKingPair.
int pairOf(int numbering, const char* k1, const char* k2) {
  const auto& table = numbering == kWithPawns ? kingPairIndexPawns : kingPairIndexNoPawns;
  return table[squareOf(k1) * 64 + squareOf(k2)];
}

TEST(FixedTables, SquareMasksAndTriangle) {
  // Transposing swaps file and rank: b5 is file 2, rank 5, and becomes file 5, rank 2, which is
  // e2.
  EXPECT_EQ(transposeSquare[squareOf("b5")], squareOf("e2"));
  EXPECT_EQ(transposeSquare[squareOf("h1")], squareOf("a8"));
  // The masks are for XOR with a square: 7 flips the file, 56 the rank and 63 both. Thus e2 goes
  // to d2, b6 to b3 and h8 to a1, while a square already in the wanted half or quadrant has mask
  // 0.
  EXPECT_EQ(fileMirrorMask[squareOf("d7")], 0);
  EXPECT_EQ(fileMirrorMask[squareOf("e2")], 7);
  EXPECT_EQ(quadrantMirrorMask[squareOf("c3")], 0);
  EXPECT_EQ(quadrantMirrorMask[squareOf("g2")], 7);
  EXPECT_EQ(quadrantMirrorMask[squareOf("b6")], 56);
  EXPECT_EQ(quadrantMirrorMask[squareOf("h8")], 63);
  EXPECT_EQ(invertMask[0], 0);
  EXPECT_EQ(invertMask[1], 56);
  std::set<int> triangle;
  // Scanning the whole board makes the set comparison fail on a square marked in excess as well as
  // on a missing one.
  for (int s = 0; s < 64; ++s)
    if (kingTriangle[s]) triangle.insert(s);
  std::set<int> expected;
  for (const char* s : {"a1", "b1", "c1", "d1", "b2", "c2", "d2", "c3", "d3", "d4"}) expected.insert(squareOf(s));
  EXPECT_EQ(triangle, expected);
  // The diagonal meant is a1-h8: c3 lies on it, and e2 is below it because its file number 5
  // exceeds its rank 2.
  EXPECT_EQ(offDiagonal[squareOf("c3")], 0);
  EXPECT_EQ(offDiagonal[squareOf("c4")], 1);
  EXPECT_EQ(onOrBelowDiagonal[squareOf("e2")], 1);
  EXPECT_EQ(onOrBelowDiagonal[squareOf("d5")], 0);
}

TEST(FixedTables, KingPairNumbers) {
  int usedPawns = 0, usedNoPawns = 0, maxPawns = -1, maxNoPawns = -1;
  // The 1806 pairs are half of the 3612 ordered placements of two kings that do not touch (64 * 63
  // less 420 adjacent ones), since file mirroring keeps the first king on files a to d. A largest
  // number of 1805 then leaves no room above the count.
  for (int i = 0; i < 4096; ++i) {
    if (kingPairIndexPawns[i] != kUnusedKingPair)
      ++usedPawns, maxPawns = std::max<int>(maxPawns, kingPairIndexPawns[i]);
    if (kingPairIndexNoPawns[i] != kUnusedKingPair)
      ++usedNoPawns, maxNoPawns = std::max<int>(maxNoPawns, kingPairIndexNoPawns[i]);
  }
  EXPECT_EQ(usedPawns, 1806);
  EXPECT_EQ(maxPawns, 1805);
  EXPECT_EQ(usedNoPawns, 462);
  EXPECT_EQ(maxNoPawns, 461);
  // Adjacent or equal kings have no number.
  EXPECT_EQ(pairOf(kWithPawns, "c3", "d4"), kUnusedKingPair);
  EXPECT_EQ(pairOf(kWithoutPawns, "c3", "c3"), kUnusedKingPair);

  // Numbers run through the second king's squares rank by rank from a1, skipping the first king
  // and its neighbours. For b1-f6 with pawns, the pairs of a1 take 0 to 59; then ranks 1 and 2
  // give five squares each, ranks 3 to 5 give 24, and a6 to e6 five more, so f6 gets 60 + 39 = 99.
  struct Anchor {
    int numbering;
    const char *k1, *k2;
    int pair;
  } anchors[] = {
      {kWithPawns, "a1", "c1", 0},     {kWithoutPawns, "a1", "c1", 0},  {kWithoutPawns, "d4", "h8", 461},
      {kWithPawns, "d8", "h8", 1805},  {kWithPawns, "c3", "e6", 605},   {kWithPawns, "d2", "g7", 447},
      {kWithoutPawns, "a1", "d2", 7},  {kWithPawns, "b1", "f6", 99},    {kWithPawns, "b1", "g8", 116},
      {kWithPawns, "a7", "f1", 1354},  {kWithPawns, "a2", "f8", 289},   {kWithPawns, "b2", "g6", 329},
      {kWithPawns, "b3", "g7", 560},   {kWithoutPawns, "b2", "g6", 232}, {kWithPawns, "c1", "e7", 164},
      {kWithPawns, "d2", "f8", 454},   {kWithPawns, "d2", "g3", 415},   {kWithPawns, "b6", "e7", 1227},
      {kWithoutPawns, "b1", "c4", 53}, {kWithoutPawns, "d3", "a2", 385}, {kWithoutPawns, "c2", "a6", 268},
      {kWithPawns, "c2", "g7", 392},   {kWithPawns, "b1", "g6", 100},   {kWithPawns, "a7", "f3", 1370},
      {kWithPawns, "b2", "e7", 335},   {kWithPawns, "a8", "h1", 1579},  {kWithPawns, "d3", "f8", 677},
      {kWithPawns, "b2", "f6", 328},   {kWithPawns, "b1", "e7", 106},   {kWithPawns, "d4", "g6", 885},
      {kWithoutPawns, "a1", "h5", 26}, {kWithoutPawns, "c2", "h4", 259}, {kWithoutPawns, "c3", "f1", 352},
      {kWithoutPawns, "d1", "d8", 202}, {kWithoutPawns, "c2", "b7", 277}, {kWithoutPawns, "a1", "f6", 27},
      {kWithoutPawns, "d4", "h7", 460}, {kWithoutPawns, "b2", "e4", 223},
  };
  for (const Anchor& a : anchors) EXPECT_EQ(pairOf(a.numbering, a.k1, a.k2), a.pair) << a.k1 << a.k2;

  // The pawnless numbers by the first king.
  struct Range {
    // A first king off the diagonal keeps every square it does not touch: b1 has 64 - 6 = 58,
    // hence 33 to 90. On the diagonal, the second king is held on or below it: a1 leaves 60
    // squares, 6 of them diagonal, so 27 + 6 = 33 numbers.
    const char* k1;
    int from, to;
  } ranges[] = {{"a1", 0, 32},    {"b1", 33, 90},   {"c1", 91, 148},  {"d1", 149, 206}, {"b2", 207, 236},
                {"c2", 237, 291}, {"d2", 292, 346}, {"c3", 347, 376}, {"d3", 377, 431}, {"d4", 432, 461}};
  for (const Range& r : ranges) {
    int lo = 4096, hi = -1;
    for (int k2 = 0; k2 < 64; ++k2) {
      int n = kingPairIndexNoPawns[squareOf(r.k1) * 64 + k2];
      if (n != kUnusedKingPair) lo = std::min(lo, n), hi = std::max(hi, n);
    }
    EXPECT_EQ(lo, r.from) << r.k1;
    EXPECT_EQ(hi, r.to) << r.k1;
  }
}

TEST_F(IndexTables, SquareCountsAndOrdinals) {
  // The count is of squares a man may take when the king on k2 must not be in check from it. The
  // king's own square goes, and so do squares from which the check could not be blocked. For e4, P
  // loses e4, d3 and f3 (48 - 3 = 45), but p, which may give check, loses only e4. A bishop loses
  // just the four adjacent diagonal squares (64 - 5 = 59), because from farther away another man
  // may stand between.
  struct Count {
    int type;
    const char* k2;
    int count;
  } counts[] = {{kTypePawn, "a1", 48}, {kTypePawn, "e4", 45}, {kTypeOtherPawn, "e4", 47}, {kTypeOtherPawn, "a8", 48},
                {kTypeKnight, "a1", 61}, {kTypeKnight, "e4", 55}, {kTypeBishop, "a1", 62}, {kTypeBishop, "e4", 59},
                {kTypeRook, "a1", 61}, {kTypeRook, "e4", 59}, {kTypeQueen, "a1", 60}, {kTypeQueen, "e4", 55}};
  for (const Count& c : counts) EXPECT_EQ(squareCountTable[c.type][squareOf(c.k2)], c.count) << c.type << c.k2;

  // The range of counts of each type over all king squares.
  int lo[kManTypeCount] = {47, 45, 55, 59, 59, 55}, hi[kManTypeCount] = {48, 48, 61, 62, 61, 60};
  // The type numbers subscript lo and hi directly, so those lists must follow the order of the
  // types, with the other side's pawn first.
  for (int t = kTypeOtherPawn; t <= kTypeQueen; ++t) {
    int mn = 64, mx = 0;
    for (int k = 0; k < 64; ++k) mn = std::min<int>(mn, squareCountTable[t][k]), mx = std::max<int>(mx, squareCountTable[t][k]);
    EXPECT_EQ(mn, lo[t]) << t;
    EXPECT_EQ(mx, hi[t]) << t;
  }

  // An ordinal is how many allowed squares precede this one, counting from a1 along the ranks; 255
  // marks an excluded square. With the king on e6, a pawn on e5 has the 24 squares of ranks 2 to 4
  // and a5, b5, c5 before it, d5 being excluded, which gives 27.
  struct Ordinal {
    int type;
    const char *k2, *s;
    int ordinal;
  } ordinals[] = {{kTypePawn, "e6", "d4", 19}, {kTypeOtherPawn, "g7", "b4", 17}, {kTypeBishop, "d2", "b6", 36},
                  {kTypePawn, "f6", "c4", 18}, {kTypeKnight, "g6", "e3", 20}, {kTypeRook, "h5", "g7", 50},
                  {kTypePawn, "e6", "d5", 255}, {kTypePawn, "e6", "f5", 255}, {kTypePawn, "e6", "e5", 27},
                  {kTypeKnight, "f6", "d5", 255}, {kTypeBishop, "h5", "g6", 255}, {kTypeRook, "h5", "g6", 43}};
  for (const Ordinal& o : ordinals)
    EXPECT_EQ(squareOrdinalTable[o.type][squareOf(o.k2)][squareOf(o.s)], o.ordinal) << o.type << o.k2 << o.s;
  // The pawn types have no squares on ranks 1 and 8.
  EXPECT_EQ(squareOrdinalTable[kTypeOtherPawn][squareOf("e4")][squareOf("c1")], 255);
  EXPECT_EQ(squareOrdinalTable[kTypePawn][squareOf("e4")][squareOf("c8")], 255);
}

TEST_F(IndexTables, GroupTotals) {
  // Each total sums one group's block sizes over the king pairs of a numbering. Like men are
  // interchangeable and count once: with n allowed squares, RR takes n * (n - 1) / 2, so 59
  // squares give 1711 numbers.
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
  int groups[kPairNumberings] = {};
  for (const Total& t : totals) {
    int code = codeOf(t.group);
    EXPECT_EQ(groupTotal[kWithPawns][code], t.withPawns) << t.group;
    EXPECT_EQ(groupTotal[kWithoutPawns][code], t.withoutPawns) << t.group;
    groups[kWithPawns] += t.withPawns != 0;
    groups[kWithoutPawns] += t.withoutPawns != 0;
  }
  // Counting the nonzero literals guards the list itself against a lost entry. The pieces N, B, R,
  // Q form 4 + 10 + 20 = 34 groups of one to three men; adding P makes 55, and p, pp, ppp bring it
  // to 58.
  EXPECT_EQ(groups[kWithPawns], 58);
  EXPECT_EQ(groups[kWithoutPawns], 34);
  // No other group has a table.
  int built[kPairNumberings] = {};
  // A null pointer stands for a group without a base table, so the scan covers every code, not
  // just those the list above names.
  for (int n = 0; n < kPairNumberings; ++n)
    for (int code = 0; code < kGroupCodes; ++code) built[n] += kingPairBase[n][code] != nullptr;
  EXPECT_EQ(built[kWithPawns], 58);
  EXPECT_EQ(built[kWithoutPawns], 34);
}

TEST_F(IndexTables, KingPairBases) {
  // A base is the sum of the block sizes of all lower pairs. For B at pair 7 the first king is on
  // a1 and the lower pairs have the second on c1 to h1 and c2. The own king's square is also taken
  // out, leaving 5 * 60 + 61 + 58 = 419.
  struct Base {
    int numbering;
    const char* group;
    int pair;
    uint32_t base;
  } bases[] = {
      {kWithPawns, "P", 0, 0},           {kWithPawns, "P", 605, 27369},       {kWithPawns, "p", 447, 20894},
      {kWithoutPawns, "B", 7, 419},      {kWithPawns, "P", 99, 4537},         {kWithPawns, "P", 289, 13180},
      {kWithPawns, "N", 329, 18629},     {kWithPawns, "P", 560, 25337},       {kWithoutPawns, "N", 232, 13144},
      {kWithPawns, "PP", 164, 168233},   {kWithPawns, "pp", 454, 485445},     {kWithPawns, "NP", 415, 1070225},
      {kWithPawns, "p", 1227, 56998},    {kWithoutPawns, "BN", 53, 177046},   {kWithPawns, "PP", 392, 395201},
      {kWithPawns, "BP", 100, 269494},   {kWithPawns, "R", 1370, 80185},      {kWithPawns, "P", 335, 15241},
      {kWithPawns, "PPP", 677, 9756198}, {kWithPawns, "NPP", 328, 18855183},  {kWithPawns, "ppp", 106, 1739329},
      {kWithPawns, "p", 885, 41170},     {kWithoutPawns, "RR", 26, 43559},    {kWithoutPawns, "R", 259, 15148},
      {kWithoutPawns, "BNN", 352, 32955626}, {kWithoutPawns, "NN", 202, 318789}, {kWithoutPawns, "QR", 277, 897138},
      {kWithoutPawns, "BN", 27, 89446},  {kWithoutPawns, "QR", 460, 1493739},
  };
  // Only a group that has a table in the given numbering may be listed, since the pointer is
  // subscripted without a null check.
  for (const Base& b : bases) EXPECT_EQ(kingPairBase[b.numbering][codeOf(b.group)][b.pair], b.base) << b.group << b.pair;
}

TEST_F(IndexTables, InitialisingTwiceKeepsTheTables) {
  // The address shows whether a second call allocates again, and the total whether it adds to the
  // sums already there. The suite's setup has made the first call.
  uint32_t* before = kingPairBase[kWithPawns][codeOf("QQP")];
  initIndexTables();
  EXPECT_EQ(kingPairBase[kWithPawns][codeOf("QQP")], before);
  EXPECT_EQ(groupTotal[kWithPawns][codeOf("QQP")], 123694264u);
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
    // Two letters of each name are the kings, so the rest are the other men: "kqrbkq" gives 4. The
    // row ranges that follow thus fix the order of the table by number of men.
    int men = static_cast<int>(std::string(row.name).size()) - 2;
    int expected = i == 0 ? 0 : i <= 5 ? 1 : i <= 35 ? 2 : i <= 145 ? 3 : 4;
    EXPECT_EQ(men, expected) << row.name;
    // Row 0, the bare kings, only holds its place: it has no index functions and its lengths are
    // 0.
    bool built = i >= 1;
    EXPECT_EQ(row.indexFn[0] != nullptr, built) << row.name;
    EXPECT_EQ(row.indexFn[1] != nullptr, built) << row.name;
    if (built) {
      EXPECT_GT(row.m_rgcbLength[0], 0u) << row.name;
      EXPECT_GT(row.m_rgcbLength[1], 0u) << row.name;
      if (row.flags & sameMaterial) {
        // With the same men on both sides, swapping the colours turns one side to move into the
        // other, so both lengths must agree.
        EXPECT_EQ(row.m_rgcbLength[0], row.m_rgcbLength[1]) << row.name;
      }
      // Only six-men rows have the file-layout flags.
      if (i <= 145) {
        EXPECT_EQ(row.flags & (wideEntries | splitFile), 0) << row.name;
      }
    }
  }
  // The set drops duplicates, so this size is reached only if no two rows share a name.
  EXPECT_EQ(names.size(), static_cast<size_t>(cTb));
  EXPECT_EQ(same, 20);
  // The flag counts overlap, because a row may carry several: kqpkqp counts in all three.
  EXPECT_EQ(wide, 64);
  EXPECT_EQ(split, 153);
  // Side 0 has the first-named men to move, so the lengths of kpk are the totals of P and p.
  // Six-men lengths can exceed 32 bits: krbkrb is the pawnless RB total 1594560 times 60 * 59, the
  // squares left for two unlike men after four are placed.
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
    // The whole flag word is compared, so an extra flag fails as well as a missing one.
    EXPECT_EQ(row.flags, n.flags) << n.name;
    EXPECT_EQ(row.m_rgcbLength[0], n.length0) << n.name;
    EXPECT_EQ(row.m_rgcbLength[1], n.length1) << n.name;
  }
}

TEST(Descriptors, OlderEditionsUseTheFiveMenRows) {
  // The edition is global and shared with other tests in the process, so it is put back at the
  // end. EXPECT rather than ASSERT matters here, as a failed ASSERT would return before the
  // restoring line.
  Edition saved = edition;
  edition = Edition::DeepTolvane7;
  EXPECT_EQ(tablebaseRowsInUse(), 441);
  edition = Edition::Tolvane6;
  EXPECT_EQ(tablebaseRowsInUse(), 111);
  edition = Edition::Tolvane4;
  EXPECT_EQ(tablebaseRowsInUse(), 111);
  edition = saved;
  // With 111 rows in use, row 110 is the last one reached, so the five-men rows from 111 to 145
  // are outside the range for those two editions.
  EXPECT_STREQ(tablebaseDescriptors[110].name, "kqqkq");
}

}  // namespace
