// A named float value.
#pragma once
#include "CcObject.h"

// Holds one float, 0.0 until SetValue, beside the inherited name.
class CcNumber : public CcObject {
public:
    CcNumber();
    float GetValue() const { return m_value; }
    int SetValue(float value);

private:
    float m_value;
};
