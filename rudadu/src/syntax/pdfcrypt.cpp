// RC4 and AES-CBC for encrypted PDF files, and the decrypt and encrypt stream filters.
#include <rudadu/syntax/pdfcrypt.h>

#include <rudadu/syntax/pdfsecurityhandler.h>

#include "pdfcipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace PDF {

namespace {

// The AES block size and also the vector length. Code below rounds down with n & ~(kBlock - 1),
// which works only because 16 is a power of two: 40 becomes 32.
constexpr uint64_t kBlock = 16;
// Whatever length a source claims, reads and writes go in pieces of at most this much.
constexpr uint64_t kMaxChunk = 65536;
// The preferred read size while no key is set or the source length is unknown, and the upper bound
// for RC4 reads.
constexpr uint64_t kDefaultChunk = 8192;

// The initialisation-vector length of a method keyed with a raw key: none for RC4, one
// block for AES.
int IVLengthOf(CCryptAlgorithm const& algorithm)
{
    // Tells the methods apart by the string GetName returns, so RC4 must keep answering "V2";
    // every other name is taken as AES.
    return std::strcmp(algorithm.GetName(), "V2") == 0 ? 0 : 16;
}

// The per-object key of ISO 32000 Algorithm 1: the file key, the low three bytes of the
// object number and the low two of the generation, each low byte first, and for AES the
// bytes "sAlT"; MD5 over them. Returns the key length, min(n + 5, 16), or -1.
int DeriveObjectKey(CSecurityHandler* pHandler, bool bAES, unsigned char (&key)[16])
{
    // On -1 the key array is left unwritten, so callers must look at the result before using it.
    if (!pHandler)
        return -1;
    int const n = pHandler->GetKeyLength();
    if (n < 1 || n > 16)
        return -1;
    // Sized for the longest case: a 16-byte file key, five number bytes and four salt bytes.
    unsigned char data[16 + 5 + 4];
    std::memcpy(data, pHandler->GetKey(), static_cast<size_t>(n));
    int const nObj = pHandler->GetObjNumber();
    int const nGen = pHandler->GetGenNumber();
    // Object number 0x012345, generation 0 adds the bytes 45 23 01 00 00 after the file key.
    unsigned char* p = data + n;
    *p++ = static_cast<unsigned char>(nObj);
    *p++ = static_cast<unsigned char>(nObj >> 8);
    *p++ = static_cast<unsigned char>(nObj >> 16);
    *p++ = static_cast<unsigned char>(nGen);
    *p++ = static_cast<unsigned char>(nGen >> 8);
    if (bAES) {
        static unsigned char const salt[4] = {0x73, 0x41, 0x6C, 0x54};
        std::memcpy(p, salt, 4);
        p += 4;
    }
    unsigned char digest[16];
    pHandler->md5(data, static_cast<unsigned long>(p - data), digest);
    std::memcpy(key, digest, 16);
    // OPENSSL_cleanse rather than memset, since a compiler may drop a memset on a buffer that is
    // about to go out of scope.
    OPENSSL_cleanse(data, sizeof data);
    OPENSSL_cleanse(digest, sizeof digest);
    // With a 5-byte file key RC4 uses 10 bytes of the digest, and from 11 bytes up it uses all 16.
    // AES takes the whole digest, because CipherFor knows no key shorter than 16 bytes.
    return bAES ? 16 : std::min(n + 5, 16);
}

// Picks the cipher by key length in bytes. A failed fetch falls back to the built-in EVP_aes_*
// object, and any length but 16 or 32 gives null, which AES() turns into a failure.
EVP_CIPHER const* CipherFor(int nKeyLength, bool bCBC)
{
    // Fetched once: an implicit fetch on every initialisation costs a lookup per object.
    static EVP_CIPHER* const aes128cbc = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    static EVP_CIPHER* const aes256cbc = EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr);
    static EVP_CIPHER* const aes128ecb = EVP_CIPHER_fetch(nullptr, "AES-128-ECB", nullptr);
    static EVP_CIPHER* const aes256ecb = EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr);
    if (nKeyLength == 16)
        return bCBC ? (aes128cbc ? aes128cbc : EVP_aes_128_cbc()) : (aes128ecb ? aes128ecb : EVP_aes_128_ecb());
    if (nKeyLength == 32)
        return bCBC ? (aes256cbc ? aes256cbc : EVP_aes_256_cbc()) : (aes256ecb ? aes256ecb : EVP_aes_256_ecb());
    return nullptr;
}

// EVP takes int counts: whole blocks in pieces that fit.
bool CipherUpdate(EVP_CIPHER_CTX* pContext, unsigned char const* pIn, unsigned char* pOut, uint64_t n)
{
    // 2^30 fits an int and is a multiple of 16, so with padding off each full piece comes out
    // complete and no bytes stay behind in the context. 2.5 GiB goes through as 1, 1 and 0.5 GiB.
    constexpr uint64_t kMaxPiece = uint64_t(1) << 30;
    while (n > 0) {
        uint64_t const nPiece = std::min(n, kMaxPiece);
        int nOut = 0;
        // An output count short of the input means that n was not a whole number of blocks, which
        // counts as failure.
        if (EVP_CipherUpdate(pContext, pOut, &nOut, pIn, static_cast<int>(nPiece)) != 1 ||
            static_cast<uint64_t>(nOut) != nPiece)
            return false;
        pIn += nPiece;
        pOut += nPiece;
        n -= nPiece;
    }
    return true;
}

} // namespace

// --- Raw AES for the password algorithms -------------------------------------------------

namespace Cipher {

// One-shot AES without padding: n must be a multiple of 16, and n of 0 succeeds even with null
// buffers. For CBC a null pIV stands for a vector of zeros; ECB uses none, so pIV is ignored
// there.
bool AES(bool bEncrypt, bool bCBC, unsigned char const* pKey, int nKeyLength, unsigned char const* pIV,
         unsigned char const* pIn, unsigned char* pOut, uint64_t n)
{
    EVP_CIPHER const* pCipher = CipherFor(nKeyLength, bCBC);
    if (!pCipher || !pKey || (n % kBlock) != 0 || (n > 0 && (!pIn || !pOut)))
        return false;
    static unsigned char const zero[16] = {};
    EVP_CIPHER_CTX* pContext = EVP_CIPHER_CTX_new();
    if (!pContext)
        return false;
    // Padding is switched off before any data goes in; otherwise EVP would hold back the last
    // block when decrypting and the count check in CipherUpdate would fail.
    bool bOK = EVP_CipherInit_ex(pContext, pCipher, nullptr, pKey, bCBC ? (pIV ? pIV : zero) : nullptr,
                                 bEncrypt ? 1 : 0) == 1 &&
        EVP_CIPHER_CTX_set_padding(pContext, 0) == 1 && CipherUpdate(pContext, pIn, pOut, n);
    EVP_CIPHER_CTX_free(pContext);
    return bOK;
}

// Fills pOut with n random bytes or returns false; on false the buffer may be partly filled and
// must not be used.
bool RandomBytes(unsigned char* pOut, int n)
{
    if (n < 0 || (n > 0 && !pOut))
        return false;
    // The kernel's generator, which OpenSSL's own is seeded from: the first RAND_bytes of
    // a process loads OpenSSL's configuration and providers, about 1.5 ms of processor
    // time that every new document paid for its identifier alone. getrandom waits until
    // the kernel's pool is ready and gives at most 32 MiB at a time; OpenSSL's generator
    // is the fallback where the call is missing or fails.
    int nDone = 0;
    // Short results are added up and an interrupted call is repeated; any other failure leaves the
    // loop.
    while (nDone < n) {
        ssize_t const nGot = getrandom(pOut + nDone, static_cast<size_t>(n - nDone), 0);
        if (nGot > 0)
            nDone += static_cast<int>(nGot);
        else if (nGot < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    // OpenSSL fills only the part still lacking, so bytes already received from the kernel are
    // kept.
    return nDone == n || RAND_bytes(pOut + nDone, n - nDone) == 1;
}

} // namespace Cipher

// --- CCryptAlgorithm ---------------------------------------------------------------------

CCryptAlgorithm::~CCryptAlgorithm() = default;

// The caller owns the result, which has no key yet. Null and the empty name give RC4 as "V2" does;
// names are case-sensitive, and an unknown one returns null.
CCryptAlgorithm* CCryptAlgorithm::Create(char const* szMethod)
{
    if (!szMethod || !*szMethod || std::strcmp(szMethod, "V2") == 0 || std::strcmp(szMethod, "RC4") == 0)
        return new CRC4CryptAlgorithm();
    if (std::strcmp(szMethod, "AESV2") == 0)
        return new CAESCryptAlgorithm();
    if (std::strcmp(szMethod, "AESV3") == 0)
        return new CAESV3CryptAlgorithm();
    return nullptr;
}

// Create(CObjectPtr const&, char const*) is in pdfsecurityhandler.cpp, beside the other
// readers of the /Encrypt dictionary.

// --- RC4 ---------------------------------------------------------------------------------

CRC4CryptAlgorithm::~CRC4CryptAlgorithm()
{
    // Key material does not outlive the instance.
    OPENSSL_cleanse(m_S, sizeof m_S);
    OPENSSL_cleanse(m_key, sizeof m_key);
}

// Gives a new instance of the same method without copying key or state. The filters call it so
// that each stream runs its own cipher state and must then be keyed itself.
CCryptAlgorithm* CRC4CryptAlgorithm::Create() const
{
    return new CRC4CryptAlgorithm();
}

// Puts the keystream back at its first byte under the same key, as rereading a stream from the
// start needs.
bool CRC4CryptAlgorithm::Reset()
{
    Schedule();
    return true;
}

char const* CRC4CryptAlgorithm::GetName() const
{
    return "V2";
}

// RC4 output is as long as its input; a negative length counts as 0.
int CRC4CryptAlgorithm::GetLength(int nPlain) const
{
    return std::max(nPlain, 0);
}

// Builds the permutation from the stored key and sets both indices to 0. Without a key it stops at
// the identity permutation; that early return also prevents a modulo by zero below.
void CRC4CryptAlgorithm::Schedule()
{
    for (int i = 0; i < 256; ++i)
        m_S[i] = static_cast<unsigned char>(i);
    m_i = 0;
    m_j = 0;
    if (m_nKeyLength <= 0)
        return;
    unsigned char j = 0;
    for (int i = 0; i < 256; ++i) {
        // The key repeats over the 256 steps: with a 5-byte key, step 7 uses m_key[2]. The sum
        // wraps at 256 through the cast.
        j = static_cast<unsigned char>(j + m_S[i] + m_key[i % m_nKeyLength]);
        std::swap(m_S[i], m_S[j]);
    }
}

// XORs the input with the keystream, so the same code encrypts and decrypts. Each byte is read
// before its place is written, so pIn and pOut may be the same buffer.
void CRC4CryptAlgorithm::Process(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    unsigned char i = m_i, j = m_j;
    for (unsigned long k = 0; k < n; ++k) {
        i = static_cast<unsigned char>(i + 1);
        j = static_cast<unsigned char>(j + m_S[i]);
        std::swap(m_S[i], m_S[j]);
        pOut[k] = static_cast<unsigned char>(pIn[k] ^ m_S[static_cast<unsigned char>(m_S[i] + m_S[j])]);
    }
    // Saving the indices lets the next call go on in the keystream: 10 bytes and then 20 give the
    // same output as 30 at once.
    m_i = i;
    m_j = j;
}

// Returns the vector length, 0 for RC4, and not the key length; -1 means failure. The filters rely
// on this to tell a keyed method from a failed one.
int CRC4CryptAlgorithm::SetObjectKey(CSecurityHandler* pHandler)
{
    unsigned char key[16];
    int const n = DeriveObjectKey(pHandler, false, key);
    if (n < 0)
        return -1;
    SetDecryptKey(key, n);
    OPENSSL_cleanse(key, sizeof key);
    return 0;
}

int CRC4CryptAlgorithm::SetEncryptKey(CSecurityHandler* pHandler)
{
    return SetObjectKey(pHandler);
}

int CRC4CryptAlgorithm::SetDecryptKey(CSecurityHandler* pHandler)
{
    return SetObjectKey(pHandler);
}

bool CRC4CryptAlgorithm::SetEncryptKey(unsigned char const* pKey, int nLength)
{
    return SetDecryptKey(pKey, nLength);
}

// Accepts 1 to 16 bytes and restarts the keystream. A refused key leaves the former key and state
// untouched.
bool CRC4CryptAlgorithm::SetDecryptKey(unsigned char const* pKey, int nLength)
{
    if (!pKey || nLength < 1 || nLength > 16)
        return false;
    std::memcpy(m_key, pKey, static_cast<size_t>(nLength));
    m_nKeyLength = nLength;
    Schedule();
    return true;
}

// There is no vector to make, so this only reports whether a key is set; it does not rewind the
// keystream.
bool CRC4CryptAlgorithm::StartEncrypt(unsigned char*)
{
    return m_nKeyLength > 0;
}

bool CRC4CryptAlgorithm::StartDecrypt(unsigned char const*)
{
    return m_nKeyLength > 0;
}

unsigned long CRC4CryptAlgorithm::Encrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    if (!pIn || !pOut || m_nKeyLength <= 0)
        return 0;
    Process(pIn, pOut, n);
    return n;
}

unsigned long CRC4CryptAlgorithm::Decrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    return Encrypt(pIn, pOut, n);
}

// RC4 has no padding, so nothing is left to write at the end.
unsigned long CRC4CryptAlgorithm::EndEncrypt(unsigned char const*, unsigned char*, unsigned long)
{
    return 0;
}

// Unlike EndEncrypt, this still processes the bytes handed over, as the last piece of the data.
unsigned long CRC4CryptAlgorithm::EndDecrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    return Encrypt(pIn, pOut, n);
}

// --- AES ---------------------------------------------------------------------------------

CAESCryptAlgorithmBase::~CAESCryptAlgorithmBase()
{
    if (m_pContext)
        EVP_CIPHER_CTX_free(m_pContext);
    OPENSSL_cleanse(m_key, sizeof m_key);
}

// The size of vector plus padded data. Padding adds 1 to 16 bytes, so 20 plain bytes give 16 + 32
// = 48, 16 also give 48, and 0 gives 32. Computed in 64 bits and capped at INT_MAX, since the sum
// can pass the int range.
int CAESCryptAlgorithmBase::GetLength(int nPlain) const
{
    int64_t const n = std::max(nPlain, 0);
    int64_t const nLength = (n / 16) * 16 + 32;
    return static_cast<int>(std::min<int64_t>(nLength, INT_MAX));
}

// Brings the context into the wanted direction, expanding the key only when the direction changes
// or m_mode was cleared. When the mode already matches, it returns at once and the CBC chain goes
// on where it was.
bool CAESCryptAlgorithmBase::Prepare(TMode mode)
{
    if (m_nKeyLength != m_nKeySize)
        return false;
    if (m_mode == mode)
        return true;
    static unsigned char const zero[16] = {};
    if (!m_pContext)
        m_pContext = EVP_CIPHER_CTX_new();
    if (!m_pContext)
        return false;
    // Cleared before the setup and set again only after it succeeds, so that a half-initialised
    // context is never taken for a ready one.
    m_mode = eNone;
    // The vector passed here applies until StartEncrypt or StartDecrypt puts in the stream's own.
    // Padding is off because EndEncrypt and EndDecrypt handle it themselves.
    if (EVP_CipherInit_ex(m_pContext, CipherFor(m_nKeySize, true), nullptr, m_key, zero, mode == eEncrypt ? 1 : 0) !=
            1 ||
        EVP_CIPHER_CTX_set_padding(m_pContext, 0) != 1)
        return false;
    m_mode = mode;
    return true;
}

bool CAESCryptAlgorithmBase::Run(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    return CipherUpdate(m_pContext, pIn, pOut, n);
}

// Clearing the mode forces Prepare to do a full setup, which drops the CBC chain of the data run
// so far. The context ends up in the decrypt direction; a later StartEncrypt turns it round again.
bool CAESCryptAlgorithmBase::Reset()
{
    if (m_nKeyLength == m_nKeySize) {
        m_mode = eNone;
        Prepare(eDecrypt);
    }
    return true;
}

// The length must match the key size of the class exactly. Clearing the mode is what makes Prepare
// expand the new key; with the mode still at eEncrypt it would return early and keep the old one.
bool CAESCryptAlgorithmBase::SetEncryptKey(unsigned char const* pKey, int nLength)
{
    if (!pKey || nLength != m_nKeySize)
        return false;
    std::memcpy(m_key, pKey, static_cast<size_t>(nLength));
    m_nKeyLength = nLength;
    m_mode = eNone;
    return Prepare(eEncrypt);
}

bool CAESCryptAlgorithmBase::SetDecryptKey(unsigned char const* pKey, int nLength)
{
    if (!pKey || nLength != m_nKeySize)
        return false;
    std::memcpy(m_key, pKey, static_cast<size_t>(nLength));
    m_nKeyLength = nLength;
    m_mode = eNone;
    return Prepare(eDecrypt);
}

// Makes a random vector, starts the chain on it and hands it to the caller, who must store it
// ahead of the ciphertext. Prepare comes first, as the call below passes no cipher or key and
// needs them in the context.
bool CAESCryptAlgorithmBase::StartEncrypt(unsigned char* pIV)
{
    unsigned char iv[16];
    if (!pIV || !Prepare(eEncrypt) || !Cipher::RandomBytes(iv, 16))
        return false;
    // A new vector on the expanded key: the key schedule is not computed again.
    if (EVP_CipherInit_ex(m_pContext, nullptr, nullptr, nullptr, iv, 1) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_pContext, 0) != 1) {
        // The context state is unknown after a failure, so the next Prepare must set it up from
        // the beginning.
        m_mode = eNone;
        return false;
    }
    std::memcpy(pIV, iv, 16);
    return true;
}

// Starts the chain on the 16 bytes that precede the ciphertext. The key schedule stays, so one key
// can serve many streams.
bool CAESCryptAlgorithmBase::StartDecrypt(unsigned char const* pIV)
{
    if (!pIV || !Prepare(eDecrypt))
        return false;
    if (EVP_CipherInit_ex(m_pContext, nullptr, nullptr, nullptr, pIV, 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(m_pContext, 0) != 1) {
        m_mode = eNone;
        return false;
    }
    return true;
}

// Handles whole blocks only and returns how many bytes it took: of 40 it encrypts 32, and the
// caller keeps the other 8 for later. The chain carries over between calls.
unsigned long CAESCryptAlgorithmBase::Encrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    unsigned long const nWhole = n & ~(kBlock - 1);
    if (nWhole == 0 || !pIn || !pOut || m_mode != eEncrypt)
        return 0;
    return Run(pIn, pOut, nWhole) ? nWhole : 0;
}

unsigned long CAESCryptAlgorithmBase::Decrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    unsigned long const nWhole = n & ~(kBlock - 1);
    if (nWhole == 0 || !pIn || !pOut || m_mode != eDecrypt)
        return 0;
    return Run(pIn, pOut, nWhole) ? nWhole : 0;
}

// Writes the final block from the last r bytes, with r below 16. Each padding byte holds the
// padding's length: r of 5 gives 11 bytes of value 11, and r of 0 a whole block of value 16, so
// that the reader always finds padding to remove.
unsigned long CAESCryptAlgorithmBase::EndEncrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long r)
{
    if (r >= kBlock || !pOut || (r > 0 && !pIn) || m_mode != eEncrypt)
        return 0;
    unsigned char block[16];
    if (r > 0)
        std::memcpy(block, pIn, r);
    std::memset(block + r, static_cast<int>(kBlock - r), kBlock - r);
    bool const bOK = Run(block, pOut, kBlock);
    OPENSSL_cleanse(block, sizeof block);
    return bOK ? kBlock : 0;
}

// Decrypts only the first block at pIn, which must be the stream's last, and returns the plain
// bytes left without padding.
unsigned long CAESCryptAlgorithmBase::EndDecrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n)
{
    if (n < kBlock || !pIn || !pOut || m_mode != eDecrypt)
        return 0;
    unsigned char block[16];
    if (!Run(pIn, block, kBlock))
        return 0;
    unsigned const p = block[15];
    // A last byte of 5 keeps 11 bytes and 16 keeps none. A value outside 1 to 16 cannot be a
    // padding length, so the whole block is kept as data; only this last byte is looked at.
    unsigned long const nKeep = (p >= 1 && p <= kBlock) ? kBlock - p : kBlock;
    std::memcpy(pOut, block, nKeep);
    OPENSSL_cleanse(block, sizeof block);
    return nKeep;
}

CCryptAlgorithm* CAESCryptAlgorithm::Create() const
{
    return new CAESCryptAlgorithm();
}

char const* CAESCryptAlgorithm::GetName() const
{
    return "AESV2";
}

// Returns the vector length, 16, on success and -1 on failure, as the filters expect.
int CAESCryptAlgorithm::SetEncryptKey(CSecurityHandler* pHandler)
{
    unsigned char key[16];
    bool const bOK = DeriveObjectKey(pHandler, true, key) == 16 && SetEncryptKey(key, 16);
    OPENSSL_cleanse(key, sizeof key);
    return bOK ? 16 : -1;
}

int CAESCryptAlgorithm::SetDecryptKey(CSecurityHandler* pHandler)
{
    unsigned char key[16];
    bool const bOK = DeriveObjectKey(pHandler, true, key) == 16 && SetDecryptKey(key, 16);
    OPENSSL_cleanse(key, sizeof key);
    return bOK ? 16 : -1;
}

CCryptAlgorithm* CAESV3CryptAlgorithm::Create() const
{
    return new CAESV3CryptAlgorithm();
}

char const* CAESV3CryptAlgorithm::GetName() const
{
    return "AESV3";
}

// Returns 16, the vector length, although the key has 32 bytes. A longer file key is used up to
// its first 32 bytes.
int CAESV3CryptAlgorithm::SetEncryptKey(CSecurityHandler* pHandler)
{
    // One key for every object: the file key itself.
    if (!pHandler || pHandler->GetKeyLength() < 32)
        return -1;
    return SetEncryptKey(pHandler->GetKey(), 32) ? 16 : -1;
}

int CAESV3CryptAlgorithm::SetDecryptKey(CSecurityHandler* pHandler)
{
    if (!pHandler || pHandler->GetKeyLength() < 32)
        return -1;
    return SetDecryptKey(pHandler->GetKey(), 32) ? 16 : -1;
}

// --- CDecryptFilter ----------------------------------------------------------------------

CDecryptFilter::CDecryptFilter(RUV::IBasicStream<unsigned char>* pSource, CCryptAlgorithm const* pAlgorithm)
    : RUV::CBufferedDecodeFilter(pSource, nullptr), m_pAlgorithm(pAlgorithm ? pAlgorithm->Create() : nullptr)
{
}

CDecryptFilter::~CDecryptFilter()
{
    OPENSSL_cleanse(m_block, sizeof m_block);
    OPENSSL_cleanse(m_lookahead, sizeof m_lookahead);
}

// Takes the vector length, where 0 selects the RC4 path for all later reads, and sets the
// preferred read size.
void CDecryptFilter::SizeBuffer(int nIVLength)
{
    m_nIVLength = static_cast<uint64_t>(nIVLength);
    int64_t const nSource = GetInput() ? GetInput()->GetLength() : 0;
    uint64_t nSize = kDefaultChunk;
    if (nSource >= 0) {
        // The claimed length only sizes the preferred reads; data is read straight into
        // the caller's buffer, so nothing is allocated after what a source claims.
        uint64_t const nEncrypted =
            m_nIVLength ? static_cast<uint64_t>(nSource / 16) * 16 + 32 : static_cast<uint64_t>(nSource);
        // For AES a source of 100 bytes gives 6 * 16 + 32 = 128, and one of 1,000,000 is capped at
        // 65536; for RC4 the 100 stay as they are. The result is at least 16, even for an empty
        // source.
        nSize = std::clamp<uint64_t>(nEncrypted, kBlock, m_nIVLength ? kMaxChunk : kDefaultChunk);
        if (m_nIVLength)
            nSize &= ~(kBlock - 1);
    }
    m_nReadBufferSize = nSize;
}

// The handler must already stand at the right object, since the key may be derived from its object
// and generation numbers. A negative result leaves the filter without a key, and reads then return
// 0.
bool CDecryptFilter::SetDecryptKey(CSecurityHandler* pHandler)
{
    if (!m_pAlgorithm)
        return false;
    int const nIV = m_pAlgorithm->SetDecryptKey(pHandler);
    m_bKeyed = nIV >= 0;
    if (m_bKeyed)
        SizeBuffer(nIV);
    return m_bKeyed;
}

bool CDecryptFilter::SetDecryptKey(unsigned char const* pKey, int nLength)
{
    if (!m_pAlgorithm)
        return false;
    m_bKeyed = m_pAlgorithm->SetDecryptKey(pKey, nLength);
    if (m_bKeyed)
        SizeBuffer(IVLengthOf(*m_pAlgorithm));
    return m_bKeyed;
}

bool CDecryptFilter::OnIsValid() const
{
    return RUV::CBufferedDecodeFilter::OnIsValid() && m_pAlgorithm && m_bKeyed && m_nReadBufferSize > 0;
}

// RC4 keeps the length of its source. For AES the padding is known only once the last block is
// decrypted, so the length is given as unknown.
int64_t CDecryptFilter::OnGetLength() const
{
    if (m_nIVLength == 0 && GetInput())
        return GetInput()->GetLength();
    return -1;
}

bool CDecryptFilter::OnReset()
{
    // Nothing has been read yet, so the rewind and the new key setup can be spared.
    if (!m_bStarted && m_nPosition == 0 && !m_bEnd)
        return true;
    // RC4 must return to the start of its keystream here; AES gets its vector again from the
    // source at the next read.
    if (m_pAlgorithm)
        m_pAlgorithm->Reset();
    m_bStarted = false;
    // Drops plain bytes left from the old position, which the next read would otherwise hand out
    // first.
    m_nBlockValid = 0;
    m_nBlockOffset = 0;
    return RUV::CBufferedDecodeFilter::OnReset();
}

uint64_t CDecryptFilter::OnGetPreferredBufferSize() const
{
    return m_nReadBufferSize ? m_nReadBufferSize : kDefaultChunk;
}

// Without a key or source this returns 0, the same as at the end. The position counts plain bytes;
// the vector and padding are not part of it.
uint64_t CDecryptFilter::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pAlgorithm || !m_bKeyed || !GetInput())
        return 0;
    uint64_t const nRead = m_nIVLength ? ReadAES(pBuffer, nCount) : ReadRC4(pBuffer, nCount);
    m_nPosition += static_cast<int64_t>(nRead);
    return nRead;
}

uint64_t CDecryptFilter::ReadRC4(unsigned char* pBuffer, uint64_t nCount)
{
    if (m_bEnd)
        return 0;
    m_bStarted = true;
    // RC4 works in place: the caller's buffer is the read buffer.
    uint64_t const nGot = GetInput()->Read(pBuffer, nCount);
    if (nGot == 0) {
        m_bEnd = true;
        return 0;
    }
    return m_pAlgorithm->Decrypt(pBuffer, pBuffer, nGot);
}

bool CDecryptFilter::ReadLookahead()
{
    // A partial block counts as none, which makes the block before it the final one.
    return GetInput()->Read(m_lookahead, kBlock) == kBlock;
}

uint64_t CDecryptFilter::ReadAES(unsigned char* pBuffer, uint64_t nCount)
{
    // One ciphertext block is always read ahead: a block is the final one (the one with
    // the padding) exactly when no whole block follows it, whatever the read sizes. A
    // source cut inside a block therefore ends at its last whole block.
    RUV::CBufferedInputStream* const pInput = GetInput();
    if (!m_bStarted) {
        m_bStarted = true;
        unsigned char iv[16];
        // The order is fixed: the vector comes first in the source, then the first cipher block. A
        // source shorter than 32 bytes yields no data at all.
        if (pInput->Read(iv, kBlock) != kBlock || !m_pAlgorithm->StartDecrypt(iv) || !ReadLookahead()) {
            m_bEnd = true;
            return 0;
        }
    }
    uint64_t nDone = 0;
    // Served before m_bEnd is looked at, because the final block may have been decrypted by an
    // earlier read that took only part of it.
    if (m_nBlockOffset < m_nBlockValid) {
        uint64_t const nTake = std::min(m_nBlockValid - m_nBlockOffset, nCount);
        std::memcpy(pBuffer, m_block + m_nBlockOffset, nTake);
        m_nBlockOffset += nTake;
        nDone = nTake;
    }
    while (nDone < nCount && !m_bEnd) {
        uint64_t const nWanted = nCount - nDone;
        unsigned char* const pOut = pBuffer + nDone;
        if (nWanted >= kBlock) {
            // Whole blocks straight into the caller's buffer, decrypted in place: the block
            // read ahead, then as many as are wanted.
            std::memcpy(pOut, m_lookahead, kBlock);
            // The block read ahead fills the first 16 bytes, so that much less is asked for: with
            // 100 bytes wanted, 96 are whole blocks and 80 are read.
            uint64_t const nAsk = (nWanted & ~(kBlock - 1)) - kBlock;
            uint64_t const nGot = nAsk ? pInput->Read(pOut + kBlock, nAsk) : 0;
            uint64_t const nWhole = kBlock + (nGot & ~(kBlock - 1));
            // A block cut short: not a byte of it is plain text.
            std::memset(pOut + nWhole, 0, kBlock + nGot - nWhole);
            // A short read counts as the end of the source; after a full one the look-ahead
            // decides. This must come before decryption, as the final block needs EndDecrypt.
            bool const bFinal = nGot < nAsk || !ReadLookahead();
            // If those 96 bytes are the end of the stream, 80 are decrypted as body and the last
            // 16 go through EndDecrypt.
            uint64_t const nBody = bFinal ? nWhole - kBlock : nWhole;
            if (nBody > 0 && m_pAlgorithm->Decrypt(pOut, pOut, nBody) != nBody) {
                // No ciphertext is left in the caller's buffer as if it were data, and the stream
                // ends here.
                std::memset(pOut, 0, nWhole);
                m_bEnd = true;
                break;
            }
            nDone += nBody;
            if (!bFinal)
                continue;
            uint64_t const nLast = m_pAlgorithm->EndDecrypt(pOut + nBody, m_block, kBlock);
            std::memcpy(pOut + nBody, m_block, nLast);
            // Clears the place of the removed padding, which still holds ciphertext; these bytes
            // are not counted in nDone.
            std::memset(pOut + nBody + nLast, 0, kBlock - nLast);
            nDone += nLast;
            m_bEnd = true;
            break;
        }
        // Fewer than a block wanted: decrypt one block into the block buffer and hand out
        // part of it; the rest is served by the next reads.
        unsigned char cipher[16];
        // Saved first, because ReadLookahead overwrites m_lookahead with the next block.
        std::memcpy(cipher, m_lookahead, kBlock);
        bool const bFinal = !ReadLookahead();
        m_nBlockValid =
            bFinal ? m_pAlgorithm->EndDecrypt(cipher, m_block, kBlock) : m_pAlgorithm->Decrypt(cipher, m_block, kBlock);
        // A final block made up of padding alone leaves 0 valid bytes, and the read ends with what
        // it has.
        if (bFinal || m_nBlockValid == 0)
            m_bEnd = true;
        uint64_t const nTake = std::min(m_nBlockValid, nWanted);
        std::memcpy(pOut, m_block, nTake);
        m_nBlockOffset = nTake;
        nDone += nTake;
    }
    return nDone;
}

// --- CEncryptFilter ----------------------------------------------------------------------

CEncryptFilter::CEncryptFilter(RUV::IBasicStream<unsigned char>* pSink, CCryptAlgorithm const* pAlgorithm)
    : RUV::CEncodeFilter(pSink, nullptr), m_pAlgorithm(pAlgorithm ? pAlgorithm->Create() : nullptr)
{
    m_nLength = -1;
}

// Finishes the stream if nobody has, so the sink must still be usable at this point. A failure
// cannot be reported from here; callers who need the result call Finish first.
CEncryptFilter::~CEncryptFilter()
{
    Finish();
    OPENSSL_cleanse(m_pending, sizeof m_pending);
}

// Ciphertext is built in m_pChunk, since the caller's data is const. A preferred size of 1000
// becomes 992 for AES; the minimum of 16 lets a full pending block always fit.
void CEncryptFilter::SizeBuffer(int nIVLength)
{
    m_nIVLength = static_cast<uint64_t>(nIVLength);
    uint64_t const nPreferred = IsValidObject(m_pSource.get()) ? m_pSource->GetPreferredBufferSize() : 1;
    // Any preferred size works: AES rounds it down to whole blocks.
    uint64_t nSize = std::clamp<uint64_t>(nPreferred, kBlock, kMaxChunk);
    if (m_nIVLength)
        nSize &= ~(kBlock - 1);
    if (nSize != m_nChunkSize || !m_pChunk) {
        m_pChunk.reset(new unsigned char[nSize]);
        m_nChunkSize = nSize;
    }
}

// Refused once output has begun: the bytes already in the sink belong to the earlier key.
bool CEncryptFilter::SetEncryptKey(CSecurityHandler* pHandler)
{
    if (!m_pAlgorithm || m_bStarted)
        return false;
    int const nIV = m_pAlgorithm->SetEncryptKey(pHandler);
    m_bKeyed = nIV >= 0;
    if (m_bKeyed)
        SizeBuffer(nIV);
    return m_bKeyed;
}

bool CEncryptFilter::SetEncryptKey(unsigned char const* pKey, int nLength)
{
    if (!m_pAlgorithm || m_bStarted)
        return false;
    m_bKeyed = m_pAlgorithm->SetEncryptKey(pKey, nLength);
    if (m_bKeyed)
        SizeBuffer(IVLengthOf(*m_pAlgorithm));
    return m_bKeyed;
}

bool CEncryptFilter::OnIsValid() const
{
    return IsValidObject(m_pSource.get()) && m_pAlgorithm && m_bKeyed && m_pChunk && !m_bFailed;
}

bool CEncryptFilter::OnIsSeekable() const
{
    return false;
}

// Output already passed to the sink cannot be taken back, so encoding cannot start over.
bool CEncryptFilter::OnReset()
{
    return false;
}

uint64_t CEncryptFilter::OnGetPreferredBufferSize() const
{
    return m_nChunkSize ? m_nChunkSize : kDefaultChunk;
}

// Runs before the first ciphertext, from OnWrite or Finish, and puts the vector in front of it.
// m_bStarted is set before the attempt, so a failed start is not tried again and later calls
// report the failure.
bool CEncryptFilter::Start()
{
    if (m_bStarted)
        return !m_bFailed;
    m_bStarted = true;
    if (m_nIVLength) {
        unsigned char iv[16];
        if (!m_pAlgorithm->StartEncrypt(iv) || !m_pSource->WriteAll(iv, kBlock))
            m_bFailed = true;
    }
    return !m_bFailed;
}

// n must not exceed m_nChunkSize and for AES must be whole blocks; otherwise Encrypt returns less
// than n. A failure is lasting: m_bFailed makes all later writes return 0, because the sink may
// hold part of a piece.
bool CEncryptFilter::EncryptAndWrite(unsigned char const* pIn, uint64_t n)
{
    if (m_pAlgorithm->Encrypt(pIn, m_pChunk.get(), n) != n || !m_pSource->WriteAll(m_pChunk.get(), n)) {
        m_bFailed = true;
        return false;
    }
    return true;
}

uint64_t CEncryptFilter::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    if (!pBuffer || nCount == 0 || !m_pAlgorithm || !m_bKeyed || !m_pChunk || m_bFinished || m_bFailed ||
        !IsValidObject(m_pSource.get()) || !Start())
        return 0;
    uint64_t nDone = 0;
    if (m_nIVLength == 0) {
        while (nDone < nCount) {
            uint64_t const nPiece = std::min(m_nChunkSize, nCount - nDone);
            if (!EncryptAndWrite(pBuffer + nDone, nPiece))
                break;
            nDone += nPiece;
        }
        m_nPosition += static_cast<int64_t>(nDone);
        return nDone;
    }
    // Fills up the block begun by earlier writes. A write of 10 bytes and then one of 30: 6
    // complete the first block, 16 go out directly and 8 wait.
    if (m_nPending > 0) {
        uint64_t const nTake = std::min(kBlock - m_nPending, nCount);
        std::memcpy(m_pending + m_nPending, pBuffer, nTake);
        m_nPending += nTake;
        // A full block goes out at once, which keeps m_nPending below 16 between writes, as
        // EndEncrypt requires.
        if (m_nPending == kBlock) {
            if (!EncryptAndWrite(m_pending, kBlock))
                return 0;
            m_nPending = 0;
        }
        nDone = nTake;
    }
    while (nCount - nDone >= kBlock) {
        uint64_t const nPiece = std::min(m_nChunkSize, (nCount - nDone) & ~(kBlock - 1));
        if (!EncryptAndWrite(pBuffer + nDone, nPiece)) {
            m_nPosition += static_cast<int64_t>(nDone);
            return nDone;
        }
        nDone += nPiece;
    }
    // The bytes short of a block wait for the next write or the end.
    if (nDone < nCount) {
        // The pending block is empty here: it was either just written out or has taken the whole
        // input. Waiting bytes count as written although the sink has not seen them.
        std::memcpy(m_pending, pBuffer + nDone, nCount - nDone);
        m_nPending = nCount - nDone;
        nDone = nCount;
    }
    m_nPosition += static_cast<int64_t>(nDone);
    return nDone;
}

// Ends the stream and reports whether all of it reached the sink. A second call writes nothing and
// repeats the state, and OnWrite refuses data from now on.
bool CEncryptFilter::Finish()
{
    if (m_bFinished)
        return !m_bFailed;
    m_bFinished = true;
    if (m_bFailed || !m_pAlgorithm || !m_bKeyed || !m_pChunk || !IsValidObject(m_pSource.get()))
        return false;
    // Every AES stream is the vector and at least one block, even an empty one.
    if (!Start())
        return false;
    if (m_nIVLength) {
        unsigned char block[16];
        // The 0 to 15 waiting bytes become the padded last block. With no data written at all, the
        // output is 16 bytes of vector and 16 of padding, the 32 that GetLength(0) gives.
        if (m_pAlgorithm->EndEncrypt(m_pending, block, m_nPending) != kBlock || !m_pSource->WriteAll(block, kBlock))
            m_bFailed = true;
        m_nPending = 0;
    }
    return !m_bFailed;
}

} // namespace PDF
