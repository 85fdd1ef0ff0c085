/*
 * Keeps the table of frame types and looks an entry up by its value.
 */
#include "FrameTypeNames.h"

const FrameTypeName FrameTypeNames[] = {
    {"DefaultFrame", 0},
    {"InterlacedStartOnEven", 1},
    {"InterlacedStartOnOdd", 2},
    {"InterlacedStartOnNext", 4},
    {"EvenField", 8},
    {"OddField", 16},
    {"NextField", 32},
    {"NonInterlaced", 64},
    {"", -1},
};

// The search stops before the end entry is compared, so looking up -1 gives null too.
const FrameTypeName* FindFrameType(long value)
{
    for (const FrameTypeName* t = FrameTypeNames; t->value != -1; ++t)
        if (t->value == value) return t;
    return nullptr;
}
