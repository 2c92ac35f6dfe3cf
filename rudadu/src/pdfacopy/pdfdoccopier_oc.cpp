// Optional content rules.
//
// PDF/A-1 has no optional content: before the pages are copied, hidden layers that a
// reader could have switched on are made visible in the input's model, so the content
// rewriter keeps their content; the catalog rules drop the properties. PDF/A-2 and -3
// keep the layers: the properties and every configuration are rebuilt as they are
// copied (a name for each configuration, usage applications applied to ON and OFF and
// removed, Order completed with the groups it leaves out).
#include <rudadu/pdfacopy/pdfdoccopier.h>

#include "pdfa/pdfa_objecttests.h"

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfoptionalcontent.h>
#include <rudadu/pdfa/pdfvalidator.h>
#include <rudadu/syntax/pdffile.h>

#include <string>
#include <vector>

namespace PDF {

namespace {

constexpr TPDFErrorCode c_msgUsageRemoved = 0x06430C03;

// The same object of the output file: the one counterpart, or the same number there.
bool SameObject(CObjectPtr const& a, CObjectPtr const& b)
{
    if (a.get() == b.get())
        return true;
    if (!Present(a) || !Present(b) || !a->IsReference() || !b->IsReference())
        return false;
    return a->GetObjNumber() != 0 && a->GetObjNumber() == b->GetObjNumber() && a->GetFile() == b->GetFile();
}

// The UTF-16 text of the dictionary's Name; empty when it is no string.
std::u16string NameText(CObjectPtr const& pDictionary)
{
    CObjectPtr const pName = pDictionary->GetEntry("Name");
    if (!pName->IsString())
        return std::u16string();
    CTextString const text(pName->GetStringValue());
    unsigned short const* const sz = text.GetUnicode();
    std::u16string result;
    for (unsigned short const* p = sz; p && *p; ++p)
        result.push_back(static_cast<char16_t>(*p));
    return result;
}

// The array under the key, made (and set) when there is none.
CObjectPtr ArrayEntry(CObjectPtr const& pDictionary, char const* szKey)
{
    CObjectPtr pArray = pDictionary->GetEntry(szKey);
    if (!pArray->IsArray()) {
        pArray = CObjectPtr(new CArrayObject());
        pDictionary->AddEntry(szKey, pArray);
    }
    return pArray;
}

void AddGroup(CObjectPtr const& pConfig, char const* szKey, CObjectPtr const& pGroup)
{
    CObjectPtr const pArray = ArrayEntry(pConfig, szKey);
    int const nCount = pArray->GetSize();
    for (int i = 0; i < nCount; ++i)
        if (SameObject(pArray->GetAt(i), pGroup))
            return;
    pArray->Add(pGroup);
}

void RemoveGroup(CObjectPtr const& pConfig, char const* szKey, CObjectPtr const& pGroup)
{
    CObjectPtr const pArray = pConfig->GetEntry(szKey);
    if (!pArray->IsArray())
        return;
    int const nCount = pArray->GetSize();
    for (int i = 0; i < nCount; ++i)
        if (SameObject(pArray->GetAt(i), pGroup)) {
            pArray->Delete(i);
            return;
        }
}

} // namespace

void SetOcgState(CObjectPtr const& pConfig, CObjectPtr const& pGroup, bool bOn)
{
    if (!pConfig->IsDictionary() || !Present(pGroup))
        return;
    // A BaseState that is missing or no name counts as ON, the default of the format.
    CObjectPtr const pBase = pConfig->GetEntry("BaseState");
    char const* const szBase = pBase->GetName();
    bool const bBaseOn = !szBase || std::string(szBase) == "ON";
    bool const bBaseOff = !bBaseOn && std::string(szBase) == "OFF";
    if (bBaseOn) {
        if (bOn)
            RemoveGroup(pConfig, "OFF", pGroup);
        else
            AddGroup(pConfig, "OFF", pGroup);
    } else if (bBaseOff) {
        if (bOn)
            AddGroup(pConfig, "ON", pGroup);
        else
            RemoveGroup(pConfig, "ON", pGroup);
    } else {
        AddGroup(pConfig, bOn ? "ON" : "OFF", pGroup);
    }
}

void CConverter::PrepareOCGs()
{
    CDocument* const pInput = GetInputDocument();
    if (!pInput)
        return;
    pInput->ApplyOcgUaEvent(CDocument::eOcgUaView);
    int const nCount = pInput->GetOCGCount();
    for (int i = 0; i < nCount; ++i) {
        COCG* const pEntry = pInput->GetOCG(i);
        if (!pEntry || pEntry->GetLabel() || pEntry->GetVisible() || pEntry->m_bLocked)
            continue;
        // A hidden option of a radio-button group whose other option shows stays hidden:
        // showing both would draw what the reader never sees together.
        bool bPartnerVisible = false;
        if (RUV::CPtrArray<COCG*>* const pGroup = pEntry->m_pRadioButtonGroup) {
            for (int j = 0; j < pGroup->size() && !bPartnerVisible; ++j) {
                COCG const* const pMember = (*pGroup)[j];
                bPartnerVisible = pMember && pMember != pEntry && pMember->GetVisible();
            }
        }
        if (!bPartnerVisible)
            pEntry->SetVisible(true);
    }
}

void CConverter::OnPreOCProperties(SDictionaryCopy& copy)
{
    RUV::CValueGuard<TKind> const restore(m_pCurrentNode, m_pCurrentNode);
    CObjectPtr const& pInput = copy.pInput;
    CObjectPtr const& pOutput = copy.pOutput;

    // 1. The groups first: the configurations' post-steps complete their arrays from them.
    m_pCurrentNode = g_aOCGroup;
    m_pOCGs = OnTraverse(pInput->GetEntry("OCGs"));
    if (Present(m_pOCGs))
        pOutput->AddEntry("OCGs", m_pOCGs);

    // 2. The default configuration, kept in memory until its Name is set.
    CObjectPtr pDefault;
    {
        m_pCurrentNode = g_aOCConf;
        bool const bStore = m_bStore;
        m_bStore = false;
        pDefault = OnTraverse(pInput->GetEntry("D"));
        m_bStore = bStore;
    }
    std::u16string defaultName;
    if (Present(pDefault)) {
        // A Name that is no text, or an empty one, names nothing: the configuration gets
        // the default name as if it had none.
        defaultName = NameText(pDefault);
        if (defaultName.empty()) {
            pDefault->AddEntry("Name", CObjectPtr(new CStringObject(CString("Default"))));
            defaultName = u"Default";
        }
        pOutput->AddEntry("D", pDefault);
    }

    // 3. and 4. The other configurations, one per name.
    CObjectPtr const pConfigs = pInput->GetEntry("Configs");
    CObjectPtr const pCopies(new CArrayObject());
    std::vector<std::u16string> names;
    int const nConfigs = pConfigs->IsArray() ? pConfigs->GetSize() : 0;
    for (int i = 0; i < nConfigs; ++i) {
        CObjectPtr const pConfig = pConfigs->GetAt(i);
        std::u16string const name = NameText(pConfig);
        if (name.empty() || (Present(pDefault) && name == defaultName))
            continue;
        bool bSeen = false;
        for (std::u16string const& other : names)
            bSeen = bSeen || other == name;
        if (bSeen)
            continue;
        m_pCurrentNode = g_aOCConf;
        CObjectPtr const pCopy = OnTraverse(pConfig);
        if (!Present(pCopy))
            continue;
        pCopies->Add(pCopy);
        names.push_back(name);
    }
    if (pCopies->GetSize() > 0)
        pOutput->AddEntry("Configs", pCopies);
}

bool CConverter::FilterOCEntry(SDictionaryCopy& copy, char const* szKey, CObjectPtr const& pValue)
{
    if (m_compliance.GetPDFAPart() < 2)
        return true;
    std::string const key(szKey);
    if (copy.kind == g_aOCProperties)
        return key != "OCGs" && key != "D" && key != "Configs";
    if (copy.kind == g_aOCConf && key == "AS") {
        // The usage applications are applied to ON and OFF by the post-step.
        if (pValue->IsArray() && pValue->GetSize() > 0)
            OnConversionEvent(CConversionEvents::eAction, CConversionEvents::eUnspecified, c_msgUsageRemoved);
        return false;
    }
    return true;
}

CConverter::TEntryRule CConverter::OnOCConfEntry(SDictionaryCopy&, char const* szKey, CObjectPtr const& pValue,
                                                 CObjectPtr& pReplacement)
{
    if (m_compliance.GetPDFAPart() < 2 || std::string(szKey) != "Order")
        return eEntryDefault;
    CObjectPtr pCopy;
    {
        RUV::CValueGuard<TKind> const node(m_pCurrentNode, g_aOcgOrder);
        pCopy = OnTraverse(pValue);
    }
    if (!Present(pCopy) || pCopy->GetType() == CObject::eNull || (pCopy->IsArray() && pCopy->GetSize() == 0))
        return eEntryDrop;
    pReplacement = pCopy;
    return eEntryReplaced;
}

CObjectPtr CConverter::OnPostOCConf(SDictionaryCopy& copy, CObjectPtr const& pResult)
{
    if (m_compliance.GetPDFAPart() < 2 || !pResult->IsDictionary())
        return pResult;

    // 1. Groups the display order leaves out are appended to it, and locked: a reader
    // shows them at the end, in the state the file gives them.
    CObjectPtr const pOrder = pResult->GetEntry("Order");
    if (pOrder->IsArray()) {
        int const nGroups = m_pOCGs->IsArray() ? m_pOCGs->GetSize() : 0;
        for (int i = 0; i < nGroups; ++i) {
            CObjectPtr const pGroup = m_pOCGs->GetAt(i);
            if (!Present(pGroup) || InOCOrder(pGroup, pOrder))
                continue;
            pOrder->Add(pGroup);
            CObjectPtr const pLocked = pResult->GetEntry("Locked");
            if (!InOCOrder(pGroup, pLocked))
                ArrayEntry(pResult, "Locked")->Add(pGroup);
        }
    }

    // 2. The View usage applications of the input configuration, as initial states.
    CObjectPtr const pUsages = copy.pInput->GetEntry("AS");
    int const nUsages = pUsages->IsArray() ? pUsages->GetSize() : 0;
    CFile* const pOutputFile = GetOutputFile();
    for (int i = 0; i < nUsages && pOutputFile; ++i) {
        CObjectPtr const pUsage = pUsages->GetAt(i);
        if (!pUsage->GetEntry("Event")->NameIs("View"))
            continue;
        CObjectPtr const pGroups = pUsage->GetEntry("OCGs");
        int const nGroups = pGroups->IsArray() ? pGroups->GetSize() : 0;
        for (int j = 0; j < nGroups; ++j) {
            CObjectPtr const pGroup = pGroups->GetAt(j);
            CObjectPtr const pState = pGroup->GetEntry("Usage")->GetEntry("View")->GetEntry("ViewState");
            if (!Present(pState) || pGroup->GetObjNumber() <= 0)
                continue;
            CObjectPtr const pCounterpart = pOutputFile->GetOutputObject(pGroup->GetFile(), pGroup->GetObjNumber());
            if (!Present(pCounterpart))
                continue;
            if (pState->NameIs("ON"))
                SetOcgState(pResult, pCounterpart, true);
            else if (pState->NameIs("OFF"))
                SetOcgState(pResult, pCounterpart, false);
        }
    }
    return pResult;
}

} // namespace PDF
