/*
 * Checks dictionaries against tables of expected keys and decides whether two object graphs are
 * equal. ValidateDictionary goes through a table entry by entry, hands numbers to the range checks
 * and ends with the filters a profile prohibits. Findings go to the error context as they arise,
 * so its result is only a summary and leaves out range and filter findings. The equality test
 * stands apart: it reports nothing and keeps its memory for a single call.
 */
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/syntax/pdferror.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvmessages.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errArrayElements = 0x8041031Au;
constexpr TPDFErrorCode c_errKeyIgnored = 0x00410602u;
constexpr TPDFErrorCode c_errElementType = 0x80410603u;
constexpr TPDFErrorCode c_errKeyMissing = 0x80410604u;
constexpr TPDFErrorCode c_errMustBeIndirect = 0x80410605u;
constexpr TPDFErrorCode c_errMustBeDirect = 0x80410606u;
constexpr TPDFErrorCode c_errWrongValue = 0x80410607u;
constexpr TPDFErrorCode c_errNotRecommended = 0x0041060Au;
constexpr TPDFErrorCode c_errWrongType = 0x8041060Du;
constexpr TPDFErrorCode c_errCorrupt = 0x80410113u;
constexpr TPDFErrorCode c_errInteger32 = 0x00418312u;
constexpr TPDFErrorCode c_errNumber16 = 0x0041831Fu;
constexpr TPDFErrorCode c_errNumber16Strict = 0x0342831Fu;
constexpr TPDFErrorCode c_errNumber32 = 0x00418320u;
constexpr TPDFErrorCode c_errNumber32Strict = 0x03428320u;
constexpr TPDFErrorCode c_errFilter = 0x83510005u;

// References followed by ValidateInteger before the file is taken for corrupt.
constexpr int c_nMaxIntegerReferences = 128;

// The leading decimal integer of a value text; false when there is none.
bool ReadInt(char const* sz, long& n)
{
    // Text after the digits is ignored: "4 x" gives 4. Without leading digits n keeps its value,
    // so callers set it beforehand.
    if (!sz)
        return false;
    char* pEnd = nullptr;
    long const v = std::strtol(sz, &pEnd, 10);
    if (pEnd == sz)
        return false;
    n = v;
    return true;
}

// Equality of two object graphs within one call: the pairs of indirect objects found
// equal are remembered by their numbers, so shared sub-objects reached by many paths are
// compared once; the depth is bounded.
class CEqualityTest {
public:
    bool Equal(CObjectPtr const& a, CObjectPtr const& b, int nDepth);

private:
    // Holds only pairs proven equal, with the smaller number first.
    std::set<std::pair<int, int>> m_equalPairs;
};

// Two references are compared through their targets, with locks and memory against cycles and
// repeats. Everything else is compared by kind, and containers call back into this method one
// level deeper.
bool CEqualityTest::Equal(CObjectPtr const& a, CObjectPtr const& b, int nDepth)
{
    if (!Present(a))
        return !Present(b);
    if (!Present(b))
        return false;
    // Too deep counts as unequal: equality is claimed only where the comparison reached the end.
    if (nDepth > c_nMaxEqualDepth)
        return false;

    bool const bRefA = a->IsReference();
    bool const bRefB = b->IsReference();
    // With just one reference the code goes on to the comparisons by kind, so a referenced value
    // can equal a direct one.
    if (bRefA && bRefB) {
        int const nA = a->GetObjNumber();
        int const nB = b->GetObjNumber();
        if (nA == nB)
            return true;
        // Ordering the numbers makes (12, 7) and (7, 12) one key.
        std::pair<int, int> const key(nA < nB ? nA : nB, nA < nB ? nB : nA);
        if (m_equalPairs.count(key))
            return true;
        // The lock marks the path: a reference cycle ends as unequal.
        if (a->IsLocked() || b->IsLocked())
            return false;
        {
            // Both sides stay locked only while their values are compared. The inner block ends
            // the locks before the stream data is read.
            CObjectLockGuard guardA(a, false);
            CObjectLockGuard guardB(b, false);
            if (!Equal(a->GetValueObject(), b->GetValueObject(), nDepth + 1))
                return false;
        }
        bool const bStreamA = a->IsStream();
        if (bStreamA != b->IsStream())
            return false;
        if (bStreamA) {
            CByteStreamPtr const pA = a->GetDecodedStream();
            CByteStreamPtr const pB = b->GetDecodedStream();
            // A decoded stream on one side only means unequal; with none on either side the
            // comparison of the dictionaries decides.
            if (RUV::IsObjectAddress(pA.get()) != RUV::IsObjectAddress(pB.get()))
                return false;
            if (RUV::IsObjectAddress(pA.get()) && pA->Compare(pB.get()) != 0)
                return false;
        }
        // Comes last, because an entry made earlier would vouch for a pair whose data may still
        // differ.
        m_equalPairs.insert(key);
        return true;
    }

    if (a->IsBoolean() && b->IsBoolean())
        return a->GetBooleanValue() == b->GetBooleanValue();
    // Has to precede the test for numbers, which also takes integers and would let large
    // neighbouring ones pass as equal.
    if (a->IsInteger() && b->IsInteger())
        return a->Tell() == b->Tell();
    if (a->IsNumber() && b->IsNumber()) {
        double const x = a->GetRealValue();
        double const y = b->GetRealValue();
        // Two zeros would divide 0 by 0, and the resulting NaN fails the comparison below.
        if (x == 0.0 && y == 0.0)
            return true;
        // The difference is measured against the sum of the magnitudes: 1 and 1.00005 give about
        // 0.000025 and are equal, 100 and 100.1 give about 0.0005 and are not.
        return std::fabs(x - y) / (std::fabs(x) + std::fabs(y)) < 0.0001;
    }
    if (a->IsString() && b->IsString())
        return a->GetStringValue() == b->GetStringValue();
    if (a->IsName() && b->IsName()) {
        char const* szA = a->GetName();
        char const* szB = b->GetName();
        return szA && szB && std::strcmp(szA, szB) == 0;
    }
    if (a->IsDictionary() && b->IsDictionary()) {
        // These keys describe how data is encoded. Streams are compared decoded, so the same
        // content under another filter still counts as equal.
        auto skipped = [](char const* szKey) {
            return std::strcmp(szKey, "Filter") == 0 || std::strcmp(szKey, "Length") == 0 ||
                   std::strcmp(szKey, "DecodeParms") == 0;
        };
        for (int i = a->GetBegin(); i != a->GetEnd(); i = a->GetNext(i)) {
            char const* szKey = a->GetKey(i);
            if (!szKey || skipped(szKey))
                continue;
            if (b->GetIndex(szKey) < 0)
                return false;
            if (!Equal(a->GetValue(i), b->GetEntry(szKey), nDepth + 1))
                return false;
        }
        // The first loop has compared the values; this one only looks for keys that b has in
        // addition. {A 1} against {A 1, B 2} passes the first loop and fails here.
        for (int i = b->GetBegin(); i != b->GetEnd(); i = b->GetNext(i)) {
            char const* szKey = b->GetKey(i);
            if (!szKey || skipped(szKey))
                continue;
            if (a->GetIndex(szKey) < 0)
                return false;
        }
        return true;
    }
    if (a->IsArray() && b->IsArray()) {
        int const n = a->GetSize();
        // Arrays must agree in length and order.
        if (n != b->GetSize())
            return false;
        for (int i = 0; i < n; ++i)
            if (!Equal(a->GetAt(i), b->GetAt(i), nDepth + 1))
                return false;
        return true;
    }
    // Reached by values of different kinds and by kinds not compared above.
    return false;
}

} // namespace

bool AreEqual(CObjectPtr const& a, CObjectPtr const& b)
{
    // A new test for each call, so that no remembered pair outlives a change to the objects.
    CEqualityTest test;
    return test.Equal(a, b, 0);
}

bool ContainsNullByte(CString const& s)
{
    // Searches by the stored length, since a string function would stop at the very byte looked
    // for. Empty data gives false.
    unsigned char const* p = s.GetData();
    int const n = s.GetLength();
    return p && n > 0 && std::memchr(p, 0, static_cast<std::size_t>(n)) != nullptr;
}

// ---------------------------------------------------------------------------
// The engine

bool CValidator::ReportsInformation()
{
    // Lets callers skip findings that are mere information, unless the handler's threshold is 0.
    // Without a handler the answer is no.
    RUV::CErrorHandler* pHandler = RUV::IErrorContext::GetErrorHandler(this);
    return pHandler && pHandler->GetReportingThreshold() == 0;
}

// Chooses at most one finding per number. Higher compliance values know only the 32-bit range; the
// lower ones add a limit of 32767 on the magnitude, which bLenient relaxes for integers alone.
void CValidator::ValidateNumber(double dValue, bool bInteger, bool bLenient)
{
    TPDFCompliance const compliance = m_compliance.GetCompliance();
    bool const bOut32 = dValue > 2147483647.0 || dValue < -2147483648.0;
    TPDFErrorCode code = 0;
    if (compliance > 0x1402) {
        if (bOut32) {
            if (!bLenient)
                code = c_errNumber32;
            else if (m_bStrictMode)
                code = c_errNumber32Strict;
        }
    } else if (bOut32) {
        // In this branch bLenient plays no part: beyond 32 bits a finding is certain, and only its
        // code depends on the kind of number.
        code = bInteger ? c_errInteger32 : c_errNumber16;
    } else if (std::fabs(dValue) > 32767.0) {
        // The integer 40000 with bLenient is reported in strict mode only, whereas 40000.5 is
        // reported in either mode. As the magnitude is tested, -32768 exceeds the limit too.
        if (bLenient && bInteger) {
            if (m_bStrictMode)
                code = c_errNumber16Strict;
        } else {
            code = c_errNumber16;
        }
    }
    if (code != 0)
        RUV::IErrorContext::ReportError(this, CValidatorErrors::Create(code, eIssuePdf));
}

void CValidator::ValidateInteger(CObjectPtr const& pValue)
{
    CObjectPtr p = pValue;
    // Follows up to 128 references to the value. If that still yields a reference, the chain is
    // reported as corrupt, which also ends a circular one.
    for (int nSteps = 0; Present(p) && p->IsReference(); ++nSteps) {
        if (nSteps >= c_nMaxIntegerReferences) {
            RUV::IErrorContext::ReportError(this, CValidatorErrors::Create(c_errCorrupt, eIssueFormat));
            return;
        }
        p = p->GetValueObject();
    }
    if (!Present(p))
        return;
    // Reals are cut to their whole part, so 2147483647.9 passes. Clamping comes before the cast
    // because converting a double beyond the range of long long is undefined; a clamped value is
    // still far outside 32 bits and gets reported.
    long long n = 0;
    if (p->IsInteger())
        n = p->Tell();
    else if (p->IsReal())
        n = static_cast<long long>(std::trunc(std::fmax(std::fmin(p->GetRealValue(), 9.2e18), -9.2e18)));
    else
        return;
    ValidateInteger(n);
}

void CValidator::ValidateInteger(long long nValue)
{
    if (nValue > 2147483647LL || nValue < -2147483648LL)
        RUV::IErrorContext::ReportError(this, CValidatorErrors::Create(c_errInteger32, eIssuePdf));
}

void CValidator::ValidateArraySize(CObjectPtr const& pArray, char const* szName, int nCount)
{
    // A missing array counts as having 0 elements. The count must match exactly, unlike the least
    // length in the dictionary tables.
    int const n = Present(pArray) ? pArray->GetSize() : 0;
    if (n == nCount)
        return;
    RUV::CContextError* pError = new CError(c_errArrayElements, 0, "name", szName ? szName : "", "n1", n, "n2", nCount);
    RUV::IErrorContext::ReportError(this, CValidatorErrors::SetIssueCategory(pError, eIssuePdf));
}

// Each present key passes through version, kind, directness and fixed value, and may collect
// several findings on the way. The result is false for a missing required key or a failure of
// kind, array length, directness or value.
bool CValidator::ValidateDictionary(TPDFValidationDictionary const* pTable, CObjectPtr const& pDict,
                                    TPdfIssueCategory category)
{
    // Something that is no dictionary gives false without a finding; reporting that is left to the
    // caller.
    if (!Present(pDict) || !(pDict->IsDictionary() || pDict->IsStream()))
        return false;
    bool const bSavedNumberLimits = m_bNumberLimits;
    m_bNumberLimits = false;
    bool bResult = true;

    auto report = [&](RUV::CContextError* pError) {
        RUV::IErrorContext::ReportError(this, CValidatorErrors::SetIssueCategory(pError, category));
    };

    // Puts the flag back on every way out, so nested or later checks meet the caller's setting
    // again.
    struct CRestore {
        bool& m_b;
        bool m_bSaved;
        ~CRestore() { m_b = m_bSaved; }
    } restore{m_bNumberLimits, bSavedNumberLimits};

    // A null table means no entries to check, yet the filter check at the end still runs.
    int const nCount = pTable ? pTable->m_nCount : 0;
    TPDFCompliance const compliance = m_compliance.GetCompliance();
    for (int iEntry = 0; iEntry < nCount; ++iEntry) {
        TPDFValidationEntry const& entry = pTable->m_pEntries[iEntry];
        char const* szKey = entry.m_szKey;
        std::uint32_t const flags = entry.m_nFlags;

        CObjectPtr pValue = pDict->GetEntry(szKey);
        if (!Present(pValue) && (flags & eValInheritable)) {
            // The search starts at the parent, as the dictionary itself was just found to lack the
            // key.
            CObjectPtr const pParent = pDict->GetEntry("Parent");
            if (Present(pParent))
                pValue = GetInheritedAttribute(pParent, szKey);
        }
        if (!Present(pValue)) {
            if (flags & eValRequired) {
                report(new CError(c_errKeyMissing, 0, "key", szKey));
                bResult = false;
            }
            continue;
        }

        // A key newer than the validated version is not checked at all.
        if (static_cast<std::int16_t>(entry.m_nMinVersion & 0xFFFF) > static_cast<std::int64_t>(compliance)) {
            // Skipping the key leaves the result untouched, and even the notice appears only where
            // information is wanted.
            if (ReportsInformation())
                report(new CError(c_errKeyIgnored, 0, "key", szKey));
            continue;
        }

        // Kind.
        char const* szWrongType = nullptr;
        if (pValue->IsBoolean()) {
            if (!(flags & eValBool))
                szWrongType = "boolean";
        } else if (pValue->IsInteger() || pValue->IsReal()) {
            bool const bInteger = pValue->IsInteger();
            // The number flags take precedence over eValInt. Under eValInt a real is no wrong type
            // either: ValidateInteger judges its whole part.
            if (flags & (eValNum | eValLNum))
                ValidateNumber(bInteger ? static_cast<double>(pValue->Tell()) : pValue->GetRealValue(), bInteger,
                               (flags & eValLNum) != 0);
            else if (flags & eValInt)
                ValidateInteger(pValue);
            else
                szWrongType = bInteger ? "integer" : "real";
        } else if (pValue->IsString()) {
            if (!(flags & eValString))
                szWrongType = "string";
        } else if (pValue->IsName()) {
            if (!(flags & eValName))
                szWrongType = "name";
        } else if (pValue->IsStream()) {
            if (!(flags & eValStream))
                szWrongType = "stream";
        } else if (pValue->IsDictionary()) {
            if (!(flags & eValDict))
                szWrongType = "dictionary";
        } else if (pValue->IsArray()) {
            if (!(flags & eValAnyArray)) {
                szWrongType = "array";
            } else {
                int const nSize = pValue->GetSize();
                // An element needs to suit just one of the array flags set, so mixed arrays pass
                // if several are given. A missing element suits none.
                if (flags & eValTypedArray) {
                    for (int i = 0; i < nSize; ++i) {
                        CObjectPtr const pElement = pValue->GetAt(i);
                        bool bFits = false;
                        if (Present(pElement)) {
                            if ((flags & eValBoolArray) && pElement->IsBoolean()) {
                                bFits = true;
                            } else if ((flags & eValIntArray) && pElement->IsInteger()) {
                                bFits = true;
                                ValidateInteger(pElement);
                            } else if ((flags & (eValNumArray | eValLNumArray)) && pElement->IsNumber()) {
                                bFits = true;
                                bool const bInteger = pElement->IsInteger();
                                // An element out of range still fits its type; the range finding
                                // is separate and does not change the result.
                                ValidateNumber(bInteger ? static_cast<double>(pElement->Tell())
                                                        : pElement->GetRealValue(),
                                               bInteger, (flags & eValLNumArray) != 0);
                            } else if ((flags & eValStringArray) && pElement->IsString()) {
                                bFits = true;
                            } else if ((flags & eValNameArray) && pElement->IsName()) {
                                bFits = true;
                            }
                        }
                        if (bFits)
                            continue;
                        char szElementKey[200];
                        // Names the element by its zero-based index, so the third one of Rect
                        // reads "Rect[2]". A key too long for the buffer is cut off.
                        std::snprintf(szElementKey, sizeof szElementKey, "%s[%d]", szKey, i);
                        char const* szType = (flags & eValBoolArray)                      ? "boolean"
                                             : (flags & eValIntArray)                     ? "integer"
                                             : (flags & (eValNumArray | eValLNumArray))   ? "number"
                                             : (flags & eValStringArray)                  ? "string"
                                                                                          : "name";
                        report(new CError(c_errElementType, 0, "key", szElementKey, "type", szType));
                        bResult = false;
                    }
                }
                // For arrays the table's value is a least length: "4" with 3 elements is reported,
                // with 5 it is not. A value without leading digits sets no limit.
                long nLeast = 0;
                if (ReadInt(entry.m_szValue, nLeast) && nSize < nLeast) {
                    report(new CError(c_errArrayElements, 0, "name", szKey, "n1", nSize, "n2",
                                      static_cast<int>(nLeast)));
                    bResult = false;
                }
            }
        }
        if (szWrongType) {
            report(new CError(c_errWrongType, 0, "key", szKey, "type", szWrongType));
            bResult = false;
        }

        // Directness.
        if (pValue->IsReference()) {
            if (pValue->IsStream() && !(flags & (eValDict | eValStream))) {
                report(new CError(c_errWrongType, 0, "key", szKey, "type", "stream"));
                bResult = false;
            }
            // Directness concerns how the entry holds the value, so a value of the right kind can
            // still fail here.
            if (flags & eValDirect) {
                report(new CError(c_errMustBeDirect, 0, "key", szKey));
                bResult = false;
            }
        } else if (flags & eValIndirect) {
            report(new CError(c_errMustBeIndirect, 0, "key", szKey));
            bResult = false;
        }

        // Fixed value, also after a kind finding.
        if (entry.m_szValue) {
            // Names must match exactly: Pages found where Page is required is reported with both
            // texts. A value without a name appears as empty text.
            if (flags & eValName) {
                char const* szName = pValue->GetName();
                if (!szName || std::strcmp(szName, entry.m_szValue) != 0) {
                    report(new CError(c_errWrongValue, 0, "key", szKey, "v1", szName ? szName : "", "v2",
                                      entry.m_szValue));
                    bResult = false;
                }
            } else if (flags & eValInt) {
                long nRequired = 0;
                ReadInt(entry.m_szValue, nRequired);
                int const nFound = pValue->GetIntegerValue();
                if (nFound != static_cast<int>(nRequired)) {
                    // Holds the longest case, "-2147483648", whose 11 characters and terminator
                    // need 12 bytes.
                    char szFound[16];
                    std::snprintf(szFound, sizeof szFound, "%d", nFound);
                    report(new CError(c_errWrongValue, 0, "key", szKey, "v1", szFound, "v2", entry.m_szValue));
                    bResult = false;
                }
            }
        }

        // Merely informs, so the result stays as it is.
        if ((flags & eValNotRecommended) && ReportsInformation())
            report(new CError(c_errNotRecommended, 0, "key", szKey));
    }

    // Filters the profile prohibits.
    CValProfile* pProfile = m_pProfile.get();
    // Runs after the table and independently of it, but only for streams and only if the profile
    // has set a list.
    if (RUV::IsObjectAddress(pProfile) && pProfile->m_nonFilters.IsSet() && pDict->IsStream()) {
        CObjectPtr const pFilter = pDict->GetEntry("Filter");
        auto check = [&](CObjectPtr const& pName) {
            char const* szName = Present(pName) ? pName->GetName() : nullptr;
            if (!szName || !*szName)
                return;
            // Filter names are short: a stack buffer, the heap only for a long one.
            std::size_t const nLength = std::strlen(szName);
            unsigned short szStack[128];
            std::vector<unsigned short> heap;
            unsigned short* szWide = szStack;
            // The array must also hold the terminator, so 127 characters still fit and 128 go to
            // the heap.
            if (nLength >= 128) {
                heap.resize(nLength + 1);
                szWide = heap.data();
            }
            // Widening through unsigned char keeps high bytes intact: 0xE9 becomes 0x00E9, where a
            // signed char would give 0xFFE9.
            for (std::size_t n = 0; n < nLength; ++n)
                szWide[n] = static_cast<unsigned char>(szName[n]);
            szWide[nLength] = 0;
            if (pProfile->m_nonFilters.Find(szWide))
                RUV::IErrorContext::ReportError(
                    this, CValidatorErrors::Create(c_errFilter, eIssueProfile, "filter", szName));
        };
        // Filter may be one name or an array of names; in an array each prohibited name gets its
        // own finding.
        if (Present(pFilter) && pFilter->IsName()) {
            check(pFilter);
        } else if (Present(pFilter) && pFilter->IsArray()) {
            for (int i = 0; i < pFilter->GetSize(); ++i)
                check(pFilter->GetAt(i));
        }
    }
    return bResult;
}

} // namespace PDF
