// [/Indexed base hival lookup] and [/Pattern underlying]: spaces that stand on another
// space. The Indexed table is built once, at most 256 entries of the base's components.
#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>

#include <duzuru/core/ruvlog.h>

#include <cstring>

namespace PDF {

// ---------------------------------------------------------------------------------------
// Indexed

CIndexedColorSpace::CIndexedColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject)
{
    CObjectPtr const pBaseObject = pObject->GetAt(1);
    // An array that names itself as its base gets no base. Longer loops are stopped inside Create,
    // which then returns null, so m_pBase may stay null and later code has to test it.
    if (RUV::IsObjectAddress(pBaseObject.get()) && !IsSameObject(pBaseObject, pObject))
        m_pBase = Create(pDocument, pBaseObject);

    CObjectPtr const pHival = pObject->GetAt(2);
    if (RUV::IsObjectAddress(pHival.get())) {
        // An index is one byte: a larger hival names entries no sample can select, and
        // the table is never larger than 256 entries.
        double const d = pHival->GetRealValue();
        // The range is tested on the real value before the integer is read, so a huge number
        // cannot overflow the conversion. 300 becomes 255, 15 stays 15 and -5 becomes -1, which
        // stands for a table with no entries.
        m_iHival = d >= 255.0 ? 255 : d < 0.0 ? -1 : pHival->GetIntegerValue();
        if (m_iHival < -1)
            m_iHival = -1;
    }

    int const n = m_pBase ? m_pBase->GetComponentsPerPixel() : 0;
    // An entry holds one byte per base component. A missing base, or one with more components than
    // a colour can hold, gives entry size 0 and with it an empty table.
    m_nEntrySize = n >= 0 && n <= CColor::c_nMaxComponents ? n : 0;
    // A hival of 15 over a three-component base needs 3 * 16 = 48 bytes; a hival of -1 needs none.
    size_t const nTable = m_iHival >= 0 ? static_cast<size_t>(m_nEntrySize) * static_cast<size_t>(m_iHival + 1) : 0;
    // At least one byte is allocated, so the pointer is never null and may be passed around even
    // for an empty table. The trailing parentheses zero the memory, which gives entries that a
    // short lookup does not reach the value 0.
    m_pLookup = new unsigned char[nTable ? nTable : 1]();
    m_nLookup = nTable;

    CObjectPtr const pLookup = pObject->GetAt(3);
    if (pLookup->IsString()) {
        CString const& bytes = pLookup->GetStringValue();
        size_t const nLength = static_cast<size_t>(bytes.GetLength() > 0 ? bytes.GetLength() : 0);
        // The shorter of the two lengths is copied: surplus lookup bytes are ignored and missing
        // ones stay zero.
        if (nTable && nLength && bytes.GetData())
            std::memcpy(m_pLookup, bytes.GetData(), nLength < nTable ? nLength : nTable);
    } else if (pLookup->IsStream()) {
        CByteStreamPtr const pData = pLookup->GetDecodedStream();
        if (pData.IsValid()) {
            // Bytes the stream does not deliver stay zero.
            uint64_t nRead = 0;
            // One read may deliver less than was asked for, so reading goes on until the table is
            // full or a read yields nothing.
            while (nRead < nTable) {
                uint64_t const n = pData->Read(m_pLookup + nRead, nTable - nRead);
                if (n == 0)
                    break;
                nRead += n;
            }
        } else {
            // Without decoded data the table becomes a ramp: each component of entry i is i, so
            // entry 5 over a three-component base is 5, 5, 5.
            for (int i = 0; i <= m_iHival; ++i)
                std::memset(m_pLookup + static_cast<size_t>(i) * m_nEntrySize, i & 0xFF, m_nEntrySize);
            RUV_LOG_ERROR("Invalid lookup table");
        }
    } else {
        // Only the length that OnGetLookup reports drops to zero. The zeroed table stays allocated
        // at its full size, so Entry can still point into it.
        m_nLookup = 0;
        RUV_LOG_ERROR("Missing lookup table");
    }

    // The single component is a byte index, so its range is 0 to 255 however small hival is.
    double const range[2] = {0.0, 255.0};
    m_aRange.clear();
    m_aRange.append(range, 2);
}

CIndexedColorSpace::~CIndexedColorSpace()
{
    delete[] m_pLookup;
}

// Replaces the base and writes it into element 1 of the definition as well. The table and its
// entry size are left as built, so a new base with another component count makes Components return
// -1 and the conversions fail.
void CIndexedColorSpace::SetBase(PDF::CColorSpace* pBase)
{
    m_pBase = pBase;
    CObjectPtr const& pObject = GetObject();
    if (pObject->IsArray())
        pObject->SetAt(1, pBase ? pBase->GetObject() : CObjectPtr());
}

// Entry size if the table still fits the base, otherwise -1. Conversions ask this before they hand
// table bytes to the base, because a table of 3-byte entries read by a four-component base would
// run across entries and past the end.
int CIndexedColorSpace::Components() const
{
    return m_pBase && m_pBase->GetComponentsPerPixel() == m_nEntrySize ? m_nEntrySize : -1;
}

// Clamps instead of failing: with hival 15 and 3-byte entries, index 200 gives entry 15 at offset
// 45. Null comes back only when the table has no entries. The pointer leads into the table and
// must not be freed.
unsigned char const* CIndexedColorSpace::Entry(int nIndex) const noexcept
{
    if (m_iHival < 0)
        return nullptr;
    if (nIndex > m_iHival)
        nIndex = m_iHival;
    if (nIndex < 0)
        nIndex = 0;
    return m_pLookup + static_cast<size_t>(nIndex) * static_cast<size_t>(m_nEntrySize);
}

bool CIndexedColorSpace::EntryColor(DOC::CColor const& color, DOC::CColor& base) const
{
    if (Components() < 0)
        return false;
    // The index is the component rounded half up; below 1 (and NaN) it is entry 0.
    double const v = color.m_aComponents[0] + 0.5;
    // 6.4 becomes 6.9 and selects entry 6, while 6.5 becomes 7.0 and selects entry 7. Comparing
    // with hival before the cast keeps values too large for an int away from it.
    int nIndex = 0;
    if (v >= 1.0)
        nIndex = v >= static_cast<double>(m_iHival) ? m_iHival : static_cast<int>(v);
    unsigned char const* pEntry = Entry(nIndex);
    return pEntry && m_pBase->Decode(pEntry, base);
}

// Replaces each index by its table entry, so the base can convert the whole row in one call. The
// result belongs to this object and lasts only until the next Expand, which writes to the same row
// buffer; two conversions must therefore not use one space at the same time.
unsigned char const* CIndexedColorSpace::Expand(unsigned char const* pSource, int nCount) const
{
    int const n = Components();
    if (n < 0 || m_iHival < 0 || nCount < 1)
        return nullptr;
    size_t const nEntry = static_cast<size_t>(n);
    unsigned char* const pRow = m_rowBuffer.Get(nEntry * static_cast<size_t>(nCount));
    // The buffer is null only for a request of zero bytes, which happens when the base has no
    // components. The table address then serves as a non-null result from which nothing is to be
    // read.
    if (!pRow)
        return reinterpret_cast<unsigned char const*>(m_pLookup);
    for (int i = 0; i < nCount; ++i)
        std::memcpy(pRow + nEntry * static_cast<size_t>(i), Entry(pSource[i]), nEntry);
    return pRow;
}

DOC::CColorSpace::TType CIndexedColorSpace::OnGetType() const
{
    return eIndexed;
}

char const* CIndexedColorSpace::OnGetName() const
{
    return "Indexed";
}

int CIndexedColorSpace::OnGetComponentsPerPixel() const
{
    return 1;
}

char const* CIndexedColorSpace::OnGetColorantName(int nIndex) const
{
    return nIndex == 0 ? "Index" : nullptr;
}

// The byte is kept as a plain index and not scaled to 0..1, which is what the range 0..255 and the
// rounding in EntryColor expect.
bool CIndexedColorSpace::OnDecode(unsigned char const* pPixel, DOC::CColor& color) const
{
    color.m_aComponents[0] = pPixel[0];
    color.m_nCount = 1;
    return true;
}

bool CIndexedColorSpace::OnIsMonochrome() const
{
    if (!m_pBase)
        return false;
    // Two entries count as monochrome whatever colours they hold.
    if (m_iHival == 1)
        return true;
    char const* szBase = m_pBase->GetName();
    // Only a DeviceRGB table is inspected entry by entry; for another base its own answer is
    // taken.
    if (!szBase || std::strcmp(szBase, "DeviceRGB") != 0 || m_nEntrySize != 3)
        return m_pBase->IsMonochrome();
    for (int i = 0; i <= m_iHival; ++i) {
        unsigned char const* p = m_pLookup + 3 * static_cast<size_t>(i);
        if (p[0] != p[1] || p[0] != p[2])
            return false;
    }
    return true;
}

bool CIndexedColorSpace::OnIsColor() const
{
    if (!m_pBase)
        return false;
    char const* szBase = m_pBase->GetName();
    if (szBase && std::strcmp(szBase, "DeviceRGB") == 0 && m_nEntrySize == 3) {
        // One entry with unequal components is enough to make the space a colour space: 10, 10, 10
        // is grey, 10, 10, 11 is not.
        for (int i = 0; i <= m_iHival; ++i) {
            unsigned char const* p = m_pLookup + 3 * static_cast<size_t>(i);
            if (p[1] != p[0] || p[2] != p[0])
                return true;
        }
        return false;
    }
    return m_iHival == 1 ? false : m_pBase->IsColor();
}

// The slice refers to this object's table and must not outlive it. It is empty when the lookup was
// missing, even though a table exists.
RUV::CSlice<unsigned char const> CIndexedColorSpace::OnGetLookup()
{
    return RUV::CSlice<unsigned char const>(m_pLookup, m_nLookup);
}

RUV::CObjectPtr<DOC::IColorSpace> CIndexedColorSpace::OnGetBaseSpace() const
{
    return RUV::CObjectPtr<DOC::IColorSpace>(static_cast<DOC::CColorSpace*>(m_pBase));
}

bool CIndexedColorSpace::OnColorToAlternate(unsigned char const* pSource, unsigned char* pDestination,
                                            int nCount) const
{
    int const n = Components();
    if (n < 0 || m_iHival < 0)
        return false;
    size_t const nEntry = static_cast<size_t>(n);
    // Entries go straight to the caller's buffer, which needs nCount times the entry size in
    // bytes. Indexes 0 and 2 over a three-component base put entry 0 in bytes 0..2 and entry 2 in
    // bytes 3..5.
    for (int i = 0; i < nCount; ++i)
        std::memcpy(pDestination + nEntry * static_cast<size_t>(i), Entry(pSource[i]), nEntry);
    return true;
}

bool CIndexedColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    DOC::CColor base;
    return EntryColor(color, base) && m_pBase->ColorToRGB(base, pRGB);
}

bool CIndexedColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                    DOC::CCMS::TColorFormat iFormat) const
{
    // An empty row succeeds if there is a base; a negative count fails.
    if (nCount < 1)
        return nCount == 0 && m_pBase;
    unsigned char const* pRow = Expand(pSource, nCount);
    return pRow && m_pBase->ColorToRGB(pRow, pDestination, nCount, iFormat);
}

bool CIndexedColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    DOC::CColor base;
    return EntryColor(color, base) && m_pBase->ColorToCMYK(base, pCMYK);
}

bool CIndexedColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (Components() < 0 || m_iHival < 0)
        return false;
    // Each pixel is converted directly from its table entry, without the row buffer, into 4 output
    // bytes. A failure ends the loop and leaves the pixels before it written.
    for (int i = 0; i < nCount; ++i)
        if (!m_pBase->ColorToCMYK(Entry(pSource[i]), pDestination + 4 * static_cast<size_t>(i), 1))
            return false;
    return true;
}

bool CIndexedColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    DOC::CColor base;
    return EntryColor(color, base) && m_pBase->ColorToGray(base, dGray);
}

bool CIndexedColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    if (Components() < 0 || m_iHival < 0)
        return false;
    for (int i = 0; i < nCount; ++i)
        if (!m_pBase->ColorToGray(Entry(pSource[i]), pDestination + i, 1))
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// Pattern

CPatternColorSpace::CPatternColorSpace(CDocument* pDocument, CObjectPtr const& pObject)
    : DOC::CColorSpace(ModuleOf(pDocument)), PDF::CColorSpace(pDocument, pObject)
{
    if (!RUV::IsObjectAddress(pObject.get())) {
        // With no definition given, the object becomes the name /Pattern, so GetObject has
        // something to return. The cast selects the object pointer among the base classes as the
        // target of the assignment.
        static_cast<CObjectPtr&>(*this) = new CNameObject("Pattern");
        return;
    }
    // Only the array form can name an underlying space; the plain name leaves m_pBase null, and so
    // does an array that names itself.
    if (pObject->IsArray()) {
        CObjectPtr const pBase = pObject->GetAt(1);
        if (RUV::IsObjectAddress(pBase.get()) && !IsSameObject(pBase, pObject))
            m_pBase = Create(pDocument, pBase);
    }
}

DOC::CColorSpace::TType CPatternColorSpace::OnGetType() const
{
    return ePattern;
}

char const* CPatternColorSpace::OnGetName() const
{
    return "Pattern";
}

int CPatternColorSpace::OnGetComponentsPerPixel() const
{
    // The components are those of the underlying space, so a pattern space without one has 0.
    return m_pBase ? m_pBase->GetComponentsPerPixel() : 0;
}

char const* CPatternColorSpace::OnGetColorantName(int nIndex) const
{
    return m_pBase ? m_pBase->GetColorantName(nIndex) : nullptr;
}

bool CPatternColorSpace::OnIsMonochrome() const
{
    return m_pBase && m_pBase->IsMonochrome();
}

bool CPatternColorSpace::OnIsColor() const
{
    return m_pBase && m_pBase->IsColor();
}

// The colour is taken as one of the underlying space and passed on unchanged. Without that space
// there is nothing to convert, and this conversion fails like the others below.
bool CPatternColorSpace::OnColorToRGB(DOC::CColor const& color, double* pRGB) const
{
    return m_pBase && m_pBase->ColorToRGB(color, pRGB);
}

bool CPatternColorSpace::OnColorToCMYK(DOC::CColor const& color, double* pCMYK) const
{
    return m_pBase && m_pBase->ColorToCMYK(color, pCMYK);
}

bool CPatternColorSpace::OnColorToGray(DOC::CColor const& color, double& dGray) const
{
    return m_pBase && m_pBase->ColorToGray(color, dGray);
}

bool CPatternColorSpace::OnRowToRGB(unsigned char const* pSource, unsigned char* pDestination, int nCount,
                                    DOC::CCMS::TColorFormat iFormat) const
{
    return m_pBase && m_pBase->ColorToRGB(pSource, pDestination, nCount, iFormat);
}

bool CPatternColorSpace::OnRowToCMYK(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    return m_pBase && m_pBase->ColorToCMYK(pSource, pDestination, nCount);
}

bool CPatternColorSpace::OnRowToGray(unsigned char const* pSource, unsigned char* pDestination, int nCount) const
{
    return m_pBase && m_pBase->ColorToGray(pSource, pDestination, nCount);
}

} // namespace PDF
