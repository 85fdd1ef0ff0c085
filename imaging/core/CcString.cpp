/*
 * Keeps a bounded copy of a text inside the object; a null argument leaves the old text.
 */
#include "CcString.h"
#include <cstring>

CcString::CcString()
{
    m_type = CC_TYPE_STRING;
    std::memset(m_text, 0, sizeof(m_text));
}

int CcString::SetText(const char* text)
{
    if (!text) return CC_ERROR;
    size_t len = strnlen(text, sizeof(m_text) - 1);
    std::memcpy(m_text, text, len);
    m_text[len] = '\0';
    return CC_OK;
}
