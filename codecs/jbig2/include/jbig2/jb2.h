/* The system's own JBIG2 codec: a flat C interface over opaque handles.
 *
 * The caller supplies memory, input, output and message callbacks, each with a parameter
 * of its own; every function answers 0 on success or one of the negative codes below.
 * Rows are packed 1 bit per pixel, most significant bit first, 1 = black. */
#ifndef JBIG2_JB2_H
#define JBIG2_JB2_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int64_t JB2_Error;

typedef void* (*JB2_Callback_Alloc)(uint64_t ulSize, void* pAllocParam);
typedef JB2_Error (*JB2_Callback_Free)(void* pBlock, void* pFreeParam);
/* Reads at an absolute offset of the input; fewer bytes than asked mean end or failure. */
typedef uint64_t (*JB2_Callback_Read)(unsigned char* pucBuffer, uint64_t ulOffset, uint64_t ulSize,
                                      void* pReadParam);
/* Writes at an absolute offset of the output; answers the bytes written. */
typedef uint64_t (*JB2_Callback_Write)(const unsigned char* pucData, uint64_t ulOffset, uint64_t ulSize,
                                       void* pWriteParam);
typedef void (*JB2_Callback_Message)(const char* pcText, uint64_t ulLevel, void* pMessageParam);
/* One delivered row; any result other than 0 stops decompression and becomes its result. */
typedef JB2_Error (*JB2_Callback_Output)(const unsigned char* pucRow, uint64_t ulRow, uint64_t ulWidth,
                                         uint64_t ulOne, void* pOutputParam);

/* Message levels. */
#define cJB2_Message_Error 91
#define cJB2_Message_Warning 11
#define cJB2_Message_Information 1

/* Result codes. */
#define cJB2_Error_OK 0
#define cJB2_Error_Invalid_Handle (-1)
#define cJB2_Error_No_Alloc_Callback (-2)
#define cJB2_Error_No_Free_Callback (-3)
#define cJB2_Error_No_Read_Callback (-4)
#define cJB2_Error_Out_Of_Memory (-5)
#define cJB2_Error_Free (-6)
#define cJB2_Error_Invalid_Argument (-7)
#define cJB2_Error_Invalid_Property_Key (-8)
#define cJB2_Error_Invalid_Property_Value (-11)
#define cJB2_Error_Write (-12)
#define cJB2_Error_Read (-13)
#define cJB2_Error_Invalid_Header (-14)
#define cJB2_Error_Invalid_Page_Index (-16)
#define cJB2_Error_Read_Only (-17)
#define cJB2_Error_Invalid_Export_Format (-18)
#define cJB2_Error_Invalid_Data (-19)
#define cJB2_Error_Compression_Started (-20)
#define cJB2_Error_Compression_Not_Finished (-21)
#define cJB2_Error_Unsupported (-22)
#define cJB2_Error_Huffman_Table (-24)
#define cJB2_Error_Internal (-500)

/* Property keys. */
#define cJB2_Prop_Number_Of_Pages 10
#define cJB2_Prop_Width 11
#define cJB2_Prop_Height 12
#define cJB2_Prop_X_Resolution 13
#define cJB2_Prop_Y_Resolution 14
#define cJB2_Prop_Coder 30
#define cJB2_Prop_Generic_Template 40
#define cJB2_Prop_Text_Template 41
#define cJB2_Prop_Symbol_Matching 50
#define cJB2_Prop_Matching_Quality 51
#define cJB2_Prop_Encoding_Mode 60
#define cJB2_Prop_All_Regions_Supported 70
#define cJB2_Prop_Low_IAID_Context_Base 80
/* Decompression, get: rows from the page top to the lowest region bottom; the rows below
   hold the default pixel. */
#define cJB2_Prop_Region_Rows 90

/* Bitmap coders (key 30). */
#define cJB2_Coder_MMR 10
#define cJB2_Coder_Arithmetic 20

/* Export formats. */
#define cJB2_Export_Format_JBIG2 10
#define cJB2_Export_Format_PDF 20
#define cJB2_Export_Format_Stream_For_PDF 100

typedef struct JB2_Compress_Handle JB2_Compress_Handle;
typedef struct JB2_Document_Handle JB2_Document_Handle;

/* Compression of one page: start, set properties, one call per row (top row first, exactly
 * the page height), end. Ending with a document pointer hands the page over as a document,
 * which outlives the compression handle. The message callback is optional. */
JB2_Error JB2_Compress_Start(JB2_Compress_Handle** ppHandle, JB2_Callback_Alloc pfnAlloc, void* pAllocParam,
                             JB2_Callback_Free pfnFree, void* pFreeParam, JB2_Callback_Message pfnMessage,
                             void* pMessageParam);
JB2_Error JB2_Compress_Set_Property(JB2_Compress_Handle* pHandle, uint64_t ulKey, uint64_t ulValue);
JB2_Error JB2_Compress_Get_Property(JB2_Compress_Handle* pHandle, uint64_t ulKey, uint64_t* pulValue);
JB2_Error JB2_Compress_Line(JB2_Compress_Handle* pHandle, const unsigned char* pucRow);
JB2_Error JB2_Compress_End(JB2_Compress_Handle** ppHandle, JB2_Document_Handle** ppDocument);

/* Reads the file organisation and every segment header; segment data is read on demand,
 * so the read callback must stay usable until the document ends. */
JB2_Error JB2_Document_Start(JB2_Document_Handle** ppHandle, JB2_Callback_Alloc pfnAlloc, void* pAllocParam,
                             JB2_Callback_Free pfnFree, void* pFreeParam, JB2_Callback_Read pfnRead,
                             void* pReadParam, JB2_Callback_Message pfnMessage, void* pMessageParam);
JB2_Error JB2_Document_Set_Page(JB2_Document_Handle* pHandle, uint64_t ulPageIndex);
JB2_Error JB2_Document_Get_Property(JB2_Document_Handle* pHandle, uint64_t ulKey, uint64_t* pulValue);
JB2_Error JB2_Document_Set_Property(JB2_Document_Handle* pHandle, uint64_t ulKey, uint64_t ulValue);
/* Decodes the current page and delivers the rows of [left, right) x [top, bottom); all four
 * 0 deliver the whole page. */
JB2_Error JB2_Document_Decompress_Page(JB2_Document_Handle* pHandle, uint64_t ulScaleUp, uint64_t ulScaleDown,
                                       JB2_Callback_Output pfnOutput, void* pOutputParam, uint64_t ulLeft,
                                       uint64_t ulRight, uint64_t ulTop, uint64_t ulBottom);
JB2_Error JB2_Document_Export_Document(JB2_Document_Handle* pHandle, JB2_Callback_Write pfnWrite, void* pWriteParam,
                                       uint64_t ulFormat);
JB2_Error JB2_Document_Export_Page(JB2_Document_Handle* pHandle, uint64_t ulPageIndex, JB2_Callback_Write pfnWrite,
                                   void* pWriteParam, uint64_t ulFormat);
/* Inserts a page of the source before the destination index (the page count appends). */
JB2_Error JB2_Document_Insert_Page(JB2_Document_Handle* pHandle, uint64_t ulDestinationIndex,
                                   JB2_Document_Handle* pSource, uint64_t ulSourcePageIndex);
JB2_Error JB2_Document_End(JB2_Document_Handle** ppHandle);

#ifdef __cplusplus
}
#endif

#endif
