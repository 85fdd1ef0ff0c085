// Resource ids of the AVI plug-in (status texts and dialog controls are the
// file plug-ins' shared ids).
#pragma once
#include "FileSourceResource.h"

#define IDS_PROJNAME            100
#define IDR_KVAVIPLUGINIMPL     101
#define IDD_SETTINGS            102
