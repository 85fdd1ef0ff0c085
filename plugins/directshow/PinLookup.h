// The n-th pin of a filter in one direction.
#pragma once
#include "DirectShow.h"

// The n-th pin (from 0) of that direction with the enumerator's reference;
// E_FAIL when there is none, the failure of EnumPins passed on.
HRESULT FindNthPin(IBaseFilter* filter, PIN_DIRECTION direction, int n, IPin** pin);
// The n-th input or output pin without a reference for the caller (the
// filter keeps it alive); null when there is none.
IPin* FindInputPin(IBaseFilter* filter, int n);
IPin* FindOutputPin(IBaseFilter* filter, int n);
