/*
 * Registers component categories, and the classes that implement them, through the COM category
 * manager. Create must succeed first, on a thread where COM is initialized; until then the other
 * calls that return a result give -1. RegisterCategory and SetCategory remember a category in
 * m_catid, which the implementation calls and GetClasses then use.
 */
#include "CategoryHelper.h"
#include "ComPtr.h"
#include <cstring>

namespace {
const LCID kCategoryLocale = 0x800;  // LOCALE_SYSTEM_DEFAULT
}

CCategoryHelper g_CategoryHelper;

CCategoryHelper::CCategoryHelper()
    : m_register(nullptr), m_information(nullptr), m_created(0), m_catid(GUID_NULL), m_catidSet(0)
{
}

CCategoryHelper::~CCategoryHelper()
{
    ReleaseManager();
}

void CCategoryHelper::ReleaseManager()
{
    // With the flag cleared, later calls return -1 instead of using the released pointers.
    m_created = 0;
    if (m_information) { m_information->Release(); m_information = nullptr; }
    if (m_register) { m_register->Release(); m_register = nullptr; }
}

int CCategoryHelper::Create()
{
    // A repeated call starts afresh, so the pointers from an earlier one are not leaked.
    ReleaseManager();
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_ICatRegister, reinterpret_cast<void**>(&m_register));
    if (FAILED(hr)) { m_register = nullptr; return -1; }
    hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                          IID_ICatInformation, reinterpret_cast<void**>(&m_information));
    // The first pointer is given up too, so m_created is 1 only while both are held.
    if (FAILED(hr)) { m_information = nullptr; ReleaseManager(); return -1; }
    m_created = 1;
    return 0;
}

int CCategoryHelper::RegisterCategory(REFGUID catid, const char* description)
{
    if (!m_created || !description) return -1;
    CATEGORYINFO info = {};
    info.catid = catid;
    info.lcid = kCategoryLocale;
    const int room = sizeof(info.szDescription) / sizeof(info.szDescription[0]);
    // The length -1 includes the terminator: with room for 128, a text of 127 characters fits,
    // while one of 128 makes the call return 0.
    int n = MultiByteToWideChar(CP_ACP, 0, description, -1, info.szDescription, room);
    if (n == 0) {
        // Too long for the record: keep the first room-1 characters.
        MultiByteToWideChar(CP_ACP, 0, description, room - 1, info.szDescription, room - 1);
        // A conversion with an explicit length writes no terminator.
        info.szDescription[room - 1] = 0;
    }
    if (FAILED(m_register->RegisterCategories(1, &info))) return -1;
    m_catid = catid;
    m_catidSet = 1;
    return 0;
}

int CCategoryHelper::UnregisterCategory(REFGUID catid)
{
    if (!m_created) return -1;
    GUID id = catid;
    if (FAILED(m_register->UnRegisterCategories(1, &id))) return -1;
    // Removing the remembered category makes GetClasses fail until another is set; removing a
    // different one leaves it usable.
    if (IsEqualGUID(catid, m_catid)) m_catidSet = 0;
    return 0;
}

int CCategoryHelper::CategoryExists(REFGUID catid)
{
    if (!m_created) return -1;
    LPWSTR desc = nullptr;
    if (FAILED(m_information->GetCategoryDesc(catid, kCategoryLocale, &desc))) return -1;
    // Only the success of the lookup matters, but the returned text belongs to the caller and must
    // be freed.
    CoTaskMemFree(desc);
    return 0;
}

int CCategoryHelper::SetCategory(REFGUID catid)
{
    if (!m_created) return -1;
    m_catid = catid;
    m_catidSet = 1;
    return 0;
}

int CCategoryHelper::RegisterImplementation(REFCLSID clsid)
{
    if (!m_created) return -1;
    GUID id = m_catid;
    return SUCCEEDED(m_register->RegisterClassImplCategories(clsid, 1, &id)) ? 0 : -1;
}

int CCategoryHelper::UnregisterImplementation(REFCLSID clsid)
{
    if (!m_created) return -1;
    GUID id = m_catid;
    return SUCCEEDED(m_register->UnRegisterClassImplCategories(clsid, 1, &id)) ? 0 : -1;
}

int CCategoryHelper::GetClasses(CLSID* classes, int maxCount)
{
    if (!m_created || !m_catidSet || !classes || maxCount < 0) return -1;
    GUID id = m_catid;
    ComPtr<IEnumGUID> en;
    if (FAILED(m_information->EnumClassesOfCategories(1, &id, 0, nullptr, en.Put())) || !en) return -1;
    ULONG fetched = 0;
    // Fewer classes than asked for gives S_FALSE, which is not a failure: with maxCount 10 and 3
    // classes, fetched is 3 and so is the result.
    HRESULT hr = en->Next(static_cast<ULONG>(maxCount), classes, &fetched);
    if (FAILED(hr)) return -1;
    return static_cast<int>(fetched);
}
