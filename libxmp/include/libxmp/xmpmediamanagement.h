// Recording a save of a document in the XMP Media Management properties: a new
// xmpMM:InstanceID and an event appended to xmpMM:History, or both removed.
#pragma once

#include <libxmp/xmptree.h>

namespace RUV {
class CDate;
} // namespace RUV

namespace XMP {

class CMediaManagement {
public:
    enum TMode : int {
        // Removes xmpMM:InstanceID and xmpMM:History.
        eRemove = 0,
        // Only where one of them exists: a new InstanceID, an event for an existing History.
        eUpdate = 1,
        // Always: a new InstanceID and an event, creating the History when missing.
        eCreate = 2,
    };

    // With bKeep no new instance identifier is made and the event has no instanceID;
    // without an action no event is added. Always true.
    static bool Update(CMeta* pMeta, TMode eMode, bool bKeep, unsigned short const* szSoftwareAgent,
                       RUV::CDate& when, unsigned short const* szAction, unsigned short const* szParameters);
};

} // namespace XMP
