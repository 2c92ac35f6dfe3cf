// The encodings of simple fonts and the CJK lookups on arbitrary data: a Differences
// encoding over a dictionary parsed from the bytes (nested BaseEncoding dictionaries
// included, a cyclic one when the options ask), for fonts of every kind, then every
// lookup with random capacities, 0 included, into buffers of exactly that size.
//
// The first byte chooses the font (kind, symbolic, program, base font) and the cycle; the
// rest is PostScript whose first dictionary is the Encoding entry.
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>
#include <rudadu/fontfile/psparser.h>

#include <duzuru/core/ruvstream.h>

#include "psdictcapture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Aborts by hand where assert would vanish under NDEBUG, so a broken rule stops the run in every
// build.
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

class CProgram : public PDF::CFontProgram {
public:
    // Borrowed and never freed here. Null makes the program report no encoding of its own.
    char const* const* m_pNames = nullptr;
    char const* const* OnGetEncoding() override { return m_pNames; }
};

class CFuzzFont : public PDF::CFont {
public:
    // Bits 0-2 pick the kind, bit 3 symbolic, bits 4-6 the base font and bit 7 a program. Bit 6
    // does double duty: it also decides whether the program has names, so a program with names
    // occurs only with the last four base fonts. For 0xC9 the result is eCIDType0, symbolic,
    // "Times-Roman", and a program that returns pNames.
    CFuzzFont(uint8_t options, char const* const* pNames)
        : m_descriptor(nullptr, PDF::CObjectPtr()), m_file(nullptr, PDF::CObjectPtr())
    {
        static int const kTypes[] = {eType3, eCIDType0, eType1, eTrueType, eCFF, eType1, eTrueType, eType1};
        static char const* const kBases[] = {"Symbol", "ABCDEF+ZapfDingbats", "Arial,Bold", "Unknown", "Times-Roman",
                                             "Wingdings", "AB+C", ""};
        m_nType = kTypes[options & 7];
        m_nSymbolic = (options & 8) ? 1 : 0;
        // Widens the ASCII name to 16-bit units. The cast to unsigned char prevents sign
        // extension.
        for (char const* p = kBases[(options >> 4) & 7]; *p; ++p)
            m_base.push_back(static_cast<unsigned char>(*p));
        // The terminator also keeps data() pointing at a real element when the chosen name is
        // empty.
        m_base.push_back(0);
        if (options & 0x80) {
            auto* pProgram = new CProgram();
            pProgram->m_pNames = (options & 0x40) ? pNames : nullptr;
            m_file.SetFontProgram(pProgram);
            m_descriptor.SetFontFile(&m_file);
            m_bProgram = true;
        }
    }
    int GetType() override { return m_nType; }
    unsigned short const* GetBaseFont() override { return m_base.data(); }
    // The descriptor is visible only together with a program, so with bit 7 clear the encoding
    // code has to manage without one.
    PDF::CFontDescriptor* GetFontDescriptor() override { return m_bProgram ? &m_descriptor : nullptr; }
    PDF::IToUnicode* GetToUnicode() override { return nullptr; }
    PDF::CToUnicode* CreateToUnicode() override { return nullptr; }
    double OnGetSpaceWidth() override { return 0; }

private:
    int m_nType = eType1;
    std::vector<unsigned short> m_base;
    PDF::CFontDescriptor m_descriptor;
    PDF::CFontFile m_file;
    bool m_bProgram = false;
};

// Every lookup of an encoding, with capacities taken from the input.
void Exercise(PDF::CEncoding const& e, uint8_t const* data, size_t size)
{
    // Wraps round the input, so any index is valid however short the data is; the test on size
    // avoids a modulo by zero.
    auto at = [&](size_t i) -> unsigned { return size ? data[i % size] : 0u; };
    Check(e.GetEncoding() != nullptr);
    for (int c = 0; c < 256; ++c) {
        char const* szName = e.Decode(c);
        Check(szName != nullptr);
        // The result is checked for range only and not against c, because two codes may share one
        // glyph name.
        int const nCode = e.Encode(szName);
        Check(nCode >= -1 && nCode <= 255);
        // Gives 0 to 3 units: a byte of 6 gives 2, a byte of 4 gives 0. The array has exactly that
        // length, so a memory checker can catch a write one unit too far.
        unsigned long const nCapacity = at(static_cast<size_t>(c)) % 4;
        std::unique_ptr<unsigned short[]> buffer(new unsigned short[nCapacity]);
        unsigned long const n = e.GetUnicodes(static_cast<unsigned short>(c), buffer.get(), nCapacity);
        Check(n <= 1);
        // The count may be 1 even when the capacity is 0, so buffer[0] is read only if there was
        // room for it.
        if (n == 1 && nCapacity > 0) {
            // A character the encoding itself produced must map back to some code, though not
            // necessarily to c.
            int const nBack = e.EncodeEx(buffer[0]);
            Check(nBack >= 0 && nBack <= 255);
            Check(e.Encode(buffer[0]) >= 0);
        }
        e.GetUnicode32(static_cast<unsigned short>(c));
    }
    for (size_t i = 0; i < 64 && i < size; ++i) {
        // Neighbouring bytes form a big-endian character, so 0x20 0xAC gives U+20AC. The pairs
        // overlap, and the one at the last byte wraps to the first.
        unsigned short const u = static_cast<unsigned short>(at(i) << 8 | at(i + 1));
        int const nCode = e.Encode(u);
        Check(nCode >= -1 && nCode <= 255);
    }
    // Even lengths from 0 to 510, so the map is asked for both fewer and more entries than the 256
    // one-byte codes.
    int const nCount = static_cast<int>(at(1) * 2);
    std::unique_ptr<wchar_t[]> map(new wchar_t[static_cast<size_t>(nCount)]);
    Check(e.GetCIDToUnicodeMap(map.get(), nCount));
    unsigned int bits[4];
    e.GetUnicodeSubsets(bits);
    unsigned char code[2];
    Check(e.GetCharCode(static_cast<unsigned short>(at(2)), code) == 1);
}

void ExerciseCJK(uint8_t const* data, size_t size, char const* szName)
{
    PDF::CStandardCMap const* pCMap = PDF::GetCMap(szName);
    // An unknown name falls back to a table entry picked by the input size, so the lookups below
    // run for every input.
    if (!pCMap)
        pCMap = PDF::GetCMap(PDF::g_StandardCMap[size % PDF::g_nStandardCMaps].m_szName);
    Check(pCMap != nullptr);
    PDF::COrdering const* pOrdering = PDF::GetOrdering(pCMap->m_szOrdering);
    Check(pOrdering != nullptr);
    // Each record takes three bytes: a big-endian CID, then a capacity of 0 to 4 from the third
    // byte. The bytes 0x01 0x02 0x07 ask for CID 258 with room for 2 units.
    for (size_t i = 0; i + 2 < size && i < 512; i += 3) {
        unsigned short const nCID = static_cast<unsigned short>(data[i] << 8 | data[i + 1]);
        unsigned long const nCapacity = data[i + 2] % 5;
        std::unique_ptr<unsigned short[]> buffer(new unsigned short[nCapacity > 0 ? nCapacity : 1]);
        Check(PDF::GetUnicodes(pOrdering, nCID, buffer.get(), nCapacity) <= nCapacity);
        // Exceptions with no room at all, into a buffer of no room.
        std::unique_ptr<unsigned short[]> none(new unsigned short[nCapacity]);
        Check(PDF::GetException(pOrdering->m_pExceptions, pOrdering->m_nExceptions, pOrdering->m_pPool, nCID, none.get(),
                                nCapacity) <= nCapacity);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 16))
        return 0;
    uint8_t const options = data[0];
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data + 1, size - 1);
    CDictionaryCapture parser(source);
    parser.Parse();
    PDF::CObjectPtr pDictionary = parser.m_pDictionary;
    // An empty dictionary stands in when none was parsed, so the encodings are still built from
    // the font alone.
    if (!pDictionary)
        pDictionary = new PDF::CDictionaryObject();
    // Needs all four low bits, so the cyclic case always comes with a symbolic font of the last
    // kind in kTypes, eType1.
    bool const bCycle = (options & 0x0F) == 0x0F;
    if (bCycle)
        pDictionary->AddEntry("BaseEncoding", pDictionary);

    static char const* kNames[256];
    // Every third code, starting at 0, has no name, so lookups also meet gaps in the program's
    // encoding. The multiplier spreads the rest over the glyph table, shifted by the options byte.
    for (int i = 0; i < 256; ++i)
        kNames[i] = (i % 3) ? PDF::g_szGlyph[(i * 37 + options) % PDF::g_nGlyphs] : nullptr;
    CFuzzFont font(options, kNames);

    std::unique_ptr<PDF::CEncoding> pEncoding(PDF::CEncoding::Create(pDictionary, &font, false));
    Check(pEncoding != nullptr);
    Exercise(*pEncoding, data, size);
    std::unique_ptr<PDF::CEncoding> pDefault(PDF::CEncoding::Create(&font));
    Check(pDefault != nullptr);
    Exercise(*pDefault, data, size);

    // The same names through AddCode and Finish.
    PDF::CObjectPtr pBase = pDictionary->GetEntry("BaseEncoding");
    PDF::CDifferenceEncoding built(pBase->GetName());
    PDF::CObjectPtr pDifferences = pDictionary->GetEntry("Differences");
    // The array position serves as the code and numbers in the array are not interpreted: in [65
    // /A], A lands on code 1. Positions past 255 wrap, so 300 adds to code 44 again.
    for (int i = 0, n = pDifferences->GetSize(); i < n && i < 512; ++i) {
        if (char const* szName = pDifferences->GetAt(i)->GetName())
            built.AddCode(static_cast<unsigned char>(i), szName);
    }
    // Has to follow the last AddCode and precede the lookups.
    built.Finish();
    Exercise(built, data, size);

    // Breaks the self-reference, which would otherwise keep the dictionary alive after the run and
    // show up as a leak.
    if (bCycle)
        pDictionary->DeleteEntry("BaseEncoding");
    ExerciseCJK(data, size, pDictionary->GetEntry("CMap")->GetName());
    return 0;
}
