// Constants of the host's plug-in contract: image types, capability bits,
// acquire modes and digital-I/O capabilities.
#pragma once

enum : long {
    IMAGE_TYPE_GRAY8     = 0x01,
    IMAGE_TYPE_GRAY16    = 0x02,
    IMAGE_TYPE_GRAY32    = 0x04,
    IMAGE_TYPE_GRAYFLOAT = 0x08,
    IMAGE_TYPE_RGB24     = 0x10,
    IMAGE_TYPE_HSL24     = 0x20,
    IMAGE_TYPE_BINARY    = 0x40,
    IMAGE_TYPE_DEFAULT   = 0x40000000,

    IMAGE_TYPES_GRAY  = 0x0F,
    IMAGE_TYPES_COLOR = 0x30,
};

enum : long {
    DEVCAP_IMAGE_SOURCE = 0x1,
    DEVCAP_DIGITAL_IO   = 0x2,
};

enum : long {
    SRCCAP_TIMEOUT     = 0x001,
    SRCCAP_SCALING     = 0x002,
    SRCCAP_STREAMING   = 0x004,
    SRCCAP_PROPERTIES  = 0x008,
    SRCCAP_FRAME_SIZE  = 0x100,
    SRCCAP_MEDIA_TYPES = 0x200,
};

enum : long {
    ACQMODE_STREAMING = 0x1,
    ACQMODE_SNAP      = 0x2,
};

enum : long {
    DIOCAP_INPUTS       = 0x01,
    DIOCAP_INPUT_EVENTS = 0x02,
    DIOCAP_OUTPUTS      = 0x04,
    DIOCAP_SHARED_LINES = 0x40,
};

// Display names of the image types, bit 0 to bit 6.
static const char* const ImageTypeNames[7] = {
    "8-Bit Grayscale", "16-Bit Grayscale", "32-Bit Grayscale", "Float Grayscale",
    "24-Bit RGB", "24-Bit HSL", "Binary",
};

// Bytes per pixel of a grabbed buffer for one image-type bit (0 for none).
inline int ImageTypeBytesPerPixel(long type)
{
    switch (type) {
    case IMAGE_TYPE_GRAY8: return 1;
    case IMAGE_TYPE_GRAY16: return 2;
    case IMAGE_TYPE_GRAY32: return 4;
    case IMAGE_TYPE_GRAYFLOAT: return 4;
    case IMAGE_TYPE_RGB24: return 3;
    case IMAGE_TYPE_HSL24: return 3;
    default: return 0;
    }
}
