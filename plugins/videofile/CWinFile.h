// Thin wrapper of a Win32 file handle, opened exclusively.
#pragma once
#include <windows.h>

class CWinFile {
public:
    CWinFile() = default;
    virtual ~CWinFile();
    CWinFile(const CWinFile&) = delete;
    CWinFile& operator=(const CWinFile&) = delete;

    // CreateFileA with share mode 0 and FILE_ATTRIBUTE_NORMAL.
    int Open(const char* path, DWORD access, DWORD disposition);
    int Close();
    int Read(void* buffer, DWORD count, DWORD* countRead);
    int Write(const void* buffer, DWORD count, DWORD* countWritten);
    // Low 32 bits of the file size.
    int GetSize(DWORD* size);
    // Full 64-bit size (used to check a header against the file).
    int GetSize64(LONGLONG* size);
    int Seek(DWORD low, LONG high, DWORD method);
    // FILE_TYPE_DISK for a file on a disk (not a pipe, console or device).
    int GetType(DWORD* type);

    bool IsOpen() const { return m_file != nullptr; }

private:
    HANDLE m_file = nullptr;
};
