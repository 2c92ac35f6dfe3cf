// Answers that depend on an object's dynamic class alone (an interface test through
// virtual bases, say), kept for the last few classes asked about. Keep one per thread
// (thread_local): it locks nothing.
#pragma once

#include <cstddef>
#include <typeinfo>

namespace RUV {

template <class TAnswer, unsigned N = 8>
class CClassAnswerCache {
public:
    // The answer for the class of *p: remembered, or test(p) remembered in place of the
    // oldest class.
    template <class T, class FTest>
    TAnswer Get(T* p, FTest&& test)
    {
        std::type_info const* const pType = &typeid(*p);
        for (unsigned i = 0; i < N; ++i)
            if (m_apType[i] == pType)
                return m_aAnswer[i];
        TAnswer const answer = test(p);
        m_apType[m_nNext] = pType;
        m_aAnswer[m_nNext] = answer;
        m_nNext = (m_nNext + 1) % N;
        return answer;
    }

private:
    std::type_info const* m_apType[N] = {};
    TAnswer m_aAnswer[N] = {};
    unsigned m_nNext = 0;
};

// Casts to U through virtual bases, kept for the last few (class, base) pairs asked
// about. An object's layout follows from its class alone, so a cast from the base part
// found at a given offset in the whole object always lands at the same offset in it;
// the whole object is found by a cast to void*, which only reads that offset from the
// object's table. Keep one per thread (thread_local): it locks nothing.
template <class U, unsigned N = 8>
class CClassCastCache {
public:
    // dynamic_cast<U*>(p), remembered for the class of *p and the place of p in it.
    template <class T>
    U* Cast(T* p)
    {
        if (!p)
            return nullptr;
        std::type_info const* const pType = &typeid(*p);
        char* const pWhole = static_cast<char*>(dynamic_cast<void*>(p));
        std::ptrdiff_t const nFrom = reinterpret_cast<char*>(p) - pWhole;
        for (unsigned i = 0; i < N; ++i) {
            SEntry const& entry = m_aEntry[i];
            if (entry.m_pType == pType && entry.m_nFrom == nFrom)
                return entry.m_bNone ? nullptr : reinterpret_cast<U*>(pWhole + entry.m_nTo);
        }
        U* const pCast = dynamic_cast<U*>(p);
        SEntry& entry = m_aEntry[m_nNext];
        entry.m_pType = pType;
        entry.m_nFrom = nFrom;
        entry.m_nTo = pCast ? reinterpret_cast<char*>(pCast) - pWhole : 0;
        entry.m_bNone = pCast == nullptr;
        m_nNext = (m_nNext + 1) % N;
        return pCast;
    }

private:
    struct SEntry {
        std::type_info const* m_pType = nullptr;
        std::ptrdiff_t m_nFrom = 0;
        std::ptrdiff_t m_nTo = 0;
        bool m_bNone = true;
    };
    SEntry m_aEntry[N] = {};
    unsigned m_nNext = 0;
};

} // namespace RUV
