// The signature objects every provider shares with the signer.
#include <libsig/session/sigsignature.h>

namespace SIG {

// Defines the defaulted constructors and destructors of the configuration, prepared-signature and
// signature objects, and one helper that makes a string from a raw text pointer.
CSignatureConfiguration::CSignatureConfiguration() = default;

CSignatureConfiguration::~CSignatureConfiguration() = default;

// Null becomes an empty string, so the string constructor is never handed a null pointer.
RUV::CBasicString<unsigned short> CSignatureConfiguration::Text(unsigned short const* szText)
{
    return szText ? RUV::CBasicString<unsigned short>(szText) : RUV::CBasicString<unsigned short>();
}

CTimestampConfiguration::CTimestampConfiguration() noexcept = default;

CTimestampConfiguration::~CTimestampConfiguration() = default;

CPreparedSignature::CPreparedSignature() noexcept = default;

CPreparedSignature::~CPreparedSignature() = default;

CSignature::CSignature() noexcept = default;

CSignature::~CSignature() = default;

} // namespace SIG
