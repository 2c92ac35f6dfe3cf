// The signing session's one shared service: software hashes by digest OID.
#include <libsig/session/sigsession.h>

#include <duzuru/core/ruverror.h>

#include <cstring>

namespace SIG {

namespace {

// Turns a digest OID into a new software hash object. CreateHash walks a constant table that pairs
// each OID with an instance of this factory template and calls the first one that matches, so
// supporting another digest takes one more row.
template <class THash>
CHash* MakeHash()
{
    return new THash();
}

// The row holds a function, not a hash object, so each request gets a fresh hash and callers share
// no running state.
struct THashEntry {
    char const* szOID;
    CHash* (*pMake)();
};

// In the order the OIDs are tried: the common digests first.
THashEntry const kHashes[] = {
    {g_szOID_OIWSEC_sha1, &MakeHash<CHashImplSHA1>},
    {g_szOID_OIWSEC_sha256, &MakeHash<CHashImplSHA256>},
    {g_szOID_OIWSEC_sha384, &MakeHash<CHashImplSHA384>},
    {g_szOID_OIWSEC_sha512, &MakeHash<CHashImplSHA512>},
    {g_szOID_TELETRUST_ripemd160, &MakeHash<CHashImplRipeMd160>},
    {g_szOID_RSA_MD5, &MakeHash<CHashImplMD5>},
    {g_szOID_OIWSEC_sha3_256, &MakeHash<CHashImplSHA3_256>},
    {g_szOID_OIWSEC_sha3_384, &MakeHash<CHashImplSHA3_384>},
    {g_szOID_OIWSEC_sha3_512, &MakeHash<CHashImplSHA3_512>},
};

constexpr TPDFErrorCode kErrArgument = 0x80300103u;
constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;

} // namespace

CSession::CSession() noexcept = default;

CSession::~CSession() = default;

// Null comes back for a null OID and for an unsupported one, with different error codes, so
// callers must test the result before adding data.
RUV::CObjectPtr<CHash> CSession::CreateHash(char const* szOID)
{
    RUV::CLastErrorSetter setter;
    if (!szOID) {
        setter.Set(new RUV::CError(kErrArgument, "error", {"Illegal hash algorithm OID."}));
        return {};
    }
    for (auto const& entry : kHashes) {
        if (std::strcmp(entry.szOID, szOID) == 0)
            return entry.pMake();
    }
    setter.Set(new RUV::CError(kErrUnsupported, "error", {"The hash algorithm ", szOID, " is not supported."}));
    return {};
}

} // namespace SIG
