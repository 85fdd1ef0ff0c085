// Resource ids of the KVAQN plug-in: registry scripts, status texts, the
// property pages' dialogs, strings and help contexts.
#pragma once

#define IDS_PROJNAME                100
#define IDR_KVAQNPLUGINIMPL         101
#define IDR_KVAQNPLUGINPROXY        102
#define IDR_KVAQNSPATIALPAGE        103
#define IDR_KVAQNGENERALPAGE        104
#define IDR_KVAQNINPUTPAGE          105

// Dialogs of the General, Spatial and Input pages.
#define IDD_KVAQN_GENERAL           200
#define IDD_KVAQN_SPATIAL           201
#define IDD_KVAQN_INPUT             202

// Title, help file and documentation string of each page.
#define IDS_GENERAL_TITLE           300
#define IDS_GENERAL_HELPFILE        301
#define IDS_GENERAL_DOCSTRING       302
#define IDS_SPATIAL_TITLE           303
#define IDS_SPATIAL_HELPFILE        304
#define IDS_SPATIAL_DOCSTRING       305
#define IDS_INPUT_TITLE             306
#define IDS_INPUT_HELPFILE          307
#define IDS_INPUT_DOCSTRING         308

// Help contexts of the pages.
#define HELPCONTEXT_GENERAL_PAGE    2
#define HELPCONTEXT_INPUT_PAGE      3
#define HELPCONTEXT_SPATIAL_PAGE    4

// Controls of the General page.
#define IDC_GENERAL_STREAMING_GROUP 601
#define IDC_GENERAL_STREAMING       602
#define IDC_GENERAL_SOURCE_LABEL    603
#define IDC_GENERAL_SOURCE          604
#define IDC_GENERAL_TYPE_LABEL      605
#define IDC_GENERAL_TYPE            606
#define IDC_GENERAL_DEVICE_GROUP    620
#define IDC_GENERAL_TIMEOUT_LABEL   621
#define IDC_GENERAL_TIMEOUT         622
#define IDC_GENERAL_TIMEOUT_UNIT    623
#define IDC_GENERAL_TYPE_GROUP      639

#define MSG_SUCCEEDED               400
#define MSG_NOT_SUPPORTED           401
#define MSG_NULL_POINTER            402
#define MSG_BAD_DEVICE_ID           403
#define MSG_CONTROL_NOT_CREATED     404
#define MSG_NOT_OPEN                405
#define MSG_ALREADY_OPEN            406
#define MSG_CONTROL_CREATE_FAILED   407
#define MSG_BAD_WINDOW              408
#define MSG_STREAM_WRITE            409
#define MSG_STREAM_READ             410
#define MSG_NO_MEMORY               411
#define MSG_OUT_OF_RANGE            412
#define MSG_BAD_GRANULARITY         413
#define MSG_LIVE_RUNNING            414
#define MSG_LIVE_NOT_RUNNING        415
#define MSG_WRONG_DEVICE_CONFIG     416
// 417 has no text: the control's own error text goes with its result.
#define MSG_CONTROL_ERROR           417
#define MSG_NEED_16BIT_OUTPUT       418
#define MSG_NEED_8BIT_OUTPUT        419
#define MSG_BAD_DEVICE_INDEX        420
#define MSG_BAD_IMAGE_INDEX         421
#define MSG_BAD_DEVICE_TYPE         422
#define MSG_NO_PROXY                423
#define MSG_BAD_PROPERTY_ID         424
