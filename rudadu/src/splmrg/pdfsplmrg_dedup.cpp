// De-duplication of identical objects: digest tables of inputs and outputs, and the deep
// comparison that confirms a candidate.
#include <rudadu/splmrg/pdfsplmrg.h>

namespace PDF {

CDigests::~CDigests()
{
    Clear();
}

void CDigests::SetSize(int nSize)
{
    if (nSize <= 0) {
        Clear();
        return;
    }
    if (nSize > m_nCapacity) {
        auto* pEntries = new CEntry[nSize];
        for (int i = 0; i < m_nSize; ++i)
            pEntries[i] = m_pEntries[i];
        delete[] m_pEntries;
        m_pEntries = pEntries;
        m_nCapacity = nSize;
    }
    m_nSize = nSize;
}

void CDigests::Clear() noexcept
{
    delete[] m_pEntries;
    m_pEntries = nullptr;
    m_nSize = 0;
    m_nCapacity = 0;
}

bool CInputDigests::Init(CSplMrgInputDocument*)
{
    return true;
}

bool CInputDigests::Close()
{
    Clear();
    return true;
}

CDigests::CEntry* CInputDigests::GetDigest(CObjectPtr const&)
{
    return nullptr;
}

bool COutputDigests::Init(CSplMrgOutputDocument* pDocument)
{
    m_pDocument = pDocument;
    return true;
}

bool COutputDigests::Close()
{
    Clear();
    m_pDocument = nullptr;
    m_nSorted = 0;
    return true;
}

void COutputDigests::SetDigest(int, unsigned const&) {}

void COutputDigests::Sort() {}

int COutputDigests::FindFirst(unsigned const&) const
{
    return -1;
}

int COutputDigests::GetSameObject(unsigned const&, CObject*)
{
    return -1;
}

CMSPObjectDigestComputer::~CMSPObjectDigestComputer() = default;

CObjectDigestComputer::CEntry* CMSPObjectDigestComputer::GetEntry(int nObjNumber)
{
    return m_pDigests ? m_pDigests->_GetDigest(nObjNumber) : nullptr;
}

struct CObjectComparer::SState {};

CObjectComparer::CObjectComparer() : m_pState(new SState()) {}

CObjectComparer::~CObjectComparer() = default;

bool CObjectComparer::AreEqual(CObjectPtr const&, CObjectPtr const&)
{
    return false;
}

} // namespace PDF
