// Opening a PDF file from arbitrary bytes and reading every object: the header, the
// trailer chain, classic and stream cross-references, recovery by scanning, object
// streams, the empty user password of encrypted files, and the decoded data of streams.
// Whatever the input, opening ends, every object can be asked for its value, and
// closing releases everything.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

using namespace PDF;

using pdffuzz::CQuietHandler;

// Walks a value a few levels deep, as readers of the object do.
void Touch(CObjectPtr const& pValue, int nDepth)
{
    if (nDepth > 3 || !RUV::IsObjectAddress(pValue.get()))
        return;
    if (pValue->IsArray()) {
        int const n = pValue->GetSize();
        for (int i = 0; i < n && i < 16; ++i)
            Touch(pValue->GetAt(i), nDepth + 1);
    } else if (pValue->IsDictionary() && !pValue->IsReference()) {
        int nCount = 0;
        for (int i = pValue->GetBegin(); i != pValue->GetEnd() && nCount < 16; i = pValue->GetNext(i), ++nCount)
            Touch(pValue->GetValue(i), nDepth + 1);
    } else {
        pValue->GetName();
        pValue->GetStringValue();
        pValue->Tell();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    CQuietHandler handler;
    CFile file(&handler);
    CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                     : new RUV::CMemoryStream());
    if (!file.Open(pInput.get(), false))
        return 0;
    file.Authenticate(CTextString(""));
    file.GetObject(CObjectPtr(), "/Pages/Kids[0]/Contents");

    CXRefTable& table = file.GetXRefTable();
    int nVisited = 0;
    unsigned char buffer[4096];
    for (int n = table.GetNextEntryNumber(1); n < table.GetCount() && nVisited < 20000;
         n = table.GetNextEntryNumber(n + 1)) {
        CXRefTable::CEntry const& entry = table.GetEntry(n);
        if (entry.m_type == CXRefTable::eFree)
            continue;
        ++nVisited;
        CObjectPtr const pObject =
            file.GetObject(n, entry.m_type == CXRefTable::eInUse ? entry.m_nGeneration : 0);
        Touch(pObject->GetValueObject(), 0);
        if (pObject->IsStream()) {
            CByteStreamPtr const pData = pObject->GetDecodedStream();
            uint64_t nTotal = 0;
            while (pData.IsValid() && nTotal < (1u << 18)) {
                uint64_t const nRead = pData->Read(buffer, sizeof buffer);
                if (nRead == 0)
                    break;
                nTotal += nRead;
            }
        }
        pObject->Unload();
    }
    file.Close();
    return 0;
}
