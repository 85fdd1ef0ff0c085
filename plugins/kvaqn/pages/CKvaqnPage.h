// What the General, Spatial and Input pages of the KVAQN plug-in share, on
// the page frame of PropertyPageBase:
//  - The page's resources: kGeneralPageResources, kSpatialPageResources and
//    kInputPageResources (dialog, title, help file, documentation string,
//    help context) for the constructor.
//  - The modified flag (PropertyPageBase): SetDirty(true/false) tells the
//    site only when the flag changes (dirty and validate when set, 0 when
//    cleared); MarkEdited() sets it and tells the site dirty and validate once
//    more in any case; ClearDirtySilently() tells nothing; Dirty() reads it.
//  - The control: Control() queries the first object for IKvaqnControlDisp
//    for one use (a load, an Apply); the KvaqnControlUse it answers releases
//    the pointer when it goes. Its Call(&IKvaqnControl::Method, args...)
//    answers E_POINTER when the page has no control (no first object, or one
//    that does not answer the interface) and leaves the thread's error
//    information to the control's failure only when the control supports it.
//  - The error box of a failed control call: ReportControlError(hr) shows the
//    control's error text with the page's help question (kGeneralErrorBox or
//    kSpatialInputErrorBox, given to the constructor); Yes calls WinHelp with
//    the error's help file and context. Without error information an
//    interface-specific code shows only the question and Yes opens help at
//    context 0. ReportControlError(hr, false) shows nothing. Both answer hr.
//  - The COM map of a page class: KV_KVAQN_PAGE_COM_MAP(Class) (IPropertyPage).
#pragma once
#include <utility>
#include "PropertyPageBase.h"
#include "ComPtr.h"
#include "KvaqnControl.h"

extern const PageResources kGeneralPageResources;
extern const PageResources kSpatialPageResources;
extern const PageResources kInputPageResources;

// General page: " Would you like to see additional help?", exclamation icon.
extern const ErrorBoxStyle kGeneralErrorBox;
// Spatial and Input pages: the question on a line of its own, question icon.
extern const ErrorBoxStyle kSpatialInputErrorBox;

#define KV_KVAQN_PAGE_COM_MAP(Class)                           \
    BEGIN_COM_MAP(Class)                                       \
        COM_INTERFACE_ENTRY(IID_IPropertyPage, IPropertyPage)  \
    END_COM_MAP()

// The control for one use; null when the page has none.
class KvaqnControlUse {
public:
    explicit KvaqnControlUse(ComPtr<IKvaqnControlDisp> control);

    explicit operator bool() const { return static_cast<bool>(m_control); }
    IKvaqnControlDisp* Get() const { return m_control.Get(); }

    // One call of the control, or E_POINTER without one. After a failure the
    // thread's error information is what the control left in this call, or
    // none.
    template <class C, class... P, class... A>
    HRESULT Call(HRESULT (STDMETHODCALLTYPE C::*method)(P...), A&&... args) const
    {
        SetErrorInfo(0, nullptr);
        if (!m_control) return E_POINTER;
        HRESULT hr = (m_control.Get()->*method)(std::forward<A>(args)...);
        if (FAILED(hr) && !m_errorInfo) SetErrorInfo(0, nullptr);
        return hr;
    }

private:
    ComPtr<IKvaqnControlDisp> m_control;
    bool m_errorInfo = false;  // the control reports errors through IErrorInfo
};

// Puts the saved write guard back after the writes it was cleared for. When
// those writes failed (result writes), their result and their error
// information stay for the error box, whatever the guard's write answers.
HRESULT RestoreWriteGuard(const KvaqnControlUse& control, short guard, HRESULT writes);

class CKvaqnPage : public PropertyPageBase {
protected:
    CKvaqnPage(const PageResources& res, const ErrorBoxStyle& errorBox);

    // The control queried from the first object, for one use.
    KvaqnControlUse Control() const;

    // The page's error box for a failed control call (nothing shown when
    // askHelp is false); answers hr.
    HRESULT ReportControlError(HRESULT hr, bool askHelp = true);

private:
    const ErrorBoxStyle& m_errorBox;
};
