// IOCA image data and AFP (MO:DCA) documents turned into TIFF files. Only bilevel image
// contents are taken, uncompressed or CCITT T.6; each becomes one TIFF page whose data is
// stored as it came. Problems are written to standard error, as the command-line tools
// built on these functions always did.
#include <rudadu/image/pdfcodectiff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstream.h>

#include <libtiff/tifdocument.h>
#include <libtiff/tifpage.h>
#include <libtiff/tifstream.h>

#include <cstdio>
#include <vector>

namespace {

using TStream = RUV::IBasicStream<unsigned char>;

// Reads a stream through an 8192-byte buffer, 16-bit values big-endian; one byte can be
// given back.
class CReader {
public:
    // Keeps a plain pointer and takes no ownership, so the stream must outlive the reader.
    explicit CReader(TStream* pStream) : m_pStream(pStream) {}

    // Returns 0 to 255, or -1 at the end of the data; the int result keeps a real 0xFF byte apart
    // from the end marker. A byte given back is served before the buffer, even once the end was
    // reached.
    int GetByte()
    {
        if (m_nPushed >= 0) {
            int const c = m_nPushed;
            m_nPushed = -1;
            return c;
        }
        // Equal positions mean that the buffer is used up, which also holds at the start when both
        // are 0, so the first call fills it. A short read is fine; a read of 0 bytes counts as the
        // end.
        if (m_nNext == m_nFilled) {
            if (m_bEnd)
                return -1;
            m_nFilled = static_cast<size_t>(m_pStream->Read(m_buffer, sizeof(m_buffer)));
            m_nNext = 0;
            if (m_nFilled == 0) {
                // The end is remembered, so later calls return -1 without reading the stream
                // again.
                m_bEnd = true;
                return -1;
            }
        }
        return m_buffer[m_nNext++];
    }
    // There is a single slot: a second call before the next GetByte replaces the first byte.
    // Passing -1 leaves the slot empty.
    void PushBack(int c) { m_nPushed = c; }
    // -1 when the data ends within the value.
    int32_t GetShort()
    {
        // The high byte comes first: 0x01 then 0x2C gives 300. If the second byte is missing, the
        // first has still been consumed.
        int const a = GetByte();
        if (a < 0)
            return -1;
        int const b = GetByte();
        if (b < 0)
            return -1;
        return (a << 8) | b;
    }
    // Appends up to n bytes to out (when given); the count read.
    size_t Read(size_t n, std::vector<unsigned char>* pOut)
    {
        // Goes through GetByte so that a byte given back is counted too. Without a vector the
        // bytes are merely skipped. A result below n means that the data ended early.
        size_t nDone = 0;
        while (nDone < n) {
            int const c = GetByte();
            if (c < 0)
                break;
            if (pOut)
                pOut->push_back(static_cast<unsigned char>(c));
            ++nDone;
        }
        return nDone;
    }

private:
    TStream* m_pStream;
    unsigned char m_buffer[8192];
    size_t m_nNext = 0;
    size_t m_nFilled = 0;
    int m_nPushed = -1;
    bool m_bEnd = false;
};

constexpr int kBeginImageContent = 0x91;
constexpr int kEndImageContent = 0x93;
constexpr int kImageSize = 0x94;
constexpr int kImageEncoding = 0x95;
constexpr int kImageDataElementSize = 0x96;
// A two-byte code, in the form ConvertIOCA builds it: 0xFE in the high byte and the second code
// byte in the low one.
constexpr int kImageData = 0xFE92;
// Class, type and category in one number, as ConvertAFP assembles them.
constexpr uint32_t kImagePictureData = 0xD3EEFB;

// Turns units per ten inches (base 0) or per ten centimetres (base 1) into dots per inch: 2400 in
// base 0 gives 240, 945 in base 1 gives about 240.03. With another base the value is passed on
// unchanged.
double ResolutionOf(int nUnitBase, int nValue)
{
    if (nUnitBase == 0)
        return nValue / 10.0;
    if (nUnitBase == 1)
        return nValue * 0.254;
    return nValue;
}

bool WriteAll(RUV::CMemoryStream* pStream, unsigned char const* p, size_t n)
{
    // An empty block succeeds without touching the stream, as the data pointer of an empty vector
    // may be null.
    return n == 0 || pStream->Write(p, n) == n;
}

// Walks the fields one after another, with pPage and pData as the state of the image being
// collected. Returns 1 when at least one page was written, otherwise 0.
int ConvertIOCA(CReader& in, TStream* pOutput, RUV::IErrorContext* pErrorContext, bool bTrace)
{
    if (!RUV::IsObjectAddress(pOutput))
        return 0;
    RUV::CObjectPtr<TIFF::CDocument> pDocument(new TIFF::CDocument(pOutput, pErrorContext, true));
    if (!pDocument->IsValid())
        return 0;
    RUV::CObjectPtr<TIFF::CPage> pPage;
    RUV::CObjectPtr<RUV::CMemoryStream> pData;
    // Counts the images begun, skipped ones included, so the page number in a warning is the
    // position in the input and not in the TIFF file.
    int nImages = 0;
    int nWritten = 0;
    // Bits of uncompressed data stored least significant first, reversed when written.
    bool bSwapBits = false;
    std::vector<unsigned char> parameters;
    // Drops the current image. Its remaining fields then find null pointers and have no effect
    // until the next begin code creates a new page.
    auto skip = [&]() {
        pPage = nullptr;
        pData = nullptr;
    };
    for (;;) {
        int nCode = in.GetByte();
        // Running out of data between two fields is the normal end.
        if (nCode < 0)
            break;
        int32_t nLength;
        // A code starting with 0xFE has a second byte and a two-byte length; other codes have a
        // one-byte length. So FE 92 01 2C announces 300 bytes of image data, and 94 09 announces 9
        // bytes of image size.
        if (nCode == 0xFE) {
            int const nSecond = in.GetByte();
            nCode = nSecond < 0 ? -1 : (0xFE00 | nSecond);
            nLength = nSecond < 0 ? -1 : in.GetShort();
        } else {
            nLength = in.GetByte();
        }
        // Covers a cut-off code as well as a cut-off length. Pages written before this point still
        // count towards the result.
        if (nLength < 0) {
            RUV_LOG_WARN(" * Invalid sdf field length {:d}", -1);
            break;
        }
        parameters.clear();
        // The parameters are consumed before the code is looked at, so unknown fields are passed
        // over and the reader stands at the next code. When the data ends early, n is smaller than
        // nLength, hence the cases test n before indexing.
        in.Read(static_cast<size_t>(nLength), &parameters);
        unsigned char const* p = parameters.data();
        size_t const n = parameters.size();
        if (bTrace)
            std::printf("sdf: %02X, l: %d\n", nCode, nLength);
        switch (nCode) {
        case kBeginImageContent:
            ++nImages;
            // An image still open at this point is replaced without being written.
            pPage = pDocument->CreatePage();
            pData = new RUV::CMemoryStream(0, 8192);
            bSwapBits = false;
            break;
        case kImageSize:
            if (n >= 9) {
                int const nUnit = p[0];
                int const nX = (p[1] << 8) | p[2];
                int const nY = (p[3] << 8) | p[4];
                int const nWidth = (p[5] << 8) | p[6];
                int const nHeight = (p[7] << 8) | p[8];
                if (bTrace)
                    std::printf("   Unit base: %d, Resolution: %d x %d, Size: %d x %d\n", nUnit, nX, nY, nWidth,
                                nHeight);
                // There is no page outside an image or after a skip; the values are then traced
                // but not used.
                if (pPage) {
                    pPage->SetSize(nWidth, nHeight);
                    pPage->SetResolution(ResolutionOf(nUnit, nX), ResolutionOf(nUnit, nY));
                }
            }
            break;
        case kImageEncoding:
            if (n >= 2) {
                int const nCompression = p[0];
                int const nRecording = p[1];
                int const nBitOrder = n >= 3 ? p[2] : 0;
                if (bTrace)
                    std::printf("   Compression: %d, Recording: %d, Bitorder: %d\n", nCompression, nRecording,
                                nBitOrder);
                if (!pPage)
                    break;
                pPage->SetSamplesPerPixel(1);
                pPage->SetBitsPerSample(1);
                pPage->SetPhotometric(TIFF::eWhiteIsZero);
                pPage->SetFillOrder(nBitOrder != 0 ? 2 : 1);
                // Compression and recording order are both checked before skipping, so an image
                // that fails on both gets both warnings.
                bool bSkip = false;
                if (nCompression == 0x03) {
                    pPage->SetCompression(TIFF::eCompressionNone);
                } else if (nCompression == 0x82) {
                    pPage->SetCompression(TIFF::eCCITTFax4);
                } else {
                    RUV_LOG_WARN(" * Compression type {:d} not suppported - Page {:d} skipped.", nCompression, nImages);
                    bSkip = true;
                }
                if (nRecording != 0x01) {
                    RUV_LOG_WARN(" * Recording order {:d} not supported - Page {:d} skipped.", nRecording, nImages);
                    bSkip = true;
                }
                if (bSkip) {
                    skip();
                } else if (nCompression == 0x03 && nBitOrder != 0) {
                    // The library records the bit order of CCITT data only: uncompressed rows
                    // are stored most significant bit first instead.
                    bSwapBits = true;
                    pPage->SetFillOrder(1);
                }
            }
            break;
        case kImageDataElementSize:
            if (n >= 1) {
                if (bTrace)
                    std::printf("   Size: %d\n", p[0]);
                if (pPage && p[0] != 1) {
                    RUV_LOG_WARN(" * IDE Size Parameter must be 1 - Page skipped.");
                    skip();
                }
            }
            break;
        case kImageData:
            // Image data may be spread over several fields, which are appended in order. The bits
            // are reversed as each field arrives (0x01 becomes 0x80), so the encoding field has to
            // precede the data.
            if (pData) {
                if (bSwapBits)
                    for (unsigned char& c : parameters)
                        c = TIFF::g_swapbits[c];
                if (!WriteAll(pData, parameters.data(), n))
                    skip();
            }
            break;
        case kEndImageContent:
            if (pPage && pData) {
                // The stream stands at its end after the writes and must go back to the start
                // before the page takes its data from it.
                pData->Reset();
                pPage->SetData(pData.get(), false);
                if (pPage->Write())
                    ++nWritten;
            }
            // Must follow Write, since it releases both the page and the data. It also makes a
            // second end code harmless to the page count.
            skip();
            break;
        default:
            break;
        }
    }
    // An image without its end code is dropped here, unwritten, and the page is let go before its
    // document.
    skip();
    // Releasing the document writes out what it still buffers.
    pDocument = nullptr;
    // Input without one complete image gives no file: a TIFF without pages is no image.
    return nWritten > 0 ? 1 : 0;
}

int ConvertAFP(CReader& in, TStream* pOutput, RUV::IErrorContext* pErrorContext, bool bTrace)
{
    int const nFirst = in.GetByte();
    if (nFirst == 0x70) {
        // This byte is already the first field code of bare image data, so ConvertIOCA has to see
        // it again.
        in.PushBack(nFirst);
        return ConvertIOCA(in, pOutput, pErrorContext, bTrace);
    }
    if (nFirst != 0x5A && nFirst != 0x00) {
        RUV_LOG_WARN(" * Unknown file type {:02X}", nFirst);
        return 0;
    }
    // In such files a 0x5A may stand before each record. Otherwise the first byte is already the
    // high byte of a length and must be kept.
    bool const bCarriageControl = nFirst == 0x5A;
    RUV::CObjectPtr<RUV::CMemoryStream> pIOCA(new RUV::CMemoryStream(0, 8192));
    std::vector<unsigned char> data;
    int c = nFirst;
    for (;;) {
        // Not done for files without the prefix, where 0x5A can be a genuine length byte.
        if (bCarriageControl && c == 0x5A)
            c = in.GetByte();
        // The two bytes before the class code are the length, wherever it is found.
        int nHigh = c;
        int nLow = in.GetByte();
        int d = nLow < 0 ? -1 : in.GetByte();
        // Slides a three-byte window along until its last byte is 0xD3. With 00 00 20 D3 the first
        // try sees 0x20, shifts once, and ends with the length bytes 00 20.
        while (d >= 0 && d != 0xD3) {
            nHigh = nLow;
            nLow = d;
            d = in.GetByte();
        }
        if (nHigh < 0 || nLow < 0 || d < 0) {
            RUV_LOG_WARN(" * Classcode 0xd3 not found");
            return 0;
        }
        int const nType = in.GetByte();
        int const nCategory = in.GetByte();
        int const nFlags = in.GetByte();
        int32_t const nReserved = nFlags < 0 ? -1 : in.GetShort();
        if (nType < 0 || nCategory < 0 || nFlags < 0 || nReserved < 0) {
            RUV_LOG_WARN(" * Invalid structured field introducer");
            return 0;
        }
        // The length includes the eight bytes of the introducer (two of length, three of
        // identifier, one of flags, two reserved) but not the 0x5A. A length of 0x0010 thus leaves
        // 8 bytes of data, and one below 8 is refused.
        int32_t const nDataLength = ((nHigh << 8) | nLow) - 8;
        if (nDataLength < 0) {
            RUV_LOG_WARN(" * Invalid structured field introducer");
            return 0;
        }
        uint32_t const nIdentifier = (0xD3u << 16) | (static_cast<uint32_t>(nType) << 8) | static_cast<uint32_t>(nCategory);
        if (nDataLength > 0) {
            data.clear();
            in.Read(static_cast<size_t>(nDataLength), &data);
            int nExtension = -1;
            if (nFlags & 0x01) {
                nExtension = in.GetByte();
                if (nExtension < 2) {
                    RUV_LOG_WARN(" * Ext length < 0");
                    return 0;
                }
                in.Read(static_cast<size_t>(nExtension - 1), nullptr);
            }
            if (bTrace) {
                std::printf("Identifier: %06X\n", nIdentifier);
                std::printf("Data length: %d\n", nDataLength);
                std::printf("Flags: Ext: %d, Seg: %d, Pad: %d\n", (nFlags & 0x01) ? 1 : 0, (nFlags & 0x04) ? 1 : 0,
                            (nFlags & 0x10) ? 1 : 0);
                if (nExtension >= 0)
                    std::printf("Extended data length: %d\n", nExtension);
            }
            // Picture data is joined across records, because an image field may begin in one
            // record and continue in the next. Parsing therefore waits until all the records are
            // read.
            if (nIdentifier == kImagePictureData && !WriteAll(pIOCA, data.data(), data.size()))
                return 0;
        }
        // The end of the data is accepted here, between records; within an introducer it fails the
        // whole conversion.
        c = in.GetByte();
        if (c < 0)
            break;
    }
    pIOCA->Reset();
    // A second reader with its own buffer, now over the collected image data instead of the input.
    CReader ioca(pIOCA.get());
    return ConvertIOCA(ioca, pOutput, pErrorContext, bTrace);
}

} // namespace

int convert_ioca_to_tiff(TStream* pInput, TStream* pOutput, RUV::IErrorContext* pErrorContext, bool bTrace)
{
    // Only the input is checked here; ConvertIOCA checks the output.
    if (!RUV::IsObjectAddress(pInput))
        return 0;
    CReader in(pInput);
    return ConvertIOCA(in, pOutput, pErrorContext, bTrace);
}

int convert_afp_modca_ioca_to_tiff(TStream* pInput, TStream* pOutput, RUV::IErrorContext* pErrorContext, bool bTrace)
{
    if (!RUV::IsObjectAddress(pInput))
        return 0;
    CReader in(pInput);
    // Bare image data is accepted here as well, since ConvertAFP chooses by the first byte.
    return ConvertAFP(in, pOutput, pErrorContext, bTrace);
}
