// Merging FDF and XFDF annotations into a copy of a document, and copying with a
// selection of each page's annotations. The source (fdffile_merge_fixtures.py) has two
// pages; page 1 holds "keep" with its pop-up and "swap" with its pop-up. Every copy is
// checked with qpdf --check and read back with pikepdf (subtype, NM, P, pop-up position,
// appearance per annotation); PyMuPDF counts the annotations it finds.
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/fdf/fdffile.h>

#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TStream = RUV::IBasicStream<unsigned char>;

// True when the system Python imports both pikepdf and PyMuPDF and qpdf is found; the tests skip
// otherwise. The status starts at -1, so a command that could not be run counts as missing.
bool HavePeers()
{
    int nStatus = -1;
    RunCommand("/usr/bin/python3 -c 'import pikepdf, fitz' 2>/dev/null", &nStatus);
    return nStatus == 0 && vorlex_test::HaveTool("qpdf");
}

std::string const& Fixtures()
{
    // A function-local static: the script runs on the first call, and later calls return the same
    // folder. Other helpers take source.pdf and check.py from it.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("fdf-merge");
        RunCommand("python3 " + ShellQuote(vorlex_test::SourceDir() + "/fdffile_merge_fixtures.py") + " " +
                   ShellQuote(folder));
        return folder;
    }();
    return dir;
}

PDF::CByteStreamPtr Bytes(std::string const& bytes)
{
    return PDF::CByteStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

PDF::CByteStreamPtr FileStream(std::string const& path)
{
    return PDF::CByteStreamPtr(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
}

// An FDF file of the objects (numbered from 1; object 1 is the root with the FDF
// dictionary), without a cross-reference table: the reader finds objects by scanning.
std::string Fdf(std::vector<std::string> const& objects)
{
    std::string out = "%FDF-1.2\n";
    // The vector index is one less than the object number, so the first string becomes "1 0 obj".
    // References inside the strings have to count from 1 as well.
    for (size_t i = 0; i < objects.size(); ++i)
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    out += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
    return out;
}

std::string Xfdf(std::string const& annots)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
           "xml:space=\"preserve\"><annots>" +
           annots + "</annots></xfdf>\n";
}

// One annotation as check.py reports it.
struct SAnnot {
    // The subtype keeps its slash, as in "/Popup". A key missing from the row leaves the string
    // empty, which is how an annotation without a name appears in the tests.
    std::string subtype, nm, contents;
    bool p = false, page = false, ap = false;
    // popup is the position of the pop-up in the page's annotation list, counted from 0, with -1
    // for none. num is the object number and the key into the origin map of SMerge.
    int popup = -1, num = 0;
};
struct SPage {
    int rotate = 0;
    std::string mediabox;
    std::vector<SAnnot> annots;
};

// Reads one value by text search, not by parsing JSON. It handles a quoted string, a flat array
// and a bare number or word. From {"popup": 3, "num": 12} the key "popup" gives "3". The first
// match in the row wins, and a missing key gives an empty string.
std::string Field(std::string const& row, std::string const& key)
{
    std::string const tag = "\"" + key + "\": ";
    size_t const at = row.find(tag);
    if (at == std::string::npos)
        return "";
    size_t begin = at + tag.size();
    // A string ends at the next quote mark, so a value holding an escaped quote would be cut
    // short. Test contents have to stay free of quotes.
    if (row[begin] == '"') {
        size_t const end = row.find('"', begin + 1);
        return row.substr(begin + 1, end - begin - 1);
    }
    // A bare value ends at a comma or closing brace. An array has commas of its own, so its end is
    // moved to just after the closing bracket; otherwise a media box would come back as "[0.0".
    size_t end = row.find_first_of(",}", begin);
    if (row[begin] == '[')
        end = row.find(']', begin) + 1;
    return row.substr(begin, end - begin);
}

// The pages of a PDF file as pikepdf reads them.
std::vector<SPage> ReadBack(std::string const& path)
{
    std::vector<SPage> pages;
    std::istringstream lines(RunCommand("/usr/bin/python3 " + ShellQuote(Fixtures() + "/check.py") + " " +
                                        ShellQuote(path) + " 2>&1"));
    std::string line;
    while (std::getline(lines, line)) {
        // The script's error output is mixed into the same text, so lines that do not start with a
        // page object are passed over. If the script fails outright the result is an empty list,
        // which the page count checks catch.
        if (line.rfind("{\"page\"", 0) != 0)
            continue;
        SPage page;
        page.rotate = std::atoi(Field(line, "rotate").c_str());
        page.mediabox = Field(line, "mediabox");
        size_t at = line.find("\"annots\": [");
        // Each annotation starts at its "subtype" key and ends at the next closing brace, so the
        // rows must hold no nested objects. When the page line has no "annots" key, the position
        // is already npos and the loop does not run.
        while ((at = line.find("{\"subtype\"", at)) != std::string::npos) {
            size_t const end = line.find('}', at);
            std::string const row = line.substr(at, end - at + 1);
            SAnnot a;
            a.subtype = Field(row, "subtype");
            a.nm = Field(row, "nm");
            a.contents = Field(row, "contents");
            a.p = Field(row, "p") == "true";
            a.page = Field(row, "page") == "true";
            a.ap = Field(row, "ap") == "true";
            a.popup = std::atoi(Field(row, "popup").c_str());
            a.num = std::atoi(Field(row, "num").c_str());
            page.annots.push_back(a);
            // Moving on to the end of this row keeps the next search from finding the same
            // annotation again.
            at = end;
        }
        pages.push_back(page);
    }
    return pages;
}

// Copies what was written to the stream into a scratch file, so that the outside tools can open it
// by path. The stream has to be reset first, since it has just been written.
std::string Write(TStream* pStream, std::string const& name)
{
    std::string bytes;
    pStream->Reset();
    unsigned char buffer[65536];
    for (;;) {
        uint64_t const n = pStream->Read(buffer, sizeof buffer);
        if (n == 0)
            break;
        bytes.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    }
    std::string const path = vorlex_test::ScratchPath(name);
    vorlex_test::WriteFile(path, bytes);
    return path;
}

// Checks both the exit status and the text, so a file that qpdf merely warns about fails too. The
// checks do not stop the test, which goes on to read the file back.
void ExpectClean(std::string const& path)
{
    int nStatus = -1;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &nStatus);
    EXPECT_EQ(nStatus, 0) << out;
    EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
}

// Page numbers count from 1 here and from 0 in PyMuPDF, hence the subtraction. If Python prints an
// error instead of a number, atoi gives 0 and the expected count does not match.
int FitzAnnotCount(std::string const& path, int nPage)
{
    std::string const out = RunCommand("/usr/bin/python3 -c " +
                                       ShellQuote("import fitz,sys; d=fitz.open(sys.argv[1]); "
                                                  "print(len(list(d[int(sys.argv[2])].annots())))") +
                                       " " + ShellQuote(path) + " " + std::to_string(nPage - 1) + " 2>&1");
    return std::atoi(out.c_str());
}

// The merge of the source with the files, written to a file; the origin map is filled.
struct SMerge {
    // The handler is declared first because the files and the merger built in the constructor are
    // given its address. Tests print its records when saving fails.
    vorlex_test::CRecordingHandler handler;
    FDF::TOriginMap origins;
    bool bSaved = false;
    std::string path;

    // Opens every file, merges them into the source and saves to memory, then to a scratch file.
    // The ASSERT macros return from their function and cannot be used in a constructor, so
    // failures are recorded here and bSaved is left for the test to assert.
    SMerge(std::vector<std::string> const& files, std::string const& name)
    {
        RUV::CObjectArray<FDF::CFile*> opened;
        for (std::string const& bytes : files) {
            RUV::CObjectPtr<FDF::CFile> const pFile = FDF::CFile::OpenFdf(Bytes(bytes), &handler, false);
            EXPECT_TRUE(RUV::IsObjectAddress(pFile.get())) << bytes;
            if (RUV::IsObjectAddress(pFile.get()))
                opened.Add(pFile.get());
        }
        FDF::CMerger merger(&handler, opened);
        PDF::CByteStreamPtr const pSource = FileStream(Fixtures() + "/source.pdf");
        EXPECT_TRUE(merger.Open(pSource.get(), PDF::CTextString()));
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        bSaved = merger.SaveAs(pOutput, &origins);
        // The merger is closed before its output is read back and written to disk.
        merger.Close();
        path = Write(pOutput.get(), name);
    }
    // Gives -1 for an object that is not in the map, to tell it apart from 0, which stands for the
    // source document.
    long Origin(int nObject) const { return origins.GetIndex(nObject) >= 0 ? origins[nObject] : -1; }
};

// The FDF of the replacement tests: "swap" with a pop-up, an unnamed square and a circle
// for page 2.
std::string const c_szReplaceFdf =
    Fdf({"<< /FDF << /Annots [2 0 R 3 0 R 4 0 R 5 0 R] >> >>",
         "<< /Type /Annot /Subtype /Square /Rect [150 20 200 70] /NM (swap) /Contents (imported square) /Page 0 "
         "/C [1 0 0] /Popup 3 0 R >>",
         "<< /Type /Annot /Subtype /Popup /Rect [200 80 290 120] /Parent 2 0 R /Page 0 >>",
         "<< /Type /Annot /Subtype /Square /Rect [10 100 60 150] /Contents (unnamed) /Page 0 >>",
         "<< /Type /Annot /Subtype /Circle /Rect [10 10 60 60] /NM (fresh) /Contents (second page) /Page 1 >>"});

} // namespace

// The source list of page 1 is keep, pop-up, swap, pop-up, at positions 0 to 3. The named import
// takes position 2 and its pop-up position 3, while the unnamed square has nothing to match and
// goes to position 4.
TEST(FdfMerger, NamedImportReplacesInPlaceOthersAreAppended)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PyMuPDF under /usr/bin/python3 missing";
    SMerge merge({c_szReplaceFdf}, "merge-replace.pdf");
    ASSERT_TRUE(merge.bSaved) << merge.handler.Dump();
    ExpectClean(merge.path);
    std::vector<SPage> const pages = ReadBack(merge.path);
    ASSERT_EQ(pages.size(), 2u);

    // Page 1: keep, its pop-up, the import in swap's place, the imported pop-up in the
    // old pop-up's place, then the unnamed import.
    std::vector<SAnnot> const& a = pages[0].annots;
    // An assertion that ends the test, because the lines below index the list up to 4.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].nm, "keep");
    EXPECT_EQ(a[0].popup, 1);
    EXPECT_EQ(a[2].nm, "swap");
    EXPECT_EQ(a[2].contents, "imported square");
    // The import's own pop-up link has to lead to position 3, where the imported pop-up now stands
    // in place of the old one.
    EXPECT_EQ(a[2].popup, 3);
    EXPECT_EQ(a[3].subtype, "/Popup");
    EXPECT_EQ(a[4].contents, "unnamed");
    for (SAnnot const& annot : a) {
        // Every annotation, imported or not, has to carry its page link, and the "page" flag has
        // to be false, although the imports came with a /Page entry.
        EXPECT_TRUE(annot.p) << annot.num;
        EXPECT_FALSE(annot.page) << annot.num;
    }
    // Markup imports without an appearance got one.
    EXPECT_TRUE(a[2].ap);
    // The unnamed square was appended rather than put in another's place, so this covers the
    // second way an import enters the page. PyMuPDF then counts three: five annotations less the
    // two pop-ups.
    EXPECT_TRUE(a[4].ap);
    // PyMuPDF lists the annotations other than pop-ups.
    EXPECT_EQ(FitzAnnotCount(merge.path, 1), 3);

    // Page 2 had no array: it gets one holding its import; its inherited rotation is
    // written on the page, the inherited box too.
    ASSERT_EQ(pages[1].annots.size(), 1u);
    EXPECT_EQ(pages[1].annots[0].nm, "fresh");
    EXPECT_TRUE(pages[1].annots[0].p);
    EXPECT_EQ(pages[1].rotate, 90);
    EXPECT_EQ(pages[0].rotate, 0);
    EXPECT_EQ(pages[1].mediabox, "[0.0, 0.0, 300.0, 200.0]");

    // Where each came from: 0 the source, 2 the first file; the replaced ones are gone.
    EXPECT_EQ(merge.Origin(a[0].num), 0);
    EXPECT_EQ(merge.Origin(a[1].num), 0);
    EXPECT_EQ(merge.Origin(a[2].num), 2);
    EXPECT_EQ(merge.Origin(a[3].num), 2);
    EXPECT_EQ(merge.Origin(a[4].num), 2);
    EXPECT_EQ(merge.Origin(pages[1].annots[0].num), 2);
    // Five annotations on page 1 and one on page 2 make six. A larger count would mean that the
    // replaced swap or its old pop-up is still recorded.
    EXPECT_EQ(merge.origins.GetCount(), 6);
}

// The imported keep has no pop-up, so the old one is taken out and the list closes up: four source
// entries, less one pop-up, plus the appended "late", leave four.
TEST(FdfMerger, PopupOfReplacedAnnotationGoesWhenImportHasNone)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PyMuPDF under /usr/bin/python3 missing";
    std::string const fdf = Fdf({"<< /FDF << /Annots [2 0 R 3 0 R] >> >>",
                                 "<< /Type /Annot /Subtype /Text /Rect [10 10 30 30] /NM (keep) /Contents (new note) "
                                 "/Page 0 >>",
                                 "<< /Type /Annot /Subtype /Text /Rect [50 10 70 30] /NM (late) /Page 0 >>"});
    SMerge merge({fdf}, "merge-popup-removed.pdf");
    ASSERT_TRUE(merge.bSaved) << merge.handler.Dump();
    ExpectClean(merge.path);
    std::vector<SPage> const pages = ReadBack(merge.path);
    ASSERT_EQ(pages.size(), 2u);
    std::vector<SAnnot> const& a = pages[0].annots;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].contents, "new note");
    EXPECT_EQ(a[0].popup, -1);
    EXPECT_EQ(a[1].nm, "swap");
    // The pop-up of swap moved from position 3 to 2 when the pop-up of keep was removed, and the
    // link still has to find it.
    EXPECT_EQ(a[1].popup, 2);
    EXPECT_EQ(a[3].nm, "late");
    EXPECT_EQ(merge.origins.GetCount(), 4);
}

// Both files name "swap", which is in the source, and "a1", which is not. The later file wins for
// swap, but both versions of a1 remain, one after the other.
TEST(FdfMerger, SecondFileFollowsFirstAndWinsOnSharedNames)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PyMuPDF under /usr/bin/python3 missing";
    std::string const first = Fdf({"<< /FDF << /Annots [2 0 R 3 0 R] >> >>",
                                   "<< /Type /Annot /Subtype /Square /Rect [150 20 200 70] /NM (swap) "
                                   "/Contents (first) /Page 0 >>",
                                   "<< /Type /Annot /Subtype /Text /Rect [1 1 9 9] /NM (a1) /Page 0 >>"});
    // XFDF elements become typed annotations; the square gets its appearance here.
    std::string const second = Xfdf("<square page=\"0\" rect=\"150,20,200,70\" name=\"swap\" color=\"#00FF00\">"
                                    "<contents>second</contents></square>"
                                    "<square page=\"0\" rect=\"5,150,50,190\" name=\"a1\"/>");
    // The order of this list decides the outcome: the later file wins on swap, and its origin
    // number is 3 where the first file has 2.
    SMerge merge({first, second}, "merge-two-files.pdf");
    ASSERT_TRUE(merge.bSaved) << merge.handler.Dump();
    ExpectClean(merge.path);
    std::vector<SPage> const pages = ReadBack(merge.path);
    ASSERT_EQ(pages.size(), 2u);
    std::vector<SAnnot> const& a = pages[0].annots;
    // keep, its pop-up, swap (second file's version; the first had no pop-up, so swap's
    // old pop-up went), a1 of the first file, a1 of the second: appended imports are
    // never replaced.
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[0].nm, "keep");
    EXPECT_EQ(a[2].contents, "second");
    EXPECT_TRUE(a[2].ap);
    EXPECT_EQ(a[3].nm, "a1");
    EXPECT_EQ(a[3].subtype, "/Text");
    EXPECT_EQ(a[4].nm, "a1");
    EXPECT_EQ(a[4].subtype, "/Square");
    EXPECT_EQ(merge.Origin(a[2].num), 3);
    EXPECT_EQ(merge.Origin(a[3].num), 2);
    EXPECT_EQ(merge.Origin(a[4].num), 3);
}

// An import that brings a normal appearance has to keep that stream and not get a generated one,
// as the squares without an appearance do in the tests above.
TEST(FdfMerger, ImportWithAppearanceKeepsIt)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PyMuPDF under /usr/bin/python3 missing";
    std::string const fdf =
        Fdf({"<< /FDF << /Annots [2 0 R] >> >>",
             "<< /Type /Annot /Subtype /Square /Rect [0 0 20 20] /Page 0 /AP << /N 3 0 R >> >>",
             "<< /Type /XObject /Subtype /Form /BBox [0 0 20 20] /Length 23 >>\nstream\n0 1 0 rg 0 0 7 7 re f\n"
             "endstream"});
    // The square has no name, so it is appended and is the last annotation of page 1. The script
    // below relies on that when it takes Annots[-1].
    SMerge merge({fdf}, "merge-ap.pdf");
    ASSERT_TRUE(merge.bSaved) << merge.handler.Dump();
    ExpectClean(merge.path);
    std::string const out =
        RunCommand("/usr/bin/python3 -c " +
                   ShellQuote("import pikepdf,sys; p=pikepdf.open(sys.argv[1]); a=p.pages[0].Annots[-1]; "
                              "print(a.AP.N.read_bytes().decode(), list(a.AP.N.BBox))") +
                   " " + ShellQuote(merge.path) + " 2>&1");
    // Searches for the drawing operators within the output, since the script prints the bounding
    // box after them.
    EXPECT_NE(out.find("0 1 0 rg 0 0 7 7 re f"), std::string::npos) << out;
}

// Runs the same copy with four selections. Positions count from 0 in the source list keep, pop-up,
// swap, pop-up, and the expected names follow the order of that list.
TEST(FdfDocumentCopier, SelectionKeepsListedAnnotationsOnly)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pikepdf or PyMuPDF under /usr/bin/python3 missing";
    struct SCase {
        char const* szName;
        bool bSelection;
        std::vector<int> keep;  // the list of page 1 (none when empty and bSelection)
        std::vector<std::string> expected;
    };
    // Having no selection keeps everything, while a selection without an entry for a page removes
    // all of that page's annotations. In the last case position 3 is the unnamed pop-up of swap,
    // so one empty name is expected; 9 and -1 match nothing and are ignored.
    SCase const cases[] = {
        {"all", false, {}, {"keep", "", "swap", ""}},
        {"listed", true, {0, 2}, {"keep", "swap"}},
        {"unlisted-page", true, {}, {}},
        {"out-of-range", true, {3, 9, -1}, {""}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument input(&handler);
        PDF::CDocument output(&handler);
        FDF::CDocumentCopier copier(&input, &output);
        FDF::TAnnotSelection selection;
        // The selection is given the address of this list, so the list is declared outside the
        // block that adds it and lives until the copy has been saved and closed.
        RUV::CBasicArray<int> list;
        for (int i : c.keep)
            list.push_back(i);
        if (c.bSelection) {
            if (!c.keep.empty())
                selection.AddEntry(1, &list);
            // Set even when it is empty, because an empty selection means something different from
            // none.
            copier.SetSelection(&selection);
        }
        PDF::CByteStreamPtr const pSource = FileStream(Fixtures() + "/source.pdf");
        ASSERT_TRUE(copier.Open(pSource.get(), PDF::CTextString()));
        PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
        ASSERT_TRUE(copier.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 128, PDF::CString(),
                                  PDF::CString()))
            << handler.Dump();
        copier.Close();
        std::string const path = Write(pOutput.get(), std::string("copy-selection-") + c.szName + ".pdf");
        ExpectClean(path);
        std::vector<SPage> const pages = ReadBack(path);
        ASSERT_EQ(pages.size(), 2u);
        std::vector<std::string> names;
        for (SAnnot const& a : pages[0].annots)
            names.push_back(a.nm);
        EXPECT_EQ(names, c.expected);
        // Page 2 has no annotations in the source and must not gain any. Its inherited rotation
        // has to survive the copy in each case.
        EXPECT_TRUE(pages[1].annots.empty());
        EXPECT_EQ(pages[1].rotate, 90);
    }
}
