// The content copier: each operator of the source written again through the lazy
// generator over the target resources, every named resource entered under its source
// name (the target's own entry of that name wins), paths collected until painted.
#include <rudadu/content/pdfcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// The generator of a copy, with the two adjustments the copier needs of its state.
class CCopyGenerator : public CContentGeneratorEx {
public:
    using CContentGeneratorEx::CContentGeneratorEx;

    // Text matrices go out unclamped when the source's numbers were not checked.
    void DropPDFALimits() noexcept
    {
        // Both flags are cleared together. CopyContent calls this right after creating the
        // generator, before any operator is parsed, so the whole copy is written under the same
        // rule.
        m_bPDFA = false;
        m_bPDFA1 = false;
    }

    // A "gs" just written has set these parameters of the content: the written state
    // holds them now, so that a later setter back to an earlier value is written again.
    void TakeWritten(CObjectPtr const& pState)
    {
        if (!RUV::IsObjectAddress(pState.get()) || !pState->IsDictionary())
            return;
        CGraphicsState const& cur = m_current;
        // Worked case: the content sets line width 2, then a "gs" whose dictionary has LW 5, then
        // width 2 again. If the written state still held 2, the last setter would look redundant
        // and be left out, and the copy would go on drawing with 5.
        CGraphicsState& wr = m_written;
        for (int i = pState->GetBegin(); i != pState->GetEnd(); i = pState->GetNext(i)) {
            char const* szKey = pState->GetKey(i);
            if (!szKey)
                continue;
            // Only keys present in the dictionary are taken over. A parameter the "gs" does not
            // mention keeps its written value, so a setter still pending for it is not mistaken
            // for one that has gone out. Keys without a branch here are ignored.
            if (!std::strcmp(szKey, "LW")) {
                wr.m_dLineWidth = cur.m_dLineWidth;
            } else if (!std::strcmp(szKey, "LC")) {
                wr.m_iLineCap = cur.m_iLineCap;
            } else if (!std::strcmp(szKey, "LJ")) {
                wr.m_iLineJoin = cur.m_iLineJoin;
            } else if (!std::strcmp(szKey, "ML")) {
                wr.m_dMiterLimit = cur.m_dMiterLimit;
            } else if (!std::strcmp(szKey, "D")) {
                // The count, the whole array and the phase move together, because a dash pattern
                // is compared and written as one value. Elements past the count are copied too but
                // have no meaning.
                wr.m_iDashCount = cur.m_iDashCount;
                std::copy(cur.m_aDash, cur.m_aDash + CGraphicsState::c_nMaxDash, wr.m_aDash);
                wr.m_dDashPhase = cur.m_dDashPhase;
            } else if (!std::strcmp(szKey, "RI")) {
                wr.m_iRenderingIntent = cur.m_iRenderingIntent;
            } else if (!std::strcmp(szKey, "FL")) {
                wr.m_dFlatness = cur.m_dFlatness;
            }
        }
    }
};

// The three spaces whose PDF operators set space and colour in one step. The copier therefore
// never enters them as resources and holds them back until a colour is known.
bool IsDeviceType(DOC::CColorSpace::TType type)
{
    return type == DOC::CColorSpace::eDeviceGray || type == DOC::CColorSpace::eDeviceRGB ||
           type == DOC::CColorSpace::eDeviceCMYK;
}

// Names that stand for their space without a resource entry.
bool IsFamilyName(char const* sz)
{
    // The short forms are the abbreviations allowed in inline images, so one test serves both the
    // colour space operators and the image dictionaries.
    for (char const* f : {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern", "G", "RGB", "CMYK"})
        if (!std::strcmp(sz, f))
            return true;
    return false;
}

// A device colour with the components a short colour lacks taken from black.
void DeviceValues(DOC::CColorSpace::TType type, CColor const* pColor, double (&values)[4])
{
    // A null colour counts as one with no components, which is how FlushInitialColors asks for the
    // initial colour: 0 for gray, 0 0 0 for RGB and 0 0 0 1 for CMYK. A CMYK colour with only 0.2
    // and 0.3 becomes 0.2 0.3 0 1. Components beyond what the space needs are dropped.
    int const nNeeded = type == DOC::CColorSpace::eDeviceGray ? 1 : type == DOC::CColorSpace::eDeviceRGB ? 3 : 4;
    int const nHave = pColor ? pColor->m_nCount : 0;
    values[0] = values[1] = values[2] = 0;
    values[3] = type == DOC::CColorSpace::eDeviceCMYK && nHave < 4 ? 1.0 : 0.0;
    for (int i = 0; i < nNeeded && i < nHave; ++i)
        values[i] = pColor->m_aComponents[i];
}

// The downcast holds because CopyContent creates the generator as a CCopyGenerator. Anything that
// sets m_pGenerator to another type breaks it.
CCopyGenerator* Ex(CContentGeneratorEx* p)
{
    return static_cast<CCopyGenerator*>(p);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Construction and the copy

CContentCopier::CContentCopier(CDocument* pSourceDocument, RUV::IBasicStream<unsigned char>* pSourceContent,
                               CRect const& rcPage, int nRotation, CDocument* pTargetDocument,
                               CObjectCopier* pCopier)
    : CContentParser(pSourceDocument, pSourceContent, rcPage, nRotation), m_pTargetDocument(pTargetDocument),
      m_pCopier(pCopier)
{
    // This is the default. A caller that clears it before CopyContent gets a generator without the
    // PDF/A limits.
    m_bCheckNumbers = true;
}

// The copier owns the generator but only borrows the target context, so the first is deleted and
// the second merely forgotten.
CContentCopier::~CContentCopier()
{
    delete m_pGenerator;
    m_pGenerator = nullptr;
    m_pTargetContext = nullptr;
}

// Sets up a fresh generator over the target resources, then lets the parser drive it: each
// operator arrives in an On... handler, which writes it again. The result is false for a missing
// source or target, for a failed parse, and when the generator cannot end its stream.
bool CContentCopier::CopyContent(CParserContext* pSource, CGeneratorContext* pTarget,
                                 RUV::IBasicStream<unsigned char>* pOutput, bool bCompatibility)
{
    // A generator left by an earlier copy goes first. With a null target the method returns with
    // none, which is why the handlers test m_pGenerator before they write.
    m_pTargetContext = pTarget;
    delete m_pGenerator;
    m_pGenerator = nullptr;
    if (!pTarget)
        return false;
    m_pGenerator = new CCopyGenerator(m_pTargetDocument, pTarget->m_Resources, pOutput);
    // The path, the clip flag and the pending colours belong to one run. Left over from an earlier
    // copy, they would leak into the first path painted in this one.
    m_path.Reset();
    m_bClip = false;
    m_bStrokeInitial = m_bFillInitial = false;
    if (m_bGSInherited)
        m_pGenerator->SetGSInherited(false);
    if (!m_bCheckNumbers)
        Ex(m_pGenerator)->DropPDFALimits();

    // Default colour spaces are copied up front because no operator names them: they silently
    // replace the device spaces wherever device colours are used, so no handler would ever ask for
    // them.
    if (pSource && RUV::IsObjectAddress(pSource->m_Resources.get())) {
        CObjectPtr const pSpaces = pSource->m_Resources->GetEntry("ColorSpace");
        if (pSpaces->IsDictionary()) {
            for (char const* szName : {"DefaultRGB", "DefaultCMYK", "DefaultGray"}) {
                if (pSpaces->GetIndex(szName) < 0)
                    continue;
                CObjectPtr const pCopy = CopyDefaultColorSpace(szName, pSpaces->GetEntry(szName));
                // AddResource keeps an entry the target already has.
                if (RUV::IsObjectAddress(pCopy.get()))
                    pTarget->m_Resources.AddResource("ColorSpace", szName, pCopy);
            }
        }
    }

    // OnBegin and OnEnd stay paired: once OnBegin has run, OnEnd follows on the failing path as
    // well as on the successful one. On failure the generator's stream is not ended.
    OnBegin(pSource);
    if (!pSource || !m_aOperands || !ParseContent(pSource, bCompatibility)) {
        OnEnd();
        return false;
    }
    // Saves the source left open are closed here, each stored one with its own "Q", so that the
    // copy is balanced before the stream ends. The handler is used rather than the bare stack so
    // that the generator is unwound along with the parser.
    while (!m_GraphicsStateStack.empty())
        OnRestore();
    OnEnd();
    return m_pGenerator->EndStream();
}

// ---------------------------------------------------------------------------------------
// Hooks

void CContentCopier::OnBegin(CParserContext*) {}
void CContentCopier::OnEnd() {}

// By default the name makes no difference: the space is copied like any other. An empty result
// leaves the target without that default.
CObjectPtr CContentCopier::CopyDefaultColorSpace(char const*, CObjectPtr const& pObject)
{
    return CopyColorSpace(pObject);
}

// Shared body of the six default hooks. Without an object copier, or for an object that does not
// exist, the result is empty, which EnsureResource takes as "nothing to enter" rather than as an
// entry to store.
#define VORLEX_DEFAULT_COPY_HOOK(Name)                                                                                 \
    CObjectPtr CContentCopier::Name(CObjectPtr const& pObject)                                                        \
    {                                                                                                                  \
        if (!m_pCopier || !RUV::IsObjectAddress(pObject.get()))                                                        \
            return CObjectPtr();                                                                                       \
        return m_pCopier->Traverse(pObject);                                                                           \
    }
VORLEX_DEFAULT_COPY_HOOK(CopyExtGState)
VORLEX_DEFAULT_COPY_HOOK(CopyColorSpace)
VORLEX_DEFAULT_COPY_HOOK(CopyPattern)
VORLEX_DEFAULT_COPY_HOOK(CopyFont)
VORLEX_DEFAULT_COPY_HOOK(CopyShading)
VORLEX_DEFAULT_COPY_HOOK(CopyProperties)
#undef VORLEX_DEFAULT_COPY_HOOK

CObjectPtr CContentCopier::EnsureResource(char const* szCategory, char const* szName, CObjectPtr const& pSource,
                                          THook hook)
{
    // Finds or makes the entry szName in one category of the target. The returned object is what
    // the name means in the copy, which may be the target's own entry rather than a copy of
    // pSource; it is empty when there is neither.
    if (!m_pTargetContext || !szName)
        return CObjectPtr();
    CResources& target = m_pTargetContext->m_Resources;
    if (!RUV::IsObjectAddress(target.get()))
        return CObjectPtr();
    CObjectPtr pCategory = target->GetEntry(szCategory);
    // The category is created before the hook runs, so it stays behind, empty, if the copy then
    // fails. Callers that must not cause this check the source object first.
    if (!pCategory->IsDictionary()) {
        pCategory = CObjectPtr(new CDictionaryObject());
        target->AddEntry(szCategory, pCategory);
    }
    // This test also makes repeated use cheap: the second "gs" or "Tf" of the same name finds the
    // entry made by the first, and the hook is not run again.
    if (pCategory->GetIndex(szName) >= 0)
        return pCategory->GetEntry(szName);
    CObjectPtr const pCopy = (this->*hook)(pSource);
    if (!RUV::IsObjectAddress(pCopy.get()))
        return CObjectPtr();
    pCategory->AddEntry(szName, pCopy);
    return pCopy;
}

// ---------------------------------------------------------------------------------------
// Graphics state

void CContentCopier::OnSave()
{
    // Saves past the parser's cap are only counted, and so are their restores: the
    // copy's nesting (and the writer's saved states) stays bounded and balanced.
    bool const bStored = m_GraphicsStateStack.size() < static_cast<size_t>(c_nMaxSaveDepth);
    // bStored is worked out before this call because the base class changes the stack it is read
    // from.
    CContentParser::OnSave();
    if (!m_pGenerator || !bStored)
        return;
    // A pending colour must go out before "q". OnRestore forgets pending colours, so one written
    // inside the save would be undone by "Q" and then be missing from what is painted afterwards.
    FlushInitialColors();
    m_pGenerator->Save();
}

void CContentCopier::OnRestore()
{
    // A restore without a save in the source is dropped: "Q" would restore the state
    // the target content was drawn in.
    if (m_GraphicsStateStack.empty() && m_nUnstoredSaves == 0)
        return;
    // Uncounted saves are the innermost ones, so restores use them up first. The test comes before
    // the base call, which alters the count: only a restore that matches a written "q" may write a
    // "Q".
    bool const bStored = m_nUnstoredSaves == 0;
    CContentParser::OnRestore();
    if (!m_pGenerator || !bStored)
        return;
    // A path still being collected at a restore is dropped together with its clip request; it was
    // never painted, and its coordinates belong to the matrix being undone.
    m_path.Reset();
    m_bClip = false;
    // The colours set since the save are undone by "Q".
    m_bStrokeInitial = m_bFillInitial = false;
    // Text objects and saves must not overlap in PDF content, so the text is ended before "Q" goes
    // out.
    m_pGenerator->EndText();
    m_pGenerator->Restore();
}

// The pattern of the setters that follow: the base class runs first and keeps m_GraphicsState in
// step with the source, even without a generator, and then the generator gets the value. Later
// handlers read fonts, colour spaces and patterns from that state.
void CContentCopier::OnCTM(CTransformMatrix const& m)
{
    CContentParser::OnCTM(m);
    if (m_pGenerator)
        m_pGenerator->CTM(m);
}

void CContentCopier::OnLineWidth(double d)
{
    CContentParser::OnLineWidth(d);
    if (m_pGenerator)
        m_pGenerator->LineWidth(d);
}

void CContentCopier::OnLineCap(int n)
{
    CContentParser::OnLineCap(n);
    if (m_pGenerator)
        m_pGenerator->LineCap(n);
}

void CContentCopier::OnLineJoin(int n)
{
    CContentParser::OnLineJoin(n);
    if (m_pGenerator)
        m_pGenerator->LineJoin(n);
}

void CContentCopier::OnMiterLimit(double d)
{
    CContentParser::OnMiterLimit(d);
    // PDF allows no miter limit below 1, so a source value of 0.5 is written as 1. The parser's
    // own state gets the value as it stood.
    if (m_pGenerator)
        m_pGenerator->MiterLimit(std::max(1.0, d));
}

void CContentCopier::OnDashPattern(double* pValues, int nCount, double dPhase)
{
    CContentParser::OnDashPattern(pValues, nCount, dPhase);
    // The generator's state holds at most c_nMaxDash elements, so a longer array is cut to that
    // many for the copy. The base class is given the full count.
    if (m_pGenerator)
        m_pGenerator->DashPattern(pValues, std::min(nCount, CGraphicsState::c_nMaxDash), dPhase);
}

void CContentCopier::OnRenderingIntent(char const* szName)
{
    CContentParser::OnRenderingIntent(szName);
    // The intent is taken from the state the base call has just set, not from the name, so the two
    // calls cannot change places.
    if (m_pGenerator)
        m_pGenerator->RenderingIntent(static_cast<TPDFRenderingIntent>(m_GraphicsState.m_iRenderingIntent));
}

void CContentCopier::OnFlatnessTolerance(double d)
{
    CContentParser::OnFlatnessTolerance(d);
    if (m_pGenerator)
        m_pGenerator->FlatnessTolerance(d);
}

void CContentCopier::OnGraphicsStateParameters(char const* szName)
{
    CContentParser::OnGraphicsStateParameters(szName);
    if (!m_pGenerator || !szName)
        return;
    // Resolved in the source's resources, because there the name has the meaning the parser just
    // applied.
    CObjectPtr const pSource =
        m_pContext ? m_pContext->m_Resources.GetGraphicsState(m_pDocument, szName) : CObjectPtr();
    // The order matters: the name is entered in the target, then the operator is written, and only
    // then is the written state brought up to date.
    EnsureResource("ExtGState", szName, pSource, &CContentCopier::CopyExtGState);
    m_pGenerator->SetGraphicsStateParameters(szName);
    Ex(m_pGenerator)->TakeWritten(pSource);
}

// ---------------------------------------------------------------------------------------
// Colour

void CContentCopier::WriteColorSpace(char const* szName, bool bStroke)
{
    // The space is the one the base handler has just selected, so both callers must run the base
    // first.
    CColorSpace* pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    bool& bInitial = bStroke ? m_bStrokeInitial : m_bFillInitial;
    // A new space cancels an initial colour still waiting for the previous one, which nothing was
    // painted with.
    bInitial = false;
    if (!m_pGenerator || !szName || !pSpace)
        return;
    DOC::CColorSpace::TType const type = pSpace->GetType();
    // The test is on the resolved type, not on the name, so a resource name that leads to a device
    // space is not entered either. "/DeviceRGB cs 1 0 0 sc" thus ends in a single call from
    // WriteColor, while "/DeviceRGB cs" followed directly by a fill gets its black from
    // FlushInitialColors.
    if (IsDeviceType(type)) {
        // Written with the colour that follows, or as the space's initial colour before
        // anything is painted in it.
        bInitial = true;
        return;
    }
    if (!IsFamilyName(szName)) {
        CObjectPtr const pObject = pSpace->GetObject();
        if (RUV::IsObjectAddress(pObject.get())) {
            // The resource entry is preferred as the thing to copy; the object the space itself
            // holds serves only when the name has no entry in the source.
            CObjectPtr const pEntry = m_pContext ? m_pContext->m_Resources.GetResource("ColorSpace", szName) : CObjectPtr();
            EnsureResource("ColorSpace", szName, RUV::IsObjectAddress(pEntry.get()) ? pEntry : pObject,
                           &CContentCopier::CopyColorSpace);
        } else if (type == DOC::CColorSpace::ePattern) {
            // A plain pattern space has no object of its own to copy, yet the source calls it by a
            // resource name. The bare name "Pattern" is entered under that name so that the
            // operator resolves in the copy.
            CObjectPtr const pPattern(new CNameObject("Pattern"));
            EnsureResource("ColorSpace", szName, pPattern, &CContentCopier::CopyColorSpace);
        }
    }
    if (bStroke)
        m_pGenerator->StrokeColorSpace(szName);
    else
        m_pGenerator->FillColorSpace(szName);
}

void CContentCopier::OnStrokeColorSpace(char const* szName)
{
    CContentParser::OnStrokeColorSpace(szName);
    WriteColorSpace(szName, true);
}

void CContentCopier::OnFillColorSpace(char const* szName)
{
    CContentParser::OnFillColorSpace(szName);
    WriteColorSpace(szName, false);
}

// Writes the colour the base handler has just stored. It replaces whatever initial colour was
// pending, so that flag is cleared even when nothing can be written.
void CContentCopier::WriteColor(CColor const& color, char const* szPattern, bool bStroke)
{
    CColorSpace* pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    (bStroke ? m_bStrokeInitial : m_bFillInitial) = false;
    if (!m_pGenerator || !pSpace)
        return;
    if (szPattern) {
        // The pattern object comes from the state, where the base handler left it, and is entered
        // in the target before the operator naming it is written.
        CObjectPtr const& pPattern = bStroke ? m_GraphicsState.m_strokePattern : m_GraphicsState.m_fillPattern;
        EnsureResource("Pattern", szPattern, pPattern, &CContentCopier::CopyPattern);
        m_pGenerator->SetColor(color, szPattern, bStroke);
        return;
    }
    DOC::CColorSpace::TType const type = pSpace->GetType();
    // WriteColorSpace wrote nothing for a device space, so space and colour must go out together
    // here.
    if (IsDeviceType(type)) {
        double values[4];
        DeviceValues(type, &color, values);
        m_pGenerator->SetColorSpaceAndColor(type, values, bStroke);
        return;
    }
    // For the remaining spaces WriteColorSpace has already written the space, so the components
    // alone are enough.
    m_pGenerator->SetColor(color, nullptr, bStroke);
}

void CContentCopier::OnStrokeColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnStrokeColor(color, szPattern);
    WriteColor(color, szPattern, true);
}

void CContentCopier::OnFillColor(CColor const& color, char const* szPattern)
{
    CContentParser::OnFillColor(color, szPattern);
    WriteColor(color, szPattern, false);
}

// Writes the initial colour of a device space that was selected but never given a colour. It has
// to run before anything that paints and before a save; otherwise the copy would paint with the
// colour of the space used before.
void CContentCopier::FlushInitialColors()
{
    // Every path asks; mostly neither colour is pending.
    if (!m_pGenerator || !(m_bStrokeInitial || m_bFillInitial))
        return;
    for (bool const bStroke : {true, false}) {
        bool& bInitial = bStroke ? m_bStrokeInitial : m_bFillInitial;
        if (!bInitial)
            continue;
        // Cleared before the checks below, so a flag whose space has gone or is no longer a device
        // space does not stay pending.
        bInitial = false;
        CColorSpace* pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
        if (!pSpace || !IsDeviceType(pSpace->GetType()))
            continue;
        double values[4];
        DeviceValues(pSpace->GetType(), nullptr, values);
        m_pGenerator->SetColorSpaceAndColor(pSpace->GetType(), values, bStroke);
    }
}

// ---------------------------------------------------------------------------------------
// Paths

void CContentCopier::OnMove(double x, double y)
{
    // Path operators are only collected here. The generator sees nothing of them until FlushPath,
    // which leaves room to write pending colours first.
    m_path.MoveTo(x, y);
}

void CContentCopier::OnLine(double x, double y)
{
    // A line without a current point is malformed and is dropped. OnCurve does the same, while a
    // rectangle needs no such test because it starts its own subpath.
    if (!m_path.IsEmpty())
        m_path.LineTo(x, y);
}

void CContentCopier::OnCurve(double x1, double y1, double x2, double y2, double x3, double y3)
{
    if (m_path.IsEmpty())
        return;
    // After "h" the current point is the closed subpath's start.
    if (m_path.m_pKinds[m_path.m_nLength - 1] & CPath::eClose) {
        // Walks back to the move that opened the closed subpath and repeats it. After "10 10 m 50
        // 10 l h", a curve is thus preceded by a new move to 10 10, and its first point is
        // explicit in the copy.
        for (int32_t i = m_path.m_nLength - 1; i >= 0; --i) {
            if ((m_path.m_pKinds[i] & CPath::eSegmentMask) == CPath::eMove) {
                CPoint const start = m_path.m_pPoints[i];
                m_path.MoveTo(start.x, start.y);
                break;
            }
        }
    }
    m_path.CurveTo(x1, y1, x2, y2, x3, y3);
}

void CContentCopier::OnRectangle(double x, double y, double w, double h)
{
    m_path.Rectangle(x, y, w, h);
}

void CContentCopier::OnIntersectClipping()
{
    // "W" takes effect only with the painting operator that ends the path, so it is just
    // remembered until FlushPath.
    m_bClip = true;
}

void CContentCopier::OnClosePath()
{
    m_path.CloseSubpath();
}

void CContentCopier::OnFillMode(bool bEvenOdd)
{
    if (m_pGenerator)
        m_pGenerator->SetFillMode(bEvenOdd);
}

void CContentCopier::OnClipPathFillMode(bool bEvenOdd)
{
    if (m_pGenerator)
        m_pGenerator->SetClipPathFillMode(bEvenOdd);
}

// Hands the collected path to the generator. Every painting handler calls this first and then asks
// IsPathOpen, so an empty path produces no painting operator.
void CContentCopier::FlushPath()
{
    if (!m_pGenerator) {
        m_path.Reset();
        m_bClip = false;
        return;
    }
    if (!m_path.IsEmpty()) {
        // Colour operators are not allowed between building a path and painting it, so the pending
        // colours go out before the first segment.
        FlushInitialColors();
        m_path.Generate(static_cast<CContentGenerator*>(m_pGenerator));
        m_path.Reset();
        // The clip is set after the segments and before the painting operator, the only place
        // where PDF accepts it.
        if (m_bClip && m_pGenerator->IsPathOpen())
            m_pGenerator->SetClipPath();
    }
    // Cleared even when the path was empty, so that a stray "W" does not clip with some later
    // path.
    m_bClip = false;
}

void CContentCopier::OnStroke()
{
    FlushPath();
    if (m_pGenerator && m_pGenerator->IsPathOpen())
        m_pGenerator->StrokePath();
}

void CContentCopier::OnFill()
{
    FlushPath();
    if (m_pGenerator && m_pGenerator->IsPathOpen())
        m_pGenerator->FillPath();
}

void CContentCopier::OnStrokeAndFill()
{
    FlushPath();
    if (m_pGenerator && m_pGenerator->IsPathOpen())
        m_pGenerator->StrokeAndFillPath();
}

void CContentCopier::OnEndPath()
{
    FlushPath();
    // "0 0 10 10 re W n" paints nothing but still needs its "n": without it the clip would not
    // take effect and the path would run on into the next operator.
    if (m_pGenerator && m_pGenerator->IsPathOpen())
        m_pGenerator->EndNoPaintPath();
}

void CContentCopier::OnFillWithShading(char const* szName)
{
    FlushPath();
    if (!m_pGenerator)
        return;
    CObjectPtr const pSource = m_pContext ? m_pContext->m_Resources.GetShading(m_pDocument, szName) : CObjectPtr();
    EnsureResource("Shading", szName, pSource, &CContentCopier::CopyShading);
    m_pGenerator->FillWithShading(szName);
}

// ---------------------------------------------------------------------------------------
// Images and XObjects

void CContentCopier::OnInlineImage(CObjectPtr const& pImage)
{
    // The dictionary is checked before any state is written, and a rejected image is left out
    // whole: half an inline image would make the rest of the content unreadable.
    if (!m_pGenerator || !RUV::IsObjectAddress(pImage.get()))
        return;
    CObjectPtr const pDict = pImage->GetValueObject();
    if (!RUV::IsObjectAddress(pDict.get()) || !pDict->IsDictionary())
        return;
    // An image without a size paints nothing, and its data could not be told from the
    // content after it.
    for (auto const& keys : {std::pair<char const*, char const*>("W", "Width"), {"H", "Height"}}) {
        // Inline images may use the short or the long key; the short one wins when both are
        // present. A size of zero or less is refused like a missing one.
        CObjectPtr pValue = pDict->GetEntry(keys.first);
        if (!RUV::IsObjectAddress(pValue.get()))
            pValue = pDict->GetEntry(keys.second);
        if (!pValue->IsNumber() || pValue->GetIntegerValue() <= 0) {
            RUV_LOG_ERROR("Content copier: an inline image without its size is not copied.");
            return;
        }
    }
    // Filters are names: any other value leaves the data undecodable for a reader.
    CObjectPtr pFilters = pDict->GetEntry("F");
    if (!RUV::IsObjectAddress(pFilters.get()))
        pFilters = pDict->GetEntry("Filter");
    {
        // No filter at all is valid, as is a single name. In an array one element that is not a
        // name is enough to refuse the image.
        bool bNames = !RUV::IsObjectAddress(pFilters.get()) || pFilters->IsName();
        if (pFilters->IsArray()) {
            bNames = true;
            for (int i = 0; i < pFilters->GetSize(); ++i)
                bNames = bNames && pFilters->GetAt(i)->IsName();
        }
        if (!bNames) {
            RUV_LOG_ERROR("Content copier: an inline image with a malformed filter is not copied.");
            return;
        }
    }
    // Only a space given by a resource name needs an entry in the target. Family names stand for
    // themselves, and a space written out in the dictionary travels with it.
    CObjectPtr pSpace = pDict->GetEntry("CS");
    if (!RUV::IsObjectAddress(pSpace.get()))
        pSpace = pDict->GetEntry("ColorSpace");
    if (pSpace->IsName() && m_pContext && !IsFamilyName(pSpace->GetName())) {
        // The category is made only for a space the source has.
        CObjectPtr const pSource = m_pContext->m_Resources.GetResource("ColorSpace", pSpace->GetName());
        if (RUV::IsObjectAddress(pSource.get()))
            EnsureResource("ColorSpace", pSpace->GetName(), pSource, &CContentCopier::CopyColorSpace);
    }
    if (m_pTargetDocument && m_pTargetDocument->GetCompliance().IsPDFA())
        pDict->DeleteEntry("I");
    // An image mask is painted with the current fill colour, so pending colours and state must
    // precede the image.
    FlushInitialColors();
    m_pGenerator->UpdateGS(false, false);
    // The stream may come new with no reference: held here for the call.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const pHeld(pImage->GetStream());
    RUV::IBasicStream<unsigned char>* pData = pHeld.get();
    RUV::CObjectPtr<RUV::CMemoryStream> pPadded;
    // Unfiltered samples are read by their count: data the source cut short is padded
    // with zeros, so that the copy's "EI" stands where a reader looks for it.
    if (!RUV::IsObjectAddress(pFilters.get())) {
        // A working copy of the dictionary, used only to compute the size. Below, its CS is set to
        // the object behind a resource name, since the number of components decides how many bytes
        // a row takes; pDict keeps the name and is what gets written.
        CObjectPtr const pSized(new CDictionaryObject());
        for (int i = pDict->GetBegin(); i != pDict->GetEnd(); i = pDict->GetNext(i))
            pSized->AddEntry(pDict->GetKey(i), pDict->GetValue(i));
        if (pSpace->IsName() && m_pContext) {
            CObjectPtr const pResource = m_pContext->m_Resources.GetResource("ColorSpace", pSpace->GetName());
            if (RUV::IsObjectAddress(pResource.get()))
                pSized->AddEntry("CS", pResource);
        }
        CImage image(pSized);
        image.SetDocument(m_pDocument);
        int64_t const nSize = image.GetWidth() > 0 && image.GetHeight() > 0 ? image.GetImageSize() : 0;
        // The size comes from numbers in the source, so it is checked before memory is taken for
        // it.
        if (nSize > c_nMaxInlineImageBytes) {
            RUV_LOG_ERROR("Content copier: an unfiltered inline image of {} bytes is not copied.", nSize);
            return;
        }
        if (nSize > 0 && RUV::IsObjectAddress(pData)) {
            // The buffer is zeroed at the full size. If the image needs 120 bytes and the stream
            // ends after 100, the last 20 stay zero; bytes beyond 120 are never read and so do not
            // reach the copy.
            std::vector<unsigned char> bytes(static_cast<size_t>(nSize), 0);
            pData->Reset();
            uint64_t nRead = 0;
            // A read may deliver less than was asked for, so it is repeated until the buffer is
            // full or the stream yields nothing.
            while (nRead < bytes.size()) {
                uint64_t const n = pData->Read(bytes.data() + nRead, bytes.size() - nRead);
                if (n == 0)
                    break;
                nRead += n;
            }
            pPadded = new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()));
            // pPadded is declared outside these blocks because pData is a bare pointer: the stream
            // must live until InlineImage has been called.
            pData = pPadded.get();
        }
    } else if (RUV::IsObjectAddress(pData)) {
        // Text-encoded data the source cut short gets its end mark: without it a
        // reader decodes on into the "EI" and what follows.
        CObjectPtr pFilter = pFilters;
        // The first filter is the one decoded first, so it alone tells how the bytes in the
        // content are encoded and which end mark they need.
        if (pFilter->IsArray())
            pFilter = pFilter->GetAt(0);
        char const* szMark = nullptr;
        if (pFilter->NameIs("AHx") || pFilter->NameIs("ASCIIHexDecode"))
            szMark = ">";
        else if (pFilter->NameIs("A85") || pFilter->NameIs("ASCII85Decode"))
            szMark = "~>";
        // Other filters have no text end mark to restore, and their data passes through as it is.
        if (szMark) {
            std::vector<unsigned char> bytes;
            unsigned char buffer[4096];
            pData->Reset();
            for (uint64_t n; (n = pData->Read(buffer, sizeof buffer)) > 0;) {
                bytes.insert(bytes.end(), buffer, buffer + n);
                // The encoded length is not known in advance, so the limit is checked after each
                // block; memory grows past it by at most one buffer.
                if (static_cast<int64_t>(bytes.size()) > c_nMaxInlineImageBytes) {
                    RUV_LOG_ERROR("Content copier: an inline image of more than {} bytes is not copied.",
                                  c_nMaxInlineImageBytes);
                    return;
                }
            }
            size_t nEnd = bytes.size();
            // White space after the data would hide an end mark. The extra test for 0 is needed
            // because strchr also finds the string's terminator, so a zero byte would otherwise be
            // trimmed as white space.
            while (nEnd > 0 && std::strchr(" \t\r\n\f", bytes[nEnd - 1]) && bytes[nEnd - 1] != 0)
                --nEnd;
            size_t const nMark = std::strlen(szMark);
            // A "~" before a missing ">" is the mark's first half.
            bool const bEnded = nEnd >= nMark && std::memcmp(bytes.data() + nEnd - nMark, szMark, nMark) == 0;
            // Hex data "4865 " is trimmed to "4865" and becomes "4865>". ASCII85 data ending in
            // "~" gets only ">", since adding the whole mark would give "~~>". Data that already
            // ends properly keeps its trailing white space.
            if (!bEnded) {
                bytes.resize(nEnd);
                if (nMark == 2 && nEnd > 0 && bytes[nEnd - 1] == '~')
                    bytes.push_back('>');
                else
                    bytes.insert(bytes.end(), szMark, szMark + nMark);
            }
            pPadded = new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size()));
            pData = pPadded.get();
        }
    }
    m_pGenerator->InlineImage(pDict, pData);
}

void CContentCopier::OnInvokeXObject(char const* szName)
{
    m_bNothingPainted = false;
    if (!m_pGenerator)
        return;
    // A form XObject inherits the graphics state it is invoked in, so pending colours and state
    // must be written before the operator.
    FlushInitialColors();
    m_pGenerator->UpdateGS(false, false);
    if (!szName)
        return;
    static_cast<CContentGenerator*>(m_pGenerator)->InvokeXObject(szName);
}

// ---------------------------------------------------------------------------------------
// Text

void CContentCopier::OnBeginText()
{
    CContentParser::OnBeginText();
    if (m_pGenerator)
        m_pGenerator->BeginText();
}

void CContentCopier::OnEndText()
{
    CContentParser::OnEndText();
    if (m_pGenerator)
        m_pGenerator->EndText();
}

void CContentCopier::OnMoveToNextLine(double tx, double ty)
{
    CContentParser::OnMoveToNextLine(tx, ty);
    if (m_pGenerator)
        m_pGenerator->MoveToNextLine(tx, ty);
}

void CContentCopier::OnTextMatrix(CTransformMatrix& m)
{
    // The matrix is passed by reference, so the generator gets it as the base handler leaves it.
    CContentParser::OnTextMatrix(m);
    if (m_pGenerator)
        m_pGenerator->TextMatrix(m);
}

void CContentCopier::OnCharacterSpacing(double d)
{
    CContentParser::OnCharacterSpacing(d);
    if (m_pGenerator)
        m_pGenerator->CharacterSpacing(d);
}

void CContentCopier::OnWordSpacing(double d)
{
    CContentParser::OnWordSpacing(d);
    if (m_pGenerator)
        m_pGenerator->WordSpacing(d);
}

void CContentCopier::OnHorizontalScaling(double d)
{
    CContentParser::OnHorizontalScaling(d);
    if (m_pGenerator)
        m_pGenerator->HorizontalScaling(d);
}

void CContentCopier::OnTextLeading(double d)
{
    CContentParser::OnTextLeading(d);
    if (m_pGenerator)
        m_pGenerator->TextLeading(d);
}

void CContentCopier::OnTextRenderingMode(int n)
{
    CContentParser::OnTextRenderingMode(n);
    if (m_pGenerator)
        m_pGenerator->TextRenderingMode(n);
}

void CContentCopier::OnTextRise(double d)
{
    CContentParser::OnTextRise(d);
    if (m_pGenerator)
        m_pGenerator->TextRise(d);
}

void CContentCopier::OnFont(char const* szName, double dSize)
{
    CContentParser::OnFont(szName, dSize);
    // The font comes from the state the base handler has set. If the source font could not be
    // resolved, nothing is written and the copy keeps its previous font.
    CFont* pFont = m_GraphicsState.m_pFont;
    if (!m_pGenerator || !pFont)
        return;
    CObjectPtr const pSource(*pFont);
    // A font selected without a resource name is first added to the source's resources to obtain
    // one, because the target entry needs a name too.
    if (!szName && m_pContext)
        szName = m_pContext->m_Resources.AddFont(m_pDocument, pSource);
    CObjectPtr const pEntry = EnsureResource("Font", szName, pSource, &CContentCopier::CopyFont);
    if (!RUV::IsObjectAddress(pEntry.get()) || !m_pTargetDocument)
        return;
    // The generator needs a font of the target document, built from the entry that now stands
    // under the name; this may be the target's own font and not the copied one.
    CFont* pTarget = CFont::Create(m_pTargetDocument, pEntry);
    if (!pTarget)
        return;
    // Font and size are set together, and only once the target font exists, so a failure never
    // pairs the new size with the old font.
    m_pGenerator->SetFont(pTarget);
    m_pGenerator->SetFontSize(dSize);
}

void CContentCopier::OnShowText(CString const& s)
{
    if (m_pGenerator) {
        // Shown text is painted like a path, so it too must flush the initial colours first.
        FlushInitialColors();
        m_pGenerator->ShowText(s);
    }
    CContentParser::OnText(s);
}

void CContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    if (m_pGenerator) {
        FlushInitialColors();
        m_pGenerator->ShowTextWithAdjustment(pElements, nCount);
    }
    CContentParser::OnShowTextWithAdjustment(pElements, nCount);
}

void CContentCopier::OnGlyphWidth(double wx, double wy)
{
    if (m_pGenerator)
        m_pGenerator->GlyphWidth(wx, wy);
}

void CContentCopier::OnBoundingBox(double wx, double wy, double llx, double lly, double urx, double ury)
{
    if (m_pGenerator)
        m_pGenerator->BoundingBox(wx, wy, llx, lly, urx, ury);
}

// ---------------------------------------------------------------------------------------
// Marked content: all of it is copied, visible or not.

void CContentCopier::EnsurePropertyList(CContentOperand* pProperties, int nCount)
{
    // A single name operand refers to the Properties resources and needs an entry there. A
    // property list written in place has its contents in the operands and is copied with them.
    if (nCount == 1 && pProperties && pProperties->m_iKind == CScanner::eTokenName && m_pContext) {
        char const* szName = pProperties->m_Name.c_str();
        EnsureResource("Properties", szName, m_pContext->m_Resources.GetResource("Properties", szName),
                       &CContentCopier::CopyProperties);
    }
}

void CContentCopier::OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount)
{
    if (!m_pGenerator)
        return;
    // The list is entered before the operator that names it, as with the other resources.
    EnsurePropertyList(pProperties, nCount);
    m_pGenerator->BeginMarkedContent(szTag, pProperties, nCount);
}

void CContentCopier::OnDesignateMarkedContentPoint(char const* szTag, CContentOperand* pProperties, int nCount)
{
    if (!m_pGenerator)
        return;
    EnsurePropertyList(pProperties, nCount);
    m_pGenerator->DesignateMarkedContentPoint(szTag, pProperties, nCount);
}

void CContentCopier::OnEndMarkedContent()
{
    if (m_pGenerator)
        m_pGenerator->EndMarkedContent();
}

// ---------------------------------------------------------------------------------------
// The caching reader

CCachingReader::CCachingReader(RUV::IBasicStream<unsigned char>* pSource, RUV::IBasicStream<unsigned char>* pCache)
    : m_pSource(pSource), m_pCache(pCache)
{
}

CCachingReader::~CCachingReader() = default;

int64_t CCachingReader::OnGetLength() const
{
    return m_pSource ? m_pSource->GetLength() : 0;
}

int64_t CCachingReader::OnTell() const
{
    // Position and length are those of the source alone; the cache is not consulted.
    return m_pSource ? m_pSource->Tell() : 0;
}

uint64_t CCachingReader::OnGetPreferredBufferSize() const
{
    // Without a source the preferred size is 1, not 0, so a caller that allocates by it still gets
    // a usable buffer.
    return m_pSource ? m_pSource->GetPreferredBufferSize() : 1;
}

uint64_t CCachingReader::OnRead(unsigned char* pBuffer, uint64_t nCount)
{
    if (!m_pSource)
        return 0;
    // Only the bytes really delivered go to the cache: if 100 are asked for and 60 come, 60 are
    // written. Reading works without a cache, and the result counts the source's bytes whatever
    // the cache did with them.
    uint64_t const n = m_pSource->Read(pBuffer, nCount);
    if (n > 0 && m_pCache)
        m_pCache->Write(pBuffer, n);
    return n;
}

bool CCachingReader::OnSkip(uint64_t nCount)
{
    // Both streams move by the same amount so that later reads land at matching places in the
    // cache; the skipped bytes themselves are not written there. Unlike reading, this needs both
    // streams. The source moves first, so false can also mean that only the source has moved.
    return m_pSource && m_pSource->Skip(nCount) && m_pCache && m_pCache->Skip(nCount);
}

bool CCachingReader::OnSeek(int64_t nPosition)
{
    return m_pSource && m_pSource->Seek(nPosition) && m_pCache && m_pCache->Seek(nPosition);
}

bool CCachingReader::OnReset()
{
    return m_pSource && m_pSource->Reset() && m_pCache && m_pCache->Reset();
}

bool CCachingReader::OnIsValid() const
{
    // Valid means that both streams are present and valid, although OnRead alone would manage
    // without a cache.
    return m_pSource && m_pSource->IsValid() && m_pCache && m_pCache->IsValid();
}

} // namespace PDF
