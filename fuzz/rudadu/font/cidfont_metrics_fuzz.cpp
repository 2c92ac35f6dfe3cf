// CID font metrics on arbitrary data: W, W2, DW, DW2 and CIDToGIDMap of a CIDFont
// dictionary parsed from the data, read through a Type 0 font over it: widths, vertical
// metrics, the CID count, the glyph map, the CID set and their growth.
//
// The first byte chooses the subtype and the CMap; the next two give the length of the
// CIDToGIDMap data that follows (none when 0); the rest is PostScript whose first
// dictionary is the CIDFont dictionary.
#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <duzuru/core/ruvstream.h>

#include "pdffuzz_quiet.h"
#include "psdictcapture.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

// Aborts in every build, unlike assert, so the fuzzer records a broken rule as a crash.
void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

// Reads everything at the original CID count first, then grows the descendant font and checks the
// new tail. The descendant may be null, in which case the checks that need it are skipped.
void Exercise(PDF::CType0Font* pFont)
{
    PDF::CCIDFont* pCID = pFont->GetDescendant();
    int const nCount = pFont->GetCIDCount();
    Check(nCount >= 0);
    // Takes each CID up to 300, then every 97th up to 65484. The range does not depend on nCount,
    // so CIDs past the count are looked up too.
    for (int cid = 0; cid < 65536; cid += (cid < 300 ? 1 : 97)) {
        double const w = pFont->GetW0(cid);
        pFont->GetW1(cid);
        if (pCID)
            Check(pFont->GetW2(cid) != nullptr);
        (void)w;
    }
    pFont->GetSpaceWidth();
    pFont->GetLegacySpaceWidth();
    if (double const* pWidths = pFont->GetWidths()) {
        // Reading up to the reported count lets a memory checker catch an array shorter than that
        // count.
        for (int i = 0; i < pFont->GetCIDCount(); i += 13)
            (void)pWidths[i];
    }
    if (uint16_t const* pMap = pFont->GetToGIDMap()) {
        for (int i = 0; i < pFont->GetCIDCount(); ++i)
            (void)pMap[i];
    }
    unsigned char* pSet = pFont->GetCIDSet();
    Check(pSet != nullptr);
    if (pCID) {
        int const nOld = pCID->GetCIDCount();
        // Asks for the set before the growth, so that an existing set has to be extended.
        pCID->GetCIDSet();
        // With an old count of 100 the new count is 117 and the last new CID 116. The arrays are
        // fetched again afterwards, since growth may move them.
        pCID->OnUpdateCIDCount(nOld, nOld + 17);
        Check(pCID->GetCIDCount() == nOld + 17);
        // A CID added by growth has no glyph, which the map marks with 0xFFFF.
        if (uint16_t const* pMap = pCID->GetToGIDMap())
            Check(pMap[nOld + 16] == 0xFFFF || nOld + 16 < 0);
        double const* pWidths = pCID->GetWidths();
        Check(pWidths != nullptr);
        (void)pWidths[nOld + 16];
        // Added CIDs start out as not in the set.
        Check(pCID->GetCIDSet()[nOld + 16] == 0);
    }
    pFont->GetBaseFont();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size < 3 || size > (1u << 18))
        return 0;
    uint8_t const options = data[0];
    // The two bytes are a big-endian number counted in units of four bytes, cut to what is left.
    // Bytes 0x00 0x10 ask for 64 bytes; with a size of 50 only 47 remain, and the PostScript is
    // then empty.
    size_t const nMap = std::min<size_t>((size_t{data[1]} << 8 | data[2]) * 4, size - 3);
    uint8_t const* pMapData = data + 3;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data + 3 + nMap, size - 3 - nMap);
    CDictionaryCapture parser(source);
    parser.Parse();
    PDF::CObjectPtr const pDictionary = parser.m_pDictionary;
    // Without a dictionary in the PostScript there is no font to build.
    if (!pDictionary)
        return 0;

    pdffuzz::CQuietHandler handler;
    PDF::CDocument document(&handler);
    // An empty document in memory supplies the file in which the font objects are created.
    if (!document.Create(PDF::CByteStreamPtr(new RUV::CMemoryStream()), PDF::CTextString(), PDF::CTextString(), -1, 0,
                         nullptr, nullptr, PDF::CString(), false))
        return 0;
    PDF::CObjectPtr const pCID = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    for (int i = pDictionary->GetBegin(); i != pDictionary->GetEnd(); i = pDictionary->GetNext(i))
        pCID->AddEntry(pDictionary->GetKey(i), pDictionary->GetValue(i));
    // Set after the copy, which may have brought a Type and Subtype of its own from the input.
    pCID->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    pCID->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject((options & 1) ? "CIDFontType0" : "CIDFontType2")));
    // With no map data, a CIDToGIDMap entry copied from the input stays as it is, whatever its
    // type.
    if (nMap > 0) {
        PDF::CObjectPtr const pMap = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
        pMap->SetStreamObject(PDF::CObjectPtr(new PDF::CStreamObject(new RUV::CMemoryStream(pMapData, nMap))));
        pCID->AddEntry("CIDToGIDMap", pMap);
    }
    PDF::CObjectPtr const pType0 = document.GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // Bits 1 and 2 of the options choose the name, so the index stays within the four entries.
    // Options of 5 give CIDFontType0 with 90ms-RKSJ-H.
    static char const* const kCMaps[] = {"Identity-H", "UniJIS-UCS2-V", "90ms-RKSJ-H", "KSCms-UHC-H"};
    pType0->AddEntry("Type", PDF::CObjectPtr(new PDF::CNameObject("Font")));
    pType0->AddEntry("Subtype", PDF::CObjectPtr(new PDF::CNameObject("Type0")));
    pType0->AddEntry("BaseFont", PDF::CObjectPtr(new PDF::CNameObject("F")));
    pType0->AddEntry("Encoding", PDF::CObjectPtr(new PDF::CNameObject(kCMaps[(options >> 1) & 3])));
    PDF::CObjectPtr pArray(new PDF::CArrayObject());
    pArray->Add(pCID);
    pType0->AddEntry("DescendantFonts", pArray);
    // A null result or a font of another class fails the cast and is skipped.
    if (auto* pFont = dynamic_cast<PDF::CType0Font*>(PDF::CFont::Create(&document, pType0)))
        Exercise(pFont);
    // Closed only after the last use of the font, which was created on this document.
    document.Close();
    return 0;
}
