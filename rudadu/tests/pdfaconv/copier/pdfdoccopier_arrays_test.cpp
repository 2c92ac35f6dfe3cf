// Array rules on arrays.pdf of pdfdoccopier_annots_fixtures.py (pikepdf): page boxes read
// back by pdfinfo -box, destinations, colour-space arrays and optional-content arrays by
// pikepdf, the direct annotation made indirect, the oversized-page event, and our
// validator's page-box and annotation findings.
#include "pdfaconv/copier/pdfdoccopier_annots_testutil.h"

#include <gtest/gtest.h>

#include <string>

using namespace PDF;
using namespace pdfaannots;

TEST(PdfaArrays, BoxesDestinationsColourSpacesAndGroups)
{
    REQUIRE_ANNOT_PEERS();
    for (auto [target, tag] : {std::pair{ePDFA1b, "1b"}, std::pair{ePDFA2b, "2b"}}) {
        SCOPED_TRACE(tag);
        bool const b2 = target == ePDFA2b;
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "arrays.pdf", target, std::string("arrays-") + tag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");

        // Boxes: clamped to 14399.9 (the event only above 14400), at least 3, normalised,
        // an empty CropBox removed (poppler then shows the MediaBox).
        if (vorlex_test::HaveTool("pdfinfo")) {
            std::string const boxes =
                RunCommand("pdfinfo -box -f 1 -l 2 " + ShellQuote(out) + " 2>/dev/null | grep Box");
            EXPECT_EQ(boxes, "Page    1 MediaBox:      0.00     0.00 14399.90   500.00\n"
                             "Page    1 CropBox:       0.00     0.00 14399.90   500.00\n"
                             "Page    1 BleedBox:      0.00     0.00 14399.90   500.00\n"
                             "Page    1 TrimBox:       0.00     0.00     3.00     3.00\n"
                             "Page    1 ArtBox:        0.00     0.00 14399.90   500.00\n"
                             "Page    2 MediaBox:      0.00     0.00 14399.90   500.00\n"
                             "Page    2 CropBox:       0.00     0.00 14399.90   500.00\n"
                             "Page    2 BleedBox:      0.00     0.00 14399.90   500.00\n"
                             "Page    2 TrimBox:       0.00     0.00 14399.90   500.00\n"
                             "Page    2 ArtBox:        0.00     0.00   100.00   200.00\n");
        }
        EXPECT_EQ(Pike("print('/CropBox' in p.pages[0].obj)", out), "False\n");
        int nOversized = 0;
        for (std::size_t i = 0; i < converter.m_handed.size(); ++i)
            if (converter.m_handed[i] == "Reduced size of oversized page.") {
                ++nOversized;
                EXPECT_EQ(converter.m_pages[i], 1);
            }
        EXPECT_EQ(nOversized, 1);

        // Destinations: a page number past the end is the last page, kinds by the table,
        // parameters numbers or null; the direct annotation is an indirect object.
        std::string const dests = Pike(
            "pages = [pg.obj.objgen for pg in p.pages]\n"
            "for a in p.pages[1].obj.Annots:\n"
            "    d = a.get('/Dest')\n"
            "    s = [] if d is None else ['page%d' % (pages.index(d[0].objgen) + 1)] + "
            "[('null' if e is None else str(e)) for e in list(d)[1:]]\n"
            "    print(bytes(a.T).decode(), a.is_indirect, ' '.join(s))\n",
            out);
        EXPECT_EQ(dests, "dest0 True page2 /XYZ 0 792 0\n"
                         "dest1 True page1 /FitR 1 2 null null\n"
                         "dest2 True page2 /Fit\n"
                         "dest3 True page1 /XYZ null 700.5 null\n"
                         "dest4 True page2 /FitH null\n"
                         "direct True \n");

        // Colour spaces: abbreviations expanded, [/DeviceRGB] as a base is the name's copy.
        // The output intent the conversion gives the file is CMYK (the page paints
        // DeviceCMYK), so DeviceRGB is its substitute and DefaultRGB names it. From PDF/A-2
        // on one Separation per name (the first one's tint transform), and the DeviceN of
        // one spot colorant is completed from the Separation the colour preparation made
        // for it (a sampled function); the one without spot colorants loses its empty
        // attributes.
        std::string const spaces = Pike(
            "cs = p.pages[0].obj.Resources.ColorSpace\n"
            "def show(v):\n"
            "    if isinstance(v, pikepdf.Name): return str(v)\n"
            "    return ' '.join('fn' if isinstance(e, pikepdf.Dictionary) and '/FunctionType' in e else "
            "('dict:' + ','.join(sorted(e.keys())) if isinstance(e, pikepdf.Dictionary) else "
            "('[' + show(e) + ']' if isinstance(e, pikepdf.Array) else str(e) if not isinstance(e, pikepdf.String) "
            "else 'str')) for e in v)\n"
            "for k in sorted(cs.keys()):\n"
            "    print(k, show(cs[k]))\n"
            "print(cs.Sp1[3].objgen == cs.Sp2[3].objgen)\n"
            "if len(cs.Dn1) > 4:\n"
            "    s = cs.Dn1[4].Colorants.Lonely\n"
            "    print(str(s[0]), str(s[1]), str(s[2]), int(s[3].FunctionType), s[2] == cs.Dn1[2])\n",
            out);
        std::string const calRGB = "[/CalRGB dict:/Gamma,/Matrix,/WhitePoint]";
        EXPECT_EQ(spaces, std::string("/DefaultRGB /CalRGB dict:/Gamma,/Matrix,/WhitePoint\n") +
                              "/Dn1 /DeviceN [/Lonely] /DeviceCMYK fn" + (b2 ? " dict:/Colorants" : "") + "\n" +
                              "/Dn2 /DeviceN [/Cyan /Magenta] /DeviceCMYK fn" + (b2 ? "" : " dict:/Colorants") +
                              "\n"
                              "/IxArr /Indexed " + calRGB + " 1 str\n"
                              "/IxCMYK /Indexed /DeviceCMYK 0 str\n"
                              "/IxG /Indexed /DeviceGray 1 str\n"
                              "/IxRGB /Indexed " + calRGB + " 1 str\n"
                              "/Sp1 /Separation /Spot /DeviceCMYK fn\n"
                              "/Sp2 /Separation /Spot /DeviceCMYK fn\n" +
                              (b2 ? "True\n/Separation /Lonely /DeviceCMYK 0 True\n" : "False\n"));

        // Optional-content arrays point at the groups already copied (G1 with the page);
        // direct groups and names in Order go. PDF/A-1 copies them plainly.
        if (b2) {
            std::string const groups =
                Pike("d = p.Root.OCProperties.D\n"
                     "g = p.Root.OCProperties.OCGs\n"
                     "name = lambda e: bytes(e.Name).decode() if isinstance(e, pikepdf.Dictionary) else "
                     "('[' + ' '.join(name(x) for x in e) + ']' if isinstance(e, pikepdf.Array) else str(e))\n"
                     "print(name(d.ON), name(d.Order), d.ON[0].objgen == g[0].objgen)\n",
                     out);
            EXPECT_EQ(groups, "[one] [one [label one]] True\n");
        }
        EXPECT_EQ(RuleFindings(out, target), "") << out;
    }
}

namespace {

// A converter whose colour-space preparation leaves a Separation for /Lonely in the
// input's colorant dictionary, as the preparation does for colorants it found.
class CColorantConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    void PrepareColorSpaces() override
    {
        CTestConverter::PrepareColorSpaces();
        CObjectPtr const pSeparation(new CArrayObject());
        pSeparation->Add(CObjectPtr(new CNameObject("Separation")));
        pSeparation->Add(CObjectPtr(new CNameObject("Lonely")));
        pSeparation->Add(CObjectPtr(new CNameObject("DeviceGray")));
        CObjectPtr const pTint(new CDictionaryObject());
        pTint->AddEntry("FunctionType", CObjectPtr(new CIntegerObject(2)));
        CObjectPtr const pDomain(new CArrayObject());
        pDomain->Add(CObjectPtr(new CIntegerObject(0)));
        pDomain->Add(CObjectPtr(new CIntegerObject(1)));
        pTint->AddEntry("Domain", pDomain);
        pTint->AddEntry("N", CObjectPtr(new CIntegerObject(1)));
        pSeparation->Add(pTint);
        GetInputDocument()->GetColorants()->AddEntry("Lonely", pSeparation);
    }
};

// A converter whose colour-space preparation ends with no colorant definitions, as when
// it could not build a tint transform for any of them.
class CNoColorantsConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    void PrepareColorSpaces() override
    {
        CTestConverter::PrepareColorSpaces();
        GetInputDocument()->SetColorants(CObjectPtr(new CDictionaryObject()));
    }
};

} // namespace

TEST(PdfaArrays, DeviceNCompletedFromTheColorantDictionary)
{
    REQUIRE_ANNOT_PEERS();
    CCaptureHandler handler;
    CColorantConverter converter(&handler);
    std::string const out = Convert(converter, "arrays.pdf", ePDFA2b, "arrays-colorants-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    // The DeviceN stays and names its colorant's Separation; the process-only one is
    // left without attributes.
    std::string const facts = Pike("cs = p.pages[0].obj.Resources.ColorSpace\n"
                                   "d = cs.Dn1\n"
                                   "print(str(d[0]), len(d), sorted(d[4].Colorants.keys()), str(d[4].Colorants.Lonely[0]), "
                                   "str(d[4].Colorants.Lonely[2]), len(cs.Dn2))\n",
                                   out);
    EXPECT_EQ(facts, "/DeviceN 5 ['/Lonely'] /Separation /DeviceGray 4\n");
}

TEST(PdfaArrays, DeviceNOfOneUndescribedColorantBecomesASeparation)
{
    REQUIRE_ANNOT_PEERS();
    CCaptureHandler handler;
    CNoColorantsConverter converter(&handler);
    std::string const out = Convert(converter, "arrays.pdf", ePDFA2b, "arrays-nocolorants-2b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    // Nothing describes /Lonely: the DeviceN is a Separation of its alternate and tint
    // transform; the process-only one keeps no attributes.
    std::string const facts = Pike("cs = p.pages[0].obj.Resources.ColorSpace\n"
                                   "d = cs.Dn1\n"
                                   "print(str(d[0]), len(d), str(d[1]), str(d[2]), int(d[3].FunctionType), len(cs.Dn2))\n",
                                   out);
    EXPECT_EQ(facts, "/Separation 4 /Lonely /DeviceCMYK 2 4\n");
    EXPECT_EQ(RuleFindings(out, ePDFA2b), "") << out;
}
