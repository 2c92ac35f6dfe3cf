// Split and merge: page ranges of opened input documents assembled into one output
// document.
//
// An input (CSplMrgInputDocument) is opened read-only from a stream and repaired on the
// way (optional-content base state, output intent); an output (CSplMrgOutputDocument) is
// created empty and receives the pages of one or more inputs. One CSplMrgCopier copies
// from one input into one output: its object hooks follow static copy-context tables
// (CContext, the g_a* tables below) that say, for the dictionary being copied, which
// keys lead into which kind of object, so that links, annotations and widgets are kept
// or dropped by the option bits (TPdfCopyOption), destinations and structure references
// are rewritten, and fonts, images and ICC profiles that several inputs share are stored
// once (CInputDigests, COutputDigests, CObjectComparer).
//
// Inputs and outputs live independently: an input may be closed (and destroyed) before
// the output it was copied into, also on another thread. Every input/output pair that a
// copier bound shares one CSiblingLock, held in a sibling map on both sides; an input
// that goes first queues a CClanupInputFileTask on the output's thread-safe clean-up
// queue, which runs on the output's thread at its next copier binding or at its Close.
// Lock order: a sibling lock, then inside it the output's queue lock; nothing else is
// taken inside them. Copiers take no locks and run on the caller's thread; a document is
// used by one copier at a time.
//
// Destinations, GoTo actions and named destinations of copied pages are mapped onto the
// output pages by the output's CDestinationManger (removed when their page never comes,
// never left pointing into an input), and the outline items of each range are merged
// into the output's outline. What else is merged at document level goes through the
// virtual hooks and helper classes declared here: form fields into one field tree
// (CFormFieldSplMrg, CFormFieldArray), the logical structure with a rebuilt parent tree
// (COutParentTree, CContentItemCopier), colour-space adjustment and resource merging, the
// merge of equal optional-content properties, annotation flattening (FlattenAnnotation)
// and the maker's private stamp and font registries (the merger helpers, g_mergeHelpers).
#pragma once

#include <rudadu/pdfdoc/pdfdocdocument.h>

#include <rudadu/content/pdfcontent.h>
#include <rudadu/copy/pdfcopy.h>
#include <rudadu/document/pdfnametree.h>
#include <rudadu/document/pdfpage.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/syntax/pdfcopier.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfobjectdigest.h>
#include <rudadu/syntax/pdfstring.h>

#include <duzuru/core/ruvarray.h>
#include <duzuru/core/ruvbuffer.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvqueue.h>
#include <duzuru/core/ruvstring.h>
#include <duzuru/core/ruvthread.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace PDF {

class CFile;
class COutline;
class COutlineItem;
class CSplMrgCopier;
class CSplMrgDocument;
class CSplMrgInputDocument;
class CSplMrgOutputDocument;

// --- Copy option bits ------------------------------------------------------------------
// The 32-bit option bits of the split/merge copier (and the toolbox copier built on it).
// A flatten bit clears its copy bit: 0x0040 clears 0x0002, 0x0080 clears 0x0004, 0x2000
// clears 0x0001, 0x8000 clears 0x4000.
enum TPdfCopyOption : uint32_t {
    ePdfCopyLinks = 0x0001,
    ePdfCopyAnnotations = 0x0002,
    ePdfCopyFormFields = 0x0004,
    ePdfCopyOutlineItems = 0x0008,
    ePdfCopyLogicalStructure = 0x0010,
    ePdfCopyNamedDestinations = 0x0020, // else they are resolved
    ePdfFlattenAnnotations = 0x0040,
    ePdfFlattenFormFields = 0x0080,
    ePdfFlattenSignedSignatures = 0x0100,
    ePdfOptimizeResources = 0x0200, // share identical fonts, images, masks and colour spaces
    ePdfCopyAssociatedFiles = 0x0400,
    ePdfCopyOptionalContent = 0x0800,
    ePdfRenameConflictingFields = 0x1000, // else same-named fields are merged
    ePdfFlattenLinks = 0x2000,
    ePdfCopyUnsignedSignatures = 0x4000,
    ePdfFlattenUnsignedSignatures = 0x8000,
    ePdfCopyWidgetsIntoExistingFields = 0x10000, // toolbox page copies
    ePdfCopyWithoutContents = 0x20000,           // leave the page contents out
    // Either form-field copy bit.
    ePdfCopyAnyFormFields = 0x4004,
    // Any flatten bit.
    ePdfFlattenMask = 0xA1C0,
};

// The option bits with the copy bit of every flatten bit given cleared.
constexpr uint32_t NormalizeCopyOptions(uint32_t nOptions) noexcept
{
    if (nOptions & ePdfFlattenAnnotations)
        nOptions &= ~uint32_t(ePdfCopyAnnotations);
    if (nOptions & ePdfFlattenFormFields)
        nOptions &= ~uint32_t(ePdfCopyFormFields);
    if (nOptions & ePdfFlattenLinks)
        nOptions &= ~uint32_t(ePdfCopyLinks);
    if (nOptions & ePdfFlattenUnsignedSignatures)
        nOptions &= ~uint32_t(ePdfCopyUnsignedSignatures);
    return nOptions;
}

// --- Annotation flattening ------------------------------------------------------------
// The same rules decide, for the copier, the toolbox page-to-group copy and the content
// extractor, which annotation is flattened and when its appearance is made anew.
class CAnnotation;

// The flatten bit that governs an annotation dictionary: a widget 0x0080, or for a
// signature field (inherited "FT" "Sig") 0x0100 when signed (inherited "V" a dictionary)
// and 0x8000 when not; a link 0x2000; a pop-up 0 (never drawn); any other subtype 0x0040.
// 0 as well for anything that is not a dictionary with a name "Subtype".
uint32_t GetFlattenBit(CObjectPtr const& pAnnot);

// "NeedAppearances" of the document's "AcroForm" (false when missing or not a Boolean).
bool GetNeedAppearances(CDocument* pDocument);

// Whether the normal appearance found for an annotation must be (re)generated before it is
// drawn: when it is missing or not a stream, or when the annotation is a widget with
// variable text and the form asks for appearances (bNeedAppearances).
bool NeedsNewAppearance(CAnnotation const& annot, CObjectPtr const& pAppearance, bool bNeedAppearances);

// A content parser that only answers whether a stream paints anything: the parse stops
// (operator code 21) at the first painting operator, and no hook needs the resources, so
// no colour space, graphics state, shading or XObject is loaded. Construct it like any
// content parser, ParseContent(context, false), then ask IsNothingPainted().
class CContentChecker : public CContentParser {
public:
    using CContentParser::CContentParser;
    ~CContentChecker() override;

    void OnGraphicsStateParameters(char const* szName) override;
    void OnStrokeColorSpace(char const* szName) override;
    void OnFillColorSpace(char const* szName) override;
    void OnStrokeColor(CColor const& color, char const* szPattern) override;
    void OnFillColor(CColor const& color, char const* szPattern) override;
    void OnFillWithShading(char const* szName) override;
    // Counts as painting without looking the XObject up.
    void OnInvokeXObject(char const* szName) override;
    void OnText(CString const& s) override;
    void OnBeginMarkedContent(char const* szTag, CContentOperand* pProperties, int nCount) override;
    void OnEndMarkedContent() override;
    // The base's next operator while nothing is painted; 21 (the end) once something is.
    int GetNextOperator() override;
};

// --- Copy contexts ---------------------------------------------------------------------
// A copy context is a static table of {key, child context} pairs ended by a pair whose
// key is null; the key "*" matches every key. A context is known by its address: the
// copier compares the current context with particular tables. A table with no entries
// is a leaf kind.
struct CContext {
    char const* szKey;
    CContext const* pChild;
};

extern CContext const g_aCatalog[];
extern CContext const g_aPieceInfo[];
extern CContext const g_aMakerPieceInfo[]; // the "Vorlex AG" entry of "PieceInfo"
extern CContext const g_aMakerPrivate[];   // its "Private" dictionary (leaf)
extern CContext const g_aAcroForm[];
extern CContext const g_aOutputIntent[];
extern CContext const g_aResources[];
extern CContext const g_aFonts[];
extern CContext const g_aXObjects[];
extern CContext const g_aColorSpaces[];
extern CContext const g_aPatterns[];
extern CContext const g_aShadings[];
extern CContext const g_aExtGStates[];
extern CContext const g_aPropertiess[];
extern CContext const g_aCharProcs[];
extern CContext const g_aFont[];
extern CContext const g_aXObject[];
extern CContext const g_aColorSpace[];
extern CContext const g_aPattern[];
extern CContext const g_aShading[];
extern CContext const g_aExtGState[];
extern CContext const g_aProperties[];
extern CContext const g_aCharProc[];
extern CContext const g_aSMaskDict[];
extern CContext const g_aPage[];
extern CContext const g_aAnnot[];
extern CContext const g_aWidgetAnnot[];
extern CContext const g_aSignatureWidget[];
extern CContext const g_aSingleFormField[];
extern CContext const g_aAppearances[];
extern CContext const g_aAppearanceCharacteristics[];
extern CContext const g_aFormXObject[];
extern CContext const g_aImageXObject[];
extern CContext const g_aMaskXObject[];
extern CContext const g_aSMaskXObject[];
extern CContext const g_aAlternate[];
extern CContext const g_aGroupAttrs[];
extern CContext const g_aDeviceNAttrs[];
extern CContext const g_aColorants[];
extern CContext const g_aAdditionalAction[];
extern CContext const g_aAction[];
extern CContext const g_aGoToAction[];
extern CContext const g_aHideAction[];
extern CContext const g_aResetFormAction[];
extern CContext const g_aSubmitFormAction[];
extern CContext const g_aOpenAction[];
extern CContext const g_aDestination[];
extern CContext const g_aSingleOutlineItem[];
extern CContext const g_aParentOutlineItem[];
extern CContext const g_aStructElem[];
extern CContext const g_aMetadata[];
extern CContext const g_aProcSet[];
extern CContext const g_aICCProfile[];

// The 18 sorted keys that belong to a widget rather than to its field.
extern char const* const g_szNecessarilyWidgetKeys[];
constexpr int c_nNecessarilyWidgetKeys = 18;

// The value of the key in the object or, when absent there, in the nearest ancestor
// reached through "Parent"; at most 10000 "Parent" links are followed (a loop ends there).
// Empty when no level has the key.
CObjectPtr GetInheritedAttr(char const* szKey, CObject* pObject);
constexpr int c_nMaxInheritanceDepth = 10000;

// A page's rotation plus an offset, brought into 0..359 in one step (no overflow, no loop,
// whatever the values).
int NormalizedPageRotation(long long nRotate, long long nOffset) noexcept;

// --- De-duplication --------------------------------------------------------------------
// A growable table of digest entries. Entry fields (CObjectDigestComputer::CEntry): nKey
// the object number described, nObjNumber the state (-1 until computed, then the object
// number), nUser unused, nDigest the 32-bit digest.
class CDigests {
public:
    using CEntry = CObjectDigestComputer::CEntry;

    CDigests() noexcept = default;
    virtual ~CDigests();
    CDigests(CDigests const&) = delete;
    CDigests& operator=(CDigests const&) = delete;

    // Entries are kept on growth. Capacity: 0 frees the storage, below 32 room for 32,
    // 32 to 4095 the smallest power of two that holds it (at least 64), 4096 or more
    // rounded up to a multiple of 4096. Throws the library's out-of-memory error.
    void SetSize(int nSize);
    void Clear() noexcept;
    int GetSize() const noexcept { return m_nSize; }
    int GetCapacity() const noexcept { return m_nCapacity; }
    // Entry i for 0 <= i < size, else null.
    CEntry* GetAt(int i) noexcept { return i >= 0 && i < m_nSize ? &m_pEntries[i] : nullptr; }

protected:
    CEntry* m_pEntries = nullptr;
    int m_nSize = 0;
    int m_nCapacity = 0;
};

// One per input document, indexed by object number.
class CInputDigests : public CDigests {
public:
    // Sizes an empty table to the input file's object count, entry i = {i, -1, 0}; a
    // table with entries is left alone. True.
    bool Init(CSplMrgInputDocument* pDocument);
    // Clears the table; true.
    bool Close();
    // The object's entry with its digest computed on first request, or null (no object,
    // or its number outside 0 < n < size).
    CEntry* GetDigest(CObjectPtr const& pObject);
    // Entry n for 0 < n < size, else null (nothing computed).
    CEntry* _GetDigest(int n) noexcept { return n > 0 && n < m_nSize ? &m_pEntries[n] : nullptr; }
};

// One per output document: digests of the shared objects written, in order of
// appending, the first GetSortedCount entries in digest order.
class COutputDigests : public CDigests {
public:
    // Binds the table to its document.
    bool Init(CSplMrgOutputDocument* pDocument);
    // Clears the entries, unbinds, sorted count 0.
    bool Close();
    // Appends {number, number, digest}.
    void SetDigest(int nNumber, unsigned const& nDigest);
    // Sorts by digest when entries were appended since the last sort.
    void Sort();
    // Index of the first sorted entry with the digest, or -1.
    int FindFirst(unsigned const& nDigest) const;
    // Number of an output object with the digest equal to the input object, or -1.
    int GetSameObject(unsigned const& nDigest, CObject* pInputObject);
    int GetSortedCount() const noexcept { return m_nSorted; }
    CSplMrgOutputDocument* GetDocument() const noexcept { return m_pDocument; }

private:
    CSplMrgOutputDocument* m_pDocument = nullptr;
    int m_nSorted = 0;
};

// The digest computer over an input document's table.
class CMSPObjectDigestComputer : public CObjectDigestComputer {
public:
    explicit CMSPObjectDigestComputer(CInputDigests* pDigests) noexcept : m_pDigests(pDigests) {}
    ~CMSPObjectDigestComputer() override;
    // Entry n of the input table for 0 < n < size, else null.
    CEntry* GetEntry(int nObjNumber) override;

private:
    CInputDigests* m_pDigests;
};

// Deep equality of PDF objects, across documents. Reals are equal within 1e-4 relative,
// stream data byte for byte, "Name" entries of dictionaries are ignored. A pair of
// indirect objects met again on the current path counts as equal (cycles); paths deeper
// than c_nMaxDepth count as unequal.
class CObjectComparer {
public:
    static constexpr int c_nMaxDepth = 1000;

    CObjectComparer();
    virtual ~CObjectComparer();
    CObjectComparer(CObjectComparer const&) = delete;
    CObjectComparer& operator=(CObjectComparer const&) = delete;

    bool AreEqual(CObjectPtr const& pA, CObjectPtr const& pB);

private:
    struct SState;
    std::unique_ptr<SState> m_pState;
};

// --- Document-level helpers filled by later work ---------------------------------------
// Destinations of copied pages. A destination met while a holder (annotation, action,
// outline item, catalog) is copied waits, keyed by its target page, until that page has
// an output copy with a known geometry; it is then rewritten for the output page, or
// removed when its page never comes (the input or the output closes). Named
// destinations go into the output's destination name tree, under a new name
// ("name.R1", "name.R2", ...) when theirs is taken, and references follow.
class COutputDest : public virtual RUV::CObject {
public:
    explicit COutputDest(CSplMrgOutputDocument* pOutput) noexcept : m_pOutput(pOutput) {}
    ~COutputDest() override;
    COutputDest(COutputDest const&) = delete;
    COutputDest& operator=(COutputDest const&) = delete;

    // The target page is known: the destination is written for it.
    virtual void SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation,
                         CRect const& box) = 0;
    // The destination stays a name reference (a string object).
    virtual void SetName(CObjectPtr const& pName) = 0;
    // The destination cannot be mapped: it goes.
    virtual void RemoveDestination() = 0;

    // A new array of the input array's size: element 0 empty, the fit name kept, every
    // further present element a real number (0 for a non-number). Size 0 for no array.
    CObjectPtr OnCopyDest(CObjectPtr const& pInput) const;
    // The copy rewritten for the output page: values clamped into the box and mapped
    // through the matrix (neither with the identity), the parameters of FitH and FitV
    // swapped for a rotation of 90 or 270, the zoom scaled.
    CObjectPtr OnTransformDest(CObjectPtr const& pCopy, CObjectPtr const& pPage, CTransformMatrix const& matrix,
                               int nRotation, CRect const& box) const;

    CObjectPtr const& GetCopy() const noexcept { return m_pCopy; }

protected:
    // Unlocks the object; when no lock is left it is written out and unloaded, unless it
    // is the catalog or an output node that is written later (an outline item).
    void Release(CObjectPtr const& pObject) const;

    CSplMrgOutputDocument* m_pOutput;
    CObjectPtr m_pCopy;
    // One of the three operations has run.
    bool m_bSettled = false;
};

// A destination array in an entry of an output dictionary (annotation "Dest", catalog
// "OpenAction", outline item "Dest"). The holder stays locked until settled.
class CExplicitOutputDest : public COutputDest {
public:
    CExplicitOutputDest(CSplMrgOutputDocument* pOutput, CObjectPtr const& pHolder, char const* szKey,
                        CObjectPtr const& pDest);
    ~CExplicitOutputDest() override;
    void SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation, CRect const& box) override;
    void SetName(CObjectPtr const& pName) override;
    // The entry stays unset.
    void RemoveDestination() override;

protected:
    CObjectPtr m_pHolder;
    std::string m_key;
};

// The "D" of a GoTo action stored under the key of an output dictionary; the action goes
// as a whole when the destination cannot be mapped.
class CGoToOutputDest : public CExplicitOutputDest {
public:
    CGoToOutputDest(CSplMrgOutputDocument* pOutput, CObjectPtr const& pHolder, char const* szKey,
                    CObjectPtr const& pDest);
    ~CGoToOutputDest() override;
    void SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation, CRect const& box) override;
    void SetName(CObjectPtr const& pName) override;
    void RemoveDestination() override;

private:
    void ReleaseAction();
    CObjectPtr m_pAction;
    bool m_bActionLocked = false;
};

// A named destination of an input whose page is copied: entered in the output's tree
// under the first free name once the page is known.
class CNamedOutputDest : public COutputDest {
public:
    CNamedOutputDest(CSplMrgOutputDocument* pOutput, int nInputFile, CString const& name, CObjectPtr const& pDest);
    ~CNamedOutputDest() override;
    void SetPage(CObjectPtr const& pPage, CTransformMatrix const& matrix, int nRotation, CRect const& box) override;
    void SetName(CObjectPtr const&) override {}
    void RemoveDestination() override {}

private:
    int m_nInputFile;
    CString m_name;
};

// The output's destination manager (one per output document).
class CDestinationManger {
public:
    using TDestList = std::vector<RUV::CObjectPtr<COutputDest>>;
    // The highest suffix number tried for a free destination name.
    static constexpr int c_nMaxNameSuffix = 1048575;

    explicit CDestinationManger(CSplMrgOutputDocument* pOutput) noexcept : m_pOutput(pOutput) {}
    virtual ~CDestinationManger();
    CDestinationManger(CDestinationManger const&) = delete;
    CDestinationManger& operator=(CDestinationManger const&) = delete;

    // The input page (object number nSourcePage of input file nInputKey) has its output
    // copy nFormObject (a page, or a form it was placed as): destinations waiting for
    // either get it, and its geometry is recorded for later destinations.
    virtual void SetPageTransform(int nInputKey, int nSourcePage, int nFormObject, CObjectPtr const& pTargetPage,
                                  CTransformMatrix const& matrix, int nRotation, CRect const& box);
    // Records (or replaces) the geometry of an output page only.
    void SetPageTransform(int nOutputPage, CObjectPtr const& pTargetPage, CTransformMatrix const& matrix,
                          int nRotation, CRect const& box);
    // The recorded output page with its geometry, or empty (out-parameters untouched).
    CObjectPtr GetPageTransform(int nOutputPage, CTransformMatrix& matrix, int& nRotation, CRect& box) const;
    // The entry szKey of the input holder (a destination or GoTo action) copied into the
    // output holder pOutput (an indirect object): completed now or when its page comes.
    // False when it was removed at once.
    virtual bool CopyItem(CObjectPtr const& pOwner, CObjectPtr const& pOutput, char const* szKey,
                          CSplMrgCopier* pCopier);
    // The waiting lists, made with their records on first use.
    TDestList& CreateInDestArray(int nInputFile, int nInputPage);
    TDestList& CreateOutDestArray(int nInputFile, int nOutputPage);
    TDestList& CreateNamedDestArray(int nInputFile, CString const& name);
    // References of the input file that waited for the name get the new name.
    void SetNamedDestinationName(int nInputFile, CString const& name, CObjectPtr const& pNewName);
    // A named destination of the copier's input whose page pPage is copied.
    void CopyNamedDest(CString const& name, CObjectPtr const& pDest, CObjectPtr const& pPage, CSplMrgCopier* pCopier);
    // Settles what is still waiting for an input file (page transforms stay).
    virtual void CloseInputFile(int nInputFile);
    // Settles everything and forgets the page transforms.
    virtual void Close();

private:
    struct SPageTransform {
        CObjectPtr pPage;
        CTransformMatrix matrix;
        int nRotation = 0;
        CRect box;
    };
    template <class K> struct SRecord {
        int nInputFile = 0;
        // Null once released by CloseInputFile; the record is then reused.
        std::unique_ptr<std::unordered_map<K, TDestList>> pMap;
    };
    template <class K> static std::unordered_map<K, TDestList>& Map(std::vector<SRecord<K>>& table, int nInputFile);
    template <class K> static std::unordered_map<K, TDestList>* Find(std::vector<SRecord<K>>& table, int nInputFile);
    // The copy of a GoTo action: held back itself, what lies below it written at once.
    CObjectPtr CopyAction(CObjectPtr const& pAction, CSplMrgCopier* pCopier);
    void RouteToPage(RUV::CObjectPtr<COutputDest> const& pDest, CObjectPtr pPage, CSplMrgCopier* pCopier);
    void RouteToName(RUV::CObjectPtr<COutputDest> const& pDest, CObjectPtr const& pDest_, CSplMrgCopier* pCopier);

    CSplMrgOutputDocument* m_pOutput;
    std::unordered_map<int, SPageTransform> m_pageTransforms;
    std::vector<SRecord<int>> m_byInputPage;
    std::vector<SRecord<int>> m_byOutputPage;
    std::vector<SRecord<std::string>> m_byName;
};

// The output's named-destination name tree, written as the catalog's "Names" "Dests".
class COutputDestsTree {
public:
    COutputDestsTree() noexcept = default;
    virtual ~COutputDestsTree();
    COutputDestsTree(COutputDestsTree const&) = delete;
    COutputDestsTree& operator=(COutputDestsTree const&) = delete;

    // The destination under the name (no reference added), or null.
    CObject* Lookup(CString const& name) const;
    // Stores the destination under the name, replacing what was there.
    void Add(CString const& name, CObjectPtr const& pDest);
    int GetCount() const;
    // The stored tree's root, or empty when it holds nothing.
    virtual CObjectPtr Store(CDocument* pDocument);
    virtual void Clear();
    // The suffix number from which a claim of the name searches: the name and its
    // suffixes below it are known to be taken (0 when nothing is known).
    int GetFreeSuffixHint(CString const& name) const;
    void SetFreeSuffixHint(CString const& name, int n);

private:
    COutputNameTree m_tree;
    std::unordered_map<std::string, int> m_freeSuffixes;
};

// --- Form fields -----------------------------------------------------------------------
// The output's merged field tree. A field (CFormFieldSplMrg) is bound to its dictionary in
// the output file, kept locked from Load until Store, and known in its parent array
// (CFormFieldArray) under its partial name, which may differ from the input's "T" after
// a rename, and under its dictionary's object number. A terminal field has no child
// fields and carries its widgets in "Kids" (or is one with its only widget). The tree is
// written once, when the output closes, and becomes the AcroForm's "Fields".
class CFormFieldArray;

// The 13 sorted keys that belong to a field rather than to its widgets.
extern char const* const g_szNecessarilyFieldKeys[];
constexpr int c_nNecessarilyFieldKeys = 13;
// Field trees deeper than this are not copied below it (the walk itself has no limit).
constexpr int c_nMaxFormFieldDepth = 256;
// The highest suffix number a rename tries ("[0]" to "[1048575]").
constexpr int c_nMaxFieldNameSuffix = 0xFFFFF;

// The next candidate name "name[i]" free in the parent array, or taken by a terminal
// field of the type given (to merge into). False after the last suffix (the name then
// holds it).
bool GetNewFieldName(CTextString& name, CFormFieldArray* pParent, CObject* pType);
// The partial names from the top field down to the dictionary, joined by "."; the
// "Parent" chain ends where it meets itself. False when empty.
bool GetQualifiedFieldName(RUV::CBasicString<unsigned short>& result, CObject* pDictionary);
// The inheritable attributes ("DA", "DV", "FT", "Ff", "MaxLen", "OH", "Opt", "Q", "V") that
// stack[nField] inherits from its ancestors stack[nField - 1] up to stack[1], the nearest
// winning: a new dictionary.
CObjectPtr GetInheritableAttributes(std::vector<CObjectPtr> const& stack, int nField);

class CFormFieldSplMrg : public CSemanticObject {
public:
    // Loads the dictionary (with the name, when given) when one is given.
    explicit CFormFieldSplMrg(PDF::CObject* pField = nullptr, CString const* pName = nullptr);
    ~CFormFieldSplMrg() override;

    bool Load(PDF::CObject* pObject) override { return Load(pObject, nullptr); }
    // Binds and locks the dictionary; the name given, else the dictionary's "T" (modified
    // only with a name given); new empty kids. True.
    virtual bool Load(PDF::CObject* pField, CString const* pName);
    PDF::CObject* Store(CDocument* pDocument) override { return Store(pDocument, nullptr); }
    // Writes the field, its child fields or its widgets, unlocks what it locked and
    // returns its dictionary (not counted).
    virtual PDF::CObject* Store(CDocument* pDocument, PDF::CObject* pParent);

    bool IsTerminal() const;
    // The dictionary is a widget as well ("Subtype" "Widget").
    bool IsWidget() const;
    CTextString const& GetName() const noexcept { return m_name; }
    CFormFieldArray* GetKids() const noexcept { return m_pKids; }
    // The dictionary's own "FT" name, "V" and "DV" (not inherited; no reference handed
    // over), or null.
    char const* GetFieldType() const;
    PDF::CObject* GetValue() const;
    PDF::CObject* GetDefaultValue() const;
    // Attaches a widget to a terminal field (a field that is its own widget is split into
    // a field and that widget first); false for a field with child fields.
    bool AddWidget(PDF::CObject* pWidget);

private:
    CTextString m_name;
    CFormFieldArray* m_pKids = nullptr;
};

class CFormFieldArray : public CSemanticObject {
public:
    CFormFieldArray() noexcept = default;
    ~CFormFieldArray() override;

    // Nothing to load from: false.
    bool Load(PDF::CObject* pObject) override;
    PDF::CObject* Store(CDocument* pDocument) override { return Store(pDocument, nullptr); }
    // A new array of the stored fields (each given pParent as "Parent" when set).
    virtual PDF::CObject* Store(CDocument* pDocument, PDF::CObject* pParent);
    // Registers the field under its name and its dictionary's number (one reference
    // taken); false, nothing changed, when the name is taken.
    bool Add(CFormFieldSplMrg* pField);
    CFormFieldSplMrg* FindFormField(CTextString const& name) const;
    // By the object number of the field's dictionary; null for none or number 0.
    CFormFieldSplMrg* FindFormField(CObjectPtr const& pObject) const;
    CFormFieldSplMrg* FindFormFieldByNumber(int nObjNumber) const;
    // The fields in the order they were added.
    int GetCount() const noexcept { return int(m_fields.size()); }
    CFormFieldSplMrg* GetAt(int i) const noexcept;
    // Releases the array object and forgets the fields.
    void Clear();
    // The suffix number from which a rename of the name searches: the suffixes below it
    // are known to be taken (names are never unregistered).
    int GetFreeSuffixHint(std::u16string const& name) const;
    void SetFreeSuffixHint(std::u16string const& name, int n);

private:
    std::vector<RUV::CObjectPtr<CFormFieldSplMrg>> m_fields;
    std::unordered_map<std::u16string, CFormFieldSplMrg*> m_byName;
    std::unordered_map<int, CFormFieldSplMrg*> m_byNumber;
    std::unordered_map<std::u16string, int> m_freeSuffixes;
};

// The output's parent tree: a number tree of structure parents whose keys are handed
// out in the order of Add. Streamed: only the open (rightmost) node of every level is
// kept, and a node is written out as soon as it is full or finalized.
class COutParentTree {
public:
    // A leaf holds 64 key/value pairs, an intermediate node 128 kids.
    static constexpr int c_nLeafPairs = 64;
    static constexpr int c_nNodeKids = 128;
    static constexpr int c_nMaxLevels = 20;

    COutParentTree(CDocument* pDocument, TObjStmCategory category) noexcept
        : m_pDocument(pDocument), m_category(category)
    {
    }
    virtual ~COutParentTree();
    COutParentTree(COutParentTree const&) = delete;
    // Takes the other's nodes and keys; the other is left empty (next key 0), so that a
    // tree can be built and handed out by value.
    COutParentTree(COutParentTree&& other) noexcept
        : m_pDocument(other.m_pDocument), m_category(other.m_category), m_nNextKey(other.m_nNextKey)
    {
        for (int i = 0; i < c_nMaxLevels; ++i) {
            m_levels[i] = static_cast<CObjectPtr&&>(other.m_levels[i]);
            m_firstKeys[i] = other.m_firstKeys[i];
            other.m_levels[i] = nullptr;
            other.m_firstKeys[i] = 0;
        }
        other.m_nNextKey = 0;
    }
    COutParentTree& operator=(COutParentTree const&) = delete;

    // Enters the value under the next key and returns that key; -1 (nothing entered)
    // when no node can be made or the keys are used up.
    int Add(CObject* pValue);
    // Continues a flat tree (a leaf with "Nums") as the open leaf: the next key follows
    // its "Limits" (1 when the upper limit is missing); a leaf without "Nums" (or none)
    // gets "Nums" [] and starts at the next key.
    void SetExistingParentTreeRoot(CObject* pRoot);
    int GetParentTreeNextKey() const noexcept { return m_nNextKey; }
    // Closes every open node and returns the root (no "Limits"; every other node has
    // them); empty when nothing was added or set.
    CObjectPtr Finalize();
    // Next key 0, all levels released.
    void Clear();

private:
    CObjectPtr NewNode(bool bLeaf);

    CDocument* m_pDocument;
    TObjStmCategory m_category;
    int m_nNextKey = 0;
    // levels[0] the open leaf, levels[i] the open node of height i, and the first key
    // below each.
    CObjectPtr m_levels[c_nMaxLevels];
    int m_firstKeys[c_nMaxLevels] = {};
};

// Copies the content items (marked-content identifiers, "MCR" and "OBJR" dictionaries)
// of structure elements for a copier. Constructing one makes it the copier's current
// content-item copier, destroying it restores the previous one.
class CContentItemCopier {
public:
    explicit CContentItemCopier(CSplMrgCopier* pCopier);
    virtual ~CContentItemCopier();
    CContentItemCopier(CContentItemCopier const&) = delete;
    CContentItemCopier& operator=(CContentItemCopier const&) = delete;

    // Told the input structure element whose kids are copied next; nothing here.
    virtual void SetStructElem(CObjectPtr const& pElement);
    // A kid: an integer through CopyMCID; an "MCR" or "OBJR" dictionary entry by entry
    // through CopyMCRKey or CopyOBJRKey (an indirect one into the output object made
    // for it, returned as it is when it existed); anything else empty.
    virtual CObjectPtr Copy(CObjectPtr const& pItem);
    // A new integer of the same value (identifiers are not renumbered).
    virtual CObjectPtr CopyMCID(int nMCID);
    // "Pg", "Stm" and "StmOwn" (of "OBJR": "Pg" and "Obj") become the output objects
    // already made for their targets, or empty when the target was not copied; other
    // keys are copied without context.
    virtual CObjectPtr CopyMCRKey(char const* szKey, CObjectPtr const& pValue);
    virtual CObjectPtr CopyOBJRKey(char const* szKey, CObjectPtr const& pValue);

protected:
    CObjectPtr CopyReference(CObjectPtr const& pValue) const;

    CSplMrgCopier* m_pCopier;
    CContentItemCopier* m_pPrevious;
    bool m_bInstalled;
};

// Releases the structure elements kept loaded under an output object (an element, or
// an array of them): each locked element is unlocked, written out and unloaded, then
// its "K" is followed. Iterative, and a locked element is released before its kids are
// visited, so a "K" that leads back up ends there. True.
bool UnlockStructElems(CObject* pElement);
// Ends the range's copy of an input structure element that carried "Pg": when its
// output object is locked, that object and the locked output objects of the elements
// below it (through the input's "K") are written out and unloaded, and their
// associations removed, so that a later range copies them afresh. Iterative, releasing
// before descending, like UnlockStructElems. True.
bool RemovePerRangeStructElems(CObject* pInputElement, CFile* pOutputFile, CFile* pInputFile);

// What the maker's private data merger adds to every copier and output. The global list
// calls its registered helpers in order; it is empty until a merger registers.
class ISplMrgMergerHelper {
public:
    virtual ~ISplMrgMergerHelper();
    virtual void AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput) = 0;
    virtual bool OnTeardownCopyPages(CSplMrgCopier* pCopier, int nFirst, int nLast) = 0;
    virtual void CloseOutputDocument(CSplMrgOutputDocument* pOutput) = 0;
};

class CSplMrgMergerHelpers : public ISplMrgMergerHelper {
public:
    CSplMrgMergerHelpers() noexcept = default;
    ~CSplMrgMergerHelpers() override;

    // Registers a helper (not owned; it must outlive every copier); null or twice: no.
    void Add(ISplMrgMergerHelper* pHelper);
    void Remove(ISplMrgMergerHelper* pHelper);
    int GetCount() const noexcept { return m_helpers.size(); }

    void AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput) override;
    bool OnTeardownCopyPages(CSplMrgCopier* pCopier, int nFirst, int nLast) override;
    void CloseOutputDocument(CSplMrgOutputDocument* pOutput) override;

private:
    RUV::CPtrArray<ISplMrgMergerHelper*> m_helpers;
};

extern CSplMrgMergerHelpers g_mergeHelpers;

// --- The maker's private data and its stamp merger ---------------------------------------
// The catalog's "PieceInfo" entry "Vorlex AG" holds "LastModified" and "Private"; the
// private dictionary holds the stamp registry "Stamps" (stamp name to {"X" form, "XObject"
// form, "M" date}) and the font registry "Fonts" (font name to font dictionary).
//
// The document's private dictionary, stamp and font registries; each is empty when it or a
// step above it is missing. The document is not changed.
void GetPrivate(CDocument* pDocument, CObjectPtr& pPrivate, CObjectPtr& pStamps, CObjectPtr& pFonts);
// The same for a file being written, creating what is missing: "PieceInfo" (direct), the
// "Vorlex AG" entry (indirect, category 9), "Private" (direct), and "Stamps" and "Fonts"
// (indirect, locked in memory until the owner unlocks and stores them). "LastModified" is
// set to the local time only together with a new "Stamps". All three are set afterwards,
// unless the file has no catalog or no object can be made (then they stay empty).
void CreatePrivate(CFile* pFile, CObjectPtr& pPrivate, CObjectPtr& pStamps, CObjectPtr& pFonts);

// Keeps the output's stamp and font registries true to what the copied pages use: equal
// stamps and fonts of several inputs are shared, a stamp name that stands for different
// appearances is dropped at close, and a font that differs from the output's font of the
// same name is registered under a new name ("name.R1", "name.R2", ...). The single instance
// has no state and is the helper registered in g_mergeHelpers.
class CSplMrgStampMerger : public ISplMrgMergerHelper {
public:
    constexpr CSplMrgStampMerger() noexcept = default;
    ~CSplMrgStampMerger() override;
    // Identifies the input's registered stamps and fonts with equal ones of the output.
    void AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput) override;
    // Registers in the output the stamps and fonts the finished range brought along. True.
    bool OnTeardownCopyPages(CSplMrgCopier* pCopier, int nFirst, int nLast) override;
    // Drops stamp entries without appearance and writes both registries.
    void CloseOutputDocument(CSplMrgOutputDocument* pOutput) override;

    static CSplMrgStampMerger g_instance;
    // Suffixes tried for a free font name.
    static constexpr int c_nMaxFontSuffix = 9999;
};

// --- Siblings and clean-up -------------------------------------------------------------
// The lock one input/output pair shares; either document pointer is cleared, under the
// critical section, by the side that ends the association.
class CSiblingLock : public RUV::CThreadSafeObject {
public:
    CSiblingLock(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput) noexcept
        : m_pInput(pInput), m_pOutput(pOutput)
    {
    }
    ~CSiblingLock() override;

    RUV::CCriticalSection m_section;
    CSplMrgInputDocument* m_pInput;
    CSplMrgOutputDocument* m_pOutput;
};

class CTask {
public:
    virtual ~CTask();
    virtual void Execute() = 0;
};

// What an output must undo when an input goes away: recorded while the input is alive;
// when it runs, the input and its file may be gone, so their addresses serve as keys only.
class CClanupInputFileTask : public CTask {
public:
    CClanupInputFileTask(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput);
    ~CClanupInputFileTask() override;
    void Execute() override;

    CSplMrgInputDocument* GetInputDocument() const noexcept { return m_pInput; }
    CSplMrgOutputDocument* GetOutputDocument() const noexcept { return m_pOutput; }
    RUV::CBuffer<int, false, 2> const& GetStructureKids() const noexcept { return m_structureKids; }
    RUV::CBuffer<int, false, 2> const& GetOutlineItems() const noexcept { return m_outlineItems; }

private:
    CSplMrgInputDocument* m_pInput;
    CSplMrgOutputDocument* m_pOutput;
    CFile* m_pInputFile;
    CFile* m_pOutputFile;
    RUV::CBuffer<int, false, 2> m_structureKids;
    RUV::CBuffer<int, false, 2> m_outlineItems;
};

// The output's first-in first-out queue of owned tasks; every push and pop is made under
// the queue's critical section, the tasks run outside it.
class CCleanupTasks {
public:
    CCleanupTasks() noexcept = default;
    // Deletes the tasks still queued without running them.
    ~CCleanupTasks();
    CCleanupTasks(CCleanupTasks const&) = delete;
    CCleanupTasks& operator=(CCleanupTasks const&) = delete;

    // Takes the task; false (and the task deleted) only when memory runs out.
    bool Push(CTask* pTask);
    // The oldest task, or null.
    CTask* Pop();
    // Runs every queued task in order and deletes it; a task queued meanwhile runs too.
    void Execute();
    // Deletes every queued task without running it.
    void Clear();
    unsigned long GetCount();

private:
    RUV::CCriticalSection m_section;
    RUV::CQueue<long> m_queue;
};

// --- Documents -------------------------------------------------------------------------
class CSplMrgDocument : public PDFDOC::CDocument {
public:
    explicit CSplMrgDocument(RUV::CErrorContextPlug* pPlug);
    ~CSplMrgDocument() override;

    // Fills the plain embedded files once: the embedded files associated with nothing
    // and used by no annotation. True.
    bool LoadPlainEmbeddedFiles();
    RUV::CIObjectArray const& GetPlainEmbeddedFiles() const noexcept { return m_plainEmbeddedFiles; }
    // Both load the plain list first. The file at the index, or empty outside 0 to
    // count - 1.
    int GetPlainEmbeddedFilesCount();
    RUV::CObjectPtr<CEmbeddedFile> GetPlainEmbeddedFile(int nIndex);
    // Stores the file (a document-level associated file also joins the catalog's "AF")
    // and enters it into the "EmbeddedFiles" name tree under its file name, made unique
    // with " (n)"; a plain file also joins the plain list. False when the file could not
    // be stored or no free name was found.
    bool AddEmbeddedOrAssociatedFile(RUV::CObjectPtr<CEmbeddedFile> const& pFile);

protected:
    bool m_bPlainEmbeddedFilesLoaded = false;
    RUV::CIObjectArray m_plainEmbeddedFiles;
};

class CSplMrgInputDocument : public CSplMrgDocument {
public:
    // The document opens a portfolio as itself (its cover and its embedded files).
    explicit CSplMrgInputDocument(RUV::CErrorContextPlug* pPlug);
    // Ends its associations (queuing clean-up on the outputs still there).
    ~CSplMrgInputDocument() override;

    // Opens the stream (with a second stream merged in, when given) with the password;
    // with bDuplicate the file reads through a duplicate of the stream. Without
    // bAllowXFA a document with unrendered XFA is refused (0x80410117) and closed. An
    // opened document is repaired: a default configuration with "BaseState" OFF becomes
    // an "OFF" list, and the first GTS_PDFA1 or GTS_PDFX intent with a valid Gray, RGB or
    // CMYK profile is chosen as its output intent ("N" fixed).
    bool Open(TByteStream* pStream, TByteStream* pSecondStream, CTextString const& password, bool bDuplicate,
              bool bAllowXFA);
    // When open: ends its associations, empties the digests, releases the output intent,
    // finishes and closes the document. True when it was not open.
    bool Close() override;
    // Ends every association: queues a clean-up task on each output still there.
    void RemoveSiblingData();

    CInputDigests& GetInputDigests() noexcept { return m_digests; }
    // The chosen output-intent dictionary, or empty.
    CObjectPtr const& GetOutputIntent() const noexcept { return m_pOutputIntent; }
    int GetSiblingCount() const noexcept { return m_siblings.GetCount(); }

private:
    friend class CSplMrgCopier;
    void RepairOptionalContent();
    void ChooseOutputIntent();
    // The pair's lock in this map (no reference added), or null.
    CSiblingLock* FindSibling(CSplMrgOutputDocument* pOutput) const;

    // Key: the output document's address; value: a counted reference to the pair's lock.
    RUV::CBasicMap m_siblings;
    CInputDigests m_digests;
    CObjectPtr m_pOutputIntent;
};

class CSplMrgOutputDocument : public CSplMrgDocument {
public:
    // A new output: compliance 0 (none chosen yet).
    explicit CSplMrgOutputDocument(RUV::CErrorContextPlug* pPlug);
    // Ends its associations and deletes queued clean-up tasks without running them.
    ~CSplMrgOutputDocument() override;

    // When open, in order: empties the digests, closes the destination manager, runs the
    // clean-up tasks, lets the merge helpers close, releases the output intent, writes
    // named destinations, outlines, the form, the structure tree and "MarkInfo", adjusts
    // a portfolio's "Collection", ends its associations and closes the file (its result).
    // True when it was not open.
    bool Close() override;
    // --- Outline items and the open action by page coordinates -------------------------
    // A destination to output page nPage (from 1) of the fit type (0 XYZ, 1 Fit, 2 FitH,
    // 3 FitV, 4 FitR, 5 FitB, 6 FitBH, 7 FitBV), the coordinates given on the page as
    // displayed (origin at the lower left of its rotated crop box); empty when there is
    // no such page or type.
    CObjectPtr MakeDestination(int nPage, double dLeft, double dBottom, double dRight, double dTop, double dZoom,
                               int iFitType);
    // The catalog's "OpenAction" becomes that destination; false, nothing changed, when
    // there is none.
    bool SetOpenAction(int nPage, double dLeft, double dBottom, double dRight, double dTop, double dZoom,
                       int iFitType);
    // Appends an outline item as the last child of the node reached from the root by
    // nLevel steps to the last child; 0x80300052 for a bad text, level or destination.
    bool AddOutlineItem(unsigned short const* szTitle, int nPage, double dLeft, double dBottom, double dRight,
                        double dTop, double dZoom, int iFitType, int nLevel, bool bOpen);
    // The node reached by nLevel steps to the last child from the outline root, or null.
    COutline* GetOutlineLevel(int nLevel);

    // The shared stream "q\n" (no filter, category 9), made and written on first use.
    CObjectPtr CreateSaveOp();
    // Ends every association of the output and forgets all input files of its file.
    void RemoveSiblingData();
    // Queues a clean-up task for the input.
    void ScheduleInputDocumentCleanup(CSplMrgInputDocument* pInput);
    // Sets the intent through the document (ICC version and DOC::CCMS::TColorSpace of its
    // profile) and keeps it on success; the document's result.
    bool SetOutputIntent(CObjectPtr const& pIntent, unsigned nICCVersion, int iColorSpace);
    using PDF::CDocument::SetOutputIntent;
    // Sets one viewer preference from text, or removes it for a null value: "PageMode"
    // and "PageLayout" are catalog names; the Boolean keys take "true", "TRUE" or "1" as
    // true, "NumCopies" an integer, "PrintPageRange" integers separated by ',' or ';',
    // any other key a name. True.
    bool SetViewerPreference(char const* szKey, char const* szValue);
    // The output intent made from an ICC profile, once: a second call logs "OutputIntent
    // set already." and fails; false also when the document makes no intent of it.
    bool SetOutputIntent(TByteStream* pProfile);
    // The same from a profile file (a file that cannot be read fails in the stream form).
    bool SetOutputIntent(char const* szPath);
    // Registers a Separation space under its colourant name (element 1 when it is a name,
    // else the empty name); a later space of the same name replaces the earlier. True.
    bool AddColorant(PDF::CObject* pSeparation);
    // The space registered under the name, or empty.
    CObjectPtr GetColorant(char const* szName) const;

    CDestinationManger& GetDestinationManager() noexcept { return m_destinations; }
    RUV::CValueKeyObjectMap<int, PDF::CObject>& GetObjectCache() noexcept { return m_objectCache; }
    COutputDestsTree& GetNamedDestinations() noexcept { return m_namedDestinations; }
    CObjectPtr const& GetFormDictionary() const noexcept { return m_pForm; }
    CObjectPtr const& GetDefaultResources() const noexcept { return m_pDefaultResources; }
    void SetDefaultResources(CObjectPtr const& pResources) { m_pDefaultResources = pResources; }
    RUV::CObjectPtr<CFormFieldArray> const& GetFormFieldArray() const noexcept { return m_pFormFields; }
    CObjectPtr const& GetOutputIntent() const noexcept { return m_pOutputIntent; }
    void SetOutputIntentObject(CObjectPtr const& pIntent) { m_pOutputIntent = pIntent; }
    CObjectPtr const& GetColorantDictionary() const noexcept { return m_pColorantDictionary; }
    COutputDigests& GetOutputDigests() noexcept { return m_digests; }
    bool IsStructureMarked() const noexcept { return m_bMarked; }
    void SetStructureMarked(bool bMarked) noexcept { m_bMarked = bMarked; }
    CObjectPtr const& GetOutputStructTreeRoot() const noexcept { return m_pStructTreeRoot; }
    void SetOutputStructTreeRoot(CObjectPtr const& pRoot) { m_pStructTreeRoot = pRoot; }
    COutParentTree& GetParentTree() noexcept { return m_parentTree; }
    CObjectPtr const& GetStructureKids() const noexcept { return m_pStructureKids; }
    // A structure element copied into the output and kept locked: one that is still
    // locked at close (unreachable from the root) is released then.
    void AddStructElem(int nObjNumber) { m_structElems.push_back(nObjNumber); }
    CCleanupTasks& GetCleanupTasks() noexcept { return m_cleanupTasks; }
    int GetSiblingCount() const noexcept { return m_siblings.GetCount(); }
    // The second, differently coloured copies of shared images: output object number
    // to the copy.
    RUV::CValueKeyObjectMap<int, PDF::CObject>& GetSecondCopies() noexcept { return m_secondCopies; }

private:
    friend class CSplMrgCopier;
    friend class CClanupInputFileTask;
    CSiblingLock* FindSibling(CSplMrgInputDocument* pInput) const;
    // Removes the input's entry and releases its reference (the clean-up's last step).
    void DropSibling(CSplMrgInputDocument const* pInput);
    void WriteForm();
    void WriteStructure();
    void AdjustCollection();

    CDestinationManger m_destinations;
    RUV::CValueKeyObjectMap<int, PDF::CObject> m_objectCache;
    COutputDestsTree m_namedDestinations;
    CObjectPtr m_pForm;
    CObjectPtr m_pDefaultResources;
    RUV::CObjectPtr<CFormFieldArray> m_pFormFields;
    CObjectPtr m_pOutputIntent;
    CObjectPtr m_pColorantDictionary;
    COutputDigests m_digests;
    CObjectPtr m_pSaveOp;
    bool m_bMarked = false;
    CObjectPtr m_pStructTreeRoot;
    COutParentTree m_parentTree;
    CObjectPtr m_pStructureKids;
    std::vector<int> m_structElems;
    // Key: the input document's address; value: a counted reference to the pair's lock.
    RUV::CBasicMap m_siblings;
    CCleanupTasks m_cleanupTasks;
    RUV::CValueKeyObjectMap<int, PDF::CObject> m_secondCopies;
};

// --- The copier ------------------------------------------------------------------------
class CSplMrgCopier : public CDocumentCopierT<CObjectCopier>, public RUV::CBasicErrorContext {
public:
    // The option bits (TPdfCopyOption) are normalised: a flatten bit clears its copy bit.
    // Errors go to the copier's own context, whose parent is the output's file.
    CSplMrgCopier(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput, int nOptions);
    ~CSplMrgCopier() override;
    CSplMrgCopier(CSplMrgCopier const&) = delete;
    CSplMrgCopier& operator=(CSplMrgCopier const&) = delete;

    // --- Object hooks: each follows the current copy context ----------------------------
    CObjectPtr OnDictionaryObject(CObjectPtr const& pObject) override;
    CObjectPtr OnArrayObject(CObjectPtr const& pObject) override;
    CObjectPtr OnIndirectObject(CObjectPtr const& pObject) override;

    // --- The document copier's operations ---------------------------------------------
    // Pages first to last (numbered from 1; a last page below 1 means the end) appended
    // to the output's page tree: set-up, OnDoCopyPage per page, teardown, insertion.
    bool CopyPages(int nFirst, int nLast) override;
    // Pages are copied through OnDoCopyPage: false.
    bool OnCopyPage(int nPage) override;
    // The input catalog's entries copied under g_aCatalog into the output's catalog (its
    // page tree stays); true.
    bool OnCopyCatalog() override;

    // --- Added operations, in slot order ----------------------------------------------
    // Copies one page; the output page (not in the page tree yet), or empty on failure.
    virtual CObjectPtr OnDoCopyPage(int nPage);
    // Gives the output the input's output intent unless it has one already (false then).
    virtual bool OnCopyOutputIntent();
    // The viewer-related catalog entries of the input (viewer preferences, page layout
    // and mode, open action, collection, page-piece data, the name and list mode of the
    // default optional-content configuration) into the output's catalog. True.
    virtual bool OnCopyViewerProperties();
    // One node of the input's "EmbeddedFiles" name tree and the nodes below it: each
    // named file spec already copied (or, with bCopy, copied now) joins the
    // output's tree. Each node is walked once and no deeper than a name tree may be.
    // True.
    virtual bool OnCopyEmbeddedFiles(CObject* pNode, bool bCopy);
    // The output colour space of a colour-space value: device colours re-mapped while
    // colours are adjusted, Indexed, Pattern, Separation, DeviceN and ICCBased arrays
    // rebuilt around their converted base or alternate spaces (PDF/A: one Separation per
    // colourant name), anything else copied without context.
    virtual CObjectPtr OnColorSpace(CObjectPtr const& pColorSpace);
    // The input parent-tree entry of the key (for the owner: a page, annotation or
    // XObject) copied with its elements and their content items on the owner, entered
    // in the output's parent tree; the new key, or empty when the entry is missing or
    // malformed.
    virtual CObjectPtr OnCopyStructParent(int nKey, CObjectPtr const& pOwner);
    // "Page No." with the page being copied, "Input File" with the input's file name.
    void OnAddContextInfo(RUV::CContextError* pError) override;

    // --- Binding ----------------------------------------------------------------------
    // Binds the copier to the pair once: runs the output's clean-up tasks, shares (or
    // makes) the pair's sibling lock, registers the input file with the output file once
    // per pair and remembers its number.
    void Init(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput);
    void Init() { Init(m_pSplMrgInput, m_pSplMrgOutput); }
    // Registers the input file with the output file and tells the merge helpers.
    void AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput);

    // --- Traversal under a context ----------------------------------------------------
    // Copies the object under the context with the store-on-completion flag, both
    // restored afterwards (also when an exception passes).
    CObjectPtr Traverse(CObjectPtr const& pObject, CContext const* pContext, bool bStore);
    // The child context of the key, or null.
    static CContext const* GetNextContext(CContext const* pContext, char const* szKey);
    static CContext const* GetPageContext() noexcept { return g_aPage; }
    static CContext const* GetAnnotationContext() noexcept { return g_aAnnot; }
    static CContext const* GetGoToActionContext() noexcept { return g_aGoToAction; }
    static CContext const* GetResourcesContext() noexcept { return g_aResources; }
    static CContext const* GetSingleOutlineItemContext() noexcept { return g_aSingleOutlineItem; }

    // --- Compliance and page ranges ---------------------------------------------------
    // Merges the input's claimed compliance into the output (a level a input counts as
    // b/u when nMask has 0x10 and no structure is copied); 0x83410546 when incompatible.
    bool OnCopyFileversion(int nMask);
    // Prepares a range (bPreparePages: register the pages with the destination manager).
    bool OnSetupCopyPages(int nFirst, int nLast, bool bPreparePages);
    // Finishes a range: merges the outline items of the range (with outline items
    // copied), forgets the range's associations, sorts the output digests, lets the merge
    // helpers finish. True.
    bool OnTeardownCopyPages(int nFirst, int nLast);

    // --- Outlines ---------------------------------------------------------------------
    // The input's outline items that lead to pages first to last (those with an output
    // copy) merged below the output node: missing ancestors become parent
    // entries, an item copied again is added once more with a numbered title. The walk
    // is iterative, at most c_nMaxOutlineDepth levels deep, and cut where a loop closes.
    // True.
    virtual bool OnCopyOutlines(COutline* pRoot, int nFirst, int nLast);
    // Copies one item (and its missing ancestors) below the output root. True.
    virtual bool OnCopyOutlineItem(std::vector<CObjectPtr>& inputStack, std::vector<COutlineItem*>& outputStack,
                                   int nDepth, CObjectPtr const& pItem, COutline* pRoot);
    // The outline items of the input that lead to pages first to last, copied in an
    // earlier range, merged below the output node of the level (nLevel steps to the last
    // child from the root). 0x80300052 for a bad level, first or last page or range.
    bool CopyOutlines(int nFirst, int nLast, int nLevel);
    static constexpr int c_nInitialOutlineDepth = 100;
    static constexpr int c_nMaxOutlineDepth = 800;

    // --- Document-level copies --------------------------------------------------------
    // Metadata and catalog as the document copier copies them, after Init (the binding
    // of this copier, never the document copier's own).
    bool CopyDocumentMetadata();
    bool CopyCatalog();
    // The output intent, after the compliance check.
    bool CopyOutputIntent();
    bool CopyViewerProperties();
    // The catalog's associated files, appended to the output's, and the embedded files
    // of the name tree (with bCopy false only those that copied pages brought along).
    bool CopyEmbeddedFiles(bool bCopy);
    // Appends the input's optional-content properties to the output's; a label (the text
    // given, else the title, else the file name, else empty) heads the input's order
    // when szLabel is given or bLabel is set.
    bool CopyOC(unsigned short const* szLabel, bool bLabel);
    // An Info dictionary (no context) and a colour space (colour-space context) copied
    // when both documents are open; empty otherwise.
    CObjectPtr CopyInfo(CObjectPtr const& pInfo);
    CObjectPtr CopyColorSpace(CObjectPtr const& pColorSpace);

    // --- Hooks of the document-level mergers (safe defaults) --------------------------
    // Prepares a widget of the range for the form-field copy: remembers its page and makes
    // its top-level field reachable from the input's "Fields" (a "Parent" loop is cut
    // there). True.
    virtual bool OnSetupWidgetAnnot(CObject* pWidget, int nPage);
    // Decides whether device colours of this input are re-mapped: when the output has an
    // output intent or claims PDF/A, and the input's output-intent profile differs from
    // the output's. Then the input-intent colour space ["ICCBased" copy of the input's
    // profile] (also the blending colour space) and its device family are set, and "OPM"
    // is dropped for a CMYK profile. False, with "Error: invalid output intent.", for a
    // profile of a component count other than 1, 3 or 4.
    virtual bool OnPrepareColorSpaceAdjustments();
    // With named destinations kept: the named destinations of the input (its "Dests"
    // dictionary and its "Names" "Dests" tree) whose pages are in the range being set up
    // go into the output's tree. True.
    virtual bool OnCopyNamedDestinations(int nFirst, int nLast);
    // One node of the input's destination name tree and what is below it; each node is
    // visited once (locked while the walk runs) and no deeper than c_nMaxTreeDepth.
    virtual bool OnCopyDestsNameTree(int nFirst, int nLast, CObjectPtr const& pNode);
    // One named destination (a string key, an array value) whose page is in the range.
    virtual bool OnDestsName(int nFirst, int nLast, CObjectPtr const& pValue, CObjectPtr const& pKey);
    // The fields of the range's widgets into the output's field tree (merged with
    // same-named ones, or renamed with option 0x1000), then the AcroForm entries
    // ("NeedAppearances", "CO", "DR", "DA", "Q"). True.
    virtual bool OnCopyFormFields(int nFirst, int nLast);
    // The input field tree below stack[nDepth] (stack[0] the input AcroForm), walked
    // without recursion, each node once; true when anything was copied.
    virtual bool OnTraverseFormFieldTree(int nFirst, int nLast, std::vector<CObjectPtr>& stack,
                                         CObject* pOutputAcroForm, int nDepth);
    // The widget stack[nDepth] with its field: placed below its ancestors' output
    // fields, merged or renamed when its name is taken.
    virtual bool OnCopyFormFieldWidget(std::vector<CObjectPtr>& stack, CObject* pOutputAcroForm, int nDepth);
    // The field stack[nField] and its widget stack[nWidget] under the name in the parent
    // array: a new field, a widget added to the same-named field, or false (refused).
    virtual bool OnDoCopyFormFieldWidget(std::vector<CObjectPtr>& stack, int nWidget, int nField,
                                         CTextString const& name, CFormFieldArray* pParent, CObject* pOutputAcroForm);
    // The page the set-up found the input widget on, or 0.
    int GetWidgetPage(CObjectPtr const& pWidget) const;
    // A copied widget made a widget, given the input AcroForm's "DA" and "Q" when it
    // relied on them and the output's differ.
    void FixUpWidget(CObjectPtr const& pOutWidget, CObjectPtr const& pInWidget, CObjectPtr const& pInputAcroForm,
                     CObjectPtr const& pOutputAcroForm);
    // The input's optional-content properties into the output: copied when the output
    // has none, true at once when the input's groups were copied before, and otherwise
    // the input's groups identified with the output's when both default configurations
    // have the same "Order" tree and "OFF" list. False (CopyOC appends them) otherwise.
    virtual bool OnMergeOCProperties();
    // Whether two "Order" nodes (input, output) have the same structure: groups of equal
    // "Name", arrays of equal size with equal leading labels and equal elements. The
    // matched groups are appended pairwise, depth first. Trees nested deeper than
    // c_nMaxOrderDepth, or with more than c_nMaxOrderNodes nodes (also those that lead
    // back into themselves), compare unequal.
    bool CompareOCGOrder(CObjectPtr const& pInput, CObjectPtr const& pOutput, RUV::CObjectArray<PDF::CObject*>& inputPairs,
                         RUV::CObjectArray<PDF::CObject*>& outputPairs);
    static constexpr int c_nMaxOrderDepth = 256;
    static constexpr int c_nMaxOrderNodes = 1 << 20;
    // Once per range with logical structure: the output's structure tree root (made by
    // the first input that has one, its parent tree continued by the output's), the
    // input root's "RoleMap" and other entries merged (the output's win), "MarkInfo"
    // "Marked" noted, the catalog's "Lang" taken when the output has none. True.
    virtual bool OnCopyLogicalStructure();
    // The copy of a widget attached to an output field, completed with its widget
    // entries (its "StructParent" through OnCopyStructParent); empty, with "Skip invalid
    // form field widget.", when the widget has no attached copy.
    virtual CObjectPtr OnFinalizeWidget(CObjectPtr const& pWidget);
    // Merges an input resource dictionary into an output one by category: what the output
    // lacks is copied; of two different resources under one name an embedded font
    // replaces a font without a program and a device-independent colour space a device
    // one, otherwise the output's stays ("Unable to choose resource."); procedure sets
    // are united. True.
    virtual bool MergeResources(CObjectPtr const& pInputResources, CObjectPtr const& pOutputResources);
    // Draws the annotations of the input page that the flatten bits select into the
    // output page's content: the old content runs inside the output's save stream ("q")
    // and a new stream "Q" then "q <placement> cm /Xn Do Q" per drawn form. True.
    virtual bool OnFlattenAnnotations(CObjectPtr const& pInputPage, CObjectPtr const& pOutputPage);
    // The form XObject (written to the output) into which the annotation at the index of
    // the page's "Annots" is flattened, with the matrix the page content must draw it with
    // in placement; empty when the annotation is not to be flattened (invisible on screen,
    // a pop-up, its flatten bit not set) or paints nothing. An appearance is made when
    // there is none, or for variable text under "NeedAppearances"; when that fails
    // 0x8a140008 is reported and the annotation is drawn only if a stream resulted.
    CObjectPtr FlattenAnnotation(CPage page, int nIndex, CTransformMatrix& placement);
    // Inserts the copy of inputKids[nIndex] into the output kids so that they keep the
    // input's order: after the nearest earlier sibling or before the nearest later one
    // that has its counterpart there, searched from nPosition (the previous insertion
    // for the same parent, -1 at first), else at the end. False when the input kid is
    // missing.
    bool InsertStructureElementKid(CObjectPtr const& pInputParent, int nIndex, int& nPosition,
                                   CObjectPtr const& pOutputElement, CObjectPtr const& pInputKids,
                                   CObjectPtr const& pOutputKids);
    // The kids of the input element that lie on the owner (the input page, annotation or
    // XObject being copied) copied into the output element, in the input's order. True.
    bool CopyContentItems(CObjectPtr const& pOwner, CObjectPtr const& pOutputElement,
                          CObjectPtr const& pInputElement);
    // The fully qualified name of a field, or an empty string.
    static CTextString GetQualifiedFieldName(CObjectPtr const& pField);

    // --- State ------------------------------------------------------------------------
    CSplMrgInputDocument* GetSplMrgInput() const noexcept { return m_pSplMrgInput; }
    CSplMrgOutputDocument* GetSplMrgOutput() const noexcept { return m_pSplMrgOutput; }
    uint32_t GetOptions() const noexcept { return m_nOptions; }
    int GetInputFileNo() const noexcept { return m_nInputFileNo; }
    CContext const* GetContext() const noexcept { return m_pContext; }
    void SetContext(CContext const* pContext) noexcept { m_pContext = pContext; }
    int GetPageNumber() const noexcept { return m_nPageNo; }
    void SetPageNumber(int nPage) noexcept { m_nPageNo = nPage; }
    CObjectPtr const& GetOwner() const noexcept { return m_pOwner; }
    void SetOwner(CObjectPtr const& pOwner) { m_pOwner = pOwner; }
    CObjectPtr const& GetInputPage() const noexcept { return m_pInputPage; }
    CObjectPtr const& GetBlendingColorSpace() const noexcept { return m_pBlendingColorSpace; }
    bool GetStoreAnnotations() const noexcept { return m_bStoreAnnotations; }
    void SetStoreAnnotations(bool bStore) noexcept { m_bStoreAnnotations = bStore; }
    CObjectComparer& GetComparer() noexcept { return m_comparer; }
    CContentItemCopier* GetContentItemCopier() const noexcept { return m_pContentItemCopier; }
    RUV::CBuffer<int> const& GetRunObjects() const noexcept { return m_runObjects; }
    // An input object whose association ends with the range.
    void AddRunObject(int nObjNumber) { m_runObjects.push_back(nObjNumber); }
    bool IsBound() const noexcept { return m_bBound; }
    bool GetColorAdjustment() const noexcept { return m_bColorAdjustment; }
    bool GetDropOverprintMode() const noexcept { return m_bDropOverprintMode; }
    // DOC::CColorSpace::TType of the input intent's device family, or -1.
    int GetInputIntentDeviceSpace() const noexcept { return m_iInputIntentDeviceSpace; }
    // Colour spaces nested deeper than this (through bases and alternates) are cut.
    static constexpr int c_nMaxColorSpaceDepth = 32;

protected:
    friend class CContentItemCopier;
    RUV::IErrorContext* GetCopierErrorContext() noexcept { return this; }
    // The object-stream category for a new output object copied from the input object.
    TObjStmCategory OutputCategory(CObjectPtr const& pInput) const;
    // Fills a new output object (or a second copy) from the input object under the current
    // context, and writes it out at once where the context allows.
    void FillOutputObject(CObjectPtr const& pInput, CObjectPtr const& pOutput);
    // A copy postponed because the walk was too deep: made now under the context it was
    // met in.
    void OnDeferred(CObjectPtr const& pSource, CObjectPtr const& pOutput) override;
    // The context of an XObject, from its "Subtype" or its entries.
    CContext const* RefineXObjectContext(CObjectPtr const& pObject) const;
    // The parent context of a dictionary's entries.
    CContext const* RefineDictionaryContext(CObjectPtr const& pObject) const;
    // Whether the parent context leaves the entry out.
    bool IsLeftOut(CContext const* pParent, char const* szKey, CObjectPtr const& pDictionary) const;
    // The output object already made for the structure element, or empty.
    CObjectPtr CopiedStructElem(CObjectPtr const& pElement) const;
    // Post-step of a copied structure element (the input element pOwner, its output
    // dictionary pResult): "P" set to the copied parent and the element placed among
    // its parent's output kids; kids that waited for this element (its copy was
    // postponed or under way) are placed now.
    void LinkStructElem(CObjectPtr const& pOwner, CObjectPtr const& pResult);
    // The index of the kid in the input parent's kids (by identity), or -1.
    int StructKidIndex(CObjectPtr const& pInputParent, CObjectPtr const& pInputKids, CObjectPtr const& pKid);
    // Ends the range's per-range structure elements (those that carried "Pg").
    void EndRangeStructElems();
    CObjectPtr CopyAnnots(CObjectPtr const& pArray);
    // The annotation of the page for the element at the index of its "Annots" array.
    CAnnotation* FindFlattenAnnot(CPage const& page, CObjectPtr const& pAnnots, int nIndex,
                                  CObjectPtr const& pElement);
    // Page-piece data of the input catalog into the output catalog: taken whole by an
    // output without any, else entry by entry (the maker's own entry excepted).
    void MergePieceInfo(CObjectPtr const& pInputPieceInfo, CObjectPtr const& pOutputCatalog);
    CObjectPtr CopyFieldNames(CObjectPtr const& pValue);
    void ReportCopierError(unsigned nCode);
    // The error with the property "argument" naming the bad argument.
    void ReportCopierError(unsigned nCode, char const* szArgument);
    // The pages of the range being set up or torn down, by their input object numbers:
    // while they are set, a page belongs to the range when it is one of them and has an
    // output copy; otherwise when its output copy is locked.
    void SetRangePages(int nFirst, int nLast);
    void ClearRangePages() noexcept;
    // Whether the input page belongs to the range; its output copy in pOut.
    bool IsRangePage(CObjectPtr const& pInputPage, CObjectPtr* pOut = nullptr);
    // Post-steps of the dictionary hook while colours are adjusted: a copied resource
    // dictionary gets a "ColorSpace" dictionary, and a copied one gets the default
    // colour space of the input intent's device family and DefaultGray.
    void AddDefaultColorSpaces(CContext const* pParent, CObjectPtr const& pCopy);
    // The output's gray colour space that suits its output intent, or empty.
    CObjectPtr AptGrayColorSpace();
    // A colour-space array rebuilt as a new output object (Indexed, Pattern, Separation,
    // DeviceN, ICCBased), associated with the input object before its elements are copied.
    CObjectPtr RebuildColorSpace(CObjectPtr const& pColorSpace, char const* szFamily);
    bool CompareOCGOrder(CObjectPtr const& pInput, CObjectPtr const& pOutput, RUV::CObjectArray<PDF::CObject*>& inputPairs,
                         RUV::CObjectArray<PDF::CObject*>& outputPairs, int nDepth);

    CSplMrgInputDocument* m_pSplMrgInput;
    CSplMrgOutputDocument* m_pSplMrgOutput;
    int m_nInputFileNo = 0;
    CContext const* m_pContext = nullptr;
    // Input objects whose association ends with the range.
    RUV::CBuffer<int> m_runObjects;
    // Copied structure elements that carried "Pg".
    RUV::CBuffer<int> m_structElemPages;
    // Kids whose output parent had no "K" yet when they were linked, by that parent.
    struct SPendingKid {
        CObjectPtr pInputParent;
        int nIndex;
        CObjectPtr pOutputKid;
        CObjectPtr pInputKids;
    };
    std::unordered_map<int, std::vector<SPendingKid>> m_pendingKids;
    // Input parent object number to (kid object number to index) of its "K".
    std::unordered_map<int, std::unordered_map<int, int>> m_kidIndexes;
    CObjectComparer m_comparer;
    int m_nPageNo = 0;
    bool m_bColorAdjustment = false;
    bool m_bDropOverprintMode = false;
    CObjectPtr m_pBlendingColorSpace;
    int m_iInputIntentDeviceSpace = -1;
    // Nesting of OnColorSpace calls (bases and alternates).
    int m_nColorSpaceDepth = 0;
    // Nodes met by the current CompareOCGOrder.
    int m_nOrderNodes = 0;
    // Form fields: the page of each widget of the ranges set up (by input object number),
    // the output fields that stand for input ancestors renamed because a terminal field
    // had their name (input number to output number), the object numbers listed in
    // the input's "Fields" (built on first use; direct ones by address), and the fields
    // whose "Parent" chain the set-up has followed already (by number).
    std::unordered_map<int, int> m_widgetPages;
    std::unordered_map<int, int> m_renamedAncestors;
    std::unordered_set<uint64_t> m_topFields;
    std::unordered_set<int> m_setUpFields;
    CObjectPtr m_pTopFieldsArray;
    CObjectPtr m_pOwner;
    CObjectPtr m_pInputPage;
    std::unique_ptr<CContentItemCopier> m_pOwnContentItemCopier;
    CContentItemCopier* m_pContentItemCopier = nullptr;
    bool m_bStoreAnnotations = true;
    uint32_t m_nOptions;
    // An "Annots" array was refused for conformance (0x83410612): the page is abandoned.
    bool m_bAnnotsRefused = false;
    std::unordered_set<int> m_rangePages;
    bool m_bRangePages = false;
    // Contexts of the output objects whose copy was postponed.
    std::unordered_map<CObject const*, CContext const*> m_deferredContexts;
    // The embedded-files walk under way: its depth, and the nodes met, kept locked (and
    // so loaded) until it ends.
    struct SNameTreeWalk {
        int nDepth = 0;
        std::vector<CObjectPtr> locked;
        std::unordered_set<int> visited;
    };
    std::unique_ptr<SNameTreeWalk> m_pEmbeddedFilesWalk;
    // The "Annots" array whose annotations are indexed below (the page's annotations by
    // their dictionaries, for arrays with entries that are no annotation).
    CObjectPtr m_pFlattenAnnots;
    std::unordered_map<CObject const*, int> m_flattenAnnotSlots;
};

} // namespace PDF
