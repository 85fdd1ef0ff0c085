// Temporary files for the tests, removed when the object goes.
#pragma once
#include <windows.h>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Reserves a unique path in the temp folder without leaving a file there; a test then fills it
// through Write or hands Path to the code under test. The destructor deletes whatever is at the
// path, and copying is disabled so that two objects can't delete the same file. The static helpers
// work on any path.
class TempFile {
public:
    explicit TempFile(const char* ext = ".tmp")
    {
        char dir[MAX_PATH], name[MAX_PATH];
        GetTempPathA(MAX_PATH, dir);
        GetTempFileNameA(dir, "kvt", 0, name);
        // With 0 as its number, GetTempFileNameA creates the file to claim the name. It is removed
        // because the path used has ext added.
        DeleteFileA(name);
        m_path = std::string(name) + ext;
    }
    ~TempFile() { DeleteFileA(m_path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const char* Path() const { return m_path.c_str(); }
    void Write(const std::vector<uint8_t>& bytes) const { WriteFileBytes(m_path, bytes); }
    std::vector<uint8_t> Read() const { return ReadFileBytes(m_path); }

    static void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static std::vector<uint8_t> ReadFileBytes(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
};
