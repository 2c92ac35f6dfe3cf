// Image sample filters over arbitrary samples. The first bytes choose the filter, the
// colour space (of a fixed document holding device, CIE-based and Indexed spaces), the
// depth, width, height and the filter's own setting (dithering method, factor, scales,
// channel selection, computed length), the size of the consumer's reads and whether it
// resets or seeks midway; the rest are the samples. Every filter must end, never read or
// write beyond its buffers, and deliver no more than its buffer sizes allow.
#include <rudadu/image/pdfimagefilter.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfparser.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include "pdffuzz_file.h"
#include "pdffuzz_quiet.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Builds one sample filter from ten setting bytes, feeds it the remaining bytes and reads its
// output while watching the buffer. The spaces below become objects of a small PDF that is parsed
// once and shared by later inputs through Fixture, so a run pays only for its own filter. The
// entry point turns the settings into parameters, negative sizes and odd depths among them, and a
// switch makes the filter. Drain then checks each read and aborts on a broken promise, which makes
// a fault visible even when nothing crashes.
char const* const kSpaces[] = {
    "/DeviceGray",
    "/DeviceRGB",
    "/DeviceCMYK",
    "[/Indexed /DeviceRGB 3 <FF000000FF000000FF808080>]",
    "[/Indexed /DeviceGray 255 <00FF>]",
    "[/Indexed /DeviceCMYK 1 <00000000FFFFFFFF>]",
    "[/CalRGB << /WhitePoint [0.9505 1 1.089] /Gamma [1.8 1.8 1.8] >>]",
    "[/CalGray << /WhitePoint [0.9505 1 1.089] >>]",
    "[/Lab << /WhitePoint [0.9505 1 1.089] /Range [-100 100 -100 100] >>]",
    "/Pattern",
};
constexpr int kSpaceCount = sizeof(kSpaces) / sizeof(kSpaces[0]);

// One document for all inputs, holding every space as an object (2 and up) and a colour
// key array (last), made once.
struct SFixture {
    // Declared before document because members are initialized in this order and document is given
    // its address.
    pdffuzz::CQuietHandler handler;
    PDF::CDocument document{&handler};
    std::vector<PDF::CColorSpace*> spaces;
    PDF::CObjectPtr mask;

    SFixture()
    {
        std::vector<std::string> objects = {"<< /Type /Catalog >>"};
        for (char const* sz : kSpaces)
            objects.push_back(sz);
        objects.push_back("[0 100 20 255 0 128 10 200]");
        std::string pdf = pdffuzz::MakeFile(objects, "1.7");
        PDF::CByteStreamPtr const pInput(new RUV::CMemoryStream(pdf.data(), static_cast<unsigned long>(pdf.size())));
        // This PDF is fixed, so a failure to open it means a broken setup; it stops the run
        // instead of passing for bad input.
        if (!document.Open(pInput.get(), PDF::CTextString(), false))
            std::abort();
        // The catalogue is object 1, so space i is object i + 2: the ten spaces are 2 to 11 and
        // the colour key array is 12. These numbers hold only while objects is filled in the order
        // used above.
        for (int i = 0; i < kSpaceCount; ++i)
            spaces.push_back(PDF::CColorSpace::Create(&document, document.GetFile()->GetObject(i + 2, 0)));
        mask = document.GetFile()->GetObject(kSpaceCount + 2, 0);
    }
};

SFixture& Fixture()
{
    // Never deleted, so no destructor runs at exit and document outlives each input that uses the
    // raw pointers in spaces.
    static SFixture* pFixture = new SFixture;
    return *pFixture;
}

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;

// Reads the filter to its end in pieces of nPiece bytes (the preferred size when 0),
// resetting or seeking once midway as asked.
void Drain(RUV::IBasicStream<unsigned char>* pFilter, uint64_t nPiece, int nAction)
{
    if (nPiece == 0)
        nPiece = pFilter->GetPreferredBufferSize();
    if (nPiece == 0 || nPiece > (1u << 20))
        std::abort();
    // The extra last byte is a guard: a filter that writes past nPiece changes the 0xA5 at that
    // index, and the check after the read sees it.
    std::vector<unsigned char> buffer(nPiece + 1, 0xA5);
    uint64_t nTotal = 0;
    for (int nRound = 0; nRound < 2; ++nRound) {
        for (int nReads = 0; nReads < 100000; ++nReads) {
            uint64_t const n = pFilter->Read(buffer.data(), nPiece);
            if (n > nPiece || buffer[nPiece] != 0xA5)
                std::abort();
            if (n == 0)
                break;
            nTotal += n;
            // Action 1 leaves after the third read that gave data, so the reset meets a filter
            // still in mid-stream. Action 2 drains first and then seeks to a third of the output,
            // 900 bytes giving offset 300. Either way nAction is cleared, which makes the second
            // round a plain read to the end.
            if (nReads == 2 && nRound == 0 && nAction == 1)
                break;
        }
        if (nAction == 0)
            return;
        if (nAction == 1)
            (void)pFilter->Reset();
        else
            (void)pFilter->Seek(static_cast<int64_t>(nTotal / 3));
        nAction = 0;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 10 || size > (1u << 16))
        return 0;
    SFixture& fixture = Fixture();
    int const nFilter = data[0] % 13;
    PDF::CColorSpace* const pSpace = data[1] == 255 ? nullptr : fixture.spaces[data[1] % kSpaceCount];
    static int const kBits[] = {1, 2, 4, 8, 16, 3, 8, 0};
    int const nBits = kBits[data[2] & 7];
    // Width runs from -3 to 511 and height from -2 to 79, so zero and negative sizes reach the
    // filters as well.
    int const nWidth = (data[3] | (data[4] & 1) << 8) - (data[4] & 2 ? 3 : 0);
    int const nHeight = data[5] % 80 - (data[4] & 4 ? 2 : 0);
    int const nSetting = data[6];
    double const dX = (data[7] + 1) / 64.0;
    double const dY = (data[8] + 1) / 64.0;
    // The low six bits times 1 to 4, times 7: 0x45 gives 5 * 2 * 7 = 70 bytes, and the largest
    // piece is 1764. Multiples of 7 seldom line up with rows or pixels, so a filter has to carry
    // its state from one read to the next.
    uint64_t const nPiece = (data[9] & 0x3F) == 0 ? 0 : (data[9] & 0x3F) * ((data[9] >> 6) + 1) * 7;
    int const nAction = (data[4] >> 3) % 3;
    std::vector<unsigned char> samples(data + 10, data + size);
    TStreamPtr const pSource(new RUV::CMemoryStream(samples.data(), static_cast<unsigned long>(samples.size())));

    PDF::CColorConversionParameters p;
    p.m_pColorSpace = pSpace;
    p.m_nBitsPerComponent = nBits;
    p.m_nWidth = nWidth;
    p.m_nHeight = nHeight;
    try {
        TStreamPtr pFilter;
        switch (nFilter) {
        case 0:
            pFilter = new PDF::CConvertToRGBFilter(pSource.get(), &p);
            break;
        case 1:
            pFilter = new PDF::CConvertToGrayFilter(pSource.get(), &p);
            break;
        case 2:
            pFilter = new PDF::CConvertToCMYKFilter(pSource.get(), &p);
            break;
        case 3:
            pFilter = new PDF::CConvertTo8BPCFilter(pSource.get(), &p);
            break;
        case 4: {
            PDF::CConvertToBaseCSParameters base;
            // Assigns just the shared base part, so a field added by the derived type keeps what
            // its construction gave it.
            static_cast<PDF::CColorConversionParameters&>(base) = p;
            base.m_bSingleComponent = nSetting & 1;
            pFilter = new PDF::CConvertToBaseCSFilter(pSource.get(), &base);
            break;
        }
        case 5:
            p.m_nBitsPerComponent = nSetting & 0x80 ? nBits : 8;
            pFilter = new PDF::CConvertToBitonalFilter(pSource.get(), &p, static_cast<TPDFDithering>(nSetting % 9));
            break;
        case 6: {
            PDF::CAntialiasParameters a{nWidth, nHeight, nSetting % 12};
            pFilter = new PDF::CAntialiasFilter(pSource.get(), &a);
            break;
        }
        case 7: {
            PDF::CResampleParameters r{pSpace, nBits, nWidth, nHeight, dX, dY};
            pFilter = new PDF::CResampleFilter(pSource.get(), &r);
            break;
        }
        case 8: {
            // The remainder keeps its sign: width 508 becomes 60, while -3 stays -3. Both scales
            // lie between about 0.502 and 1.
            PDF::CUpsampleParameters u{pSpace, nSetting & 0x80 ? nBits : 8, nWidth % 64, nHeight,
                                       dX / 8 + 0.5, dY / 8 + 0.5, (nSetting & 1) != 0};
            pFilter = new PDF::CUpsampleFilter(pSource, u);
            break;
        }
        case 9: {
            PDF::CUnmatteParameters m;
            static_cast<PDF::CColorConversionParameters&>(m) = p;
            // The mask takes the second half of the samples while the image source still spans
            // them all; 101 bytes give a split at 50 and a mask of 51.
            size_t const nSplit = samples.size() / 2;
            TStreamPtr const pMask(new RUV::CMemoryStream(samples.data() + nSplit,
                                                          static_cast<unsigned long>(samples.size() - nSplit)));
            m.m_pSMask = new RUV::CBufferedInputStream(pMask.get(), false, 8192);
            m.m_nSMaskBitsPerComponent = nSetting & 0x80 ? nBits : 8;
            m.m_matte.m_nCount = pSpace ? pSpace->GetComponentsPerPixel() : 0;
            // Bit i % 8 of the setting picks a positive or a negative matte value, so setting 1
            // gives dX to the first component and -dY to the next seven. The index stops at 32
            // whatever count the colour space reports.
            for (int i = 0; i < m.m_matte.m_nCount && i < 32; ++i)
                m.m_matte.m_aComponents[i] = ((nSetting >> (i % 8)) & 1) ? dX : -dY;
            pFilter = new PDF::CUnmatteFilter(pSource.get(), &m);
            break;
        }
        case 10:
            pFilter = new PDF::CColorKeyFilter(pSource.get(), fixture.mask, nWidth, nBits, pSpace);
            break;
        case 11: {
            unsigned char selection[8];
            for (int i = 0; i < 8; ++i)
                selection[i] = (nSetting >> i) & 1;
            // The count runs from 0 to 8, so it never exceeds the eight flags filled above.
            pFilter = new PDF::CChannelFilter(pSource.get(), selection, static_cast<uint64_t>(data[7] % 9));
            if (pFilter->IsValid()) {
                (void)pFilter->GetLength();
                (void)pFilter->Skip(data[8]);
            }
            break;
        }
        default: {
            // High byte first: 1 and 44 give 300. The length is independent of how many samples
            // follow, so the source may be shorter or longer than it.
            uint64_t const nLength = (static_cast<uint64_t>(data[7]) << 8 | data[8]) % 70000;
            pFilter = new PDF::CImageSizeFilter(pSource.get(), nSetting & 1 ? &fixture.handler : nullptr, nLength,
                                                pSpace);
            break;
        }
        }
        if (pFilter->IsValid())
            Drain(pFilter.get(), nPiece, nAction);
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
