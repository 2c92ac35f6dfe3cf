/*
 * Turns the text of an ini stream into the limits and lists of a CValProfile and supplies the
 * tests that compare a document with them. CValidator::SetProfile drops the old profile, then lets
 * CValProfile::Load walk the sections, where small readers parse versions, numbers, tolerances and
 * page sizes, and LoadList fills the CStrList name lists from numbered keys. A value that does not
 * parse mostly leaves its field as it was; a bad page size or an unsupported signature check ends
 * the load with a message. CStrList owns copies of its names and sorts them at the first Find
 * after an Add. Page sizes are held in points with the shorter side as width.
 */
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalprofile.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvtextstream.h>
#include <duzuru/system/ruvinifile.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace PDF {

namespace {

using TString = RUV::CBasicString<unsigned short>;

// The ini and string routines take unsigned short text while the literals are char16_t; both units
// are 16 bits wide here, so the pointer is reinterpreted and nothing is converted or copied.
unsigned short const* W(char16_t const* sz) noexcept
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// A null text equals nothing, so the result of a key lookup can be passed straight in without a
// test for a missing key.
bool Equals(unsigned short const* a, char16_t const* b) noexcept
{
    return a && ruv_wcscmp(a, W(b)) == 0;
}

// Converts in two passes: the first call, with no buffer, returns the size needed, the second
// writes. Null text or a failed conversion gives an empty string.
std::string ToUtf8(unsigned short const* szText)
{
    std::string out;
    if (!szText)
        return out;
    std::size_t const nNeed = UTF16_to_UTF8(szText, static_cast<std::size_t>(-1), nullptr, 0);
    if (nNeed == 0)
        return out;
    out.resize(nNeed);
    if (UTF16_to_UTF8(szText, static_cast<std::size_t>(-1), out.data(), nNeed) == 0)
        return std::string();
    // The size counts the terminating zero, because the text was passed with length -1;
    // std::string keeps its own terminator. "Ab" needs 3 and ends up with size 2.
    out.resize(nNeed - 1);
    return out;
}

// Widens byte by byte, which is right for ASCII text such as the messages built in Load; sz must
// not be null.
TString FromAscii(char const* sz)
{
    TString out;
    for (; *sz; ++sz) {
        // The cast to unsigned char keeps a byte above 127 from being sign-extended into a unit
        // like 0xFFE9.
        unsigned short const unit = static_cast<unsigned char>(*sz);
        out.Append(&unit, 1);
    }
    return out;
}

// A version "M.m.e": the extension level is kept whenever it is read, major and minor
// only together.
void ReadVersion(int (&version)[3], unsigned short const* szValue)
{
    int nMajor = 0;
    int nMinor = 0;
    int nLevel = 0;
    int const n = ruv_swscanf(szValue, W(u"%d.%d.%d"), &nMajor, &nMinor, &nLevel);
    // "1.7" gives n = 2 and sets major and minor but leaves the level; "1.7.3" sets all three; "1"
    // gives n = 1 and changes nothing.
    if (n >= 2) {
        version[0] = nMajor;
        version[1] = nMinor;
    }
    if (n >= 3)
        version[2] = nLevel;
}

// Writes n only after a successful read, so text that is no number leaves the caller's default in
// place. Reading stops at the first character that is not part of the number: "12 MB" gives 12.
void ReadInt(int& n, unsigned short const* szValue)
{
    int nValue = 0;
    if (ruv_swscanf(szValue, W(u"%d"), &nValue) == 1)
        n = nValue;
}

// As ReadInt, for reals: the target keeps its value when nothing could be read.
void ReadReal(double& d, unsigned short const* szValue)
{
    double dValue = 0.0;
    if (ruv_swscanf(szValue, W(u"%lf"), &dValue) == 1)
        d = dValue;
}

// "n%" is a fraction, any other number points; what does not parse is 0.
double ReadTolerance(unsigned short const* szValue)
{
    double d = 0.0;
    // "5%" becomes 0.05 and "3" stays 3. The two meet again in compare, which takes a tolerance
    // strictly between 0 and 1 as a share of the reference size and other values as points.
    if (ruv_wcschr(szValue, '%')) {
        if (ruv_swscanf(szValue, W(u"%lf%%"), &d) < 1)
            d = 0.0;
        return d / 100.0;
    }
    if (ruv_swscanf(szValue, W(u"%lf"), &d) < 1)
        d = 0.0;
    return d;
}

// ISO 216 A formats in millimetres, A0 to A10.
constexpr double c_aSizes[11][2] = {{841, 1189}, {594, 841}, {420, 594}, {297, 420}, {210, 297}, {148, 210},
                                     {105, 148},  {74, 105},  {52, 74},   {37, 52},   {26, 37}};

// A point is 1/72 inch and an inch 25.4 mm, so 1 mm is about 2.835 points; A4, 210 x 297 mm,
// becomes about 595.28 x 841.89.
constexpr double c_dPointsPerMm = 72.0 / 25.4;

// Puts the shorter side into width whatever the order given, so "297 x 210 mm" and "210 x 297 mm"
// are stored alike. A size compared with a stored one needs the same order.
void StoreSorted(RUV::CSize& size, double dA, double dB) noexcept
{
    size.width = dA < dB ? dA : dB;
    size.height = dA < dB ? dB : dA;
}

} // namespace

// ---------------------------------------------------------------------------
// CStrList

CStrList::~CStrList()
{
    Clear();
}

// Sort callback: a and b point at list elements, which are themselves string pointers, hence the
// extra dereference. It must order by ruv_wcscmp, since the binary search in Find relies on that
// same order.
int compare_wname(void const* a, void const* b)
{
    return ruv_wcscmp(*static_cast<unsigned short* const*>(a), *static_cast<unsigned short* const*>(b));
}

// Stores a private copy of the text and returns whether it was taken; null, empty, a lone "*" and
// a failed allocation are refused. Duplicates are kept, which costs space but does not change what
// Find answers.
bool CStrList::Add(unsigned short const* szText)
{
    if (!szText || !*szText)
        return false;
    std::size_t const nLength = ruv_wcslen(szText);
    // A lone "*" would match every name: an allow-list holding it would restrict
    // nothing and a prohibition list would refuse everything, so it is never taken.
    if (nLength == 1 && szText[0] == '*') {
        RUV_LOG_ERROR("Wildcard \"*\" alone is not supported.");
        return false;
    }
    // The scan serves the message alone, so it is skipped when errors are not logged. The item is
    // added in either case.
    if (RUV::Logging::ShouldLog(RUV_LOGGER_NAME, RUV::Logging::error)) {
        // Looks at the inner characters, without the first and the last: "a*b" is reported, "*ab"
        // and "ab*" are not.
        for (std::size_t i = 1; i + 1 < nLength; ++i) {
            if (szText[i] == '*') {
                RUV_LOG_ERROR("Wildcard supported at string beginning or end only, string \"{}\".", ToUtf8(szText));
                break;
            }
        }
    }
    // From here the copy belongs to this method until push_back has taken it; each failing exit
    // below must free it.
    unsigned short* pCopy = ruv_wcsdup(szText);
    if (!pCopy)
        return false;
    // The old size is kept because a failed push_back is recognised in two ways: by an exception,
    // or by a size that did not grow.
    int const nBefore = m_items.size();
    try {
        m_items.push_back(pCopy);
    } catch (...) {
        std::free(pCopy);
        return false;
    }
    if (m_items.size() == nBefore) {
        std::free(pCopy);
        return false;
    }
    m_nCount = m_items.size();
    // A new item lands at the end, which may break the order; Find sorts again before it searches.
    m_bSorted = false;
    return true;
}

// The strings are freed while the array still holds their pointers, then the array is emptied. An
// empty list counts as sorted, so a list cleared and refilled starts from the same state as a new
// one.
void CStrList::Clear()
{
    for (unsigned short* p : m_items)
        std::free(p);
    m_items.Clear();
    m_nCount = 0;
    m_bSorted = true;
    m_nWildcardStart = -1;
}

void CStrList::Sort()
{
    if (m_nCount > 1)
        m_items.Sort(compare_wname);
    // "*" sorts before every letter and digit, but not before blanks and punctuation
    // below it: the run is found, not assumed at the front.
    m_nWildcardStart = -1;
    for (int i = 0; i < m_nCount; ++i) {
        if (m_items[i][0] == '*') {
            m_nWildcardStart = i;
            break;
        }
    }
    m_bSorted = true;
}

// Tries an exact match first and the wildcard items after it. The method is not const because it
// may sort the list. Null or empty text, or an empty list, matches nothing.
bool CStrList::Find(unsigned short const* szText)
{
    if (!szText || !*szText || m_nCount <= 0)
        return false;
    if (!m_bSorted)
        Sort();

    // Exact names by binary search.
    int lo = 0;
    int hi = m_nCount - 1;
    while (lo <= hi) {
        // Written as an offset from lo so that the sum of two large indexes cannot overflow.
        int const mid = lo + (hi - lo) / 2;
        int const c = ruv_wcscmp(szText, m_items[mid]);
        if (c == 0)
            return true;
        if (c < 0)
            hi = mid - 1;
        else
            lo = mid + 1;
    }

    // A pattern's place in the sort order says nothing about which texts it matches, so the items
    // are gone through one by one.
    std::size_t const nText = ruv_wcslen(szText);
    for (int i = 0; i < m_nCount; ++i) {
        unsigned short const* pItem = m_items[i];
        if (pItem[0] == '*') {
            // Leading wildcard: the text ends with the rest of the item.
            std::size_t const nRest = ruv_wcslen(pItem + 1);
            // "*Bold" against "ArialBold": the rest has 4 units, the text 9, so the comparison
            // starts at offset 5. The length test comes first because nText - nRest is unsigned
            // and would wrap for a text shorter than the rest.
            if (nRest <= nText && ruv_wcscmp(szText + (nText - nRest), pItem + 1) == 0)
                return true;
            continue;
        }
        // The texts agree up to the first difference, which the item marks with "*".
        std::size_t p = 0;
        // "Arial*" against "ArialMT" stops at p = 5, where the item has its "*": a match. The text
        // "Arial" stops there too, at its own end, so a trailing "*" also stands for nothing at
        // all.
        while (szText[p] && szText[p] == pItem[p])
            ++p;
        if (p > 0 && pItem[p] == '*')
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Page sizes

bool ParsePageSize(RUV::CSize& size, unsigned short const* szText)
{
    // Accepted are "A" with a number from 0 to 10, a text starting with "L" or "D", and two
    // lengths with a unit, such as "210 x 297 mm". The size is written only on success, so a
    // refused text leaves the caller's value untouched.
    if (!szText || !*szText)
        return false;
    switch (szText[0]) {
    case 'A': {
        int n = -1;
        int nRead = 0;
        // The whole rest must be the number.
        unsigned short const* p = szText + 1;
        if (*p == 0)
            return false;
        for (; *p; ++p) {
            if (*p < '0' || *p > '9')
                return false;
            // Two digits are enough for 10, and the cap keeps the number small enough for the
            // conversion below: "A100" is refused here.
            if (++nRead > 2)
                return false;
        }
        // The range test guards the table index: "A10" is its last row, "A11" is refused.
        if (ruv_swscanf(szText + 1, W(u"%d"), &n) != 1 || n < 0 || n > 10)
            return false;
        StoreSorted(size, c_aSizes[n][0] * c_dPointsPerMm, c_aSizes[n][1] * c_dPointsPerMm);
        return true;
    }
    // The first letter decides this case and the next; the rest of the text is not looked at. 612
    // x 792 points is 8.5 x 11 inches.
    case 'L':
        StoreSorted(size, 612.0, 792.0);
        return true;
    case 'D':
        StoreSorted(size, 281.0, 595.0);
        return true;
    default:
        break;
    }
    // The unit word is no longer than the text itself.
    std::vector<unsigned short> unit(ruv_wcslen(szText) + 1, 0);
    double dA = 0.0;
    double dB = 0.0;
    // A blank in the format matches any run of white space, also none, so "210x297mm" reads like
    // "210 x 297 mm". The unit is required: two bare numbers convert only two fields. The buffer
    // has one place more than the text, which leaves room for the terminator.
    if (ruv_swscanf(szText, W(u"%lf x %lf %s"), &dA, &dB, unit.data()) < 3)
        return false;
    // Points per unit: "8.5 x 11 in" becomes 612 x 792. An unknown unit is refused rather than
    // taken as points.
    double dFactor = 0.0;
    if (Equals(unit.data(), u"in"))
        dFactor = 72.0;
    else if (Equals(unit.data(), u"cm"))
        dFactor = 72.0 / 2.54;
    else if (Equals(unit.data(), u"mm"))
        dFactor = c_dPointsPerMm;
    else if (Equals(unit.data(), u"pt"))
        dFactor = 1.0;
    else
        return false;
    dA *= dFactor;
    dB *= dFactor;
    // Negated so that NaN, for which every comparison is false, is refused together with zero and
    // negative lengths.
    if (!(dA > 0.0) || !(dB > 0.0))
        return false;
    StoreSorted(size, dA, dB);
    return true;
}

// Returns 1 when a is larger than b in either direction beyond the tolerance, -1 when smaller, 0
// when both sides agree within it. The larger test runs first, so an a that is wider but lower
// gives 1.
int compare(RUV::CSize a, RUV::CSize b, double dTolerance)
{
    double dw = a.width - b.width;
    double dh = a.height - b.height;
    // A fraction is measured against b, whose sides must then not be zero. With a width of 600
    // against 595, the difference 5 is about 0.0084: inside a tolerance of 0.01, but outside one
    // of 2 points.
    if (dTolerance > 0.0 && dTolerance < 1.0) {
        dw /= b.width;
        dh /= b.height;
    }
    if (dw > dTolerance || dh > dTolerance)
        return 1;
    if (dw < -dTolerance || dh < -dTolerance)
        return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// CValProfile

CValProfile::~CValProfile() = default;

// Exactly "true" means required and "false" prohibited. For other text, or null, status is left
// alone; Load ignores the result and so keeps the default for a missing or odd value.
bool CValProfile::GetCheckStatus(TCheckStatus& status, unsigned short const* szValue)
{
    if (!szValue)
        return false;
    if (Equals(szValue, u"true")) {
        status = eCheckRequired;
        return true;
    }
    if (Equals(szValue, u"false")) {
        status = eCheckProhibited;
        return true;
    }
    return false;
}

// Reports an issue when presence and status disagree: required but absent, or present under a
// status other than required. eCheckNone turns the check off.
void CValProfile::DoCheck(TCheckStatus status, bool bPresent, TPDFErrorCode code, RUV::IErrorContext* pContext)
{
    if (status == eCheckNone)
        return;
    if ((status == eCheckRequired && !bPresent) || (status != eCheckRequired && bPresent)) {
        // One error code serves both cases: the "neg" parameter carries "not " into the message
        // for a prohibited feature and nothing for a required one.
        RUV::CContextError* pError =
            CValidatorErrors::Create(code, eIssueProfile, "neg", status == eCheckRequired ? "" : "not ");
        RUV::IErrorContext::ReportError(pContext, pError);
    }
}

// Reads a count and then that many keys numbered from 1: a count of 2 with the pattern "Font%d"
// asks for Font1 and Font2. No section or no positive count is a success with nothing added. The
// first missing key ends the reading with false, while items already added stay in the list.
bool CValProfile::LoadList(CStrList& list, RUV::CIniFile::CSection const* pSection, unsigned short const* szCountKey,
                           unsigned short const* szItemPattern)
{
    if (!pSection)
        return true;
    int const nCount = pSection->GetIntValue(szCountKey, 0);
    if (nCount <= 0)
        return true;
    for (int i = 1; i <= nCount; ++i) {
        unsigned short szKey[128];
        ruv_swprintf(szKey, 128, szItemPattern, i);
        // Ends the key even if the formatted text filled the whole buffer.
        szKey[127] = 0;
        unsigned short const* szValue = pSection->GetValue(szKey);
        if (!szValue)
            return false;
        // The result is not looked at: an entry Add refuses, such as an empty one or a lone "*",
        // drops out and the remaining ones are still read.
        list.Add(szValue);
    }
    return true;
}

// Fills the fields section by section; an absent section leaves its fields alone. On false,
// message holds the reason and fields read up to then stay set, which is why SetProfile discards
// the object.
bool CValProfile::Load(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream, TString& message)
{
    if (!pStream || !pStream->IsValid()) {
        message = W(u"Unable to read source stream.");
        return false;
    }
    RUV::CObjectPtr<RUV::CIniFile> pIni = RUV::CIniFile::Create(pStream.get(), RUV::CTextStream::eEncodingDetect);
    if (!pIni) {
        message = W(u"Unable to read ini file.");
        return false;
    }
    // pIni must stay in scope for the rest of the method, since pFile and the sections fetched
    // through it are plain pointers into that file.
    RUV::CIniFile const* pFile = pIni.get();

    // Sections walked entry by entry: the key must be spelled exactly, empty keys and
    // values are skipped.
    auto forEach = [](RUV::CIniFile::CSection const* pSection, auto&& fn) -> bool {
        auto const& entries = pSection->m_entries;
        for (int i = entries.GetBegin(); i != entries.GetEnd(); i = entries.GetNext(i)) {
            unsigned short const* szKey = entries.GetKey(i);
            unsigned short const* szValue = entries.GetValue(i);
            if (!szKey || !*szKey || !szValue || !*szValue)
                continue;
            // A callback ends the walk by returning false; of the walks below, the one over
            // "Pages" makes use of it.
            if (!fn(szKey, szValue))
                return false;
        }
        return true;
    };

    if (auto const* pSection = pFile->GetSection(W(u"File"))) {
        // Nothing in this section can fail the load: the callback returns true even when a value
        // did not parse or a list broke off early.
        forEach(pSection, [&](unsigned short const* k, unsigned short const* v) {
            if (Equals(k, u"FileSize1"))
                ReadInt(m_nFileSize1, v);
            else if (Equals(k, u"FileSize2"))
                ReadInt(m_nFileSize2, v);
            else if (Equals(k, u"MaxPdfVersion"))
                ReadVersion(m_maxPdfVersion, v);
            else if (Equals(k, u"MinPdfVersion"))
                ReadVersion(m_minPdfVersion, v);
            else if (Equals(k, u"Encryption"))
                GetCheckStatus(m_encryption, v);
            else if (Equals(k, u"Linearization"))
                GetCheckStatus(m_linearization, v);
            else if (Equals(k, u"NonFilters"))
                LoadList(m_nonFilters, pSection, W(u"NonFilters"), W(u"NonFilter%d"));
            return true;
        });
    }

    if (auto const* pSection = pFile->GetSection(W(u"Document"))) {
        // The lists are fetched by key before the walk, so the place of the count and item keys in
        // the section does not matter.
        LoadList(m_nonCreators, pSection, W(u"NonCreators"), W(u"NonCreator%d"));
        LoadList(m_nonProducers, pSection, W(u"NonProducers"), W(u"NonProducer%d"));
        LoadList(m_embeddedFiles, pSection, W(u"EmbeddedFiles"), W(u"EmbeddedFile%d"));
        forEach(pSection, [&](unsigned short const* k, unsigned short const* v) {
            // Unlike a check status, a plain switch is always written: any value other than "true"
            // turns it off.
            if (Equals(k, u"ProhibitEmbeddedFiles"))
                m_bProhibitEmbeddedFiles = Equals(v, u"true");
            else if (Equals(k, u"XfaNeedsRendering"))
                GetCheckStatus(m_xfaNeedsRendering, v);
            return true;
        });
    }

    if (auto const* pSection = pFile->GetSection(W(u"Pages"))) {
        // The PageSize1, PageSize2 keys also pass through this walk but match no name below; they
        // are fetched by number once PageSizes is met.
        bool const bOk = forEach(pSection, [&](unsigned short const* k, unsigned short const* v) {
            if (Equals(k, u"PageSizes")) {
                int n = 0;
                if (ruv_swscanf(v, W(u"%d"), &n) != 1 || n < 0) {
                    message = W(u"Invalid value of PageSizes.");
                    return false;
                }
                // Empties the list first so that sizes from an earlier PageSizes entry are not
                // mixed with this one.
                m_pageSizes.Clear();
                for (int i = 1; i <= n; ++i) {
                    unsigned short szKey[128];
                    ruv_swprintf(szKey, 128, W(u"PageSize%d"), i);
                    szKey[127] = 0;
                    unsigned short const* szSize = pSection->GetValue(szKey);
                    if (!szSize) {
                        message = FromAscii(("Key \"PageSize" + std::to_string(i) + "\" missing.").c_str());
                        return false;
                    }
                    RUV::CSize size;
                    if (!ParsePageSize(size, szSize)) {
                        message = W(u"Page size \"");
                        message += szSize;
                        message += FromAscii(("\"  of PageSize" + std::to_string(i) + " not supported.").c_str());
                        return false;
                    }
                    m_pageSizes.push_back(size);
                }
            } else if (Equals(k, u"SizeTolerance")) {
                m_dSizeTolerance = ReadTolerance(v);
            } else if (Equals(k, u"EmptyPage")) {
                GetCheckStatus(m_emptyPage, v);
            } else if (Equals(k, u"RequirePageResources")) {
                GetCheckStatus(m_requirePageResources, v);
            } else if (Equals(k, u"MaxPageSize")) {
                if (!ParsePageSize(m_maxPageSize, v)) {
                    message = W(u"Page size \"");
                    message += v;
                    message += W(u"\" of MaxPageSize not supported.");
                    return false;
                }
            }
            return true;
        });
        if (!bOk)
            return false;
    }

    if (auto const* pSection = pFile->GetSection(W(u"Graphics"))) {
        forEach(pSection, [&](unsigned short const* k, unsigned short const* v) {
            // A resolution that does not parse keeps its value (0: no limit).
            if (Equals(k, u"ImageMaxDPI"))
                ReadReal(m_dImageMaxDPI, v);
            else if (Equals(k, u"ImageMinDPI"))
                ReadReal(m_dImageMinDPI, v);
            else if (Equals(k, u"ScanMaxDPI"))
                ReadReal(m_dScanMaxDPI, v);
            else if (Equals(k, u"ScanMinDPI"))
                ReadReal(m_dScanMinDPI, v);
            else if (Equals(k, u"ScanColor"))
                GetCheckStatus(m_scanColor, v);
            else if (Equals(k, u"OCRText"))
                GetCheckStatus(m_ocrText, v);
            else if (Equals(k, u"Layers"))
                GetCheckStatus(m_layers, v);
            else if (Equals(k, u"HiddenLayers"))
                GetCheckStatus(m_hiddenLayers, v);
            else if (Equals(k, u"ProhibitColor"))
                m_bProhibitColor = Equals(v, u"true");
            else if (Equals(k, u"ProhibitTransparency"))
                m_bProhibitTransparency = Equals(v, u"true");
            else if (Equals(k, u"IndexedColorSpaceSize"))
                m_bIndexedColorSpaceSize = Equals(v, u"true");
            return true;
        });
    }

    if (auto const* pSection = pFile->GetSection(W(u"Fonts"))) {
        LoadList(m_fonts, pSection, W(u"Fonts"), W(u"Font%d"));
        LoadList(m_nonFonts, pSection, W(u"NonFonts"), W(u"NonFont%d"));
        // GetValue's result goes in unchecked, because GetCheckStatus takes null for a missing key
        // and keeps the default.
        GetCheckStatus(m_subsetting, pSection->GetValue(W(u"Subsetting")));
        GetCheckStatus(m_nonStdEmbedded, pSection->GetValue(W(u"NonStdEmbedded")));
        GetCheckStatus(m_embedding, pSection->GetValue(W(u"Embedding")));
        // Embedding has to be read before this line: its exception list is loaded only when an
        // embedding check is set.
        if (m_embedding != eCheckNone)
            LoadList(m_embeddingExcFonts, pSection, W(u"EmbeddingExcFonts"), W(u"EmbeddingExcFont%d"));
    }

    if (auto const* pSection = pFile->GetSection(W(u"Interactive Features"))) {
        LoadList(m_annotations, pSection, W(u"Annotations"), W(u"Annotation%d"));
        LoadList(m_nonActions, pSection, W(u"NonActions"), W(u"NonAction%d"));
    }

    if (auto const* pSection = pFile->GetSection(W(u"Digital Signatures"))) {
        // A profile that asks for this is refused as a whole, so that a document is not passed
        // with the requested check left undone. A missing key or another value goes through.
        if (Equals(pSection->GetValue(W(u"ValidateNewest")), u"true")) {
            message = W(u"Digital signature validation is not supported.");
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// CValidator

bool CValidator::SetProfile(RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> const& pStream)
{
    // The old profile goes first, so no failure below can leave it in use. A null stream is the
    // way to remove a profile and counts as success.
    m_pProfile = nullptr;
    if (!pStream)
        return true;
    if (!pStream->IsValid()) {
        RUV::IErrorContext::ReportError(this, new RUV::CError(0x8041080Cu, "msg", W(u"Invalid stream.")));
        return false;
    }
    RUV::CObjectPtr<CValProfile> pProfile(new CValProfile());
    if (!pProfile)
        return false;
    // Set before loading and taken back if Load fails, since the object may then be filled in
    // part; the return value follows from which of the two happened.
    m_pProfile = pProfile;
    TString message;
    if (!pProfile->Load(pStream, message)) {
        m_pProfile = nullptr;
        RUV::IErrorContext::ReportError(this, new RUV::CError(0x8041080Cu, "msg", message));
    }
    return m_pProfile != nullptr;
}

} // namespace PDF
