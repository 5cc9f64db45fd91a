// Numbers on the text screen: a sign position (a blank or "-"), the digits,
// one trailing blank.
#pragma once

#include <string>
#include <string_view>

namespace rastova {

// The first line of the start-up screen and of the closing screen.
constexpr std::string_view version_line = "RASTOVA - v.2.02 - LBM and IFF pictures to GIF87a";

std::string format_number(long value);
// A real number with at most seven significant digits and no decimal point
// for whole values, in the same frame: 32 gives " 32 ", 10.5 gives " 10.5 ".
std::string format_real(double value);

}  // namespace rastova
