// Text operators of the content rewriter.
#include <rudadu/pdfa/pdfconvcontentcopier.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/content/pdfcontentgenex.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfdoccopier.h>

namespace PDF {

// Passes text operators on to CContentCopier, settling pending state first. Both show operators go
// through a DoShow method, which calls UpdateTh, then RestoreColors, and only then the base class,
// so that the text is written after both have run.
void CConverterContentCopier::OnMoveToNextLine(double tx, double ty)
{
    UpdateTh(true);
    CContentCopier::OnMoveToNextLine(tx, ty);
}

void CConverterContentCopier::OnFont(char const* szName, double dSize)
{
    CContentCopier::OnFont(szName, dSize);
}

void CConverterContentCopier::OnShowText(CString const& s)
{
    DoShowText(s);
}

void CConverterContentCopier::OnShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    DoShowTextWithAdjustment(pElements, nCount);
}

void CConverterContentCopier::DoShowText(CString const& s)
{
    UpdateTh(true);
    // Asks for stroke and fill alike, since the text rendering mode, not checked here, decides
    // which one paints.
    RestoreColors(true, true);
    CContentCopier::OnShowText(s);
}

void CConverterContentCopier::DoShowTextWithAdjustment(CContentOperand* pElements, int nCount)
{
    UpdateTh(true);
    RestoreColors(true, true);
    CContentCopier::OnShowTextWithAdjustment(pElements, nCount);
}

} // namespace PDF
