// The creator's colour spaces over the objects of a file of arbitrary bytes: the first
// byte picks the compliance the document claims (none, PDF/A-1b, PDF/A-2b; the output
// intent is whatever the file's catalog holds), the rest is the file (read with
// recovery). Each of the first objects is converted to the apt spaces (cyclic and deeply
// nested spaces included), the result made into a colour space, and the spaces made
// from the objects become bases and alternates of new indexed, separation and DeviceN
// spaces; a stream is offered as an ICC profile.
#include <rudadu/creator/pdfcreator.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>

namespace {

unsigned short const c_szColorant[] = {'S', 'p', 'o', 't', 0};
unsigned short const c_szColorant2[] = {'G', 'o', 'l', 'd', 0};

void Exercise(PDF::CCreator& creator, PDF::CObjectPtr const& pObject, uint8_t const* data, size_t size)
{
    PDF::CObjectPtr const pConverted = creator.ConvertColorSpace(pObject);
    if (RUV::IsObjectAddress(pObject.get()) && !RUV::IsObjectAddress(pConverted.get()))
        std::abort();
    PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(&creator, pConverted);
    if (!pSpace)
        return;
    int const n = pSpace->GetComponentsPerPixel();
    if (n < 0 || n > DOC::CColor::c_nMaxComponents)
        std::abort();
    // A table of two entries of the base's components, from the input's bytes.
    unsigned char lookup[2 * DOC::CColor::c_nMaxComponents];
    for (size_t i = 0; i < sizeof lookup; ++i)
        lookup[i] = data[i % size];
    (void)creator.CreateIndexedColorSpace(2, lookup, pSpace);
    PDF::CObjectPtr const pTint = pObject->GetAt(3);
    (void)creator.CreateSeparationColorSpace(c_szColorant, pSpace, pTint);
    unsigned short const* names[2] = {c_szColorant, c_szColorant2};
    (void)creator.CreateDeviceNColorSpace(2, names, pSpace, pTint);
    if (pObject->IsStream()) {
        PDF::CByteStreamPtr const pData = pObject->GetDecodedStream();
        if (RUV::IsObjectAddress(pData.get()))
            (void)creator.CreateICCColorSpace(pData.get(), (data[0] & 4) ? pSpace : nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    static TPDFCompliance const c_aCompliance[4] = {0, ePDFA1b, ePDFA2b, ePDFA1b};
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CCreator creator(&handler);
        creator.SetCMSEngine("none");
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1)));
        if (!creator.Open(pInput.get(), PDF::CTextString(), false))
            return 0;
        if (TPDFCompliance const compliance = c_aCompliance[data[0] & 3])
            creator.SetCompliance(compliance);
        for (int iType = -1; iType <= 3; ++iType)
            (void)creator.CreateAptDeviceColorSpace(iType);
        for (int n = 1; n <= 16; ++n) {
            PDF::CObjectPtr const pObject = creator.GetFile()->GetObject(n, 0);
            Exercise(creator, pObject, data, size);
            // The elements of an array are colour spaces of their own in many files.
            for (int i = 1; i < 3; ++i)
                Exercise(creator, pObject->GetAt(i), data, size);
        }
        (void)creator.Close();
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
