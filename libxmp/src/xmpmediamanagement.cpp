// The XMP Media Management update made when a document is saved.
#include <libxmp/xmpmediamanagement.h>

#include "xmpinternal.h"

#include <duzuru/system/ruvdate.h>
#include <duzuru/system/ruvuuid.h>

namespace XMP {

using Internal::CText;
using Internal::W;

// Brings the InstanceID and History properties of a metadata object into line with a save. Removal
// deletes both, and an update leaves metadata that has neither as it is. Otherwise a fresh
// instance identifier is stored unless bKeep is set, and an event telling of the save is added to
// the history. The identifier is made before the event because the event repeats it. Every path
// returns true, also the one for an unusable pMeta.
bool CMediaManagement::Update(CMeta* pMeta, TMode eMode, bool bKeep, unsigned short const* szSoftwareAgent,
                              RUV::CDate& when, unsigned short const* szAction, unsigned short const* szParameters)
{
    if (!RUV::IsObjectAddress(pMeta))
        return true;
    XML::CUri* pMM = pMeta->GetPredefinedSchema(eSchemaXMPMediaManagement);
    if (eMode == eRemove) {
        pMeta->_RemoveProperty(pMM, W(u"InstanceID"));
        pMeta->_RemoveProperty(pMM, W(u"History"));
        return true;
    }
    if (eMode != eUpdate && eMode != eCreate)
        return true;

    bool const bHasInstance = pMeta->_GetProperty(pMM, W(u"InstanceID")) != nullptr;
    CNode* pHistory = pMeta->_GetProperty(pMM, W(u"History"));
    if (eMode == eUpdate && !bHasInstance && !pHistory)
        return true;
    if (!pMeta->GetPrefix(pMM))
        pMeta->SetPrefix(pMM, W(u"xmpMM"));

    CText instanceId;
    if (!bKeep) {
        instanceId = W(u"urn:uuid:");
        instanceId += Internal::Widen(RUV::CUuid().data());
        pMeta->SetPropertyLiteral(pMM, W(u"InstanceID"), instanceId.data());
    }

    if ((pHistory || eMode == eCreate) && szAction) {
        RUV::CObjectPtr<CStructure> pEvent(pMeta->CreateStructure());
        XML::CUri* pEvt = pMeta->GetPredefinedSchema(eFSchemaResourceEvent);
        pMeta->SetPrefix(pEvt, W(u"stEvt"));
        pEvent->SetPropertyLiteral(pEvt, W(u"action"), szAction);
        // With bKeep no identifier was made and instanceId is still empty, so the event goes
        // without one.
        if (!bKeep)
            pEvent->SetPropertyLiteral(pEvt, W(u"instanceID"), instanceId.data());
        if (szParameters)
            pEvent->SetPropertyLiteral(pEvt, W(u"parameters"), szParameters);
        if (szSoftwareAgent)
            pEvent->SetPropertyLiteral(pEvt, W(u"softwareAgent"), szSoftwareAgent);
        pEvent->_SetProperty(pEvt, W(u"when"), RUV::CObjectPtr<CNode>(pMeta->CreateLiteral(&when)));

        // The cast gives null both for a missing History and for one that is no array; a new
        // sequence then takes the property's place.
        auto* pTarget = dynamic_cast<CArray*>(pHistory);
        if (!pTarget) {
            RUV::CObjectPtr<CSeq> pSeq(pMeta->CreateSeq());
            pMeta->_SetProperty(pMM, W(u"History"), pSeq);
            pTarget = pSeq;
        }
        pTarget->Add(pEvent);
    }
    return true;
}

} // namespace XMP
