// The four values a plug-in and its General page exchange through the page
// proxy (supported and current image type, streaming, fixed source), written
// and read through any proxy interface that has their get/put pairs.
#pragma once

namespace host {

struct GeneralPageValues {
    long sup, cur, streaming, source;
    bool operator==(const GeneralPageValues& o) const
    {
        return sup == o.sup && cur == o.cur && streaming == o.streaming && source == o.source;
    }
};

template <class Props>
void PutGeneralPageValues(Props* p, const GeneralPageValues& v)
{
    p->put_SupImageTypes(v.sup);
    p->put_CurImageType(v.cur);
    p->put_StreamingEnabled(v.streaming);
    p->put_FixedSource(v.source);
}

template <class Props>
GeneralPageValues GetGeneralPageValues(Props* p)
{
    GeneralPageValues v = {-1, -1, -1, -1};
    p->get_SupImageTypes(&v.sup);
    p->get_CurImageType(&v.cur);
    p->get_StreamingEnabled(&v.streaming);
    p->get_FixedSource(&v.source);
    return v;
}

}  // namespace host
