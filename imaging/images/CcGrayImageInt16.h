// Gray image of 2-byte unsigned integer samples shown through its 8-bit display image.
#pragma once
#include "CcDeepGrayImage.h"

class CcGrayImageInt16 : public CcDeepGrayImage<Int16Samples> {};
