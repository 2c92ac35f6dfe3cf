// Patterns of the format-neutral layer: the wrappers, their lookup in the pattern caches
// (a tiling pattern per calling context, a shading pattern once per object) and the
// document's factories of new tiling and shading patterns.
#include <rudadu/pdfdoc/pdfdocpattern.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocform.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvstream.h>

#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

// Wraps PDF pattern objects for the format-neutral layer and builds new ones. For a pattern met in
// content, CResources::CreatePattern reads the pattern type and takes the wrapper from the cache
// for that type, or creates it there. The document's factories instead write a new pattern object
// into their own file and wrap it directly. A tiling wrapper also owns its cell's content and
// resources, and it carries the graphics state the cell starts with and a mask of the parameters
// its result depends on. A shading pattern mainly ties its object to a shading wrapper.
PDF::CDocument* PdfDocument(CDocument* pDocument) noexcept
{
    return pDocument ? static_cast<PDF::CDocument*>(pDocument) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Every pattern

CPattern::CPattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument)
    : m_pPattern(pPattern), m_pDocument(pDocument)
{
}

CPattern::~CPattern() = default;

RUV::CTransformMatrix CPattern::OnGetMatrix() const
{
    if (!HasObject())
        return RUV::CTransformMatrix();
    return PDF::CTransformMatrix(m_pPattern->GetEntry("Matrix"));
}

void CPattern::OnFinalize()
{
    if (HasObject())
        m_pPattern->Store(true);
}

// ---------------------------------------------------------------------------------------
// Tiling patterns

CTilingPattern::CTilingPattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument, CGraphicsState const& state)
    : CPattern(pPattern, pDocument),
      m_InitialState(state),
      m_Dependency(CGraphicsState::eAll),
      m_bDependencyKnown(false)
{
    // The cell records every parameter it reads before setting it; it starts as a
    // transparency group does, and an uncoloured cell takes its colour from its user.
    m_InitialState.m_nSet = 0;
    // Parameters that get a fixed start value here cannot depend on the caller any more, so the
    // same mask is taken out of the dependency set. State and mask have to change together.
    m_InitialState.Initialize(PdfDocument(pDocument), CForm::c_nGroupResetMask);
    m_Dependency &= ~CForm::c_nGroupResetMask;
    // IsColored reads the pattern object, which the base class constructor has stored by now.
    if (!IsColored()) {
        m_InitialState.Initialize(PdfDocument(pDocument), c_nUncolouredResetMask);
        m_Dependency &= ~c_nUncolouredResetMask;
    }
}

CTilingPattern::~CTilingPattern() = default;

// Only the integer 2 makes a pattern uncoloured. A missing entry, another type or another number
// counts as coloured, as does a wrapper without an object.
bool CTilingPattern::IsColored() const
{
    if (!HasObject())
        return true;
    PDF::CObjectPtr const pPaintType = m_pPattern->GetEntry("PaintType");
    return !(pPaintType->IsInteger() && pPaintType->GetIntegerValue() == 2);
}

// The enumerators carry the numbers of the TilingType entry, so the value is cast directly, and
// OnCreateTilingPattern writes it back the same way. A number outside the range is logged and
// answered with constant spacing.
DOC::ITilingPattern::TType CTilingPattern::GetTilingType() const
{
    int const iType = HasObject() ? m_pPattern->GetEntry("TilingType")->GetIntegerValue() : 0;
    if (iType >= eConstantSpacing && iType <= eFasterTiling)
        return static_cast<TType>(iType);
    PDFDOC_LOG_ERROR("invalid tiling type {:d}", iType);
    return eConstantSpacing;
}

void CTilingPattern::GetBoundingBox(RUV::CRect& rect) const
{
    // Cleared first, so that a missing object or a BBox that is not an array gives a default
    // rectangle and not the caller's old one.
    rect = RUV::CRect();
    if (!HasObject())
        return;
    PDF::CObjectPtr const pBox = m_pPattern->GetEntry("BBox");
    if (pBox->IsArray())
        rect = PDF::CRect(pBox);
}

void CTilingPattern::GetStepSize(RUV::CSize& step) const
{
    step = RUV::CSize();
    if (!HasObject())
        return;
    // PDF allows negative steps; they are passed on with their sign.
    step.width = m_pPattern->GetEntry("XStep")->GetRealValue();
    step.height = m_pPattern->GetEntry("YStep")->GetRealValue();
}

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> CTilingPattern::GetStream()
{
    if (!HasObject())
        return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>();
    return m_pPattern->GetDecodedStream();
}

// Unlike a page, a pattern inherits nothing: without a Resources dictionary of its own the result
// stays empty unless bCreate is set. The dictionary found or made is kept for later calls.
PDF::CResources& CTilingPattern::GetResources(bool bCreate)
{
    if (RUV::IsObjectAddress(m_Resources.get()) || !HasObject())
        return m_Resources;
    PDF::CObjectPtr const pOwn = m_pPattern->GetEntry("Resources");
    if (pOwn->IsDictionary()) {
        m_Resources = pOwn;
    } else if (bCreate) {
        PDF::CObjectPtr const pNew(new PDF::CDictionaryObject);
        // The new dictionary is linked into the pattern at once, so resources added through the
        // returned wrapper end up in the pattern object.
        m_pPattern->AddEntry("Resources", pNew);
        m_Resources = pNew;
    }
    return m_Resources;
}

bool CTilingPattern::SetContent(RUV::IBasicStream<unsigned char>* pStream)
{
    if (!HasObject())
        return true;
    m_pPattern->Encode(pStream, "FlateDecode", PDF::CObjectPtr::Null);
    if (m_pPattern->IsLocked())
        m_pPattern->Unlock();
    m_pPattern->Store(true);
    return true;
}

// Replaces the constructor's estimate as a whole; the new mask is not combined with the old one.
void CTilingPattern::SetContextDependency(TParams params)
{
    m_Dependency = params;
    m_bDependencyKnown = true;
}

// Before SetContextDependency has been called, the answer is the constructor's mask: every
// parameter except those the cell resets. Too large a mask only keeps apart contexts that could
// have shared a cell, while too small a one would let contexts share a cell that looks different
// in each.
TParams CTilingPattern::GetContextDependency() const
{
    if (!m_bDependencyKnown)
        PDFDOC_LOG_INFO("Context dependency of tiling pattern ({:d} 0 obj) is requested but not yet determined. "
                        "Using conservative approximation.",
                        HasObject() ? m_pPattern->GetObjNumber() : 0);
    return m_Dependency;
}

void CTilingPattern::OnFinalize()
{
    PDFDOC_LOG_ERROR("TODO: Pattern::Finalize");
}

RUV::CObjectPtr<DOC::IResourceContainer> CTilingPattern::OnGetResourceContainer()
{
    if (!m_pDocument)
        return RUV::CObjectPtr<DOC::IResourceContainer>();
    return RUV::CObjectPtr<DOC::IResourceContainer>(static_cast<DOC::IResourceContainer*>(m_pDocument));
}

// ---------------------------------------------------------------------------------------
// Shading patterns

CShadingPattern::CShadingPattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument, DOC::IShading* pShading)
    : CPattern(pPattern, pDocument), m_pShading(pShading)
{
}

CShadingPattern::~CShadingPattern() = default;

// ---------------------------------------------------------------------------------------
// The pattern caches

RUV::CObjectPtr<DOC::IPattern> CResources::CreatePattern(PDF::CObjectPtr const& pPattern, CDocument* pDocument,
                                                         CGraphicsState const& state, RUV::IErrorContext* pContext)
{
    if (!RUV::IsObjectAddress(pPattern.get()))
        return {};
    int const iPatternType = pPattern->GetEntry("PatternType")->GetIntegerValue();
    if (iPatternType == 1) {
        // Stricter than IsColored, which takes everything but 2 as coloured: another paint type is
        // refused here, before a wrapper is made for it.
        int const iPaintType = pPattern->GetEntry("PaintType")->GetIntegerValue();
        if (iPaintType != 1 && iPaintType != 2) {
            PDFDOC_LOG_ERROR("Unknown tiling pattern paint type {:d}", iPaintType);
            return {};
        }
        // The key is the object's address, so sizeof gives the size of a pointer. Two patterns
        // with equal entries but separate objects stay separate.
        PDF::CObject* const pKey = pPattern.get();
        // A tiling pattern does not depend on its parent's knockout flag.
        RUV::CObjectPtr<CTilingPattern> const pTiling = FindOrCreateInContext<CTilingPattern>(
            m_TilingPatterns, &pKey, sizeof pKey, state, false, false, [](CTilingPattern const&) { return true; },
            [&]() { return RUV::CObjectPtr<CTilingPattern>(new CTilingPattern(pPattern, pDocument, state)); });
        return RUV::CObjectPtr<DOC::IPattern>(pTiling.get());
    }
    if (iPatternType == 2) {
        // No graphics state takes part here: the wrapper is built from the pattern object,
        // document and shading alone, so the object is enough as key.
        RUV::CObjectPtr<CShadingPattern> const pShadingPattern = FindOrCreate(
            m_ShadingPatterns, pPattern.get(), [&]() -> RUV::CObjectPtr<CShadingPattern> {
            // Runs only when the cache has no wrapper yet. The shading goes through its own
            // factory, and if that yields nothing there is no pattern either.
            RUV::CObjectPtr<CShading> const pShading = CreateShading(pPattern->GetEntry("Shading"), pDocument, pContext);
            if (!RUV::IsObjectAddress(pShading.get()))
                return {};
            return RUV::CObjectPtr<CShadingPattern>(new CShadingPattern(pPattern, pDocument, pShading.get()));
        });
        return RUV::CObjectPtr<DOC::IPattern>(pShadingPattern.get());
    }
    PDFDOC_LOG_ERROR("Unknown pattern type {:d}", iPatternType);
    return {};
}

// ---------------------------------------------------------------------------------------
// New patterns

RUV::CObjectPtr<DOC::ITilingPattern> CDocument::OnCreateTilingPattern(bool bColored, DOC::ITilingPattern::TType iType,
                                                                      RUV::CRect const& bbox,
                                                                      RUV::CTransformMatrix const& matrix,
                                                                      RUV::CSize const& step)
{
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pObject = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    pObject->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Pattern")));
    pObject->AddEntry("PatternType", PDF::CObjectPtr(new PDF::CIntegerObject(1)));
    // Has to be in place before the wrapper is built at the end, because its constructor asks
    // IsColored. With bColored false, 2 is written, IsColored answers false, and the colour
    // parameters are reset in the initial state.
    pObject->AddEntry("PaintType", PDF::CObjectPtr(new PDF::CIntegerObject(bColored ? 1 : 2)));
    pObject->AddEntry("TilingType", PDF::CObjectPtr(new PDF::CIntegerObject(static_cast<int>(iType))));
    PDF::CRect box;
    box = bbox;
    pObject->AddEntry("BBox", static_cast<PDF::CObjectPtr>(box));
    // Identity is the default for a missing Matrix entry, so it is not written.
    if (!matrix.IsIdentity())
        pObject->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(PDF::CTransformMatrix(matrix)));
    pObject->AddEntry("XStep", PDF::CObjectPtr(new PDF::CRealObject(step.width)));
    pObject->AddEntry("YStep", PDF::CObjectPtr(new PDF::CRealObject(step.height)));
    // A stream before any content is generated.
    RUV::CObjectPtr<RUV::CMemoryStream> const pSpace(new RUV::CMemoryStream(" ", 1));
    // One space, stored without a filter, makes the object a stream; SetContent later replaces it
    // with the Flate-encoded content.
    pObject->Encode(pSpace.get(), nullptr, PDF::CObjectPtr::Null);
    // A new pattern has no calling content yet, so it starts from a fresh state of this document.
    CGraphicsState const initial(static_cast<PDF::CDocument*>(this));
    return RUV::CObjectPtr<DOC::ITilingPattern>(new CTilingPattern(pObject, this, initial));
}

RUV::CObjectPtr<DOC::IShadingPattern> CDocument::OnCreateShadingPattern(DOC::IShading* pShading,
                                                                        RUV::CTransformMatrix const& matrix)
{
    // Only a shading of this layer has a dictionary to reference, and only one of this
    // file (or a direct one) can be referenced from it.
    auto* const pWrapper = RUV::IsObjectAddress(pShading) ? dynamic_cast<CShading*>(pShading) : nullptr;
    // An argument that is null or comes from another implementation ends up as an empty object
    // here, so the one test below covers both.
    PDF::CObjectPtr const pShadingObject = pWrapper ? pWrapper->GetObject() : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pShadingObject.get())) {
        PDFDOC_LOG_ERROR("The shading is none of this document's shadings");
        return {};
    }
    // A reference is valid only within its own file. A direct shading is written out as part of
    // the pattern's dictionary, so its file does not matter.
    if (pShadingObject->IsReference() && pShadingObject->GetFile() != GetFile()) {
        PDFDOC_LOG_ERROR("The shading belongs to another document");
        return {};
    }
    // Created only after both checks, so a refused shading leaves no unused object in the file.
    PDF::CFile* const pFile = GetFile();
    PDF::CObjectPtr const pObject = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    pObject->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Pattern")));
    pObject->AddEntry("PatternType", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    if (!matrix.IsIdentity())
        pObject->AddEntry("Matrix", static_cast<PDF::CObjectPtr>(PDF::CTransformMatrix(matrix)));
    pObject->AddEntry("Shading", pShadingObject);
    // The wrapper keeps the caller's shading object, so the pattern need not build a second one
    // from the dictionary.
    return RUV::CObjectPtr<DOC::IShadingPattern>(new CShadingPattern(pObject, this, pWrapper));
}

} // namespace PDFDOC
