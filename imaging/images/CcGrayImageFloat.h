// Gray image of 4-byte float samples shown through its 8-bit display image.
#pragma once
#include "CcDeepGrayImage.h"

class CcGrayImageFloat : public CcDeepGrayImage<FloatSamples> {};
