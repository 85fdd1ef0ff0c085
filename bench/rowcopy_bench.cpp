// Times each row-copy helper on a 1024x1024 frame against memcpy of the same
// destination bytes, measured in the same run, and prints the ratio
// (helper throughput / memcpy throughput).
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "RowCopy.h"

namespace {

const int kSide = 1024;

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return static_cast<double>(b.QuadPart - a.QuadPart) / f.QuadPart;
}

template <class Fn>
double Best(Fn fn, int reps)
{
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    double best = 1e9;
    for (int i = 0; i < reps; ++i) {
        QueryPerformanceCounter(&a);
        fn();
        QueryPerformanceCounter(&b);
        double s = Seconds(a, b, f);
        if (s < best) best = s;
    }
    return best;
}

}  // namespace

int main()
{
    struct Case {
        const char* name;
        RowCopyFn fn;
        int srcBytes;
        int dstBytes;
        double goal;
    } cases[] = {
        {"CopyRows8To8", CopyRows8To8, 1, 1, 0.9},       {"CopyRows16To16", CopyRows16To16, 2, 2, 0.9},
        {"CopyRows24To24", CopyRows24To24, 3, 3, 0.9},   {"CopyRows8To16", CopyRows8To16, 1, 2, 0.5},
        {"CopyRows8To32", CopyRows8To32, 1, 4, 0.5},     {"CopyRows8ToFloat", CopyRows8ToFloat, 1, 4, 0.5},
        {"CopyRows16To32", CopyRows16To32, 2, 4, 0.5},   {"CopyRows16ToFloat", CopyRows16ToFloat, 2, 4, 0.5},
        {"CopyRows32To24", CopyRows32To24, 4, 3, 0.5},
    };
    std::vector<unsigned char> src(static_cast<size_t>(kSide) * kSide * 4, 7);
    std::vector<unsigned char> dst(static_cast<size_t>(kSide) * kSide * 4);
    std::vector<unsigned char> ref(dst.size());
    printf("%-18s %10s %10s %7s %5s\n", "helper", "ms", "memcpy ms", "ratio", "goal");
    int below = 0;
    for (const Case& c : cases) {
        const size_t bytes = static_cast<size_t>(kSide) * kSide * c.dstBytes;
        double tHelper = Best([&] { c.fn(dst.data(), kSide, kSide, src.data(), kSide * c.srcBytes, kSide); }, 15);
        double tCopy = Best([&] { std::memcpy(dst.data(), ref.data(), bytes); }, 15);
        double ratio = tCopy / tHelper;
        if (ratio < c.goal) ++below;
        printf("%-18s %10.3f %10.3f %6.2fx %4.1fx%s\n", c.name, tHelper * 1e3, tCopy * 1e3, ratio, c.goal,
               ratio < c.goal ? "  below goal" : "");
    }
    printf("%d helper(s) below goal\n", below);
    return 0;
}
