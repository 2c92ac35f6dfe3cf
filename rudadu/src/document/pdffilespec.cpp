// File specs: name selection, URL file systems, resolution against a base, and
// the safe leaf name for paths on disk.
#include <rudadu/document/pdffilespec.h>

#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/net/ruvhttpclient.h>
#include <duzuru/core/ruvlog.h>
#include <duzuru/core/ruvpath.h>
#include <duzuru/core/ruvuri.h>

#include <cstring>
#include <vector>

namespace PDF {

namespace {

using TText = RUV::CBasicString<unsigned short>;

// The order is the order of preference: SelectName and GetEmbeddedFile return the first of these
// keys that has an entry, so UF wins over F and F over the three platform keys.
constexpr char const* c_aNameKeys[] = {"UF", "F", "DOS", "Mac", "Unix"};

CObjectPtr Name(char const* szName)
{
    return CObjectPtr(new CNameObject(szName));
}

// For entries that may hold the whole of Unicode, such as UF.
CObjectPtr TextStringObject(unsigned short const* szText)
{
    CTextString text;
    text = szText;
    return CObjectPtr(new CStringObject(text));
}

// The narrower form, written for F and, when a name is resolved against a base, for every key
// except UF.
CObjectPtr PDFDocStringObject(unsigned short const* szText)
{
    CTextString text;
    text = szText;
    return CObjectPtr(new CStringObject(text.GetPDFDocEncodedString()));
}

// Case counts. A text shorter than the prefix needs no length check, because its terminating zero
// differs from the prefix character at that place and ends the loop.
bool StartsWith(unsigned short const* szText, char const* szPrefix)
{
    for (; *szPrefix; ++szPrefix, ++szText) {
        if (*szText != static_cast<unsigned char>(*szPrefix))
            return false;
    }
    return true;
}

} // namespace

void GetTextOf(CString const& bytes, TText& text)
{
    text.Clear();
    int const n = bytes.GetLength();
    unsigned char const* p = bytes.GetData();
    // UTF-16 and PDFDocEncoding are decoded unit by unit, so that NUL and control
    // characters come back as stored instead of ending the text.
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
        // The mark itself is skipped by starting at 2. For FE FF 00 41 the loop gives (0x00 << 8)
        // | 0x41 = 0x0041. With five bytes the fifth has no partner, so i + 1 < n fails at i = 4
        // and it is dropped.
        bool const bBigEndian = p[0] == 0xFE;
        for (int i = 2; i + 1 < n; i += 2)
            text += static_cast<unsigned short>(bBigEndian ? (p[i] << 8) | p[i + 1] : (p[i + 1] << 8) | p[i]);
        return;
    }
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
        CTextString const string(bytes);
        // The text was cleared above, so a string that cannot be decoded leaves it empty.
        if (unsigned short const* szText = string.GetUnicode())
            text = szText;
        return;
    }
    for (int i = 0; i < n; ++i) {
        // A byte without a mapping in PDFDocEncoding keeps its own value, so the text has as many
        // units as the string has bytes.
        unsigned short const u = PDFDocEncoding::ToUnicode(p[i]);
        text += u != 0 ? u : static_cast<unsigned short>(p[i]);
    }
}

// Tries the local encoding, then UTF-8, then a plain widening of the bytes. The last step cannot
// fail, so a non-empty input does not come back empty. Null and empty input give an empty text.
TText LocalToUTF16(char const* szText)
{
    TText result;
    if (!szText || !*szText)
        return result;
    size_t const nLength = std::strlen(szText);
    // One unit per byte is enough for UTF-8: even a surrogate pair, two units, comes from four
    // bytes. The extra unit is for the terminator.
    std::vector<unsigned short> buffer(nLength + 1);
    if (ruv_a2w(buffer.data(), buffer.size(), szText) > 0) {
        result = buffer.data();
        return result;
    }
    if (UTF8_to_UTF16(szText, static_cast<size_t>(-1), buffer.data(), buffer.size()) > 0) {
        result = buffer.data();
        return result;
    }
    // The cast to unsigned char matters where char is signed: 0xE9 becomes 0x00E9, where sign
    // extension would give 0xFFE9.
    for (size_t i = 0; i < nLength; ++i)
        result += static_cast<unsigned short>(static_cast<unsigned char>(szText[i]));
    return result;
}

// The reverse of LocalToUTF16, with UTF-8 as the second choice for text that the local encoding
// cannot hold. The result is empty if both conversions fail.
RUV::CBasicString<char> UTF16ToLocal(unsigned short const* szText)
{
    RUV::CBasicString<char> result;
    if (!szText || !*szText)
        return result;
    size_t const nNeeded = ruv_w2a(nullptr, 0, szText);
    if (nNeeded > 0) {
        // One more than the measured size, so that the terminator fits even if the measurement
        // leaves it out.
        std::vector<char> buffer(nNeeded + 1);
        if (ruv_w2a(buffer.data(), buffer.size(), szText) > 0) {
            result = buffer.data();
            return result;
        }
    }
    size_t const nUtf8 = UTF16_to_UTF8(szText, static_cast<size_t>(-1), nullptr, 0);
    if (nUtf8 > 0) {
        std::vector<char> buffer(nUtf8 + 1);
        if (UTF16_to_UTF8(szText, static_cast<size_t>(-1), buffer.data(), buffer.size()) > 0)
            result = buffer.data();
    }
    return result;
}

CFileSpec::CFileSpec(unsigned short const* szName, char const* szPlatform)
{
    SetFileName(szName, szPlatform);
}

// Takes the object as it is. A file spec may be a bare string or a dictionary, so the methods test
// for a dictionary before they look up entries.
CFileSpec& CFileSpec::operator=(CObjectPtr const& pObject)
{
    m_pObject = pObject;
    return *this;
}

// A bare string has no FS entry and so is never a URL here.
bool CFileSpec::IsUrl() const
{
    return m_pObject->IsDictionary() && m_pObject->GetEntry("FS")->NameIs("URL");
}

// A bare string is itself the name, whatever key was asked for. In a dictionary the key is a
// preference, not a demand: asking for Mac where there are just UF and F gives UF. An empty
// pointer means no name was found, which callers detect with IsString.
CObjectPtr CFileSpec::SelectName(char const* szPlatform) const
{
    if (!m_pObject->IsDictionary())
        return m_pObject;
    if (szPlatform) {
        CObjectPtr pName = m_pObject->GetEntry(szPlatform);
        if (RUV::IsObjectAddress(pName.get()))
            return pName;
    }
    for (char const* szKey : c_aNameKeys) {
        CObjectPtr pName = m_pObject->GetEntry(szKey);
        if (RUV::IsObjectAddress(pName.get()))
            return pName;
    }
    return CObjectPtr();
}

// URLs count as absolute as soon as they contain a colon, since a scheme ends in one; other names
// need a leading slash. A missing or empty name is relative.
bool CFileSpec::IsRelative(char const* szPlatform) const
{
    CObjectPtr const pName = SelectName(szPlatform);
    CString const& bytes = pName->IsString() ? pName->GetStringValue() : CString::Null;
    if (IsUrl()) {
        for (int i = 0; i < bytes.GetLength(); ++i) {
            if (bytes[i] == ':')
                return false;
        }
        return true;
    }
    return bytes.GetLength() == 0 || bytes[0] != '/';
}

// Gives the name as stored, with no URL handling. On failure the caller's text is left as it was.
bool CFileSpec::GetSystemIndependentFileName(TText& name, char const* szPlatform) const
{
    CObjectPtr const pName = SelectName(szPlatform);
    if (!pName->IsString()) {
        RUV_LOG_ERROR("CFileSpec::GetFileName() could not retrieve a valid string from object");
        return false;
    }
    GetTextOf(pName->GetStringValue(), name);
    return true;
}

bool CFileSpec::GetFileName(TText& name, char const* szPlatform) const
{
    TText text;
    if (!GetSystemIndependentFileName(text, szPlatform))
        return false;
    CObjectPtr const pFS = m_pObject->IsDictionary() ? m_pObject->GetEntry("FS") : CObjectPtr();
    // An FS entry that is a name selects the file system, and URL is the one supported. Without
    // such an entry the stored text is the result.
    if (pFS->IsName()) {
        if (!pFS->NameIs("URL")) {
            RUV_LOG_ERROR("CFileSpec::GetFileName() found \"FS\" entry that is !=\"URL\". This results in unknown "
                          "behaviour.");
            return false;
        }
        RUV::CBasicString<char> const local = UTF16ToLocal(text.data());
        RUV::CUri const uri(local.data());
        name = LocalToUTF16(uri.GetText());
        return true;
    }
    name = text;
    return true;
}

// A missing description is not an error: the text is empty and the result is still true.
bool CFileSpec::GetDescription(TText& text) const
{
    text.Clear();
    CObjectPtr const pDesc = m_pObject->IsDictionary() ? m_pObject->GetEntry("Desc") : CObjectPtr();
    if (pDesc->IsString())
        GetTextOf(pDesc->GetStringValue(), text);
    return true;
}

CObjectPtr CFileSpec::GetEmbeddedFile(char const* szKey) const
{
    if (!m_pObject->IsDictionary())
        return CObjectPtr();
    CObjectPtr const pEF = m_pObject->GetEntry("EF");
    if (!pEF->IsDictionary())
        return CObjectPtr();
    // Unlike SelectName, a given key is binding here: if EF lacks it, no other key is tried.
    if (szKey) {
        CObjectPtr pStream = pEF->GetEntry(szKey);
        return RUV::IsObjectAddress(pStream.get()) ? pStream : CObjectPtr();
    }
    for (char const* szName : c_aNameKeys) {
        CObjectPtr pStream = pEF->GetEntry(szName);
        if (RUV::IsObjectAddress(pStream.get()))
            return pStream;
    }
    return CObjectPtr();
}

char const* CFileSpec::GetAFRelationship() const
{
    return m_pObject->IsDictionary() ? m_pObject->GetEntry("AFRelationship")->GetName() : nullptr;
}

// Builds a fresh dictionary, so entries of the earlier object such as EF or Desc are not carried
// over. The member is assigned last, which leaves the old object in place when the platform is
// refused.
bool CFileSpec::SetFileName(unsigned short const* szName, char const* szPlatform)
{
    static unsigned short const szEmpty[] = {0};
    if (!szName)
        szName = szEmpty;
    enum { eURL, ePlain, ePlatform } form;
    if (!szPlatform)
        form = RUV::CURL::IsURL(szName) || StartsWith(szName, "https://") ? eURL : ePlain;
    else if (std::strcmp(szPlatform, "URL") == 0)
        form = eURL;
    else if (std::strcmp(szPlatform, "UNIX") == 0)
        form = ePlatform;
    else {
        RUV_LOG_ERROR("CFileSpec::SetFileName() was used with szPlatform != Unix in Unix Environment");
        return false;
    }
    CObjectPtr const pSpec(new CDictionaryObject());
    pSpec->AddEntry("Type", Name("Filespec"));
    if (form == ePlatform) {
        pSpec->AddEntry(szPlatform, TextStringObject(szName));
    } else {
        if (form == eURL)
            pSpec->AddEntry("FS", Name("URL"));
        pSpec->AddEntry("UF", TextStringObject(szName));
        pSpec->AddEntry("F", PDFDocStringObject(szName));
    }
    m_pObject = pSpec;
    return true;
}

bool CFileSpec::ResolveAgainstBase(CFileSpec& base, char const* szKey)
{
    if (!IsRelative(szKey))
        return true;
    TText baseName;
    TText name;
    if (!base.GetSystemIndependentFileName(baseName, szKey) || !GetSystemIndependentFileName(name, szKey)) {
        RUV_LOG_ERROR("CFileSpec::ResolveAgainstBase() could not retrieve filename");
        return false;
    }
    using TPath = RUV::CSingleRootPath<unsigned short, (unsigned short)47>;
    TPath path(name.data());
    path.ResolveAgainst(TPath(baseName.data()));
    if (!m_pObject->IsDictionary() || !szKey)
        return true;
    // UF takes a Unicode text string, the other keys PDFDocEncoding, matching what SetFileName
    // writes for UF and F.
    if (std::strcmp(szKey, "UF") == 0)
        m_pObject->AddEntry(szKey, TextStringObject(path.GetText()));
    else
        m_pObject->AddEntry(szKey, PDFDocStringObject(path.GetText()));
    return true;
}

bool CFileSpec::ResolveAgainstBase(CFileSpec& base)
{
    if (m_pObject->IsDictionary()) {
        for (char const* szKey : c_aNameKeys) {
            // The index test is needed because SelectName falls back to other keys: without it, an
            // absent DOS entry would be created from the value of UF.
            if (m_pObject->GetIndex(szKey) >= 0)
                ResolveAgainstBase(base, szKey);
        }
        // This has to follow the loop. IsRelative judges a URL spec by its colon and others by the
        // leading slash, so setting FS earlier would change how the names above are judged.
        if (base.IsUrl())
            m_pObject->AddEntry("FS", Name("URL"));
    }
    return true;
}

// Keeps what follows the last separator, or refuses. The leaf is cleared first, so it is empty
// whenever the result is false.
bool CFileSpec::GetSafeLeafName(TText const& name, TText& leaf)
{
    leaf.Clear();
    uint64_t nStart = 0;
    for (uint64_t i = 0; i < name.size(); ++i) {
        unsigned short const c = name[i];
        // NUL and control characters anywhere refuse the whole name: what a system
        // would cut or reinterpret there is not what the caller was shown.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0))
            return false;
        // Both separators count on every system: "a/b\c.txt" gives "c.txt".
        if (c == '/' || c == '\\')
            nStart = i + 1;
    }
    // A drive letter without separator ("C:name") names a folder of its own.
    unsigned short const c0 = name[nStart];
    if (name[nStart + 1] == ':' && ((c0 >= 'A' && c0 <= 'Z') || (c0 >= 'a' && c0 <= 'z')))
        nStart += 2;
    uint64_t const nLength = name.size() - nStart;
    // Tested after the drive letter is removed, so "C:.." is refused like "..". A name ending in a
    // separator leaves nothing and is refused too.
    if (nLength == 0 || (nLength == 1 && name[nStart] == '.') ||
        (nLength == 2 && name[nStart] == '.' && name[nStart + 1] == '.'))
        return false;
    leaf.Set(name.data() + nStart, nLength);
    return true;
}

} // namespace PDF
