// The call log of a stand-in, read through its two C test controls: the
// reader (answers the whole length, copies what fits, terminated) and the
// clearer.
#pragma once
#include <string>
#include <vector>
#include "LogLines.h"

namespace host {

// The log as lines (each ended by '\n' in the log); clears it.
inline std::vector<std::string> TakeCallLog(int (*read)(char*, int), void (*clear)())
{
    const int n = read(nullptr, 0);
    std::string text(static_cast<size_t>(n) + 1, '\0');
    read(&text[0], n + 1);
    text.resize(static_cast<size_t>(n));
    clear();
    return SplitLines(text);
}

}  // namespace host
