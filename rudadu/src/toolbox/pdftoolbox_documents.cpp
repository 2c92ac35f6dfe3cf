// Toolbox input and output documents: what the toolbox adds to the split/merge documents.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {
namespace TBX {

namespace {

// The object-stream category of what the toolbox makes (9: kept out of object streams).
constexpr TObjStmCategory c_nCategory = eObjStmCategoryNone;

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

} // namespace

// --- Input documents ---------------------------------------------------------------------

CInputDocument::CInputDocument(RUV::CErrorContextPlug* pPlug)
    : PDF::CSplMrgInputDocument(pPlug), m_textHelperCache(pPlug)
{
    // Subsets keep the space glyph of fonts that map a code of non-zero width to U+0020.
    m_bKeepSpaceGlyph = true;
}

CInputDocument::~CInputDocument() = default;

bool CInputDocument::Close()
{
    return PDF::CSplMrgInputDocument::Close();
}

// --- Output documents --------------------------------------------------------------------

COutputDocument::COutputDocument(RUV::CErrorContextPlug* pPlug, bool bDeferAnnotationStore)
    : PDF::CSplMrgOutputDocument(pPlug),
      m_baseCompliance(),
      m_bDeferAnnotationStore(bDeferAnnotationStore),
      m_textHelperCache(pPlug)
{
    m_bKeepSpaceGlyph = true;
}

COutputDocument::~COutputDocument()
{
    // The copiers refer to this document's resources: they go first.
    m_elementCopiers.clear();
}

bool COutputDocument::Close()
{
    m_elementCopiers.clear();
    // A shared group dictionary never upgraded is still locked and unwritten; the forms
    // refer to it, so it is written (empty) rather than left dangling.
    if (IsSet(m_delayedGroup)) {
        if (m_delayedGroup->IsLocked())
            m_delayedGroup->Unlock();
        if (IsOpen())
            m_delayedGroup->Store(true);
        m_delayedGroup = nullptr;
    }
    return PDF::CSplMrgOutputDocument::Close();
}

CPage* COutputDocument::CreatePage(PDF::CRect const& mediaBox)
{
    RUV::CObjectPtr<DOC::IPage> const pPage = AppendNewPage(mediaBox);
    RUV::CObjectPtr<PDF::Edit::CContent> const pContent(new PDF::Edit::CContent(pPage.get()));
    auto* const pResult = new CPage(pContent.get(), this, 0);
    return pResult;
}

CGroup* COutputDocument::CreateGroup(PDF::CRect const& bbox, bool bTransparency, bool bAllowPaintWithInteractive)
{
    PDF::CFile* const pFile = GetFile();
    CObjectPtr const pForm = pFile ? pFile->CreateObject(0, 0, c_nCategory) : CObjectPtr();
    if (IsSet(pForm)) {
        // Loaded and open while the group's content is produced.
        pForm->Lock();
        pForm->SetValueObject(CObjectPtr(new CDictionaryObject()));
        pForm->AddEntry("Subtype", CObjectPtr(new CNameObject("Form")));
        // As given: a rectangle upside down stays so.
        PDF::CRect box;
        box = static_cast<RUV::CRect const&>(bbox);
        pForm->AddEntry("BBox", static_cast<CObjectPtr>(box));
        if (bTransparency) {
            CObjectPtr const pGroup(new CDictionaryObject());
            pGroup->AddEntry("S", CObjectPtr(new CNameObject("Transparency")));
            pForm->AddEntry("Group", pGroup);
        } else {
            // Shared until its transparency is decided.
            if (!IsSet(m_delayedGroup)) {
                CObjectPtr const pShared = pFile->CreateObject(0, 0, c_nCategory);
                if (IsSet(pShared)) {
                    pShared->Lock();
                    pShared->SetValueObject(CObjectPtr(new CDictionaryObject()));
                    m_delayedGroup = pShared;
                }
            }
            if (IsSet(m_delayedGroup))
                pForm->AddEntry("Group", m_delayedGroup);
        }
    }
    RUV::CObjectPtr<PDFDOC::CForm> const pWrapper(new PDFDOC::CForm(pForm, this));
    return new CGroup(pWrapper, 0, -1, -1, bAllowPaintWithInteractive);
}

PDF::Edit::CCopier* COutputDocument::GetElementCopier(PDFDOC::CDocument* pInput)
{
    if (!RUV::IsObjectAddress(pInput))
        return nullptr;
    auto& pCopier = m_elementCopiers[pInput];
    if (!pCopier)
        pCopier = std::make_unique<PDF::Edit::CCopier>(
            GetErrorContextPlug().get(), static_cast<DOC::IResourceContainer*>(pInput),
            static_cast<DOC::IResourceContainer*>(this));
    return pCopier.get();
}

} // namespace TBX
} // namespace PDF
