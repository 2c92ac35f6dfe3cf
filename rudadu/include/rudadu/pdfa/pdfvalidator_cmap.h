// The validator's readers of CMap streams: CCMapParser takes the code space ranges and
// CID mappings of an encoding CMap, CToUnicodeParser only walks a ToUnicode map's
// blocks to see whether it reaches its defineresource. The range checks of an embedded
// CMap, and whether a font needs a ToUnicode map at all.
#pragma once

#include <rudadu/fontfile/psparser.h>
#include <rudadu/fontfile/ttf.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <string>
#include <vector>

namespace PDF {

class CFont;

// CCodeRange here: low code, high code, first CID. A code space range repeats its low
// code as the CID; a single mapping has low equal to high. Two-byte codes are first
// byte * 256 + second.
using CCMapRanges = RUV::CBuffer<CCodeRange, false, 1ul>;

class CCMapParser : public PS::CParser {
public:
    explicit CCMapParser(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream);
    ~CCMapParser() override;

    // When the current token is a string: its byte count, for 1 and 2 bytes the
    // big-endian code (0 for none, unchanged for longer strings); false for any other token.
    bool ReadString(std::uint16_t& nCode, int& nLength) const;

    // The dictionary the last defineresource kept; empty when none was reached.
    CObjectPtr m_pCMap;
    // The operand of the last usecmap when it was a name.
    std::string m_usedCMap;
    CCMapRanges m_codeSpace1;
    CCMapRanges m_codeSpace2;
    CCMapRanges m_mappings1;
    CCMapRanges m_mappings2;
    bool m_bValid = true;

protected:
    bool OnOperator(PS::CScanner::TToken token, char const* szText) override;

private:
    // The block after a begin operator up to its end name: nStrings strings of equal
    // length, then with bCID an integer from 0 to 65535; lengths 1 and 2 go to the arrays
    // (null: nothing recorded). False on a malformed entry, a wrong count or the end.
    bool ReadBlock(int nCount, int nStrings, bool bCID, char const* szEnd, char const* szWhat, CCMapRanges* p1,
                   CCMapRanges* p2);
};

class CToUnicodeParser : public PS::CParser {
public:
    explicit CToUnicodeParser(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream);
    ~CToUnicodeParser() override;

    CObjectPtr m_pCMap;
    std::string m_usedCMap;

protected:
    bool OnOperator(PS::CScanner::TToken token, char const* szText) override;

private:
    // Reads past tokens up to the executable name; false at the end of the stream.
    bool SkipTo(char const* szEnd);
};

// The range findings of an embedded CMap, in the order they are reported.
enum class TCMapRangeFinding { eOverlap, eConflict, eUncovered };

// Overlaps within the one-byte ranges, then within the two-byte ranges (one finding per
// range that overlaps a later one), then one per two-byte range conflicting with a
// one-byte range, then one per mapping outside every range of its length. Sorting once
// and sweeping keeps this n log n for CMaps of very many ranges.
std::vector<TCMapRangeFinding> CheckCMapRanges(CCMapRanges const& codeSpace1, CCMapRanges const& codeSpace2,
                                               CCMapRanges const& mappings1, CCMapRanges const& mappings2);

// True when the font's codes cannot be mapped to Unicode without a ToUnicode map.
bool RequireToUnicode(CFont* pFont);

// The first cmap record of the program with the platform and encoding IDs, or null.
TTF::CEncodingRecord const* FindCMap(TTF::CTTF const& ttf, TTF::PlatformEncoding pe);

} // namespace PDF
