/*
 * Small Win32 file helpers that report failure through an empty or short result, or false, and
 * throw no error of their own.
 */
#include "FileBytes.h"
#include <windows.h>

std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    // Opening fails while another handle has the file open for writing, since only read sharing is
    // granted.
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return out;
    DWORD size = GetFileSize(f, nullptr);
    out.resize(size);
    DWORD got = 0;
    if (size) ReadFile(f, out.data(), size, &got, nullptr);
    // Trims to what was read; a failed read leaves nothing.
    out.resize(got);
    CloseHandle(f);
    return out;
}

bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data)
{
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    // Empty data skips the write; put stays 0 and matches the size, giving true.
    BOOL ok = data.empty() ? TRUE : WriteFile(f, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
    CloseHandle(f);
    return ok && put == data.size();
}

std::string TempPath(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    return std::string(dir) + name;
}

std::string FullPath(const std::string& relative)
{
    char full[MAX_PATH];
    GetFullPathNameA(relative.c_str(), MAX_PATH, full, nullptr);
    return full;
}
