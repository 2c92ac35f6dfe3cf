// File specs: a plain string, or a dictionary with the file-name entries /UF,
// /F, /DOS, /Mac and /Unix, the file system /FS (only /URL is understood), the
// description /Desc, the relationship /AFRelationship and the embedded file streams
// under /EF.
//
// CFileSpec is a value over the object (copies share it). Names are returned exactly as
// they are stored: separators, "..", drive letters and control characters included.
// Whoever turns such a name into a path on disk goes through GetSafeLeafName, which
// keeps the last component only and refuses what could leave the folder it is put in.
//
// Failures are logged at level error on "rudadu" and answered with false; an empty
// object reads as a file spec without name, description, relationship or
// embedded file.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvstring.h>

namespace PDF {

class CFileSpec {
public:
    CFileSpec() noexcept = default;
    CFileSpec(CObjectPtr const& pObject) : m_pObject(pObject) {}
    // An empty wrapper on which SetFileName runs with the name and platform.
    CFileSpec(unsigned short const* szName, char const* szPlatform);
    CFileSpec& operator=(CObjectPtr const& pObject);

    CObjectPtr const& GetObject() const noexcept { return m_pObject; }

    // A dictionary whose /FS is the name URL.
    bool IsUrl() const;
    // Whether the selected name is relative: for a URL when its stored bytes hold no
    // ":", else unless its first stored byte is "/".
    bool IsRelative(char const* szPlatform) const;
    // The selected name as text: the platform's entry when given and present, else the
    // first of /UF, /F, /DOS, /Mac, /Unix; a string object is its own name.
    bool GetSystemIndependentFileName(RUV::CBasicString<unsigned short>& name, char const* szPlatform) const;
    // The name with the file system applied (a URL is parsed and written back).
    bool GetFileName(RUV::CBasicString<unsigned short>& name, char const* szPlatform) const;
    // /Desc, empty when missing; true.
    bool GetDescription(RUV::CBasicString<unsigned short>& text) const;
    // The /EF stream under the key, or without key the first of /UF, /F, /DOS, /Mac,
    // /Unix; empty when none.
    CObjectPtr GetEmbeddedFile(char const* szKey) const;
    // The /AFRelationship name, or null.
    char const* GetAFRelationship() const;

    // A new direct file spec dictionary replaces the object. A null platform
    // gives the URL form for names beginning with "http://" or "https://" and the plain
    // form (/UF and /F) otherwise; "URL" the URL form; "UNIX" the name under that key
    // only. Any other platform is refused (false, nothing changes).
    bool SetFileName(unsigned short const* szName, char const* szPlatform);

    // Makes the name under the key absolute against the base's name as "/"-separated
    // paths; an absolute name stays.
    bool ResolveAgainstBase(CFileSpec& base, char const* szKey);
    // The same for every file-name key present, then /FS /URL when the base is a URL;
    // true.
    bool ResolveAgainstBase(CFileSpec& base);

    // The name as one file name for a folder on disk: the text after the last "/" or
    // "\\" (and after a drive's ":"). False, with the output empty, when that is empty,
    // "." or "..", or when the name holds NUL or another control character.
    static bool GetSafeLeafName(RUV::CBasicString<unsigned short> const& name,
                                RUV::CBasicString<unsigned short>& leaf);

private:
    CObjectPtr SelectName(char const* szPlatform) const;

    CObjectPtr m_pObject;
};

// Text of a string object (PDFDocEncoding, UTF-16 or UTF-8 with byte-order mark) as
// UTF-16.
void GetTextOf(CString const& bytes, RUV::CBasicString<unsigned short>& text);
// 8-bit text of the process locale as UTF-16; bytes the locale cannot read are taken
// as UTF-8, else as Latin-1.
RUV::CBasicString<unsigned short> LocalToUTF16(char const* szText);
// UTF-16 as 8-bit text of the process locale, UTF-8 when the locale cannot write it.
RUV::CBasicString<char> UTF16ToLocal(unsigned short const* szText);

} // namespace PDF
