#include <rudadu/fontfile/otf.h>

namespace OTF {

COTF::COTF()
{
    m_nVersion = TTF::MakeTag('O', 'T', 'T', 'O');
    m_nDefaultVersion = m_nVersion;
    Register(TTF::MakeTag('C', 'F', 'F', ' '), &m_cff);
}

COTF::~COTF()
{
    // The directory must not point into the members once they are gone.
    for (int i = 0; i < m_nEntries; ++i) {
        if (m_directory[i].owned)
            delete m_directory[i].table;
        m_directory[i].table = nullptr;
        m_directory[i].owned = false;
    }
    m_nEntries = 0;
}

} // namespace OTF
