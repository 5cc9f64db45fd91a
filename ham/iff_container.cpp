// Files that begin with a CAT, LIST or PROP: the first picture FORM found in
// them, depth first, converted with the PROP defaults of the LISTs around
// it, and the pictures after it counted.
#include <string>

#include "formats/iff.h"
#include "formats/record.h"
#include "ham/ham_reader.h"
#include "ham/ilbm_form.h"

namespace dad {

namespace {

// Nesting of this depth is no picture archive, and a stack of it costs.
constexpr int deepest_nesting = 32;

struct ContainerWalk {
    SourceFile& file;
    const platform::Memory& memory;
    bool grey_output;
    std::optional<Refusable<HamPicture>> first;
    int further = 0;
};

bool is_picture_type(std::string_view type) { return form_type_of(type).has_value(); }

// A PROP's chunks, as defaults for the FORMs after it in its LIST.
void read_defaults(SourceFile& file, int64_t end, PictureProperties& defaults) {
    walk_form_chunks(file, end, [&](const ChunkHeader& chunk) {
        read_property(file, chunk.identifier(), chunk.length.value(), defaults);
        return iff::Step::next_chunk;
    });
}

// The groups and FORMs from the read position to end, each a chunk whose
// data begins with its type; why the walk stopped when the file is not sound.
std::optional<std::string> walk_group(ContainerWalk& walk, int64_t end, PictureProperties defaults, int depth) {
    if (depth > deepest_nesting)
        return "containers nested more than " + std::to_string(deepest_nesting) + " deep: not a picture archive";
    std::optional<std::string> problem;
    walk_form_chunks(walk.file, end, [&](const ChunkHeader& group) {
        std::array<uint8_t, iff::identifier_size> type_bytes{};
        const int64_t data_start = position(walk.file);
        // A group's type belongs to its header: one cut short ends the walk.
        if (end - data_start < static_cast<int64_t>(type_bytes.size()) ||
            read_bytes(walk.file, type_bytes.data(), type_bytes.size()) < type_bytes.size())
            return iff::Step::stop;
        const std::string_view id = group.identifier();
        const uint32_t length = group.length.value();
        const int64_t group_end = data_start + padded(length);
        if (group_end > end || length < type_bytes.size()) {
            problem = "a " + std::string(id) + " that runs past the container holding it";
            return iff::Step::stop;
        }
        const std::string_view type = identifier_of(type_bytes.data());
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
            problem = walk_group(walk, group_end, defaults, depth + 1);
        }
        // A first picture refused ends the walk: there is nothing to convert.
        return problem || (walk.first && !walk.first->value) ? iff::Step::stop : iff::Step::next_chunk;
    });
    return problem;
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
        const int64_t end = static_cast<int64_t>(iff::identifier_size) * 2 +
                            formats::big_endian_32(header.data() + iff::identifier_size);
        // Past the first picture, a container that is not sound only ends the count.
        if (auto problem = walk_group(walk, end, {}, 1); problem && !walk.first) return {std::nullopt, *problem};
    }
    if (!walk.first)
        return {std::nullopt, "an IFF " + std::string(id.substr(0, id.find(' '))) + " that holds no picture"};
    if (walk.first->value) walk.first->value->pictures_passed_over = walk.further;
    return std::move(*walk.first);
}

}  // namespace dad
