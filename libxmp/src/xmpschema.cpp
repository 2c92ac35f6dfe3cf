// Schema descriptions, value types, pools and chains.
#include <libxmp/xmpschema.h>

#include "xmpschemautil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruvlog.h>

#include <vector>

namespace XMP {

using SchemaInternal::Narrow;
using SchemaInternal::Safe;
using SchemaInternal::W;

namespace {

// The fixed texts, built with the library.
unsigned short const* const s_builtinNames[] = {
    W(u"Boolean"), W(u"Date"), W(u"Integer"), W(u"Locale"), W(u"Real"), W(u"MIMEType"), W(u"ProperName"),
    W(u"Text"),    W(u"URI"),  W(u"URL"),     W(u"XPath"),  W(u""),     W(u"Rational"), W(u"Point"),
};

// Accepts tab through carriage return (9 to 13) and the plain space (32), so wider Unicode blanks
// such as the no-break space count as part of a type name.
bool IsTypeWhitespace(unsigned short c)
{
    return (c >= 9 && c <= 13) || c == 32;
}

// The terminator is not whitespace, so the scan stops at the end of the text at the latest. A null
// pointer is not accepted, which is why CreateAdHocType tests for null first.
unsigned short const* SkipTypeWhitespace(unsigned short const* p)
{
    while (*p && IsTypeWhitespace(*p))
        ++p;
    return p;
}

// n must be the keyword's length without its terminator, because only that many characters are
// compared. Text that merely begins with the keyword therefore matches.
bool StartsWithNoCase(unsigned short const* p, char16_t const* szKeyword, size_t n)
{
    return ruv_wcsnicmp(p, W(szKeyword), n) == 0;
}

// The text form of a container chain, written without recursion.
void AppendContainerName(CAdHocType const* pType, TSchemaString& name)
{
    // Each pass writes one container level and moves on to its element, so a bag of a closed
    // choice of Text becomes "bag closed choice of Text". The result serves as the key in
    // m_containers, so a change to the wording also changes which types count as equal.
    while (pType) {
        if (auto const* pArray = dynamic_cast<CArrayType const*>(pType)) {
            // A language alternative ends the name without its element, so all of them in one
            // schema share the key "lang alt".
            if (pArray->GetArrayType() == CArrayType::eAlt && pArray->GetElementsNeedLangQualifier()) {
                name += W(u"lang alt");
                return;
            }
            name += CArrayType::GetKindName(pArray->GetArrayType());
            name += static_cast<unsigned short>(' ');
            pType = pArray->GetElementType();
        } else if (auto const* pChoice = dynamic_cast<CChoiceType const*>(pType)) {
            name += pChoice->GetName();
            name += static_cast<unsigned short>(' ');
            pType = pChoice->GetElementType();
        } else {
            // Arrays and choices were caught by the casts above, so this call does not come back
            // into the loop's function; a type reference simply adds its own name here.
            pType->GetFullName(name);
            return;
        }
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Value types

CType::~CType() = default;

bool CType::OnIsValid() const
{
    return true;
}

// The enumerator value is the index into s_builtinNames, so the table and the enumeration must
// stay in the same order. The value 2, for instance, gives "Integer".
unsigned short const* CBuiltinTypeDescription::GetTypeName(TType type) noexcept
{
    int const n = static_cast<int>(type);
    // The table has 14 entries, so 0 to 13 are valid. The size is taken from the table itself, and
    // a value cast from outside that range yields an empty text instead of reading past the end.
    if (n < 0 || n >= static_cast<int>(sizeof(s_builtinNames) / sizeof(s_builtinNames[0])))
        return W(u"");
    return s_builtinNames[n];
}

unsigned short const* CBuiltinTypeDescription::GetName() const
{
    return GetTypeName(m_type);
}

unsigned short const* CBuiltinTypeDescription::GetDescription() const
{
    return W(u"");
}

// The overload of Visit is picked by the static type of this, so each concrete class needs its own
// Accept even though the bodies look alike. An inherited one would report the base type to the
// visitor.
void CBuiltinTypeDescription::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CBuiltinTypeDescription::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

CSimpleTypeDescription::CSimpleTypeDescription(unsigned short const* szName, unsigned short const* szDescription)
    : m_name(szName), m_description(szDescription)
{
}

void CSimpleTypeDescription::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CSimpleTypeDescription::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

// A namespace pointer that fails the address test is stored as null, so later code has to test
// only for null.
CStructTypeDescription::CStructTypeDescription(unsigned short const* szName, unsigned short const* szDescription,
                                               XML::CUri* pNamespace, unsigned short const* szPreferredPrefix,
                                               bool bPrefixIsRequired)
    : m_name(szName), m_description(szDescription), m_pNamespace(RUV::IsObjectAddress(pNamespace) ? pNamespace : nullptr),
      m_prefix(szPreferredPrefix), m_bPrefixIsRequired(bPrefixIsRequired)
{
}

CStructTypeDescription::~CStructTypeDescription() = default;

void CStructTypeDescription::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CStructTypeDescription::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

// The name goes through Safe just as in CreateField, so lookup and insertion use the same form of
// the key. The result is a borrowed pointer.
CFieldDescription* CStructTypeDescription::GetField(unsigned short const* szName) const
{
    return m_fields.GetEntry(Safe(szName));
}

// The local counted pointer gives up its reference on return, so the raw pointer handed back stays
// valid only as long as the entry in m_fields keeps the field alive.
CFieldDescription* CStructTypeDescription::CreateField(unsigned short const* szName, CAdHocType* pValueType,
                                                       unsigned short const* szDescription, TBool required)
{
    RUV::CObjectPtr<CFieldDescription> pField(new CFieldDescription(szDescription, szName, pValueType, required));
    m_fields.AddEntry(Safe(szName), pField);
    return pField;
}

// Positions belong to the field map. Start here, step with GetFieldNext and stop when the position
// equals GetFieldEnd, as the traversers do; do not assume that positions are consecutive.
int CStructTypeDescription::GetFieldBegin() const noexcept
{
    return m_fields.GetBegin();
}

int CStructTypeDescription::GetFieldEnd() const noexcept
{
    return m_fields.GetEnd();
}

int CStructTypeDescription::GetFieldNext(int nPos) const noexcept
{
    return m_fields.GetNext(nPos);
}

CFieldDescription* CStructTypeDescription::GetFieldValue(int nPos) const noexcept
{
    return m_fields.GetValue(nPos);
}

int CStructTypeDescription::GetFieldCount() const noexcept
{
    return m_fields.GetCount();
}

CTypeReference::CTypeReference(unsigned short const* szName) : m_name(szName) {}

void CTypeReference::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CTypeReference::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

// Appends to the text it is given and does not clear it, because AppendContainerName has already
// written the enclosing containers there.
void CTypeReference::GetFullName(TSchemaString& name) const
{
    name += m_name;
}

// These words are also the keywords that CreateAdHocType reads, so a written name can be parsed
// again. Keep both sides in step.
unsigned short const* CArrayType::GetKindName(TType type) noexcept
{
    switch (type) {
    case eSeq:
        return W(u"seq");
    case eBag:
        return W(u"bag");
    case eAlt:
        return W(u"alt");
    }
    return W(u"");
}

// The language flag changes the name of an alt array only; a seq or bag keeps its plain kind name
// whatever the flag says.
unsigned short const* CArrayType::GetName() const
{
    if (m_type == eAlt && m_bElementsNeedLangQualifier)
        return W(u"lang alt");
    return GetKindName(m_type);
}

void CArrayType::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CArrayType::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

void CArrayType::GetFullName(TSchemaString& name) const
{
    AppendContainerName(this, name);
}

// The text ends in "of" without a blank, since AppendContainerName adds the blank before the
// element, as in "open choice of Text".
unsigned short const* CChoiceType::GetName() const
{
    return m_bOpen ? W(u"open choice of") : W(u"closed choice of");
}

void CChoiceType::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CChoiceType::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

void CChoiceType::GetFullName(TSchemaString& name) const
{
    AppendContainerName(this, name);
}

// ---------------------------------------------------------------------------
// Fields and properties

CFieldDescription::CFieldDescription(unsigned short const* szDescription, unsigned short const* szName,
                                     CAdHocType* pValueType, TBool required)
    : m_description(szDescription), m_name(szName), m_pValueType(RUV::IsObjectAddress(pValueType) ? pValueType : nullptr),
      m_required(required)
{
}

CFieldDescription::~CFieldDescription() = default;

bool CFieldDescription::OnIsValid() const
{
    return true;
}

void CFieldDescription::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CFieldDescription::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

// The base constructor applies the address test to the value type, and this one does the same for
// the replacement schema, so both are either null or a plausible object address.
CPropertyDescription::CPropertyDescription(unsigned short const* szDescription, unsigned short const* szName,
                                           CAdHocType* pValueType, TBool required, TCategory category,
                                           XML::CUri* pUseInsteadSchema, unsigned short const* szUseInsteadName,
                                           bool bUseInsteadRequired)
    : CFieldDescription(szDescription, szName, pValueType, required), m_category(category),
      m_pUseInsteadSchema(RUV::IsObjectAddress(pUseInsteadSchema) ? pUseInsteadSchema : nullptr),
      m_useInsteadName(szUseInsteadName), m_bUseInsteadRequired(bUseInsteadRequired)
{
}

// Overrides the version from CFieldDescription so that visitors get the property overload. Without
// it a property would be visited as an ordinary field.
void CPropertyDescription::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CPropertyDescription::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

// ---------------------------------------------------------------------------
// Schema descriptions

CSchemaDescription::CSchemaDescription(unsigned short const* szName, XML::CUri* pNamespace,
                                       unsigned short const* szPreferredPrefix, bool bPrefixIsRequired)
    : m_name(szName), m_pNamespace(RUV::IsObjectAddress(pNamespace) ? pNamespace : nullptr),
      m_prefix(szPreferredPrefix), m_bPrefixIsRequired(bPrefixIsRequired)
{
}

CSchemaDescription::~CSchemaDescription()
{
    // Properties point at the interned types: release them first.
    m_properties.Clear();
    // The same reasoning orders the rest: fields of struct types may use containers, and container
    // chains end in references, so whatever is pointed at goes last.
    m_valueTypes.Clear();
    m_containers.Clear();
    m_references.Clear();
}

bool CSchemaDescription::OnIsValid() const
{
    return true;
}

// Wraps the borrowed result of FindProperty in a counted pointer, so the caller's property
// survives a later RemoveProperty. An unknown name gives a null pointer.
RUV::CObjectPtr<IPropertyDescription> CSchemaDescription::GetProperty(unsigned short const* szName) const
{
    return RUV::CObjectPtr<IPropertyDescription>(FindProperty(szName));
}

CPropertyDescription* CSchemaDescription::FindProperty(unsigned short const* szName) const
{
    return m_properties.GetEntry(Safe(szName));
}

// Searches this schema's own types only. CSchemaDescriptionChain and CSchemaDescriptionPool are
// the ones that go on to other levels.
CTypeDescription* CSchemaDescription::GetValueType(unsigned short const* szName)
{
    return m_valueTypes.GetEntry(Safe(szName));
}

CTypeDescription const* CSchemaDescription::GetValueType(unsigned short const* szName) const
{
    return m_valueTypes.GetEntry(Safe(szName));
}

void CSchemaDescription::Accept(ISchemaVisitor* pVisitor)
{
    pVisitor->Visit(this);
}

void CSchemaDescription::Accept(ISchemaConstVisitor* pVisitor) const
{
    pVisitor->Visit(this);
}

// Files the property under its name and returns a borrowed pointer, which relies on the entry in
// m_properties once the local reference is gone.
CPropertyDescription* CSchemaDescription::CreateProperty(unsigned short const* szName, CAdHocType* pValueType,
                                                         IPropertyDescription::TCategory category,
                                                         unsigned short const* szDescription, TBool required,
                                                         XML::CUri* pUseInsteadSchema,
                                                         unsigned short const* szUseInsteadName,
                                                         bool bUseInsteadRequired)
{
    RUV::CObjectPtr<CPropertyDescription> pProperty(new CPropertyDescription(
        szDescription, szName, pValueType, required, category, pUseInsteadSchema, szUseInsteadName,
        bUseInsteadRequired));
    m_properties.AddEntry(Safe(szName), pProperty);
    return pProperty;
}

// Hands the removed property back in a counted pointer, so it lives on for a caller who keeps the
// result and can go away at once for one who ignores it, as AddDescription does.
RUV::CObjectPtr<CPropertyDescription> CSchemaDescription::RemoveProperty(unsigned short const* szName)
{
    return m_properties.Delete(Safe(szName));
}

// The key is the type's own name from the table, not a text chosen by the caller. AddDescription
// later registers the type in the pool under this same key.
CBuiltinTypeDescription* CSchemaDescription::CreateBuiltinType(CBuiltinTypeDescription::TType type)
{
    RUV::CObjectPtr<CBuiltinTypeDescription> pType(new CBuiltinTypeDescription(type));
    m_valueTypes.AddEntry(pType->GetName(), pType);
    return pType;
}

CSimpleTypeDescription* CSchemaDescription::CreateSimpleType(unsigned short const* szName,
                                                             unsigned short const* szDescription)
{
    RUV::CObjectPtr<CSimpleTypeDescription> pType(new CSimpleTypeDescription(szName, szDescription));
    m_valueTypes.AddEntry(pType->GetName(), pType);
    return pType;
}

CStructTypeDescription* CSchemaDescription::CreateStructType(unsigned short const* szName,
                                                             unsigned short const* szDescription,
                                                             XML::CUri* pNamespace,
                                                             unsigned short const* szPreferredPrefix,
                                                             bool bPrefixIsRequired)
{
    RUV::CObjectPtr<CStructTypeDescription> pType(
        new CStructTypeDescription(szName, szDescription, pNamespace, szPreferredPrefix, bPrefixIsRequired));
    m_valueTypes.AddEntry(pType->GetName(), pType);
    return pType;
}

// Unlike the Create methods, this files an existing type under a key that may differ from its own
// name. An invalid type is dropped without a message.
void CSchemaDescription::AddValueType(unsigned short const* szName, CTypeDescription* pType)
{
    if (RUV::IsValidObject(pType))
        m_valueTypes.AddEntry(Safe(szName), pType);
}

// Interns array types: within one schema, equal full names give the same object. The candidate has
// to be built first because its name is derived from the object; if "bag Text" is already there,
// the candidate dies with pNew and the earlier object is returned.
CArrayType* CSchemaDescription::CreateArrayType(CArrayType::TType type, bool bElementsNeedLangQualifier,
                                                CAdHocType* pElement)
{
    RUV::CObjectPtr<CArrayType> pNew(new CArrayType(type, bElementsNeedLangQualifier, pElement));
    TSchemaString name;
    pNew->GetFullName(name);
    // m_containers holds arrays and choices together, hence the cast. Their keys cannot clash, as
    // an array's name starts with its kind or "lang alt" and a choice's with "open" or "closed".
    if (auto* pExisting = dynamic_cast<CArrayType*>(m_containers.GetEntry(name)))
        return pExisting;
    m_containers.AddEntry(name, pNew);
    return pNew;
}

// Interns like CreateArrayType. Open and closed choices of the same element stay apart because the
// first word of the key differs.
CChoiceType* CSchemaDescription::CreateChoiceType(bool bOpen, CAdHocType* pElement)
{
    RUV::CObjectPtr<CChoiceType> pNew(new CChoiceType(bOpen, pElement));
    TSchemaString name;
    pNew->GetFullName(name);
    if (auto* pExisting = dynamic_cast<CChoiceType*>(m_containers.GetEntry(name)))
        return pExisting;
    m_containers.AddEntry(name, pNew);
    return pNew;
}

// Keeps one reference object per name. The name is only recorded here and not looked up, so a type
// may be referred to before it is defined.
CTypeReference* CSchemaDescription::CreateTypeReference(unsigned short const* szName)
{
    unsigned short const* szKey = Safe(szName);
    if (CTypeReference* pExisting = m_references.GetEntry(szKey))
        return pExisting;
    RUV::CObjectPtr<CTypeReference> pNew(new CTypeReference(szKey));
    m_references.AddEntry(szKey, pNew);
    return pNew;
}

// Turns a type text into interned objects. For "bag closed choice of Text" the loop stores bag and
// then closed, makes a reference to Text, and the second loop wraps that in the closed choice and
// then in the bag. A null text gives null; any other text gives a type, since unknown words become
// a reference.
CAdHocType* CSchemaDescription::CreateAdHocType(unsigned short const* szText)
{
    if (!szText)
        return nullptr;
    // One value per level covers both the array kind and whether a choice is open, so a single
    // small array can remember the whole chain.
    enum TKind { eKindSeq, eKindBag, eKindAlt, eKindOpen, eKindClosed };
    // Containers are read outside in and built inside out, so that no text nests the
    // call stack.
    TKind kinds[kMaxTypeNesting];
    int nLevels = 0;
    CAdHocType* pType = nullptr;
    unsigned short const* p = szText;
    for (;;) {
        p = SkipTypeWhitespace(p);
        // This test comes before any write to kinds, so the last index used is kMaxTypeNesting -
        // 1. At the limit the remaining text becomes a reference name as it stands, even if it
        // begins with another container keyword.
        if (nLevels == kMaxTypeNesting) {
            pType = CreateTypeReference(p);
            break;
        }
        TKind kind;
        size_t nKeyword;
        // The keywords include their trailing blank, so "bagpipe" or a lone "bag" is read as a
        // type name and not as a container. The number passed along must match the keyword's
        // length, blank included.
        if (StartsWithNoCase(p, u"bag ", 4)) {
            kind = eKindBag;
            nKeyword = 4;
        } else if (StartsWithNoCase(p, u"seq ", 4)) {
            kind = eKindSeq;
            nKeyword = 4;
        } else if (StartsWithNoCase(p, u"alt ", 4)) {
            kind = eKindAlt;
            nKeyword = 4;
        } else if (StartsWithNoCase(p, u"lang alt", 8)) {
            // Whatever follows is ignored: a language alternative always holds text.
            pType = CreateArrayType(CArrayType::eAlt, true, CreateTypeReference(W(u"Text")));
            // Ends the reading but not the building: with "bag lang alt" the bag is already in
            // kinds and is wrapped around this type below.
            break;
        } else if (StartsWithNoCase(p, u"open choice ", 12)) {
            kind = eKindOpen;
            nKeyword = 12;
        } else if (StartsWithNoCase(p, u"closed choice ", 14)) {
            kind = eKindClosed;
            nKeyword = 14;
        } else {
            // Only leading blanks have been skipped, so everything up to the terminator, trailing
            // blanks included, becomes the name of the reference.
            pType = CreateTypeReference(p);
            break;
        }
        // The word "of" is optional after every keyword. "bag of Text" and "bag Text" both lead to
        // the key "bag Text" and so to the same object. Blanks after "of" are skipped at the top
        // of the next pass.
        p = SkipTypeWhitespace(p + nKeyword);
        if (StartsWithNoCase(p, u"of ", 3))
            p += 3;
        kinds[nLevels++] = kind;
    }
    // Takes the levels off last in, first out, so each container receives a finished element.
    // Since every step interns its result, texts with a common inner part share those inner
    // objects.
    while (nLevels > 0) {
        switch (kinds[--nLevels]) {
        case eKindSeq:
            pType = CreateArrayType(CArrayType::eSeq, false, pType);
            break;
        case eKindBag:
            pType = CreateArrayType(CArrayType::eBag, false, pType);
            break;
        case eKindAlt:
            pType = CreateArrayType(CArrayType::eAlt, false, pType);
            break;
        case eKindOpen:
            pType = CreateChoiceType(true, pType);
            break;
        case eKindClosed:
            pType = CreateChoiceType(false, pType);
            break;
        }
    }
    return pType;
}

// ---------------------------------------------------------------------------
// Schema maps

CSchemaMap::~CSchemaMap()
{
    // This class counts the references itself, so they must be given back here; by the time the
    // base destructor runs, the overriding Clear is no longer reachable.
    Clear();
}

// Takes the new reference before releasing the old one. If the same description is stored again
// under its URI with a count of 1, the count goes to 2 and back to 1; the other order would
// destroy it while the map still points at it.
int CSchemaMap::AddEntry(XML::CUri* pUri, CSchemaDescription* pDescription)
{
    if (RUV::IsObjectAddress(pDescription))
        pDescription->AddRef();
    CSchemaDescription* pOld = TBase::GetEntry(pUri);
    int const nIndex = TBase::AddEntry(pUri, pDescription);
    if (RUV::IsObjectAddress(pOld))
        pOld->Release();
    return nIndex;
}

// The entry leaves the map before its reference is released, so a destructor triggered by the
// release cannot find a dying description here.
void CSchemaMap::Delete(XML::CUri* pUri)
{
    CSchemaDescription* pOld = TBase::Delete(pUri);
    if (RUV::IsObjectAddress(pOld))
        pOld->Release();
}

// Copies the pointers, empties the map and only then releases, so that code run by a description's
// destructor sees an empty map and no stale entries.
void CSchemaMap::Clear() noexcept
{
    std::vector<CSchemaDescription*> values;
    for (int i = GetBegin(); i != GetEnd(); i = GetNext(i))
        values.push_back(GetValue(i));
    TBase::Clear();
    for (CSchemaDescription* p : values)
        if (RUV::IsObjectAddress(p))
            p->Release();
}

// ---------------------------------------------------------------------------
// Pools

CSchemaDescriptionPool::CSchemaDescriptionPool(CSchemaDescriptionPool* pParent, bool bOverrideParent)
    : m_pParent(RUV::IsObjectAddress(pParent) ? pParent : nullptr), m_bOverrideParent(bOverrideParent)
{
    // Every child takes over its parent's URI pool, so a whole line of pools built this way works
    // with a single one.
    if (m_pParent)
        m_pUriPool = m_pParent->GetUriPool();
    else
        m_pUriPool = new XML::CUriPool();  // a missing parent still leaves a usable pool
}

// Creates a pool without a parent, the root of a line. The override flag has no effect on sealing
// here, as SchemaIsSealed also needs a parent.
CSchemaDescriptionPool::CSchemaDescriptionPool(XML::CUriPool* pUriPool, bool bOverrideParent)
    : m_bOverrideParent(bOverrideParent)
{
    if (RUV::IsObjectAddress(pUriPool))
        m_pUriPool = pUriPool;
    else
        m_pUriPool = new XML::CUriPool();
}

CSchemaDescriptionPool::~CSchemaDescriptionPool()
{
    m_pUriPool = nullptr;
    m_valueTypes.Clear();
    m_schemas.Clear();
    m_pParent = nullptr;
}

bool CSchemaDescriptionPool::OnIsValid() const
{
    // Both constructors make sure there is a URI pool and the destructor drops it first, so a pool
    // counts as invalid as soon as its teardown has begun.
    return m_pUriPool != nullptr;
}

// Looks at this level and then at each parent in turn; a schema found at any of them counts.
bool CSchemaDescriptionPool::SchemaExists(XML::CUri const* pUri) const
{
    for (CSchemaDescriptionPool const* pLevel = this; pLevel; pLevel = pLevel->m_pParent)
        if (pLevel->m_schemas.GetEntry(pUri))
            return true;
    return false;
}

// Example: pool C may override its parent B, and B may not override its parent A. For C the loop
// moves to B and then asks A and its parents, so a schema in A is sealed for C while one defined
// only in B is not. If every level up to the root may override, nothing is sealed.
bool CSchemaDescriptionPool::SchemaIsSealed(XML::CUri const* pUri) const
{
    CSchemaDescriptionPool const* pLevel = this;
    // A pool that may override its parent is sealed exactly as its parent is.
    while (pLevel->m_pParent && pLevel->m_bOverrideParent)
        pLevel = pLevel->m_pParent;
    if (!pLevel->m_pParent)
        return false;
    return pLevel->m_pParent->SchemaExists(pUri);
}

// Returns false for an invalid description or a URI already present at this level; the same URI in
// a parent is no obstacle. The description passed in may be changed, because properties that are
// sealed above are deleted from it.
bool CSchemaDescriptionPool::AddDescription(XML::CUri* pUri, CSchemaDescription* pDescription)
{
    if (!RUV::IsValidObject(pDescription))
        return false;
    if (m_schemas.GetEntry(pUri))
        return false;
    // Keeps the description alive through the steps below, until m_schemas has taken its own
    // reference.
    RUV::CObjectPtr<CSchemaDescription> pHold(pDescription);

    // A sealed schema implies a parent, because SchemaIsSealed returns false for a pool without
    // one, so m_pParent can be used here without a test.
    if (SchemaIsSealed(pUri)) {
        RUV::CObjectPtr<ISchemaDescription> pView = m_pParent->GetSchemaDescription(pUri);
        // Names are collected first and deleted afterwards, since removing entries during the walk
        // would disturb its positions. They are copied because a key's text belongs to the entry
        // that is about to go.
        std::vector<TSchemaString> sealed;
        for (int i = pDescription->GetPropertyBegin(); i != pDescription->GetPropertyEnd();
             i = pDescription->GetPropertyNext(i)) {
            unsigned short const* szName = pDescription->GetPropertyKey(i);
            if (pView && pView->GetProperty(szName))
                sealed.emplace_back(szName);
        }
        for (TSchemaString const& name : sealed) {
            RUV_LOG_ERROR("Property {}:{} already defined and sealed, deleting.",
                          Narrow(pDescription->GetPreferredPrefix()), Narrow(name));
            pDescription->RemoveProperty(name);
        }
    }

    // Value types of all schemas at this level share one table, keyed by name without the
    // namespace, which is what lets GetValueType search by name alone.
    for (int i = pDescription->GetValueTypeBegin(); i != pDescription->GetValueTypeEnd();
         i = pDescription->GetValueTypeNext(i)) {
        unsigned short const* szName = pDescription->GetValueTypeKey(i);
        // A name clash between two schemas is only logged; the type is still added and the
        // description is still accepted.
        if (m_valueTypes.GetEntry(szName))
            RUV_LOG_ERROR("Value Type already defined");
        m_valueTypes.AddEntry(szName, pDescription->GetValueTypeValue(i));
    }

    m_schemas.AddEntry(pUri, pDescription);
    return true;
}

// Builds the merged view from the root downwards, one recursive call per level. If this pool and
// two ancestors all define the URI, the result is a chain of this level's description over a chain
// of the other two. A URI unknown everywhere gives null.
RUV::CObjectPtr<ISchemaDescription> CSchemaDescriptionPool::GetSchemaDescription(XML::CUri const* pUri) const
{
    RUV::CObjectPtr<ISchemaDescription> pParentView;
    if (m_pParent)
        pParentView = m_pParent->GetSchemaDescription(pUri);
    CSchemaDescription* pOwn = m_schemas.GetEntry(pUri);
    // A chain is created anew for each call and lives only as long as the returned pointer. It
    // refers to the descriptions and does not copy them, so lookups through it see later changes.
    if (pOwn && pParentView)
        return RUV::CObjectPtr<ISchemaDescription>(new CSchemaDescriptionChain(pOwn, pParentView));
    if (pOwn)
        return RUV::CObjectPtr<ISchemaDescription>(pOwn);
    return pParentView;
}

// The nearest level wins, so a child's type hides a parent's type of the same name. The pointer is
// borrowed from the level that holds it.
CType* CSchemaDescriptionPool::GetValueType(unsigned short const* szName) const
{
    for (CSchemaDescriptionPool const* pLevel = this; pLevel; pLevel = pLevel->m_pParent)
        if (CTypeDescription* pType = pLevel->m_valueTypes.GetEntry(Safe(szName)))
            return pType;
    return nullptr;
}

// Positions run through all levels laid end to end, this pool first. With map ends of 4 here and 3
// in the parent, the result is 7. It counts slots, so it can exceed the number of schemas a walk
// delivers.
int CSchemaDescriptionPool::GetEnd() const
{
    int nEnd = 0;
    for (CSchemaDescriptionPool const* pLevel = this; pLevel; pLevel = pLevel->m_pParent)
        nEnd += pLevel->m_schemas.GetEnd();
    return nEnd;
}

// Turns a position into a level, an index in that level's map and a distance from this pool. With
// map ends of 4 and 3, position 5 is not below 4, becomes 5 - 4 = 1, and lands on index 1 of the
// parent at depth 1. The outputs are meaningful only when the result is true.
bool CSchemaDescriptionPool::Locate(int nPos, CSchemaDescriptionPool const*& pLevel, int& nIndex, int& nDepth) const
{
    if (nPos < 0)
        return false;
    nDepth = 0;
    for (pLevel = this; pLevel; pLevel = pLevel->m_pParent, ++nDepth) {
        int const nSlots = pLevel->m_schemas.GetEnd();
        if (nPos < nSlots) {
            nIndex = nPos;
            return true;
        }
        nPos -= nSlots;
    }
    return false;
}

// Decides whether a walk should show a position. A slot without a value is skipped, and so is a
// schema whose URI is also defined at a nearer level, so a URI defined at several levels turns up
// once, at the nearest.
bool CSchemaDescriptionPool::IsListed(int nPos) const
{
    CSchemaDescriptionPool const* pLevel = nullptr;
    int nIndex = 0;
    int nDepth = 0;
    if (!Locate(nPos, pLevel, nIndex, nDepth))
        return false;
    if (!pLevel->m_schemas.GetValue(nIndex))
        return false;
    XML::CUri* pKey = pLevel->m_schemas.GetKey(nIndex);
    CSchemaDescriptionPool const* pNearer = this;
    // Checks exactly the nDepth levels in front of the one found. For a position in this pool that
    // is none, so its own entries are never hidden.
    for (int i = 0; i < nDepth; ++i, pNearer = pNearer->m_pParent)
        if (pNearer->m_schemas.GetEntry(pKey))
            return false;
    return true;
}

int CSchemaDescriptionPool::GetBegin() const
{
    return GetNext(-1);
}

// Any negative position starts at 0, which GetBegin uses. When nothing is left the result equals
// GetEnd. Positions hold only while the maps stay unchanged, because growth at a near level shifts
// all positions behind it.
int CSchemaDescriptionPool::GetNext(int nPos) const
{
    int const nEnd = GetEnd();
    for (int i = nPos < 0 ? 0 : nPos + 1; i < nEnd; ++i)
        if (IsListed(i))
            return i;
    return nEnd;
}

// Gives null for a position out of range, empty or hidden. Locate runs again because IsListed
// returns only its verdict, not the level and index it found.
XML::CUri* CSchemaDescriptionPool::GetKey(int nPos) const
{
    CSchemaDescriptionPool const* pLevel = nullptr;
    int nIndex = 0;
    int nDepth = 0;
    if (!IsListed(nPos) || !Locate(nPos, pLevel, nIndex, nDepth))
        return nullptr;
    return pLevel->m_schemas.GetKey(nIndex);
}

// Returns the description of the one level that holds it, not the merged view;
// GetSchemaDescription combines the levels.
CSchemaDescription* CSchemaDescriptionPool::GetValue(int nPos) const
{
    CSchemaDescriptionPool const* pLevel = nullptr;
    int nIndex = 0;
    int nDepth = 0;
    if (!IsListed(nPos) || !Locate(nPos, pLevel, nIndex, nDepth))
        return nullptr;
    return pLevel->m_schemas.GetValue(nIndex);
}

// ---------------------------------------------------------------------------
// Chains

CSchemaDescriptionChain::CSchemaDescriptionChain(CSchemaDescription* pOwn, ISchemaDescription* pNext)
    : m_pOwn(pOwn), m_pNext(pNext)
{
}

CSchemaDescriptionChain::~CSchemaDescriptionChain() = default;

// Only the nearer part is essential. The getters test m_pNext before use, so a chain may also end
// here.
bool CSchemaDescriptionChain::OnIsValid() const
{
    return m_pOwn != nullptr;
}

// The general pattern of the chain getters: use the nearer value if it is set, else ask the next
// part. That part may be a chain itself, so the question travels up level by level.
XML::CUri* CSchemaDescriptionChain::GetNamespaceUri()
{
    if (m_pOwn && m_pOwn->GetNamespaceUri())
        return m_pOwn->GetNamespaceUri();
    return m_pNext ? m_pNext->GetNamespaceUri() : nullptr;
}

// Shares the lookup with the other overload; the cast is harmless to the object because that
// overload modifies nothing.
XML::CUri const* CSchemaDescriptionChain::GetNamespaceUri() const
{
    return const_cast<CSchemaDescriptionChain*>(this)->GetNamespaceUri();
}

unsigned short const* CSchemaDescriptionChain::GetPreferredPrefix() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetPreferredPrefix()))
        return m_pOwn->GetPreferredPrefix();
    return m_pNext ? m_pNext->GetPreferredPrefix() : W(u"");
}

// Tests the prefix and not the flag, so the flag comes from the same level as the prefix returned
// by GetPreferredPrefix. A plain false could not show whether the nearer level had set it.
bool CSchemaDescriptionChain::GetPrefixIsRequired() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetPreferredPrefix()))
        return m_pOwn->GetPrefixIsRequired();
    return m_pNext ? m_pNext->GetPrefixIsRequired() : false;
}

unsigned short const* CSchemaDescriptionChain::GetName() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetName()))
        return m_pOwn->GetName();
    return m_pNext ? m_pNext->GetName() : W(u"");
}

// If both levels know the property, their descriptions are chained so that gaps in the nearer one
// are filled from the other. If only one does, it is returned directly, and if none does, the
// result is null.
RUV::CObjectPtr<IPropertyDescription> CSchemaDescriptionChain::GetProperty(unsigned short const* szName) const
{
    RUV::CObjectPtr<IPropertyDescription> pOwn;
    if (m_pOwn)
        pOwn = m_pOwn->GetProperty(szName);
    RUV::CObjectPtr<IPropertyDescription> pNext;
    if (m_pNext)
        pNext = m_pNext->GetProperty(szName);
    if (pOwn && pNext)
        return RUV::CObjectPtr<IPropertyDescription>(new CPropertyDescriptionChain(pOwn, pNext));
    return pOwn ? pOwn : pNext;
}

// Types are not merged as properties are: the nearer definition replaces the other one completely.
CTypeDescription* CSchemaDescriptionChain::GetValueType(unsigned short const* szName)
{
    if (m_pOwn)
        if (CTypeDescription* pType = m_pOwn->GetValueType(szName))
            return pType;
    return m_pNext ? m_pNext->GetValueType(szName) : nullptr;
}

CTypeDescription const* CSchemaDescriptionChain::GetValueType(unsigned short const* szName) const
{
    return const_cast<CSchemaDescriptionChain*>(this)->GetValueType(szName);
}

// GetProperty passes in parts held by its own local counted pointers, which end when it returns.
// The members must therefore hold references of their own.
CPropertyDescriptionChain::CPropertyDescriptionChain(IPropertyDescription* pOwn, IPropertyDescription* pNext)
    : m_pOwn(pOwn), m_pNext(pNext)
{
}

CPropertyDescriptionChain::~CPropertyDescriptionChain() = default;

bool CPropertyDescriptionChain::OnIsValid() const
{
    return m_pOwn != nullptr;
}

unsigned short const* CPropertyDescriptionChain::GetDescription() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetDescription()))
        return m_pOwn->GetDescription();
    return m_pNext ? m_pNext->GetDescription() : W(u"");
}

unsigned short const* CPropertyDescriptionChain::GetName() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetName()))
        return m_pOwn->GetName();
    return m_pNext ? m_pNext->GetName() : W(u"");
}

CAdHocType* CPropertyDescriptionChain::GetValueType()
{
    if (m_pOwn && m_pOwn->GetValueType())
        return m_pOwn->GetValueType();
    return m_pNext ? m_pNext->GetValueType() : nullptr;
}

CAdHocType const* CPropertyDescriptionChain::GetValueType() const
{
    return const_cast<CPropertyDescriptionChain*>(this)->GetValueType();
}

// Takes the answer from the nearer part alone. It has no unset state to test for, so a nearer
// value hides the parent's even when they differ.
TBool CPropertyDescriptionChain::IsRequired() const
{
    return m_pOwn ? m_pOwn->IsRequired() : eFalse;
}

// Like IsRequired, this does not fall back to the next part; eInternal is the answer only when
// there is no nearer part.
IPropertyDescription::TCategory CPropertyDescriptionChain::GetCategory() const
{
    return m_pOwn ? m_pOwn->GetCategory() : eInternal;
}

// Schema and name of the replacement fall back separately, so a nearer part that sets only the
// name is paired with the schema from further up.
XML::CUri* CPropertyDescriptionChain::GetUseInsteadSchema()
{
    if (m_pOwn && m_pOwn->GetUseInsteadSchema())
        return m_pOwn->GetUseInsteadSchema();
    return m_pNext ? m_pNext->GetUseInsteadSchema() : nullptr;
}

XML::CUri const* CPropertyDescriptionChain::GetUseInsteadSchema() const
{
    return const_cast<CPropertyDescriptionChain*>(this)->GetUseInsteadSchema();
}

unsigned short const* CPropertyDescriptionChain::GetUseInsteadName() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetUseInsteadName()))
        return m_pOwn->GetUseInsteadName();
    return m_pNext ? m_pNext->GetUseInsteadName() : W(u"");
}

// Follows the level that supplies the replacement name, as GetPrefixIsRequired follows the prefix.
// With no next part to ask, the answer is true.
bool CPropertyDescriptionChain::GetUseInsteadRequired() const
{
    if (m_pOwn && !SchemaInternal::IsEmpty(m_pOwn->GetUseInsteadName()))
        return m_pOwn->GetUseInsteadRequired();
    return m_pNext ? m_pNext->GetUseInsteadRequired() : true;
}

// ---------------------------------------------------------------------------
// Traversers

void CSchemaTraverser::Visit(CSchemaDescription* pSchema)
{
    // Properties come first, then the schema's value types. No record of visited objects is kept,
    // so an interned container used by two properties is visited once for each.
    for (int i = pSchema->GetPropertyBegin(); i != pSchema->GetPropertyEnd(); i = pSchema->GetPropertyNext(i))
        if (CPropertyDescription* pProperty = pSchema->GetPropertyValue(i))
            pProperty->Accept(this);
    for (int i = pSchema->GetValueTypeBegin(); i != pSchema->GetValueTypeEnd(); i = pSchema->GetValueTypeNext(i))
        if (CTypeDescription* pType = pSchema->GetValueTypeValue(i))
            pType->Accept(this);
}

// A derived traverser that overrides a Visit must call this version, or accept the contained type
// itself, if the walk is to go on below that point.
void CSchemaTraverser::Visit(CPropertyDescription* pProperty)
{
    if (CAdHocType* pType = pProperty->GetValueType())
        pType->Accept(this);
}

// Built-in and simple types contain no further types, so the walk ends at them.
void CSchemaTraverser::Visit(CBuiltinTypeDescription*) {}

void CSchemaTraverser::Visit(CSimpleTypeDescription*) {}

// Recursion goes one level deeper per container. Types made by CreateAdHocType nest at most
// kMaxTypeNesting containers, which bounds the depth for them.
void CSchemaTraverser::Visit(CArrayType* pType)
{
    if (CAdHocType* pElement = pType->GetElementType())
        pElement->Accept(this);
}

void CSchemaTraverser::Visit(CChoiceType* pType)
{
    if (CAdHocType* pElement = pType->GetElementType())
        pElement->Accept(this);
}

// Goes through Accept for each field, so that an overridden Visit for fields is called before
// their value types are reached.
void CSchemaTraverser::Visit(CStructTypeDescription* pType)
{
    for (int i = pType->GetFieldBegin(); i != pType->GetFieldEnd(); i = pType->GetFieldNext(i))
        if (CFieldDescription* pField = pType->GetFieldValue(i))
            pField->Accept(this);
}

// References are not followed to the type they name. This keeps the walk finite when a struct has
// a field that refers to the struct's own name.
void CSchemaTraverser::Visit(CTypeReference*) {}

void CSchemaTraverser::Visit(CFieldDescription* pField)
{
    if (CAdHocType* pType = pField->GetValueType())
        pType->Accept(this);
}

// Mirrors the walk of CSchemaTraverser for constant objects; a change to the order or to what is
// visited must be made in both classes.
void CSchemaConstTraverser::Visit(CSchemaDescription const* pSchema)
{
    for (int i = pSchema->GetPropertyBegin(); i != pSchema->GetPropertyEnd(); i = pSchema->GetPropertyNext(i))
        if (CPropertyDescription const* pProperty = pSchema->GetPropertyValue(i))
            pProperty->Accept(this);
    for (int i = pSchema->GetValueTypeBegin(); i != pSchema->GetValueTypeEnd(); i = pSchema->GetValueTypeNext(i))
        if (CTypeDescription const* pType = pSchema->GetValueTypeValue(i))
            pType->Accept(this);
}

void CSchemaConstTraverser::Visit(CPropertyDescription const* pProperty)
{
    if (CAdHocType const* pType = pProperty->GetValueType())
        pType->Accept(this);
}

void CSchemaConstTraverser::Visit(CBuiltinTypeDescription const*) {}

void CSchemaConstTraverser::Visit(CSimpleTypeDescription const*) {}

void CSchemaConstTraverser::Visit(CArrayType const* pType)
{
    if (CAdHocType const* pElement = pType->GetElementType())
        pElement->Accept(this);
}

void CSchemaConstTraverser::Visit(CChoiceType const* pType)
{
    if (CAdHocType const* pElement = pType->GetElementType())
        pElement->Accept(this);
}

void CSchemaConstTraverser::Visit(CStructTypeDescription const* pType)
{
    for (int i = pType->GetFieldBegin(); i != pType->GetFieldEnd(); i = pType->GetFieldNext(i))
        if (CFieldDescription const* pField = pType->GetFieldValue(i))
            pField->Accept(this);
}

// Stops at the name for the same reason as the non-constant walk: types that refer to each other
// by name would otherwise never end.
void CSchemaConstTraverser::Visit(CTypeReference const*) {}

void CSchemaConstTraverser::Visit(CFieldDescription const* pField)
{
    if (CAdHocType const* pType = pField->GetValueType())
        pType->Accept(this);
}

} // namespace XMP
