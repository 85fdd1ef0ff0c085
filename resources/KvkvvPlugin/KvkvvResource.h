// Resource ids of the video-file plug-in (status texts and dialog controls
// are the file plug-ins' shared ids).
#pragma once
#include "FileSourceResource.h"

#define IDS_PROJNAME            100
#define IDR_KVKVVPLUGINIMPL     101
#define IDD_SETTINGS            102

// 222 has no string-table entry: it carries the file's own text.
#define MSG_FILE_ERROR          222

#define IDC_LOOP                306
