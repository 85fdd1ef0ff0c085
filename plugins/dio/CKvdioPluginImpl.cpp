/*
 * Presents digital I/O boards as plug-in devices on top of the Daq library. Board names are
 * collected once at construction, and OpenDevice takes one of them and obtains a board handle plus
 * an input and an output subsystem. The output is configured at opening, whereas the input is
 * configured anew by each read, because an immediate read and a read that waits for a change need
 * different modes. Methods that use the board test m_open first, and library errors reach the host
 * as text through LibraryFailure.
 */
#include "CKvdioPluginImpl.h"
#include "KvdioResource.h"
#include "PluginModule.h"
#include "CValueEvent.h"
#include "CWaitingRead.h"
#include <string>

namespace {

// Filled by position, so the zeros hold the places of statuses in between and must not be dropped.
// The ids this code finishes with all have a value.
const StatusIds kIds = {
    MSG_SUCCEEDED, MSG_NOT_SUPPORTED, MSG_NULL_POINTER, MSG_BAD_DEVICE_ID, MSG_ALREADY_OPEN, MSG_NOT_OPEN,
    0, 0, 0, 0, 0, 0, 0, 0, 0,
    MSG_NO_MEMORY,
    0, 0, 0,
    MSG_READ_TIMEOUT,
    0, 0,
    StatusResult(MSG_NOT_SUPPORTED),  // 0x80040205 rather than E_NOTIMPL
};

const wchar_t kFamilyName[] = L"KV-Sampleon Digital I/O Boards";
const UINT kErrorTextSize = 2000;
const UINT kChannel = 0;
const double kGain = 1.0;

Bstr AnsiToBstr(const char* text, int len)
{
    return Bstr::FromAnsi(text, len);
}

// Called by DaqListBoards for every installed board: keeps a copy of its name.
BOOL __stdcall BoardListCallback(const char* name, const char*, LPARAM context)
{
    DEVICE_NAME_ARRAY* names = reinterpret_cast<DEVICE_NAME_ARRAY*>(context);
    if (name && names) {
        // A name that cannot be converted is left out, so device indexes count the stored names
        // and not the callbacks.
        Bstr wide = AnsiToBstr(name, -1);
        if (wide) names->Append(wide.Get(), static_cast<int>(wide.Length()));
    }
    return TRUE;
}

}  // namespace

CKvdioPluginImpl::CKvdioPluginImpl() : PluginFrame(kIds), m_boardName(L"") {}

// The list is not refreshed later, which keeps the index given to GetDeviceName stable for the
// life of the object.
HRESULT CKvdioPluginImpl::FinalConstruct()
{
    const DAQ_ERROR e = DaqListBoards(BoardListCallback, reinterpret_cast<LPARAM>(&m_boardNames));
    if (e) return LibraryFailure(e);
    return Succeeded();
}

void CKvdioPluginImpl::FinalRelease()
{
    // A host that releases the object with a board open leaves nothing held.
    if (m_open) ReleaseBoard();
    m_open = 0;
    ResetToSuccessText();
}

HRESULT CKvdioPluginImpl::LibraryFailure(DAQ_ERROR code)
{
    // The library's text is kept whatever it writes: the buffer starts zeroed
    // and its last byte stays a terminator.
    char text[kErrorTextSize];
    ZeroMemory(text, sizeof(text));
    DaqDescribeError(code, text, kErrorTextSize);
    text[kErrorTextSize - 1] = 0;
    return PassThrough(E_FAIL, AnsiToBstr(text, -1));
}

// Subsystems go before the board they were acquired from. The null tests let OpenDevice call this
// after a partial failure, and clearing the handles keeps a second call from freeing them again.
void CKvdioPluginImpl::ReleaseBoard()
{
    if (m_input) DaqFreeSubsystem(m_input);
    if (m_output) DaqFreeSubsystem(m_output);
    if (m_board) DaqCloseBoard(m_board);
    m_input = nullptr;
    m_output = nullptr;
    m_board = nullptr;
}

STDMETHODIMP CKvdioPluginImpl::Initialize(long) { return Succeeded(); }
STDMETHODIMP CKvdioPluginImpl::Uninitialize(long) { return Succeeded(); }

STDMETHODIMP CKvdioPluginImpl::get_FamilyName(BSTR* name)
{
    if (!name) return Finish(m_ids.nullPointer);
    return HandOutText(name, kFamilyName);
}

STDMETHODIMP CKvdioPluginImpl::get_DeviceCount(long* count)
{
    if (!count) return Finish(m_ids.nullPointer);
    *count = m_boardNames.count;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::GetDeviceName(BSTR* name, long index)
{
    if (!name) return Finish(m_ids.nullPointer);
    // With three boards the valid indexes are 0 to 2.
    if (index < 0 || index >= m_boardNames.count) return Finish(m_ids.badDeviceId);
    BSTR item = m_boardNames.At(index);
    *name = SysAllocStringLen(item, SysStringLen(item));
    if (!*name) return Finish(m_ids.noMemory);
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::OpenDevice(BSTR name)
{
    if (m_open) return Finish(m_ids.alreadyOpen);
    if (!name) return Finish(m_ids.nullPointer);

    const int wideLen = static_cast<int>(SysStringLen(name));
    std::string ansi;
    if (wideLen > 0) {
        // The first call only measures. As the length is passed explicitly, no terminator is
        // counted or written: a four-letter ASCII name gives n = 4, and c_str() supplies the NUL.
        const int n = WideCharToMultiByte(CP_ACP, 0, name, wideLen, nullptr, 0, nullptr, nullptr);
        if (n > 0) {
            ansi.resize(static_cast<size_t>(n));
            WideCharToMultiByte(CP_ACP, 0, name, wideLen, &ansi[0], n, nullptr, nullptr);
        }
    }

    // A handle counts as obtained only when its call succeeded.
    DAQ_ERROR e = DaqOpenBoard(ansi.c_str(), &m_board);
    if (e) m_board = nullptr;
    if (!e && (e = DaqAcquireSubsystem(m_board, DAQ_KIND_DIGITAL_INPUT, 0, &m_input)) != 0) m_input = nullptr;
    if (!e && (e = DaqAcquireSubsystem(m_board, DAQ_KIND_DIGITAL_OUTPUT, 0, &m_output)) != 0) m_output = nullptr;
    // Each step runs only while e is still 0, so the first error is the one reported. Setting the
    // output mode here is what lets WriteOutputs go straight to the port.
    if (!e) e = DaqSelectMode(m_output, DAQ_MODE_SINGLE_VALUE);
    if (!e) e = DaqCommitSettings(m_output);
    if (e) {
        ReleaseBoard();
        return LibraryFailure(e);
    }

    m_deviceCaps = DEVCAP_DIGITAL_IO;
    // Set only after every step has succeeded, so a nonzero m_open means that all three handles
    // are valid.
    m_open = 1;
    m_boardName = Bstr(name, SysStringLen(name));
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::CloseDevice()
{
    if (m_open) ReleaseBoard();
    m_open = 0;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::get_DeviceCaps(long* caps)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!caps) return Finish(m_ids.nullPointer);
    *caps = m_deviceCaps;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::get_DioCaps(long* caps)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!caps) return Finish(m_ids.nullPointer);
    *caps = DIOCAP_INPUTS | DIOCAP_INPUT_EVENTS | DIOCAP_OUTPUTS;
    return Succeeded();
}

// The callers pass their handle before anything is checked. It is null while no board is open, but
// the m_open test returns before it is used.
HRESULT CKvdioPluginImpl::LineCount(DAQ_SUBSYSTEM subsystem, long* count)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!count) return Finish(m_ids.nullPointer);
    long lines = 0;
    const DAQ_ERROR e = DaqGetLineCount(subsystem, &lines);
    if (e) return LibraryFailure(e);
    *count = lines;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::get_InputLineCount(long* count) { return LineCount(m_input, count); }
STDMETHODIMP CKvdioPluginImpl::get_OutputLineCount(long* count) { return LineCount(m_output, count); }

STDMETHODIMP CKvdioPluginImpl::ReadInputs(long* value, long)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!value) return Finish(m_ids.nullPointer);
    return m_inputEventMode ? ReadOnChange(value) : ReadNow(value);
}

HRESULT CKvdioPluginImpl::ReadNow(long* value)
{
    long port = 0;
    // Selected on every read, because an earlier ReadOnChange leaves the input in continuous mode.
    DAQ_ERROR e = DaqSelectMode(m_input, DAQ_MODE_SINGLE_VALUE);
    if (!e) e = DaqCommitSettings(m_input);
    if (!e) e = DaqReadPort(m_input, &port, kChannel, kGain);
    if (e) return LibraryFailure(e);
    *value = port;
    return Succeeded();
}

// Blocks the caller until the notify handler signals a change or the timeout runs out. The event
// and the waiting read must exist before the operation begins, or an early notification would find
// nobody to give its value to.
HRESULT CKvdioPluginImpl::ReadOnChange(long* value)
{
    CValueEvent event;
    if (!event.Valid()) return Finish(m_ids.noMemory);
    // Declared after the event: the waiting pointer is cleared before the event closes.
    CWaitingRead waiting(event);

    DAQ_ERROR e = DaqSelectMode(m_input, DAQ_MODE_CONTINUOUS);
    if (!e) e = DaqInstallNotifyHandler(m_input, InputNotifyCallback, 0);
    if (!e) e = DaqCommitSettings(m_input);
    if (!e) e = DaqBeginOperation(m_input);
    if (e) return LibraryFailure(e);

    // The cast makes a timeout of -1 into 0xFFFFFFFF, the value Win32 calls INFINITE.
    const DWORD waited = event.Wait(static_cast<DWORD>(m_inputTimeout));

    // The operation is ended before the wait result is examined, so a timeout does not leave it
    // running. An error from ending it takes precedence over the timeout.
    e = DaqEndOperation(m_input);
    if (e) return LibraryFailure(e);
    if (waited != WAIT_OBJECT_0) return Finish(m_ids.readTimeout);

    long cleared = 0;
    // After a change the event mask on the board is set to 0, while a timeout returns earlier and
    // leaves it as it was. The caller's value is written only once this has succeeded.
    const HRESULT hr = SetInputEventMask(&cleared, 1);
    if (FAILED(hr)) return hr;

    *value = event.GetValue();
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::GetInputEventMask(long* value, long)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!value) return Finish(m_ids.nullPointer);
    long block[DAQ_BOARD_VALUE_BLOCK] = {};
    const DAQ_ERROR e = DaqQueryBoardValue(m_board, 0, 0, 0, 0, 0, 0, block);
    if (e) return LibraryFailure(e);
    *value = block[0];
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::SetInputEventMask(long* value, long)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!value) return Finish(m_ids.nullPointer);
    // The mask travels in the first element, and the rest of the block is sent as zeros.
    // GetInputEventMask reads it from the same place.
    long block[DAQ_BOARD_VALUE_BLOCK] = {};
    block[0] = *value;
    const DAQ_ERROR e = DaqAssignBoardValue(m_board, 0, 0, 0, 0, 0, block);
    if (e) return LibraryFailure(e);
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::get_InputTimeout(long* ms)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!ms) return Finish(m_ids.nullPointer);
    *ms = m_inputTimeout;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::put_InputTimeout(long ms)
{
    if (!m_open) return Finish(m_ids.notOpen);
    m_inputTimeout = ms;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::put_InputEventMode(long flag)
{
    if (!m_open) return Finish(m_ids.notOpen);
    // Any nonzero flag makes ReadInputs wait for a change; 0 makes it return the present port
    // value at once.
    m_inputEventMode = flag;
    return Succeeded();
}

STDMETHODIMP CKvdioPluginImpl::WriteOutputs(long* value, long)
{
    if (!m_open) return Finish(m_ids.notOpen);
    if (!value) return Finish(m_ids.nullPointer);
    const DAQ_ERROR e = DaqWritePort(m_output, *value, kChannel, kGain);
    if (e) return LibraryFailure(e);
    return Succeeded();
}

static ObjectMapEntry g_objectMap[] = {
    KV_OBJECT_ENTRY(CLSID_KvdioPluginImpl, IDR_KVDIOPLUGINIMPL, CKvdioPluginImpl),
};
KV_PLUGIN_MODULE(g_objectMap, LIBID_KVDIOPLUGINLib, CLSID_KvdioPluginImpl)
