// Markup annotations and pop-ups: the markup entries read and written, replies and
// groups, pop-up placement and ownership, long reply chains and rings, the recolouring
// of appearances, all judged by mutool, qpdf and pdftoppm where they can see it.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

class COpened {
public:
    explicit COpened(std::vector<std::string> const& objects, bool bUpdate = false)
    {
        m_path = vorlex_test::ScratchPath("markup-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(m_path, pdfdoctest::MakePdf(objects));
        Open(bUpdate);
    }
    COpened(std::string const& path, bool bUpdate) : m_path(path) { Open(bUpdate); }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument& operator*() { return m_document; }
    bool IsOpen() const { return m_bOpen; }
    std::string const& Path() const { return m_path; }

private:
    void Open(bool bUpdate)
    {
        m_pStream = bUpdate ? pdfdoctest::ReadWriteStream(m_path) : pdfdoctest::ReadStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    static inline int s_nFiles = 0;
    std::string m_path;
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

std::vector<std::string> OnePage(std::string const& annots, std::vector<std::string> const& more,
                                 std::string const& boxes = "/MediaBox [0 0 612 792]")
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                        "<< /Type /Page /Parent 2 0 R " + boxes + " /Annots [" + annots + "] >>"};
    objects.insert(objects.end(), more.begin(), more.end());
    return objects;
}

CMarkupAnnotation* Markup(PDF::CPage const& page, int i)
{
    return dynamic_cast<CMarkupAnnotation*>(page.GetAnnot(i));
}

std::string Text(CString const& s)
{
    return std::string(s.ToStringView());
}

std::string Decoded(CObjectPtr const& pStream)
{
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    std::string out;
    unsigned char buffer[512];
    for (uint64_t n; pData.IsValid() && (n = pData->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

bool HavePikepdf()
{
    return RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1; echo $?").find('0') == 0;
}

std::string MakeFixtures()
{
    std::string const dir = vorlex_test::NewScratchFolder("markupfixtures");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_markup_fixtures.py") +
                                            " " + ShellQuote(dir) + " 2>&1",
                                        &status);
    EXPECT_EQ(status, 0) << made;
    return dir;
}

} // namespace

// What Load reads: the entries of its own, a reply's link and type, a group member's
// shared entries from its primary annotation, rich text from a string or a stream.
TEST(PdfAnnotationMarkup, LoadReadsEntriesRepliesAndGroups)
{
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    COpened doc(OnePage("4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R",
                        {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Alice) /Subj (Review) /RC (<p/>) "
                         "/CreationDate (D:20240102030405Z) /CA 0.5 /IT /Comment /Popup 10 0 R >>",
                         "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Bob) /IRT 4 0 R >>",
                         "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /T (Own) /IRT 4 0 R /RT /Group >>",
                         "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT (name) >>",
                         "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /RC 11 0 R /IRT 4 0 R /RT /Other >>",
                         "<< /Type /Annot /Subtype /Caret /Rect [0 0 10 10] /IRT 4 0 R /RT 7 >>",
                         "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 4 0 R >>",
                         "<< /Length 14 >>\nstream\n<body>x</body>\nendstream"}));
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 6);
    CMarkupAnnotation* const pNote = Markup(page, 0);
    ASSERT_NE(pNote, nullptr);
    EXPECT_EQ(Text(pNote->GetTextLabel()), "Alice");
    EXPECT_EQ(Text(pNote->GetSubject()), "Review");
    EXPECT_EQ(Text(pNote->GetRtString()), "<p/>");
    ASSERT_NE(pNote->GetCreationDate(), nullptr);
    EXPECT_EQ(pNote->GetCreationDate()->year, 2024);
    EXPECT_EQ(pNote->GetOpacity(), 0.5);
    EXPECT_STREQ(pNote->GetIntent(), "Comment");
    EXPECT_EQ(pNote->GetIrtAnnot(), nullptr);
    EXPECT_EQ(pNote->GetReplyType(), eReplyTypeNone);
    EXPECT_EQ(pNote->GetReplyTypeStr(), nullptr);
    EXPECT_FALSE(pNote->IsModified());
    CPopupAnnotation* const pPopup = pNote->GetPopupAnnot();
    ASSERT_NE(pPopup, nullptr);
    EXPECT_EQ(pPopup->GetParent(), pNote);
    EXPECT_FALSE(pPopup->IsOpen());

    CMarkupAnnotation* const pReply = Markup(page, 1);
    EXPECT_EQ(pReply->GetIrtAnnot(), pNote);
    EXPECT_EQ(pReply->GetReplyType(), eReplyTypeReply);
    EXPECT_STREQ(pReply->GetReplyTypeStr(), "R");
    EXPECT_EQ(Text(pReply->GetTextLabel()), "Bob");
    EXPECT_EQ(pReply->GetOpacity(), 1.0);
    EXPECT_EQ(pReply->GetCreationDate(), nullptr);
    EXPECT_EQ(pReply->GetPopupAnnot(), nullptr);

    // The group member takes the shared entries from its primary, the pop-up too.
    CMarkupAnnotation* const pMember = Markup(page, 2);
    EXPECT_EQ(pMember->GetReplyType(), eReplyTypeGroup);
    EXPECT_EQ(Text(pMember->GetTextLabel()), "Alice");
    EXPECT_EQ(Text(pMember->GetSubject()), "Review");
    EXPECT_EQ(Text(pMember->GetRtString()), "<p/>");
    ASSERT_NE(pMember->GetCreationDate(), nullptr);
    EXPECT_EQ(pMember->GetOpacity(), 1.0);

    CMarkupAnnotation* const pNamed = Markup(page, 3);
    EXPECT_EQ(pNamed->GetIrtAnnot(), nullptr);
    EXPECT_EQ(pNamed->GetReplyType(), eReplyTypeNone);
    EXPECT_EQ(log.Count("Cannot find IRT annotation by name."), 1);

    // An unknown RT name still makes a reply; the rich text came from a stream.
    CMarkupAnnotation* const pOther = Markup(page, 4);
    EXPECT_EQ(pOther->GetReplyType(), eReplyTypeReply);
    EXPECT_EQ(Text(pOther->GetRtString()), "<body>x</body>");
    // An RT that is no name makes a reply.
    EXPECT_EQ(Markup(page, 5)->GetReplyType(), eReplyTypeReply);
    EXPECT_EQ(Markup(page, 5)->GetIrtAnnot(), pNote);
}

// What Store writes: a reply its IRT without RT, a group member IRT and RT and none of
// the shared entries, opacity only when not 1; entries it does not own stay.
TEST(PdfAnnotationMarkup, StoreWritesRepliesAndGroups)
{
    COpened doc(OnePage("4 0 R 5 0 R 6 0 R",
                        {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Alice) /Subj (S) /Foo 1 >>",
                         "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /T (Bob) /IRT 4 0 R >>",
                         "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /IRT 4 0 R /RT /Group >>"}),
                true);
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    CMarkupAnnotation* const pNote = Markup(page, 0);
    CMarkupAnnotation* const pReply = Markup(page, 1);
    CMarkupAnnotation* const pMember = Markup(page, 2);
    pNote->SetOpacity(0.5);
    pNote->SetCreationDate(CDate(PDF::CString("D:20230405")));
    pNote->SetRtString(PDF::CString("<b/>"));
    pNote->SetIntent("Comment");
    EXPECT_TRUE(pNote->IsDateDue());
    pReply->SetModified();
    pMember->SetModified();
    for (CMarkupAnnotation* p : {pNote, pReply, pMember})
        ASSERT_NE(p->Store(&*doc), nullptr);
    CObjectPtr const pA(pNote->GetObject());
    EXPECT_EQ(pA->GetEntry("CA")->GetRealValue(), 0.5);
    EXPECT_EQ(Text(pA->GetEntry("T")->GetStringValue()), "Alice");
    EXPECT_EQ(Text(pA->GetEntry("RC")->GetStringValue()), "<b/>");
    EXPECT_EQ(Text(pA->GetEntry("CreationDate")->GetStringValue()), "D:20230405");
    EXPECT_TRUE(pA->GetEntry("IT")->NameIs("Comment"));
    EXPECT_EQ(pA->GetEntry("Foo")->GetIntegerValue(), 1);
    EXPECT_LT(pA->GetIndex("IRT"), 0);
    CObjectPtr const pB(pReply->GetObject());
    EXPECT_EQ(pB->GetEntry("IRT")->GetObjNumber(), 4);
    EXPECT_LT(pB->GetIndex("RT"), 0);
    EXPECT_LT(pB->GetIndex("CA"), 0);
    CObjectPtr const pG(pMember->GetObject());
    EXPECT_EQ(pG->GetEntry("IRT")->GetObjNumber(), 4);
    EXPECT_TRUE(pG->GetEntry("RT")->NameIs("Group"));
    for (char const* szKey : {"T", "Popup", "RC", "CreationDate", "Subj"})
        EXPECT_LT(pG->GetIndex(szKey), 0) << szKey;
    // Without IRT, the reply type goes back to none and nothing of it is written.
    pMember->SetIrtAnnot(nullptr);
    EXPECT_EQ(pMember->GetReplyType(), eReplyTypeNone);
    pMember->Store(&*doc);
    EXPECT_LT(pG->GetIndex("IRT"), 0);
    EXPECT_LT(pG->GetIndex("RT"), 0);
    EXPECT_EQ(Text(pG->GetEntry("T")->GetStringValue()), "Alice");
}

TEST(PdfAnnotationMarkup, SettersAndMarks)
{
    RUV::CObjectPtr<CAnnotation> const pAnnotation(CAnnotation::Create("Text"));
    auto* const p = dynamic_cast<CMarkupAnnotation*>(pAnnotation.get());
    ASSERT_NE(p, nullptr);
    // The same text in PDFDocEncoding and in UTF-16BE is no change.
    p->SetTextLabel(PDF::CString("Ann"));
    EXPECT_TRUE(p->IsModified());
    p->SetModified(false);
    PDF::CString utf16;
    unsigned char const bytes[] = {0xFE, 0xFF, 0, 'A', 0, 'n', 0, 'n'};
    utf16.Copy(bytes, sizeof bytes);
    p->SetTextLabel(utf16);
    EXPECT_FALSE(p->IsModified());
    p->SetOpacity(1.0);
    EXPECT_FALSE(p->IsModified());
    struct SCase {
        char const* szType;
        TPDFAnnotReplyType expected;
    };
    p->SetReplyType(eReplyTypeReply);
    SCase const aCases[] = {{"X", eReplyTypeReply}, {"Group", eReplyTypeGroup}, {"x", eReplyTypeGroup},
                            {"R", eReplyTypeReply}, {nullptr, eReplyTypeNone}};
    for (SCase const& c : aCases) {
        p->SetReplyType(c.szType);
        EXPECT_EQ(p->GetReplyType(), c.expected) << (c.szType ? c.szType : "null");
    }
    EXPECT_EQ(p->GetReplyTypeStr(), nullptr);
    // A reply to itself is not counted; the same set again still marks.
    p->SetModified(false);
    p->SetIrtAnnot(p);
    EXPECT_EQ(p->GetIrtAnnot(), p);
    EXPECT_EQ(p->GetReplyType(), eReplyTypeReply);
    EXPECT_EQ(p->GetRefCount(), 1);
    p->SetModified(false);
    p->SetIrtAnnot(p);
    EXPECT_TRUE(p->IsModified());
    p->SetIrtAnnot(nullptr);
    EXPECT_EQ(p->GetReplyType(), eReplyTypeNone);
    // The date setter from an object leaves the date-due mark.
    p->SetDate(CDate());
    p->SetModified(false);
    bool const bDue = p->IsDateDue();
    p->SetCreationDate(CObjectPtr(Str("D:20200101")));
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->IsDateDue(), bDue);
    ASSERT_NE(p->GetCreationDate(), nullptr);
    p->SetCreationDate(CDate(PDF::CString("D:20210101")));
    EXPECT_TRUE(p->IsAutoDate());
    EXPECT_TRUE(p->IsDateDue());
    // A new annotation has no page: no pop-up is made.
    EXPECT_EQ(p->CreatePopupAnnot(true), nullptr);
}

// The pop-up's place by the crop box and the parent's top; the pop-up found again is
// returned as it is.
TEST(PdfAnnotationMarkup, PopupPlacement)
{
    struct SCase {
        char const* szBoxes;
        double dTop;
        double expected[4];
    };
    SCase const aCases[] = {
        {"/MediaBox [0 0 612 792]", 700, {422, 600, 602, 720}},
        {"/MediaBox [0 0 612 792]", 780, {422, 662, 602, 782}},
        {"/MediaBox [0 0 612 792] /CropBox [0 0 612 100]", 50, {422, 10, 602, 130}},
    };
    for (SCase const& c : aCases) {
        COpened doc(OnePage("4 0 R",
                            {"<< /Type /Annot /Subtype /Square /Rect [100 " + std::to_string(c.dTop - 20) + " 120 " +
                             std::to_string(c.dTop) + "] >>"},
                            c.szBoxes),
                    true);
        ASSERT_TRUE(doc.IsOpen());
        PDF::CPage page = doc->GetPage(1);
        CMarkupAnnotation* const p = Markup(page, 0);
        CPopupAnnotation* const pPopup = p->CreatePopupAnnot(true);
        ASSERT_NE(pPopup, nullptr);
        CRect const& r = pPopup->GetRect();
        EXPECT_EQ(r.left, c.expected[0]) << c.dTop;
        EXPECT_EQ(r.bottom, c.expected[1]) << c.dTop;
        EXPECT_EQ(r.right, c.expected[2]) << c.dTop;
        EXPECT_EQ(r.top, c.expected[3]) << c.dTop;
        EXPECT_EQ(pPopup->GetFlags(), 28);
        EXPECT_TRUE(pPopup->IsOpen());
        EXPECT_EQ(pPopup->GetParent(), p);
        EXPECT_EQ(page.GetAnnotCount(), 2);
        EXPECT_EQ(page.GetAnnot(1), pPopup);
        // Adding the pop-up stored it, and its parent with it.
        EXPECT_EQ(CObjectPtr(p->GetObject())->GetEntry("Popup")->GetObjNumber(), pPopup->GetObject()->GetObjNumber());
        pPopup->SetOpen(false);
        EXPECT_EQ(p->CreatePopupAnnot(true), pPopup);
        EXPECT_FALSE(pPopup->IsOpen());
        ASSERT_NE(p->Store(&*doc), nullptr);
        // The square was not changed, so its Store passes its links by; the pop-up was.
        ASSERT_NE(pPopup->Store(&*doc), nullptr);
        CObjectPtr const pParent(p->GetObject());
        CObjectPtr const pStored(pPopup->GetObject());
        EXPECT_EQ(pParent->GetEntry("Popup")->GetObjNumber(), pStored->GetObjNumber());
        EXPECT_EQ(pStored->GetEntry("Parent")->GetObjNumber(), 4);
        // Closed: no Open written.
        EXPECT_LT(pStored->GetIndex("Open"), 0);
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
        if (vorlex_test::HaveTool("qpdf")) {
            int status = 0;
            std::string const out = RunCommand("qpdf --check " + ShellQuote(doc.Path()) + " 2>&1", &status);
            EXPECT_EQ(status, 0) << out;
        }
    }
}

// The pop-up counts its parent; the parent only points at it, and the pop-up clears
// that pointer when it goes, leaving its stored dictionary to rebuild it from.
TEST(PdfAnnotationMarkup, PopupOwnership)
{
    COpened doc(OnePage("4 0 R 5 0 R", {"<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Popup 5 0 R >>",
                                        "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent 4 0 R /Open true >>"}),
                true);
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    CMarkupAnnotation* const p = Markup(page, 0);
    auto* const pPopup = dynamic_cast<CPopupAnnotation*>(page.GetAnnot(1));
    ASSERT_NE(pPopup, nullptr);
    EXPECT_TRUE(pPopup->IsOpen());
    EXPECT_FALSE(pPopup->IsModified());
    EXPECT_EQ(pPopup->GetParent(), p);
    EXPECT_EQ(p->GetPopupAnnot(), pPopup);
    int const nParentCount = p->GetRefCount();
    {
        // Off the page, the pop-up goes: the parent no longer points at it but can build
        // a new wrapper from the stored dictionary.
        RUV::CObjectPtr<CPopupAnnotation> const pKept(pPopup);
        page.DeleteAnnot(pPopup);
        EXPECT_EQ(pPopup->GetRefCount(), 1);
    }
    EXPECT_EQ(p->GetRefCount(), nParentCount - 1);
    CPopupAnnotation* const pAgain = p->GetPopupAnnot();
    ASSERT_NE(pAgain, nullptr);
    EXPECT_EQ(pAgain->GetObject()->GetObjNumber(), 5);
    EXPECT_EQ(pAgain->GetParent(), p);
    EXPECT_TRUE(pAgain->IsOpen());
    // Deleting unlinks both ways.
    p->DeletePopupAnnot();
    EXPECT_EQ(p->GetPopupAnnot(), nullptr);
    EXPECT_TRUE(p->IsModified());
    doc->Close();
}

// A reply chain of 100,000 links loads without a nested Load per link, and rings of
// replies (two annotations, and one replying to itself) load and close without leaks
// (LeakSanitizer judges at exit).
TEST(PdfAnnotationMarkup, LongReplyChainsAndRings)
{
    constexpr int c_nLinks = 100000;
    std::vector<std::string> objects = OnePage("4 0 R 5 0 R 6 0 R 7 0 R", {});
    objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 5 0 R /T (A) >>");
    objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R /T (B) >>");
    objects.push_back("<< /Type /Annot /Subtype /Square /Rect [0 0 1 1] /IRT 6 0 R /RT /Group >>");
    objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 8 0 R >>");
    for (int i = 0; i < c_nLinks; ++i)
        objects.push_back("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT " + std::to_string(9 + i) + " 0 R >>");
    objects.push_back("<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>");
    RUV::CObjectPtr<CAnnotation> pKept;
    {
        COpened doc(objects);
        ASSERT_TRUE(doc.IsOpen());
        PDF::CPage const page = doc->GetPage(1);
        ASSERT_EQ(page.GetAnnotCount(), 4);
        CMarkupAnnotation* const pA = Markup(page, 0);
        CMarkupAnnotation* const pB = Markup(page, 1);
        EXPECT_EQ(pA->GetIrtAnnot(), pB);
        EXPECT_EQ(pB->GetIrtAnnot(), pA);
        CMarkupAnnotation* const pSelf = Markup(page, 2);
        EXPECT_EQ(pSelf->GetIrtAnnot(), pSelf);
        EXPECT_EQ(pSelf->GetReplyType(), eReplyTypeGroup);
        int nLinks = 0;
        CAnnotation* p = page.GetAnnot(3);
        while (auto* pMarkup = dynamic_cast<CMarkupAnnotation*>(p)) {
            p = pMarkup->GetIrtAnnot();
            if (p)
                ++nLinks;
        }
        // The last one replies to a pop-up, which is wrapped but has no reply of its own.
        EXPECT_EQ(nLinks, c_nLinks + 1);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsPopup());
        // Storing follows the links one after the other too, each annotation once.
        pA->SetModified();
        ASSERT_NE(pA->Store(&*doc), nullptr);
        EXPECT_EQ(CObjectPtr(pA->GetObject())->GetEntry("IRT")->GetObjNumber(), 5);
        EXPECT_EQ(CObjectPtr(pB->GetObject())->GetEntry("IRT")->GetObjNumber(), 4);
        pSelf->SetModified();
        ASSERT_NE(pSelf->Store(&*doc), nullptr);
        EXPECT_EQ(CObjectPtr(pSelf->GetObject())->GetEntry("IRT")->GetObjNumber(), 6);
        EXPECT_TRUE(CObjectPtr(pSelf->GetObject())->GetEntry("RT")->NameIs("Group"));
        CAnnotation* const pHead = page.GetAnnot(3);
        pHead->SetModified();
        ASSERT_NE(pHead->Store(&*doc), nullptr);
        EXPECT_EQ(CObjectPtr(p->GetObject())->GetEntry("Parent")->GetObjNumber(), 4);
        pKept = pA;
        ASSERT_TRUE(doc->Close());
    }
    // Kept past the close: it let go of its ring.
    EXPECT_EQ(dynamic_cast<CMarkupAnnotation*>(pKept.get())->GetIrtAnnot(), nullptr);
    EXPECT_EQ(pKept->GetRefCount(), 1);
}

// Without a document nothing is registered, so a ring would make new wrappers for ever:
// the links are followed to a bound and the rest logged.
TEST(PdfAnnotationMarkup, UnregisteredRingIsBounded)
{
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    COpened doc(OnePage("", {"<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 5 0 R >>",
                             "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] /IRT 4 0 R >>"}));
    ASSERT_TRUE(doc.IsOpen());
    CObjectPtr const pObject = doc->GetFile()->GetObject(4, 0);
    RUV::CObjectPtr<CAnnotation> const pA(CAnnotation::Create(pObject.get(), static_cast<CPage_new*>(nullptr)));
    ASSERT_NE(pA.get(), nullptr);
    int nLinks = 0;
    for (CAnnotation* p = pA.get(); p; p = dynamic_cast<CMarkupAnnotation*>(p)->GetIrtAnnot())
        ++nLinks;
    EXPECT_EQ(nLinks, 65);
    EXPECT_EQ(log.Count("left unresolved"), 1);
}

namespace {

// The listing of pdfannotation_markup_list.js, from our objects.
std::string OurListing(PDF::CDocument& document)
{
    std::string out;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage const page = document.GetPage(n);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            CAnnotation* const p = page.GetAnnot(i);
            out += std::to_string(n - 1) + "|" + p->GetSubtype() + "|";
            auto* const pMarkup = dynamic_cast<CMarkupAnnotation*>(p);
            if (pMarkup)
                out += Text(pMarkup->GetTextLabel());
            out += "|";
            if (CPopupAnnotation* pPopup = pMarkup ? pMarkup->GetPopupAnnot() : nullptr)
                out += std::to_string(pPopup->GetObject()->GetObjNumber());
            out += "|" + Text(p->GetContents()) + "|";
            if (CAnnotation* pIrt = pMarkup ? pMarkup->GetIrtAnnot() : nullptr)
                out += std::to_string(pIrt->GetObject()->GetObjNumber());
            else if (CObjectPtr const pName = CObjectPtr(p->GetObject())->GetEntry("IRT"); pName->IsString())
                out += "(" + Text(pName->GetStringValue()) + ")";
            out += "|";
            if (pMarkup && pMarkup->GetReplyType() == eReplyTypeGroup)
                out += "Group";
            out += "\n";
        }
    }
    return out;
}

std::string MutoolListing(std::string const& path)
{
    return RunCommand("mutool run " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_markup_list.js") + " " +
                      ShellQuote(path) + " 2>&1");
}

} // namespace

// Replies, groups and pop-ups of a pikepdf-made file read as mutool reads them, stored
// all again and read again: the same listing, and qpdf finds the file sound.
TEST(PdfAnnotationMarkup, RepliesAndPopupsAgainstMutool)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf") || !HavePikepdf())
        GTEST_SKIP() << "mutool, qpdf or pikepdf missing";
    std::string const path = MakeFixtures() + "/replies.pdf";
    std::string const before = MutoolListing(path);
    ASSERT_NE(before.find("|Group"), std::string::npos) << before;
    // A reply by name is not resolved, so Store writes no IRT for it.
    std::string after = before;
    ASSERT_NE(after.find("(note-1)"), std::string::npos) << before;
    after.erase(after.find("(note-1)"), 8);
    int nFreeText = 0;
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        EXPECT_EQ(OurListing(*doc), before);
        // The free text's rich text came from a stream.
        EXPECT_EQ(Text(Markup(doc->GetPage(1), 5)->GetRtString()), "<body><p>From a stream</p></body>");
        nFreeText = Markup(doc->GetPage(1), 5)->GetObject()->GetObjNumber();
        for (int n = 1; n <= doc->GetPageCount(); ++n) {
            PDF::CPage const page = doc->GetPage(n);
            for (int i = 0; i < page.GetAnnotCount(); ++i) {
                CAnnotation* const p = page.GetAnnot(i);
                p->SetModified();
                ASSERT_NE(p->Store(&*doc), nullptr) << n << " " << i;
            }
        }
        EXPECT_EQ(OurListing(*doc), after);
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    int status = 0;
    std::string const check = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    EXPECT_EQ(MutoolListing(path), after);
    // The rich text of a stream is written back as a string; the group member wrote none
    // of the shared entries.
    std::string const shown = RunCommand("qpdf --show-object=" + std::to_string(nFreeText) + " " + ShellQuote(path));
    EXPECT_NE(shown.find("/RC (<body><p>From a stream</p></body>)"), std::string::npos) << shown;
    COpened again(path, false);
    ASSERT_TRUE(again.IsOpen());
    CObjectPtr const pMember(Markup(again->GetPage(1), 3)->GetObject());
    for (char const* szKey : {"T", "Popup", "RC", "CreationDate", "Subj"})
        EXPECT_LT(pMember->GetIndex(szKey), 0) << szKey;
}

// The colour operator is matched as whole tokens: "1 g" inside "/GS1 gs" or "0.1 g" is
// left alone. Only the first 255 bytes are searched; the same colour again still makes a
// Flate-encoded copy.
TEST(PdfAnnotationMarkup, SetColorMatchesWholeTokens)
{
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const padding(300, ' ');
    struct SCase {
        std::string content;
        char const* szFrom;
        CColor to;
        std::string expected;
    };
    CColor gray1;
    gray1.m_nCount = 1;
    gray1.m_aComponents[0] = 1;
    CColor gray0 = gray1;
    gray0.m_aComponents[0] = 0;
    SCase const aCases[] = {
        {"/GS1 gs 0.1 g 1 g 0 0 5 5 re f", "[1]", gray0, "/GS1 gs 0.1 g 0 g 0 0 5 5 re f"},
        {"q 1 0 0 RG 1 0 0 rg Q", "[1 0 0]", CColor::CreateRgbColor(0, 0, 1), "q 0 0 1 RG 1 0 0 rg Q"},
        // An RGB gray also matches its gray form.
        {"/GS1 gs 1 G", "[1 1 1]", gray0, "/GS1 gs 0 G"},
        {"1 g", "[1]", gray1, "1 g"},
        {padding + "1 g", "[1]", gray0, padding + "1 g"},
        {"1 gs", "[1]", gray0, "1 gs"},
    };
    int nFailures = 0;
    for (SCase const& c : aCases) {
        COpened doc(OnePage("4 0 R", {std::string("<< /Type /Annot /Subtype /Square /Rect [0 0 5 5] /C ") + c.szFrom +
                                          " /AP << /N 5 0 R >> >>",
                                      "<< /Type /XObject /Subtype /Form /BBox [0 0 5 5] /Resources << /ExtGState << "
                                      "/GS1 << /CA 1 >> >> >> /Length " +
                                          std::to_string(c.content.size()) + " >>\nstream\n" + c.content +
                                          "\nendstream"}),
                    true);
        ASSERT_TRUE(doc.IsOpen());
        CMarkupAnnotation* const p = Markup(doc->GetPage(1), 0);
        bool const bSame = p->GetColor() == c.to;
        p->SetColor(c.to);
        EXPECT_TRUE(p->GetColor() == c.to);
        CObjectPtr const pNormal = p->GetAppearance(eAnnotAPNormal, nullptr);
        // Stream data as read ends before the line end of "endstream".
        std::string decoded = Decoded(pNormal);
        while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r'))
            decoded.pop_back();
        EXPECT_EQ(decoded, c.expected) << c.content;
        bool const bChanged = c.expected != c.content || bSame;
        if (bChanged) {
            EXPECT_NE(pNormal->GetObjNumber(), 5) << c.content;
            EXPECT_TRUE(pNormal->GetEntry("Filter")->NameIs("FlateDecode")) << c.content;
            EXPECT_TRUE(pNormal->GetEntry("Resources")->IsDictionary());
        } else {
            ++nFailures;
            EXPECT_EQ(pNormal->GetObjNumber(), 5) << c.content;
        }
    }
    EXPECT_EQ(log.Count("Failed to adjust appearance stream of annotation: 4."), nFailures);
    // No earlier colour: only the colour is stored.
    RUV::CObjectPtr<CAnnotation> const pNew(CAnnotation::Create("Square"));
    pNew->SetColor(gray1);
    EXPECT_TRUE(pNew->GetColor() == gray1);
}

namespace {

// The colours of a page rendered by pdftoppm at 72 dpi: the count of pixels near each.
struct SColours {
    int nRed = 0, nBlue = 0, nWhite = 0, nBlack = 0;
};

SColours Render(std::string const& path, std::string const& dir)
{
    SColours colours;
    std::string const out = dir + "/render";
    RunCommand("pdftoppm -r 72 -singlefile " + ShellQuote(path) + " " + ShellQuote(out) + " 2>&1");
    std::FILE* f = std::fopen((out + ".ppm").c_str(), "rb");
    if (!f)
        return colours;
    int w = 0, h = 0, max = 0;
    if (std::fscanf(f, "P6 %d %d %d", &w, &h, &max) == 3 && std::fgetc(f) != EOF && w > 0 && h > 0) {
        std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 3);
        if (std::fread(pixels.data(), 1, pixels.size(), f) == pixels.size())
            for (size_t i = 0; i < pixels.size(); i += 3) {
                int const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
                colours.nRed += r > 200 && g < 60 && b < 60;
                colours.nBlue += r < 60 && g < 60 && b > 200;
                colours.nWhite += r > 240 && g > 240 && b > 240;
                colours.nBlack += r < 15 && g < 15 && b < 15;
            }
    }
    std::fclose(f);
    std::remove((out + ".ppm").c_str());
    return colours;
}

// The decoded normal appearance of the file's first annotation, by qpdf.
std::string QpdfAppearance(std::string const& path)
{
    std::string const number =
        RunCommand("qpdf --show-object=4 " + ShellQuote(path) + " | sed -n 's|.*/N \\([0-9]*\\) 0 R.*|\\1|p'");
    return RunCommand("qpdf --show-object=" + std::to_string(std::atoi(number.c_str())) + " --filtered-stream-data " +
                      ShellQuote(path));
}

} // namespace

// SetColor on appearances made by mupdf and by qpdf (through pikepdf): the rendered
// colour changes, and nothing else in the decoded stream does.
TEST(PdfAnnotationMarkup, SetColorOnPeerAppearances)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf") || !vorlex_test::HaveTool("pdftoppm") ||
        !HavePikepdf())
        GTEST_SKIP() << "mutool, qpdf, pdftoppm or pikepdf missing";
    std::string const dir = MakeFixtures();
    std::string const mupdf = dir + "/mupdf-square.pdf";
    int status = 0;
    std::string const made = RunCommand("mutool run " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_markup_square.js") +
                                            " " + ShellQuote(mupdf) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    struct SCase {
        std::string path;
        CColor to;
        std::string from;
        std::string replaced;
    };
    CColor black;
    black.m_nCount = 1;
    black.m_aComponents[0] = 0;
    SCase const aCases[] = {
        {mupdf, CColor::CreateRgbColor(0, 0, 1), "1 0 0 RG", "0 0 1 RG"},
        {dir + "/recolour.pdf", black, "1 g", "0 g"},
    };
    for (SCase const& c : aCases) {
        SColours const before = Render(c.path, dir);
        std::string const content = QpdfAppearance(c.path);
        ASSERT_NE(content.find(c.from), std::string::npos) << content;
        {
            COpened doc(c.path, true);
            ASSERT_TRUE(doc.IsOpen());
            CMarkupAnnotation* const p = Markup(doc->GetPage(1), 0);
            ASSERT_NE(p, nullptr);
            p->SetColor(c.to);
            ASSERT_NE(p->Store(&*doc), nullptr);
            doc->SetModified();
            ASSERT_TRUE(doc->Close());
        }
        std::string const check = RunCommand("qpdf --check " + ShellQuote(c.path) + " 2>&1", &status);
        EXPECT_EQ(status, 0) << check;
        std::string expected = content;
        size_t at = 0;
        // The first whole-token occurrence.
        for (at = expected.find(c.from); at != std::string::npos; at = expected.find(c.from, at + 1))
            if ((at == 0 || expected[at - 1] == ' ' || expected[at - 1] == '\n') &&
                (at + c.from.size() == expected.size() || expected[at + c.from.size()] == ' ' ||
                 expected[at + c.from.size()] == '\n'))
                break;
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, c.from.size(), c.replaced);
        EXPECT_EQ(QpdfAppearance(c.path), expected);
        SColours const after = Render(c.path, dir);
        if (c.path == mupdf) {
            EXPECT_GT(before.nRed, 100);
            EXPECT_EQ(before.nBlue, 0);
            EXPECT_EQ(after.nRed, 0);
            EXPECT_EQ(after.nBlue, before.nRed);
        } else {
            // The square was white on a gray page, now black.
            EXPECT_GE(before.nWhite, 90 * 90);
            EXPECT_EQ(before.nBlack, 0);
            EXPECT_GE(after.nBlack, 90 * 90);
            EXPECT_EQ(after.nWhite, 0);
        }
    }
}

// Wrappers made for links while an annotation loads stay with it: a pop-up reached only
// through a link, whose parent is the annotation being loaded, does not take that
// annotation with it when nothing else holds the pop-up.
TEST(PdfAnnotationMarkup, LinkedWrappersOutliveTheLoad)
{
    COpened doc(OnePage("4 0 R", {"<< /Type /Annot /Subtype /Ink /Rect [0 0 1 1] /IRT 5 0 R >>",
                                  "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 6 0 R >>",
                                  "<< /Type /Annot /Subtype /Popup /Rect [0 0 1 1] /Parent 4 0 R >>"}));
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 1);
    CMarkupAnnotation* const pInk = Markup(page, 0);
    ASSERT_NE(pInk, nullptr);
    auto* const pFirst = dynamic_cast<CPopupAnnotation*>(pInk->GetIrtAnnot());
    ASSERT_NE(pFirst, nullptr);
    // A pop-up is no parent.
    EXPECT_EQ(pFirst->GetParent(), nullptr);
    auto* const pSecond = dynamic_cast<CPopupAnnotation*>(doc->GetSemanticObject(6));
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetParent(), pInk);
    EXPECT_EQ(pInk->GetPopupAnnot(), pSecond);
    ASSERT_TRUE(doc->Close());
}

// The rectangle rescaled about its centre by how the second matrix changes the box of
// the first; nothing is marked.
TEST(PdfAnnotationMarkup, MinimumBoundingRectangle)
{
    struct SCase {
        RUV::CRect rect;
        RUV::CTransformMatrix m2;
        double expected[4];
    };
    SCase const aCases[] = {
        {RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(2, 0, 0, 2, 7, 7), {80, 90, 160, 130}},
        {RUV::CRect(0, 0, 10, 20), RUV::CTransformMatrix(0, 1, -1, 0, 0, 0), {80, 105, 160, 115}},
        {RUV::CRect(0, 0, 10, 10), RUV::CTransformMatrix(1, 0, 0, 1, 0, 0), {100, 100, 140, 120}},
    };
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CAnnotation> const pAnnotation =
            RUV::CObjectPtr<CAnnotation>(CAnnotation::Create(Dict({{"Subtype", Name("Square")},
                                                                   {"Rect", Array({Int(100), Int(100), Int(140), Int(120)})}})
                                                                  .get(),
                                                              static_cast<CPage_new*>(nullptr)));
        auto* const p = dynamic_cast<CMarkupAnnotation*>(pAnnotation.get());
        ASSERT_NE(p, nullptr);
        p->SetMinimumBoundingRectangle(c.rect, RUV::CTransformMatrix(1, 0, 0, 1, 0, 0), c.m2);
        CRect const& r = p->GetRect();
        EXPECT_DOUBLE_EQ(r.left, c.expected[0]);
        EXPECT_DOUBLE_EQ(r.bottom, c.expected[1]);
        EXPECT_DOUBLE_EQ(r.right, c.expected[2]);
        EXPECT_DOUBLE_EQ(r.top, c.expected[3]);
        EXPECT_FALSE(p->IsModified());
    }
}
