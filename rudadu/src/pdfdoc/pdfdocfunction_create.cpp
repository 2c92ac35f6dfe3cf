// The function factory of the wrapper caches: one wrapper per function object, of the
// kind of its parsed function; sub-functions go through the same cache.
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <duzuru/core/ruverror.h>

#include <memory>

namespace PDFDOC {

namespace {

constexpr TPDFErrorCode c_errNotImplemented = 0x80300050;

} // namespace

RUV::CObjectPtr<CFunction> CResources::CreateFunction(PDF::CObjectPtr const& pFunction, RUV::IErrorContext* pContext)
{
    return FindOrCreate(m_Functions, pFunction.get(), [&]() -> RUV::CObjectPtr<CFunction> {
        std::unique_ptr<PDF::CFunction> pParsed(PDF::CFunction::Create(pFunction));
        // The wrappers of the sub-functions, in order; one that cannot be made stays an
        // empty element. Their depth is bounded by the parse, which refused the function
        // if they nested too deeply or led back to it.
        auto subFunctions = [&](int nCount, auto&& getAt) {
            RUV::CObjectArray<CFunction*> wrappers;
            for (int i = 0; i < nCount; ++i) {
                PDF::CFunction* pSub = getAt(i);
                RUV::CObjectPtr<CFunction> pWrapper;
                if (pSub)
                    pWrapper = CreateFunction(*pSub, pContext);
                wrappers.Add(pWrapper.get());
            }
            return wrappers;
        };
        PDF::CFunction* p = pParsed.get();
        // The parsed function passes to the wrapper once the wrapper is made.
        RUV::CObjectPtr<CFunction> pNew;
        if (auto* p0 = dynamic_cast<PDF::CType0Function*>(p)) {
            pNew = new CSampledFunction(p0);
            pParsed.release();
        } else if (auto* p2 = dynamic_cast<PDF::CType2Function*>(p)) {
            pNew = new CExponentialFunction(p2);
            pParsed.release();
        } else if (auto* p3 = dynamic_cast<PDF::CType3Function*>(p)) {
            RUV::CObjectArray<CFunction*> const wrappers =
                subFunctions(p3->GetFunctionCount(), [p3](int i) { return p3->GetFunction(i); });
            pNew = new CStitchingFunction(p3, wrappers);
            pParsed.release();
        } else if (auto* p4 = dynamic_cast<PDF::CType4Function*>(p)) {
            pNew = new CPostScriptFunction(p4);
            pParsed.release();
        } else if (auto* pArray = dynamic_cast<PDF::CFunctionArray*>(p)) {
            RUV::CObjectArray<CFunction*> const wrappers =
                subFunctions(pArray->GetFunctionCount(), [pArray](int i) { return pArray->GetFunction(i); });
            pNew = new CArrayFunction(pArray, wrappers);
            pParsed.release();
        } else {
            RUV::IErrorContext::ReportError(pContext,
                                            new RUV::CError(c_errNotImplemented, "feature", "unknown function type"));
        }
        return pNew;
    });
}

} // namespace PDFDOC
