// The factories of the built-in schema sets. The sets are data (xmpschemasets.inc,
// generated from tools/data/xmpschemas.tsv); this file only builds a pool from rows.
#include <libxmp/xmpschemasets.h>

#include <duzuru/core/ruverror.h>

#include <cstddef>
#include <cstring>

namespace XMP {

char const szSchemaOCR[] = "http://ns.vorlex.com/xmp/ocr/1.0/";
char const szFSchemaBarcode[] = "http://ns.vorlex.com/xmp/barcode/1.0/";
char const szFSchemaPosition[] = "http://ns.vorlex.com/xmp/sType/Position#";
char const szSchemaProducer[] = "http://ns.vorlex.com/xmp/producer/1.0/";
char const szFSchemaControlData[] = "http://ns.vorlex.com/xmp/controldata/1.0/";

namespace SchemaSets {

// Rows are applied in order and depend on the ones before: a schema row opens a schema that the
// rows after it fill, and a struct row opens the type that the following field rows fill.
enum TRowKind : int {
    eRowSchema,
    eRowProperty,
    eRowBuiltin,
    eRowSimple,
    eRowStruct,
    eRowField,
};

// One construction step. The columns by kind:
//   schema:   name = prefix, text1 = schema name, text2 = namespace, flag1 = prefix required
//   property: name, text1 = value type, text2 = replacement namespace, text3 = replacement
//             name, description, flag1 = category, flag2 = replacement required
//   builtin:  flag1 = CBuiltinTypeDescription::TType
//   simple:   name, description
//   struct:   name, text2 = field namespace, text3 = prefix, description, flag1 = prefix
//             required
//   field:    name, text1 = value type, description, flag1 = TBool
struct SRow {
    TRowKind kind;
    char16_t const* szName;
    char16_t const* szText1;
    // In a property row null means that the property has no replacement.
    char16_t const* szText2;
    char16_t const* szText3;
    char16_t const* szDescription;
    int nFlag1;
    int nFlag2;
};

struct SSet {
    // Must match the name of the factory function letter for letter, since Build finds the set by
    // comparing the two.
    char const* szFactory;
    SRow const* pRows;
    std::size_t nRows;
    int nSchemas;
    int nProperties;
};

} // namespace SchemaSets
} // namespace XMP

#include "xmpschemasets.inc"

namespace XMP {
namespace {

using SchemaSets::SRow;

// Both types are 16 bits wide, so the text is passed on without conversion. Null stays null, which
// matters for optional columns.
unsigned short const* T(char16_t const* sz)
{
    return reinterpret_cast<unsigned short const*>(sz);
}

// Files the schema under its own namespace. Null is accepted because no schema is open yet when
// the first schema row arrives, nor at the end of an empty set.
void AddSchema(CSchemaDescriptionPool* pPool, CSchemaDescription* pSchema)
{
    if (pSchema)
        pPool->AddDescription(pSchema->GetNamespaceUri(), pSchema);
}

// Runs through the rows once and answers a new pool on which the function itself holds no
// reference; the caller has to take one.
CSchemaDescriptionPool* BuildSet(SchemaSets::SSet const& set, XML::CUriPool* pUriPool,
                                 CSchemaDescriptionPool* pParent, bool bOverrideParent)
{
    // With a parent the new pool is set on top of it, and pUriPool no longer decides which URI
    // pool the new pool is created with.
    CSchemaDescriptionPool* pPool = RUV::IsObjectAddress(pParent)
                                        ? new CSchemaDescriptionPool(pParent, bOverrideParent)
                                        : new CSchemaDescriptionPool(pUriPool, bOverrideParent);
    // Namespaces go to the URI pool given, also over a parent.
    XML::CUriPool* pUris = RUV::IsObjectAddress(pUriPool) ? pUriPool : pPool->GetUriPool();
    try {
        RUV::CObjectPtr<CSchemaDescription> pSchema;
        // Points into the open schema, which is why it is reset with each new one. Otherwise a
        // field row could end up in a type of the previous schema.
        CStructTypeDescription* pStruct = nullptr;
        for (std::size_t i = 0; i < set.nRows; ++i) {
            SRow const& row = set.pRows[i];
            switch (row.kind) {
            case SchemaSets::eRowSchema:
                // The previous schema is complete only now, so this is where it enters the pool.
                AddSchema(pPool, pSchema);
                pSchema = new CSchemaDescription(T(row.szText1), pUris->UriFromString(T(row.szText2)), T(row.szName),
                                                 row.nFlag1 != 0);
                pStruct = nullptr;
                break;
            case SchemaSets::eRowProperty: {
                // Uses the schema opened by an earlier row; a property or type row must not come
                // before the first schema row.
                CAdHocType* pType = pSchema->CreateAdHocType(T(row.szText1));
                // Null is tested here so that no URI is created for a property without a
                // replacement.
                XML::CUri* pUseInstead = row.szText2 ? pUris->UriFromString(T(row.szText2)) : nullptr;
                pSchema->CreateProperty(T(row.szName), pType, static_cast<IPropertyDescription::TCategory>(row.nFlag1),
                                        T(row.szDescription), eFalse, pUseInstead, T(row.szText3), row.nFlag2 != 0);
                break;
            }
            case SchemaSets::eRowBuiltin:
                pSchema->CreateBuiltinType(static_cast<CBuiltinTypeDescription::TType>(row.nFlag1));
                break;
            case SchemaSets::eRowSimple:
                pSchema->CreateSimpleType(T(row.szName), T(row.szDescription));
                break;
            case SchemaSets::eRowStruct:
                pStruct = pSchema->CreateStructType(T(row.szName), T(row.szDescription),
                                                    pUris->UriFromString(T(row.szText2)), T(row.szText3),
                                                    row.nFlag1 != 0);
                break;
            case SchemaSets::eRowField:
                // Field rows without an open structure type are passed over.
                if (pStruct)
                    pStruct->CreateField(T(row.szName), pSchema->CreateAdHocType(T(row.szText1)),
                                         T(row.szDescription), static_cast<TBool>(row.nFlag1));
                break;
            }
        }
        // No further schema row follows the last schema, so it has to be added after the loop.
        AddSchema(pPool, pSchema);
    } catch (...) {
        // Nobody holds the new pool yet: take and drop a reference to free it.
        pPool->AddRef();
        pPool->Release();
        throw;
    }
    return pPool;
}

// The set whose factory has that name; a name the data does not know gives an empty set.
CSchemaDescriptionPool* Build(char const* szFactory, XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                              bool bOverrideParent)
{
    // Has zero rows, so BuildSet skips its loop and still answers a usable pool, on top of the
    // parent if there is one. Callers need not expect null for an unknown name.
    static SchemaSets::SSet const s_empty = {"", nullptr, 0, 0, 0};
    SchemaSets::SSet const* pSet = &s_empty;
    // The search does not stop at a match, so if two sets had the same name the later one would be
    // used.
    for (SchemaSets::SSet const& set : SchemaSets::s_sets)
        if (std::strcmp(set.szFactory, szFactory) == 0)
            pSet = &set;
    return BuildSet(*pSet, pUriPool, pParent, bOverrideParent);
}

} // namespace

// Each factory builds the set of its own name.
CSchemaDescriptionPool* CreateSchemas_XMP_2004_01(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent)
{
    // Inside a function __func__ is its plain name, here "CreateSchemas_XMP_2004_01", without the
    // namespace. Renaming a factory without changing its name in the data therefore yields an
    // empty set, not a build error.
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_XMP_2005_06(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

// The pool from one factory can be passed as pParent to another, which sets the second set on top
// of the first.
CSchemaDescriptionPool* CreateSchemas_PDFA_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                             bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_PDFA_2(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                             bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_PDFA_3(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                             bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_ZUGFeRD_RC(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                 bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_ZUGFeRD_1p0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_ZUGFeRD_2p0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent)
{
    // The call has to stand in each factory itself: in a shared helper __func__ would give the
    // helper's name and no set would match.
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_FacturX_1p0(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                                  bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_OCR_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                            bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_PDFUA_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                              bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

CSchemaDescriptionPool* CreateSchemas_PRN_1(XML::CUriPool* pUriPool, CSchemaDescriptionPool* pParent,
                                            bool bOverrideParent)
{
    return Build(__func__, pUriPool, pParent, bOverrideParent);
}

} // namespace XMP
