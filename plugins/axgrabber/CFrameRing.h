// The ring of the last four frames a control raised during streaming, with the
// acquisition-error flag and text. The control's thread writes it, the host's
// grabs read it; slot, index, flag and text change under one small lock. Each
// slot holds a reference on its frame until it is overwritten or cleared.
#pragma once
#include <windows.h>
#include <oaidl.h>
#include "Bstr.h"
#include "ComPtr.h"
#include "CCriticalSection.h"

class CFrameRing {
public:
    static const int kSlots = 4;

    CFrameRing() = default;
    virtual ~CFrameRing() = default;
    CFrameRing(const CFrameRing&) = delete;
    CFrameRing& operator=(const CFrameRing&) = delete;

    // Empties the slots (index 0, error flag cleared) and takes frames from now on.
    void Start();
    // Takes no more frames; those held stay.
    void Stop();
    // Takes no more frames and empties the slots.
    void Clear();
    // The frame goes into the slot after the newest one; false (frame not
    // taken) while stopped.
    bool Put(IDispatch* frame);
    // Keeps the text of an acquisition error and sets the error flag.
    void SetError(Bstr text);

    // What a grab takes: true when the error flag is set, else false and a
    // reference of the newest frame (null when no frame came yet).
    bool Take(ComPtr<IDispatch>& frame);
    // A copy of the text of the last acquisition error.
    Bstr ErrorText();

private:
    // Empties the slots and clears the error; frames are taken afterwards when taking.
    void Empty(bool taking);

    CCriticalSection m_lock;
    ComPtr<IDispatch> m_slots[kSlots];
    long m_index = 0;
    BOOL m_error = FALSE;
    Bstr m_errorText;
    bool m_taking = false;
};
