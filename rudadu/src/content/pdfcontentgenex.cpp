// The lazily written graphics state of CContentGeneratorEx: construction, setters, the
// flush, save and restore, soft masks, path starts, text objects and text positions.
#include <rudadu/content/pdfcontentgenex.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace PDF {

namespace {

// DoTextMatrix passes these codes to ReportNumberLimit when it pulls a matrix value back into
// range: this one for the narrower PDF/A-1 range, the next one for the other PDF/A parts.
constexpr TPDFErrorCode kWarnNumber15 = 0x0041831F;
constexpr TPDFErrorCode kWarnNumber31 = 0x00418320;

// A matrix that a "cm" may be skipped for.
bool NearIdentity(RUV::CTransformMatrix const& m)
{
    // The tolerance is absolute and applies to each coefficient, so a shift of 0.0000005 counts as
    // identity while one of 0.000002 does not. A NaN fails the comparison and therefore makes the
    // matrix count as a real change.
    return std::fabs(m.a - 1.0) < 1e-6 && std::fabs(m.b) < 1e-6 && std::fabs(m.c) < 1e-6 &&
           std::fabs(m.d - 1.0) < 1e-6 && std::fabs(m.e) < 1e-6 && std::fabs(m.f) < 1e-6;
}

// The identity with positive zeros, bit for bit: concatenating two such changes nothing,
// not even the sign of a zero.
bool IsExactIdentity(RUV::CTransformMatrix const& m) noexcept
{
    // -0.0 == 0.0 holds for doubles, so comparing values would miss the sign; comparing bit
    // patterns rejects a matrix whose e is -0.0.
    auto bits = [](double d) { return std::bit_cast<uint64_t>(d); };
    return bits(m.a) == bits(1.0) && bits(m.d) == bits(1.0) && (bits(m.b) | bits(m.c) | bits(m.e) | bits(m.f)) == 0;
}

// Tolerance for text positions and line matrices, coarser than the one in NearIdentity. A NaN is
// near nothing, which steers WriteTextPosition away from treating such a matrix as already
// written.
bool Near(double x, double y)
{
    return std::fabs(x - y) < 1e-4;
}

bool NearMatrix(RUV::CTransformMatrix const& m, RUV::CTransformMatrix const& n)
{
    return Near(m.a, n.a) && Near(m.b, n.b) && Near(m.c, n.c) && Near(m.d, n.d) && Near(m.e, n.e) &&
           Near(m.f, n.f);
}

// Reals compare exactly; a NaN always differs.
bool Differs(double x, double y)
{
    return !(x == y);
}

// Identity is by address: two dictionaries with equal entries count as different and lead to a new
// entry in the stream, while two empty pointers count as the same.
bool SameObject(CObjectPtr const& p, CObjectPtr const& q)
{
    return p.get() == q.get();
}

} // namespace

// --- Construction ------------------------------------------------------------------------------

CContentGeneratorEx::CContentGeneratorEx(CDocument* pDocument, CObjectPtr const& pResources,
                                         RUV::IBasicStream<unsigned char>* pStream)
    : CContentGenerator(pStream), m_ownResources(pResources), m_pResources(&m_ownResources), m_current(pDocument),
      m_pDocument(pDocument), m_written(pDocument)
{
    // Without a document m_compliance keeps its default value, and the two flags below are derived
    // from that. m_bPDFA1 implies m_bPDFA, which DoTextMatrix relies on when it tests m_bPDFA
    // first.
    if (pDocument)
        m_compliance = pDocument->GetCompliance();
    m_bPDFA = m_compliance.IsPDFA();
    m_bPDFA1 = m_bPDFA && m_compliance.GetPDFAPart() == 1;
}

// Delegates with an empty resource object, which leaves m_pResources on the generator's own
// m_ownResources, and then redirects it to the caller's. The caller's resources are held by
// address, so they must outlive their use by the generator.
CContentGeneratorEx::CContentGeneratorEx(CDocument* pDocument, CResources& resources,
                                         RUV::IBasicStream<unsigned char>* pStream)
    : CContentGeneratorEx(pDocument, CObjectPtr(), pStream)
{
    m_pResources = &resources;
}

CContentGeneratorEx::~CContentGeneratorEx() = default;

// --- Setters -----------------------------------------------------------------------------------

void CContentGeneratorEx::LineWidth(double dWidth)
{
    // Like the other plain setters, this records the value in m_current and writes nothing.
    // UpdateGS later compares it with m_written, so setting 2, then 3, then 2 again between two
    // flushes costs at most one operator.
    m_current.m_dLineWidth = dWidth;
}

void CContentGeneratorEx::LineCap(int iCap)
{
    m_current.m_iLineCap = iCap;
}

void CContentGeneratorEx::LineJoin(int iJoin)
{
    m_current.m_iLineJoin = iJoin;
}

void CContentGeneratorEx::MiterLimit(double dLimit)
{
    // Values below 1 are raised to 1, the smallest miter limit that has a meaning, since the ratio
    // of miter length to line width cannot be less.
    m_current.m_dMiterLimit = dLimit < 1.0 ? 1.0 : dLimit;
}

void CContentGeneratorEx::DashPattern(double const* pDash, int nCount, double dPhase)
{
    // A null array or a negative count becomes an empty pattern, which is a solid line. A negative
    // count must not reach m_iDashCount from here, because the flush reads it as the mark for an
    // unknown pattern and writes nothing.
    if (!pDash || nCount < 0)
        nCount = 0;
    // m_aDash has a fixed size, so entries beyond c_nMaxDash are dropped rather than copied past
    // its end.
    if (nCount > CGraphicsState::c_nMaxDash)
        nCount = CGraphicsState::c_nMaxDash;
    for (int i = 0; i < nCount; ++i)
        m_current.m_aDash[i] = pDash[i];
    m_current.m_iDashCount = nCount;
    m_current.m_dDashPhase = dPhase;
}

void CContentGeneratorEx::RenderingIntent(TPDFRenderingIntent eIntent)
{
    m_current.m_iRenderingIntent = eIntent;
}

void CContentGeneratorEx::RenderingIntent(char const* szIntent)
{
    // The default is set first, so a null or unrecognised name ends as relative colorimetric.
    // Otherwise the position of the name in m_szRI is the value stored, and the flush uses the
    // same table to turn it back into a name.
    m_current.m_iRenderingIntent = eRenderingIntentRelativeColorimetric;
    if (!szIntent)
        return;
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(szIntent, CGraphicsState::m_szRI[i]) == 0)
            m_current.m_iRenderingIntent = i;
}

void CContentGeneratorEx::FlatnessTolerance(double dFlatness)
{
    m_current.m_dFlatness = dFlatness;
}

void CContentGeneratorEx::FillAlpha(double dAlpha)
{
    m_current.m_dFillAlpha = dAlpha;
}

void CContentGeneratorEx::StrokeAlpha(double dAlpha)
{
    m_current.m_dStrokeAlpha = dAlpha;
}

void CContentGeneratorEx::SetStrokeColorSpace(CColorSpace* pColorSpace)
{
    // The pointer is kept as it is and dereferenced in UpdateColor at a later flush. Save also
    // copies it and Restore brings it back, so the colour space has to stay alive for as long as
    // one of these states may be flushed.
    m_current.m_pStrokeColorSpace = pColorSpace;
}

void CContentGeneratorEx::SetFillColorSpace(CColorSpace* pColorSpace)
{
    m_current.m_pFillColorSpace = pColorSpace;
}

void CContentGeneratorEx::SetStrokeColor(CColor const& color, CObjectPtr const& pPattern)
{
    // Colour and pattern are replaced together: a call for a plain colour passes an empty pattern,
    // which removes the earlier one. Leaving the old pattern in place would make UpdateColor name
    // it along with the new components.
    m_current.m_strokeColor = color;
    m_current.m_strokePattern = pPattern;
}

void CContentGeneratorEx::SetFillColor(CColor const& color, CObjectPtr const& pPattern)
{
    m_current.m_fillColor = color;
    m_current.m_fillPattern = pPattern;
}

void CContentGeneratorEx::CharacterSpacing(double dSpacing)
{
    m_current.m_dCharSpacing = dSpacing;
}

void CContentGeneratorEx::WordSpacing(double dSpacing)
{
    m_current.m_dWordSpacing = dSpacing;
}

void CContentGeneratorEx::HorizontalScaling(double dScale)
{
    m_current.m_dHorizScaling = dScale;
}

void CContentGeneratorEx::TextLeading(double dLeading)
{
    m_current.m_dLeading = dLeading;
}

void CContentGeneratorEx::TextRenderingMode(int iMode)
{
    m_current.m_iRenderingMode = iMode;
}

void CContentGeneratorEx::TextRise(double dRise)
{
    m_current.m_dRise = dRise;
}

void CContentGeneratorEx::SetFont(CFont* pFont)
{
    // A null font leaves the current one in force together with the values derived from it below.
    if (!pFont)
        return;
    m_current.m_pFont = pFont;
    // These values are derived from the font and must change with it; the flush copies them to
    // m_written in the same step as the font. A font without an encoding counts as horizontal.
    m_current.m_bCIDFont = pFont->IsCID();
    CEncoding* pEncoding = pFont->GetEncoding();
    m_current.m_bVertical = pEncoding ? pEncoding->IsVertical() : false;
    m_current.m_dFontScale = pFont->GetScale();
}

void CContentGeneratorEx::SetFontSize(double dSize)
{
    m_current.m_dFontSize = dSize;
}

// --- Transformation and soft mask ----------------------------------------------------------------

void CContentGeneratorEx::CTM(CTransformMatrix const& m)
{
    // New transformations collect in m_pendingAfter, the part that follows the soft mask.
    // m_current.m_ctm holds what has already been written and changes at the flush.
    m_pendingAfter.Concatenate(m);
}

void CContentGeneratorEx::GetCTM(RUV::CTransformMatrix& m) const
{
    // The written matrix, then the part before the soft mask, then the part after it: the order in
    // which UpdateGS writes them. The result is therefore the same whether the pending parts have
    // been flushed or not.
    m = m_current.m_ctm;
    m.Concatenate(m_pendingBefore);
    m.Concatenate(m_pendingAfter);
}

void CContentGeneratorEx::SetSMask(CObjectPtr const& pSoftMask)
{
    // The mask is to be measured under the transformations given so far, so these move into the
    // part written before it. What CTM adds from now on collects in the emptied m_pendingAfter and
    // is written after the mask.
    m_pendingBefore.Concatenate(m_pendingAfter);
    m_pendingAfter = RUV::CTransformMatrix::Identity;
    m_current.m_softMask = pSoftMask;
}

bool CContentGeneratorEx::SetSMask(CObjectPtr const& pSoftMask, CTransformMatrix const& m)
{
    // A singular M has no inverse to undo it with; its "cm" would carry infinities.
    RUV::CTransformMatrix inverse = m;
    // The test comes before the first change to a member, so a return of false leaves the pending
    // parts and the soft mask as they were.
    if (!inverse.Invert() || !std::isfinite(inverse.a) || !std::isfinite(inverse.b) || !std::isfinite(inverse.c) ||
        !std::isfinite(inverse.d) || !std::isfinite(inverse.e) || !std::isfinite(inverse.f))
        return false;
    // The pending transformation P is split around the mask: P followed by the inverse of M goes
    // before it and M goes after it. Together they still give P, so content drawn later is not
    // moved by placing the mask.
    m_pendingAfter.Concatenate(inverse);
    m_pendingBefore.Concatenate(m_pendingAfter);
    m_current.m_softMask = pSoftMask;
    m_pendingAfter = m;
    // Tells the flush to name the mask even if it is the same object as the written one, because
    // its place may have changed.
    m_bSoftMaskPlaced = true;
    return true;
}

// --- Inherited state -------------------------------------------------------------------------------

void CContentGeneratorEx::SetGSInherited(bool bTransparencyGroup)
{
    // Both states take the same call because the flush works on the difference between them.
    // Marking just one would make inherited values look like changes to be written.
    m_current.SetInherited(bTransparencyGroup);
    m_written.SetInherited(bTransparencyGroup);
}

void CContentGeneratorEx::SetGlyphDefaults(bool bStencil)
{
    CGraphicsState const defaults;
    // The defaults go into both states, so the reset itself produces no operators; values set
    // earlier for these parameters and not yet flushed are dropped.
    for (CGraphicsState* p : {&m_current, &m_written}) {
        p->m_iBlendMode = defaults.m_iBlendMode;
        p->m_softMask = CObjectPtr();
        p->m_dStrokeAlpha = defaults.m_dStrokeAlpha;
        p->m_dFillAlpha = defaults.m_dFillAlpha;
        p->m_bAlphaIsShape = defaults.m_bAlphaIsShape;
        p->m_iRenderingIntent = defaults.m_iRenderingIntent;
        p->m_dFlatness = defaults.m_dFlatness;
    }
    // For a stencil, UpdateGS copies these and some further parameters back from m_written before
    // comparing, so later setter calls for them have no effect on the stream.
    m_bStencil = bStencil;
}

// --- The flush -----------------------------------------------------------------------------------

void CContentGeneratorEx::UpdateGS(bool bInText, bool bWithLeading)
{
    // cur is what the callers asked for and wr mirrors what the stream has. The steps compare the
    // two, write an operator where they differ and then copy the value to wr. Where a resource
    // name cannot be had, the copy is left out, so the difference remains and the next flush tries
    // again.
    CGraphicsState& cur = m_current;
    CGraphicsState& wr = m_written;

    // 0: a stencil's colour-related parameters stay as written (so nothing of them is).
    if (m_bStencil) {
        // The current values are overwritten, not put aside: what a caller set for these
        // parameters is gone after this flush.
        cur.m_iRenderingIntent = wr.m_iRenderingIntent;
        cur.m_bStrokeOverprint = wr.m_bStrokeOverprint;
        cur.m_bFillOverprint = wr.m_bFillOverprint;
        cur.m_iOverprintMode = wr.m_iOverprintMode;
        cur.m_iBlendMode = wr.m_iBlendMode;
        cur.m_softMask = wr.m_softMask;
        cur.m_dStrokeAlpha = wr.m_dStrokeAlpha;
        cur.m_dFillAlpha = wr.m_dFillAlpha;
        cur.m_bAlphaIsShape = wr.m_bAlphaIsShape;
        cur.m_transfer = wr.m_transfer;
        cur.m_dSmoothness = wr.m_dSmoothness;
    }

    // 1, 2: text, and the open path. Every operator that flushes ends the path anyway;
    // ending it first keeps state operators out of the middle of a path.
    if (!bInText && m_bInText)
        EndTextObject();
    // A path still open is ended by FinishPath. Otherwise a close that is still owed is written
    // here, and its flag is cleared so that the h goes out once.
    if (m_bPathOpen) {
        FinishPath();
    } else if (m_bClosePending) {
        PutLiteral("h\n");
        m_bClosePending = false;
    }

    // 3: an unchanged soft mask keeps the transformation in one piece, unless it was
    // placed again (the same mask set with another matrix, or under a transformation
    // changed since): it is then named again between the two pending parts.
    bool const bPlaced = m_bSoftMaskPlaced && RUV::IsObjectAddress(cur.m_softMask.get());
    // The flag is read into bPlaced and then cleared, so one placement forces the mask to be named
    // in this flush and not again in the following ones.
    m_bSoftMaskPlaced = false;
    // Taken before the merge below and shared by both calls of writePending, so a flush without a
    // transformation skips the matrix work.
    bool const bNonePending = IsExactIdentity(m_pendingBefore) && IsExactIdentity(m_pendingAfter);
    if (SameObject(cur.m_softMask, wr.m_softMask) && !bPlaced && !bNonePending) {
        m_pendingBefore.Concatenate(m_pendingAfter);
        m_pendingAfter = RUV::CTransformMatrix::Identity;
    }

    // A part that is nearly the identity is skipped but not reset, so tiny changes add up instead
    // of being lost. A shift of 0.0000006 is held back; after a second one the part stands at
    // 0.0000012, above the tolerance, and is written.
    auto writePending = [this, bNonePending](RUV::CTransformMatrix& pending) {
        if (bNonePending || NearIdentity(pending))
            return;
        m_current.m_ctm.Concatenate(pending);
        // A transformation written while a text object is open makes the written line matrix
        // useless as a starting point. The flag makes the next WriteTextPosition write the full
        // matrix, and makes BeginText keep the current matrices instead of resetting them.
        if (m_bInText)
            m_bTextMatrixDirty = true;
        CContentGenerator::CTM(CTransformMatrix(pending));
        pending = RUV::CTransformMatrix::Identity;
    };

    // 4: the transformation the soft mask is measured in.
    writePending(m_pendingBefore);

    // 5: overprint.
    if (cur.m_bStrokeOverprint != wr.m_bStrokeOverprint || cur.m_bFillOverprint != wr.m_bFillOverprint ||
        cur.m_iOverprintMode != wr.m_iOverprintMode) {
        // The three overprint values go into one dictionary, so a change to one of them writes the
        // set together.
        char const* szName = m_pResources->AddOverprintGraphicsState(m_pDocument, cur.m_bFillOverprint,
                                                                     cur.m_bStrokeOverprint, cur.m_iOverprintMode);
        // Without a resource the stream keeps the old values, and so does the written state.
        if (szName) {
            PutName(szName);
            PutLiteral(" gs\n");
            wr.m_bStrokeOverprint = cur.m_bStrokeOverprint;
            wr.m_bFillOverprint = cur.m_bFillOverprint;
            wr.m_iOverprintMode = cur.m_iOverprintMode;
        }
    }

    // 6: transparency. A soft mask is measured at the transformation in force where it is
    // set: an unchanged one is not named again, which would move it to the transformation
    // written since (the one following its own placement).
    if (Differs(cur.m_dFillAlpha, wr.m_dFillAlpha) || Differs(cur.m_dStrokeAlpha, wr.m_dStrokeAlpha) ||
        cur.m_bAlphaIsShape != wr.m_bAlphaIsShape || cur.m_iBlendMode != wr.m_iBlendMode ||
        !SameObject(cur.m_softMask, wr.m_softMask) || bPlaced) {
        // An index outside the table of 16 names is passed on as null instead of being used to
        // read past its end.
        char const* szBlendMode =
            cur.m_iBlendMode >= 0 && cur.m_iBlendMode < 16 ? CGraphicsState::m_szBM[cur.m_iBlendMode] : nullptr;
        // Decides whether the dictionary mentions the mask. If only the alpha changes from 1 to
        // 0.5 under an unchanged mask, this is false and the mask stays where it was placed; it is
        // true for a new mask, for no mask and for one placed again.
        bool const bMask =
            !SameObject(cur.m_softMask, wr.m_softMask) || !RUV::IsObjectAddress(cur.m_softMask.get()) || bPlaced;
        char const* szName =
            m_pResources->AddTransparencyGraphicsState(m_pDocument, cur.m_dFillAlpha, cur.m_dStrokeAlpha, szBlendMode,
                                                       cur.m_bAlphaIsShape, cur.m_softMask, bMask);
        if (szName) {
            PutName(szName);
            PutLiteral(" gs\n");
            wr.m_dFillAlpha = cur.m_dFillAlpha;
            wr.m_dStrokeAlpha = cur.m_dStrokeAlpha;
            wr.m_bAlphaIsShape = cur.m_bAlphaIsShape;
            wr.m_iBlendMode = cur.m_iBlendMode;
            wr.m_softMask = cur.m_softMask;
        }
    }

    // 7: the transformation that follows the soft mask.
    writePending(m_pendingAfter);

    // 8 to 14: line and device parameters.
    if (Differs(cur.m_dLineWidth, wr.m_dLineWidth)) {
        // The qualified name matters here and in the steps below: the base class method writes the
        // operator, while the unqualified one is this class's setter, which would merely store the
        // value in m_current again.
        CContentGenerator::LineWidth(cur.m_dLineWidth);
        wr.m_dLineWidth = cur.m_dLineWidth;
    }
    if (cur.m_iLineCap != wr.m_iLineCap) {
        CContentGenerator::LineCap(cur.m_iLineCap);
        wr.m_iLineCap = cur.m_iLineCap;
    }
    if (cur.m_iLineJoin != wr.m_iLineJoin) {
        CContentGenerator::LineJoin(cur.m_iLineJoin);
        wr.m_iLineJoin = cur.m_iLineJoin;
    }
    if (Differs(cur.m_dMiterLimit, wr.m_dMiterLimit)) {
        CContentGenerator::MiterLimit(cur.m_dMiterLimit);
        wr.m_dMiterLimit = cur.m_dMiterLimit;
    }
    {
        int const n = cur.m_iDashCount;
        // The entries are compared only when phase and count agree, and then just the first n of
        // them, since those beyond the count may be left over from a longer pattern.
        bool bDiffers = Differs(cur.m_dDashPhase, wr.m_dDashPhase) || n != wr.m_iDashCount;
        if (!bDiffers && n > 0)
            bDiffers = std::memcmp(cur.m_aDash, wr.m_aDash, sizeof(double) * static_cast<size_t>(n)) != 0;
        // A negative count is the unknown mark: nothing to write.
        if (bDiffers && n >= 0 && n <= CGraphicsState::c_nMaxDash) {
            CContentGenerator::DashPattern(cur.m_aDash, n, cur.m_dDashPhase);
            wr.m_iDashCount = n;
            wr.m_dDashPhase = cur.m_dDashPhase;
            for (int i = 0; i < n; ++i)
                wr.m_aDash[i] = cur.m_aDash[i];
        }
    }
    if (cur.m_iRenderingIntent != wr.m_iRenderingIntent) {
        // An index outside 0 to 3 has no name and writes no operator. It is still copied to wr, so
        // the same value is not looked at again in the next flush.
        int const i = cur.m_iRenderingIntent;
        if (i >= 0 && i < 4)
            CContentGenerator::RenderingIntent(CGraphicsState::m_szRI[i]);
        wr.m_iRenderingIntent = i;
    }
    if (Differs(cur.m_dFlatness, wr.m_dFlatness)) {
        CContentGenerator::FlatnessTolerance(cur.m_dFlatness);
        wr.m_dFlatness = cur.m_dFlatness;
    }

    // 14a: the device parameters that have no operator of their own: transfer function,
    // smoothness tolerance and stroke adjustment, in one graphics-state dictionary. An
    // unknown smoothness (negative) is not written.
    {
        bool const bTransfer = !SameObject(cur.m_transfer, wr.m_transfer);
        bool const bSmoothness = cur.m_dSmoothness >= 0 && Differs(cur.m_dSmoothness, wr.m_dSmoothness);
        bool const bAdjust = cur.m_bStrokeAdjustment != wr.m_bStrokeAdjustment;
        if (bTransfer || bSmoothness || bAdjust) {
            // The dictionary holds just the entries that changed, since those absent from it keep
            // their value in the graphics state. A transfer function that was taken away is
            // written as the name Identity, because leaving the entry out would keep the old one
            // in force.
            CObjectPtr const pState(new CDictionaryObject());
            if (bTransfer)
                pState->AddEntry("TR", RUV::IsObjectAddress(cur.m_transfer.get())
                                           ? cur.m_transfer
                                           : CObjectPtr(new CNameObject("Identity")));
            if (bSmoothness)
                pState->AddEntry("SM", CObjectPtr(new CRealObject(cur.m_dSmoothness)));
            if (bAdjust)
                pState->AddEntry("SA", CObjectPtr(new CBooleanObject(cur.m_bStrokeAdjustment)));
            if (char const* szName = m_pResources->AddGraphicsState(m_pDocument, pState)) {
                PutName(szName);
                PutLiteral(" gs\n");
                wr.m_transfer = cur.m_transfer;
                // Copied only if it was written: an unknown smoothness must not replace the value
                // the stream still has in force. The other two are either written here or already
                // equal.
                if (bSmoothness)
                    wr.m_dSmoothness = cur.m_dSmoothness;
                wr.m_bStrokeAdjustment = cur.m_bStrokeAdjustment;
            }
        }
    }

    // 15, 16: colours.
    UpdateColor(true);
    UpdateColor(false);

    // 17: text knockout (a graphics-state dictionary, so not inside a text object).
    if (!m_bInText) {
        // A change made while a text object is open waits in m_current until a flush that runs
        // outside one.
        if (cur.m_bKnockout != wr.m_bKnockout) {
            CObjectPtr const pState(new CDictionaryObject());
            pState->AddEntry("TK", CObjectPtr(new CBooleanObject(cur.m_bKnockout)));
            if (char const* szName = m_pResources->AddGraphicsState(m_pDocument, pState)) {
                PutName(szName);
                PutLiteral(" gs\n");
                wr.m_bKnockout = cur.m_bKnockout;
            }
        }
        // BeginText runs a flush of its own with bInText false, so it does not come back to this
        // point. What the steps above wrote is already in wr and is not repeated; the nested pass
        // can write the font and text state ahead of the text object, and the steps below then
        // find them equal.
        if (bInText)
            BeginText();
    }

    // 18: font and size.
    if (cur.m_pFont && (cur.m_pFont != wr.m_pFont || Differs(cur.m_dFontSize, wr.m_dFontSize))) {
        CObjectPtr const pFontObject(*cur.m_pFont);
        pFontObject->Store(true);
        if (char const* szName = m_pResources->AddFont(m_pDocument, pFontObject)) {
            CContentGenerator::Font(szName, cur.m_dFontSize);
            wr.m_pFont = cur.m_pFont;
            wr.m_dFontSize = cur.m_dFontSize;
            wr.m_bCIDFont = cur.m_bCIDFont;
            wr.m_bVertical = cur.m_bVertical;
            wr.m_dFontScale = cur.m_dFontScale;
        }
    }

    // 19 to 22: text state.
    if (Differs(cur.m_dCharSpacing, wr.m_dCharSpacing)) {
        CContentGenerator::CharacterSpacing(cur.m_dCharSpacing);
        wr.m_dCharSpacing = cur.m_dCharSpacing;
    }
    if (Differs(cur.m_dWordSpacing, wr.m_dWordSpacing)) {
        CContentGenerator::WordSpacing(cur.m_dWordSpacing);
        wr.m_dWordSpacing = cur.m_dWordSpacing;
    }
    if (Differs(cur.m_dHorizScaling, wr.m_dHorizScaling)) {
        CContentGenerator::HorizontalScaling(cur.m_dHorizScaling);
        wr.m_dHorizScaling = cur.m_dHorizScaling;
    }
    // Leading is written on request, as Save does; otherwise the difference stays in m_current.
    // WriteTextPosition chooses between its operators by wr.m_dLeading, so that value has to
    // follow the stream. A difference of up to 0.0001 is taken over without an operator.
    if (bWithLeading && Differs(cur.m_dLeading, wr.m_dLeading)) {
        if (std::fabs(cur.m_dLeading - wr.m_dLeading) > 1e-4)
            CContentGenerator::TextLeading(cur.m_dLeading);
        wr.m_dLeading = cur.m_dLeading;
    }
    if (cur.m_iRenderingMode != wr.m_iRenderingMode) {
        CContentGenerator::TextRenderingMode(cur.m_iRenderingMode);
        wr.m_iRenderingMode = cur.m_iRenderingMode;
    }
    if (Differs(cur.m_dRise, wr.m_dRise)) {
        CContentGenerator::TextRise(cur.m_dRise);
        wr.m_dRise = cur.m_dRise;
    }

    // 23: the text position.
    if (bInText)
        WriteTextPosition();
}

// Serves stroke and fill alike: the flag picks the members through references, so the assignments
// to the "Wr" and "wr" names below change m_written itself. Three outcomes are possible: nothing
// to do, a device colour written in one call, or a space from the resources followed by its
// colour.
void CContentGeneratorEx::UpdateColor(bool bStroke)
{
    CGraphicsState& cur = m_current;
    CGraphicsState& wr = m_written;
    CColorSpace*& pCurSpace = bStroke ? cur.m_pStrokeColorSpace : cur.m_pFillColorSpace;
    CColorSpace*& pWrSpace = bStroke ? wr.m_pStrokeColorSpace : wr.m_pFillColorSpace;
    CColor& curColor = bStroke ? cur.m_strokeColor : cur.m_fillColor;
    CColor& wrColor = bStroke ? wr.m_strokeColor : wr.m_fillColor;
    CObjectPtr& curPattern = bStroke ? cur.m_strokePattern : cur.m_fillPattern;
    CObjectPtr& wrPattern = bStroke ? wr.m_strokePattern : wr.m_fillPattern;

    // Spaces are compared by address. A new space forces the colour to be written even if its
    // components are equal, because setting a space resets the colour to that space's initial one.
    bool const bSpaceDiffers = pCurSpace != pWrSpace;
    if (!bSpaceDiffers && curColor == wrColor && SameObject(curPattern, wrPattern))
        return;
    // A colour without a space (an inherited state given only a colour) has no operator.
    if (!pCurSpace) {
        RUV_LOG_WARN("Content generator: a {} colour without a colour space is not written.",
                     bStroke ? "stroke" : "fill");
        return;
    }
    // The device spaces need no entry in the resources, so space and colour are written together.
    DOC::CColorSpace::TType const type = pCurSpace->GetType();
    if (type == DOC::CColorSpace::eDeviceGray || type == DOC::CColorSpace::eDeviceRGB ||
        type == DOC::CColorSpace::eDeviceCMYK) {
        // Components the colour lacks are those of the space's initial colour (black).
        int const nNeeded = type == DOC::CColorSpace::eDeviceGray ? 1 : type == DOC::CColorSpace::eDeviceRGB ? 3 : 4;
        // A CMYK colour with the two components 0.1 and 0.2 becomes 0.1 0.2 0 1: the missing black
        // is 1, not 0. With all four given, the last default is overwritten by the loop.
        double values[4] = {0, 0, 0, type == DOC::CColorSpace::eDeviceCMYK && curColor.m_nCount < 4 ? 1.0 : 0.0};
        // Bounded by both counts: surplus components are ignored, so an RGB colour that carries
        // four values uses the first three.
        for (int i = 0; i < nNeeded && i < curColor.m_nCount; ++i)
            values[i] = curColor.m_aComponents[i];
        SetColorSpaceAndColor(type, values, bStroke);
    } else {
        if (bSpaceDiffers) {
            // A Pattern space without a base needs no resource and is requested with a null name;
            // one with a base has to be named like the other spaces.
            if (type == DOC::CColorSpace::ePattern && !pCurSpace->GetBase()) {
                SetColorSpace(nullptr, bStroke);
            } else {
                CObjectPtr const pObject(pCurSpace->GetObject());
                pObject->Store(true);
                char const* szSpace = m_pResources->AddColorSpace(m_pDocument, pObject);
                // Components in a space the stream does not have would be read wrongly.
                if (!szSpace)
                    return;
                SetColorSpace(szSpace, bStroke);
            }
            // The space is in force now, whatever follows.
            pWrSpace = pCurSpace;
        }
        // A space alone sets its initial colour; "sc" without operands would be invalid.
        if (curColor.m_nCount <= 0 && !curPattern) {
            // If the space was just set, its initial colour is in force and the empty colour
            // counts as written. If the space was there before, nothing was written, so wr keeps
            // describing the colour still in the stream.
            if (bSpaceDiffers) {
                wrColor = curColor;
                wrPattern = curPattern;
            }
            return;
        }
        char const* szPattern = nullptr;
        // The pattern's resource is obtained before the colour is written. If there is none, the
        // function leaves with colour and pattern still different, so a later flush tries again.
        if (curPattern) {
            szPattern = m_pResources->AddPattern(m_pDocument, curPattern);
            if (!szPattern)
                return;
        }
        SetColor(curColor, szPattern, bStroke);
    }
    pWrSpace = pCurSpace;
    wrColor = curColor;
    wrPattern = curPattern;
}

// --- Save and restore ------------------------------------------------------------------------------

bool CContentGeneratorEx::Save()
{
    // Restore copies the snapshot into both m_current and m_written, so it has to match what the
    // stream holds at the q. That is why leading is included: if it were held back, m_written
    // would later claim a leading that the Q does not bring back.
    UpdateGS(false, true);
    // m_saved does not shrink on Restore; m_iDepth is the real nesting depth. Going to depth 2,
    // back to 1 and to 2 again overwrites slot 1 instead of adding a third.
    if (static_cast<size_t>(m_iDepth) < m_saved.size())
        m_saved[static_cast<size_t>(m_iDepth)] = m_current;
    else
        m_saved.push_back(m_current);
    ++m_iDepth;
    PutLiteral("q\n");
    return true;
}

bool CContentGeneratorEx::Restore()
{
    // With no q left to match, nothing is written and no state changes, which keeps the operators
    // balanced.
    if (m_iDepth <= 0) {
        RUV_LOG_WARN("Content generator: restore without a saved state is not written.");
        return false;
    }
    // A text object may not reach across a Q, so it is ended first.
    EndTextObject();
    // Decremented before use, since the depth counts saved states: at depth 2 the last one is in
    // slot 1.
    --m_iDepth;
    m_current = m_saved[static_cast<size_t>(m_iDepth)];
    // After the Q the stream is back at the state it had at the q, which the snapshot describes,
    // so both states start out equal. Transformations still pending belonged to the level being
    // left and are dropped with it.
    m_written = m_current;
    m_pendingBefore = RUV::CTransformMatrix::Identity;
    m_pendingAfter = RUV::CTransformMatrix::Identity;
    m_bSoftMaskPlaced = false;
    // The path is ended ahead of the Q, because a Q may not stand between the operators that build
    // a path.
    FinishPath();
    PutLiteral("Q\n");
    return true;
}

// --- Graphics-state dictionaries ---------------------------------------------------------------------

void CContentGeneratorEx::SetGraphicsStateParameters(char const* szName)
{
    // A soft mask is measured at the transformation in force when it is named, so pending
    // transformations must be in the stream before the gs. A dictionary without a mask dictionary
    // goes out without a flush.
    CObjectPtr const pState = m_pResources->GetGraphicsState(m_pDocument, szName);
    if (pState && pState->GetEntry("SMask")->IsDictionary())
        UpdateGS(false, false);
    if (szName) {
        PutName(szName);
        PutLiteral(" gs\n");
    }
}

void CContentGeneratorEx::SetGraphicsStateParameter(char const* szKey, CObjectPtr const& pValue)
{
    if (!szKey)
        return;
    CGraphicsState& s = m_current;
    // The comparison is case-sensitive, and has to be: OP and op, like CA and ca, are separate
    // parameters for stroke and fill.
    auto is = [szKey](char const* sz) { return std::strcmp(szKey, sz) == 0; };
    if (is("LW")) {
        s.m_dLineWidth = pValue->GetRealValue();
    } else if (is("LC")) {
        s.m_iLineCap = static_cast<int32_t>(pValue->GetIntegerValue());
    } else if (is("LJ")) {
        s.m_iLineJoin = static_cast<int32_t>(pValue->GetIntegerValue());
    } else if (is("ML")) {
        s.m_dMiterLimit = pValue->GetRealValue();
    } else if (is("D")) {
        // The value is a pair of dash array and phase: [[3 2] 1] gives the lengths 3 and 2, a
        // count of 2 and a phase of 1. A value that is no array changes nothing.
        if (!pValue->IsArray())
            return;
        s.m_dDashPhase = pValue->GetAt(1)->GetRealValue();
        CObjectPtr const pDash = pValue->GetAt(0);
        if (pDash->IsArray()) {
            int n = pDash->GetSize();
            if (n > CGraphicsState::c_nMaxDash)
                n = CGraphicsState::c_nMaxDash;
            if (n < 0)
                n = 0;
            for (int i = 0; i < n; ++i)
                s.m_aDash[i] = pDash->GetAt(i)->GetRealValue();
            s.m_iDashCount = n;
        }
    } else if (is("RI")) {
        // Same rule as in RenderingIntent: the default first, then the position of a matching
        // name, so an unknown name ends as relative colorimetric.
        s.m_iRenderingIntent = eRenderingIntentRelativeColorimetric;
        if (pValue->IsName()) {
            char const* szName = pValue->GetName();
            for (int i = 0; i < 4; ++i)
                if (szName && std::strcmp(szName, CGraphicsState::m_szRI[i]) == 0)
                    s.m_iRenderingIntent = i;
        }
    } else if (is("OP")) {
        s.m_bStrokeOverprint = pValue->GetBooleanValue();
    } else if (is("op")) {
        s.m_bFillOverprint = pValue->GetBooleanValue();
    } else if (is("OPM")) {
        s.m_iOverprintMode = static_cast<int32_t>(pValue->GetIntegerValue());
    } else if (is("Font")) {
        // Takes the size, the second element of the array; the font itself is set through SetFont.
        if (pValue->IsArray())
            s.m_dFontSize = pValue->GetAt(1)->GetRealValue();
    } else if (is("BG")) {
        s.m_blackGeneration = pValue;
    } else if (is("BG2")) {
        s.m_blackGeneration2 = pValue;
    } else if (is("UCR")) {
        s.m_undercolorRemoval = pValue;
    } else if (is("UCR2")) {
        s.m_undercolorRemoval2 = pValue;
    } else if (is("TR")) {
        s.m_transfer = pValue;
    } else if (is("TR2")) {
        s.m_transfer2 = pValue;
    } else if (is("HT")) {
        s.m_halftone = pValue;
    } else if (is("FL")) {
        s.m_dFlatness = pValue->GetRealValue();
    } else if (is("SM")) {
        s.m_dSmoothness = pValue->GetRealValue();
    } else if (is("SA")) {
        s.m_bStrokeAdjustment = pValue->GetBooleanValue();
    } else if (is("BM")) {
        s.SetBlendMode(pValue.get());
    } else if (is("SMask")) {
        if (pValue->IsDictionary()) {
            s.m_softMask = pValue;
            RUV_LOG_ERROR("SMask not supported.");
        } else if (pValue->IsName()) {
            s.m_softMask = CObjectPtr();
            char const* szName = pValue->GetName();
            if (!szName || std::strcmp(szName, "None") != 0)
                RUV_LOG_ERROR("GS: Soft mask {}.", szName ? szName : "");
        }
    } else if (is("CA")) {
        s.m_dStrokeAlpha = pValue->GetRealValue();
    } else if (is("ca")) {
        s.m_dFillAlpha = pValue->GetRealValue();
    } else if (is("AIS")) {
        s.m_bAlphaIsShape = pValue->GetBooleanValue();
    } else if (is("TK")) {
        s.m_bKnockout = pValue->GetBooleanValue();
    }
}

// --- Path starts -------------------------------------------------------------------------------------

bool CContentGeneratorEx::Move(double x, double y)
{
    // Inside a path the state cannot change.
    if (!m_bPathOpen)
        UpdateGS(false, false);
    return CContentGenerator::Move(x, y);
}

bool CContentGeneratorEx::Rectangle(double x, double y, double dWidth, double dHeight)
{
    // A further rectangle joins the open path without a flush, as in Move. Changes set in between
    // stay in m_current until a flush after that.
    if (!m_bPathOpen)
        UpdateGS(false, false);
    return CContentGenerator::Rectangle(x, y, dWidth, dHeight);
}

// --- Text objects and positions ----------------------------------------------------------------------

bool CContentGeneratorEx::BeginText()
{
    // Passing false for bInText makes the flush end a text object that is still open, so two of
    // them are not nested.
    UpdateGS(false, false);
    // A new text object starts with identity matrices. If a transformation was written inside the
    // previous one, the current matrices are kept instead, and the dirty flag has them written in
    // full.
    if (!m_bTextMatrixDirty) {
        m_current.m_textMatrix = CTransformMatrix::Identity;
        m_current.m_lineMatrix = CTransformMatrix::Identity;
    }
    m_written.m_textMatrix = CTransformMatrix::Identity;
    m_written.m_lineMatrix = CTransformMatrix::Identity;
    CContentGenerator::BeginText();
    return HasStream();
}

void CContentGeneratorEx::TextMatrix(CTransformMatrix const& m)
{
    // The text object must be open before the matrices are stored, because BeginText may reset
    // them to the identity and would wipe out the new value.
    if (!m_bInText)
        BeginText();
    m_current.m_textMatrix = m;
    m_current.m_lineMatrix = m;
}

void CContentGeneratorEx::SetTextPosition(double x, double y)
{
    if (!m_bInText)
        BeginText();
    // Replaces the origin and keeps the scale and rotation of the line matrix; x and y are not
    // multiplied by it.
    m_current.m_lineMatrix.e = x;
    m_current.m_lineMatrix.f = y;
    m_current.m_textMatrix = m_current.m_lineMatrix;
}

void CContentGeneratorEx::AdvanceTextPosition(double dx, double dy)
{
    if (!m_bInText)
        BeginText();
    // The offset is added to the origin unscaled, unlike in MoveToNextLine, where it passes
    // through the line matrix.
    SetTextPosition(m_current.m_lineMatrix.e + dx, m_current.m_lineMatrix.f + dy);
}

void CContentGeneratorEx::MoveToNextLine(double tx, double ty)
{
    if (!m_bInText)
        BeginText();
    CTransformMatrix& l = m_current.m_lineMatrix;
    // The offset is in the units of the line matrix. With a scale of 2 and the origin at (100,
    // 700), an offset of (0, -14) leads to (100, 672); AdvanceTextPosition would lead to (100,
    // 686).
    double const e = tx * l.a + ty * l.c + l.e;
    double const f = tx * l.b + ty * l.d + l.f;
    l.e = e;
    l.f = f;
    m_current.m_textMatrix = l;
}

void CContentGeneratorEx::PutPositionNumber(double d)
{
    // A precision of 1 to 5 lowers the default of 6 and other values leave it. The decimals can
    // then lower the second limit further: precision 4 with 2 decimals gives 4 and 2, precision 9
    // gives 6.
    int n = 6;
    if (m_iPrecision >= 1 && m_iPrecision < 6)
        n = m_iPrecision;
    int nDecimals = n;
    if (m_iDecimals >= 0 && m_iDecimals < nDecimals)
        nDecimals = m_iDecimals;
    char sz[64];
    ruv_ftoa(sz, static_cast<int>(sizeof sz), n, nDecimals, d);
    // A tiny negative offset rounds to zero without a sign.
    PutText(std::strcmp(sz, "-0") == 0 ? "0" : sz);
}

void CContentGeneratorEx::WriteTextPosition()
{
    CGraphicsState& cur = m_current;
    CGraphicsState& wr = m_written;
    // After a transformation the difference to the written line matrix says nothing useful, so the
    // full matrix is written. The flag is cleared here, once the matrix goes out.
    if (m_bTextMatrixDirty) {
        m_bTextMatrixDirty = false;
        DoTextMatrix(cur.m_textMatrix);
        wr.m_textMatrix = cur.m_textMatrix;
        wr.m_lineMatrix = cur.m_textMatrix;
        return;
    }
    CTransformMatrix const& lc = cur.m_lineMatrix;
    CTransformMatrix const& lw = wr.m_lineMatrix;
    if (NearMatrix(lw, lc)) {
        // Returning without touching wr lets small moves add up: flushes after advances of 0.00004
        // write nothing twice, and the third finds 0.00012 and writes the move.
        if (NearMatrix(wr.m_textMatrix, cur.m_textMatrix))
            return;
        // The line start is right but the text matrix is not. A move by 0 0 begins the line again,
        // which sets the text matrix back to the line matrix.
        CContentGenerator::MoveToNextLine(0, 0);
    } else if (Near(lc.a, lw.a) && Near(lc.b, lw.b) && Near(lc.c, lw.c) && Near(lc.d, lw.d)) {
        // Td and TD take their offset in the units of the line matrix, so this difference has to
        // be taken back through that matrix. For a plain translation it can be used as it is.
        double const dx = lc.e - lw.e;
        double const dy = lc.f - lw.f;
        double tx = dx;
        double ty = dy;
        if (lc.a == 1 && lc.b == 0 && lc.c == 0 && lc.d == 1) {
        } else if (lc.b == 0 && lc.c == 0) {
            // With pure scaling each axis is divided on its own: a scale of 2 turns a difference
            // of (20, -10) into an offset of (10, -5). A zero scale gives an infinity or a NaN,
            // which the test for finite values below catches.
            tx = dx / lc.a;
            ty = dy / lc.d;
        } else {
            double const det = lc.a * lc.d - lc.b * lc.c;
            if (std::fabs(det) > 1e-15 && std::isfinite(det)) {
                // Solves dx = tx*a + ty*c and dy = tx*b + ty*d. For a quarter turn with a = 0, b =
                // 1, c = -1, d = 0 and a difference of (10, 0), det is 1 and the offset is (0,
                // -10).
                tx = (lc.d * dx - lc.c * dy) / det;
                ty = (lc.a * dy - lc.b * dx) / det;
            }
        }
        // Offsets beyond this bound are not written as such; the full matrix is used instead,
        // where DoTextMatrix can clamp and report the values for PDF/A.
        double const dLimit = m_bPDFA1 ? 32767.0 : 2147483647.0;
        // A degenerate line matrix gives no finite offset: the full matrix says it.
        if (!std::isfinite(tx) || !std::isfinite(ty)) {
            DoTextMatrix(cur.m_textMatrix);
        } else if (std::fabs(tx) < 1e-4 && ty < -1e-4) {
            // T* moves down by the leading the stream has, so it fits when ty is the negative of
            // it. With a written leading of 14, a ty of -14 needs no numbers.
            if (std::fabs(wr.m_dLeading + ty) < 1e-4) {
                PutLiteral("T*\n");
            } else if (std::fabs(ty) > dLimit) {
                DoTextMatrix(cur.m_textMatrix);
            } else {
                PutLiteral("0 ");
                PutPositionNumber(ty);
                PutLiteral(" TD\n");
                // TD also sets the leading, so both states take it over. With a leading of 12, a
                // move of -14 is written as "0 -14 TD" and leaves 14, and the next line at the
                // same distance is a T*. If cur kept 12, a later flush with leading would write it
                // back.
                cur.m_dLeading = -ty;
                wr.m_dLeading = -ty;
            }
        } else if (std::fabs(tx) > dLimit || std::fabs(ty) > dLimit) {
            DoTextMatrix(cur.m_textMatrix);
        } else {
            PutPositionNumber(tx);
            PutChar(' ');
            PutPositionNumber(ty);
            PutLiteral(" Td\n");
        }
    } else {
        DoTextMatrix(cur.m_textMatrix);
    }
    // Each of the operators above sets the text matrix and the line matrix to the same value, so
    // both written copies take the line matrix.
    wr.m_textMatrix = cur.m_lineMatrix;
    wr.m_lineMatrix = cur.m_lineMatrix;
}

void CContentGeneratorEx::ReportNumberLimit(uint32_t nCode)
{
    // Without a document, an error context or a handler, or with a threshold above the bound, the
    // call does nothing. The tests come first, so the error object is created just when it is
    // handed on.
    RUV::IErrorContext* pContext = m_pDocument ? m_pDocument->GetErrorContext() : nullptr;
    if (!pContext)
        return;
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(pContext);
    if (!pHandler || pHandler->GetReportingThreshold() > 0x8000)
        return;
    RUV::IErrorContext::ReportError(pContext, new CError(nCode, 0));
}

void CContentGeneratorEx::DoTextMatrix(CTransformMatrix const& m)
{
    // The number limits matter for PDF/A only; otherwise the matrix goes out unchanged.
    if (!m_bPDFA) {
        CContentGenerator::TextMatrix(m);
        return;
    }
    // Works on a copy, so the caller's matrix, usually that of m_current, keeps its values. For
    // PDF/A-1 an f of 40000 is written as 32767 and reported; under the other parts it passes
    // unchanged. Each value out of range is reported separately.
    CTransformMatrix clamped = m;
    double* const values[6] = {&clamped.a, &clamped.b, &clamped.c, &clamped.d, &clamped.e, &clamped.f};
    for (double* p : values) {
        if (m_bPDFA1) {
            if (*p > 32767.00000001 || *p < -32767.00000001) {
                *p = *p < 0 ? -32767.0 : 32767.0;
                ReportNumberLimit(kWarnNumber15);
            }
        } else if (*p > 2147483647.0 || *p < -2147483648.0) {
            *p = *p < 0 ? -2147483648.0 : 2147483647.0;
            ReportNumberLimit(kWarnNumber31);
        }
    }
    CContentGenerator::TextMatrix(clamped);
}

} // namespace PDF
