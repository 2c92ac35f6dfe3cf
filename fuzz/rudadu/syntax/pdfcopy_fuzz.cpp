// Copying what an arbitrary file holds into a new file and writing it: the object copier
// over hostile graphs (cycles, long chains, missing and self-referring objects), the
// digest computer over the same objects, object streams and the cross-reference stream
// of the output, and reading the written output back. Whatever the input, the walks end,
// the output is written or the flush says it failed, and a written output whose catalog
// is a dictionary opens again.
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobjectdigest.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

using namespace PDF;

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

using pdffuzz::CQuietHandler;

class CDigests : public CObjectDigestComputer {
public:
    explicit CDigests(int nCount) : m_entries(static_cast<size_t>(nCount > 0 ? nCount : 0)) {}
    CEntry* GetEntry(int n) override
    {
        if (n <= 0 || static_cast<size_t>(n) >= m_entries.size())
            return nullptr;
        CEntry& entry = m_entries[static_cast<size_t>(n)];
        if (entry.nKey == 0)
            entry = CEntry{n, -1, 0, 0};
        return &entry;
    }

private:
    std::vector<CEntry> m_entries;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    CQuietHandler handler;
    CFile input(&handler);
    CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                     : new RUV::CMemoryStream());
    if (!input.Open(pInput.get(), false))
        return 0;
    input.Authenticate(CTextString(""));

    // Digests of the objects the catalog reaches, bounded by the table's size.
    int const nCount = input.GetXRefTable().GetCount();
    if (nCount < 200000) {
        CDigests digests(nCount);
        digests.Traverse(input.GetRootObject());
    }

    RUV::CObjectPtr<RUV::CMemoryStream> const pMemory(new RUV::CMemoryStream());
    bool bWritten = false;
    bool bRootDictionary = false;
    {
        CFile output(&handler);
        Check(output.Create(CByteStreamPtr(pMemory.get()), CString(), true));
        output.SetVersion(RUV::CMajorMinorVersion(1, 7));
        {
            CObjectCopier copier(&input, &output, eObjStmCategoryNone);
            CObjectPtr const pRoot = copier.Traverse(input.GetRootObject());
            bRootDictionary = pRoot->IsDictionary();
            output.SetRootObject(pRoot);
            output.SetInfoObject(copier.Traverse(input.GetInfoObject()));
        }
        bWritten = output.Flush();
        output.Close();
    }
    input.Close();

    if (bWritten && bRootDictionary) {
        CFile again(&handler);
        Check(again.Open(pMemory.get(), false));
        again.Close();
    }
    return 0;
}
