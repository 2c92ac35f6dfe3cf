// The typed document traverser and its content traverser. Small documents written here
// object by object give the order of the hooks, the checks of outlines, destinations and
// appearance states, which results end the walk, and the loops of every kind, which end
// and are logged as skipped. Real documents (texlive's LaTeX manuals and files made by
// pdfdoctraverser_fixtures.py) are walked whole and judged against peers: the pages
// pdfinfo counts, the fonts pdffonts lists, the images pdfimages lists, the annotations
// and outline items of qpdf --json.
#include <rudadu/copy/pdfdoctraverser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruvfilestream.h>

#include "document/pdfdoc_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::CRecordingHandler;
using vorlex_test::RunCommand;
using vorlex_test::SRecord;
using vorlex_test::ShellQuote;

namespace {

// Records of this code carry the properties "key", "v1" and "v2": the key, the reference found and
// the reference the walk wanted there.
constexpr TPDFErrorCode c_errValueNotAllowed = 0x80410607u;
// Records of this code name the two clashing keys as "key1" and "key2", for example Dest and A.
constexpr TPDFErrorCode c_errInconsistentKeys = 0x0041860Cu;
// Records of this code name the absent key in the property "key".
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604u;
constexpr TPDFErrorCode c_errDestinationPage = 0x8341060Fu;
constexpr TPDFErrorCode c_errDestinationType = 0x83410610u;
constexpr TPDFErrorCode c_errDestinationOperands = 0x83410611u;

// Writes a stream object with the dictionary entries given. "Length" counts the data alone, not
// the line breaks around it: the data "A" gives /Length 1. The dictionary text must not bring a
// "Length" of its own.
std::string Stream(std::string const& dict, std::string const& data)
{
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A classic file of the objects numbered from 1 (object 1 the catalog); extra trailer
// entries may be given.
std::string MakeFile(std::vector<std::string> const& objects, std::string const& trailer = "")
{
    // Object numbers come from the place in the vector: the n-th string is object n. The
    // references written into the strings depend on this, so putting a string in the middle of a
    // list shifts the numbers of those after it.
    return pdfdoctest::MakePdf(objects, "1.7", trailer);
}

// A document opened over bytes or a file; errors go to the recording handler.
class COpened {
public:
    // The stream is made over the member m_bytes and not over the argument, which may be a
    // temporary that is gone after the constructor. The document gets the address of m_handler, so
    // its errors can be read from there after Open and after the walk.
    explicit COpened(std::string const& bytes, char const* szPassword = "") : m_bytes(bytes), m_document(&m_handler)
    {
        CByteStreamPtr const p(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>(m_bytes.data()),
                                                       static_cast<unsigned long>(m_bytes.size())));
        // A failed open does not throw here. It leaves false in m_bOpen, and the handler's dump
        // tells why.
        m_bOpen = m_document.Open(p.get(), CTextString(szPassword), false);
    }
    // Gives the bytes of the file, not an opened document; pass them to the constructor, as in
    // COpened doc(COpened::FromFile(path)).
    static std::string FromFile(std::string const& path) { return vorlex_test::ReadFile(path); }

    // The order of these members matters. They are built from top to bottom and destroyed the
    // other way round, so the bytes and the handler are there before the document and outlive it.
    std::string m_bytes;
    CRecordingHandler m_handler;
    CDocument m_document;
    bool m_bOpen = false;
};

// Records every hook as "Name n" (n the object number, 0 for a direct object) with the
// page number, calls the base for the walk below, and answers false from the hooks named
// in m_stop without calling the base.
class CRecorder : public CDocTraverser {
public:
    using CDocTraverser::CDocTraverser;

    // One call of a hook. The page number is what GetPageNo() gave at the moment of the call, so
    // it also shows when the traverser counts up.
    struct SEvent {
        std::string hook;
        int nObj;
        int nPage;
    };
    std::vector<SEvent> m_events;
    // Names are matched as they are recorded, with their suffixes: "Font" does not stop a call
    // recorded as "Font+", and an encoding is stopped by a name such as "Encoding2+".
    std::set<std::string> m_stop;
    // The hook that throws an error code, on the page given.
    std::string m_throwIn;
    // Hook name and page must both match before anything is thrown. With m_throwIn left empty no
    // hook matches, as the recorded names are not empty.
    int m_nThrowPage = 0;
    // The work bound of the page content parsers (0: the parser's own).
    int64_t m_nOperatorLimit = 0;
    // What each content parser was made with.
    struct SContent {
        // The whole data the parser was given, with the parts of a "Contents" array already
        // joined; empty when there was no stream.
        std::string bytes;
        CRect box;
        int nRotation;
    };
    std::vector<SContent> m_contents;

    // Compares the whole name, so "Font" does not count "Font+". Hooks that were stopped or that
    // threw are counted too, because the event is stored first.
    int Count(std::string const& hook) const
    {
        return static_cast<int>(std::count_if(m_events.begin(), m_events.end(),
                                              [&](SEvent const& e) { return e.hook == hook; }));
    }
    bool Has(std::string const& hook, int nObj) const
    {
        return std::any_of(m_events.begin(), m_events.end(),
                           [&](SEvent const& e) { return e.hook == hook && e.nObj == nObj; });
    }
    // The hooks in order, "Name n" each, those named only.
    std::string Sequence(std::set<std::string> const& hooks) const
    {
        // Keeps the order of the calls and drops hooks outside the set without notice. A direct
        // object shows as 0, so a colour space written as an array or a name gives "ColorSpace 0".
        std::string out;
        for (SEvent const& e : m_events) {
            if (hooks.count(e.hook))
                out += (out.empty() ? "" : " ") + e.hook + " " + std::to_string(e.nObj);
        }
        return out;
    }
    std::set<int> Objects(std::string const& hook) const
    {
        // Being a set, it holds an object once however often its hook was called, which suits a
        // comparison with tools that list a font once.
        std::set<int> out;
        for (SEvent const& e : m_events) {
            if (e.hook == hook)
                out.insert(e.nObj);
        }
        return out;
    }

    // Called for pages as well as for forms and patterns that are parsed, so m_contents lists the
    // parsers in the order they were made: a page first, then the forms its content draws.
    CContentParser* OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation) override
    {
        SContent content{std::string(), rcBox, nRotation};
        if (RUV::IsObjectAddress(pStream)) {
            unsigned char buffer[4096];
            // Reads in pieces of 4096 bytes until ReadAll gives 0 at the end of the data.
            for (uint64_t n; (n = pStream->ReadAll(buffer, sizeof buffer)) > 0;)
                content.bytes.append(reinterpret_cast<char*>(buffer), n);
            // The recording has read the stream to its end. Without going back to the start the
            // parser made below would find no operators, and the hooks for fonts, images and forms
            // would not be called.
            pStream->Reset();
        }
        m_contents.push_back(content);
        CContentParser* const pParser = CDocTraverser::OnCreateContentTraverser(pStream, rcBox, nRotation);
        // The bound is set on the parser of a nested form as well, since it is made through this
        // same hook.
        if (m_nOperatorLimit > 0)
            pParser->SetOperatorLimit(m_nOperatorLimit);
        return pParser;
    }

// Makes the override for hooks that take just the object. #Hook turns the name into the recorded
// string, and On##Hook names both the override and the base call. The && matters: when Record
// gives false the base is not called, so nothing below the object is walked and the false goes to
// the caller. Hooks with more parameters are written out after the #undef.
#define RECORD(Hook)                                                                                                 \
    bool On##Hook(CObjectPtr const& p) override { return Record(#Hook, p) && CDocTraverser::On##Hook(p); }
    RECORD(Catalog)
    RECORD(BoxColorInfo)
    RECORD(Image)
    RECORD(AlternateImage)
    RECORD(Beads)
    RECORD(AdditionalActions)
    RECORD(SeparationInfo)
    RECORD(Annot)
    RECORD(PageLabels)
    RECORD(Names)
    RECORD(Dests)
    RECORD(ViewerPreferences)
    RECORD(Outlines)
    RECORD(Threads)
    RECORD(OpenAction)
    RECORD(Action)
    RECORD(AcroForm)
    RECORD(StructTreeRoot)
    RECORD(MarkInfo)
    RECORD(SpiderInfo)
    RECORD(OutputIntents)
    RECORD(OutputIntent)
    RECORD(FontType1)
    RECORD(FontTrueType)
    RECORD(FontType3)
    RECORD(FontType0)
    RECORD(CIDFontType0)
    RECORD(CIDFontType2)
    RECORD(FontFile)
    RECORD(FontFile2)
    RECORD(FontFile3)
    RECORD(ColorSpace)
    RECORD(Pattern)
    RECORD(Shading)
    RECORD(Function)
    RECORD(ExtGState)
    RECORD(XObject)
    RECORD(Form)
    RECORD(Group)
    RECORD(Mask)
    RECORD(Info)
    RECORD(Encrypt)
    RECORD(Destination)
#undef RECORD
    bool OnPages(CObjectPtr const& p, CObjectPtr const& pParent, int& nCount) override
    {
        // When the hook is stopped the base is not called, and nCount keeps the value the caller
        // gave it.
        return Record("Pages", p) && CDocTraverser::OnPages(p, pParent, nCount);
    }
    bool OnPage(CObjectPtr const& p, CObjectPtr const& pParent) override
    {
        return Record("Page", p) && CDocTraverser::OnPage(p, pParent);
    }
    bool OnContents(CObjectPtr const& p, CByteStreamPtr& pStream) override
    {
        // When stopped, pStream stays as the caller passed it, because it is the base that fills
        // it.
        return Record("Contents", p) && CDocTraverser::OnContents(p, pStream);
    }
    bool OnFont(CObjectPtr const& p, bool bFlag) override
    {
        // The flag goes into the name so that a test can tell the two kinds of call apart. A font
        // reached from page content has the flag false and is recorded as plain "Font".
        return Record(bFlag ? "Font+" : "Font", p) && CDocTraverser::OnFont(p, bFlag);
    }
    bool OnEncoding(CObjectPtr const& p, int nKind, bool& bFlag) override
    {
        // The name holds the kind and the flag as they were on entry: kind 2 with the flag set
        // gives "Encoding2+". It is built before the base is called, which may change bFlag
        // through the reference.
        return Record("Encoding" + std::to_string(nKind) + (bFlag ? "+" : ""), p) &&
               CDocTraverser::OnEncoding(p, nKind, bFlag);
    }
    bool OnFontDescriptor(CObjectPtr const& p, bool bCID, int nKind) override
    {
        // The descriptor of a descendant font of kind 2 is recorded as "FontDescriptorCID2", that
        // of a simple font of kind 1 as "FontDescriptor1".
        return Record(std::string("FontDescriptor") + (bCID ? "CID" : "") + std::to_string(nKind), p) &&
               CDocTraverser::OnFontDescriptor(p, bCID, nKind);
    }
    bool OnOutlineItem(CObjectPtr const& p, CObjectPtr const& pParent) override
    {
        return Record("OutlineItem", p) && CDocTraverser::OnOutlineItem(p, pParent);
    }

private:
    // Shared by all the overrides. It stores the event first, then throws or decides the result,
    // so a refused or throwing hook still appears in m_events. With "Page" in m_stop,
    // Count("Page") is therefore 1 and not 0.
    bool Record(std::string const& hook, CObjectPtr const& p)
    {
        // The check keeps GetObjNumber from being called on no object. Such a call is recorded
        // with 0, the same as a direct object, so the two cannot be told apart in a sequence.
        m_events.push_back({hook, RUV::IsObjectAddress(p.get()) ? p->GetObjNumber() : 0, GetPageNo()});
        // Thrown as a bare error code, the form of failure that the traverser has to catch, report
        // and turn into a false result.
        if (hook == m_throwIn && GetPageNo() == m_nThrowPage)
            throw TPDFErrorCode(0x80300052u);
        return !m_stop.count(hook);
    }
};

// The common frame of the small documents: catalog 1, page tree 2 with page 3, content 4,
// resources 5.
std::vector<std::string> OnePage(std::string const& content, std::string const& resources,
                                 std::string const& pageExtra = "", std::string const& catalogExtra = "")
{
    // Gives five objects, so the first one a test adds with push_back is object 6. The extras are
    // pasted as text into the page and catalog dictionaries and must be whole key and value pairs.
    // The content stream is written even when the content is empty.
    return {
        "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 5 0 R /Contents 4 0 R " + pageExtra + " >>",
        Stream("", content),
        resources,
    };
}

std::string const c_font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

} // namespace

// ---------------------------------------------------------------------------------------
// The walk and its order

// Encrypt comes before the catalog; a false OnEncrypt runs no catalog hook.
TEST(PdfDocTraverser, EncryptBeforeCatalog)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "needs qpdf";
    std::string const plain = vorlex_test::ScratchPath("doctrav-plain.pdf");
    std::string const encrypted = vorlex_test::ScratchPath("doctrav-encrypted.pdf");
    // The document gets an Info dictionary so that OnInfo has something to be called for. Its
    // count then shows whether the walk went on to the end.
    vorlex_test::WriteFile(plain, MakeFile(OnePage("0 0 10 10 re f", "<< >>"), "/Info << /Title (t) >>"));
    int nStatus = -1;
    // The user password is empty, which is what COpened tries by default. The owner password is
    // not needed to open the file.
    RunCommand("qpdf --encrypt '' owner 256 -- " + ShellQuote(plain) + " " + ShellQuote(encrypted), &nStatus);
    // Stops here when qpdf failed, so that a missing output file is not taken for a document the
    // reader cannot open.
    ASSERT_EQ(nStatus, 0);
    for (bool bStop : {false, true}) {
        COpened doc(COpened::FromFile(encrypted));
        ASSERT_TRUE(doc.m_bOpen) << doc.m_handler.Dump();
        CRecorder walk(&doc.m_document);
        if (bStop)
            walk.m_stop.insert("Encrypt");
        // The first round stops nothing and must give true, the second stops Encrypt and must give
        // false.
        EXPECT_EQ(walk.TraverseDocument(), !bStop);
        std::string const sequence = walk.Sequence({"Encrypt", "Catalog", "Page", "Info"});
        // "Encrypt" has 7 letters. The first seven characters of the sequence show that it came
        // before the catalog, the pages and Info.
        EXPECT_EQ(sequence.substr(0, 7), "Encrypt") << sequence;
        EXPECT_EQ(walk.Count("Catalog"), bStop ? 0 : 1) << sequence;
        EXPECT_EQ(walk.Count("Info"), bStop ? 0 : 1) << sequence;
    }
}

// Two levels, three pages: page numbers 1, 2, 3; an error met on page 2 carries it.
TEST(PdfDocTraverser, PageNumbersAndErrorsOnPages)
{
    // The root 2 lists node 3 and then page 4, and node 3 lists pages 5 and 6. Walked depth first
    // this gives the pages 5, 6, 4. Object 7, on the second page, has both "Dest" and "A".
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>",
        "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 10 10] /Annots [7 0 R] >>",
        "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] /A << /S /GoTo /D [4 0 R /Fit] >> >>",
    };
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument()) << doc.m_handler.Dump();
    std::vector<std::string> pages;
    // Writes a page as object@page number, so "6@2" is object 6 visited as page 2.
    for (auto const& e : walk.m_events) {
        if (e.hook == "Page")
            pages.push_back(std::to_string(e.nObj) + "@" + std::to_string(e.nPage));
    }
    // The page number follows the order of the walk and not the object numbers: object 4 comes
    // last and is page 3.
    EXPECT_EQ(pages, (std::vector<std::string>{"5@1", "6@2", "4@3"}));
    SRecord const* pRecord = doc.m_handler.Find(c_errInconsistentKeys);
    ASSERT_NE(pRecord, nullptr) << doc.m_handler.Dump();
    // Object 6, which holds the annotation, is the second page of the walk.
    EXPECT_EQ(pRecord->Property("Page No."), "2");
    EXPECT_EQ(pRecord->Property("key1"), "Dest");
    EXPECT_EQ(pRecord->Property("key2"), "A");
    EXPECT_EQ(doc.m_handler.Count(c_errInconsistentKeys), 1);
    // Both were visited.
    EXPECT_EQ(walk.Count("Destination"), 2);
    // The two destinations are the annotation's own "Dest" and the "D" of its GoTo action; the
    // clash of the keys hides neither.
    EXPECT_EQ(walk.Count("Action"), 1);
}

// A node whose "Kids" is no array is a page; "Contents" [a b] is one stream "a b"; a page
// without content is not parsed but its annotations are visited; "Resources", "MediaBox"
// and "Rotate" are inherited (no "Rotate": 0).
TEST(PdfDocTraverser, PagesContentAndInheritance)
{
    // Object 3 has its content in two streams and takes everything else from node 2. Object 4 has
    // a dictionary as "Kids" and no "Contents". Object 5 is a node whose one kid, page 10, has no
    // "Parent".
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Resources << /Font << /F1 6 0 R >> >> "
        "/MediaBox [0 0 300 400] /Rotate 90 >>",
        "<< /Type /Page /Parent 2 0 R /Contents [7 0 R 8 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /Kids << /A 1 >> /Annots [9 0 R] /Rotate 0 /MediaBox [0 0 5 5] >>",
        "<< /Type /Pages /Kids [10 0 R] /Count 1 >>",
        c_font,
        Stream("", "BT /F1"),
        Stream("", "12 Tf ET"),
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
        "<< /Type /Page /Contents 11 0 R /MediaBox [0 0 50 60] >>",
        Stream("", "0 0 1 1 re f"),
    };
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument()) << doc.m_handler.Dump();
    // Object 5 does not appear, as it is a node with a real "Kids" array. Object 4 does, in spite
    // of its "Kids".
    EXPECT_EQ(walk.Sequence({"Page", "Annot"}), "Page 3 Page 4 Annot 9 Page 10");
    // Pages 3 and 10 make a parser each. Page 4 has no "Contents", so none is made for it.
    ASSERT_EQ(walk.m_contents.size(), 2u);
    // The space between the parts is needed. Joined without it, the streams would read "BT /F112
    // Tf ET", which names a font F112 and leaves Tf without a size.
    EXPECT_EQ(walk.m_contents[0].bytes, "BT /F1 12 Tf ET");
    // Page 3 has no "Rotate" and no "MediaBox"; the 90 and the box of 300 by 400 come from object
    // 2.
    EXPECT_EQ(walk.m_contents[0].nRotation, 90);
    EXPECT_EQ(walk.m_contents[0].box.right, 300);
    EXPECT_EQ(walk.m_contents[0].box.top, 400);
    // The inherited font is reached through the content, with the content's flag false.
    EXPECT_TRUE(walk.Has("Font", 6));
    EXPECT_EQ(walk.Count("Font+"), 0);
    // Page 10 has no "Parent": nothing to inherit, rotation 0.
    EXPECT_EQ(walk.m_contents[1].nRotation, 0);
    // The box is the page's own. That the walk came to page 10 by way of node 2 does not count:
    // inheritance goes by the page's "Parent", otherwise the rotation would have been 90.
    EXPECT_EQ(walk.m_contents[1].box.top, 60);
}

// "Contents" that is no stream (an integer, an array of nothing usable) gives the parser
// no data: nothing is parsed, and the walk goes on to the annotations and the next page.
TEST(PdfDocTraverser, ContentsWithoutStreams)
{
    // The "Contents" of page 3 is the integer 5 and not a reference, although object 5 exists. The
    // array of page 4 holds a number, a string and null, none of them a stream.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 /Annots [5 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents [1 (a) null] >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
    };
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument()) << doc.m_handler.Dump();
    EXPECT_EQ(walk.Sequence({"Page", "Annot"}), "Page 3 Annot 5 Page 4");
    // A parser is made for both pages all the same, which differs from a page that has no
    // "Contents" key at all.
    ASSERT_EQ(walk.m_contents.size(), 2u);
    EXPECT_EQ(walk.m_contents[0].bytes, "");
    EXPECT_EQ(walk.m_contents[1].bytes, "");
}

// The content traverser: gs, cs and Tf in that order; scn with a pattern name reaches the
// pattern, with numbers nothing; Do of an image and a form; an unknown name calls no hook
// and the rest is parsed; a false OnExtGState does not stop the parse.
TEST(PdfDocTraverser, ContentResourcesReachTheirHooks)
{
    // The resources are reached by operators and not by walking the dictionary, so the order of
    // the hooks is the order in the content stream. The objects added below are numbered from 6:
    // graphics state, font, pattern, image, form, shading and function.
    std::vector<std::string> objects = OnePage(
        "/GS0 gs /CS0 cs /F1 12 Tf /P0 scn 1 0 0 scn /Missing Do /Im Do /Fm Do /Sh sh",
        "<< /ExtGState << /GS0 6 0 R >> /ColorSpace << /CS0 [/Pattern /DeviceRGB] >> /Font << /F1 7 0 R >> "
        "/Pattern << /P0 8 0 R >> /XObject << /Im 9 0 R /Fm 10 0 R >> /Shading << /Sh 11 0 R >> >>");
    objects.push_back("<< /Type /ExtGState /LW 2 >>");
    objects.push_back(c_font);
    objects.push_back("<< /PatternType 2 /Shading 11 0 R >>");
    objects.push_back(Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                             "/BitsPerComponent 8",
                             "A"));
    // The form has its own resources under another name, F2, which leads to the same font 7. The
    // font is therefore met once from the page and once from the form.
    objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << /F2 7 0 R >> >>",
                             "BT /F2 8 Tf ET"));
    objects.push_back("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 1 0] /Function 12 0 R >>");
    objects.push_back("<< /FunctionType 2 /Domain [0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>");
    for (bool bStop : {false, true}) {
        COpened doc(MakeFile(objects));
        ASSERT_TRUE(doc.m_bOpen);
        CRecorder walk(&doc.m_document);
        if (bStop)
            walk.m_stop.insert("ExtGState");
        // The result is true in both rounds: a false from OnExtGState neither ends the parse nor
        // reaches the caller.
        EXPECT_TRUE(walk.TraverseDocument()) << doc.m_handler.Dump();
        // Read with the content: gs gives 6, cs the direct array, Tf font 7. The scn with P0 gives
        // pattern 8, its shading 11 and below that a colour space and function 12. The image gives
        // 9 and its colour space, the form 10 and font 7. At the end sh walks shading 11 a second
        // time: an object used again is visited again, as that is no loop.
        EXPECT_EQ(walk.Sequence({"ExtGState", "ColorSpace", "Font", "Pattern", "Shading", "Function", "XObject",
                                 "Image", "Form"}),
                  "ExtGState 6 ColorSpace 0 Font 7 Pattern 8 Shading 11 ColorSpace 0 Function 12 XObject 9 Image 9 "
                  "ColorSpace 0 XObject 10 Form 10 Font 7 Shading 11 ColorSpace 0 Function 12")
            << bStop;
        // The form was parsed with a content traverser of its own, over its own box.
        ASSERT_EQ(walk.m_contents.size(), 2u);
        EXPECT_EQ(walk.m_contents[1].bytes, "BT /F2 8 Tf ET");
        // The page's box would give 200 here; 10 is the form's "BBox".
        EXPECT_EQ(walk.m_contents[1].box.right, 10);
    }
}

// A form without resources inside a page uses the page's; a tiling pattern without
// resources has none; inside a widget's appearance the form's default resources stand
// in for the page's.
TEST(PdfDocTraverser, FormsPatternsAndWidgetsTakeTheirResources)
{
    // The name F1 stands for object 6 in the page's resources and for object 10 in the form's
    // default resources. The object number of the font hook thus shows which dictionary was
    // searched.
    std::vector<std::string> objects = OnePage(
        "/Fm Do /Pattern cs /P1 scn 0 0 5 5 re f",
        "<< /Font << /F1 6 0 R >> /XObject << /Fm 7 0 R >> /Pattern << /P1 8 0 R >> >>", "/Annots [9 0 R]",
        "/AcroForm << /Fields [9 0 R] /DR << /Font << /F1 10 0 R >> >> >>");
    objects.push_back(c_font);
    objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT /F1 8 Tf ET"));
    // The pattern uses F1 but has no "Resources". If it fell back to the page's, a "Font 6" would
    // follow "Pattern 8" in the sequence.
    objects.push_back(Stream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5",
                             "BT /F1 8 Tf ET"));
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [0 0 10 10] /AP << /N 11 0 R >> >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
    objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT /F1 8 Tf ET"));
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument()) << doc.m_handler.Dump();
    // Form 7 finds font 6 in the page's resources, pattern 8 finds no font, and the appearance 11
    // finds font 10 in "DR". Annotation 9 comes up once, although both "Annots" and "Fields" list
    // it.
    EXPECT_EQ(walk.Sequence({"Form", "Pattern", "Font", "Annot"}), "Form 7 Font 6 Pattern 8 Annot 9 Form 11 Font 10");
    // The appearance "N" of this widget is a stream and not a dictionary of states, so no "AS" is
    // asked for.
    EXPECT_FALSE(doc.m_handler.Has(c_errKeyMissing)) << doc.m_handler.Dump();
}

// Appearance states without "AS" are reported once per annotation, "N" and "D" both
// state dictionaries; every state is visited.
TEST(PdfDocTraverser, AppearanceStatesWithoutAS)
{
    // Annotation 6 has states in both "N" and "D" and no "AS"; annotation 7 has states and an
    // "AS". Object 8 is the one form they share.
    std::vector<std::string> objects = OnePage("", "<< >>", "/Annots [6 0 R 7 0 R]");
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] "
                      "/AP << /N << /On 8 0 R /Off 8 0 R >> /D << /On 8 0 R >> >> >>");
    objects.push_back("<< /Type /Annot /Subtype /Widget /FT /Btn /Rect [0 0 10 10] /AS /Off "
                      "/AP << /N << /On 8 0 R /Off 8 0 R >> >> >>");
    objects.push_back(Stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f"));
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument());
    // One report, not two, although both "N" and "D" of object 6 hold states; object 7 adds none.
    EXPECT_EQ(doc.m_handler.Count(c_errKeyMissing), 1) << doc.m_handler.Dump();
    SRecord const* pRecord = doc.m_handler.Find(c_errKeyMissing);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->Property("key"), "AS");
    EXPECT_EQ(pRecord->Property("Page No."), "1");
    // Object 6 has three states, On and Off in "N" and On in "D", and object 7 has two: 3 + 2 = 5.
    // The "AS" of object 7 does not narrow the visit to the chosen state.
    EXPECT_EQ(walk.Count("Form"), 5);
}

// Outline links: a wrong "Parent" names both objects, a first child with a "Prev" is
// reported against 0 0 R, a wrong "Last" against the last child; "Dest" with "A" once.
TEST(PdfDocTraverser, OutlineLinksAreChecked)
{
    // Three links are wrong. Item 7 names 12 as its parent in place of 6. Item 9 is a first child
    // but has a "Prev". Item 8 says that its last child is 9, while "Next" leads on to 10.
    std::vector<std::string> objects = OnePage("", "<< >>", "", "/Outlines 6 0 R");
    objects.push_back("<< /Type /Outlines /First 7 0 R /Last 8 0 R >>");                           // 6
    objects.push_back("<< /Title (a) /Parent 12 0 R /Next 8 0 R /Dest [3 0 R /Fit] >>");         // 7
    objects.push_back("<< /Title (b) /Parent 6 0 R /Prev 7 0 R /First 9 0 R /Last 9 0 R "
                      "/Dest [3 0 R /Fit] /A << /S /GoTo /D [3 0 R /Fit] >> >>");                 // 8
    objects.push_back("<< /Title (c) /Parent 8 0 R /Prev 7 0 R /Next 10 0 R >>");                  // 9
    objects.push_back("<< /Title (d) /Parent 8 0 R /Prev 9 0 R >>");                               // 10
    // Objects 11 and 12 hang from no "First" or "Next". Object 12 is just the target of the wrong
    // "Parent", and following "Parent" is not part of the walk, so no hook is called for them.
    objects.push_back("<< /Title (e) >>");                                                         // 11
    objects.push_back("<< /Title (f) >>");                                                         // 12
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument());
    // Children come right after their parent: 9 and 10 are below 8. The wrong links do not cut the
    // walk short.
    EXPECT_EQ(walk.Sequence({"OutlineItem"}), "OutlineItem 7 OutlineItem 8 OutlineItem 9 OutlineItem 10");
    std::vector<std::string> links;
    for (SRecord const& r : doc.m_handler.m_records) {
        if (r.code == c_errValueNotAllowed)
            links.push_back(r.Property("key") + " " + r.Property("v1") + " / " + r.Property("v2"));
    }
    // The order tells when the checks run: "Parent" and "Prev" when an item is entered, "Last"
    // after the children of 8 have been followed to the end. In a pair the value found comes first
    // and the value wanted second.
    EXPECT_EQ(links, (std::vector<std::string>{"Parent 12 0 R / 6 0 R", "Prev 7 0 R / 0 0 R", "Last 9 0 R / 10 0 R"}))
        << doc.m_handler.Dump();
    // Item 8 alone has both "Dest" and "A"; a "Dest" by itself, as in item 7, is not reported.
    EXPECT_EQ(doc.m_handler.Count(c_errInconsistentKeys), 1);
    // Outlines belong to no page, so the record must not carry the number of the page visited
    // last.
    EXPECT_FALSE(doc.m_handler.Find(c_errValueNotAllowed)->Has("Page No."));
    EXPECT_NE(doc.m_handler.Find(c_errValueNotAllowed)->message.find("Parent is 12 0 R but must be 6 0 R"),
              std::string::npos);
}

// Explicit destinations by the table of types.
TEST(PdfDocTraverser, DestinationsAreChecked)
{
    // The types differ in the operands they take: none for Fit, one for FitH and FitBV, three for
    // XYZ, four for FitR. Integers, reals and null pass; a name or a string in their place does
    // not. As the page, both the bare integer 3 and object 5, the resources dictionary, are
    // refused. A named destination passes although the document defines no such name.
    struct SCase {
        char const* szDest;
        TPDFErrorCode code; // 0: passes
    } const cases[] = {
        {"[3 0 R /XYZ 0 792 0]", 0},
        {"[3 0 R /XYZ null null null]", 0},
        {"[3 0 R /FitR 0 0 1 1.5]", 0},
        {"[3 0 R /FitBV 3]", 0},
        {"[3 0 R /Fit 0]", c_errDestinationOperands},
        {"[3 0 R /FitH]", c_errDestinationOperands},
        {"[3 0 R /FitH /Top]", c_errDestinationOperands},
        {"[3 0 R /XYZ 0 (a) 0]", c_errDestinationOperands},
        {"[3 0 R /Zoom]", c_errDestinationType},
        {"[3 0 R 1]", c_errDestinationType},
        {"[3 /Fit]", c_errDestinationPage},
        {"[5 0 R /Fit]", c_errDestinationPage},
        {"(named)", 0},
    };
    for (SCase const& c : cases) {
        std::vector<std::string> objects =
            OnePage("", "<< >>", "", std::string("/OpenAction << /S /GoTo /D ") + c.szDest + " >>");
        COpened doc(MakeFile(objects));
        ASSERT_TRUE(doc.m_bOpen);
        CRecorder walk(&doc.m_document);
        // A bad destination is reported but does not end the walk, so the result is true in all
        // the cases.
        EXPECT_TRUE(walk.TraverseDocument());
        // Compares the whole list of codes: a bad destination must give its one error and no
        // second one, a good one none.
        std::vector<TPDFErrorCode> const expected = c.code ? std::vector<TPDFErrorCode>{c.code}
                                                           : std::vector<TPDFErrorCode>{};
        EXPECT_EQ(doc.m_handler.Codes(), expected) << c.szDest << "\n" << doc.m_handler.Dump();
    }
}

// Font kinds, from "Subtype" or guessed, with their descriptors and encodings.
TEST(PdfDocTraverser, FontsByKind)
{
    // The expected text shows two rules. The encoding is handled before the hook of the font's
    // kind. Without a "Subtype" the kind is guessed: "DescendantFonts" makes a Type0, "FontFile" a
    // Type1 even with "FontFile2" beside it, "FontFile2" alone a TrueType. An unknown "Subtype"
    // ends as Type1. A descendant that is no dictionary is passed over.
    struct SCase {
        char const* szFont;
        char const* szExpected;
    } const cases[] = {
        {"<< /Type /Font /Subtype /Type1 /BaseFont /A /FontDescriptor << /FontFile3 7 0 R >> >>",
         "FontType1 FontDescriptor1 FontFile3"},
        {"<< /Type /Font /Subtype /MMType1 /BaseFont /A >>", "FontType1"},
        {"<< /Type /Font /Subtype /TrueType /BaseFont /A /Encoding /WinAnsiEncoding "
         "/FontDescriptor << /FontFile2 7 0 R >> >>",
         "Encoding2+ FontTrueType FontDescriptor2 FontFile2"},
        {"<< /Type /Font /Subtype /Type3 /FontDescriptor << >> /Encoding << /Differences [1 /a] >> >>",
         "Encoding3+ FontType3 FontDescriptor3"},
        {"<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType2 "
         "/FontDescriptor << /FontFile2 7 0 R >> >>] >>",
         "FontType0 CIDFontType2 FontDescriptorCID2 FontFile2"},
        {"<< /Type /Font /Subtype /Type0 /DescendantFonts [<< /Subtype /CIDFontType0 "
         "/FontDescriptor << /FontFile3 7 0 R >> >>] >>",
         "FontType0 CIDFontType0 FontDescriptorCID0 FontFile3"},
        {"<< /Type /Font /DescendantFonts [<< /Subtype /CIDFontType2 >>] >>", "FontType0 CIDFontType2"},
        {"<< /Type /Font /FontDescriptor << /FontFile2 7 0 R /FontFile 7 0 R >> >>",
         "FontType1 FontDescriptor1 FontFile"},
        {"<< /Type /Font /FontDescriptor << /FontFile2 7 0 R >> >>", "FontTrueType FontDescriptor2 FontFile2"},
        {"<< /Type /Font /Subtype /Other >>", "FontType1"},
        {"<< /Type /Font /Subtype /Type0 /DescendantFonts [1] >>", "FontType0"},
    };
    // Names missing from this set drop out of the comparison without a failure. A case that
    // expects a new kind needs its name here as well as in the table. The general "Font" hook is
    // left out on purpose, as it would show up in all the cases.
    std::set<std::string> const hooks = {"FontType1", "FontTrueType", "FontType3", "FontType0", "CIDFontType0",
                                         "CIDFontType2", "FontFile", "FontFile2", "FontFile3", "Encoding0+",
                                         "Encoding1+", "Encoding2+", "Encoding3+", "FontDescriptor0",
                                         "FontDescriptor1", "FontDescriptor2", "FontDescriptor3",
                                         "FontDescriptorCID0", "FontDescriptorCID2"};
    for (SCase const& c : cases) {
        // The font is object 6, and object 7 is a dummy stream that stands for any font program.
        // The hooks are called without looking at whether it is a real font.
        std::vector<std::string> objects = OnePage("BT /F1 10 Tf ET", "<< /Font << /F1 6 0 R >> >>");
        objects.push_back(c.szFont);
        objects.push_back(Stream("", "font"));
        COpened doc(MakeFile(objects));
        ASSERT_TRUE(doc.m_bOpen);
        CRecorder walk(&doc.m_document);
        EXPECT_TRUE(walk.TraverseDocument());
        std::string sequence;
        for (auto const& e : walk.m_events) {
            if (hooks.count(e.hook))
                sequence += (sequence.empty() ? "" : " ") + e.hook;
        }
        EXPECT_EQ(sequence, c.szExpected) << c.szFont;
    }
}

// Images: masks, soft masks, colour space and alternates in order; thumbnails.
TEST(PdfDocTraverser, ImagesAndTheirParts)
{
    std::string const image = "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 ";
    // Image 6 is drawn by the content and has all the parts. Objects 7 and 8 are its mask and soft
    // mask. Object 9 serves both as an alternate and as the page's thumbnail.
    std::vector<std::string> objects = OnePage("/Im Do", "<< /XObject << /Im 6 0 R >> >>", "/Thumb 9 0 R");
    objects.push_back(Stream(image + "/ColorSpace /DeviceRGB /Mask 7 0 R /SMask 8 0 R /Alternates [<< /Image 9 0 R >> "
                                     "<< /DefaultForPrinting true >>]",
                             "abc"));
    // A stencil mask has no colour space, so "Image 7" is followed by no ColorSpace hook.
    objects.push_back(Stream(image + "/ImageMask true", "a"));
    objects.push_back(Stream(image + "/ColorSpace /DeviceGray", "a"));
    // The "Mask" is an array of colour values here and no image. The Mask hook is called for it
    // with 0, and no Image hook follows.
    objects.push_back(Stream(image + "/ColorSpace /DeviceGray /Mask [0 10]", "a"));
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument()) << doc.m_handler.Dump();
    // Soft masks go through the Mask hook too. The masks are done before the image's own colour
    // space, so the second "ColorSpace 0" is that of image 6. The second alternate has no "Image"
    // and gives its hook alone. The last three entries come from the thumbnail, after the content.
    EXPECT_EQ(walk.Sequence({"Image", "Mask", "ColorSpace", "AlternateImage"}),
              "Image 6 Mask 7 Image 7 Mask 8 Image 8 ColorSpace 0 ColorSpace 0 AlternateImage 0 Image 9 Mask 0 "
              "ColorSpace 0 AlternateImage 0 Image 9 Mask 0 ColorSpace 0");
}

// Which false results end the walk and which are ignored.
TEST(PdfDocTraverser, FalseResultsEndTheWalkWhereTheyArePassedOn)
{
    // Page 3 holds all that can refuse on a page: content, a form, an annotation and additional
    // actions. Page 4 is empty and shows whether the walk got past page 3.
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 8 0 R /OutputIntents [<< /S /GTS_PDFA1 >>] "
        "/OpenAction [3 0 R /Fit] /AA << /WC << /S /Named /N /Close >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Contents 5 0 R /Resources 6 0 R /Annots [7 0 R] "
        "/AA << /O << /S /Named /N /Open >> >> >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        Stream("", "/Fm Do"),
        "<< /XObject << /Fm 10 0 R >> >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
        "<< /Type /Outlines /First 9 0 R /Last 9 0 R >>",
        "<< /Title (a) /Parent 8 0 R >>",
        Stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f"),
    };
    // The counts tell where a walk ended. Output intents come before the pages, hence 0 pages.
    // Outlines, the open action and the catalog's additional actions come after them, hence 2. A
    // false from an annotation, a form or an XObject is swallowed.
    struct SCase {
        char const* szStop;
        bool bResult;
        int nPages;        // pages visited
        bool bOutlines;    // outline hook reached
    } const cases[] = {
        {"", true, 2, true},
        {"OutputIntents", false, 0, false},
        {"OutputIntent", false, 0, false},
        {"Page", false, 1, false},
        {"Contents", false, 1, false},
        {"Annot", true, 2, true},
        {"Form", true, 2, true},
        {"XObject", true, 2, true},
        {"AdditionalActions", false, 2, true},
        {"Outlines", false, 2, true},
        {"OutlineItem", false, 2, true},
        {"OpenAction", false, 2, true},
        {"Info", true, 2, true},
    };
    for (SCase const& c : cases) {
        COpened doc(MakeFile(objects));
        ASSERT_TRUE(doc.m_bOpen);
        CRecorder walk(&doc.m_document);
        // The first row puts an empty name in the set, which matches no hook, so it shows the
        // plain walk.
        walk.m_stop.insert(c.szStop);
        EXPECT_EQ(walk.TraverseDocument(), c.bResult) << c.szStop;
        // Stopping "AdditionalActions" also stops the hook for page 3, yet both pages are visited:
        // the page's result is ignored, and the false comes from the catalog's.
        EXPECT_EQ(walk.Count("Page"), c.nPages) << c.szStop;
        // The count is above 0 for the "Outlines" row as well, because the event is stored before
        // the hook refuses.
        EXPECT_EQ(walk.Count("Outlines") > 0, c.bOutlines) << c.szStop;
    }
    // The catalog's AA reaches the before-close trigger.
    COpened doc(MakeFile(objects));
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument());
    // One action is the "O" of page 3, the other the "WC" of the catalog. "OpenAction" is an array
    // here, a destination, and adds none.
    EXPECT_EQ(walk.Count("Action"), 2);
}

// An error code thrown by a hook is reported with the page number and ends the walk.
TEST(PdfDocTraverser, ThrownErrorCodeIsReportedWithThePage)
{
    std::vector<std::string> const objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] /Annots [6 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 10 10] >>",
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
    };
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    walk.m_throwIn = "Annot";
    walk.m_nThrowPage = 2;
    EXPECT_FALSE(walk.TraverseDocument());
    // Exactly one record: the code is reported where it is caught and not again on the way out.
    ASSERT_EQ(doc.m_handler.Codes(), std::vector<TPDFErrorCode>{0x80300052u}) << doc.m_handler.Dump();
    EXPECT_EQ(doc.m_handler.m_records[0].Property("Page No."), "2");
    // The third page is not reached.
    EXPECT_EQ(walk.Count("Page"), 2);
    // The page context must be cleared on the way out of a throw too, or later errors would be
    // tied to page 2.
    EXPECT_EQ(walk.GetPageContext(), nullptr);
}

// Without a file the error context logs what it cannot pass on.
TEST(PdfDocTraverser, NoDocumentFile)
{
    // These messages come from the error context below the traverser, so the capture listens to
    // another log category than the loop tests do.
    CLogCapture log({"duzuru"});
    CRecorder walk(nullptr);
    EXPECT_FALSE(walk.TraverseDocument());
    // The traverser is itself an error context; through the base pointer the static functions get
    // it as such. With no document there is no handler to hand out.
    RUV::IErrorContext* const pContext = &walk;
    EXPECT_EQ(RUV::IErrorContext::GetErrorHandler(pContext), nullptr);
    RUV::IErrorContext::Report(pContext, 0x80300052u);
    EXPECT_TRUE(log.Contains("No error context.")) << log.Messages().size();
    // 2150629458 is 0x80300052 written in decimal, the code passed to Report.
    EXPECT_TRUE(log.Contains("Message 2150629458 not reported.")) << log.Messages().size();
}

// ---------------------------------------------------------------------------------------
// Loops end, logged as skipped cycles

TEST(PdfDocTraverser, LoopsOfEveryKindEnd)
{
    // Both prefixes end in a space so that further entries, such as "Resources", can be added
    // behind them.
    std::string const form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10] ";
    std::string const tiling = "/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 5 5] /XStep 5 /YStep 5 ";
    // Objects are numbered from 1 anew in each case. The loops are both direct and indirect: form
    // 5 draws itself and also form 6, which draws 5 again; the action chain returns from 5 to 4
    // and has 6 pointing at itself.
    struct SCase {
        char const* szName;
        std::vector<std::string> objects;
        // The text after "Skipped cycle: ", with the object at which the loop closes. Parents lead
        // from page 3 to 2, then 4, then back to 2, so object 2 is named and not the page.
        char const* szLog;
        // Pages outside the loop still count. In the first case node 3 lists the root 2, which is
        // skipped, and then page 5; with page 4 that makes 2. A page listed twice counts once.
        int nPages;
    } const cases[] = {
        {"kids back to an ancestor",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
          "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>",
          "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 1 1] >>"},
         "page-tree node obj 2 met again",
         2},
        {"parent chain returning to itself",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
          Stream("/Type /Page /Parent 2 0 R", "0 0 1 1 re f"), "<< /Type /Pages /Parent 2 0 R >>"},
         "Parent chain node obj 2 met again",
         1},
        {"page listed twice",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>"},
         "page obj 3 met again",
         1},
        {"outline next loop",
         {"<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", "<< /First 5 0 R /Last 6 0 R >>",
          "<< /Title (a) /Parent 4 0 R /Next 6 0 R /First 7 0 R /Last 7 0 R >>",
          "<< /Title (b) /Parent 4 0 R /Prev 5 0 R /Next 5 0 R >>",
          "<< /Title (c) /Parent 5 0 R /Next 7 0 R /First 5 0 R >>"},
         "outline item obj 5 met again",
         1},
        {"action next loop",
         {"<< /Type /Catalog /Pages 2 0 R /OpenAction 4 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] >>", "<< /S /GoTo /D [3 0 R /Fit] /Next 5 0 R >>",
          "<< /S /Named /N /NextPage /Next [6 0 R 4 0 R] >>", "<< /S /Named /N /PrevPage /Next 6 0 R >>"},
         "action obj 4 met again",
         1},
        {"form using itself",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R /Resources << /XObject << /A 5 0 R >> >> >>",
          Stream("", "/A Do"), Stream(form + "/Resources << /XObject << /A 5 0 R /B 6 0 R >> >>", "/B Do /A Do"),
          Stream(form + "/Resources << /XObject << /A 5 0 R >> >>", "/A Do")},
         "form XObject obj 5 met again",
         1},
        {"pattern using itself",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R /Resources << /Pattern << /P 5 0 R >> >> >>",
          Stream("", "/Pattern cs /P scn 0 0 1 1 re f"),
          Stream(tiling + "/Resources << /Pattern << /P 5 0 R >> >>", "/Pattern cs /P scn 0 0 1 1 re f")},
         "pattern obj 5 met again",
         1},
        {"image its own soft mask",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R /Resources << /XObject << /I 5 0 R >> >> >>",
          Stream("", "/I Do"),
          Stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray "
                 "/SMask 5 0 R /Alternates [<< /Image 5 0 R >>]",
                 "a")},
         "image obj 5 met again",
         1},
        {"contents array holding itself",
         {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
          "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Contents 4 0 R >>", "[5 0 R 4 0 R 5 0 R]",
          Stream("", "0 0 1 1 re f")},
         "contents array obj 4 met again",
         1},
    };
    for (SCase const& c : cases) {
        CLogCapture log({"rudadu"});
        COpened doc(MakeFile(c.objects));
        ASSERT_TRUE(doc.m_bOpen) << c.szName;
        CRecorder walk(&doc.m_document);
        // A loop is skipped and logged but is no failure, so the result stays true.
        EXPECT_TRUE(walk.TraverseDocument()) << c.szName;
        EXPECT_EQ(walk.Count("Page"), c.nPages) << c.szName;
        EXPECT_TRUE(log.Contains(std::string("Skipped cycle: ") + c.szLog)) << c.szName;
    }
}

// Chains longer than the bounds end at them: 2000 outline levels, a chain of 100000
// actions, 2000 page-tree levels, 200 nested forms.
TEST(PdfDocTraverser, DeepChainsEnd)
{
    std::string const form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10] ";
    // The lengths must stay above the bounds c_nMaxDepth and c_nMaxFormDepth. Should a bound be
    // raised past them, nothing would be skipped and the test would need longer chains.
    int const nOutline = 2000, nActions = 100000, nTree = 2000, nForms = 200;
    // The chains lie one behind the other: outline items from 7, actions from 2007, tree nodes
    // from 102007, forms from 104007. The page's content follows as 104207. The loops below must
    // add their objects in this same order, or the references go astray.
    int const nOutlineFirst = 7, nActionFirst = nOutlineFirst + nOutline, nTreeFirst = nActionFirst + nActions,
              nFormFirst = nTreeFirst + nTree;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /Outlines 3 0 R /OpenAction 4 0 R >>",
        "<< /Type /Pages /Kids [5 0 R 6 0 R] /Count 2 >>",
        "<< /First " + std::to_string(nOutlineFirst) + " 0 R >>",
        "<< /S /Named /N /NextPage /Next " + std::to_string(nActionFirst) + " 0 R >>",
        "<< /Type /Pages /Kids [" + std::to_string(nTreeFirst) + " 0 R] >>",
        "<< /Type /Page /MediaBox [0 0 1 1] /Contents " + std::to_string(nFormFirst + nForms) +
            " 0 R /Resources << /XObject << /F " + std::to_string(nFormFirst) + " 0 R >> >> >>",
    };
    // The last element of a chain refers to the number after it, where the next chain starts. The
    // walk is cut off long before that, so the wrong kind of object there does not matter.
    for (int i = 0; i < nOutline; ++i)
        objects.push_back("<< /Title (x) /First " + std::to_string(nOutlineFirst + i + 1) + " 0 R >>");
    for (int i = 0; i < nActions; ++i)
        objects.push_back("<< /S /Named /N /NextPage /Next " + std::to_string(nActionFirst + i + 1) + " 0 R >>");
    for (int i = 0; i < nTree; ++i)
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(nTreeFirst + i + 1) + " 0 R] >>");
    for (int i = 0; i < nForms; ++i)
        objects.push_back(Stream(form + "/Resources << /XObject << /F " + std::to_string(nFormFirst + i + 1) +
                                     " 0 R >> >>",
                                 "/F Do"));
    objects.push_back(Stream("", "/F Do"));
    CLogCapture log({"rudadu"});
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    EXPECT_TRUE(walk.TraverseDocument());
    // The texts are checked without "cycle": no object is met twice here, it is the depth that
    // ends the chains.
    EXPECT_TRUE(log.Contains("Skipped page-tree node")) << "page tree";
    EXPECT_TRUE(log.Contains("Skipped outline item")) << "outline";
    EXPECT_TRUE(log.Contains("Skipped action")) << "actions";
    EXPECT_TRUE(log.Contains("Skipped form XObject")) << "forms";
    // This is page 6, listed after the deep branch. The branch itself holds no page, and giving it
    // up does not end the walk of its siblings.
    EXPECT_EQ(walk.Count("Page"), 1);
    EXPECT_LE(walk.Count("Action"), CDocTraverser::c_nMaxDepth + 1);
    // The hook of the one refused is called too.
    EXPECT_EQ(walk.Count("OutlineItem"), CDocTraverser::c_nMaxDepth + 1);
    // As with the outline items, the one more is the form that is refused: its hook runs before
    // the depth ends the descent.
    EXPECT_EQ(walk.Count("Form"), CContentParser::c_nMaxFormDepth + 1);
}

// Graphs whose nodes are shared many times over, each node listing the next twice, 60
// deep: page-tree nodes are entered once, forms are walked within the work bound of the
// page's content, not once per path (2^60); the content over its bound ends the walk.
TEST(PdfDocTraverser, SharedGraphsEnd)
{
    std::string const form = "/Type /XObject /Subtype /Form /BBox [0 0 10 10] ";
    // Two references per node over 60 levels make about 2^60 paths, far too many to walk. A walk
    // that guards against loops but not against sharing would not come to an end here.
    int const nShared = 60;
    // Four objects come first, so the tree takes 5 to 64 and the forms 65 to 124. Node 5 lists 6
    // twice, 6 lists 7 twice, and so on down to 64, which is a page.
    int const nTreeFirst = 5, nFormFirst = nTreeFirst + nShared;
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [" + std::to_string(nTreeFirst) + " 0 R 3 0 R] /Count 2 >>",
        "<< /Type /Page /MediaBox [0 0 1 1] /Contents 4 0 R /Resources << /XObject << /S " +
            std::to_string(nFormFirst) + " 0 R >> >> >>",
        Stream("", "/S Do"),
    };
    for (int i = 0; i < nShared; ++i) {
        std::string const next = std::to_string(nTreeFirst + i + 1);
        objects.push_back(i + 1 < nShared ? "<< /Type /Pages /Kids [" + next + " 0 R " + next + " 0 R] >>"
                                          : "<< /Type /Page /MediaBox [0 0 1 1] >>");
    }
    // The last form names a resource object 125 that does not exist. That does no harm, because
    // its content draws a rectangle and does not use the name.
    for (int i = 0; i < nShared; ++i)
        objects.push_back(Stream(form + "/Resources << /XObject << /S " + std::to_string(nFormFirst + i + 1) +
                                     " 0 R >> >>",
                                 i + 1 < nShared ? "/S Do /S Do" : "0 0 1 1 re f"));
    CLogCapture log({"rudadu"});
    COpened doc(MakeFile(objects));
    ASSERT_TRUE(doc.m_bOpen);
    CRecorder walk(&doc.m_document);
    // Lowered from the parser's own bound to keep the test short. The upper limit for the form
    // count below is worked out from the same 100000.
    walk.m_nOperatorLimit = 100000;
    // Running over the work bound ends the walk with false, unlike a skipped loop or a chain that
    // is too deep.
    EXPECT_FALSE(walk.TraverseDocument());
    EXPECT_TRUE(log.Contains("Skipped cycle: page-tree node")) << "shared tree";
    // Page 64, at the end of the shared tree, is entered once in spite of its many paths; the
    // other is page 3, whose content then goes over the bound.
    EXPECT_EQ(walk.Count("Page"), 2);
    // More forms than one straight descent can give show that the walk turned back and took
    // further branches before the bound ended it.
    EXPECT_GT(walk.Count("Form"), CContentParser::c_nMaxFormDepth);
    // The bound charges c_nFormWork for a form, so about 100000 / c_nFormWork of them fit in; the
    // 100 is slack.
    EXPECT_LT(walk.Count("Form"), 100000 / CContentParser::c_nFormWork + 100);
}

// ---------------------------------------------------------------------------------------
// Real documents against peers

namespace {

bool HavePeers()
{
    // The import prints 1 just when pikepdf can be loaded by this very interpreter, the one that
    // later runs the fixture script. The error text goes to /dev/null, so a failed import gives
    // empty output and the test is skipped.
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdffonts") && vorlex_test::HaveTool("pdfinfo") &&
           vorlex_test::HaveTool("pdfimages") &&
           RunCommand("/usr/bin/python3 -c 'import pikepdf; print(1)' 2>/dev/null") == "1\n";
}

std::string const& Fixtures()
{
    // A static local, so the script runs once per test process, at the first call, and later calls
    // get the same folder.
    static std::string const dir = [] {
        std::string const folder = vorlex_test::NewScratchFolder("doctrav-fixtures");
        RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoctraverser_fixtures.py") + " " +
                   ShellQuote(folder));
        return folder;
    }();
    return dir;
}

std::vector<std::string> PeerDocuments()
{
    std::vector<std::string> paths;
    // The manuals are optional. One that is not installed reads as empty and is left out.
    for (char const* szName : {"clsguide.pdf", "fntguide.pdf", "usrguide.pdf", "classes.pdf"}) {
        std::string const path = std::string("/usr/share/doc/texlive-doc/latex/base/") + szName;
        if (!vorlex_test::ReadFile(path).empty())
            paths.push_back(path);
    }
    // The generated files are added without a look at whether they exist, so a script that failed
    // shows up as a document that does not open.
    for (char const* szName : {"images.pdf", "annots.pdf"})
        paths.push_back(Fixtures() + "/" + szName);
    return paths;
}

// Object numbers of the fonts pdffonts lists.
std::set<int> PdfFonts(std::string const& path)
{
    std::set<int> out;
    // The first two lines of the output are the column heads and a rule; tail starts at the third.
    std::istringstream in(RunCommand("pdffonts " + ShellQuote(path) + " 2>/dev/null | tail -n +3"));
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        // Counted from the end, because the type column may hold a space, as in "Type 1", and
        // shifts the words before it. The last two words are object number and generation: a line
        // ending in "yes yes no 12 0" gives 12.
        if (w.size() >= 2)
            out.insert(std::stoi(w[w.size() - 2]));
    }
    return out;
}

} // namespace

// Every page, every font pdffonts lists (object numbers), every image pdfimages lists
// (one per use, soft masks apart), every annotation and outline item qpdf --json shows;
// nothing skipped as a cycle.
TEST(PdfDocTraverser, RealDocumentsMatchPeers)
{
    if (!HavePeers())
        GTEST_SKIP() << "needs qpdf, pdffonts, pdfinfo, pdfimages and /usr/bin/python3 with pikepdf";
    std::vector<std::string> const documents = PeerDocuments();
    // The two generated files alone are enough, so the test also runs without the manuals.
    ASSERT_GE(documents.size(), 2u);
    for (std::string const& path : documents) {
        COpened doc(COpened::FromFile(path));
        ASSERT_TRUE(doc.m_bOpen) << path;
        CRecorder walk(&doc.m_document);
        // Made after the document was opened, so that messages from opening the file do not count
        // as skips of the walk.
        CLogCapture log({"rudadu"});
        EXPECT_TRUE(walk.TraverseDocument()) << path << "\n" << doc.m_handler.Dump();
        // Sound documents have nothing to skip.
        EXPECT_FALSE(log.Contains("Skipped")) << path;

        int const nPages = std::stoi(RunCommand("pdfinfo " + ShellQuote(path) + " | awk '/^Pages:/ {print $2}'"));
        EXPECT_EQ(walk.Count("Page"), nPages) << path;
        // Compared as sets, since pdffonts lists a font once while the walk meets it on many
        // pages. Fonts recorded as "Font+" are not in this set.
        EXPECT_EQ(walk.Objects("Font"), PdfFonts(path)) << path;

        // pdfimages: one line per image drawn, soft masks and stencil masks in lines of
        // their own; page content images only (annotation appearances it does not list).
        std::string const images = RunCommand("pdfimages -list " + ShellQuote(path) +
                                              " 2>/dev/null | tail -n +3 | awk '$3 == \"image\" || $3 == \"stencil\" {print $11}' | sort -n");
        // Built in the form of the list above, which has one object number to a line from column
        // 11. Rows for soft masks and explicit masks are dropped there by their type in column 3.
        std::string mine;
        std::vector<int> objects;
        // An image drawn by Do gives XObject n with Image n right behind it. Masks, alternates and
        // thumbnails reach the Image hook another way and are left out by this pairing. Writing i
        // + 1 < size() keeps the unsigned size from wrapping round when there are no events.
        for (size_t i = 0; i + 1 < walk.m_events.size(); ++i) {
            if (walk.m_events[i].hook == "XObject" && walk.m_events[i + 1].hook == "Image" &&
                walk.m_events[i + 1].nObj == walk.m_events[i].nObj)
                objects.push_back(walk.m_events[i].nObj);
        }
        // Sorted by number like the sort -n of the peer. Duplicates stay in, as an image drawn
        // twice is listed twice.
        std::sort(objects.begin(), objects.end());
        for (int n : objects)
            mine += std::to_string(n) + "\n";
        EXPECT_EQ(mine, images) << path;

        std::string const counts =
            RunCommand("/usr/bin/python3 " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoctraverser_fixtures.py") +
                       " --counts " + ShellQuote(path));
        // The script's --counts prints the number of annotations, a space, the number of outline
        // items and a line break, which RunCommand keeps; hence the "\n" at the end.
        EXPECT_EQ(counts, std::to_string(walk.Count("Annot")) + " " + std::to_string(walk.Count("OutlineItem")) + "\n")
            << path;
    }
}
