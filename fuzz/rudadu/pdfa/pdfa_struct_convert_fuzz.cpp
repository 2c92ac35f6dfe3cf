// The PDF/A converter's structure, optional-content, thread and metadata rules over
// arbitrary bytes: the input (seeds with structure trees, layers, bead rings and metadata
// streams) is converted in memory to PDF/A-1a and to PDF/A-2a with its structure tree
// kept whatever the validation thought of it, and each written output is opened again
// and its structure tree walked (kids and parents, each element once). Whatever the
// input, the run ends with one of its result codes and nothing escapes it.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfdoccopier.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include "pdfa_fuzzshell.h"
#include "pdffuzz_input.h"

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

using namespace PDF;

class CStructFuzzConverter : public CConverter {
public:
    explicit CStructFuzzConverter(RUV::CAPIErrorHandler* pHandler) : CConverter(pHandler) {}
    void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) override
    {
        static unsigned short const szConverted[] = {'C', 'o', 'n', 'v', 'e', 'r', 't', 'e', 'd', 0};
        text = szConverted;
    }
    // The structure copier meets every tree, not only those the validation accepts.
    void PrepareEmbeddedFiles() override
    {
        m_bRemoveStructure = false;
        CConverter::PrepareEmbeddedFiles();
    }
};

// Walks the output's structure tree without recursion: every element once, its kids and
// its parent read.
void WalkStructure(CDocument& document)
{
    CFile* const pFile = document.GetFile();
    if (!pFile)
        return;
    CObjectPtr const pRoot = pFile->GetRootObject()->GetEntry("StructTreeRoot");
    std::vector<CObjectPtr> pending{pRoot};
    std::unordered_set<CObject*> seen;
    int nVisited = 0;
    while (!pending.empty() && nVisited < 200000) {
        CObjectPtr const pElement = pending.back();
        pending.pop_back();
        if (!RUV::IsObjectAddress(pElement.get()) || !seen.insert(pElement.get()).second)
            continue;
        ++nVisited;
        pElement->GetEntry("P")->GetEntry("S")->GetName();
        pElement->GetEntry("Type")->GetName();
        CObjectPtr const pKids = pElement->GetEntry("K");
        if (pKids->IsArray()) {
            for (int i = 0; i < pKids->GetSize(); ++i)
                if (pKids->GetAt(i)->IsDictionary())
                    pending.push_back(pKids->GetAt(i));
        } else if (pKids->IsDictionary()) {
            pending.push_back(pKids);
        }
    }
}

void Convert(CStructFuzzConverter& converter, uint8_t const* data, size_t size, TPDFCompliance compliance)
{
    converter.SetCompliance(compliance);
    converter.m_nMaxOutputSize = 1 << 22;
    CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                     : new RUV::CMemoryStream());
    std::unique_ptr<CValidator> pValidator(converter.DoOpen(pInput.get(), CTextString()));
    if (!pValidator) {
        pdffuzz::Check(converter.Close());
        return;
    }
    converter.DoValidate(pValidator.get());
    CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    int const nResult = converter.DoConvert(pValidator.get(), pOutput);
    pdffuzz::Check(nResult == CConverter::eResultOk || nResult == CConverter::eResultCannotCreate ||
                   nResult == CConverter::eResultAborted);
    pValidator.reset();
    pdffuzz::Check(converter.Close());
    if (nResult != CConverter::eResultOk)
        return;
    pOutput->Reset();
    RUV::CAPIErrorHandler handler;
    CDocument output(&handler);
    pdffuzz::Check(output.Open(pOutput.get(), CTextString(), false));
    WalkStructure(output);
    output.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    RUV::CAPIErrorHandler handler;
    CStructFuzzConverter converter(&handler);
    try {
        Convert(converter, data, size, ePDFA1a);
        Convert(converter, data, size, ePDFA2a);
    } catch (RUV::CError* pError) {
        pdffuzz::Forget(pError);
        pdffuzz::Check(false);
    }
    return 0;
}
