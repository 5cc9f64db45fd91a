// Keeping the 256 most frequent colours of a decoded picture and mapping the
// others to their nearest kept colour.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "ham/ham_picture.h"
#include "ham/text_output.h"
#include "platform/dos/memory.h"

namespace dad {

constexpr int max_gif_colours = 256;
constexpr int max_bits = 8;
// A GIF colour table has at least two entries.
constexpr int min_bits = 1;

// GIF palette index of every 12-bit colour: 4,096 16-bit entries in one
// zero-filled block.
struct ColourIndexMap {
    std::vector<uint16_t> indices;
};

[[nodiscard]] std::optional<ColourIndexMap> obtain_colour_index_map(const platform::Memory& memory);

inline uint16_t index_of(const ColourIndexMap& map, uint16_t colour) { return map.indices[colour]; }

inline void set_index(ColourIndexMap& map, uint16_t colour, uint16_t index) { map.indices[colour] = index; }

// Counts the picture's colours, writes the GIF palette (4-bit components) to
// entries 0 .. 2^bits - 1 of its palette, fills the map and returns bits
// (1..8). When the counts table cannot be had it writes an empty line to out
// and returns 0, leaving palette and map as they are: there is no GIF to write.
[[nodiscard]] int reduce_colours(HamPicture& picture, ColourIndexMap& colour_index_map, const platform::Memory& memory,
                                 TextOutput& out);

// The bits a GIF pixel needs for so many colours: 1 to 8.
int gif_bits_for(size_t colours);

// Weighted (red 30, green 59, blue 11) squared distance of two colours.
int colour_distance(uint16_t first, uint16_t second);

// The fatal end of ssort; the program ends with exit status 3.
struct AbnormalEnd : std::runtime_error {
    using std::runtime_error::runtime_error;
};
constexpr int abnormal_exit_status = 3;
constexpr const char* abnormal_end_text = "Abnormal program termination\r\n";

// Negative when the first element belongs before the second.
using Comparison = int (*)(const void* first, const void* second);

// Shell sort with the gaps 2^k - 1 (passes with a gap above 1 leave out the
// last gap - 1 elements, which decides the order of equal elements). Writes
// its message to the standard error and throws AbnormalEnd when the array or
// the comparison is missing or no scratch element can be had.
void ssort(void* array, size_t count, size_t size, Comparison compare);

}  // namespace dad
