// Paths, file-system operations and directory listing.
#include <duzuru/system/ruvfile.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace RUV {

// Shared with ruvfilestream.cpp.
namespace FileDetail {

// Values of the temporary-directory variables from this length on are refused.
constexpr std::size_t kMaxTempDirLength = 400;

// The result has its terminator set but is otherwise uninitialised, and the caller releases it
// with free. SIZE_MAX is refused because adding one for the terminator would wrap to a zero-byte
// request.
char* AllocText(std::size_t nLength)
{
    if (nLength >= SIZE_MAX)
        ThrowMemoryAllocateError();
    char* p = static_cast<char*>(std::malloc(nLength + 1));
    if (!p)
        ThrowMemoryAllocateError();
    p[nLength] = 0;
    return p;
}

// The temporary directory text, or null when there is none.
char const* TempDirectoryText() noexcept
{
    // PDFTMPDIR wins over TMP as soon as it is set, even if it is empty. "/tmp" is used only when
    // both are unset; a value that is refused below gives null, not "/tmp".
    char const* szValue = std::getenv("PDFTMPDIR");
    if (!szValue)
        szValue = std::getenv("TMP");
    if (!szValue)
        return "/tmp";
    // strnlen stops at the limit, so a huge value is not scanned to its end. 399 characters pass,
    // 400 are refused.
    std::size_t const nLength = strnlen(szValue, kMaxTempDirLength);
    if (nLength == 0 || nLength >= kMaxTempDirLength)
        return nullptr;
    return szValue;
}

void ClearLastError() noexcept
{
    // Operations call this on success, so that an error left by an earlier call is not taken for
    // theirs.
    IError::s_lastError.Replace(nullptr);
}

TPDFErrorCode GetLastErrorCode()
{
    return static_cast<IError*>(IError::s_lastError)->GetCode();
}

// Makes the error the thread's last error and hands a copy to the context.
void KeepError(CErrnoError* pError, IErrorContext* pContext)
{
    // The function takes over pError. The context gets its own clone because the original goes to
    // s_lastError, and the two may be released at different times.
    if (IsObjectAddress(pContext)) {
        CErrnoError* pCopy = nullptr;
        try {
            pCopy = pError->Clone();
        } catch (CError*) {
            // At this point nobody else owns the original, so it must be freed before the
            // exception travels on.
            delete pError;
            throw;
        }
        IErrorContext::ReportError(pContext, pCopy);
    }
    IError::s_lastError.Replace(pError);
}

void SetFileError(int nErrno, char const* szPath, IErrorContext* pContext)
{
    KeepError(new CFileError(static_cast<TPDFErrorCode>(nErrno), szPath), pContext);
}

// mkostemp in the directory (null: the temporary directory); the descriptor, or -1.
int CreateTempFile(char* pBuffer, int nSize, char const* szDirectory, char const* szPrefix)
{
    if (!pBuffer || nSize <= 0)
        return -1;
    pBuffer[0] = 0;
    char const* szDir = szDirectory ? szDirectory : TempDirectoryText();
    if (!szDir || !*szDir)
        return -1;
    if (!szPrefix)
        szPrefix = "";
    std::size_t const nDir = std::strlen(szDir);
    std::size_t const nPrefix = std::strlen(szPrefix);
    // Besides both texts the buffer needs a slash, six X and the terminator. For "/tmp" and "ab"
    // the sum is 4 + 2 + 7 = 13, so nSize must be at least 14, exactly the size of "/tmp/abXXXXXX"
    // with its terminator.
    if (nDir + nPrefix + 7 >= static_cast<std::size_t>(nSize))
        return -1;
    std::memcpy(pBuffer, szDir, nDir);
    pBuffer[nDir] = '/';
    std::memcpy(pBuffer + nDir + 1, szPrefix, nPrefix);
    // Seven bytes include the terminator. mkostemp demands that the text ends in six X and
    // replaces them in place, so pBuffer holds the real name afterwards.
    std::memcpy(pBuffer + nDir + 1 + nPrefix, "XXXXXX", 7);
    int const fd = mkostemp(pBuffer, O_CLOEXEC);
    if (fd < 0) {
        // errno is saved first, since building the error object allocates and may change it. The
        // buffer is emptied so that the caller does not find a half-made name in it.
        int const e = errno;
        pBuffer[0] = 0;
        SetFileError(e, szDir, nullptr);
        return -1;
    }
    return fd;
}

} // namespace FileDetail

using namespace FileDetail;

namespace {

// Owns a malloc'ed text for one scope.
class CTextHolder {
public:
    explicit CTextHolder(char* p) noexcept : m_p(p) {}
    ~CTextHolder() { std::free(m_p); }
    // A copied holder would free the same text a second time.
    CTextHolder(CTextHolder const&) = delete;
    CTextHolder& operator=(CTextHolder const&) = delete;
    char* get() const noexcept { return m_p; }

private:
    char* m_p;
};

char* CopyText(char const* szText, std::size_t nLength)
{
    // The source may be a slice without a terminator of its own; AllocText has already placed one
    // behind the copied bytes.
    char* p = AllocText(nLength);
    if (nLength)
        std::memcpy(p, szText, nLength);
    return p;
}

// "a" + "b" [+ "c"] as a new text.
char* JoinTexts(char const* a, std::size_t na, char const* b, std::size_t nb, char const* c = nullptr,
                std::size_t nc = 0)
{
    // With each part at most a quarter of the range, the sum of three cannot wrap around, and
    // there is still room for the terminator that AllocText adds.
    if (na > SIZE_MAX / 4 || nb > SIZE_MAX / 4 || nc > SIZE_MAX / 4)
        ThrowMemoryAllocateError();
    char* p = AllocText(na + nb + nc);
    // The length tests keep null pointers away from memcpy: AddExtension passes a null path with
    // length 0 when the file has no path.
    if (na)
        std::memcpy(p, a, na);
    if (nb)
        std::memcpy(p + na, b, nb);
    if (nc)
        std::memcpy(p + na + nb, c, nc);
    return p;
}

// The dot that starts the extension of a name, or null (a leading dot does not count).
char const* FindExtensionDot(char const* szName) noexcept
{
    // "a.tar.gz" gives the dot of ".gz", ".profile" gives null, and "a." gives its final dot,
    // which means an empty extension. The argument must be a bare name, or a dot in a directory
    // could be found.
    char const* pDot = std::strrchr(szName, '.');
    return pDot && pDot != szName ? pDot : nullptr;
}

bool StatIsDirectory(char const* szPath) noexcept
{
    struct stat st;
    // stat follows links, so a link to a directory counts as a directory here. DeleteTree uses
    // lstat instead because it needs the opposite.
    return ::stat(szPath, &st) == 0 && S_ISDIR(st.st_mode);
}

int MakeDirectory(char const* szPath) noexcept
{
    // The error number is returned as a value, so callers can do other work before looking at it.
    // The process umask narrows the mode 0777.
    return ::mkdir(szPath, 0777) == 0 ? 0 : errno;
}

} // namespace

// ---------------------------------------------------------------------------
// CFileError and the free functions

CFileError::CFileError(TPDFErrorCode nErrno, char const* szPath) : CErrnoError(nErrno)
{
    m_properties.Add(CError::g_szFile, szPath);
}

// Works on the text alone, in place, and never looks at the file system. "/a/./b/../c" becomes
// "/a/c", "a/.." becomes ".", and "../x" stays as it is. Empty segments inside the path are kept,
// so "a//b" does not change.
char* RemoveDotSegments(char* szPath)
{
    if (!szPath || !*szPath)
        return szPath;
    std::size_t const nInput = std::strlen(szPath);
    std::size_t const nRoot = szPath[0] == '/' ? 1 : 0;
    // The output is written over the input. It never overtakes the reading position:
    // every segment written after the first consumed a "/" of its own.
    std::size_t nOut = nRoot;
    std::size_t nSegments = 0;   // output segments, kept ".." included
    std::size_t nRemovable = 0;  // the trailing ones a later ".." may remove
    bool bLastSkipped = false;
    // The second half of the condition admits the empty segment after a final slash: for "a/" the
    // loop runs once more with nIn == nInput == 2 and writes the slash again. The root "/" alone
    // does not enter the loop.
    for (std::size_t nIn = nRoot; nIn < nInput || (nIn == nInput && nIn > nRoot);) {
        char const* pSlash = static_cast<char const*>(std::memchr(szPath + nIn, '/', nInput - nIn));
        std::size_t const nEnd = pSlash ? static_cast<std::size_t>(pSlash - szPath) : nInput;
        std::size_t const nSegment = nEnd - nIn;
        char const* pSegment = szPath + nIn;
        bool const bDot = nSegment == 1 && pSegment[0] == '.';
        bool const bDotDot = nSegment == 2 && pSegment[0] == '.' && pSegment[1] == '.';
        if (bDot) {
            bLastSkipped = true;
        } else if (bDotDot && nRemovable > 0) {
            // Back to the end of the previous output segment.
            if (nSegments == 1) {
                // The first output segment has no separator of its own before it, only the root if
                // there is one, and the root must survive.
                nOut = nRoot;
            } else {
                // Steps back over the segment, then over the slash before it: "/a/b" with nOut 4
                // goes to 3, then to 2, leaving "/a".
                while (nOut > nRoot && szPath[nOut - 1] != '/')
                    --nOut;
                --nOut;
            }
            --nSegments;
            --nRemovable;
            bLastSkipped = true;
        } else if (bDotDot && nRoot) {
            bLastSkipped = true;  // "/.." is "/"
        } else {
            if (nSegments > 0)
                szPath[nOut++] = '/';
            // Source and destination lie in the same buffer and can overlap, which memcpy does not
            // allow.
            std::memmove(szPath + nOut, pSegment, nSegment);
            nOut += nSegment;
            ++nSegments;
            // A ".." of a relative text that has nothing before it to remove stays.
            if (!bDotDot)
                ++nRemovable;
            bLastSkipped = false;
        }
        if (!pSlash)
            break;
        // After a final "/" comes one more, empty segment.
        nIn = nEnd + 1;
    }
    // A final "." or ".." names a directory, so the result ends in a slash: "a/b/.." becomes "a/".
    // CombineWith and MakeAbsolute strip that slash again to keep to the form in which CFile
    // stores paths.
    if (bLastSkipped && nSegments > 0)
        szPath[nOut++] = '/';
    if (nOut == 0)
        szPath[nOut++] = '.';  // a relative text that reduces to nothing
    szPath[nOut] = 0;
    return szPath;
}

bool get_temp_path(char* pBuffer, int nSize)
{
    if (!pBuffer || nSize <= 0)
        return false;
    // After any failure below the buffer holds an empty text, not old content.
    pBuffer[0] = 0;
    char const* szDir = TempDirectoryText();
    if (!szDir)
        return false;
    std::size_t const nLength = std::strlen(szDir);
    // The terminator needs a byte as well: "/tmp" has length 4 and is refused for nSize 4 but fits
    // in 5.
    if (nLength >= static_cast<std::size_t>(nSize))
        return false;
    std::memcpy(pBuffer, szDir, nLength + 1);
    return true;
}

// The file is really created, and it stays on disk, empty, after the call. This is what reserves
// the name; removing the file is left to the caller.
bool get_temp_file_name(char* pBuffer, int nSize, char const* szDirectory, char const* szPrefix)
{
    int const fd = CreateTempFile(pBuffer, nSize, szDirectory, szPrefix);
    if (fd < 0)
        return false;
    ::close(fd);
    ClearLastError();
    return true;
}

// ---------------------------------------------------------------------------
// CFile: construction and storage

CFile::CFile(char const* szPath, IErrorContext* pContext) : m_szPath(nullptr), m_pErrorContext(pContext)
{
    if (szPath)
        Store(szPath, std::strlen(szPath));
}

CFile::CFile(CFile const& other) : m_szPath(nullptr), m_pErrorContext(other.m_pErrorContext)
{
    // The other path has already been through Store or Adopt, so it is copied as it stands,
    // without trimming again.
    if (other.m_szPath)
        m_szPath = CopyText(other.m_szPath, std::strlen(other.m_szPath));
}

CFile::CFile(CFile const& other, IErrorContext* pContext) : m_szPath(nullptr), m_pErrorContext(pContext)
{
    if (other.m_szPath)
        m_szPath = CopyText(other.m_szPath, std::strlen(other.m_szPath));
}

CFile::CFile(CFile const& parent, char const* szName, IErrorContext* pContext)
    : m_szPath(nullptr), m_pErrorContext(pContext)
{
    SetChildOf(parent, szName);
}

CFile::CFile(CFile const& parent, char const* szName1, char const* szName2, IErrorContext* pContext)
    : m_szPath(nullptr), m_pErrorContext(pContext)
{
    SetChildOf(parent, szName1);
    SetChild(szName2);
}

CFile::CFile(CFile const& parent, char const* szName1, char const* szName2, char const* szName3,
             IErrorContext* pContext)
    : m_szPath(nullptr), m_pErrorContext(pContext)
{
    SetChildOf(parent, szName1);
    SetChild(szName2);
    SetChild(szName3);
}

CFile::~CFile()
{
    std::free(m_szPath);
}

CFile& CFile::operator=(char const* szPath)
{
    Store(szPath, szPath ? std::strlen(szPath) : 0);
    return *this;
}

CFile& CFile::operator=(CFile const& other)
{
    // Only the path is assigned. The error context stays that of the object on the left, here and
    // in the assignment from a text.
    if (this != &other)
        Store(other.m_szPath, other.m_szPath ? std::strlen(other.m_szPath) : 0);
    return *this;
}

CFile& CFile::Set(char const* szPath, unsigned long nLength)
{
    // nLength is an upper bound, and the text need not be terminated within it: "abc" with 2
    // stores "ab", with 9 it stores "abc".
    Store(szPath, szPath ? strnlen(szPath, nLength) : 0);
    return *this;
}

// Keeps the rule the other methods build on: m_szPath is either null or a non-empty malloc'ed
// text, so reading its last character needs no length test. One final slash is dropped, "a/"
// becoming "a", while "/" alone stays because of the minimum length 2.
void CFile::Store(char const* szText, uint64_t nLength)
{
    if (!szText || nLength == 0) {
        std::free(m_szPath);
        m_szPath = nullptr;
        return;
    }
    if (nLength >= 2 && szText[nLength - 1] == '/')
        --nLength;
    // The text may lie in the old path: copy before freeing.
    char* p = CopyText(szText, nLength);
    std::free(m_szPath);
    m_szPath = p;
}

// Takes ownership of a malloc'ed text, even of an empty one, which it frees. The old path is
// released first, so szText must be a separate block; nLength must be its full length. Nothing is
// allocated, hence noexcept.
void CFile::Adopt(char* szText, uint64_t nLength) noexcept
{
    std::free(m_szPath);
    if (!szText || nLength == 0) {
        std::free(szText);
        m_szPath = nullptr;
        return;
    }
    if (nLength >= 2 && szText[nLength - 1] == '/')
        szText[nLength - 1] = 0;
    m_szPath = szText;
}

// ---------------------------------------------------------------------------
// CFile: queries

char const* CFile::GetName() const noexcept
{
    // The result points into the path and dies with the next change to it. No path gives null,
    // while the root "/" gives an empty name.
    if (!m_szPath)
        return nullptr;
    char const* pSlash = std::strrchr(m_szPath, '/');
    return pSlash ? pSlash + 1 : m_szPath;
}

char const* CFile::GetExtension() const noexcept
{
    char const* szName = GetName();
    if (!szName)
        return nullptr;
    // Null and empty differ: "a" has no extension and gives null, "a." has an empty one and gives
    // "".
    char const* pDot = FindExtensionDot(szName);
    return pDot ? pDot + 1 : nullptr;
}

bool CFile::HasExtension(char const* szExtension, bool bIgnoreCase) const noexcept
{
    char const* szOwn = GetExtension();
    // A null argument asks for "no extension at all", so two nulls match, but null does not match
    // the empty extension of "a.".
    if (!szOwn)
        return szExtension == nullptr;
    if (!szExtension)
        return false;
    return (bIgnoreCase ? ruv_stricmp(szOwn, szExtension) : std::strcmp(szOwn, szExtension)) == 0;
}

// Compares texts only; links and dot segments are not resolved. From base "/a/b", the path
// "/a/b/c" gives "c", "/a/b" itself gives "", and "/a/bc" gives null because the prefix ends
// inside a name. Callers must therefore test for null, not for an empty text.
char const* CFile::GetSubpathFrom(CFile const& base) const noexcept
{
    char const* szBase = base.m_szPath;
    if (!m_szPath || !szBase)
        return nullptr;
    std::size_t const nBase = std::strlen(szBase);
    if (std::strncmp(m_szPath, szBase, nBase) != 0)
        return nullptr;
    char const c = m_szPath[nBase];
    if (c == 0)
        return m_szPath + nBase;
    if (c == '/')
        return m_szPath + nBase + 1;
    // The root "/" already ends with the separator.
    if (szBase[nBase - 1] == '/')
        return m_szPath + nBase;
    return nullptr;
}

// Tries the most informative form that fits: the whole path, the start of the directory with "..."
// and the name, the name alone, and last a cut name. With nSize 0 the buffer is left untouched,
// without even a terminator.
char* CFile::ShortenToBufferSize(char* pBuffer, unsigned long nSize) const noexcept
{
    if (!pBuffer)
        return nullptr;
    if (nSize == 0)
        return pBuffer;
    // One byte is set aside for the terminator; every branch below writes at most nRoom bytes.
    std::size_t const nRoom = nSize - 1;
    if (!m_szPath) {
        pBuffer[0] = 0;
        return pBuffer;
    }
    char const* szName = GetName();
    std::size_t const nName = std::strlen(szName);
    std::size_t const nPath = std::strlen(m_szPath);
    char* p = pBuffer;
    auto put = [&p](char const* s, std::size_t n) {
        std::memcpy(p, s, n);
        p += n;
    };
    if (nName > nRoom) {
        // Only a shortened name fits.
        char const* pDot = FindExtensionDot(szName);
        std::size_t const nExtension = pDot ? std::strlen(pDot + 1) : 0;
        // The room must hold one character of the name, "...", the dot and the extension.
        // "longname.txt" with nSize 10 has nRoom 9, and 9 >= 4 + 3 + 1, so two characters are
        // kept: "lo....txt".
        if (pDot && nRoom >= 4 + nExtension + 1) {
            put(szName, nRoom - 4 - nExtension);
            put("...", 3);
            put(pDot, nExtension + 1);
        } else if (nRoom >= 3) {
            put(szName, nRoom - 3);
            put("...", 3);
        } else {
            put(szName, nRoom);
        }
    } else if (nPath <= nRoom) {
        put(m_szPath, nPath);
    } else if (nRoom >= nName + 4) {
        // "/home/user/docs/a.txt" has 21 characters. With nRoom 15 the name takes 5 and ".../"
        // takes 4, which leaves 6 for the start: "/home/.../a.txt".
        put(m_szPath, nRoom - nName - 4);
        put(".../", 4);
        put(szName, nName);
    } else {
        put(szName, nName);
    }
    *p = 0;
    return pBuffer;
}

// ---------------------------------------------------------------------------
// CFile: derived paths

CFile& CFile::SetChildOf(CFile const& parent, char const* szName)
{
    // An empty name leaves the parent itself: "/a" is joined to "/a/", and Adopt removes the final
    // slash.
    if (!szName)
        szName = "";
    std::size_t const nName = std::strlen(szName);
    char const* szParent = parent.m_szPath;
    if (!szParent) {
        Store(szName, nName);
        return *this;
    }
    std::size_t const nParent = std::strlen(szParent);
    // The root already ends in the separator, so "/" and "tmp" give "/tmp", not "//tmp". The new
    // text is complete before Adopt frees the old one, so parent may be this object and szName may
    // point into its path; MakeAbsolute relies on the latter.
    char* p = szParent[nParent - 1] == '/' ? JoinTexts(szParent, nParent, szName, nName)
                                           : JoinTexts(szParent, nParent, "/", 1, szName, nName);
    std::size_t const nLength = std::strlen(p);
    Adopt(p, nLength);
    return *this;
}

CFile& CFile::SetParentOf(CFile const& other)
{
    char const* szOther = other.m_szPath;
    if (!szOther) {
        Store(nullptr, 0);
        return *this;
    }
    // The parent of "/a/b" is "/a", but a bare name such as "b" has no parent in its text and
    // leaves this path empty. other may be this object, since Store copies before it frees.
    char const* pSlash = std::strrchr(szOther, '/');
    if (!pSlash) {
        Store(nullptr, 0);
        return *this;
    }
    std::size_t n = static_cast<std::size_t>(pSlash - szOther);
    // A doubled separator goes as a pair: "a//b" has its last slash at 2, and n drops to 1, giving
    // "a".
    if (n > 0 && szOther[n - 1] == '/')
        --n;
    // The root is never removed: the parent of "/" and "//b" is "/".
    if (n == 0)
        n = 1;
    Store(szOther, n);
    return *this;
}

CFile& CFile::SetBaseOf(CFile const& other)
{
    char const* szOther = other.m_szPath;
    if (!szOther) {
        Store(nullptr, 0);
        return *this;
    }
    char const* pSlash = std::strrchr(szOther, '/');
    // The search starts at the name, so the dot in "/a.d/file" does not count. "/x/a.tar.gz" loses
    // only its last extension and becomes "/x/a.tar".
    char const* pDot = FindExtensionDot(pSlash ? pSlash + 1 : szOther);
    Store(szOther, pDot ? static_cast<std::size_t>(pDot - szOther) : std::strlen(szOther));
    return *this;
}

CFile& CFile::AddExtension(char const* szExtension)
{
    // Null adds nothing, but an empty text adds a bare dot: "a" becomes "a.".
    if (!szExtension)
        return *this;
    std::size_t const nPath = m_szPath ? std::strlen(m_szPath) : 0;
    char* p = JoinTexts(m_szPath, nPath, ".", 1, szExtension, std::strlen(szExtension));
    Adopt(p, std::strlen(p));
    return *this;
}

CFile& CFile::SetExtension(char const* szExtension)
{
    // Since AddExtension ignores null, SetExtension(nullptr) leaves the path without the old
    // extension and adds no new one.
    SetBase();
    return AddExtension(szExtension);
}

CFile& CFile::AddNamePrefix(char const* szPrefix)
{
    if (!szPrefix || !*szPrefix)
        return *this;
    if (!m_szPath) {
        Store(szPrefix, std::strlen(szPrefix));
        return *this;
    }
    char const* szName = GetName();
    // The directory part keeps its slash, so the prefix lands directly before the name: "/a/b"
    // with "x_" becomes "/a/x_b".
    std::size_t const nDir = static_cast<std::size_t>(szName - m_szPath);
    char* p = JoinTexts(m_szPath, nDir, szPrefix, std::strlen(szPrefix), szName, std::strlen(szName));
    Adopt(p, std::strlen(p));
    return *this;
}

bool CFile::RemoveNamePrefix(char const* szPattern)
{
    char const* szName = GetName();
    if (!szName)
        return false;
    if (!szPattern)
        szPattern = "";
    std::size_t i = 0;
    for (; szPattern[i]; ++i) {
        if (!szName[i])
            return false;
        if (szPattern[i] != '?' && szPattern[i] != szName[i])
            return false;
    }
    // Removing the whole name would turn the path into its directory.
    if (!szName[i])
        return false;
    std::size_t const nDir = static_cast<std::size_t>(szName - m_szPath);
    char* p = JoinTexts(m_szPath, nDir, szName + i, std::strlen(szName + i));
    Adopt(p, std::strlen(p));
    return m_szPath != nullptr;
}

CFile& CFile::ShortenName(unsigned long nMaxLength, bool)
{
    char const* szName = GetName();
    // A limit of 0 means no limit, not an empty name.
    if (!szName || nMaxLength == 0)
        return *this;
    std::size_t const nName = std::strlen(szName);
    if (nName <= nMaxLength)
        return *this;
    std::size_t const nDir = static_cast<std::size_t>(szName - m_szPath);
    char const* pDot = FindExtensionDot(szName);
    std::size_t const nExtension = pDot ? std::strlen(pDot) : 0;  // with the dot
    char* p;
    // The extension survives if at least one character of the name fits before it: "document.txt"
    // with limit 8 becomes "docu.txt". Otherwise the name is simply cut, "a.extension" with limit
    // 4 becoming "a.ex".
    if (pDot && nExtension < nMaxLength)
        p = JoinTexts(m_szPath, nDir, szName, nMaxLength - nExtension, pDot, nExtension);
    else
        p = JoinTexts(m_szPath, nDir, szName, nMaxLength);
    Adopt(p, std::strlen(p));
    return *this;
}

CFile& CFile::CombineWith(char const* szPath)
{
    if (!szPath)
        return *this;
    // An absolute path replaces this one and is stored without reducing its dot segments. A
    // relative one is appended and reduced: "/a/b" with "../c" gives "/a/c".
    if (szPath[0] == '/') {
        Store(szPath, std::strlen(szPath));
        return *this;
    }
    SetChild(szPath);
    if (m_szPath) {
        RemoveDotSegments(m_szPath);
        std::size_t const n = std::strlen(m_szPath);
        if (n >= 2 && m_szPath[n - 1] == '/')
            m_szPath[n - 1] = 0;
    }
    return *this;
}

CFile& CFile::MakeAbsolute()
{
    if (!m_szPath || m_szPath[0] == '/')
        return *this;
    CFile current(m_pErrorContext);
    current.SetCurrentDirectory();
    // The path stays relative when the working directory cannot be found; SetCurrentDirectory has
    // recorded the error by then.
    if (!current)
        return *this;
    SetChildOf(current, m_szPath);
    RemoveDotSegments(m_szPath);
    std::size_t const n = std::strlen(m_szPath);
    if (n >= 2 && m_szPath[n - 1] == '/')
        m_szPath[n - 1] = 0;
    return *this;
}

// ---------------------------------------------------------------------------
// CFile: well-known directories

CFile& CFile::SetUserHomeDirectory()
{
    // HOME decides as soon as it is set. An empty value gives an empty path and does not lead to
    // the user database.
    if (char const* szHome = std::getenv("HOME")) {
        Store(szHome, std::strlen(szHome));
        return *this;
    }
    Store(nullptr, 0);
    // Entries with long fields need more than the usual buffer; grow up to a bound.
    for (std::size_t nSize = 1024; nSize <= 65536; nSize *= 2) {
        CTextHolder buffer(static_cast<char*>(std::malloc(nSize)));
        if (!buffer.get())
            ThrowMemoryAllocateError();
        struct passwd entry;
        struct passwd* pResult = nullptr;
        int const rc = getpwuid_r(getuid(), &entry, buffer.get(), nSize, &pResult);
        if (rc == ERANGE)
            continue;
        // pw_dir points into the buffer, which is freed at the end of this pass, so the text has
        // to be copied here. A user without an entry leaves the path empty and records no error.
        if (rc == 0 && pResult && pResult->pw_dir)
            Store(pResult->pw_dir, std::strlen(pResult->pw_dir));
        break;
    }
    return *this;
}

CFile& CFile::SetTempDirectory()
{
    char const* szDir = TempDirectoryText();
    Store(szDir, szDir ? std::strlen(szDir) : 0);
    return *this;
}

CFile& CFile::SetCurrentDirectory()
{
    // Starting with ERANGE lets the loop run its first pass. Later only a buffer that was too
    // small repeats it, with sizes doubling from 1024 to 65536; any other error ends it and is
    // reported below.
    int e = ERANGE;
    for (std::size_t nSize = 1024; nSize <= 65536 && e == ERANGE; nSize *= 2) {
        CTextHolder buffer(static_cast<char*>(std::malloc(nSize)));
        if (!buffer.get())
            ThrowMemoryAllocateError();
        if (::getcwd(buffer.get(), nSize)) {
            Store(buffer.get(), std::strlen(buffer.get()));
            return *this;
        }
        e = errno;
    }
    Store(nullptr, 0);
    RUV_LOG_ERROR("getcwd failed with error {:d}", e);
    KeepError(new CErrnoError(static_cast<TPDFErrorCode>(e)), m_pErrorContext);
    return *this;
}

// ---------------------------------------------------------------------------
// CFile: file-system operations

bool CFile::Exists() const
{
    if (!m_szPath) {
        ClearLastError();
        return false;
    }
    struct stat st;
    if (::stat(m_szPath, &st) == 0) {
        ClearLastError();
        return true;
    }
    int const e = errno;
    // A missing file is an answer, not a failure, so the last error is cleared. Other errors also
    // return false but stay recorded, which lets a caller tell "not there" from "could not look".
    if (e == ENOENT) {
        ClearLastError();
        return false;
    }
    RUV_LOG_ERROR("stat failed with error {:d} ({})", e, m_szPath);
    SetFileError(e, m_szPath, m_pErrorContext);
    return false;
}

namespace {

// stat with the common failure sequence; the empty path fails as the system says.
bool StatOrFail(CFile const& file, struct stat& st)
{
    char const* szPath = file.GetPath() ? file.GetPath() : "";
    if (::stat(szPath, &st) == 0) {
        ClearLastError();
        return true;
    }
    int const e = errno;
    RUV_LOG_ERROR("stat failed with error {:d} ({})", e, szPath);
    SetFileError(e, szPath, file.GetErrorContext());
    return false;
}

} // namespace

bool CFile::IsDirectory() const
{
    struct stat st;
    return StatOrFail(*this, st) && S_ISDIR(st.st_mode);
}

int64_t CFile::GetLastWriteTime() const
{
    struct stat st;
    // 0 also stands for failure; the last error tells it from a real time of 0. Fractions of a
    // second are dropped.
    return StatOrFail(*this, st) ? static_cast<int64_t>(st.st_mtim.tv_sec) : 0;
}

int64_t CFile::GetLastAccessTime() const
{
    struct stat st;
    return StatOrFail(*this, st) ? static_cast<int64_t>(st.st_atim.tv_sec) : 0;
}

// An existing directory is a failure with EEXIST unless bWithParents is set; then the call
// succeeds, as the wanted state is reached.
bool CFile::CreateDirectory(bool bWithParents) const
{
    if (!m_szPath) {
        ClearLastError();
        return false;
    }
    int e = MakeDirectory(m_szPath);
    if (e == 0) {
        ClearLastError();
        return true;
    }
    if (bWithParents) {
        // ENOENT means that a directory above is missing. CreateParentDirectoryPath records its
        // own error, so its failure is passed on without a second report.
        if (e == ENOENT) {
            if (!CreateParentDirectoryPath())
                return false;
            e = MakeDirectory(m_szPath);
            if (e == 0) {
                ClearLastError();
                return true;
            }
        }
        // Also after the parents were made: another process may have been quicker.
        if (e == EEXIST && StatIsDirectory(m_szPath)) {
            ClearLastError();
            return true;
        }
    }
    RUV_LOG_ERROR("mkdir failed with error {:d} ({})", e, m_szPath);
    SetFileError(e, m_szPath, m_pErrorContext);
    return false;
}

// Makes the directories above the path, not the last component. For "/a/b/c/d" with only "/a"
// present, the way back fails with ENOENT at "/a/b/c" and makes "/a/b"; the way forward then makes
// "/a/b/c". A path without an inner slash succeeds with nothing to do.
bool CFile::CreateParentDirectoryPath() const
{
    if (!m_szPath) {
        ClearLastError();
        return false;
    }
    std::size_t const nLength = std::strlen(m_szPath);
    CTextHolder copy(CopyText(m_szPath, nLength));
    char* p = copy.get();

    // Backwards to the deepest ancestor that exists or can be made. The first
    // character (the root) is never touched.
    std::size_t nForwardFrom = 1;
    for (std::size_t i = nLength; i-- > 1;) {
        if (p[i] != '/')
            continue;
        // Each slash is replaced by a terminator for a moment, so that the one copy serves as the
        // path of every ancestor in turn. It must be put back before the search goes on, or the
        // longer paths would stay cut.
        p[i] = 0;
        int const e = MakeDirectory(p);
        bool const bExisting = e == EEXIST && StatIsDirectory(p);
        p[i] = '/';
        if (e == 0 || bExisting) {
            // The scan resumes behind this slash, so the directory just found or made is not tried
            // again.
            nForwardFrom = i + 1;
            break;
        }
        if (e == ENOENT)
            continue;
        SetFileError(e, m_szPath, m_pErrorContext);
        return false;
    }
    // Forwards: every directory below the one found.
    for (std::size_t i = nForwardFrom; i < nLength; ++i) {
        if (p[i] != '/')
            continue;
        p[i] = 0;
        int const e = MakeDirectory(p);
        // Another process may create the same directory in between; that is accepted as long as it
        // is a directory and not a file.
        if (e != 0 && !(e == EEXIST && StatIsDirectory(p))) {
            RUV_LOG_ERROR("mkdir failed with error {:d} ({})", e, p);
            SetFileError(e, p, m_pErrorContext);
            return false;
        }
        p[i] = '/';
    }
    ClearLastError();
    return true;
}

bool CFile::RemoveDirectory() const
{
    if (!m_szPath) {
        ClearLastError();
        return false;
    }
    // rmdir accepts only an empty directory, which is why DeleteTree empties it first.
    if (::rmdir(m_szPath) == 0) {
        ClearLastError();
        return true;
    }
    int const e = errno;
    RUV_LOG_ERROR("rmdir failed with error {:d} ({})", e, m_szPath);
    SetFileError(e, m_szPath, m_pErrorContext);
    return false;
}

bool CFile::Delete(bool) const
{
    if (!m_szPath) {
        ClearLastError();
        return false;
    }
    if (std::remove(m_szPath) == 0) {
        ClearLastError();
        return true;
    }
    int const e = errno;
    RUV_LOG_ERROR("remove failed with error {:d} ({})", e, m_szPath);
    SetFileError(e, m_szPath, m_pErrorContext);
    return false;
}

bool CFile::MoveTo(CFile const& target, bool bOverwrite, bool) const
{
    char const* szTarget = target.m_szPath;
    if (!m_szPath || !szTarget) {
        ClearLastError();
        return false;
    }
    int rc;
    if (bOverwrite) {
        struct stat stSource, stTarget;
        // A target that is the source itself must not be deleted first.
        bool const bSame = ::stat(m_szPath, &stSource) == 0 && ::stat(szTarget, &stTarget) == 0 &&
                           stSource.st_dev == stTarget.st_dev && stSource.st_ino == stTarget.st_ino;
        if (!bSame && target.Exists() && !target.Delete())
            return false;
        // If both paths name the same file, rename succeeds without doing anything; otherwise an
        // existing target has been deleted above.
        rc = ::rename(m_szPath, szTarget);
    } else {
        if (target.Exists()) {
            // MoveToUnique looks for exactly this code to decide whether another name is worth
            // trying.
            SetFileError(EEXIST, szTarget, m_pErrorContext);
            return false;
        }
        // The test above leaves a window in which another process may create the
        // target; the exclusive rename closes it where the file system supports it.
        rc = ::renameat2(AT_FDCWD, m_szPath, AT_FDCWD, szTarget, RENAME_NOREPLACE);
        // These codes mean that the flag is not supported, not that the move failed, so plain
        // rename takes over and the Exists test above is what protects the target.
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP))
            rc = ::rename(m_szPath, szTarget);
        else if (rc != 0 && errno == EEXIST) {
            SetFileError(EEXIST, szTarget, m_pErrorContext);
            return false;
        }
    }
    if (rc == 0) {
        ClearLastError();
        return true;
    }
    int const e = errno;
    RUV_LOG_ERROR("rename failed with error {:d} ({} --> {})", e, m_szPath, szTarget);
    SetFileError(e, szTarget, m_pErrorContext);
    return false;
}

// ---------------------------------------------------------------------------
// Recursive operations

namespace {

// Deeper trees are refused: they come from link loops or copies into themselves.
constexpr int kMaxTreeDepth = 1024;

bool RefuseDepth(CFile const& file)
{
    RUV_LOG_ERROR("Directory tree too deep ({})", file.GetPath());
    SetFileError(ELOOP, file.GetPath(), file.GetErrorContext());
    return false;
}

// Works from the leaves up: the contents go first, then the directory itself. The first failure
// stops everything, and what was deleted before it stays deleted.
bool DeleteTree(CFile const& file, bool bFlag, int nDepth)
{
    if (!file) {
        ClearLastError();
        return false;
    }
    struct stat st;
    // A link is removed itself; what it points to stays.
    if (::lstat(file.GetPath(), &st) != 0 || !S_ISDIR(st.st_mode))
        return file.Delete(bFlag);
    if (nDepth >= kMaxTreeDepth)
        return RefuseDepth(file);
    {
        // The finder lives in a block of its own, so each level closes its directory handle before
        // removing the directory.
        CFileFinder finder(file, false, nullptr);
        while (finder.WasFound()) {
            if (!DeleteTree(finder.GetFile(), bFlag, nDepth + 1))
                return false;
            finder.FindNextFile();
        }
    }
    return file.RemoveDirectory();
}

bool IsSameOrInside(CFile const& source, CFile const& target)
{
    // The text test covers a target below the source, such as "/a/b" for "/a", and the identical
    // path, for which the subpath is empty but not null. Device and inode numbers catch the same
    // directory reached under another name.
    if (target.GetSubpathFrom(source))
        return true;
    struct stat stSource, stTarget;
    return ::stat(source.GetPath(), &stSource) == 0 && ::stat(target.GetPath(), &stTarget) == 0 &&
           stSource.st_dev == stTarget.st_dev && stSource.st_ino == stTarget.st_ino;
}

bool CopyTree(CFile const& source, CFile const& target, bool bOverwrite, bool bMerge, int nDepth)
{
    // Asking Exists first avoids the logged error IsDirectory would produce for a missing source,
    // which goes on to CopyTo like a file.
    if (source.Exists() && source.IsDirectory()) {
        if (nDepth >= kMaxTreeDepth)
            return RefuseDepth(source);
        if (nDepth == 0 && IsSameOrInside(source, target)) {
            // Copied into itself the tree would grow without end, and replaced by
            // itself it would be deleted.
            SetFileError(EINVAL, target.GetPath(), source.GetErrorContext());
            return false;
        }
        if (target.Exists()) {
            // Merging needs a directory on both sides and keeps what the target already holds.
            // Otherwise the target is deleted and made anew with bOverwrite, or the copy ends with
            // EEXIST.
            if (!(bMerge && target.IsDirectory())) {
                if (!bOverwrite) {
                    SetFileError(EEXIST, target.GetPath(), source.GetErrorContext());
                    return false;
                }
                if (!DeleteTree(target, false, 0) || !target.CreateDirectory(false))
                    return false;
            }
        } else if (!target.CreateDirectory(false)) {
            return false;
        }
        CFileFinder finder(source, false, nullptr);
        while (finder.WasFound()) {
            CFile const child(target, finder.GetFile().GetName(), target.GetErrorContext());
            if (!CopyTree(finder.GetFile(), child, bOverwrite, bMerge, nDepth + 1))
                return false;
            finder.FindNextFile();
        }
        // For an empty source directory the finder leaves ENOENT as the last error, although the
        // copy succeeded.
        ClearLastError();
        return true;
    }
    // With bOverwrite a directory standing where a file is to go is deleted with all its contents
    // first.
    if (bOverwrite && target.Exists() && target.IsDirectory() && !DeleteTree(target, false, 0))
        return false;
    return source.CopyTo(target, bOverwrite);
}

} // namespace

bool CFile::DeleteRecursive(bool bFlag) const
{
    if (!DeleteTree(*this, bFlag, 0))
        return false;
    ClearLastError();
    return true;
}

bool CFile::CopyRecursiveTo(CFile const& target, bool bOverwrite, bool bMerge) const
{
    if (!m_szPath || !target.m_szPath) {
        ClearLastError();
        return false;
    }
    return CopyTree(*this, target, bOverwrite, bMerge, 0);
}

CFile& CFile::MakeUnique(char const* szFormat, bool bKeepExtension, int nFirst)
{
    // A free name is kept as it is, and no candidate is formed.
    if (!Exists())
        return *this;
    CFileUniqueIterator iterator(*this, szFormat, bKeepExtension, nFirst);
    while (iterator.GetFile()) {
        // The candidate is only tested, and no file is created under it. MoveToUnique instead
        // makes the move itself the test.
        if (!iterator.GetFile().Exists()) {
            *this = iterator.GetFile();
            return *this;
        }
        if (!iterator.Next())
            break;
    }
    // No candidate: the format was refused or the numbers ran out.
    SetFileError(EINVAL, m_szPath, m_pErrorContext);
    return *this;
}

bool CFile::MoveToUnique(CFile& target, char const* szFormat, bool bKeepExtension, int nFirst) const
{
    if (MoveTo(target, false))
        return true;
    // Only a taken name justifies trying others; a missing source or a refused access would fail
    // for every candidate as well.
    if (GetLastErrorCode() != EEXIST)
        return false;
    CFileUniqueIterator iterator(target, szFormat, bKeepExtension, nFirst);
    bool bMoved = false;
    while (iterator.GetFile()) {
        if (MoveTo(iterator.GetFile(), false)) {
            bMoved = true;
            break;
        }
        if (GetLastErrorCode() != EEXIST || !iterator.Next())
            break;
    }
    // On success the caller learns the name really used. After another error target holds the
    // candidate that failed, and it is empty when the candidates ran out.
    target = iterator.GetFile();
    return bMoved;
}

// ---------------------------------------------------------------------------
// CFileFinder

CFileFinder::CFileFinder(CFile const& directory, bool bFilesOnly, char const* szExtension)
    : m_current(directory.GetErrorContext()),
      m_directory(directory),
      m_bFilesOnly(bFilesOnly),
      m_pDir(nullptr),
      m_szExtension(nullptr),
      m_nExtensionLength(0),
      m_bFound(false)
{
    // The constructor already moves to the first match, so callers loop with WasFound, use GetFile
    // and then call FindNextFile. Starting with FindNextFile would skip an entry.
    if (szExtension) {
        m_nExtensionLength = std::strlen(szExtension);
        m_szExtension = CopyText(szExtension, m_nExtensionLength);
    }
    char const* szDir = m_directory.GetPath() ? m_directory.GetPath() : "";
    DIR* pDir = ::opendir(szDir);
    if (!pDir) {
        int const e = errno;
        RUV_LOG_ERROR("opendir failed with error {:d} ({})", e, szDir);
        SetFileError(e, szDir, nullptr);
        return;
    }
    m_pDir = pDir;
    // A directory without a matching entry sets ENOENT as the last error, just as a lookup of one
    // missing file does. The context is not told.
    if (ReadNext())
        ClearLastError();
    else
        SetFileError(ENOENT, szDir, nullptr);
}

CFileFinder::CFileFinder(CFile const& file)
    : m_current(file),
      m_directory(file.GetErrorContext()),
      m_bFilesOnly(false),
      m_pDir(nullptr),
      m_szExtension(nullptr),
      m_nExtensionLength(0),
      m_bFound(false)
{
    m_directory.SetParentOf(file);
    char const* szPath = file.GetPath() ? file.GetPath() : "";
    struct stat st;
    // This form describes a single file: m_pDir stays null, so the first FindNextFile ends the
    // search.
    if (::stat(szPath, &st) == 0) {
        m_bFound = true;
        ClearLastError();
        return;
    }
    int const e = errno;
    RUV_LOG_ERROR("stat failed with error {:d} ({})", e, szPath);
    SetFileError(e, szPath, nullptr);
}

CFileFinder::~CFileFinder()
{
    if (m_pDir)
        ::closedir(static_cast<DIR*>(m_pDir));
    std::free(m_szExtension);
}

bool CFileFinder::FindNextFile()
{
    bool const bFound = m_pDir ? ReadNext() : (m_bFound = false);
    // Reaching the end is the normal way out of the loop and must not look like an error.
    ClearLastError();
    return bFound;
}

bool CFileFinder::ReadNext()
{
    if (!m_pDir) {
        m_bFound = false;
        return false;
    }
    for (;;) {
        struct dirent const* pEntry = ::readdir(static_cast<DIR*>(m_pDir));
        if (!pEntry) {
            m_bFound = false;
            return false;
        }
        char const* szName = pEntry->d_name;
        std::size_t const nName = std::strlen(szName);
        // For "txt" a name needs at least 3 + 2 = 5 bytes: "a.txt" passes, ".txt" and "atxt" do
        // not. Case matters, and an extension with a dot inside, such as "tar.gz", works too.
        if (m_szExtension) {
            // At least one character, a dot and exactly the extension.
            if (nName < m_nExtensionLength + 2 || szName[nName - m_nExtensionLength - 1] != '.' ||
                std::memcmp(szName + nName - m_nExtensionLength, m_szExtension, m_nExtensionLength) != 0)
                continue;
        }
        // Skips the directory itself and its parent; DeleteTree and CopyTree would otherwise
        // descend into them. Other names with a leading dot are delivered.
        if (szName[0] == '.' && (nName == 1 || (nName == 2 && szName[1] == '.')))
            continue;
        // The path is set before the type is known because IsDirectory below needs it. A rejected
        // entry is simply overwritten by the next one.
        m_current.SetChildOf(m_directory, szName);
        if (m_bFilesOnly) {
            bool bDirectory;
            // The entry type saves a stat where the system reports it; links are
            // followed, as the type test does.
            if (pEntry->d_type == DT_DIR)
                bDirectory = true;
            else if (pEntry->d_type == DT_REG)
                bDirectory = false;
            else
                bDirectory = m_current.IsDirectory();
            if (bDirectory)
                continue;
        }
        m_bFound = true;
        return true;
    }
}

// ---------------------------------------------------------------------------
// CFileUniqueIterator

namespace {

// Exactly one integer conversion with flags, width and precision of at most three
// digits each; "%%" elsewhere. Anything else could read arguments that are not there.
bool IsCounterFormat(char const* szFormat)
{
    // "_%03d" and "%%_%d" pass. "%s", "%ld", "%*d", "%d%d", a text without a conversion and a lone
    // "%" at the end are refused.
    if (!szFormat || std::strlen(szFormat) > 250)
        return false;
    int nConversions = 0;
    for (char const* p = szFormat; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '%')
            continue;
        // The test for the terminator is needed because strchr finds it too, which would carry p
        // past the end of the format.
        while (*p && std::strchr("-+ #0", *p))
            ++p;
        int nDigits = 0;
        // The loop accepts a fourth digit on purpose, so that the test behind it can see that
        // there were too many: "%999d" passes, "%1000d" does not. The bound keeps the length of
        // the result small.
        while (*p >= '0' && *p <= '9' && nDigits <= 3) {
            ++p;
            ++nDigits;
        }
        if (nDigits > 3)
            return false;
        if (*p == '.') {
            ++p;
            nDigits = 0;
            while (*p >= '0' && *p <= '9' && nDigits <= 3) {
                ++p;
                ++nDigits;
            }
            if (nDigits > 3)
                return false;
        }
        if (!*p || !std::strchr("diouxX", *p))
            return false;
        ++nConversions;
    }
    return nConversions == 1;
}

} // namespace

CFileUniqueIterator::CFileUniqueIterator(CFile const& file, char const* szFormat, bool bKeepExtension, int nFirst)
    : m_directory(file.GetErrorContext()),
      m_candidate(file),
      m_szExtension(nullptr),
      m_szFormat(nullptr),
      m_szName(nullptr),
      m_nCounter(nFirst),
      m_bExhausted(false)
{
    m_directory.SetParentOf(file);
    char const* szExtension = bKeepExtension ? file.GetExtension() : nullptr;
    // The extension is set aside and the number goes before it: "a.txt" with "_%d" and nFirst 1
    // gives "a_1.txt". Without bKeepExtension the result is "a.txt_1".
    if (szExtension && *szExtension)
        m_szExtension = CopyText(szExtension, std::strlen(szExtension));
    if (szExtension)
        m_candidate.SetBase();
    char const* szName = m_candidate.GetName();
    if (!szName)
        szName = "";
    m_szName = CopyText(szName, std::strlen(szName));
    if (IsCounterFormat(szFormat)) {
        std::size_t const nFormat = std::strlen(szFormat);
        // The extension is passed as an argument and not pasted into the format, so a "%" in it is
        // printed as an ordinary character. A refused format leaves m_szFormat null, which makes
        // Next fail.
        m_szFormat = m_szExtension ? JoinTexts(szFormat, nFormat, ".%s", 3) : CopyText(szFormat, nFormat);
    }
    // Prepares the first candidate, so GetFile can be used before any further call to Next.
    Next();
}

CFileUniqueIterator::~CFileUniqueIterator()
{
    std::free(m_szExtension);
    std::free(m_szFormat);
    std::free(m_szName);
}

bool CFileUniqueIterator::Next()
{
    if (!m_szFormat || m_bExhausted) {
        m_candidate = static_cast<char const*>(nullptr);
        return false;
    }
    // The argument is passed in any case; a format without ".%s" just ignores it, as printf
    // functions do with surplus arguments.
    char const* szExtension = m_szExtension ? m_szExtension : "";
    // The format is checked to hold one integer conversion (and our ".%s").
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int const nSuffix = std::snprintf(nullptr, 0, m_szFormat, m_nCounter, szExtension);
#pragma GCC diagnostic pop
    if (nSuffix < 0) {
        m_candidate = static_cast<char const*>(nullptr);
        return false;
    }
    std::size_t const nName = std::strlen(m_szName);
    // The first snprintf only measured the suffix, so the buffer fits exactly. The name is copied
    // with memcpy and kept out of the format, where a "%" in it would be read as a conversion.
    CTextHolder name(AllocText(nName + static_cast<std::size_t>(nSuffix)));
    std::memcpy(name.get(), m_szName, nName);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name.get() + nName, static_cast<std::size_t>(nSuffix) + 1, m_szFormat, m_nCounter, szExtension);
#pragma GCC diagnostic pop
    // The candidate with INT_MAX is still delivered, and the call after it ends the series.
    // Counting on would overflow a signed int, which is undefined.
    if (m_nCounter == INT_MAX)
        m_bExhausted = true;
    else
        ++m_nCounter;
    m_candidate.SetChildOf(m_directory, name.get());
    return static_cast<bool>(m_candidate);
}

} // namespace RUV
