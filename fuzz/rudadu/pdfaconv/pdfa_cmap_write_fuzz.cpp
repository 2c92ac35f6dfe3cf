// The CMap streams of converted fonts over arbitrary range lists, names and
// CIDSystemInfo texts: the bytes give a name, a registry, an ordering, a supplement, a
// vertical flag and four range lists; the CMap is written by CreateEncoding (the
// registry and ordering through the font's descendant, so every byte reaches the
// PostScript strings), read back by our CMap parser, and must give every code of its
// CID ranges the same CID as the CMap it was written from.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/pdfafont/pdfconvfonts.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdffuzz_input.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <string>

namespace {

using namespace PDF;

class CFuzzConverter : public CConverter {
public:
    explicit CFuzzConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override { text.Clear(); }
};

struct CReader {
    uint8_t const* p;
    size_t n;
    int Byte() { return n ? (--n, *p++) : 0; }
    unsigned Word() { return (static_cast<unsigned>(Byte()) << 8) | static_cast<unsigned>(Byte()); }
    std::string Text()
    {
        size_t const nLength = std::min<size_t>(static_cast<size_t>(Byte()) * 2, n);
        std::string s(reinterpret_cast<char const*>(p), nLength);
        p += nLength;
        n -= nLength;
        return s;
    }
};

// A list of non-overlapping ranges (later ones win), sorted, one-byte codes below 256.
void ReadRanges(CReader& in, CCodeRanges& list, bool bOneByte)
{
    int const nCount = in.Byte();
    for (int i = 0; i < nCount && in.n >= 6; ++i) {
        unsigned nFirst = in.Word();
        unsigned nLast = in.Word();
        unsigned const nValue = in.Word();
        if (bOneByte) {
            nFirst &= 0xFF;
            nLast &= 0xFF;
        }
        if (nLast < nFirst)
            std::swap(nFirst, nLast);
        // The CID of the last code stays within 16 bits.
        if (nValue + (nLast - nFirst) > 0xFFFF)
            nLast = nFirst + (0xFFFF - nValue);
        list.Add(static_cast<uint16_t>(nFirst), static_cast<uint16_t>(nLast), static_cast<uint16_t>(nValue), true);
    }
    list.Simplify();
    // The merge continues a range across the 16-bit wrap (CID 65535 followed by CID 0);
    // such ranges name CIDs no CMap has, and a converted font never holds them.
    std::vector<CCodeRange>& entries = list.Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [](CCodeRange const& r) { return r.m_nValue + (r.m_nLast - r.m_nFirst) > 0xFFFE; }),
                  entries.end());
    list.Touch();
}

std::string Decoded(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[8192];
    for (;;) {
        uint64_t const n = pData ? pData->Read(buffer, sizeof buffer) : 0;
        if (n == 0)
            break;
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

CObjectPtr StringObject(std::string const& s)
{
    return CObjectPtr(new CStringObject(reinterpret_cast<unsigned char const*>(s.data()), static_cast<int>(s.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    CReader in{data, size};
    int const nFlags = in.Byte();
    std::string const name = in.Text();
    std::string const registry = in.Text();
    std::string const ordering = in.Text();
    int const nSupplement = in.Byte() - 128;
    CCodeRanges one;
    CCodeRanges two;
    CCodeRanges notdef1;
    CCodeRanges notdef2;
    ReadRanges(in, one, true);
    ReadRanges(in, two, false);
    ReadRanges(in, notdef1, true);
    ReadRanges(in, notdef2, false);

    RUV::CAPIErrorHandler handler;
    CFuzzConverter converter(&handler);
    RUV::CObjectPtr<RUV::CMemoryStream> const pOut(new RUV::CMemoryStream());
    pdffuzz::Check(converter.GetOutputDocument()->Create(CByteStreamPtr(pOut.get()), CTextString(), CTextString(), -1,
                                                         128, nullptr, nullptr, CString(), true));
    CEmbeddedCMapEncoding const cmap(one.GetData(), static_cast<int>(one.GetCount()), two.GetData(),
                                     static_cast<int>(two.GetCount()), notdef1.GetData(),
                                     static_cast<int>(notdef1.GetCount()), notdef2.GetData(),
                                     static_cast<int>(notdef2.GetCount()), name.c_str(), (nFlags & 1) != 0, "Japan1");

    // A Type 0 font whose descendant's CIDSystemInfo holds the texts.
    CObjectPtr const pInfo(new CDictionaryObject());
    pInfo->AddEntry("Registry", StringObject(registry));
    pInfo->AddEntry("Ordering", StringObject(ordering));
    pInfo->AddEntry("Supplement", CObjectPtr(new CIntegerObject(nSupplement)));
    CObjectPtr const pDescendant(new CDictionaryObject());
    pDescendant->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pDescendant->AddEntry("Subtype", CObjectPtr(new CNameObject("CIDFontType2")));
    pDescendant->AddEntry("CIDSystemInfo", pInfo);
    CObjectPtr const pDescendants(new CArrayObject());
    pDescendants->Add(pDescendant);
    CObjectPtr const pFontDict(new CDictionaryObject());
    pFontDict->AddEntry("Type", CObjectPtr(new CNameObject("Font")));
    pFontDict->AddEntry("Subtype", CObjectPtr(new CNameObject("Type0")));
    pFontDict->AddEntry("DescendantFonts", pDescendants);
    // The document keeps the font it makes.
    CFont* const pFont = CFont::Create(converter.GetOutputDocument(), pFontDict);

    CObjectPtr const pStream = converter.CreateEncoding(&cmap, (nFlags & 2) && pFont ? pFont : nullptr);
    pdffuzz::Check(RUV::IsObjectAddress(pStream.get()));
    std::string const text = Decoded(pStream);
    CEmbeddedCMapEncoding parsed{CObjectPtr()};
    RUV::CObjectPtr<RUV::CMemoryStream> const pText(
        new RUV::CMemoryStream(text.data(), static_cast<unsigned long>(text.size())));
    pText->Seek(0);
    pdffuzz::Check(parsed.CMap(pText.get(), nullptr));
    for (size_t i = 0; i < one.GetCount(); ++i)
        for (unsigned c = one[i].m_nFirst; c <= one[i].m_nLast; ++c)
            pdffuzz::Check(parsed.GetCID1(static_cast<unsigned short>(c)) ==
                           cmap.GetCID1(static_cast<unsigned short>(c)));
    for (size_t i = 0; i < two.GetCount(); ++i)
        for (unsigned c = two[i].m_nFirst; c <= two[i].m_nLast; ++c)
            pdffuzz::Check(parsed.GetCID2(static_cast<unsigned short>(c)) ==
                           cmap.GetCID2(static_cast<unsigned short>(c)));
    // Texts without zero bytes come back as they went in, unless cut to fit a line.
    if ((nFlags & 2) && pFont && registry.find('\0') == std::string::npos && registry.size() < 60)
        pdffuzz::Check(registry == parsed.GetRegistry());
    if ((nFlags & 2) && pFont && ordering.find('\0') == std::string::npos && ordering.size() < 60)
        pdffuzz::Check(ordering == parsed.GetOrderingText());
    converter.Close();
    return 0;
}
