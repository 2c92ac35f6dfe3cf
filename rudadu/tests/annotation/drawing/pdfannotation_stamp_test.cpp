// Stamps: the tables of predefined stamps and colour schemes, the classification of names
// by their endings, the colour setters (and their refusal of unknown rows and schemes),
// quarter-turn rotation with its appearance matrix, Transform, and Load and Store, judged
// on stamps mupdf made and read back by mupdf and qpdf.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfpageobject.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include "annotation/drawing/pdfannotation_drawing_testutil.h"
#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

using namespace PDF;
using annotdrawtest::CScratch;
using pdfdoctest::Array;
using pdfdoctest::Int;
using pdfdoctest::Name;
using vorlex_test::CLogCapture;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;

namespace {

using TRow = CStampAnnotation::TPredefinedName;
using TScheme = CStampAnnotation::TStampColor;

char const* const c_szRotateMessage = "Stamp annotation's rotate must be a multiple of 90.";

std::string Components(CColor const& color)
{
    std::string out;
    for (int i = 0; i < color.m_nCount; ++i) {
        char sz[32];
        std::snprintf(sz, sizeof sz, "%s%.5f", i ? " " : "", color.m_aComponents[i]);
        out += sz;
    }
    return out;
}

std::string Numbers(CObjectPtr const& pArray)
{
    if (!pArray->IsArray())
        return "none";
    std::string out;
    for (int i = 0; i < pArray->GetSize(); ++i)
        out += (i ? " " : "") + annotdrawtest::Number(pArray->GetAt(i)->GetRealValue());
    return out;
}

// A stamp dictionary of the document loaded into a stamp.
RUV::CObjectPtr<CStampAnnotation> Loaded(CScratch& scratch, std::vector<std::pair<char const*, CObjectPtr>> entries)
{
    CObjectPtr const pDictionary = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pDictionary->AddEntry("Type", Name("Annot"));
    pDictionary->AddEntry("Subtype", Name("Stamp"));
    pDictionary->AddEntry("Rect", Array({Int(10), Int(10), Int(110), Int(50)}));
    for (auto const& entry : entries)
        pDictionary->AddEntry(entry.first, entry.second);
    InstallAnnotationClasses();
    RUV::CObjectPtr<CStampAnnotation> const p(
        dynamic_cast<CStampAnnotation*>(CAnnotation::Create(pDictionary.get(), &scratch.document)));
    EXPECT_TRUE(p);
    return p;
}

// A form of the document with the matrix given (none for an empty list).
CObjectPtr Form(CScratch& scratch, std::vector<CObjectPtr> const& matrix = {})
{
    CObjectPtr const pForm = scratch.document.GetFile()->CreateObject(0, 0, eObjStmCategoryNone);
    pForm->SetStreamObject(CObjectPtr(new CStreamObject(new RUV::CMemoryStream())));
    pForm->AddEntry("Subtype", Name("Form"));
    pForm->AddEntry("BBox", Array({Int(0), Int(0), Int(100), Int(40)}));
    if (!matrix.empty())
        pForm->AddEntry("Matrix", Array(matrix));
    return pForm;
}

// A new stamp with the rectangle and the marks cleared (stored into its own dictionary).
RUV::CObjectPtr<CStampAnnotation> Fresh(CScratch& scratch)
{
    RUV::CObjectPtr<CStampAnnotation> p = Loaded(scratch, {});
    EXPECT_FALSE(p->IsModified());
    return p;
}

} // namespace

// The tables: every row's name, English text and scheme, and the four colours of each
// scheme, exactly.
TEST(PdfAnnotationStamp, TablesOfStampsAndSchemes)
{
    struct SRow {
        char const* szName;
        char const* szText;
        int nScheme;
    };
    SRow const rows[] = {
        {"SBApproved", "APPROVED", 0},
        {"SBExperimental", "EXPERIMENTAL", 2},
        {"SBNotApproved", "NOT APPROVED", 1},
        {"SBAsIs", "AS IS", 2},
        {"SBExpired", "EXPIRED", 1},
        {"SBNotForPublicRelease", "NOT FOR PUBLIC RELEASE", 2},
        {"SBConfidential", "CONFIDENTIAL", 2},
        {"SBFinal", "FINAL", 0},
        {"SBSold", "SOLD", 0},
        {"SBDepartmental", "DEPARTMENTAL", 2},
        {"SBForComment", "FOR COMMENT", 2},
        {"SBTopSecret", "TOP SECRET", 2},
        {"SBDraft", "DRAFT", 2},
        {"SBForPublicRelease", "FOR PUBLIC RELEASE", 2},
        {"SBCompleted", "COMPLETED", 0},
        {"SBVoid", "VOID", 1},
        {"SBPreliminaryResults", "PRELIMINARY RESULTS", 2},
        {"SBInformationOnly", "INFORMATION ONLY", 2},
    };
    static_assert(std::size(rows) == CStampAnnotation::c_nPredefinedStamps);
    for (int i = 0; i < CStampAnnotation::c_nPredefinedStamps; ++i) {
        EXPECT_STREQ(CStampAnnotation::m_aPredefinedStampNames[i], rows[i].szName) << i;
        EXPECT_EQ(vorlex_test::A(CStampAnnotation::m_aPredefinedStampTextsEn[i]), rows[i].szText) << i;
        EXPECT_EQ(CStampAnnotation::m_aPredefinedStampColors[i], rows[i].nScheme) << i;
    }
    double const colours[3][4][3] = {
        {{0.812, 0.878, 0.776}, {0.949, 0.969, 0.922}, {0.16078, 0.25882, 0.07059}, {0.2549, 0.41568, 0.1098}},
        {{1.0, 0.78, 0.78}, {0.976, 0.922, 0.91}, {0.56862, 0.05882, 0.01961}, {0.56862, 0.05882, 0.01961}},
        {{0.792, 0.812, 0.89}, {0.898, 0.949, 1.0}, {0.16078, 0.2549, 0.41568}, {0.2549, 0.2549, 0.41568}},
    };
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < 4; ++c) {
            CColor const& colour = CStampAnnotation::g_aStampColors[s][c];
            ASSERT_EQ(colour.m_nCount, 3) << s << " " << c;
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(colour.m_aComponents[k], colours[s][c][k]) << s << " " << c << " " << k;
        }
    }
    EXPECT_EQ(vorlex_test::A(CStampAnnotation::m_szFontName), "Helvetica-BoldOblique");
}

TEST(PdfAnnotationStamp, NewStampIsCustomWithoutEntries)
{
    CScratch scratch;
    CStampAnnotation stamp;
    EXPECT_TRUE(stamp.IsStamp());
    EXPECT_TRUE(stamp.IsMarkup());
    EXPECT_EQ(stamp.GetType(), CAnnotation::eAnnotStamp);
    EXPECT_STREQ(stamp.GetSubtype(), "Stamp");
    EXPECT_FALSE(stamp.HasPredefinedName());
    EXPECT_EQ(stamp.GetPredefinedStampName(), CStampAnnotation::eSBCustom);
    EXPECT_STREQ(stamp.GetStampName(), "");
    EXPECT_EQ(stamp.GetPredefinedStampTextEn(), nullptr);
    EXPECT_EQ(stamp.GetRotate(), 0);
    CObjectPtr const pDictionary(stamp.Store(&scratch.document));
    ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get()));
    EXPECT_TRUE(pDictionary->GetEntry("Subtype")->NameIs("Stamp"));
    EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Name").get()));
    EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Rotate").get()));
}

// The endings classify names byte for byte, case-sensitively, the longer of two endings
// with a shared tail first; Store writes the stamp name, else the table name, else none.
TEST(PdfAnnotationStamp, SetStampNameByEndings)
{
    struct SCase {
        char const* szName; // null for a null name
        int nRow;
        char const* szGet;    // GetStampName
        char const* szStored; // written Name, null for none
    };
    SCase const cases[] = {
        {"SBApproved", 0, "SBApproved", "SBApproved"},
        {"Approved", 0, "SBApproved", "SBApproved"},
        {"PreApproved", 0, "SBApproved", "SBApproved"},
        {"NotApproved", 2, "SBNotApproved", "SBNotApproved"},
        {"SBNotApproved", 2, "SBNotApproved", "SBNotApproved"},
        {"SBExperimental", 1, "SBExperimental", "SBExperimental"},
        {"AsIs", 3, "SBAsIs", "SBAsIs"},
        {"Expired", 4, "SBExpired", "SBExpired"},
        {"NotForPublicRelease", 5, "SBNotForPublicRelease", "SBNotForPublicRelease"},
        {"Confidential", 6, "SBConfidential", "SBConfidential"},
        {"Final", 7, "SBFinal", "SBFinal"},
        {"Sold", 8, "SBSold", "SBSold"},
        {"Departmental", 9, "SBDepartmental", "SBDepartmental"},
        {"ForComment", 10, "SBForComment", "SBForComment"},
        {"SBTopSecret", 11, "SBTopSecret", "SBTopSecret"},
        {"TopSecret", 11, "SBTopSecret", "SBTopSecret"},
        {"VeryTopSecret", 11, "SBTopSecret", "SBTopSecret"},
        {"Draft", 12, "SBDraft", "SBDraft"},
        {"ForPublicRelease", 13, "SBForPublicRelease", "SBForPublicRelease"},
        {"Completed", 14, "SBCompleted", "SBCompleted"},
        {"SBVoid", 15, "SBVoid", "SBVoid"},
        {"PreliminaryResults", 16, "SBPreliminaryResults", "SBPreliminaryResults"},
        {"InformationOnly", 17, "SBInformationOnly", "SBInformationOnly"},
        {"topsecret", 127, "topsecret", "topsecret"},
        {"SBTopSecretX", 127, "SBTopSecretX", "SBTopSecretX"},
        {"APPROVED", 127, "APPROVED", "APPROVED"},
        {"Company Logo", 127, "Company Logo", "Company Logo"},
        {"", 127, "", nullptr},
        {nullptr, 127, "", nullptr},
    };
    CScratch scratch;
    for (SCase const& c : cases) {
        std::string const what = c.szName ? c.szName : "(null)";
        RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
        p->SetStampName(c.szName);
        EXPECT_EQ(static_cast<int>(p->GetPredefinedStampName()), c.nRow) << what;
        EXPECT_EQ(p->HasPredefinedName(), c.nRow != 127) << what;
        EXPECT_STREQ(p->GetStampName(), c.szGet) << what;
        // A new stamp is custom with an empty name: only the empty name changes nothing.
        EXPECT_EQ(p->IsModified(), c.szName && *c.szName) << what;
        // A classified name leaves the colour alone.
        EXPECT_FALSE(p->GetColor()) << what;
        if (c.nRow != 127) {
            EXPECT_EQ(vorlex_test::A(p->GetPredefinedStampTextEn()),
                      vorlex_test::A(CStampAnnotation::m_aPredefinedStampTextsEn[c.nRow]))
                << what;
        }
        p->SetModified();
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get())) << what;
        if (c.szStored)
            EXPECT_TRUE(pDictionary->GetEntry("Name")->NameIs(c.szStored)) << what;
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Name").get())) << what;
    }
}

// Change marks and what each setter keeps: a predefined stamp made custom by null writes
// no Name; the same custom name twice marks once; a standard name keeps an older custom
// name for Store.
TEST(PdfAnnotationStamp, NameChangesAndMarks)
{
    CScratch scratch;
    RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
    p->SetPredefinedStampName(CStampAnnotation::eSBDraft);
    EXPECT_FALSE(p->IsModified());
    p->SetStampName("Draft");
    EXPECT_FALSE(p->IsModified()); // already row 12
    p->SetStampName(nullptr);
    EXPECT_TRUE(p->IsModified());
    EXPECT_FALSE(p->HasPredefinedName());
    EXPECT_STREQ(p->GetStampName(), "");
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Name").get()));

    p->SetStampName("Logo");
    EXPECT_TRUE(p->IsModified());
    p->Store(&scratch.document);
    p->SetStampName("Logo");
    EXPECT_FALSE(p->IsModified());
    p->SetStampName("Other");
    EXPECT_TRUE(p->IsModified());
    EXPECT_STREQ(p->GetStampName(), "Other");

    // Switched to a standard row by its name, the old custom name is what Store writes.
    p->SetStampName("Final");
    EXPECT_STREQ(p->GetStampName(), "SBFinal");
    p->Store(&scratch.document);
    EXPECT_TRUE(pDictionary->GetEntry("Name")->NameIs("Other"));

    // The change rule dates the change while automatic dating is on.
    RUV::CObjectPtr<CStampAnnotation> const q = Fresh(scratch);
    EXPECT_FALSE(q->IsDateDue());
    q->SetStampName("Sold");
    EXPECT_EQ(q->IsDateDue(), q->IsAutoDate());
}

// A row sets its table name and its scheme's border colour without a mark; a scheme sets
// its border colour. Rows outside 0 to 17 (127 too) and schemes outside 0 to 2 index no
// table: they are refused, logged, and change nothing.
TEST(PdfAnnotationStamp, PredefinedNameAndCustomColour)
{
    CScratch scratch;
    for (int row = 0; row < CStampAnnotation::c_nPredefinedStamps; ++row) {
        RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
        p->SetPredefinedStampName(static_cast<TRow>(row));
        EXPECT_FALSE(p->IsModified()) << row;
        EXPECT_EQ(static_cast<int>(p->GetPredefinedStampName()), row);
        EXPECT_STREQ(p->GetStampName(), CStampAnnotation::m_aPredefinedStampNames[row]);
        EXPECT_EQ(Components(p->GetColor()),
                  Components(CStampAnnotation::g_aStampColors[CStampAnnotation::m_aPredefinedStampColors[row]][2]))
            << row;
    }
    RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
    p->SetPredefinedStampName(CStampAnnotation::eSBVoid);
    EXPECT_EQ(Components(p->GetColor()), "0.56862 0.05882 0.01961");
    p->SetModified();
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_TRUE(pDictionary->GetEntry("Name")->NameIs("SBVoid"));
    EXPECT_EQ(Numbers(pDictionary->GetEntry("C")), "0.56862 0.05882 0.01961");

    struct SScheme {
        int nScheme;
        char const* szColour;
    };
    for (SScheme const s : {SScheme{0, "0.16078 0.25882 0.07059"}, SScheme{1, "0.56862 0.05882 0.01961"},
                            SScheme{2, "0.16078 0.25490 0.41568"}}) {
        RUV::CObjectPtr<CStampAnnotation> const q = Fresh(scratch);
        q->SetCustomColor(static_cast<TScheme>(s.nScheme));
        EXPECT_EQ(Components(q->GetColor()), s.szColour) << s.nScheme;
        EXPECT_FALSE(q->IsModified()) << s.nScheme;
        EXPECT_FALSE(q->HasPredefinedName());
    }

    CLogCapture log({"rudadu"}, RUV::Logging::error);
    for (int row : {-1, 18, 127, 1000, std::numeric_limits<int>::min()}) {
        RUV::CObjectPtr<CStampAnnotation> const q = Fresh(scratch);
        q->SetPredefinedStampName(CStampAnnotation::eSBSold);
        q->SetPredefinedStampName(static_cast<TRow>(row));
        EXPECT_EQ(q->GetPredefinedStampName(), CStampAnnotation::eSBSold) << row;
        EXPECT_STREQ(q->GetStampName(), "SBSold") << row;
        EXPECT_EQ(Components(q->GetColor()), "0.16078 0.25882 0.07059") << row;
    }
    for (int scheme : {-1, 3, 127, std::numeric_limits<int>::max()}) {
        RUV::CObjectPtr<CStampAnnotation> const q = Fresh(scratch);
        q->SetCustomColor(CStampAnnotation::eStampColorRed);
        q->SetCustomColor(static_cast<TScheme>(scheme));
        EXPECT_EQ(Components(q->GetColor()), "0.56862 0.05882 0.01961") << scheme;
    }
    EXPECT_EQ(log.Count("is not a row of the table of predefined stamps"), 5);
    EXPECT_EQ(log.Count("is not one of the schemes 0 to 2"), 4);
}

// Angles come into 0 to 359; only quarter turns are taken (logged otherwise), and a
// changed rotation marks the stamp modified without dating it.
TEST(PdfAnnotationStamp, RotateCases)
{
    struct SCase {
        int nStart;
        int nSet;
        int nResult;
        bool bMarks;
        bool bLogs;
    };
    SCase const cases[] = {
        {0, -90, 270, true, false},   {0, 450, 90, true, false},  {0, 45, 0, false, true},
        {0, 360, 0, false, false},    {0, 180, 180, true, false}, {90, -270, 90, false, false},
        {270, 720, 0, true, false},   {90, 91, 90, false, true},  {0, -1, 0, false, true},
        {0, std::numeric_limits<int>::min(), 0, false, true},     {0, std::numeric_limits<int>::max(), 0, false, true},
        {0, -360 * 1000 - 180, 180, true, false},
    };
    CScratch scratch;
    for (SCase const& c : cases) {
        std::string const what = std::to_string(c.nStart) + " -> " + std::to_string(c.nSet);
        RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
        p->SetRotate(c.nStart);
        p->SetModified(false);
        bool const bDateDue = p->IsDateDue();
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        p->SetRotate(c.nSet);
        EXPECT_EQ(p->GetRotate(), c.nResult) << what;
        EXPECT_EQ(p->IsModified(), c.bMarks) << what;
        EXPECT_EQ(p->IsDateDue(), bDateDue) << what;
        EXPECT_EQ(log.Contains(c_szRotateMessage), c.bLogs) << what;
    }
}

// An existing normal appearance turns with the stamp: the quarter turn is put before its
// Matrix, and a result that is the identity removes Matrix.
TEST(PdfAnnotationStamp, RotateTurnsTheNormalAppearance)
{
    struct SCase {
        std::vector<CObjectPtr> matrix; // of the form, none when empty
        std::vector<int> turns;
        char const* szMatrix;
    };
    SCase const cases[] = {
        {{}, {90}, "0 1 -1 0 0 0"},
        {{}, {90, 0}, "none"},
        {{}, {180}, "-1 0 0 -1 0 0"},
        {{}, {270}, "0 -1 1 0 0 0"},
        {{}, {90, 180}, "-1 0 0 -1 0 0"},
        {{}, {90, 270}, "0 -1 1 0 0 0"},
        {{}, {90, 45}, "0 1 -1 0 0 0"}, // refused: unchanged
        {{Int(0), Int(1), Int(-1), Int(0), Int(40), Int(0)}, {90}, "-1 0 0 -1 40 0"},
        {{Int(2), Int(0), Int(0), Int(2), Int(5), Int(7)}, {270}, "0 -2 2 0 5 7"},
        {{Int(0), Int(-1), Int(1), Int(0), Int(0), Int(0)}, {90}, "none"},
    };
    CScratch scratch;
    for (SCase const& c : cases) {
        RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
        CObjectPtr const pForm = Form(scratch, c.matrix);
        p->SetAppearance(eAnnotAPNormal, nullptr, pForm);
        std::string what;
        for (int t : c.turns) {
            p->SetRotate(t);
            what += std::to_string(t) + " ";
        }
        EXPECT_EQ(Numbers(pForm->GetEntry("Matrix")), c.szMatrix) << what;
    }
    // The rotation lives in the stamp: Store writes it, and not when it is 0.
    RUV::CObjectPtr<CStampAnnotation> const p = Loaded(scratch, {{"Rotate", Int(90)}});
    EXPECT_EQ(p->GetRotate(), 90);
    p->SetRotate(0);
    CObjectPtr const pDictionary(p->Store(&scratch.document));
    EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Rotate").get()));
    p->SetRotate(-90);
    p->Store(&scratch.document);
    EXPECT_EQ(pDictionary->GetEntry("Rotate")->GetIntegerValue(), 270);
    EXPECT_TRUE(pDictionary->GetEntry("Rotate")->IsInteger());
}

// Page transformations: moves and scales move the rectangle, quarter turns set the
// rotation as well; skews and other angles are refused with their messages, invalid
// matrices silently, and a refusal changes nothing.
TEST(PdfAnnotationStamp, TransformCases)
{
    double const c = std::cos(std::numbers::pi / 4);
    double const nan = std::numeric_limits<double>::quiet_NaN();
    struct SCase {
        char const* szWhat;
        RUV::CTransformMatrix matrix;
        bool bResult;
        char const* szRect;
        int nRotate;
        char const* szMessage; // null for none
    };
    SCase const cases[] = {
        {"identity", RUV::CTransformMatrix(1, 0, 0, 1, 0, 0), true, "10 10 110 50", 0, nullptr},
        {"move", RUV::CTransformMatrix(1, 0, 0, 1, 5, -3), true, "15 7 115 47", 0, nullptr},
        {"scale", RUV::CTransformMatrix(2, 0, 0, 0.5, 0, 0), true, "20 5 220 25", 0, nullptr},
        {"quarter turn", RUV::CTransformMatrix(0, 1, -1, 0, 792, 0), true, "742 10 782 110", 270, nullptr},
        {"three quarters", RUV::CTransformMatrix(0, -1, 1, 0, 0, 612), true, "10 502 50 602", 90, nullptr},
        {"half turn", RUV::CTransformMatrix(-1, 0, 0, -1, 612, 792), true, "502 742 602 782", 180, nullptr},
        {"45 degrees", RUV::CTransformMatrix(c, c, -c, c, 0, 0), false, "10 10 110 50", 0,
         "Rotating stamp annotations by arbitrary angle is not implemented."},
        {"skew", RUV::CTransformMatrix(1, 0, 0.5, 1, 0, 0), false, "10 10 110 50", 0,
         "Skewing stamp annotations is not implemented."},
        {"singular", RUV::CTransformMatrix(1, 1, 1, 1, 0, 0), false, "10 10 110 50", 0, nullptr},
        {"zero", RUV::CTransformMatrix(0, 0, 0, 0, 0, 0), false, "10 10 110 50", 0, nullptr},
        {"NaN move", RUV::CTransformMatrix(1, 0, 0, 1, nan, 0), false, "10 10 110 50", 0, nullptr},
        {"NaN", RUV::CTransformMatrix(nan, 0, 0, 1, 0, 0), false, "10 10 110 50", 0, nullptr},
    };
    CScratch scratch;
    for (SCase const& k : cases) {
        RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
        CLogCapture log({"rudadu"}, RUV::Logging::error);
        EXPECT_EQ(p->Transform(k.matrix), k.bResult) << k.szWhat;
        CRect const& r = p->GetRect();
        char sz[128];
        std::snprintf(sz, sizeof sz, "%g %g %g %g", r.left, r.bottom, r.right, r.top);
        EXPECT_STREQ(sz, k.szRect) << k.szWhat;
        EXPECT_EQ(p->GetRotate(), k.nRotate) << k.szWhat;
        if (k.szMessage)
            EXPECT_TRUE(log.Contains(k.szMessage)) << k.szWhat;
        else
            EXPECT_TRUE(log.Messages().empty()) << k.szWhat;
        // Transformed, not edited: no new date is due.
        EXPECT_FALSE(p->IsDateDue()) << k.szWhat;
        EXPECT_EQ(p->IsModified(), k.bResult && std::string(k.szWhat) != "identity") << k.szWhat;
    }
}

// A page turned under a stamp adds its turn to the stamp's own rotation (a quarter turn in
// the positive sense takes 90 off), and the stamp's appearance turns along; the rectangle
// follows the matrix whatever the rotation. A loaded rotation that is no quarter turn
// stays (refused by SetRotate) while the rectangle moves.
TEST(PdfAnnotationStamp, TransformAddsToTheRotation)
{
    struct STurn {
        char const* szWhat;
        RUV::CTransformMatrix matrix;
        char const* szRect;
    };
    STurn const turns[] = {
        {"quarter turn", RUV::CTransformMatrix(0, 1, -1, 0, 792, 0), "742 10 782 110"},
        {"three quarters", RUV::CTransformMatrix(0, -1, 1, 0, 0, 612), "10 502 50 602"},
        {"half turn", RUV::CTransformMatrix(-1, 0, 0, -1, 612, 792), "502 742 602 782"},
    };
    struct SCase {
        int nStart;
        int aResults[3]; // after each of the turns above
    };
    SCase const cases[] = {
        {0, {270, 90, 180}},
        {90, {0, 180, 270}},
        {180, {90, 270, 0}},
        {270, {180, 0, 90}},
    };
    // The appearance Matrix of a form without one turned to each rotation.
    auto const matrixOf = [](int nRotate) -> std::string {
        switch (nRotate) {
        case 90:
            return "0 1 -1 0 0 0";
        case 180:
            return "-1 0 0 -1 0 0";
        case 270:
            return "0 -1 1 0 0 0";
        default:
            return "none";
        }
    };
    CScratch scratch;
    for (SCase const& c : cases) {
        for (size_t i = 0; i < std::size(turns); ++i) {
            std::string const what = std::to_string(c.nStart) + " " + turns[i].szWhat;
            RUV::CObjectPtr<CStampAnnotation> const p = Fresh(scratch);
            CObjectPtr const pForm = Form(scratch);
            p->SetAppearance(eAnnotAPNormal, nullptr, pForm);
            p->SetRotate(c.nStart);
            CLogCapture log({"rudadu"}, RUV::Logging::error);
            EXPECT_TRUE(p->Transform(turns[i].matrix)) << what;
            EXPECT_EQ(p->GetRotate(), c.aResults[i]) << what;
            EXPECT_EQ(Numbers(pForm->GetEntry("Matrix")), matrixOf(c.aResults[i])) << what;
            CRect const& r = p->GetRect();
            char sz[128];
            std::snprintf(sz, sizeof sz, "%g %g %g %g", r.left, r.bottom, r.right, r.top);
            EXPECT_STREQ(sz, turns[i].szRect) << what;
            EXPECT_TRUE(log.Messages().empty()) << what;
        }
    }
    // Loaded at 45 degrees: the quarter turn would give 315, which SetRotate refuses.
    RUV::CObjectPtr<CStampAnnotation> const p = Loaded(scratch, {{"Rotate", Int(45)}});
    CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_TRUE(p->Transform(turns[0].matrix));
    EXPECT_EQ(p->GetRotate(), 45);
    EXPECT_TRUE(log.Contains(c_szRotateMessage));
    EXPECT_EQ(p->GetRect().left, 742);
}

// Load takes Name as it is (only a name object) and classifies it; Rotate only as an
// integer object, unchecked; the stamp is unmodified and an unchanged one is stored as it
// was. Changed ones write Name and Rotate back.
TEST(PdfAnnotationStamp, LoadAndStoreCases)
{
    struct SCase {
        std::vector<std::pair<char const*, CObjectPtr>> entries;
        int nRow;
        char const* szGet;
        int nRotate;
        char const* szStored; // Name after a changed Store, null for none
        char const* szRotate; // Rotate after a changed Store, null for none
    };
    SCase const cases[] = {
        {{{"Name", Name("SBApproved")}}, 0, "SBApproved", 0, "SBApproved", nullptr},
        {{{"Name", Name("Approved")}, {"Rotate", Int(90)}}, 0, "SBApproved", 90, "Approved", "90"},
        {{{"Name", Name("NotApproved")}}, 2, "SBNotApproved", 0, "NotApproved", nullptr},
        {{{"Name", Name("MyStamp")}}, 127, "MyStamp", 0, "MyStamp", nullptr},
        {{{"Name", Name("approved")}}, 127, "approved", 0, "approved", nullptr},
        {{{"Name", pdfdoctest::Str("SBDraft")}}, 127, "", 0, nullptr, nullptr},
        {{}, 127, "", 0, nullptr, nullptr},
        {{{"Name", Name("Draft")}, {"Rotate", CObjectPtr(new CRealObject(90.0))}}, 12, "SBDraft", 0, "Draft", nullptr},
        {{{"Rotate", Int(45)}}, 127, "", 45, nullptr, "45"},
        {{{"Rotate", Int(-90)}}, 127, "", -90, nullptr, "-90"},
        {{{"Rotate", Name("90")}}, 127, "", 0, nullptr, nullptr},
    };
    CScratch scratch;
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCase const& c = cases[i];
        RUV::CObjectPtr<CStampAnnotation> const p = Loaded(scratch, c.entries);
        ASSERT_TRUE(p) << i;
        EXPECT_EQ(static_cast<int>(p->GetPredefinedStampName()), c.nRow) << i;
        EXPECT_STREQ(p->GetStampName(), c.szGet) << i;
        EXPECT_EQ(p->GetRotate(), c.nRotate) << i;
        EXPECT_FALSE(p->IsModified()) << i;
        EXPECT_FALSE(p->IsDateDue()) << i;
        // Unchanged: the dictionary as it was, a malformed Rotate included.
        CObjectPtr const pDictionary(p->Store(&scratch.document));
        ASSERT_TRUE(RUV::IsObjectAddress(pDictionary.get())) << i;
        EXPECT_EQ(RUV::IsObjectAddress(pDictionary->GetEntry("Rotate").get()), c.entries.size() > 0 &&
                                                                                     std::string(c.entries.back().first) ==
                                                                                         "Rotate")
            << i;
        p->SetModified();
        p->Store(&scratch.document);
        if (c.szStored)
            EXPECT_TRUE(pDictionary->GetEntry("Name")->NameIs(c.szStored)) << i;
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Name").get())) << i;
        if (c.szRotate)
            EXPECT_EQ(std::to_string(pDictionary->GetEntry("Rotate")->GetIntegerValue()), c.szRotate) << i;
        else
            EXPECT_FALSE(RUV::IsObjectAddress(pDictionary->GetEntry("Rotate").get())) << i;
    }
}

// A loaded rotation is taken unchecked; turning from the most negative one neither
// overflows nor leaves the table of quarter turns.
TEST(PdfAnnotationStamp, RotateFromAnExtremeLoadedRotation)
{
    CScratch scratch;
    RUV::CObjectPtr<CStampAnnotation> const p =
        Loaded(scratch, {{"Rotate", Int(std::numeric_limits<int>::min())}});
    EXPECT_EQ(p->GetRotate(), std::numeric_limits<int>::min());
    CObjectPtr const pForm = Form(scratch);
    p->SetAppearance(eAnnotAPNormal, nullptr, pForm);
    p->SetRotate(90);
    EXPECT_EQ(p->GetRotate(), 90);
    // INT_MIN is congruent to 232 (mod 360): the form turns by -142 degrees.
    CTransformMatrix const m(pForm->GetEntry("Matrix"));
    EXPECT_NEAR(m.a, std::cos(-142 * std::numbers::pi / 180), 1e-9);
    EXPECT_NEAR(m.b, std::sin(-142 * std::numbers::pi / 180), 1e-9);
}

// Stamps mupdf made (its names lack the SB prefix) classify by their endings, keep their
// names through our Store, and carry our rotations and a new predefined stamp that mupdf
// and qpdf read back.
TEST(PdfAnnotationStamp, StampsMadeByMupdfReadBack)
{
    if (!vorlex_test::HaveTool("mutool") || !vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "mutool or qpdf missing";
    std::string const dir = vorlex_test::NewScratchFolder("stamppeers");
    std::string const path = dir + "/stamps.pdf";
    std::string const script = ShellQuote(vorlex_test::SourceDir() + "/pdfannotation_stamp.js");
    int status = 0;
    std::string const made = RunCommand("mutool run " + script + " make " + ShellQuote(path) + " 2>&1", &status);
    ASSERT_EQ(status, 0) << made;
    // mupdf's stamp names, in the order the script makes them, with our rows.
    struct SMade {
        char const* szName;
        int nRow;
    };
    SMade const stamps[] = {
        {"Approved", 0},    {"AsIs", 3},          {"Confidential", 6},     {"Departmental", 9},
        {"Draft", 12},      {"Experimental", 1},  {"Expired", 4},          {"Final", 7},
        {"ForComment", 10}, {"ForPublicRelease", 13}, {"NotApproved", 2},  {"NotForPublicRelease", 5},
        {"Sold", 8},        {"TopSecret", 11},    {"Company Logo", 127},
    };
    std::string expected;
    {
        vorlex_test::CRecordingHandler handler;
        PDF::CDocument document(&handler);
        CByteStreamPtr const pStream = pdfdoctest::ReadWriteStream(path);
        ASSERT_TRUE(document.Open(pStream.get(), CTextString(), true));
        PDF::CPage page = document.GetPage(1);
        ASSERT_EQ(page.GetAnnotCount(), static_cast<int>(std::size(stamps)));
        for (int i = 0; i < page.GetAnnotCount(); ++i) {
            auto* const pStamp = dynamic_cast<CStampAnnotation*>(page.GetAnnot(i));
            ASSERT_NE(pStamp, nullptr) << i;
            EXPECT_EQ(static_cast<int>(pStamp->GetPredefinedStampName()), stamps[i].nRow) << stamps[i].szName;
            int const nRotate = (i % 4) * 90;
            pStamp->SetRotate(nRotate);
            pStamp->SetModified();
            ASSERT_TRUE(pStamp->Store(&document));
            expected += std::string("Stamp ") + stamps[i].szName + " " +
                        (nRotate ? std::to_string(nRotate) : std::string("undefined")) + "\n";
        }
        RUV::CObjectPtr<CStampAnnotation> const pNew(new CStampAnnotation());
        pNew->SetPredefinedStampName(CStampAnnotation::eSBTopSecret);
        pNew->SetRect(CRect(300, 600, 450, 640));
        pNew->SetRotate(-90);
        ASSERT_TRUE(page.AddAnnot(pNew.get()));
        expected += "Stamp SBTopSecret 270 0.16078,0.25490,0.41568\n";
        document.SetModified();
        ASSERT_TRUE(document.Close()) << handler.Dump();
    }
    std::string out;
    EXPECT_EQ(pdfdoctest::Status("qpdf --check " + ShellQuote(path), &out), 0) << out;
    std::string const listed = RunCommand("mutool run " + script + " list " + ShellQuote(path) + " 2>&1");
    EXPECT_EQ(listed, expected);
}
