// Resource ids the file plug-ins share: their status texts (one range for
// both) and the controls of their settings dialogs. Included by each file
// plug-in's own resource header.
#pragma once

#define IDS_SUCCEEDED           200
#define IDS_NOT_SUPPORTED       201
#define IDS_NULL_POINTER        202
#define IDS_BAD_DEVICE_ID       203
#define IDS_ALREADY_OPEN        204
#define IDS_NOT_OPEN            205
#define IDS_BAD_FILE_FORMAT     206
#define IDS_FRAME_READ          207
#define IDS_NO_FILE             208
#define IDS_FILE_OPEN           209
#define IDS_BAD_IMAGE_TYPE      210
#define IDS_BAD_WINDOW          211
#define IDS_STREAM_WRITE        212
#define IDS_STREAM_READ         213
#define IDS_OUT_OF_RANGE        214
#define IDS_BAD_GRANULARITY     215
#define IDS_FRAME_SIZE          216
#define IDS_FRAME_TYPE          217
#define IDS_FRAME_COUNT         218
#define IDS_LIVE_RUNNING        219
#define IDS_LIVE_NOT_RUNNING    220
#define IDS_NO_RESOURCES        221

// Controls of the settings dialogs.
#define IDC_SETTINGS_OK         300
#define IDC_SETTINGS_CANCEL     301
#define IDC_BROWSE              302
#define IDC_FILE_PATH           303
#define IDC_FILE_GROUP          304
