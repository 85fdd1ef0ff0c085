// The Spatial page of the KVAQN plug-in: the active video area of the open
// board, read from and written to the control, and the frame of the current
// source, read from and written to the page proxy and checked against the
// bounds the plug-in put there. It reloads when the control reports a change
// of one of the properties the page depends on.
#pragma once
#include "CKvaqnNotifyPage.h"
#include "KvaqnPlugin.h"

class CKvaqnSpatialPage : public CKvaqnNotifyPage {
public:
    CKvaqnSpatialPage();

    KV_KVAQN_PAGE_COM_MAP(CKvaqnSpatialPage)

    void FinalRelease();

    STDMETHOD(Apply)() override;
    // Dispids 203, 209 and 1105 reload both groups; S_OK.
    STDMETHOD(OnChanged)(DISPID dispid) override;

    // The nine values of the active video area, in the order they are read
    // and written.
    enum VideoValue {
        kTotalPixels, kTotalLines, kFirstPixel, kFirstLine, kPixelCount, kLineCount,
        kClampStart, kClampEnd, kBackPorch, kVideoValues
    };
    // The seven frame values, in the order they are loaded, checked and put.
    enum FrameValue { kLeft, kTop, kWidth, kHeight, kHScale, kVScale, kFrameType, kFrameValues };

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;

private:
    void FillFrameTypes();
    // Loads the active video area from the control.
    void UpdateActiveVideoControls();
    void LoadFrame();
    HRESULT ReadActiveVideo(const KvaqnControlUse& control, long* type, short* scanMode);
    HRESULT WriteActiveVideo(const KvaqnControlUse& control);
    // The frame type selected in its list into the page's copy.
    void KeepFrameType();
    // Checks the page's frame values against the bounds and puts them into
    // the proxy.
    HRESULT StoreFrame();
    long FrameProps() const { return m_proxy ? m_bounds.nFrameProps : 0; }

    ComPtr<IKVSpatialPageProps> m_proxy;
    HWND m_frameTypeList = nullptr;
    // The frame values as loaded or last edited, and whether a frame type
    // is selected.
    long m_frame[kFrameValues] = {};
    bool m_frameTypeChosen = false;
    KV_FRAME_BOUNDS m_bounds = {};
    long m_activeVideo = 0;
    DWORD m_video[kVideoValues] = {};
};
