/*
 * Maps a board's device type code and a host image-type bit to a cell of a constant table, which
 * gives the control's format code and the routine that copies the rows. ApplyFrameSettings looks
 * up both indexes, tests the cell's supported flag and keeps the routine in the input's record.
 * GrabFrame later compares that routine's source sample size with the control's bytes per pixel
 * before it copies.
 */
#include "DeviceImageTypeTable.h"
#include "KvaqnResource.h"
#include "StatusText.h"

namespace {

const DIT_CELL kNone = {FALSE, -1, nullptr};
const DIT_CELL kMono8To8 = {TRUE, 0, CopyRows8To8};
const DIT_CELL kMono8To16 = {TRUE, 0, CopyRows8To16};
const DIT_CELL kMono8To32 = {TRUE, 0, CopyRows8To32};
const DIT_CELL kMono8ToFloat = {TRUE, 0, CopyRows8ToFloat};
const DIT_CELL kMono16To16 = {TRUE, 0, CopyRows16To16};
const DIT_CELL kColor32To24 = {TRUE, 3, CopyRows32To24};
const DIT_CELL kGray8To8 = {TRUE, 1, CopyRows8To8};
const DIT_CELL kGray8To16 = {TRUE, 1, CopyRows8To16};
const DIT_CELL kGray8To32 = {TRUE, 1, CopyRows8To32};
const DIT_CELL kGray8ToFloat = {TRUE, 1, CopyRows8ToFloat};
const DIT_CELL kColor24To24 = {TRUE, 6, CopyRows24To24};

// A code's position here is its row in the table below, so 44 gives row 2; change both in step.
const long kDeviceTypes[DIT_DEVICE_COUNT] = {42, 46, 44, 45, 32, 43, 112, 32896};

}  // namespace

//                      GRAY8          GRAY16       GRAY32       GRAYFLOAT      RGB24         HSL24         BINARY
const DIT_CELL DeviceImageTypeTable[DIT_DEVICE_COUNT][DIT_IMAGE_COUNT] = {
    /* 42    */ {kMono8To8, kMono8To16, kMono8To32, kMono8ToFloat, kNone, kNone, kNone},
    /* 46    */ {kMono8To8, kMono8To16, kMono8To32, kMono8ToFloat, kNone, kNone, kNone},
    /* 44    */ {kNone, kNone, kNone, kNone, kColor32To24, kColor32To24, kNone},
    /* 45    */ {kNone, kNone, kNone, kNone, kColor32To24, kColor32To24, kNone},
    /* 32    */ {kMono8To8, kMono8To16, kMono8To32, kMono8ToFloat, kNone, kNone, kNone},
    /* 43    */ {kMono8To8, kMono16To16, kNone, kNone, kNone, kNone, kNone},
    /* 112   */ {kGray8To8, kGray8To16, kGray8To32, kGray8ToFloat, kColor24To24, kColor24To24, kNone},
    /* 32896 */ {kGray8To8, kGray8To16, kGray8To32, kGray8ToFloat, kColor24To24, kColor24To24, kNone},
};

HRESULT DIT_GetDeviceIndex(long deviceType, int* row)
{
    for (int i = 0; i < DIT_DEVICE_COUNT; ++i) {
        if (kDeviceTypes[i] == deviceType) {
            *row = i;
            return S_OK;
        }
    }
    return StatusResult(MSG_BAD_DEVICE_INDEX);
}

HRESULT DIT_GetImageIndex(long imageType, int* column)
{
    for (int i = 0; i < DIT_IMAGE_COUNT; ++i) {
        // Matches a single bit: 0x10 gives column 4, while 0 or a combination such as 0x03 fails.
        if (imageType == (1L << i)) {
            *column = i;
            return S_OK;
        }
    }
    return StatusResult(MSG_BAD_IMAGE_INDEX);
}

// Recognizes a routine by its address. One added to the table needs a case here, or GrabFrame
// refuses its frames.
long DIT_SourceSampleSize(RowCopyFn routine)
{
    if (routine == CopyRows8To8 || routine == CopyRows8To16 || routine == CopyRows8To32 ||
        routine == CopyRows8ToFloat)
        return 1;
    if (routine == CopyRows16To16) return 2;
    if (routine == CopyRows24To24) return 3;
    if (routine == CopyRows32To24) return 4;
    return 0;
}
