/*
 * Wraps one Win32 file handle and turns API failures into -1 and success into 0. Open replaces a
 * handle already held, the other operations need an open file, and the destructor closes what is
 * left.
 */
#include "CWinFile.h"

CWinFile::~CWinFile()
{
    Close();
}

int CWinFile::Open(const char* path, DWORD access, DWORD disposition)
{
    Close();
    if (!path) return -1;
    HANDLE h = CreateFileA(path, access, 0, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, so it is never stored; a
    // null m_file alone means closed.
    if (h == INVALID_HANDLE_VALUE) return -1;
    m_file = h;
    return 0;
}

int CWinFile::Close()
{
    if (m_file) {
        CloseHandle(m_file);
        m_file = nullptr;
    }
    return 0;
}

int CWinFile::Read(void* buffer, DWORD count, DWORD* countRead)
{
    DWORD done = 0;
    if (countRead) *countRead = 0;
    if (!m_file) return -1;
    // Reading at the end of a file succeeds with 0 bytes, so callers must compare the count as
    // well as the result.
    if (!ReadFile(m_file, buffer, count, &done, nullptr)) return -1;
    if (countRead) *countRead = done;
    return 0;
}

int CWinFile::Write(const void* buffer, DWORD count, DWORD* countWritten)
{
    DWORD done = 0;
    if (countWritten) *countWritten = 0;
    if (!m_file) return -1;
    if (!WriteFile(m_file, buffer, count, &done, nullptr)) return -1;
    if (countWritten) *countWritten = done;
    return 0;
}

int CWinFile::GetSize(DWORD* size)
{
    if (!m_file || !size) return -1;
    DWORD high = 0;
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(m_file, &high);
    // INVALID_FILE_SIZE can also be the genuine low half of a large size; only the error code,
    // cleared beforehand, tells the two apart.
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
    *size = low;
    return 0;
}

int CWinFile::GetSize64(LONGLONG* size)
{
    if (!m_file || !size) return -1;
    LARGE_INTEGER li;
    if (!GetFileSizeEx(m_file, &li)) return -1;
    *size = li.QuadPart;
    return 0;
}

int CWinFile::Seek(DWORD low, LONG high, DWORD method)
{
    if (!m_file) return -1;
    LARGE_INTEGER to;
    // The two halves form one signed 64-bit distance, measured from the point that method names.
    to.LowPart = low;
    to.HighPart = high;
    return SetFilePointerEx(m_file, to, nullptr, method) ? 0 : -1;
}

int CWinFile::GetType(DWORD* type)
{
    if (!m_file || !type) return -1;
    *type = GetFileType(m_file);
    return 0;
}
