// Signed signature fields: the byte range and its checks, the revision it covers, the
// signing date, the signer name and the free-text entries of the signature dictionary.
#include <rudadu/signature/pdfsignaturefield.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>

namespace PDF::PDFSIG {

namespace {

// The code of every failure of reading a signature (its message is the text given).
constexpr TPDFErrorCode kSignatureError = 0x80300110u;

void SetError(char const* szText)
{
    RUV::IError::s_lastError.Replace(new RUV::CError(kSignatureError, "error", szText));
}

void SetSuccess() noexcept
{
    RUV::IError::s_lastError.Replace(nullptr);
}

TText DecodeText(CObjectPtr const& pString)
{
    if (!pString->IsString())
        return TText();
    CTextString const text(pString->GetStringValue());
    unsigned short const* szText = text.GetUnicode();
    return szText ? TText(szText) : TText();
}

} // namespace

CSignedSignatureField::CSignedSignatureField(CObjectPtr const& pField, CDocument* pDocument)
    : CSignatureField(pField), m_pSignature(pField->GetEntry("V")), m_pDocument(pDocument)
{
    if (char const* szSubFilter = m_pSignature->GetEntry("SubFilter")->GetName())
        m_subFilter = szSubFilter;
}

CSignedSignatureField::~CSignedSignatureField() = default;

long long const* CSignedSignatureField::GetByteRange() const
{
    if (m_bByteRangeKnown) {
        SetSuccess();
        return m_aByteRange;
    }
    CObjectPtr const pRange = m_pSignature->GetEntry("ByteRange");
    if (!pRange->IsArray() || pRange->GetSize() != 4) {
        SetError("Signature has invalid byte range object.");
        return nullptr;
    }
    long long aValues[4];
    for (int i = 0; i < 4; ++i) {
        CObjectPtr const pValue = pRange->GetAt(i);
        if (!pValue->IsInteger()) {
            SetError("Signature has invalid byte range value that is not an integer.");
            return nullptr;
        }
        aValues[i] = pValue->Tell();
        if (aValues[i] < 0) {
            SetError("Signature has invalid byte range value that is negative.");
            return nullptr;
        }
    }
    // Both are non-negative, so the sum only overflows past 2^63, which no file reaches.
    if (!(aValues[0] <= INT64_MAX - aValues[1]) || aValues[0] + aValues[1] >= aValues[2] ||
        aValues[2] > INT64_MAX - aValues[3]) {
        SetError("Signature has invalid byte range values.");
        return nullptr;
    }
    for (int i = 0; i < 4; ++i)
        m_aByteRange[i] = aValues[i];
    m_bByteRangeKnown = true;
    SetSuccess();
    return m_aByteRange;
}

int CSignedSignatureField::GetRevision()
{
    long long const* pRange = GetByteRange();
    if (!pRange)
        return -1;
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    int const nRevisions = pFile ? pFile->GetRevisionCount() : 0;
    long long const nGap = pRange[0] + pRange[1];
    for (int i = 0; i < nRevisions; ++i) {
        long long const* pEnd = pFile->GetRevision(i);
        if (!pEnd || *pEnd <= nGap)
            continue;
        long long const nSignedEnd = pRange[2] + pRange[3];
        bool bCovered = *pEnd == nSignedEnd;
        if (*pEnd < nSignedEnd) {
            // The revision's data as the file hands it out then holds every signed byte.
            // The list is the opened file's own; the file on disk is never touched.
            *const_cast<long long*>(pEnd) = nSignedEnd;
            bCovered = true;
        }
        m_fullRevisionCovered = bCovered && pRange[0] == 0;
        SetSuccess();
        return i;
    }
    SetError("Signature specifies a byte range that is not a document revision.");
    return -1;
}

std::optional<bool> CSignedSignatureField::IsFullRevisionCovered()
{
    if (m_fullRevisionCovered) {
        SetSuccess();
        return m_fullRevisionCovered;
    }
    if (GetRevision() < 0)
        return std::nullopt;
    return m_fullRevisionCovered;
}

bool CSignedSignatureField::GetDate(RUV::CDate& date, bool* pbFromTimeStamp)
{
    if (!m_bDateKnown) {
        RUV::CDate found;
        bool bFromTimeStamp = false;
        if (OnGetDate(found, bFromTimeStamp)) {
            m_date = found;
            m_bDateFromTimeStamp = bFromTimeStamp;
        } else {
            m_date = RUV::CDate();
        }
        m_bDateKnown = true;
    }
    if (!m_date.IsValid())
        return false;
    date = m_date;
    if (pbFromTimeStamp)
        *pbFromTimeStamp = m_bDateFromTimeStamp;
    return true;
}

bool CSignedSignatureField::OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const
{
    CObjectPtr const pM = m_pSignature->GetEntry("M");
    if (!pM)
        return false;
    bFromTimeStamp = false;
    date = CDate(pM);
    return true;
}

TText const& CSignedSignatureField::GetName()
{
    if (m_name.empty())
        m_name = GetTextEntry("Name");
    return m_name;
}

TText CSignedSignatureField::GetTextEntry(char const* szKey) const
{
    return DecodeText(m_pSignature->GetEntry(szKey));
}

CSignature::CSignature(CObjectPtr const& pField, CDocument* pDocument) : CSignedSignatureField(pField, pDocument) {}

CSignature::~CSignature() = default;

CSignedSignatureField::TSigType CSignature::GetSignatureType() const
{
    RUV::CBasicString<char> const& subFilter = GetSubFilter();
    if (subFilter == "adbe.pkcs7.detached")
        return eSigTypeAdbePkcs7Detached;
    if (subFilter == "ETSI.CAdES.detached")
        return eSigTypeEtsiCadesDetached;
    if (subFilter == "adbe.pkcs7.sha1")
        return eSigTypeAdbePkcs7Sha1;
    return eSigTypeUnknown;
}

CDocumentSignature::CDocumentSignature(CObjectPtr const& pField, CDocument* pDocument) : CSignature(pField, pDocument)
{
}

CDocumentSignature::~CDocumentSignature() = default;

CCertificationSignature::CCertificationSignature(CObjectPtr const& pField, CDocument* pDocument,
                                                 int32_t nPermissions)
    : CSignature(pField, pDocument), m_nPermissions(nPermissions)
{
}

CCertificationSignature::~CCertificationSignature() = default;

CDocumentTimeStamp::CDocumentTimeStamp(CObjectPtr const& pField, CDocument* pDocument)
    : CSignedSignatureField(pField, pDocument)
{
}

CDocumentTimeStamp::~CDocumentTimeStamp() = default;

bool CDocumentTimeStamp::OnGetDate(RUV::CDate&, bool&) const
{
    return false;
}

} // namespace PDF::PDFSIG
