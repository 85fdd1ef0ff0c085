// Status texts of the frame-grabber plug-ins: the string-table ids both
// deliverables share, and the two pass-through results that have no entry.
#pragma once

#define MSG_SUCCEEDED               500
#define MSG_NOT_SUPPORTED           501
#define MSG_NULL_POINTER            502
#define MSG_BAD_DEVICE_ID           503
#define MSG_CONTROL_NOT_CREATED     504
#define MSG_NOT_OPEN                505
#define MSG_ALREADY_OPEN            506
#define MSG_BAD_WINDOW              508
#define MSG_STREAM_WRITE            509
#define MSG_STREAM_READ             510
#define MSG_NO_MEMORY               511
#define MSG_OUT_OF_RANGE            512
#define MSG_BAD_GRANULARITY         513
#define MSG_LIVE_RUNNING            514
#define MSG_LIVE_NOT_RUNNING        515
#define MSG_WRONG_DEVICE_CONFIG     516
// 517 and 518 have no table entry: the control's own text and the text of
// its acquisition-error event go to the host instead.
#define MSG_CONTROL_ERROR           517
#define MSG_ACQUIRE_ERROR           518
#define MSG_QUERY_INTERFACE_FAILED  519
#define MSG_READ_TIMEOUT            520
#define MSG_NO_PROXY                523
#define MSG_STREAMING_RUNNING       524
#define MSG_STREAMING_NOT_RUNNING   525
#define MSG_BAD_PROPERTY_ID         526
