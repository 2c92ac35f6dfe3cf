// Threads and thread-local slots.
#pragma once

#include <pthread.h>

namespace RUV {

// One pointer-sized value per thread. A thread that never stored anything reads null.
// The slot owns only its key: values are not released when a thread ends or when the
// slot is destroyed; what they point to is the user's to free.
class CTLSBase {
public:
    CTLSBase();
    virtual ~CTLSBase();

    CTLSBase(CTLSBase const&) = delete;
    CTLSBase& operator=(CTLSBase const&) = delete;

    // Null when no key could be created or the calling thread has set nothing.
    void* Get() const;
    // Ignored when no key could be created.
    void Set(void* pValue);

private:
    pthread_key_t* m_pKey;
};

template <class T>
class CTLSPtr : public CTLSBase {
public:
    T* Get() const { return static_cast<T*>(CTLSBase::Get()); }
    void Set(T* pValue) { CTLSBase::Set(const_cast<void*>(static_cast<void const volatile*>(pValue))); }
};

} // namespace RUV
