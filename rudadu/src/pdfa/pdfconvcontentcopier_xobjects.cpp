// XObjects and inline images of the content rewriter.
#include <rudadu/pdfa/pdfconvcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

void CConverterContentCopier::OnInlineImage(CObjectPtr const& pImage)
{
    CContentCopier::OnInlineImage(pImage);
}

CObjectPtr CConverterContentCopier::CopyXObject(CObjectPtr const& pObject)
{
    if (!m_pConverter || !RUV::IsObjectAddress(pObject.get()))
        return CObjectPtr();
    // Through the dispatch, whose depth bound holds for forms drawing forms.
    RUV::CValueGuard<TKind> const kind(m_pConverter->m_pCurrentNode, g_aXObject);
    return m_pConverter->OnTraverse(pObject);
}

void CConverterContentCopier::OnInvokeXObject(char const* szName)
{
    UpdateTh(true);
    RestoreColors(true, true);
    // The XObject reaches the output resources under its name (the converter's copy);
    // one the copy leaves out is not drawn.
    if (szName && m_pContext && m_pGenerator) {
        CObjectPtr const pSource = m_pContext->m_Resources.GetResource("XObject", szName);
        if (!RUV::IsObjectAddress(pSource.get()))
            return;
        CObjectPtr const pCopy = EnsureResource("XObject", szName, pSource, static_cast<THook>(&CConverterContentCopier::CopyXObject));
        if (!RUV::IsObjectAddress(pCopy.get()))
            return;
    }
    CContentCopier::OnInvokeXObject(szName);
}

} // namespace PDF
