// The document metadata before a save and for PDF/A: the PDF properties and the PDF/A
// identification, the completion of dates, producer and media-management history, and
// the repair against the schemas of the document's conformance.
#include <rudadu/document/pdfmetadata.h>

#include "pdfmetadatainternal.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/syntax/pdferror.h>
#include <rudadu/document/pdfvaluetypes.h>
#include <rudadu/document/pdfxmpenvironment.h>

#include <libxmp/xmpmediamanagement.h>
#include <libxmp/xmppacket.h>
#include <libxmp/xmpschemaext.h>
#include <libxmp/xmpschemarepair.h>
#include <libxmp/xmpschemasets.h>
#include <libxmp/xmpschemavalidator.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvlibrary.h>

#include <algorithm>
#include <vector>

namespace PDF {

using MetadataInternal::TText;
using MetadataInternal::W;

namespace {

// Brings the XMP tree of a document into line with its properties and its conformance. Entry
// points for a save write the identification, dates, producer and queued history events into the
// tree; the repair rebuilds the tree against a pool of schemas. For PDF/A the rebuilt tree then
// goes through a loop: a validation whose errors are caught as findings, a search that turns each
// finding into an array item or top-level property, and the deletion of those. The loop ends with
// a valid tree or gives the metadata up. Content lost on the way is noted in m_bInformationLoss.
constexpr TPDFErrorCode c_warnInvalidXmp = 0x0341853Fu;

// Validation rounds after which repaired PDF/A metadata that still fails is given up.
constexpr int c_nValidationRounds = 6;

// Stands between a metadata root and its parent while the root is validated, and notes
// what each warning and error concerns: its path in the tree, or the prefix, name and
// namespace of a top-level property the root reported itself.
class CFindingLocator : public RUV::CBasicErrorContext {
public:
    // Either the path is filled, or the other fields point at a top-level property. LocateFindings
    // tries the path first, then name with prefix, then the namespace; when all are empty it falls
    // back to the extension schemas.
    struct SFinding {
        TText path;
        TText prefix;
        TText name;
        TText ns;
        // Records that the error carried a "name" at all, which an empty name could not tell. It
        // decides whether the finding is matched by name or by namespace.
        bool bHasName = false;
    };

    explicit CFindingLocator(RUV::IErrorContext* pParent) noexcept : RUV::CBasicErrorContext(pParent) {}

    // Filled during one validation and read after it. RemoveInvalid makes a new locator for each
    // round, so findings on nodes already deleted do not carry over.
    std::vector<SFinding> m_findings;

protected:
    // Copies the error's properties into a finding and leaves the error as it is. A property that
    // is absent becomes an empty text, so the readers of a finding have to expect empty fields.
    void OnAddContextInfo(RUV::CContextError* pError) override
    {
        // Lower levels must not be collected: each finding leads to a deletion, and one that
        // cannot be located makes the whole repair give up.
        if (!pError || pError->GetLevel() <= 0)
            return;
        RUV::CErrorProperties const& properties = pError->GetProperties();
        auto text = [&](char const* szName) {
            RUV::CErrorProperty const* pProperty = properties.Get(szName);
            return pProperty ? TText(pProperty->GetString()) : TText();
        };
        SFinding finding;
        finding.path = text("XmpPath");
        finding.prefix = text("prefix");
        finding.bHasName = properties.Contains("name");
        finding.name = text("name");
        // A missing schema names its namespace in "schema", a wrong prefix in "ns".
        finding.ns = finding.bHasName ? TText() : text("schema");
        // With a name present "ns" may be filled as well, but LocateFindings then compares only
        // name and prefix.
        if (finding.ns.empty())
            finding.ns = text("ns");
        m_findings.push_back(static_cast<SFinding&&>(finding));
    }
};

// Puts the locator between the root and its parent for its life.
class CLocatorGuard {
public:
    // The old parent is read before the body replaces it. The locator has to outlive the guard,
    // because the root refers to it until the destructor puts the old parent back.
    CLocatorGuard(XMP::CMeta* pRoot, CFindingLocator& locator) noexcept
        : m_pRoot(pRoot), m_pParent(pRoot->GetParentContext())
    {
        m_pRoot->SetParentContext(&locator);
    }
    ~CLocatorGuard() { m_pRoot->SetParentContext(m_pParent); }
    // A copy would put the parent back a second time, possibly while another locator is in place.
    CLocatorGuard(CLocatorGuard const&) = delete;
    CLocatorGuard& operator=(CLocatorGuard const&) = delete;

private:
    XMP::CMeta* m_pRoot;
    RUV::IErrorContext* m_pParent;
};

// What has to go: items of arrays (the deepest array item on a finding's path, so that
// one bad entry does not take its neighbours along), then whole top-level properties.
struct SRemovals {
    // One entry for each array, however many findings hit it. The indexes are unsorted and may
    // repeat until ExecuteRemovals puts them in order.
    struct SItems {
        RUV::CObjectPtr<XMP::CArray> pArray;
        int nDepth;
        std::vector<int> indexes;
    };
    std::vector<SItems> items;
    std::vector<XML::CUri*> properties;

    // Findings on items 4 and 2 of the same array share one entry with the indexes {4, 2}. They
    // have to be together, since deleting one item moves those behind it.
    void AddItem(XMP::CArray* pArray, int nDepth, int nIndex)
    {
        for (SItems& entry : items) {
            if (entry.pArray.get() == pArray) {
                entry.indexes.push_back(nIndex);
                return;
            }
        }
        items.push_back(SItems{RUV::CObjectPtr<XMP::CArray>(pArray), nDepth, {nIndex}});
    }
    // Names are compared as pointers. That finds repeats because both callers pass the key object
    // taken from the root itself, so two findings on one property give one entry.
    void AddProperty(XML::CUri* pFullName)
    {
        if (std::find(properties.begin(), properties.end(), pFullName) == properties.end())
            properties.push_back(pFullName);
    }
    // RemoveInvalid treats this as failure: the validation was not clean but gave nothing to
    // delete, so a further round would end the same way.
    bool Empty() const noexcept { return items.empty() && properties.empty(); }
};

// The path segment of the property (or field) at the position, as error paths write it.
TText Segment(XMP::CMeta* pRoot, XMP::CStructure* pStructure, int nPosition)
{
    // A namespace without a prefix gives the bare name, otherwise the form is that of
    // "dc:creator". LocatePath compares whole segments, so this has to agree exactly with the
    // spelling in the error paths.
    unsigned short const* szPrefix = pRoot->GetPrefix(pStructure->GetSchema(nPosition));
    TText segment;
    if (szPrefix) {
        segment = szPrefix;
        segment += W(u":");
    }
    segment += pStructure->GetName(nPosition);
    return segment;
}

// Follows the path from the root; false when its first segment names no property.
bool LocatePath(XMP::CMeta* pRoot, TText const& path, SRemovals& removals)
{
    XMP::CNode* pNode = pRoot;
    XML::CUri* pTop = nullptr;
    XMP::CArray* pDeepest = nullptr;
    int nDeepestIndex = -1;
    int nDepth = 0;
    uint64_t nAt = 0;
    while (nAt <= path.size() && pNode) {
        // After the last segment nEnd is the length of the path, so nAt becomes one more than that
        // and ends the loop. A path of 12 characters without a slash leaves nAt at 13.
        uint64_t nEnd = path.Find(static_cast<unsigned short>('/'), nAt);
        if (nEnd == TText::npos)
            nEnd = path.size();
        TText const segment(path.data() + nAt, nEnd - nAt);
        nAt = nEnd + 1;
        ++nDepth;
        XMP::CNode* pNext = nullptr;
        int nIndex = -1;
        if (segment[0] == '@') {
            // A qualifier's finding belongs to the value it qualifies.
            break;
        } else if (ruv_swscanf(segment.data(), W(u"*[%d]"), &nIndex) == 1) {
            // An index out of range, or one on a node that is no array, leaves pNext null and ends
            // the walk. What was resolved up to there still decides the removal.
            auto* pArray = dynamic_cast<XMP::CArray*>(pNode);
            if (pArray && nIndex >= 0 && nIndex < pArray->size()) {
                pNext = pArray->GetAt(nIndex);
                pDeepest = pArray;
                nDeepestIndex = nIndex;
            }
        } else if (auto* pStructure = dynamic_cast<XMP::CStructure*>(pNode)) {
            for (int i = pStructure->GetBegin(); i != pStructure->GetEnd(); i = pStructure->GetNext(i)) {
                if (Segment(pRoot, pStructure, i) == segment) {
                    pNext = pStructure->GetValue(i);
                    // Only the root's own properties can be removed whole, so a field further down
                    // does not change pTop. If no array lies on its path, the finding takes the
                    // entire top-level property along.
                    if (pNode == pRoot)
                        pTop = pStructure->GetKey(i);
                    break;
                }
            }
        }
        pNode = pNext;
    }
    if (!pTop)
        return false;
    if (pDeepest)
        removals.AddItem(pDeepest, nDepth, nDeepestIndex);
    else
        removals.AddProperty(pTop);
    return true;
}

// The removals that the findings call for; false when a finding cannot be located.
bool LocateFindings(XMP::CMeta* pRoot, std::vector<CFindingLocator::SFinding> const& findings, SRemovals& removals)
{
    // Taken from the root's own namespace pool, because the comparison further down is between
    // pointers and not texts.
    XML::CUri* pExtensions =
        pRoot->GetNamespacePool()->UriRefFromString(MetadataInternal::Widen(XMP::szSchemaPDFAExtension).data());
    // A single finding that cannot be placed fails the whole call. Its cause would stay in the
    // tree, and the next validation would report it again.
    for (CFindingLocator::SFinding const& finding : findings) {
        if (!finding.path.empty()) {
            if (!LocatePath(pRoot, finding.path, removals))
                return false;
            continue;
        }
        bool bLocated = false;
        for (int i = pRoot->GetBegin(); i != pRoot->GetEnd(); i = pRoot->GetNext(i)) {
            XML::CUri* pNamespace = pRoot->GetSchema(i);
            bool bMatch = false;
            if (finding.bHasName) {
                unsigned short const* szPrefix = pRoot->GetPrefix(pNamespace);
                // A missing prefix counts as an empty one, so a property without prefix can match
                // a finding that names none.
                bMatch = finding.name == pRoot->GetName(i) && finding.prefix == (szPrefix ? szPrefix : W(u""));
            } else if (!finding.ns.empty()) {
                bMatch = RUV::IsObjectAddress(pNamespace) && finding.ns == pNamespace->_GetString();
            } else {
                // What the root reports without a name concerns the extension schemas it
                // declares (a value type they use and do not define).
                bMatch = pNamespace == pExtensions;
            }
            if (bMatch) {
                // The loop goes on after a match, since a namespace finding concerns all
                // properties in that namespace. Nothing is deleted yet, which keeps the positions
                // of the loop valid.
                removals.AddProperty(pRoot->GetKey(i));
                bLocated = true;
            }
        }
        if (!bLocated)
            return false;
    }
    return true;
}

// Has to run before the deletion, because the node reports its own removal.
void ReportRemoved(XMP::CNode* pNode)
{
    if (RUV::IsObjectAddress(pNode))
        pNode->ReportError(MetadataInternal::RemovedError("because it cannot be repaired"));
}

// Inner arrays first, so that an array is still alive when its items go; each array's
// items from the back, so that the indexes stay right.
void ExecuteRemovals(XMP::CMeta* pRoot, SRemovals& removals)
{
    std::sort(removals.items.begin(), removals.items.end(),
              [](SRemovals::SItems const& a, SRemovals::SItems const& b) { return a.nDepth > b.nDepth; });
    for (SRemovals::SItems& entry : removals.items) {
        std::vector<int>& indexes = entry.indexes;
        std::sort(indexes.begin(), indexes.end());
        // Two findings may name the same item. Deleting its index twice would take the neighbour
        // that moved into its place. The indexes {3, 1, 3} become {1, 3} and are deleted as 3,
        // then 1.
        indexes.erase(std::unique(indexes.begin(), indexes.end()), indexes.end());
        for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
            if (*it >= entry.pArray->size())
                continue;
            ReportRemoved(entry.pArray->GetAt(*it));
            entry.pArray->Delete(*it);
        }
    }
    for (XML::CUri* pFullName : removals.properties) {
        ReportRemoved(pRoot->_GetProperty(pFullName));
        pRoot->_RemoveProperty(pFullName);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// History events

void CMetadata::AddHistoryEvent(unsigned short const* szAction, unsigned short const* szParameters)
{
    // The event is only queued here. Finalize writes it to the XMP history, so an event added
    // after that waits for the next save.
    SetDirty();
    m_aHistoryEvents.Add(new CXMPHistoryEvent(szAction, szParameters));
}

// Kept in a queue of its own so that these events come last in the history, whatever the order of
// the calls: AppendHistoryEvents puts them behind the others.
void CMetadata::AddHistoryPostEvent(unsigned short const* szAction, unsigned short const* szParameters)
{
    SetDirty();
    m_aHistoryPostEvents.Add(new CXMPHistoryEvent(szAction, szParameters));
}

// ---------------------------------------------------------------------------------------
// Before a save

bool CMetadata::UpdatePdfProperties()
{
    // There may be no metadata even after this call. That is not a failure: the method writes
    // nothing and returns true.
    GetXmp(IsPDFA() || IsPdf2());
    XMP::CMeta* pMeta = Meta();
    if (!pMeta)
        return true;
    SetDirty();
    BindPrefix(pMeta, XMP::eSchemaPDF);
    BindPrefix(pMeta, XMP::eSchemaDublinCore);
    pMeta->SetPropertyLiteral(Schema(XMP::eSchemaDublinCore), W(u"format"), W(u"application/pdf"));

    CCompliance const* pCompliance = Compliance();
    if (pCompliance && !pCompliance->IsEmpty()) {
        RUV::CMajorMinorVersion const version = pCompliance->GetVersion();
        TText text;
        // Major and minor are joined as plain decimals, so 1 and 7 give "1.7".
        text.Format(W(u"%d.%d"), static_cast<int>(version.GetMajor()), static_cast<int>(version.GetMinor()));
        pMeta->SetPropertyLiteral(Schema(XMP::eSchemaPDF), W(u"PDFVersion"), text.data());
    }

    // Both branches bring the identification up to date. A document that is not PDF/A loses all
    // four properties, as leftovers would claim a conformance it does not have.
    XML::CUri* pId = Schema(XMP::eSchemaPDFAid);
    if (IsPDFA()) {
        TText part;
        part.Format(W(u"%d"), PDFAPart());
        pMeta->SetPropertyLiteral(pId, W(u"part"), part.data());
        // The part is overwritten, but these two would survive from an earlier identification and
        // then stand beside a part they were not written for.
        pMeta->_RemoveProperty(pId, W(u"amd"));
        pMeta->_RemoveProperty(pId, W(u"corr"));
        int const nLevel = ConformanceLevel();
        pMeta->SetPropertyLiteral(pId, W(u"conformance"),
                                  nLevel == CCompliance::eLevelA ? W(u"A") : nLevel == CCompliance::eLevelB ? W(u"B") : W(u"U"));
        pMeta->SetPrefix(pId, W(u"pdfaid"));
    } else {
        for (char16_t const* szName : {u"part", u"amd", u"corr", u"conformance"})
            pMeta->_RemoveProperty(pId, W(szName));
    }
    return true;
}

void CMetadata::AppendHistoryEvents()
{
    for (int i = 0; i < m_aHistoryPostEvents.size(); ++i)
        m_aHistoryEvents.Add(m_aHistoryPostEvents.GetAt(i));
    // Each event is recorded by one save; a document ended again records only what was
    // queued since.
    m_aHistoryPostEvents.Clear();
}

bool CMetadata::Finalize()
{
    SetDirty();
    // One moment serves the whole save: an existing modification date is kept, otherwise the local
    // time is taken, and the same value goes into MetadataDate and each history event.
    CDate modified;
    if (!GetModDate(modified)) {
        modified.SetLocalTime(nullptr, RUV::CDate::eFieldsFromTime);
        SetModDate(&modified, eSetDefault);
    }
    // Only on request, and only if there is none, the creation date is filled in. It takes the
    // modification date and not a new reading of the clock, so the two are equal.
    if (m_bCompleteCreationDate) {
        CDate created;
        if (!GetCreationDate(created))
            SetCreationDate(&modified, eSetDefault);
    }

    TText producer;
    // The first call has no buffer and only asks for the size. The second fills the string from
    // outside, which is why its length has to be adjusted afterwards.
    int const nProducer = GetProducer(nullptr, 0);
    if (nProducer > 0) {
        producer = TText(static_cast<uint64_t>(nProducer));
        GetProducer(producer.data(), nProducer);
        producer.AdjustLength(TText::npos);
    } else {
        producer = RUV::CLibrary::GetInstance()->GetProducer();
        // A library without producer text names none.
        if (!producer.empty())
            SetProducer(producer.data(), eSetDefault);
    }

    bool const bPDFA = IsPDFA();
    // Without metadata the method ends before the queues are touched, so the events stay queued.
    // Dates and producer have been set by then.
    GetXmp(bPDFA || IsPdf2());
    XMP::CMeta* pMeta = Meta();
    if (!pMeta)
        return true;
    BindPrefix(pMeta, XMP::eSchemaXMPBasic);
    pMeta->_SetProperty(Schema(XMP::eSchemaXMPBasic), W(u"MetadataDate"),
                        RUV::CObjectPtr<XMP::CNode>(pMeta->CreateLiteral(&modified)));

    // Has to come before the events are counted, or those of the second queue would be missed.
    AppendHistoryEvents();
    XMP::CMediaManagement::TMode const eMode = bPDFA ? XMP::CMediaManagement::eCreate : XMP::CMediaManagement::eUpdate;
    int const nEvents = m_aHistoryEvents.size();
    // A save without events still updates the media-management data once, with neither agent nor
    // action.
    if (nEvents == 0) {
        XMP::CMediaManagement::Update(pMeta, eMode, false, nullptr, modified, nullptr, nullptr);
        return true;
    }
    // Made once outside the loop, so that the text handed to each call stays alive. A library
    // without producer text gives a null agent.
    CTextString const agent(producer.empty() ? nullptr : producer.data());
    for (int i = 0; i < nEvents; ++i) {
        CXMPHistoryEvent const* pEvent = m_aHistoryEvents.GetAt(i);
        unsigned short const* szParameters = pEvent->GetParameters();
        // Empty parameters are replaced by a fixed sentence for PDF/A and by null otherwise.
        if (!*szParameters)
            szParameters = bPDFA ? W(u"No additional information provided") : nullptr;
        // The third argument is true for each event but the last: three events give true, true,
        // false.
        XMP::CMediaManagement::Update(pMeta, eMode, i < nEvents - 1, agent.GetUnicode(), modified,
                                      pEvent->GetAction(), szParameters);
    }
    // Cleared once all events are written, so that a second Finalize does not record them again.
    m_aHistoryEvents.Clear();
    return true;
}

// ---------------------------------------------------------------------------------------
// Repair

bool CMetadata::RemoveInvalid(XMP::CMeta* pRoot, XMP::CSchemaDescriptionPool* pSchemas)
{
    CXMPErrorContext& context = m_pDocument->GetXMPEnvironment()->GetXMPContext();
    // Part 1 has validator options of its own; all other parts share one set.
    XMP::CValidator::COptions const options =
        PDFAPart() == 1 ? XMP::CValidator::s_pdfa1Options : XMP::CValidator::s_pdfa2Options;
    for (int nRound = 0;; ++nRound) {
        // The result of a validation is read from this flag in the environment's shared context,
        // so it has to be set again before each round.
        context.m_bClean = true;
        CFindingLocator locator(pRoot->GetParentContext());
        {
            // The block ends the guard and the suppressor before anything is deleted. The removals
            // are then reported to the root's real parent and are neither suppressed nor taken for
            // findings.
            CLocatorGuard const guard(pRoot, locator);
            RUV::CErrorSuppressor const suppressor(pRoot);
            XMP::CValidator validator;
            validator.ValidateMetadata(*pRoot, pSchemas, options, true, false);
        }
        if (context.m_bClean)
            return true;
        SRemovals removals;
        // Rounds count from 0, so with a limit of 6 the sixth validation is the last and at most
        // five removals happen, each checked by another validation. The order of the tests
        // matters: LocateFindings fills the removals that Empty looks at.
        if (nRound + 1 >= c_nValidationRounds || !LocateFindings(pRoot, locator.m_findings, removals) ||
            removals.Empty())
            return false;
        // Only what still fails goes.
        ExecuteRemovals(pRoot, removals);
        m_bInformationLoss = true;
    }
}

bool CMetadata::Repair()
{
    // Runs here and again on each way out, so that the last call sees the tree as the repair left
    // it.
    Harmonize();
    XMP::CMeta* pMeta = Meta();
    CXMPEnvironment* pEnvironment = m_pDocument ? m_pDocument->GetXMPEnvironment() : nullptr;
    if (!pMeta || !pEnvironment)
        return Harmonize();
    SetDirty();
    bool const bPDFA = IsPDFA();
    // This context belongs to the environment and outlives the call, so the flag is set in both
    // cases and not only for PDF/A.
    pEnvironment->GetXMPContext().m_bStrict = bPDFA;

    int const nPart = PDFAPart();
    CXMPEnvironment::TSchemas const eSet = nPart == 1   ? CXMPEnvironment::ePDFA_1
                                           : nPart == 2 ? CXMPEnvironment::ePDFA_2
                                           : nPart == 3 ? CXMPEnvironment::ePDFA_3
                                                        : CXMPEnvironment::eXMP_2005_06;
    XMP::CSchemaDescriptionPool* pBase = pEnvironment->GetXMPSchemas(eSet);
    if (!RUV::IsObjectAddress(pBase))
        return Harmonize();
    // Reads Meta() at each call and not a tree kept from before, so that a second call also finds
    // descriptions generated in between.
    auto extract = [&]() {
        RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pPool(new XMP::CSchemaDescriptionPool(pBase, false));
        XMP::CSchemaParser parser;
        parser.ExtractSchemas(*Meta(), pPool);
        return pPool;
    };
    RUV::CObjectPtr<XMP::CSchemaDescriptionPool> pExtensions = extract();

    if (bPDFA) {
        // The schemas the system writes itself are described in the metadata that uses
        // them.
        struct SOwnSchema {
            XML::CUri* pNamespace;
            unsigned short const* szProperty;
            CXMPEnvironment::TSchemas eSet;
        };
        XML::CUri* pOcr =
            pMeta->GetNamespacePool()->UriRefFromString(MetadataInternal::Widen(XMP::szSchemaOCR).data());
        SOwnSchema const own[] = {
            {pMeta->GetPredefinedSchema(XMP::eSchemaPDFUAid), W(u"part"), CXMPEnvironment::ePDFUA_1},
            {pOcr, W(u"Barcode"), CXMPEnvironment::eOCR_1},
        };
        for (SOwnSchema const& schema : own) {
            // A description is added only when the schema's property is in use and the metadata
            // does not describe the namespace yet.
            if (!Meta()->_GetProperty(schema.pNamespace, schema.szProperty) ||
                pExtensions->GetSchemaDescription(schema.pNamespace))
                continue;
            XMP::CSchemaDescriptionPool* pOwn = pEnvironment->GetXMPSchemas(schema.eSet);
            if (!RUV::IsObjectAddress(pOwn))
                continue;
            XMP::CSchemaXMPGenerator generator;
            generator.GenerateXMP(pOwn->GetCurrentSchemaMap(), Meta());
            // The pool was made before the description was written. Without a new one the repair
            // would not know the namespace just described.
            pExtensions = extract();
        }
    }

    XMP::CRepair repair;
    RUV::CObjectPtr<XMP::CMeta> const pRepaired = repair.RepairMetadata(
        *Meta(), pExtensions, bPDFA ? XMP::CRepair::iPdfaOptions : XMP::CRepair::iPdfOptions, false);
    // From here on the repaired tree is the document's metadata, and the steps below work on
    // pRepaired and no longer on pMeta. Without a result the packet keeps its tree.
    if (pRepaired.IsValid())
        m_pPacket->SetMetadata(pRepaired);
    // The flag is only ever raised here: a loss noted earlier is not cleared by a repair that lost
    // nothing.
    if (!m_bInformationLoss)
        m_bInformationLoss = repair.HadInformationLoss();

    if (bPDFA && pRepaired.IsValid()) {
        if (!RemoveInvalid(pRepaired, pBase)) {
            // Nothing valid remains: the document goes without XMP.
            m_pPacket = nullptr;
            pExtensions = nullptr;
            RUV::IErrorContext::ReportError(pEnvironment->GetContext(), new CError(c_warnInvalidXmp, 0));
            m_bInformationLoss = true;
            return Harmonize();
        }
        // PDF/A wants one author item, which Info "Author" repeats.
        auto* pCreator = dynamic_cast<XMP::CArray*>(
            pRepaired->_GetProperty(pRepaired->GetPredefinedSchema(XMP::eSchemaDublinCore), W(u"creator")));
        // Runs after RemoveInvalid, so authors already removed do not get into the joined text.
        // The items "A" and "B" become the single item "A, B"; a list of one is left alone.
        if (pCreator && pCreator->size() > 1) {
            TText joined;
            for (int i = 0; i < pCreator->size(); ++i) {
                if (i > 0)
                    joined += W(u", ");
                XMP::CNode* pItem = pCreator->GetAt(i);
                if (RUV::IsObjectAddress(pItem))
                    joined += pItem->_GetTextContent();
            }
            // The joined text has to be complete by now, as it is read from the items that go
            // here.
            pCreator->Clear();
            pCreator->Add(RUV::CObjectPtr<XMP::CNode>(pRepaired->CreateLiteral(joined.data(), nullptr)));
        }
    }
    return Harmonize();
}

} // namespace PDF
