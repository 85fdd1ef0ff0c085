// Which output image types each board model delivers: the control's frame
// format code and the row-copy routine per board row and image-type column.
#pragma once
#include <windows.h>
#include "RowCopy.h"

struct DIT_CELL {
    BOOL supported;
    long format;          // the control's format code, -1 where not supported
    RowCopyFn routine;    // null where not supported
};

const int DIT_DEVICE_COUNT = 8;
const int DIT_IMAGE_COUNT = 7;

extern const DIT_CELL DeviceImageTypeTable[DIT_DEVICE_COUNT][DIT_IMAGE_COUNT];

// Row of a DeviceType code; StatusResult(MSG_BAD_DEVICE_INDEX) for an unknown code.
HRESULT DIT_GetDeviceIndex(long deviceType, int* row);
// Column of an image-type bit 0x01..0x40; StatusResult(MSG_BAD_IMAGE_INDEX) otherwise.
HRESULT DIT_GetImageIndex(long imageType, int* column);
// Bytes of one source sample that a routine of the table reads (0 for none).
long DIT_SourceSampleSize(RowCopyFn routine);
