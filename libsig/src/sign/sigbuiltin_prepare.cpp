// The signature preparation: the CMS template and the size to reserve.
#include <libsig/provider/sigprovider.h>

#include <duzuru/core/ruverror.h>

namespace SIG::BuiltIn {

namespace {

constexpr TPDFErrorCode kErrUnsupported = 0x80300113u;

void NotYet()
{
    RUV::CLastErrorSetter setter;
    setter.Set(new RUV::CError(kErrUnsupported, "error", {"Not implemented."}));
}

} // namespace

RUV::CObjectPtr<SIG::CPreparedSignature> CSessionBase::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                                        RUV::CObjectPtr<CDSS> const&)
{
    NotYet();
    return {};
}

RUV::CObjectPtr<SIG::CPreparedSignature> CSession::PrepareSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                                    RUV::CObjectPtr<CDSS> const&)
{
    NotYet();
    return {};
}

} // namespace SIG::BuiltIn
