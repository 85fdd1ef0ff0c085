// Test controls of the stand-in QNDAAPI32.dll: configure the boards it
// reports, inject failures, read its call log and open-handle count, change
// the inputs and send notifications through its library thread.
#pragma once
#include <windows.h>
#include "Qndaapi32.h"

#ifdef QNDAAPI32_BUILDING
#define QNSIM_API extern "C"
#else
#define QNSIM_API extern "C" __declspec(dllimport)
#endif

// Subsystems a configured board has.
enum : int {
    QNSIM_HAS_INPUT = 0x1,
    QNSIM_HAS_OUTPUT = 0x2,
};

// Error codes the stand-in itself answers with.
enum : DAQ_ERROR {
    QNSIM_ERR_NO_BOARD = 1001,       // no board of that name
    QNSIM_ERR_BAD_HANDLE = 1002,     // unknown or freed handle
    QNSIM_ERR_NO_SUBSYSTEM = 1003,   // the board lacks that kind or element
    QNSIM_ERR_BAD_MODE = 1004,       // unknown mode
    QNSIM_ERR_WRONG_MODE = 1005,     // call not valid in the committed mode
    QNSIM_ERR_RUNNING = 1006,        // an operation runs on the subsystem
    QNSIM_ERR_NOT_RUNNING = 1007,    // no operation runs on the subsystem
    QNSIM_ERR_BAD_ARGUMENT = 1008,   // null pointer or a reserved argument not 0
};

// How DaqDescribeError answers.
enum : int {
    QNSIM_DESCRIBE_NORMAL = 0,       // the text of the code, terminated, cut to fit
    QNSIM_DESCRIBE_NOTHING = 1,      // writes nothing and fails
    QNSIM_DESCRIBE_UNTERMINATED = 2, // fills the whole buffer with 'E', no terminator
};

// Back to the start state: the default boards ("DIO-Alpha" with 8 inputs and
// 8 outputs, "DIO-Beta" with 16 and 4), default error texts, no injected
// failures, an empty log; every handle still open is dropped.
QNSIM_API void QnSimReset();
QNSIM_API void QnSimClearBoards();
QNSIM_API void QnSimAddBoard(const char* name, long inputLines, long outputLines, int subsystems);

// The next calls of function (its name, "DaqOpenBoard" ...) succeed skip times,
// then one call answers code.
QNSIM_API void QnSimFailCall(const char* function, int skip, DAQ_ERROR code);
QNSIM_API void QnSimSetErrorText(DAQ_ERROR code, const char* text);
QNSIM_API void QnSimSetDescribeMode(int mode);

// The call log, one line per call, lines ended by '\n'; answers the length
// of the whole log (the copy is cut to size and always terminated).
QNSIM_API int QnSimLog(char* buffer, int size);
QNSIM_API void QnSimClearLog();
// Boards and subsystems open now.
QNSIM_API int QnSimOpenHandles();

// Port and board values of a configured board (by name). Setting the inputs
// while the board's input operation runs with a handler also queues
// DAQ_MSG_INPUT_CHANGE with the new value in bits 16 to 23 of lParam.
QNSIM_API void QnSimSetInputs(const char* board, long value);
QNSIM_API long QnSimGetOutputs(const char* board);
QNSIM_API long QnSimGetBoardValue(const char* board);
QNSIM_API void QnSimSetBoardValue(const char* board, long value);

// True while a continuous operation runs on the board's input subsystem
// with a handler installed: only then do notifications go out.
QNSIM_API int QnSimOperationRunning(const char* board);
// Queues message with lParam for the board's running input operation; false
// (nothing queued) when none runs with a handler.
QNSIM_API int QnSimPostNotification(const char* board, UINT message, LPARAM lParam);
// Waits until the library thread has delivered or dropped everything queued.
QNSIM_API void QnSimFlush();
// Notifications handed to handlers so far.
QNSIM_API long QnSimDelivered();
