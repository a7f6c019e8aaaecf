// Generates endgame tables of three and four men into a directory, in the
// raw file format the engine registers ("kqk.nbw", "kqk.nbb"), and with -c
// also in the compressed format ("kqk.nbw.emd").
//
//   tolvane-tbgen [-c] [-C] DIR NAME...
//     -c  write the compressed files as well
//     -C  write only the compressed files
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tablebases/egtb_index.h"
#include "tablebases/tbgen.h"

int main(int argc, char** argv) {
  bool raw = true, compressed = false;
  int i = 1;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    if (!std::strcmp(argv[i], "-c")) {
      compressed = true;
    } else if (!std::strcmp(argv[i], "-C")) {
      compressed = true;
      raw = false;
    } else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  if (argc - i < 2) {
    std::fprintf(stderr, "usage: tolvane-tbgen [-c|-C] DIR NAME...   (NAME such as kqk krk kpk kbnk kpkp)\n");
    return 2;
  }
  const std::string directory = argv[i++];
  TableGenerator generator;
  for (; i < argc; ++i) {
    std::string error;
    int iTb = 0;
    for (int row = 1; row < cTb; ++row)
      if (!std::strcmp(tablebaseDescriptors[row].name, argv[i])) iTb = row;
    if (!generator.generate(argv[i], error) || !generator.write(iTb, directory, raw, compressed, error)) {
      std::fprintf(stderr, "tolvane-tbgen: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s: longest win %d moves with the first side to move, %d with the second\n", argv[i],
                generator.longestWin(iTb, 0), generator.longestWin(iTb, 1));
  }
  return 0;
}
