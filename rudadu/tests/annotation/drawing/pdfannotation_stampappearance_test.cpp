// Stamp appearances: the APPROVED box exactly (entries, pattern, graphics states, content),
// the cache keys and sharing, the opacity wrapper kept up to date, rotations (a turned
// stamp leaves a shared stream alone), PDF/A-1 without transparency, the font of PDF/A
// creators, object stamps, and the refusals; judged by qpdf (flattening, --json, --check),
// poppler (pdftotext, pdftoppm) and mupdf (mutool draw).
#include <rudadu/annotation/pdfannotappearance.h>
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/font/pdfinstalledfonts.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdflibrary.h>
#include <rudadu/tables/pdftables.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace PDF;
using annotdrawtest::Decoded;
using annotdrawtest::Operators;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

// A new document (a plain one or a creator) of blank 612 by 792 pages, in memory or in a file.
class CStampDocument {
public:
    explicit CStampDocument(bool bCreator = false, int nPages = 1, std::string const& path = "")
    {
        if (bCreator)
            m_pDocument = std::make_unique<CCreator>(&m_handler);
        else
            m_pDocument = std::make_unique<PDF::CDocument>(&m_handler);
        CByteStreamPtr const pOut =
            path.empty() ? CByteStreamPtr(new RUV::CMemoryStream()) : pdfdoctest::NewFileStream(path);
        m_bOpen = m_pDocument->Create(pOut, CTextString(), CTextString(), -1, 0, nullptr, nullptr, PDF::CString(), false);
        for (int i = 0; i < nPages; ++i) {
            PDF::CPage page = m_pDocument->CreatePage();
            CObjectPtr const& pPage = page;
            pPage->AddEntry("MediaBox", pdfdoctest::Array({pdfdoctest::Int(0), pdfdoctest::Int(0), pdfdoctest::Int(612),
                                                           pdfdoctest::Int(792)}));
            m_bOpen = m_bOpen && m_pDocument->AddPage(page);
        }
    }
    ~CStampDocument()
    {
        if (m_pDocument)
            m_pDocument->Close();
    }
    PDF::CDocument* operator->() { return m_pDocument.get(); }
    PDF::CDocument& operator*() { return *m_pDocument; }
    bool IsOpen() const { return m_bOpen; }
    bool Close()
    {
        m_pDocument->SetModified();
        bool const bClosed = m_pDocument->Close();
        return bClosed;
    }
    vorlex_test::CRecordingHandler& Handler() { return m_handler; }

private:
    vorlex_test::CRecordingHandler m_handler;
    std::unique_ptr<PDF::CDocument> m_pDocument;
    bool m_bOpen = false;
};

// A stamp on page n with the rectangle, predefined when a row is given (held by the page).
CStampAnnotation* AddStamp(PDF::CDocument& document, int nPage, CRect const& rect,
                           int nRow = CStampAnnotation::eSBCustom)
{
    RUV::CObjectPtr<CStampAnnotation> const pStamp(new CStampAnnotation());
    if (nRow != CStampAnnotation::eSBCustom)
        pStamp->SetPredefinedStampName(static_cast<CStampAnnotation::TPredefinedName>(nRow));
    pStamp->Resize(rect);
    PDF::CPage page = document.GetPage(nPage);
    if (!page.AddAnnot(pStamp.get()))
        return nullptr;
    return pStamp.get();
}

unsigned short const* Units(std::u16string const& s)
{
    return reinterpret_cast<unsigned short const*>(s.c_str());
}

std::string Numbers(CObjectPtr const& pArray)
{
    std::string out;
    for (int i = 0; i < pArray->GetSize(); ++i) {
        CObjectPtr const p = pArray->GetAt(i);
        out += (i ? " " : "") + (p->IsBoolean() ? std::string(p->GetBooleanValue() ? "true" : "false")
                                                : annotdrawtest::Number(p->GetRealValue()));
    }
    return out;
}

std::string ArrayKinds(CObjectPtr const& pArray)
{
    std::string out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out += pArray->GetAt(i)->IsInteger() ? "i" : pArray->GetAt(i)->IsReal() ? "r" : "?";
    return out;
}

CObjectPtr Normal(CAnnotation* p)
{
    return p->GetAppearance(eAnnotAPNormal, nullptr);
}

// The widths of Helvetica-BoldOblique (those of Helvetica-Bold) of "APPROVED" at size 30.
constexpr double c_dApprovedWidth = (722 + 667 + 667 + 722 + 778 + 667 + 667 + 722) * 30.0 / 1000;

} // namespace

// The green APPROVED stamp in a plain document: every entry of the stream, its group,
// pattern, shading, functions and graphics states, and the content, as listed.
TEST(PdfAnnotationStampAppearance, ApprovedBox)
{
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CStampAnnotation* const pStamp = AddStamp(*doc, 1, CRect(100, 600, 300, 650), CStampAnnotation::eSBApproved);
    ASSERT_NE(pStamp, nullptr);
    ASSERT_TRUE(pStamp->CreateAppearance(eAnnotAPRollover, nullptr, true));
    EXPECT_FALSE(pStamp->GetAppearance(eAnnotAPRollover, nullptr));
    CObjectPtr const pForm = Normal(pStamp);
    ASSERT_TRUE(RUV::IsObjectAddress(pForm.get()));
    double const W = c_dApprovedWidth + 22;

    // Entries in the order they are set.
    std::string keys;
    for (int i = pForm->GetBegin(); i != pForm->GetEnd(); i = pForm->GetNext(i))
        keys += std::string(pForm->GetKey(i)) + " ";
    EXPECT_EQ(keys, "FormType Name Subtype Group Resources Filter BBox ");
    EXPECT_EQ(pForm->GetEntry("FormType")->GetIntegerValue(), 1);
    EXPECT_TRUE(pForm->GetEntry("Name")->NameIs("FRM"));
    EXPECT_TRUE(pForm->GetEntry("Subtype")->NameIs("Form"));
    EXPECT_TRUE(pForm->GetEntry("Filter")->NameIs("FlateDecode"));
    EXPECT_EQ(Numbers(pForm->GetEntry("BBox")), "0 0 " + annotdrawtest::Number(W) + " 50");
    EXPECT_FALSE(RUV::IsObjectAddress(pForm->GetEntry("Matrix").get()));
    CObjectPtr const pGroup = pForm->GetEntry("Group");
    EXPECT_GT(pGroup->GetObjNumber(), 0);
    EXPECT_TRUE(pGroup->GetEntry("CS")->NameIs("DeviceRGB"));
    EXPECT_TRUE(pGroup->GetEntry("S")->NameIs("Transparency"));
    EXPECT_TRUE(pGroup->GetEntry("Type")->NameIs("Group"));

    CObjectPtr const pResources = pForm->GetEntry("Resources");
    CObjectPtr const pPattern = pResources->GetEntry("Pattern")->GetEntry("P0");
    ASSERT_TRUE(pPattern->IsDictionary());
    EXPECT_TRUE(pPattern->GetEntry("Type")->NameIs("Pattern"));
    EXPECT_EQ(Numbers(pPattern->GetEntry("Matrix")), "1 0 0 1 0 0");
    EXPECT_EQ(pPattern->GetEntry("PatternType")->GetIntegerValue(), 2);
    CObjectPtr const pShading = pPattern->GetEntry("Shading");
    EXPECT_EQ(Numbers(pShading->GetEntry("Coords")), "0 0 " + annotdrawtest::Number(W) + " 50");
    EXPECT_EQ(ArrayKinds(pShading->GetEntry("Coords")), "rrrr");
    EXPECT_TRUE(pShading->GetEntry("ColorSpace")->NameIs("DeviceRGB"));
    EXPECT_EQ(Numbers(pShading->GetEntry("Extend")), "true true");
    EXPECT_EQ(pShading->GetEntry("ShadingType")->GetIntegerValue(), 2);
    CObjectPtr const pStitching = pShading->GetEntry("Function");
    EXPECT_EQ(pStitching->GetEntry("Bounds")->GetSize(), 0);
    EXPECT_EQ(Numbers(pStitching->GetEntry("Domain")), "0 1");
    EXPECT_EQ(ArrayKinds(pStitching->GetEntry("Domain")), "ii");
    EXPECT_EQ(Numbers(pStitching->GetEntry("Encode")), "1 0");
    EXPECT_EQ(ArrayKinds(pStitching->GetEntry("Encode")), "ii");
    EXPECT_EQ(pStitching->GetEntry("FunctionType")->GetIntegerValue(), 3);
    CObjectPtr const pInterpolation = pStitching->GetEntry("Functions")->GetAt(0);
    EXPECT_EQ(Numbers(pInterpolation->GetEntry("C0")), "0.812 0.878 0.776");
    EXPECT_EQ(Numbers(pInterpolation->GetEntry("C1")), "0.949 0.969 0.922");
    EXPECT_EQ(ArrayKinds(pInterpolation->GetEntry("C0")), "rrr");
    EXPECT_EQ(pInterpolation->GetEntry("FunctionType")->GetIntegerValue(), 2);
    EXPECT_EQ(pInterpolation->GetEntry("N")->GetIntegerValue(), 1);
    EXPECT_EQ(Numbers(pInterpolation->GetEntry("Domain")), "0 1");
    for (auto const& [szName, dAlpha] : {std::pair<char const*, double>{"GS0", 0.85}, {"GS1", 1.0}}) {
        CObjectPtr const pState = pResources->GetEntry("ExtGState")->GetEntry(szName);
        ASSERT_TRUE(pState->IsDictionary()) << szName;
        std::string stateKeys;
        for (int i = pState->GetBegin(); i != pState->GetEnd(); i = pState->GetNext(i))
            stateKeys += std::string(pState->GetKey(i)) + " ";
        EXPECT_EQ(stateKeys, "AIS BM CA Type ca ");
        EXPECT_FALSE(pState->GetEntry("AIS")->GetBooleanValue());
        EXPECT_TRUE(pState->GetEntry("BM")->NameIs("Normal"));
        EXPECT_TRUE(pState->GetEntry("CA")->IsReal());
        EXPECT_DOUBLE_EQ(pState->GetEntry("CA")->GetRealValue(), dAlpha);
        EXPECT_DOUBLE_EQ(pState->GetEntry("ca")->GetRealValue(), dAlpha);
    }
    std::string const w10 = annotdrawtest::Number(W - 10);
    std::string const w3 = annotdrawtest::Number(W - 3);
    std::string const font = pResources->GetEntry("Font")->GetKey(pResources->GetEntry("Font")->GetBegin());
    EXPECT_TRUE(pResources->GetEntry("Font")->GetEntry(font.c_str())->GetEntry("BaseFont")->NameIs("Helvetica-BoldOblique"));
    EXPECT_EQ(Operators(*doc, pForm),
              "/GS0 gs|0.16078 0.25882 0.07059 RG|/Pattern cs|/P0 scn|/" + font + " 30 Tf|10 3 m|" + w10 + " 3 l|" + w3 + " 3 " + w3 +
                  " 10 v|" + w3 + " 40 l|" + w3 + " 47 " + w10 + " 47 v|10 47 l|3 47 3 40 v|3 10 l|3 3 10 3 v|B|"
                  "/GS1 gs|0.2549 0.41568 0.1098 rg|BT|9 13 Td|[ 13 ] TJ|ET")
        << Decoded(pForm);
    EXPECT_NE(Decoded(pForm).find("[(APPROVED)] TJ"), std::string::npos) << Decoded(pForm);

    // The key of the look, cached; the aspect ratio of the box.
    RUV::CIObjectMap<char*>& cache = doc->GetAppearanceCache();
    EXPECT_EQ(cache.GetCount(), 1);
    EXPECT_EQ(cache.GetEntry("STAMP_7b52acf8c59b4dda1c4437ccd60ac3ec_1.000000_0"), pForm.get());
    EXPECT_NEAR(CStampAnnotation::GetAspectRatio(&*doc, pStamp->GetPredefinedStampTextEn()), W / 50, 1e-9);
    EXPECT_DOUBLE_EQ(CStampAnnotation::GetAspectRatio(&*doc, Units(u"")), 0.44);
    EXPECT_DOUBLE_EQ(CStampAnnotation::GetAspectRatio(&*doc, nullptr), 0.44);
}

// Stamps of one look share one stream whatever their rectangles; another opacity,
// rotation, text or scheme is another key. The rotation matrices follow the rectangle.
TEST(PdfAnnotationStampAppearance, KeysShareAndRotate)
{
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    struct SCase {
        int nRow;
        double dOpacity;
        int nRotate;
        CRect rect;
        int nSameAs; // the case whose stream it shares, -1 for a stream of its own
        char const* szMatrix; // null: none
    };
    SCase const cases[] = {
        {CStampAnnotation::eSBApproved, 1, 0, CRect(0, 0, 190, 50), -1, nullptr},
        {CStampAnnotation::eSBApproved, 1, 0, CRect(100, 100, 500, 200), 0, nullptr},
        {CStampAnnotation::eSBApproved, 0.5, 0, CRect(0, 0, 190, 50), -1, nullptr},
        {CStampAnnotation::eSBApproved, 1, 90, CRect(0, 0, 100, 40), -1, "0 1 -1 0 40 0"},
        {CStampAnnotation::eSBApproved, 1, 180, CRect(0, 0, 100, 40), -1, "-1 0 0 -1 100 40"},
        {CStampAnnotation::eSBApproved, 1, 270, CRect(0, 0, 100, 40), -1, "0 -1 1 0 0 100"},
        {CStampAnnotation::eSBFinal, 1, 0, CRect(0, 0, 100, 40), -1, nullptr},
        {CStampAnnotation::eSBVoid, 1, 0, CRect(0, 0, 100, 40), -1, nullptr},
        {CStampAnnotation::eSBVoid, 1, 0, CRect(10, 10, 50, 30), 7, nullptr},
    };
    std::vector<CObjectPtr> forms;
    for (SCase const& c : cases) {
        CStampAnnotation* const pStamp = AddStamp(*doc, 1, c.rect, c.nRow);
        ASSERT_NE(pStamp, nullptr);
        pStamp->SetOpacity(c.dOpacity);
        pStamp->SetRotate(c.nRotate);
        ASSERT_TRUE(pStamp->CreateAppearance(eAnnotAPNormal, nullptr, false));
        forms.push_back(Normal(pStamp));
        size_t const i = forms.size() - 1;
        SCOPED_TRACE(i);
        ASSERT_TRUE(RUV::IsObjectAddress(forms[i].get()));
        if (c.nSameAs >= 0) {
            EXPECT_EQ(forms[i].get(), forms[static_cast<size_t>(c.nSameAs)].get());
        }
        for (size_t j = 0; c.nSameAs < 0 && j < i; ++j)
            EXPECT_NE(forms[i].get(), forms[j].get()) << j;
        CObjectPtr const pMatrix = forms[i]->GetEntry("Matrix");
        if (c.szMatrix)
            EXPECT_EQ(Numbers(pMatrix), c.szMatrix);
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pMatrix.get()));
    }
    EXPECT_EQ(doc->GetAppearanceCache().GetCount(), 7);
    ASSERT_NE(doc->GetAppearanceCache().GetEntry("STAMP_7b52acf8c59b4dda1c4437ccd60ac3ec_1.000000_90"), nullptr);
    // The cache holds the opacity wrapper, which draws the box through R0.
    CObjectPtr const pWrapper = forms[2];
    ASSERT_TRUE(pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm")->IsStream());
    EXPECT_EQ(doc->GetAppearanceCache().GetEntry("STAMP_7b52acf8c59b4dda1c4437ccd60ac3ec_0.500000_0"),
              pWrapper.get());
}

// An existing normal appearance is kept: the wrapper's R0 takes a new opacity, an
// appearance without one is wrapped when the opacity drops below 1, and neither the name
// nor the scheme redraws it.
TEST(PdfAnnotationStampAppearance, ExistingAppearanceOnlyGetsOpacity)
{
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CStampAnnotation* const pFaint = AddStamp(*doc, 1, CRect(0, 0, 190, 50), CStampAnnotation::eSBDraft);
    ASSERT_NE(pFaint, nullptr);
    pFaint->SetOpacity(0.5);
    ASSERT_TRUE(pFaint->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pWrapper = Normal(pFaint);
    // The same opacity again: the wrapper stays as it is.
    pFaint->SetPredefinedStampName(CStampAnnotation::eSBVoid);
    ASSERT_TRUE(pFaint->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(Normal(pFaint).get(), pWrapper.get());
    CObjectPtr const pState = pWrapper->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0");
    EXPECT_DOUBLE_EQ(pState->GetEntry("CA")->GetRealValue(), 0.5);
    EXPECT_EQ(doc->GetAppearanceCache().GetCount(), 1);

    // A wrapper that is not shared (one from a file) takes the new opacity in its R0.
    CObjectPtr pInner = pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm");
    CObjectPtr const pOwn = MakeAS(doc->GetFile(), pInner, 0.5);
    pFaint->SetAppearance(eAnnotAPNormal, nullptr, pOwn);
    pFaint->SetOpacity(0.25);
    ASSERT_TRUE(pFaint->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(Normal(pFaint).get(), pOwn.get());
    CObjectPtr const pOwnState = pOwn->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0");
    EXPECT_DOUBLE_EQ(pOwnState->GetEntry("CA")->GetRealValue(), 0.25);
    EXPECT_DOUBLE_EQ(pOwnState->GetEntry("ca")->GetRealValue(), 0.25);

    // The cached wrapper is drawn by every turned stamp of that look: a stamp that changes
    // its opacity gets a wrapper of its own with its Matrix, the shared one keeps 0.5.
    CStampAnnotation* const pFirst = AddStamp(*doc, 1, CRect(0, 0, 100, 40), CStampAnnotation::eSBDraft);
    CStampAnnotation* const pSecond = AddStamp(*doc, 1, CRect(0, 0, 100, 40), CStampAnnotation::eSBDraft);
    ASSERT_TRUE(pFirst && pSecond);
    for (CStampAnnotation* p : {pFirst, pSecond}) {
        p->SetOpacity(0.5);
        p->SetRotate(90);
        ASSERT_TRUE(p->CreateAppearance(eAnnotAPNormal, nullptr, false));
    }
    CObjectPtr const pShared = Normal(pFirst);
    ASSERT_EQ(Normal(pSecond).get(), pShared.get());
    pSecond->SetOpacity(0.25);
    ASSERT_TRUE(pSecond->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pMine = Normal(pSecond);
    EXPECT_NE(pMine.get(), pShared.get());
    EXPECT_DOUBLE_EQ(pShared->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0")->GetEntry("CA")->GetRealValue(),
                     0.5);
    EXPECT_DOUBLE_EQ(pMine->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0")->GetEntry("CA")->GetRealValue(),
                     0.25);
    EXPECT_EQ(pMine->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get(),
              pShared->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get());
    EXPECT_EQ(Numbers(pMine->GetEntry("Matrix")), "0 1 -1 0 40 0");
    EXPECT_EQ(Normal(pFirst).get(), pShared.get());

    CStampAnnotation* const pOpaque = AddStamp(*doc, 1, CRect(0, 0, 190, 50), CStampAnnotation::eSBFinal);
    ASSERT_NE(pOpaque, nullptr);
    ASSERT_TRUE(pOpaque->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pForm = Normal(pOpaque);
    // Opaque again: nothing to wrap.
    ASSERT_TRUE(pOpaque->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(Normal(pOpaque).get(), pForm.get());
    pOpaque->SetOpacity(0.75);
    ASSERT_TRUE(pOpaque->CreateAppearance(eAnnotAPNormal, "On", false));
    CObjectPtr const pWrapped = pOpaque->GetAppearance(eAnnotAPNormal, "On");
    ASSERT_TRUE(RUV::IsObjectAddress(pWrapped.get()));
    EXPECT_EQ(pWrapped->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get(), pForm.get());
    EXPECT_DOUBLE_EQ(pWrapped->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0")->GetEntry("CA")->GetRealValue(),
                     0.75);
}

namespace {

// Whether the stream is one of the document's cached ones.
bool InCache(PDF::CDocument& document, CObjectPtr const& pStream)
{
    RUV::CIObjectMap<char*> const& cache = document.GetAppearanceCache();
    for (int i = cache.GetBegin(); i != cache.GetEnd(); i = cache.GetNext(i))
        if (dynamic_cast<PDF::CObject*>(cache.GetValue(i)) == pStream.get())
            return true;
    return false;
}

} // namespace

// Turning a stamp whose appearance is a cached stream leaves that stream, its cache entry
// and the other stamps drawing it alone. A predefined stamp showing its own look takes
// the cached look of the new rotation (and back); any other stamp turns a copy of its
// own: same entries, Resources and data, an opacity wrapper's R0 its own. New stamps of
// the old rotation still get the old stream.
TEST(PdfAnnotationStampAppearance, TurningASharedStreamGivesTheStampItsOwn)
{
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    RUV::CIObjectMap<char*>& cache = doc->GetAppearanceCache();
    char const* const szKey0 = "STAMP_7b52acf8c59b4dda1c4437ccd60ac3ec_1.000000_0";
    char const* const szKey90 = "STAMP_7b52acf8c59b4dda1c4437ccd60ac3ec_1.000000_90";
    CRect const rect(0, 0, 100, 40);

    // Predefined: the look of the new rotation, found or made under its key.
    CStampAnnotation* const pStill = AddStamp(*doc, 1, rect, CStampAnnotation::eSBApproved);
    CStampAnnotation* const pTurned = AddStamp(*doc, 1, rect, CStampAnnotation::eSBApproved);
    ASSERT_TRUE(pStill && pTurned);
    ASSERT_TRUE(pStill->CreateAppearance(eAnnotAPNormal, nullptr, false));
    ASSERT_TRUE(pTurned->CreateAppearance(eAnnotAPNormal, nullptr, false));
    CObjectPtr const pUpright = Normal(pStill);
    ASSERT_EQ(Normal(pTurned).get(), pUpright.get());
    pTurned->SetRotate(90);
    EXPECT_EQ(pTurned->GetRotate(), 90);
    EXPECT_EQ(Normal(pStill).get(), pUpright.get());
    EXPECT_FALSE(RUV::IsObjectAddress(pUpright->GetEntry("Matrix").get()));
    EXPECT_EQ(cache.GetEntry(szKey0), pUpright.get());
    CObjectPtr const pQuarter = Normal(pTurned);
    ASSERT_TRUE(RUV::IsObjectAddress(pQuarter.get()));
    EXPECT_EQ(cache.GetEntry(szKey90), pQuarter.get());
    EXPECT_EQ(Numbers(pQuarter->GetEntry("Matrix")), "0 1 -1 0 40 0");
    EXPECT_TRUE(pTurned->IsModified());
    // New stamps of either rotation get the stream of their key.
    CStampAnnotation* const pNewUpright = AddStamp(*doc, 1, rect, CStampAnnotation::eSBApproved);
    CStampAnnotation* const pNewQuarter = AddStamp(*doc, 1, rect, CStampAnnotation::eSBApproved);
    ASSERT_TRUE(pNewUpright && pNewQuarter);
    ASSERT_TRUE(pNewUpright->CreateAppearance(eAnnotAPNormal, nullptr, false));
    pNewQuarter->SetRotate(90);
    ASSERT_TRUE(pNewQuarter->CreateAppearance(eAnnotAPNormal, nullptr, false));
    EXPECT_EQ(Normal(pNewUpright).get(), pUpright.get());
    EXPECT_EQ(Normal(pNewQuarter).get(), pQuarter.get());
    // Turned back: the upright stream again, the quarter turn's untouched.
    pTurned->SetRotate(0);
    EXPECT_EQ(Normal(pTurned).get(), pUpright.get());
    EXPECT_FALSE(RUV::IsObjectAddress(pUpright->GetEntry("Matrix").get()));
    EXPECT_EQ(Numbers(pQuarter->GetEntry("Matrix")), "0 1 -1 0 40 0");
    EXPECT_EQ(cache.GetCount(), 2);

    // Custom text: a copy of the stream, turned.
    CStampAnnotation* const pPaid = AddStamp(*doc, 1, rect);
    CStampAnnotation* const pPaidTurned = AddStamp(*doc, 1, rect);
    ASSERT_TRUE(pPaid && pPaidTurned);
    for (CStampAnnotation* p : {pPaid, pPaidTurned})
        ASSERT_TRUE(p->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u"PAID"), CStampAnnotation::eStampColorRed,
                                                   nullptr, 0));
    CObjectPtr const pPaidForm = Normal(pPaid);
    ASSERT_EQ(Normal(pPaidTurned).get(), pPaidForm.get());
    pPaidTurned->SetRotate(270);
    CObjectPtr const pCopy = Normal(pPaidTurned);
    ASSERT_TRUE(RUV::IsObjectAddress(pCopy.get()));
    EXPECT_NE(pCopy.get(), pPaidForm.get());
    EXPECT_FALSE(InCache(*doc, pCopy));
    EXPECT_TRUE(InCache(*doc, pPaidForm));
    EXPECT_EQ(Normal(pPaid).get(), pPaidForm.get());
    EXPECT_FALSE(RUV::IsObjectAddress(pPaidForm->GetEntry("Matrix").get()));
    EXPECT_EQ(Numbers(pCopy->GetEntry("Matrix")), "0 -1 1 0 0 0");
    EXPECT_EQ(pCopy->GetEntry("Resources").get(), pPaidForm->GetEntry("Resources").get());
    EXPECT_EQ(pCopy->GetEntry("Group").get(), pPaidForm->GetEntry("Group").get());
    EXPECT_EQ(Numbers(pCopy->GetEntry("BBox")), Numbers(pPaidForm->GetEntry("BBox")));
    EXPECT_TRUE(pCopy->GetEntry("Filter")->NameIs("FlateDecode"));
    EXPECT_EQ(Decoded(pCopy), Decoded(pPaidForm));
    EXPECT_NE(Decoded(pCopy).find("[(PAID)] TJ"), std::string::npos) << Decoded(pCopy);
    EXPECT_EQ(cache.GetCount(), 3);
    CStampAnnotation* const pNewPaid = AddStamp(*doc, 1, rect);
    ASSERT_NE(pNewPaid, nullptr);
    ASSERT_TRUE(pNewPaid->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u"PAID"), CStampAnnotation::eStampColorRed,
                                                      nullptr, 0));
    EXPECT_EQ(Normal(pNewPaid).get(), pPaidForm.get());
    // The copy is the stamp's own: further turns edit it.
    pPaidTurned->SetRotate(0);
    EXPECT_EQ(Normal(pPaidTurned).get(), pCopy.get());
    EXPECT_FALSE(RUV::IsObjectAddress(pCopy->GetEntry("Matrix").get()));

    // A predefined stamp showing another row's look is copied too.
    CStampAnnotation* const pVoid = AddStamp(*doc, 1, rect, CStampAnnotation::eSBVoid);
    CStampAnnotation* const pOther = AddStamp(*doc, 1, rect, CStampAnnotation::eSBApproved);
    ASSERT_TRUE(pVoid && pOther);
    ASSERT_TRUE(pVoid->CreateAppearance(eAnnotAPNormal, nullptr, false));
    ASSERT_TRUE(pOther->CreateStampAppearancePredefined(eAnnotAPNormal, CStampAnnotation::eSBVoid, nullptr));
    CObjectPtr const pVoidForm = Normal(pVoid);
    ASSERT_EQ(Normal(pOther).get(), pVoidForm.get());
    pOther->SetRotate(180);
    EXPECT_NE(Normal(pOther).get(), pVoidForm.get());
    EXPECT_EQ(Decoded(Normal(pOther)), Decoded(pVoidForm));
    EXPECT_EQ(Numbers(Normal(pOther)->GetEntry("Matrix")), "-1 0 0 -1 0 0");
    EXPECT_FALSE(RUV::IsObjectAddress(pVoidForm->GetEntry("Matrix").get()));

    // An opacity wrapper: the copy draws the same inner form through an R0 of its own, so a
    // later opacity leaves the shared wrapper's alone.
    CStampAnnotation* const pFaint = AddStamp(*doc, 1, rect);
    CStampAnnotation* const pFaintTurned = AddStamp(*doc, 1, rect);
    ASSERT_TRUE(pFaint && pFaintTurned);
    for (CStampAnnotation* p : {pFaint, pFaintTurned}) {
        p->SetOpacity(0.5);
        ASSERT_TRUE(p->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u"PAID"), CStampAnnotation::eStampColorRed,
                                                   nullptr, 0));
    }
    CObjectPtr const pWrapper = Normal(pFaint);
    ASSERT_EQ(Normal(pFaintTurned).get(), pWrapper.get());
    pFaintTurned->SetRotate(90);
    CObjectPtr const pOwn = Normal(pFaintTurned);
    ASSERT_NE(pOwn.get(), pWrapper.get());
    EXPECT_EQ(Numbers(pOwn->GetEntry("Matrix")), "0 1 -1 0 0 0");
    EXPECT_FALSE(RUV::IsObjectAddress(pWrapper->GetEntry("Matrix").get()));
    CObjectPtr const pSharedState = pWrapper->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0");
    CObjectPtr const pOwnState = pOwn->GetEntry("Resources")->GetEntry("ExtGState")->GetEntry("R0");
    ASSERT_TRUE(pOwnState->IsDictionary());
    EXPECT_NE(pOwnState.get(), pSharedState.get());
    EXPECT_EQ(pOwn->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get(),
              pWrapper->GetEntry("Resources")->GetEntry("XObject")->GetEntry("MWFOForm").get());
    pFaintTurned->SetOpacity(0.25);
    ASSERT_TRUE(pFaintTurned->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u"PAID"),
                                                          CStampAnnotation::eStampColorRed, nullptr, 0));
    EXPECT_EQ(Normal(pFaintTurned).get(), pOwn.get());
    EXPECT_DOUBLE_EQ(pOwnState->GetEntry("CA")->GetRealValue(), 0.25);
    EXPECT_DOUBLE_EQ(pSharedState->GetEntry("CA")->GetRealValue(), 0.5);
    EXPECT_DOUBLE_EQ(pSharedState->GetEntry("ca")->GetRealValue(), 0.5);
}

// An empty text draws the box alone, 22 wide; its key holds the scheme, so an empty red
// and an empty green stamp of one document get their own streams (and border colours).
TEST(PdfAnnotationStampAppearance, EmptyTextKeepsTheScheme)
{
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CStampAnnotation* const pGreen = AddStamp(*doc, 1, CRect(0, 0, 22, 50));
    CStampAnnotation* const pRed = AddStamp(*doc, 1, CRect(0, 0, 22, 50));
    ASSERT_TRUE(pGreen && pRed);
    ASSERT_TRUE(pGreen->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u""), CStampAnnotation::eStampColorGreen,
                                                    nullptr, 0));
    ASSERT_TRUE(pRed->CreateStampAppearanceCustom(eAnnotAPNormal, nullptr, CStampAnnotation::eStampColorRed, nullptr, 0));
    CObjectPtr const pGreenForm = Normal(pGreen);
    CObjectPtr const pRedForm = Normal(pRed);
    ASSERT_TRUE(RUV::IsObjectAddress(pGreenForm.get()) && RUV::IsObjectAddress(pRedForm.get()));
    EXPECT_NE(pGreenForm.get(), pRedForm.get());
    EXPECT_EQ(Numbers(pGreenForm->GetEntry("BBox")), "0 0 22 50");
    EXPECT_NE(Decoded(pGreenForm).find("0.16078 0.25882 0.07059 RG"), std::string::npos);
    EXPECT_NE(Decoded(pRedForm).find("0.56862 0.05882 0.01961 RG"), std::string::npos);
    EXPECT_EQ(Decoded(pGreenForm).find("TJ"), std::string::npos);
    EXPECT_NE(doc->GetAppearanceCache().GetEntry("STAMP_9a24699e5f0962804796fbcf62a70029_1.000000_0"), nullptr);
    EXPECT_NE(doc->GetAppearanceCache().GetEntry("STAMP_c18a055a29eff530ea11a01e04863938_1.000000_0"), nullptr);
}

// A huge opacity from a file: the whole key is kept, so stamps turned 0 and 90 get their
// own streams with their own Matrix.
TEST(PdfAnnotationStampAppearance, HugeOpacityKeepsTheRotationInTheKey)
{
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    std::vector<CObjectPtr> forms;
    for (int nRotate : {0, 90}) {
        CStampAnnotation* const pStamp = AddStamp(*doc, 1, CRect(0, 0, 100, 40), CStampAnnotation::eSBSold);
        ASSERT_NE(pStamp, nullptr);
        pStamp->SetOpacity(1e20);
        pStamp->SetRotate(nRotate);
        ASSERT_TRUE(pStamp->CreateAppearance(eAnnotAPNormal, nullptr, false));
        forms.push_back(Normal(pStamp));
    }
    ASSERT_TRUE(RUV::IsObjectAddress(forms[0].get()) && RUV::IsObjectAddress(forms[1].get()));
    EXPECT_NE(forms[0].get(), forms[1].get());
    EXPECT_FALSE(RUV::IsObjectAddress(forms[0]->GetEntry("Matrix").get()));
    EXPECT_EQ(Numbers(forms[1]->GetEntry("Matrix")), "0 1 -1 0 40 0");
    int nLong = 0;
    RUV::CIObjectMap<char*> const& cache = doc->GetAppearanceCache();
    for (int i = cache.GetBegin(); i != cache.GetEnd(); i = cache.GetNext(i)) {
        std::string const key = cache.GetKey(i);
        nLong += key.size() > 63;
        EXPECT_TRUE(key.ends_with(".000000_0") || key.ends_with(".000000_90")) << key;
    }
    EXPECT_EQ(nLong, 2);
}

// Schemes outside 0 to 2 and rows outside 0 to 17 answer false and make nothing; 127 is
// the custom stamp, which CreateAppearance leaves without an appearance.
TEST(PdfAnnotationStampAppearance, RefusedSchemesAndRows)
{
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    CStampDocument doc;
    ASSERT_TRUE(doc.IsOpen());
    CStampAnnotation* const pStamp = AddStamp(*doc, 1, CRect(0, 0, 100, 40));
    ASSERT_NE(pStamp, nullptr);
    EXPECT_FALSE(pStamp->CreateAppearance(eAnnotAPNormal, nullptr, false));
    for (int nScheme : {-1, 3, 1000, INT32_MIN})
        EXPECT_FALSE(pStamp->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u"X"),
                                                         static_cast<CStampAnnotation::TStampColor>(nScheme), nullptr,
                                                         0))
            << nScheme;
    for (int nRow : {-1, 18, 126, 127, 128, INT32_MAX})
        EXPECT_FALSE(pStamp->CreateStampAppearancePredefined(
            eAnnotAPNormal, static_cast<CStampAnnotation::TPredefinedName>(nRow), nullptr))
            << nRow;
    EXPECT_FALSE(RUV::IsObjectAddress(Normal(pStamp).get()));
    EXPECT_EQ(doc->GetAppearanceCache().GetCount(), 0);
    EXPECT_EQ(log.Count("colour scheme"), 4);
    EXPECT_EQ(log.Count("rows 0 to 17"), 5);
    // Another row than the stamp's own draws that row.
    EXPECT_TRUE(pStamp->CreateStampAppearancePredefined(eAnnotAPNormal, CStampAnnotation::eSBTopSecret, nullptr));
    EXPECT_NE(Decoded(Normal(pStamp)).find("(TOP SECRET)"), std::string::npos);
    // Without a document nothing is made.
    CStampAnnotation loose;
    loose.SetPredefinedStampName(CStampAnnotation::eSBVoid);
    EXPECT_FALSE(loose.CreateAppearance(eAnnotAPNormal, nullptr, false));
}

// PDF/A-1, claimed by the document or asked of the file's validation: no Group and no
// ExtGState, and the content selects no graphics state. A creator of another level puts a
// transparency group on the page and embeds the nearest installed font when there is one.
TEST(PdfAnnotationStampAppearance, ComplianceDecidesTransparencyAndFont)
{
    struct SCase {
        bool bCreator;
        TPDFCompliance document;
        TPDFCompliance validate;
        bool bTransparency;
    };
    SCase const cases[] = {
        {false, ePDFA1b, 0, false}, {false, 0, ePDFA1a, false}, {true, ePDFA1b, 0, false},
        {false, ePDFA2b, 0, true},  {true, ePDF17, 0, true},    {true, ePDFA2u, 0, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(std::to_string(c.document) + " " + std::to_string(c.validate) + " " + (c.bCreator ? "creator" : ""));
        CStampDocument doc(c.bCreator);
        ASSERT_TRUE(doc.IsOpen());
        if (c.document)
            doc->SetCompliance(c.document);
        if (c.validate)
            doc->GetFile()->SetValidateCompliance(c.validate, false);
        CStampAnnotation* const pStamp = AddStamp(*doc, 1, CRect(0, 0, 190, 50), CStampAnnotation::eSBApproved);
        ASSERT_NE(pStamp, nullptr);
        ASSERT_TRUE(pStamp->CreateAppearance(eAnnotAPNormal, nullptr, false));
        CObjectPtr const pForm = Normal(pStamp);
        EXPECT_EQ(RUV::IsObjectAddress(pForm->GetEntry("Group").get()), c.bTransparency);
        EXPECT_EQ(RUV::IsObjectAddress(pForm->GetEntry("Resources")->GetEntry("ExtGState").get()), c.bTransparency);
        EXPECT_EQ(Decoded(pForm).find(" gs") != std::string::npos, c.bTransparency);
        EXPECT_TRUE(pForm->GetEntry("Resources")->GetEntry("Pattern")->GetEntry("P0")->IsDictionary());
        CObjectPtr const pPage(doc->GetPage(1));
        CObjectPtr const pPageGroup = pPage->GetEntry("Group");
        EXPECT_EQ(RUV::IsObjectAddress(pPageGroup.get()), c.bCreator && c.bTransparency);
        if (c.bCreator && c.bTransparency) {
            EXPECT_TRUE(pPageGroup->GetEntry("S")->NameIs("Transparency"));
            EXPECT_TRUE(pPageGroup->GetEntry("Type")->NameIs("Group"));
            EXPECT_TRUE(RUV::IsObjectAddress(pPageGroup->GetEntry("CS").get()));
        }
        CObjectPtr const pFonts = pForm->GetEntry("Resources")->GetEntry("Font");
        CObjectPtr const pFont = pFonts->GetValue(pFonts->GetBegin());
        bool const bEmbedded =
            c.bCreator && CCompliance(c.document).IsPDFA() &&
            CLibrary::GetInstance()->GetInstalledFontCollection()->GetNearestStandardFont(g_nHelveticaBoldOblique);
        if (bEmbedded) {
            EXPECT_TRUE(pFont->GetEntry("Subtype")->NameIs("Type0"));
            EXPECT_TRUE(pFont->GetEntry("Encoding")->NameIs("Identity-H"));
        } else {
            EXPECT_TRUE(pFont->GetEntry("BaseFont")->NameIs("Helvetica-BoldOblique"));
            EXPECT_TRUE(pFont->GetEntry("Encoding")->NameIs("WinAnsiEncoding"));
        }
    }
}

namespace {

bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("pdftotext") && vorlex_test::HaveTool("pdftoppm") &&
           vorlex_test::HaveTool("mutool");
}

// The RGB of a pixel.
struct SRgb {
    int r, g, b;
};

SRgb Pixel(annotdrawtest::SImage const& image, int x, int y)
{
    size_t const i = (static_cast<size_t>(y) * static_cast<size_t>(image.nWidth) + static_cast<size_t>(x)) * 3;
    return {static_cast<unsigned char>(image.pixels[i]), static_cast<unsigned char>(image.pixels[i + 1]),
            static_cast<unsigned char>(image.pixels[i + 2])};
}

// The colour as 0 to 255, seen through the opacity over white.
SRgb Expected(CColor const& color, double dAlpha = 1)
{
    auto const channel = [dAlpha](double d) { return static_cast<int>(std::lround((d * dAlpha + 1 - dAlpha) * 255)); };
    return {channel(color.m_aComponents[0]), channel(color.m_aComponents[1]), channel(color.m_aComponents[2])};
}

bool Near(SRgb const& a, SRgb const& b, int nTolerance)
{
    return std::abs(a.r - b.r) <= nTolerance && std::abs(a.g - b.g) <= nTolerance && std::abs(a.b - b.b) <= nTolerance;
}

std::string Text(SRgb const& c)
{
    return std::to_string(c.r) + " " + std::to_string(c.g) + " " + std::to_string(c.b);
}

// Pixels of the rectangle (page space, page 792 high, 72 dpi) near the colour.
int CountNear(annotdrawtest::SImage const& image, CRect const& rect, SRgb const& colour, int nTolerance)
{
    int n = 0;
    for (int y = static_cast<int>(792 - rect.top); y < static_cast<int>(792 - rect.bottom); ++y)
        for (int x = static_cast<int>(rect.left); x < static_cast<int>(rect.right); ++x)
            n += Near(Pixel(image, x, y), colour, nTolerance);
    return n;
}

} // namespace

// Every predefined stamp on a page of its own, flattened into the page content by qpdf:
// pdftotext reads each stamp's English text there.
TEST(PdfAnnotationStampAppearance, FlattenedStampsReadTheirTexts)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftotext, pdftoppm or mutool missing";
    std::string const dir = vorlex_test::NewScratchFolder("stampflatten");
    std::string const path = dir + "/stamps.pdf";
    {
        CStampDocument doc(false, CStampAnnotation::c_nPredefinedStamps, path);
        ASSERT_TRUE(doc.IsOpen());
        for (int row = 0; row < CStampAnnotation::c_nPredefinedStamps; ++row) {
            CStampAnnotation* const pStamp = AddStamp(*doc, row + 1, CRect(100, 600, 400, 650), row);
            ASSERT_NE(pStamp, nullptr);
            ASSERT_TRUE(pStamp->CreateAppearance(eAnnotAPNormal, nullptr, false)) << row;
            ASSERT_TRUE(pStamp->Store(&*doc));
        }
        ASSERT_TRUE(doc.Close()) << doc.Handler().Dump();
    }
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string const flat = dir + "/flat.pdf";
    ASSERT_EQ(pdfdoctest::Status("qpdf --flatten-annotations=all " + ShellQuote(path) + " " + ShellQuote(flat), &out), 0)
        << out;
    // No annotation is left to draw it: the text is in the page content now.
    std::string const pages = RunCommand("qpdf --json --json-key=pages " + ShellQuote(flat) + " 2>&1");
    EXPECT_EQ(pages.find("annotations\": [\n"), std::string::npos) << pages.substr(0, 2000);
    for (int row = 0; row < CStampAnnotation::c_nPredefinedStamps; ++row) {
        std::string text = RunCommand("pdftotext -f " + std::to_string(row + 1) + " -l " + std::to_string(row + 1) +
                                      " " + ShellQuote(flat) + " - 2>&1");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f'))
            text.pop_back();
        std::string expected;
        for (unsigned short const* p = CStampAnnotation::m_aPredefinedStampTextsEn[row]; *p; ++p)
            expected += static_cast<char>(*p);
        EXPECT_EQ(text, expected) << row;
    }
}

// Stamps whose rectangle is their box (drawn at scale 1) rendered by poppler at 72 dpi:
// the bottom border line, one pixel row, is the scheme's border colour (through the
// box's 0.85 opacity unless PDF/A-1), the text pixels are its text colour, and an empty
// red stamp and an empty green one show their own borders.
TEST(PdfAnnotationStampAppearance, RenderedColours)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftotext, pdftoppm or mutool missing";
    std::string const dir = vorlex_test::NewScratchFolder("stampcolours");
    struct SStamp {
        int nRow; // 127: an empty text in the scheme
        int nScheme;
        double x, y;
    };
    SStamp const stamps[] = {
        {CStampAnnotation::eSBApproved, 0, 50, 700.5},  {CStampAnnotation::eSBVoid, 1, 300, 700.5},
        {CStampAnnotation::eSBDraft, 2, 50, 600.5},     {CStampAnnotation::eSBCustom, 0, 300, 600.5},
        {CStampAnnotation::eSBCustom, 1, 400, 600.5},
    };
    for (bool const bPdfA1 : {false, true}) {
        SCOPED_TRACE(bPdfA1 ? "PDF/A-1" : "plain");
        std::string const path = dir + (bPdfA1 ? "/pdfa1.pdf" : "/plain.pdf");
        std::vector<CRect> rects;
        {
            CStampDocument doc(false, 1, path);
            ASSERT_TRUE(doc.IsOpen());
            if (bPdfA1)
                doc->SetCompliance(ePDFA1b);
            for (SStamp const& s : stamps) {
                std::u16string text;
                if (s.nRow != CStampAnnotation::eSBCustom)
                    text = reinterpret_cast<char16_t const*>(CStampAnnotation::m_aPredefinedStampTextsEn[s.nRow]);
                double const W = CStampAnnotation::GetAspectRatio(&*doc, Units(text)) * 50;
                CRect const rect(s.x, s.y, s.x + W, s.y + 50);
                CStampAnnotation* const pStamp = AddStamp(*doc, 1, rect);
                ASSERT_NE(pStamp, nullptr);
                ASSERT_TRUE(pStamp->CreateStampAppearanceCustom(
                    eAnnotAPNormal, Units(text), static_cast<CStampAnnotation::TStampColor>(s.nScheme), nullptr, 0));
                ASSERT_TRUE(pStamp->Store(&*doc));
                rects.push_back(rect);
            }
            ASSERT_TRUE(doc.Close()) << doc.Handler().Dump();
        }
        RunCommand("pdftoppm -r 72 -singlefile " + ShellQuote(path) + " " + ShellQuote(path + "-poppler"));
        annotdrawtest::SImage const image = annotdrawtest::ReadPpm(path + "-poppler.ppm");
        ASSERT_EQ(image.nWidth, 612);
        ASSERT_EQ(image.nHeight, 792);
        for (size_t i = 0; i < std::size(stamps); ++i) {
            SCOPED_TRACE(i);
            CColor const* const colours = CStampAnnotation::g_aStampColors[stamps[i].nScheme];
            CRect const& rect = rects[i];
            // The bottom line runs from x 10 to W - 10 at y 3 of the box: page row 792 - (y + 4).
            int const nRow = static_cast<int>(792 - (rect.bottom + 3.5));
            SRgb const border = Expected(colours[2], bPdfA1 ? 1 : 0.85);
            int nBorder = 0;
            for (int x = static_cast<int>(rect.left) + 12; x < static_cast<int>(rect.right) - 12; ++x)
                nBorder += Near(Pixel(image, x, nRow), border, 24);
            EXPECT_GE(nBorder, static_cast<int>(rect.right - rect.left) - 26)
                << Text(Pixel(image, static_cast<int>(rect.left) + 11, nRow)) << " for " << Text(border);
            if (stamps[i].nRow != CStampAnnotation::eSBCustom) {
                EXPECT_GE(CountNear(image, rect, Expected(colours[3]), 12), 40);
            }
        }
        // The two empty stamps: each has its own border colour, not the other's.
        for (size_t i : {size_t(3), size_t(4)}) {
            int const nRow = static_cast<int>(792 - (rects[i].bottom + 3.5));
            SRgb const mine = Expected(CStampAnnotation::g_aStampColors[stamps[i].nScheme][2], bPdfA1 ? 1 : 0.85);
            SRgb const other = Expected(CStampAnnotation::g_aStampColors[stamps[7 - i].nScheme][2], bPdfA1 ? 1 : 0.85);
            SRgb const seen = Pixel(image, static_cast<int>(rects[i].left) + 11, nRow);
            EXPECT_TRUE(Near(seen, mine, 24)) << Text(seen);
            EXPECT_FALSE(Near(seen, other, 24)) << Text(seen);
        }
        // PDF/A-1: nothing in the file is a transparency group or a graphics state.
        std::string const json = RunCommand("qpdf --json " + ShellQuote(path) + " 2>&1");
        EXPECT_EQ(json.find("\"/Group\""), bPdfA1 ? std::string::npos : json.find("\"/Group\"")) << path;
        EXPECT_EQ(json.find("\"/ExtGState\"") == std::string::npos, bPdfA1);
        EXPECT_EQ(json.find("\"/Group\"") == std::string::npos, bPdfA1);
    }
}

// Tall stamps (50 by 190) of two shared looks, one of each turned by a quarter, rendered by
// mupdf: the upright ones squash their box into the rectangle, the gradient's light end
// at the left; the turned ones stand their box up, the light end at the bottom. A stamp
// added after the turn is upright again. qpdf checks the file with the copied stream.
TEST(PdfAnnotationStampAppearance, TurnedSharedStampsRenderTurned)
{
    if (!HavePeers())
        GTEST_SKIP() << "qpdf, pdftotext, pdftoppm or mutool missing";
    std::string const dir = vorlex_test::NewScratchFolder("stampturned");
    std::string const path = dir + "/turned.pdf";
    struct SStamp {
        bool bCustom; // PAID in red, else the predefined APPROVED
        double x;
        bool bTurned;
    };
    SStamp const stamps[] = {{false, 50, false}, {false, 150, true}, {true, 250, false},
                             {true, 350, true},  {false, 450, false}};
    {
        CStampDocument doc(false, 1, path);
        ASSERT_TRUE(doc.IsOpen());
        std::vector<CStampAnnotation*> made;
        for (SStamp const& s : stamps) {
            CStampAnnotation* const pStamp = AddStamp(*doc, 1, CRect(s.x, 500, s.x + 50, 690),
                                                      s.bCustom ? CStampAnnotation::eSBCustom
                                                                : CStampAnnotation::eSBApproved);
            ASSERT_NE(pStamp, nullptr);
            made.push_back(pStamp);
        }
        // The first four share two streams before two of them turn; the last comes after.
        for (size_t i = 0; i < std::size(stamps); ++i) {
            if (i == 4)
                for (size_t k = 0; k < 4; ++k)
                    if (stamps[k].bTurned)
                        made[k]->SetRotate(90);
            if (stamps[i].bCustom)
                ASSERT_TRUE(made[i]->CreateStampAppearanceCustom(eAnnotAPNormal, Units(u"PAID"),
                                                                 CStampAnnotation::eStampColorRed, nullptr, 0));
            else
                ASSERT_TRUE(made[i]->CreateAppearance(eAnnotAPNormal, nullptr, false));
        }
        EXPECT_EQ(Normal(made[4]).get(), Normal(made[0]).get());
        for (CStampAnnotation* p : made)
            ASSERT_TRUE(p->Store(&*doc));
        ASSERT_TRUE(doc.Close()) << doc.Handler().Dump();
    }
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    annotdrawtest::SImage const image = annotdrawtest::Mutool(path, 1, dir + "/turned.ppm");
    ASSERT_EQ(image.nWidth, 1224);
    ASSERT_EQ(image.nHeight, 1584);
    // Lightness (sum of the channels) at a point of the page, 144 dpi.
    auto const light = [&image](double x, double y) {
        SRgb const c = Pixel(image, static_cast<int>(2 * x), static_cast<int>(2 * (792 - y)));
        return c.r + c.g + c.b;
    };
    for (size_t i = 0; i < std::size(stamps); ++i) {
        SCOPED_TRACE(i);
        double const x = stamps[i].x;
        // Near the box's bottom edge (box y 8), clear of the text and the border: 10 % and
        // 90 % along the box.
        int nLightEnd = 0, nDarkEnd = 0, nAcross = 0;
        if (stamps[i].bTurned) {
            // The box stands up: box (bx, by) lies at page (x + 50 - by, 500 + 190 * bx / W).
            nLightEnd = light(x + 42, 519);
            nDarkEnd = light(x + 42, 671);
            nAcross = light(x + 8, 519);
        } else {
            // Squashed: box (bx, by) at page (x + 50 * bx / W, 500 + 3.8 * by).
            nLightEnd = light(x + 5, 530);
            nDarkEnd = light(x + 45, 530);
            nAcross = light(x + 5, 660);
        }
        EXPECT_GT(nLightEnd - nDarkEnd, 20) << nLightEnd << " " << nDarkEnd;
        EXPECT_LT(std::abs(nLightEnd - nAcross), 20) << nLightEnd << " " << nAcross;
        EXPECT_LT(nDarkEnd, 700) << "not painted";
    }
}

// Stamps made of an image and of a form render in mupdf as the same objects placed on the
// rectangles by page content (the fixture's reference page); anything else answers false.
TEST(PdfAnnotationStampAppearance, ObjectStampsMatchThePlacedObjects)
{
    if (!HavePeers() || !annotdrawtest::HavePython("pikepdf"))
        GTEST_SKIP() << "qpdf, mutool, poppler or pikepdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("stampobjects");
    annotdrawtest::MakeFixture("pdfannotation_stampappearance_fixtures.py", dir);
    std::string const path = dir + "/ours.pdf";
    vorlex_test::WriteFile(path, vorlex_test::ReadFile(dir + "/base.pdf"));
    {
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        CObjectPtr const pPage(document.GetPage(1));
        CObjectPtr const pXObjects = pPage->GetEntry("Resources")->GetEntry("XObject");
        int const nImage = pXObjects->GetEntry("Im0")->GetObjNumber();
        int const nForm = pXObjects->GetEntry("Fm0")->GetObjNumber();
        int const nContents = pPage->GetEntry("Contents")->GetObjNumber();
        int const nPage = pPage->GetObjNumber();
        ASSERT_GT(nImage, 0);
        ASSERT_GT(nForm, 0);
        struct SCase {
            int nObject;
            CRect rect;
            bool bMade;
        };
        SCase const cases[] = {
            {nImage, CRect(100, 300, 300, 400), true}, {nForm, CRect(100, 500, 300, 600), true},
            {nPage, CRect(0, 0, 10, 10), false},       {nContents, CRect(0, 0, 10, 10), false},
            {9999, CRect(0, 0, 10, 10), false},
        };
        PDF::CPage page = document.GetPage(1);
        for (SCase const& c : cases) {
            CStampAnnotation* const pStamp = AddStamp(document, 1, c.rect);
            ASSERT_NE(pStamp, nullptr);
            EXPECT_EQ(pStamp->CreateStampAppearanceCustom(eAnnotAPNormal, nullptr, CStampAnnotation::eStampColorBlue,
                                                          nullptr, c.nObject),
                      c.bMade)
                << c.nObject;
            CObjectPtr const pForm = Normal(pStamp);
            EXPECT_EQ(RUV::IsObjectAddress(pForm.get()), c.bMade);
            if (c.bMade) {
                EXPECT_EQ(Numbers(pForm->GetEntry("BBox")), "0 0 200 100");
                ASSERT_TRUE(pStamp->Store(&document));
            } else {
                ASSERT_TRUE(page.DeleteAnnot(pStamp));
            }
        }
        EXPECT_EQ(log.Count("neither an image nor a form"), 3);
        document.SetModified();
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    annotdrawtest::SImage const ours = annotdrawtest::Mutool(path, 1, dir + "/ours.ppm");
    annotdrawtest::SImage const placed = annotdrawtest::Mutool(dir + "/placed.pdf", 1, dir + "/placed.ppm");
    ASSERT_GT(ours.nWidth, 0);
    ASSERT_EQ(ours.nWidth, placed.nWidth);
    ASSERT_EQ(ours.nHeight, placed.nHeight);
    long nDiffer = 0, nPainted = 0;
    for (int y = 0; y < ours.nHeight; ++y)
        for (int x = 0; x < ours.nWidth; ++x) {
            nPainted += placed.Painted(x, y);
            nDiffer += !Near(Pixel(ours, x, y), Pixel(placed, x, y), 24);
        }
    EXPECT_GT(nPainted, 100000);
    EXPECT_LE(nDiffer, nPainted / 100) << nDiffer << " of " << nPainted;
}
