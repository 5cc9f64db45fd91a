#include "row_palette_fixtures.h"

#include <algorithm>
#include <map>
#include <memory>
#include <queue>

namespace ham_test {

namespace {

void put_word(Bytes& bytes, unsigned word) {
    bytes.push_back(static_cast<uint8_t>(word >> 8));
    bytes.push_back(static_cast<uint8_t>(word));
}
void put_long(Bytes& bytes, uint32_t value) {
    put_word(bytes, value >> 16);
    put_word(bytes, value & 0xFFFF);
}

Bytes tables_of(const std::vector<ColourTable>& tables) {
    Bytes bytes;
    for (const ColourTable& table : tables)
        for (uint16_t colour : table) put_word(bytes, colour);
    return bytes;
}

struct Node {
    int symbol = -1;  // a leaf's byte, else -1
    std::unique_ptr<Node> zero;
    std::unique_ptr<Node> one;
};

// The words of a branch, its own last: its 1 side's words, then its 0
// side's, then its own word (the 1 side's leaf, or how far back that
// side's branch word is).
std::vector<uint16_t> tree_words(const Node& branch) {
    std::vector<uint16_t> words;
    std::vector<uint16_t> zero_words;
    if (branch.zero->symbol >= 0)
        zero_words = {static_cast<uint16_t>(0x0100 | branch.zero->symbol)};
    else
        zero_words = tree_words(*branch.zero);
    uint16_t own = 0;
    if (branch.one->symbol >= 0) {
        own = static_cast<uint16_t>(branch.one->symbol);
    } else {
        words = tree_words(*branch.one);
        own = static_cast<uint16_t>(-2 * static_cast<int>(zero_words.size() + 1));
    }
    words.insert(words.end(), zero_words.begin(), zero_words.end());
    words.push_back(own);
    return words;
}

void codes_of(const Node& node, std::vector<bool>& path, std::map<int, std::vector<bool>>& codes) {
    if (node.symbol >= 0) {
        codes[node.symbol] = path;
        return;
    }
    path.push_back(false);
    codes_of(*node.zero, path, codes);
    path.back() = true;
    codes_of(*node.one, path, codes);
    path.pop_back();
}

}  // namespace

Bytes sham_chunk(const std::vector<ColourTable>& tables) {
    Bytes data = {0, 0};
    const Bytes rows = tables_of(tables);
    data.insert(data.end(), rows.begin(), rows.end());
    return chunk("SHAM", data);
}

Bytes ctbl_chunk(const std::vector<ColourTable>& tables) { return chunk("CTBL", tables_of(tables)); }

HuffmanCoded huffman_code(const Bytes& data) {
    std::map<int, size_t> counts;
    for (uint8_t b : data) ++counts[b];
    // Two leaves at least, so that the root is a branch.
    while (counts.size() < 2) counts[counts.empty() || counts.begin()->first != 0 ? 0 : 1] += 0;
    using Entry = std::pair<size_t, Node*>;
    auto later = [](const Entry& a, const Entry& b) { return a.first > b.first; };
    std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
    std::vector<std::unique_ptr<Node>> loose;
    for (auto [symbol, count] : counts) {
        loose.push_back(std::make_unique<Node>());
        loose.back()->symbol = symbol;
        queue.push({count, loose.back().get()});
    }
    std::map<Node*, std::unique_ptr<Node>> owned;
    for (auto& n : loose) owned[n.get()] = std::move(n);
    while (queue.size() > 1) {
        auto [count_a, a] = queue.top();
        queue.pop();
        auto [count_b, b] = queue.top();
        queue.pop();
        auto branch = std::make_unique<Node>();
        branch->zero = std::move(owned[a]);
        branch->one = std::move(owned[b]);
        queue.push({count_a + count_b, branch.get()});
        owned[branch.get()] = std::move(branch);
    }
    const Node& root = *owned[queue.top().second];
    HuffmanCoded coded;
    for (uint16_t word : tree_words(root)) put_word(coded.tree, word);
    std::map<int, std::vector<bool>> codes;
    std::vector<bool> path;
    codes_of(root, path, codes);
    size_t bit = 0;
    for (uint8_t b : data) {
        for (bool one : codes[b]) {
            if (bit % 8 == 0) coded.data.push_back(0);
            if (one) coded.data.back() |= static_cast<uint8_t>(0x80 >> (bit % 8));
            ++bit;
        }
    }
    while (coded.data.size() % 4) coded.data.push_back(0);
    return coded;
}

Bytes pchg_chunk(const std::vector<LineChange>& changes, const PchgLayout& layout) {
    std::map<int, std::vector<LineChange>> lines;
    for (const LineChange& change : changes) lines[change.line].push_back(change);
    Bytes body((static_cast<size_t>(layout.line_count) + 31) / 32 * 4, 0);
    for (const auto& [line, _] : lines) body[static_cast<size_t>(line) / 8] |= static_cast<uint8_t>(0x80 >> line % 8);
    for (const auto& [line, of_line] : lines) {
        if (layout.big) {
            put_word(body, static_cast<unsigned>(of_line.size()));
            for (const LineChange& c : of_line) {
                put_word(body, c.entry);
                // Alpha, red, blue, green.
                body.insert(body.end(), {0, static_cast<uint8_t>(c.colour >> 16), static_cast<uint8_t>(c.colour),
                                         static_cast<uint8_t>(c.colour >> 8)});
            }
        } else {
            Bytes low;
            Bytes high;
            for (const LineChange& c : of_line) put_word(c.entry < 16 ? low : high, (c.entry & 15) << 12 | c.colour);
            body.push_back(static_cast<uint8_t>(low.size() / 2));
            body.push_back(static_cast<uint8_t>(high.size() / 2));
            body.insert(body.end(), low.begin(), low.end());
            body.insert(body.end(), high.begin(), high.end());
        }
    }
    size_t most_changes = 0;
    for (const auto& [line, of_line] : lines) most_changes = std::max(most_changes, of_line.size());
    Bytes data;
    put_word(data, layout.huffman ? 1 : 0);
    put_word(data, layout.big ? 2 : 1);
    put_word(data, static_cast<uint16_t>(layout.start_line));
    put_word(data, static_cast<unsigned>(layout.line_count));
    put_word(data, static_cast<unsigned>(lines.size()));
    put_word(data, 0);    // lowest entry changed
    put_word(data, 255);  // highest
    put_word(data, static_cast<unsigned>(most_changes));
    put_long(data, static_cast<uint32_t>(changes.size()));
    if (layout.huffman) {
        const HuffmanCoded coded = huffman_code(body);
        put_long(data, static_cast<uint32_t>(coded.tree.size()));
        put_long(data, static_cast<uint32_t>(body.size()));
        data.insert(data.end(), coded.tree.begin(), coded.tree.end());
        data.insert(data.end(), coded.data.begin(), coded.data.end());
    } else {
        data.insert(data.end(), body.begin(), body.end());
    }
    return chunk("PCHG", data);
}

}  // namespace ham_test
