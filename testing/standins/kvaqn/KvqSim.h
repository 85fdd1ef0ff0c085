// Test controls of the stand-in KVAQN control (KvaqnStandin.dll): the boards
// it opens by name, failures injected per vtable slot, the call log, the
// picture its frames are made of and what live video was handed.
#pragma once
#include <windows.h>
#include <oleauto.h>

#ifdef KVQSIM_BUILDING
#define KVQSIM_API extern "C" __declspec(dllexport)
#else
#define KVQSIM_API extern "C" __declspec(dllimport)
#endif

// What a board answers. The four-long answers are minimum, maximum,
// increment, default.
struct KvqBoardProfile {
    long deviceType;
    long inputs;            // capability 1
    long currentInput;      // GetInput right after Open
    long frameTypes;        // capability 32
    long propertiesFlag;    // feature flag 256
    long variableSize;      // capability 336
    long top[4];            // capability 337
    long left[4];           // capability 338
    long width[4];          // capability 339
    long height[4];         // capability 340
    long nativeWidth;
    long nativeHeight;
    long hardwareScaling;   // IsFeatureSupported 4
    long hScale[4];         // GetScaleLimit, horizontal
    long vScale[4];         // GetScaleLimit, vertical
    long cameraDepth;       // GetCameraDepth; -1: the board has no digital camera (the getter fails)
    long inputLineMask;
    long outputLineMask;
};

// Camera depth code of an 8-bit camera; other codes deliver 16-bit samples.
const long KVQSIM_DEPTH_8BIT = 4;

// A process starts with two boards, "KV4461-0" (type 42) and "KV447X-0"
// (type 112), with the default profiles.
// KvqSimReset leaves no boards, no failures, an empty log, no picture,
// inputs checked, no frames and live video off.
KVQSIM_API void KvqSimReset();
// A profile of sensible values for a device type (fixed 640 x 480 frames and
// no scaling, except types 112 and 32896: variable frames and hardware
// scaling; 43 has an 8-bit camera and lines 0x0F in, 0xF0 out).
KVQSIM_API void KvqSimDefaultProfile(long deviceType, KvqBoardProfile* profile);
KVQSIM_API void KvqSimAddBoard(const char* name, const KvqBoardProfile* profile);

// The next calls of slot succeed skip times, then one call fails with text
// (E_FAIL; GetErrorText then answers text).
KVQSIM_API void KvqSimFailCall(int slot, int skip, const char* text);
// As KvqSimFailCall, with the failure's result, and the help file and
// context of its error information; with noErrorInfo the call leaves no
// error information at all.
struct KvqFailure {
    long hr;
    const char* text;
    const char* helpFile;
    unsigned long helpContext;
    int noErrorInfo;
};
KVQSIM_API void KvqSimFailCallAs(int slot, int skip, const KvqFailure* failure);
// SelectInput takes any index, also one beyond the board's inputs.
KVQSIM_API void KvqSimAcceptAnyInput(int accept);

// The call log, one line per call ("Open KV-A", "SelectInput 1", ...), each
// ended by '\n'; answers the length of the whole log (the copy is cut to size
// and always terminated).
KVQSIM_API int KvqSimLog(char* buffer, int size);
KVQSIM_API void KvqSimClearLog();

// The picture the next acquired frames are made of: rows bottom-up, packed,
// each width x bytesPerPixel bytes. A frame must have exactly this size; with
// no picture frames hold a fixed pattern. The bytes are copied.
KVQSIM_API void KvqSimSetPicture(const void* rows, long width, long height, long bytesPerPixel);
// Frames defined now (set and not released), and whether the board is open.
KVQSIM_API int KvqSimFrameCount();
KVQSIM_API int KvqSimBoardOpen();
// Window handed to StartPassthrough while live video runs (null otherwise).
KVQSIM_API HWND KvqSimLiveWindow();
// Stride and rows of the last acquired frame; the frame ends at a page no
// read may touch.
KVQSIM_API long KvqSimLastStride();
KVQSIM_API long KvqSimLastRows();
// First byte of the last acquired frame (null when none).
KVQSIM_API const void* KvqSimLastFrame();
// Control objects alive in the process.
KVQSIM_API long KvqSimObjects();
// Value a board-property getter slot of the open board answers (0 until set
// or when no board is open); its setter stores into the same place.
KVQSIM_API void KvqSimSetBoardValue(int getterSlot, long value);
KVQSIM_API long KvqSimBoardValue(int getterSlot);

// Input settings. Every board answers the capabilities of the input page
// (lookup tables 8 and 9, filter 256 and 257, A/D 272, 275 and 277, video
// types 289, pixel clock 352, 354 and 519) with defaults and has four
// identity lookup tables of 256 entries. KvqSimSetCapability replaces the
// open board's answer to id by count longs (count 0: the query fails).
KVQSIM_API void KvqSimSetCapability(long id, const long* values, long count);
// The open board's lookup table index (count -1 removes it), and a copy of it
// into buffer (at most size entries); answers the table's length, -1 when
// there is no such table.
KVQSIM_API void KvqSimSetInputLut(long index, const long* values, long count);
KVQSIM_API long KvqSimInputLut(long index, long* buffer, long size);
// Every later ReadInputLut first resizes the caller's array to elements
// entries (0: leaves it as given).
KVQSIM_API void KvqSimResizeLutArrays(long elements);
// Every control object tells its connected sinks that dispid changed, and
// the number of sink connections of all control objects.
KVQSIM_API void KvqSimNotifyChanged(long dispid);
KVQSIM_API long KvqSimConnections();
// Sinks connected to the property-notify points of all control objects.
KVQSIM_API long KvqSimAdviseCount();
// The next property gets of dispid answer a copy of answer instead of the
// stored VT_I4 value (null: the stored value again); kept until reset.
KVQSIM_API void KvqSimSetPropertyAnswer(long dispid, const VARIANT* answer);
// Value last put into property dispid of the open board (0 when none).
KVQSIM_API long KvqSimPropertyValue(long dispid);
// The hostile mode (off after KvqSimReset): every getter of a board value,
// capability, feature, scale limit or property answers a value drawn from 0,
// 1, -1, LONG_MIN, LONG_MAX, the honest answer and any value, and every call
// fails with failPercent percent chance, all from a generator started by
// seed. The frame's memory, its address and bytes per pixel stay honest.
KVQSIM_API void KvqSimHostile(int on, unsigned long long seed, int failPercent);
