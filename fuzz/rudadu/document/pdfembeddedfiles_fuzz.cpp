// A document's embedded files over arbitrary bytes, and invoice detection over arbitrary
// XML. The first byte selects: bit 0 clear opens the rest as a PDF (a portfolio's
// initial document opens, bounded to 1 MiB), lists and sorts its embedded files, loads
// each, reads its name, safe leaf and data; bit 0 set reads the rest as an invoice XML.
// Whatever the input, everything ends and closing releases everything.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/document/pdffilespec.h>
#include <rudadu/document/pdfinvoice.h>
#include <rudadu/syntax/pdfstring.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

void ReadSome(PDF::TByteStream* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return;
    unsigned char buffer[4096];
    int64_t nTotal = 0;
    while (nTotal < (1 << 16)) {
        int64_t const n = pStream->Read2(buffer, sizeof buffer);
        if (n <= 0)
            break;
        nTotal += n;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    unsigned const nSelector = data[0];
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (nSelector & 1) {
        PDF::CXMPEnvironment environment(nullptr, &handler);
        auto pFile = PDF::CEmbeddedFile::Create(pInput, &handler, nullptr, -1, nullptr, nullptr, nullptr, nullptr);
        RUV::CBasicString<unsigned short> guideline;
        PDF::TInvoice const eKinds = PDF::getInvoiceType(pFile.get(), &environment, &handler, guideline);
        PDF::TInvoice const eKind = PDF::disambiguateInvoiceType(eKinds);
        PDF::getInvoiceVersion(eKind, guideline.data());
        PDF::getInvoiceFilename(eKind);
        return 0;
    }
    PDF::CDocument document(&handler);
    document.SetOpenCollectionDocument((nSelector & 2) != 0);
    document.SetMaxEmbeddedDocumentSize(1 << 20);
    if (!document.Open(pInput.get(), PDF::CTextString(), false))
        return 0;
    int const nCount = document.GetEmbeddedFilesCount();
    for (int i = 0; i < nCount && i < 64; ++i) {
        PDF::CObjectPtr const pSpec = document.GetEmbeddedFileNo(i);
        PDF::CFileSpec const spec(pSpec);
        RUV::CBasicString<unsigned short> name;
        RUV::CBasicString<unsigned short> leaf;
        if (spec.GetFileName(name, nullptr))
            PDF::CFileSpec::GetSafeLeafName(name, leaf);
        spec.IsRelative(nullptr);
        RUV::CObjectPtr<PDF::CEmbeddedFile> pFile(new PDF::CEmbeddedFile());
        if (pFile->Load(pSpec.get(), &document))
            ReadSome(pFile->GetStream());
        document.IsInitialDocument(pSpec);
    }
    document.IsCollection();
    document.Close();
    return 0;
}
