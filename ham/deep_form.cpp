#include "ham/deep_form.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>

#include "formats/iff.h"
#include "formats/record.h"
#include "ham/body_rows.h"

namespace dad {

namespace {

constexpr size_t global_bytes = 8;
constexpr size_t location_bytes = 4;  // of its 8: the width and the height
constexpr size_t count_bytes = 4;
constexpr size_t component_bytes = 4;
// More components than any picture needs: a count beyond it is damage.
constexpr uint32_t most_components = 16;
constexpr int most_component_bits = 32;
constexpr int bits_per_byte = 8;
constexpr int colour_components = 3;
constexpr int true_colour_planes = colour_components * bits_per_byte;
constexpr uint16_t red_type = 1;
constexpr uint16_t blue_type = 3;
constexpr uint16_t no_compression = 0;
constexpr uint16_t pixel_runs = 1;
constexpr int64_t longest_run = 128;
constexpr int8_t no_operation = -128;

constexpr const char* deep_form = "a FORM DEEP";
constexpr const char* unread_kind = ": not a picture kind dad reads";

void read_components(SourceFile& file, uint32_t length, DeepLayout& layout) {
    layout.components.reset();
    layout.components_fault.clear();
    std::array<uint8_t, count_bytes> count_field{};
    if (length < count_bytes || read_bytes(file, count_field.data(), count_bytes) < count_bytes) {
        layout.components_fault = "a DPEL chunk with no count of components";
        return;
    }
    const uint32_t count = formats::big_endian_32(count_field.data());
    if (count == 0 || count > most_components) {
        layout.components_fault = "a DPEL chunk of " + std::to_string(count) + " components";
        return;
    }
    std::vector<uint8_t> fields(count * component_bytes);
    if (length < count_bytes + fields.size() || read_bytes(file, fields.data(), fields.size()) < fields.size()) {
        layout.components_fault = "a DPEL chunk too short for its " + std::to_string(count) + " components";
        return;
    }
    std::vector<DeepComponent> components(count);
    for (size_t i = 0; i < count; ++i) {
        components[i] = {formats::big_endian_16(&fields[i * component_bytes]),
                         formats::big_endian_16(&fields[i * component_bytes + 2])};
    }
    layout.components = std::move(components);
}

const char* compression_name(uint16_t compression) {
    switch (compression) {
        case 2: return "Huffman";
        case 3: return "dynamic Huffman";
        case 4: return "JPEG";
        case 5: return "TVDC";
        default: return nullptr;
    }
}

// Why the components give no colour dad reads; empty when they do.
std::string components_fault(const std::vector<DeepComponent>& components) {
    int bits = 0;
    std::array<bool, colour_components> named{};
    for (const DeepComponent& c : components) {
        if (c.bits < 1 || c.bits > most_component_bits)
            return "a DPEL component of " + std::to_string(c.bits) + " bits";
        bits += c.bits;
        if (c.type >= red_type && c.type <= blue_type) named[c.type - red_type] = true;
    }
    if (bits % bits_per_byte != 0) return "pixels of " + std::to_string(bits) + " bits, not whole bytes";
    if (!std::all_of(named.begin(), named.end(), [](bool n) { return n; }))
        return "components without red, green and blue";
    return {};
}

size_t pixel_bytes(const DeepLayout& layout) {
    int bits = 0;
    for (const DeepComponent& c : *layout.components) bits += c.bits;
    return static_cast<size_t>(bits / bits_per_byte);
}

// A component of fewer than 8 bits is spread over the 8 (all ones stays
// all ones); of more, its upper 8 are kept.
uint8_t to_eight_bits(uint32_t value, int bits) {
    if (bits >= bits_per_byte) return static_cast<uint8_t>(value >> (bits - bits_per_byte));
    const uint32_t most = (1u << bits) - 1;
    return static_cast<uint8_t>((value * 255 + most / 2) / most);
}

// Red, green and blue of one pixel, its components read most significant bit first.
std::array<uint8_t, colour_components> colour_of(const uint8_t* pixel, const std::vector<DeepComponent>& components) {
    std::array<uint8_t, colour_components> colour{};
    size_t bit = 0;
    for (const DeepComponent& c : components) {
        uint32_t value = 0;
        for (int i = 0; i < c.bits; ++i, ++bit)
            value = value << 1 | ((pixel[bit / bits_per_byte] >> (7 - bit % bits_per_byte)) & 1u);
        if (c.type >= red_type && c.type <= blue_type) colour[c.type - red_type] = to_eight_bits(value, c.bits);
    }
    return colour;
}

// Writes pixels into the planes of a row of a 24-plane picture, each component's
// least significant plane first.
class PlaneWriter {
public:
    PlaneWriter(uint8_t* rows, int width, int height, const std::vector<DeepComponent>& components)
        : rows(rows),
          row_bytes(plane_row_bytes(width)),
          width(static_cast<size_t>(width)),
          pixels_left(static_cast<int64_t>(width) * height),
          components(components) {}

    bool full() const { return pixels_left == 0; }

    void put(const uint8_t* pixel) {
        const auto colour = colour_of(pixel, components);
        uint8_t* row = rows + y * true_colour_planes * row_bytes;
        const auto mask = static_cast<uint8_t>(0x80u >> (x % bits_per_byte));
        for (int c = 0; c < colour_components; ++c) {
            for (int b = 0; b < bits_per_byte; ++b) {
                if ((colour[c] >> b) & 1) row[static_cast<size_t>(c * bits_per_byte + b) * row_bytes + x / 8] |= mask;
            }
        }
        --pixels_left;
        if (++x == width) {
            x = 0;
            ++y;
        }
    }

private:
    uint8_t* rows;
    size_t row_bytes;
    size_t width;
    size_t x = 0;
    size_t y = 0;
    int64_t pixels_left;
    const std::vector<DeepComponent>& components;
};

void read_plain_pixels(std::span<const uint8_t> data, size_t bytes, PlaneWriter& out) {
    for (size_t at = 0; at + bytes <= data.size() && !out.full(); at += bytes) out.put(data.data() + at);
}

// Runs past the last pixel are clipped; a run the data cuts short gives what it holds.
void read_pixel_runs(std::span<const uint8_t> data, size_t bytes, PlaneWriter& out) {
    size_t at = 0;
    while (at < data.size() && !out.full()) {
        const auto n = static_cast<int8_t>(data[at++]);
        if (n == no_operation) continue;
        if (n >= 0) {
            for (int i = 0; i <= n && at + bytes <= data.size() && !out.full(); ++i, at += bytes) out.put(&data[at]);
            continue;
        }
        if (at + bytes > data.size()) return;
        for (int i = 0; i < 1 - n && !out.full(); ++i) out.put(&data[at]);
        at += bytes;
    }
}

}  // namespace

bool read_deep_property(SourceFile& file, std::string_view id, uint32_t length, DeepLayout& layout) {
    if (id == iff::deep_global_id) {
        std::array<uint8_t, global_bytes> bytes{};
        if (length < global_bytes || read_bytes(file, bytes.data(), global_bytes) < global_bytes) return true;
        layout.global_seen = true;
        layout.display_width = formats::big_endian_16(bytes.data());
        layout.display_height = formats::big_endian_16(bytes.data() + 2);
        layout.compression = formats::big_endian_16(bytes.data() + 4);
    } else if (id == iff::deep_elements_id) {
        read_components(file, length, layout);
    } else if (id == iff::deep_location_id) {
        std::array<uint8_t, location_bytes> bytes{};
        if (length >= location_bytes && read_bytes(file, bytes.data(), location_bytes) == location_bytes)
            layout.location_size =
                std::pair(formats::big_endian_16(bytes.data()), formats::big_endian_16(bytes.data() + 2));
    } else {
        return false;
    }
    return true;
}

Refusable<BitmapHeader> deep_header(const DeepLayout& layout) {
    const std::string form = deep_form;
    if (!layout.global_seen) return {std::nullopt, form + " without its DGBL chunk: no picture size"};
    if (layout.compression != no_compression && layout.compression != pixel_runs) {
        const char* name = compression_name(layout.compression);
        return {std::nullopt,
                form + " whose DGBL gives " +
                    (name ? std::string(name) + " compression" : "compression " + std::to_string(layout.compression)) +
                    unread_kind};
    }
    if (!layout.components_fault.empty()) return {std::nullopt, form + " with " + layout.components_fault};
    if (!layout.components) return {std::nullopt, form + " without its DPEL chunk: no pixel components"};
    const std::string fault = components_fault(*layout.components);
    if (!fault.empty()) return {std::nullopt, form + " of " + fault + unread_kind};
    const auto [width, height] = layout.location_size.value_or(std::pair(layout.display_width, layout.display_height));
    BitmapHeader header;
    header.width = static_cast<int16_t>(width);
    header.height = static_cast<int16_t>(height);
    header.planes = true_colour_planes;
    return {header, {}};
}

int64_t most_deep_rows(const DeepLayout& layout, int width, uint32_t length, int64_t file_bytes) {
    const auto usable = std::min<int64_t>(static_cast<int32_t>(length), file_bytes);
    const auto bytes = static_cast<int64_t>(pixel_bytes(layout));
    if (usable <= 0 || width < 1) return 0;
    // A run takes its control byte and at least one pixel, and gives at most 128.
    const int64_t pixels = layout.compression == pixel_runs ? usable / (1 + bytes) * longest_run : usable / bytes;
    return pixels / width;
}

std::optional<DeepRows> read_deep_rows(SourceFile& file, uint32_t length, const DeepLayout& layout,
                                       const BitmapHeader& header, const platform::Memory& memory) {
    const std::optional<HeldBytes> data = hold_bytes(file, static_cast<int32_t>(length) < 0 ? 0 : length, memory);
    if (!data) return std::nullopt;
    const size_t size = static_cast<size_t>(header.height) * true_colour_planes * plane_row_bytes(header.width);
    auto block = memory.try_allocate(size);
    if (!block) return std::nullopt;
    PlaneWriter out(block->data(), header.width, header.height, *layout.components);
    const std::span<const uint8_t> bytes(data->bytes.get(), data->size);
    if (layout.compression == pixel_runs)
        read_pixel_runs(bytes, pixel_bytes(layout), out);
    else
        read_plain_pixels(bytes, pixel_bytes(layout), out);
    auto shared = std::make_shared<std::vector<uint8_t>>(std::move(*block));
    return DeepRows{header, HeldBytes{std::shared_ptr<uint8_t[]>(shared, shared->data()), shared->size()}};
}

}  // namespace dad
