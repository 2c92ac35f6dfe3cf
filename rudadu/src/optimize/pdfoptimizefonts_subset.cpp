// Font subsetting and the final font pass: subset tags, conversions between Type 1 and
// CFF, programs written back, and the font dictionaries tidied.
#include <rudadu/optimize/pdfoptimizer.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/font/pdfencoding.h>
#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/pfm.h>
#include <rudadu/syntax/pdffile.h>

#include "optimize/pdfoptimizefonts_util.h"

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstring>
#include <memory>
#include <vector>

namespace PDF {

using namespace optfonts;

namespace {

// Shrinks, converts and writes back the embedded font programs, then makes the font dictionaries
// agree with them. The stages talk through the mark bits on fonts and font files:
// SubsetEmbeddedFonts cuts programs in memory and marks their files, and OptimizeFonts, which has
// to run after it, reads the marks to choose subset tags, the programs to encode and the keys to
// change. ConvertToType1 and ConvertToCFF are called from its second pass; they swap a file's
// program, refill its stream and leave a mark from which the third pass moves the stream to the
// right descriptor key.
RUV::CObjectPtr<RUV::CMemoryStream> NewMemoryStream()
{
    return RUV::CObjectPtr<RUV::CMemoryStream>(new RUV::CMemoryStream(0, 0x2000));
}

// Gives the stream a new empty dictionary and the bytes as its data, Flate encoded.
bool SetStreamData(CObjectPtr const& pStream, RUV::CMemoryStream* pBytes)
{
    // The new dictionary discards the old keys, since lengths and filters there describe the bytes
    // being replaced. Callers must therefore add Length1 to Length3 or Subtype afterwards.
    if (!IsObject(pStream) || !pStream->SetValueObject(CObjectPtr(new CDictionaryObject())))
        return false;
    CByteStreamPtr pSink = pStream->GetEncodeFilter("FlateDecode", CObjectPtr());
    if (!RUV::IsObjectAddress(pSink.get()) || !pBytes->Reset())
        return false;
    bool const bCopied = CopyBytes(pBytes, pSink.get());
    pSink = nullptr;
    return bCopied;
}

// Whether glyph names agree code by code (no name in both counts as equal).
bool SameGlyphs(CEncoding const* pA, CEncoding const* pB)
{
    for (int c = 0; c < 256; ++c) {
        char const* const a = pA->Decode(c);
        char const* const b = pB->Decode(c);
        // The first test settles the null cases, so strcmp only runs with two names.
        if ((a == nullptr) != (b == nullptr) || (a && std::strcmp(a, b) != 0))
            return false;
    }
    return true;
}

} // namespace

bool COptimizer::SubsetEmbeddedFonts()
{
    for (CFontFile* pFontFile : PDF::CFont::GetDocumentFontFiles(m_pInput)) {
        // A file whose glyphs are all needed has nothing to cut, and a dropped one is not written
        // back.
        if ((pFontFile->m_nMarks & (c_nFileAllGlyphs | c_nFileDropped)) != 0)
            continue;
        if (!pFontFile->GetFontProgram(false))
            continue;
        CFontProgram* const pProgram = pFontFile->GetOwnFontProgram();
        // Preparation has to succeed before the cut. Only a program that was really cut gets the
        // mark, so a refusal leaves the file untagged and its stream unwritten on this account.
        if (pProgram && pProgram->OnPrepareSubsetting() &&
            pProgram->OnDoSubsetting(static_cast<int>(pFontFile->m_nMarks & c_nFileUse)))
            pFontFile->m_nMarks |= c_nFileSubsetted;
    }
    return true;
}

// Returns true once the program in memory has been swapped, which tells OptimizeFonts not to
// encode it again. Every failure before the swap returns false with the old program still in
// place.
bool COptimizer::ConvertToType1(CFontFile* pFontFile, CObjectPtr const& pStream)
{
    // Type 1 has no CID-keyed form that a simple font could use here, so files of CID fonts are
    // refused.
    if (!pFontFile->GetFontProgram(false) || (pFontFile->m_nMarks & c_nFileCID) != 0)
        return false;
    CFontProgram* const pProgram = pFontFile->GetOwnFontProgram();
    int const nType = pProgram ? pProgram->OnGetType() : 0;
    if (nType != 2 && nType != 3)
        return false;
    PFB::CPFB pfb;
    if (nType == 2) {
        // The first font that selects its glyphs through this file gives the codes.
        PDF::CFont* pUser = nullptr;
        // A TrueType program has no codes of its own that a Type 1 encoding could be built from,
        // so a font using it must supply them. Without a suitable font the conversion is given up.
        for (PDF::CFont* pFont : PDF::CFont::GetDocumentFonts(m_pInput)) {
            if (pFont->IsDescendant() || (pFont->m_nMarks & (c_nFontMerged | c_nFontBaseEncoding)) != 0)
                continue;
            if (pFont->GetFontFile() == pFontFile) {
                pUser = pFont;
                break;
            }
        }
        if (!pUser || !pProgram->ConvertToPFB(pfb, pUser))
            return false;
    } else {
        // The other accepted type has to be a CFF program. The mark tested above belongs to the
        // file; this test asks the CFF data itself whether it is CID-keyed.
        auto* const pCFF = dynamic_cast<CFontProgramType1C*>(pProgram);
        if (!pCFF || !pCFF->Font() || pCFF->Font()->IsCID())
            return false;
        PFM::CPFM metrics;
        if (!pCFF->Font()->ConvertToType1(pfb, metrics))
            return false;
    }
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes = NewMemoryStream();
    {
        // The block ends the buffered stream before the bytes are read back. The explicit Flush
        // lets a failed last write be noticed.
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pOutput(new RUV::CBufferedOutputStream(pBytes.get()));
        if (!pfb.Write(pOutput.get(), false) || !pOutput->Flush())
            return false;
    }
    if (!pBytes->Reset())
        return false;
    // The reader reports a broken conversion as no program, not by throwing.
    CFontProgram* const pNew = CFontProgram::Create(pBytes.get(), nullptr, true);
    if (!pNew)
        return false;
    // Passing true hands the old program over for deletion. This waits until the new one has been
    // read successfully, so that a failed conversion loses nothing.
    delete pFontFile->GetFontProgram(true);
    pFontFile->SetFontProgram(pNew);
    if (!SetStreamData(pStream, pBytes.get()))
        return true;
    // A Type 1 program consists of a clear text, an encrypted and a trailing portion, and a
    // FontFile stream has to state the length of each.
    pStream->AddEntry("Length1", Int(pfb.m_nLength1));
    pStream->AddEntry("Length2", Int(pfb.m_nLength2));
    pStream->AddEntry("Length3", Int(pfb.m_nLength3));
    pFontFile->m_nMarks |= c_nFileToType1;
    return true;
}

bool COptimizer::ConvertToCFF(CFontFile* pFontFile, CObjectPtr const& pStream)
{
    if (!pFontFile->GetFontProgram(false))
        return false;
    // Only Type 1 programs are converted; for TrueType or existing CFF the cast gives null and the
    // caller goes on to its normal write-back.
    auto* const pType1 = dynamic_cast<CFontProgramType1*>(pFontFile->GetOwnFontProgram());
    if (!pType1)
        return false;
    std::unique_ptr<CFontProgramType1C> pNew(new CFontProgramType1C());
    if (!pNew->m_pCFF->ConvertFromType1(pType1->Font()))
        return false;
    RUV::CObjectPtr<RUV::CMemoryStream> const pBytes = NewMemoryStream();
    {
        RUV::CObjectPtr<RUV::CBufferedOutputStream> const pOutput(new RUV::CBufferedOutputStream(pBytes.get()));
        if (!pNew->OnWrite(pOutput.get()) || !pOutput->Flush())
            return false;
    }
    // Asked now because release() below empties pNew.
    bool const bCID = pNew->Font() && pNew->Font()->IsCID();
    // The old program was the source of the conversion, so it can only go once the new one is
    // complete and written.
    delete pFontFile->GetFontProgram(true);
    pFontFile->SetFontProgram(pNew.release());
    if (!SetStreamData(pStream, pBytes.get()))
        return true;
    // A FontFile3 stream is told apart by its Subtype, so the CID-keyed and the plain form need
    // different names.
    pStream->AddEntry("Subtype", Name(bCID ? "CIDFontType0C" : "Type1C"));
    pFontFile->m_nMarks |= c_nFileToCFF;
    return true;
}

bool COptimizer::OptimizeFonts()
{
    CDocument* const pDocument = m_pInput;
    if (!pDocument)
        return true;
    std::vector<PDF::CFont*> const fonts = PDF::CFont::GetDocumentFonts(pDocument);

    // Pass 1: subset tags of the fonts whose programs changed.
    std::vector<PDF::CFont*> tagged;
    for (PDF::CFont* pFont : fonts) {
        if (pFont->IsDescendant())
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        if (!pFontFile)
            continue;
        if ((pFont->m_nMarks & c_nFontEmbedded) != 0 && pFontFile->GetFontProgram(false)) {
            CFontProgram* const pProgram = pFontFile->GetOwnFontProgram();
            // Glyph 0 is .notdef, which a font program must contain whether or not text uses it.
            if (unsigned char* pSet = pProgram ? pProgram->GetGIDSet() : nullptr) {
                pSet[0] = 1;
                MarkUsedGlyphs(pFont, pProgram);
            }
        }
        // A subset tag would be untrue for a font that keeps all its glyphs.
        if (pFont->m_bAllGlyphs || (pFont->m_nMarks & c_nFontMerged) != 0)
            continue;
        if ((pFont->m_nMarks & (c_nFontEmbedded | c_nFontMerging)) != 0 ||
            (pFontFile->m_nMarks & (c_nFileSubsetted | c_nFileMerging)) != 0)
            tagged.push_back(pFont);
    }
    // A loop of its own, so that the glyphs of all embedded fonts are marked before the first name
    // changes.
    for (PDF::CFont* pFont : tagged)
        pFont->UpdateBaseFont();

    // Pass 2: conversions, and changed programs written back.
    for (CFontFile* pFontFile : PDF::CFont::GetDocumentFontFiles(pDocument)) {
        if ((pFontFile->m_nMarks & (c_nFileDropped | c_nFileMerged)) != 0)
            continue;
        CObjectPtr const pStream = ResolvedObject(*pFontFile);
        if (!IsObject(pStream))
            continue;
        bool bConverted = false;
        // Type 1 wins if both options are set; CFF is then not tried, even when the Type 1
        // conversion fails.
        if (m_bConvertToType1)
            bConverted = ConvertToType1(pFontFile, pStream);
        else if (m_bCompactFonts)
            bConverted = ConvertToCFF(pFontFile, pStream);
        // A failed conversion still reaches the write-back. With compact fonts, a subsetted
        // TrueType file is refused by ConvertToCFF and its cut program is encoded below; an
        // unchanged file keeps its stream as it was.
        if (bConverted || (pFontFile->m_nMarks & (c_nFileSubsetted | c_nFileMerging | c_nFileReplaced)) == 0)
            continue;
        if (CFontProgram* pProgram = pFontFile->GetFontProgram(false) ? pFontFile->GetOwnFontProgram() : nullptr) {
            // The stream's dictionary may have been let go once the program was read.
            pStream->IsStream();
            CFontFile::EncodeFontProgram(pStream, pProgram, (pFontFile->m_nMarks & c_nFileCID) != 0, "FlateDecode");
        }
    }

    // Pass 3: the font dictionaries.
    bool const bPDFA1 = pDocument->GetCompliance().GetPDFAPart() == 1;
    for (size_t i = 0; i < fonts.size(); ++i) {
        PDF::CFont* const pFont = fonts[i];
        if (pFont->IsDescendant() ||
            (pFont->m_nMarks & (c_nFontUnembedded | c_nFontMerged | c_nFontStandard)) != 0)
            continue;
        CFontDescriptor* const pDescriptor = pFont->GetFontDescriptor();
        CFontFile* const pFontFile = pDescriptor ? pDescriptor->GetFontFile(pFont) : nullptr;
        // pD is empty without a descriptor. A pFontFile implies a descriptor, which is why the
        // uses of pD below stand behind a test of either.
        CObjectPtr const pD = pDescriptor ? ResolvedObject(*pDescriptor) : CObjectPtr();
        CObjectPtr const pS = pFontFile ? ResolvedObject(*pFontFile) : CObjectPtr();
        CObjectPtr const pF = ResolvedObject(*pFont);
        // Read anew for each font, so it includes marks that propagate set while an earlier font
        // was handled.
        uint64_t const nFileMarks = pFontFile ? pFontFile->m_nMarks : 0;

        // The conversion's mark goes to the other files of a merged program.
        auto const propagate = [&](uint64_t nMark) {
            if ((nFileMarks & c_nFileMerging) == 0)
                return;
            // Later fonts are enough, as they have yet to read their file's marks. Files count as
            // the same program when their references resolve to the same stream object.
            for (size_t k = i + 1; k < fonts.size(); ++k) {
                PDF::CFont* const pLater = fonts[k];
                if (pLater->IsDescendant() || (pLater->m_nMarks & c_nFontMerged) != 0)
                    continue;
                CFontFile* const pOther = pLater->GetFontFile();
                if (pOther && pOther != pFontFile && ResolvedObject(*pOther).get() == pS.get())
                    pOther->m_nMarks |= nMark;
            }
        };
        if (pFontFile && (nFileMarks & c_nFileToType1) != 0) {
            // Fonts may share a descriptor; if an earlier one has already moved the stream, the
            // keys are left alone.
            if (!Present(pD->GetEntry("FontFile"))) {
                pD->DeleteEntry("FontFile2");
                pD->DeleteEntry("FontFile3");
                pD->AddEntry("FontFile", pS);
            }
            (*pFont)->AddEntry("Subtype", Name("Type1"));
            propagate(c_nFileToType1);
        }
        if (pFontFile && (nFileMarks & c_nFileToCFF) != 0) {
            if (!Present(pD->GetEntry("FontFile3"))) {
                // FontFile is the only old key to remove, because ConvertToCFF accepts nothing but
                // Type 1. For the same reason the font's Subtype can stay.
                pD->DeleteEntry("FontFile");
                pD->AddEntry("FontFile3", pS);
            }
            propagate(c_nFileToCFF);
        }
        pF->DeleteEntry("Name");
        pF->DeleteEntry("ResName");
        if (pDescriptor && pFontFile && (nFileMarks & (c_nFileSubsetted | c_nFileMerging)) != 0) {
            // Both entries list the glyphs of the program as it was before the cut or merge and
            // would now contradict it.
            pD->DeleteEntry("CharSet");
            pD->DeleteEntry("CIDSet");
            // PDF/A-1 asks for CharSet in Type 1 subsets and CIDSet in CID subsets, so removing
            // them costs conformance. Simple TrueType fonts need neither.
            if (bPDFA1 && (pFont->IsCID() || pFont->GetType() != PDF::CFont::eTrueType))
                m_bComplianceLost = true;
        }
        if (Present(pF->GetEntry("Encoding"))) {
            CEncoding* const pEncoding = pFont->GetEncoding();
            auto const* const pDifferences = dynamic_cast<CDifferenceEncoding const*>(pEncoding);
            CEncoding const* const pBase = pDifferences ? pDifferences->GetBaseEncoding() : nullptr;
            // Differences such as 65 /A over WinAnsi change nothing, so the dictionary can give
            // way to the base's name. The three names tested are those PDF allows as a font's
            // Encoding.
            if (pEncoding && pEncoding->NameIs("DifferenceEncoding") && pBase &&
                (pBase->NameIs("WinAnsiEncoding") || pBase->NameIs("MacRomanEncoding") ||
                 pBase->NameIs("MacExpertEncoding")) &&
                SameGlyphs(pEncoding, pBase)) {
                pFont->m_nMarks |= c_nFontBaseEncoding;
                pF->AddEntry("Encoding", Name(pBase->GetName()));
            }
        }
        // Simple fonts with a program need Widths; an existing array is not touched.
        if (pDescriptor && !pFont->IsCID() && pDescriptor->GetFontProgram(pFont) && !Present(pF->GetEntry("Widths"))) {
            int const nCount = pFont->GetCIDCount();
            unsigned char const* const pUsed = pFont->GetCIDSet();
            int nFirst = -1;
            int nLast = -1;
            // Finds the span of used codes: with 65 and 70 in use it is 65 to 70, or six widths,
            // the unused codes between them included. Code 0 is not considered.
            for (int c = 1; c < nCount; ++c) {
                if (pUsed && pUsed[c]) {
                    if (nFirst < 0)
                        nFirst = c;
                    nLast = c;
                }
            }
            // With no used code the array still gets one entry, for code 32, so that the three
            // keys are valid.
            if (nCount < 2 || nFirst < 0)
                nFirst = nLast = 32;
            CObjectPtr const pWidths(new CArrayObject());
            for (int c = nFirst; c <= nLast; ++c)
                pWidths->Add(Int(static_cast<long long>(pFont->GetW0(c) + 0.5)));
            pF->AddEntry("FirstChar", Int(nFirst));
            pF->AddEntry("LastChar", Int(nLast));
            pF->AddEntry("Widths", pWidths);
        }
    }
    return true;
}

} // namespace PDF
