// Resource ids of the Camera Link frame-grabber plug-in.
#pragma once
#include "GrabberStatus.h"

#define IDS_PROJNAME            100
#define IDR_KVCLNPLUGINIMPL     201
#define IDR_KVCLNPLUGINPROXY    202
#define IDR_KVCLNGENERALPAGE    203
#define IDR_KVCLNINPUTPAGE      204

// Strings and the dialog of the General page.
#define IDS_GENERAL_TITLE       101
#define IDS_PAGE_HELPFILE       103
#define IDD_KVCLN_GENERAL       300

#define IDC_IMAGE_TYPE_LABEL    405
#define IDC_IMAGE_TYPE          406
#define IDC_DEVICE_GROUP        420
#define IDC_TIMEOUT_LABEL       421
#define IDC_TIMEOUT             422
#define IDC_TIMEOUT_UNIT        423
#define IDC_IMAGE_TYPE_GROUP    439
