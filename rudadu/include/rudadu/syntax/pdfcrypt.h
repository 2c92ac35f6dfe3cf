// The ciphers of encrypted PDF files and the stream filters that apply them.
//
// A crypt algorithm is one RC4 ("V2"), AES-128-CBC ("AESV2") or AES-256-CBC ("AESV3")
// instance, keyed with raw bytes or, through a security handler, with the key of the
// indirect object being read or written. Its owner deletes it through the virtual
// destructor; it is not counted. The AES block cipher is OpenSSL's (constant time,
// hardware accelerated); RC4 is small enough to be our own. Initialisation vectors come
// only from the cryptographically secure random source.
//
// CDecryptFilter reads the plain bytes of an encrypted stream; CEncryptFilter encrypts
// what is written to it into its sink. Each keeps its own clone of the algorithm it was
// given, so the filters of one file never share cipher state.
#pragma once

#include <duzuru/core/ruvfilter.h>

#include <cstdint>
#include <memory>

typedef struct evp_cipher_ctx_st EVP_CIPHER_CTX;

namespace PDF {

class CSecurityHandler;
class CObjectPtr;

class CCryptAlgorithm {
public:
    CCryptAlgorithm() = default;
    CCryptAlgorithm(CCryptAlgorithm const&) = delete;
    CCryptAlgorithm& operator=(CCryptAlgorithm const&) = delete;
    virtual ~CCryptAlgorithm();

    // By crypt filter method: null, "", "V2" and "RC4" give RC4, "AESV2" AES-128, "AESV3"
    // AES-256; any other name (among them "None" and "Identity") gives null.
    static CCryptAlgorithm* Create(char const* szMethod);
    // From an encryption dictionary and the key of one of its crypt filter entries
    // ("StrF" or "StmF"): the method of the named filter in /CF; RC4 when there is no /CF
    // dictionary or the entry is absent or not a name; null for a null key, a filter
    // missing from /CF, one without a /CFM name, or an unknown method.
    static CCryptAlgorithm* Create(CObjectPtr const& encrypt, char const* szKey);

    // A new, unkeyed instance of the same class.
    virtual CCryptAlgorithm* Create() const = 0;
    // Back to the start of the last decryption key set (RC4: key schedule again).
    virtual bool Reset() = 0;
    // The crypt filter method: "V2", "AESV2" or "AESV3".
    virtual char const* GetName() const = 0;
    // Length of the encrypted form of n plain bytes (0 for negative n).
    virtual int GetLength(int nPlain) const = 0;
    // Derive the key of the handler's current object and set it; the result is the
    // initialisation-vector length, 0 (RC4) or 16 (AES), or -1 when no key could be set.
    virtual int SetEncryptKey(CSecurityHandler* pHandler) = 0;
    virtual int SetDecryptKey(CSecurityHandler* pHandler) = 0;
    // Raw keys: RC4 1 to 16 bytes, AESV2 16 bytes, AESV3 32 bytes; false otherwise.
    virtual bool SetEncryptKey(unsigned char const* pKey, int nLength) = 0;
    virtual bool SetDecryptKey(unsigned char const* pKey, int nLength) = 0;
    // AES: draws a fresh initialisation vector, makes it the chaining block and writes its
    // 16 bytes to pIV; false (nothing written) when no random bytes or no key could be had.
    // RC4: nothing to do.
    virtual bool StartEncrypt(unsigned char* pIV) = 0;
    // AES: the 16 bytes at pIV become the chaining block. RC4: nothing to do.
    virtual bool StartDecrypt(unsigned char const* pIV) = 0;
    // Processes n bytes and returns the count processed: all of them for RC4, the whole
    // 16-byte blocks for AES (CBC). Input and output may be the same buffer.
    virtual unsigned long Encrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) = 0;
    virtual unsigned long Decrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) = 0;
    // AES: pads the r (0 to 15) remaining bytes to one block, encrypts it and writes 16
    // bytes; returns 16 (0 for r above 15). RC4: nothing, returns 0.
    virtual unsigned long EndEncrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long r) = 0;
    // AES: decrypts the final block (n must be at least 16; only 16 are read) and strips
    // its padding: a last byte p of 1 to 16 drops p bytes, any other value none. Returns
    // the bytes kept. RC4: decrypts n bytes and returns n.
    virtual unsigned long EndDecrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) = 0;
};

class CRC4CryptAlgorithm : public CCryptAlgorithm {
public:
    CRC4CryptAlgorithm() = default;
    ~CRC4CryptAlgorithm() override;

    CCryptAlgorithm* Create() const override;
    bool Reset() override;
    char const* GetName() const override;
    int GetLength(int nPlain) const override;
    int SetEncryptKey(CSecurityHandler* pHandler) override;
    int SetDecryptKey(CSecurityHandler* pHandler) override;
    bool SetEncryptKey(unsigned char const* pKey, int nLength) override;
    bool SetDecryptKey(unsigned char const* pKey, int nLength) override;
    bool StartEncrypt(unsigned char* pIV) override;
    bool StartDecrypt(unsigned char const* pIV) override;
    unsigned long Encrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) override;
    unsigned long Decrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) override;
    unsigned long EndEncrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long r) override;
    unsigned long EndDecrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) override;

private:
    int SetObjectKey(CSecurityHandler* pHandler);
    void Schedule();
    void Process(unsigned char const* pIn, unsigned char* pOut, unsigned long n);

    unsigned char m_S[256] = {};
    unsigned char m_i = 0;
    unsigned char m_j = 0;
    unsigned char m_key[16] = {};
    int m_nKeyLength = 0;
};

// The CBC machinery the two AES methods share; they differ in key size and in how the
// per-object key is derived.
class CAESCryptAlgorithmBase : public CCryptAlgorithm {
public:
    ~CAESCryptAlgorithmBase() override;

    bool Reset() override;
    int GetLength(int nPlain) const override;
    bool SetEncryptKey(unsigned char const* pKey, int nLength) override;
    bool SetDecryptKey(unsigned char const* pKey, int nLength) override;
    bool StartEncrypt(unsigned char* pIV) override;
    bool StartDecrypt(unsigned char const* pIV) override;
    unsigned long Encrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) override;
    unsigned long Decrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) override;
    unsigned long EndEncrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long r) override;
    unsigned long EndDecrypt(unsigned char const* pIn, unsigned char* pOut, unsigned long n) override;

    using CCryptAlgorithm::SetDecryptKey;
    using CCryptAlgorithm::SetEncryptKey;

protected:
    explicit CAESCryptAlgorithmBase(int nKeyLength) : m_nKeySize(nKeyLength) { }

    enum TMode { eNone, eEncrypt, eDecrypt };
    // Expands the stored key for the direction (once per key and direction).
    bool Prepare(TMode mode);
    // CBC over whole blocks in the prepared direction; false when OpenSSL fails.
    bool Run(unsigned char const* pIn, unsigned char* pOut, unsigned long n);

    EVP_CIPHER_CTX* m_pContext = nullptr;
    TMode m_mode = eNone;
    // The size this method takes: 16 or 32 bytes.
    int m_nKeySize;
    unsigned char m_key[32] = {};
    int m_nKeyLength = 0;
};

class CAESCryptAlgorithm : public CAESCryptAlgorithmBase {
public:
    CAESCryptAlgorithm() : CAESCryptAlgorithmBase(16) { }

    CCryptAlgorithm* Create() const override;
    char const* GetName() const override;
    int SetEncryptKey(CSecurityHandler* pHandler) override;
    int SetDecryptKey(CSecurityHandler* pHandler) override;
    using CAESCryptAlgorithmBase::SetDecryptKey;
    using CAESCryptAlgorithmBase::SetEncryptKey;
};

class CAESV3CryptAlgorithm : public CAESCryptAlgorithmBase {
public:
    CAESV3CryptAlgorithm() : CAESCryptAlgorithmBase(32) { }

    CCryptAlgorithm* Create() const override;
    char const* GetName() const override;
    int SetEncryptKey(CSecurityHandler* pHandler) override;
    int SetDecryptKey(CSecurityHandler* pHandler) override;
    using CAESCryptAlgorithmBase::SetDecryptKey;
    using CAESCryptAlgorithmBase::SetEncryptKey;
};

// Reads the plain bytes of an encrypted stream. Under AES the source starts with the
// 16-byte initialisation vector and the final block carries the padding, which is
// stripped; a source that ends inside a block ends the data at the last whole block.
class CDecryptFilter : public RUV::CBufferedDecodeFilter {
public:
    // Keeps a clone of the algorithm (none when it is null); unkeyed until SetDecryptKey.
    CDecryptFilter(RUV::IBasicStream<unsigned char>* pSource, CCryptAlgorithm const* pAlgorithm);
    ~CDecryptFilter() override;

    // Keys the algorithm for the handler's current object and sizes the read buffer by
    // what the source holds (bounded, whatever length the source claims). False when
    // there is no algorithm or no key could be set.
    bool SetDecryptKey(CSecurityHandler* pHandler);
    // The same with a raw key.
    bool SetDecryptKey(unsigned char const* pKey, int nLength);

protected:
    bool OnIsValid() const override;
    // RC4: the source's length; AES: -1 (the padding is known only at the end).
    int64_t OnGetLength() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnRead(unsigned char* pBuffer, uint64_t nCount) override;

private:
    void SizeBuffer(int nIVLength);
    uint64_t ReadRC4(unsigned char* pBuffer, uint64_t nCount);
    uint64_t ReadAES(unsigned char* pBuffer, uint64_t nCount);
    bool ReadLookahead();

    std::unique_ptr<CCryptAlgorithm> m_pAlgorithm;
    uint64_t m_nIVLength = 0;
    std::unique_ptr<unsigned char[]> m_pReadBuffer;
    uint64_t m_nReadBufferSize = 0;
    // The last decrypted block and the part of it not yet delivered.
    unsigned char m_block[16] = {};
    // The next ciphertext block, read ahead to tell the final block.
    unsigned char m_lookahead[16] = {};
    uint64_t m_nBlockValid = 0;
    uint64_t m_nBlockOffset = 0;
    bool m_bStarted = false;
    bool m_bKeyed = false;
};

// Encrypts what is written to it into its sink. Writes may have any size: under AES the
// bytes short of a whole block wait for the next write, and the padding is added once, at
// the end (Finish, or the destructor). The first write puts the initialisation vector
// before the data, so an AES stream is the vector followed by at least one block.
class CEncryptFilter : public RUV::CEncodeFilter {
public:
    CEncryptFilter(RUV::IBasicStream<unsigned char>* pSink, CCryptAlgorithm const* pAlgorithm);
    ~CEncryptFilter() override;

    // Keys the algorithm for the handler's current object and sizes the chunk buffer.
    bool SetEncryptKey(CSecurityHandler* pHandler);
    bool SetEncryptKey(unsigned char const* pKey, int nLength);
    // Writes what is pending and the final padded block; later writes are refused. True
    // when everything reached the sink. Called by the destructor when not called before.
    bool Finish();

protected:
    bool OnIsValid() const override;
    bool OnIsSeekable() const override;
    bool OnReset() override;
    uint64_t OnGetPreferredBufferSize() const override;
    uint64_t OnWrite(unsigned char const* pBuffer, uint64_t nCount) override;

private:
    void SizeBuffer(int nIVLength);
    bool Start();
    bool EncryptAndWrite(unsigned char const* pIn, uint64_t n);

    std::unique_ptr<CCryptAlgorithm> m_pAlgorithm;
    uint64_t m_nIVLength = 0;
    std::unique_ptr<unsigned char[]> m_pChunk;
    uint64_t m_nChunkSize = 0;
    // Bytes short of a whole block, waiting for the next write.
    unsigned char m_pending[16] = {};
    uint64_t m_nPending = 0;
    bool m_bStarted = false;
    bool m_bFinished = false;
    bool m_bFailed = false;
    bool m_bKeyed = false;
};

} // namespace PDF
