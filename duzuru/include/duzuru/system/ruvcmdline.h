// Options of command lines.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <new>

namespace RUV {

// One option of a command line; copies are made through Duplicate, which keeps the
// option's kind.
class CCmdOption {
public:
    CCmdOption() noexcept = default;
    virtual ~CCmdOption() = default;

    // A new option of the same kind and value; the caller deletes it. Running out of
    // memory throws the shared out-of-memory error.
    virtual CCmdOption* Duplicate() const = 0;

protected:
    CCmdOption(CCmdOption const&) noexcept = default;
    CCmdOption& operator=(CCmdOption const&) noexcept = default;
};

// An option that is given or not.
class CCmdFlag : public CCmdOption {
public:
    explicit CCmdFlag(bool bValue = false) noexcept : m_bValue(bValue) {}
    CCmdFlag(CCmdFlag const&) noexcept = default;
    CCmdFlag& operator=(CCmdFlag const&) noexcept = default;

    bool GetValue() const noexcept { return m_bValue; }
    void SetValue(bool bValue) noexcept { m_bValue = bValue; }

    CCmdFlag* Duplicate() const override
    {
        auto* pCopy = new (std::nothrow) CCmdFlag(m_bValue);
        if (!pCopy)
            ThrowMemoryAllocateError();
        return pCopy;
    }

private:
    bool m_bValue;
};

} // namespace RUV
