// A CRL from arbitrary bytes, read through both decoders (the compact revoked list and the
// general tree): header fields, freshness at fixed times and now, the match and the status
// of fixed certificates (listed, listed with a high-bit serial, expired before the CRL), the
// entries of the revoked list and the DER encoding of the whole. Where the compact decoder
// takes the input, both trees must give the same statuses.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigcertificate.h>
#include <libsig/revoke/sigcrl.h>

#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

#include "sig_crl_fixed.inc"

RUV::CObjectPtr<SIG::CCertificate> Fixed(unsigned char const* pData, unsigned long nSize)
{
    return new SIG::CEmbeddedCertificate(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CEncodedValue(pData, nSize)));
}

// The statuses of every fixed certificate at every fixed time, in order.
using TStatuses = std::vector<int>;

TStatuses Ask(RUV::CObjectPtr<SIG::CDataValue> const& pTree)
{
    TStatuses statuses;
    static RUV::CObjectPtr<SIG::CCertificate> const s_certificates[] = {
        Fixed(kRevoked, sizeof kRevoked), Fixed(kHighbit, sizeof kHighbit), Fixed(kExpired, sizeof kExpired)};
    static RUV::CTime const s_times[] = {RUV::CTime(0), RUV::CTime(1798589956), RUV::CTime(1893456000),
                                         RUV::CTime(INT64_C(253402300799))};
    SIG::CCRLResponse crl(pTree.get());
    RUV::CObjectPtr<SIG::CDataValue> pIssuer;
    RUV::CDate thisUpdate, nextUpdate;
    crl.GetInfo(pIssuer, thisUpdate, nextUpdate);
    crl.GetCrlStatus(nullptr);
    for (auto const& t : s_times)
        crl.GetCrlStatus(&t);
    for (auto const& pCertificate : s_certificates) {
        SIG::CMessage issuer;
        if (issuer.Encode(pCertificate->GetIssuer()))
            crl.Match(issuer, pCertificate.get());
        crl.GetCertStatus(pCertificate.get(), nullptr);
        for (auto const& t : s_times)
            statuses.push_back(crl.GetCertStatus(pCertificate.get(), &t));
    }
    crl.GetCertStatus(nullptr, nullptr);
    SIG::CMessage empty;
    crl.Match(empty, nullptr);
    // The entries of a list in either slot, read the way a walker would.
    if (SIG::CDataValue* pTbs = pTree ? pTree->GetAt(0) : nullptr) {
        for (int i = 3; i < 6; ++i) {
            SIG::CDataValue* pList = pTbs->GetAt(i);
            if (!pList)
                continue;
            pList->Find(SIG::eTagSequence);
            for (int j = 0, n = pList->GetCount(); j < n && j < 64; ++j)
                if (SIG::CDataValue* pEntry = pList->GetAt(j))
                    pEntry->GetCount();
            pList->GetAt(pList->GetCount());
        }
    }
    SIG::CMessage encoded;
    encoded.Encode(pTree);
    return statuses;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    RUV::CBuffer<unsigned char, false, 8ul> buffer(RUV::CSlice<unsigned char const>(pData, nSize));
    RUV::CObjectPtr<SIG::CDataValue> const pCompact = SIG::CCRLResponse::Decode(std::move(buffer));
    TStatuses const compact = Ask(pCompact);
    SIG::CMessage message(pData, static_cast<unsigned long>(nSize));
    RUV::CObjectPtr<SIG::CDataValue> const pPlain = message.Decode();
    TStatuses const plain = Ask(pPlain);
    // A compact tree encodes to the octets of its value, as the general one does for DER.
    SIG::CMessage a, b;
    if (a.Encode(pCompact) && b.Encode(pPlain) && a.GetSize() == b.GetSize() &&
        std::memcmp(a.GetData(), b.GetData(), a.GetSize()) == 0 && compact != plain)
        std::abort();
    return 0;
}
