// Object records and the class factory.
#include <gtest/gtest.h>
#include "AllocCounter.h"
#include "CcCalibration.h"
#include "CcImage.h"
#include "CcList.h"
#include "CcNumber.h"
#include "CcPropertyBag.h"
#include "CcRoi.h"
#include "CcString.h"
#include "RecordBuilder.h"
#include "VectorStream.h"
#include <memory>
#include <string>

using namespace records;

namespace {

// A stream whose transfers answer a fixed result.
class FixedResultStream : public CcObjectStream {
public:
    // The result is fixed for the stream's whole life and no buffer is touched, so a test sees
    // just how the base class turns a transfer result into its own answer.
    explicit FixedResultStream(int result) : m_result(result) {}
    int Read(void*, int) override { return m_result; }
    int Write(const void*, int) override { return m_result; }
    int Reserved1(int) override { return 0; }
    int Reserved2() override { return 0; }

private:
    int m_result;
};

// Copies from offset up to the first NUL, so padding behind the text is ignored. The offset must
// lie inside v with a NUL at or after it, or the read runs past the end.
std::string FieldText(const std::vector<uint8_t>& v, size_t offset)
{
    return std::string(reinterpret_cast<const char*>(v.data() + offset));
}

} // namespace

TEST(CcObjectStreamTest, TransfersPassNegativeResultsOn)
{
    char buffer[4] = {};
    // Zero and positive results all become CC_OK, even 0 or 123 for a 4-byte transfer, so the byte
    // count is not compared with the request. A negative result comes back unchanged: -9 stays -9.
    struct Case {
        int streamResult;
        int expected;
    } cases[] = {{0, CC_OK}, {4, CC_OK}, {123, CC_OK}, {-1, -1}, {-9, -9}};
    for (const Case& c : cases) {
        FixedResultStream s(c.streamResult);
        EXPECT_EQ(c.expected, s.ReadBytes(buffer, 4));
        EXPECT_EQ(c.expected, s.WriteBytes(buffer, 4));
        CcObjectHeader h;
        CcObjectFooter f;
        EXPECT_EQ(c.expected, s.ReadHeader(&h));
        EXPECT_EQ(c.expected, s.WriteHeader(&h));
        EXPECT_EQ(c.expected, s.ReadFooter(&f));
        EXPECT_EQ(c.expected, s.WriteFooter(&f));
    }
    // The stream answers 0, which would count as success, so CC_ERR_NULLARG can come only from the
    // check of the buffer pointer.
    FixedResultStream s(0);
    EXPECT_EQ(CC_ERR_NULLARG, s.ReadBytes(nullptr, 4));
    EXPECT_EQ(CC_ERR_NULLARG, s.WriteBytes(nullptr, 4));
}

TEST(CcObjectStreamTest, RecordLayoutOfABag)
{
    CcPropertyBag bag;
    ASSERT_EQ(CC_OK, bag.SetName("props"));
    ASSERT_EQ(CC_OK, bag.AddInt("x", 0x01020304));
    VectorStream s;
    ASSERT_EQ(CC_OK, s.WriteObject(&bag));
    // The body is a 4-byte item count, one 272-byte item, a 4-byte data length and the 4-byte int,
    // 284 bytes. With the 128-byte header and the 117-byte footer the record has 529 bytes, and
    // the footer starts at 412.
    size_t body = 4 + 272 + 4 + 4;
    ASSERT_EQ(128 + body + 117, s.bytes.size());
    // The magic is 16 characters plus NUL, which puts the class name at 17. That field is 50 bytes
    // wide, which puts the object name at 67. The footer uses the same offsets from its own start.
    EXPECT_EQ("OST_OBJECTHEADER", FieldText(s.bytes, 0));
    EXPECT_EQ("CcPropertyBag", FieldText(s.bytes, 17));
    EXPECT_EQ("props", FieldText(s.bytes, 67));
    // This is the low byte of the item count, 1, stored low byte first.
    EXPECT_EQ(1, s.bytes[128]) << "the body follows the header";
    size_t footer = 128 + body;
    EXPECT_EQ("OST_OBJECTFOOTER", FieldText(s.bytes, footer));
    EXPECT_EQ("CcPropertyBag", FieldText(s.bytes, footer + 17));
    EXPECT_EQ("props", FieldText(s.bytes, footer + 67));
}

TEST(CcObjectStreamTest, NamesMustFitTheirFields)
{
    // The name field holds 50 bytes with its NUL, so 49 characters fit and 50 do not. SetName
    // takes both lengths, which leaves the refusal to WriteObject.
    struct Case {
        std::string name;
        int result;
    } cases[] = {{std::string(49, 'n'), CC_OK}, {std::string(50, 'n'), CC_ERROR}, {"", CC_OK}};
    for (const Case& c : cases) {
        CcPropertyBag bag;
        ASSERT_EQ(CC_OK, bag.SetName(c.name.c_str()));
        VectorStream s;
        EXPECT_EQ(c.result, s.WriteObject(&bag)) << c.name.size();
        if (c.result != CC_OK) {
            // The name has to be checked before the header goes out, otherwise a refused object
            // would leave part of a record in the stream.
            EXPECT_TRUE(s.bytes.empty()) << "nothing written";
            continue;
        }
        CcPropertyBag back;
        // Reading starts at the front of the same stream, since writing does not move the read
        // position.
        ASSERT_EQ(CC_OK, s.ReadObject(&back));
        EXPECT_EQ(c.name, back.GetNamePtr());
    }
}

TEST(CcObjectStreamTest, ObjectsWithoutAClassNameAreNotWritten)
{
    // GetClassName fails for these four, so there is no class name to put in a header. The factory
    // can still create the first three by name, so being creatable does not mean being writable.
    CcString str;
    CcCalibration cal;
    CcNumber num;
    CcObject obj;
    CcObject* objects[] = {&str, &cal, &num, &obj};
    for (CcObject* o : objects) {
        VectorStream s;
        EXPECT_EQ(CC_ERROR, s.WriteObject(o));
        EXPECT_TRUE(s.bytes.empty());
    }
    VectorStream s;
    EXPECT_EQ(CC_ERR_NULLARG, s.WriteObject(nullptr));
    EXPECT_EQ(CC_ERR_NULLARG, s.ReadObject(nullptr));
    EXPECT_EQ(CC_ERR_NULLARG, s.ReadNewObject(nullptr));
}

TEST(CcObjectStreamTest, WriteFailuresAreReportedAtEveryStep)
{
    CcList list;
    // The bag is not deleted here, since SetOwnsObjects(1) hands that duty to the list.
    CcPropertyBag* member = new CcPropertyBag;
    ASSERT_EQ(CC_OK, list.SetOwnsObjects(1));
    ASSERT_EQ(CC_OK, list.AddTail(member));
    VectorStream full;
    ASSERT_EQ(CC_OK, full.WriteObject(&list));
    // The full record is written once to learn its length, then retried with ever larger limits. A
    // step of 37 is shorter than the header, a bag item or the footer, so the limit falls inside
    // each of them at least once.
    for (size_t limit = 0; limit < full.bytes.size(); limit += 37) {
        VectorStream s;
        s.writeLimit = static_cast<int64_t>(limit);
        EXPECT_LT(s.WriteObject(&list), 0) << limit;
    }
    VectorStream s;
    // The loop may step over the last byte, so this limit refuses exactly that one. A record that
    // lacks one byte of its footer must still count as failed.
    s.writeLimit = static_cast<int64_t>(full.bytes.size() - 1);
    EXPECT_LT(s.WriteObject(&list), 0);
}

TEST(CcObjectStreamTest, ReadObjectChecksMagicAndClass)
{
    std::vector<uint8_t> bagBody = IntBagBody({{"k", 5}});
    // No footer is added here. CC_ERR_MAGIC instead of the -1 of a short read shows that the
    // header is rejected before the reader gets that far.
    std::vector<uint8_t> badHeader = Header("CcPropertyBag", "b", "OST_OBJECTHEADEX");
    badHeader.insert(badHeader.end(), bagBody.begin(), bagBody.end());
    std::vector<uint8_t> badFooter = Header("CcPropertyBag", "b");
    badFooter.insert(badFooter.end(), bagBody.begin(), bagBody.end());
    std::vector<uint8_t> f = Footer("CcPropertyBag", "b", "OST_OBJECTFOOTEX");
    badFooter.insert(badFooter.end(), f.begin(), f.end());
    // The footer carries a valid magic but foreign class and object names. Reading accepts it, so
    // a reader must not rely on the footer to identify the object.
    std::vector<uint8_t> otherFooterNames = Header("CcPropertyBag", "b");
    otherFooterNames.insert(otherFooterNames.end(), bagBody.begin(), bagBody.end());
    f = Footer("Whatever", "other");
    otherFooterNames.insert(otherFooterNames.end(), f.begin(), f.end());
    std::vector<uint8_t> good = Record("CcPropertyBag", "b", bagBody);
    // The expected code tells which check fails: CC_ERR_MISMATCH for a class name that differs,
    // even in case alone, CC_ERR_MAGIC for a damaged mark, and -1 when the stream runs out. The
    // short header keeps 100 of its 128 bytes, and the last case drops just the 117 footer bytes.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"good", good, CC_OK},
        {"footer names are not compared", otherFooterNames, CC_OK},
        {"list record into a bag", Record("CcList", "l", ListBody(0, 0, -1, 0)), CC_ERR_MISMATCH},
        {"class name in other case", Record("ccpropertybag", "b", bagBody), CC_ERR_MISMATCH},
        {"header magic", badHeader, CC_ERR_MAGIC},
        {"footer magic", badFooter, CC_ERR_MAGIC},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 100), -1},
        {"no footer", std::vector<uint8_t>(good.begin(), good.end() - 117), -1},
    };
    for (const Case& c : cases) {
        VectorStream s(c.bytes);
        CcPropertyBag bag;
        EXPECT_EQ(c.result, s.ReadObject(&bag)) << c.what;
        if (c.result == CC_OK) {
            int v = 0;
            EXPECT_EQ(CC_OK, bag.GetInt("k", &v));
            EXPECT_EQ(5, v);
            EXPECT_STREQ("b", bag.GetNamePtr());
        }
    }
}

TEST(CcObjectStreamTest, ReadNewObjectCreatesFromTheHeaderAndCleansUp)
{
    std::vector<uint8_t> bagBody = IntBagBody({{"k", 5}});
    std::vector<uint8_t> badFooter = Header("CcPropertyBag", "b");
    badFooter.insert(badFooter.end(), bagBody.begin(), bagBody.end());
    std::vector<uint8_t> f = Footer("CcPropertyBag", "b", "XST_OBJECTFOOTER");
    badFooter.insert(badFooter.end(), f.begin(), f.end());
    // Removes the 117-byte footer and 10 more bytes, so that the stream ends inside the list's
    // body.
    std::vector<uint8_t> cut = Record("CcList", "l", ListBody(0, 0, -1, 1, {}));
    cut.resize(cut.size() - 117 - 10);
    // A body cut short gives CC_ERROR from a list but -1 from a bag, so callers should test for
    // failure and not for one code. CcString is a name the factory knows, yet its record is
    // refused too.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {
        {"unknown class", Record("CcUnknown", "u", bagBody), CC_ERROR},
        {"class without a body of its own", Record("CcString", "s", {}), CC_ERROR},
        {"damaged footer", badFooter, CC_ERR_MAGIC},
        {"list body cut short", cut, CC_ERROR},
        {"body cut short", Record("CcPropertyBag", "b", std::vector<uint8_t>(bagBody.begin(), bagBody.end() - 2)), -1},
    };
    for (const Case& c : cases) {
        VectorStream s(c.bytes);
        // The pointer is never followed. It is a value ReadNewObject could not produce by chance,
        // so finding it again proves that a failed read leaves the caller's variable alone.
        CcObject* sentinel = reinterpret_cast<CcObject*>(0x1234);
        CcObject* result = sentinel;
        // Counted after the stream has copied its bytes, so that copy does not enter the
        // comparison.
        int64_t before = LiveAllocations();
        EXPECT_EQ(c.result, s.ReadNewObject(&result)) << c.what;
        EXPECT_EQ(sentinel, result) << c.what;
        EXPECT_EQ(before, LiveAllocations()) << c.what << ": the new object is deleted";
    }

    VectorStream s(Record("CcPropertyBag", "named", bagBody));
    CcObject* result = nullptr;
    ASSERT_EQ(CC_OK, s.ReadNewObject(&result));
    std::unique_ptr<CcObject> owned(result);
    // A bag reports the same type id as the root object. The cast below therefore rests on the
    // class name in the record, not on this id.
    EXPECT_EQ(CC_TYPE_OBJECT, result->GetType());
    EXPECT_STREQ("named", result->GetNamePtr());
    int v = 0;
    EXPECT_EQ(CC_OK, static_cast<CcPropertyBag*>(result)->GetInt("k", &v));
    EXPECT_EQ(5, v);
}

TEST(CcObjectStreamTest, FactoryCreatesEveryClassByExactName)
{
    // Every name the factory knows, in its order, with the type id and the
    // pixel type (images) or kind (regions) of what it makes.
    const struct {
        const char* name;
        int type;
        int sub;
    } cases[] = {
        {"CcGrayImage256", CC_TYPE_IMAGE, CC_PIXEL_GRAY8},
        {"CcGrayImageInt16", CC_TYPE_IMAGE, CC_PIXEL_INT16},
        {"CcGrayImageInt32", CC_TYPE_IMAGE, CC_PIXEL_INT32},
        {"CcGrayImageFloat", CC_TYPE_IMAGE, CC_PIXEL_FLOAT},
        {"Cc24BitRGBImage", CC_TYPE_IMAGE, CC_PIXEL_RGB24},
        {"Cc24BitHSLImage", CC_TYPE_IMAGE, CC_PIXEL_HSL24},
        {"CcBinaryImage", CC_TYPE_IMAGE, CC_PIXEL_BINARY},
        {"CcRoiRect", CC_TYPE_ROI, CC_ROI_RECT},
        {"CcRoiLine", CC_TYPE_ROI, CC_ROI_LINE},
        {"CcRoiFreeHandLine", CC_TYPE_ROI, CC_ROI_FREEHANDLINE},
        {"CcRoiPolyLine", CC_TYPE_ROI, CC_ROI_POLYLINE},
        {"CcRoiEllipse", CC_TYPE_ROI, CC_ROI_ELLIPSE},
        {"CcRoiFreeHand", CC_TYPE_ROI, CC_ROI_FREEHAND},
        {"CcRoiPolyFreeHand", CC_TYPE_ROI, CC_ROI_POLYFREEHAND},
        {"CcRoiPoint", CC_TYPE_ROI, CC_ROI_POINT},
        {"CcCurve", CC_TYPE_CURVE, -1},
        {"CcGraph", CC_TYPE_GRAPH, -1},
        {"CcList", CC_TYPE_LIST, -1},
        {"CcCalibration", CC_TYPE_CALIBRATION, -1},
        {"CcNumber", CC_TYPE_NUMBER, -1},
        {"CcString", CC_TYPE_STRING, -1},
        {"CcPropertyBag", CC_TYPE_OBJECT, -1},
    };
    // Seven images, eight regions and seven other classes make 22. A new factory class needs a row
    // here and a new total.
    EXPECT_EQ(22u, sizeof(cases) / sizeof(cases[0]));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(c.name, &o));
        ASSERT_NE(nullptr, o);
        // CreateObject hands over ownership, and the smart pointer frees the object even when a
        // later ASSERT leaves the test.
        std::unique_ptr<CcObject> owned(o);
        EXPECT_EQ(c.type, o->GetType());
        if (c.type == CC_TYPE_IMAGE) {
            EXPECT_EQ(c.sub, static_cast<CcImage*>(o)->GetPixelType());
        }
        if (c.type == CC_TYPE_ROI) {
            EXPECT_EQ(c.sub, static_cast<CcRoi*>(o)->GetKind());
            // A region names itself with the name it was made by.
            char cls[64];
            ASSERT_EQ(CC_OK, o->GetClassName(cls, sizeof(cls)));
            EXPECT_STREQ(c.name, cls);
        }
    }
    // Names must match exactly: another case, a trailing space and an empty name all fail, and so
    // do the base classes.
    const char* refused[] = {"ccpropertybag", "CcPropertyBag ", "", "CcObject", "CcImage"};
    for (const char* name : refused) {
        // Starts as a non-null value to show that CreateObject sets the result to null on failure.
        // ReadNewObject differs here, as it leaves the caller's pointer as it was.
        CcObject* o = reinterpret_cast<CcObject*>(0x1);
        EXPECT_EQ(CC_ERROR, CcObjectStream::CreateObject(name, &o)) << name;
        EXPECT_EQ(nullptr, o);
    }
    CcObject* o = nullptr;
    EXPECT_EQ(CC_ERR_NULLARG, CcObjectStream::CreateObject(nullptr, &o));
    EXPECT_EQ(CC_ERR_NULLARG, CcObjectStream::CreateObject("CcList", nullptr));
}

TEST(CcObjectStreamTest, NameFieldsReadFromAStreamEndInNul)
{
    std::vector<uint8_t> bytes = Record("CcPropertyBag", "", IntBagBody({}));
    // Fills bytes 67 to 127, the 50-byte name field and the 11 reserved bytes, up to the body at
    // 128, so the header holds no NUL after the name starts. The reader must end the name itself:
    // 49 characters remain, and without that NUL the text would run on past its field.
    std::memset(bytes.data() + 67, 'w', 61);   // object name and reserved bytes
    VectorStream s(bytes);
    CcObject* o = nullptr;
    ASSERT_EQ(CC_OK, s.ReadNewObject(&o));
    EXPECT_EQ(std::string(49, 'w'), o->GetNamePtr());
    delete o;
}

TEST(CcObjectStreamTest, DeeplyNestedRecordsFailWithoutExhaustingTheStack)
{
    // 5000 lists, each holding the next: far deeper than any real object.
    const int depth = 5000;
    std::vector<uint8_t> bytes;
    for (int i = 0; i < depth; ++i) {
        // Each header and body is followed directly by the next header, so each record lies inside
        // the body of the one before. No footers are needed, because the read fails before it
        // could reach one.
        std::vector<uint8_t> h = Header("CcList", "");
        bytes.insert(bytes.end(), h.begin(), h.end());
        std::vector<uint8_t> body = ListBody(0, 1, -1, 1);
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
    VectorStream s(bytes);
    CcObject* o = nullptr;
    int64_t before = LiveAllocations();
    EXPECT_EQ(CC_ERROR, s.ReadNewObject(&o));
    EXPECT_EQ(nullptr, o);
    // The lists created on the way down must all be freed again when the innermost read fails.
    EXPECT_EQ(before, LiveAllocations());

    // Nesting within the bound reads.
    std::vector<uint8_t> inner = Record("CcPropertyBag", "leaf", IntBagBody({}));
    // Wraps the record from the inside out, so level0 holds the leaf and level7 is the outermost
    // list.
    for (int i = 0; i < 8; ++i) inner = Record("CcList", "level" + std::to_string(i), ListBody(0, 1, -1, 1, inner));
    VectorStream ok(inner);
    ASSERT_EQ(CC_OK, ok.ReadNewObject(&o));
    CcList* list = static_cast<CcList*>(o);
    int levels = 0;
    // Follows the first member downwards and stops at the leaf, whose type is CC_TYPE_OBJECT, so 8
    // lists are counted.
    for (CcObject* cur = list; cur && cur->GetType() == CC_TYPE_LIST; cur = static_cast<CcList*>(cur)->GetFirst())
        ++levels;
    EXPECT_EQ(8, levels);
    delete o;
}

TEST(CcObjectStreamTest, ListOfMixedClassesRoundTrips)
{
    CcList list;
    ASSERT_EQ(CC_OK, list.SetOwnsObjects(1));
    CcPropertyBag* bag = new CcPropertyBag;
    bag->SetName("bag1");
    bag->AddString("IMAGE_NAME", "x");
    CcList* inner = new CcList;
    inner->SetName("inner");
    inner->SetOwnsObjects(1);
    inner->AddTail(new CcPropertyBag);
    ASSERT_EQ(CC_OK, list.AddTail(bag));
    ASSERT_EQ(CC_OK, list.AddTail(inner));
    ASSERT_EQ(CC_OK, list.AddTail(new CcPropertyBag));
    VectorStream s;
    ASSERT_EQ(CC_OK, s.WriteObject(&list));
    CcObject* o = nullptr;
    ASSERT_EQ(CC_OK, s.ReadNewObject(&o));
    std::unique_ptr<CcObject> owned(o);
    // The read position must end right behind the outer footer. If a member read too few or too
    // many bytes, the records after it would be misplaced.
    EXPECT_EQ(s.bytes.size(), s.pos);
    CcList* back = static_cast<CcList*>(o);
    ASSERT_EQ(3, back->GetCount());
    const char* classes[] = {"CcPropertyBag", "CcList", "CcPropertyBag"};
    // The last bag was never named, so its name must come back empty and not as a leftover of the
    // member before it.
    const char* names[] = {"bag1", "inner", ""};
    for (int i = 0; i < 3; ++i) {
        char cls[50];
        ASSERT_EQ(CC_OK, back->GetAt(i)->GetClassName(cls, sizeof(cls)));
        EXPECT_STREQ(classes[i], cls);
        EXPECT_STREQ(names[i], back->GetAt(i)->GetNamePtr());
    }
    // The inner list must keep its own member, and that member must not end up in the outer list,
    // whose count is 3.
    EXPECT_EQ(1, static_cast<CcList*>(back->GetAt(1))->GetCount());
}
