// Whole-document copies: pages first, so that whatever refers to a page (annotations,
// destinations, the outline) meets the page's copy in the target's tree.
#include <rudadu/creator/pdfdocumentcopier.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// What a page takes from its ancestors when it has none of its own.
char const* const c_aszInherited[] = {"Resources", "MediaBox", "CropBox", "Rotate"};

bool IsSkippedPageKey(char const* szKey)
{
    return std::strcmp(szKey, "Type") == 0 || std::strcmp(szKey, "Parent") == 0;
}

// The page tree is the target's own; the rest of the catalog is copied.
bool IsSkippedCatalogKey(char const* szKey)
{
    return std::strcmp(szKey, "Type") == 0 || std::strcmp(szKey, "Pages") == 0;
}

using TEntries = std::vector<std::pair<std::string, CObjectPtr>>;

// The entries taken out first: a copy that reaches back to the dictionary (a catalog
// named from below it) lets the source drop its value while it is walked.
TEntries Entries(CObjectPtr const& pDictionary, bool (*pSkip)(char const*))
{
    TEntries entries;
    for (int i = pDictionary->GetBegin(); i != pDictionary->GetEnd(); i = pDictionary->GetNext(i)) {
        char const* const szKey = pDictionary->GetKey(i);
        if (szKey && !pSkip(szKey))
            entries.emplace_back(szKey, pDictionary->GetValue(i));
    }
    return entries;
}

} // namespace

template <class TCopier>
CDocumentCopierT<TCopier>::CDocumentCopierT(CDocument* pSource, CDocument* pTarget)
    : TCopier(pSource ? pSource->GetFile() : nullptr, pTarget ? pTarget->GetFile() : nullptr, eObjStmCategoryNone),
      m_pSource(pSource), m_pTarget(pTarget)
{
}

template <class TCopier> CDocumentCopierT<TCopier>::~CDocumentCopierT()
{
    Close();
}

template <class TCopier> bool CDocumentCopierT<TCopier>::Open(TByteStream* pStream, CTextString const& password)
{
    m_bOpened = false;
    if (!m_pSource || !m_pTarget || !RUV::IsObjectAddress(pStream))
        return false;
    if (!m_pSource->Open(pStream, password, false))
        return false;
    m_bOpened = m_pSource->IsOpen();
    return m_bOpened;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyTo(CByteStreamPtr const& pOutput)
{
    if (!m_bOpened || !RUV::IsObjectAddress(pOutput.get()))
        return false;
    if (!m_pTarget->Create(pOutput, CTextString(), CTextString(), -1, 0, nullptr, nullptr, CString(), false))
        return false;
    m_pTarget->SetCompliance(m_pSource->GetCompliance());
    if (!this->Init(m_pSource->GetFile(), m_pTarget->GetFile()))
        return false;
    bool const bCopied = CopyPages() && CopyCatalog() && OnCopied();
    // Closing writes the target; a failed copy still closes it, so nothing stays half open.
    bool const bClosed = m_pTarget->Close();
    return bCopied && bClosed;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyPages()
{
    int const nCount = m_pSource->GetPageCount();
    for (int n = 1; n <= nCount; ++n) {
        CPage source = m_pSource->GetPage(n);
        if (!RUV::IsObjectAddress(source.get()))
            return false;
        CPage target = m_pTarget->CreatePage(source);
        if (!RUV::IsObjectAddress(target.get()))
            return false;
        CObjectPtr const& pSource = source;
        TEntries entries = Entries(pSource, IsSkippedPageKey);
        for (char const* szKey : c_aszInherited) {
            if (pSource->GetIndex(szKey) >= 0)
                continue;
            CObjectPtr const pValue = source.GetAttribute(szKey);
            if (RUV::IsObjectAddress(pValue.get()))
                entries.emplace_back(szKey, pValue);
        }
        for (auto const& entry : entries)
            target->AddEntry(entry.first.c_str(), this->Traverse(entry.second));
        // Appending writes the page and what it refers to; the source page may go.
        if (!m_pTarget->AddPage(target))
            return false;
        source.Unload();
    }
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::CopyCatalog()
{
    CObjectPtr const& pSource = m_pSource->GetCatalog();
    CObjectPtr const& pTarget = m_pTarget->GetCatalog();
    if (!RUV::IsObjectAddress(pSource.get()) || !RUV::IsObjectAddress(pTarget.get()))
        return false;
    for (auto const& entry : Entries(pSource, IsSkippedCatalogKey))
        pTarget->AddEntry(entry.first.c_str(), this->Traverse(entry.second));
    CObjectPtr const& pInfo = m_pSource->GetFile()->GetInfoObject();
    if (RUV::IsObjectAddress(pInfo.get()) && pInfo->IsDictionary())
        m_pTarget->GetFile()->SetInfoObject(this->Traverse(pInfo));
    m_pTarget->SetModified();
    return true;
}

template <class TCopier> bool CDocumentCopierT<TCopier>::Close()
{
    bool bResult = true;
    if (m_pTarget && m_pTarget->IsOpen())
        bResult = m_pTarget->Close();
    if (m_pSource && m_pSource->IsOpen())
        bResult = m_pSource->Close() && bResult;
    m_bOpened = false;
    return bResult;
}

template class CDocumentCopierT<CObjectCopier>;

} // namespace PDF
