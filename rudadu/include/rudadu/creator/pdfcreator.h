// The document creator: a PDF document under construction with the factories that make
// the objects of a new document (colour spaces, functions and shadings, images and image
// masks) and the bookkeeping that finishes fonts and the portfolio collection before the
// file is written.
//
// The creator is never used alone; the documents derived from it decide whether it
// writes a new file or updates an opened one (through PDF::CDocument):
//   - PDFDOC::CDocument, the PDF document of the format-neutral layer (and through it
//     the split-and-merge and toolbox documents);
//   - PDF::CImageImport, the image-to-PDF importer;
//   - PDF::CTIFFImporter, the TIFF importer;
//   - the split-and-merge input document (splmrg/pdfsplmrg.h), which finishes no fonts
//     of its own (SetFinishesFonts).
//
// Every factory makes new indirect objects in the document's file, with the object-stream
// category 9 (kept out of object streams) or the category the document gives to colour
// spaces; what it makes belongs to the document, and the plain pointers handed out stay
// valid while the document is open. The factories report no errors of their own: a
// failure is a null pointer or an empty object. Fonts and the collection stay locked in
// memory until FinalizeDocument, which Flush and Close run before the base writes or
// closes the file. One thread uses a creator at a time.
#pragma once

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/document/pdfcolorvalue.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/image/pdfimage.h>
#include <rudadu/syntax/pdfobject.h>

#include <libdoc/doccolorspace.h>

#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>

#include <map>
#include <string>
#include <vector>

namespace PDFDOC {
class CDocument;
}

namespace PDF {

class CAnnotation;
class CCalGrayColorSpace;
class CCalRGBColorSpace;
class CEmbeddedFile;
class CFont;
class CFontDescriptor;
class CFontProgram;
class CCompoundFont;
class CInstalledFont;
class CICCBasedColorSpace;
class CImageImport;
class CIndexedColorSpace;
class CLabColorSpace;
class COutline;
class COutlineItem;
class CRichTextParser;
class CSeparationColorSpace;
class CTIFFImporter;

// The rich text of a portfolio's cover page, read and laid out by the rich-text classes
// of the annotations (CRichTextParser, CRichTextAPGenerator). Those build on the creator,
// so the creator reaches them only through this class, which is defined beside them in
// pdfrichtext_cover.cpp.
class CCoverText {
public:
    CCoverText();
    ~CCoverText();
    CCoverText(CCoverText const&) = delete;
    CCoverText& operator=(CCoverText const&) = delete;

    // Parses the rich text (UTF-16, zero-terminated, kept alive by the caller until
    // Generate returns); errors and warnings go to the context. False when it does not
    // parse.
    bool Parse(unsigned short const* szRichText, RUV::IErrorContext* pErrorContext);
    // Writes the parsed text into the content stream, laid out in the rectangle, adding
    // its fonts to the resources, and ends the stream. False when nothing was parsed or
    // the rectangle has no room.
    bool Generate(CDocument* pDocument, CObjectPtr const& pResources, TByteStream* pOutput, CRect const& rect);

private:
    CRichTextParser* m_pParser;
};

class CCreator : public CDocument {
public:
    // Colour spaces nested deeper than this (a base of an alternate of ...) are not
    // converted: the colour-space factory makes none deeper either.
    static constexpr int c_nMaxColorSpaceNesting = 32;

    explicit CCreator(RUV::IErrorContext* pErrorContext);
    ~CCreator() override;
    CCreator(CCreator const&) = delete;
    CCreator& operator=(CCreator const&) = delete;

    // Finishes the fonts and the collection, then flushes the base; both always run.
    bool Flush() override;
    // Forgets the apt colour spaces, finishes, restarts the schema-field counter and
    // closes the base; both steps always run.
    bool Close() override;

    // Makes the embedded file the document a portfolio presents first ("Collection" "D");
    // false when the document is no portfolio or already has an initial document.
    bool SetInitialDocument(RUV::CObjectPtr<CEmbeddedFile> const& pFile);
    // Stores the locked collection and, when that succeeded, finishes and stores the
    // registered fonts and their compound fonts. Every font is tried even when one cannot
    // be stored; false when something was not stored. The font bookkeeping ends empty in
    // every case.
    bool FinalizeDocument();

    // --- Fonts: finishing what CreateEmbeddedFont registered --------------------------
    // True when the font was completed and its dictionary may be stored.
    bool FinalizeSimpleFont(CFont* pFont);
    bool FinalizeCIDFont(CFont* pFont);

    // --- Fonts left unfinished and programs shared by several fonts --------------------
    // Unlocks and stores a registered font that finishing answered false for (no code
    // in use): text may still name it in a page's resources, so it is written as it
    // stands. Its embedded program, when no other font over the same font file wrote it,
    // is written too (subset to the glyphs marked so far when it was given its subset
    // name), so that no font file stays empty. False when the font cannot be stored.
    bool StoreUnfinishedFont(CFont* pFont);

    // --- Colour spaces ----------------------------------------------------------------
    // DeviceGray, DeviceRGB and DeviceCMYK: the document's own space (nothing written);
    // any other name: a new object holding the name.
    CColorSpace* CreateDeviceColorSpace(char const* szName);
    // [/CalRGB << WhitePoint BlackPoint? Matrix Gamma >>]; no BlackPoint when it is null
    // or all 0.
    CCalRGBColorSpace* CreateCalibratedColorSpace(double const* pMatrix, double const* pWhitePoint,
                                                  double const* pBlackPoint, double const* pGamma);
    // sRGB: the sRGB matrix, the D65 white point, gamma 2.2; a new object on every call.
    CCalRGBColorSpace* CreateCalsRGBSpace();
    // [/CalGray << WhitePoint BlackPoint? Gamma >>]; Gamma is always written.
    CCalGrayColorSpace* CreateCalGrayColorSpace(double const* pWhitePoint, double const* pBlackPoint, double dGamma);
    // The D65 white point and gamma 2.2.
    CCalGrayColorSpace* CreateCalsGraySpace();
    // [/Lab << WhitePoint BlackPoint? Range? >>]; no Range when it is [-100 100 -100 100].
    CLabColorSpace* CreateLabColorSpace(double const* pWhitePoint, double const* pBlackPoint, double const* pRange);
    // [/Indexed base count-1 lookup]: count entries of as many bytes as the base has
    // components.
    CIndexedColorSpace* CreateIndexedColorSpace(int nCount, unsigned char const* pLookup, CColorSpace* pBase);
    CSeparationColorSpace* CreateSeparationColorSpace(unsigned short const* szColorant, CColorSpace* pAlternate,
                                                      CObjectPtr const& pTintTransform);
    // Over DeviceCMYK with an exponential tint transform to the colour; null for a colour
    // of other than 4 components (nothing written).
    CSeparationColorSpace* CreateSeparationColorSpace(unsigned short const* szColorant, CColor const& color);
    CColorSpace* CreateDeviceNColorSpace(int nColorants, unsigned short const* const* pColorants,
                                         CColorSpace* pAlternate, CObjectPtr const& pTintTransform);
    // An ICC-based space over the profile; without alternate an RGB profile takes
    // DeviceRGB, a CMYK profile DeviceCMYK, and any other profile gives null.
    CICCBasedColorSpace* CreateICCColorSpace(RUV::IBasicStream<unsigned char>* pProfile, CColorSpace* pAlternate);
    // The space of that kind (DOC::CColorSpace::TType 0 gray, 1 RGB, 2 CMYK) a document
    // of this compliance and output intent may use; made once, null for other kinds.
    CColorSpace* CreateAptDeviceColorSpace(int iType);
    // The colour-space object to use in this document in place of the given one: device
    // spaces become the apt spaces, arrays are converted in place. Objects nested deeper
    // than c_nMaxColorSpaceNesting come back unchanged.
    CObjectPtr ConvertColorSpace(CObjectPtr const& pColorSpace);

    // --- Functions and shadings -------------------------------------------------------
    // A type 0 function over the samples, stored at once; a null domain or range is
    // [0 1 0 1 ...].
    CObjectPtr CreateSampledFunction(int nInputs, int nOutputs, double const* pDomain, double const* pRange,
                                     int const* pSize, int nBitsPerSample, RUV::IBasicStream<unsigned char>* pSamples);
    // A type 4 function over the program text (braces included), stored at once.
    CObjectPtr CreatePostScriptFunction(int nInputs, int nOutputs, double const* pDomain, double const* pRange,
                                        RUV::IBasicStream<unsigned char>* pProgram);
    // A direct type 1 shading dictionary.
    CObjectPtr CreateFunctionBasedShading(CRect const& box, CColorSpace* pColorSpace, CColor const& background,
                                          CTransformMatrix const* pMatrix, CObjectPtr const& pFunction);

    // --- Images -----------------------------------------------------------------------
    // The first page of the image file as an image XObject; in PDF/A documents its
    // colour space is made apt and, for PDF/A-1, a soft mask becomes a stencil mask.
    CImage CreateImage(RUV::IBasicStream<unsigned char>* pStream);
    // A stencil mask of a 1-bit gray image without masks; empty for any other image.
    CImage CreateImageMask(RUV::IBasicStream<unsigned char>* pStream);

    // --- Groups, soft masks, outlines, annotations and alternate images ---------------
    // Direct dictionaries for the caller to place; nothing is written into the file.
    // << Type Group, S Transparency, CS, I, K >>: CS is the space's object when it is
    // indirect, else its name; I and K are always written. Null without a colour space.
    CObjectPtr CreateTransparencyGroup(CColorSpace* pColorSpace, bool bIsolated, bool bKnockout);
    // << Type Mask, S Alpha or Luminosity, G >>.
    CObjectPtr CreateSoftMask(bool bAlpha, CObjectPtr const& pGroup);
    // The document's outline root, a new empty one when it holds none (an "Outlines"
    // entry of an opened file is not read here). The document does not write it: the
    // caller stores it and links it into the catalog.
    COutline* CreateOutlines();
    // A new item appended after the parent's children, which keep it; null without a
    // parent. An empty destination sets none.
    COutlineItem* AddOutlineItem(COutline* pParent, CString const& title, CObjectPtr const& pDestination);
    // The same item attached to nothing; the caller takes the first reference.
    COutlineItem* CreateOutlineItem(CString const& title, CObjectPtr const& pDestination);
    // An annotation of the subtype with its rectangle and, when the appearance is not
    // empty, that normal appearance; on no page, not yet referenced. Null for no subtype.
    CAnnotation* CreateAnnotation(char const* szSubtype, CRect const& rect, CObjectPtr const& pAppearance);
    // << Image, DefaultForPrinting (only when true), OC (only when given) >>.
    CObjectPtr CreateAlternate(bool bDefaultForPrinting, CObjectPtr const& pImage, CObjectPtr const& pOptionalContent);

    // --- Form XObjects from outside content -------------------------------------------
    // New form XObjects (object-stream category 9) written with the document; none gets
    // Resources or Matrix. A reference XObject: Ref << F, Page (zero-based) >>, one space
    // as its own content.
    CObjectPtr CreateReferenceForm(CRect const& box, CObjectPtr const& pFileSpec, int nPage);
    // A PostScript XObject: Subtype PS, or Subtype Form with Subtype2 PS when bForm is
    // set; Level1 only when given. The code stream is kept and read from its start, with
    // FlateDecode, when the form is written (a null stream gives empty data).
    CObjectPtr CreatePostScriptForm(CRect const& box, RUV::IBasicStream<unsigned char>* pPostScript,
                                    CObjectPtr const& pLevel1, bool bForm);
    // A form whose data lies in the file F; FFilter and FDecodeParms only when given.
    // One space as its own content.
    CObjectPtr CreateFormFromFile(CRect const& box, CObjectPtr const& pFileSpec, char const* szFilter,
                                  CObjectPtr const& pDecodeParms);

    // --- OPI dictionaries -------------------------------------------------------------
    // A direct << 1.3 << Type OPI, Version 1.3, F, Size, Position, CropRect >> >> for a
    // form's or image's OPI entry: F the file name as a text string, Size [width height],
    // Position the eight corner coordinates in argument order (lower left, upper left,
    // upper right, lower right) and CropRect [0 0 width height], the whole image, which
    // OPI 1.3 requires.
    CObjectPtr CreateOPI(char const* szFileName, int nWidth, int nHeight, double dLlx, double dLly, double dUlx,
                         double dUly, double dUrx, double dUry, double dLrx, double dLry);

    // --- Portfolio collections --------------------------------------------------------
    // How the viewer lays the items out; any other value writes nothing.
    enum TCollectionView : int32_t {
        eCollectionViewDetails = 0,
        eCollectionViewTile = 1,
        eCollectionViewNavigatorDetails = 2,
        eCollectionViewNavigatorTile = 3,
    };
    // The kind of a schema field, written as its Subtype; any other value is a string.
    enum TCollSchemaType : int32_t {
        eCollSchemaString = 0,
        eCollSchemaDate = 1,
        eCollSchemaNumber = 2,
        eCollSchemaFileName = 3,
        eCollSchemaDescription = 4,
        eCollSchemaModDate = 5,
        eCollSchemaCreationDate = 6,
        eCollSchemaSize = 7,
        eCollSchemaCompressedSize = 8,
    };
    // Any non-zero value other than ascending sorts descending.
    enum TCollSchemaSort : int32_t {
        eCollSortNone = 0,
        eCollSortAscending = 1,
        eCollSortDescending = 2,
    };
    // Makes the document a portfolio (the collection stays locked until FinalizeDocument)
    // with a cover page when it has at most one page: one space, or the rich text laid
    // out in the default media box less 57 on every side. A portfolio already made is
    // returned as it is. Null when the cover text does not parse or cannot be laid out
    // (the collection is in the catalog by then).
    CObjectPtr CreateCollection(TPDFCompliance compliance, TCollectionView view, unsigned short const* szCoverText);
    // Adds the column (keyed by the name in UTF-8, replacing one of the same name) and,
    // for a sort other than none, a sort key; false when the document is no portfolio.
    bool AddSchemaField(unsigned short const* szName, TCollSchemaType type, TCollSchemaSort sort, bool bVisible);

    // --- Merging FDF and XFDF annotations ---------------------------------------------
    // A copy of the PDF (opened with the password) with the annotations of the FDF and
    // XFDF files imported in order, as a temporary file stream at its start; null on any
    // failure, reported to the document's file. This document never changes.
    CByteStreamPtr GetMergedPdf(TByteStream* pStream, RUV::CObjectArray<TByteStream*> const& fdf,
                                CTextString const& password) override;
    // --- Embedded fonts ---------------------------------------------------------------
    // A ToUnicode CMap stream (FlateDecode, category 9, written with the document) for the
    // codes 0 to nCount - 1 with one UTF-16 unit each (0: none). The used flags are read
    // only with bHonourUsed; a one-byte CMap covers at most 256 codes, a two-byte one
    // 65536. szName is the CMap's name and registry. Empty when no code maps.
    CObjectPtr CreateToUnicode(bool const* pUsed, int nCount, unsigned short const* pUnicodes, bool bTwoByteCodes,
                               bool bHonourUsed, unsigned short const* szName);
    // The PDF font that shows text set in the font program of the stream (the named font
    // of a collection); szEncoding is a predefined CMap ("Identity-H", ...),
    // "WinAnsiEncoding" or the bare name of a code-page file (see CodePageFolder). The
    // same request returns the same font until the document is finalized. Null on
    // failure. A subset font is registered and finished by FinalizeDocument.
    CFont* CreateEmbeddedFont(RUV::IBasicStream<unsigned char>* pStream, unsigned short const* szName,
                              char const* szEncoding, bool bSubset, bool bEmbed);
    CFont* CreateEmbeddedFont(CInstalledFont* pFont, char const* szEncoding, bool bSubset, bool bEmbed);
    // The folder code-page files ("<encoding>.txt", lines "0xCC 0xUUUU") are read from:
    // the environment variable VORLEX_CODEPAGE_DIR when set and not empty, else the
    // current directory.
    static std::string CodePageFolder();

protected:
    struct SEmbeddedFont;
    // Makes the compound font that can extend a simple, non-embedded TrueType font with
    // sub-fonts of other code pages (asked with code page 1252 and true). The compound
    // font attaches itself to the font (CFont::SetCompoundFont), keeps the stream and
    // takes the program when it is returned (a CCreatorCompoundFont). Null: the font
    // stays alone and the caller deletes the program.
    virtual CCompoundFont* CreateCompoundFont(CFont* pFont, int nCodePage, RUV::IBasicStream<unsigned char>* pStream,
                                              unsigned short const* szName, CFontProgram* pProgram, bool bFlag);
    // The CIDSystemInfo, CIDFont and Type 0 font dictionaries (and the ToUnicode stream of
    // a non-subset identity font) of a CID-keyed embedded font; empty on failure.
    CObjectPtr CreateCIDFontDictionary(SEmbeddedFont& font);
    // The ToUnicode map in memory of a new CID-keyed embedded font.
    void SetUpCIDToUnicode(SEmbeddedFont& font, CFont* pFont);
    // Keys an embedded CID-keyed CFF program by the CIDs of its predefined CMap's
    // collection (cidToGlyph: collection CID to the program's glyph), so that glyph
    // numbers and the collection's CIDs agree; logs and leaves it as it is on failure.
    void RekeyCIDProgram(SEmbeddedFont& font, std::vector<uint16_t> const& cidToGlyph);
    // The CMap text shared by both ToUnicode writers; bPDFARule maps U+FEFF and U+FFFE
    // into the private use area.
    CObjectPtr WriteToUnicodeStream(bool const* pUsed, int nCount, unsigned short const* pUnicodes,
                                    bool bTwoByteCodes, unsigned short const* szName, bool bPDFARule);

public:
    // --- end of embedded fonts ----------------------------------------------------------

    // --- Type 3 fonts -----------------------------------------------------------------
    // An empty Type 3 font dictionary (single-byte codes; FirstChar 0, LastChar 255,
    // no widths yet), not yet written; null without a file.
    CObjectPtr CreateType3Font(unsigned short const* szName, CRect const& box, CTransformMatrix const& matrix);
    // Files the glyph's content stream under its name (UTF-8, at most 127 bytes) and
    // code, and brings Differences (in runs), Widths (reals) and the code range (only
    // ever widened) up to date. A code outside 0 to 255 is refused (logged, nothing
    // changes); entries of the dictionary outside 0 to 255 are passed over.
    void AddType3Glyph(CObjectPtr const& pFont, int nCode, unsigned short const* szName, CObjectPtr const& pGlyph,
                       double dWidth);

protected:
    // The object-stream category the document gives to colour spaces.
    TObjStmCategory ColorSpaceCategory() const { return GetObjStmCategory(eKindResource); }
    CObjectPtr ConvertColorSpace(CObjectPtr const& pColorSpace, int nDepth);

    CColorSpace* m_pAptDeviceGray = nullptr;
    CColorSpace* m_pAptDeviceRGB = nullptr;
    CColorSpace* m_pAptDeviceCMYK = nullptr;
    // Fonts to finish, in order of registration (not counted).
    RUV::CBuffer<CFont*> m_aFontsToFinalize;
    // Fonts and shared descriptors by key (text with its zero), not counted.
    RUV::CBasicMap m_mapFonts;
    RUV::CBasicMap m_mapFontDescriptors;
    // Programs named (and written, once bWritten) by finishing, until FinalizeDocument
    // ends: the sub-fonts of a compound font share one program and one font file, which
    // is subset with the glyphs of all of them, tagged once and written once.
    struct SFinishedProgram {
        std::vector<unsigned short> name; // zero-terminated
        std::string nameUTF8;
        bool bWritten = false;
    };
    std::map<CFontProgram const*, SFinishedProgram> m_finishedPrograms;
    // --- end of fonts left unfinished ---------------------------------------------------
    // Keeps the glyph of the space character in subsets.
    bool m_bKeepSpaceGlyph = false;
    // The order number of the next portfolio schema field.
    int32_t m_iNextSchemaFieldOrder = 0;
    // Whether FinalizeDocument finishes the registered fonts; a document opened only to
    // be read from (the split-and-merge input) turns it off.
    bool m_bFinishesFonts = true;

protected:
    void SetFinishesFonts(bool bFinishes) noexcept { m_bFinishesFonts = bFinishes; }
};

} // namespace PDF
