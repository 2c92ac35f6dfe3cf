// The validator's readings of XMP packets, level by level, on documents made by
// pdfvalidator_xmp_fixtures.py (the minimal PDF/A documents with their packet replaced):
// descriptions about "" and about another name, xmp:Rating values, dc:language items,
// an extension schema that describes no property, and a compressed page metadata
// stream. The XMP rules do not depend on the level letter, so b and u stand for a too.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

constexpr TPDFErrorCode c_errNotConforming = 0x83410612u;
constexpr TPDFErrorCode c_errOneResource = 0x0A09C403u;
constexpr TPDFErrorCode c_errUndefinedProperty = 0x0A09C882u;
constexpr TPDFErrorCode c_errWrongType = 0x0A09C884u;
constexpr TPDFErrorCode c_errMissingField = 0x0A09C889u;
constexpr TPDFErrorCode c_errForbiddenKey = 0x00418608u;

bool HaveFixtureTools()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

std::string const& Fixtures()
{
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("pdfa-xmp-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfvalidator_xmp_fixtures.py") + " " +
                   ShellQuote(folder) + " 2>&1");
        return folder;
    }();
    return dir;
}

struct SVerdict {
    bool bOpened = false;
    bool bConforming = false;
    std::set<TPDFErrorCode> codes; // without the closing "does not conform"
    std::string findings;
};

SVerdict Validate(std::string const& path, TPDFCompliance compliance)
{
    SVerdict out;
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    vorlex_test::CRecordingHandler handler;
    CDocument document(&handler);
    CValidator validator(&document);
    if (validator.Open(pStream.get(), CTextString(""), compliance) && validator.Validate()) {
        out.bOpened = true;
        out.bConforming = validator.IsConforming();
        for (int i = 0; i < validator.GetObserver().GetCount(); ++i) {
            auto const* p = validator.GetObserver().GetError(i);
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X ", p->m_code);
            out.findings += code + vorlex_test::A(p->m_szMessage) + "\n";
            if (p->m_code != c_errNotConforming)
                out.codes.insert(p->m_code);
        }
    }
    validator.Close();
    document.Close();
    return out;
}

struct SLevel {
    char const* szPrefix;
    TPDFCompliance compliance;
    int nPart;
};
SLevel const c_levels[] = {
    {"x1b", ePDFA1b, 1},
    {"x2b", ePDFA2b, 2},
    {"x2u", ePDFA2u, 2},
    {"x3b", ePDFA3b, 3},
};

// The finding a case gives under PDF/A-1 and under PDF/A-2 and -3; 0 for none.
struct SCase {
    char const* szCase;
    TPDFErrorCode part1;
    TPDFErrorCode part2;
};
SCase const c_cases[] = {
    {"plain", 0, 0},
    // An empty rdf:about and one other name describe the one resource.
    {"about_uuid", 0, 0},
    // Two names that are not empty are two resources.
    {"about_two", c_errOneResource, c_errOneResource},
    // xmp:Rating is not in the XMP of PDF/A-1; later it is a real.
    {"rating_integer", c_errUndefinedProperty, 0},
    {"rating_real", c_errUndefinedProperty, 0},
    {"rating_rejected", c_errUndefinedProperty, 0},
    {"rating_word", c_errUndefinedProperty, c_errWrongType},
    // dc:language is a bag of language tags, which may carry qualifiers.
    {"language_tags", 0, 0},
    {"language_qualified", 0, 0},
    {"language_text", c_errWrongType, c_errWrongType},
    {"language_underscore", c_errWrongType, c_errWrongType},
    // The schema's property field is optional under PDF/A-1 only.
    {"extension_without_property", 0, c_errMissingField},
    // Under PDF/A-1 no metadata stream may have a filter, the page's included.
    {"page_filter", c_errForbiddenKey, 0},
};

} // namespace

TEST(PdfValidatorXmp, ReadingsByLevel)
{
    if (!HaveFixtureTools() || vorlex_test::ReadFile("/usr/share/color/icc/sRGB.icc").empty())
        GTEST_SKIP() << "needs /usr/bin/python3 with pikepdf (python3-pikepdf) and the sRGB profile of "
                        "icc-profiles-free in /usr/share/color/icc";
    for (auto const& level : c_levels) {
        for (auto const& c : c_cases) {
            std::string const file = std::string(level.szPrefix) + "_" + c.szCase + ".pdf";
            SCOPED_TRACE(file);
            SVerdict const verdict = Validate(Fixtures() + "/" + file, level.compliance);
            ASSERT_TRUE(verdict.bOpened);
            TPDFErrorCode const expected = level.nPart == 1 ? c.part1 : c.part2;
            EXPECT_EQ(verdict.bConforming, expected == 0) << verdict.findings;
            std::set<TPDFErrorCode> const codes =
                expected == 0 ? std::set<TPDFErrorCode>{} : std::set<TPDFErrorCode>{expected};
            EXPECT_EQ(verdict.codes, codes) << verdict.findings;
        }
    }
}
