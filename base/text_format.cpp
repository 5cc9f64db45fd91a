/*
 * Turns whole and real numbers into screen text, each function splitting the sign from the
 * magnitude and leaving the frame to one shared helper.
 */
#include "base/text_format.h"

#include <cmath>
#include <cstdio>

namespace rastova {

namespace {
std::string framed(bool negative, const std::string& digits) { return (negative ? "-" : " ") + digits + " "; }
}  // namespace

std::string format_number(long value) {
    // Negating in unsigned arithmetic is defined even for the lowest long, where -value would
    // overflow.
    unsigned long magnitude = value < 0 ? 0UL - static_cast<unsigned long>(value) : value;
    return framed(value < 0, std::to_string(magnitude));
}

std::string format_real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7G", std::fabs(value));
    return framed(value < 0, text);
}

}  // namespace rastova
