// Printer font metrics on arbitrary bytes: reading ends and stores nothing past a field;
// what was read is written and read back with the same values.
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool bCondition)
{
    // Aborting turns a failed condition into a crash the fuzzer records, also in builds where
    // assert is compiled out.
    if (!bCondition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > (1u << 16))
        return 0;
    RUV::CObjectPtr<RUV::CMemoryStream> pSource(new RUV::CMemoryStream(data, size));
    PFM::CPFM pfm;
    {
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pSource.get()));
        // Read has to report success for whatever bytes arrive, an empty input included.
        Check(pfm.Read(pIn.get()));
    }
    // A length below the array size shows that the terminator lies inside the field.
    Check(std::strlen(pfm.m_szDeviceName) < sizeof pfm.m_szDeviceName);
    Check(std::strlen(pfm.m_szFaceName) < sizeof pfm.m_szFaceName);
    Check(std::strlen(pfm.m_szDriverName) < sizeof pfm.m_szDriverName);

    RUV::CObjectPtr<RUV::CMemoryStream> pWritten(new RUV::CMemoryStream());
    {
        // The buffered writer goes out of scope before pWritten is rewound and read.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pWritten.get()));
        Check(pfm.Write(pOut.get()));
    }
    pWritten->Reset();
    PFM::CPFM back;
    {
        RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(new RUV::CBufferedInputStream(pWritten.get()));
        Check(back.Read(pIn.get()));
    }
    Check(std::strcmp(back.m_szFaceName, pfm.m_szFaceName) == 0);
    Check(std::strcmp(back.m_szDriverName, pfm.m_szDriverName) == 0);
    Check(back.m_nExtentTable == pfm.m_nExtentTable);
    // The mask keeps both codes within 0 to 255 as indexes. With first 200 and last 100 the loop
    // compares nothing.
    int const nFirst = pfm.m_nFirstChar & 0xFF, nLast = pfm.m_nLastChar & 0xFF;
    // Only the low 16 bits of a width must survive: 65537 comes back as 1.
    for (int c = nFirst; c <= nLast; ++c)
        Check(back.m_nWidths[c] == (pfm.m_nWidths[c] & 0xFFFF));
    return 0;
}
