// Walks a file plug-in's settings dialog through its Browse button, the
// open-file dialog (a path typed into its name box, then Open) and a final
// button of the settings dialog, from a thread timer that fires inside each
// modal loop.
#pragma once
#include <windows.h>
#include <string>

class BrowseDriver {
public:
    // browseId and pathId: the settings dialog's Browse button and path box;
    // fileDialogTitle: the caption of the open-file dialog it shows.
    BrowseDriver(int browseId, int pathId, std::string fileDialogTitle, std::string pick, int finalButton);
    ~BrowseDriver();
    BrowseDriver(const BrowseDriver&) = delete;
    BrowseDriver& operator=(const BrowseDriver&) = delete;

    // 3 once the final button was pressed.
    int state = 0;
    std::string fileDialogTitle, filterText, pathBefore, pathAfter;

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD);
    static BOOL CALLBACK Find(HWND wnd, LPARAM lp);
    void Poll();
    int m_browseId;
    int m_pathId;
    std::string m_title;
    std::string m_pick;
    int m_final;
    UINT_PTR m_timer = 0;
    HWND m_settings = nullptr, m_file = nullptr;
    static BrowseDriver* s_current;
};
