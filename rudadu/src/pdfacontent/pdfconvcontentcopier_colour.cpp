// Colour and graphics-state operators of the content rewriter.
//
// Every colour space the content sets passes the converter's object rules, which put a
// calibrated or ICC-based substitute in place of a device space where the target needs
// it. A substitute gets the fixed resource name of its family ("DevGrayCS", "DevRGBCS",
// "DevCMYKCS"), other copies keep the input's name; a name already taken in the output
// resources by a different space is not reused, the copy takes the next free name
// instead, so that no colour is painted in a space it was not given in. The colour-space
// operator is written only for spaces that are not device spaces: a device colour is
// written with its own operator (g, rg, k) by the colour that follows.
#include <rudadu/pdfacontent/pdfconvcontentcopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstring>
#include <string>

namespace PDF {

namespace {

// PDF/A-1 allows DeviceN spaces of at most this many colorants.
constexpr int c_nMaxPdfA1Colorants = 8;

// Output names tried for one colour space before the operator is given up: far more than
// any real content has spaces of one family under colliding names, and few enough that a
// hostile stream cannot make every operator search long.
constexpr int c_nMaxNameTries = 64;

} // namespace

bool IsStandardIntentName(char const* szName) noexcept
{
    if (!szName)
        return false;
    for (char const* sz : {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual", "Saturation"})
        if (std::strcmp(szName, sz) == 0)
            return true;
    return false;
}

namespace {

// Names that stand for their space without a resource entry.
bool IsFamilyName(char const* sz) noexcept
{
    for (char const* f : {"DeviceGray", "DeviceRGB", "DeviceCMYK", "Pattern", "G", "RGB", "CMYK"})
        if (std::strcmp(sz, f) == 0)
            return true;
    return false;
}

// The output name for a copied colour space: the base name when the output's colour
// spaces have no entry of that name or hold the same space under it (the same object,
// or a definition the target document makes into the same space), else the first of
// base1, base2, ... that is free or holds it. bAdd tells that the name is free. Empty
// when no name within the tries fits.
std::string OutputName(CObjectPtr const& pSpaces, std::string const& base, CObjectPtr const& pCopy,
                       CDocument* pTarget, bool& bAdd)
{
    bAdd = false;
    PDF::CColorSpace* pCopySpace = nullptr;
    bool bCopySpaceMade = false;
    for (int i = 0; i <= c_nMaxNameTries; ++i) {
        std::string const name = i == 0 ? base : base + std::to_string(i);
        CObjectPtr const pEntry = pSpaces->GetEntry(name.c_str());
        if (!Present(pEntry)) {
            bAdd = true;
            return name;
        }
        if (pEntry.get() == pCopy.get())
            return name;
        if (!bCopySpaceMade) {
            pCopySpace = PDF::CColorSpace::Create(pTarget, pCopy);
            bCopySpaceMade = true;
        }
        if (pCopySpace && PDF::CColorSpace::Create(pTarget, pEntry) == pCopySpace)
            return name;
    }
    return std::string();
}

// The colour a colour-space operator sets: no colour in a pattern space, full tint in
// separation and DeviceN spaces, black in CMYK, 0 in every component otherwise.
CColor InitialColour(PDF::CColorSpace* pSpace)
{
    CColor color;
    if (!pSpace)
        return color;
    int const iType = pSpace->GetType();
    if (iType == DOC::CColorSpace::ePattern)
        return color;
    int const n = pSpace->GetComponentsPerPixel();
    if (n < 1 || n > CColor::c_nMaxComponents)
        return color;
    color.m_nCount = n;
    bool const bTint = iType == DOC::CColorSpace::eSeparation || iType == DOC::CColorSpace::eDeviceN;
    for (int i = 0; i < n; ++i)
        color.m_aComponents[i] = bTint ? 1.0 : 0.0;
    if (iType == DOC::CColorSpace::eDeviceCMYK && n == 4)
        color.m_aComponents[3] = 1.0;
    return color;
}

// Drops a pattern reference; most are none already, and then nothing is assigned.
void ResetPattern(CObjectPtr& pPattern)
{
    if (pPattern.get())
        pPattern = CObjectPtr();
}

} // namespace

void CConverterContentCopier::ConvertColorSpace(char const* szName, bool bStroke)
{
    if (!szName || m_GraphicsState.m_bUncolored)
        return;
    if (!m_pConverter) {
        if (bStroke)
            CContentCopier::OnStrokeColorSpace(szName);
        else
            CContentCopier::OnFillColorSpace(szName);
        return;
    }

    CObject* const pSourceKey = m_pContext ? m_pContext->m_Resources.get() : nullptr;
    CObject* const pTargetKey = m_pTargetContext ? m_pTargetContext->m_Resources.get() : nullptr;

    // A space this stream has set under the name before takes its copy from there. The
    // parser's context and its resources are the stream's throughout, and they resolve
    // a name to the same space every time, so the name need not be looked up again.
    if (CSpaceCopy const* const pKnown = FindSpaceCopy(szName, pSourceKey, pTargetKey)) {
        if (pKnown->m_pInputSpace)
            UseSpace(szName, bStroke, pKnown->m_pOutputSpace, pKnown->m_initialColour, pKnown->m_bWritten,
                     pKnown->m_outputName.c_str(), nullptr, nullptr);
        return;
    }

    // The input's space of the name (an unknown name is reported and leaves none).
    if (bStroke)
        CContentParser::OnStrokeColorSpace(szName);
    else
        CContentParser::OnFillColorSpace(szName);
    CColorSpace* const pInputSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    if (!pInputSpace)
        return;

    std::shared_ptr<CFunction> pTint;
    CColorSpace* pTintSpace = nullptr;
    std::string name;
    bool bNamed = false;
    CColorSpace* pOutputSpace = nullptr;
    {
        int iType = pInputSpace->GetType();
        // A DeviceN painted through its tint transform is never taken from the copies.
        bool const bKnowable = !(m_bTargetPdfA1 && iType == DOC::CColorSpace::eDeviceN);
        CObjectPtr const pSourceResources =
            m_pContext ? static_cast<CObjectPtr const&>(m_pContext->m_Resources) : CObjectPtr();
        CObjectPtr const pTargetResources =
            m_pTargetContext ? static_cast<CObjectPtr const&>(m_pTargetContext->m_Resources) : CObjectPtr();
        // The object to copy: the resource entry (a reference to a name read as that name),
        // else the space's own object, else the family name.
        CObjectPtr pObject;
        if (!IsFamilyName(szName) && m_pContext)
            pObject = m_pContext->m_Resources.GetResource("ColorSpace", szName);
        if (!Present(pObject))
            pObject = pInputSpace->GetObject();

        // A DeviceN of more colorants than PDF/A-1 allows has no conforming form of its own:
        // its alternate is selected instead, and every colour goes through the tint
        // transform (as a reader without the colorants paints it).
        if (m_bTargetPdfA1 && iType == DOC::CColorSpace::eDeviceN &&
            pInputSpace->GetComponentsPerPixel() > c_nMaxPdfA1Colorants) {
            CObjectPtr const pArray = pInputSpace->GetObject();
            CColorSpace* const pAlternate = pInputSpace->GetAlternate();
            std::shared_ptr<CFunction> pFunction(pArray->IsArray() && pArray->GetSize() >= 4
                                                     ? CFunction::Create(pArray->GetAt(3))
                                                     : nullptr);
            if (pAlternate && pFunction && pFunction->GetInputCount() == pInputSpace->GetComponentsPerPixel() &&
                pFunction->GetOutputCount() == pAlternate->GetComponentsPerPixel() &&
                Present(pArray->GetAt(2))) {
                pObject = pArray->GetAt(2);
                iType = pAlternate->GetType();
                pTint = std::move(pFunction);
                pTintSpace = pInputSpace;
            }
        }
        if (!Present(pObject)) {
            char const* const szFamily = iType == DOC::CColorSpace::eDeviceGray  ? "DeviceGray"
                                         : iType == DOC::CColorSpace::eDeviceRGB  ? "DeviceRGB"
                                         : iType == DOC::CColorSpace::eDeviceCMYK ? "DeviceCMYK"
                                         : iType == DOC::CColorSpace::ePattern    ? "Pattern"
                                                                                  : nullptr;
            if (szFamily)
                pObject = CObjectPtr(new CNameObject(szFamily));
        }
        if (pObject->IsReference()) {
            CObjectPtr const pTarget = pObject->GetValueObject();
            if (pTarget->IsName())
                pObject = pTarget;
        }

        CObjectPtr pCopy;
        {
            RUV::CValueGuard<TKind> const node(m_pConverter->m_pCurrentNode, g_aColorSpace);
            pCopy = m_pConverter->OnTraverse(pObject);
            m_pConverter->OnCopyDefaultCS(m_pContext ? static_cast<CObjectPtr const&>(m_pContext->m_Resources)
                                                     : CObjectPtr(),
                                          pTargetResources, pCopy);
        }

        // The output resource name.
        if (pCopy->IsName()) {
            name = pCopy->GetName();
            bNamed = true;
        } else if (Present(pCopy) && Present(pTargetResources)) {
            std::string base;
            if (iType >= 0 && iType <= 2) {
                base = m_pDeviceColorSpaceResourceNames[iType];
            } else {
                base = szName;
                std::string repaired;
                if (m_pConverter->GetTargetCompliance().GetPDFAPart() >= 2 &&
                    CResources::GetResourceName2(repaired, szName))
                    base = repaired;
            }
            CObjectPtr pSpaces = pTargetResources->GetEntry("ColorSpace");
            if (!pSpaces->IsDictionary()) {
                pSpaces = CObjectPtr(new CDictionaryObject());
                pTargetResources->AddEntry("ColorSpace", pSpaces);
            }
            bool bAdd = false;
            name = OutputName(pSpaces, base, pCopy, m_pTargetDocument, bAdd);
            if (name.empty()) {
                RUV_LOG_ERROR("No resource name is left for the color space {}.", szName);
            } else {
                bNamed = true;
                if (bAdd)
                    pSpaces->AddEntry(name.c_str(), pCopy);
            }
        }

        // The copy becomes the space the colours that follow are written in.
        pOutputSpace = bNamed ? CColorSpace::Create(m_pTargetDocument, pCopy) : nullptr;
        if (bNamed && bKnowable && !pTint && m_spaceCopies.size() < c_nMaxSpaceCopies)
            m_spaceCopies.push_back(CSpaceCopy{
                szName, pSourceResources, pTargetResources, pInputSpace, name, pOutputSpace,
                InitialColour(pOutputSpace), pOutputSpace && pOutputSpace->GetType() > DOC::CColorSpace::eDeviceCMYK});
    }
    UseSpace(szName, bStroke, pOutputSpace, InitialColour(pOutputSpace),
             pOutputSpace && pOutputSpace->GetType() > DOC::CColorSpace::eDeviceCMYK, name.c_str(), &pTint, pTintSpace);
}

void CConverterContentCopier::UseSpace(char const* szName, bool bStroke, CColorSpace* pOutputSpace,
                                       CColor const& initial, bool bWritten, char const* szOutputName,
                                       std::shared_ptr<CFunction>* pTint, CColorSpace* pTintSpace)
{
    (bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace) = pOutputSpace;
    bool& bInitial = bStroke ? m_bStrokeInitial : m_bFillInitial;
    bInitial = false;
    // The parser's state is what the output has: the space's initial colour, until a
    // colour follows. (Kept as it was, the colour of the space before would count as
    // written when the tracked colour is restored.)
    (bStroke ? m_GraphicsState.m_strokeColor : m_GraphicsState.m_fillColor) = initial;
    ResetPattern(bStroke ? m_GraphicsState.m_strokePattern : m_GraphicsState.m_fillPattern);
    if (pOutputSpace && m_pGenerator) {
        if (bWritten) {
            if (bStroke)
                m_pGenerator->StrokeColorSpace(szOutputName);
            else
                m_pGenerator->FillColorSpace(szOutputName);
        } else {
            // Written with the colour that follows, or as the space's initial colour
            // before anything is painted in it.
            bInitial = true;
        }
    }

    if (m_bRecording) {
        // Mostly the same space is set again: only what differs is assigned.
        CActualGraphicsState& t = m_actualState;
        CName& csName = bStroke ? t.m_strokeCSName : t.m_fillCSName;
        if (csName != szName)
            csName = szName;
        (bStroke ? t.m_pStrokeCS : t.m_pFillCS) = pOutputSpace;
        (bStroke ? t.m_strokeColor : t.m_fillColor) =
            bStroke ? m_GraphicsState.m_strokeColor : m_GraphicsState.m_fillColor;
        CName& patternName = bStroke ? t.m_strokePatternName : t.m_fillPatternName;
        if (!patternName.IsEmpty())
            patternName.Clear();
        ResetPattern(bStroke ? t.m_pStrokePattern : t.m_pFillPattern);
        // A tint transform only with a space to paint its results in.
        (bStroke ? t.m_pStrokeTintSpace : t.m_pFillTintSpace) = pOutputSpace ? pTintSpace : nullptr;
        std::shared_ptr<CFunction>& pTracked = bStroke ? t.m_pStrokeTint : t.m_pFillTint;
        if (pOutputSpace && pTint && *pTint)
            pTracked = std::move(*pTint);
        else if (pTracked)
            pTracked.reset();
    }
}

CConverterContentCopier::CSpaceCopy const* CConverterContentCopier::FindSpaceCopy(char const* szName,
                                                                                 CObject const* pSourceResources,
                                                                                 CObject const* pTargetResources)
{
    auto const matches = [&](CSpaceCopy const& known) {
        return known.m_pSourceResources.get() == pSourceResources &&
               known.m_pTargetResources.get() == pTargetResources &&
               std::strcmp(known.m_inputName.c_str(), szName) == 0;
    };
    // Pictures set the same space at every path: the last one found is tried first.
    if (m_nLastSpaceCopy < m_spaceCopies.size() && matches(m_spaceCopies[m_nLastSpaceCopy]))
        return &m_spaceCopies[m_nLastSpaceCopy];
    for (std::size_t i = 0; i < m_spaceCopies.size(); ++i)
        if (matches(m_spaceCopies[i])) {
            m_nLastSpaceCopy = i;
            return &m_spaceCopies[i];
        }
    return nullptr;
}

CColorSpace* CConverterContentCopier::GetOperandColorSpace(bool bStroke)
{
    CColorSpace* const pTintSpace = bStroke ? m_actualState.m_pStrokeTintSpace : m_actualState.m_pFillTintSpace;
    return pTintSpace ? pTintSpace : CContentCopier::GetOperandColorSpace(bStroke);
}

void CConverterContentCopier::ConvertColor(CColor const& input, char const* szPattern, bool bStroke)
{
    if (m_GraphicsState.m_bUncolored)
        return;
    // A colour of a DeviceN painted in its alternate: the tint transform's result. (A
    // colour restored from the recorded state is the alternate's already.)
    // (Most colours have none, and are written as they are, without a copy.)
    if (CFunction* const pTint = (bStroke ? m_actualState.m_pStrokeTint : m_actualState.m_pFillTint).get();
        pTint && !szPattern && input.m_nCount == pTint->GetInputCount()) {
        double aOut[CColor::c_nMaxComponents] = {};
        pTint->DoFunction(input.m_aComponents, aOut);
        CColor color = input;
        color.m_nCount = pTint->GetOutputCount();
        for (int i = 0; i < color.m_nCount; ++i)
            color.m_aComponents[i] = std::isfinite(aOut[i]) ? aOut[i] : 0.0;
        PutColor(color, szPattern, bStroke);
        return;
    }
    PutColor(input, szPattern, bStroke);
}

void CConverterContentCopier::PutColor(CColor const& color, char const* szPattern, bool bStroke)
{
    CColorSpace* const pTracked = bStroke ? m_actualState.m_pStrokeCS : m_actualState.m_pFillCS;
    CColorSpace* const pParserSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    if (pTracked && pTracked != pParserSpace) {
        // A transparency simulation holds the written colour: the colour is only noted,
        // and written from the tracked state before the next painting.
        if (bStroke)
            CContentParser::OnStrokeColor(color, szPattern);
        else
            CContentParser::OnFillColor(color, szPattern);
    } else {
        // No colour space set yet: the colour is a gray, which may need its substitute.
        if (m_pConverter && pParserSpace && pParserSpace == DefaultGray())
            ConvertColorSpace("DeviceGray", bStroke);
        TKind* const pNode = m_pConverter ? &m_pConverter->m_pCurrentNode : nullptr;
        TKind const saved = pNode ? *pNode : nullptr;
        if (pNode)
            *pNode = g_aPattern;
        if (bStroke)
            CContentParser::OnStrokeColor(color, szPattern);
        else
            CContentParser::OnFillColor(color, szPattern);
        CObjectPtr& pPattern = bStroke ? m_GraphicsState.m_strokePattern : m_GraphicsState.m_fillPattern;
        if (szPattern && m_pConverter && m_pGenerator &&
            !Present(EnsureResource("Pattern", szPattern, pPattern, &CContentCopier::CopyPattern))) {
            // A pattern the rules left out (or an unknown name) is not selected: the
            // pattern space's initial colour, which paints nothing, stays in force, and
            // the state says so, so the colour is never written again.
            pPattern = CObjectPtr();
            (bStroke ? m_GraphicsState.m_strokeColor : m_GraphicsState.m_fillColor) = CColor();
        } else {
            WriteColor(color, szPattern, bStroke);
        }
        if (pNode)
            *pNode = saved;
    }
    if (m_bRecording) {
        bool const bDropped = szPattern && !Present(bStroke ? m_GraphicsState.m_strokePattern
                                                            : m_GraphicsState.m_fillPattern);
        CColor const& recorded =
            bDropped ? (bStroke ? m_GraphicsState.m_strokeColor : m_GraphicsState.m_fillColor) : color;
        char const* const szRecorded = bDropped ? nullptr : szPattern;
        CActualGraphicsState& t = m_actualState;
        (bStroke ? t.m_strokeColor : t.m_fillColor) = recorded;
        CName& patternName = bStroke ? t.m_strokePatternName : t.m_fillPatternName;
        CObjectPtr& pTrackedPattern = bStroke ? t.m_pStrokePattern : t.m_pFillPattern;
        if (szRecorded) {
            patternName = szRecorded;
            pTrackedPattern = bStroke ? m_GraphicsState.m_strokePattern : m_GraphicsState.m_fillPattern;
        } else {
            if (!patternName.IsEmpty())
                patternName.Clear();
            ResetPattern(pTrackedPattern);
        }
    }
}

void CConverterContentCopier::OnRenderingIntent(char const* szName)
{
    // Other intents are not allowed in the output; the default one applies instead.
    if (IsStandardIntentName(szName))
        CContentCopier::OnRenderingIntent(szName);
}

void CConverterContentCopier::OnGraphicsStateParameters(char const* szName)
{
    UpdateTh(true);
    if (m_pConverter) {
        RUV::CValueGuard<TKind> const node(m_pConverter->m_pCurrentNode, g_aExtGState);
        CContentCopier::OnGraphicsStateParameters(szName);
    } else {
        CContentCopier::OnGraphicsStateParameters(szName);
    }
    UpdateTransparencyFlags(m_GraphicsState);
}

void CConverterContentCopier::OnStrokeColorSpace(char const* szName)
{
    ConvertColorSpace(szName, true);
}

void CConverterContentCopier::OnFillColorSpace(char const* szName)
{
    ConvertColorSpace(szName, false);
}

void CConverterContentCopier::OnStrokeColor(CColor const& color, char const* szPattern)
{
    ConvertColor(color, szPattern, true);
}

void CConverterContentCopier::OnFillColor(CColor const& color, char const* szPattern)
{
    ConvertColor(color, szPattern, false);
}

void CConverterContentCopier::OnFillWithShading(char const* szName)
{
    UpdateTh(true);
    if (!m_pConverter) {
        CContentCopier::OnFillWithShading(szName);
        return;
    }
    FlushPath();
    if (!m_pGenerator || !szName)
        return;
    RUV::CValueGuard<TKind> const node(m_pConverter->m_pCurrentNode, g_aShading);
    CObjectPtr const pSource = m_pContext ? m_pContext->m_Resources.GetShading(m_pDocument, szName) : CObjectPtr();
    // A shading the rules left out (or an unknown name) paints nothing: sh goes too.
    if (!Present(EnsureResource("Shading", szName, pSource, &CContentCopier::CopyShading)))
        return;
    m_pGenerator->FillWithShading(szName);
}

} // namespace PDF
