// INI files: the line reader over a text input stream and the UTF-8 writer.
#include <duzuru/system/ruvinifile.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstdlib>
#include <cstring>

namespace RUV {

namespace {

using u16 = unsigned short;

// The first position that holds no character with a code from 1 to 32.
u16 const* stripLeadingWhitespace(u16 const* p) noexcept
{
    // The lower bound of 1 makes the loop stop at the terminating zero, so no length is needed.
    while (*p >= 1 && *p <= 32)
        ++p;
    return p;
}

// Steps back from pEnd over characters with codes up to 32, not before pStart.
u16 const* stripTrailingWhitespace(u16 const* pStart, u16 const* pEnd) noexcept
{
    // The position test comes first, so the unit before pStart is never read, even for an empty
    // range.
    while (pEnd > pStart && pEnd[-1] <= 32)
        --pEnd;
    return pEnd;
}

// Returns a zero-terminated copy from malloc; the caller owns it and must release it with
// std::free, not delete.
u16* CopyUnits(u16 const* p, uint64_t n)
{
    // Without this test n = 2^63 - 1 would make (n + 1) * 2 wrap to 0, and the copy would run past
    // a tiny block.
    if (n >= UINT64_MAX / sizeof(u16))
        ThrowMemoryAllocateError();
    auto* pCopy = static_cast<u16*>(std::malloc((n + 1) * sizeof(u16)));
    if (!pCopy)
        ThrowMemoryAllocateError();
    // With n == 0 the pointer p may be null, as it is when AddEntry gets no value.
    if (n)
        std::memcpy(pCopy, p, n * sizeof(u16));
    pCopy[n] = 0;
    return pCopy;
}

CIniFile::CSection* AsSection(IObject* p) noexcept
{
    return IsObjectAddress(p) ? dynamic_cast<CIniFile::CSection*>(p) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// CSection

CIniFile::CSection::~CSection()
{
    // The map holds plain pointers to blocks made by CopyUnits, so the section has to free each
    // one itself.
    for (int i = m_entries.GetBegin(); i != m_entries.GetEnd(); i = m_entries.GetNext(i))
        std::free(m_entries.GetValue(i));
}

bool CIniFile::CSection::OnIsValid() const
{
    return true;
}

unsigned short const* CIniFile::CSection::GetValue(unsigned short const* szKey) const
{
    if (!IsObjectAddress(this) || !szKey)
        return nullptr;
    // The text still belongs to the section: the pointer is good only until the key is replaced or
    // deleted or the section goes away.
    return m_entries.GetEntry(szKey);
}

// Only the words TRUE and FALSE count, in any letter case; any other text, such as "1" or "yes",
// gives bDefault just as a missing key does.
bool CIniFile::CSection::GetBoolValue(unsigned short const* szKey, bool bDefault) const
{
    static constexpr u16 kTrue[] = {'T', 'R', 'U', 'E', 0};
    static constexpr u16 kFalse[] = {'F', 'A', 'L', 'S', 'E', 0};
    u16 const* szValue = GetValue(szKey);
    if (!szValue)
        return bDefault;
    if (ruv_wcsicmp(szValue, kTrue) == 0)
        return true;
    if (ruv_wcsicmp(szValue, kFalse) == 0)
        return false;
    return bDefault;
}

int CIniFile::CSection::GetIntValue(unsigned short const* szKey, int nDefault) const
{
    u16 const* szValue = GetValue(szKey);
    // nDefault stands in for a missing key only; text that is present goes to ruv_wtol whatever it
    // holds.
    return szValue ? static_cast<int>(ruv_wtol(szValue)) : nDefault;
}

void CIniFile::CSection::AddEntry(unsigned short const* szKey, unsigned short const* szValue)
{
    // The -1 becomes the largest unsigned long, so in practice the terminating zero ends the
    // value.
    AddEntry(szKey, szValue, static_cast<unsigned long>(-1));
}

void CIniFile::CSection::AddEntry(unsigned short const* szKey, unsigned short const* szValue, unsigned long nCount)
{
    if (!IsObjectAddress(this) || !szKey)
        return;
    // The copy ends at nCount or at the first zero, whichever comes first. ReadLine needs the
    // count because its value lies inside a longer line.
    uint64_t n = 0;
    if (szValue) {
        while (n < nCount && szValue[n])
            ++n;
    }
    u16* pCopy = CopyUnits(szValue, n);
    // The old text is looked up before the map changes but freed last: if the map throws, the old
    // entry keeps its text, and szValue may even point into that old text.
    u16* pOld = m_entries.GetEntry(szKey);
    try {
        m_entries.AddEntry(szKey, pCopy);
    } catch (...) {
        std::free(pCopy);
        throw;
    }
    std::free(pOld);
}

void CIniFile::CSection::Delete(unsigned short const* szKey)
{
    if (!IsObjectAddress(this) || !szKey)
        return;
    std::free(m_entries.Delete(szKey));
}

// ---------------------------------------------------------------------------
// CIniFile

CIniFile::~CIniFile() = default;

bool CIniFile::OnIsValid() const
{
    return true;
}

CObjectPtr<CIniFile> CIniFile::Create(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding)
{
    CObjectPtr<CIniFile> pFile = new CIniFile();
    pFile->Load(pStream, encoding);
    return pFile;
}

bool CIniFile::Load(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding)
{
    if (!IsObjectAddress(this))
        return false;
    CObjectPtr<CTextInputStream> pText = new CTextInputStream(pStream, encoding, false, 0, 8192);
    pText->Reset();
    // It stays null until the first section header, so ReadLine drops entries that come before
    // one.
    CSection* pCurrent = nullptr;
    for (;;) {
        u16 const* szLine = pText->ReadLine();
        ReadLine(szLine, pCurrent);
        // The end is tested after the line is handled, so a last line without a line ending still
        // counts.
        if (pText->GetLastChar() < 0)
            break;
    }
    return true;
}

// Splits at the first "=": " Width = 12 " gives the key "Width" and the value "12", while "a=b=c"
// gives "a" and "b=c". A ";" starts a comment only at the front of a line; later it is part of the
// value.
void CIniFile::ReadLine(unsigned short const* szLine, CSection*& pCurrent)
{
    u16 const* p = stripLeadingWhitespace(szLine);
    if (*p == 0 || *p == ';')
        return;
    if (*p == '[') {
        u16 const* pName = p + 1;
        u16 const* pClose = ruv_wcschr(pName, ']');
        // A header without "]" is skipped, and the entries after it go on into the section that
        // was current before.
        if (!pClose)
            return;
        // A section read before under the same name is released with its entries.
        CObjectPtr<CSection> pSection = new CSection();
        CBasicString<u16> const name(pName, static_cast<uint64_t>(pClose - pName));
        m_sections.AddEntry(name.data(), pSection);
        pCurrent = pSection;
        return;
    }
    u16 const* pEquals = ruv_wcschr(p, '=');
    if (!pEquals || !pCurrent)
        return;
    u16 const* pKeyEnd = stripTrailingWhitespace(p, pEquals);
    u16 const* pValue = stripLeadingWhitespace(pEquals + 1);
    u16 const* pValueEnd = stripTrailingWhitespace(pValue, pValue + ruv_wcslen(pValue));
    // An empty key (the line starts with "=") or an empty value makes no entry.
    if (pKeyEnd == p || pValueEnd == pValue)
        return;
    CBasicString<u16> const key(p, static_cast<uint64_t>(pKeyEnd - p));
    pCurrent->AddEntry(key.data(), pValue, static_cast<unsigned long>(pValueEnd - pValue));
}

// Sections and entries come out in the order the maps walk them. Comments and blank lines of a
// loaded file are not written, since ReadLine keeps nothing of them.
bool CIniFile::Store(IBasicStream<unsigned char>* pStream) const
{
    if (!IsObjectAddress(this))
        return false;
    CObjectPtr<CTextOutputStream> pText =
        new CTextOutputStream(pStream, CTextStream::eEncodingUTF8, true, CTextStream::eLineEndingLF);
    if (!pText->IsValid())
        return false;
    for (int i = m_sections.GetBegin(); i != m_sections.GetEnd(); i = m_sections.GetNext(i)) {
        CSection const* pSection = AsSection(m_sections.GetValue(i));
        if (!pSection)
            continue;
        pText->Print("[%S]\n", m_sections.GetKey(i));
        auto const& entries = pSection->m_entries;
        for (int j = entries.GetBegin(); j != entries.GetEnd(); j = entries.GetNext(j)) {
            // Key and value are arguments and never the format, so a "%" inside them is printed as
            // it stands.
            pText->Print("%S=%S", entries.GetKey(j), entries.GetValue(j));
            pText->Print("\n");
        }
    }
    return true;
}

CIniFile::CSection* CIniFile::GetSection(unsigned short const* szName)
{
    if (!IsObjectAddress(this) || !szName)
        return nullptr;
    return AsSection(m_sections.GetEntry(szName));
}

CIniFile::CSection const* CIniFile::GetSection(unsigned short const* szName) const
{
    return const_cast<CIniFile*>(this)->GetSection(szName);
}

CIniFile::CSection* CIniFile::AddSection(unsigned short const* szName)
{
    if (!IsObjectAddress(this) || !szName)
        return nullptr;
    // An existing section is returned with its entries, unlike a repeated header in ReadLine,
    // which starts an empty one.
    if (CSection* pSection = GetSection(szName))
        return pSection;
    CObjectPtr<CSection> pSection = new CSection();
    m_sections.AddEntry(szName, pSection);
    return pSection;
}

} // namespace RUV
