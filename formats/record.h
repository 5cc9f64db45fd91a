// Fixed-layout file records: numbers held as their bytes in the file's byte
// order, so that a record is read or written whole and its size is the
// format's own.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <type_traits>

namespace formats {

// Numbers high byte first, read where they lie in a chunk.
constexpr uint16_t big_endian_16(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }
constexpr uint32_t big_endian_32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

// A 16-bit number stored low byte first.
struct Little16 {
    std::array<uint8_t, 2> bytes{};

    constexpr Little16() = default;
    constexpr Little16(uint16_t value) : bytes{static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)} {}
    constexpr uint16_t value() const { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }
};

// A 16-bit number stored high byte first.
struct Big16 {
    std::array<uint8_t, 2> bytes{};

    constexpr Big16() = default;
    constexpr Big16(uint16_t value) : bytes{static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)} {}
    constexpr uint16_t value() const { return big_endian_16(bytes.data()); }
};

// A 32-bit number stored high byte first.
struct Big32 {
    std::array<uint8_t, 4> bytes{};

    constexpr uint32_t value() const { return big_endian_32(bytes.data()); }
};

static_assert(sizeof(Little16) == 2 && sizeof(Big16) == 2 && sizeof(Big32) == 4);
static_assert(Little16(0x1234).bytes[0] == 0x34 && Little16(0x1234).value() == 0x1234);
static_assert(Big16(0x1234).bytes[0] == 0x12 && Big16(0x1234).value() == 0x1234);

// The bytes of a record, as they lie in the file.
template <class Record>
std::span<uint8_t, sizeof(Record)> bytes_of(Record& record) {
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1, "a record is its bytes");
    return std::span<uint8_t, sizeof(Record)>(reinterpret_cast<uint8_t*>(&record), sizeof(Record));
}

template <class Record>
std::span<const uint8_t, sizeof(Record)> bytes_of(const Record& record) {
    static_assert(std::is_trivially_copyable_v<Record> && alignof(Record) == 1, "a record is its bytes");
    return std::span<const uint8_t, sizeof(Record)>(reinterpret_cast<const uint8_t*>(&record), sizeof(Record));
}

}  // namespace formats
