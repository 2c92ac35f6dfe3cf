// What content paints with: graphics-state parameter dictionaries, soft masks, tiling and
// shading patterns (a tiling pattern's content is validated in its own context), shadings
// and functions of every type.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfcontent.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontentvalidator.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>

#include <libdoc/doccolorspace.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errKeyProhibited = 0x00418608;
constexpr TPDFErrorCode c_errKeyIgnored = 0x00410602;
constexpr TPDFErrorCode c_errKeyValue = 0x00418607;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604;
constexpr TPDFErrorCode c_errWrongType = 0x80410603;
constexpr TPDFErrorCode c_errInvalidColorSpace = 0x83410617;
constexpr TPDFErrorCode c_errFunction = 0x8041031B;

// Deeper stitching than this is not a real function; Create refuses far less.
constexpr int c_nMaxFunctionDepth = 32;

// Text for the error message only. IsBlendMode decides by the table in CGraphicsState, so a mode
// added there has to be added here too, or the message lists too few.
char const c_szBlendModes[] = "Normal or Compatible or Multiply or Screen or Overlay or Darken or Lighten or "
                              "ColorDodge or ColorBurn or HardLight or SoftLight or Difference or Exclusion or "
                              "Hue or Saturation or Color or Luminosity";

// Reads a number as int and falls back to nDefault when the object is missing, is no number or
// does not fit. Fractions are cut towards zero, so 1.9 gives 1. Callers choose a default that
// their own checks reject, such as 0 for PatternType.
int IntegerOf(CObjectPtr const& p, int nDefault)
{
    if (!Given(p) || !p->IsNumber())
        return nDefault;
    double const d = p->GetRealValue();
    // Converting a double outside the range of int is undefined in C++, so the range is tested
    // first. Written as a negation, the test also turns away NaN, for which both comparisons are
    // false.
    if (!(d > -2147483648.0 && d < 2147483648.0))
        return nDefault;
    return static_cast<int>(d);
}

// Anything that is not an array has length 0, so callers can loop or compare sizes without testing
// the type first.
int LengthOf(CObjectPtr const& p)
{
    return Given(p) && p->IsArray() ? p->GetSize() : 0;
}

bool IsBlendMode(char const* szName)
{
    if (!szName)
        return false;
    // Accepted before the table is searched, so the result does not depend on the table listing
    // this name. The comparison is exact, including upper and lower case.
    if (!std::strcmp(szName, "Compatible"))
        return true;
    for (char const* szMode : CGraphicsState::m_szBM)
        if (!std::strcmp(szName, szMode))
            return true;
    return false;
}

} // namespace

// Runs in layers: rules for every PDF/A part, then transparency for any file, then the rules of
// parts 2 and 3, and last the soft mask. The page flag for transparency is therefore set even when
// nothing is reported.
bool CValidator::OnExtGState(CObjectPtr const& pObject)
{
    if (!Given(pObject))
        return true;
    CObjectNumberGuard const number(this, pObject);
    CExtGStateContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_extgstate, pObject, eIssuePdf);
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;

    if (bPDFA) {
        if (Given(pObject->GetEntry("TR")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueRendering, "key", "TR"));
        // TR is reported as soon as it is present, while TR2 may stay if its value is the name
        // Default.
        CObjectPtr const pTR2 = pObject->GetEntry("TR2");
        if (Given(pTR2) && !pTR2->NameIs("Default"))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueRendering, "key", "TR2"));
        if (Given(pObject->GetEntry("HT")) && ReportsInformation())
            ReportError(CValidatorErrors::Create(c_errKeyIgnored, eIssueRendering, "key", "HT"));
        CObjectPtr const pRI = pObject->GetEntry("RI");
        if (Given(pRI) && pRI->IsName())
            OnRenderingIntent(pRI->GetName());
    }

    // Transparency, whatever the compliance; PDF/A-1 forbids it.
    auto transparency = [&](char const* szKey, auto addValue, char const* szMust) {
        // Set before the part is tested, because the page counts as transparent under any
        // compliance; only the report below is limited to part 1.
        m_bPageTransparency = true;
        if (nPart != 1)
            return;
        SetPartUpgradeHint();
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyValue, eIssueTransparency, "key", szKey);
        // The caller adds v1 itself, since the value is a string for BM but a number for CA and
        // ca.
        addValue(pError);
        pError->GetProperties().Add("v2", szMust);
        ReportError(pError);
    };
    CObjectPtr pBM = pObject->GetEntry("BM");
    // For an array only the first mode decides about transparency: [Multiply Normal] marks the
    // page, [Normal Multiply] does not. The check for parts 2 and 3 further down looks at each
    // element.
    CObjectPtr const pFirstBM = Given(pBM) && pBM->IsArray() ? pBM->GetAt(0) : pBM;
    if (Given(pFirstBM) && pFirstBM->IsName() && !pFirstBM->NameIs("Normal") && !pFirstBM->NameIs("Compatible")) {
        std::string const strMode = pFirstBM->GetName();
        transparency("BM", [&](RUV::CContextError* pError) { pError->GetProperties().Add("v1", strMode.c_str()); },
                     "Normal or Compatible");
    }
    for (char const* szKey : {"CA", "ca"}) {
        CObjectPtr const pAlpha = pObject->GetEntry(szKey);
        if (Given(pAlpha) && pAlpha->IsNumber()) {
            double const d = pAlpha->GetRealValue();
            // The tolerance accepts values that miss 1 by rounding: 0.9999999 counts as opaque,
            // 0.999 as transparent. The negated comparison makes NaN count as transparent too.
            if (!(std::fabs(d - 1.0) < 1e-6))
                transparency(szKey, [&](RUV::CContextError* pError) { pError->GetProperties().Add("v1", d); }, "1.0");
        }
    }
    CObjectPtr const pSMask = pObject->GetEntry("SMask");
    bool const bSMask = Given(pSMask) && !pSMask->NameIs("None");
    if (bSMask) {
        // Only a mask dictionary marks the page. A name other than None does not, though part 1
        // still reports it below.
        if (pSMask->IsDictionary())
            m_bPageTransparency = true;
        if (nPart == 1) {
            SetPartUpgradeHint();
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errKeyValue, eIssueTransparency, "key", "SMask");
            pError->GetProperties().Add("v1", pSMask->IsName() ? pSMask->GetName() : "a dictionary");
            pError->GetProperties().Add("v2", "None");
            ReportError(pError);
        }
    }

    if (nPart == 2 || nPart == 3) {
        if (Given(pObject->GetEntry("HTP")))
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueRendering, "key", "HTP"));
        // The null colorant marks this as the top halftone, where type 5 is allowed and its
        // components are walked.
        OnHalftone(pObject->GetEntry("HT"), nullptr);
        if (ReportsInformation()) {
            for (char const* szKey : {"FL", "BG", "BG2", "UCR", "UCR2"})
                if (Given(pObject->GetEntry(szKey)))
                    ReportError(CValidatorErrors::Create(c_errKeyIgnored, eIssueRendering, "key", szKey));
        }
        if (Given(pBM) && (pBM->IsName() || pBM->IsArray())) {
            // A single name is treated as an array of one, so both forms share the loop.
            int const n = pBM->IsName() ? 1 : pBM->GetSize();
            for (int i = 0; i < n; ++i) {
                CObjectPtr const pMode = pBM->IsName() ? pBM : pBM->GetAt(i);
                char const* const szMode = Given(pMode) && pMode->IsName() ? pMode->GetName() : "";
                if (!IsBlendMode(szMode)) {
                    RUV::CContextError* const pError =
                        CValidatorErrors::Create(c_errWrongValue, eIssueTransparency, "key", "BM");
                    pError->GetProperties().Add("v1", szMode);
                    pError->GetProperties().Add("v2", c_szBlendModes);
                    ReportError(pError);
                }
            }
        }
    }

    // The mask is followed only from the PDF 1.4 level on, which relies on the order of the
    // compliance values. For part 1 the mask itself has already been reported, so its content is
    // not looked into.
    if (bSMask && m_compliance.GetCompliance() >= ePDF14 && nPart != 1)
        return OnSMaskDict(pSMask);
    return true;
}

// Calls itself for the components of a type 5 halftone, and no deeper: a call with a colorant
// returns before the loop over the keys.
void CValidator::OnHalftone(CObjectPtr const& pHT, char const* szColorant)
{
    // A halftone is a dictionary (types 1 and 5) or a stream (types 6, 10 and 16), and
    // all must be of type 1 or 5 without a name; the components of a type 5 halftone are
    // checked per colorant, where a transfer function is required for the colorants that
    // are no primary and must be left to the graphics state for the others.
    if (!Given(pHT) || !(pHT->IsDictionary() || pHT->IsStream()))
        return;
    CObjectNumberGuard const number(this, pHT);
    // The colorant as printable ASCII, cut at 64 bytes.
    std::string colorant;
    // A null colorant leaves the string empty. Bytes from 0x80 up become '?' whether char is
    // signed or not: as negative values they fail the first comparison, as positive ones the
    // second.
    for (char const* p = szColorant; p && *p && colorant.size() < 64; ++p)
        colorant += *p >= 0x20 && *p < 0x7F ? *p : '?';
    // "HalftoneType" alone on the top halftone, "HalftoneType of colorant Spot" below it.
    auto keyOf = [&](char const* szKey) {
        return colorant.empty() ? std::string(szKey) : std::string(szKey) + " of colorant " + colorant;
    };
    // A missing or unusable type reads as 0, which is neither 1 nor 5 and so is reported with v1
    // set to 0.
    int const nType = IntegerOf(pHT->GetEntry("HalftoneType"), 0);
    // Type 5 passes only on the top halftone. A component that is itself of type 5 is reported,
    // and its own components are not visited.
    if (nType != 1 && (nType != 5 || szColorant)) {
        RUV::CContextError* const pError =
            CValidatorErrors::Create(c_errKeyValue, eIssueRendering, "key", keyOf("HalftoneType").c_str());
        pError->GetProperties().Add("v1", nType);
        pError->GetProperties().Add("v2", szColorant ? "1 in a type 5 halftone" : "1 or 5");
        ReportError(pError);
    }
    if (Given(pHT->GetEntry("HalftoneName")))
        ReportError(
            CValidatorErrors::Create(c_errKeyProhibited, eIssueRendering, "key", keyOf("HalftoneName").c_str()));
    // The Default component stands for colorants without an entry of their own, so it is exempt
    // from the rule on TransferFunction in both directions.
    if (szColorant && std::strcmp(szColorant, "Default") != 0) {
        bool const bPrimary =
            IsOneOf(szColorant, {"Cyan", "Magenta", "Yellow", "Black", "Red", "Green", "Blue", "Gray"});
        bool const bTransfer = Given(pHT->GetEntry("TransferFunction"));
        if (!bPrimary && !bTransfer)
            ReportError(
                CValidatorErrors::Create(c_errKeyMissing, eIssueRendering, "key", keyOf("TransferFunction").c_str()));
        else if (bPrimary && bTransfer)
            ReportError(CValidatorErrors::Create(c_errKeyProhibited, eIssueRendering, "key",
                                                 keyOf("TransferFunction").c_str()));
    }
    // Only a top halftone of type 5 that is a dictionary has components to walk. This return also
    // ends the recursion for each component.
    if (nType != 5 || szColorant || !pHT->IsDictionary())
        return;
    for (int i = pHT->GetBegin(); i != pHT->GetEnd(); i = pHT->GetNext(i)) {
        char const* const szKey = pHT->GetKey(i);
        // Every key but these three is taken for a colorant name. A new key that describes the
        // halftone itself has to be listed here, or its value would be checked as a halftone.
        if (!szKey || IsOneOf(szKey, {"Type", "HalftoneType", "HalftoneName"}))
            continue;
        // A colorant's halftone that is neither dictionary nor stream screens nothing.
        CObjectPtr const pComponent = pHT->GetValue(i);
        // A missing value is not reported here; it goes on to OnHalftone, which returns at once
        // for it.
        if (Given(pComponent) && !pComponent->IsDictionary() && !pComponent->IsStream()) {
            std::string key;
            for (char const* p = szKey; *p && key.size() < 64; ++p)
                key += *p >= 0x20 && *p < 0x7F ? *p : '?';
            key = "halftone of colorant " + key;
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errWrongType, eIssueRendering, "key", key.c_str());
            pError->GetProperties().Add("type", "dictionary or stream");
            ReportError(pError);
            // The other colorants are still checked after a bad one.
            continue;
        }
        OnHalftone(pComponent, szKey);
    }
}

// Checks the mask dictionary and then the form under G as content in its own right. The result is
// true even when errors were reported.
bool CValidator::OnSMaskDict(CObjectPtr const& pObject)
{
    if (!Given(pObject))
        return true;
    CObjectNumberGuard const number(this, pObject);
    CSMaskContextDescription const desc(m_pChainTop);
    ValidateDictionary(&g_smask_dict, pObject, eIssuePdf);
    CObjectPtr const pForm = pObject->GetEntry("G");
    // A luminosity mask is computed from the colours of its group, so the group has to name a
    // colour space. The same error covers each gap on the way there: no G, no Group in it, or no
    // CS in the group.
    if (pObject->GetEntry("S")->NameIs("Luminosity")) {
        CObjectPtr const pGroup = Given(pForm) ? pForm->GetEntry("Group") : CObjectPtr();
        if (!Given(pGroup) || !Given(pGroup->GetEntry("CS"))) {
            RUV::CContextError* const pError = CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "CS");
            // Only an indirect form has a number to show. The error is otherwise reported without
            // this property.
            if (Given(pForm) && pForm->GetObjNumber() > 0)
                pError->GetProperties().Add("Object No.", pForm->GetObjNumber());
            ReportError(pError);
        }
    }
    if (Given(pForm)) {
        // The form is locked while it is checked: a mask whose form paints through the same
        // graphics state again must not recurse.
        if (!pForm->IsLocked()) {
            CObjectLockGuard const lock(pForm, false);
            // The holder is set just before the form is checked and taken back right after it. The
            // two calls belong together, and a return added between them would leave the holder
            // set.
            SetContentHolder(pForm);
            OnForm(pForm);
            TakeContentHolder();
        }
    }
    return true;
}

// Dispatches on PatternType. A tiling pattern is parsed as content of its own, with a context
// derived from the one that uses it; a shading pattern only hands its parts to OnShading and
// OnExtGState.
bool CValidator::OnPattern(CObjectPtr const& pPattern)
{
    if (!Given(pPattern))
        return true;
    CObjectNumberGuard const number(this, pPattern);
    int const nType = IntegerOf(pPattern->GetEntry("PatternType"), 0);
    if (nType == 1) {
        CTilingPatternContextDescription const desc(m_pChainTop);
        ValidateDictionary(&g_pattern_tiling, pPattern, eIssuePdf);
        CRect const rcBox(pPattern->GetEntry("BBox"));
        // The dictionary and the group are checked before the lock is looked at, so a pattern met
        // again inside itself still gets these checks, but its content does not run a second time.
        OnGroup(pPattern->GetEntry("Group"));
        // A pattern that paints itself (directly or through its resources) is validated
        // once: the lock marks it while its content runs.
        if (pPattern->IsLocked() || !pPattern->IsStream())
            return true;
        CObjectLockGuard const lock(pPattern, false);
        CByteStreamPtr const pStream = pPattern->GetDecodedStream();
        if (!pStream.IsValid())
            return true;
        CObjectPtr const pResources = pPattern->GetEntry("Resources");
        std::unique_ptr<CContentValidatorContext> const pContext(new CContentValidatorContext(m_pDocument, pResources));
        // Records whether the pattern brought its own Resources dictionary or the context was
        // built with none.
        pContext->m_bOwnResources = Given(pResources);
        if (m_pCurrentContentContext) {
            // A pattern's matrix maps to the initial coordinate system of the content that uses
            // it, not to the matrix in force when it is painted. So the start state of the current
            // context is copied, and its current state is left out.
            pContext->m_InitialState = m_pCurrentContentContext->m_InitialState;
            CObjectPtr const pMatrix = pPattern->GetEntry("Matrix");
            // A Matrix that does not have exactly six elements is ignored and the inherited matrix
            // stays. An element that is no number counts as 0.
            if (LengthOf(pMatrix) == 6) {
                double a[6];
                for (int i = 0; i < 6; ++i) {
                    CObjectPtr const p = pMatrix->GetAt(i);
                    a[i] = Given(p) && p->IsNumber() ? p->GetRealValue() : 0.0;
                }
                pContext->m_InitialState.m_ctm.LeftMultiply(CTransformMatrix(a[0], a[1], a[2], a[3], a[4], a[5]));
            }
        }
        bool const bUncoloured = IntegerOf(pPattern->GetEntry("PaintType"), 0) == 2;
        // An uncoloured pattern paints in the colour given where it is used: the colour
        // state its content starts with, and any it sets, do not paint.
        if (bUncoloured)
            pContext->m_InitialState.m_bUncolored = true;
        SetContentHolder(pPattern);
        // The parser gets a bare pointer to the stream. pStream is declared before it and so is
        // destroyed after it; keep that order.
        std::unique_ptr<CContentParser> const pParser(OnCreateContentTraverser(pStream.get(), rcBox, 0));
        TakeContentHolder();
        if (!pParser)
            return true;
        {
            // Patterns and masks met while this content is parsed take this context as the one
            // that uses them. The block ends the exchange before pContext is destroyed, so the
            // member does not keep a dangling pointer.
            CRestore<CParserContext*> const context(m_pCurrentContentContext, pContext.get());
            pParser->ParseContent(pContext.get(), false);
        }
        // The flag is only ever cleared here: a pattern that paints nothing leaves the result of
        // earlier content alone.
        if (!pParser->IsNothingPainted())
            m_bPageBlank = false;
        auto* const pContent = dynamic_cast<CContentValidator*>(pParser.get());
        // Colour already found on the page is kept. An uncoloured pattern adds nothing, because
        // colour operators in its content have no effect on what is painted.
        if (pContent && !bUncoloured)
            m_bPageColored = m_bPageColored || pContent->m_bColorFound;
        return true;
    }
    if (nType == 2) {
        CStaticContextDescription const desc(m_pChainTop, "shading pattern");
        ValidateDictionary(&g_pattern_shading, pPattern, eIssuePdf);
        // OnShading returns true on all its paths, errors included, so the graphics state is
        // checked after a faulty shading as well.
        if (!OnShading(pPattern->GetEntry("Shading")))
            return false;
        return OnExtGState(pPattern->GetEntry("ExtGState"));
    }
    // A missing PatternType ends up here too, with v1 set to 0. Only the common type test has run
    // by then; no dictionary table has been applied.
    RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "PatternType");
    pError->GetProperties().Add("v1", nType);
    pError->GetProperties().Add("v2", "1 or 2");
    ReportError(pError);
    return true;
}

// Works in a fixed order: colour space, dictionary for the type, function. The function check
// needs the component count of the colour space, so without a usable space the method stops early.
bool CValidator::OnShading(CObjectPtr const& pShading)
{
    if (!Given(pShading))
        return true;
    CObjectNumberGuard const number(this, pShading);
    CStaticContextDescription const desc(m_pChainTop, "shading");
    ValidateDictionary(&g_shading_common, pShading, eIssuePdf);
    CObjectPtr const pSpaceObject = pShading->GetEntry("ColorSpace");
    // The document owns the space.
    CColorSpace* const pSpace = Given(pSpaceObject) ? CColorSpace::Create(m_pDocument, pSpaceObject) : nullptr;
    if (!pSpace) {
        ReportError(CValidatorErrors::Create(c_errInvalidColorSpace, eIssuePdf));
        return true;
    }
    OnColorSpace(pSpace, true, false);
    // Only ever switches the flag on; a grey shading does not undo colour found before.
    if (!m_bPageColored)
        m_bPageColored = static_cast<DOC::CColorSpace const*>(pSpace)->IsColor();

    int const nType = IntegerOf(pShading->GetEntry("ShadingType"), 0);
    TPDFValidationDictionary const* pTable = nullptr;
    // These defaults fit types 2 and 3, whose function is required and takes one input. Type 1
    // maps a point in the plane and needs two inputs; types 4 to 7 can carry colours in their mesh
    // data, so their function is optional.
    bool bRequired = true;
    int nInputs = 1;
    switch (nType) {
    case 1:
        pTable = &g_shading_type1;
        nInputs = 2;
        break;
    case 2:
        pTable = &g_shading_type2;
        break;
    case 3:
        pTable = &g_shading_type3;
        break;
    case 4:
        pTable = &g_shading_type4;
        bRequired = false;
        break;
    case 5:
        pTable = &g_shading_type5;
        bRequired = false;
        break;
    case 6:
    case 7:
        pTable = &g_shading_type6n7;
        bRequired = false;
        break;
    // A missing ShadingType arrives here as 0. Returning from this branch also guarantees that
    // pTable is set when it is used below.
    default: {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "ShadingType");
        pError->GetProperties().Add("v1", nType);
        pError->GetProperties().Add("v2", "in the range of 1 to 7");
        ReportError(pError);
        return true;
    }
    }
    ValidateDictionary(pTable, pShading, eIssuePdf);
    CObjectPtr const pFunctionObject = pShading->GetEntry("Function");
    // For types 1 to 3 a missing function is not caught here. It goes on with a null pFunction and
    // is reported by the check on inputs and outputs.
    if (!bRequired && !Given(pFunctionObject))
        return true;
    CObjectNumberGuard const functionNumber(this, pFunctionObject);
    // Create takes an array of one-output functions as one function of as many outputs.
    std::unique_ptr<CFunction> const pFunction(Given(pFunctionObject) ? CFunction::Create(pFunctionObject) : nullptr);
    bool const bGood = pFunction && pFunction->GetInputCount() == nInputs;
    int const nOutputs = pFunction ? pFunction->GetOutputCount() : 0;
    // The function has to deliver one value per colour component. A type 2 shading in a space of
    // four components needs one input and four outputs, from a single function or from an array of
    // four functions with one output each.
    if (!bGood || nOutputs != ComponentsOf(pSpace)) {
        ReportError(CValidatorErrors::Create(c_errFunction, eIssuePdf));
        return true;
    }
    // The parts of the function are examined only once it fits the shading; a mismatch gives the
    // one error above and nothing more.
    OnFunction(pFunctionObject);
    return true;
}

// Validates a function, or an array of functions, and descends into its elements. OnShading has
// already matched inputs and outputs against the colour space, so this looks only at the inner
// consistency.
bool CValidator::OnFunction(CObjectPtr const& pObject)
{
    // The depth limit bounds the recursion even when a stitching function leads back to itself. An
    // array takes up one level as well, and whatever lies beyond the limit is passed over without
    // a report.
    if (!Given(pObject) || m_nFunctionDepth >= c_nMaxFunctionDepth)
        return true;
    CRestore<int> const depth(m_nFunctionDepth, m_nFunctionDepth + 1);
    CObjectNumberGuard const number(this, pObject);
    if (pObject->IsArray()) {
        int const n = pObject->GetSize();
        int nFirstInputs = -1;
        for (int i = 0; i < n; ++i) {
            CObjectPtr const pElement = pObject->GetAt(i);
            std::unique_ptr<CFunction> const pFunction(Given(pElement) ? CFunction::Create(pElement) : nullptr);
            bool bGood = pFunction && pFunction->GetOutputCount() == 1;
            // The first element sets the input count for the rest, even if it is rejected for its
            // outputs. With inputs of 1, 1 and 2 the third element is reported. If the first
            // cannot be created the count stays -1, which no later element matches.
            if (i == 0 && pFunction)
                nFirstInputs = pFunction->GetInputCount();
            else if (bGood)
                bGood = pFunction->GetInputCount() == nFirstInputs;
            if (!bGood) {
                CObjectNumberGuard const elementNumber(this, pElement);
                ReportError(CValidatorErrors::Create(c_errFunction, eIssuePdf));
            } else {
                // Only elements that passed are descended into, so a bad one gives a single error.
                OnFunction(pElement);
            }
        }
        return true;
    }
    ValidateDictionary(&g_function_common, pObject, eIssuePdf);
    // Domain holds a pair of limits for each input, so m is the number of inputs. [0 1 0 1] gives
    // 2, and a type 0 function then needs 2 entries in Size and, if present, 4 in Encode.
    int const m = LengthOf(pObject->GetEntry("Domain")) / 2;
    CObjectPtr const pType = pObject->GetEntry("FunctionType");
    // The default is -1 because 0 is a valid type: a missing FunctionType must not pass for a
    // sampled function.
    int const nType = Given(pType) ? IntegerOf(pType, -1) : -1;
    switch (nType) {
    case 0: {
        ValidateDictionary(&g_function_type0, pObject, eIssuePdf);
        ValidateArraySize(pObject->GetEntry("Size"), "Size", m);
        CObjectPtr const pEncode = pObject->GetEntry("Encode");
        // Encode is optional for a sampled function, so its size is checked only when it is there.
        // A stitching function requires it, and type 3 below checks it without this test.
        if (Given(pEncode))
            ValidateArraySize(pEncode, "Encode", 2 * m);
        break;
    }
    case 2:
        ValidateDictionary(&g_function_type2, pObject, eIssuePdf);
        break;
    case 3: {
        ValidateDictionary(&g_function_type3, pObject, eIssuePdf);
        CObjectPtr const pFunctions = pObject->GetEntry("Functions");
        int const k = LengthOf(pFunctions);
        // Bounds holds the limits between neighbouring functions, and Encode a pair for each
        // function. Three functions need 2 bounds and 6 encode values.
        ValidateArraySize(pObject->GetEntry("Bounds"), "Bounds", k - 1);
        ValidateArraySize(pObject->GetEntry("Encode"), "Encode", 2 * k);
        for (int i = 0; i < k; ++i) {
            CObjectPtr const pElement = pFunctions->GetAt(i);
            std::unique_ptr<CFunction> const pFunction(Given(pElement) ? CFunction::Create(pElement) : nullptr);
            // A stitching function has a single input and passes it on to one of its parts, so
            // each part has to take exactly one input too.
            if (!pFunction || pFunction->GetInputCount() != 1) {
                CObjectNumberGuard const elementNumber(this, pElement);
                ReportError(CValidatorErrors::Create(c_errFunction, eIssuePdf));
            } else {
                OnFunction(pElement);
            }
        }
        break;
    }
    case 4:
        ValidateDictionary(&g_function_type4, pObject, eIssuePdf);
        break;
    // An unknown type is reported with the value found, or -1 if there was none, and only the
    // table common to all functions has been applied to it.
    default: {
        RUV::CContextError* const pError = CValidatorErrors::Create(c_errWrongValue, eIssuePdf, "key", "FunctionType");
        pError->GetProperties().Add("v1", nType);
        pError->GetProperties().Add("v2", "0, 2, 3 or 4");
        ReportError(pError);
        break;
    }
    }
    return true;
}

} // namespace PDF
