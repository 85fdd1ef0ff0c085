/*
 * Reads and writes control properties as 32-bit integers through IDispatch::Invoke, keeping a
 * failed call apart from a value that is no number.
 */
#include "DispatchProperty.h"

HRESULT GetDispatchLong(IDispatch* control, DISPID id, long* value)
{
    DISPPARAMS none = { nullptr, nullptr, 0, 0 };
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &result,
                                 nullptr, nullptr);
    if (SUCCEEDED(hr)) {
        // Converts in place: a VT_BSTR "12" becomes the long 12.
        hr = VariantChangeType(&result, &result, 0, VT_I4);
        if (SUCCEEDED(hr))
            *value = V_I4(&result);
        else if (!IsConversionFailure(hr))
            hr = DISP_E_TYPEMISMATCH;  // a type without a number (arrays, objects, ...)
    }
    // Runs on failure too, because a value that did not convert may still own a string or an
    // object.
    VariantClear(&result);
    return hr;
}

bool IsConversionFailure(HRESULT hr)
{
    return hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW;
}

HRESULT PutDispatchLong(IDispatch* control, DISPID id, long value)
{
    VARIANT arg;
    VariantInit(&arg);
    V_VT(&arg) = VT_I4;
    V_I4(&arg) = value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = { &arg, &named, 1, 1 };
    return control->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                           nullptr);
}
