// The XMP value tree and the namespace pool of its names.
#include <libxmp/xmptree.h>

#include "xmpinternal.h"

#include <libxml/xmluri.h>

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace RDF {

using XMP::Internal::CText;
using XMP::Internal::W;

namespace {

// Full names are formed in room of this many units; a longer join is refused.
constexpr uint64_t kMaxFullNameUnits = 256;

// Null becomes a copy of the empty text, so a null result means that memory ran out. The caller
// frees the copy with std::free.
unsigned short* Dup(unsigned short const* sz)
{
    return ruv_wcsdup(sz ? sz : W(u""));
}

} // namespace

// Uses the caller's URI pool when there is one. Trees that share a pool also share the URI objects
// in it, so their namespaces can be compared by address.
CUriNamespacePool::CUriNamespacePool(XML::CUriPool* pUriPool)
{
    if (RUV::IsObjectAddress(pUriPool))
        m_pUriPool = pUriPool;
    else
        m_pUriPool = new XML::CUriPool;
}

CUriNamespacePool::~CUriNamespacePool()
{
    std::free(m_pLinks);
    std::free(m_pLinkSlots);
    // The prefixes are copies made by Dup that the map holds as plain pointers, so they have to be
    // freed before the entries are cleared.
    for (int i = m_prefixes.GetBegin(); i != m_prefixes.GetEnd(); i = m_prefixes.GetNext(i))
        std::free(m_prefixes.GetValue(i));
    m_prefixes.Clear();
}

bool CUriNamespacePool::OnIsValid() const
{
    return m_pUriPool.IsValid();
}

XML::CUri* CUriNamespacePool::UriRefFromString(unsigned short const* szText)
{
    // A null text gives null, which is not the same as the URI of the empty text.
    return szText ? m_pUriPool->UriFromString(szText) : nullptr;
}

// Joins namespace and local name into the URI that serves as a property's key, and records which
// namespace it was made from, so that GetNamespace and GetLocalName can split it again. The answer
// is null for a name that is too long or is already recorded with another namespace.
XML::CUri* CUriNamespacePool::UriRefFromNsLocalName(XML::CUri* pNamespace, unsigned short const* szLocalName)
{
    // The namespace is kept in the tables, so it has to be one of this pool's URIs.
    XML::CUri* pNs = PooledNamespace(pNamespace);

    // The join is formed on the stack: longer ones are refused anyway.
    unsigned short const* szNs = pNs ? pNs->_GetString() : nullptr;
    size_t const nNs = szNs ? ruv_wcslen(szNs) : 0;
    size_t const nLocal = szLocalName ? ruv_wcslen(szLocalName) : 0;
    // The terminator counts as well, so the longest name that fits has 255 units.
    if (nNs + nLocal + 1 > kMaxFullNameUnits)
        return nullptr;
    unsigned short joined[kMaxFullNameUnits];
    if (nNs)
        std::memcpy(joined, szNs, nNs * sizeof(unsigned short));
    if (nLocal)
        std::memcpy(joined + nNs, szLocalName, nLocal * sizeof(unsigned short));
    // The 32 units of the Dublin Core namespace and the 5 of "title" put the terminator at
    // joined[37]; the length passed on leaves it out.
    joined[nNs + nLocal] = 0;
    // The full name shares the namespace's components where it can.
    XML::CUri* pFullName = m_pUriPool->UriFromString(joined, nNs + nLocal, pNs);
    if (!pFullName)
        return nullptr;
    // New, or formed before without a namespace: the namespace is (re)recorded.
    if (SLink const* pKnown = FindLink(pFullName); pKnown && pKnown->m_pNamespace)
        return pKnown->m_pNamespace == pNs ? pFullName : nullptr;
    // The same text can come from two splits, as "x:a/" with "bc" and "x:a/b" with "c". One link
    // per name cannot hold both, so the test above keeps the first namespace and refuses the
    // second.
    SetLink(pFullName, pNs);
    return pFullName;
}

namespace {

// Fibonacci hashing: the top bits of the product spread even addresses at a steady
// stride (objects allocated one after the other) over the whole table.
uint32_t LinkSlot(XML::CUri const* pFullName, uint32_t nMask) noexcept
{
    auto const n = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pFullName));
    // The mask is 2^k - 1: its width is k (no population count, which may be a call).
    int const nBits = static_cast<int>(std::bit_width(nMask));
    // For a table of 64 slots the mask is 63 and its width 6, so the shift by 58 leaves a number
    // from 0 to 63. The mask must not be 0, as a shift by 64 is undefined; the smallest table made
    // by SetLink has 64 slots.
    return static_cast<uint32_t>((n * 0x9E3779B97F4A7C15ull) >> (64 - nBits));
}

} // namespace

// Open addressing with linear probing: starting at the name's slot, it goes on until it meets the
// name or an empty slot. SetLink keeps at least half of the slots empty, which guarantees the end
// of the search. Names are compared by address, so pFullName has to be the pool's own object.
CUriNamespacePool::SLink const* CUriNamespacePool::FindLink(XML::CUri const* pFullName) const noexcept
{
    if (!m_pLinkSlots || !pFullName)
        return nullptr;
    for (uint32_t n = LinkSlot(pFullName, m_nLinkMask);; n = (n + 1) & m_nLinkMask) {
        // A mark is the index into m_pLinks plus one, which leaves 0 free to mean an empty slot:
        // mark 5 leads to m_pLinks[4].
        uint32_t const nMark = m_pLinkSlots[n];
        if (nMark == 0)
            return nullptr;
        if (m_pLinks[nMark - 1].m_pFullName == pFullName)
            return &m_pLinks[nMark - 1];
    }
}

// Changes the namespace of a known name or appends a new link. Appending can move m_pLinks, so a
// pointer from FindLink must not be used after this call.
void CUriNamespacePool::SetLink(XML::CUri* pFullName, XML::CUri* pNamespace)
{
    if (SLink const* pKnown = FindLink(pFullName)) {
        const_cast<SLink*>(pKnown)->m_pNamespace = pNamespace;
        return;
    }
    // Keeps the doubled counts below within 32 bits: with at most 2^29 links the table stops
    // growing at 2^30 slots.
    if (m_nLinkCount >= (1u << 29))
        RUV::ThrowMemoryAllocateError();
    if (m_nLinkCount == m_nLinkCapacity) {
        uint32_t const nCapacity = m_nLinkCapacity ? m_nLinkCapacity * 2 : 32;
        // The result is tested before it replaces m_pLinks: when realloc fails, the old block is
        // still there and the destructor frees it.
        auto* pLinks = static_cast<SLink*>(std::realloc(m_pLinks, nCapacity * sizeof(SLink)));
        if (!pLinks)
            RUV::ThrowMemoryAllocateError();
        m_pLinks = pLinks;
        m_nLinkCapacity = nCapacity;
    }
    uint32_t const nSlots = m_pLinkSlots ? m_nLinkMask + 1 : 0;
    // The table grows before it would be more than half full. With 64 slots the 33rd link gives 66
    // > 64 and doubles it to 128.
    if ((m_nLinkCount + 1) * 2 > nSlots) {
        uint32_t const nNewSlots = nSlots ? nSlots * 2 : 64;
        // Cleared by writing, not by calloc: fresh pages are then faulted in once, not
        // first as shared zero pages for the reads and again for the writes.
        auto* pSlots = static_cast<uint32_t*>(std::malloc(nNewSlots * sizeof(uint32_t)));
        if (!pSlots)
            RUV::ThrowMemoryAllocateError();
        std::memset(pSlots, 0, nNewSlots * sizeof(uint32_t));
        // The slot of a name depends on the size of the table, so all links are placed anew. They
        // are distinct already, so looking for an empty slot is enough.
        for (uint32_t i = 0; i < m_nLinkCount; ++i) {
            uint32_t n = LinkSlot(m_pLinks[i].m_pFullName, nNewSlots - 1);
            while (pSlots[n])
                n = (n + 1) & (nNewSlots - 1);
            pSlots[n] = i + 1;
        }
        // The old table goes only after the new one is complete; a failed allocation above leaves
        // the pool as it was.
        std::free(m_pLinkSlots);
        m_pLinkSlots = pSlots;
        m_nLinkMask = nNewSlots - 1;
    }
    // Computed after a possible growth, since the mask may have changed. FindLink has already
    // shown that the name is absent, so the first empty slot is the right one.
    uint32_t n = LinkSlot(pFullName, m_nLinkMask);
    while (m_pLinkSlots[n])
        n = (n + 1) & m_nLinkMask;
    m_pLinks[m_nLinkCount] = SLink{pFullName, pNamespace};
    // The count is raised first and then stored, which gives the index plus one: the very first
    // link lies in m_pLinks[0] and has mark 1.
    m_pLinkSlots[n] = ++m_nLinkCount;
}

// Answers this pool's own URI object for a namespace that may belong to another pool, and null for
// an invalid one.
XML::CUri* CUriNamespacePool::PooledNamespace(XML::CUri* pNamespace)
{
    // Names come in runs of one namespace: the last one found in the pool is not looked
    // up again (the pool keeps it, so its address cannot be reused meanwhile).
    if (pNamespace && pNamespace == m_pLastNamespace)
        return pNamespace;
    if (!RUV::IsValidObject(pNamespace))
        return nullptr;
    XML::CUri* pNs = m_pUriPool->Import(pNamespace);
    // Only an address that is already the pool's own is remembered. A foreign URI can be freed and
    // its address taken by another one, which the shortcut above would then mistake for it.
    if (pNs == pNamespace)
        m_pLastNamespace = pNs;
    return pNs;
}

XML::CUri* CUriNamespacePool::Import(XML::CUri* pUri)
{
    return m_pUriPool->Import(pUri);
}

XML::CUri* CUriNamespacePool::UriFromComponents(unsigned short const* szScheme, unsigned short const* szAuthority,
                                                unsigned short const* szPath, unsigned short const* szQuery,
                                                unsigned short const* szFragment)
{
    return m_pUriPool->UriFromComponents(szScheme, szAuthority, szPath, szQuery, szFragment);
}

XML::CUri* CUriNamespacePool::Resolve(XML::CUri const* pBase, XML::CUri* pReference)
{
    return m_pUriPool->Resolve(pBase, pReference);
}

// The answer points into the text of the full name and lives as long as that URI does. It is null
// for a name this pool has not recorded.
unsigned short const* CUriNamespacePool::GetLocalName(XML::CUri const* pFullName) const
{
    if (!RUV::IsObjectAddress(pFullName))
        return nullptr;
    SLink const* pLink = FindLink(pFullName);
    if (!pLink)
        return nullptr;
    XML::CUri const* pNamespace = pLink->m_pNamespace;
    unsigned short const* szFullName = pFullName->_GetString();
    // The local name starts right behind the namespace, at unit 32 for a Dublin Core name. A name
    // recorded without a namespace is all local name.
    return pNamespace ? szFullName + ruv_wcslen(pNamespace->_GetString()) : szFullName;
}

// Null has two meanings here: the name is not recorded, or it was recorded without a namespace.
// GetLocalName tells them apart, as it is null only for the first.
XML::CUri* CUriNamespacePool::GetNamespace(XML::CUri const* pFullName) const
{
    if (!RUV::IsObjectAddress(pFullName))
        return nullptr;
    SLink const* pLink = FindLink(pFullName);
    return pLink ? pLink->m_pNamespace : nullptr;
}

// Binds a prefix to a namespace, replacing an earlier one. A null prefix or an invalid namespace
// changes nothing, so a binding cannot be removed this way.
void CUriNamespacePool::SetPrefix(XML::CUri* pNamespace, unsigned short const* szPrefix)
{
    if (!szPrefix)
        return;
    XML::CUri* pNs = PooledNamespace(pNamespace);
    if (!pNs)
        return;
    // The last binding is kept aside so that a run of names with one namespace needs no map
    // lookup.
    if (pNs == m_pLastPrefixNamespace && ruv_wcscmp(m_szLastPrefix, szPrefix) == 0)
        return;
    unsigned short* szOld = m_prefixes.GetEntry(pNs);
    // Readers bind the prefix of every name they meet, nearly always the bound one.
    if (szOld && ruv_wcscmp(szOld, szPrefix) == 0) {
        m_pLastPrefixNamespace = pNs;
        m_szLastPrefix = szOld;
        return;
    }
    // The copy is made before the old text is freed: szPrefix may point into that text, and a
    // failed allocation leaves the old binding in place.
    unsigned short* szCopy = Dup(szPrefix);
    if (!szCopy)
        RUV::ThrowMemoryAllocateError();
    std::free(szOld);
    m_prefixes.AddEntry(pNs, szCopy);
    m_pLastPrefixNamespace = pNs;
    // m_szLastPrefix may have pointed at the text just freed, so it has to be renewed together
    // with the entry.
    m_szLastPrefix = szCopy;
}

// The text belongs to the pool and is valid until SetPrefix binds another prefix to the same
// namespace.
unsigned short const* CUriNamespacePool::GetPrefix(XML::CUri const* pNamespace) const
{
    if (!RUV::IsValidObject(pNamespace))
        return nullptr;
    // Usually a URI of this pool; one of another pool is found by its text.
    if (unsigned short const* szPrefix = m_prefixes.GetEntry(const_cast<XML::CUri*>(pNamespace)))
        return szPrefix;
    // Get only looks for an equal URI, where Import may add one, so asking for a prefix leaves the
    // pool unchanged. The second lookup is skipped when it would use the same key again.
    XML::CUri* pNs = m_pUriPool->Get(pNamespace);
    return pNs && pNs != pNamespace ? m_prefixes.GetEntry(pNs) : nullptr;
}

} // namespace RDF

namespace XMP {

using Internal::CText;
using Internal::W;

// The '/' or '#' at the end is part of each namespace. Full names are formed by plain joining with
// no separator added, so without it the names would differ from those in metadata.
char const szSchemaDublinCore[] = "http://purl.org/dc/elements/1.1/";
char const szSchemaXMPBasic[] = "http://ns.adobe.com/xap/1.0/";
char const szSchemaXMPBasicJobTicket[] = "http://ns.adobe.com/xap/1.0/bj/";
char const szSchemaXMPMediaManagement[] = "http://ns.adobe.com/xap/1.0/mm/";
char const szSchemaXMPPagedText[] = "http://ns.adobe.com/xap/1.0/t/pg/";
char const szSchemaXMPRightsManagement[] = "http://ns.adobe.com/xap/1.0/rights/";
char const szSchemaPDF[] = "http://ns.adobe.com/pdf/1.3/";
char const szSchemaPDFAid[] = "http://www.aiim.org/pdfa/ns/id/";
char const szSchemaPDFUAid[] = "http://www.aiim.org/pdfua/ns/id/";
char const szSchemaEXIF[] = "http://ns.adobe.com/exif/1.0/";
char const szSchemaTIFF[] = "http://ns.adobe.com/tiff/1.0/";
char const szSchemaPhotoshop[] = "http://ns.adobe.com/photoshop/1.0/";
char const szFSchemaDimensions[] = "http://ns.adobe.com/xap/1.0/sType/Dimensions#";
char const szFSchemaThumbnail[] = "http://ns.adobe.com/xap/1.0/g/img/";
char const szFSchemaResourceEvent[] = "http://ns.adobe.com/xap/1.0/sType/ResourceEvent#";
char const szFSchemaResourceRef[] = "http://ns.adobe.com/xap/1.0/sType/ResourceRef#";
char const szFSchemaVersion[] = "http://ns.adobe.com/xap/1.0/sType/Version#";
char const szFSchemaJob[] = "http://ns.adobe.com/xap/1.0/sType/Job#";
char const szQSchemaXMPIdentifier[] = "http://ns.adobe.com/xmp/Identifier/qual/1.0/";

namespace {

struct SPredefined {
    char const* m_szUri;
    // May be null: the last entry of the table has no prefix, so a null answer from
    // GetPredefinedSchemaPrefix does not prove the value out of range.
    char const* m_szPrefix;
};

// Indexed by TPredefinedSchema, so the order has to follow that enumeration. A new entry also
// means raising the limit 18 in both functions below and in CMeta::GetPredefinedSchema.
SPredefined const g_predefined[19] = {
    {szSchemaDublinCore, "dc"},
    {szSchemaXMPBasic, "xmp"},
    {szSchemaXMPBasicJobTicket, "xmpBJ"},
    {szSchemaXMPMediaManagement, "xmpMM"},
    {szSchemaXMPPagedText, "xmpTPg"},
    {szSchemaXMPRightsManagement, "xmpRights"},
    {szSchemaPDF, "pdf"},
    {szSchemaPDFAid, "pdfaid"},
    {szSchemaPDFUAid, "pdfuaid"},
    {szSchemaEXIF, "exif"},
    {szSchemaTIFF, "tiff"},
    {szSchemaPhotoshop, "photoshop"},
    {szFSchemaDimensions, "stDim"},
    {szFSchemaThumbnail, "xapGImg"},
    {szFSchemaResourceEvent, "stEvt"},
    {szFSchemaResourceRef, "stRef"},
    {szFSchemaVersion, "stVer"},
    {szFSchemaJob, "stJob"},
    {szQSchemaXMPIdentifier, nullptr},
};

// Room for a date in the XMP form: with a fraction of a second and a zone offset it
// takes 29 units, so the room is generous.
constexpr size_t kDateRoom = 48;

RUV::IErrorContext* AsContext(CNode* pNode) noexcept
{
    return pNode;
}

} // namespace

char const* GetPredefinedSchemaUri(TPredefinedSchema eSchema) noexcept
{
    return eSchema >= 0 && eSchema <= 18 ? g_predefined[eSchema].m_szUri : nullptr;
}

char const* GetPredefinedSchemaPrefix(TPredefinedSchema eSchema) noexcept
{
    return eSchema >= 0 && eSchema <= 18 ? g_predefined[eSchema].m_szPrefix : nullptr;
}

// ---------------------------------------------------------------------------
// CNode

CNode::CNode(CMeta* pRoot, CStructure* pQualifiers)
    : RUV::CBasicErrorContext(RUV::IsObjectAddress(pRoot) ? static_cast<RUV::IErrorContext*>(pRoot) : nullptr),
      m_pRoot(RUV::IsObjectAddress(pRoot) ? pRoot : nullptr)
{
    // The qualifiers get this node as their context, so that an error on a qualifier climbs
    // through the node and its path includes the node's place in the tree.
    if (RUV::IsObjectAddress(pQualifiers)) {
        m_pQualifiers = pQualifiers;
        pQualifiers->SetParentContext(this);
    }
}

CNode::~CNode() = default;

unsigned short const* CNode::_GetTextContent() const
{
    return nullptr;
}

XML::CUri* CNode::_GetUriContent() const
{
    return nullptr;
}

bool CNode::_GetDateContent(RUV::CDate*) const
{
    return false;
}

// A node without a tree cannot create qualifiers or form names, so it does not count as valid.
bool CNode::OnIsValid() const
{
    return m_pRoot != nullptr;
}

CNode* CNode::GetQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName)
{
    return m_pQualifiers ? m_pQualifiers->_GetProperty(pNamespace, szLocalName) : nullptr;
}

CNode const* CNode::GetQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName) const
{
    return m_pQualifiers ? m_pQualifiers->_GetProperty(pNamespace, szLocalName) : nullptr;
}

// Creates the structure of qualifiers when the first one is set; most accessors below treat its
// absence as an empty set. Without a value or a tree nothing is stored and the answer is null.
CNode* CNode::SetQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pValue)
{
    if (!RUV::IsObjectAddress(pValue) || !m_pRoot)
        return nullptr;
    if (!m_pQualifiers) {
        m_pQualifiers = m_pRoot->CreateStructure();
        m_pQualifiers->SetParentContext(this);
    }
    return m_pQualifiers->_SetProperty(pNamespace, szLocalName, pValue);
}

RUV::CObjectPtr<CNode> CNode::RemoveQualifier(XML::CUri* pNamespace, unsigned short const* szLocalName)
{
    RUV::CObjectPtr<CNode> pRemoved;
    if (!m_pQualifiers)
        return pRemoved;
    pRemoved = m_pQualifiers->_RemoveProperty(pNamespace, szLocalName);
    // With the last qualifier the structure goes too, so a node without qualifiers has one form
    // only. pRemoved keeps the removed value alive for the caller.
    if (m_pQualifiers->GetCount() == 0)
        m_pQualifiers = nullptr;
    return pRemoved;
}

// Without qualifiers begin and end are both -1, so the usual loop from begin to end makes no
// round.
int CNode::GetQualifierBegin() const noexcept
{
    return m_pQualifiers ? m_pQualifiers->GetBegin() : -1;
}

int CNode::GetQualifierEnd() const noexcept
{
    return m_pQualifiers ? m_pQualifiers->GetEnd() : -1;
}

int CNode::GetQualifierNext(int nPosition) const noexcept
{
    return m_pQualifiers ? m_pQualifiers->GetNext(nPosition) : -1;
}

CNode* CNode::GetQualifierValue(int nPosition) const noexcept
{
    return m_pQualifiers ? m_pQualifiers->GetValue(nPosition) : nullptr;
}

XML::CUri* CNode::GetQualifierKey(int nPosition) const noexcept
{
    return m_pQualifiers ? m_pQualifiers->GetKey(nPosition) : nullptr;
}

XML::CUri* CNode::GetQualifierSchema(int nPosition) const
{
    return m_pQualifiers ? m_pQualifiers->GetSchema(nPosition) : nullptr;
}

unsigned short const* CNode::GetQualifierName(int nPosition) const
{
    return m_pQualifiers ? m_pQualifiers->GetName(nPosition) : nullptr;
}

// Answers the node the error has just climbed out of, as OnAddContextInfo stored it. The address
// is that of the CNode part, so it may be compared with or cast back to a CNode pointer and no
// other type.
void* CNode::GetChildPtr(RUV::CContextError* pError)
{
    auto* pChild = dynamic_cast<RUV::CPtrErrorProperty*>(pError->GetProperties().Get("ChildPtr"));
    return pChild ? pChild->GetValue() : nullptr;
}

void CNode::PrependPathSegment(RUV::CContextError* pError, unsigned short const* szSegment)
{
    RUV::CErrorProperties& properties = pError->GetProperties();
    RUV::CErrorProperty* pOld = properties.Get("XmpPath");
    if (!pOld) {
        properties.Add("XmpPath", szSegment);
        return;
    }
    // A path that is no text stays as it is.
    if (!dynamic_cast<RUV::CStrErrorProperty*>(pOld))
        return;
    CText path(szSegment);
    path += W(u"/");
    path += pOld->GetString();
    properties.SetProperty("XmpPath", new RUV::CStrErrorProperty(path.data()));
}

// The last step of each node's part in the climb. It marks a path that came through the qualifiers
// and then names this node as the child for the next context. Overrides have to read the old child
// before they call it.
void CNode::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    RUV::CErrorProperties& properties = pError->GetProperties();
    void* pChild = GetChildPtr(pError);
    // Both sides are brought to the CNode address before they become void pointers; the address of
    // another base of the same object could differ.
    if (pChild && m_pQualifiers && pChild == static_cast<void*>(static_cast<CNode*>(m_pQualifiers.get()))) {
        RUV::CErrorProperty* pOld = properties.Get("XmpPath");
        if (!pOld || dynamic_cast<RUV::CStrErrorProperty*>(pOld)) {
            // The qualifiers have already put their own segment in, so "p:q" becomes "@p:q". An
            // array above then makes it "*[0]/@p:q".
            CText path(W(u"@"));
            if (pOld)
                path += pOld->GetString();
            properties.SetProperty("XmpPath", new RUV::CStrErrorProperty(path.data()));
        }
    }
    properties.Remove("ChildPtr");
    properties.Add("ChildPtr", static_cast<void*>(this));
}

// ---------------------------------------------------------------------------
// CLiteral

CLiteral::CLiteral(CMeta* pRoot, unsigned short const* szText, unsigned short const* szLanguage)
    : CNode(pRoot), m_ownText(szText), m_language(szLanguage)
{
    // Readers go through m_szText whichever way the literal was made. Here it points into the
    // literal's own copy; in the placed form it points at the text behind the object.
    m_szText = m_ownText.data();
}

// The text is not copied, so it has to live as long as the literal. CMeta::CreateLiteral ensures
// that by placing it in the same allocation.
CLiteral::CLiteral(CMeta* pRoot, SPlacedText text, unsigned short const* szLanguage)
    : CNode(pRoot), m_szText(text.m_szText), m_language(szLanguage)
{
}

CLiteral::CLiteral(CMeta* pRoot, RUV::CDate const* pDate) : CNode(pRoot)
{
    // Starts with the empty text, which remains when there is no date or when it cannot be
    // written.
    m_szText = m_ownText.data();
    if (RUV::IsObjectAddress(pDate)) {
        unsigned short szDate[kDateRoom] = {};
        if (pDate->ToString(szDate, kDateRoom, RUV::CDate::eDateXMP))
            SetText(szDate);
    }
}

CLiteral::CLiteral(CMeta* pRoot, int nValue) : CNode(pRoot)
{
    unsigned short szText[32] = {};
    // The limit of 31 leaves the last unit of the zeroed buffer alone, so the text is terminated
    // in any case.
    ruv_swprintf(szText, 31, W(u"%d"), nValue);
    SetText(szText);
}

CLiteral::CLiteral(CMeta* pRoot, double dValue) : CNode(pRoot)
{
    unsigned short szText[64] = {};
    // The %g form keeps six significant digits: 3.14159265 is stored as "3.14159".
    ruv_swprintf(szText, 63, W(u"%g"), dValue);
    SetText(szText);
}

CLiteral::CLiteral(CMeta* pRoot, bool bValue) : CNode(pRoot)
{
    // The spelling matters: the validator compares booleans exactly and accepts these two texts
    // only.
    SetText(bValue ? W(u"True") : W(u"False"));
}

CLiteral::~CLiteral() = default;

void CLiteral::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

unsigned short const* CLiteral::_GetTextContent() const
{
    return m_szText;
}

// The URI is made in the tree's pool, which keeps it, so the caller gets a pointer it does not
// own. Without a tree the answer is null.
XML::CUri* CLiteral::_GetUriContent() const
{
    XML::CUriPool* pPool = m_pRoot ? m_pRoot->GetUriPool() : nullptr;
    return pPool ? pPool->UriFromString(m_szText) : nullptr;
}

bool CLiteral::_GetDateContent(RUV::CDate* pDate) const
{
    if (!RUV::IsObjectAddress(pDate))
        return false;
    return pDate->Set(m_szText, RUV::CDate::eDateXMP);
}

// ---------------------------------------------------------------------------
// Arrays

CArray::~CArray() = default;

// The array becomes the node's error context, without which a report on an item would not get the
// item's index or the path above it. Null is ignored.
void CArray::Add(CNode* pNode)
{
    if (!RUV::IsObjectAddress(pNode))
        return;
    pNode->SetParentContext(AsContext(this));
    RUV::CIObjectArray::Add(pNode);
}

// Replaces an existing item only; an index outside the array is ignored and does not extend it.
void CArray::SetAt(int nIndex, CNode* pNode)
{
    if (!RUV::IsObjectAddress(pNode) || nIndex < 0 || nIndex >= size())
        return;
    pNode->SetParentContext(AsContext(this));
    RUV::CIObjectArray::SetAt(nIndex, pNode);
}

void CArray::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    if (void* pChild = GetChildPtr(pError)) {
        // Compared as stored, without a type test per item: arrays can be long.
        RUV::IObject const* pChildObject = static_cast<CNode*>(pChild);
        int const n = size();
        for (int i = 0; i < n; ++i) {
            if (RUV::CIObjectArray::GetAt(i) == pChildObject) {
                CText segment;
                // The index counts from 0, so the third item gives "*[2]". A node stored twice is
                // named by its first place, as the search stops there.
                segment.Format(W(u"*[%d]"), i);
                PrependPathSegment(pError, segment.data());
                break;
            }
        }
    }
    // Comes last because it replaces ChildPtr, which the search above needs.
    CNode::OnAddContextInfo(pError);
}

void CSeq::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

void CBag::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

void CAlt::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

// The match is exact: "en" does not find "en-US", and the case counts. Null asks for the literal
// without a language. Items that are no literals are passed over, and of several matches the first
// one is answered.
CLiteral* CAlt::GetValueForLang(unsigned short const* szLanguage)
{
    unsigned short const* szWanted = szLanguage ? szLanguage : W(u"");
    int const n = size();
    for (int i = 0; i < n; ++i) {
        auto* pLiteral = dynamic_cast<CLiteral*>(GetAt(i));
        if (pLiteral && ruv_wcscmp(pLiteral->GetLanguage(), szWanted) == 0)
            return pLiteral;
    }
    return nullptr;
}

CLiteral const* CAlt::GetValueForLang(unsigned short const* szLanguage) const
{
    return const_cast<CAlt*>(this)->GetValueForLang(szLanguage);
}

unsigned short const* CAlt::_GetTextForLang(unsigned short const* szLanguage) const
{
    CLiteral const* pLiteral = GetValueForLang(szLanguage);
    return pLiteral ? pLiteral->GetText() : nullptr;
}

// ---------------------------------------------------------------------------
// CStructure

CStructure::~CStructure()
{
    // For a CMeta the table is already empty at this point, as its own destructor calls ReleaseAll
    // while the namespace pool is still there.
    ReleaseAll();
}

// The table holds plain pointers with one reference each, taken in _SetProperty; clearing the map
// alone would leak the nodes.
void CStructure::ReleaseAll() noexcept
{
    // Taken out first, so that a release that reaches back finds a consistent table.
    std::vector<CNode*> nodes;
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        nodes.push_back(GetValue(i));
    TMap::Clear();
    for (CNode* pNode : nodes)
        if (pNode)
            pNode->Release();
}

void CStructure::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

// The table is keyed by the full name alone. Its namespace and local name are not stored here but
// looked up in the tree's namespace pool.
XML::CUri* CStructure::GetSchema(int nPosition) const
{
    return m_pRoot ? m_pRoot->GetNamespacePool()->GetNamespace(GetKey(nPosition)) : nullptr;
}

unsigned short const* CStructure::GetName(int nPosition) const
{
    return m_pRoot ? m_pRoot->GetNamespacePool()->GetLocalName(GetKey(nPosition)) : nullptr;
}

// Searches by identity, not by content, and answers -1 when the node is not a direct value of this
// structure.
int CStructure::Find(CNode const* pNode) const noexcept
{
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        if (GetValue(i) == pNode)
            return i;
    return -1;
}

namespace {

// Turns a namespace and a local name into the key of the table. Forming the key records the name
// in the pool, even when it is for a mere lookup. The namespace is imported first, so a URI of
// another pool leads to the same key.
XML::CUri* FullName(CMeta* pRoot, XML::CUri* pNamespace, unsigned short const* szLocalName)
{
    if (!pRoot)
        return nullptr;
    RDF::CUriNamespacePool* pPool = pRoot->GetNamespacePool();
    XML::CUri* pNs = RUV::IsValidObject(pNamespace) ? pPool->Import(pNamespace) : nullptr;
    return pPool->UriRefFromNsLocalName(pNs, szLocalName);
}

} // namespace

CNode* CStructure::_GetProperty(XML::CUri* pNamespace, unsigned short const* szLocalName)
{
    return TMap::GetEntry(FullName(m_pRoot, pNamespace, szLocalName));
}

CNode const* CStructure::_GetProperty(XML::CUri* pNamespace, unsigned short const* szLocalName) const
{
    return TMap::GetEntry(FullName(m_pRoot, pNamespace, szLocalName));
}

CNode* CStructure::_GetProperty(XML::CUri const* pFullName)
{
    return TMap::GetEntry(const_cast<XML::CUri*>(pFullName));
}

CNode const* CStructure::_GetProperty(XML::CUri const* pFullName) const
{
    return TMap::GetEntry(const_cast<XML::CUri*>(pFullName));
}

// Also keeps m_pNamespace, the one namespace common to all fields. The first field sets it, and a
// field of another namespace makes it null. The overload that takes a full name leaves it alone.
CNode* CStructure::_SetProperty(XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pNode)
{
    if (!RUV::IsObjectAddress(pNode))
        return nullptr;
    XML::CUri* pNs =
        m_pRoot && RUV::IsValidObject(pNamespace) ? m_pRoot->GetNamespacePool()->Import(pNamespace) : nullptr;
    if (GetCount() == 0)
        m_pNamespace = pNs;
    else if (pNs != m_pNamespace)
        m_pNamespace = nullptr;
    return _SetProperty(FullName(m_pRoot, pNamespace, szLocalName), pNode);
}

CNode* CStructure::_SetProperty(XML::CUri* pFullName, CNode* pNode)
{
    if (!RUV::IsObjectAddress(pNode))
        return nullptr;
    pNode->SetParentContext(AsContext(this));
    // The table's own reference is taken before the old value is released. When the same node is
    // set again under its name, the release would otherwise destroy it while the table still
    // points at it.
    pNode->AddRef();
    CNode* pOld = TMap::GetEntry(pFullName);
    TMap::AddEntry(pFullName, pNode);
    // Released after the new value is in the table, so code run by the release does not meet the
    // old pointer there.
    if (pOld)
        pOld->Release();
    return pNode;
}

RUV::CObjectPtr<CNode> CStructure::_RemoveProperty(XML::CUri* pNamespace, unsigned short const* szLocalName)
{
    return _RemoveProperty(FullName(m_pRoot, pNamespace, szLocalName));
}

RUV::CObjectPtr<CNode> CStructure::_RemoveProperty(XML::CUri* pFullName)
{
    RUV::CObjectPtr<CNode> pRemoved;
    // Separates a missing name, which gives an empty pointer, before the entry is deleted.
    if (TMap::GetIndex(pFullName) < 0)
        return pRemoved;
    CNode* pNode = TMap::Delete(pFullName);
    // Attach takes over the reference the table held, so the count stays the same and the node
    // lives on in the caller's hands.
    pRemoved.Attach(pNode);
    // The removed node may outlive this structure, so its context moves from the structure to the
    // tree itself.
    if (pNode)
        pNode->SetParentContext(m_pRoot ? AsContext(m_pRoot) : nullptr);
    return pRemoved;
}

// pHold keeps a freshly created node referenced during the call. If the node is not stored, it is
// released here and does not leak; if it is, the table has its own reference by then.
bool CStructure::StoreNew(XML::CUri* pNamespace, unsigned short const* szLocalName, CNode* pNode)
{
    RUV::CObjectPtr<CNode> pHold(pNode);
    return _SetProperty(pNamespace, szLocalName, pNode) != nullptr;
}

bool CStructure::SetPropertyLiteral(XML::CUri* pNamespace, unsigned short const* szLocalName,
                                    unsigned short const* szText)
{
    if (!m_pRoot)
        return false;
    return StoreNew(pNamespace, szLocalName, m_pRoot->CreateLiteral(szText, nullptr));
}

// The text becomes the single item of a new sequence, which replaces whatever the property held;
// nothing is appended to an existing array. The bag and alternative versions below work alike.
bool CStructure::SetPropertySeq(XML::CUri* pNamespace, unsigned short const* szLocalName,
                                unsigned short const* szText)
{
    if (!m_pRoot)
        return false;
    RUV::CObjectPtr<CArray> pArray(m_pRoot->CreateSeq());
    pArray->Add(RUV::CObjectPtr<CNode>(m_pRoot->CreateLiteral(szText, nullptr)));
    return StoreNew(pNamespace, szLocalName, pArray);
}

bool CStructure::SetPropertyBag(XML::CUri* pNamespace, unsigned short const* szLocalName,
                                unsigned short const* szText)
{
    if (!m_pRoot)
        return false;
    RUV::CObjectPtr<CArray> pArray(m_pRoot->CreateBag());
    pArray->Add(RUV::CObjectPtr<CNode>(m_pRoot->CreateLiteral(szText, nullptr)));
    return StoreNew(pNamespace, szLocalName, pArray);
}

bool CStructure::SetPropertyAlt(XML::CUri* pNamespace, unsigned short const* szLocalName,
                                unsigned short const* szText)
{
    if (!m_pRoot)
        return false;
    RUV::CObjectPtr<CArray> pArray(m_pRoot->CreateAlt());
    pArray->Add(RUV::CObjectPtr<CNode>(m_pRoot->CreateLiteral(szText, nullptr)));
    return StoreNew(pNamespace, szLocalName, pArray);
}

// The item gets the language "x-default", the mark XMP uses for the default text of a language
// alternative, so GetValueForLang finds it under that name.
bool CStructure::SetPropertyAltLang(XML::CUri* pNamespace, unsigned short const* szLocalName,
                                    unsigned short const* szText)
{
    if (!m_pRoot)
        return false;
    RUV::CObjectPtr<CArray> pArray(m_pRoot->CreateAlt());
    pArray->Add(RUV::CObjectPtr<CNode>(m_pRoot->CreateLiteral(szText, W(u"x-default"))));
    return StoreNew(pNamespace, szLocalName, pArray);
}

// Moves all fields into one namespace by storing them under new full names. Fields already in it
// stay where they are.
void CStructure::SetNamespace(XML::CUri* pNamespace)
{
    if (!m_pRoot)
        return;
    RDF::CUriNamespacePool* pPool = m_pRoot->GetNamespacePool();
    XML::CUri* pNs = RUV::IsValidObject(pNamespace) ? pPool->Import(pNamespace) : nullptr;
    m_pNamespace = pNs;
    // The names are collected first, because removing and adding fields while walking the table
    // would disturb its positions.
    std::vector<XML::CUri*> moved;
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        if (pPool->GetNamespace(GetKey(i)) != pNs)
            moved.push_back(GetKey(i));
    for (XML::CUri* pFullName : moved) {
        // Copied, since GetLocalName answers a pointer into the old full name and the text is
        // needed for the new one after the field was removed.
        CText localName(pPool->GetLocalName(pFullName));
        // pNode holds the field while it is in neither place; without it the value would be
        // destroyed between removal and storing.
        RUV::CObjectPtr<CNode> pNode = _RemoveProperty(pFullName);
        if (pNode)
            _SetProperty(pNamespace, localName.data(), pNode);
    }
}

// Adds the name of the field the error came from, as "dc:title", or "title" alone when its
// namespace has no prefix. A child that is this node's set of qualifiers matches no field and adds
// nothing here; CNode::OnAddContextInfo marks it instead.
void CStructure::AddPropertySegment(RUV::CContextError* pError)
{
    void* pChild = GetChildPtr(pError);
    if (!pChild || !m_pRoot)
        return;
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i)) {
        if (static_cast<void*>(GetValue(i)) != pChild)
            continue;
        RDF::CUriNamespacePool* pPool = m_pRoot->GetNamespacePool();
        XML::CUri* pFullName = GetKey(i);
        unsigned short const* szLocalName = pPool->GetLocalName(pFullName);
        unsigned short const* szPrefix = pPool->GetPrefix(pPool->GetNamespace(pFullName));
        if (szPrefix) {
            // Names of any length are carried in full.
            CText segment(szPrefix);
            segment += W(u":");
            segment += szLocalName;
            PrependPathSegment(pError, segment.data());
        } else {
            PrependPathSegment(pError, szLocalName);
        }
        return;
    }
}

void CStructure::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    AddPropertySegment(pError);
    CNode::OnAddContextInfo(pError);
}

// ---------------------------------------------------------------------------
// CMeta

CMeta::CMeta(XML::CUri* pUri, XML::CUriPool* pUriPool, RUV::IErrorContext* pContext)
    : CStructure(this), m_pNamespacePool(new RDF::CUriNamespacePool(pUriPool))
{
    // Needs the namespace pool, which the initializer list has created by now.
    SetUri(pUri);
    // The base was given the tree as its own root and with it as its parent context. The caller's
    // context takes that place, so that a report leaves the tree at the top and does not come back
    // to it.
    m_pParent = pContext;
}

CMeta::~CMeta()
{
    // The nodes go while the names they were stored under still exist.
    ReleaseAll();
}

bool CMeta::OnIsValid() const
{
    return CNode::OnIsValid() && m_pNamespacePool.IsValid() && RUV::IsObjectAddress(m_pUri.get());
}

void CMeta::Accept(IVisitor& visitor)
{
    visitor.Visit(*this);
}

void CMeta::OnAddContextInfo(RUV::CContextError* pError)
{
    if (!pError)
        return;
    CStructure::OnAddContextInfo(pError);
    // The root ends the climb through nodes. The contexts above it get the finished path but no
    // node address, which would mean nothing to them.
    pError->GetProperties().Remove("ChildPtr");
}

CLiteral* CMeta::CreateLiteral(unsigned short const* szText, unsigned short const* szLanguage)
{
    // Null and empty texts take the ordinary constructor, so the code below has at least one unit
    // to place.
    if (!szText || !*szText)
        return new CLiteral(this, szText, szLanguage);
    // Read values are nearly all plain texts that never change: the text goes into the
    // object's own allocation, one block instead of two.
    size_t const nUnits = ruv_wcslen(szText) + 1;
    // The text starts right behind the object, so the object's size has to be a multiple of the
    // unit's alignment.
    static_assert(sizeof(CLiteral) % alignof(unsigned short) == 0);
    // Room for the object, the text and its terminator: "abc" needs 4 units behind the literal.
    // The block comes from the operator new of CObject so that the normal deletion of the literal
    // frees it, text included.
    void* const pMemory = RUV::CObject::operator new(sizeof(CLiteral) + nUnits * sizeof(unsigned short));
    auto* const szPlaced = reinterpret_cast<unsigned short*>(static_cast<char*>(pMemory) + sizeof(CLiteral));
    std::memcpy(szPlaced, szText, nUnits * sizeof(unsigned short));
    try {
        return new (pMemory) CLiteral(this, CLiteral::SPlacedText{szPlaced}, szLanguage);
    } catch (...) {
        // The memory was obtained separately from the construction, so it has to be given back
        // here when the constructor throws.
        RUV::CObject::operator delete(pMemory);
        throw;
    }
}

CLiteral* CMeta::CreateLiteral(RUV::CDate const* pDate)
{
    return new CLiteral(this, pDate);
}

CLiteral* CMeta::CreateLiteral(int nValue)
{
    return new CLiteral(this, nValue);
}

CLiteral* CMeta::CreateLiteral(double dValue)
{
    return new CLiteral(this, dValue);
}

CLiteral* CMeta::CreateLiteral(bool bValue)
{
    return new CLiteral(this, bValue);
}

CSeq* CMeta::CreateSeq()
{
    return new CSeq(this);
}

CBag* CMeta::CreateBag()
{
    return new CBag(this);
}

CAlt* CMeta::CreateAlt()
{
    return new CAlt(this);
}

CStructure* CMeta::CreateStructure()
{
    return new CStructure(this);
}

// The URI is formed on first use and kept, so later calls answer the same object. It belongs to
// this tree's pool. A value outside 0 to 18 gives null.
XML::CUri* CMeta::GetPredefinedSchema(TPredefinedSchema eSchema)
{
    if (eSchema < 0 || eSchema > 18)
        return nullptr;
    if (!m_predefined[eSchema])
        m_predefined[eSchema] =
            m_pNamespacePool->UriRefFromString(Internal::Widen(GetPredefinedSchemaUri(eSchema)).data());
    return m_predefined[eSchema];
}

// Compares namespaces by address, so pNamespace has to be the URI object of this tree's pool, as
// GetSchema answers it. Null removes the properties without a namespace. The answer is true even
// when nothing was removed.
bool CMeta::DeleteSchema(XML::CUri* pNamespace)
{
    // Collected before the removal, since deleting entries would disturb the walk over the table.
    std::vector<XML::CUri*> names;
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        if (m_pNamespacePool->GetNamespace(GetKey(i)) == pNamespace)
            names.push_back(GetKey(i));
    for (XML::CUri* pFullName : names)
        _RemoveProperty(pFullName);
    return true;
}

void CMeta::SetPrefix(XML::CUri* pNamespace, unsigned short const* szPrefix)
{
    m_pNamespacePool->SetPrefix(pNamespace, szPrefix);
}

unsigned short const* CMeta::GetPrefix(XML::CUri const* pNamespace) const
{
    return m_pNamespacePool->GetPrefix(pNamespace);
}

XML::CUri* CMeta::SetUri(XML::CUri* pUri)
{
    XML::CUri* pNew = RUV::IsValidObject(pUri) ? m_pNamespacePool->Import(pUri) : nullptr;
    // A missing or invalid URI is replaced by the URI of the empty text, because OnIsValid demands
    // that m_pUri is set.
    if (!pNew)
        pNew = m_pNamespacePool->UriRefFromString(W(u""));
    m_pUri = pNew;
    return pNew;
}

XML::CUriPool* CMeta::GetUriPool() const
{
    return m_pNamespacePool->GetUriPool();
}

} // namespace XMP
