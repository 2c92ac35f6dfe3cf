// The font descriptor checks of the validator: its schema, the symbolic flags, the
// kind of font file against the kind of font, and CharSet or CIDSet of PDF/A-1 subsets.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/font/pdffont.h>
#include <rudadu/fontprog/pdffontprogram.h>
#include <rudadu/fontprog/pdffontprogram_cff.h>
#include <rudadu/fontprog/pdffontprogram_opentype.h>
#include <rudadu/fontprog/pdffontprogram_type1.h>
#include <rudadu/fontfile/cff.h>
#include <rudadu/fontfile/pfb.h>
#include <rudadu/fontfile/ttf.h>
#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_cmap.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/syntax/pdferror.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errMissing = 0x80410604u;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607u;
constexpr TPDFErrorCode c_errProhibitedValue = 0x80410609u;
constexpr TPDFErrorCode c_errAWrongValue = 0x00418607u;
constexpr TPDFErrorCode c_errFontFileKind = 0x80410702u;
constexpr TPDFErrorCode c_errUnreadable = 0x80410701u;
constexpr TPDFErrorCode c_errRecommended = 0x0041060Bu;
constexpr TPDFErrorCode c_errAProhibitedValue = 0x00418609u;
constexpr TPDFErrorCode c_errStrictValue = 0x83420607u;
constexpr TPDFErrorCode c_errCMapEntries = 0x03418527u;
constexpr TPDFErrorCode c_errStrictCMapEntries = 0x03428527u;
constexpr TPDFErrorCode c_errCMapFormat = 0x03418529u;
constexpr TPDFErrorCode c_errInfoCMapEntries = 0x03410527u;
constexpr TPDFErrorCode c_errCorrupt = 0x0341852Au;
constexpr TPDFErrorCode c_errStrictCorrupt = 0x0342852Au;

// What the readers had to read around. The TrueType reader's indicator covers the whole
// file of an OpenType program; its CFF table has the CFF reader's own.
bool Damaged(CFontProgramTrueType* pProgram) noexcept
{
    // A null program counts as undamaged, so callers need no test of their own.
    return pProgram && pProgram->m_ttf.m_bDamaged;
}

bool Damaged(CFontProgramType1C* pProgram) noexcept
{
    // A program whose CFF table was not read has no indicator to ask and counts as undamaged.
    return pProgram && pProgram->m_pCFF && pProgram->m_pCFF->m_bRepaired;
}

// Gives 0 for a missing or non-integer entry. That value has neither the symbolic nor the
// non-symbolic bit, so OnFontDescriptor reports it like any other undecided value.
int FlagsOf(CObjectPtr const& pDescriptor)
{
    CObjectPtr const p = pDescriptor->GetEntry("Flags");
    return Present(p) && p->IsInteger() ? p->GetIntegerValue() : 0;
}

} // namespace

// Validates the dictionary, then hands each font file that is present to its own hook. The results
// of those hooks are not passed on: this method returns true even when a font program could not be
// read, and the finding made there is the trace of it.
bool CValidator::OnFontDescriptor(CObjectPtr const& pDescriptor, CObjectPtr const& pFont, bool bCID, int nKind)
{
    if (!Present(pDescriptor))
        return true;
    CObjectNumberGuard const scope(this, pDescriptor);
    CFontDescriptorContextDescription const desc(m_pChainTop);
    // Needed just to carry validation flags for later passes. It is null without a font
    // dictionary, so each use below tests it.
    CFont* const pObject = Present(pFont) ? CFont::Create(m_pDocument, pFont) : nullptr;

    int const nFlags = FlagsOf(pDescriptor);
    // The order of the choice matters: a CID font takes its table whatever the flags say, then
    // Type 3, and only then do the flags decide. Flags 32 selects the non-symbolic table, Flags 4
    // or a missing entry the symbolic one.
    TPDFValidationDictionary const* pTable = bCID          ? &g_fontdescriptor_cid
                                             : nKind == 3   ? &g_fontdescriptor_type3
                                             : nFlags & 0x20 ? &g_fontdescriptor
                                                             : &g_fontdescriptor_symbolic;
    ValidateDictionary(pTable, pDescriptor, eIssuePdf);

    bool const bSymbolic = (nFlags & 4) != 0;
    bool const bNonSymbolic = (nFlags & 0x20) != 0;
    // Bit 4 means symbolic and bit 0x20 non-symbolic, and exactly one has to be set. Flags 34
    // passes, as 34 & 4 is 0 and 34 & 0x20 is 32. Flags 36 sets both and Flags 2 sets neither,
    // which gives the two different error codes.
    if (bSymbolic == bNonSymbolic)
        Finding(this, eIssueFont, bSymbolic ? c_errAWrongValue : c_errWrongValue, "key", "Flags", "v1", nFlags, "v2",
               "either symbolic or non-symbolic");

    CObjectPtr const pFontFile = pDescriptor->GetEntry("FontFile");
    CObjectPtr const pFontFile2 = pDescriptor->GetEntry("FontFile2");
    CObjectPtr const pFontFile3 = pDescriptor->GetEntry("FontFile3");
    // The three entries are tested independently, so a descriptor holding more than one gets each
    // of them checked. A font file of the wrong kind is reported and still read, so that its own
    // findings appear too.
    if (Present(pFontFile)) {
        if (nKind != 1)
            Finding(this, eIssueFont, c_errFontFileKind, "attr", "FontFile", "type", nKind);
        OnFontFile(pFontFile, pDescriptor, pFont);
    }
    if (Present(pFontFile2)) {
        if (nKind != 2)
            Finding(this, eIssueFont, c_errFontFileKind, "attr", "FontFile2", "type", nKind);
        if (!bCID) {
            int const n = FlagsOf(pDescriptor);
            // The mask 0x24 joins the two bits tested above. For a simple font with a TrueType
            // program the same condition gives this further finding, under the code for a
            // prohibited value.
            if ((n & 0x24) == 0 || (n & 0x24) == 0x24)
                Finding(this, eIssueFont, c_errProhibitedValue, "key", "Flags", "val", n);
        }
        OnFontFile2(pFontFile2, pDescriptor, pFont);
    }
    // No kind is compared here, since FontFile3 can hold several formats; OnFontFile3 decides from
    // the program that was read.
    if (Present(pFontFile3))
        OnFontFile3(pFontFile3, pDescriptor, pFont);

    if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 1 &&
        (Present(pFontFile) || Present(pFontFile2) || Present(pFontFile3))) {
        // Two separate facts: bSubset says that some name carries a subset tag, bReported that the
        // tag is in a BaseFont. A tag found only in FontName flags the font but does not report a
        // missing CIDSet or CharSet.
        bool bSubset = false;
        bool bReported = false;
        if (IsSubsetName(pFont->GetEntry("BaseFont")))
            bSubset = bReported = true;
        else if (bCID && IsSubsetName(pFont->GetEntry("DescendantFonts")->GetAt(0)->GetEntry("BaseFont")))
            bSubset = bReported = true;
        else if (IsSubsetName(pDescriptor->GetEntry("FontName")))
            bSubset = true;
        if (bSubset) {
            // A CID font is described by CIDSet and a simple font by CharSet; a simple font of
            // kind 2, TrueType, needs neither. The flag is set even when the entry exists.
            // RunDescriptorPass later compares the contents and sets the same flags on a mismatch.
            if (bCID) {
                if (pObject)
                    pObject->m_nValidationFlags |= eFontCIDSet;
                if (bReported && !Present(pDescriptor->GetEntry("CIDSet")))
                    Finding(this, eIssueFont, c_errMissing, "key", "CIDSet");
            } else if (nKind != 2) {
                if (pObject)
                    pObject->m_nValidationFlags |= eFontCharSet;
                if (bReported && !Present(pDescriptor->GetEntry("CharSet")))
                    Finding(this, eIssueFont, c_errMissing, "key", "CharSet");
            }
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Font files

namespace {

// The result may be null, when there is no font dictionary, and goes into the findings in that
// form.
char const* BaseFontOf(CObjectPtr const& pFont)
{
    return Present(pFont) ? pFont->GetEntry("BaseFont")->GetName() : nullptr;
}

// The first cmap record with both IDs, or null.
TTF::CEncodingRecord const* FindRecord(TTF::CTTF const& ttf, TTF::PlatformEncoding pe)
{
    // The loop condition also tests the table pointer, so a count without records gives null. Of
    // several records with the same IDs the first wins; OnFontFile2 looks for such duplicates
    // separately.
    for (int i = 0; i < ttf.m_cmap.numTables && ttf.m_cmap.m_pTables; ++i) {
        TTF::CEncodingRecord const& r = ttf.m_cmap.m_pTables[i];
        if (TTF::MakePlatformEncoding(r.platformID, r.encodingID) == pe)
            return &r;
    }
    return nullptr;
}

// Whether the bytes from nFrom up to nTo of the decoded stream are all line feeds,
// carriage returns or spaces.
bool OnlyWhiteSpace(CObjectPtr const& pStream, int64_t nFrom, int64_t nTo)
{
    // An empty range is accepted once the seek has succeeded. A range that runs past the end of
    // the data is not, because the one-byte read then fails.
    CByteStreamPtr const pData = pStream->GetDecodedStream();
    if (!RUV::IsObjectAddress(pData.get()) || nFrom < 0 || !pData->Seek(nFrom))
        return false;
    for (int64_t n = nFrom; n < nTo; ++n) {
        unsigned char b = 0;
        if (pData->ReadAll(&b, 1) != 1)
            return false;
        if (b != 10 && b != 13 && b != 32)
            return false;
    }
    return true;
}

} // namespace

// Makes the lookup available outside this file, as FindRecord itself has internal linkage.
TTF::CEncodingRecord const* FindCMap(TTF::CTTF const& ttf, TTF::PlatformEncoding pe)
{
    return FindRecord(ttf, pe);
}

// Schema, metadata and the program: null (with bResult set) when the hook ends.
CFontProgram* CValidator::ReadFontFileProgram(CObjectPtr const& pStream, CObjectPtr const& pFont,
                                              TPDFValidationDictionary const* pTable, CFont*& pObject, bool& bResult)
{
    // A null result has two meanings for the caller, told apart by bResult. With true there is no
    // font object to judge the program with, and the hook ends quietly. With false the metadata
    // hook failed or the program could not be read. The callers therefore return bResult whenever
    // they get null.
    bResult = true;
    ValidateDictionary(pTable, pStream, eIssuePdf);
    CObjectPtr const pMetadata = pStream->GetEntry("Metadata");
    if (Present(pMetadata) && pMetadata->IsStream()) {
        // A failure in the metadata ends the hook before the font program is touched.
        if (!OnMetadata(pMetadata)) {
            bResult = false;
            return nullptr;
        }
    } else if (m_compliance.IsPDFA() && ReportsInformation()) {
        Finding(this, eIssueMetadata, c_errRecommended, "key", "Metadata");
    }
    // Set before the program is requested, so that the damage flag below has a font to go to.
    pObject = Present(pFont) ? CFont::Create(m_pDocument, pFont) : nullptr;
    if (!pObject)
        return nullptr;
    CFontDescriptor* const pDescriptor = pObject->GetFontDescriptor();
    CFontProgram* const pProgram = pDescriptor ? pDescriptor->GetFontProgram(pObject) : nullptr;
    if (!pProgram) {
        pObject->m_nValidationFlags |= eFontDamaged;
        Finding(this, eIssueFont, c_errUnreadable, "font", BaseFontOf(pFont));
        bResult = false;
    }
    return pProgram;
}

// Reads the program through ReadFontFileProgram, checks that it really is Type 1, and in strict
// mode compares Length1 and Length2 with the lengths found in the program. False is returned for a
// program that cannot be used, not for wrong lengths.
bool CValidator::OnFontFile(CObjectPtr const& pStream, CObjectPtr const& /*pDescriptor*/, CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pStream);
    CFontFileContextDescription const desc(m_pChainTop);
    CFont* pObject = nullptr;
    bool bResult = true;
    CFontProgram* const pProgram = ReadFontFileProgram(pStream, pFont, &g_fontfile, pObject, bResult);
    if (!pProgram)
        return bResult;
    auto* const pType1 = dynamic_cast<CFontProgramType1*>(pProgram);
    // The class of the program that was read decides here, not the name of the entry. A program of
    // another class sits under the wrong key, and the length tests below would have nothing to
    // work on.
    if (!pType1) {
        pObject->m_nValidationFlags |= eFontWrongKind;
        Finding(this, eIssueFont, c_errUnreadable, "font", BaseFontOf(pFont));
        return false;
    }
    // Outside strict mode and PDF/A this damage leaves neither a flag nor a finding.
    if ((m_bStrictMode || m_compliance.IsPDFA()) && (pType1->Font().m_bTruncated || pType1->Font().m_bDamagedGlyphs)) {
        pObject->m_nValidationFlags |= eFontDamaged;
        Finding(this, eIssueFont, c_errCorrupt, "font", BaseFontOf(pFont));
    }
    if (!m_bStrictMode)
        return true;
    int64_t const nClear = pType1->Font().m_nLength1;
    int64_t const nEncrypted = pType1->Font().m_nLength2;
    CObjectPtr const pLength1 = pStream->GetEntry("Length1");
    // The value -1 stands for a missing or non-integer entry, and Length1 is then not compared.
    int64_t const nLength1 = Present(pLength1) && pLength1->IsInteger() ? pLength1->GetIntegerValue() : -1;
    if (nLength1 != -1 && nLength1 != nClear) {
        // A Length1 that is too small is tolerated if just line ends or spaces lie between it and
        // the real end of the clear text. With 1002 clear bytes and Length1 1000, the bytes at
        // 1000 and 1001 may be a carriage return and a line feed. A Length1 that is too large is
        // reported in any case.
        if (!(nLength1 < nClear && OnlyWhiteSpace(pStream, nLength1, nClear))) {
            pObject->m_nValidationFlags |= eFontDamaged;
            Finding(this, eIssueFont, c_errStrictValue, "key", "Length1", "v1", nLength1, "v2",
                   static_cast<long long>(nClear));
        }
    }
    CObjectPtr const pLength2 = pStream->GetEntry("Length2");
    int64_t const nLength2 = Present(pLength2) && pLength2->IsInteger() ? pLength2->GetIntegerValue() : -1;
    int64_t const nTotal = nClear + nEncrypted;
    // The expected Length2 is measured from the stated Length1, so a tolerated shift there is not
    // reported a second time. With 1002 clear and 5000 encrypted bytes, Length1 1000 makes 5002
    // the expected Length2.
    int64_t const nExpected = nTotal - nLength1;
    if (nLength2 != -1 && nLength2 != nExpected) {
        // Sorting the two ends lets one test serve a Length2 that is too short or too long. In the
        // example above, Length2 5000 ends at 6000 while the program ends at 6002, and the bytes
        // 6000 and 6001 must be white space.
        int64_t const a = std::min(nLength1 + nLength2, nTotal);
        int64_t const b = std::max(nLength1 + nLength2, nTotal);
        if (!OnlyWhiteSpace(pStream, a, b)) {
            pObject->m_nValidationFlags |= eFontDamaged;
            Finding(this, eIssueFont, c_errStrictValue, "key", "Length2", "v1", nLength2, "v2",
                   static_cast<long long>(nExpected));
        }
    }
    return true;
}

// Checks the cmap records against the symbolic flag and the PDF/A part, then damage and Length1. A
// program that cannot be read or is no TrueType program gives false; the findings after that leave
// the result true.
bool CValidator::OnFontFile2(CObjectPtr const& pStream, CObjectPtr const& /*pDescriptor*/, CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pStream);
    CFontFileContextDescription const desc(m_pChainTop);
    // The font object is needed ahead of ReadFontFileProgram, because the choice of the schema
    // depends on whether the font is a CID font.
    CFont* pObject = Present(pFont) ? CFont::Create(m_pDocument, pFont) : nullptr;
    bool const bCID = pObject && pObject->IsCID();
    bool bResult = true;
    CFontProgram* const pProgram =
        ReadFontFileProgram(pStream, pFont, bCID ? &g_fontfile2_cid : &g_fontfile2, pObject, bResult);
    if (!pProgram)
        return bResult;
    auto* const pTrueType = dynamic_cast<CFontProgramTrueType*>(pProgram);
    if (!pTrueType) {
        pObject->m_nValidationFlags |= eFontWrongKind;
        Finding(this, eIssueFont, c_errUnreadable, "font", BaseFontOf(pFont));
        return false;
    }
    char const* szFont = BaseFontOf(pFont);
    TTF::CTTF const& ttf = pTrueType->m_ttf;
    bool const bPDFA = m_compliance.IsPDFA();
    int const nPart = m_compliance.GetPDFAPart();
    RUV::CErrorHandler* const pHandler = RUV::IErrorContext::GetErrorHandler(this);
    // Outside PDF/A the remaining tests run only if the handler takes reports of this level.
    // Otherwise they are skipped as a whole, together with the validation flags they would set.
    bool const bWarnings = pHandler && pHandler->GetReportingThreshold() <= 0x8000;
    CFontDescriptor* const pDescriptorObject = pObject->GetFontDescriptor();
    int const nDescriptorFlags = pDescriptorObject ? pDescriptorObject->GetFlags() : 0;

    if (bPDFA || bWarnings) {
        // A CID font is treated as symbolic to keep it out of the first branch, and the second
        // branch excludes it again. Its cmap records are thus not judged here.
        bool const bSymbolic = bCID || (nDescriptorFlags & 4) != 0;
        // Zero when the records could not be read, even if the table states a count.
        int const nRecords = ttf.m_cmap.m_pTables ? ttf.m_cmap.numTables : 0;
        TTF::CEncodingRecord const* p31 = FindRecord(ttf, TTF::MakePlatformEncoding(3, 1));
        TTF::CEncodingRecord const* p30 = FindRecord(ttf, TTF::MakePlatformEncoding(3, 0));
        auto entries = [&](TPDFErrorCode code, char const* szErr) {
            Finding(this, eIssueFont, code, "font", szFont, "err", szErr);
        };
        if (!bSymbolic) {
            TTF::CEncodingRecord const* p10 = nullptr;
            if (p31 && p31->format == 0)
                Finding(this, eIssueFont, c_errCMapFormat, "font", szFont, "pid", 3, "eid", 1, "format", 0);
            // The (1, 0) record is the fallback for a missing (3, 1) record, so it is searched for
            // only in that case.
            if (!p31)
                p10 = FindRecord(ttf, TTF::MakePlatformEncoding(1, 0));
            if (nPart >= 2) {
                if (!p31 && !p10)
                    entries(c_errCMapEntries, "no non-symbolic");
                CObjectPtr const pEncoding = pFont->GetEntry("Encoding");
                // Names in a Differences array call for the (3, 1) record, and the fallback does
                // not do. A font with just a (1, 0) record passes the test above and is reported
                // here; a font with neither record gets both findings.
                if (pEncoding->IsDictionary() && pEncoding->GetEntry("Differences")->IsArray() && !p31)
                    entries(c_errCMapEntries, "no (3, 1)");
            }
            // In strict mode a (3, 0) record in a non-symbolic font contradicts its flags, even
            // beside a good (3, 1) record.
            if (m_bStrictMode && p30) {
                pObject->m_nValidationFlags |= eFontDamaged;
                entries(c_errStrictCMapEntries, "symbolic");
            }
        } else if (!bCID) {
            bool bFormatTest = m_bStrictMode;
            // A single record passes here whatever its IDs are. With another number PDF/A-1
            // reports the count itself, while the other cases are content if a (3, 0) record is
            // among them.
            if (nRecords != 1) {
                if (nPart == 1)
                    entries(c_errCMapEntries, nRecords == 0 ? "no" : "more than one");
                else if (!p30)
                    entries(c_errCMapEntries, "no (3, 0)");
                if (m_bStrictMode && p31) {
                    pObject->m_nValidationFlags |= eFontDamaged;
                    entries(c_errStrictCMapEntries, "non-symbolic");
                }
            }
            // Looks at the codes of the (3, 0) record, which must lie in the range 0xF000 to
            // 0xF0FF. Formats other than 4 and 6 pass without a look.
            if (bFormatTest && p30) {
                bool bPasses = true;
                if (p30->format == 4) {
                    int const nSegments = p30->segCountX2 / 2;
                    // The field holds twice the number of segments, so "more than 3" asks for at
                    // least two: one with characters and the closing one.
                    bPasses = p30->segCountX2 > 3 && p30->endCode;
                    // The last segment is left out because format 4 closes with the end code
                    // 0xFFFF. With end codes 0xF0FF and 0xFFFF just the first is tested and
                    // passes; 0x00FF in its place would fail.
                    for (int i = 0; bPasses && i < nSegments - 1; ++i)
                        bPasses = (p30->endCode[i] >> 8) == 0xF0;
                } else if (p30->format == 6) {
                    // Format 6 covers one run of codes, and its first code stands for the run.
                    bPasses = (p30->firstCode >> 8) == 0xF0;
                }
                if (!bPasses) {
                    pObject->m_nValidationFlags |= eFontDamaged;
                    entries(c_errStrictCMapEntries, "invalid symbolic");
                }
            }
        }
        if (!bCID) {
            // Duplicates matter for the record the font actually uses, so the search compares the
            // others with that one. A second pair of equal IDs elsewhere in the table is not
            // reported.
            int const nIndex = pTrueType->GetEncodingIndex(pObject->IsSymbolic());
            if (nIndex > 0 && nIndex < nRecords) {
                TTF::CEncodingRecord const& used = ttf.m_cmap.m_pTables[nIndex];
                for (int i = 0; i < nRecords; ++i) {
                    TTF::CEncodingRecord const& r = ttf.m_cmap.m_pTables[i];
                    if (i != nIndex && r.platformID == used.platformID && r.encodingID == used.encodingID) {
                        // The flag is set under any compliance, whereas the finding is held back
                        // for PDF/A outside strict mode.
                        pObject->m_nValidationFlags |= eFontDuplicateCMap;
                        if (!bPDFA || m_bStrictMode) {
                            // At most 19 characters, as the template's field takes them.
                            char szErr[32];
                            std::snprintf(szErr, sizeof szErr, "more than one (%d,%d)", used.platformID,
                                          used.encodingID);
                            // "more than one (3,1)" has exactly 19 characters and stays whole.
                            // With the IDs 3 and 10 the text has 20, and the closing parenthesis
                            // is cut off.
                            szErr[19] = 0;
                            entries(c_errStrictCMapEntries, szErr);
                        }
                        // One duplicate is enough, so the font gets a single finding.
                        break;
                    }
                }
            }
        }
        if (Damaged(pTrueType)) {
            pObject->m_nValidationFlags |= eFontDamaged;
            if (!bPDFA || m_bStrictMode)
                Finding(this, eIssueFont, c_errStrictCorrupt, "font", szFont);
        }
        if (!bCID) {
            // Compares the symbolic bit of the descriptor with the one the program derives for
            // itself. A difference is passed on as information and sets no flag.
            if (ReportsInformation() && ((nDescriptorFlags & 4) != 0) != ((pTrueType->OnGetFlags() & 4) != 0))
                Finding(this, eIssueFont, c_errInfoCMapEntries, "font", szFont);
            if (m_bStrictMode) {
                CObjectPtr const pLength1 = pStream->GetEntry("Length1");
                // Unlike Length1 of a Type 1 program, this one has to match exactly, with no
                // allowance for white space. A value of -1 is treated like a missing entry.
                if (Present(pLength1) && pLength1->IsInteger() && pLength1->GetIntegerValue() != -1 &&
                    pLength1->GetIntegerValue() != ttf.m_nFileLength) {
                    pObject->m_nValidationFlags |= eFontDamaged;
                    Finding(this, eIssueFont, c_errStrictValue, "key", "Length1", "v1", pLength1->GetIntegerValue(),
                           "v2", static_cast<long long>(ttf.m_nFileLength));
                }
            }
        }
    }
    return true;
}

// Branches on the class of the program that was read and then compares three things with it: the
// Subtype of the stream, that of the font, and that of the descendant font. Several mismatches in
// one font are reported separately. False is left for a program that ReadFontFileProgram refuses
// or that belongs to none of the three classes.
bool CValidator::OnFontFile3(CObjectPtr const& pStream, CObjectPtr const& /*pDescriptor*/, CObjectPtr const& pFont)
{
    CObjectNumberGuard const scope(this, pStream);
    CFontFileContextDescription const desc(m_pChainTop);
    CFont* pObject = nullptr;
    bool bResult = true;
    CFontProgram* const pProgram = ReadFontFileProgram(pStream, pFont, &g_fontfile3, pObject, bResult);
    if (!pProgram)
        return bResult;
    char const* szFont = BaseFontOf(pFont);
    char const* szS = pStream->GetEntry("Subtype")->GetName();
    // Present for composite fonts only, which is how the code below tells them from simple ones.
    CObjectPtr const pDescendant = pFont->GetEntry("DescendantFonts")->GetAt(0);
    char const* szFontSubtype = pFont->GetEntry("Subtype")->GetName();
    char const* szDescendantSubtype = Present(pDescendant) ? pDescendant->GetEntry("Subtype")->GetName() : nullptr;
    auto wrong = [&](char const* szKey, char const* szV1, char const* szV2) {
        // Each mismatch reported through this helper also marks the font as being of the wrong
        // kind, so a new test should go through it as well. A missing name is shown as an empty
        // string.
        pObject->m_nValidationFlags |= eFontWrongKind;
        Finding(this, eIssueFont, c_errWrongValue, "key", szKey, "v1", szV1 ? szV1 : "", "v2", szV2);
    };
    auto prohibitedKind = [&] {
        std::string key = "Subtype of FontFile3 of ";
        // In a composite font it is the descendant that owns the font file, so its subtype goes
        // into the text, as in "Subtype of FontFile3 of CIDFontType2 font".
        char const* sz = Present(pDescendant) ? szDescendantSubtype : szFontSubtype;
        key += sz ? sz : "";
        key += " font";
        Finding(this, eIssueFont, c_errAProhibitedValue, "key", key.c_str(), "val", "OpenType");
    };
    // A damaged program is a flag for the converter; the finding waits for strict mode under PDF/A.
    auto damage = [&](bool bDamaged) {
        if (!bDamaged)
            return;
        pObject->m_nValidationFlags |= eFontDamaged;
        if (!m_compliance.IsPDFA() || m_bStrictMode)
            Finding(this, eIssueFont, c_errStrictCorrupt, "font", szFont);
    };

    if (auto* const pCFF = dynamic_cast<CFontProgramType1C*>(pProgram)) {
        // For a bare CFF program in a composite font, the descendant must be CIDFontType0 and the
        // stream CIDFontType0C.
        if (pObject->IsCID()) {
            if (!Is(szDescendantSubtype, "CIDFontType0")) {
                // The mismatch lies in the descendant and not in the stream, so the guard names
                // that object for this one finding. It ends with the braces, and the next finding
                // belongs to the stream again.
                CObjectNumberGuard const descendantScope(this, pDescendant);
                wrong("Subtype", szDescendantSubtype, "CIDFontType0");
            }
            if (!Is(szS, "CIDFontType0C"))
                wrong("Subtype", szS, "CIDFontType0C");
        } else {
            if (!Is(szFontSubtype, "Type1") && !Is(szFontSubtype, "MMType1")) {
                CObjectNumberGuard const fontScope(this, pFont);
                wrong("Subtype", szFontSubtype, "Type1 or MMType1");
            }
            if (!Is(szS, "Type1C"))
                wrong("Subtype", szS, "Type1C");
            // A simple font selects glyphs by name, which a CID-keyed program does not offer, so
            // such a program is wrong even when both subtypes are right.
            if (pCFF->OnIsCID())
                wrong("FontFile3", "CFF font program with CIDFont operators", "Type 1-equivalent font program");
        }
        damage(Damaged(pCFF));
        return true;
    }
    if (auto* const pOpenType = dynamic_cast<CFontProgramOpenType*>(pProgram)) {
        // Type 3 is the OpenType program with CFF outlines; the others are taken to have a glyf
        // table. The CFF part is asked for damage only in the first case.
        bool const bCFF = pOpenType->OnGetType() == 3;
        // With a wrong Subtype the comparison of outlines and font type is skipped, but damage is
        // still recorded before the return.
        if (!Is(szS, "OpenType")) {
            wrong("Subtype", szS, "OpenType");
            damage(Damaged(&pOpenType->m_tt) || (bCFF && Damaged(&pOpenType->m_cff)));
            return true;
        }
        bool const bWantsGlyf = Is(szFontSubtype, "TrueType") || Is(szDescendantSubtype, "CIDFontType2");
        // Only Type1 is accepted for a simple font here. An MMType1 font, which may hold a bare
        // CFF program, falls through to prohibitedKind when its program is OpenType.
        bool const bWantsCFF = Is(szFontSubtype, "Type1") || Is(szDescendantSubtype, "CIDFontType0");
        if (bWantsGlyf) {
            if (bCFF)
                wrong("FontFile3", "OpenType font program with CFF table", "OpenType font program with glyf table");
        } else if (bWantsCFF) {
            if (!bCFF)
                wrong("FontFile3", "OpenType font program with glyf table", "OpenType font program with CFF table");
            // CID operators are wrong just for a simple font, so a descendant font switches the
            // test off.
            if (!Present(pDescendant) && bCFF && pOpenType->OnIsCID())
                wrong("FontFile3", "CFF font program with CIDFont operators", "Type 1-equivalent font program");
        } else {
            prohibitedKind();
        }
        damage(Damaged(&pOpenType->m_tt) || (bCFF && Damaged(&pOpenType->m_cff)));
        return true;
    }
    // A plain TrueType program found under FontFile3. It has to be labelled OpenType and belong to
    // a TrueType or CIDFontType2 font.
    if (dynamic_cast<CFontProgramTrueType*>(pProgram)) {
        if (!Is(szS, "OpenType")) {
            wrong("Subtype", szS, "OpenType");
            return true;
        }
        if (!Is(szFontSubtype, "TrueType") && !Is(szDescendantSubtype, "CIDFontType2"))
            prohibitedKind();
        // Set even if no finding was made above, so that later steps know the program sits under
        // an unusual key.
        pObject->m_nValidationFlags |= eFontWrongKind;
        if (m_compliance.IsPDFA() && m_compliance.GetPDFAPart() == 1)
            Finding(this, eIssueFont, c_errAProhibitedValue, "key", "Subtype", "val", "OpenType");
        return true;
    }
    // Any other class of program has no place in FontFile3, and this ends the hook with false.
    pObject->m_nValidationFlags |= eFontWrongKind;
    Finding(this, eIssueFont, c_errUnreadable, "font", szFont);
    return false;
}

} // namespace PDF
