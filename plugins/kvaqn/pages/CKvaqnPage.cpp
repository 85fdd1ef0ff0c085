/*
 * Ties a page to its control: Control() wraps the first object's interface in a KvaqnControlUse,
 * calls go through its Call, and a failed result goes to ReportControlError with the page's own
 * box style. The thread's COM error information is the state these steps share, so a call made
 * between a failure and its report has to preserve it.
 */
#include "CKvaqnPage.h"
#include "KvaqnResource.h"

const PageResources kGeneralPageResources = {IDD_KVAQN_GENERAL, IDS_GENERAL_TITLE, IDS_GENERAL_HELPFILE,
                                             IDS_GENERAL_DOCSTRING, HELPCONTEXT_GENERAL_PAGE};
const PageResources kSpatialPageResources = {IDD_KVAQN_SPATIAL, IDS_SPATIAL_TITLE, IDS_SPATIAL_HELPFILE,
                                             IDS_SPATIAL_DOCSTRING, HELPCONTEXT_SPATIAL_PAGE};
const PageResources kInputPageResources = {IDD_KVAQN_INPUT, IDS_INPUT_TITLE, IDS_INPUT_HELPFILE,
                                           IDS_INPUT_DOCSTRING, HELPCONTEXT_INPUT_PAGE};

const ErrorBoxStyle kGeneralErrorBox = {" Would you like to see additional help?", MB_ICONEXCLAMATION, true};
const ErrorBoxStyle kSpatialInputErrorBox = {"\nWould you like to see additional help?", MB_ICONQUESTION, true};

namespace {
// The pages listen to the control through sinks of their own, if at all.
PageOptions KvaqnPageOptions()
{
    PageOptions o;
    o.notifyLink = PageNotifyLink::None;
    return o;
}
}  // namespace

KvaqnControlUse::KvaqnControlUse(ComPtr<IKvaqnControlDisp> control) : m_control(std::move(control))
{
    if (!m_control) return;
    ComPtr<ISupportErrorInfo> support;
    // Only S_OK counts: the S_FALSE that means an unsupported interface would pass a SUCCEEDED
    // test.
    m_errorInfo = SUCCEEDED(m_control.As(IID_ISupportErrorInfo, support)) &&
                  support->InterfaceSupportsErrorInfo(IID_IKvaqnControlDisp) == S_OK;
}

HRESULT RestoreWriteGuard(const KvaqnControlUse& control, short guard, HRESULT writes)
{
    if (SUCCEEDED(writes)) return control.Call(&IKvaqnControl::SetWriteGuardFlag, guard);
    // Call clears the thread's error information before it runs, so the information of the failed
    // write is taken out here and put back once the guard is written.
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) != S_OK) info.Reset();
    control.Call(&IKvaqnControl::SetWriteGuardFlag, guard);
    SetErrorInfo(0, info.Get());
    return writes;
}

// The style is kept by reference, so errorBox must outlive the page.
CKvaqnPage::CKvaqnPage(const PageResources& res, const ErrorBoxStyle& errorBox)
    : PropertyPageBase(res, KvaqnPageOptions()), m_errorBox(errorBox)
{
}

KvaqnControlUse CKvaqnPage::Control() const
{
    ComPtr<IKvaqnControlDisp> control;
    if (FAILED(FirstObjectAs(IID_IKvaqnControlDisp, control))) control.Reset();
    return KvaqnControlUse(std::move(control));
}

HRESULT CKvaqnPage::ReportControlError(HRESULT hr, bool askHelp)
{
    return ReportComError(hr, m_errorBox, askHelp);
}
