// Files that begin with a CAT, LIST or PROP: the first picture FORM found in
// them, depth first, converted with the PROP defaults of the LISTs around
// it, and the pictures after it counted.
#include <string>

#include "formats/iff.h"
#include "ham/ham_reader.h"

namespace dad {

namespace {

constexpr size_t group_header_bytes = 12;
// Nesting of this depth is no picture archive, and a stack of it costs.
constexpr int deepest_nesting = 32;

struct ContainerWalk {
    SourceFile& file;
    const platform::Memory& memory;
    bool grey_output;
    std::optional<Refusable<HamPicture>> first;
    int further = 0;
};

std::string_view identifier_of(const uint8_t* bytes) {
    return {reinterpret_cast<const char*>(bytes), iff::identifier_size};
}

uint32_t length_of(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[4]) << 24 | static_cast<uint32_t>(bytes[5]) << 16 |
           static_cast<uint32_t>(bytes[6]) << 8 | bytes[7];
}

bool is_picture_type(std::string_view type) { return form_type_of(type).has_value(); }

// A PROP's chunks, as defaults for the FORMs after it in its LIST.
void read_defaults(SourceFile& file, int64_t end, PictureProperties& defaults) {
    std::array<uint8_t, 8> bytes{};
    while (position(file) + 8 <= end && read_bytes(file, bytes.data(), bytes.size()) == bytes.size()) {
        const uint32_t length = length_of(bytes.data());
        const int64_t data_start = position(file);
        read_property(file, identifier_of(bytes.data()), length, defaults);
        seek(file, data_start + length + (length & 1));
    }
}

// The groups and FORMs from the read position to end; why the walk stopped
// when the file is not sound.
std::optional<std::string> walk_group(ContainerWalk& walk, int64_t end, PictureProperties defaults, int depth) {
    if (depth > deepest_nesting)
        return "containers nested more than " + std::to_string(deepest_nesting) + " deep: not a picture archive";
    std::array<uint8_t, group_header_bytes> bytes{};
    // A first picture refused ends the walk: there is nothing to convert.
    while (!(walk.first && !walk.first->value) &&
           position(walk.file) + static_cast<int64_t>(group_header_bytes) <= end) {
        if (read_bytes(walk.file, bytes.data(), bytes.size()) < bytes.size()) break;
        const std::string_view id = identifier_of(bytes.data());
        const uint32_t length = length_of(bytes.data());
        const int64_t data_start = position(walk.file) - 4;
        const int64_t group_end = data_start + length + (length & 1);
        if (group_end > end || length < 4) return "a " + std::string(id) + " that runs past the container holding it";
        const std::string_view type = identifier_of(bytes.data() + 8);
        if (id == iff::form_id && is_picture_type(type)) {
            if (walk.first) {
                ++walk.further;
            } else {
                PictureProperties properties = defaults;
                properties.modes.form = *form_type_of(type);
                walk.first = read_form(walk.file, group_end, std::move(properties), walk.memory, walk.grey_output);
            }
        } else if (id == iff::properties_id && is_picture_type(type)) {
            read_defaults(walk.file, group_end, defaults);
        } else if (id == iff::list_id || id == iff::cat_id) {
            if (auto problem = walk_group(walk, group_end, defaults, depth + 1)) return problem;
        }
        seek(walk.file, group_end);
    }
    return std::nullopt;
}

}  // namespace

bool is_iff_signature(const std::array<uint8_t, 4>& signature) {
    const std::string_view id = identifier_of(signature.data());
    return id == iff::form_id || id == iff::list_id || id == iff::cat_id || id == iff::properties_id;
}

Refusable<HamPicture> read_container(SourceFile& file, const std::array<uint8_t, 12>& header,
                                     const platform::Memory& memory, bool grey_output) {
    const std::string_view id = identifier_of(header.data());
    if (id != iff::list_id && id != iff::cat_id && id != iff::properties_id)
        return {std::nullopt, "not an IFF FORM, CAT, LIST or PROP"};
    ContainerWalk walk{file, memory, grey_output, std::nullopt};
    // A PROP on its own holds defaults and no picture.
    if (id != iff::properties_id) {
        const int64_t end = static_cast<int64_t>(iff::identifier_size) * 2 + length_of(header.data());
        // Past the first picture, a container that is not sound only ends the count.
        if (auto problem = walk_group(walk, end, {}, 1); problem && !walk.first) return {std::nullopt, *problem};
    }
    if (!walk.first)
        return {std::nullopt, "an IFF " + std::string(id.substr(0, id.find(' '))) + " that holds no picture"};
    if (walk.first->value) walk.first->value->pictures_passed_over = walk.further;
    return std::move(*walk.first);
}

}  // namespace dad
