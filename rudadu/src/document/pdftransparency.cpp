/*
 * Decides whether a page uses transparency and stops at the first sign of it. The check starts
 * with the page's resources and goes on to its annotations; resources lead to graphics states,
 * images and forms, and a form leads back to its own resources. A scope object guards this
 * recursion against cycles and deep nesting, and a map keeps the answers for numbered forms, so
 * that a form used again need not be walked again. True means transparent; an object that cannot
 * be entered counts as opaque.
 */
#include <rudadu/document/pdftransparency.h>

#include <rudadu/document/pdfpage.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace PDF {

namespace {

// Form answers are kept in the map as pointer values. Neither is 0, so a stored answer differs
// from a null lookup.
constexpr intptr_t c_nTransparent = 1;
constexpr intptr_t c_nOpaque = 2;
// Forms and resources nested deeper than this are taken as opaque.
constexpr int c_nMaxNesting = 64;
// Counts forms and resource dictionaries together, per thread. A form and its resources take one
// level each, so a chain of nested forms reaches 64 after about 32 of them.
thread_local int t_nNesting = 0;

// A value that is not a number reads 0, as a missing alpha would not.
bool BelowOne(CObjectPtr const& pValue)
{
    if (!RUV::IsObjectAddress(pValue.get()))
        return false;
    return (pValue->IsNumber() ? pValue->GetRealValue() : 0.0) < 1.0;
}

// An array passes only with exactly one element that is itself normal; [Normal Multiply] does not
// pass.
bool IsNormalBlend(CObjectPtr const& pBlend)
{
    if (pBlend->IsArray()) {
        if (pBlend->GetSize() != 1)
            return false;
        return IsNormalBlend(pBlend->GetAt(0));
    }
    return pBlend->NameIs("Normal") || pBlend->NameIs("Compatible");
}

// Locks an object for the check (keeping it loaded), counts the nesting and tells
// whether it is being checked already further up.
class CCheckScope {
public:
    explicit CCheckScope(CObjectPtr const& pObject) : m_pObject(pObject)
    {
        // A lock found on the object is read as a check in progress. This ends cycles: a form
        // whose resources name the form itself is not entered a second time.
        m_bEntered = !pObject->IsLocked() && t_nNesting < c_nMaxNesting;
        if (t_nNesting >= c_nMaxNesting)
            RUV_LOG_ERROR("Forms and resources are nested deeper than {:d} levels; the rest is taken as opaque.",
                          c_nMaxNesting);
        if (m_bEntered) {
            ++t_nNesting;
            m_bLocked = m_pObject->Lock();
        }
    }
    ~CCheckScope()
    {
        // Undoes only what the constructor did: an object that was not entered was never counted,
        // and a lock that was not obtained must not be given back.
        if (m_bEntered) {
            --t_nNesting;
            if (m_bLocked)
                m_pObject->Unlock();
        }
    }
    // A copy would lower the count and unlock a second time.
    CCheckScope(CCheckScope const&) = delete;
    CCheckScope& operator=(CCheckScope const&) = delete;
    bool Entered() const noexcept { return m_bEntered; }

private:
    CObjectPtr m_pObject;
    bool m_bEntered = false;
    bool m_bLocked = false;
};

} // namespace

bool CTransparencyTest::CheckPage(CObjectPtr const& pPage)
{
    if (CheckResources(CPage::GetAttribute(pPage, "Resources")))
        return true;
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    int const nAnnots = pAnnots->GetSize();
    for (int i = 0; i < nAnnots; ++i) {
        CObjectPtr const pAnnot = pAnnots->GetAt(i);
        CObjectPtr const pNormal = pAnnot->GetEntry("AP")->GetEntry("N");
        CObjectPtr pForm;
        // The normal appearance is either a stream or a dictionary of streams by state. AS picks
        // the state; V is asked only when AS leads to no entry.
        if (pNormal->IsStream()) {
            pForm = pNormal;
        } else if (pNormal->IsDictionary()) {
            CObjectPtr const pState = pAnnot->GetEntry("AS");
            if (pState->IsName() && RUV::IsObjectAddress(pNormal->GetEntry(pState->GetName()).get()))
                pForm = pNormal->GetEntry(pState->GetName());
            if (!RUV::IsObjectAddress(pForm.get())) {
                CObjectPtr const pValue = pAnnot->GetEntry("V");
                if (pValue->IsName() && RUV::IsObjectAddress(pNormal->GetEntry(pValue->GetName()).get()))
                    pForm = pNormal->GetEntry(pValue->GetName());
            }
        }
        // Once an appearance is found it alone decides, and the subtype and CA of the annotation
        // are not consulted.
        if (RUV::IsObjectAddress(pForm.get())) {
            if (CheckFormXObject(pForm))
                return true;
            continue;
        }
        CObjectPtr const pSubtype = pAnnot->GetEntry("Subtype");
        // Without an appearance, a highlight counts whatever its CA says, the four kinds below
        // count only with a CA under 1, and other subtypes do not count.
        if (pSubtype->NameIs("Highlight"))
            return true;
        if (pSubtype->NameIs("Text") || pSubtype->NameIs("FreeText") || pSubtype->NameIs("Underline") ||
            pSubtype->NameIs("StrikeOut")) {
            if (BelowOne(pAnnot->GetEntry("CA")))
                return true;
        }
    }
    return false;
}

bool CTransparencyTest::CheckResources(CObjectPtr const& pResources)
{
    if (!pResources->IsDictionary())
        return false;
    CCheckScope const scope(pResources);
    if (!scope.Entered())
        return false;

    CObjectPtr const pStates = pResources->GetEntry("ExtGState");
    for (int i = pStates->GetBegin(); i != pStates->GetEnd(); i = pStates->GetNext(i)) {
        CObjectPtr const pState = pStates->GetValue(i);
        if (BelowOne(pState->GetEntry("ca")) || BelowOne(pState->GetEntry("CA")))
            return true;
        CObjectPtr const pBlend = pState->GetEntry("BM");
        // A state without BM does not change the blend mode, so its absence is no sign.
        if (RUV::IsObjectAddress(pBlend.get()) && !IsNormalBlend(pBlend))
            return true;
        // A soft mask switched off by the name None is not a dictionary and passes.
        if (pState->GetEntry("SMask")->IsDictionary())
            return true;
    }
    CObjectPtr const pXObjects = pResources->GetEntry("XObject");
    for (int i = pXObjects->GetBegin(); i != pXObjects->GetEnd(); i = pXObjects->GetNext(i)) {
        CObjectPtr const pXObject = pXObjects->GetValue(i);
        CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
        if (pSubtype->NameIs("Form")) {
            if (CheckFormXObject(pXObject))
                return true;
        } else if (pSubtype->NameIs("Image")) {
            if (CheckImageXObject(pXObject))
                return true;
        }
    }
    return false;
}

bool CTransparencyTest::CheckFormXObject(CObjectPtr const& pForm)
{
    if (!pForm->IsStream())
        return false;
    CCheckScope const scope(pForm);
    if (!scope.Entered())
        return false;
    // A form without a positive object number has no key for the map and is walked each time it is
    // met.
    int const nObjNumber = pForm->GetObjNumber();
    if (nObjNumber > 0) {
        auto const nKnown = reinterpret_cast<intptr_t>(m_mapForms.GetEntry(&nObjNumber, sizeof nObjNumber));
        if (nKnown == c_nTransparent || nKnown == c_nOpaque)
            return nKnown == c_nTransparent;
    }
    bool const bTransparent = CheckResources(pForm->GetEntry("Resources"));
    if (nObjNumber > 0)
        m_mapForms.AddEntry(&nObjNumber, sizeof nObjNumber,
                            reinterpret_cast<void*>(bTransparent ? c_nTransparent : c_nOpaque));
    return bTransparent;
}

bool CTransparencyTest::CheckImageXObject(CObjectPtr const& pImage)
{
    CObjectPtr const pMask = pImage->GetEntry("SMask");
    if (pMask->IsStream()) {
        CObjectPtr const pBits = pMask->GetEntry("BitsPerComponent");
        int const nBits = pBits->IsInteger() ? pBits->GetIntegerValue() : 0;
        // A 1-bit mask can only show or hide. A depth that is missing or not an integer reads 0
        // and so counts as transparent, as do 2, 4 and 16.
        if (nBits != 1 && nBits != 8)
            return true;
        if (nBits == 8) {
            CByteStreamPtr const pData = pMask->GetDecodedStream();
            if (RUV::IsObjectAddress(pData.get())) {
                unsigned char buffer[8192];
                for (;;) {
                    int64_t const nRead = pData->Read2(buffer, sizeof buffer);
                    if (nRead <= 0)
                        break;
                    // An 8-bit mask holding just 0 and 255 works like a 1-bit mask, while a single
                    // 128 is enough for transparency. A mask without decoded data falls through to
                    // the filter test.
                    for (int64_t k = 0; k < nRead; ++k)
                        if (buffer[k] != 0 && buffer[k] != 255)
                            return true;
                }
            }
        }
    }
    // Filter may be one name or an array of names, so both forms are searched. JPEG 2000 data can
    // carry its own alpha, which a nonzero SMaskInData announces.
    CObjectPtr const pFilter = pImage->GetEntry("Filter");
    bool bJPX = pFilter->NameIs("JPXDecode");
    for (int i = 0; !bJPX && pFilter->IsArray() && i < pFilter->GetSize(); ++i)
        bJPX = pFilter->GetAt(i)->NameIs("JPXDecode");
    if (bJPX) {
        CObjectPtr const pInData = pImage->GetEntry("SMaskInData");
        return pInData->IsInteger() && pInData->GetIntegerValue() != 0;
    }
    return false;
}

bool CTransparencyTest::CheckFont(CObjectPtr const&)
{
    return false;
}

} // namespace PDF
