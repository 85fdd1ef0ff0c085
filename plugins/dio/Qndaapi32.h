// The data-acquisition library QNDAAPI32 as this plug-in uses it: the calls it
// imports (by ordinal, see qndaapi32.def), their handle and error types, the
// callbacks it hands over and the constants it passes.
#pragma once
#include <windows.h>
#include <stdint.h>

#ifdef QNDAAPI32_BUILDING
#define QNDAAPI extern "C"
#else
#define QNDAAPI extern "C" __declspec(dllimport)
#endif

// Every call returns 0 on success and a library error code otherwise.
typedef uint32_t DAQ_ERROR;
// Opaque handles of an open board and of an acquired subsystem.
typedef struct DaqBoard_* DAQ_BOARD;
typedef struct DaqSubsystem_* DAQ_SUBSYSTEM;

// Called once for each installed board, on the caller's thread, before
// DaqListBoards returns; return non-zero to go on.
typedef BOOL(__stdcall* DAQ_BOARD_LIST_CALLBACK)(const char* name, const char* driver, LPARAM context);
// Called on a thread of the library while a continuous operation runs.
typedef LRESULT(__stdcall* DAQ_NOTIFY_HANDLER)(UINT message, WPARAM unused, LPARAM lParam);

enum : UINT {
    DAQ_KIND_DIGITAL_INPUT = 2,
    DAQ_KIND_DIGITAL_OUTPUT = 3,
};
enum : UINT {
    DAQ_MODE_CONTINUOUS = 800,
    DAQ_MODE_SINGLE_VALUE = 801,
};
// The inputs changed: bits 16 to 23 of lParam carry the new input value.
enum : UINT { DAQ_MSG_INPUT_CHANGE = 1135 };

// Number of longs in the block that carries the board-level value.
enum { DAQ_BOARD_VALUE_BLOCK = 32 };

QNDAAPI DAQ_ERROR __stdcall DaqListBoards(DAQ_BOARD_LIST_CALLBACK callback, LPARAM context);
QNDAAPI DAQ_ERROR __stdcall DaqDescribeError(DAQ_ERROR code, char* buffer, UINT size);
QNDAAPI DAQ_ERROR __stdcall DaqOpenBoard(const char* name, DAQ_BOARD* board);
QNDAAPI DAQ_ERROR __stdcall DaqCloseBoard(DAQ_BOARD board);
QNDAAPI DAQ_ERROR __stdcall DaqAcquireSubsystem(DAQ_BOARD board, UINT kind, UINT element, DAQ_SUBSYSTEM* subsystem);
QNDAAPI DAQ_ERROR __stdcall DaqFreeSubsystem(DAQ_SUBSYSTEM subsystem);
QNDAAPI DAQ_ERROR __stdcall DaqSelectMode(DAQ_SUBSYSTEM subsystem, UINT mode);
QNDAAPI DAQ_ERROR __stdcall DaqCommitSettings(DAQ_SUBSYSTEM subsystem);
QNDAAPI DAQ_ERROR __stdcall DaqBeginOperation(DAQ_SUBSYSTEM subsystem);
QNDAAPI DAQ_ERROR __stdcall DaqEndOperation(DAQ_SUBSYSTEM subsystem);
QNDAAPI DAQ_ERROR __stdcall DaqInstallNotifyHandler(DAQ_SUBSYSTEM subsystem, DAQ_NOTIFY_HANDLER handler, LPARAM context);
QNDAAPI DAQ_ERROR __stdcall DaqGetLineCount(DAQ_SUBSYSTEM subsystem, long* count);
QNDAAPI DAQ_ERROR __stdcall DaqReadPort(DAQ_SUBSYSTEM subsystem, long* value, UINT channel, double gain);
QNDAAPI DAQ_ERROR __stdcall DaqWritePort(DAQ_SUBSYSTEM subsystem, long value, UINT channel, double gain);
QNDAAPI DAQ_ERROR __stdcall DaqQueryBoardValue(DAQ_BOARD board, UINT a, UINT b, UINT c, UINT d, UINT e, UINT f,
                                               long* block);
QNDAAPI DAQ_ERROR __stdcall DaqAssignBoardValue(DAQ_BOARD board, UINT a, UINT b, UINT c, UINT d, UINT e, long* block);
