// The interpreter's operators of the general graphics state (with ExtGState dictionaries),
// colours, path construction, path painting and clipping.
#include <rudadu/pdfdocinterp/pdfdoccontentstreamparser.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdferror.h>

#include "pdfdocinterp/pdfdoclog.h"
#include "pdfdocinterp/pdfdocoperands.h"

#include <algorithm>
#include <cstring>

namespace PDFDOC {

namespace {

// Carries out the operators that set graphics parameters and colours and that build, paint and
// clip with paths. InterpretGraphicsOperator checks the operand count, then acts itself or passes
// on to InterpretColorOperator for colours and ApplyExtGState for gs. Everything they set is kept
// in m_State, which PaintCurrentPath later reads to hand path, paints, clip and stroke shape to
// the consumer. The operator methods return the number of operands used, or -1 when the operator
// is refused.
constexpr TPDFErrorCode c_errInvalidOperator = 0x80410502;
constexpr TPDFErrorCode c_errOperandCount = 0x80410503;
constexpr TPDFErrorCode c_errNotName = 0x80410507;
constexpr TPDFErrorCode c_errNotArray = 0x80410508;
constexpr TPDFErrorCode c_errOutOfRange = 0x8041050A;
constexpr TPDFErrorCode c_errUnknownFont = 0x8041050B;
constexpr TPDFErrorCode c_errUnknownColorSpace = 0x8041050C;
constexpr TPDFErrorCode c_errUnknownPattern = 0x8041050E;
constexpr TPDFErrorCode c_errPathStartMissing = 0x80410514;
constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

// The operator tokens of this file.
enum : int {
    // These numbers must agree with the case labels in InterpretOperator, which decide what
    // reaches this code: B is 25 in both places.
    eB = 25, eBStar = 26, eCS = 32, eF = 39, eG = 40, eI = 41, eJ = 43, eK = 44, eM = 45, eRG = 48, eS = 49,
    eSC = 50, eSCN = 51, eWStar = 65, eW = 66, eb = 67, ebStar = 68, ec = 69, ecs = 71, ed = 72, ef = 75,
    efStar = 76, eg = 77, egs = 78, eh = 79, ei = 80, ej = 81, ek = 82, el = 83, em = 84, en = 85, ere = 87,
    erg = 88, eri = 89, erl = 90, es = 91, esc = 92, escn = 93, ev = 95, ew = 96, ey = 97,
};

// An integer operand's value, a real one truncated; 0 for other kinds.
int64_t IntegerOf(PDF::CContentOperand const& operand) noexcept
{
    bool const bNumber =
        operand.m_iKind == PDF::CScanner::eTokenInteger || operand.m_iKind == PDF::CScanner::eTokenReal;
    return bNumber ? operand.m_iValue : 0;
}

bool IsName(PDF::CContentOperand const& operand) noexcept
{
    return operand.m_iKind == PDF::CScanner::eTokenName;
}

bool IsShadingPattern(PDF::CObjectPtr const& pPattern)
{
    // Pattern type 2 is a shading pattern in PDF, type 1 a tiling one. The pointer is tested
    // first, since a paint may have no pattern.
    return RUV::IsObjectAddress(pPattern.get()) && pPattern->GetEntry("PatternType")->GetIntegerValue() == 2;
}

DOC::CStrokeShape const& DefaultShape()
{
    // Passed to the consumer when nothing is stroked, so that it gets a valid shape object in that
    // case too.
    static DOC::CStrokeShape const shape;
    return shape;
}

} // namespace

// Works in three steps: makes sure the path has a starting point, checks that enough operands are
// there, then runs the operator. Operands are read from the end, so extra ones in front do no
// harm.
int CContentStreamParser::InterpretGraphicsOperator(PDF::CScanner::TToken token, int nCategory)
{
    int const iToken = static_cast<int>(token);
    int const n = m_nOperands;
    // Null without operands. The cases that dereference it all demand at least one operand in the
    // table below, so the count check must stay ahead of the second switch.
    PDF::CContentOperand const* const pLast = n > 0 ? m_aOperands + n - 1 : nullptr;
    RUV::CPath& path = m_State.m_Path;

    // Path construction other than m and re on an empty path: h does nothing, the others
    // start a subpath at the origin.
    if (nCategory == 2 && iToken != em && iToken != ere && path.GetCount() == 0) {
        if (iToken == eh)
            return 0;
        ReportCode(c_errPathStartMissing);
        // The operator then goes on as usual: a lone 10 10 l draws from 0, 0 to 10, 10. The
        // current point is set along with the path because v takes its first control point from
        // it.
        path.MoveTo(0, 0);
        m_State.m_dCurrentX = 0;
        m_State.m_dCurrentY = 0;
    }

    // The least number of operands, not the exact one. SC, sc, SCN and scn ask for one here,
    // because the true count depends on the colour space and is checked in InterpretColorOperator;
    // d asks for one because it also accepts a phase alone.
    int nNeeds = 0;
    switch (iToken) {
    case ew: case eJ: case ej: case eM: case ed: case eri: case ei: case egs: case eCS: case ecs: case eSC:
    case esc: case eSCN: case escn: case eG: case eg:
        nNeeds = 1;
        break;
    case em: case el:
        nNeeds = 2;
        break;
    case eRG: case erg:
        nNeeds = 3;
        break;
    case eK: case ek: case ev: case ey: case ere:
        nNeeds = 4;
        break;
    case ec:
        nNeeds = 6;
        break;
    default:
        break;
    }
    if (n < nNeeds) {
        ReportCode(c_errOperandCount);
        return -1;
    }
    // The i-th number from the end, 0 the last.
    auto num = [&](int i) { return NumberOf(m_aOperands[n - 1 - i]); };

    switch (iToken) {
    case eI:
    case erl:
        ReportCode(c_errInvalidOperator);
        return -1;
    case ew: {
        double const d = num(0);
        if (d < 0.0) {
            ReportValue(c_errOutOfRange, d);
            return -1;
        }
        m_State.SetLineWidth(d);
        return 1;
    }
    case eJ:
    case ej: {
        int64_t const i = IntegerOf(*pLast);
        // Cap and join styles both run from 0 to 2, so one range check serves them and only the
        // setter differs.
        if (i < 0 || i > 2) {
            ReportValue(c_errOutOfRange, static_cast<double>(i));
            return -1;
        }
        if (iToken == eJ)
            m_State.SetLineCap(static_cast<int32_t>(i));
        else
            m_State.SetLineJoin(static_cast<int32_t>(i));
        return 1;
    }
    case eM: {
        double const d = num(0);
        if (d < 0.0) {
            ReportValue(c_errOutOfRange, d);
            return -1;
        }
        m_State.SetMiterLimit(d);
        return 1;
    }
    case ed: {
        // A single operand is taken as the phase, with an empty dash array.
        if (n == 1) {
            m_State.SetDashPattern(num(0), 0);
            return 1;
        }
        PDF::CContentOperand const& end = m_aOperands[n - 2];
        if (end.m_iKind != PDF::CScanner::eTokenArrayEnd) {
            ReportCode(c_errNotArray);
            return -1;
        }
        // The array's slots from its opening bracket to its closing one.
        int64_t const nSlots = std::clamp<int64_t>(end.m_iValue, 2, n - 1);
        // Index of the first dash length. For [3 5] 0 d the operands are the bracket, 3, 5, the
        // closing bracket and 0, so n is 5; with 4 slots from bracket to bracket this gives 5 - 2
        // - 4 + 2 = 1, the slot of the 3, and nElements is 2.
        int const iFirst = n - 2 - static_cast<int>(nSlots) + 2;
        uint64_t const nElements = static_cast<uint64_t>(nSlots - 2);
        double* const pDash = m_State.SetDashPattern(num(0), nElements);
        // The loop goes by the number of lengths the state has stored, which may differ from the
        // number asked for, so it stays inside the state's array.
        int const nStored = m_State.m_StrokeShape.m_DashArray.size();
        for (int k = 0; pDash && k < nStored; ++k)
            pDash[k] = NumberOf(m_aOperands[iFirst + k]);
        // The array counts as one operand whatever its length, so array and phase make 2.
        return 2;
    }
    case eri:
        if (!IsName(*pLast)) {
            ReportCode(c_errNotName);
            return -1;
        }
        m_State.SetRenderingIntent(pLast->m_Name.c_str());
        return 1;
    case ei: {
        double const d = num(0);
        // Both limits are allowed, so 0 and 100 pass. The FL entry of an ExtGState dictionary sets
        // the same value without this check.
        if (d < 0.0 || d > 100.0) {
            ReportValue(c_errOutOfRange, d);
            return -1;
        }
        m_State.SetFlatnessTolerance(d);
        return 1;
    }
    case egs:
        if (!IsName(*pLast)) {
            ReportCode(c_errNotName);
            return -1;
        }
        return ApplyExtGState(pLast->m_Name.c_str());

    case eCS: case ecs: case eSC: case esc: case eSCN: case escn: case eG: case eg: case eRG: case erg: case eK:
    case ek:
        return InterpretColorOperator(iToken);

    case em:
        // num counts from the end, so for 10 20 m num(1) is the x of 10 and num(0) the y of 20.
        // The current point is kept beside the path for a later v.
        path.MoveTo(num(1), num(0));
        m_State.m_dCurrentX = num(1);
        m_State.m_dCurrentY = num(0);
        return 2;
    case el:
        path.LineTo(num(1), num(0));
        m_State.m_dCurrentX = num(1);
        m_State.m_dCurrentY = num(0);
        return 2;
    case ec:
        path.Bezier3To(num(5), num(4), num(3), num(2), num(1), num(0));
        m_State.m_dCurrentX = num(1);
        m_State.m_dCurrentY = num(0);
        return 6;
    case ev:
        // v has no first control point of its own: the current point serves as one, so it must be
        // read before the two lines below replace it.
        path.Bezier3To(m_State.m_dCurrentX, m_State.m_dCurrentY, num(3), num(2), num(1), num(0));
        m_State.m_dCurrentX = num(1);
        m_State.m_dCurrentY = num(0);
        return 4;
    case ey:
        // y gives no separate second control point: the end point is passed twice.
        path.Bezier3To(num(3), num(2), num(1), num(0), num(1), num(0));
        m_State.m_dCurrentX = num(1);
        m_State.m_dCurrentY = num(0);
        return 4;
    case eh:
        path.CloseSubPath();
        return 0;
    case ere:
        // For 10 20 30 40 re the corner is 10, 20 and the size 30 by 40. The current point becomes
        // that corner.
        path.Rectangle(num(3), num(2), num(1), num(0));
        m_State.m_dCurrentX = num(3);
        m_State.m_dCurrentY = num(2);
        return 4;

    case eW:
    case eWStar:
        // W and W* only note the clip. The path can still be painted first; the next call of
        // PaintCurrentPath hands over the mark with its rule and then clears it.
        m_State.m_bClipPending = true;
        m_State.m_iClipRule = iToken == eW ? ePDFFillNonZero : ePDFFillEvenOdd;
        return 0;

    case es:
        // The lower-case s, b and b* close the subpath and then fall through to the operator that
        // paints without closing.
        path.CloseSubPath();
        [[fallthrough]];
    case eS:
        PaintCurrentPath(false, true, ePDFFillNonZero);
        return 0;
    case ef:
    case eF:
        PaintCurrentPath(true, false, ePDFFillNonZero);
        return 0;
    case efStar:
        PaintCurrentPath(true, false, ePDFFillEvenOdd);
        return 0;
    case eb:
        path.CloseSubPath();
        [[fallthrough]];
    case eB:
        PaintCurrentPath(true, true, ePDFFillNonZero);
        return 0;
    case ebStar:
        path.CloseSubPath();
        [[fallthrough]];
    case eBStar:
        PaintCurrentPath(true, true, ePDFFillEvenOdd);
        return 0;
    case en:
        // n paints nothing but still goes through PaintCurrentPath, which delivers a pending clip
        // and empties the path. Dropping the call would lose the clip of a W n sequence.
        PaintCurrentPath(false, false, ePDFFillNonZero);
        return 0;
    default:
        return CountOperandGroups(m_aOperands, m_nOperands);
    }
}

// Needs at least one operand, which InterpretGraphicsOperator has checked, since the last one is
// bound before any test here. Upper-case operators act on the stroke paint, lower-case ones on the
// fill paint.
int CContentStreamParser::InterpretColorOperator(int iToken)
{
    int const n = m_nOperands;
    PDF::CContentOperand const& last = m_aOperands[n - 1];
    bool const bStroke = iToken == eCS || iToken == eSC || iToken == eSCN || iToken == eG || iToken == eRG ||
                         iToken == eK;
    // A reference into the state, not a copy: components() reads the space through it at the time
    // of the call, so it sees a space that setSpace has just put in place.
    CPaint& paint = bStroke ? m_State.m_Stroke : m_State.m_Fill;
    auto setSpace = [&](PDF::CColorSpace* pSpace) {
        if (bStroke)
            m_State.SetStrokeColorSpace(pSpace);
        else
            m_State.SetFillColorSpace(pSpace);
    };
    auto setColor = [&](PDF::CObject* pPattern) {
        // The returned pointer is where the components go, and fill copies nothing when it is
        // null. A null pattern means a plain colour.
        return bStroke ? m_State.SetStrokeColor(pPattern) : m_State.SetFillColor(pPattern);
    };
    // The count of a space as the paint takes it.
    auto components = [&]() {
        // No colour space counts as 0 components. The upper limit keeps fill within the component
        // array of a colour.
        int const k = RUV::IsObjectAddress(paint.m_pColorSpace) ? paint.m_pColorSpace->GetComponentsPerPixel() : 0;
        return std::clamp(k, 0, DOC::CColor::c_nMaxComponents);
    };
    // The k numbers that end before the given count of operands from the end.
    auto fill = [&](double* pComponents, int k, int nAfter) {
        // For 0.2 0.4 0.6 /P1 scn there are 4 operands, k is 3 and nAfter is 1, so the loop reads
        // indexes 0 to 2 and leaves out the name.
        for (int i = 0; pComponents && i < k; ++i)
            pComponents[i] = NumberOf(m_aOperands[n - nAfter - k + i]);
    };

    switch (iToken) {
    case eCS:
    case ecs: {
        if (!IsName(last)) {
            ReportCode(c_errNotName);
            return -1;
        }
        PDF::CColorSpace* const pSpace = m_Resources.GetColorSpace(m_pDocument, last.m_Name.c_str());
        // On an unknown name the paint keeps the space it had.
        if (!RUV::IsObjectAddress(pSpace)) {
            ReportName(c_errUnknownColorSpace, last.m_Name.c_str());
            return -1;
        }
        setSpace(pSpace);
        return 1;
    }
    case eSC:
    case esc: {
        int const k = components();
        // Without a colour space k is 0 and the count test alone would pass, so the space is
        // tested as well.
        if (!RUV::IsObjectAddress(paint.m_pColorSpace) || n < k) {
            ReportCode(c_errOperandCount);
            return -1;
        }
        fill(setColor(nullptr), k, 0);
        return k;
    }
    case eSCN:
    case escn: {
        // Without a name at the end these operators set plain components. scn then runs the code
        // of sc, while SCN has its own branch, which does not insist on a colour space.
        if (!IsName(last)) {
            if (iToken == eSCN) {
                int const k = components();
                if (n < k) {
                    ReportCode(c_errOperandCount);
                    return -1;
                }
                fill(setColor(nullptr), k, 0);
                return k;
            }
            return InterpretColorOperator(esc);
        }
        PDF::CObjectPtr const pPattern = m_Resources.GetPattern(m_pDocument, last.m_Name.c_str());
        bool const bFound = RUV::IsObjectAddress(pPattern.get());
        if (iToken == escn && !bFound) {
            ReportName(c_errUnknownPattern, last.m_Name.c_str());
            return -1;
        }
        int const k = components();
        // PaintType 2 marks a tiling pattern without colours of its own, so the numbers in front
        // of its name give the colour to paint it with.
        bool const bUncoloured = bFound && pPattern->GetEntry("PaintType")->GetIntegerValue() == 2;
        if (iToken == escn && !bUncoloured) {
            // A coloured pattern carries its own colours.
            setColor(pPattern.get());
            // Numbers in front of the name are not read in this case, so no component count may
            // remain from an earlier colour.
            paint.m_Color.m_nCount = 0;
            return 1;
        }
        // The name takes one place more than the components: with three components, four operands
        // are needed.
        if (n < k + 1) {
            ReportCode(c_errOperandCount);
            return -1;
        }
        fill(setColor(bFound ? pPattern.get() : nullptr), k, 1);
        return k + 1;
    }
    default: {
        // G g RG rg K k: the device space, then its components.
        int const iType = (iToken == eG || iToken == eg) ? 0 : (iToken == eRG || iToken == erg) ? 1 : 2;
        int const k = iType == 0 ? 1 : iType == 1 ? 3 : 4;
        // Without a document the space is null, components() then gives 0 and no number is copied,
        // yet the operands still count as used.
        setSpace(m_pDocument ? m_pDocument->CreateColorSpace(iType) : nullptr);
        // InterpretGraphicsOperator has already made sure that 1, 3 or 4 numbers are there. The
        // minimum also keeps to the space in place, should it have fewer components.
        fill(setColor(nullptr), std::min(k, components()), 0);
        return k;
    }
    }
}

// Applies the entries of the named dictionary one by one as they are met. A missing or unsuitable
// dictionary is passed over and returns 1, since the name is used up either way.
int CContentStreamParser::ApplyExtGState(char const* szName)
{
    PDF::CObjectPtr const pGS = m_Resources.GetGraphicsState(m_pDocument, szName);
    if (!RUV::IsObjectAddress(pGS.get()) || !pGS->IsDictionary())
        return 1;

    // These entries come in pairs where one overrides the other, and a dictionary may list them in
    // either order. They are only collected in the loop and settled after it.
    PDF::CObjectPtr pOP, pop, pBG, pBG2, pUCR, pUCR2, pTR, pTR2;
    for (int pos = pGS->GetBegin(); pos != pGS->GetEnd(); pos = pGS->GetNext(pos)) {
        char const* const szKey = pGS->GetKey(pos);
        if (!szKey)
            continue;
        PDF::CObjectPtr const v = pGS->GetValue(pos);
        auto is = [szKey](char const* sz) { return std::strcmp(szKey, sz) == 0; };
        if (is("LW")) {
            m_State.SetLineWidth(v->GetRealValue());
        } else if (is("LC")) {
            m_State.SetLineCap(v->GetIntegerValue());
        } else if (is("LJ")) {
            m_State.SetLineJoin(v->GetIntegerValue());
        } else if (is("ML")) {
            m_State.SetMiterLimit(v->GetRealValue());
        } else if (is("D")) {
            // The value must be an array of two, the dash array and the phase; other shapes are
            // ignored and the old pattern stays.
            if (!v->IsArray() || v->GetSize() != 2)
                continue;
            double const dPhase = v->GetAt(1)->GetRealValue();
            PDF::CObjectPtr const pArray = v->GetAt(0);
            if (!pArray->IsArray()) {
                // The dash array stays as it is.
                m_State.SetDashPattern(dPhase, ~uint64_t{0});
                continue;
            }
            int const nCount = pArray->GetSize();
            // A negative size would turn into a huge number in the unsigned cast, so it is raised
            // to 0 first.
            double* const pDash = m_State.SetDashPattern(dPhase, static_cast<uint64_t>(std::max(nCount, 0)));
            int const nStored = m_State.m_StrokeShape.m_DashArray.size();
            for (int k = 0; pDash && k < nStored; ++k)
                pDash[k] = pArray->GetAt(k)->GetRealValue();
        } else if (is("RI")) {
            m_State.SetRenderingIntent(v->GetName());
        } else if (is("OP")) {
            pOP = v;
        } else if (is("op")) {
            pop = v;
        } else if (is("OPM")) {
            m_State.SetOverprintMode(v->GetIntegerValue());
        } else if (is("Font")) {
            if (!v->IsArray()) {
                PDFDOC_LOG_ERROR("Expected array");
                continue;
            }
            double const dSize = v->GetAt(1)->GetRealValue();
            PDF::CObjectPtr const pFontObject = v->GetAt(0);
            PDF::CFont* pFont = nullptr;
            // The entry normally refers to the font dictionary itself, so that is tried first. A
            // name is accepted too and looked up in the resources.
            if (m_pDocument && pFontObject->IsDictionary())
                pFont = PDF::CFont::Create(m_pDocument, pFontObject);
            if (!RUV::IsObjectAddress(pFont) && pFontObject->IsName())
                pFont = m_Resources.GetFont(m_pDocument, pFontObject->GetName());
            if (!RUV::IsObjectAddress(pFont)) {
                ReportName(c_errUnknownFont, szName);
                // Leaves in the middle of the loop: entries met earlier are already applied, while
                // the collected ones, such as OP and TR, are dropped.
                return -1;
            }
            m_State.SetFont(pFont, dSize);
        } else if (is("BG")) {
            pBG = v;
        } else if (is("BG2")) {
            pBG2 = v;
        } else if (is("UCR")) {
            pUCR = v;
        } else if (is("UCR2")) {
            pUCR2 = v;
        } else if (is("TR")) {
            pTR = v;
        } else if (is("TR2")) {
            pTR2 = v;
        } else if (is("HT")) {
            // Halftones, like black generation and undercolor removal below, are reported as not
            // implemented unless set to Default, and the remaining entries are still applied.
            if (!v->NameIs("Default"))
                RUV::IErrorContext::ReportError(this, new PDF::CError(c_errNotImplemented, 0, "feature", "half tone"));
        } else if (is("FL")) {
            m_State.SetFlatnessTolerance(v->GetRealValue());
        } else if (is("SM")) {
            m_State.SetSmoothnessTolerance(v->GetRealValue());
        } else if (is("SA")) {
            m_State.SetStrokeAdjust(v->GetBooleanValue());
        } else if (is("BM")) {
            m_State.SetBlendMode(v.get());
        } else if (is("SMask")) {
            // Something that is neither a dictionary nor the name None becomes a null mask, which
            // is what both the consumer and the state then receive.
            PDF::CObjectPtr const pMask = (v->IsDictionary() || v->NameIs("None")) ? v : PDF::CObjectPtr();
            // The consumer is called before the state takes the new mask, so it is given the state
            // from before the change. GetCurrent is called without a consumer too, so the state
            // goes through the same steps in both cases.
            if (m_pOperators)
                m_pOperators->SetSoftMask(m_Resources, pMask, m_State.GetCurrent());
            else
                m_State.GetCurrent();
            m_State.SetSoftMask(pMask.get());
        } else if (is("CA")) {
            m_State.SetStrokeAlpha(v->GetRealValue());
        } else if (is("ca")) {
            m_State.SetFillAlpha(v->GetRealValue());
        } else if (is("AIS")) {
            m_State.SetAlphaIsShape(v->GetBooleanValue());
        } else if (is("TK")) {
            m_State.SetTextKnockout(v->GetBooleanValue());
        }
    }

    // OP alone sets both overprint flags, but an op entry decides the fill. With OP true both
    // become true; with OP true and op false only stroking overprints.
    if (pOP) {
        m_State.SetStrokeOverprint(pOP->GetBooleanValue());
        if (!pop)
            m_State.SetFillOverprint(pOP->GetBooleanValue());
    }
    if (pop)
        m_State.SetFillOverprint(pop->GetBooleanValue());

    // The newer BG2 wins over BG when both are present, as UCR2 does over UCR and TR2 over TR.
    PDF::CObjectPtr const& pBlack = pBG2 ? pBG2 : pBG;
    if (pBlack && !pBlack->NameIs("Default"))
        RUV::IErrorContext::ReportError(this, new PDF::CError(c_errNotImplemented, 0, "feature", "black generation"));
    PDF::CObjectPtr const& pUnder = pUCR2 ? pUCR2 : pUCR;
    if (pUnder && !pUnder->NameIs("Default"))
        RUV::IErrorContext::ReportError(this,
                                        new PDF::CError(c_errNotImplemented, 0, "feature", "undercolor removal"));

    PDF::CObjectPtr const& pTransfer = pTR2 ? pTR2 : pTR;
    // Without TR or TR2 the transfer functions stay as they were. Identity and Default both set
    // four null functions.
    if (pTransfer) {
        if (pTransfer->NameIs("Identity") || pTransfer->NameIs("Default")) {
            m_State.SetTransferFunctions(nullptr, nullptr, nullptr, nullptr);
        } else if (pTransfer->IsArray() && pTransfer->GetSize() == 4) {
            // The four pointers are held in a local array so that the objects stay alive during
            // the call, which gets only raw pointers.
            PDF::CObjectPtr const a[4] = {pTransfer->GetAt(0), pTransfer->GetAt(1), pTransfer->GetAt(2),
                                          pTransfer->GetAt(3)};
            m_State.SetTransferFunctions(a[0].get(), a[1].get(), a[2].get(), a[3].get());
        } else if (pTransfer->IsDictionary() || pTransfer->IsStream()) {
            // A single function is used for all four places.
            m_State.SetTransferFunctions(pTransfer.get(), pTransfer.get(), pTransfer.get(), pTransfer.get());
        } else {
            PDFDOC_LOG_ERROR("Invalid transfer function (TR/TR2) parameter");
            // An unusable value is logged and removes the functions set before; it does not make
            // the operator fail.
            m_State.SetTransferFunctions(nullptr, nullptr, nullptr, nullptr);
        }
    }
    return 1;
}

// Common end of all path painting operators, n included. It chooses the paints, hands the path
// over with any pending clip, then clears both for the next path.
void CContentStreamParser::PaintCurrentPath(bool bFill, bool bStroke, TPDFFillRule iRule)
{
    // A hidden path still reaches the consumer, for a pending clip, but paints nothing.
    if (!IsVisible()) {
        bFill = false;
        bStroke = false;
    }
    // The paints are passed as objects, not pointers, so an absent fill or stroke is shown by the
    // shared empty paint.
    CPaint const* pFill = &EmptyPaint();
    if (bFill) {
        // Called for uncoloured content as well, where its result is set aside and the uncoloured
        // paint is used for both fill and stroke.
        CPaint const& fill = m_State.GetFillPaint();
        pFill = m_bColoured ? &fill : &m_State.GetUncoloredPaint();
    }
    CPaint const* pStroke = &EmptyPaint();
    DOC::CStrokeShape const* pShape = &DefaultShape();
    if (bStroke) {
        CPaint const& stroke = m_State.GetStrokePaint();
        pStroke = m_bColoured ? &stroke : &m_State.GetUncoloredPaint();
        pShape = &m_State.GetStrokeShape();
    }
    // Stays at -1 unless a shading pattern is really painted with. A hidden path keeps -1 too, as
    // both flags are false by now.
    double dSmoothness = -1.0;
    if ((bFill && IsShadingPattern(m_State.m_Fill.m_pPattern)) ||
        (bStroke && IsShadingPattern(m_State.m_Stroke.m_pPattern))) {
        dSmoothness = m_State.m_dSmoothness;
        // The mask has one bit more than the one below; this is the case in which the smoothness
        // is read.
        m_State.Use(0xF000000F);
    } else {
        m_State.Use(0xF0000007);
    }
    if (m_pOperators)
        m_pOperators->PaintPath(m_Resources, m_State.m_Path, *pFill, iRule, *pStroke, *pShape,
                                m_State.m_bClipPending, m_State.m_iClipRule, m_State.m_dFlatness,
                                m_State.m_ColorParams, dSmoothness);
    // Must follow the callback, which reads the path and the clip mark. Both are cleared without a
    // consumer as well; otherwise the next path would be added to this one, and its missing start
    // would not be noticed.
    m_State.m_Path.Clear();
    m_State.m_bClipPending = false;
}

} // namespace PDFDOC
