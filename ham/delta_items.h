// Numbers of 1, 2 or 4 bytes, high byte first, read in turn from a delta
// chunk: the one reader the DLTA operations share, so that none of them
// reads past its chunk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dad {

// Items of item bytes from an offset on; reading past the end fails and
// stays failed.
struct ItemStream {
    std::span<const uint8_t> data;
    size_t at = 0;
    size_t item = 1;
    bool failed = false;

    uint32_t next() {
        if (failed || at > data.size() || data.size() - at < item) {
            failed = true;
            return 0;
        }
        uint32_t value = 0;
        for (size_t i = 0; i < item; ++i) value = value << 8 | data[at + i];
        at += item;
        return value;
    }

    // Passes over bytes without reading them, as a pad byte.
    void skip(size_t bytes) {
        if (failed || at > data.size() || data.size() - at < bytes)
            failed = true;
        else
            at += bytes;
    }
};

}  // namespace dad
