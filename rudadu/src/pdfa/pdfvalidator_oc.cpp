// Optional content: the properties with their groups, the default and the alternative
// configurations (names, completeness of Order, AS under PDF/A-2 and 3), the profile's
// layer rules, and the marks of the groups the document uses.
#include <rudadu/pdfa/pdfvalidator.h>

#include "pdfa/pdfa_objecttests.h"
#include "pdfa/pdfvalidator_internal.h"

#include <rudadu/pdfa/pdfcontextdesc.h>
#include <rudadu/pdfa/pdfvalidator_schema.h>
#include <rudadu/pdfa/pdfvalprofile.h>
#include <rudadu/syntax/pdferror.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_errKeyMissing = 0x00418604;
constexpr TPDFErrorCode c_errKeyRecommended = 0x0041060B;
constexpr TPDFErrorCode c_errKeyForbidden = 0x00418608;
constexpr TPDFErrorCode c_errSameName = 0x0041861E;
constexpr TPDFErrorCode c_errNotInOrder = 0x0041861F;
constexpr TPDFErrorCode c_errLayers = 0x83510220;
constexpr TPDFErrorCode c_errHiddenLayers = 0x83510221;

// Order arrays nest labels and sub-arrays; deeper nesting than this is no real document.
constexpr int c_nMaxOrderDepth = 512;

// The Name entry as text; a missing or non-string Name is the empty text.
CTextString NameOf(CObjectPtr const& pDict)
{
    // The result goes straight into comparisons, where a nameless configuration and one with a
    // Name of the wrong kind then look alike.
    CObjectPtr const p = pDict->GetEntry("Name");
    if (!p->IsString())
        return CTextString();
    return CTextString(p->GetStringValue());
}

// Walks the Order depth first and stops at the first hit. For group 12 and an Order of [(Label)
// [12 0 R]], the label is passed over, the inner array is entered at depth 1, and its first
// element matches.
bool Search(CObjectPtr const& pOCG, int nNumber, CObjectPtr const& pArray, std::unordered_set<int>& searched,
            int nDepth)
{
    // An indirect array met again was searched already (or is being searched, when the
    // Order contains itself).
    int const nArray = pArray->GetObjNumber();
    // The insert has to run first, since it also records the array. Direct arrays have no number
    // to record, so for them the depth alone bounds the recursion. False means "not found here",
    // and the caller goes on with the next element.
    if ((nArray > 0 && !searched.insert(nArray).second) || nDepth > c_nMaxOrderDepth)
        return false;
    int const nSize = pArray->GetSize();
    for (int i = 0; i < nSize; ++i) {
        CObjectPtr const pElement = pArray->GetAt(i);
        if (pElement->IsArray()) {
            if (Search(pOCG, nNumber, pElement, searched, nDepth + 1))
                return true;
        } else if (nNumber != 0 && pElement->GetObjNumber() == nNumber) {
            // Number 0 is shared by direct objects, so without the test for it a direct group
            // would match the first direct label. Generations are not compared.
            return true;
        }
    }
    return false;
}

} // namespace

bool InOCOrder(CObjectPtr const& pOCG, CObjectPtr const& pOrder)
{
    if (!pOrder->IsArray())
        return false;
    // The set must be new for each group: an array already searched for one group has to be opened
    // again for the next.
    std::unordered_set<int> searched;
    return Search(pOCG, pOCG->GetObjNumber(), pOrder, searched, 0);
}

// Reports all findings as it goes and returns true whatever they are. The names are compared only
// after every configuration has had its own check, so those findings come last, just before the
// profile's.
bool CValidator::OnOCProperties(CObjectPtr const& pProperties)
{
    CObjectNumberGuard const number(this, pProperties);
    CStaticContextDescription const desc(m_pChainTop, "optional content properties");
    ValidateDictionary(&g_ocproperties, pProperties, eIssuePdf);

    CObjectPtr const pOCGs = pProperties->GetEntry("OCGs");
    // An OCGs entry that is no array counts as no groups, which also decides the profile's layer
    // check at the end.
    int const nGroups = pOCGs->IsArray() ? pOCGs->GetSize() : 0;
    for (int i = 0; i < nGroups; ++i) {
        CObjectPtr const pGroup = pOCGs->GetAt(i);
        CObjectNumberGuard const groupNumber(this, pGroup);
        ValidateDictionary(&g_ocg, pGroup, eIssuePdf);
    }

    CObjectPtr const pD = pProperties->GetEntry("D");
    if (Given(pD))
        OnOCConfig(pD, pOCGs);
    CObjectPtr const pConfigs = pProperties->GetEntry("Configs");
    int const nConfigs = pConfigs->IsArray() ? pConfigs->GetSize() : 0;
    for (int i = 0; i < nConfigs; ++i)
        OnOCConfig(pConfigs->GetAt(i), pOCGs);

    bool const bPDFA = m_compliance.IsPDFA();
    // Part 0 stands for "not PDF/A", so the tests for 2 and 3 need no further condition.
    int const nPart = bPDFA ? m_compliance.GetPDFAPart() : 0;
    // Runs parallel to Configs: names[i] belongs to configuration i, and empty text marks one
    // without a usable Name.
    std::vector<CTextString> names;
    for (int i = 0; i < nConfigs; ++i)
        names.push_back(NameOf(pConfigs->GetAt(i)));

    if (Given(pD)) {
        CTextString const name = NameOf(pD);
        if (IsEmptyText(name)) {
            if (bPDFA)
                ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "Name"));
        } else {
            // An unnamed alternative is an error under parts 2 and 3 and a recommendation outside
            // PDF/A; under other parts it passes silently. This loop runs only when the default
            // configuration has a name itself.
            for (int i = 0; i < nConfigs; ++i) {
                if (IsEmptyText(names[i])) {
                    if (nPart == 2 || nPart == 3)
                        ReportError(CValidatorErrors::Create(c_errKeyMissing, eIssuePdf, "key", "Name"));
                    else if (!bPDFA)
                        ReportError(CValidatorErrors::Create(c_errKeyRecommended, eIssuePdf, "key", "Name"));
                } else if (names[i] == name) {
                    ReportError(CValidatorErrors::Create(c_errSameName, eIssuePdf, "name", Text(name)));
                }
            }
        }
    }
    for (int i = 0; i < nConfigs; ++i) {
        // Two unnamed configurations would otherwise compare as equal and be reported as sharing a
        // name.
        if (IsEmptyText(names[i]))
            continue;
        // Starting at i + 1 takes each pair once: three alternatives named "A" give three findings
        // here, besides those against the default configuration.
        for (int j = i + 1; j < nConfigs; ++j)
            if (names[i] == names[j])
                ReportError(CValidatorErrors::Create(c_errSameName, eIssuePdf, "name", Text(names[i])));
    }

    if (CValProfile* const pProfile = m_pProfile.get()) {
        CValProfile::DoCheck(pProfile->m_layers, nGroups > 0, c_errLayers, this);
        CObjectPtr const pOrder = pD->GetEntry("Order");
        // Only the default configuration's Order counts. A missing, non-array or empty Order is
        // taken as hidden layers.
        bool const bHidden = !pOrder->IsArray() || pOrder->GetSize() == 0;
        CValProfile::DoCheck(pProfile->m_hiddenLayers, bHidden, c_errHiddenLayers, this);
    }
    return true;
}

// Serves the default and the alternative configurations alike, with the same list of groups.
// Outside PDF/A-2 and 3 only the dictionary check applies.
bool CValidator::OnOCConfig(CObjectPtr const& pConfig, CObjectPtr const& pOCGs)
{
    CObjectNumberGuard const number(this, pConfig);
    ValidateDictionary(&g_occonfig, pConfig, eIssuePdf);
    int const nPart = m_compliance.IsPDFA() ? m_compliance.GetPDFAPart() : 0;
    if (nPart != 2 && nPart != 3)
        return true;
    CObjectPtr const pOrder = pConfig->GetEntry("Order");
    // Without an Order there is nothing to be complete. An Order that is present but no array
    // holds no group, so each group gets its own finding.
    if (Given(pOrder)) {
        CTextString const conf = NameOf(pConfig);
        int const nGroups = pOCGs->IsArray() ? pOCGs->GetSize() : 0;
        for (int i = 0; i < nGroups; ++i) {
            CObjectPtr const pGroup = pOCGs->GetAt(i);
            if (InOCOrder(pGroup, pOrder))
                continue;
            RUV::CContextError* const pError =
                CValidatorErrors::Create(c_errNotInOrder, eIssuePdf, "conf", Text(conf));
            // Added to the error after its creation and before the report, so the finding names
            // both the configuration and the group left out.
            pError->GetProperties().Add("ocg", Text(NameOf(pGroup)));
            ReportError(pError);
        }
    }
    if (Given(pConfig->GetEntry("AS")))
        ReportError(CValidatorErrors::Create(c_errKeyForbidden, eIssuePdf, "key", "AS"));
    return true;
}

// Marks groups by object number. A membership dictionary (OCMD) passes the mark on to its groups
// and gets none itself; an object of any other Type is taken for a group.
bool CValidator::OnOC(CObjectPtr const& pOC)
{
    if (pOC->GetEntry("Type")->NameIs("OCMD")) {
        CObjectPtr const pGroups = pOC->GetEntry("OCGs");
        // OCGs may hold an array of groups or one group directly, and both forms must lead to the
        // same mark.
        if (pGroups->IsArray()) {
            int const nGroups = pGroups->GetSize();
            for (int i = 0; i < nGroups; ++i)
                AddObjFlag(pGroups->GetAt(i)->GetObjNumber(), eObjFlagOCGUsed);
        } else if (Given(pGroups)) {
            AddObjFlag(pGroups->GetObjNumber(), eObjFlagOCGUsed);
        }
        return true;
    }
    AddObjFlag(pOC->GetObjNumber(), eObjFlagOCGUsed);
    return true;
}

} // namespace PDF
