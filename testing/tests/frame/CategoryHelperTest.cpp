// The category helper against the platform's component categories manager,
// with a category of its own so the plug-ins' category is never touched.
#include <gtest/gtest.h>
#include "CategoryHelper.h"

namespace {
// {6E1C4F0A-94B2-4C55-9A7E-2D3B5C8A1F01}
const GUID kTestCat = {0x6E1C4F0A, 0x94B2, 0x4C55, {0x9A, 0x7E, 0x2D, 0x3B, 0x5C, 0x8A, 0x1F, 0x01}};
// The registry paths in the tests spell these ids out as text, so a change here must be made there
// as well.
const CLSID kClassA = {0x6E1C4F0A, 0x94B2, 0x4C55, {0x9A, 0x7E, 0x2D, 0x3B, 0x5C, 0x8A, 0x1F, 0x02}};
const CLSID kClassB = {0x6E1C4F0A, 0x94B2, 0x4C55, {0x9A, 0x7E, 0x2D, 0x3B, 0x5C, 0x8A, 0x1F, 0x03}};

struct CategoryHelperTest : ::testing::Test {
    // Each helper is a local of its test body, so it is destroyed before TearDown leaves COM.
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override { CoUninitialize(); }
};
}  // namespace

TEST_F(CategoryHelperTest, EveryOperationNeedsCreateFirst)
{
    CCategoryHelper h;
    CLSID out[2];
    // The helper reports 0 for success and -1 for failure, not an HRESULT. GetClasses differs: on
    // success it returns the number of classes it wrote.
    EXPECT_EQ(h.RegisterCategory(kTestCat, "x"), -1);
    EXPECT_EQ(h.UnregisterCategory(kTestCat), -1);
    EXPECT_EQ(h.CategoryExists(kTestCat), -1);
    EXPECT_EQ(h.SetCategory(kTestCat), -1);
    EXPECT_EQ(h.RegisterImplementation(kClassA), -1);
    EXPECT_EQ(h.UnregisterImplementation(kClassA), -1);
    EXPECT_EQ(h.GetClasses(out, 2), -1);
}

TEST_F(CategoryHelperTest, RegistersListsAndRemoves)
{
    CCategoryHelper h;
    ASSERT_EQ(h.Create(), 0);
    ASSERT_EQ(h.Create(), 0);  // a second Create replaces the pointers it holds
    CLSID out[4];
    EXPECT_EQ(h.GetClasses(out, 4), -1);  // no category chosen yet
    ASSERT_EQ(h.RegisterCategory(kTestCat, "KV helper test category"), 0);
    EXPECT_EQ(h.CategoryExists(kTestCat), 0);
    EXPECT_EQ(h.GetClasses(nullptr, 4), -1);

    // Implementations need the class key to exist for the manager to list them.
    HKEY k;
    // Only the key's existence matters, so the handle is closed at once.
    RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{6E1C4F0A-94B2-4C55-9A7E-2D3B5C8A1F02}", &k);
    RegCloseKey(k);
    RegCreateKeyA(HKEY_CLASSES_ROOT, "CLSID\\{6E1C4F0A-94B2-4C55-9A7E-2D3B5C8A1F03}", &k);
    RegCloseKey(k);
    ASSERT_EQ(h.RegisterImplementation(kClassA), 0);
    ASSERT_EQ(h.RegisterImplementation(kClassB), 0);
    EXPECT_EQ(h.GetClasses(out, 4), 2);
    // Two classes are registered, but the result is capped by the room in the array: it is the
    // count written, not the total.
    EXPECT_EQ(h.GetClasses(out, 1), 1);
    ASSERT_EQ(h.UnregisterImplementation(kClassA), 0);
    ASSERT_EQ(h.GetClasses(out, 4), 1);
    // Checking the id, and not just the count, shows that the right one of the two was removed.
    EXPECT_TRUE(IsEqualCLSID(out[0], kClassB));
    ASSERT_EQ(h.UnregisterImplementation(kClassB), 0);

    ASSERT_EQ(h.UnregisterCategory(kTestCat), 0);
    EXPECT_EQ(h.CategoryExists(kTestCat), -1);
    EXPECT_EQ(h.GetClasses(out, 4), -1);  // the CATID-set flag went with it
    // The class keys go last, since the listings above depend on them.
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{6E1C4F0A-94B2-4C55-9A7E-2D3B5C8A1F02}");
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "CLSID\\{6E1C4F0A-94B2-4C55-9A7E-2D3B5C8A1F03}");
}

TEST_F(CategoryHelperTest, LongDescriptionIsCutToTheRecord)
{
    CCategoryHelper h;
    ASSERT_EQ(h.Create(), 0);
    std::string desc(300, 'd');
    ASSERT_EQ(h.RegisterCategory(kTestCat, desc.c_str()), 0);
    char value[512] = {};
    HKEY k;
    // The helper offers no way to read a description back, at least none used here, so the test
    // looks at the manager's own registry record.
    ASSERT_EQ(RegOpenKeyA(HKEY_CLASSES_ROOT, "Component Categories\\{6E1C4F0A-94B2-4C55-9A7E-2D3B5C8A1F01}", &k), 0);
    DWORD type = 0, cb = sizeof(value);
    RegQueryValueExA(k, "800", nullptr, &type, reinterpret_cast<BYTE*>(value), &cb);
    RegCloseKey(k);
    // The category record holds 128 characters, so 127 of the 300 remain beside the terminator.
    EXPECT_EQ(std::string(value), std::string(127, 'd'));
    // Removes the category again, so that a later run starts without it.
    EXPECT_EQ(h.UnregisterCategory(kTestCat), 0);
}
