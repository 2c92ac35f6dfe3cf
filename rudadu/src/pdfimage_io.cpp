// The image object's compression: what the filter chain is, in the codecs' terms, and the
// filter chosen by the kind of a freshly built image.
#include <rudadu/pdfimage.h>

#include <rudadu/pdfcolor.h>

#include <duzuru/ruvlog.h>

namespace PDF {

namespace {

// The filter and decode parameters that describe the image data: a single filter, the
// only one of a one-element chain, or the second behind an ASCII85 wrapper. An empty
// filter when the chain is longer.
void ResolveFilter(CObjectPtr const& pImage, CObjectPtr& pFilter, CObjectPtr& pParms)
{
    pFilter = pImage->GetEntry("Filter");
    pParms = pImage->GetEntry("DecodeParms");
    if (!pFilter->IsArray())
        return;
    int const n = pFilter->GetSize();
    if (n == 1) {
        pFilter = pFilter->GetAt(0);
        pParms = pParms->GetAt(0);
    } else if (n == 2 && pFilter->GetAt(0)->NameIs("ASCII85Decode")) {
        RUV_LOG_ERROR("The ASCII85Decode filter in front of {} is skipped.",
                      pFilter->GetAt(1)->IsName() ? pFilter->GetAt(1)->GetName() : "a filter");
        pFilter = pFilter->GetAt(1);
        pParms = pParms->GetAt(1);
    }
}

bool IsName(CObjectPtr const& p, char const* szFull, char const* szShort)
{
    return p->NameIs(szFull) || (szShort && p->NameIs(szShort));
}

} // namespace

TPDFCompression CImage::GetCompressionType() const
{
    if (!RUV::IsObjectAddress(get()))
        return eCompressionNone;
    CObjectPtr pFilter;
    CObjectPtr pParms;
    if (!RUV::IsObjectAddress((*this)->GetEntry("Filter").get()))
        return eCompressionNone;
    ResolveFilter(*this, pFilter, pParms);
    if (!pFilter->IsName())
        return eCompressionOther;
    if (IsName(pFilter, "DCTDecode", "DCT"))
        return eCompressionDCT;
    if (IsName(pFilter, "FlateDecode", "Fl"))
        return eCompressionFlate;
    if (IsName(pFilter, "LZWDecode", "LZW"))
        return eCompressionLZW;
    if (IsName(pFilter, "CCITTFaxDecode", "CCF")) {
        CObjectPtr const pK = pParms->GetEntry("K");
        int const k = pK->IsNumber() ? pK->GetIntegerValue() : 0;
        return k < 0 ? eCompressionG4 : k > 0 ? eCompressionG32D : eCompressionG31D;
    }
    if (IsName(pFilter, "JBIG2Decode", nullptr))
        return eCompressionJBIG2;
    if (IsName(pFilter, "JPXDecode", nullptr))
        return eCompressionJPX;
    return eCompressionOther;
}

bool CImage::GetBlackIsOne() const
{
    CObjectPtr pFilter;
    CObjectPtr pParms;
    ResolveFilter(*this, pFilter, pParms);
    if (!IsName(pFilter, "CCITTFaxDecode", "CCF"))
        return false;
    return pParms->GetEntry("BlackIs1")->GetBooleanValue();
}

bool CImage::Compress()
{
    if (!RUV::IsObjectAddress(get()) || RUV::IsObjectAddress((*this)->GetEntry("Filter").get()))
        return true;
    int32_t const nBits = GetBitsPerComponent();
    CColorSpace* const pSpace = GetColorSpace();
    if (nBits == 1 && (!pSpace || pSpace->GetComponentsPerPixel() == 1)) {
        CObjectPtr const pParms(new CDictionaryObject());
        pParms->AddEntry("K", CObjectPtr(new CIntegerObject(-1)));
        pParms->AddEntry("Columns", CObjectPtr(new CIntegerObject(GetWidth())));
        SetSamples(GetSamples(), "CCITTFaxDecode", pParms);
    } else if ((pSpace && pSpace->GetType() == DOC::CColorSpace::eIndexed) || nBits != 8 || GetWidth() < 16 ||
               GetHeight() < 16) {
        SetSamples(GetSamples(), "FlateDecode", CObjectPtr());
    } else {
        SetSamples(GetSamples(), "DCTDecode", CObjectPtr());
    }
    CObjectPtr const pMask = GetMask();
    if (pMask->IsStream()) {
        CImage mask(pMask);
        mask.Compress();
    }
    CObjectPtr const pSMask = (*this)->GetEntry("SMask");
    if (pSMask->IsStream() && !RUV::IsObjectAddress(pSMask->GetEntry("Filter").get())) {
        CImage soft(pSMask);
        soft.SetSamples(soft.GetSamples(), "FlateDecode", CObjectPtr());
    }
    return true;
}

} // namespace PDF
