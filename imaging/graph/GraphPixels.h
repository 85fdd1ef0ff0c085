// Pixel arithmetic of the graph that stays defined for any value.
#pragma once
#include <cfloat>
#include <climits>

namespace graph_pixels {

// A pixel position as an int: NaN gives nanValue, values beyond the int
// range are clamped to it, the rest truncated toward zero.
inline int Truncate(double r, int nanValue)
{
    if (r != r) return nanValue;
    if (r >= 2147483648.0) return INT_MAX;
    if (r <= -2147483649.0) return INT_MIN;
    return static_cast<int>(r);
}

// A graph value worked out in double as a float: beyond the float range it
// is the largest float of its sign.
inline float ToFloat(double v)
{
    if (v > FLT_MAX) return FLT_MAX;
    if (v < -FLT_MAX) return -FLT_MAX;
    return static_cast<float>(v);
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
