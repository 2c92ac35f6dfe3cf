// Graphics-state, transparency-group, soft-mask, pattern, shading, function and
// colorant rules.
//
// ExtGState dictionaries lose what the target forbids: for PDF/A-1 every transparency
// parameter (reported unless it was the neutral value), for PDF/A-2 and -3 flatness and
// overprint mode, for every target halftones, black generation, undercolour removal,
// transfer functions and the font; blend modes and near-neutral alphas are normalised
// for PDF/A-2 and -3. Tiling patterns get their bounding box within the number limits,
// stitching functions a Bounds array that fits their Functions, and DeviceN colorant
// dictionaries are keyed by the names their copied separation spaces carry; a
// transparency group keeps its CS only when that is a blending colour space. Shadings and
// patterns that no reader can paint are left out.
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/colour/pdffunction.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_evBlendModeRemoved = 0x06430901;
constexpr TPDFErrorCode c_evAlphaRemoved = 0x06430902;
constexpr TPDFErrorCode c_evSoftMaskRemoved = 0x06430903;
constexpr TPDFErrorCode c_evTransferRemoved = 0x06430207;
constexpr TPDFErrorCode c_evNumberClipped = 0x06430204;
constexpr TPDFErrorCode c_evCorrupt = 0x06430305;

// Functions stitched or listed deeper than this are not looked into (the validator does
// not follow them either).
constexpr int c_nMaxFunctionDepth = 32;

// Alpha values closer to opaque or transparent than half a step of 8 bits count as the
// neutral value.
constexpr double c_dNearOpaque = 254.5 / 255.0;
constexpr double c_dNearTransparent = 0.5 / 255.0;

bool IsNeutralBlend(CObjectPtr const& p)
{
    return p->NameIs("Normal") || p->NameIs("Compatible");
}

// Whether a BM value of PDF/A-1 input is opaque as it stands: Normal or Compatible, or
// an array that offers one of them.
bool IsOpaqueBlendMode(CObjectPtr const& pValue)
{
    if (pValue->IsName())
        return IsNeutralBlend(pValue);
    if (!pValue->IsArray())
        return false;
    int const n = pValue->GetSize();
    for (int i = 0; i < n; ++i)
        if (IsNeutralBlend(pValue->GetAt(i)))
            return true;
    return false;
}

bool IsIdentityTransferName(CObjectPtr const& p)
{
    return p->NameIs("Identity") || p->NameIs("Default");
}

// A transfer value that changes no colour: Identity or Default, or an array of them
// only. An empty array sets no transfer at all, so it is no identity either.
bool IsIdentityTransfer(CObjectPtr const& pValue)
{
    if (pValue->IsName())
        return IsIdentityTransferName(pValue);
    if (!pValue->IsArray())
        return false;
    int const n = pValue->GetSize();
    if (n == 0)
        return false;
    for (int i = 0; i < n; ++i)
        if (!IsIdentityTransferName(pValue->GetAt(i)))
            return false;
    return true;
}

bool IsStandardIntent(CObjectPtr const& p)
{
    for (char const* sz : {"RelativeColorimetric", "AbsoluteColorimetric", "Perceptual", "Saturation"})
        if (p->NameIs(sz))
            return true;
    return false;
}

// The blend mode of PDF/A-2 and -3: a name or an array of standard names, never empty.
CObjectPtr NormaliseBlendMode(CObjectPtr const& pValue)
{
    std::vector<char const*> modes;
    if (pValue->IsName()) {
        modes.push_back(pValue->GetName());
    } else {
        int const n = pValue->GetSize();
        modes.reserve(static_cast<size_t>(n > 0 ? n : 0));
        for (int i = 0; i < n; ++i) {
            CObjectPtr const pElement = pValue->GetAt(i);
            modes.push_back(pElement->IsName() ? pElement->GetName() : nullptr);
        }
    }
    // Last to first, as a reader tries them: unknown modes go, Compatible is Normal.
    std::vector<char const*> kept;
    for (size_t i = modes.size(); i-- > 0;) {
        char const* const sz = modes[i];
        if (!sz)
            continue;
        if (std::strcmp(sz, "Compatible") == 0) {
            kept.push_back("Normal");
            continue;
        }
        for (char const* szMode : CGraphicsState::m_szBM)
            if (std::strcmp(sz, szMode) == 0) {
                kept.push_back(szMode);
                break;
            }
    }
    if (kept.empty())
        return CObjectPtr(new CNameObject("Normal"));
    if (kept.size() == 1)
        return CObjectPtr(new CNameObject(kept[0]));
    CObjectPtr const pArray(new CArrayObject());
    for (size_t i = kept.size(); i-- > 0;)
        pArray->Add(CObjectPtr(new CNameObject(kept[i])));
    return pArray;
}

bool IsNull(CObjectPtr const& p)
{
    return !Present(p) || p->GetType() == CObject::eNull;
}

int IntegerEntry(CObjectPtr const& pDict, char const* szKey, int nDefault)
{
    CObjectPtr const p = pDict->GetEntry(szKey);
    if (IsNull(p) || !p->IsNumber())
        return nDefault;
    double const d = p->GetRealValue();
    return d > -2147483648.0 && d < 2147483648.0 ? static_cast<int>(d) : nDefault;
}

// Whether a function (a dictionary, stream or array of them) has a shape readers agree
// on all the way down: the elements of an array one output each and the inputs of the
// first, the parts of a stitching function one input each, and only known types.
bool IsUsableFunction(CObjectPtr const& pObject, int nDepth)
{
    if (IsNull(pObject) || nDepth >= c_nMaxFunctionDepth)
        return true;
    if (pObject->IsArray()) {
        int const n = pObject->GetSize();
        int nFirstInputs = -1;
        for (int i = 0; i < n; ++i) {
            CObjectPtr const pElement = pObject->GetAt(i);
            std::unique_ptr<CFunction> const pFunction(!IsNull(pElement) ? CFunction::Create(pElement) : nullptr);
            if (!pFunction || pFunction->GetOutputCount() != 1)
                return false;
            if (i == 0)
                nFirstInputs = pFunction->GetInputCount();
            else if (pFunction->GetInputCount() != nFirstInputs)
                return false;
            if (!IsUsableFunction(pElement, nDepth + 1))
                return false;
        }
        return true;
    }
    switch (IntegerEntry(pObject, "FunctionType", -1)) {
    case 0:
    case 2:
    case 4:
        return true;
    case 3: {
        CObjectPtr const pFunctions = pObject->GetEntry("Functions");
        int const k = pFunctions->IsArray() ? pFunctions->GetSize() : 0;
        for (int i = 0; i < k; ++i) {
            CObjectPtr const pElement = pFunctions->GetAt(i);
            std::unique_ptr<CFunction> const pFunction(!IsNull(pElement) ? CFunction::Create(pElement) : nullptr);
            if (!pFunction || pFunction->GetInputCount() != 1 || !IsUsableFunction(pElement, nDepth + 1))
                return false;
        }
        return true;
    }
    default:
        return false;
    }
}

// Why a shading cannot be painted, or null when it can: a type of 1 to 7, a colour space
// the document reads, and the function its type needs (two inputs for function-based
// shadings, one otherwise; required for types 1 to 3) with one output per component.
char const* ShadingFault(CDocument* pDocument, CObjectPtr const& pShading)
{
    if (!pShading->IsDictionary() && !pShading->IsStream())
        return "The shading is no dictionary; it was removed.";
    CObjectPtr const pSpaceObject = pShading->GetEntry("ColorSpace");
    // The document owns the space.
    CColorSpace* const pSpace =
        pDocument && !IsNull(pSpaceObject) ? CColorSpace::Create(pDocument, pSpaceObject) : nullptr;
    if (!pSpace)
        return "The color space of the shading is invalid; the shading was removed.";
    int const nType = IntegerEntry(pShading, "ShadingType", 0);
    if (nType < 1 || nType > 7)
        return "The shading type is unknown; the shading was removed.";
    CObjectPtr const pFunctionObject = pShading->GetEntry("Function");
    if (nType >= 4 && IsNull(pFunctionObject))
        return nullptr;
    // Create takes an array of one-output functions as one function of as many outputs.
    std::unique_ptr<CFunction> const pFunction(!IsNull(pFunctionObject) ? CFunction::Create(pFunctionObject)
                                                                        : nullptr);
    int const nComponents = static_cast<DOC::CColorSpace const*>(pSpace)->GetComponentsPerPixel();
    if (!pFunction || pFunction->GetInputCount() != (nType == 1 ? 2 : 1) ||
        pFunction->GetOutputCount() != nComponents || !IsUsableFunction(pFunctionObject, 0))
        return "The function of the shading is invalid; the shading was removed.";
    return nullptr;
}

} // namespace

bool CConverter::IsPaintableShadingOrPattern(CObjectPtr const& pObject, TKind kind)
{
    if (IsNull(pObject))
        return true;
    // Shared objects are judged once (a sampled function is read whole to be judged).
    int const nNumber = pObject->GetObjNumber();
    std::pair<void const*, long long> const key(pObject->GetFile(),
                                                2 * static_cast<long long>(nNumber) + (kind == g_aShading));
    auto const known = nNumber > 0 ? m_mapPaintFaults.find(key) : m_mapPaintFaults.end();
    char const* szFault = nullptr;
    if (known != m_mapPaintFaults.end()) {
        szFault = known->second;
    } else if (kind == g_aShading) {
        szFault = ShadingFault(GetInputDocument(), pObject);
    } else if (!pObject->IsDictionary() && !pObject->IsStream()) {
        szFault = "The pattern is no dictionary; it was removed.";
    } else {
        int const nType = IntegerEntry(pObject, "PatternType", 0);
        if (nType == 2) {
            CObjectPtr const pShading = pObject->GetEntry("Shading");
            szFault = IsNull(pShading) ? "The shading pattern has no shading; the pattern was removed."
                                       : ShadingFault(GetInputDocument(), pShading);
        } else if (nType != 1) {
            szFault = "The pattern type is unknown; the pattern was removed.";
        }
    }
    if (nNumber > 0 && known == m_mapPaintFaults.end())
        m_mapPaintFaults.emplace(key, szFault);
    if (!szFault)
        return true;
    RUV_LOG_WARN("{}", szFault);
    OnConversionEvent(CConversionEvents::eCorrupt, CConversionEvents::eUnspecified, c_evCorrupt, "error", szFault);
    return false;
}

bool CConverter::FilterExtGStateEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const& pValue)
{
    int const nPart = m_compliance.GetPDFAPart();
    auto transparencyEvent = [this](TPDFErrorCode code) {
        if (!m_bQuietTransparency)
            OnConversionEvent(CConversionEvents::eTransparency, CConversionEvents::eUnspecified, code);
    };
    if (nPart == 1) {
        if (Is(szKey, "BM")) {
            if (!IsOpaqueBlendMode(pValue))
                transparencyEvent(c_evBlendModeRemoved);
            return false;
        }
        if (Is(szKey, "CA") || Is(szKey, "ca")) {
            double const v = pValue->GetRealValue();
            if (!(v > c_dNearOpaque || v < c_dNearTransparent))
                transparencyEvent(c_evAlphaRemoved);
            return false;
        }
        if (Is(szKey, "SMask")) {
            if (!pValue->NameIs("None"))
                transparencyEvent(c_evSoftMaskRemoved);
            return false;
        }
    } else if (nPart >= 2) {
        if (Is(szKey, "FL") || Is(szKey, "OPM"))
            return false;
    }
    for (char const* sz : {"HT", "HTP", "BG", "BG2", "UCR", "UCR2", "Font"})
        if (Is(szKey, sz))
            return false;
    if (Is(szKey, "TR") || Is(szKey, "TR2")) {
        if (!IsIdentityTransfer(pValue))
            OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eUnspecified, c_evTransferRemoved);
        return false;
    }
    if (Is(szKey, "RI"))
        return IsStandardIntent(pValue);
    return true;
}

CConverter::TEntryRule CConverter::OnExtGStateEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const& pValue,
                                                    CObjectPtr& pReplacement)
{
    // What a content names as a graphics state is one, whatever type it says it has.
    if (Is(szKey, "Type") && !Resolved(pValue)->NameIs("ExtGState")) {
        pReplacement = CObjectPtr(new CNameObject("ExtGState"));
        return eEntryReplaced;
    }
    if (m_compliance.GetPDFAPart() < 2)
        return eEntryDefault;
    if (Is(szKey, "BM")) {
        if (!pValue->IsName() && !pValue->IsArray())
            return eEntryDefault;
        pReplacement = NormaliseBlendMode(pValue);
        return eEntryReplaced;
    }
    if ((Is(szKey, "CA") || Is(szKey, "ca")) && pValue->IsNumber()) {
        double const v = pValue->GetRealValue();
        if (v >= c_dNearOpaque) {
            pReplacement = CObjectPtr(new CIntegerObject(1));
            return eEntryReplaced;
        }
        if (v <= c_dNearTransparent) {
            pReplacement = CObjectPtr(new CIntegerObject(0));
            return eEntryReplaced;
        }
    }
    return eEntryDefault;
}

bool CConverter::FilterPatternEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const&)
{
    // The stream rules give the rewritten pattern content a resource dictionary of its
    // own.
    return !Is(szKey, "Resources");
}

CConverter::TEntryRule CConverter::OnPatternEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                                  CObjectPtr& pReplacement)
{
    if (!Is(szKey, "BBox") || !pValue->IsArray() || pValue->GetSize() < 4)
        return eEntryDefault;
    for (int i = 0; i < 4; ++i)
        if (!pValue->GetAt(i)->IsNumber())
            return eEntryDefault;
    double r[4];
    for (int i = 0; i < 4; ++i)
        r[i] = pValue->GetAt(i)->GetRealValue();

    bool bClipped = false;
    if (r[2] - r[0] > 2147483647.0 || r[3] - r[1] > 2147483647.0) {
        // Too wide to be brought within the limits by one coordinate: written back as read.
        bClipped = true;
    } else {
        bool const bPdfA1 = m_compliance.GetPDFAPart() == 1;
        double const dUpper = bPdfA1 ? 32767.00000001 : 2147483647.0;
        double const dLower = bPdfA1 ? -32767.00000001 : -2147483648.0;
        double const dUpperClamp = bPdfA1 ? 32767.0 : 2147483647.0;
        double const dLowerClamp = bPdfA1 ? -32767.0 : -2147483648.0;
        for (double& v : r) {
            if (v > dUpper) {
                v = dUpperClamp;
                bClipped = true;
                break;
            }
            if (v < dLower) {
                v = dLowerClamp;
                bClipped = true;
                break;
            }
        }
    }
    if (!bClipped)
        return eEntryDefault;
    OnConversionEvent(CConversionEvents::eVisualDiff, CConversionEvents::eNumberClipped, c_evNumberClipped);
    CObjectPtr const pBox(new CArrayObject());
    for (double v : r)
        pBox->Add(CObjectPtr(new CRealObject(v)));
    // The new box still passes the number rules, which hold the other coordinates.
    pReplacement = CopyEntry(copy.kind, szKey, pBox);
    return eEntryReplaced;
}

CObjectPtr CConverter::OnPostFunction(SDictionaryCopy&, CObjectPtr const& pResult)
{
    if (!Present(pResult) || !pResult->IsDictionary())
        return pResult;
    CObjectPtr const pType = pResult->GetEntry("FunctionType");
    if (!pType->IsInteger() || pType->GetIntegerValue() != 3)
        return pResult;
    CObjectPtr const pBounds = pResult->GetEntry("Bounds");
    if (!Present(pBounds))
        return pResult;
    CObjectPtr const pFunctions = pResult->GetEntry("Functions");
    int const k = pFunctions->IsArray() ? pFunctions->GetSize() : 0;
    // Without functions there is nothing to stitch, and no length Bounds could have.
    if (k == 0) {
        pResult->DeleteEntry("Bounds");
        return pResult;
    }
    int const b = pBounds->IsArray() ? pBounds->GetSize() : 0;
    if (b == k - 1 && pBounds->IsArray())
        return pResult;
    // A new direct array: the copied Bounds may be an object other values share.
    CObjectPtr const pNew(new CArrayObject());
    int const nKeep = b < k - 1 ? b : k - 1;
    for (int i = 0; i < nKeep; ++i)
        pNew->Add(pBounds->GetAt(i));
    double const dLast = b > 0 ? pBounds->GetAt(b - 1)->GetRealValue() : 0.0;
    for (int i = nKeep; i < k - 1; ++i)
        pNew->Add(CObjectPtr(new CRealObject(dLast)));
    pResult->AddEntry("Bounds", pNew);
    return pResult;
}

CObjectPtr CConverter::OnEarlyColorantsRule(SDictionaryCopy& copy, bool& bDone)
{
    bDone = true;
    CObjectPtr const pOutput(new CDictionaryObject());
    CObjectPtr const& pInput = copy.pInput;
    int const nEnd = pInput->GetEnd();
    for (int i = pInput->GetBegin(); i != nEnd;) {
        CObjectPtr const pValue = pInput->GetValue(i);
        int const nNext = pInput->GetNext(i);
        i = nNext > i ? nNext : nEnd;
        CObjectPtr pCopy;
        {
            RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aColorSpace);
            pCopy = OnTraverse(pValue);
        }
        // The key is the colorant the copied separation space names now: the array
        // rules may have given it a new name. A copy without alternate space and tint
        // transform (from a truncated array, which the array rules still name) is no
        // colorant definition and is left out.
        if (!pCopy->IsArray() || pCopy->GetSize() < 4)
            continue;
        CObjectPtr const pName = pCopy->GetAt(1);
        if (!pName->IsName())
            continue;
        SetCopiedEntry(pOutput, pName->GetName(), pCopy);
    }
    return pOutput;
}

CObjectPtr CConverter::OnPostTransparencyGroup(SDictionaryCopy&, CObjectPtr const& pResult)
{
    // Groups blend in a gray, RGB or CMYK space (device, calibrated, or an ICC profile
    // over one of the three device families); a Lab, Indexed, separation or pattern space
    // has no conforming form. Without CS the group blends in the space of what it is
    // drawn on, as any group without one.
    CObjectPtr const pCS = pResult->GetEntry("CS");
    CDocument* const pOutput = GetOutputDocument();
    if (!Present(pCS) || !pOutput)
        return pResult;
    CColorSpace* const pSpace = CColorSpace::Create(pOutput, pCS);
    auto isDevice = [](int nType) {
        return nType == DOC::CColorSpace::eDeviceGray || nType == DOC::CColorSpace::eDeviceRGB ||
               nType == DOC::CColorSpace::eDeviceCMYK;
    };
    int const nType = pSpace ? pSpace->GetType() : -1;
    bool bBlending = isDevice(nType) || nType == DOC::CColorSpace::eCalGray || nType == DOC::CColorSpace::eCalRGB;
    if (nType == DOC::CColorSpace::eICCBased) {
        CColorSpace* const pAlternate = pSpace->GetAlternate();
        bBlending = pAlternate && isDevice(pAlternate->GetType());
    }
    if (!bBlending) {
        RUV_LOG_ERROR("A transparency group's colour space is no blending colour space and is left out.");
        pResult->DeleteEntry("CS");
    }
    return pResult;
}

TKind CConverter::NarrowGroupAttrs(SDictionaryCopy&, CObjectPtr const& pValue, TKind child)
{
    // A transparency group's CS is a colour space and is copied as one.
    if (pValue->IsDictionary() && pValue->GetEntry("S")->NameIs("Transparency"))
        return g_aTransparencyGroup;
    return child;
}

} // namespace PDF
