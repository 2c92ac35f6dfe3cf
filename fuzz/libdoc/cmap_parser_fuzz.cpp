// Reads arbitrary bytes as a CMap program and loads it into every decoder that CMaps fill:
// as a ToUnicode map, as an embedded CMap encoding translated through a collection, and
// as the code ranges of the widths and vertical-metrics decoders (widths and vertical
// metrics taken from the input's first bytes). The input is then decoded through each.
#include <libdoc/doctexthelper.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <cstddef>
#include <cstdint>

namespace {

RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> Stream(uint8_t const* data, size_t size)
{
    return RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>(
        new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
}

void Forget(RUV::CError* pError)
{
    if (pError != RUV::CError::GetMemoryAllocateError())
        delete pError;
}

// Glyph metrics from the first bytes: ranges of CIDs sorted by first index.
void Metrics(uint8_t const* data, size_t size, DOC::CGlyphMetrics<double>& widths,
             DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric>& vertical)
{
    uint64_t nFirst = 0;
    for (size_t i = 0; i + 3 < size && i < 64; i += 4) {
        nFirst += data[i] | (data[i + 1] & 0x0F) << 8;
        uint64_t const nCount = 1 + data[i + 2];
        if (data[i + 1] & 0x80) {
            double values[256];
            for (uint64_t j = 0; j < nCount; ++j)
                values[j] = static_cast<double>(data[i + 3] + j);
            widths.AddExplicitRange(nFirst, nCount, values);
        } else {
            widths.AddConstantRange(nFirst, nCount, data[i + 3] * 4.0);
        }
        vertical.AddConstantRange(nFirst, nCount, DOC::CVerticalGlyphMetric{-1.0 * data[i + 3], 10, 20});
        nFirst += nCount;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RUV::CSlice<unsigned char const> const all(data, size);

    DOC::CToUnicodeDecoder toUnicode;
    try {
        toUnicode.LoadToUnicode(Stream(data, size).get(), nullptr);
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    DOC::CToUnicodeDecoder cidText;
    try {
        DOC::CCidSystemInfo const info{"Adobe", "Japan1", 6};
        cidText.LoadCustomCmapEncoding(Stream(data, size).get(), info, nullptr);
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    for (DOC::CToUnicodeDecoder const* p : {&toUnicode, &cidText}) {
        RUV::CBasicString<unsigned short> text;
        RUV::CSlice<unsigned char const> codes = all;
        p->Decode(text, codes);
        // The output is valid UTF-16.
        for (uint64_t i = 0; i < text.size(); ++i) {
            unsigned const u = text[i];
            if (u >= 0xD800 && u <= 0xDBFF) {
                unsigned const next = text[i + 1];
                if (next < 0xDC00 || next > 0xDFFF)
                    __builtin_trap();
                ++i;
            } else if (u >= 0xDC00 && u <= 0xDFFF) {
                __builtin_trap();
            }
        }
    }

    DOC::CGlyphMetrics<double> widths(1000.0);
    DOC::CGlyphMetrics<DOC::CVerticalGlyphMetric> vertical(DOC::CVerticalGlyphMetric{-1000, 0, 880});
    Metrics(data, size, widths, vertical);
    DOC::CWidthsDecoder widthsDecoder;
    DOC::CVerticalMetricsDecoder verticalDecoder;
    try {
        RUV::CObjectPtr<DOC::CCmapParser> pParser(new DOC::CCmapParser(Stream(data, size).get(), nullptr));
        widthsDecoder.LoadCmapEncoding(*pParser, widths);
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    try {
        RUV::CObjectPtr<DOC::CCmapParser> pParser(new DOC::CCmapParser(Stream(data, size).get(), nullptr));
        verticalDecoder.LoadCmapEncoding(*pParser, widths, vertical);
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    RUV::CBuffer<double> advances;
    RUV::CSlice<unsigned char const> codes = all;
    try {
        widthsDecoder.Decode(advances, codes);
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    RUV::CBuffer<DOC::CVerticalGlyphMetric> metrics;
    codes = all;
    try {
        verticalDecoder.Decode(metrics, codes);
    } catch (RUV::CError* pError) {
        Forget(pError);
    }
    return 0;
}
