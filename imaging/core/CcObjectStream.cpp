/*
 * Frames each object as a header, the object's own body and a footer on top of the concrete
 * stream's Read and Write. WriteObject and the two readers call the object's WriteTo or ReadFrom,
 * which may call back here for nested records, so m_depth counts the open reads. ReadObject fills
 * an existing object of the matching class, while ReadNewObject lets the class factory create one
 * from the header.
 */
#include "CcObjectStream.h"
#include <cstring>

int CcObjectStream::ReadBytes(void* buffer, int length)
{
    if (!buffer) return CC_ERR_NULLARG;
    int r = Read(buffer, length);
    return r < 0 ? r : CC_OK;
}

int CcObjectStream::WriteBytes(const void* buffer, int length)
{
    if (!buffer) return CC_ERR_NULLARG;
    int r = Write(buffer, length);
    return r < 0 ? r : CC_OK;
}

int CcObjectStream::ReadHeader(CcObjectHeader* buffer)
{
    return ReadBytes(buffer, sizeof(CcObjectHeader));
}

int CcObjectStream::WriteHeader(const CcObjectHeader* buffer)
{
    return WriteBytes(buffer, sizeof(CcObjectHeader));
}

int CcObjectStream::ReadFooter(CcObjectFooter* buffer)
{
    return ReadBytes(buffer, sizeof(CcObjectFooter));
}

int CcObjectStream::WriteFooter(const CcObjectFooter* buffer)
{
    return WriteBytes(buffer, sizeof(CcObjectFooter));
}

int CcObjectStream::NameFields(CcObject* object, char* className, char* objectName)
{
    // Both record fields hold 50 bytes, so a name over 49 characters makes the write fail although
    // an object can hold 259.
    if (object->GetClassName(className, 50) < 0) return CC_ERROR;
    if (object->GetName(objectName, 50) < 0) return CC_ERROR;
    return CC_OK;
}

int CcObjectStream::WriteObject(CcObject* object)
{
    if (!object) return CC_ERR_NULLARG;

    CcObjectHeader header;
    // Zeroing pads the names and reserved bytes, so no stack contents reach the stream.
    std::memset(&header, 0, sizeof(header));
    std::memcpy(header.magic, CC_OBJECT_HEADER_MAGIC, sizeof(header.magic));
    if (NameFields(object, header.className, header.objectName) < 0) return CC_ERROR;
    int r = WriteHeader(&header);
    if (r < 0) return r;

    r = object->WriteTo(this);
    if (r < 0) return r;

    CcObjectFooter footer;
    std::memset(&footer, 0, sizeof(footer));
    std::memcpy(footer.magic, CC_OBJECT_FOOTER_MAGIC, sizeof(footer.magic));
    if (NameFields(object, footer.className, footer.objectName) < 0) return CC_ERROR;
    r = WriteFooter(&footer);
    if (r < 0) return r;
    return CC_OK;
}

namespace {

// A header read from the stream: magic checked, names forced to end in NUL.
int ReadCheckedHeader(CcObjectStream* stream, CcObjectHeader* header)
{
    int r = stream->ReadHeader(header);
    if (r < 0) return r;
    // Bytes from the stream may lack a NUL, and strcmp here and in the callers needs one.
    header->magic[sizeof(header->magic) - 1] = '\0';
    header->className[sizeof(header->className) - 1] = '\0';
    header->objectName[sizeof(header->objectName) - 1] = '\0';
    if (std::strcmp(header->magic, CC_OBJECT_HEADER_MAGIC) != 0) return CC_ERR_MAGIC;
    return CC_OK;
}

// Keeps the nesting depth of the records being read.
class DepthGuard {
public:
    // Restores the depth on every return path, including early errors.
    explicit DepthGuard(int& depth) : m_depth(depth) { ++m_depth; }
    ~DepthGuard() { --m_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;

private:
    int& m_depth;
};

} // namespace

int CcObjectStream::ReadRest(CcObject* object, const CcObjectHeader& header)
{
    int r = object->SetName(header.objectName);
    if (r < 0) return r;
    r = object->ReadFrom(this);
    if (r < 0) return r;

    CcObjectFooter footer;
    r = ReadFooter(&footer);
    if (r < 0) return r;
    // A body that read too few or too many bytes shows up here, because the footer magic then
    // misses its place.
    if (std::memcmp(footer.magic, CC_OBJECT_FOOTER_MAGIC, sizeof(footer.magic)) != 0) return CC_ERR_MAGIC;
    return CC_OK;
}

int CcObjectStream::ReadObject(CcObject* object)
{
    if (!object) return CC_ERR_NULLARG;
    // Depths 0 to 31 may enter, so a record nested 33 deep is refused before any of it is read.
    if (m_depth >= kMaxNesting) return CC_ERROR;
    DepthGuard guard(m_depth);

    CcObjectHeader header;
    int r = ReadCheckedHeader(this, &header);
    if (r < 0) return r;

    char className[50];
    if (object->GetClassName(className, sizeof(className)) < 0) return CC_ERROR;
    // Checked before SetName and ReadFrom, so a record of another class leaves the object
    // unchanged.
    if (std::strcmp(header.className, className) != 0) return CC_ERR_MISMATCH;
    return ReadRest(object, header);
}

int CcObjectStream::ReadNewObject(CcObject** result)
{
    if (!result) return CC_ERR_NULLARG;
    if (m_depth >= kMaxNesting) return CC_ERROR;
    DepthGuard guard(m_depth);

    CcObjectHeader header;
    int r = ReadCheckedHeader(this, &header);
    if (r < 0) return r;

    CcObject* object = nullptr;
    r = CreateObject(header.className, &object);
    if (r < 0) return r;
    r = ReadRest(object, header);
    // Nothing has been handed to the caller yet, so the half-read object is deleted and *result
    // stays untouched.
    if (r < 0) {
        delete object;
        return r;
    }
    *result = object;
    return CC_OK;
}
