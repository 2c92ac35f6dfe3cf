// Optional content and output intents of split and merge: appending an input's
// optional-content properties to the output's, and the output's first output intent.
#include <rudadu/splmrg/pdfsplmrg.h>

namespace PDF {

bool CSplMrgCopier::CopyOC(unsigned short const*, bool)
{
    return true;
}

bool CSplMrgCopier::OnCopyOutputIntent()
{
    return false;
}

bool CSplMrgOutputDocument::SetOutputIntent(CObjectPtr const& pIntent, unsigned nICCVersion, int iColorSpace)
{
    bool const bSet = DoSetOutputIntent(pIntent, nICCVersion, iColorSpace);
    if (bSet)
        m_pOutputIntent = pIntent;
    return bSet;
}

} // namespace PDF
