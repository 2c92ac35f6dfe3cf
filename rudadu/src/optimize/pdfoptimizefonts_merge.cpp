// The optimizer's program merging and font merging. Program merging lets simple fonts
// whose embedded programs are equal (by a SHA-1 fingerprint of the program and its use)
// share one program; font merging then folds fonts that use one program stream, the same
// encoding and compatible widths, glyph maps and Unicode texts into one font dictionary.
// Both work through the duplicate table: what was merged away is written as what it was
// merged into.
#include <rudadu/optimize/pdfoptimizer.h>
#include <rudadu/optimize/pdfoptimizefonts_merge.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvhash.h>
#include <duzuru/core/ruvstream.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

// Ordering callback for std::qsort. Digests are compared bytewise, so equal ones end up side by
// side, and the font index settles ties. The order is therefore total, and the first record of a
// run belongs to the lowest font index, which makes that font's program the one tried first as the
// keeper.
int compare_fp_hash(void const* pLeft, void const* pRight)
{
    auto const* const a = static_cast<CFontFingerprint const*>(pLeft);
    auto const* const b = static_cast<CFontFingerprint const*>(pRight);
    int const c = std::memcmp(a->abHash, b->abHash, sizeof a->abHash);
    if (c != 0)
        return c;
    return a->iFont < b->iFont ? -1 : a->iFont > b->iFont ? 1 : 0;
}

namespace {

bool IsObject(CObjectPtr const& p) noexcept
{
    return RUV::IsObjectAddress(p.get());
}

bool IsPresent(CObjectPtr const& p)
{
    return IsObject(p) && p->GetType() != CObject::eNull;
}

// One object: the same loaded object, or the same indirect object of one file.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    // A pointer that holds no object matches nothing, not even another empty pointer. Callers can
    // treat a true result as proof that both sides are real objects.
    if (!IsObject(a) || !IsObject(b))
        return false;
    if (a.get() == b.get())
        return true;
    // Direct objects carry the number 0, so two unrelated ones would look equal by number. The
    // test for a nonzero number leaves them to the address comparison above.
    return a->GetObjNumber() != 0 && a->GetObjNumber() == b->GetObjNumber() && a->GetFile() == b->GetFile();
}

// A glyph-map stream read by CID through a buffered window (entry c at byte 2c, big
// endian); a window before the current one reads the stream again from its start. An
// entry that cannot be read is glyph 0.
class CGlyphMapReader {
public:
    explicit CGlyphMapReader(CByteStreamPtr const& pStream) : m_pStream(pStream) {}

    // Returns the glyph for a CID, refilling the window when the entry's two bytes are not both
    // inside it. CID 5000 sits at byte 10000, so the window starts at 8192 and the entry is read
    // at index 1808. Rising CIDs read the stream once from front to back, while jumping back to an
    // earlier window costs a new pass.
    uint16_t Get(int nCID)
    {
        if (nCID < 0 || !m_pStream.IsValid())
            return 0;
        int64_t const nOffset = static_cast<int64_t>(nCID) * 2;
        // Both bytes have to lie in the part that was really read, not merely in the buffer. With
        // m_nFilled at 0 the first call ends up in Fill, so the uninitialised buffer is not read.
        if (nOffset < m_nStart || nOffset + 2 > m_nStart + m_nFilled) {
            if (!Fill(nOffset))
                return 0;
        }
        size_t const i = static_cast<size_t>(nOffset - m_nStart);
        return static_cast<uint16_t>((m_buffer[i] << 8) | m_buffer[i + 1]);
    }

private:
    // The window size must stay even. Entries are two bytes long and start at even offsets, so
    // none of them straddles two windows.
    static constexpr int64_t c_nWindow = 8192;

    // The window starting at the even offset nOffset rounded down to the window size.
    bool Fill(int64_t nOffset)
    {
        int64_t const nStart = nOffset - nOffset % c_nWindow;
        // m_nPosition is where the stream itself stands, which after a read is the end of the
        // window. The stream can only be moved forward by skipping, hence the reset for any start
        // that lies behind it.
        if (nStart < m_nPosition) {
            if (!m_pStream->Reset())
                return false;
            m_nPosition = 0;
        }
        if (nStart > m_nPosition) {
            if (!m_pStream->Skip(static_cast<uint64_t>(nStart - m_nPosition)))
                return false;
            m_nPosition = nStart;
        }
        uint64_t const nRead = m_pStream->ReadAll(m_buffer, sizeof m_buffer);
        m_nStart = nStart;
        m_nFilled = static_cast<int64_t>(nRead);
        m_nPosition = nStart + m_nFilled;
        // A short read near the end of the data still leaves a usable window. The result says
        // whether the requested entry is complete within it, so a lone last byte counts as
        // missing.
        return nOffset + 2 <= m_nStart + m_nFilled;
    }

    CByteStreamPtr m_pStream;
    unsigned char m_buffer[c_nWindow];
    int64_t m_nStart = 0;
    int64_t m_nFilled = 0;
    int64_t m_nPosition = 0;
};

// The glyph map of a descendant's "CIDToGIDMap": identity (absent or /Identity), a
// stream, or unusable.
enum TGlyphMapKind { eMapIdentity, eMapStream, eMapInvalid };

// An absent or null map counts as identity, like the name Identity. Any other value that is not a
// stream, such as a different name, is invalid and makes the caller give up the merge.
TGlyphMapKind GlyphMapKind(CObjectPtr const& pMap)
{
    if (!IsPresent(pMap) || pMap->NameIs("Identity"))
        return eMapIdentity;
    return pMap->IsStream() ? eMapStream : eMapInvalid;
}

// The UTF-16 text of a code in a map (at most kMaxUnits units).
std::vector<unsigned short> TextOf(IToUnicode* pMap, int nCode)
{
    std::vector<unsigned short> text;
    // The code is narrowed to 16 bits for the lookup, so a larger one would wrap: 0x10041 would
    // fetch the text of 0x0041. Out-of-range codes give an empty text instead, which callers read
    // as "no text".
    if (!pMap || nCode < 0 || nCode > 0xFFFF)
        return text;
    unsigned short units[CToUnicode::kMaxUnits];
    unsigned long const n = pMap->GetUnicodes(static_cast<unsigned short>(nCode), units, CToUnicode::kMaxUnits);
    // The returned count is clamped to the size of the local array, so a larger count cannot make
    // the copy run past its end.
    text.assign(units, units + std::min<unsigned long>(n, CToUnicode::kMaxUnits));
    return text;
}

// The width of a code: a simple font's table (256 entries), else the font's answer.
double WidthOf(PDF::CFont* pFont, int nCode)
{
    // The table is used for codes 0 to 255 of a font that is not a CID font. Codes outside that
    // range and fonts without a table go to GetW0, so the table is not read beyond its 256
    // entries.
    if (!pFont->IsCID() && nCode >= 0 && nCode < 256)
        if (double const* const pWidths = pFont->GetWidths())
            return pWidths[nCode];
    return pFont->GetW0(nCode);
}

int Rounded(double w)
{
    // The cast cuts off the fraction, so adding one half first rounds widths of zero or more to
    // the nearest integer: 499.5 becomes 500 and 499.4 becomes 499.
    return static_cast<int>(w + 0.5);
}

CObjectPtr Integer(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// A new Flate-encoded stream object of the input file with the bytes.
CObjectPtr NewStream(CFile* pFile, std::vector<unsigned char> const& data)
{
    CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
    if (!IsObject(pStream))
        return CObjectPtr();
    CByteStreamPtr const pWriter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
    // Empty data is accepted and simply skips the write. A missing filter or a failed write yields
    // an empty pointer, so callers must test the result before they put it into a dictionary.
    if (!pWriter.IsValid() || (!data.empty() && !pWriter->WriteAll(data.data(), data.size())))
        return CObjectPtr();
    return pStream;
}

} // namespace

// Works in three passes. The first marks the font files whose built-in encoding is needed, the
// second hashes each program with its marks, and the third merges within runs of equal digests.
// The marking has to be finished for all fonts before any hashing, because several fonts can share
// one font file and a mark set later would not be in the digests already taken. Returns true even
// when there is nothing to merge.
bool COptimizer::MergeFontPrograms()
{
    std::vector<PDF::CFont*> const fonts = PDF::CFont::GetDocumentFonts(m_pInput);

    // Which programs some font reads through the program's own encoding.
    for (PDF::CFont* const pFont : fonts) {
        if (!pFont || pFont->IsCID() || (pFont->m_nMarks & (c_nFontUnembedded | c_nFontMerged | c_nFontStandard)) != 0)
            continue;
        CFontFile* const pFontFile = pFont->GetFontFile();
        CFontProgram* const pProgram = pFontFile ? pFont->GetFontProgram() : nullptr;
        if (!pProgram || (pProgram->OnGetType() != 1 && pProgram->OnGetType() != 3))
            continue;
        CEncoding* const pEncoding = pFont->GetEncoding();
        if (!pEncoding)
            continue;
        if (pEncoding->NameIs("IntrinsicEncoding")) {
            // With this encoding every code is looked up through the program itself, so the mark
            // is set without looking at single codes.
            pFontFile->m_nMarks |= c_nFileBuiltIn;
            continue;
        }
        if (!pEncoding->NameIs("DifferenceEncoding"))
            continue;
        CEncoding const* const pBase = static_cast<CDifferenceEncoding const*>(pEncoding)->GetBaseEncoding();
        if (!pBase || !pBase->NameIs("IntrinsicEncoding"))
            continue;
        // The codes the Differences name; a used code without a name shows the program's own.
        bool named[256] = {};
        CObjectPtr const& pDictionary = *pFont;
        CObjectPtr const pDifferences = pDictionary->GetEntry("Encoding")->GetEntry("Differences");
        int const nSize = pDifferences->IsArray() ? pDifferences->GetSize() : 0;
        long long nCode = 0;
        // A number in Differences sets the current code, and each name after it takes that code
        // and moves on by one. For 65 /A /B 97 /a the codes 65, 66 and 97 are named. Names that
        // fall outside 0 to 255 still advance the code but are not recorded.
        for (int i = 0; i < nSize; ++i) {
            CObjectPtr const pItem = pDifferences->GetAt(i);
            if (pItem->IsInteger() || pItem->IsReal()) {
                nCode = pItem->GetIntegerValue();
            } else if (pItem->IsName()) {
                if (nCode >= 0 && nCode < 256)
                    named[nCode] = true;
                ++nCode;
            }
        }
        unsigned char const* const pUsed = pFont->GetCIDSet();
        int const nCount = std::min(pFont->GetCIDCount(), 256);
        for (int c = 0; c < nCount; ++c) {
            // One code that is in use but not named is enough, since it is resolved by the base
            // encoding and so by the program. A font that keeps all glyphs counts every code as
            // used, and a font without a used-code table counts none.
            if ((pFont->m_bAllGlyphs || (pUsed && pUsed[c])) && !named[c]) {
                pFontFile->m_nMarks |= c_nFileBuiltIn;
                break;
            }
        }
    }

    // Fingerprints of the programs together with their use.
    std::vector<CFontFingerprint> records;
    RUV::CHashSHA1 sha1;
    for (size_t i = 0; i < fonts.size(); ++i) {
        PDF::CFont* const pFont = fonts[i];
        if (!pFont || pFont->IsCID() || (pFont->m_nMarks & (c_nFontUnembedded | c_nFontStandard)) != 0)
            continue;
        CFontFile* const pFontFile = pFont->GetFontFile();
        CFontProgram* const pProgram = pFontFile ? pFont->GetFontProgram() : nullptr;
        if (!pProgram)
            continue;
        sha1.BeginHash();
        pProgram->OnComputeFingerprint(sha1);
        // The low three bits of the file's marks enter the digest, so equal programs with
        // different marks there land in different runs and are not merged. The value is split into
        // bytes by shifts, which keeps the digest independent of the machine's byte order: 5 is
        // hashed as 05 00 00 00.
        uint32_t const nUse = static_cast<uint32_t>(pFontFile->m_nMarks & 7);
        unsigned char const use[4] = {static_cast<unsigned char>(nUse), static_cast<unsigned char>(nUse >> 8),
                                      static_cast<unsigned char>(nUse >> 16), static_cast<unsigned char>(nUse >> 24)};
        sha1.ContinueHash(use, sizeof use);
        // The record keeps the index into fonts rather than a pointer, because sorting moves the
        // records and the third pass must find the font again. The same vector has to stay
        // unchanged until then.
        CFontFingerprint record{static_cast<int32_t>(i), {}};
        sha1.EndHash(record.abHash);
        records.push_back(record);
    }
    if (records.empty())
        return true;
    std::qsort(records.data(), records.size(), sizeof(CFontFingerprint), compare_fp_hash);

    // Each later program of a run of equal digests into the first.
    uint64_t const nTaken = c_nFileMerging | c_nFileMerged;
    for (size_t r = 0; r < records.size(); ++r) {
        // The first record of a run is tried as the keeper. If its file is already taken, the loop
        // moves on and the next record of the same run gets its turn.
        PDF::CFont* const pFirst = fonts[static_cast<size_t>(records[r].iFont)];
        CFontFile* const pFirstFile = pFirst->GetFontFile();
        if (!pFirstFile || (pFirstFile->m_nMarks & nTaken) != 0)
            continue;
        bool bMerged = false;
        for (size_t s = r + 1; s < records.size(); ++s) {
            if (std::memcmp(records[s].abHash, records[r].abHash, sizeof records[r].abHash) != 0)
                break;
            PDF::CFont* const pOther = fonts[static_cast<size_t>(records[s].iFont)];
            CFontFile* const pOtherFile = pOther->GetFontFile();
            // Fonts that share one file wrapper have equal digests too, so the file can meet
            // itself here and has to be passed over. A file that was merged away or has itself
            // taken in others is not merged again, which keeps chains of replacements from
            // forming.
            if (!pOtherFile || pOtherFile == pFirstFile || (pOtherFile->m_nMarks & nTaken) != 0)
                continue;
            uint64_t const nUse = (pFirstFile->m_nMarks | pOtherFile->m_nMarks) & c_nFileUse;
            // The other's file wrapper: the merge points its descriptor at the first's.
            CObjectPtr const pOtherStream = *pOtherFile;
            // A refused merge leaves the marks and the duplicate table untouched, and the
            // remaining records of the run are still tried against the same keeper.
            if (!pFirst->MergeFontPrograms(pOther, static_cast<int>(nUse)))
                continue;
            pOtherFile->m_nMarks |= c_nFileMerged;
            // If either side needs all glyphs, both files are marked. The two now stand for one
            // program, and the need of the one merged away must not be lost.
            if (((pFirstFile->m_nMarks | pOtherFile->m_nMarks) & c_nFileAllGlyphs) != 0) {
                pFirstFile->m_nMarks |= c_nFileAllGlyphs;
                pOtherFile->m_nMarks |= c_nFileAllGlyphs;
            }
            m_redundantObjects.SetDuplicateOf(pOtherStream, *pFirstFile);
            pFirstFile->m_nMarks |= nUse;
            bMerged = true;
        }
        if (bMerged)
            pFirstFile->m_nMarks |= c_nFileMerging;
    }
    return true;
}

// Compares each font A with the fonts after it and folds every B that fits into A. The cheap
// identity tests come first, then a check of all common codes that changes none of A's codes,
// widths or texts, and only then the merge. Changed widths, glyphs and texts are gathered in local
// copies or in A's own map and written to the dictionaries once, after the last B, so a font that
// takes in several others is rewritten a single time.
bool COptimizer::MergeFonts()
{
    CFile* const pFile = m_pInput ? m_pInput->GetFile() : nullptr;
    if (!pFile)
        return true;
    std::vector<PDF::CFont*> const fonts = PDF::CFont::GetDocumentFonts(m_pInput);

    for (size_t a = 0; a < fonts.size(); ++a) {
        PDF::CFont* const pA = fonts[a];
        if (!pA || pA->IsDescendant() || (pA->m_nMarks & (c_nFontMerging | c_nFontMerged | c_nFontStandard)) != 0)
            continue;
        CFontDescriptor* const pDescriptorA = pA->GetFontDescriptor();
        CFontFile* const pFileA = pA->GetFontFile();
        if (!pDescriptorA || !pFileA)
            continue;
        CObjectPtr const pStreamA = ResolvedObject(*pFileA);
        if (!IsObject(pStreamA) || !pStreamA->IsStream())
            continue;
        if (!pA->GetCIDSet())
            continue;
        int n = pA->GetCIDCount();
        if (n <= 0)
            continue;
        // Points into the font's own table, so marking a code as used below changes the font
        // directly. It has to be fetched again whenever the font's code count is changed.
        unsigned char* pUsedA = pA->GetCIDSet();
        // A's widths as they will be written; the font's own table is shared and read-only.
        std::vector<double> widthsA(static_cast<size_t>(n));
        for (int c = 0; c < n; ++c)
            widthsA[static_cast<size_t>(c)] = WidthOf(pA, c);
        pA->GetEncoding();
        IToUnicode* pMapA = pA->GetToUnicode();
        CObjectPtr const& pDictionaryA = *pA;
        CObjectPtr const pEncodingA = ResolvedObject(pDictionaryA->GetEntry("Encoding"));
        bool const bCID = pA->IsCID();
        CObjectPtr const pDescendantA =
            bCID ? ResolvedObject(pDictionaryA->GetEntry("DescendantFonts")->GetAt(0)) : CObjectPtr();

        // A's CID-to-glyph array, built on first need.
        bool bArrayBuilt = false;
        TGlyphMapKind eMapA = eMapIdentity;
        std::vector<unsigned char> mapDataA;
        std::vector<uint16_t> glyphsA;
        // Codes beyond the end of the stored map give glyph 0, the same answer CGlyphMapReader
        // gives for B, so short maps on both sides compare alike.
        auto const glyphOfA = [&](int nCID) -> uint16_t {
            if (eMapA == eMapIdentity)
                return static_cast<uint16_t>(nCID);
            size_t const i = static_cast<size_t>(nCID) * 2;
            return i + 1 < mapDataA.size() ? static_cast<uint16_t>((mapDataA[i] << 8) | mapDataA[i + 1]) : 0;
        };
        // Reads A's map when the first B with a different descendant needs it. The flag is set
        // before the outcome is known, so an invalid map is remembered and refuses every later
        // call without reading again. Identity needs no data: glyphsA is filled with the codes
        // themselves.
        auto const buildArray = [&]() -> bool {
            if (bArrayBuilt)
                return eMapA != eMapInvalid;
            bArrayBuilt = true;
            CObjectPtr const pMap = pDescendantA->GetEntry("CIDToGIDMap");
            eMapA = GlyphMapKind(pMap);
            if (eMapA == eMapStream) {
                CByteStreamPtr const pData = pMap->GetDecodedStream();
                // CIDs are 16-bit: no more than 65536 entries are of use.
                mapDataA.resize(2 * static_cast<size_t>(CCIDFont::kMaxCIDs));
                uint64_t const nRead = pData.IsValid() ? pData->ReadAll(mapDataA.data(), mapDataA.size()) : 0;
                // Cutting the buffer to the bytes really read lets glyphOfA tell missing entries
                // from stored ones by the size alone.
                mapDataA.resize(static_cast<size_t>(nRead));
            }
            if (eMapA == eMapInvalid)
                return false;
            glyphsA.resize(static_cast<size_t>(n));
            for (int c = 0; c < n; ++c)
                glyphsA[static_cast<size_t>(c)] = glyphOfA(c);
            return true;
        };

        // Whether A's map can be written, asked once.
        int nWritable = -1;
        // A trial run without an output stream; -1 means not asked yet. CreateToUnicode can change
        // which map the font returns, so pMapA is fetched again for the comparisons that follow.
        auto const writable = [&]() -> bool {
            if (nWritable < 0) {
                CToUnicode* const pOwn = pA->CreateToUnicode();
                nWritable = pOwn && pOwn->WriteToUnicode(nullptr, pA->GetBaseFont(), nullptr, 0, false) ? 1 : 0;
                pMapA = pA->GetToUnicode();
            }
            return nWritable == 1;
        };

        bool bTookIn = false;
        bool bWidthsChanged = false;
        bool bGlyphsChanged = false;
        bool bToUnicodeChanged = false;

        // Starting after A is enough, because earlier fonts have already had their turn as A and
        // were compared with this one. Both fonts must agree on keeping all glyphs, as the
        // used-code tests depend on it.
        for (size_t b = a + 1; b < fonts.size(); ++b) {
            PDF::CFont* const pB = fonts[b];
            if (!pB || pB->IsDescendant() || (pB->m_nMarks & (c_nFontMerging | c_nFontMerged)) != 0 ||
                pB->m_bAllGlyphs != pA->m_bAllGlyphs)
                continue;
            CFontDescriptor* const pDescriptorB = pB->GetFontDescriptor();
            CFontFile* const pFileB = pB->GetFontFile();
            CObjectPtr const& pDictionaryB = *pB;
            if (!pDescriptorB || !pFileB || SameObject(pDictionaryA, pDictionaryB))
                continue;
            CObjectPtr const pDescA = ResolvedObject(*pDescriptorA);
            CObjectPtr const pDescB = ResolvedObject(*pDescriptorB);
            // One program stream.
            if (!SameObject(ResolvedObject(*pFileB), pStreamA))
                continue;
            // One descriptor, whether the fonts merge or not.
            if (!SameObject(pDescA, pDescB)) {
                // In the PDF font flags 4 stands for symbolic and 32 for nonsymbolic. They
                // influence how codes are looked up in the program, so descriptors that differ in
                // either are not unified, and the fonts are not merged.
                int const nFlags = 4 | 32;
                if ((pDescA->GetEntry("Flags")->GetIntegerValue() & nFlags) !=
                    (pDescB->GetEntry("Flags")->GetIntegerValue() & nFlags))
                    continue;
                int const nEnd = pDescB->GetEnd();
                for (int k = pDescB->GetBegin(); k != nEnd;) {
                    char const* const szKey = pDescB->GetKey(k);
                    // A's own entries win; B only fills in keys that A lacks. Nothing from B
                    // replaces a value already there.
                    if (szKey && !IsPresent(pDescA->GetEntry(szKey)))
                        pDescA->AddEntry(szKey, pDescB->GetValue(k));
                    int const nNext = pDescB->GetNext(k);
                    // Ends the walk if the next position does not advance, so the loop cannot run
                    // forever.
                    if (nNext <= k)
                        break;
                    k = nNext;
                }
                m_redundantObjects.SetDuplicateOf(pDescB, pDescA);
            }
            if (pB->IsCID() != bCID)
                continue;

            // CID fonts: equal descendants in kind and character collection, equal glyphs.
            bool bCheckGlyphs = false;
            TGlyphMapKind eMapB = eMapIdentity;
            std::unique_ptr<CGlyphMapReader> pReaderB;
            if (bCID) {
                CObjectPtr const pDescendantB = ResolvedObject(pDictionaryB->GetEntry("DescendantFonts")->GetAt(0));
                // Fonts over the same descendant share its glyph map, so glyph comparison is
                // skipped for them. Different descendants must agree in Subtype and CIDSystemInfo
                // before their maps are looked at.
                if (!SameObject(pDescendantA, pDescendantB)) {
                    if (!m_redundantObjects.Compare(pDescendantA->GetEntry("Subtype"),
                                                    pDescendantB->GetEntry("Subtype")) ||
                        !m_redundantObjects.Compare(pDescendantA->GetEntry("CIDSystemInfo"),
                                                    pDescendantB->GetEntry("CIDSystemInfo")))
                        continue;
                    CObjectPtr const pSubtype = pDescendantA->GetEntry("Subtype");
                    if (pSubtype->NameIs("CIDFontType2") || pSubtype->NameIs("CIDFontType0")) {
                        if (!buildArray())
                            continue;
                        CObjectPtr const pMapB = pDescendantB->GetEntry("CIDToGIDMap");
                        eMapB = GlyphMapKind(pMapB);
                        if (eMapB == eMapInvalid)
                            continue;
                        if (eMapB == eMapStream)
                            pReaderB = std::make_unique<CGlyphMapReader>(pMapB->GetDecodedStream());
                        bCheckGlyphs = true;
                    }
                }
            }
            auto const glyphOfB = [&](int nCID) -> uint16_t {
                // Invalid maps were turned away above, so anything other than identity is a stream
                // here and pReaderB has been set.
                return eMapB == eMapIdentity ? static_cast<uint16_t>(nCID) : pReaderB->Get(nCID);
            };

            // One encoding.
            CObjectPtr const pEncodingB = ResolvedObject(pDictionaryB->GetEntry("Encoding"));
            if (IsPresent(pEncodingA) != IsPresent(pEncodingB) ||
                (IsPresent(pEncodingA) && !m_redundantObjects.Compare(pEncodingA, pEncodingB)))
                continue;
            IToUnicode* const pMapB = pB->GetToUnicode();
            int const nB = pB->GetCIDCount();
            unsigned char const* const pUsedB = pB->GetCIDSet();
            if (!pUsedB)
                continue;
            auto const widthOfB = [&](int c) { return WidthOf(pB, c); };
            bool const bAllA = pA->m_bAllGlyphs;
            // The lambda captures n and pUsedA by reference, so after A has grown or a code has
            // been marked it answers with the new state. The merge loop relies on this.
            auto const usedA = [&](int c) { return bAllA || (c < n && pUsedA[c] != 0); };
            auto const usedB = [&](int c) { return pB->m_bAllGlyphs || (c < nB && pUsedB[c] != 0); };

            // Conflicts over the codes both fonts have.
            int const nCommon = std::min(n, nB);
            bool bConflict = false;
            // Looks at codes B uses, since the others put no demand on A. Nothing is merged in
            // this loop, so a conflict at a late code does not leave A half merged.
            for (int c = 0; c < nCommon && !bConflict; ++c) {
                if (!usedB(c))
                    continue;
                bool const bA = usedA(c);
                // Widths count as equal up to a difference of 1: 500 and 501 pass, 500 and 501.5
                // do not. Where A does not use the code there is nothing to protect, and B's width
                // is taken over later.
                if (bA && std::fabs(widthsA[static_cast<size_t>(c)] - widthOfB(c)) > 1)
                    bConflict = true;
                else if (pA->GetW1(c) != pB->GetW1(c))
                    bConflict = true;
                if (bConflict)
                    break;
                std::vector<unsigned short> const uB = TextOf(pMapB, c);
                std::vector<unsigned short> const uA = TextOf(pMapA, c);
                // A code without text in B is no obstacle. If A uses the code but has no text for
                // it, B's text can be added, provided that A's map can be written.
                if (!uB.empty() && uB != uA) {
                    if (uA.empty() || !bA)
                        bConflict = !writable();
                    else
                        bConflict = true;
                }
                if (!bConflict && bCheckGlyphs && bA && glyphOfB(c) != glyphsA[static_cast<size_t>(c)])
                    bConflict = true;
            }
            if (bConflict)
                continue;

            // A wider B: A grows to B's highest used code.
            if (nB > n) {
                int h = -1;
                for (int c = nB - 1; c >= nCommon; --c) {
                    if (usedB(c)) {
                        h = c;
                        break;
                    }
                }
                if (h >= 0) {
                    int const nOld = n;
                    pA->OnUpdateCIDCount(nOld, h + 1);
                    pUsedA = pA->GetCIDSet();
                    n = pA->GetCIDCount();
                    if (n < h + 1 || !pUsedA)
                        continue;
                    // The local copies must grow with the font, since the merge loop indexes them
                    // up to the new count. The glyph array is extended only if it was built, and
                    // entries already changed by an earlier B are kept.
                    widthsA.resize(static_cast<size_t>(n));
                    for (int c = nOld; c < n; ++c)
                        widthsA[static_cast<size_t>(c)] = WidthOf(pA, c);
                    if (bArrayBuilt && eMapA != eMapInvalid) {
                        glyphsA.resize(static_cast<size_t>(n));
                        for (int c = nOld; c < n; ++c)
                            glyphsA[static_cast<size_t>(c)] = glyphOfA(c);
                    }
                }
            }

            // B into A.
            int const nMerge = std::min(n, std::max(nCommon, nB));
            CToUnicode* pOwnMap = nullptr;
            for (int c = 0; c < nMerge; ++c) {
                bool const bB = usedB(c);
                if (bB && !usedA(c)) {
                    // Marking the code first makes usedA true for it from here on, so the text
                    // step further down also runs for codes that have just come from B.
                    pUsedA[c] = 1;
                    double const wB = widthOfB(c);
                    // Differences of up to 1 keep A's width and do not set the flag, so they cause
                    // no rewriting of the width entries.
                    if (std::fabs(widthsA[static_cast<size_t>(c)] - wB) > 1) {
                        widthsA[static_cast<size_t>(c)] = wB;
                        bWidthsChanged = true;
                    }
                    if (bCheckGlyphs && glyphOfB(c) != glyphsA[static_cast<size_t>(c)]) {
                        glyphsA[static_cast<size_t>(c)] = glyphOfB(c);
                        bGlyphsChanged = true;
                    }
                }
                if (!usedA(c))
                    continue;
                if (!TextOf(pMapA, c).empty())
                    continue;
                std::vector<unsigned short> const uB = TextOf(pMapB, c);
                if (uB.empty())
                    continue;
                // A's own map is created when the first missing text turns up. pMapA has to follow
                // it, or the test for existing text would go on asking the old map.
                if (!pOwnMap) {
                    pOwnMap = pA->CreateToUnicode();
                    pMapA = pA->GetToUnicode();
                }
                if (pOwnMap && pOwnMap->AddUnicodeRange(static_cast<unsigned short>(c), static_cast<unsigned short>(c),
                                                        uB.data(), static_cast<unsigned long>(uB.size())))
                    bToUnicodeChanged = true;
            }
            if (pOwnMap && bToUnicodeChanged)
                pOwnMap->Invert();
            pB->m_nMarks |= c_nFontMerged;
            // pDictionaryB is a reference to B's own pointer, which the assignment below redirects
            // to A. The duplicate has to be recorded before that, or A's dictionary would be
            // entered as a duplicate of itself.
            m_redundantObjects.SetDuplicateOf(pDictionaryB, pDictionaryA);
            // From now on B stands for A's dictionary.
            static_cast<CObjectPtr&>(*pB) = pDictionaryA;
            bTookIn = true;
        }
        if (!bTookIn)
            continue;

        // Finishing A.
        pA->m_nMarks |= c_nFontMerging;
        if (bToUnicodeChanged) {
            CToUnicode* const pOwnMap = pA->CreateToUnicode();
            CObjectPtr const pStream = pFile->CreateObject(0, 0, eObjStmCategoryNone);
            if (pOwnMap && IsObject(pStream)) {
                std::unique_ptr<bool[]> const used(new bool[static_cast<size_t>(n)]);
                for (int c = 0; c < n; ++c)
                    used[static_cast<size_t>(c)] = pUsedA[c] != 0;
                bool bWritten = false;
                {
                    // The inner block releases the encoding filter before the stream is put into
                    // the dictionary. If writing fails, the entry is not touched and A keeps the
                    // ToUnicode value it had.
                    CByteStreamPtr const pWriter = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
                    bWritten = pWriter.IsValid() && pOwnMap->WriteToUnicode(pWriter.get(), pA->GetBaseFont(),
                                                                            used.get(), n, false);
                }
                if (bWritten)
                    pDictionaryA->AddEntry("ToUnicode", pStream);
            }
        }
        // The descendant serves every Type 0 font over it: their codes join A's.
        std::vector<unsigned char> joined(pUsedA, pUsedA + n);
        // Rewriting the descendant's widths or glyph map affects every font that refers to it. The
        // codes of those fonts are gathered first, because a code missing from joined gets no
        // entry in the new W array. Without such a change the descendant stays as it is and the
        // search is not needed.
        if (bCID && (bWidthsChanged || bGlyphsChanged)) {
            for (PDF::CFont* const pOther : fonts) {
                if (!pOther || pOther == pA || !pOther->IsCID() || pOther->IsDescendant() ||
                    (pOther->m_nMarks & c_nFontMerged) != 0)
                    continue;
                CObjectPtr const& pOtherDictionary = *pOther;
                if (!SameObject(ResolvedObject(pOtherDictionary->GetEntry("DescendantFonts")->GetAt(0)), pDescendantA))
                    continue;
                unsigned char const* const pOtherUsed = pOther->GetCIDSet();
                int const nOther = std::min(pOther->GetCIDCount(), CCIDFont::kMaxCIDs);
                if (nOther > static_cast<int>(joined.size()))
                    joined.resize(static_cast<size_t>(nOther), 0);
                for (int c = 0; pOtherUsed && c < nOther; ++c)
                    if (pOtherUsed[c])
                        joined[static_cast<size_t>(c)] = 1;
            }
        }
        if (bWidthsChanged && bCID && IsObject(pDescendantA)) {
            CObjectPtr const pDW = pDescendantA->GetEntry("DW");
            int const nDW = IsPresent(pDW) ? pDW->GetIntegerValue() : 600;
            CObjectPtr const pW(new CArrayObject());
            CObjectPtr pRun;
            for (int c = 0; c < static_cast<int>(joined.size()); ++c) {
                // Codes beyond A's own count come from another font over the same descendant, so
                // no local width exists for them and the font is asked instead.
                int const w = Rounded(c < n ? widthsA[static_cast<size_t>(c)] : pA->GetW0(c));
                // An unused code or one with the default width ends the current run, and the next
                // code that needs an entry opens a new one. With a default of 1000 and the used
                // codes 3, 4 and 7 at widths 500, 600 and 250, the result is 3 [500 600] 7 [250].
                if (!joined[static_cast<size_t>(c)] || w == nDW) {
                    pRun = CObjectPtr();
                    continue;
                }
                if (!IsObject(pRun)) {
                    pRun = CObjectPtr(new CArrayObject());
                    pW->Add(Integer(c));
                    pW->Add(pRun);
                }
                pRun->Add(Integer(w));
            }
            // The default is written out even if the entry was absent, since codes were left out
            // of W on the strength of exactly this value.
            pDescendantA->AddEntry("DW", Integer(nDW));
            pDescendantA->AddEntry("W", pW);
        } else if (bWidthsChanged) {
            int nFirst = 256;
            int nLast = 255;
            for (int c = 0; c < std::min(n, 256); ++c) {
                if (!pUsedA[c])
                    continue;
                nFirst = std::min(nFirst, c);
                nLast = c;
            }
            CObjectPtr const pWidths(new CArrayObject());
            // Widths needs an entry for each code from FirstChar to LastChar, so unused codes in
            // between are written too. If 65 and 70 are the outermost used codes, six widths are
            // stored.
            for (int c = nFirst; c <= nLast; ++c)
                pWidths->Add(Integer(Rounded(widthsA[static_cast<size_t>(c)])));
            pDictionaryA->AddEntry("FirstChar", Integer(nFirst));
            pDictionaryA->AddEntry("LastChar", Integer(nLast));
            pDictionaryA->AddEntry("Widths", pWidths);
        }
        if (bGlyphsChanged && IsObject(pDescendantA)) {
            bool bIdentity = true;
            // Codes that no font uses are ignored here, so a leftover difference at such a code
            // does not force a stream where the name Identity will do.
            for (int c = 0; c < n && bIdentity; ++c)
                if (joined[static_cast<size_t>(c)] && glyphsA[static_cast<size_t>(c)] != c)
                    bIdentity = false;
            if (bIdentity) {
                pDescendantA->AddEntry("CIDToGIDMap", CObjectPtr(new CNameObject("Identity")));
            } else {
                std::vector<unsigned char> data(2 * static_cast<size_t>(n));
                for (int c = 0; c < n; ++c) {
                    // Two bytes per code, high byte first, the layout that glyphOfA and
                    // CGlyphMapReader read: glyph 0x0123 is stored as 01 23.
                    data[2 * static_cast<size_t>(c)] = static_cast<unsigned char>(glyphsA[static_cast<size_t>(c)] >> 8);
                    data[2 * static_cast<size_t>(c) + 1] = static_cast<unsigned char>(glyphsA[static_cast<size_t>(c)]);
                }
                CObjectPtr const pStream = NewStream(pFile, data);
                if (IsObject(pStream))
                    pDescendantA->AddEntry("CIDToGIDMap", pStream);
            }
        }
    }
    return true;
}

} // namespace PDF
