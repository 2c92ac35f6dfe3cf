// Structural comparison of two document graphs through the format-neutral interfaces.
#include "memdoc.h"

#include <cstring>

namespace MemDoc {

namespace {

// Answers p as a T, or null if p is no object address or the object does not implement T. The
// result is a borrowed pointer; no reference is taken.
template <class T, class U>
T* As(U* p)
{
    return RUV::IsObjectAddress(p) ? dynamic_cast<T*>(p) : nullptr;
}

// All component slots are compared, not just the first m_nCount, so two colours with equal counts
// but different leftovers in the unused slots are different.
bool SameColor(CColor const& a, CColor const& b)
{
    if (a.m_nCount != b.m_nCount)
        return false;
    for (int i = 0; i < CColor::c_nMaxComponents; ++i)
        if (!(a.m_aComponents[i] == b.m_aComponents[i]))
            return false;
    return true;
}

// Two absent streams are the same and one absent stream is a difference. Otherwise the contents
// decide, not the identity of the stream objects.
bool SameStreams(RUV::IBasicStream<unsigned char>* a, RUV::IBasicStream<unsigned char>* b)
{
    bool const bA = RUV::IsObjectAddress(a), bB = RUV::IsObjectAddress(b);
    return bA == bB && (!bA || ReadStream(a) == ReadStream(b));
}

// Works in two passes: called with empty slices the getter answers the count, then it fills
// buffers of that size. Counts are compared before the second pass, so all four vectors have the
// same length. With a count of 0 they stay empty and compare equal.
template <class F>
bool SameCounted(F get, IFunction* a, IFunction* b)
{
    int const n = get(a, RUV::CSlice<double>(), RUV::CSlice<double>());
    if (n != get(b, RUV::CSlice<double>(), RUV::CSlice<double>()))
        return false;
    std::vector<double> al(n), au(n), bl(n), bu(n);
    get(a, RUV::CSlice<double>(al.data(), n), RUV::CSlice<double>(au.data(), n));
    get(b, RUV::CSlice<double>(bl.data(), n), RUV::CSlice<double>(bu.data(), n));
    return al == bl && au == bu;
}

// Reads a pair of arrays of n values through a getter.
template <class G>
std::pair<std::vector<double>, std::vector<double>> Pair(G get, int n)
{
    // The getters used here report no count, so the caller has to know n from elsewhere, such as
    // the number of inputs or outputs of a function.
    std::vector<double> lo(n), hi(n);
    get(RUV::CSlice<double>(lo.data(), n), RUV::CSlice<double>(hi.data(), n));
    return {lo, hi};
}

std::string Narrow(RUV::CBasicString<char> const& s)
{
    // Passing the size keeps zero characters inside the name.
    return std::string(s.data(), s.size());
}

} // namespace

// Records the first difference and always answers false, so callers can write "return Fail(...)".
// With the path doc0, page2, op5 and the text "matrix" the result is "doc0/page2/op5/matrix".
// Later failures leave the text alone. The path is read here, while the callers' guards are still
// alive.
bool CComparer::Fail(std::string const& what)
{
    if (m_Difference.empty()) {
        for (std::string const& part : m_Path)
            m_Difference += part + "/";
        m_Difference += what;
    }
    return false;
}

// Returns from the enclosing function, so it can be used only in CComparer members that return
// bool. The text is built only when the condition fails, which keeps messages made with
// std::to_string cheap. The do-while makes it one statement, usable as the body of a for without
// braces.
#define CHECK(cond, what)                                                                                      \
    do {                                                                                                       \
        if (!(cond))                                                                                           \
            return Fail(what);                                                                                 \
    } while (0)

namespace {

// Adds one part to the path for as long as it lives and removes it on each way out, early returns
// included. It must be a named variable: a temporary would drop its part at the end of the
// statement. Guards in nested scopes end in reverse order, so pop_back removes the guard's own
// part.
class CPathGuard {
public:
    CPathGuard(std::vector<std::string>& path, std::string part) : m_path(path) { m_path.push_back(std::move(part)); }
    ~CPathGuard() { m_path.pop_back(); }

private:
    std::vector<std::string>& m_path;
};

} // namespace

// Walks both batches in step and succeeds only if they end together. If one ends first, the check
// for the document count fails before the guard is made, so the message carries no document
// number.
bool CComparer::Batches(IBatch& a, IBatch& b)
{
    auto ea = a.GetDocumentExtractor(nullptr);
    auto eb = b.GetDocumentExtractor(nullptr);
    CHECK(ea && eb, "document extractor");
    for (int i = 0;; ++i) {
        RUV::CObjectPtr<IDocument> da = ea->GetNext();
        RUV::CObjectPtr<IDocument> db = eb->GetNext();
        if (!da && !db)
            return true;
        CHECK(da && db, "document count");
        // The guard lasts for one turn of the loop, so everything found inside Documents is
        // reported under "doc0", "doc1" and so on.
        CPathGuard guard(m_Path, "doc" + std::to_string(i));
        if (!Documents(*da, *db))
            return false;
    }
}

// Entries are compared pairwise in the order of extraction, so the same entries in another order
// count as a difference.
bool CComparer::Metadata(IExtractor<CMetadataEntry>* a, IExtractor<CMetadataEntry>* b)
{
    // The negations turn both pointers into truth values: either both extractors exist or neither
    // does. After this check, testing a alone is enough.
    CHECK(!a == !b, "metadata extractor");
    if (!a)
        return true;
    for (;;) {
        CMetadataEntry ma = a->GetNext();
        CMetadataEntry mb = b->GetNext();
        // Also catches lists of different length, since the shorter one answers eNone while the
        // other still has an entry. Past this line both sides have the same type, so one test ends
        // the loop.
        CHECK(ma.m_iType == mb.m_iType, "metadata type");
        if (ma.m_iType == CMetadataEntry::eNone)
            return true;
        // A null key counts as an empty one; strcmp must not be given null.
        CHECK(std::strcmp(ma.m_szKey ? ma.m_szKey : "", mb.m_szKey ? mb.m_szKey : "") == 0, "metadata key");
        CHECK(ToU16Text(ma.m_pValue) == ToU16Text(mb.m_pValue), "metadata value");
    }
}

// Compares the pages in order, then the metadata of the document. The page guard ends with each
// turn, so a metadata difference is reported under the document and not under its last page.
bool CComparer::Documents(IDocument& a, IDocument& b)
{
    auto pa = a.GetPageExtractor(nullptr);
    auto pb = b.GetPageExtractor(nullptr);
    CHECK(pa && pb, "page extractor");
    for (int i = 0;; ++i) {
        RUV::CObjectPtr<IPage> ga = pa->GetNext();
        RUV::CObjectPtr<IPage> gb = pb->GetNext();
        if (!ga && !gb)
            break;
        CHECK(ga && gb, "page count");
        CPathGuard guard(m_Path, "page" + std::to_string(i));
        if (!Pages(*ga, *gb))
            return false;
    }
    auto ma = a.GetMetadataExtractor(nullptr);
    auto mb = b.GetMetadataExtractor(nullptr);
    return Metadata(ma, mb);
}

bool CComparer::Pages(IPage& a, IPage& b)
{
    RUV::CRect ra, rb;
    a.GetMediaBox(ra);
    CHECK(b.GetMediaBox(rb) && ra == rb, "media box");
    using TGetter = bool (IPage::*)(RUV::CRect&) const;
    // These boxes are optional. Both pages must agree on whether a box is present, and the
    // rectangles are compared only when it is; an absent box leaves nothing meaningful in x and y.
    TGetter const getters[] = {&IPage::GetCropBox, &IPage::GetTrimBox, &IPage::GetBleedBox, &IPage::GetArtBox};
    for (TGetter get : getters) {
        RUV::CRect x, y;
        bool const bA = (a.*get)(x), bB = (b.*get)(y);
        CHECK(bA == bB && (!bA || x == y), "box");
    }
    CHECK(a.GetRotate() == b.GetRotate(), "rotate");
    // The page itself is passed as a content stream, by the same route as groups, tiling patterns
    // and glyph procedures.
    if (!Content(&a, &b))
        return false;
    auto ma = a.GetMetadataExtractor(nullptr);
    auto mb = b.GetMetadataExtractor(nullptr);
    return Metadata(ma, mb);
}

// The sides are not interchangeable: a is the source and b the copy. The copy must offer an
// extractor, while the source may have none and then stands for empty content.
bool CComparer::Content(IContentStream* a, IContentStream* b)
{
    auto ea = a->GetContentExtractor(nullptr);
    auto eb = b->GetContentExtractor(nullptr);
    CHECK(eb, "content extractor");
    // Sets the extractor to the start, so that the walk does not depend on earlier reading.
    eb->Reset();
    if (!ea) {
        CHECK(eb->GetNext().m_iType == COperator::eNone, "content of a stream without extractor");
        return true;
    }
    ea->Reset();
    for (int i = 0;; ++i) {
        COperator oa = ea->GetNext();
        COperator ob = eb->GetNext();
        // The check comes before the guard, so the operator's number is put into the message
        // itself. Streams of different length fail here too, because one side answers eNone first.
        // Example: three operators against two give "operator kind at 2".
        CHECK(oa.m_iType == ob.m_iType, "operator kind at " + std::to_string(i));
        if (oa.m_iType == COperator::eNone)
            return true;
        CPathGuard guard(m_Path, "op" + std::to_string(i));
        if (!Operators(oa, ob))
            return false;
    }
}

// The numbers have to match exactly, without a tolerance. The soft mask is a resource of its own
// and is followed through Resource, which may lead into the content of its group.
bool CComparer::Transparency(CTransparency const& a, CTransparency const& b)
{
    CHECK(a.m_dAlpha == b.m_dAlpha && a.m_iBlendMode == b.m_iBlendMode && a.m_iAlphaSource == b.m_iAlphaSource,
          "transparency values");
    CPathGuard guard(m_Path, "softmask");
    return Resource(a.m_pSoftMask, b.m_pSoftMask);
}

// Compares the four functions slot by slot. A slot empty on both sides passes, as Resource accepts
// two absent objects.
bool CComparer::Transfer(CTransferFunction const& a, CTransferFunction const& b)
{
    for (int i = 0; i < 4; ++i) {
        CPathGuard guard(m_Path, "transfer" + std::to_string(i));
        if (!Resource(a.m_apFunctions[i], b.m_apFunctions[i]))
            return false;
    }
    return true;
}

// The inner blocks limit each guard to its own resource; without them a pattern would be reported
// under "colorspace/pattern".
bool CComparer::Paint(CPaint const& a, CPaint const& b)
{
    CHECK(SameColor(a.m_Color, b.m_Color) && a.m_dSmoothness == b.m_dSmoothness &&
              a.m_iOverprint == b.m_iOverprint,
          "paint values");
    {
        CPathGuard guard(m_Path, "colorspace");
        if (!Resource(a.m_pColorSpace, b.m_pColorSpace))
            return false;
    }
    {
        CPathGuard guard(m_Path, "pattern");
        if (!Resource(a.m_pPattern, b.m_pPattern))
            return false;
    }
    // A paint that does not paint keeps its soft mask as it was, also one of another
    // document.
    if (!a.Paints() && !b.Paints() && a.m_Transparency.m_pSoftMask.get() == b.m_Transparency.m_pSoftMask.get())
        return true;
    // Resource rejects an object that is used on both sides, so unpainted paints that share a soft
    // mask have to return before this call. That early return also skips alpha, blend mode and
    // alpha source, and it applies as well when neither paint has a mask.
    return Transparency(a.m_Transparency, b.m_Transparency);
}

bool CComparer::PathParams(CPathParams const& a, CPathParams const& b)
{
    // m_Stroke is used twice: here for its line shape and further down as a paint with colour,
    // pattern and transparency.
    CStrokeShape const& sa = a.m_Stroke;
    CStrokeShape const& sb = b.m_Stroke;
    CHECK(sa.m_dLineWidth == sb.m_dLineWidth && sa.m_iLineCap == sb.m_iLineCap && sa.m_iLineJoin == sb.m_iLineJoin &&
              sa.m_dMiterLimit == sb.m_dMiterLimit && sa.m_dDashPhase == sb.m_dDashPhase &&
              sa.m_bStrokeAdjust == sb.m_bStrokeAdjust && sa.m_DashArray.size() == sb.m_DashArray.size(),
          "stroke shape");
    // The sizes were found equal above, so one bound serves both arrays.
    for (int i = 0; i < sa.m_DashArray.size(); ++i)
        CHECK(sa.m_DashArray[i] == sb.m_DashArray[i], "dash array");
    CHECK(a.m_Fill.m_iFillRule == b.m_Fill.m_iFillRule && a.m_bClip == b.m_bClip && a.m_iClipRule == b.m_iClipRule &&
              a.m_dFlatness == b.m_dFlatness && a.m_iRenderingIntent == b.m_iRenderingIntent,
          "path values");
    {
        CPathGuard guard(m_Path, "fill");
        if (!Paint(a.m_Fill, b.m_Fill))
            return false;
    }
    {
        CPathGuard guard(m_Path, "stroke");
        if (!Paint(a.m_Stroke, b.m_Stroke))
            return false;
    }
    return Transfer(a.m_TransferFunction, b.m_TransferFunction);
}

// The parameter kind is compared first, so once a getter answers for a, the same getter of b can
// be used without a null test. An operator without parameters matches no branch and is equal by
// its kind alone, which Content has already checked.
bool CComparer::Operators(COperator const& a, COperator const& b)
{
    CHECK(a.m_iParamsType == b.m_iParamsType, "parameter kind");
    if (auto* pa = a.GetMatrix()) {
        CHECK(*pa == *b.GetMatrix(), "matrix");
    } else if (auto* pa = a.GetPathParams()) {
        auto* pb = b.GetPathParams();
        if (!PathParams(*pa, *pb))
            return false;
        // Made after PathParams has run, so that only differences in the path object are reported
        // under "path"; paints are reported under "fill" or "stroke".
        CPathGuard guard(m_Path, "path");
        return Resource(pa->m_pPath, pb->m_pPath);
    } else if (auto* pa = a.GetImageParams()) {
        auto* pb = b.GetImageParams();
        CHECK(pa->m_iOverprint == pb->m_iOverprint && pa->m_iRenderingIntent == pb->m_iRenderingIntent, "image values");
        CPathGuard guard(m_Path, "image");
        // The chain stops at the first false, so nothing further is walked once a difference is
        // known.
        return Resource(pa->m_pImage, pb->m_pImage) && Transparency(pa->m_Transparency, pb->m_Transparency) &&
               Transfer(pa->m_TransferFunction, pb->m_TransferFunction);
    } else if (auto* pa = a.GetImageMaskParams()) {
        auto* pb = b.GetImageMaskParams();
        CHECK(pa->m_iRenderingIntent == pb->m_iRenderingIntent, "image mask values");
        CPathGuard guard(m_Path, "mask");
        return Resource(pa->m_pImageMask, pb->m_pImageMask) && Paint(pa->m_Paint, pb->m_Paint) &&
               Transfer(pa->m_TransferFunction, pb->m_TransferFunction);
    } else if (auto* pa = a.GetGroupParams()) {
        auto* pb = b.GetGroupParams();
        CHECK(pa->m_iOverprint == pb->m_iOverprint && pa->m_iRenderingIntent == pb->m_iRenderingIntent, "group values");
        CPathGuard guard(m_Path, "group");
        return Resource(pa->m_pGroup, pb->m_pGroup) && Transparency(pa->m_Transparency, pb->m_Transparency);
    } else if (auto* pa = a.GetShadingParams()) {
        auto* pb = b.GetShadingParams();
        CHECK(pa->m_dSmoothness == pb->m_dSmoothness && pa->m_iOverprint == pb->m_iOverprint &&
                  pa->m_iRenderingIntent == pb->m_iRenderingIntent,
              "shading values");
        CPathGuard guard(m_Path, "shading");
        return Resource(pa->m_pShading, pb->m_pShading) && Transparency(pa->m_Transparency, pb->m_Transparency) &&
               Transfer(pa->m_TransferFunction, pb->m_TransferFunction);
    } else if (auto* pa = a.GetTextParams()) {
        auto* pb = b.GetTextParams();
        CHECK(pa->m_bKnockout == pb->m_bKnockout && pa->m_Fragments.size() == pb->m_Fragments.size(),
              "text fragments");
        // Fragments are compared in order; the counts were checked above. How the text is split
        // matters: one fragment "ab" is not equal to two fragments "a" and "b".
        for (int i = 0; i < pa->m_Fragments.size(); ++i) {
            CTextFragmentParams const& fa = *pa->m_Fragments[i];
            CTextFragmentParams const& fb = *pb->m_Fragments[i];
            CPathGuard guard(m_Path, "fragment" + std::to_string(i));
            CHECK(fa.m_Text == fb.m_Text && fa.m_Matrix == fb.m_Matrix && fa.m_dFontSize == fb.m_dFontSize &&
                      fa.m_dCharSpacing == fb.m_dCharSpacing && fa.m_dWordSpacing == fb.m_dWordSpacing &&
                      fa.m_dHorizontalScaling == fb.m_dHorizontalScaling && fa.m_dRise == fb.m_dRise,
                  "fragment values");
            // A fragment carries the same paint and clip values as a path operator, so the same
            // comparison serves both.
            if (!PathParams(fa, fb))
                return false;
            // Stands inside the fragment's guard, so a font difference reads like
            // "op3/fragment0/font/font values".
            CPathGuard font(m_Path, "font");
            if (!Resource(fa.m_pFont, fb.m_pFont))
                return false;
        }
    }
    return true;
}

// Starts a comparison from a single pair of resources. Neither m_Done nor m_Pairs is cleared here,
// so pairs met in earlier calls on the same comparer count as done.
bool CComparer::Resources(IResource* a, IResource* b)
{
    return Resource(a, b);
}

// Compares two resources of any kind: first presence and identity, then whether the pair is
// already known, then the values of the kind found on a. For each interface found on a, b is cast
// to the same one, and a null result is reported as a difference. Nested resources come back
// through this function. It adds no path part itself, so a difference deep in a colour space
// appears under the guard of the caller that led there.
bool CComparer::Resource(IResource* a, IResource* b)
{
    bool const bA = RUV::IsObjectAddress(a), bB = RUV::IsObjectAddress(b);
    // The message is seen from the source: a present and b absent is a missing copy, the reverse
    // an unexpected one.
    CHECK(bA == bB, bA ? "missing copy" : "unexpected copy");
    if (!bA)
        return true;
    // Sharing an object between both graphs is a failure even though its values would trivially
    // agree.
    CHECK(a != b, "copy is the source object");
    // The pair is entered before its contents are compared. This ends cycles, such as a glyph
    // procedure that uses its own font, and spares shared resources a second walk. A known pair
    // answers true even if it is still being compared or has failed, so callers must pass the
    // first false straight up, as they do here.
    if (!m_Done.insert({a, b}).second)
        return true;
    // Each distinct pair is recorded once, parents before the resources they refer to. A source
    // object met with two different copies gives two entries.
    m_Pairs.emplace_back(a, b);
    CHECK(a->IsInline() == b->IsInline(), "inline flag");

    // All colour spaces end in this block. The component count is checked first, so the loop over
    // colorants below can use the count of one side for both.
    if (auto* ca = As<IColorSpace>(a)) {
        auto* cb = As<IColorSpace>(b);
        CHECK(cb && ca->GetComponentsPerPixel() == cb->GetComponentsPerPixel(), "colour space");
        if (auto* x = As<IDeviceColorSpace>(a)) {
            auto* y = As<IDeviceColorSpace>(b);
            CHECK(y && x->GetDeviceType() == y->GetDeviceType(), "device space");
        } else if (auto* x = As<ICalibratedColorSpace>(a)) {
            auto* y = As<ICalibratedColorSpace>(b);
            CHECK(y, "calibrated space");
            CColor w1, w2, b1, b2;
            x->GetWhitePoint(w1);
            y->GetWhitePoint(w2);
            x->GetBlackPoint(b1);
            y->GetBlackPoint(b2);
            CHECK(SameColor(w1, w2) && SameColor(b1, b2), "white or black point");
            if (auto* g = As<ICalGrayColorSpace>(a)) {
                auto* h = As<ICalGrayColorSpace>(b);
                CHECK(h, "CalGray");
                CColor g1, g2;
                g->GetGamma(g1);
                h->GetGamma(g2);
                CHECK(SameColor(g1, g2), "gamma");
            } else if (auto* g = As<ICalRGBColorSpace>(a)) {
                auto* h = As<ICalRGBColorSpace>(b);
                CHECK(h, "CalRGB");
                CColor g1, g2;
                g->GetGamma(g1);
                h->GetGamma(g2);
                // The matrices start at zero, so an entry that a getter leaves alone is equal on
                // both sides. The slices are views of these arrays, and memcmp compares bits: 0.0
                // and -0.0 count as different here, unlike with ==.
                double m1[9] = {}, m2[9] = {};
                RUV::CSlice<double> s1(m1, 9), s2(m2, 9);
                g->GetMatrix(s1);
                h->GetMatrix(s2);
                CHECK(SameColor(g1, g2) && std::memcmp(m1, m2, sizeof m1) == 0, "CalRGB values");
            } else if (auto* g = As<ILabColorSpace>(a)) {
                auto* h = As<ILabColorSpace>(b);
                CHECK(h, "Lab");
                auto r1 = g->GetRange(), r2 = h->GetRange();
                // Copied into vectors so that == compares the values, length included.
                CHECK(std::vector<double>(r1.begin(), r1.end()) == std::vector<double>(r2.begin(), r2.end()),
                      "Lab range");
            }
        } else if (auto* x = As<IICCBasedColorSpace>(a)) {
            auto* y = As<IICCBasedColorSpace>(b);
            CHECK(y && SameStreams(x->GetProfile(), y->GetProfile()), "ICC profile");
            return Resource(x->GetAlternate(), y->GetAlternate());
        } else if (auto* x = As<IIndexedColorSpace>(a)) {
            auto* y = As<IIndexedColorSpace>(b);
            CHECK(y, "indexed");
            auto l1 = x->GetLookup(), l2 = y->GetLookup();
            // An empty table may have a null data pointer, which memcmp must not be given, so the
            // size and the empty case are tested first.
            CHECK(l1.size() == l2.size() && (l1.empty() || std::memcmp(l1.data(), l2.data(), l1.size()) == 0),
                  "lookup");
            return Resource(x->GetBase(), y->GetBase());
        } else if (auto* x = As<ISeparationColorSpace>(a)) {
            auto* y = As<ISeparationColorSpace>(b);
            CHECK(y, "separation");
            RUV::CBasicString<char> n1, n2;
            x->GetName(n1);
            y->GetName(n2);
            CHECK(n1 == n2, "colorant name");
            return Resource(x->GetAlternate(), y->GetAlternate()) &&
                   Resource(x->GetTintTransform(), y->GetTintTransform());
        } else if (auto* x = As<INChannelColorSpace>(a)) {
            auto* y = As<INChannelColorSpace>(b);
            CHECK(y, "NChannel");
            for (int i = 0; i < x->GetComponentsPerPixel(); ++i) {
                char const* p = x->GetColorantName(i);
                char const* q = y->GetColorantName(i);
                // A missing name counts as an empty one, because std::string cannot be built from
                // null.
                CHECK(std::string(p ? p : "") == std::string(q ? q : ""), "colorant");
            }
            if (!Resource(x->GetAlternate(), y->GetAlternate()) ||
                !Resource(x->GetTintTransform(), y->GetTintTransform()))
                return false;
            RUV::CObjectPtr<IColorSpace> p1 = x->GetProcessColorSpace(), p2 = y->GetProcessColorSpace();
            if (!Resource(p1, p2))
                return false;
            // The process space is optional. Resource has already made sure that it is present on
            // both sides or on neither, so testing p1 is enough.
            if (p1) {
                for (int i = 0; i < p1->GetComponentsPerPixel(); ++i) {
                    char const* p = x->GetProcessColorantName(i);
                    char const* q = y->GetProcessColorantName(i);
                    CHECK(std::string(p ? p : "") == std::string(q ? q : ""), "process colorant");
                }
            }
            auto s1 = x->GetSpotColorantExtractor(), s2 = y->GetSpotColorantExtractor();
            CHECK(!s1 == !s2, "spot extractor");
            // Skipped when there is no extractor. The loop ends at the first null, and the lists
            // must end together: Resource reports a null on one side as a missing or unexpected
            // copy before the break is reached.
            for (; s1;) {
                RUV::CObjectPtr<ISeparationColorSpace> q1 = s1->GetNext(), q2 = s2->GetNext();
                if (!Resource(q1, q2))
                    return false;
                if (!q1)
                    break;
            }
        }
        return true;
    }
    if (auto* x = As<IPath>(a)) {
        auto* y = As<IPath>(b);
        CHECK(y, "path");
        auto e1 = x->GetVertexExtractor(nullptr), e2 = y->GetVertexExtractor(nullptr);
        CHECK(e1 && e2, "vertex extractor");
        for (;;) {
            RUV::CVertex v1 = e1->GetNext(), v2 = e2->GetNext();
            CHECK(v1 == v2, "vertex");
            // The whole vertex, flags included, was compared above; the mask keeps the low four
            // bits, which hold the command. An end vertex that has higher bits set therefore still
            // ends the loop.
            if ((v1.kind & 0x0F) == c_vertexEnd)
                return true;
        }
    }
    if (auto* x = As<IImageBase>(a)) {
        auto* y = As<IImageBase>(b);
        // Stream and samples are both compared, each absent on both sides or equal in content, so
        // an image has to be passed on in the form in which the source held it.
        CHECK(y && x->GetWidth() == y->GetWidth() && x->GetHeight() == y->GetHeight() &&
                  SameStreams(x->GetStream(), y->GetStream()) && SameStreams(x->GetSamples(), y->GetSamples()),
              "image data");
        if (!Resource(x->GetCompression(), y->GetCompression()))
            return false;
        if (auto* i1 = As<IImage>(a)) {
            auto* i2 = As<IImage>(b);
            CHECK(i2 && i1->GetBitsPerComponent() == i2->GetBitsPerComponent(), "image");
            // c1 and c2 serve twice, for the matte and then for the decode colours. Each time they
            // are compared only if the getter reported a value.
            CColor c1, c2, d1, d2;
            bool const m1 = i1->GetMatte(c1), m2 = i2->GetMatte(c2);
            CHECK(m1 == m2 && (!m1 || SameColor(c1, c2)), "matte");
            bool const e1 = i1->GetDecode(c1, d1), e2 = i2->GetDecode(c2, d2);
            CHECK(e1 == e2 && (!e1 || (SameColor(c1, c2) && SameColor(d1, d2))), "decode");
            // Both start from the same intent, so two images without an intent of their own agree
            // on r1 and r2.
            TRenderingIntent r1 = eIntentPerceptual, r2 = eIntentPerceptual;
            bool const n1 = i1->GetIntent(r1), n2 = i2->GetIntent(r2);
            CHECK(n1 == n2 && r1 == r2, "intent");
            if (!Resource(i1->GetColorSpace(), i2->GetColorSpace()))
                return false;
            CMask* k1 = i1->GetMask();
            CMask* k2 = i2->GetMask();
            CHECK(!k1 == !k2, "mask");
            if (k1) {
                CHECK(k1->m_iKind == k2->m_iKind, "mask kind");
                // Only components with both a lower and an upper bound count in the source. With 3
                // lower and 4 upper bounds n is 3, and the copy must hold exactly 3 of each.
                int const n = std::min(k1->m_Lower.size(), k1->m_Upper.size());
                CHECK(k2->m_Lower.size() == n && k2->m_Upper.size() == n, "colour key size");
                for (int i = 0; i < n; ++i)
                    CHECK(k1->m_Lower[i] == k2->m_Lower[i] && k1->m_Upper[i] == k2->m_Upper[i], "colour key");
                // Followed for each mask kind; when neither mask has an image, Resource accepts
                // the two nulls.
                return Resource(k1->m_pImage, k2->m_pImage);
            }
        } else {
            // An image base that is no IImage has to be an image mask, on both sides.
            auto* j1 = As<IImageMask>(a);
            auto* j2 = As<IImageMask>(b);
            CHECK(j1 && j2 && j1->IsInverted() == j2->IsInverted(), "image mask");
        }
        return true;
    }
    if (As<IImageCompression>(a)) {
        CHECK(As<IImageCompression>(b), "compression");
        if (auto* x = As<IJpegCompression>(a)) {
            auto* y = As<IJpegCompression>(b);
            CHECK(y && x->GetTransform() == y->GetTransform(), "JPEG");
        } else if (auto* x = As<IGenericDataCompression>(a)) {
            auto* y = As<IGenericDataCompression>(b);
            CHECK(y && x->GetType() == y->GetType() && x->GetPredictor() == y->GetPredictor() &&
                      x->GetColors() == y->GetColors() && x->GetBitsPerComponent() == y->GetBitsPerComponent() &&
                      x->GetColumns() == y->GetColumns() && x->IsEarlyChange() == y->IsEarlyChange(),
                  "generic compression");
        } else if (auto* x = As<ICcittFaxCompression>(a)) {
            auto* y = As<ICcittFaxCompression>(b);
            CHECK(y && x->GetK() == y->GetK() && x->GetFlags() == y->GetFlags() && x->GetColumns() == y->GetColumns(),
                  "CCITT");
        } else if (auto* x = As<IJbig2Compression>(a)) {
            auto* y = As<IJbig2Compression>(b);
            CHECK(y && SameStreams(x->GetGlobals(), y->GetGlobals()), "JBIG2");
        } else {
            // Whatever matched no branch above has to be JPEG 2000 on both sides; any other kind
            // of compression fails here.
            CHECK(As<IJpeg2000Compression>(a) && As<IJpeg2000Compression>(b), "JPEG 2000");
        }
        return true;
    }
    if (auto* x = As<ITransparencyGroup>(a)) {
        auto* y = As<ITransparencyGroup>(b);
        CHECK(y, "group");
        RUV::CRect r1, r2;
        x->GetBoundingBox(r1);
        y->GetBoundingBox(r2);
        CHECK(r1 == r2 && x->GetMatrix() == y->GetMatrix() && x->GetOptions() == y->GetOptions(), "group values");
        // The group's content is walked operator by operator, with the "op" parts added to the
        // path that led to the group. Groups within it come back through Resource.
        return Resource(x->GetColorSpace(), y->GetColorSpace()) && Content(x, y);
    }
    if (auto* x = As<ISoftMask>(a)) {
        auto* y = As<ISoftMask>(b);
        CHECK(y && x->GetMatrix() == y->GetMatrix() && x->GetSubtype() == y->GetSubtype(), "soft mask");
        CColor c1, c2;
        // The backdrop of the source counts only for a luminosity mask. For another subtype b1 is
        // false even if the source has a colour, and the copy must then report no backdrop at all.
        bool const b1 = x->GetBackdropColor(c1) && x->GetSubtype() == ISoftMask::eLuminosity;
        bool const b2 = y->GetBackdropColor(c2);
        CHECK(b1 == b2 && (!b1 || SameColor(c1, c2)), "backdrop");
        return Resource(x->GetGroup(), y->GetGroup()) && Resource(x->GetTransferFunction(), y->GetTransferFunction());
    }
    if (auto* x = As<IPattern>(a)) {
        auto* y = As<IPattern>(b);
        CHECK(y && x->GetMatrix() == y->GetMatrix(), "pattern");
        if (auto* t1 = As<ITilingPattern>(a)) {
            auto* t2 = As<ITilingPattern>(b);
            CHECK(t2, "tiling");
            RUV::CRect r1, r2;
            RUV::CSize s1, s2;
            t1->GetBoundingBox(r1);
            t2->GetBoundingBox(r2);
            t1->GetStepSize(s1);
            t2->GetStepSize(s2);
            CHECK(t1->IsColored() == t2->IsColored() && t1->GetTilingType() == t2->GetTilingType() && r1 == r2 &&
                      s1 == s2,
                  "tiling values");
            // A tiling pattern is drawn by its own content, so that is compared like the content
            // of a page.
            return Content(t1, t2);
        }
        // A pattern that is not tiled has to be a shading pattern on both sides.
        auto* s1 = As<IShadingPattern>(a);
        auto* s2 = As<IShadingPattern>(b);
        CHECK(s1 && s2, "shading pattern");
        return Resource(s1->GetShading(), s2->GetShading());
    }
    if (auto* x = As<IShading>(a)) {
        auto* y = As<IShading>(b);
        CHECK(y && x->GetAntiAlias() == y->GetAntiAlias(), "shading");
        CColor c1, c2;
        // Background and bounding box are optional: presence has to agree, and the values are
        // compared only when present.
        bool const g1 = x->GetBackground(c1), g2 = y->GetBackground(c2);
        CHECK(g1 == g2 && (!g1 || SameColor(c1, c2)), "background");
        RUV::CRect r1, r2;
        bool const h1 = x->GetBoundingBox(r1), h2 = y->GetBoundingBox(r2);
        CHECK(h1 == h2 && (!h1 || r1 == r2), "shading box");
        if (!Resource(x->GetColorSpace(), y->GetColorSpace()))
            return false;
        if (auto* m1 = As<IMeshShading>(a)) {
            auto* m2 = As<IMeshShading>(b);
            CHECK(m2 && m1->GetMeshType() == m2->GetMeshType() &&
                      m1->GetBitsPerCoordinate() == m2->GetBitsPerCoordinate() &&
                      m1->GetBitsPerComponent() == m2->GetBitsPerComponent() &&
                      m1->GetBitsPerFlag() == m2->GetBitsPerFlag() && SameStreams(m1->GetStream(), m2->GetStream()),
                  "mesh");
            RUV::CPoint p1, p2, q1, q2;
            CColor e1, e2, f1, f2;
            bool const d1 = m1->GetDecode(p1, q1, e1, f1), d2 = m2->GetDecode(p2, q2, e2, f2);
            // The decode limits are pairs of points and colours, and they mean something only if
            // GetDecode answers true; otherwise only the two answers are compared.
            CHECK(d1 == d2 && (!d1 || (p1 == p2 && q1 == q2 && SameColor(e1, e2) && SameColor(f1, f2))), "mesh decode");
        } else if (auto* f1 = As<IFunctionBasedShading>(a)) {
            auto* f2 = As<IFunctionBasedShading>(b);
            CHECK(f2, "function shading");
            RUV::CRect d1, d2;
            f1->GetDomain(d1);
            f2->GetDomain(d2);
            CHECK(d1 == d2 && f1->GetMatrix() == f2->GetMatrix(), "function shading values");
            return Resource(f1->GetFunction(), f2->GetFunction());
        } else if (auto* g = As<IGradientShading>(a)) {
            auto* h = As<IGradientShading>(b);
            CHECK(h && g->GetType() == h->GetType(), "gradient");
            RUV::CPoint p1, p2, q1, q2;
            g->GetCoordinates(p1, q1);
            h->GetCoordinates(p2, q2);
            // Started at zero, and the flags below at false, so a value that a gradient leaves
            // unset compares equal on both sides.
            double r1 = 0, r2 = 0, s1 = 0, s2 = 0, t1 = 0, t2 = 0, u1 = 0, u2 = 0;
            g->GetRadii(r1, s1);
            h->GetRadii(r2, s2);
            g->GetDomain(t1, u1);
            h->GetDomain(t2, u2);
            bool e1 = false, e2 = false, k1 = false, k2 = false;
            g->GetExtend(e1, k1);
            h->GetExtend(e2, k2);
            CHECK(p1 == p2 && q1 == q2 && r1 == r2 && s1 == s2 && t1 == t2 && u1 == u2 && e1 == e2 && k1 == k2,
                  "gradient values");
            return Resource(g->GetFunction(), h->GetFunction());
        }
        return true;
    }
    if (auto* x = As<IFont>(a)) {
        auto* y = As<IFont>(b);
        CHECK(y && x->IsEmbedded() == y->IsEmbedded(), "font");
        RUV::CBasicString<unsigned short> n1, n2;
        x->GetName(n1);
        y->GetName(n2);
        CFontMetrics m1, m2;
        x->GetMetrics(m1);
        y->GetMetrics(m2);
        CGlyphMetrics<double> w1, w2;
        x->GetGlyphWidths(w1);
        y->GetGlyphWidths(w2);
        // Widths and metrics are compared as whole objects and exactly, so rounding a width during
        // the copy would show up here.
        CHECK(n1 == n2 && m1 == m2 && w1 == w2, "font values");
        if (!Resource(x->GetToUnicode(), y->GetToUnicode()))
            return false;
        if (auto* t1 = As<IType3Font>(a)) {
            auto* t2 = As<IType3Font>(b);
            CHECK(t2, "Type 3 font");
            RUV::CRect r1, r2;
            t1->GetBoundingBox(r1);
            t2->GetBoundingBox(r2);
            CHECK(r1 == r2 && t1->GetMatrix() == t2->GetMatrix(), "Type 3 values");
            if (!Resource(t1->GetEncoding(), t2->GetEncoding()))
                return false;
            auto e1 = t1->GetCharProcExtractor(nullptr), e2 = t2->GetCharProcExtractor(nullptr);
            CHECK(e1 && e2, "glyph procedure extractor");
            // Glyph procedures are matched by order, not by name. Resource has already refused a
            // null on one side only, so a null c1 means that both lists ended.
            for (;;) {
                RUV::CObjectPtr<ICharProc> c1 = e1->GetNext(), c2 = e2->GetNext();
                if (!Resource(c1, c2))
                    return false;
                if (!c1)
                    return true;
            }
        }
        // Does not return: a font with a font file may also be simple or CID-keyed, and those
        // values are checked further down.
        if (auto* s1 = As<IStreamFont>(a)) {
            auto* s2 = As<IStreamFont>(b);
            CHECK(s2 && s1->GetFontFileFormat() == s2->GetFontFileFormat() &&
                      SameStreams(s1->GetFontFile(), s2->GetFontFile()),
                  "font file");
        }
        if (auto* s1 = As<ISimpleFont>(a)) {
            auto* s2 = As<ISimpleFont>(b);
            CHECK(s2 && s1->GetType() == s2->GetType(), "simple font");
            return Resource(s1->GetEncoding(), s2->GetEncoding());
        }
        if (auto* c1 = As<ICidKeyedFont>(a)) {
            auto* c2 = As<ICidKeyedFont>(b);
            CHECK(c2, "CID font");
            CGlyphMetrics<CVerticalGlyphMetric> v1, v2;
            c1->GetVerticalGlyphMetrics(v1);
            c2->GetVerticalGlyphMetrics(v2);
            CCidSystemInfo i1, i2;
            c1->GetCidSystemInfo(i1);
            c2->GetCidSystemInfo(i2);
            CHECK(v1 == v2 && i1 == i2, "CID values");
            auto* s1 = As<IStreamFont>(a);
            // An empty slice asks for the length of the map without copying anything.
            int64_t const g1 = c1->GetCidToGidMap(RUV::CSlice<unsigned short>());
            int64_t const g2 = c2->GetCidToGidMap(RUV::CSlice<unsigned short>());
            // A map is expected in the copy only if the source is a TrueType stream font with a
            // non-empty map. For any other CID font the copy has to answer -1, even if the source
            // itself reports a length.
            if (s1 && s1->GetFontFileFormat() == IStreamFont::eFormatTrueType && g1 > 0) {
                CHECK(g1 == g2, "CID to GID length");
                // The lengths are equal by now, so both maps are read in full and compared entry
                // by entry.
                std::vector<unsigned short> m1(g1), m2(g2);
                c1->GetCidToGidMap(RUV::CSlice<unsigned short>(m1.data(), m1.size()));
                c2->GetCidToGidMap(RUV::CSlice<unsigned short>(m2.data(), m2.size()));
                CHECK(m1 == m2, "CID to GID");
            } else {
                CHECK(g2 == -1, "CID to GID of a font that passes none");
            }
            return Resource(c1->GetEncoding(), c2->GetEncoding());
        }
        return true;
    }
    if (auto* x = As<IToUnicode>(a)) {
        auto* y = As<IToUnicode>(b);
        CHECK(y && SameStreams(x->GetCMap(), y->GetCMap()), "ToUnicode");
        // A base is compared like any other resource, so a chain of bases is followed to its end.
        return Resource(x->GetBase(), y->GetBase());
    }
    if (As<ISimpleEncoding>(a)) {
        if (auto* x = As<IPredefinedSimpleEncoding>(a)) {
            auto* y = As<IPredefinedSimpleEncoding>(b);
            CHECK(y && x->GetType() == y->GetType(), "predefined encoding");
            return true;
        }
        auto* x = As<IDifferenceEncoding>(a);
        auto* y = As<IDifferenceEncoding>(b);
        CHECK(x && y, "difference encoding");
        // One place per character code, null at first. A code without a difference stays null and
        // is treated as an empty name. The names are borrowed from the encodings and are used only
        // while these are alive.
        char const* n1[256] = {};
        char const* n2[256] = {};
        x->GetDifferences(n1);
        y->GetDifferences(n2);
        for (int i = 0; i < 256; ++i)
            CHECK(std::string(n1[i] ? n1[i] : "") == std::string(n2[i] ? n2[i] : ""), "difference name");
        return Resource(x->GetBase(), y->GetBase());
    }
    if (auto* x = As<ICmapEncoding>(a)) {
        auto* y = As<ICmapEncoding>(b);
        CHECK(y, "CMap encoding");
        RUV::CBasicString<char> n1, n2;
        x->GetName(n1);
        y->GetName(n2);
        CCidSystemInfo i1, i2;
        x->GetCidSystemInfo(i1);
        y->GetCidSystemInfo(i2);
        CHECK(Narrow(n1) == Narrow(n2) && i1 == i2, "CMap values");
        // A standard CMap is settled by its name and CID system info, so there is no stream to
        // compare. A custom one goes on to writing mode, stream and base.
        if (As<IStandardCmapEncoding>(a)) {
            CHECK(As<IStandardCmapEncoding>(b), "standard CMap");
            return true;
        }
        auto* c1 = As<ICustomCmapEncoding>(a);
        auto* c2 = As<ICustomCmapEncoding>(b);
        CHECK(c1 && c2 && c1->GetWritingMode() == c2->GetWritingMode() && SameStreams(c1->GetCMap(), c2->GetCMap()),
              "custom CMap");
        return Resource(c1->GetBase(), c2->GetBase());
    }
    if (auto* x = As<IFunction>(a)) {
        auto* y = As<IFunction>(b);
        CHECK(y, "function");
        // The lambdas give GetDomain and GetRange the same shape, so SameCounted can ask either
        // for its count and then for its values.
        auto domain = [](IFunction* f, RUV::CSlice<double> l, RUV::CSlice<double> u) { return f->GetDomain(l, u); };
        auto range = [](IFunction* f, RUV::CSlice<double> l, RUV::CSlice<double> u) { return f->GetRange(l, u); };
        CHECK(SameCounted(domain, x, y) && SameCounted(range, x, y), "domain or range");
        // m is the number of inputs and n the number of outputs. Both were found equal on the two
        // sides just above, so they can size the buffers for a and b alike.
        int const m = x->GetDomain({}, {});
        int const n = x->GetRange({}, {});
        if (auto* s1 = As<ISampledFunction>(a)) {
            auto* s2 = As<ISampledFunction>(b);
            CHECK(s2 && s1->GetBitsPerSample() == s2->GetBitsPerSample() && s1->GetOrder() == s2->GetOrder() &&
                      SameStreams(s1->GetSamples(), s2->GetSamples()),
                  "sampled");
            std::vector<int> z1(m), z2(m);
            s1->GetSize(RUV::CSlice<int>(z1.data(), m));
            s2->GetSize(RUV::CSlice<int>(z2.data(), m));
            // Encode has a pair of limits per input and decode a pair per output, hence enc is
            // called with m and dec with n. For a function of 2 inputs and 3 outputs that makes 2
            // and 3 pairs.
            auto enc = [](ISampledFunction* f, int k) {
                return Pair([f](RUV::CSlice<double> l, RUV::CSlice<double> u) { f->GetEncode(l, u); }, k);
            };
            auto dec = [](ISampledFunction* f, int k) {
                return Pair([f](RUV::CSlice<double> l, RUV::CSlice<double> u) { f->GetDecode(l, u); }, k);
            };
            CHECK(z1 == z2 && enc(s1, m) == enc(s2, m) && dec(s1, n) == dec(s2, n), "sampled values");
            return true;
        }
        if (auto* e1 = As<IExponentialFunction>(a)) {
            auto* e2 = As<IExponentialFunction>(b);
            // Each output has one coefficient at either end of the curve, so n sets the length of
            // both arrays.
            auto coef = [](IExponentialFunction* f, int k) {
                return Pair([f](RUV::CSlice<double> l, RUV::CSlice<double> u) { f->GetCoefficients(l, u); }, k);
            };
            CHECK(e2 && e1->GetExponent() == e2->GetExponent() && coef(e1, n) == coef(e2, n), "exponential");
            return true;
        }
        if (auto* p1 = As<IPostScriptFunction>(a)) {
            auto* p2 = As<IPostScriptFunction>(b);
            CHECK(p2 && SameStreams(p1->GetStream(), p2->GetStream()), "PostScript");
            return true;
        }
        // Filled by either branch below and compared by the common loop at the end.
        RUV::CObjectArray<IFunction*> f1, f2;
        if (auto* t1 = As<IStitchingFunction>(a)) {
            auto* t2 = As<IStitchingFunction>(b);
            CHECK(t2, "stitching");
            t1->GetFunctions(f1);
            t2->GetFunctions(f2);
            int const k = f1.size();
            // k functions are separated by k - 1 bounds: three functions have two bounds and three
            // encode pairs. The test on k keeps an empty list from asking for a vector of size -1.
            std::vector<double> b1(k > 0 ? k - 1 : 0), b2(b1.size());
            t1->GetBounds(RUV::CSlice<double>(b1.data(), b1.size()));
            t2->GetBounds(RUV::CSlice<double>(b2.data(), b2.size()));
            auto enc = [](IStitchingFunction* f, int c) {
                return Pair([f](RUV::CSlice<double> l, RUV::CSlice<double> u) { f->GetEncode(l, u); }, c);
            };
            CHECK(b1 == b2 && enc(t1, k) == enc(t2, k), "stitching values");
        } else {
            auto* r1 = As<IArrayFunction>(a);
            auto* r2 = As<IArrayFunction>(b);
            CHECK(r1 && r2, "array function");
            r1->GetFunctions(f1);
            r2->GetFunctions(f2);
        }
        CHECK(f1.size() == f2.size(), "sub-function count");
        // The order of the sub-functions is part of their meaning, so they are compared by
        // position.
        for (int i = 0; i < f1.size(); ++i)
            if (!Resource(f1[i], f2[i]))
                return false;
        return true;
    }
    if (auto* x = As<ICharProc>(a)) {
        auto* y = As<ICharProc>(b);
        CHECK(y, "glyph procedure");
        RUV::CBasicString<char> n1, n2;
        x->GetName(n1);
        y->GetName(n2);
        RUV::CRect r1, r2;
        x->GetBoundingBox(r1);
        y->GetBoundingBox(r2);
        // For a coloured glyph the box of the source is not expected in the copy: r1 is reset, so
        // r2 must equal a default rectangle. For an uncoloured glyph the two boxes have to agree.
        if (x->IsColored())
            r1 = RUV::CRect();
        CHECK(n1 == n2 && x->IsColored() == y->IsColored() && x->GetWidth() == y->GetWidth() && r1 == r2,
              "glyph procedure values");
        return Content(x, y);
    }
    // A kind that none of the branches knows is a failure and not silently equal, so a new
    // resource interface needs a branch of its own above.
    return Fail("unknown resource kind");
}

} // namespace MemDoc
