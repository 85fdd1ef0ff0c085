// The frame types a KVAQN board can digitise, with their names, in the order
// the Spatial page lists them; ended by an entry of value -1.
#pragma once

struct FrameTypeName {
    char name[52];
    long value;
};

extern const FrameTypeName FrameTypeNames[];

// The first entry of value (null when there is none).
const FrameTypeName* FindFrameType(long value);
