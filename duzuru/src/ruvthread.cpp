#include <duzuru/ruvthread.h>

#include <new>

namespace RUV {

CTLSBase::CTLSBase() : m_pKey(new (std::nothrow) pthread_key_t)
{
    // No destructor function: values outlive their threads by design.
    if (m_pKey && pthread_key_create(m_pKey, nullptr) != 0) {
        delete m_pKey;
        m_pKey = nullptr;
    }
}

CTLSBase::~CTLSBase()
{
    if (m_pKey) {
        pthread_key_delete(*m_pKey);
        delete m_pKey;
    }
}

void* CTLSBase::Get() const
{
    return m_pKey ? pthread_getspecific(*m_pKey) : nullptr;
}

void CTLSBase::Set(void* pValue)
{
    if (m_pKey)
        pthread_setspecific(*m_pKey, pValue);
}

} // namespace RUV
