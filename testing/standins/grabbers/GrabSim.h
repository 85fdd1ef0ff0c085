// Test controls of the stand-in frame-grabber controls (GrabberStandin.dll,
// "KVFGCTLS.KVAFGMON" and "KVFGCLNK.KVAFGCL"): board list, frame geometry and
// format, failure injection, events fired from a control's own thread, the
// call log with thread ids, and counters of live objects.
//
// Hooks act on the newest live control of a kind (GRABSIM_MONO or
// GRABSIM_CAMERALINK); settings made with no control alive apply to the next
// one created. GrabSimReset restores every default.
#pragma once
#include <windows.h>

#ifdef GRABSIM_BUILDING
#define GRABSIM_API extern "C"
#else
#define GRABSIM_API extern "C" __declspec(dllimport)
#endif

enum : int { GRABSIM_MONO = 0, GRABSIM_CAMERALINK = 1 };

// The result every injected or refused control call answers with; the text
// goes into GetErrorText and the error information.
#define GRABSIM_E_FAILED ((HRESULT)0x80040301L)

GRABSIM_API void GrabSimReset();

// Boards: names separated by '\n' ("MonoBoard-0\nMonoBoard-1" by default,
// "ClinkBoard-0" for Camera Link).
GRABSIM_API void GrabSimSetBoards(int kind, const char* names);

// Frame geometry beyond RoiWidth x RoiHeight: extra bytes of stride per row
// (default 12) and rows missing from the frame (default 0, may be negative
// for more rows than RoiHeight).
GRABSIM_API void GrabSimSetFramePadding(int kind, long extraStride, long missingRows);
// Whether frames answer IFrameTimeStamp (default yes).
GRABSIM_API void GrabSimSetTimeStamps(int kind, int enabled);
// Milliseconds between two streamed frames (0: as fast as the thread runs).
GRABSIM_API void GrabSimSetFramePeriod(int kind, DWORD ms);
// Range {min, max, inc} that GetRange gives for a dispatch id; count other
// than 3 makes GetRange give a range of that many longs.
GRABSIM_API void GrabSimSetRange(int kind, long dispid, long min, long max, long inc, int count);

// The next calls of the operation (its name: "Open", "Acquire", "GetFrame",
// "Get:277", "Put:277", "QueryInterface:ValueList", "Advise:events",
// "Advise:notify" ...) succeed skip times,
// then one call fails with GRABSIM_E_FAILED and text.
GRABSIM_API void GrabSimFailCall(int kind, const char* operation, int skip, const char* text);

// Events from the control's own thread; each waits until delivered.
GRABSIM_API int GrabSimFireError(int kind, const char* text);
GRABSIM_API int GrabSimFireInputLine(int kind, long lines);
// The same with its two arguments passed as VT_I4 (how 0), VT_I2 (1) or
// VT_I4 | VT_BYREF (2).
GRABSIM_API int GrabSimFireInputLineAs(int kind, long lines, int how);
// One frame event, also while no acquisition runs.
GRABSIM_API int GrabSimFireFrame(int kind);
// Malformed events: 0 a frame event with no argument, 1 a frame event with a
// long, 2 an error event whose object has no error interface (the sink
// ignores these three), 3 an input-line event with one argument (counts as
// an input-line event: its arguments are not read), 4 an event id outside
// the table.
GRABSIM_API int GrabSimFireMalformed(int kind, int which);
// A property-change notification of dispid to the control's notification
// sinks, from the calling thread or from the control's own thread.
GRABSIM_API int GrabSimFireChanged(int kind, long dispid, int onControlThread);
// Hostile mode for the controls of the kind, seeded (until GrabSimReset):
// every property answers a value drawn from 0, 1, -1, LONG_MIN, LONG_MAX,
// small numbers, a text, a huge double and a boolean (drawn again after each
// put); ranges and value names come in random shapes; frames come with
// random sizes, strides and formats; random events (frames, errors, input
// lines with any argument types, malformed ones) arrive from the control's
// thread at random times; any call fails with failPercent percent.
GRABSIM_API void GrabSimSetHostile(int kind, unsigned seed, int failPercent);
// Each control of the kind created from now on sends a message to window
// during its creation (as a control that tells the top-level windows of
// itself), giving up after 5 seconds; GrabSimSentOnCreation answers 1 when
// the last send was handled, 0 when it timed out, -1 before any.
GRABSIM_API void GrabSimSendOnCreation(int kind, HWND window);
GRABSIM_API int GrabSimSentOnCreation(int kind);
// The next property-change notification of the kind's control, after it has
// taken its snapshot of the sinks, waits until the control's container closes
// it (Close or the client site taken away) and is delivered then; the close
// waits for that delivery. GrabSimHeldChanges counts the notifications held.
GRABSIM_API void GrabSimHoldChanged(int kind);
GRABSIM_API long GrabSimHeldChanges(int kind);
// Frames carry this format code whatever the data format (-1: by DataFormat).
GRABSIM_API void GrabSimForceFrameFormat(int kind, long format);
// Pauses or resumes the streaming of frames (while paused no frame goes out).
GRABSIM_API void GrabSimPauseStreaming(int kind, int paused);

// The sample the stand-in gives a pixel of frame number n (8-bit frames).
GRABSIM_API BYTE GrabSimPixel8(long n, long x, long y);
// The stored bytes of the last frame made (snap or streamed): copies up to
// size bytes; answers the byte count of the frame, stride and rows.
GRABSIM_API long GrabSimLastFrame(int kind, BYTE* buffer, long size, long* stride, long* rows, long* number);
// Time stamp a frame number carries.
GRABSIM_API void GrabSimFrameTime(long number, SYSTEMTIME* time);

// The call log: one line per control call ("Acquire(-1,1,0)"), '\n' after
// each; answers the length of the whole log.
GRABSIM_API int GrabSimLog(int kind, char* buffer, int size);
GRABSIM_API void GrabSimClearLog(int kind);
// Thread id of log line index (0 when there is none).
GRABSIM_API DWORD GrabSimLogThread(int kind, int index);

// Counters.
GRABSIM_API long GrabSimControlsAlive();
GRABSIM_API long GrabSimFramesAlive();
GRABSIM_API long GrabSimFramesMade(int kind);
// Bytes of released frames' buffers kept poisoned for late readers, and the
// budget beyond which the oldest of them are freed (the newest is always
// kept). A frame whose buffer cannot be allocated is not made: a snap
// answers GRABSIM_E_FAILED, a streamed frame comes as an error event, both
// with the text "Not enough memory for the frame buffer."
GRABSIM_API unsigned long long GrabSimGraveyardBytes();
GRABSIM_API unsigned long long GrabSimGraveyardBudget();
GRABSIM_API long GrabSimEventSinks(int kind);
GRABSIM_API long GrabSimNotifySinks(int kind);
GRABSIM_API long GrabSimClientSiteHeld(int kind);
// Thread on which the newest control of the kind was created and released
// (0 while not released).
GRABSIM_API DWORD GrabSimCreatedOnThread(int kind);
GRABSIM_API DWORD GrabSimReleasedOnThread(int kind);
// Frames painted into a live-video window so far.
GRABSIM_API long GrabSimFramesPainted(int kind);
// Whether a continuous acquisition or live video runs.
GRABSIM_API int GrabSimRunning(int kind);
// Current value of a property (as a long).
GRABSIM_API long GrabSimProperty(int kind, long dispid);
GRABSIM_API void GrabSimSetProperty(int kind, long dispid, long value);
// The property's value replaced by a text or a double (its type changes);
// the text in the ANSI code page or in UTF-16.
GRABSIM_API void GrabSimSetPropertyText(int kind, long dispid, const char* text);
GRABSIM_API void GrabSimSetPropertyWideText(int kind, long dispid, const wchar_t* text);
GRABSIM_API void GrabSimSetPropertyDouble(int kind, long dispid, double value);

// Registration of both control classes (also the DLL's own entries).
GRABSIM_API HRESULT GrabSimRegister();
GRABSIM_API HRESULT GrabSimUnregister();
