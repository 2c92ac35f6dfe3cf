// Multiple-master instances of arbitrary Type 1 fonts: a font the reader takes and that
// has masters gives both instances (CFF and Type 1) for a design vector and, in a second
// round, with requested widths; every run ends and never crashes, and the CFF instance
// is written and read again.
#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvlogger.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static bool const bQuiet = [] {
        RUV::Logging::CLogger::GetInstance().SetLogLevel("rudadu", RUV::Logging::off);
        return true;
    }();
    (void)bQuiet;
    if (size > (1u << 20) || size < 4)
        return 0;
    // The first four bytes choose the design vector.
    double const design[3] = {data[0] * 4.0, data[1] * 4.0 - 100, (data[2] - 128) / 4.0};
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data + 4, size - 4));
    CFF::CPFB_MM font;
    {
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pSource.get()));
        if (!font.Read(pIn.get(), false) || !font.IsMultipleMaster())
            return 0;
    }
    std::vector<double> widths(static_cast<std::size_t>(std::max(font.m_nGlyphs, 1)), 0);
    for (std::size_t g = 0; g < widths.size(); ++g)
        widths[g] = g % 3 == 0 ? 0 : 300 + data[3] + static_cast<double>(g);
    for (double const* pWidths : {static_cast<double const*>(nullptr), static_cast<double const*>(widths.data())}) {
        CFF::CCFF cff;
        Check(font.CreateInstance(cff, design, pWidths));
        RUV::CObjectPtr<RUV::CMemoryStream> pWritten(new RUV::CMemoryStream());
        {
            RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pWritten.get(), true));
            Check(cff.Write(pOut.get()));
        }
        pWritten->Reset();
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pWritten.get(), true));
        CFF::CCFF again;
        Check(again.Read(pIn.get(), false));
        PFB::CPFB t1;
        Check(font.CreateInstance(t1, design, pWidths));
    }
    return 0;
}
