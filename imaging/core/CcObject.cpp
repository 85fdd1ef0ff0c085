/*
 * Supplies the defaults of the class root: the stream operations and GetClassName return CC_ERROR,
 * so a class has to override them to be stored as a record. Names are copied whole or refused,
 * never truncated.
 */
#include "CcObject.h"
#include <cstring>

CcObject::CcObject() : m_type(CC_TYPE_OBJECT), m_useCount(0)
{
    std::memset(m_name, 0, sizeof(m_name));
}

CcObject::~CcObject() = default;

int CcObject::ReadFrom(CcObjectStream*) { return CC_ERROR; }

int CcObject::WriteTo(CcObjectStream*) { return CC_ERROR; }

int CcObject::GetClassName(char*, int) { return CC_ERROR; }

int CcObject::GetName(char* buffer, int length)
{
    if (!buffer || length <= 0) return CC_ERROR;
    size_t len = std::strlen(m_name);
    if (len >= static_cast<size_t>(length)) return CC_ERROR;
    std::memcpy(buffer, m_name, len + 1);
    return CC_OK;
}

int CcObject::SetName(const char* name)
{
    return Rename(name);
}

int CcObject::Rename(const char* name)
{
    if (!name) return CC_ERROR;
    // strnlen stops at CC_NAME_SIZE, so 259 characters plus the NUL is the longest name accepted;
    // a longer one leaves the old name intact.
    size_t len = strnlen(name, CC_NAME_SIZE);
    if (len >= CC_NAME_SIZE) return CC_ERROR;
    std::memcpy(m_name, name, len + 1);
    return CC_OK;
}

int CcObject::SetType(int type)
{
    m_type = type;
    return CC_OK;
}

int CcObject::IncUseCount()
{
    ++m_useCount;
    return CC_OK;
}

int CcObject::DecUseCount()
{
    // The count stops at zero; an unmatched decrement is an error.
    if (m_useCount <= 0) return CC_ERROR;
    --m_useCount;
    return CC_OK;
}

int CcObject::CopyClassName(const char* text, char* buffer, int length)
{
    if (!buffer || length <= 0) return CC_ERROR;
    size_t len = std::strlen(text);
    if (len >= static_cast<size_t>(length)) return CC_ERROR;
    std::memcpy(buffer, text, len + 1);
    return CC_OK;
}
