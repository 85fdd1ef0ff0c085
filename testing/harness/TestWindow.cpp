/*
 * Creates a visible window, records the messages a test has asked to watch and reads pixels back
 * from the screen. The constructor passes the object to WndProc through the creation parameter,
 * and WndProc finds it again in the window's user data. Messages reach the object while something
 * pumps, so tests call Pump on the thread that created the window.
 */
#include "TestWindow.h"
#include "MemoryCanvas.h"
#include <algorithm>

namespace {
const char kClass[] = "KvTestWindow";
}

LRESULT CALLBACK TestWindow::WndProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp)
{
    // Null until WM_NCCREATE has stored the pointer, so that message and earlier ones go to the
    // default procedure.
    TestWindow* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
    if (msg == WM_NCCREATE) {
        CREATESTRUCTA* cs = reinterpret_cast<CREATESTRUCTA*>(lp);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    }
    if (self && std::find(self->m_watched.begin(), self->m_watched.end(), msg) != self->m_watched.end()) {
        Message m = {msg, wp, lp};
        // Recorded before the callback runs, so the callback already finds the message in
        // Received(). A watched message gets no default processing.
        self->m_received.push_back(m);
        if (self->onWatched) self->onWatched(self, m);
        return 0;
    }
    return DefWindowProcA(wnd, msg, wp, lp);
}

TestWindow::TestWindow(int clientWidth, int clientHeight, const char* title)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = &TestWindow::WndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kClass;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    // For a second window this call fails because the class exists, and creation goes on with the
    // class already registered.
    RegisterClassA(&wc);
    RECT r = {0, 0, clientWidth, clientHeight};
    // Grows the rectangle so that the client area gets the requested size. Left and top turn
    // negative: with 8-pixel side borders, 0..100 becomes -8..108, hence the width of 116 from
    // right - left.
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    m_wnd = CreateWindowExA(0, kClass, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, r.right - r.left,
                            r.bottom - r.top, nullptr, nullptr, wc.hInstance, this);
    if (m_wnd) {
        ShowWindow(m_wnd, SW_SHOW);
        UpdateWindow(m_wnd);
    }
    Pump(10);
}

TestWindow::~TestWindow()
{
    if (m_wnd) DestroyWindow(m_wnd);
    Pump(0);
}

void TestWindow::Pump(DWORD ms)
{
    DWORD start = GetTickCount();
    // The body runs at least once, so Pump(0) still drains the queue. The unsigned difference
    // survives a tick-count wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    do {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (ms) Sleep(1);
    } while (GetTickCount() - start < ms);
}

std::vector<uint32_t> TestWindow::ReadClient(int* width, int* height) const
{
    RECT rc;
    GetClientRect(m_wnd, &rc);
    int w = rc.right, h = rc.bottom;
    if (width) *width = w;
    if (height) *height = h;
    if (w <= 0 || h <= 0) return std::vector<uint32_t>(static_cast<size_t>(w) * h);
    return ReadPixels(m_wnd, w, h);
}

std::vector<uint32_t> TestWindow::ReadPixels(HWND wnd, int w, int h)
{
    std::vector<uint32_t> out(static_cast<size_t>(w) * h);
    MemoryCanvas canvas(w, h, 0);
    HDC wdc = GetDC(wnd);
    BitBlt(canvas.Dc(), 0, 0, w, h, wdc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, wdc);
    // Without canvas bits the result stays all zeros at its full size.
    if (canvas.Bits()) std::copy(canvas.Bits(), canvas.Bits() + out.size(), out.begin());
    return out;
}

COLORREF TestWindow::Pixel(int x, int y) const
{
    HDC dc = GetDC(m_wnd);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(m_wnd, dc);
    return c;
}
