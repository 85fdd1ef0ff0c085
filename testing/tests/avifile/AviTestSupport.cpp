/*
 * Supplies the paths, whole-file input and output, pixel comparison and run guard that the AVI
 * tests share. ReferenceFrame and ReferenceFrame555 turn raw decoder output into the same
 * bottom-up, unpadded layout that ImageBytes gives, so both sides can go straight to MaxDifference
 * or a plain comparison. Watchdog starts a second thread that waits on an event; its destructor
 * sets the event, and if the time runs out first the thread ends the process with code 3. While a
 * Watchdog exists, the crash and abort handlers find it through g_active to print the current
 * case, then end the process with code 4.
 */
#include "AviTestSupport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CcImage.h"

namespace avitest {

std::string MediaPath(const std::string& name)
{
    return "avifile-media\\" + name;
}

std::string WrittenPath(const std::string& name)
{
    return "avifile-written\\" + name;
}

std::vector<uint8_t> ReadWholeFile(const std::string& path)
{
    std::vector<uint8_t> data;
    FILE* f = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty vector as a file of zero bytes.
    if (!f) return data;
    uint8_t buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data.insert(data.end(), buffer, buffer + n);
    std::fclose(f);
    return data;
}

bool WriteWholeFile(const std::string& path, const void* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    // The close runs even after a short write, and its result counts because buffered bytes may
    // only reach the disk then.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> ImageBytes(CcImage* image)
{
    int height = 0, width = 0;
    image->GetSize(&height, &width);
    const size_t size = static_cast<size_t>(height) * width * image->GetBytesPerPixel();
    const uint8_t* bits = static_cast<const uint8_t*>(image->GetBits());
    if (!bits) return {};
    return std::vector<uint8_t>(bits, bits + size);
}

std::vector<uint8_t> ReferenceFrame(const std::vector<uint8_t>& raw, int width, int height,
                                    int bytesPerPixel, int extra, int index)
{
    const size_t row = static_cast<size_t>(width) * bytesPerPixel;
    const size_t frame = row * height + extra;
    const size_t start = frame * index;
    // The extra bytes count too: 31x17 at one byte with 1024 extra makes 1551 per frame, so index
    // 1 needs 3102 bytes.
    if (raw.size() < start + frame) return {};
    std::vector<uint8_t> out(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(out.data() + y * row, raw.data() + start + (height - 1 - y) * row, row);
    return out;
}

std::vector<uint8_t> ReferenceFrame555(const std::vector<uint8_t>& raw, int width, int height, int index)
{
    std::vector<uint8_t> samples = ReferenceFrame(raw, width, height, 2, 0, index);
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < samples.size(); i += 2) {
        // The low byte comes first: bytes 00 7C give 0x7C00, pushed as 0, 0, 248. A full field
        // gives 248, not 255.
        const unsigned v = samples[i] | (samples[i + 1] << 8);
        out.push_back(static_cast<uint8_t>((v & 0x1F) << 3));
        out.push_back(static_cast<uint8_t>(((v >> 5) & 0x1F) << 3));
        out.push_back(static_cast<uint8_t>(((v >> 10) & 0x1F) << 3));
    }
    return out;
}

int MaxDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    // One more than two bytes can ever differ, so a length mismatch exceeds any real difference.
    if (a.size() != b.size()) return 256;
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
        if (d > worst) worst = d;
    }
    return worst;
}

namespace {
Watchdog* g_active = nullptr;

// A crash ends the run at once with the case it happened in, instead of
// waiting for a debugger.
LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info)
{
    std::fprintf(stderr, "crash: exception 0x%08lX at %p (case: %s)\n",
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
                 info->ExceptionRecord->ExceptionAddress, g_active ? g_active->CaseName() : "none");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 4);
    return EXCEPTION_EXECUTE_HANDLER;
}

void ReportAbort(int)
{
    std::fprintf(stderr, "crash: abort (case: %s)\n", g_active ? g_active->CaseName() : "none");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 4);
}
}  // namespace

Watchdog::Watchdog(const char* what, DWORD ms) : m_ms(ms), m_what(what)
{
    // There is one slot for the handlers, so keep only one Watchdog alive at a time.
    g_active = this;
    m_previousFilter = SetUnhandledExceptionFilter(&ReportCrash);
    m_previousAbort = std::signal(SIGABRT, &ReportAbort);
    // The event must exist before the thread starts, because Run waits on it at once.
    m_done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    m_thread = CreateThread(nullptr, 0, &Watchdog::Run, this, 0, nullptr);
}

Watchdog::~Watchdog()
{
    SetUnhandledExceptionFilter(m_previousFilter);
    std::signal(SIGABRT, m_previousAbort);
    g_active = nullptr;
    SetEvent(m_done);
    // The thread reads the members through its pointer, so it has to end before the handles are
    // closed and the object goes away.
    WaitForSingleObject(m_thread, INFINITE);
    CloseHandle(m_thread);
    CloseHandle(m_done);
}

void Watchdog::SetCase(const std::string& name)
{
    // Names longer than 255 characters are cut to fit.
    std::snprintf(m_case, sizeof(m_case), "%s", name.c_str());
}

DWORD WINAPI Watchdog::Run(void* param)
{
    Watchdog* self = static_cast<Watchdog*>(param);
    if (WaitForSingleObject(self->m_done, self->m_ms) == WAIT_TIMEOUT) {
        std::fprintf(stderr, "watchdog: %s did not finish within %lu ms (case: %s)\n", self->m_what.c_str(),
                     static_cast<unsigned long>(self->m_ms), self->m_case);
        std::fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 3);
    }
    return 0;
}

}  // namespace avitest
