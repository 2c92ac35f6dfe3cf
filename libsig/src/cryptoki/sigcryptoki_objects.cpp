// Writing to the token: storing a certificate (with its private key), writing a token
// certificate to a stream, deleting certificates with their keys and clearing groups of
// objects. These report status codes and log lines; they never set the thread's last error.
#include "cryptoki/sigcryptoki_internal.h"
#include "provider/sigbuiltin_nodes.h"

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>

#include <duzuru/system/ruvdate.h>

#include <cstring>
#include <ctime>
#include <vector>

namespace SIG::CrypTokI {

namespace {

// Changes and reads what a token stores, through the session's open handle. Certificates and
// private keys belong together by sharing CKA_ID: the import writes it to both, and deletion by
// identity looks for it in both. Helpers ending in Direct make their calls under the session
// monitor with no search active, while CObjectFinder keeps a search open and reads through it;
// deletions by identity or index therefore collect handles first and destroy afterwards. Each
// object created or destroyed is reported through OnObjectCountChange.
char const kOID_RSA[] = "1.2.840.113549.1.1.1";
char const kOID_ECPublicKey[] = "1.2.840.10045.2.1";

constexpr int kStatusSuccess = 0;
// Only the import answers 1, when there is no session or no encoded certificate to store; the
// export and the deletion by index answer 3 for a missing session.
constexpr int kStatusNothing = 1;
constexpr int kStatusFailure = 3;

// Handles asked for per search call.
constexpr CK_ULONG kExportBatch = 100;
constexpr CK_ULONG kClearBatch = 200;
// A search that keeps answering beyond this many handles is a broken token, not a big one.
constexpr unsigned long kMaxSearchObjects = 1ul << 20;

using TBytes = std::vector<unsigned char>;

using BuiltIn::At;

// A primitive universal value of the tag (integers of any size, octet strings).
bool IsUniversal(CDataValue const* p, int nTag)
{
    // Structures are refused first, whatever their tag. A string value must also be of the
    // universal class, because a context tag [2] carries the same number as INTEGER.
    if (!p || p->GetTag() != nTag || dynamic_cast<CStructValue const*>(p))
        return false;
    CStringValue const* const pString = dynamic_cast<CStringValue const*>(p);
    return !pString || (pString->GetClass() & eClassMask) == eClassUniversal;
}

// The DER encoding of a value; empty for none.
TBytes Encode(RUV::CObjectPtr<CDataValue> const& pValue)
{
    TBytes bytes;
    if (!pValue)
        return bytes;
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    CMessage message;
    if (message.Encode(pValue))
        bytes.assign(message.GetData(), message.GetData() + message.GetSize());
    return bytes;
}

// The decoded value of DER octets, the thread's last error kept; empty when nothing decodes.
RUV::CObjectPtr<CDataValue> Decode(unsigned char const* pData, uint64_t nSize)
{
    RUV::CLastErrorSetter keep;
    keep.Propagate();
    if (!pData || !nSize)
        return {};
    CMessage message(pData, static_cast<unsigned long>(nSize));
    return message.Decode();
}

// A date in the eight digits of a CK_DATE.
void DateChars(RUV::CDate& date, unsigned char* pChars)
{
    CKDate const ck(date);
    // Callers pass exactly eight characters of room. The year comes first, then month and day, so
    // comparing two such texts byte by byte compares the dates.
    std::memcpy(pChars, ck.GetData(), CKDate::GetSize());
}

// Today in local time, as CK_DATE digits.
void Today(unsigned char* pChars)
{
    std::time_t const now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    RUV::CDate date;
    date.year = static_cast<int16_t>(local.tm_year + 1900);
    date.month = static_cast<int16_t>(local.tm_mon + 1);
    date.day = static_cast<int16_t>(local.tm_mday);
    DateChars(date, pChars);
}

// A length the token reported that a buffer may be sized by.
bool UsableLength(CK_ULONG n)
{
    return n != CK_UNAVAILABLE_INFORMATION && n <= kMaxAttributeLength;
}

// One attribute read on the session handle outside any search, in two passes (length,
// then value). The return value of the failing call, CKR_OK on success.
CK_RV ReadDirect(CSession* pSession, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_TYPE type, TBytes& value)
{
    // One monitor spans both passes, so the slot is not given up between the length and the value.
    CSessionReadMonitor const monitor(pSession);
    CK_FUNCTION_LIST* const pFunctions = pSession->GetFunctionList();
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    CK_RV rv = pFunctions->C_GetAttributeValue(pSession->GetSessionHandle(), hObject, &attribute, 1);
    if (rv != CKR_OK)
        return rv;
    if (!UsableLength(attribute.ulValueLen))
        return CKR_ATTRIBUTE_VALUE_INVALID;
    value.assign(attribute.ulValueLen, 0);
    // An empty value has no buffer to point at. The call then only asks for the length again, and
    // a length above zero is refused below.
    attribute.pValue = value.empty() ? nullptr : value.data();
    rv = pFunctions->C_GetAttributeValue(pSession->GetSessionHandle(), hObject, &attribute, 1);
    if (rv != CKR_OK)
        return rv;
    // The second answer may be shorter than the first but not longer: 20 then 16 is cut to 16,
    // while 20 then 24 is refused, since the buffer has only 20 bytes.
    if (attribute.ulValueLen > value.size())
        return CKR_ATTRIBUTE_VALUE_INVALID;
    value.resize(attribute.ulValueLen);
    return CKR_OK;
}

// C_DestroyObject on the session handle, outside any search.
CK_RV DestroyDirect(CSession* pSession, CK_OBJECT_HANDLE hObject)
{
    // The object count is left to the caller, which reports -1 only after CKR_OK.
    CSessionReadMonitor const monitor(pSession);
    return pSession->GetFunctionList()->C_DestroyObject(pSession->GetSessionHandle(), hObject);
}

// Creates one object under the session monitor. The template holds only pointers, so what they
// refer to must live until this returns, and the handle counts only when the result is CKR_OK.
CK_RV CreateDirect(CSession* pSession, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount, CK_OBJECT_HANDLE* phObject)
{
    CSessionReadMonitor const monitor(pSession);
    return pSession->GetFunctionList()->C_CreateObject(pSession->GetSessionHandle(), pTemplate, nCount, phObject);
}

// One batch of a search: up to nMax handles of the objects matching the template; false
// when the search could not be made. The search ends before this returns.
bool FindBatch(CSession* pSession, CK_ATTRIBUTE* pTemplate, CK_ULONG nCount, CK_ULONG nMax,
               std::vector<CK_OBJECT_HANDLE>& handles)
{
    handles.assign(nMax, 0);
    CK_ULONG nFound = 0;
    // The finder is local, so its search is over when the function returns and the caller may
    // destroy the handles or start another search; a Cryptoki session has one search at a time.
    CObjectFinder finder(pSession, pTemplate, nCount);
    if (!finder.FindObjects(handles.data(), nMax, &nFound)) {
        handles.clear();
        return false;
    }
    // The result is true with an empty list when nothing matched, which callers can tell apart
    // from a failed search. The count is clipped to the room given.
    handles.resize(nFound < nMax ? nFound : nMax);
    return true;
}

// Reads one attribute through an active search, in two passes; false when it cannot be had.
bool ReadThrough(CObjectFinder& finder, CK_OBJECT_HANDLE hObject, CK_ATTRIBUTE_TYPE type, TBytes& value)
{
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    if (!finder.GetAttributeValue(hObject, &attribute, 1) || !UsableLength(attribute.ulValueLen))
        return false;
    value.assign(attribute.ulValueLen, 0);
    attribute.pValue = value.empty() ? nullptr : value.data();
    if (!finder.GetAttributeValue(hObject, &attribute, 1) || attribute.ulValueLen > value.size())
        return false;
    value.resize(attribute.ulValueLen);
    return true;
}

// Hands every object an active search finds to fn, batch after batch, at most
// kMaxSearchObjects of them: a token that never ends its search is not followed for ever.
template <typename F>
void ForEachFound(CObjectFinder& finder, F&& fn)
{
    CK_OBJECT_HANDLE handles[kClearBatch];
    unsigned long nSeen = 0;
    CK_ULONG nFound = 0;
    // A failed call and an empty batch both end the walk silently. The search is still open while
    // fn runs, so fn must not start one of its own on this session.
    while (nSeen < kMaxSearchObjects && finder.FindObjects(handles, kClearBatch, &nFound) && nFound) {
        if (nFound > kClearBatch)
            nFound = kClearBatch;
        nSeen += nFound;
        for (CK_ULONG i = 0; i < nFound; ++i)
            fn(handles[i]);
    }
}

} // namespace

// Stores the certificate first and the key second, and takes the certificate back when the key
// fails, so that a failed import does not leave half a pair. Without a key, the certificate alone
// is a success. The templates point into local buffers, which therefore stay in scope until the
// last C_CreateObject.
int CSession::ImportCertificate(CCertificate* pCertificate, unsigned short const* szLabel, bool bAuthority,
                                CDataValue* pIdentity, RUV::CBuffer<unsigned char, false, 8>* pPrivateKey)
{
    if (m_hSession == 0 || !pCertificate)
        return kStatusNothing;
    RUV::CObjectPtr<CDataValue> const pDer = pCertificate->GetDataValue();
    if (!pDer || !pDer->GetData() || pDer->GetSize() == 0)
        return kStatusNothing;

    // The identity: the given octets, else the SHA-1 fingerprint.
    TBytes id;
    // A given identity wins even when it has no octets, and the identity is then empty; the
    // fingerprint is used only when none is given.
    if (pIdentity) {
        if (pIdentity->GetData())
            id.assign(pIdentity->GetData(), pIdentity->GetData() + pIdentity->GetSize());
    } else if (RUV::CObjectPtr<CDataValue> const pFingerprint = pCertificate->GetSha1FP()) {
        if (pFingerprint->GetData())
            id.assign(pFingerprint->GetData(), pFingerprint->GetData() + pFingerprint->GetSize());
    }

    RUV::CObjectPtr<CDataValue> const pSubject = pCertificate->GetSubject();
    if (!pSubject)
        return kStatusFailure;
    TBytes subject = Encode(pSubject);
    TBytes issuer = Encode(pCertificate->GetIssuer());

    std::string label = szLabel && szLabel[0] ? Utf8(szLabel) : Utf8(pCertificate->GetSubjectName());

    // Only the key's template uses these. ClearObjects later compares the end date with today to
    // find expired keys.
    unsigned char startDate[8] = {};
    unsigned char endDate[8] = {};
    {
        RUV::CDate start;
        RUV::CDate end;
        pCertificate->GetStartDate(start);
        pCertificate->GetEndDate(end);
        DateChars(start, startDate);
        DateChars(end, endDate);
    }

    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_BBOOL bTrue = CK_TRUE;
    // CKA_PRIVATE false lets the certificate be found without a login; the key's template sets it
    // true.
    CK_BBOOL bFalse = CK_FALSE;
    CK_BBOOL bTrusted = bAuthority ? CK_TRUE : CK_FALSE;
    CK_CERTIFICATE_TYPE certificateType = CKC_X_509;
    CK_ULONG category = bAuthority ? 2 : 1;
    void* const pLabel = label.empty() ? nullptr : label.data();
    // The order matters, because an older module gets a shorter count and so loses entries from
    // the end. The version is major << 8 | minor: 0x0209 gets 9 entries, 0x020A gets 10 with
    // CKA_TRUSTED, and major 2 with minor 20 is 0x0214 and gets all 11.
    CK_ATTRIBUTE certificateTemplate[] = {
        {CKA_CLASS, &certificateClass, sizeof certificateClass},
        {CKA_TOKEN, &bTrue, sizeof bTrue},
        {CKA_PRIVATE, &bFalse, sizeof bFalse},
        {CKA_LABEL, pLabel, label.size()},
        {CKA_CERTIFICATE_TYPE, &certificateType, sizeof certificateType},
        {CKA_SUBJECT, subject.empty() ? nullptr : subject.data(), subject.size()},
        {CKA_ISSUER, issuer.empty() ? nullptr : issuer.data(), issuer.size()},
        {CKA_ID, id.empty() ? nullptr : id.data(), id.size()},
        {CKA_VALUE, const_cast<unsigned char*>(pDer->GetData()), static_cast<CK_ULONG>(pDer->GetSize())},
        {CKA_TRUSTED, &bTrusted, sizeof bTrusted},
        {CKA_CERTIFICATE_CATEGORY, &category, sizeof category},
    };
    // Attributes a module of an older Cryptoki version does not know are left out.
    CK_ULONG const nCertificateAttributes = m_cryptokiVersion <= 0x0209 ? 9 : m_cryptokiVersion <= 0x0213 ? 10 : 11;

    CK_OBJECT_HANDLE hCertificate = 0;
    CK_RV rv = CreateDirect(this, certificateTemplate, nCertificateAttributes, &hCertificate);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_CreateObject(hCert)", rv);
        return kStatusFailure;
    }
    OnObjectCountChange(+1);

    CK_OBJECT_HANDLE hPrivateKey = 0;
    // Failures from here on only set this flag instead of returning, since the certificate is
    // already stored and has to pass through the removal at the end.
    bool bFailed = false;
    if (pPrivateKey && !pPrivateKey->empty()) {
        RUV::CObjectPtr<CDataValue> const pInfo = Decode(pPrivateKey->data(), pPrivateKey->size());
        // The key arrives as a PKCS#8 PrivateKeyInfo: version, algorithm identifier, then the key
        // proper as DER inside an octet string, which is decoded in a second step below.
        CDataValue* const pVersion = At(pInfo.get(), 0);
        CDataValue* const pAlgorithm = At(pInfo.get(), 1);
        CDataValue* const pKey = At(pInfo.get(), 2);
        if (!IsUniversal(pVersion, eTagInteger)) {
            RUV_LOG_ERROR("Unable to import private key, because the key version is not supported.");
            bFailed = true;
        } else if (!IsUniversal(pKey, eTagOctetString)) {
            RUV_LOG_ERROR("Private key has invalid type.");
            bFailed = true;
        } else {
            CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
            // The template stores the address, so setting this to CKK_EC further down changes the
            // entry already in the list.
            CK_KEY_TYPE keyType = CKK_RSA;
            // The attributes every key has, in the order the token receives them.
            std::vector<CK_ATTRIBUTE> keyTemplate = {
                {CKA_CLASS, &keyClass, sizeof keyClass},
                {CKA_TOKEN, &bTrue, sizeof bTrue},
                {CKA_PRIVATE, &bTrue, sizeof bTrue},
                {CKA_MODIFIABLE, &bTrue, sizeof bTrue},
                {CKA_LABEL, pLabel, label.size()},
                {CKA_KEY_TYPE, &keyType, sizeof keyType},
                {CKA_ID, id.empty() ? nullptr : id.data(), id.size()},
                {CKA_START_DATE, startDate, sizeof startDate},
                {CKA_END_DATE, endDate, sizeof endDate},
                {CKA_SUBJECT, subject.empty() ? nullptr : subject.data(), subject.size()},
                {CKA_SENSITIVE, &bTrue, sizeof bTrue},
                {CKA_SIGN, &bTrue, sizeof bTrue},
            };
            RUV::CObjectPtr<CDataValue> const pInner = Decode(pKey->GetData(), pKey->GetSize());
            // Declared out here because the EC branch puts a pointer to its data into the
            // template, which is read only after that branch has ended.
            TBytes params;
            char szAlgorithm[128] = {};
            {
                RUV::CLastErrorSetter keep;
                keep.Propagate();
                // An identifier that cannot be read leaves a text equal to neither OID, so the key
                // ends in the unsupported branch.
                if (!CAlgorithmIdentifier::GetOID(pAlgorithm, szAlgorithm, sizeof szAlgorithm))
                    szAlgorithm[0] = 0;
            }
            if (std::strcmp(szAlgorithm, kOID_RSA) == 0) {
                if (!pInner) {
                    RUV_LOG_ERROR("Private key has invalid type.");
                    bFailed = true;
                } else {
                    static CK_ATTRIBUTE_TYPE const kRSATypes[] = {CKA_MODULUS,  CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT,
                                                                  CKA_PRIME_1,  CKA_PRIME_2,         CKA_EXPONENT_1,
                                                                  CKA_EXPONENT_2, CKA_COEFFICIENT};
                    for (int i = 0; i < 8; ++i) {
                        // Element 0 of an RSAPrivateKey is its version, so the modulus is element
                        // 1 and the coefficient element 8; kRSATypes has to keep that same order.
                        CBigIntPtr const value(At(pInner.get(), i + 1));
                        keyTemplate.push_back(
                            {kRSATypes[i], const_cast<unsigned char*>(value.GetData()), value.GetSize()});
                    }
                }
            } else if (std::strcmp(szAlgorithm, kOID_ECPublicKey) == 0) {
                CDataValue* const pEcVersion = At(pInner.get(), 0);
                CDataValue* const pEcKey = At(pInner.get(), 1);
                int const nEcVersion = IsUniversal(pEcVersion, eTagInteger) ? pEcVersion->GetIntegerValue() : 0;
                if (nEcVersion != 1) {
                    RUV_LOG_ERROR("Unable to import ECPrivateKey, because the key version {:d} is not supported.",
                                  nEcVersion);
                    bFailed = true;
                } else {
                    keyType = CKK_EC;
                    // The curve is given by the algorithm identifier's parameters, not taken from
                    // the inner key, and goes to the token as DER.
                    params = Encode(CAlgorithmIdentifier::GetParams(pAlgorithm));
                    unsigned char const* const pValue = pEcKey ? pEcKey->GetData() : nullptr;
                    keyTemplate.push_back({CKA_EC_PARAMS, params.empty() ? nullptr : params.data(), params.size()});
                    keyTemplate.push_back({CKA_VALUE, const_cast<unsigned char*>(pValue),
                                           pValue ? static_cast<CK_ULONG>(pEcKey->GetSize()) : 0});
                }
            } else {
                RUV_LOG_ERROR("Unable to import private key, because the key algorithm {} is not supported.",
                              static_cast<char const*>(szAlgorithm));
                bFailed = true;
            }
            if (!bFailed) {
                rv = CreateDirect(this, keyTemplate.data(), static_cast<CK_ULONG>(keyTemplate.size()), &hPrivateKey);
                if (rv != CKR_OK) {
                    CRYPTOKI_LOG_RV("C_CreateObject(hPrivateKey)", rv);
                    hPrivateKey = 0;
                    bFailed = true;
                } else {
                    OnObjectCountChange(+1);
                }
            }
        }
    }

    // The token's contents have changed, so m_store is dropped, also when the import is undone
    // below.
    m_store = nullptr;
    if (!bFailed)
        return kStatusSuccess;

    // Roll back what this import created.
    rv = DestroyDirect(this, hCertificate);
    if (rv == CKR_OK)
        OnObjectCountChange(-1);
    else
        CRYPTOKI_LOG_RV("C_DestroyObject(hCert)", rv);
    if (hPrivateKey) {
        rv = DestroyDirect(this, hPrivateKey);
        if (rv == CKR_OK)
            OnObjectCountChange(-1);
        else
            CRYPTOKI_LOG_RV("C_DestroyObject(hPrivateKey)", rv);
    }
    return kStatusFailure;
}

// Writes the encoded certificate at a position in the token's search order. Only the first batch
// is looked at, so the index runs from 0 to 99 at most. Everything is read through the finder,
// because its search stays open until the return.
int CSession::ExportCertificate(RUV::IBasicStream<unsigned char>* pStream, int nIndex)
{
    if (m_hSession == 0 || !pStream || !pStream->IsValid())
        return kStatusFailure;
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass}};
    CObjectFinder finder(this, search, 1);
    CK_OBJECT_HANDLE handles[kExportBatch];
    CK_ULONG nFound = 0;
    if (!finder.FindObjects(handles, kExportBatch, &nFound))
        return kStatusFailure;
    if (nFound > kExportBatch)
        nFound = kExportBatch;
    if (nIndex < 0 || static_cast<CK_ULONG>(nIndex) >= nFound)
        return kStatusFailure;
    CK_OBJECT_HANDLE const hObject = handles[nIndex];

    CK_ATTRIBUTE contents[] = {{CKA_VALUE, nullptr, 0}, {CKA_ID, nullptr, 0}};
    if (!finder.GetAttributeValue(hObject, contents, 2) || !UsableLength(contents[0].ulValueLen) ||
        !UsableLength(contents[1].ulValueLen))
        return kStatusFailure;
    TBytes value(contents[0].ulValueLen);
    TBytes id(contents[1].ulValueLen);
    contents[0].pValue = value.empty() ? nullptr : value.data();
    contents[1].pValue = id.empty() ? nullptr : id.data();
    if (!finder.GetAttributeValue(hObject, contents, 2) || contents[0].ulValueLen > value.size())
        return kStatusFailure;
    value.resize(contents[0].ulValueLen);
    // A short write is a failure. An empty value writes nothing and still succeeds.
    if (!value.empty() && pStream->Write(value.data(), value.size()) != value.size())
        return kStatusFailure;
    return kStatusSuccess;
}

// Removes the certificate at the position ExportCertificate would use, from the same search and
// the same batch of 100. A private key sharing its identity stays.
int CSession::DeleteCertificate(int nIndex)
{
    if (m_hSession == 0)
        return kStatusFailure;
    m_store = nullptr;
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass}};
    std::vector<CK_OBJECT_HANDLE> handles;
    if (!FindBatch(this, search, 1, kExportBatch, handles))
        return kStatusFailure;
    if (nIndex < 0 || static_cast<size_t>(nIndex) >= handles.size())
        return kStatusFailure;
    CK_RV const rv = DestroyDirect(this, handles[nIndex]);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_DestroyObject()", rv);
        return kStatusFailure;
    }
    OnObjectCountChange(-1);
    return kStatusSuccess;
}

// Deletes the first private key and the first certificate that carry the identity, key first. A
// handle other than 0 names the certificate directly, and only the key is searched for. True means
// the certificate was destroyed, or that there was none and the key was.
bool CSession::DeleteCertificate(void const* pId, unsigned long nIdLength, CK_OBJECT_HANDLE hCertificate)
{
    if (m_hSession == 0)
        return false;
    CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
    CK_OBJECT_CLASS certificateClass = CKO_CERTIFICATE;
    // An empty identity is still searched for, as a CKA_ID of length zero.
    void* const pIdValue = nIdLength ? const_cast<void*>(pId) : nullptr;

    // The private key with that identity.
    bool bKeyFound = false;
    bool bKeyDeleted = false;
    {
        CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass}, {CKA_ID, pIdValue, nIdLength}};
        std::vector<CK_OBJECT_HANDLE> handles;
        if (FindBatch(this, search, 2, 1, handles) && !handles.empty()) {
            bKeyFound = true;
            CK_RV const rv = DestroyDirect(this, handles[0]);
            if (rv == CKR_OK) {
                bKeyDeleted = true;
                OnObjectCountChange(-1);
            } else {
                CRYPTOKI_LOG_RV("C_DestroyObject(hPrivateKey)", rv);
            }
        }
    }

    // The certificate: the handle given, else the one with that identity.
    if (hCertificate == 0) {
        CK_ATTRIBUTE search[] = {{CKA_CLASS, &certificateClass, sizeof certificateClass}, {CKA_ID, pIdValue, nIdLength}};
        std::vector<CK_OBJECT_HANDLE> handles;
        if (!FindBatch(this, search, 2, 1, handles)) {
            if (bKeyFound)
                RUV_LOG_ERROR("DeleteCertificate(): Certificate not found.");
            return false;
        }
        // A key alone is enough for success; with neither found the answer is false.
        if (handles.empty())
            return bKeyDeleted;
        hCertificate = handles[0];
    }
    CK_RV const rv = DestroyDirect(this, hCertificate);
    if (rv != CKR_OK) {
        CRYPTOKI_LOG_RV("C_DestroyObject(hCert)", rv);
        return false;
    }
    OnObjectCountChange(-1);
    return true;
}

bool CSession::DeleteCertificate(CCertificate* pCertificate)
{
    if (!pCertificate)
        return false;
    return DeleteCertificate(pCertificate->GetId(), pCertificate->GetIdLength(), 0);
}

// Clears the groups whose bits are set, in the order 8, 4, 2, 1, so 6 removes certificates and
// then the keys left over. No bits set changes nothing and gives true. One failed deletion makes
// the result false for good.
bool CSession::ClearObjects(int nBits)
{
    if (m_hSession == 0)
        return false;
    bool bResult = true;

    // Every token object, destroyed while the search runs.
    if (nBits & 8) {
        // CKA_TOKEN true limits the search to stored objects and spares those that live only in a
        // session.
        CK_BBOOL bTrue = CK_TRUE;
        CK_ATTRIBUTE search[] = {{CKA_TOKEN, &bTrue, sizeof bTrue}};
        CObjectFinder finder(this, search, 1);
        ForEachFound(finder, [&](CK_OBJECT_HANDLE hObject) {
            CK_RV const rv = m_functionList->C_DestroyObject(m_hSession, hObject);
            if (rv != CKR_OK) {
                CRYPTOKI_LOG_RV("C_DestroyObject(hObj)", rv);
                bResult = false;
            } else {
                OnObjectCountChange(-1);
            }
        });
    }

    // Every certificate (4) and every private key (2), each deleted by identity together
    // with what shares its identity; batch after batch while the last one found objects.
    for (int nBit : {4, 2}) {
        if (!(nBits & nBit))
            continue;
        CK_OBJECT_CLASS objectClass = nBit == 4 ? CKO_CERTIFICATE : CKO_PRIVATE_KEY;
        CK_ATTRIBUTE search[] = {{CKA_CLASS, &objectClass, sizeof objectClass}};
        std::vector<CK_OBJECT_HANDLE> previous;
        for (;;) {
            std::vector<CK_OBJECT_HANDLE> handles;
            // Each round searches from the start again, as the objects of the round before should
            // be gone: 450 certificates take batches of 200, 200 and 50, and a fourth, empty one
            // ends the loop.
            if (!FindBatch(this, search, 1, kClearBatch, handles) || handles.empty())
                break;
            // A token that keeps what it said it destroyed would be searched for ever.
            if (handles == previous)
                break;
            bool bProgress = false;
            for (CK_OBJECT_HANDLE const hObject : handles) {
                TBytes id;
                CK_RV const rv = ReadDirect(this, hObject, CKA_ID, id);
                if (rv != CKR_OK) {
                    CRYPTOKI_LOG_RV("C_GetAttributeValue()", rv);
                    continue;
                }
                // The identity, not the handle, goes in, so that a certificate takes its key along
                // and a key its certificate.
                if (DeleteCertificate(id.empty() ? nullptr : id.data(), static_cast<unsigned long>(id.size()), 0))
                    bProgress = true;
                else
                    bResult = false;
            }
            // Without a deletion the next search would bring the same objects. After a failure,
            // also one in an earlier group, the group stops at the end of this batch.
            if (!bResult || !bProgress)
                break;
            previous.swap(handles);
        }
    }

    // Private keys whose end date lies before today, each with its certificate.
    if (nBits & 1) {
        unsigned char today[8];
        Today(today);
        // Collected first and deleted after the search has closed, because DeleteCertificate
        // starts searches of its own.
        std::vector<CK_OBJECT_HANDLE> expired;
        {
            CK_OBJECT_CLASS keyClass = CKO_PRIVATE_KEY;
            CK_ATTRIBUTE search[] = {{CKA_CLASS, &keyClass, sizeof keyClass}};
            CObjectFinder finder(this, search, 1);
            ForEachFound(finder, [&](CK_OBJECT_HANDLE hKey) {
                TBytes end;
                // Eight digits with the year first compare like dates. A key that ends today is
                // kept, and one without a full end date is not taken as expired.
                if (ReadThrough(finder, hKey, CKA_END_DATE, end) && end.size() == 8 &&
                    std::memcmp(end.data(), today, 8) < 0)
                    expired.push_back(hKey);
            });
        }
        for (CK_OBJECT_HANDLE const hKey : expired) {
            TBytes id;
            CK_RV const rv = ReadDirect(this, hKey, CKA_ID, id);
            if (rv != CKR_OK) {
                CRYPTOKI_LOG_RV("C_GetAttributeValue()", rv);
                continue;
            }
            if (!DeleteCertificate(id.empty() ? nullptr : id.data(), static_cast<unsigned long>(id.size()), 0))
                bResult = false;
        }
    }
    return bResult;
}

} // namespace SIG::CrypTokI
