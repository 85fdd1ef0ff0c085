// Default names: one counter per class from the start of the process, never
// reused. This program creates ROIs only in the order below.
#include <gtest/gtest.h>
#include <memory>
#include <string>

#include "CcObjectStream.h"
#include "CcRoiEllipse.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiRect.h"

TEST(RoiNames, CountersPerClassNeverReused)
{
    {
        CcRoiRect first;
        EXPECT_STREQ("Rect.1", first.GetNamePtr());
    }
    CcRoiRect second;   // the first is gone; its number is not given again
    EXPECT_STREQ("Rect.2", second.GetNamePtr());
    CcRoiLine line;
    EXPECT_STREQ("Line.1", line.GetNamePtr());
    CcRoiEllipse ellipse;
    EXPECT_STREQ("Ellipse.1", ellipse.GetNamePtr());
    // Objects made by the class factory count too.
    for (int i = 3; i <= 5; ++i) {
        CcObject* o = nullptr;
        ASSERT_EQ(CC_OK, CcObjectStream::CreateObject("CcRoiRect", &o));
        EXPECT_EQ("Rect." + std::to_string(i), o->GetNamePtr());
        delete o;
    }
    // Renaming does not touch the counter; P.1 lives beside Rect.5.
    second.SetName("mine");
    CcRoiPoint point;
    EXPECT_STREQ("P.1", point.GetNamePtr());
    CcRoiRect sixth;
    EXPECT_STREQ("Rect.6", sixth.GetNamePtr());
    CcRoiPoint point2;
    EXPECT_STREQ("P.2", point2.GetNamePtr());
}
