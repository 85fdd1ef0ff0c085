// The KVAQN plug-in's settings file: the board model header, the version
// word and the board settings block.
#include "CKvaqnPluginImpl.h"
#include "KvaqnResource.h"
#include <cstring>

namespace {

// Calls a getter or setter of the control by its vtable slot.
template <class T>
HRESULT CallSlot(IKvaqnControl* control, int slot, T argument)
{
    using Fn = HRESULT(STDMETHODCALLTYPE*)(IKvaqnControl*, T);
    // A COM object begins with the pointer to its vtable, so the slot counts from 0 and includes
    // the IUnknown methods. Nothing checks T against the real signature; the row size picks short
    // or long.
    return (*reinterpret_cast<Fn* const*>(control))[slot](control, argument);
}

// The values are carried by position, so this order must stay the one in which SaveSettings fills
// its frame array.
FRAME_VALUES FromBlock(const int32_t* v)
{
    return FRAME_VALUES{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]};
}

}  // namespace

// Fills the buffer with the model name, padded with zeros. A name as long as the buffer or longer
// is cut and gets no terminator: with size 4, a 6-character name gives its first 4 characters. A
// size of 0 or less succeeds and writes nothing.
HRESULT CKvaqnPluginImpl::GetDeviceString(char* buffer, long size)
{
    HRESULT hr = NeedControl();
    if (FAILED(hr)) return hr;
    if (!buffer) return Finish(m_ids.nullPointer);
    if (FAILED(hr = NeedOpen())) return hr;
    const BoardModel& model = FindBoardModel(m_deviceType);
    if (!model.model) return Finish(MSG_BAD_DEVICE_TYPE);
    if (size <= 0) return Succeeded();
    memset(buffer, 0, static_cast<size_t>(size));
    const size_t length = strlen(model.model);
    memcpy(buffer, model.model, length < static_cast<size_t>(size) ? length : static_cast<size_t>(size));
    return Succeeded();
}

bool WriteAll(IStream* stream, const void* data, unsigned long size)
{
    ULONG done = 0;
    return SUCCEEDED(stream->Write(data, size, &done)) && done == size;
}

// IStream::Read can succeed with fewer bytes than asked for at the end of the stream, so the byte
// count is checked as well as the result.
bool ReadAll(IStream* stream, void* data, unsigned long size)
{
    ULONG done = 0;
    return SUCCEEDED(stream->Read(data, size, &done)) && done == size;
}

// Must be the first read from the stream. The expected name is fetched before that, so when it
// can't be had the stream position has not moved.
HRESULT CKvaqnPluginImpl::ReadModelHeader(IStream* stream, char (&header)[kBoardHeaderSize])
{
    char expected[kBoardHeaderSize];
    if (FAILED(GetDeviceString(expected, kBoardHeaderSize))) return E_FAIL;
    if (!ReadAll(stream, header, sizeof(header))) return Finish(m_ids.streamRead);
    // The model is a NUL-terminated string within the 40 bytes: bytes after
    // its terminator are not part of it, and a header without one is
    // compared over its 40 bytes.
    if (strncmp(header, expected, sizeof(header)) != 0) return Finish(m_ids.wrongDeviceConfig);
    return S_OK;
}

// Goes by the row table: each row gives the field's offset, its size and the getter's slot. A
// getter that fails leaves the unset marker in the field, and WriteBoardSettings skips such
// fields, so one missing setting does not stop the save.
HRESULT CKvaqnPluginImpl::ReadBoardSettings(BOARD_SETTINGS* settings)
{
    for (const BoardSettingRow& row : BoardSettingRows) {
        uint8_t* field = reinterpret_cast<uint8_t*>(settings) + row.offset;
        // Each getter answers into a temporary, copied only when it succeeded.
        if (row.size == 2) {
            short value = 0;
            const int16_t v = SUCCEEDED(CallSlot<short*>(m_control.Get(), row.getterSlot, &value))
                                  ? static_cast<int16_t>(value) : SETTING_UNSET_16;
            memcpy(field, &v, 2);
        } else {
            long value = 0;
            const int32_t v = SUCCEEDED(CallSlot<long*>(m_control.Get(), row.getterSlot, &value))
                                  ? static_cast<int32_t>(value) : SETTING_UNSET;
            memcpy(field, &v, 4);
        }
    }
    return S_OK;
}

// Applies the rows in the order of their applyStep, not their place in the table; rows that share
// a step go in table order. The guard step writes 0 to the guard setter and handles no rows, so a
// row given that step, or one outside 1 to kLastApplyStep, would not be written. Setter results
// are not looked at.
HRESULT CKvaqnPluginImpl::WriteBoardSettings(const BOARD_SETTINGS* settings)
{
    for (int step = 1; step <= kLastApplyStep; ++step) {
        if (step == kWriteGuardClearStep) {
            CallSlot<short>(m_control.Get(), kWriteGuardSetterSlot, 0);
            continue;
        }
        for (const BoardSettingRow& row : BoardSettingRows) {
            if (row.applyStep != step) continue;
            const uint8_t* field = reinterpret_cast<const uint8_t*>(settings) + row.offset;
            if (row.size == 2) {
                int16_t value;
                memcpy(&value, field, 2);
                if (value != SETTING_UNSET_16) CallSlot<short>(m_control.Get(), row.setterSlot, value);
            } else {
                int32_t value;
                memcpy(&value, field, 4);
                if (value != SETTING_UNSET) CallSlot<long>(m_control.Get(), row.setterSlot, value);
            }
        }
    }
    return S_OK;
}

// The pointer is checked before the open state, so a null pointer on a closed board is reported as
// the null pointer.
HRESULT CKvaqnPluginImpl::NeedSettingsArgs(const void* pointer)
{
    HRESULT hr = NeedControl();
    if (FAILED(hr)) return hr;
    if (!pointer) return Finish(m_ids.nullPointer);
    return NeedOpen();
}

STDMETHODIMP CKvaqnPluginImpl::SaveSettings(IStream* stream)
{
    HRESULT hr = NeedSettingsArgs(stream);
    if (FAILED(hr)) return hr;
    // Zeroed first, so bytes that no row fills go into the file as 0 and not as leftover stack
    // contents.
    BoardConfigFile file = {};
    ReadBoardSettings(&file.settings);
    if (FAILED(GetDeviceString(file.model, kBoardHeaderSize))) return E_FAIL;
    // The values the next grab applies, so a size set since the last grab is kept.
    const FRAME_VALUES& v = m_current->values;
    const int32_t frame[8] = {v.left, v.top, v.width, v.height, v.hScale, v.vScale, v.imageType, v.frameType};
    // Has to follow ReadBoardSettings, so that the block ends up with the record's frame values.
    memcpy(file.settings.frame, frame, sizeof(frame));
    file.version = kBoardConfigVersion;
    // The three parts are written one by one, which keeps padding between the members out of the
    // file. LoadSettings reads them in the same order.
    if (!WriteAll(stream, file.model, sizeof(file.model)) ||
        !WriteAll(stream, &file.version, sizeof(file.version)) ||
        !WriteAll(stream, &file.settings, sizeof(file.settings)))
        return Finish(m_ids.streamWrite);
    return Succeeded();
}

// Reads and checks the whole file before it changes anything: a short stream, a wrong model or
// values that don't fit return while the record and the board settings are still as they were.
STDMETHODIMP CKvaqnPluginImpl::LoadSettings(IStream* stream)
{
    HRESULT hr = NeedSettingsArgs(stream);
    if (FAILED(hr)) return hr;
    BoardConfigFile file;
    if (FAILED(hr = ReadModelHeader(stream, file.model))) return hr;
    if (!ReadAll(stream, &file.version, sizeof(file.version)) ||
        !ReadAll(stream, &file.settings, sizeof(file.settings)))
        return Finish(m_ids.streamRead);
    FRAME_VALUES values = FromBlock(file.settings.frame);
    if (file.version != kBoardConfigVersion) {
        // The older layout: the frame values follow the block, left and top are 0.
        int32_t trailing[kOldLayoutTrailingValues];
        if (!ReadAll(stream, trailing, sizeof(trailing))) return Finish(m_ids.streamRead);
        // Trailing values 640, 480, 100, 100, 0, 2 give left 0, top 0, width 640, height 480, both
        // scales 100, the default image type in place of the 0, and frame type 2.
        values = FRAME_VALUES{0, 0, trailing[0], trailing[1], trailing[2], trailing[3],
                              trailing[4] ? trailing[4] : m_defaultType, trailing[5]};
    }
    if (!FrameValuesFit(values)) return Finish(m_ids.outOfRange);
    m_current->values = values;
    WriteBoardSettings(&file.settings);
    return Succeeded();
}

// The member pointer picks which text of the board model is handed out, so both getters share the
// same checks.
HRESULT CKvaqnPluginImpl::SettingsFileText(BSTR* out, const wchar_t* BoardModel::*text)
{
    HRESULT hr = NeedSettingsArgs(out);
    if (FAILED(hr)) return hr;
    return HandOutText(out, FindBoardModel(m_deviceType).*text);
}

STDMETHODIMP CKvaqnPluginImpl::get_SettingsFileExtension(BSTR* extension)
{
    return SettingsFileText(extension, &BoardModel::extension);
}

STDMETHODIMP CKvaqnPluginImpl::get_SettingsFileDescription(BSTR* description)
{
    return SettingsFileText(description, &BoardModel::description);
}
