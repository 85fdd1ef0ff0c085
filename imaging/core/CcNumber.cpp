/*
 * Starts the value at zero and tags the object CC_TYPE_NUMBER.
 */
#include "CcNumber.h"

CcNumber::CcNumber() : m_value(0.0f)
{
    m_type = CC_TYPE_NUMBER;
}

int CcNumber::SetValue(float value)
{
    m_value = value;
    return CC_OK;
}
