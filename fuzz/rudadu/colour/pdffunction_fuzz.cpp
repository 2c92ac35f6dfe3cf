// Functions built from the objects of a file made of arbitrary bytes: the first byte picks
// the object and the decode ranges, the rest is the file (read with recovery). A built
// function is evaluated on points and on rows in both forms; no evaluation may write past
// the outputs the function has or read past the inputs of a row.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/colour/pdffunction.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 2 || size > (1u << 18))
        return 0;
    unsigned const nSelector = data[0];
    pdffuzz::CQuietHandler handler;
    try {
        PDF::CDocument document(&handler);
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(data + 1, static_cast<unsigned long>(size - 1)));
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            return 0;
        for (int n = 1; n <= 12; ++n) {
            std::unique_ptr<PDF::CFunction> const pFunction(
                PDF::CFunction::Create(document.GetFile()->GetObject(n, 0)));
            if (!pFunction)
                continue;
            int const m = pFunction->GetInputCount();
            int const k = pFunction->GetOutputCount();
            if (m < 0 || m > PDF::CFunction::c_nMaxPairs || k < 0 || k > PDF::CFunction::c_nMaxPairs)
                std::abort();
            // The inputs the function reads (at least one) and exactly its outputs.
            std::vector<double> in(static_cast<size_t>(m < 1 ? 1 : m));
            std::unique_ptr<double[]> const pOut(new double[static_cast<size_t>(k) + 1]);
            for (double x : {-1.0, 0.0, 0.37, 0.5, 1.0, 2.5, std::nan("")}) {
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = x * static_cast<double>(i + 1);
                pFunction->DoFunction(in.data(), pOut.get());
            }
            int const nBytes = m < 1 ? 1 : m;
            int const nCount = 1 + static_cast<int>(nSelector % 300);
            std::vector<unsigned char> src(static_cast<size_t>(nBytes) * nCount);
            for (size_t i = 0; i < src.size(); ++i)
                src[i] = data[i % size];
            std::vector<unsigned char> dst(static_cast<size_t>(k) * nCount);
            std::vector<double> decode(2 * PDF::CFunction::c_nMaxPairs);
            for (size_t i = 0; i < decode.size(); ++i)
                decode[i] = (i & 1) ? 1.0 + (nSelector & 3) : -(nSelector >> 6) * 0.5;
            // Decode slices as long as needed, and shorter ones that must be refused.
            size_t const nSrc = 2 * static_cast<size_t>(nBytes);
            size_t const nDst = 2 * static_cast<size_t>(k);
            pFunction->DoFunction(src.data(), RUV::CSlice<double const>(decode.data(), nSrc), dst.data(),
                                  RUV::CSlice<double const>(decode.data(), nDst), nCount);
            pFunction->DoFunction(src.data(), RUV::CSlice<double const>(decode.data(), nSrc ? nSrc - 1 : 0),
                                  dst.data(), RUV::CSlice<double const>(decode.data(), nDst), nCount);
        }
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
