// Chains of base CMaps and ToUnicode maps, shared by the text decoders.
#pragma once

#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruvlog.h>

#include <vector>

namespace DOC::TextHelper {

// The encoding and the encodings it uses, the encoding itself first. A chain that comes
// back to an encoding already in it, or is longer than the bound, ends there.
template <class I>
inline std::vector<RUV::CObjectPtr<I>> BaseChain(I* pFirst, RUV::CObjectPtr<I> (*pfnBase)(I*), int nMaxDepth)
{
    std::vector<RUV::CObjectPtr<I>> chain;
    RUV::CObjectPtr<I> p(pFirst);
    while (p) {
        for (auto const& pOld : chain) {
            if (pOld.get() == p.get()) {
                RUV_LOG_ERROR("Cycle in the chain of base CMaps, ignoring the rest.");
                return chain;
            }
        }
        if (static_cast<int>(chain.size()) >= nMaxDepth) {
            RUV_LOG_ERROR("Chain of base CMaps longer than {:d}, ignoring the rest.", nMaxDepth);
            return chain;
        }
        chain.push_back(p);
        p = pfnBase(p.get());
    }
    return chain;
}

// The base of a CMap encoding read from a file; none for the others.
inline RUV::CObjectPtr<ICmapEncoding> CmapBase(ICmapEncoding* p)
{
    if (auto* pCustom = dynamic_cast<ICustomCmapEncoding*>(p))
        return pCustom->GetBase();
    return RUV::CObjectPtr<ICmapEncoding>();
}

} // namespace DOC::TextHelper
