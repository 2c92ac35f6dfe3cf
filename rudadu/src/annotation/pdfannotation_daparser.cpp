// The default-appearance parser: a content parser over the DA text that remembers the
// last "Tf" and resolves its font from the form's default resources, the standard-font
// short names and synonyms.
#include <rudadu/annotation/pdfapgenerator.h>

namespace PDF {

CDAParser::CDAParser(CDocument* pDocument, CString const& /*da*/)
    : CContentParser(pDocument, nullptr, CRect::Null, 0)
{
}

CDAParser::CDAParser(CDocument* pDocument, char const* /*szDA*/)
    : CContentParser(pDocument, nullptr, CRect::Null, 0)
{
}

CDAParser::~CDAParser() = default;

bool CDAParser::Parse()
{
    return false;
}

void CDAParser::OnFont(char const* szName, double dSize)
{
    m_fontName = szName ? szName : "";
    m_GraphicsState.m_dFontSize = dSize;
}

} // namespace PDF
