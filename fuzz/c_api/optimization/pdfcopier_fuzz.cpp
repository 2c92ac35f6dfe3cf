// A document from arbitrary bytes copied through the content-rewriting document copier.
// The first byte chooses: bit 0 encrypt (user "u", owner "o", print only), bit 1 an extra
// rotation near the 32-bit limit, bit 2 signature removal off. The rest is the file. A
// saved output must open again with the password it was given, and the copier's context
// stack must be balanced afterwards.
#include "optimization/pdfcopier.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>

namespace {

class CQuietHandler : public RUV::CErrorHandler {
public:
    CQuietHandler() { SetReportingLevel(eReportAll); }

protected:
    void OnReport(TPDFErrorCode, va_list) override {}
    void DoReportError(RUV::CContextError*, bool& bKeep) override { bKeep = false; }
};

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 18))
        return 0;
    unsigned const nFlags = data[0];
    ++data;
    --size;
    CQuietHandler handler;
    PDF::CByteStreamPtr const pOutput(new RUV::CMemoryStream());
    PDF::CTextString password;
    bool bSaved = false;
    {
        PDF::CDocumentCopier copier(&handler);
        if (nFlags & 2)
            copier.SetRotate(INT_MAX - 45);
        if (nFlags & 4)
            copier.SetSignatureRemoval(0);
        RUV::CObjectPtr<RUV::CMemoryStream> const pInput(
            size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size)) : new RUV::CMemoryStream());
        if (!copier.Open(pInput.get(), PDF::CTextString("")))
            return 0;
        bSaved = copier.SaveAs(pOutput, (nFlags & 1) != 0, PDF::CTextString("u"), PDF::CTextString("o"), 4, password);
        Check(copier.GetContext() == nullptr && copier.GetFormDepth() == 0 && copier.GetCurrentPage() == 0);
        copier.Close();
    }
    if (!bSaved)
        return 0;
    Check(pOutput->Reset());
    PDF::CDocument again(&handler);
    Check(again.Open(pOutput.get(), password, false));
    again.Close();
    return 0;
}
