// The creator's portfolio cover text, laid out by the rich-text classes of this area
// (the creator declares CCoverText and cannot include them itself).
#include <rudadu/annotation/pdfrichtext.h>
#include <rudadu/creator/pdfcreator.h>

namespace PDF {

CCoverText::CCoverText() : m_pParser(new CRichTextParser()) {}

CCoverText::~CCoverText()
{
    delete m_pParser;
}

bool CCoverText::Parse(unsigned short const* szRichText, RUV::IErrorContext* pErrorContext)
{
    m_pParser->SetRC(szRichText);
    return m_pParser->Parse(pErrorContext);
}

bool CCoverText::Generate(CDocument* pDocument, CObjectPtr const& pResources, TByteStream* pOutput, CRect const& rect)
{
    if (!m_pParser->IsParsed() || !RUV::IsObjectAddress(pOutput))
        return false;
    CRichTextAPGenerator generator(pDocument, pResources, pOutput, m_pParser, false);
    return generator.GenerateRichTextAP(rect);
}

} // namespace PDF
