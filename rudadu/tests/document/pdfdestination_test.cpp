// Destinations: the getters of explicit destination arrays by fit type, and names and
// strings resolved through "Dests" and the "Names" tree as pdfinfo -dests lists them.
#include <rudadu/document/pdfdestination.h>
#include <rudadu/document/pdfdoc.h>

#include "pdftrees_testutil.h"
#include "vorlex_test_records.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>

namespace {

using namespace pdftreetest;
using PDF::CDestination;
using PDF::CDocument;
using PDF::CObjectPtr;
using vorlex_test::CRecordingHandler;

// The parameters as "left bottom right top zoom", "-" for empty and "null" for a null
// element that the array holds.
std::string Parameters(CDestination const& d)
{
    std::string out;
    for (CObjectPtr const& p : {d.GetLeft(), d.GetBottom(), d.GetRight(), d.GetTop(), d.GetZoom()}) {
        if (!out.empty())
            out += " ";
        out += RUV::IsObjectAddress(p.get()) ? std::to_string(p->GetIntegerValue()) : "-";
    }
    return out;
}

TEST(Destination, ParametersByFitType)
{
    CObjectPtr const page = Dict({{"Type", Name("Page")}});
    struct {
        CObjectPtr array;
        char const* type;
        char const* parameters;
    } const cases[] = {
        // The null top reads as empty: a null element and a missing one are alike.
        {Array({page, Name("XYZ"), Int(100), CObjectPtr(), Int(2)}), "XYZ", "100 - - - 2"},
        {Array({page, Name("FitR"), Int(10), Int(20), Int(30), Int(40)}), "FitR", "10 20 30 40 -"},
        {Array({page, Name("FitH")}), "FitH", "- - - - -"},
        {Array({page, Name("FitH"), Int(7)}), "FitH", "- - - 7 -"},
        {Array({page, Name("FitV"), Int(8)}), "FitV", "8 - - - -"},
        {Array({page, Name("FitBH"), Int(9)}), "FitBH", "- - - 9 -"},
        {Array({page, Name("FitBV"), Int(6)}), "FitBV", "6 - - - -"},
        {Array({page, Name("Fit"), Int(1)}), "Fit", "- - - - -"},
        {Array({page, Name("FitB")}), "FitB", "- - - - -"},
        {Array({page, Name("fitr"), Int(10), Int(20), Int(30), Int(40)}), "fitr", "- - - - -"},
        {Array({page, Str("XYZ"), Int(1)}), nullptr, "- - - - -"},
        {Array({page}), nullptr, "- - - - -"},
        {CObjectPtr(), nullptr, "- - - - -"},
    };
    for (auto const& c : cases) {
        CDestination const d(c.array);
        char const* szType = d.GetType();
        EXPECT_EQ(szType ? std::string(szType) : "<null>", c.type ? c.type : "<null>");
        EXPECT_EQ(Parameters(d), c.parameters) << (c.type ? c.type : "<null>");
    }
    // Page numbers: an index into another document counts from 0; no page gives 1.
    EXPECT_EQ(CDestination(Array({Int(3), Name("Fit")})).GetPage(nullptr), 4);
    EXPECT_EQ(CDestination(Array({})).GetPage(nullptr), 1);
    EXPECT_EQ(CDestination().GetPage(nullptr), 1);
    EXPECT_EQ(CDestination(Array({page})).GetPage().get(), page.get());
}

TEST(Destination, ResolvedByNameAndString)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(Open(document, Fixture("dests.pdf")));
    struct {
        char const* name;
        int page;  // 0: nothing resolves
        char const* type;
    } const cases[] = {
        {"indests", 1, "XYZ"}, {"shared", 1, "FitV"}, {"intree", 2, "FitR"},
        {"wrapped", 4, "FitBH"}, {"odd", 0, ""}, {"missing", 0, ""},
    };
    for (auto const& c : cases) {
        CDestination const d = document.GetDestination(c.name);
        EXPECT_EQ(RUV::IsObjectAddress(d.get()), c.page != 0) << c.name;
        if (c.page) {
            EXPECT_EQ(d.GetPage(&document), c.page) << c.name;
            EXPECT_STREQ(d.GetType(), c.type) << c.name;
        }
    }
    // By object: a string is looked up in the tree first, a name in Dests first; each
    // also in the other place; an array or a dictionary with D stands for itself.
    EXPECT_EQ(document.GetDestination(Str("shared")).GetPage(&document), 3);
    EXPECT_EQ(document.GetDestination(Name("shared")).GetPage(&document), 1);
    EXPECT_EQ(document.GetDestination(Str("indests")).GetPage(&document), 1);
    EXPECT_EQ(document.GetDestination(Name("wrapped")).GetPage(&document), 4);
    CObjectPtr const direct = Array({document.GetPage(3), Name("Fit")});
    EXPECT_EQ(document.GetDestination(direct).get(), direct.get());
    EXPECT_EQ(document.GetDestination(Dict({{"D", direct}})).get(), direct.get());
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetDestination(Int(3)).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(document.GetDestination(static_cast<char const*>(nullptr)).get()));

    // No Names dictionary: strings find nothing there.
    CDocument plain(&handler);
    ASSERT_TRUE(OpenBytes(plain, "plain.pdf", pdfdoctest::OnePagePdf()));
    EXPECT_FALSE(RUV::IsObjectAddress(plain.GetDestination(Str("x")).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(plain.GetDestination("x").get()));
}

TEST(Destination, NamedDestinationsAsPdfinfoListsThem)
{
    if (!vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo missing";
    std::vector<std::string> files = {Fixture("dests.pdf")};
    if (!PdfmarkFile().empty())
        files.push_back(PdfmarkFile());
    else
        std::printf("Ghostscript missing: the pdfmark file is not judged\n");
    for (std::string const& path : files) {
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(Open(document, path));
        std::istringstream lines(RunCommand("pdfinfo -dests " + ShellQuote(path) + " 2>/dev/null"));
        std::string line;
        std::getline(lines, line);  // the heading
        std::set<std::string> seen;
        int nChecked = 0;
        while (std::getline(lines, line)) {
            // "   1 [ XYZ    0  700 1.00      ] "chap1""
            std::istringstream fields(line);
            int nPage = 0;
            std::string bracket, type;
            fields >> nPage >> bracket >> type;
            size_t const q = line.find('"');
            std::string const name = line.substr(q + 1, line.rfind('"') - q - 1);
            // A name in both places: the first listed is the one we resolve.
            if (!seen.insert(name).second)
                continue;
            CDestination const d = document.GetDestination(name.c_str());
            EXPECT_EQ(d.GetPage(&document), nPage) << path << " " << name;
            EXPECT_EQ(d.GetType() ? d.GetType() : "", type) << path << " " << name;
            ++nChecked;
        }
        EXPECT_GE(nChecked, 4) << path;
    }
}

} // namespace
