// Toolbox pages as hosts of annotations and targets of destinations, and their metadata.
#include <rudadu/toolbox/pdftoolbox.h>

#include <rudadu/document/pdfannotation.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/fdf/fdffile.h>

namespace PDF {
namespace TBX {

// Placeholder bodies: the annotation, metadata and destination behaviour lands with its
// own change.

bool CPage::AddAnnotation(PDF::CAnnotation*, CGroup*) { return false; }
int CPage::GetAnnotationCount() { return 0; }
RUV::CObjectPtr<PDF::CAnnotation> CPage::GetAnnotation(int) { return RUV::CObjectPtr<PDF::CAnnotation>(); }
bool CPage::SeparateAnnotations(RUV::CObjectPtr<FDF::CFdfFile> const&) { return false; }
PDF::CMetadata* CPage::GetMetadata() { return m_pMetadata.get(); }
bool CPage::SetMetadata(PDF::CMetadata* pMetadata)
{
    m_pMetadata = pMetadata;
    return true;
}
PDF::CDestination CPage::CreateFitDestination(bool) { return PDF::CDestination(); }
PDF::CDestination CPage::CreateFitHDestination(bool) { return PDF::CDestination(); }
PDF::CDestination CPage::CreateFitVDestination(bool) { return PDF::CDestination(); }
PDF::CDestination CPage::CreateFitRDestination(RUV::CRect const&) { return PDF::CDestination(); }
PDF::CDestination CPage::CreateXYZDestination(double const*, double const*, double const*)
{
    return PDF::CDestination();
}

} // namespace TBX
} // namespace PDF
