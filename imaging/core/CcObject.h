// Root class of the imaging library: type id, use count, name, and the
// virtual operations through which the object stream writes and reads objects.
#pragma once
#include <windows.h>
#include "CcDefs.h"

// <windows.h> maps these to their ANSI forms; the library uses the plain names.
#undef GetClassName

class CcObjectStream;

class CcObject {
public:
    CcObject();
    virtual ~CcObject();

    // Stream body of the object (the record around it is the stream's).
    virtual int ReadFrom(CcObjectStream* stream);
    virtual int WriteTo(CcObjectStream* stream);
    // The class name the class factory recognises.
    virtual int GetClassName(char* buffer, int length);
    virtual int GetName(char* buffer, int length);
    virtual int SetName(const char* name);

    int Rename(const char* name);
    const char* GetNamePtr() const { return m_name; }
    int GetType() const { return m_type; }
    int SetType(int type);
    int GetUseCount() const { return m_useCount; }
    int IncUseCount();
    int DecUseCount();

protected:
    // Copies text and its NUL into buffer when it fits in length bytes.
    static int CopyClassName(const char* text, char* buffer, int length);

    int m_type;
    int m_useCount;
    char m_name[CC_NAME_SIZE];

private:
    CcObject(const CcObject&) = delete;
    CcObject& operator=(const CcObject&) = delete;
};
