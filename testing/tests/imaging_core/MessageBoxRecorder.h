// Records the library's message boxes instead of showing them.
#pragma once
#include "CcMessageBox.h"
#include <string>
#include <vector>

// Captures message boxes during a test: while a recorder lives, the hook stores each box and
// answers IDOK at once. The list is static, so a nested recorder clears what the outer one
// gathered.
class MessageBoxRecorder {
public:
    struct Box {
        std::string text, caption;
        HWND owner;
        UINT type;
    };
    MessageBoxRecorder() { s_boxes.clear(); m_old = CcSetMessageBoxHook(&Hook); }
    ~MessageBoxRecorder() { CcSetMessageBoxHook(m_old); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;
    const std::vector<Box>& Boxes() const { return s_boxes; }
    void Clear() { s_boxes.clear(); }

private:
    static int Hook(HWND owner, const char* text, const char* caption, UINT type)
    {
        // Null becomes an empty string, because std::string must not be built from a null pointer.
        s_boxes.push_back({text ? text : "", caption ? caption : "", owner, type});
        return IDOK;
    }
    static inline std::vector<Box> s_boxes;
    CcMessageBoxHook m_old;
};
