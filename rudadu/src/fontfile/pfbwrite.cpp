/*
 * Turns a font held in memory into a Type 1 program: clear PostScript text, an encrypted section
 * and a trailer of zeros. The encoding is settled first, because it can add glyphs to the font
 * that the later parts must list. All output goes through a line writer that remembers failure, so
 * errors are checked once at the end instead of after each call. Segment headers are written with
 * a zero length and patched when the part behind them is complete, so the output has to be
 * seekable in that form. The three part lengths are left in the font object.
 */
#include <rudadu/fontfile/pfb.h>

#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/fontfile/pfbfilter.h>

#include <duzuru/core/ruvbufferedstream.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace PFB {

namespace {

// The hint-replacement OtherSubrs as published with the Type 1 format.
char const kOtherSubrs[] = "% Copyright (c) 1987-1990 Adobe Systems Incorporated.\n"
                           "% All Rights Reserved.\n"
                           "% This code to be used for hint replacement only.\n"
                           "/OtherSubrs\n"
                           "[ {} {} {}\n"
                           "{\n"
                           "systemdict /internaldict known not\n"
                           "{pop 3}\n"
                           "{1183615869 systemdict /internaldict get exec\n"
                           "dup /startlock known\n"
                           "{/startlock get exec}\n"
                           "{dup /strtlck known\n"
                           "{/strtlck get exec}\n"
                           "{pop 3}\n"
                           "ifelse}\n"
                           "ifelse}\n"
                           "ifelse\n"
                           "} executeonly\n"
                           "] noaccess def\n";

// Writes lines into a buffered stream and remembers whether every byte was taken.
class CLineWriter {
public:
    explicit CLineWriter(RUV::CBufferedOutputStream* pOutput) : m_pOutput(pOutput) {}

    bool IsOk() const noexcept { return m_bOk; }
    void Fail() noexcept { m_bOk = false; }

    // One line formatted as the serializer formats (reals in the compact decimal form),
    // cut to 4095 bytes.
    void Line(char const* szFormat, ...)
    {
        char buffer[4096];
        va_list args;
        va_start(args, szFormat);
        std::size_t const n = PDF::CGenerator::vsnprintf(buffer, sizeof buffer, szFormat, args);
        va_end(args);
        Bytes(reinterpret_cast<unsigned char const*>(buffer), n);
    }
    void Text(char const* sz) { Bytes(reinterpret_cast<unsigned char const*>(sz), std::strlen(sz)); }
    void Bytes(unsigned char const* p, std::size_t n)
    {
        // An empty range is skipped, so a null pointer with length 0 never reaches the stream.
        if (n && m_pOutput->Write(p, n) != n)
            m_bOk = false;
    }
    void Byte(int c)
    {
        if (!m_pOutput->WriteChar(c))
            m_bOk = false;
    }
    // Least significant byte first, the order ReadHeader expects: 0x1234 goes out as 34 12 00 00.
    void Long(uint32_t n)
    {
        for (int i = 0; i < 4; ++i)
            Byte(static_cast<int>(n >> (8 * i) & 0xFF));
    }
    // Six bytes in all. The length stays 0 until Patch fills it in, two bytes behind the start of
    // the header.
    void Header(int nType)
    {
        Byte(0x80);
        Byte(nType);
        Long(0);
    }
    // A PostScript string: the text with "(", ")" and "\" escaped.
    void String(char const* szKey, char const* szValue)
    {
        // Built apart and sent through Text, so neither the cut of Line nor a percent sign in the
        // value affects it. Only the value is escaped; the key goes out as given.
        std::string line = "/";
        line += szKey;
        line += " (";
        for (char const* p = szValue; *p; ++p) {
            if (*p == '(' || *p == ')' || *p == '\\')
                line += '\\';
            line += *p;
        }
        line += ") readonly def\n";
        Text(line.c_str());
    }
    // Patches a 32-bit length into a header at nPosition and comes back.
    void Patch(int64_t nPosition, int64_t nLength)
    {
        // The current end has to be taken before seeking away, or later output would overwrite
        // what follows the patched header. If the first seek fails no length is written, for it
        // would land in the middle of the text.
        int64_t const nBack = m_pOutput->Tell();
        if (!m_pOutput->Seek(nPosition)) {
            m_bOk = false;
            return;
        }
        Long(static_cast<uint32_t>(nLength));
        if (!m_pOutput->Seek(nBack))
            m_bOk = false;
    }

private:
    RUV::CBufferedOutputStream* m_pOutput;
    bool m_bOk = true;
};

// Rounds halves upwards, so 2.5 gives 3 and -2.5 gives -2. Values outside the int range are
// clamped before the cast, which would otherwise be undefined.
int Round(double d) noexcept
{
    double const r = std::floor(d + 0.5);
    // Only NaN differs from itself; it becomes 0.
    if (!(r == r))
        return 0;
    return static_cast<int>(r < -2147483648.0 ? -2147483648.0 : (r > 2147483647.0 ? 2147483647.0 : r));
}

// Writes an array of alignment values as whole numbers. An empty array is left out unless bAlways
// is set, in which case the key appears with nothing between the brackets.
void HintLine(CLineWriter& w, char const* szKey, double const* pValues, int32_t n, bool bAlways)
{
    if (n <= 0 && !bAlways)
        return;
    w.Line("/%s [", szKey);
    for (int32_t i = 0; i < n; ++i)
        w.Line("%d ", Round(pValues[i]));
    w.Text("] def\n");
}

// Like HintLine, but the values keep their fractions and an empty array is always left out.
void SnapLine(CLineWriter& w, char const* szKey, double const* pValues, int32_t n)
{
    if (n <= 0)
        return;
    w.Line("/%s [", szKey);
    for (int32_t i = 0; i < n; ++i)
        w.Line("%f ", pValues[i]);
    w.Text("] def\n");
}

} // namespace

// Writes the font and returns whether every step succeeded. The call is not read-only: it may
// replace encoding entries, append glyph copies and reallocate the glyph arrays, and it sets the
// three lengths.
bool CPFB::Write(RUV::CBufferedOutputStream* pOutput, bool bSegmented)
{
    if (!RUV::IsObjectAddress(pOutput) || !pOutput->IsValid())
        return false;

    // Encoding entries name glyphs the font has; each glyph serves at most 5 codes, so
    // glyphs encoded more often get copies named name_1, name_2, ...
    std::unordered_map<std::string, int32_t> glyphs;
    // Running from the last glyph down lets the lowest index win when two glyphs share a name.
    for (int32_t g = m_nGlyphs; g-- > 0;) {
        if (m_pGlyphNames[g])
            glyphs[m_pGlyphNames[g]] = g;
    }
    std::vector<int32_t> uses(static_cast<std::size_t>(m_nGlyphs), 0);
    for (auto& szName : m_szEncoding) {
        // The two shared constants are recognised by address, not by text. Entries that are null
        // or name no glyph become kNotdef here, so the code further down can compare names without
        // a null test.
        if (szName == kEmpty || szName == kNotdef)
            continue;
        auto const it = szName ? glyphs.find(szName) : glyphs.end();
        if (it == glyphs.end())
            szName = kNotdef;
        else
            ++uses[static_cast<std::size_t>(it->second)];
    }
    int32_t nCopies = 0;
    // The first five codes stay with the glyph itself: 4 uses need no copy, 7 need one and 12 need
    // two.
    for (int32_t nUses : uses)
        nCopies += nUses > 5 ? nUses / 5 : 0;
    if (nCopies > 0) {
        int32_t const nOld = m_nGlyphs;
        int32_t const nNew = nOld + nCopies;
        auto* pNames = new char const*[static_cast<std::size_t>(nNew)]();
        auto* pPrograms = new unsigned char*[static_cast<std::size_t>(nNew)]();
        auto* pLengths = new int64_t[static_cast<std::size_t>(nNew)]();
        // Only the pointer arrays are replaced; the names and programs they point to move over
        // unchanged.
        std::copy(m_pGlyphNames, m_pGlyphNames + nOld, pNames);
        std::copy(m_pGlyphs, m_pGlyphs + nOld, pPrograms);
        std::copy(m_pGlyphLengths, m_pGlyphLengths + nOld, pLengths);
        delete[] m_pGlyphNames;
        delete[] m_pGlyphs;
        delete[] m_pGlyphLengths;
        m_pGlyphNames = pNames;
        m_pGlyphs = pPrograms;
        m_pGlyphLengths = pLengths;
        int32_t nNext = nOld;
        for (int32_t g = 0; g < nOld; ++g) {
            int32_t const nUses = uses[static_cast<std::size_t>(g)];
            if (nUses <= 5)
                continue;
            char const* szSource = m_pGlyphNames[g];
            auto copyName = [&](int k) {
                char szName[40];
                std::snprintf(szName, sizeof szName, "%s_%d", szSource, k);
                return Dup(szName);
            };
            for (int k = 1; k <= nUses / 5; ++k) {
                m_pGlyphNames[nNext] = copyName(k);
                // A copy gets its own program instead of sharing the pointer of its source.
                m_pGlyphs[nNext] = m_pGlyphs[g] ? NewProgram(m_pGlyphs[g], m_pGlyphLengths[g]) : nullptr;
                m_pGlyphLengths[nNext] = m_pGlyphLengths[g];
                // The count grows only after name, program and length are stored, so it never
                // covers an unfinished entry.
                m_nGlyphs = ++nNext;
            }
            // Codes are dealt out in ascending order. With 12 uses of "A", the first five codes
            // keep "A", the next five become "A_1" and the last two "A_2", matching the names made
            // above.
            int c = 0;
            for (auto& szName : m_szEncoding) {
                if (szName == kEmpty || szName == kNotdef || std::strcmp(szName, szSource) != 0)
                    continue;
                if (c > 4)
                    szName = copyName(c / 5);
                ++c;
            }
        }
    }

    CLineWriter w(pOutput);
    // The output may already hold data, so header positions are reckoned from here and not from 0.
    int64_t const nBase = pOutput->Tell();
    if (bSegmented)
        w.Header(1);
    w.Line("%%!FontType1-1.0: %s %s\n", m_szFontName ? m_szFontName : "", m_szVersion ? m_szVersion : "001.000");
    w.Text("11 dict begin\n/FontInfo 16 dict dup begin\n");
    if (m_szFullName)
        w.String("FullName", m_szFullName);
    if (m_szFamilyName)
        w.String("FamilyName", m_szFamilyName);
    if (m_szWeight)
        w.String("Weight", m_szWeight);
    w.Line("/ItalicAngle %f def\n", m_dItalicAngle);
    w.Line("/isFixedPitch %s def\n", m_bFixedPitch ? "true" : "false");
    w.Line("/UnderlinePosition %f def\n", m_dUnderlinePosition);
    w.Line("/UnderlineThickness %f def\n", m_dUnderlineThickness);
    w.Text("end readonly def\n");
    if (m_szFontName)
        w.Line("/FontName /%s def\n", m_szFontName);
    // The loop in the PostScript text presets all 256 codes to .notdef, so only the other codes
    // need a line of their own.
    w.Text("/Encoding 256 array\n0 1 255 {1 index exch /.notdef put} for\n");
    bool bEncoded = false;
    for (int code = 0; code < 256; ++code) {
        char const* sz = m_szEncoding[code];
        // The address tests catch the shared constants; the text comparison catches a .notdef
        // stored as a separate string.
        if (sz != kEmpty && sz != kNotdef && *sz && std::strcmp(sz, kNotdef) != 0) {
            w.Line("dup %d /%s put\n", code, sz);
            bEncoded = true;
        }
    }
    if (!bEncoded)
        w.Text("dup 0 /.notdef put\n");
    w.Text("readonly def\n");
    w.Line("/PaintType %d def\n", m_nPaintType);
    w.Line("/FontType %d def\n", m_nFontType);
    w.Line("/FontMatrix [%f %f %f %f %f %f] readonly def\n", m_dFontMatrix[0], m_dFontMatrix[1], m_dFontMatrix[2],
           m_dFontMatrix[3], m_dFontMatrix[4], m_dFontMatrix[5]);
    w.Line("/FontBBox {%f %f %f %f} readonly def\n", m_dFontBBox[0], m_dFontBBox[1], m_dFontBBox[2], m_dFontBBox[3]);
    if (m_nUniqueID != 0)
        w.Line("/UniqueID %d def\n", m_nUniqueID);
    if (m_dStrokeWidth != 0)
        w.Line("/StrokeWidth %f def\n", m_dStrokeWidth);
    w.Text("currentdict end\ncurrentfile eexec\n");

    // The distance from the start to the second header, with the first header included when
    // segmented. For 1000 bytes of text it is 1006; m_nLength1 is then 1000, and the second length
    // field lies at nBase + 1008.
    int64_t const nHeader2 = pOutput->Tell() - nBase;
    m_nLength1 = bSegmented ? nHeader2 - 6 : nHeader2;
    if (bSegmented) {
        w.Patch(nBase + 2, m_nLength1);
        w.Header(2);
    }

    // The encrypted section, built in memory and then copied.
    RUV::CObjectPtr<RUV::CMemoryStream> pSection(new RUV::CMemoryStream(0, 8192));
    {
        // Key and count are those Read passes to its decrypting filter, and the two places have to
        // agree. The inner scope ends the filter's life before the section is measured and copied.
        RUV::CObjectPtr<CPFBEncryptFilter> pEncrypt(new CPFBEncryptFilter(pSection.get(), kEexecKey, 4));
        CLineWriter e(pEncrypt.get());
        // RD, ND and NP are the names the Subrs and CharStrings entries below rely on.
        e.Text("dup /Private 18 dict dup begin\n/RD {string currentfile exch readstring pop} executeonly def\n"
               "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n");
        if (m_nUniqueID != 0)
            e.Line("/UniqueID %d def\n", m_nUniqueID);
        if (!bSegmented)
            e.Text(kOtherSubrs);
        HintLine(e, "BlueValues", m_dBlueValues, m_nBlueValues, true);
        HintLine(e, "OtherBlues", m_dOtherBlues, m_nOtherBlues, false);
        HintLine(e, "FamilyBlues", m_dFamilyBlues, m_nFamilyBlues, false);
        HintLine(e, "FamilyOtherBlues", m_dFamilyOtherBlues, m_nFamilyOtherBlues, false);
        // 0.039625, 7 and 1 are the defaults of the Type 1 format, as is 4 for lenIV further down;
        // a reader assumes them when the entry is absent.
        if (m_dBlueScale != 0.039625)
            e.Line("/BlueScale %f def\n", m_dBlueScale);
        if (m_nBlueShift != 7)
            e.Line("/BlueShift %d def\n", m_nBlueShift);
        if (m_nBlueFuzz != 1)
            e.Line("/BlueFuzz %d def\n", m_nBlueFuzz);
        if (m_dStdHW != 0)
            e.Line("/StdHW [%f] def\n", m_dStdHW);
        if (m_dStdVW != 0)
            e.Line("/StdVW [%f] def\n", m_dStdVW);
        SnapLine(e, "StemSnapH", m_dStemSnapH, m_nStemSnapH);
        SnapLine(e, "StemSnapV", m_dStemSnapV, m_nStemSnapV);
        e.Line("/ForceBold %s def\n", m_bForceBold ? "true" : "false");
        if (m_nLanguageGroup != 0)
            e.Line("/LanguageGroup %d def\n/RndStemUp false def\n", m_nLanguageGroup);
        if (m_nLenIV != 4)
            e.Line("/lenIV %d def\n", m_nLenIV);
        e.Text("/MinFeature {16 16} def\n/password 5839 def\n");

        // Each program restarts the charstring cipher, behind lenIV lead bytes.
        std::vector<unsigned char> scratch;
        // Works on a scratch copy, so the font keeps its plain programs. With lenIV 4 a program of
        // 10 bytes gives 14 encrypted ones; with lenIV 0 it is encrypted without lead bytes, and
        // with a negative lenIV it goes out plain.
        auto program = [&](unsigned char const* p, int64_t n) {
            int32_t const nLead = m_nLenIV > 0 ? m_nLenIV : 0;
            scratch.assign(static_cast<std::size_t>(nLead), kLeadByte);
            if (p && n > 0)
                scratch.insert(scratch.end(), p, p + n);
            if (m_nLenIV >= 0) {
                uint16_t r = kCharStringKey;
                Encrypt(r, scratch.data(), scratch.size());
            }
            e.Bytes(scratch.data(), scratch.size());
        };
        // The byte count put before RD. It must equal what program() emits, since RD reads exactly
        // that many bytes after the single space.
        auto declared = [&](int64_t n) { return static_cast<long>(n + (m_nLenIV > 0 ? m_nLenIV : 0)); };
        if (m_nSubrs != 0) {
            e.Line("/Subrs %d array\n", m_nSubrs);
            for (int32_t i = 0; i < m_nSubrs; ++i) {
                // A gap does not shift the others, because each entry carries its own index.
                if (!m_pSubrs[i])
                    continue;
                e.Line("dup %d %ld RD ", i, declared(m_pSubrLengths[i]));
                program(m_pSubrs[i], m_pSubrLengths[i]);
                e.Text(" NP\n");
            }
            e.Text("ND\n");
        }
        // The stack holds the font twice, then /Private and its dictionary, so "2 index" fetches
        // the font to receive CharStrings.
        e.Line("2 index /CharStrings %d dict dup begin\n", m_nGlyphs);
        for (int32_t g = 0; g < m_nGlyphs; ++g) {
            // A glyph without a program still gets an entry, holding at most the lead bytes.
            int64_t const n = m_pGlyphs[g] ? m_pGlyphLengths[g] : 0;
            e.Line("/%s %ld RD ", m_pGlyphNames[g] ? m_pGlyphNames[g] : "", declared(n));
            program(m_pGlyphs[g], n);
            e.Text(" ND\n");
        }
        // The first put stores CharStrings and the second Private, which leaves one font for
        // definefont. The mark is what cleartomark in the trailer clears down to.
        e.Text("end\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
               "mark currentfile closefile\n");
        // The filter must be flushed before the section's length is taken, and its failures are
        // carried over to the outer writer.
        if (!e.IsOk() || !pEncrypt->Flush())
            w.Fail();
    }
    m_nLength2 = pSection->GetLength();
    pSection->Reset();
    if (!pOutput->Copy(pSection.get(), m_nLength2, false))
        w.Fail();
    if (bSegmented) {
        w.Patch(nBase + nHeader2 + 2, m_nLength2);
        w.Header(1);
    }

    int64_t const nTrailer = pOutput->Tell();
    // MeasureEncryptedSection finds the end of the encrypted data by the first 31 of these zeros.
    for (int i = 0; i < 8; ++i)
        w.Text("0000000000000000000000000000000000000000000000000000000000000000\n");
    w.Text("cleartomark\n");
    m_nLength3 = pOutput->Tell() - nTrailer;
    if (bSegmented) {
        // nTrailer lies just behind the third header, so its length field is the four bytes before
        // it.
        w.Patch(nTrailer - 4, m_nLength3);
        // The closing marker has no length field and is not counted in m_nLength3.
        w.Byte(0x80);
        w.Byte(3);
    }
    // Buffered bytes can still fail here, so the flush comes before the result is read.
    if (!pOutput->Flush())
        w.Fail();
    return w.IsOk();
}

} // namespace PFB
