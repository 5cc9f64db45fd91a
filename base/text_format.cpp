#include "base/text_format.h"

#include <cmath>
#include <cstdio>

namespace rastova {

namespace {
std::string framed(bool negative, const std::string& digits) {
    return (negative ? "-" : " ") + digits + " ";
}
}  // namespace

std::string upper_cased(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return result;
}

std::string format_number(long value) {
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
    return framed(value < 0, std::to_string(magnitude));
}

std::string format_real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", std::fabs(value));
    return framed(value < 0, text);
}

}  // namespace rastova
