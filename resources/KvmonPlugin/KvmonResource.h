// Resource ids of the monochrome frame-grabber plug-in.
#pragma once
#include "GrabberStatus.h"

#define IDS_PROJNAME            100
// The four IDR numbers equal those of the Camera Link plug-in, and IDS_GENERAL_TITLE has another
// value in KvaqnResource.h, so a source file should include just its own plug-in's header.
#define IDR_KVMONPLUGINIMPL     201
#define IDR_KVMONPLUGINPROXY    202
#define IDR_KVMONGENERALPAGE    203
#define IDR_KVMONINPUTPAGE      204

// Strings and dialogs of the plug-in's own property pages.
#define IDS_GENERAL_TITLE       101
#define IDS_INPUT_TITLE         102
#define IDS_PAGE_HELPFILE       103
#define IDD_KVMON_GENERAL       300
#define IDD_KVMON_INPUT         301

// General page.
#define IDC_STREAMING_GROUP     401
#define IDC_STREAMING           402
#define IDC_FIXED_SOURCE_LABEL  403
#define IDC_FIXED_SOURCE        404
#define IDC_IMAGE_TYPE_LABEL    405
#define IDC_IMAGE_TYPE          406
#define IDC_DEVICE_GROUP        420
#define IDC_TIMEOUT_LABEL       421
#define IDC_TIMEOUT             422
#define IDC_TIMEOUT_UNIT        423
// 439 lies beyond the Input page's 424 to 438, so the General page's ids are not one continuous
// range.
#define IDC_IMAGE_TYPE_GROUP    439

// Input page: lists 424-429, their labels 430-435, the group boxes 436-438.
#define IDC_SYNC_SOURCE         424
#define IDC_HSYNC_POLARITY      425
#define IDC_VSYNC_POLARITY      426
#define IDC_TRIGGER_TYPE        427
#define IDC_TRIGGER_TRANSITION  428
#define IDC_CLOCK_SOURCE        429
// Each label is its list's id plus 6: 424 goes with 430, 429 with 435. Keep that step when
// renumbering.
#define IDC_SYNC_SOURCE_LABEL   430
#define IDC_HSYNC_LABEL         431
#define IDC_VSYNC_LABEL         432
#define IDC_TRIGGER_TYPE_LABEL  433
#define IDC_TRIGGER_TRANSITION_LABEL 434
#define IDC_CLOCK_LABEL         435
#define IDC_SYNC_GROUP          436
#define IDC_TRIGGER_GROUP       437
#define IDC_CLOCK_GROUP         438
