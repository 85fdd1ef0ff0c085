// Pixel arithmetic of the graph that stays defined for any value.
#pragma once
#include <climits>

namespace graph_pixels {

// A float pixel position as an int: NaN gives nanValue, values beyond the
// int range are clamped to it, the rest truncated toward zero.
inline int Truncate(float r, int nanValue)
{
    if (r != r) return nanValue;
    if (r >= 2147483648.0f) return INT_MAX;
    if (r <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(r);
}

inline int Clamp(long long v)
{
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

// a + b, clamped to the int range.
inline int Shift(int a, long long b)
{
    return Clamp(static_cast<long long>(a) + b);
}

inline long long Distance(int a, int b)
{
    long long d = static_cast<long long>(a) - b;
    return d < 0 ? -d : d;
}

}  // namespace graph_pixels
