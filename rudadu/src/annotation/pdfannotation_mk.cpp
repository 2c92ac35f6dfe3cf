/*
 * Holds the caption, rotation, text position, icon and two colours of a widget's appearance
 * dictionary, and moves them between members and PDF entries. Load reads them from an existing
 * dictionary, replacing unusable rotations with a default. Store writes them back, creating the
 * dictionary first if there is none. The colour setters raise m_bModified, which Store tests to
 * decide whether an existing dictionary needs writing.
 */
#include <rudadu/annotation/pdfwidget.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>

namespace PDF {

CAppearanceCharacts::CAppearanceCharacts() = default;

CAppearanceCharacts::~CAppearanceCharacts()
{
    // Both back links are dropped only while they still point at this object, so a link that has
    // since been given to another owner survives.
    if (!RUV::IsObjectAddress(m_pObject))
        return;
    if (m_pObject->GetUserData() == this)
        m_pObject->SetUserData(nullptr);
    int const nObjNumber = m_pObject->GetObjNumber();
    if (m_pMappedDocument && nObjNumber > 0 && m_pMappedDocument->GetSemanticObject(nObjNumber) == this)
        m_pMappedDocument->RemoveObjectMapping(nObjNumber);
}

bool CAppearanceCharacts::Load(PDF::CObject* pObject)
{
    if (!CSemanticObject::Load(pObject) || !RUV::IsObjectAddress(m_pObject) || !m_pObject->IsDictionary())
        return false;
    CObjectPtr const pDictionary(m_pObject);
    m_caption = CTextString(pDictionary->GetEntry("CA")->GetStringValue());
    // A remainder, not steps of 360: a huge value from the file ends at once.
    CObjectPtr const pRotation = pDictionary->GetEntry("R");
    int32_t nRotation = pRotation->IsNumber() ? pRotation->GetIntegerValue() : 0;
    // The second addition brings negative angles into 0 to 359: -90 becomes 270 and 450 becomes
    // 90. An angle that is no quarter turn, such as 45, then falls back to 0.
    nRotation = ((nRotation % 360) + 360) % 360;
    m_nRotation = nRotation % 90 == 0 ? nRotation : 0;
    CObjectPtr const pPosition = pDictionary->GetEntry("TP");
    m_nTextPosition = pPosition->IsNumber() ? pPosition->GetIntegerValue() : 0;
    m_pIcon = pDictionary->GetEntry("I");
    // Only the component counts of a device colour space make a colour.
    auto const readColor = [](CObjectPtr const& pArray, CColor& color) {
        if (!pArray->IsArray())
            return;
        // An array of any other length leaves the member as it was.
        int const nSize = pArray->GetSize();
        if (nSize == 1 || nSize == 3 || nSize == 4)
            color = CColor(pArray);
    };
    readColor(pDictionary->GetEntry("BG"), m_backgroundColor);
    readColor(pDictionary->GetEntry("BC"), m_borderColor);
    return true;
}

PDF::CObject* CAppearanceCharacts::Store(CDocument* pDocument)
{
    if (!RUV::IsObjectAddress(m_pObject)) {
        if (!pDocument || !pDocument->GetFile())
            return nullptr;
        CObjectPtr const pDictionary =
            pDocument->GetFile()->CreateObject(0, 0, pDocument->GetObjStmCategory(CDocument::eKindResource));
        if (!RUV::IsObjectAddress(pDictionary.get()) || !pDictionary->SetValueObject(CObjectPtr(new CDictionaryObject())))
            return nullptr;
        // Only the base Load is called, to bind the new object; this class's own Load would
        // overwrite the members with the empty dictionary's values. The flag is saved around the
        // call so that binding cannot change it.
        bool const bModified = m_bModified;
        CSemanticObject::Load(pDictionary.get());
        m_bModified = bModified;
        m_pObject->SetUserData(this);
        // The document is remembered only once the mapping succeeded, since the destructor uses it
        // to remove that mapping.
        if (m_pObject->GetObjNumber() > 0 && pDocument->SetObjectMapping(m_pObject->GetObjNumber(), this))
            m_pMappedDocument = pDocument;
    } else if (!m_bModified) {
        return m_pObject;
    }
    PDF::CObject* const pDictionary = m_pObject;
    if (!m_caption.IsEmpty())
        pDictionary->AddEntry("CA", CObjectPtr(new CStringObject(m_caption)));
    if (m_nRotation != 0)
        pDictionary->AddEntry("R", CObjectPtr(new CIntegerObject(m_nRotation)));
    if (m_nTextPosition != 0)
        pDictionary->AddEntry("TP", CObjectPtr(new CIntegerObject(m_nTextPosition)));
    if (RUV::IsObjectAddress(m_pIcon.get()))
        pDictionary->AddEntry("I", m_pIcon);
    if (m_backgroundColor)
        pDictionary->AddEntry("BG", static_cast<CObjectPtr>(m_backgroundColor));
    if (m_borderColor)
        pDictionary->AddEntry("BC", static_cast<CObjectPtr>(m_borderColor));
    return pDictionary;
}

void CAppearanceCharacts::SetBackgroundColor(CColor const& color)
{
    // An equal colour leaves m_bModified alone, so Store can still return an existing dictionary
    // untouched.
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    m_bModified = true;
}

void CAppearanceCharacts::SetBorderColor(CColor const& color)
{
    if (color == m_borderColor)
        return;
    m_borderColor = color;
    m_bModified = true;
}

} // namespace PDF
