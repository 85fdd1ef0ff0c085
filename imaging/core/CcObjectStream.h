// Abstract byte stream through which library objects write and read
// themselves as object records (header, the object's body, footer), and the
// class factory that creates an object from the class name of a record.
#pragma once
#include "CcObject.h"
#include <cstdint>

#pragma pack(push, 1)
// Record header, 128 bytes on the stream.
struct CcObjectHeader {
    char magic[17];       // "OST_OBJECTHEADER"
    char className[50];
    char objectName[50];
    char reserved[11];
};
// Record footer, 117 bytes on the stream.
struct CcObjectFooter {
    char magic[17];       // "OST_OBJECTFOOTER"
    char className[50];
    char objectName[50];
};
#pragma pack(pop)
static_assert(sizeof(CcObjectHeader) == 128, "object record header is 128 bytes");
static_assert(sizeof(CcObjectFooter) == 117, "object record footer is 117 bytes");

#define CC_OBJECT_HEADER_MAGIC "OST_OBJECTHEADER"
#define CC_OBJECT_FOOTER_MAGIC "OST_OBJECTFOOTER"

class CcObjectStream {
public:
    CcObjectStream() = default;
    virtual ~CcObjectStream() = default;

    // Supplied by the concrete stream: a negative result is a failure.
    virtual int Read(void* buffer, int length) = 0;
    virtual int Write(const void* buffer, int length) = 0;
    virtual int Reserved1(int value) = 0;
    virtual int Reserved2() = 0;

    // Transfers: CC_ERR_NULLARG for a NULL buffer, the stream's negative
    // result unchanged, else CC_OK.
    int ReadBytes(void* buffer, int length);
    int WriteBytes(const void* buffer, int length);
    int ReadHeader(CcObjectHeader* buffer);
    int WriteHeader(const CcObjectHeader* buffer);
    int ReadFooter(CcObjectFooter* buffer);
    int WriteFooter(const CcObjectFooter* buffer);

    // Object records.
    int WriteObject(CcObject* object);
    int ReadObject(CcObject* object);
    // On success *result holds a new object that the caller owns.
    int ReadNewObject(CcObject** result);

    // The class factory: a new object of the named class (the caller owns it).
    static int CreateObject(const char* className, CcObject** result);

    // Records nest (a list's body holds its members' records); reading stops
    // at this depth so a crafted stream cannot exhaust the stack.
    static const int kMaxNesting = 32;

private:
    // Fills the class and object names of a header or footer from object.
    static int NameFields(CcObject* object, char* className, char* objectName);
    // The part of reading that follows the header, shared by both readers.
    int ReadRest(CcObject* object, const CcObjectHeader& header);

    int m_depth = 0;
};
