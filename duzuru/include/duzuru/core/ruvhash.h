// Incremental message digests: MD5, SHA-1, SHA-2, SHA-3 and RIPEMD-160 through OpenSSL,
// CRC-32 through zlib. Digest objects are plain objects: their user creates, uses and
// deletes them, and one object is used by one thread at a time.
#pragma once

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_md_st EVP_MD;

namespace RUV {

template <class T>
class IBasicStream;

class CHashFunction {
public:
    CHashFunction() = default;
    CHashFunction(CHashFunction const&) = delete;
    CHashFunction& operator=(CHashFunction const&) = delete;
    virtual ~CHashFunction();

    // Digest length in bytes; EndHash writes exactly that many.
    virtual int GetHashSize() const = 0;
    // Starts a new digest; an object can be reused any number of times.
    virtual void BeginHash() = 0;
    virtual void ContinueHash(void const* pData, unsigned long nLength) = 0;
    virtual void EndHash(unsigned char* pOutput) = 0;

    // One-shot digest of a buffer. False for null data (the output is left untouched).
    bool Hash(void const* pData, unsigned long nLength, unsigned char* pOutput);
    // Feeds at most nMaxBytes of the stream, from its present position. False when the
    // stream is missing or not valid; a read error shows as an early end of the data.
    bool ContinueHash(IBasicStream<unsigned char>* pStream, unsigned long nMaxBytes);
    // Digest of the whole stream: resets it first. False when it is missing or cannot be
    // reset.
    bool Hash(IBasicStream<unsigned char>* pStream, unsigned char* pOutput);
};

class CHashOpenSSL : public CHashFunction {
public:
    explicit CHashOpenSSL(EVP_MD const* pAlgorithm);
    ~CHashOpenSSL() override;

    using CHashFunction::ContinueHash;
    int GetHashSize() const override;
    void BeginHash() override;
    void ContinueHash(void const* pData, unsigned long nLength) override;
    void EndHash(unsigned char* pOutput) override;

private:
    EVP_MD_CTX* m_pContext;
    EVP_MD const* m_pAlgorithm;
    // False when OpenSSL refused to start the digest (algorithm not available); the
    // digest then ends as zeros instead of leaving the output undefined.
    bool m_bStarted = false;
};

class CHashMD5 : public CHashOpenSSL {
public:
    CHashMD5();
};

class CHashSHA1 : public CHashOpenSSL {
public:
    CHashSHA1();
};

class CHashSHA224 : public CHashOpenSSL {
public:
    CHashSHA224();
};

class CHashSHA256 : public CHashOpenSSL {
public:
    CHashSHA256();
};

class CHashSHA384 : public CHashOpenSSL {
public:
    CHashSHA384();
};

class CHashSHA512 : public CHashOpenSSL {
public:
    CHashSHA512();
};

class CHashRipeMd160 : public CHashOpenSSL {
public:
    CHashRipeMd160();
};

class CHashSHA3_256 : public CHashOpenSSL {
public:
    CHashSHA3_256();
};

class CHashSHA3_384 : public CHashOpenSSL {
public:
    CHashSHA3_384();
};

class CHashSHA3_512 : public CHashOpenSSL {
public:
    CHashSHA3_512();
};

// ISO 3309 CRC-32 as zlib computes it; the digest is the value, least significant byte
// first.
class CHashCRC32 : public CHashFunction {
public:
    CHashCRC32();

    using CHashFunction::ContinueHash;
    int GetHashSize() const override;
    void BeginHash() override;
    void ContinueHash(void const* pData, unsigned long nLength) override;
    void EndHash(unsigned char* pOutput) override;

    unsigned int GetValue() const { return m_nValue; }

private:
    unsigned int m_nValue;
};

// The MD5 digest of a buffer, computed here rather than by OpenSSL: for digests that only
// mix values (the random seed), where OpenSSL's first digest would start its providers
// (about 5 M instructions) in a process that may need no other cryptography. The same
// digest as CHashMD5's.
void ComputeMD5(void const* pData, unsigned long nLength, unsigned char* pOutput) noexcept;

} // namespace RUV
