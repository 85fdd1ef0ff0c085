// Generic properties and the settings frame of the KVAQN plug-in object:
// host property ids reach the control's properties by dispid, except the
// frame's left, top and type, which the current record keeps; the settings
// frame shows the plug-in's pages and the control's own, and the frame
// values pass through the page proxy.
#include "CKvaqnPluginImpl.h"
#include "KvaqnResource.h"
#include "PropertyFrame.h"

namespace {

// Dispid of the control's property for each host property id 0..55; an id
// whose entry is kRecordProperty is kept in the current record. The end
// marker follows the last id.
const long kRecordProperty = -1;
const long kPropertyCount = 56;
const long PropertyIndexTable[kPropertyCount + 1] = {
    409, 413, 410, 811, 814, 804, 412, 414, 416, 417,   //  0- 9
    415, 805, 1001, 1002, 1003, 1004, 418, 419, -1, -1, // 10-19
    -1, 420, 810, 813, 901, 902, 443, 422, 423, 808,    // 20-29
    424, 425, 427, 426, 428, 411, 905, 809, 812, 441,   // 30-39
    900, 429, 430, 431, 432, 433, 434, 435, 807, 903,   // 40-49
    904, 444, 438, 806, 439, 440,                       // 50-55
    -1,                                                 // end
};
static_assert(sizeof(PropertyIndexTable) / sizeof(PropertyIndexTable[0]) == kPropertyCount + 1,
              "one dispid per host property id and the end marker");

// Host ids of the values the current record keeps.
const long kPropertyFrameLeft = 18;
const long kPropertyFrameTop = 19;
const long kPropertyFrameType = 20;

const LCID kPropertyLocale = 0x400;

// Capability and feature ids of the frame bounds.
const long kCapFrameTypes = 32;
const long kCapVariableSize = 336;
const long kCapTop = 337;
const long kCapLeft = 338;
const long kCapWidth = 339;
const long kCapHeight = 340;
const long kFeatureHardwareScaling = 4;
enum { kScaleMin = 0, kScaleMax = 1, kScaleInc = 2 };
enum { kAnswerMin = 0, kAnswerMax = 1, kAnswerInc = 2 };
const long kVariableWidthMinimum = 16;
const long kVariableWidthIncrement = 4;
const long kSoftScaleMinimum = 50;
const long kSoftScaleMaximum = 100;
const long kSoftScaleIncrement = 50;

// The settings frame's pages: the plug-in's own three, then the control's.
const CLSID kSettingsPages[] = {
    CLSID_KvaqnGeneralPage,
    CLSID_KvaqnInputPage,
    CLSID_KvaqnSpatialPage,
    // {92EB95D2-31E9-11D2-BF4C-0020AF152C2E}
    {0x92EB95D2, 0x31E9, 0x11D2, {0xBF, 0x4C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    // {92EB95D3-31E9-11D2-BF4C-0020AF152C2E}
    {0x92EB95D3, 0x31E9, 0x11D2, {0xBF, 0x4C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    // {92EB95D5-31E9-11D2-BF4C-0020AF152C2E}
    {0x92EB95D5, 0x31E9, 0x11D2, {0xBF, 0x4C, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    // {5B5DF6D3-5C5D-11D2-BF5D-0020AF152C2E}
    {0x5B5DF6D3, 0x5C5D, 0x11D2, {0xBF, 0x5D, 0x00, 0x20, 0xAF, 0x15, 0x2C, 0x2E}},
    // {C2191964-7D59-11D2-AE47-0020AF155615}
    {0xC2191964, 0x7D59, 0x11D2, {0xAE, 0x47, 0x00, 0x20, 0xAF, 0x15, 0x56, 0x15}},
};

}  // namespace

HRESULT CKvaqnPluginImpl::NeedFrameOwner(HWND owner)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (!IsWindow(owner)) {
        Finish(m_ids.badWindow);
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT CKvaqnPluginImpl::NeedPropertyArgs(long id, const void* pointer, bool pointerNeeded)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (pointerNeeded && !pointer) return Finish(m_ids.nullPointer);
    if (id < 0 || id >= kPropertyCount) return Finish(m_ids.badPropertyId);
    return S_OK;
}

long* CKvaqnPluginImpl::RecordProperty(long id)
{
    switch (id) {
    case kPropertyFrameLeft: return &m_current->values.left;
    case kPropertyFrameTop: return &m_current->values.top;
    case kPropertyFrameType: return &m_current->values.frameType;
    default: return nullptr;
    }
}

STDMETHODIMP CKvaqnPluginImpl::SetProperty(long id, long value)
{
    HRESULT hr = NeedPropertyArgs(id, nullptr, false);
    if (FAILED(hr)) return hr;
    const DISPID dispid = PropertyIndexTable[id];
    if (dispid == kRecordProperty) {
        *RecordProperty(id) = value;
        return Succeeded();
    }
    VARIANT argument;
    VariantInit(&argument);
    argument.vt = VT_I4;
    argument.lVal = value;
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params = {&argument, &named, 1, 1};
    // The control stays alive for the call whatever its property does.
    ComPtr<IKvaqnControl> control = m_control;
    if (FAILED(control->Invoke(dispid, IID_NULL, kPropertyLocale, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr,
                               nullptr)))
        return ControlFailure();
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::GetProperty(long id, long* value)
{
    HRESULT hr = NeedPropertyArgs(id, value, true);
    if (FAILED(hr)) return hr;
    const DISPID dispid = PropertyIndexTable[id];
    if (dispid == kRecordProperty) {
        *value = *RecordProperty(id);
        return Succeeded();
    }
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ComPtr<IKvaqnControl> control = m_control;
    if (FAILED(control->Invoke(dispid, IID_NULL, kPropertyLocale, DISPATCH_PROPERTYGET, &none, &result, nullptr,
                               nullptr))) {
        VariantClear(&result);
        return ControlFailure();
    }
    // An answer that is not a 32-bit integer is converted; one that does not
    // convert is refused.
    hr = VariantChangeType(&result, &result, 0, VT_I4);
    const long answer = SUCCEEDED(hr) ? result.lVal : 0;
    VariantClear(&result);
    if (FAILED(hr)) return Finish(m_ids.outOfRange);
    *value = answer;
    return Succeeded();
}

HRESULT CKvaqnPluginImpl::ReadFrameBounds(KV_FRAME_BOUNDS* bounds)
{
    *bounds = KV_FRAME_BOUNDS{};
    long variableSize = 0;
    if (FAILED(m_control->QueryCapability(kCapVariableSize, &variableSize, sizeof(long)))) return ControlFailure();
    if (variableSize) {
        long left[4] = {}, top[4] = {}, width[4] = {}, height[4] = {};
        if (FAILED(m_control->QueryCapability(kCapLeft, left, sizeof(left))) ||
            FAILED(m_control->QueryCapability(kCapTop, top, sizeof(top))) ||
            FAILED(m_control->QueryCapability(kCapWidth, width, sizeof(width))) ||
            FAILED(m_control->QueryCapability(kCapHeight, height, sizeof(height))))
            return ControlFailure();
        bounds->nFrameProps = PROP_FRAME_LEFT | PROP_FRAME_TOP | PROP_FRAME_WIDTH | PROP_FRAME_HEIGHT;
        bounds->nFrameLeftMin = left[kAnswerMin];
        bounds->nFrameLeftMax = left[kAnswerMax];
        bounds->nFrameLeftInc = left[kAnswerInc];
        bounds->nFrameTopMin = top[kAnswerMin];
        bounds->nFrameTopMax = top[kAnswerMax];
        bounds->nFrameTopInc = top[kAnswerInc];
        bounds->nFrameWidthMin = kVariableWidthMinimum;
        bounds->nFrameWidthMax = width[kAnswerMax];
        bounds->nFrameWidthInc = kVariableWidthIncrement;
        bounds->nFrameHeightMin = height[kAnswerMin];
        bounds->nFrameHeightMax = height[kAnswerMax];
        bounds->nFrameHeightInc = height[kAnswerInc];
    }
    if (FAILED(m_control->QueryCapability(kCapFrameTypes, &bounds->nFrameTypes, sizeof(long))))
        return ControlFailure();
    if (bounds->nFrameTypes) bounds->nFrameProps |= PROP_FRAME_TYPE;

    VARIANT_BOOL scaling = VARIANT_FALSE;
    if (FAILED(m_control->IsFeatureSupported(kFeatureHardwareScaling, &scaling))) return ControlFailure();
    if (scaling) {
        if (FAILED(m_control->GetScaleLimit(kScaleMin, &bounds->nFrameHScaleMin, &bounds->nFrameVScaleMin)) ||
            FAILED(m_control->GetScaleLimit(kScaleMax, &bounds->nFrameHScaleMax, &bounds->nFrameVScaleMax)) ||
            FAILED(m_control->GetScaleLimit(kScaleInc, &bounds->nFrameHScaleInc, &bounds->nFrameVScaleInc)))
            return ControlFailure();
        bounds->nFrameProps |= PROP_FRAME_HSCALE | PROP_FRAME_VSCALE;
    } else if (variableSize) {
        bounds->nFrameHScaleMin = bounds->nFrameVScaleMin = kSoftScaleMinimum;
        bounds->nFrameHScaleMax = bounds->nFrameVScaleMax = kSoftScaleMaximum;
        bounds->nFrameHScaleInc = bounds->nFrameVScaleInc = kSoftScaleIncrement;
        bounds->nFrameProps |= PROP_FRAME_HSCALE | PROP_FRAME_VSCALE;
    }
    return S_OK;
}

STDMETHODIMP CKvaqnPluginImpl::ShowSettings(HWND owner)
{
    HRESULT hr = NeedFrameOwner(owner);
    if (FAILED(hr)) return hr;
    // The record's applied values are the ones the pages show.
    ApplyFrameSettings();

    ComPtr<IKVGeneralPageProps> general;
    if (FAILED(CoCreateInstance(CLSID_KvaqnPluginProxy, nullptr, CLSCTX_INPROC_SERVER, IID_IKVGeneralPageProps,
                                general.PutVoid())))
        return Finish(m_ids.noProxy);
    SOURCE_RECORD& r = *m_current;
    general->put_SupImageTypes(m_supportedTypes);
    general->put_CurImageType(r.applied.imageType);
    general->put_StreamingEnabled(m_streamingEnabled);

    ComPtr<IKVSpatialPageProps> spatial;
    KV_FRAME_BOUNDS bounds;
    if (FAILED(general.As(IID_IKVSpatialPageProps, spatial)) || FAILED(ReadFrameBounds(&bounds)))
        return Finish(m_ids.noProxy);
    spatial->put_FrameTop(r.applied.top);
    spatial->put_FrameLeft(r.applied.left);
    spatial->put_FrameWidth(r.applied.width);
    spatial->put_FrameHeight(r.applied.height);
    spatial->put_FrameHScale(r.applied.hScale);
    spatial->put_FrameVScale(r.applied.vScale);
    spatial->put_FrameType(r.applied.frameType);
    spatial->put_FrameBounds(&bounds);

    const unsigned long generation = m_openGeneration;
    const long source = m_currentSource;
    ShowPropertyFrame(owner, m_control.Get(), kSettingsPages, sizeof(kSettingsPages) / sizeof(kSettingsPages[0]));

    // The host may have closed the board or switched the input from inside
    // the frame's modal loop: the record the frame was opened for is then
    // gone or not current, and nothing is read back into it.
    if (!m_open || m_openGeneration != generation || m_currentSource != source || m_current != &r)
        return Succeeded();

    // Whatever the pages left in the proxy becomes the record's.
    spatial->get_FrameTop(&r.values.top);
    spatial->get_FrameLeft(&r.values.left);
    spatial->get_FrameWidth(&r.values.width);
    spatial->get_FrameHeight(&r.values.height);
    spatial->get_FrameHScale(&r.values.hScale);
    spatial->get_FrameVScale(&r.values.vScale);
    spatial->get_FrameType(&r.values.frameType);
    general->get_CurImageType(&r.values.imageType);
    general->get_StreamingEnabled(&m_streamingEnabled);

    ApplyFrameSettings();
    return Succeeded();
}
