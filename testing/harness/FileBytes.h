// Whole-file reading and writing for the tests, and paths in the temp folder.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The file's bytes (as many as could be read; empty when it cannot be opened).
std::vector<uint8_t> ReadFileBytes(const std::string& path);
// Creates or replaces the file with data; false when not all of it was written.
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data);
// name inside the user's temp folder.
std::string TempPath(const char* name);
// The full path of a path relative to the current folder.
std::string FullPath(const std::string& relative);
