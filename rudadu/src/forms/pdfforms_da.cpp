// Default appearances: one "DA" held as text or as the graphics state the annotation
// area's DA parser makes of it, converted only when asked; the effective "DA" of a field
// up the tree, the form's default "DA" and "DR", giving a field its own "DA", and the
// font size of text fields.
#include <rudadu/forms/pdfforms.h>

#include <rudadu/annotation/pdfapgenerator.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/content/pdfcontentstate.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstream.h>

#include <vector>

namespace PDF {

namespace {

// The form's default when it has none of its own: the standard Helvetica at automatic
// size, black.
constexpr char c_szRootDA[] = "/Helv 0 Tf 0 g";

// The dictionary under the key, added empty when the entry is missing or no dictionary.
CObjectPtr EnsureDictionary(PDF::CObject* pParent, char const* szKey)
{
    CObjectPtr pEntry = pParent->GetEntry(szKey);
    if (!pEntry->IsDictionary()) {
        pEntry = CObjectPtr(new CDictionaryObject());
        pParent->AddEntry(szKey, pEntry);
    }
    return pEntry;
}

// The catalog's "AcroForm" dictionary, null without one.
CObjectPtr AcroFormOf(CDocument* pDocument)
{
    if (!pDocument)
        return CObjectPtr();
    CObjectPtr const pForm = pDocument->GetCatalog()->GetEntry("AcroForm");
    return pForm->IsDictionary() ? pForm : CObjectPtr();
}

} // namespace

// --- CDefaultAppearance ------------------------------------------------------------------

CDefaultAppearance::CDefaultAppearance(CString const& da, CDocument* pDocument)
    : m_pText(std::make_unique<CString>(da)), m_pDocument(pDocument)
{
}

CDefaultAppearance::~CDefaultAppearance() = default;

void CDefaultAppearance::DAtoGS()
{
    if (m_pGS)
        return;
    if (m_pText && m_pText->GetLength() > 0) {
        // Whatever state the parser reached counts, whether or not the text parsed.
        CDAParser parser(m_pDocument, *m_pText);
        parser.Parse();
        m_pGS = std::make_unique<CGraphicsState>(parser.GetGraphicsState());
    } else {
        m_pGS = std::make_unique<CGraphicsState>(m_pDocument);
    }
    m_pText.reset();
}

void CDefaultAppearance::GStoDA()
{
    if (m_pText)
        return;
    std::unique_ptr<CGraphicsState> const pGS = std::move(m_pGS);
    m_pText = std::make_unique<CString>();
    if (!pGS)
        return;

    // The form's resources name the font; the root's own "DA" made sure of them when it
    // was made, so it does not ask itself again.
    CObjectPtr pResources;
    if (!m_bOfRoot && m_pDocument)
        if (CFormFieldRoot* const pRoot = m_pDocument->GetFormFields(true))
            pRoot->GetDA();
    if (CObjectPtr const pForm = AcroFormOf(m_pDocument))
        pResources = EnsureDictionary(pForm.get(), "DR");
    if (!pResources)
        pResources = CObjectPtr(new CDictionaryObject());

    RUV::CObjectPtr<RUV::CMemoryStream> const pStream(new RUV::CMemoryStream(8192, 0));
    {
        CContentGeneratorEx writer(m_pDocument, pResources, pStream.get());
        writer.SetFont(pGS->m_pFont);
        writer.SetFontSize(pGS->m_dFontSize);
        writer.SetFillColorSpace(pGS->m_pFillColorSpace);
        writer.SetStrokeColorSpace(pGS->m_pStrokeColorSpace);
        writer.SetFillColor(pGS->m_fillColor, pGS->m_fillPattern);
        writer.SetStrokeColor(pGS->m_strokeColor, pGS->m_strokePattern);
        writer.UpdateGS(false, false);
        writer.EndStream();
    }

    // One line: every line feed the writer ends an operator with becomes a space.
    uint64_t const nLength = pStream->GetLength();
    if (nLength == 0)
        return;
    std::vector<unsigned char> bytes(static_cast<size_t>(nLength));
    pStream->Seek(0);
    uint64_t const nRead = pStream->Read(bytes.data(), nLength);
    bytes.resize(static_cast<size_t>(nRead));
    for (unsigned char& c : bytes)
        if (c == '\n')
            c = ' ';
    m_pText->Copy(bytes.data(), static_cast<unsigned long>(bytes.size()));
}

double CDefaultAppearance::GetFontSize()
{
    DAtoGS();
    return m_pGS->m_dFontSize;
}

void CDefaultAppearance::SetFontSize(double dSize)
{
    DAtoGS();
    if (!m_pGS->m_pFont && m_pDocument)
        if (CFont* const pFont = m_pDocument->GetDefaultFont()) {
            m_pGS->m_pFont = pFont;
            m_pGS->m_bCIDFont = pFont->IsCID();
            m_pGS->m_dFontScale = pFont->GetScale();
        }
    m_pGS->m_dFontSize = dSize;
}

CString const& CDefaultAppearance::GetDA()
{
    GStoDA();
    return *m_pText;
}

// --- The effective DA of fields ------------------------------------------------------------

CString CFormField::GetDA()
{
    if (m_pDA)
        return m_pDA->GetDA();
    if (m_pParent)
        return m_pParent->GetDA();
    // Outside any tree (a fresh copy): an own, empty one.
    m_pDA = std::make_unique<CDefaultAppearance>(CString(), m_pDocument);
    return m_pDA->GetDA();
}

void CFormField::SetDA(CString const& da)
{
    if (!m_pDA && m_pParent && m_pParent->GetDA() == da)
        return;
    m_pDA = std::make_unique<CDefaultAppearance>(da, m_pDocument);
    SetModified();
}

void CFormField::SetDefaultAppearance(std::unique_ptr<CDefaultAppearance> pDA)
{
    m_pDA = std::move(pDA);
}

CString CFormFieldRoot::GetDA()
{
    if (!m_pRootDA) {
        CObjectPtr const pForm = GetObject() && GetObject()->IsDictionary() ? CObjectPtr(GetObject()) : CObjectPtr();
        // A form's own "DA" is the default its fields inherit: it is kept. Only a form
        // without one gets Helvetica at automatic size.
        CObjectPtr const pOwn = pForm ? pForm->GetEntry("DA") : CObjectPtr();
        CString da(c_szRootDA);
        if (pOwn->IsString() && pOwn->GetStringValue().GetLength() > 0)
            da = pOwn->GetStringValue();
        else if (pForm)
            pForm->AddEntry("DA", CObjectPtr(new CStringObject(da)));
        m_pRootDA = std::make_unique<CDefaultAppearance>(da, m_pDocument);
        m_pRootDA->m_bOfRoot = true;
        if (pForm) {
            CObjectPtr const pResources = EnsureDictionary(pForm.get(), "DR");
            CObjectPtr const pFonts = EnsureDictionary(pResources.get(), "Font");
            if (pFonts->GetIndex("Helv") < 0 && m_pDocument)
                if (CFont* const pFont = m_pDocument->GetDefaultFont())
                    pFonts->AddEntry("Helv", static_cast<CObjectPtr const&>(*pFont));
        }
    }
    return m_pRootDA->GetDA();
}

CObjectPtr CFormFieldRoot::GetDR()
{
    GetDA();
    PDF::CObject* const pForm = GetObject();
    if (!pForm || !pForm->IsDictionary())
        return CObjectPtr();
    return pForm->GetEntry("DR");
}

// --- Font size of text fields ------------------------------------------------------------

double CTextField::GetFontSize()
{
    // An inherited "DA" is not consulted.
    if (!m_pDA)
        return 0;
    return m_pDA->GetFontSize();
}

bool CTextField::SetFontSize(double dSize)
{
    if (dSize < 0)
        return false;
    if (!m_pDA) {
        if (dSize == 0)
            return true;
        m_pDA = std::make_unique<CDefaultAppearance>(CString(), m_pDocument);
    }
    m_pDA->SetFontSize(dSize);
    SetModified();
    SetNeedsAppearanceCreation();
    return true;
}

} // namespace PDF
