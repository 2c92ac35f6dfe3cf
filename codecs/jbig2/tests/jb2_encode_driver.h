// Drives the stripe encoder over one page the way the compression properties will: a page
// information segment, the rows, the four stripe steps, end of page and end of file, and the
// export as a JBIG2 file. Shared by the tests, the fuzz target and the benchmark.
#pragma once

#include "jb2_encoder.h"

#include <cstdint>
#include <string>

namespace jb2enc {

// One page of packed rows passes through a stripe encoder into a new JB2_File, which is then
// exported into a string through AppendWrite. The order is fixed: page information, all rows, the
// stripe steps, the closing segments, the export. A running error code carries control, so after a
// failure the later steps are passed over while the release at the end still takes place. The
// second EncodePage only puts memory and message objects around the first.
struct Settings {
    uint64_t mode = 1;          // symbol matching: 0 none, 1 classification, 2 greedy
    uint64_t lossless = 1;      // 1 lossless, 0 lossy
    uint64_t quality = 5;       // 0 to 10
    uint64_t coder = 20;        // 10 MMR, 20 arithmetic
    uint64_t genericTemplate = 0;
    uint64_t textTemplate = 0;
    uint64_t xResolution = 300;
    uint64_t yResolution = 300;
};

// The last three count single segment types, while segments counts them all, page information and
// closing segments included.
struct Stats {
    uint64_t segments = 0;
    uint64_t textRegions = 0;
    uint64_t genericRegions = 0;
    uint64_t symbolDictionaries = 0;
};

// The export's write callback: p is the string, off the position in the file. The string grows as
// needed, bytes already there are overwritten, and returning n reports a complete write.
inline uint64_t AppendWrite(const unsigned char* d, uint64_t off, uint64_t n, void* p)
{
    auto* s = static_cast<std::string*>(p);
    if (s->size() < off + n)
        s->resize(off + n);
    for (uint64_t i = 0; i < n; ++i)
        (*s)[off + i] = static_cast<char>(d[i]);
    return n;
}

// Encodes a page of packed rows ((width + 7) / 8 bytes each) into a JBIG2 file in *pOut.
inline JB2_Error EncodePage(JB2_Memory* pMemory, JB2_Message* pMessage, uint64_t ulWidth, uint64_t ulHeight,
                            const unsigned char* pucRows, Settings const& s, std::string* pOut, Stats* pStats = nullptr)
{
    if (!pOut || !pucRows)
        return cJB2_Error_Internal;
    pOut->clear();
    // Lossy coding without symbol matching is refused before anything has been created, so there
    // is nothing to release.
    if (!s.lossless && s.mode == 0)
        return cJB2_Error_Invalid_Property_Value;
    JB2_File* f = nullptr;
    JB2_Stripe_Encoder* e = nullptr;
    JB2_Error r = JB2_File_New_Create(&f, pMemory, pMessage);
    if (!r)
        r = JB2_File_Set_File_Format(f, cJB2_File_Format_Sequential);
    if (!r)
        r = JB2_Stripe_Encoder_New(&e, pMemory, ulWidth, ulHeight, s.lossless, s.quality, pMessage);
    JB2_Segment* info = nullptr;
    if (!r)
        r = JB2_Segment_New_Create(&info, pMemory, 0, 48, pMessage);
    if (!r) {
        r = JB2_Segment_Set_Page_Association(info, 1);
        if (!r)
            r = JB2_Segment_Page_Info_Set_Width(info, ulWidth);
        if (!r)
            r = JB2_Segment_Page_Info_Set_Height(info, ulHeight);
        if (!r)
            r = JB2_Segment_Page_Info_Set_X_Resolution(info, s.xResolution);
        if (!r)
            r = JB2_Segment_Page_Info_Set_Y_Resolution(info, s.yResolution);
        // The lowest bit of the flags follows the lossless setting; the others are the same in
        // both cases.
        if (!r)
            r = JB2_Segment_Page_Info_Set_Flags(info, s.lossless ? 0x51 : 0x50);
        if (!r)
            r = JB2_Segment_Page_Info_Set_Striping(info, 0);
        if (!r)
            r = JB2_File_Add_Segment(f, pMemory, info, pMessage);
        // Until the file has accepted the segment it belongs to this function, so a failed setter
        // or a failed add must delete it here.
        if (r)
            JB2_Segment_Delete(&info);
        // This check comes after the delete on purpose: by now the file owns the segment, and a
        // failure is cleaned up with the file.
        if (!r)
            r = JB2_Segment_Page_Info_Check(info, pMessage);
    }
    uint64_t const rowBytes = (ulWidth + 7) / 8;
    for (uint64_t y = 0; !r && y < ulHeight; ++y)
        r = JB2_Stripe_Encoder_Add_Line(e, pucRows + y * rowBytes);
    if (!r && !JB2_Stripe_Encoder_Has_Enough_Lines(e))
        r = cJB2_Error_Internal;
    // A step may finish the stripe early, so the encoder is asked again before each one.
    if (!r && !JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e))
        r = JB2_Stripe_Preprocessing(e);
    // Mode 0 skips symbol matching and leaves the page to the later steps.
    if (!r && s.mode != 0 && !JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e))
        r = JB2_Stripe_Text(e, pMemory, f, s.mode, s.textTemplate, pMessage);
    if (!r && !JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e))
        r = JB2_Stripe_Half_Tone(e);
    if (!r && !JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(e))
        r = JB2_Stripe_Clean_Up(e, pMemory, f, s.coder, s.genericTemplate, pMessage);
    if (!r)
        r = JB2_File_Add_End_Of_Page_Segment(f, pMemory, pMessage);
    if (!r)
        r = JB2_File_Add_End_Of_File_Segment(f, pMemory, pMessage);
    if (!r)
        r = JB2_File_Export_Document(f, pMemory, AppendWrite, pOut, 10, pMessage);
    // On failure the caller's Stats stay untouched.
    if (!r && pStats) {
        *pStats = Stats();
        pStats->segments = JB2_File_Get_Number_Of_Segments(f);
        for (uint64_t i = 0; i < pStats->segments; ++i) {
            JB2_Segment* seg = nullptr;
            if (JB2_File_Get_Segment(f, i, &seg) || !seg)
                continue;
            uint64_t const t = JB2_Segment_Get_Type(seg);
            // Each comparison adds 0 or 1: type 6 is a text region, 38 a generic region, 0 a
            // symbol dictionary.
            pStats->textRegions += t == 6;
            pStats->genericRegions += t == 38;
            pStats->symbolDictionaries += t == 0;
        }
    }
    // Either object may be missing if its creation failed or was never reached.
    if (e)
        JB2_Stripe_Encoder_Delete(&e, pMemory);
    if (f)
        JB2_File_Delete(&f, pMemory);
    return r;
}

// The same with memory and message objects of its own over the given callbacks.
inline JB2_Error EncodePage(JB2_Callback_Alloc pfnAlloc, void* pAllocParam, JB2_Callback_Free pfnFree,
                            void* pFreeParam, JB2_Callback_Message pfnMessage, void* pMessageParam, uint64_t ulWidth,
                            uint64_t ulHeight, const unsigned char* pucRows, Settings const& s, std::string* pOut,
                            Stats* pStats = nullptr)
{
    JB2_Memory* m = nullptr;
    JB2_Error r = JB2_Memory_New(&m, pfnAlloc, pAllocParam, pfnFree, pFreeParam);
    if (r)
        return r;
    JB2_Message* msg = nullptr;
    r = JB2_Message_New(&msg, m, pfnMessage, pMessageParam);
    if (!r) {
        r = EncodePage(m, msg, ulWidth, ulHeight, pucRows, s, pOut, pStats);
        JB2_Message_Delete(&msg, m);
    }
    // The message object was made from this memory, so the memory goes last, also when creating
    // the message failed.
    JB2_Memory_Delete(&m);
    return r;
}

} // namespace jb2enc
