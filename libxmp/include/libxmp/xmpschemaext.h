// PDF/A extension schemas: the container of schema descriptions inside XMP metadata
// (pdfaExtension:schemas), read into schema descriptions and written from them.
//
// The reader takes every schema structure of the container into a pool (normally a
// fresh pool layered on the built-in pools checked against), reporting malformed
// descriptions on the structures concerned. The writer appends descriptions to the
// container of a metadata tree, so that the metadata carries the description of the
// properties it uses. Three qualifiers of the system's own namespace extend the
// container: "required" on a prefix (prefix required) and on a field structure (field
// required), "validateAs" on a value-type text (the text to use instead), and
// "useInstead" on a property structure (the replacement of a deprecated property).
#pragma once

#include <libxmp/xmpschema.h>
#include <libxmp/xmptree.h>

namespace XMP {

// The namespaces of the container (ISO 19005-1) and of the system's qualifiers.
extern char const szSchemaPDFAExtension[];    // pdfaExtension
extern char const szFSchemaPDFASchema[];      // pdfaSchema
extern char const szFSchemaPDFAProperty[];    // pdfaProperty
extern char const szFSchemaPDFAValueType[];   // pdfaType
extern char const szFSchemaPDFAField[];       // pdfaField
extern char const szQSchemaExtension[];       // the system's qualifiers (no prefix bound)

class CSchemaParser : public IVisitor {
public:
    // What a structure met in this state is read as.
    enum TParseType : int {
        eSchema = 0,
        eProperty = 1,
        eValueType = 2,
        eField = 3,
    };

    CSchemaParser() = default;
    virtual ~CSchemaParser();
    CSchemaParser(CSchemaParser const&) = delete;
    CSchemaParser& operator=(CSchemaParser const&) = delete;

    // Reads the container of the metadata into the pool: every schema description read
    // is offered to the pool's AddDescription. Nothing happens without a container.
    void ExtractSchemas(CMeta& meta, CSchemaDescriptionPool* pPool);
    // Reads one node in the given state. Properties and value types need a current
    // schema description, fields a current structured type, from an enclosing read.
    void Parse(CNode& node, TParseType type);

    void Visit(CMeta& meta) override;
    void Visit(CStructure& structure) override;
    void Visit(CSeq& seq) override;
    void Visit(CBag& bag) override;
    void Visit(CAlt& alt) override;
    void Visit(CLiteral& literal) override;

    // The description read last (kept until the parser is destroyed).
    CSchemaDescription* GetCurrentSchema() const noexcept { return m_pSchema; }

    // Arrays nested deeper than this inside the container are not read.
    static constexpr int kMaxDepth = 64;

private:
    void VisitArray(CArray& array);
    void VisitSchema(CStructure& structure);
    void VisitProperty(CStructure& structure);
    void VisitValueType(CStructure& structure);
    void VisitField(CStructure& structure);
    // The value-type text of a property or field structure: the "validateAs" qualifier
    // of its "valueType" node, else the node's own text; null when there is none.
    unsigned short const* ReadValueTypeText(CStructure& structure) const;
    // The prefix of a schema or value type and whether it is marked required.
    void ReadPrefix(CStructure& structure, TSchemaString& prefix, bool& bRequired) const;
    XML::CUri* Own() const noexcept { return m_pOwnNamespace; }

    RUV::CObjectPtr<CSchemaDescription> m_pSchema;
    CStructTypeDescription* m_pStruct = nullptr;
    CSchemaDescriptionPool* m_pPool = nullptr;
    XML::CUri* m_pOwnNamespace = nullptr;
    TParseType m_state = eSchema;
    int m_nDepth = 0;
};

class CSchemaXMPGenerator : public CSchemaConstTraverser {
public:
    CSchemaXMPGenerator() = default;
    virtual ~CSchemaXMPGenerator();
    CSchemaXMPGenerator(CSchemaXMPGenerator const&) = delete;
    CSchemaXMPGenerator& operator=(CSchemaXMPGenerator const&) = delete;

    // Appends every description of the map, in its order, to the container of the
    // metadata (a bag made when the metadata has no container array).
    void GenerateXMP(CSchemaMap const& map, CMeta* pMeta);

    using CSchemaConstTraverser::Visit;
    void Visit(CSchemaDescription const* pSchema) override;
    void Visit(CPropertyDescription const* pProperty) override;
    void Visit(CSimpleTypeDescription const* pType) override;
    void Visit(CStructTypeDescription const* pType) override;
    void Visit(CFieldDescription const* pField) override;

private:
    CStructure* NewStructure(CArray* pList);
    void SetText(CStructure* pStructure, XML::CUri* pNamespace, char16_t const* szName, unsigned short const* szText);

    RUV::CObjectPtr<CMeta> m_pMeta;
    RUV::CObjectPtr<CArray> m_pContainer;
    RUV::CObjectPtr<CArray> m_pProperties;
    RUV::CObjectPtr<CArray> m_pValueTypes;
    RUV::CObjectPtr<CArray> m_pFields;
    XML::CUri* m_pContainerNamespace = nullptr;
    XML::CUri* m_pSchemaNamespace = nullptr;
    XML::CUri* m_pPropertyNamespace = nullptr;
    XML::CUri* m_pValueTypeNamespace = nullptr;
    XML::CUri* m_pFieldNamespace = nullptr;
};

} // namespace XMP
