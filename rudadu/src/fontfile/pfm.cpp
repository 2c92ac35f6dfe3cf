/*
 * Reads and writes Windows printer font metrics, a little-endian file with a fixed header, text
 * metrics, three names and a table of character widths. Both directions walk the same two field
 * tables, so the order and width of a field are stated once. Writing lays the parts out back to
 * back and computes the offsets of the names and widths from the name lengths, while reading
 * follows the offsets found in the file. Missing data does not make reading fail; it shows up as
 * -1 in the numeric fields.
 */
#include <rudadu/fontfile/pfm.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cstring>

namespace PFM {

namespace {

// Ties a member of CPFM to the number of bytes it takes in the file.
struct SField {
    int32_t CPFM::*pField;
    int nWidth;
};

// The numeric fields of the header after the notice, of the extension and of the
// extended text metrics, in file order with their widths.
constexpr SField kHeader[] = {
    {&CPFM::m_nType, 2}, {&CPFM::m_nPoints, 2}, {&CPFM::m_nVertRes, 2}, {&CPFM::m_nHorizRes, 2},
    {&CPFM::m_nAscent, 2}, {&CPFM::m_nInternalLeading, 2}, {&CPFM::m_nExternalLeading, 2}, {&CPFM::m_nItalic, 1},
    {&CPFM::m_nUnderline, 1}, {&CPFM::m_nStrikeOut, 1}, {&CPFM::m_nWeight, 2}, {&CPFM::m_nCharSet, 1},
    {&CPFM::m_nPixWidth, 2}, {&CPFM::m_nPixHeight, 2}, {&CPFM::m_nPitchAndFamily, 1}, {&CPFM::m_nAvgWidth, 2},
    {&CPFM::m_nMaxWidth, 2}, {&CPFM::m_nFirstChar, 1}, {&CPFM::m_nLastChar, 1}, {&CPFM::m_nDefaultChar, 1},
    {&CPFM::m_nBreakChar, 1}, {&CPFM::m_nWidthBytes, 2}, {&CPFM::m_nDevice, 4}, {&CPFM::m_nFace, 4},
    {&CPFM::m_nBitsPointer, 4}, {&CPFM::m_nBitsOffset, 4},
    // extension
    {&CPFM::m_nSizeFields, 2}, {&CPFM::m_nExtMetricsOffset, 4}, {&CPFM::m_nExtentTable, 4},
    {&CPFM::m_nOriginTable, 4}, {&CPFM::m_nPairKernTable, 4}, {&CPFM::m_nTrackKernTable, 4},
    {&CPFM::m_nDriverInfo, 4}, {&CPFM::m_nReserved, 4}};

// Two bytes each, 26 fields in all, which gives the 52 that the constructor puts into m_nEtmSize.
constexpr int32_t CPFM::*kMetrics[] = {
    &CPFM::m_nEtmSize, &CPFM::m_nEtmPointSize, &CPFM::m_nEtmOrientation, &CPFM::m_nEtmMasterHeight,
    &CPFM::m_nEtmMinScale, &CPFM::m_nEtmMaxScale, &CPFM::m_nEtmMasterUnits, &CPFM::m_nEtmCapHeight,
    &CPFM::m_nEtmXHeight, &CPFM::m_nEtmLowerCaseAscent, &CPFM::m_nEtmLowerCaseDescent, &CPFM::m_nEtmSlant,
    &CPFM::m_nEtmSuperScript, &CPFM::m_nEtmSubScript, &CPFM::m_nEtmSuperScriptSize, &CPFM::m_nEtmSubScriptSize,
    &CPFM::m_nEtmUnderlineOffset, &CPFM::m_nEtmUnderlineWidth, &CPFM::m_nEtmDoubleUpperUnderlineOffset,
    &CPFM::m_nEtmDoubleLowerUnderlineOffset, &CPFM::m_nEtmDoubleUpperUnderlineWidth,
    &CPFM::m_nEtmDoubleLowerUnderlineWidth, &CPFM::m_nEtmStrikeOutOffset, &CPFM::m_nEtmStrikeOutWidth,
    &CPFM::m_nEtmKernPairs, &CPFM::m_nEtmKernTracks};

// The metrics start at 147 and take 52 bytes, so the first name starts at 199. A field added to
// either table moves this.
constexpr int kDeviceNameOffset = 199;

// Writes little-endian values and zero-terminated texts. A failed byte clears the flag for good,
// so the caller asks once at the end.
class CWriter {
public:
    explicit CWriter(RUV::CBufferedOutputStream* pOutput) : m_pOutput(pOutput) {}
    bool IsOk() const noexcept { return m_bOk; }
    void Value(int32_t n, int nWidth)
    {
        // The unsigned cast gives negative values their two's complement bytes: -500 in two bytes
        // goes out as 0C FE.
        auto const u = static_cast<uint32_t>(n);
        for (int i = 0; i < nWidth; ++i)
            Byte(static_cast<int>(u >> (8 * i) & 0xFF));
    }
    void Byte(int c)
    {
        if (!m_pOutput->WriteChar(c))
            m_bOk = false;
    }
    void Text(char const* sz)
    {
        // Going through unsigned char keeps bytes from 0x80 up from turning into negative numbers.
        for (; *sz; ++sz)
            Byte(static_cast<unsigned char>(*sz));
        // This terminator is the "+ 1" in the offsets Write computes.
        Byte(0);
    }

private:
    RUV::CBufferedOutputStream* m_pOutput;
    bool m_bOk = true;
};

// n bytes little-endian; -1 when the data ends first (two-byte values stay unsigned).
int32_t ReadValue(RUV::CBufferedInputStream* pInput, int nWidth)
{
    uint32_t u = 0;
    for (int i = 0; i < nWidth; ++i) {
        int const c = pInput->GetByte();
        if (c < 0)
            return -1;
        u |= static_cast<uint32_t>(c) << (8 * i);
    }
    // A four-byte field of FF FF FF FF also gives -1, so that result alone does not prove that the
    // data ended.
    return static_cast<int32_t>(u);
}

// A zero-terminated text into a field of nSize bytes; the rest of a longer text is read
// past. Stops at the end of the data.
void ReadText(RUV::CBufferedInputStream* pInput, char* szField, int nSize)
{
    int n = 0;
    // The test stops at the terminator as well as at the negative value that marks the end of the
    // data.
    for (int c; (c = pInput->GetByte()) > 0;) {
        // One byte is held back for the closing zero.
        if (n < nSize - 1)
            szField[n++] = static_cast<char>(c);
    }
    szField[n] = 0;
}

// Takes the offset as unsigned, so positions above 2147483647 stay reachable and a field of -1
// becomes 4294967295 instead of a negative position.
bool SeekTo(RUV::CBufferedInputStream* pInput, int32_t nOffset)
{
    return pInput->Seek(static_cast<int64_t>(static_cast<uint32_t>(nOffset)));
}

} // namespace

// Sets defaults for a font of 1000 units with every width at 500. Fields at -1 have no default of
// their own; Write computes m_nSize, m_nExtentTable and m_nDriverInfo itself.
CPFM::CPFM()
{
    m_nVersion = 256;
    m_nSize = -1;
    std::memset(m_notice, 0, sizeof m_notice);
    m_nType = 129;
    m_nPoints = 10;
    m_nVertRes = 300;
    m_nHorizRes = 300;
    m_nAscent = -1;
    m_nInternalLeading = -1;
    m_nExternalLeading = 196;
    m_nItalic = 0;
    m_nUnderline = 0;
    m_nStrikeOut = 0;
    m_nWeight = 400;
    m_nCharSet = 1;
    m_nPixWidth = 0;
    m_nPixHeight = 1000;
    m_nPitchAndFamily = 16;
    m_nAvgWidth = 500;
    m_nMaxWidth = 1000;
    m_nFirstChar = 32;
    m_nLastChar = 255;
    m_nDefaultChar = 0;
    m_nBreakChar = 0;
    m_nWidthBytes = 0;
    m_nDevice = 199;
    // 199 plus the ten letters of "PostScript" and its terminator.
    m_nFace = 210;
    m_nBitsPointer = 0;
    m_nBitsOffset = 0;
    m_nSizeFields = 30;
    m_nExtMetricsOffset = 147;
    m_nExtentTable = -1;
    m_nOriginTable = 0;
    m_nPairKernTable = 0;
    m_nTrackKernTable = 0;
    m_nDriverInfo = -1;
    m_nReserved = 0;
    m_nEtmSize = 52;
    m_nEtmPointSize = 240;
    m_nEtmOrientation = 0;
    m_nEtmMasterHeight = 1000;
    m_nEtmMinScale = 3;
    m_nEtmMaxScale = 1000;
    m_nEtmMasterUnits = 1000;
    m_nEtmCapHeight = -1;
    m_nEtmXHeight = -1;
    m_nEtmLowerCaseAscent = -1;
    m_nEtmLowerCaseDescent = -1;
    m_nEtmSlant = 0;
    m_nEtmSuperScript = -500;
    m_nEtmSubScript = 250;
    m_nEtmSuperScriptSize = 500;
    m_nEtmSubScriptSize = 500;
    m_nEtmUnderlineOffset = 100;
    m_nEtmUnderlineWidth = 50;
    m_nEtmDoubleUpperUnderlineOffset = 50;
    m_nEtmDoubleLowerUnderlineOffset = 100;
    m_nEtmDoubleUpperUnderlineWidth = 25;
    m_nEtmDoubleLowerUnderlineWidth = 25;
    m_nEtmStrikeOutOffset = 405;
    m_nEtmStrikeOutWidth = 50;
    m_nEtmKernPairs = 0;
    m_nEtmKernTracks = 0;
    std::memset(m_szDeviceName, 0, sizeof m_szDeviceName);
    std::strcpy(m_szDeviceName, "PostScript");
    std::memset(m_szFaceName, 0, sizeof m_szFaceName);
    std::memset(m_szDriverName, 0, sizeof m_szDriverName);
    for (auto& n : m_nWidths)
        n = 500;
}

CPFM::~CPFM() = default;

// Writes the whole file in one forward pass, without seeking. It updates the offset and size
// fields of the object and cuts names that fill their arrays.
bool CPFM::Write(RUV::CBufferedOutputStream* pOutput)
{
    if (!RUV::IsObjectAddress(pOutput) || !pOutput->IsValid())
        return false;
    // Names may have been filled to the last byte; strlen and Text below need a terminator.
    m_szDeviceName[sizeof m_szDeviceName - 1] = 0;
    m_szFaceName[sizeof m_szFaceName - 1] = 0;
    m_szDriverName[sizeof m_szDriverName - 1] = 0;
    // The header stores both codes in one byte, so the width table has to use the same reduced
    // values. This also keeps the index into m_nWidths between 0 and 255.
    int const nFirst = m_nFirstChar & 0xFF;
    int const nLast = m_nLastChar & 0xFF;
    // The offsets follow from the names as they are written.
    m_nDevice = kDeviceNameOffset;
    // With "PostScript" and twice "Foo", the face name is at 210, the driver name at 214 and the
    // widths at 218. Codes 32 to 255 add 224 widths of two bytes, so the size is 666.
    m_nFace = m_nDevice + static_cast<int32_t>(std::strlen(m_szDeviceName)) + 1;
    m_nDriverInfo = m_nFace + static_cast<int32_t>(std::strlen(m_szFaceName)) + 1;
    m_nExtentTable = m_nDriverInfo + static_cast<int32_t>(std::strlen(m_szDriverName)) + 1;
    // When the first code lies above the last there are no widths, and the file ends where the
    // table would start.
    m_nSize = m_nExtentTable + (nFirst <= nLast ? 2 * (nLast - nFirst + 1) : 0);

    CWriter w(pOutput);
    w.Value(m_nVersion, 2);
    w.Value(m_nSize, 4);
    for (unsigned char c : m_notice)
        w.Byte(c);
    for (auto const& field : kHeader)
        w.Value(this->*field.pField, field.nWidth);
    for (auto pField : kMetrics)
        w.Value(this->*pField, 2);
    w.Text(m_szDeviceName);
    w.Text(m_szFaceName);
    w.Text(m_szDriverName);
    for (int c = nFirst; c <= nLast; ++c)
        w.Value(m_nWidths[c], 2);
    // The flush is tried only if every byte was accepted.
    return w.IsOk() && pOutput->Flush();
}

// Fails only when the stream is unusable at the start. Input that ends early still returns true,
// so a caller has to look at the fields themselves.
bool CPFM::Read(RUV::CBufferedInputStream* pInput)
{
    if (!RUV::IsObjectAddress(pInput) || !pInput->Reset())
        return false;
    m_nVersion = ReadValue(pInput, 2);
    m_nSize = ReadValue(pInput, 4);
    for (unsigned char& c : m_notice) {
        int const b = pInput->GetByte();
        // Notice bytes beyond the end of the data become 0xFF.
        c = static_cast<unsigned char>(b < 0 ? 0xFF : b);
    }
    for (auto const& field : kHeader)
        this->*field.pField = ReadValue(pInput, field.nWidth);

    // The metrics are read where the header places them, which need not be directly behind it.
    bool bAt = SeekTo(pInput, m_nExtMetricsOffset);
    for (auto pField : kMetrics)
        this->*pField = bAt ? ReadValue(pInput, 2) : -1;
    // Read with the others to keep the table in step, then cleared, since no kerning data is
    // loaded here.
    m_nEtmKernPairs = 0;
    m_nEtmKernTracks = 0;

    // Each name at its own offset: other writers put the driver name (the PostScript
    // name) after the extent table.
    m_szDeviceName[0] = m_szFaceName[0] = m_szDriverName[0] = 0;
    // If the seek fails, the name stays the empty text set above.
    if (SeekTo(pInput, m_nDevice))
        ReadText(pInput, m_szDeviceName, sizeof m_szDeviceName);
    if (SeekTo(pInput, m_nFace))
        ReadText(pInput, m_szFaceName, sizeof m_szFaceName);
    if (SeekTo(pInput, m_nDriverInfo))
        ReadText(pInput, m_szDriverName, sizeof m_szDriverName);

    bAt = SeekTo(pInput, m_nExtentTable);
    // Both bounds come from single bytes, so they are 0 to 255, or -1 when the data ended before
    // them. Codes outside the bounds keep the widths they had.
    for (int c = m_nFirstChar; c <= m_nLastChar; ++c) {
        int32_t const n = bAt ? ReadValue(pInput, 2) : -1;
        // Keeps a first code of -1 from indexing in front of the array.
        if (c >= 0 && c <= 255)
            m_nWidths[c] = n;
    }
    return true;
}

} // namespace PFM
