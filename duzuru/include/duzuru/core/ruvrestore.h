// Setting a value for the length of a scope.
#pragma once

namespace RUV {

// Sets a value for a scope and puts the old one back at its end, also when an exception passes.
template <class T>
class CRestore {
public:
    CRestore(T& value, T newValue) : m_value(value), m_saved(value) { m_value = newValue; }
    ~CRestore() { m_value = m_saved; }
    CRestore(CRestore const&) = delete;
    CRestore& operator=(CRestore const&) = delete;

private:
    T& m_value;
    T m_saved;
};

} // namespace RUV
