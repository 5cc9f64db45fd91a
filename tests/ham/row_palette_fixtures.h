// Chunks that change the palette from row to row (PCHG, SHAM, CTBL), made
// byte by byte, with a Huffman coder of PCHG's own tree layout.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "ham_fixtures.h"

namespace ham_test {

// One table of 16 12-bit colours.
using ColourTable = std::array<uint16_t, 16>;

Bytes sham_chunk(const std::vector<ColourTable>& tables);
Bytes ctbl_chunk(const std::vector<ColourTable>& tables);

struct LineChange {
    int line = 0;         // from the chunk's start line
    unsigned entry = 0;   // small changes: 0..31
    uint32_t colour = 0;  // small changes: 12 bits; big: 0xRRGGBB
};

struct PchgLayout {
    bool big = false;
    bool huffman = false;
    int start_line = 0;
    int line_count = 0;  // lines the mask covers
};

Bytes pchg_chunk(const std::vector<LineChange>& changes, const PchgLayout& layout);

// The tree (its words as the chunk holds them) and the codes of data.
struct HuffmanCoded {
    Bytes tree;
    Bytes data;
};
HuffmanCoded huffman_code(const Bytes& data);

}  // namespace ham_test
