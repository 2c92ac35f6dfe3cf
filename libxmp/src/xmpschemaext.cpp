// Reading and writing the PDF/A extension-schema container.
#include <libxmp/xmpschemaext.h>

#include "xmpschemautil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/core/ruverror.h>

namespace XMP {

char const szSchemaPDFAExtension[] = "http://www.aiim.org/pdfa/ns/extension/";
// The four szFSchema URIs serve the generator alone. The reader looks its keys up in whatever
// namespace a structure reports, so changing one of them changes what is written but not what is
// accepted.
char const szFSchemaPDFASchema[] = "http://www.aiim.org/pdfa/ns/schema#";
char const szFSchemaPDFAProperty[] = "http://www.aiim.org/pdfa/ns/property#";
char const szFSchemaPDFAValueType[] = "http://www.aiim.org/pdfa/ns/type#";
char const szFSchemaPDFAField[] = "http://www.aiim.org/pdfa/ns/field#";
// Holds the names that are not part of the PDF/A keys: the reader looks for "required",
// "validateAs" and "useInstead" as qualifiers next to the standard entries.
char const szQSchemaExtension[] = "http://ns.vorlex.com/xmp/extension/1.0/";

using SchemaInternal::InternAscii;
using SchemaInternal::IsEmpty;
using SchemaInternal::Report;
using SchemaInternal::UriText;
using SchemaInternal::W;

namespace {

// The report codes of the reader.
constexpr TPDFErrorCode kNamespaceMissing = 0x8A094841;
// Every other code in this list means the element was skipped. This one is reported after the
// schema has been built, when the pool's AddDescription returns false.
constexpr TPDFErrorCode kMultipleSchemas = 0x0A094842;
constexpr TPDFErrorCode kPropertyWithoutName = 0x8A094843;
constexpr TPDFErrorCode kPropertyWithoutType = 0x0A09C844;
constexpr TPDFErrorCode kValueTypeWithoutName = 0x8A094845;
constexpr TPDFErrorCode kFieldWithoutName = 0x8A094846;
constexpr TPDFErrorCode kFieldWithoutType = 0x0A09C847;

// The key of a structure, looked up in the structure's own namespace.
CNode* Key(CStructure& structure, char16_t const* szName)
{
    return structure._GetProperty(structure.GetNamespace(), W(szName));
}

// Null means the key is absent. An empty text comes back as it is, so callers that need a usable
// name go through KeyName.
unsigned short const* KeyText(CStructure& structure, char16_t const* szName)
{
    CNode* pNode = Key(structure, szName);
    return pNode ? pNode->_GetTextContent() : nullptr;
}

// A name must be a literal with text.
unsigned short const* KeyName(CStructure& structure, char16_t const* szName)
{
    unsigned short const* szText = KeyText(structure, szName);
    return IsEmpty(szText) ? nullptr : szText;
}

// A null node or one that is not a literal gives false, because dynamic_cast passes null through.
// Callers can therefore hand in the result of a lookup unchecked, and an absent flag simply counts
// as "not this text".
bool IsExactly(CNode const* pNode, char16_t const* szText)
{
    auto const* pLiteral = dynamic_cast<CLiteral const*>(pNode);
    return pLiteral && ruv_wcscmp(pLiteral->GetText(), W(szText)) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

CSchemaParser::~CSchemaParser() = default;

// An invalid pool or metadata object ends the call silently, with no report. Otherwise the visitor
// is sent into the metadata and Visit(CMeta&) takes over.
void CSchemaParser::ExtractSchemas(CMeta& meta, CSchemaDescriptionPool* pPool)
{
    if (!RUV::IsValidObject(pPool) || !meta.IsValid())
        return;
    m_pPool = pPool;
    m_pOwnNamespace = InternAscii(meta.GetUriPool(), szQSchemaExtension);
    meta.Accept(*this);
}

// Starts at any node instead of the whole metadata, with type telling what the structures below it
// are. A list passed with eProperty has each of its structures read as a property. Properties and
// value types are ignored while m_pSchema is null, and fields also need m_pStruct.
void CSchemaParser::Parse(CNode& node, TParseType type)
{
    if (!m_pOwnNamespace && node.GetMetaObject())
        m_pOwnNamespace = InternAscii(node.GetMetaObject()->GetUriPool(), szQSchemaExtension);
    m_state = type;
    node.Accept(*this);
}

void CSchemaParser::Visit(CMeta& meta)
{
    XML::CUri* pContainer = InternAscii(meta.GetUriPool(), szSchemaPDFAExtension);
    CNode* pSchemas = meta._GetProperty(pContainer, W(u"schemas"));
    // Metadata without a "schemas" entry is normal and leaves the pool as it was.
    if (!pSchemas)
        return;
    m_state = eSchema;
    pSchemas->Accept(*this);
}

// Nothing in the structure itself is checked to find out its kind; m_state alone decides. Whoever
// descends into a list must set it first, or the items are read with the wrong keys.
void CSchemaParser::Visit(CStructure& structure)
{
    switch (m_state) {
    case eSchema:
        VisitSchema(structure);
        break;
    case eProperty:
        VisitProperty(structure);
        break;
    case eValueType:
        VisitValueType(structure);
        break;
    case eField:
        VisitField(structure);
        break;
    }
}

void CSchemaParser::Visit(CSeq& seq)
{
    VisitArray(seq);
}

void CSchemaParser::Visit(CBag& bag)
{
    VisitArray(bag);
}

// All alternatives are read, just like the items of a Seq or Bag, so a list is accepted in any of
// the three array forms.
void CSchemaParser::Visit(CAlt& alt)
{
    VisitArray(alt);
}

// Plain text standing where a list or structure is expected is passed over without a report.
void CSchemaParser::Visit(CLiteral&) {}

void CSchemaParser::VisitArray(CArray& array)
{
    // Arrays inside arrays mean nothing here; a bound keeps hostile nesting flat.
    if (m_nDepth >= kMaxDepth)
        return;
    // The depth counts nested lists across the structures between them: "schemas", then
    // "valueType", then "field" makes three. With kMaxDepth below 3, fields would be skipped. No
    // return may be added between this line and the decrement.
    ++m_nDepth;
    TParseType const state = m_state;
    for (int i = 0; i < array.size(); ++i) {
        // Each item begins with the state the array was entered with, because visiting a schema or
        // a value type changes m_state on the way down.
        m_state = state;
        CNode* pItem = array.GetAt(i);
        if (pItem && !dynamic_cast<CLiteral*>(pItem))
            pItem->Accept(*this);
    }
    m_state = state;
    --m_nDepth;
}

// The "validateAs" qualifier wins over the value it is attached to. A valueType of "Text"
// qualified with validateAs "Integer" yields "Integer"; if the qualifier has no text, the result
// is "Text" again. Null means that no type was given at all, which the callers report.
unsigned short const* CSchemaParser::ReadValueTypeText(CStructure& structure) const
{
    CNode* pValueType = Key(structure, u"valueType");
    if (!pValueType)
        return nullptr;
    if (CNode* pValidateAs = pValueType->GetQualifier(Own(), W(u"validateAs")))
        if (unsigned short const* szText = pValidateAs->_GetTextContent())
            return szText;
    return pValueType->_GetTextContent();
}

// When the prefix is absent or not a literal, prefix keeps the caller's value and bRequired is
// false. Other spellings of the qualifier, such as "Yes", also leave it false.
void CSchemaParser::ReadPrefix(CStructure& structure, TSchemaString& prefix, bool& bRequired) const
{
    bRequired = false;
    auto* pPrefix = dynamic_cast<CLiteral*>(Key(structure, u"prefix"));
    if (!pPrefix)
        return;
    prefix = pPrefix->GetText();
    bRequired = IsExactly(pPrefix->GetQualifier(Own(), W(u"required")), u"True");
}

void CSchemaParser::VisitSchema(CStructure& structure)
{
    unsigned short const* szName = KeyText(structure, u"schema");
    CNode* pNamespaceNode = Key(structure, u"namespaceURI");
    XML::CUri* pNamespace = pNamespaceNode ? pNamespaceNode->_GetUriContent() : nullptr;
    // A schema without a usable namespace is dropped as a whole: the return comes before its value
    // types and properties are visited.
    if (!RUV::IsValidObject(pNamespace)) {
        Report(&structure, new RUV::CError(kNamespaceMissing, "schema", szName));
        return;
    }
    // The pool compares namespaces by identity: use its own URI of the text.
    if (XML::CUriPool* pUris = m_pPool->GetUriPool())
        pNamespace = pUris->Import(pNamespace);

    TSchemaString prefix;
    bool bRequired = false;
    ReadPrefix(structure, prefix, bRequired);

    m_pSchema = new CSchemaDescription(szName, pNamespace, prefix, bRequired);
    // Clears any struct type left from earlier work, so that VisitField cannot add a field to a
    // type of another schema.
    m_pStruct = nullptr;
    // Value types go first, so the schema already holds its own types when VisitProperty asks it
    // for an ad hoc type. The lookup is by key, so the order of the two lists in the metadata does
    // not matter.
    if (CNode* pValueTypes = Key(structure, u"valueType")) {
        m_state = eValueType;
        pValueTypes->Accept(*this);
    }
    if (CNode* pProperties = Key(structure, u"property")) {
        m_state = eProperty;
        pProperties->Accept(*this);
    }
    m_state = eSchema;
    // The description enters the pool after its lists have been read, so problems in single
    // properties or types do not keep the rest of the schema out.
    if (!m_pPool->AddDescription(pNamespace, m_pSchema))
        Report(&structure, new RUV::CError(kMultipleSchemas, "uri", pNamespace->_GetString()));
}

void CSchemaParser::VisitProperty(CStructure& structure)
{
    if (!m_pSchema)
        return;
    unsigned short const* szName = KeyName(structure, u"name");
    if (!szName) {
        Report(&structure, new RUV::CError(kPropertyWithoutName, "schema", m_pSchema->GetName()));
        return;
    }
    // Case is ignored here, so "Internal" counts as internal. A missing category or any other
    // text, such as "private", becomes external.
    unsigned short const* szCategory = KeyText(structure, u"category");
    IPropertyDescription::TCategory const category = szCategory && ruv_wcsicmp(szCategory, W(u"internal")) == 0
                                                         ? IPropertyDescription::eInternal
                                                         : IPropertyDescription::eExternal;
    unsigned short const* szDescription = KeyText(structure, u"description");

    XML::CUri* pUseInsteadSchema = nullptr;
    unsigned short const* szUseInsteadName = nullptr;
    // The default is the reverse of the other "required" flags: the replacement is required unless
    // the text is exactly "False". A missing entry leaves it true.
    bool bUseInsteadRequired = true;
    // Without this qualifier, or when it is not a structure, the property is created with a null
    // replacement schema and name.
    if (auto* pUseInstead = dynamic_cast<CStructure*>(structure.GetQualifier(Own(), W(u"useInstead")))) {
        CNode* pSchemaUri = pUseInstead->_GetProperty(Own(), W(u"schemaURI"));
        unsigned short const* szSchemaUri = pSchemaUri ? pSchemaUri->_GetTextContent() : nullptr;
        if (szSchemaUri)
            pUseInsteadSchema = m_pPool->GetUriPool()->UriFromString(szSchemaUri);
        CNode* pName = pUseInstead->_GetProperty(Own(), W(u"name"));
        szUseInsteadName = pName ? pName->_GetTextContent() : nullptr;
        bUseInsteadRequired = !IsExactly(pUseInstead->_GetProperty(Own(), W(u"required")), u"False");
    }

    unsigned short const* szType = ReadValueTypeText(structure);
    // A name without a type is not enough: the property is reported and left out of the schema.
    if (!szType) {
        Report(&structure, new RUV::CError(kPropertyWithoutType, "prop", szName, "schema", m_pSchema->GetName()));
        return;
    }
    m_pSchema->CreateProperty(szName, m_pSchema->CreateAdHocType(szType), category, szDescription, eFalse,
                              pUseInsteadSchema, szUseInsteadName, bUseInsteadRequired);
}

// Whether a "field" key exists decides between a simple and a struct type. An empty field list
// therefore still gives a struct type, just one without fields.
void CSchemaParser::VisitValueType(CStructure& structure)
{
    if (!m_pSchema)
        return;
    unsigned short const* szName = KeyName(structure, u"type");
    if (!szName) {
        Report(&structure, new RUV::CError(kValueTypeWithoutName, "schema", m_pSchema->GetName()));
        return;
    }
    CNode* pNamespaceNode = Key(structure, u"namespaceURI");
    XML::CUri* pNamespace = pNamespaceNode ? pNamespaceNode->_GetUriContent() : nullptr;
    // Unlike a schema, a struct type may lack a namespace; it then gets null and nothing is
    // reported. A namespace that is present is imported into the pool's URIs, as in VisitSchema.
    if (RUV::IsValidObject(pNamespace) && m_pPool->GetUriPool())
        pNamespace = m_pPool->GetUriPool()->Import(pNamespace);
    else
        pNamespace = nullptr;
    TSchemaString prefix;
    bool bRequired = false;
    ReadPrefix(structure, prefix, bRequired);
    unsigned short const* szDescription = KeyText(structure, u"description");

    CNode* pFields = Key(structure, u"field");
    if (!pFields) {
        m_pSchema->CreateSimpleType(szName, szDescription);
        return;
    }
    RUV::CObjectPtr<CStructTypeDescription> pStruct(
        new CStructTypeDescription(szName, szDescription, pNamespace, prefix, bRequired));
    // The type is registered with the schema before its fields are read, so it stays there even if
    // every field is rejected.
    m_pSchema->AddValueType(szName, pStruct);
    CStructTypeDescription* pOuter = m_pStruct;
    // VisitField takes its target from m_pStruct and is reached through m_state, so both must be
    // set before the descent and put back after it.
    m_pStruct = pStruct;
    m_state = eField;
    pFields->Accept(*this);
    m_state = eValueType;
    m_pStruct = pOuter;
}

void CSchemaParser::VisitField(CStructure& structure)
{
    if (!m_pSchema || !m_pStruct)
        return;
    unsigned short const* szName = KeyName(structure, u"name");
    if (!szName) {
        Report(&structure,
               new RUV::CError(kFieldWithoutName, "type", m_pStruct->GetName(), "schema", m_pSchema->GetName()));
        return;
    }
    unsigned short const* szDescription = KeyText(structure, u"description");
    // Three outcomes are possible: "True" gives eTrue, "TrueIfStrict" gives eTrueIfStrict, and a
    // missing qualifier or any other text stays eFalse.
    TBool required = eFalse;
    if (CNode* pRequired = structure.GetQualifier(Own(), W(u"required"))) {
        if (IsExactly(pRequired, u"True"))
            required = eTrue;
        else if (IsExactly(pRequired, u"TrueIfStrict"))
            required = eTrueIfStrict;
    }
    unsigned short const* szType = ReadValueTypeText(structure);
    if (!szType) {
        Report(&structure, new RUV::CError(kFieldWithoutType, "field", szName, "type", m_pStruct->GetName(), "schema",
                                           m_pSchema->GetName()));
        return;
    }
    m_pStruct->CreateField(szName, m_pSchema->CreateAdHocType(szType), szDescription, required);
}

// ---------------------------------------------------------------------------
// Writing

CSchemaXMPGenerator::~CSchemaXMPGenerator()
{
    // Links are dropped from the innermost list outwards. The metadata object goes last, since the
    // lists were created through it.
    m_pFields = nullptr;
    m_pValueTypes = nullptr;
    m_pProperties = nullptr;
    m_pContainer = nullptr;
    m_pMeta = nullptr;
}

void CSchemaXMPGenerator::GenerateXMP(CSchemaMap const& map, CMeta* pMeta)
{
    if (!RUV::IsValidObject(pMeta))
        return;
    XML::CUriPool* pUris = pMeta->GetUriPool();
    // The namespaces are interned in the target's own URI pool, and the visits below reuse them
    // for every key they write. They must be set before the first Accept.
    m_pContainerNamespace = InternAscii(pUris, szSchemaPDFAExtension);
    m_pSchemaNamespace = InternAscii(pUris, szFSchemaPDFASchema);
    m_pPropertyNamespace = InternAscii(pUris, szFSchemaPDFAProperty);
    m_pValueTypeNamespace = InternAscii(pUris, szFSchemaPDFAValueType);
    m_pFieldNamespace = InternAscii(pUris, szFSchemaPDFAField);
    pMeta->SetPrefix(m_pContainerNamespace, W(u"pdfaExtension"));
    pMeta->SetPrefix(m_pSchemaNamespace, W(u"pdfaSchema"));
    pMeta->SetPrefix(m_pPropertyNamespace, W(u"pdfaProperty"));
    pMeta->SetPrefix(m_pValueTypeNamespace, W(u"pdfaType"));
    pMeta->SetPrefix(m_pFieldNamespace, W(u"pdfaField"));

    m_pMeta = pMeta;
    // An existing array is kept and the new schemas are added behind its entries. If the entry is
    // missing or is no array, a new bag is set under that key.
    m_pContainer = dynamic_cast<CArray*>(pMeta->_GetProperty(m_pContainerNamespace, W(u"schemas")));
    if (!m_pContainer) {
        m_pContainer = pMeta->CreateBag();
        pMeta->_SetProperty(m_pContainerNamespace, W(u"schemas"), m_pContainer);
    }
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
        if (CSchemaDescription const* pSchema = map.GetValue(i))
            pSchema->Accept(static_cast<ISchemaConstVisitor*>(this));
}

// The structure joins its list while still empty and the caller fills it afterwards, so pList must
// have been created by then.
CStructure* CSchemaXMPGenerator::NewStructure(CArray* pList)
{
    CStructure* pStructure = m_pMeta->CreateStructure();
    pList->Add(pStructure);
    return pStructure;
}

// The key is written whatever the text is. A property without a description still gets a
// "description" entry, with the text that Safe returns for it.
void CSchemaXMPGenerator::SetText(CStructure* pStructure, XML::CUri* pNamespace, char16_t const* szName,
                                  unsigned short const* szText)
{
    pStructure->_SetProperty(pNamespace, W(szName), m_pMeta->CreateLiteral(SchemaInternal::Safe(szText), nullptr));
}

void CSchemaXMPGenerator::Visit(CSchemaDescription const* pSchema)
{
    CStructure* pStructure = NewStructure(m_pContainer);
    SetText(pStructure, m_pSchemaNamespace, u"schema", pSchema->GetName());
    SetText(pStructure, m_pSchemaNamespace, u"namespaceURI", UriText(pSchema->GetNamespaceUri()));
    SetText(pStructure, m_pSchemaNamespace, u"prefix", pSchema->GetPreferredPrefix());
    // Both lists must exist before the loops, because the visits to properties and types add to
    // these members. They are fresh for each schema, which keeps the entries of two schemas apart,
    // and they are attached even when nothing was added.
    m_pProperties = m_pMeta->CreateSeq();
    m_pValueTypes = m_pMeta->CreateSeq();
    for (int i = pSchema->GetPropertyBegin(); i != pSchema->GetPropertyEnd(); i = pSchema->GetPropertyNext(i))
        if (CPropertyDescription const* pProperty = pSchema->GetPropertyValue(i))
            pProperty->Accept(static_cast<ISchemaConstVisitor*>(this));
    // Built-in types write nothing.
    for (int i = pSchema->GetValueTypeBegin(); i != pSchema->GetValueTypeEnd(); i = pSchema->GetValueTypeNext(i))
        if (CTypeDescription const* pType = pSchema->GetValueTypeValue(i))
            pType->Accept(static_cast<ISchemaConstVisitor*>(this));
    pStructure->_SetProperty(m_pSchemaNamespace, W(u"property"), m_pProperties);
    pStructure->_SetProperty(m_pSchemaNamespace, W(u"valueType"), m_pValueTypes);
}

void CSchemaXMPGenerator::Visit(CPropertyDescription const* pProperty)
{
    CStructure* pStructure = NewStructure(m_pProperties);
    SetText(pStructure, m_pPropertyNamespace, u"name", pProperty->GetName());
    // Stays empty when the property has no value type, and the key is then written with that empty
    // text.
    TSchemaString type;
    if (CAdHocType const* pType = pProperty->GetValueType())
        pType->GetFullName(type);
    SetText(pStructure, m_pPropertyNamespace, u"valueType", type);
    // Anything but eExternal is written as "internal", whereas the reader takes anything but
    // "internal" as external. The two agree on the words written here.
    SetText(pStructure, m_pPropertyNamespace, u"category",
            pProperty->GetCategory() == IPropertyDescription::eExternal ? W(u"external") : W(u"internal"));
    SetText(pStructure, m_pPropertyNamespace, u"description", pProperty->GetDescription());
}

// No "field" key is written, and that absence is what makes VisitValueType read the entry back as
// a simple type.
void CSchemaXMPGenerator::Visit(CSimpleTypeDescription const* pType)
{
    CStructure* pStructure = NewStructure(m_pValueTypes);
    SetText(pStructure, m_pValueTypeNamespace, u"type", pType->GetName());
    SetText(pStructure, m_pValueTypeNamespace, u"description", pType->GetDescription());
}

void CSchemaXMPGenerator::Visit(CStructTypeDescription const* pType)
{
    CStructure* pStructure = NewStructure(m_pValueTypes);
    SetText(pStructure, m_pValueTypeNamespace, u"type", pType->GetName());
    SetText(pStructure, m_pValueTypeNamespace, u"namespaceURI", UriText(pType->GetNamespaceUri()));
    SetText(pStructure, m_pValueTypeNamespace, u"prefix", pType->GetPreferredPrefix());
    SetText(pStructure, m_pValueTypeNamespace, u"description", pType->GetDescription());
    // A new list for each struct type keeps its fields apart from those of the type before. It is
    // attached even without fields, so the entry is read back as a struct type.
    m_pFields = m_pMeta->CreateSeq();
    pStructure->_SetProperty(m_pValueTypeNamespace, W(u"field"), m_pFields);
    for (int i = pType->GetFieldBegin(); i != pType->GetFieldEnd(); i = pType->GetFieldNext(i))
        if (CFieldDescription const* pField = pType->GetFieldValue(i))
            pField->Accept(static_cast<ISchemaConstVisitor*>(this));
}

void CSchemaXMPGenerator::Visit(CFieldDescription const* pField)
{
    // A field has nowhere to go until a struct type has created the list, so it is ignored.
    if (!m_pFields)
        return;
    CStructure* pStructure = NewStructure(m_pFields);
    SetText(pStructure, m_pFieldNamespace, u"name", pField->GetName());
    TSchemaString type;
    if (CAdHocType const* pType = pField->GetValueType())
        pType->GetFullName(type);
    SetText(pStructure, m_pFieldNamespace, u"valueType", type);
    SetText(pStructure, m_pFieldNamespace, u"description", pField->GetDescription());
}

} // namespace XMP
