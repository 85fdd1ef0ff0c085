// The Input page of the KVAQN plug-in: the analogue input settings of the
// open board, edited directly on the control. It shows only what the board
// offers (video type, input filter, input lookup table, A/D gain, reference
// and offset, pixel clock), reloads when the control reports a change of
// dispid 203, 209 or 1105, and writes back what it holds on Apply.
#pragma once
#include <string>
#include <vector>
#include "CInputLookupTable.h"
#include "CKvaqnNotifyPage.h"

class CKvaqnInputPage : public CKvaqnNotifyPage {
public:
    CKvaqnInputPage();
    ~CKvaqnInputPage() override;

    KV_KVAQN_PAGE_COM_MAP(CKvaqnInputPage)

    STDMETHOD(Apply)() override;

    // The control's property changes: 203, 209 and 1105 reload the page.
    STDMETHOD(OnChanged)(DISPID dispid) override;

    // A range of the A/D in microvolts.
    struct Range {
        long minimum, maximum, step;
    };

protected:
    BOOL OnInitDialog() override;
    bool OnCommand(WORD id, WORD code) override;
    bool OnOtherMessage(UINT msg, WPARAM wp, LPARAM lp, INT_PTR& result) override;

private:
    // Reads what the board offers and the current values.
    void GetFeatureSupport();
    HRESULT ReadValues(const KvaqnControlUse& control);
    HRESULT ReadAnalogue(const KvaqnControlUse& control);
    HRESULT ReadPixelClock(const KvaqnControlUse& control);
    void ShowFeatures();
    void ShowVideoAndFilter();
    void ShowAnalogue();
    void ShowPixelClock();
    void ShowLookupTable();
    HRESULT WriteValues(const KvaqnControlUse& control);
    HRESULT WriteFrequency(const KvaqnControlUse& control, long frequency);
    void OnSelectionChanged(WORD id);
    void OnSlider(HWND slider);
    void OnLookupTableSelected();
    void PaintCurve();
    void ReadTableReporting(const KvaqnControlUse& control);

    // What the board offers and the values the page holds.
    long m_deviceType = 0;
    short m_variableScan = 0;
    long m_videoMask = 0;
    long m_videoType = 0;
    long m_filterSupport = 0;
    long m_filterMask = 0;
    long m_filter = 0;
    long m_adSupport = 0;
    long m_gain = 0;
    long m_reference = 0;
    long m_offset = 0;
    Range m_referenceRange = {0, 0, 1};
    Range m_offsetRange = {0, 0, 1};
    long m_clockGroup = 0;
    long m_clockFlag = 0;
    long m_clockBits = 0;
    long m_source = 0;
    unsigned long m_frequency = 0;
    long m_transition = 0;
    CInputLookupTable m_lut;

    bool m_painting = false;
};
