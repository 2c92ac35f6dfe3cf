// The font part of PDF::COptimizer: the caller's font requests and the font stages that
// Update runs, in this order, each under its setting: preparation, unembedding,
// standard-font replacement, embedding, subsetting, program merging, font merging,
// renaming, and the final font pass (always).
//
// Every stage works on the font wrappers the analysis made (the input document's font
// list) and changes the loaded objects of the input document in memory, through the
// duplicate table's representatives; the objects it makes are new indirect objects of
// the input file. What the stages did is kept in the marks of the fonts and font files
// (PDF::CFont::m_nMarks, PDF::CFontFile::m_nMarks; the bit names below).
//
// This header is the font block of the class body: pdfoptimizer.h includes it inside
// COptimizer and nowhere else.
#pragma once

#ifndef VORLEX_IN_COPTIMIZER
#error "pdfoptimizefonts.h is part of COptimizer; include rudadu/optimize/pdfoptimizer.h"
#endif

public:
    // --- Marks (bits of PDF::CFont::m_nMarks) ----------------------------------------
    static constexpr uint64_t c_nFontUnembedded = 0x1;     // program removed
    static constexpr uint64_t c_nFontEmbedded = 0x2;       // embedded from a file
    static constexpr uint64_t c_nFontMerging = 0x4;        // has taken in other fonts
    static constexpr uint64_t c_nFontMerged = 0x8;         // taken into another font
    static constexpr uint64_t c_nFontRenamed = 0x10;
    static constexpr uint64_t c_nFontBaseEncoding = 0x20;  // differences replaced by their base
    static constexpr uint64_t c_nFontStandard = 0x40;      // replaced by a standard font

    // --- Marks (bits of PDF::CFontFile::m_nMarks) ------------------------------------
    static constexpr uint64_t c_nFileCID = 0x1;            // used by a CID font
    static constexpr uint64_t c_nFileNonSymbolic = 0x2;    // used by a non-symbolic simple font
    static constexpr uint64_t c_nFileSymbolic = 0x4;       // used by a symbolic simple font
    static constexpr uint64_t c_nFileBuiltIn = 0x8;        // glyphs chosen by the built-in encoding
    static constexpr uint64_t c_nFileUse = 0xF;            // the program's use
    static constexpr uint64_t c_nFileAllGlyphs = 0x10;     // used by a font needing every glyph
    static constexpr uint64_t c_nFileDropped = 0x20;       // unembedded or replaced
    static constexpr uint64_t c_nFileSubsetted = 0x40;
    static constexpr uint64_t c_nFileMerging = 0x80;       // other programs merged into this one
    static constexpr uint64_t c_nFileMerged = 0x100;       // merged into another program
    static constexpr uint64_t c_nFileToCFF = 0x200;        // Type 1 converted to CFF
    static constexpr uint64_t c_nFileToType1 = 0x400;      // converted to Type 1
    static constexpr uint64_t c_nFileReplaced = 0x800;     // program replaced by the preparation

    // A font request of the caller, one per font name (UTF-8). Unembedding also knows
    // the name "*": every font.
    class CFont {
    public:
        CFont() = default;
        virtual ~CFont();
        CFont(CFont const&) = delete;
        CFont& operator=(CFont const&) = delete;

        // The font file EmbedFont named.
        RUV::CBasicString<char> m_strFontFile;
        // The name RenameFont gave; UnembedFont puts the font's own name here when it
        // makes the record.
        std::string m_strNewName;
        bool m_bEmbed = false;
        bool m_bUnembed = false;
        bool m_bRename = false;
    };
    // The request records by UTF-8 name (without a terminating zero).
    using TFontRequests = std::map<std::string, std::unique_ptr<CFont>>;

    // Requests: the font of that name (UTF-16, zero-terminated) is embedded from the file,
    // or loses its program. False, with nothing recorded, for a name that is not valid
    // UTF-16 or longer than 255 bytes in UTF-8.
    bool EmbedFont(unsigned short const* szName, char const* szPath);
    bool UnembedFont(unsigned short const* szName);
    // The record of a name, made (empty) when there is none; null for a name not valid.
    CFont* GetFontRequest(unsigned short const* szName, bool& bMade);

    // Writes the embedded programs into "fnt<n>.pfb", ".ttf" or ".cff" in the current
    // directory, n the number of the font-file object; the analysis' result.
    bool ExtractFonts();

    // --- The stages, in Update's order -----------------------------------------------
    // Subtypes and font-file keys by the programs, shared descriptors and font files
    // given a copy each, glyph use marked in the programs, font-file use marked,
    // OpenType CFF programs made plain CFF. Always true.
    bool PrepareFonts();
    void UnembedFonts();
    void EmbedFonts();
    // Every program cut to the glyphs the preparation marked. Always true.
    bool SubsetEmbeddedFonts();
    // Subset tags, conversions between Type 1 and CFF, programs written back, font
    // dictionaries tidied. Always true.
    bool OptimizeFonts();

    TFontRequests m_mapFonts;

protected:
    // An object read through the duplicate table (the representative that is written).
    CObjectPtr ResolvedObject(CObjectPtr const& pObject);
    // The resolved dictionary that holds a font's "FontDescriptor" (a Type 0 font's
    // descendant).
    CObjectPtr DescriptorHolder(PDF::CFont* pFont);
    // The glyphs of the codes a font uses marked in its program's glyph set (the glyph
    // map's entry of each code, the code itself without a map).
    void MarkUsedGlyphs(PDF::CFont* pFont, CFontProgram* pProgram);
    // Conversions of the preparation; false leaves the font as it was.
    bool ConvertOpenTypeCID(PDF::CFont* pFont, CFontFile* pFontFile);
    bool ConvertOpenTypeSimple(PDF::CFont* pFont, CFontFile* pFontFile);
    // Conversions of the final pass; false when none was made.
    bool ConvertToType1(CFontFile* pFontFile, CObjectPtr const& pStream);
    bool ConvertToCFF(CFontFile* pFontFile, CObjectPtr const& pStream);
    // Unembedding and embedding of one font by one request.
    bool UnembedFont(PDF::CFont* pFont, CFontFile* pFontFile, char const* szName);
    bool EmbedFont(PDF::CFont* pFont, char const* szName, char const* szPath);

public:
    // --- Standard fonts, program and font merging, renaming, reports -----------------
    void RemoveStandardFonts();
    bool MergeFontPrograms();
    bool MergeFonts();
    void RenameFonts();

    // Renaming requests: the fonts of the old name (UTF-16, zero-terminated) that have no
    // program of their own are written under the new name. False, with nothing recorded,
    // when either name is not valid UTF-16 or needs more than 255 bytes in UTF-8.
    bool RenameFont(unsigned short const* szOldName, unsigned short const* szNewName);
    // A new empty program of the kind (1 Type 1, 2 TrueType, 4 CFF), owned by the caller;
    // null for any other kind.
    static CFontProgram* CreateFont(int nFontType);

    // Comma-separated lists of the analysed images (type 0 records) and of the document's
    // fonts (descendant CIDFonts left out), one header line and one line per item, written
    // to the file at the path or to standard output for a null or empty path. Both run
    // Analyze when it has not run; false when the input is not open, the analysis fails
    // or the file cannot be opened (nothing written then).
    bool ListImages(char const* szPath);
    bool ListFonts(char const* szPath);

    // The replacements of standard fonts by key (standard font, encoding and
    // differences), each a new font dictionary of the input file.
    CObjectPtr m_dictStdFontCache{new CDictionaryObject()};
