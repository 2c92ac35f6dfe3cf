// The optimizer's reports: the analysed images and the document's fonts as
// comma-separated text.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvcrtl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace PDF {

namespace {

// Font types by GetType + 1.
char const* const g_szType[] = {"Type3", "Type0", "Type1", "TrueType", "Type1C"};
// Names of extracted programs by GetType - 1.
char const* const g_szTemplate[] = {"fnt%d.pfb", "fnt%d.ttf", "fnt%d.cff"};

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

// The report's file, or standard output; closed on scope exit unless it is standard
// output.
class CReportFile {
public:
    // A null and an empty path both select standard output. m_bOwn repeats the path test rather
    // than looking at m_pFile, so a failed fopen leaves a null file that the destructor skips.
    explicit CReportFile(char const* szPath)
        : m_pFile(szPath && *szPath ? std::fopen(szPath, "w") : stdout), m_bOwn(szPath && *szPath)
    {
    }
    // Standard output is only flushed, since the rest of the process may still write to it.
    ~CReportFile()
    {
        if (m_bOwn && m_pFile)
            std::fclose(m_pFile);
        else if (m_pFile)
            std::fflush(m_pFile);
    }
    // A copy would hold the same FILE, and the second destructor would close it again.
    CReportFile(CReportFile const&) = delete;
    CReportFile& operator=(CReportFile const&) = delete;

    // Null when the file could not be opened; both reports test for it before writing their
    // header.
    std::FILE* Get() const noexcept { return m_pFile; }

private:
    std::FILE* m_pFile;
    bool m_bOwn;
};

// A number of any size in decimal (an image size of hostile dimensions does not fit in
// 64 bits).
std::string Decimal(__int128 n)
{
    bool const bNegative = n < 0;
    // The negation is done in unsigned arithmetic, which is defined even for the smallest
    // __int128, whose positive value has no signed form.
    unsigned __int128 u = bNegative ? static_cast<unsigned __int128>(0) - static_cast<unsigned __int128>(n)
                                    : static_cast<unsigned __int128>(n);
    std::string digits;
    // The body runs before the test so that zero gives "0" and not an empty text.
    do {
        digits.push_back(static_cast<char>('0' + static_cast<int>(u % 10)));
        u /= 10;
    } while (u != 0);
    if (bNegative)
        digits.push_back('-');
    // Digits were collected from the lowest up, the sign last: -120 is gathered as "021-" and
    // turned round here.
    std::reverse(digits.begin(), digits.end());
    return digits;
}

// The filter chain: a name's text, or the array's names joined by ":" (an element that
// is no name gives an empty text, its separator still written).
std::string FilterText(CObjectPtr const& pFilter)
{
    if (pFilter->IsName())
        return pFilter->GetName() ? pFilter->GetName() : "";
    std::string text;
    // A missing filter, or one that is neither name nor array, ends as an empty column.
    if (!pFilter->IsArray())
        return text;
    int const nSize = pFilter->GetSize();
    for (int i = 0; i < nSize; ++i) {
        // The colon keeps a chain inside one comma-separated column: an array of ASCII85Decode and
        // DCTDecode gives "ASCII85Decode:DCTDecode".
        if (i > 0)
            text += ':';
        char const* const szName = pFilter->GetAt(i)->GetName();
        if (szName)
            text += szName;
    }
    return text;
}

// The name in the locale's 8-bit text; UTF-8 when the locale cannot hold it.
std::string Narrow(unsigned short const* szName)
{
    // The first call has no buffer and asks for the size needed. A zero from either call is taken
    // as "cannot be converted" and leads to the UTF-8 path.
    size_t const nBytes = ruv_w2a(nullptr, 0, szName);
    if (nBytes > 0) {
        std::vector<char> buffer(nBytes, 0);
        if (ruv_w2a(buffer.data(), buffer.size(), szName) != 0)
            return buffer.data();
    }
    size_t nUnits = 0;
    while (szName[nUnits])
        ++nUnits;
    // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for two units).
    // The extra byte stays zero and ends the text.
    std::vector<char> utf8(nUnits * 3 + 1, 0);
    if (UTF16_to_UTF8(szName, nUnits, utf8.data(), utf8.size()) == 0)
        return std::string();
    return utf8.data();
}

} // namespace

// Writes one row per image record. Analyze runs before the report file is opened, so a failed
// analysis does not truncate an earlier report at that path.
bool COptimizer::ListImages(char const* szPath)
{
    if (!m_pInput || !m_pInput->IsOpen())
        return false;
    if (!Analyze())
        return false;
    CReportFile const file(szPath);
    std::FILE* const pOut = file.Get();
    if (!pOut)
        return false;
    std::fputs("PageNumber, ObjectNumber, Width, Height, BitsPerComponent, ColorSpace, Resolution, Filter, ImageSize, "
               "CompressedSize, CompressionRatio, Filename\n",
               pOut);

    // The pointers are borrowed from the records m_mapImages owns, so the map must not change
    // until the last row is written.
    std::vector<CImageInfo const*> records;
    records.reserve(m_mapImages.size());
    for (auto const& entry : m_mapImages)
        if (entry.second && entry.second->m_iType == CImageInfo::eImage)
            records.push_back(entry.second.get());
    // The map iterates by its key; the rows are to follow m_nOrder instead.
    std::sort(records.begin(), records.end(),
              [](CImageInfo const* a, CImageInfo const* b) { return a->m_nOrder < b->m_nOrder; });

    CFile* const pFile = m_pInput->GetFile();
    for (CImageInfo const* pInfo : records) {
        // These defaults are what the row shows when the object cannot be found or is neither
        // dictionary nor stream.
        int32_t nWidth = 0;
        int32_t nHeight = 0;
        int32_t nBits = 0;
        int32_t nLength = 0;
        std::string filter;
        std::string colorSpace = "Image mask";
        int32_t nComponents = 1;
        bool bDCT = false;
        CObjectPtr const pImage =
            pFile ? pFile->GetObject(static_cast<int>(pInfo->m_iObjNum), 0) : CObjectPtr();
        if (IsObject(pImage) && (pImage->IsDictionary() || pImage->IsStream())) {
            nWidth = pImage->GetEntry("Width")->GetIntegerValue();
            nHeight = pImage->GetEntry("Height")->GetIntegerValue();
            nBits = pImage->GetEntry("BitsPerComponent")->GetIntegerValue();
            nLength = pImage->GetEntry("Length")->GetIntegerValue();
            CObjectPtr const pFilter = pImage->GetEntry("Filter");
            filter = FilterText(pFilter);
            bDCT = pFilter->NameIs("DCTDecode");
            // Without a colour space the row keeps the text "Image mask" and one component, which
            // also feeds the size computed below.
            if (PDF::CColorSpace* const pSpace = PDF::CColorSpace::Create(m_pInput, pImage->GetEntry("ColorSpace"))) {
                nComponents = pSpace->GetComponentsPerPixel();
                char const* const szName = pSpace->GetName();
                colorSpace = szName ? szName : "";
            }
        }
        // In wide arithmetic: the size of hostile dimensions overflows 32 and even 64 bits.
        __int128 const nRow = (static_cast<__int128>(nBits) * nWidth * nComponents + 7) / 8;
        __int128 const nSize = nRow * nHeight;
        double const dResolution = std::min(pInfo->m_dResY, pInfo->m_dResX);
        // The stored length as a percentage of the unpacked size: 500 bytes for an image of 2000
        // give 25.00%.
        double const dRatio = static_cast<double>(nLength) / static_cast<double>(nSize) * 100;
        char szName[40];
        // The name is only reported; no image file is written here.
        std::snprintf(szName, sizeof szName, bDCT ? "img%u.jpg" : "img%u.tif", pInfo->m_iObjNum);
        std::fprintf(pOut, "%d, %u, %d, %d, %d, %s, %3.0f, %s, %s, %d, %.2f%%, %s\n", pInfo->m_iPage,
                     pInfo->m_iObjNum, nWidth, nHeight, nBits, colorSpace.c_str(), dResolution, filter.c_str(),
                     Decimal(nSize).c_str(), nLength, dRatio, szName);
    }
    return true;
}

// Writes one row per font that has an encoding and is no descendant, after the same checks, in the
// same order, as ListImages.
bool COptimizer::ListFonts(char const* szPath)
{
    if (!m_pInput || !m_pInput->IsOpen())
        return false;
    if (!Analyze())
        return false;
    CReportFile const file(szPath);
    std::FILE* const pOut = file.Get();
    if (!pOut)
        return false;
    std::fputs("FontName, FontType, Encoding, IsCID, IsEmbedded, IsSubsetted, Filename\n", pOut);

    // The list is read again at its end: asking a font may make others, which join it.
    std::vector<PDF::CFont*> fonts = PDF::CFont::GetDocumentFonts(m_pInput);
    // The loop has no condition of its own. With three fonts, index 3 triggers a new reading; if
    // that finds a fourth, it is handled and index 4 reads once more, ending when nothing was
    // added. This depends on new fonts being appended, not inserted.
    for (size_t i = 0;; ++i) {
        if (i == fonts.size())
            fonts = PDF::CFont::GetDocumentFonts(m_pInput);
        if (i >= fonts.size())
            break;
        PDF::CFont* const pFont = fonts[i];
        if (!pFont)
            continue;
        CEncoding* const pEncoding = pFont->GetEncoding();
        // A descendant font gets no row of its own, nor does a font without an encoding.
        if (!pEncoding || pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;

        // The wrapper answers "Unknown" for a dictionary without a name of its own.
        std::string name = "<unknown>";
        bool bSubset = false;
        unsigned short const* const szBase = pFont->GetBaseFont();
        CObjectPtr const& pDictionary = *pFont;
        if (szBase && *szBase && pDictionary->GetEntry("BaseFont")->IsName()) {
            std::vector<unsigned short> units;
            for (unsigned short const* p = szBase; *p; ++p)
                units.push_back(*p);
            // Six characters and a plus sign mark a subset: "ABCDEF+Arial" is reported as Arial
            // with bSubset set. Only the plus sign's position is checked, not the six characters.
            if (units.size() >= 7 && units[6] == '+') {
                units.erase(units.begin(), units.begin() + 7);
                bSubset = true;
            }
            // Narrow scans for a closing zero, which the copy above left out.
            units.push_back(0);
            name = Narrow(units.data());
        }

        int const nType = pFont->GetType();
        std::string fileName;
        char const* szSubset = "N/A";
        if (pFontFile) {
            szSubset = bSubset ? "Subsetted" : "Non-subsetted";
            // Types 1 to 3 index g_szTemplate from 0, so type 2 gives "fnt%d.ttf". The other types
            // have no template, and their file name stays empty.
            if (nType >= 1 && nType <= 3) {
                CObjectPtr const& pStream = *pFontFile;
                char szFile[256];
                std::snprintf(szFile, sizeof szFile, g_szTemplate[nType - 1],
                              IsObject(pStream) ? pStream->GetObjNumber() : 0);
                fileName = szFile;
            }
        }
        char const* const szEmbedded = nType == PDF::CFont::eType3 ? "N/A" : pFontFile ? "Embedded" : "Non-embedded";
        char const* const szCID = pFont->IsCID() ? "CID" : "Non-CID";
        // The table starts at type -1, hence the shift by one; a type outside -1 to 3 gives an
        // empty column instead of a read past the table.
        char const* const szType = nType >= -1 && nType <= 3 ? g_szType[nType + 1] : "";
        char const* const szEncoding = pEncoding->GetName();
        std::fprintf(pOut, "\"%s\", %s, %s, %s, %s, %s, %s\n", name.c_str(), szType, szEncoding ? szEncoding : "",
                     szCID, szEmbedded, szSubset, fileName.c_str());
    }
    return true;
}

} // namespace PDF
