#include "support/anim_builder.h"

#include <algorithm>
#include <string_view>

#include "support/ilbm_builder.h"

namespace test_support {

namespace {

constexpr int pointer_count = 16;
constexpr uint32_t longest_op_run = 127;

void append_item(std::vector<uint8_t>& out, uint32_t value, size_t item) {
    for (size_t i = 0; i < item; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * (item - 1 - i))));
}

size_t row_bytes_of(int width) { return static_cast<size_t>((width + 15) / 16) * 2; }

// ANHD: operation, mask, w, h, x, y, abstime, reltime at 14, interleave at
// 18, pad, bits at 20, padding to 40.
std::vector<uint8_t> anhd(uint8_t operation, uint32_t reltime, uint8_t interleave, uint32_t bits) {
    std::vector<uint8_t> data(40, 0);
    data[0] = operation;
    for (size_t i = 0; i < 4; ++i) {
        data[14 + i] = static_cast<uint8_t>(reltime >> (24 - 8 * i));
        data[20 + i] = static_cast<uint8_t>(bits >> (24 - 8 * i));
    }
    data[18] = interleave;
    return data;
}

// One plane's ops and values for a delta from old to now, columns of item
// bytes: skips over what stayed, runs of one value, literal values.
struct PlaneDelta {
    std::vector<uint8_t> ops;
    std::vector<uint8_t> values;
    bool changed = false;
};

PlaneDelta plane_delta(const uint8_t* old, const uint8_t* now, size_t row_bytes, int height, size_t item,
                       size_t op_item, bool apart) {
    PlaneDelta delta;
    std::vector<uint8_t>& values = apart ? delta.values : delta.ops;
    const uint32_t high_bit = 0x80u << (8 * (op_item - 1));
    auto value_at = [&](const uint8_t* plane, size_t column, int row) {
        uint32_t v = 0;
        for (size_t i = 0; i < item; ++i) v = v << 8 | plane[static_cast<size_t>(row) * row_bytes + column * item + i];
        return v;
    };
    for (size_t c = 0; c < row_bytes / item; ++c) {
        std::vector<std::vector<uint32_t>> ops;  // each: op items, then values
        int y = 0;
        while (y < height) {
            if (value_at(old, c, y) == value_at(now, c, y)) {
                uint32_t skip = 0;
                while (y < height && skip < longest_op_run && value_at(old, c, y) == value_at(now, c, y)) ++skip, ++y;
                if (y < height) ops.push_back({skip});
                continue;
            }
            const uint32_t v = value_at(now, c, y);
            uint32_t run = 0;
            while (y + static_cast<int>(run) < height && run < longest_op_run && value_at(now, c, y + run) == v) ++run;
            if (run >= 3) {
                ops.push_back({0, run, v});
                y += static_cast<int>(run);
                continue;
            }
            std::vector<uint32_t> literal{high_bit};
            while (y < height && literal.size() <= longest_op_run && value_at(old, c, y) != value_at(now, c, y)) {
                literal.push_back(value_at(now, c, y++));
                ++literal[0];
            }
            ops.push_back(literal);
        }
        append_item(delta.ops, static_cast<uint32_t>(ops.size()), op_item);
        for (const auto& op : ops) {
            delta.changed = true;
            if (op.size() == 1) {
                append_item(delta.ops, op[0], op_item);
            } else if (op[0] == 0) {
                append_item(delta.ops, 0, op_item);
                append_item(delta.ops, op[1], op_item);
                append_item(values, op[2], item);
            } else {
                append_item(delta.ops, op[0], op_item);
                for (size_t i = 1; i < op.size(); ++i) append_item(values, op[i], item);
            }
        }
    }
    return delta;
}

std::vector<uint8_t> dlta(const AnimPlan& plan, const std::vector<uint8_t>& old, const std::vector<uint8_t>& now) {
    const size_t row_bytes = row_bytes_of(plan.width);
    const size_t plane_bytes = row_bytes * static_cast<size_t>(plan.height);
    const size_t item = plan.operation == 5 ? 1 : (plan.long_items ? 4 : 2);
    const bool apart = plan.operation == 7;
    const size_t op_item = plan.operation == 8 ? item : 1;
    std::vector<uint8_t> body;
    std::vector<uint32_t> pointers(pointer_count, 0);
    const size_t header = pointer_count * 4;
    for (int p = 0; p < plan.planes; ++p) {
        const PlaneDelta delta = plane_delta(old.data() + p * plane_bytes, now.data() + p * plane_bytes, row_bytes,
                                             plan.height, item, op_item, apart);
        if (!delta.changed) continue;
        pointers[static_cast<size_t>(p)] = static_cast<uint32_t>(header + body.size());
        body.insert(body.end(), delta.ops.begin(), delta.ops.end());
        if (body.size() % 2) body.push_back(0);
        if (apart) {
            pointers[static_cast<size_t>(p) + 8] = static_cast<uint32_t>(header + body.size());
            body.insert(body.end(), delta.values.begin(), delta.values.end());
            if (body.size() % 2) body.push_back(0);
        }
    }
    std::vector<uint8_t> data;
    for (uint32_t pointer : pointers) append_item(data, pointer, 4);
    data.insert(data.end(), body.begin(), body.end());
    return data;
}

// Operation J: each row's changed bytes (in any plane) as rectangles one
// row high, a changed byte on its own in a column block that exclusive-ors.
std::vector<uint8_t> graham_dlta(const AnimPlan& plan, const std::vector<uint8_t>& old,
                                 const std::vector<uint8_t>& now) {
    const size_t row_bytes = row_bytes_of(plan.width);
    const size_t plane_bytes = row_bytes * static_cast<size_t>(plan.height);
    // A picture narrower than 320 pixels sits in the middle of a 40-byte screen row.
    const size_t offset_row = std::max<size_t>(row_bytes, 40);
    const size_t margin = (offset_row - row_bytes) / 2;
    auto at = [&](const std::vector<uint8_t>& planes, int p, size_t y, size_t x) {
        return planes[static_cast<size_t>(p) * plane_bytes + y * row_bytes + x];
    };
    auto changed = [&](size_t y, size_t x) {
        for (int p = 0; p < plan.planes; ++p)
            if (at(old, p, y, x) != at(now, p, y, x)) return true;
        return false;
    };
    std::vector<uint8_t> columns, rectangles;
    uint32_t column_groups = 0;
    uint32_t rectangle_groups = 0;
    auto pad = [](std::vector<uint8_t>& out) {
        if (out.size() % 2) out.push_back(0);
    };
    for (size_t y = 0; y < static_cast<size_t>(plan.height); ++y)
        for (size_t x = 0; x < row_bytes;) {
            if (!changed(y, x)) {
                ++x;
                continue;
            }
            size_t end = x;
            while (end < row_bytes && changed(y, end)) ++end;
            const auto offset = static_cast<uint32_t>(y * offset_row + margin + x);
            if (end - x == 1) {
                append_item(columns, offset, 2);
                for (int p = 0; p < plan.planes; ++p)
                    columns.push_back(static_cast<uint8_t>(at(old, p, y, x) ^ at(now, p, y, x)));
                pad(columns);
                ++column_groups;
            } else {
                // Rectangles of one row, as wide as the run; the width is
                // the block's, so each width is a block of its own.
                std::vector<uint8_t> block;
                append_item(block, 2, 2);
                append_item(block, 0, 2);
                append_item(block, 1, 2);
                append_item(block, static_cast<uint32_t>(end - x), 2);
                append_item(block, 1, 2);
                append_item(block, offset, 2);
                for (int p = 0; p < plan.planes; ++p)
                    for (size_t b = x; b < end; ++b) block.push_back(at(now, p, y, b));
                pad(block);
                rectangles.insert(rectangles.end(), block.begin(), block.end());
                ++rectangle_groups;
            }
            x = end;
        }
    std::vector<uint8_t> data;
    if (column_groups > 0) {
        append_item(data, 1, 2);
        append_item(data, 1, 2);  // exclusive-or
        append_item(data, 1, 2);  // one row a group
        append_item(data, column_groups, 2);
        data.insert(data.end(), columns.begin(), columns.end());
    }
    data.insert(data.end(), rectangles.begin(), rectangles.end());
    append_item(data, 0, 2);
    return data;
}

// Operation l: each plane's word columns, runs of changed rows as one word
// repeated (a negative count) or as literal words.
std::vector<uint8_t> long_vertical_dlta(const AnimPlan& plan, const std::vector<uint8_t>& old,
                                        const std::vector<uint8_t>& now) {
    const size_t row_bytes = row_bytes_of(plan.width);
    const size_t plane_bytes = row_bytes * static_cast<size_t>(plan.height);
    std::vector<uint32_t> pointers(pointer_count, 0);
    std::vector<uint8_t> body;
    const size_t header = pointer_count * 4;
    for (int p = 0; p < plan.planes; ++p) {
        auto word = [&](const std::vector<uint8_t>& planes, size_t y, size_t c) {
            const size_t at = static_cast<size_t>(p) * plane_bytes + y * row_bytes + c * 2;
            return static_cast<uint32_t>(planes[at] << 8 | planes[at + 1]);
        };
        std::vector<uint8_t> values, offsets;
        for (size_t c = 0; c < row_bytes / 2; ++c)
            for (size_t y = 0; y < static_cast<size_t>(plan.height);) {
                if (word(old, y, c) == word(now, y, c)) {
                    ++y;
                    continue;
                }
                size_t end = y;
                while (end < static_cast<size_t>(plan.height) && word(old, end, c) != word(now, end, c)) ++end;
                bool same = end - y >= 2;
                for (size_t r = y; r < end; ++r) same = same && word(now, r, c) == word(now, y, c);
                append_item(offsets, static_cast<uint32_t>((y * row_bytes + c * 2) / 2), 2);
                const auto count = static_cast<int16_t>(end - y);
                append_item(offsets, static_cast<uint16_t>(same ? -count : count), 2);
                if (same)
                    append_item(values, word(now, y, c), 2);
                else
                    for (size_t r = y; r < end; ++r) append_item(values, word(now, r, c), 2);
                y = end;
            }
        if (offsets.empty()) continue;
        append_item(offsets, 0xFFFF, 2);
        pointers[static_cast<size_t>(p)] = static_cast<uint32_t>((header + body.size()) / 2);
        body.insert(body.end(), values.begin(), values.end());
        pointers[static_cast<size_t>(p) + 8] = static_cast<uint32_t>((header + body.size()) / 2);
        body.insert(body.end(), offsets.begin(), offsets.end());
    }
    std::vector<uint8_t> data;
    for (uint32_t pointer : pointers) append_item(data, pointer, 4);
    data.insert(data.end(), body.begin(), body.end());
    return data;
}

// A plain BODY from planes: each row, every plane's row.
std::vector<uint8_t> body_of(const std::vector<uint8_t>& planes, int height, int plane_count, size_t row_bytes) {
    std::vector<uint8_t> body;
    for (int y = 0; y < height; ++y)
        for (int p = 0; p < plane_count; ++p) {
            const auto* row = planes.data() + (static_cast<size_t>(p) * height + y) * row_bytes;
            body.insert(body.end(), row, row + row_bytes);
        }
    return body;
}

}  // namespace

std::vector<uint8_t> planes_of(const std::vector<uint8_t>& indices, int width, int height, int planes) {
    return planes_of(std::vector<uint32_t>(indices.begin(), indices.end()), width, height, planes);
}

std::vector<uint8_t> planes_of(const std::vector<uint32_t>& values, int width, int height, int planes) {
    const size_t row_bytes = row_bytes_of(width);
    std::vector<uint8_t> out(row_bytes * static_cast<size_t>(height) * static_cast<size_t>(planes), 0);
    for (int p = 0; p < planes; ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (values[static_cast<size_t>(y) * width + x] >> p & 1)
                    out[(static_cast<size_t>(p) * height + y) * row_bytes + static_cast<size_t>(x / 8)] |=
                        static_cast<uint8_t>(0x80 >> (x % 8));
    return out;
}

std::vector<uint8_t> planar_body(const std::vector<uint8_t>& indices, int width, int height, int planes) {
    return body_of(planes_of(indices, width, height, planes), height, planes, row_bytes_of(width));
}

std::vector<uint8_t> anim_file(const AnimPlan& plan) {
    const size_t row_bytes = row_bytes_of(plan.width);
    BitmapHeader header{static_cast<uint16_t>(plan.width), static_cast<uint16_t>(plan.height),
                        static_cast<uint8_t>(plan.planes), 0, 0};
    std::vector<std::vector<uint8_t>> planes;
    for (const AnimFrame& frame : plan.frames)
        planes.push_back(frame.deep.empty() ? planes_of(frame.indices, plan.width, plan.height, plan.planes)
                                            : planes_of(frame.deep, plan.width, plan.height, plan.planes));
    std::vector<std::vector<uint8_t>> first{iff_chunk("BMHD", bmhd_data(header)),
                                            iff_chunk("ANHD", anhd(0, plan.frames[0].reltime, 0, 0))};
    if (plan.camg != 0) {
        std::vector<uint8_t> camg;
        append_item(camg, plan.camg, 4);
        first.push_back(iff_chunk("CAMG", camg));
    }
    if (!plan.cmap.empty()) first.push_back(iff_chunk("CMAP", plan.cmap));
    first.push_back(iff_chunk("BODY", body_of(planes[0], plan.height, plan.planes, row_bytes)));
    std::vector<std::vector<uint8_t>> forms;
    forms.push_back(iff_form(first));
    const uint32_t bits = plan.long_items ? 1 : 0;
    for (size_t k = 1; k < plan.frames.size(); ++k) {
        const size_t back = plan.interleave == 1 ? 1 : 2;
        const std::vector<uint8_t>& old = planes[k >= back ? k - back : 0];
        std::vector<std::vector<uint8_t>> chunks{
            iff_chunk("ANHD", anhd(plan.operation, plan.frames[k].reltime, plan.interleave, bits))};
        if (!plan.frames[k].cmap.empty()) chunks.push_back(iff_chunk("CMAP", plan.frames[k].cmap));
        if (plan.operation == 0)
            chunks.push_back(iff_chunk("BODY", body_of(planes[k], plan.height, plan.planes, row_bytes)));
        else if (plan.operation == 'J')
            chunks.push_back(iff_chunk("DLTA", graham_dlta(plan, old, planes[k])));
        else if (plan.operation == 'l')
            chunks.push_back(iff_chunk("DLTA", long_vertical_dlta(plan, old, planes[k])));
        else
            chunks.push_back(iff_chunk("DLTA", dlta(plan, old, planes[k])));
        forms.push_back(iff_form(chunks));
    }
    return iff_form(forms, "ANIM");
}

}  // namespace test_support
