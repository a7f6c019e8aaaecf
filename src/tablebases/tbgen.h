// The table generator: retrograde analysis of the endgames of three and
// four men over the engine's own move generator and index calculators,
// writing table files in the raw format registration reads (and, through
// the encoder, in the compressed format).
//
// Values are stored as in the engine's tables: a win in n moves (the side
// to move mates with its n-th move) as 127 - n, a loss in n moves (mated
// after the opponent's n-th move; n = 0 is mate on the board) as n - 126,
// a draw as 0, and index values that are no legal position as 127
// (unknown).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class TableGenerator {
 public:
  TableGenerator();
  ~TableGenerator();

  // Generates the table of the row name (and, first, every table its
  // captures and promotions lead to).  False for an unknown name or a
  // table of more than four men; `error` then says why.
  bool generate(const std::string& name, std::string& error);
  // The stored bytes of a generated table side (the side of the file: a
  // table of like men has one).
  const std::vector<int8_t>& bytes(int iTb, int side) const;
  // The longest win of a side, in moves, over all of its positions.
  int longestWin(int iTb, int side) const;

  // Writes the files of a generated table into the directory: raw
  // "name.nbw"/"name.nbb", and with `compressed` also "name.nbw.emd" and
  // "name.nbb.emd".  False when a file cannot be written.
  bool write(int iTb, const std::string& directory, bool raw, bool compressed, std::string& error) const;

 private:
  struct Table {
    std::vector<int8_t> bytes[2];
  };
  std::map<int, Table> tables_;
  struct Work;
  bool build(int iTb, std::string& error);
};
