// Resource ids of the monochrome frame-grabber plug-in.
#pragma once
#include "GrabberStatus.h"

#define IDS_PROJNAME            100
#define IDR_KVMONPLUGINIMPL     201
