// Property get and put of a control through its IDispatch, by dispatch id,
// with the value as a 32-bit integer.
#pragma once
#include <windows.h>
#include <oaidl.h>

// DISPATCH_PROPERTYGET with no arguments; the result turned into a long.
HRESULT GetDispatchLong(IDispatch* control, DISPID id, long* value);
// DISPATCH_PROPERTYPUT with one VT_I4 argument named DISPID_PROPERTYPUT.
HRESULT PutDispatchLong(IDispatch* control, DISPID id, long value);
