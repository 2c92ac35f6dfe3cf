#include <duzuru/core/ruvtextstream.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace RUV {

namespace {

bool IsSurrogate(unsigned c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

bool IsHighSurrogate(unsigned c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(unsigned c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

bool IsSupportedOutputEncoding(int32_t e)
{
    return e == CTextStream::eEncodingLocale || e == CTextStream::eEncodingUTF8 ||
           e == CTextStream::eEncodingUTF16 || e == CTextStream::eEncodingLocaleRaw;
}

bool IsLocaleEncoding(int32_t e)
{
    return e == CTextStream::eEncodingLocale || e == CTextStream::eEncodingLocaleRaw;
}

// Widths of an integer field: the given width (at most 79) and its terminator, or room
// for the longest value of the conversion.
constexpr int kMaxFieldWidth = 79;

// One conversion of a format: %[flag][width][.precision][length]letter.
struct CConversion {
    bool bZeroPad = false;
    int nWidth = 0;
    int nPrecision = -1;
    bool bLong = false;
    unsigned nLetter = 0;
};

// Reads the conversion after a '%' and returns the position after its letter; the
// letter is 0 when the format ended inside the conversion.
template <class C>
C const* ParseConversion(C const* p, CConversion& conv)
{
    auto const unit = [](C c) { return static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(c)); };
    unsigned c = unit(*p);
    if (c == ' ' || c == '#' || c == '+' || c == '-' || c == '0') {
        conv.bZeroPad = c == '0';
        c = unit(*++p);
    }
    while (c >= '0' && c <= '9') {
        if (conv.nWidth < 100000)
            conv.nWidth = conv.nWidth * 10 + static_cast<int>(c - '0');
        c = unit(*++p);
    }
    if (c == '.') {
        conv.nPrecision = 0;
        c = unit(*++p);
        while (c >= '0' && c <= '9') {
            if (conv.nPrecision < 100000)
                conv.nPrecision = conv.nPrecision * 10 + static_cast<int>(c - '0');
            c = unit(*++p);
        }
    }
    if (c == 'l' || c == 'L' || c == 'h') {
        conv.bLong = c == 'l';
        c = unit(*++p);
        // "ll" is read as "l", as the wide-character runtime does.
        if (conv.bLong && c == 'l')
            c = unit(*++p);
    }
    conv.nLetter = c;
    return c == 0 ? p : p + 1;
}

// Writes the characters of an 8-bit text through the 8-bit character path.
bool WriteNarrowText(CTextOutputStream& s, char const* sz)
{
    bool bOk = true;
    for (; sz && *sz; ++sz)
        bOk = s.OnWriteChar(static_cast<unsigned char>(*sz)) && bOk;
    return bOk;
}

bool WriteWideText(CTextOutputStream& s, unsigned short const* sz)
{
    bool bOk = true;
    for (; sz && *sz; ++sz)
        bOk = s.OnPutWChar(*sz) && bOk;
    return bOk;
}

template <class C>
bool FormatV(CTextOutputStream& s, C const* p, va_list args)
{
    constexpr bool bWide = sizeof(C) == 2;
    auto const literal = [&s](unsigned c) {
        if constexpr (bWide)
            s.OnPutWChar(static_cast<unsigned short>(c));
        else
            s.OnWriteChar(static_cast<int>(c));
    };
    char field[96];
    while (*p) {
        unsigned const c = static_cast<unsigned>(static_cast<std::make_unsigned_t<C>>(*p));
        if (c != '%') {
            literal(c);
            ++p;
            continue;
        }
        ++p;
        if (*p == '%') {
            literal('%');
            ++p;
            continue;
        }
        CConversion conv;
        p = ParseConversion(p, conv);
        if (conv.nLetter == 0)
            break; // the format ended inside the conversion: nothing more to read
        int const nWidth = std::min(conv.nWidth, kMaxFieldWidth);
        bool const bWidth = nWidth > 0;
        bool const bZeroPad = conv.bZeroPad && bWidth;
        switch (conv.nLetter) {
        case 'd':
        case 'i': {
            int64_t const v = conv.bLong ? va_arg(args, long) : va_arg(args, int);
            // The longest 64-bit value needs 20 characters and the terminator.
            size_t const n = bWidth ? static_cast<size_t>(nWidth) + 1 : (conv.bLong ? 24 : 12);
            WriteNarrowText(s, ruv_ltoa(v, field, n, bZeroPad));
            break;
        }
        case 'u': {
            uint64_t const v = conv.bLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            size_t const n = bWidth ? static_cast<size_t>(nWidth) + 1 : (conv.bLong ? 24 : 12);
            WriteNarrowText(s, ruv_ultoa(v, field, n, bZeroPad));
            break;
        }
        case 'x':
        case 'X':
        case 'p': {
            uint64_t v;
            if (conv.nLetter == 'p')
                v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
            else
                v = conv.bLong ? va_arg(args, unsigned long) : va_arg(args, unsigned);
            size_t const n = bWidth ? static_cast<size_t>(nWidth) + 1 : 9;
            WriteNarrowText(s, ruv_ltoh(v & 0xFFFFFFFFu, field, n, bZeroPad));
            break;
        }
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': {
            double const v = va_arg(args, double);
            WriteNarrowText(s, ruv_ftoa(field, 80, nWidth, std::min(conv.nPrecision, kMaxFieldWidth), v));
            break;
        }
        case 'c':
        case 'C': {
            int const v = va_arg(args, int);
            if ((conv.nLetter == 'c') == bWide)
                s.OnPutWChar(static_cast<unsigned short>(v));
            else
                s.OnWriteChar(v & 0xFF);
            break;
        }
        case 's':
        case 'S':
            if ((conv.nLetter == 's') == bWide)
                WriteWideText(s, va_arg(args, unsigned short const*));
            else
                WriteNarrowText(s, va_arg(args, char const*));
            break;
        default:
            (void)va_arg(args, int);
            literal('%');
            literal(conv.nLetter);
            break;
        }
    }
    return true;
}

} // namespace

// --- CTextOutputStream -----------------------------------------------------------------

CTextOutputStream::CTextOutputStream(IBasicStream<unsigned char>* pTarget, TEncoding encoding,
                                     bool bWriteByteOrderMark, TLineEnding lineEnding)
    : CBufferedEncodeFilter(pTarget, nullptr), m_encoding(encoding), m_lineEnding(lineEnding)
{
    CBufferedOutputStream* pOut = GetOutput();
    if (!IsValidObject(pOut))
        return;
    // The buffered target keeps its little-endian order: it matches the UTF-16 written
    // here, and text bytes are written one at a time anyway.
    if (!IsSupportedOutputEncoding(m_encoding)) {
        RUV_LOG_ERROR("Encoding not supported.");
        m_encoding = eEncodingUTF16;
    }
    if (bWriteByteOrderMark && pOut->Tell() == 0) {
        if (m_encoding == eEncodingUTF8)
            WriteBytes("\xEF\xBB\xBF", 3);
        else if (m_encoding == eEncodingUTF16)
            WriteBytes("\xFF\xFE", 2);
    }
}

CTextOutputStream::~CTextOutputStream() = default;

bool CTextOutputStream::Print(char const* szFormat, ...)
{
    if (!IsObjectAddress(this))
        return false;
    va_list args;
    va_start(args, szFormat);
    bool const bResult = OnPrintV(szFormat, args);
    va_end(args);
    return bResult;
}

bool CTextOutputStream::Print(unsigned short const* szFormat, ...)
{
    if (!IsObjectAddress(this))
        return false;
    va_list args;
    va_start(args, szFormat);
    bool const bResult = OnPrintV(szFormat, args);
    va_end(args);
    return bResult;
}

bool CTextOutputStream::OnPrintV(char const* szFormat, va_list args)
{
    return szFormat && FormatV(*this, szFormat, args);
}

bool CTextOutputStream::OnPrintV(unsigned short const* szFormat, va_list args)
{
    return szFormat && FormatV(*this, szFormat, args);
}

bool CTextOutputStream::WriteBytes(char const* p, uint64_t n)
{
    CBufferedOutputStream* pOut = GetOutput();
    if (!pOut)
        return false;
    for (uint64_t i = 0; i < n; ++i) {
        if (!pOut->WriteChar(static_cast<unsigned char>(p[i])))
            return false;
    }
    return true;
}

bool CTextOutputStream::WriteLineEnding(bool bWide)
{
    static char const* const kEndings[] = {"", "\r\n", "\n", "\r"};
    char const* sz = m_lineEnding >= eLineEndingCRLF && m_lineEnding <= eLineEndingCR ? kEndings[m_lineEnding] : "";
    bool bOk = true;
    for (; *sz; ++sz)
        bOk = (bWide ? EncodeWChar(static_cast<unsigned short>(*sz)) : EncodeChar(*sz)) && bOk;
    return bOk;
}

bool CTextOutputStream::OnWriteChar(int c)
{
    c &= 0xFF;
    if (c == '\n')
        return WriteLineEnding(false);
    return EncodeChar(c);
}

bool CTextOutputStream::OnPutWChar(unsigned short c)
{
    if (c == '\n')
        return WriteLineEnding(true);
    return EncodeWChar(c);
}

bool CTextOutputStream::EncodeChar(int c)
{
    c &= 0xFF;
    if (IsLocaleEncoding(m_encoding)) {
        char const b = static_cast<char>(c);
        return WriteBytes(&b, 1);
    }
    if (m_encoding != eEncodingUTF8 && m_encoding != eEncodingUTF16)
        return false;
    unsigned short wide[4];
    size_t nUnits;
    if (c == 0) {
        wide[0] = 0;
        nUnits = 1;
    } else {
        char const sz[2] = {static_cast<char>(c), 0};
        size_t const n = ruv_a2w(wide, 4, sz);
        if (n < 2)
            return false;
        nUnits = n - 1;
    }
    if (m_encoding == eEncodingUTF16) {
        for (size_t i = 0; i < nUnits; ++i) {
            char const b[2] = {static_cast<char>(wide[i] & 0xFF), static_cast<char>(wide[i] >> 8)};
            if (!WriteBytes(b, 2))
                return false;
        }
        return true;
    }
    char utf8[8];
    size_t const n = UTF16_to_UTF8(wide, nUnits, utf8, sizeof utf8);
    return n > 0 && WriteBytes(utf8, n);
}

bool CTextOutputStream::EncodeWChar(unsigned short c)
{
    if (m_encoding == eEncodingUTF16) {
        char const b[2] = {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
        return WriteBytes(b, 2);
    }
    if (m_encoding != eEncodingUTF8 && !IsLocaleEncoding(m_encoding))
        return false;
    unsigned short units[3] = {c, 0, 0};
    size_t nUnits = 1;
    bool bOk = true;
    if (m_nPendingSurrogate) {
        unsigned short const nPending = m_nPendingSurrogate;
        m_nPendingSurrogate = 0;
        if (IsHighSurrogate(nPending) && IsLowSurrogate(c)) {
            units[0] = nPending;
            units[1] = c;
            nUnits = 2;
        } else {
            // A surrogate without its partner has no encoding; the unit after it is
            // encoded on its own rather than lost with it.
            bOk = false;
        }
    }
    if (nUnits == 1 && IsSurrogate(c)) {
        m_nPendingSurrogate = c;
        return bOk;
    }
    // Room for a character's compatibility form in any multibyte encoding.
    char bytes[320];
    size_t n;
    if (m_encoding == eEncodingUTF8) {
        n = UTF16_to_UTF8(units, nUnits, bytes, 5);
    } else if (c == 0) {
        bytes[0] = 0;
        n = 1;
    } else {
        // A character the locale cannot hold is written as its compatibility form or
        // '?', so that no word loses letters to the locale.
        size_t nSubstituted = 0;
        n = ruv_w2a_subst(bytes, sizeof bytes, units, &nSubstituted);
        n = n > 0 ? n - 1 : 0; // the terminator is not written
        m_nSubstituted += nSubstituted;
    }
    if (n == 0)
        return false;
    return WriteBytes(bytes, n) && bOk;
}

bool CTextOutputStream::Flush()
{
    return IsObjectAddress(this) && GetOutput() && GetOutput()->Flush();
}

uint64_t CTextOutputStream::OnWrite(unsigned char const* pBuffer, uint64_t nCount)
{
    CBufferedOutputStream* pOut = GetOutput();
    return pOut ? pOut->Write(pBuffer, nCount) : 0;
}

// --- CTextInputStream ------------------------------------------------------------------

CTextInputStream::CTextInputStream(IBasicStream<unsigned char>* pSource, TEncoding encoding, bool bBigEndian,
                                   int32_t nMaxLineLength, uint64_t nSampleSize)
    : CBufferedDecodeFilter(pSource, nullptr), m_encoding(encoding), m_nMaxLineLength(nMaxLineLength),
      m_nSampleSize(nSampleSize), m_bBigEndian(bBigEndian)
{
    m_line.reserve(1024);
    CTextInputStream::OnReset();
}

CTextInputStream::~CTextInputStream() = default;

bool CTextInputStream::Restart()
{
    CBufferedInputStream* pIn = GetInput();
    return pIn && pIn->Reset();
}

bool CTextInputStream::OnReset()
{
    m_nPushbackTop = -1;
    m_nRefeed = 0;
    m_nRefeedNext = 0;
    m_nLastChar = 0;
    m_lineEndKind = eEndNone;
    bool const bResult = CBufferedDecodeFilter::OnReset();
    CBufferedInputStream* pIn = GetInput();
    if (!IsValidObject(pIn))
        return bResult;
    int const b0 = pIn->GetByte();
    int const b1 = pIn->GetByte();
    if (b0 == 0xFE && b1 == 0xFF) {
        m_encoding = eEncodingUTF16;
        m_bBigEndian = true;
        return bResult;
    }
    if (b0 == 0xFF && b1 == 0xFE) {
        m_encoding = eEncodingUTF16;
        m_bBigEndian = false;
        return bResult;
    }
    if (b0 == 0xEF && b1 == 0xBB && pIn->GetByte() == 0xBF) {
        m_encoding = eEncodingUTF8;
        return bResult;
    }
    Restart();
    if (m_encoding == eEncodingDetect) {
        DetectEncoding(m_nSampleSize);
        Restart();
    }
    return bResult;
}

uint64_t CTextInputStream::OnRead(unsigned char*, uint64_t)
{
    return 0;
}

bool CTextInputStream::DetectEncoding(uint64_t nSampleSize)
{
    CBufferedInputStream* pIn = GetInput();
    if (!Restart()) {
        m_encoding = eEncodingLocale;
        return true;
    }
    uint64_t nTotal = 0;
    uint64_t nZeroEven = 0;
    uint64_t nZeroOdd = 0;
    // The non-zero bytes go through a staging buffer in which a sequence cut by the end
    // of one piece waits for the next.
    unsigned char stage[1024];
    size_t nStaged = 0;
    uint64_t nNonZero = 0;
    uint64_t nCodePoints = 0;
    bool bMalformed = false;
    auto const scan = [&](bool bFinal) {
        size_t i = 0;
        while (i < nStaged) {
            unsigned const b = stage[i];
            size_t const nWidth = b < 0xC0 || b >= 0xF8 ? 1 : (b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : 2));
            if (i + nWidth > nStaged) {
                bool bPrefix = true;
                for (size_t k = i + 1; k < nStaged; ++k)
                    bPrefix = bPrefix && (stage[k] & 0xC0) == 0x80;
                if (!bFinal && bPrefix)
                    break;
                if (bPrefix) {
                    // A sequence cut by the end of the sample is not held against it.
                    nNonZero -= nStaged - i;
                    i = nStaged;
                    break;
                }
            }
            unsigned int cp;
            auto const* pBegin = reinterpret_cast<char const*>(stage + i);
            auto const* pNext =
                UTF8_to_UTF32_char(&cp, pBegin, reinterpret_cast<char const*>(stage + std::min(i + nWidth, nStaged)));
            if (cp == RUV_UTF_INVALID)
                bMalformed = true;
            else
                ++nCodePoints;
            i += static_cast<size_t>(pNext - pBegin);
        }
        std::memmove(stage, stage + i, nStaged - i);
        nStaged -= i;
    };
    while (nTotal < nSampleSize) {
        if (pIn->GetAvailable() == 0 && !pIn->Fill())
            break;
        unsigned char const* p = pIn->GetReadPointer();
        uint64_t const n = std::min<uint64_t>(pIn->GetAvailable(), nSampleSize - nTotal);
        for (uint64_t k = 0; k < n; ++k) {
            if (p[k] == 0) {
                (((nTotal + k) & 1) ? nZeroOdd : nZeroEven)++;
                continue;
            }
            if (bMalformed)
                continue;
            stage[nStaged++] = p[k];
            ++nNonZero;
            if (nStaged == sizeof stage)
                scan(false);
        }
        nTotal += n;
        pIn->SetReadPointer(p + n);
    }
    if (!bMalformed)
        scan(true);

    uint64_t const nEighth = nTotal / 8;
    uint64_t const nQuarter = nTotal / 4;
    if (nZeroEven < nEighth && nZeroOdd > nQuarter) {
        m_encoding = eEncodingUTF16;
        m_bBigEndian = false;
    } else if (nZeroOdd < nEighth && nZeroEven > nQuarter) {
        m_encoding = eEncodingUTF16;
        m_bBigEndian = true;
    } else if (!bMalformed && nCodePoints > 2 && nCodePoints < nNonZero) {
        m_encoding = eEncodingUTF8;
    } else {
        m_encoding = eEncodingLocale;
    }
    return true;
}

int CTextInputStream::NextByte()
{
    if (m_nRefeedNext < m_nRefeed)
        return m_refeed[m_nRefeedNext++];
    CBufferedInputStream* pIn = GetInput();
    return pIn ? pIn->GetByte() : -1;
}

void CTextInputStream::PushBack(unsigned short c) noexcept
{
    if (m_nPushbackTop < 3)
        m_pushback[++m_nPushbackTop] = c;
}

int32_t CTextInputStream::DecodeLocale()
{
    unsigned char collected[5];
    int n = 0;
    for (;;) {
        int const b = NextByte();
        if (b == 0)
            continue;
        if (b > 0) {
            collected[n++] = static_cast<unsigned char>(b);
            collected[n] = 0;
            unsigned short wide[3];
            size_t const nUnits = ruv_a2w(wide, 3, reinterpret_cast<char const*>(collected));
            if (nUnits == 2)
                return wide[0];
            if (nUnits == 3) {
                PushBack(wide[1]);
                return wide[0];
            }
            if (n < 4)
                continue;
        } else if (n == 0) {
            return -1;
        }
        // Bytes that do not convert: the first is delivered as a unit of its own value
        // and the others are read again, so that nothing after it is lost.
        unsigned char rest[4];
        int nRest = 0;
        for (int k = 1; k < n; ++k)
            rest[nRest++] = collected[k];
        while (m_nRefeedNext < m_nRefeed && nRest < 4)
            rest[nRest++] = m_refeed[m_nRefeedNext++];
        std::memcpy(m_refeed, rest, static_cast<size_t>(nRest));
        m_nRefeed = static_cast<uint8_t>(nRest);
        m_nRefeedNext = 0;
        return collected[0];
    }
}

int32_t CTextInputStream::DecodeUnit()
{
    switch (m_encoding) {
    case eEncodingUTF16: {
        int const b0 = NextByte();
        if (b0 < 0)
            return -1;
        int const b1 = NextByte();
        if (b1 < 0)
            return -1;
        return m_bBigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
    }
    case eEncodingUTF8: {
        int b;
        do
            b = NextByte();
        while (b == 0);
        if (b < 0x80)
            return b; // also the end of the data (-1)
        int nNeed;
        uint32_t cp;
        if (b >= 0xC0 && b <= 0xDF) {
            nNeed = 1;
            cp = static_cast<uint32_t>(b) & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            nNeed = 2;
            cp = static_cast<uint32_t>(b) & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF7) {
            nNeed = 3;
            cp = static_cast<uint32_t>(b) & 0x07;
        } else {
            return b; // a stray continuation byte or 0xF8 to 0xFF
        }
        for (int i = 0; i < nNeed; ++i) {
            int const c = NextByte();
            if (c < 0)
                return -1;
            cp = cp << 6 | (static_cast<uint32_t>(c) & 0x3F);
        }
        if (nNeed < 3)
            return static_cast<int32_t>(cp);
        if (cp < 0x10000 || cp > 0x10FFFF)
            return 0xFFFD;
        cp -= 0x10000;
        PushBack(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        return static_cast<int32_t>(0xD800 + (cp >> 10));
    }
    case eEncodingLocale:
    case eEncodingLocaleRaw:
        return DecodeLocale();
    default:
        return -1; // no decoding for this encoding
    }
}

int32_t CTextInputStream::OnReadChar()
{
    if (m_nPushbackTop >= 0) {
        m_nLastChar = m_pushback[m_nPushbackTop--];
        return m_nLastChar;
    }
    if (m_bEnd) {
        m_nLastChar = -1;
        return -1;
    }
    int32_t const c = DecodeUnit();
    if (c < 0)
        m_bEnd = true;
    m_nLastChar = c;
    return c;
}

unsigned short const* CTextInputStream::ReadLine()
{
    static unsigned short const kEmpty[1] = {0};
    return IsObjectAddress(this) ? OnReadLine() : kEmpty;
}

unsigned short const* CTextInputStream::OnReadLine()
{
    m_lineEndKind = eEndNone;
    m_line.clear();
    int32_t c = OnReadChar();
    while (c >= 0) {
        if (c == '\n') {
            m_lineEndKind = eEndLF;
            break;
        }
        if (c == '\r') {
            int32_t const d = OnReadChar();
            if (d == '\n') {
                m_lineEndKind = eEndCRLF;
            } else {
                if (d >= 0)
                    PushBack(static_cast<unsigned short>(d));
                m_lineEndKind = eEndCR;
            }
            break;
        }
        m_line.push_back(static_cast<unsigned short>(c));
        if (m_nMaxLineLength > 0 && m_line.size() >= static_cast<uint64_t>(m_nMaxLineLength))
            break;
        c = OnReadChar();
    }
    m_line.push_back(0);
    return m_line.data();
}

bool CTextInputStream::OnReadAllText(CBasicString<unsigned short>& text)
{
    unsigned short chunk[512];
    size_t n = 0;
    for (int32_t c; (c = OnReadChar()) >= 0;) {
        chunk[n++] = static_cast<unsigned short>(c);
        if (n == sizeof chunk / sizeof chunk[0]) {
            text.Append(chunk, n);
            n = 0;
        }
    }
    if (n)
        text.Append(chunk, n);
    return true;
}

} // namespace RUV
