// ToUnicode CMap streams of the fonts the creator makes: one bfrange entry per run of
// codes whose Unicode values follow them, runs and blocks kept inside one block of 256
// codes so that every reader takes the ranges as written.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdio>
#include <string>
#include <vector>

namespace PDF {

namespace {

// Codes are held in 16 bits.
constexpr int kMaxCodes = 65536;
constexpr int kMaxEntriesPerBlock = 100;
// The name's units converted; the rest is dropped.
constexpr int kMaxNameUnits = 127;

struct SRangeEntry {
    uint16_t nFirst;
    uint16_t nLast;
    uint16_t nUnicode;
};

// The name in PDFDocEncoding, "?" for a unit it has no byte for.
std::string EightBitName(unsigned short const* szName)
{
    std::string out;
    for (int i = 0; szName && szName[i] && i < kMaxNameUnits; ++i) {
        int const n = CEncoding::m_pdfdoc.Encode(szName[i]);
        out += n > 0 && n < 256 ? static_cast<char>(n) : '?';
    }
    return out;
}

// The text as the body of a literal string: a name with ")" or "\" must neither end the
// string early nor add entries of its own to the CMap.
std::string LiteralStringBody(std::string const& text)
{
    std::string out;
    char buf[8];
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c > 0x7E) {
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

CObjectPtr CCreator::CreateToUnicode(bool const* pUsed, int nCount, unsigned short const* pUnicodes,
                                     bool bTwoByteCodes, bool bHonourUsed, unsigned short const* szName)
{
    CCompliance const& compliance = GetCompliance();
    bool const bPDFARule = compliance.IsPDFA() && compliance.GetConformanceLevel() == CCompliance::eLevelU;
    return WriteToUnicodeStream(bHonourUsed ? pUsed : nullptr, nCount, pUnicodes, bTwoByteCodes, szName, bPDFARule);
}

CObjectPtr CCreator::WriteToUnicodeStream(bool const* pUsed, int nCount, unsigned short const* pUnicodes,
                                          bool bTwoByteCodes, unsigned short const* szName, bool bPDFARule)
{
    if (!pUnicodes || nCount < 1 || !GetFile())
        return CObjectPtr();
    // A larger count would not fit the codes of the code space line.
    if (nCount > (bTwoByteCodes ? kMaxCodes : 256))
        nCount = bTwoByteCodes ? kMaxCodes : 256;

    std::vector<SRangeEntry> entries;
    entries.reserve(static_cast<size_t>(nCount));
    bool bOpen = false;
    for (int j = 0; j < nCount; ++j) {
        unsigned u = pUnicodes[j];
        if (bPDFARule && (u == 0xFEFF || u == 0xFFFE))
            u = 0xE000 + static_cast<unsigned>(j % 6399);
        if ((pUsed && !pUsed[j]) || u == 0) {
            bOpen = false;
            continue;
        }
        if (bOpen && static_cast<int>(u) - j ==
                         static_cast<int>(entries.back().nUnicode) - static_cast<int>(entries.back().nFirst)) {
            entries.back().nLast = static_cast<uint16_t>(j);
        } else {
            entries.push_back({static_cast<uint16_t>(j), static_cast<uint16_t>(j), static_cast<uint16_t>(u)});
            bOpen = true;
        }
        bOpen = ((j + 1) >> 8) == (entries.back().nFirst >> 8);
    }
    if (entries.empty())
        return CObjectPtr();

    std::string const name = EightBitName(szName);
    char psName[256];
    CName::WritePSName(psName, sizeof psName, name.c_str());

    CObjectPtr const pStream = GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    if (!RUV::IsObjectAddress(pStream.get()))
        return CObjectPtr();
    bool bWritten = false;
    {
        CByteStreamPtr const pEncoder = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
        if (!pEncoder.IsValid())
            return CObjectPtr();
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pOut(new RUV::CBufferedOutputStream(pEncoder.get()));
        bool bOk = true;
        auto const line = [&](std::string const& text) {
            std::string const withEnd = text + "\n";
            auto const* p = reinterpret_cast<unsigned char const*>(withEnd.data());
            bOk = pOut->Write(p, withEnd.size()) == withEnd.size() && bOk;
        };
        char buf[256];
        line("/CIDInit /ProcSet findresource begin");
        line("12 dict begin");
        line("begincmap");
        line("/CIDSystemInfo << /Registry (" + LiteralStringBody(name) + ") /Ordering (UCS) /Supplement 0 >> def");
        line(std::string("/CMapName ") + psName + " def");
        line("/CMapType 2 def");
        line("1 begincodespacerange");
        std::snprintf(buf, sizeof buf, bTwoByteCodes ? "<%04X> <%04X>" : "<%02X> <%02X>", 0u,
                      static_cast<unsigned>(nCount - 1));
        line(buf);
        line("endcodespacerange");
        for (size_t i = 0; i < entries.size();) {
            size_t n = 1;
            while (i + n < entries.size() && n < kMaxEntriesPerBlock &&
                   (entries[i + n].nFirst >> 8) == (entries[i].nFirst >> 8))
                ++n;
            std::snprintf(buf, sizeof buf, "%d beginbfrange", static_cast<int>(n));
            line(buf);
            for (size_t k = i; k < i + n; ++k) {
                std::snprintf(buf, sizeof buf, bTwoByteCodes ? "<%04X> <%04X> <%04X>" : "<%02X> <%02X> <%04X>",
                              static_cast<unsigned>(entries[k].nFirst), static_cast<unsigned>(entries[k].nLast),
                              static_cast<unsigned>(entries[k].nUnicode));
                line(buf);
            }
            line("endbfrange");
            i += n;
        }
        line("endcmap CMapName");
        line("currentdict /CMap defineresource pop");
        line("end");
        line("end");
        bOk = pOut->Flush() && bOk;
        bWritten = bOk;
    }
    // Releasing the buffered stream and the encoder completed the stream.
    return bWritten ? pStream : CObjectPtr();
}

} // namespace PDF
