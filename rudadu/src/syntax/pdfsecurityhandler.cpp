// The security handler base: the choice of handler, the per-object string and stream
// encryption, and the crypt algorithms named by an /Encrypt dictionary.
#include <rudadu/syntax/pdfsecurityhandler.h>

#include <rudadu/syntax/pdfcrypt.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstandardsecurity.h>

#include <duzuru/core/ruvlog.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

// Chooses a handler for an encryption dictionary and then encrypts or decrypts strings and streams
// one object at a time. The dictionary, or the bit count and method names, settles the version,
// the key length and one algorithm each for strings and streams, and OnIsValid checks that these
// fit together. The current object and generation numbers are shared state: SetObject must run
// before a string is converted, while the two stream factories set the numbers themselves and put
// the old ones back. A missing algorithm lets strings through unchanged, but a key that cannot be
// set yields an empty string or a null stream.
constexpr TPDFErrorCode kProprietaryHandler = 0x80410118;
constexpr TPDFErrorCode kNotImplemented = 0x80410119;
constexpr TPDFErrorCode kStandardUnusable = 0x8041011B;

void Report(RUV::IErrorContext* pContext, TPDFErrorCode code)
{
    RUV::IErrorContext::ReportError(pContext, new CError(code, 0));
}

// Compares by name because strings and streams each own a separate algorithm instance, so pointers
// would differ even for one method. A missing algorithm on either side counts as different.
bool SameMethod(CCryptAlgorithm const* a, CCryptAlgorithm const* b)
{
    return a && b && std::strcmp(a->GetName(), b->GetName()) == 0;
}

} // namespace

// Resolves a crypt filter in two steps: szKey names an entry of CF, and the CFM of that entry
// names the method. With StmF /StdCF and CF holding /StdCF with CFM /AESV2, the result is
// Create("AESV2"). A named filter that is no dictionary, or has no CFM name, gives null.
CCryptAlgorithm* CCryptAlgorithm::Create(CObjectPtr const& encrypt, char const* szKey)
{
    if (!szKey)
        return nullptr;
    CObjectPtr const cf = encrypt->GetEntry("CF");
    CObjectPtr const entry = encrypt->GetEntry(szKey);
    if (cf->IsDictionary() && entry->IsName()) {
        CObjectPtr const filter = cf->GetEntry(entry->GetName());
        if (!filter->IsDictionary())
            return nullptr;
        CObjectPtr const method = filter->GetEntry("CFM");
        if (!method->IsName())
            return nullptr;
        return Create(method->GetName());
    }
    return new CRC4CryptAlgorithm();
}

// --- Creation ----------------------------------------------------------------------------

CSecurityHandler* CSecurityHandler::CreateHandler(CFile* pFile)
{
    if (!pFile)
        return nullptr;
    return CreateHandler(pFile->GetEncryptDictionary(), pFile->GetFirstID(), pFile);
}

// A null result means there is no usable handler; for anything but a missing dictionary the reason
// has been reported to pContext. A handler that is returned was made with new and is not kept
// here.
CSecurityHandler* CSecurityHandler::CreateHandler(CObjectPtr const& encrypt, CString const& id,
                                                  RUV::IErrorContext* pContext)
{
    if (!encrypt->IsDictionary())
        return nullptr;
    if (encrypt->GetEntry("Filter")->NameIs("Standard")) {
        auto* pHandler = new CStandardSecurityHandler(encrypt, id);
        if (pHandler->OnIsValid())
            return pHandler;
        // The standard handler is no proprietary one: the entry that is wrong is named.
        std::string const problem = pHandler->DescribeProblem();
        // The problem text was copied before this point, since it can no longer be asked for once
        // the handler is gone.
        delete pHandler;
        RUV::IErrorContext::ReportError(pContext, new CError(kStandardUnusable, 0, "reason", problem.c_str()));
        return nullptr;
    }
    CObjectPtr const subFilter = encrypt->GetEntry("SubFilter");
    // Public-key handlers are recognised only so that they get their own error code; neither kind
    // is created.
    bool const bPublicKey =
        subFilter->NameIs("adbe.pkcs7.s3") || subFilter->NameIs("adbe.pkcs7.s4") || subFilter->NameIs("adbe.pkcs7.s5");
    Report(pContext, bPublicKey ? kNotImplemented : kProprietaryHandler);
    return nullptr;
}

CSecurityHandler::CSecurityHandler(CObjectPtr const& encrypt)
{
    if (!encrypt->IsDictionary())
        return;
    m_nV = encrypt->GetEntry("V")->GetIntegerValue();
    CObjectPtr const length = encrypt->GetEntry("Length");
    if (length->IsNumber()) {
        // The entry counts bits and the member counts bytes, rounded down: 128 gives 16 and 100
        // gives 12. A value outside 1 to 4096 becomes 0, which OnIsValid refuses for the versions
        // that keep it.
        long long const nBits = length->Tell();
        m_nKeyLength = nBits > 0 && nBits <= 4096 ? static_cast<int>(nBits / 8) : 0;
    } else if (m_nV == 4) {
        // /Length is optional outside V 2 and 3: crypt filters of V 4 use 128-bit keys,
        // and V 5 only 256-bit keys.
        m_nKeyLength = 16;
    } else if (m_nV == 5) {
        m_nKeyLength = 32;
    }
    // Versions up to 1 have a fixed 40-bit key, so this overrides whatever Length said.
    if (m_nV <= 1) {
        m_nKeyLength = 5;
        m_pStringAlgorithm.reset(CCryptAlgorithm::Create("V2"));
        m_pStreamAlgorithm.reset(CCryptAlgorithm::Create("V2"));
    } else if (m_nV <= 3) {
        m_pStringAlgorithm.reset(CCryptAlgorithm::Create("V2"));
        m_pStreamAlgorithm.reset(CCryptAlgorithm::Create("V2"));
    } else {
        m_pStringAlgorithm.reset(CCryptAlgorithm::Create(encrypt, "StrF"));
        m_pStreamAlgorithm.reset(CCryptAlgorithm::Create(encrypt, "StmF"));
    }
}

// Sets up encryption from a requested strength: 40 bits gives V 1 with 5 bytes, 128 bits gives V 2
// with 16.
CSecurityHandler::CSecurityHandler(int nBits, char const* szStringMethod, char const* szStreamMethod)
{
    m_nV = nBits <= 40 ? 1 : 2;
    m_nKeyLength = nBits / 8;
    m_pStringAlgorithm.reset(CCryptAlgorithm::Create(szStringMethod));
    m_pStreamAlgorithm.reset(CCryptAlgorithm::Create(szStreamMethod));
    auto const names = [&](char const* szMethod) {
        return (szStringMethod && std::strcmp(szStringMethod, szMethod) == 0) ||
            (szStreamMethod && std::strcmp(szStreamMethod, szMethod) == 0);
    };
    // An AES method dictates version and key length, whatever nBits was. One of the two names is
    // enough, and AESV3 is looked for first; a mix with another method still fails in OnIsValid,
    // which wants both to be the same.
    if (names("AESV3")) {
        m_nV = 5;
        m_nKeyLength = 32;
    } else if (names("AESV2")) {
        m_nV = 4;
        m_nKeyLength = 16;
    }
}

CSecurityHandler::~CSecurityHandler()
{
    ClearKey();
}

void CSecurityHandler::ClearKey() noexcept
{
    // A plain memset on memory about to be released may be optimised away; OPENSSL_cleanse is not.
    OPENSSL_cleanse(m_key, sizeof m_key);
}

// Ties each version to its key length in bytes, and also demands that both algorithms exist and
// agree. V 3 gets algorithms in the constructor but is refused here, as is V 0.
bool CSecurityHandler::OnIsValid() const
{
    bool bLength = false;
    switch (m_nV) {
    case 1:
        bLength = m_nKeyLength == 5;
        break;
    case 2:
        bLength = m_nKeyLength >= 5 && m_nKeyLength <= 16;
        break;
    case 4:
        bLength = m_nKeyLength == 16;
        break;
    case 5:
        bLength = m_nKeyLength == 32;
        break;
    default:
        break;
    }
    return bLength && SameMethod(m_pStringAlgorithm.get(), m_pStreamAlgorithm.get());
}

// --- Per-object work ---------------------------------------------------------------------

void CSecurityHandler::SetObject(int nObjNumber, int nGenNumber)
{
    m_nObjNumber = nObjNumber;
    m_nGenNumber = nGenNumber;
}

void CSecurityHandler::SetObject(CObjectPtr const& object)
{
    SetObject(object->GetObjNumber(), object->GetGenNumber());
}

void CSecurityHandler::Decrypt(CString const& encrypted, CString& plain)
{
    if (!m_pStringAlgorithm) {
        plain = encrypted;
        return;
    }
    // The result tells how the data is laid out: negative for no key, 0 for data without a leading
    // vector, 16 for a vector in front of the blocks.
    int const nIV = m_pStringAlgorithm->SetDecryptKey(this);
    int const n = encrypted.GetLength();
    if (nIV < 0) {
        // No key: nothing of the encrypted bytes passes as plain text.
        plain = CString();
        return;
    }
    if (nIV == 0) {
        // The output is built apart and moved at the end, so both arguments may be the same
        // string.
        CString result;
        result.Alloc(n);
        if (n > 0)
            m_pStringAlgorithm->Decrypt(encrypted.GetData(), result.GetData(), static_cast<unsigned long>(n));
        plain = static_cast<CString&&>(result);
        return;
    }
    if (nIV != 16 || n < 16)
        return;
    CString result;
    if (!m_pStringAlgorithm->StartDecrypt(encrypted.GetData())) {
        plain = CString();
        return;
    }
    result.Alloc(n - 16);
    // Only full blocks after the vector count. For n = 50, 34 bytes follow it, nWhole is 32 and
    // the last 2 are dropped.
    int nWhole = (n - 16) & ~15;
    if (nWhole > 0 &&
        m_pStringAlgorithm->Decrypt(encrypted.GetData() + 16, result.GetData(), static_cast<unsigned long>(nWhole)) !=
            static_cast<unsigned long>(nWhole)) {
        plain = CString();
        return;
    }
    // A cut last block is not decrypted; its bytes are dropped with the rest of the tail.
    if (nWhole < n - 16)
        result.Alloc(nWhole);
    // The last decrypted byte tells how many padding bytes to remove: 32 bytes ending in 12 leave
    // 20. With no whole block there is nothing to read, and p stays 0.
    int p = result.GetLength() > 0 ? result[result.GetLength() - 1] : 0;
    if (p > 16) {
        RUV_LOG_ERROR("Error in AES decrypt of string");
        p = 16;
    }
    result.Alloc(std::max(result.GetLength() - p, 0));
    plain = static_cast<CString&&>(result);
}

void CSecurityHandler::Encrypt(CString const& plain, CString& encrypted)
{
    if (!m_pStringAlgorithm) {
        encrypted = plain;
        return;
    }
    int const nIV = m_pStringAlgorithm->SetEncryptKey(this);
    int const n = plain.GetLength();
    CString result;
    if (nIV == 16) {
        // Room for the vector, the data and 1 to 16 bytes of padding. For n = 20 this is 16 * (52
        // / 16) = 48; for n = 16 it is also 48, as a full block of padding follows; an empty
        // string takes 32.
        result.Alloc(16 * ((n + 32) / 16));
        if (!m_pStringAlgorithm->StartEncrypt(result.GetData())) {
            // Without a random vector nothing may be written: an empty result.
            encrypted = CString();
            return;
        }
        // Encrypt returns how many bytes it dealt with, and EndEncrypt gets the remainder. If 16
        // of 20 bytes are done, the last 4 go to offset 32 and fill the final block.
        unsigned long const nWhole = n > 0
            ? m_pStringAlgorithm->Encrypt(plain.GetData(), result.GetData() + 16, static_cast<unsigned long>(n))
            : 0;
        unsigned char const* pRest = n > 0 ? plain.GetData() + nWhole : nullptr;
        m_pStringAlgorithm->EndEncrypt(pRest, result.GetData() + 16 + nWhole, static_cast<unsigned long>(n) - nWhole);
    } else if (nIV == 0) {
        result.Alloc(n);
        if (n > 0)
            m_pStringAlgorithm->Encrypt(plain.GetData(), result.GetData(), static_cast<unsigned long>(n));
    } else {
        encrypted = CString();
        return;
    }
    encrypted = static_cast<CString&&>(result);
}

RUV::IBasicStream<unsigned char>* CSecurityHandler::CreateDecryptedStream(RUV::IBasicStream<unsigned char>* pStream,
                                                                          int nObjNumber, int nGenNumber)
{
    if (!m_pStreamAlgorithm)
        return pStream;
    // Streams can be opened while strings of another object are being handled, so the current
    // numbers are saved and restored as soon as the key is set, before success is tested.
    int const nObj = m_nObjNumber, nGen = m_nGenNumber;
    SetObject(nObjNumber, nGenNumber);
    // Handed out with no reference taken: the caller's pointer takes the first.
    std::unique_ptr<CDecryptFilter> pFilter(new CDecryptFilter(pStream, m_pStreamAlgorithm.get()));
    bool const bKeyed = pFilter->SetDecryptKey(this);
    SetObject(nObj, nGen);
    if (bKeyed && pFilter->IsValid())
        return pFilter.release();
    RUV_LOG_ERROR("The stream of object {:d} {:d} cannot be decrypted.", nObjNumber, nGenNumber);
    return nullptr;
}

// The numbers come from the object that owns the stream. On null, GenerateObject gives up the
// object rather than write its data in the clear.
RUV::IBasicStream<unsigned char>* CSecurityHandler::CreateEncryptFilter(RUV::IBasicStream<unsigned char>* pSink,
                                                                        CObjectPtr const& object)
{
    if (!m_pStreamAlgorithm)
        return nullptr;
    int const nObj = m_nObjNumber, nGen = m_nGenNumber;
    SetObject(object);
    std::unique_ptr<CEncryptFilter> pFilter(new CEncryptFilter(pSink, m_pStreamAlgorithm.get()));
    bool const bKeyed = pFilter->SetEncryptKey(this);
    SetObject(nObj, nGen);
    if (bKeyed && pFilter->IsValid())
        return pFilter.release();
    RUV_LOG_ERROR("The stream of object {:d} {:d} cannot be encrypted.", object->GetObjNumber(),
                  object->GetGenNumber());
    return nullptr;
}

// GenerateObject writes this as the direct Length before any data is encrypted and compares it
// with the bytes written afterwards, so it must match the filter's output exactly. A negative
// result makes it use an indirect length instead.
int CSecurityHandler::GetStreamLength(int nPlain) const
{
    return m_pStreamAlgorithm ? m_pStreamAlgorithm->GetLength(nPlain) : nPlain;
}

int CSecurityHandler::GetStringLength(int nPlain) const
{
    return m_pStringAlgorithm ? m_pStringAlgorithm->GetLength(nPlain) : nPlain;
}

RUV::CMajorMinorVersion CSecurityHandler::GetMinimalVersion() const
{
    switch (m_nV) {
    case 0:
    case 1:
        return RUV::CMajorMinorVersion(1, 2);
    case 2:
        // Keys longer than 40 bits came with PDF 1.4.
        return RUV::CMajorMinorVersion(1, 4);
    case 4:
        // Crypt filters came with 1.5, AES-128 with 1.6.
        return RUV::CMajorMinorVersion(1, 6);
    case 5:
        return RUV::CMajorMinorVersion(1, 7);
    default:
        RUV_LOG_ERROR("Unknown V value {:d} of security handler.", m_nV);
        return RUV::CMajorMinorVersion();
    }
}

int CSecurityHandler::GetExtensionLevel() const
{
    return 0;
}

void CSecurityHandler::md5(unsigned char const* pData, unsigned long nLength, unsigned char* pOutput)
{
    // Gives the hash a valid address for null input, which is hashed as empty data whatever
    // nLength says.
    static unsigned char const empty = 0;
    m_md5.Hash(pData ? pData : &empty, pData ? nLength : 0, pOutput);
}

} // namespace PDF
