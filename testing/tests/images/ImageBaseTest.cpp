// The image base class: new images, the base slots' message, pixel source,
// calibration link, attached objects, overlay plane, blank images, factory.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <memory>
#include <vector>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcCalibration.h"
#include "CcGrayImage256.h"
#include "CcObjectStream.h"
#include "CcString.h"
#include "ImageTestUtil.h"
#include "ModalDriver.h"
#include "TestWindow.h"

namespace {

// Overrides nothing, so calls on it reach the base class's own slots.
class PlainImage : public CcImage {};

// Counts destructor runs across the whole program; a test must reset it before relying on it.
int g_deleted = 0;
class CountedObject : public CcObject {
public:
    ~CountedObject() override { ++g_deleted; }
};

// Returns an owned image, or null if the factory refuses the name. The downcast is unchecked, so
// the name must be that of an image class.
std::unique_ptr<CcImage> MakeByName(const char* name)
{
    CcObject* o = nullptr;
    if (CcObjectStream::CreateObject(name, &o) != CC_OK) return nullptr;
    return std::unique_ptr<CcImage>(static_cast<CcImage*>(o));
}

}  // namespace

TEST(ImageBase, NewImagesOfEveryClassHaveNoPixels)
{
    struct Case {
        const char* name;
        int type;
    } cases[] = {{"CcGrayImage256", CC_PIXEL_GRAY8},
                 {"Cc24BitRGBImage", CC_PIXEL_RGB24},
                 {"Cc24BitHSLImage", CC_PIXEL_HSL24},
                 {"CcBinaryImage", CC_PIXEL_BINARY}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CcImage> img = MakeByName(c.name);
        ASSERT_TRUE(img);
        int h = -5, w = -5;
        EXPECT_EQ(CC_OK, img->GetSize(&h, &w));
        EXPECT_EQ(0, h);
        EXPECT_EQ(0, w);
        EXPECT_EQ(nullptr, img->GetBits());
        EXPECT_EQ(c.type, img->GetPixelType());
        EXPECT_EQ(CC_TYPE_IMAGE, img->GetType());
        char buf[64];
        ASSERT_EQ(CC_OK, img->GetClassName(buf, sizeof(buf)));
        EXPECT_STREQ(c.name, buf);
        // The class name must fit with its NUL.
        int len = static_cast<int>(strlen(c.name));
        // For CcGrayImage256, 14 characters long, a buffer size of 14 fails and 15 succeeds.
        EXPECT_EQ(CC_ERROR, img->GetClassName(buf, len));
        EXPECT_EQ(CC_OK, img->GetClassName(buf, len + 1));
    }
    PlainImage base;
    EXPECT_EQ(CC_PIXEL_NONE, base.GetPixelType());
    EXPECT_EQ(CC_ERROR, base.GetClassName(nullptr, 0));
}

// The first call lets the real message box appear and reads it there; the others use BoxRecorder.
// The inner scope ends the catcher before the recorder is set up.
TEST(ImageBase, BaseSlotsShowTheVirtualFunctionBox)
{
    PlainImage img;
    {
        // A real box, caught on screen.
        MessageBoxCatcher catcher;
        EXPECT_EQ(CC_ERROR, img.DrawToWindow(nullptr, 100, 1, 0, 0, 1));
        ASSERT_EQ(1u, catcher.Boxes().size());
        EXPECT_EQ("Error", catcher.Boxes()[0].caption);
        EXPECT_EQ("This is a Virtual Function", catcher.Boxes()[0].text);
    }
    BoxRecorder boxes;
    EXPECT_EQ(CC_ERROR, img.LoadBmp("x.bmp"));
    EXPECT_EQ(CC_ERROR, img.CreateBlank(2, 2, 0, ""));
    EXPECT_EQ(-1.0f, img.GetMinValue());
    // The pixel getters return a pointer, so even the base versions must give a readable -1.0.
    EXPECT_EQ(-1.0f, *img.GetPixel(0, 0));
    EXPECT_EQ(-1.0f, *img.GetPixelInterpolated(0, 0));
    img.SetPixel(3.0f);
    // Six calls since the recorder was set up give six boxes. The test takes no result from
    // SetPixel, so its box is the only sign that the base version ran.
    ASSERT_EQ(6u, boxes.Boxes().size());
    for (const auto& b : boxes.Boxes()) {
        EXPECT_EQ("This is a Virtual Function", b.text);
        EXPECT_EQ("Error", b.caption);
        EXPECT_EQ(static_cast<UINT>(MB_ICONERROR), b.type & MB_ICONMASK);
    }
    boxes.Clear();
    // These two report null without a box, unlike the slots above.
    EXPECT_EQ(nullptr, img.ExtractRoi(nullptr, 0, 0));
    EXPECT_EQ(nullptr, img.GetBits());
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(ImageBase, TagModifiedAndPixelSource)
{
    CcGrayImage256 img;
    EXPECT_EQ(0, img.GetTag());
    EXPECT_EQ(CC_OK, img.SetTag(77));
    EXPECT_EQ(77, img.GetTag());
    EXPECT_EQ(CC_OK, img.MarkModified());
    // No overlay yet: source 1 refused, image stays the source.
    EXPECT_EQ(CC_ERROR, img.SetPixelSource(1));
    EXPECT_EQ(0, img.GetPixelSource());
    EXPECT_EQ(CC_ERROR, img.SetPixelSource(2));
    ASSERT_EQ(CC_OK, img.CreateBlank(4, 5, 9, ""));
    ASSERT_EQ(CC_OK, img.CreateOverlay());
    EXPECT_EQ(CC_OK, img.SetPixelSource(1));
    // Reads and writes now go to the overlay.
    EXPECT_EQ(0.0f, *img.GetPixel(2, 1));
    // SetPixel takes no position: it writes where the last GetPixel read. After GetPixel(2, 1)
    // that is index 2 + 1 * 5 = 7, so a read in between would move the target.
    img.SetPixel(17.0f);
    EXPECT_EQ(17, img.GetOverlayBits()[2 + 1 * 5]);
    EXPECT_EQ(9, static_cast<unsigned char*>(img.GetBits())[2 + 1 * 5]);
    EXPECT_EQ(CC_OK, img.SetPixelSource(0));
    EXPECT_EQ(9.0f, *img.GetPixel(2, 1));
}

namespace {

// Every byte the image's pixel operations can write: the DIB and, for the
// HSL class, its plane.
std::vector<unsigned char> PictureBytes(CcImage* img)
{
    int h = 0, w = 0;
    img->GetSize(&h, &w);
    size_t n = static_cast<size_t>(h) * w * (img->GetPixelType() == CC_PIXEL_GRAY8 ? 1 : 3);
    const unsigned char* bits = static_cast<const unsigned char*>(img->GetBits());
    // Needs an image with pixels. The rows are taken as h * w * bytes with no padding between
    // them.
    std::vector<unsigned char> out(bits, bits + n);
    // The HSL image keeps a second block of the same size; without it, a stray write there would
    // go unnoticed.
    if (img->GetPixelType() == CC_PIXEL_HSL24) {
        const unsigned char* plane = static_cast<Cc24BitHSLImage*>(img)->GetHSLBits();
        out.insert(out.end(), plane, plane + n);
    }
    return out;
}

}  // namespace

// Runs one image through replacing, freeing and losing its overlay while source 1 stays chosen.
// After each step a write must reach the overlay or nothing, which the saved picture bytes prove.
TEST(ImageBase, OverlaySourceStaysChosenAcrossOverlayChanges)
{
    for (const char* cls : {"CcGrayImage256", "Cc24BitRGBImage", "Cc24BitHSLImage"}) {
        SCOPED_TRACE(cls);
        std::unique_ptr<CcImage> img = MakeByName(cls);
        ASSERT_TRUE(img);
        ASSERT_EQ(CC_OK, img->CreateBlank(3, 4, 50, ""));
        ASSERT_EQ(CC_OK, img->CreateOverlay());
        ASSERT_EQ(CC_OK, img->SetPixelSource(1));
        const std::vector<unsigned char> picture = PictureBytes(img.get());

        // A new overlay replaces the old one; the overlay is still the source.
        ASSERT_EQ(CC_OK, img->CreateOverlay());
        EXPECT_EQ(1, img->GetPixelSource());
        EXPECT_EQ(0.0f, *img->GetPixel(1, 2));
        // Writes at the pixel just read, x 1 and y 2, hence index 2 * 4 + 1 = 9.
        img->SetPixel(77.0f);
        EXPECT_EQ(77, img->GetOverlayBits()[2 * 4 + 1]);
        EXPECT_EQ(77.0f, *img->GetPixelInterpolated(1.0f, 2.0f));
        EXPECT_EQ(picture, PictureBytes(img.get()));

        // Without an overlay source 1 reads -1.0 and writes nothing.
        ASSERT_EQ(CC_OK, img->FreeOverlay());
        EXPECT_EQ(1, img->GetPixelSource());
        EXPECT_EQ(-1.0f, *img->GetPixel(1, 2));
        img->SetPixel(33.0f);
        EXPECT_EQ(-1.0f, *img->GetPixelInterpolated(1.5f, 1.0f));
        img->SetPixel(33.0f);
        EXPECT_EQ(picture, PictureBytes(img.get()));

        // New pixels drop the overlay but not the choice.
        ASSERT_EQ(CC_OK, img->CreateBlank(2, 2, 60, ""));
        EXPECT_EQ(1, img->GetPixelSource());
        // CreateBlank has changed the picture itself, so a new snapshot is needed for the
        // comparisons below.
        const std::vector<unsigned char> blank = PictureBytes(img.get());
        EXPECT_EQ(-1.0f, *img->GetPixel(0, 0));
        img->SetPixel(5.0f);
        EXPECT_EQ(blank, PictureBytes(img.get()));
        ASSERT_EQ(CC_OK, img->CreateOverlay());
        EXPECT_EQ(0.0f, *img->GetPixel(0, 0));
        img->SetPixel(9.0f);
        EXPECT_EQ(9, img->GetOverlayBits()[0]);
        EXPECT_EQ(blank, PictureBytes(img.get()));

        // Only the caller moves back to the picture.
        ASSERT_EQ(CC_OK, img->SetPixelSource(0));
        EXPECT_NE(-1.0f, *img->GetPixel(0, 0));
    }
}

TEST(ImageBase, CalibrationLinkChecksSizeAndCountsUse)
{
    // x, y pairs for the corners of a 10 x 10 square. Used as both image and world points, they
    // give a mapping that changes nothing.
    const float pts[8] = {0, 0, 10, 0, 10, 10, 0, 10};
    CcCalibration cal;
    ASSERT_EQ(CC_OK, cal.Calibrate(pts, pts, 4, 640, 480));
    Cc24BitRGBImage portrait;
    // CreateBlank takes height then width, Calibrate width then height. This image is 480 wide and
    // 640 high, so it does not match the 640 x 480 calibration, while landscape does.
    ASSERT_EQ(CC_OK, portrait.CreateBlank(640, 480, 0, ""));
    EXPECT_EQ(CC_ERROR, portrait.SetCalibration(&cal));
    EXPECT_EQ(nullptr, portrait.GetCalibration());
    EXPECT_EQ(CC_ERROR, portrait.SetCalibration(nullptr));
    CcString notCalibration;
    // The cast hides the wrong type from the compiler, so the refusal has to come at run time.
    EXPECT_EQ(CC_ERROR, portrait.SetCalibration(reinterpret_cast<CcCalibration*>(&notCalibration)));

    Cc24BitRGBImage landscape;
    ASSERT_EQ(CC_OK, landscape.CreateBlank(480, 640, 0, ""));
    EXPECT_EQ(CC_OK, landscape.SetCalibration(&cal));
    EXPECT_EQ(&cal, landscape.GetCalibration());
    EXPECT_EQ(1, cal.GetUseCount());
    EXPECT_EQ(CC_OK, landscape.ReleaseCalibration());
    EXPECT_EQ(0, cal.GetUseCount());
    EXPECT_EQ(nullptr, landscape.GetCalibration());

    // Without a calibration the point comes back unchanged; with one, mapped.
    float p[2] = {3.5f, 4.25f}, r[2] = {0, 0};
    EXPECT_EQ(CC_OK, landscape.ImageToWorld(p, r));
    EXPECT_EQ(3.5f, r[0]);
    EXPECT_EQ(4.25f, r[1]);
    EXPECT_EQ(CC_ERROR, landscape.ImageToWorld(nullptr, r));
    float world[8];
    // World points at twice the image points should map (3.5, 4.25) to (7, 8.5). The tolerance
    // allows for rounding in the computed mapping.
    for (int i = 0; i < 8; ++i) world[i] = pts[i] * 2.0f;
    CcCalibration twice;
    ASSERT_EQ(CC_OK, twice.Calibrate(pts, world, 4, 640, 480));
    ASSERT_EQ(CC_OK, landscape.SetCalibration(&twice));
    EXPECT_EQ(CC_OK, landscape.ImageToWorld(p, r));
    EXPECT_NEAR(7.0f, r[0], 1e-3);
    EXPECT_NEAR(8.5f, r[1], 1e-3);
    // twice is declared after landscape and so is destroyed first; releasing here keeps the image
    // from holding a pointer to a dead calibration.
    landscape.ReleaseCalibration();
}

TEST(ImageBase, AttachedObjectsAreDeletedWithTheImage)
{
    g_deleted = 0;
    {
        CcGrayImage256 img;
        // The list takes ownership, so the objects are deleted when img goes out of scope, and the
        // count is read after that.
        img.GetObjectList()->AddTail(new CountedObject);
        img.GetObjectList()->AddTail(new CountedObject);
    }
    EXPECT_EQ(2, g_deleted);
}

TEST(ImageBase, OverlayPlane)
{
    BoxRecorder boxes;
    CcGrayImage256 img;
    // Without pixels there is no size for an overlay, so none can be made, not even by
    // GetOverlayBits, which otherwise creates one on demand.
    EXPECT_EQ(CC_ERROR, img.CreateOverlay());
    EXPECT_EQ(CC_ERROR, img.ClearOverlay());
    EXPECT_EQ(nullptr, img.GetOverlayBits());
    ASSERT_EQ(CC_OK, img.CreateBlank(3, 7, 0, ""));
    TestWindow win(40, 30);
    // Never created: the box, and -1.
    EXPECT_EQ(CC_ERROR, img.DrawOverlayToWindow(win.Handle(), 1, 0, 0, 1));
    ASSERT_EQ(1u, boxes.Boxes().size());
    EXPECT_EQ("No Overlay to Display", boxes.Boxes()[0].text);
    EXPECT_EQ("Error", boxes.Boxes()[0].caption);
    // Clearing creates a transparent overlay.
    EXPECT_EQ(CC_OK, img.ClearOverlay());
    unsigned char* ov = img.GetOverlayBits();
    ASSERT_NE(nullptr, ov);
    // One byte per pixel: 3 * 7 = 21.
    for (int i = 0; i < 21; ++i) EXPECT_EQ(0, ov[i]);
    ov[5] = 200;
    EXPECT_EQ(CC_OK, img.ClearOverlay());
    // Reading through the old pointer relies on ClearOverlay wiping the existing block instead of
    // allocating a new one.
    EXPECT_EQ(0, ov[5]);
    // A last argument of 0, a null device context and a freed overlay each fail without a box, as
    // the count of one at the end confirms.
    EXPECT_EQ(CC_ERROR, img.DrawOverlayToWindow(win.Handle(), 1, 0, 0, 0));
    EXPECT_EQ(CC_ERROR, img.DrawOverlayToDC(nullptr, win.Handle(), 1, 0, 0, 1));
    EXPECT_EQ(CC_OK, img.FreeOverlay());
    EXPECT_EQ(CC_ERROR, img.DrawOverlayToDC(GetDC(win.Handle()), win.Handle(), 1, 0, 0, 1));
    // New pixels of another size drop the overlay of the old size.
    ASSERT_NE(nullptr, img.GetOverlayBits());
    ASSERT_EQ(CC_OK, img.CreateBlank(30, 40, 0, ""));
    // This has to come before GetOverlayBits, which would create a new overlay and make source 1
    // valid.
    EXPECT_EQ(CC_ERROR, img.SetPixelSource(1));
    unsigned char* big = img.GetOverlayBits();
    ASSERT_NE(nullptr, big);
    big[30 * 40 - 1] = 1;  // the whole new plane is there
    EXPECT_EQ(1u, boxes.Boxes().size());
}

TEST(ImageBase, BlankImagesRefuseBadSizes)
{
    BoxRecorder boxes;
    // 70000 x 2 is refused for its long side although the area is small. 65535 x 65535 has sides
    // that fit in 16 bits, but its 4294836225 pixels exceed a signed 32-bit int.
    const int bad[][2] = {{0, 5}, {5, 0}, {-3, 4}, {4, -3}, {70000, 2}, {2, 70000}, {65535, 65535}};
    for (const char* cls : {"CcGrayImage256", "Cc24BitRGBImage", "Cc24BitHSLImage"}) {
        std::unique_ptr<CcImage> img = MakeByName(cls);
        ASSERT_TRUE(img);
        ASSERT_EQ(CC_OK, img->CreateBlank(2, 3, 7, "keep"));
        for (const auto& s : bad) {
            SCOPED_TRACE(std::string(cls) + " " + std::to_string(s[0]) + "x" + std::to_string(s[1]));
            boxes.Clear();
            EXPECT_EQ(CC_ERROR, img->CreateBlank(s[0], s[1], 0, ""));
            ASSERT_EQ(1u, boxes.Boxes().size());
            EXPECT_EQ("Could not make Blank DIB", boxes.Boxes()[0].text);
            EXPECT_EQ("Error", boxes.Boxes()[0].caption);
            EXPECT_EQ(static_cast<UINT>(MB_ICONWARNING), boxes.Boxes()[0].type & MB_ICONMASK);
        }
        // A refused size leaves the image as it was.
        int h = 0, w = 0;
        img->GetSize(&h, &w);
        EXPECT_EQ(2, h);
        EXPECT_EQ(3, w);
        EXPECT_STREQ("keep", img->GetNamePtr());
    }
}

TEST(ImageBase, BlankImagesNameAndFill)
{
    struct Case {
        const char* cls;
        int bpp;
        int firstFill;  // of fill 0x1FE: the low byte, or (HSL) clamped to 255
    } cases[] = {{"CcGrayImage256", 1, 0xFE}, {"Cc24BitRGBImage", 3, 0xFE}, {"Cc24BitHSLImage", 3, 0xFF}};
    std::string longName(300, 'n');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cls);
        std::unique_ptr<CcImage> img = MakeByName(c.cls);
        ASSERT_EQ(CC_OK, img->CreateBlank(5, 7, 0x1FE, "frame"));
        int h = 0, w = 0;
        img->GetSize(&h, &w);
        EXPECT_EQ(5, h);
        EXPECT_EQ(7, w);
        EXPECT_STREQ("frame", img->GetNamePtr());
        EXPECT_EQ(c.bpp, img->GetBytesPerPixel());
        unsigned char* bits = static_cast<unsigned char*>(img->GetBits());
        ASSERT_NE(nullptr, bits);
        for (int i = 0; i < 5 * 7 * c.bpp; ++i) ASSERT_EQ(c.firstFill, bits[i]);
        // Same size: the same block, refilled and renamed.
        ASSERT_EQ(CC_OK, img->CreateBlank(5, 7, 3, ""));
        // Callers may keep a GetBits pointer across a blank of the same size; the next line reads
        // through the old one.
        EXPECT_EQ(bits, img->GetBits());
        EXPECT_EQ(3, bits[5 * 7 * c.bpp - 1]);
        EXPECT_STREQ("", img->GetNamePtr());
        // A name longer than an object name is cut to 259 characters.
        ASSERT_EQ(CC_OK, img->CreateBlank(6, 7, 3, longName.c_str()));
        // The 300-character name is cut, not refused, and CreateBlank still succeeds.
        EXPECT_EQ(259u, strlen(img->GetNamePtr()));
    }
}
