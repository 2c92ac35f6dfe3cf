// The TSTInfo of a time-stamp token, the checks of an authority's answer, and the on-disk
// sample answer per authority.
#include <libsig/tsp/sigtsp.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvlibrary.h>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>

#include <cstring>
#include <memory>
#include <string>

namespace SIG {

namespace {

constexpr TPDFErrorCode kErrInvalidArgument = 0x80300103;
constexpr TPDFErrorCode kErrCorrupt = 0x80300110;
constexpr TPDFErrorCode kErrServer = 0x80301018;

// UTF-16 around a status text.
unsigned short const kErrorOpen[] = {'E', 'r', 'r', 'o', 'r', ' ', '\'', 0};
unsigned short const kErrorClose[] = {'\'', '.', 0};

// The null result for a missing node lets a path be written as nested calls, At(At(x, 1), 0), with
// a single test at the end.
CDataValue* At(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0)
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

void Fail(RUV::CLastErrorSetter& setter, TPDFErrorCode code, char const* szText, RUV::IError* pInner = nullptr)
{
    if (pInner)
        setter.Set(new RUV::CError(code, "error", {szText}, pInner));
    else
        setter.Set(new RUV::CError(code, "error", {szText}));
}

// Compares content octets only, so callers check the tag where it matters. A missing node equals
// nothing, not even another missing node, while two present but empty values are equal and never
// reach memcmp.
bool SameOctets(CDataValue const* pA, CDataValue const* pB)
{
    if (!pA || !pB || pA->GetSize() != pB->GetSize())
        return false;
    uint64_t const n = pA->GetSize();
    return n == 0 || (pA->GetData() && pB->GetData() && std::memcmp(pA->GetData(), pB->GetData(), n) == 0);
}

// The algorithm OID of an AlgorithmIdentifier node; empty when unreadable.
std::string AlgorithmOID(CDataValue const* pAlgorithm)
{
    char szOID[1024] = {};
    // The last error is set aside and put back, so a failed read here does not replace an error
    // that is already recorded. Callers see only the empty string and report in their own words.
    RUV::IError* pSaved = RUV::IError::s_lastError.Take();
    bool const bRead = pAlgorithm && CAlgorithmIdentifier::GetOID(pAlgorithm, szOID, sizeof szOID);
    RUV::IError::s_lastError.Replace(pSaved);
    return bRead ? std::string(szOID) : std::string();
}

// The reason OpenSSL gave last, for the log; its queue is emptied.
std::string TakeOpenSslError()
{
    char szText[256] = {};
    // Peeking at the last entry gives the most recent reason, where ERR_get_error would give the
    // oldest. With an empty queue the text stays empty.
    unsigned long const nError = ERR_peek_last_error();
    if (nError)
        ERR_error_string_n(nError, szText, sizeof szText);
    ERR_clear_error();
    return szText;
}

// The token's CMS signature with the signer certificate it names: the signature over the
// signed attributes, their content type and message digest against the TSTInfo, and the
// ESS signing-certificate reference. The chain is not judged here.
bool VerifyTokenSignature(CDataValue* pToken, std::string& why)
{
    // The token is a node of the decoded answer, so it is encoded again to give OpenSSL octets to
    // parse. The signature is therefore checked over this encoding.
    CMessage message;
    if (!message.Encode(pToken)) {
        why = "cannot be encoded";
        return false;
    }
    // The BIO reads the message's memory without copying it. The message is declared first and so
    // is destroyed last, which this relies on.
    std::unique_ptr<BIO, decltype(&BIO_free)> const pBio(
        BIO_new_mem_buf(message.GetData(), static_cast<int>(message.GetSize())), BIO_free);
    if (!pBio) {
        why = "out of memory";
        return false;
    }
    std::unique_ptr<CMS_ContentInfo, decltype(&CMS_ContentInfo_free)> const pCMS(d2i_CMS_bio(pBio.get(), nullptr),
                                                                                CMS_ContentInfo_free);
    if (!pCMS) {
        why = TakeOpenSslError();
        return false;
    }
    // The content is inside the token, so no detached data is passed, and no certificate store is
    // needed because the signer's chain is left out by the first flag. CMS_BINARY keeps OpenSSL
    // from converting line ends in the content, which would change the digest.
    int const nVerified =
        CMS_verify(pCMS.get(), nullptr, nullptr, nullptr, nullptr, CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY);
    if (nVerified != 1) {
        why = TakeOpenSslError();
        return false;
    }
    // Entries left behind by a successful run would otherwise turn up as the reason for a later,
    // unrelated failure.
    ERR_clear_error();
    return true;
}

} // namespace

// ---------------------------------------------------------------------------
// CTSTInfo

CTSTInfo::CTSTInfo() = default;

// Walks from the CMS message to its signed data, then to the encapsulated content, checks the
// type, and decodes the octets inside. Every failing step returns an empty pointer with a
// kErrCorrupt error, and nothing about the signature is checked here.
RUV::CObjectPtr<CTSTInfo> CTSTInfo::Create(RUV::CObjectPtr<CCMS> const& pCMS)
{
    RUV::CLastErrorSetter setter;
    RUV::CObjectPtr<CDataValue> const pSignedData = CCMS::GetSignedData(pCMS.get());
    RUV::CObjectPtr<CDataValue> const pInfo = CSignedData::GetContentInfo(pSignedData.get());
    if (!pInfo) {
        Fail(setter, kErrCorrupt, "Missing EncapsulatedContentInfo in time-stamp signature.");
        return {};
    }
    CDataValue* pType = At(pInfo.get(), 0);
    if (!pType || !pType->EqualsOID(g_szOID_TSTInfo)) {
        Fail(setter, kErrCorrupt, "EncapsulatedContentInfo has invalid OID in time-stamp signature.");
        return {};
    }
    // The second element is an explicit [0] wrapper whose only child is the OCTET STRING. A
    // detached signature has no wrapper and ends here as invalid content.
    CDataValue* pOctets = At(At(pInfo.get(), 1), 0);
    if (!pOctets || pOctets->GetTag() != eTagOctetString) {
        Fail(setter, kErrCorrupt, "EncapsulatedContentInfo has invalid content in time-stamp signature.");
        return {};
    }
    // The TSTInfo is DER packed inside the OCTET STRING, so it takes a second decoding of its own.
    CMessage message(pOctets->GetData(), static_cast<unsigned long>(pOctets->GetSize()));
    RUV::CObjectPtr<CDataValue> const pDecoded = message.Decode();
    if (!pDecoded) {
        RUV::IError* pInner = RUV::IError::s_lastError;
        Fail(setter, kErrCorrupt, "EncapsulatedContentInfo of time-stamp signature cannot be decoded.", pInner);
        return {};
    }
    // A view of its own type over the decoded elements (the decoded node is a plain
    // structure); a value that is no structure gives an empty TSTInfo.
    RUV::CObjectPtr<CTSTInfo> const pResult = new CTSTInfo();
    // The children keep their order and index, because the getters below find their elements by
    // position.
    int const n = pDecoded->GetCount();
    for (int i = 0; i < n; ++i)
        pResult->Add(pDecoded->GetAt(i));
    return pResult;
}

// TSTInfo starts with five mandatory elements: version, policy, message imprint, serial number and
// generation time. That fixes the imprint at index 2 and the time at index 4.
RUV::CObjectPtr<CDataValue> CTSTInfo::GetMessageImprint() const
{
    return At(this, 2);
}

RUV::CObjectPtr<CAlgorithmIdentifier> CTSTInfo::GetMessageImprintAlgorithm() const
{
    RUV::CLastErrorSetter setter;
    CDataValue* pImprint = At(this, 2);
    if (!pImprint) {
        Fail(setter, kErrCorrupt, "Invalid TSTInfo in time-stamp signature is missing message imprint.");
        return {};
    }
    CDataValue* pAlgorithm = At(pImprint, 0);
    // The OID is read before the kind of node is looked at, so both returns below hand out an
    // identifier whose OID could be read.
    std::string const oid = AlgorithmOID(pAlgorithm);
    if (oid.empty()) {
        Fail(setter, kErrCorrupt, "Invalid AlgorithmIdentifier in MessageImprint of time-stamp signature.");
        return {};
    }
    // A node that already has the identifier class is returned itself, not a copy.
    if (CAlgorithmIdentifier* pBuilt = RUV::ObjectCast<CAlgorithmIdentifier*>(pAlgorithm))
        return pBuilt;
    // A decoded identifier is a plain SEQUENCE: an identifier of the same OID and parameters
    // (NULL when it had none).
    return new CAlgorithmIdentifier(oid.c_str(), RUV::CObjectPtr<CDataValue>(At(pAlgorithm, 1)));
}

// The caller's date is untouched when the element is missing.
bool CTSTInfo::GetGenTime(RUV::CDate& date) const
{
    CDataValue* pTime = At(this, 4);
    return pTime && pTime->GetDate(date);
}

CDataValue* CTSTInfo::GetNonce() const
{
    // accuracy (SEQUENCE) and ordering (BOOLEAN) may come first; tsa and extensions are
    // context-tagged and never a universal INTEGER.
    int const n = GetCount();
    // Starts after the mandatory elements: the serial number at index 3 is an INTEGER too and
    // would be mistaken for the nonce.
    for (int i = 5; i < n; ++i) {
        CDataValue* p = At(this, i);
        if (!p || p->GetTag() != eTagInteger)
            continue;
        // An INTEGER can be held by two kinds of node. CIntegerValue is for small numbers; an
        // eight-octet nonce is too long for it and is held as a string node, which may also have a
        // context class. The tag number alone would let a [2] element through, hence the class
        // test.
        if (RUV::ObjectCast<CIntegerValue*>(p))
            return p;
        CStringValue* pString = RUV::ObjectCast<CStringValue*>(p);
        if (pString && pString->GetClass() == eClassUniversal)
            return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// CTSPCache

CTSPCache::CTSPCache() = default;

// Built on first use and then shared by all calls in the process; the language makes that first
// construction happen once, even with several threads.
RUV::CFileCache<true>& CTSPCache::GetCache()
{
    static RUV::CFileCache<true> s_cache("Time Stamps");
    return s_cache;
}

bool CTSPCache::Clear()
{
    return GetCache().Clear();
}

// An empty name tells GetResponse to work without the cache. User info is left out, so no password
// reaches the disk and the same authority has one entry whatever login is used.
RUV::CBasicString<char> CTSPCache::GetEntryName(RUV::CUri const& url)
{
    RUV::CBasicString<char> const text = url.GetTextWithoutUserInfo();
    char const* p = text.data();
    uint64_t const n = p ? text.size() : 0;
    RUV::CBasicString<char> name;
    // The 4 is the length of ".der", so a name of exactly kMaxEntryName characters is still
    // accepted.
    if (n + 4 > kMaxEntryName)
        return name;
    std::string built;
    built.reserve(n + 4);
    for (uint64_t i = 0; i < n; ++i) {
        unsigned char const c = static_cast<unsigned char>(p[i]);
        // Plain ASCII ranges keep the result independent of the locale. Every other octet becomes
        // one underscore, so "a/b?c=1" gives "a_b_c_1.der" and a two-octet UTF-8 letter gives two
        // underscores.
        bool const bKeep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.';
        built.push_back(bKeep ? static_cast<char>(c) : '_');
    }
    built += ".der";
    name = built.c_str();
    return name;
}

// Judges an answer by itself: granted status, signing certificate present and valid now. It does
// not look at the digest, the nonce or the signature, which MatchesRequest covers, so true here is
// not enough for a token made for a digest.
bool CTSPCache::IsValid(CDataValue* pResponse)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pResponse)) {
        Fail(setter, kErrInvalidArgument, "Response missing.");
        return false;
    }
    CDataValue* pStatusInfo = At(pResponse, 0);
    CDataValue* pStatus = At(pStatusInfo, 0);
    // A status that does not fit the integer node would read as 0, granted: refused as
    // unreadable instead.
    if (!pStatusInfo || pStatusInfo->GetTag() != eTagSequence || !pStatus || pStatus->GetTag() != eTagInteger ||
        !RUV::ObjectCast<CIntegerValue*>(pStatus)) {
        RUV_LOG_ERROR("Invalid response from tsp.");
        Fail(setter, kErrCorrupt, "Unable to read time-stamp.");
        return false;
    }
    int const nStatus = pStatus->GetIntegerValue();
    // Only 0 passes. Status 1, which RFC 3161 defines as granted with modifications, is refused as
    // well.
    if (nStatus != 0) {
        RUV_LOG_ERROR("TSP Status: {:d}", nStatus);
        CDataValue* pStrings = At(pStatusInfo, 1);
        int const nStrings = pStrings ? pStrings->GetCount() : 0;
        // The first readable text ends the call; later ones are not reported. Unreadable entries
        // are skipped, and if none is left the number is reported below.
        for (int i = 0; i < nStrings; ++i) {
            CDataValue* pString = At(pStrings, i);
            RUV::CBasicString<unsigned short> text;
            if (!pString || !pString->GetStringValue(text) || !text.data())
                continue;
            // The first call has no buffer and only measures. If either call fails, the string is
            // cut to a single zero, so the log line shows an empty text; the error below uses the
            // UTF-16 text and does not depend on this conversion.
            size_t const nNeeded = ruv_w2a(nullptr, 0, text.data());
            std::string narrow(nNeeded ? nNeeded : 1, '\0');
            if (!nNeeded || !ruv_w2a(narrow.data(), narrow.size(), text.data()))
                narrow.assign(1, '\0');
            RUV_LOG_ERROR("TSP Status string: {}", narrow.c_str());
            setter.Set(new RUV::CError(kErrCorrupt, "error", {kErrorOpen, static_cast<unsigned short const*>(text.data()), kErrorClose}));
            return false;
        }
        // Status 2 without any text gives "Error status 2.".
        std::string const number = std::to_string(nStatus);
        setter.Set(new RUV::CError(kErrCorrupt, "error", {"Error status ", number.c_str(), "."}));
        return false;
    }
    RUV::CObjectPtr<CCMS> const pCMS = CCMS::FromValue(At(pResponse, 1));
    RUV::CObjectPtr<CDataValue> const pSignedData = CCMS::GetSignedData(pCMS.get());
    RUV::CObjectPtr<CEmbeddedCertificate> const pCertificate = CSignedData::GetSignerCertificate(pSignedData.get());
    if (!pCertificate) {
        Fail(setter, kErrCorrupt, "The time-stamp signing certificate is missing.");
        return false;
    }
    // The test is against the present time, not the time in the token, so a cached answer stops
    // being valid once its certificate has expired.
    if (!pCertificate->Verify(RUV::CTime::Now())) {
        Fail(setter, kErrCorrupt, "The time-stamp signing certificate is not time valid.");
        return false;
    }
    return true;
}

// Ties an answer to the request that was sent. The digest and nonce are compared first, on fields
// that nothing has vouched for yet; the signature check at the end binds them to the signer, so
// the result holds only when all steps have passed.
bool CTSPCache::MatchesRequest(CDataValue* pResponse, CDataValue* pRequest)
{
    RUV::CLastErrorSetter setter;
    if (!RUV::IsObjectAddress(pResponse) || !RUV::IsObjectAddress(pRequest)) {
        Fail(setter, kErrInvalidArgument, "Response missing.");
        return false;
    }
    CDataValue* pToken = At(pResponse, 1);
    RUV::CObjectPtr<CTSTInfo> const pInfo = CTSTInfo::Create(CCMS::FromValue(pToken));
    if (!pInfo) {
        setter.Propagate();
        return false;
    }

    CDataValue* pSentImprint = CTSPRequest::GetMessageImprint(pRequest);
    RUV::CObjectPtr<CDataValue> const pImprint = pInfo->GetMessageImprint();
    std::string const sentOID = AlgorithmOID(At(pSentImprint, 0));
    std::string const oid = AlgorithmOID(At(pImprint.get(), 0));
    CDataValue* pSentDigest = At(pSentImprint, 1);
    CDataValue* pDigest = At(pImprint.get(), 1);
    // Two unreadable algorithms would both give an empty OID and compare as equal, so the sent one
    // must be non-empty. The algorithm has to match as well as the digest octets.
    if (sentOID.empty() || sentOID != oid || !pDigest || pDigest->GetTag() != eTagOctetString ||
        !SameOctets(pSentDigest, pDigest)) {
        Fail(setter, kErrCorrupt, "The time-stamp token is for another digest.");
        return false;
    }

    CDataValue* pSentNonce = CTSPRequest::GetNonce(pRequest);
    // A token without a nonce fails here, since a missing node never equals the sent one.
    // Comparing raw octets works because MakeNonce draws no value that could be written shorter.
    if (!pSentNonce || !SameOctets(pSentNonce, pInfo->GetNonce())) {
        Fail(setter, kErrCorrupt, "The time-stamp token does not carry the nonce sent.");
        return false;
    }

    // RFC 3161 tokens sign attributes; a bare signature over the content is not accepted.
    RUV::CObjectPtr<CDataValue> const pSignedData = CCMS::GetSignedData(pToken);
    if (!CSignedData::GetSignedAttribute(pSignedData.get(), g_szOID_RSA_messageDigest)) {
        Fail(setter, kErrCorrupt, "The time-stamp token has no message digest attribute.");
        return false;
    }
    std::string why;
    if (!VerifyTokenSignature(pToken, why)) {
        // OpenSSL's reason goes only to the log; the caller gets a fixed text.
        RUV_LOG_ERROR("Time-stamp token signature: {}", why);
        Fail(setter, kErrCorrupt, "The time-stamp token signature is invalid.");
        return false;
    }
    return true;
}

// Works in two modes. Without a hash the caller wants a sample answer, and a valid cached one will
// do. With a hash the authority is asked each time, and the cached entry serves only for its size.
RUV::CObjectPtr<CDataValue> CTSPCache::GetResponse(CHash* pHash, RUV::CUri const& url)
{
    RUV::CLastErrorSetter setter;
    RUV::CBasicString<char> const name = GetEntryName(url);
    bool const bCached = !name.empty();
    bool const bHash = RUV::IsObjectAddress(pHash);

    // Stays 0 when there is no usable entry, which makes the test at the end store the new answer.
    uint64_t nRemembered = 0;
    if (bCached) {
        RUV::CTimeDiff const maxAge(kMaxAge);
        RUV::CObjectPtr<RUV::CMemoryStream> const pEntry = GetCache().Get(name.data(), &maxAge);
        if (pEntry) {
            CMessage cached;
            RUV::CObjectPtr<CDataValue> pValue;
            if (cached.Read(pEntry.get()))
                pValue = cached.Decode();
            // A stored entry is judged again on every use, since its certificate may have expired
            // after it was written.
            if (pValue && IsValid(pValue.get())) {
                nRemembered = cached.GetSize();
                if (!bHash)
                    return pValue;
            }
        }
    }

    RUV::CUri proxy;
    RUV::CLibrary* pLibrary = RUV::CLibrary::GetInstance();
    // The proxy URL is declared before the session that receives its address, so it is still alive
    // when the session is destroyed.
    bool const bProxy = pLibrary && pLibrary->GetProxy(proxy);
    CTSPSession session(bProxy ? &proxy : nullptr);
    RUV::CObjectPtr<CDataValue> const pRequest = new CTSPRequest(bHash ? pHash : nullptr);
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pStream = session.GetResponse(url, pRequest);
    if (!pStream || !pStream->IsValid()) {
        setter.Propagate();
        return {};
    }

    CMessage message;
    RUV::CObjectPtr<CDataValue> pResponse;
    if (message.Read(pStream.get()))
        pResponse = message.Decode();
    if (!pResponse) {
        // The error of the failed step is kept as the inner error, so the reason stays reachable
        // under the general text.
        RUV::IError* pInner = RUV::IError::s_lastError;
        Fail(setter, kErrServer, "Failed to decode response of time-stamp server.", pInner);
        return {};
    }
    // A sample answer needs only the authority's grant; an answer for a digest must also be
    // the one for this request, or a replayed or foreign token would be embedded.
    if (!IsValid(pResponse.get()) || (bHash && !MatchesRequest(pResponse.get(), pRequest.get()))) {
        RUV::IError* pInner = RUV::IError::s_lastError;
        Fail(setter, kErrServer, "Invalid response returned by time-stamp server.", pInner);
        return {};
    }

    uint64_t const nSize = message.GetSize();
    // The entry is rewritten only when the size has moved by more than a fortieth. For 4000
    // remembered octets the band is 100: answers from 3900 to 4100 leave the file alone, and 4101
    // replaces it. The band never exceeds the remembered size, so the subtraction cannot wrap.
    uint64_t const nBand = nRemembered / 40;
    if (bCached && (nRemembered == 0 || nSize > nRemembered + nBand || nSize < nRemembered - nBand))
        GetCache().Add(name.data(), message.GetData(), static_cast<unsigned long>(nSize));
    return pResponse;
}

} // namespace SIG
