// Copying XMP value trees, and repairing them against schema descriptions.
//
// CCopier deep-copies a metadata tree into a new root, optionally over another URI pool.
// CRepair copies a tree while bending it towards a schema pool: it removes what cannot
// be made to fit, renames deprecated properties, corrects prefixes, field namespaces and
// array kinds, wraps single values in arrays, adds default languages, reorders language
// alternatives and normalises literal values. Every change is reported on the node of
// the source tree concerned, and a flag records whether anything was lost. The source
// tree is never modified.
#pragma once

#include <libxmp/xmpschema.h>
#include <libxmp/xmptree.h>

#include <duzuru/core/ruverror.h>

#include <cstdint>

namespace XMP {

class CCopier : public IVisitor {
public:
    CCopier() = default;
    virtual ~CCopier();
    CCopier(CCopier const&) = delete;
    CCopier& operator=(CCopier const&) = delete;

    // A copy of the tree whose root reports to the context, living in the given URI pool
    // (the source's when none is given).
    RUV::CObjectPtr<CMeta> Copy(CMeta& meta, RUV::IErrorContext* pContext, XML::CUriPool* pUriPool);

    void Visit(CMeta& meta) override;
    void Visit(CStructure& structure) override;
    void Visit(CSeq& seq) override;
    void Visit(CBag& bag) override;
    void Visit(CAlt& alt) override;
    void Visit(CLiteral& literal) override;
    // Copies the qualifiers of the source node onto the target node.
    virtual void CopyQualifiers(CNode& source, CNode& target);

    // Trees nested deeper than this are cut there.
    static constexpr int kMaxDepth = 256;

protected:
    // Visits a child node (none once the depth bound is reached).
    void CopyNode(CNode& node);
    // Makes the node the result of the visit (none: the node is left out).
    void Return(CNode* pNode);
    void CopyArray(CArray& source, CArray* pTarget);
    // Copies the properties (or fields) of the source into the target, with the prefixes
    // the source root binds for them.
    void CopyProperties(CStructure& source, CStructure& target, CMeta const* pSourceRoot);
    // The namespace in the target's URI pool.
    XML::CUri* Import(XML::CUri* pNamespace);
    // Binds on the target root the prefix the source root binds, unless the target has one.
    void CopyPrefix(CMeta const* pSourceRoot, XML::CUri* pSourceNamespace, XML::CUri* pTargetNamespace);

    CMeta* m_pTarget = nullptr;
    RUV::CObjectPtr<CNode> m_pResult;
    RUV::IErrorContext* m_pContext = nullptr;
    RUV::CObjectPtr<XML::CUriPool> m_pUriPool;
    int m_nCopyDepth = 0;
};

class CRepair : public CCopier {
public:
    enum TOption : std::uint32_t {
        eRemoveUndescribedSchemas = 0x1,
        eRemoveUndefinedProperties = 0x2,
        eRemoveUndefinedFields = 0x4,
        eWrapInArray = 0x8,
        eRemoveInvalid = 0x10,
        eRenameDeprecated = 0x20,
        eFixRequiredPrefixes = 0x40,
        eFixPrefixes = 0x80,
        eAddDefaultLanguage = 0x100,
        eFixArrayTypes = 0x200,
        eFixFieldNamespaces = 0x400,
        eFixUuidUris = 0x800,
    };

    // 0x1 to 0x400 and 0x1000 (a bit this repair gives no meaning).
    static std::uint32_t const iPdfaOptions;
    // 0x8 to 0x400 and 0x1000: nothing is removed for being undescribed or undefined.
    static std::uint32_t const iPdfOptions;

    CRepair() = default;
    ~CRepair() override;

    // The repaired copy (sharing the source's URI pool), or none without a pool. With
    // bExtractSchemas the metadata's own extension schemas are layered on the pool.
    RUV::CObjectPtr<CMeta> RepairMetadata(CMeta& meta, CSchemaDescriptionPool* pPool, std::uint32_t options,
                                          bool bExtractSchemas);
    // Whether the last repair dropped or altered information.
    bool HadInformationLoss() const noexcept { return m_bInformationLoss; }

    void Visit(CMeta& meta) override;
    void Visit(CStructure& structure) override;
    void Visit(CSeq& seq) override;
    void Visit(CBag& bag) override;
    void Visit(CAlt& alt) override;
    void Visit(CLiteral& literal) override;
    void CopyQualifiers(CNode& source, CNode& target) override;

protected:
    // Sets the current type (a resolved reference) and lets the node accept the repairer.
    void RepairNode(CNode& node, CType* pType);
    void VisitArray(CArray& array, CArrayType::TType type);
    // Repairs the value as the array's item and wraps it in a one-item array.
    void ReturnSingleElementArray(CNode& node, CArrayType& type);

private:
    CType* Resolve(CType* pType) const;
    // The type a value is repaired towards: references resolved, choices replaced by
    // their element types.
    CType* Expected(CType* pType) const;
    void ReportRemoved(CNode& node, bool bLoss, char const* szCause);
    // The prefix rule: the preferred prefix where the options ask for it (reported on
    // the node given), else the source's prefix, unless the target binds one already.
    void BindPrefix(XML::CUri* pNamespace, unsigned short const* szOldPrefix, unsigned short const* szPreferred,
                    bool bRequired, CNode& reportOn);
    CArray* NewArray(CArrayType::TType type);
    CLiteral* NewLiteralWithDefaultLanguage(CLiteral const& literal);

    RUV::CObjectPtr<CSchemaDescriptionPool> m_pPool;
    std::uint32_t m_options = 0;
    CType* m_pType = nullptr;
    bool m_bInformationLoss = false;
    int m_nDepth = 0;
};

} // namespace XMP
