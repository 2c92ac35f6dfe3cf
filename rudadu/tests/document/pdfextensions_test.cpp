// Developer extensions: the ISO extensions and their order, raising a developer prefix,
// the direct objects written (against mutool show and qpdf --json=2), incremental
// updates, and the compliance determined before the version is raised.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfextensions.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/document/pdfmetadata.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace pdfdoctest;
using PDF::CDocument;
using PDF::CObjectPtr;
using PDF::CTextString;
using vorlex_test::CRecordingHandler;

std::string Scratch(std::string const& name)
{
    static std::string const dir = vorlex_test::NewScratchFolder("extensions");
    return dir + "/" + name;
}

bool Created(CDocument& document, std::string const& path, TPDFCompliance compliance)
{
    document.SetCompliance(compliance);
    if (!document.Create(NewFileStream(path), CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(),
                         false))
        return false;
    AddPage(document);
    return true;
}

// "BaseVersion/Level" of each element of ISO_ (or of the one dictionary).
std::string IsoLevels(CDocument& document)
{
    CObjectPtr const pIso = document.GetStandardExtension()->GetExtensions()->GetEntry("ISO_");
    auto one = [](CObjectPtr const& p) {
        return std::string(p->GetEntry("BaseVersion")->GetName() ? p->GetEntry("BaseVersion")->GetName() : "?") + "/" +
               std::to_string(p->GetEntry("ExtensionLevel")->GetIntegerValue());
    };
    if (!pIso->IsArray())
        return RUV::IsObjectAddress(pIso.get()) ? one(pIso) : "<none>";
    std::string out;
    for (int i = 0; i < pIso->GetSize(); ++i)
        out += (i ? " " : "") + one(pIso->GetAt(i));
    return out;
}

TEST(Extensions, IsoExtensionsAreAddedOnceAndInOrder)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(Created(document, Scratch("iso-order.pdf"), ePDF20));
    PDF::CStandardExtensions& extensions = *document.GetStandardExtension();
    extensions.AddIsoExtension(static_cast<PDF::TPdfStandardExtensions>(12345));
    EXPECT_FALSE(RUV::IsObjectAddress(extensions.GetExtensions().get()));

    extensions.AddIsoExtension(PDF::eIsoExtension32002);
    EXPECT_EQ(IsoLevels(document), "2.0/32002");
    extensions.AddIsoExtension(PDF::eIsoExtension32001);
    EXPECT_EQ(IsoLevels(document), "2.0/32001 2.0/32002");
    extensions.AddIsoExtension(PDF::eIsoExtension32001);
    extensions.AddIsoExtension(PDF::eIsoExtension32002);
    EXPECT_EQ(IsoLevels(document), "2.0/32001 2.0/32002");
    // Into a sorted array, at its place.
    extensions.AddIsoExtension(32010, RUV::CMajorMinorVersion(2, 0), 32005, "2024");
    extensions.AddIsoExtension(32003, RUV::CMajorMinorVersion(1, 7), 9, "2024");
    EXPECT_EQ(IsoLevels(document), "1.7/9 2.0/32001 2.0/32002 2.0/32005");
    EXPECT_TRUE(extensions.ExistsIsoExtension(RUV::CMajorMinorVersion(2, 0), 32002));
    EXPECT_FALSE(extensions.ExistsIsoExtension(RUV::CMajorMinorVersion(2, 0), 32004));

    CObjectPtr const pFirst = extensions.GetExtensions()->GetEntry("ISO_")->GetAt(1);
    EXPECT_TRUE(pFirst->GetEntry("Type")->NameIs("DeveloperExtensions"));
    EXPECT_EQ(pFirst->GetEntry("ExtensionRevision")->GetStringValue().ToStringView(), "2021");
    EXPECT_EQ(extensions.GetExtensions()->GetEntry("ISO_")->GetAt(2)->GetEntry("ExtensionRevision")->GetStringValue().ToStringView(),
              ":2021");
    EXPECT_EQ(pFirst->GetEntry("URL")->GetStringValue().ToStringView(), "https://www.iso.org/standard/45874.html");
    // Equality ignores URL, revision and type; a missing level equals -1 only.
    CObjectPtr const pBare(new PDF::CDictionaryObject());
    pBare->AddEntry("BaseVersion", CObjectPtr(new PDF::CNameObject("1.7")));
    EXPECT_TRUE(PDF::CStandardExtensions::IsEqual(pBare, RUV::CMajorMinorVersion(1, 7), -1));
    EXPECT_FALSE(PDF::CStandardExtensions::IsEqual(pBare, RUV::CMajorMinorVersion(1, 7), 3));
    EXPECT_FALSE(PDF::CStandardExtensions::IsEqual(pBare, RUV::CMajorMinorVersion(1, 6), -1));
}

TEST(Extensions, IsoExtensionRaisesTheVersion)
{
    CRecordingHandler handler;
    CDocument document(&handler);
    ASSERT_TRUE(Created(document, Scratch("iso-version.pdf"), ePDFA2b));
    document.GetStandardExtension()->AddIsoExtension(PDF::eIsoExtension32001);
    EXPECT_EQ(document.GetClaimedCompliance(), ePDF20);
    EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(2, 0));
    EXPECT_EQ(IsoLevels(document), "2.0/32001");
}

TEST(Extensions, WrittenDirectAgainstMutoolAndQpdf)
{
    for (char const* tool : {"mutool", "qpdf", "jq"})
        if (!vorlex_test::HaveTool(tool))
            GTEST_SKIP() << tool << " missing";
    std::string const path = Scratch("direct.pdf");
    CRecordingHandler handler;
    {
        CDocument document(&handler);
        ASSERT_TRUE(Created(document, path, ePDF20));
        document.GetStandardExtension()->AddIsoExtension(PDF::eIsoExtension32002);
        document.GetStandardExtension()->AddIsoExtension(PDF::eIsoExtension32001);
        document.SetMinimalExtensionLevel("ADBE", RUV::CMajorMinorVersion(1, 7), 8);
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string const shown = RunCommand("mutool show " + ShellQuote(path) + " trailer/Root/Extensions 2>&1");
    EXPECT_NE(shown.find("/ISO_"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/ExtensionLevel 32001"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/ADBE"), std::string::npos) << shown;
    // The dictionary and its entries are direct: the catalog holds them, no reference.
    std::string const json = RunCommand("qpdf --json=2 " + ShellQuote(path) +
                                        " | jq -c '.qpdf[1] | to_entries[] | select(.value.value[\"/Type\"] == "
                                        "\"/Catalog\") | .value.value[\"/Extensions\"]'");
    EXPECT_EQ(json.find(" R\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"/ISO_\":[{\"/BaseVersion\":\"/2.0\",\"/ExtensionLevel\":32001"), std::string::npos) << json;
    EXPECT_NE(json.find("\"/ADBE\":{\"/BaseVersion\":\"/1.7\",\"/ExtensionLevel\":8}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"/Type\":\"/Extensions\""), std::string::npos) << json;
}

TEST(Extensions, RaisingNeverLowers)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    std::string const path = Scratch("raise.pdf");
    vorlex_test::WriteFile(path, OnePagePdf("/Extensions << /ADBE << /BaseVersion /1.7 /ExtensionLevel 11 >> "
                                            "/XYZW << /BaseVersion /2.0 /ExtensionLevel 1 >> >>",
                                            {}, "1.7"));
    CRecordingHandler handler;
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), CTextString(), true));
        CObjectPtr const pExtensions = document.GetStandardExtension()->GetExtensions();
        document.SetMinimalExtensionLevel("ADBE", RUV::CMajorMinorVersion(1, 7), 8);
        EXPECT_EQ(pExtensions->GetEntry("ADBE")->GetEntry("ExtensionLevel")->GetIntegerValue(), 11);
        EXPECT_FALSE(document.GetCatalog()->IsDirty());
        document.SetMinimalExtensionLevel("ADBE", RUV::CMajorMinorVersion(1, 7), 12);
        EXPECT_EQ(pExtensions->GetEntry("ADBE")->GetEntry("ExtensionLevel")->GetIntegerValue(), 12);
        EXPECT_TRUE(pExtensions->GetEntry("ADBE")->GetEntry("BaseVersion")->NameIs("1.7"));
        document.SetMinimalExtensionLevel("XYZW", RUV::CMajorMinorVersion(1, 7), 3);
        EXPECT_TRUE(pExtensions->GetEntry("XYZW")->GetEntry("BaseVersion")->NameIs("2.0"));
        EXPECT_EQ(pExtensions->GetEntry("XYZW")->GetEntry("ExtensionLevel")->GetIntegerValue(), 3);
        // A version that does not parse is replaced.
        pExtensions->GetEntry("ADBE")->AddEntry("BaseVersion", CObjectPtr(new PDF::CNameObject("seven")));
        document.SetMinimalExtensionLevel("ADBE", RUV::CMajorMinorVersion(1, 7), 1);
        EXPECT_TRUE(pExtensions->GetEntry("ADBE")->GetEntry("BaseVersion")->NameIs("1.7"));
        EXPECT_EQ(document.GetFile()->GetVersion(), RUV::CMajorMinorVersion(1, 7));
        // The direct dictionary changed inside the catalog: the catalog goes into the update.
        EXPECT_TRUE(document.GetCatalog()->IsDirty());
        document.SetModified();
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        ASSERT_TRUE(document.Close());
    }
    std::string out;
    ASSERT_EQ(Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    CDocument reopened(&handler);
    ASSERT_TRUE(reopened.Open(ReadStream(path).get(), CTextString(), false));
    CObjectPtr const pExtensions = reopened.GetStandardExtension()->GetExtensions();
    EXPECT_EQ(pExtensions->GetEntry("ADBE")->GetEntry("ExtensionLevel")->GetIntegerValue(), 12);
    EXPECT_EQ(pExtensions->GetEntry("XYZW")->GetEntry("ExtensionLevel")->GetIntegerValue(), 3);
}

TEST(Extensions, IsoExtensionJoinsAnIndirectDictionaryOfAFile)
{
    std::string const path = Scratch("indirect.pdf");
    vorlex_test::WriteFile(path, OnePagePdf("/Extensions 4 0 R",
                                            {"<< /ISO_ << /BaseVersion /2.0 /ExtensionLevel 32002 >> >>"}, "2.0"));
    CRecordingHandler handler;
    {
        CDocument document(&handler);
        ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), CTextString(), true));
        document.GetStandardExtension()->AddIsoExtension(PDF::eIsoExtension32001);
        EXPECT_EQ(IsoLevels(document), "2.0/32001 2.0/32002");
        document.SetModified();
        ASSERT_TRUE(document.Flush()) << handler.Dump();
        ASSERT_TRUE(document.Close());
    }
    CDocument reopened(&handler);
    ASSERT_TRUE(reopened.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_EQ(IsoLevels(reopened), "2.0/32001 2.0/32002");
}

// A PDF/A file whose claim was not yet read when the version is raised stays PDF/A: the
// compliance is determined first, and the identification survives the end.
TEST(Extensions, RaisingAnUndeterminedPDFAKeepsItsClaim)
{
    if (!vorlex_test::HaveTool("exiftool"))
        GTEST_SKIP() << "exiftool missing";
    std::string const xmp = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                            "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                            "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\"><pdfaid:part>2</pdfaid:part>"
                            "<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>\n"
                            "<?xpacket end=\"w\"?>";
    std::string const path = Scratch("pdfa2b.pdf");
    vorlex_test::WriteFile(path, OnePagePdf("/Metadata 4 0 R",
                                            {"<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) +
                                             " >>\nstream\n" + xmp + "\nendstream"},
                                            "1.7"));
    CRecordingHandler handler;
    {
        // Over a file opened for an update by its user, as signers do.
        PDF::CFile file(&handler);
        PDF::CByteStreamPtr const pStream = ReadWriteStream(path);
        ASSERT_TRUE(file.Open(pStream.get(), true));
        CDocument document(&file);
        ASSERT_TRUE(document.IsOpen());
        EXPECT_FALSE(document.IsComplianceDetermined());
        document.SetMinimalExtensionLevel("ADBE", RUV::CMajorMinorVersion(1, 7), 8);
        EXPECT_EQ(document.GetClaimedCompliance(), ePDFA2b);
        document.MergeCompliance(ePDFA2b);
        EXPECT_EQ(document.GetClaimedCompliance(), ePDFA2b);
        ASSERT_TRUE(document.EndDocument());
        ASSERT_TRUE(file.Flush()) << handler.Dump();
        document.Close();
    }
    std::string const exif = RunCommand("exiftool -XMP-pdfaid:all " + ShellQuote(path));
    EXPECT_EQ(Field(exif, "Part"), "2") << exif;
    EXPECT_EQ(Field(exif, "Conformance"), "B") << exif;
    CDocument reopened(&handler);
    ASSERT_TRUE(reopened.Open(ReadStream(path).get(), CTextString(), false));
    EXPECT_EQ(reopened.GetClaimedCompliance(), ePDFA2b);
    EXPECT_EQ(reopened.GetCatalog()->GetEntry("Extensions")->GetEntry("ADBE")->GetEntry("ExtensionLevel")->GetIntegerValue(), 8);
}

} // namespace
