// The content parser of the document traverser: every resource a content stream names
// goes to the traverser's hook before the parser handles the operator itself.
#include <rudadu/copy/pdfdoctraverser.h>

namespace PDF {

CContentTraverser::CContentTraverser(CDocTraverser* pDocTraverser, TByteStream* pStream, CRect const& rcBox,
                                     int nRotation)
    : CContentParser(pDocTraverser ? pDocTraverser->GetDocument() : nullptr, pStream, rcBox, nRotation),
      m_pDocTraverser(pDocTraverser)
{
}

CContentTraverser::~CContentTraverser() = default;

CObjectPtr CContentTraverser::Lookup(char const* szCategory, char const* szName) const
{
    if (!m_pDocTraverser || !m_pContext || !szName)
        return CObjectPtr();
    CObjectPtr pResource = m_pContext->m_Resources.GetResource(szCategory, szName);
    return RUV::IsObjectAddress(pResource.get()) ? pResource : CObjectPtr();
}

void CContentTraverser::OnGraphicsStateParameters(char const* szName)
{
    CObjectPtr const pResource = Lookup("ExtGState", szName);
    if (pResource.get())
        m_pDocTraverser->OnExtGState(pResource);
    CContentParser::OnGraphicsStateParameters(szName);
}

void CContentTraverser::OnStrokeColorSpace(char const* szName)
{
    CObjectPtr const pResource = Lookup("ColorSpace", szName);
    if (pResource.get())
        m_pDocTraverser->OnColorSpace(pResource);
    CContentParser::OnStrokeColorSpace(szName);
}

void CContentTraverser::OnFillColorSpace(char const* szName)
{
    CObjectPtr const pResource = Lookup("ColorSpace", szName);
    if (pResource.get())
        m_pDocTraverser->OnColorSpace(pResource);
    CContentParser::OnFillColorSpace(szName);
}

void CContentTraverser::OnStrokeColor(CColor const& color, char const* szPattern)
{
    if (szPattern) {
        CObjectPtr const pResource = Lookup("Pattern", szPattern);
        if (pResource.get())
            m_pDocTraverser->OnPattern(pResource);
    }
    CContentParser::OnStrokeColor(color, szPattern);
}

void CContentTraverser::OnFillColor(CColor const& color, char const* szPattern)
{
    if (szPattern) {
        CObjectPtr const pResource = Lookup("Pattern", szPattern);
        if (pResource.get())
            m_pDocTraverser->OnPattern(pResource);
    }
    CContentParser::OnFillColor(color, szPattern);
}

void CContentTraverser::OnFillWithShading(char const* szName)
{
    CObjectPtr const pResource = Lookup("Shading", szName);
    if (pResource.get())
        m_pDocTraverser->OnShading(pResource);
    CContentParser::OnFillWithShading(szName);
}

void CContentTraverser::OnInvokeXObject(char const* szName)
{
    CObjectPtr const pResource = Lookup("XObject", szName);
    if (pResource.get())
        m_pDocTraverser->OnXObject(pResource);
    CContentParser::OnInvokeXObject(szName);
}

void CContentTraverser::OnFont(char const* szName, double dSize)
{
    CObjectPtr const pResource = Lookup("Font", szName);
    if (pResource.get())
        m_pDocTraverser->OnFont(pResource, false);
    CContentParser::OnFont(szName, dSize);
}

} // namespace PDF
