/*
 * Walks a filter's pin enumerator and counts off the pins of one direction; FindInputPin and
 * FindOutputPin wrap the search and give the reference back.
 */
#include "PinLookup.h"
#include "ComPtr.h"

HRESULT FindNthPin(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin)
{
    *pin = nullptr;
    if (!filter) return E_POINTER;
    ComPtr<IEnumPins> pins;
    HRESULT hr = filter->EnumPins(pins.Put());
    if (FAILED(hr)) return hr;
    if (!pins) return E_FAIL;
    IPin* p = nullptr;
    while (pins->Next(1, &p, nullptr) == S_OK && p) {
        PIN_DIRECTION d;
        if (SUCCEEDED(p->QueryDirection(&d)) && d == direction) {
            if (n == 0) {
                *pin = p;
                // The enumerator's reference passes to the caller; pins passed over are released
                // below.
                return S_OK;
            }
            // Only pins of the wanted direction count, so n = 1 skips one match and returns the
            // second.
            --n;
        }
        p->Release();
        p = nullptr;
    }
    return E_FAIL;
}

namespace {

IPin* FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int n)
{
    IPin* pin = nullptr;
    if (FAILED(FindNthPin(filter, direction, n, &pin)) || !pin) return nullptr;
    // The filter keeps its pins alive while it lives.
    pin->Release();
    return pin;
}

}  // namespace

IPin* FindInputPin(IBaseFilter* filter, int n) { return FindPin(filter, PINDIR_INPUT, n); }
IPin* FindOutputPin(IBaseFilter* filter, int n) { return FindPin(filter, PINDIR_OUTPUT, n); }
