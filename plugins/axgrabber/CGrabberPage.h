// What the property pages of the frame-grabber plug-ins share beyond the page
// frame: the frame-grabber error box and the lists filled from the control's
// value names.
#pragma once
#include "PropertyPageBase.h"
#include "GrabberControls.h"

class CGrabberPage : public PropertyPageBase {
protected:
    explicit CGrabberPage(const PageResources& res);

    // The error box of a failed control call: the control's error
    // information, the help question, Yes and No, a warning icon.
    HRESULT ReportComError(HRESULT hr);

    // Appends to combo the names of the values of property dispid from the
    // control's value list, each with its value as item data: the array is
    // indexed by value, whatever its lower bound. A list that is not a
    // one-dimensional array of texts adds nothing.
    static HRESULT FillValueNames(IPropertyValueList* list, DISPID dispid, HWND combo);
    // Selects item index of combo; an index outside its items selects nothing.
    static void SelectIndex(HWND combo, long index);
    // Selects the first item whose item data is value; none when no item has it.
    static void SelectData(HWND combo, long value);
    // The selected index, or -1 when nothing is selected.
    static long SelectedIndex(HWND combo);
    // The control's time-out into the edit (as a signed number); false after
    // the error box of a failed read.
    bool ShowTimeout(IGrabberControl* control, int edit);
    // The edit's number (read as signed) into the control's time-out; false
    // after the error box of a failed write.
    bool ApplyTimeout(IGrabberControl* control, int edit);
    // Appends the names of the image types set in mask (bits 0 to 6), each
    // with its bit as item data.
    static void FillImageTypes(HWND combo, long mask);
    // The item data of the selected item; false when nothing is selected.
    static bool SelectedData(HWND combo, long* data);
};
