// Annotation, form and signature rules on documents made at test time by
// pdfdoccopier_annots_fixtures.py (pikepdf, pdfsig): the outputs checked by qpdf --check,
// pikepdf facts (pdfdoccopier_annots_peer.py), pdftoppm renders against the input's,
// pdfsig and our validator.
#include "pdfaconv/copier/pdfdoccopier_annots_testutil.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

using namespace PDF;
using namespace pdfaannots;

namespace {

std::string Peer(std::string const& args)
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoccopier_annots_peer.py") +
                      " " + args + " 2>&1");
}

// The facts of each annotation by its name (pdfdoccopier_annots_peer.py facts).
std::map<std::string, std::string> Facts(std::string const& path)
{
    std::map<std::string, std::string> facts;
    std::istringstream lines(Peer("facts " + ShellQuote(path)));
    std::string line;
    while (std::getline(lines, line)) {
        std::size_t const at = line.find(" subtype=");
        if (at != std::string::npos)
            facts[line.substr(0, at)] = line.substr(at + 1);
    }
    return facts;
}

double Psnr(std::string const& a, std::string const& b)
{
    std::string const out = Peer("psnr " + ShellQuote(a) + " " + ShellQuote(b));
    char* pEnd = nullptr;
    double const d = std::strtod(out.c_str(), &pEnd);
    return pEnd == out.c_str() ? -1 : d;
}

// The keys of the first annotation of page 1 in the order the file stores them, read
// back by our own parser.
std::string KeysOfFirstAnnot(std::string const& path)
{
    RUV::CAPIErrorHandler handler;
    CDocument document(&handler);
    RUV::CObjectPtr<RUV::CFileStream> const pIn(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    if (!document.Open(pIn.get(), CTextString(), false))
        return "not opened";
    CObjectPtr const pPage = document.GetPage(1);
    CObjectPtr const pAnnot = pPage->GetEntry("Annots")->GetAt(0);
    std::string keys;
    for (int i = pAnnot->GetBegin(); i != pAnnot->GetEnd(); i = pAnnot->GetNext(i))
        keys += std::string(pAnnot->GetKey(i)) + " ";
    document.Close();
    return keys;
}

bool HaveRenderer()
{
    return vorlex_test::HaveTool("pdftoppm");
}

} // namespace

TEST(PdfaAnnots, SubtypesFlagsActionsAndAppearancesByPart)
{
    REQUIRE_ANNOT_PEERS();
    struct SCase {
        TPDFCompliance target;
        char const* szTag;
    };
    for (SCase const& c : {SCase{ePDFA1b, "1b"}, SCase{ePDFA2b, "2b"}, SCase{ePDFA3b, "3b"}}) {
        SCOPED_TRACE(c.szTag);
        bool const b1 = c.target == ePDFA1b;
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "annots.pdf", c.target, std::string("annots-") + c.szTag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        auto f = Facts(out);
        // Default flags and forced ones: Text gets 28 with or without F, others Print.
        EXPECT_EQ(f["text-noF"].substr(0, 15), "subtype=Text F=");
        EXPECT_NE(f["text-noF"].find("F=28 "), std::string::npos);
        EXPECT_NE(f["text-F1"].find("F=28 "), std::string::npos);
        // Opacity, blend mode and colours go for PDF/A-1 (no RGB output intent).
        std::string const& square = f["square-ap"];
        EXPECT_EQ(square.find(" CA") != std::string::npos, !b1) << square;
        EXPECT_EQ(square.find(" BM") != std::string::npos, !b1) << square;
        EXPECT_EQ(square.find(" C ") != std::string::npos || square.find(" C\n") != std::string::npos ||
                      square.find(" C IC") != std::string::npos,
                  !b1)
            << square;
        EXPECT_EQ(square.find(" IC") != std::string::npos, !b1) << square;
        EXPECT_NE(square.find("AP=stream BBox=0,0,100,50"), std::string::npos) << square;
        // Hidden and NoView annotations are shown empty, printable.
        for (char const* szName : {"square-hidden", "circle-noview"})
            EXPECT_NE(f[szName].find("F=4 indirect=True AP=stream:b'% Empty appearance\\n'"), std::string::npos)
                << szName << ": " << f[szName];
        EXPECT_NE(f["square-hidden"].find("BBox=220,600,320,650"), std::string::npos);
        // Prohibited subtypes become stamps with the fallback appearance; their media
        // keys go.
        for (char const* szName : {"movie", "screen", "3d"}) {
            EXPECT_EQ(f[szName].substr(0, 13), "subtype=Stamp") << szName;
            EXPECT_NE(f[szName].find("AP=stream:b' '"), std::string::npos) << f[szName];
            EXPECT_EQ(f[szName].find("Movie"), std::string::npos);
            EXPECT_EQ(f[szName].find("3DD"), std::string::npos);
        }
        // Polygons are kept from PDF/A-2 on, file attachments only while their file stays
        // (a text file stays in PDF/A-3 only).
        bool const b3 = c.target == ePDFA3b;
        EXPECT_EQ(f["polygon"].substr(0, 15), b1 ? "subtype=Stamp F" : "subtype=Polygon");
        EXPECT_EQ(f["attachment"].substr(0, 15), b3 ? "subtype=FileAtt" : "subtype=Stamp F");
        EXPECT_EQ(f["attachment"].find(" FS") != std::string::npos, b3);
        // A GoTo link ends with Dest; the URI link keeps its action; AA goes.
        EXPECT_NE(f["link-goto"].find("AP=- Dest=page,/Fit"), std::string::npos) << f["link-goto"];
        EXPECT_EQ(f["link-goto"].find(" A="), std::string::npos);
        EXPECT_NE(f["link-uri"].find("A=/URI"), std::string::npos);
        EXPECT_EQ(f["square-aa"].find(" AA"), std::string::npos);
        // The appearance of the state AS names; pop-ups get none.
        EXPECT_NE(f["square-states"].find("AP=stream BBox=0,0,20,20 AS=B"), std::string::npos) << f["square-states"];
        EXPECT_NE(f["popup"].find("AP=-"), std::string::npos);
        // Widgets: the action goes; buttons keep their states.
        EXPECT_EQ(f["name"].find(" A="), std::string::npos);
        EXPECT_NE(f["check"].find("AP=states:Off,Yes AS=Yes"), std::string::npos) << f["check"];
        EXPECT_NE(f["single"].find("AP=states:On AS=On"), std::string::npos) << f["single"];
        EXPECT_NE(f["p1.19"].find("AP=states:Off,r1 AS=r1"), std::string::npos) << f["p1.19"];

        auto const& m = converter.m_handed;
        EXPECT_EQ(CountOf(m, "Converted prohibited annotation type Movie to stamp."), 1);
        EXPECT_EQ(CountOf(m, "Converted prohibited annotation type Screen to stamp."), 1);
        EXPECT_EQ(CountOf(m, "Converted prohibited annotation type Polygon to stamp."), b1 ? 1 : 0);
        EXPECT_EQ(CountOf(m, "Converted file attachment annotation for 'att.txt' to stamp."), b3 ? 0 : 1);
        EXPECT_EQ(CountOf(m, "Removed additional actions."), 1);
        EXPECT_EQ(CountOf(m, "Removed URI action."), 1);
        EXPECT_EQ(CountOf(m, "Converted content to opaque because transparency blend mode had to be removed from "
                             "graphics state."),
                  b1 ? 1 : 0);
        EXPECT_EQ(CountOf(m, "Converted content to opaque because transparency constant alpha value had to be "
                             "removed from graphics state."),
                  b1 ? 1 : 0);
        // The movie had no appearance the validation could make.
        EXPECT_EQ(CountOf(m, "Changed appearance of movie annotation because the missing appearance could not be "
                             "generated."),
                  1);
        // Movie is multimedia, Screen an annotation: both print as actions.
        EXPECT_NE(handler.m_printed.find("- Action: Converted prohibited annotation type Movie to stamp."),
                  std::string::npos);
        // For PDF/A-3 the kept attachment's AFRelationship and its stream's Subtype are
        // the embedded-file rules' (issue 117).
        if (c.target != ePDFA3b) {
            EXPECT_EQ(RuleFindings(out, c.target), "") << out;
        }
    }
}

TEST(PdfaAnnots, OpacityEventsOnlyInsideTheBounds)
{
    REQUIRE_ANNOT_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "ca_only.pdf", ePDFA1b, "ca-only-1b.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    // CA 1.0, CA 0 and BM /Normal go without an event.
    for (auto const& m : converter.m_handed)
        EXPECT_EQ(m.find("transparency"), std::string::npos) << m;
    std::string const keys = Pike("print(sorted(k for a in p.pages[0].obj.Annots for k in a.keys() "
                                  "if k in ('/CA', '/BM')))",
                                  out);
    EXPECT_EQ(keys, "[]\n");
}

TEST(PdfaAnnots, AppearancesRenderAsTheInput)
{
    REQUIRE_ANNOT_PEERS();
    if (!HaveRenderer())
        GTEST_SKIP() << "needs pdftoppm";
    std::string const input = AnnotFixtures() + "/render.pdf";
    for (auto [target, tag] : {std::pair{ePDFA1b, "1b"}, std::pair{ePDFA2b, "2b"}}) {
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, "render.pdf", target, std::string("render-") + tag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_GE(Psnr(input, out), 35.0) << tag;
        EXPECT_EQ(RuleFindings(out, target), "") << out;
    }
}

TEST(PdfaForms, FormDictionaryKeysAndFields)
{
    REQUIRE_ANNOT_PEERS();
    struct SCase {
        char const* szName;
        int nXfaEvents;
    };
    for (SCase const& c : {SCase{"forms.pdf", 1}, SCase{"forms_xfa_string.pdf", 0}, SCase{"forms_fields_dict.pdf", 0}}) {
        SCOPED_TRACE(c.szName);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = Convert(converter, c.szName, ePDFA2b, std::string("2b-") + c.szName);
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        std::string const facts = Pike("a = p.Root.AcroForm\n"
                                       "print(sorted(k for k in a.keys() if k in ('/NeedAppearances', '/XFA', "
                                       "'/SigFlags', '/CO')), isinstance(a.Fields, pikepdf.Array), len(a.Fields))",
                                       out);
        // Fields given as a dictionary become an empty array (the widget still on
        // its page is listed again by the catalog's field list where it has one).
        EXPECT_EQ(facts.substr(0, 8), "[] True ") << facts;
        EXPECT_EQ(CountOf(converter.m_handed, "Removed XML Forms Architecture (XFA) data."), c.nXfaEvents);
        EXPECT_EQ(RuleFindings(out, ePDFA2b), "") << out;
    }
}

TEST(PdfaSignatures, SignedWidgetDroppedOrStampedWithItsLook)
{
    REQUIRE_ANNOT_PEERS();
    std::string const input = AnnotFixtures() + "/signed.pdf";
    if (vorlex_test::ReadFile(input).empty() || !vorlex_test::HaveTool("pdfsig"))
        GTEST_SKIP() << "needs openssl, certutil, pk12util and pdfsig to sign the input";
    for (bool bStamp : {false, true}) {
        for (auto [target, tag] : {std::pair{ePDFA1b, "1b"}, std::pair{ePDFA2b, "2b"}}) {
            SCOPED_TRACE(std::string(tag) + (bStamp ? " stamp" : " drop"));
            CCaptureHandler handler;
            CTestConverter converter(&handler);
            converter.m_bStampSignedWidgets = bStamp;
            std::string const out =
                Convert(converter, "signed.pdf", target, std::string("signed-") + tag + (bStamp ? "-s" : "") + ".pdf");
            ASSERT_FALSE(out.empty()) << handler.m_printed;
            EXPECT_EQ(QpdfCheck(out), "");
            // No signature reaches the output, and the field list has no signed field.
            EXPECT_NE(RunCommand("pdfsig " + ShellQuote(out) + " 2>&1").find("does not contain any signatures"),
                      std::string::npos);
            std::string const facts =
                Pike("a = p.pages[0].obj.get('/Annots')\n"
                     "print(len(p.Root.AcroForm.Fields) if '/AcroForm' in p.Root else '-', "
                     "'-' if a is None else len(a))\n"
                     "if a is not None:\n"
                     "    s = a[0]\n"
                     "    print(s.Subtype, int(s.F), bytes(s.Subj).decode(), len(str(s.NM)))\n",
                     out);
            if (!bStamp) {
                EXPECT_EQ(facts, "0 -\n");
                continue;
            }
            EXPECT_EQ(facts, "0 1\n"
                             "/Stamp 132 Visual appearance of document signature of \"Annotation Test Signer\" 36\n");
            EXPECT_EQ(KeysOfFirstAnnot(out), "Type Subtype Rect NM P Subj F AP ");
            if (HaveRenderer()) {
                EXPECT_GE(Psnr(input, out), 35.0);
            }
            EXPECT_EQ(RuleFindings(out, target), "") << out;
        }
    }
}

namespace {

// Asks the form rules' entry filter directly, as the rule frame would.
class CFilterConverter : public CTestConverter {
public:
    using CTestConverter::CTestConverter;
    bool Keeps(TPDFCompliance target, TKind kind, char const* szKey)
    {
        m_compliance = target;
        SDictionaryCopy copy;
        copy.pInput = CObjectPtr(new CDictionaryObject());
        copy.kind = kind;
        return FilterFormEntry(copy, szKey, CObjectPtr(new CIntegerObject(1)));
    }
};

} // namespace

TEST(PdfaForms, PermissionsAndCertificationReferenceKeysByPart)
{
    CCaptureHandler handler;
    CFilterConverter converter(&handler);
    struct SCase {
        TKind kind;
        char const* szKey;
        bool bPart1;
        bool bPart2;
    };
    SCase const cases[] = {
        {g_aPerms, "UR", true, false},
        {g_aPerms, "UR3", true, true},
        {g_aPerms, "DocMDP", true, true},
        {g_aPerms, "Other", true, false},
        {g_aDocMDPSigRef, "DigestLocation", true, false},
        {g_aDocMDPSigRef, "DigestMethod", true, false},
        {g_aDocMDPSigRef, "DigestValue", true, false},
        {g_aDocMDPSigRef, "TransformMethod", true, true},
        {g_aAcroForm, "NeedAppearances", false, false},
        {g_aAcroForm, "SigFlags", false, false},
        {g_aAcroForm, "CO", false, false},
        {g_aAcroForm, "DR", true, true},
        {g_aFormField, "AA", false, false},
        {g_aFormField, "T", true, true},
    };
    for (SCase const& c : cases) {
        EXPECT_EQ(converter.Keeps(ePDFA1b, c.kind, c.szKey), c.bPart1) << c.szKey;
        EXPECT_EQ(converter.Keeps(ePDFA2b, c.kind, c.szKey), c.bPart2) << c.szKey;
        EXPECT_EQ(converter.Keeps(ePDFA3u, c.kind, c.szKey), c.bPart2) << c.szKey;
    }
}

TEST(PdfaSignatures, HiddenFlatAndUnsignedWidgetsWhenStamping)
{
    REQUIRE_ANNOT_PEERS();
    for (bool bStamp : {false, true}) {
        SCOPED_TRACE(bStamp ? "stamp" : "drop");
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        converter.m_bStampSignedWidgets = bStamp;
        std::string const out =
            Convert(converter, "sig_cases.pdf", ePDFA2b, std::string("sig-cases") + (bStamp ? "-s" : "") + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        auto f = Facts(out);
        // The unsigned one is an ordinary widget and stays in the field list.
        EXPECT_EQ(f["unsigned"].substr(0, 19), "subtype=Widget F=4 ") << f["unsigned"];
        EXPECT_EQ(f.count("hidden") + f.count("flat") + f.count("visible"), 0u);
        std::string const rest = Pike("print(len(p.Root.AcroForm.Fields), len(p.pages[0].obj.Annots))\n"
                                      "for a in p.pages[0].obj.Annots:\n"
                                      "    if a.Subtype == Name.Stamp:\n"
                                      "        print(str(a.NM), a.get('/StructParent'), int(a.F), a.Rect == pikepdf.Array([200, "
                                      "100, 300, 130]))\n",
                                      out);
        // Stamping keeps only the visible signed one, with its own NM and StructParent;
        // the field list never holds a signed field.
        // (StructParent only while the structure is kept: this untagged input loses it.)
        std::string const structParent = converter.m_bRemoveStructure ? "None" : "7";
        EXPECT_EQ(rest, bStamp ? "1 2\nmy-name " + structParent + " 132 True\n" : "1 1\n");
    }
}

TEST(PdfaAnnots, ColoursKeptForPdfA1WithAnRgbOutputIntent)
{
    REQUIRE_ANNOT_PEERS();
    std::string const profile = "/usr/share/color/icc/sRGB.icc";
    if (vorlex_test::ReadFile(profile).empty())
        GTEST_SKIP() << "needs " << profile;
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    converter.SetOutputIntentProfile(profile.c_str());
    std::string const out = Convert(converter, "annots.pdf", ePDFA1b, "annots-1b-rgb.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    std::string const square = Facts(out)["square-ap"];
    EXPECT_NE(square.find(" C IC"), std::string::npos) << square;
    EXPECT_EQ(square.find(" CA"), std::string::npos) << square;
}

TEST(PdfaAnnots, PlainPdfTargetKeepsAppearances)
{
    REQUIRE_ANNOT_PEERS();
    CCaptureHandler handler;
    CTestConverter converter(&handler);
    std::string const out = Convert(converter, "annots.pdf", ePDF17, "annots-pdf17.pdf");
    ASSERT_FALSE(out.empty()) << handler.m_printed;
    EXPECT_EQ(QpdfCheck(out), "");
    auto f = Facts(out);
    // Appearances are kept whole (states included), each stream converted; hidden
    // annotations are shown empty and stamps take the rules' rebuild (the fallback).
    EXPECT_NE(f["square-ap"].find("AP=stream BBox=0,0,100,50"), std::string::npos) << f["square-ap"];
    EXPECT_NE(f["square-states"].find("AP=states:A,B AS=B"), std::string::npos) << f["square-states"];
    EXPECT_NE(f["check"].find("AP=states:Off,Yes AS=Yes"), std::string::npos) << f["check"];
    EXPECT_NE(f["square-hidden"].find("F=4 indirect=True AP=stream:b'% Empty appearance\\n'"), std::string::npos)
        << f["square-hidden"];
    EXPECT_NE(f["movie"].find("subtype=Stamp F=4 indirect=True AP=stream:b' '"), std::string::npos) << f["movie"];
    if (HaveRenderer()) {
        CCaptureHandler renderHandler;
        CTestConverter renderConverter(&renderHandler);
        std::string const rendered = Convert(renderConverter, "render.pdf", ePDF17, "render-pdf17.pdf");
        ASSERT_FALSE(rendered.empty()) << renderHandler.m_printed;
        EXPECT_GE(Psnr(AnnotFixtures() + "/render.pdf", rendered), 35.0);
    }
}

// A file attachment keeps its subtype only with a file spec the output holds: without
// one (none in the input, one naming no file, a value of another kind) it becomes a stamp
// with the annotation event (the file event when it had a file spec), as one whose
// embedded file is removed does; a file spec given as a string stays. The stamp shows the
// same appearance. Peers: pikepdf (attachments.pdf of pdfdoccopier_links_fixtures.py),
// mutool draw renders equal to the input's, qpdf --check and the whole validator.
TEST(PdfaAnnots, AttachmentsWithoutAFileSpecBecomeStamps)
{
    REQUIRE_ANNOT_PEERS();
    ASSERT_FALSE(LinksFixtures().empty());
    struct SCase {
        TPDFCompliance target;
        char const* szTag;
        char const* szFacts;
        int nAnnotationEvents;
        int nFileEvents;
    };
    SCase const cases[] = {
        {ePDFA1b, "1b",
         "no-fs /Stamp - - -\nuf-only /Stamp - - -\nstring-fs /Stamp - - -\nkept /Stamp - - -\n"
         "number-fs /Stamp - - -\n",
         1, 3},
        // PDF/A-2 removes the text files, so "kept" goes too.
        {ePDFA2b, "2b",
         "no-fs /Stamp - - -\nuf-only /Stamp - - -\nstring-fs /FileAttachment - - FS=outside.txt\n"
         "kept /Stamp - - -\nnumber-fs /Stamp - - -\n",
         1, 2},
        {ePDFA3b, "3b",
         "no-fs /Stamp - - -\nuf-only /Stamp - - -\nstring-fs /FileAttachment - - FS=outside.txt\n"
         "kept /FileAttachment - - FS=kept.txt\nnumber-fs /Stamp - - -\n",
         1, 1},
    };
    std::string const input = LinksFixtures() + "/attachments.pdf";
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szTag);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = ConvertFile(converter, input, c.target, std::string("attachments-") + c.szTag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(LinkFacts(out), c.szFacts);
        auto const& m = converter.m_handed;
        // Events of one message on one page are one event.
        EXPECT_EQ(CountOf(m, "Converted prohibited annotation type FileAttachment to stamp."), c.nAnnotationEvents);
        int nFiles = 0;
        for (auto const& message : m)
            nFiles += message.rfind("Converted file attachment annotation for '", 0) == 0;
        EXPECT_EQ(nFiles, c.nFileEvents) << handler.m_printed;
        // mupdf draws every attachment of the input by its appearance (poppler leaves out
        // those without a file spec): the stamps look the same.
        if (vorlex_test::HaveTool("mutool")) {
            std::string const a = Scratch(std::string("attachments-in-") + c.szTag + ".pnm");
            std::string const b = Scratch(std::string("attachments-out-") + c.szTag + ".pnm");
            RunCommand("mutool draw -q -r 96 -F pnm -o " + ShellQuote(a) + " " + ShellQuote(input) + " 2>/dev/null");
            RunCommand("mutool draw -q -r 96 -F pnm -o " + ShellQuote(b) + " " + ShellQuote(out) + " 2>/dev/null");
            EXPECT_FALSE(vorlex_test::ReadFile(a).empty());
            EXPECT_EQ(vorlex_test::ReadFile(a), vorlex_test::ReadFile(b));
        }
        EXPECT_EQ(AllFindings(out, c.target), "") << out;
    }
}

// A link with both Dest and A keeps the destination, as the link model reads it: a GoTo
// action takes the link's destination, any other action goes with its event. Peers:
// pikepdf (dest_and_action.pdf of pdfdoccopier_links_fixtures.py), qpdf --check and the
// whole validator (no inconsistent-keys finding).
TEST(PdfaAnnots, DestinationAndActionKeepTheDestination)
{
    REQUIRE_ANNOT_PEERS();
    ASSERT_FALSE(LinksFixtures().empty());
    for (auto [target, tag] : {std::pair{ePDFA1b, "1b"}, std::pair{ePDFA2b, "2b"}, std::pair{ePDFA3b, "3b"}}) {
        SCOPED_TRACE(tag);
        CCaptureHandler handler;
        CTestConverter converter(&handler);
        std::string const out = ConvertFile(converter, LinksFixtures() + "/dest_and_action.pdf", target,
                                            std::string("dest-and-action-") + tag + ".pdf");
        ASSERT_FALSE(out.empty()) << handler.m_printed;
        EXPECT_EQ(QpdfCheck(out), "");
        EXPECT_EQ(LinkFacts(out), "uri /Link - Dest=(somewhere) -\n"
                                  "script /Link - Dest=page1 -\n"
                                  "goto /Link - Dest=(somewhere) -\n"
                                  "named /Link - Dest=page1 -\n"
                                  "dest-only /Link - Dest=page1 -\n");
        auto const& m = converter.m_handed;
        EXPECT_EQ(CountOf(m, "Removed URI action."), 1);
        EXPECT_EQ(CountOf(m, "Removed Named action."), 1);
        EXPECT_EQ(CountOf(m, "Removed JavaScript action."), 1);
        EXPECT_EQ(AllFindings(out, target), "") << out;
    }
}
