// A flat collection of named, typed byte values: the body format of the
// library's stream-writable classes.
#pragma once
#include "CcObject.h"
#include <cstdint>

// Item types.
enum {
    CC_PROP_INT = 0,
    CC_PROP_DWORD = 1,
    CC_PROP_VALUE32 = 2,
    CC_PROP_VALUE64 = 3,
    CC_PROP_STRING = 4,
    CC_PROP_BINARY = 5
};

// One item, 272 bytes; also its layout on the stream.
struct CcPropertyItem {
    char name[CC_NAME_SIZE];
    int32_t type;
    int32_t offset;   // of the value in the data block
    int32_t length;   // of the value, > 0
};
static_assert(sizeof(CcPropertyItem) == 272, "property item record is 272 bytes");

class CcPropertyBag : public CcObject {
public:
    CcPropertyBag();
    ~CcPropertyBag() override;

    int ReadFrom(CcObjectStream* stream) override;
    int WriteTo(CcObjectStream* stream) override;
    int GetClassName(char* buffer, int length) override;

    int AddItem(const char* name, int type, const void* data, int length);
    int GetItem(const char* name, int type, void* buffer, int length);

    int AddInt(const char* name, int value);
    int GetInt(const char* name, int* value);
    int AddDword(const char* name, DWORD value);
    int GetDword(const char* name, DWORD* value);
    int AddValue32(const char* name, float value);
    int GetValue32(const char* name, float* value);
    int AddValue64(const char* name, double value);
    int GetValue64(const char* name, double* value);
    int AddString(const char* name, const char* text);
    int GetString(const char* name, char* buffer, int length);
    int AddBinary(const char* name, const void* data, int length);
    int GetBinary(const char* name, void* buffer, int length);

    int GrowItems(int n);
    int GrowData(int n);

    int GetCount() const { return m_count; }

protected:
    // Drops the table and the data block (the bag becomes empty).
    void Clear();

    CcPropertyItem* m_items;
    int m_itemCapacity;
    int m_count;
    char* m_data;
    int m_dataCapacity;
    int m_dataUsed;
};
