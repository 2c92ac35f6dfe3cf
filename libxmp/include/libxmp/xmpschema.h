// Descriptions of XMP schemas and value types, and the pools that hold them.
//
// A schema description lists the properties of one namespace with their value types;
// named value types (built-in, simple, structured) are looked up by name, and the
// unnamed types spelt inside a value-type text ("seq Text", "open choice of Text") are
// interned per description. Pools hold descriptions by namespace and may be layered on
// a parent pool: lookups fall through to the ancestors, and the descriptions of one
// namespace found on several levels are answered by chain objects that prefer the
// nearer level. Namespaces are XML::CUri objects of one XML::CUriPool, compared by
// identity. Texts are zero-terminated UTF-16; an unset text is the empty text.
#pragma once

#include <libxml/xmluri.h>

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvobjectmap.h>
#include <duzuru/core/ruvstring.h>

namespace XMP {

// Whether a property or field is required.
enum TBool : int {
    eFalse = 0,
    eTrue = 1,
    // Required only when values are checked strictly.
    eTrueIfStrict = 2,
};

class ISchemaVisitor;
class ISchemaConstVisitor;
class CSchemaDescription;
class CPropertyDescription;
class CFieldDescription;
class CType;
class CTypeDescription;
class CBuiltinTypeDescription;
class CSimpleTypeDescription;
class CStructTypeDescription;
class CAdHocType;
class CTypeReference;
class CContainerType;
class CArrayType;
class CChoiceType;

using TSchemaString = RUV::CBasicString<unsigned short>;

// ---------------------------------------------------------------------------
// Value types

// The root of all value types.
class CType : public RUV::CObject {
public:
    ~CType() override;

    virtual unsigned short const* GetName() const = 0;
    virtual void Accept(ISchemaVisitor* pVisitor) = 0;
    virtual void Accept(ISchemaConstVisitor* pVisitor) const = 0;

protected:
    CType() = default;
    CType(CType const&) = delete;
    CType& operator=(CType const&) = delete;
    bool OnIsValid() const override;
};

// A named value type that can be looked up by name.
class CTypeDescription : public CType {
public:
    virtual unsigned short const* GetDescription() const = 0;
};

class CBuiltinTypeDescription : public CTypeDescription {
public:
    // Value 11 has no name; a type of a value without a name has the empty name.
    enum TType : int {
        eBoolean = 0,
        eDate = 1,
        eInteger = 2,
        eLocale = 3,
        eReal = 4,
        eMIMEType = 5,
        eProperName = 6,
        eText = 7,
        eURI = 8,
        eURL = 9,
        eXPath = 10,
        eRational = 12,
        ePoint = 13,
    };

    explicit CBuiltinTypeDescription(TType type) noexcept : m_type(type) {}

    TType GetType() const noexcept { return m_type; }
    unsigned short const* GetName() const override;
    // Always empty.
    unsigned short const* GetDescription() const override;
    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;

    // The fixed name of a built-in type ("Boolean" ...), empty for a value without one.
    static unsigned short const* GetTypeName(TType type) noexcept;

private:
    TType m_type;
};

// A named type without fields.
class CSimpleTypeDescription : public CTypeDescription {
public:
    // A null text leaves the field empty.
    CSimpleTypeDescription(unsigned short const* szName, unsigned short const* szDescription);

    unsigned short const* GetName() const override { return m_name; }
    unsigned short const* GetDescription() const override { return m_description; }
    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;

private:
    TSchemaString m_name;
    TSchemaString m_description;
};

// A structured type: named fields in one namespace.
class CStructTypeDescription : public CTypeDescription {
public:
    // References the namespace URI (which may be null).
    CStructTypeDescription(unsigned short const* szName, unsigned short const* szDescription, XML::CUri* pNamespace,
                           unsigned short const* szPreferredPrefix, bool bPrefixIsRequired);
    ~CStructTypeDescription() override;

    unsigned short const* GetName() const override { return m_name; }
    unsigned short const* GetDescription() const override { return m_description; }
    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;

    XML::CUri* GetNamespaceUri() const noexcept { return m_pNamespace; }
    // The prefix text, or null when the type has none.
    unsigned short const* GetPreferredPrefix() const noexcept { return m_prefix.empty() ? nullptr : m_prefix.data(); }
    bool GetPrefixIsRequired() const noexcept { return m_bPrefixIsRequired; }

    CFieldDescription* GetField(unsigned short const* szName) const;
    // A new field entered under its name; an earlier field of that name is replaced.
    CFieldDescription* CreateField(unsigned short const* szName, CAdHocType* pValueType,
                                   unsigned short const* szDescription, TBool required);

    // Iteration over the fields in insertion order; a position outside the map gives null.
    int GetFieldBegin() const noexcept;
    int GetFieldEnd() const noexcept;
    int GetFieldNext(int nPos) const noexcept;
    CFieldDescription* GetFieldValue(int nPos) const noexcept;
    int GetFieldCount() const noexcept;

private:
    TSchemaString m_name;
    TSchemaString m_description;
    RUV::CObjectPtr<XML::CUri> m_pNamespace;
    TSchemaString m_prefix;
    bool m_bPrefixIsRequired;
    RUV::CObjectMap<unsigned short*, CFieldDescription*> m_fields;
};

// The unnamed types spelt inside a value-type text.
class CAdHocType : public CType {
public:
    // Appends the text form of the type to the string.
    virtual void GetFullName(TSchemaString& name) const = 0;
};

// A type named by a value-type text; nothing is resolved when it is made. Users
// resolve it through the pool they check against (CSchemaDescriptionPool::GetValueType).
class CTypeReference : public CAdHocType {
public:
    explicit CTypeReference(unsigned short const* szName);

    unsigned short const* GetName() const override { return m_name; }
    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;
    void GetFullName(TSchemaString& name) const override;

private:
    TSchemaString m_name;
};

class CContainerType : public CAdHocType {
public:
    CAdHocType* GetElementType() noexcept { return m_pElement; }
    CAdHocType const* GetElementType() const noexcept { return m_pElement; }

protected:
    explicit CContainerType(CAdHocType* pElement) noexcept : m_pElement(pElement) {}

    // Owned by the schema description that interned both.
    CAdHocType* m_pElement;
};

class CArrayType : public CContainerType {
public:
    enum TType : int {
        eSeq = 0,
        eBag = 1,
        eAlt = 2,
    };

    CArrayType(TType type, bool bElementsNeedLangQualifier, CAdHocType* pElement) noexcept
        : CContainerType(pElement), m_type(type), m_bElementsNeedLangQualifier(bElementsNeedLangQualifier)
    {
    }

    TType GetArrayType() const noexcept { return m_type; }
    bool GetElementsNeedLangQualifier() const noexcept { return m_bElementsNeedLangQualifier; }
    // "seq", "bag", "alt", or "lang alt" for an alt whose items need a language.
    unsigned short const* GetName() const override;
    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;
    void GetFullName(TSchemaString& name) const override;

    // "seq", "bag" or "alt".
    static unsigned short const* GetKindName(TType type) noexcept;

private:
    TType m_type;
    bool m_bElementsNeedLangQualifier;
};

class CChoiceType : public CContainerType {
public:
    CChoiceType(bool bOpen, CAdHocType* pElement) noexcept : CContainerType(pElement), m_bOpen(bOpen) {}

    bool IsOpen() const noexcept { return m_bOpen; }
    // "open choice of" or "closed choice of".
    unsigned short const* GetName() const override;
    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;
    void GetFullName(TSchemaString& name) const override;

private:
    bool m_bOpen;
};

// ---------------------------------------------------------------------------
// Fields and properties

class IFieldDescription : public virtual RUV::IObject {
public:
    virtual unsigned short const* GetDescription() const = 0;
    virtual unsigned short const* GetName() const = 0;
    virtual CAdHocType* GetValueType() = 0;
    virtual CAdHocType const* GetValueType() const = 0;
    virtual TBool IsRequired() const = 0;

protected:
    ~IFieldDescription() = default;
};

class IPropertyDescription : public virtual IFieldDescription {
public:
    enum TCategory : int {
        eInternal = 0,
        eExternal = 1,
    };

    virtual TCategory GetCategory() const = 0;
    // The schema of the property that replaces a deprecated one, or null.
    virtual XML::CUri* GetUseInsteadSchema() = 0;
    virtual XML::CUri const* GetUseInsteadSchema() const = 0;
    virtual unsigned short const* GetUseInsteadName() const = 0;
    virtual bool GetUseInsteadRequired() const = 0;

protected:
    ~IPropertyDescription() = default;
};

class CFieldDescription : public RUV::CObject, public virtual IFieldDescription {
public:
    // The value type belongs to the schema description that made it.
    CFieldDescription(unsigned short const* szDescription, unsigned short const* szName, CAdHocType* pValueType,
                      TBool required);
    ~CFieldDescription() override;
    CFieldDescription(CFieldDescription const&) = delete;
    CFieldDescription& operator=(CFieldDescription const&) = delete;

    unsigned short const* GetDescription() const override { return m_description; }
    unsigned short const* GetName() const override { return m_name; }
    CAdHocType* GetValueType() override { return m_pValueType; }
    CAdHocType const* GetValueType() const override { return m_pValueType; }
    TBool IsRequired() const override { return m_required; }

    virtual void Accept(ISchemaVisitor* pVisitor);
    virtual void Accept(ISchemaConstVisitor* pVisitor) const;

protected:
    bool OnIsValid() const override;

private:
    TSchemaString m_description;
    TSchemaString m_name;
    CAdHocType* m_pValueType;
    TBool m_required;
};

class CPropertyDescription : public IPropertyDescription, public CFieldDescription {
public:
    CPropertyDescription(unsigned short const* szDescription, unsigned short const* szName, CAdHocType* pValueType,
                         TBool required, TCategory category, XML::CUri* pUseInsteadSchema,
                         unsigned short const* szUseInsteadName, bool bUseInsteadRequired);

    TCategory GetCategory() const override { return m_category; }
    XML::CUri* GetUseInsteadSchema() override { return m_pUseInsteadSchema; }
    XML::CUri const* GetUseInsteadSchema() const override { return m_pUseInsteadSchema; }
    unsigned short const* GetUseInsteadName() const override { return m_useInsteadName; }
    bool GetUseInsteadRequired() const override { return m_bUseInsteadRequired; }

    void Accept(ISchemaVisitor* pVisitor) override;
    void Accept(ISchemaConstVisitor* pVisitor) const override;

private:
    TCategory m_category;
    XML::CUri* m_pUseInsteadSchema;  // kept alive by the URI pool
    TSchemaString m_useInsteadName;
    bool m_bUseInsteadRequired;
};

// ---------------------------------------------------------------------------
// Schemas

// Read access to one schema: a description or a chain of descriptions.
class ISchemaDescription : public virtual RUV::IObject {
public:
    virtual XML::CUri* GetNamespaceUri() = 0;
    virtual XML::CUri const* GetNamespaceUri() const = 0;
    virtual unsigned short const* GetPreferredPrefix() const = 0;
    virtual bool GetPrefixIsRequired() const = 0;
    virtual unsigned short const* GetName() const = 0;
    // The property of exactly that name, or empty.
    virtual RUV::CObjectPtr<IPropertyDescription> GetProperty(unsigned short const* szName) const = 0;
    // The schema's own value type of that name, or null.
    virtual CTypeDescription* GetValueType(unsigned short const* szName) = 0;
    virtual CTypeDescription const* GetValueType(unsigned short const* szName) const = 0;

protected:
    ~ISchemaDescription() = default;
};

class CSchemaDescription : public ISchemaDescription, public RUV::CObject {
public:
    // A null text leaves the field empty. The namespace URI is kept alive by its pool.
    CSchemaDescription(unsigned short const* szName, XML::CUri* pNamespace, unsigned short const* szPreferredPrefix,
                       bool bPrefixIsRequired);
    ~CSchemaDescription() override;
    CSchemaDescription(CSchemaDescription const&) = delete;
    CSchemaDescription& operator=(CSchemaDescription const&) = delete;

    XML::CUri* GetNamespaceUri() override { return m_pNamespace; }
    XML::CUri const* GetNamespaceUri() const override { return m_pNamespace; }
    unsigned short const* GetPreferredPrefix() const override { return m_prefix; }
    bool GetPrefixIsRequired() const override { return m_bPrefixIsRequired; }
    unsigned short const* GetName() const override { return m_name; }
    RUV::CObjectPtr<IPropertyDescription> GetProperty(unsigned short const* szName) const override;
    CTypeDescription* GetValueType(unsigned short const* szName) override;
    CTypeDescription const* GetValueType(unsigned short const* szName) const override;

    virtual void Accept(ISchemaVisitor* pVisitor);
    virtual void Accept(ISchemaConstVisitor* pVisitor) const;

    // The property without the counted wrapper (null when absent).
    CPropertyDescription* FindProperty(unsigned short const* szName) const;

    // A new property entered under its name, replacing an earlier one of that name.
    CPropertyDescription* CreateProperty(unsigned short const* szName, CAdHocType* pValueType,
                                         IPropertyDescription::TCategory category,
                                         unsigned short const* szDescription, TBool required,
                                         XML::CUri* pUseInsteadSchema, unsigned short const* szUseInsteadName,
                                         bool bUseInsteadRequired);
    RUV::CObjectPtr<CPropertyDescription> RemoveProperty(unsigned short const* szName);

    // Named types, entered among the value types under their names (replacing).
    CBuiltinTypeDescription* CreateBuiltinType(CBuiltinTypeDescription::TType type);
    CSimpleTypeDescription* CreateSimpleType(unsigned short const* szName, unsigned short const* szDescription);
    CStructTypeDescription* CreateStructType(unsigned short const* szName, unsigned short const* szDescription,
                                             XML::CUri* pNamespace, unsigned short const* szPreferredPrefix,
                                             bool bPrefixIsRequired);
    // Enters a type made elsewhere (the extension-schema reader builds structured types
    // itself); replaces an earlier type of that name.
    void AddValueType(unsigned short const* szName, CTypeDescription* pType);

    // Interned unnamed types: equal text forms give the same object.
    CArrayType* CreateArrayType(CArrayType::TType type, bool bElementsNeedLangQualifier, CAdHocType* pElement);
    CChoiceType* CreateChoiceType(bool bOpen, CAdHocType* pElement);
    CTypeReference* CreateTypeReference(unsigned short const* szName);
    // The type a value-type text denotes ("seq Text", "lang alt", "closed choice of
    // Integer" ...). Null for a null text.
    CAdHocType* CreateAdHocType(unsigned short const* szText);

    // Iteration in insertion order; a position outside the map gives null.
    int GetPropertyBegin() const noexcept { return m_properties.GetBegin(); }
    int GetPropertyEnd() const noexcept { return m_properties.GetEnd(); }
    int GetPropertyNext(int nPos) const noexcept { return m_properties.GetNext(nPos); }
    unsigned short const* GetPropertyKey(int nPos) const noexcept { return m_properties.GetKey(nPos); }
    CPropertyDescription* GetPropertyValue(int nPos) const noexcept { return m_properties.GetValue(nPos); }
    int GetPropertyCount() const noexcept { return m_properties.GetCount(); }
    int GetValueTypeBegin() const noexcept { return m_valueTypes.GetBegin(); }
    int GetValueTypeEnd() const noexcept { return m_valueTypes.GetEnd(); }
    int GetValueTypeNext(int nPos) const noexcept { return m_valueTypes.GetNext(nPos); }
    unsigned short const* GetValueTypeKey(int nPos) const noexcept { return m_valueTypes.GetKey(nPos); }
    CTypeDescription* GetValueTypeValue(int nPos) const noexcept { return m_valueTypes.GetValue(nPos); }
    int GetValueTypeCount() const noexcept { return m_valueTypes.GetCount(); }

    // Deepest nesting of containers that a value-type text may spell; the rest of a
    // deeper text is taken as the name of a type.
    static constexpr int kMaxTypeNesting = 32;

protected:
    bool OnIsValid() const override;

private:
    TSchemaString m_name;
    XML::CUri* m_pNamespace;
    TSchemaString m_prefix;
    bool m_bPrefixIsRequired;
    RUV::CObjectMap<unsigned short*, CPropertyDescription*> m_properties;
    RUV::CObjectMap<unsigned short*, CTypeDescription*> m_valueTypes;
    RUV::CObjectMap<unsigned short*, CContainerType*> m_containers;
    RUV::CObjectMap<unsigned short*, CTypeReference*> m_references;
};

// Namespace URI (by identity) to schema description, one reference per entry.
class CSchemaMap : public RUV::CValueKeyPtrMap<XML::CUri*, CSchemaDescription*> {
    using TBase = RUV::CValueKeyPtrMap<XML::CUri*, CSchemaDescription*>;

public:
    CSchemaMap() = default;
    CSchemaMap(CSchemaMap const&) = delete;
    CSchemaMap& operator=(CSchemaMap const&) = delete;
    virtual ~CSchemaMap();

    // References the description, then adds it or replaces (and releases) the former
    // description of the URI.
    int AddEntry(XML::CUri* pUri, CSchemaDescription* pDescription);
    // Releases and removes the entry.
    void Delete(XML::CUri* pUri);
    void Clear() noexcept;
    CSchemaDescription* GetEntry(XML::CUri const* pUri) const { return TBase::GetEntry(const_cast<XML::CUri*>(pUri)); }
};

// A pool of schema descriptions, optionally layered over a parent pool.
class CSchemaDescriptionPool : public RUV::CObject {
public:
    // A layered pool: shares the parent's URI pool. The parent must not be null.
    CSchemaDescriptionPool(CSchemaDescriptionPool* pParent, bool bOverrideParent);
    // A root pool over a URI pool.
    CSchemaDescriptionPool(XML::CUriPool* pUriPool, bool bOverrideParent);
    ~CSchemaDescriptionPool() override;
    CSchemaDescriptionPool(CSchemaDescriptionPool const&) = delete;
    CSchemaDescriptionPool& operator=(CSchemaDescriptionPool const&) = delete;

    // False, changing nothing, when this pool already describes the namespace. Properties
    // that a sealed namespace already defines below are removed (and logged); the
    // description's value types join the pool's flat type name space.
    bool AddDescription(XML::CUri* pUri, CSchemaDescription* pDescription);
    // The view of the namespace over all levels (a chain where several levels describe
    // it), or empty.
    RUV::CObjectPtr<ISchemaDescription> GetSchemaDescription(XML::CUri const* pUri) const;
    // The named type of this pool or the nearest ancestor that has one, or null.
    CType* GetValueType(unsigned short const* szName) const;
    bool SchemaExists(XML::CUri const* pUri) const;
    bool SchemaIsSealed(XML::CUri const* pUri) const;

    XML::CUriPool* GetUriPool() const noexcept { return m_pUriPool; }
    CSchemaDescriptionPool* GetParent() const noexcept { return m_pParent; }
    bool GetOverrideParent() const noexcept { return m_bOverrideParent; }
    // This pool's own descriptions; the ancestors' are not in it.
    CSchemaMap const& GetCurrentSchemaMap() const noexcept { return m_schemas; }

    // Iteration over all levels: an ancestor's description is listed only when no
    // nearer level describes its namespace.
    int GetBegin() const;
    int GetEnd() const;
    int GetNext(int nPos) const;
    XML::CUri* GetKey(int nPos) const;
    CSchemaDescription* GetValue(int nPos) const;

protected:
    bool OnIsValid() const override;

private:
    bool Locate(int nPos, CSchemaDescriptionPool const*& pLevel, int& nIndex, int& nDepth) const;
    bool IsListed(int nPos) const;

    RUV::CObjectPtr<CSchemaDescriptionPool> m_pParent;
    CSchemaMap m_schemas;
    RUV::CObjectMap<unsigned short*, CTypeDescription*> m_valueTypes;
    bool m_bOverrideParent;
    RUV::CObjectPtr<XML::CUriPool> m_pUriPool;
};

// The answers of a description, falling back to the next view where it says nothing.
class CSchemaDescriptionChain : public ISchemaDescription, public RUV::CObject {
public:
    CSchemaDescriptionChain(CSchemaDescription* pOwn, ISchemaDescription* pNext);
    ~CSchemaDescriptionChain() override;

    XML::CUri* GetNamespaceUri() override;
    XML::CUri const* GetNamespaceUri() const override;
    unsigned short const* GetPreferredPrefix() const override;
    bool GetPrefixIsRequired() const override;
    unsigned short const* GetName() const override;
    RUV::CObjectPtr<IPropertyDescription> GetProperty(unsigned short const* szName) const override;
    CTypeDescription* GetValueType(unsigned short const* szName) override;
    CTypeDescription const* GetValueType(unsigned short const* szName) const override;

    CSchemaDescription* GetOwn() const noexcept { return m_pOwn; }
    ISchemaDescription* GetNext() const noexcept { return m_pNext; }

protected:
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<CSchemaDescription> m_pOwn;
    RUV::CObjectPtr<ISchemaDescription> m_pNext;
};

class CPropertyDescriptionChain : public IPropertyDescription, public RUV::CObject {
public:
    CPropertyDescriptionChain(IPropertyDescription* pOwn, IPropertyDescription* pNext);
    ~CPropertyDescriptionChain() override;

    unsigned short const* GetDescription() const override;
    unsigned short const* GetName() const override;
    CAdHocType* GetValueType() override;
    CAdHocType const* GetValueType() const override;
    TBool IsRequired() const override;
    TCategory GetCategory() const override;
    XML::CUri* GetUseInsteadSchema() override;
    XML::CUri const* GetUseInsteadSchema() const override;
    unsigned short const* GetUseInsteadName() const override;
    bool GetUseInsteadRequired() const override;

protected:
    bool OnIsValid() const override;

private:
    RUV::CObjectPtr<IPropertyDescription> m_pOwn;
    RUV::CObjectPtr<IPropertyDescription> m_pNext;
};

// ---------------------------------------------------------------------------
// Visitors

class ISchemaVisitor {
public:
    virtual void Visit(CSchemaDescription* pSchema) = 0;
    virtual void Visit(CPropertyDescription* pProperty) = 0;
    virtual void Visit(CBuiltinTypeDescription* pType) = 0;
    virtual void Visit(CSimpleTypeDescription* pType) = 0;
    virtual void Visit(CArrayType* pType) = 0;
    virtual void Visit(CChoiceType* pType) = 0;
    virtual void Visit(CStructTypeDescription* pType) = 0;
    virtual void Visit(CTypeReference* pType) = 0;
    virtual void Visit(CFieldDescription* pField) = 0;

protected:
    ~ISchemaVisitor() = default;
};

class ISchemaConstVisitor {
public:
    virtual void Visit(CSchemaDescription const* pSchema) = 0;
    virtual void Visit(CPropertyDescription const* pProperty) = 0;
    virtual void Visit(CBuiltinTypeDescription const* pType) = 0;
    virtual void Visit(CSimpleTypeDescription const* pType) = 0;
    virtual void Visit(CArrayType const* pType) = 0;
    virtual void Visit(CChoiceType const* pType) = 0;
    virtual void Visit(CStructTypeDescription const* pType) = 0;
    virtual void Visit(CTypeReference const* pType) = 0;
    virtual void Visit(CFieldDescription const* pField) = 0;

protected:
    ~ISchemaConstVisitor() = default;
};

// Depth-first walk: a schema's properties then its own value types; a property or
// field its value type; a container its element; a structure its fields. Subclasses
// override single visits and call these for the default walk.
class CSchemaTraverser : public ISchemaVisitor {
public:
    void Visit(CSchemaDescription* pSchema) override;
    void Visit(CPropertyDescription* pProperty) override;
    void Visit(CBuiltinTypeDescription* pType) override;
    void Visit(CSimpleTypeDescription* pType) override;
    void Visit(CArrayType* pType) override;
    void Visit(CChoiceType* pType) override;
    void Visit(CStructTypeDescription* pType) override;
    void Visit(CTypeReference* pType) override;
    void Visit(CFieldDescription* pField) override;

protected:
    ~CSchemaTraverser() = default;
};

class CSchemaConstTraverser : public ISchemaConstVisitor {
public:
    void Visit(CSchemaDescription const* pSchema) override;
    void Visit(CPropertyDescription const* pProperty) override;
    void Visit(CBuiltinTypeDescription const* pType) override;
    void Visit(CSimpleTypeDescription const* pType) override;
    void Visit(CArrayType const* pType) override;
    void Visit(CChoiceType const* pType) override;
    void Visit(CStructTypeDescription const* pType) override;
    void Visit(CTypeReference const* pType) override;
    void Visit(CFieldDescription const* pField) override;

protected:
    ~CSchemaConstTraverser() = default;
};

} // namespace XMP
