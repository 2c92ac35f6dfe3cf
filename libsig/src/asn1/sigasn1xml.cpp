// The XML dump of a value tree.
#include <libsig/asn1/sigasn1xml.h>
#include <libsig/asn1/sigasn1message.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvdate.h>

#include <cstdio>
#include <cstring>

namespace SIG {

char const* const g_szType[31] = {
    "EOC", "BOOLEAN", "INTEGER", "BIT_STRING", "OCTET_STRING", "nullptr", "OBJECT_IDENTIFIER", "Object_Descriptor",
    "EXTERNAL", "REAL", "ENUMERATED", "EMBEDDED", "UTF8String", "RELATIVE-OID", "<unknown>", "<unknown>",
    "SEQUENCE", "SET", "NumericString", "PrintableString", "T61String", "VideotexString", "IA5String", "UTCTime",
    "GeneralizedTime", "GraphicString", "VisibleString", "GeneralString", "UniversalString", "CHARACTER_STRING",
    "BMPString",
};

char const* const g_szClass[4] = {"UNIVERSAL", "APPLICATION", "CONTEXT_SPECIFIC", "PRIVATE"};

namespace {

// Octet strings and encoded values are decoded only up to this indentation: a chain of
// wrapped encodings must not take the dump's recursion past the stack.
constexpr int kMaxDecodeDepth = 512;

} // namespace

CToXMLConverter::CToXMLConverter(RUV::IBasicStream<unsigned char>* pStream)
{
    if (RUV::IsObjectAddress(pStream))
        m_pOutput = new RUV::CBufferedOutputStream(pStream);
}

CToXMLConverter::~CToXMLConverter()
{
    Flush();
}

bool CToXMLConverter::Flush()
{
    return m_pOutput && m_pOutput->Flush();
}

void CToXMLConverter::NewLine()
{
    if (!m_pOutput)
        return;
    m_pOutput->WriteChar('\n');
    for (int i = 0; i < m_nDepth; ++i) {
        m_pOutput->WriteChar(' ');
        m_pOutput->WriteChar(' ');
    }
}

void CToXMLConverter::HexLines(void const* pData, unsigned long nSize)
{
    auto const* p = static_cast<unsigned char const*>(pData);
    for (unsigned long i = 0; i < nSize; ++i) {
        if (i % 16 == 0)
            NewLine();
        if (m_pOutput)
            m_pOutput->FormatString("0x%02X ", p[i]);
    }
}

void CToXMLConverter::HexDump(void const* pData, unsigned long nSize)
{
    ++m_nDepth;
    HexLines(pData, nSize);
    --m_nDepth;
    NewLine();
}

bool CToXMLConverter::OnNullValue()
{
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("<%s/>", g_szType[eTagNull]);
    return true;
}

bool CToXMLConverter::OnBooleanValue(bool bValue)
{
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("<%s>%s</%s>", g_szType[eTagBoolean], bValue ? "TRUE" : "FALSE", g_szType[eTagBoolean]);
    return true;
}

bool CToXMLConverter::OnIntegerValue(int nTag, int nValue)
{
    unsigned const nIndex = static_cast<unsigned>(nTag) % 32;
    char const* szName = nIndex == 31 ? "UNKNOWN_INTEGER" : g_szType[nIndex];
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("<%s>%d</%s>", szName, nValue, szName);
    return true;
}

bool CToXMLConverter::OnStringValue(int nClass, int nTag, void const* pData, unsigned long nSize)
{
    unsigned const nIndex = static_cast<unsigned>(nTag) % 32;
    char const* szName = nIndex == 31 ? "UNKNOWN_STRING" : g_szType[nIndex];
    NewLine();
    if (!m_pOutput)
        return true;
    bool bText = nIndex == eTagUTF8String || nIndex == eTagNumericString || nIndex == eTagPrintableString ||
                 nIndex == eTagIA5String || nIndex == eTagVisibleString;
    if (nIndex == eTagUTCTime || nIndex == eTagGeneralizedTime) {
        CStringValue value(nClass, nTag, pData, nSize);
        RUV::CDate date;
        char szDate[64];
        if (value.GetDate(date) && date.ToString(szDate, sizeof szDate, RUV::CDate::eDateSpaced)) {
            m_pOutput->FormatString("<%s>%s</%s>", szName, szDate, szName);
            return true;
        }
        bText = true;
    }
    m_pOutput->FormatString("<%s>", szName);
    if (bText) {
        if (nSize)
            m_pOutput->Write(static_cast<unsigned char const*>(pData), nSize);
    } else {
        HexDump(pData, nSize);
    }
    m_pOutput->FormatString("</%s>", szName);
    return true;
}

bool CToXMLConverter::OnBitStringValue(void const* pData, unsigned long nSize)
{
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("<%s>", g_szType[eTagBitString]);
    HexDump(pData, nSize);
    if (m_pOutput)
        m_pOutput->FormatString("</%s>", g_szType[eTagBitString]);
    return true;
}

bool CToXMLConverter::OnOctetStringValue(void const* pData, unsigned long nSize)
{
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("<%s>", g_szType[eTagOctetString]);
    ++m_nDepth;
    bool bShown = false;
    if (nSize && m_nDepth < kMaxDecodeDepth) {
        // Shown decoded only when it is exactly the DER of a value.
        CMessage message(pData, nSize);
        RUV::CObjectPtr<CDataValue> pValue = message.Decode();
        if (pValue) {
            CMessage encoded;
            if (encoded.Encode(pValue) && encoded.GetSize() == nSize &&
                std::memcmp(encoded.GetData(), pData, nSize) == 0) {
                pValue->Visit(this);
                bShown = true;
            }
        }
    }
    if (!bShown)
        HexLines(pData, nSize);
    --m_nDepth;
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("</%s>", g_szType[eTagOctetString]);
    return true;
}

bool CToXMLConverter::OnObjectIdentifier(int const* pArcs, int nCount)
{
    char szText[256];
    size_t n = 0;
    for (int i = 0; i < nCount && n < 255; ++i) {
        char szArc[16];
        int const nArc = std::snprintf(szArc, sizeof szArc, i ? ".%d" : "%d", pArcs[i]);
        for (int j = 0; j < nArc && n < 255; ++j)
            szText[n++] = szArc[j];
    }
    szText[n] = 0;
    NewLine();
    if (m_pOutput)
        m_pOutput->FormatString("<%s>%s</%s>", g_szType[eTagObjectIdentifier], szText, g_szType[eTagObjectIdentifier]);
    return true;
}

void CToXMLConverter::Children(TDataValueArray& children)
{
    ++m_nDepth;
    int const n = children.size();
    for (int i = 0; i < n; ++i) {
        CDataValue* pChild = children[i];
        if (!pChild || !pChild->Visit(this)) {
            if (m_pOutput)
                m_pOutput->WriteString("<NULL_PTR />");
        }
    }
    --m_nDepth;
}

bool CToXMLConverter::Struct(char const* szName, int nNumber, TDataValueArray& children)
{
    NewLine();
    if (m_pOutput) {
        if (nNumber >= 0)
            m_pOutput->FormatString("<%s_%d>", szName, nNumber);
        else
            m_pOutput->FormatString("<%s>", szName);
    }
    Children(children);
    NewLine();
    if (m_pOutput) {
        if (nNumber >= 0)
            m_pOutput->FormatString("</%s_%d>", szName, nNumber);
        else
            m_pOutput->FormatString("</%s>", szName);
    }
    return true;
}

bool CToXMLConverter::OnStructValue(int nClass, int nTag, TDataValueArray& children)
{
    if (nClass > 63 || static_cast<unsigned>(nTag) > 30)
        return Struct(g_szClass[(nClass >> 6) & 3], nTag, children);
    return Struct(g_szType[nTag], -1, children);
}

bool CToXMLConverter::OnSequence(TDataValueArray& children)
{
    return Struct(g_szType[eTagSequence], -1, children);
}

bool CToXMLConverter::OnSet(int nClass, int nTag, TDataValueArray& children)
{
    return OnStructValue(nClass, nTag, children);
}

bool CToXMLConverter::OnEncodedValue(void const* pData, unsigned long nSize)
{
    if (m_nDepth >= kMaxDecodeDepth)
        return false;
    CMessage message(pData, nSize);
    RUV::CObjectPtr<CDataValue> pValue = message.DecodeValue();
    if (!pValue)
        return false;
    return pValue->Visit(this);
}

} // namespace SIG
