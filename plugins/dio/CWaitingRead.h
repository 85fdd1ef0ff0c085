// The one change-of-state read of the process that the library's notification
// thread wakes. The library hands its notification handler nothing that leads
// to the read, so the waiting event is reached through g_pWaitingEvent; the
// pointer is exchanged under a lock so the notification thread never touches
// an event that its read has already closed.
#pragma once
#include <windows.h>
#include "CValueEvent.h"

// Handler installed on the input subsystem: for DAQ_MSG_INPUT_CHANGE, and only
// while a read waits, stores bits 16 to 23 of lParam and wakes the read.
LRESULT __stdcall InputNotifyCallback(UINT message, WPARAM unused, LPARAM lParam);

// Makes event the waiting one for its lifetime. On destruction the pointer is
// cleared only when it still names this read's event, so a read that ends
// does not clear the wait of a read started later on another thread.
class CWaitingRead {
public:
    explicit CWaitingRead(CValueEvent& event);
    ~CWaitingRead();
    CWaitingRead(const CWaitingRead&) = delete;
    CWaitingRead& operator=(const CWaitingRead&) = delete;

private:
    CValueEvent& m_event;
};
