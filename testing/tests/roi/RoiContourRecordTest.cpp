// The contour form of the ROI file and object record, which the base class
// reads and writes for every contour kind: driven here through a minimal
// contour of the closed polygon kind (the point list only).
#include "RoiTestUtil.h"
#include "CcObjectStream.h"
#include "CcPropertyBag.h"
#include "VectorStream.h"

namespace {

// Drives the base class's saving and loading of contours through a minimal contour that owns a
// copy of its points. The base class reaches that list through the SetData, GetData and
// ClearPoints overrides. FileOf, Le and BagRecord build the expected and the damaged bytes by
// hand, so writing and reading are each checked against the layout and not just against each
// other. Loads start from a contour that already has points, which shows whether refused input
// leaves the old list in place.
class TestContour : public CcRoi {
public:
    TestContour() { InitKind(CC_ROI_POLYFREEHAND); }
    ~TestContour() override { delete[] m_rec.points; }
    int SetData(const void* record) override
    {
        const stImageFreeHand* r = static_cast<const stImageFreeHand*>(record);
        // An empty list can't be set this way; a contour is emptied through ClearPoints.
        if (!r || r->count <= 0) return CC_ERROR;
        // The copy is made before the old array is freed, so a record that points at this object's
        // own list still works. Colours are not taken over: only the points and the count change.
        stPOINTS* copy = new stPOINTS[r->count];
        std::memcpy(copy, r->points, sizeof(stPOINTS) * r->count);
        delete[] m_rec.points;
        m_rec.points = copy;
        m_rec.count = r->count;
        return CC_OK;
    }
    void* GetData() override { return &m_rec; }
    void ClearPoints() override
    {
        delete[] m_rec.points;
        // The null pointer keeps the destructor or a later SetData from freeing the same array
        // twice.
        m_rec.points = nullptr;
        m_rec.count = 0;
    }
    std::vector<int> Points() const
    {
        std::vector<int> v;
        for (int i = 0; i < m_rec.count; ++i) {
            v.push_back(m_rec.points[i].x);
            v.push_back(m_rec.points[i].y);
        }
        return v;
    }
    stImageFreeHand m_rec = {1, 2, 3, 0, nullptr, nullptr};
};

// Copies the words in host order, which is little-endian on Windows: 200 becomes C8 00 00 00.
std::vector<uint8_t> Le(std::initializer_list<int32_t> v)
{
    std::vector<uint8_t> out(v.size() * 4);
    std::memcpy(out.data(), v.begin(), out.size());
    return out;
}

// Count and points are independent, so a file can claim more or fewer points than it holds. The
// header is 272 bytes, 12 for the three words and 260 for the name, and each point adds 8: two
// points make 288 bytes, or 287 with a dropTail of 1.
std::vector<uint8_t> FileOf(int32_t count, const std::vector<int32_t>& points, size_t dropTail = 0)
{
    std::vector<uint8_t> f(272, 0);
    const int32_t head[3] = {0x3F800000, CC_ROI_POLYFREEHAND, count};
    std::memcpy(f.data(), head, 12);
    std::memcpy(f.data() + 12, "poly", 4);
    for (int32_t v : points) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
        f.insert(f.end(), b, b + 4);
    }
    f.resize(f.size() - dropTail);
    return f;
}

// A bag record with the given items.
std::vector<uint8_t> BagRecord(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& items)
{
    CcPropertyBag bag;
    for (const auto& it : items) bag.AddBinary(it.first.c_str(), it.second.data(), static_cast<int>(it.second.size()));
    VectorStream s;
    EXPECT_EQ(CC_OK, s.WriteObject(&bag));
    return s.bytes;
}

// The keys carry the name of the contour kind, not of TestContour, and the record written below is
// expected to use them.
const char kRecordKey[] = "CcRoiPolyFreeHand::stImageFreeHand";
const char kPointsKey[] = "CcRoiPolyFreeHand::stImageFreeHand::stPOINTS";

} // namespace

TEST(RoiContourForm, FileWritesTheCountAndPointsAndLoadsOnlyWholeOnes)
{
    const std::string path = TempPath("contour.roi");
    TestContour c;
    const stPOINTS pts[3] = {{1, 2}, {3, 4}, {-5, 6}};
    stImageFreeHand rec = {0, 0, 0, 3, const_cast<stPOINTS*>(pts), nullptr};
    ASSERT_EQ(CC_OK, c.SetData(&rec));
    ASSERT_EQ(CC_OK, c.SaveToFile(path.c_str()));
    std::vector<uint8_t> expected = FileOf(3, {1, 2, 3, 4, -5, 6});
    // Replaces the "poly" that FileOf puts in with the contour's real name, padded with zeros over
    // the whole field.
    std::memset(expected.data() + 12, 0, 260);
    std::memcpy(expected.data() + 12, c.GetNamePtr(), strlen(c.GetNamePtr()));
    EXPECT_EQ(expected, ReadFileBytes(path));

    // 0x20000001 points of 8 bytes are 0x100000008 bytes, which cut to 32 bits is 8, exactly the
    // one point present. A size worked out in 32 bits would accept that file.
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        int result;
        std::vector<int> points;
    } cases[] = {
        {"whole", FileOf(2, {7, 8, 9, 10}), CC_OK, {7, 8, 9, 10}},
        {"count 0: a contour without points", FileOf(0, {}), CC_OK, {}},
        {"count 0 with points behind it", FileOf(0, {7, 8}), CC_OK, {}},
        {"negative count", FileOf(-2, {7, 8, 9, 10}), CC_ERROR, {1, 2, 3, 4, -5, 6}},
        {"points cut short", FileOf(2, {7, 8, 9, 10}, 1), CC_ERROR, {1, 2, 3, 4, -5, 6}},
        {"count far past the file", FileOf(0x7FFFFFFF, {7, 8}), CC_ERROR, {1, 2, 3, 4, -5, 6}},
        {"count x 8 past 32 bits", FileOf(0x20000001, {7, 8}), CC_ERROR, {1, 2, 3, 4, -5, 6}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TestContour t;
        t.SetData(&rec);
        ASSERT_TRUE(WriteFileBytes(path, k.file));
        EXPECT_EQ(k.result, t.LoadFromFile(path.c_str()));
        EXPECT_EQ(k.points, t.Points());
        // The name is expected from the header in every case, including those whose points are
        // refused.
        EXPECT_STREQ("poly", t.GetNamePtr());
    }
    DeleteFileA(path.c_str());
}

TEST(RoiContourForm, RecordHoldsSixWordsAndThePointsAndReadsOnlyConsistentPairs)
{
    TestContour c;
    const stPOINTS pts[2] = {{11, 12}, {13, 14}};
    stImageFreeHand rec = {0, 0, 0, 2, const_cast<stPOINTS*>(pts), reinterpret_cast<HGLOBAL>(0x1234)};
    c.SetData(&rec);
    // Set directly because SetData doesn't copy colours.
    c.m_rec.R = 200;
    c.m_rec.G = 100;
    c.m_rec.B = 50;
    VectorStream out;
    ASSERT_EQ(CC_OK, c.WriteTo(&out));
    // The body is exactly the bag of the two items, the record stored as six
    // int32 with zero words in place of the references.
    EXPECT_EQ(BagRecord({{kRecordKey, Le({200, 100, 50, 2, 0, 0})}, {kPointsKey, Le({11, 12, 13, 14})}}), out.bytes);

    const std::vector<int> before = {11, 12, 13, 14};
    // The words 77 and 88 stand where the references were and must be ignored. A count of 2 needs
    // 16 bytes of points, so three words are too few, and a record needs all 24 bytes. Refused
    // records must leave both the points and the colour as they were.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, std::vector<uint8_t>>> items;
        int result;
        std::vector<int> points;
        int red;
    } cases[] = {
        {"both items", {{kRecordKey, Le({1, 2, 3, 1, 77, 88})}, {kPointsKey, Le({5, 6})}}, CC_OK, {5, 6}, 1},
        {"no points item", {{kRecordKey, Le({1, 2, 3, 1, 0, 0})}}, CC_ERROR, before, 200},
        {"no record item", {{kPointsKey, Le({5, 6})}}, CC_ERROR, before, 200},
        {"count 0: a contour without points", {{kRecordKey, Le({1, 2, 3, 0, 0, 0})}}, CC_OK, {}, 1},
        {"count 0 and a points item", {{kRecordKey, Le({1, 2, 3, 0, 0, 0})}, {kPointsKey, Le({5, 6})}}, CC_OK, {},
         1},
        {"negative count", {{kRecordKey, Le({1, 2, 3, -1, 0, 0})}, {kPointsKey, Le({5, 6})}}, CC_ERROR, before, 200},
        {"points short of the count", {{kRecordKey, Le({1, 2, 3, 2, 0, 0})}, {kPointsKey, Le({5, 6, 7})}}, CC_ERROR,
         before, 200},
        {"record of 20 bytes", {{kRecordKey, Le({1, 2, 3, 1, 0})}, {kPointsKey, Le({5, 6})}}, CC_ERROR, before, 200},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        TestContour t;
        t.SetData(&rec);
        // A new TestContour starts with R = 1, the same value the records hold, so without this a
        // refused record would look like an accepted one.
        t.m_rec.R = 200;
        VectorStream in(BagRecord(k.items));
        EXPECT_EQ(k.result, t.ReadFrom(&in));
        EXPECT_EQ(k.points, t.Points());
        EXPECT_EQ(k.red, t.m_rec.R);
    }
}
