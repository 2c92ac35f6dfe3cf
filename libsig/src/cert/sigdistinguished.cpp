// Names as RFC 4514 text: stored RDN order, short names by exact OID, values escaped.
#include <libsig/cert/sigdistinguished.h>

#include <string_view>
#include <unordered_map>

namespace SIG {

namespace {

using TKnownOids = std::unordered_map<std::u16string_view, std::u16string_view>;

TKnownOids const& KnownOids()
{
    static TKnownOids const s_known_oids_for_DN{
        {u"2.5.4.3", u"CN"},
        {u"2.5.4.7", u"L"},
        {u"2.5.4.8", u"ST"},
        {u"2.5.4.10", u"O"},
        {u"2.5.4.11", u"OU"},
        {u"2.5.4.6", u"C"},
        {u"2.5.4.9", u"STREET"},
        {u"0.9.2342.19200300.100.1.25", u"DC"},
        {u"0.9.2342.19200300.100.1.1", u"UID"},
        {u"2.5.4.4", u"SN"},
        {u"2.5.4.5", u"SERIALNUMBER"},
        {u"2.5.4.12", u"TITLE"},
        {u"2.5.4.32", u"OWNER"},
        {u"2.5.4.43", u"INITIALS"},
    };
    return s_known_oids_for_DN;
}

// Built while the library loads, so that readers on any thread only read it.
[[maybe_unused]] TKnownOids const& g_knownOidsAtLoad = KnownOids();

CDataValue* Child(CDataValue const* pNode, int nIndex)
{
    if (!RUV::IsObjectAddress(pNode))
        return nullptr;
    CDataValue* p = pNode->GetAt(nIndex);
    return RUV::IsObjectAddress(p) ? p : nullptr;
}

std::u16string_view View(RUV::CBasicString<unsigned short> const& text)
{
    return {reinterpret_cast<char16_t const*>(text.data()), static_cast<size_t>(text.size())};
}

} // namespace

std::u16string GetRfc4514DN(RUV::CObjectPtr<CDataValue> const& pName, std::u16string separator)
{
    std::u16string result;
    CDataValue* const pNameNode = pName.get();
    if (!RUV::IsObjectAddress(pNameNode))
        return result;
    TKnownOids const& known = KnownOids();
    bool bFirst = true;
    int const nRDNs = pNameNode->GetCount();
    for (int i = 0; i < nRDNs; ++i) {
        CDataValue* pRDN = Child(pNameNode, i);
        if (!pRDN)
            continue;
        int const nAttributes = pRDN->GetCount();
        for (int j = 0; j < nAttributes; ++j) {
            CDataValue* pAttribute = Child(pRDN, j);
            CDataValue* pType = Child(pAttribute, 0);
            if (!pType || pType->GetTag() != eTagObjectIdentifier)
                continue;
            RUV::CBasicString<unsigned short> type;
            if (!pType->GetStringValue(type) || type.empty())
                continue;
            if (!bFirst)
                result += separator;
            bFirst = false;
            auto const it = known.find(View(type));
            result += it != known.end() ? it->second : View(type);
            result += u'=';
            if (CDataValue* pValue = Child(pAttribute, 1)) {
                RUV::CBasicString<unsigned short> value;
                if (pValue->GetStringValue(value))
                    result += Rfc4514escape(value);
            }
        }
    }
    return result;
}

std::u16string Rfc4514escape(RUV::CBasicString<unsigned short> const& value)
{
    std::u16string result;
    result.reserve(static_cast<size_t>(value.size()) + 8);
    unsigned short const* p = value.data();
    for (uint64_t i = 0; i < value.size(); ++i) {
        char16_t const c = static_cast<char16_t>(p[i]);
        switch (c) {
        case u'\\':
        case u'\0':
        case u' ':
        case u'"':
        case u'#':
        case u'+':
        case u',':
        case u';':
        case u'<':
        case u'=':
        case u'>':
            result += u'\\';
            result += c;
            break;
        case u'\n':
            result += u"\\0A";
            break;
        case u'\r':
            result += u"\\0D";
            break;
        default:
            result += c;
            break;
        }
    }
    return result;
}

} // namespace SIG
