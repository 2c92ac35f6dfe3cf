// Names as RFC 4514 text.
#include <libsig/cert/sigdistinguished.h>

namespace SIG {

std::u16string GetRfc4514DN(RUV::CObjectPtr<CDataValue> const&, std::u16string)
{
    return {};
}

std::u16string Rfc4514escape(RUV::CBasicString<unsigned short> const&)
{
    return {};
}

} // namespace SIG
