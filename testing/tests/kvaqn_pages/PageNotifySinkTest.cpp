// The property-notify sink of the KVAQN pages on its own: what it answers,
// what it forwards to its owner, what it does without one or when the owner
// throws, and the module lock it holds while it lives.
#include <gtest/gtest.h>
#include <stdexcept>
#include <vector>
#include "CPageNotifySink.h"
#include "ComPtr.h"
#include "ModuleLock.h"

namespace {

struct Owner : IPageNotifyTarget {
    std::vector<DISPID> changed, asked;
    bool fail = false;
    HRESULT STDMETHODCALLTYPE OnChanged(DISPID id) override
    {
        if (fail) throw std::runtime_error("page gone wrong");
        changed.push_back(id);
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE OnRequestEdit(DISPID id) override
    {
        if (fail) throw 1;
        asked.push_back(id);
        return S_FALSE;
    }
    HRESULT AdviseSink(IUnknown*) override { return E_NOTIMPL; }
    HRESULT UnadviseSink(IUnknown*) override { return E_NOTIMPL; }
};

TEST(PageNotifySinkTest, ForwardsToItsOwnerWhileItHasOne)
{
    const LONG locks = ModuleLock::Count();
    Owner owner;
    ComPtr<CPageNotifySink> sink;
    sink.Attach(CPageNotifySink::Create(&owner));
    ASSERT_TRUE(sink);
    EXPECT_EQ(ModuleLock::Count(), locks + 1);

    ComPtr<IPropertyNotifySink> notify;
    ComPtr<IUnknown> unknown;
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(sink.As(IID_IPropertyNotifySink, notify), S_OK);
    EXPECT_EQ(sink.As(IID_IUnknown, unknown), S_OK);
    EXPECT_EQ(sink.As(IID_IDispatch, dispatch), E_NOINTERFACE);

    // The owner's answers come back.
    EXPECT_EQ(notify->OnChanged(209), S_FALSE);
    EXPECT_EQ(notify->OnRequestEdit(17), S_FALSE);
    EXPECT_EQ(owner.changed, std::vector<DISPID>{209});
    EXPECT_EQ(owner.asked, std::vector<DISPID>{17});

    // What the owner throws stays in the sink.
    owner.fail = true;
    EXPECT_EQ(notify->OnChanged(203), S_OK);
    EXPECT_EQ(notify->OnRequestEdit(203), S_OK);

    // Without an owner nothing is forwarded.
    owner.fail = false;
    sink->SetOwner(nullptr);
    EXPECT_EQ(notify->OnChanged(1105), S_OK);
    EXPECT_EQ(notify->OnRequestEdit(1105), S_OK);
    EXPECT_EQ(owner.changed, std::vector<DISPID>{209});

    notify.Reset();
    unknown.Reset();
    sink.Reset();
    EXPECT_EQ(ModuleLock::Count(), locks);
}

}  // namespace
