// What the encodings use of the PDF font layer: a font's program kind, its symbolic
// state, its base-font name, its descriptor with the font program behind it, and the
// program's own encoding. Font dictionaries, descriptors and programs derive from these
// classes and answer the operations from their dictionaries and font files; the classes
// here hold the defaults a font has before anything is known of it.
#pragma once

#include <cstdint>

namespace PDF {

class CEncoding;
class CFont;

// A font program (Type 1, CFF, TrueType, OpenType) read from a font file or installed.
class CFontProgram {
public:
    CFontProgram() = default;
    CFontProgram(CFontProgram const&) = delete;
    CFontProgram& operator=(CFontProgram const&) = delete;
    virtual ~CFontProgram() = default;

    // The program's own encoding: 256 glyph names, one per code (a null entry is no
    // name); null when the program has none (a CID-keyed program).
    virtual char const* const* OnGetEncoding() { return nullptr; }
};

// A font descriptor: the font file behind it gives the font program.
class CFontDescriptor {
public:
    CFontDescriptor() = default;
    CFontDescriptor(CFontDescriptor const&) = delete;
    CFontDescriptor& operator=(CFontDescriptor const&) = delete;
    virtual ~CFontDescriptor() = default;

    // The font program of the font, or null when none can be read.
    virtual CFontProgram* GetFontProgram(CFont* /*pFont*/) { return nullptr; }
};

// The font object of a PDF font dictionary.
class CFont {
public:
    // Program kinds of GetType.
    enum TType : int {
        eType3 = -1,
        eCIDType0 = 0,
        eType1 = 1,
        eTrueType = 2,
        eCFF = 3,
    };

    CFont() = default;
    CFont(CFont const&) = delete;
    CFont& operator=(CFont const&) = delete;
    virtual ~CFont() = default;

    // The kind of program the font stands for.
    virtual int GetType() { return eType1; }
    // The BaseFont name as UTF-16 text, zero-terminated (valid while the font lives).
    virtual unsigned short const* GetBaseFont() { return kUnknown; }
    // The font's encoding (owned by the font), or null.
    virtual CEncoding* GetEncoding() { return nullptr; }
    // The font descriptor (owned by the document), or null.
    virtual CFontDescriptor* GetFontDescriptor() { return nullptr; }

    // Whether the font is symbolic, asked once (OnIsSymbolic) and kept.
    bool IsSymbolic()
    {
        if (m_nSymbolic < 0)
            m_nSymbolic = OnIsSymbolic() ? 1 : 0;
        return m_nSymbolic == 1;
    }
    // The symbolic test itself. Without a descriptor's flags nothing marks the font
    // symbolic; the font dictionaries answer it from their descriptors.
    bool OnIsSymbolic() { return false; }

protected:
    static constexpr unsigned short kUnknown[] = {'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};

    // -1 not yet asked, 0 not symbolic, 1 symbolic.
    int32_t m_nSymbolic = -1;
};

} // namespace PDF
