// A document parsed from arbitrary bytes and walked from its catalog with the typed
// schema: every entry of every dictionary and stream and every element of every array
// reached is looked up in its parent's node, every answer is downcast to the bases and
// asked for its marks, and each object is entered once per node that reaches it. The
// first entries met are also asked of every registered node type, with their own index
// and the indices around it, so that every lookup and every rule meets hostile values.
// The trailer's encryption dictionary is walked from its rule's node. Whatever the
// graph (loops, deep nesting, wrong kinds, broken references), the walk ends.
#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>

#include "pdffuzz_quiet.h"
#include "schema/pdfcontext_walk_testutil.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace {

// Steps of one walk (a file may share objects many times over).
constexpr long c_nSteps = 200000;
// Steps whose value is also asked of every registered node.
constexpr int c_nProbed = 48;

void Probe(schemawalk::CStep const& step)
{
    for (auto const& entry : CTX::GetNodeTypes()) {
        CTX::IContext const* pNode = nullptr;
        if (step.m_szKey) {
            pNode = schemawalk::LookupKey(entry.m_pNode, step.m_szKey, step.m_pValue);
        } else {
            for (int nIndex : {step.m_nIndex, step.m_nIndex + 1, -step.m_nIndex - 1, INT_MAX, INT_MIN})
                pNode = schemawalk::LookupIndex(entry.m_pNode, nIndex, step.m_pValue);
        }
        schemawalk::IsWeak(pNode);
        schemawalk::VolatileClasses(pNode);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    pdffuzz::CQuietHandler handler;
    schemawalk::CWalkFile file(&handler);
    if (!file.OpenBytes(data, size))
        return 0;

    int nProbed = 0;
    schemawalk::CWalkOptions options;
    options.m_bVisitPerNode = true;
    options.m_nMaxSteps = c_nSteps;
    options.m_onStep = [&nProbed](schemawalk::CStep const& step) {
        if (nProbed < c_nProbed) {
            ++nProbed;
            Probe(step);
        }
    };
    schemawalk::CWalkResult const typed = file.WalkTyped(options);

    if (typed.m_nTyped > typed.m_nSteps)
        std::abort();
    // The untyped twin (what the benchmark compares with) over the same bytes.
    schemawalk::CWalkOptions once;
    once.m_nMaxSteps = c_nSteps;
    file.WalkUntyped(once);

    if (CTX::IContext const* pEncrypt = file.EncryptNode())
        schemawalk::Walk(file.File().GetEncryptDictionary(), pEncrypt, once);
    return 0;
}
