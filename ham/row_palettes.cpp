#include "ham/row_palettes.h"

#include <algorithm>
#include <optional>

#include "formats/iff.h"

namespace dad {

namespace {

constexpr std::string_view pchg_id = iff::palette_changes_id;
constexpr std::string_view sham_id = iff::sliced_ham_id;

// CAMG: a laced picture shows its rows in two fields.
constexpr uint32_t camg_laced_bit = 0x4;

constexpr size_t pchg_header_bytes = 20;
constexpr size_t pchg_compression_header_bytes = 8;
constexpr uint16_t pchg_uncompressed = 0;
constexpr uint16_t pchg_huffman = 1;
constexpr uint16_t pchg_small_changes = 0x1;  // 12-bit colours, entries 0..31
constexpr uint16_t pchg_big_changes = 0x2;    // 8-bit components, any entry
constexpr size_t pchg_big_change_bytes = 6;
constexpr int small_change_group = 16;
constexpr int lines_per_mask_word = 32;

constexpr size_t sham_version_bytes = 2;
constexpr int sham_colours = 16;
constexpr size_t colour_word_bytes = 2;

// Huffman tree words: a leaf reached through a 0 bit, and a branch whose 1
// side is a leaf.
constexpr unsigned huffman_leaf_mask = 0x8100;
constexpr unsigned huffman_leaf_flag = 0x0100;

unsigned word_at(std::span<const uint8_t> bytes, size_t at) {
    return static_cast<unsigned>(bytes[at]) << 8 | bytes[at + 1];
}

// A 12-bit colour, each component's four bits in both nibbles.
PaletteEntry twelve_bit_entry(unsigned colour) {
    const auto widen = [](unsigned nibble) { return static_cast<uint8_t>(nibble * 0x11); };
    return {widen(colour >> 8 & 0xF), widen(colour >> 4 & 0xF), widen(colour & 0xF)};
}

Refusable<RowPalettes> refused(std::string_view id, const std::string& why) {
    return {std::nullopt, std::string(id) + " chunk: " + why};
}

// A byte reader that says when a count runs past the end.
struct Cursor {
    std::span<const uint8_t> bytes;
    size_t at = 0;

    bool has(size_t count) const { return count <= bytes.size() - at; }
    unsigned byte() { return bytes[at++]; }
    unsigned word() {
        const unsigned w = word_at(bytes, at);
        at += 2;
        return w;
    }
};

void add_change(RowPalettes& palettes, int64_t line, unsigned entry, PaletteEntry colour) {
    // Changes of the lines above the picture are in force when its first
    // row begins; those of lines below it, and of entries past the
    // palette, show nowhere.
    if (line >= static_cast<int64_t>(palettes.changes.size()) || entry >= palette_entries) return;
    palettes.changes[static_cast<size_t>(std::max<int64_t>(line, 0))].push_back({static_cast<uint16_t>(entry), colour});
}

// The bits are taken from the first byte's most significant bit on; each
// value is found by walking the tree from its last word.
std::optional<std::vector<uint8_t>> huffman_decoded(std::span<const uint8_t> tree, std::span<const uint8_t> data,
                                                    size_t size) {
    if (tree.size() < 2 || size > data.size() * 8) return std::nullopt;
    std::vector<uint8_t> out;
    out.reserve(size);
    const int64_t last = static_cast<int64_t>(tree.size() & ~size_t{1}) - 2;
    size_t bit = 0;
    while (out.size() < size) {
        int64_t node = last;
        for (;;) {
            if (bit >= data.size() * 8) return std::nullopt;
            const bool one = (data[bit / 8] >> (7 - bit % 8) & 1) != 0;
            ++bit;
            if (!one) {
                node -= 2;
                if (node < 0) return std::nullopt;
                const unsigned word = word_at(tree, static_cast<size_t>(node));
                if ((word & huffman_leaf_mask) == huffman_leaf_flag) {
                    out.push_back(static_cast<uint8_t>(word));
                    break;
                }
                continue;
            }
            const auto word = static_cast<int16_t>(word_at(tree, static_cast<size_t>(node)));
            if (word >= 0) {
                out.push_back(static_cast<uint8_t>(word));
                break;
            }
            node += word;
            if (node < 0) return std::nullopt;
        }
    }
    return out;
}

// The line mask, then the changes of each line it marks.
Refusable<RowPalettes> read_pchg_lines(std::span<const uint8_t> data, bool big, int start_line, unsigned line_count,
                                       RowPalettes palettes) {
    constexpr const char* overrun = "its line changes run past its data";
    Cursor in{data};
    const size_t mask_bytes = (line_count + lines_per_mask_word - 1) / lines_per_mask_word * 4;
    if (!in.has(mask_bytes)) return refused(pchg_id, overrun);
    const std::span<const uint8_t> mask = data.first(mask_bytes);
    in.at = mask_bytes;
    for (unsigned i = 0; i < line_count; ++i) {
        if ((mask[i / 8] >> (7 - i % 8) & 1) == 0) continue;
        const int64_t line = static_cast<int64_t>(start_line) + i;
        if (big) {
            if (!in.has(2)) return refused(pchg_id, overrun);
            const unsigned count = in.word();
            if (!in.has(count * pchg_big_change_bytes)) return refused(pchg_id, overrun);
            for (unsigned c = 0; c < count; ++c) {
                const unsigned entry = in.word();
                in.byte();  // alpha: no GIF shows it
                const auto red = static_cast<uint8_t>(in.byte());
                const auto blue = static_cast<uint8_t>(in.byte());
                const auto green = static_cast<uint8_t>(in.byte());
                add_change(palettes, line, entry, {red, green, blue});
            }
        } else {
            if (!in.has(2)) return refused(pchg_id, overrun);
            const unsigned low_count = in.byte();
            const unsigned high_count = in.byte();
            if (!in.has((low_count + high_count) * colour_word_bytes)) return refused(pchg_id, overrun);
            for (unsigned c = 0; c < low_count + high_count; ++c) {
                const unsigned word = in.word();
                const unsigned group = c < low_count ? 0 : small_change_group;
                add_change(palettes, line, group + (word >> 12), twelve_bit_entry(word));
            }
        }
    }
    return {std::move(palettes), {}};
}

Refusable<RowPalettes> read_pchg(std::span<const uint8_t> chunk, RowPalettes palettes) {
    if (chunk.size() < pchg_header_bytes) return refused(pchg_id, "shorter than its header");
    const unsigned compression = word_at(chunk, 0);
    const unsigned flags = word_at(chunk, 2);
    const auto start_line = static_cast<int16_t>(word_at(chunk, 4));
    const unsigned line_count = word_at(chunk, 6);
    const bool big = (flags & pchg_small_changes) == 0;
    if (big && (flags & pchg_big_changes) == 0)
        return refused(pchg_id, "changes neither of 12-bit nor of 32-bit colours");
    palettes.eight_bit = big;
    const std::span<const uint8_t> after = chunk.subspan(pchg_header_bytes);
    if (compression == pchg_uncompressed) return read_pchg_lines(after, big, start_line, line_count, palettes);
    if (compression != pchg_huffman)
        return refused(pchg_id, "compression " + std::to_string(compression) + " is not one dad reads");
    if (after.size() < pchg_compression_header_bytes) return refused(pchg_id, "shorter than its header");
    const auto big_endian = [&](size_t at) {
        return static_cast<size_t>(word_at(after, at)) << 16 | word_at(after, at + 2);
    };
    const size_t tree_bytes = big_endian(0);
    const size_t original_bytes = big_endian(4);
    const std::span<const uint8_t> rest = after.subspan(pchg_compression_header_bytes);
    if (tree_bytes > rest.size()) return refused(pchg_id, "its Huffman tree runs past the chunk");
    const auto data = huffman_decoded(rest.first(tree_bytes), rest.subspan(tree_bytes), original_bytes);
    if (!data) return refused(pchg_id, "its Huffman codes point past their tree or their data");
    return read_pchg_lines(*data, big, start_line, line_count, std::move(palettes));
}

// One table of 16 12-bit colours for each row, the last for the rows past
// them (SHAM: for each pair of rows of a laced picture).
Refusable<RowPalettes> read_tables(std::string_view id, std::span<const uint8_t> tables, size_t colours, bool laced,
                                   RowPalettes palettes) {
    const size_t table_bytes = colours * colour_word_bytes;
    const size_t count = tables.size() / table_bytes;
    const size_t rows = palettes.changes.size();
    const size_t rows_per_table = laced ? 2 : 1;
    if (count == 0) return refused(id, "no colour table");
    for (size_t y = 0; y < rows; ++y) {
        const size_t table = std::min(y / rows_per_table, count - 1);
        for (size_t c = 0; c < colours; ++c)
            palettes.changes[y].push_back(
                {static_cast<uint16_t>(c),
                 twelve_bit_entry(word_at(tables, table * table_bytes + c * colour_word_bytes))});
    }
    return {std::move(palettes), {}};
}

}  // namespace

bool RowPalettes::apply(int y, ColourMap& palette) const {
    if (y < 0 || static_cast<size_t>(y) >= changes.size() || changes[static_cast<size_t>(y)].empty()) return false;
    for (const PaletteChange& change : changes[static_cast<size_t>(y)]) palette[change.entry] = change.colour;
    return true;
}

bool is_row_palette_chunk(std::string_view id) { return iff::is_line_palettes_id(id); }

Refusable<RowPalettes> read_row_palettes(std::string_view id, std::span<const uint8_t> chunk, int height,
                                         uint32_t camg) {
    RowPalettes palettes;
    palettes.changes.resize(static_cast<size_t>(std::max(height, 0)));
    if (id == pchg_id) return read_pchg(chunk, std::move(palettes));
    const bool laced = (camg & camg_laced_bit) != 0;
    if (id == sham_id) {
        if (chunk.size() < sham_version_bytes) return refused(id, "shorter than its header");
        return read_tables(id, chunk.subspan(sham_version_bytes), sham_colours, laced, std::move(palettes));
    }
    // CTBL and BEAM: a SHAM without its version word.
    return read_tables(id, chunk, sham_colours, false, std::move(palettes));
}

}  // namespace dad
