// Merging OpenType programs: the glyphs of another program are not taken over yet, so
// the receiver stays as it is.
#include <rudadu/pdffontprogram_opentype.h>

namespace PDF {

int CFontProgramOpenType::OnDoMerge(CFontProgram*, int)
{
    return eMergeFailed;
}

} // namespace PDF
