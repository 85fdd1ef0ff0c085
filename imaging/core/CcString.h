// A named text value.
#pragma once
#include "CcObject.h"

class CcString : public CcObject {
public:
    CcString();
    char* GetText() { return m_text; }
    // Keeps at most the first 259 characters of text.
    int SetText(const char* text);

private:
    char m_text[CC_NAME_SIZE];
};
