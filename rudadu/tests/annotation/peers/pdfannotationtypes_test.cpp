// The annotation classes: the subtype factory, the change marks, what Load reads and what
// Store writes, visibility, and a round trip of every subtype judged by mutool and qpdf.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

// The null page is cast because Create also takes a document as its second argument, and a bare
// nullptr would fit both overloads. The annotation so made belongs to no page, and the returned
// pointer holds it.
RUV::CObjectPtr<CAnnotation> Loaded(CObjectPtr const& pDictionary)
{
    return RUV::CObjectPtr<CAnnotation>(CAnnotation::Create(pDictionary.get(), static_cast<CPage_new*>(nullptr)));
}

// An opened file of objects; the document keeps its own handler.
class COpened {
public:
    // Writes the strings as the objects of a small file, numbered from 1 in their order: the
    // references in the tests count on the fourth string being 4 0 R. Inserting a string in the
    // middle shifts every number after it.
    explicit COpened(std::vector<std::string> const& objects, bool bUpdate = false)
    {
        m_path = vorlex_test::ScratchPath("annots-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(m_path, pdfdoctest::MakePdf(objects));
        Open(bUpdate);
    }
    // Opens a file that is already there, in place. With bUpdate set, what the test stores ends up
    // in that same file, so anything wanted from its earlier state has to be read before.
    explicit COpened(std::string const& path, bool bUpdate) : m_path(path) { Open(bUpdate); }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument& operator*() { return m_document; }
    bool IsOpen() const { return m_bOpen; }
    std::string const& Path() const { return m_path; }

private:
    // Records the outcome instead of asserting it, since the fatal gtest assertions return from
    // the function and cannot stand in a constructor. Each test therefore checks IsOpen() before
    // it touches the document.
    void Open(bool bUpdate)
    {
        m_pStream = bUpdate ? pdfdoctest::ReadWriteStream(m_path) : pdfdoctest::ReadStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), CTextString(), bUpdate);
    }
    // Shared by all instances so that each generated file gets its own name (annots-1.pdf,
    // annots-2.pdf) and a second document in one run does not overwrite the first.
    static inline int s_nFiles = 0;
    std::string m_path;
    // Members are destroyed in reverse order, so the document goes first, while the stream and the
    // handler it was given as raw pointers still exist. Keep m_document declared below both.
    CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

} // namespace

// Every name of the table gets its class; the rest the generic ones, with the type of
// their row, keeping the name as given.
TEST(PdfAnnotationTypes, FactoryByName)
{
    struct SCase {
        char const* szName;
        int nType;
        bool bMarkup;
        // Null where none of the predicates in aPredicates may hold, as for Caret or Sound. The
        // text markup subtypes share one predicate and are told apart by nType.
        bool (CAnnotation::*predicate)() const;
    };
    // The last two rows are names outside the table and give type 0. "text" beside "Text" shows
    // that the lookup minds case: the lower-case name does not become a note.
    SCase const aCases[] = {
        {"Widget", 20, false, &CAnnotation::IsWidget},      {"Link", 2, false, &CAnnotation::IsLink},
        {"Popup", 16, false, &CAnnotation::IsPopup},        {"Highlight", 9, true, &CAnnotation::IsTextMarkup},
        {"Text", 1, true, &CAnnotation::IsText},            {"Polygon", 7, true, &CAnnotation::IsPolygon},
        {"PolyLine", 8, true, &CAnnotation::IsPolyLine},    {"FreeText", 3, true, &CAnnotation::IsFreeText},
        {"FileAttachment", 17, true, nullptr},              {"Line", 4, true, &CAnnotation::IsLine},
        {"Square", 5, true, &CAnnotation::IsSquare},        {"Circle", 6, true, &CAnnotation::IsCircle},
        {"Underline", 10, true, &CAnnotation::IsTextMarkup}, {"Squiggly", 11, true, &CAnnotation::IsTextMarkup},
        {"StrikeOut", 12, true, &CAnnotation::IsTextMarkup}, {"Stamp", 13, true, &CAnnotation::IsStamp},
        {"Ink", 15, true, &CAnnotation::IsInk},             {"Redact", 26, true, &CAnnotation::IsRedaction},
        {"Caret", 14, true, nullptr},                       {"Sound", 18, true, nullptr},
        {"Movie", 19, false, nullptr},                      {"Screen", 21, false, nullptr},
        {"PrinterMark", 22, false, nullptr},                {"TrapNet", 23, false, nullptr},
        {"Watermark", 24, false, nullptr},                  {"3D", 25, false, nullptr},
        {"RichMedia", 0, false, nullptr},                   {"text", 0, false, nullptr},
    };
    // The loop below compares each of these with the one a row expects, so a predicate left out
    // here is not checked for being wrongly true on other subtypes.
    bool (CAnnotation::*const aPredicates[])() const = {
        &CAnnotation::IsLink,       &CAnnotation::IsWidget, &CAnnotation::IsPopup,    &CAnnotation::IsLine,
        &CAnnotation::IsText,       &CAnnotation::IsPolygon, &CAnnotation::IsPolyLine, &CAnnotation::IsTextMarkup,
        &CAnnotation::IsInk,        &CAnnotation::IsStamp,  &CAnnotation::IsFreeText, &CAnnotation::IsCircle,
        &CAnnotation::IsSquare,     &CAnnotation::IsRedaction,
    };
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create(c.szName));
        ASSERT_NE(p.get(), nullptr) << c.szName;
        EXPECT_EQ(p->GetType(), c.nType) << c.szName;
        EXPECT_STREQ(p->GetSubtype(), c.szName);
        EXPECT_EQ(p->IsMarkup(), c.bMarkup) << c.szName;
        // Checks the real class as well as the flag: IsMarkup() and the inheritance from
        // CMarkupAnnotation have to agree for every row.
        EXPECT_EQ(dynamic_cast<CMarkupAnnotation*>(p.get()) != nullptr, c.bMarkup) << c.szName;
        // Exactly its own predicate holds.
        for (auto const predicate : aPredicates)
            EXPECT_EQ((p.get()->*predicate)(), predicate == c.predicate) << c.szName;
        // A new one: unbound, unmodified, Print (a note and a file attachment also NoZoom
        // and NoRotate), the date due.
        EXPECT_EQ(p->GetObject(), nullptr);
        EXPECT_FALSE(p->IsModified());
        // 28 is 4 + 8 + 16, that is Print, NoZoom and NoRotate; 4 is Print alone.
        EXPECT_EQ(p->GetFlags(), p->IsText() || p->GetType() == CAnnotation::eAnnotFileAttachment ? 28 : 4);
        // A new annotation starts with both marks set, which is what lets SetPage date a markup
        // annotation later on.
        EXPECT_TRUE(p->IsDateDue());
        EXPECT_TRUE(p->IsAutoDate());
        // -1 stands for no structural parent, as 0 is a valid key.
        EXPECT_EQ(p->GetStructParent(), -1);
        EXPECT_EQ(p->GetHighlightMode(), eHighlightInvert);
        EXPECT_NE(p->GetBorder(), nullptr);
    }
    // The temporary smart pointer lives until the end of the full expression, so the cast pointer
    // is compared before the annotation is released.
    EXPECT_NE(dynamic_cast<CGenericMarkupAnnotation*>(RUV::CObjectPtr<CAnnotation>(CAnnotation::Create("Caret")).get()),
              nullptr);
    EXPECT_NE(dynamic_cast<CGenericAnnotation*>(RUV::CObjectPtr<CAnnotation>(CAnnotation::Create("3D")).get()), nullptr);
    // A null name gives no annotation at all, unlike an unknown name, which gives a generic one.
    // The cast selects the overload that takes a name.
    EXPECT_EQ(CAnnotation::Create(static_cast<char const*>(nullptr)), nullptr);
}

TEST(PdfAnnotationTypes, CreateFromDictionaries)
{
    // Three candidates in one Annots array: object 4 is a note whose Rect has its corners swapped,
    // object 5 has no Subtype, and object 6 has a string where a name is needed. [100 200 50 20]
    // must come out as left 50, bottom 20, right 100, top 200.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 6 0 R] >>",
                 "<< /Type /Annot /Subtype /Text /Rect [100 200 50 20] /Contents (Hello) >>",
                 "<< /Type /Annot /Rect [0 0 1 1] >>", "<< /Type /Annot /Subtype (Text) /Rect [0 0 1 1] >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    // Only the dictionary with a name for its subtype is an annotation.
    ASSERT_EQ(page.GetAnnotCount(), 1);
    CAnnotation* const pText = page.GetAnnot(0);
    ASSERT_NE(pText, nullptr);
    EXPECT_TRUE(pText->IsText());
    // Loading sets neither mark, whereas an annotation created by name starts with its date due.
    EXPECT_FALSE(pText->IsModified());
    EXPECT_FALSE(pText->IsDateDue());
    EXPECT_EQ(pText->GetPage(), page.GetPageObject());
    EXPECT_EQ(pText->GetDocument(), &*doc);
    // Dictionary and annotation lead to each other: the document finds the annotation by object
    // number 4, and the dictionary's user data points at it. This link is how a later Create can
    // return the same object.
    EXPECT_EQ(doc->GetSemanticObject(4), pText);
    EXPECT_EQ(pText->GetObject()->GetUserData(), pText);
    // Normalised.
    EXPECT_EQ(pText->GetRect().left, 50);
    EXPECT_EQ(pText->GetRect().bottom, 20);
    EXPECT_EQ(pText->GetRect().right, 100);
    EXPECT_EQ(pText->GetRect().top, 200);
    EXPECT_EQ(std::string(pText->GetContents().ToStringView()), "Hello");
    // A note forces NoZoom and NoRotate on.
    EXPECT_EQ(pText->GetFlags(), 24);
    // A second Create gives the same object, not reloaded: a pending change stays.
    pText->SetRect(CRect(1, 1, 2, 2));
    EXPECT_EQ(CAnnotation::Create(pText->GetObject(), page.GetPageObject()), pText);
    // The dictionary still says 100 for the right edge, so a 2 here proves that the second Create
    // did not read it again.
    EXPECT_EQ(pText->GetRect().right, 2);
    EXPECT_EQ(CAnnotation::Create(pText->GetObject(), &*doc), pText);
    // Without Subtype, nothing from either form.
    CObjectPtr const pBare = doc->GetFile()->GetObject(5, 0);
    EXPECT_EQ(CAnnotation::Create(pBare.get(), page.GetPageObject()), nullptr);
    EXPECT_EQ(CAnnotation::Create(pBare.get(), &*doc), nullptr);
    // A registered object that is no annotation (the page) gives null.
    EXPECT_EQ(CAnnotation::Create(doc->GetFile()->GetObject(3, 0).get(), &*doc), nullptr);
    // A direct dictionary is never registered: each Create makes a new object.
    CObjectPtr const pDirect = Dict({{"Subtype", Name("Square")}});
    // Both results are held in owning pointers at the same time, so the two addresses compared
    // below cannot be one reused allocation.
    RUV::CObjectPtr<CAnnotation> const pOne(CAnnotation::Create(pDirect.get(), page.GetPageObject()));
    RUV::CObjectPtr<CAnnotation> const pTwo(CAnnotation::Create(pDirect.get(), page.GetPageObject()));
    EXPECT_NE(pOne.get(), pTwo.get());
    EXPECT_TRUE(pOne->IsSquare());
}

TEST(PdfAnnotationTypes, LoadDefaultsAndColours)
{
    struct SCase {
        CObjectPtr pColor;
        int nCount;
        double dFirst;
    };
    // A bare real is taken as one grey component, but a bare integer is not: 0.5 gives a count of
    // 1 and the integer 1 gives 0. Inside an array both kinds count, so [1 0.25 0] gives three
    // components. An empty array and a name leave the colour empty.
    SCase const aCases[] = {
        {Real(0.5), 1, 0.5}, {Int(1), 0, 0}, {Array({}), 0, 0}, {Array({Int(1), Real(0.25), Int(0)}), 3, 1},
        {Name("Red"), 0, 0},
    };
    // (A caret: squares and circles without a colour are black.)
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CAnnotation> const p = Loaded(Dict({{"Subtype", Name("Caret")}, {"C", c.pColor}}));
        EXPECT_EQ(p->GetColor().m_nCount, c.nCount);
        if (c.nCount > 0) {
            EXPECT_EQ(p->GetColor().m_aComponents[0], c.dFirst);
        }
    }
    RUV::CObjectPtr<CAnnotation> const p =
        Loaded(Dict({{"Subtype", Name("Text")}, {"F", Int(36)}, {"StructParent", Int(7)}, {"AS", Name("On")},
                     {"NM", Str("n")}, {"M", Str("D:20240102030405Z")}}));
    // 36 is 32 + 4 and shares no bit with the forced 24 (NoZoom 8, NoRotate 16), so a note reads
    // as 60.
    EXPECT_EQ(p->GetFlags(), 36 | 24);
    EXPECT_EQ(p->GetStructParent(), 7);
    EXPECT_STREQ(p->GetAppearanceState(), "On");
    EXPECT_EQ(std::string(p->GetName().ToStringView()), "n");
    EXPECT_TRUE(p->GetDate().IsValid());
    EXPECT_EQ(p->GetDate().year, 2024);
    // The two flags forced on while loading differ from the dictionary's F and still do not count
    // as a change.
    EXPECT_FALSE(p->IsModified());
    // AS has to be a name. The string (On) is ignored, and the missing state is a null pointer,
    // not an empty string.
    RUV::CObjectPtr<CAnnotation> const pNoState = Loaded(Dict({{"Subtype", Name("Text")}, {"AS", Str("On")}}));
    EXPECT_EQ(pNoState->GetAppearanceState(), nullptr);
}

// The modified flag, the date-due mark and the auto-date switch.
TEST(PdfAnnotationTypes, ChangeMarks)
{
    // F and C are given values here so that the setters below can be called with exactly what is
    // already there.
    RUV::CObjectPtr<CAnnotation> const p = Loaded(Dict({{"Subtype", Name("Square")}, {"F", Int(4)},
                                                        {"C", Array({Int(1), Int(0), Int(0)})}}));
    EXPECT_FALSE(p->IsModified());
    EXPECT_FALSE(p->IsDateDue());
    // An equal colour changes nothing; the same flags still mark.
    p->SetColor(CColor::CreateRgbColor(1, 0, 0));
    EXPECT_FALSE(p->IsModified());
    p->SetFlags(4);
    EXPECT_TRUE(p->IsModified());
    EXPECT_TRUE(p->IsDateDue());
    // The mark is cleared between steps so that each check speaks for the call just before it.
    p->SetModified(false);
    p->SetHighlightMode("O");
    EXPECT_EQ(p->GetHighlightMode(), eHighlightOutline);
    // An unknown mode name does not keep the current mode: it goes from outline back to invert,
    // the default.
    p->SetHighlightMode("x");
    EXPECT_EQ(p->GetHighlightMode(), eHighlightInvert);
    p->SetModified(false);
    // A null name, by contrast, is no change at all and leaves the annotation unmodified.
    p->SetHighlightMode(static_cast<char const*>(nullptr));
    EXPECT_FALSE(p->IsModified());
    // SetDate turns the switch off for good: later changes leave no date due.
    p->SetDate(CDate(PDF::CString("D:20200101")));
    EXPECT_FALSE(p->IsAutoDate());
    // The date was set explicitly first. A change after that would normally make the date due, and
    // here it must not.
    p->SetContents(PDF::CString("changed"));
    EXPECT_FALSE(p->IsDateDue());
    p->SetContents(PDF::CString("changed"));
    // Name and structural parent mark modified only.
    RUV::CObjectPtr<CAnnotation> const q(CAnnotation::Create("Text"));
    q->SetDate(CDate());
    // Loaded from a dictionary and not created by name, because a created annotation has its date
    // due from the start and the last check on it could not hold.
    RUV::CObjectPtr<CAnnotation> const r = Loaded(Dict({{"Subtype", Name("Text")}}));
    r->SetName(PDF::CString("x"));
    r->SetStructParent(3);
    EXPECT_TRUE(r->IsModified());
    EXPECT_FALSE(r->IsDateDue());
    // State: null removes a present one, an equal name does nothing.
    r->SetModified(false);
    // There is no AS to remove yet, so setting null must leave the annotation unmodified.
    r->SetAppearanceState(nullptr);
    EXPECT_FALSE(r->IsModified());
    r->SetAppearanceState("Off");
    EXPECT_TRUE(r->IsModified());
    r->SetModified(false);
    r->SetAppearanceState("Off");
    EXPECT_FALSE(r->IsModified());
}

// SetPage dates a markup annotation only while both marks are set.
TEST(PdfAnnotationTypes, SetPageDatesMarkup)
{
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
                 "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /M (D:19990101) >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    CPage_new* const pPage = page.GetPageObject();
    RUV::CObjectPtr<CAnnotation> const pNew(CAnnotation::Create("Text"));
    // Both marks are still set from creation, so attaching the note to a page gives it the current
    // date. The clock decides the value, hence a lower bound for the year and not an exact one.
    pNew->SetPage(pPage);
    EXPECT_TRUE(pNew->GetDate().IsValid());
    EXPECT_GE(pNew->GetDate().year, 2024);
    RUV::CObjectPtr<CAnnotation> const pDated(CAnnotation::Create("Text"));
    pDated->SetDate(CDate(PDF::CString("D:20010101")));
    // The change comes after SetDate, which has switched automatic dates off, so SetPage has to
    // leave 2001 in place.
    pDated->SetContents(PDF::CString("x"));
    pDated->SetPage(pPage);
    EXPECT_EQ(pDated->GetDate().year, 2001);
    RUV::CObjectPtr<CAnnotation> const pLink(CAnnotation::Create("Link"));
    // A link has the same two marks when new, but it is no markup annotation and so gets no date.
    pLink->SetPage(pPage);
    EXPECT_FALSE(pLink->GetDate().IsValid());
    // Loaded and attached again without a change: the date stays.
    CAnnotation* const pLoaded = page.GetAnnot(0);
    // Loading left no date due, so attaching it again keeps the 1999 read from M.
    pLoaded->SetPage(pPage);
    EXPECT_EQ(pLoaded->GetDate().year, 1999);
}

TEST(PdfAnnotationTypes, Visibility)
{
    struct SCase {
        char const* szSubtype;
        int nFlags;
        bool bScreen;
        bool bPrint;
    };
    // The flags are sums of Invisible 1, Hidden 2, Print 4, NoView 32 and ToggleNoView 256.
    // Invisible hides the unknown Foo, even with Print (5), but not a note. Hidden beats Print
    // (6). NoView with Print (36) shows on paper alone. ToggleNoView lifts NoView on screen (288 =
    // 256 + 32), yet without Print nothing is printed.
    SCase const aCases[] = {
        {"Text", 1, true, false},   {"Foo", 1, false, false},  {"Foo", 5, false, false},  {"Text", 32, false, false},
        {"Text", 288, true, false}, {"Text", 0, true, false},  {"Text", 4, true, true},   {"Text", 6, false, false},
        {"Text", 36, false, true},  {"Link", 260, true, true},
    };
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create(c.szSubtype));
        p->SetFlags(c.nFlags);
        EXPECT_EQ(p->IsVisible(false), c.bScreen) << c.szSubtype << " " << c.nFlags;
        EXPECT_EQ(p->IsVisible(true), c.bPrint) << c.szSubtype << " " << c.nFlags;
    }
}

TEST(PdfAnnotationTypes, StoreKeepsWhatItDoesNotOwn)
{
    CObjectPtr const pOC = Dict({{"Type", Name("OCG")}});
    CObjectPtr const pDictionary = Dict({{"Type", Name("Annot")}, {"Subtype", Name("Square")}, {"OC", pOC},
                                         {"Contents", Str("x")}, {"Rect", Array({Int(0), Int(0), Int(5), Int(5)})},
                                         {"Border", Array({Int(0), Int(0), Int(1)})}});
    // The wrapper works on this very dictionary, so the checks after Store look at pDictionary
    // itself.
    RUV::CObjectPtr<CAnnotation> const p = Loaded(pDictionary);
    // An empty text makes Store take the Contents entry out instead of writing an empty string.
    p->SetContents(PDF::CString());
    EXPECT_TRUE(p->IsModified());
    // Without a document the result is written in place: Store returns the same dictionary and
    // clears the modified mark.
    EXPECT_EQ(p->Store(nullptr), pDictionary.get());
    EXPECT_FALSE(p->IsModified());
    // Compared by address: an entry the annotation does not know stays the same object and is not
    // copied.
    EXPECT_EQ(pDictionary->GetEntry("OC").get(), pOC.get());
    // GetIndex gives a negative number for a missing key.
    EXPECT_LT(pDictionary->GetIndex("Contents"), 0);
    // The default border (width 1, solid) is not written; flags 0 neither.
    EXPECT_LT(pDictionary->GetIndex("Border"), 0);
    EXPECT_LT(pDictionary->GetIndex("F"), 0);
    EXPECT_EQ(pDictionary->GetEntry("Rect")->GetAt(2)->GetRealValue(), 5);
    // A generic annotation left alone returns its dictionary untouched.
    CObjectPtr const pMovie = Dict({{"Subtype", Name("Movie")}, {"Contents", Str("x")}, {"F", Int(0)}});
    RUV::CObjectPtr<CAnnotation> const pGeneric = Loaded(pMovie);
    EXPECT_EQ(pGeneric->Store(nullptr), pMovie.get());
    // The movie had no Rect and had an F of 0. A real write would show here, so the missing Rect
    // and the kept F prove that an unmodified annotation is not written.
    EXPECT_EQ(pMovie->GetIndex("Rect"), -1);
    EXPECT_EQ(pMovie->GetEntry("F")->GetIntegerValue(), 0);
}

// New annotations stored into a document: a generated name but for the types that take
// none, the Print flag, the unknown subtype written back as it was given.
TEST(PdfAnnotationTypes, NewAnnotationsStored)
{
    // Opened for update, because the file is saved at the end and then judged by qpdf.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
                true);
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    struct SCase {
        char const* szSubtype;
        bool bNamed;
    };
    // The order matters: numbers is filled in step with these rows, and the qpdf check at the end
    // picks index 10, which is RichMedia.
    SCase const aCases[] = {{"Text", true},    {"Link", false},   {"Popup", false},       {"Widget", false},
                            {"Sound", false},  {"Movie", false},  {"Screen", false},      {"PrinterMark", false},
                            {"TrapNet", false}, {"Caret", true},  {"RichMedia", true},    {"Stamp", true}};
    // A generated name is 32 upper-case hexadecimal digits in groups of 8, 4, 4, 4 and 12.
    std::regex const uuid("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
    std::vector<int> numbers;
    for (SCase const& c : aCases) {
        RUV::CObjectPtr<CAnnotation> const p(CAnnotation::Create(c.szSubtype));
        p->SetRect(CRect(10, 10, 50, 30));
        p->SetColor(CColor::CreateRgbColor(0, 0, 1));
        // Adding the annotation to the page is what stores it: before this call it has no
        // dictionary, afterwards it has an indirect object with a number, registered in the
        // document.
        ASSERT_TRUE(page.AddAnnot(p.get()));
        CObjectPtr const pObject(p->GetObject());
        ASSERT_GT(pObject->GetObjNumber(), 0);
        EXPECT_EQ(doc->GetSemanticObject(pObject->GetObjNumber()), p.get());
        EXPECT_EQ(pObject->GetEntry("Subtype")->GetName(), std::string(c.szSubtype));
        EXPECT_EQ(pObject->GetEntry("F")->GetIntegerValue(), p->IsText() ? 28 : 4);
        // Object 3 is the page, so P points back at the page the annotation was added to.
        EXPECT_EQ(pObject->GetEntry("P")->GetObjNumber(), 3);
        // NM is read for the unnamed types too; there the text must fail to match the pattern.
        std::string const name(pObject->GetEntry("NM")->GetStringValue().ToStringView());
        EXPECT_EQ(c.bNamed, std::regex_match(name, uuid)) << c.szSubtype << " " << name;
        numbers.push_back(pObject->GetObjNumber());
    }
    doc->SetModified();
    ASSERT_TRUE(doc->Close());
    // Without qpdf the rest is skipped, but the checks on the stored dictionaries above have
    // already run.
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf missing";
    int status = 0;
    std::string const out = RunCommand("qpdf --check " + ShellQuote(doc.Path()) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // RichMedia has type 0, so its name can only come from the string kept by the generic class,
    // not from the type.
    std::string const shown =
        RunCommand("qpdf --show-object=" + std::to_string(numbers[10]) + " " + ShellQuote(doc.Path()) + " 2>&1");
    EXPECT_NE(shown.find("/Subtype /RichMedia"), std::string::npos) << shown;
    EXPECT_NE(shown.find("/C [ 0 0 1 ]"), std::string::npos) << shown;
}

namespace {

// Writes a number as mutool's listing does, without the zero before the point, since the two
// listings are compared as text: 0.5 becomes .5 and -0.25 becomes -.25, while 0 and 1.5 stay as
// they are.
std::string Number(double d)
{
    // Enough for %g, which writes six significant digits, a sign and an exponent at most.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", d);
    std::string s = buffer;
    if (s.rfind("0.", 0) == 0)
        s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0)
        s.erase(1, 1);
    return s;
}

// The listing of pdfannotation_list.js, from our objects.
std::string OurListing(PDF::CDocument& document)
{
    // One line per annotation, with bars between the fields: page counted from 0, subtype, flags,
    // colour, contents, name, appearance state, normal states. A plain red square reads
    // 0|Square|4|[1 0 0]|(Hello)|||. The format has to follow the script exactly.
    std::string out;
    for (int n = 1; n <= document.GetPageCount(); ++n) {
        PDF::CPage const page = document.GetPage(n);
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            CAnnotation const* p = page.GetAnnot(i);
            out += std::to_string(n - 1) + "|" + p->GetSubtype() + "|" + std::to_string(p->GetFlags()) + "|[";
            for (int k = 0; k < p->GetColor().m_nCount; ++k)
                out += (k ? " " : "") + Number(p->GetColor().m_aComponents[k]);
            // Contents keep their parentheses even when empty, whereas an empty name leaves its
            // field blank.
            out += "]|(" + std::string(p->GetContents().ToStringView()) + ")|";
            if (!p->GetName().IsEmpty())
                out += "(" + std::string(p->GetName().ToStringView()) + ")";
            out += "|";
            if (p->GetAppearanceState())
                out += std::string("/") + p->GetAppearanceState();
            out += "|";
            // N is either a single form stream or a dictionary of streams by state name. A stream
            // has dictionary keys of its own, such as Length, so it is ruled out before the keys
            // are taken as states.
            CObjectPtr const pNormal = p->GetAppearances()->GetEntry("N");
            std::vector<std::string> states;
            if (pNormal->IsDictionary() && !pNormal->IsStream())
                for (int k = pNormal->GetBegin(); k != pNormal->GetEnd(); k = pNormal->GetNext(k))
                    states.push_back(pNormal->GetKey(k));
            // Sorted so that the order of the keys in the dictionary does not matter to the
            // comparison.
            std::sort(states.begin(), states.end());
            for (size_t k = 0; k < states.size(); ++k)
                out += (k ? "," : "") + states[k];
            out += "\n";
        }
    }
    return out;
}

std::string MutoolListing(std::string const& path)
{
    // Error output is merged in, so a failing script shows its message in the mismatch.
    return RunCommand("mutool run " + ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_list.js") + " " +
                      ShellQuote(path) + " 2>&1");
}

} // namespace

// Every subtype read as mutool reads it, changed through the setters, stored and read
// again; qpdf finds the file sound and the entries the base does not own kept.
TEST(PdfAnnotationTypes, EverySubtypeAgainstMutool)
{
    // The command prints the exit status last. With pikepdf present the output is just 0, found at
    // position 0; a failed import prints its traceback first, so the text does not begin with 0.
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf") ||
        RunCommand("/usr/bin/python3 -c 'import pikepdf' 2>&1; echo $?").find('0') != 0)
        GTEST_SKIP() << "mutool, qpdf or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("annotfixtures");
    int status = 0;
    std::string const made = RunCommand("/usr/bin/python3 " +
                                            ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_fixtures.py") + " " +
                                            ShellQuote(dir) + " 2>&1",
                                        &status);
    ASSERT_EQ(status, 0) << made;
    std::string const path = dir + "/subtypes.pdf";
    // Taken before the file is opened for update, because closing the document rewrites this same
    // path.
    std::string const before = MutoolListing(path);
    std::vector<int> numbers;
    {
        COpened doc(path, true);
        ASSERT_TRUE(doc.IsOpen());
        EXPECT_EQ(OurListing(*doc), before);
        for (int n = 1; n <= doc->GetPageCount(); ++n) {
            PDF::CPage const page = doc->GetPage(n);
            ASSERT_EQ(page.GetAnnotCount(), 1);
            CAnnotation* const p = page.GetAnnot(0);
            // The fixture has one annotation on each page, ordered by type: page n holds type n up
            // to 26, and later pages hold subtypes without a type of their own, which read as 0.
            EXPECT_EQ(p->GetType(), n < 27 ? n : 0) << p->GetSubtype();
            // Border and BS read both ways.
            if ((n - 1) % 4 == 1) {
                // Pages 2, 6, 10 and so on carry a dashed border of width 2 with two dash entries;
                // pages 3, 7, 11 and so on carry one of width 3.
                auto const* pStyle = dynamic_cast<CAnnotBorderStyle const*>(p->GetBorder());
                ASSERT_NE(pStyle, nullptr);
                EXPECT_EQ(pStyle->m_style, eBorderDashed);
                EXPECT_EQ(pStyle->m_dWidth, 2);
                EXPECT_EQ(pStyle->m_nDashCount, 2);
            } else if ((n - 1) % 4 == 2) {
                EXPECT_EQ(p->GetBorder()->m_dWidth, 3);
            }
            // The page number in the text is what the expected listing is built with further down.
            p->SetContents(PDF::CString(("Changed " + std::to_string(n)).c_str()));
            ASSERT_NE(p->Store(&*doc), nullptr);
            numbers.push_back(p->GetObject()->GetObjNumber());
        }
        doc->SetModified();
        ASSERT_TRUE(doc->Close());
    }
    std::string out = RunCommand("qpdf --check " + ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    // The same listing but for the contents and an empty colour, which is not written.
    std::string expected = std::regex_replace(before, std::regex("\\|\\[\\]\\|"), "||");
    // Turns the first listing into the one expected after the change. With one annotation to a
    // page, the line count equals the page number, so (Note 3) on the third line becomes (Changed
    // 3).
    std::string lines;
    int n = 0;
    // Walks line by line; each line has to end in a newline, as the next one starts just past it.
    for (size_t at = 0; at < expected.size();) {
        size_t const end = expected.find('\n', at);
        std::string line = expected.substr(at, end - at);
        line = std::regex_replace(line, std::regex("\\(Note \\d+\\)"), "(Changed " + std::to_string(++n) + ")");
        lines += line + "\n";
        at = end + 1;
    }
    EXPECT_EQ(MutoolListing(path), lines);
    for (int number : numbers) {
        std::string const shown = RunCommand("qpdf --show-object=" + std::to_string(number) + " " + ShellQuote(path));
        EXPECT_NE(shown.find("/OC "), std::string::npos) << shown;
    }
}

// A wrapper that goes with its page lets the file drop what it read of an unchanged
// dictionary (it is read again when asked for), never a dictionary changed in place.
TEST(PdfAnnotationTypes, ReleasedWrapperDropsOnlyCleanDictionaries)
{
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R] >>",
                 "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /C [1 0 0] >>",
                 "<< /Type /Annot /Subtype /Text /Rect [5 5 20 20] /Contents (Kept) >>"});
    ASSERT_TRUE(doc.IsOpen());
    // Declared outside the block so that both dictionaries outlive the page and its annotations
    // and their state can be looked at afterwards.
    CObjectPtr pClean;
    CObjectPtr pChanged;
    {
        PDF::CPage page = doc->GetPage(1);
        ASSERT_EQ(page.GetAnnotCount(), 2);
        pClean = page.GetAnnot(0)->GetObject();
        pChanged = page.GetAnnot(1)->GetObject();
        // Changed directly on the dictionary, past the annotation's setters, so the annotation has
        // no modified mark to go by. The object itself has to tell that it was changed.
        pChanged->AddEntry("X", Int(7));
        page.Unload();
    }
    // With the page unloaded its annotations are gone, and the object number no longer leads to
    // one.
    EXPECT_EQ(doc->GetSemanticObject(4), nullptr);
    auto* const pCleanObject = dynamic_cast<CIndirectObject*>(pClean.get());
    auto* const pChangedObject = dynamic_cast<CIndirectObject*>(pChanged.get());
    ASSERT_NE(pCleanObject, nullptr);
    ASSERT_NE(pChangedObject, nullptr);
    EXPECT_FALSE(pCleanObject->IsLoaded());
    EXPECT_TRUE(pChangedObject->IsLoaded());
    // X was never saved to the file, so dropping this dictionary would have lost it.
    EXPECT_EQ(pChanged->GetEntry("X")->GetIntegerValue(), 7);
    // Wrapped again, both read as before.
    PDF::CPage const page = doc->GetPage(1);
    ASSERT_EQ(page.GetAnnotCount(), 2);
    // This dictionary was dropped, so the three colour components come from a fresh reading of the
    // file.
    EXPECT_EQ(page.GetAnnot(0)->GetColor().m_nCount, 3);
    EXPECT_EQ(page.GetAnnot(0)->GetType(), CAnnotation::eAnnotSquare);
    EXPECT_EQ(std::string(page.GetAnnot(1)->GetContents().ToStringView()), "Kept");
}
