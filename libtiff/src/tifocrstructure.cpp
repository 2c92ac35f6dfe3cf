// The recognition result tree: element dispatch, the barcode type table, fragment
// copies and the result's own operations.
#include <libtiff/tifocrstructure.h>

#include <cstring>

namespace TIFF {

namespace {

// Units of a zero-terminated UTF-16 text.
int64_t TextLength(unsigned short const* p) noexcept
{
    int64_t n = 0;
    while (p[n] != 0)
        ++n;
    return n;
}

// Copies at most nSize - 1 units into a fixed array and terminates it, so that a text
// too long for the array is cut rather than written past its end.
void CopyIntoArray(unsigned short* pArray, int32_t nSize, unsigned short const* pText, int64_t nCount) noexcept
{
    int64_t n = 0;
    if (pText != nullptr) {
        if (nCount < 0)
            nCount = TextLength(pText);
        n = nCount < nSize - 1 ? nCount : nSize - 1;
        for (int64_t i = 0; i < n; ++i) {
            if (pText[i] == 0) {
                n = i;
                break;
            }
            pArray[i] = pText[i];
        }
    }
    for (int64_t i = n; i < nSize; ++i)
        pArray[i] = 0;
}

template <class T>
T* CopyArray(T const* pSource, int64_t nCount)
{
    if (pSource == nullptr)
        return nullptr;
    T* p = new T[static_cast<std::size_t>(nCount)];
    if (nCount > 0)
        std::memcpy(p, pSource, static_cast<std::size_t>(nCount) * sizeof(T));
    return p;
}

char const* const s_aszBarcodeTypes[COcrBarcode::kTypeCount + 1] = {
    nullptr,         "Code11",      "Code39",          "Code93",         "Code128",    "Codabar",
    "Inter2of5",     "PatchCode",   "EAN8",            "UPCE",           "EAN13",      "UPCA",
    "Plus2",         "Plus5",       "PDF417",          "DataMatrix",     "QRCode",     "Postnet",
    "Planet",        "RM4SCC",      "AustraliaPost",   "IntelligentMail", "Code39Extended", "MicroQRCode",
    "PharmaCode",    "UCC128",      "RSS14",           "RSSLimited",     "RSSExpanded", "Indu2of5",
    "IATA25",        "Matrix25",    "Aztec",           "MaxiCode",       "Code32",
};

} // namespace

// ---------------------------------------------------------------------------
// Dispatch: every class reaches the operation of its own class.

void COcrHeader::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrFooter::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrPageSection::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrArtifact::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrIncutGroup::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrIncut::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrFootnote::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrPicture::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrBarcode::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrTable::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrTableRow::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrTableCell::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrCaption::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrText::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrList::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrListItem::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrParagraph::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrHeading::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrWord::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COcrTextFragment::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }
void COCRResult::Accept(IOcrVisitor& visitor) { visitor.Visit(*this); }

// ---------------------------------------------------------------------------
// Barcodes.

COcrBarcode::~COcrBarcode()
{
    delete[] m_pValue;
}

COcrBarcode::TType COcrBarcode::ParseType(char const* szName)
{
    if (szName == nullptr || *szName == 0)
        return eUnknown;
    for (int32_t i = 1; i <= kTypeCount; ++i) {
        if (std::strcmp(s_aszBarcodeTypes[i], szName) == 0)
            return static_cast<TType>(i);
    }
    return eUnknown;
}

char const* COcrBarcode::TypeToString(TType type)
{
    int32_t const n = static_cast<int32_t>(type);
    return n >= 1 && n <= kTypeCount ? s_aszBarcodeTypes[n] : nullptr;
}

void COcrBarcode::SetValue(unsigned short const* pValue, int64_t nCount)
{
    unsigned short* pNew = nullptr;
    if (pValue != nullptr) {
        if (nCount < 0)
            nCount = TextLength(pValue);
        pNew = new unsigned short[static_cast<std::size_t>(nCount) + 1];
        if (nCount > 0)
            std::memcpy(pNew, pValue, static_cast<std::size_t>(nCount) * sizeof(unsigned short));
        pNew[nCount] = 0;
    }
    delete[] m_pValue;
    m_pValue = pNew;
}

// ---------------------------------------------------------------------------
// Text fragments.

COcrTextFragment::COcrTextFragment() = default;

COcrTextFragment::COcrTextFragment(COcrTextFragment const& other)
    : IOcrElement(), IOcrTextElement(), IOcrParagraphElement(), COcrBlock(other)
{
    m_dFontSize = other.m_dFontSize;
    std::memcpy(m_szFontName, other.m_szFontName, sizeof(m_szFontName));
    m_szFontName[kFontNameSize - 1] = 0;
    m_eFontFamily = other.m_eFontFamily;
    m_eFontStyles = other.m_eFontStyles;
    m_nBaseline = other.m_nBaseline;
    m_nOrientation = other.m_nOrientation;
    std::memcpy(m_szLocale, other.m_szLocale, sizeof(m_szLocale));
    m_szLocale[kLocaleSize - 1] = 0;
    int64_t const n = other.m_nCharCount > 0 ? other.m_nCharCount : 0;
    m_nCharCount = static_cast<int32_t>(n);
    try {
        if (other.m_pText != nullptr) {
            m_pText = CopyArray(other.m_pText, n + 1);
            m_pText[n] = 0;
        }
        m_pLeft = CopyArray(other.m_pLeft, n);
        m_pRight = CopyArray(other.m_pRight, n);
        m_pExtra1 = CopyArray(other.m_pExtra1, n);
        m_pExtra2 = CopyArray(other.m_pExtra2, n);
        m_pExtra3 = CopyArray(other.m_pExtra3, n);
        m_pFlags = CopyArray(other.m_pFlags, n);
    } catch (...) {
        FreeArrays();
        throw;
    }
}

COcrTextFragment::~COcrTextFragment()
{
    FreeArrays();
}

void COcrTextFragment::FreeArrays() noexcept
{
    delete[] m_pText;
    delete[] m_pLeft;
    delete[] m_pRight;
    delete[] m_pExtra1;
    delete[] m_pExtra2;
    delete[] m_pExtra3;
    delete[] m_pFlags;
    m_pText = nullptr;
    m_pLeft = m_pRight = m_pExtra1 = m_pExtra2 = m_pFlags = nullptr;
    m_pExtra3 = nullptr;
}

void COcrTextFragment::SetFontName(unsigned short const* szName, int64_t nCount)
{
    CopyIntoArray(m_szFontName, kFontNameSize, szName, nCount);
}

void COcrTextFragment::SetLocale(unsigned short const* szLocale, int64_t nCount)
{
    CopyIntoArray(m_szLocale, kLocaleSize, szLocale, nCount);
}

void COcrTextFragment::SetText(unsigned short const* pText, int64_t nCount)
{
    unsigned short* pNew = nullptr;
    if (pText != nullptr) {
        if (nCount < 0)
            nCount = TextLength(pText);
        if (nCount > INT32_MAX - 1)
            nCount = INT32_MAX - 1;
        pNew = new unsigned short[static_cast<std::size_t>(nCount) + 1];
        if (nCount > 0)
            std::memcpy(pNew, pText, static_cast<std::size_t>(nCount) * sizeof(unsigned short));
        pNew[nCount] = 0;
    }
    FreeArrays();
    m_pText = pNew;
    m_nCharCount = pNew != nullptr ? static_cast<int32_t>(nCount) : 0;
}

bool COcrTextFragment::AllocatePositions(bool bFlags)
{
    if (m_pText == nullptr)
        return false;
    std::size_t const n = static_cast<std::size_t>(m_nCharCount);
    int32_t* pLeft = new int32_t[n]();
    int32_t* pRight = nullptr;
    int32_t* pFlags = nullptr;
    try {
        pRight = new int32_t[n]();
        if (bFlags)
            pFlags = new int32_t[n]();
    } catch (...) {
        delete[] pLeft;
        delete[] pRight;
        throw;
    }
    delete[] m_pLeft;
    delete[] m_pRight;
    m_pLeft = pLeft;
    m_pRight = pRight;
    if (bFlags) {
        delete[] m_pFlags;
        m_pFlags = pFlags;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The result.

COCRResult::~COCRResult()
{
    Clear();
}

void COCRResult::Clear()
{
    DeleteChildren();
    m_bIsBlank = false;
    m_sPluginName = RUV::CBasicString<unsigned short>();
    m_sPluginVersion = RUV::CBasicString<unsigned short>();
    m_sEngineVersion = RUV::CBasicString<unsigned short>();
}

} // namespace TIFF
