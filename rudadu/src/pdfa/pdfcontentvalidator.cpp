// The validator's content walker: the operator hooks that touch resources, colour,
// painting, images and XObjects, and the validator's Contents hooks.
#include <rudadu/pdfa/pdfcontentvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfresources.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errInvalidOperator = 0x83420502;
constexpr TPDFErrorCode c_errExplicitResources = 0x00418622;
constexpr TPDFErrorCode c_errOverprint = 0x00418611;
constexpr TPDFErrorCode c_errSaveDepth = 0x8041031D;
constexpr TPDFErrorCode c_errUnknownXObject = 0x8041050F;
constexpr TPDFErrorCode c_errFormContainsItself = 0x8041080E;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errStrictValue = 0x03428607;
constexpr TPDFErrorCode c_errKeyProhibited = 0x00418608;
constexpr TPDFErrorCode c_errWrongType = 0x80410603;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607;
constexpr TPDFErrorCode c_errOperandRange = 0x8041050A;
constexpr TPDFErrorCode c_errNoGlyph = 0x83410531;
constexpr TPDFErrorCode c_errNoEncoding = 0x83410532;
constexpr TPDFErrorCode c_errColouredGlyph = 0x83510210;
constexpr TPDFErrorCode c_errFontProgram = 0x80410701;
// Both bits live in the validator's flags per object number and are set apart from each other: the
// first keeps a glyph procedure from being parsed again, the second lets a later page that shows
// the glyph still count as transparent.
constexpr int c_nGlyphChecked = 0x100000;
constexpr int c_nGlyphTransparent = 0x200000;
constexpr TPDFErrorCode c_errScanMaxDPI = 0x83510200;
constexpr TPDFErrorCode c_errScanMinDPI = 0x83510201;
constexpr TPDFErrorCode c_errScanColor = 0x83510202;
constexpr TPDFErrorCode c_errImageMaxDPI = 0x83510204;
constexpr TPDFErrorCode c_errImageMinDPI = 0x83510205;

// Matches the three full names, so "DeviceRGB" gives true while "RGB" and a null name give false.
// SetColorSpace relies on this to tell device names from names that count as a use of the
// resources.
bool IsDeviceName(char const* szName)
{
    return szName && (!std::strcmp(szName, "DeviceGray") || !std::strcmp(szName, "DeviceRGB") ||
                      !std::strcmp(szName, "DeviceCMYK"));
}

// Inline images may shorten the device names, so "G", "RGB" and "CMYK" pass here as well.
// OnInlineImage looks up any other name in the ColorSpace resources.
bool IsDeviceNameOrAbbreviation(char const* szName)
{
    return IsDeviceName(szName) || (szName && (!std::strcmp(szName, "G") || !std::strcmp(szName, "RGB") ||
                                               !std::strcmp(szName, "CMYK")));
}

// A missing space counts as no colour, so callers can hand over the graphics state's pointer
// unchecked.
bool IsColorSpace(CColorSpace const* pSpace)
{
    return pSpace && static_cast<DOC::CColorSpace const*>(pSpace)->IsColor();
}

// The value of the short key, else of the long one.
CObjectPtr Entry(CObjectPtr const& pDict, char const* szShort, char const* szLong)
{
    // Given also rejects the null object, so a short key set to null falls through to the long
    // one. When both keys hold values the short one wins. The dictionary itself must be present,
    // as it is dereferenced at once.
    CObjectPtr p = pDict->GetEntry(szShort);
    if (!Given(p))
        p = pDict->GetEntry(szLong);
    return p;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The context

CContentValidatorContext::CContentValidatorContext(CDocument* pDocument, CObjectPtr const& pResources)
    : CParserContext(pDocument, pResources)
{
}

CContentValidatorContext::~CContentValidatorContext() = default;

// ---------------------------------------------------------------------------------------
// Construction and the parse

CContentValidator::CContentValidator(CValidator* pValidator, TByteStream* pStream, CRect const& rcBox, int nRotation)
    : CContentTraverser(pValidator, pStream, rcBox, nRotation), m_pValidator(pValidator)
{
    // Validator, document and file may each be missing. The compliance then keeps its initial
    // value, and the part test below works on that.
    CDocument* const pDocument = pValidator ? pValidator->GetDocument() : nullptr;
    CFile* const pFile = pDocument ? pDocument->GetFile() : nullptr;
    if (RUV::IsObjectAddress(pFile))
        m_compliance = pFile->GetValidateCompliance();
    // Worked out once because nearly every operator that names a resource or paints asks for it.
    // It must follow the assignment of m_compliance. The test has no upper bound: any PDF/A part
    // from 2 up sets the flag.
    m_bPartTwoOrThree = m_compliance.IsPDFA() && m_compliance.GetPDFAPart() >= 2;
    // Without a profile nothing asks for the page flags: the colour tests and the scan
    // geometry are skipped.
    bool const bProfile = pValidator && pValidator->GetProfile();
    // These flags mean "already found", and the checks that set them first ask whether they are
    // still false. Starting them at true therefore switches the searches off.
    m_bTextFound = m_bScannedImageFound = m_bColorFound = !bProfile;
    // Content in hidden optional content is validated like any other.
    SetIgnoreOptionalContent(true);
    // Number operands beyond the implementation limits are findings; under PDF/A-1 the
    // 16-bit limit binds reals only, integers may use 32 bits.
    SetCheckNumbers(true);
    SetPdfA1RealLimit(true);
}

CContentValidator::~CContentValidator() = default;

// Prepares the state of one parse, makes sure a validator context is in place, runs the base parse
// and then reports what can be judged at the end of the content. Nested content such as a Type 3
// glyph comes through here with a validator of its own.
bool CContentValidator::ParseContent(CParserContext* pContext, bool bCompatibility)
{
    // A context of an earlier parse may have been freed and its address taken again.
    ForgetColorSpaces();
    // With no context or no validator the base parse runs alone: none of the state below is
    // prepared and no closing check is made.
    if (!pContext || !m_pValidator)
        return CContentTraverser::ParseContent(pContext, bCompatibility);
    // Cleared for each parse, as CheckType3Glyphs reads it through GetResourceUsed afterwards to
    // decide whether one check of a glyph procedure is enough.
    m_bResourceUsed = false;
    m_bSaveLimitReported = false;
    // The structure state of this parse: MCIDs are expected when the holder has a parents
    // array, and the whole content lies in ActualText when its structure parent has one.
    m_bUnmatchedMCIDs = Given(m_pParents) && m_pParents->IsArray() && m_pParents->GetSize() > 0;
    // Slot 0 stands for the content as a whole, outside any marked content. Clearing the rest
    // first keeps levels from an earlier parse by the same object from counting as ActualText.
    std::fill(std::begin(m_abActualText), std::end(m_abActualText), false);
    m_abActualText[0] = m_bStructParentActualText;
    // A walk that knows nothing of the holder made a plain context: the holder this
    // validator was made for (a form or pattern it handed over) tells whether the
    // resources are its own; without one they count as its own.
    CParserContext* const pGiven = pContext;
    // Owns the replacement context until the method returns. The context is used by address during
    // the parse, so this pointer must be declared outside the block that fills it.
    std::unique_ptr<CContentValidatorContext> pOwn;
    bool bHolder = false;
    if (!dynamic_cast<CContentValidatorContext*>(pContext)) {
        pOwn.reset(new CContentValidatorContext(GetDocument(), pContext->m_Resources));
        pOwn->m_Object = pContext->m_Object;
        pOwn->m_InitialState = pContext->m_InitialState;
        // Taking the holder also empties the validator's slot, so content nested in this one
        // cannot mistake it for its own holder.
        CObjectPtr const pHolder = m_pValidator->TakeContentHolder();
        bHolder = Given(pHolder);
        // A form without a Resources entry gives false here, and from PDF/A-2 on each resource it
        // names is then reported by CheckExplicitResources. A form with the entry, or a parse
        // without a holder, gives true.
        pOwn->m_bOwnResources = !Given(pHolder) || Given(pHolder->GetEntry("Resources"));
        pContext = pOwn.get();
    } else {
        // A validator context already carries its answer about the resources. The waiting holder
        // is dropped all the same, or the next plain context would be judged by it.
        m_pValidator->TakeContentHolder();
    }
    // The page's own content runs in the walk's page context.
    if (pGiven == m_pValidator->GetPageContext() && !bHolder)
        m_bPageContent = true;
    bool bResult = false;
    {
        // Nested parses change the same slot, so the previous context is put back when the block
        // ends. The inner block closes before the final reports, which therefore run with the
        // outer context in place again.
        CRestore<CParserContext*> const current(m_pValidator->ContentContextSlot(), pContext);
        CRestore<CContentValidatorContext const*> const own(m_pParseContext,
                                                            static_cast<CContentValidatorContext const*>(pContext));
        bResult = CContentTraverser::ParseContent(pContext, bCompatibility);
    }
    // A context made above is freed on return, so the remembered colour spaces keyed by its
    // address have to go now.
    ForgetColorSpaces();
    // A save or visibility level still open at the end means unbalanced content. For example "q q
    // Q" leaves a save depth of 1. One error is reported however many levels remain.
    if (m_pValidator->m_bStrictMode && (GetSaveDepth() > 0 || m_iVisibility + m_nUnpushedLevels > 0))
        m_pValidator->ReportError(CValidatorErrors::Create(c_errInvalidOperator, eIssuePdf));
    // The flag was raised before the parse because the holder has a non-empty parents array. Still
    // raised here, it leads to a report that StructParents is present without marked-content
    // references to need it.
    if (m_pValidator->m_bStrictMode && m_bUnmatchedMCIDs) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errStrictValue, eIssueStructure, "key", "StructParents");
        pError->GetProperties().Add("v1", "present");
        pError->GetProperties().Add("v2", "omitted because there are no marked-content references");
        m_pValidator->ReportError(pError);
    }
    return bResult;
}

// Contexts created by the base classes through this hook are validator contexts from the start, so
// ParseContent recognises them and does not wrap them in another one.
CParserContext* CContentValidator::OnCreateContext(CDocument* pDocument, CObjectPtr const& pResources,
                                                   CParserContext const*)
{
    return new CContentValidatorContext(pDocument, pResources);
}

bool CContentValidator::IsPartTwoOrThree() const noexcept
{
    return m_bPartTwoOrThree;
}

// Gives null when there is no current context or it is of another kind. HasOwnResources and
// IsGlyphContext turn that null into their harmless answers: own resources, and not a glyph.
CContentValidatorContext const* CContentValidator::ValidatorContext() const
{
    // The context of the parse under way is a validator context (ParseContent makes one
    // where it was given another kind): no cast for each resource the content names.
    if (m_pParseContext && static_cast<CParserContext const*>(m_pParseContext) == m_pContext)
        return m_pParseContext;
    // Covers the moments when the current context is not the one ParseContent stored. A null
    // m_pContext simply yields null.
    return dynamic_cast<CContentValidatorContext const*>(m_pContext);
}

// An unknown context counts as having its own resources, so no explicit-resources error is raised
// on a guess.
bool CContentValidator::HasOwnResources() const
{
    auto const* pContext = ValidatorContext();
    return !pContext || pContext->m_bOwnResources;
}

bool CContentValidator::IsGlyphContext() const
{
    auto const* pContext = ValidatorContext();
    return pContext && pContext->m_bGlyph;
}

// Reports a resource that was found although the content's holder has no Resources entry of its
// own. A name that was not found is not reported here, and neither is anything below PDF/A-2.
void CContentValidator::CheckExplicitResources(bool bFound)
{
    if (bFound && IsPartTwoOrThree() && !HasOwnResources())
        m_pValidator->ReportError(CValidatorErrors::Create(c_errExplicitResources, eIssuePdf));
}

// A lookup that gave nothing or the null object counts as not found.
void CContentValidator::CheckExplicitResources(CObjectPtr const& pResource)
{
    CheckExplicitResources(Given(pResource));
}

// ---------------------------------------------------------------------------------------
// Graphics state, colour spaces and colours

void CContentValidator::OnSave()
{
    // Only the q that nests one deeper than the limit is reported: deeper ones are the
    // same crossing.
    if (GetSaveDepth() == c_nMaxSaveDepth)
        m_pValidator->ReportError(CValidatorErrors::Create(c_errSaveDepth, eIssuePdf));
    // The base call comes after the test because the test needs the depth before this q. With
    // c_nMaxSaveDepth levels already open, this q is the first one too many.
    CContentTraverser::OnSave();
}

void CContentValidator::OnRenderingIntent(char const* szName)
{
    // Only checked: the graphics state's intent stays.
    m_pValidator->OnRenderingIntent(szName);
}

// The resource is looked up and validated first, then the parser applies it to the graphics state.
// The closing call names CContentParser directly, so an override in CContentTraverser would not
// run.
void CContentValidator::OnGraphicsStateParameters(char const* szName)
{
    CObjectPtr const pResource = Lookup("ExtGState", szName);
    m_pValidator->OnExtGState(pResource);
    CheckExplicitResources(pResource);
    // Set even when the name resolves to nothing: another content showing the same glyph procedure
    // may define that name, so the procedure has to be checked again there.
    m_bResourceUsed = true;
    CContentParser::OnGraphicsStateParameters(szName);
}

void CContentValidator::OnFillWithShading(char const* szName)
{
    // Validation gets whatever the lookup gave, before the parser paints. As with the graphics
    // state parameters, the resource counts as used whether or not it was found.
    CObjectPtr const pResource = Lookup("Shading", szName);
    m_pValidator->OnShading(pResource);
    CheckExplicitResources(pResource);
    m_bResourceUsed = true;
    if (!m_bColorFound && IsColorSpace(m_GraphicsState.m_pFillColorSpace))
        m_bColorFound = true;
    CContentParser::OnFillWithShading(szName);
}

void CContentValidator::OnPatternColor(char const* szPattern, bool bStroke)
{
    (void)bStroke;
    // Without a pattern name the operator sets plain colour components, which need no resource.
    if (!szPattern)
        return;
    m_bResourceUsed = true;
    // The lookup serves the explicit-resources check alone, so it is saved for the compliance
    // levels where that check can report.
    if (IsPartTwoOrThree())
        CheckExplicitResources(Lookup("Pattern", szPattern));
}

void CContentValidator::OnStrokeColor(CColor const& color, char const* szPattern)
{
    OnPatternColor(szPattern, true);
    // The parser has to run first: it stores the new pattern in the graphics state, and the lines
    // below validate what is stored there.
    CContentParser::OnStrokeColor(color, szPattern);
    if (Given(m_GraphicsState.m_strokePattern)) {
        // The pattern is announced as holder so that a parse started by OnPattern knows whose
        // resources it runs with. If no parse took the holder, the closing TakeContentHolder
        // empties the slot. Otherwise the next content would be judged by this pattern's
        // Resources.
        m_pValidator->SetContentHolder(m_GraphicsState.m_strokePattern);
        m_pValidator->OnPattern(m_GraphicsState.m_strokePattern);
        m_pValidator->TakeContentHolder();
    }
}

// Works as OnStrokeColor does, on the fill side: parser first, then the stored pattern with its
// holder set before and taken back after.
void CContentValidator::OnFillColor(CColor const& color, char const* szPattern)
{
    OnPatternColor(szPattern, false);
    CContentParser::OnFillColor(color, szPattern);
    if (Given(m_GraphicsState.m_fillPattern)) {
        m_pValidator->SetContentHolder(m_GraphicsState.m_fillPattern);
        m_pValidator->OnPattern(m_GraphicsState.m_fillPattern);
        m_pValidator->TakeContentHolder();
    }
}

// Clearing the context is enough to void an entry, since SetColorSpace compares it before using
// the name or the space. The stale name and pointer stay but are not read.
void CContentValidator::ForgetColorSpaces() noexcept
{
    for (SColorSpaceName& last : m_aLastColorSpace)
        last.pContext = nullptr;
}

// Shared body of the two colour space operators. A repeated name takes the short path with the
// remembered space, another goes through lookup and parser, and both paths end in the same use and
// validation checks.
void CContentValidator::SetColorSpace(char const* szName, bool bStroke)
{
    // Pictures set the same space at every path: a name the side set last in this parse
    // resolves as it did then (the context's resources stay as they are while it is
    // parsed), and only the checks that report run again.
    SColorSpaceName& last = m_aLastColorSpace[bStroke ? 1 : 0];
    // A reference to the state's own pointer, not a copy: the short path writes through it, and
    // after the parser's call it shows the space just set.
    CColorSpace*& pSpace = bStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
    bool bDevice = false;
    // The test for a non-null m_pContext matters because a forgotten entry holds a null context,
    // which would otherwise match a parse without one.
    if (szName && m_pContext && last.pContext == m_pContext && std::strcmp(last.name.c_str(), szName) == 0) {
        if (last.bResource && IsPartTwoOrThree())
            CheckExplicitResources(true);
        pSpace = last.pSpace;
        bDevice = last.bDevice;
    } else {
        bool bResource = false;
        // Below PDF/A-2 the lookup is skipped and bResource stays false. That loses nothing, as
        // the short path also asks for the part before it reads the remembered value.
        if (IsPartTwoOrThree()) {
            bResource = Given(Lookup("ColorSpace", szName));
            CheckExplicitResources(bResource);
        }
        if (bStroke)
            CContentParser::OnStrokeColorSpace(szName);
        else
            CContentParser::OnFillColorSpace(szName);
        bDevice = IsDeviceName(szName);
        // Only a name that resolved is kept: an unknown one is reported each time.
        last.pContext = nullptr;
        if (szName && m_pContext && pSpace) {
            last.name = szName;
            last.pContext = m_pContext;
            last.pSpace = pSpace;
            last.bResource = bResource;
            last.bDevice = bDevice;
        }
    }
    // Any name but the three device names counts as use of the resources, "Pattern" included. The
    // cost of counting too much is just that a glyph procedure gets checked again.
    if (!bDevice)
        m_bResourceUsed = true;
    if (!m_GraphicsState.m_bUncolored && pSpace && !pSpace->m_bChecked)
        m_pValidator->OnColorSpace(pSpace, true, false);
}

void CContentValidator::OnStrokeColorSpace(char const* szName)
{
    SetColorSpace(szName, true);
}

void CContentValidator::OnFillColorSpace(char const* szName)
{
    SetColorSpace(szName, false);
}

// ---------------------------------------------------------------------------------------
// Painting

void CContentValidator::CheckColorSpace(CColorSpace* pSpace)
{
    // Uncoloured content takes its colour from outside, so a space set inside it is not judged. A
    // space marked as checked is passed over, which matters because this runs at each painting
    // operator.
    if (!m_GraphicsState.m_bUncolored && pSpace && !pSpace->m_bChecked)
        m_pValidator->OnColorSpace(pSpace, true, false);
}

// True when all conditions meet: PDF/A-2 or later, overprint mode 1, overprinting on for the side
// that paints, and an ICCBased CMYK space in use. With stroke overprint on and fill overprint off,
// the same space gives true for a stroke and false for a fill. The cheap tests come first, and the
// search through the resources is last.
bool CContentValidator::CheckOverprint(CColorSpace* pSpace, bool bStroke)
{
    if (!IsPartTwoOrThree() || !pSpace || m_GraphicsState.m_iOverprintMode != 1)
        return false;
    if (!(bStroke ? m_GraphicsState.m_bStrokeOverprint : m_GraphicsState.m_bFillOverprint))
        return false;
    if (!m_pContext)
        return false;
    return IsICCBasedCmykUsed(pSpace, GetDocument(), m_pContext->m_Resources);
}

void CContentValidator::ReportOverprint()
{
    m_pValidator->ReportError(CValidatorErrors::Create(c_errOverprint, eIssuePdf));
}

// A one-way switch: once colour is found, later spaces are not examined. Without a profile it
// starts as found, so this does nothing.
void CContentValidator::CheckColorFound(CColorSpace* pSpace)
{
    if (!m_bColorFound && IsColorSpace(pSpace))
        m_bColorFound = true;
}

// The checks read the stroke side of the graphics state and run before the base class handles the
// painting. OnFill does the same with the fill side.
void CContentValidator::OnStroke()
{
    CColorSpace* const pSpace = m_GraphicsState.m_pStrokeColorSpace;
    CheckColorSpace(pSpace);
    if (CheckOverprint(pSpace, true))
        ReportOverprint();
    CheckColorFound(pSpace);
    CContentTraverser::OnStroke();
}

void CContentValidator::OnFill()
{
    CColorSpace* const pSpace = m_GraphicsState.m_pFillColorSpace;
    CheckColorSpace(pSpace);
    if (CheckOverprint(pSpace, false))
        ReportOverprint();
    CheckColorFound(pSpace);
    CContentTraverser::OnFill();
}

void CContentValidator::OnStrokeAndFill()
{
    CColorSpace* const pFill = m_GraphicsState.m_pFillColorSpace;
    CColorSpace* const pStroke = m_GraphicsState.m_pStrokeColorSpace;
    CheckColorSpace(pFill);
    CheckColorSpace(pStroke);
    // The "or" stops at the first hit, so an operator that both fills and strokes gives one
    // overprint error even when both sides break the rule.
    if (CheckOverprint(pStroke, true) || CheckOverprint(pFill, false))
        ReportOverprint();
    CheckColorFound(pFill);
    CheckColorFound(pStroke);
    CContentTraverser::OnStrokeAndFill();
}

// ---------------------------------------------------------------------------------------
// Text

void CContentValidator::OnFont(char const* szName, double dSize)
{
    // The font's dictionary is looked up before the parser selects it, but the validator sees it
    // afterwards, when the graphics state already holds the new font.
    CObjectPtr const pResource = Lookup("Font", szName);
    CheckExplicitResources(pResource);
    m_bResourceUsed = true;
    CContentParser::OnFont(szName, dSize);
    m_pValidator->OnFont(pResource, false);
}

void CContentValidator::OnText(CString const& s)
{
    // The mask keeps the mode within 0 to 7. Mode 2 and mode 6 both fill and stroke, mode 5
    // strokes and clips, while 3 and 7 paint nothing and so skip the colour checks.
    int const nMode = m_GraphicsState.m_iRenderingMode & 7;
    bool bFill = nMode == 0 || nMode == 2 || nMode == 4 || nMode == 6;
    bool bStroke = nMode == 1 || nMode == 2 || nMode == 5 || nMode == 6;
    CFont* const pFont = m_GraphicsState.m_pFont;
    // Stroke modes do not apply to Type 3 glyphs. Mode 1, which set bStroke above, becomes a fill
    // here, so the fill space is the one judged.
    if (pFont && pFont->GetType() == CFont::eType3) {
        // Type 3 glyphs paint with the fill colour, or not at all.
        bFill = nMode != 3 && nMode != 7;
        bStroke = false;
    }
    if (!m_GraphicsState.m_bUncolored) {
        // The first round is the fill side, the second the stroke side, and a side the mode does
        // not paint is skipped. Mode 2 runs both, so each side may report its own overprint error.
        for (int iSide = 0; iSide < 2; ++iSide) {
            bool const bSideStroke = iSide == 1;
            if (bSideStroke ? !bStroke : !bFill)
                continue;
            CColorSpace* const pSpace =
                bSideStroke ? m_GraphicsState.m_pStrokeColorSpace : m_GraphicsState.m_pFillColorSpace;
            CheckColorSpace(pSpace);
            CheckColorFound(pSpace);
            CObjectPtr const& pPattern = bSideStroke ? m_GraphicsState.m_strokePattern : m_GraphicsState.m_fillPattern;
            if (Given(pPattern)) {
                m_pValidator->SetContentHolder(pPattern);
                m_pValidator->OnPattern(pPattern);
                m_pValidator->TakeContentHolder();
            }
            if (CheckOverprint(pSpace, bSideStroke))
                ReportOverprint();
        }
    }
    if (pFont) {
        // The font's use, read by the font pass after the walk.
        pFont->m_nValidationFlags |= 0x80000000u;
        // Mode 3 is the one treated as invisible. Mode 7 paints nothing either but shapes the
        // clipping path, so its font still counts as visible.
        if (nMode != 3)
            pFont->m_nValidationFlags |= CValidator::eFontVisible;
        if (nMode >= 4 && pFont->GetType() != CFont::eType3)
            pFont->m_nValidationFlags |= 0x20000000u;
    }
    if (pFont && !pFont->IsCID())
        MarkShownCodes(pFont, s);
    if (pFont && pFont->GetType() == CFont::eType3)
        CheckType3Glyphs(pFont, s);
    // Composite fonts are judged by CID and simple ones by byte code. The last branch is left for
    // Type 3 fonts and for text without a font, where any non-empty string counts as text.
    if (pFont && pFont->IsCID())
        CheckCompositeCodes(pFont, s, nMode);
    else if (pFont && pFont->GetType() != CFont::eType3)
        CheckSimpleCodes(pFont, s, nMode);
    else if (!m_bTextFound && s.GetLength() > 0)
        m_bTextFound = true;
    CContentTraverser::OnText(s);
}

// The codes of a simple font, on the font's own set of shown codes (the font pass after
// the walk reads it; the property record leaves out what only ActualText shows). A
// Type 3 font's codes reach the property record here too: no other check records them.
void CContentValidator::MarkShownCodes(CFont* pFont, CString const& s)
{
    // The count must be positive, because slot 0 of the set is written for codes out of range.
    int const nCount = pFont->GetCIDCount();
    if (s.GetLength() == 0 || nCount <= 0)
        return;
    unsigned char* const pShown = pFont->GetCIDSet();
    CValidator::CFontProps* const pProps =
        pFont->GetType() == CFont::eType3 && pFont->GetEncoding() && !IsInsideActualText() ? ShownCodesOf(pFont)
                                                                                           : nullptr;
    unsigned char const* const pBytes = s.GetData();
    for (int i = 0; i < s.GetLength(); ++i) {
        int const c = pBytes[i];
        // With a count of 100, byte 65 marks slot 65 and byte 200 falls back to slot 0, so the
        // write stays inside the set.
        pShown[c < nCount ? c : 0] = 1;
        if (pProps)
            pProps->Mark(c);
    }
}

// Finds the procedure behind each byte of the string and validates it as content of its own, with
// a child parser and a context that starts from the current graphics state. Flags on the
// procedure's object number save repeated parses.
void CContentValidator::CheckType3Glyphs(CFont* pFont, CString const& s)
{
    CObjectPtr const& pFontDict = *pFont;
    CObjectPtr const pCharProcs = Given(pFontDict) ? pFontDict->GetEntry("CharProcs") : CObjectPtr();
    if (!Given(pCharProcs) || !pCharProcs->IsDictionary())
        return;
    CObjectPtr const pOwnResources = pFontDict->GetEntry("Resources");
    bool const bOwnResources = Given(pOwnResources);
    // A font without Resources draws with those of the content that shows it. The same procedure
    // can then behave differently from one content to the next, which decides below whether a
    // single check suffices.
    CObjectPtr const pResources = bOwnResources ? pOwnResources : m_pContext ? m_pContext->m_Resources : CObjectPtr();
    CEncoding* const pEncoding = pFont->GetEncoding();
    CValProfile* const pProfile = m_pValidator->GetProfile();
    unsigned char const* const pBytes = s.GetData();
    for (int i = 0; i < s.GetLength(); ++i) {
        // A code with no name, or a font with no encoding, is treated as ".notdef". A name absent
        // from CharProcs takes the ".notdef" procedure too, and if that is missing as well the
        // byte is skipped without a report.
        char const* szGlyph = pEncoding ? pEncoding->Decode(pBytes[i]) : nullptr;
        if (!szGlyph || !*szGlyph)
            szGlyph = ".notdef";
        CObjectPtr pProc = pCharProcs->GetEntry(szGlyph);
        if (!Given(pProc))
            pProc = pCharProcs->GetEntry(".notdef");
        if (!Given(pProc) || !pProc->IsStream())
            continue;
        // The flags are kept by object number, so a procedure without one could not be marked and
        // is left out.
        int const nObjNo = pProc->GetObjNumber();
        if (nObjNo <= 0)
            continue;
        // A procedure already checked is not parsed again, but this page still has to learn of
        // transparency recorded then.
        if ((m_pValidator->GetObjFlag(nObjNo) & c_nGlyphChecked) != 0) {
            GlyphTransparency(nObjNo);
            continue;
        }
        // A glyph that shows itself, or procedures nested as deep as forms may be, are not
        // entered again.
        if (pProc->IsLocked() || m_nFormDepth + 1 > c_nMaxFormDepth)
            continue;
        // The lock lasts for the rest of this round. If the procedure shows its own glyph, the
        // IsLocked test above finds the lock and skips it, which ends the recursion.
        CObjectLockGuard const lock(pProc, false);
        CObjectNumberGuard const number(m_pValidator, pProc);
        bool bUncoloured = false;
        {
            // A first short pass reads just the glyph's opening metrics, to learn whether it sets
            // its own colours. It uses up its stream, so the full parse below decodes a fresh one.
            // When the metrics cannot be read the glyph counts as coloured.
            CByteStreamPtr const pMetrics = pProc->GetDecodedStream();
            if (!pMetrics.IsValid())
                continue;
            CCharProcParser metrics(GetDocument(), pMetrics.get());
            if (metrics.ParseBBox())
                bUncoloured = !metrics.m_bColoured;
        }
        CByteStreamPtr const pStream = pProc->GetDecodedStream();
        std::unique_ptr<CContentParser> const pParser(
            m_pValidator->OnCreateContentTraverser(pStream.get(), CRect::Null, 0));
        if (!pParser)
            continue;
        AdoptChild(*pParser);
        // Handing the depth on lets the limit tested above hold across glyphs within glyphs, since
        // each child continues the count instead of starting at zero.
        pParser->SetFormDepth(m_nFormDepth + 1);
        CContentValidatorContext context(GetDocument(), pResources);
        // Resources borrowed from the showing content are not the glyph's own, so from PDF/A-2 on
        // each one the procedure names is reported.
        context.m_bOwnResources = bOwnResources;
        context.m_bGlyph = true;
        context.m_InitialState = m_GraphicsState;
        // A glyph is uncoloured if its metrics say so or if the text showing it already is, so a
        // coloured glyph inside uncoloured content does not bring the colour checks back.
        context.m_InitialState.m_bUncolored = m_GraphicsState.m_bUncolored || bUncoloured;
        // The validator's factory returns a general parser, hence the cast. Where it yields null,
        // the colour and resource results of this glyph are not used.
        auto* const pGlyph = dynamic_cast<CContentValidator*>(pParser.get());
        if (pGlyph && pProfile)
            pGlyph->m_bColorFound = false;
        {
            // Transparency inside the procedure is recorded on it, so that a page showing
            // the glyph after its first check counts as transparent too.
            CRestore<bool> const transparency(m_pValidator->m_bPageTransparency, false);
            pParser->ParseContent(&context, false);
            if (m_pValidator->m_bPageTransparency)
                m_pValidator->AddObjFlag(nObjNo, c_nGlyphTransparent);
        }
        // Concerns glyphs that set their own colours, under a profile that prohibits colour, once
        // the parse really met a colour space with colour in it.
        if (pGlyph && pProfile && !bUncoloured && pProfile->m_bProhibitColor && pGlyph->m_bColorFound)
            m_pValidator->ReportError(new CError(c_errColouredGlyph, 0));
        // A procedure that takes resources from the content showing it is checked at
        // every use: another content gives other resources.
        if (bOwnResources || (pGlyph && !pGlyph->GetResourceUsed()))
            m_pValidator->AddObjFlag(nObjNo, c_nGlyphChecked);
        // The page's transparency flag was put back when the block above ended. This call is
        // therefore what carries a new finding over to the page, at the first check as well as at
        // later ones.
        GlyphTransparency(nObjNo);
    }
}

// The number is tested against the size of the flag table before the entry is read. The page's
// flag is raised here but not lowered, so one transparent glyph is enough.
void CContentValidator::GlyphTransparency(int nObjNo)
{
    if (nObjNo < m_pValidator->GetObjFlagCount() && (m_pValidator->GetObjFlag(nObjNo) & c_nGlyphTransparent) != 0)
        m_pValidator->m_bPageTransparency = true;
}

// Judges each byte by what the font offers. With a program and a glyph map the mapped glyph
// decides, a program without a map is reported as such, and without a program the code needs at
// least a glyph name.
void CContentValidator::CheckSimpleCodes(CFont* pFont, CString const& s, int nMode)
{
    CEncoding* const pEncoding = pFont->GetEncoding();
    // A font without a descriptor has no embedded program to ask, which leaves the check by names.
    CFontProgram* const pProgram = pFont->GetFontDescriptor() ? pFont->GetFontProgram() : nullptr;
    uint16_t const* const pToGID = pProgram ? pFont->GetToGIDMap() : nullptr;
    int const nCount = pFont->GetCIDCount();
    unsigned short const* const szFont = pFont->GetBaseFont();
    static unsigned short const s_szNone[] = {0};
    bool const bPartTwo = IsPartTwoOrThree();
    // Symbolic for these checks: a TrueType font the font itself calls symbolic.
    bool const bSymbolic = pFont->GetType() == CFont::eTrueType && pFont->IsSymbolic();
    auto const report = [&](TPDFErrorCode code, char const* szKey, int nValue) {
        // The converter's font preparation takes up only fonts with a problem flag: a
        // font used in invisible text alone (never "must be embedded") kept its unnamed
        // codes, which PDF/A-2 prohibits whatever the rendering mode.
        pFont->m_nValidationFlags |= CValidator::eFontNoGlyph;
        RUV::CContextError* const pError = CValidatorErrors::Create(code, eIssueFont);
        pError->GetProperties().Add(szKey, nValue);
        pError->GetProperties().Add("font", szFont ? szFont : s_szNone);
        m_pValidator->ReportError(pError);
    };
    CValidator::CFontProps* const pProps = pEncoding ? ShownCodesOf(pFont) : nullptr;
    // Codes inside an ActualText span are not shown for the Unicode checks (the font's
    // own set of shown codes, MarkShownCodes, takes them all).
    bool const bActualText = IsInsideActualText();
    unsigned char const* const pBytes = s.GetData();
    for (int i = 0; i < s.GetLength(); ++i) {
        int const c = pBytes[i];
        if (pProps && !bActualText)
            pProps->Mark(c);
        char const* const szGlyph = pEncoding ? pEncoding->Decode(c) : nullptr;
        bool const bNamed = szGlyph && *szGlyph;
        if (pProgram && pToGID) {
            // A code beyond the map is given the value for "no glyph" in place of a read past the
            // map's end.
            int const nGlyph = c < nCount ? pToGID[c] : 0xFFFF;
            // A code mapped to glyph 0 is missing from PDF/A-2 on, even in invisible text. Before
            // that, glyph 0 passes, and a value of 0xFFFF is an error unless the mode is 3.
            bool const bMissing = bPartTwo ? nGlyph == 0 || nGlyph == 0xFFFF : nMode != 3 && nGlyph == 0xFFFF;
            if (bMissing) {
                // The name decides which error fits: a named code, or one of a symbolic TrueType
                // font, lacks its glyph, whereas an unnamed code lacks an encoding.
                if (bSymbolic || bNamed)
                    report(c_errNoGlyph, "cid", c);
                else
                    report(c_errNoEncoding, "code", c);
            }
        } else if (pProgram) {
            m_pValidator->ReportError(
                CValidatorErrors::Create(c_errFontProgram, eIssueFont, "font", szFont ? szFont : s_szNone));
        } else if ((bPartTwo || nMode != 3) && !bSymbolic && !bNamed) {
            report(c_errNoEncoding, "code", c);
        }
    }
}

// Fetches the font's property record and widens its set of used codes to the font's count. The set
// can grow but does not shrink, so earlier marks are kept. Callers have to allow for null.
CValidator::CFontProps* CContentValidator::ShownCodesOf(CFont* pFont)
{
    // The record covers the font's codes from the start: a code shown only inside
    // ActualText is one the record covers and leaves 0.
    CValidator::CFontProps* const pProps = m_pValidator->GetFontPropsOf(pFont, true);
    // Capping the count bounds the memory a font can ask for, and the test for a positive value
    // comes before the cast to an unsigned size.
    int const nCount = std::min(pFont->GetCIDCount(), 0x1000000);
    if (pProps && nCount > 0 && pProps->m_used.size() < static_cast<std::uint64_t>(nCount))
        pProps->m_used.resize(static_cast<std::uint64_t>(nCount));
    return pProps;
}

// Splits the string into codes of one or two bytes, turns each into a CID and checks that CID
// against the glyphs of the font. Without an encoding the string cannot be split, and nothing is
// checked.
void CContentValidator::CheckCompositeCodes(CFont* pFont, CString const& s, int nMode)
{
    CEncoding* const pEncoding = pFont->GetEncoding();
    if (!pEncoding)
        return;
    // Fetched once per string: the counts and maps of the font.
    int const nCIDCount = pFont->GetCIDCount();
    CFontProgram* const pProgram = pFont->GetFontProgram();
    uint16_t const* const pToGID = pProgram ? pFont->GetToGIDMap() : nullptr;
    int const nGlyphs = pProgram ? pProgram->OnGetGlyphCount() : 65535;
    IToUnicode* const pToUnicode = pFont->GetToUnicode();
    unsigned short const* const szFont = pFont->GetBaseFont();
    static unsigned short const s_szNone[] = {0};
    bool const bPartTwo = IsPartTwoOrThree();
    // The codes shown outside ActualText spans, for the font pass.
    CValidator::CFontProps* const pProps = ShownCodesOf(pFont);
    bool const bActualText = IsInsideActualText();
    unsigned char const* const pBytes = s.GetData();
    int const nLength = s.GetLength();
    for (int i = 0; i < nLength;) {
        int nCode = pBytes[i++];
        // One byte is tried first, and a second is joined when that gives no CID. If 0x81 has none
        // and 0x40 follows, the code becomes 129 * 256 + 64 = 33088. The index moves past the
        // second byte too, so it does not start a code itself.
        int nCID = pEncoding->GetCID1(static_cast<unsigned short>(nCode));
        if (nCID < 0 || nCID == 0xFFFF) {
            // A string ending in the middle of a code is reported, and the absent byte counts as
            // 0: a lone 0x81 becomes 33024. The loop then ends, as no byte remains.
            if (i >= nLength) {
                m_pValidator->ReportError(
                    CValidatorErrors::Create(c_errOperandRange, eIssueFormat, "value", "of the show text string"));
                nCode *= 256;
            } else {
                nCode = nCode * 256 + pBytes[i++];
            }
            nCID = pEncoding->GetCID2(static_cast<unsigned short>(nCode));
        }
        // What cannot be placed in the set is recorded as CID 0. A CID past the count goes on to
        // the glyph check, whereas a code without any CID is reported and left below.
        if (nCID < 0 || nCID == 0xFFFF || nCID >= nCIDCount)
            pFont->GetCIDSet()[0] = 1;
        if (nCID < 0 || nCID == 0xFFFF) {
            pFont->m_nValidationFlags |= CValidator::eFontNoGlyph;
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errNoEncoding, eIssueFont);
            pError->GetProperties().Add("code", nCode);
            pError->GetProperties().Add("font", szFont ? szFont : s_szNone);
            m_pValidator->ReportError(pError);
            continue;
        }
        // Text counts as found when a CID maps to exactly one Unicode unit other than zero. A CID
        // that yields two units does not settle it, and the search goes on with the next code.
        if (!m_bTextFound && pToUnicode) {
            unsigned short aUnits[2] = {0, 0};
            if (pToUnicode->GetUnicodes(static_cast<unsigned short>(nCID), aUnits, 2) == 1 && aUnits[0] != 0)
                m_bTextFound = true;
        }
        if (pProps && !bActualText && nCID < nCIDCount)
            pProps->Mark(nCID);
        if (nCID < nCIDCount)
            pFont->GetCIDSet()[nCID] = 1;
        // Without a map, or for a CID beyond it, the CID itself serves as the glyph index.
        int const nGlyph = pToGID && nCID < nCIDCount ? pToGID[nCID] : nCID;
        // From PDF/A-2 on CID 0 is an error even without a font program, and so is glyph 0 with
        // one. Before that just the upper bound counts, and not in mode 3: in a program of 500
        // glyphs, index 499 passes and 500 is missing.
        bool const bMissing = bPartTwo ? nCID == 0 || (pProgram && (nGlyph == 0 || nGlyph >= nGlyphs))
                                       : pProgram && nMode != 3 && nGlyph >= nGlyphs;
        if (bMissing) {
            pFont->m_nValidationFlags |= CValidator::eFontNoGlyph;
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errNoGlyph, eIssueFont);
            pError->GetProperties().Add("cid", nCID);
            pError->GetProperties().Add("font", szFont ? szFont : s_szNone);
            m_pValidator->ReportError(pError);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Images and XObjects

void CContentValidator::OnInvokeXObject(char const* szName)
{
    CObjectPtr const pXObject = Lookup("XObject", szName);
    m_bResourceUsed = true;
    // An unknown name ends the operator here: nothing is validated and m_bNothingPainted stays as
    // it was. A null name is reported as empty text.
    if (!Given(pXObject)) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errUnknownXObject, eIssuePdf, "name", szName ? szName : "");
        m_pValidator->ReportError(pError);
        return;
    }
    CheckExplicitResources(pXObject);
    // A layer that only an XObject names is in use: the converter keeps it.
    CObjectPtr const pOC = pXObject->GetEntry("OC");
    if (Given(pOC))
        m_pValidator->OnOC(pOC);
    CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    if (pSubtype->NameIs("Image")) {
        // A mask has no colours of its own and is painted with the fill colour, so the current
        // fill space is judged in place of one from the image.
        bool const bMask = IsTrue(pXObject->GetEntry("ImageMask"));
        CColorSpace* pSpace = nullptr;
        // Declared outside the branch so that the image object is still alive when the space
        // obtained from it is checked below.
        std::unique_ptr<CImage> pImage;
        if (bMask) {
            pSpace = m_GraphicsState.m_pFillColorSpace;
            CheckColorSpace(pSpace);
        } else {
            pImage.reset(new CImage(pXObject));
            pSpace = pImage->GetColorSpace();
        }
        if (pSpace) {
            if (CheckOverprint(pSpace, false))
                ReportOverprint();
            CheckColorFound(pSpace);
        }
        bool bScan = false;
        // A scan is looked for with a profile and in the page's own content. An image drawn inside
        // a form does not count.
        if (m_pValidator->GetProfile() && m_bPageContent) {
            double dX1 = m_rcPage.left, dY1 = m_rcPage.bottom, dX2 = m_rcPage.right, dY2 = m_rcPage.top;
            double dW = dX2 - dX1, dH = dY2 - dY1;
            if (m_iRotation == 90 || m_iRotation == 270 || m_iRotation == -90)
                std::swap(dW, dH);
            CTransformMatrix const& m = m_GraphicsState.m_ctm;
            // The corners of the unit square, in which PDF draws an image, sent through the
            // matrix. With a = 600, d = 800 and the rest 0, x takes 0 and 600 and y takes 0 and
            // 800. Taking all four corners also covers rotated and mirrored images.
            double const ax[4] = {m.e, m.a + m.e, m.c + m.e, m.a + m.c + m.e};
            double const ay[4] = {m.f, m.b + m.f, m.d + m.f, m.b + m.d + m.f};
            double dMinX = *std::min_element(ax, ax + 4), dMaxX = *std::max_element(ax, ax + 4);
            double dMinY = *std::min_element(ay, ay + 4), dMaxY = *std::max_element(ay, ay + 4);
            double const dLoX = std::min(dX1, dX2), dHiX = std::max(dX1, dX2);
            double const dLoY = std::min(dY1, dY2), dHiY = std::max(dY1, dY2);
            // Parts outside the page do not add to the covered size. The bounds were sorted
            // beforehand because std::clamp needs its lower bound first, and a page box may have
            // its corners swapped.
            dMinX = std::clamp(dMinX, dLoX, dHiX);
            dMaxX = std::clamp(dMaxX, dLoX, dHiX);
            dMinY = std::clamp(dMinY, dLoY, dHiY);
            dMaxY = std::clamp(dMaxY, dLoY, dHiY);
            // More than half the page is needed in both directions. On an unrotated page of 612 by
            // 792, an image 400 wide and 500 high is a scan, while one of 306 by 792 is not, as
            // exactly half does not suffice.
            if (dMaxX - dMinX > 0.5 * std::fabs(dW) && dMaxY - dMinY > 0.5 * std::fabs(dH)) {
                m_bScannedImageFound = true;
                bScan = true;
            }
        }
        OnImage(pXObject, bScan);
        m_pValidator->OnXObject(pXObject);
        m_bNothingPainted = false;
        return;
    }
    if (pSubtype->NameIs("Form")) {
        // The form is locked while it is validated further up: it draws itself.
        if (pXObject->IsLocked()) {
            m_pValidator->ReportError(
                CValidatorErrors::Create(c_errFormContainsItself, eIssueFormat, "name", szName ? szName : ""));
            return;
        }
        {
            // The lock is what the test above finds if the form invokes itself, directly or
            // through another form. The holder is set for the form's own parse and taken back
            // afterwards in case no parse happened.
            CObjectLockGuard const lock(pXObject, false);
            m_pValidator->SetContentHolder(pXObject);
            m_pValidator->OnXObject(pXObject);
            m_pValidator->TakeContentHolder();
        }
        m_bNothingPainted = false;
        return;
    }
    // Other subtypes go to the validator unchanged and count as painted too.
    m_pValidator->OnXObject(pXObject);
    m_bNothingPainted = false;
}

// Compares an image with the profile's resolution and colour rules. Without a profile there is
// nothing to compare with, and images inside Type 3 glyphs are exempt.
void CContentValidator::OnImage(CObjectPtr const& pImage, bool bScan)
{
    CValProfile* const pProfile = m_pValidator->GetProfile();
    if (!pProfile || IsGlyphContext() || !Given(pImage))
        return;
    double dX = 0, dY = 0;
    // The resolution is computed when at least one limit that applies is set. Scan limits apply to
    // scans, image limits to both. The same condition guards the checks below, so the zeros set
    // above are not judged as a resolution.
    if ((bScan && (pProfile->m_dScanMaxDPI > 0 || pProfile->m_dScanMinDPI > 0)) || pProfile->m_dImageMinDPI > 0 ||
        pProfile->m_dImageMaxDPI > 0) {
        CImage image(pImage);
        image.ComputeDPI(m_GraphicsState.m_ctm, dX, dY, IsTrue(Entry(pImage, "IM", "ImageMask")));
    }
    // An image drawn without area has no resolution to judge.
    if (((bScan && (pProfile->m_dScanMaxDPI > 0 || pProfile->m_dScanMinDPI > 0)) || pProfile->m_dImageMinDPI > 0 ||
         pProfile->m_dImageMaxDPI > 0) &&
        std::isfinite(dX) && std::isfinite(dY)) {
        // Converting a double that does not fit into an integer is undefined, so huge values are
        // cut to a range that long long can hold.
        dX = std::clamp(dX, -1e15, 1e15);
        dY = std::clamp(dY, -1e15, 1e15);
        // Rounded to the nearest whole number, with the weaker axis held against the minimum and
        // the stronger against the maximum. At 200 by 299.6 the values are 200 and 300: a minimum
        // of 250 is broken, a maximum of 300 is kept.
        long long const nLo = static_cast<long long>(std::floor(std::min(dX, dY) + 0.5));
        long long const nHi = static_cast<long long>(std::floor(std::max(dX, dY) + 0.5));
        auto const report = [&](TPDFErrorCode code, long long nDPI, char const* szLimit, double dLimit) {
            RUV::CContextError* const pError = CValidatorErrors::Create(code, eIssueProfile);
            pError->GetProperties().Add("dpi", nDPI);
            pError->GetProperties().Add(szLimit, dLimit);
            m_pValidator->ReportError(pError);
        };
        // A limit of zero or less is switched off. The four tests are independent, so a scan can
        // break both a scan limit and an image limit and be reported twice.
        if (bScan && pProfile->m_dScanMinDPI > 0 && nLo < pProfile->m_dScanMinDPI)
            report(c_errScanMinDPI, nLo, "min", pProfile->m_dScanMinDPI);
        if (pProfile->m_dImageMinDPI > 0 && nLo < pProfile->m_dImageMinDPI)
            report(c_errImageMinDPI, nLo, "min", pProfile->m_dImageMinDPI);
        if (bScan && pProfile->m_dScanMaxDPI > 0 && nHi > pProfile->m_dScanMaxDPI)
            report(c_errScanMaxDPI, nHi, "max", pProfile->m_dScanMaxDPI);
        if (pProfile->m_dImageMaxDPI > 0 && nHi > pProfile->m_dImageMaxDPI)
            report(c_errImageMaxDPI, nHi, "max", pProfile->m_dImageMaxDPI);
    }
    if (bScan && pProfile->m_scanColor != eCheckNone) {
        CImage image(pImage);
        CColorSpace* const pSpace = image.GetColorSpace();
        // An image without a colour space, such as a mask, counts as monochrome.
        bool const bMonochrome = !pSpace || static_cast<DOC::CColorSpace const*>(pSpace)->IsMonochrome();
        bool const bRequired = pProfile->m_scanColor == eCheckRequired;
        // Equality covers both failures: colour required but the scan is monochrome, or colour not
        // wanted but the scan has it. The "neg" text tells the two cases apart in the message.
        if (bMonochrome == bRequired) {
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errScanColor, eIssueProfile, "neg", bRequired ? "" : "not ");
            m_pValidator->ReportError(pError);
        }
    }
}

void CContentValidator::OnInlineImage(CObjectPtr const& pImage)
{
    // Kept until the method returns, so the reports below are made while this description of the
    // image stands.
    CImageContextDescription const desc(m_pValidator->GetChainTop(), pImage, CImageContextDescription::eImage);
    if (!Given(pImage)) {
        CContentTraverser::OnInlineImage(pImage);
        return;
    }
    if (m_compliance.IsPDFA()) {
        // The checks accept the short key first and then the long one, as inline images may use
        // either.
        if (IsTrue(Entry(pImage, "I", "Interpolate"))) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssueRendering, "key", "Interpolate");
            pError->GetProperties().Add("v1", "true");
            pError->GetProperties().Add("v2", "false");
            m_pValidator->ReportError(pError);
        }
        if (Given(pImage->GetEntry("Alternates")))
            m_pValidator->ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueAlternate, "key", "Alternates"));
        if (Given(pImage->GetEntry("OPI")))
            m_pValidator->ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueExternal, "key", "OPI"));
    }
    CObjectPtr const pIntent = pImage->GetEntry("Intent");
    if (Given(pIntent) && pIntent->IsName())
        m_pValidator->OnRenderingIntent(pIntent->GetName());

    bool const bMask = IsTrue(Entry(pImage, "IM", "ImageMask"));
    if (!m_GraphicsState.m_bUncolored) {
        CColorSpace* pSpace = nullptr;
        if (bMask) {
            pSpace = m_GraphicsState.m_pFillColorSpace;
            CheckColorSpace(pSpace);
        } else {
            CObjectPtr pObject = Entry(pImage, "CS", "ColorSpace");
            // Stays true for a space written in the image itself and becomes false once the name
            // is replaced by a resource. The validator is told which of the two it is given.
            bool bInline = true;
            // A name such as "Cs1" is looked up in the resources, while "RGB" or "DeviceRGB" is
            // taken as it stands. If the lookup finds nothing, the name itself goes on to
            // validation.
            if (Given(pObject) && pObject->IsName() && !IsDeviceNameOrAbbreviation(pObject->GetName())) {
                CObjectPtr const pResource = Lookup("ColorSpace", pObject->GetName());
                if (Given(pResource)) {
                    pObject = pResource;
                    bInline = false;
                    CheckExplicitResources(true);
                }
            }
            if (Given(pObject)) {
                m_pValidator->OnColorSpace(pObject, true, bInline);
                pSpace = CColorSpace::Create(GetDocument(), pObject);
            }
        }
        if (pSpace) {
            if (CheckOverprint(pSpace, false))
                ReportOverprint();
            CheckColorFound(pSpace);
        }
    }
    // From PDF 2.0 on an inline image must state the length of its data under L. Absent, not an
    // integer and not matching are three separate errors, of which one image gets at most one.
    if (m_compliance.GetCompliance() >= ePDF20) {
        CObjectPtr const pLength = pImage->GetEntry("L");
        if (!Given(pLength)) {
            m_pValidator->ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "L"));
        } else if (!pLength->IsInteger()) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongType, eIssuePdf, "key", "L");
            pError->GetProperties().Add("type", "integer");
            m_pValidator->ReportError(pError);
        } else {
            TByteStream* const pData = pImage->GetSourceStream();
            // An image without a source stream counts as having 0 bytes. If L says 120 and the
            // stream holds 118, the error carries 120 as v1 and 118 as v2.
            long long const nData = pData ? pData->GetLength() : 0;
            if (pLength->GetIntegerValue() != nData) {
                RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "L");
                pError->GetProperties().Add("v1", static_cast<long long>(pLength->GetIntegerValue()));
                pError->GetProperties().Add("v2", nData);
                m_pValidator->ReportError(pError);
            }
        }
    }
    // Inline images are not treated as scans, so the profile's image limits apply to them but its
    // scan limits do not.
    OnImage(pImage, false);
    CContentTraverser::OnInlineImage(pImage);
}

// ---------------------------------------------------------------------------------------
// The validator's side

CContentParser* CValidator::OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation)
{
    // The new object belongs to the caller: CheckType3Glyphs, for one, puts it into a unique_ptr.
    return new CContentValidator(this, pStream, rcBox, nRotation);
}

bool CValidator::OnContents(CObjectPtr const& pContents, CByteStreamPtr& pStream)
{
    // The guard covers the whole base call, so it stands while the entries of Contents are gone
    // through.
    CObjectNumberGuard const number(this, pContents);
    return CDocTraverser::OnContents(pContents, pStream);
}

// Validates the stream's dictionary and then hands out the decoded data. The result is true in the
// error case too, with pStream left untouched, so the return value does not tell whether there is
// content.
bool CValidator::OnContent(CObjectPtr const& pContent, CByteStreamPtr& pStream)
{
    CObjectNumberGuard const number(this, pContent);
    if (RUV::IsObjectAddress(pContent.get()) && pContent->IsStream()) {
        ValidateDictionary(&g_stream, pContent, eIssuePdf);
        pStream = pContent->GetDecodedStream();
        return true;
    }
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongType, eIssuePdf, "key", "Contents");
    pError->GetProperties().Add("type", "stream");
    ReportError(pError);
    return true;
}

// There is one slot and no stack, so a second call replaces the first holder. ParseContent takes
// the holder before it parses, which frees the slot for forms and patterns nested inside.
void CValidator::SetContentHolder(CObjectPtr const& pHolder)
{
    m_pContentHolder = pHolder;
}

CObjectPtr CValidator::TakeContentHolder()
{
    // The copy keeps the holder while the slot is emptied. A second call without a new holder
    // returns an empty pointer, which callers use to clear the slot when they ignore the result.
    CObjectPtr pHolder = m_pContentHolder;
    m_pContentHolder = CObjectPtr();
    return pHolder;
}

} // namespace PDF
