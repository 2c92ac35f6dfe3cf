#include <rudadu/fontfile/pfb.h>

#include <rudadu/fontfile/pfbcharstring.h>
#include <rudadu/fontfile/pfbfilter.h>
#include <rudadu/fontfile/pfbparser.h>

#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/system/ruvfile.h>
#include <duzuru/filters/ruvfilterasciihex.h>
#include <duzuru/core/ruvlog.h>

#include <cstring>
#include <utility>
#include <vector>

namespace PFB {

namespace {

// A segment header: the 16-bit marker (0x0180 for bytes 0x80 0x01) and the 32-bit
// length, both little-endian; a value the data does not hold reads as -1.
struct SHeader {
    int32_t nMarker;
    int64_t nLength;
};

SHeader ReadHeader(RUV::CBufferedInputStream* pInput)
{
    int b[6];
    for (int& c : b)
        c = pInput->GetByte();
    SHeader header{-1, -1};
    if (b[0] >= 0 && b[1] >= 0)
        header.nMarker = b[0] | b[1] << 8;
    if (b[2] >= 0 && b[3] >= 0 && b[4] >= 0 && b[5] >= 0)
        header.nLength = static_cast<int64_t>(static_cast<uint32_t>(b[2]) | static_cast<uint32_t>(b[3]) << 8 |
                                              static_cast<uint32_t>(b[4]) << 16 | static_cast<uint32_t>(b[5]) << 24);
    return header;
}

bool IsWhite(int c) noexcept
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool IsHexDigit(int c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The position after "currentfile eexec" and its white space, -1 when the data holds no
// "eexec". The matcher falls back to its start on an unexpected byte.
int64_t FindEncryptedSection(RUV::CBufferedInputStream* pInput)
{
    static char const kEexec[] = "eexec";
    int nMatched = 0;
    for (;;) {
        int const c = pInput->GetByte();
        if (c < 0)
            return -1;
        nMatched = c == kEexec[nMatched] ? nMatched + 1 : 0;
        if (nMatched == 5)
            break;
    }
    while (IsWhite(pInput->PeekByte()))
        pInput->GetByte();
    return pInput->Tell();
}

// The length of the encrypted section from its start, and whether it is hexadecimal
// text: the section ends before the trailer's zeros (31 of them in a row), or at the end
// of the data when there is no trailer (as in PDF font files). Hexadecimal text ends
// before the line breaks and spaces in front of that end too; binary data keeps them, for
// its last bytes may be such values (bytes after the program's end decrypt to nothing the
// program reads).
int64_t MeasureEncryptedSection(RUV::CBufferedInputStream* pInput, int64_t nStart, bool& bHex)
{
    bHex = true;
    int64_t nPosition = nStart;
    int64_t nZeros = 0;  // the run of "0" going on
    int64_t nWhite = 0;  // LF, CR and space since the last other byte that is no "0"
    int64_t nTail = 0;   // zeros and white bytes since that byte
    for (;;) {
        int const c = pInput->GetByte();
        if (c < 0)
            return nPosition - nStart - (bHex ? nTail : 0);
        if (c == '0') {
            if (++nZeros == 31)
                return nPosition - 30 - nStart - (bHex ? nWhite : 0);
            ++nTail;
        } else {
            nZeros = 0;
            if (c == '\n' || c == '\r' || c == ' ') {
                ++nWhite;
                ++nTail;
            } else {
                if (c > 32 && !IsHexDigit(c))
                    bHex = false;
                nWhite = 0;
                nTail = 0;
            }
        }
        ++nPosition;
    }
}

// A window on the input; an empty window is an empty stream (a window of length 0
// would reach to the end).
RUV::IBasicStream<unsigned char>* Window(RUV::CBufferedInputStream* pInput, int64_t nOffset, int64_t nLength)
{
    if (nLength <= 0)
        return new RUV::CMemoryStream();
    return new RUV::CEmbeddedStream(pInput, nOffset, nLength);
}

} // namespace

bool CPFB::Read(RUV::CBufferedInputStream* pInput, bool bCheck)
{
    if (!RUV::IsObjectAddress(pInput) || !pInput->IsValid() || !pInput->Seek(0))
        return false;
    bool bHex = false;
    if (pInput->IsFile()) {
        RUV::CFile const file(pInput->GetFileName());
        bHex = file.HasExtension("pfa", true);
    }

    SHeader const first = ReadHeader(pInput);
    int64_t nLength1 = first.nLength;
    int64_t nClearStart = 6;
    int64_t nStart = -1; // of the encrypted section
    int64_t nLength2 = 0;
    int64_t nEnd = -1; // of the encrypted section in the file
    bool bMeasure = true;
    // The binary segments in the file; writers split long sections over several.
    std::vector<std::pair<int64_t, int64_t>> binary;
    if (first.nMarker == 0x0180) {
        nLength1 = first.nLength < 0 ? 0 : first.nLength;
        nStart = 6 + nLength1;
        for (int64_t nAt = nStart;;) {
            pInput->Seek(nAt);
            SHeader const next = ReadHeader(pInput);
            if (next.nMarker != 0x0280 || next.nLength < 0)
                break;
            binary.emplace_back(nAt + 6, next.nLength);
            nLength2 += next.nLength;
            nAt += 6 + next.nLength;
            nEnd = nAt;
        }
        if (!binary.empty()) {
            nStart = binary.front().first;
            bMeasure = false;
        }
    } else {
        nClearStart = 0;
        pInput->Seek(0);
        nStart = FindEncryptedSection(pInput);
        if (nStart < 0) {
            RUV_LOG_ERROR("EOF encountered.");
            return false;
        }
        nLength1 = nStart;
    }
    if (bMeasure) {
        pInput->Seek(nStart);
        nLength2 = MeasureEncryptedSection(pInput, nStart, bHex);
        nEnd = nStart + nLength2;
        binary.emplace_back(nStart, nLength2);
    }

    using CStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
    RUV::CObjectPtr<RUV::CCompoundStream> pProgram(new RUV::CCompoundStream());
    CStreamPtr const pClear(Window(pInput, nClearStart, nLength1));
    CStreamPtr pEncrypted;
    if (binary.size() == 1) {
        pEncrypted = Window(pInput, binary[0].first, binary[0].second);
    } else {
        RUV::CObjectPtr<RUV::CCompoundStream> pParts(new RUV::CCompoundStream());
        for (auto const& part : binary) {
            CStreamPtr const pPart(Window(pInput, part.first, part.second));
            pParts->AddStream(pPart.get());
        }
        pEncrypted = pParts.get();
    }
    if (bHex)
        pEncrypted = new RUV::CASCIIHexDecodeFilter(pEncrypted.get(), nullptr);
    CStreamPtr const pDecrypted(new CPFBDecryptFilter(pEncrypted.get(), kEexecKey, 4));
    pProgram->AddStream(pClear.get());
    pProgram->AddStream(pDecrypted.get());

    {
        CParser parser(pProgram.get());
        if (!parser.Parse() || !parser.GetDefinedFont()) {
            RUV_LOG_ERROR("Error while parsing PostScript.");
            return false;
        }
        Copy(parser.GetDefinedFont());
        m_bTruncated = !parser.IsClosed();
    }
    m_bHex = bHex;
    m_nLength1 = nLength1;
    m_nLength2 = nLength2;
    RUV_LOG_INFO("Reading Type1 font \"{}\"...", m_szFullName ? m_szFullName : "");

    pInput->Seek(nEnd);
    SHeader const third = ReadHeader(pInput);
    if (third.nMarker == 0x0180)
        m_nLength3 = third.nLength;
    else
        m_nLength3 = pInput->GetLength() - m_nLength1 - m_nLength2;

    m_bDamagedGlyphs = false;
    if (bCheck && m_nGlyphs > 0) {
        CType1CharStringParser checker(*this);
        for (int32_t g = 0; g < m_nGlyphs; ++g) {
            checker.m_nCount = 0;
            checker.m_nOtherSubrs = 0;
            checker.m_bFlex = false;
            checker.m_cpx = checker.m_cpy = 0;
            int const nResult = checker.Parse(m_pGlyphs[g], static_cast<unsigned long>(m_pGlyphLengths[g]));
            if (nResult == CType1CharStringParser::eInvalidSubr)
                return false;
            if (nResult == CType1CharStringParser::eFailed || nResult == CType1CharStringParser::eTooDeep) {
                m_pGlyphLengths[g] = 0;
                m_bDamagedGlyphs = true;
            }
        }
    }
    return true;
}

} // namespace PFB
