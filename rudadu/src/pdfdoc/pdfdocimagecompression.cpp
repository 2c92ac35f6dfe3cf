// The five image compressions over a filter's decode-parameters object.
#include <rudadu/pdfdoc/pdfdocimagecompression.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

bool HasEntry(PDF::CObjectPtr const& pParms, char const* szKey, PDF::CObjectPtr& pValue)
{
    if (!RUV::IsObjectAddress(pParms.get()))
        return false;
    pValue = pParms->GetEntry(szKey);
    return RUV::IsObjectAddress(pValue.get());
}

} // namespace

// --- CImageCompression -----------------------------------------------------------------

CImageCompression::CImageCompression(PDF::CObject* pDecodeParms)
    : m_pDecodeParms(RUV::IsObjectAddress(pDecodeParms) ? pDecodeParms : nullptr)
{
}

CImageCompression::~CImageCompression() = default;

void CImageCompression::OnFinalize()
{
    if (RUV::IsObjectAddress(m_pDecodeParms.get()))
        m_pDecodeParms->Store(true);
}

int CImageCompression::ReadInteger(char const* szKey, int nDefault) const
{
    PDF::CObjectPtr pValue;
    return HasEntry(m_pDecodeParms, szKey, pValue) ? pValue->GetIntegerValue() : nDefault;
}

// --- CJpegCompression ------------------------------------------------------------------

CJpegCompression::CJpegCompression(PDF::CObject* pDecodeParms) : CImageCompression(pDecodeParms) {}

CJpegCompression::~CJpegCompression() = default;

char const* CJpegCompression::GetFilter(bool bAbbreviated) const
{
    return bAbbreviated ? "DCT" : "DCTDecode";
}

DOC::IJpegCompression::TTransform CJpegCompression::OnGetTransform() const
{
    int const nValue = ReadInteger("ColorTransform", 1);
    if (nValue == 0)
        return eTransformNone;
    if (nValue != 1)
        PDFDOC_LOG_ERROR("Invalid JPEG transform value {:d}", nValue);
    return eTransformYCC;
}

// --- CGenericDataCompression -----------------------------------------------------------

CGenericDataCompression::CGenericDataCompression(TType iType, PDF::CObject* pDecodeParms)
    : CImageCompression(pDecodeParms), m_iType(iType)
{
}

CGenericDataCompression::~CGenericDataCompression() = default;

char const* CGenericDataCompression::GetFilter(bool bAbbreviated) const
{
    switch (m_iType) {
    case eFlate:
        return bAbbreviated ? "Fl" : "FlateDecode";
    case eLZW:
        return bAbbreviated ? "LZW" : "LZWDecode";
    }
    return "";
}

DOC::IGenericDataCompression::TPredictor CGenericDataCompression::OnGetPredictor() const
{
    int const nValue = ReadInteger("Predictor", 1);
    if (nValue == 1 || nValue == 2 || (nValue >= 10 && nValue <= 15))
        return static_cast<TPredictor>(nValue);
    PDFDOC_LOG_ERROR("Invalid predictor value {:d}", nValue);
    return ePredictorNone;
}

int CGenericDataCompression::OnGetColors() const
{
    return ReadInteger("Colors", 1);
}

int CGenericDataCompression::OnGetBitsPerComponent() const
{
    return ReadInteger("BitsPerComponent", 8);
}

int CGenericDataCompression::OnGetColumns() const
{
    return ReadInteger("Columns", 1);
}

bool CGenericDataCompression::OnIsEarlyChange() const
{
    return ReadInteger("EarlyChange", 1) == 1;
}

// --- CCcittFaxCompression --------------------------------------------------------------

CCcittFaxCompression::CCcittFaxCompression(PDF::CObject* pDecodeParms) : CImageCompression(pDecodeParms) {}

CCcittFaxCompression::~CCcittFaxCompression() = default;

char const* CCcittFaxCompression::GetFilter(bool bAbbreviated) const
{
    return bAbbreviated ? "CCF" : "CCITTFaxDecode";
}

int CCcittFaxCompression::OnGetK() const
{
    return ReadInteger("K", 0);
}

DOC::ICcittFaxCompression::TFlag CCcittFaxCompression::OnGetFlags() const
{
    int nFlags = eEndOfBlock;
    if (!RUV::IsObjectAddress(m_pDecodeParms.get()))
        return static_cast<TFlag>(nFlags);
    PDF::CObjectPtr pValue;
    if (HasEntry(m_pDecodeParms, "EndOfLine", pValue) && pValue->GetBooleanValue())
        nFlags |= eEndOfLine;
    if (HasEntry(m_pDecodeParms, "EncodedByteAlign", pValue) && pValue->GetBooleanValue())
        nFlags |= eEncodedByteAlign;
    if (HasEntry(m_pDecodeParms, "EndOfBlock", pValue) && !pValue->GetBooleanValue())
        nFlags &= ~eEndOfBlock;
    if (HasEntry(m_pDecodeParms, "BlackIs1", pValue) && pValue->GetBooleanValue())
        nFlags |= eBlackIs1;
    return static_cast<TFlag>(nFlags);
}

int CCcittFaxCompression::OnGetColumns() const
{
    return ReadInteger("Columns", 1728);
}

// --- CJbig2Compression -----------------------------------------------------------------

CJbig2Compression::CJbig2Compression(PDF::CObject* pDecodeParms) : CImageCompression(pDecodeParms) {}

CJbig2Compression::~CJbig2Compression() = default;

char const* CJbig2Compression::GetFilter(bool) const
{
    return "JBIG2Decode";
}

PDF::CObject* CJbig2Compression::GetGlobalsObject(PDF::CObject* pDecodeParms)
{
    if (!RUV::IsObjectAddress(pDecodeParms))
        return nullptr;
    PDF::CObjectPtr const pGlobals = pDecodeParms->GetEntry("JBIG2Globals");
    // The dictionary holds its own reference, which keeps the address alive as a key.
    return RUV::IsObjectAddress(pGlobals.get()) ? pGlobals.get() : nullptr;
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CJbig2Compression::OnGetGlobals()
{
    PDF::CObjectPtr pGlobals;
    if (!HasEntry(m_pDecodeParms, "JBIG2Globals", pGlobals) || !pGlobals->IsStream())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return pGlobals->GetDecodedStream();
}

// --- CJpeg2000Compression --------------------------------------------------------------

CJpeg2000Compression::CJpeg2000Compression() : CImageCompression(nullptr) {}

CJpeg2000Compression::~CJpeg2000Compression() = default;

char const* CJpeg2000Compression::GetFilter(bool) const
{
    return "JPXDecode";
}

} // namespace PDFDOC
