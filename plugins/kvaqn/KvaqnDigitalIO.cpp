// The digital input and output lines of the KVAQN boards and the settings
// file of their line configuration word.
#include "CKvaqnPluginImpl.h"
#include "KvaqnResource.h"
#include "PropertyFrame.h"

namespace {
long CountBits(long mask)
{
    long n = 0;
    // Each pass clears the lowest set bit, so the loop runs once per line: 0x0B becomes 0x0A,
    // 0x08, then 0, giving 3. The unsigned copy keeps m - 1 defined when just the top bit is set.
    for (unsigned long m = static_cast<unsigned long>(mask); m; m &= m - 1) ++n;
    return n;
}

const int32_t kDioConfigVersion = 2;
// The version and the configuration word travel in one transfer.
const size_t kDioWordsOffset = offsetof(DioConfigFile, version);

// {925EA932-6CDF-11D2-AE40-0020AF155615}: the control's digital-I/O page.
const CLSID CLSID_KvaqnDioPage = {0x925EA932, 0x6CDF, 0x11D2, {0xAE, 0x40, 0x00, 0x20, 0xAF, 0x15, 0x56, 0x15}};
}  // namespace

HRESULT CKvaqnPluginImpl::NeedDio(const void* pointer, bool shared)
{
    HRESULT hr = NeedControlAndOpen();
    if (FAILED(hr)) return hr;
    if (!pointer) return Finish(m_ids.nullPointer);
    // Tested last, so a null pointer is reported as such even on a board without shared lines.
    if (shared && !(m_dioCaps & DIOCAP_SHARED_LINES)) return NotSupported();
    return S_OK;
}

STDMETHODIMP CKvaqnPluginImpl::get_DioCaps(long* caps)
{
    HRESULT hr = NeedDio(caps, false);
    if (FAILED(hr)) return hr;
    *caps = m_dioCaps;
    return Succeeded();
}

// Works from the stored mask without a call to the control; a mask of 0 gives a count of 0 and
// still succeeds.
STDMETHODIMP CKvaqnPluginImpl::get_InputLineCount(long* count)
{
    HRESULT hr = NeedDio(count, false);
    if (FAILED(hr)) return hr;
    *count = CountBits(m_inputLineMask);
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::get_OutputLineCount(long* count)
{
    HRESULT hr = NeedDio(count, false);
    if (FAILED(hr)) return hr;
    *count = CountBits(m_outputLineMask);
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::get_SharedLineCount(long* count)
{
    // Shared lines are counted in the output mask, so on success the number equals that of
    // get_OutputLineCount.
    HRESULT hr = NeedDio(count, true);
    if (FAILED(hr)) return hr;
    *count = CountBits(m_outputLineMask);
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::ReadInputs(long* value, long)
{
    HRESULT hr = NeedDio(value, false);
    if (FAILED(hr)) return hr;
    if (FAILED(m_control->ReadInputLines(value))) return ControlFailure();
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::WriteOutputs(long* value, long)
{
    HRESULT hr = NeedDio(value, false);
    if (FAILED(hr)) return hr;
    // The value arrives through a pointer but is just read here; nothing is written back to the
    // caller.
    if (FAILED(m_control->WriteOutputLines(*value))) return ControlFailure();
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::GetLineConfig(long* value, long)
{
    HRESULT hr = NeedDio(value, true);
    if (FAILED(hr)) return hr;
    if (FAILED(m_control->GetDioConfig(value))) return ControlFailure();
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::SetLineConfig(long* value, long)
{
    HRESULT hr = NeedDio(value, true);
    if (FAILED(hr)) return hr;
    if (FAILED(m_control->SetDioConfig(*value))) return ControlFailure();
    return Succeeded();
}

// Ignores its arguments and sends nothing to the control; the result tells just whether the guards
// passed.
STDMETHODIMP CKvaqnPluginImpl::Reserved13(void*, long)
{
    HRESULT hr = NeedControlAndOpen();
    return FAILED(hr) ? hr : Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::SaveDioSettings(IStream* stream)
{
    HRESULT hr = NeedSettingsArgs(stream);
    if (FAILED(hr)) return hr;
    DioConfigFile file = {};
    if (FAILED(GetDeviceString(file.model, kBoardHeaderSize))) return E_FAIL;
    long config = 0;
    // Model and configuration are both fetched before the first write, so a failure of the control
    // leaves the stream untouched.
    if (FAILED(m_control->GetDioConfig(&config))) return ControlFailure();
    file.version = kDioConfigVersion;
    file.lineConfig = static_cast<int32_t>(config);
    // Two writes in the order LoadDioSettings reads them: the model header, then the struct from
    // version to its end. If the second fails, the header is already in the stream.
    if (!WriteAll(stream, file.model, sizeof(file.model)) ||
        !WriteAll(stream, reinterpret_cast<const char*>(&file) + kDioWordsOffset, sizeof(file) - kDioWordsOffset))
        return Finish(m_ids.streamWrite);
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::LoadDioSettings(IStream* stream)
{
    HRESULT hr = NeedSettingsArgs(stream);
    DioConfigFile file;
    // The second call runs only when the guards passed. It refuses a file of another board model
    // before the configuration word is read.
    if (FAILED(hr) || FAILED(hr = ReadModelHeader(stream, file.model))) return hr;
    // The version may be any; the configuration word follows it.
    if (!ReadAll(stream, reinterpret_cast<char*>(&file) + kDioWordsOffset, sizeof(file) - kDioWordsOffset))
        return Finish(m_ids.streamRead);
    // Reached after both reads succeeded, so a file that is cut short leaves the board's line
    // configuration as it was.
    if (FAILED(m_control->SetDioConfig(file.lineConfig))) return ControlFailure();
    return Succeeded();
}

STDMETHODIMP CKvaqnPluginImpl::get_DioSettingsFileExtension(BSTR* extension)
{
    HRESULT hr = NeedSettingsArgs(extension);
    if (FAILED(hr)) return hr;
    // The text is chosen by the open board's device type, which is why the guards ask for an open
    // board.
    return HandOutText(extension, FindDioModel(m_deviceType).extension);
}

STDMETHODIMP CKvaqnPluginImpl::get_DioSettingsFileDescription(BSTR* description)
{
    HRESULT hr = NeedSettingsArgs(description);
    if (FAILED(hr)) return hr;
    return HandOutText(description, FindDioModel(m_deviceType).description);
}

STDMETHODIMP CKvaqnPluginImpl::ShowDioSettings(HWND owner)
{
    HRESULT hr = NeedFrameOwner(owner);
    if (FAILED(hr)) return hr;
    // The page gets the control, not this object. GetLineConfig asks the control on each call, so
    // no copy kept here has to be refreshed afterwards.
    ShowPropertyFrame(owner, m_control.Get(), &CLSID_KvaqnDioPage, 1);
    return Succeeded();
}
