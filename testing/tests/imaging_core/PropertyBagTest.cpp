// Property bag: typed items, growth of table and data block, stream body.
#include <gtest/gtest.h>
#include "CcPropertyBag.h"
#include "VectorStream.h"
#include <string>
#include <vector>

namespace {

// Exposes the capacities the growth rules act on.
class PeekBag : public CcPropertyBag {
public:
    // ItemCapacity counts items, while DataCapacity and DataUsed count bytes. All three read
    // members of the base class directly, so renaming those breaks the tests here.
    int ItemCapacity() const { return m_itemCapacity; }
    int DataCapacity() const { return m_dataCapacity; }
    int DataUsed() const { return m_dataUsed; }
};

// Appends the four bytes as they lie in memory, so the byte order is that of the machine running
// the test.
void PutInt32(std::vector<uint8_t>& v, int32_t x)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&x);
    v.insert(v.end(), p, p + 4);
}

// A bag body with one item record (name, type, offset, length) and data.
std::vector<uint8_t> BodyWithItem(const char* name, int32_t type, int32_t offset, int32_t length,
                                  const std::vector<uint8_t>& data, int32_t dataLength)
{
    std::vector<uint8_t> v;
    PutInt32(v, 1);
    CcPropertyItem item;
    // Clearing the item first fills the rest of the name field with NULs and leaves no random
    // bytes in the body.
    std::memset(&item, 0, sizeof(item));
    // Copies at most the size of the field. A name that fills it completely ends up without a NUL,
    // as a damaged stream might hold it.
    std::memcpy(item.name, name, std::strlen(name) < sizeof(item.name) ? std::strlen(name) : sizeof(item.name));
    item.type = type;
    item.offset = offset;
    item.length = length;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(&item);
    v.insert(v.end(), p, p + sizeof(item));
    // The stated length is separate from the data, so a case can promise 4 bytes and deliver 2.
    PutInt32(v, dataLength);
    v.insert(v.end(), data.begin(), data.end());
    return v;
}

} // namespace

TEST(CcPropertyBagTest, NewBagCapacities)
{
    PeekBag bag;
    EXPECT_EQ(CC_TYPE_OBJECT, bag.GetType());
    EXPECT_EQ(20, bag.ItemCapacity());
    EXPECT_EQ(100000, bag.DataCapacity());
    EXPECT_EQ(0, bag.GetCount());
}

TEST(CcPropertyBagTest, TwentyFirstItemGrowsTheTableBy20)
{
    PeekBag bag;
    for (int i = 0; i < 21; ++i) {
        ASSERT_EQ(CC_OK, bag.AddInt(("k" + std::to_string(i)).c_str(), i * 3));
        // Items 0 to 19 fit the first table. Adding item 20 raises the capacity from 20 to 40.
        EXPECT_EQ(i < 20 ? 20 : 40, bag.ItemCapacity()) << i;
    }
    for (int i = 0; i < 21; ++i) {
        int v = -1;
        EXPECT_EQ(CC_OK, bag.GetInt(("k" + std::to_string(i)).c_str(), &v));
        EXPECT_EQ(i * 3, v);
    }
}

TEST(CcPropertyBagTest, DataBlockGrowsWhenTheValueReachesTheCapacity)
{
    // The block grows as soon as the used bytes plus the new value reach the capacity, not just
    // when they pass it: 99999 + 1 = 100000 already grows. It grows by 100000 or by the value's
    // length, whichever is larger, so 150000 bytes added to a block of 100000 give 250000. After
    // 250000 bytes the capacity is 350000, and 10 more fit.
    struct Case {
        std::vector<int> lengths;
        std::vector<int> capacities;   // after each add
    } cases[] = {
        {{99999, 1}, {100000, 200000}},
        {{100000}, {200000}},
        {{99999, 150000}, {100000, 250000}},
        {{250000, 10}, {350000, 350000}},
    };
    for (const Case& c : cases) {
        PeekBag bag;
        std::vector<std::vector<uint8_t>> values;
        for (size_t i = 0; i < c.lengths.size(); ++i) {
            values.emplace_back(c.lengths[i]);
            // The pattern depends on both the position and the item, so bytes that were shifted or
            // taken from the other value would show up.
            for (size_t j = 0; j < values.back().size(); ++j) values.back()[j] = static_cast<uint8_t>(j * 7 + i);
            std::string name = "v" + std::to_string(i);
            ASSERT_EQ(CC_OK, bag.AddBinary(name.c_str(), values.back().data(), c.lengths[i]));
            EXPECT_EQ(c.capacities[i], bag.DataCapacity()) << "add " << i << " of " << c.lengths[0];
        }
        for (size_t i = 0; i < values.size(); ++i) {
            std::vector<uint8_t> out(values[i].size());
            std::string name = "v" + std::to_string(i);
            ASSERT_EQ(CC_OK, bag.GetBinary(name.c_str(), out.data(), static_cast<int>(out.size())));
            EXPECT_EQ(values[i], out) << "values survive the growth";
        }
    }
}

TEST(CcPropertyBagTest, ArgumentAndLookupErrors)
{
    CcPropertyBag bag;
    int x = 5;
    char buffer[8];
    // The name field has 260 bytes with its NUL. The 260 characters are refused, and the 259 left
    // by substr(1) are accepted.
    std::string longName(260, 'n');
    EXPECT_EQ(CC_ERR_NULLARG, bag.AddItem(nullptr, CC_PROP_INT, &x, 4));
    EXPECT_EQ(CC_ERR_NULLARG, bag.AddItem("a", CC_PROP_INT, nullptr, 4));
    EXPECT_EQ(CC_ERR_LENGTH, bag.AddItem("a", CC_PROP_INT, &x, 0));
    EXPECT_EQ(CC_ERR_LENGTH, bag.AddItem("a", CC_PROP_INT, &x, -4));
    EXPECT_EQ(CC_ERR_LENGTH, bag.AddItem(longName.c_str(), CC_PROP_INT, &x, 4));
    EXPECT_EQ(CC_OK, bag.AddItem(longName.substr(1).c_str(), CC_PROP_INT, &x, 4));
    EXPECT_EQ(CC_ERR_NULLARG, bag.AddString("a", nullptr));
    EXPECT_EQ(CC_ERR_NULLARG, bag.AddString(nullptr, "t"));
    // Of all the adds above only the one with 259 characters succeeded, so a refused add leaves no
    // item behind.
    EXPECT_EQ(1, bag.GetCount());

    ASSERT_EQ(CC_OK, bag.AddInt("i", 7));
    EXPECT_EQ(CC_ERR_NULLARG, bag.GetItem(nullptr, CC_PROP_INT, buffer, 4));
    EXPECT_EQ(CC_ERR_NULLARG, bag.GetItem("i", CC_PROP_INT, nullptr, 4));
    EXPECT_EQ(CC_ERR_LENGTH, bag.GetItem("i", CC_PROP_INT, buffer, 0));
    // The stored int has 4 bytes. A buffer of 3 is refused outright and not filled in part.
    EXPECT_EQ(CC_ERR_MISMATCH, bag.GetItem("i", CC_PROP_INT, buffer, 3));
    EXPECT_EQ(CC_ERR_NOTFOUND, bag.GetItem("I", CC_PROP_INT, buffer, 4)) << "names are case-sensitive";
    DWORD d = 0;
    EXPECT_EQ(CC_ERR_NOTFOUND, bag.GetDword("i", &d)) << "an int is not a dword";
    // No item "s" exists, yet the answer is not CC_ERR_NOTFOUND, so the arguments are checked
    // before the lookup.
    EXPECT_EQ(CC_ERR_NULLARG, bag.GetString("s", nullptr, 4));
}

TEST(CcPropertyBagTest, TypedValuesAndFirstOfDuplicates)
{
    CcPropertyBag bag;
    // Adding a name again does not replace the old item. A lookup takes the first item whose name
    // and type both match, so GetInt finds -12 and never 99, while GetDword passes over both ints.
    ASSERT_EQ(CC_OK, bag.AddInt("n", -12));
    ASSERT_EQ(CC_OK, bag.AddInt("n", 99));
    ASSERT_EQ(CC_OK, bag.AddDword("n", 0xFFFFFFF0u));
    ASSERT_EQ(CC_OK, bag.AddValue32("f", 1.5f));
    ASSERT_EQ(CC_OK, bag.AddValue64("g", -0.25));
    ASSERT_EQ(CC_OK, bag.AddString("s", "hello"));
    int i = 0;
    DWORD d = 0;
    float f = 0;
    double g = 0;
    EXPECT_EQ(CC_OK, bag.GetInt("n", &i));
    EXPECT_EQ(-12, i) << "the first item of a name and type";
    EXPECT_EQ(CC_OK, bag.GetDword("n", &d));
    EXPECT_EQ(0xFFFFFFF0u, d);
    EXPECT_EQ(CC_OK, bag.GetValue32("f", &f));
    EXPECT_EQ(1.5f, f);
    EXPECT_EQ(CC_OK, bag.GetValue64("g", &g));
    EXPECT_EQ(-0.25, g);
    // "hello" and its NUL need exactly 6 bytes.
    char text[6];
    EXPECT_EQ(CC_OK, bag.GetString("s", text, sizeof(text)));
    EXPECT_STREQ("hello", text);
}

TEST(CcPropertyBagTest, GetStringTooShortLeavesZeros)
{
    CcPropertyBag bag;
    ASSERT_EQ(CC_OK, bag.AddString("s", "hello"));
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    // The stored length is 6 with the NUL, so 5 is too short. The buffer is cleared before the
    // failure, so the caller is left with an empty string and not with old text.
    EXPECT_EQ(CC_ERR_MISMATCH, bag.GetString("s", buffer, 5));
    for (int i = 0; i < 5; ++i) EXPECT_EQ(0, buffer[i]) << i;
    EXPECT_EQ('x', buffer[5]) << "only length bytes are touched";
}

TEST(CcPropertyBagTest, GetBinaryCopiesOnlyTheStoredBytes)
{
    CcPropertyBag bag;
    const uint8_t data[3] = {1, 2, 3};
    ASSERT_EQ(CC_OK, bag.AddBinary("b", data, 3));
    // A buffer larger than the value is allowed. The bytes behind the value keep their 9s, because
    // GetBinary, unlike GetString, does not clear the buffer first.
    uint8_t out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(CC_OK, bag.GetBinary("b", out, 6));
    const uint8_t expected[6] = {1, 2, 3, 9, 9, 9};
    EXPECT_EQ(0, std::memcmp(expected, out, 6));
}

TEST(CcPropertyBagTest, WriteAndReadBackAnswersTheSame)
{
    PeekBag bag;
    std::vector<uint8_t> blob(300);
    // The values run down from 255 to 0 and start again at 255 for index 256, so all byte values
    // occur in the blob.
    for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(255 - i);
    ASSERT_EQ(CC_OK, bag.AddInt("CcList::iCurrentObject", 3));
    ASSERT_EQ(CC_OK, bag.AddDword("size", 123456));
    ASSERT_EQ(CC_OK, bag.AddString("IMAGE_NAME", "picture"));
    ASSERT_EQ(CC_OK, bag.AddBinary("blob", blob.data(), 300));
    VectorStream s;
    ASSERT_EQ(CC_OK, bag.WriteTo(&s));
    // The count takes 4 bytes, four items 4 * 272, the data length 4, then the values follow: int
    // 4, dword 4, "picture" with its NUL 8 and the blob 300. That makes 1412.
    EXPECT_EQ(4 + 4 * 272 + 4 + 4 + 4 + 8 + 300u, s.bytes.size());

    PeekBag back;
    // An item already in the bag shows that ReadFrom replaces the contents and does not add to
    // them.
    ASSERT_EQ(CC_OK, back.AddInt("old", 1));
    ASSERT_EQ(CC_OK, back.ReadFrom(&s));
    EXPECT_EQ(s.bytes.size(), s.pos);
    EXPECT_EQ(4, back.GetCount());
    int i = 0;
    DWORD d = 0;
    char text[16];
    std::vector<uint8_t> out(300);
    EXPECT_EQ(CC_ERR_NOTFOUND, back.GetInt("old", &i)) << "reading replaces the items";
    EXPECT_EQ(CC_OK, back.GetInt("CcList::iCurrentObject", &i));
    EXPECT_EQ(3, i);
    EXPECT_EQ(CC_OK, back.GetDword("size", &d));
    EXPECT_EQ(123456u, d);
    EXPECT_EQ(CC_OK, back.GetString("IMAGE_NAME", text, sizeof(text)));
    EXPECT_STREQ("picture", text);
    EXPECT_EQ(CC_OK, back.GetBinary("blob", out.data(), 300));
    EXPECT_EQ(blob, out);

    // The table and data block are exactly full: the next add grows both.
    EXPECT_EQ(4, back.ItemCapacity());
    EXPECT_EQ(back.DataUsed(), back.DataCapacity());
    ASSERT_EQ(CC_OK, back.AddInt("more", 5));
    // The table grows by its step of 20 from the 4 items read, not back to a multiple of 20.
    EXPECT_EQ(24, back.ItemCapacity());
    // The data read took 316 bytes. The new int makes DataUsed 320, so subtracting 4 gives the old
    // capacity, and the block grows to 100316.
    EXPECT_EQ(back.DataUsed() - 4 + 100000, back.DataCapacity());
}

TEST(CcPropertyBagTest, EmptyBodyGivesAnEmptyUsableBag)
{
    // Eight zero bytes are an item count of 0 and a data length of 0. Both capacities become 0, so
    // the next add has to grow from nothing.
    VectorStream s({0, 0, 0, 0, 0, 0, 0, 0});
    PeekBag bag;
    ASSERT_EQ(CC_OK, bag.ReadFrom(&s));
    EXPECT_EQ(0, bag.GetCount());
    EXPECT_EQ(0, bag.ItemCapacity());
    EXPECT_EQ(0, bag.DataCapacity());
    ASSERT_EQ(CC_OK, bag.AddInt("x", 4));
    EXPECT_EQ(20, bag.ItemCapacity());
    EXPECT_EQ(100000, bag.DataCapacity());
    EXPECT_EQ(CC_ERR_NULLARG, bag.ReadFrom(nullptr));
    EXPECT_EQ(CC_ERR_NULLARG, bag.WriteTo(nullptr));
}

TEST(CcPropertyBagTest, MalformedBodiesFailAndLeaveAnEmptyBag)
{
    std::vector<uint8_t> four = {1, 2, 3, 4};
    std::vector<uint8_t> negativeCount;
    PutInt32(negativeCount, -1);
    PutInt32(negativeCount, 0);
    std::vector<uint8_t> hugeCount;
    // Such a count would need a table of 2147483647 * 272 bytes, a product that does not fit in 32
    // bits.
    PutInt32(hugeCount, 0x7FFFFFFF);
    PutInt32(hugeCount, 0);
    std::vector<uint8_t> negativeData;
    PutInt32(negativeData, 0);
    PutInt32(negativeData, -5);
    std::vector<uint8_t> hugeData;
    PutInt32(hugeData, 0);
    PutInt32(hugeData, 0x7FFFFFF0);
    // An item is valid only if its offset is not negative, its length is above zero and both
    // together stay within the data. Offset 1 with length 4 ends at 5, past the 4 bytes present.
    // With offset 0x7FFFFFFF the sum passes the largest 32-bit int, so a plain signed addition
    // could turn negative and seem to fit.
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    } cases[] = {
        {"no bytes", {}},
        {"count only", {1, 0, 0, 0}},
        {"negative count", negativeCount},
        {"count beyond the stream", hugeCount},
        {"negative data length", negativeData},
        {"data length beyond the stream", hugeData},
        {"item past the data", BodyWithItem("a", CC_PROP_INT, 1, 4, four, 4)},
        {"negative offset", BodyWithItem("a", CC_PROP_INT, -1, 4, four, 4)},
        {"zero length", BodyWithItem("a", CC_PROP_INT, 0, 0, four, 4)},
        {"offset plus length overflows", BodyWithItem("a", CC_PROP_INT, 0x7FFFFFFF, 4, four, 4)},
        {"data cut short", BodyWithItem("a", CC_PROP_INT, 0, 4, {1, 2}, 4)},
    };
    for (const Case& c : cases) {
        PeekBag bag;
        // The bag starts with an item so that the count of 0 below proves a failed read drops the
        // old contents as well.
        ASSERT_EQ(CC_OK, bag.AddInt("before", 1));
        VectorStream s(c.body);
        EXPECT_LT(bag.ReadFrom(&s), 0) << c.what;
        EXPECT_EQ(0, bag.GetCount()) << c.what;
        // The capacity must not be smaller than the count after a failure, and the next add must
        // work, so the bag stays usable.
        EXPECT_LE(bag.GetCount(), bag.ItemCapacity());
        EXPECT_EQ(CC_OK, bag.AddInt("after", 2)) << c.what;
        int v = 0;
        EXPECT_EQ(CC_OK, bag.GetInt("after", &v));
        EXPECT_EQ(2, v);
    }
}

TEST(CcPropertyBagTest, UnterminatedNameFromAStreamIsCutAtItsField)
{
    std::vector<uint8_t> body = BodyWithItem("", CC_PROP_INT, 0, 4, {7, 0, 0, 0}, 4);
    // The name field starts behind the 4-byte count. Filling all 260 bytes removes its NUL, and
    // the item's type follows directly. The reader has to end the name within the field, which
    // leaves 259 characters to look it up by.
    std::memset(body.data() + 4, 'z', 260);
    VectorStream s(body);
    CcPropertyBag bag;
    ASSERT_EQ(CC_OK, bag.ReadFrom(&s));
    int v = 0;
    std::string name(259, 'z');
    EXPECT_EQ(CC_OK, bag.GetInt(name.c_str(), &v));
    EXPECT_EQ(7, v);
}

TEST(CcPropertyBagTest, WriteFailuresAreReported)
{
    CcPropertyBag bag;
    ASSERT_EQ(CC_OK, bag.AddString("s", "text"));
    ASSERT_EQ(CC_OK, bag.AddInt("i", 1));
    // The count, two items, the data length, "text" with its NUL and the int add up to 561 bytes.
    size_t full = 4 + 2 * 272 + 4 + 5 + 4;
    // The limits stop the write before and inside the count, right after it, inside the table,
    // before the data length at 548, before the values at 552 and one byte before the end.
    for (size_t limit : {size_t(0), size_t(3), size_t(4), size_t(100), size_t(4 + 544), size_t(4 + 544 + 4), full - 1}) {
        VectorStream s;
        s.writeLimit = static_cast<int64_t>(limit);
        EXPECT_LT(bag.WriteTo(&s), 0) << limit;
    }
    VectorStream s;
    // A limit of exactly the full size succeeds, which shows that the failures above come from the
    // missing bytes alone.
    s.writeLimit = static_cast<int64_t>(full);
    EXPECT_EQ(CC_OK, bag.WriteTo(&s));
}
