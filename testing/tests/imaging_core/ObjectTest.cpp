// Root object, string and number objects.
#include <gtest/gtest.h>
#include "AllocCounter.h"
#include "CcCalibration.h"
#include "CcList.h"
#include "CcNumber.h"
#include "CcPropertyBag.h"
#include "CcString.h"
#include <cstring>
#include <memory>
#include <string>

// Checks the root object's name, type id and use count, then the string and number objects built
// on it. The setters differ on long input: object names over 259 characters are refused and the
// old name stays, while string text is cut to 259. Getters that copy into a buffer need room for
// the NUL and leave the buffer alone when they fail. The last test counts allocations to show that
// deleting through the root type frees what derived classes own.
TEST(CcObjectTest, GetNameNeedsRoomForTheNul)
{
    CcObject o;
    ASSERT_EQ(CC_OK, o.SetName("abcde"));
    // Five characters need six bytes, so 5 fails and 6 is the smallest length that works.
    struct Case {
        int length;
        int result;
    } cases[] = {{0, CC_ERROR}, {-1, CC_ERROR}, {5, CC_ERROR}, {6, CC_OK}, {100, CC_OK}};
    for (const Case& c : cases) {
        char buffer[128];
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(c.result, o.GetName(buffer, c.length)) << c.length;
        if (c.result == CC_OK)
            EXPECT_STREQ("abcde", buffer);
        else
            EXPECT_EQ('x', buffer[0]) << "nothing copied on failure";
    }
    EXPECT_EQ(CC_ERROR, o.GetName(nullptr, 10));
}

TEST(CcObjectTest, SetNameAndRenameAcceptAtMost259Characters)
{
    for (int rename = 0; rename < 2; ++rename) {
        CcObject o;
        // Both setters run through the same checks, so they must keep the same limits and error
        // codes.
        auto set = [&](const char* n) { return rename ? o.Rename(n) : o.SetName(n); };
        // 259 characters and the NUL fill 260 bytes, so 260 characters are one too many.
        std::string n259(259, 'a'), n260(260, 'b');
        EXPECT_EQ(CC_OK, set(n259.c_str()));
        EXPECT_EQ(n259, o.GetNamePtr());
        EXPECT_EQ(CC_ERROR, set(n260.c_str()));
        EXPECT_EQ(n259, o.GetNamePtr()) << "old name kept";
        EXPECT_EQ(CC_ERROR, set(nullptr));
        EXPECT_EQ(CC_OK, set(""));
        EXPECT_STREQ("", o.GetNamePtr());
    }
}

TEST(CcObjectTest, FreshObjectAndUseCount)
{
    CcObject o;
    EXPECT_EQ(CC_TYPE_OBJECT, o.GetType());
    EXPECT_STREQ("", o.GetNamePtr());
    EXPECT_EQ(0, o.GetUseCount());
    // A count of 0 cannot go lower: the call fails and the count stays 0 instead of turning
    // negative.
    EXPECT_EQ(CC_ERROR, o.DecUseCount());
    EXPECT_EQ(0, o.GetUseCount());
    EXPECT_EQ(CC_OK, o.IncUseCount());
    EXPECT_EQ(CC_OK, o.IncUseCount());
    EXPECT_EQ(2, o.GetUseCount());
    EXPECT_EQ(CC_OK, o.DecUseCount());
    EXPECT_EQ(1, o.GetUseCount());
    // An id of the caller's own, such as 42, is accepted and replaces the one set at construction.
    EXPECT_EQ(CC_OK, o.SetType(42));
    EXPECT_EQ(42, o.GetType());
    // The root has no body to transfer and answers CC_ERROR, where a property bag gives
    // CC_ERR_NULLARG for a null stream.
    EXPECT_EQ(CC_ERROR, o.ReadFrom(nullptr));
    EXPECT_EQ(CC_ERROR, o.WriteTo(nullptr));
    char buffer[64];
    EXPECT_EQ(CC_ERROR, o.GetClassName(buffer, sizeof(buffer)));
}

TEST(CcObjectTest, TypeIdsAndClassNamesOfTheCoreClasses)
{
    struct Case {
        std::unique_ptr<CcObject> object;
        int type;
        const char* className;   // nullptr: the class has none
    };
    Case cases[] = {
        {std::make_unique<CcObject>(), CC_TYPE_OBJECT, nullptr},
        {std::make_unique<CcPropertyBag>(), CC_TYPE_OBJECT, "CcPropertyBag"},
        {std::make_unique<CcList>(), CC_TYPE_LIST, "CcList"},
        {std::make_unique<CcCalibration>(), CC_TYPE_CALIBRATION, nullptr},
        {std::make_unique<CcNumber>(), CC_TYPE_NUMBER, nullptr},
        {std::make_unique<CcString>(), CC_TYPE_STRING, nullptr},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.type, c.object->GetType());
        char buffer[64] = "unchanged";
        if (!c.className) {
            EXPECT_EQ(CC_ERROR, c.object->GetClassName(buffer, sizeof(buffer)));
            EXPECT_STREQ("unchanged", buffer);
            continue;
        }
        // With len bytes the NUL has no room, so the call fails. For "CcList" that means 6 fails
        // and 7 works.
        int len = static_cast<int>(std::strlen(c.className));
        EXPECT_EQ(CC_ERROR, c.object->GetClassName(buffer, len)) << c.className;
        EXPECT_STREQ("unchanged", buffer);
        EXPECT_EQ(CC_OK, c.object->GetClassName(buffer, len + 1));
        EXPECT_STREQ(c.className, buffer);
    }
}

TEST(CcStringTest, TextIsEmptyThenKeepsAtMost259Characters)
{
    CcString s;
    EXPECT_STREQ("", s.GetText());
    std::string text(300, 'q');
    // A repeating alphabet shows where the cut falls: the last character kept, at index 258, is
    // 'y', and the 'z' at 259 is dropped.
    for (int i = 0; i < 300; ++i) text[i] = static_cast<char>('a' + i % 26);
    EXPECT_EQ(CC_OK, s.SetText(text.c_str()));
    EXPECT_EQ(text.substr(0, 259), s.GetText());
    EXPECT_EQ(CC_OK, s.SetText("short"));
    EXPECT_STREQ("short", s.GetText());
    EXPECT_EQ(CC_ERROR, s.SetText(nullptr));
    EXPECT_STREQ("short", s.GetText());
}

TEST(CcNumberTest, HoldsAFloat)
{
    CcNumber n;
    EXPECT_EQ(0.0f, n.GetValue());
    // -2.5 has an exact binary form, so it can be compared without a tolerance.
    EXPECT_EQ(CC_OK, n.SetValue(-2.5f));
    EXPECT_EQ(-2.5f, n.GetValue());
}

TEST(CcObjectTest, DerivedObjectsAreDeletedThroughTheRoot)
{
    // The virtual destructor frees what a derived class owns (the bag's
    // table and data block are operator new allocations).
    int64_t before = LiveAllocations();
    CcObject* objects[] = {new CcList, new CcPropertyBag, new CcCalibration, new CcString, new CcNumber};
    // Five objects plus the bag's table and data block make 7. The check is a lower bound, so a
    // class may allocate more.
    EXPECT_GE(LiveAllocations() - before, 7);
    for (CcObject* o : objects) delete o;
    EXPECT_EQ(before, LiveAllocations());
}
