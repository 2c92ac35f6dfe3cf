// Signing and verifying with OpenSSL keys.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>

namespace SIG::BuiltIn {

namespace {

constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;

bool NotYet()
{
    RUV::CLastErrorSetter setter;
    setter.Set(new RUV::CError(kErrUnsupported, "error", {"Not implemented."}));
    return false;
}

} // namespace

bool CSession::SignHash(RUV::CObjectPtr<CHash> const&, RUV::CObjectPtr<CKey> const&, TSignaturePaddingType,
                        RUV::CObjectPtr<CDataValue>&, RUV::CObjectPtr<CDataValue>&)
{
    return NotYet();
}

bool CSession::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const&, RUV::CObjectPtr<CDataValue> const&,
                               RUV::CObjectPtr<CDataValue> const&, RUV::CObjectPtr<CHash> const&)
{
    return NotYet();
}

bool CSessionBase::VerifySignature(RUV::CObjectPtr<SIG::CCertificate> const&, RUV::CObjectPtr<CDataValue> const&,
                                   RUV::CObjectPtr<CDataValue> const&, unsigned char const*, uint64_t)
{
    return NotYet();
}

bool CSessionBase::VerifyIssuerSignature(RUV::CObjectPtr<SIG::CCertificate> const&,
                                         RUV::CObjectPtr<SIG::CCertificate> const&)
{
    return NotYet();
}

} // namespace SIG::BuiltIn
