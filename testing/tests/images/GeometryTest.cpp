// Window-to-image mapping and print layout arithmetic.
#include <gtest/gtest.h>
#include <windows.h>

#include "CcGrayImage256.h"
#include "ImageGeometry.h"
#include "TestWindow.h"

TEST(Geometry, WindowToImageInScrollMode)
{
    struct Case {
        int zoom, xs, ys, X, Y, x, y;
    } cases[] = {
        {1, 0, 0, 0, 0, 0, 99},      // window row 0 shows image row height - 1
        {1, 12, 0, 0, 0, 12, 99},
        {1, 3, 10, 5, 7, 8, 82},     // y = 100 - 7 - 10 - 1
        {2, 0, 0, 0, 0, 0, 99},
        {2, 0, 0, 0, 1, 0, 99},      // both window rows of a zoomed pixel
        {2, 0, 0, 5, 2, 2, 98},
        {3, 4, 5, 8, 8, 6, 92},      // 8 div 3 = 2: x = 2 + 4, y = 100 - 2 - 5 - 1
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        ASSERT_TRUE(MapWindowToImage(50, 100, 200, 200, c.xs, c.ys, 1, c.zoom, c.X, c.Y, &x, &y));
        EXPECT_EQ(c.x, x) << c.zoom << " " << c.X << "," << c.Y;
        EXPECT_EQ(c.y, y) << c.zoom << " " << c.X << "," << c.Y;
    }
    float fx = 0, fy = 0;
    ASSERT_TRUE(MapWindowToImageF(50, 100, 200, 200, 4, 5, 1, 2, 3, 3, &fx, &fy));
    EXPECT_FLOAT_EQ(5.5f, fx);
    EXPECT_FLOAT_EQ(100 - 1.5f - 5 - 0.5f, fy);
    // Only the low 16 bits of the mode count.
    int x = 0, y = 0;
    ASSERT_TRUE(MapWindowToImage(50, 100, 200, 200, 0, 0, 0x10001, 1, 0, 0, &x, &y));
    EXPECT_EQ(99, y);
    EXPECT_FALSE(MapWindowToImage(50, 100, 200, 200, 0, 0, 1, 0, 0, 0, &x, &y));
    EXPECT_FALSE(MapWindowToImage(50, 100, 200, 200, 0, 0, 1, -2, 0, 0, &x, &y));
}

TEST(Geometry, WindowToImageInStretchMode)
{
    int x = -1, y = -1;
    // A window twice as large as the image.
    ASSERT_TRUE(MapWindowToImage(40, 30, 80, 60, 0, 0, 2, 1, 10, 59, &x, &y));
    EXPECT_EQ(5, x);
    EXPECT_EQ(0, y);
    ASSERT_TRUE(MapWindowToImage(40, 30, 80, 60, 0, 0, 0, 1, 79, 0, &x, &y));
    EXPECT_EQ(39, x);
    EXPECT_EQ(29, y);
    float fx = 0, fy = 0;
    ASSERT_TRUE(MapWindowToImageF(40, 30, 80, 60, 0, 0, 2, 1, 11, 58, &fx, &fy));
    EXPECT_FLOAT_EQ(5.5f, fx);
    EXPECT_FLOAT_EQ(0.5f, fy);
    // An empty client area cannot be mapped.
    EXPECT_FALSE(MapWindowToImage(40, 30, 0, 60, 0, 0, 2, 1, 1, 1, &x, &y));
    EXPECT_FALSE(MapWindowToImageF(40, 30, 80, 0, 0, 0, 2, 1, 1, 1, &fx, &fy));
}

TEST(Geometry, WindowToImageThroughTheImage)
{
    CcGrayImage256 img;
    ASSERT_EQ(CC_OK, img.CreateBlank(100, 50, 0, ""));
    TestWindow win(120, 90);
    POINT wp = {0, 1}, ip = {-1, -1};
    ASSERT_EQ(CC_OK, img.WindowToImage(win.Handle(), 0, 0, 1, &wp, &ip, 2));
    EXPECT_EQ(0, ip.x);
    EXPECT_EQ(99, ip.y);
    float f[2];
    EXPECT_EQ(CC_ERROR, img.WindowToImage(nullptr, 0, 0, 1, &wp, &ip, 1));
    EXPECT_EQ(CC_ERROR, img.WindowToImage(win.Handle(), 0, 0, 1, nullptr, &ip, 1));
    EXPECT_EQ(CC_ERROR, img.WindowToImage(win.Handle(), 0, 0, 1, &wp, nullptr, 1));
    EXPECT_EQ(CC_ERROR, img.WindowToImageF(win.Handle(), 0, 0, 1, &wp, f, 0));
    EXPECT_EQ(CC_OK, img.WindowToImageF(win.Handle(), 0, 0, 2, &wp, f, 1));
    EXPECT_NEAR(88.0f * 100.0f / 90.0f, f[1], 1e-3);
    EXPECT_NEAR(0.0f, f[0], 1e-6);
}

TEST(Geometry, PrintScaleIsTheSmallestPowerOfTwoPastHalfThePage)
{
    struct Case {
        int w, h, sw, sh, hw, hh, mode, zoom, s, pw, ph, block;
    } cases[] = {
        // 300 x 200 without a window on a 4800 x 6400 page.
        {300, 200, 300, 200, 2400, 3200, 2, 1, 16, 4800, 3200, 16},
        {300, 200, 300, 200, 2400, 3200, 1, 1, 16, 4800, 3200, 16},
        // Already past half the page: scale 1.
        {3000, 200, 3000, 200, 2400, 3200, 2, 1, 1, 3000, 200, 1},
        // Scroll mode sizes by the client area, blocks by scale x zoom.
        {300, 200, 120, 100, 2400, 3200, 1, 2, 32, 3840, 3200, 64},
        // Stretch mode ignores the client area and the zoom for the blocks.
        {300, 200, 120, 100, 2400, 3200, 0, 3, 16, 4800, 3200, 16},
    };
    for (const Case& c : cases) {
        PrintLayout l;
        ASSERT_TRUE(ComputePrintLayout(c.w, c.h, c.sw, c.sh, c.hw, c.hh, c.mode, 0, 0, c.zoom, &l));
        EXPECT_EQ(c.s, l.scale);
        EXPECT_EQ(c.pw, l.printedWidth);
        EXPECT_EQ(c.ph, l.printedHeight);
        EXPECT_EQ(c.block, l.block);
    }
}

TEST(Geometry, PrintSourceRectangleAndOverlayRows)
{
    PrintLayout l;
    // Client 120 x 100 at zoom 2, scrolled 10 columns and 20 rows.
    ASSERT_TRUE(ComputePrintLayout(300, 200, 120, 100, 2400, 3200, 1, 10, 20, 2, &l));
    EXPECT_EQ(10, l.srcX);
    EXPECT_EQ(200 - 50 - 20, l.srcY);
    EXPECT_EQ(60, l.srcWidth);
    EXPECT_EQ(50, l.srcHeight);
    EXPECT_EQ(10, l.x0);
    EXPECT_EQ(60, l.columns);
    EXPECT_EQ(130, l.yFirst);
    EXPECT_EQ(180, l.y1);
    ASSERT_TRUE(ComputePrintLayout(300, 200, 120, 100, 2400, 3200, 0, 10, 20, 2, &l));
    EXPECT_EQ(0, l.srcX);
    EXPECT_EQ(0, l.srcY);
    EXPECT_EQ(300, l.srcWidth);
    EXPECT_EQ(200, l.srcHeight);
    EXPECT_EQ(0, l.yFirst);
    EXPECT_EQ(200, l.y1);
}

TEST(Geometry, ImpossiblePrintLayoutsFail)
{
    PrintLayout l;
    EXPECT_FALSE(ComputePrintLayout(300, 200, 120, 100, 2400, 3200, 1, 0, 0, 0, &l));
    EXPECT_FALSE(ComputePrintLayout(300, 200, 120, 100, 2400, 3200, 1, 0, 0, -1, &l));
    EXPECT_FALSE(ComputePrintLayout(300, 200, 0, 0, 2400, 3200, 1, 0, 0, 1, &l));
    EXPECT_FALSE(ComputePrintLayout(300, 200, 1, 1, 2400, 3200, 1, 0, 0, 2, &l));  // cw div z = 0
    EXPECT_FALSE(ComputePrintLayout(0, 200, 0, 200, 2400, 3200, 2, 0, 0, 1, &l));
    EXPECT_FALSE(ComputePrintLayout(300, 200, 300, 200, 2400, 3200, 2, 0, 0, 1, nullptr));
    // A huge page ends the search instead of looping.
    EXPECT_FALSE(ComputePrintLayout(1, 1, 1, 1, 0x7FFFFFFF, 0x7FFFFFFF, 2, 0, 0, 1, &l));
}
