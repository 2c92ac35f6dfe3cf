// The document security store: the DSS arrays read lazily, new items written as Flate
// streams, and validation information for the document's signatures.
#include <libsign/signer/pdfsign_signer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/toolbox/pdftoolbox.h>

#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>

namespace PDFSIGN {

namespace {

bool IsPresent(PDF::CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

constexpr uint64_t c_nCopyCapacity = 8192;
constexpr unsigned long c_nMaxWarningLength = 512;

} // namespace

// --- One array -------------------------------------------------------------------------------

CDSS::CArray::CArray(PDF::CDocument* pDocument, bool bWriteable, char const* szKey)
    : m_pDocument(pDocument), m_bWriteable(bWriteable), m_szKey(szKey)
{
}

CDSS::CArray::~CArray() = default;

void CDSS::CArray::Load()
{
    if (!m_items.empty() || !m_pDocument)
        return;
    PDF::CObjectPtr const pCatalog = m_pDocument->GetCatalog();
    PDF::CObjectPtr const pArray = pCatalog->GetEntry("DSS")->GetEntry(m_szKey);
    if (!IsPresent(pArray) || !pArray->IsArray())
        return;
    int const nSize = pArray->GetSize();
    m_items.resize(static_cast<std::size_t>(std::max(nSize, 0)));
    m_sources.resize(m_items.size());
    for (int i = 0; i < nSize; ++i) {
        PDF::CObjectPtr const pElement = pArray->GetAt(i);
        if (!IsPresent(pElement) || !pElement->IsStream())
            continue;
        PDF::CByteStreamPtr pData = pElement->GetDecodedStream();
        if (!pData)
            continue;
        if (pData->GetLength() < 0) {
            // A decoding filter does not know its length: a copy in memory does.
            RUV::CObjectPtr<RUV::CMemoryStream> const pCopy(
                new RUV::CMemoryStream(c_nCopyCapacity, uint64_t(0)));
            if (!pCopy->Copy(pData.get(), -1, false))
                continue;
            pData = PDF::CByteStreamPtr(pCopy.get());
        }
        m_items[static_cast<std::size_t>(i)] = pData;
        // The stream reads through its object, which stays loaded while it is held.
        m_sources[static_cast<std::size_t>(i)] = pElement;
    }
}

uint64_t CDSS::CArray::GetCount()
{
    Load();
    return m_items.size();
}

bool CDSS::CArray::GetAt(uint64_t nIndex, RUV::CBuffer<unsigned char, false, 8ul>& buffer)
{
    Load();
    if (nIndex >= m_items.size())
        return false;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pItem = m_items[nIndex];
    // An item of the document is decoded afresh: a decoded stream reads only once.
    if (nIndex < m_sources.size() && IsPresent(m_sources[nIndex]) && m_sources[nIndex]->IsStream())
        pItem = m_sources[nIndex]->GetDecodedStream();
    if (!pItem || !pItem->IsValid() || !pItem->Reset())
        return false;
    // Read to the end: a decoding filter may not know its length beforehand.
    RUV::CBuffer<unsigned char, false, 8ul> data;
    if (!pItem->ReadToEnd(data))
        return false;
    buffer = std::move(data);
    return true;
}

bool CDSS::CArray::Add(unsigned char const* pData, uint64_t nSize)
{
    Load();
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pItem(
        new RUV::CMemoryStream(pData, static_cast<unsigned long>(nSize)));
    m_items.push_back(pItem);
    m_newItems.push_back(pItem);
    return true;
}

bool CDSS::CArray::GetNew(std::vector<RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>>& items)
{
    items = std::move(m_newItems);
    m_newItems.clear();
    return !items.empty();
}

// --- The store --------------------------------------------------------------------------------

CDSS::CDSS(PDF::CDocument* pDocument, bool bWriteable)
    : SIG::CDSS(new CArray(pDocument, bWriteable, "Certs"), new CArray(pDocument, bWriteable, "OCSPs"),
                new CArray(pDocument, bWriteable, "CRLs"))
{
    m_apArrays[0] = dynamic_cast<CArray*>(GetCertSource().get());
    m_apArrays[1] = dynamic_cast<CArray*>(GetOCSPSource().get());
    m_apArrays[2] = dynamic_cast<CArray*>(GetCRLSource().get());
}

CDSS::~CDSS() = default;

bool CDSS::HasNew() const
{
    for (CArray* pArray : m_apArrays)
        if (pArray && pArray->HasNew())
            return true;
    return false;
}

void DoUpdateDssEntry(PDF::CDocument* pDocument, CDSS::CArray* pSource)
{
    std::vector<RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>> items;
    if (!pDocument || !pSource || !pSource->GetNew(items))
        return;
    PDF::CFile* const pFile = pDocument->GetFile();
    PDF::CObjectPtr const pCatalog = pDocument->GetCatalog();
    PDF::CObjectPtr pDSS = pCatalog->GetEntry("DSS");
    if (!IsPresent(pDSS) || !pDSS->IsDictionary()) {
        pDSS = pFile->CreateObject(0, 0, 0);
        pDSS->SetValueObject(PDF::CObjectPtr(new PDF::CDictionaryObject()));
        pCatalog->AddEntry("DSS", pDSS);
    }
    PDF::CObjectPtr pArray = pDSS->GetEntry(pSource->GetKey());
    if (!IsPresent(pArray) || !pArray->IsArray()) {
        pArray = new PDF::CArrayObject();
        pDSS->AddEntry(pSource->GetKey(), pArray);
    } else if (!pArray->IsReference()) {
        // A direct array changes inside its holder: the holder is written.
        if (pDSS->IsReference())
            pDSS->SetDirty(true);
        else
            pCatalog->SetDirty(true);
    }
    for (auto const& pItem : items) {
        PDF::CObjectPtr const pStream = pFile->CreateObject(0, 0, 0);
        if (!IsPresent(pStream))
            continue;
        pItem->Reset();
        pStream->Encode(pItem.get(), "FlateDecode", PDF::CObjectPtr());
        pStream->Store(false);
        pArray->Add(pStream);
    }
    if (pArray->IsReference())
        pArray->SetDirty(true);
}

// --- The signer's store ------------------------------------------------------------------------

RUV::CObjectPtr<CDSS> const& CSigner::GetDss(bool bWriteable)
{
    if (!m_pDSS)
        m_pDSS = new CDSS(GetInputDocument(), bWriteable);
    return m_pDSS;
}

bool CSigner::UpdateDSS()
{
    if (!m_pDSS)
        return true;
    for (int i = 0; i < 3; ++i)
        DoUpdateDssEntry(GetOutputDocument(), m_pDSS->GetArray(i));
    return true;
}

void CSigner::AddValidationInformation(bool bAll)
{
    PDF::PDFSIG::TSignatureFieldArray const& fields = GetSignatureFields();
    for (int i = static_cast<int>(fields.size()) - 1; i >= 0; --i) {
        auto* const pSigned = dynamic_cast<PDF::PDFSIG::CSignedSignatureField*>(fields[i]);
        if (!pSigned || pSigned->IsPreparedSignature())
            continue;
        AddValidationInformation(RUV::CObjectPtr<PDF::PDFSIG::CSignedSignatureField>(pSigned));
        if (!bAll)
            break;
    }
}

void CSigner::AddValidationInformation(RUV::CObjectPtr<PDF::PDFSIG::CSignedSignatureField> const& pField)
{
    if (!pField)
        return;
    RUV::CObjectPtr<SIG::CSession> pSession = m_pSession;
    if (!pSession || !pSession->CanAddValidationInformation()) {
        if (!m_pFallbackSession)
            m_pFallbackSession = new SIG::BuiltIn::CSession();
        pSession = m_pFallbackSession;
    }
    RUV::CObjectPtr<SIG::CDSS> const pStore(GetDss(true).get());
    RUV::CTime const time = pField->GetValidationInformationTime().GetTime();
    if (pSession->AddValidationInformation(pField->GetCMS(), time, pStore))
        return;
    unsigned short szMessage[c_nMaxWarningLength + 1] = {};
    RUV::IError* const pError = RUV::IError::s_lastError;
    if (pError)
        pError->FormatMessage(szMessage, c_nMaxWarningLength + 1);
    TText description;
    PDF::PDFSIG::CSignatureExtensions::GetSignatureDescription(
        RUV::CObjectPtr<PDF::PDFSIG::CSignatureField>(pField.get()), description, '\'');
    OnWarning(szMessage, eWarningValidationInformation, description.data());
}

} // namespace PDFSIGN
