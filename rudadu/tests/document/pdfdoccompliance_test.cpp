// A document's compliance: the PDF/A claim of its XMP against exiftool and pdfinfo on
// PDF/A files that Ghostscript makes, the version of plain files against pdfinfo, the
// identification table's exact matching, and the setters with their effect on the
// version the file is written with.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pdfdoctest;
using PDF::CDocument;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;

// The folder is made on the first call and kept in a static, so every test of the run shares it. A
// file written under a name can be reached again by that name later, and two tests that pick the
// same name would overwrite each other's file.
std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("compliance");
    return dir + "/" + name;
}

// Both values go into the XML unescaped and untrimmed, so a part such as " 2" reaches the reader
// with its space.
std::string Xmp(std::string const& part, std::string const& conformance)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">"
           "<pdfaid:part>" + part + "</pdfaid:part><pdfaid:conformance>" + conformance +
           "</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The metadata stream becomes object 4 because OnePagePdf numbers its extra objects from 4, which
// is what the reference in the catalog relies on. Length counts the XMP bytes alone, without the
// line break before endstream.
std::string WithXmp(std::string const& xmp, std::string const& version = "1.4", std::string const& catalog = "")
{
    return OnePagePdf("/Metadata 4 0 R " + catalog,
                      {"<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" +
                       xmp + "\nendstream"},
                      version);
}

// The compliance of the file at the path, opened afresh.
PDF::CCompliance ComplianceOf(std::string const& path)
{
    // The handler is declared before the document so that it is destroyed after it.
    CRecordingHandler handler;
    CDocument document(&handler);
    // An EXPECT is used because the ASSERT macros return without a value and can't stand in a
    // function that returns one. After a failed open the caller still gets a compliance to
    // compare.
    EXPECT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false)) << path << handler.Dump();
    return document.GetCompliance();
}

// Gives the form pdfinfo prints, such as "1.7", so the two can be compared as strings.
std::string VersionText(RUV::CMajorMinorVersion const& v)
{
    return std::to_string(v.GetMajor()) + "." + std::to_string(v.GetMinor());
}

TEST(Compliance, GhostscriptPDFAAgainstExiftoolAndPdfinfo)
{
    if (!vorlex_test::HaveTool("gs") || !vorlex_test::HaveTool("exiftool") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "ghostscript, exiftool or pdfinfo missing";
    for (int nPart : {1, 2, 3}) {
        std::string const path = Scratch("pdfa-" + std::to_string(nPart) + ".pdf");
        std::string out;
        ASSERT_EQ(GhostscriptPDFA(path, nPart, &out), 0) << out;
        // The output is limited to the pdfaid group, so Field finds "Part" and "Conformance" at
        // the start of a line and strips the padding and colon after them.
        std::string const exif = RunCommand("exiftool -XMP-pdfaid:all " + ShellQuote(path));
        std::string const part = Field(exif, "Part");
        std::string const conformance = Field(exif, "Conformance");
        PDF::CCompliance const compliance = ComplianceOf(path);
        EXPECT_TRUE(compliance.IsPDFA()) << exif;
        EXPECT_EQ(std::to_string(compliance.GetPDFAPart()), part);
        // The level indexes this string: 1 is B, 2 is U and 3 is A. Level 0 gives "?", which
        // equals neither a real letter nor the empty string Field returns for a missing line, so
        // an unread level fails the comparison.
        char const szLevels[] = "?BUA";
        EXPECT_EQ(std::string(1, szLevels[compliance.GetConformanceLevel()]), conformance);
        EXPECT_EQ(VersionText(compliance.GetVersion()), Field(RunCommand("pdfinfo " + ShellQuote(path)), "PDF version"));
    }
}

TEST(Compliance, PlainFilesAgainstPdfinfo)
{
    if (!vorlex_test::HaveTool("pdfinfo") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "pdfinfo or qpdf missing";
    struct SCase {
        char const* szHeader;
        char const* szCatalog;
        TPDFCompliance expected;
    };
    // The catalog's version counts only when it is higher than the header's: 1.3 with /1.6 gives
    // 1.6, while 1.7 with /1.5 stays 1.7.
    SCase const cases[] = {
        {"1.4", "", ePDF14},
        {"1.6", "", ePDF16},
        {"1.7", "", ePDF17},
        {"1.3", "/Version /1.6", ePDF16},
        {"1.7", "/Version /1.5", ePDF17},
        {"2.0", "", ePDF20},
    };
    int i = 0;
    for (SCase const& c : cases) {
        std::string const path = Scratch("plain-" + std::to_string(i++) + ".pdf");
        vorlex_test::WriteFile(path, OnePagePdf(c.szCatalog, {}, c.szHeader));
        CRecordingHandler handler;
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
        EXPECT_EQ(document.GetClaimedCompliance(), c.expected) << c.szHeader << c.szCatalog;
        EXPECT_FALSE(document.GetCompliance().IsPDFA());
        EXPECT_EQ(VersionText(document.GetCompliance().GetVersion()),
                  Field(RunCommand("pdfinfo " + ShellQuote(path)), "PDF version"))
            << c.szHeader << c.szCatalog;
    }
}

TEST(Compliance, IdentificationIsMatchedExactly)
{
    struct SCase {
        char const* szPart;
        char const* szConformance;
        char const* szHeader;
        TPDFCompliance expected;
    };
    // A pair outside the table falls back to the header's plain version: part 1 has no level U, a
    // lower-case "b" is not B, part 4 is not known, and " 2" is not trimmed. The first row must
    // stay first, since its file is opened again below as xmp-0.pdf.
    SCase const cases[] = {
        {"2", "B", "1.4", ePDFA2b}, {"1", "A", "1.4", ePDFA1a}, {"1", "B", "1.7", ePDFA1b},
        {"2", "U", "1.7", ePDFA2u}, {"2", "A", "1.7", ePDFA2a}, {"3", "A", "1.7", ePDFA3a},
        {"3", "U", "1.7", ePDFA3u}, {"3", "B", "1.7", ePDFA3b}, {"1", "U", "1.4", ePDF14},
        {"2", "b", "1.6", ePDF16},  {"4", "B", "2.0", ePDF20},  {" 2", "B", "1.7", ePDF17},
    };
    int i = 0;
    for (SCase const& c : cases) {
        std::string const path = Scratch("xmp-" + std::to_string(i++) + ".pdf");
        vorlex_test::WriteFile(path, WithXmp(Xmp(c.szPart, c.szConformance), c.szHeader));
        PDF::CCompliance const compliance = ComplianceOf(path);
        EXPECT_EQ(compliance.GetCompliance(), c.expected) << c.szPart << c.szConformance;
    }
    // Header 1.4 with a PDF/A-2b claim reports version 1.7.
    EXPECT_EQ(ComplianceOf(Scratch("xmp-0.pdf")).GetVersion(), RUV::CMajorMinorVersion(1, 7));

    // Unreadable or missing XMP falls back to the version.
    std::string const broken = Scratch("xmp-broken.pdf");
    // The header is 1.5 here and 1.6 in the next case, so each expected value can only come from
    // that file's own version.
    vorlex_test::WriteFile(broken, WithXmp("<x:xmpmeta><unclosed", "1.5"));
    EXPECT_EQ(ComplianceOf(broken).GetCompliance(), ePDF15);
    std::string const notStream = Scratch("xmp-number.pdf");
    // Metadata is the direct number 5, not a reference, so there is no stream to read.
    vorlex_test::WriteFile(notStream, OnePagePdf("/Metadata 5", {}, "1.6"));
    EXPECT_EQ(ComplianceOf(notStream).GetCompliance(), ePDF16);
}

TEST(Compliance, DeterminedOnceAndSetters)
{
    std::string const path = Scratch("pdfa1b.pdf");
    vorlex_test::WriteFile(path, WithXmp(Xmp("1", "B"), "1.4"));
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    // Opening does not read the claim; the first request for it does.
    EXPECT_FALSE(document.IsComplianceDetermined());
    EXPECT_EQ(document.GetClaimedCompliance(), ePDFA1b);
    EXPECT_TRUE(document.IsComplianceDetermined());

    // A raise drops PDF/A; a lower version changes nothing but still sets the file's.
    document.SetMinimalVersion(1, 3);
    EXPECT_EQ(document.GetClaimedCompliance(), ePDFA1b);
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 4));
    // 1.5 is above the 1.4 that PDF/A-1b stands for, so the claim can't be kept and becomes the
    // plain version.
    document.SetMinimalVersion(1, 5);
    EXPECT_EQ(document.GetClaimedCompliance(), ePDF15);
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 5));

    document.MergeCompliance(ePDF17);
    EXPECT_EQ(document.GetClaimedCompliance(), ePDF17);
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 7));

    // Code 0: determined and unknown, the file's version stays, the XMP is not read again.
    document.SetCompliance(ePDFUnk);
    // Unknown counts as a determined result. If it were taken for "not yet read", the next getter
    // would bring back PDF/A-1b from the XMP.
    EXPECT_TRUE(document.IsComplianceDetermined());
    EXPECT_EQ(document.GetClaimedCompliance(), ePDFUnk);
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 7));

    document.SetCompliance(PDF::CCompliance(ePDFA3u));
    EXPECT_EQ(document.GetCompliance().GetPDFAPart(), 3);
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 7));

    // Opening again forgets it.
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_FALSE(document.IsComplianceDetermined());
    EXPECT_EQ(document.GetClaimedCompliance(), ePDFA1b);

    // Merging into or raising an undetermined document starts from its own claim, which
    // is read first: a raise within PDF/A-1's version keeps it.
    CDocument fresh(&handler);
    ASSERT_TRUE(fresh.Open(ReadStream(path).get(), CTextString(), false));
    // No getter is called before this, so the raise itself has to read the claim. Starting from
    // unknown would end in plain 1.4 instead of PDF/A-1b.
    fresh.SetMinimalVersion(1, 4);
    EXPECT_EQ(fresh.GetClaimedCompliance(), ePDFA1b);
    CDocument merged(&handler);
    ASSERT_TRUE(merged.Open(ReadStream(path).get(), CTextString(), false));
    merged.MergeCompliance(ePDFA1b);
    EXPECT_EQ(merged.GetClaimedCompliance(), ePDFA1b);
    // Merging a plain version above 1.4 drops the PDF/A claim, just as a raise does.
    merged.MergeCompliance(ePDF16);
    EXPECT_EQ(merged.GetClaimedCompliance(), ePDF16);
}

TEST(Compliance, CreatedDocumentWithComplianceWritesItsVersion)
{
    if (!vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdfinfo missing";
    struct SCase {
        TPDFCompliance compliance;
        char const* szVersion;
    };
    for (SCase const& c : {SCase{ePDFA1b, "1.4"}, SCase{ePDFA2u, "1.7"}, SCase{ePDF16, "1.6"}, SCase{ePDF20, "2.0"}}) {
        std::string const path = Scratch("created-" + std::to_string(c.compliance) + ".pdf");
        CRecordingHandler handler;
        {
            // The inner scope destroys the document before pdfinfo and the second open read the
            // file.
            CDocument document(&handler);
            // Set before Create, so this also checks that creating keeps a compliance already
            // chosen, unlike Open, which forgets it.
            document.SetCompliance(c.compliance);
            ASSERT_TRUE(document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                                        PDF::CString(), false));
            AddPage(document);
            EXPECT_EQ(document.GetClaimedCompliance(), c.compliance);
            ASSERT_TRUE(document.Close()) << handler.Dump();
        }
        std::string const info = RunCommand("pdfinfo " + ShellQuote(path));
        EXPECT_EQ(Field(info, "PDF version"), c.szVersion) << info;
        // PDF/A and PDF 2.0 documents carry XMP.
        bool const bXmp = PDF::CCompliance(c.compliance).IsPDFA() || c.compliance == ePDF20;
        EXPECT_EQ(ComplianceOf(path).GetVersion(), PDF::CCompliance(c.compliance).GetVersion());
        // This searches the raw bytes, so it finds the key only while the catalog is written as
        // plain text and not inside a compressed object stream.
        EXPECT_EQ(vorlex_test::ReadFile(path).find("/Metadata") != std::string::npos, bXmp) << c.szVersion;
    }
}

} // namespace
