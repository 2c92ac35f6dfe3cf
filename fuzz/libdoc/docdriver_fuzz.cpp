// Reads the bytes as the choices that build a document graph in memory (every operator
// and resource kind, shared and unshared, with content that paints itself directly or
// through cycles), copies it with the driver and copies the copy again. The copies must
// end, the first copy must have cut every cycle (the second copy reports nothing and
// equals the first), and a source without cycles must equal its copy.
#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "memgen.h"

#include <duzuru/core/ruverror.h>

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

class CCounter : public RUV::IErrorContext {
public:
    int m_nReports = 0;
    int m_nCycles = 0;

protected:
    RUV::CErrorHandler* OnGetErrorHandler() override { return nullptr; }
    void OnReportError(RUV::CContextError* pError) override
    {
        ++m_nReports;
        if (RUV::CErrorProperty* p = pError->GetProperties().Get("feature")) {
            unsigned short const* sz = p->GetString();
            m_nCycles += sz && sz[0] == 'r' && sz[1] == 'e';
        }
        delete pError;
    }
    void OnReport(TPDFErrorCode, va_list) override { ++m_nReports; }
    void OnAddContextInfo(RUV::CContextError*) override {}
};

void Check(bool bHolds, char const* szWhat, std::string const& detail)
{
    if (!bHolds) {
        std::fprintf(stderr, "%s: %s\n", szWhat, detail.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    using namespace MemDoc;
    MemDoc::CGraphOptions options;
    options.m_bCycles = data[0] & 1;
    options.m_nMaxDepth = 1 + data[0] % 4;
    options.m_nMaxOperators = 1 + data[1] % 6;
    options.m_nSharePercent = 30 + data[1] % 50;
    TIdPolicy const iPolicy = (data[0] >> 4) % 3 == 2 ? eIdsForAll : eIdsLikePdf;
    CByteChoices choices(data + 2, size - 2);
    CGraphBuilder builder(choices, options);
    RUV::CObjectPtr<CMemDocument> pSource(new CMemDocument(iPolicy));
    builder.BuildDocument(*pSource);

    RUV::CObjectPtr<CMemDocument> pCopy(new CMemDocument(iPolicy));
    RUV::CObjectPtr<CMemDocument> pSecond(new CMemDocument(iPolicy));
    CCounter first, second;
    {
        DOC::CDriver driver(&first);
        driver.CopyDocument(*pSource, *pCopy);
    }
    {
        DOC::CDriver driver(&second);
        driver.CopyDocument(*pCopy, *pSecond);
    }
    Check(second.m_nReports == 0, "the copy of a copy reported", std::to_string(second.m_nReports));
    CComparer again;
    Check(again.Documents(*pCopy, *pSecond), "the copy of a copy differs", again.m_Difference);
    if (first.m_nCycles == 0) {
        Check(first.m_nReports == 0, "an acyclic graph reported", std::to_string(first.m_nReports));
        CComparer comparer;
        Check(comparer.Documents(*pSource, *pCopy), "the copy differs", comparer.m_Difference);
    }
    return 0;
}
