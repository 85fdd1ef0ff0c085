// The open and save dialogs of the image classes: what they propose, and
// loading and saving through them.
#include <gtest/gtest.h>
#include <windows.h>
#include <memory>
#include <string>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcGrayImage256.h"
#include "CcGrayImageFloat.h"
#include "CcGrayImageInt16.h"
#include "CcGrayImageInt32.h"
#include "ImageTestUtil.h"
#include "ModalDriver.h"
#include "TestWindow.h"

namespace {

// The file-name field of the common file dialogs (an edit, or the edit of
// a combo box, depending on the dialog's style).
HWND FileField(HWND dlg)
{
    HWND f = GetDlgItem(dlg, 1152);
    if (!f) f = GetDlgItem(dlg, 1148);
    return f;
}

struct Seen {
    std::string field;
};

// Reads what the dialog proposes, then types path (or cancels when empty).
ModalDriver* Drive(Seen* seen, const std::string& path)
{
    return new ModalDriver([seen, path](HWND dlg) {
        seen->field = ModalDriver::WindowTextOf(FileField(dlg));
        if (path.empty()) {
            ModalDriver::PressButton(dlg, IDCANCEL);
        } else {
            SetWindowTextA(FileField(dlg), path.c_str());
            ModalDriver::PressButton(dlg, IDOK);
        }
    });
}


}  // namespace

TEST(Dialogs, GraySaveProposesTheLoadedFileAndFolder)
{
    BoxRecorder boxes;
    std::string dir = TempPath("kv_dialogs");
    CreateDirectoryA(dir.c_str(), nullptr);
    std::string cells = dir + "\\cells.bmp";
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(4, 8, 77, ""));
    ASSERT_EQ(CC_OK, g.SaveBmp(cells.c_str()));
    CcGrayImage256 loaded;
    ASSERT_EQ(CC_OK, loaded.LoadBmp(cells.c_str()));
    EXPECT_STREQ("cells", loaded.GetNamePtr());
    Seen seen;
    {
        std::unique_ptr<ModalDriver> d(Drive(&seen, ""));
        EXPECT_EQ(CC_ERROR, loaded.SaveBmp(nullptr));
        ASSERT_TRUE(d->Fired());
    }
    EXPECT_EQ("cells.bmp", seen.field);
    // A bare file name lands in the folder the dialog starts in: the loaded
    // file's folder.
    std::string proposed = dir + "\\proposed.bmp";
    DeleteFileA(proposed.c_str());
    {
        std::unique_ptr<ModalDriver> d(Drive(&seen, "proposed.bmp"));
        ASSERT_EQ(CC_OK, loaded.SaveBmp(nullptr));
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(proposed.c_str()));
    // Saving through the dialog, then loading through it.
    std::string copy = dir + "\\copy.bmp";
    DeleteFileA(copy.c_str());
    {
        std::unique_ptr<ModalDriver> d(Drive(&seen, copy));
        ASSERT_EQ(CC_OK, loaded.SaveBmp(nullptr));
    }
    CcGrayImage256 again;
    {
        std::unique_ptr<ModalDriver> d(Drive(&seen, copy));
        ASSERT_EQ(CC_OK, again.LoadBmp(nullptr));
    }
    EXPECT_STREQ("copy", again.GetNamePtr());
    EXPECT_EQ(77, static_cast<unsigned char*>(again.GetBits())[31]);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Dialogs, ColourImagesThroughTheirDialogs)
{
    BoxRecorder boxes;
    std::string dir = TempPath("kv_dialogs");
    CreateDirectoryA(dir.c_str(), nullptr);
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which);
        std::unique_ptr<CcImage> img(which ? static_cast<CcImage*>(new Cc24BitHSLImage) : new Cc24BitRGBImage);
        ASSERT_EQ(CC_OK, img->CreateBlank(3, 5, 90, ""));
        std::string path = dir + (which ? "\\hsl.file.bmp" : "\\rgb.file.bmp");
        Seen seen;
        {
            std::unique_ptr<ModalDriver> d(Drive(&seen, path));
            ASSERT_EQ(CC_OK, img->SaveBmp(nullptr));
        }
        std::unique_ptr<CcImage> back(which ? static_cast<CcImage*>(new Cc24BitHSLImage) : new Cc24BitRGBImage);
        {
            std::unique_ptr<ModalDriver> d(Drive(&seen, path));
            ASSERT_EQ(CC_OK, back->LoadBmp(nullptr));
        }
        // The name is the file title up to its first point.
        EXPECT_STREQ(which ? "hsl" : "rgb", back->GetNamePtr());
        {
            std::unique_ptr<ModalDriver> d(Drive(&seen, ""));
            EXPECT_EQ(CC_ERROR, back->LoadBmp(nullptr));
        }
        int h = 0, w = 0;
        back->GetSize(&h, &w);
        EXPECT_EQ(3, h);  // a cancelled dialog keeps the picture
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST(Dialogs, OverlongPathsAreRefusedSafely)
{
    BoxRecorder boxes;
    std::string longPath = "C:\\" + std::string(1000, 'a') + ".bmp";
    CcGrayImage256 g;
    Cc24BitRGBImage c;
    Cc24BitHSLImage h;
    EXPECT_EQ(CC_ERROR, g.LoadBmp(longPath.c_str()));
    EXPECT_EQ(CC_ERROR, c.LoadBmp(longPath.c_str()));
    EXPECT_EQ(CC_ERROR, h.LoadBmp(longPath.c_str()));
    ASSERT_EQ(CC_OK, g.CreateBlank(2, 2, 0, std::string(400, 'n').c_str()));
    EXPECT_EQ(CC_ERROR, g.SaveBmp(longPath.c_str()));
    // The long name does not overflow the save dialog's proposal.
    Seen seen;
    {
        std::unique_ptr<ModalDriver> d(Drive(&seen, ""));
        EXPECT_EQ(CC_ERROR, g.SaveBmp(nullptr));
    }
    EXPECT_LT(seen.field.size(), 260u);
}

// A cancelled open dialog changes nothing in a deep image: its samples, its
// pixels and its drawing stay.
TEST(Dialogs, CancelledOpenKeepsADeepImage)
{
    BoxRecorder boxes;
    struct Case {
        const char* what;
        CcImage* img;
    };
    CcGrayImageFloat f;
    CcGrayImageInt32 i32;
    CcGrayImageInt16 i16;
    const Case cases[] = {{"float", &f}, {"int32", &i32}, {"int16", &i16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(CC_OK, c.img->CreateBlank(3, 5, 0, "kept"));
        c.img->GetPixel(2, 1);
        c.img->SetPixel(1234.0f);
        void* samples = c.img->GetBits();
        ASSERT_NE(nullptr, samples);
        Seen seen;
        {
            std::unique_ptr<ModalDriver> d(Drive(&seen, ""));
            EXPECT_EQ(CC_ERROR, c.img->LoadBmp(nullptr));
            ASSERT_TRUE(d->Fired());
        }
        EXPECT_EQ(samples, c.img->GetBits());
        EXPECT_EQ(1234.0f, *c.img->GetPixel(2, 1));
        EXPECT_EQ(0.0f, *c.img->GetPixel(4, 2));
        EXPECT_EQ(1234.0f, c.img->GetMaxValue());
        int h = 0, w = 0;
        c.img->GetSize(&h, &w);
        EXPECT_EQ(3, h);
        EXPECT_EQ(5, w);
        EXPECT_STREQ("kept", c.img->GetNamePtr());
        TestWindow win(5, 3);
        EXPECT_EQ(CC_OK, c.img->DrawToWindow(win.Handle(), 100, 1, 0, 0, 1));
    }
    EXPECT_TRUE(boxes.Boxes().empty());
}
