// An object stream over a byte vector, for the image stream tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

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
