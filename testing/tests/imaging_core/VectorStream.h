// An object stream over a byte vector: reads fail (negative) when fewer bytes
// remain than asked for; writes can be made to fail after a number of bytes.
#pragma once
#include "CcObjectStream.h"
#include <cstdint>
#include <cstring>
#include <vector>

class VectorStream : public CcObjectStream {
public:
    VectorStream() = default;
    explicit VectorStream(std::vector<uint8_t> data) : bytes(std::move(data)) {}

    int Read(void* buffer, int length) override
    {
        ++reads;
        if (length < 0 || static_cast<size_t>(length) > bytes.size() - pos) return -1;
        if (length) std::memcpy(buffer, bytes.data() + pos, length);
        pos += length;
        return length;
    }
    int Write(const void* buffer, int length) override
    {
        if (length < 0) return -1;
        if (writeLimit >= 0 && static_cast<int64_t>(bytes.size()) + length > writeLimit) return -1;
        const uint8_t* p = static_cast<const uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + length);
        return length;
    }
    int Reserved1(int) override { return 0; }
    int Reserved2() override { return 0; }

    std::vector<uint8_t> bytes;
    size_t pos = 0;
    int64_t writeLimit = -1;   // total bytes the stream accepts; -1 = no limit
    int reads = 0;
};
