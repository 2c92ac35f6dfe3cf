// Opening a document over arbitrary bytes, with no password or the password the first
// byte selects, for reading and for an incremental update: the compliance is determined
// (the XMP of the catalog's Metadata is parsed), the page count read, and a document
// opened for an update is marked changed and flushed into memory, which ends it (the
// metadata, the catalog and the page tree are walked and stored). Whatever the input,
// everything ends and closing releases everything.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 1 || size > (1u << 20))
        return 0;
    static char const* const s_apPasswords[] = {"", "user", "owner", "userpw"};
    unsigned const nSelector = data[0];
    char const* szPassword = s_apPasswords[nSelector & 3];
    bool const bUpdate = (nSelector & 4) != 0;
    ++data;
    --size;
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(size ? new RUV::CMemoryStream(data, static_cast<unsigned long>(size))
                                          : new RUV::CMemoryStream());
    if (!document.Open(pInput.get(), PDF::CTextString(szPassword), bUpdate))
        return 0;
    document.GetCompliance();
    document.GetPageCount();
    document.IsEncrypted();
    if (bUpdate) {
        document.GetCatalog()->AddEntry("Fuzzed", PDF::CObjectPtr(new PDF::CBooleanObject(true)));
        document.SetModified();
        document.Flush();
    }
    document.Close();
    return 0;
}
