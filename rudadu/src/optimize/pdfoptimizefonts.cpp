// The optimizer's font requests and the font preparation: the first font stage, which
// brings the fonts the analysis made into one state before the other stages change them.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontfile/cff.h>
#include <rudadu/syntax/pdffile.h>

#include "optimize/pdfoptimizefonts_util.h"

#include <duzuru/core/ruvcrtl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace PDF {

using namespace optfonts;

COptimizer::CFont::~CFont() = default;

// Looks a request up by its UTF-8 name and makes an empty one if there is none; bMade tells the
// caller which happened. A null name, or one for which the conversion returns 0, gives null and
// leaves m_mapFonts unchanged. The map holds its requests through unique_ptr, so a returned
// pointer stays valid while further requests are added.
COptimizer::CFont* COptimizer::GetFontRequest(unsigned short const* szName, bool& bMade)
{
    bMade = false;
    if (!szName)
        return nullptr;
    // 255 bytes and the terminating zero.
    char szUTF8[256];
    if (::UTF16_to_UTF8(szName, static_cast<size_t>(-1), szUTF8, sizeof szUTF8) == 0)
        return nullptr;
    std::string const key(szUTF8);
    auto it = m_mapFonts.find(key);
    if (it == m_mapFonts.end()) {
        it = m_mapFonts.emplace(key, std::make_unique<CFont>()).first;
        bMade = true;
    }
    return it->second.get();
}

// The font stages fetch font and descriptor dictionaries through here before they edit them, so an
// edit lands on the object m_redundantObjects gives for the one passed in.
CObjectPtr COptimizer::ResolvedObject(CObjectPtr const& pObject)
{
    return m_redundantObjects.GetObject(pObject);
}

// Carries the used CIDs of one font over to the glyph set of its program. Entries are set and not
// cleared, so fonts that share a program add up to the union of their glyphs.
void COptimizer::MarkUsedGlyphs(PDF::CFont* pFont, CFontProgram* pProgram)
{
    if (!pFont || !pProgram)
        return;
    int const nCount = pFont->GetCIDCount();
    unsigned char const* const pUsed = pFont->GetCIDSet();
    uint16_t const* const pMap = pFont->GetToGIDMap();
    int const nGlyphs = pProgram->OnGetGlyphCount();
    unsigned char* const pSet = pProgram->GetGIDSet();
    if (!pSet || nGlyphs <= 0)
        return;
    for (int c = 0; c < nCount; ++c) {
        // Without m_bAllGlyphs a font that has no CID set marks nothing.
        if (!pFont->m_bAllGlyphs && !(pUsed && pUsed[c]))
            continue;
        // Without a map the CID is the glyph index itself. With pMap[5] = 9, a used CID 5 marks
        // glyph 9.
        int const g = pMap ? pMap[c] : c;
        // Keeps the write inside the set, which is indexed by glyph. A CID mapped to 0xFFFF, the
        // value for no glyph, drops out here too.
        if (g < nGlyphs)
            pSet[g] = 1;
    }
}

namespace {

// Step 1's move of the font-file stream to the key its program's kind asks for.
void MoveFontFile(CObjectPtr const& pDescriptor, CObjectPtr const& pStream, CFontProgram* pProgram, bool bCID)
{
    // The first cast that fits decides the key, and a program that fits none leaves descriptor and
    // stream as they are. Each branch also deletes the two other keys, because a descriptor may
    // name one font file at most, and brings the stream's own entries in line: three lengths for
    // Type 1, Length1 alone for TrueType, a Subtype and no lengths under FontFile3.
    if (auto* pType1 = dynamic_cast<CFontProgramType1*>(pProgram)) {
        pDescriptor->AddEntry("FontFile", pStream);
        pDescriptor->DeleteEntry("FontFile2");
        pDescriptor->DeleteEntry("FontFile3");
        pStream->DeleteEntry("Subtype");
        pStream->AddEntry("Length1", Int(pType1->m_nLength1));
        pStream->AddEntry("Length2", Int(pType1->m_nLength2));
        pStream->AddEntry("Length3", Int(pType1->m_nLength3));
    } else if (dynamic_cast<CFontProgramOpenType*>(pProgram)) {
        pDescriptor->AddEntry("FontFile3", pStream);
        pDescriptor->DeleteEntry("FontFile");
        pDescriptor->DeleteEntry("FontFile2");
        for (char const* szKey : {"Length1", "Length2", "Length3"})
            pStream->DeleteEntry(szKey);
        pStream->AddEntry("Subtype", Name("OpenType"));
    } else if (auto* pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram)) {
        pDescriptor->AddEntry("FontFile2", pStream);
        pDescriptor->DeleteEntry("FontFile");
        pDescriptor->DeleteEntry("FontFile3");
        for (char const* szKey : {"Subtype", "Length2", "Length3"})
            pStream->DeleteEntry(szKey);
        pStream->AddEntry("Length1", Int(pTrueType->OnGetLength1()));
    } else if (dynamic_cast<CFontProgramType1C*>(pProgram)) {
        pDescriptor->AddEntry("FontFile3", pStream);
        pDescriptor->DeleteEntry("FontFile");
        pDescriptor->DeleteEntry("FontFile2");
        for (char const* szKey : {"Length1", "Length2", "Length3"})
            pStream->DeleteEntry(szKey);
        // The same CFF program needs a different Subtype depending on whether a CID font or a
        // simple font uses it.
        pStream->AddEntry("Subtype", Name(bCID ? "CIDFontType0C" : "Type1C"));
    }
}

// What tells two objects apart: an indirect object by its file and number, a direct one
// by its address.
using TObjectIdentity = std::pair<void const*, long long>;

// Serves as the map key in steps 3 and 4 of PrepareFonts. Two pointers to object 12 of one file
// both give {file, 12} and so count as the same object. Direct objects get -1 as their number,
// which keeps them apart from numbered ones.
TObjectIdentity Identity(CObjectPtr const& p)
{
    if (IsObject(p) && p->IsReference() && p->GetObjNumber() != 0)
        return {p->GetFile(), p->GetObjNumber()};
    return {p.get(), -1};
}

// The OpenType program with CFF outlines of a font, or null.
CFontProgramOpenType* OpenTypeCFF(CFontProgram* pProgram)
{
    // A dynamic_cast of null yields null, so callers may pass a font file's program without
    // testing it first.
    auto* pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram);
    return pOpenType && pOpenType->m_bCFF ? pOpenType : nullptr;
}

// Leaves a font that is already CID-keyed alone, so programs converted in step 8 pass through step
// 9 unharmed. Unlike ConvertOpenTypeCID it hands over no set of chosen glyphs.
void ToCID(CFontProgramType1C* pCFF)
{
    if (pCFF && pCFF->m_pCFF && pCFF->Font() && !pCFF->Font()->IsCID())
        pCFF->m_pCFF->ConvertToCID(nullptr);
}

} // namespace

// The entry of a font that names its descriptor: a Type 0 font's is its descendant's.
CObjectPtr COptimizer::DescriptorHolder(PDF::CFont* pFont)
{
    CObjectPtr const pDictionary = ResolvedObject(*pFont);
    // A Type 0 font has exactly one descendant, hence index 0.
    if (dynamic_cast<CType0Font*>(pFont))
        return ResolvedObject(pDictionary->GetEntry("DescendantFonts")->GetAt(0));
    return pDictionary;
}

// Runs nine steps over the wrappers (CFont, CFontDescriptor, CFontFile) and the dictionaries
// behind them. Steps 1 to 4 settle the dictionaries so that no wrapper's edits reach another's, 5
// and 6 record glyphs and kinds of use, and 7 to 9 convert programs on the strength of those
// records. The order matters, since later steps read the marks and links set by earlier ones. The
// result is true on every path, also when there is no document or when single conversions fail.
bool COptimizer::PrepareFonts()
{
    CDocument* const pDocument = m_pInput;
    if (!pDocument || !pDocument->GetFile())
        return true;
    CFile* const pFile = pDocument->GetFile();
    // The list holds Type 0 fonts as well as their descendants. Step 1 skips the former because
    // the Subtype and the descriptor belong to the descendant; the later loops skip the
    // descendants and reach the same data through the Type 0 font.
    std::vector<PDF::CFont*> const fonts = PDF::CFont::GetDocumentFonts(pDocument);

    // 1. Subtype and font-file key by the program's kind.
    for (PDF::CFont* pFont : fonts) {
        if (dynamic_cast<CType0Font*>(pFont))
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        CFontProgram* const pProgram = pFontFile ? pFontFile->GetFontProgram(false) : nullptr;
        if (!pProgram)
            continue;
        CObjectPtr const pDictionary = ResolvedObject(*pFont);
        // Type 2 leads to the TrueType names and type 3 to the CFF ones: a CID font with a type 3
        // program becomes CIDFontType0, a simple one Type1. For other types the Subtype stays as
        // it is.
        int const nType = pProgram->OnGetType();
        if (nType == 2)
            pDictionary->AddEntry("Subtype", Name(pFont->IsCID() ? "CIDFontType2" : "TrueType"));
        else if (nType == 3)
            pDictionary->AddEntry("Subtype", Name(pFont->IsCID() ? "CIDFontType0" : "Type1"));
        // The stream is moved only when the program found in it is of another kind than the key it
        // is stored under says.
        if (pProgram->OnGetFontFileType() != pDescriptor->GetFontFileType())
            MoveFontFile(ResolvedObject(*pDescriptor), ResolvedObject(*pFontFile), pProgram, pFont->IsCID());
    }

    // 2. The user data of descriptors and font files no longer names their wrappers.
    std::vector<CFontDescriptor*> const descriptors = PDF::CFont::GetDocumentFontDescriptors(pDocument);
    std::vector<CFontFile*> const files = PDF::CFont::GetDocumentFontFiles(pDocument);
    // Has to come before steps 3 and 4, which make some wrappers point to copies; here each
    // wrapper still leads to its original object.
    for (CFontDescriptor* pDescriptor : descriptors)
        (*pDescriptor)->SetUserData(nullptr);
    for (CFontFile* pFontFile : files)
        (*pFontFile)->SetUserData(nullptr);

    // 3. A descriptor dictionary seen through two wrappers gets a copy for every wrapper
    // but the first (in font order). Wrappers are grouped by their dictionary, so a file
    // with many fonts costs no scan of all pairs.
    std::map<TObjectIdentity, CFontDescriptor*> firstDescriptor;
    std::map<CFontDescriptor*, CObjectPtr> descriptorCopies;
    for (PDF::CFont* pFont : fonts) {
        if (pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        if (!pDescriptor)
            continue;
        // This lookup must come before the identity test. Once a wrapper has been pointed to its
        // copy it has the copy's identity and would pass as a first wrapper, leaving this font's
        // dictionary on the old descriptor. Example: fonts A, B and C use wrappers W1, W2 and W2
        // on object 12. A registers W1, B makes the copy for W2, and C finds W2 here and is merely
        // linked to that copy.
        auto const copied = descriptorCopies.find(pDescriptor);
        if (copied != descriptorCopies.end()) {
            DescriptorHolder(pFont)->AddEntry("FontDescriptor", copied->second);
            continue;
        }
        // The reference goes straight into the map, so the assignment below registers the wrapper.
        // A new key starts with null.
        CFontDescriptor*& pFirst = firstDescriptor[Identity(*pDescriptor)];
        if (!pFirst)
            pFirst = pDescriptor;
        if (pFirst == pDescriptor)
            continue;
        CObjectPtr const pCopy = CopyDictionary(pFile, ResolvedObject(*pDescriptor));
        if (!IsObject(pCopy))
            continue;
        // The wrapper is made to hold the copy as well as the font's entry; changing one without
        // the other would leave the two disagreeing about which dictionary is current.
        static_cast<CObjectPtr&>(*pDescriptor) = pCopy;
        descriptorCopies.emplace(pDescriptor, pCopy);
        DescriptorHolder(pFont)->AddEntry("FontDescriptor", pCopy);
    }

    // 4. A font-file stream seen through two wrappers gets a copy for every wrapper but
    // the first (in descriptor order); each descriptor of a copied wrapper refers to the
    // copy under the key it uses.
    std::map<TObjectIdentity, CFontFile*> firstFile;
    std::map<CFontFile*, CObjectPtr> fileCopies;
    // Relies on step 3: the new link is written into the descriptor's dictionary, and if two
    // wrappers still shared that dictionary, both would be sent to the copy.
    for (CFontDescriptor* pDescriptor : descriptors) {
        CFontFile* const pFontFile = pDescriptor->GetCachedFontFile();
        if (!pFontFile)
            continue;
        CObjectPtr pCopy;
        auto const copied = fileCopies.find(pFontFile);
        // A copied file wrapper may serve several descriptors. The later ones reuse the copy, but
        // their dictionaries still have to be linked to it, so this branch goes on to the end of
        // the loop.
        if (copied != fileCopies.end()) {
            pCopy = copied->second;
        } else {
            CFontFile*& pFirst = firstFile[Identity(*pFontFile)];
            if (!pFirst)
                pFirst = pFontFile;
            if (pFirst == pFontFile)
                continue;
            pCopy = CopyStream(pFile, ResolvedObject(*pFontFile));
            if (!IsObject(pCopy))
                continue;
            static_cast<CObjectPtr&>(*pFontFile) = pCopy;
            fileCopies.emplace(pFontFile, pCopy);
        }
        CObjectPtr const pDictionary = ResolvedObject(*pDescriptor);
        // Takes the first key that holds a stream, in this order, so the copy replaces the old
        // link and does not add a second font-file key.
        char const* const szKey = pDictionary->GetEntry("FontFile")->IsStream()    ? "FontFile"
                                  : pDictionary->GetEntry("FontFile2")->IsStream() ? "FontFile2"
                                                                                    : "FontFile3";
        pDictionary->AddEntry(szKey, pCopy);
    }

    // 5. The glyphs the content uses, marked in each program.
    for (PDF::CFont* pFont : fonts) {
        if (pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        // The glyphs are marked in the file's own program, the one that ConvertOpenTypeCID later
        // reads its glyph set from.
        if (pFontFile && pFontFile->GetFontProgram(false))
            MarkUsedGlyphs(pFont, pFontFile->GetOwnFontProgram());
    }

    // 6. What kind of font uses each font file.
    for (PDF::CFont* pFont : fonts) {
        if (pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        if (!pFontFile)
            continue;
        // Marks are added with OR, so a file shared by several fonts ends up with every kind of
        // use. Step 7 depends on this loop having seen all fonts.
        if (pFont->m_bAllGlyphs)
            pFontFile->m_nMarks |= c_nFileAllGlyphs;
        if (pFont->IsCID())
            pFontFile->m_nMarks |= c_nFileCID;
        else
            pFontFile->m_nMarks |= pFont->IsSymbolic() ? c_nFileSymbolic : c_nFileNonSymbolic;
    }

    // Steps 7 to 9 serve subsetting and merging; with both switched off the programs stay
    // unconverted.
    if (!m_bSubsetFonts && !m_bMergeFontPrograms)
        return true;

    // 7. OpenType programs with CFF outlines that can become plain CFF: not those that
    // CID fonts and simple fonts use alike, each program once for CID use.
    std::vector<PDF::CFont*> candidates;
    for (PDF::CFont* pFont : fonts) {
        if (pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        if (pFontFile && OpenTypeCFF(pFontFile->GetFontProgram(false)))
            candidates.push_back(pFont);
    }
    // The index moves on only when the candidate stays; after an erase the next candidate has slid
    // into the same place. With A and B as CID fonts on program P and C as a simple font on Q, A
    // stays, B is erased, and i = 1 then finds C.
    for (size_t i = 0; i < candidates.size();) {
        CFontFile* const pFontFile = candidates[i]->GetFontFile();
        if (!pFontFile) {
            ++i;
            continue;
        }
        // Just the three low mark bits are compared. Equality with c_nFileCID means that CID fonts
        // alone use the file.
        uint64_t const nUse = pFontFile->m_nMarks & 7;
        if (nUse == c_nFileCID) {
            CFontProgram* const pProgram = pFontFile->GetFontProgram(false);
            for (size_t k = i + 1; k < candidates.size();) {
                CFontFile* const pOther = candidates[k]->GetFontFile();
                // Programs are compared by address. Later CID fonts on the same program are
                // dropped, so step 8 converts it once, with the CID map of the first font.
                if (pOther && pOther->GetFontProgram(false) == pProgram)
                    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(k));
                else
                    ++k;
            }
            ++i;
        } else if ((nUse & c_nFileCID) == 0) {
            ++i;
        } else {
            // Used by CID and simple fonts alike: one program cannot be keyed by CID for the
            // former and by glyph name for the latter.
            candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }

    // 8. The conversions; a failure leaves the font as it was.
    for (PDF::CFont* pFont : candidates) {
        CFontFile* const pFontFile = pFont->GetFontFile();
        if (!pFontFile)
            continue;
        if (pFont->IsCID())
            ConvertOpenTypeCID(pFont, pFontFile);
        else
            ConvertOpenTypeSimple(pFont, pFontFile);
    }

    // 9. CFF programs used by CID fonts alone made CID-keyed; every program prepared
    // for its use.
    for (CFontFile* pFontFile : PDF::CFont::GetDocumentFontFiles(pDocument)) {
        if (!pFontFile->GetFontProgram(false))
            continue;
        CFontProgram* const pProgram = pFontFile->GetOwnFontProgram();
        if (!pProgram)
            continue;
        uint64_t const nUse = pFontFile->m_nMarks & 7;
        if (pProgram->OnGetType() == 3 && nUse == c_nFileCID) {
            if (auto* pCFF = dynamic_cast<CFontProgramType1C*>(pProgram))
                ToCID(pCFF);
            else if (CFontProgramOpenType* pOpenType = OpenTypeCFF(pProgram))
                ToCID(&pOpenType->m_cff);
        }
        // Comes last, so that the program prepared is the converted one.
        pProgram->OnUpdateForPdf(static_cast<int>(pFontFile->m_nMarks & c_nFileUse));
    }
    return true;
}

// Turns the font's CID-to-glyph map into the charset of a CID-keyed CFF program, after which the
// map can go. A charset has one CID for each glyph, so the conversion fails when two CIDs that
// both matter reach the same glyph.
bool COptimizer::ConvertOpenTypeCID(PDF::CFont* pFont, CFontFile* pFontFile)
{
    auto* const pOpenType = OpenTypeCFF(pFontFile->GetOwnFontProgram());
    if (!pOpenType)
        return false;
    int const nGlyphs = pOpenType->OnGetGlyphCount();
    int const nCIDs = pFont->GetCIDCount();
    if (nGlyphs <= 0)
        return false;
    uint16_t const* const pMap = pFont->GetToGIDMap();
    unsigned char const* const pUsed = pFont->GetCIDSet();
    bool const bAll = pFont->m_bAllGlyphs;
    auto const used = [&](int c) { return bAll || (pUsed && pUsed[c]); };

    // A CID for each glyph: the used CID that reaches it.
    std::vector<uint16_t> cidOf(static_cast<size_t>(nGlyphs), 0xFFFF);
    std::vector<bool> taken(static_cast<size_t>(std::max(nCIDs, 0)), false);
    for (int c = 0; c < nCIDs; ++c) {
        int const g = pMap ? pMap[c] : c;
        if (g == 0xFFFF)
            continue;
        // A CID that points past the last glyph ends the conversion even if the content does not
        // use it.
        if (g >= nGlyphs)
            return false;
        uint16_t& cid = cidOf[static_cast<size_t>(g)];
        if (cid == 0xFFFF) {
            cid = static_cast<uint16_t>(c);
        } else if (bAll) {
            // With all glyphs wanted every CID counts, so a second CID for a glyph is a conflict.
            // Glyph 0 is the exception: a CID that the charset lacks shows glyph 0 anyway.
            if (!(cid == 0 && g == 0))
                return false;
        } else if (used(c)) {
            if (used(cid))
                return false;
            cid = static_cast<uint16_t>(c);
        }
        // Set also for a CID that lost its glyph to another one, so that it is not handed to an
        // unrelated glyph below.
        taken[static_cast<size_t>(c)] = true;
    }
    // The glyphs no CID reaches: the next free CIDs.
    int nLast = 0;
    for (uint16_t& cid : cidOf) {
        if (cid != 0xFFFF)
            continue;
        // The search starts behind the last CID given out, so none is given twice, and CID 0 is
        // not given out at all. From nCIDs upwards everything is free.
        int c = nLast + 1;
        while (c < nCIDs && taken[static_cast<size_t>(c)])
            ++c;
        // 65535 is the mark for no CID, which makes 65534 the highest one possible.
        if (c > 65534)
            return false;
        cid = static_cast<uint16_t>(c);
        nLast = c;
    }

    std::unique_ptr<CFontProgram> pConverted(pOpenType->ConvertToCFForTTF());
    auto* const pCFF = dynamic_cast<CFontProgramType1C*>(pConverted.get());
    if (!pCFF || !pCFF->m_pCFF)
        return false;
    // A vector of char, because vector<bool> packs its elements into bits and has no array of bool
    // to pass on. The assertion below guards the cast.
    std::vector<char> chosen(static_cast<size_t>(nGlyphs), 0);
    if (unsigned char const* pSet = pOpenType->GetGIDSet())
        for (int g = 0; g < nGlyphs; ++g)
            chosen[static_cast<size_t>(g)] = pSet[g] != 0;
    static_assert(sizeof(bool) == sizeof(char));
    if (!pCFF->m_pCFF->ConvertToCID(reinterpret_cast<bool const*>(chosen.data())))
        return false;
    CFF::CDictionary* const pTop = pCFF->Font();
    if (!pTop || !pTop->IsCID() || !pTop->m_pCharset)
        return false;
    int const nEntries = std::min(pTop->GetGlyphCount(), nGlyphs);
    int nHighest = pTop->m_nCIDCount - 1;
    for (int g = 0; g < nEntries; ++g) {
        pTop->m_pCharset[g] = cidOf[static_cast<size_t>(g)];
        nHighest = std::max<int>(nHighest, cidOf[static_cast<size_t>(g)]);
    }
    // CIDs handed out above the old count must stay within the font's CID count.
    pTop->m_nCIDCount = nHighest + 1;

    // Every failure exit lies above this line. Until here pConverted owns the new program and the
    // font's dictionaries are untouched.
    pFontFile->SetFontProgram(pConverted.release());
    CObjectPtr const pDescendant =
        ResolvedObject(ResolvedObject(*pFont)->GetEntry("DescendantFonts")->GetAt(0));
    pDescendant->AddEntry("Subtype", Name("CIDFontType0"));
    // The charset now does the map's work, and the entry belongs to CIDFontType2 fonts alone.
    pDescendant->DeleteEntry("CIDToGIDMap");
    if (CFontDescriptor* pDescriptor = pFont->GetFontDescriptor()) {
        CObjectPtr const pDictionary = ResolvedObject(*pDescriptor);
        // An OpenType program may already be stored under FontFile3; then the link stays. The
        // stream itself still holds the old bytes, and c_nFileReplaced records that the program
        // has been exchanged.
        if (!Present(pDictionary->GetEntry("FontFile3"))) {
            pDictionary->DeleteEntry("FontFile");
            pDictionary->AddEntry("FontFile3", ResolvedObject(*pFontFile));
        }
    }
    pFontFile->m_nMarks |= c_nFileReplaced;
    return true;
}

// The simple counterpart of ConvertOpenTypeCID: codes reach glyphs through the encoding, so there
// is no CID map to carry over and the Subtype becomes Type1. Nothing can fail once the conversion
// has returned a program, so it goes to the font file directly.
bool COptimizer::ConvertOpenTypeSimple(PDF::CFont* pFont, CFontFile* pFontFile)
{
    auto* const pOpenType = OpenTypeCFF(pFontFile->GetOwnFontProgram());
    if (!pOpenType)
        return false;
    CFontProgram* const pConverted = pOpenType->ConvertToCFForTTF();
    if (!pConverted)
        return false;
    pFontFile->SetFontProgram(pConverted);
    ResolvedObject(*pFont)->AddEntry("Subtype", Name("Type1"));
    if (CFontDescriptor* pDescriptor = pFont->GetFontDescriptor()) {
        CObjectPtr const pDictionary = ResolvedObject(*pDescriptor);
        if (!Present(pDictionary->GetEntry("FontFile3"))) {
            pDictionary->DeleteEntry("FontFile");
            pDictionary->AddEntry("FontFile3", ResolvedObject(*pFontFile));
        }
    }
    pFontFile->m_nMarks |= c_nFileReplaced;
    return true;
}

} // namespace PDF
