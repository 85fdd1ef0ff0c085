// Hostile input for every format the library reads: BMP files, object
// records, bag and list bodies, ".cal" files. Each valid sample is cut at
// every offset and mutated a few thousand times (fixed seeds); every case
// must end in a clean failure or a consistent object, never a crash or hang,
// with the process heap intact.
#include <gtest/gtest.h>
#include "MessageBoxRecorder.h"
#include "SampleFiles.h"
#include "TempFile.h"
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace {

// Torture runs this many mutations after one case for each truncation length.
const int kMutations = 3000;

// Ends the process if one format takes far longer than it should (a hang).
class Watchdog {
public:
    // A manual-reset event that starts unsignalled. It is created in the initialiser list because
    // the thread gets the handle as its parameter and waits on it at once.
    Watchdog() : m_done(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        m_thread = CreateThread(nullptr, 0, &Run, m_done, 0, nullptr);
    }
    // The order matters: the event wakes Run, the wait lets the thread end, and only then are the
    // handles closed. Closing m_done earlier would take the handle away while Run still waits on
    // it.
    ~Watchdog()
    {
        SetEvent(m_done);
        WaitForSingleObject(m_thread, INFINITE);
        CloseHandle(m_thread);
        CloseHandle(m_done);
    }

private:
    static DWORD WINAPI Run(void* done)
    {
        // The limit is 120000 ms, two minutes for the whole lifetime of the object and not for a
        // single case. A signalled event ends the wait early and the thread returns quietly.
        if (WaitForSingleObject(done, 120000) == WAIT_TIMEOUT) {
            std::fprintf(stderr, "hostile input: a case hangs\n");
            std::fflush(stderr);
            // A gtest assertion can't interrupt a thread stuck in a loop, so the whole process is
            // ended. The message is flushed first, since nothing after this call runs.
            ExitProcess(3);
        }
        return 0;
    }
    HANDLE m_done;
    HANDLE m_thread;
};

// HeapValidate with a null block walks a whole heap, which is slow. That is why Torture calls this
// only once in 256 cases and at the end.
bool HeapsIntact()
{
    HANDLE heaps[64];
    DWORD n = GetProcessHeaps(64, heaps);
    // GetProcessHeaps returns the number of heaps that exist, which can be more than the 64 slots
    // offered, so the loop needs both bounds.
    for (DWORD i = 0; i < n && i < 64; ++i)
        if (!HeapValidate(heaps[i], 0, nullptr)) return false;
    return true;
}

// A mutated copy: byte flips, fields set to edge values, cut or grown.
std::vector<uint8_t> Mutate(const std::vector<uint8_t>& base, std::mt19937& rng)
{
    std::vector<uint8_t> v = base;
    static const int32_t edges[] = {0, 1, -1, 2, 3, 4, 12, 40, 255, 256, 65535, 65536, 0x7FFFFFFF,
                                    static_cast<int32_t>(0x80000000), 0x40000000, 1078, 54, 272, -272};
    // One to four changes are stacked on the same copy. The loop stops early once a cut has
    // emptied it, because rng() % v.size() would then divide by zero.
    int changes = 1 + static_cast<int>(rng() % 4);
    for (int c = 0; c < changes && !v.empty(); ++c) {
        size_t at = rng() % v.size();
        switch (rng() % 6) {
        case 0:
            v[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:
            v[at] = static_cast<uint8_t>(rng());
            break;
        case 2:
        case 3: {
            // An aligned field (most fields of these formats are int32s).
            at &= ~size_t(3);
            // Near the end the aligned field may not fit: with 10 bytes and at = 9, at becomes 8
            // and 8 + 4 > 10, so this change is skipped.
            if (at + 4 <= v.size()) {
                int32_t e = edges[rng() % (sizeof(edges) / sizeof(edges[0]))];
                std::memcpy(v.data() + at, &e, 4);
            }
            break;
        }
        case 4:
            // Drops the byte at this offset and all after it; an offset of 0 leaves an empty
            // vector.
            v.resize(at);
            break;
        default:
            // One extra byte shifts everything behind it, so the later fields are read out of
            // step.
            v.insert(v.begin() + at, static_cast<uint8_t>(rng()));
            break;
        }
    }
    return v;
}

// Runs check on every truncation of sample and on kMutations mutations.
void Torture(const std::vector<uint8_t>& sample, unsigned seed, const std::function<void(const std::vector<uint8_t>&)>& check)
{
    // Declared first so that it covers truncations and mutations together.
    Watchdog watchdog;
    // The lengths run from 0 to size - 1; the complete sample is checked at the end. An ASSERT
    // that fails inside check returns only from check, so the remaining cases still run.
    for (size_t n = 0; n < sample.size(); ++n) {
        check(std::vector<uint8_t>(sample.begin(), sample.begin() + n));
        if (n % 256 == 0) {
            ASSERT_TRUE(HeapsIntact()) << "after cutting at " << n;
        }
    }
    // The standard fixes the output of mt19937 for a given seed, so a failing mutation number
    // names the same input on the next run.
    std::mt19937 rng(seed);
    for (int i = 0; i < kMutations; ++i) {
        check(Mutate(sample, rng));
        if (i % 256 == 0) {
            ASSERT_TRUE(HeapsIntact()) << "after mutation " << i;
        }
    }
    // The untouched sample goes last, to show that a good input still works after all the bad
    // ones.
    check(sample);
    EXPECT_TRUE(HeapsIntact());
}

// A loaded DIB must lie inside its block.
void CheckLoadedDib(void* dib, HGLOBAL handle, int bytesPerPixel)
{
    ASSERT_NE(nullptr, handle);
    SIZE_T size = GlobalSize(handle);
    const BITMAPINFOHEADER* bi = static_cast<BITMAPINFOHEADER*>(dib);
    ASSERT_EQ(40u, bi->biSize);
    ASSERT_GT(bi->biWidth, 0);
    ASSERT_GT(bi->biHeight, 0);
    // Computed in 64 bits because width times height from a mutated header could overflow an int
    // and make a block that is too small look large enough.
    uint64_t end = static_cast<uint64_t>(DibBits(dib) - static_cast<BYTE*>(dib)) +
                   static_cast<uint64_t>(DibWidth(dib)) * DibHeight(dib) * bytesPerPixel;
    ASSERT_LE(end, size);
    // Touch every pixel.
    volatile BYTE sum = 0;
    const BYTE* bits = DibBits(dib);
    // The volatile sum keeps the compiler from dropping the reads, so a pixel outside readable
    // memory faults here.
    for (uint64_t i = 0; i < end - (bits - static_cast<BYTE*>(dib)); ++i) sum = static_cast<BYTE>(sum + bits[i]);
}

// Builds a small DIB, saves it with the library's own writer and returns the bytes of that file as
// the valid sample.
std::vector<uint8_t> BmpBytes(int bits)
{
    HGLOBAL h = nullptr;
    void* dib = bits == 8 ? samples::Dib8(6, 3, true, &h) : samples::Dib24(4, 3, &h);
    TempFile file(".bmp");
    if (bits == 8)
        SaveDib8(dib, file.Path());
    else
        SaveDib24(dib, file.Path());
    samples::FreeDib(h);
    return file.Read();
}

} // namespace

TEST(HostileInputTest, BmpFiles)
{
    MessageBoxRecorder boxes;
    TempFile file(".bmp");
    for (int bits : {8, 24}) {
        std::vector<uint8_t> sample = BmpBytes(bits);
        ASSERT_FALSE(sample.empty());
        int loaded = 0;
        Torture(sample, 1000 + bits, [&](const std::vector<uint8_t>& bytes) {
            file.Write(bytes);
            // Starts as a non-null dummy, so the null check after a failed load proves that the
            // loader itself cleared the handle.
            HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
            size_t boxesBefore = boxes.Boxes().size();
            void* dib = bits == 8 ? LoadDib8(file.Path(), &h) : LoadDib24(file.Path(), &h);
            if (!dib) {
                ASSERT_EQ(nullptr, h);
                // A failed 24-bit load must show exactly one message box. Nothing is asserted
                // about boxes for 8-bit files.
                if (bits == 24) {
                    ASSERT_EQ(boxesBefore + 1, boxes.Boxes().size());
                }
                return;
            }
            ++loaded;
            CheckLoadedDib(dib, h, bits / 8);
            samples::FreeDib(h);
        });
        // The untouched sample accounts for one load, so a count above 1 needs a damaged file that
        // still loads.
        EXPECT_GT(loaded, 1) << "some mutations leave a loadable file";
        boxes.Clear();
    }
}

TEST(HostileInputTest, CalibrationFiles)
{
    auto cal = samples::Calibration();
    TempFile file(".cal");
    ASSERT_EQ(CC_OK, cal->SaveToFile(file.Path()));
    std::vector<uint8_t> sample = file.Read();
    // A version-1 sample as well (header without the points).
    std::vector<uint8_t> v1(sample.begin(), sample.begin() + 392);
    v1[4] = 1;
    // Leaves out bytes 392 to 455 of the sample, so the version-1 file is 64 bytes shorter. The
    // different size also gives it a different seed.
    v1.insert(v1.end(), sample.begin() + 456, sample.end());
    int loaded = 0;
    for (const auto& base : {sample, v1}) {
        Torture(base, 2000 + static_cast<unsigned>(base.size()), [&](const std::vector<uint8_t>& bytes) {
            file.Write(bytes);
            CcCalibration c;
            int r = c.LoadFromFile(file.Path());
            ASSERT_TRUE(r == CC_OK || r == CC_ERROR);
            int w = 0, h = 0;
            c.GetSize(&w, &h);
            // strnlen returns its limit when it finds no terminator, so a result below 260 proves
            // that the name ends inside its buffer. This and the size checks also apply after a
            // failed load.
            ASSERT_LT(strnlen(c.GetNamePtr(), 260), 260u);
            ASSERT_LT(strnlen(c.GetUnits(), 80), 80u);
            if (r == CC_OK) ++loaded;
            // Two outcomes are allowed: both sizes positive, with each pixel area readable, or
            // both -1. A mix of the two fails.
            if (w > 0 && h > 0) {
                volatile float sum = 0;
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) sum = sum + c.GetPixelArea(x, y);
            } else {
                ASSERT_EQ(-1, w);
                ASSERT_EQ(-1, h);
            }
        });
    }
    EXPECT_GT(loaded, 10);
}

TEST(HostileInputTest, BagBodies)
{
    auto bag = samples::Bag();
    std::vector<uint8_t> sample = samples::Body(*bag);
    int read = 0;
    Torture(sample, 3000, [&](const std::vector<uint8_t>& bytes) {
        VectorStream s(bytes);
        CcPropertyBag b;
        int r = b.ReadFrom(&s);
        ASSERT_LE(s.pos, bytes.size());
        if (r == CC_OK) {
            ++read;
        } else {
            // A failed read must not leave the entries it had already parsed.
            ASSERT_EQ(0, b.GetCount());
        }
        // Every lookup stays inside the data, and the bag stays usable.
        char buffer[64];
        int i;
        DWORD d;
        // The results of these four lookups are ignored, because a mutation may have removed the
        // entry or changed its type. Only the memory access is on trial.
        b.GetInt("CcList::iCurrentObject", &i);
        b.GetDword("size", &d);
        b.GetString("IMAGE_NAME", buffer, sizeof(buffer));
        b.GetBinary("bin", buffer, sizeof(buffer));
        ASSERT_EQ(CC_OK, b.AddInt("after", 5));
        ASSERT_EQ(CC_OK, b.GetInt("after", &i));
    });
    EXPECT_GT(read, 10);
}

namespace {

// Every cursor operation must stay within the items.
void Walk(CcList& l)
{
    // Reading each name dereferences the object, so a bad pointer in the list shows up here.
    for (CcObject* o = l.GetFirst(); o; o = l.GetNext()) (void)o->GetNamePtr();
    l.GetSelected();
    l.GetLast();
    l.GetPrev();
    ASSERT_GE(l.GetSelectedIndex(), -1);
    // For an empty list the upper bound is 1, so that -1 passes.
    ASSERT_LT(l.GetSelectedIndex(), l.GetCount() > 0 ? l.GetCount() : 1);
}

} // namespace

TEST(HostileInputTest, ListBodies)
{
    auto list = samples::List();
    std::vector<uint8_t> listBody = samples::Body(*list);
    int read = 0;
    Torture(listBody, 4000, [&](const std::vector<uint8_t>& bytes) {
        VectorStream s(bytes);
        CcList l;
        l.SetOwnsObjects(1);
        if (l.ReadFrom(&s) == CC_OK) ++read;
        Walk(l);
        // ReadFrom takes the owns flag from the stream, and a mutation may have turned it to 0.
        // Setting it again lets the destructor free the objects that were read.
        l.SetOwnsObjects(1);
    });
    EXPECT_GT(read, 10);
}

TEST(HostileInputTest, ObjectRecords)
{
    auto list = samples::List();
    auto bag = samples::Bag();
    for (const auto& sample : {samples::Record(*list), samples::Record(*bag)}) {
        int read = 0;
        Torture(sample, 5000 + static_cast<unsigned>(sample.size()), [&](const std::vector<uint8_t>& bytes) {
            VectorStream s(bytes);
            CcObject* o = nullptr;
            if (s.ReadNewObject(&o) == CC_OK) {
                ASSERT_NE(nullptr, o);
                ++read;
                if (o->GetType() == CC_TYPE_LIST) {
                    Walk(*static_cast<CcList*>(o));
                    // Deleting the list frees its items only if it owns them, and the flag came
                    // from the record.
                    static_cast<CcList*>(o)->SetOwnsObjects(1);
                }
                delete o;
            } else {
                ASSERT_EQ(nullptr, o);
            }
            // The same bytes read into an existing object of the right class.
            VectorStream again(bytes);
            CcList l;
            l.SetOwnsObjects(1);
            // The target is a CcList for the bag sample too, so there the record's class differs
            // from the object's. The result is ignored; the list only has to stay walkable.
            again.ReadObject(&l);
            Walk(l);
            l.SetOwnsObjects(1);
        });
        EXPECT_GT(read, 10);
    }
}
