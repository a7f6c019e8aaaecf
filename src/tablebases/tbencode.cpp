// Compressor of table files (being written): the API only.
#include "tablebases/tbencode.h"

std::vector<std::uint8_t> encodeCompressedTable(const std::uint8_t*, std::size_t) { return {}; }
