// Gray image of 4-byte signed integer samples shown through its 8-bit display image.
#pragma once
#include "CcDeepGrayImage.h"

class CcGrayImageInt32 : public CcDeepGrayImage<Int32Samples> {};
