// Resource ids the file plug-ins share: their status texts (one range for
// both) and the controls of their settings dialogs. Included by each file
// plug-in's own resource header.
#pragma once

#define MSG_SUCCEEDED           200
#define MSG_NOT_SUPPORTED       201
#define MSG_NULL_POINTER        202
#define MSG_BAD_DEVICE_ID       203
#define MSG_ALREADY_OPEN        204
#define MSG_NOT_OPEN            205
#define MSG_BAD_FILE_FORMAT     206
#define MSG_FRAME_READ          207
#define MSG_NO_FILE             208
#define MSG_FILE_OPEN           209
#define MSG_BAD_IMAGE_TYPE      210
#define MSG_BAD_WINDOW          211
#define MSG_STREAM_WRITE        212
#define MSG_STREAM_READ         213
#define MSG_OUT_OF_RANGE        214
#define MSG_BAD_GRANULARITY     215
#define MSG_FRAME_SIZE          216
#define MSG_FRAME_TYPE          217
#define MSG_FRAME_COUNT         218
#define MSG_LIVE_RUNNING        219
#define MSG_LIVE_NOT_RUNNING    220
#define MSG_NO_RESOURCES        221

// Controls of the settings dialogs.
#define IDC_SETTINGS_OK         300
#define IDC_SETTINGS_CANCEL     301
#define IDC_BROWSE              302
#define IDC_FILE_PATH           303
#define IDC_FILE_GROUP          304
