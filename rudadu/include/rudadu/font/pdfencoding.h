// Encodings of PDF fonts: what a character code stands for. IToUnicode is what every
// encoding and ToUnicode map answers (code to Unicode text and back); CEncoding adds the
// code-to-CID and glyph-name side. The single-byte encodings (the seven named ones, the
// encoding built into a font program, and Differences over a base) map the 256 codes to
// glyph names and Unicode values of the built-in glyph list (pdftables.h); lookups by name
// and by value are binary searches over indexes built once per encoding.
//
// Three read-only encodings exist for the whole process and convert 8-bit PDF text,
// names and base-font names: CEncoding::m_winansi, m_macroman and m_pdfdoc.
#pragma once

#include <rudadu/tables/pdftables.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace RUV {
class IErrorContext;
template <class T>
class IBasicStream;
template <class T>
class CObjectPtr;
template <class T>
class CBasicString;
} // namespace RUV

namespace PDF {

class CFont;
class CFontProgram;
class CObjectPtr;
class CWinAnsiEncoding;
class CMacRomanEncoding;
class CPDFDocEncoding;

class IToUnicode {
public:
    IToUnicode() = default;
    IToUnicode(IToUnicode const&) = delete;
    IToUnicode& operator=(IToUnicode const&) = delete;
    virtual ~IToUnicode();

    // Whether the object carries any Unicode information.
    virtual bool HasUnicodes() const = 0;
    // The UTF-16 units a code (a CID for CMap encodings) stands for: their number, of
    // which at most nCapacity are written; 0 when it has no value.
    virtual unsigned long GetUnicodes(unsigned short nCode, unsigned short* pBuffer, unsigned long nCapacity) const = 0;
    // One Unicode scalar per code into the first nCount entries, 0 where none is known.
    virtual bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const = 0;
    // Four words (128 bits) of the OS/2 Unicode-range bits the values touch.
    virtual void GetUnicodeSubsets(unsigned int* pBits) const = 0;
    // The code of one UTF-16 unit, -1 when none.
    virtual int EncodeEx(unsigned short nUnicode) const = 0;

    // The code of a character with fall-backs: U+00A0 as the space, U+00AD as the hyphen,
    // and U+0020 to U+00FF as U+F020 to U+F0FF (the private range of symbol fonts).
    int Encode(unsigned short nUnicode) const;
    // The scalar of a code: one unit, or a surrogate pair joined; 0 otherwise.
    unsigned int GetUnicode32(unsigned short nCode) const;
};

class CEncoding : public IToUnicode {
public:
    using IToUnicode::Encode;

    virtual bool IsIdentity() const = 0;
    // The encoding's PDF name.
    virtual char const* GetName() const = 0;
    // Whether the name is given and equals the encoding's byte for byte (a null name is
    // never the encoding's, and the encoding's own name is then not asked for).
    bool NameIs(char const* szName) const;
    // Writing mode 1.
    virtual bool IsVertical() const = 0;
    // The CID of a one-byte or of a two-byte code (high byte first), -1 when none.
    virtual int GetCID1(unsigned short nCode) const = 0;
    virtual int GetCID2(unsigned short nCode) const = 0;
    // Writes the code of a CID; its length (1 or 2), 0 when none.
    virtual int GetCharCode(unsigned short nCID, unsigned char* pCode) const = 0;
    virtual void SetOrdering(char const* szOrdering) = 0;
    virtual char const* GetOrdering() const = 0;
    // 1 or 2 when all codes have that length, 0 when mixed or unknown.
    virtual int GetCodeLength() const = 0;
    // The code of a glyph name, -1 when none.
    virtual int Encode(char const* szGlyph) const = 0;
    // The glyph name of a code.
    virtual char const* Decode(int nCode) const = 0;
    // The 256 glyph names of a single-byte encoding; null for CMap encodings.
    virtual char const* const* GetEncoding() const = 0;
    virtual int GetCIDCount() const = 0;

    // By name: a CMap (bCMap) or a single-byte encoding. Unknown names give
    // StandardEncoding. The caller owns the result.
    static CEncoding* Create(char const* szName, bool bCMap);
    // The encoding a font has when its dictionary names none: its program's own, or its
    // standard font's, or StandardEncoding. Never null.
    static CEncoding* Create(CFont* pFont);
    // The encoding of a font's Encoding entry: a name (as above), a Differences
    // dictionary, or a CMap stream (bCMap); null for an empty entry or another kind.
    static CEncoding* Create(CObjectPtr const& pEntry, CFont* pFont, bool bCMap);

    // Built when the library is loaded (in this order), never changed. Their name and
    // Unicode indexes are sorted (and their tables shared) on the first lookup by name or
    // value, once, by whichever thread comes first: most processes never make one.
    static CWinAnsiEncoding const m_winansi;
    static CMacRomanEncoding const m_macroman;
    static CPDFDocEncoding const m_pdfdoc;

private:
    // The CMap encodings of the CID-keyed fonts: predefined by name (an unknown name reads
    // as Identity-H) and embedded as streams.
    static CEncoding* CreateCMapEncoding(char const* szName);
    static CEncoding* CreateEmbeddedCMapEncoding(CObjectPtr const& pStream);
};

// The Unicode-subset rows: an inclusive range of UTF-16 units and the bit it sets in the
// 128-bit set of the OS/2 ulUnicodeRange fields. Rows may overlap.
struct CUnicodeSubset {
    uint16_t m_nFirst;
    uint16_t m_nLast;
    int32_t m_nBit;
};

extern CUnicodeSubset const g_usb[92];
// Sets the bit of every row that contains the first or the last value.
void SetUSB(unsigned short nFirst, unsigned short nLast, unsigned int* pBits);

// The encodings of 256 single-byte codes.
class CSimpleEncoding : public CEncoding {
public:
    struct CNameEntry {
        unsigned char m_nCode;
        char const* m_szName;
    };
    struct CUnicodeEntry {
        unsigned char m_nCode;
        uint16_t m_nUnicode;
    };

    using CEncoding::Encode;

    // Tags the constructor that copies a built encoding of the same class whose names
    // it does not own (the named encodings), instead of building its tables again. The
    // copy holds the other's tables, their indexes sorted first.
    enum TClone { eClone };
    CSimpleEncoding(CSimpleEncoding const& other, TClone) noexcept;

    ~CSimpleEncoding() override;

    bool HasUnicodes() const override;
    unsigned long GetUnicodes(unsigned short nCode, unsigned short* pBuffer, unsigned long nCapacity) const override;
    bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const override;
    void GetUnicodeSubsets(unsigned int* pBits) const override;
    int EncodeEx(unsigned short nUnicode) const override;
    bool IsIdentity() const override { return true; }
    bool IsVertical() const override { return false; }
    int GetCID1(unsigned short nCode) const override { return nCode; }
    int GetCID2(unsigned short nCode) const override { return nCode; }
    int GetCharCode(unsigned short nCID, unsigned char* pCode) const override;
    void SetOrdering(char const*) override {}
    char const* GetOrdering() const override { return "Identity"; }
    int GetCodeLength() const override { return 1; }
    int Encode(char const* szGlyph) const override;
    char const* Decode(int nCode) const override { return m_pTables->m_szNames[nCode & 0xFF]; }
    char const* const* GetEncoding() const override { return m_pTables->m_szNames; }
    int GetCIDCount() const override { return 256; }

    // Whether two encodings hold the same tables object (equal encodings built for
    // different fonts share one).
    bool SharesTablesWith(CSimpleEncoding const& other) const noexcept { return m_pTables == other.m_pTables; }

protected:
    // The names, values and indexes of an encoding. They are built in a private copy and
    // then shared (Share): 20,000 fonts with equal encodings hold one, not 20,000.
    // Names point into the glyph list or at interned copies (one per distinct name in
    // the process, counted by the tables that hold it).
    struct CTables {
        char const* m_szNames[256];
        uint16_t m_nUnicodes[256];
        CNameEntry m_names[256];
        int32_t m_nNames;
        // Room for the pairs the named encodings add after inverting.
        CUnicodeEntry m_unicodes[260];
        int32_t m_nUnicodeEntries;
        // The codes whose names are interned copies.
        uint64_t m_nInterned[4];
        int32_t m_nRefs;
        bool m_bShared;
        // How the indexes were built from the names and values (a TRecipe; the codes
        // whose entries come first), so that equal tables built alike are found before
        // their indexes are sorted. Any change makes it eRecipeNone.
        int32_t m_nRecipe;
        uint64_t m_nRecipeCodes[4];
    };

    enum TRecipe : int32_t {
        eRecipeNone = 0,
        // Invert: every code alike.
        eRecipeInvert = 1,
        // The codes of m_nRecipeCodes first, then the others whose name (value) those
        // do not have.
        eRecipeChangedFirst = 2,
    };

    // Every code named "" (entry 0 of the glyph list), without a value. With bOwnsNames
    // names are kept as interned copies (a glyph-list name as the list's own).
    explicit CSimpleEncoding(bool bOwnsNames);

    // Names and values from a table of glyph indexes.
    void FillFromTable(uint16_t const* pTable);
    // A name from the glyph list (named encodings) or a copy of any name (owning ones).
    void SetName(int nCode, char const* szName);
    void SetGlyph(int nCode, char const* szGlyph, uint16_t nUnicode);
    // Code nCode takes code nFrom's name of another encoding without copying its text.
    void CopyName(int nCode, CSimpleEncoding const& from, int nFrom);
    // Builds the name and Unicode indexes from the names and values.
    void Invert();
    // As Invert followed by Share, but only takes the pairs of the current names and
    // values: they are sorted and the tables shared on the first lookup (EnsureIndexes).
    // For the named encodings, which are built at load.
    void InvertLater();
    // Adds a pair to the Unicode index and sorts it again (after InvertLater, on the
    // first lookup).
    void AddUnicodePair(unsigned char nCode, uint16_t nUnicode);
    // Sort by name (by value), the lower code first among equals, and keep the first of
    // each (a kept ".notdef" gets code 0; empty names are dropped).
    void CompactNames(CNameEntry* pEntries, int nCount);
    void CompactUnicodes(CUnicodeEntry* pEntries, int nCount);
    // The tables to change: a private copy once they are shared.
    CTables& Edit();
    // Trades the built tables for an equal shared one, or shares them.
    void Share();
    // Before the indexes are built: trades the names and values for shared tables of
    // equal names and values whose indexes the recipe built (so equal to the ones it
    // would build); false when there are none, the tables unchanged.
    bool AdoptBuilt(TRecipe nRecipe, uint64_t const (&codes)[4]);
    // Records how the indexes just built were made (before Share).
    void SetRecipe(TRecipe nRecipe, uint64_t const (&codes)[4]);

    char const* const* Names() const noexcept { return m_pTables->m_szNames; }
    uint16_t const* Unicodes() const noexcept { return m_pTables->m_nUnicodes; }

    bool m_bOwnsNames;

private:
    // Under the lock of the process's encoding store: drops one reference.
    static void ReleaseLocked(CTables* pTables);
    static bool Equal(CTables const& a, CTables const& b) noexcept;
    static void CompactNamesInto(CTables& t, CNameEntry* pEntries, int nCount);
    static void CompactUnicodesInto(CTables& t, CUnicodeEntry* pEntries, int nCount);
    // Sorts the indexes InvertLater took and shares the tables, once; nothing for other
    // encodings. Only the indexes and the store's fields change: readers of the names
    // and values need no lock.
    void EnsureIndexes() const;
    void SortIndexes() const;

    // Set by InvertLater while the encoding is built; never changed afterwards.
    bool m_bSortLater = false;
    mutable std::once_flag m_sorted;
    CTables* m_pTables;
};

class CStandardEncoding : public CSimpleEncoding {
public:
    CStandardEncoding();
    CStandardEncoding(CStandardEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "StandardEncoding"; }
};

class CMacRomanEncoding : public CSimpleEncoding {
public:
    CMacRomanEncoding();
    CMacRomanEncoding(CMacRomanEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "MacRomanEncoding"; }
};

class CWinAnsiEncoding : public CSimpleEncoding {
public:
    CWinAnsiEncoding();
    CWinAnsiEncoding(CWinAnsiEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "WinAnsiEncoding"; }
};

class CMacExpertEncoding : public CSimpleEncoding {
public:
    CMacExpertEncoding();
    CMacExpertEncoding(CMacExpertEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "MacExpertEncoding"; }
};

class CPDFDocEncoding : public CSimpleEncoding {
public:
    CPDFDocEncoding();
    CPDFDocEncoding(CPDFDocEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "PDFDocEncoding"; }
};

class CSymbolEncoding : public CSimpleEncoding {
public:
    CSymbolEncoding();
    CSymbolEncoding(CSymbolEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "SymbolEncoding"; }
};

class CZapfDingbatsEncoding : public CSimpleEncoding {
public:
    CZapfDingbatsEncoding();
    CZapfDingbatsEncoding(CZapfDingbatsEncoding const& other, TClone) noexcept : CSimpleEncoding(other, eClone) {}
    char const* GetName() const override { return "ZapfDingbatsEncoding"; }
};

// The encoding built into a font: a symbolic TrueType standard font's built-in table, or
// the font program's own encoding.
class CIntrinsicEncoding : public CSimpleEncoding {
public:
    explicit CIntrinsicEncoding(CFont* pFont);
    char const* GetName() const override { return "IntrinsicEncoding"; }
    bool HasUnicodes() const override;
};

// A base encoding with the names of a Differences array laid over it.
class CDifferenceEncoding : public CSimpleEncoding {
public:
    // BaseEncoding dictionaries nest at most this deep; deeper ones and cycles give
    // StandardEncoding as their base.
    static constexpr int kMaxBaseDepth = 8;

    // From an encoding dictionary (BaseEncoding, Differences) of a font (may be null).
    CDifferenceEncoding(CObjectPtr const& pDictionary, CFont* pFont);
    // An empty Differences encoding over a named base (none for null); AddCode any number
    // of times, then Finish once.
    explicit CDifferenceEncoding(char const* szBase);
    ~CDifferenceEncoding() override;

    void AddCode(unsigned char nCode, char const* szGlyph);
    void Finish();

    char const* GetName() const override { return "DifferenceEncoding"; }
    bool HasUnicodes() const override;

    CEncoding const* GetBaseEncoding() const noexcept { return m_pBase; }
    // Whether a Differences name was not in the glyph list.
    bool HasUnknownNames() const noexcept { return m_bUnknownName; }
    // Whether a Differences array (this one's or a nested base dictionary's) or AddCode
    // named the code, even with the name the base has there too.
    bool IsListed(unsigned char nCode) const noexcept { return (m_nAdded[nCode >> 6] >> (nCode & 63)) & 1u; }

private:
    struct CChain;
    CDifferenceEncoding(CObjectPtr const& pDictionary, CFont* pFont, CChain const* pChain);
    void Build(CObjectPtr const& pDictionary, CFont* pFont, CChain const* pChain);

    // A named base is shared by every Differences encoding over it (it never changes);
    // a base made for the font (its program's own, a nested dictionary) is owned.
    CEncoding const* m_pBase = nullptr;
    bool m_bOwnedBase = false;
    bool m_bUnknownName = false;
    // The codes AddCode or the Differences named; Finish gives the others the base's names.
    uint64_t m_nAdded[4] = {};
};


// The base of the CMap encodings of composite fonts: codes map to CIDs, and CIDs reach
// Unicode through the character collection (set by the font from its CIDSystemInfo).
// Here the key of the IToUnicode operations is a CID.
class CCMapEncoding : public CEncoding {
public:
    using CEncoding::Encode;

    bool HasUnicodes() const override;
    unsigned long GetUnicodes(unsigned short nCID, unsigned short* pBuffer, unsigned long nCapacity) const override;
    bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const override;
    void GetUnicodeSubsets(unsigned int* pBits) const override;
    int EncodeEx(unsigned short nUnicode) const override;
    void SetOrdering(char const* szOrdering) override;
    char const* GetOrdering() const override;
    int Encode(char const*) const override { return 0; }
    char const* Decode(int) const override { return nullptr; }
    char const* const* GetEncoding() const override { return nullptr; }
    char const* GetName() const override { return nullptr; }
    int GetCIDCount() const override;

    COrdering const* GetCollection() const noexcept { return m_pOrdering; }

protected:
    // Not owned: constant data.
    COrdering const* m_pOrdering = nullptr;
};

// A predefined CMap: the named record followed along its usecmap chain. A record's own
// ranges win over its base's; notdef ranges answer only codes no record maps.
class CStandardCMapEncoding : public CCMapEncoding {
public:
    static constexpr int kMaxChain = 4;

    // Null for null and for a name (or a base on the chain) no record has.
    static CStandardCMapEncoding* Create(char const* szName);
    // Always an encoding: an unknown name is logged and read as Identity-H (null means
    // Identity-H).
    explicit CStandardCMapEncoding(char const* szName);
    // The chain as given (at most kMaxChain records).
    CStandardCMapEncoding(CStandardCMap const** pChain, int nCount);

    char const* GetName() const override;
    bool IsIdentity() const override;
    bool IsVertical() const override;
    int GetCID1(unsigned short nCode) const override;
    int GetCID2(unsigned short nCode) const override;
    int GetCharCode(unsigned short nCID, unsigned char* pCode) const override;
    int GetCodeLength() const override;
    int GetCIDCount() const override;

    int GetChainLength() const noexcept { return m_nChain; }
    CStandardCMap const* GetChainEntry(int i) const noexcept { return i >= 0 && i < m_nChain ? m_chain[i] : nullptr; }

private:
    void SetCollectionFromChain();

    CStandardCMap const* m_chain[kMaxChain] = {};
    int32_t m_nChain = 0;
};

// A CMap embedded as a stream (or built from range arrays by the converters): four range
// lists (CIDs and notdef CIDs of one- and two-byte codes) over an optional base CMap
// (usecmap, or the dictionary's UseCMap entry).
class CEmbeddedCMapEncoding : public CCMapEncoding {
public:
    // UseCMap streams nest at most this deep; deeper ones and cycles get no base.
    static constexpr int kMaxBaseDepth = 8;

    explicit CEmbeddedCMapEncoding(CObjectPtr const& pStream);
    CEmbeddedCMapEncoding(CCodeRange const* pRanges1, int nRanges1, CCodeRange const* pRanges2, int nRanges2,
                          CCodeRange const* pNotdef1, int nNotdef1, CCodeRange const* pNotdef2, int nNotdef2,
                          char const* szName, bool bVertical, char const* szOrdering);
    ~CEmbeddedCMapEncoding() override;

    // Parses CMap text into this encoding; false when the stream is missing, not valid or
    // cannot be reset.
    bool CMap(RUV::IBasicStream<unsigned char>* pStream, RUV::IErrorContext* pErrorContext);

    char const* GetRegistry() const noexcept { return m_registry.c_str(); }
    int GetSupplement() const noexcept { return m_nSupplement; }
    double GetVersion() const noexcept { return m_dVersion; }
    char const* GetBaseName() const noexcept { return m_baseName.c_str(); }
    char const* GetOrderingText() const noexcept { return m_ordering.c_str(); }
    CEncoding* GetBase() const noexcept { return m_pBase; }

    // Codes as hexadecimal text (high null: the low code); the low code's byte count
    // chooses the list. No conflict resolution.
    void AddCIDRange(char const* szLow, char const* szHigh, unsigned short nCID);
    void AddNotdefRange(char const* szLow, char const* szHigh, unsigned short nCID);

    CCodeRanges const& GetCIDRanges(int nLength) const noexcept { return nLength == 1 ? m_cid1 : m_cid2; }
    CCodeRanges const& GetNotdefRanges(int nLength) const noexcept { return nLength == 1 ? m_notdef1 : m_notdef2; }

    void SetOrdering(char const* szOrdering) override;
    char const* GetName() const override { return m_name.c_str(); }
    bool IsIdentity() const override;
    bool IsVertical() const override { return m_bVertical; }
    int GetCID1(unsigned short nCode) const override;
    int GetCID2(unsigned short nCode) const override;
    int GetCharCode(unsigned short nCID, unsigned char* pCode) const override;
    int GetCodeLength() const override;
    int GetCIDCount() const override;

private:
    struct CChain;
    CEmbeddedCMapEncoding(CObjectPtr const& pStream, CChain const* pChain);
    void Build(CObjectPtr const& pStream, CChain const* pChain);
    void AddRange(bool bNotdef, char const* szLow, char const* szHigh, unsigned short nCID);
    // Sorts the lists and indexes the notdef lists, which may overlap.
    void Finish();
    static int FindNotdef(CCodeRanges const& list, std::vector<uint16_t> const& reach, unsigned short nCode);

    CCodeRanges m_cid1;
    CCodeRanges m_cid2;
    CCodeRanges m_notdef1;
    CCodeRanges m_notdef2;
    bool m_bVertical = false;
    std::string m_name{"Unknown"};
    double m_dVersion = 1.0;
    int32_t m_nSupplement = 0;
    std::string m_registry;
    std::string m_ordering;
    std::string m_baseName;
    CEncoding* m_pBase = nullptr;
    mutable bool m_bCIDCountKnown = false;
    mutable int32_t m_nCIDCount = 0;
    // Per notdef list entry (sorted), the largest last code up to it.
    std::vector<uint16_t> m_reach1;
    std::vector<uint16_t> m_reach2;
};

// Hexadecimal code text ("<8140>") packed four digits to a unit into pUnits, which has
// room for nCapacity bytes: the number of bytes; too many digits log "Unicode too long."
// and give the capacity.
int ConvertCode(char const* szText, unsigned short* pUnits, int nCapacity);

// The map from the keys of a font (codes, CIDs or glyph indexes) to Unicode text: read
// from a ToUnicode CMap stream or the name Identity, or filled entry by entry. Keys it
// does not cover fall back to the character collection a usecmap names and then to the
// font's encoding. Ranges of one unit map key k to unit + (k - first); longer texts
// (and texts of no unit) live in a pool of zero-terminated strings.
class CToUnicode : public IToUnicode {
public:
    // String offsets are 16-bit values: the pool holds at most this many units.
    static constexpr int32_t kMaxPoolUnits = 65536;
    // Destinations keep at most this many units.
    static constexpr int kMaxUnits = 32;

    explicit CToUnicode(CEncoding* pEncoding);
    ~CToUnicode() override;

    // A map parsed from a ToUnicode CMap; null without an encoding or stream, and when a
    // bfrange entry has source strings of different lengths. bStrict drops entries whose
    // code length does not fit the encoding.
    static CToUnicode* Create(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream, CEncoding* pEncoding,
                              bool bStrict);
    // From a ToUnicode entry: a stream, or a name beginning with "Identity".
    static CToUnicode* Create(CObjectPtr const& pObject, CEncoding* pEncoding, bool bStrict);

    bool AddUnicode(int nKey, unsigned short nUnicode);
    bool AddUnicodeRange(unsigned short nFirst, unsigned short nLast, unsigned short const* pUnits,
                         unsigned long nCount);
    bool SetUnicode(int nKey, unsigned short const* pUnits, unsigned long nCount);
    void SetCIDToUnicodeMap(unsigned short const* pValues, int nCount);
    void SetEncoding(CFontProgram* pProgram);
    void Clear();
    void Invert();
    bool GetRanges(CCodeRanges& out) const;

    bool HasUnicodes() const override;
    unsigned long GetUnicodes(unsigned short nKey, unsigned short* pBuffer, unsigned long nCapacity) const override;
    bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const override;
    void GetUnicodeSubsets(unsigned int* pBits) const override;
    int EncodeEx(unsigned short nUnicode) const override;

    // Writes the map as the text of a ToUnicode CMap stream named after szName (the base
    // font); pUsed (one flag per key) may be null; nCount 0 means the encoding's count.
    // With a null stream only tells whether the map can be written.
    bool WriteToUnicode(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szName, bool const* pUsed,
                        int nCount, bool bSkipSymbol) const;

    CEncoding* GetEncoding() const noexcept { return m_Encoding; }
    COrdering const* GetOrdering() const noexcept { return m_Ordering; }
    CCodeRanges const& GetStringRanges() const noexcept { return m_StringRanges; }
    int32_t GetPoolLength() const noexcept { return m_UnicodesLength; }

protected:
    CEncoding* m_Encoding;
    CCodeRanges m_ReverseRanges;
    CCodeRanges m_Ranges;
    CCodeRanges m_StringRanges;
    unsigned short* m_Unicodes = nullptr;
    int32_t m_UnicodesLength = 0;
    COrdering const* m_Ordering = nullptr;

private:
    int32_t m_nPoolCapacity = 0;
    void MakeIdentity();
};

class CSimpleEncoding;

// A code-to-Unicode map guessed for a font without a usable ToUnicode map: from the glyph
// names of its encoding, an installed font of the same name, and private-use or symbol
// values. The font's own map (not owned) answers first; the guesses fill the rest.
class CToUnicodeGuesser : public CToUnicode {
public:
    CToUnicodeGuesser(IToUnicode* pOwn, CEncoding* pEncoding) : CToUnicode(pEncoding), m_pOwn(pOwn) {}

    // Flags: use an installed font; match glyphs by hash (with the installed font only);
    // use the encoding's glyph names; fill with private-use or symbol values. Null when
    // the font has no encoding or nothing could be guessed; the caller owns the result.
    static CToUnicodeGuesser* Create(CFont* pFont, bool bInstalledFont, bool bMatchHash, bool bGlyphNames,
                                     bool bFillUnmapped);
    // szFontName (the base font name, for the fonts whose glyph names mean what the font
    // draws) may be null; bDingbats as IsDingbatsFont says of the font.
    static bool AddGuessesFromEncoding(CToUnicodeGuesser* pGuesser, CSimpleEncoding* pEncoding, bool bSymbolic,
                                       char const* szFontName = nullptr, bool bDingbats = false);
    static bool AddGuessesFromInstalledFont(CToUnicodeGuesser* pGuesser, CFont* pFont, bool bMatchHash);
    static bool AddPuaGuesses(CToUnicodeGuesser* pGuesser);
    static bool AddSymbolicGuesses(CToUnicodeGuesser* pGuesser);

    bool HasUnicodes() const override;
    unsigned long GetUnicodes(unsigned short nKey, unsigned short* pBuffer, unsigned long nCapacity) const override;
    bool GetCIDToUnicodeMap(wchar_t* pMap, int nCount) const override;
    void GetUnicodeSubsets(unsigned int* pBits) const override;
    int EncodeEx(unsigned short nUnicode) const override;

    IToUnicode* GetOwnMap() const noexcept { return m_pOwn; }
    CCodeRanges const& GetGuessRanges() const noexcept { return m_Ranges; }

private:
    // Codes 0 to nLast that no range covers get nBase + code.
    void FillGaps(int nLast, unsigned short nBase);

    IToUnicode* m_pOwn;
};

// Whether the glyph names "a1" to "a206" of a simple font are the Zapf Dingbats': its base
// font (without subset tag) is a standard font of the dingbats or has "Dingbats" in its
// name, or its Encoding entry (or that dictionary's BaseEncoding) is ZapfDingbatsEncoding.
// Elsewhere such names only number the glyphs (GetEncodedGlyphUnicodes). Reads the font's
// dictionary, not its encoding, so an encoding being built may ask.
bool IsDingbatsFont(CFont* pFont);

// The hash text of one glyph of a program: the SHA-1 of its fingerprint as 40
// lower-case hexadecimal characters.
void GetGlyphHash(RUV::CBasicString<unsigned short>& text, CFontProgram* pProgram, int nGlyph);

// Whether the map gives the key a text worth extracting: two or more units, or one
// unit that is no control, no surrogate, no private-use value, not U+FEFF and below
// U+FFF9.
bool IsMeaningfulUnicode(IToUnicode const* pMap, int nKey);

// The writer's gathering of codes with their texts.
struct CUcsRange {
    uint16_t m_nFirst;
    uint16_t m_nLast;
    unsigned short m_text[12];
    uint64_t m_nLength;
};

class CCUcsRanges {
public:
    void Add(unsigned short nCode, unsigned short const* pUnits, unsigned long nCount);
    void Simplify();
    std::vector<CUcsRange> m_ranges;
};

// The text a record gives for a code, built at the end of the buffer; null when the
// buffer has fewer than 12 units, the code lies before the record or the carry runs
// past the buffer's start.
unsigned short* Get(unsigned short* pBuffer, unsigned long nSize, unsigned short nCode, CUcsRange const& range);
int compare_ucsrange(void const* pLeft, void const* pRight);

} // namespace PDF
