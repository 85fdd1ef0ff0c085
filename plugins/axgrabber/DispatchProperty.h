// Property get and put of a control through its IDispatch, by dispatch id,
// with the value as a 32-bit integer.
#pragma once
#include <windows.h>
#include <oaidl.h>

// DISPATCH_PROPERTYGET with no arguments; the result turned into a long. A
// value that does not turn into one gives DISP_E_TYPEMISMATCH or
// DISP_E_OVERFLOW, and *value is left alone.
HRESULT GetDispatchLong(IDispatch* control, DISPID id, long* value);
// Whether a read failed because the value is no long (rather than the call).
bool IsConversionFailure(HRESULT hr);
// DISPATCH_PROPERTYPUT with one VT_I4 argument named DISPID_PROPERTYPUT.
HRESULT PutDispatchLong(IDispatch* control, DISPID id, long value);
