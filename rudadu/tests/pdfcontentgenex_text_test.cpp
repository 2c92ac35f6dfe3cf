// Text showing of the resource-managing content generator: strings of codes and TJ
// arrays, UTF-16 text through simple, composite and vertical fonts with their fall-back
// characters and the notdef rule, runs over the sub-fonts of a compound font, measuring,
// and the tracked text matrix after every kind of string.
#include "pdfcontentgenex_testutil.h"

#include <rudadu/pdfencoding.h>
#include <rudadu/pdfscanner.h>

#include <cmath>
#include <cstdio>

using namespace PDF;
using namespace genextest;

namespace {

CObjectPtr SimpleFontDict(char const* szBase, CObjectPtr const& pEncoding = Name("WinAnsiEncoding"))
{
    CObjectPtr p = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name(szBase)}});
    if (pEncoding)
        p->AddEntry("Encoding", pEncoding);
    return p;
}

// CIDs 1 to 4 show U+4E2D, U+6587, "A" and " "; widths 500, 600, 700 and 250.
std::string const kToUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                               "/CMapName /Test-UCS def /CMapType 2 def\n"
                               "1 begincodespacerange <0000> <FFFF> endcodespacerange\n"
                               "4 beginbfchar <0001> <4E2D> <0002> <6587> <0003> <0041> <0004> <0020> endbfchar\n"
                               "endcmap CMapName currentdict /CMap defineresource pop end end\n";

CObjectPtr Type0FontDict(CNewDocument& d, char const* szEncoding)
{
    CObjectPtr const pDescendant =
        Dict({{"Type", Name("Font")},
              {"Subtype", Name("CIDFontType2")},
              {"BaseFont", Name("StandIn")},
              {"CIDSystemInfo", Dict({{"Registry", Str("Adobe")}, {"Ordering", Str("Identity")}, {"Supplement", Int(0)}})},
              {"DW", Int(1000)},
              {"W", Array({Int(1), Array({Int(500), Int(600), Int(700), Int(250)})})},
              {"CIDToGIDMap", Name("Identity")}});
    return Dict({{"Type", Name("Font")},
                 {"Subtype", Name("Type0")},
                 {"BaseFont", Name("StandIn")},
                 {"Encoding", Name(szEncoding)},
                 {"DescendantFonts", Array({pDescendant})},
                 {"ToUnicode", d.IndirectStream(kToUnicode)}});
}

} // namespace

TEST(ContentGeneratorText, Explore)
{
    CNewDocument d;
    CFont* pHelv = CFont::Create(&d.document, SimpleFontDict("Helvetica"));
    ASSERT_TRUE(pHelv);
    CFont* pType0 = CFont::Create(&d.document, Type0FontDict(d, "Identity-H"));
    ASSERT_TRUE(pType0);
    IToUnicode* pTU = pType0->GetToUnicode();
    std::printf("tu %p enc %p encode %d %d\n", (void*)pTU, (void*)pType0->GetEncoding(), pTU->Encode(0x4E2D), pTU->EncodeEx(0x41));
    unsigned short buf[4]; unsigned long nn = pTU->GetUnicodes(1, buf, 4);
    std::printf("unicodes of 1: %lu %x\n", nn, nn ? buf[0] : 0);
    CRun r(&d.document);
    r.gen.SetFont(pHelv);
    r.gen.SetFontSize(12);
    r.gen.SetTextPosition(10, 700);
    std::u16string const t = U(u"Hello \u4E2D!");
    bool b = r.gen.ShowText(P(t), nullptr, -1, true);
    std::printf("result %d e=%g\n", b, r.gen.GetState().m_textMatrix.e);
    r.gen.SetFont(pType0);
    std::u16string const c = U(u"\u4E2D\u6587 A\u00E9");
    b = r.gen.ShowText(P(c), nullptr, -1, true);
    std::printf("result %d e=%g\n", b, r.gen.GetState().m_textMatrix.e);
    std::printf("%s\n", r.Text().c_str());
}
