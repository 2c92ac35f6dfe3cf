// Embedded and associated files, file spec and associated-file rules.
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// Puts the embedded file index back to the start, so numbering does not carry on from an earlier
// use of the converter.
void CConverter::PrepareEmbeddedFiles()
{
    m_iNextEmbeddedFile = 0;
}

void CConverter::ConvertAFtoEF(CObjectPtr const&) {}

// An empty pointer alone could pass for a result, so bDone says that no early rule applied.
CObjectPtr CConverter::OnEarlyFilespecRule(SDictionaryCopy&, bool& bDone)
{
    bDone = false;
    return CObjectPtr();
}

bool CConverter::FilterFilespecEntry(SDictionaryCopy&, char const*, CObjectPtr const&)
{
    return true;
}

CConverter::TEntryRule CConverter::OnFilespecEntry(SDictionaryCopy&, char const*, CObjectPtr const&, CObjectPtr&)
{
    return eEntryDefault;
}

CObjectPtr CConverter::OnPostFilespec(SDictionaryCopy&, CObjectPtr const& pResult)
{
    return pResult;
}

bool CConverter::OnAFEntry(SDictionaryCopy&, CObjectPtr const&, CObjectPtr&, bool& bReplaced)
{
    bReplaced = false;
    return true;
}

// Traverses the tree with g_aNameTreeRoot as the current node. The guard has to be a named local,
// so that it lives until OnTraverse has returned.
CObjectPtr CConverter::OnTraverseEmbeddedFiles(CObjectPtr const& pTree)
{
    RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aNameTreeRoot);
    return OnTraverse(pTree);
}

} // namespace PDF
