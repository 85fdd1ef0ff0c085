// The General page of the KVAQN plug-in: the control's time-out, the output
// image type and the (hidden) streaming choice with its fixed source, the
// last two through the page proxy.
#pragma once
#include "CKvaqnPage.h"
#include "KvaqnPlugin.h"

class CKvaqnGeneralPage : public CKvaqnPage {
public:
    CKvaqnGeneralPage();

    KV_KVAQN_PAGE_COM_MAP(CKvaqnGeneralPage)

    STDMETHOD(Apply)() override;
    STDMETHOD(Help)(LPCOLESTR helpDir) override;

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;
    // F1 goes on to the frame: the page has no help of its own for it.
    bool OnHelpMessage(const HELPINFO*) override { return false; }

private:
    void FillImageTypes();
    void Load(const KvaqnControlUse& control);
    // Shows the board's values; stops at the error box of a failed call.
    void ShowBoard(const KvaqnControlUse& control);
    void ShowNoBoard();
    // The time-out, streaming, source and type into control and proxy.
    void ApplyValues(const KvaqnControlUse& control);
    void OnStreamingClicked();
    // The dialog's values into the page's state.
    void KeepTimeout();
    void KeepStreaming();
    void KeepSelections();

    ComPtr<IKVGeneralPageProps> m_proxy;
    HWND m_sourceLabel = nullptr;
    HWND m_sourceList = nullptr;
    HWND m_typeList = nullptr;
    // The last load found no board open: the page shows disabled, empty
    // controls, and Apply has nothing to write.
    bool m_noBoard = false;
    // What Apply writes: the values as loaded and edited. A value the load
    // did not get to (a failed read) and the user did not set stays unknown
    // and is not written.
    struct Values {
        long timeout = 0;
        bool timeoutKnown = false;
        long streaming = 0;
        bool streamingKnown = false;
        long source = -1;  // index in the Fixed Source list; -1: none selected
        long type = 0;
        bool typeSelected = false;
    };
    Values m_values;
};
