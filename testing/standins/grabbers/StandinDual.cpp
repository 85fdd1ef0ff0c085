// The dual interfaces of the two stand-in controls: every operation and
// property goes to the shared control code, properties by dispatch id.
#include "CStandinControl.h"
#include "GrabSim.h"

namespace {

// Glues one COM interface to the shared control code: Itf supplies the vtable, CStandinControl the
// behaviour, and each method here only passes its arguments on. Keep it free of logic, so that
// both kinds of control answer alike. The kind and all state live in the base.
template <class Itf>
class CDualControl : public Itf, public CStandinControl {
public:
    explicit CDualControl(int kind) : CStandinControl(kind) {}
    // Gives the shared code the interface half of this object; the conversion has to happen here
    // because CStandinControl does not know Itf.
    IGrabberControl* Dual() override { return this; }

    // Itf brings its own pure IUnknown methods. Sending all three to the base gives the object one
    // identity and one reference count, whichever half a client holds.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override { return CStandinControl::QueryInterface(iid, out); }
    STDMETHOD_(ULONG, AddRef)() override { return CStandinControl::AddRef(); }
    STDMETHOD_(ULONG, Release)() override { return CStandinControl::Release(); }

    STDMETHOD(GetTypeInfoCount)(UINT* count) override
    {
        if (!count) return E_POINTER;
        *count = 0;
        // A count of 0 tells clients that there is no type information, which agrees with the
        // E_NOTIMPL of the next two methods. Late-bound callers therefore have to know the
        // dispatch ids already.
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override
    {
        // The exception and argument-error outputs are not passed on, so a failing late-bound call
        // answers through its HRESULT and leaves them as the caller set them.
        return DoInvoke(id, flags, params, result);
    }

    STDMETHOD(DeviceCount)(long* count) override { return DoDeviceCount(count); }
    STDMETHOD(DeviceNameAt)(long index, BSTR* name) override { return DoDeviceNameAt(index, name); }
    STDMETHOD(Open)(BSTR name) override { return DoOpen(name); }
    STDMETHOD(Close)() override { return DoClose(); }
    STDMETHOD(get_CurrentDeviceName)(BSTR* name) override { return DoCurrentDeviceName(name); }
    STDMETHOD(Acquire)(LONG_PTR window, long mode, long flags) override { return DoAcquire(window, mode, flags); }
    STDMETHOD(Stop)() override { return DoStop(); }
    STDMETHOD(GetFrame)(long index, IDispatch** frame) override { return DoGetFrame(index, frame); }
    STDMETHOD(GetErrorText)(BSTR* text) override { return DoGetErrorText(text); }
    STDMETHOD(ReadInputLines)(long* lines) override { return DoReadInputLines(lines); }
    STDMETHOD(WriteOutputLines)(long lines) override { return DoWriteOutputLines(lines); }
    // Timeout sits in the template because both kinds use id 30 for it; the other properties are
    // listed per class, as their ids differ.
    STDMETHOD(get_Timeout)(long* v) override { return GetLong(30, v); }
    STDMETHOD(put_Timeout)(long v) override { return PutLong(30, v); }
};

// The property methods of a dual interface, each by its dispatch id.
#define LONG_PROP(Name, id)                                                   \
    STDMETHOD(get_##Name)(long* v) override { return GetLong(id, v); }       \
    STDMETHOD(put_##Name)(long v) override { return PutLong(id, v); }
// Flags travel as VARIANT_BOOL, where true is VARIANT_TRUE (-1) and not 1.
#define BOOL_PROP(Name, id)                                                   \
    STDMETHOD(get_##Name)(VARIANT_BOOL* v) override { return GetBool(id, v); } \
    STDMETHOD(put_##Name)(VARIANT_BOOL v) override { return PutBool(id, v); }
#define TEXT_PROP(Name, id)                                                   \
    STDMETHOD(get_##Name)(BSTR* v) override { return GetText(id, v); }      \
    STDMETHOD(put_##Name)(BSTR v) override { return PutText(id, v); }

// The ids are the contract with late-bound callers and with the test hooks, which name a property
// by number: a failure planned for "Put:277" hits put_RoiWidth here.
class CMonoControl final : public CDualControl<IMonoGrabberControl> {
public:
    CMonoControl() : CDualControl(GRABSIM_MONO) {}
    // Expands to get_ActiveLUT and put_ActiveLUT, which call GetLong(26, v) and PutLong(26, v).
    LONG_PROP(ActiveLUT, 26)
    LONG_PROP(SyncInSource, 125)
    LONG_PROP(HSyncInPolarity, 126)
    LONG_PROP(VSyncInPolarity, 127)
    LONG_PROP(VideoInputSource, 151)
    LONG_PROP(PixelClockSource, 150)
    LONG_PROP(TriggerType, 175)
    LONG_PROP(TriggerTransition, 176)
    BOOL_PROP(StrobeEnabled, 50)
    LONG_PROP(StrobeStartLine, 51)
    LONG_PROP(StrobeStopLine, 52)
    LONG_PROP(StrobePolarity, 53)
    BOOL_PROP(ExposeEnabled, 75)
    LONG_PROP(ExposeStartLine, 76)
    LONG_PROP(ExposeStopLine, 77)
    LONG_PROP(VSyncDelay, 79)
    LONG_PROP(ExposePolarity, 78)
    BOOL_PROP(SyncOutEnabled, 100)
    LONG_PROP(SyncOutPolarity, 101)
    LONG_PROP(HSyncOutPulseWidth, 102)
    LONG_PROP(VSyncOutPulseWidth, 103)
    LONG_PROP(LineFrequency, 200)
    LONG_PROP(ClampStart, 201)
    LONG_PROP(ClampEnd, 202)
    LONG_PROP(TotalPixelsPerLine, 203)
    LONG_PROP(FirstActivePixel, 204)
    LONG_PROP(ActivePixelCount, 205)
    LONG_PROP(TotalLinesPerFrame, 206)
    LONG_PROP(FirstActiveLine, 207)
    LONG_PROP(ActiveLineCount, 208)
    LONG_PROP(AcquireType, 209)
    LONG_PROP(Contrast, 225)
    LONG_PROP(Brightness, 226)
    LONG_PROP(RoiLeft, 275)
    LONG_PROP(RoiTop, 276)
    LONG_PROP(RoiWidth, 277)
    LONG_PROP(RoiHeight, 278)
    LONG_PROP(InputEventMask, 251)
    BOOL_PROP(OverlayEnabled, 280)
    TEXT_PROP(OverlayBitmapFile, 281)
    LONG_PROP(OverlayColorKey, 282)
};

// The same property name often has another id than in the mono control: RoiWidth is 252 here and
// 277 there, while 277 here is OverlayColorKey. A lookup by id must therefore know the kind.
class CCameraLinkControl final : public CDualControl<ICameraLinkGrabberControl> {
public:
    CCameraLinkControl() : CDualControl(GRABSIM_CAMERALINK) {}
    LONG_PROP(ActiveLUT, 26)
    LONG_PROP(TimeGranularity, 32)
    LONG_PROP(DisplayMode, 33)
    BOOL_PROP(ExposeEnabled, 50)
    LONG_PROP(ExposeDelay, 51)
    LONG_PROP(ExposePulseWidth, 52)
    LONG_PROP(ExposePolarity, 53)
    BOOL_PROP(IntegrateEnabled, 100)
    LONG_PROP(IntegrateDelay, 101)
    LONG_PROP(IntegratePulseWidth, 102)
    LONG_PROP(IntegratePolarity, 103)
    BOOL_PROP(StrobeEnabled, 75)
    LONG_PROP(StrobeDelay, 76)
    LONG_PROP(StrobePulseWidth, 77)
    LONG_PROP(StrobePolarity, 78)
    LONG_PROP(CameraControlOutput1, 125)
    LONG_PROP(CameraControlOutput2, 126)
    LONG_PROP(CameraControlOutput3, 127)
    LONG_PROP(CameraControlOutput4, 128)
    LONG_PROP(TriggerType, 150)
    LONG_PROP(TriggerTransition, 151)
    LONG_PROP(ActivePixelCount, 200)
    LONG_PROP(ActiveLineCount, 201)
    LONG_PROP(AcquireType, 202)
    LONG_PROP(DataFormat, 203)
    LONG_PROP(InputEventMask, 226)
    LONG_PROP(RoiLeft, 250)
    LONG_PROP(RoiTop, 251)
    LONG_PROP(RoiWidth, 252)
    LONG_PROP(RoiHeight, 253)
    BOOL_PROP(OverlayEnabled, 275)
    TEXT_PROP(OverlayBitmapFile, 276)
    LONG_PROP(OverlayColorKey, 277)
    LONG_PROP(LineScanFrameHeight, 177)
    BOOL_PROP(LineScanFrameTriggerEnabled, 178)
    LONG_PROP(LineScanFrameTriggerTransition, 179)
    LONG_PROP(LineScanLeft, 175)
    LONG_PROP(LineScanWidth, 176)
};

}  // namespace

// Makes a control and answers it through iid. A kind other than GRABSIM_MONO gives the Camera Link
// control.
HRESULT CreateStandinControl(int kind, REFIID iid, void** out)
{
    CStandinControl* control = kind == GRABSIM_MONO ? static_cast<CStandinControl*>(new CMonoControl())
                                                    : static_cast<CStandinControl*>(new CCameraLinkControl());
    HRESULT hr = control->QueryInterface(iid, out);
    // Gives back the reference the new control starts with. After a successful query the caller's
    // reference is the one left; after a failed query none is left and the control goes away.
    control->Release();
    return hr;
}
