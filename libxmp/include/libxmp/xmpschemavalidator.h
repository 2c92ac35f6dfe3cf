// Validation of XMP metadata against schema descriptions.
//
// CValidator walks a metadata tree and checks, property by property, that its schema is
// described, that the namespace prefix is the preferred or required one, that the
// property is defined and not deprecated, and that the value has the kind, array form,
// fields, literal syntax and language its value type demands. CSchemaValidator checks
// extension-schema descriptions: every value type they refer to must be defined. Each
// finding is reported on the node concerned (which adds its "XmpPath"); the result is
// one flag.
#pragma once

#include <libxmp/xmpschema.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruverror.h>

#include <cstdint>

namespace XMP {

class CValidator : public IVisitor {
public:
    enum TOption : std::uint32_t {
        // A property of a namespace without a description is reported and fails the
        // check; without the bit it is skipped silently.
        eReportMissingSchemas = 0x1,
        // A property its description does not define is reported and fails the check.
        eReportUndefinedProperties = 0x2,
        // Undefined structure fields fail the check, and a deprecated property whose
        // replacement is marked required is forbidden.
        eStrictDefinitions = 0x4,
        // Whitespace around numbers and the syntax of URI, URL, Rational and Point
        // values are checked; fields required "if strict" are demanded.
        eStrictValues = 0x8,
    };
    using COptions = std::uint32_t;

    static COptions const s_pdfa1Options;
    static COptions const s_pdfa2Options;

    CValidator() = default;
    virtual ~CValidator();
    CValidator(CValidator const&) = delete;
    CValidator& operator=(CValidator const&) = delete;

    // False without a pool (nothing reported). With bExtractSchemas the metadata's own
    // extension schemas are read into a pool layered on the given one (built with
    // bOverrideParent), checked, and used for the walk.
    bool ValidateMetadata(CMeta& meta, CSchemaDescriptionPool* pPool, COptions options, bool bExtractSchemas,
                          bool bOverrideParent);

    void Visit(CMeta& meta) override;
    void Visit(CStructure& structure) override;
    void Visit(CSeq& seq) override;
    void Visit(CBag& bag) override;
    void Visit(CAlt& alt) override;
    void Visit(CLiteral& literal) override;

    // Trees nested deeper than this are not checked below that depth.
    static constexpr int kMaxDepth = 256;

protected:
    // Makes the type (references resolved, choices replaced by their element) current
    // and lets the node accept the validator.
    void ValidateNode(CNode& node, CType* pType, bool bNeedsLanguage);
    void VisitArray(CArray& array, CArrayType::TType type);

private:
    // What the current type is, for the checks of the visits.
    struct SKind {
        bool bKnown = false;
        CType const* pType = nullptr;
        bool bUnresolved = false;
        bool bSimple = false;
        CBuiltinTypeDescription* pBuiltin = nullptr;
    };

    // The type a node of the given type is checked against: references resolved, choices
    // replaced by their element type.
    CType* ResolveType(CType* pType) const;
    void ValidateResolved(CNode& node, CType* pResolved, bool bNeedsLanguage);
    SKind const& Kind();
    bool IsUnresolved();
    void ReportWrongType(CNode& node, TPDFErrorCode code);
    void CheckPrefix(CNode& node, XML::CUri* pNamespace, unsigned short const* szPrefix,
                     unsigned short const* szPreferred, bool bRequired);
    void CheckBuiltin(CLiteral& literal, CBuiltinTypeDescription const& type);

    bool m_bResult = false;
    RUV::CObjectPtr<CSchemaDescriptionPool> m_pPool;
    CType* m_pType = nullptr;
    COptions m_options = 0;
    bool m_bNeedsLanguage = false;
    CMeta* m_pMeta = nullptr;
    int m_nDepth = 0;
    SKind m_kind;
};

class CSchemaValidator : private CSchemaConstTraverser {
public:
    CSchemaValidator() = default;
    virtual ~CSchemaValidator();
    CSchemaValidator(CSchemaValidator const&) = delete;
    CSchemaValidator& operator=(CSchemaValidator const&) = delete;

    // True when every value type the descriptions refer to resolves in the pool; each
    // one that does not is reported to the context.
    bool ValidateSchemas(CSchemaMap const& map, CSchemaDescriptionPool* pPool, RUV::IErrorContext* pContext);

private:
    using CSchemaConstTraverser::Visit;
    void Visit(CTypeReference const* pType) override;

    RUV::CObjectPtr<CSchemaDescriptionPool> m_pPool;
    RUV::IErrorContext* m_pContext = nullptr;
    bool m_bResult = true;
};

} // namespace XMP
