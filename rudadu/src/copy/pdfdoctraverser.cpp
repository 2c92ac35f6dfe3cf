// The typed document walk: trailer, catalog, page tree, pages with their content and
// annotations, outlines, actions, destinations, fonts, images, forms, patterns, shadings.
#include <rudadu/copy/pdfdoctraverser.h>

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>

#include <duzuru/core/ruvcompoundstream.h>
#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvlog.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace PDF {

namespace {

// ReportKeys sends the inconsistent-keys code with two key names, ReportKey the missing-key code
// with one, and ReportLink the value code with a found and an expected reference. The three
// destination codes go out through ReportCode with no parameters.
constexpr TPDFErrorCode c_errValueNotAllowed = 0x80410607u;
constexpr TPDFErrorCode c_errInconsistentKeys = 0x0041860Cu;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604u;
constexpr TPDFErrorCode c_errDestinationPage = 0x8341060Fu;
constexpr TPDFErrorCode c_errDestinationType = 0x83410610u;
constexpr TPDFErrorCode c_errDestinationOperands = 0x83410611u;

// Asks the base library about the address instead of comparing with null. The walk calls IsArray,
// GetEntry and the like on entries it has not tested, and uses this where an absent entry must be
// told from one that is there.
bool Present(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

// The same object: the same indirect object of one file, or the same object in memory;
// two absent objects are the same too.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    bool const bA = Present(a);
    bool const bB = Present(b);
    if (!bA || !bB)
        return bA == bB;
    if (a.get() == b.get())
        return true;
    // A number above 0 is demanded because objects without one would otherwise all match each
    // other. Two separately loaded copies of object 12 0 in one file count as the same; two
    // different objects numbered 0 do not.
    int const nA = a->GetObjNumber();
    return nA > 0 && nA == b->GetObjNumber() && a->GetGenNumber() == b->GetGenNumber() &&
           a->GetFile() == b->GetFile();
}

// "n g R" of the object, "0 0 R" for an absent one.
void ReferenceText(CObjectPtr const& p, char (&sz)[24])
{
    // The buffer of 24 just holds the longest reference with non-negative numbers: "2147483647
    // 2147483647 R" is 23 characters plus the terminator. snprintf cuts off anything longer
    // instead of writing past the end.
    int const nNumber = Present(p) ? p->GetObjNumber() : 0;
    int const nGeneration = Present(p) ? p->GetGenNumber() : 0;
    std::snprintf(sz, sizeof sz, "%d %d R", nNumber, nGeneration);
}

int ObjNo(CObjectPtr const& p)
{
    return Present(p) ? p->GetObjNumber() : 0;
}

// Logs to the base library's logger, as the error contexts there do.
void LogBaseInfo(fmt::string_view format, fmt::format_args args)
{
    // The level is asked first, so nothing is formatted when it is switched off. File, line and
    // function in the log are those of this helper, not of its caller.
    if (RUV::Logging::ShouldLog("duzuru", RUV::Logging::info))
        RUV::Logging::LogV("duzuru", RUV::Logging::info, __FILE__, __LINE__, __func__, format, args);
}

// One step into an object that must not be entered again while it is (or, with bKeep,
// once it has been) walked, and not deeper than a bound. A refused step is logged.
class CStep {
public:
    // Both checks come before any change, so a refused step leaves the set and the counter as they
    // were. The set and the counter belong to the caller and must outlive the step; of the object
    // only the address is stored.
    CStep(std::unordered_set<CObject const*>& entered, int& nDepth, int nMaxDepth, CObjectPtr const& pObject,
          char const* szKind, bool bKeep)
        : m_entered(entered), m_nDepth(nDepth), m_pObject(pObject.get()), m_bKeep(bKeep)
    {
        if (m_entered.count(m_pObject)) {
            RUV_LOG_INFO("Skipped cycle: {} obj {:d} met again", szKind, ObjNo(pObject));
            return;
        }
        if (m_nDepth >= nMaxDepth) {
            RUV_LOG_INFO("Skipped {} obj {:d}: nested deeper than {:d} levels", szKind, ObjNo(pObject), nMaxDepth);
            return;
        }
        // From here on a nested step into the same object is refused. For an image whose SMask is
        // the image itself, the outer step inserts it and the inner one finds it, logs and stays
        // out.
        m_entered.insert(m_pObject);
        ++m_nDepth;
        m_bEntered = true;
    }
    ~CStep()
    {
        // A refused step must undo nothing: the entry in the set belongs to the outer step that is
        // still walking the object, and erasing it would let the cycle in again.
        if (!m_bEntered)
            return;
        --m_nDepth;
        // Without bKeep the object may be entered again later, so only nesting within itself is
        // refused. With bKeep it stays in the set until the owner of the set clears it, and a
        // second visit by any route is refused.
        if (!m_bKeep)
            m_entered.erase(m_pObject);
    }
    CStep(CStep const&) = delete;
    CStep& operator=(CStep const&) = delete;

    // Callers must ask this right after construction and turn back on false, for the constructor
    // has no other way to refuse. They treat a refusal as success, so a cycle ends one branch and
    // not the whole walk.
    bool Entered() const noexcept { return m_bEntered; }

private:
    std::unordered_set<CObject const*>& m_entered;
    int& m_nDepth;
    CObject const* m_pObject;
    bool m_bKeep;
    bool m_bEntered = false;
};

// Restores a value on leaving the scope, also when an exception passes.
template <class T> class CRestore {
public:
    // m_old is copied in the initialiser list, before the body overwrites the value, so the
    // destructor puts back what was there on entry. Nested restores of one variable unwind in
    // reverse order, as with the form depth.
    CRestore(T& value, T newValue) : m_value(value), m_old(value) { m_value = newValue; }
    ~CRestore() { m_value = m_old; }
    CRestore(CRestore const&) = delete;
    CRestore& operator=(CRestore const&) = delete;

private:
    T& m_value;
    T m_old;
};

// Operands of the destination types: array length and operand count.
struct SDestinationType {
    char const* szName;
    int nLength;
    int nOperands;
};

// The length is always the operand count plus 2, for the page at index 0 and the type name at
// index 1. FitR has 4 operands at indexes 2 to 5 and so a length of 6. OnDestination relies on
// this when it indexes the operands.
constexpr SDestinationType c_aDestinationTypes[] = {
    {"XYZ", 5, 3},  {"Fit", 2, 0},  {"FitH", 3, 1},  {"FitV", 3, 1},
    {"FitR", 6, 4}, {"FitB", 2, 0}, {"FitBH", 3, 1}, {"FitBV", 3, 1},
};

// Triggers of additional actions: annotation, page, form field, then document ("WC" is
// the one before closing).
constexpr char const* c_aTriggers[] = {"E", "X", "D",  "U",  "Fo", "Bl", "O",  "C",
                                       "K", "F", "V",  "WC", "WS", "DS", "WP", "DP"};

} // namespace

CDocTraverser::CDocTraverser(CDocument* pDocument) : m_pDocument(pDocument), m_compliance(0) {}

CDocTraverser::~CDocTraverser() = default;

// ---------------------------------------------------------------------------------------
// Errors

void CDocTraverser::ReportCode(TPDFErrorCode code)
{
    ReportError(new CError(code, 0));
}

void CDocTraverser::ReportKey(TPDFErrorCode code, char const* szKey)
{
    ReportError(new CError(code, 0, "key", szKey));
}

void CDocTraverser::ReportKeys(TPDFErrorCode code, char const* szKey1, char const* szKey2)
{
    ReportError(new CError(code, 0, "key1", szKey1, "key2", szKey2));
}

// Says which object a link leads to (v1) and which it should lead to (v2). An outline item under 5
// 0 R whose Parent is 7 0 R gives "7 0 R" and "5 0 R"; a missing Parent gives "0 0 R" as the
// first.
void CDocTraverser::ReportLink(char const* szKey, CObjectPtr const& pFound, CObjectPtr const& pExpected)
{
    char szFound[24];
    char szExpected[24];
    ReferenceText(pFound, szFound);
    ReferenceText(pExpected, szExpected);
    ReportError(new CError(c_errValueNotAllowed, 0, "key", szKey, "v1", static_cast<char const*>(szFound), "v2",
                           static_cast<char const*>(szExpected)));
}

RUV::CErrorHandler* CDocTraverser::OnGetErrorHandler()
{
    // The handler is the one of the document's file. With no document or no file there is none:
    // that is logged and null goes back to the caller.
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!RUV::IsObjectAddress(pFile)) {
        LogBaseInfo("No error context.", fmt::make_format_args());
        return nullptr;
    }
    return RUV::IErrorContext::GetErrorHandler(pFile);
}

void CDocTraverser::OnReportError(RUV::CContextError* pError)
{
    // The page number is added before the error is passed on, since the error context receives it
    // as it is at that moment. Without a file the error is still reported, with a null context.
    OnAddContextInfo(pError);
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    RUV::IErrorContext::ReportError(RUV::IsObjectAddress(pFile) ? pFile : nullptr, pError);
}

void CDocTraverser::OnReport(TPDFErrorCode code, va_list args)
{
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!RUV::IsObjectAddress(pFile)) {
        // With no file to report to, the further arguments stay unread and only the code is
        // logged, in decimal: 0x80410604 appears as 2151745028.
        unsigned const nCode = code;
        LogBaseInfo("Message {:d} not reported.", fmt::make_format_args(nCode));
        return;
    }
    RUV::IErrorContext::ReportV(pFile, code, args);
}

// Adds the page number under two conditions: OnPages has marked a page as being visited, and the
// number is not 0. OnPages raises the number before it calls OnPage, so an error inside a page
// carries that page's own number.
void CDocTraverser::OnAddContextInfo(RUV::CContextError* pError)
{
    // Only while a page is visited: what is met after the pages (outlines, actions of the
    // catalog) belongs to no page.
    if (m_bInPage && m_nPageNo != 0 && pError)
        pError->GetProperties().Add(RUV::CError::g_szPageNo, m_nPageNo);
}

// ---------------------------------------------------------------------------------------
// Document, catalog, page tree

bool CDocTraverser::TraverseDocument()
{
    // These sets outlive a walk, and OnPages keeps every node it entered. Left uncleared, a second
    // walk with the same traverser would take the root of the page tree for one already met and
    // visit no page.
    m_pageNodes.clear();
    m_outlineItems.clear();
    m_actions.clear();
    m_path.clear();
    m_contentsArrays.clear();
    m_nOutlineDepth = m_nActionDepth = m_nPathDepth = m_nFormDepth = m_nPagesDepth = m_nContentsDepth = 0;
    // Cleared as well because an exception of another type than the one caught below passes
    // through and leaves the page mark set.
    m_pParser = nullptr;
    m_bInPage = false;
    CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
    if (!RUV::IsObjectAddress(pFile))
        return false;
    // The order is encryption dictionary, catalog, information dictionary, and a false from one of
    // them ends the walk there. Only a thrown TPDFErrorCode is turned into a report and a false
    // result; other exceptions go on to the caller.
    try {
        CObjectPtr const pEncrypt = pFile->GetEncryptDictionary();
        if (Present(pEncrypt) && !OnEncrypt(pEncrypt))
            return false;
        if (!OnCatalog(pFile->GetRootObject()))
            return false;
        CObjectPtr const pInfo = pFile->GetInfoObject();
        if (Present(pInfo))
            return OnInfo(pInfo);
        return true;
    } catch (TPDFErrorCode code) {
        // Still marked as in its page when thrown there.
        ReportCode(code);
        m_bInPage = false;
        return false;
    }
}

bool CDocTraverser::OnCatalog(CObjectPtr const& pCatalog)
{
    // Output intents come before the pages, so a derived traverser already knows them when page
    // content is parsed.
    CObjectPtr p = pCatalog->GetEntry("OutputIntents");
    if (Present(p) && !OnOutputIntents(p))
        return false;
    p = pCatalog->GetEntry("Pages");
    if (Present(p)) {
        // Errors reported anywhere under the handler while the pages are walked (by the
        // content parser, by objects read) get the page number.
        RUV::CDynamicContextGuard const guard(this);
        // The root has no parent, hence the empty pointer. The total that comes back in nCount is
        // not used here; the recursion in OnPages needs the variable.
        int nCount = 0;
        if (!OnPages(p, CObjectPtr(), nCount))
            return false;
    }
    struct SEntry {
        char const* szKey;
        bool (CDocTraverser::*pHook)(CObjectPtr const&);
    };
    // The entries are visited in the order of this table, after all pages and outside the context
    // guard, which ended with the block above. A pointer to a virtual method calls the override,
    // so derived hooks are reached through it. Absent entries are skipped without a call.
    static SEntry const s_aEntries[] = {
        {"PageLabels", &CDocTraverser::OnPageLabels},
        {"Names", &CDocTraverser::OnNames},
        {"Dests", &CDocTraverser::OnDests},
        {"ViewerPreferences", &CDocTraverser::OnViewerPreferences},
        {"Outlines", &CDocTraverser::OnOutlines},
        {"Threads", &CDocTraverser::OnThreads},
        {"OpenAction", &CDocTraverser::OnOpenAction},
        {"AA", &CDocTraverser::OnAdditionalActions},
        {"URI", &CDocTraverser::OnAction},
        {"AcroForm", &CDocTraverser::OnAcroForm},
        {"StructTreeRoot", &CDocTraverser::OnStructTreeRoot},
        {"MarkInfo", &CDocTraverser::OnMarkInfo},
        {"SpiderInfo", &CDocTraverser::OnSpiderInfo},
    };
    for (SEntry const& entry : s_aEntries) {
        p = pCatalog->GetEntry(entry.szKey);
        if (Present(p) && !(this->*entry.pHook)(p))
            return false;
    }
    return true;
}

// Visits the tree in document order and gives back in nCount the number of pages visited below the
// node. A root with a node of two pages and one direct page gives 2 + 1 = 3. False comes only from
// OnPage and ends the whole tree walk.
bool CDocTraverser::OnPages(CObjectPtr const& pNode, CObjectPtr const& pParent, int& nCount)
{
    // An array under "Kids" is what makes a node an inner one. Anything else is taken as a page,
    // whatever its "Type" says.
    CObjectPtr const pKids = pNode->GetEntry("Kids");
    if (pKids->IsArray()) {
        nCount = 0;
        // A node is entered once per walk: "Kids" leading back to an ancestor, or to a
        // node met before, are skipped.
        CStep const step(m_pageNodes, m_nPagesDepth, c_nMaxDepth, pNode, "page-tree node", true);
        if (!step.Entered())
            return true;
        int const nKids = pKids->GetSize();
        for (int i = 0; i < nKids; ++i) {
            CObjectPtr const pKid = pKids->GetAt(i);
            if (!Present(pKid))
                continue;
            // Must start at 0 for each kid.
            int nKidCount = 0;
            if (!OnPages(pKid, pNode, nKidCount))
                return false;
            nCount += nKidCount;
        }
        return true;
    }
    // A page listed twice in the tree is visited once.
    if (!m_pageNodes.insert(pNode.get()).second) {
        RUV_LOG_INFO("Skipped cycle: {} obj {:d} met again", "page", ObjNo(pNode));
        nCount = 0;
        return true;
    }
    // The number counts pages in the order they are visited, so a page skipped above takes no
    // number and later pages do not shift because of it.
    ++m_nPageNo;
    nCount = 1;
    // Left set when an exception passes, so that its report names the page.
    m_bInPage = true;
    bool const bResult = OnPage(pNode, pParent);
    m_bInPage = false;
    return bResult;
}

// The nearest value wins: with no "Rotate" on the page, 90 on its parent and 0 on the grandparent,
// the result is 90. If nothing is found up to the root, the null object is returned.
CObjectPtr CDocTraverser::GetInheritedAttribute(CObjectPtr const& pNode, char const* szKey)
{
    std::unordered_set<CObject const*> seen;
    CObjectPtr p = pNode;
    for (int nSteps = 0; Present(p); ++nSteps) {
        // The value is looked up before the cycle test. A node met again was already asked the
        // first time, so the second lookup finds nothing and the test below ends the climb.
        CObjectPtr pValue = p->GetEntry(szKey);
        if (Present(pValue))
            return pValue;
        if (!seen.insert(p.get()).second) {
            RUV_LOG_INFO("Skipped cycle: {} obj {:d} met again", "Parent chain node", ObjNo(p));
            break;
        }
        if (nSteps >= c_nMaxDepth) {
            RUV_LOG_INFO("Skipped {} obj {:d}: nested deeper than {:d} levels", "Parent chain node", ObjNo(p),
                         c_nMaxDepth);
            break;
        }
        p = p->GetEntry("Parent");
    }
    return CObjectPtr::Null;
}

// ---------------------------------------------------------------------------------------
// Pages and their content

CContentParser* CDocTraverser::OnCreateContentTraverser(TByteStream* pStream, CRect const& rcBox, int nRotation)
{
    // The caller owns the new parser; OnPage and ParseNested both put it into a unique_ptr at
    // once. An override may return null, which both treat as a failure of that content.
    return new CContentTraverser(this, pStream, rcBox, nRotation);
}

bool CDocTraverser::ParseWith(CContentParser* pParser, CParserContext* pContext)
{
    if (!pParser)
        return false;
    // While this parser runs, m_pParser names it, so a form or pattern met in its content finds
    // its parent in ParseNested. The former parser comes back afterwards, also after an exception.
    CRestore<CContentParser*> const current(m_pParser, pParser);
    return pParser->ParseContent(pContext, false);
}

// Parses the content of a form or tiling pattern with a parser of its own. Callers must raise
// m_nFormDepth first, because it is copied into the new parser: a form painted by the page itself
// is parsed at depth 1.
bool CDocTraverser::ParseNested(TByteStream* pStream, CRect const& rcBox, CObjectPtr const& pResources)
{
    std::unique_ptr<CContentParser> const pParser(OnCreateContentTraverser(pStream, rcBox, 0));
    if (!pParser)
        return false;
    // The forms of one content stream share its work bound, and the parser's own form
    // handling stops at the same depth as the walk.
    if (m_pParser)
        m_pParser->AdoptChild(*pParser);
    pParser->SetFormDepth(m_nFormDepth);
    // Context and parser are locals that live until ParseWith returns.
    CParserContext context(m_pDocument, pResources);
    return ParseWith(pParser.get(), &context);
}

bool CDocTraverser::OnPage(CObjectPtr const& pPage, CObjectPtr const& /*pParent*/)
{
    // The page context lives for the visit, also when an exception ends it.
    std::unique_ptr<CParserContext> const pContext(
        new CParserContext(m_pDocument, GetInheritedAttribute(pPage, "Resources")));
    // OnForm and OnAnnot read the page's resources through this pointer. It is declared after the
    // owner of the context, so it is put back before the context is destroyed and does not dangle.
    CRestore<CParserContext*> const pageContext(m_pPageContext, pContext.get());

    CObjectPtr const pContents = pPage->GetEntry("Contents");
    if (Present(pContents)) {
        CByteStreamPtr pStream;
        if (!OnContents(pContents, pStream))
            return false;
        CRect rcBox = CRect::Null;
        rcBox = GetInheritedAttribute(pPage, "MediaBox");
        CObjectPtr const pRotate = GetInheritedAttribute(pPage, "Rotate");
        // A page without "Rotate" on itself or an ancestor is parsed with rotation 0.
        int const nRotation = Present(pRotate) ? pRotate->GetIntegerValue() : 0;
        std::unique_ptr<CContentParser> const pParser(OnCreateContentTraverser(pStream.get(), rcBox, nRotation));
        // Failed content ends the page before its annotations and the entries below, and through
        // OnPages also the walk of the page tree.
        if (!ParseWith(pParser.get(), m_pPageContext))
            return false;
    }

    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    if (pAnnots->IsArray()) {
        // The results of the annotations are not looked at: a false from one stops neither the
        // following annotations nor the page.
        int const nAnnots = pAnnots->GetSize();
        for (int i = 0; i < nAnnots; ++i) {
            CObjectPtr const pAnnot = pAnnots->GetAt(i);
            if (Present(pAnnot))
                OnAnnot(pAnnot);
        }
    }
    struct SEntry {
        char const* szKey;
        bool (CDocTraverser::*pHook)(CObjectPtr const&);
    };
    static SEntry const s_aEntries[] = {
        {"BoxColorInfo", &CDocTraverser::OnBoxColorInfo},
        {"Group", &CDocTraverser::OnGroup},
        {"Thumb", &CDocTraverser::OnImage},
        {"B", &CDocTraverser::OnBeads},
        {"AA", &CDocTraverser::OnAdditionalActions},
        {"SeparationInfo", &CDocTraverser::OnSeparationInfo},
    };
    // Here too the results are dropped, unlike those of the similar table in OnCatalog. A hook
    // called from here that returns false does not keep the next one from running.
    for (SEntry const& entry : s_aEntries) {
        CObjectPtr const p = pPage->GetEntry(entry.szKey);
        if (Present(p))
            (this->*entry.pHook)(p);
    }
    return true;
}

// Gives the page's content as one stream. For [S1 [S2 S3]] the outer compound stream holds S1 and
// an inner compound of S2 and S3. The recursion comes back here for each element, and OnContent
// deals with what is not an array.
bool CDocTraverser::OnContents(CObjectPtr const& pContents, CByteStreamPtr& pStream)
{
    if (!pContents->IsArray())
        return OnContent(pContents, pStream);
    // Arrays within arrays are flattened; one met again while the page's content is
    // assembled (an array holding itself) is read once.
    bool const bOutermost = m_nContentsDepth == 0;
    // The step below keeps its entries, and pages may share one contents array. Without clearing
    // at the outermost level, the second of these pages would have its array refused and its
    // content left out.
    if (bOutermost)
        m_contentsArrays.clear();
    CStep const step(m_contentsArrays, m_nContentsDepth, c_nMaxContentsDepth, pContents, "contents array", true);
    if (!step.Entered())
        return true;
    RUV::CObjectPtr<RUV::CCompoundStream> const pCompound(new RUV::CCompoundStream(" "));
    // Set before the parts are read, so an empty array yields an empty stream rather than none. A
    // refused array returns earlier and leaves pStream unset, which the loop of the enclosing
    // array tests with IsValid.
    pStream = CByteStreamPtr(pCompound.get());
    int const nParts = pContents->GetSize();
    for (int i = 0; i < nParts; ++i) {
        CByteStreamPtr pPart;
        if (!OnContents(pContents->GetAt(i), pPart))
            return false;
        if (pPart.IsValid())
            pCompound->OnAddStream(pPart.get(), -1);
    }
    return true;
}

// Something other than a stream leaves pStream untouched and still counts as success, so a wrong
// element in a contents array is passed over and the parts around it are read.
bool CDocTraverser::OnContent(CObjectPtr const& pContent, CByteStreamPtr& pStream)
{
    if (pContent->IsStream())
        pStream = pContent->GetDecodedStream();
    return true;
}

bool CDocTraverser::OnAnnot(CObjectPtr const& pAnnot)
{
    CObjectPtr const pDest = pAnnot->GetEntry("Dest");
    CObjectPtr const pAction = pAnnot->GetEntry("A");
    // Having both keys is reported, yet both are followed afterwards.
    if (Present(pDest) && Present(pAction))
        ReportKeys(c_errInconsistentKeys, "Dest", "A");
    if (Present(pDest))
        OnDestination(pDest);
    if (Present(pAction))
        OnAction(pAction);

    CObjectPtr const pAP = pAnnot->GetEntry("AP");
    if (!pAP->IsDictionary())
        return true;
    // A widget's appearances take their missing resources from the form's defaults.
    CObjectPtr pSaved;
    bool bSwapped = false;
    if (m_pPageContext && pAnnot->GetEntry("Subtype")->NameIs("Widget")) {
        // OnForm falls back on m_pPageContext->m_Resources for a form without its own. While a
        // widget's appearances are walked, that is the "DR" dictionary of the interactive form.
        // The page's resources are kept here meanwhile.
        pSaved = m_pPageContext->m_Resources;
        CFile* const pFile = m_pDocument ? m_pDocument->GetFile() : nullptr;
        CObjectPtr const pDR = RUV::IsObjectAddress(pFile)
                                   ? pFile->GetRootObject()->GetEntry("AcroForm")->GetEntry("DR")
                                   : CObjectPtr();
        // Without a "DR" the fallback is empty, not the page's resources.
        m_pPageContext->m_Resources = Present(pDR) ? pDR : CObjectPtr();
        bSwapped = true;
    }
    // Puts the page's resources back on every way out, also when parsing an appearance throws;
    // later annotations of the page depend on them. It refers to pSaved, which is declared earlier
    // and therefore still exists when this destructor runs.
    struct SRestore {
        CParserContext* pContext;
        CObjectPtr const& pSaved;
        bool bSwapped;
        ~SRestore()
        {
            if (bSwapped)
                pContext->m_Resources = pSaved;
        }
    } const restore{m_pPageContext, pSaved, bSwapped};

    // Limits the report to one per annotation. If "N" and "D" both hold dictionaries of states and
    // "AS" is missing, the error appears once, not twice.
    bool bStateChecked = false;
    for (int i = pAP->GetBegin(); i != pAP->GetEnd(); i = pAP->GetNext(i)) {
        CObjectPtr const pValue = pAP->GetValue(i);
        if (!Present(pValue))
            continue;
        if (pValue->IsStream()) {
            OnXObject(pValue);
            continue;
        }
        if (!bStateChecked) {
            bStateChecked = true;
            if (!Present(pAnnot->GetEntry("AS")))
                ReportKey(c_errKeyMissing, "AS");
        }
        // Not only the state chosen by "AS" but every state present is walked, since each may be
        // shown later.
        for (int j = pValue->GetBegin(); j != pValue->GetEnd(); j = pValue->GetNext(j)) {
            CObjectPtr const pState = pValue->GetValue(j);
            if (Present(pState))
                OnXObject(pState);
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Outlines, actions, destinations

bool CDocTraverser::OnOutlines(CObjectPtr const& pRoot)
{
    // Every item is entered once per outline walk: a "First" or "Next" leading back to an
    // item met before ends its chain there. The root counts as entered.
    m_outlineItems.clear();
    m_nOutlineDepth = 0;
    m_outlineItems.insert(pRoot.get());
    bool bResult = true;
    // Siblings are followed in a loop and only children by recursion, so a level with very many
    // items uses no more stack than a short one.
    for (CObjectPtr pItem = pRoot->GetEntry("First"); Present(pItem); pItem = pItem->GetEntry("Next")) {
        if (!m_outlineItems.insert(pItem.get()).second) {
            RUV_LOG_INFO("Skipped cycle: {} obj {:d} met again", "outline item", ObjNo(pItem));
            break;
        }
        if (!OnOutlineItem(pItem, pRoot)) {
            bResult = false;
            break;
        }
    }
    m_outlineItems.clear();
    return bResult;
}

bool CDocTraverser::OnOutlineItem(CObjectPtr const& pItem, CObjectPtr const& pParent)
{
    // The bound applies to nesting, not to the number of items. An item too deep is skipped with
    // its children, and true lets the walk go on with the next one.
    if (m_nOutlineDepth >= c_nMaxDepth) {
        RUV_LOG_INFO("Skipped {} obj {:d}: nested deeper than {:d} levels", "outline item", ObjNo(pItem),
                     c_nMaxDepth);
        return true;
    }
    // Lowered again on every return below, among them the early ones after a failed destination or
    // action.
    CRestore<int> const depth(m_nOutlineDepth, m_nOutlineDepth + 1);

    CObjectPtr const pItemParent = pItem->GetEntry("Parent");
    if (!SameObject(pItemParent, pParent))
        ReportLink("Parent", pItemParent, pParent);

    CObjectPtr const pDest = pItem->GetEntry("Dest");
    CObjectPtr const pAction = pItem->GetEntry("A");
    if (Present(pDest) && Present(pAction))
        ReportKeys(c_errInconsistentKeys, "Dest", "A");
    if (Present(pDest) && !OnDestination(pDest))
        return false;
    if (Present(pAction) && !OnAction(pAction))
        return false;

    // Holds the sibling before the current one, empty at first. For children A and B, A must have
    // no "Prev", and the "Prev" of B must be A.
    CObjectPtr pPrevious;
    for (CObjectPtr pChild = pItem->GetEntry("First"); Present(pChild); pChild = pChild->GetEntry("Next")) {
        if (!m_outlineItems.insert(pChild.get()).second) {
            RUV_LOG_INFO("Skipped cycle: {} obj {:d} met again", "outline item", ObjNo(pChild));
            break;
        }
        OnOutlineItem(pChild, pItem);
        CObjectPtr const pPrev = pChild->GetEntry("Prev");
        if (!SameObject(pPrev, pPrevious))
            ReportLink("Prev", pPrev, pPrevious);
        pPrevious = pChild;
    }
    // After the loop pPrevious is the last child visited. For children A and B "Last" must be B;
    // an item without children must have no "Last", because two absent objects count as the same.
    CObjectPtr const pLast = pItem->GetEntry("Last");
    if (!SameObject(pLast, pPrevious))
        ReportLink("Last", pLast, pPrevious);
    return true;
}

bool CDocTraverser::OnAction(CObjectPtr const& pAction)
{
    // One chain of "Next" actions enters each action once: a chain that leads back, or
    // whose branches meet again, ends there.
    bool const bOutermost = m_nActionDepth == 0;
    if (bOutermost)
        m_actions.clear();
    // Empties the set at the end of the outermost call, whichever return or exception ends it.
    // Being declared before the step, it is destroyed after it.
    struct SClear {
        std::unordered_set<CObject const*>& actions;
        bool bOutermost;
        ~SClear()
        {
            if (bOutermost)
                actions.clear();
        }
    } const clear{m_actions, bOutermost};
    CStep const step(m_actions, m_nActionDepth, c_nMaxDepth, pAction, "action", true);
    if (!step.Entered())
        return true;

    CObjectPtr const pType = pAction->GetEntry("S");
    if ((pType->NameIs("GoTo") || pType->NameIs("GoToR")) && !OnDestination(pAction->GetEntry("D")))
        return false;
    CObjectPtr const pNext = pAction->GetEntry("Next");
    // An array starts several branches. If the action has "Next" [B C] and both lead on to D, D is
    // walked below B and refused below C, where the log calls it a cycle although the chain has
    // only joined again.
    if (pNext->IsArray()) {
        int const nNext = pNext->GetSize();
        for (int i = 0; i < nNext; ++i) {
            CObjectPtr const pElement = pNext->GetAt(i);
            if (!OnAction(pElement))
                return false;
        }
    } else if (Present(pNext)) {
        return OnAction(pNext);
    }
    return true;
}

bool CDocTraverser::OnAdditionalActions(CObjectPtr const& pActions)
{
    // One list serves all kinds of owner, and the keys are tried in its order. A trigger is
    // followed wherever it is found, also on an owner for which it is not meant; a key outside the
    // list is not looked at.
    for (char const* szKey : c_aTriggers) {
        CObjectPtr const pAction = pActions->GetEntry(szKey);
        if (Present(pAction) && !OnAction(pAction))
            return false;
    }
    return true;
}

bool CDocTraverser::OnOpenAction(CObjectPtr const& pObject)
{
    // The entry may be a destination array or an action dictionary. Other types are ignored
    // without a report.
    if (pObject->IsArray())
        return OnDestination(pObject);
    if (pObject->IsDictionary())
        return OnAction(pObject);
    return true;
}

// Checks an explicit destination, such as [page /XYZ 0 700 null]. Faults are reported but the
// result is true in all cases, so a bad destination does not stop the walk. Named destinations are
// no arrays and pass without a check.
bool CDocTraverser::OnDestination(CObjectPtr const& pDestination)
{
    if (!pDestination->IsArray())
        return true;
    // The page must be an indirect reference to an object of type Page. A failure does not end the
    // check, so one destination can be reported for its page and again for its type or operands.
    CObjectPtr const pPage = pDestination->GetAt(0);
    if (!pPage->IsReference() || !pPage->GetEntry("Type")->NameIs("Page"))
        ReportCode(c_errDestinationPage);
    CObjectPtr const pType = pDestination->GetAt(1);
    if (!pType->IsName()) {
        ReportCode(c_errDestinationType);
        return true;
    }
    SDestinationType const* pFound = nullptr;
    for (SDestinationType const& type : c_aDestinationTypes) {
        if (pType->NameIs(type.szName)) {
            pFound = &type;
            break;
        }
    }
    if (!pFound) {
        ReportCode(c_errDestinationType);
        return true;
    }
    // [page /Fit 0] has length 3 where 2 is required and is reported. Returning here also
    // guarantees that the operand indexes below lie within the array: for FitR the last is 2 + 3 =
    // 5 of length 6.
    if (pDestination->GetSize() != pFound->nLength) {
        ReportCode(c_errDestinationOperands);
        return true;
    }
    // Operands are numbers, or null for "unchanged".
    for (int i = 0; i < pFound->nOperands; ++i) {
        CObjectPtr const pOperand = pDestination->GetAt(2 + i);
        if (!Present(pOperand) || pOperand->GetType() == CObject::eNull)
            continue;
        if (!pOperand->IsNumber()) {
            ReportCode(c_errDestinationOperands);
            // One report is enough, however many operands are of a wrong type.
            break;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------
// Resources: fonts, images, forms, patterns, shadings

bool CDocTraverser::OnOutputIntents(CObjectPtr const& pObject)
{
    if (!pObject->IsArray())
        return true;
    int const nIntents = pObject->GetSize();
    for (int i = 0; i < nIntents; ++i) {
        // Each element goes to the hook as it is, without a test of its type, so an override has
        // to check what it gets.
        if (!OnOutputIntent(pObject->GetAt(i)))
            return false;
    }
    return true;
}

bool CDocTraverser::OnFont(CObjectPtr const& pFont, bool /*bFlag*/)
{
    CObjectPtr const pSubtype = pFont->GetEntry("Subtype");
    // -1 stands for a "Subtype" that is missing or unknown; the kind is then derived from the
    // structure of the font.
    int nKind = -1;
    if (pSubtype->NameIs("Type1") || pSubtype->NameIs("MMType1"))
        nKind = eFontType1;
    else if (pSubtype->NameIs("TrueType"))
        nKind = eFontTrueType;
    else if (pSubtype->NameIs("Type3"))
        nKind = eFontType3;
    else if (pSubtype->NameIs("Type0"))
        nKind = eFontType0;
    if (nKind < 0) {
        // Descendant fonts mean a composite font. Otherwise the embedded font program decides,
        // "FontFile" before "FontFile2": a font without "Subtype" whose descriptor has only
        // "FontFile2" becomes TrueType. With no descriptor or neither program it is taken as
        // Type1.
        CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
        if (Present(pFont->GetEntry("DescendantFonts")))
            nKind = eFontType0;
        else if (!Present(pDescriptor))
            nKind = eFontType1;
        else if (Present(pDescriptor->GetEntry("FontFile")))
            nKind = eFontType1;
        else if (Present(pDescriptor->GetEntry("FontFile2")))
            nKind = eFontTrueType;
        else
            nKind = eFontType1;
    }
    CObjectPtr const pEncoding = pFont->GetEntry("Encoding");
    if (Present(pEncoding)) {
        // The hook gets the flag by reference, but its final value is not read here. The encoding
        // is handled before the descriptor for every kind of font, and a false ends the font.
        bool bFlag = true;
        if (!OnEncoding(pEncoding, nKind, bFlag))
            return false;
    }
    switch (nKind) {
    case eFontTrueType:
        return OnFontTrueType(pFont);
    case eFontType3:
        return OnFontType3(pFont);
    case eFontType1:
        return OnFontType1(pFont);
    default:
        return OnFontType0(pFont);
    }
}

bool CDocTraverser::OnFontType1(CObjectPtr const& pFont)
{
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return !Present(pDescriptor) || OnFontDescriptor(pDescriptor, false, eFontType1);
}

bool CDocTraverser::OnFontTrueType(CObjectPtr const& pFont)
{
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return !Present(pDescriptor) || OnFontDescriptor(pDescriptor, false, eFontTrueType);
}

bool CDocTraverser::OnFontType3(CObjectPtr const& pFont)
{
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return !Present(pDescriptor) || OnFontDescriptor(pDescriptor, false, eFontType3);
}

bool CDocTraverser::OnFontType0(CObjectPtr const& pFont)
{
    // Only the first descendant is followed. The kind passed on tells the outlines of the two CID
    // types apart: eFontType0 for CIDFontType0 and eFontTrueType for CIDFontType2, both with the
    // CID argument true.
    CObjectPtr const pFirst = pFont->GetEntry("DescendantFonts")->GetAt(0);
    if (!pFirst->IsDictionary())
        return true;
    CObjectPtr const pSubtype = pFirst->GetEntry("Subtype");
    if (pSubtype->NameIs("CIDFontType0"))
        return OnCIDFontType0(pFirst);
    if (pSubtype->NameIs("CIDFontType2"))
        return OnCIDFontType2(pFirst);
    return true;
}

bool CDocTraverser::OnCIDFontType0(CObjectPtr const& pFont)
{
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return !Present(pDescriptor) || OnFontDescriptor(pDescriptor, true, eFontType0);
}

bool CDocTraverser::OnCIDFontType2(CObjectPtr const& pFont)
{
    CObjectPtr const pDescriptor = pFont->GetEntry("FontDescriptor");
    return !Present(pDescriptor) || OnFontDescriptor(pDescriptor, true, eFontTrueType);
}

// At most one hook is called per descriptor, for the first of the three keys present. The CID
// argument and the kind are unused here; they are there for overrides.
bool CDocTraverser::OnFontDescriptor(CObjectPtr const& pDescriptor, bool /*bCID*/, int /*nKind*/)
{
    CObjectPtr p = pDescriptor->GetEntry("FontFile");
    if (Present(p))
        return OnFontFile(p);
    p = pDescriptor->GetEntry("FontFile2");
    if (Present(p))
        return OnFontFile2(p);
    p = pDescriptor->GetEntry("FontFile3");
    if (Present(p))
        return OnFontFile3(p);
    return true;
}

bool CDocTraverser::OnImage(CObjectPtr const& pImage)
{
    // An image that is its own mask or alternate (directly or through others) is not
    // entered again.
    CStep const step(m_path, m_nPathDepth, c_nMaxDepth, pImage, "image", false);
    // The step does not keep its entry, so an image used on several pages is walked each time. Its
    // path is shared with forms and patterns, which makes them count towards the same nesting
    // bound.
    if (!step.Entered())
        return true;
    CObjectPtr p = pImage->GetEntry("Mask");
    if (Present(p) && !OnMask(p))
        return false;
    p = pImage->GetEntry("SMask");
    if (Present(p) && !OnMask(p))
        return false;
    p = pImage->GetEntry("ColorSpace");
    if (Present(p) && !OnColorSpace(p))
        return false;
    p = pImage->GetEntry("Alternates");
    if (p->IsArray()) {
        int const nAlternates = p->GetSize();
        for (int i = 0; i < nAlternates; ++i) {
            if (!OnAlternateImage(p->GetAt(i)))
                return false;
        }
    }
    return true;
}

bool CDocTraverser::OnAlternateImage(CObjectPtr const& pAlternate)
{
    CObjectPtr const pImage = pAlternate->GetEntry("Image");
    return !Present(pImage) || OnImage(pImage);
}

bool CDocTraverser::OnMask(CObjectPtr const& pMask)
{
    // "Mask" may also be an array of colour ranges, which has no image to enter.
    return pMask->IsStream() ? OnImage(pMask) : true;
}

bool CDocTraverser::OnShading(CObjectPtr const& pShading)
{
    CObjectPtr const pColorSpace = pShading->GetEntry("ColorSpace");
    if (Present(pColorSpace) && !OnColorSpace(pColorSpace))
        return false;
    CObjectPtr const pFunction = pShading->GetEntry("Function");
    return Present(pFunction) ? OnFunction(pFunction) : true;
}

// An appearance state or other XObject of an unknown subtype is passed over without a report.
bool CDocTraverser::OnXObject(CObjectPtr const& pXObject)
{
    CObjectPtr const pSubtype = pXObject->GetEntry("Subtype");
    if (pSubtype->NameIs("Form"))
        return OnForm(pXObject);
    if (pSubtype->NameIs("Image"))
        return OnImage(pXObject);
    return true;
}

bool CDocTraverser::OnForm(CObjectPtr const& pForm)
{
    // Stands before the cycle test, so the group hook is called even for a form that is then
    // refused.
    CObjectPtr const pGroup = pForm->GetEntry("Group");
    if (Present(pGroup) && !OnGroup(pGroup))
        return false;
    // A form that paints itself (directly or through other forms and patterns) is not
    // parsed again, nor one nested deeper than the parser's own forms may be.
    CStep const step(m_path, m_nPathDepth, c_nMaxDepth, pForm, "form XObject", false);
    if (!step.Entered())
        return true;
    // Several checks limit a form: the path refuses one inside itself, c_nMaxDepth bounds forms,
    // patterns and images together, and this bounds forms and patterns alone.
    if (m_nFormDepth >= CContentParser::c_nMaxFormDepth) {
        RUV_LOG_INFO("Skipped {} obj {:d}: nested deeper than {:d} levels", "form XObject", ObjNo(pForm),
                     CContentParser::c_nMaxFormDepth);
        return true;
    }
    CByteStreamPtr const pStream = pForm->GetDecodedStream();
    if (!pStream.IsValid())
        return true;
    // A form's own resources come first. The fallback is the page's, or the "DR" of the
    // interactive form while OnAnnot has switched them.
    CObjectPtr pResources = pForm->GetEntry("Resources");
    if (!Present(pResources) && m_pPageContext)
        pResources = m_pPageContext->m_Resources;
    CRect const rcBox(pForm->GetEntry("BBox"));
    CRestore<int> const depth(m_nFormDepth, m_nFormDepth + 1);
    // The result is dropped: a form whose content cannot be parsed does not make the page around
    // it fail.
    ParseNested(pStream.get(), rcBox, pResources);
    return true;
}

bool CDocTraverser::OnPattern(CObjectPtr const& pPattern)
{
    // Type 1 (tiling) has content and is parsed like a form; type 2 (shading) has only a shading
    // and a graphics state to look at. Other values are passed over.
    int const nType = pPattern->GetEntry("PatternType")->GetIntegerValue();
    if (nType == 1) {
        // Uses the same path as forms, so a pattern whose content paints a form that again uses
        // the pattern is stopped at the second entry.
        CStep const step(m_path, m_nPathDepth, c_nMaxDepth, pPattern, "pattern", false);
        if (!step.Entered())
            return true;
        if (m_nFormDepth >= CContentParser::c_nMaxFormDepth) {
            RUV_LOG_INFO("Skipped {} obj {:d}: nested deeper than {:d} levels", "pattern", ObjNo(pPattern),
                         CContentParser::c_nMaxFormDepth);
            return true;
        }
        CRect const rcBox(pPattern->GetEntry("BBox"));
        CByteStreamPtr const pStream = pPattern->GetDecodedStream();
        // Unlike a form, a pattern never borrows the page's resources.
        CRestore<int> const depth(m_nFormDepth, m_nFormDepth + 1);
        ParseNested(pStream.get(), rcBox, pPattern->GetEntry("Resources"));
        return true;
    }
    if (nType == 2) {
        CObjectPtr const pShading = pPattern->GetEntry("Shading");
        if (Present(pShading) && !OnShading(pShading))
            return false;
        CObjectPtr const pExtGState = pPattern->GetEntry("ExtGState");
        return Present(pExtGState) ? OnExtGState(pExtGState) : true;
    }
    return true;
}

bool CDocTraverser::OnRenderingIntent(char const* szName)
{
    // Any name is accepted here, also an unknown one; only a missing name fails.
    return szName != nullptr;
}

bool CDocTraverser::OnDocumentMetadata(CObjectPtr const& pObject)
{
    // A traverser that overrides OnMetadata thus gets the document's metadata too, unless it
    // overrides this method as well.
    return OnMetadata(pObject);
}

// ---------------------------------------------------------------------------------------
// The hooks that only derived traversers fill

bool CDocTraverser::OnBoxColorInfo(CObjectPtr const&)
{
    // True means "go on" for all these hooks. What a false does depends on the caller: OnCatalog
    // ends the walk on it, OnPage ignores it.
    return true;
}
bool CDocTraverser::OnBeads(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnSeparationInfo(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnResources(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnPageLabels(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnNames(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnDests(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnViewerPreferences(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnThreads(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnAcroForm(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnStructTreeRoot(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnMarkInfo(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnSpiderInfo(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnOutputIntent(CObjectPtr const&)
{
    return true;
}
// The int is the font kind found by OnFont, including one derived for a missing "Subtype". The
// flag arrives as true.
bool CDocTraverser::OnEncoding(CObjectPtr const&, int, bool&)
{
    return true;
}
bool CDocTraverser::OnFontFile(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnFontFile2(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnFontFile3(CObjectPtr const&)
{
    return true;
}
// Called for images and shadings. A false makes that image or shading fail and goes up as far as
// the callers pass it on.
bool CDocTraverser::OnColorSpace(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnFunction(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnExtGState(CObjectPtr const&)
{
    return true;
}
// Called for the group of a page and of a form. A false from an override leaves that form unparsed
// but does not stop the page.
bool CDocTraverser::OnGroup(CObjectPtr const&)
{
    return true;
}
// The last call of a walk: its result becomes that of TraverseDocument.
bool CDocTraverser::OnInfo(CObjectPtr const&)
{
    return true;
}
// The first hook of a walk, called only when there is an encryption dictionary. A false ends the
// walk before the catalog is read.
bool CDocTraverser::OnEncrypt(CObjectPtr const&)
{
    return true;
}
bool CDocTraverser::OnMetadata(CObjectPtr const&)
{
    return true;
}

} // namespace PDF
