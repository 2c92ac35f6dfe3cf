// Annotations judged by the renderers and PyMuPDF: appearances placed by apBBox2RectTM on
// turned pages and drawn into the page content look as mupdf draws the annotations, and
// the common entries read as PyMuPDF reads them, before and after every annotation is
// stored into a new document.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

bool HavePython(char const* szModule)
{
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

// Runs a fixture script of this folder with the folder as its argument.
void MakeFixture(char const* szScript, std::string const& dir)
{
    int status = 0;
    std::string const out = RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/" + szScript) +
                                           " " + ShellQuote(dir) + " 2>&1",
                                       &status);
    ASSERT_EQ(status, 0) << out;
}

std::string G(double d)
{
    char sz[64];
    std::snprintf(sz, sizeof sz, "%g", d);
    return sz;
}

// A binary PPM: width, height and the RGB bytes; empty when unreadable.
struct SImage {
    int nWidth = 0;
    int nHeight = 0;
    std::string pixels;
};

SImage ReadPpm(std::string const& path)
{
    SImage image;
    std::string const data = vorlex_test::ReadFile(path);
    int nMax = 0;
    int nRead = 0;
    if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.nWidth, &image.nHeight, &nMax, &nRead) != 3 || nMax != 255)
        return SImage();
    image.pixels = data.substr(static_cast<size_t>(nRead) + 1);
    if (image.pixels.size() != static_cast<size_t>(image.nWidth) * static_cast<size_t>(image.nHeight) * 3)
        return SImage();
    return image;
}

// The number of pixels whose channels differ by more than 64 in any channel.
long Differing(SImage const& a, SImage const& b)
{
    long n = 0;
    for (size_t i = 0; i + 2 < a.pixels.size(); i += 3) {
        bool bDiffers = false;
        for (size_t k = 0; k < 3; ++k)
            bDiffers |= std::abs(static_cast<unsigned char>(a.pixels[i + k]) - static_cast<unsigned char>(b.pixels[i + k])) > 64;
        n += bDiffers ? 1 : 0;
    }
    return n;
}

// Every annotation of the file as pdfannotation_fitz_list.py lists it, from our objects.
std::string OurListing(PDF::CDocument& document)
{
    std::string out;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage page = document.GetPage(n);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            CAnnotation const* const p = page.GetAnnot(i);
            CRect const& r = p->GetRect();
            out += std::to_string(n - 1) + "|" + p->GetSubtype() + "|" + G(r.left) + " " + G(r.bottom) + " " +
                   G(r.right) + " " + G(r.top) + "|" + std::to_string(p->GetFlags()) + "|";
            CColor const& c = p->GetColor();
            if (c.m_nCount > 0) {
                out += "[";
                for (int k = 0; k < c.m_nCount; ++k)
                    out += (k ? " " : "") + G(c.m_aComponents[k]);
                out += "]";
            }
            out += "|" + std::string(p->GetContents().ToStringView()) + "|" + std::string(p->GetName().ToStringView()) +
                   "|" + (p->GetAppearanceState() ? p->GetAppearanceState() : "") + "|";
            std::vector<std::string> states;
            for (int k = p->GetAppearanceNamesBegin(); k != p->GetAppearanceNamesEnd(); k = p->GetAppearanceNamesNext(k))
                if (p->GetAppearance(eAnnotAPNormal, p->GetAppearanceNamesValue(k)))
                    states.emplace_back(p->GetAppearanceNamesValue(k));
            std::sort(states.begin(), states.end());
            for (size_t k = 0; k < states.size(); ++k)
                out += (k ? "," : "") + states[k];
            out += "\n";
        }
        page.Unload();
    }
    return out;
}

std::string FitzListing(std::string const& path)
{
    return RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_fitz_list.py") + " " +
                      ShellQuote(path) + " 2>&1");
}

// Copies every page of the source into a new document at szOut, its entries through an
// object copier, then wraps the copied annotations in the new document and stores each
// there. The count stored, or -1.
int StoreIntoNewDocument(std::string const& in, std::string const& out)
{
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument source(&handler);
    CByteStreamPtr const pInput = pdfdoctest::ReadStream(in);
    if (!source.Open(pInput.get(), CTextString(), false))
        return -1;
    PDF::CDocument target(&handler);
    if (!target.Create(pdfdoctest::NewFileStream(out), CTextString(), CTextString(), -1, 0, nullptr, nullptr,
                       PDF::CString(), false))
        return -1;
    CObjectCopier copier(source.GetFile(), target.GetFile(), eObjStmCategoryNone);
    if (!copier.Init(source.GetFile(), target.GetFile()))
        return -1;
    int nStored = 0;
    for (int n = 1; n <= source.GetPageCount(); ++n) {
        PDF::CPage page = source.GetPage(n);
        PDF::CPage copy = target.CreatePage(page);
        CObjectPtr const& pPage = page;
        std::vector<std::pair<std::string, CObjectPtr>> entries;
        for (int i = pPage->GetBegin(); i != pPage->GetEnd(); i = pPage->GetNext(i))
            if (char const* szKey = pPage->GetKey(i); szKey && std::strcmp(szKey, "Type") && std::strcmp(szKey, "Parent"))
                entries.emplace_back(szKey, pPage->GetValue(i));
        for (auto const& entry : entries)
            copy->AddEntry(entry.first.c_str(), copier.Traverse(entry.second));
        CPage_new* const pObject = copy.GetPageObject();
        if (!pObject || !pObject->Load(copy.get(), &target))
            return -1;
        for (int i = 0; i < pObject->GetAnnotCount(); ++i) {
            CAnnotation* const p = pObject->GetAnnot(i);
            if (!p || p->GetDocument() != &target || !p->Store(&target))
                return -1;
            ++nStored;
        }
        if (!target.AddPage(copy))
            return -1;
        page.Unload();
    }
    target.SetModified();
    bool const bClosed = target.Close();
    source.Close();
    return bClosed ? nStored : -1;
}

} // namespace

// Each page's appearance, placed by apBBox2RectTM on pages turned 0, 90, 180 and 270
// degrees with and without NoRotate, drawn into the page content in place of the
// annotation: poppler's picture of our file is mupdf's picture of the original.
TEST(PdfAnnotationPeers, PlacedAppearancesDrawLikeMutool)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") || !HavePython("pikepdf"))
        GTEST_SKIP() << "mutool, pdftoppm or pikepdf missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("annotplace");
    MakeFixture("pdfannotation_placement_fixtures.py", dir);
    std::string const original = dir + "/placement.pdf";
    std::string const drawn = dir + "/drawn.pdf";
    vorlex_test::WriteFile(drawn, vorlex_test::ReadFile(original));
    int const nPages = 8;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(drawn);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        ASSERT_EQ(document.GetPageCount(), nPages);
        for (int n = 1; n <= nPages; ++n) {
            PDF::CPage page = document.GetPage(n);
            ASSERT_EQ(page.GetAnnotCount(), 1);
            CAnnotation* const p = page.GetAnnot(0);
            CTransformMatrix matrix;
            CTransformMatrix placement;
            CRect placed;
            ASSERT_TRUE(p->apBBox2RectTM(matrix, placement, eAnnotAPNormal, nullptr, placed));
            // The form is drawn with the matrix, then the placement: the placement is the
            // outer cm.
            std::string const content = "q " + G(placement.a) + " " + G(placement.b) + " " + G(placement.c) + " " +
                                        G(placement.d) + " " + G(placement.e) + " " + G(placement.f) + " cm " +
                                        G(matrix.a) + " " + G(matrix.b) + " " + G(matrix.c) + " " + G(matrix.d) + " " +
                                        G(matrix.e) + " " + G(matrix.f) + " cm /Fm0 Do Q\n";
            RUV::CObjectPtr<RUV::CMemoryStream> const pContent(
                new RUV::CMemoryStream(content.data(), static_cast<unsigned long>(content.size())));
            ASSERT_TRUE(page.AddContent(pContent.get())) << n;
            ASSERT_TRUE(page.DeleteAnnot(p)) << n;
        }
        document.SetModified();
        ASSERT_TRUE(document.Close());
    }
    for (int n = 1; n <= nPages; ++n) {
        std::string const theirs = dir + "/mutool-" + std::to_string(n) + ".ppm";
        std::string const ours = dir + "/poppler-" + std::to_string(n);
        RunCommand("mutool draw -q -r 72 -o " + ShellQuote(theirs) + " " + ShellQuote(original) + " " +
                   std::to_string(n) + " 2>&1");
        RunCommand("pdftoppm -r 72 -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile " +
                   ShellQuote(drawn) + " " + ShellQuote(ours) + " 2>&1");
        SImage const a = ReadPpm(theirs);
        SImage const b = ReadPpm(ours + ".ppm");
        ASSERT_GT(a.nWidth, 0) << n;
        ASSERT_EQ(a.nWidth, b.nWidth) << n;
        ASSERT_EQ(a.nHeight, b.nHeight) << n;
        // Edges may round to the next pixel; a misplaced or unturned picture differs in
        // thousands.
        EXPECT_LT(Differing(a, b), 200) << "page " << n;
        // The picture is there (2,000 coloured pixels).
        EXPECT_GT(Differing(a, SImage{a.nWidth, a.nHeight, std::string(a.pixels.size(), '\xff')}), 1500) << n;
    }
    // Poppler drew the content only: no annotation is left.
    EXPECT_EQ(RunCommand("/usr/bin/python3 -c 'import pikepdf, sys; "
                         "pdf = pikepdf.open(sys.argv[1]); print(sum(len(p.obj.get(\"/Annots\", [])) for p in pdf.pages))' " +
                         ShellQuote(drawn) + " 2>&1"),
              "0\n");
    std::string const check = RunCommand("qpdf --check " + ShellQuote(drawn) + " 2>&1");
    EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
}

// Subtype, Rect, F, C, Contents, NM, AS and the normal states of every annotation of a
// pikepdf-made file (all subtypes) and of a mupdf-made one, as PyMuPDF lists them; then
// every page copied into a new document with its annotations stored there: PyMuPDF lists
// the copy the same, and qpdf finds it sound.
TEST(PdfAnnotationPeers, ListingAgainstPyMuPDFAcrossAStore)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf") || !HavePython("pikepdf") ||
        !HavePython("fitz"))
        GTEST_SKIP() << "mutool, qpdf, pikepdf or PyMuPDF missing";
    InstallAnnotationClasses();
    std::string const dir = vorlex_test::NewScratchFolder("annotfitz");
    MakeFixture("pdfannotation_fixtures.py", dir);
    int status = 0;
    std::string const made = RunCommand("mutool run " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_peers_made.js") + " " +
                                            ShellQuote(dir + "/made.pdf") + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    for (char const* szName : {"subtypes", "made"}) {
        std::string const path = dir + "/" + szName + ".pdf";
        std::string const out = dir + "/" + szName + "-stored.pdf";
        std::string const before = FitzListing(path);
        ASSERT_NE(before.find('|'), std::string::npos) << before;
        {
            vorlex_test::CRecordingHandler handler;
            PDF::CDocument document(&handler);
            CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
            ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
            EXPECT_EQ(OurListing(document), before) << szName;
        }
        int const nLines = static_cast<int>(std::count(before.begin(), before.end(), '\n'));
        EXPECT_EQ(StoreIntoNewDocument(path, out), nLines) << szName;
        EXPECT_EQ(FitzListing(out), before) << szName;
        std::string const check = RunCommand("qpdf --check " + ShellQuote(out) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        {
            vorlex_test::CRecordingHandler handler;
            PDF::CDocument document(&handler);
            CByteStreamPtr const pStream = pdfdoctest::ReadStream(out);
            ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
            EXPECT_EQ(OurListing(document), before) << szName;
        }
    }
}
