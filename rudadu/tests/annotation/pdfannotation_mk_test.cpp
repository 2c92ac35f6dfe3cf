// The appearance characteristics of widgets ("MK"): what Load takes from the dictionary,
// what Store adds to it, and the colour setters' change marks.
#include <rudadu/annotation/pdfwidget.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

using namespace PDF;
using pdfdoctest::Array;
using pdfdoctest::Dict;
using pdfdoctest::Int;
using pdfdoctest::Name;
using pdfdoctest::Str;

namespace {

CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

RUV::CObjectPtr<CAppearanceCharacts> Loaded(CObjectPtr const& pDictionary)
{
    RUV::CObjectPtr<CAppearanceCharacts> p(new CAppearanceCharacts());
    EXPECT_TRUE(p->Load(pDictionary.get()));
    return p;
}

// A new document on a memory stream.
class CNewDocument {
public:
    CNewDocument()
    {
        m_bOpen = m_document.Create(CByteStreamPtr(new RUV::CMemoryStream()), CTextString(), CTextString(), -1, 0,
                                    nullptr, nullptr, PDF::CString(), false);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument* get() { return &m_document; }
    bool IsOpen() const { return m_bOpen; }

private:
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

} // namespace

TEST(PdfAnnotationMK, NewHasInitialValues)
{
    CAppearanceCharacts mk;
    EXPECT_EQ(mk.GetRotation(), 0);
    EXPECT_EQ(mk.GetTextPosition(), 0);
    EXPECT_TRUE(mk.GetCaption().IsEmpty());
    EXPECT_FALSE(mk.GetIcon());
    EXPECT_EQ(mk.GetBackgroundColor(), nullptr);
    EXPECT_EQ(mk.GetBorderColor(), nullptr);
    EXPECT_EQ(mk.GetObject(), nullptr);
    EXPECT_FALSE(mk.IsModified());
}

// Rotations come into 0 to 359 by a remainder; what is then no quarter turn is 0.
TEST(PdfAnnotationMK, RotationCases)
{
    struct SCase {
        CObjectPtr pValue;
        int nExpected;
    };
    SCase const aCases[] = {
        {Int(0), 0},         {Int(90), 90},       {Int(-90), 270},    {Int(450), 90},   {Int(45), 0},
        {Int(180), 180},     {Int(-360), 0},      {Int(720270), 270}, {Int(INT_MIN), 0}, {Int(INT_MAX), 0},
        {Int(-2147483560), 0 /* -2147483560 mod 360 = -280 -> 80 */}, {Real(90.7), 90}, {Name("R"), 0},
        {CObjectPtr(), 0},
    };
    for (SCase const& c : aCases) {
        CObjectPtr const pDictionary = Dict({});
        if (c.pValue)
            pDictionary->AddEntry("R", c.pValue);
        EXPECT_EQ(Loaded(pDictionary)->GetRotation(), c.nExpected) << (c.pValue ? c.pValue->GetRealValue() : -1);
    }
}

// Only arrays of 1, 3 or 4 elements make colours; the others leave the colour as it was.
TEST(PdfAnnotationMK, ColourCases)
{
    struct SCase {
        CObjectPtr pValue;
        int nCount;
    };
    SCase const aCases[] = {
        {Array({Real(0.5)}), 1},
        {Array({Real(1), Int(0), Int(0)}), 3},
        {Array({Int(0), Int(0), Int(0), Int(1)}), 4},
        {Array({Int(0), Int(1)}), 0},
        {Array({}), 0},
        {Array({Int(0), Int(0), Int(0), Int(0), Int(0)}), 0},
        {Real(0.5), 0},
    };
    for (SCase const& c : aCases) {
        auto const p = Loaded(Dict({{"BG", c.pValue}, {"BC", c.pValue}}));
        if (c.nCount == 0) {
            EXPECT_EQ(p->GetBackgroundColor(), nullptr);
            EXPECT_EQ(p->GetBorderColor(), nullptr);
            continue;
        }
        ASSERT_NE(p->GetBackgroundColor(), nullptr);
        ASSERT_NE(p->GetBorderColor(), nullptr);
        EXPECT_EQ(p->GetBackgroundColor()->m_nCount, c.nCount);
        EXPECT_EQ(p->GetBorderColor()->m_nCount, c.nCount);
        EXPECT_EQ(*p->GetBorderColor(), CColor(c.pValue));
    }
    // A second Load with a bad array keeps the colour of the first.
    RUV::CObjectPtr<CAppearanceCharacts> const p = Loaded(Dict({{"BC", Array({Int(0), Int(0), Int(0), Int(1)})}}));
    EXPECT_TRUE(p->Load(Dict({{"BC", Array({Int(1), Int(1)})}}).get()));
    ASSERT_NE(p->GetBorderColor(), nullptr);
    EXPECT_EQ(p->GetBorderColor()->m_nCount, 4);
}

TEST(PdfAnnotationMK, LoadReadsCaptionIconAndPosition)
{
    CObjectPtr const pIcon = Dict({{"Subtype", Name("Form")}});
    auto const p = Loaded(Dict({{"CA", Str(std::string("\xFE\xFF\x00O\x00K", 6))},
                                {"TP", Int(3)},
                                {"I", pIcon},
                                {"RC", Str("roll")},
                                {"AC", Str("down")}}));
    EXPECT_TRUE(p->GetCaption() == "OK");
    EXPECT_EQ(p->GetTextPosition(), 3);
    EXPECT_EQ(p->GetIcon().get(), pIcon.get());
    // Load leaves the semantic object's mark set.
    EXPECT_TRUE(p->IsModified());

    // Not a dictionary, or nothing: false.
    CAppearanceCharacts mk;
    EXPECT_FALSE(mk.Load(nullptr));
    EXPECT_FALSE(mk.Load(Array({}).get()));
    EXPECT_FALSE(mk.Load(Int(3).get()));
}

// Store adds or replaces the held entries in order and removes none.
TEST(PdfAnnotationMK, StoreAddsAndNeverRemoves)
{
    CObjectPtr const pIcon = Dict({{"Subtype", Name("Form")}});
    CObjectPtr const pDictionary = Dict({{"R", Int(45)},
                                         {"RC", Str("roll")},
                                         {"IF", Dict({})},
                                         {"CA", Str("old")},
                                         {"BG", Array({Int(1), Int(1)})}});
    auto const p = Loaded(pDictionary);
    EXPECT_EQ(p->GetRotation(), 0);
    p->SetBorderColor(CColor::CreateRgbColor(1, 0, 0));
    EXPECT_EQ(p->Store(nullptr), pDictionary.get());
    // R 45 stays (0 is not written), RC and IF stay, the bad BG stays, BC is added.
    EXPECT_EQ(pDictionary->GetEntry("R")->GetIntegerValue(), 45);
    EXPECT_GE(pDictionary->GetIndex("RC"), 0);
    EXPECT_GE(pDictionary->GetIndex("IF"), 0);
    EXPECT_EQ(pDictionary->GetEntry("CA")->GetStringValue(), PDF::CString("old"));
    EXPECT_EQ(pDictionary->GetEntry("BG")->GetSize(), 2);
    ASSERT_EQ(pDictionary->GetEntry("BC")->GetSize(), 3);
    EXPECT_EQ(pDictionary->GetEntry("BC")->GetAt(0)->GetRealValue(), 1);
    // The mark is not cleared.
    EXPECT_TRUE(p->IsModified());

    // An unmodified bound dictionary comes back untouched.
    auto const q = Loaded(Dict({{"R", Int(90)}, {"I", pIcon}}));
    q->SetModified(false);
    q->GetObject()->DeleteEntry("R");
    EXPECT_EQ(q->Store(nullptr), q->GetObject());
    EXPECT_LT(q->GetObject()->GetIndex("R"), 0);
    // Modified: every held entry is written in its order.
    q->SetModified(true);
    q->SetBackgroundColor(CColor(Array({Real(0.25)})));
    ASSERT_EQ(q->Store(nullptr), q->GetObject());
    PDF::CObject* const pStored = q->GetObject();
    EXPECT_EQ(pStored->GetEntry("R")->GetIntegerValue(), 90);
    EXPECT_EQ(pStored->GetEntry("I").get(), pIcon.get());
    EXPECT_EQ(pStored->GetEntry("BG")->GetAt(0)->GetRealValue(), 0.25);
}

// Into a new document: a new indirect dictionary, mapped to the object, empty for a new
// object; without a document nothing can be stored.
TEST(PdfAnnotationMK, StoreIntoNewDocument)
{
    CAppearanceCharacts unbound;
    EXPECT_EQ(unbound.Store(nullptr), nullptr);

    CNewDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    {
        RUV::CObjectPtr<CAppearanceCharacts> p(new CAppearanceCharacts());
        PDF::CObject* const pStored = p->Store(doc.get());
        ASSERT_NE(pStored, nullptr);
        EXPECT_TRUE(pStored->IsDictionary());
        EXPECT_EQ(pStored->GetSize(), 0);
        EXPECT_GT(pStored->GetObjNumber(), 0);
        EXPECT_EQ(pStored->GetUserData(), p.get());
        EXPECT_EQ(doc->GetSemanticObject(pStored->GetObjNumber()), p.get());
        int const nNumber = pStored->GetObjNumber();
        CObjectPtr const pKept(pStored);
        p->SetBackgroundColor(CColor(Array({Int(0), Int(0), Int(1)})));
        EXPECT_EQ(p->Store(doc.get()), pStored);
        EXPECT_EQ(pStored->GetEntry("BG")->GetSize(), 3);
        // Going away, the object leaves the document's map and the user data.
        p = RUV::CObjectPtr<CAppearanceCharacts>();
        EXPECT_EQ(doc->GetSemanticObject(nNumber), nullptr);
        EXPECT_EQ(pKept->GetUserData(), nullptr);
    }
}

// Setters mark only a real change.
TEST(PdfAnnotationMK, SettersMarkOnlyChanges)
{
    auto const p = Loaded(Dict({{"BC", Array({Int(1), Int(0), Int(0)})}, {"BG", Array({Real(0.5)})}}));
    p->SetModified(false);
    p->SetBorderColor(CColor(Array({Int(1), Int(0), Int(0)})));
    EXPECT_FALSE(p->IsModified());
    p->SetBackgroundColor(CColor(Array({Real(0.5)})));
    EXPECT_FALSE(p->IsModified());
    p->SetBorderColor(CColor(Array({Int(1), Int(0), Int(0), Int(0)})));
    EXPECT_TRUE(p->IsModified());
    ASSERT_NE(p->GetBorderColor(), nullptr);
    EXPECT_EQ(p->GetBorderColor()->m_nCount, 4);
    p->SetModified(false);
    p->SetBackgroundColor(CColor());
    EXPECT_TRUE(p->IsModified());
    EXPECT_EQ(p->GetBackgroundColor(), nullptr);
}
