// Division rounded to the nearest whole number, halves to the even neighbour.
#pragma once

namespace rastova {

constexpr long divide_half_to_even(long numerator, long denominator) {
    long quotient = numerator / denominator;
    long twice_remainder = 2 * (numerator % denominator);
    if (twice_remainder > denominator || (twice_remainder == denominator && quotient % 2 != 0)) ++quotient;
    return quotient;
}

static_assert(divide_half_to_even(550, 100) == 6);
static_assert(divide_half_to_even(1450, 100) == 14);
static_assert(divide_half_to_even(2805, 100) == 28);
static_assert(divide_half_to_even(7395, 100) == 74);

}  // namespace rastova
