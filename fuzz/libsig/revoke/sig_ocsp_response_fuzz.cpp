// An OCSP response from arbitrary bytes, read with every operation of the response reader
// against a fixed issuer and certificate (those the seeds answer for): status, the basic
// response, the responder search, verification with and without signatures, both forms of
// the single-response search, and the status of every single response at a few times.
#include <libsig/asn1/sigasn1message.h>
#include <libsig/cms/sigcms.h>
#include <libsig/provider/sigprovider.h>
#include <libsig/revoke/sigocsp.h>

#include <duzuru/system/ruvdate.h>

#include <cstdint>
#include <cstdlib>

namespace {

#include "sig_ocsp_fixed.inc"

RUV::CObjectPtr<SIG::CCertificate> Fixed(unsigned char const* pData, size_t nSize)
{
    RUV::CObjectPtr<SIG::CDataValue> const pDer(new SIG::CEncodedValue(pData, static_cast<unsigned long>(nSize)));
    return RUV::CObjectPtr<SIG::CCertificate>(new SIG::CEmbeddedCertificate(pDer));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* pData, size_t nSize)
{
    static RUV::CObjectPtr<SIG::BuiltIn::CSession> const s_pSession(new SIG::BuiltIn::CSession);
    static RUV::CObjectPtr<SIG::CCertificate> const s_pIssuer = Fixed(kIssuer, sizeof kIssuer);
    static RUV::CObjectPtr<SIG::CCertificate> const s_pCertificate = Fixed(kCertificate, sizeof kCertificate);

    SIG::CMessage message(pData, static_cast<unsigned long>(nSize));
    SIG::COCSPResponse const response(message.Decode());
    response.GetResponseStatus();
    RUV::CObjectPtr<SIG::CDataValue> const pBasic = response.GetBasicOCSPResponse();

    RUV::CObjectPtr<SIG::CCertificate> pResponder;
    RUV::CDate producedAt;
    bool const bFound = response.GetInfo(s_pIssuer, pResponder, producedAt);
    if (bFound != static_cast<bool>(pResponder))
        std::abort();
    response.GetInfo(RUV::CObjectPtr<SIG::CCertificate>(), pResponder, producedAt);
    bool const bTrusted = response.Verify(s_pSession, s_pIssuer, false);
    // A signature check only narrows what the structural checks accept.
    if (response.Verify(s_pSession, s_pIssuer, true) && !bTrusted)
        std::abort();
    response.Verify(s_pSession, RUV::CObjectPtr<SIG::CCertificate>(), true);

    int nIndex = -2;
    if (response.FindResponse(nIndex, s_pSession, s_pIssuer, s_pCertificate) && nIndex < -1)
        std::abort();
    SIG::CMessage name;
    name.Encode(s_pIssuer->GetSubject());
    int nAny = -2;
    response.FindResponse(nAny, s_pSession, &name, RUV::CObjectPtr<SIG::CDataValue>(), RUV::CObjectPtr<SIG::CDataValue>());

    int nCount = 0;
    if (pBasic && pBasic->GetCount() > 0) {
        SIG::CDataValue* pTbs = pBasic->GetAt(0);
        int const n = pTbs ? pTbs->Find(SIG::eTagSequence) : -1;
        SIG::CDataValue* pResponses = n >= 0 ? pTbs->GetAt(n) : nullptr;
        nCount = pResponses ? pResponses->GetCount() : 0;
    }
    for (int i = -1; i <= nCount && i < 64; ++i)
        for (int64_t t : {int64_t(0), int64_t(1'800'000'000), int64_t(4'000'000'000)}) {
            int const status = response.GetCertStatus(i, RUV::CTime(t));
            if (status < -1 || status > 2)
                std::abort();
        }
    return 0;
}
