// The annotation and action checks of the PDF/A validator on documents made per rule by
// pdfvalidator_annot_fixtures.py (pikepdf, checked by qpdf): the codes each must yield by
// part, the categories of the subtype findings, the signed flag, a Next loop that ends,
// the flags and appearance keys qpdf --json reads from the fixtures, appearances placed on
// the rectangle (seen through the profile's resolution limits), the appearance pass of
// prepare to convert, additional actions and chains, the profile's lists, and
// ghostscript's PDF/A-2 output.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace PDF;
using pdfawalk::CWalkSetup;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// 0x00418604 is left out: the fixtures have no metadata, which gives it too.
std::vector<TPDFErrorCode> const c_codes = {0x00418609u, 0x00418607u, 0x00418608u, 0x03418615u, 0x80410604u,
                                            0x0041860Cu, 0x03418614u, 0x00418621u, 0x03418516u, 0x03428609u,
                                            0x8341060Fu};

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-annot-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_annot_fixtures.py") +
                   " " + ShellQuote(folder));
        return folder;
    }();
    return dir;
}

#define SKIP_WITHOUT_FIXTURES()                                                                                 \
    if (!HavePikepdf() || !vorlex_test::HaveTool("qpdf") ||                                                     \
        vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())                                         \
    GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf), qpdf and the sRGB profile of "    \
                    "icc-profiles-free in /usr/share/color/icc"

std::string Bytes(std::string const& file)
{
    return vorlex_test::ReadFile(Fixtures() + "/" + file);
}

} // namespace

TEST(PdfValidatorAnnot, RulesOnFixtures)
{
    SKIP_WITHOUT_FIXTURES();
    struct SCase {
        char const* szFile;
        TPDFCompliance compliance;
        std::map<TPDFErrorCode, int> expected;
        bool bFlagsMissing = false;
    } const cases[] = {
        {"text_ok.pdf", ePDFA1b, {}},
        {"text_ok.pdf", ePDFA2b, {}},
        {"text_noflags.pdf", ePDFA2b, {}, true},
        {"text_hidden.pdf", ePDFA2b, {{0x00418607u, 3}}},
        {"text_noprint.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"text_toggle.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"text_toggle.pdf", ePDFA1b, {}},
        {"text_ca.pdf", ePDFA1b, {{0x00418607u, 1}}},
        {"text_ca.pdf", ePDFA2b, {}},
        // C against an RGB output intent passes.
        {"text_colour.pdf", ePDFA1b, {}},
        {"text_ap_dr.pdf", ePDFA2b, {{0x00418608u, 2}}},
        {"text_noap.pdf", ePDFA2b, {{0x03418615u, 1}}},
        {"text_noap.pdf", ePDFA1b, {}},
        {"text_noap_point.pdf", ePDFA2b, {}},
        {"link_noap.pdf", ePDFA2b, {}},
        {"popup_noflags.pdf", ePDFA2b, {}},
        {"popup_noflags.pdf", ePDFA1b, {}, true},
        {"polygon.pdf", ePDFA1b, {{0x00418609u, 1}}},
        {"polygon.pdf", ePDFA2b, {}},
        {"movie.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"screen.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"fileattachment.pdf", ePDFA1b, {{0x00418609u, 1}}},
        {"link_dest_and_action.pdf", ePDFA2b, {{0x0041860Cu, 1}}},
        {"link_javascript.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"link_javascript.pdf", ePDF17, {}},
        {"link_named.pdf", ePDFA2b, {{0x00418607u, 1}}},
        {"link_named_ok.pdf", ePDFA2b, {}},
        {"link_trans.pdf", ePDFA1b, {}},
        {"link_trans.pdf", ePDFA2b, {{0x00418609u, 1}}},
        {"link_goto_nod.pdf", ePDFA2b, {{0x80410604u, 1}}},
        // Remote destinations name pages by number; a local one needs a page object.
        {"link_gotor.pdf", ePDFA2b, {}},
        {"link_gotoe.pdf", ePDFA2b, {}},
        {"link_goto_number.pdf", ePDFA2b, {{0x8341060Fu, 1}}},
        // Launch and Hide, each once: the chain ends where it comes back.
        {"link_next_loop.pdf", ePDFA2b, {{0x00418609u, 2}}},
        {"widgets.pdf", ePDFA2b, {}},
        {"button_nostates.pdf", ePDFA2b, {{0x00418621u, 1}}},
    };
    for (auto const& c : cases) {
        CWalkSetup setup(Bytes(c.szFile));
        setup.Run(c.compliance);
        std::map<TPDFErrorCode, int> got;
        for (TPDFErrorCode code : c_codes)
            if (int const n = setup.m_validator.Count(code))
                got[code] = n;
        EXPECT_EQ(got, c.expected) << c.szFile << " as 0x" << std::hex << c.compliance << "\n"
                                   << setup.m_validator.Dump();
        EXPECT_EQ(setup.m_validator.RecordOf("The key F is required but missing.") != nullptr, c.bFlagsMissing)
            << c.szFile;
    }
}

TEST(PdfValidatorAnnot, CategoriesSignedFlagAndQpdfJson)
{
    SKIP_WITHOUT_FIXTURES();
    for (auto const& [szFile, nCategory] : {std::pair{"movie.pdf", 0x1000u}, std::pair{"screen.pdf", 0x800u}}) {
        CWalkSetup setup(Bytes(szFile));
        setup.Run(ePDFA2b);
        auto const* pRecord = setup.m_validator.Record(0x00418609u);
        ASSERT_NE(pRecord, nullptr) << szFile;
        EXPECT_EQ(pRecord->m_nCategory, nCategory) << szFile;
    }
    {
        CWalkSetup setup(Bytes("fileattachment.pdf"));
        setup.Run(ePDFA1b);
        EXPECT_EQ(setup.m_validator.Record(0x00418609u)->m_nCategory, 0x80u);
    }
    {
        CWalkSetup setup(Bytes("widgets.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_TRUE(setup.m_validator.GetSigned());
        CWalkSetup plain(Bytes("button_nostates.pdf"));
        plain.Run(ePDFA2b);
        EXPECT_FALSE(plain.m_validator.GetSigned());
    }
    {
        CWalkSetup setup(Bytes("text_hidden.pdf"));
        setup.Run(ePDFA2b);
        EXPECT_NE(setup.m_validator.RecordOf("The value of the key F is 'Hidden' but must be 'Not Hidden'."), nullptr)
            << setup.m_validator.Dump();
    }
    // qpdf reads the flags and appearance keys the cases stand on.
    std::string const json = RunCommand("qpdf --json " + ShellQuote(Fixtures() + "/text_ap_dr.pdf"));
    EXPECT_NE(json.find("\"/D\""), std::string::npos);
    EXPECT_NE(json.find("\"/R\""), std::string::npos);
    std::string const flags = RunCommand("qpdf --json " + ShellQuote(Fixtures() + "/text_hidden.pdf"));
    EXPECT_NE(flags.find("\"/F\": 39"), std::string::npos);
}

namespace {

// The walk validator with the additional-actions check of the validator itself, the
// types of the actions in the order they are checked, and the profile and prepare to
// convert set per case.
class CAnnotValidator : public pdfawalk::CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    bool OnAdditionalAction(CObjectPtr const& p) override { return CValidator::OnAdditionalAction(p); }
    bool OnAction(CObjectPtr const& p) override
    {
        CObjectPtr const pS = Present(p) ? p->GetEntry("S") : CObjectPtr();
        m_actions.push_back(Present(pS) && pS->IsName() ? pS->GetName() : "");
        return CValidator::OnAction(p);
    }
    // The starting CTM of each form painted for an appearance.
    bool OnXObject(CObjectPtr const& p) override
    {
        if (Present(GetCurrentAnnot()) && GetContentContext() && p->GetEntry("Subtype")->NameIs("Form"))
            m_appearanceCTMs.push_back(GetContentContext()->m_InitialState.m_ctm);
        return CValidator::OnXObject(p);
    }
    std::vector<std::string> m_actions;
    std::vector<RUV::CTransformMatrix> m_appearanceCTMs;
};

struct CAnnotSetup {
    explicit CAnnotSetup(std::string const& file, bool bPrepare = false, std::string const& profile = "")
        : m_bytes(Bytes(file)), m_pStream(pdfawalk::MemoryOf(m_bytes)), m_document(&m_handler)
    {
        m_validator.SetPrepareToConvert(bPrepare);
        if (!profile.empty())
            m_bProfile = m_validator.SetProfile(pdfawalk::MemoryOf(profile));
    }
    void Run(TPDFCompliance compliance)
    {
        ASSERT_TRUE(m_validator.Open(m_pStream.get(), CTextString(""), compliance));
        m_validator.Validate();
    }
    // The first annotation of the first page in the document in memory.
    CObjectPtr FirstAnnot()
    {
        CObjectPtr const pPage = m_document.GetPage(1);
        return pPage ? pPage->GetEntry("Annots")->GetAt(0) : CObjectPtr();
    }
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    CAnnotValidator m_validator{&m_document};
    bool m_bProfile = true;
};

std::string const c_dpiProfile = "[Graphics]\nImageMinDPI=250\nImageMaxDPI=350\n";

} // namespace

TEST(PdfValidatorAnnot, AppearancesArePlacedOnTheRectangle)
{
    SKIP_WITHOUT_FIXTURES();
    // The profile's resolution limits see the image of the appearance as the page shows
    // it: 300 dpi unless the rectangle is half as wide (600 dpi). Without the placement
    // the image would be one unit wide; with the stream's Matrix applied twice, 150 dpi.
    // Under prepare to convert the page's appearance pass checks them, once.
    struct SCase {
        char const* szFile;
        bool bPrepare;
        int nMax;
    } const cases[] = {
        {"ap_placed.pdf", false, 0},       {"ap_placed_matrix.pdf", false, 0}, {"ap_placed_small.pdf", false, 1},
        {"ap_placed.pdf", true, 0},        {"ap_placed_matrix.pdf", true, 0},  {"ap_placed_small.pdf", true, 1},
    };
    for (auto const& c : cases) {
        CAnnotSetup setup(c.szFile, c.bPrepare, c_dpiProfile);
        ASSERT_TRUE(setup.m_bProfile);
        setup.Run(ePDFA2b);
        auto const& v = setup.m_validator;
        EXPECT_EQ(v.Count(0x83510204u), c.nMax) << c.szFile << " prepare " << c.bPrepare << "\n" << v.Dump();
        EXPECT_EQ(v.Count(0x83510205u), 0) << c.szFile << " prepare " << c.bPrepare << "\n" << v.Dump();
        EXPECT_EQ(v.Count(0x03418615u), 0) << c.szFile;
    }
    CAnnotSetup small("ap_placed_small.pdf", false, c_dpiProfile);
    small.Run(ePDFA2b);
    auto const* pRecord = small.m_validator.Record(0x83510204u);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_NE(vorlex_test::A(pRecord->m_szMessage).find("is 600 DPI"), std::string::npos) << small.m_validator.Dump();
}

TEST(PdfValidatorAnnot, AppearancePassOfLinksAloneFindsWhatAnnotationObjectsFind)
{
    SKIP_WITHOUT_FIXTURES();
    // A page of nothing but links is checked on its dictionaries; one the document holds a
    // page object for, or one with other annotations too, through annotation objects. Both
    // find the same, in the same order, and leave the dictionaries as they were.
    for (char const* szFile : {"ap_placed_small_links.pdf", "ap_placed_small_mixed.pdf", "ap_placed_small.pdf"}) {
        std::string dumps[2];
        int counts[2] = {};
        for (bool const bPageObject : {false, true}) {
            CAnnotSetup setup(szFile, true, c_dpiProfile);
            ASSERT_TRUE(setup.m_bProfile);
            ASSERT_TRUE(setup.m_validator.Open(setup.m_pStream.get(), CTextString(""), ePDFA2b));
            if (bPageObject) {
                CObjectPtr const pPage = setup.m_document.GetPage(1);
                ASSERT_TRUE(pPage) << szFile;
            }
            setup.m_validator.Validate();
            dumps[bPageObject] = setup.m_validator.Dump();
            counts[bPageObject] = setup.m_validator.Count(0x83510204u);
            CObjectPtr const pAnnots = setup.m_document.GetPage(1)->GetEntry("Annots");
            for (int i = 0; i < pAnnots->GetSize(); ++i)
                EXPECT_FALSE(pAnnots->GetAt(i)->IsDirty()) << szFile << " " << i;
        }
        EXPECT_GE(counts[0], 1) << szFile << "\n" << dumps[0];
        EXPECT_EQ(counts[0], counts[1]) << szFile;
        EXPECT_EQ(dumps[0], dumps[1]) << szFile;
    }
}

TEST(PdfValidatorAnnot, AppearanceStateMapsTheBoxOntoTheRectangle)
{
    SKIP_WITHOUT_FIXTURES();
    // The state the form check starts from: the box onto Rect, before the stream's own
    // Matrix (which the form check applies). NoRotate on a page turned by 90 turns the
    // form about the rectangle's upper-left corner (20, 164).
    struct SCase {
        char const* szFile;
        RUV::CTransformMatrix ctm;
    } const cases[] = {
        {"ap_placed.pdf", {72, 0, 0, 72, 20, 20}},
        {"ap_placed_matrix.pdf", {72, 0, 0, 72, 20, 20}},
        {"ap_placed_small.pdf", {36, 0, 0, 36, 20, 20}},
        {"ap_placed_upright.pdf", {72, 0, 0, 72, 20, 20}},
        {"ap_placed_turned.pdf", {0, 72, -72, 0, 164, 164}},
    };
    for (auto const& c : cases) {
        for (bool const bPrepare : {false, true}) {
            CAnnotSetup setup(c.szFile, bPrepare);
            setup.Run(ePDFA2b);
            auto const& ctms = setup.m_validator.m_appearanceCTMs;
            ASSERT_EQ(ctms.size(), 1u) << c.szFile << " prepare " << bPrepare;
            RUV::CTransformMatrix const& m = ctms[0];
            double const got[6] = {m.a, m.b, m.c, m.d, m.e, m.f};
            double const want[6] = {c.ctm.a, c.ctm.b, c.ctm.c, c.ctm.d, c.ctm.e, c.ctm.f};
            for (int i = 0; i < 6; ++i)
                EXPECT_NEAR(got[i], want[i], 1e-9) << c.szFile << " prepare " << bPrepare << " element " << i;
        }
    }
}

TEST(PdfValidatorAnnot, WidgetAppearancesTakeTheDefaultResources)
{
    SKIP_WITHOUT_FIXTURES();
    // GS0 (fill alpha 0.5) is only in the form's DR: a widget's appearance finds it, a
    // square's does not; the pass of prepare to convert does the same.
    char const* const szAlpha = "The value of the key ca is 0.5 but must be 1.0.";
    for (bool const bPrepare : {false, true}) {
        CAnnotSetup widget("widget_dr_gs.pdf", bPrepare);
        widget.Run(ePDFA1b);
        EXPECT_NE(widget.m_validator.RecordOf(szAlpha), nullptr) << bPrepare << "\n" << widget.m_validator.Dump();
        CAnnotSetup square("square_dr_gs.pdf", bPrepare);
        square.Run(ePDFA1b);
        EXPECT_EQ(square.m_validator.RecordOf(szAlpha), nullptr) << bPrepare << "\n" << square.m_validator.Dump();
    }
}

TEST(PdfValidatorAnnot, AppearancePassOfPrepareToConvert)
{
    SKIP_WITHOUT_FIXTURES();
    // A visible square without appearance gets one in the document in memory; a movie
    // annotation cannot have one made: its object gets the flag 0x400000, a direct one
    // sets the validator's flag. Hidden, zero-sized and link annotations are left alone.
    struct SCase {
        char const* szFile;
        bool bMade;
        bool bFlag;
        bool bDirect;
    } const cases[] = {
        {"pass_square.pdf", true, false, false},        {"pass_movie.pdf", false, true, false},
        {"pass_movie_direct.pdf", false, false, true},  {"pass_movie_hidden.pdf", false, false, false},
        {"pass_movie_zero.pdf", false, false, false},   {"pass_link.pdf", false, false, false},
    };
    for (auto const& c : cases) {
        for (bool const bPrepare : {false, true}) {
            CAnnotSetup setup(c.szFile, bPrepare);
            setup.Run(ePDFA2b);
            auto& v = setup.m_validator;
            CObjectPtr const pAnnot = setup.FirstAnnot();
            ASSERT_TRUE(pAnnot) << c.szFile;
            bool const bMade = pAnnot->GetEntry("AP")->GetEntry("N")->IsStream();
            int const nNumber = pAnnot->GetObjNumber();
            bool const bFlag = nNumber > 0 && (v.GetObjFlag(nNumber) & CValidator::eObjFlagNoAppearance) != 0;
            EXPECT_EQ(bMade, bPrepare && c.bMade) << c.szFile << " prepare " << bPrepare;
            EXPECT_EQ(bFlag, bPrepare && c.bFlag) << c.szFile << " prepare " << bPrepare;
            EXPECT_EQ(v.GetDirectAnnotAppearance(), bPrepare && c.bDirect) << c.szFile << " prepare " << bPrepare;
            if (bPrepare && c.bDirect) {
                EXPECT_TRUE(setup.m_document.GetPage(1)->IsDirty()) << c.szFile;
            }
        }
    }
    // A text field's appearance is made again when the form asks for appearances.
    for (auto const& [szFile, bNew] : {std::pair{"pass_textfield.pdf", false}, std::pair{"pass_textfield_need.pdf", true}}) {
        CAnnotSetup plain(szFile);
        plain.Run(ePDFA2b);
        CAnnotSetup setup(szFile, true);
        setup.Run(ePDFA2b);
        CObjectPtr const pBefore = plain.FirstAnnot()->GetEntry("AP")->GetEntry("N");
        CObjectPtr const pAfter = setup.FirstAnnot()->GetEntry("AP")->GetEntry("N");
        ASSERT_TRUE(pBefore && pAfter) << szFile;
        EXPECT_EQ(pAfter->GetObjNumber() != pBefore->GetObjNumber(), bNew) << szFile;
        int const nNumber = setup.FirstAnnot()->GetObjNumber();
        EXPECT_EQ(setup.m_validator.GetObjFlag(nNumber) & CValidator::eObjFlagNoAppearance, 0) << szFile;
    }
}

TEST(PdfValidatorAnnot, AdditionalActionsAndChains)
{
    SKIP_WITHOUT_FIXTURES();
    {
        // E and X of the link's AA, and its PO (a page trigger the list of keys of
        // additional actions would leave unchecked), each checked once.
        CAnnotSetup setup("link_aa.pdf", false, "[Interactive Features]\nNonActions=1\nNonAction1=URI\n");
        ASSERT_TRUE(setup.m_bProfile);
        setup.Run(ePDFA2b);
        auto& v = setup.m_validator;
        EXPECT_EQ(v.m_actions, (std::vector<std::string>{"JavaScript", "Launch", "URI"}));
        EXPECT_EQ(v.Count(0x00418609u), 2) << v.Dump();
        EXPECT_NE(v.RecordOf("The document must not contain URI actions."), nullptr) << v.Dump();
        auto const* pProfile = v.Record(0x83510601u);
        ASSERT_NE(pProfile, nullptr);
        EXPECT_EQ(pProfile->m_nCategory, 0x80000000u);
    }
    {
        // The page's O (Named Print) after the page's AA finding; the catalog's WC
        // (JavaScript) is checked too.
        CAnnotSetup setup("page_catalog_aa.pdf");
        setup.Run(ePDFA2b);
        auto& v = setup.m_validator;
        EXPECT_EQ(pdfawalk::Sorted(v.m_actions), (std::vector<std::string>{"JavaScript", "Named"}));
        EXPECT_NE(v.RecordOf("The value of the key N is Print but must be FirstPage or NextPage or PrevPage or "
                             "LastPage."),
                  nullptr)
            << v.Dump();
        EXPECT_NE(v.RecordOf("The key S has a value JavaScript which is prohibited."), nullptr) << v.Dump();
        EXPECT_EQ(v.Count(0x00418608u), 2) << v.Dump();
    }
    {
        // Three actions through Next, in chain order.
        CAnnotSetup setup("link_chain3.pdf");
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.m_actions, (std::vector<std::string>{"URI", "GoTo", "Named"}));
    }
    {
        // A Next loop of two actions: each once, then the chain ends.
        CAnnotSetup setup("link_next_loop.pdf");
        setup.Run(ePDFA2b);
        EXPECT_EQ(setup.m_validator.m_actions, (std::vector<std::string>{"Launch", "Hide", "Launch"}));
        EXPECT_EQ(setup.m_validator.Count(0x00418609u), 2);
    }
}

TEST(PdfValidatorAnnot, ProfileAllowedAnnotations)
{
    SKIP_WITHOUT_FIXTURES();
    std::string const linkOnly = "[Interactive Features]\nAnnotations=1\nAnnotation1=Link\n";
    struct SCase {
        char const* szFile;
        std::string profile;
        char const* szMessage; // null: no 0x83510600
    } const cases[] = {
        {"widgets.pdf", linkOnly, "The page no. 1 must not contain Widget annotations."},
        {"link_noap.pdf", linkOnly, nullptr},
        {"text_ok.pdf", "[Interactive Features]\nAnnotations=1\nAnnotation1=T*\n", nullptr},
        {"text_ok.pdf", linkOnly, "The page no. 1 must not contain Text annotations."},
        {"widgets.pdf", "[Interactive Features]\nNonActions=1\nNonAction1=URI\n", nullptr},
    };
    for (auto const& c : cases) {
        CAnnotSetup setup(c.szFile, false, c.profile);
        ASSERT_TRUE(setup.m_bProfile);
        setup.Run(ePDFA2b);
        auto const& v = setup.m_validator;
        if (!c.szMessage) {
            EXPECT_EQ(v.Count(0x83510600u), 0) << c.szFile << "\n" << v.Dump();
            continue;
        }
        auto const* pRecord = v.RecordOf(c.szMessage);
        ASSERT_NE(pRecord, nullptr) << c.szFile << "\n" << v.Dump();
        EXPECT_EQ(pRecord->m_nCategory, 0x80000000u);
    }
}

TEST(PdfValidatorAnnot, GhostscriptPdfaOutputHasNoAnnotationFindings)
{
    SKIP_WITHOUT_FIXTURES();
    if (!vorlex_test::HaveTool("gs"))
        GTEST_SKIP() << "needs ghostscript (gs)";
    std::string const out = Fixtures() + "/gs_annot_a2.pdf";
    RunCommand("gs -q -dNOPAUSE -dBATCH -dPDFA=2 -dPDFACompatibilityPolicy=1 -sColorConversionStrategy=RGB"
               " --permit-file-read=/usr/share/color/icc/ -sDEVICE=pdfwrite -sOutputFile=" +
               ShellQuote(out) + " " + ShellQuote(Fixtures() + "/pdfa_def_rgb.ps") + " " +
               ShellQuote(Fixtures() + "/gs_annot_source.pdf") + " >/dev/null 2>&1");
    std::string const bytes = vorlex_test::ReadFile(out);
    ASSERT_FALSE(bytes.empty()) << "ghostscript wrote nothing";
    // ghostscript keeps the three annotations, the square's appearance and the link's action.
    std::string const json = RunCommand("qpdf --json " + ShellQuote(out));
    for (char const* szSubtype : {"\"/Link\"", "\"/Text\"", "\"/Square\"", "\"/URI\""})
        EXPECT_NE(json.find(szSubtype), std::string::npos) << szSubtype;
    for (bool const bPrepare : {false, true}) {
        CByteStreamPtr const pStream = pdfawalk::MemoryOf(bytes);
        vorlex_test::CRecordingHandler handler;
        CDocument document(&handler);
        CAnnotValidator validator(&document);
        validator.SetPrepareToConvert(bPrepare);
        ASSERT_TRUE(validator.Open(pStream.get(), CTextString(""), ePDFA2b));
        validator.Validate();
        std::vector<TPDFErrorCode> codes = c_codes;
        codes.insert(codes.end(), {0x00418604u, 0x0041060Bu, 0x83510600u, 0x83510601u, 0x0341860Cu});
        std::map<TPDFErrorCode, int> got;
        for (TPDFErrorCode code : codes)
            if (int const n = validator.Count(code))
                got[code] = n;
        EXPECT_EQ(got, (std::map<TPDFErrorCode, int>{})) << "prepare " << bPrepare << "\n" << validator.Dump();
        for (int n = 1; n < validator.GetObjFlagCount(); ++n)
            EXPECT_EQ(validator.GetObjFlag(n) & CValidator::eObjFlagNoAppearance, 0) << n;
    }
}

TEST(PdfValidatorAnnot, OptionalContentOfAnnotationsIsMarkedUsed)
{
    SKIP_WITHOUT_FIXTURES();
    for (auto const& [szFile, nGroups] : {std::pair{"oc_group.pdf", 1}, std::pair{"oc_membership.pdf", 2}}) {
        CAnnotSetup setup(szFile);
        setup.Run(ePDFA2b);
        CObjectPtr const pOC = setup.FirstAnnot()->GetEntry("OC");
        std::vector<CObjectPtr> groups;
        if (pOC->GetEntry("Type")->NameIs("OCMD"))
            for (int i = 0; i < pOC->GetEntry("OCGs")->GetSize(); ++i)
                groups.push_back(pOC->GetEntry("OCGs")->GetAt(i));
        else
            groups.push_back(pOC);
        ASSERT_EQ(static_cast<int>(groups.size()), nGroups) << szFile;
        for (CObjectPtr const& pGroup : groups) {
            ASSERT_GT(pGroup->GetObjNumber(), 0) << szFile;
            EXPECT_NE(setup.m_validator.GetObjFlag(pGroup->GetObjNumber()) & CValidator::eObjFlagOCGUsed, 0) << szFile;
        }
    }
}
