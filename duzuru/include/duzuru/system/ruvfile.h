// Paths, file-system operations and directory listing.
//
// A CFile is a path text in the system's 8-bit form, exactly as it is handed to the
// file system, with "/" as separator. It holds no open file. Every operation that
// touches the file system returns its outcome and leaves it in the calling thread's
// last error: an empty error on success, else a CFileError whose code is the system
// error number and whose property "File" names the path. A copy of a failure goes to
// the error context the path carries, and most failures are logged on "duzuru".
//
// Streams on files and temporary files are in ruvfilestream.h.
#pragma once

#include <duzuru/core/ruverror.h>

#include <cstdint>

namespace RUV {

class IErrorContext;

// The error of a failed file operation: a system error with the property "File".
// Contexts receive CErrnoError copies (Clone), not CFileError objects.
class CFileError : public CErrnoError {
public:
    // szPath may be null: the property is then added without text.
    CFileError(TPDFErrorCode nErrno, char const* szPath);
};

// Removes "." and ".." segments in place. Texts that begin with "/" are normalised as
// RFC 3986 section 5.2.4 does (/a/b/../c gives /a/c, /a/./b/ gives /a/b/, /a/.. gives /).
// In a relative text, ".." segments that have nothing left to remove are kept
// (a/../../x gives ../x), so a relative path never turns into an absolute one.
// Returns the text; a null text is returned as is.
char* RemoveDotSegments(char* szPath);

// Writes the temporary directory (PDFTMPDIR, else TMP, else "/tmp") into the buffer.
// False, with the empty text in the buffer, when there is no temporary directory (the
// variable is empty or 400 bytes or longer) or it does not fit.
bool get_temp_path(char* pBuffer, int nSize);

// Creates a new, empty file with a unique name "<directory>/<prefix>XXXXXX" (the six
// characters chosen by mkstemp, created exclusively) and writes its path into the
// buffer. A null directory means the temporary directory. False when the directory is
// empty, the name does not fit or the file cannot be created (the last error then
// holds the system's error).
bool get_temp_file_name(char* pBuffer, int nSize, char const* szDirectory, char const* szPrefix);

class CFile {
public:
    // The empty path.
    CFile() noexcept : m_szPath(nullptr), m_pErrorContext(nullptr) {}
    explicit CFile(IErrorContext* pContext) noexcept : m_szPath(nullptr), m_pErrorContext(pContext) {}
    // A null or empty text gives the empty path.
    CFile(char const* szPath, IErrorContext* pContext = nullptr);
    CFile(CFile const& other);
    CFile(CFile const& other, IErrorContext* pContext);
    // The parent's path with each name appended as a child in turn.
    CFile(CFile const& parent, char const* szName, IErrorContext* pContext = nullptr);
    CFile(CFile const& parent, char const* szName1, char const* szName2, IErrorContext* pContext = nullptr);
    CFile(CFile const& parent, char const* szName1, char const* szName2, char const* szName3,
          IErrorContext* pContext = nullptr);
    virtual ~CFile();

    CFile& operator=(char const* szPath);
    // Copies the path only; this object keeps its error context.
    CFile& operator=(CFile const& other);
    // The first nLength bytes of the text (fewer when the text ends earlier).
    CFile& Set(char const* szPath, unsigned long nLength);

    // ---- queries (never touch the file system)

    // The path, or null for the empty path.
    char const* GetPath() const noexcept { return m_szPath; }
    explicit operator bool() const noexcept { return m_szPath != nullptr; }
    IErrorContext* GetErrorContext() const noexcept { return m_pErrorContext; }
    // The text after the last "/" ("" for "/"); null for the empty path.
    char const* GetName() const noexcept;
    // The extension of the name without its dot: after the last "." of the name, a dot
    // at the name's start not counting. Null when there is none; "" for "file.".
    char const* GetExtension() const noexcept;
    // Without an extension: whether szExtension is null. With one: whether it equals
    // szExtension (exactly, or folding Windows-1252 letters).
    bool HasExtension(char const* szExtension, bool bIgnoreCase = false) const noexcept;
    // For base a/b: "" for a/b itself, "c/d" for a/b/c/d, null for anything else.
    // Points into this object's path.
    char const* GetSubpathFrom(CFile const& base) const noexcept;
    // Writes a form of the path that fits into nSize bytes including the terminator,
    // eliding the middle with "..." (see the source for the exact forms). Returns the
    // buffer; null for a null buffer.
    char* ShortenToBufferSize(char* pBuffer, unsigned long nSize) const noexcept;

    // ---- derived paths (each changes this object and returns it)

    CFile& SetChildOf(CFile const& parent, char const* szName);
    CFile& SetChild(char const* szName) { return SetChildOf(*this, szName); }
    // The text before the last "/"; "/" for the root and its children, empty for a
    // path without separator.
    CFile& SetParentOf(CFile const& other);
    CFile& SetParent() { return SetParentOf(*this); }
    // The path without the extension of its name (the dot goes too).
    CFile& SetBaseOf(CFile const& other);
    CFile& SetBase() { return SetBaseOf(*this); }
    CFile& AddExtension(char const* szExtension);
    CFile& SetExtension(char const* szExtension);
    CFile& AddNamePrefix(char const* szPrefix);
    // Removes the characters matched by the pattern ("?" matches any one) from the
    // front of the name. False, path unchanged, when the name does not start with the
    // pattern or nothing of the name would be left.
    bool RemoveNamePrefix(char const* szPattern);
    // Cuts a name longer than nMaxLength to exactly that length, keeping its extension
    // when it fits. The Boolean has no effect.
    CFile& ShortenName(unsigned long nMaxLength, bool bUnused = false);
    // An absolute text replaces the path; another is appended as a child, dot segments
    // are removed and one trailing "/" goes.
    CFile& CombineWith(char const* szPath);
    // A relative path is resolved against the current directory.
    CFile& MakeAbsolute();

    // ---- well-known directories

    // HOME when set (set but empty: the empty path), else the password database entry of
    // the real user; the empty path when there is none.
    CFile& SetUserHomeDirectory();
    // PDFTMPDIR, else TMP, else "/tmp"; the first variable that is set wins even when it
    // is empty; a value of 400 bytes or more gives the empty path.
    CFile& SetTempDirectory();
    // The process's working directory; the empty path (and a system error as the last
    // error) when it cannot be read.
    CFile& SetCurrentDirectory();

    // ---- file-system operations

    // False for a missing entry with an empty last error and no log.
    bool Exists() const;
    // Follows symbolic links; a missing entry is an error.
    bool IsDirectory() const;
    // Seconds since 1970-01-01 UTC; 0 on failure.
    int64_t GetLastWriteTime() const;
    int64_t GetLastAccessTime() const;
    // With parents, missing directories above are created and an existing directory
    // counts as success.
    bool CreateDirectory(bool bWithParents = false) const;
    // Creates every missing directory above the last component.
    bool CreateParentDirectoryPath() const;
    bool RemoveDirectory() const;
    // A file or an empty directory. The Boolean has no effect.
    bool Delete(bool bUnused = false) const;
    // Copies the file's bytes to the target. Without overwrite an existing target is
    // refused with code 17 (EEXIST). A source that cannot be read leaves the target as
    // it was. The last Boolean has no effect.
    bool CopyTo(CFile const& target, bool bOverwrite = false, bool bUnused = false) const;
    // Renames the file or directory. Without overwrite an existing target is refused
    // with code 17. The last Boolean has no effect.
    bool MoveTo(CFile const& target, bool bOverwrite = false, bool bUnused = false) const;

    // A file, or a directory with everything in it. A symbolic link is removed itself,
    // never what it points to. The Boolean is handed to Delete.
    bool DeleteRecursive(bool bUnused = false) const;
    // A file, or a directory with everything in it. An existing target directory is
    // refused with code 17 unless bMerge (copy into it) or bOverwrite (replace it).
    bool CopyRecursiveTo(CFile const& target, bool bOverwrite = false, bool bMerge = false) const;
    // When the path exists, replaces it by the first candidate of CFileUniqueIterator
    // that does not. szFormat holds exactly one integer conversion, e.g. "(%d)".
    CFile& MakeUnique(char const* szFormat, bool bKeepExtension, int nFirst);
    // Moves this file to target or, when target exists, to the first free candidate
    // derived from it; target then holds the name tried last.
    bool MoveToUnique(CFile& target, char const* szFormat, bool bKeepExtension, int nFirst) const;

private:
    // Stores a copy of nLength bytes under the trailing-separator rule (a text of two or
    // more characters loses one trailing "/"); an empty text stores the empty path.
    void Store(char const* szText, uint64_t nLength);
    // Takes over a malloc'ed text and applies the same rule.
    void Adopt(char* szText, uint64_t nLength) noexcept;

    char* m_szPath;
    IErrorContext* m_pErrorContext;
};

// Walks the entries of one directory ("." and ".." left out), optionally only files
// and only names "<something>.<extension>" (case matters). Entries come in the order of
// the system's directory stream.
//
//     for (CFileFinder finder(dir, false, nullptr); finder.WasFound(); finder.FindNextFile())
//         use(finder.GetFile());
class CFileFinder {
public:
    // Opens the directory and moves to the first match. No match leaves a CFileError of
    // code 2 (ENOENT) for the directory as the last error; a directory that does not
    // open, its system error.
    CFileFinder(CFile const& directory, bool bFilesOnly, char const* szExtension);
    // The single-file form: one match, the file itself, when it exists.
    explicit CFileFinder(CFile const& file);
    virtual ~CFileFinder();
    CFileFinder(CFileFinder const&) = delete;
    CFileFinder& operator=(CFileFinder const&) = delete;

    bool WasFound() const noexcept { return m_bFound; }
    CFile const& GetFile() const noexcept { return m_current; }
    CFile const& GetDirectory() const noexcept { return m_directory; }
    bool IsDirectory() const { return m_current.IsDirectory(); }
    int64_t GetLastWriteTime() const { return m_current.GetLastWriteTime(); }
    int64_t GetLastAccessTime() const { return m_current.GetLastAccessTime(); }

    // Moves to the next match; the last error becomes empty.
    bool FindNextFile();
    // Reads entries until the next match.
    bool ReadNext();

private:
    CFile m_current;
    CFile m_directory;
    bool m_bFilesOnly;
    void* m_pDir;  // the system's DIR stream
    char* m_szExtension;
    uint64_t m_nExtensionLength;
    bool m_bFound;
};

// Candidate names for a file that must not overwrite another: the name followed by a
// counter formatted with a printf-style format holding exactly one integer conversion
// (flags, width and precision of at most three digits allowed; "%%" for a percent
// sign), kept before the extension when asked. With "(%d)", keep extension and first
// number 1, /out/report.pdf gives /out/report(1).pdf, /out/report(2).pdf, ...; without
// keep extension /out/report.pdf(1), ... A format that does not have this form, or a
// counter that would overflow, gives the empty candidate.
class CFileUniqueIterator {
public:
    CFileUniqueIterator(CFile const& file, char const* szFormat, bool bKeepExtension, int nFirst);
    virtual ~CFileUniqueIterator();
    CFileUniqueIterator(CFileUniqueIterator const&) = delete;
    CFileUniqueIterator& operator=(CFileUniqueIterator const&) = delete;

    // Forms the candidate for the next number; whether it is not empty.
    bool Next();
    CFile const& GetFile() const noexcept { return m_candidate; }

private:
    CFile m_directory;
    CFile m_candidate;
    char* m_szExtension;  // kept extension without its dot, or null
    char* m_szFormat;     // the counter format with ".%s" appended when there is an extension; null when refused
    char* m_szName;       // the bare name
    int m_nCounter;
    bool m_bExhausted;
};

} // namespace RUV
