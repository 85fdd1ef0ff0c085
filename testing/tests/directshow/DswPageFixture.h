// What the tests of the capture plug-in's pages and frame share: the General
// page's class, the test device's page options and call log.
#pragma once
#include "DswFixture.h"
#include "LogLines.h"
#include <commctrl.h>
#include <ocidl.h>

namespace dsw {

// {095314A3-62F7-414C-92CA-6B2C6854FA7E}
const CLSID CLSID_KvdswGeneralPage = {0x095314a3, 0x62f7, 0x414c, {0x92, 0xca, 0x6b, 0x2c, 0x68, 0x54, 0xfa, 0x7e}};

// The device pages' options for a scope, with the log emptied; defaults come
// back at its end.
class PageOptions {
public:
    explicit PageOptions(void (*change)(CAPSIM_PAGES&) = nullptr)
    {
        CapSimResetPages();
        CAPSIM_PAGES o = Defaults();
        if (change) change(o);
        CapSimSetPages(&o);
    }
    ~PageOptions() { CapSimResetPages(); }
    PageOptions(const PageOptions&) = delete;
    PageOptions& operator=(const PageOptions&) = delete;
    static CAPSIM_PAGES Defaults() { return {1, 1, {200, 150}, {200, 150}, FALSE, -1, FALSE, FALSE}; }
};

// The device pages' calls so far, one per entry.
inline std::vector<std::string> PageLog()
{
    std::string text(static_cast<size_t>(CapSimPageLog(nullptr, 0)), '\0');
    CapSimPageLog(&text[0], static_cast<long>(text.size()));
    text.resize(text.size() - 1);
    return host::SplitLines(text);
}

// The calls one page (pin1, pin2, filter) received, without its name.
inline std::vector<std::string> Calls(const std::vector<std::string>& log, const std::string& page)
{
    std::vector<std::string> out;
    for (const std::string& line : log)
        if (line.compare(0, page.size() + 1, page + ":") == 0) out.push_back(line.substr(page.size() + 1));
    return out;
}

}  // namespace dsw
