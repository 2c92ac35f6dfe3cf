// RFC 3161 time-stamps: the request for a digest, the HTTP exchange with the authority, the
// TSTInfo inside a token, and the checked answers with one sample answer per authority kept
// on disk ("Time Stamps") for size estimates.
#pragma once

#include <libsig/asn1/sigasn1.h>
#include <libsig/cms/sigcms.h>
#include <libsig/hash/sighash.h>
#include <libsig/signed/sigsigneddata.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvuri.h>
#include <duzuru/net/ruvhttpconnection.h>
#include <duzuru/system/ruvfilecache.h>

#include <cstdint>

namespace RUV {
class CDate;
} // namespace RUV

namespace SIG {

extern char const g_szOID_TSTInfo[]; // 1.2.840.113549.1.9.16.1.4

// TimeStampReq { version 1, messageImprint, nonce (8 random octets), certReq TRUE }.
class CTSPRequest : public CSequence {
public:
    // A null hash gives SHA-256 with 32 placeholder octets: a request for a sample answer.
    // The hash's digest is computed here when it was not yet.
    explicit CTSPRequest(CHash* pHash);
    ~CTSPRequest() override;

    // Element 1 and element 2 of a request node (built or decoded); null when missing.
    static CDataValue* GetMessageImprint(CDataValue const* pNode);
    static CDataValue* GetNonce(CDataValue const* pNode);
};

// One POST of a request to an authority. Plain object owned by its creator, one per
// time-stamp.
class CTSPSession {
public:
    // Time-out of every exchange, in seconds.
    static constexpr int kTimeout = 90;
    // A larger answer is refused: tokens are a few kilobytes, and an authority must not be
    // able to fill memory.
    static constexpr int64_t kMaxResponseSize = 16 * 1024 * 1024;

    // The proxy may be null (direct connection).
    explicit CTSPSession(RUV::CUri const* pProxy);
    ~CTSPSession();
    CTSPSession(CTSPSession const&) = delete;
    CTSPSession& operator=(CTSPSession const&) = delete;

    // The whole body of a 2xx answer in a memory stream, or empty; the thread's last error
    // is replaced in both cases. The body is neither decoded nor checked. Credentials in
    // the URL are sent only over https or to a loopback host.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetResponse(RUV::CUri const& url,
                                                                  RUV::CObjectPtr<CDataValue> const& pRequest);

    // Whether the host names this machine: "localhost", 127.0.0.0/8 or [::1].
    static bool IsLoopbackHost(char const* szHost);

private:
    RUV::CHttpPersistentConnection m_connection;
};

// The TSTInfo of a token, read by position (RFC 3161): 2 messageImprint, 4 genTime. The
// decoded SEQUENCE's elements are shared, not copied.
class CTSTInfo : public CSequence {
public:
    // Decodes the encapsulated content of the token's SignedData; empty on failure. Always
    // replaces the thread's last error.
    static RUV::CObjectPtr<CTSTInfo> Create(RUV::CObjectPtr<CCMS> const& pCMS);

    // Element 2, or empty; no error.
    RUV::CObjectPtr<CDataValue> GetMessageImprint() const;
    // Element 0 of the message imprint, or empty; replaces the thread's last error.
    RUV::CObjectPtr<CAlgorithmIdentifier> GetMessageImprintAlgorithm() const;
    // Element 4 as a date; false (no error) when missing or not a date.
    bool GetGenTime(RUV::CDate& date) const;
    // The first universal INTEGER after genTime (the nonce), or null.
    CDataValue* GetNonce() const;

private:
    CTSTInfo();
};

// The checked answers of authorities, with the sample cache. No data of its own.
class CTSPCache {
public:
    // Maximum age of a cache entry when read, in seconds.
    static constexpr int64_t kMaxAge = 86400;
    // Entry names longer than this (".der" included) bypass the cache.
    static constexpr uint64_t kMaxEntryName = 1023;

    CTSPCache();

    // A TimeStampResp that passed IsValid. With a hash the authority is always asked and
    // the answer must also match the request (imprint, nonce, token signature); with a null
    // hash a fresh cached sample is returned when there is one. Replaces the last error.
    RUV::CObjectPtr<CDataValue> GetResponse(CHash* pHash, RUV::CUri const& url);
    // Whether a decoded TimeStampResp grants a token whose signer certificate is valid now.
    static bool IsValid(CDataValue* pResponse);
    // Whether a granted answer belongs to the request: the token's imprint is the request's,
    // its nonce is the request's, and its signature verifies with its signer certificate
    // over signed attributes whose message digest is that of the TSTInfo. Replaces the last
    // error (0x80300110 with the reason).
    static bool MatchesRequest(CDataValue* pResponse, CDataValue* pRequest);
    // Deletes every entry; false when a file could not be deleted.
    static bool Clear();

    // The entry name of an authority: the URL without user information, every octet other
    // than an ASCII letter, digit or "." turned into "_", then ".der". Empty when too long.
    static RUV::CBasicString<char> GetEntryName(RUV::CUri const& url);
    // The process-wide "Time Stamps" cache, made on first use (so that it follows the home
    // folder of the process at that time) and destroyed at exit.
    static RUV::CFileCache<true>& GetCache();
};

} // namespace SIG
