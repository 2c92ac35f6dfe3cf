#include <rudadu/syntax/pdfstreamobject.h>

#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfsecurityhandler.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/filters/ruvfilterprediction.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace PDF {

namespace {

// "The filter %name% is unknown."
constexpr TPDFErrorCode kErrUnknownFilter = 0x80410201;
constexpr TPDFErrorCode kErrFilterRefused = 0x80410202;
constexpr TPDFErrorCode kErrExpansion = 0x80410203;
// "Abbreviation %name% not allowed outside of inline image object."
constexpr TPDFErrorCode kWarnAbbreviation = 0x0041862E;
// "The dictionary must not contain the key '%key%'."
constexpr TPDFErrorCode kWarnProhibitedKey = 0x00418608;
// "The value of the key %key% is %v1% but must be %v2%."
constexpr TPDFErrorCode kErrValueNotAllowed = 0x80410607;

// Real chains have one to three filters; a longer one is hostile and each filter holds
// buffers of its own.
constexpr int kMaxFilterChain = 32;

// The highest compliance value of the PDF versions and PDF/A parts that know no JPEG 2000.
constexpr TPDFCompliance kLastWithoutJPX = 0x1402;

void ReportProperty(RUV::IErrorContext* pContext, TPDFErrorCode code, char const* szProperty, char const* szValue)
{
    RUV::IErrorContext::ReportError(pContext, new RUV::CError(code, szProperty, szValue));
}

bool NameEquals(char const* szName, char const* szExpected)
{
    return szName && std::strcmp(szName, szExpected) == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------
// CStreamObject

CStreamObject::CStreamObject(TByteStream* pStream) : m_pStream(RUV::IsObjectAddress(pStream) ? pStream : nullptr) {}

CStreamObject::~CStreamObject() = default;

int CStreamObject::OnGetType() const
{
    return eStream;
}

bool CStreamObject::OnIsStream()
{
    return true;
}

TByteStream* CStreamObject::OnGetStream()
{
    return m_pStream.get();
}

// ---------------------------------------------------------------------------------------
// CFileStreamObject

CFileStreamObject::CFileStreamObject(char const* szFileName, RUV::IErrorContext* pErrorContext)
    : m_szFileName(RUV::DuplicateText(szFileName)),
      m_pErrorContext(RUV::IsObjectAddress(pErrorContext) ? pErrorContext : nullptr)
{
}

CFileStreamObject::~CFileStreamObject()
{
    std::free(m_szFileName);
}

int CFileStreamObject::OnGetType() const
{
    return eStream;
}

bool CFileStreamObject::OnIsStream()
{
    return true;
}

TByteStream* CFileStreamObject::OnGetStream()
{
    // The file stream reads standard input for an empty path; a stream has no such data.
    if (!m_szFileName || !*m_szFileName)
        return nullptr;
    return new RUV::CFileStream(m_szFileName, RUV::CFileStream::eRead, m_pErrorContext);
}

// ---------------------------------------------------------------------------------------
// CEmbeddedStreamObject

CEmbeddedStreamObject::CEmbeddedStreamObject(CObjectPtr const& pObject, long long nOffset, long long nLength)
    : m_pFile(pObject->GetFile()),
      m_nObjNumber(pObject->GetObjNumber()),
      m_nGenNumber(pObject->GetGenNumber()),
      m_nOffset(nOffset),
      m_nLength(nLength)
{
}

CEmbeddedStreamObject::~CEmbeddedStreamObject() = default;

bool CEmbeddedStreamObject::IsClearMetadata() const
{
    // Every metadata stream, as the serializer writes them and as qpdf and the other
    // readers take them, not only the one the catalog names.
    return m_pFile->GetObject(m_nObjNumber, m_nGenNumber)->GetEntry("Type")->NameIs("Metadata");
}

int CEmbeddedStreamObject::OnGetType() const
{
    return eStream;
}

bool CEmbeddedStreamObject::OnIsStream()
{
    return true;
}

TByteStream* CEmbeddedStreamObject::OnGetStream()
{
    if (!RUV::IsObjectAddress(m_pFile) || m_nOffset < 0)
        return nullptr;
    // The data may have been written a moment ago.
    m_pFile->SyncInput();
    TByteStream* const pInput = m_pFile->GetInputStream().get();
    if (!RUV::IsValidObject(pInput))
        return nullptr;
    // A window of length 0 would reach to the end of the file: an empty stream is empty.
    if (m_nLength <= 0)
        return new RUV::CMemoryStream();
    TByteStream* const pWindow = new RUV::CEmbeddedStream(pInput, m_nOffset, m_nLength, m_pFile->GetInputLength());
    CSecurityHandler* const pHandler = m_pFile->GetHandler();
    if (!pHandler || !pHandler->IsAuthenticated())
        return pWindow;
    if (!pHandler->GetEncryptMetadata() && IsClearMetadata())
        return pWindow;
    if (!pHandler->GetStreamAlgorithm())
        return pWindow;
    // Held across the call: a decryption filter that cannot be set up is destroyed inside
    // it, and takes the window along unless somebody else holds it.
    CByteStreamPtr const pKeep(pWindow);
    TByteStream* const pDecrypted = pHandler->CreateDecryptedStream(pWindow, m_nObjNumber, m_nGenNumber);
    if (!RUV::IsObjectAddress(pDecrypted))
        return nullptr;
    return pDecrypted;
}

// ---------------------------------------------------------------------------------------
// CEncodedStreamObject

CEncodedStreamObject::CEncodedStreamObject(TByteStream* pSource, char const* szFilter, CObjectPtr const& pOwner,
                                           CObjectPtr const& pDecodeParms)
    : m_pSource(RUV::IsObjectAddress(pSource) ? pSource : nullptr),
      m_pFile(pOwner->GetFile()),
      m_bAbbreviation(CFilter::IsAbbreviation(szFilter))
{
    if (szFilter)
        pOwner->AddEntry(m_bAbbreviation ? "F" : "Filter", CObjectPtr(new CNameObject(szFilter)));
    if (RUV::IsObjectAddress(pDecodeParms.get()))
        pOwner->AddEntry(m_bAbbreviation ? "DP" : "DecodeParms", pDecodeParms);
    m_pDictionary = pOwner->IsReference() ? pOwner->GetValueObject() : pOwner;
}

CEncodedStreamObject::~CEncodedStreamObject() = default;

void SetEncodeLevel(CObjectPtr const& pObject, int iLevel)
{
    if (!RUV::IsObjectAddress(pObject.get()))
        return;
    CObjectPtr const pData = pObject->GetStreamObject();
    if (auto* const pEncoded = dynamic_cast<CEncodedStreamObject*>(pData.get()))
        pEncoded->SetLevel(iLevel);
}

void SetEncodePrediction(CObjectPtr const& pObject)
{
    if (!RUV::IsObjectAddress(pObject.get()))
        return;
    CObjectPtr const pData = pObject->GetStreamObject();
    if (auto* const pEncoded = dynamic_cast<CEncodedStreamObject*>(pData.get()))
        pEncoded->SetPredicted(true);
}

int CEncodedStreamObject::OnGetType() const
{
    return eStream;
}

bool CEncodedStreamObject::OnIsStream()
{
    return true;
}

TByteStream* CEncodedStreamObject::OnGetStream()
{
    return nullptr;
}

TByteStream* CEncodedStreamObject::OnGetSourceStream()
{
    return m_pSource.get();
}

CByteStreamPtr CEncodedStreamObject::OnGetSinkFilter(TByteStream* pOutput)
{
    char const* const szFilterKey = m_bAbbreviation ? "F" : "Filter";
    char const* const szParmsKey = m_bAbbreviation ? "DP" : "DecodeParms";
    // Held while the name is used: the text lies in the name object.
    CObjectPtr const pName = m_pDictionary->GetEntry(szFilterKey);
    char const* const szFilter = pName->GetName();
    if (!szFilter)
        return CByteStreamPtr();
    CObjectPtr pParms = m_pDictionary->GetEntry(szParmsKey);
    bool const bHadParms = RUV::IsObjectAddress(pParms.get());
    int64_t const nSizeHint = m_iLevel != -1 && m_pSource.IsValid() ? m_pSource->GetLength() : -1;
    RUV::CPredictionParameters prediction;
    bool const bPredict = m_bPredicted && CFilter::GetPrediction(szFilter, pParms, prediction);
    CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pOutput, szFilter, m_pDictionary, pParms, m_iLevel, nSizeHint);
    if (pFilter.IsValid()) {
        if (bPredict) {
            // The parameters stay: the data is written as they describe it.
            CByteStreamPtr pPredictor(new RUV::CPredictionEncodeFilter(pFilter.get(), &prediction));
            if (pPredictor.IsValid())
                return pPredictor;
        }
        if (bHadParms && !RUV::IsObjectAddress(pParms.get()))
            m_pDictionary->DeleteEntry(szParmsKey);
        return pFilter;
    }
    ReportProperty(m_pFile, CFilter::GetFullName(szFilter) ? kErrFilterRefused : kErrUnknownFilter, "name", szFilter);
    m_pDictionary->DeleteEntry(szFilterKey);
    m_pDictionary->DeleteEntry(szParmsKey);
    return CByteStreamPtr();
}

CByteStreamPtr CEncodedStreamObject::OnGetDecodedStream()
{
    if (!m_pSource.IsValid())
        return CByteStreamPtr();
    m_pSource->Reset();
    return m_pSource;
}

// ---------------------------------------------------------------------------------------
// The bound of decoded data

namespace {

// Passes the decoded bytes on up to a limit set by the raw length. A chain of byte filters
// (RunLength under Flate, LZW) can turn a megabyte into gigabytes that no file holds the
// data of; past the limit the data ends, and the object is told once why.
class CBoundedDecodeFilter : public RUV::CDecodeFilter {
public:
    CBoundedDecodeFilter(TByteStream* pSource, RUV::IErrorContext* pContext, uint64_t nLimit, int64_t nRaw,
                         int nObjNumber)
        : RUV::CDecodeFilter(pSource, pContext), m_nLimit(nLimit), m_nRaw(nRaw), m_nObjNumber(nObjNumber)
    {
    }

protected:
    uint64_t OnGetPreferredBufferSize() const override
    {
        return m_pSource.IsValid() ? m_pSource->GetPreferredBufferSize() : 8192;
    }
    bool OnReset() override
    {
        m_nDelivered = 0;
        return RUV::CDecodeFilter::OnReset();
    }
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override
    {
        if (m_bEnd || !pBuffer || nCount == 0 || !m_pSource.IsValid())
            return 0;
        if (m_nDelivered >= m_nLimit) {
            // At the limit: more data past it is the bomb; none is a stream that fits.
            unsigned char probe = 0;
            if (m_pSource->Read(&probe, 1) > 0 && !m_bReported) {
                m_bReported = true;
                std::string const limit = std::to_string(m_nLimit);
                std::string const raw = std::to_string(m_nRaw);
                RUV::IErrorContext::ReportError(
                    m_pErrorContext, new CError(kErrExpansion, m_nObjNumber, "max", limit.c_str(), "raw", raw.c_str()));
            }
            m_bEnd = true;
            return 0;
        }
        uint64_t const nRead = m_pSource->Read(pBuffer, std::min<uint64_t>(nCount, m_nLimit - m_nDelivered));
        if (nRead == 0)
            m_bEnd = true;
        m_nDelivered += nRead;
        m_nPosition += static_cast<int64_t>(nRead);
        return nRead;
    }

private:
    uint64_t m_nLimit;
    int64_t m_nRaw;
    int m_nObjNumber;
    uint64_t m_nDelivered = 0;
    bool m_bReported = false;
};

} // namespace

// ---------------------------------------------------------------------------------------
// The stream hooks of indirect objects

CByteStreamPtr CIndirectObject::OnGetDecodedStream()
{
    EnsureLoaded();
    CObjectPtr const pStreamObject = m_pStreamObject;
    if (!RUV::IsObjectAddress(pStreamObject.get()))
        return CByteStreamPtr();
    CByteStreamPtr pDecoded = pStreamObject->GetDecodedStream();
    if (pDecoded.IsValid())
        return pDecoded;

    CByteStreamPtr pData(pStreamObject->GetStream());
    if (!pData.IsValid())
        return CByteStreamPtr();
    pData->Reset();

    bool const bPDFA = m_pFile && m_pFile->GetValidateCompliance().IsPDFA();
    bool const bInlineImage = m_nGenNumber == eSpecialInlineImage;
    CObjectPtr const pValue = m_pValue;

    CObjectPtr pFilters = pValue->GetEntry("Filter");
    if (!RUV::IsObjectAddress(pFilters.get())) {
        pFilters = pValue->GetEntry("F");
        if (!bInlineImage && bPDFA && (pFilters->IsName() || pFilters->IsArray()))
            ReportProperty(this, kWarnAbbreviation, "name", "F");
    }
    CObjectPtr pParms = pValue->GetEntry("DecodeParms");
    if (!RUV::IsObjectAddress(pParms.get())) {
        pParms = pValue->GetEntry("DP");
        if (!bInlineImage && bPDFA && (pParms->IsDictionary() || pParms->IsArray()))
            ReportProperty(this, kWarnAbbreviation, "name", "DP");
    }

    // The raw length bounds what the byte filters may make of it (see BoundDecoded).
    int64_t const nRaw = pData->GetLength();
    if (pFilters->IsArray()) {
        int const nFilters = pFilters->GetSize();
        if (nFilters > kMaxFilterChain) {
            std::string const count = "an array of " + std::to_string(nFilters) + " filters";
            std::string const limit = "at most " + std::to_string(kMaxFilterChain) + " filters";
            RUV::IErrorContext::ReportError(
                this, new RUV::CError(kErrValueNotAllowed, "key", "Filter", "v1", count.c_str(), "v2", limit.c_str()));
            return CByteStreamPtr();
        }
        // The predictors of one chain share one row budget, so that stacking them cannot
        // multiply the memory one of them may claim.
        std::int64_t nRows = 0;
        for (int i = 0; i < nFilters; ++i) {
            CObjectPtr const pName = pFilters->GetAt(i);
            CObjectPtr const pElementParms = pParms->GetAt(i);
            nRows += CFilter::GetPredictorRowLength(pName->GetName(), pElementParms);
            if (nRows > CFilter::kMaxPredictorRow) {
                std::string const rows = "predictor rows of " + std::to_string(nRows) + " bytes";
                std::string const limit = "at most " + std::to_string(CFilter::kMaxPredictorRow) + " bytes in all";
                RUV::IErrorContext::ReportError(
                    this, new RUV::CError(kErrValueNotAllowed, "key", "DecodeParms", "v1", rows.c_str(), "v2", limit.c_str()));
                return CByteStreamPtr();
            }
            pData = Decode(pName->GetName(), pElementParms.get(), pData.get());
            if (!pData.IsValid())
                return CByteStreamPtr();
        }
        return BoundDecoded(pData, pFilters, nRaw);
    }
    if (pFilters->IsName()) {
        CByteStreamPtr const pDecoded = Decode(pFilters->GetName(), pParms.get(), pData.get());
        return pDecoded.IsValid() ? BoundDecoded(pDecoded, pFilters, nRaw) : pDecoded;
    }
    return pData;
}

CByteStreamPtr CIndirectObject::BoundDecoded(CByteStreamPtr const& pDecoded, CObjectPtr const& pFilters, int64_t nRaw)
{
    // Image codecs make as many bytes as the image's size says (bounded where images are
    // read); the byte filters make at most what one deflate could of the raw data.
    int const nFilters = pFilters->IsArray() ? pFilters->GetSize() : 1;
    for (int i = 0; i < nFilters; ++i) {
        CObjectPtr const pName = pFilters->IsArray() ? pFilters->GetAt(i) : pFilters;
        char const* const szFull = CFilter::GetFullName(pName->GetName());
        if (!szFull || NameEquals(szFull, "DCTDecode") || NameEquals(szFull, "JPXDecode") ||
            NameEquals(szFull, "JBIG2Decode") || NameEquals(szFull, "CCITTFaxDecode"))
            return pDecoded;
    }
    if (nRaw < 0)
        return pDecoded;
    uint64_t const nLimit = static_cast<uint64_t>(nRaw) * CFilter::kMaxExpansion + CFilter::kExpansionAllowance;
    CByteStreamPtr pBounded(new CBoundedDecodeFilter(pDecoded.get(), this, nLimit, nRaw, GetObjNumber()));
    return pBounded.IsValid() ? pBounded : pDecoded;
}

CByteStreamPtr CIndirectObject::Decode(char const* szFilter, CObject* pDecodeParms, TByteStream* pSource)
{
    CObjectPtr const pParms(pDecodeParms);
    bool bExplained = false;
    CByteStreamPtr pFilter = CFilter::CreateDecodeFilter(pSource, szFilter, CObjectPtr(this), pParms, &bExplained);
    if (!pFilter.IsValid()) {
        // A known filter that refuses its parameters is not an unknown one.
        if (!bExplained)
            ReportProperty(this, CFilter::GetFullName(szFilter) ? kErrFilterRefused : kErrUnknownFilter, "name",
                           szFilter);
        return CByteStreamPtr();
    }
    CCompliance const compliance = m_pFile ? m_pFile->GetValidateCompliance() : CCompliance();
    if (compliance.GetCompliance() != 0) {
        if (compliance.GetCompliance() <= kLastWithoutJPX && NameEquals(szFilter, "JPXDecode"))
            ReportProperty(this, kWarnProhibitedKey, "key", szFilter);
        if (compliance.IsPDFA()) {
            if (NameEquals(CFilter::GetFullName(szFilter), "LZWDecode"))
                ReportProperty(this, kWarnProhibitedKey, "key", szFilter);
            if (NameEquals(szFilter, "Crypt")) {
                CObjectPtr const pName = pParms->GetEntry("Name");
                if (RUV::IsObjectAddress(pName.get()) && !pName->NameIs("Identity"))
                    ReportProperty(this, kWarnProhibitedKey, "key", szFilter);
            }
        }
        if (m_nGenNumber == eSpecialInlineImage) {
            if (NameEquals(szFilter, "JBIG2Decode") || NameEquals(szFilter, "JPXDecode"))
                ReportProperty(this, kWarnProhibitedKey, "key", szFilter);
        } else if (CFilter::IsAbbreviation(szFilter)) {
            ReportProperty(this, kWarnAbbreviation, "name", szFilter);
        }
    }
    return pFilter;
}

namespace {

// Before new data is set: the value a stream dictionary needs, without the entries that
// described the old data. A clean object is loaded first so its dictionary is kept.
void PrepareStreamDictionary(CIndirectObject& object)
{
    CObject* const pValue = object.GetLoadedValue();
    if (!RUV::IsObjectAddress(pValue)) {
        object.SetLoadedValue(CObjectPtr(new CDictionaryObject()));
        return;
    }
    for (char const* szKey : {"Filter", "DecodeParms", "F", "DP", "Length"})
        pValue->DeleteEntry(szKey);
}

} // namespace

bool CIndirectObject::OnEncode(TByteStream* pData, char const* szFilter, CObjectPtr const& pDecodeParms)
{
    EnsureLoaded();
    PrepareStreamDictionary(*this);
    if (szFilter && !(m_pFile && m_pFile->GetOutputStream().IsValid()))
        RUV_LOG_ERROR("Unable to create encode filter, file is not writable.");
    CObjectPtr pStreamObject;
    if (szFilter)
        pStreamObject = new CEncodedStreamObject(pData, szFilter, CObjectPtr(this), pDecodeParms);
    else
        pStreamObject = new CStreamObject(pData);
    OnSetStreamObject(pStreamObject);
    return true;
}

CByteStreamPtr CIndirectObject::OnGetEncodeFilter(char const* szFilter, CObjectPtr const& pDecodeParms)
{
    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream(0, 8192));
    OnSetStreamObject(CObjectPtr(new CStreamObject(pMemory.get())));
    PrepareStreamDictionary(*this);
    if (!szFilter) {
        OnSetDirty(true);
        return CByteStreamPtr(pMemory.get());
    }
    bool const bAbbreviation = CFilter::IsAbbreviation(szFilter);
    CObjectPtr pParms = pDecodeParms;
    CByteStreamPtr pFilter = CFilter::CreateEncodeFilter(pMemory.get(), szFilter, CObjectPtr(this), pParms);
    if (!pFilter.IsValid()) {
        ReportProperty(this, CFilter::GetFullName(szFilter) ? kErrFilterRefused : kErrUnknownFilter, "name", szFilter);
        OnSetDirty(true);
        return CByteStreamPtr(pMemory.get());
    }
    OnAddEntry(bAbbreviation ? "F" : "Filter", CObjectPtr(new CNameObject(szFilter)));
    if (RUV::IsObjectAddress(pParms.get()))
        OnAddEntry(bAbbreviation ? "DP" : "DecodeParms", pParms);
    return pFilter;
}

} // namespace PDF
