// Conversion events: the de-duplicated list, its orders, and the converter's raising
// operations.
#include <rudadu/pdfacopy/pdfconversionevents.h>
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstring.h>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace PDF {

namespace {

// Returns a malloc-style copy that the caller owns; null stays null, so a missing context or data
// part is stored as missing rather than as empty text. A failed copy throws instead of returning
// null.
unsigned short* Duplicate(unsigned short const* szText)
{
    if (!szText)
        return nullptr;
    unsigned short* const szCopy = ruv_wcsdup(szText);
    if (!szCopy)
        RUV::ThrowMemoryAllocateError();
    return szCopy;
}

unsigned short const c_szEmpty[] = {0};

// Unit by unit as unsigned values; a prefix first.
int CompareText(unsigned short const* a, unsigned short const* b) noexcept
{
    // Null compares as empty text, so an event raised without a message matches one stored with an
    // empty message.
    if (!a)
        a = c_szEmpty;
    if (!b)
        b = c_szEmpty;
    for (;; ++a, ++b) {
        // The end of the shorter text takes part as the value 0: for "ab" against "abc" the third
        // step compares 0 with 'c' and gives -1.
        if (*a != *b)
            return *a < *b ? -1 : 1;
        if (*a == 0)
            return 0;
    }
}

// The key: code (unsigned), page (signed), message, data part (null first).
int CompareKey(std::uint32_t nCode, int nPage, unsigned short const* szMessage, unsigned short const* szDataPart,
               CConversionEvents::CEvent const& e) noexcept
{
    // Category and context are not compared, so the same code, page, message and data part raised
    // under a second category counts as a repeat of the first event. The cast places codes with
    // the top bit set after all others.
    if (nCode != static_cast<std::uint32_t>(e.GetCode()))
        return nCode < static_cast<std::uint32_t>(e.GetCode()) ? -1 : 1;
    if (nPage != e.GetPage())
        return nPage < e.GetPage() ? -1 : 1;
    if (int const n = CompareText(szMessage, e.GetMessage()))
        return n;
    // Unlike the message, a null data part differs from an empty one: null against "" gives -1,
    // and only two nulls are equal.
    if (!szDataPart || !e.GetDataPart())
        return szDataPart ? 1 : (e.GetDataPart() ? -1 : 0);
    return CompareText(szDataPart, e.GetDataPart());
}

// A message of at most 512 units, the bound every formatted event text keeps.
constexpr unsigned long c_nMessageSize = 512;

} // namespace

// ---------------------------------------------------------------------------
// The list

CConversionEvents::CEvent::~CEvent()
{
    // The strings are released with free, so whatever fills these fields must allocate as
    // Duplicate does, not with new[].
    std::free(m_szDataPart);
    std::free(m_szContext);
    std::free(m_szMessage);
}

CConversionEvents::~CConversionEvents()
{
    Clear();
}

int conversionevents_comp_i(void const* pFirst, void const* pSecond)
{
    // qsort passes the address of each array element, and the elements are themselves event
    // pointers, hence the double indirection.
    auto const* a = *static_cast<CConversionEvents::CEvent const* const*>(pFirst);
    auto const* b = *static_cast<CConversionEvents::CEvent const* const*>(pSecond);
    return a->GetIndex() < b->GetIndex() ? -1 : (a->GetIndex() > b->GetIndex() ? 1 : 0);
}

int conversionevents_comp_callback(void const* pFirst, void const* pSecond)
{
    auto const* a = *static_cast<CConversionEvents::CEvent const* const*>(pFirst);
    auto const* b = *static_cast<CConversionEvents::CEvent const* const*>(pSecond);
    // This must stay the same comparison that AddEvent searches with; if the two disagreed, the
    // binary search would miss stored events and insert duplicates.
    return CompareKey(a->GetCode(), a->GetPage(), a->GetMessage(), a->GetDataPart(), *b);
}

// Finds the event with the same key or inserts a new one at its sorted place. The list keeps
// ownership of the returned event, which is valid until Clear deletes it. A caller that needs the
// events in raising order must call Sort(eOrderByIndex) afterwards, because adding puts the list
// back into key order.
CConversionEvents::CEvent* CConversionEvents::AddEvent(unsigned short const* szDataPart, TCategory category,
                                                       TCode code, unsigned short const* szContext, int nPage,
                                                       unsigned short const* szMessage)
{
    // The binary search below is only valid on a list in key order; Add or a sort by index may
    // have changed that.
    if (m_order != eOrderByKey)
        Sort(eOrderByKey);
    int nLow = 0;
    int nHigh = m_events.size();
    while (nLow < nHigh) {
        int const nMid = nLow + (nHigh - nLow) / 2;
        int const n = CompareKey(code, nPage, szMessage, szDataPart, *m_events[nMid]);
        if (n == 0) {
            CEvent* const pFound = m_events[nMid];
            ++pFound->m_nCount;
            // A repeat changes only the count, except that the first context to turn up fills an
            // empty one. A context already stored is kept, even when the repeat comes from
            // elsewhere.
            if (!pFound->m_szContext && szContext)
                pFound->m_szContext = Duplicate(szContext);
            return pFound;
        }
        if (n < 0)
            nHigh = nMid;
        else
            nLow = nMid + 1;
    }
    // The index is the list size before insertion, so it numbers events by first appearance: the
    // third distinct event gets 2 wherever its key places it.
    auto* const pEvent = new CEvent(m_events.size());
    pEvent->m_szDataPart = Duplicate(szDataPart);
    pEvent->m_category = category;
    pEvent->m_code = code;
    pEvent->m_szContext = Duplicate(szContext);
    pEvent->m_szMessage = Duplicate(szMessage ? szMessage : c_szEmpty);
    pEvent->m_nPage = nPage;
    // The search ends with nLow at the first event whose key is greater, or at the size if there
    // is none, so inserting there keeps the key order without a new sort.
    m_events.Insert(nLow);
    m_events.SetAt(nLow, pEvent);
    return pEvent;
}

// Moves the events of the other list to the end of this one. With three events here, the other's
// indexes 0 and 1 become 3 and 4, so a sort by index gives this list's events first, then the
// other's. Equal keys from the two lists stay separate events with their own counts.
void CConversionEvents::Add(CConversionEvents& other)
{
    // Adding a list to itself would append to the array while walking it and then empty it.
    if (&other == this)
        return;
    int const nOffset = m_events.size();
    for (int i = 0; i < other.m_events.size(); ++i) {
        CEvent* const pEvent = other.m_events[i];
        pEvent->m_nIndex += nOffset;
        m_events.Add(pEvent);
    }
    // Clears only the array of pointers; the events now belong to this list, and the other's own
    // Clear would delete them.
    other.m_events.Clear();
    m_order = eUnordered;
}

// Deletes the events, so pointers returned by AddEvent end here. m_order can stay as it is, since
// an empty list satisfies any order.
void CConversionEvents::Clear() noexcept
{
    for (int i = 0; i < m_events.size(); ++i)
        delete m_events[i];
    m_events.Clear();
}

void CConversionEvents::Sort(TOrder order)
{
    int const n = m_events.size();
    if (n > 1) {
        // The sort runs on a plain array of pointers that is then written back, so events keep
        // their addresses. If this allocation throws, the list and m_order are unchanged.
        std::vector<CEvent*> events(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            events[static_cast<std::size_t>(i)] = m_events[i];
        std::qsort(events.data(), events.size(), sizeof(CEvent*),
                   order == eOrderByIndex ? conversionevents_comp_i : conversionevents_comp_callback);
        for (int i = 0; i < n; ++i)
            m_events.SetAt(i, events[static_cast<std::size_t>(i)]);
    }
    // Set for zero or one event too, where there is nothing to move, so that AddEvent doesn't sort
    // again.
    m_order = order;
}

char const* CConversionEvents::GetPrefix(TCategory category, TCode code, std::uint32_t& nSummaryBit) noexcept
{
    // Zeroed first so that the categories without a bit, and eColorantRenamed, leave the caller's
    // summary unchanged.
    nSummaryBit = 0;
    switch (category) {
    case eVisualDiff:
    case eExternalData:
        nSummaryBit = 0x4;
        return "VisualDiff: ";
    case eColorants:
        if (code == eColorantRenamed)
            return "";
        nSummaryBit = 0x8;
        return "Colorants: ";
    case eOCG:
        nSummaryBit = 0x10;
        return "OCG: ";
    case eTransparency:
        nSummaryBit = 0x20;
        return "Transparency: ";
    case eEmbeddedFileRemoved:
        nSummaryBit = 0x40;
        return "EmbeddedFile: ";
    case eMetadata:
        nSummaryBit = 0x80;
        return "Metadata: ";
    case eSignature:
        nSummaryBit = 0x200;
        return "Signature: ";
    case eCorrupt:
        nSummaryBit = 0x1000;
        return "Corrupt: ";
    case eFontSubst:
        nSummaryBit = 0x4000;
        return "FontSubst: ";
    // The three categories share one bit and one prefix, so the summary can't tell them apart.
    case eAnnotation:
    case eMultimedia:
    case eAction:
        nSummaryBit = 0x8000;
        return "Action: ";
    case eStructure:
        nSummaryBit = 0x10000;
        return "Structure: ";
    default:
        return "";
    }
}

// ---------------------------------------------------------------------------
// Raising events

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   RUV::CAutoDisposePtr<RUV::CContextError> pError)
{
    unsigned short szMessage[c_nMessageSize];
    szMessage[0] = 0;
    // A result of 0 counts as no text; the buffer is reset because its content can't be relied on
    // then.
    if (pError && pError->FormatMessage(szMessage, c_nMessageSize) == 0)
        szMessage[0] = 0;
    szMessage[c_nMessageSize - 1] = 0;
    // The error is no longer needed once its text is in the local buffer. AddEvent duplicates that
    // text, so the buffer may go out of scope on return.
    pError.Dispose();
    OnConversionEvent(category, code, static_cast<unsigned short const*>(szMessage));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   unsigned short const* szMessage)
{
    // The input name serves as data part and the page is part of the key: the same message on
    // pages 3 and 4 makes two events, while a second one on page 3 only raises the count.
    CConversionEvents::CEvent* const pEvent =
        m_events.AddEvent(m_strInputName.data(), category, code, GetContextText(), m_iCurrentPage, szMessage);
    // Only the first occurrence reaches the hook; repeats are visible through the count alone.
    if (pEvent && pEvent->GetCount() == 1)
        OnConversionEvent(*pEvent);
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode)
{
    // The template overloads end in the overload that takes an error object, which formats the
    // text and disposes of the error, so nothing here releases it.
    OnConversionEvent(category, code, RUV::CAutoDisposePtr<RUV::CContextError>(new RUV::CError(templateCode)));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode, char const* szName, unsigned short const* szValue)
{
    OnConversionEvent(category, code,
                      RUV::CAutoDisposePtr<RUV::CContextError>(new RUV::CError(templateCode, szName, szValue)));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode, char const* szName, unsigned short* szValue)
{
    // The cast selects the const overload; without it this function would call itself without end.
    OnConversionEvent(category, code, templateCode, szName, static_cast<unsigned short const*>(szValue));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode, char const* szName1, unsigned short const* szValue1,
                                   char const* szName2, unsigned short const* szValue2)
{
    OnConversionEvent(category, code,
                      RUV::CAutoDisposePtr<RUV::CContextError>(
                          new RUV::CError(templateCode, szName1, szValue1, szName2, szValue2)));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode, char const* szName, char const* szValue)
{
    OnConversionEvent(category, code,
                      RUV::CAutoDisposePtr<RUV::CContextError>(new RUV::CError(templateCode, szName, szValue)));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode, char const* szName1, char const* szValue1,
                                   char const* szName2, char const* szValue2)
{
    OnConversionEvent(category, code,
                      RUV::CAutoDisposePtr<RUV::CContextError>(
                          new RUV::CError(templateCode, szName1, szValue1, szName2, szValue2)));
}

void CConverter::OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                                   TPDFErrorCode templateCode, char const* szName1, unsigned short const* szValue1,
                                   char const* szName2, char const* szValue2, char const* szName3,
                                   char const* szValue3)
{
    OnConversionEvent(category, code,
                      RUV::CAutoDisposePtr<RUV::CContextError>(
                          new RUV::CError(templateCode, szName1, szValue1, szName2, szValue2, szName3, szValue3)));
}

// Does nothing by itself: the report and the summary bits come from PrintConversionEvent.
void CConverter::OnConversionEvent(CConversionEvents::CEvent const&) {}

// Builds the text put after a message, with its leading blank. Context "font" on page 3 gives "
// (font on page 3)", no context gives " (on page 3)", and neither context nor page gives an empty
// text. Page 0 stands for no page.
RUV::CBasicString<unsigned short> CConverter::GetEventLocation(CConversionEvents::CEvent const& event)
{
    static unsigned short const szOpen[] = {' ', '(', 0};
    static unsigned short const szPage[] = {' ', 'p', 'a', 'g', 'e', 0};
    static unsigned short const szOpenPage[] = {'(', 'p', 'a', 'g', 'e', 0};
    static unsigned short const szOnPage[] = {'o', 'n', ' ', 'p', 'a', 'g', 'e', ' ', 0};
    RUV::CBasicString<unsigned short> text;
    unsigned short const* const szContext = event.GetContext();
    bool const bContext = szContext && *szContext;
    if (bContext) {
        text += szOpen;
        text += szContext;
    }
    if (event.GetPage() != 0) {
        if (!bContext) {
            text += szOpen;
            // A context that already ends in the word "page" gets just the number: "content of
            // page" becomes " (content of page 3)". The second test covers a context that is
            // exactly "page", which follows the bracket and not a blank.
            text += szOnPage;
        } else if (text.EndsWith(szPage) || text.EndsWith(szOpenPage)) {
            text += static_cast<unsigned short>(' ');
        } else {
            text += static_cast<unsigned short>(' ');
            text += szOnPage;
        }
        // Sixteen characters hold any 32-bit number with its sign and the terminating zero (11 +
        // 1).
        char szNumber[16];
        std::snprintf(szNumber, sizeof szNumber, "%d", event.GetPage());
        for (char const* p = szNumber; *p; ++p)
            text += static_cast<unsigned short>(*p);
    }
    // A non-empty text means the bracket was opened above, by the context or by the page.
    if (!text.empty())
        text += static_cast<unsigned short>(')');
    return text;
}

void CConverter::PrintConversionEvent(CConversionEvents::CEvent const& event)
{
    std::uint32_t nBit = 0;
    char const* const szPrefix = CConversionEvents::GetPrefix(event.GetCategory(), event.GetCode(), nBit);
    m_nSummary |= nBit;
    // An event without a summary bit gives 0 here whatever the mask holds, so it is marked "-".
    char const* const szMark = (m_nErrorCategories & nBit) != 0 ? "*" : "-";
    // Kept in a local because Report receives a pointer into it.
    RUV::CBasicString<unsigned short> const location = GetEventLocation(event);
    RUV::IErrorContext::Report(GetErrorContext(), 0x06430017u, szMark, szPrefix,
                               event.GetMessage() ? event.GetMessage() : c_szEmpty, location.data());
}

} // namespace PDF
