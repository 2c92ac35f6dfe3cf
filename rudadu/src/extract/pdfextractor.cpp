#include <rudadu/extract/pdfextractor.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/document/pdfoutline.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvlog.h>

#include <algorithm>
#include <cstring>

namespace PDF {

namespace {

// Lower entries of the label tree tried for a page whose entry is no dictionary.
constexpr int c_nMaxLabelFallbacks = 1000;

long long ObjectKey(CObjectPtr const& pObject)
{
    int const nNumber = pObject->GetObjNumber();
    return nNumber > 0 ? (static_cast<long long>(nNumber) << 16) ^ (pObject->GetGenNumber() & 0xFFFF) : 0;
}

// An indirect object being visited: met again below itself it is skipped, so that
// resources leading back to themselves end. Kept loaded for the visit.
class CVisit {
public:
    CVisit(std::unordered_set<long long>& active, CObjectPtr const& pObject)
        : m_active(active), m_nKey(ObjectKey(pObject)), m_lock(pObject, false)
    {
        m_bEntered = m_nKey == 0 || m_active.insert(m_nKey).second;
        m_bOwn = m_nKey != 0 && m_bEntered;
    }
    ~CVisit()
    {
        if (m_bOwn)
            m_active.erase(m_nKey);
    }
    CVisit(CVisit const&) = delete;
    CVisit& operator=(CVisit const&) = delete;

    explicit operator bool() const noexcept { return m_bEntered; }

private:
    std::unordered_set<long long>& m_active;
    long long const m_nKey;
    CObjectLockGuard m_lock;
    bool m_bEntered = false;
    bool m_bOwn = false;
};

bool IsDictionaryLike(CObjectPtr const& pObject)
{
    return RUV::IsObjectAddress(pObject.get()) && (pObject->IsDictionary() || pObject->IsStream());
}

// Appends the unit n times, at most up to the label's limit; false when cut.
bool AppendRepeated(std::basic_string<unsigned short>& text, size_t nLimit, unsigned short unit, long long nTimes)
{
    size_t const nRoom = text.size() < nLimit ? nLimit - text.size() : 0;
    size_t const nCount = nTimes < 0 ? 0 : static_cast<size_t>(std::min<long long>(nTimes, static_cast<long long>(nRoom)));
    text.append(nCount, unit);
    return nTimes <= static_cast<long long>(nRoom);
}

bool AppendAscii(std::basic_string<unsigned short>& text, size_t nLimit, char const* sz)
{
    for (; *sz; ++sz) {
        if (text.size() >= nLimit)
            return false;
        text.push_back(static_cast<unsigned char>(*sz));
    }
    return true;
}

// One decimal place of a Roman numeral: 9, 5 to 8, 4 or 0 to 3 of the unit.
bool AppendRomanDigit(std::basic_string<unsigned short>& text, size_t nLimit, int nDigit, char one, char five,
                      char ten)
{
    char buffer[8] = {};
    int n = 0;
    if (nDigit == 9) {
        buffer[n++] = one;
        buffer[n++] = ten;
    } else if (nDigit >= 5) {
        buffer[n++] = five;
        for (int i = 5; i < nDigit; ++i)
            buffer[n++] = one;
    } else if (nDigit == 4) {
        buffer[n++] = one;
        buffer[n++] = five;
    } else {
        for (int i = 0; i < nDigit; ++i)
            buffer[n++] = one;
    }
    return AppendAscii(text, nLimit, buffer);
}

// The number of a label in its style; false when it was cut at the limit.
bool AppendLabelNumber(std::basic_string<unsigned short>& text, size_t nLimit, char const* szStyle, long long nValue)
{
    if (!std::strcmp(szStyle, "D"))
        return AppendAscii(text, nLimit, std::to_string(nValue).c_str());
    bool const bUpper = szStyle[0] >= 'A' && szStyle[0] <= 'Z';
    if (!std::strcmp(szStyle, "R") || !std::strcmp(szStyle, "r")) {
        // Values below 1 have no numeral: the prefix stands alone.
        if (nValue < 1)
            return true;
        auto const c = [bUpper](char ch) { return bUpper ? ch : static_cast<char>(ch - 'A' + 'a'); };
        if (!AppendRepeated(text, nLimit, static_cast<unsigned char>(c('M')), nValue / 1000))
            return false;
        int const nRest = static_cast<int>(nValue % 1000);
        return AppendRomanDigit(text, nLimit, nRest / 100, c('C'), c('D'), c('M')) &&
               AppendRomanDigit(text, nLimit, nRest / 10 % 10, c('X'), c('L'), c('C')) &&
               AppendRomanDigit(text, nLimit, nRest % 10, c('I'), c('V'), c('X'));
    }
    if (!std::strcmp(szStyle, "A") || !std::strcmp(szStyle, "a")) {
        if (nValue < 1)
            return true;
        long long const n = nValue - 1;
        auto const letter = static_cast<unsigned short>((bUpper ? 'A' : 'a') + n % 26);
        return AppendRepeated(text, nLimit, letter, n / 26 + 1);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------
// The extractor

CExtractor::CExtractor() = default;

CExtractor::~CExtractor()
{
    if (m_pDocument)
        m_pDocument->RemoveListener(this);
    Initialize();
}

void CExtractor::Initialize()
{
    m_outlineStack.clear();
    m_pCurrentImage.reset();
    m_images.clear();
    m_forms.clear();
    m_seen.clear();
    m_active.clear();
    m_fonts.clear();
    m_colorSpaces.clear();
    m_bTraversed = false;
    m_nFontIndex = m_nImageIndex = m_nFormIndex = m_nColorSpaceIndex = m_nEmbeddedFileIndex = 0;
    m_nResourceDepth = 0;
    m_nResourceVisits = 0;
}

void CExtractor::OnSetDocument(CDocument* pDocument)
{
    if (m_pDocument && m_pDocument != pDocument)
        m_pDocument->RemoveListener(this);
    Initialize();
    CDocumentTraverser::OnSetDocument(pDocument);
    if (pDocument)
        pDocument->AddListener(this);
}

void CExtractor::CDocumentEvent_OnClose(CDocument* pDocument)
{
    // The extractor stays registered: the document's close walks its listeners by
    // index, and one leaving in the middle would make it skip the next. A closed document
    // answers nothing here (IsOpen), and it detaches its listeners when it goes.
    if (pDocument == m_pDocument)
        Initialize();
}

void CExtractor::OnRemoveFromCaller(RUV::CEventCallerBase* pCaller)
{
    if (m_pDocument && static_cast<RUV::CEventCallerBase*>(m_pDocument) == pCaller) {
        Initialize();
        m_pDocument = nullptr;
    }
}

bool CExtractor::IsBound() const
{
    return m_pDocument && m_pDocument->IsOpen();
}

void CExtractor::Traverse()
{
    if (m_bTraversed || !IsBound())
        return;
    m_bTraversed = true;
    m_nResourceDepth = 0;
    m_nResourceVisits = 0;
    m_active.clear();
    CDocumentTraverser::Traverse();
}

bool CExtractor::OnResources(CObjectPtr const& pResources)
{
    if (!RUV::IsObjectAddress(pResources.get()) || !pResources->IsDictionary())
        return true;
    if (m_nResourceDepth >= c_nMaxResourceDepth) {
        RUV_LOG_ERROR("Resources nested deeper than {:d} levels are not listed.", c_nMaxResourceDepth);
        return true;
    }
    CVisit const visit(m_active, pResources);
    if (!visit)
        return true;
    ++m_nResourceDepth;
    struct SDepth {
        int& n;
        ~SDepth() { --n; }
    } const depth{m_nResourceDepth};

    // Every resource counts against the walk's budget, so that resources shared in many
    // places (or leading back to their own category dictionaries) cannot run away.
    auto const budget = [this] {
        if (m_nResourceVisits == c_nMaxResourceVisits)
            RUV_LOG_ERROR("More than {:d} resources met; the rest are not listed.", c_nMaxResourceVisits);
        return ++m_nResourceVisits <= c_nMaxResourceVisits;
    };
    auto const each = [&](char const* szCategory, auto const& visitOne) {
        CObjectPtr const pCategory = pResources->GetEntry(szCategory);
        if (!RUV::IsObjectAddress(pCategory.get()) || !pCategory->IsDictionary())
            return;
        CVisit const category(m_active, pCategory);
        if (!category)
            return;
        for (int i = pCategory->GetBegin(); i != pCategory->GetEnd(); i = pCategory->GetNext(i)) {
            if (!budget())
                return;
            CObjectPtr const pValue = pCategory->GetValue(i);
            if (RUV::IsObjectAddress(pValue.get()))
                visitOne(pValue);
        }
    };

    each("Font", [this](CObjectPtr const& pFont) { OnFont(pFont); });
    each("ColorSpace", [this](CObjectPtr const& pSpace) { OnColorSpace(pSpace); });
    each("XObject", [this](CObjectPtr const& pXObject) {
        if (!pXObject->IsStream())
            return;
        CVisit const visit(m_active, pXObject);
        if (!visit)
            return;
        CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
        if (pSubtype->NameIs("Image"))
            OnImageXObject(pXObject);
        else if (pSubtype->NameIs("Form"))
            OnFormXObject(pXObject);
    });
    each("Pattern", [this](CObjectPtr const& pPattern) {
        if (!IsDictionaryLike(pPattern))
            return;
        CVisit const visit(m_active, pPattern);
        if (!visit)
            return;
        CObjectPtr const pType = pPattern->GetEntry("PatternType");
        long long const nType = pType->IsNumber() ? pType->GetIntegerValue() : 0;
        if (nType == 1)
            OnResources(pPattern->GetEntry("Resources"));
        else if (nType == 2)
            OnShading(pPattern->GetEntry("Shading"));
    });
    // Shadings painted with "sh" carry colour spaces of their own.
    each("Shading", [this](CObjectPtr const& pShading) { OnShading(pShading); });
    return true;
}

bool CExtractor::OnFont(CObjectPtr const& pFont)
{
    if (!m_pDocument || !IsDictionaryLike(pFont))
        return true;
    CFont* const pObject = CFont::Create(m_pDocument, pFont);
    if (pObject && !pObject->IsDescendant() && std::find(m_fonts.begin(), m_fonts.end(), pObject) == m_fonts.end())
        m_fonts.push_back(pObject);
    if (pFont->GetEntry("Subtype")->NameIs("Type3")) {
        CVisit const visit(m_active, pFont);
        if (visit)
            OnResources(pFont->GetEntry("Resources"));
    }
    return true;
}

void CExtractor::OnColorSpace(CObjectPtr const& pColorSpace)
{
    if (!m_pDocument || !RUV::IsObjectAddress(pColorSpace.get()))
        return;
    CColorSpace* const pSpace = CColorSpace::Create(m_pDocument, pColorSpace);
    if (pSpace && std::find(m_colorSpaces.begin(), m_colorSpaces.end(), pSpace) == m_colorSpaces.end())
        m_colorSpaces.push_back(pSpace);
}

bool CExtractor::OnShading(CObjectPtr const& pShading)
{
    if (IsDictionaryLike(pShading))
        OnColorSpace(pShading->GetEntry("ColorSpace"));
    return true;
}

void CExtractor::OnGroup(CObjectPtr const& pGroup)
{
    if (IsDictionaryLike(pGroup) && pGroup->GetEntry("S")->NameIs("Transparency"))
        OnColorSpace(pGroup->GetEntry("CS"));
}

bool CExtractor::MarkSeen(CObjectPtr const& pObject, std::vector<std::pair<int, int>>& list)
{
    long long const nKey = ObjectKey(pObject);
    if (nKey == 0)
        return false;
    if (!m_seen.insert(nKey).second)
        return true;
    list.emplace_back(pObject->GetObjNumber(), pObject->GetGenNumber());
    return false;
}

bool CExtractor::OnImageXObject(CObjectPtr const& pImage)
{
    if (MarkSeen(pImage, m_images) && m_bSkipSeenObjects)
        return true;
    CObjectPtr pSpace = pImage->GetEntry("ColorSpace");
    if (!RUV::IsObjectAddress(pSpace.get()))
        pSpace = pImage->GetEntry("CS");
    OnColorSpace(pSpace);
    return true;
}

bool CExtractor::OnFormXObject(CObjectPtr const& pForm)
{
    if (MarkSeen(pForm, m_forms) && m_bSkipSeenObjects)
        return true;
    OnResources(pForm->GetEntry("Resources"));
    OnGroup(pForm->GetEntry("Group"));
    return true;
}

// ---------------------------------------------------------------------------------------
// Resource lists

CImage* CExtractor::ImageAt(int nIndex)
{
    m_pCurrentImage.reset();
    if (!IsBound() || nIndex < 0 || nIndex >= static_cast<int>(m_images.size()))
        return nullptr;
    auto const& [nNumber, nGeneration] = m_images[static_cast<size_t>(nIndex)];
    m_pCurrentImage = std::make_unique<CImage>(m_pDocument->GetFile()->GetObject(nNumber, nGeneration));
    return m_pCurrentImage.get();
}

CObjectPtr CExtractor::FormAt(int nIndex)
{
    if (!IsBound() || nIndex < 0 || nIndex >= static_cast<int>(m_forms.size()))
        return CObjectPtr();
    auto const& [nNumber, nGeneration] = m_forms[static_cast<size_t>(nIndex)];
    return m_pDocument->GetFile()->GetObject(nNumber, nGeneration);
}

CImage* CExtractor::GetFirstImageResource()
{
    if (!IsBound())
        return nullptr;
    Traverse();
    m_nImageIndex = 0;
    return GetNextImageResource();
}

CImage* CExtractor::GetNextImageResource()
{
    return ImageAt(m_nImageIndex++);
}

CObjectPtr CExtractor::GetFirstFormResource()
{
    if (!IsBound())
        return CObjectPtr();
    Traverse();
    m_nFormIndex = 0;
    return GetNextFormResource();
}

CObjectPtr CExtractor::GetNextFormResource()
{
    return FormAt(m_nFormIndex++);
}

CFont* CExtractor::GetFirstFontResource()
{
    if (!IsBound())
        return nullptr;
    Traverse();
    m_nFontIndex = 0;
    return GetNextFontResource();
}

CFont* CExtractor::GetNextFontResource()
{
    if (!IsBound() || m_nFontIndex < 0 || m_nFontIndex >= static_cast<int>(m_fonts.size()))
        return nullptr;
    return m_fonts[static_cast<size_t>(m_nFontIndex++)];
}

CColorSpace* CExtractor::GetFirstColorSpaceResource()
{
    if (!IsBound())
        return nullptr;
    Traverse();
    m_nColorSpaceIndex = 0;
    return GetNextColorSpaceResource();
}

CColorSpace* CExtractor::GetNextColorSpaceResource()
{
    if (!IsBound() || m_nColorSpaceIndex < 0 || m_nColorSpaceIndex >= static_cast<int>(m_colorSpaces.size()))
        return nullptr;
    return m_colorSpaces[static_cast<size_t>(m_nColorSpaceIndex++)];
}

// ---------------------------------------------------------------------------------------
// Outline items

COutlineItem* CExtractor::GetFirstOutlineItem()
{
    m_outlineStack.clear();
    if (!IsBound())
        return nullptr;
    COutline* const pRoot = m_pDocument->GetOutlines();
    COutlineItem* const pFirst = pRoot ? pRoot->GetFirst() : nullptr;
    if (pFirst)
        m_outlineStack.push_back(pFirst);
    return pFirst;
}

COutlineItem* CExtractor::GetNextOutlineItem(int nMaxLevel, bool bOpenOnly)
{
    if (m_outlineStack.empty() || !IsBound())
        return nullptr;
    COutlineItem* const pCurrent = m_outlineStack.back();
    if (GetCurrentOutlineLevel() < nMaxLevel && (!bOpenOnly || pCurrent->IsOpen())) {
        if (COutlineItem* const pChild = pCurrent->GetFirst()) {
            m_outlineStack.push_back(pChild);
            return pChild;
        }
    }
    while (!m_outlineStack.empty()) {
        if (COutlineItem* const pNext = m_outlineStack.back()->GetNext()) {
            m_outlineStack.back() = pNext;
            return pNext;
        }
        m_outlineStack.pop_back();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------
// Embedded files

CObjectPtr CExtractor::GetFirstEmbeddedFile()
{
    if (!IsBound())
        return CObjectPtr();
    m_nEmbeddedFileIndex = 0;
    return GetNextEmbeddedFile();
}

CObjectPtr CExtractor::GetNextEmbeddedFile()
{
    if (!IsBound() || m_nEmbeddedFileIndex < 0 || m_nEmbeddedFileIndex >= m_pDocument->GetEmbeddedFilesCount())
        return CObjectPtr();
    return m_pDocument->GetEmbeddedFileNo(m_nEmbeddedFileIndex++);
}

// ---------------------------------------------------------------------------------------
// Page labels

unsigned short const* CExtractor::GetPageLabel(int nPage)
{
    if (!IsBound())
        return nullptr;
    m_label.clear();

    CObjectPtr pLabel;
    long long nRangeStart = 0;
    CObjectPtr const pRoot = m_pDocument->GetCatalog()->GetEntry("PageLabels");
    if (IsDictionaryLike(pRoot)) {
        CNumberTree const tree(pRoot);
        long long nKey = static_cast<long long>(nPage) - 1;
        // The range holding the page; an entry that is no dictionary gives way to the
        // next lower one. Keys strictly fall, so a hostile tree ends.
        for (int nTries = 0; nKey >= 0 && nTries < c_nMaxLabelFallbacks; ++nTries) {
            int nFound = -1;
            CObjectPtr const pValue = tree.Lookup(static_cast<int>(nKey), nFound);
            if (!RUV::IsObjectAddress(pValue.get()) || nFound > nKey)
                break;
            if (pValue->IsDictionary()) {
                pLabel = pValue;
                nRangeStart = nFound;
                break;
            }
            nKey = static_cast<long long>(nFound) - 1;
        }
    }

    char const* szStyle = nullptr;
    long long nStart = 1;
    if (RUV::IsObjectAddress(pLabel.get())) {
        szStyle = pLabel->GetEntry("S")->GetName();
        CObjectPtr const pPrefix = pLabel->GetEntry("P");
        if (RUV::IsObjectAddress(pPrefix.get()) && pPrefix->IsString()) {
            CTextString const prefix(pPrefix->GetStringValue());
            if (unsigned short const* sz = prefix.GetUnicode())
                for (; *sz; ++sz)
                    m_label.push_back(*sz);
        }
        CObjectPtr const pStart = pLabel->GetEntry("St");
        if (RUV::IsObjectAddress(pStart.get()) && pStart->IsNumber())
            nStart = pStart->GetIntegerValue();
    }
    if (szStyle) {
        long long const nValue = static_cast<long long>(nPage) - 1 - nRangeStart + nStart;
        size_t const nLimit = m_label.size() + c_nMaxLabelNumber;
        if (!AppendLabelNumber(m_label, nLimit, szStyle, nValue))
            RUV_LOG_ERROR("The label of page {:d} has more than {:d} characters; it is cut there.", nPage,
                          c_nMaxLabelNumber);
    }
    return m_label.c_str();
}

// ---------------------------------------------------------------------------------------
// The page extractor

CPageExtractor::CPageExtractor(CObjectPtr const& pPage) : CPage(pPage) {}

CPageExtractor::~CPageExtractor()
{
    m_pCurrentAnnotation = nullptr;
}

CAnnotation* CPageExtractor::GetFirstAnnotation()
{
    m_nAnnotIndex = 0;
    return GetNextAnnotation();
}

CAnnotation* CPageExtractor::GetNextAnnotation()
{
    int const nCount = GetAnnotCount();
    while (m_nAnnotIndex >= 0 && m_nAnnotIndex < nCount) {
        if (CAnnotation* const pAnnotation = GetAnnot(m_nAnnotIndex++)) {
            m_pCurrentAnnotation = pAnnotation;
            return pAnnotation;
        }
    }
    m_pCurrentAnnotation = nullptr;
    return nullptr;
}

} // namespace PDF
