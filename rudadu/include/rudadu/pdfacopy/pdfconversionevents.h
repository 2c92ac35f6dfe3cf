// Conversion events: the repairs of one PDF/A conversion that a user may notice (a
// substituted font, removed transparency, a dropped action), each with its category,
// code, formatted message, the file, context and page it belongs to and how often it
// happened.
//
// The list is kept sorted by key (code, page, message, file) while events are added, so
// that a repeated event is found by binary search and only counted; the sequence number
// of each event remembers the order of first occurrence, which sorting by index brings
// back. Events of a nested conversion are appended to the parent's list with Add.
#pragma once

#include <duzuru/core/ruvarray.h>

#include <cstdint>

namespace PDF {

class CConversionEvents {
public:
    // One bit per category.
    enum TCategory : std::uint32_t {
        eVisualDiff = 0x1,
        eCorrupt = 0x2,
        eColorProfile = 0x4,
        eColorants = 0x8,
        eExternalData = 0x10,
        eFontEmbedding = 0x20,
        eFontSubst = 0x40,
        eTransparency = 0x80,
        eAnnotation = 0x100,
        eMultimedia = 0x200,
        eAction = 0x400,
        eMetadata = 0x800,
        eStructure = 0x1000,
        eOCG = 0x2000,
        eEmbeddedFile = 0x4000,
        eEmbeddedFileRemoved = 0x8000,
        eSignature = 0x10000,
    };

    // The high byte is one more than the bit number of the code's category; the low 24
    // bits number the codes within it. 1: no specific code.
    enum TCode : std::uint32_t {
        eUnspecified = 0x00000001,
        eXfaRemoved = 0x01000000,
        eFontRepaired = 0x01000001,
        eGlyphRotated = 0x01000002,
        eFontNonItalic = 0x01000003,
        eNumberClipped = 0x01000004,
        eImageDimensionsRecovered = 0x02000000,
        eFontReembedded = 0x02000001,
        eOutputIntentCopied = 0x03000000,
        eOutputIntentSet = 0x03000001,
        eOutputIntentGenerated = 0x03000002,
        eColorProfileUsed = 0x03000003,
        eColorProfileGenerated = 0x03000004,
        eCalibratedSubstitute = 0x03000005,
        eColorantRenamed = 0x04000000,
        eColorantsUnified = 0x04000001,
        eFontEmbedded = 0x06000000,
        eFontSubstituted = 0x07000000,
        eFontSubstitutedMM = 0x07000001,
        eAnnotationConverted = 0x09000000,
        eMetadataRemoved = 0x0C000000,
        eEmbeddedFileCopied = 0x0F000000,
        eEmbeddedFileConverting = 0x0F000001,
        eEmbeddedFileConverted = 0x0F000002,
        eCollectionConverted = 0x10000000,
        eEmbeddedFileNotConverted = 0x10000001,
        eEmbeddedFileDropped = 0x10000002,
        eFileAttachmentConverted = 0x10000003,
    };

    enum TOrder : std::int32_t {
        eUnordered = 0,
        eOrderByIndex = 1,
        eOrderByKey = 2,
    };

    class CEvent {
    public:
        explicit CEvent(int nIndex) noexcept : m_nIndex(nIndex) {}
        ~CEvent();
        CEvent(CEvent const&) = delete;
        CEvent& operator=(CEvent const&) = delete;

        int GetIndex() const noexcept { return m_nIndex; }
        // The file the event belongs to; null when the raiser gave none.
        unsigned short const* GetDataPart() const noexcept { return m_szDataPart; }
        TCategory GetCategory() const noexcept { return m_category; }
        TCode GetCode() const noexcept { return m_code; }
        // Where in the document; null when unknown.
        unsigned short const* GetContext() const noexcept { return m_szContext; }
        unsigned short const* GetMessage() const noexcept { return m_szMessage; }
        // From 1; 0 when the event belongs to no page.
        int GetPage() const noexcept { return m_nPage; }
        int GetCount() const noexcept { return m_nCount; }

    private:
        friend class CConversionEvents;

        int m_nIndex;
        unsigned short* m_szDataPart = nullptr;
        TCategory m_category = TCategory(1);
        TCode m_code = eUnspecified;
        unsigned short* m_szContext = nullptr;
        unsigned short* m_szMessage = nullptr;
        int m_nPage = 0;
        int m_nCount = 1;
    };

    CConversionEvents() noexcept = default;
    ~CConversionEvents();
    CConversionEvents(CConversionEvents const&) = delete;
    CConversionEvents& operator=(CConversionEvents const&) = delete;

    // The event of that code, page, message and file, counted once more (taking the
    // context when it had none), or a new one with count 1. Texts are copied; all but
    // the message may be null (a null message counts as empty).
    CEvent* AddEvent(unsigned short const* szDataPart, TCategory category, TCode code, unsigned short const* szContext,
                     int nPage, unsigned short const* szMessage);
    // Appends the other list's events (renumbered after this list's) and empties it.
    void Add(CConversionEvents& other);
    void Clear() noexcept;
    void Sort(TOrder order);

    // The printed prefix of a category ("FontSubst: ", empty for categories without
    // one) and its summary bit (0 for none).
    static char const* GetPrefix(TCategory category, TCode code, std::uint32_t& nSummaryBit) noexcept;

    TOrder GetOrder() const noexcept { return m_order; }
    int GetCount() const noexcept { return m_events.size(); }
    CEvent* GetAt(int i) const noexcept { return m_events[i]; }

private:
    TOrder m_order = eUnordered;
    RUV::CPtrArray<CEvent*> m_events;
};

// Comparisons of two CConversionEvents::CEvent* (each argument points at one) for a
// quick sort: by sequence number, and by key (code, page, message, file).
int conversionevents_comp_i(void const* pFirst, void const* pSecond);
int conversionevents_comp_callback(void const* pFirst, void const* pSecond);

} // namespace PDF
