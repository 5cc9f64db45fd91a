/*
 * Builds IFF files in memory from the inside out: bmhd_data and plain_body make chunk contents,
 * iff_chunk wraps them, and iff_form joins finished chunks under a FORM header. Numbers are
 * written high byte first through append_word and append_long. Nothing is checked against the
 * header, so a test can combine parts that disagree.
 */
#include "support/ilbm_builder.h"

namespace test_support {

namespace {
void append_word(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}
void append_long(std::vector<uint8_t>& out, uint32_t value) {
    append_word(out, static_cast<uint16_t>(value >> 16));
    append_word(out, static_cast<uint16_t>(value));
}
}  // namespace

std::vector<uint8_t> bmhd_data(const BitmapHeader& header) {
    std::vector<uint8_t> data;
    append_word(data, header.width);
    append_word(data, header.height);
    append_long(data, 0);  // position
    data.push_back(header.planes);
    data.push_back(header.masking);
    data.push_back(header.compression);
    data.push_back(0);     // pad
    append_word(data, 0);  // transparent colour
    data.push_back(10);    // aspect
    data.push_back(11);
    // The page size, given the same values as the picture.
    append_word(data, header.width);
    append_word(data, header.height);
    return data;
}

// The identifier is copied as it is, so it has to be four characters long.
std::vector<uint8_t> chunk_header(std::string_view identifier, uint32_t length) {
    std::vector<uint8_t> out(identifier.begin(), identifier.end());
    append_long(out, length);
    return out;
}

std::vector<uint8_t> iff_chunk(std::string_view identifier, const std::vector<uint8_t>& data) {
    auto out = chunk_header(identifier, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // The pad byte is not counted in the chunk's length, but iff_form does count it.
    if (data.size() % 2) out.push_back(0);
    return out;
}

std::vector<uint8_t> joined(const std::vector<std::vector<uint8_t>>& parts) {
    std::vector<uint8_t> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

std::vector<uint8_t> iff_form(const std::vector<std::vector<uint8_t>>& chunks, std::string_view form_type) {
    auto body = joined(chunks);
    std::vector<uint8_t> out{'F', 'O', 'R', 'M'};
    // Counts the form type but not the 8 bytes before it: one chunk with 3 data bytes takes 8 + 3
    // + 1, so the length is 16.
    append_long(out, static_cast<uint32_t>(body.size() + form_type.size()));
    out.insert(out.end(), form_type.begin(), form_type.end());
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

std::vector<uint8_t> plain_body(const std::vector<std::vector<std::vector<uint8_t>>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& row : rows)
        for (const auto& plane : row) out.insert(out.end(), plane.begin(), plane.end());
    return out;
}

}  // namespace test_support
