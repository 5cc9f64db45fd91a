#include "gif_writer/lzw_encoder.h"

#include <memory>

#include "formats/lzw.h"

namespace rastova {

namespace {

// Bytes into 255-byte sub-blocks in the output buffer, which goes to the
// sink in pieces; the count byte of the sub-block being filled may already
// have gone with an earlier piece.
struct SubBlockWriter {
    const ByteSink& sink;
    uint8_t* buffer;
    size_t fill = 0;            // bytes in the buffer
    size_t written = 0;         // bytes already handed to the sink
    size_t count_position = 0;  // of the current sub-block's count byte, in the whole output
    int block_left = 0;         // data bytes still free in the current sub-block
};

void start_sub_block(SubBlockWriter& writer) {
    writer.count_position = writer.written + writer.fill;
    writer.buffer[writer.fill++] = gif::sub_block_capacity;
    writer.block_left = gif::sub_block_capacity;
}

void write_buffer(SubBlockWriter& writer) {
    writer.sink.write({writer.buffer, writer.fill});
    writer.written += writer.fill;
    writer.fill = 0;
}

void add_data_byte(SubBlockWriter& writer, uint8_t byte) {
    if (writer.block_left == 0) start_sub_block(writer);
    writer.buffer[writer.fill++] = byte;
    --writer.block_left;
    if (writer.fill >= lzw::out_buffer_write_level) write_buffer(writer);
}

// The last sub-block gets its true count, then the terminator and trailer.
void finish_sub_blocks(SubBlockWriter& writer) {
    auto count = static_cast<uint8_t>(gif::sub_block_capacity - writer.block_left);
    if (writer.count_position >= writer.written)
        writer.buffer[writer.count_position - writer.written] = count;
    else
        writer.sink.rewrite(writer.written - writer.count_position, count);
    writer.buffer[writer.fill++] = gif::block_terminator;
    writer.buffer[writer.fill++] = gif::trailer;
    write_buffer(writer);
}

// rastova's emitter: the codes' bytes in 255-byte sub-blocks one after
// another, cut wherever a byte fills one, whatever code it belongs to.
struct ScreenCodeEmitter {
    SubBlockWriter& writer;

    static void start_code() {}
    void put_byte(uint8_t byte) const { add_data_byte(writer, byte); }
};

}  // namespace

ByteSink memory_sink(std::vector<uint8_t>& bytes) {
    return {
        [&bytes](std::span<const uint8_t> data) { bytes.insert(bytes.end(), data.begin(), data.end()); },
        [&bytes](size_t distance, uint8_t value) { bytes[bytes.size() - distance] = value; },
    };
}

void lzw_encode(int min_code_size, const gif::ImageRegion& region, const PixelSource& pixels, const ByteSink& sink,
                LzwMemory& memory) {
    SubBlockWriter writer{sink, memory.out_buffer.data()};
    ScreenCodeEmitter emitter{writer};
    const auto table = std::make_unique_for_overwrite<gif::lzw::StringTable>();
    gif::lzw::Coder coder(*table, emitter, min_code_size);
    if (region.width > 0) {
        std::vector<uint8_t> row(static_cast<size_t>(region.width));
        for (const int16_t y : gif::row_order(region)) {
            pixels(region.left, y, row);
            coder.add(row);
        }
    }
    coder.finish();
    finish_sub_blocks(writer);
}

}  // namespace rastova
