// The compression handle: one bilevel page taken row by row and handed over as a document.
#include "jb2_internal.h"

#define JB2_COMPRESS_TAG 0x6A636D70ull // "jcmp"

struct JB2_Compress_Handle {
    JB2_ULong ulTag;
    JB2_Memory* pMemory;
    JB2_Props_Compress* pProps;
    JB2_Message* pMessage;
};

static bool _JB2_Valid(const JB2_Compress_Handle* h)
{
    return h && reinterpret_cast<uintptr_t>(h) >= 4096 && h->ulTag == JB2_COMPRESS_TAG;
}

static JB2_Error _JB2_Compress_Free_Handle(JB2_Compress_Handle** ppHandle)
{
    JB2_Compress_Handle* h = *ppHandle;
    JB2_Error r = cJB2_Error_OK;
    if (h->pProps && (r = JB2_Props_Compress_Delete(&h->pProps, h->pMemory)) != 0)
        JB2_ERR(h->pMessage, "Error deallocating compression properties object!");
    if (h->pMessage)
        JB2_Message_Delete(&h->pMessage, h->pMemory);
    JB2_Memory* m = h->pMemory;
    h->ulTag = 0;
    JB2_Memory_Free(m, &h);
    *ppHandle = nullptr;
    JB2_Error const e = JB2_Memory_Delete(&m);
    return r ? r : e;
}

extern "C" {

JB2_Error JB2_Compress_Start(JB2_Compress_Handle** ppHandle, JB2_Callback_Alloc pfnAlloc, void* pAllocParam,
                             JB2_Callback_Free pfnFree, void* pFreeParam, JB2_Callback_Message pfnMessage,
                             void* pMessageParam)
{
    if (!ppHandle)
        return cJB2_Error_Invalid_Handle;
    if (!pfnAlloc)
        return cJB2_Error_No_Alloc_Callback;
    if (!pfnFree)
        return cJB2_Error_No_Free_Callback;
    *ppHandle = nullptr;
    JB2_Memory* m;
    JB2_Error r = JB2_Memory_New(&m, pfnAlloc, pAllocParam, pfnFree, pFreeParam);
    if (r) {
        // no message object exists yet: the callback hears it directly
        if (pfnMessage) {
            pfnMessage("Unable to create compression handle", cJB2_Message_Error, pMessageParam);
            pfnMessage("", cJB2_Message_Error, pMessageParam);
        }
        return r;
    }
    JB2_Message* msg = nullptr;
    if (pfnMessage && (r = JB2_Message_New(&msg, m, pfnMessage, pMessageParam)) != 0) {
        JB2_Memory_Delete(&m);
        return r;
    }
    auto* h = static_cast<JB2_Compress_Handle*>(_JB2_Memory_Alloc_Array(m, 1, sizeof(JB2_Compress_Handle)));
    if (!h) {
        JB2_ERR(msg, "Unable to allocate compression handle!");
        if (msg)
            JB2_Message_Delete(&msg, m);
        JB2_Memory_Delete(&m);
        return cJB2_Error_Out_Of_Memory;
    }
    h->ulTag = JB2_COMPRESS_TAG;
    h->pMemory = m;
    h->pMessage = msg;
    if ((r = JB2_Props_Compress_New(&h->pProps, m, msg)) != 0) {
        _JB2_Compress_Free_Handle(&h);
        return r;
    }
    *ppHandle = h;
    return cJB2_Error_OK;
}

JB2_Error JB2_Compress_Set_Property(JB2_Compress_Handle* h, uint64_t ulKey, uint64_t ulValue)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    return JB2_Props_Compress_Set(h->pProps, ulKey, ulValue, h->pMessage);
}

JB2_Error JB2_Compress_Get_Property(JB2_Compress_Handle* h, uint64_t ulKey, uint64_t* pulValue)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!pulValue) {
        JB2_ERR(h->pMessage, "Null pointer passed to JB2_Compress_Get_Property!");
        return cJB2_Error_Invalid_Argument;
    }
    return JB2_Props_Compress_Get(h->pProps, ulKey, pulValue, h->pMessage);
}

JB2_Error JB2_Compress_Line(JB2_Compress_Handle* h, const unsigned char* pucRow)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!pucRow) {
        JB2_ERR(h->pMessage, "Empty line buffer passed to JB2_Compress_Line!");
        return cJB2_Error_Invalid_Argument;
    }
    return JB2_Props_Compress_Process_Line(h->pProps, h->pMemory, pucRow, h->pMessage);
}

JB2_Error JB2_Compress_End(JB2_Compress_Handle** ppHandle, JB2_Document_Handle** ppDocument)
{
    if (!ppHandle || !_JB2_Valid(*ppHandle))
        return cJB2_Error_Invalid_Handle;
    JB2_Compress_Handle* h = *ppHandle;
    JB2_Error r = cJB2_Error_OK;
    if (ppDocument)
        r = JB2_Props_Compress_Create_Document(h->pProps, h->pMemory, ppDocument, h->pMessage);
    // the handle goes also when no document could be made
    JB2_Error const e = _JB2_Compress_Free_Handle(ppHandle);
    return r ? r : e;
}

} // extern "C"
