// Printing through the real print dialog and printer; image_print_checks
// renders the printed PDF and checks where the pictures landed.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>
#include <cstdio>
#include <string>

#include "Cc24BitRGBImage.h"
#include "CcBinaryImage.h"
#include "CcGrayImage256.h"
#include "ImageGeometry.h"
#include "ImageTestUtil.h"
#include "ModalDriver.h"
#include "TestWindow.h"

namespace {

// Presses OK in the print dialog, the first dialog that appears.
struct PrintDialogOk {
    ModalDriver driver{[](HWND dlg) { ModalDriver::PressButton(dlg, IDOK); }};
};

struct PageInfo {
    int horzres, vertres, dpiX, dpiY, offX, offY, physW, physH;
};

bool DefaultPrinterPage(PageInfo* p)
{
    char name[256];
    DWORD n = sizeof(name);
    if (!GetDefaultPrinterA(name, &n)) return false;
    HDC dc = CreateDCA(nullptr, name, nullptr, nullptr);
    if (!dc) return false;
    p->horzres = GetDeviceCaps(dc, HORZRES);
    p->vertres = GetDeviceCaps(dc, VERTRES);
    p->dpiX = GetDeviceCaps(dc, LOGPIXELSX);
    p->dpiY = GetDeviceCaps(dc, LOGPIXELSY);
    p->offX = GetDeviceCaps(dc, PHYSICALOFFSETX);
    p->offY = GetDeviceCaps(dc, PHYSICALOFFSETY);
    p->physW = GetDeviceCaps(dc, PHYSICALWIDTH);
    p->physH = GetDeviceCaps(dc, PHYSICALHEIGHT);
    DeleteDC(dc);
    return true;
}

}  // namespace

TEST(Print, WithoutPixelsOrWithAnImpossibleLayoutNoDialogShows)
{
    int shown = 0;
    ModalDriver driver([&](HWND dlg) { ++shown; ModalDriver::PressButton(dlg, IDCANCEL); });
    CcGrayImage256 none;
    EXPECT_EQ(CC_ERROR, none.Print(nullptr, 100, 2, 0, 0, 1));
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(20, 30, 0, ""));
    EXPECT_EQ(CC_ERROR, g.Print(nullptr, 100, 1, 0, 0, 0));
    EXPECT_EQ(CC_ERROR, g.Print(nullptr, 100, 1, 0, 0, -3));
    TestWindow tiny(1, 1);
    EXPECT_EQ(CC_ERROR, g.Print(tiny.Handle(), 100, 1, 0, 0, 5));  // client area shown as nothing
    TestWindow::Pump(50);
    EXPECT_EQ(0, shown);
}

TEST(Print, CancelledDialogAndUnknownPalette)
{
    PageInfo page;
    ASSERT_TRUE(DefaultPrinterPage(&page)) << "the tests need the PDF printer";
    int shown = 0;
    ModalDriver cancel([&](HWND dlg) { ++shown; ModalDriver::PressButton(dlg, IDCANCEL); });
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(20, 30, 0, ""));
    EXPECT_EQ(CC_ERROR, g.Print(nullptr, 100, 2, 0, 0, 1));
    EXPECT_EQ(1, shown);
}

TEST(Print, UnknownPaletteFailsAfterTheDialog)
{
    PageInfo page;
    ASSERT_TRUE(DefaultPrinterPage(&page)) << "the tests need the PDF printer";
    int shown = 0;
    ModalDriver ok([&](HWND dlg) { ++shown; ModalDriver::PressButton(dlg, IDOK); });
    CcGrayImage256 g;
    ASSERT_EQ(CC_OK, g.CreateBlank(20, 30, 0, ""));
    EXPECT_EQ(CC_ERROR, g.Print(nullptr, 99, 2, 0, 0, 1));
    EXPECT_EQ(1, shown);
}

TEST(Print, PicturesLandWhereTheLayoutSays)
{
    PageInfo page;
    ASSERT_TRUE(DefaultPrinterPage(&page)) << "the tests need the PDF printer";
    FILE* f = fopen((kData + "print_expect.txt").c_str(), "w");
    ASSERT_NE(nullptr, f);
    fprintf(f, "page %d %d %d %d %d %d %d %d\n", page.horzres, page.vertres, page.dpiX, page.dpiY, page.offX,
            page.offY, page.physW, page.physH);
    char stamp[32];
    wsprintfA(stamp, "%lu", GetTickCount());
    {
        // A colour picture without a window, stretch mode (the zoom plays no part
        // there, for the picture or the overlay), with two overlay marks.
        Cc24BitRGBImage c;
        std::string name = std::string("kvprint_rgb_") + stamp;
        ASSERT_EQ(CC_OK, c.CreateBlank(20, 30, 0, name.c_str()));
        unsigned char* bits = static_cast<unsigned char*>(c.GetBits());
        for (int i = 0; i < 20 * 30; ++i) { bits[i * 3] = 30; bits[i * 3 + 1] = 30; bits[i * 3 + 2] = 200; }
        unsigned char* ov = c.GetOverlayBits();
        ov[0 + 19 * 30] = 16;   // top-left pixel: blue block
        ov[29 + 0 * 30] = 14;   // bottom-right pixel: green block
        PrintDialogOk ok;
        ASSERT_EQ(CC_OK, c.Print(nullptr, 0, 2, 0, 0, 3));
        PrintLayout l;
        ASSERT_TRUE(ComputePrintLayout(30, 20, 30, 20, page.horzres / 2, page.vertres / 2, 2, 0, 0, 3, &l));
        fprintf(f, "job %s %d %d 200 30 30\n", name.c_str(), l.printedWidth, l.printedHeight);
        // Marks: device rectangles of the blue and green overlay blocks.
        fprintf(f, "mark 0 0 255 0 0 %d %d\n", l.block + 1, l.block + 1);
        fprintf(f, "mark 0 255 0 %d %d %d %d\n", 29 * l.block, 19 * l.block, 30 * l.block + 1, 20 * l.block + 1);
    }
    {
        // A gray picture in scroll mode through a 60 x 40 window at zoom 2,
        // printed through palette 104.
        TestWindow win(60, 40);
        RECT rc;
        GetClientRect(win.Handle(), &rc);
        CcGrayImage256 g;
        std::string name = std::string("kvprint_gray_") + stamp;
        ASSERT_EQ(CC_OK, g.CreateBlank(150, 200, 101, name.c_str()));
        // Marks on the first and last printed pixels of the scrolled part.
        int cols = rc.right / 2, rows = rc.bottom / 2;
        ASSERT_LE(cols, 200);
        ASSERT_LE(rows, 150);
        unsigned char* ov = g.GetOverlayBits();
        ov[5 + (150 - 1 - 3) * 200] = 16;                     // x0 = 5, y1 - 1 = 146
        ov[(5 + cols - 1) + (150 - 3 - rows) * 200] = 14;     // last column, first row
        // Palette 101 without red: the print uses palette 104's colours and
        // leaves palette 101 as it was.
        float curve[256][2];
        for (int i = 0; i < 256; ++i) { curve[i][0] = float(i); curve[i][1] = 0.0f; }
        ASSERT_EQ(CC_OK, g.SetLut(101, 1, &curve[0][0]));
        PrintDialogOk ok;
        ASSERT_EQ(CC_OK, g.Print(win.Handle(), 104, 1, 5, 3, 2));
        const RGBQUAD* t101 = static_cast<const RGBQUAD*>(g.GetDisplayTable(101));
        EXPECT_EQ(0, t101[101].rgbRed);
        EXPECT_EQ(101, t101[101].rgbGreen);
        PrintLayout l;
        ASSERT_TRUE(ComputePrintLayout(200, 150, rc.right, rc.bottom, page.horzres / 2, page.vertres / 2, 1, 5, 3, 2, &l));
        // Palette 104 shows 101 as gray 100.
        fprintf(f, "job %s %d %d 100 100 100\n", name.c_str(), l.printedWidth, l.printedHeight);
        fprintf(f, "mark 0 0 255 0 0 %d %d\n", l.block + 1, l.block + 1);
        fprintf(f, "mark 0 255 0 %d %d %d %d\n", (cols - 1) * l.block, (rows - 1) * l.block, cols * l.block + 1,
                rows * l.block + 1);
    }
    {
        // A label picture without a window, stretch mode: label 1 in the
        // colour of its label curves whatever the palette id.
        CcBinaryImage b;
        std::string name = std::string("kvprint_binary_") + stamp;
        ASSERT_EQ(CC_OK, b.CreateBlank(24, 36, 1, name.c_str()));
        ASSERT_EQ(CC_OK, b.ColorizeRange(nullptr, 1.0f, 1.0f, 30, 160, 30));
        PrintDialogOk ok;
        ASSERT_EQ(CC_OK, b.Print(nullptr, 99, 2, 0, 0, 1));
        PrintLayout l;
        ASSERT_TRUE(ComputePrintLayout(36, 24, 36, 24, page.horzres / 2, page.vertres / 2, 2, 0, 0, 1, &l));
        fprintf(f, "job %s %d %d 30 160 30\n", name.c_str(), l.printedWidth, l.printedHeight);
    }
    fclose(f);
}
