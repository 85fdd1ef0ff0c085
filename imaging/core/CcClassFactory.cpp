// The class factory of the object stream: creates a library object from the
// class name found in a record header.
#include "CcObjectStream.h"
#include <cstring>
#include <new>

#include "Cc24BitHSLImage.h"
#include "Cc24BitRGBImage.h"
#include "CcBinaryImage.h"
#include "CcCalibration.h"
#include "CcCurve.h"
#include "CcGraph.h"
#include "CcGrayImage256.h"
#include "CcGrayImageFloat.h"
#include "CcGrayImageInt16.h"
#include "CcGrayImageInt32.h"
#include "CcList.h"
#include "CcNumber.h"
#include "CcPropertyBag.h"
#include "CcRoiEllipse.h"
#include "CcRoiFreeHand.h"
#include "CcRoiFreeHandLine.h"
#include "CcRoiLine.h"
#include "CcRoiPoint.h"
#include "CcRoiPolyFreeHand.h"
#include "CcRoiPolyLine.h"
#include "CcRoiRect.h"
#include "CcString.h"

namespace {

template <class T>
CcObject* Make()
{
    return new (std::nothrow) T;
}

struct FactoryEntry {
    const char* className;
    CcObject* (*create)();
};

// Compared in this order, exactly and case-sensitively. Every class the
// library has is listed here, one line each, in this order: the image classes
// (CcGrayImage256, CcGrayImageInt16, CcGrayImageInt32, CcGrayImageFloat,
// Cc24BitRGBImage, Cc24BitHSLImage, CcBinaryImage), the region-of-interest
// classes (CcRoiRect, CcRoiLine, CcRoiFreeHandLine, CcRoiPolyLine,
// CcRoiEllipse, CcRoiFreeHand, CcRoiPolyFreeHand, CcRoiPoint), CcCurve,
// CcGraph, then the classes below.
const FactoryEntry kFactory[] = {
    {"CcGrayImage256", Make<CcGrayImage256>},
    {"CcGrayImageInt16", Make<CcGrayImageInt16>},
    {"CcGrayImageInt32", Make<CcGrayImageInt32>},
    {"CcGrayImageFloat", Make<CcGrayImageFloat>},
    {"Cc24BitRGBImage", Make<Cc24BitRGBImage>},
    {"Cc24BitHSLImage", Make<Cc24BitHSLImage>},
    {"CcBinaryImage", Make<CcBinaryImage>},
    {"CcRoiRect", Make<CcRoiRect>},
    {"CcRoiLine", Make<CcRoiLine>},
    {"CcRoiFreeHandLine", Make<CcRoiFreeHandLine>},
    {"CcRoiPolyLine", Make<CcRoiPolyLine>},
    {"CcRoiEllipse", Make<CcRoiEllipse>},
    {"CcRoiFreeHand", Make<CcRoiFreeHand>},
    {"CcRoiPolyFreeHand", Make<CcRoiPolyFreeHand>},
    {"CcRoiPoint", Make<CcRoiPoint>},
    {"CcCurve", Make<CcCurve>},
    {"CcGraph", Make<CcGraph>},
    {"CcList", Make<CcList>},
    {"CcCalibration", Make<CcCalibration>},
    {"CcNumber", Make<CcNumber>},
    {"CcString", Make<CcString>},
    {"CcPropertyBag", Make<CcPropertyBag>},
};

} // namespace

int CcObjectStream::CreateObject(const char* className, CcObject** result)
{
    if (!className || !result) return CC_ERR_NULLARG;
    for (const FactoryEntry& entry : kFactory) {
        if (std::strcmp(className, entry.className) != 0) continue;
        CcObject* object = entry.create();
        *result = object;
        return object ? CC_OK : CC_ERR_NOMEMORY;
    }
    *result = nullptr;
    return CC_ERROR;
}
