// The compressor of table files: turns a plain table file into the
// compressed file format that tbdecode reads (blocks of 8192 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The whole compressed file image of `size` plain bytes.
std::vector<std::uint8_t> encodeCompressedTable(const std::uint8_t* plain, std::size_t size);
