// The page proxy of the Camera Link plug-in: the supported and the current
// image type, which the plug-in and its General page exchange. One instance
// per process (single-instance class object); setters store any value.
#pragma once
#include "ComObject.h"
#include "KvclnPlugin.h"

class CKvclnPluginProxy : public ComObjectRoot, public IKVGenPageProps {
public:
    BEGIN_COM_MAP(CKvclnPluginProxy)
        COM_INTERFACE_ENTRY(IID_IKVGenPageProps, IKVGenPageProps)
    END_COM_MAP()

    STDMETHOD(get_SupImageTypes)(long* value) override { return CopyOut(m_supImageTypes, value); }
    STDMETHOD(put_SupImageTypes)(long value) override { m_supImageTypes = value; return S_OK; }
    STDMETHOD(get_CurImageType)(long* value) override { return CopyOut(m_curImageType, value); }
    STDMETHOD(put_CurImageType)(long value) override { m_curImageType = value; return S_OK; }

private:
    long m_supImageTypes = 0;
    long m_curImageType = 0;
};
