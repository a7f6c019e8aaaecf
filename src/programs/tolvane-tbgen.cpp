// Generates endgame tables of three and four men into a directory, in the
// raw file format the engine registers ("kqk.nbw", "kqk.nbb"), and with -c
// also in the compressed format ("kqk.nbw.emd").
//
//   tolvane-tbgen [-c] [-C] DIR NAME...
//     -c  write the compressed files as well
//     -C  write only the compressed files
//
// The options may stand anywhere among the words.  Every word is checked
// (the options, the directory, the table names) before any table is
// generated; each file is written whole or not at all.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tablebases/egtb_index.h"
#include "tablebases/tbgen.h"

namespace {

void usage() {
  std::fprintf(stderr, "usage: tolvane-tbgen [-c|-C] DIR NAME...   (NAME such as kqk krk kpk kbnk kpkp)\n");
}

int tableRow(const char* name) {
  for (int row = 1; row < cTb; ++row)
    if (!std::strcmp(tablebaseDescriptors[row].name, name)) return row;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool raw = true, compressed = false;
  std::vector<const char*> words;
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-') {
      words.push_back(argv[i]);
    } else if (!std::strcmp(argv[i], "-c")) {
      compressed = true;
    } else if (!std::strcmp(argv[i], "-C")) {
      compressed = true;
      raw = false;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      usage();
      return 2;
    }
  }
  if (words.size() < 2) {
    usage();
    return 2;
  }
  const std::string directory = words[0];
  if (!platform::directoryExists(directory)) {
    std::fprintf(stderr, "tolvane-tbgen: %s is no directory\n", directory.c_str());
    return 2;
  }
  for (size_t w = 1; w < words.size(); ++w)
    if (!tableRow(words[w])) {
      std::fprintf(stderr, "tolvane-tbgen: no table named %s\n", words[w]);
      return 2;
    }
  TableGenerator generator;
  for (size_t w = 1; w < words.size(); ++w) {
    std::string error;
    const int iTb = tableRow(words[w]);
    if (!generator.generate(words[w], error) || !generator.write(iTb, directory, raw, compressed, error)) {
      std::fprintf(stderr, "tolvane-tbgen: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: longest win %d moves with the first side to move, %d with the second\n", words[w],
                generator.longestWin(iTb, 0), generator.longestWin(iTb, 1));
  }
  return 0;
}
