// The file structure checks that need the whole file: header, binary comment, trailer
// identifier and object count for PDF/A, the profile's file rules, and the report of a
// rebuilt cross-reference table.
#include <rudadu/pdfa/pdfvalidator.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdfxref.h>

#include <cstdio>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errHeaderOffset = 0x00418105;
constexpr TPDFErrorCode c_errHeaderFormat = 0x0041811B;
constexpr TPDFErrorCode c_errBinaryComment = 0x00418107;
constexpr TPDFErrorCode c_errNoID = 0x00418111;
constexpr TPDFErrorCode c_errObjectCount = 0x00418319;
constexpr TPDFErrorCode c_errXRefOffset = 0x00418309;
constexpr TPDFErrorCode c_errFileSize1 = 0x83510000;
constexpr TPDFErrorCode c_errFileSize2 = 0x83510001;
constexpr TPDFErrorCode c_errVersionMax = 0x83510002;
constexpr TPDFErrorCode c_errVersionMin = 0x83510003;
constexpr TPDFErrorCode c_errLinearization = 0x83510006;

// Compared with the count of the cross-reference table. Since the test is "greater than", a table
// of exactly 8388607 entries passes.
constexpr int c_nMaxObjects = 8388607;

// Field by field: major, minor, extension level.
int CompareVersions(int const a[3], int const b[3]) noexcept
{
    // The first field that differs decides and later fields are not looked at: {1, 7, 3} against
    // {1, 7, 8} gives -1, {2, 0, 0} against {1, 7, 8} gives 1.
    for (int i = 0; i < 3; ++i)
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    return 0;
}

// "%d.%d" up to 1.6 (and for major 0), "%d.%d.%d" beyond, at most 20 characters.
void FormatVersion(char (&szText)[21], int const version[3]) noexcept
{
    // So {1, 4, 0} becomes "1.4", while {1, 7, 3} becomes "1.7.3" and {2, 0, 0} becomes "2.0.0".
    // An extension level on a version up to 1.6 does not appear in the text, although
    // CompareVersions takes it into account.
    if (version[0] == 0 || (version[0] == 1 && version[1] <= 6))
        std::snprintf(szText, sizeof(szText), "%d.%d", version[0], version[1]);
    else
        std::snprintf(szText, sizeof(szText), "%d.%d.%d", version[0], version[1], version[2]);
}

// The version written in the header ("%PDF-M.m" at the header offset; the file's own
// version may have been raised by the catalog's Version), and the header's first bytes.
struct CHeader {
    int m_nMajor = 0;
    int m_nMinor = 0;
    unsigned char m_aBytes[16] = {};
    // The number of bytes of m_aBytes that were read. Bytes past it are zero, so a test of a fixed
    // index has to check this count first.
    int m_nBytes = 0;
    bool m_bDigits = false; // "%PDF-" is followed by digits, a full stop and digits
};

// Starts from the version the file layer holds and replaces it once both numbers have been parsed.
// An early return therefore still gives a version to compare, with m_bDigits false. The call moves
// the position of the input stream.
CHeader ReadHeader(CFile* pFile)
{
    CHeader header;
    RUV::CMajorMinorVersion const& version = pFile->GetVersion();
    header.m_nMajor = static_cast<int>(version.GetMajor());
    header.m_nMinor = static_cast<int>(version.GetMinor());
    CByteStreamPtr const& pInput = pFile->GetInputStream();
    long long const nOffset = pFile->GetHeaderOffset();
    if (!RUV::IsObjectAddress(pInput.get()) || nOffset < 0)
        return header;
    pFile->SyncInput();
    if (!pInput->Seek(nOffset))
        return header;
    header.m_nBytes = static_cast<int>(pInput->ReadAll(header.m_aBytes, sizeof(header.m_aBytes)));
    unsigned char const* p = header.m_aBytes;
    int const n = header.m_nBytes;
    // Eight bytes is the shortest complete header, as in "%PDF-1.4"; the count test also keeps the
    // five comparisons within the bytes read.
    if (n < 8 || p[0] != '%' || p[1] != 'P' || p[2] != 'D' || p[3] != 'F' || p[4] != '-')
        return header;
    int i = 5;
    int nMajor = 0;
    int nMinor = 0;
    int nDigits = 0;
    // The limit of four digits keeps the value at 9999 or below, so the int cannot overflow. A
    // fifth digit in the major number stops the loop and then fails the test for the full stop.
    for (; i < n && p[i] >= '0' && p[i] <= '9' && nDigits < 4; ++i, ++nDigits)
        nMajor = nMajor * 10 + (p[i] - '0');
    if (nDigits == 0 || i >= n || p[i] != '.')
        return header;
    ++i;
    nDigits = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9' && nDigits < 4; ++i, ++nDigits)
        nMinor = nMinor * 10 + (p[i] - '0');
    if (nDigits == 0)
        return header;
    // Reached with both numbers present: "%PDF-1.4" followed by a line feed gives major 1, minor
    // 4. The bytes stay in the result, so OnFile can look at what follows the version.
    header.m_nMajor = nMajor;
    header.m_nMinor = nMinor;
    header.m_bDigits = true;
    return header;
}

// The trailer's ID: an array of two strings, neither empty.
bool HasFileIdentifier(CObjectPtr const& pTrailer)
{
    if (!RUV::IsObjectAddress(pTrailer.get()))
        return false;
    CObjectPtr const pID = pTrailer->GetEntry("ID");
    // Further elements beyond the first two are tolerated; just the first two are examined.
    if (!RUV::IsObjectAddress(pID.get()) || !pID->IsArray() || pID->GetSize() < 2)
        return false;
    for (int i = 0; i < 2; ++i) {
        CObjectPtr const pPart = pID->GetAt(i);
        if (!RUV::IsObjectAddress(pPart.get()) || !pPart->IsString() || pPart->GetStringValue().GetLength() == 0)
            return false;
    }
    return true;
}

} // namespace

// Follows Extensions, ADBE and ExtensionLevel down from the catalog and tests the type of the last
// value. Whatever is missing or no integer counts as level 0, which makes the level usable as the
// third field of a version.
int CValidator::GetExtensionLevel()
{
    if (!m_pDocument)
        return 0;
    CObjectPtr const pCatalog = m_pDocument->GetCatalog();
    if (!RUV::IsObjectAddress(pCatalog.get()))
        return 0;
    CObjectPtr const pLevel = pCatalog->GetEntry("Extensions")->GetEntry("ADBE")->GetEntry("ExtensionLevel");
    return RUV::IsObjectAddress(pLevel.get()) && pLevel->IsInteger() ? pLevel->GetIntegerValue() : 0;
}

// Returns true on every path: findings go out through ReportError and do not end the validation.
// The PDF/A tests come first, then those of the profile, which apply without PDF/A as well.
bool CValidator::OnFile(CFile* pFile)
{
    CStaticContextDescription const desc(m_pChainTop, "file");
    if (!RUV::IsObjectAddress(pFile))
        return true;

    if (m_compliance.IsPDFA()) {
        // A displaced header is reported by itself; its format is then not judged, as the later
        // tests belong to a header at offset 0.
        if (pFile->GetHeaderOffset() != 0) {
            ReportError(CValidatorErrors::Create(c_errHeaderOffset, eIssueFormat));
        } else if (m_compliance.GetPDFAPart() == 1) {
            // The file layer reads on after a header whose version is not digits; the
            // file is then no PDF/A file.
            if (!ReadHeader(pFile).m_bDigits)
                ReportError(CValidatorErrors::Create(c_errHeaderFormat, eIssueFormat));
        } else {
            // "%PDF-1.n", an end of line, and a comment line after it.
            CHeader const header = ReadHeader(pFile);
            // With one digit on either side of the full stop, "%PDF-1.n" fills indexes 0 to 7 and
            // the line end must be at index 8. This also rejects "%PDF-1.04": its minor number
            // parses as 4, but index 8 holds a digit.
            unsigned char const* p = header.m_aBytes;
            bool bGood = false;
            if (header.m_bDigits && header.m_nMajor == 1 && header.m_nMinor >= 1 && header.m_nMinor <= 7 &&
                header.m_nBytes >= 10) {
                // Three line ends are accepted: line feed, carriage return, or both in that order.
                // The pair pushes the percent sign to index 10, hence the extra demand for 11
                // bytes.
                if (p[8] == '\n')
                    bGood = p[9] == '%';
                else if (p[8] == '\r')
                    bGood = p[9] == '\n' ? header.m_nBytes >= 11 && p[10] == '%' : p[9] == '%';
            }
            if (!bGood)
                ReportError(CValidatorErrors::Create(c_errHeaderFormat, eIssueFormat));
        }
        if (!pFile->HasBinaryMarker())
            ReportError(CValidatorErrors::Create(c_errBinaryComment, eIssueFormat));
        if (!HasFileIdentifier(pFile->GetTrailer()))
            ReportError(CValidatorErrors::Create(c_errNoID, eIssueMetadata));
        if (pFile->GetXRefTable().GetCount() > c_nMaxObjects)
            ReportError(CValidatorErrors::Create(c_errObjectCount, eIssuePdf));
    }

    CValProfile const* const pProfile = m_pProfile.get();
    // What follows reads the profile, so without one the work is done here.
    if (!pProfile)
        return true;
    CByteStreamPtr const& pInput = pFile->GetInputStream();
    long long const nLength = RUV::IsObjectAddress(pInput.get()) ? static_cast<long long>(pInput->GetLength()) : 0;
    // The limits count units of 1048576 bytes and 0 turns one off. A limit of 5 allows 5242880
    // bytes and reports 5242881. The cast comes before the multiplication so that a large limit
    // does not overflow an int. The two limits are independent, so one file can exceed both.
    if (pProfile->m_nFileSize1 != 0 && nLength > static_cast<long long>(pProfile->m_nFileSize1) * 1048576)
        ReportError(CValidatorErrors::Create(c_errFileSize1, eIssueProfile));
    if (pProfile->m_nFileSize2 != 0 && nLength > static_cast<long long>(pProfile->m_nFileSize2) * 1048576)
        ReportError(CValidatorErrors::Create(c_errFileSize2, eIssueProfile));
    // The version compared is the one written in the header, joined with the extension level of
    // the catalog.
    CHeader const header = ReadHeader(pFile);
    int const aVersion[3] = {header.m_nMajor, header.m_nMinor, GetExtensionLevel()};
    char szVersion[21];
    char szLimit[21];
    // A major number of 0 in the profile means no limit. With a maximum of {1, 7, 0}, a 1.7 file
    // at extension level 3 is too new and is reported as "1.7.3" against "1.7.0".
    if (pProfile->m_maxPdfVersion[0] != 0 && CompareVersions(aVersion, pProfile->m_maxPdfVersion) > 0) {
        FormatVersion(szVersion, aVersion);
        FormatVersion(szLimit, pProfile->m_maxPdfVersion);
        ReportError(CValidatorErrors::SetIssueCategory(new RUV::CError(c_errVersionMax, "v", szVersion, "max", szLimit),
                                                       eIssueProfile));
    }
    // The same test downwards: a minimum of {1, 4, 0} reports a 1.3 file with the texts "1.3" and
    // "1.4". Equality passes in both tests.
    if (pProfile->m_minPdfVersion[0] != 0 && CompareVersions(aVersion, pProfile->m_minPdfVersion) < 0) {
        FormatVersion(szVersion, aVersion);
        FormatVersion(szLimit, pProfile->m_minPdfVersion);
        ReportError(CValidatorErrors::SetIssueCategory(new RUV::CError(c_errVersionMin, "v", szVersion, "min", szLimit),
                                                       eIssueProfile));
    }
    // The presence of a linearization object is all that counts here. The "neg" argument turns the
    // same message into its opposite, and a setting other than required or prohibited reports
    // nothing.
    bool const bLinearized = RUV::IsObjectAddress(pFile->GetLinearizationObject().get());
    if (pProfile->m_linearization == eCheckRequired && !bLinearized)
        ReportError(CValidatorErrors::Create(c_errLinearization, eIssueProfile, "neg", ""));
    else if (pProfile->m_linearization == eCheckProhibited && bLinearized)
        ReportError(CValidatorErrors::Create(c_errLinearization, eIssueProfile, "neg", "not "));
    return true;
}

// Reports without asking for the compliance or the profile, unlike the tests in OnFile.
void CValidator::CFileEvent_RecoveredXRefTable(CFile*)
{
    ReportError(CValidatorErrors::Create(c_errXRefOffset, eIssueFormat));
}

} // namespace PDF
