// Helpers of the CFF tests: raw font sets assembled from INDEXes, reading and writing
// through memory streams, and a description of a font set in the form the fontTools
// peer script prints (strings, DICTs, charset, encoding, FDSelect, outlines and widths).
#pragma once

#include <rudadu/fontfile/cff.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/system/ruvfilestream.h>
#include <duzuru/core/ruvstream.h>

#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace cfftest {

using Bytes = std::vector<unsigned char>;

// An INDEX with offset size 4.
inline Bytes Index(std::vector<Bytes> const& items)
{
    // The count is two bytes, high byte first, so the list may hold at most 65535 items. An empty
    // list ends here: its INDEX is just these two zero bytes, with no offset size and no offsets.
    Bytes out{static_cast<unsigned char>(items.size() >> 8), static_cast<unsigned char>(items.size() & 0xff)};
    if (items.empty())
        return out;
    out.push_back(4);
    // Offsets count from the byte before the data, so the first is 1. One more offset than there
    // are items is written, the last marking the end of the data. Items of 3 and 2 bytes give 1,
    // 4, 6 and an INDEX of 3 + 12 + 5 = 20 bytes.
    uint32_t offset = 1;
    auto put = [&out](uint32_t v) {
        for (int k = 3; k >= 0; --k)
            out.push_back(static_cast<unsigned char>(v >> (8 * k)));
    };
    put(offset);
    for (auto const& b : items) {
        offset += static_cast<uint32_t>(b.size());
        put(offset);
    }
    for (auto const& b : items)
        out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Copies by length, so zero bytes inside the string survive and no terminator is added. ReadPath
// relies on this to pass whole binary files through a std::string.
inline Bytes Str(std::string const& s)
{
    return Bytes(s.begin(), s.end());
}

// DICT and charstring operands in their 5-byte (DICT) or 3-byte forms.
inline void Int5(Bytes& b, int32_t v)
{
    // The shifts work on the unsigned form, so a negative value comes out as its two's complement
    // bytes.
    auto const u = static_cast<uint32_t>(v);
    b.insert(b.end(), {29, static_cast<unsigned char>(u >> 24), static_cast<unsigned char>(u >> 16),
                       static_cast<unsigned char>(u >> 8), static_cast<unsigned char>(u)});
}

inline void Int3(Bytes& b, int v)
{
    // Only the low 16 bits are kept: 1000 becomes 28, 3, 232 and -2 becomes 28, 255, 254.
    b.insert(b.end(), {28, static_cast<unsigned char>(v >> 8 & 0xff), static_cast<unsigned char>(v & 0xff)});
}

// A one-font name-keyed set: the charstrings, local and global subroutines, and extra
// Top DICT bytes placed before the offsets. Charset and encoding are predefined (0).
inline Bytes SimpleSet(std::vector<Bytes> const& glyphs, std::vector<Bytes> const& subrs = {},
                       std::vector<Bytes> const& gsubrs = {}, Bytes const& extraTop = {},
                       std::vector<Bytes> const& names = {Str("Test")}, Bytes const& privateExtra = {})
{
    Bytes const nameIndex = Index(names);
    Bytes const strings = Index({});
    Bytes const gsubrIndex = Index(gsubrs);
    // The Top DICT has a fixed length: extra bytes, CharStrings (5 bytes + op), Private (10 + op).
    std::size_t const topLength = extraTop.size() + 6 + 11;
    // The offsets stored in the Top DICT depend on the size of the Top DICT INDEX itself.
    // Zero-filled dictionaries of the final length settle that size first; this works because Int5
    // takes five bytes whatever the value. An operand in a shorter form would shift everything
    // after it.
    std::vector<Bytes> tops(names.size(), Bytes(topLength, 0));
    std::size_t const topIndexSize = Index(tops).size();
    // The 4 is the header. With the default name, one glyph of one byte and nothing else, this is
    // 4 + 15 + 28 + 2 + 2 = 51, and the Private DICT follows the 12-byte charstring INDEX at 63.
    std::size_t const charStrings = 4 + nameIndex.size() + topIndexSize + strings.size() + gsubrIndex.size();
    Bytes const charStringIndex = Index(glyphs);
    Bytes priv = privateExtra;
    std::size_t const privateOffset = charStrings + charStringIndex.size();
    if (!subrs.empty()) {
        // The Subrs offset counts from the start of the Private DICT. The 6 is this entry's own
        // size, operand plus operator, so the offset equals the finished length of priv and the
        // subroutine INDEX must be written directly after it.
        Int5(priv, static_cast<int32_t>(priv.size() + 6));
        priv.push_back(19);
    }
    Bytes top = extraTop;
    Int5(top, static_cast<int32_t>(charStrings));
    top.push_back(17);
    Int5(top, static_cast<int32_t>(priv.size()));
    Int5(top, static_cast<int32_t>(privateOffset));
    top.push_back(18);
    // Every name gets the same Top DICT, so in a set with several names all fonts share one set of
    // charstrings and one Private DICT.
    for (auto& t : tops)
        t = top;
    // Header: version 1.0, header size 4, offset size 4. The parts appended below must keep the
    // order in which the offsets were summed above.
    Bytes out{1, 0, 4, 4};
    for (Bytes const* p : {&nameIndex}) out.insert(out.end(), p->begin(), p->end());
    Bytes const topIndex = Index(tops);
    out.insert(out.end(), topIndex.begin(), topIndex.end());
    out.insert(out.end(), strings.begin(), strings.end());
    out.insert(out.end(), gsubrIndex.begin(), gsubrIndex.end());
    out.insert(out.end(), charStringIndex.begin(), charStringIndex.end());
    out.insert(out.end(), priv.begin(), priv.end());
    if (!subrs.empty()) {
        Bytes const s = Index(subrs);
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

inline bool Read(CFF::CCFF& cff, Bytes const& bytes, bool bCheck = true)
{
    RUV::CObjectPtr<RUV::CBufferedInputStream> pIn(
        new RUV::CBufferedInputStream(new vorlex_test::CPieceStream(bytes, 1000), true));
    return cff.Read(pIn.get(), bCheck);
}

inline bool ReadPath(CFF::CCFF& cff, std::string const& path, bool bCheck = true)
{
    return Read(cff, Str(vorlex_test::ReadFile(path)), bCheck);
}

// The returned bytes start with the prefix, which lets a test write a font set that does not begin
// at stream position 0. They are returned even when writing fails, so the outcome has to be taken
// from pResult, which may be null.
inline Bytes Write(CFF::CCFF& cff, bool* pResult = nullptr, Bytes const& prefix = {})
{
    RUV::CObjectPtr<RUV::CMemoryStream> pMemory(new RUV::CMemoryStream());
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> pOut(new RUV::CBufferedOutputStream(pMemory.get(), true));
        for (unsigned char c : prefix)
            pOut->WriteChar(c);
        bool const bOk = cff.Write(pOut.get());
        if (pResult)
            *pResult = bOk;
        // Bytes still held in the buffer have to reach pMemory before it is read back below.
        pOut->Flush();
    }
    pMemory->Reset();
    return vorlex_test::ReadAllBytes(pMemory.get());
}

inline std::string N(double x)
{
    // Tiny values are set to zero so that -0.000001 prints as "0.00000" and not "-0.00000", which
    // would count as a difference in a text comparison.
    if (std::fabs(x) < 5e-6)
        x = 0;
    char b[64];
    std::snprintf(b, sizeof b, "%.5f", x);
    return b;
}

// Absolute outlines in the form of fontTools' RecordingPen over a T2 outline extractor.
class COutline : public CFF::CType2Parser {
public:
    using CFF::CType2Parser::CType2Parser;
    std::vector<std::string> m_ops;
    // True while a contour is open, that is, a moveTo has been recorded without its closePath.
    bool m_bSaw = false;

    void Point(std::string op, std::initializer_list<double> xy)
    {
        for (double d : xy)
            op += " " + N(d);
        m_ops.push_back(op);
    }
    // The callbacks receive deltas, and m_x and m_y must still hold the point before the segment
    // when they run. A new move also closes the contour before it, since charstrings have no close
    // operator.
    void OnMoveTo(double dx, double dy) override
    {
        if (m_bSaw)
            m_ops.push_back("closePath");
        Point("moveTo", {m_x + dx, m_y + dy});
        m_bSaw = true;
    }
    // Opens a contour at the current point when a line or curve comes without a move before it, so
    // that each drawn contour begins with a moveTo.
    void Start()
    {
        if (!m_bSaw) {
            Point("moveTo", {m_x, m_y});
            m_bSaw = true;
        }
    }
    void OnLineTo(double dx, double dy) override
    {
        Start();
        Point("lineTo", {m_x + dx, m_y + dy});
    }
    void OnCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override
    {
        Start();
        // Each delta is relative to the point before it, not to the start. From (10, 20), deltas
        // (1, 2), (3, 4), (5, 6) give (11, 22), (14, 26), (19, 32).
        double const x1 = m_x + dx1, y1 = m_y + dy1, x2 = x1 + dx2, y2 = y1 + dy2;
        Point("curveTo", {x1, y1, x2, y2, x2 + dx3, y2 + dy3});
    }
    void OnEndChar() override
    {
        if (m_bSaw)
            m_ops.push_back("closePath");
        // Clearing the flag makes a second call harmless: after OnSeac has called this, another
        // end of the glyph adds no extra closePath.
        m_bSaw = false;
    }
    void OnSeac(double, double adx, double ady, int bchar, int achar) override
    {
        OnEndChar();
        // Goes from character code to string id to glyph name, so 65 gives "A". The mask keeps the
        // code within 0 to 255.
        auto name = [](int c) { return std::string(CFF::StandardStrings[CFF::StandardEncoding[c & 255]]); };
        m_ops.push_back("component " + name(bchar) + " " + N(0) + " " + N(0));
        m_ops.push_back("component " + name(achar) + " " + N(adx) + " " + N(ady));
    }
    std::vector<std::string> Draw(int glyph)
    {
        // One object serves many glyphs, so whatever the last one recorded is dropped before
        // parsing.
        m_ops.clear();
        m_bSaw = false;
        Parse(glyph);
        return m_ops;
    }
};

inline std::string Opt(CFF::CCFF const& cff, uint16_t sid)
{
    char const* p = cff.GetString(sid);
    // A string id without a string gives an empty text, because a std::string must not be built
    // from null.
    return p ? p : "";
}

inline std::string Values(double const* p, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += (i ? " " : "") + N(p[i]);
    return s;
}

inline void DescribePrivate(std::vector<std::string>& out, std::string const& prefix, CFF::CDictionary const& d)
{
    // Empty arrays produce no line, while the scalar values below are printed even when they hold
    // defaults. The order of lines matters, as the dump is compared as text.
    auto arr = [&](char const* k, double const* p, int n) {
        if (n)
            out.push_back(prefix + " " + k + " " + Values(p, n));
    };
    arr("BlueValues", d.m_dBlueValues, d.m_nBlueValues);
    arr("OtherBlues", d.m_dOtherBlues, d.m_nOtherBlues);
    arr("FamilyBlues", d.m_dFamilyBlues, d.m_nFamilyBlues);
    arr("FamilyOtherBlues", d.m_dFamilyOtherBlues, d.m_nFamilyOtherBlues);
    out.push_back(prefix + " BlueScale " + N(d.m_dBlueScale));
    out.push_back(prefix + " BlueShift " + N(d.m_nBlueShift));
    out.push_back(prefix + " BlueFuzz " + N(d.m_nBlueFuzz));
    out.push_back(prefix + " StdHW " + N(d.m_dStdHW));
    out.push_back(prefix + " StdVW " + N(d.m_dStdVW));
    arr("StemSnapH", d.m_dStemSnapH, d.m_nStemSnapH);
    arr("StemSnapV", d.m_dStemSnapV, d.m_nStemSnapV);
    out.push_back(prefix + " ForceBold " + N(d.m_bForceBold));
    out.push_back(prefix + " LanguageGroup " + N(d.m_nLanguageGroup));
    out.push_back(prefix + " ExpansionFactor " + N(d.m_dExpansionFactor));
    out.push_back(prefix + " defaultWidthX " + N(d.m_dDefaultWidthX));
    out.push_back(prefix + " nominalWidthX " + N(d.m_dNominalWidthX));
    out.push_back(prefix + " Subrs " + std::to_string(d.m_Subrs.m_nCount));
}

// The same text as cff_peer.py's dump.
inline std::string Describe(CFF::CCFF& cff, int step)
{
    // The step thins out only the outlines and the FDSelect values; the charset line covers every
    // glyph. It must be at least 1, or the loops over glyphs would not advance.
    std::vector<std::string> out;
    out.push_back("strings " + std::to_string(cff.m_Strings.m_nCount));
    // Ids 0 to 390 are the standard strings, so entry 0 of the set's own String INDEX has id 391.
    for (int i = 0; i < cff.m_Strings.m_nCount; ++i)
        out.push_back("string " + std::to_string(391 + i) + " " + Opt(cff, static_cast<uint16_t>(391 + i)));
    out.push_back("gsubrs " + std::to_string(cff.m_GlobalSubrs.m_nCount));
    for (int f = 0; f < cff.m_Names.m_nCount && f < CFF::CCFF::kMaxFonts; ++f) {
        CFF::CDictionary* pd = cff.GetDictionary(f);
        if (!pd)
            continue;
        CFF::CDictionary& d = *pd;
        // The name is read up to its first zero byte, so its data has to be terminated.
        out.push_back("font " + std::string(reinterpret_cast<char const*>(cff.m_Names[f].m_pData)));
        std::pair<char const*, uint16_t> const strs[] = {{"version", d.m_nVersion}, {"Notice", d.m_nNotice},
                                                         {"Copyright", d.m_nCopyright}, {"FullName", d.m_nFullName},
                                                         {"FamilyName", d.m_nFamilyName}, {"Weight", d.m_nWeight}};
        for (auto const& [k, sid] : strs) {
            // Id 0 stands for an entry that is not set, and no line is written for it.
            if (sid)
                out.push_back(std::string("top ") + k + " " + Opt(cff, sid));
        }
        out.push_back("top isFixedPitch " + N(d.m_bFixedPitch));
        out.push_back("top ItalicAngle " + N(d.m_dItalicAngle));
        out.push_back("top UnderlinePosition " + N(d.m_dUnderlinePosition));
        out.push_back("top UnderlineThickness " + N(d.m_dUnderlineThickness));
        out.push_back("top PaintType " + N(d.m_nPaintType));
        out.push_back("top CharstringType " + N(d.m_nCharstringType));
        out.push_back("top FontMatrix " + Values(d.m_dFontMatrix, 6));
        out.push_back("top UniqueID " + N(d.m_nUniqueID));
        out.push_back("top FontBBox " + Values(d.m_dFontBBox, 4));
        out.push_back("top StrokeWidth " + N(d.m_dStrokeWidth));
        int32_t const n = d.m_CharStrings.m_nCount;
        out.push_back("glyphs " + std::to_string(n));
        std::string charset = "charset";
        for (int32_t g = 0; g < n; ++g) {
            // CID fonts print glyph 0 as .notdef and the rest by number, such as cid00034 for 34.
            // Other fonts print names, with .notdef also for an id that has no string.
            if (d.IsCID() && g > 0) {
                char b[16];
                std::snprintf(b, sizeof b, "cid%05d", d.m_pCharset[g]);
                charset += std::string(" ") + b;
            } else if (!d.IsCID()) {
                char const* p = d.m_pCharset[g] ? cff.GetString(d.m_pCharset[g]) : nullptr;
                charset += std::string(" ") + (p ? p : ".notdef");
            } else {
                charset += " .notdef";
            }
        }
        if (d.IsCID()) {
            out.push_back("ros " + Opt(cff, d.m_nRegistry) + " " + Opt(cff, d.m_nOrdering) + " " +
                          std::to_string(d.m_nSupplement));
            out.push_back("top CIDCount " + std::to_string(d.m_nCIDCount));
            out.push_back("fds " + std::to_string(d.m_nFontDicts));
            for (int j = 0; j < d.m_nFontDicts; ++j)
                DescribePrivate(out, "fd" + std::to_string(j), *d.m_pFontDicts[j]);
            std::string sel = "fdselect";
            for (int32_t g = 0; g < n; g += step)
                sel += " " + std::to_string(d.m_pFDSelect[g]);
            out.push_back(sel);
        } else {
            DescribePrivate(out, "private", d);
            // Offsets 0 and 1 are ids of predefined encodings, not positions in the data. For a
            // custom encoding only codes with a nonzero string id are listed, as in "65:A".
            if (d.m_nEncodingOffset == 0) {
                out.push_back("encoding StandardEncoding");
            } else if (d.m_nEncodingOffset == 1) {
                out.push_back("encoding ExpertEncoding");
            } else {
                std::string e = "encoding";
                for (int c = 0; c < 256; ++c) {
                    if (d.m_encoding[c])
                        e += " " + std::to_string(c) + ":" + Opt(cff, d.m_encoding[c]);
                }
                out.push_back(e);
            }
        }
        out.push_back(charset);
        COutline outline(&d);
        for (int32_t g = 0; g < n; g += step) {
            // The glyph has to be drawn before its header line is built, because m_dWidth belongs
            // to the glyph parsed last.
            std::vector<std::string> const ops = outline.Draw(g);
            out.push_back("glyph " + std::to_string(g) + " " + N(outline.m_dWidth));
            out.insert(out.end(), ops.begin(), ops.end());
        }
    }
    std::string s;
    for (auto const& l : out)
        s += l + "\n";
    return s;
}

// The first line where two texts differ, with its number; empty when they are equal.
inline std::string FirstDifference(std::string const& a, std::string const& b)
{
    std::size_t i = 0, line = 1;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        if (a[i] == '\n')
            ++line;
        ++i;
    }
    if (i == a.size() && i == b.size())
        return "";
    std::size_t const sa = a.rfind('\n', i ? i - 1 : 0), sb = b.rfind('\n', i ? i - 1 : 0);
    auto lineAt = [](std::string const& s, std::size_t start) {
        start = start == std::string::npos ? 0 : start + 1;
        // When no newline follows, find returns npos and the difference is huge; the limit of 300
        // then applies, and substr stops at the end of the text. If one text ends where the other
        // goes on, its line is shown as empty.
        return s.substr(start, std::min<std::size_t>(s.find('\n', start) - start, 300));
    };
    return "line " + std::to_string(line) + ": ours \"" + lineAt(a, sa) + "\" theirs \"" + lineAt(b, sb) + "\"";
}

} // namespace cfftest
