// The checksums (64-bit FNV-1a over the file's bytes) of the raw files the
// generator wrote for every table of three and four men when its output
// was first fixed; a faster generator must write the same bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tbgen.h"

namespace tbtest {

struct TableChecksum {
  const char* name;
  uint64_t white;  // "name.nbw", the first-named side to move
  uint64_t black;  // "name.nbb"; 0 for a table of like sides, which has one file
};

inline constexpr TableChecksum kTableChecksums[] = {
    {"kpk", 0xe2c75cd1b8b29b64, 0x121415afc76d535a},  {"knk", 0x97b5780c9dd7480d, 0x58edb30b74b2d975},
    {"kbk", 0x8bd272384d91f3c2, 0x58edb30b74b2d975},  {"krk", 0x4a120a0a30e50a70, 0x8cb7bbee11e999aa},
    {"kqk", 0x6a9126fc69a8de27, 0x6f2d3444c1d225da},  {"kpkp", 0x84a1df36f95166ba, 0xd3701a0ce02011c4},
    {"knkp", 0x3077dea69e823333, 0xac9ef41001aca93c}, {"knkn", 0xd95576731e830a69, 0},
    {"kbkp", 0x143dcc00265f2233, 0x8d6392d188506222}, {"kbkn", 0xc7f7ee42a31672f2, 0xcce158911fd59981},
    {"kbkb", 0x705fa16ce1574596, 0},                  {"krkp", 0x0f5154474a6c02cd, 0xdfaa8bc3470b69ac},
    {"krkn", 0xb9571b0d27e03842, 0xd1ffbcfe21727ec4}, {"krkb", 0x740eee8e059c440e, 0xc876c47d222f0b16},
    {"krkr", 0x156c23bf21022b75, 0},                  {"kqkp", 0x096c15641fe2b765, 0xa7cc88084f4a7054},
    {"kqkn", 0x1db5ab585e2d4b30, 0x0987e0b10ffa0051}, {"kqkb", 0x32829d2b2e6062f9, 0x0782a24b00db6d8c},
    {"kqkr", 0xbf4613c0154d1eee, 0x4177a1828cc08c44}, {"kqkq", 0xd35f4ccd67a8b38f, 0},
    {"kppk", 0x4ba9925e18e3526a, 0xda769ed7f9de7c34}, {"knpk", 0xd0c80224e598576d, 0x6a8e162f32c182b3},
    {"knnk", 0x7d427771852391bb, 0xe4d762a75c6d4a27}, {"kbpk", 0x2068ff1806933fd7, 0x3a05467a6b5a95c3},
    {"kbnk", 0x8818ff21d2a845ec, 0x227b437f443e8518}, {"kbbk", 0xddec7b46af2006d6, 0xe364fc9a1c5ef08a},
    {"krpk", 0x33ad22d68843183c, 0x52abb70d25142f4e}, {"krnk", 0x1c045cc037f3ff6f, 0x4ab4d24a4625f94b},
    {"krbk", 0x64729e4992a7ac67, 0xa887f26449835814}, {"krrk", 0x7baa264cad94a99f, 0x010b5def4d930db0},
    {"kqpk", 0x27fef8803573dce3, 0xfd45db847073eb51}, {"kqnk", 0xca047525a2d70895, 0x60e945c583c795b6},
    {"kqbk", 0x34a6012af5c13695, 0x732d5cd3694b0b62}, {"kqrk", 0xec4cf5519d4251c3, 0xaf059812b504fcf4},
    {"kqqk", 0x0fb533b0f4d49bd5, 0xd4ad252a4a62fb54},
};

inline uint64_t fnv1a64(const std::vector<int8_t>& bytes) {
  uint64_t h = 0xcbf29ce484222325;
  for (int8_t b : bytes) {
    h ^= static_cast<uint8_t>(b);
    h *= 0x100000001b3;
  }
  return h;
}

// Checks the bytes of both file sides of a generated table.
inline void expectRecordedBytes(const TableGenerator& g, const TableChecksum& c) {
  int row = 0;
  for (int i = 1; i < cTb; ++i)
    if (std::string_view(tablebaseDescriptors[i].name) == c.name) row = i;
  ASSERT_NE(row, 0) << c.name;
  EXPECT_EQ(fnv1a64(g.bytes(row, 0)), c.white) << c.name << ".nbw";
  if (c.black) {
    EXPECT_EQ(fnv1a64(g.bytes(row, 1)), c.black) << c.name << ".nbb";
  }
}

inline void expectRecordedBytes(const TableGenerator& g, const char* name) {
  for (const TableChecksum& c : kTableChecksums)
    if (std::string_view(c.name) == name) return expectRecordedBytes(g, c);
  ADD_FAILURE() << "no checksum of " << name;
}

}  // namespace tbtest
