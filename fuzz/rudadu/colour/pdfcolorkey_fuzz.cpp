// Colour-space keys of parsed objects: the input's first byte is the buffer size (0: no
// buffer), the rest is parsed as one PDF value (references name placeholder objects),
// whose key is made into a buffer of that size. A key must be terminated inside the buffer and never
// written beyond it; the value is also read as a PDF colour.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfparser.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    size_t const nBuffer = data[0];
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CFile file(&handler);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pInput(new RUV::CMemoryStream(data + 1, size - 1));
        file.SetStream(pInput.get(), false);
        PDF::CObjectPtr pValue;
        {
            PDF::CParser parser(&file);
            parser.Seek(0);
            parser.GetToken();
            pValue = parser.ParseValue();
        }
        // The buffer exactly as large as asked, with a guard byte the key must not reach.
        std::vector<char> buffer(nBuffer + 1, '\x5A');
        bool const bKey = PDF::CColorSpace::GetHash(pValue, nBuffer ? buffer.data() : nullptr,
                                                    static_cast<unsigned long>(nBuffer));
        if (buffer[nBuffer] != '\x5A')
            std::abort();
        if (bKey && std::memchr(buffer.data(), 0, nBuffer) == nullptr)
            std::abort();
        PDF::CColor const color(pValue);
        (void)color.GetRGB();
        (void)color.GetCMYK();
        (void)static_cast<PDF::CObjectPtr>(color);
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
