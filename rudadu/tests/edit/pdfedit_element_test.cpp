// Content elements: what Generate writes, the boxes of each kind, the CTM moves and their
// scopes, group elements with their form matrix, the form test, copies, and the text
// element's fragments (the runs without string dropped, Delete and Clear, and fragments
// that callers hold across Clear and the element's end keeping their runs). The operators
// come from a small PDF read through the PDF document layer; the boxes of a page of paths,
// images, an image mask, a form and a shading are compared with mutool trace.
#include <rudadu/edit/pdfedit.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocextractors.h>
#include <rudadu/pdfdoc/pdfdocpage.h>

#include <duzuru/core/ruvstream.h>

#include <libdoc/docgraphics.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using RUV::CObjectPtr;
using RUV::CRect;
using RUV::CTransformMatrix;

namespace {

// Collects what an element writes.
class CCollector : public RUV::CObject, public DOC::IGenerator<DOC::COperator> {
public:
    using RUV::CObject::AddRef;
    using RUV::CObject::IsValid;
    using RUV::CObject::Release;

    // Kept in the order written, so a test can read the list as a sequence such as save, cm,
    // paint, restore.
    std::vector<DOC::COperator> m_Operators;

protected:
    // The operator is moved, not cloned, so the parameter pointer stored here is the very one the
    // element handed out. The Generate test relies on that when it compares pointers with the
    // element's own record.
    void OnAppend(DOC::CTempOperator op) override { m_Operators.emplace_back(std::move(op)); }
};

// The painting operators of page 1 (save, restore and cm left out), with the document
// they draw their resources from.
class CPageOperators {
public:
    // The stream is built from the data and size of m_Bytes, not of the argument. Members are
    // initialised in declaration order, so m_Bytes has to stay declared before m_pStream.
    explicit CPageOperators(std::string const& bytes)
        : m_Bytes(bytes),
          m_pStream(new RUV::CMemoryStream(m_Bytes.data(), static_cast<unsigned long>(m_Bytes.size())))
    {
        // A constructor has no result to return, so a failed open or a missing page just leaves
        // m_Operators empty. The tests therefore start by asserting the count of 15, or that
        // m_pDocument is set.
        m_pDocument = PDFDOC::CDocument::Open(m_pStream.get(), PDF::CTextString(), nullptr, true);
        if (!m_pDocument)
            return;
        m_pPage = m_pDocument->GetPage(1);
        if (!m_pPage)
            return;
        // With no extractor the loop below does not run and the list stays empty.
        CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = m_pPage->GetContentExtractor(nullptr);
        // The bound of 10000 ends the loop even if the extractor should fail to deliver its
        // closing eNone.
        for (int n = 0; pExtractor && n < 10000; ++n) {
            DOC::COperator op(pExtractor->GetNext());
            if (op.m_iType == DOC::COperator::eNone)
                break;
            // This relies on the order of the enum: the kinds from ePaintPath upwards paint, those
            // below change state. Because the cm operators are dropped here, a test has to put the
            // matrix it wants into the terminal itself.
            if (op.m_iType >= DOC::COperator::ePaintPath)
                m_Operators.push_back(std::move(op));
        }
    }

    // A deep copy of painting operator i.
    DOC::CTempOperator Take(size_t i) const { return DOC::CTempOperator(m_Operators.at(i).Clone()); }

    // The private copy of the file that m_pStream is built over; it has to live as long as the
    // stream and the document reading from it.
    std::string m_Bytes;
    CObjectPtr<RUV::CMemoryStream> m_pStream;
    CObjectPtr<PDFDOC::CDocument> m_pDocument;
    CObjectPtr<PDFDOC::CPage> m_pPage;
    // The index in this list is the operator number used throughout the tests. Take clones from
    // it, so the list stays the same from test to test.
    std::vector<DOC::COperator> m_Operators;
};

// Painting operators, in order:
//  0 a line (0,0)-(10,0) stroked with width 2     1 the same line filled
//  2 the line stroked with a shading pattern       3 a filled curve with control points off the ends
//  4 form Fm1 (matrix 2 0 0 2 0 0, box 0 0 10 20)  5 form Fm2, an isolated group
//  6 group Fm4 (no options) with alpha 0.999       7 Fm4 with Multiply
//  8 Fm4 under a soft mask                          9 form Fm3 with a singular matrix
// 10 Fm4 at alpha 1, Normal                        11 an image
// 12 a shading with BBox (1 2 3 4)                 13 a shading without BBox
// 14 text in three runs, the middle one empty
std::string UnitPdf()
{
    // The order of the painting operators here defines the numbers in the table above. An operator
    // added in the middle shifts the later ones, and with them the indices written into the tests.
    // The forms inside q and Q take their alpha, blend mode or soft mask from the gs before them,
    // and the Q keeps that from reaching the next form.
    std::string const content = "2 w 0 0 m 10 0 l S\n"
                                "0 0 m 10 0 l f\n"
                                "q /Pattern CS /P1 SCN 0 0 m 10 0 l S Q\n"
                                "0 0 m 5 20 10 -5 10 0 c f\n"
                                "/Fm1 Do /Fm2 Do\n"
                                "q /GA gs /Fm4 Do Q q /GM gs /Fm4 Do Q q /GS gs /Fm4 Do Q\n"
                                "/Fm3 Do /Fm4 Do\n"
                                "q 20 0 0 10 5 5 cm /Im1 Do Q\n"
                                "/Sh1 sh /Sh2 sh\n"
                                "BT /F1 10 Tf 1 0 0 1 5 6 Tm (abc) Tj /F1 12 Tf () Tj /F1 8 Tf (de) Tj ET\n";
    // The forms share this content, a 5 by 5 square, while their BBox is 10 by 20. A group box
    // computed from the content instead of the BBox would therefore show up as (0, 0, 5, 5).
    std::string const form = "0 0 5 5 re f";
    // Wraps data as a PDF stream object. The length is counted from the data alone, without the
    // line break before endstream: for "0 0 5 5 re f" it is 12.
    auto stream = [](std::string const& dict, std::string const& data) {
        return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
    };
    // Dictionary entries without the enclosing brackets, so that Sh1 can add a BBox and Sh2 can go
    // without one while the two are otherwise equal.
    std::string const shading =
        "/ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 10 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
    // The position in this list is the object number that the references use: the catalog is 1,
    // the page 3, the content 5, the image 9 and Fm4 17. An entry inserted anywhere but at the end
    // means renumbering the references to those after it.
    return pdfdoctest::MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Resources 4 0 R /Contents 5 0 R >>",
        "<< /XObject << /Fm1 6 0 R /Fm2 7 0 R /Fm3 8 0 R /Im1 9 0 R /Fm4 17 0 R >> /Shading << /Sh1 10 0 R /Sh2 11 0 R >>"
        " /Pattern << /P1 12 0 R >> /ExtGState << /GA 13 0 R /GM 14 0 R /GS 15 0 R >> /Font << /F1 16 0 R >> >>",
        stream("", content),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Matrix [2 0 0 2 0 0]", form),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Group << /S /Transparency /I true >>", form),
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Matrix [0 0 0 0 1 1]", form),
        stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
               "\x80"),
        "<< " + shading + " /BBox [1 2 3 4] >>",
        "<< " + shading + " >>",
        "<< /PatternType 2 /Shading 11 0 R >>",
        "<< /Type /ExtGState /ca 0.999 /CA 0.999 >>",
        "<< /Type /ExtGState /BM /Multiply >>",
        "<< /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 17 0 R >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        stream("/Type /XObject /Subtype /Form /BBox [0 0 10 20] /Group << /S /Transparency >>", form),
    });
}

// Shared by the tests, so it is handed out as const and operators leave it as clones. A test that
// changed a shared record would change what later tests see.
CPageOperators const& Unit()
{
    // The PDF is built and read once, at the first call. The object is allocated and not deleted,
    // so no destructor runs for it at program end, when other statics may already be gone.
    static CPageOperators const* const s_pOperators = new CPageOperators(UnitPdf());
    return *s_pOperators;
}

// A root CTM state with the parent matrix and a terminal under it; the element holds the
// terminal, the terminal the root.
struct SChain {
    // Held by the tests so that they can check that a CTM move left the parent's matrix alone.
    CObjectPtr<PDF::Edit::CElementStateCtm> pRoot;
    CObjectPtr<PDF::Edit::CElementStateTerminal> pTerminal;
};

// The concatenated matrix of an element under this chain is own x parent, own applied first. With
// own [1 0 0 1 3 4] and parent [2 0 0 2 10 20] that is [2 0 0 2 16 28], since 3 * 2 + 10 = 16 and
// 4 * 2 + 20 = 28.
SChain Chain(CTransformMatrix const& parent = CTransformMatrix(), CTransformMatrix const& own = CTransformMatrix())
{
    SChain chain;
    // The root must exist before the terminal, which takes it as its parent.
    chain.pRoot = new PDF::Edit::CElementStateCtm(nullptr, parent);
    chain.pTerminal = new PDF::Edit::CElementStateTerminal(chain.pRoot.get(), own);
    return chain;
}

// Builds an element of kind T with no error context and a default membership. It fits the kinds
// that share this four-argument constructor; the text element needs a cache as well and has
// MakeText. The operator is consumed, so a caller that needs it twice has to clone it.
template <class T>
CObjectPtr<T> Make(PDF::Edit::CElementStateTerminal* pTerminal, DOC::CTempOperator op)
{
    return CObjectPtr<T>(new T(pTerminal, std::move(op), nullptr, PDF::COptionalContentMembership()));
}

// The cache is passed as a plain pointer that the fragments keep and return, so the tests declare
// it before the element, which makes it outlive the element.
CObjectPtr<PDF::Edit::CTextElement> MakeText(PDF::Edit::CElementStateTerminal* pTerminal, DOC::CTempOperator op,
                                             PDF::Edit::CTextHelperCache* pCache)
{
    return CObjectPtr<PDF::Edit::CTextElement>(
        new PDF::Edit::CTextElement(pTerminal, std::move(op), pCache, nullptr, PDF::COptionalContentMembership()));
}

// Prints left, bottom, right, top, the order in which the tests write CRect values, so a failure
// message can be compared directly with the table.
std::string Describe(CRect const& r)
{
    std::ostringstream out;
    out << "(" << r.left << ", " << r.bottom << ", " << r.right << ", " << r.top << ")";
    return out.str();
}

std::string Describe(CTransformMatrix const& m)
{
    std::ostringstream out;
    out << "[" << m.a << " " << m.b << " " << m.c << " " << m.d << " " << m.e << " " << m.f << "]";
    return out.str();
}

// Compares entry by entry with an absolute tolerance, needed where a matrix has gone through an
// inversion. A NaN entry makes its comparison false, so a broken matrix does not pass as near.
bool Near(CTransformMatrix const& x, CTransformMatrix const& y, double tolerance = 1e-9)
{
    return std::fabs(x.a - y.a) <= tolerance && std::fabs(x.b - y.b) <= tolerance &&
           std::fabs(x.c - y.c) <= tolerance && std::fabs(x.d - y.d) <= tolerance &&
           std::fabs(x.e - y.e) <= tolerance && std::fabs(x.f - y.f) <= tolerance;
}

// a x b, a applied first.
CTransformMatrix Times(CTransformMatrix const& a, CTransformMatrix const& b)
{
    // Concatenate puts its argument in front of the matrix it is called on, so m starts as b. For
    // a = [2 0 0 2 0 0] and b = [1 0 0 1 100 50] the result is [2 0 0 2 100 50]; the other order
    // would scale the translation to 200 and 100.
    CTransformMatrix m = b;
    m.Concatenate(a);
    return m;
}

// Reads the protected validity of the box cache.
class CPeekImage : public PDF::Edit::CImageElement {
public:
    using PDF::Edit::CImageElement::CImageElement;
    // Looks at the flag without calling GetBoundingBox, which could itself fill the cache and so
    // hide whether the constructor did.
    bool BoxValid() const { return m_bBoundingBoxValid; }
    CRect const& RawBox() const { return m_BoundingBox; }
};

// Joins the strings of one run into their raw bytes. The lengths come from m_Lengths, not from a
// terminating zero, so zero bytes would be kept. A run whose strings are empty, or that has none,
// gives an empty text.
std::string FragmentText(DOC::CTextFragmentParams const* pParams)
{
    std::string out;
    for (int i = 0; i < pParams->m_Text.GetCount(); ++i)
        out.append(reinterpret_cast<char const*>(pParams->m_Text.m_Strings[i]),
                   static_cast<size_t>(pParams->m_Text.m_Lengths[i]));
    return out;
}

} // namespace

// Checks the fixture on its own, so that a reading problem shows here and not as a puzzling box or
// matrix in a later test.
TEST(Element, FixtureReadsItsOperators)
{
    CPageOperators const& unit = Unit();
    ASSERT_TRUE(unit.m_pDocument);
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    // Plain numbers on purpose of the check: they pin the enum's values along with the reading
    // order, here 4 for paths, 7 for forms, 5 for the image, 8 for shadings and 9 for text.
    int const aiKinds[] = {4, 4, 4, 4, 7, 7, 7, 7, 7, 7, 7, 5, 8, 8, 9};
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(unit.m_Operators[i].m_iType, aiKinds[i]) << "operator " << i;
    // The three Tj between BT and ET arrive as one operator with three fragments, and the empty
    // string in the middle still counts as one.
    EXPECT_EQ(unit.m_Operators[14].GetTextParams()->m_Fragments.size(), 3);
}

// With an identity terminal matrix the element writes its operator alone; otherwise it brackets it
// as save, cm, operator, restore. The restore is what keeps the matrix from acting on whatever is
// written next.
TEST(Element, GenerateWritesOneOperatorOrFourAroundTheTerminalMatrix)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    // The image gets the matrix that its cm has in the content, because CPageOperators leaves the
    // cm out and the operator by itself knows nothing of it.
    struct {
        size_t nOperator;
        CTransformMatrix own;
    } const cases[] = {
        {0, CTransformMatrix()},
        {0, CTransformMatrix(1, 0, 0, 1, 5, -3)},
        {11, CTransformMatrix(20, 0, 0, 10, 5, 5)},
        {12, CTransformMatrix()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("operator " + std::to_string(c.nOperator) + " terminal " + Describe(c.own));
        // The parent's matrix is the content's to write, never the element's.
        SChain const chain = Chain(CTransformMatrix(3, 0, 0, 3, 1, 1), c.own);
        CObjectPtr<PDF::Edit::CElement> pElement;
        // The pointer returned by Make lives until the end of the statement, long enough for
        // pElement to take its own reference to the object.
        if (c.nOperator == 11)
            pElement = Make<PDF::Edit::CImageElement>(chain.pTerminal.get(), unit.Take(c.nOperator)).get();
        else if (c.nOperator == 12)
            pElement = Make<PDF::Edit::CShadingElement>(chain.pTerminal.get(), unit.Take(c.nOperator)).get();
        else
            pElement = Make<PDF::Edit::CPathElement>(chain.pTerminal.get(), unit.Take(c.nOperator)).get();
        int32_t const iKind = unit.m_Operators[c.nOperator].m_iType;
        CObjectPtr<CCollector> const pOut(new CCollector);
        pElement->Generate(pOut.get());
        std::vector<DOC::COperator> const& ops = pOut->m_Operators;
        if (c.own.IsIdentity()) {
            ASSERT_EQ(ops.size(), 1u);
            EXPECT_EQ(ops[0].m_iType, iKind);
        } else {
            ASSERT_EQ(ops.size(), 4u);
            EXPECT_EQ(ops[0].m_iType, DOC::COperator::eSave);
            EXPECT_EQ(ops[1].m_iType, DOC::COperator::eModifyTransform);
            ASSERT_NE(ops[1].GetMatrix(), nullptr);
            // Compared exactly, since the matrix is passed on without arithmetic. For the second
            // case the cm holds [1 0 0 1 5 -3]; a scale of 3 in it would mean that the parent had
            // been written too.
            EXPECT_EQ(*ops[1].GetMatrix(), c.own);
            EXPECT_EQ(ops[2].m_iType, iKind);
            EXPECT_EQ(ops[3].m_iType, DOC::COperator::eRestore);
        }
        // A copy was written: the element keeps its own record.
        EXPECT_EQ(pElement->GetOperator().m_iType, iKind);
        // Had the record been moved out instead of cloned, the element could be written once and
        // would be empty afterwards.
        EXPECT_NE(pElement->GetOperator().m_pParams, nullptr);
        // The painting operator sits at index 0 when it stands alone and at index 2 after save and
        // cm.
        EXPECT_NE(ops[ops.size() == 1 ? 0 : 2].m_pParams, pElement->GetOperator().m_pParams);
        EXPECT_EQ(chain.pTerminal->GetMatrix(), c.own);
    }
}

// The alignment box is the extent of the path's points; the bounding box adds half the line width
// on each side if the path is stroked. With width 2 the line (0, 0, 10, 0) becomes (-1, -1, 11,
// 1).
TEST(Element, PathBoxesTakeTheStrokeWidthOnlyIntoTheBoundingBox)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    // eSame keeps the path object that the PDF reader made; eForeign swaps in a PDF::Edit::CPath
    // with the same line, so that the class of the path is the one thing that differs.
    enum TPath { eSame, eForeign };
    // The curve has the points (0,0), (5,20), (10,-5) and (10,0), and its box spans all four:
    // bottom -5 and top 20 are control points that the curve itself does not reach. For the
    // foreign path the alignment box stays at zero, and the stroke widens that zero box by 1 to
    // (-1, -1, 1, 1).
    struct {
        char const* szName;
        size_t nOperator;
        TPath iPath;
        CRect alignment;
        CRect bounding;
    } const cases[] = {
        {"stroked line", 0, eSame, CRect(0, 0, 10, 0), CRect(-1, -1, 11, 1)},
        {"filled line", 1, eSame, CRect(0, 0, 10, 0), CRect(0, 0, 10, 0)},
        // A pattern stroke has no colour space of its own, yet it is as wide.
        {"pattern-stroked line", 2, eSame, CRect(0, 0, 10, 0), CRect(-1, -1, 11, 1)},
        {"curve with its control points", 3, eSame, CRect(0, -5, 10, 20), CRect(0, -5, 10, 20)},
        // A path of another implementation gives no alignment box.
        {"stroked foreign path", 0, eForeign, CRect(), CRect(-1, -1, 1, 1)},
        {"filled foreign path", 1, eForeign, CRect(), CRect()},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        DOC::CTempOperator op = unit.Take(c.nOperator);
        ASSERT_NE(op.GetPathParams(), nullptr);
        if (c.iPath == eForeign) {
            // The operator's m_pPath shares ownership, so the path outlives this block.
            CObjectPtr<PDF::Edit::CPath> const pPath(new PDF::Edit::CPath);
            pPath->GetPath().MoveTo(0, 0);
            pPath->GetPath().LineTo(10, 0);
            op.GetPathParams()->m_pPath = pPath.get();
        } else {
            // Makes sure the reader still delivers a PDFDOC::CPath. Otherwise the first four cases
            // would quietly run through the same branch as the foreign ones.
            ASSERT_NE(dynamic_cast<PDFDOC::CPath*>(op.GetPathParams()->m_pPath.get()), nullptr);
        }
        SChain const chain = Chain();
        // The alignment box first: it computes both.
        CObjectPtr<PDF::Edit::CPathElement> const pFirst = Make<PDF::Edit::CPathElement>(
            chain.pTerminal.get(), DOC::CTempOperator(DOC::COperator(std::move(op)).Clone()));
        EXPECT_EQ(pFirst->GetAlignmentBox(), c.alignment) << Describe(pFirst->GetAlignmentBox());
        EXPECT_EQ(pFirst->GetBoundingBox(), c.bounding) << Describe(pFirst->GetBoundingBox());
        // The bounding box first, then Extract changes nothing.
        DOC::CTempOperator again = unit.Take(c.nOperator);
        // A fresh clone has the reader's path again, so the foreign one is taken over from the
        // first element.
        if (c.iPath == eForeign)
            again.GetPathParams()->m_pPath = pFirst->GetOperator().GetPathParams()->m_pPath.get();
        CObjectPtr<PDF::Edit::CPathElement> const pSecond =
            Make<PDF::Edit::CPathElement>(chain.pTerminal.get(), std::move(again));
        EXPECT_EQ(pSecond->GetBoundingBox(), c.bounding) << Describe(pSecond->GetBoundingBox());
        // The stroke width must be applied once. If Extract computed again on top of the cached
        // box, the stroked line would grow from (-1, -1, 11, 1) to (-2, -2, 12, 2).
        pSecond->Extract();
        EXPECT_EQ(pSecond->GetAlignmentBox(), c.alignment);
        EXPECT_EQ(pSecond->GetBoundingBox(), c.bounding);
    }
}

// Covers the kinds whose box doesn't come from path points: the unit square for images and masks,
// the BBox for shadings and forms.
TEST(Element, ImageShadingAndGroupBoxes)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    SChain const chain = Chain();
    // The unit square is there from construction, before anyone asks.
    CObjectPtr<CPeekImage> const pImage(
        new CPeekImage(chain.pTerminal.get(), unit.Take(11), nullptr, PDF::COptionalContentMembership()));
    // The flag and the raw box are read before GetBoundingBox is called; in the other order the
    // check would prove nothing about construction.
    EXPECT_TRUE(pImage->BoxValid());
    EXPECT_EQ(pImage->RawBox(), CRect(0, 0, 1, 1));
    EXPECT_EQ(pImage->GetBoundingBox(), CRect(0, 0, 1, 1));
    EXPECT_EQ(pImage->GetType(), PDF::Edit::CElement::eImage);

    // Default parameters are enough here, because the box of a mask is the unit square whatever
    // the mask contains.
    DOC::CTempOperator mask(DOC::COperator::Make(new DOC::CPaintImageMaskParams()));
    CObjectPtr<PDF::Edit::CImageMaskElement> const pMask =
        Make<PDF::Edit::CImageMaskElement>(chain.pTerminal.get(), std::move(mask));
    EXPECT_EQ(pMask->GetBoundingBox(), CRect(0, 0, 1, 1));
    EXPECT_EQ(pMask->GetType(), PDF::Edit::CElement::eImageMask);

    CObjectPtr<PDF::Edit::CShadingElement> const pBoxed =
        Make<PDF::Edit::CShadingElement>(chain.pTerminal.get(), unit.Take(12));
    // The four BBox numbers are taken as left, bottom, right, top, without the element's matrix.
    EXPECT_EQ(pBoxed->GetBoundingBox(), CRect(1, 2, 3, 4)) << Describe(pBoxed->GetBoundingBox());
    CObjectPtr<PDF::Edit::CShadingElement> const pUnboxed =
        Make<PDF::Edit::CShadingElement>(chain.pTerminal.get(), unit.Take(13));
    // Without a BBox the shading has no extent of its own, and the answer is the default
    // rectangle, not an unlimited one. Callers have to treat that value as a missing box.
    EXPECT_EQ(pUnboxed->GetBoundingBox(), CRect()) << Describe(pUnboxed->GetBoundingBox());
    EXPECT_EQ(pUnboxed->GetType(), PDF::Edit::CElement::eShading);

    CObjectPtr<PDF::Edit::CGroupElement> const pGroup =
        Make<PDF::Edit::CGroupElement>(chain.pTerminal.get(), unit.Take(4));
    // The BBox as it stands, before the form matrix. With the matrix [2 0 0 2 0 0] applied it
    // would be (0, 0, 20, 40); that scale belongs to the group's CTM, and having it in both places
    // would count it twice.
    EXPECT_EQ(pGroup->GetBoundingBox(), CRect(0, 0, 10, 20)) << Describe(pGroup->GetBoundingBox());
    EXPECT_EQ(pGroup->GetType(), PDF::Edit::CElement::eGroup);
}

// Tries the scope bits against good and bad matrices. Bit 1 asks for a move, bit 2 extends it to
// before the clipping and means nothing alone, and higher bits are ignored, so 5 acts as 1.
TEST(Element, SetConcatenatedCtmScopes)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    CTransformMatrix const parent(2, 0, 0, 2, 10, 20);
    CTransformMatrix const own(1, 0, 0, 1, 3, 4);
    CTransformMatrix const m(0, 1, -1, 0, 50, 60);
    // Scope 0 succeeds even with a matrix of zeros, so the scope is looked at before the matrix.
    // [1 2 2 4 0 0] is refused because its determinant is 1 * 4 - 2 * 2 = 0. In a refused case
    // both the terminal and the CTM have to stay as they were.
    struct {
        char const* szName;
        int32_t iScope;
        CTransformMatrix matrix;
        bool bResult;
        bool bChanged;
    } const cases[] = {
        {"scope 0 does nothing", 0, m, true, false},
        {"scope 0 with a singular matrix", 0, CTransformMatrix(0, 0, 0, 0, 0, 0), true, false},
        {"scope 2 is refused", 2, m, false, false},
        {"an invalid matrix is refused", 1, CTransformMatrix(1, 2, 2, 4, 0, 0), false, false},
        {"a NaN matrix is refused", 1, CTransformMatrix(1, 0, 0, 1, NAN, 0), false, false},
        {"scope 1 at the terminal", 1, m, true, true},
        {"scope 3 without clips moves the terminal", 3, m, true, true},
        {"bits above 1 are not read", 4 + 1, m, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SChain const chain = Chain(parent, own);
        CObjectPtr<PDF::Edit::CPathElement> const pElement =
            Make<PDF::Edit::CPathElement>(chain.pTerminal.get(), unit.Take(0));
        // Reading the CTM first also gives a cached value the chance to exist. The check after the
        // move then fails if that value is not dropped.
        CTransformMatrix const before = pElement->GetConcatenatedCTM();
        EXPECT_TRUE(Near(before, Times(own, parent))) << Describe(before);
        EXPECT_EQ(pElement->SetConcatenatedCTM(c.matrix, c.iScope), c.bResult);
        if (c.bChanged) {
            EXPECT_TRUE(Near(pElement->GetConcatenatedCTM(), c.matrix)) << Describe(pElement->GetConcatenatedCTM());
            // m x P^-1 at the terminal; the parent stays.
            CTransformMatrix inverse = parent;
            // The parent is [2 0 0 2 10 20], its inverse [0.5 0 0 0.5 -5 -10]. For m = [0 1 -1 0
            // 50 60] the terminal becomes [0 0.5 -0.5 0 20 20], since 50 * 0.5 - 5 = 20 and 60 *
            // 0.5 - 10 = 20.
            ASSERT_TRUE(inverse.Invert());
            EXPECT_TRUE(Near(chain.pTerminal->GetMatrix(), Times(c.matrix, inverse)));
            EXPECT_EQ(chain.pRoot->GetMatrix(), parent);
            EXPECT_EQ(chain.pTerminal->GetParent(), chain.pRoot.get());
        } else {
            // Exact comparison is right here: nothing may have been recomputed or written back.
            EXPECT_EQ(chain.pTerminal->GetMatrix(), own);
            EXPECT_EQ(pElement->GetConcatenatedCTM(), before);
        }
    }

    // A singular parent cannot be undone: false, the terminal unchanged.
    SChain const singular = Chain(CTransformMatrix(1, 1, 1, 1, 0, 0), own);
    // The target matrix m is fine in itself; the refusal comes from the parent [1 1 1 1 0 0],
    // whose determinant is 0, so no terminal matrix could lead to m.
    CObjectPtr<PDF::Edit::CPathElement> const pStuck =
        Make<PDF::Edit::CPathElement>(singular.pTerminal.get(), unit.Take(0));
    EXPECT_FALSE(pStuck->SetConcatenatedCTM(m, 1));
    EXPECT_EQ(singular.pTerminal->GetMatrix(), own);
}

// Needs the state bodies (s4-62base): the clip above the element moves with it.
TEST(Element, SetConcatenatedCtmBeforeClippingMovesTheClip)
{
    // Builds the chain root, clip, terminal by hand, because Chain makes no clip. With scope 3 the
    // matrix goes between root and clip, so clip and element move together.
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    CObjectPtr<PDF::Edit::CElementStateCtm> const pRoot(new PDF::Edit::CElementStateCtm(nullptr, CTransformMatrix()));
    CObjectPtr<PDF::Edit::CPath> const pBox(new PDF::Edit::CPath);
    pBox->GetPath().Rectangle(CRect(0, 0, 50, 50));
    CObjectPtr<PDF::Edit::CElementStateClipPath> const pClip(
        new PDF::Edit::CElementStateClipPath(pRoot.get(), ePDFFillNonZero, CObjectPtr<DOC::IPath>(pBox.get())));
    // A terminal matrix other than the identity, so that the test can see it being taken out of
    // the terminal when the move goes above the clip.
    CObjectPtr<PDF::Edit::CElementStateTerminal> const pTerminal(
        new PDF::Edit::CElementStateTerminal(pClip.get(), CTransformMatrix(1, 0, 0, 1, 2, 3)));
    CObjectPtr<PDF::Edit::CPathElement> const pElement = Make<PDF::Edit::CPathElement>(pTerminal.get(), unit.Take(1));
    CTransformMatrix const m(2, 0, 0, 2, 30, 40);
    // The root is the identity, so the injected matrix has to be m itself. The old translation by
    // (2, 3) is absorbed, not added to it.
    ASSERT_TRUE(pElement->SetConcatenatedCTM(m, 3));
    EXPECT_TRUE(Near(pElement->GetConcatenatedCTM(), m)) << Describe(pElement->GetConcatenatedCTM());
    // The element's own matrix went above the clip (the clip itself, or the element's own
    // copy of it), so the clip moved with it.
    EXPECT_TRUE(pTerminal->GetMatrix().IsIdentity()) << Describe(pTerminal->GetMatrix());
    // Reads the chain from the terminal up to the root as a string, 'c' for a clip and 'm' for any
    // other state, so the terminal counts as 'm' too. The matrices run parallel to the letters,
    // with an identity as placeholder for a state that is not of type eCtm.
    auto chainOf = [&](std::vector<CTransformMatrix>& matrices) {
        RUV::CPtrArray<PDF::Edit::CElementState const*> trace;
        pTerminal->GetTrace(trace);
        std::string kinds;
        matrices.clear();
        for (int i = 0; i < trace.size(); ++i) {
            kinds += trace[i]->GetType() == PDF::Edit::CElementState::eClipPath ? 'c' : 'm';
            matrices.push_back(trace[i]->GetType() == PDF::Edit::CElementState::eCtm
                                   ? static_cast<PDF::Edit::CElementStateCtm const*>(trace[i])->GetMatrix()
                                   : CTransformMatrix());
        }
        // The new state must be linked in below the existing root, which stays the end of the
        // chain.
        EXPECT_EQ(trace[trace.size() - 1], pRoot.get());
        return kinds;
    };
    std::vector<CTransformMatrix> matrices;
    // Terminal, clip, the injected matrix, the root.
    ASSERT_EQ(chainOf(matrices), "mcmm");
    // Index 2 is the state directly above the clip, the one that moves it.
    EXPECT_TRUE(Near(matrices[2], m)) << Describe(matrices[2]);

    // Transform before the clipping: the element's CTM becomes t x old, the clip along.
    CTransformMatrix const t(1, 0, 0, 1, -5, 7);
    // Transform adds a further state and leaves the one from before alone: t is put directly above
    // the clip and m follows it. The product t x m is [2 0 0 2 20 54], from -5 * 2 + 30 and 7 * 2
    // + 40.
    EXPECT_TRUE(pElement->Transform(t, 3));
    EXPECT_TRUE(Near(pElement->GetConcatenatedCTM(), Times(t, m))) << Describe(pElement->GetConcatenatedCTM());
    EXPECT_TRUE(pTerminal->GetMatrix().IsIdentity()) << Describe(pTerminal->GetMatrix());
    ASSERT_EQ(chainOf(matrices), "mcmmm");
    EXPECT_TRUE(Near(matrices[2], t)) << Describe(matrices[2]);
    // The clip path is still the box.
    RUV::CPtrArray<PDF::Edit::CElementState const*> trace;
    pTerminal->GetTrace(trace);
    // Compared by value, not by address, since the state in the chain may be the element's own
    // copy of the clip.
    EXPECT_TRUE(*trace[1] == *pClip);
}

// Unlike SetConcatenatedCTM, which sets the final matrix, Transform puts t in front of what is
// there. It needs no inverse of the parent for that, but a singular t is still refused once the
// scope asks for a move.
TEST(Element, TransformScopes)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    CTransformMatrix const own(1, 0, 0, 1, 3, 4);
    CTransformMatrix const t(0.5, 0, 0, 0.5, 1, 1);
    // The same zero matrix would be refused with scope 1; with scope 0 it is accepted and has no
    // effect.
    struct {
        int32_t iScope;
        CTransformMatrix matrix;
        bool bResult;
        bool bChanged;
    } const cases[] = {
        {0, t, true, false},
        {0, CTransformMatrix(0, 0, 0, 0, 0, 0), true, false},
        {2, t, false, false},
        {1, CTransformMatrix(0, 0, 0, 0, 1, 1), false, false},
        {1, t, true, true},
        // No clip above: before the clipping is the same as at the terminal.
        {3, t, true, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("scope " + std::to_string(c.iScope) + " " + Describe(c.matrix));
        SChain const chain = Chain(CTransformMatrix(2, 0, 0, 2, 0, 0), own);
        CObjectPtr<PDF::Edit::CPathElement> const pElement =
            Make<PDF::Edit::CPathElement>(chain.pTerminal.get(), unit.Take(1));
        CTransformMatrix const before = pElement->GetConcatenatedCTM();
        CRect const box = pElement->GetBoundingBox();
        EXPECT_EQ(pElement->Transform(c.matrix, c.iScope), c.bResult);
        if (c.bChanged) {
            // t acts in element space, before the terminal's matrix.
            EXPECT_TRUE(Near(chain.pTerminal->GetMatrix(), Times(c.matrix, own))) << Describe(chain.pTerminal->GetMatrix());
            EXPECT_TRUE(Near(pElement->GetConcatenatedCTM(), Times(c.matrix, before)));
        } else {
            EXPECT_EQ(chain.pTerminal->GetMatrix(), own);
            EXPECT_EQ(pElement->GetConcatenatedCTM(), before);
        }
        // The box is in element space and does not move.
        EXPECT_EQ(pElement->GetBoundingBox(), box);
    }
}

// A group reports form matrix x terminal x parent, so setting its CTM means undoing the matrices
// on both sides of the terminal.
TEST(Element, GroupElementsCarryTheFormMatrix)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    CTransformMatrix const parent(1, 0, 0, 1, 100, 50);
    CTransformMatrix const form(2, 0, 0, 2, 0, 0);
    SChain const chain = Chain(parent);
    CObjectPtr<PDF::Edit::CGroupElement> const pGroup =
        Make<PDF::Edit::CGroupElement>(chain.pTerminal.get(), unit.Take(4));
    // F x C: the form matrix first.
    EXPECT_EQ(pGroup->GetConcatenatedCTM(), Times(form, parent)) << Describe(pGroup->GetConcatenatedCTM());

    CTransformMatrix const m(0, 4, -4, 0, 8, 16);
    // A success that changes nothing, followed by two refusals. The terminal is checked after
    // both, before the real move is made.
    EXPECT_TRUE(pGroup->SetConcatenatedCTM(m, 0));
    EXPECT_TRUE(chain.pTerminal->GetMatrix().IsIdentity());
    EXPECT_FALSE(pGroup->SetConcatenatedCTM(m, 2));
    EXPECT_FALSE(pGroup->SetConcatenatedCTM(CTransformMatrix(1, 1, 1, 1, 0, 0), 1));
    EXPECT_TRUE(chain.pTerminal->GetMatrix().IsIdentity());
    // F^-1 x m is [0 2 -2 0 8 16]; taking off the parent's translation by (100, 50) leaves [0 2 -2
    // 0 -92 -34] in the terminal.
    ASSERT_TRUE(pGroup->SetConcatenatedCTM(m, 1));
    EXPECT_TRUE(Near(pGroup->GetConcatenatedCTM(), m)) << Describe(pGroup->GetConcatenatedCTM());
    // The terminal holds F^-1 x m x C^-1, so that F x terminal x C = m.
    EXPECT_TRUE(Near(Times(Times(form, chain.pTerminal->GetMatrix()), parent), m));

    // A singular form matrix cannot be undone.
    SChain const other = Chain(parent);
    // Operator 9 has the form matrix [0 0 0 0 1 1]. The refusal must come for both moving scopes,
    // while scope 0 still succeeds because it has nothing to undo.
    CObjectPtr<PDF::Edit::CGroupElement> const pSingular =
        Make<PDF::Edit::CGroupElement>(other.pTerminal.get(), unit.Take(9));
    EXPECT_FALSE(pSingular->SetConcatenatedCTM(m, 1));
    EXPECT_FALSE(pSingular->SetConcatenatedCTM(m, 3));
    EXPECT_TRUE(pSingular->SetConcatenatedCTM(m, 0));
    EXPECT_TRUE(other.pTerminal->GetMatrix().IsIdentity());
    // Transform acts on the terminal and knows nothing of the form.
    EXPECT_TRUE(pGroup->Transform(CTransformMatrix(1, 0, 0, 1, 1, 0), 1));
}

// A group can stand for a plain form only when nothing about its compositing differs from the
// defaults. Having a /Group entry isn't enough to fail: Fm4 passes when drawn with alpha 1 and
// Normal, and fails with alpha 0.999, Multiply or a soft mask.
TEST(Element, IsEquivalentToFormAsksForAPlainInvocation)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    struct {
        char const* szName;
        size_t nOperator;
        bool bEquivalent;
    } const cases[] = {
        {"plain form", 4, true},
        {"isolated group", 5, false},
        {"alpha 0.999", 6, false},
        {"Multiply", 7, false},
        {"soft mask", 8, false},
        {"transparency group without options", 10, true},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        SChain const chain = Chain();
        CObjectPtr<PDF::Edit::CGroupElement> const pGroup =
            Make<PDF::Edit::CGroupElement>(chain.pTerminal.get(), unit.Take(c.nOperator));
        EXPECT_EQ(pGroup->IsEquivalentToForm(), c.bEquivalent);
    }
    // Exactly 1: the nearest double below is not.
    SChain const chain = Chain();
    // Starts from operator 10, which passes in the table, so the alpha is the sole reason for the
    // refusal. nextafter gives 1 - 2^-53, which a comparison with a tolerance would take for 1.
    DOC::CTempOperator op = unit.Take(10);
    op.GetGroupParams()->m_Transparency.m_dAlpha = std::nextafter(1.0, 0.0);
    EXPECT_FALSE(Make<PDF::Edit::CGroupElement>(chain.pTerminal.get(), std::move(op))->IsEquivalentToForm());
}

// CreateCopy has to give the same kind of element with the same error context and membership, but
// bound to the terminal and operator passed in.
TEST(Element, CreateCopyKeepsKindContextAndMembership)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    // Each field gets a value other than its default, so a copy made with a default membership is
    // noticed.
    PDF::COptionalContentMembership ocm;
    ocm.m_bVisible = false;
    ocm.m_expression = "OC1";
    ocm.m_aIndices = {7, 9};
    // A made-up address that serves for comparison. No object lives there, so nothing in this test
    // may report an error through it.
    RUV::IErrorContext* const pContext = reinterpret_cast<RUV::IErrorContext*>(uintptr_t(0x10000));
    SChain const source = Chain();
    // The image operator is used for the mask element as well. What is compared is the kind of the
    // element and that the operator's type is carried over unchanged.
    struct {
        size_t nOperator;
        PDF::Edit::CElement::TType iType;
    } const cases[] = {
        {0, PDF::Edit::CElement::ePath},      {11, PDF::Edit::CElement::eImage},
        {11, PDF::Edit::CElement::eImageMask}, {4, PDF::Edit::CElement::eGroup},
        {12, PDF::Edit::CElement::eShading},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.iType));
        CObjectPtr<PDF::Edit::CElement> pElement;
        // The constructors are called directly, since Make would pass a null context and a default
        // membership.
        switch (c.iType) {
        case PDF::Edit::CElement::ePath:
            pElement = new PDF::Edit::CPathElement(source.pTerminal.get(), unit.Take(c.nOperator), pContext, ocm);
            break;
        case PDF::Edit::CElement::eImage:
            pElement = new PDF::Edit::CImageElement(source.pTerminal.get(), unit.Take(c.nOperator), pContext, ocm);
            break;
        case PDF::Edit::CElement::eImageMask:
            pElement =
                new PDF::Edit::CImageMaskElement(source.pTerminal.get(), unit.Take(c.nOperator), pContext, ocm);
            break;
        case PDF::Edit::CElement::eGroup:
            pElement = new PDF::Edit::CGroupElement(source.pTerminal.get(), unit.Take(c.nOperator), pContext, ocm);
            break;
        default:
            pElement = new PDF::Edit::CShadingElement(source.pTerminal.get(), unit.Take(c.nOperator), pContext, ocm);
            break;
        }
        (void)pElement->GetBoundingBox();
        (void)pElement->GetConcatenatedCTM();
        // The target differs from the source by a translation of 40. The source's caches were
        // filled just above, so a copy that took them along would report a CTM without that
        // translation.
        SChain const target = Chain(CTransformMatrix(1, 0, 0, 1, 40, 0));
        CObjectPtr<PDF::Edit::CElement> const pCopy =
            pElement->CreateCopy(target.pTerminal.get(), DOC::CTempOperator(pElement->Clone()));
        ASSERT_TRUE(pCopy);
        EXPECT_NE(pCopy.get(), pElement.get());
        EXPECT_EQ(pCopy->GetType(), c.iType);
        EXPECT_EQ(pCopy->GetTerminalState(), target.pTerminal.get());
        EXPECT_EQ(pCopy->GetErrorContext(), pContext);
        EXPECT_EQ(pCopy->GetOcm().m_bVisible, false);
        EXPECT_EQ(pCopy->GetOcm().m_expression, "OC1");
        EXPECT_EQ(pCopy->GetOcm().m_aIndices, ocm.m_aIndices);
        EXPECT_EQ(pCopy->GetOperator().m_iType, pElement->GetOperator().m_iType);
        // Its caches start empty: the CTM is the new chain's.
        CTransformMatrix expected(1, 0, 0, 1, 40, 0);
        // The form matrix comes along with the cloned operator, so for the group the expected CTM
        // is [2 0 0 2 40 0].
        if (c.iType == PDF::Edit::CElement::eGroup)
            expected = Times(CTransformMatrix(2, 0, 0, 2, 0, 0), expected);
        EXPECT_EQ(pCopy->GetConcatenatedCTM(), expected) << Describe(pCopy->GetConcatenatedCTM());
        // The box lies in element space and so doesn't depend on which chain the copy hangs under.
        EXPECT_EQ(pCopy->GetBoundingBox(), pElement->GetBoundingBox());
    }
}

// A text element has two lists, its fragments and the runs in its operator, and index i must mean
// the same run in both. A run without a string has to go from the operator's list too, or the
// indices would drift apart.
TEST(TextElement, RunsWithoutStringAreDroppedAndTheListStaysParallel)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    PDF::Edit::CTextHelperCache cache(nullptr);
    SChain const chain = Chain();
    DOC::CTempOperator op = unit.Take(14);
    ASSERT_EQ(op.GetTextParams()->m_Fragments.size(), 3);
    // Accepts both ways of representing the empty string, none at all or one of length 0. The
    // count is tested first, so m_Lengths[0] is read only if it exists.
    EXPECT_EQ(op.GetTextParams()->m_Fragments[1]->m_Text.GetCount() == 0 ||
                  op.GetTextParams()->m_Fragments[1]->m_Text.m_Lengths[0] == 0,
              true);
    // The reader keeps the empty string as a string; a run with no string at all is what goes.
    op.GetTextParams()->m_Fragments[1]->m_Text.Clear();
    CObjectPtr<PDF::Edit::CTextElement> const pText = MakeText(chain.pTerminal.get(), std::move(op), &cache);
    EXPECT_EQ(pText->GetType(), PDF::Edit::CElement::eText);
    ASSERT_EQ(pText->GetFragmentCount(), 2);
    DOC::CPaintTextParams const* const pParams = pText->GetOperator().GetTextParams();
    ASSERT_EQ(pParams->m_Fragments.size(), 2);
    for (int i = 0; i < 2; ++i) {
        // The fragment points at the operator's own entry and doesn't own it, so there is a single
        // record of each run while the element holds it.
        EXPECT_EQ(pText->GetFragment(i)->GetParams(), pParams->m_Fragments[i]);
        EXPECT_FALSE(pText->GetFragment(i)->OwnsParams());
        EXPECT_EQ(pText->GetFragment(i)->GetTextHelperCache(), &cache);
    }
    EXPECT_EQ(FragmentText(pParams->m_Fragments[0]), "abc");
    EXPECT_EQ(FragmentText(pParams->m_Fragments[1]), "de");
    // An index equal to the count gives null, so callers can test the result.
    EXPECT_EQ(pText->GetFragment(2), nullptr);

    // The box: each fragment's box through its text matrix, joined.
    CRect expected;
    // A fragment's box lies in its own text space, so it must go through the run's matrix before
    // the boxes can be joined.
    for (int i = 0; i < 2; ++i) {
        CRect box = pText->GetFragment(i)->GetBoundingBox();
        pParams->m_Fragments[i]->m_Matrix.Transform(box);
        // The first box starts the union. Starting from the default rectangle would pull the point
        // (0, 0) into the result.
        if (i == 0)
            expected = box;
        expected = CRect(std::fmin(expected.left, box.left), std::fmin(expected.bottom, box.bottom),
                         std::fmax(expected.right, box.right), std::fmax(expected.top, box.top));
    }
    EXPECT_EQ(pText->GetBoundingBox(), expected) << Describe(pText->GetBoundingBox());

    // A copy uses the cache of the first fragment.
    SChain const target = Chain();
    // CreateCopy has no parameter for the cache, so the copy has to get it from a fragment it
    // already has.
    CObjectPtr<PDF::Edit::CElement> const pCopy =
        pText->CreateCopy(target.pTerminal.get(), DOC::CTempOperator(pText->Clone()));
    auto* pTextCopy = dynamic_cast<PDF::Edit::CTextElement*>(pCopy.get());
    ASSERT_NE(pTextCopy, nullptr);
    ASSERT_EQ(pTextCopy->GetFragmentCount(), 2);
    EXPECT_EQ(pTextCopy->GetFragment(0)->GetTextHelperCache(), &cache);
    // The copied fragment refers to the cloned run. Sharing the source's run would leave two
    // elements pointing at one record.
    EXPECT_NE(pTextCopy->GetFragment(0)->GetParams(), pParams->m_Fragments[0]);
}

// Runs the bad indices first and then one good one, on the same element, so that a refused call
// that did leave damage would also spoil the later checks.
TEST(TextElement, DeleteOutsideTheFragmentsIsRefused)
{
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    PDF::Edit::CTextHelperCache cache(nullptr);
    SChain const chain = Chain();
    CObjectPtr<PDF::Edit::CTextElement> const pText = MakeText(chain.pTerminal.get(), unit.Take(14), &cache);
    ASSERT_EQ(pText->GetFragmentCount(), 3);
    // The addresses show which run is which after a deletion, and that runs are moved about and
    // not copied.
    DOC::CTextFragmentParams* apEntries[3];
    for (int i = 0; i < 3; ++i)
        apEntries[i] = pText->GetOperator().GetTextParams()->m_Fragments[i];
    // Just below, just past, far past, and the smallest int. The last is written as a subtraction
    // because 2147483648 doesn't fit in an int and so can't be negated as one.
    for (int nIndex : {-1, 3, 1000, -2147483647 - 1}) {
        SCOPED_TRACE(nIndex);
        EXPECT_FALSE(pText->Delete(nIndex));
        ASSERT_EQ(pText->GetFragmentCount(), 3);
        ASSERT_EQ(pText->GetOperator().GetTextParams()->m_Fragments.size(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(pText->GetOperator().GetTextParams()->m_Fragments[i], apEntries[i]);
            // A fragment that took ownership although the deletion was refused would leave its run
            // with two owners.
            EXPECT_FALSE(pText->GetFragment(i)->OwnsParams());
        }
    }
    // The middle one: the others keep their places in both lists.
    CObjectPtr<PDF::Edit::CTextFragment> const pHeld = pText->GetFragment(1);
    EXPECT_TRUE(pText->Delete(1));
    ASSERT_EQ(pText->GetFragmentCount(), 2);
    ASSERT_EQ(pText->GetOperator().GetTextParams()->m_Fragments.size(), 2);
    EXPECT_EQ(pText->GetOperator().GetTextParams()->m_Fragments[0], apEntries[0]);
    // The former entry 2 moves up to index 1, in the operator's list and in the fragment list
    // alike.
    EXPECT_EQ(pText->GetOperator().GetTextParams()->m_Fragments[1], apEntries[2]);
    EXPECT_EQ(pText->GetFragment(1)->GetParams(), apEntries[2]);
    // Ownership of the run passes to the fragment and the address stays the same, so a pointer to
    // the parameters obtained earlier is still good while the fragment lives.
    EXPECT_TRUE(pHeld->OwnsParams());
    EXPECT_EQ(pHeld->GetParams(), apEntries[1]);
    // 12 is the size set before the empty string in the content, which confirms that the middle
    // run was the one taken out.
    EXPECT_EQ(pHeld->GetParams()->m_dFontSize, 12.0);
}

// Needs the fragment bodies (s4-62text): a fragment that owns its run frees it.
TEST(TextElement, DeleteHandsTheRunToTheFragment)
{
    // Takes the element down to zero fragments, the case where both lists become empty and no box
    // is left to join.
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    PDF::Edit::CTextHelperCache cache(nullptr);
    SChain const chain = Chain();
    DOC::CTempOperator op = unit.Take(14);
    // One fragment only.
    op.GetTextParams()->DeleteFragment(2);
    op.GetTextParams()->DeleteFragment(1);
    CObjectPtr<PDF::Edit::CTextElement> const pText = MakeText(chain.pTerminal.get(), std::move(op), &cache);
    ASSERT_EQ(pText->GetFragmentCount(), 1);
    CObjectPtr<PDF::Edit::CTextFragment> const pHeld = pText->GetFragment(0);
    EXPECT_TRUE(pText->Delete(0));
    EXPECT_EQ(pText->GetFragmentCount(), 0);
    EXPECT_EQ(pText->GetOperator().GetTextParams()->m_Fragments.size(), 0);
    // The box has to be computed anew after a deletion; with no fragments left it is the default
    // rectangle.
    EXPECT_EQ(pText->GetBoundingBox(), CRect());
    ASSERT_TRUE(pHeld->OwnsParams());
    EXPECT_EQ(FragmentText(pHeld->GetParams()), "abc");
    EXPECT_EQ(pHeld->GetParams()->m_dFontSize, 10.0);
    // Index 0 was valid a moment ago. On an empty list it is out of range like any other index.
    EXPECT_FALSE(pText->Delete(0));
    // A fragment nobody else holds goes with its run at once (ASan sees a leak otherwise).
    DOC::CTempOperator again = unit.Take(14);
    CObjectPtr<PDF::Edit::CTextElement> const pOther = MakeText(chain.pTerminal.get(), std::move(again), &cache);
    // Again the higher index first, so that 2 and 0 still name the last and the first run.
    EXPECT_TRUE(pOther->Delete(2));
    EXPECT_TRUE(pOther->Delete(0));
    EXPECT_EQ(pOther->GetFragmentCount(), 1);
}

// Needs the fragment bodies (s4-62text). Under ASan this reads what a use after free
// would have read: the runs of fragments held across Clear and across the element's end.
TEST(TextElement, FragmentsHeldAcrossClearAndDestructionKeepTheirRuns)
{
    // Clear and the destructor both remove runs from the operator while callers may hold
    // fragments. In both cases the runs have to pass to the fragments first.
    CPageOperators const& unit = Unit();
    ASSERT_EQ(unit.m_Operators.size(), 15u);
    PDF::Edit::CTextHelperCache cache(nullptr);
    SChain const chain = Chain();

    // Not const, because the test later sets it to null to end the element.
    CObjectPtr<PDF::Edit::CTextElement> pText = MakeText(chain.pTerminal.get(), unit.Take(14), &cache);
    ASSERT_EQ(pText->GetFragmentCount(), 3);
    // The middle fragment is deliberately not held, so Clear meets both kinds: those that live on
    // with a caller and one that ends with the list.
    CObjectPtr<PDF::Edit::CTextFragment> const pFirst = pText->GetFragment(0);
    CObjectPtr<PDF::Edit::CTextFragment> const pLast = pText->GetFragment(2);
    pText->Clear();
    EXPECT_EQ(pText->GetFragmentCount(), 0);
    EXPECT_EQ(pText->GetOperator().GetTextParams()->m_Fragments.size(), 0);
    EXPECT_EQ(pText->GetBoundingBox(), CRect());
    ASSERT_TRUE(pFirst->OwnsParams());
    ASSERT_TRUE(pLast->OwnsParams());
    EXPECT_EQ(FragmentText(pFirst->GetParams()), "abc");
    EXPECT_EQ(pFirst->GetParams()->m_dFontSize, 10.0);
    EXPECT_EQ(FragmentText(pLast->GetParams()), "de");
    EXPECT_EQ(pLast->GetParams()->m_dFontSize, 8.0);
    // The run still has its font, so it is whole and not just its text was saved.
    EXPECT_TRUE(pFirst->GetParams()->m_pFont);
    // A second Clear finds empty lists and must leave the runs handed over earlier alone.
    pText->Clear();
    EXPECT_EQ(FragmentText(pFirst->GetParams()), "abc");

    CObjectPtr<PDF::Edit::CTextElement> pSecond = MakeText(chain.pTerminal.get(), unit.Take(14), &cache);
    CObjectPtr<PDF::Edit::CTextFragment> const pMiddle = pSecond->GetFragment(1);
    // Drops the last reference to the element itself, so this path goes through its destructor
    // without a Clear before it.
    pSecond = nullptr;
    ASSERT_TRUE(pMiddle->OwnsParams());
    EXPECT_EQ(pMiddle->GetParams()->m_dFontSize, 12.0);
    // The run with the empty string still holds one string of length 0, so it was not dropped like
    // a run without string.
    EXPECT_EQ(pMiddle->GetParams()->m_Text.GetCount(), 1);
    // Comparing the value with itself makes the read the point of the line; ASan would stop here
    // if the run had been freed.
    EXPECT_EQ(pMiddle->GetParams()->m_Matrix.e, pMiddle->GetParams()->m_Matrix.e);
    // The fragment keeps the element's terminal state alive.
    EXPECT_EQ(pMiddle->GetTerminalState(), chain.pTerminal.get());
    // This element was cleared before, so its end must not touch the runs that the held fragments
    // own by now.
    pText = nullptr;
    EXPECT_EQ(FragmentText(pLast->GetParams()), "de");
}

// --- boxes against mutool trace ---------------------------------------------------------------

namespace {

// mutool trace's top-level paintings with the bounds of their path vertices in their own
// space (before the transform) and the transform into mutool's page space.
struct STraced {
    // The tag name in the trace, such as fill_path, which the test compares with the kind of
    // painting it expects next.
    std::string name;
    CTransformMatrix transform;
    // Meaningful only if bHasVertices is set; for images and shadings it stays at the default.
    CRect bounds;
    bool bHasVertices = false;
    // In the path's own units, before the transform, so half of it can be added directly to the
    // bounds.
    double dLineWidth = 0;
};

// Reads numbers up to the first token that isn't one. An empty text gives an empty list, which
// lets callers recognise a missing attribute by the count.
std::vector<double> Numbers(std::string const& text)
{
    std::vector<double> out;
    std::istringstream in(text);
    for (double v; in >> v;)
        out.push_back(v);
    return out;
}

// Goes through the trace line by line instead of parsing it as XML, which works because the
// top-level tags start in the first column and a line holds one tag. If the tool fails, the list
// is empty and the test reports too few paintings.
std::vector<STraced> TraceTopLevel(std::string const& path)
{
    std::vector<STraced> out;
    std::string const trace = vorlex_test::RunCommand("mutool trace " + vorlex_test::ShellQuote(path) + " 2>/dev/null");
    std::istringstream lines(trace);
    std::regex const attribute(R"re((\w+)="([^"]*)")re");
    // Points at the painting whose vertex lines are being read. It points into out, so it is set
    // anew after push_back, which may move the entries.
    STraced* pOpen = nullptr;
    for (std::string line; std::getline(lines, line);) {
        std::map<std::string, std::string> attributes;
        for (std::sregex_iterator it(line.begin(), line.end(), attribute), end; it != end; ++it)
            attributes[(*it)[1]] = (*it)[2];
        // Top level only: what a form paints inside its clip is indented.
        if (line.rfind("<", 0) == 0 && line.rfind("</", 0) != 0) {
            // The tag name runs from after the bracket to the first space, slash or bracket. For
            // "<fill_path " the stop is at 10, which gives a length of 9.
            std::string const name = line.substr(1, line.find_first_of(" />") - 1);
            if (name != "fill_path" && name != "stroke_path" && name != "clip_path" && name != "fill_image" &&
                name != "fill_image_mask" && name != "fill_shade")
                continue;
            STraced traced;
            traced.name = name;
            // An absent attribute reads as an empty string, so the count isn't 6 and the transform
            // stays at its default.
            std::vector<double> const t = Numbers(attributes["transform"]);
            if (t.size() == 6)
                traced.transform = CTransformMatrix(t[0], t[1], t[2], t[3], t[4], t[5]);
            // A painting without linewidth, such as a fill, ends up with 0, as atof gives 0 for an
            // empty text.
            traced.dLineWidth = std::atof(attributes["linewidth"].c_str());
            out.push_back(traced);
            // A tag closed on its own line has no vertices to follow, so nothing may be added to
            // it.
            pOpen = line.find("/>") == std::string::npos ? &out.back() : nullptr;
            continue;
        }
        if (line.rfind("</", 0) == 0) {
            pOpen = nullptr;
            continue;
        }
        if (!pOpen)
            continue;
        // Curves give their control points as x1 y1 and x2 y2, their end as x3 y3.
        for (std::string const suffix : {"", "1", "2", "3"}) {
            // Plain move and line points have x and y without a number, the empty suffix. Curves
            // fill the three numbered pairs, and their control points enter the bounds just as
            // they enter the alignment box.
            if (!attributes.count("x" + suffix) || !attributes.count("y" + suffix))
                continue;
            double const x = std::atof(attributes["x" + suffix].c_str());
            double const y = std::atof(attributes["y" + suffix].c_str());
            // The first vertex starts the bounds; otherwise they would include the default (0, 0).
            if (!pOpen->bHasVertices)
                pOpen->bounds = CRect(x, y, x, y);
            pOpen->bounds = CRect(std::fmin(pOpen->bounds.left, x), std::fmin(pOpen->bounds.bottom, y),
                                  std::fmax(pOpen->bounds.right, x), std::fmax(pOpen->bounds.top, y));
            pOpen->bHasVertices = true;
        }
    }
    return out;
}

// Allows 0.01 on each side, since the trace gives its numbers as printed decimals. Both boxes go
// into the message, because one side alone rarely shows what went wrong.
void ExpectBoxNear(CRect const& ours, CRect const& theirs, std::string const& what)
{
    EXPECT_NEAR(ours.left, theirs.left, 0.01) << what << " ours " << Describe(ours) << " mutool " << Describe(theirs);
    EXPECT_NEAR(ours.bottom, theirs.bottom, 0.01) << what << " ours " << Describe(ours) << " mutool " << Describe(theirs);
    EXPECT_NEAR(ours.right, theirs.right, 0.01) << what << " ours " << Describe(ours) << " mutool " << Describe(theirs);
    EXPECT_NEAR(ours.top, theirs.top, 0.01) << what << " ours " << Describe(ours) << " mutool " << Describe(theirs);
}

// Takes the box by value, because Transform changes it in place and the caller still needs the
// original.
CRect Mapped(CRect box, CTransformMatrix const& m)
{
    m.Transform(box);
    return box;
}

} // namespace

// Rebuilds the elements from a page and pairs them, in painting order, with what mutool traced.
// The two sides read the file independently, so an error has to occur in both to go unnoticed.
TEST(ElementPeer, BoxesMappedByTheirCtmMatchMutoolTrace)
{
    if (!vorlex_test::HaveTool("mutool"))
        GTEST_SKIP() << "mutool is not installed";
    std::string const folder = vorlex_test::NewScratchFolder("pdfeditelement");
    std::string const path = folder + "/boxes.pdf";
    int status = 0;
    // Standard error is joined to the output, so the skip message can say why the script failed.
    std::string const log = vorlex_test::RunCommand(
        "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfedit_element_fixtures.py") +
            " " + vorlex_test::ShellQuote(path) + " 2>&1",
        &status);
    if (status != 0)
        GTEST_SKIP() << "pikepdf is not available: " << log;
    // A shading has no vertices in the trace, so its box is read from the file with pikepdf as the
    // second opinion.
    std::string const shadingBox = vorlex_test::RunCommand(
        "/usr/bin/python3 -c " +
        vorlex_test::ShellQuote("import pikepdf,sys; p=pikepdf.open(sys.argv[1]); "
                                "print(' '.join(str(float(v)) for v in p.pages[0].Resources.Shading.S1.BBox))") +
        " " + vorlex_test::ShellQuote(path));

    CPageOperators const page(vorlex_test::ReadFile(path));
    ASSERT_TRUE(page.m_pDocument);
    // Walk the content again with the states as cm, q and Q make them.
    CObjectPtr<DOC::IExtractor<DOC::COperator>> const pExtractor = page.m_pPage->GetContentExtractor(nullptr);
    ASSERT_TRUE(pExtractor);
    CObjectPtr<PDF::Edit::CElementState> pCurrent(new PDF::Edit::CElementStateCtm(nullptr, CTransformMatrix()));
    // Saving keeps just a pointer. That is enough because a cm creates a new state on top of the
    // current one and doesn't change it.
    std::vector<CObjectPtr<PDF::Edit::CElementState>> saved;
    std::vector<CObjectPtr<PDF::Edit::CElement>> elements;
    for (int n = 0; n < 1000; ++n) {
        DOC::COperator op(pExtractor->GetNext());
        if (op.m_iType == DOC::COperator::eNone)
            break;
        PDF::COptionalContentMembership const ocm;
        switch (op.m_iType) {
        case DOC::COperator::eSave: saved.push_back(pCurrent); break;
        case DOC::COperator::eRestore:
            // Guards back and pop_back, which must not be called on an empty vector.
            ASSERT_FALSE(saved.empty());
            pCurrent = saved.back();
            saved.pop_back();
            break;
        case DOC::COperator::eModifyTransform:
            // The old state becomes the parent of the new one, so the latest cm is applied first,
            // as PDF prescribes.
            pCurrent = new PDF::Edit::CElementStateCtm(pCurrent.get(), *op.GetMatrix());
            break;
        default: {
            // The terminal's own matrix is the identity, so the CTM compared below stems from the
            // cm operators and, for a form, its form matrix.
            CObjectPtr<PDF::Edit::CElementStateTerminal> const pTerminal(
                new PDF::Edit::CElementStateTerminal(pCurrent.get(), CTransformMatrix()));
            DOC::CTempOperator temp(std::move(op));
            // Asks temp for the type, since op has just been moved from.
            switch (temp.m_iType) {
            case DOC::COperator::ePaintPath:
                elements.emplace_back(new PDF::Edit::CPathElement(pTerminal.get(), std::move(temp), nullptr, ocm));
                break;
            case DOC::COperator::ePaintImage:
                elements.emplace_back(new PDF::Edit::CImageElement(pTerminal.get(), std::move(temp), nullptr, ocm));
                break;
            case DOC::COperator::ePaintImageMask:
                elements.emplace_back(
                    new PDF::Edit::CImageMaskElement(pTerminal.get(), std::move(temp), nullptr, ocm));
                break;
            case DOC::COperator::ePaintGroup:
                elements.emplace_back(new PDF::Edit::CGroupElement(pTerminal.get(), std::move(temp), nullptr, ocm));
                break;
            case DOC::COperator::ePaintShading:
                elements.emplace_back(
                    new PDF::Edit::CShadingElement(pTerminal.get(), std::move(temp), nullptr, ocm));
                break;
            // Text isn't expected on this page; ending the test here avoids a shifted pairing with
            // the trace later on.
            default: FAIL() << "unexpected operator " << temp.m_iType;
            }
        }
        }
    }

    std::vector<STraced> const traced = TraceTopLevel(path);
    // mutool's page space has y downwards from the top of the 300-point page.
    CTransformMatrix const flip(1, 0, 0, -1, 0, 300);
    size_t nTraced = 0;
    // Hands out the traced paintings one after another. A wrong name is reported but still used
    // up; at the end of the list the result is null, which the callers assert against before
    // reading it.
    auto next = [&](char const* szName) -> STraced const* {
        if (nTraced >= traced.size()) {
            ADD_FAILURE() << "mutool traced fewer paintings; wanted " << szName;
            return nullptr;
        }
        STraced const* p = &traced[nTraced++];
        EXPECT_EQ(p->name, szName);
        return p;
    };
    // The exact count keeps the loop from passing with too few elements, or with none.
    ASSERT_EQ(elements.size(), 7u);
    for (size_t i = 0; i < elements.size(); ++i) {
        PDF::Edit::CElement const* const pElement = elements[i].get();
        std::string const what = "element " + std::to_string(i);
        // From element space to the page by the CTM, then to mutool's space by the flip, in that
        // order.
        CTransformMatrix const toMutool = Times(pElement->GetConcatenatedCTM(), flip);
        CRect const ours = Mapped(pElement->GetBoundingBox(), toMutool);
        switch (pElement->GetType()) {
        case PDF::Edit::CElement::ePath: {
            auto const* pPath = static_cast<PDF::Edit::CPathElement const*>(pElement);
            DOC::CPaintPathParams const* pParams = pPath->GetOperator().GetPathParams();
            CRect const alignment = Mapped(pPath->GetAlignmentBox(), toMutool);
            // A path that is both filled and stroked appears twice in the trace, fill first, so
            // these two blocks must stay in this order and can't be alternatives.
            if (pParams->m_Fill.Paints()) {
                STraced const* p = next("fill_path");
                ASSERT_TRUE(p);
                EXPECT_TRUE(Near(p->transform, toMutool, 1e-6)) << what;
                ExpectBoxNear(alignment, Mapped(p->bounds, p->transform), what + " fill");
            }
            if (pParams->m_Stroke.Paints()) {
                STraced const* p = next("stroke_path");
                ASSERT_TRUE(p);
                EXPECT_TRUE(Near(p->transform, toMutool, 1e-6)) << what;
                ExpectBoxNear(alignment, Mapped(p->bounds, p->transform), what + " stroke path");
                // The widening happens in the path's own space, before the transform, so the line
                // width is scaled along with the path. The element computes its bounding box in
                // the same space.
                double const dHalf = p->dLineWidth / 2;
                CRect const widened(p->bounds.left - dHalf, p->bounds.bottom - dHalf, p->bounds.right + dHalf,
                                    p->bounds.top + dHalf);
                ExpectBoxNear(ours, Mapped(widened, p->transform), what + " stroke");
            } else {
                // Without a stroke there is nothing to add, so the two boxes must agree exactly.
                EXPECT_EQ(pPath->GetBoundingBox(), pPath->GetAlignmentBox()) << what;
            }
            break;
        }
        case PDF::Edit::CElement::eImage:
        case PDF::Edit::CElement::eImageMask: {
            STraced const* p =
                next(pElement->GetType() == PDF::Edit::CElement::eImage ? "fill_image" : "fill_image_mask");
            ASSERT_TRUE(p);
            // Images have no vertices either; their extent is the unit square under the traced
            // transform.
            ExpectBoxNear(ours, Mapped(CRect(0, 0, 1, 1), p->transform), what);
            break;
        }
        case PDF::Edit::CElement::eGroup: {
            // The form clips to its box under the form matrix and the CTM.
            STraced const* p = next("clip_path");
            ASSERT_TRUE(p);
            // The group's CTM already includes the form matrix, so it should equal the clip's
            // transform without a further factor.
            EXPECT_TRUE(Near(p->transform, toMutool, 1e-6)) << what << " " << Describe(toMutool);
            ExpectBoxNear(ours, Mapped(p->bounds, p->transform), what);
            break;
        }
        case PDF::Edit::CElement::eShading: {
            STraced const* p = next("fill_shade");
            ASSERT_TRUE(p);
            EXPECT_TRUE(Near(p->transform, toMutool, 1e-6)) << what << " " << Describe(toMutool);
            std::vector<double> const b = Numbers(shadingBox);
            ASSERT_EQ(b.size(), 4u) << shadingBox;
            // Compared in the shading's own space; the transform was checked separately above, and
            // together the two fix the box on the page.
            ExpectBoxNear(pElement->GetBoundingBox(), CRect(b[0], b[1], b[2], b[3]), what + " vs pikepdf BBox");
            break;
        }
        default: ADD_FAILURE() << what << " of kind " << pElement->GetType();
        }
    }
    // Paintings left over would mean that mutool saw something for which no element was made.
    EXPECT_EQ(nTraced, traced.size());
}
