// Placing a painted group on a page: its structure elements, destinations, annotations
// and painted groups follow it there.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

void AssociateWithPage(PDF::CObject*, PDF::CObjectPtr const&, PDF::CPage const&) {}

void TransformAP(int, PDF::CObjectPtr const&) {}

} // namespace TBX
} // namespace PDF
