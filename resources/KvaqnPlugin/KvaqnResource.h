// Resource ids of the KVAQN plug-in: registry scripts, status texts.
#pragma once

#define IDS_PROJNAME                100
#define IDR_KVAQNPLUGINIMPL         101
#define IDR_KVAQNPLUGINPROXY        102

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
