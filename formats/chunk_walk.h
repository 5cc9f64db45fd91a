// The walk over an IFF form's chunks, header by header, for both programs'
// readers. What a reader does with each chunk is its own; where the next
// chunk starts and what a header cut short means are rules it chooses.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>

#include "formats/iff.h"
#include "formats/record.h"

namespace iff {

struct ChunkHeader {
    std::array<uint8_t, identifier_size> id{};
    formats::Big32 length;

    std::string_view identifier() const { return {reinterpret_cast<const char*>(id.data()), id.size()}; }
};
static_assert(sizeof(ChunkHeader) == 8);

// A chunk's length with its pad byte: chunks start at even offsets.
constexpr int64_t padded(uint32_t length) { return int64_t{length} + (length & 1); }

// Where the chunk after one starts.
enum class NextChunk {
    after_what_was_read,  // where its reader stopped, then its pad byte when its length is odd
    after_its_length,     // after its data as long as its length says, padded, whatever was read
};

// A header that the file's end cuts short.
enum class CutHeader {
    ends_walk,     // as the end of the chunks does
    damages_file,  // the walk stops on it; no header at all is the end
};

struct WalkRules {
    NextChunk next_chunk;
    CutHeader cut_header;
};

enum class Step { next_chunk, stop };

enum class WalkEnd {
    stopped,         // a chunk's reader stopped the walk, the file where it left it
    no_more_chunks,  // at the end, or with no whole header before it
    cut_header,      // a header cut short, with damages_file
};

// The end of a walk that takes no end from a form: the file's own.
constexpr int64_t to_the_file_end = std::numeric_limits<int64_t>::max();

// Walks the chunks from the file's position while a whole header lies
// before end, handing each to read_chunk with the file at its data. The
// file has read(bytes, count) (fewer at the end), position() and seek(to).
template <class File, class ReadChunk>
WalkEnd walk_chunks(File& file, int64_t end, WalkRules rules, ReadChunk&& read_chunk) {
    for (;;) {
        ChunkHeader header;
        if (end != to_the_file_end && end - file.position() < static_cast<int64_t>(sizeof header))
            return WalkEnd::no_more_chunks;
        const size_t got = file.read(formats::bytes_of(header).data(), sizeof header);
        if (got < sizeof header)
            return got == 0 || rules.cut_header == CutHeader::ends_walk ? WalkEnd::no_more_chunks : WalkEnd::cut_header;
        const uint32_t length = header.length.value();
        if (rules.next_chunk == NextChunk::after_its_length) {
            const int64_t data_start = file.position();
            if (read_chunk(header) == Step::stop) return WalkEnd::stopped;
            file.seek(data_start + padded(length));
        } else {
            if (read_chunk(header) == Step::stop) return WalkEnd::stopped;
            if (length & 1) file.seek(file.position() + 1);
        }
    }
}

}  // namespace iff
