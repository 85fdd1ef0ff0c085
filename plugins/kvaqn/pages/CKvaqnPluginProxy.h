// The page proxy of the KVAQN plug-in: the values the plug-in object and its
// General and Spatial pages exchange (image types, the streaming choice, the
// frame geometry and its bounds). One instance per process (single-instance
// class object); it stores whatever it is given and checks nothing.
#pragma once
#include "ComObject.h"
#include "KvaqnPlugin.h"

// A get and a put of one long property stored in field.
#define KVAQN_PROXY_LONG(Name, field)                                                     \
    STDMETHOD(get_##Name)(long* value) override { return CopyOut(field, value); }        \
    STDMETHOD(put_##Name)(long value) override                                            \
    {                                                                                     \
        field = value;                                                                    \
        return S_OK;                                                                      \
    }

class CKvaqnPluginProxy : public ComObjectRoot, public IKVGeneralPageProps, public IKVSpatialPageProps {
public:
    BEGIN_COM_MAP(CKvaqnPluginProxy)
        COM_INTERFACE_ENTRY(IID_IKVGeneralPageProps, IKVGeneralPageProps)
        COM_INTERFACE_ENTRY(IID_IKVSpatialPageProps, IKVSpatialPageProps)
    END_COM_MAP()

    // IKVGeneralPageProps
    KVAQN_PROXY_LONG(SupImageTypes, m_supImageTypes)
    KVAQN_PROXY_LONG(CurImageType, m_curImageType)
    KVAQN_PROXY_LONG(StreamingEnabled, m_streamingEnabled)
    KVAQN_PROXY_LONG(FixedSource, m_fixedSource)

    // IKVSpatialPageProps
    KVAQN_PROXY_LONG(FrameLeft, m_frameLeft)
    KVAQN_PROXY_LONG(FrameTop, m_frameTop)
    KVAQN_PROXY_LONG(FrameWidth, m_frameWidth)
    KVAQN_PROXY_LONG(FrameHeight, m_frameHeight)
    KVAQN_PROXY_LONG(FrameHScale, m_frameHScale)
    KVAQN_PROXY_LONG(FrameVScale, m_frameVScale)
    KVAQN_PROXY_LONG(FrameType, m_frameType)
    STDMETHOD(get_FrameBounds)(KV_FRAME_BOUNDS* bounds) override { return CopyOut(m_frameBounds, bounds); }
    STDMETHOD(put_FrameBounds)(KV_FRAME_BOUNDS* bounds) override
    {
        if (!bounds) return E_POINTER;
        m_frameBounds = *bounds;
        return S_OK;
    }

private:
    long m_supImageTypes = 0;
    long m_curImageType = 0;
    long m_streamingEnabled = 0;
    long m_fixedSource = 0;
    long m_frameLeft = 0;
    long m_frameTop = 0;
    long m_frameWidth = 0;
    long m_frameHeight = 0;
    long m_frameHScale = 0;
    long m_frameVScale = 0;
    long m_frameType = 0;
    KV_FRAME_BOUNDS m_frameBounds = {};
};

#undef KVAQN_PROXY_LONG

static_assert(sizeof(KV_FRAME_BOUNDS) == 20 * 4, "KV_FRAME_BOUNDS is twenty 32-bit fields");
