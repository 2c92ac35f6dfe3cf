// Signed signature fields: the byte range and its checks, the signed bytes and the
// signature value read from the file, the CMS and its time-stamp, the revision it covers,
// the signing date, the signer name, the digest algorithm and the free-text entries of the
// signature dictionary.
#include <rudadu/signature/pdfsignaturefield.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace PDF::PDFSIG {

namespace {

// Clears the last error, so that after an empty result a caller can tell "nothing there" from
// "failed" by whether an error is set.
void SetSuccess() noexcept
{
    RUV::IError::s_lastError.Replace(nullptr);
}

// The code of every failure of reading a signature (its message is the text given).
constexpr TPDFErrorCode kSignatureError = 0x80300110u;
// An unknown SubFilter.
constexpr TPDFErrorCode kUnknownFormatError = 0x8030010Fu;
// The buffer through which the signature value is read from the file.
constexpr uint64_t kGapBufferSize = 8192;

char const kUnreadableValue[] = "Unable to read signature value from document stream.";

// Replaces the previous error instead of adding to it, so the message from the outermost check
// that fails is the one a caller sees.
void SetError(char const* szText, TPDFErrorCode nCode = kSignatureError)
{
    RUV::IError::s_lastError.Replace(new RUV::CError(nCode, "error", szText));
}

// Takes an int so that a negative result from GetByte at the end of input also yields -1. Both
// cases of letter are accepted: "b" gives 98 - 97 + 10 = 11.
int HexDigit(int c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A CMS decoded from the bytes of a stream; empty with the reader's error.
RUV::CObjectPtr<SIG::CCMS> DecodeCMS(RUV::IBasicStream<unsigned char>* pStream)
{
    SIG::CMessage message;
    if (!message.Read(pStream))
        return {};
    RUV::CObjectPtr<SIG::CDataValue> const pValue = message.Decode();
    if (!pValue)
        return {};
    RUV::CObjectPtr<SIG::CCMS> const pCMS = SIG::CCMS::FromValue(pValue.get());
    // A value may decode as ASN.1 and still not be signed data; it is refused here so that callers
    // of GetCMS never receive such a message.
    if (!pCMS || !pCMS->GetSignedData()) {
        SetError("Signature value is no cryptographic message.");
        return {};
    }
    SetSuccess();
    return pCMS;
}

// The TSTInfo of a time-stamp token: the encapsulated content of its SignedData decoded.
TTSTInfoPtr DecodeTSTInfo(RUV::CObjectPtr<SIG::CCMS> const& pToken)
{
    // Unwraps the token in steps: SignedData, its encapsulated content info, the content type,
    // then the content bytes. Each step that fails sets its own message, which tells how far the
    // token could be read.
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = pToken ? pToken->GetSignedData() : nullptr;
    RUV::CObjectPtr<SIG::CDataValue> const pInfo =
        pSignedData ? SIG::CSignedData::GetContentInfo(pSignedData.get()) : nullptr;
    if (!pInfo) {
        SetError("Missing EncapsulatedContentInfo in time-stamp signature.");
        return {};
    }
    SIG::CDataValue* const pContent = SIG::CContentInfo::GetContent(pInfo.get());
    if (!pContent || !pContent->GetData() || pContent->GetSize() == 0) {
        SetError("EncapsulatedContentInfo of time-stamp signature cannot be decoded.");
        return {};
    }
    // This is the registered identifier of the TSTInfo content type. Signed data of another type
    // could have a similar shape, so it is ruled out before the content is decoded.
    if (!SIG::CAlgorithmIdentifier::EqualsOID(pInfo.get(), "1.2.840.113549.1.9.16.1.4")) {
        SetError("EncapsulatedContentInfo has invalid OID in time-stamp signature.");
        return {};
    }
    // The content is an octet string that holds a complete encoding of its own, so it needs a
    // second decoding pass.
    SIG::CMessage message(pContent->GetData(), static_cast<unsigned long>(pContent->GetSize()));
    RUV::CObjectPtr<SIG::CDataValue> const pTSTInfo = message.Decode();
    // The first five members of a TSTInfo are mandatory: version, policy, message imprint, serial
    // number and time. Checking the count here lets later code take the imprint at index 2 and the
    // time at index 4.
    if (!pTSTInfo || pTSTInfo->GetCount() < 5) {
        SetError("EncapsulatedContentInfo has invalid content in time-stamp signature.");
        return {};
    }
    SetSuccess();
    return pTSTInfo;
}

// Leaves no error of its own; false means there is no info or the fifth member is not a readable
// time.
bool GetGenTime(TTSTInfoPtr const& pTSTInfo, RUV::CDate& date)
{
    SIG::CDataValue* const pGenTime = pTSTInfo ? pTSTInfo->GetAt(4) : nullptr;
    return pGenTime && pGenTime->GetDate(date);
}

// A new identifier with the algorithm and parameters of a decoded one; empty when it
// names no algorithm.
RUV::CObjectPtr<SIG::CAlgorithmIdentifier> CopyAlgorithm(SIG::CDataValue const* pAlgorithm)
{
    // The identifier has to fit this buffer in text form. The caller supplies the error for an
    // empty result, since the right wording depends on where the algorithm came from.
    char szOID[128];
    RUV::IError::s_lastError.Replace(nullptr);
    if (!pAlgorithm || !SIG::CAlgorithmIdentifier::GetOID(pAlgorithm, szOID, sizeof szOID))
        return {};
    RUV::CObjectPtr<SIG::CDataValue> pParams = SIG::CAlgorithmIdentifier::GetParams(pAlgorithm);
    return RUV::CObjectPtr<SIG::CAlgorithmIdentifier>(new SIG::CAlgorithmIdentifier(szOID, pParams));
}


// Anything but a string, or a string without text, becomes an empty text, so callers need only one
// test.
TText DecodeText(CObjectPtr const& pString)
{
    if (!pString->IsString())
        return TText();
    CTextString const text(pString->GetStringValue());
    unsigned short const* szText = text.GetUnicode();
    return szText ? TText(szText) : TText();
}

} // namespace

// V must be a dictionary, which CSignatureField::Create has checked before it picks a signed
// class.
CSignedSignatureField::CSignedSignatureField(CObjectPtr const& pField, CDocument* pDocument)
    : CSignatureField(pField), m_pSignature(pField->GetEntry("V")), m_pDocument(pDocument)
{
    // Without a SubFilter name the member stays empty, a state that GetMessageDigest treats
    // separately from an unknown format.
    if (char const* szSubFilter = m_pSignature->GetEntry("SubFilter")->GetName())
        m_subFilter = szSubFilter;
}

CSignedSignatureField::~CSignedSignatureField() = default;

// Returns offset, length, offset, length of the two signed ranges, or null with an error set. In
// {0, 840, 960, 240} the signature value occupies bytes 840 to 959 and the signed data ends at
// 1200. The pointer refers to a member of this field, so it must not outlive it.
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
    // Collected locally and copied to the member only after every check, so a failed call never
    // leaves a half-filled range behind.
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
        // Also reached when the two ranges touch or overlap: {0, 840, 840, 240} leaves no room for
        // a signature value.
        SetError("Signature has invalid byte range values.");
        return nullptr;
    }
    for (int i = 0; i < 4; ++i)
        m_aByteRange[i] = aValues[i];
    m_bByteRangeKnown = true;
    SetSuccess();
    return m_aByteRange;
}

// Presents the two signed ranges as one continuous stream with the signature value left out, which
// is the data the digest is computed over.
TByteStreamPtr CSignedSignatureField::GetByteRangeStream() const
{
    long long const* pRange = GetByteRange();
    if (!pRange)
        return {};
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    TByteStreamPtr const pInput = pFile ? pFile->GetInputStream() : TByteStreamPtr();
    if (!pInput || pInput->GetLength() < 1) {
        SetError("Unable to read signed data from stream.");
        return {};
    }
    // A window of length 0 would reach to the end of the file: empty ranges are left out.
    RUV::CObjectPtr<RUV::CCompoundStream> const pSigned(new RUV::CCompoundStream());
    bool bAny = false;
    // The index steps over offset and length pairs. The parts must be added in this order, because
    // a digest depends on the order of the bytes.
    for (int i = 0; i < 4; i += 2) {
        if (pRange[i + 1] == 0)
            continue;
        TByteStreamPtr const pPart(new RUV::CEmbeddedStream(pInput.get(), pRange[i], pRange[i + 1]));
        pSigned->AddStream(pPart.get());
        bAny = true;
    }
    SetSuccess();
    // For a range such as {0, 0, 100, 0} nothing is signed. An empty stream is returned so that a
    // null result still means failure.
    if (!bAny)
        return TByteStreamPtr(new RUV::CMemoryStream());
    return TByteStreamPtr(pSigned.get());
}

// Decodes the hexadecimal signature value straight from the gap in the file. The flag may be null,
// and it is meaningful only when a stream is returned, since a failure can leave it half
// evaluated.
TByteStreamPtr CSignedSignatureField::GetContentsStream(bool* pbAllZero) const
{
    long long const* pRange = GetByteRange();
    if (!pRange)
        return {};
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    TByteStreamPtr const pInput = pFile ? pFile->GetInputStream() : TByteStreamPtr();
    if (!pInput) {
        SetError(kUnreadableValue);
        return {};
    }
    RUV::CObjectPtr<RUV::CBufferedInputStream> const pReader(
        new RUV::CBufferedInputStream(pInput.get(), false, kGapBufferSize));
    // The gap length includes both brackets. For {0, 840, 960, 240} the gap starts at 840 and is
    // 120 bytes long, which leaves 118 digits or 59 value bytes.
    long long const nGap = pRange[0] + pRange[1];
    long long const nLength = pRange[2] - nGap;
    // The gap must hold one hexadecimal string and nothing else: "<", digits, ">". Any
    // other byte could smuggle data into the unsigned part of the file.
    if (!pReader->IsValid() || !pReader->Seek(nGap) || pReader->GetByte() != '<') {
        SetError(kUnreadableValue);
        return {};
    }
    // Assumed true until a non-zero byte turns up, so an empty string "<>" also counts as all
    // zero.
    if (pbAllZero)
        *pbAllZero = true;
    RUV::CObjectPtr<RUV::CMemoryStream> const pValue(new RUV::CMemoryStream());
    // Digits between the brackets; an odd last digit is not part of any byte.
    long long const nDigits = nLength - 2;
    unsigned char aChunk[kGapBufferSize / 2];
    size_t nChunk = 0;
    long long nByte = 0;
    // Only whole pairs are read here: with 5 digits the loop runs for n = 0 and n = 2, and the
    // fifth digit is left for the check below. White space between digits is refused like any
    // other character that is not a digit.
    for (long long n = 0; n + 1 < nDigits; n += 2) {
        int const cHigh = pReader->GetByte();
        int const cLow = pReader->GetByte();
        int const nHigh = HexDigit(cHigh);
        int const nLow = HexDigit(cLow);
        ++nByte;
        if (nHigh < 0 || nLow < 0) {
            // Only a character that was really read is logged; at the end of the file there is
            // none to show, and the error alone reports it.
            if (cHigh >= 0 && nHigh < 0)
                RUV_LOG_ERROR("Invalid hi character {:#02x} of byte {:d} of signature content.", cHigh, nByte);
            else if (cLow >= 0 && nLow < 0)
                RUV_LOG_ERROR("Invalid lo character {:#02x} of byte {:d} of signature content.", cLow, nByte);
            SetError(kUnreadableValue);
            return {};
        }
        unsigned char const c = static_cast<unsigned char>(nHigh * 16 + nLow);
        if (c != 0 && pbAllZero)
            *pbAllZero = false;
        aChunk[nChunk++] = c;
        if (nChunk == sizeof aChunk) {
            if (pValue->Write(aChunk, nChunk) != nChunk) {
                SetError(kUnreadableValue);
                return {};
            }
            nChunk = 0;
        }
    }
    // The odd digit adds nothing to the value, but it must still be a valid digit and must be
    // consumed, or the bracket test below would look at the wrong byte.
    if (nDigits > 0 && nDigits % 2 != 0 && HexDigit(pReader->GetByte()) < 0) {
        SetError(kUnreadableValue);
        return {};
    }
    // The length test comes first: a gap of one byte has room only for the opening bracket.
    if (nLength < 2 || pReader->GetByte() != '>') {
        SetError(kUnreadableValue);
        return {};
    }
    // Writes the last, partly filled chunk; full chunks were written inside the loop.
    if (nChunk > 0 && pValue->Write(aChunk, nChunk) != nChunk) {
        SetError(kUnreadableValue);
        return {};
    }
    // Rewinds after writing so that the caller reads from the first byte.
    pValue->Reset();
    SetSuccess();
    return TByteStreamPtr(pValue.get());
}

// There are three outcomes: a message, an empty result with no error for a placeholder of zeros,
// and an empty result with an error for a value that could not be read. The first two are
// remembered; a failure is tried again on the next call.
RUV::CObjectPtr<SIG::CCMS> CSignedSignatureField::GetCMS() const
{
    if (m_pCMS || m_bAllZero) {
        SetSuccess();
        return m_pCMS;
    }
    bool bAllZero = false;
    TByteStreamPtr const pValue = GetContentsStream(&bAllZero);
    if (pValue && bAllZero) {
        m_bAllZero = true;
        SetSuccess();
        return {};
    }
    if (!pValue)
        return {};
    RUV::CObjectPtr<SIG::CCMS> const pCMS = DecodeCMS(pValue.get());
    if (pCMS)
        m_pCMS = pCMS;
    return pCMS;
}

// GetCMS is called for its effect on the flag. False covers both a real signature and a value that
// could not be read; in the latter case the error is still set.
bool CSignedSignatureField::IsPreparedSignature() const
{
    GetCMS();
    return m_bAllZero;
}

// Finds the first revision that ends beyond the start of the gap and returns its index, counted
// from 0, or -1 with an error. With revisions ending at 1200 and 2000, a gap at 840 belongs to
// revision 0 and a gap at 1500 to revision 1. It also sets the result that IsFullRevisionCovered
// reports.
int CSignedSignatureField::GetRevision()
{
    long long const* pRange = GetByteRange();
    if (!pRange)
        return -1;
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    int const nRevisions = pFile ? pFile->GetRevisionCount() : 0;
    long long const nGap = pRange[0] + pRange[1];
    for (int i = 0; i < nRevisions; ++i) {
        long long* const pEnd = pFile->GetRevision(i);
        if (!pEnd || *pEnd <= nGap)
            continue;
        long long const nSignedEnd = pRange[2] + pRange[3];
        bool bCovered = *pEnd == nSignedEnd;
        if (*pEnd < nSignedEnd) {
            // The revision's data as the file hands it out then holds every signed byte.
            // The list is the opened file's own; the file on disk is never touched.
            *pEnd = nSignedEnd;
            bCovered = true;
        }
        // Coverage needs signed bytes from offset 0 up to the end of the revision. If the revision
        // ends at 1300 and the signed data at 1200, the last 100 bytes are unsigned and the result
        // is false.
        m_fullRevisionCovered = bCovered && pRange[0] == 0;
        SetSuccess();
        return i;
    }
    SetError("Signature specifies a byte range that is not a document revision.");
    return -1;
}

std::optional<bool> CSignedSignatureField::IsFullRevisionCovered()
{
    // Tests whether an answer is stored, not what it is, so a stored false returns at once too.
    if (m_fullRevisionCovered) {
        SetSuccess();
        return m_fullRevisionCovered;
    }
    // An empty optional means that no revision matched or the byte range was invalid, which is
    // different from a known false.
    if (GetRevision() < 0)
        return std::nullopt;
    return m_fullRevisionCovered;
}

// Asks the virtual OnGetDate once and keeps the outcome, including the lack of a date. When it
// returns false, neither output is changed.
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
    // Also catches a date entry that was present but could not be parsed, for which OnGetDate
    // still returns true.
    if (!m_date.IsValid())
        return false;
    date = m_date;
    if (pbFromTimeStamp)
        *pbFromTimeStamp = m_bDateFromTimeStamp;
    return true;
}

// The base source is the M entry of the signature dictionary, a time stated by the signing
// software and therefore never marked as coming from a time-stamp.
bool CSignedSignatureField::OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const
{
    CObjectPtr const pM = m_pSignature->GetEntry("M");
    if (!pM)
        return false;
    bFromTimeStamp = false;
    date = CDate(pM);
    return true;
}

// The name is kept once it is found; an empty one is looked up again on each call.
TText const& CSignedSignatureField::GetName()
{
    if (!m_name.empty())
        return m_name;
    // The certificate names the signer; the dictionary's "Name" only when it does not.
    RUV::CObjectPtr<SIG::CCMS> const pCMS = GetCMS();
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = pCMS ? pCMS->GetSignedData() : nullptr;
    if (pSignedData) {
        RUV::CObjectPtr<SIG::CEmbeddedCertificate> const pSigner =
            SIG::CSignedData::GetSignerCertificate(pSignedData.get());
        if (unsigned short const* szName = pSigner ? pSigner->GetSubjectName() : nullptr)
            m_name = TText(szName);
    }
    if (m_name.empty())
        m_name = GetTextEntry("Name");
    // A signature value that could not be read is no failure here, so the error it left is
    // cleared.
    SetSuccess();
    return m_name;
}

TText CSignedSignatureField::GetTextEntry(char const* szKey) const
{
    return DecodeText(m_pSignature->GetEntry(szKey));
}

CSignature::CSignature(CObjectPtr const& pField, CDocument* pDocument) : CSignedSignatureField(pField, pDocument) {}

CSignature::~CSignature() = default;

// The match is exact and case-sensitive. An absent SubFilter gives the unknown type, just like an
// unfamiliar one.
CSignedSignatureField::TSigType CSignature::GetSignatureType() const
{
    if (m_bTypeKnown)
        return m_type;
    RUV::CBasicString<char> const& subFilter = GetSubFilter();
    if (subFilter == "adbe.pkcs7.detached")
        m_type = eSigTypeAdbePkcs7Detached;
    else if (subFilter == "ETSI.CAdES.detached")
        m_type = eSigTypeEtsiCadesDetached;
    else if (subFilter == "adbe.pkcs7.sha1")
        m_type = eSigTypeAdbePkcs7Sha1;
    else
        m_type = eSigTypeUnknown;
    m_bTypeKnown = true;
    return m_type;
}

// The algorithm comes from the SubFilter where that fixes it, otherwise from the signed data. The
// result is kept once found.
RUV::CObjectPtr<SIG::CAlgorithmIdentifier> CSignature::GetMessageDigest() const
{
    if (m_pDigest) {
        SetSuccess();
        return m_pDigest;
    }
    RUV::CBasicString<char> const& subFilter = GetSubFilter();
    // This format implies SHA-1 by its name, so the message is not read at all.
    if (subFilter == "adbe.pkcs7.sha1") {
        m_pDigest = new SIG::CAlgorithmIdentifier(SIG::g_szOID_OIWSEC_sha1);
        SetSuccess();
        return m_pDigest;
    }
    // An empty SubFilter is not refused at once: the message may still name its algorithm. Only if
    // that fails too is the format reported as undefined.
    bool const bEmpty = subFilter.empty();
    if (!bEmpty && subFilter != "adbe.pkcs7.detached" && subFilter != "ETSI.CAdES.detached") {
        RUV::CBasicString<char> text("Unknown signature format '");
        text += subFilter;
        text += "'.";
        SetError(text.data(), kUnknownFormatError);
        return {};
    }
    RUV::CObjectPtr<SIG::CCMS> const pCMS = GetCMS();
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = pCMS ? pCMS->GetSignedData() : nullptr;
    RUV::CObjectPtr<SIG::CDataValue> const pAlgorithm =
        pSignedData ? SIG::CSignedData::GetDigestAlgorithm(pSignedData.get()) : nullptr;
    m_pDigest = CopyAlgorithm(pAlgorithm.get());
    if (!m_pDigest) {
        SetError(bEmpty ? "Undefined signature format." : "Message digest algorithm is missing in cryptographic message.");
        return {};
    }
    SetSuccess();
    return m_pDigest;
}

// Returns the time-stamp token embedded in this signature's own message, or empty when there is
// none. An empty result is not remembered.
RUV::CObjectPtr<SIG::CCMS> CSignature::GetTimestampCms() const
{
    if (!m_pTimestamp) {
        RUV::CObjectPtr<SIG::CCMS> const pCMS = GetCMS();
        RUV::CObjectPtr<SIG::CDataValue> const pSignedData = pCMS ? pCMS->GetSignedData() : nullptr;
        if (pSignedData)
            m_pTimestamp = SIG::CSignedData::GetTimeStamp(pSignedData.get());
    }
    return m_pTimestamp;
}

// Empty either because there is no token or because the token did not decode; only the second case
// sets an error here.
TTSTInfoPtr CSignature::GetTimestampInfo() const
{
    if (!m_pTimestampInfo) {
        RUV::CObjectPtr<SIG::CCMS> const pToken = GetTimestampCms();
        if (pToken)
            m_pTimestampInfo = DecodeTSTInfo(pToken);
    }
    return m_pTimestampInfo;
}

// Tries the sources in order: the embedded time-stamp, the signing time among the signed
// attributes, then the M entry. A source that is present but unreadable falls through to the next.
bool CSignature::OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const
{
    if (TTSTInfoPtr const pInfo = GetTimestampInfo()) {
        // May be set although no time follows. The later sources reset it, and GetDate ignores it
        // when no date is returned.
        bFromTimeStamp = true;
        if (GetGenTime(pInfo, date))
            return true;
    }
    RUV::CObjectPtr<SIG::CCMS> const pCMS = GetCMS();
    RUV::CObjectPtr<SIG::CDataValue> const pSignedData = pCMS ? pCMS->GetSignedData() : nullptr;
    RUV::CObjectPtr<SIG::CDataValue> const pTime =
        pSignedData ? SIG::CSignedData::GetSignedAttribute(pSignedData.get(), SIG::g_szOID_RSA_signingTime) : nullptr;
    if (pTime) {
        bFromTimeStamp = false;
        if (pTime->GetDate(date))
            return true;
    }
    return CSignedSignatureField::OnGetDate(date, bFromTimeStamp);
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

// For a document time-stamp the signature value is itself the token, so the message from GetCMS is
// decoded directly instead of being searched for an embedded one.
TTSTInfoPtr CDocumentTimeStamp::GetTSTInfo() const
{
    if (m_pTSTInfo) {
        SetSuccess();
        return m_pTSTInfo;
    }
    RUV::CObjectPtr<SIG::CCMS> const pCMS = GetCMS();
    if (!pCMS) {
        // A placeholder holds no token; a value that did not read left its error.
        if (IsPreparedSignature())
            SetError("Missing EncapsulatedContentInfo in time-stamp signature.");
        return {};
    }
    m_pTSTInfo = DecodeTSTInfo(pCMS);
    return m_pTSTInfo;
}

// Takes the algorithm from the message imprint, which describes the hash of the document bytes.
// The digest the time-stamp authority used for its own signature may be a different one.
RUV::CObjectPtr<SIG::CAlgorithmIdentifier> CDocumentTimeStamp::GetMessageDigest() const
{
    if (m_pDigest) {
        SetSuccess();
        return m_pDigest;
    }
    TTSTInfoPtr const pInfo = GetTSTInfo();
    if (!pInfo)
        return {};
    SIG::CDataValue* const pImprint = pInfo->GetAt(2);
    if (!pImprint || pImprint->GetCount() < 1) {
        SetError("Invalid TSTInfo in time-stamp signature is missing message imprint.");
        return {};
    }
    // The imprint consists of the algorithm identifier followed by the hash value, so element 0 is
    // the one needed.
    m_pDigest = CopyAlgorithm(pImprint->GetAt(0));
    if (!m_pDigest) {
        SetError("Invalid AlgorithmIdentifier in MessageImprint of time-stamp signature.");
        return {};
    }
    SetSuccess();
    return m_pDigest;
}

// There is no fallback to the M entry: a time-stamp whose token cannot be read has no date.
bool CDocumentTimeStamp::OnGetDate(RUV::CDate& date, bool& bFromTimeStamp) const
{
    TTSTInfoPtr const pInfo = GetTSTInfo();
    if (!pInfo)
        return false;
    bFromTimeStamp = true;
    return GetGenTime(pInfo, date);
}

} // namespace PDF::PDFSIG
