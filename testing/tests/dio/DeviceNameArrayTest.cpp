// The growable device-name array shared by the plug-ins.
#include <gtest/gtest.h>
#include "DeviceNameArray.h"
#include <cwchar>

TEST(DeviceNameArray, GrowsToOneThenDoublesAndKeepsCopies)
{
    DEVICE_NAME_ARRAY a;
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    // The first append makes room for one name, and an append into a full array doubles the room.
    // The fifth name therefore takes the capacity from 4 to 8, and the ninth from 8 to 16.
    const long expectedCapacity[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    wchar_t name[16];
    for (int i = 0; i < 9; ++i) {
        swprintf(name, 16, L"Board %d", i);
        ASSERT_TRUE(a.Append(name));
        EXPECT_EQ(a.count, i + 1);
        EXPECT_EQ(a.capacity, expectedCapacity[i]);
    }
    // Each item is an own copy: the source buffer is gone from it.
    wcscpy(name, L"changed");
    for (long i = 0; i < 9; ++i) {
        wchar_t want[16];
        swprintf(want, 16, L"Board %ld", i);
        ASSERT_NE(a.At(i), nullptr);
        EXPECT_STREQ(a.At(i), want);
        // EXPECT_STREQ reads only up to the terminator, so the length stored with the BSTR is
        // checked on its own.
        EXPECT_EQ(SysStringLen(a.At(i)), wcslen(want));
    }
    // One below the first index and one past the last both give null instead of an item.
    EXPECT_EQ(a.At(-1), nullptr);
    EXPECT_EQ(a.At(9), nullptr);
    a.Free();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.capacity, 0);
    EXPECT_EQ(a.items, nullptr);
    // Usable again after Free.
    EXPECT_TRUE(a.Append(L"again"));
    EXPECT_EQ(a.capacity, 1);
}

TEST(DeviceNameArray, LengthLimitedAndNullNames)
{
    DEVICE_NAME_ARRAY a;
    EXPECT_FALSE(a.Append(nullptr));
    EXPECT_EQ(a.count, 0);
    // The length counts characters and cuts the source, and the copy still gets its own
    // terminator.
    ASSERT_TRUE(a.Append(L"ABCDEF", 3));
    EXPECT_STREQ(a.At(0), L"ABC");
    EXPECT_EQ(SysStringLen(a.At(0)), 3u);
    ASSERT_TRUE(a.Append(L""));
    EXPECT_EQ(SysStringLen(a.At(1)), 0u);
}
