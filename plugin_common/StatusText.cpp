/*
 * Turns string-table ids into BSTRs; a missing id still overwrites the kept text, leaving it null.
 */
#include "StatusText.h"
#include "ModuleLock.h"

Bstr LoadStatusText(UINT id)
{
    char text[512];
    int n = LoadStringA(ModuleLock::Instance(), id, text, sizeof(text));
    if (n <= 0) return Bstr();
    return Bstr::FromAnsi(text, n);
}

bool SetStatusText(Bstr& kept, UINT id)
{
    kept = LoadStatusText(id);
    return static_cast<bool>(kept);
}
