// Distinguished names as text in the style of RFC 4514: attribute assignments in the
// Name's stored order (not reversed), short names for the common types, the separator the
// caller chooses (also between the members of a multi-valued RDN).
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstring.h>

#include <string>

namespace SIG {

// The Name as text; a null Name gives the empty text. Attributes whose type is no OID are
// left out.
std::u16string GetRfc4514DN(RUV::CObjectPtr<CDataValue> const& pName, std::u16string separator);
// One attribute value escaped: a backslash before '\\', U+0000, every space, '"', '#', '+',
// ',', ';', '<', '=' and '>'; line feed and carriage return as \0A and \0D.
std::u16string Rfc4514escape(RUV::CBasicString<unsigned short> const& value);

} // namespace SIG
