// The document handle: JBIG2 files and embedded streams opened over the caller's callbacks,
// decoded page by page, exported and assembled from pages of other documents.
#include "jb2_internal.h"

#include <cstring>

// Wraps a decoder's memory manager, message sink, reader, parsed file and decompression settings
// in one tagged handle behind a C interface. A handle comes either from JB2_Document_Start, which
// builds these objects from the caller's callbacks, or from JB2_Document_Create, which shares ones
// that already exist. The page, property and export calls check the tag and their pointer
// arguments, then pass the work to the settings object or the file object. JB2_Document_End takes
// both kinds of handle apart, and also serves as the cleanup path when building one fails halfway.
#define JB2_DOCUMENT_TAG 0x6A646563ull // "jdec"

struct JB2_Document_Handle {
    JB2_ULong ulTag;
    JB2_Memory* pMemory;
    JB2_Props_Decompress* pProps;
    // Stays null in a handle made by JB2_Document_Create, which is given a file that is already
    // open; JB2_Document_End therefore tests it before deleting.
    JB2_Read_Data* pReadData;
    JB2_File* pFile;
    // Null when the caller gave no message callback, so code that reports through it has to cope
    // with null.
    JB2_Message* pMessage;
};

static bool _JB2_Valid(const JB2_Document_Handle* h)
{
    // The tests run left to right: null and addresses below 4096 are turned away before ulTag is
    // read. A small integer such as 16 passed as a handle is thus rejected without being
    // dereferenced.
    return h && reinterpret_cast<uintptr_t>(h) >= 4096 && h->ulTag == JB2_DOCUMENT_TAG;
}

extern "C" {

JB2_Error JB2_Document_End(JB2_Document_Handle** ppHandle)
{
    if (!ppHandle)
        return cJB2_Error_Internal;
    JB2_Document_Handle* h = *ppHandle;
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!h->pMemory)
        return cJB2_Error_Free;
    JB2_Error r;
    // r is assigned only when the member exists, so absent members are skipped. On an error the
    // function returns with the tag and *ppHandle unchanged and the later members still held.
    if (h->pProps && (r = JB2_Props_Decompress_Delete(&h->pProps, h->pMemory)) != 0) {
        JB2_ERR(h->pMessage, "Error deallocating decompression properties object!");
        return r;
    }
    if (h->pReadData && (r = JB2_Read_Data_Delete(&h->pReadData, h->pMemory)) != 0) {
        JB2_ERR(h->pMessage, "Error deallocating read data object!");
        return r;
    }
    if (h->pFile && (r = JB2_File_Delete(&h->pFile, h->pMemory)) != 0) {
        JB2_ERR(h->pMessage, "Error deallocating file object!");
        return r;
    }
    // The message object goes after the other members because their failures are reported through
    // it.
    if (h->pMessage)
        JB2_Message_Delete(&h->pMessage, h->pMemory);
    // The manager's pointer is copied out first: the handle's own block is freed through it, and
    // the manager itself can be deleted only after that.
    JB2_Memory* m = h->pMemory;
    // Clearing the tag before the block is given back means its contents no longer match what
    // _JB2_Valid looks for.
    h->ulTag = 0;
    JB2_Memory_Free(m, &h);
    *ppHandle = nullptr;
    return JB2_Memory_Delete(&m);
}

JB2_Error JB2_Document_Start(JB2_Document_Handle** ppHandle, JB2_Callback_Alloc pfnAlloc, void* pAllocParam,
                             JB2_Callback_Free pfnFree, void* pFreeParam, JB2_Callback_Read pfnRead, void* pReadParam,
                             JB2_Callback_Message pfnMessage, void* pMessageParam)
{
    if (!ppHandle)
        return cJB2_Error_Invalid_Handle;
    if (!pfnAlloc)
        return cJB2_Error_No_Alloc_Callback;
    if (!pfnFree)
        return cJB2_Error_No_Free_Callback;
    if (!pfnRead)
        return cJB2_Error_No_Read_Callback;
    *ppHandle = nullptr;
    JB2_Memory* m;
    JB2_Error r = JB2_Memory_New(&m, pfnAlloc, pAllocParam, pfnFree, pFreeParam);
    if (r)
        return r;
    JB2_Message* msg = nullptr;
    // Messages are optional, unlike the three callbacks checked above. Without pfnMessage, msg
    // stays null and is handed on as null to the objects created below.
    if (pfnMessage && (r = JB2_Message_New(&msg, m, pfnMessage, pMessageParam)) != 0) {
        JB2_Memory_Delete(&m);
        return r;
    }
    auto* h = static_cast<JB2_Document_Handle*>(_JB2_Memory_Alloc_Array(m, 1, sizeof(JB2_Document_Handle)));
    if (!h) {
        JB2_ERR(msg, "Unable to allocate document handle!");
        if (msg)
            JB2_Message_Delete(&msg, m);
        JB2_Memory_Delete(&m);
        return cJB2_Error_Out_Of_Memory;
    }
    h->ulTag = JB2_DOCUMENT_TAG;
    h->pMemory = m;
    h->pMessage = msg;
    // Each step runs only if the one before returned 0, because the file needs the read data and
    // the settings need the file. r ends up holding the first failure.
    if (!(r = JB2_Read_Data_New(&h->pReadData, m, pfnRead, pReadParam, msg)) &&
        !(r = JB2_File_New_Read(&h->pFile, m, h->pReadData, msg)))
        r = JB2_Props_Decompress_New(&h->pProps, m, h->pFile, msg);
    // JB2_Document_End releases whatever was built so far, which relies on members not yet created
    // reading as null. Its own result is dropped so that the caller sees the original error, and
    // *ppHandle stays null.
    if (r) {
        JB2_Document_End(&h);
        return r;
    }
    *ppHandle = h;
    return cJB2_Error_OK;
}

JB2_Error JB2_Document_Set_Page(JB2_Document_Handle* h, uint64_t ulPageIndex)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    return JB2_Props_Decompress_Set_Page_Index(h->pProps, h->pMemory, ulPageIndex);
}

JB2_Error JB2_Document_Get_Property(JB2_Document_Handle* h, uint64_t ulKey, uint64_t* pulValue)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!pulValue) {
        JB2_ERR(h->pMessage, "Null pointer passed to JB2_Document_Get_Property!");
        return cJB2_Error_Invalid_Argument;
    }
    return JB2_Props_Decompress_Get(h->pProps, ulKey, pulValue, h->pMessage);
}

JB2_Error JB2_Document_Set_Property(JB2_Document_Handle* h, uint64_t ulKey, uint64_t ulValue)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    return JB2_Props_Decompress_Set(h->pProps, ulKey, ulValue);
}

JB2_Error JB2_Document_Decompress_Page(JB2_Document_Handle* h, uint64_t ulScaleUp, uint64_t ulScaleDown,
                                       JB2_Callback_Output pfnOutput, void* pOutputParam, uint64_t ulLeft,
                                       uint64_t ulRight, uint64_t ulTop, uint64_t ulBottom)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!pfnOutput) {
        JB2_ERR(h->pMessage, "Invalid output callback passed to JB2_Document_Decompress_Page!");
        return cJB2_Error_Invalid_Argument;
    }
    return JB2_Props_Decompress_Page(h->pProps, h->pMemory, ulScaleUp, ulScaleDown, pfnOutput, pOutputParam, ulLeft,
                                     ulRight, ulTop, ulBottom, h->pMessage);
}

JB2_Error JB2_Document_Export_Document(JB2_Document_Handle* h, JB2_Callback_Write pfnWrite, void* pWriteParam,
                                       uint64_t ulFormat)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!pfnWrite) {
        JB2_ERR(h->pMessage, "Invalid write callback passed to JB2_Document_Export_Document!");
        return cJB2_Error_Invalid_Argument;
    }
    return JB2_File_Export_Document(h->pFile, h->pMemory, pfnWrite, pWriteParam, ulFormat, h->pMessage);
}

JB2_Error JB2_Document_Export_Page(JB2_Document_Handle* h, uint64_t ulPageIndex, JB2_Callback_Write pfnWrite,
                                   void* pWriteParam, uint64_t ulFormat)
{
    if (!_JB2_Valid(h))
        return cJB2_Error_Invalid_Handle;
    if (!pfnWrite) {
        JB2_ERR(h->pMessage, "Invalid write callback passed to JB2_Document_Export_Page!");
        return cJB2_Error_Invalid_Argument;
    }
    return JB2_File_Export_Page(h->pFile, h->pMemory, ulPageIndex, pfnWrite, pWriteParam, ulFormat, h->pMessage);
}

JB2_Error JB2_Document_Insert_Page(JB2_Document_Handle* h, uint64_t ulDestinationIndex, JB2_Document_Handle* pSource,
                                   uint64_t ulSourcePageIndex)
{
    if (!_JB2_Valid(h) || !_JB2_Valid(pSource))
        return cJB2_Error_Invalid_Handle;
    // The page comes from the source document's file, while memory and messages are those of the
    // destination.
    JB2_Error r = JB2_File_Insert_Page(h->pFile, h->pMemory, ulDestinationIndex, pSource->pFile, ulSourcePageIndex,
                                       h->pMessage);
    // The settings hold a current page index, which has to follow the pages that an insertion
    // moves. This runs only once the page is really in the file.
    if (!r)
        r = JB2_Props_Decompress_Adjust_Page_Index_After_Insert(h->pProps, ulDestinationIndex);
    if (r)
        JB2_ERR(h->pMessage, "Failure inserting page into document!");
    return r;
}

} // extern "C"

// Builds a handle around an open file for code inside the library. The new handle takes its own
// references, so the caller keeps the ones it holds and still has to release them.
JB2_Error JB2_Document_Create(JB2_Document_Handle** ppDocument, JB2_Memory* pMemory, JB2_File* pFile,
                              JB2_Message* pMessage)
{
    if (!ppDocument || !pFile || !pMemory)
        return cJB2_Error_Invalid_Argument;
    *ppDocument = nullptr;
    auto* h = static_cast<JB2_Document_Handle*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Document_Handle)));
    if (!h) {
        JB2_ERR(pMessage, "Unable to allocate document handle!");
        return cJB2_Error_Out_Of_Memory;
    }
    h->ulTag = JB2_DOCUMENT_TAG;
    // The references taken on the memory manager, message object and file are given back by the
    // matching delete calls in JB2_Document_End.
    JB2_Memory_Add_Ref(pMemory);
    h->pMemory = pMemory;
    if (pMessage) {
        JB2_Message_Add_Ref(pMessage);
        h->pMessage = pMessage;
    }
    JB2_File_Add_Ref(pFile);
    h->pFile = pFile;
    JB2_Error const r = JB2_Props_Decompress_New(&h->pProps, pMemory, pFile, pMessage);
    // By now the handle owns its references, so the ordinary teardown returns them; pReadData was
    // not set and must read as null here.
    if (r) {
        JB2_Document_End(&h);
        return r;
    }
    *ppDocument = h;
    return cJB2_Error_OK;
}
