// The optional content checks: configuration names, their uniqueness, Order completeness
// and AS by part, the profile's layer rules, the usage marks and the Order search.
#include "pdfvalidator_walk_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace PDF;
using namespace pdfawalk;

namespace {

// A missing Name is reported under the same code as other missing keys, so a filter on this value
// has to compare the message text as well.
constexpr TPDFErrorCode c_errKeyMissing = 0x00418604u;
constexpr TPDFErrorCode c_errKeyRecommended = 0x0041060Bu;
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608u;
constexpr TPDFErrorCode c_errSameName = 0x0041861Eu;
constexpr TPDFErrorCode c_errNotInOrder = 0x0041861Fu;
constexpr TPDFErrorCode c_errLayers = 0x83510220u;
constexpr TPDFErrorCode c_errHiddenLayers = 0x83510221u;

// The forbidden-key and missing-key codes are left out because other checks report them too;
// ConfigurationCases adds them itself. The two layer codes are in the list, so a layer finding in
// a run without a profile fails that case.
std::vector<TPDFErrorCode> const c_ocCodes = {c_errKeyRecommended, c_errSameName, c_errNotInOrder, c_errLayers,
                                              c_errHiddenLayers};

// The real optional content check; /TestOC entries of the catalog (an array) go to OnOC.
class COCValidator : public CWalkValidator {
public:
    using CWalkValidator::CWalkValidator;
    // The qualified call goes straight to CValidator and so passes by any override in
    // CWalkValidator. Without it these tests could not see the findings of the real check.
    bool OnOCProperties(CObjectPtr const& p) override { return CValidator::OnOCProperties(p); }
    bool OnCatalog(CObjectPtr const& pCatalog) override
    {
        // The ordinary catalog walk runs first, so by the time the TestOC entries reach OnOC its
        // checks have already been made.
        bool const b = CWalkValidator::OnCatalog(pCatalog);
        CObjectPtr const pOC = pCatalog->GetEntry("TestOC");
        // Most documents here have no TestOC entry; the loop then relies on the missing entry
        // reporting no elements.
        for (int i = 0; i < pOC->GetSize(); ++i)
            OnOC(pOC->GetAt(i));
        // The result is that of the ordinary walk; what OnOC returns for the test entries does not
        // change it.
        return b;
    }
};

// Holds what one validation run needs, so that each case starts with a fresh document, recorder
// and validator. The stream is made from the member copy of the bytes, not from the parameter,
// because the argument is usually a temporary that is gone before Run is called.
struct COCSetup {
    explicit COCSetup(std::string const& bytes) : m_bytes(bytes), m_pStream(MemoryOf(m_bytes)), m_document(&m_handler)
    {
    }
    // ASSERT_TRUE needs a function returning void and leaves only that function. After a failed
    // Open the calling test goes on, and its comparisons then work on a validator that has not
    // walked anything.
    void Run(TPDFCompliance compliance, std::string const& profile = "")
    {
        // Information findings (the recommended Name) are recorded too.
        m_validator.GetObserver().SetReportingLevel(RUV::CErrorHandler::eReportAll);
        // The profile is set before Open and Validate, so its rules are in place when the walk
        // starts. A malformed profile ends the run here rather than showing up later as missing
        // findings.
        if (!profile.empty()) {
            ASSERT_TRUE(m_validator.SetProfile(MemoryOf(profile)));
        }
        ASSERT_TRUE(m_validator.Open(m_pStream.get(), CTextString(""), compliance));
        m_validator.Validate();
    }
    // The members are built in this order and destroyed in reverse: the stream needs the bytes,
    // the document needs the handler, and the validator needs the document. Moving one above what
    // it depends on would hand out a pointer to something not yet constructed.
    std::string m_bytes;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    CDocument m_document;
    COCValidator m_validator{&m_document};
};

// Groups g1, g2, g3 are objects 4, 5, 6.
std::string OCDoc(std::string const& properties)
{
    // The text is placed in the catalog as it stands, so a caller can close the properties
    // dictionary and append further catalog entries, as UsedGroupsAreMarked does with TestOC.
    return Doc("/OCProperties " + properties,
               {"<< /Type /OCG /Name (g1) >>", "<< /Type /OCG /Name (g2) >>", "<< /Type /OCG /Name (g3) >>"},
               "/Resources << >>");
}

// Lists all three groups, so an Order is complete only when it names 4, 5 and 6 at some depth.
std::string const c_groups = "/OCGs [4 0 R 5 0 R 6 0 R]";

std::string NameMissing()
{
    // The expected texts have the form code, space, message, which is how the test below writes a
    // record. A changed space or full stop breaks the comparison.
    return Hex(c_errKeyMissing) + " The key Name is required but missing.";
}
std::string NameRecommended()
{
    return Hex(c_errKeyRecommended) + " The key Name is recommended.";
}
std::string SameName(std::string const& name)
{
    return Hex(c_errSameName) + " Two optional content configurations must not have the same name '" + name + "'.";
}
// The first argument is the name of the configuration holding the Order, the second the name of
// the absent group. An alternative A that lists only object 6 gives one finding for g1 and one for
// g2.
std::string NotInOrder(std::string const& conf, std::string const& ocg)
{
    return Hex(c_errNotInOrder) + " The order array in the OC configuration '" + conf + "' must contain '" + ocg +
           "'.";
}
std::string const c_as = Hex(c_errKeyForbidden) + " The dictionary must not contain the key 'AS'.";

} // namespace

// With an unnamed D, an unnamed alternative adds nothing: one finding under PDF/A-2, none under
// PDF 1.7. With a named D, two unnamed alternatives give two recommendations under PDF 1.7. Equal
// names are reported per pair: two alike give one finding, three alike give three (1-2, 1-3, 2-3).
TEST(PdfValidatorOC, ConfigurationCases)
{
    struct SCase {
        char const* szName;
        std::string properties;
        TPDFCompliance compliance;
        // Compared as a sorted list, so the order of the findings is not tested but their number
        // is.
        std::vector<std::string> findings;
    } const cases[] = {
        {"PDF/A-2 complete", "<< " + c_groups + " /D << /Name (Default) /Order [4 0 R 5 0 R 6 0 R] >> >>", ePDFA2b,
         {}},
        {"PDF/A-2 unnamed D", "<< " + c_groups + " /D << >> /Configs [<< >>] >>", ePDFA2b, {NameMissing()}},
        {"PDF 1.7 unnamed D", "<< " + c_groups + " /D << >> /Configs [<< >>] >>", ePDF17, {}},
        {"PDF 1.7 unnamed alternatives", "<< " + c_groups + " /D << /Name (D) >> /Configs [<< >> << >>] >>", ePDF17,
         {NameRecommended(), NameRecommended()}},
        {"PDF/A-2 unnamed alternative", "<< " + c_groups + " /D << /Name (D) >> /Configs [<< >>] >>", ePDFA2b,
         {NameMissing()}},
        {"D and alternative both Default",
         "<< " + c_groups + " /D << /Name (Default) >> /Configs [<< /Name (Default) >>] >>", ePDFA2b,
         {SameName("Default")}},
        {"two alternatives alike", "<< " + c_groups + " /D << /Name (D) >> /Configs [<< /Name (x) >> << /Name (x) >>] >>",
         ePDFA2b, {SameName("x")}},
        {"three alternatives alike",
         "<< " + c_groups + " /D << /Name (D) >> /Configs [<< /Name (x) >> << /Name (x) >> << /Name (x) >>] >>",
         ePDFA2b, {SameName("x"), SameName("x"), SameName("x")}},
        {"alternatives alike without D", "<< " + c_groups + " /Configs [<< /Name (x) >> << /Name (x) >>] >>", ePDFA2b,
         {SameName("x")}},
        {"nested Order with a label misses g3",
         "<< " + c_groups + " /D << /Name (D) /Order [4 0 R [(Label) 5 0 R]] >> >>", ePDFA2b,
         {NotInOrder("D", "g3")}},
        {"alternative Order misses two",
         "<< " + c_groups + " /D << /Name (D) >> /Configs [<< /Name (A) /Order [[[6 0 R]]] >>] >>", ePDFA3b,
         {NotInOrder("A", "g1"), NotInOrder("A", "g2")}},
        {"no Order is not checked", "<< " + c_groups + " /D << /Name (D) >> >>", ePDFA2b, {}},
        {"Order not checked under PDF 1.7", "<< " + c_groups + " /D << /Name (D) /Order [] /AS [] >> >>", ePDF17, {}},
        {"AS in D", "<< " + c_groups + " /D << /Name (D) /AS [] >> >>", ePDFA2b, {c_as}},
        {"AS in an alternative", "<< " + c_groups + " /D << /Name (D) >> /Configs [<< /Name (A) /AS [] >>] >>",
         ePDFA2b, {c_as}},
    };
    for (SCase const& c : cases) {
        COCSetup setup(OCDoc(c.properties));
        setup.Run(c.compliance);
        std::vector<TPDFErrorCode> codes = c_ocCodes;
        // Needed for the AS cases. This code is not narrowed by text, so another forbidden key in
        // the test document would fail the case too.
        codes.push_back(c_errKeyForbidden);
        // Every finding as often as it was made (a record counts its repeats); the Name
        // findings share their code with the catalog's Metadata finding.
        codes.push_back(c_errKeyMissing);
        std::vector<std::string> found;
        for (auto const* p : setup.m_validator.Records()) {
            // Built in the same form as NameMissing() and the other expected texts, because the
            // filter and the final comparison both work on the whole string.
            std::string const text = Hex(p->m_code) + " " + vorlex_test::A(p->m_szMessage);
            if (std::find(codes.begin(), codes.end(), p->m_code) == codes.end() ||
                (p->m_code == c_errKeyMissing && text != NameMissing()))
                continue;
            // A record with m_nCount 3 adds its text three times, and one with a count of 0 still
            // stands for one finding. Without this, repeated findings would look like a single
            // one.
            for (int i = 0; i < (p->m_nCount > 0 ? p->m_nCount : 1); ++i)
                found.push_back(text);
        }
        EXPECT_EQ(Sorted(found), Sorted(c.findings)) << c.szName << "\n" << setup.m_validator.Dump();
    }
}

// The first case has an empty OCGs array although its Order names a group, and still counts as
// having no layers. For hidden layers the Order decides: a document without one is taken to have
// hidden layers, while one whose Order lists just g1 of three groups is taken to have none.
TEST(PdfValidatorOC, ProfileLayerRules)
{
    struct SCase {
        char const* szName;
        std::string properties;
        std::string profile;
        std::vector<std::string> findings;
    } const cases[] = {
        {"layers required, none", "<< /OCGs [] /D << /Name (D) /Order [4 0 R] >> >>", "[Graphics]\nLayers=true\n",
         {Hex(c_errLayers) + " The document must contain layers."}},
        {"layers required, present", "<< " + c_groups + " /D << /Name (D) >> >>", "[Graphics]\nLayers=true\n", {}},
        {"hidden layers prohibited, no Order", "<< " + c_groups + " /D << /Name (D) >> >>",
         "[Graphics]\nHiddenLayers=false\n", {Hex(c_errHiddenLayers) + " The document must not contain hidden layers."}},
        {"hidden layers required, an Order", "<< " + c_groups + " /D << /Name (D) /Order [4 0 R] >> >>",
         "[Graphics]\nHiddenLayers=true\n", {Hex(c_errHiddenLayers) + " The document must contain hidden layers."}},
    };
    for (SCase const& c : cases) {
        COCSetup setup(OCDoc(c.properties));
        // Run as PDF 1.7, where the Order is not checked for completeness, so the short Order
        // arrays in these cases are judged by the profile alone.
        setup.Run(ePDF17, c.profile);
        EXPECT_EQ(setup.m_validator.Findings({c_errLayers, c_errHiddenLayers}), Sorted(c.findings))
            << c.szName << "\n"
            << setup.m_validator.Dump();
        // Each case expects at most one of the two codes, so the first record found is the one to
        // look at. In the clean case both lookups give null and the category check is skipped.
        auto const* p = setup.m_validator.Record(c_errLayers) ? setup.m_validator.Record(c_errLayers)
                                                                : setup.m_validator.Record(c_errHiddenLayers);
        if (p) {
            // Compared as unsigned because 0x80000000 is negative when held in a 32-bit int.
            EXPECT_EQ(static_cast<std::uint32_t>(p->m_nCategory), 0x80000000u) << c.szName;
        }
    }
}

// OCGs is given once as an array and once as a single reference, since a membership dictionary may
// use either form and both have to mark their groups.
TEST(PdfValidatorOC, UsedGroupsAreMarked)
{
    // A membership dictionary over g1 and g2, one over g3 alone, and a direct group (word 0).
    COCSetup setup(OCDoc("<< " + c_groups + " /D << /Name (D) >> >> /TestOC [<< /Type /OCMD /OCGs [4 0 R 5 0 R] >> "
                         "<< /Type /OCMD /OCGs 6 0 R >> << /Type /OCG /Name (direct) >>]"));
    setup.Run(ePDFA2b);
    EXPECT_NE(setup.m_validator.GetObjFlag(4) & CValidator::eObjFlagOCGUsed, 0);
    EXPECT_NE(setup.m_validator.GetObjFlag(5) & CValidator::eObjFlagOCGUsed, 0);
    EXPECT_NE(setup.m_validator.GetObjFlag(6) & CValidator::eObjFlagOCGUsed, 0);
    // A direct object has no number of its own, so its mark lands in the word for object 0.
    EXPECT_NE(setup.m_validator.GetObjFlag(0) & CValidator::eObjFlagOCGUsed, 0);
    // The counterpart: object 3 is not one of the groups, so a mark here would mean that flags are
    // set too widely.
    EXPECT_EQ(setup.m_validator.GetObjFlag(3) & CValidator::eObjFlagOCGUsed, 0);
}

// The search has to end on an Order that reaches itself, and must still look at what follows the
// repeated array.
TEST(PdfValidatorOC, InOCOrderSearchesNestedArraysAndEnds)
{
    // Object 7 is an Order array that contains itself, 8 one that contains 7 twice.
    std::string const bytes = Doc("", {"<< /Type /OCG >>", "<< /Type /OCG >>", "<< /Type /OCG >>",
                                       "[4 0 R [(L) 7 0 R [[7 0 R]]]]", "[7 0 R 7 0 R [5 0 R]]"});
    CByteStreamPtr const pStream = MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(""), false));
    CFile* const pFile = document.GetFile();
    ASSERT_NE(pFile, nullptr);
    CObjectPtr const g1 = pFile->GetObject(4, 0);
    CObjectPtr const g2 = pFile->GetObject(5, 0);
    CObjectPtr const g3 = pFile->GetObject(6, 0);
    CObjectPtr const self = pFile->GetObject(7, 0);
    CObjectPtr const outer = pFile->GetObject(8, 0);
    // The group is the first element of object 7, so it is found before the search meets the
    // array's reference to itself.
    EXPECT_TRUE(InOCOrder(g1, self));
    // Nothing matches, so the search must pass both references from object 7 back to itself and
    // still return.
    EXPECT_FALSE(InOCOrder(g2, self));
    EXPECT_FALSE(InOCOrder(g3, self));
    EXPECT_TRUE(InOCOrder(g1, outer));
    // Group 5 stands behind two references to the cyclic array. A search that gave up altogether
    // on meeting object 7 again would answer false here.
    EXPECT_TRUE(InOCOrder(g2, outer));
    EXPECT_FALSE(InOCOrder(g3, outer));
}

namespace {

// Two pages showing one Type 3 glyph whose procedure paints through a graphics state with
// a fill alpha, then a form XObject marked with the group of object 7 (named only there).
std::string LayeredGlyphDoc()
{
    // Both pages name the same font, form and content stream, so the second page meets objects
    // that were already checked on the first.
    std::string const resources = "/Resources << /Font << /T3 6 0 R >> /XObject << /Fm 8 0 R >> >>";
    // Objects are numbered by their place in this list, starting at 1: 5 is the page content, 6
    // the font, 7 the group, 8 the form, 9 the glyph procedure and 10 the graphics state.
    // Inserting an entry shifts the references and the object numbers used in the test.
    return pdfdoctest::MakePdf(
        {"<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [7 0 R] /D << /Name (D) /Order [7 0 R] >> >> >>",
         "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R " + resources + " >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 5 0 R " + resources + " >>",
         Stream("", "BT /T3 12 Tf 10 10 Td (a) Tj ET /Fm Do"),
         "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
         "/CharProcs << /a 9 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> /FirstChar 97 "
         "/LastChar 97 /Widths [1000] /Resources << /ExtGState << /G 10 0 R >> >> >>",
         "<< /Type /OCG /Name (Layer) >>",
         Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /OC 7 0 R", "0 0 5 5 re f"),
         Stream("", "1000 0 d0 /G gs 0 0 500 500 re f"), "<< /Type /ExtGState /ca 0.5 >>"},
        "1.7", c_id);
}

} // namespace

// A form's OC entry marks its group in use; a glyph procedure checked once still makes
// every page that shows it transparent (each page without a blending space is reported).
TEST(PdfValidatorOC, XObjectLayerAndGlyphTransparencyOnEveryPage)
{
    constexpr TPDFErrorCode c_errNoBlendingSpace = 0x0041861Cu;
    std::string const bytes = LayeredGlyphDoc();
    CByteStreamPtr const pStream = MemoryOf(bytes);
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CWalkValidator validator(&document);
    ASSERT_TRUE(validator.Open(pStream.get(), CTextString(""), ePDFA2b));
    validator.Validate();
    // The content never names the group itself; the mark on object 7 has to come from the OC entry
    // of form 8, which the Do operator paints.
    EXPECT_NE(validator.GetObjFlag(7) & CValidator::eObjFlagOCGUsed, 0) << validator.Dump();
    EXPECT_NE(validator.GetObjFlag(9) & 0x200000, 0);
    // Neither page has a Group, so both lack a blending space once the fill alpha of 0.5 counts
    // for them. If the result for glyph procedure 9 were not carried over to the second page, the
    // count would be 1.
    EXPECT_EQ(validator.Count(c_errNoBlendingSpace), 2) << validator.Dump();
}
