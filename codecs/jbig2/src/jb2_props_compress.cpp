// Compression properties: the page size, resolution and coding choices of one compression
// handle, and the driver that takes the page rows and turns them into a JBIG2 page in memory.
#include "jb2_encoder.h"

// Keeps the settings of one JBIG2 page under compression and drives the encoding row by row.
// Settings stay open until the first row, which checks them together and then makes the stripe
// encoder and the in-memory file. From then on a set pStripeEncoder is the mark that compression
// has started. Rows gather in the stripe encoder, and once it has enough of them the stripe passes
// through preprocessing, text, halftone and clean-up stages. The row that completes the page also
// closes the file, after which a document handle can be made from it.
#define JB2_PAGE_FLAGS_LOSSLESS 0x51
#define JB2_PAGE_FLAGS_LOSSY 0x50

// The defaults are lossless arithmetic coding with symbol matching on. Width, height, resolutions
// and the two object pointers are not assigned here but are tested against zero later, so the
// allocation has to return zeroed memory. The result is stored before the null test, so the
// caller's pointer is null when memory runs out.
JB2_Error JB2_Props_Compress_New(JB2_Props_Compress** ppProps, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!ppProps)
        return cJB2_Error_Internal;
    auto* p = static_cast<JB2_Props_Compress*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Props_Compress)));
    *ppProps = p;
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate compression properties object!");
        return cJB2_Error_Out_Of_Memory;
    }
    p->ucPageFlags = JB2_PAGE_FLAGS_LOSSLESS;
    p->ulCoder = cJB2_Coder_Arithmetic;
    p->ulGenericTemplate = 0;
    p->ulMatchingMode = 1;
    p->ulTextTemplate = 0;
    p->ulMatchingQuality = 5;
    p->ulEncodingMode = 0;
    return cJB2_Error_OK;
}

// A failure while deleting the encoder or the file does not stop the later steps; the first error
// met is the one returned. The handle is freed last because the other two pointers live inside it.
JB2_Error JB2_Props_Compress_Delete(JB2_Props_Compress** ppProps, JB2_Memory* pMemory)
{
    if (!ppProps || !*ppProps)
        return cJB2_Error_Internal;
    JB2_Props_Compress* p = *ppProps;
    JB2_Error r = cJB2_Error_OK;
    if (p->pStripeEncoder)
        r = JB2_Stripe_Encoder_Delete(&p->pStripeEncoder, pMemory);
    if (p->pFile) {
        JB2_Error const e = JB2_File_Delete(&p->pFile, pMemory);
        if (!r)
            r = e;
    }
    JB2_Error const e = JB2_Memory_Free(pMemory, ppProps);
    return r ? r : e;
}

// Values are range-checked one by one here, while rules that join two settings wait for the first
// row, so properties may be set in any order. A refused value leaves the old one in place.
JB2_Error JB2_Props_Compress_Set(JB2_Props_Compress* p, JB2_ULong ulKey, JB2_ULong ulValue, JB2_Message* pMessage)
{
    if (!p)
        return cJB2_Error_Internal;
    // The encoder has already taken the width, height and quality, and the coder, templates and
    // matching mode are read again for later stripes. A change now would make the stripes of one
    // page disagree.
    if (p->pStripeEncoder) {
        JB2_ERR(pMessage, "Compression has started and properties cannot now be altered!");
        return cJB2_Error_Compression_Started;
    }
    auto refuse = [&](const char* text) {
        JB2_ERR(pMessage, "%s", text);
        return cJB2_Error_Invalid_Property_Value;
    };
    switch (ulKey) {
    case cJB2_Prop_Width:
        if (!ulValue)
            return refuse("Width must be larger than 0!");
        p->ulWidth = ulValue;
        break;
    case cJB2_Prop_Height:
        if (!ulValue)
            return refuse("Height must be larger than 0!");
        p->ulHeight = ulValue;
        break;
    case cJB2_Prop_X_Resolution:
        if (!ulValue)
            return refuse("X Resolution must be larger than 0!");
        p->ulXResolution = ulValue;
        break;
    case cJB2_Prop_Y_Resolution:
        if (!ulValue)
            return refuse("Y Resolution must be larger than 0!");
        p->ulYResolution = ulValue;
        break;
    case cJB2_Prop_Coder:
        if (ulValue != cJB2_Coder_MMR && ulValue != cJB2_Coder_Arithmetic)
            return refuse("Only MMR and Arithmetic bitmap coders supported!");
        p->ulCoder = ulValue;
        break;
    case cJB2_Prop_Generic_Template:
        if (ulValue > 3)
            return refuse("Generic template must be less than 4!");
        p->ulGenericTemplate = ulValue;
        break;
    case cJB2_Prop_Text_Template:
        if (ulValue > 3)
            return refuse("Text template must be less than 4!");
        p->ulTextTemplate = ulValue;
        break;
    case cJB2_Prop_Symbol_Matching:
        if (ulValue > 2)
            return refuse("Invalid symbol matching mode!");
        p->ulMatchingMode = ulValue;
        break;
    case cJB2_Prop_Matching_Quality:
        if (ulValue > 10)
            return refuse("Symbol matching quality must be less than or equal to 10!");
        p->ulMatchingQuality = ulValue;
        break;
    // The page flags follow this setting and must change with it, since the first row is refused
    // when the two differ.
    case cJB2_Prop_Encoding_Mode:
        if (ulValue > 1)
            return refuse("Encoding mode must be set to 0 or 1!");
        p->ulEncodingMode = ulValue;
        // bit 0 of the page flags says the page is eventually lossless
        p->ucPageFlags = ulValue ? JB2_PAGE_FLAGS_LOSSY : JB2_PAGE_FLAGS_LOSSLESS;
        break;
    default:
        JB2_ERR(pMessage, "Invalid property key (%ld)!", static_cast<long>(ulKey));
        return cJB2_Error_Invalid_Property_Key;
    }
    return cJB2_Error_OK;
}

// Reading is allowed before and after compression has started, unlike setting. On an unknown key
// the output value is left untouched.
JB2_Error JB2_Props_Compress_Get(const JB2_Props_Compress* p, JB2_ULong ulKey, JB2_ULong* pulValue,
                                 JB2_Message* pMessage)
{
    if (!p || !pulValue)
        return cJB2_Error_Internal;
    switch (ulKey) {
    case cJB2_Prop_Width: *pulValue = p->ulWidth; break;
    case cJB2_Prop_Height: *pulValue = p->ulHeight; break;
    case cJB2_Prop_X_Resolution: *pulValue = p->ulXResolution; break;
    case cJB2_Prop_Y_Resolution: *pulValue = p->ulYResolution; break;
    case cJB2_Prop_Coder: *pulValue = p->ulCoder; break;
    case cJB2_Prop_Generic_Template: *pulValue = p->ulGenericTemplate; break;
    case cJB2_Prop_Text_Template: *pulValue = p->ulTextTemplate; break;
    case cJB2_Prop_Symbol_Matching: *pulValue = p->ulMatchingMode; break;
    case cJB2_Prop_Matching_Quality: *pulValue = p->ulMatchingQuality; break;
    case cJB2_Prop_Encoding_Mode: *pulValue = p->ulEncodingMode; break;
    default:
        JB2_ERR(pMessage, "Invalid property key (%ld)!", static_cast<long>(ulKey));
        return cJB2_Error_Invalid_Property_Key;
    }
    return cJB2_Error_OK;
}

// The first row: the settings are checked and closed, the stripe encoder and the file with its
// page information segment are made.
static JB2_Error _JB2_Props_Compress_Start(JB2_Props_Compress* p, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    // Setting a zero is refused earlier, so a zero here means that the caller did not set the
    // width at all.
    if (!p->ulWidth) {
        JB2_ERR(pMessage, "Width must be larger than 0!");
        return cJB2_Error_Invalid_Property_Value;
    }
    if (!p->ulHeight) {
        JB2_ERR(pMessage, "Height must be larger than 0!");
        return cJB2_Error_Invalid_Property_Value;
    }
    // A missing resolution does not stop compression: the zero is written to the page information
    // as it is.
    if (!p->ulXResolution)
        JB2_WARN(pMessage, "X Resolution is set to 0 dpm!");
    if (!p->ulYResolution)
        JB2_WARN(pMessage, "Y Resolution is set to 0 dpm!");
    // Encoding mode 1 with matching mode 0 is refused here. Each value is valid alone, so the
    // setter cannot catch the pair.
    if (p->ulEncodingMode && !p->ulMatchingMode) {
        JB2_ERR(pMessage, "Lossy encoding is only possible with symbol matching!");
        return cJB2_Error_Invalid_Property_Value;
    }
    if (p->ucPageFlags != (p->ulEncodingMode ? JB2_PAGE_FLAGS_LOSSY : JB2_PAGE_FLAGS_LOSSLESS))
        return cJB2_Error_Internal;
    // The argument is the encoding mode turned round: mode 0 (lossless) passes 1 and mode 1
    // (lossy) passes 0. Once this pointer is set, the properties are closed to changes.
    JB2_Error r = JB2_Stripe_Encoder_New(&p->pStripeEncoder, pMemory, p->ulWidth, p->ulHeight,
                                         p->ulEncodingMode ? 0 : 1, p->ulMatchingQuality, pMessage);
    if (r)
        return r;
    if ((r = JB2_File_New_Create(&p->pFile, pMemory, pMessage)) != 0)
        return r;
    if ((r = JB2_File_Set_File_Format(p->pFile, cJB2_File_Format_Sequential)) != 0)
        return r;
    if (JB2_File_Get_Number_Of_Segments(p->pFile) != 0)
        return cJB2_Error_Internal;
    JB2_Segment* info;
    // The page information is segment number 0 and must come first in the file, which is why the
    // file was checked to be empty just before.
    if ((r = JB2_Segment_New_Create(&info, pMemory, 0, 48, pMessage)) != 0)
        return r;
    // The setters run as a chain in which the first error skips the rest, so one clean-up below
    // serves them all.
    r = JB2_Segment_Page_Info_Set_Width(info, p->ulWidth);
    if (!r)
        r = JB2_Segment_Page_Info_Set_Height(info, p->ulHeight);
    if (!r)
        r = JB2_Segment_Page_Info_Set_X_Resolution(info, p->ulXResolution);
    if (!r)
        r = JB2_Segment_Page_Info_Set_Y_Resolution(info, p->ulYResolution);
    if (!r)
        r = JB2_Segment_Page_Info_Set_Flags(info, p->ucPageFlags);
    if (!r)
        r = JB2_Segment_Page_Info_Set_Striping(info, 0);
    // Page numbers in segments count from 1. The decompression side looks for its page index plus
    // 1, so page index 0 finds this segment.
    if (!r)
        r = JB2_Segment_Set_Page_Association(info, 1);
    if (!r)
        r = JB2_File_Add_Segment(p->pFile, pMemory, info, pMessage);
    // Until it has been added, the segment belongs to this function and must be deleted here on
    // failure.
    if (r) {
        JB2_Segment_Delete(&info);
        return r;
    }
    // The file now holds the segment, so an error from this point on returns without deleting it.
    if ((r = JB2_Segment_Page_Info_Check(info, pMessage)) != 0)
        return r;
    if (JB2_File_Get_Number_Of_Segments(p->pFile) != 1 || JB2_File_Get_Number_Of_Pages(p->pFile) != 1)
        return cJB2_Error_Internal;
    return cJB2_Error_OK;
}

// Takes one row of the page, top row first. The first call also starts compression, so errors in
// the settings can surface here and not in the setter.
JB2_Error JB2_Props_Compress_Process_Line(JB2_Props_Compress* p, JB2_Memory* pMemory, const unsigned char* pucRow,
                                          JB2_Message* pMessage)
{
    if (!p || !pucRow)
        return cJB2_Error_Internal;
    JB2_Error r;
    if (!p->pStripeEncoder && (r = _JB2_Props_Compress_Start(p, pMemory, pMessage)) != 0)
        return r;
    // A start that failed between making the encoder and making the file leaves the encoder set. A
    // further row then skips the start and is stopped here.
    if (!p->pFile)
        return cJB2_Error_Internal;
    if ((r = JB2_Stripe_Encoder_Add_Line(p->pStripeEncoder, pucRow)) != 0) {
        JB2_ERR(pMessage, "Error compressing line!");
        return r;
    }
    JB2_Stripe_Encoder* e = p->pStripeEncoder;
    // Until the stripe has enough rows, the call has merely stored one. The stages below run in a
    // fixed order, and each is skipped once an earlier one has left the stripe fully encoded.
    if (JB2_Stripe_Encoder_Has_Enough_Lines(e)) {
        if (!JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e) && (r = JB2_Stripe_Preprocessing(e)) != 0)
            return r;
        // With matching mode 0 the text stage is left out, and what it would have coded is left to
        // the later stages.
        if (p->ulMatchingMode && !JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e) &&
            (r = JB2_Stripe_Text(e, pMemory, p->pFile, p->ulMatchingMode, p->ulTextTemplate, pMessage)) != 0)
            return r;
        if (!JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e) && (r = JB2_Stripe_Half_Tone(e)) != 0)
            return r;
        // Clean-up comes last and takes what the earlier stages left over. It is the one stage
        // here that uses the chosen coder and generic template.
        if (!JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e) &&
            (r = JB2_Stripe_Clean_Up(e, pMemory, p->pFile, p->ulCoder, p->ulGenericTemplate, pMessage)) != 0)
            return r;
    }
    // This must follow the stage block, so that the segments of the last stripe stand before the
    // end-of-page segment, and that one before the end-of-file segment.
    if (JB2_Stripe_Encoder_Last_Line(e)) {
        if ((r = JB2_File_Add_End_Of_Page_Segment(p->pFile, pMemory, pMessage)) != 0)
            return r;
        if ((r = JB2_File_Add_End_Of_File_Segment(p->pFile, pMemory, pMessage)) != 0)
            return r;
    }
    return cJB2_Error_OK;
}

// The output is set to null before the other checks, so a call refused by them leaves no stale
// handle with the caller.
JB2_Error JB2_Props_Compress_Create_Document(JB2_Props_Compress* p, JB2_Memory* pMemory,
                                             JB2_Document_Handle** ppDocument, JB2_Message* pMessage)
{
    if (!ppDocument)
        return cJB2_Error_Internal;
    *ppDocument = nullptr;
    if (!p)
        return cJB2_Error_Internal;
    // The end segments are added while the last row is processed, so before that row the file is
    // incomplete. A handle that has received no row is refused in the same way.
    if (!p->pStripeEncoder || !JB2_Stripe_Encoder_Last_Line(p->pStripeEncoder)) {
        JB2_ERR(pMessage, "Unable to create document handle : Compression has not yet finished!");
        return cJB2_Error_Compression_Not_Finished;
    }
    if (!p->pFile)
        return cJB2_Error_Internal;
    return JB2_Document_Create(ppDocument, pMemory, p->pFile, pMessage);
}
