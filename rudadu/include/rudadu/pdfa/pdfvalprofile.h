// The validation profile: an organisation's own requirements on documents (file size and
// version limits, prohibited filters, creators and producers, attachments, page sizes,
// resolutions, colour and transparency bans, layers, fonts, annotations and actions),
// read from an INI file and checked by the validator beside its compliance.
//
// A profile is filled once by Load and read afterwards; only a list's order changes, at
// its first lookup after a change, so a profile serves one validation at a time.
#pragma once

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmath.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/system/ruvinifile.h>

#include <cstdint>

namespace PDF {

// A tri-state rule: 0 not checked, 1 required ("true"), 2 prohibited ("false").
using TCheckStatus = std::int32_t;
constexpr TCheckStatus eCheckNone = 0;
constexpr TCheckStatus eCheckRequired = 1;
constexpr TCheckStatus eCheckProhibited = 2;

// A list of UTF-16 name patterns. An item may start or end with "*": "Arial*" matches
// every text beginning with "Arial", "*Bold" every text ending with "Bold". The items are
// sorted at the first lookup after a change; exact names are found by binary search.
class CStrList {
public:
    CStrList() noexcept = default;
    CStrList(CStrList const&) = delete;
    CStrList& operator=(CStrList const&) = delete;
    virtual ~CStrList();

    // Appends a copy; false for a null or empty text, for a lone "*" (it would match
    // everything) and when no memory can be had. A "*" inside the text is logged as an
    // error and the text is added all the same.
    bool Add(unsigned short const* szText);
    // Whether the text matches an item; false for a null or empty text and an empty list.
    bool Find(unsigned short const* szText);
    // Frees all items.
    void Clear();
    // An allow-list that is not set restricts nothing.
    bool IsSet() const noexcept { return m_nCount > 0; }
    int GetCount() const noexcept { return m_nCount; }
    // Item i in the list's current order, null outside the list.
    unsigned short const* GetItem(int i) const noexcept { return m_items[i]; }

private:
    void Sort();

    bool m_bSorted = true;
    // Position, in the sorted items, of the run of items beginning with "*"; -1 for none.
    int m_nWildcardStart = -1;
    RUV::CBasicArray<unsigned short*> m_items;
    int m_nCount = 0;
};

// The order of ruv_wcscmp, as a sort comparator of two item pointers.
int compare_wname(void const* a, void const* b);

// Reads the page-size notation: "A0" to "A10" (ISO 216), "L..." (letter), "D..." (612 x
// 792 and 281 x 595 points), or "<w> x <h> <unit>" with the unit in, cm, mm or pt. The size
// is in points, the shorter side first. False for anything else and for a side of 0 or
// less.
bool ParsePageSize(RUV::CSize& size, unsigned short const* szText);

// Compares a size with a reference size: 1 when either side exceeds it by more than the
// tolerance, else -1 when either side falls short by more, else 0. A tolerance strictly
// between 0 and 1 is a fraction of the reference side, any other one is in points.
int compare(RUV::CSize a, RUV::CSize b, double dTolerance);

class CValProfile : public RUV::CObject {
public:
    CValProfile() noexcept = default;
    CValProfile(CValProfile const&) = delete;
    CValProfile& operator=(CValProfile const&) = delete;
    ~CValProfile() override;

    // Reads every setting from the INI file; on failure false with the message written.
    bool Load(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream, RUV::CBasicString<unsigned short>& message);
    // Adds the items "<pattern with 1>", "<pattern with 2>", ... up to the count key's
    // value; false at the first missing item (the items before it stay).
    static bool LoadList(CStrList& list, RUV::CIniFile::CSection const* pSection, unsigned short const* szCountKey,
                         unsigned short const* szItemPattern);
    // "true" sets 1, "false" sets 2 (both true); anything else (null too) gives false and
    // leaves the status.
    static bool GetCheckStatus(TCheckStatus& status, unsigned short const* szValue);
    // The tri-state rule: with a status, reports the code ("neg" empty when required,
    // "not " when prohibited; issue category 0x80000000) when the thing's presence
    // differs from it.
    static void DoCheck(TCheckStatus status, bool bPresent, TPDFErrorCode code, RUV::IErrorContext* pContext);

    // The settings, named after their INI keys. Versions are major, minor, extension
    // level; major 0 means no limit. Sizes are in points, short side first.
    int m_nFileSize1 = 0;
    int m_nFileSize2 = 0;
    int m_minPdfVersion[3] = {0, 0, 0};
    int m_maxPdfVersion[3] = {0, 0, 0};
    TCheckStatus m_encryption = eCheckNone;
    CStrList m_nonFilters;
    TCheckStatus m_linearization = eCheckNone;
    CStrList m_nonCreators;
    CStrList m_nonProducers;
    bool m_bProhibitEmbeddedFiles = false;
    CStrList m_embeddedFiles;
    TCheckStatus m_xfaNeedsRendering = eCheckNone;
    RUV::CBasicArray<RUV::CSize> m_pageSizes;
    RUV::CSize m_maxPageSize;
    // A fraction when strictly between 0 and 1, else points.
    double m_dSizeTolerance = 3.0;
    TCheckStatus m_emptyPage = eCheckNone;
    TCheckStatus m_requirePageResources = eCheckNone;
    double m_dImageMaxDPI = 0.0;
    double m_dImageMinDPI = 0.0;
    double m_dScanMaxDPI = 0.0;
    double m_dScanMinDPI = 0.0;
    TCheckStatus m_scanColor = eCheckNone;
    TCheckStatus m_ocrText = eCheckNone;
    bool m_bProhibitColor = false;
    bool m_bProhibitTransparency = false;
    TCheckStatus m_layers = eCheckNone;
    TCheckStatus m_hiddenLayers = eCheckNone;
    bool m_bIndexedColorSpaceSize = false;
    CStrList m_fonts;
    CStrList m_nonFonts;
    TCheckStatus m_subsetting = eCheckNone;
    TCheckStatus m_nonStdEmbedded = eCheckNone;
    TCheckStatus m_embedding = eCheckNone;
    CStrList m_embeddingExcFonts;
    CStrList m_annotations;
    CStrList m_nonActions;
};

} // namespace PDF
