/*
 * Holds a curve's pen attributes and a borrowed pointer to its break points. SetPoints copies
 * nothing, so the array must stay alive while the curve uses it; a null array is refused and the
 * old one kept.
 */
#include "CcCurve.h"

CcCurve::CcCurve() : m_colour(0), m_style(-1), m_width(-1), m_count(-1), m_points(nullptr)
{
    m_type = CC_TYPE_CURVE;
}

int CcCurve::SetAttributes(int style, int colour, int width)
{
    m_style = style;
    m_colour = static_cast<COLORREF>(colour);
    m_width = width;
    return CC_OK;
}

int CcCurve::GetAttributes(int* style, int* colour, int* width) const
{
    if (style) *style = m_style;
    if (colour) *colour = static_cast<int>(m_colour);
    if (width) *width = m_width;
    return CC_OK;
}

int CcCurve::SetPoints(float* points, int count)
{
    if (!points) return CC_ERROR;
    m_points = points;
    m_count = count;
    return CC_OK;
}
