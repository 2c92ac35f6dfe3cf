// Answers that depend on an object's dynamic class alone (an interface test through
// virtual bases, say), kept for the last few classes asked about. Keep one per thread
// (thread_local): it locks nothing.
#pragma once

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

} // namespace RUV
