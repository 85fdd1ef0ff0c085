// Callers compiled against the published table of image operations call them
// by slot. This caller's view declares the slots in the published order and
// drives images made by the class factory through it.
#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <memory>
#include <vector>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcObjectStream.h"

// The image operations as a caller sees them, slot by slot. It has external
// linkage: in an unnamed namespace the compiler would know that no object of
// this abstract class can exist and could drop the calls through it.
class CallerImage {
public:
    // The order of the declarations alone fixes the slots: a line added, removed or moved here
    // sends each later call to another function, and a changed parameter list passes wrong
    // arguments without a compile error. Nothing derives from this class or deletes through it, so
    // the pure destructor needs no body.
    virtual ~CallerImage() = 0;                                                          // 0
    virtual int ReadFrom(CcObjectStream* stream) = 0;                                    // 1
    virtual int WriteTo(CcObjectStream* stream) = 0;                                     // 2
    // windows.h defines GetClassName as a macro, so the compiler sees another name here and at the
    // call. That does no harm, as the slot depends on the position and not on the name.
    virtual int GetClassName(char* buffer, int length) = 0;                              // 3
    virtual int GetName(char* buffer, int length) = 0;                                   // 4
    virtual int SetName(const char* name) = 0;                                           // 5
    virtual int CopyToClipboard(HWND window, int paletteId, RECT* area) = 0;             // 6
    virtual void* GetBits() = 0;                                                         // 7
    virtual int DrawInRect(HDC, RECT*, int, int, int, int, int) = 0;                     // 8
    virtual int DrawToDC(HDC, HWND, int, int, int, int, int) = 0;                        // 9
    virtual int DrawToWindow(HWND, int, int, int, int, int) = 0;                         // 10
    virtual int Print(HWND, int, int, int, int, int) = 0;                                // 11
    virtual int GetLut(int paletteId, int channel, float* pairs) = 0;                    // 12
    virtual int SetLut(int paletteId, int channel, const float* pairs) = 0;              // 13
    virtual int LoadBmp(const char* path) = 0;                                           // 14
    virtual int SaveBmp(const char* path) = 0;                                           // 15
    // Height comes before width: CreateBlank(2, 5, ...) makes two rows of five pixels.
    virtual int CreateBlank(int height, int width, int fill, const char* name) = 0;      // 16
    virtual int BeginColorize(int, int) = 0;                                             // 17
    virtual int ColorizeRange(HWND, float, float, int, int, int) = 0;                    // 18
    virtual int ColorizeRanges(HWND, ColorRange*, int) = 0;                              // 19
    virtual int EndColorize() = 0;                                                       // 20
    virtual float GetMinValue() = 0;                                                     // 21
    virtual float GetMaxValue() = 0;                                                     // 22
    virtual int GetBytesPerPixel() = 0;                                                  // 23
    virtual int SetAutoScale(int flag) = 0;                                              // 24
    virtual int GetAutoScale() = 0;                                                      // 25
    virtual float* GetPixelInterpolated(float x, float y) = 0;                           // 26
    virtual float* GetPixel(int x, int y) = 0;                                           // 27
    virtual void SetPixel(float value) = 0;                                              // 28
    virtual CcImage* ExtractRoi(CcRoi* roi, int fill, int align) = 0;                    // 29
    // Slots 30 to 32 are used here with the two colour classes alone; the gray and label tests
    // stop at the shared slots before them.
    virtual int SetActiveChannel(int channel) = 0;                                       // 30
    virtual int GetActiveChannel() = 0;                                                  // 31
    virtual int ColorizeBox(HWND, int, int, int, int, int, int, int, int, int) = 0;      // 32
};

namespace {

// Creates an image by class name and hands over its ownership; null if the factory does not make
// it. The downcast is unchecked, so the name must be that of an image class.
std::unique_ptr<CcImage> Make(const char* name)
{
    CcObject* o = nullptr;
    if (CcObjectStream::CreateObject(name, &o) != CC_OK) return nullptr;
    return std::unique_ptr<CcImage>(static_cast<CcImage*>(o));
}

// The two classes are unrelated to the compiler. Calls through the result work because both sides
// find the table at the start of the object and agree on its slots, which is what is being tested.
// The pointer owns nothing and is valid as long as the image.
CallerImage* AsCaller(CcImage* image) { return reinterpret_cast<CallerImage*>(image); }

// Copies the pixels so that states before and after a call can be compared. The size is height *
// width * 3, so it suits the 24-bit classes only; for a gray image it would read past the end. An
// image without pixels gives an empty vector.
std::vector<unsigned char> Pixels(CcImage* image)
{
    int h = 0, w = 0;
    image->GetSize(&h, &w);
    const unsigned char* bits = static_cast<const unsigned char*>(image->GetBits());
    return bits ? std::vector<unsigned char>(bits, bits + static_cast<size_t>(h) * w * 3)
                : std::vector<unsigned char>();
}

// The class's own answers, called without the table, for comparison.
template <class Image>
struct Direct {
    // The qualified name Image:: switches off virtual dispatch, so these calls reach the class's
    // function whatever the table holds. The object must really be an Image, as static_cast does
    // not check it.
    static int Set(CcImage* i, int c) { return static_cast<Image*>(i)->Image::SetActiveChannel(c); }
    static int Get(CcImage* i) { return static_cast<Image*>(i)->Image::GetActiveChannel(); }
    static int Box(CcImage* i, int lo, int hi, int r, int g, int b)
    {
        // One pair of bounds serves for all three channels.
        return static_cast<Image*>(i)->Image::ColorizeBox(nullptr, lo, hi, lo, hi, lo, hi, r, g, b);
    }
};

// Runs the same steps on two images of one class, one through the slots and one by direct calls,
// and compares the results. The class must accept channel and refuse refusedChannel.
template <class Image>
void CheckColourSlots(const char* className, int channel, int refusedChannel)
{
    SCOPED_TRACE(className);
    std::unique_ptr<CcImage> viaTable = Make(className), direct = Make(className);
    ASSERT_TRUE(viaTable && direct);
    CallerImage* caller = AsCaller(viaTable.get());

    // Slots the caller shares with every image.
    char name[64];
    ASSERT_EQ(CC_OK, caller->GetClassName(name, sizeof(name)));
    EXPECT_STREQ(className, name);
    ASSERT_EQ(CC_OK, caller->CreateBlank(3, 4, 90, "slots"));
    ASSERT_EQ(CC_OK, direct->CreateBlank(3, 4, 90, "slots"));
    // The same address both ways shows that slot 7 really is GetBits.
    EXPECT_EQ(viaTable->GetBits(), caller->GetBits());
    EXPECT_EQ(3, caller->GetBytesPerPixel());

    // The three colour slots after the shared ones.
    EXPECT_EQ(CC_OK, caller->SetActiveChannel(channel));
    EXPECT_EQ(channel, caller->GetActiveChannel());
    // The direct read confirms that slot 30 changed the object's channel. The two slots agreeing
    // with each other would not prove that they are the right ones.
    EXPECT_EQ(channel, Direct<Image>::Get(viaTable.get()));
    EXPECT_EQ(CC_ERROR, caller->SetActiveChannel(refusedChannel));
    // A refused channel must leave the earlier one active.
    EXPECT_EQ(channel, Direct<Image>::Get(viaTable.get()));
    EXPECT_EQ(CC_OK, Direct<Image>::Set(direct.get(), channel));

    std::vector<unsigned char> before = Pixels(viaTable.get());
    // The first range holds the single value 5, which ColorizeBox refuses, so the pixels must stay
    // as they are.
    EXPECT_EQ(CC_ERROR, caller->ColorizeBox(nullptr, 5, 5, 0, 255, 0, 255, 200, 30, 60));
    EXPECT_EQ(before, Pixels(viaTable.get()));
    // The box spans the full byte range and so takes in each pixel of the blank picture.
    EXPECT_EQ(CC_OK, caller->ColorizeBox(nullptr, 0, 255, 0, 255, 0, 255, 200, 30, 60));
    EXPECT_EQ(CC_OK, Direct<Image>::Box(direct.get(), 0, 255, 200, 30, 60));
    std::vector<unsigned char> painted = Pixels(viaTable.get());
    // Guards the comparison below, which would also hold if neither call had painted anything.
    EXPECT_NE(before, painted);
    EXPECT_EQ(Pixels(direct.get()), painted);
}

}  // namespace

TEST(SlotOrder, ColourSlotsFollowTheSharedTable)
{
    // Each class is given a channel of its own and refuses one of the other: the RGB image has no
    // hue, the HSL image no red.
    CheckColourSlots<Cc24BitRGBImage>("Cc24BitRGBImage", CC_CHANNEL_GREEN, CC_CHANNEL_HUE);
    CheckColourSlots<Cc24BitHSLImage>("Cc24BitHSLImage", CC_CHANNEL_SATURATION, CC_CHANNEL_RED);
}

TEST(SlotOrder, GrayImageAnswersTheSharedSlots)
{
    std::unique_ptr<CcImage> image = Make("CcGrayImage256");
    ASSERT_TRUE(image);
    CallerImage* caller = AsCaller(image.get());
    ASSERT_EQ(CC_OK, caller->CreateBlank(2, 5, 17, "gray"));
    EXPECT_EQ(1, caller->GetBytesPerPixel());
    EXPECT_EQ(image->GetBits(), caller->GetBits());
    // Besides returning the value, GetPixel remembers the position for the SetPixel below: x = 4,
    // y = 1 is byte 1 * 5 + 4 = 9, the last of the ten.
    float* value = caller->GetPixel(4, 1);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(17.0f, *value);
    caller->SetPixel(99.0f);
    EXPECT_EQ(99, static_cast<unsigned char*>(image->GetBits())[1 * 5 + 4]);
}

TEST(SlotOrder, LabelAndDeepGrayImagesAnswerTheSharedSlots)
{
    std::unique_ptr<CcImage> label = Make("CcBinaryImage");
    ASSERT_TRUE(label);
    CallerImage* caller = AsCaller(label.get());
    ASSERT_EQ(CC_OK, caller->CreateBlank(2, 5, 1, "labels"));
    // The largest label present, here the fill value 1, and not the 255 that a gray image reports.
    EXPECT_EQ(1.0f, caller->GetMaxValue());
    EXPECT_EQ(-1, caller->GetAutoScale());
    EXPECT_EQ(1.0f, *caller->GetPixel(4, 1));
    // Must leave the label at 1. Cutting 0.5 to a whole number, as the gray image does, would give
    // 0.
    caller->SetPixel(0.5f);
    EXPECT_EQ(1, static_cast<unsigned char*>(label->GetBits())[1 * 5 + 4]);
    caller->SetPixel(0.0f);
    EXPECT_EQ(0, static_cast<unsigned char*>(label->GetBits())[1 * 5 + 4]);
    float curve[256][2];
    // Channel 2 is green: label 1 has none of it, while label 0 has the full 255.
    ASSERT_EQ(CC_OK, caller->GetLut(101, 2, &curve[0][0]));
    EXPECT_EQ(0.0f, curve[1][1]);
    EXPECT_EQ(255.0f, curve[0][1]);

    struct Deep {
        const char* name;
        int bytes;
    } deep[] = {{"CcGrayImageFloat", 4}, {"CcGrayImageInt32", 4}, {"CcGrayImageInt16", 2}};
    for (const Deep& d : deep) {
        SCOPED_TRACE(d.name);
        std::unique_ptr<CcImage> image = Make(d.name);
        ASSERT_TRUE(image);
        CallerImage* c = AsCaller(image.get());
        ASSERT_EQ(CC_OK, c->CreateBlank(2, 3, 7, "deep"));
        EXPECT_EQ(d.bytes, c->GetBytesPerPixel());
        EXPECT_EQ(image->GetBits(), c->GetBits());
        // The limits follow the pixels: with a fill of 7, both are 7.
        EXPECT_EQ(7.0f, c->GetMaxValue());
        EXPECT_EQ(7.0f, c->GetMinValue());
        // These classes keep the flag and give it back, where the label image above answers -1.
        EXPECT_EQ(CC_OK, c->SetAutoScale(0));
        EXPECT_EQ(0, c->GetAutoScale());
        c->GetPixel(2, 1);
        c->SetPixel(-2.0f);
        // The 16-bit class stores unsigned values: -2 wraps to 65536 - 2 = 65534. That is above
        // the other pixels, so the minimum stays 7, whereas the 4-byte classes keep -2 and report
        // it as the new minimum.
        EXPECT_EQ(d.bytes == 2 ? 65534.0f : -2.0f, *c->GetPixel(2, 1));
        EXPECT_EQ(d.bytes == 2 ? 7.0f : -2.0f, c->GetMinValue());
    }
}
