// Notes: their entries read and written (flags forced, "Note" never written), the setters'
// change marks, the icon placement on turned pages, and the shared icon appearance (its
// exact operators cross-checked by qpdf, the cache key, the opacity wrapper, the fitted
// rectangle), judged by qpdf, poppler and mupdf on notes PyMuPDF made.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace PDF;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// Prints the interpreter's exit status after whatever it wrote, so the output begins with 0 only
// when the import succeeds silently. A traceback, or even a warning ahead of the status, counts as
// a missing module.
bool HavePython(char const* szModule)
{
    return RunCommand(std::string("/usr/bin/python3 -c 'import ") + szModule + "' 2>&1; echo $?").find('0') == 0;
}

// Gives the stream's content with its filters undone, which is what the operator comparisons need
// because the forms are stored compressed. A stream that has no decoded data gives an empty string
// rather than a failure here, so the caller's comparison reports it.
std::string Decoded(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    // The validity test must stand before the read, since it also guards the first use of n.
    // Reading goes on in pieces of at most 512 bytes until a read returns 0, and a short last
    // piece is appended at its own length.
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// Writes left, bottom, right, top, the order of a PDF rectangle array. With %g whole numbers lose
// their decimals and others round to six significant digits, so 680.0000001 compares equal to
// "680".
std::string Box(CRect const& r)
{
    char sz[128];
    std::snprintf(sz, sizeof sz, "%g %g %g %g", r.left, r.bottom, r.right, r.top);
    return sz;
}

// A new document on memory with pages turned by the angles.
class CNewDocument {
public:
    // Builds one 612 by 792 page per angle, in order, so the page for rotations[i] is number i +
    // 1. An empty path keeps the output in memory. Failures are only gathered in m_bOpen, which a
    // test must check through IsOpen before it uses the pages.
    explicit CNewDocument(std::vector<int> const& rotations = {0}, std::string const& path = "")
    {
        CByteStreamPtr const pOut = path.empty() ? CByteStreamPtr(new RUV::CMemoryStream())
                                                 : pdfdoctest::NewFileStream(path);
        m_bOpen = m_document.Create(pOut, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false);
        for (int r : rotations) {
            PDF::CPage page = m_document.CreatePage();
            CObjectPtr const& pPage = page;
            pPage->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0),
                                                           pdfdoctest::Int(612), pdfdoctest::Int(792)}));
            // An angle of 0 writes no Rotate entry at all, so the unturned case also covers a page
            // that lacks the key.
            if (r != 0)
                pPage->AddEntry("Rotate", pdfdoctest::Int(r));
            // Once false this stays false, and the short circuit then skips AddPage for the
            // remaining pages.
            m_bOpen = m_bOpen && m_document.AddPage(page);
        }
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument& operator*() { return m_document; }
    bool IsOpen() const { return m_bOpen; }

private:
    // Must be declared before m_document, which is given its address on construction. Members are
    // destroyed in reverse order, so the handler also outlives the document.
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// A note added to page n of the document (held by the page).
CTextAnnotation* AddNote(PDF::CDocument& document, int nPage, char const* szIcon = nullptr)
{
    // The local reference ends with this function. The raw pointer returned stays usable only
    // through the reference the page took in AddAnnot, so it must not be used after the document
    // is gone.
    RUV::CObjectPtr<CTextAnnotation> const pNote(new CTextAnnotation());
    // A null name is not passed on, since SetIconName(nullptr) would mark the note as changed. The
    // note then keeps the icon it was constructed with.
    if (szIcon)
        pNote->SetIconName(szIcon);
    PDF::CPage page = document.GetPage(nPage);
    if (!page.AddAnnot(pNote.get()))
        return nullptr;
    return pNote.get();
}

// The expected content of the two icons as the generator writes them: curves whose first
// control point is the current point become "v", those whose second is the end "y", and a
// close before a fill-and-stroke "b".
std::string const c_comment = "0.6 w\n0 J\n1 j\n4 M\n[] 0 d\n0 i\n0 0 0 RG\n1 1 0 rg\n"
                              "19.62 7.52 m\n19.62 5.72 18.12 4.26 16.28 4.26 c\n9.07 4.25 l\n4.93 0.32 l\n"
                              "6.03 4.26 l\n3.7 4.26 l\n1.86 4.26 0.36 5.72 0.36 7.52 c\n0.36 14.37 l\n"
                              "0.36 16.17 1.86 17.63 3.7 17.63 c\n16.28 17.63 l\n18.12 17.63 19.62 16.17 19.62 14.37 c\n"
                              "19.62 7.52 l\nb\n0 0 0 rg\n"
                              "3.87 14.41 m\n3.7 14.41 3.57 14.28 3.57 14.11 c\n3.57 13.95 3.7 13.81 3.87 13.81 c\n"
                              "16.1 13.81 l\n16.27 13.81 16.41 13.95 16.41 14.11 c\n16.41 14.28 16.27 14.41 16.1 14.41 c\n"
                              "3.87 14.41 l\nh\nf\n"
                              "3.87 11.23 m\n3.7 11.23 3.57 11.1 3.57 10.93 c\n3.57 10.76 3.7 10.63 3.87 10.63 c\n"
                              "16.1 10.63 l\n16.27 10.63 16.41 10.76 16.41 10.93 c\n16.41 11.1 16.27 11.23 16.1 11.23 c\n"
                              "3.87 11.23 l\nh\nf\n"
                              "3.87 8.05 m\n3.7 8.05 3.57 7.91 3.57 7.75 c\n3.57 7.58 3.7 7.45 3.87 7.45 c\n"
                              "12.84 7.45 l\n13.01 7.45 13.15 7.58 13.15 7.75 c\n13.15 7.91 13.01 8.05 12.84 8.05 c\n"
                              "3.87 8.05 l\nh\nf\n";
// The fill here is red because the test compares this text with the form of a red note. The first
// path ends in "b", which closes it. The second ends in "B", as it stops at 10.97 0.42 and not at
// its start 10.97 0.41, and so is left open. The three bars that follow are filled black, the last
// one shorter, ending at 11.51 where the others end at 14.03.
std::string const c_note = "0.61 w\n0 J\n0 j\n4 M\n[] 0 d\n0 i\n0 0 0 RG\n1 0 0 rg\n"
                           "11.28 0.54 m\n11.7 0.88 11.65 7.15 y\n17.69 6.79 17.53 6.54 v\n"
                           "17.44 6.41 11.07 0.36 11.28 0.54 c\nb\n"
                           "10.97 0.41 m\n11.48 0.41 11.8 1.25 11.79 2.3 c\n11.78 3.98 11.79 5.98 y\n"
                           "14.71 5.98 16.36 6 v\n17.11 6 17.61 6.41 17.62 6.84 c\n17.62 8.26 17.62 19.65 y\n"
                           "0.38 19.65 l\n0.38 0.4 l\n10.97 0.42 l\nB\n0 0 0 rg\n"
                           "4.36 15.91 m\n4.23 15.91 4.12 15.75 4.12 15.55 c\n4.12 15.36 4.23 15.2 4.36 15.2 c\n"
                           "13.79 15.2 l\n13.92 15.2 14.03 15.36 14.03 15.55 c\n14.03 15.75 13.92 15.91 13.79 15.91 c\n"
                           "4.36 15.91 l\nh\nf\n"
                           "4.36 12.16 m\n4.23 12.16 4.12 12 4.12 11.81 c\n4.12 11.61 4.23 11.45 4.36 11.45 c\n"
                           "13.79 11.45 l\n13.92 11.45 14.03 11.61 14.03 11.81 c\n14.03 12 13.92 12.16 13.79 12.16 c\n"
                           "4.36 12.16 l\nh\nf\n"
                           "4.36 8.41 m\n4.23 8.41 4.12 8.25 4.12 8.06 c\n4.12 7.86 4.23 7.7 4.36 7.7 c\n"
                           "11.27 7.7 l\n11.41 7.7 11.51 7.86 11.51 8.06 c\n11.51 8.25 11.41 8.41 11.27 8.41 c\n"
                           "4.36 8.41 l\nh\nf\n";

} // namespace

// A new note: flags 28, subtype Text, none of the note's own entries written.
TEST(PdfAnnotationText, NewNoteStoresFlags28AndNoOwnEntries)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    // This note belongs to no page, so the checks on it see the constructor's defaults alone,
    // before any dictionary is involved.
    CTextAnnotation note;
    EXPECT_EQ(note.GetFlags(), 28);
    EXPECT_EQ(note.GetType(), CAnnotation::eAnnotText);
    EXPECT_TRUE(note.IsText());
    EXPECT_TRUE(note.IsMarkup());
    EXPECT_STREQ(note.GetIconName().c_str(), "Note");
    CTextAnnotation* const pNote = AddNote(*doc, 1);
    ASSERT_NE(pNote, nullptr);
    // Store has not been called by the test at this point, so the entries checked below are those
    // written while the note was being added to the page.
    CObjectPtr const pDictionary(pNote->GetObject());
    ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get()));
    EXPECT_TRUE(pDictionary->GetEntry("Subtype")->NameIs("Text"));
    EXPECT_EQ(pDictionary->GetEntry("F")->GetIntegerValue(), 28);
    // A missing key stands for the default value, so a new note must not write its closed state,
    // its default icon or its empty states.
    for (char const* szKey : {"Open", "Name", "State", "StateModel"})
        EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry(szKey).get())) << szKey;
    // Flags cleared by the caller come back on storing.
    pNote->SetFlags(4);
    // The note already has its dictionary, so a null document is enough here. Storing adds 24 (no
    // zoom 8, no rotate 16) to the 4 (print) that was set: 4 + 24 = 28.
    pNote->Store(nullptr);
    EXPECT_EQ(pDictionary->GetEntry("F")->GetIntegerValue(), 28);
}

// Load reads the four entries (malformed ones as false, empty or "Note"), forces the flags
// on, and the next Store writes them back, "Note" never as Name.
TEST(PdfAnnotationText, LoadAndStoreCases)
{
    // One row is one annotation in the generated file. nFlags is expected both in the note after
    // loading and in F after storing, while szIcon and szName differ where the icon is "Note",
    // which is reported but not written.
    struct SCase {
        char const* szEntries;
        bool bOpen;
        char const* szIcon;
        char const* szState;
        char const* szModel;
        int nFlags;
        char const* szName; // written Name, null for none
    };
    // Loading adds only 24, not the print flag that a new note has: F 4 becomes 28, F 2 becomes
    // 26, and a missing F becomes 24. The wrong types are a string for Name, a number for Open and
    // State, and a name for StateModel.
    SCase const cases[] = {
        {"/F 28 /Name /Comment /Open true /State (Accepted) /StateModel (Review)", true, "Comment", "Accepted",
         "Review", 28, "Comment"},
        {"/F 4 /Name /Note", false, "Note", "", "", 28, nullptr},
        {"/Name (Comment)", false, "Note", "", "", 24, nullptr},
        {"/F 2", false, "Note", "", "", 26, nullptr},
        {"/F 28 /Name /Key /Open 1 /State 5 /StateModel /Marked", false, "Key", "", "", 28, "Key"},
        {"/F 28 /Name /Help /Open false", false, "Help", "", "", 28, "Help"},
    };
    std::string annots;
    // Entry k of this vector is object k + 1. The third one, the page, is left empty until the
    // loop has collected the references for its Annots array.
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        ""};
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Objects 1 to 3 are the catalog, the page tree and the page, so the note of row i is
        // object 4 + i. This must stay in step with the push_back below.
        annots += std::to_string(4 + i) + " 0 R ";
        objects.push_back(std::string("<< /Type /Annot /Subtype /Text /Rect [10 10 28 30] ") + cases[i].szEntries +
                          " >>");
    }
    objects[2] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + annots + "] >>";
    std::string const path = vorlex_test::ScratchPath("notes-load.pdf");
    vorlex_test::WriteFile(path, pdfdoctest::MakePdf(objects));
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    CByteStreamPtr const pStream = pdfdoctest::ReadStream(path);
    ASSERT_TRUE(document.Open(pStream.get(), CTextString(), false));
    PDF::CPage const page = document.GetPage(1);
    // The loop below pairs annotation i with row i, so the counts have to agree before any row is
    // compared.
    ASSERT_EQ(page.GetAnnotCount(), static_cast<int>(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCase const& c = cases[i];
        auto* const pNote = dynamic_cast<CTextAnnotation*>(page.GetAnnot(static_cast<int>(i)));
        ASSERT_NE(pNote, nullptr) << c.szEntries;
        EXPECT_EQ(pNote->IsOpen(), c.bOpen) << c.szEntries;
        EXPECT_STREQ(pNote->GetIconName().c_str(), c.szIcon) << c.szEntries;
        EXPECT_EQ(pNote->GetState().ToStringView(), c.szState) << c.szEntries;
        EXPECT_EQ(pNote->GetStateModel().ToStringView(), c.szModel) << c.szEntries;
        EXPECT_EQ(pNote->GetFlags(), c.nFlags) << c.szEntries;
        // Forcing the flags during loading must not count as a change, even in the rows where the
        // flags read differ from those in the file.
        EXPECT_FALSE(pNote->IsModified()) << c.szEntries;
        PDF::CObject* const pDictionary = pNote->Store(&document);
        ASSERT_TRUE(RUV::IsObjectAddress(pDictionary));
        CObjectPtr const pDict(pDictionary);
        EXPECT_EQ(pDict->GetEntry("F")->GetIntegerValue(), c.nFlags) << c.szEntries;
        // Rows with a null szName cover both a Name that was "Note" or malformed and one that was
        // never there. After the store none of them may have the key.
        if (c.szName)
            EXPECT_TRUE(pDict->GetEntry("Name")->NameIs(c.szName)) << c.szEntries;
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pDict->GetEntry("Name").get())) << c.szEntries;
        // A note whose flags were complete keeps its dictionary untouched (also a
        // malformed Open stays); one whose flags were forced was rewritten.
        bool const bRewritten = (c.nFlags & 24) != 24 || std::strstr(c.szEntries, "/F 4");
        // The pointer from strstr serves as a yes or no. The row with "/Open 1" loads as closed
        // and still has its entry after the store, and so does the row with "/Open false". Rows
        // that never had the key must not gain it.
        EXPECT_EQ(RUV::IsObjectAddress(pDict->GetEntry("Open").get()),
                  c.bOpen || (!bRewritten && std::strstr(c.szEntries, "/Open"))) << c.szEntries;
        // A missing State and the integer 5 both give an empty string from GetStringValue, which
        // is why those rows expect "".
        EXPECT_EQ(pDict->GetEntry("State")->GetStringValue().ToStringView(), c.szState) << c.szEntries;
    }
}

// Every setter marks a change only when the value changes, but a null icon name always does.
TEST(PdfAnnotationText, SettersMarkOnlyChanges)
{
    struct SCase {
        char const* szWhat;
        // Plain function pointers are enough because the lambdas in the table capture nothing.
        // Each works only on the note handed to it.
        void (*set)(CTextAnnotation&);
        bool bMarks;
    };
    // The rows do not build on each other, as each one runs on a fresh note. The expectations
    // therefore refer to the starting state: icon "Note", closed, both states empty, positioned at
    // 0, 0.
    SCase const cases[] = {
        {"null icon on Note", [](CTextAnnotation& n) { n.SetIconName(nullptr); }, true},
        {"Note again", [](CTextAnnotation& n) { n.SetIconName("Note"); }, false},
        {"Comment", [](CTextAnnotation& n) { n.SetIconName("Comment"); }, true},
        {"open false again", [](CTextAnnotation& n) { n.SetOpen(false); }, false},
        {"open", [](CTextAnnotation& n) { n.SetOpen(true); }, true},
        {"empty state again", [](CTextAnnotation& n) { n.SetState(PDF::CString("")); }, false},
        {"state", [](CTextAnnotation& n) { n.SetState(PDF::CString("Accepted")); }, true},
        {"model", [](CTextAnnotation& n) { n.SetStateModel(PDF::CString("Review")); }, true},
        {"same position", [](CTextAnnotation& n) { n.SetPosition(RUV::CPoint(0, 0)); }, false},
        {"position", [](CTextAnnotation& n) { n.SetPosition(RUV::CPoint(1, 0)); }, true},
    };
    for (SCase const& c : cases) {
        CTextAnnotation note;
        // Gives the note its rectangle first, so that the "same position" row compares with an
        // equal one. This call may itself mark the note, so the marks are cleared only afterwards.
        note.SetPosition(RUV::CPoint(0, 0));
        note.Store(nullptr); // nothing to store into: only clears the marks
        EXPECT_FALSE(note.IsModified()) << c.szWhat;
        c.set(note);
        EXPECT_EQ(note.IsModified(), c.bMarks) << c.szWhat;
    }
    // The null name is tried here on a note with another icon, to show that it resets the icon to
    // the default and does not leave it unchanged or empty.
    CTextAnnotation note;
    note.SetIconName("Comment");
    note.SetIconName(nullptr);
    EXPECT_STREQ(note.GetIconName().c_str(), "Note");
}

// SetPosition puts the icon's top-left corner on the point; Resize on the visual top-left
// corner of the rectangle on turned pages.
TEST(PdfAnnotationText, PositionAndResizeOnTurnedPages)
{
    CTextAnnotation note;
    note.SetPosition(RUV::CPoint(100, 700));
    // The "Note" icon is 18 wide and 20 high and hangs down from the point: 100 + 18 = 118 and 700
    // - 20 = 680. "Comment" is 20 by 18, which gives 120 and 682 below.
    EXPECT_EQ(Box(note.GetRect()), "100 680 118 700");
    CTextAnnotation comment;
    comment.SetIconName("Comment");
    comment.SetPosition(RUV::CPoint(100, 700));
    EXPECT_EQ(Box(comment.GetRect()), "100 682 120 700");
    // Without a page the corner is the upper left.
    EXPECT_TRUE(note.Resize(CRect(10, 10, 60, 60)));
    EXPECT_EQ(Box(note.GetRect()), "10 40 28 60");

    struct SCase {
        int nRotate;
        char const* szIcon;
        char const* szRect;
    };
    // The corner of 10 10 60 60 that is seen at the top left is 10, 60 unturned, 10, 10 at 90, 60,
    // 10 at 180 and 60, 60 at 270. From there the box runs right and down in page coordinates, so
    // 180 gives 60 -10 78 10. The angle is taken modulo 360, -90 acting as 270 and 450 as 90, and
    // one that is no multiple of 90, such as 45, acts as 0.
    SCase const cases[] = {
        {0, "Note", "10 40 28 60"},      {90, "Note", "10 -10 28 10"},    {180, "Note", "60 -10 78 10"},
        {270, "Note", "60 40 78 60"},    {-90, "Note", "60 40 78 60"},    {450, "Note", "10 -10 28 10"},
        {45, "Note", "10 40 28 60"},     {180, "Comment", "60 -8 80 10"}, {270, "Comment", "60 42 80 60"},
    };
    // One page per row, so that row i is tested on page i + 1.
    std::vector<int> rotations;
    for (SCase const& c : cases)
        rotations.push_back(c.nRotate);
    CNewDocument doc(rotations);
    ASSERT_TRUE(doc.IsOpen());
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCase const& c = cases[i];
        CTextAnnotation* const pNote = AddNote(*doc, static_cast<int>(i) + 1, c.szIcon);
        ASSERT_NE(pNote, nullptr);
        EXPECT_TRUE(pNote->Resize(CRect(10, 10, 60, 60)));
        EXPECT_EQ(Box(pNote->GetRect()), c.szRect) << c.nRotate << " " << c.szIcon;
        // Clears the marks left by adding and resizing, without which the IsModified check below
        // would see those and not the second Resize.
        pNote->Store(nullptr);
        EXPECT_TRUE(pNote->Resize(CRect(10, 10, 60, 60)));
        EXPECT_FALSE(pNote->IsModified()) << "an equal rectangle is no change";
    }
}

// The icon appearance: default colours set unmarked, one shared form per cache key, its
// exact operators, the opacity wrapper of one note only, the rectangle fitted to the box.
TEST(PdfAnnotationText, SharedIconAppearance)
{
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CTextAnnotation* const pComment = AddNote(*doc, 1, "Comment");
    CTextAnnotation* const pComment2 = AddNote(*doc, 1, "Comment");
    CTextAnnotation* const pNote = AddNote(*doc, 1);
    CTextAnnotation* const pRed = AddNote(*doc, 1);
    CTextAnnotation* const pFaint = AddNote(*doc, 1);
    CTextAnnotation* const pOther = AddNote(*doc, 1, "Circle");
    ASSERT_TRUE(pComment && pComment2 && pNote && pRed && pFaint && pOther);
    pRed->SetColor(CColor::CreateRgbColor(1, 0, 0));
    // The same colour as pRed on purpose: both notes then need the same cached form and differ
    // only in opacity, which is not part of the cache key.
    pFaint->SetColor(CColor::CreateRgbColor(1, 0, 0));
    pFaint->SetOpacity(0.5);
    pNote->Resize(CRect(100, 100, 150, 150));
    pNote->Store(nullptr);
    // Taken after the store and compared again once the appearance exists. The default white that
    // CreateAppearance puts into the note must not alter it.
    bool const bDateDue = pNote->IsDateDue();

    for (CTextAnnotation* p : {pComment, pComment2, pNote, pRed, pFaint, pOther})
        EXPECT_TRUE(p->CreateAppearance(eAnnotAPRollover, nullptr, false));
    // The default depends on the icon: yellow for "Comment", white for "Note" and also for
    // "Circle", for which no drawing is spelled out in this test.
    EXPECT_EQ(pComment->GetColor(), CColor::CreateRgbColor(1, 1, 0));
    EXPECT_EQ(pNote->GetColor(), CColor::CreateRgbColor(1, 1, 1));
    EXPECT_EQ(pOther->GetColor(), CColor::CreateRgbColor(1, 1, 1));
    EXPECT_EQ(pNote->IsDateDue(), bDateDue);
    // Always the normal appearance, whatever key was asked for.
    EXPECT_FALSE(pNote->GetAppearance(eAnnotAPRollover, nullptr));
    // Resized [100 100 150 150] to the 18 by 20 box, the top-left corner kept.
    EXPECT_EQ(Box(pNote->GetRect()), "100 130 118 150");

    RUV::CIObjectMap<char*>& cache = doc->GetAppearanceCache();
    // Six notes need four forms: the yellow Comment shared by two, the white Note, the red Note
    // shared by pRed and pFaint, and the white Circle.
    EXPECT_EQ(cache.GetCount(), 4);
    // The key is "SN_", the three colour components with six decimals, and the icon name, joined
    // by underscores. It has to match character for character, so a change in number formatting
    // breaks this lookup.
    PDF::CObject* const pCommentForm =
        dynamic_cast<PDF::CObject*>(cache.GetEntry("SN_1.000000_1.000000_0.000000_Comment"));
    PDF::CObject* const pRedForm = dynamic_cast<PDF::CObject*>(cache.GetEntry("SN_1.000000_0.000000_0.000000_Note"));
    ASSERT_NE(pCommentForm, nullptr);
    ASSERT_NE(pRedForm, nullptr);
    ASSERT_NE(cache.GetEntry("SN_1.000000_1.000000_1.000000_Note"), nullptr);
    ASSERT_NE(cache.GetEntry("SN_1.000000_1.000000_1.000000_Circle"), nullptr);
    // Compares addresses, not content: both notes must refer to the very same form object, not to
    // equal copies.
    EXPECT_EQ(pComment->GetAppearance(eAnnotAPNormal, nullptr).get(), pCommentForm);
    EXPECT_EQ(pComment2->GetAppearance(eAnnotAPNormal, nullptr).get(), pCommentForm);
    EXPECT_EQ(pRed->GetAppearance(eAnnotAPNormal, nullptr).get(), pRedForm);
    // The faint note has its own wrapper around the shared form, which stays unwrapped.
    CObjectPtr const pWrapper = pFaint->GetAppearance(eAnnotAPNormal, nullptr);
    ASSERT_TRUE(RUV::IsObjectAddress(pWrapper.get()));
    EXPECT_NE(pWrapper.get(), pRedForm);
    EXPECT_EQ(pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get(), pRedForm);
    // An opacity setting placed in the shared form would make pRed faint too, as it draws from the
    // same object.
    EXPECT_FALSE(RUV::IsObjectAddress(CObjectPtr(pRedForm)->GetEntry("Resources")->GetEntry("ExtGState").get()));
    // Wrapping must not move or resize the note, so both keep the rectangle of the same icon.
    EXPECT_EQ(Box(pFaint->GetRect()), Box(pRed->GetRect()));

    CObjectPtr const pComment0(pCommentForm);
    EXPECT_EQ(Box(CRect(pComment0->GetEntry("BBox"))), "0 0 20 18");
    EXPECT_EQ(Box(CRect(CObjectPtr(pRedForm)->GetEntry("BBox"))), "0 0 18 20");
    EXPECT_TRUE(pComment0->GetEntry("Filter")->NameIs("FlateDecode"));
    // The raw stream data is compressed, so the comparison goes through Decoded. The yellow
    // Comment form matches c_comment and the red Note form matches c_note, because those are the
    // fill colours written into the expected texts.
    EXPECT_EQ(Decoded(pComment0), c_comment);
    EXPECT_EQ(Decoded(CObjectPtr(pRedForm)), c_note);

    // A state given puts the form under that state.
    CTextAnnotation* const pStated = AddNote(*doc, 1);
    ASSERT_NE(pStated, nullptr);
    EXPECT_TRUE(pStated->CreateAppearance(eAnnotAPNormal, "On", false));
    EXPECT_TRUE(RUV::IsObjectAddress(pStated->GetAppearance(eAnnotAPNormal, "On").get()));
}

// Gray and CMYK colours draw with their own device operators and black strokes; two or
// five components draw nothing.
TEST(PdfAnnotationText, ColourKinds)
{
    // Must be set up before the appearances are made, as the errors it counts are logged by
    // CreateAppearance.
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    struct SCase {
        std::vector<double> components;
        char const* szKind; // null: no appearance
        char const* szColours;
    };
    // Black strokes are written in the colour space of the fill: "0 G" beside gray, "0 0 0 1 K"
    // beside CMYK. The other two rows have component counts that fit none of the device spaces for
    // one, three or four components.
    SCase const cases[] = {
        {{0.5}, "gray", "0 G\n0.5 g\n"},
        {{0.1, 0.2, 0.3, 0.4}, "cmyk", "0 0 0 1 K\n0.1 0.2 0.3 0.4 k\n"},
        {{0.1, 0.2}, nullptr, ""},
        {{0.1, 0.2, 0.3, 0.4, 0.5}, nullptr, ""},
    };
    for (SCase const& c : cases) {
        CTextAnnotation* const pNote = AddNote(*doc, 1);
        ASSERT_NE(pNote, nullptr);
        CColor color;
        // The count and the components are set directly, which allows counts that CreateRgbColor
        // could not produce.
        color.m_nCount = static_cast<int>(c.components.size());
        std::copy(c.components.begin(), c.components.end(), color.m_aComponents);
        pNote->SetColor(color);
        // Returns true even for the colours that draw nothing, so the return value cannot tell the
        // cases apart. Only the missing appearance below shows it.
        EXPECT_TRUE(pNote->CreateAppearance(eAnnotAPNormal, nullptr, false));
        CObjectPtr const pForm = pNote->GetAppearance(eAnnotAPNormal, nullptr);
        if (!c.szKind) {
            EXPECT_FALSE(RUV::IsObjectAddress(pForm.get())) << color.m_nCount;
            continue;
        }
        ASSERT_TRUE(RUV::IsObjectAddress(pForm.get())) << color.m_nCount;
        EXPECT_NE(Decoded(pForm).find(c.szColours), std::string::npos) << Decoded(pForm);
    }
    // One message for each of the two rows without an appearance. The gray and CMYK rows must add
    // none.
    EXPECT_EQ(log.Count("no device colour space"), 2);
}

// Notes PyMuPDF made, their appearances removed and made anew by ours in an update: the
// file is clean for qpdf, qpdf reads our exact operators, poppler and mupdf draw our
// appearance alike and only inside each Rect, and PyMuPDF still reads the notes.
TEST(PdfAnnotationText, PeersOnNotesMadeByPyMuPDF)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("pdftoppm") ||
        !vorlex_test::HaveTool("jq") || !HavePython("fitz") || !HavePython("pikepdf"))
        GTEST_SKIP() << "qpdf, mutool, pdftoppm, jq, PyMuPDF or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("notepeers");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_text_fixtures.py") +
                                            " " + ShellQuote(dir) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    std::string const path = dir + "/ours.pdf";
    // Works on a copy, so the update is appended to or written over ours.pdf while stripped.pdf
    // stays as the script left it.
    vorlex_test::WriteFile(path, vorlex_test::ReadFile(dir + "/stripped.pdf"));
    std::vector<CRect> rects;
    int nCommentForm = 0;
    {
        // This scope ends before the outside tools run, so the document and its stream are gone by
        // the time they read the file.
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        PDF::CPage const page = document.GetPage(1);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            auto* const pNote = dynamic_cast<CTextAnnotation*>(page.GetAnnot(i));
            // The page may hold annotations of other types. They are passed over and get no
            // rectangle, so a drawing from one of them would count as outside.
            if (!pNote)
                continue;
            EXPECT_TRUE(pNote->CreateAppearance(eAnnotAPNormal, nullptr, false));
            ASSERT_TRUE(pNote->Store(&document));
            rects.push_back(pNote->GetRect());
            // The object number is kept because it is how the form is found again in qpdf's
            // output. It is taken after the store. Should several notes use this icon, the last
            // one would win.
            if (pNote->GetIconName() == "Comment")
                nCommentForm = pNote->GetAppearance(eAnnotAPNormal, nullptr)->GetObjNumber();
        }
        document.SetModified();
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    // Fails when fewer notes were found than the fixtures contain, since the later checks would
    // otherwise pass on an incomplete set.
    ASSERT_EQ(rects.size(), 5u);
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;

    // qpdf's decoded data of the blue comment's form is our content.
    ASSERT_GT(nCommentForm, 0);
    std::string const json = dir + "/ours.json";
    RunCommand("qpdf --json=2 --json-stream-data=inline " + ShellQuote(path) + " > " + ShellQuote(json));
    // The second element of the qpdf list maps names such as "obj:12 0 R" to objects, and the
    // stream data there is base64 text. The pipe turns it back into bytes for an exact comparison,
    // line ends included.
    std::string const data =
        RunCommand("jq -r '.qpdf[1][\"obj:" + std::to_string(nCommentForm) + " 0 R\"].stream.data' " +
                   ShellQuote(json) + " | base64 -d");
    std::string expected = c_comment;
    // The fixture's comment is blue where c_comment is yellow. The first match is the fill line of
    // the icon's body, and the replacement has the same 8 characters, so the rest of the text
    // stays untouched.
    expected.replace(expected.find("1 1 0 rg"), 8, "0 0 1 rg");
    EXPECT_EQ(data, expected);

    // Both renderers paint our appearances, the same pixels, each inside its Rect
    // (72 dpi: one pixel per point, page height 792).
    RunCommand("pdftoppm -r 72 -png -singlefile " + ShellQuote(path) + " " + ShellQuote(dir + "/poppler") +
               " && mutool draw -q -r 72 -o " + ShellQuote(dir + "/mupdf.png") + " " + ShellQuote(path));
    // A pixel counts as painted when its three channels add up to less than 750, so near white is
    // ignored, as is the inside of a white note. Image rows run downwards, so a Rect from 130 to
    // 150 covers rows 642 to 662, with one more pixel allowed on each side. The output is both
    // pixel counts, the shared part of their union, and the number of pixels outside. The max
    // keeps two blank images from dividing by zero.
    std::string const script = R"(
import sys
from PIL import Image
a = Image.open(sys.argv[1]).convert('RGB'); b = Image.open(sys.argv[2]).convert('RGB')
rects = [tuple(map(float, r.split(','))) for r in sys.argv[3:]]
w, h = a.size
def painted(im, x, y):
    return sum(im.getpixel((x, y))) < 3 * 250
ma = {(x, y) for x in range(w) for y in range(h) if painted(a, x, y)}
mb = {(x, y) for x in range(w) for y in range(h) if painted(b, x, y)}
outside = [p for p in ma | mb if not any(r[0] - 1 <= p[0] <= r[2] + 1 and 792 - r[3] - 1 <= p[1] <= 792 - r[1] + 1 for r in rects)]
print(len(ma), len(mb), len(ma & mb) / max(1, len(ma | mb)), len(outside))
)";
    vorlex_test::WriteFile(dir + "/masks.py", script);
    std::string args;
    // The order left, bottom, right, top is what the script relies on when it indexes r[0] to
    // r[3].
    for (CRect const& r : rects)
        args += " " + std::to_string(r.left) + "," + std::to_string(r.bottom) + "," + std::to_string(r.right) + "," +
                std::to_string(r.top);
    std::string const masks = RunCommand("/usr/bin/python3 " + ShellQuote(dir + "/masks.py") + " " +
                                         ShellQuote(dir + "/poppler.png") + " " + ShellQuote(dir + "/mupdf.png") + args);
    long nA = 0, nB = 0, nOutside = -1;
    double dOverlap = 0;
    ASSERT_EQ(std::sscanf(masks.c_str(), "%ld %ld %lf %ld", &nA, &nB, &dOverlap, &nOutside), 4) << masks;
    // An average of 100 painted pixels for each of the five notes. Without this a page left blank
    // by a renderer would still satisfy the check for pixels outside.
    EXPECT_GT(nA, 5 * 100) << masks;
    EXPECT_GE(dOverlap, 0.9) << masks;
    EXPECT_EQ(nOutside, 0) << masks;

    // PyMuPDF reads the notes: their icons, flags and rectangles.
    vorlex_test::WriteFile(dir + "/list.py",
                           "import sys, fitz\n"
                           "doc = fitz.open(sys.argv[1])\npage = doc[0]\n"
                           "for a in page.annots(types=[fitz.PDF_ANNOT_TEXT]):\n"
                           "    print(a.info['name'] or '-', a.flags, a.rect.width, a.rect.height)\n");
    // Error output is merged in so that a Python failure shows up in the comparison, and lines
    // mentioning swig are dropped because they would spoil the exact match.
    std::string const fitz =
        RunCommand("/usr/bin/python3 " + ShellQuote(dir + "/list.py") + " " + ShellQuote(path) + " 2>&1 | grep -v swig");
    // The notes of icon "Note" carry no Name (its default).
    EXPECT_EQ(fitz, "- 28 18.0 20.0\nComment 28 20.0 18.0\nKey 28 18.0 20.0\nHelp 28 18.0 20.0\n- 28 18.0 20.0\n");
}

// Round trip: PyMuPDF's notes stored into a new document keep every entry qpdf sees.
TEST(PdfAnnotationText, RoundTripIntoNewDocumentKeepsEntries)
{
    if (!vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("jq") || !HavePython("fitz") ||
        !HavePython("pikepdf"))
        GTEST_SKIP() << "qpdf, jq, PyMuPDF or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("noteround");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_text_fixtures.py") +
                                            " " + ShellQuote(dir) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    std::string const in = dir + "/notes.pdf";
    std::string const out = dir + "/stored.pdf";
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument source(&handler);
        CByteStreamPtr const pInput = pdfdoctest::ReadStream(in);
        ASSERT_TRUE(source.Open(pInput.get(), CTextString(), false));
        PDF::CDocument target(&handler);
        ASSERT_TRUE(target.Create(pdfdoctest::NewFileStream(out), CTextString(), CTextString(), -1, 0, nullptr,
                                  nullptr, PDF::CString(), false));
        // Carries objects from the source file to the target file and needs Init before the first
        // Traverse.
        CObjectCopier copier(source.GetFile(), target.GetFile(), eObjStmCategoryNone);
        ASSERT_TRUE(copier.Init(source.GetFile(), target.GetFile()));
        PDF::CPage page = source.GetPage(1);
        PDF::CPage copy = target.CreatePage(page);
        CObjectPtr const& pPage = page;
        // Only keys the source page has are copied, so no empty entries appear in the new page.
        for (char const* szKey : {"MediaBox", "Annots", "Resources"})
            if (RUV::IsObjectAddress(pPage->GetEntry(szKey).get()))
                copy->AddEntry(szKey, copier.Traverse(pPage->GetEntry(szKey)));
        CPage_new* const pObject = copy.GetPageObject();
        // Has to follow the copying of Annots, because the note objects are built from the entries
        // the new page has at this moment.
        ASSERT_TRUE(pObject && pObject->Load(copy.get(), &target));
        int nNotes = 0;
        for (int i = 0; i < pObject->GetAnnotCount(); ++i) {
            auto* const pNote = dynamic_cast<CTextAnnotation*>(pObject->GetAnnot(i));
            if (!pNote)
                continue;
            // Changed and back, so that Store writes every entry anew.
            pNote->SetOpen(!pNote->IsOpen());
            // The first call changes the value and so marks the note, and this one restores the
            // value while the mark stays. Without a mark the store could leave the copied
            // dictionary as it is, and the test would prove nothing about writing.
            pNote->SetOpen(!pNote->IsOpen());
            ASSERT_TRUE(pNote->Store(&target));
            ++nNotes;
        }
        EXPECT_EQ(nNotes, 5);
        ASSERT_TRUE(target.AddPage(copy));
        target.SetModified();
        ASSERT_TRUE(target.Close()) << handler.Dump();
        source.Close();
    }
    std::string check;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(out), &check), 0) << check;
    // The notes' entries as qpdf shows them, references left out (they are renumbered),
    // and the three a store rewrites by rule: "Note" is never written as Name, an empty
    // creation date is no date, and the change stamps M.
    auto const Notes = [&](std::string const& path) {
        // Prints each text note as one compact JSON line, which lets lines be counted as notes.
        // The same filter runs on both files, so an entry removed here is not compared at all.
        return RunCommand("qpdf --json=2 " + ShellQuote(path) +
                          " | jq -c '.qpdf[1] | to_entries[] | .value.value | select(type == \"object\" and "
                          ".[\"/Subtype\"] == \"/Text\") | del(.[\"/AP\"], .[\"/P\"], .[\"/Popup\"], .[\"/M\"])"
                          " | if .[\"/Name\"] == \"/Note\" then del(.[\"/Name\"]) else . end"
                          " | if .[\"/CreationDate\"] == \"u:\" then del(.[\"/CreationDate\"]) else . end'");
    };
    std::string const before = Notes(in);
    // Guards the comparison below, which would also hold if the filter matched nothing in either
    // file.
    EXPECT_EQ(std::count(before.begin(), before.end(), '\n'), 5) << before;
    EXPECT_EQ(Notes(out), before);
}
