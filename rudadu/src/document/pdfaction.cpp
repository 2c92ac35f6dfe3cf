#include <rudadu/document/pdfaction.h>

namespace PDF {

CAction::~CAction() = default;

CObjectPtr CAction::GetDestination() const
{
    return (*this)->GetEntry("D");
}

} // namespace PDF
