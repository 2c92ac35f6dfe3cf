// A counted object for the container tests: it reports its destruction.
#pragma once

#include <duzuru/core/ruvobject.h>

#include <cstdint>
#include <vector>

namespace ruvcoll_test {

class CCounted : public RUV::CObject {
public:
    explicit CCounted(int* pDestroyed = nullptr, int nTag = 0) : m_pDestroyed(pDestroyed), m_nTag(nTag) {}
    ~CCounted() override
    {
        if (m_pDestroyed)
            ++*m_pDestroyed;
    }
    int Tag() const { return m_nTag; }

protected:
    bool OnIsValid() const override { return true; }

private:
    int* m_pDestroyed;
    int m_nTag;
};

class COther : public RUV::CObject {
protected:
    bool OnIsValid() const override { return true; }
};

// UTF-16 text from ASCII or explicit units.
inline std::vector<unsigned short> U16(char const* p)
{
    std::vector<unsigned short> v;
    for (; *p; ++p)
        v.push_back(static_cast<unsigned char>(*p));
    v.push_back(0);
    return v;
}

} // namespace ruvcoll_test
