// A time-stamp authority's answer from arbitrary bytes: the checks of a TimeStampResp, the
// match against a fixed request (imprint, nonce and the token's signature), and the TSTInfo
// readers over the token, over the input read as a token itself, and one level down in the
// signature time-stamp of a token.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>
#include <libsig/signed/sigsigneddata.h>
#include <libsig/tsp/sigtsp.h>

#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <cstring>

namespace {

// The request the seeds were answered for: SHA-256 of "fuzz\n", nonce 01 02 ... 08.
RUV::CObjectPtr<SIG::CDataValue> FixedRequest()
{
    static unsigned char const kDigest[32] = {0xa3, 0x9b, 0xf0, 0xd3, 0x87, 0xc9, 0xe7, 0xc1, 0xbd, 0xab, 0xf5, 0x8c, 0xee, 0x39, 0xcc, 0xd7, 0x56, 0xe9, 0xe3, 0xc0, 0x23, 0xa8, 0x77, 0x03, 0x4b, 0x47, 0x06, 0x93, 0xdc, 0x69, 0xb1, 0x68};
    static unsigned char const kNonce[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    RUV::CObjectPtr<SIG::CDataValue> const pImprint = new SIG::CSequence();
    pImprint->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CAlgorithmIdentifier(SIG::g_szOID_OIWSEC_sha256)));
    pImprint->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::COctetStringValue(kDigest, sizeof kDigest)));
    RUV::CObjectPtr<SIG::CDataValue> const pRequest = new SIG::CSequence();
    pRequest->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CIntegerValue(1)));
    pRequest->Add(pImprint);
    pRequest->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CStringValue(SIG::eTagInteger, kNonce, sizeof kNonce)));
    pRequest->Add(RUV::CObjectPtr<SIG::CDataValue>(new SIG::CBooleanValue(true)));
    return pRequest;
}

void ReadToken(RUV::CObjectPtr<SIG::CCMS> const& pCMS, int nDepth)
{
    RUV::CObjectPtr<SIG::CTSTInfo> const pInfo = SIG::CTSTInfo::Create(pCMS);
    if (pInfo) {
        if (RUV::CObjectPtr<SIG::CDataValue> const pImprint = pInfo->GetMessageImprint())
            pImprint->GetCount();
        if (RUV::CObjectPtr<SIG::CAlgorithmIdentifier> const pAlgorithm = pInfo->GetMessageImprintAlgorithm()) {
            char szOID[160];
            pAlgorithm->GetOID(szOID, sizeof szOID);
        }
        RUV::CDate date;
        pInfo->GetGenTime(date);
        if (SIG::CDataValue* pNonce = pInfo->GetNonce())
            pNonce->GetSize();
    }
    if (nDepth < 2 && pCMS) {
        RUV::CObjectPtr<SIG::CDataValue> const pSignedData = pCMS->GetSignedData();
        if (RUV::CObjectPtr<SIG::CCMS> const pInner = SIG::CSignedData::GetTimeStamp(pSignedData))
            ReadToken(pInner, nDepth + 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    SIG::CMessage message(pData, static_cast<unsigned long>(nSize));
    RUV::CObjectPtr<SIG::CDataValue> const pRoot = message.Decode();
    if (!pRoot)
        return 0;
    static RUV::CObjectPtr<SIG::CDataValue> const s_pRequest = FixedRequest();
    SIG::CTSPCache::IsValid(pRoot);
    // The match reads the token whatever the status says.
    SIG::CTSPCache::MatchesRequest(pRoot, s_pRequest);
    ReadToken(SIG::CCMS::FromValue(pRoot->GetAt(1)), 0);
    ReadToken(SIG::CCMS::FromValue(pRoot), 0);
    return 0;
}
