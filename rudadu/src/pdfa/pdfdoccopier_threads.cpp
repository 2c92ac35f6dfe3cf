// Article threads and beads.
#include <rudadu/pdfa/pdfdoccopier.h>

#include <rudadu/copy/pdfcopy.h>

namespace PDF {

// Threads and beads keep the document copier's loop over their bead rings (no rule of
// their own yet): a ring of any length is copied without deep recursion.
CObjectPtr CConverter::OnThread(CObjectPtr const& pObject)
{
    CListCopier threads(GetInputFile(), GetOutputFile(), eObjStmCategoryNone);
    return threads.CopyThread(pObject);
}

CObjectPtr CConverter::OnBead(CObjectPtr const& pObject)
{
    CListCopier beads(GetInputFile(), GetOutputFile(), eObjStmCategoryNone);
    return beads.CopyBeads(pObject);
}

} // namespace PDF
