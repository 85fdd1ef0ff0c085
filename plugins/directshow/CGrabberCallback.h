// The Sample Grabber's callback: a small object of its own that forwards
// each sample to the plug-in object without holding it, so the grabber's
// reference does not keep the plug-in alive. The plug-in detaches it before
// the graph is taken apart.
#pragma once
#include "DirectShow.h"
#include "CCriticalSection.h"
#include "ComObject.h"

class CGrabberCallback : public ComObjectRoot, public ISampleGrabberCB {
public:
    BEGIN_COM_MAP(CGrabberCallback)
        COM_INTERFACE_ENTRY(IID_ISampleGrabberCB, ISampleGrabberCB)
    END_COM_MAP()

    // target receives the samples until Detach.
    void Attach(ISampleGrabberCB* target);
    void Detach() { Attach(nullptr); }

    STDMETHOD(SampleCB)(double time, IMediaSample* sample) override;
    STDMETHOD(BufferCB)(double time, BYTE* buffer, long length) override;

private:
    CCriticalSection m_lock;
    ISampleGrabberCB* m_target = nullptr;
};
