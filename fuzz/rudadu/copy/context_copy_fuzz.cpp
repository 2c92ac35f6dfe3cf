// The schema-guided copies of a document opened from arbitrary bytes: the recursive and the
// queue-based context copier, each in the three signature modes, save the whole document
// into memory. Outline and bead loops, signature fields with broken Parent chains,
// structure references to nothing, deep chains and shared graphs must all end; nothing may
// crash or leak, and no copy may leave the context stack unbalanced.
#include <rudadu/copy/pdfcontextcopier.h>
#include <rudadu/copy/pdfcontexttraversernonrec.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_input.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <type_traits>

namespace {

template <class TCopier, class F>
void Copy(uint8_t const* data, size_t size, F&& configure)
{
    pdffuzz::CQuietHandler handler;
    TCopier copier(&handler);
    configure(copier);
    RUV::CObjectPtr<RUV::CMemoryStream> const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                                           : new RUV::CMemoryStream());
    if (!copier.Open(pInput.get(), PDF::CTextString("")))
        return;
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    copier.SaveAs(pOutput, PDF::CTextString(), PDF::CTextString(), -1, 0, PDF::CString(), PDF::CString());
    if constexpr (std::is_same_v<TCopier, PDF::CContextDocumentCopier>)
        pdffuzz::Check(copier.GetContext() == nullptr && copier.GetFormDepth() == 0 && copier.GetCurrentPage() == 0);
    copier.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 18))
        return 0;
    for (int nMode : {0, 1, 2}) {
        Copy<PDF::CContextDocumentCopier>(data, size, [nMode](PDF::CContextDocumentCopier& c) {
            c.SetSignatureRemoval(nMode);
            c.SetObjStmAggressive(nMode == 1);
        });
    }
    Copy<PDF::CContextDocumentCopierNonRec>(data, size, [](PDF::CContextDocumentCopierNonRec&) {});
    return 0;
}
