// The PDF/A converter's structure, optional-content, thread and metadata rules over
// arbitrary bytes: the input (seeds with structure trees, layers, bead rings and metadata
// streams) is converted in memory to PDF/A-1a and to PDF/A-2a with its structure tree
// kept whatever the validation thought of it, and each written output is opened again
// and its structure tree walked (kids and parents, each element once). Whatever the
// input, the run ends with one of its result codes and nothing escapes it.
#include <rudadu/syntax/pdffile.h>

#include "pdfa_fuzzshell.h"

#include <cstdint>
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
    CByteStreamPtr const pOutput = pdfafuzz::ConvertToMemory(converter, pdfafuzz::InputOf(data, size));
    if (RUV::IsObjectAddress(pOutput.get()))
        pdfafuzz::Reopen(pOutput, WalkStructure);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    RUV::CAPIErrorHandler handler;
    CStructFuzzConverter converter(&handler);
    pdfafuzz::NothingEscapes([&] {
        Convert(converter, data, size, ePDFA1a);
        Convert(converter, data, size, ePDFA2a);
    });
    return 0;
}
