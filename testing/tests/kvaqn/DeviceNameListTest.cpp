// The board list: growth by ten slots, copies of the names, the padded and
// possibly unterminated copy-out, and the refusals.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "CDeviceNameList.h"

// Exercises the list through its public calls: adding names until the capacity steps up, reading
// them back into caller buffers, and passing arguments it must refuse. Buffers are filled with 'x'
// beforehand, so the comparisons also show which bytes GetName left alone.
TEST(DeviceNameList, GrowsByTenSlotsAndKeepsEveryName)
{
    CDeviceNameList list;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    std::string name;
    for (int i = 0; i < 21; ++i) {
        name = "KV-" + std::to_string(i);
        ASSERT_EQ(list.Add(name.c_str()), 0);
        // Capacity steps up only when an Add finds the slots full: the tenth name (i = 9) still
        // fits in 10, the eleventh makes it 20.
        const long expected = i < 10 ? 10 : i < 20 ? 20 : 30;
        EXPECT_EQ(list.GetCapacity(), expected) << i;
    }
    EXPECT_EQ(list.GetCount(), 21);
    // The list keeps copies: changing the caller's text changes nothing.
    name[0] = 'X';
    char out[16];
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(list.GetName(i, out, sizeof(out)), 0);
        EXPECT_EQ(std::string(out), "KV-" + std::to_string(i));
    }
    // Grow adds to the capacity, 30 + 5 = 35, and leaves the count alone.
    EXPECT_EQ(list.Grow(5), 0);
    EXPECT_EQ(list.GetCapacity(), 35);
    EXPECT_EQ(list.GetCount(), 21);
    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_EQ(list.GetName(0, out, sizeof(out)), -1);
    EXPECT_EQ(list.Add("again"), 0);
    EXPECT_EQ(list.GetCapacity(), 10);
}

TEST(DeviceNameList, CopyOutPadsShortNamesAndCutsLongOnesUnterminated)
{
    CDeviceNameList list;
    ASSERT_EQ(list.Add("AB"), 0);
    ASSERT_EQ(list.Add("ABCDEFGH"), 0);

    char buffer[8];
    memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(list.GetName(0, buffer, 6), 0);
    // The explicit length 8 keeps the embedded zeros in the comparison. "AB" in a size of 6 gives
    // four zeros, and the two bytes beyond the size stay 'x'.
    EXPECT_EQ(std::string(buffer, 8), std::string("AB\0\0\0\0xx", 8));

    memset(buffer, 'x', sizeof(buffer));
    ASSERT_EQ(list.GetName(1, buffer, 5), 0);
    EXPECT_EQ(std::string(buffer, 8), std::string("ABCDExxx", 8));

    memset(buffer, 'x', sizeof(buffer));
    // A name that exactly fills the size is copied whole, with no room for a terminating zero.
    ASSERT_EQ(list.GetName(1, buffer, 8), 0);
    EXPECT_EQ(std::string(buffer, 8), std::string("ABCDEFGH", 8));
}

TEST(DeviceNameList, RefusesBadArguments)
{
    CDeviceNameList list;
    ASSERT_EQ(list.Add("AB"), 0);
    char buffer[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(list.Add(nullptr), E_POINTER);
    EXPECT_EQ(list.GetName(0, nullptr, 4), -1);
    EXPECT_EQ(list.GetName(0, buffer, 0), -1);
    EXPECT_EQ(list.GetName(-1, buffer, 4), -1);
    // With one name stored, index 1 is the first one out of range.
    EXPECT_EQ(list.GetName(1, buffer, 4), -1);
    EXPECT_EQ(std::string(buffer, 4), "xxxx");
    EXPECT_EQ(list.Grow(0), -1);
    EXPECT_EQ(list.Grow(-3), -1);
    // The capacity is still the 10 slots from the first Add, so a refused Grow changed nothing.
    EXPECT_EQ(list.GetCapacity(), 10);
    EXPECT_EQ(list.GetCount(), 1);
}
