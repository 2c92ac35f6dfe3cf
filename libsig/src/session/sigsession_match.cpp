// Issuer and signer matching over a certificate list.
#include <libsig/session/sigcertstore.h>

#include <libsig/asn1/sigasn1message.h>
#include <libsig/cert/sigdistinguished.h>
#include <libsig/cms/sigcms.h>
#include <libsig/session/sigsession.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace SIG {

RUV::CObjectPtr<CCertificate> CCertificateList::GetIssuerCertificate(CCertificate*)
{
    return {};
}

RUV::CObjectPtr<CCertificate> CCertificateList::FindSignerCertificate(CSession*, RUV::CObjectPtr<CDataValue> const&,
                                                                      RUV::CObjectPtr<CDataValue> const&)
{
    return {};
}

} // namespace SIG
