#include "ham_viewer/row_order.h"

namespace rastova {

std::vector<int16_t> row_order(int16_t top, int16_t height, bool interlaced) {
    std::vector<int16_t> rows;
    if (height <= 0) return rows;
    rows.reserve(static_cast<size_t>(height));
    const int end = top + height;
    if (!interlaced) {
        for (int row = top; row < end; ++row) rows.push_back(static_cast<int16_t>(row));
        return rows;
    }
    for (int pass = 0; pass < interlace_passes; ++pass)
        for (int row = top + interlace_pass_start[pass]; row < end; row += interlace_step[pass])
            rows.push_back(static_cast<int16_t>(row));
    return rows;
}

}  // namespace rastova
