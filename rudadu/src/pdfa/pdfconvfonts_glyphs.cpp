/*
 * Four converter steps with empty bodies, so calling them changes nothing.
 */
#include "pdfa/pdfconvfonts_internal.h"
namespace PDF {
void CConverter::ReconcileSharedRecords() {}
void CConverter::PrepareGlyphMaps() {}
void CConverter::SetDescriptorFlags() {}
void CConverter::CompleteUnicodes() {}
}
