// Embedded files copied from a toolbox input into a toolbox output under the PDF/A
// embedding rules.
#include <rudadu/toolbox/pdftoolbox.h>

namespace PDF {
namespace TBX {

CCopier::SNameTreeWalk::~SNameTreeWalk() = default;

bool CCopier::CopyEmbeddedFiles(bool)
{
    return true;
}

bool CCopier::DoCopyEmbeddedFiles(PDF::CObject* pNode, bool bReferencedOnly)
{
    SNameTreeWalk walk;
    return DoCopyEmbeddedFiles(pNode, bReferencedOnly, walk, 0);
}

bool CCopier::DoCopyEmbeddedFiles(PDF::CObject*, bool, SNameTreeWalk&, int)
{
    return true;
}

RUV::CObjectPtr<PDF::CEmbeddedFile> CCopier::CopyEmbeddedFile(RUV::CObjectPtr<PDF::CEmbeddedFile> const&)
{
    return RUV::CObjectPtr<PDF::CEmbeddedFile>();
}

} // namespace TBX
} // namespace PDF
