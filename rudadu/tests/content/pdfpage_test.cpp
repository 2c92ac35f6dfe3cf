// Pages, page objects, resource dictionaries, the transparency test (against the pages
// on which mutool trace shows soft masks, blend modes or alpha) and the document
// traverser.
#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfdoctraverser.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/document/pdfpagetree.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdftransparency.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using PDF::CTextString;
using pdfdoctest::MakePdf;
using pdfdoctest::ReadStream;
using pdfdoctest::Status;

// The traverser tests count these codes in the recording handler. The two are kept apart because a
// cut cycle raises the second without the first, while a node whose Kids are missing raises the
// first.
constexpr TPDFErrorCode c_errInvalidKids = 0x80410403u;
constexpr TPDFErrorCode c_errPageTreeCycle = 0x80410409u;

// Makes a direct dictionary that belongs to no file and has no object number. The resource tests
// tell such dictionaries apart by pointer, since two of them can be equally empty.
CObjectPtr Dict()
{
    return CObjectPtr(new PDF::CDictionaryObject());
}

// A document opened over a file of the objects (numbered from 1, object 1 the catalog).
class COpened {
public:
    // Numbers the scratch file from a shared counter, so that two documents opened in one test,
    // such as doc and empty in ContentsArraysReadAsOneStream, do not overwrite one another. A
    // failed open is not raised here: it is kept for IsOpen, which a test asserts before it relies
    // on the pages.
    explicit COpened(std::vector<std::string> const& objects)
    {
        std::string const path = vorlex_test::ScratchPath("page-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(path, MakePdf(objects));
        m_bOpen = m_document.Open(ReadStream(path).get(), CTextString(), false);
    }
    PDF::CDocument& operator*() { return m_document; }
    PDF::CDocument* operator->() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }
    // Declared before m_document, which is constructed with its address. Members are destroyed in
    // reverse order, so the handler is still there while the document closes.
    vorlex_test::CRecordingHandler m_handler;

private:
    // Incremented before use, so the first file of the process is page-1.pdf.
    static inline int s_nFiles = 0;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// Drains a stream into a string in pieces of 256 bytes. A null stream gives the same empty string
// as a stream without data, so an expected "" does not tell the two apart.
std::string Read(PDF::CByteStreamPtr const& pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream.get()))
        return out;
    unsigned char buffer[256];
    for (;;) {
        int64_t const n = pStream->Read2(buffer, sizeof buffer);
        // A negative result ends the loop just as the end of the data does. A read that fails
        // halfway therefore shows as a shorter text in the caller's comparison.
        if (n <= 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), static_cast<size_t>(n));
    }
    return out;
}

// Writes the body of a stream object. Length counts the data alone, without the line break put
// before endstream: Stream("a") has Length 1.
std::string Stream(std::string const& data)
{
    return "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// ---------------------------------------------------------------------------------------
// Pages

TEST(Page, InheritanceEndsOnParentLoopsAndDefaultsTheBoxes)
{
    // Objects 2 and 4 name each other as Parent, and no node has a Rotate or a MediaBox. A lookup
    // for either goes from 3 to 2 to 4 and back to 2, so it has to notice the loop to end at all.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>",
                 "<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 4 0 R >>",
                 "<< /Type /Page /Parent 2 0 R /BleedBox [0 0 612] >>",
                 "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>"});
    ASSERT_TRUE(doc.IsOpen());
    // Wraps the dictionary directly instead of asking the document for page 1. Such a page reports
    // the number 0 at the end of the test, where a page from GetPage(1) reports 1.
    PDF::CPage const page(doc->GetFile()->GetObject(3, 0));
    EXPECT_FALSE(RUV::IsObjectAddress(page.GetAttribute("Rotate").get()));
    EXPECT_EQ(page.GetRotate(), 0);
    PDF::CRect box;
    page.GetMediaBox(box);
    // With no MediaBox to inherit, the page falls back to 612 by 792, and the art box, which is
    // missing too, takes the same size.
    EXPECT_EQ(box.right, 612);
    EXPECT_EQ(box.top, 792);
    page.GetArtBox(box);
    EXPECT_EQ(box.top, 792);
    // A box of the wrong length is read with zeros (normalised).
    page.GetBleedBox(box);
    // The three numbers fill left, bottom and right. The missing fourth makes top 0; it is not
    // replaced by the 792 of the media box.
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.right, 612);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(page.GetPageNo(), 0);
}

TEST(Page, SettingACropBoxWidensTheMediaBox)
{
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    // The new box leaves the media box [0 0 100 100] at the left and at the top. The media box
    // grows on just those sides, to -10 and 200, and the crop box keeps the values passed in.
    page.SetCropBox(PDF::CRect(-10, 0, 50, 200));
    PDF::CRect box;
    page.GetMediaBox(box);
    EXPECT_EQ(box.left, -10);
    EXPECT_EQ(box.top, 200);
    page.GetCropBox(box);
    EXPECT_EQ(box.left, -10);
    EXPECT_EQ(box.right, 50);
}

TEST(Page, ConversionsTurnAndReturn)
{
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate 90 >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    PDF::CVector shown;
    // Turned by 90 degrees clockwise, the page of 612 by 792 is shown 792 wide and 612 high. Its
    // lower left corner moves to the upper left, so (0, 0) becomes (0, 612).
    page.ConvertPoint(PDF::CVector(0, 0), shown, false);
    EXPECT_EQ(shown.x, 0);
    EXPECT_EQ(shown.y, 612);
    PDF::CVector back;
    // The last argument reverses the conversion, so the shown point has to lead back to the
    // origin.
    page.ConvertPoint(shown, back, true);
    EXPECT_EQ(back.x, 0);
    EXPECT_EQ(back.y, 0);
    // The angles are added to the page's own Rotate of 90. They include a negative one that
    // cancels it (-90 + 90 = 0) and one past a full turn (450 + 90 = 540, before ReduceAngle).
    struct SCase {
        int nAngle;
        PDF::CRect box;
    } const cases[] = {{0, {}}, {90, {}}, {180, {}}, {270, {}}, {-90, {}}, {450, {}}};
    PDF::CRect const offset(100, 50, 400, 650);
    for (auto const& c : cases) {
        PDF::CRect const in(110, 70, 200, 300);
        PDF::CRect turned;
        PDF::CRect again;
        // The return value is the total angle applied, the page's rotation plus the extra one, in
        // reduced form.
        int const nApplied = page.ConvertRect(in, turned, false, &offset, c.nAngle);
        EXPECT_EQ(nApplied, PDF::ReduceAngle(c.nAngle + 90));
        // The way back needs the same offset box and the same angle as the way there; with either
        // one different the rectangle would not return to its place.
        page.ConvertRect(turned, again, true, &offset, c.nAngle);
        // The two conversions are done in floating point, so the edges are compared with a small
        // tolerance and not for equality.
        EXPECT_NEAR(again.left, in.left, 1e-9) << c.nAngle;
        EXPECT_NEAR(again.bottom, in.bottom, 1e-9) << c.nAngle;
        EXPECT_NEAR(again.right, in.right, 1e-9) << c.nAngle;
        EXPECT_NEAR(again.top, in.top, 1e-9) << c.nAngle;
    }
}

TEST(Page, ContentsArraysReadAsOneStream)
{
    // The Contents array holds a nested array and a number. The nested streams are read in place,
    // the 42 is skipped, and a space separates the parts so that tokens of neighbouring streams
    // cannot run together.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /Contents [4 0 R [5 0 R 6 0 R] 42] >>", Stream("a"), Stream("b"),
                 Stream("c")});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    PDF::CByteStreamPtr const pFirst = page.GetContent();
    // A second call returns the very same stream object, so the joined content is built once and
    // kept by the page.
    EXPECT_EQ(page.GetContent().get(), pFirst.get());
    EXPECT_EQ(Read(pFirst), "a b c");
    EXPECT_EQ(Read(PDF::CPage::GetContent(CObjectPtr())), "");

    PDF::CByteStreamPtr const pAdded(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>("d"), 1));
    ASSERT_TRUE(page.AddContent(pAdded.get()));
    // AddContent has to drop the kept stream, or the page would still read "a b c". pFirst is
    // still held here, so its address cannot be reused and the comparison of pointers is
    // meaningful.
    PDF::CByteStreamPtr const pAfter = page.GetContent();
    EXPECT_NE(pAfter.get(), pFirst.get());
    EXPECT_EQ(Read(pAfter), "a b c d");

    // Without content a header adds nothing; added content becomes the content.
    COpened empty({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                   "<< /Type /Page /Parent 2 0 R >>"});
    PDF::CPage bare = empty->GetPage(1);
    PDF::CByteStreamPtr const pHeader(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>("h"), 1));
    // The call succeeds although nothing is stored. The header is not kept for later either: once
    // the body is added, the content reads "x" and not "h x".
    EXPECT_TRUE(bare.AddHeader(pHeader.get()));
    EXPECT_FALSE(RUV::IsObjectAddress(bare.GetContents().get()));
    PDF::CByteStreamPtr const pBody(new RUV::CMemoryStream(reinterpret_cast<unsigned char const*>("x"), 1));
    EXPECT_TRUE(bare.AddContent(pBody.get()));
    // The first piece of content becomes the Contents entry itself, as a stream, and is not
    // wrapped in an array.
    EXPECT_TRUE(bare.GetContents()->IsStream());
    EXPECT_EQ(Read(bare.GetContent()), "x");
}

TEST(Page, PieceInfoAndDeviceColorant)
{
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /SeparationInfo << /DeviceColorant /Cyan >> >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    // The buffer has one unit more than the length passed. "Cyan" fills four units and the fifth
    // must be set to zero; the ones put in beforehand would make a missing terminator visible in
    // the string built below.
    unsigned short buffer[5] = {1, 1, 1, 1, 1};
    ASSERT_TRUE(page.GetDeviceColorant(buffer, 4));
    EXPECT_EQ(std::u16string(reinterpret_cast<char16_t*>(buffer)), u"Cyan");
    // Without a buffer the call reports failure, even though the page has a colorant.
    EXPECT_FALSE(page.GetDeviceColorant(nullptr, 4));
    // The page has no PieceInfo yet, so the call has to create it. The value is stored inside an
    // entry that also gets a LastModified string, while GetPieceInfo hands back the bare value.
    EXPECT_TRUE(page.SetPieceInfo("Ours", CObjectPtr(new PDF::CIntegerObject(7))));
    EXPECT_EQ(page.GetPieceInfo("Ours")->GetIntegerValue(), 7);
    EXPECT_TRUE(page->GetEntry("PieceInfo")->GetEntry("Ours")->GetEntry("LastModified")->IsString());
    EXPECT_FALSE(RUV::IsObjectAddress(page.GetPieceInfo("Other").get()));
}

// ---------------------------------------------------------------------------------------
// Page objects

TEST(PageObject, ReadingAnnotationsNeverChangesTheFile)
{
    // The null and the 42 are not annotations. They are passed over when annotations are counted,
    // so index 1 means object 5, although that reference is the third entry of the array.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R /Annots [4 0 R null 5 0 R 42] >>",
                 "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",
                 "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage page = doc->GetPage(1);
    EXPECT_EQ(page.GetAnnotCount(), 2);
    EXPECT_EQ(page.GetAnnot(0)->GetObject()->GetObjNumber(), 4);
    EXPECT_EQ(page.GetAnnot(1)->GetObject()->GetObjNumber(), 5);
    EXPECT_EQ(page.GetAnnot(-1), nullptr);
    EXPECT_EQ(page.GetAnnot(2), nullptr);
    // Checked after the reads above, since those must neither tidy the odd entries out of the
    // array nor mark the page as changed.
    EXPECT_EQ(page->GetEntry("Annots")->GetSize(), 4);
    EXPECT_FALSE(page->IsDirty());

    // Deleting removes the annotation's own entry; the others stay where they are.
    ASSERT_TRUE(page.DeleteAnnot(page.GetAnnot(0)));
    CObjectPtr const pAnnots = page->GetEntry("Annots");
    ASSERT_EQ(pAnnots->GetSize(), 3);
    EXPECT_EQ(pAnnots->GetAt(1)->GetObjNumber(), 5);
    EXPECT_EQ(page.GetAnnot(0)->GetObject()->GetObjNumber(), 5);
    // What is left is [null 42]. No annotation remains, yet the array stays because it still has
    // entries.
    ASSERT_TRUE(page.DeleteAnnot(page.GetAnnot(0)));
    EXPECT_EQ(page->GetEntry("Annots")->GetSize(), 2);
    EXPECT_EQ(page.GetAnnotCount(), 0);
}

TEST(PageObject, AddingAndDeletingTheOnlyAnnotation)
{
    PDF::CDocument document(static_cast<RUV::IErrorContext*>(nullptr));
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    // CreatePage alone does not put the page into the document; AddPage does. The page is then
    // fetched again by its number and used in that form.
    PDF::CPage page = document.CreatePage();
    ASSERT_TRUE(document.AddPage(page));
    page = document.GetPage(1);
    EXPECT_EQ(page.GetAnnotCount(), 0);
    RUV::CObjectPtr<PDF::CAnnotation> const pAnnotation(new PDF::CAnnotation());
    ASSERT_TRUE(page.AddAnnot(pAnnotation.get()));
    EXPECT_EQ(page->GetEntry("Annots")->GetSize(), 1);
    EXPECT_EQ(page.GetAnnotCount(), 1);
    // Adding also links the annotation back to the page object it now belongs to.
    EXPECT_EQ(pAnnotation->GetPage(), page.GetPageObject());
    ASSERT_TRUE(page.DeleteAnnot(pAnnotation.get()));
    // A negative index means the key is absent. Deleting the last entry removes Annots altogether
    // instead of leaving an empty array.
    EXPECT_LT(page->GetIndex("Annots"), 0);
    EXPECT_FALSE(page.AddAnnot(nullptr));
}

TEST(PageObject, AnnotationsKeptPastTheirDocument)
{
    // Declared outside the block so that this reference outlives the document and its pages.
    RUV::CObjectPtr<PDF::CAnnotation> pKept;
    {
        COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                     "<< /Type /Page /Parent 2 0 R /Annots [4 0 R] >>", "<< /Type /Annot /Subtype /Square >>"});
        ASSERT_TRUE(doc.IsOpen());
        PDF::CPage const page = doc->GetPage(1);
        pKept = page.GetAnnot(0);
        ASSERT_TRUE(RUV::IsObjectAddress(pKept.get()));
        // The document finds the annotation by the number of its dictionary, object 4.
        EXPECT_EQ(doc->GetSemanticObject(4), pKept.get());
        // The same dictionary gives the same annotation.
        EXPECT_EQ(PDF::CAnnotation::Create(pKept->GetObject(), page.GetPageObject()), pKept.get());
    }
    // The document is gone, so the annotation must have lost its page pointer; otherwise it would
    // point at a destroyed page object. Releasing the last reference afterwards must work without
    // the document.
    EXPECT_EQ(pKept->GetPage(), nullptr);
    pKept = nullptr;
}

TEST(PageObject, DetachAndDirectDictionaries)
{
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                 "<< /Type /Page /Parent 2 0 R >>"});
    ASSERT_TRUE(doc.IsOpen());
    PDF::CPage const page = doc->GetPage(1);
    // The page object is attached to the page dictionary as its user data. Detach clears that
    // link, and GetPageObject then returns null instead of making a new object.
    PDF::CPage_new* pObject = page.GetPageObject();
    ASSERT_NE(pObject, nullptr);
    EXPECT_EQ(page.GetPageNo(), 1);
    pObject->Detach();
    EXPECT_EQ(page->GetUserData(), nullptr);
    EXPECT_EQ(page.GetPageObject(), nullptr);

    RUV::CObjectPtr<PDF::CPage_new> const pDirect(new PDF::CPage_new());
    CObjectPtr const pDictionary = Dict();
    // A direct dictionary has number 0. Loading from it must not register the page object under
    // that number, and the dictionary's user data is the document here, not the page object.
    pDirect->Load(pDictionary.get(), &*doc);
    EXPECT_EQ(doc->GetSemanticObject(0), nullptr);
    EXPECT_EQ(pDictionary->GetUserData(), &*doc);
}

// ---------------------------------------------------------------------------------------
// Resources

TEST(Resources, NamesComeFromTheDocumentCounterAndAreReused)
{
    PDF::CDocument document(static_cast<RUV::IErrorContext*>(nullptr));
    ASSERT_TRUE(document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                nullptr, nullptr, PDF::CString(), false));
    PDF::CResources resources(Dict());
    resources->AddEntry("XObject", Dict());
    // Names are a prefix and the document's next number: a gets X5 and b gets X6. Adding a again
    // finds the same object and returns X5. Both dictionaries are empty, so the match is by
    // identity and not by content.
    document.SetNextResourceNumber(5);
    CObjectPtr const a = Dict();
    CObjectPtr const b = Dict();
    EXPECT_STREQ(resources.AddXObject(&document, a), "X5");
    EXPECT_STREQ(resources.AddXObject(&document, b), "X6");
    EXPECT_STREQ(resources.AddXObject(&document, a), "X5");
    EXPECT_EQ(resources->GetEntry("XObject")->GetSize(), 2);
    EXPECT_EQ(resources.GetXObject(&document, "X6").get(), b.get());
    EXPECT_FALSE(RUV::IsObjectAddress(resources.GetXObject(&document, "X9").get()));

    // Without a document the numbers start at the entry count.
    PDF::CResources fonts(Dict());
    // Two entries make 2 the first number tried. F2 is taken, so the new font becomes F3.
    CObjectPtr const pFonts = Dict();
    pFonts->AddEntry("F0", Dict());
    pFonts->AddEntry("F2", Dict());
    fonts->AddEntry("Font", pFonts);
    EXPECT_STREQ(fonts.AddFont(nullptr, Dict()), "F3");
    // Adding under a name already in use does not make a further entry: F0, F2 and F3 remain
    // three.
    fonts.AddResource("Font", "F0", Dict());
    EXPECT_EQ(fonts->GetEntry("Font")->GetSize(), 3);

    // Resources without a dictionary have nowhere to store an entry. Adding returns no name and
    // looking up returns null.
    PDF::CResources empty;
    EXPECT_EQ(empty.AddFont(&document, a), nullptr);
    EXPECT_EQ(empty.GetFont(&document, "F0"), nullptr);
    EXPECT_EQ(fonts.GetFont(&document, "F9"), nullptr);
}

TEST(Resources, GraphicsStatesAreMadeOncePerSetting)
{
    PDF::CResources resources(Dict());
    // The arguments are the overprint flags for filling and for stroking, then the mode. When both
    // flags are equal OP is written alone, because in PDF it covers op as well if that key is
    // missing.
    char const* szFirst = resources.AddOverprintGraphicsState(nullptr, true, true, 1);
    ASSERT_NE(szFirst, nullptr);
    std::string const first = szFirst;
    EXPECT_EQ(std::string(resources.AddOverprintGraphicsState(nullptr, true, true, 1)), first);
    CObjectPtr const pState = resources.GetGraphicsState(nullptr, first.c_str());
    EXPECT_TRUE(pState->GetEntry("OP")->GetBooleanValue());
    EXPECT_EQ(pState->GetEntry("OPM")->GetIntegerValue(), 1);
    EXPECT_LT(pState->GetIndex("op"), 0);
    CObjectPtr const pMixed =
        resources.GetGraphicsState(nullptr, resources.AddOverprintGraphicsState(nullptr, true, false, -1));
    // Different flags need both keys, and the mode -1 leaves OPM out.
    EXPECT_TRUE(pMixed->GetEntry("op")->GetBooleanValue());
    EXPECT_FALSE(pMixed->GetEntry("OP")->GetBooleanValue());
    EXPECT_LT(pMixed->GetIndex("OPM"), 0);

    // The alpha of -1 leaves CA out, while the fill alpha is written as ca. Without a soft mask
    // the state says SMask None, which turns off a mask set earlier.
    std::string const alpha = resources.AddTransparencyGraphicsState(nullptr, 0.5, -1, nullptr, false, CObjectPtr());
    CObjectPtr const pAlpha = resources.GetGraphicsState(nullptr, alpha.c_str());
    EXPECT_EQ(pAlpha->GetEntry("ca")->GetRealValue(), 0.5);
    EXPECT_LT(pAlpha->GetIndex("CA"), 0);
    EXPECT_TRUE(pAlpha->GetEntry("SMask")->NameIs("None"));
    EXPECT_EQ(std::string(resources.AddTransparencyGraphicsState(nullptr, 0.5, -1, nullptr, false, CObjectPtr())),
              alpha);
    // A direct soft mask makes a new state every time.
    CObjectPtr const pMask = Dict();
    // Both calls pass the same mask object and equal settings and still get different names, so a
    // state with a direct mask is not looked up again.
    std::string const m1 = resources.AddTransparencyGraphicsState(nullptr, 1, 1, "Multiply", true, pMask);
    std::string const m2 = resources.AddTransparencyGraphicsState(nullptr, 1, 1, "Multiply", true, pMask);
    EXPECT_NE(m1, m2);
}

// Two alphas share a graphics state exactly when printf's "%f" writes them alike.
TEST(Resources, TransparencyStatesAreSharedByAlphasAlikeToSixDecimals)
{
    struct SCase {
        double a;
        double b;
    };
    double const inf = std::numeric_limits<double>::infinity();
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // Examples: 0.5 and 0.5000004 are both written 0.500000 and share a state, while 0.500001 does
    // not. Zero and minus zero differ by the sign that is printed. 1e20 + 4096 is the same double
    // as 1e20, since neighbouring doubles are 16384 apart there.
    SCase const cases[] = {
        {0.5, 0.5000004},  {0.5, 0.500001},   {0.3, 0.1 + 0.2},     {0.0000005, 0.000001}, {0.0000004, 0.0},
        {0.0, -0.0},       {-0.0000001, 0.0}, {1e20, 1e20 + 4096},  {1e300, 1e300},        {inf, inf},
        {inf, -inf},       {nan, nan},        {0.1234565, 0.123457}, {2.5e-7, 0.0},        {-1, -1.0000001},
    };
    auto const text = [](double d) {
        // Large enough for the longest value of the table: 1e300 takes 301 digits, the point and
        // six decimals.
        char sz[400];
        std::snprintf(sz, sizeof sz, "%f", d);
        return std::string(sz);
    };
    for (SCase const& c : cases) {
        // New resources for each case, so that a state left by an earlier case cannot be found and
        // shared.
        PDF::CResources resources(Dict());
        std::string const a = resources.AddTransparencyGraphicsState(nullptr, c.a, 0.25, "Multiply", false, CObjectPtr());
        std::string const b = resources.AddTransparencyGraphicsState(nullptr, c.b, 0.25, "Multiply", false, CObjectPtr());
        // Tests both directions: equal texts must share a state and different texts must not.
        EXPECT_EQ(a == b, text(c.a) == text(c.b)) << text(c.a) << " / " << text(c.b);
        // The stroke alpha, the blend mode and the flag are parts of the key too.
        std::string const stroke = resources.AddTransparencyGraphicsState(nullptr, c.a, c.b, "Multiply", false, CObjectPtr());
        // The stroke alpha was 0.25 for a. No b in the table prints as 0.250000, so here the
        // stroke alpha makes a different state in every case.
        EXPECT_EQ(stroke == a, text(c.b) == text(0.25));
        EXPECT_NE(resources.AddTransparencyGraphicsState(nullptr, c.a, 0.25, "Screen", false, CObjectPtr()), a);
        EXPECT_NE(resources.AddTransparencyGraphicsState(nullptr, c.a, 0.25, "Multiply", true, CObjectPtr()), a);
        EXPECT_NE(resources.AddTransparencyGraphicsState(nullptr, c.a, 0.25, nullptr, false, CObjectPtr()), a);
    }
}

TEST(Resources, NamesForOtherDocuments)
{
    std::string name = "kept";
    // The result says whether the name had to be replaced. A name of 127 bytes is still accepted
    // and leaves the output string as it was; one of 128 bytes gets a substitute of 8 hexadecimal
    // digits.
    EXPECT_FALSE(PDF::CResources::GetResourceName2(name, std::string(127, 'a').c_str()));
    EXPECT_EQ(name, "kept");
    EXPECT_TRUE(PDF::CResources::GetResourceName2(name, std::string(128, 'a').c_str()));
    EXPECT_EQ(name.size(), 8u);
    // A lone 0xFF byte is not valid UTF-8, so this name is replaced despite its length of one. The
    // name with a properly encoded accent below is accepted.
    EXPECT_TRUE(PDF::CResources::GetResourceName2(name, "\xFF"));
    EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_FALSE(PDF::CResources::GetResourceName2(name, "caf\xC3\xA9"));
    // Of the two spaces asked for, the device space has a default counterpart and Lab has none.
    EXPECT_STREQ(PDF::CResources::GetDefaultCS("DeviceRGB"), "DefaultRGB");
    EXPECT_EQ(PDF::CResources::GetDefaultCS("Lab"), nullptr);
}

// ---------------------------------------------------------------------------------------
// Transparency

// The pages on which mutool trace shows alpha, a blend mode, a soft mask or an image
// mask, from 1.
std::vector<bool> MutoolTransparentPages(std::string const& path, int nPages)
{
    std::string out;
    Status("mutool trace " + vorlex_test::ShellQuote(path), &out);
    // One element more than there are pages, so that page n is found at index n; index 0 stays
    // unused.
    std::vector<bool> pages(static_cast<size_t>(nPages) + 1, false);
    int nPage = 0;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // A page line sets the number under which the following lines are counted, until the next
        // page line.
        if (std::sscanf(line.c_str(), "<page number=\"%d\"", &nPage) == 1)
            continue;
        // An alpha of exactly "1" is opaque, and so is the blend mode Normal. The other values of
        // these two attributes count as transparency.
        bool const bAlpha = line.find(" alpha=\"") != std::string::npos && line.find(" alpha=\"1\"") == std::string::npos;
        bool const bBlend = line.find("blendmode=\"") != std::string::npos && line.find("blendmode=\"Normal\"") == std::string::npos;
        bool const bMask = line.find("<clip_mask") != std::string::npos || line.find("<clip_image_mask") != std::string::npos;
        // Lines before the first page have number 0, and a number above the expected count would
        // lie outside the vector; both are left out.
        if (nPage > 0 && nPage <= nPages && (bAlpha || bBlend || bMask))
            pages[static_cast<size_t>(nPage)] = true;
    }
    return pages;
}

TEST(Transparency, PagesAreTheOnesMutoolPaintsTransparently)
{
    // Statuses up to 256 count as having the tool, so a nonzero result of the version query does
    // not by itself skip the test.
    if (Status("mutool -v") > 256)
        GTEST_SKIP() << "mutool is needed (scripts/install-deps.sh)";
    std::string const dir = vorlex_test::NewScratchFolder("transparency");
    std::string out;
    ASSERT_EQ(Status(vorlex_test::Python() + " " + vorlex_test::ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/document/pdfpages_fixtures.py") +
                         " " + vorlex_test::ShellQuote(dir),
                     &out),
              0)
        << out;
    std::string const path = dir + "/transparency.pdf";
    vorlex_test::CRecordingHandler handler;
    PDF::CDocument document(&handler);
    ASSERT_TRUE(document.Open(ReadStream(path).get(), CTextString(), false));
    int const nPages = document.GetPageCount();
    // The exception made for page 5 below depends on the fixture's page order, so the page count
    // is fixed here first.
    ASSERT_EQ(nPages, 7);
    auto const peer = MutoolTransparentPages(path, nPages);
    for (int n = 1; n <= nPages; ++n) {
        bool const bOurs = document.GetPage(n).HasTransparency();
        if (n == 5) {
            // A soft mask of only 0 and 255 masks like a stencil: mutool still draws it
            // through a mask, the test counts it opaque.
            EXPECT_TRUE(peer[5]);
            EXPECT_FALSE(bOurs);
            continue;
        }
        EXPECT_EQ(bOurs, peer[static_cast<size_t>(n)]) << "page " << n;
    }
}

TEST(Transparency, AnnotationsAndCyclesOfForms)
{
    // Page 1 has a highlight without an appearance, page 2 one whose appearance is the opaque form
    // 6. Page 3 names that form twice as a resource, so its transparency has to come from the
    // annotations with CA 0.5.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R >>",
                 "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
                 "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Highlight >>] >>",
                 "<< /Type /Page /Parent 2 0 R /Annots [<< /Subtype /Highlight /AP << /N 6 0 R >> >>] >>",
                 "<< /Type /Page /Parent 2 0 R /Resources << /XObject << /A 6 0 R /B 6 0 R >> >> "
                 "/Annots [<< /Subtype /Text /CA 0.5 >> << /Subtype /Square /CA 0.5 >>] >>",
                 "<< /Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me 6 0 R >> >> "
                 "/Length 0 >>\nstream\n\nendstream"});
    ASSERT_TRUE(doc.IsOpen());
    EXPECT_TRUE(doc->GetPage(1).HasTransparency());
    EXPECT_FALSE(doc->GetPage(2).HasTransparency());
    EXPECT_TRUE(doc->GetPage(3).HasTransparency());
    PDF::CTransparencyTest test;
    // Form 6 lists itself among its own resources. The check has to end despite that and finds
    // nothing transparent; a null font counts as opaque too.
    EXPECT_FALSE(test.CheckFormXObject(doc->GetFile()->GetObject(6, 0)));
    EXPECT_FALSE(test.CheckFont(CObjectPtr()));
}

// ---------------------------------------------------------------------------------------
// Document traverser

class CRecordingTraverser : public PDF::CDocumentTraverser {
public:
    std::vector<int> m_pages;
    std::vector<std::string> m_resources;
    int m_nContents = 0;

protected:
    bool OnPage(CObjectPtr const& pPage, int nPage) override
    {
        m_pages.push_back(nPage);
        // The base method goes on into the page's resources, contents and annotations. Without
        // this call the page number would be recorded and the other two overrides would see
        // nothing of the page.
        return CDocumentTraverser::OnPage(pPage, nPage);
    }
    bool OnResource(char const* szCategory, char const* szName, CObjectPtr const&) override
    {
        // Records the names as "category/name" and returns true, which lets the walk continue.
        m_resources.push_back(std::string(szCategory) + "/" + szName);
        return true;
    }
    bool OnContent(CObjectPtr const&) override
    {
        ++m_nContents;
        return true;
    }
};

TEST(DocumentTraverser, WalksPagesResourcesContentsAndAppearances)
{
    std::string const longCategory(100, 'C');
    // The first page inherits its font from the tree root, while the second has its own resources
    // and inherits none. The third kid is an empty node and adds no page. Contents names stream 6
    // twice, which counts as two visits. The widget's states Yes and Off share form 8, whose
    // resource is recorded once.
    COpened doc({"<< /Type /Catalog /Pages 2 0 R /AcroForm << /DR << /Font << /Helv 9 0 R >> >> >> >>",
                 "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 2 /Resources << /Font << /Inh 9 0 R >> >> >>",
                 "<< /Type /Page /Parent 2 0 R /Contents [6 0 R [6 0 R]] /Annots [7 0 R] >>",
                 "<< /Type /Page /Parent 2 0 R /Resources << /" + longCategory + " << /X 9 0 R >> >> >>",
                 "<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>", Stream("q Q"),
                 "<< /Subtype /Widget /V /Yes /AP << /N << /Yes 8 0 R /Off 8 0 R >> >> >>",
                 "<< /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Ap 9 0 R >> >> /Length 0 >>\n"
                 "stream\n\nendstream",
                 "<< /Type /Font >>"});
    ASSERT_TRUE(doc.IsOpen());
    CRecordingTraverser traverser;
    // Without a document there is nothing to walk, so the call fails; OnSetDocument has to come
    // first.
    EXPECT_FALSE(traverser.Traverse());
    traverser.OnSetDocument(&*doc);
    EXPECT_TRUE(traverser.Traverse());
    EXPECT_EQ(traverser.m_pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(traverser.m_nContents, 2);
    // The order is part of the test: the form's default resources come before those of the pages.
    // The category of 100 letters arrives cut to 79.
    EXPECT_EQ(traverser.m_resources,
              (std::vector<std::string>{"Font/Helv", "Font/Inh", "XObject/Ap", std::string(79, 'C') + "/X"}));
}

TEST(DocumentTraverser, CyclesAreCutAndBrokenNodesEndTheWalk)
{
    // The root (count 0, so the document believes it) lists one node. A kid leading back
    // to the root is cut there, as the page tree cuts it, and named once; the walk goes on.
    struct SCase {
        std::string node;
        bool bResult;
        int nErrors;
        // Defaults to no cycle, so that the one row with a kid leading back to the root has to
        // state a count.
        int nCycles = 0;
    } const cases[] = {
        {"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 0 >>", true, 0, 1}, // back to the root
        {"<< /Type /Pages /Parent 2 0 R /Kids [] /Count 0 >>", true, 0},
        {"<< /Type /Pages /Parent 2 0 R /Kids [] >>", false, 0},
        {"<< /Type /Pages /Parent 2 0 R /Count 0 >>", false, 1},
    };
    for (auto const& c : cases) {
        // The tested node is object 3, the single kid of the root. An empty Kids array is fine, a
        // missing Count ends the walk without an error about Kids, and missing Kids end it with
        // one.
        COpened doc({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 0 >>", c.node});
        CRecordingTraverser traverser;
        traverser.OnSetDocument(&*doc);
        EXPECT_EQ(traverser.Traverse(), c.bResult) << c.node;
        EXPECT_EQ(doc.m_handler.Count(c_errInvalidKids), c.nErrors) << c.node;
        EXPECT_EQ(doc.m_handler.Count(c_errPageTreeCycle), c.nCycles) << c.node;
    }
    // A catalog without Pages is reported with the same code as a node without Kids.
    COpened missing({"<< /Type /Catalog >>"});
    CRecordingTraverser traverser;
    traverser.OnSetDocument(&*missing);
    EXPECT_FALSE(traverser.Traverse());
    EXPECT_EQ(missing.m_handler.Count(c_errInvalidKids), 1);
}

} // namespace
