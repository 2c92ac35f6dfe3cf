// Image compressions read from a file (the filter chain of an image resolved by the
// resource container) and made new by the document (the parameters of a created image).
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocimagecompression.h>

#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdffilter.h>

#include <cstring>

namespace PDFDOC {

namespace {

bool NameIs(char const* szName, char const* szFull, char const* szShort)
{
    return std::strcmp(szName, szFull) == 0 || (szShort && std::strcmp(szName, szShort) == 0);
}

// One decoding step of the image's data through the named filter; empty when it cannot be
// made (the object reports it).
CResources::TStreamPtr DecodeStep(PDF::CImage& image, char const* szFilter, PDF::CObjectPtr const& pParms,
                                  CResources::TStreamPtr const& pSource)
{
    if (!szFilter || !RUV::IsObjectAddress(pSource.get()))
        return CResources::TStreamPtr();
    if (auto* const pObject = dynamic_cast<PDF::CIndirectObject*>(image.get()))
        return pObject->Decode(szFilter, pParms.get(), pSource.get());
    return PDF::CFilter::CreateDecodeFilter(pSource.get(), szFilter, image, pParms);
}

PDF::CObjectPtr Integer(int nValue)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(nValue));
}

PDF::CObjectPtr Boolean(bool bValue)
{
    return PDF::CObjectPtr(new PDF::CBooleanObject(bValue));
}

} // namespace

RUV::CObjectPtr<CImageCompression> CResources::CreateImageCompression(PDF::CImage& image, TStreamPtr& pStream,
                                                                      RUV::IErrorContext* pContext)
{
    PDF::CObjectPtr pFilter = image->GetEntry("Filter");
    if (!RUV::IsObjectAddress(pFilter.get()))
        pFilter = image->GetEntry("F");
    PDF::CObjectPtr pParms = image->GetEntry("DecodeParms");
    if (!RUV::IsObjectAddress(pParms.get()))
        pParms = image->GetEntry("DP");
    pStream = TStreamPtr(image->GetStream());
    if (!RUV::IsObjectAddress(pFilter.get()))
        return RUV::CObjectPtr<CImageCompression>();
    if (pFilter->IsName())
        return CreateImageCompression(image, pFilter, pParms, pStream, pContext);
    if (!pFilter->IsArray()) {
        pStream = nullptr;
        return RUV::CObjectPtr<CImageCompression>();
    }
    int const nFilters = pFilter->GetSize();
    if (nFilters == 0)
        return RUV::CObjectPtr<CImageCompression>();
    bool const bParmsArray = pParms->IsArray();
    auto const parmsAt = [&](int i) { return bParmsArray ? pParms->GetAt(i) : PDF::CObjectPtr(); };
    for (int i = 0; i + 1 < nFilters; ++i) {
        pStream = DecodeStep(image, pFilter->GetAt(i)->GetName(), parmsAt(i), pStream);
        if (!RUV::IsObjectAddress(pStream.get()))
            return RUV::CObjectPtr<CImageCompression>();
    }
    return CreateImageCompression(image, pFilter->GetAt(nFilters - 1), parmsAt(nFilters - 1), pStream, pContext);
}

RUV::CObjectPtr<CImageCompression> CResources::CreateImageCompression(PDF::CImage& image,
                                                                      PDF::CObjectPtr const& pFilter,
                                                                      PDF::CObjectPtr const& pDecodeParms,
                                                                      TStreamPtr& pStream, RUV::IErrorContext*)
{
    char const* const szName = pFilter->GetName();
    if (!szName) {
        // No name to decode by: what the stream holds would pass for samples.
        pStream = nullptr;
        return RUV::CObjectPtr<CImageCompression>();
    }
    PDF::CObject* const pParms = pDecodeParms.get();
    if (NameIs(szName, "DCTDecode", "DCT"))
        return RUV::CObjectPtr<CImageCompression>(new CJpegCompression(pParms));
    if (NameIs(szName, "FlateDecode", "Fl"))
        return RUV::CObjectPtr<CImageCompression>(
            new CGenericDataCompression(DOC::IGenericDataCompression::eFlate, pParms));
    if (NameIs(szName, "LZWDecode", "LZW"))
        return RUV::CObjectPtr<CImageCompression>(
            new CGenericDataCompression(DOC::IGenericDataCompression::eLZW, pParms));
    if (NameIs(szName, "CCITTFaxDecode", "CCF"))
        return RUV::CObjectPtr<CImageCompression>(new CCcittFaxCompression(pParms));
    if (NameIs(szName, "JBIG2Decode", nullptr)) {
        PDF::CObject* const pKey = CJbig2Compression::GetGlobalsObject(pParms);
        RUV::CObjectPtr<CJbig2Compression> const pShared = FindOrCreate(
            m_Jbig2Compressions, pKey, [pParms] { return RUV::CObjectPtr<CJbig2Compression>(new CJbig2Compression(pParms)); });
        return RUV::CObjectPtr<CImageCompression>(pShared.get());
    }
    if (NameIs(szName, "JPXDecode", nullptr))
        return RUV::CObjectPtr<CImageCompression>(new CJpeg2000Compression());
    // Run-length, the ASCII filters, Crypt and unknown names: no compression to keep.
    pStream = DecodeStep(image, szName, pDecodeParms, pStream);
    return RUV::CObjectPtr<CImageCompression>();
}

// --- Creation ---------------------------------------------------------------------------

RUV::CObjectPtr<DOC::IJpegCompression> CDocument::OnCreateJpegCompression(DOC::IJpegCompression::TTransform iTransform)
{
    PDF::CObjectPtr pParms;
    if (iTransform != DOC::IJpegCompression::eTransformYCC) {
        pParms = new PDF::CDictionaryObject();
        pParms->AddEntry("ColorTransform", Integer(iTransform));
    }
    return RUV::CObjectPtr<DOC::IJpegCompression>(new CJpegCompression(pParms.get()));
}

RUV::CObjectPtr<DOC::IGenericDataCompression> CDocument::OnCreateGenericDataCompression(
    DOC::IGenericDataCompression::TType iType, DOC::IGenericDataCompression::TPredictor iPredictor, int iColors,
    int iBitsPerComponent, int iColumns, bool bEarlyChange)
{
    bool const bPredictor = iPredictor != DOC::IGenericDataCompression::ePredictorNone;
    bool const bLateChange = iType == DOC::IGenericDataCompression::eLZW && !bEarlyChange;
    PDF::CObjectPtr pParms;
    if (bPredictor || bLateChange)
        pParms = new PDF::CDictionaryObject();
    if (bPredictor) {
        pParms->AddEntry("Predictor", Integer(iPredictor));
        if (iColors != 1)
            pParms->AddEntry("Colors", Integer(iColors));
        if (iBitsPerComponent != 8)
            pParms->AddEntry("BitsPerComponent", Integer(iBitsPerComponent));
        if (iColumns != 1)
            pParms->AddEntry("Columns", Integer(iColumns));
    }
    if (bLateChange)
        pParms->AddEntry("EarlyChange", Integer(0));
    return RUV::CObjectPtr<DOC::IGenericDataCompression>(new CGenericDataCompression(iType, pParms.get()));
}

RUV::CObjectPtr<DOC::ICcittFaxCompression> CDocument::OnCreateCcittFaxCompression(
    int iK, DOC::ICcittFaxCompression::TFlag iFlags, int iColumns)
{
    PDF::CObjectPtr pParms;
    if (iFlags != DOC::ICcittFaxCompression::eEndOfBlock || iColumns != 1728 || iK != 0) {
        pParms = new PDF::CDictionaryObject();
        if (iK != 0)
            pParms->AddEntry("K", Integer(iK));
        if (iColumns != 1728)
            pParms->AddEntry("Columns", Integer(iColumns));
        if (iFlags & DOC::ICcittFaxCompression::eEndOfLine)
            pParms->AddEntry("EndOfLine", Boolean(true));
        if (iFlags & DOC::ICcittFaxCompression::eEncodedByteAlign)
            pParms->AddEntry("EncodedByteAlign", Boolean(true));
        if (!(iFlags & DOC::ICcittFaxCompression::eEndOfBlock))
            pParms->AddEntry("EndOfBlock", Boolean(false));
        if (iFlags & DOC::ICcittFaxCompression::eBlackIs1)
            pParms->AddEntry("BlackIs1", Boolean(true));
    }
    return RUV::CObjectPtr<DOC::ICcittFaxCompression>(new CCcittFaxCompression(pParms.get()));
}

RUV::CObjectPtr<DOC::IJbig2Compression> CDocument::OnCreateJbig2Compression(TStream* pGlobals)
{
    PDF::CObjectPtr pParms;
    if (RUV::IsObjectAddress(pGlobals)) {
        PDF::CFile* const pFile = GetFile();
        PDF::CObjectPtr const pObject =
            pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
        if (!RUV::IsObjectAddress(pObject.get()))
            return RUV::CObjectPtr<DOC::IJbig2Compression>();
        // The bytes are taken now: the caller's stream (often another document's) need
        // not live until this file is written.
        RUV::CObjectPtr<RUV::CMemoryStream> const pCopy(new RUV::CMemoryStream());
        pGlobals->Reset();
        pCopy->Copy(pGlobals, INT64_MAX, false);
        pCopy->Reset();
        pObject->Encode(pCopy.get(), "FlateDecode", PDF::CObjectPtr());
        pParms = new PDF::CDictionaryObject();
        pParms->AddEntry("JBIG2Globals", pObject);
    }
    return RUV::CObjectPtr<DOC::IJbig2Compression>(new CJbig2Compression(pParms.get()));
}

RUV::CObjectPtr<DOC::IJpeg2000Compression> CDocument::OnCreateJpeg2000Compression()
{
    return RUV::CObjectPtr<DOC::IJpeg2000Compression>(new CJpeg2000Compression());
}

} // namespace PDFDOC
