/*
 * Reads, holds and writes the borders of annotations: the plain array form in CAnnotBorder, the
 * dictionary form in CAnnotBorderStyle, and the cloud effect in CAnnotBorderEffect. The first two
 * share width and dashes through CBaseAnnotBorder, whose setters report changes to the owning
 * annotation. Load fills the members from a PDF object, and the conversion to CObjectPtr builds a
 * new one. The annotation asks IsDefault before storing and writes no border entry for a default
 * one.
 */
#include <rudadu/document/pdfannotborder.h>
#include <rudadu/document/pdfannotation.h>

#include <duzuru/core/ruvlog.h>

#include <cmath>
#include <cstring>

namespace PDF {

// Indexed by TPDFAnnotBorderStyle for reading and for writing, so the order must match its
// enumerators.
char const* const g_aszPDFAnnotBorderStyle[5] = {"S", "D", "B", "I", "U"};

namespace {

double NumberOf(CObjectPtr const& pValue)
{
    // Anything that is not a number reads as 0. A caller that must tell the two apart, such as
    // CAnnotBorder::Load, has to test IsNumber itself.
    return pValue->IsNumber() ? pValue->GetRealValue() : 0.0;
}

} // namespace

CBaseAnnotBorder::~CBaseAnnotBorder() = default;

bool CBaseAnnotBorder::IsDefault() const
{
    // These are the values a border gets when loaded from an empty pointer, so leaving out the
    // entry loses nothing.
    return m_dWidth == 1.0 && m_nDashCount == 0;
}

void CBaseAnnotBorder::SetDashPattern(double const* pValues, unsigned long nCount)
{
    // No values means a solid line.
    if (nCount == 0 || !pValues) {
        m_nDashCount = 0;
    } else {
        bool bAny = false;
        for (unsigned long i = 0; i < nCount; ++i)
            bAny = bAny || pValues[i] > 0; // NaN compares false
        // One positive value is enough: 3, 0 is kept, whereas 0, 0 becomes a solid line.
        if (bAny) {
            // The loaders keep the first 16 as well.
            unsigned long const nKept = nCount < c_nMaxDashes ? nCount : c_nMaxDashes;
            for (unsigned long i = 0; i < nKept; ++i)
                m_aDashes[i] = pValues[i];
            m_nDashCount = static_cast<int32_t>(nKept);
        } else {
            m_nDashCount = 0;
            RUV_LOG_INFO("Dashpattern inserted is invalid (contains only zero values - Converting to solid line.");
        }
    }
    SetModified();
}

void CBaseAnnotBorder::SetWidth(double dWidth)
{
    m_dWidth = dWidth;
    SetModified();
}

void CBaseAnnotBorder::SetModified(bool bModified)
{
    // A border without an owner changes silently. That is its condition after the annotation's
    // destructor has let go of it.
    if (bModified && m_pAnnotation)
        m_pAnnotation->MarkChanged();
}

CAnnotBorder::CAnnotBorder(CAnnotation* pAnnotation, CObjectPtr& pObject) : CBaseAnnotBorder(pAnnotation)
{
    // A dash list that Load rejects leaves a border of width 0 without dashes, not the default of
    // width 1.
    if (!Load(pObject)) {
        m_dWidth = 0;
        m_nDashCount = 0;
    }
}

CAnnotBorder::~CAnnotBorder() = default;

bool CAnnotBorder::Load(CObjectPtr const& pObject)
{
    m_nDashCount = 0;
    if (!RUV::IsObjectAddress(pObject.get())) {
        m_dWidth = 1;
        return true;
    }
    int const nSize = pObject->GetSize();
    // The width is the third element: 0, 0, 2 gives 2, and an array of two elements gives 1.
    m_dWidth = nSize > 2 ? NumberOf(pObject->GetAt(2)) : 1.0;
    // Dashes are read only from an array of exactly four elements, the last being the dash list.
    if (nSize == 4) {
        CObjectPtr const pDashes = pObject->GetAt(3);
        int nCount = pDashes->GetSize();
        if (nCount > c_nMaxDashes)
            nCount = c_nMaxDashes;
        // Set before the values are checked; when one of them fails, the constructor puts the
        // count back to 0.
        m_nDashCount = nCount;
        for (int i = 0; i < nCount; ++i) {
            CObjectPtr const pValue = pDashes->GetAt(i);
            double const d = NumberOf(pValue);
            // Written as a negated comparison so that NaN is refused along with zero and negative
            // values.
            if (!pValue->IsNumber() || !(d > 0))
                return false;
            m_aDashes[i] = d;
        }
    }
    return true;
}

CAnnotBorder::operator CObjectPtr() const
{
    CObjectPtr const pArray(new CArrayObject());
    pArray->Add(CObjectPtr(new CRealObject(0.0)));
    pArray->Add(CObjectPtr(new CRealObject(0.0)));
    pArray->Add(CObjectPtr(new CRealObject(m_dWidth)));
    // The fourth element appears only with dashes, which fits the way Load tells the two forms
    // apart by size.
    if (m_nDashCount > 0) {
        CObjectPtr const pDashes(new CArrayObject());
        for (int i = 0; i < m_nDashCount; ++i)
            pDashes->Add(CObjectPtr(new CRealObject(m_aDashes[i])));
        pArray->Add(pDashes);
    }
    return pArray;
}

CAnnotBorderStyle::CAnnotBorderStyle(CAnnotation* pAnnotation, CObjectPtr& pObject) : CBaseAnnotBorder(pAnnotation)
{
    if (!Load(pObject)) {
        m_dWidth = 0;
        m_nDashCount = 0;
        m_style = eBorderSolid;
    }
}

CAnnotBorderStyle::~CAnnotBorderStyle() = default;

bool CAnnotBorderStyle::Load(CObjectPtr const& pObject)
{
    m_nDashCount = 0;
    // Without a dictionary, all members get their defaults: width 1, solid, no dashes.
    bool const bDictionary = RUV::IsObjectAddress(pObject.get()) && pObject->IsDictionary();
    CObjectPtr const pWidth = bDictionary ? pObject->GetEntry("W") : CObjectPtr();
    // A missing W gives 1, whereas a W that is not a number gives 0.
    m_dWidth = RUV::IsObjectAddress(pWidth.get()) ? NumberOf(pWidth) : 1.0;
    m_style = eBorderSolid;
    if (bDictionary) {
        CObjectPtr const pStyle = pObject->GetEntry("S");
        if (pStyle->IsName())
            for (int i = 0; i < 5; ++i)
                if (std::strcmp(pStyle->GetName(), g_aszPDFAnnotBorderStyle[i]) == 0) {
                    // A name outside the table leaves the style solid, as set above.
                    m_style = static_cast<TPDFAnnotBorderStyle>(i);
                    break;
                }
    }
    CObjectPtr const pDashes = bDictionary ? pObject->GetEntry("D") : CObjectPtr();
    // A D entry is taken whatever the style. A dashed border without one gets a single dash of 3,
    // the PDF default, which the conversion below leaves out again.
    if (RUV::IsObjectAddress(pDashes.get())) {
        int nCount = pDashes->IsArray() ? pDashes->GetSize() : 0;
        if (nCount > c_nMaxDashes)
            nCount = c_nMaxDashes;
        m_nDashCount = nCount;
        for (int i = 0; i < nCount; ++i)
            m_aDashes[i] = NumberOf(pDashes->GetAt(i));
    } else if (m_style == eBorderDashed) {
        m_aDashes[0] = 3;
        m_nDashCount = 1;
    }
    return true;
}

CAnnotBorderStyle::operator CObjectPtr() const
{
    CObjectPtr const pDictionary(new CDictionaryObject());
    // Values that Load would assume anyway are left out. A dashed border of width 1 with the
    // single dash 3 is written with S alone and reads back the same.
    if (m_dWidth != 1.0)
        pDictionary->AddEntry("W", CObjectPtr(new CRealObject(m_dWidth)));
    int const nStyle = static_cast<int>(m_style);
    if (nStyle != eBorderSolid && nStyle >= 0 && nStyle < 5)
        pDictionary->AddEntry("S", CObjectPtr(new CNameObject(g_aszPDFAnnotBorderStyle[nStyle])));
    bool const bDefaultDash = m_nDashCount == 1 && m_aDashes[0] == 3.0;
    if (m_style == eBorderDashed && !bDefaultDash && m_nDashCount > 0) {
        CObjectPtr const pDashes(new CArrayObject());
        for (int i = 0; i < m_nDashCount; ++i)
            pDashes->Add(CObjectPtr(new CRealObject(m_aDashes[i])));
        pDictionary->AddEntry("D", pDashes);
    }
    return pDictionary;
}

bool CAnnotBorderStyle::IsDefault() const
{
    // Width 1 without dashes is not enough here: a beveled border of that width still has to be
    // stored.
    return CBaseAnnotBorder::IsDefault() && m_style == eBorderSolid;
}

void CAnnotBorderStyle::SetDashPattern(double const* pValues, unsigned long nCount)
{
    CBaseAnnotBorder::SetDashPattern(pValues, nCount);
    // Runs after the base class, which may turn the pattern into a solid line: 0, 0 leaves the
    // count at 0, and the style follows it.
    m_style = m_nDashCount > 0 ? eBorderDashed : eBorderSolid;
    SetModified();
}

void CAnnotBorderStyle::SetBorderStyle(TPDFAnnotBorderStyle style)
{
    // The dashes stay as they are. A dashed style without dashes is written without D and gets the
    // single dash 3 when loaded.
    m_style = style;
    SetModified();
}

// An intensity outside 0 to 2 becomes 0 and is not clamped: 3 gives 0, not 2. NaN fails both
// comparisons and ends as 0 too.
CAnnotBorderEffect::CAnnotBorderEffect(BorderEffect effect, double dIntensity) noexcept
    : m_effect(effect), m_dIntensity(dIntensity >= 0 && dIntensity <= 2 ? dIntensity : 0)
{
}

CAnnotBorderEffect::CAnnotBorderEffect(CObjectPtr const& pObject)
{
    Load(pObject);
}

bool CAnnotBorderEffect::Load(CObjectPtr const& pObject)
{
    // Reset first, so each early return below leaves no effect behind.
    m_effect = eNone;
    if (!RUV::IsObjectAddress(pObject.get()) || !pObject->IsDictionary())
        return false;
    CObjectPtr const pEffect = pObject->GetEntry("S");
    if (!pEffect->IsName())
        return false;
    m_effect = std::strcmp(pEffect->GetName(), "C") == 0 ? eCloudy : eNone;
    CObjectPtr const pIntensity = pObject->GetEntry("I");
    if (!RUV::IsObjectAddress(pIntensity.get()))
        return true;
    if (!pIntensity->IsNumber())
        return false;
    double const d = pIntensity->GetRealValue();
    // An intensity out of range, or NaN, is replaced by 0 and still counts as loaded, unlike one
    // that is not a number.
    if (!(d >= 0 && d <= 2)) {
        m_dIntensity = 0;
        RUV_LOG_INFO("Intensity of cloud pattern was outside specified range between 0  to 2");
        return true;
    }
    m_dIntensity = d;
    return true;
}

CObjectPtr CAnnotBorderEffect::Store() const
{
    CObjectPtr const pDictionary(new CDictionaryObject());
    // Both entries are written even without an effect; "S" then reads back as eNone.
    pDictionary->AddEntry("S", CObjectPtr(new CNameObject(m_effect == eCloudy ? "C" : "S")));
    pDictionary->AddEntry("I", CObjectPtr(new CRealObject(m_dIntensity)));
    return pDictionary;
}

} // namespace PDF
