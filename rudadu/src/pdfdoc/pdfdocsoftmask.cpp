// Soft masks of the format-neutral layer: the wrapper, its lookup in the soft-mask caches
// (by object number for an indirect mask, by digest for a direct one; one wrapper per
// state and matrix) and the document's factory of new soft masks.
#include <rudadu/pdfdoc/pdfdocsoftmask.h>

#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobjecthasher.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "pdfdoc/pdfdocowned.h"
#include "pdfdocinterp/pdfdoclog.h"

namespace PDFDOC {

namespace {

// What a mask without a group answers as a context-dependent resource.
CGraphicsState const& NoState()
{
    // A static object, because GetInitialGraphicsState returns a reference that has to outlive the
    // call.
    static CGraphicsState const s_state;
    return s_state;
}

} // namespace

// The transfer function may be null, which means the mask has none, and the accessors also cope
// with a null group. The matrix is kept in the wrapper alone and has no entry in the mask's
// dictionary.
CSoftMask::CSoftMask(PDF::CObjectPtr const& pMask, RUV::CTransformMatrix const& matrix, CForm* pGroup,
                     CFunction* pTransfer)
    : m_pMask(pMask), m_Matrix(matrix), m_pGroup(pGroup), m_pTransfer(pTransfer)
{
}

CSoftMask::~CSoftMask() = default;

RUV::CObjectPtr<DOC::ITransparencyGroup> CSoftMask::OnGetGroup()
{
    return RUV::CObjectPtr<DOC::ITransparencyGroup>(m_pGroup.get());
}

RUV::CObjectPtr<DOC::IFunction> CSoftMask::OnGetTransferFunction()
{
    return RUV::CObjectPtr<DOC::IFunction>(m_pTransfer.get());
}

// The comparison is exact, including case. Whatever is neither of the two names is logged and
// treated as Alpha, so callers always get a usable subtype.
DOC::ISoftMask::TSubtype CSoftMask::OnGetSubtype() const
{
    PDF::CObjectPtr const pSubtype = RUV::IsObjectAddress(m_pMask.get()) ? m_pMask->GetEntry("S") : PDF::CObjectPtr();
    char const* const szName = pSubtype->IsName() ? pSubtype->GetName() : nullptr;
    // A string_view must not be built from a null pointer, so a literal takes its place when there
    // is no name.
    std::string_view const name(szName ? szName : "");
    if (name == "Alpha")
        return eAlpha;
    if (name == "Luminosity")
        return eLuminosity;
    PDFDOC_LOG_ERROR("invalid soft mask subtype {}", name);
    return eAlpha;
}

// The array's own length gives the component count, unlike a shading's background, which follows
// its colour space. An empty array succeeds with a count of 0. On false the colour is unchanged.
bool CSoftMask::OnGetBackdropColor(DOC::CColor& color) const
{
    if (!RUV::IsObjectAddress(m_pMask.get()))
        return false;
    PDF::CObjectPtr const pBackdrop = m_pMask->GetEntry("BC");
    if (!pBackdrop->IsArray())
        return false;
    int const nCount = pBackdrop->GetSize();
    // A colour holds no more components: a longer backdrop is no colour this layer can
    // hand out.
    if (nCount > DOC::CColor::c_nMaxComponents) {
        PDFDOC_LOG_ERROR("The backdrop colour has {:d} components, more than {:d}", nCount,
                         DOC::CColor::c_nMaxComponents);
        return false;
    }
    color.m_nCount = nCount;
    for (int i = 0; i < nCount; ++i)
        color.m_aComponents[i] = pBackdrop->GetAt(i)->GetRealValue();
    return true;
}

void CSoftMask::OnSetBackdropColor(DOC::CColor const& color)
{
    if (!RUV::IsObjectAddress(m_pMask.get()))
        return;
    PDF::CObjectPtr const pArray(new PDF::CArrayObject());
    // The clamp keeps the loop within the component array. A negative count gives 0 and writes an
    // empty array.
    int const nCount = std::clamp<int>(color.m_nCount, 0, DOC::CColor::c_nMaxComponents);
    for (int i = 0; i < nCount; ++i)
        pArray->Add(PDF::CObjectPtr(new PDF::CRealObject(color.m_aComponents[i])));
    m_pMask->AddEntry("BC", pArray);
}

void CSoftMask::OnFinalize()
{
    if (RUV::IsObjectAddress(m_pMask.get()))
        m_pMask->Store(true);
}

// The mask depends on the graphics state through its group, so the group answers this and the
// three questions below. Without a group the dependency is 0, meaning no parameters.
TParams CSoftMask::GetContextDependency() const
{
    return m_pGroup ? m_pGroup->GetContextDependency() : 0;
}

CGraphicsState const& CSoftMask::GetInitialGraphicsState() const
{
    return m_pGroup ? m_pGroup->GetInitialGraphicsState() : NoState();
}

bool CSoftMask::GetKnockoutDependency() const
{
    return m_pGroup && m_pGroup->GetKnockoutDependency();
}

bool CSoftMask::GetParentKnockout() const
{
    return m_pGroup && m_pGroup->GetParentKnockout();
}

// ---------------------------------------------------------------------------------------
// The soft-mask caches

RUV::CObjectPtr<DOC::ISoftMask> CResources::CreateSoftMask(PDF::CObjectPtr const& pMask,
                                                           RUV::CTransformMatrix const& matrix, CDocument* pDocument,
                                                           PDF::CObjectPtr const& pResources,
                                                           CGraphicsState const& state, RUV::IErrorContext* pContext)
{
    // A soft mask entry may also be a name, such as None in PDF, which means no mask. That gives
    // an empty result without a report.
    if (!pMask->IsDictionary())
        return {};
    // The matrix is not part of the cache key. One mask used under two matrices therefore has two
    // wrappers in the same array, and this test tells them apart.
    auto accept = [&matrix](CSoftMask const& mask) { return MatricesMatch(mask.GetMatrix(), matrix); };
    // Runs only when the cache has no match. An empty result means the mask cannot be made, and
    // nothing is then added to the array.
    auto create = [&]() -> RUV::CObjectPtr<CSoftMask> {
        PDF::CObjectPtr const pGroupObject = pMask->GetEntry("G");
        if (!pGroupObject->IsStream())
            return {};
        RUV::CObjectPtr<CForm> const pGroup =
            CreateForm(pGroupObject, pDocument, pResources, state, false, pContext);
        // A form that is no transparency group stays in the form cache all the same.
        if (!RUV::IsObjectAddress(pGroup.get()) || !pGroup->IsTransparencyGroup())
            return {};
        // Stays empty without a TR entry and also when the function cannot be made. Neither stops
        // the mask, which is then created without a transfer function.
        RUV::CObjectPtr<CFunction> pTransfer;
        PDF::CObjectPtr const pTransferObject = pMask->GetEntry("TR");
        // The function factory reports an entry that is no function (the name Identity).
        if (RUV::IsObjectAddress(pTransferObject.get()))
            pTransfer = CreateFunction(pTransferObject, pContext);
        return RUV::CObjectPtr<CSoftMask>(new CSoftMask(pMask, matrix, pGroup.get(), pTransfer.get()));
    };
    // The wrapper answers the context-dependent questions as its group; the cache asks
    // it through that face.
    auto find = [&](RUV::CBasicMap& cache, void const* pKey, unsigned long nKeyLength) {
        // The array is entered before the wrapper exists and stays, empty, if creation fails. A
        // failure is thus not remembered, and the next request tries again. Creating the group may
        // fill other caches meanwhile, which does not move this array.
        RUV::CIObjectArray& wrappers = GetContextArray(cache, pKey, nKeyLength);
        for (int i = 0; i < wrappers.size(); ++i) {
            auto* const pWrapper = RUV::ObjectCast<CSoftMask*>(wrappers.GetAt(i));
            // The first false switches the knockout rule off, so the second is not looked at:
            // masks are told apart by state and matrix only.
            if (pWrapper && MatchesContext(pWrapper->AsContextDependentResource(), state, false, false) &&
                accept(*pWrapper))
                return RUV::CObjectPtr<DOC::ISoftMask>(pWrapper);
        }
        RUV::CObjectPtr<CSoftMask> const pNew = create();
        if (!RUV::IsObjectAddress(pNew.get()))
            return RUV::CObjectPtr<DOC::ISoftMask>();
        wrappers.Add(static_cast<RUV::CObject*>(pNew.get()));
        return RUV::CObjectPtr<DOC::ISoftMask>(pNew.get());
    };
    // A direct object has the number 0 and no identity of its own, so its content has to serve as
    // the key. Two equal direct masks share a digest and can share a wrapper, while equal indirect
    // masks with different numbers do not.
    int32_t const nNumber = pMask->GetObjNumber();
    if (nNumber != 0)
        return find(m_SoftMasksByNumber, &nNumber, sizeof nNumber);
    PDF::CObjectHasher hasher;
    char const* const szDigest = hasher.Hash(pMask);
    // The added 1 takes the terminating zero into the key. Lookup and insertion both use this
    // length through GetContextArray.
    return find(m_SoftMasksByDigest, szDigest, static_cast<unsigned long>(std::strlen(szDigest) + 1));
}

// ---------------------------------------------------------------------------------------
// New soft masks

RUV::CObjectPtr<DOC::ISoftMask> CDocument::OnCreateSoftMask(RUV::CTransformMatrix const& matrix,
                                                            DOC::ITransparencyGroup* pGroup,
                                                            DOC::ISoftMask::TSubtype iSubtype,
                                                            DOC::IFunction* pTransfer)
{
    // Only wrappers of this layer have objects to reference, and only objects of this
    // file (or direct ones) can be referenced.
    PDF::CFile* const pFile = GetFile();
    // An object number has meaning only within its own file, so a reference to an object of
    // another file would point to something else here. A direct object carries no such number and
    // passes.
    auto own = [pFile](PDF::CObjectPtr const& pObject) {
        return RUV::IsObjectAddress(pObject.get()) && (!pObject->IsReference() || pObject->GetFile() == pFile);
    };
    // The address is checked first because dynamic_cast needs a real object. A group of another
    // implementation turns into null and is refused below.
    auto* const pForm = RUV::IsObjectAddress(pGroup) ? dynamic_cast<CForm*>(pGroup) : nullptr;
    if (!pForm || !own(pForm->GetFormObject())) {
        PDFDOC_LOG_ERROR("The soft-mask group is none of this document's forms");
        return {};
    }
    // No transfer function is a valid request and leaves this null. One that is given but not this
    // document's refuses the whole call rather than being dropped.
    CFunction* pFunction = nullptr;
    if (RUV::IsObjectAddress(pTransfer)) {
        pFunction = OwnFunction(*this, pTransfer);
        if (!pFunction) {
            PDFDOC_LOG_ERROR("The transfer function is none of this document's functions");
            return {};
        }
    }
    // The new object is made after the checks on group and function, so a refused call leaves no
    // unused object in the file.
    PDF::CObjectPtr const pObject = pFile ? pFile->CreateObject(0, 0, PDF::eObjStmCategoryNone) : PDF::CObjectPtr();
    if (!RUV::IsObjectAddress(pObject.get()))
        return {};
    pObject->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Mask")));
    pObject->AddEntry("G", pForm->GetFormObject());
    // Any value other than eLuminosity is written as Alpha, the same fallback that OnGetSubtype
    // uses when reading.
    pObject->AddEntry("S", PDF::CObjectPtr(new PDF::CNameObject(iSubtype == DOC::ISoftMask::eLuminosity
                                                                     ? "Luminosity"
                                                                     : "Alpha")));
    if (pFunction)
        pObject->AddEntry("TR", pFunction->GetObject());
    // The wrapper does not enter the soft-mask caches, so a later CreateSoftMask for this object
    // builds its own. The matrix is not written to the file either and must be supplied again
    // there.
    return RUV::CObjectPtr<DOC::ISoftMask>(new CSoftMask(pObject, matrix, pForm, pFunction));
}

} // namespace PDFDOC
