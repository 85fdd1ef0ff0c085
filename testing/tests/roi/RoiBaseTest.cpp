// The base class's answers, the kinds, selection and the class-wide pens.
#include "RoiTestUtil.h"
#include "CcObjectStream.h"
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"

// Checks what the base class answers on its own, what the rectangle, line, ellipse and point kinds
// report, which selection flags count, and how the pens shared by the class follow their setters.
// AllKinds builds one object of each kind in the order of the expected table in
// KindsClassNamesAndReservedSlots, which walks both by the same index, so the two must change
// together. DrawnStroke makes pen state visible: it draws a rectangle into a memory DC and reads
// the top edge back as pixels. The pens last only while some ROI exists, so their test starts from
// an instance count of zero and holds one object throughout.
std::vector<std::unique_ptr<CcRoi>> AllKinds()
{
    std::vector<std::unique_ptr<CcRoi>> v;
    v.emplace_back(new CcRoiRect);
    v.emplace_back(new CcRoiLine);
    v.emplace_back(new CcRoiEllipse);
    v.emplace_back(new CcRoiPoint);
    return v;
}

TEST(RoiBase, BareBaseAnswersFailureEverywhere)
{
    auto img = MakeImage(10, 10);
    TestWindow win(50, 50);
    MemoryDc mem(50, 50);
    RECT dest = {0, 0, 50, 50};
    CcRoi roi;
    char buf[64];
    // Starts at a nonzero value so that the span calls below must write the 0 themselves; it is
    // set to 7 again between the two for the same reason.
    int n = 7;
    EXPECT_EQ(CC_TYPE_ROI, roi.GetType());
    EXPECT_EQ(CC_ROI_NONE, roi.GetKind());
    EXPECT_EQ(CC_ERROR, roi.GetClassName(buf, sizeof(buf)));
    EXPECT_EQ(CC_ERROR, roi.WriteTo(nullptr));
    EXPECT_EQ(CC_ERROR, roi.ReadFrom(nullptr));
    EXPECT_EQ(CC_ERROR, roi.SaveToFile(TempPath("bare.roi").c_str()));
    EXPECT_EQ(CC_ERROR, roi.LoadFromFile(TempPath("bare.roi").c_str()));
    EXPECT_EQ(CC_ERROR, roi.SetData(buf));
    EXPECT_EQ(nullptr, roi.GetData());
    EXPECT_EQ(CC_ERROR, roi.BeginTrack(win.Handle(), 0, 0, 1, img.get(), 5, 5, CC_TRACK_NEW, nullptr, 1));
    // The refused BeginTrack must not leave the mouse captured, or later input would go to this
    // window.
    EXPECT_EQ(nullptr, GetCapture());
    EXPECT_EQ(CC_ERROR, roi.Track(win.Handle(), 0, 0, 1, img.get(), 5, 5, 0));
    EXPECT_EQ(CC_ERROR, roi.EndTrack(win.Handle(), 0, 0, 1, img.get(), 5, 5));
    EXPECT_EQ(nullptr, roi.GetRect());
    EXPECT_EQ(CC_ERROR, roi.DrawInRect(mem.Dc(), &dest, 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
    EXPECT_EQ(CC_ERROR, roi.DrawToDC(mem.Dc(), win.Handle(), 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
    EXPECT_EQ(CC_ERROR, roi.DrawToWindow(win.Handle(), 0, 0, 1, img.get(), 1, CC_PEN_AUTO));
    EXPECT_EQ(CC_HIT_NONE, roi.HitTest(win.Handle(), 0, 0, 1, img.get(), 5, 5, 1));
    EXPECT_EQ(nullptr, roi.PrepareSpans());
    EXPECT_EQ(nullptr, roi.GetRowSpan(0, &n));
    EXPECT_EQ(0, n);
    n = 7;
    EXPECT_EQ(nullptr, roi.GetColumnSpan(0, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(CC_ERROR, roi.Reserved1(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(0, roi.Reserved2());
    // The bitmap starts all zero, so this shows that the failed DrawInRect and DrawToDC calls set
    // no pixel.
    EXPECT_TRUE(mem.Pixels() == std::vector<uint32_t>(50 * 50, 0));
}

TEST(RoiBase, KindsClassNamesAndReservedSlots)
{
    const struct {
        int kind;
        const char* className;
        const char* namePrefix;
    } expected[] = {{CC_ROI_RECT, "CcRoiRect", "Rect."},
                    {CC_ROI_LINE, "CcRoiLine", "Line."},
                    {CC_ROI_ELLIPSE, "CcRoiEllipse", "Ellipse."},
                    {CC_ROI_POINT, "CcRoiPoint", "P."}};
    auto rois = AllKinds();
    for (size_t i = 0; i < rois.size(); ++i) {
        CcRoi* r = rois[i].get();
        SCOPED_TRACE(expected[i].className);
        EXPECT_EQ(expected[i].kind, r->GetKind());
        EXPECT_EQ(CC_TYPE_ROI, r->GetType());
        char buf[32];
        // The length without the terminator: "CcRoiRect" has 9 characters, so a size of 9 is
        // refused and 10 is the smallest that works.
        int len = static_cast<int>(strlen(expected[i].className));
        EXPECT_EQ(CC_ERROR, r->GetClassName(buf, len));       // the NUL must fit
        EXPECT_EQ(CC_ERROR, r->GetClassName(nullptr, 32));
        ASSERT_EQ(CC_OK, r->GetClassName(buf, len + 1));
        EXPECT_STREQ(expected[i].className, buf);
        // Only the prefix is compared; what follows it in a default name is left open.
        EXPECT_EQ(0, strncmp(r->GetNamePtr(), expected[i].namePrefix, strlen(expected[i].namePrefix)));
        EXPECT_EQ(0, r->Reserved1(1, 2, 3, 4, 5, 6));
        EXPECT_EQ(0, r->Reserved2());
        EXPECT_EQ(CC_ERROR, r->SetData(nullptr));
        EXPECT_EQ(0, r->IsSelected());
        // A new shape's geometry is zero.
        const int* rect = r->GetRect();
        ASSERT_NE(nullptr, rect);
        // The OR is 0 only when all four values are 0.
        EXPECT_EQ(0, rect[0] | rect[1] | rect[2] | rect[3]);
        // Created by name through the class factory.
        CcObject* made = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject(expected[i].className, &made));
        // Takes ownership at once, so the object is freed even when a later ASSERT leaves the test
        // early.
        std::unique_ptr<CcObject> owned(made);
        ASSERT_EQ(CC_OK, made->GetClassName(buf, sizeof(buf)));
        EXPECT_STREQ(expected[i].className, buf);
        EXPECT_EQ(expected[i].kind, static_cast<CcRoi*>(made)->GetKind());
    }
}

TEST(RoiBase, OnlyOneSelects)
{
    CcRoiRect r;
    // The flags run in sequence on one object. The 1 before 2, 0 and 0x10001 makes sure that those
    // flags really clear a selection. 0x10001 has 1 in its low 16 bits, so a comparison cut to 16
    // bits would wrongly select.
    const struct {
        int flag, selected;
    } cases[] = {{1, 1}, {2, 0}, {1, 1}, {0, 0}, {-1, 0}, {1, 1}, {0x10001, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(CC_OK, r.SetSelected(c.flag));
        EXPECT_EQ(c.selected, r.IsSelected()) << c.flag;
    }
}

namespace {

// Colour and width of the outline that a rectangle ROI {5, 35, 35, 5} on a
// 41 x 41 image draws at zoom 1 with the given pen: its top edge runs along
// window row 5 (H - 35 = 5), from x = 5 to 35; the handle in its middle.
struct Stroke {
    uint32_t colour;
    int width;
};

// Samples column x = 10, which lies between the left edge at 5 and the handle near x = 20, so only
// the top edge crosses it. The colour comes from row 5, and the width is the number of rows from 0
// to 11 with that colour; the bottom edge at row 35 is out of reach. If nothing were drawn, the
// colour would be the background and the width 12, so a width check also catches a missing line.
Stroke DrawnStroke(int pen, bool select)
{
    auto img = MakeImage(41, 41);
    TestWindow win(60, 60);
    MemoryDc mem(60, 60);
    CcRoiRect r;
    stImageRect rec = {5, 35, 35, 5};
    r.SetData(&rec);
    r.SetSelected(select ? 1 : 0);
    EXPECT_EQ(CC_OK, r.DrawToDC(mem.Dc(), win.Handle(), 0, 0, CC_DISPLAY_SCROLL, img.get(), 1, pen));
    Stroke s = {mem.At(10, 5), 0};
    for (int y = 0; y < 12; ++y)
        if (mem.At(10, y) == s.colour) ++s.width;
    return s;
}

} // namespace

TEST(RoiBase, PensFollowSelectorColoursAndWidth)
{
    // A ROI still alive here would keep its pens, and the default colours checked next might not
    // hold.
    ASSERT_EQ(0, CcRoi::InstanceCount());
    {
        CcRoiRect keep;   // keeps the class-wide pens alive through the steps
        uint8_t c[3];
        CcRoi::GetSelectedColor(c);
        EXPECT_EQ(0, c[0]); EXPECT_EQ(0, c[1]); EXPECT_EQ(255, c[2]);
        CcRoi::GetNormalColor(c);
        EXPECT_EQ(0, c[0]); EXPECT_EQ(255, c[1]); EXPECT_EQ(0, c[2]);

        // CC_PEN_AUTO follows the selection, while CC_PEN_SELECTED and CC_PEN_NORMAL override it.
        // For a rectangle, CC_PEN_XOR and the unknown selector 7 both give the normal pen, even
        // when it is selected.
        const struct {
            int pen;
            bool selected;
            uint32_t colour;
        } selectors[] = {{CC_PEN_AUTO, false, 0x00FF00}, {CC_PEN_AUTO, true, 0xFF0000},
                         {CC_PEN_SELECTED, false, 0xFF0000}, {CC_PEN_NORMAL, true, 0x00FF00},
                         {CC_PEN_XOR, true, 0x00FF00}, {7, true, 0x00FF00}};
        for (const auto& s : selectors) {
            Stroke got = DrawnStroke(s.pen, s.selected);
            EXPECT_EQ(s.colour, got.colour) << "pen " << s.pen;
            EXPECT_EQ(1, got.width) << "pen " << s.pen;
        }

        // Bytes are B, G, R: {255, 0, 0} is blue.
        const uint8_t blue[3] = {255, 0, 0};
        EXPECT_EQ(CC_ERROR, CcRoi::SetSelectedColor(nullptr));
        EXPECT_EQ(CC_OK, CcRoi::SetSelectedColor(blue));
        EXPECT_EQ(0x0000FFu, DrawnStroke(CC_PEN_SELECTED, false).colour);
        CcRoi::GetSelectedColor(c);
        EXPECT_EQ(0, memcmp(c, blue, 3));

        // The width applies to both pens and leaves their colours alone: the selected pen is still
        // blue afterwards.
        EXPECT_EQ(CC_OK, CcRoi::SetPenWidth(3));
        Stroke wide = DrawnStroke(CC_PEN_NORMAL, false);
        EXPECT_EQ(0x00FF00u, wide.colour);
        EXPECT_EQ(3, wide.width);
        EXPECT_EQ(3, DrawnStroke(CC_PEN_SELECTED, false).width);
        EXPECT_EQ(0x0000FFu, DrawnStroke(CC_PEN_SELECTED, false).colour);

        // A new selected colour gives a pen of width 1 again; the normal pen keeps 3.
        const uint8_t yellow[3] = {0, 255, 255};
        EXPECT_EQ(CC_OK, CcRoi::SetSelectedColor(yellow));
        EXPECT_EQ(1, DrawnStroke(CC_PEN_SELECTED, false).width);
        EXPECT_EQ(3, DrawnStroke(CC_PEN_NORMAL, false).width);
        const uint8_t magenta[3] = {255, 0, 255};
        // The same rule for the other pen: a new normal colour brings its width back from 3 to 1.
        EXPECT_EQ(CC_OK, CcRoi::SetNormalColor(magenta));
        Stroke normal = DrawnStroke(CC_PEN_NORMAL, false);
        EXPECT_EQ(0xFF00FFu, normal.colour);
        EXPECT_EQ(1, normal.width);
    }
    // With the last ROI gone, the next one starts again from red and green, width 1.
    ASSERT_EQ(0, CcRoi::InstanceCount());
    // Must exist before the colours are read, since the first live ROI is what brings the defaults
    // back. It also keeps the pens alive across the DrawnStroke calls below.
    CcRoiLine fresh;
    uint8_t c[3];
    CcRoi::GetSelectedColor(c);
    EXPECT_EQ(255, c[2]);
    EXPECT_EQ(0, c[0]);
    CcRoi::GetNormalColor(c);
    EXPECT_EQ(255, c[1]);
    Stroke sel = DrawnStroke(CC_PEN_SELECTED, false);
    EXPECT_EQ(0xFF0000u, sel.colour);
    EXPECT_EQ(1, sel.width);
    EXPECT_EQ(0x00FF00u, DrawnStroke(CC_PEN_NORMAL, false).colour);
}

TEST(RoiBase, InstanceCountFollowsLiveObjects)
{
    // Counts relative to the start, so the test doesn't depend on objects living elsewhere.
    int before = CcRoi::InstanceCount();
    {
        // The inner scope destroys all the objects before the second count. The 4 below is the
        // number of kinds in AllKinds.
        auto rois = AllKinds();
        EXPECT_EQ(before + 4, CcRoi::InstanceCount());
    }
    EXPECT_EQ(before, CcRoi::InstanceCount());
}
