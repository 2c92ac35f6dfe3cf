// The font objects of PDF font dictionaries. CFont::Create makes one object per font
// dictionary and document, of the class the dictionary's Subtype names (a
// DescendantFonts entry always makes a Type 0 font, and an embedded program's format
// replaces the kind Subtype names). The document owns every font, descriptor and font
// file made here and deletes them when it closes.
//
// Simple fonts (Type 1, CFF, TrueType, Type 3) have one encoding, 256 widths from the
// dictionary or the standard-font metrics, and a ToUnicode map; a font's descriptor
// leads to its font file and through it to the font program.
#pragma once

#include <rudadu/document/pdfsemanticobject.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvobjectmap.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <string>
#include <vector>

namespace RUV {
template <class T>
class IBasicStream;
}

namespace PDF {

class CDocument;
class CEncoding;
class CFont;
class CFontDescriptor;
class CFontFile;
class CFontProgram;
struct CSharedProgram;
class CRect;
class CToUnicode;
class CTransformMatrix;
class IToUnicode;
struct CStandardFont;

// A range of CIDs of a CID font with one vertical metric: the vertical displacement w1y
// and the position (vx, vy) of the vertical origin from the horizontal one.
struct CVerticalMetric {
    uint16_t m_nFirst;
    uint16_t m_nLast;
    double m_dW1y;
    double m_dVx;
    double m_dVy;
};

// A range of CIDs of a CID font with one horizontal width.
struct CWidthRange {
    uint16_t m_nFirst;
    uint16_t m_nLast;
    double m_dWidth;
};

class CCIDFont;
class CCompoundFont;

// What fonts, descriptors and font files share: the dictionary and the document.
class CFontBase : public CTypedObject {
public:
    CFontBase(CDocument* pDocument, CObjectPtr const& pDictionary) : CTypedObject(pDictionary), m_pDocument(pDocument)
    {
    }
    ~CFontBase() override;
    CFontBase(CFontBase const&) = delete;
    CFontBase& operator=(CFontBase const&) = delete;

    CDocument* GetDocument() const noexcept { return m_pDocument; }

protected:
    CDocument* m_pDocument;
};

class CFont : public CFontBase {
public:
    // Program kinds of GetType.
    enum TType : int {
        eType3 = -1,
        eCIDType0 = 0,
        eType1 = 1,
        eTrueType = 2,
        eCFF = 3,
    };

    // A font of no document over no dictionary (for fonts made in memory).
    CFont() : CFontBase(nullptr, CObjectPtr()) {}
    CFont(CDocument* pDocument, CObjectPtr const& pDictionary) : CFontBase(pDocument, pDictionary) {}
    ~CFont() override;

    // The font object of a font dictionary, made once per dictionary and document; null
    // when the dictionary cannot be taken for a font.
    static CFont* Create(CDocument* pDocument, CObjectPtr const& pDictionary);

    virtual bool IsCID() const { return false; }
    virtual bool IsDescendant() const { return false; }
    // Glyph space to text space.
    virtual double GetScale() const { return 0.001; }
    virtual double GetLegacySpaceWidth() { return 0; }
    // Horizontal and vertical advance of a code in glyph units.
    virtual double GetW0(int /*nCode*/) { return 0; }
    virtual double GetW1(int /*nCode*/) { return 0; }
    virtual CVerticalMetric const* GetW2(int /*nCID*/) { return nullptr; }
    virtual void GetFontMatrix(CTransformMatrix& matrix) const;
    // The box of all Type 3 glyph procedures in glyph space; false when it has no area.
    virtual bool GetCharProcsBBox(CRect& /*box*/) { return false; }
    // The decoded glyph procedure of a glyph name (kept by the font), or null.
    virtual RUV::IBasicStream<unsigned char>* GetCharProc(char const* /*szGlyph*/) { return nullptr; }
    // The kind of program the font stands for (TType).
    virtual int GetType() { return eType1; }
    // The BaseFont name as UTF-16 text, zero-terminated (valid while the font lives).
    virtual unsigned short const* GetBaseFont();
    // The BaseFont (else Name) as it stands in the dictionary, else "Unknown".
    virtual char const* _GetBaseFont();
    // The font's encoding (owned by the font), or null.
    virtual CEncoding* GetEncoding() { return nullptr; }
    virtual IToUnicode* GetToUnicode() = 0;
    virtual CToUnicode* CreateToUnicode() = 0;
    // The widths by code (256 for simple fonts), or null.
    virtual double const* GetWidths() { return nullptr; }
    // The font descriptor (owned by the document), or null.
    virtual CFontDescriptor* GetFontDescriptor() { return nullptr; }
    virtual int GetCIDCount();
    virtual uint16_t* GetToGIDMap();
    virtual unsigned char* GetCIDSet();
    virtual void OnUpdateCIDCount(int nOld, int nNew);
    virtual double OnGetSpaceWidth() = 0;

    // The program of the font file. Font files of equal bytes used alike share one
    // program: callers only read it. Whoever changes it (marks used glyphs, subsets,
    // renames, merges, prepares it for writing) takes GetOwnFontProgram.
    CFontProgram* GetFontProgram();
    // The program of this font file alone (read again when it was shared).
    CFontProgram* GetOwnFontProgram();
    // The font file of the font's descriptor, null without descriptor or font file.
    CFontFile* GetFontFile();
    // The base font for display: subset tag removed, other bytes than 0x21 to 0x7E as
    // "#" and two hexadecimal digits.
    void GetFontName(char* szBuffer, int nSize);
    // The base font as UTF-8 without a six-letter subset tag.
    void GetFontNameUTF8(char* szBuffer, int nSize);
    bool OnIsSymbolic();
    CStandardFont const* GetNearestStandardFont();
    void UpdateBaseFont();
    bool MergeFontPrograms(CFont* pOther, int nMode);
    bool Write(RUV::IBasicStream<unsigned char>* pOutput, bool bFlag1, bool bFlag2);
    IToUnicode* GuessToUnicode();

    // Whether the font is symbolic, asked once (OnIsSymbolic) and kept.
    bool IsSymbolic()
    {
        if (m_nSymbolic < 0)
            m_nSymbolic = OnIsSymbolic() ? 1 : 0;
        return m_nSymbolic == 1;
    }
    double GetSpaceWidth()
    {
        if (!m_bSpaceWidth) {
            m_dSpaceWidth = OnGetSpaceWidth();
            m_bSpaceWidth = true;
        }
        return m_dSpaceWidth;
    }

    // --- Compound fonts (pdfcompoundfont.h): the sub-font's code page is its key -------
    // The compound font the font belongs to, or null.
    CCompoundFont* GetCompoundFont() const noexcept;
    // Holds a counted reference to the compound font (null drops it).
    void SetCompoundFont(CCompoundFont* pCompoundFont);

    int32_t GetCompoundKey() const noexcept { return m_nCompoundKey; }
    void SetCompoundKey(int32_t nKey) noexcept { m_nCompoundKey = nKey; }
    bool IsHandled() const noexcept { return m_bHandled; }
    void SetHandled(bool bHandled) noexcept { m_bHandled = bHandled; }

    // State flags: kToUnicodeUpdated records that the ToUnicode map was changed after
    // loading (so a writer knows to write it anew).
    static constexpr uint32_t kToUnicodeUpdated = 0x400;
    uint32_t GetStateFlags() const noexcept { return m_nStateFlags; }
    void SetStateFlags(uint32_t nFlags) noexcept { m_nStateFlags |= nFlags; }

    // --- The optimizer's font stages ------------------------------------------------
    // What the stages did to the font (their bits), 0 when made.
    uint64_t m_nMarks = 0;
    // Glyph use unknown (fonts of form-field appearances): every code counts as used.
    bool m_bAllGlyphs = false;
    // --- The PDF/A validator's findings (read by the PDF/A converter) ---------------
    // What the validator found (its font validation bits), 0 when made.
    uint32_t m_nValidationFlags = 0;
    // Named by a Font resource dictionary, or selected in a variable-text field's content.
    bool m_bReferenced = false;
    // The document's fonts in the order they were made, its descriptor and font-file
    // wrappers in the order the document made them (owned by the document).
    static std::vector<CFont*> GetDocumentFonts(CDocument* pDocument);
    static std::vector<CFontDescriptor*> GetDocumentFontDescriptors(CDocument* pDocument);
    static std::vector<CFontFile*> GetDocumentFontFiles(CDocument* pDocument);
    // Forgets the descriptor found before: the next GetFontDescriptor reads the entry.
    void ResetFontDescriptor() noexcept { m_pFontDescriptor = nullptr; }

protected:
    static constexpr unsigned short kUnknown[] = {'U', 'n', 'k', 'n', 'o', 'w', 'n', 0};

    // Lets the parsed dictionary go once the font has read what it keeps (nothing here).
    virtual void ReleaseDictionary() {}

    // The descriptor dictionary the font's descriptor stands on (a Type 0 font's is its
    // descendant's).
    CObjectPtr GetDescriptorDictionary();
    // The flags of the descriptor, 0 without one.
    int GetDescriptorFlags();

    CFontDescriptor* m_pFontDescriptor = nullptr;
    RUV::CObjectPtr<RUV::IObject> m_pCompoundFont;
    uint16_t* m_pToGIDMap = nullptr;
    int32_t m_nCompoundKey = 0;
    unsigned char* m_pCIDSet = nullptr;
    int32_t m_nCIDCount = -1;
    bool m_bHandled = false;
    uint32_t m_nStateFlags = 0;
    RUV::CBasicString<unsigned short> m_baseFont;
    // -1 not yet asked, 0 not symbolic, 1 symbolic.
    int32_t m_nSymbolic = -1;
    bool m_bSpaceWidth = false;
    double m_dSpaceWidth = 0;
    bool m_bGuessed = false;
    CToUnicode* m_pGuessed = nullptr;
};

class CSimpleFont : public CFont {
public:
    CSimpleFont(CDocument* pDocument, CObjectPtr const& pDictionary);
    ~CSimpleFont() override;

    double GetLegacySpaceWidth() override;
    double GetW0(int nCode) override;
    CEncoding* GetEncoding() override;
    IToUnicode* GetToUnicode() override;
    CToUnicode* CreateToUnicode() override;
    double const* GetWidths() override;
    CFontDescriptor* GetFontDescriptor() override;
    double OnGetSpaceWidth() override;

protected:
    // The fall-back of both space widths: 0.6 (fixed pitch) or 0.278 text-space units
    // in glyph units.
    double DefaultSpaceWidth();

    // Once encoding, widths and ToUnicode map are read, the parsed dictionary is let go
    // (read again when asked for).
    void ReleaseDictionary() override;

    CEncoding* m_pEncoding = nullptr;
    CToUnicode* m_pToUnicode = nullptr;
    bool m_bToUnicodeTried = false;
    // 256 widths, shared with the fonts that have equal ones.
    double const* m_pWidths;
    bool m_bWidthsLoaded = false;
};

class CType1Font : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
    ~CType1Font() override;
    int GetType() override { return eType1; }
};

class CType1CFont : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
    ~CType1CFont() override;
    int GetType() override { return eCFF; }
};

class CTrueTypeFont : public CSimpleFont {
public:
    using CSimpleFont::CSimpleFont;
    ~CTrueTypeFont() override;
    int GetType() override { return eTrueType; }
};

// Type 3 fonts: glyph space is given by the FontMatrix, and each glyph is a content
// stream of CharProcs. The box of all glyph procedures is measured once, by parsing
// them, and kept; measuring fills the procedure cache for every glyph.
class CType3Font : public CSimpleFont {
public:
    CType3Font(CDocument* pDocument, CObjectPtr const& pDictionary) : CSimpleFont(pDocument, pDictionary) {}
    ~CType3Font() override;
    // The first coefficient of the font matrix.
    double GetScale() const override;
    // FontMatrix, read on every call; the identity unless it is an array of six values.
    void GetFontMatrix(CTransformMatrix& matrix) const override;
    // Measured by parsing the glyph procedures (defined by the content layer).
    bool GetCharProcsBBox(CRect& box) override;
    RUV::IBasicStream<unsigned char>* GetCharProc(char const* szGlyph) override;
    int GetType() override { return eType3; }

private:
    bool m_bBoxComputed = false;
    // x1, y1, x2, y2 of the measured box (FontBBox while the measuring runs).
    double m_aBox[4] = {0, 0, 0, 0};
    // Decoded procedures by glyph name; an entry may hold none.
    RUV::CObjectMap<char*, RUV::IBasicStream<unsigned char>*> m_charProcs;
};

// A composite (Type 0) font: the CMap encoding and the ToUnicode map are its own; the
// metrics, the descriptor and the program are its descendant CID font's.
class CType0Font : public CFont {
public:
    using CFont::CFont;
    ~CType0Font() override;

    bool IsCID() const override { return true; }
    double GetLegacySpaceWidth() override;
    double GetW0(int nCID) override;
    double GetW1(int nCID) override;
    CVerticalMetric const* GetW2(int nCID) override;
    int GetType() override;
    unsigned short const* GetBaseFont() override;
    char const* _GetBaseFont() override;
    // Made once, never null (Identity-H when the dictionary gives none).
    CEncoding* GetEncoding() override;
    IToUnicode* GetToUnicode() override;
    CToUnicode* CreateToUnicode() override;
    double const* GetWidths() override;
    CFontDescriptor* GetFontDescriptor() override;
    int GetCIDCount() override;
    uint16_t* GetToGIDMap() override;
    void OnUpdateCIDCount(int nOld, int nNew) override;
    double OnGetSpaceWidth() override;

    // The descendant CID font (owned by the document), or null.
    CCIDFont* GetDescendant();

private:
    CEncoding* m_pEncoding = nullptr;
    CToUnicode* m_pToUnicode = nullptr;
    bool m_bToUnicodeTried = false;
    CCIDFont* m_pDescendant = nullptr;
};

// A CID font, the descendant of a Type 0 font: widths (W, DW), vertical metrics (W2,
// DW2), the CID count and the CID-to-glyph map (CIDToGIDMap or the program's own).
class CCIDFont : public CFont {
public:
    // CIDs are 16-bit: a CIDToGIDMap stream gives at most this many.
    static constexpr int kMaxCIDs = 65536;

    CCIDFont(CDocument* pDocument, CObjectPtr const& pDictionary);
    ~CCIDFont() override;

    bool IsCID() const override { return true; }
    double GetLegacySpaceWidth() override;
    double GetW0(int nCID) override;
    double GetW1(int nCID) override;
    CVerticalMetric const* GetW2(int nCID) override;
    CEncoding* GetEncoding() override { return nullptr; }
    IToUnicode* GetToUnicode() override { return nullptr; }
    CToUnicode* CreateToUnicode() override { return nullptr; }
    double const* GetWidths() override;
    CFontDescriptor* GetFontDescriptor() override;
    int GetCIDCount() override;
    uint16_t* GetToGIDMap() override;
    void OnUpdateCIDCount(int nOld, int nNew) override;
    double OnGetSpaceWidth() override;

    // Merge a range into the tables; nothing when last is below first.
    void AddW0(uint16_t nFirst, uint16_t nLast, double dWidth);
    void AddW2(uint16_t nFirst, uint16_t nLast, double dW1y, double dVx, double dVy);
    static int comp_cw0(void const* pLeft, void const* pRight);
    static int comp_cw2(void const* pLeft, void const* pRight);

    // The tables as loaded (sorted by first CID).
    std::vector<CWidthRange> const& GetWidthTable() const noexcept { return m_widths; }
    std::vector<CVerticalMetric> const& GetVerticalTable() const noexcept { return m_verticals; }
    double GetDefaultWidth() const noexcept { return m_dDefaultWidth; }

private:
    void LoadWidths();
    // The widths of the CIDs from 0 to the last of the table, one per CID, when the
    // table is that small: text takes a glyph's width at every show.
    void MakeDirectWidths();
    void LoadVerticals();
    // Marks the CIDs of a range in the held set; whether any was held before.
    bool Hold(uint16_t nFirst, uint16_t nLast);

    std::vector<CWidthRange> m_widths;
    std::vector<double> m_directWidths;
    bool m_bWidthsLoaded = false;
    double m_dDefaultWidth = 1000;
    std::vector<CVerticalMetric> m_verticals;
    bool m_bVerticalsLoaded = false;
    CVerticalMetric m_defaultVertical{0, 65535, -1000, 0, 880};
    double* m_pWidthCache = nullptr;
    uint16_t* m_pGlyphMap = nullptr;
    // While a table loads: one bit per CID some range of it has held. A new range on
    // CIDs none held overlaps no range, so the merge needs no scan of the table.
    std::vector<uint64_t> m_held;
};

class CCIDType0Font : public CCIDFont {
public:
    using CCIDFont::CCIDFont;
    bool IsDescendant() const override { return true; }
    int GetType() override { return eCIDType0; }
};

class CCIDType0CFont : public CCIDFont {
public:
    using CCIDFont::CCIDFont;
    bool IsDescendant() const override { return true; }
    int GetType() override { return eCFF; }
};

class CCIDType2Font : public CCIDFont {
public:
    using CCIDFont::CCIDFont;
    bool IsDescendant() const override { return true; }
    int GetType() override { return eTrueType; }
};

// A font descriptor dictionary: flags, metrics and the font file.
class CFontDescriptor : public CFontBase {
public:
    CFontDescriptor(CDocument* pDocument, CObjectPtr const& pDictionary) : CFontBase(pDocument, pDictionary) {}
    ~CFontDescriptor() override;

    // The shared descriptor of the dictionary for the font (may be null).
    static CFontDescriptor* Create(CDocument* pDocument, CFont* pFont, CObjectPtr const& pDictionary);

    int GetFlags() const;
    void GetFontBBox(CRect& box) const;
    double GetItalicAngle() const;
    double GetFontWeight() const;
    double GetAscent() const;
    double GetDescent() const;
    double GetLeading() const;
    double GetCapHeight() const;
    double GetXHeight() const;
    double GetStemV() const;
    double GetStemH() const;
    double GetAvgWidth() const;
    double GetMaxWidth() const;
    double GetMissingWidth() const;
    CString const& GetCharSet() const;
    // 1 FontFile, 2 FontFile2, 3 FontFile3 (the first present), 0 none.
    int GetFontFileType() const;

    CFontFile* GetFontFile(CFont* pFont);
    void SetFontFile(CFontFile* pFontFile) noexcept { m_pFontFile = pFontFile; }
    // The font file found before, null when none was asked for yet.
    CFontFile* GetCachedFontFile() const noexcept { return m_pFontFile; }
    // The program to read (see CFont::GetFontProgram) and the program to change.
    CFontProgram* GetFontProgram(CFont* pFont);
    CFontProgram* GetOwnFontProgram(CFont* pFont);

private:
    double GetReal(char const* szKey) const;

    CFontFile* m_pFontFile = nullptr;
};

// A font file stream and the program read from it.
class CFontFile : public CFontBase {
public:
    CFontFile(CDocument* pDocument, CObjectPtr const& pStream) : CFontBase(pDocument, pStream) {}
    ~CFontFile() override;

    static CFontFile* Create(CDocument* pDocument, CFont* pFont, CObjectPtr const& pStream);

    // The program, read on first use; with bDetach the caller takes it over (a program
    // of its own). Font files of the document with equal data and the same use share
    // the program they read: it is for reading, GetOwnFontProgram for changing.
    CFontProgram* GetFontProgram(bool bDetach);
    // The program of this file alone: a program other files share is read again from
    // the file (the others keep it); one no other file uses is taken over as it is.
    CFontProgram* GetOwnFontProgram();
    // Whether other font files of equal data share the program.
    bool IsShared() const noexcept;
    void SetFontProgram(CFontProgram* pProgram);
    bool IsLoaded() const noexcept { return m_bLoaded; }
    // The 256 names of a Type 1 program's built-in encoding ("" where it names none), read
    // from the clear-text part of the file alone: reading the whole program to learn its
    // encoding costs more than the text of a page. Null when the file is no Type 1 program
    // or its encoding has a form this reader does not know; the program answers then.
    char const* const* GetClearTextEncoding();
    bool EncodeFontProgram(int nMode, char const* szFilter);
    static bool EncodeFontProgram(CObjectPtr const& pStream, CFontProgram* pProgram, bool bCID, char const* szFilter);

    // Whether the failed read was reported already.
    bool m_bReported = false;
    // What the optimizer's font stages know and did (their bits), 0 when made; the low
    // four bits are the program's use in the document (CID, non-symbolic, symbolic,
    // built-in encoding).
    uint64_t m_nMarks = 0;

private:
    // Reads the program from the file's data; with bShare through the document's
    // programs by data and use.
    CFontProgram* ReadProgram(bool bShare);
    // Gives up the shared program (the entry keeps it for the other files).
    void LeaveShared() noexcept;

    CFontProgram* m_pProgram = nullptr;
    // What the program is read for (the font's kind and symbolic flag): files of equal
    // data share a program only when used alike. The encoding is not part of it.
    std::string m_use;
    bool m_bLoaded = false;
    // The document's entry of equal data that holds m_pProgram, null when the file owns it.
    CSharedProgram* m_pShared = nullptr;
    // The clear-text encoding: read once, its names and the table over them.
    bool m_bClearTextRead = false;
    std::vector<std::string> m_clearTextNames;
    std::vector<char const*> m_clearTextEncoding;
};

} // namespace PDF
