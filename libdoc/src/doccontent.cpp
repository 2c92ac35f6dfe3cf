// Metadata entries and the filtering operator extractor.
#include <libdoc/doccontent.h>
#include <libdoc/docgraphics.h>

#include <cstdlib>

namespace DOC {

// Keeps its own copies of key and value. The destructor does not run for an object whose
// constructor throws, so the key is freed by hand when copying the value fails.
CMetadataEntryBase::CMetadataEntryBase(char const* szKey, unsigned short const* szValue)
{
    m_szKey = RUV::DuplicateText(szKey);
    try {
        m_pValue = RUV::DuplicateText(szValue);
    } catch (...) {
        std::free(m_szKey);
        m_szKey = nullptr;
        throw;
    }
    m_iType = eText;
}

CMetadataEntryBase::~CMetadataEntryBase()
{
    std::free(m_szKey);
    if (m_iType == eText)
        std::free(m_pValue);
}

// Moves the contents over after freeing the old ones. The other entry is left with type eNone and
// null pointers, so its destructor frees nothing twice. Without the test for self-assignment the
// entry would free its own text and then keep pointers to it.
void CMetadataEntryBase::TakeFrom(CMetadataEntryBase& other) noexcept
{
    if (this == &other)
        return;
    std::free(m_szKey);
    if (m_iType == eText)
        std::free(m_pValue);
    m_szKey = other.m_szKey;
    m_iType = other.m_iType;
    m_pValue = other.m_pValue;
    other.m_szKey = nullptr;
    other.m_iType = eNone;
    other.m_pValue = nullptr;
}

CMetadataEntry& CMetadataEntry::operator=(CMetadataEntry&& other) noexcept
{
    TakeFrom(other);
    return *this;
}

// Makes an independent entry. Only a text value is duplicated; for other types just the key and
// the type are carried over.
CMetadataEntry CMetadataEntry::Clone() const
{
    CMetadataEntry copy;
    copy.m_szKey = RUV::DuplicateText(m_szKey);
    copy.m_iType = m_iType;
    if (m_iType == eText)
        copy.m_pValue = RUV::DuplicateText(m_pValue);
    return copy;
}

CTempMetadataEntry& CTempMetadataEntry::operator=(CTempMetadataEntry&& other) noexcept
{
    TakeFrom(other);
    return *this;
}

namespace Filter {

CExtractor<COperator>::CExtractor(IExtractor<COperator>* pSource) : m_pSource(pSource) {}

CExtractor<COperator>::~CExtractor() = default;

// The default filter keeps each operator.
bool CExtractor<COperator>::Filter(COperator&)
{
    return true;
}

bool CExtractor<COperator>::OnIsValid() const
{
    return true;
}

void CExtractor<COperator>::OnReset()
{
    if (RUV::IsObjectAddress(m_pSource.get()))
        m_pSource->Reset();
}

// Draws operators from the source until one is accepted, so rejected ones are skipped without the
// caller noticing. The end marker eNone is returned without asking the filter; otherwise a filter
// that rejects it would keep the loop running past the end.
CTempOperator CExtractor<COperator>::OnGetNext()
{
    if (!RUV::IsObjectAddress(m_pSource.get()))
        return CTempOperator();
    for (;;) {
        COperator op = m_pSource->GetNext();
        if (op.m_iType == COperator::eNone || Filter(op))
            return CTempOperator(static_cast<COperator&&>(op));
    }
}

} // namespace Filter

} // namespace DOC
