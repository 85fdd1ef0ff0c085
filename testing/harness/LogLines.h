// A stand-in's call log, one call a line, as a list of lines.
#pragma once
#include <string>
#include <vector>

namespace host {

// The lines of text, each ended by '\n' (a last line without one is dropped).
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

}  // namespace host
