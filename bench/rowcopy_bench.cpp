// Times each row-copy helper on a 1024x1024 frame against memcpy of the same
// destination bytes, measured in the same run, and prints the ratio
// (helper throughput / memcpy throughput). The helpers run on the paths the
// processor offers; the two pixel copies are also timed on their SSE2 paths.
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <vector>
#include "BenchSupport.h"
#include "RowCopy.h"

namespace {

const int kSide = 1024;

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b, LARGE_INTEGER f)
{
    return static_cast<double>(b.QuadPart - a.QuadPart) / f.QuadPart;
}

// Best times of two operations, timed in turn so that both see the same
// state of a busy machine.
template <class A, class B>
void BestOfBoth(A a, B b, int reps, double* ta, double* tb)
{
    LARGE_INTEGER f, t0, t1, t2;
    QueryPerformanceFrequency(&f);
    *ta = *tb = 1e9;
    for (int i = 0; i < reps; ++i) {
        QueryPerformanceCounter(&t0);
        a();
        QueryPerformanceCounter(&t1);
        b();
        QueryPerformanceCounter(&t2);
        double sa = Seconds(t0, t1, f), sb = Seconds(t1, t2, f);
        if (sa < *ta) *ta = sa;
        if (sb < *tb) *tb = sb;
    }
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
    const int paths = RowCopyPaths();
    printf("%s build; processor paths:%s%s%s\n", sizeof(void*) == 4 ? "32-bit" : "64-bit",
           paths & ROWCOPY_FAST_STRINGS ? " fast string moves" : "",
           paths & ROWCOPY_BYTE_SHUFFLE ? " byte shuffles" : "", paths ? "" : " none (SSE2 only)");
    printf("%-18s %10s %10s %7s %5s\n", "helper", "ms", "memcpy ms", "ratio", "goal");
    auto run = [&](const Case& c, const char* label) {
        const size_t bytes = static_cast<size_t>(kSide) * kSide * c.dstBytes;
        double tHelper = 0, tCopy = 0;
        BestOfBoth([&] { c.fn(dst.data(), kSide, kSide, src.data(), kSide * c.srcBytes, kSide); },
                   [&] { std::memcpy(dst.data(), ref.data(), bytes); }, 41, &tHelper, &tCopy);
        double ratio = tCopy / tHelper;
        printf("%-18s %10.3f %10.3f %6.2fx %4.1fx%s\n", label, tHelper * 1e3, tCopy * 1e3, ratio, c.goal,
               ratio < c.goal ? "  below goal" : "");
        return ratio;
    };
    int below = 0;
    for (const Case& c : cases)
        if (run(c, c.name) < c.goal) ++below;
    printf("%d helper(s) below goal\n", below);
    if (paths) {
        printf("SSE2 paths, for comparison:\n");
        SetRowCopyPaths(0);
        for (const Case& c : cases)
            if (c.fn == CopyRows24To24 || c.fn == CopyRows32To24 || c.fn == CopyRows8To8)
                run(c, c.name);
        SetRowCopyPaths(paths);
    }
    return 0;
}
