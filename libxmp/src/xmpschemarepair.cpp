// Copying metadata trees and repairing them against schema descriptions.
#include <libxmp/xmpschemarepair.h>

#include <libxmp/xmplangtag.h>
#include <libxmp/xmpschemaext.h>

#include "xmpschemautil.h"

#include <duzuru/core/ruvcrtl.h>
#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruverrorhandling.h>

#include <string>

namespace XMP {

using SchemaInternal::Equal;
using SchemaInternal::IsDigit;
using SchemaInternal::IsEmpty;
using SchemaInternal::PoolUri;
using SchemaInternal::Report;
using SchemaInternal::ScanLanguageTag;
using SchemaInternal::UriText;
using SchemaInternal::W;

// The two masks differ only in their three lowest bits: 0x17FF sets them and 0x17F8 leaves them
// clear. An option that has to hold for one of the two alone belongs in those bits.
std::uint32_t const CRepair::iPdfaOptions = 0x17FF;
std::uint32_t const CRepair::iPdfOptions = 0x17F8;

namespace {

// Equals kRemovedNoLoss except for bit 0x8000. ReportRemoved chooses between the two by whether
// the removal costs information.
constexpr TPDFErrorCode kRemoved = 0x0A09C8C1;
constexpr TPDFErrorCode kRemovedNoLoss = 0x0A0948C1;
constexpr TPDFErrorCode kRenamed = 0x0A0948C2;
constexpr TPDFErrorCode kPrefixChanged = 0x0A0948C3;
constexpr TPDFErrorCode kNamespaceChanged = 0x0A0948C4;
constexpr TPDFErrorCode kArrayTypeChanged = 0x0A0948C5;
constexpr TPDFErrorCode kWrapped = 0x0A0948C6;
constexpr TPDFErrorCode kLanguageAdded = 0x0A0948C7;
constexpr TPDFErrorCode kLiteralChanged = 0x0A0948C8;
constexpr TPDFErrorCode kReordered = 0x0A0948C9;

// The cause strings fill the "cause" parameter of a removal message, so each is a clause that
// completes a sentence.
char const kCauseNoSchema[] = "because the schema description is missing";
char const kCauseUndefined[] = "because it is not defined in the schema description";
char const kCauseSchemaError[] = "because of a schema error";
char const kCauseDuplicate[] = "because another property with the same meaning is already present";
char const kCauseUnrepairable[] = "because it cannot be repaired";
char const kCauseLanguageMissing[] = "because the language is missing";
char const kCauseXmlLangMissing[] = "because the language (xml:lang) is missing";

unsigned short const* XDefault()
{
    return W(u"x-default");
}

// ---------------------------------------------------------------------------
// Literal normalisation

enum TVerdict {
    // The caller keeps its own text. The output text may be empty or half written at this point
    // and must not be read.
    eUnchanged,
    // The output text holds the complete replacement for the old value.
    eChanged,
    // Does not fit the type: removed under eRemoveInvalid, kept otherwise.
    eInvalid,
    // Removed whatever the options.
    eDrop,
};

using TText = RUV::CBasicString<unsigned short>;

// Tab, line feed, carriage return and space.
bool IsSpace(unsigned short c)
{
    // The terminating null is not a space, so loops that skip spaces stop at the end of the text
    // without a length check.
    return c == 9 || c == 10 || c == 13 || c == 32;
}

bool IsHex(unsigned short c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Answers the first character that is not a space, which is the terminator for an empty or blank
// text. Callers use that to test for trailing garbage: a non-zero character after the skip means
// something is left over.
unsigned short const* SkipSpace(unsigned short const* p)
{
    while (IsSpace(*p))
        ++p;
    return p;
}

// Appends the run of digits at p to out and answers its end; null when no digit stands
// at p.
unsigned short const* AppendDigits(unsigned short const* p, TText& out)
{
    unsigned short const* const pStart = p;
    while (IsDigit(*p))
        ++p;
    if (p == pStart)
        return nullptr;
    out.Append(pStart, static_cast<uint64_t>(p - pStart));
    return p;
}

// Starts out with the sign of the number at p ("-" or nothing) and answers what follows
// the sign.
unsigned short const* TakeSign(unsigned short const* p, TText& out)
{
    // Assigning rather than appending clears whatever out held, so this has to run before any
    // digits are appended. A plus sign is skipped but not written: "+5" ends up as "5".
    out = *p == '-' ? W(u"-") : W(u"");
    return *p == '+' || *p == '-' ? p + 1 : p;
}

// The comparison covers the whole original text, surrounding spaces included, so a value that was
// merely trimmed counts as changed.
TVerdict Result(unsigned short const* szOld, TText const& text)
{
    return Equal(szOld, text) ? eUnchanged : eChanged;
}

// Accepts the two words in any letter case and with leading space, and writes them as "True" or
// "False". For example " TRUE" gives "True".
TVerdict NormalizeBoolean(unsigned short const* szText, TText& out)
{
    if (Equal(szText, W(u"True")) || Equal(szText, W(u"False")))
        return eUnchanged;
    unsigned short const* p = SkipSpace(szText);
    unsigned short const* q = p;
    while (*q && !IsSpace(*q))
        ++q;
    TText word(p, static_cast<uint64_t>(q - p));
    if (ruv_wcsicmp(word, W(u"true")) == 0)
        out = W(u"True");
    else if (ruv_wcsicmp(word, W(u"false")) == 0)
        out = W(u"False");
    else
        return eInvalid;
    // The exact spellings have already returned at the top, so a text that gets this far differs
    // from its normalised form and needs no comparison.
    return eChanged;
}

// Parsing and conformance are separate answers: a text may be readable as a date and still not be
// in the proper form. Only then is it written out again from the parsed date.
TVerdict NormalizeDate(unsigned short const* szText, TText& out)
{
    RUV::CDate date;
    bool bConforming = true;
    if (!date.Set(szText, RUV::CDate::eDateXMP, &bConforming))
        return eInvalid;
    if (bConforming)
        return eUnchanged;
    unsigned short buffer[64] = {};
    // A result of zero means that nothing was written, so the value is treated as not fitting
    // instead of being replaced by an empty text.
    if (date.ToString(buffer, 64, RUV::CDate::eDateXMP) == 0)
        return eInvalid;
    out = buffer;
    return Result(szText, out);
}

// Reads an optional sign and digits, and tolerates a fraction made of zeros only. " -12.00" gives
// "-12", whereas "12.5" stops at the 5 and is invalid. Leading zeros are kept.
TVerdict NormalizeInteger(unsigned short const* szText, TText& out)
{
    // TakeSign runs first as the argument and resets out; AppendDigits then adds the digits behind
    // the sign. A null answer means that no digit followed.
    unsigned short const* p = AppendDigits(TakeSign(SkipSpace(szText), out), out);
    if (!p)
        return eInvalid;
    if (*p == '.') {
        ++p;
        while (*p == '0')
            ++p;
    }
    if (*SkipSpace(p))
        return eInvalid;
    return Result(szText, out);
}

// Needs at least one digit before the point, so ".5" is invalid, and so is an exponent as in
// "1e3". A fraction of zeros is dropped, any other is kept digit for digit: "3.00" gives "3" and
// "+3.50" gives "3.50".
TVerdict NormalizeReal(unsigned short const* szText, TText& out)
{
    unsigned short const* p = AppendDigits(TakeSign(SkipSpace(szText), out), out);
    if (!p)
        return eInvalid;
    unsigned short const* pFraction = p;
    bool bZeroFraction = true;
    if (*p == '.') {
        pFraction = ++p;
        for (; IsDigit(*p); ++p)
            bZeroFraction = bZeroFraction && *p == '0';
    }
    // Remembers the end of the number itself, because trailing spaces are allowed but must not be
    // copied with the fraction.
    unsigned short const* const pEnd = p;
    if (*SkipSpace(p))
        return eInvalid;
    // A point without digits behind it leaves the flag true, so "3." becomes "3" and no lone point
    // is written.
    if (!bZeroFraction) {
        out += static_cast<unsigned short>('.');
        out.Append(pFraction, static_cast<uint64_t>(pEnd - pFraction));
    }
    return Result(szText, out);
}

TVerdict NormalizeLocale(unsigned short const* szText, TText& out)
{
    unsigned short const* const pStart = SkipSpace(szText);
    bool bPrimary = false;
    unsigned short const* const pEnd = ScanLanguageTag(pStart, bPrimary);
    // No tag at all, or a primary tag that no language has: nothing to keep.
    if (!bPrimary)
        return eDrop;
    // Also rules out a null pEnd, which the loop and the length calculation below depend on.
    if (!pEnd || *SkipSpace(pEnd))
        return eInvalid;
    // A tag of the Locale's shape that RFC 3066 does not parse ("en-12") keeps its
    // longest run of first subtags that does ("en"), else it does not fit the type.
    std::string tag;
    for (unsigned short const* p = pStart; p != pEnd; ++p)
        tag += static_cast<char>(*p);
    if (!IsLanguageTag(tag, TLanguageTagRules::eRFC3066)) {
        std::string const prefix = LanguageTagPrefix(tag, TLanguageTagRules::eRFC3066);
        if (prefix.empty())
            return eInvalid;
        // These characters are appended, not assigned, so out must come in empty. Visit(CLiteral&)
        // passes a fresh text for each value.
        for (char const c : prefix)
            out += static_cast<unsigned short>(static_cast<unsigned char>(c));
        return Result(szText, out);
    }
    out.Set(pStart, static_cast<uint64_t>(pEnd - pStart));
    return Result(szText, out);
}

bool IsAbsoluteUri(unsigned short const* szText)
{
    RUV::CObjectPtr<XML::CUri> pUri(new XML::CUri(szText));
    return pUri->IsValid() && !pUri->_IsRelative();
}

// Checks for 8-4-4-4-12 hexadecimal digits: 32 digits and 4 dashes make the 36 characters. The
// length is tested first, so the loop cannot read past the end. Upper and lower case are both
// accepted.
bool IsBareUuid(unsigned short const* szText)
{
    if (ruv_wcslen(szText) != 36)
        return false;
    for (int i = 0; i < 36; ++i) {
        bool const bDash = i == 8 || i == 13 || i == 18 || i == 23;
        if (bDash ? szText[i] != '-' : !IsHex(szText[i]))
            return false;
    }
    return true;
}

// Lenient on purpose of the type: a relative or malformed URI is left as it stands and does not
// become eInvalid. The one rewrite puts "urn:uuid:" before a bare UUID, and only when bFixUuids
// asks for it.
TVerdict NormalizeUri(unsigned short const* szText, bool bFixUuids, TText& out)
{
    if (IsAbsoluteUri(szText))
        return eUnchanged;
    if (bFixUuids && IsBareUuid(szText)) {
        out = W(u"urn:uuid:");
        out += szText;
        return eChanged;
    }
    return eUnchanged;
}

TVerdict NormalizeUrl(unsigned short const* szText, TText& out)
{
    if (IsAbsoluteUri(szText))
        return eUnchanged;
    if (ruv_wcsncmp(szText, W(u"www."), 4) == 0) {
        out = W(u"http://");
        out += szText;
        return eChanged;
    }
    if (ruv_wcsncmp(szText, W(u"ftp."), 4) == 0) {
        out = W(u"ftp://");
        out += szText;
        return eChanged;
    }
    return eInvalid;
}

// Writes numerator, slash and denominator without spaces: " 3 / 4 " gives "3/4", and a plain "3"
// gives "3/1". Signs are not accepted, and the fraction is not reduced.
TVerdict NormalizeRational(unsigned short const* szText, TText& out)
{
    out = W(u"");
    unsigned short const* p = AppendDigits(SkipSpace(szText), out);
    if (!p)
        return eInvalid;
    // The slash is written before it is known whether the source has one, since both branches
    // below need it.
    out += static_cast<unsigned short>('/');
    p = SkipSpace(p);
    if (*p == '/') {
        p = AppendDigits(SkipSpace(p + 1), out);
        if (!p)
            return eInvalid;
        p = SkipSpace(p);
    } else {
        out += static_cast<unsigned short>('1');
    }
    if (*p)
        return eInvalid;
    return Result(szText, out);
}

// Writes two unsigned integers separated by a comma and one space, without parentheses. "(10,20)"
// and "10,20" both give "10, 20" and count as changed.
TVerdict NormalizePoint(unsigned short const* szText, TText& out)
{
    unsigned short const* p = SkipSpace(szText);
    if (*p == '(')
        p = SkipSpace(p + 1);
    out = W(u"");
    p = AppendDigits(p, out);
    if (!p)
        return eInvalid;
    p = SkipSpace(p);
    if (*p != ',')
        return eInvalid;
    out += W(u", ");
    p = AppendDigits(SkipSpace(p + 1), out);
    if (!p)
        return eInvalid;
    p = SkipSpace(p);
    if (*p == ')')
        p = SkipSpace(p + 1);
    if (*p)
        return eInvalid;
    return Result(szText, out);
}

// Picks the rule for a built-in type. The text in out is meaningful only with eChanged. Types
// without a rule of their own accept any text as it is.
TVerdict Normalize(CBuiltinTypeDescription const& type, unsigned short const* szText, bool bFixUuids, TText& out)
{
    switch (type.GetType()) {
    case CBuiltinTypeDescription::eBoolean:
        return NormalizeBoolean(szText, out);
    case CBuiltinTypeDescription::eDate:
        return NormalizeDate(szText, out);
    case CBuiltinTypeDescription::eInteger:
        return NormalizeInteger(szText, out);
    case CBuiltinTypeDescription::eReal:
        return NormalizeReal(szText, out);
    case CBuiltinTypeDescription::eLocale:
        return NormalizeLocale(szText, out);
    case CBuiltinTypeDescription::eURI:
        return NormalizeUri(szText, bFixUuids, out);
    case CBuiltinTypeDescription::eURL:
        return NormalizeUrl(szText, out);
    case CBuiltinTypeDescription::eRational:
        return NormalizeRational(szText, out);
    case CBuiltinTypeDescription::ePoint:
        return NormalizePoint(szText, out);
    default:
        return eUnchanged;
    }
}

// A value reduced to its terminal literal: one-item arrays are looked through.
CLiteral const* TerminalLiteral(CNode const* pNode)
{
    // The guard bounds the descent through nested arrays. If it runs out, pNode is still an array
    // and the cast at the end answers null, as it does for a structure.
    for (int nGuard = 0; pNode && nGuard < CRepair::kMaxDepth; ++nGuard) {
        auto const* pArray = dynamic_cast<CArray const*>(pNode);
        if (!pArray)
            break;
        // An empty array has no value and one with several items has no single value, so neither
        // can be compared as a literal.
        if (pArray->size() != 1)
            return nullptr;
        pNode = pArray->GetAt(0);
    }
    return dynamic_cast<CLiteral const*>(pNode);
}

// A missing language and "x-default" are taken as the same thing, so that an untagged value and a
// default item can match.
bool IsDefaultLanguage(unsigned short const* szLanguage)
{
    return IsEmpty(szLanguage) || Equal(szLanguage, XDefault());
}

// Two values mean the same: equal texts, and languages that agree.
bool SameValue(CNode const* pOne, CNode const* pTwo)
{
    // Anything that does not reduce to one literal compares as different, even two identical
    // structures. An error on that side only makes a removal count as a loss.
    CLiteral const* pA = TerminalLiteral(pOne);
    CLiteral const* pB = TerminalLiteral(pTwo);
    if (!pA || !pB || !Equal(pA->GetText(), pB->GetText()))
        return false;
    if (IsDefaultLanguage(pA->GetLanguage()) && IsDefaultLanguage(pB->GetLanguage()))
        return true;
    // Reached when at least one side has a specific language: "en" matches "en", but not
    // "x-default" or a missing tag.
    return Equal(pA->GetLanguage(), pB->GetLanguage());
}

// Literal changes are reported only where every level of message is wanted.
bool ReportsEverything(CNode& node)
{
    // Without an error handler nobody listens, so the answer is false and the message is not even
    // built.
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(&node);
    return pHandler && pHandler->GetReportingThreshold() == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Copying

CCopier::~CCopier()
{
    m_pUriPool = nullptr;
    m_pResult = nullptr;
}

// Starts the visit at the root and answers the copy, or null when the visit produced no metadata
// root. All working state is set afresh, so one copier can be used for several trees in turn.
RUV::CObjectPtr<CMeta> CCopier::Copy(CMeta& meta, RUV::IErrorContext* pContext, XML::CUriPool* pUriPool)
{
    m_pContext = pContext;
    // Without a usable pool the copy shares the source's URI pool.
    m_pUriPool = RUV::IsValidObject(pUriPool) ? pUriPool : meta.GetUriPool();
    m_pResult = nullptr;
    m_nCopyDepth = 0;
    meta.Accept(*this);
    RUV::CObjectPtr<CMeta> pRoot(dynamic_cast<CMeta*>(m_pResult.get()));
    // The result is already held by pRoot; dropping the members keeps the copier from hanging on
    // to a finished tree.
    m_pResult = nullptr;
    m_pTarget = nullptr;
    return pRoot;
}

// A visit cannot return a value, so it leaves its node in m_pResult. The next visit overwrites it,
// hence callers take the result into a pointer of their own before they visit another node.
void CCopier::Return(CNode* pNode)
{
    m_pResult = pNode;
}

// Copies one child through its Visit method. The result is cleared first, so that a node nested
// deeper than kMaxDepth, or a visit that returns nothing, shows up as null and the caller leaves
// it out.
void CCopier::CopyNode(CNode& node)
{
    m_pResult = nullptr;
    if (m_nCopyDepth >= kMaxDepth)
        return;
    ++m_nCopyDepth;
    node.Accept(*this);
    --m_nCopyDepth;
}

// Namespaces are objects of a URI pool, so the one from the source tree is exchanged for its
// counterpart in the target's pool. A null or invalid namespace gives null.
XML::CUri* CCopier::Import(XML::CUri* pNamespace)
{
    return RUV::IsValidObject(pNamespace) ? m_pUriPool->Import(pNamespace) : nullptr;
}

// The namespace is passed twice because source and target may use different URI pools: each tree
// is asked with its own object. A prefix the target already has is left alone, so the first one
// bound stays.
void CCopier::CopyPrefix(CMeta const* pSourceRoot, XML::CUri* pSourceNamespace, XML::CUri* pTargetNamespace)
{
    if (!pTargetNamespace || m_pTarget->GetPrefix(pTargetNamespace) || !pSourceRoot)
        return;
    if (unsigned short const* szPrefix = pSourceRoot->GetPrefix(pSourceNamespace))
        m_pTarget->SetPrefix(pTargetNamespace, szPrefix);
}

void CCopier::CopyProperties(CStructure& source, CStructure& target, CMeta const* pSourceRoot)
{
    for (int i = source.GetBegin(); i != source.GetEnd(); i = source.GetNext(i)) {
        CNode* pValue = source.GetValue(i);
        if (!pValue)
            continue;
        CopyNode(*pValue);
        // Taken over at once, because m_pResult belongs to whichever node is visited next.
        RUV::CObjectPtr<CNode> pCopy = m_pResult;
        if (!pCopy)
            continue;
        XML::CUri* pNamespace = Import(source.GetSchema(i));
        target._SetProperty(pNamespace, source.GetName(i), pCopy);
        CopyPrefix(pSourceRoot, source.GetSchema(i), pNamespace);
    }
}

void CCopier::Visit(CMeta& meta)
{
    RUV::CObjectPtr<CMeta> pRoot(new CMeta(meta.GetUri(), m_pUriPool, m_pContext));
    // Must be set before the properties are copied: the visits below create their nodes through
    // m_pTarget and bind prefixes on it.
    m_pTarget = pRoot;
    CopyProperties(meta, *pRoot, &meta);
    Return(pRoot);
}

void CCopier::Visit(CStructure& structure)
{
    RUV::CObjectPtr<CStructure> pCopy(m_pTarget->CreateStructure());
    // Prefixes are kept at the root and not in the structure, so the root of the source structure
    // is passed along for the lookup.
    CopyProperties(structure, *pCopy, structure.GetMetaObject());
    Return(pCopy);
}

// Holds the new array from the start, as the recursion below replaces m_pResult many times. Null
// items and items that could not be copied are left out, so the copy may be shorter and later
// items move up.
void CCopier::CopyArray(CArray& source, CArray* pTarget)
{
    RUV::CObjectPtr<CArray> pCopy(pTarget);
    for (int i = 0; i < source.size(); ++i) {
        CNode* pItem = source.GetAt(i);
        if (!pItem)
            continue;
        CopyNode(*pItem);
        if (m_pResult)
            pCopy->Add(m_pResult);
    }
    Return(pCopy);
}

void CCopier::Visit(CSeq& seq)
{
    CopyArray(seq, m_pTarget->CreateSeq());
}

void CCopier::Visit(CBag& bag)
{
    CopyArray(bag, m_pTarget->CreateBag());
}

void CCopier::Visit(CAlt& alt)
{
    CopyArray(alt, m_pTarget->CreateAlt());
}

void CCopier::Visit(CLiteral& literal)
{
    RUV::CObjectPtr<CLiteral> pCopy(m_pTarget->CreateLiteral(literal.GetText(), literal.GetLanguage()));
    // Has to come before Return: copying a qualifier value goes through m_pResult and would
    // overwrite the literal.
    CopyQualifiers(literal, *pCopy);
    Return(pCopy);
}

void CCopier::CopyQualifiers(CNode& source, CNode& target)
{
    for (int i = source.GetQualifierBegin(); i != source.GetQualifierEnd(); i = source.GetQualifierNext(i)) {
        CNode* pValue = source.GetQualifierValue(i);
        if (!pValue)
            continue;
        CopyNode(*pValue);
        RUV::CObjectPtr<CNode> pCopy = m_pResult;
        if (!pCopy)
            continue;
        XML::CUri* pNamespace = Import(source.GetQualifierSchema(i));
        target.SetQualifier(pNamespace, source.GetQualifierName(i), pCopy);
        CopyPrefix(source.GetMetaObject(), source.GetQualifierSchema(i), pNamespace);
    }
}

// ---------------------------------------------------------------------------
// Repair

CRepair::~CRepair()
{
    m_pPool = nullptr;
}

// Answers a repaired copy and leaves the source tree in place. Null comes back when the schema
// pool or the metadata is not valid.
RUV::CObjectPtr<CMeta> CRepair::RepairMetadata(CMeta& meta, CSchemaDescriptionPool* pPool, std::uint32_t options,
                                               bool bExtractSchemas)
{
    if (!RUV::IsValidObject(pPool) || !meta.IsValid())
        return RUV::CObjectPtr<CMeta>();
    if (bExtractSchemas) {
        // The schemas described inside the metadata go into a new pool on top of the caller's, so
        // they hold for this repair alone and the caller's pool gains nothing.
        m_pPool = new CSchemaDescriptionPool(pPool, false);
        CSchemaParser parser;
        parser.ExtractSchemas(meta, m_pPool);
    } else {
        m_pPool = pPool;
    }
    m_options = options;
    m_bInformationLoss = false;
    m_pContext = meta.GetParentContext();
    // The repaired tree uses the URI pool of the source. That is why the visits below can put
    // namespaces of the source into the new tree without importing them.
    m_pUriPool = meta.GetUriPool();
    m_pType = nullptr;
    m_nDepth = 0;
    m_pResult = nullptr;
    meta.Accept(*this);
    m_pPool = nullptr;
    RUV::CObjectPtr<CMeta> pRoot(dynamic_cast<CMeta*>(m_pResult.get()));
    m_pResult = nullptr;
    m_pTarget = nullptr;
    return pRoot;
}

// Looks a named type up in the pool. A name the pool does not know gives back the reference
// itself, which fits no kind of value and is therefore handled as a mismatch later. Null stays
// null.
CType* CRepair::Resolve(CType* pType) const
{
    if (auto* pReference = dynamic_cast<CTypeReference*>(pType))
        if (CType* pFound = m_pPool->GetValueType(pReference->GetName()))
            return pFound;
    return pType;
}

CType* CRepair::Expected(CType* pType) const
{
    // A choice stands for its element type whatever the value is (a choice of arrays
    // expects an array), so that valid values are not dropped as misfits.
    pType = Resolve(pType);
    while (auto* pChoice = dynamic_cast<CChoiceType*>(pType))
        pType = Resolve(pChoice->GetElementType());
    return pType;
}

// The counterpart of CopyNode with a type. It hands the expected type to the visit through
// m_pType, where null means that no rules apply. Nested calls overwrite m_pType, so a visit must
// read it before it repairs a child.
void CRepair::RepairNode(CNode& node, CType* pType)
{
    m_pResult = nullptr;
    if (m_nDepth >= kMaxDepth)
        return;
    m_pType = Expected(pType);
    ++m_nDepth;
    node.Accept(*this);
    --m_nDepth;
}

// The loss flag is only ever raised here; RepairMetadata clears it at the start. One lossy removal
// thus marks the whole repair.
void CRepair::ReportRemoved(CNode& node, bool bLoss, char const* szCause)
{
    Report(&node, new RUV::CError(bLoss ? kRemoved : kRemovedNoLoss, "cause", szCause));
    if (bLoss)
        m_bInformationLoss = true;
}

// Binds a prefix once per namespace; later calls for the same namespace do nothing. With
// eFixPrefixes an old "a" gives way to a preferred "b"; with eFixRequiredPrefixes alone that
// happens only if the schema requires its prefix.
void CRepair::BindPrefix(XML::CUri* pNamespace, unsigned short const* szOldPrefix, unsigned short const* szPreferred,
                         bool bRequired, CNode& reportOn)
{
    if (!pNamespace || m_pTarget->GetPrefix(pNamespace))
        return;
    bool const bWanted = (m_options & eFixPrefixes) || ((m_options & eFixRequiredPrefixes) && bRequired);
    // A prefix that already equals the preferred one falls through to the branch below, which
    // binds it without a message.
    if (!IsEmpty(szPreferred) && bWanted && (!szOldPrefix || !Equal(szOldPrefix, szPreferred))) {
        m_pTarget->SetPrefix(pNamespace, szPreferred);
        Report(&reportOn, new RUV::CError(kPrefixChanged, "schema", UriText(pNamespace), "oldprefix", szOldPrefix,
                                          "newprefix", szPreferred));
    } else if (szOldPrefix) {
        m_pTarget->SetPrefix(pNamespace, szOldPrefix);
    }
}

// The alternative is created after the switch, so every path answers an array.
CArray* CRepair::NewArray(CArrayType::TType type)
{
    switch (type) {
    case CArrayType::eSeq:
        return m_pTarget->CreateSeq();
    case CArrayType::eBag:
        return m_pTarget->CreateBag();
    case CArrayType::eAlt:
        break;
    }
    return m_pTarget->CreateAlt();
}

CLiteral* CRepair::NewLiteralWithDefaultLanguage(CLiteral const& literal)
{
    return m_pTarget->CreateLiteral(literal.GetText(), XDefault());
}

// Rebuilds the root property by property: find the description, decide whether to drop or rename,
// repair the value against its type, then store it and bind the prefix. A value without a
// description that the options let stay is repaired with a null type.
void CRepair::Visit(CMeta& meta)
{
    RUV::CObjectPtr<CMeta> pRoot(new CMeta(meta.GetUri(), meta.GetUriPool(), meta.GetParentContext()));
    m_pTarget = pRoot;
    for (int i = meta.GetBegin(); i != meta.GetEnd(); i = meta.GetNext(i)) {
        CNode* pValue = meta.GetValue(i);
        if (!pValue)
            continue;
        XML::CUri* pNamespace = meta.GetSchema(i);
        // A copy, since a rename below replaces it.
        TText name(meta.GetName(i));
        CType* pType = nullptr;
        bool bMoved = false;

        // The descriptions are filed under namespaces of their own URI pool, so the tree's
        // namespace is translated before the lookup.
        RUV::CObjectPtr<ISchemaDescription> pSchema = m_pPool->GetSchemaDescription(PoolUri(m_pPool->GetUriPool(), m_pUriPool.get(), pNamespace));
        if (!pSchema) {
            if (m_options & eRemoveUndescribedSchemas) {
                ReportRemoved(*pValue, true, kCauseNoSchema);
                continue;
            }
        } else if (RUV::CObjectPtr<IPropertyDescription> pProperty = pSchema->GetProperty(name)) {
            if (pProperty->GetUseInsteadSchema() && (m_options & eRenameDeprecated)) {
                XML::CUri* pReplacementSchema = pProperty->GetUseInsteadSchema();
                TText replacementName(pProperty->GetUseInsteadName());
                RUV::CObjectPtr<ISchemaDescription> pReplacement = m_pPool->GetSchemaDescription(pReplacementSchema);
                RUV::CObjectPtr<IPropertyDescription> pReplacementProperty;
                if (pReplacement && !replacementName.empty())
                    pReplacementProperty = pReplacement->GetProperty(replacementName);
                // A replacement that is itself not described gives no type to repair against, so
                // the property is removed.
                if (!pReplacementProperty) {
                    ReportRemoved(*pValue, true, kCauseSchemaError);
                    continue;
                }
                XML::CUri* pTreeReplacement = Import(pReplacementSchema);
                CNode const* pPresent = meta._GetProperty(pTreeReplacement, replacementName);
                // The replacement may also come from an earlier pass of this loop: if two
                // deprecated properties name the same successor, the second finds the first one
                // already in the new tree.
                if (!pPresent)
                    pPresent = pRoot->_GetProperty(pTreeReplacement, replacementName);
                if (pPresent) {
                    // Dropping a value that is already there under the new name loses nothing;
                    // dropping a different one does.
                    ReportRemoved(*pValue, !SameValue(pValue, pPresent), kCauseDuplicate);
                    continue;
                }
                pNamespace = pTreeReplacement;
                name = replacementName;
                // From here on the replacement's schema counts, so that the preferred prefix is
                // the one of the new namespace.
                pSchema = pReplacement;
                pType = pReplacementProperty->GetValueType();
                bMoved = true;
            } else {
                pType = pProperty->GetValueType();
            }
        } else if (m_options & eRemoveUndefinedProperties) {
            ReportRemoved(*pValue, true, kCauseUndefined);
            continue;
        }

        RepairNode(*pValue, pType);
        RUV::CObjectPtr<CNode> pResult = m_pResult;
        if (!pResult) {
            ReportRemoved(*pValue, true, kCauseUnrepairable);
            continue;
        }
        pRoot->_SetProperty(pNamespace, name, pResult);
        if (pSchema)
            BindPrefix(pNamespace, meta.GetPrefix(pNamespace), pSchema->GetPreferredPrefix(),
                       pSchema->GetPrefixIsRequired(), meta);
        else
            BindPrefix(pNamespace, meta.GetPrefix(pNamespace), nullptr, false, meta);
        // Reported last, because the message names the prefix in the new tree, which exists only
        // after BindPrefix.
        if (bMoved)
            Report(pValue, new RUV::CError(kRenamed, "prefix", pRoot->GetPrefix(pNamespace), "name", name));
    }
    Return(pRoot);
}

// Repairs each field against the structure type. A structure standing where an array is expected
// becomes that array's single item, if eWrapInArray allows it.
void CRepair::Visit(CStructure& structure)
{
    if (auto* pArrayType = dynamic_cast<CArrayType*>(m_pType); pArrayType && (m_options & eWrapInArray)) {
        ReturnSingleElementArray(structure, *pArrayType);
        return;
    }
    auto* pType = dynamic_cast<CStructTypeDescription*>(m_pType);
    // Only a type that says otherwise makes a structure invalid; without one it is kept.
    if (m_pType && !pType && (m_options & eRemoveInvalid)) {
        Return(nullptr);
        return;
    }
    // Imported so that the comparison of pointers further down works: both sides then come from
    // the same URI pool.
    XML::CUri* pTypeNamespace = pType ? Import(pType->GetNamespaceUri()) : nullptr;
    CMeta const* pSourceRoot = structure.GetMetaObject();

    RUV::CObjectPtr<CStructure> pCopy(m_pTarget->CreateStructure());
    for (int i = structure.GetBegin(); i != structure.GetEnd(); i = structure.GetNext(i)) {
        CNode* pValue = structure.GetValue(i);
        if (!pValue)
            continue;
        unsigned short const* szName = structure.GetName(i);
        CType* pFieldType = nullptr;
        if (pType) {
            // Fields are matched by name alone. A field in the wrong namespace is thus still
            // recognised, and its namespace can be corrected below.
            CFieldDescription* pField = szName ? pType->GetField(szName) : nullptr;
            if (pField)
                pFieldType = pField->GetValueType();
            else if (m_options & eRemoveUndefinedFields) {
                ReportRemoved(*pValue, true, kCauseUnrepairable);
                continue;
            }
        }
        RepairNode(*pValue, pFieldType);
        RUV::CObjectPtr<CNode> pResult = m_pResult;
        if (!pResult) {
            ReportRemoved(*pValue, true, kCauseUnrepairable);
            continue;
        }
        XML::CUri* const pSourceNamespace = structure.GetSchema(i);
        XML::CUri* pNamespace = pSourceNamespace;
        if (pTypeNamespace && (m_options & eFixFieldNamespaces) && pNamespace != pTypeNamespace) {
            Report(&structure, new RUV::CError(kNamespaceChanged, "oldns", UriText(pNamespace), "newns",
                                               UriText(pTypeNamespace)));
            pNamespace = pTypeNamespace;
        }
        // Asked with the namespace the field had in the source, because pNamespace may have been
        // exchanged by now.
        unsigned short const* szOldPrefix = pSourceRoot ? pSourceRoot->GetPrefix(pSourceNamespace) : nullptr;
        pCopy->_SetProperty(pNamespace, szName, pResult);
        BindPrefix(pNamespace, szOldPrefix, pType ? pType->GetPreferredPrefix() : nullptr,
                   pType && pType->GetPrefixIsRequired(), structure);
    }

    // Required array fields that are missing are added empty.
    if (pType && pTypeNamespace) {
        // Runs after the existing fields are copied, so that a field whose namespace was just
        // corrected counts as present. Only arrays are added, as an empty array is a possible
        // value; other missing fields are left missing.
        for (int i = pType->GetFieldBegin(); i != pType->GetFieldEnd(); i = pType->GetFieldNext(i)) {
            CFieldDescription* pField = pType->GetFieldValue(i);
            if (!pField || pField->IsRequired() == eFalse || pCopy->_GetProperty(pTypeNamespace, pField->GetName()))
                continue;
            if (auto* pArrayType = dynamic_cast<CArrayType*>(Resolve(pField->GetValueType())))
                pCopy->_SetProperty(pTypeNamespace, pField->GetName(), NewArray(pArrayType->GetArrayType()));
        }
    }
    Return(pCopy);
}

void CRepair::Visit(CSeq& seq)
{
    VisitArray(seq, CArrayType::eSeq);
}

void CRepair::Visit(CBag& bag)
{
    VisitArray(bag, CArrayType::eBag);
}

void CRepair::Visit(CAlt& alt)
{
    VisitArray(alt, CArrayType::eAlt);
}

// Repairs the items against the element type and builds an array of the declared kind if
// eFixArrayTypes is set, else of the kind found.
void CRepair::VisitArray(CArray& array, CArrayType::TType type)
{
    auto* pType = dynamic_cast<CArrayType*>(m_pType);
    // Only a type that says otherwise makes an array invalid; without one it is kept.
    if (m_pType && !pType && (m_options & eRemoveInvalid)) {
        Return(nullptr);
        return;
    }
    CArrayType::TType kind = type;
    if (pType && (m_options & eFixArrayTypes) && pType->GetArrayType() != type) {
        Report(&array, new RUV::CError(kArrayTypeChanged, "oldarr", CArrayType::GetKindName(type), "newarr",
                                       CArrayType::GetKindName(pType->GetArrayType())));
        kind = pType->GetArrayType();
    }
    RUV::CObjectPtr<CArray> pCopy(NewArray(kind));
    CAdHocType* pItemType = pType ? pType->GetElementType() : nullptr;
    bool const bNeedsLanguage = pType && pType->GetElementsNeedLangQualifier();

    // The "x-default" item of a language alternative goes first.
    CNode* pDefaultSource = nullptr;
    RUV::CObjectPtr<CNode> pDefault;
    // The lookup by language exists on CAlt only. A sequence or bag that is being turned into an
    // alternative fails the cast and keeps its order.
    if (kind == CArrayType::eAlt && bNeedsLanguage) {
        if (auto* pAlt = dynamic_cast<CAlt*>(&array))
            pDefaultSource = pAlt->GetValueForLang(XDefault());
    }
    // Stays true even if the default item cannot be repaired; the first untagged item is then not
    // promoted in its place.
    bool const bHadDefault = pDefaultSource != nullptr;
    if (pDefaultSource) {
        RepairNode(*pDefaultSource, pItemType);
        pDefault = m_pResult;
        if (!pDefault) {
            ReportRemoved(*pDefaultSource, true, kCauseUnrepairable);
        } else {
            pCopy->Add(pDefault);
            if (pDefaultSource != array.GetAt(0))
                Report(&array, new RUV::CError(kReordered));
        }
    }

    for (int i = 0; i < array.size(); ++i) {
        CNode* pItem = array.GetAt(i);
        // The default item was dealt with above; adding it here would duplicate it.
        if (!pItem || pItem == pDefaultSource)
            continue;
        RepairNode(*pItem, pItemType);
        RUV::CObjectPtr<CNode> pResult = m_pResult;
        if (!pResult) {
            ReportRemoved(*pItem, true, kCauseUnrepairable);
            continue;
        }
        auto* pLiteral = dynamic_cast<CLiteral*>(pResult.get());
        if (bNeedsLanguage && pLiteral && !pLiteral->HasLanguage()) {
            // Only the first item may become the default, and only if the source had none. From
            // "A" without a language and "B" in "de", "A" becomes "x-default".
            if ((m_options & eAddDefaultLanguage) && i == 0 && !bHadDefault) {
                pResult = NewLiteralWithDefaultLanguage(*pLiteral);
                Report(pItem, new RUV::CError(kLanguageAdded));
                // Remembered so that later untagged items can be compared with the new default.
                pDefault = pResult;
            } else if (!(m_options & eRemoveInvalid)) {
                // Kept as it is.
            } else {
                // An untagged item that repeats the default text goes without loss; with another
                // text, or with no default to compare, its removal is a loss. After default "A",
                // an untagged "A" is lossless and an untagged "C" is not.
                auto const* pDefaultLiteral = dynamic_cast<CLiteral const*>(pDefault.get());
                if (pDefaultLiteral && Equal(pDefaultLiteral->GetText(), pLiteral->GetText()))
                    ReportRemoved(*pItem, false, kCauseXmlLangMissing);
                else
                    ReportRemoved(*pItem, true, kCauseLanguageMissing);
                continue;
            }
        }
        pCopy->Add(pResult);
    }
    Return(pCopy);
}

// Visits the same node again under the element type, then puts the result in a new array. For an
// array of arrays this repeats one level at a time, and each level counts towards kMaxDepth.
void CRepair::ReturnSingleElementArray(CNode& node, CArrayType& type)
{
    RepairNode(node, type.GetElementType());
    RUV::CObjectPtr<CNode> pResult = m_pResult;
    // The failed RepairNode left m_pResult null, so the caller sees the failure without a further
    // Return.
    if (!pResult)
        return;
    RUV::CObjectPtr<CArray> pArray(NewArray(type.GetArrayType()));
    auto* pLiteral = dynamic_cast<CLiteral*>(pResult.get());
    if (type.GetArrayType() == CArrayType::eAlt && type.GetElementsNeedLangQualifier() && pLiteral &&
        !pLiteral->HasLanguage()) {
        pResult = NewLiteralWithDefaultLanguage(*pLiteral);
        Report(&node, new RUV::CError(kLanguageAdded));
    }
    pArray->Add(pResult);
    Report(&node, new RUV::CError(kWrapped, "arrtype", CArrayType::GetKindName(type.GetArrayType())));
    Return(pArray);
}

// Repairs a single text value. Built-in types are normalised, simple types and a null type take
// any text, and every other type is a mismatch that eRemoveInvalid removes.
void CRepair::Visit(CLiteral& literal)
{
    // The values a choice lists are not checked: its element type decides.
    while (auto* pChoice = dynamic_cast<CChoiceType*>(m_pType))
        m_pType = Resolve(pChoice->GetElementType());
    if (auto* pArrayType = dynamic_cast<CArrayType*>(m_pType); pArrayType && (m_options & eWrapInArray)) {
        ReturnSingleElementArray(literal, *pArrayType);
        return;
    }

    // Starts as the original text and is replaced only for eChanged, so an invalid value that is
    // kept stays exactly as it was.
    TText text(literal.GetText());
    auto* pBuiltin = dynamic_cast<CBuiltinTypeDescription*>(m_pType);
    if (pBuiltin) {
        TText normalized;
        switch (Normalize(*pBuiltin, literal.GetText(), (m_options & eFixUuidUris) != 0, normalized)) {
        case eUnchanged:
            break;
        case eChanged:
            if (ReportsEverything(literal))
                Report(&literal, new RUV::CError(kLiteralChanged, "oldvalue", literal.GetText(), "newvalue",
                                                 normalized));
            text = normalized;
            break;
        case eInvalid:
            if (m_options & eRemoveInvalid) {
                Return(nullptr);
                return;
            }
            break;
        case eDrop:
            Return(nullptr);
            return;
        }
    } else if (m_pType && !dynamic_cast<CSimpleTypeDescription*>(m_pType) && (m_options & eRemoveInvalid)) {
        // A structure type, an array type that may not wrap, an unresolved reference.
        Return(nullptr);
        return;
    }

    RUV::CObjectPtr<CLiteral> pCopy(m_pTarget->CreateLiteral(text, literal.GetLanguage()));
    CopyQualifiers(literal, *pCopy);
    Return(pCopy);
}

// The same walk as in CCopier, but through RepairNode, so that nested values are bounded by the
// repair's own depth counter.
void CRepair::CopyQualifiers(CNode& source, CNode& target)
{
    for (int i = source.GetQualifierBegin(); i != source.GetQualifierEnd(); i = source.GetQualifierNext(i)) {
        CNode* pValue = source.GetQualifierValue(i);
        if (!pValue)
            continue;
        // Qualifier values are copied without type rules.
        RepairNode(*pValue, nullptr);
        RUV::CObjectPtr<CNode> pCopy = m_pResult;
        if (!pCopy)
            continue;
        XML::CUri* pNamespace = source.GetQualifierSchema(i);
        target.SetQualifier(pNamespace, source.GetQualifierName(i), pCopy);
        // Source and result share one URI pool, so the same namespace serves for both sides.
        CopyPrefix(source.GetMetaObject(), pNamespace, pNamespace);
    }
}

} // namespace XMP
