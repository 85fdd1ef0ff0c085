// A visible top-level test window with a message pump and pixel read-back.
#pragma once
#include <windows.h>
#include <cstdint>
#include <vector>

class TestWindow {
public:
    TestWindow(int clientWidth, int clientHeight, const char* title = "KV test window");
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_wnd; }
    // Dispatches pending messages for up to ms milliseconds.
    static void Pump(DWORD ms = 0);
    // Pumps until pred() holds or ms pass; returns pred()'s last value.
    template <class Pred>
    static bool PumpUntil(Pred pred, DWORD ms)
    {
        DWORD start = GetTickCount();
        while (!pred()) {
            if (GetTickCount() - start > ms) return pred();
            Pump(5);
        }
        return true;
    }
    // The w x h pixels at the client origin of any window, as ReadClient.
    static std::vector<uint32_t> ReadPixels(HWND wnd, int w, int h);
    // Client area as 32-bit BGRA pixels, top row first.
    std::vector<uint32_t> ReadClient(int* width = nullptr, int* height = nullptr) const;
    COLORREF Pixel(int x, int y) const;
    // Messages of a given id received by the window, with their wParam/lParam.
    struct Message { UINT msg; WPARAM wp; LPARAM lp; };
    const std::vector<Message>& Received() const { return m_received; }
    void WatchMessage(UINT msg) { m_watched.push_back(msg); }
    void ClearReceived() { m_received.clear(); }
    // Called from the window procedure when a watched message arrives.
    void (*onWatched)(TestWindow*, const Message&) = nullptr;
    void* user = nullptr;

private:
    static LRESULT CALLBACK WndProc(HWND, UINT, WPARAM, LPARAM);
    HWND m_wnd = nullptr;
    std::vector<UINT> m_watched;
    std::vector<Message> m_received;
};
