// FDF and XFDF files: recognised by their first five bytes, opened (FDF objects found by
// scanning, XFDF in its namespace), listed page by page, naming their PDF; and the
// separation of a document's annotations into a new FDF file, read back by qpdf
// (--json) and by our own reader. Sources made by pikepdf and by pdftk generate_fdf.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/fdf/fdffile.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include <libxml/xmlnode.h>

#include <vorlex_test_env.h>
#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Codes the tests expect from the context: the first for an FDF file whose trailer names no root,
// the second for an XFDF file that is not well-formed, the third for creating a file on a null
// stream.
constexpr TPDFErrorCode c_errRoot = 0x8041010Fu;
constexpr TPDFErrorCode c_errFdfFile = 0x80410813u;
constexpr TPDFErrorCode c_errCreate = 0x80410102u;

CByteStreamPtr Bytes(std::string const& bytes)
{
    return CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

bool HavePeers()
{
    // The import is judged by its output and not by its status: anything printed, even a warning,
    // counts as pikepdf missing.
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("/usr/bin/python3") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1").empty();
}

// The sources, made once per program.
std::string const& Fixtures()
{
    // The script runs on the first call and later calls return the same folder. Tests take
    // annots.pdf, chain.pdf and form.pdf from it, and the pdftk test adds form.fdf.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("fdf-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/fdffile_fixtures.py") + " " +
                   ShellQuote(folder));
        return folder;
    }();
    return dir;
}

// An FDF file of objects and a trailer; the cross-reference part is given.
std::string Fdf(std::string const& objects, std::string const& xref = "")
{
    // The comment line of four high bytes is the same header our own writer produces. No startxref
    // line is written, even when a table is given.
    return "%FDF-1.2\n%\xe2\xe3\xcf\xd3\n" + objects + xref + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// Annotations: 2 Text on page 1 (Page 0 and none), 3 Square on page 2, a Popup on page 1
// and a Circle on page 3.
std::string const c_objects =
    "1 0 obj\n<< /FDF << /F (doc.pdf) /Annots [2 0 R 3 0 R 4 0 R 5 0 R 6 0 R] >> >>\nendobj\n"
    "2 0 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Page 0 /NM (a) /Popup 5 0 R >>\nendobj\n"
    "3 0 obj\n<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /NM (b) >>\nendobj\n"
    "4 0 obj\n<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /Page 1 /NM (c) >>\nendobj\n"
    "5 0 obj\n<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Page 0 /Parent 2 0 R >>\nendobj\n"
    "6 0 obj\n<< /Type /Annot /Subtype /Circle /Rect [0 0 10 10] /Page 2 /NM (d) >>\nendobj\n";

// Kept apart from the element so that a test can build a file with no namespace at all, or with
// XML that breaks off.
std::string const c_xfdfHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Another namespace can be passed to build a file that is valid XML but lies outside the XFDF
// namespace.
std::string Xfdf(std::string const& body, std::string const& ns = "http://ns.adobe.com/xfdf/")
{
    return c_xfdfHead + "<xfdf xmlns=\"" + ns + "\" xml:space=\"preserve\">" + body + "</xfdf>\n";
}

// NM of every listed FDF annotation, or the "name" attribute of every XFDF element.
std::vector<std::string> Names(FDF::CFile* pFile, int nPage)
{
    // Pages count from 1. An object that is neither kind of file, or a page without annotations,
    // leaves the list empty.
    RUV::CObjectArray<FDF::CAnnotation*> annots;
    if (auto* pFdf = dynamic_cast<FDF::CFdfFile*>(pFile))
        pFdf->ListAnnotsForPage(nPage, annots);
    else if (auto* pXfdf = dynamic_cast<FDF::CXfdfFile*>(pFile))
        pXfdf->ListAnnotsForPage(nPage, annots);
    std::vector<std::string> names;
    for (int i = 0; i < annots.size(); ++i) {
        if (auto* pFdfAnnot = dynamic_cast<FDF::CFdfAnnotation*>(annots[i])) {
            CObjectPtr const pName = pFdfAnnot->GetObject()->GetEntry("NM");
            names.emplace_back(pName->GetStringValue().ToStringView());
        } else if (auto* pXfdfAnnot = dynamic_cast<FDF::CXfdfAnnotation*>(annots[i])) {
            // The literal is made of char16_t while the library takes unsigned short. Both are 16
            // bits wide here, so the pointer is cast.
            names.push_back(
                vorlex_test::A(pXfdfAnnot->GetElement()->_GetAttributeText(reinterpret_cast<unsigned short const*>(u"name"))));
        }
        // Runs in every test that lists names: an annotation listed for a page must itself report
        // that page.
        EXPECT_EQ(annots[i]->GetPage(), nPage);
    }
    return names;
}

using TNames = std::vector<std::string>;

} // namespace

TEST(FdfFile, KindFromTheFirstFiveBytes)
{
    struct SCase {
        std::string bytes;
        int nKind; // 0 none, 1 FDF, 2 XFDF
    };
    // The file has to start with "%FDF-" or "<?xml" exactly. A byte order mark, a space or a line
    // break in front is enough to refuse it, and so are four bytes alone. The root element is not
    // looked at, so any XML document that starts with the declaration counts as XFDF.
    SCase const cases[] = {
        {Fdf(c_objects), 1},
        {Xfdf("<annots/>"), 2},
        {"<?xml version=\"1.0\"?><anything/>", 2},
        {"%PDF-1.4\n" + c_objects + "trailer\n<< /Root 1 0 R >>\n%%EOF\n", 0},
        {"<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"/>", 0},
        {"\xef\xbb\xbf" + Xfdf("<annots/>"), 0},
        {" " + Xfdf("<annots/>"), 0},
        {"\n" + Fdf(c_objects), 0},
        {"%FDF", 0},
        {"", 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        vorlex_test::CCodeContext context;
        RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(c.bytes), &context, false);
        EXPECT_EQ(RUV::IsObjectAddress(pFile.get()), c.nKind != 0);
        EXPECT_EQ(dynamic_cast<FDF::CFdfFile*>(pFile.get()) != nullptr, c.nKind == 1);
        EXPECT_EQ(dynamic_cast<FDF::CXfdfFile*>(pFile.get()) != nullptr, c.nKind == 2);
    }
    // A null stream gives no file object, even without a context to report to.
    EXPECT_FALSE(RUV::IsObjectAddress(FDF::CFile::OpenFdf(nullptr, nullptr, false).get()));
}

// The same objects are opened twice, without a table and with one whose offsets are wrong. Both
// must give the same lists, which shows that the reader does not depend on the table.
TEST(FdfFile, FdfObjectsFoundWithoutOrWithABrokenTable)
{
    // Every offset of an object in use lies far past the end of this small file, so following one
    // could not lead to its object.
    std::string const broken = "xref\n0 7\n0000000000 65535 f \n0000099999 00000 n \n0000088888 00000 n \n"
                               "0000077777 00000 n \n0000066666 00000 n \n0000055555 00000 n \n"
                               "0000044444 00000 n \n";
    for (std::string const& xref : {std::string(), broken}) {
        SCOPED_TRACE(xref.empty() ? "no table" : "broken table");
        RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(Fdf(c_objects, xref)), nullptr, false);
        ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
        auto* pFdf = dynamic_cast<FDF::CFdfFile*>(pFile.get());
        ASSERT_NE(pFdf, nullptr);
        EXPECT_TRUE(pFdf->IsOpen());
        // The minor version comes from the "%FDF-1.2" header line.
        EXPECT_EQ(pFdf->GetVersion().GetMinor(), 2);
        // Page 0 and no Page on page 1, the pop-up never.
        EXPECT_EQ(Names(pFile.get(), 1), (TNames{"a", "b"}));
        EXPECT_EQ(Names(pFile.get(), 2), (TNames{"c"}));
        EXPECT_EQ(Names(pFile.get(), 3), (TNames{"d"}));
        EXPECT_EQ(Names(pFile.get(), 4), TNames{});
        // Page 0 does not exist, as numbers start at 1, and page 4 above has no annotation. Both
        // give an empty list rather than an error.
        EXPECT_EQ(Names(pFile.get(), 0), TNames{});
        CFileSpec spec;
        ASSERT_TRUE(pFile->GetFileSpec(&spec));
        RUV::CBasicString<unsigned short> name;
        ASSERT_TRUE(spec.GetFileName(name, nullptr));
        EXPECT_EQ(vorlex_test::A(name.data()), "doc.pdf");
        EXPECT_TRUE(pFile->Close());
        EXPECT_FALSE(pFdf->IsOpen());
        // Closing works once; a second call reports false.
        EXPECT_FALSE(pFile->Close());
    }
}

// Copying has to create new objects in the target and not hand out those of the FDF file. The
// target is created on a file stream and begun before anything is copied into it.
TEST(FdfFile, FdfAnnotationsCopiedIntoATargetDocument)
{
    vorlex_test::CCodeContext context;
    CDocument target(&context);
    std::string const path = vorlex_test::ScratchPath("target.pdf");
    RUV::CObjectPtr<RUV::CFileStream> const pOut(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite));
    ASSERT_TRUE(target.Create(CByteStreamPtr(pOut.get()), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                              CString(), false));
    ASSERT_TRUE(target.BeginDocument());
    RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(Fdf(c_objects)), nullptr, false);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    struct SCase {
        int nPage;
        TNames names;
    };
    SCase const cases[] = {{1, {"a", "b"}}, {2, {"c"}}, {3, {"d"}}, {4, {}}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.nPage);
        RUV::CObjectArray<CObject*> out;
        // The list gets the copies made for one page. Page 1 yields the two notes; their pop-up is
        // not an entry of its own.
        pFile->CopyAnnotsForPage(c.nPage, &target, out);
        TNames names;
        for (int i = 0; i < out.size(); ++i) {
            // A copy still belonging to the FDF file would fail here.
            EXPECT_EQ(out[i]->GetFile(), target.GetFile());
            names.emplace_back(out[i]->GetEntry("NM")->GetStringValue().ToStringView());
        }
        EXPECT_EQ(names, c.names);
        if (c.nPage == 1) {
            // The pop-up comes along through its owner, and points back at the copy.
            CObjectPtr const pPopup = out[0]->GetEntry("Popup");
            ASSERT_TRUE(pPopup->IsDictionary());
            EXPECT_EQ(pPopup->GetFile(), target.GetFile());
            // Compares object numbers: the parent link of the pop-up must lead to the copied note,
            // not to a second copy of it.
            EXPECT_EQ(pPopup->GetEntry("Parent")->GetObjNumber(), out[0]->GetObjNumber());
        }
    }
    EXPECT_TRUE(pFile->Close());
}

// FDF counts pages from 0 and GetPage from 1, so the result is the entry plus one, and a missing
// entry means the first page.
TEST(FdfFile, FdfAnnotationPages)
{
    struct SCase {
        char const* szEntry;
        int nPage;
    };
    // A real number is accepted, so 2.0 gives page 3. A negative entry gives -1, and so does
    // 2147483647, because adding one would overflow a 32-bit int.
    SCase const cases[] = {{"", 1}, {"/Page 0", 1}, {"/Page 4", 5}, {"/Page 2.0", 3}, {"/Page -3", -1},
                           {"/Page 2147483647", -1}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szEntry);
        CObjectPtr const pAnnot(new CDictionaryObject());
        std::string const entry = c.szEntry;
        // The first six characters, "/Page ", are cut off to leave the number. A decimal point in
        // the text selects a real object, otherwise an integer is made. The empty case adds no
        // entry.
        if (!entry.empty())
            pAnnot->AddEntry("Page", entry.find('.') != std::string::npos
                                         ? CObjectPtr(new CRealObject(std::stod(entry.substr(6))))
                                         : CObjectPtr(new CIntegerObject(std::stoll(entry.substr(6)))));
        RUV::CObjectPtr<FDF::CFdfAnnotation> const pWrapper(new FDF::CFdfAnnotation(pAnnot));
        EXPECT_EQ(pWrapper->GetPage(), c.nPage);
    }
    // A wrapper around no object acts like an annotation without /Page and reports page 1. The
    // XFDF wrapper differs: without an element it reports -1.
    RUV::CObjectPtr<FDF::CFdfAnnotation> const pEmpty(new FDF::CFdfAnnotation(CObjectPtr()));
    EXPECT_EQ(pEmpty->GetPage(), 1);
}

TEST(FdfFile, FdfWithoutRootIsRefused)
{
    // Object 1 holds an FDF dictionary, but the trailer has no /Root entry leading to it. The file
    // must be refused and not opened by guessing the root.
    std::string const noRoot = "%FDF-1.2\n1 0 obj\n<< /FDF << >> >>\nendobj\ntrailer\n<< /Size 2 >>\n%%EOF\n";
    vorlex_test::CCodeContext context;
    EXPECT_FALSE(RUV::IsObjectAddress(FDF::CFile::OpenFdf(Bytes(noRoot), &context, false).get()));
    // Searches for the code among those reported, so other codes may come with it.
    EXPECT_NE(std::find(context.m_codes.begin(), context.m_codes.end(), c_errRoot), context.m_codes.end());
}

// Reads a file written by another program. It holds form fields and no annotations, so the lists
// are empty while the field value can still be reached through the FDF dictionary.
TEST(FdfFile, FdfFromPdftkGenerateFdf)
{
    if (!HavePeers() || !vorlex_test::HaveTool("pdftk"))
        GTEST_SKIP() << "qpdf, pdftk or /usr/bin/python3 with pikepdf missing";
    std::string const fdf = Fixtures() + "/form.fdf";
    RunCommand("pdftk " + ShellQuote(Fixtures() + "/form.pdf") + " generate_fdf output " + ShellQuote(fdf));
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(fdf.c_str(), RUV::CFileStream::eRead));
    // Kept to compare with the file after closing, since opening it for reading must leave every
    // byte as it was.
    std::string const before = vorlex_test::ReadFile(fdf);
    // Stops here if pdftk wrote no FDF file, before the reader is blamed for it.
    ASSERT_EQ(before.rfind("%FDF-", 0), 0u);
    vorlex_test::CCodeContext context;
    RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(pStream.get(), &context, false);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    auto* pFdf = dynamic_cast<FDF::CFdfFile*>(pFile.get());
    ASSERT_NE(pFdf, nullptr);
    // Fields only: nothing is listed, and no PDF is named.
    EXPECT_EQ(Names(pFile.get(), 1), TNames{});
    CFileSpec spec;
    // For FDF the call succeeds even without an /F entry and leaves the specification without an
    // object. A caller has to check that object and not just the result. For XFDF a missing name
    // makes the call return false.
    EXPECT_TRUE(pFile->GetFileSpec(&spec));
    EXPECT_FALSE(RUV::IsObjectAddress(spec.GetObject().get()));
    EXPECT_EQ(pFdf->GetFdfDictionary()->GetEntry("Fields")->GetAt(0)->GetEntry("V")->GetStringValue().ToStringView(), "Ada");
    // File names: the stream's until one is set.
    EXPECT_EQ(std::string(pFile->GetFdfFileName()), fdf);
    EXPECT_EQ(std::string(pFile->GetFileName()), fdf);
    pFile->SetFileName("other.fdf");
    EXPECT_EQ(std::string(pFile->GetFileName()), "other.fdf");
    // Setting a name changes what GetFileName returns, while GetFdfFileName goes on giving the
    // path of the stream.
    EXPECT_EQ(std::string(pFile->GetFdfFileName()), fdf);
    EXPECT_TRUE(pFile->Close());
    EXPECT_EQ(vorlex_test::ReadFile(fdf), before);
}

// The last argument of OpenFdf asks for update. Opening, listing and closing without a change must
// still leave the file on disk byte for byte the same.
TEST(FdfFile, FdfOpenedForUpdateWritesNothingOnClose)
{
    std::string const path = vorlex_test::ScratchPath("update.fdf");
    vorlex_test::WriteFile(path, Fdf(c_objects));
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eReadWrite));
    RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(pStream.get(), nullptr, true);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    EXPECT_EQ(Names(pFile.get(), 1), (TNames{"a", "b"}));
    EXPECT_TRUE(pFile->Close());
    EXPECT_EQ(vorlex_test::ReadFile(path), Fdf(c_objects));
}

// The page attribute counts from 0, so page 0 is listed as page 1. The element from another
// namespace inside "annots" is listed too; the two elements without a usable page are logged and
// left out.
TEST(FdfFile, XfdfListedByPageInItsNamespace)
{
    std::string const body = "<f href=\"docs/source.pdf\"/><annots>"
                             "<square page=\"0\" name=\"s0\" rect=\"0,0,1,1\"/>"
                             "<text page=\"2\" name=\"t2\" rect=\"0,0,1,1\"/>"
                             "<text page=\"x\" name=\"bad\"/>"
                             "<text name=\"none\"/>"
                             "<circle page=\" 2 \" name=\"c2\"/>"
                             "<other:thing xmlns:other=\"urn:x\" page=\"0\" name=\"foreign\"/>"
                             "</annots>";
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(Xfdf(body)), nullptr, false);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    EXPECT_EQ(Names(pFile.get(), 1), (TNames{"s0", "foreign"}));
    // One message for the page "x", which is no number, and one below for the element without the
    // attribute. The counts are taken here, after a single listing.
    EXPECT_EQ(log.Count("Attribute 'page' has no value."), 1);
    EXPECT_EQ(log.Count("Required attribute 'page' is missing."), 1);
    // The spaces around the 2 in the circle's page attribute are ignored: 2 plus 1 gives page 3,
    // as for the text before it.
    EXPECT_EQ(Names(pFile.get(), 3), (TNames{"t2", "c2"}));
    EXPECT_EQ(Names(pFile.get(), 2), TNames{});
    CFileSpec spec;
    ASSERT_TRUE(pFile->GetFileSpec(&spec));
    RUV::CBasicString<unsigned short> name;
    ASSERT_TRUE(spec.GetFileName(name, nullptr));
    EXPECT_EQ(vorlex_test::A(name.data()), "docs/source.pdf");

    // The wrapper's page of an element without a usable "page".
    auto* pXfdf = dynamic_cast<FDF::CXfdfFile*>(pFile.get());
    ASSERT_NE(pXfdf, nullptr);
    XML::CElement* pAnnots = pXfdf->FindTopElement("annots");
    ASSERT_NE(pAnnots, nullptr);
    // With no element to read, the wrapper reports -1, which is no page number.
    RUV::CObjectPtr<FDF::CXfdfAnnotation> const pNoPage(new FDF::CXfdfAnnotation(nullptr));
    EXPECT_EQ(pNoPage->GetPage(), -1);
    EXPECT_TRUE(pFile->Close());
}

// The file still opens, since its first bytes and its XML are in order, but elements outside the
// XFDF namespace are not found. The lists are empty and no PDF is named. One document uses another
// namespace, the other none.
TEST(FdfFile, XfdfOutsideItsNamespaceListsNothing)
{
    std::string const body = "<f href=\"a.pdf\"/><annots><text page=\"0\" name=\"t\"/></annots>";
    for (std::string const& doc : {Xfdf(body, "urn:other"), c_xfdfHead + "<xfdf>" + body + "</xfdf>"}) {
        RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(doc), nullptr, false);
        ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
        EXPECT_EQ(Names(pFile.get(), 1), TNames{});
        CFileSpec spec;
        EXPECT_FALSE(pFile->GetFileSpec(&spec));
    }
    // "f" without href, or with an empty one, names no PDF.
    for (std::string const& f : {std::string("<f/>"), std::string("<f href=\"\"/>")}) {
        RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(Xfdf(f)), nullptr, false);
        ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
        CFileSpec spec;
        EXPECT_FALSE(pFile->GetFileSpec(&spec));
    }
}

TEST(FdfFile, XfdfThatIsNoXmlIsRefused)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    vorlex_test::CCodeContext context;
    // The declaration makes it count as XFDF, but its two elements are not closed, so it fails as
    // XML. No file object may come back.
    std::string const bad = c_xfdfHead + "<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>";
    EXPECT_FALSE(RUV::IsObjectAddress(FDF::CFile::OpenFdf(Bytes(bad), &context, false).get()));
    // Compares the whole list, so exactly one code may be reported, and the log must hold exactly
    // one message.
    EXPECT_EQ(context.m_codes, std::vector<TPDFErrorCode>{c_errFdfFile});
    EXPECT_EQ(log.Count("XFDF file is not valid."), 1);
}

TEST(FdfFile, XfdfFileNames)
{
    std::string const path = vorlex_test::ScratchPath("names.xfdf");
    vorlex_test::WriteFile(path, Xfdf("<annots/>"));
    RUV::CObjectPtr<RUV::CFileStream> const pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(pStream.get(), nullptr, false);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    EXPECT_EQ(std::string(pFile->GetFileName()), path);
    pFile->SetFileName("given.xfdf");
    EXPECT_EQ(std::string(pFile->GetFileName()), "given.xfdf");
    // An empty name takes back the one set before, and the path of the stream shows again.
    pFile->SetFileName("");
    EXPECT_EQ(std::string(pFile->GetFileName()), path);
    EXPECT_EQ(std::string(pFile->GetFdfFileName()), path);
    // An XFDF file object cannot be used to create a file. The comparison at the end also shows
    // that the refused call wrote nothing to the stream.
    EXPECT_FALSE(pFile->Create(pStream.get()));
    EXPECT_TRUE(pFile->Close());
    EXPECT_EQ(vorlex_test::ReadFile(path), Xfdf("<annots/>"));
}

// ---------------------------------------------------------------------------------------
// Separation

namespace {

// A source document opened from a file of the fixtures.
struct SSource {
    // Declared before the document, which is built with its address. Members are set up in the
    // order of their declaration.
    vorlex_test::CCodeContext context;
    CDocument doc{&context};
    CByteStreamPtr pStream;

    explicit SSource(std::string const& path)
        : pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead))
    {
        EXPECT_TRUE(doc.Open(pStream.get(), CTextString(), false));
    }
};

// A new FDF file on a file stream.
struct SOutput {
    // The path has to come before the stream, because the stream's initialiser reads it. The
    // constructor body then creates the FDF file on that stream, so a test can start separating at
    // once.
    std::string path;
    RUV::CObjectPtr<RUV::CFileStream> pStream;
    RUV::CObjectPtr<FDF::CFdfFile> pFdf{new FDF::CFdfFile(nullptr)};

    explicit SOutput(std::string const& name)
        : path(vorlex_test::ScratchPath(name)), pStream(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eWrite))
    {
        EXPECT_TRUE(pFdf->Create(pStream.get()));
    }
    // Lists the written file through the script: a line for each annotation, then the PDF named,
    // the ID and the warnings. The values of popup, parent and irt are positions in this listing,
    // with "-" for none. Call it after the FDF file is closed.
    std::string Qpdf() const
    {
        return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/fdffile_qpdf.py") + " " +
                          ShellQuote(path));
    }
};

} // namespace

// Separates the whole document in one call and checks the result twice, once through qpdf and once
// by opening it again. Page 1 of the source lists a link, a square, a note and its pop-up, at
// positions 0 to 3.
TEST(FdfSeparation, WholeDocumentReadBackByQpdfAndByOurReader)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 with pikepdf missing";
    std::string const source = Fixtures() + "/annots.pdf";
    // Captures from the info level up, so that the messages about dropped annotations are counted.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::info);
    SSource input(source);
    SOutput output("whole.fdf");
    ASSERT_TRUE(output.pFdf->SeparateAnnotations(nullptr, &input.doc, nullptr));
    ASSERT_TRUE(output.pFdf->Close());
    // The link and the listed pop-up are left out, each logged with its index.
    EXPECT_EQ(log.Count("Annotation with index 0 on page 1 are dropped."), 1);
    EXPECT_EQ(log.Count("Annotation with index 3 on page 1 are dropped."), 1);
    // Two drops in total, so nothing on page 2 was left out. The pop-up is dropped as a list entry
    // of its own, yet it reaches the new file through its note.
    EXPECT_EQ(log.Count("are dropped."), 2);

    std::string const head = vorlex_test::ReadFile(output.path).substr(0, 15);
    EXPECT_EQ(head, "%FDF-1.2\n%\xe2\xe3\xcf\xd3\n");
    // The square loses its appearance, the stamp keeps it; the pop-up comes right
    // before its note, and the two still point at each other.
    EXPECT_EQ(output.Qpdf(), "0 Square page=0 P=no AP=no NM=sq1 popup=- parent=- irt=-\n"
                             "1 Popup page=0 P=no AP=no NM=- popup=- parent=2 irt=-\n"
                             "2 Text page=0 P=no AP=no NM=note1 popup=1 parent=- irt=-\n"
                             "3 Stamp page=1 P=no AP=yes NM=st1 popup=- parent=- irt=-\n"
                             "4 Square page=1 P=no AP=no NM=sq2 popup=- parent=- irt=-\n"
                             "5 Circle page=1 P=no AP=no NM=ci1 popup=- parent=- irt=-\n"
                             "F=" + source + "\nID=2\nwarnings=\n");

    // Our reader puts every annotation on the page it came from.
    RUV::CObjectPtr<RUV::CFileStream> const pBack(new RUV::CFileStream(output.path.c_str(), RUV::CFileStream::eRead));
    RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(pBack.get(), nullptr, false);
    ASSERT_TRUE(RUV::IsObjectAddress(pFile.get()));
    // The entries with page=0 in the listing come back as page 1. The pop-up is not listed, though
    // the file holds it.
    EXPECT_EQ(Names(pFile.get(), 1), (TNames{"sq1", "note1"}));
    EXPECT_EQ(Names(pFile.get(), 2), (TNames{"st1", "sq2", "ci1"}));
    EXPECT_EQ(Names(pFile.get(), 3), TNames{});
    CFileSpec spec;
    ASSERT_TRUE(pFile->GetFileSpec(&spec));
    RUV::CBasicString<unsigned short> name;
    ASSERT_TRUE(spec.GetFileName(name, nullptr));
    EXPECT_EQ(vorlex_test::A(name.data()), source);
}

// Takes chosen annotations out of the source and into the FDF file, page by page. Start, the calls
// for each page, End and Close have to come in this order.
TEST(FdfSeparation, SelectionAndRemoval)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 with pikepdf missing";
    SSource input(Fixtures() + "/annots.pdf");
    SOutput output("removed.fdf");
    // The second argument asks for the separated annotations to be removed from the source; the
    // checks on the page lists below depend on it.
    ASSERT_TRUE(output.pFdf->StartSeparateAnnotations(&input.doc, true));
    // Page 2: only index 1 (the second square).
    RUV::CBasicArray<int> second;
    second.push_back(1);
    // Without a page object the page is found by its number. Page 2 is taken first, and the new
    // file keeps the order of the calls, so its square comes before the entries of page 1.
    ASSERT_TRUE(output.pFdf->SeparateAnnotationsFromPage(CObjectPtr(), 2, &second));
    // Page 1: the note (its listed pop-up goes with it) and the link, which stays.
    RUV::CBasicArray<int> noteAndLink;
    noteAndLink.push_back(2);
    noteAndLink.push_back(0);
    // The list need not be sorted, and it may name the link, which cannot be separated. That is no
    // error: the link is passed over and stays on its page.
    ASSERT_TRUE(output.pFdf->SeparateAnnotationsFromPage(CObjectPtr(), 1, &noteAndLink));
    // A page without annotations, and one that does not exist, separate nothing.
    EXPECT_TRUE(output.pFdf->SeparateAnnotationsFromPage(CObjectPtr(), 3, nullptr));
    EXPECT_TRUE(output.pFdf->SeparateAnnotationsFromPage(CObjectPtr(), 9, nullptr));
    ASSERT_TRUE(output.pFdf->EndSeparateAnnotations());
    ASSERT_TRUE(output.pFdf->Close());

    CBTree* pTree = input.doc.GetPageTree();
    ASSERT_NE(pTree, nullptr);
    CObjectPtr const pAnnots1 = pTree->GetPage(1)->GetEntry("Annots");
    // Four entries less the note and its pop-up leave two. The pop-up was not in the list of
    // positions and went with its owner.
    ASSERT_EQ(pAnnots1->GetSize(), 2);
    EXPECT_TRUE(pAnnots1->GetAt(0)->GetEntry("Subtype")->NameIs("Link"));
    EXPECT_TRUE(pAnnots1->GetAt(1)->GetEntry("Subtype")->NameIs("Square"));
    CObjectPtr const pAnnots2 = pTree->GetPage(2)->GetEntry("Annots");
    // Of three entries the middle one left, so the circle moved from position 2 to 1.
    ASSERT_EQ(pAnnots2->GetSize(), 2);
    EXPECT_EQ(pAnnots2->GetAt(1)->GetEntry("NM")->GetStringValue().ToStringView(), "ci1");

    EXPECT_EQ(output.Qpdf(), "0 Square page=1 P=no AP=no NM=sq2 popup=- parent=- irt=-\n"
                             "1 Popup page=0 P=no AP=no NM=- popup=- parent=2 irt=-\n"
                             "2 Text page=0 P=no AP=no NM=note1 popup=1 parent=- irt=-\n"
                             "F=" + Fixtures() + "/annots.pdf\nID=2\nwarnings=\n");
}

// Without a list of positions all annotations of the page are taken. Once none is left, the page
// has to lose its /Annots entry and not keep an empty array.
TEST(FdfSeparation, PageWhoseOnlyAnnotationLeavesLosesAnnots)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 with pikepdf missing";
    SSource input(Fixtures() + "/annots.pdf");
    SOutput output("only.fdf");
    ASSERT_TRUE(output.pFdf->StartSeparateAnnotations(&input.doc, true));
    // Here the caller passes the page object along with its number, and the removal is then
    // checked on that same object.
    CObjectPtr const pPage = input.doc.GetPageTree()->GetPage(2);
    ASSERT_TRUE(output.pFdf->SeparateAnnotationsFromPage(pPage, 2, nullptr));
    EXPECT_FALSE(RUV::IsObjectAddress(pPage->GetEntry("Annots").get()));
    ASSERT_TRUE(output.pFdf->EndSeparateAnnotations());
    ASSERT_TRUE(output.pFdf->Close());
    // Compares the first eight characters: the stamp, first on page 2, opens the new file.
    EXPECT_EQ(output.Qpdf().substr(0, 8), "0 Stamp ");
}

// Each annotation replies to the next in the listing, down to n0 at position 299. Following such a
// chain must neither lose an entry nor change how it is copied, however deep it lies.
TEST(FdfSeparation, ReplyChainPastTheDeferralDepth)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or /usr/bin/python3 with pikepdf missing";
    SSource input(Fixtures() + "/chain.pdf");
    SOutput output("chain.fdf");
    ASSERT_TRUE(output.pFdf->SeparateAnnotations(nullptr, &input.doc, nullptr));
    ASSERT_TRUE(output.pFdf->Close());
    std::string const listing = output.Qpdf();
    // Every stamp, also those reached only through hundreds of replies, is copied as a
    // stamp annotation: no page link anywhere, its appearance kept, and each reply points
    // at the one before it.
    EXPECT_EQ(listing.find(" P=yes"), std::string::npos) << listing;
    EXPECT_NE(listing.find("0 Text page=0 P=no AP=no NM=n299 popup=- parent=- irt=1\n"), std::string::npos);
    // The last link of the chain, reached through 299 replies. It has to be copied as an
    // annotation like the others, with its appearance and without a page link.
    EXPECT_NE(listing.find("299 Stamp page=0 P=no AP=yes NM=n0 popup=- parent=- irt=-\n"), std::string::npos);
    int nKept = 0;
    for (size_t n = listing.find("AP=yes"); n != std::string::npos; n = listing.find("AP=yes", n + 1))
        ++nKept;
    // Of the 300 annotations, n299 at position 0 is a text note and has no appearance; the other
    // 299 keep theirs.
    EXPECT_EQ(nKept, 299);
    EXPECT_NE(listing.find("warnings=\n"), std::string::npos) << listing;
    // Nothing of the page came along, and no page link is left even as null.
    std::string const bytes = vorlex_test::ReadFile(output.path);
    EXPECT_EQ(bytes.find("/Type /Page"), std::string::npos);
    // The space here and the line break below mark the end of the key, so that /Popup and /Page do
    // not match.
    EXPECT_EQ(bytes.find("/P "), std::string::npos);
    EXPECT_EQ(bytes.find("/P\n"), std::string::npos);
}

// The calls depend on their order. Taking a page or ending before a successful start returns
// false, and so does a start without a document. None of this keeps the file from being closed.
TEST(FdfSeparation, RefusedBeforeItStartsAndOnAnUnusableStream)
{
    SOutput output("refused.fdf");
    EXPECT_FALSE(output.pFdf->SeparateAnnotationsFromPage(CObjectPtr(), 1, nullptr));
    EXPECT_FALSE(output.pFdf->EndSeparateAnnotations());
    EXPECT_FALSE(output.pFdf->StartSeparateAnnotations(nullptr, false));
    EXPECT_TRUE(output.pFdf->Close());
    // Nothing was stored: the header alone.
    EXPECT_EQ(vorlex_test::ReadFile(output.path), "%FDF-1.2\n%\xe2\xe3\xcf\xd3\n");

    vorlex_test::CCodeContext context;
    RUV::CObjectPtr<FDF::CFdfFile> const pFdf(new FDF::CFdfFile(&context));
    // Creating on a null stream fails and reports exactly one code.
    EXPECT_FALSE(pFdf->Create(nullptr));
    EXPECT_EQ(context.m_codes, std::vector<TPDFErrorCode>{c_errCreate});
    CDocument doc(&context);
    // The document is given this time, but the file was not created, so there is nothing to write
    // to and the start is refused.
    EXPECT_FALSE(pFdf->StartSeparateAnnotations(&doc, false));
}
