// The page proxy of the monochrome plug-in: the four values the plug-in and
// its own property pages exchange. One instance per process (single-instance
// class object); setters store any value.
#pragma once
#include "ComObject.h"
#include "KvmonPlugin.h"

class CKvmonPluginProxy : public ComObjectRoot, public IKVGenPageProps {
public:
    BEGIN_COM_MAP(CKvmonPluginProxy)
        COM_INTERFACE_ENTRY(IID_IKVGenPageProps, IKVGenPageProps)
    END_COM_MAP()

    STDMETHOD(get_SupImageTypes)(long* value) override { return CopyOut(m_supImageTypes, value); }
    STDMETHOD(put_SupImageTypes)(long value) override { m_supImageTypes = value; return S_OK; }
    STDMETHOD(get_CurImageType)(long* value) override { return CopyOut(m_curImageType, value); }
    STDMETHOD(put_CurImageType)(long value) override { m_curImageType = value; return S_OK; }
    STDMETHOD(get_StreamingEnabled)(long* value) override { return CopyOut(m_streamingEnabled, value); }
    STDMETHOD(put_StreamingEnabled)(long value) override { m_streamingEnabled = value; return S_OK; }
    STDMETHOD(get_FixedSource)(long* value) override { return CopyOut(m_fixedSource, value); }
    STDMETHOD(put_FixedSource)(long value) override { m_fixedSource = value; return S_OK; }

private:
    long m_supImageTypes = 0;
    long m_curImageType = 0;
    long m_streamingEnabled = 0;
    long m_fixedSource = 0;
};
