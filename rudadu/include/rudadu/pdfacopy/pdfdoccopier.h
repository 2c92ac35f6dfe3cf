// The PDF/A converter: one input document copied into a new output document that meets
// a target compliance (PDF/A-1, -2 or -3 at level b, u or a, or a plain PDF version).
//
// CConverter is a whole-document copier. DoOpen opens the input through a validator
// prepared for conversion, DoValidate keeps the validator's findings (flags per object,
// font properties, structure types), DoConvert creates the output and copies metadata,
// pages and catalog object by object through the converter's own dispatch, writes the
// "converted" history entry and closes the output; DoPostAnalyze validates the result.
//
// Every object copied passes OnTraverse, which knows what the slot should hold from the
// converter's kind tables (PDF::g_a..., one constant table of (key, child kind) rows per
// kind of object): scalars are held within the target's limits, dictionaries go through
// the rule frame of their kind, indirect objects get one output counterpart each. The
// per-kind rules are virtual hooks of the frame, so later rules are added without
// touching the frame. Every repair the user may notice is recorded as a conversion event
// (pdfconversionevents.h) and handed once to the virtual OnConversionEvent.
//
// A conversion and its nested conversions run on the caller's thread; no locks.
#pragma once

#include <rudadu/copy/pdfcopy.h>
#include <rudadu/pdfacopy/pdfconversionevents.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdfcompliance.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvsparsearray.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstdint>
#include <vector>
#include <memory>
#include <utility>
#include <map>

namespace RUV {
class CAPIErrorHandler;
}

namespace PDF {

class CConverter;
class CColorSpace;
class CContextDescription;
class CConverterContentCopier;
class CEmbeddedFile;
class CFont;
class CFontDescRef;
class CFontProgram;
class CFontCollection;
class CInstalledFontFileCache;
class CFontDescriptor;
class CEncoding;
class IToUnicode;
class CToUnicode;
class CToUnicodeGuesser;
class CGeneratorContext;
class CGraphicsState;
class CTransformMatrix;
class CParserContext;
class CRect;
class CPdfALevelPremise;

// A set of electronic-invoice kinds (pdfinvoice.h).
using TInvoice = std::uint32_t;

// ---------------------------------------------------------------------------
// Kind tables

// One row of a kind table: an entry key ("*" matches every key) and the kind its value
// is expected to be. A table ends with a row whose key is null; a kind without rows is
// just that end row. Kinds are compared by the address of their table only.
struct SKindRow {
    char const* szKey;
    SKindRow const* pChild;
};
using TKind = SKindRow const*;

// The child kind of the key in the kind's table (first matching row), or null.
TKind FindChildKind(TKind kind, char const* szKey) noexcept;

// The tables live in an inline namespace: the split-and-merge copier has copy-context
// tables of the same names in PDF (pdfsplmrg.h), and no source includes both, so each
// keeps its names while the linker tells them apart.
inline namespace converter_kinds {

// Kinds with rows.
extern SKindRow const g_aCatalog[];
extern SKindRow const g_aOCProperties[];
extern SKindRow const g_aOCConf[];
extern SKindRow const g_aPerms[];
extern SKindRow const g_aDocMDP[];
extern SKindRow const g_aSig[];
extern SKindRow const g_aOutputIntent[];
extern SKindRow const g_aStructTreeRoot[];
extern SKindRow const g_aIDTree[];
extern SKindRow const g_aStructElem[];
extern SKindRow const g_aOBJR[];
extern SKindRow const g_aMCR[];
extern SKindRow const g_aNames[];
extern SKindRow const g_aNameTreeRoot[];
extern SKindRow const g_aNameTree[];
extern SKindRow const g_aNumberTreeRoot[];
extern SKindRow const g_aNumberTree[];
extern SKindRow const g_aPage[];
extern SKindRow const g_aViewPort[];
extern SKindRow const g_aMeasureGEO[];
extern SKindRow const g_aMeasureRL[];
extern SKindRow const g_aNumberFormat[];
extern SKindRow const g_aSeparation[];
extern SKindRow const g_aAnnot[];
extern SKindRow const g_aAppearanceCharacteristics[];
extern SKindRow const g_aAction[];
extern SKindRow const g_aAcroForm[];
extern SKindRow const g_aFormField[];
extern SKindRow const g_aAdditionalAction[];
extern SKindRow const g_aBorderStyle[];
extern SKindRow const g_aResources[];
extern SKindRow const g_aPropertiesResources[];
extern SKindRow const g_aFontResources[];
extern SKindRow const g_aType3Font[];
extern SKindRow const g_aFont[];
extern SKindRow const g_aFontDescriptor[];
extern SKindRow const g_aShadingResources[];
extern SKindRow const g_aPatternResources[];
extern SKindRow const g_aShadingPattern[];
extern SKindRow const g_aTilingPattern[];
extern SKindRow const g_aShading[];
extern SKindRow const g_aFunction[];
extern SKindRow const g_aExtGStateResources[];
extern SKindRow const g_aExtGState[];
extern SKindRow const g_aSMaskDict[];
extern SKindRow const g_aXObjectResources[];
extern SKindRow const g_aImageXObject[];
extern SKindRow const g_aFormXObject[];
extern SKindRow const g_aTransparencyGroup[];
extern SKindRow const g_aColorSpaceResources[];
extern SKindRow const g_aDeviceNAttrs[];
extern SKindRow const g_aColorants[];

// Kinds without rows.
extern SKindRow const g_aCollection[];
extern SKindRow const g_aInfoDict[];
extern SKindRow const g_aOCGroup[];
extern SKindRow const g_aOcgOrder[];
extern SKindRow const g_aSigRef[];
extern SKindRow const g_aDocMDPSigRef[];
extern SKindRow const g_aWebCaptureInfo[];
extern SKindRow const g_aMarkInfo[];
extern SKindRow const g_aAltOrActualText[];
extern SKindRow const g_aThread[];
extern SKindRow const g_aOutline[];
extern SKindRow const g_aOutlineTitle[];
extern SKindRow const g_aViewerPreferences[];
extern SKindRow const g_aDests[];
extern SKindRow const g_aPageLabel[];
extern SKindRow const g_aMeasure[];
extern SKindRow const g_aPageBoundary[];
extern SKindRow const g_aFixedPrint[];
extern SKindRow const g_aBorderEffect[];
extern SKindRow const g_aFormFieldValue[];
extern SKindRow const g_aRemoteDestination[];
extern SKindRow const g_aDestination[];
extern SKindRow const g_aAF[];
extern SKindRow const g_aFilespec[];
extern SKindRow const g_aTarget[];
extern SKindRow const g_aAppearance[];
extern SKindRow const g_aTransition[];
extern SKindRow const g_aBead[];
extern SKindRow const g_aBoxColorInfo[];
extern SKindRow const g_aProperties[];
extern SKindRow const g_aCIDFontW2[];
extern SKindRow const g_aCIDFontW[];
extern SKindRow const g_aCMapEncoding[];
extern SKindRow const g_aSimpleEncoding[];
extern SKindRow const g_aEncoding[];
extern SKindRow const g_aCIDSystemInfo[];
extern SKindRow const g_aCharProcs[];
extern SKindRow const g_aFontDictionary[];
extern SKindRow const g_aStyle[];
extern SKindRow const g_aFontFile[];
extern SKindRow const g_aPattern[];
extern SKindRow const g_aThumbnail[];
extern SKindRow const g_aXObject[];
extern SKindRow const g_aNumberArrayArray[];
extern SKindRow const g_aNumberArray[];
extern SKindRow const g_aImageMask[];
extern SKindRow const g_aSMaskImage[];
extern SKindRow const g_aPagePiece[];
extern SKindRow const g_aReference[];
extern SKindRow const g_aGroupAttrs[];
extern SKindRow const g_aOPI[];
extern SKindRow const g_aAlternate[];
extern SKindRow const g_aColorSpace[];
extern SKindRow const g_aICCProfile[];
extern SKindRow const g_aTypedObject[];
extern SKindRow const g_aInteger[];
extern SKindRow const g_aNumber[];

} // namespace converter_kinds

// The kind of a dictionary or stream by its "Type", else its "Subtype"; null when
// neither tells.
TKind GetTypedObject(CObjectPtr const& pObject);
// Names of PDF/A-2 and -3 outputs are valid UTF-8 of at most 127 bytes: true when the
// name needs the repaired text written into out, false when it is fine as it is.
bool Name2UTF8(RUV::CBasicString<char>& out, char const* szName);
// The dimensions an image's compressed data tells (DCT, JPEG 2000 or JBIG2, through the
// stream's filter chain from its raw data): true with both non-zero, false without a
// filter or when no decoder tells them.
bool GuessImageSizeFromFilter(std::uint64_t& nWidth, std::uint64_t& nHeight, CObjectPtr const& pImage);
// One filter of the chain: pStream is replaced by the decoding filter made over it (from
// pSource); true when that decoder has read the dimensions.
bool GuessImageSizeFromFilter(std::uint64_t& nWidth, std::uint64_t& nHeight, CByteStreamPtr& pStream,
                              CByteStreamPtr const& pSource, char const* szFilter, CObjectPtr const& pParms);
// Sets "Parent" of every kid of the copied Kids array to the copied field, unlocking and
// writing out the kids that were kept locked for it.
void SetWidgetsParent(CObjectPtr const& pKids, CObjectPtr const& pField);
// The root of a form field's hierarchy: the field itself without "Parent", else the top
// of its parent chain; empty when the chain loops or a parent's "Kids" does not list
// the field below it. The chain is walked in a loop, each parent locked while the walk
// lasts.
CObjectPtr GetRootField(CObjectPtr const& pField);
// Appends the field's full name (the partial names "T" from the root down, joined by
// "_") to the text; a loop in the parent chain ends the name where it closes.
void ConstructFieldName(CObjectPtr const& pField, CTextString& name);
// Makes the configuration's initial state of the output group ON or OFF by its
// BaseState: the group joins or leaves OFF (BaseState ON or missing) or ON (OFF), or
// joins the array of the state (any other BaseState). Groups compare by identity.
void SetOcgState(CObjectPtr const& pConfig, CObjectPtr const& pGroup, bool bOn);
// Writes the text percent-encoded as UTF-8 into the buffer of nSize bytes,
// zero-terminated: bytes below 0x20 or above 0x7F as "%" and two lower-case hex digits,
// "%" as "%25" unless every "%" of the text already starts an escape, every other byte
// as it is. False when it did not all fit (what fitted is written).
bool urlencode(char* pOut, unsigned long nSize, unsigned short const* szText);
// The built-in sRGB, CMYK and gray profiles written to the stream: true when the profile
// could be made and was written whole.
bool GeneratesRGBProfile(CByteStreamPtr const& pStream);
bool GenerateCMYKProfile(CByteStreamPtr const& pStream);
bool GenerateGrayProfile(CByteStreamPtr const& pStream);

// ---------------------------------------------------------------------------
// Records kept during a conversion

// One embedded file stream of the input, registered by the validator's hook. The
// embedded-file rules add what they need.
class CEFRef {
public:
    CEFRef(CObjectPtr const& pStream, unsigned short const* szFileName, bool bPdf);
    virtual ~CEFRef();
    CEFRef(CEFRef const&) = delete;
    CEFRef& operator=(CEFRef const&) = delete;

    CObjectPtr const& GetStream() const noexcept { return m_pStream; }
    RUV::CBasicString<unsigned short> const& GetFileName() const noexcept { return m_fileName; }
    bool IsPdf() const noexcept { return m_bPdf; }

    // The decoded data of the stream copied into a new temporary file, at most nMaxSize
    // bytes (0: no bound); with bPdfOnly the copy is made only when "%PDF-" lies in the
    // first c_nHeaderWindow decoded bytes. Empty when there is no stream, it does not
    // decode, the header is missing, the bound is passed or the copy fails.
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> GetTempFileStream(std::uint64_t nMaxSize = 0,
                                                                        bool bPdfOnly = false) const;
    // The compliance the PDF in the stream claims, opened with the password; 0 when it
    // does not open as a PDF file.
    static TPDFCompliance GetClaimedCompliance(RUV::IBasicStream<unsigned char>* pStream,
                                               CTextString const& password);
    // Where the header of a file meant for conversion is looked for.
    static constexpr unsigned c_nHeaderWindow = 1024;

protected:
    CObjectPtr m_pStream;
    RUV::CBasicString<unsigned short> m_fileName;
    bool m_bPdf;

public:
    // The settled state: removed (decided, not kept), kept unchanged (decided, kept,
    // unchanged, the input's bytes) or converted (decided, kept, the converted bytes).
    bool m_bDecided = false;
    bool m_bKeep = false;
    bool m_bUnchanged = false;
    // The output embedded-file stream once written, and the bytes to embed until then.
    CObjectPtr m_pOutputStream;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pData;
};

// Whether every embedded file of the file spec ("EF", then "RF") is to be
// removed: a settled kept record answers false at once; a removed, unsettled or missing
// record makes the answer true. False without streams.
bool FileSpecRemoveEmbeddedFiles(RUV::CSparsePtrArray<CEFRef*> const& refs, CObjectPtr const& pFileSpec);
// The order of the caller's files: page-associated ones first by page, the others after.
int compareAFRef(void const* pLeft, void const* pRight);

// The font and font-descriptor conversion records, kept for the whole run; the font
// preparation derives what it needs.
class CFontRef {
public:
    CFontRef() noexcept = default;
    virtual ~CFontRef();
    CFontRef(CFontRef const&) = delete;
    CFontRef& operator=(CFontRef const&) = delete;

    // Grows the per-code tables to n codes (new codes unused, without glyph, with no
    // width correction) and tells the font; nothing when n is not larger.
    void Realloc(CFont* pFont, int n);
    // Switches the re-encoding map on (made as the identity when absent) or off.
    void SetReencoding(bool bOn);
    // Gives the glyph of code i the code j (-1 drops it, -2 - c draws it as an outline);
    // the Unicode text of i moves to j unless it says nothing.
    void SetReencoding(CFont* pFont, int i, int j);
    // Takes over the replacement encoding; a replacement ToUnicode is built where the
    // font's texts differ from what the new encoding gives.
    void SetEncoding(CEncoding* pEncoding, CFont* pFont);
    CEncoding* GetEncoding(CFont* pFont);
    IToUnicode* GetToUnicode(CFont* pFont);
    IToUnicode* GuessToUnicode(CFont* pFont);
    // The record's own ToUnicode map (kept as the replacement) when it has a
    // replacement encoding, else the font's own (owned by the font).
    CToUnicode* CreateToUnicode(CFont* pFont);

    CFontDescRef* m_pDescRef = nullptr;
    unsigned char* m_pUsed = nullptr;
    unsigned char* m_pOwnUsed = nullptr;
    std::int32_t m_nCount = 0;
    std::uint16_t* m_pGIDMap = nullptr;
    std::uint16_t* m_pOwnGIDMap = nullptr;
    std::int32_t* m_pWidthDelta = nullptr;
    CEncoding* m_pEncoding = nullptr;
    CToUnicode* m_pToUnicode = nullptr;
    bool m_bGuessed = false;
    CToUnicodeGuesser* m_pGuesser = nullptr;
    std::int32_t* m_pReencoding = nullptr;
    bool m_bSymbolic = false;
    bool m_bToType0 = false;
    bool m_bReencode = false;
    bool m_bRename = false;
    bool m_bRemoveText = false;
    bool m_bMarkedCodes = false;
};

class CFontDescRef {
public:
    CFontDescRef() noexcept = default;
    virtual ~CFontDescRef();
    CFontDescRef(CFontDescRef const&) = delete;
    CFontDescRef& operator=(CFontDescRef const&) = delete;

    // Makes the program (owned from now on) the record's program; the replacement it
    // had before is deleted.
    void SetInstalledProgram(CFontProgram* pProgram);

    CObjectPtr m_pOutputDescriptor;
    // Owned: an installed, converted or tailored program taken into use.
    CFontProgram* m_pInstalledProgram = nullptr;
    // The program to embed (the input's own, or m_pInstalledProgram); not owned.
    CFontProgram* m_pProgram = nullptr;
    bool m_bRebuild = false;
    bool m_bExactProgram = false;
    bool m_bCIDSet = false;
    bool m_bCharSet = false;
    bool m_bKeepProgram = false;
    bool m_bShared = false;
    bool m_bWasEmbedded = false;
    std::int32_t m_nUsage = 0;
    std::int32_t m_nFlags = 0;
    bool m_bStandardFont = false;
    bool m_bStroke = false;
    bool m_bTailored = false;
    bool m_bStyleSubstitute = false;
    std::int32_t m_nCIDState = 0;
    std::int32_t m_nReserved = 256;
};

// ---------------------------------------------------------------------------
// Validation inside a conversion

// The validator a conversion runs: a plain validator that registers every embedded
// file stream it meets with its converter.
class CConverterValidator : public CValidator {
public:
    CConverterValidator(CConverter* pConverter, CDocument* pDocument);
    ~CConverterValidator() override;

    // Registers the stream (once per object number) in the converter's embedded-file
    // records; a PDF by Subtype "application/pdf" or the name's extension "pdf" (either
    // case). True when it was registered now.
    bool OnEmbeddedFileStream(CObjectPtr const& pStream, CTextString const& fileName) override;

    CConverter* GetConverter() const noexcept { return m_pConverter; }

private:
    CConverter* m_pConverter;
};

// ---------------------------------------------------------------------------
// The run's helpers

// Turns the errors the copier reports while pages and catalog are copied into
// conversion events; installed at the front of the handler's observers, with the
// handler's reporting level at warnings and errors, for its life.
class CErrorObserver : public RUV::IErrorObserver {
public:
    explicit CErrorObserver(CConverter* pConverter);
    ~CErrorObserver() override;
    CErrorObserver(CErrorObserver const&) = delete;
    CErrorObserver& operator=(CErrorObserver const&) = delete;

    // Takes over the error and disposes of it.
    void ErrorCallback(RUV::CContextError* pError) override;

    // The reporting level a handler's threshold stands for; an unknown threshold is
    // logged ("ERROR.") and counts as errors only.
    static RUV::CErrorHandler::TReportingLevel GetReportingLevel(RUV::CErrorHandler const* pHandler);

private:
    CConverter* m_pConverter;
    RUV::CErrorHandler::TReportingLevel m_savedLevel = RUV::CErrorHandler::eReportErrors;
    RUV::CErrorHandler* m_pHandler = nullptr;
    RUV::IErrorObserver* m_pNext = nullptr;
};

// Gives a file its display name for the guard's life: the name string (filled from the
// stream's file name, else the default, when empty) and, at the end, the name it had.
class CFileNameGuard {
public:
    CFileNameGuard(RUV::CBasicString<unsigned short>& name, TByteStream* pStream, unsigned short const* szDefault,
                   CFile* pFile);
    ~CFileNameGuard();
    CFileNameGuard(CFileNameGuard const&) = delete;
    CFileNameGuard& operator=(CFileNameGuard const&) = delete;

private:
    RUV::CBasicString<unsigned short>& m_name;
    RUV::CBasicString<unsigned short> m_saved;
    CFile* m_pFile;
};

// Sets the converter's associated-files owner for the guard's life.
class CAFRefObjGuard {
public:
    CAFRefObjGuard(CConverter* pConverter, CObjectPtr const& pOwner);
    ~CAFRefObjGuard();
    CAFRefObjGuard(CAFRefObjGuard const&) = delete;
    CAFRefObjGuard& operator=(CAFRefObjGuard const&) = delete;

private:
    CConverter* m_pConverter;
    CObjectPtr m_pSaved;
};

// ---------------------------------------------------------------------------
// The converter

class CConverter : public CDocumentCopierT<CObjectCopier>, public CFileEventListener {
public:
    // The results of DoConvert.
    enum TResult : int {
        eResultOk = 0,
        eResultCannotCreate = 2,
        eResultAborted = 4,
    };

    // Dispatch recursion bound: objects met deeper than this many nested OnTraverse
    // calls are left out of the output (logged once, one conversion event), so a hostile
    // chain of references cannot exhaust the stack. The traverser's own bound on nested
    // containers is the same, so this one is always met first.
    static constexpr int c_nMaxTraverseDepth = CObjectTraverser::c_nMaxDepth;

    // Every report and error of the run goes to the handler (not owned).
    explicit CConverter(RUV::CAPIErrorHandler* pHandler);
    ~CConverter() override;
    CConverter(CConverter const&) = delete;
    CConverter& operator=(CConverter const&) = delete;

    // ---- Settings --------------------------------------------------------------------
    void SetCompliance(TPDFCompliance compliance) noexcept { m_compliance = compliance; }
    CCompliance const& GetTargetCompliance() const noexcept { return m_compliance; }
    void SetSubsetFonts(bool bSubset) noexcept { m_bSubsetFonts = bSubset; }
    // Carries a nested conversion's events and summary bits into this converter; the
    // other list is empty afterwards.
    void MoveConversionEvents(CConverter& other);
    // The electronic invoice to attach.
    void SetInvoiceXml(TInvoice invoice, RUV::CObjectPtr<CEmbeddedFile> const& pFile, char const* szRelationship);
    // The profile files of the output intent and of the device colour families.
    bool SetOutputIntentProfile(char const* szPath);
    bool SetColorSpaceProfile(char const* szPath);
    // Forgets the three device profile files and the output-intent mark.
    void ResetColorProfiles();

    // ---- The run -----------------------------------------------------------------------
    // Opens the input through a new validator (the caller owns it); null when it did not
    // open.
    CValidator* DoOpen(TByteStream* pStream, CTextString const& password);
    // Validates the input prepared for conversion and keeps the findings; the
    // validation's result.
    bool DoValidate(CValidator* pValidator);
    // Converts into the output stream: eResultOk, eResultCannotCreate, eResultAborted.
    int DoConvert(CValidator* pValidator, CByteStreamPtr const& pOutput);
    // Validates a written output against the target: true when it opens, validates and
    // needs no conversion. Needs no open input.
    bool DoPostAnalyze(TByteStream* pStream);
    // After a post-analysis that failed: the first finding that kept the output from
    // conforming, with the object and page it is about ("<message> (object 12, page 3)");
    // empty after one that passed, or when the output did not open.
    RUV::CBasicString<unsigned short> const& GetPostAnalysisFinding() const noexcept { return m_postAnalysisFinding; }
    // Keeps that finding out of a post-analysis' records.
    void KeepBlockingFinding(CErrorRecorder const& findings);
    // Empties the run's state (the settings stay) and closes the copier; twice is
    // harmless.
    bool Close() override;
    // The level premises after validation (pdfpdfalevel.h): the tagging premise from the
    // validator's structure status bits, the Unicode premise from the used codes of the
    // input's fonts, for the target part.
    void GetPdfALevelPremises(int nPart, int nStructure, CPdfALevelPremise& tagging, CPdfALevelPremise& unicode);
    // Whether the input's logical structure can be kept, by the validator's structure
    // status bits: content found by the tree (4), or a marked document whose whole tree
    // refers to no content (no bit at all: an empty parent tree).
    bool IsStructureUsable(int nStructure);
    // The error 0x83410542 when the target's level cannot be met, else null.
    RUV::CError* VerifyPdfALevelPremises(CPdfALevelPremise const& tagging, CPdfALevelPremise const& unicode) const;
    // Lowers or raises the target level by the premises.
    void AutoLevelDowngrade(CPdfALevelPremise const& tagging, CPdfALevelPremise const& unicode);
    void AutoLevelUpgrade(CPdfALevelPremise const& tagging, CPdfALevelPremise const& unicode);
    // The raised value of the compliance, the converter unchanged.
    static TPDFCompliance AutoLevelUpgrade(TPDFCompliance compliance, CPdfALevelPremise const& tagging,
                                           CPdfALevelPremise const& unicode);

    // ---- Conversion events -------------------------------------------------------------
    // Records the event of the error's formatted message (context from m_pContext, page
    // m_iCurrentPage, file m_strInputName); a new event also goes to the virtual
    // OnConversionEvent. The error is disposed of.
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           RUV::CAutoDisposePtr<RUV::CContextError> pError);
    // The same with a message text taken as it is.
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           unsigned short const* szMessage);
    // The template of the code, with no properties or with named properties.
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode);
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode, char const* szName, unsigned short const* szValue);
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode, char const* szName, unsigned short* szValue);
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode, char const* szName1, unsigned short const* szValue1,
                           char const* szName2, unsigned short const* szValue2);
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode, char const* szName, char const* szValue);
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode, char const* szName1, char const* szValue1,
                           char const* szName2, char const* szValue2);
    void OnConversionEvent(CConversionEvents::TCategory category, CConversionEvents::TCode code,
                           TPDFErrorCode templateCode, char const* szName1, unsigned short const* szValue1,
                           char const* szName2, char const* szValue2, char const* szName3, char const* szValue3);
    // A new event, once per distinct event; does nothing here (a subclass forwards it).
    virtual void OnConversionEvent(CConversionEvents::CEvent const& event);

    // The printed form of a new event, as the file converter shows it: sets the
    // category's summary bit and reports "%S %S%s%s\n" (mark "*" for the error
    // categories, else "-", prefix, message, location) through the error context.
    void PrintConversionEvent(CConversionEvents::CEvent const& event);
    // The location part of the printed form: " (context on page n)" and its variants.
    static RUV::CBasicString<unsigned short> GetEventLocation(CConversionEvents::CEvent const& event);

    CConversionEvents& GetEvents() noexcept { return m_events; }
    std::uint32_t GetSummary() const noexcept { return m_nSummary; }
    // The text of the current context description, null without one (or when it says
    // nothing).
    unsigned short const* GetContextText() const;

    // ---- Dispatch (every copied object) ----------------------------------------------
    CObjectPtr OnTraverse(CObjectPtr const& pObject) override;
    CObjectPtr OnIntegerObject(CObjectPtr const& pObject) override;
    CObjectPtr OnRealObject(CObjectPtr const& pObject) override;
    CObjectPtr OnStringObject(CObjectPtr const& pObject) override;
    CObjectPtr OnNameObject(CObjectPtr const& pObject) override;
    // The rule frame of the dictionary's kind; empty to leave the slot out.
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    // The array rules; until they are filled, every element is copied under the
    // array's kind.
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;
    // One output counterpart per input object, with the whole-object rules.
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;
    // The copier's own array copy hands each element here: number arrays give their
    // elements the number kind, CID widths numbers and integers, and colour-space arrays
    // each element the kind of its place (the profile stream of ICCBased, the base of
    // Indexed and Pattern, the alternate, tint transform and attributes of Separation
    // and DeviceN; the family name and the rest untyped); other arrays copy their
    // elements under the array's own kind. The array rules replace the array copy.
    CObjectPtr OnArrayElement(int nIndex, CObjectPtr const& pElement) override;
    // The document copier's page and catalog loops hand entries here: the value is
    // copied under the child kind of the key in the current kind.
    CObjectPtr OnDictionaryElement(char const* szKey, CObjectPtr const& pValue) override;
    // The slot rule of shadings and patterns (kind g_aShading, g_aPattern,
    // g_aShadingPattern): false, with one "Repaired corrupt document." event, for one
    // no reader can paint (unknown type, no usable colour space, a function of the wrong
    // shape), which is then left out of the output with the operators that use it.
    bool IsPaintableShadingOrPattern(CObjectPtr const& pObject, TKind kind);

    // ---- Copier hooks ------------------------------------------------------------------
    bool OnCopyPage(int nPage) override;
    bool OnCopyCatalog() override;
    bool OnCopyDocumentMetadata() override;
    // Info texts longer than a string of the target may be are cut in Info and XMP alike.
    void FitInfoTexts();
    // The validator DoOpen opens the input with: a CConverterValidator over the document.
    virtual CValidator* OnCreateValidator(CDocument* pDocument);
    // The ICC profile stream and the substitute colour space of a device family (0 gray,
    // 1 RGB, 2 CMYK) in the output; empty when there is none (the name is then kept).
    virtual CObjectPtr CreateICCProfileStream(int iType);
    virtual CObjectPtr CreateSubstituteForDevCS(int iType);
    // An XObject copied under the XObject kind, through OnIndirectObject.
    virtual CObjectPtr OnXObject(CObjectPtr const& pObject);
    // The finished output font dictionary of the font conversion, or empty when the
    // dictionary rules are to copy the font themselves.
    virtual CObjectPtr OnFont(CObjectPtr const& pFont, CFont* pObject);
    virtual CObjectPtr OnAnnot(CObjectPtr const& pObject);
    virtual CObjectPtr OnThread(CObjectPtr const& pObject);
    virtual CObjectPtr OnBead(CObjectPtr const& pObject);
    // The metadata stream of an object (the document's own goes with the document
    // metadata); empty drops it.
    virtual CObjectPtr OnMetadata(CObjectPtr const& pMetadata);
    // Embedded files: kept, converted or removed by the target part.
    virtual void PrepareEmbeddedFiles();
    // The input file's cross-reference table was rebuilt.
    void CFileEvent_RecoveredXRefTable(CFile* pFile) override;
    // The text of the "converted" history entry; a subclass writes it.
    virtual void GetXmpMmHistoryDetails(RUV::CBasicString<unsigned short>& text) = 0;
    // Associated files of the catalog or of a page for targets below PDF/A-3 (the
    // embedded-file rules make them embedded files); nothing here.
    virtual void ConvertAFtoEF(CObjectPtr const& pAF);
    // The "EmbeddedFiles" tree of the name dictionary: the result is set as the entry,
    // empty sets nothing. Until the embedded-file rules take it, the tree's plain copy.
    virtual CObjectPtr OnTraverseEmbeddedFiles(CObjectPtr const& pTree);
    // True when the array, or an array nested in it, lists an optional-content group the
    // validation found referenced (flag 0x80000). An array met before is not searched
    // again, nor one nested deeper than c_nMaxOcgArrayDepth.
    bool AnyOcgUsed(CObjectPtr const& pArray);
    static constexpr int c_nMaxOcgArrayDepth = 256;
    // The generic copy of one entry of a dictionary of the kind: the value under the
    // key's child kind, through the dispatch.
    CObjectPtr CopyEntry(TKind kind, char const* szKey, CObjectPtr const& pValue);
    // Sets a non-empty copy under the key, repaired to UTF-8 for PDF/A-2 and -3.
    void SetCopiedEntry(CObjectPtr const& pOutput, char const* szKey, CObjectPtr const& pCopy);
    // Writes the output embedded-file stream of a settled, kept record (Type, Subtype,
    // Params, the record's bytes Flate-encoded) once; true when the record has one.
    bool CreateEFStream(CEFRef* pRef, CObjectPtr const& pInputStream);
    // The page loop over the input's page tree as its reader hands it out: numbers past
    // the pages a repaired tree holds (a count that lied) are passed over, and a page the
    // tree lists again is copied as a page of its own, so the output tree holds every
    // page once with right counts; both are reported. Throws "The document contains no
    // pages." when no page was copied.
    bool CopyPages(int nFirst, int nLast) override;

    // ---- Steps of DoConvert the colour, font, embedded-file and optional-content
    // conversion fill --------------------------------------------------------------------
    // Copies the input's PDF/A output intent or creates one; sets m_pOutputIntentColorSpace
    // and m_iOutputIntentType when the output has one.
    virtual void CopyOutputIntent();
    virtual void PrepareFonts();
    virtual void PrepareColorSpaces();
    // PDF/A-1 only: optional content prepared for removal.
    virtual void PrepareOCGs();

    // ---- The dictionary rule frame's hooks, by kind ----------------------------------
    // The state of one dictionary copy, handed to every hook.
    struct SDictionaryCopy {
        CObjectPtr pInput;  // the input dictionary (a stream's dictionary included)
        CObjectPtr pOutput; // the output dictionary being filled
        CObjectPtr pOwner;  // the indirect object or stream whose value it is, or empty
        TKind kind = nullptr;
        CFont* pFont = nullptr; // fonts: the font object of the input dictionary
        bool bStream = false;   // the owner is a stream
    };
    // What an entry rule did.
    enum TEntryRule : int {
        eEntryDefault = 0,  // let the entry through to the default copy
        eEntryDrop = 1,     // leave it out
        eEntryReplaced = 2, // pReplacement is the output value (empty adds nothing)
    };

    // Early rules: bDone ends the copy with the result (empty leaves the slot out).
    virtual CObjectPtr OnEarlyActionRule(SDictionaryCopy& copy, bool& bDone);
    virtual CObjectPtr OnEarlyFilespecRule(SDictionaryCopy& copy, bool& bDone);
    virtual CObjectPtr OnEarlyColorantsRule(SDictionaryCopy& copy, bool& bDone);
    virtual CObjectPtr OnEarlyAnnotRule(SDictionaryCopy& copy, bool& bDone);
    // Pre-steps that add entries before the loop: optional-content properties, the K of
    // structure elements.
    virtual void OnPreOCProperties(SDictionaryCopy& copy);
    virtual void OnPreStructure(SDictionaryCopy& copy);
    // Entry filters: false drops the entry.
    virtual bool FilterFontEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterFontDescriptorEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterExtGStateEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterXObjectEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterPatternEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterAnnotEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterActionEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterFormEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterOCEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterStructureEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    // A Lang value for a level-a target: one that is no language identifier is put right
    // where a hyphen was written as "_", "/" or a space (or a hyphen leads or trails),
    // else removed, each with an event. The value to write; empty to leave the entry out.
    CObjectPtr LevelALanguage(CObjectPtr const& pValue);
    virtual bool FilterNameTreeEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool FilterFilespecEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    // The structure-parent rule (keys beginning with "StructParent") and the
    // associated-file rule ("AF"): false drops the entry.
    virtual bool OnStructParentEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue);
    virtual bool OnAFEntry(SDictionaryCopy& copy, CObjectPtr const& pValue, CObjectPtr& pReplacement,
                           bool& bReplaced);
    // Narrowing of the child kinds GroupAttrs and Encoding by the value.
    virtual TKind NarrowGroupAttrs(SDictionaryCopy& copy, CObjectPtr const& pValue, TKind child);
    virtual TKind NarrowEncoding(SDictionaryCopy& copy, CObjectPtr const& pValue, TKind child);
    // Entry rules.
    virtual TEntryRule OnAnnotEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                    CObjectPtr& pReplacement);
    virtual TEntryRule OnActionEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                     CObjectPtr& pReplacement);
    virtual TEntryRule OnOCConfEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                     CObjectPtr& pReplacement);
    virtual TEntryRule OnFilespecEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                       CObjectPtr& pReplacement);
    virtual TEntryRule OnExtGStateEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                        CObjectPtr& pReplacement);
    virtual TEntryRule OnImageEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                    CObjectPtr& pReplacement);
    virtual TEntryRule OnPatternEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                      CObjectPtr& pReplacement);
    virtual TEntryRule OnFontEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                   CObjectPtr& pReplacement);
    // Post-steps on the finished output dictionary; each may replace the result.
    virtual CObjectPtr OnPostXObject(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostFont(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostFontDescriptor(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostFunction(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostAnnot(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostAction(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostAcroForm(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostOCConf(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostStructure(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostNameTree(SDictionaryCopy& copy, CObjectPtr const& pResult);
    virtual CObjectPtr OnPostFilespec(SDictionaryCopy& copy, CObjectPtr const& pResult);
    // Transparency groups (page, form): a CS that is no blending colour space is left out.
    virtual CObjectPtr OnPostTransparencyGroup(SDictionaryCopy& copy, CObjectPtr const& pResult);
    // The converted copy of an annotation's appearance stream: the form copied under the
    // form XObject kind in a fresh graphics state whose CTM places its BBox (after its
    // Matrix) on the annotation's Rect; empty unless it is a stream with an array BBox.
    CObjectPtr TraverseAnnotAP(CObjectPtr const& pAnnot, CObjectPtr const& pAppearance);
    // A widget of a signature field (inherited FT /Sig) whose inherited V is a dictionary.
    static bool IsSignedSignatureWidget(CObjectPtr const& pAnnot);
    // The stamp that replaces a signed signature widget and keeps its look; empty when
    // the widget is hidden, has no area or no appearance that converts.
    CObjectPtr StampSignedWidget(SDictionaryCopy& copy);

    // ---- The indirect-object rules' hooks -------------------------------------------
    // Fills the counterpart of an outline item (the outline rules); true when done.
    virtual bool CopyOutlineItem(CObjectPtr const& pSource, CObjectPtr const& pOutput);
    // The stream rules on a new output stream (content, filters, images); false when the
    // stream is to be removed (the result becomes empty).
    virtual bool OnStreamRules(CObjectPtr const& pSource, CObjectPtr const& pOutput);
    // The counterpart of a PostScript XObject: an empty form (content one space, kept
    // out of object streams, Resources <<>> from PDF/A-2 on).
    CObjectPtr CreateEmptyForm(CObjectPtr const& pObject);
    // ---- Content streams and stream data --------------------------------------------------
    // Rewrites the content of an input page (its Contents read as one stream, under its
    // inherited Resources) through the content rewriter into one new Flate-encoded
    // stream set as the output page's Contents, with a new Resources dictionary that
    // holds only what the content uses. The box and rotation are the page's (media box,
    // Rotate). The structure elements of the page's StructParents reach the rewriter.
    // False when the output stream could not be made (the page then has no Contents).
    virtual bool CopyPageContent(CObjectPtr const& pInputPage, CObjectPtr const& pOutputPage, CRect const& mediaBox,
                                 int nRotation);
    // The rewriter of one content stream (the box and rotation as the rewriter takes them).
    virtual std::unique_ptr<CConverterContentCopier> CreateContentCopier(RUV::IBasicStream<unsigned char>* pContent,
                                                                         CRect const& rect, int nRotation);
    // The default colour spaces (DefaultGray, DefaultRGB, DefaultCMYK) a colour space of
    // content needs in the output resources (input resources, output resources, the
    // space): the input's own default, else the device substitute, once per output
    // resource dictionary; nothing where the device name stays.
    virtual void OnCopyDefaultCS(CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources,
                                 CObjectPtr const& pColorSpace);
    // Rewrites the content of a form XObject or tiling pattern into its counterpart,
    // with the inherited resources and the graphics state in force.
    virtual void CopyContentStream(CObjectPtr const& pSource, CObjectPtr const& pOutput, TKind kind);
    // The rules for an image's samples after its data is settled: the transfer function
    // of the graphics state in force applied, and, for PDF/A-1, matted colours undone.
    void ApplyImageRules(CObjectPtr const& pSource, CObjectPtr const& pOutput, TKind kind);
    // The uncoloured hatch pattern that paints simulated transparent fills under the
    // linear part of the matrix: one pattern per distinct linear part, shared by every
    // content of the conversion; empty when none can be made.
    CObjectPtr GetTranspTilingPattern(CTransformMatrix const& matrix);
    // Implied image sizes beyond this many bytes are not padded to: the image is removed
    // as corrupt (far above any page at 2400 dpi in 16-bit CMYK).
    static constexpr std::uint64_t c_nMaxImageBytes = std::uint64_t(1) << 34;
    // Unlocks and writes out the copies of the collected widgets that no field released
    // (their fields were not copied, or the catalog rules that register them are not in
    // place), and empties the collection. Without it such widgets would stay locked and
    // be written empty.
    void ReleaseFormFields();
    // Writes ColorSpace and BitsPerComponent into the copy of a JPEG 2000 image re-encoded
    // with another filter, where its dictionary left them to the data (nBits when above 0,
    // else the depth of the data).
    void DescribeDecodedJPX(CObjectPtr const& pSource, CObjectPtr const& pOutput, TKind kind, int nBits);
    // The samples of an image whose depth PDF/A does not allow, rewritten with 16 bits (8
    // for PDF/A-1, Indexed images and depths below 8); BitsPerComponent, a colour-key
    // Mask and an Indexed image's Decode of the copy follow. Empty when they cannot be.
    CByteStreamPtr RewriteSampleDepth(CObjectPtr const& pSource, CObjectPtr const& pOutput,
                                      CByteStreamPtr const& pSamples, TKind kind);
    // PDF/A-1, a shading in a DeviceN of more than 8 colorants: ColorSpace becomes the
    // alternate, Function the sampled composition with the tint transform, and a mesh
    // without function gets the Decode and depths its converted data has.
    TEntryRule OnWideDeviceNShadingEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue,
                                         CObjectPtr& pReplacement);

    // ---- Colour set-up -----------------------------------------------------------------
    RUV::CStringArray<char*> m_aProfileFiles;
    RUV::CIObjectArray m_aProfileStreams;
    RUV::CIObjectArray m_aDeviceSubstitutes;
    std::int32_t m_iOutputIntentType = -1;
    std::int32_t m_iOutputIntentProfile = -1;
    CColorSpace* m_pOutputIntentColorSpace = nullptr;
    bool m_bUseDefaultProfiles = false;
    // The device family (0 gray, 1 RGB, 2 CMYK) of an ICC profile file the target
    // accepts, or -1 with one error reported (file, profile, version, family).
    int CheckProfileFile(char const* szPath);
    // The highest encoded ICC version the target accepts.
    std::uint32_t GetICCVersionLimit() const noexcept;
    // Profile bytes of the family from a file when they are a profile of that family the
    // target accepts; empty otherwise.
    CByteStreamPtr ReadProfileFile(char const* szPath, int iFamily);
    // The Separations made for DeviceN colorants, with one tint function per DeviceN.
    void CompleteDeviceNColorants(CObjectPtr const& pColorants);
    // OnCopyDefaultCS on one colour space nDepth levels below the first call; an array
    // met before in the call is not entered again.
    void CopyDefaultCS(CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources,
                       CObjectPtr const& pColorSpace, std::vector<CObjectPtr>& visited, int nDepth);
    // The search for device spaces inside nested colour spaces stops this deep and after
    // this many arrays.
    static constexpr int c_nMaxDefaultCSDepth = 32;
    static constexpr std::size_t c_nMaxDefaultCSArrays = 256;
    // The last (output resources, colour-space array) pairs searched for default spaces:
    // a second search of a pair adds nothing, and content selects the same spaces over
    // and over. Close empties it.
    std::vector<std::pair<CObjectPtr, CObjectPtr>> m_aDefaultCSDone;
    static constexpr std::size_t c_nDefaultCSDoneSize = 64;

    // ---- Working state of a run --------------------------------------------------------
    CGraphicsState* m_pGraphicsState = nullptr;
    std::int32_t m_iCurrentPage = 0;
    std::int32_t m_iPageRotation = 0;
    RUV::CPtrArray<CFontRef*> m_aFontRefs;
    RUV::CPtrArray<CFontDescRef*> m_aFontDescRefs;
    RUV::CPtrMap<char*, CFontDescRef*> m_mapFontDescRefs;
    RUV::CBasicMap m_mapFontRefs;
    RUV::CSparsePtrArray<CEFRef*> m_mapEFRefs;
    CParserContext* m_pCurrentResources = nullptr;
    CGeneratorContext* m_pCurrentResourceOwner = nullptr;
    bool m_bQuietTransparency = false;
    CObjectPtr m_pOCGs;
    CObjectPtr m_pAFRef;
    RUV::CIObjectArray m_aFormFields;
    RUV::CIObjectArray m_aFormStack;
    // Stand-in for the output font collection until the font conversion brings its own.
    RUV::CIObjectArray m_fontCollection;
    RUV::CIObjectMap<char*> m_mapNamedObjects;
    CObjectPtr m_pColorantMap;
    bool m_bSimulateTransparency = false;
    RUV::CIObjectMap<unsigned short*> m_mapPatterns;
    RUV::CIObjectMap<char*> m_mapCopied;
    RUV::CBasicString<unsigned short> m_strInputName;
    RUV::CBasicString<unsigned short> m_strOutputName;
    unsigned short const* m_szDefaultInputName;
    unsigned short const* m_szDefaultOutputName;
    CContextDescription const* m_pContext = nullptr;
    std::uint32_t m_nSummary = 0;
    CConversionEvents m_events;
    RUV::CBasicArray<int> m_aObjFlags;
    CValidator::CFontPropsMap m_mapFontProps;
    RUV::CPtrMap<char*, long> m_mapStructTypes;
    RUV::CPtrSet<void const*> m_setVisited;
    // Output counterparts of streams the stream rules removed: later references to the
    // input object get nothing either.
    RUV::CPtrSet<void const*> m_setRemovedStreams;
    bool m_bNestingExceeded = false;
    TKind m_pCurrentNode = nullptr;
    TKind m_pTreeValueNode = nullptr;
    CObjectPtr m_pCurrentObject;
    bool m_bFontFlag = false;
    // The verdicts of IsPaintableShadingOrPattern on indirect input objects (file, and
    // object number times 2, plus 1 for a shading): the fault text, null for a paintable
    // one. Close empties it.
    std::map<std::pair<void const*, long long>, char const*> m_mapPaintFaults;
    // The action about to be copied follows another (an element of Next): a GoTo stays
    // an action there rather than becoming its destination. Read once by the action rules.
    bool m_bActionInChain = false;

    // ---- Settings (Close keeps them) -------------------------------------------------
    std::int32_t m_iImageQuality = 80;
    bool m_bForceConversion = false;
    bool m_bStrictMode = true;
    bool m_bPostAnalysis = true;
    bool m_bReportDetails = false;
    bool m_bReportSummary = false;
    RUV::CBasicString<unsigned short> m_postAnalysisFinding;
    bool m_bReportValidation = true;
    std::uint32_t m_nErrorCategories = 0x10F4;
    bool m_bSubsetFonts = true;
    bool m_bCheckFontPrograms = false;
    CCompliance m_compliance;
    bool m_bTextFlag = false;
    bool m_bStampSignedWidgets = false;
    RUV::CIObjectArray m_aEmbeddedFiles;
    std::int32_t m_iNextEmbeddedFile = 0;
    TInvoice m_invoice = 0;
    RUV::CObjectPtr<CEmbeddedFile> m_pInvoice;
    RUV::CBasicString<char> m_strInvoiceRelationship;
    bool m_bRemoveStructure = false;
    bool m_bFontFlag2 = false;
    std::int64_t m_nMaxOutputSize = 0;
    RUV::CObjectPtr<TByteStream> m_pEncodingUpdates;

    // The object flags of an input object number; 0 outside the table.
    int GetObjFlags(int nObjNumber) const noexcept
    {
        return nObjNumber >= 1 && nObjNumber < m_aObjFlags.size() ? m_aObjFlags[nObjNumber] : 0;
    }

    // ---- Font conversion ---------------------------------------------------------------
    // The record of the font, made on first call (code count, used codes and symbolic
    // state from the font); the same record on every later call.
    CFontRef* CreateFontRef(CFont* pFont);
    // The record the font has, or null.
    CFontRef* GetFontRef(CFont* pFont) const;
    // The program record a descriptor points to, or null; SetFontDescRef points it.
    CFontDescRef* GetFontDescRef(CFontDescriptor const* pDescriptor) const;
    void SetFontDescRef(CFontDescriptor const* pDescriptor, CFontDescRef* pRef);
    // A new ToUnicode stream of the output (Flate, kept out of object streams) for the
    // map, limited to the record's used codes with bUsedOnly; empty when the map has
    // nothing to write or there is no output.
    CObjectPtr CreateToUnicode(CFontRef* pRef, CToUnicode* pMap, bool bUsedOnly, unsigned short const* szName);
    // Whether the full-embedding pass gave the font a complete installed program.
    bool HasFullEmbeddingMark(CFont* pFont) const;
    void SetFullEmbeddingMark(CFont* pFont);
    // The passes of PrepareFonts, in their order.
    void PrepareFullEmbedding();
    void RepairFontKeys();
    void RepairTrueTypeCMaps();
    void MergeFontFlags();
    void RepairType3Font(CFont* pFont);
    void PrepareInvisibleTextFonts();
    void DecideFonts();
    // The main decision for one font: its program record (reused, tailored, own or
    // installed); throws the missing-font error when no program can be found.
    void DecideFont(CFont* pFont);
    // The input's fonts in the validator's load order.
    std::vector<CFont*> GetInputFonts() const;

    // Descriptor (by address) to its program record, installed font name to the record
    // of its complete program, and the fonts with the full-embedding mark.
    RUV::CBasicMap m_mapDescriptorRefs;
    RUV::CBasicMap m_mapInstalledPrograms;
    RUV::CBasicMap m_setFullEmbedding;
    // Instances the nearest-font search makes live here (owned; made on first use).
    CFontCollection* m_pSubstituteFonts = nullptr;
    // Installed font files read once for the run: DoOpen, DoValidate and DoConvert
    // serve every open of an installed font from it; Close empties it.
    std::unique_ptr<CInstalledFontFileCache> m_pInstalledFontFiles;
    // Installed font files opened by this converter so far, and the files asked for
    // (each once per run), for tests and diagnostics.
    int GetInstalledFontFileOpens() const noexcept;
    int GetInstalledFontFiles() const noexcept;
    // The Encoding value of a converted font: a name, a new Differences dictionary or a
    // new CMap stream (with its base CMaps); empty for a null encoding.
    CObjectPtr CreateEncoding(CEncoding const* pEncoding, CFont* pFont);
    // A new descriptor over the program, subset (the maps of every font sharing a Type 1
    // or CFF record made anew) and embedded; empty for a null program.
    CObjectPtr CreateFontDescriptor(bool bSubsetTag, bool bCID, bool bSymbolic, int nCount, bool const* pUsed,
                                    CFontProgram* pProgram, CFont* pFont);
    // A new simple font dictionary, or a Type 0 font over a new CIDFont, with widths from
    // the program's glyphs through the code-to-glyph map.
    CObjectPtr CreateFont(bool bCID, CFontProgram* pProgram, int nCount, bool const* pUsed, CEncoding const* pEncoding,
                          CObjectPtr const& pEncodingValue, CObjectPtr const& pDescriptor,
                          unsigned short const* pGIDMap, CFont* pFont);
    // Pass 6 step 5: the new encoding, re-encoding or Type 0 form of a font whose
    // encoding must be rewritten.
    void ReencodeFont(CFont* pFont);
    void ReencodeCIDFont(CFont* pFont, CFontRef* pRef);
    // Passes 7 to 10: shared program records, glyph maps and programs, descriptor flags,
    // Unicode completion.
    void ReconcileSharedRecords();
    void PrepareGlyphMaps();
    void PrepareGlyphMap(CFont* pFont);
    bool NormaliseCIDGlyphMap(CFont* pFont, CFontRef* pRef);
    void SetDescriptorFlags();
    void CompleteUnicodes();
    // The CID set stream of a program record over the used marks of every font sharing it.
    CObjectPtr CreateCIDSet(CFontDescRef* pDescRef, CFont* pFont, int nCount, bool const* pUsed);
    // The widths of a repaired font copy: made anew from the program to embed (simple
    // fonts FirstChar, LastChar, Widths and the descriptor's MissingWidth; CID fonts DW
    // and W of the descendant), and the input's widths moved to the re-encoded codes.
    // Empty objects are skipped.
    void SetWidthsFromProgram(CObjectPtr const& pFont, CObjectPtr const& pDescendant, CObjectPtr const& pDescriptor,
                              CFontRef* pRef, CFontProgram* pProgram, bool bCID);
    void SetReencodedWidths(CObjectPtr const& pFont, CFont* pInputFont, CFontRef* pRef);
    // The strategies of OnFont: a simple font as a Type 0 font over a one-byte CMap, a
    // font made anew from the program to embed, the dictionary copied and repaired.
    CObjectPtr ConvertFontToType0(CObjectPtr const& pInput, CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    CObjectPtr RebuildFont(CObjectPtr const& pInput, CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    CObjectPtr RepairFontCopy(CObjectPtr const& pInput, CFont* pFont, CFontRef* pRef, CFontDescRef* pDescRef);
    // The ToUnicode rules: Unicode demand and a map whose texts say something.
    bool HasUnicodeDemand(CFont* pFont) const;
    bool HasMeaningfulMap(CFont* pFont, CFontRef* pRef, CFontProgram* pProgram, bool bSymbolic);
    CObjectPtr MakeToUnicode(CFont* pFont, CFontRef* pRef);
    // The one-byte CMap stream of a Type 0 form (codes 0 to nCount - 1 to equal CIDs).
    CObjectPtr CreateOneByteCMap(char const* szName, int nCount);
    // The Subtype-correction message of the repaired copy, logged by OnFont (null: none).
    char const* m_szFontSubtypeLog = nullptr;
    // A Type 3 font's copy gets rewritten glyph procedures (one stream per glyph name, a
    // ".notdef" procedure made when missing), their resources and the widened code range.
    void RebuildType3Font(CObjectPtr const& pInput, CObjectPtr const& pCopy, CFont* pFont, CFontRef* pRef);

protected:
    // The dispatch depth (nested OnTraverse calls) and whether the bound was reported in
    // this run.
    int m_nTraverseDepth = 0;
    bool m_bDepthReported = false;
    // A default colour space of the input content is being copied into the output
    // resources: device names inside it are not looked up again.
    bool m_bCopyingDefaultCS = false;
    // The family of the colour-space array whose elements are being copied (its
    // element 0), -1 for none.
    int m_iArrayFamily = -1;

private:
    friend class CErrorObserver;
    friend class CCNVStructTreeCopier;
    friend class CThreadDepth;
    RUV::CAPIErrorHandler* m_pHandler;
};

} // namespace PDF
