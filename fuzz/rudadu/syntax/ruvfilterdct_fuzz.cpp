// Feeds arbitrary JPEG data to the DCT decoder: alone, with a tables stream split off
// the input, through the stream-filter factory with fuzzed decode parameters and image
// entries, and as samples through the encoder whose output is decoded again.
//
// Input: one mode byte (bits 0-1: plain, tables, factory, encoder; bits 2-7 pick the
// read size and the parameters), one parameter byte, then the data. In tables mode
// the next two bytes give the length of the tables stream, which comes first.
#include <rudadu/syntax/pdffilter.h>
#include <rudadu/syntax/pdfobject.h>

#include <duzuru/filters/ruvfilterdct.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

// 8 MiB (8,388,608 bytes) for each pass. The total is tested before a read, so a pass can
// overshoot by just under one chunk.
constexpr uint64_t kMaxOutput = 1 << 23;

// The owning pointer lets callers hand the new stream straight to a decoder's constructor as a
// temporary.
RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Memory(uint8_t const* data, size_t size)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(new RUV::CMemoryStream(data, size));
}

// Pulls decoded data through one buffer and throws it away; the point is to make the decoder run.
// A pass ends when a read yields nothing or the cap is reached, which keeps a tiny input with huge
// declared dimensions from running on.
void Drain(RUV::IBasicStream<unsigned char>* pStream, uint64_t nChunk, bool bReset)
{
    // The callers pass at least 1, so a read of nothing means the end of the data and not an empty
    // request.
    std::vector<unsigned char> buffer(nChunk);
    for (int pass = 0; pass < (bReset ? 2 : 1); ++pass) {
        uint64_t nTotal = 0;
        while (nTotal < kMaxOutput) {
            uint64_t const n = pStream->Read(buffer.data(), nChunk);
            if (n == 0)
                break;
            nTotal += n;
        }
        // The second pass reads the same decoder again from the start, so state left over from the
        // first pass gets exercised. A refused reset ends the draining.
        if (bReset && !pStream->Reset())
            break;
    }
}

PDF::CObjectPtr Integer(long long n)
{
    return PDF::CObjectPtr(new PDF::CIntegerObject(n));
}

PDF::CObjectPtr Name(char const* sz)
{
    return PDF::CObjectPtr(new PDF::CNameObject(sz));
}

// An image dictionary: colour spaces of every kind the default transform looks at, and
// sizes from none to absurd.
PDF::CObjectPtr Image(unsigned nChoice)
{
    // The bits of nChoice overlap: 0-2 pick the colour space, 3-5 the width, 4-6 the height and 7
    // the abbreviated inline keys. For 0x1C that is the ICC array with N = -1, width -1 and height
    // 16. Choice 0 adds no colour space at all.
    PDF::CObjectPtr p(new PDF::CDictionaryObject());
    bool const bInline = (nChoice & 0x80) != 0;
    char const* const szSpace = bInline ? "CS" : "ColorSpace";
    switch (nChoice % 8) {
    case 1: p->AddEntry(szSpace, Name("DeviceRGB")); break;
    case 2: p->AddEntry(szSpace, Name("G")); break;
    case 3: p->AddEntry(szSpace, Name("DeviceCMYK")); break;
    case 4: {
        PDF::CObjectPtr pArray(new PDF::CArrayObject());
        PDF::CObjectPtr pProfile(new PDF::CDictionaryObject());
        // nChoice comes from one byte, so N runs from -1 to 6. Bit 7 is part of the shift, so
        // inline images get 3 to 6 and the others -1 to 2.
        pProfile->AddEntry("N", Integer(static_cast<long long>(nChoice >> 5) - 1));
        pArray->Add(Name("ICCBased"));
        pArray->Add(pProfile);
        p->AddEntry(szSpace, pArray);
        break;
    }
    // Not a device space name, so it says nothing by itself about the number of components.
    case 5: p->AddEntry(szSpace, Name("Cs1")); break;
    // The second element is a number where the colorant names belong, and the array ends early.
    case 6: {
        PDF::CObjectPtr pArray(new PDF::CArrayObject());
        pArray->Add(Name("DeviceN"));
        pArray->Add(Integer(3));
        p->AddEntry(szSpace, pArray);
        break;
    }
    // A colour space of the wrong type, neither a name nor an array.
    case 7: p->AddEntry(szSpace, Integer(5)); break;
    default: break;
    }
    // JPEG frame sizes are 16-bit, so 65535 is the largest that fits and 70000 is beyond it;
    // 2147483647 is the largest signed 32-bit value and 1 << 40 needs more than 32 bits.
    static long long const sizes[] = {0, 16, 70000, -1, 2147483647, 1LL << 40, 3, 65535};
    p->AddEntry(bInline ? "W" : "Width", Integer(sizes[(nChoice >> 3) % 8]));
    p->AddEntry(bInline ? "H" : "Height", Integer(sizes[(nChoice >> 4) % 8]));
    return p;
}

// Bits 5-6 select no entry, zero, a number from 1 to 8, or a name where a number belongs. For
// nChoice 0x41 the selector is 2 and the value 1 + 1 = 2.
PDF::CObjectPtr Parms(unsigned nChoice)
{
    PDF::CObjectPtr p(new PDF::CDictionaryObject());
    switch ((nChoice >> 5) % 4) {
    case 1: p->AddEntry("ColorTransform", Integer(0)); break;
    case 2: p->AddEntry("ColorTransform", Integer(1 + (nChoice & 7))); break;
    case 3: p->AddEntry("ColorTransform", Name("x")); break;
    default: break;
    }
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Just the two steering bytes are required; the data after them may be empty.
    if (size < 2)
        return 0;
    unsigned const mode = data[0];
    unsigned const choice = data[1];
    data += 2;
    size -= 2;
    // mode >> 2 is at most 63, so the chunk lies between 1 and 6112 bytes and reads end at varying
    // places inside the decoder's rows.
    uint64_t const nChunk = 1 + (mode >> 2) * 97;
    switch (mode & 3) {
    case 0: {
        RUV::CDCTParameters parameters;
        // Gives -1 to 2.
        parameters.m_nColorTransform = static_cast<int32_t>(choice % 4) - 1;
        parameters.m_nHeight = (choice & 0x10) ? 40 : 0;
        parameters.m_bReportAllWarnings = (choice & 0x20) != 0;
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDecoder(
            new RUV::CDCTDecodeFilter(Memory(data, size), &parameters, nullptr));
        Drain(pDecoder, nChunk, (choice & 0x40) != 0);
        break;
    }
    case 1: {
        // Must come before size - 2 below, which is unsigned and would wrap.
        if (size < 2)
            return 0;
        // The length is big-endian and cut to what is left. With 10 bytes here and a length of
        // 256, the tables take the remaining 8 and the image stream is empty.
        size_t const nTables = std::min<size_t>(size - 2, static_cast<size_t>(data[0] << 8 | data[1]));
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pTables = Memory(data + 2, nTables);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDecoder(
            new RUV::CDCTDecodeFilter(Memory(data + 2 + nTables, size - 2 - nTables), nullptr, nullptr, pTables));
        Drain(pDecoder, nChunk, (choice & 0x40) != 0);
        break;
    }
    case 2: {
        PDF::CObjectPtr const pDictionary = Image(choice);
        // Mixing both bytes keeps the parameters from being tied to the image dictionary, which
        // depends on choice alone.
        PDF::CObjectPtr const pParms = Parms(mode ^ choice);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pInput = Memory(data, size);
        // The factory may return no decoder for such entries, hence the validity test before
        // draining.
        PDF::CByteStreamPtr pDecoder = PDF::CFilter::CreateDecodeFilter(pInput.get(), "DCT", pDictionary, pParms);
        if (pDecoder.IsValid())
            Drain(pDecoder.get(), nChunk, (choice & 0x80) != 0);
        break;
    }
    default: {
        // The samples of a small image; the encoded data must decode again.
        RUV::CDCTParameters parameters;
        static int const components[] = {1, 3, 4, 2};
        parameters.m_nComponents = components[choice % 4];
        parameters.m_nColorSpace = static_cast<int32_t>((choice >> 2) % 7);
        parameters.m_nColorTransform = static_cast<int32_t>((choice >> 5) % 4) - 1;
        // Even values from 0 to 126, so qualities above 100 occur too.
        parameters.m_nQuality = static_cast<int32_t>(mode >> 2) * 2;
        parameters.m_nWidth = 1 + static_cast<int32_t>((mode >> 2) % 37);
        // Width and component count are both at least 1, so the division below has a non-zero
        // divisor.
        uint64_t const nRow = static_cast<uint64_t>(parameters.m_nWidth * parameters.m_nComponents);
        // One row more than the data fills, so the encoder is short of samples unless the cap
        // applies. With width 5, 3 components and 100 bytes a row takes 15 bytes, giving 7 rows,
        // or 105 bytes.
        parameters.m_nHeight = static_cast<int32_t>(std::min<uint64_t>(size / nRow + 1, 2000));
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pOutput(new RUV::CMemoryStream());
        {
            // The inner scope releases the encoder before its output is rewound and read; there is
            // no separate call to finish the encoding.
            RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pEncoder(
                new RUV::CDCTEncodeFilter(pOutput, &parameters, nullptr));
            pEncoder->Write(data, size);
        }
        pOutput->Seek(0);
        RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> pDecoder(new RUV::CDCTDecodeFilter(pOutput, nullptr, nullptr));
        Drain(pDecoder, 4096, false);
        break;
    }
    }
    return 0;
}
