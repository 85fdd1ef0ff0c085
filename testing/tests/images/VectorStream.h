// An object stream over a byte vector, for the image stream tests, and the
// writing and reading of one object record through it.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "CcImage.h"
#include "CcObjectStream.h"

class VectorStream : public CcObjectStream {
public:
    std::vector<uint8_t> data;
    size_t pos = 0;
    int Read(void* buffer, int length) override
    {
        if (length < 0 || pos + static_cast<size_t>(length) > data.size()) return -1;
        if (length) std::memcpy(buffer, data.data() + pos, static_cast<size_t>(length));
        pos += static_cast<size_t>(length);
        return length;
    }
    int Write(const void* buffer, int length) override
    {
        if (length < 0) return -1;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        data.insert(data.end(), p, p + length);
        return length;
    }
    int Reserved1(int) override { return 0; }
    int Reserved2() override { return 0; }
};

// The record of obj (expected to be written whole).
inline std::vector<uint8_t> WriteRecord(CcObject* obj)
{
    VectorStream s;
    EXPECT_EQ(CC_OK, s.WriteObject(obj));
    return s.data;
}

// Reads a record into an existing object; the reading's code.
inline int ReadRecordInto(const std::vector<uint8_t>& bytes, CcObject* obj)
{
    VectorStream s;
    s.data = bytes;
    return s.ReadObject(obj);
}

// The image a record makes (NULL when none), the reading's code in *code.
inline CcImage* ReadRecord(const std::vector<uint8_t>& bytes, int* code)
{
    VectorStream s;
    s.data = bytes;
    CcObject* o = nullptr;
    *code = s.ReadNewObject(&o);
    return static_cast<CcImage*>(o);
}
