// Every settings file the KVAQN plug-in saves loads again: seeded sequences
// of host calls (frame sizes, scales, image types, inputs, the values the
// record keeps, board properties changed on the board, loads of earlier
// saves) on each kind of board the stand-in offers, then a save, and the
// bytes loaded into a freshly opened plug-in over a board that starts from
// scratch. The load must succeed and every getter must answer what it
// answered before the save. A failing sequence names its seed;
// KVAQN_ROUNDTRIP_SEED=<seed> replays that one sequence alone on every kind.
#include "KvaqnFixture.h"
#include "MemoryStream.h"
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

using namespace kvaqn;

namespace {

const int kSequencesPerKind = 60;
const int kMaxSteps = 14;

// Getter slots of the board properties a load restores and the stand-in
// keeps as board values (the two that are only saved are left out, and the
// camera depth, which the stand-in's camera answers), and the 16-bit ones
// among them.
const int kRestoredSlots[] = {111, 83, 59, 75, 117, 85, 69, 67, 65, 101, 73, 51, 99, 71, 49, 63,
                              61, 53, 95, 97, 177, 181, 179, 183, 185, 175, 93, 79, 113, 81, 115,
                              169, 171, 173, 163, 165, 167, 161, 153, 157, 159, 155, 190, 194, 192};
const int kShortSlots[] = {93, 175, 190};

bool IsShort(int slot)
{
    for (int s : kShortSlots)
        if (s == slot) return true;
    return false;
}

struct Random {
    unsigned long long x;
    explicit Random(unsigned long long seed) : x(seed * 0x9E3779B97F4A7C15ULL + 0x51) {}
    unsigned long long Next()
    {
        x ^= x >> 12;
        x ^= x << 25;
        x ^= x >> 27;
        return x * 0x2545F4914F6CDD1DULL;
    }
    long Below(long n) { return static_cast<long>(Next() % static_cast<unsigned long long>(n)); }
    long Any() { return static_cast<long>(static_cast<unsigned long>(Next() >> 32)); }
    template <size_t N>
    long OneOf(const long (&values)[N])
    {
        return values[Below(static_cast<long>(N))];
    }
};

struct BoardKind {
    const char* what;
    KvqBoardProfile profile;
};

std::vector<BoardKind> Kinds()
{
    std::vector<BoardKind> kinds;
    kinds.push_back({"fixed-size gray board without scaling", Profile(42)});
    kinds.push_back({"fixed-size colour board without scaling", Profile(44)});
    // Two gray types.
    kinds.push_back({"fixed-size board with hardware scaling", ScalingBoard64x48(43)});
    // Width increment 8: rows of the unscaled width; heights down to 8.
    kinds.push_back({"variable-size board with hardware scaling", Profile(112)});
    KvqBoardProfile soft = Profile(112);
    soft.hardwareScaling = 0;
    kinds.push_back({"variable-size board with scales of 50 and 100", soft});
    KvqBoardProfile narrow = Profile(32896);
    const long width[4] = {8, 512, 4, 320}, height[4] = {20, 240, 1, 240};
    memcpy(narrow.width, width, sizeof(width));
    memcpy(narrow.height, height, sizeof(height));
    narrow.inputs = 3;
    kinds.push_back({"variable-size board with width increment 4 and three inputs", narrow});
    return kinds;
}

// What the host reads back: each getter's result and answer, and the
// board's restored properties.
struct Snapshot {
    std::vector<std::pair<HRESULT, long>> getters;
    std::vector<long> board;

    std::string Describe() const
    {
        static const char* names[] = {"FrameWidth", "FrameHeight", "HScale", "VScale", "OutputWidth",
                                      "OutputHeight", "ImageType", "Source", "left (18)", "top (19)",
                                      "frame type (20)"};
        std::ostringstream s;
        for (size_t i = 0; i < getters.size(); ++i)
            s << names[i] << " " << std::hex << getters[i].first << std::dec << " " << getters[i].second << "; ";
        return s.str();
    }
};

Snapshot Take(Plugin& p)
{
    Snapshot s;
    using Getter = HRESULT (STDMETHODCALLTYPE IImageSource::*)(long*);
    const Getter getters[] = {&IImageSource::get_FrameWidth, &IImageSource::get_FrameHeight,
                              &IImageSource::get_HScale,     &IImageSource::get_VScale,
                              &IImageSource::get_OutputWidth, &IImageSource::get_OutputHeight,
                              &IImageSource::get_ImageType,  &IImageSource::get_Source};
    for (Getter g : getters) {
        long v = -12345;
        const HRESULT hr = (p.src.Get()->*g)(&v);
        s.getters.emplace_back(hr, v);
    }
    for (long id : {18L, 19L, 20L}) {
        long v = -12345;
        const HRESULT hr = p.src->GetProperty(id, &v);
        s.getters.emplace_back(hr, v);
    }
    for (int slot : kRestoredSlots) s.board.push_back(KvqSimBoardValue(slot));
    return s;
}

std::vector<uint8_t> Save(Plugin& p, HRESULT* hr)
{
    MemoryStream* out = MemoryStream::Create();
    *hr = p.src->SaveSettings(out);
    std::vector<uint8_t> bytes = out->Data();
    out->Release();
    return bytes;
}

HRESULT Load(Plugin& p, const std::vector<uint8_t>& bytes)
{
    MemoryStream* in = MemoryStream::Create(bytes);
    const HRESULT hr = p.src->LoadSettings(in);
    in->Release();
    return hr;
}

// A size near the limits, on them, between them or anywhere.
long SizeValue(Random& r, long minimum, long maximum, long increment, long byDefault)
{
    const long inc = increment > 0 ? increment : 1;
    const long values[] = {minimum, maximum, byDefault, 16, 20, 24, 32, minimum - inc, maximum + inc};
    switch (r.Below(4)) {
    case 0: return r.OneOf(values);
    case 1: {
        const long steps = (maximum - minimum) / inc + 1;
        return minimum + r.Below(steps > 0 ? steps : 1) * inc;
    }
    case 2: return minimum + r.Below(8) * inc;
    default: return r.Below(3) ? r.Below(2 * maximum + 2) : r.Any();
    }
}

long ScaleValue(Random& r, long minimum, long maximum, long increment)
{
    const long inc = increment > 0 ? increment : 1;
    const long values[] = {minimum, maximum, 25, 50, 75, 100, 150, 200, 300, 0, -50, 30};
    switch (r.Below(3)) {
    case 0: return r.OneOf(values);
    case 1: return r.Below(13) * inc;
    default: return r.Below(4) ? r.Below(400) : r.Any();
    }
}

// A value of a board property the file can carry: not the mark of an unset
// field, and a 16-bit value for a 16-bit field.
long BoardValue(Random& r, int slot)
{
    long v = IsShort(slot) ? static_cast<short>(r.Next()) : r.Any();
    if (v == (IsShort(slot) ? 0x4000 : 0x40000000)) v = 7;
    return v;
}

class KvaqnRoundTripTest : public ::testing::Test {
protected:
    void TearDown() override { KvqSimReset(); }

    // One sequence; answers false after a failure (its seed is named).
    bool Sequence(const BoardKind& kind, unsigned long long seed)
    {
        std::ostringstream name;
        name << "the round-trip sequence of seed " << seed << " on a " << kind.what
             << " (replay: KVAQN_ROUNDTRIP_SEED=" << seed << ")";
        SCOPED_TRACE(name.str());
        Random r(seed);
        const KvqBoardProfile& b = kind.profile;
        KvqSimReset();
        AddBoard("KV-R", b);
        Plugin p;
        EXPECT_EQ(p.Create(), S_OK);
        EXPECT_EQ(p.Open("KV-R"), S_OK) << p.Text();
        if (::testing::Test::HasFailure()) return false;
        FRAME_LIMITS f = {};
        SCALE_LIMITS s = {};
        IMAGE_TYPE_INFO types = {};
        EXPECT_EQ(p.src->GetFrameLimits(&f), S_OK);
        EXPECT_EQ(p.src->GetImageTypes(&types), S_OK);
        const bool scaling = p.src->GetScaleLimits(&s) == S_OK;
        if (!scaling) s = SCALE_LIMITS{100, 100, 100, 100, 100, 100, 100, 100};

        std::ostringstream steps;
        const int count = 1 + r.Below(kMaxSteps);
        for (int i = 0; i < count; ++i) {
            long v = 0;
            HRESULT hr = S_OK;
            switch (r.Below(10)) {
            case 0: case 1:
                v = SizeValue(r, f.WidthMin, f.WidthMax, f.WidthInc, f.WidthDefault);
                hr = p.src->put_FrameWidth(v);
                steps << "put_FrameWidth(" << v << ")";
                break;
            case 2:
                v = SizeValue(r, f.HeightMin, f.HeightMax, f.HeightInc, f.HeightDefault);
                hr = p.src->put_FrameHeight(v);
                steps << "put_FrameHeight(" << v << ")";
                break;
            case 3: case 4:
                v = ScaleValue(r, s.HScaleMin, s.HScaleMax, s.HScaleInc);
                hr = p.src->put_HScale(v);
                steps << "put_HScale(" << v << ")";
                break;
            case 5:
                v = ScaleValue(r, s.VScaleMin, s.VScaleMax, s.VScaleInc);
                hr = p.src->put_VScale(v);
                steps << "put_VScale(" << v << ")";
                break;
            case 6: {
                const long choices[] = {types.SupportedTypes & (1L << r.Below(7)), IMAGE_TYPE_DEFAULT,
                                        types.DefaultType, r.Any()};
                v = r.OneOf(choices);
                hr = p.src->put_ImageType(v);
                steps << "put_ImageType(0x" << std::hex << v << std::dec << ")";
                break;
            }
            case 7:
                v = r.Below(b.inputs + 1);
                hr = p.src->put_Source(v);
                steps << "put_Source(" << v << ")";
                break;
            case 8: {
                const long id = 18 + r.Below(3);
                v = r.Below(2) ? r.Below(300) : r.Any();
                hr = p.src->SetProperty(id, v);
                steps << "SetProperty(" << id << ", " << v << ")";
                break;
            }
            default:
                if (r.Below(2)) {
                    // The board's own properties, as its pages change them.
                    const int slot = kRestoredSlots[r.Below(sizeof(kRestoredSlots) / sizeof(kRestoredSlots[0]))];
                    v = BoardValue(r, slot);
                    KvqSimSetBoardValue(slot, v);
                    steps << "board " << slot << " := " << v;
                } else {
                    // A file saved now loads back at once.
                    const std::vector<uint8_t> bytes = Save(p, &hr);
                    EXPECT_EQ(hr, S_OK) << p.Text();
                    hr = Load(p, bytes);
                    EXPECT_EQ(hr, S_OK) << "a file just saved was refused (" << p.Text() << ") after "
                                        << steps.str();
                    steps << "save and load";
                }
                break;
            }
            steps << " -> 0x" << std::hex << hr << std::dec << "; ";
        }

        const Snapshot before = Take(p);
        HRESULT hr = S_OK;
        const std::vector<uint8_t> bytes = Save(p, &hr);
        EXPECT_EQ(hr, S_OK) << p.Text();
        const long source = before.getters[7].second;
        p.Release();

        // The same board from scratch, opened by a new plug-in on the input
        // the file was saved from.
        AddBoard("KV-R", b);
        Plugin q;
        EXPECT_EQ(q.Create(), S_OK);
        EXPECT_EQ(q.Open("KV-R"), S_OK) << q.Text();
        EXPECT_EQ(q.src->put_Source(source), S_OK) << q.Text();
        EXPECT_EQ(Load(q, bytes), S_OK) << "the saved file was refused (" << q.Text() << ") after " << steps.str();
        const Snapshot after = Take(q);
        EXPECT_EQ(after.getters, before.getters)
            << "after " << steps.str() << "\n  before: " << before.Describe() << "\n  after:  " << after.Describe();
        EXPECT_EQ(after.board, before.board) << "board properties not restored after " << steps.str();
        q.Release();
        EXPECT_EQ(KvqSimObjects(), 0) << "control object leaked";
        return !::testing::Test::HasFailure();
    }
};

}  // namespace

TEST_F(KvaqnRoundTripTest, EverySavedFileLoadsBackIntoAFreshPlugin)
{
    host::Watchdog watchdog(120000, "the KVAQN settings round trip");
    const char* one = getenv("KVAQN_ROUNDTRIP_SEED");
    for (const BoardKind& kind : Kinds()) {
        if (one) {
            Sequence(kind, strtoull(one, nullptr, 10));
            continue;
        }
        for (int i = 0; i < kSequencesPerKind; ++i)
            if (!Sequence(kind, 0x5254ULL * 1000 + static_cast<unsigned long long>(i))) return;
    }
}
