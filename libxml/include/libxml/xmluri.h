// URIs of the XML, RDF and XMP layers and the pool that interns them.
//
// A URI is split into the five components of RFC 3986 and never changes after it is
// made. Within one pool there is exactly one URI object per URI text, so URIs of one pool
// compare by identity and serve as map keys. Texts are UTF-16 in unsigned short units.
#pragma once

#include <duzuru/core/ruvobject.h>
#include <cstddef>
#include <cstdint>

namespace XML {

// The first n units of a text in a new zero-filled heap block of n + 1 units (freed with
// free), or null when memory runs out.
unsigned short* wcsndup(unsigned short const* szText, unsigned long n);

// Removes "." and ".." segments from a path in place; the result is never longer.
// A leading "./" or "../" keeps its slash (./a gives /a). Null does nothing.
void RemoveDotSegments(unsigned short* szPath);

class CUri : public RUV::CObject {
public:
    // Splits the text (RFC 3986 appendix B, an empty scheme accepted); the text is kept
    // unchanged as the URI's string. Nothing is validated or decoded.
    explicit CUri(unsigned short const* szText);
    // Copies the components (null: absent); the string is their concatenation. Without a
    // path the URI stays empty and invalid.
    CUri(unsigned short const* szScheme, unsigned short const* szAuthority, unsigned short const* szPath,
         unsigned short const* szQuery, unsigned short const* szFragment);
    // Copies all parts as given; the string is not rebuilt.
    CUri(unsigned short const* szString, unsigned short const* szScheme, unsigned short const* szAuthority,
         unsigned short const* szPath, unsigned short const* szQuery, unsigned short const* szFragment);
    ~CUri() override;
    CUri(CUri const&) = delete;
    CUri& operator=(CUri const&) = delete;

    // "scheme:" "//authority" path "?query" "#fragment", each part only when present, in a
    // new heap text (freed with free); null when the path is null.
    static unsigned short* Concatenate(unsigned short const* szScheme, unsigned short const* szAuthority,
                                       unsigned short const* szPath, unsigned short const* szQuery,
                                       unsigned short const* szFragment);

    unsigned short const* _GetString() const noexcept { return m_szString; }
    unsigned short const* _GetScheme() const noexcept { return m_szScheme; }
    unsigned short const* _GetAuthority() const noexcept { return m_szAuthority; }
    unsigned short const* _GetPath() const noexcept { return m_szPath; }
    unsigned short const* _GetQuery() const noexcept { return m_szQuery; }
    unsigned short const* _GetFragment() const noexcept { return m_szFragment; }
    bool _IsRelative() const noexcept { return m_szScheme == nullptr; }

protected:
    // A URI is valid exactly when it has a path.
    bool OnIsValid() const override;

private:
    friend class CUriPool;

    CUri() = default;
    // The URI of the text, which is pPrefix's text (nPrefix units) followed by more: made
    // from pPrefix's components when the added units can only lengthen its last one (its
    // fragment, query or path); null when they could change how the text splits.
    static CUri* Extending(CUri* pPrefix, size_t nPrefix, unsigned short const* szText, size_t nText);

    // A part of the text: its start (null when absent) and its length in units.
    struct SPart {
        unsigned short const* p = nullptr;
        size_t n = 0;
    };
    static SPart Whole(unsigned short const* sz);
    // Copies the string and the five components, in that order, into one heap block;
    // with memory exhausted nothing is stored and the URI stays invalid.
    void Store(SPart const (&parts)[6]);

    // The block the six texts below live in.
    unsigned short* m_pBlock = nullptr;
    unsigned short* m_szString = nullptr;
    unsigned short* m_szScheme = nullptr;
    unsigned short* m_szAuthority = nullptr;
    unsigned short* m_szPath = nullptr;
    unsigned short* m_szQuery = nullptr;
    unsigned short* m_szFragment = nullptr;
    // The URI whose texts this one's components share (see Extending), held by a
    // reference; null when the block holds them all.
    CUri* m_pPrefix = nullptr;
};

// One URI object per URI text. The pool keeps every URI it hands out until it is
// destroyed and returns them without adding a reference for the caller. Texts are keyed
// unit for unit: no case folding or other normalisation.
class CUriPool : public RUV::CObject {
public:
    CUriPool() = default;
    ~CUriPool() override;
    CUriPool(CUriPool const&) = delete;
    CUriPool& operator=(CUriPool const&) = delete;

    // The pooled URI with exactly that text, made on first request; null for null.
    CUri* UriFromString(unsigned short const* szText);
    // The same for the text's nUnits units (szText[nUnits] is 0). pPrefix, when not null,
    // is a URI of this pool whose text begins the text: a new URI then shares its
    // components where the rest of the text only lengthens the last one.
    CUri* UriFromString(unsigned short const* szText, size_t nUnits, CUri* pPrefix);
    // The pooled URI of the recomposed text; null without a path.
    CUri* UriFromComponents(unsigned short const* szScheme, unsigned short const* szAuthority,
                            unsigned short const* szPath, unsigned short const* szQuery,
                            unsigned short const* szFragment);
    // The pooled URI with the same text as pUri, or null; the pool is not changed.
    CUri* Get(CUri const* pUri) const;
    // The pooled URI with the same text as pUri (from any pool); when there is none, pUri
    // itself, which the pool now keeps. Null for an invalid or missing URI.
    CUri* Import(CUri* pUri);
    // Resolves a reference against a base (RFC 3986 section 5.2, with the differences
    // described in the implementation). A null base, or a missing, invalid or absolute
    // reference, gives the reference itself; otherwise the result is interned here.
    CUri* Resolve(CUri const* pBase, CUri* pReference);

    int GetCount() const noexcept { return m_nCount; }

protected:
    bool OnIsValid() const override;

private:
    struct SEntry;

    CUri* Store(CUri* pUri);
    // The pooled URI of the text, or null.
    CUri* Find(unsigned short const* szText) const;
    // The entry number of the text (nUnits units, hash nHash), or -1; *pSlot then gets the
    // empty slot where it would go.
    int Locate(unsigned short const* szText, size_t nUnits, uint32_t nHash, uint32_t* pSlot) const noexcept;
    // Enters the URI (a new reference) at the empty slot Locate gave.
    CUri* Add(CUri* pUri, size_t nUnits, uint32_t nHash, uint32_t nSlot);

    // The URIs in the order they came, each with one reference, its hash and its length.
    // The texts are the URIs' own strings: nothing is copied for the table.
    SEntry* m_pEntries = nullptr;
    int m_nCount = 0;
    int m_nCapacity = 0;
    // Open addressing: entry number + 1 per slot (0: empty), at most half the slots used.
    uint32_t* m_pSlots = nullptr;
    uint32_t m_nSlotMask = 0;
};

} // namespace XML
