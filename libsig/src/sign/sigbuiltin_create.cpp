// Creating CMS signatures and document time-stamps.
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

RUV::CObjectPtr<SIG::CSignature> CSessionBase::CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                               RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                               RUV::CObjectPtr<CHash> const&)
{
    NotYet();
    return {};
}

RUV::CObjectPtr<SIG::CSignature> CSession::CreateSignature(RUV::CObjectPtr<SIG::CSignatureConfiguration> const&,
                                                           RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                           RUV::CObjectPtr<CHash> const&)
{
    NotYet();
    return {};
}

RUV::CObjectPtr<SIG::CPreparedSignature> CSessionBase::PrepareTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                                        RUV::CObjectPtr<CDSS> const&)
{
    NotYet();
    return {};
}

RUV::CObjectPtr<SIG::CSignature> CSessionBase::CreateTimestamp(RUV::CObjectPtr<SIG::CTimestampConfiguration> const&,
                                                               RUV::CObjectPtr<SIG::CPreparedSignature> const&,
                                                               RUV::CObjectPtr<CHash> const&)
{
    NotYet();
    return {};
}

bool CSessionBase::Sign(RUV::CObjectPtr<CCMS> const&, RUV::CObjectPtr<CHash> const&, RUV::CObjectPtr<CKey> const&,
                        TSignaturePaddingType, RUV::CDate*)
{
    NotYet();
    return false;
}

} // namespace SIG::BuiltIn
