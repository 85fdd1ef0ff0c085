// Object list: cursors, growth, ownership, messages and its stream body.
#include <gtest/gtest.h>
#include "CcList.h"
#include "CcPropertyBag.h"
#include "MessageBoxRecorder.h"
#include "RecordBuilder.h"
#include "VectorStream.h"
#include <climits>
#include <string>
#include <vector>

using namespace records;

namespace {

// Counts its deletions.
class Tracked : public CcObject {
public:
    explicit Tracked(const char* name = "") { SetName(name); }
    // Runs when a list deletes the object through a CcObject pointer, which is how the tests see
    // ownership at work.
    ~Tracked() override { ++s_deleted; }
    // Shared by all tests in the file, so a test that counts deletions must set it to 0 first.
    static inline int s_deleted = 0;
};

// Opens up the array and its sizes to the tests. Slot does no range check and leaves the current
// index alone, unlike GetAt.
class PeekList : public CcList {
public:
    PeekList() = default;
    PeekList(int capacity, int step) : CcList(capacity, step) {}
    int Capacity() const { return m_capacity; }
    int GrowStep() const { return m_growStep; }
    CcObject* Slot(int i) const { return m_items[i]; }
};

// A list of n tracked objects named o0, o1, ...
void Fill(CcList& list, std::vector<Tracked*>& items, int n)
{
    // The items are allocated here and also kept in the vector. The caller deletes them, unless
    // the list was told to own its objects.
    for (int i = 0; i < n; ++i) {
        items.push_back(new Tracked(("o" + std::to_string(i)).c_str()));
        ASSERT_EQ(CC_OK, list.AddTail(items.back()));
    }
}

} // namespace

TEST(CcListTest, DefaultListGrowsAtTheHundredthItem)
{
    PeekList list;
    EXPECT_EQ(CC_TYPE_LIST, list.GetType());
    EXPECT_EQ(100, list.Capacity());
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_EQ(-1, list.GetSelectedIndex());
    // Sized once, so the addresses stored in the list stay valid. The vector is destroyed before
    // the list, which is fine because a list does not own its items by default.
    std::vector<Tracked> objects(151);
    for (int i = 0; i < 151; ++i) {
        ASSERT_EQ(CC_OK, list.AddTail(&objects[i]));
        // The array grows as soon as it is full, not when the next item arrives. Item 100 (i = 99)
        // takes it from 100 to 150, and item 150 (i = 149) to 200.
        int expected = i < 99 ? 100 : i < 149 ? 150 : 200;
        EXPECT_EQ(expected, list.Capacity()) << "after item " << i + 1;
    }
    for (int i = 0; i < 151; ++i) EXPECT_EQ(&objects[i], list.GetAt(i));
}

TEST(CcListTest, GrowStepOfZeroOrLessUsesTheDefault)
{
    struct Case {
        int capacity, step, expectedStep;
    } cases[] = {{4, 0, 50}, {4, -3, 50}, {4, 2, 2}, {0, 5, 5}};
    for (const Case& c : cases) {
        PeekList list(c.capacity, c.step);
        EXPECT_EQ(c.expectedStep, list.GrowStep());
        Tracked a, b, d, e, f, g;
        for (CcObject* o : {&a, &b, &d, &e, &f, &g}) ASSERT_EQ(CC_OK, list.AddTail(o));
        EXPECT_EQ(6, list.GetCount());
        // Strictly greater, because a full array grows at once. With capacity 4 and step 2, the
        // fourth item makes it 6 and the sixth makes it 8.
        EXPECT_GT(list.Capacity(), list.GetCount());
    }
}

TEST(CcListTest, Navigation)
{
    CcList list;
    EXPECT_EQ(nullptr, list.GetFirst());
    EXPECT_EQ(nullptr, list.GetLast());
    EXPECT_EQ(nullptr, list.GetNext());
    std::vector<Tracked*> items;
    Fill(list, items, 3);
    // AddTail moves the current index to the new item, so after three items it is 2.
    EXPECT_EQ(2, list.GetCurrentIndex());
    EXPECT_EQ(nullptr, list.GetNext()) << "no item after the last";
    EXPECT_EQ(2, list.GetCurrentIndex());
    EXPECT_EQ(items[1], list.GetPrev());
    EXPECT_EQ(items[0], list.GetPrev());
    EXPECT_EQ(nullptr, list.GetPrev());
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_EQ(items[2], list.GetLast());
    EXPECT_EQ(items[0], list.GetFirst());
    EXPECT_EQ(items[1], list.GetNext());
    // An index out of range gives null and leaves the current index where GetNext put it, at 1.
    EXPECT_EQ(nullptr, list.GetAt(3));
    EXPECT_EQ(nullptr, list.GetAt(-1));
    EXPECT_EQ(1, list.GetCurrentIndex());
    EXPECT_EQ(items[2], list.GetAt(2));
    EXPECT_EQ(items[1], list.FindByName("o1"));
    EXPECT_EQ(1, list.GetCurrentIndex());
    // The name comparison is case-sensitive, and a failed search does not move the current index.
    EXPECT_EQ(nullptr, list.FindByName("O1"));
    EXPECT_EQ(1, list.GetCurrentIndex());
    EXPECT_EQ(nullptr, list.GetSelected());
    ASSERT_EQ(CC_OK, list.Select(2));
    EXPECT_EQ(2, list.GetCurrentIndex());
    // Moves only the current index. The selection is kept apart from it, and GetSelected then
    // brings the current index back to 2.
    list.GetFirst();
    EXPECT_EQ(items[2], list.GetSelected());
    EXPECT_EQ(2, list.GetCurrentIndex());
    // The list does not own these objects. It still holds the dead pointers until it goes out of
    // scope, so it must not be used after this loop.
    for (Tracked* t : items) delete t;
}

TEST(CcListTest, InsertionMovesItemsAndSelection)
{
    CcList list;
    std::vector<Tracked*> items;
    Fill(list, items, 4);
    ASSERT_EQ(CC_OK, list.Select(2));
    Tracked head("head");
    // All items move up one place, so the selection goes from 2 to 3 to stay on o2, while the
    // current index goes to the new head.
    ASSERT_EQ(CC_OK, list.AddHead(&head));
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_EQ(3, list.GetSelectedIndex()) << "the selection follows its object";
    EXPECT_EQ(items[2], list.GetSelected());

    Tracked mid("mid");
    EXPECT_EQ(CC_ERROR, list.InsertAt(&mid, 5)) << "index = count is for AddTail";
    EXPECT_EQ(CC_ERROR, list.InsertAt(&mid, -1));
    // Inserting right at the selected index pushes the selected object from 3 to 4. The order is
    // now head, o0, o1, mid, o2, o3.
    ASSERT_EQ(CC_OK, list.InsertAt(&mid, 3));
    EXPECT_EQ(3, list.GetCurrentIndex());
    EXPECT_EQ(4, list.GetSelectedIndex());
    EXPECT_EQ(&mid, list.GetAt(3));
    EXPECT_EQ(items[2], list.GetAt(4));

    ASSERT_EQ(CC_OK, list.RemoveAt(0));
    EXPECT_EQ(3, list.GetSelectedIndex());
    list.GetAt(1);
    Tracked cur("cur");
    // Unlike AddHead and InsertAt, this call selects the new item: the selection jumps from o2 at
    // index 3 to cur at index 1. The list becomes o0, cur, o1, mid, o2, o3.
    ASSERT_EQ(CC_OK, list.InsertAtCurrent(&cur));
    EXPECT_EQ(1, list.GetCurrentIndex());
    EXPECT_EQ(1, list.GetSelectedIndex());
    EXPECT_EQ(&cur, list.GetSelected());
    EXPECT_EQ(items[0], list.GetAt(0));
    EXPECT_EQ(items[1], list.GetAt(2));
    for (Tracked* t : items) delete t;
}

TEST(CcListTest, RemovalMovesCurrentAndSelection)
{
    CcList list;
    std::vector<Tracked*> items;
    Fill(list, items, 5);
    ASSERT_EQ(CC_OK, list.Select(2));
    // The selection drops from 2 to 1 to stay on o2, and the current index goes to 0.
    ASSERT_EQ(CC_OK, list.RemoveHead());
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_EQ(1, list.GetSelectedIndex());
    // Nothing follows the removed item, so the current index falls back to the new last one, 2.
    ASSERT_EQ(CC_OK, list.RemoveAt(3));   // the last one: o4
    EXPECT_EQ(2, list.GetCurrentIndex());
    ASSERT_EQ(CC_OK, list.RemoveAt(0));   // o1
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_EQ(0, list.GetSelectedIndex());
    EXPECT_EQ(items[2], list.GetSelected());
    // Only o2 and o3 are left, so index 2 equals the count and is out of range.
    EXPECT_EQ(CC_ERROR, list.RemoveAt(2));
    // Takes out o2 and clears the selection, so the second call below has nothing to remove.
    ASSERT_EQ(CC_OK, list.RemoveSelected());
    EXPECT_EQ(-1, list.GetSelectedIndex());
    EXPECT_EQ(0, list.GetCurrentIndex());
    EXPECT_EQ(CC_ERROR, list.RemoveSelected());
    EXPECT_EQ(1, list.GetCount());
    EXPECT_EQ(items[3], list.GetAt(0));
    ASSERT_EQ(CC_OK, list.Select(0));
    ASSERT_EQ(CC_OK, list.RemoveAt(0));
    EXPECT_EQ(-1, list.GetSelectedIndex()) << "removing the selected item clears the selection";
    EXPECT_EQ(CC_ERROR, list.RemoveHead());
    EXPECT_EQ(CC_ERROR, list.RemoveTail());
    EXPECT_EQ(CC_ERROR, list.Select(0));
    // -1 means no selection and is accepted even by an empty list, whereas 0 is refused because
    // there is no item 0.
    EXPECT_EQ(CC_OK, list.Select(-1));
    for (Tracked* t : items) delete t;
}

TEST(CcListTest, RemoveTailEmptiesToCurrentMinusOne)
{
    PeekList list;
    Tracked a("a"), b("b"), c("c");
    ASSERT_EQ(CC_OK, list.AddTail(&a));
    // The current index becomes the new last index, count - 1, which is -1 for an emptied list.
    ASSERT_EQ(CC_OK, list.RemoveTail());
    EXPECT_EQ(0, list.GetCount());
    EXPECT_EQ(-1, list.GetCurrentIndex());
    EXPECT_EQ(nullptr, list.Slot(0)) << "the vacated slot is cleared";

    // AddTail moves the current index onto the new item: nothing follows it.
    ASSERT_EQ(CC_OK, list.AddTail(&b));
    EXPECT_EQ(nullptr, list.GetNext());
    ASSERT_EQ(CC_OK, list.RemoveTail());

    // InsertAtCurrent leaves the current index at -1, so GetNext gives item 0.
    ASSERT_EQ(CC_OK, list.InsertAtCurrent(&c));
    EXPECT_EQ(-1, list.GetCurrentIndex());
    // The new item is selected although the current index stays in front of it.
    EXPECT_EQ(0, list.GetSelectedIndex());
    EXPECT_EQ(&c, list.GetNext());
}

TEST(CcListTest, NamesAndNullItems)
{
    CcList list;
    Tracked a("same"), b("same");
    // Null items are accepted and counted. The list becomes null, a, null, b, so the searches
    // below have to step over the empty entries.
    ASSERT_EQ(CC_OK, list.AddTail(nullptr));
    ASSERT_EQ(CC_OK, list.AddTail(&a));
    ASSERT_EQ(CC_OK, list.AddTail(nullptr));
    ASSERT_EQ(CC_OK, list.AddTail(&b));
    EXPECT_EQ(&a, list.FindByName("same"));
    EXPECT_EQ(1, list.GetCurrentIndex());
    EXPECT_EQ(nullptr, list.FindByName("none"));
    EXPECT_EQ(nullptr, list.FindByName(nullptr));
    // Removes only the first match, a at index 1. The current index stays at 1 and b moves down
    // from 3 to 2.
    ASSERT_EQ(CC_OK, list.RemoveByName("same"));
    EXPECT_EQ(1, list.GetCurrentIndex());
    EXPECT_EQ(&b, list.FindByName("same"));
    EXPECT_EQ(2, list.GetCurrentIndex());
    EXPECT_EQ(CC_ERROR, list.RemoveByName("none"));
    ASSERT_EQ(CC_OK, list.RemoveByName("same"));
    EXPECT_EQ(1, list.GetCurrentIndex()) << "the removed item was the last";
    EXPECT_EQ(2, list.GetCount());
}

TEST(CcListTest, OwnedObjectsAreDeleted)
{
    Tracked::s_deleted = 0;
    {
        CcList list;
        // The flag takes only 0 or 1; other values are refused.
        EXPECT_EQ(CC_ERROR, list.SetOwnsObjects(2));
        EXPECT_EQ(CC_ERROR, list.SetOwnsObjects(-1));
        ASSERT_EQ(CC_OK, list.SetOwnsObjects(1));
        std::vector<Tracked*> items;
        Fill(list, items, 4);
        ASSERT_EQ(CC_OK, list.AddTail(nullptr));
        // An owning list deletes a removed object at once, so one deletion is counted here. The
        // destructor then adds the other three and has to cope with the null entry.
        ASSERT_EQ(CC_OK, list.RemoveAt(1));
        EXPECT_EQ(1, Tracked::s_deleted);
    }
    EXPECT_EQ(4, Tracked::s_deleted) << "the destructor deletes the rest";

    Tracked::s_deleted = 0;
    std::vector<Tracked*> items;
    {
        CcList list;
        Fill(list, items, 3);
        // Without ownership a removed object stays alive, so the loop at the end can delete all
        // three through the vector.
        ASSERT_EQ(CC_OK, list.RemoveHead());
    }
    EXPECT_EQ(0, Tracked::s_deleted);
    for (Tracked* t : items) delete t;
}

TEST(CcListTest, MemoryFailuresShowTheirMessage)
{
    MessageBoxRecorder boxes;
    {
        // INT_MAX / 2 is 1073741823 slots, just under 4 GB with 4-byte pointers and twice that
        // with 8-byte ones. A constructor has no result to return, so the failure shows as a
        // message box and a capacity of 0.
        PeekList list(INT_MAX / 2, 10);
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ("Can't Allocate Memory for List Object", boxes.Boxes()[0].text);
        EXPECT_EQ("Memory Error", boxes.Boxes()[0].caption);
        EXPECT_EQ(static_cast<UINT>(MB_OK), boxes.Boxes()[0].type);
        EXPECT_EQ(0, list.Capacity());
        Tracked a;
        EXPECT_EQ(CC_OK, list.AddTail(&a)) << "a list without an array grows one";
        EXPECT_EQ(&a, list.GetFirst());
    }
    boxes.Clear();
    {
        // Growing would need 2 + (INT_MAX - 1) slots, one more than an int can hold.
        PeekList list(2, INT_MAX - 1);
        Tracked a, b;
        ASSERT_EQ(CC_OK, list.AddTail(&a));
        // The second item would fill the array and force it to grow. As that fails, the item is
        // not added, and the count of 1 and the old array of 2 stay as they were.
        EXPECT_EQ(CC_ERROR, list.AddTail(&b));
        ASSERT_EQ(1u, boxes.Boxes().size());
        EXPECT_EQ("Can't Increase Memory for List Object", boxes.Boxes()[0].text);
        EXPECT_EQ("Memory Error", boxes.Boxes()[0].caption);
        EXPECT_EQ(1, list.GetCount());
        EXPECT_EQ(2, list.Capacity());
        EXPECT_EQ(&a, list.GetAt(0));
    }
    EXPECT_EQ(1u, boxes.Boxes().size()) << "an orderly destruction shows nothing";
}

TEST(CcListTest, WriteAndReadBackKeepsItemsAndCursors)
{
    CcList list;
    ASSERT_EQ(CC_OK, list.SetOwnsObjects(1));
    for (int i = 0; i < 4; ++i) {
        CcPropertyBag* bag = new CcPropertyBag;
        bag->SetName(("bag" + std::to_string(i)).c_str());
        bag->AddInt("i", i);
        ASSERT_EQ(CC_OK, list.AddTail(bag));
    }
    ASSERT_EQ(CC_OK, list.Select(2));
    // Select also moved the current index to 2. Moving it back to 1 makes the two stored values
    // differ, so a mix-up between them would be noticed.
    list.GetAt(1);
    VectorStream s;
    ASSERT_EQ(CC_OK, list.WriteTo(&s));

    Tracked::s_deleted = 0;
    for (int owns = 0; owns < 2; ++owns) {
        CcList back;
        Tracked* old1 = new Tracked("old");
        Tracked* old2 = new Tracked("old");
        back.AddTail(old1);
        back.AddTail(old2);
        ASSERT_EQ(CC_OK, back.SetOwnsObjects(owns));
        // The same bytes are read in both rounds, so the stream has to be rewound.
        s.pos = 0;
        ASSERT_EQ(CC_OK, back.ReadFrom(&s));
        // The old items go under the flag set before the read; the flag from the stream applies
        // only to the new ones.
        EXPECT_EQ(owns ? 2 : 0, Tracked::s_deleted) << "the old owns flag decides";
        if (!owns) {
            delete old1;
            delete old2;
        }
        // The deletes just above count as well, so without this reset the second round would start
        // at 2.
        Tracked::s_deleted = 0;
        ASSERT_EQ(4, back.GetCount());
        // Checked before the loop below, because GetAt moves the current index.
        EXPECT_EQ(1, back.GetCurrentIndex());
        EXPECT_EQ(2, back.GetSelectedIndex());
        for (int i = 0; i < 4; ++i) {
            CcObject* o = back.GetAt(i);
            EXPECT_EQ("bag" + std::to_string(i), o->GetNamePtr());
            int v = -1;
            EXPECT_EQ(CC_OK, static_cast<CcPropertyBag*>(o)->GetInt("i", &v));
            EXPECT_EQ(i, v);
        }
        // The owns flag came from the stream (1): the list deletes the bags.
    }
    EXPECT_EQ(CC_ERROR, list.WriteTo(nullptr));
    EXPECT_EQ(CC_ERROR, list.ReadFrom(nullptr));
}

TEST(CcListTest, StoredCursorsAndCountsAreValidated)
{
    std::vector<uint8_t> member = Record("CcPropertyBag", "m", IntBagBody({}));
    std::vector<uint8_t> two = member;
    two.insert(two.end(), member.begin(), member.end());
    // This body holds a current index but no count, so the list can't know how many records
    // follow.
    std::vector<uint8_t> noCount = Record("CcPropertyBag", "", IntBagBody({{"CcList::iCurrentObject", 0}}));
    // The ListBody arguments are the current index, the count, the selected index, the owns flag
    // and then the member records.
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        int result;
    } cases[] = {
        {"valid", ListBody(1, 2, 0, 1, two), CC_OK},
        {"empty, current 0", ListBody(0, 0, -1, 1), CC_OK},
        {"current -1", ListBody(-1, 2, -1, 1, two), CC_OK},
        {"no count", noCount, CC_ERROR},
        {"negative count", ListBody(0, -1, -1, 1), CC_ERROR},
        {"count beyond the records", ListBody(0, 3, -1, 1, two), CC_ERROR},
        {"current past the items", ListBody(2, 2, -1, 1, two), CC_ERROR},
        {"current below -1", ListBody(-2, 2, -1, 1, two), CC_ERROR},
        {"selected past the items", ListBody(0, 2, 2, 1, two), CC_ERROR},
        {"selected below -1", ListBody(0, 2, -5, 1, two), CC_ERROR},
        {"owns flag 2", ListBody(0, 2, -1, 2, two), CC_ERROR},
    };
    for (const Case& c : cases) {
        CcList list;
        // If a read fails after some members were created, the list can delete them instead of
        // leaking them.
        ASSERT_EQ(CC_OK, list.SetOwnsObjects(1));
        VectorStream s(c.body);
        EXPECT_EQ(c.result, list.ReadFrom(&s)) << c.what;
        // These bounds hold for failed reads too: a refused index must not stay behind in the
        // list.
        EXPECT_GE(list.GetSelectedIndex(), -1) << c.what;
        EXPECT_LT(list.GetSelectedIndex(), list.GetCount() == 0 ? 1 : list.GetCount()) << c.what;
        EXPECT_LE(list.GetCurrentIndex(), list.GetCount() == 0 ? 0 : list.GetCount() - 1) << c.what;
        // Both calls use the stored indexes to reach into the array, so a bad one would read
        // outside it.
        list.GetSelected();
        list.GetNext();
    }
}
