// Validation of metadata trees and of extension-schema descriptions.
#include <libxmp/xmpschemavalidator.h>

#include <libxmp/xmplangtag.h>
#include <libxmp/xmpschemaext.h>

#include "xmpschemautil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>

namespace XMP {

using SchemaInternal::Equal;
using SchemaInternal::IsDigit;
using SchemaInternal::IsEmpty;
using SchemaInternal::PoolUri;
using SchemaInternal::Report;
using SchemaInternal::ScanLanguageTag;
using SchemaInternal::UriText;
using SchemaInternal::W;

// Both presets hold the same three options and leave eStrictValues out. Under them a padded number
// passes, URI, rational and point texts are not checked, and a field required as eTrueIfStrict is
// not demanded.
CValidator::COptions const CValidator::s_pdfa1Options =
    CValidator::eReportMissingSchemas | CValidator::eReportUndefinedProperties | CValidator::eStrictDefinitions;
CValidator::COptions const CValidator::s_pdfa2Options =
    CValidator::eReportMissingSchemas | CValidator::eReportUndefinedProperties | CValidator::eStrictDefinitions;

namespace {

constexpr TPDFErrorCode kMissingSchema = 0x0A09C881;
constexpr TPDFErrorCode kUndefinedProperty = 0x0A09C882;
constexpr TPDFErrorCode kForbiddenDeprecated = 0x0A09C883;
// Reported without clearing m_bResult: a deprecated property that is still allowed does not make
// the validation fail. The same holds for kUnusualPrefix below.
constexpr TPDFErrorCode kDeprecated = 0x0A094883;
constexpr TPDFErrorCode kWrongType = 0x0A09C884;
// Stands for a text that fails only because eStrictValues is set; the code without the suffix is
// for texts that are wrong under all options.
constexpr TPDFErrorCode kWrongTypeStrict = 0x0342C884;
constexpr TPDFErrorCode kUndefinedValueType = 0x0A09C885;
constexpr TPDFErrorCode kUndefinedField = 0x0A09C886;
constexpr TPDFErrorCode kWrongPrefix = 0x0A09C887;
constexpr TPDFErrorCode kUnusualPrefix = 0x0A094887;
constexpr TPDFErrorCode kWrongNamespace = 0x0A09C888;
constexpr TPDFErrorCode kMissingField = 0x0A09C889;
constexpr TPDFErrorCode kMissingFieldStrict = 0x0342C889;
constexpr TPDFErrorCode kMissingLanguage = 0x0A09C88A;

// Tab, line feed, vertical tab, form feed, carriage return and space.
bool IsSpace(unsigned short c)
{
    return (c >= 9 && c <= 13) || c == 32;
}

// The verdict on a number: well formed, and whether whitespace surrounds it.
struct SNumberSyntax {
    bool bValid;
    // Meaningful only together with bValid; CheckBuiltin looks at it after the syntax has passed.
    bool bPadded;
};

// An integer is a sign and digits; a real may have a fraction after '.' and needs no
// digit on either side of it.
SNumberSyntax CheckNumber(unsigned short const* p, bool bReal)
{
    unsigned short const* const pStart = p;
    while (IsSpace(*p))
        ++p;
    bool bPadded = p != pStart;
    if (*p == '+' || *p == '-')
        ++p;
    // An integer needs a digit right after the optional sign, so "" and "+" fail here. A real goes
    // on, which lets ".5" and "5." through.
    if (!bReal && !IsDigit(*p))
        return {false, bPadded};
    while (IsDigit(*p))
        ++p;
    if (bReal && *p == '.') {
        ++p;
        while (IsDigit(*p))
            ++p;
    }
    // Marks where the number stops, so that whitespace behind it can be told from none. For "42 "
    // pEnd stands at the space and p moves on to the terminator, which makes the text padded.
    unsigned short const* const pEnd = p;
    while (IsSpace(*p))
        ++p;
    bPadded = bPadded || p != pEnd;
    // Only the terminator may follow the trailing whitespace. In "4 2" the scan skips the space
    // and stops at the 2, so the text is not valid.
    return {*p == 0, bPadded};
}

// A Locale is a language tag of RFC 3066 (the grammar XMP gives its Locale type):
// "en-12", "en-GB-x" and "e" are none, whatever their letters and digits.
bool CheckLocale(unsigned short const* p)
{
    bool bPrimary = false;
    unsigned short const* const pEnd = ScanLanguageTag(p, bPrimary);
    // The scan has to end at the terminator: "en US" stops at the space and fails. "en-12" gets
    // through the scan, which allows digits in a subtag, and is turned down by IsLanguageTag.
    return pEnd && *pEnd == 0 && *p && IsLanguageTag(p, TLanguageTagRules::eRFC3066);
}

// The end of the run of digits at p; null when no digit stands there.
unsigned short const* SkipDigitRun(unsigned short const* p)
{
    if (!IsDigit(*p))
        return nullptr;
    while (IsDigit(*p))
        ++p;
    return p;
}

// Digits, '/', digits and nothing else: "1/3" passes, while "-1/3", "1/ 3" and "1/" fail.
bool CheckRational(unsigned short const* p)
{
    p = SkipDigitRun(p);
    // The null test comes first, so p is read and advanced only when a run of digits was found.
    // After a mismatch p is not used again.
    if (!p || *p++ != '/')
        return false;
    p = SkipDigitRun(p);
    return p && *p == 0;
}

// Like CheckRational with a comma, but one space may follow it: "12,34" and "12, 34" pass, "12
// ,34" and a comma with two spaces do not.
bool CheckPoint(unsigned short const* p)
{
    p = SkipDigitRun(p);
    if (!p || *p++ != ',')
        return false;
    if (*p == ' ')
        ++p;
    p = SkipDigitRun(p);
    return p && *p == 0;
}

bool CheckAbsoluteUri(unsigned short const* szText)
{
    RUV::CObjectPtr<XML::CUri> pUri(new XML::CUri(szText));
    return pUri->IsValid() && !pUri->_IsRelative();
}

// Set may read a date that is not in the proper form and tell so through bConforming; such a date
// counts as wrong too.
bool CheckDate(unsigned short const* szText)
{
    RUV::CDate date;
    bool bConforming = true;
    return date.Set(szText, RUV::CDate::eDateXMP, &bConforming) && bConforming;
}

// The name of a type for reports: the short name; empty without a type.
unsigned short const* TypeName(CType const* pType)
{
    return pType ? pType->GetName() : W(u"");
}

} // namespace

CValidator::~CValidator() = default;

// Sets up the state the Visit methods share, picks the pool and sends itself through the tree. An
// invalid pool or tree gives false without any report, so a false result does not imply that an
// error was recorded.
bool CValidator::ValidateMetadata(CMeta& meta, CSchemaDescriptionPool* pPool, COptions options,
                                  bool bExtractSchemas, bool bOverrideParent)
{
    if (!RUV::IsValidObject(pPool) || !meta.IsValid())
        return false;
    m_bResult = true;
    m_options = options;
    m_pMeta = &meta;
    m_nDepth = 0;
    if (bExtractSchemas) {
        // The schemas the metadata describes itself go into a new pool made on top of the
        // caller's. They have to be in it before the walk starts, or properties that use them
        // would be reported as having no schema.
        m_pPool = new CSchemaDescriptionPool(pPool, bOverrideParent);
        CSchemaParser parser;
        parser.ExtractSchemas(meta, m_pPool);
        CSchemaValidator schemas;
        // This assigns the result where the walk can only clear it, so it has to stay before
        // Accept. Placed after it, a good set of schemas would wipe out the failures found in the
        // tree.
        m_bResult = schemas.ValidateSchemas(m_pPool->GetCurrentSchemaMap(), m_pPool, &meta);
    } else {
        m_pPool = pPool;
    }
    m_pType = nullptr;
    m_bNeedsLanguage = false;
    // The cache compares types by address. Emptying it before and after a run keeps an entry from
    // matching another type that later happens to live at the same address.
    m_kind = SKind();
    meta.Accept(*this);
    m_pPool = nullptr;
    m_pMeta = nullptr;
    m_pType = nullptr;
    m_kind = SKind();
    return m_bResult;
}

// Classifies m_pType and keeps the answer in m_kind. The reference returned is to that member, so
// its content changes with the next call made after m_pType was set to another type.
CValidator::SKind const& CValidator::Kind()
{
    // The items of an array share their type: it is classified once, not per item.
    if (!m_kind.bKnown || m_kind.pType != m_pType) {
        m_kind.bKnown = true;
        m_kind.pType = m_pType;
        // ResolveType hands a reference back as it is when the pool does not know its name, so a
        // reference found here means an undefined type. A null type fails all three casts and ends
        // as a wrong type in Visit(CLiteral).
        m_kind.bUnresolved = dynamic_cast<CTypeReference const*>(m_pType) != nullptr;
        m_kind.bSimple = dynamic_cast<CSimpleTypeDescription*>(m_pType) != nullptr;
        m_kind.pBuiltin = m_kind.bSimple ? nullptr : dynamic_cast<CBuiltinTypeDescription*>(m_pType);
    }
    return m_kind;
}

// Without a definition there is nothing to hold the node against, so the Visit methods leave such
// a node alone, with no report and no effect on the result.
bool CValidator::IsUnresolved()
{
    return Kind().bUnresolved;
}

// Names the type from m_pType, so it has to be called before any child is visited:
// ValidateResolved overwrites that member.
void CValidator::ReportWrongType(CNode& node, TPDFErrorCode code)
{
    Report(&node, new RUV::CError(code, "type", TypeName(m_pType)));
    m_bResult = false;
}

// A schema or type without a preferred prefix accepts any. Otherwise a missing (null) prefix
// counts as different. The mismatch fails the validation when bRequired is set and is a mere
// notice when it is not.
void CValidator::CheckPrefix(CNode& node, XML::CUri* pNamespace, unsigned short const* szPrefix,
                             unsigned short const* szPreferred, bool bRequired)
{
    if (IsEmpty(szPreferred))
        return;
    if (szPrefix && Equal(szPrefix, szPreferred))
        return;
    if (bRequired) {
        Report(&node, new RUV::CError(kWrongPrefix, "prefix", szPrefix, "ns", UriText(pNamespace), "req", szPreferred));
        m_bResult = false;
    } else {
        Report(&node,
               new RUV::CError(kUnusualPrefix, "prefix", szPrefix, "ns", UriText(pNamespace), "pref", szPreferred));
    }
}

void CValidator::Visit(CMeta& meta)
{
    for (int i = meta.GetBegin(); i != meta.GetEnd(); i = meta.GetNext(i)) {
        CNode* pValue = meta.GetValue(i);
        if (!pValue)
            continue;
        XML::CUri* pNamespace = meta.GetSchema(i);
        unsigned short const* szName = meta.GetName(i);
        unsigned short const* szPrefix = meta.GetPrefix(pNamespace);

        // Schemas are looked up with the schema pool's own URI object, so the tree's namespace is
        // translated first unless both share one URI pool.
        RUV::CObjectPtr<ISchemaDescription> pSchema = m_pPool->GetSchemaDescription(PoolUri(m_pPool->GetUriPool(), m_pMeta->GetUriPool(), pNamespace));
        if (!pSchema) {
            // Without this option a property of an unknown schema is passed over silently, and its
            // value is not checked in either case.
            if (m_options & eReportMissingSchemas) {
                Report(&meta, new RUV::CError(kMissingSchema, "prefix", szPrefix, "schema", UriText(pNamespace)));
                m_bResult = false;
            }
            continue;
        }
        CheckPrefix(meta, pNamespace, szPrefix, pSchema->GetPreferredPrefix(), pSchema->GetPrefixIsRequired());

        RUV::CObjectPtr<IPropertyDescription> pProperty = pSchema->GetProperty(szName);
        if (!pProperty) {
            if (m_options & eReportUndefinedProperties) {
                Report(&meta, new RUV::CError(kUndefinedProperty, "prefix", szPrefix, "name", szName, "schema",
                                              pSchema->GetName()));
                m_bResult = false;
            }
            continue;
        }

        if (!IsEmpty(pProperty->GetUseInsteadName())) {
            // The replacement's prefix: its schema's preferred one, else the one the
            // metadata binds, else the namespace itself.
            XML::CUri* pReplacement = pProperty->GetUseInsteadSchema();
            unsigned short const* szReqPrefix = nullptr;
            RUV::CObjectPtr<ISchemaDescription> pReplacementSchema = m_pPool->GetSchemaDescription(pReplacement);
            if (pReplacementSchema && !IsEmpty(pReplacementSchema->GetPreferredPrefix()))
                szReqPrefix = pReplacementSchema->GetPreferredPrefix();
            else if (unsigned short const* szBound =
                         pReplacement ? meta.GetPrefix(meta.GetUriPool()->Get(pReplacement)) : nullptr)
                szReqPrefix = szBound;
            else
                szReqPrefix = UriText(pReplacement);
            // Two conditions make the use of an old name an error: the caller asked for strict
            // definitions and the schema demands the replacement. If one is absent, the property
            // is reported and its value is still validated below.
            bool const bForbidden = (m_options & eStrictDefinitions) && pProperty->GetUseInsteadRequired();
            Report(&meta, new RUV::CError(bForbidden ? kForbiddenDeprecated : kDeprecated, "prefix", szPrefix, "name",
                                          szName, "reqprefix", szReqPrefix, "reqname",
                                          pProperty->GetUseInsteadName()));
            if (bForbidden) {
                m_bResult = false;
                continue;
            }
        }
        // The language demand is false for a property's own value; it comes up for the items of an
        // array whose type asks for it.
        ValidateNode(*pValue, pProperty->GetValueType(), false);
    }
}

// Each round peels off one reference and one choice. A reference to a choice whose element type is
// a reference to an integer type takes two rounds and answers the integer type. An unknown
// reference is returned unchanged, and null stays null.
CType* CValidator::ResolveType(CType* pType) const
{
    for (;;) {
        CType* pCurrent = pType;
        if (auto* pReference = dynamic_cast<CTypeReference*>(pType))
            if (CType* pResolved = m_pPool->GetValueType(pReference->GetName()))
                pCurrent = pResolved;
        auto* pChoice = dynamic_cast<CChoiceType*>(pCurrent);
        if (!pChoice)
            return pCurrent;
        // The values a choice lists are not checked: its element type decides.
        pType = pChoice->GetElementType();
    }
}

void CValidator::ValidateNode(CNode& node, CType* pType, bool bNeedsLanguage)
{
    // Bounds the recursion on deeply nested values: from this depth on, nodes are skipped without
    // a report.
    if (m_nDepth >= kMaxDepth)
        return;
    ValidateResolved(node, ResolveType(pType), bNeedsLanguage);
}

// Expects a type that went through ResolveType and leaves the depth test to the caller. The type
// and the language flag are passed through members because Accept carries no arguments. They are
// not restored afterwards, so a Visit method must keep what it needs in locals before it descends.
void CValidator::ValidateResolved(CNode& node, CType* pResolved, bool bNeedsLanguage)
{
    m_pType = pResolved;
    m_bNeedsLanguage = bNeedsLanguage;
    ++m_nDepth;
    node.Accept(*this);
    --m_nDepth;
}

void CValidator::Visit(CStructure& structure)
{
    if (IsUnresolved())
        return;
    auto* pType = dynamic_cast<CStructTypeDescription*>(m_pType);
    if (!pType) {
        ReportWrongType(structure, kWrongType);
        return;
    }
    // An empty structure has no field and so no namespace or prefix to compare.
    if (structure.GetCount() > 0) {
        XML::CUri* pFound = structure.GetNamespace();
        if (XML::CUri* pTypeNamespace = pType->GetNamespaceUri()) {
            // The type's namespace may come from another URI pool, so its counterpart is looked up
            // in the tree's pool and then compared by address. No counterpart means the tree does
            // not use that namespace. A structure with fields of several namespaces has a null one
            // and fails here as well.
            XML::CUri* pExpected = m_pMeta->GetUriPool()->Get(pTypeNamespace);
            if (!pExpected || pExpected != pFound) {
                Report(&structure, new RUV::CError(kWrongNamespace, "exp", UriText(pTypeNamespace), "found",
                                                   UriText(pFound), "type", pType->GetName()));
                m_bResult = false;
            }
        }
        CheckPrefix(structure, pFound, m_pMeta->GetPrefix(pFound), pType->GetPreferredPrefix(),
                    pType->GetPrefixIsRequired());
    }

    for (int i = pType->GetFieldBegin(); i != pType->GetFieldEnd(); i = pType->GetFieldNext(i)) {
        CFieldDescription* pField = pType->GetFieldValue(i);
        if (!pField)
            continue;
        TBool const required = pField->IsRequired();
        // The requirement has three states: eTrue is demanded always, eTrueIfStrict only under
        // eStrictValues, and anything else makes the field optional.
        bool const bDemanded = required == eTrue || (required == eTrueIfStrict && (m_options & eStrictValues));
        if (bDemanded && !structure._GetProperty(structure.GetNamespace(), pField->GetName()))
            Report(&structure, new RUV::CError(required == eTrue ? kMissingField : kMissingFieldStrict, "field",
                                               pField->GetName(), "type", pType->GetName()));
    }

    for (int i = structure.GetBegin(); i != structure.GetEnd(); i = structure.GetNext(i)) {
        CNode* pValue = structure.GetValue(i);
        if (!pValue)
            continue;
        unsigned short const* szName = structure.GetName(i);
        // The lookup goes by local name alone; the namespace was judged once for the whole
        // structure above.
        CFieldDescription* pField = szName ? pType->GetField(szName) : nullptr;
        if (pField) {
            ValidateNode(*pValue, pField->GetValueType(), false);
        } else if (m_options & eStrictDefinitions) {
            Report(&structure, new RUV::CError(kUndefinedField, "field", szName, "type", pType->GetName()));
            m_bResult = false;
        }
    }
}

void CValidator::Visit(CSeq& seq)
{
    VisitArray(seq, CArrayType::eSeq);
}

void CValidator::Visit(CBag& bag)
{
    VisitArray(bag, CArrayType::eBag);
}

void CValidator::Visit(CAlt& alt)
{
    VisitArray(alt, CArrayType::eAlt);
}

void CValidator::VisitArray(CArray& array, CArrayType::TType type)
{
    if (IsUnresolved())
        return;
    auto* pType = dynamic_cast<CArrayType*>(m_pType);
    if (!pType) {
        ReportWrongType(array, kWrongType);
        return;
    }
    // The wrong kind of array, such as a bag in place of a sequence, is reported, but the items
    // are still checked against the element type.
    if (pType->GetArrayType() != type)
        ReportWrongType(array, kWrongType);
    // Items go straight to ValidateResolved, which skips the depth test of ValidateNode, so it is
    // made here once for all of them.
    if (m_nDepth >= kMaxDepth)
        return;
    bool const bNeedsLanguage = pType->GetElementsNeedLangQualifier();
    // One element type for all items: resolved once.
    CType* const pElementType = ResolveType(pType->GetElementType());
    for (int i = 0; i < array.size(); ++i)
        if (CNode* pItem = array.GetAt(i))
            ValidateResolved(*pItem, pElementType, bNeedsLanguage);
}

// Booleans, dates, numbers and locales are checked under all options; URIs, rationals and points
// only under eStrictValues. A built-in type not listed here accepts any text.
void CValidator::CheckBuiltin(CLiteral& literal, CBuiltinTypeDescription const& type)
{
    unsigned short const* szText = literal.GetText();
    bool const bStrict = (m_options & eStrictValues) != 0;
    switch (type.GetType()) {
    case CBuiltinTypeDescription::eBoolean:
        // The case counts: "true" is a wrong boolean.
        if (!Equal(szText, W(u"True")) && !Equal(szText, W(u"False")))
            ReportWrongType(literal, kWrongType);
        break;
    case CBuiltinTypeDescription::eDate:
        if (!CheckDate(szText))
            ReportWrongType(literal, kWrongType);
        break;
    case CBuiltinTypeDescription::eInteger:
    case CBuiltinTypeDescription::eReal: {
        // " 42" is an integer with padding: it passes by default and gives kWrongTypeStrict under
        // eStrictValues. "4x" gives kWrongType either way.
        SNumberSyntax const syntax = CheckNumber(szText, type.GetType() == CBuiltinTypeDescription::eReal);
        if (!syntax.bValid)
            ReportWrongType(literal, kWrongType);
        else if (bStrict && syntax.bPadded)
            ReportWrongType(literal, kWrongTypeStrict);
        break;
    }
    case CBuiltinTypeDescription::eLocale:
        if (!CheckLocale(szText))
            ReportWrongType(literal, kWrongType);
        break;
    case CBuiltinTypeDescription::eURI:
    case CBuiltinTypeDescription::eURL:
        if (bStrict && !CheckAbsoluteUri(szText))
            ReportWrongType(literal, kWrongTypeStrict);
        break;
    case CBuiltinTypeDescription::eRational:
        if (bStrict && !CheckRational(szText))
            ReportWrongType(literal, kWrongTypeStrict);
        break;
    case CBuiltinTypeDescription::ePoint:
        if (bStrict && !CheckPoint(szText))
            ReportWrongType(literal, kWrongTypeStrict);
        break;
    default:
        break;
    }
}

void CValidator::Visit(CLiteral& literal)
{
    SKind const& kind = Kind();
    if (kind.bUnresolved)
        return;
    if (kind.bSimple) {
        // A named type without fields: any text.
    } else if (CBuiltinTypeDescription* pBuiltin = kind.pBuiltin) {
        CheckBuiltin(literal, *pBuiltin);
    } else {
        ReportWrongType(literal, kWrongType);
    }
    // Independent of the type check, so one literal can be reported for both its type and its
    // missing language.
    if (m_bNeedsLanguage && !literal.HasLanguage()) {
        Report(&literal, new RUV::CError(kMissingLanguage));
        m_bResult = false;
    }
}

// ---------------------------------------------------------------------------

CSchemaValidator::~CSchemaValidator() = default;

// Checks that the value types named in the schemas of the map can be found in pPool; errors go to
// pContext. Without a pool there is nothing to look names up in, and the answer is true.
bool CSchemaValidator::ValidateSchemas(CSchemaMap const& map, CSchemaDescriptionPool* pPool,
                                       RUV::IErrorContext* pContext)
{
    m_bResult = true;
    m_pPool = pPool;
    m_pContext = pContext;
    if (!m_pPool)
        return true;
    for (int i = map.GetBegin(); i != map.GetEnd(); i = map.GetNext(i))
        if (CSchemaDescription const* pSchema = map.GetValue(i))
            pSchema->Accept(static_cast<ISchemaConstVisitor*>(this));
    m_pPool = nullptr;
    return m_bResult;
}

// Relies on m_pPool, which is set only while ValidateSchemas runs. All undefined names are
// reported, as the visit goes on after the first.
void CSchemaValidator::Visit(CTypeReference const* pType)
{
    if (m_pPool->GetValueType(pType->GetName()))
        return;
    Report(m_pContext, new RUV::CError(kUndefinedValueType, "type", pType->GetName()));
    m_bResult = false;
}

} // namespace XMP
