// What the exported functions of the C API families share: the typed handle check, the guarded body that lets nothing
// thrown cross the C interface, the wiped secret text, and the stream-argument check.
#pragma once

#include "capi.h"
#include "capi_guard.h"

#include <duzuru/core/ruvstream.h>

#include <string>
#include <utility>

// The handle as a T when it is a valid handle of that class, else null.
template <class T, class H>
T* TypedHandle(H* pHandle)
{
    CApiObject* const pObject = HandleObject(pHandle);
    if (!IsValidHandle(pObject))
        return nullptr;
    return dynamic_cast<T*>(pObject);
}

// Runs an exported body so that nothing thrown crosses the C interface: library errors and
// allocation failures through GuardedCall, anything else as a generic failure.
template <class R, class F>
R GuardedAnyCall(RUV::CLastErrorSetter& setter, R failure, F&& body)
{
    try {
        return GuardedCall(setter, failure, std::forward<F>(body));
    } catch (...) {
        SetApiError(setter, eVorlex_Error_Generic);
    }
    return failure;
}

// Checks the handle as a T (code 2 with the text, or the default text for null), then runs
// body(setter, T&) guarded. Success is left unless the body sets an error.
template <class T, class H, class R, class F>
R WithTypedHandle(H* pHandle, char const* szInvalid, R failure, F&& body)
{
    RUV::CLastErrorSetter setter;
    T* const pTyped = TypedHandle<T>(pHandle);
    if (!pTyped) {
        SetApiError(setter, eVorlex_Error_IllegalState, szInvalid);
        return failure;
    }
    return GuardedAnyCall(setter, failure, [&] { return body(setter, *pTyped); });
}

// A new handle of T (made from the arguments) with one reference for the caller, guarded:
// null when it could not be made.
template <class T, class... A>
T* NewTypedHandle(A&&... args)
{
    RUV::CLastErrorSetter setter;
    return GuardedAnyCall(setter, static_cast<T*>(nullptr), [&] {
        T* const p = new T(std::forward<A>(args)...);
        p->AddRef();
        return p;
    });
}

// The getter of a value of a typed handle: read(T&) converted to R, failure for a handle
// that is no T.
template <class T, class H, class R, class F>
R GetTyped(H* pHandle, char const* szInvalid, R failure, F&& read)
{
    return WithTypedHandle<T>(pHandle, szInvalid, failure,
                              [&](RUV::CLastErrorSetter&, T& object) { return static_cast<R>(read(object)); });
}

// The setter of a value of a typed handle: 1 after write(T&), 0 for a handle that is no T.
template <class T, class H, class F>
int SetTyped(H* pHandle, char const* szInvalid, F&& write)
{
    return WithTypedHandle<T>(pHandle, szInvalid, 0, [&](RUV::CLastErrorSetter&, T& object) {
        write(object);
        return 1;
    });
}

// A password or PIN owned for one call, wiped before it is freed.
class CWipedText {
public:
    explicit CWipedText(unsigned short* sz) noexcept : m_sz(sz) {}
    ~CWipedText()
    {
        if (m_sz) {
            volatile unsigned short* p = m_sz;
            while (*p)
                *p++ = 0;
            delete[] m_sz;
        }
    }
    CWipedText(CWipedText const&) = delete;
    CWipedText& operator=(CWipedText const&) = delete;
    unsigned short const* Get() const noexcept { return m_sz; }

private:
    unsigned short* m_sz;
};

// Checks one stream argument named szName (not null, readable, seekable; each code 3) and
// wraps it in the stream adapter.
inline bool WrapStream(RUV::CLastErrorSetter& setter, TVorlexSys_StreamDescriptor const* pDescriptor,
                       char const* szName, RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>& pStream)
{
    std::string const argument = std::string("Argument ") + szName;
    if (!RUV::IsObjectAddress(pDescriptor)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, (argument + " must not be null.").c_str());
        return false;
    }
    if (!CCAPIStreamAdapter::HasRead(pDescriptor)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, (argument + " must be a readable stream.").c_str());
        return false;
    }
    if (!CCAPIStreamAdapter::HasSeek(pDescriptor)) {
        SetApiError(setter, eVorlex_Error_IllegalArgument, (argument + " must be a seekable stream.").c_str());
        return false;
    }
    pStream = new CCAPIStreamAdapter(pDescriptor);
    return true;
}
