// ROI files and object records: files written from the layout in Python
// are loaded (and the bad ones refused), the library's own files and
// records are left for the Python reader, records round-trip alone and
// attached to an image; the line's pixel lists and the ellipse's spans of
// random shapes are left for the float32 oracle.
#include "RoiTestUtil.h"
#include <cstdio>
#include <fstream>
#include "CcList.h"
#include "CcObjectStream.h"
#include "CcPropertyBag.h"
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"
#include "VectorStream.h"

namespace {

// Ends in a separator, so a file name can be appended to it directly.
const std::string kOut = kRoiData + "out\\";

// Creates a ROI through the library's factory by class name. The downcast is unchecked, so only
// names of ROI classes may be passed. EXPECT is used because ASSERT needs a function that returns
// void.
std::unique_ptr<CcRoi> Make(const char* className)
{
    CcObject* o = nullptr;
    EXPECT_EQ(CC_OK, CcObjectStream::CreateObject(className, &o));
    return std::unique_ptr<CcRoi>(static_cast<CcRoi*>(o));
}

std::vector<uint8_t> Bytes(const void* p, size_t n)
{
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return std::vector<uint8_t>(b, b + n);
}

// Packs each value as its four bytes in memory order, so Ints({9, 8}) is 8 bytes long and compares
// directly with what GetData points to.
std::vector<uint8_t> Ints(std::initializer_list<int32_t> v) { return Bytes(v.begin(), v.size() * 4); }

std::vector<uint8_t> Floats(float x, float y)
{
    const float f[2] = {x, y};
    return Bytes(f, 8);
}

// The geometry and name every kind is saved with (the Python check knows them).
struct Saved {
    // Both the factory's argument and the name the class must report when it is read back.
    const char* className;
    const char* name;
    std::vector<uint8_t> data;
};

// The order matters: the image test attaches the shapes in this order and compares them by index
// after reading.
std::vector<Saved> SavedShapes()
{
    return {{"CcRoiRect", "saved rect", Ints({-3, 40, 17, 5})},
            {"CcRoiLine", "saved line", Ints({10, -2, 30, 44})},
            {"CcRoiEllipse", "saved ellipse", Ints({0, 9, 8, 1})},
            {"CcRoiPoint", "saved point", Floats(1.5f, -2.25f)}};
}

// SetData receives a bare pointer with no length, so the data in the entry must have the full size
// its class reads: 16 bytes, or 8 for the point.
std::unique_ptr<CcRoi> MakeSaved(const Saved& s)
{
    auto roi = Make(s.className);
    roi->SetData(s.data.data());
    roi->SetName(s.name);
    return roi;
}

// GetData gives no length either, so n must not exceed the geometry size of the ROI's class.
std::vector<uint8_t> DataOf(CcRoi& roi, size_t n) { return Bytes(roi.GetData(), n); }

// CreateDirectoryA makes one level at a time, so the parent comes first. The results are ignored
// because a folder left by an earlier test or run makes the call fail harmlessly.
void OutFolder()
{
    CreateDirectoryA(kRoiData.c_str(), nullptr);
    CreateDirectoryA(kOut.c_str(), nullptr);
}

} // namespace

TEST(RoiFiles, LoadsLayoutFilesAndRefusesBadOnes)
{
    const struct {
        const char* file;
        const char* className;
        int result;
        const char* nameAfter;     // NULL: unchanged
        std::vector<uint8_t> data; // empty: unchanged
    } cases[] = {
        {"rect.roi", "CcRoiRect", CC_OK, "python rect", Ints({5, 20, 9, 10})},
        {"line.roi", "CcRoiLine", CC_OK, "python line", Ints({2, 7, 5, 7})},
        {"ellipse.roi", "CcRoiEllipse", CC_OK, "python ellipse", Ints({0, 10, 20, 0})},
        {"point.roi", "CcRoiPoint", CC_OK, "python point", Floats(12.25f, 33.5f)},
        {"rect_version_double.roi", "CcRoiRect", CC_ERROR, nullptr, {}},
        {"line.roi", "CcRoiRect", CC_ERROR, nullptr, {}},       // another kind, same size
        {"rect.roi", "CcRoiLine", CC_ERROR, nullptr, {}},
        {"rect.roi", "CcRoiPoint", CC_ERROR, nullptr, {}},
        {"point_size16.roi", "CcRoiPoint", CC_ERROR, nullptr, {}},
        {"rect_short.roi", "CcRoiRect", CC_ERROR, "short rect", {}},  // renamed before the data fails
        {"header_short.roi", "CcRoiRect", CC_ERROR, nullptr, {}},
        {"kind_99.roi", "CcRoiRect", CC_ERROR, nullptr, {}},
        {"no_such_file.roi", "CcRoiEllipse", CC_ERROR, nullptr, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " into " + c.className);
        auto roi = Make(c.className);
        const size_t size = roi->GetKind() == CC_ROI_POINT ? 8 : 16;
        // Starting values that differ from the data of every case, so a refused load that still
        // touched the geometry would show.
        const std::vector<uint8_t> before = roi->GetKind() == CC_ROI_POINT ? Floats(0.5f, 0.75f) : Ints({1, 2, 3, 4});
        roi->SetData(before.data());
        roi->SetName("before");
        EXPECT_EQ(c.result, roi->LoadFromFile((kRoiData + c.file).c_str()));
        // Result, name and geometry are checked apart, because a load can fail and still have
        // changed the name, as rect_short.roi does.
        EXPECT_STREQ(c.nameAfter ? c.nameAfter : "before", roi->GetNamePtr());
        EXPECT_EQ(c.data.empty() ? before : c.data, DataOf(*roi, size));
    }
    CcRoiPoint p;
    ASSERT_EQ(CC_OK, p.LoadFromFile((kRoiData + "point.roi").c_str()));
    // The integer getters drop the fraction: 12.25 gives 12 and 33.5 gives 33, where rounding
    // would give 34.
    EXPECT_EQ(12, p.GetIntX());
    EXPECT_EQ(33, p.GetIntY());
}

TEST(RoiFiles, SavedFilesLoadBack)
{
    OutFolder();
    for (const Saved& s : SavedShapes()) {
        SCOPED_TRACE(s.className);
        auto roi = MakeSaved(s);
        const std::string path = kOut + "saved_" + s.className + ".roi";
        ASSERT_EQ(CC_OK, roi->SaveToFile(path.c_str()));
        // A fresh object, so the name and geometry compared below can only have come from the
        // file.
        auto back = Make(s.className);
        ASSERT_EQ(CC_OK, back->LoadFromFile(path.c_str()));
        EXPECT_STREQ(s.name, back->GetNamePtr());
        EXPECT_EQ(s.data, DataOf(*back, s.data.size()));
        EXPECT_EQ(CC_ERROR, roi->SaveToFile(kRoiData.c_str()));   // a folder cannot be created as a file
        EXPECT_EQ(CC_ERROR, roi->SaveToFile(nullptr));
        EXPECT_EQ(CC_ERROR, roi->LoadFromFile(nullptr));
    }
}

TEST(RoiRecords, RoundTripThroughTheFactory)
{
    OutFolder();
    for (const Saved& s : SavedShapes()) {
        SCOPED_TRACE(s.className);
        auto roi = MakeSaved(s);
        VectorStream out;
        ASSERT_EQ(CC_OK, out.WriteObject(roi.get()));
        WriteFileBytes(kOut + "record_" + s.className + ".bin", out.bytes);
        VectorStream in(out.bytes);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, in.ReadNewObject(&o));
        // Takes ownership before the next ASSERT, which would otherwise return early and leak the
        // object. The cast relies on the record's class, checked just after.
        std::unique_ptr<CcRoi> back(static_cast<CcRoi*>(o));
        char cls[32];
        ASSERT_EQ(CC_OK, back->GetClassName(cls, sizeof(cls)));
        EXPECT_STREQ(s.className, cls);
        EXPECT_STREQ(s.name, back->GetNamePtr());
        EXPECT_EQ(s.data, DataOf(*back, s.data.size()));
        // The reader must consume the record exactly; bytes left over would put a following object
        // in the same stream out of step.
        EXPECT_EQ(in.bytes.size(), in.pos);
        EXPECT_EQ(CC_ERROR, roi->WriteTo(nullptr));
        EXPECT_EQ(CC_ERROR, roi->ReadFrom(nullptr));
        // A stream that takes no more bytes: the failed write is reported.
        for (int64_t limit : {int64_t(0), int64_t(100), int64_t(400)}) {
            VectorStream full;
            // A limit of 0 fails at the very start, while 100 and 400 let part of the body through
            // first, so errors from later writes must be passed on too.
            full.writeLimit = limit;
            EXPECT_EQ(CC_ERROR, roi->WriteTo(&full)) << limit;
        }
    }
}

TEST(RoiRecords, ItemsMissingOrOfAnotherSizeLeaveTheRecord)
{
    const std::vector<uint8_t> before = Ints({1, 2, 3, 4});
    const struct {
        const char* key;
        std::vector<uint8_t> value;
        int result;
        std::vector<uint8_t> after;
    } cases[] = {
        {"CcRoiRect::stImageRect", Ints({9, 8, 7, 6}), CC_OK, Ints({9, 8, 7, 6})},
        {"CcRoiLine::stImageLine", Ints({9, 8, 7, 6}), CC_OK, before},      // another class's key
        {"CcRoiRect::stImageRect", Ints({9, 8}), CC_OK, before},            // short item
        {"CcRoiRect::stImageRect", Ints({9, 8, 7, 6, 5}), CC_OK, before},   // long item
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CcPropertyBag bag;
        bag.AddBinary(c.key, c.value.data(), static_cast<int>(c.value.size()));
        VectorStream s;
        // The body ReadFrom expects is itself a bag record, so a bag written alone stands in for
        // the body of a ROI.
        ASSERT_EQ(CC_OK, s.WriteObject(&bag));
        CcRoiRect r;
        r.SetData(before.data());
        VectorStream in(s.bytes);
        // A missing key or a wrong size is not an error: the 8-byte and 20-byte items both return
        // CC_OK and leave the 16-byte geometry as it was.
        EXPECT_EQ(c.result, r.ReadFrom(&in));
        EXPECT_EQ(c.after, DataOf(r, 16));
    }
    // A body that is not a bag record.
    CcList list;
    // A well-formed record of the wrong class, so the refusal comes from the type of the object
    // and not from damaged bytes.
    VectorStream s;
    ASSERT_EQ(CC_OK, s.WriteObject(&list));
    CcRoiRect r;
    r.SetData(before.data());
    VectorStream in(s.bytes);
    EXPECT_EQ(CC_ERROR, r.ReadFrom(&in));
    EXPECT_EQ(before, DataOf(r, 16));
}

TEST(RoiRecords, ImageWithAttachedRoisRoundTrips)
{
    OutFolder();
    auto img = MakeImage(6, 11);
    img->SetName("rec");
    // release() gives up the test's ownership as the ROI goes into the image's list; nothing here
    // deletes it afterwards.
    for (const Saved& s : SavedShapes()) ASSERT_EQ(CC_OK, img->GetObjectList()->AddTail(MakeSaved(s).release()));
    VectorStream out;
    ASSERT_EQ(CC_OK, out.WriteObject(img.get()));
    WriteFileBytes(kOut + "image_with_rois.bin", out.bytes);
    VectorStream in(out.bytes);
    CcObject* o = nullptr;
    ASSERT_EQ(CC_OK, in.ReadNewObject(&o));
    std::unique_ptr<CcImage> back(static_cast<CcImage*>(o));
    CcList* list = back->GetObjectList();
    const std::vector<Saved> saved = SavedShapes();
    // Must stop the test on a mismatch, since the loop indexes saved by list position.
    ASSERT_EQ(static_cast<int>(saved.size()), list->GetCount());
    for (int i = 0; i < list->GetCount(); ++i) {
        // Borrowed from the list, so it is not wrapped in a unique_ptr.
        CcRoi* roi = static_cast<CcRoi*>(list->GetAt(i));
        char cls[32];
        ASSERT_EQ(CC_OK, roi->GetClassName(cls, sizeof(cls)));
        EXPECT_STREQ(saved[i].className, cls);
        EXPECT_STREQ(saved[i].name, roi->GetNamePtr());
        EXPECT_EQ(saved[i].data, DataOf(*roi, saved[i].data.size()));
    }
}

namespace {

// A small fixed-seed generator for the random shapes.
} // namespace

// Only PrepareSpans is asserted here; the pixel lists and spans are written out without being
// judged.
TEST(RoiSpans, RandomShapesForTheFloatOracle)
{
    OutFolder();
    Lcg rng{12345};
    std::ofstream lines(kOut + "line_pixels.txt");
    for (int i = 0; i < 400; ++i) {
        // Positions near and far from the origin, lengths up to 200.
        int spread = i % 4 == 0 ? 9000 : 300;
        // Separate declarators are evaluated left to right, so the draws have a fixed order. As
        // arguments of one call their order would be unspecified and the shapes could differ
        // between compilers.
        int x1 = rng.Next(-spread, spread), y1 = rng.Next(-spread, spread);
        int x2 = x1 + rng.Next(-200, 200), y2 = y1 + rng.Next(-200, 200);
        // Forces exactly horizontal lines at i = 0, 10, 20 and vertical ones at 1, 11, 21. The
        // overwritten value was still drawn, so later shapes do not shift.
        if (i % 10 == 0) y2 = y1;
        if (i % 10 == 1) x2 = x1;
        CcRoiLine l;
        const stImageLine seg = {x1, y1, x2, y2};
        l.SetData(&seg);
        ASSERT_NE(nullptr, l.PrepareSpans());
        int n = 0;
        const stPOINTS* px = l.Pixels(&n);
        // One text line per segment: the two end points, a colon, the pixel count, then that many
        // x y pairs.
        lines << x1 << ' ' << y1 << ' ' << x2 << ' ' << y2 << " : " << n;
        for (int k = 0; k < n; ++k) lines << ' ' << px[k].x << ' ' << px[k].y;
        lines << '\n';
    }
    std::ofstream spans(kOut + "ellipse_spans.txt");
    for (int i = 0; i < 150; ++i) {
        int spread = i % 3 == 0 ? 8000 : 200;
        int l = rng.Next(-spread, spread), b = rng.Next(-spread, spread);
        // Keeps t at or above b, which the row loop below relies on.
        int r = l + rng.Next(0, 40), t = b + rng.Next(0, 30);
        // Only left and right are swapped, so the rows still run from b to t.
        if (i % 7 == 0) std::swap(l, r);   // not normal
        CcRoiEllipse e;
        const stImageEllipse rec = {l, t, r, b};
        e.SetData(&rec);
        ASSERT_NE(nullptr, e.PrepareSpans());
        // Writes the letter R or C, the box as l t r b, the row or column asked for, a colon, the
        // entry count and the entries. The box is captured after the swap, so it matches the
        // record given to SetData.
        auto put = [&](char what, int at, const int* list, int n) {
            spans << what << ' ' << l << ' ' << t << ' ' << r << ' ' << b << ' ' << at << " : " << n;
            for (int k = 0; k < n; ++k) spans << ' ' << list[k];
            spans << '\n';
        };
        // Goes one row past each edge, so the answer outside the shape is recorded too: b = 10 and
        // t = 12 ask for rows 9 to 13.
        for (int y = b - 1; y <= t + 1; ++y) {
            int n = 0;
            const int* list = e.GetRowSpan(y, &n);
            put('R', y, list, n);
        }
        // The smaller side is picked first because of the swap: l = 20 and r = 14 ask for columns
        // 13 to 21, where a plain loop from l to r would run zero times.
        for (int x = (l < r ? l : r) - 1; x <= (l < r ? r : l) + 1; ++x) {
            int n = 0;
            const int* list = e.GetColumnSpan(x, &n);
            put('C', x, list, n);
        }
    }
}
