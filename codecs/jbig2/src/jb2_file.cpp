// JBIG2 files: reading files (sequential, random-access) and embedded streams into segments,
// writing them, exporting pages with everything they depend on, and inserting pages.
#include "jb2_internal.h"

#include <cstring>

// Everything here works on a JB2_File, which holds a segment array, a page count and a file
// format. Reading parses segment headers in file order, settles where the data of each one lies,
// and then reconciles the page count of the header with the pages the segments name. Exporting or
// inserting a page first builds a temporary one-page file from copies of the page's segments and
// whatever they refer to; export writes that file out, insertion renumbers its segments and
// appends them to the target. Callers pass page indexes counted from 0, while segments carry page
// associations counted from 1, with 0 for segments that belong to no single page.
static const unsigned char _pucJB2_ID_String[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};

// Returns a file with one reference, owned by the caller, and an empty segment array. *ppFile
// stays null until everything has been allocated, so after a failure there is nothing to delete.
JB2_Error JB2_File_New_Create(JB2_File** ppFile, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!ppFile)
        return cJB2_Error_Internal;
    *ppFile = nullptr;
    auto* f = static_cast<JB2_File*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_File)));
    if (!f) {
        JB2_ERR(pMessage, "Unable to allocate file object!");
        return cJB2_Error_Out_Of_Memory;
    }
    f->eFileFormat = cJB2_File_Format_Unknown;
    f->ulReferenceCount = 1;
    f->pMemory = pMemory;
    JB2_Error const r = JB2_Segment_Array_New(&f->pSegmentArray, pMemory, pMessage);
    if (r) {
        JB2_Memory_Free(pMemory, &f);
        return r;
    }
    *ppFile = f;
    return cJB2_Error_OK;
}

// A reference added here has to be given back through JB2_File_Delete, which frees the file when
// the count reaches 0. The count is a plain increment without locking.
JB2_Error JB2_File_Add_Ref(JB2_File* f)
{
    if (!f)
        return cJB2_Error_Internal;
    ++f->ulReferenceCount;
    return cJB2_Error_OK;
}

// Drops one reference. The caller's pointer is cleared even when other references keep the file
// alive, so it can't be used again after this call. With a count of 2 the first call just lowers
// it to 1; the second one frees the segments and the file.
JB2_Error JB2_File_Delete(JB2_File** ppFile, JB2_Memory* pMemory)
{
    if (!ppFile || !*ppFile)
        return cJB2_Error_Internal;
    JB2_File* f = *ppFile;
    *ppFile = nullptr;
    if (--f->ulReferenceCount > 0)
        return cJB2_Error_OK;
    // The segment array goes first, because it is reachable only through the file object that is
    // freed next.
    if (f->pSegmentArray)
        JB2_Segment_Array_Delete(&f->pSegmentArray, pMemory);
    return JB2_Memory_Free(pMemory, &f);
}

// Accepts the values 0 and 1; a larger one returns an error and leaves the format as it was.
JB2_Error JB2_File_Set_File_Format(JB2_File* f, JB2_ULong ulFormat)
{
    if (!f || ulFormat > 1)
        return cJB2_Error_Internal;
    f->eFileFormat = static_cast<uint32_t>(ulFormat);
    return cJB2_Error_OK;
}

// The accessors from here on forward to the segment array. Those that return a number give 0 for a
// null file, so that result doesn't tell a missing file from an empty one; those that return an
// error code report an internal error instead.
JB2_ULong JB2_File_Get_Number_Of_Pages(const JB2_File* f) { return f ? f->ulNumberOfPages : 0; }
JB2_ULong JB2_File_Get_Number_Of_Segments(const JB2_File* f) { return f ? JB2_Segment_Array_Get_Number(f->pSegmentArray) : 0; }
JB2_Error JB2_File_Get_Segment(const JB2_File* f, JB2_ULong i, JB2_Segment** pp)
{
    return f ? JB2_Segment_Array_Get(f->pSegmentArray, i, pp) : cJB2_Error_Internal;
}
JB2_Error JB2_File_Get_Segment_Using_Number(const JB2_File* f, JB2_ULong n, JB2_Segment** pp, JB2_Message* m)
{
    return f ? JB2_Segment_Array_Get_Using_Number(f->pSegmentArray, n, pp, m) : cJB2_Error_Internal;
}
JB2_Error JB2_File_Find_Segment(const JB2_File* f, JB2_ULong t, JB2_ULong p, JB2_Segment** pp, JB2_Message* m)
{
    return f ? JB2_Segment_Array_Find(f->pSegmentArray, t, p, pp, m) : cJB2_Error_Internal;
}
JB2_ULong JB2_File_Get_Maximum_Page_Association(const JB2_File* f)
{
    return f ? JB2_Segment_Array_Get_Maximum_Page_Association(f->pSegmentArray) : 0;
}
JB2_Error JB2_File_Check_All_Regions_Supported(const JB2_File* f, JB2_ULong* r, JB2_Message* m)
{
    return f ? JB2_Segment_Array_Check_All_Regions_Supported(f->pSegmentArray, r, m) : cJB2_Error_Internal;
}
JB2_ULong JB2_File_Contains_Global_Segments(const JB2_File* f)
{
    return f ? JB2_Segment_Array_Contains_Global_Segments(f->pSegmentArray) : 0;
}

// On success the reference of the caller passes to the file; on failure the segment still belongs
// to the caller. The page association must be set before this call, since it is read here to raise
// the page count: adding a segment of page 4 to a file of 2 pages makes it 4 pages.
JB2_Error JB2_File_Add_Segment(JB2_File* f, JB2_Memory* pMemory, JB2_Segment* s, JB2_Message* pMessage)
{
    if (!f || !s)
        return cJB2_Error_Internal;
    JB2_Error const r = JB2_Segment_Array_Add(f->pSegmentArray, pMemory, s, pMessage);
    if (r)
        return r;
    if (s->ulPageAssociation > f->ulNumberOfPages)
        f->ulNumberOfPages = s->ulPageAssociation;
    // the file holds the segment now; the caller's pointer stays usable while the file lives
    JB2_Segment* p = s;
    // Deletes through a local copy of the pointer, so that s itself is not cleared and callers can
    // go on using the segment as a borrowed one.
    JB2_Segment_Delete(&p);
    return cJB2_Error_OK;
}

// ---- Page properties -------------------------------------------------------------------------

static JB2_Error _JB2_File_Page_Info(JB2_File* f, JB2_ULong ulPage, JB2_Segment** pp, JB2_Message* pMessage)
{
    // Finds the page information segment, type 48, of a page. The index counts from 0 and the
    // association from 1, so index 0 looks for association 1. The page count can exceed the pages
    // that really have such a segment, which is why a search that succeeds without a result is
    // turned into an error below.
    if (!f || !pp || ulPage >= f->ulNumberOfPages)
        return cJB2_Error_Internal;
    JB2_Error const r = JB2_File_Find_Segment(f, 48, ulPage + 1, pp, pMessage);
    if (r)
        return r;
    return *pp ? cJB2_Error_OK : cJB2_Error_Internal;
}

// Generates getters that look up the page information segment and read one field from it. An error
// from the lookup is returned before the field getter runs, so *v is not written in that case.
#define JB2_PAGE_GETTER(name, getter)                                                                         \
    JB2_Error name(JB2_File* f, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage)                        \
    {                                                                                                         \
        JB2_Segment* s;                                                                                       \
        JB2_Error const r = _JB2_File_Page_Info(f, ulPage, &s, pMessage);                                     \
        return r ? r : getter(s, v);                                                                          \
    }
JB2_PAGE_GETTER(JB2_File_Get_Page_Width, JB2_Segment_Page_Info_Get_Width)
JB2_PAGE_GETTER(JB2_File_Get_Page_X_Resolution, JB2_Segment_Page_Info_Get_X_Resolution)
JB2_PAGE_GETTER(JB2_File_Get_Page_Y_Resolution, JB2_Segment_Page_Info_Get_Y_Resolution)
JB2_PAGE_GETTER(JB2_File_Get_Page_Default_Pixel_Value, JB2_Segment_Page_Info_Get_Default_Pixel_Value)

JB2_Error JB2_File_Get_Page_Default_Operator(JB2_File* f, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage)
{
    // Stored before the lookup, so the caller has a defined operator even when the page has no
    // page information segment and an error is returned.
    if (v)
        *v = JB2_OP_FROM_REGION;
    JB2_Segment* s;
    JB2_Error const r = _JB2_File_Page_Info(f, ulPage, &s, pMessage);
    return r ? r : JB2_Segment_Page_Info_Get_Default_Operator(s, v);
}

JB2_Error JB2_File_Get_Page_Height(JB2_File* f, JB2_ULong ulPage, JB2_ULong* v, JB2_Message* pMessage)
{
    JB2_Segment* s;
    JB2_Error r = _JB2_File_Page_Info(f, ulPage, &s, pMessage);
    if (!r)
        r = JB2_Segment_Page_Info_Get_Height(s, v);
    // A height of 0xFFFFFFFF means that the height was unknown when the page information was
    // written. It is then taken from the end-of-stripe segments of the page, which hold the index
    // of their last row: if the highest is 1099, the height is 1100.
    if (!r && *v == 0xFFFFFFFFull)
        *v = JB2_Segment_Array_Get_Maximum_End_Of_Stripe_Row(f->pSegmentArray, ulPage + 1) + 1;
    return r;
}

// ---- Reading ----------------------------------------------------------------------------------

JB2_Error JB2_File_New_Read(JB2_File** ppFile, JB2_Memory* pMemory, JB2_Read_Data* pReader, JB2_Message* pMessage)
{
    // Parses the file header if there is one, then the segments, and hands the file over as the
    // last step. The reader has to supply at least 8 bytes, even for an embedded stream that lacks
    // the ID string.
    if (!ppFile || !pReader)
        return cJB2_Error_Internal;
    *ppFile = nullptr;
    JB2_File* f;
    JB2_Error r = JB2_File_New_Create(&f, pMemory, pMessage);
    if (r)
        return r;
    // Common exit for errors: drops the half-built file with all segments added so far and passes
    // the error code through. The text is null where the failing call has already reported the
    // problem.
    auto fail = [&](JB2_Error e, const char* text) {
        if (text)
            JB2_ERR(pMessage, "%s", text);
        JB2_File_Delete(&f, pMemory);
        return e;
    };
    unsigned char id[8];
    if (JB2_Read_Data_Array(pReader, id, 0, 8) != 8)
        return fail(cJB2_Error_Invalid_Header, "Invalid file -- can't read first 8 bytes of file!");
    JB2_ULong offset = 0, headerPages = 0;
    bool bPagesKnown = false;
    // With the ID string the header takes 9 bytes (8 for the ID, 1 for the flags), or 13 when a
    // 4-byte page count follows. Bit 0 of the flags selects sequential organisation and bit 1 says
    // that the page count is unknown.
    if (std::memcmp(id, _pucJB2_ID_String, 8) == 0) {
        unsigned char flags;
        if (JB2_Read_Data_Array(pReader, &flags, 8, 1) != 1)
            return fail(cJB2_Error_Invalid_Header, "Invalid file -- unable to read JBIG2 file header flags!");
        if (flags & 1) {
            JB2_INFO(pMessage, "Sequential file format organisation");
            f->eFileFormat = cJB2_File_Format_Sequential;
        } else {
            JB2_INFO(pMessage, "Random-access file format organisation");
            f->eFileFormat = cJB2_File_Format_Random_Access;
        }
        if (flags & 2) {
            JB2_INFO(pMessage, "Number of pages in file  :  unknown");
            offset = 9;
        } else {
            if (JB2_Read_Data_ULong(pReader, &headerPages, 9) != 4)
                return fail(cJB2_Error_Invalid_Header, "Invalid file -- unable to read JBIG2 file header number of pages!");
            // A count of 0 is treated like an unknown one: bPagesKnown stays false and the number
            // of pages comes from the segments. The field is still there in the data, so the
            // segments start at 13 and not at 9.
            if (headerPages == 0)
                _JB2_Report2(pMessage, cJB2_Message_Warning, "Invalid file -- JBIG2 file header number of pages field is 0!",
                             "Assuming single page and attempting to decompress!");
            else
                bPagesKnown = true;
            JB2_INFO(pMessage, "Number of pages in file  :  %ld", static_cast<long>(headerPages));
            JB2_INFO(pMessage, "%s", "");
            offset = 13;
        }
        if (flags > 3)
            JB2_WARN(pMessage, "Bits 2-7 of JBIG2 file header flags non-zero!");
    } else {
        // Without the ID string offset stays 0 and the bytes just examined are parsed again as the
        // first segment header, in sequential order.
        JB2_INFO(pMessage, "Unknown or embedded file format organisation");
        f->eFileFormat = cJB2_File_Format_Sequential;
    }
    // Records where the data of a segment starts and settles its length. It must run before
    // pLocation->ulLength is used to step to the next segment, because a header may carry
    // 0xFFFFFFFF in place of a real length.
    auto resolve = [&](JB2_Segment* s, JB2_ULong pos) {
        JB2_Segment_Set_Data_Read_Position(s, pos);
        JB2_INFO(pMessage, "Segment data position    :  %ld (%ld)", static_cast<long>(pos), static_cast<long>(s->ulNumber));
        JB2_ULong len;
        JB2_Error const e = JB2_Segment_Get_Unknown_Length(s, pReader, pMessage, &len);
        if (!e) {
            JB2_INFO(pMessage, "Segment data length      :  %ld bytes", static_cast<long>(len));
            JB2_INFO(pMessage, "%s", "");
        }
        return e;
    };
    // A file header moves offset to 9 or 13, so 0 at this point identifies a stream without one.
    bool const bEmbedded = offset == 0;
    // Data that is not JBIG2 at all still parses as segment headers; such headers name pages
    // and segments that the bytes before them cannot hold, and are refused before any page
    // count is built on them.
    auto plausible = [&](JB2_Segment* s, JB2_ULong at, bool bFirst) {
        // every page before a segment's page holds a segment header (11 bytes or more) in front of it
        if (s->ulPageAssociation > 1 + at / 11)
            return false;
        // The ID string already vouches for a real file, so the stricter tests below apply just to
        // the first segment of a stream that lacks it.
        if (!bFirst || !bEmbedded)
            return true;
        if (!JB2_Segment_Type_Is_Known(s->ucType))
            return false;
        // A segment may refer only to segments with lower numbers, so a reference to its own
        // number or a higher one shows that the bytes are not a segment header.
        for (JB2_ULong i = 0; i < s->ulNumberOfReferredToSegments; ++i)
            if (s->pulReferredToNumbers[i] >= s->ulNumber)
                return false;
        JB2_ULong const len = s->pLocation->ulLength;
        // The standard allows an unknown length for immediate generic regions, type 38, and for no
        // other type.
        if (len == 0xFFFFFFFFu)
            return s->ucType == 38;
        unsigned char last;
        // Reads the last data byte to prove that the data is as long as the header claims. With a
        // header of 11 bytes at offset 0 and a length of 19 that is byte 29. Length 0 is tested
        // first, as there is no last byte to read.
        return len == 0 || JB2_Read_Data_Array(pReader, &last, at + s->ulHeaderLength + len - 1, 1) == 1;
    };
    // The segment has not been added to the file yet, so deleting the file would not release it;
    // it is deleted here first.
    auto refuse = [&](JB2_Segment* s) {
        JB2_ERR(pMessage, "Invalid file -- segment header %ld is not plausible JBIG2 data!",
                static_cast<long>(JB2_File_Get_Number_Of_Segments(f)));
        JB2_Segment_Delete(&s);
        return fail(cJB2_Error_Invalid_Data, nullptr);
    };
    if (f->eFileFormat == cJB2_File_Format_Sequential) {
        for (;;) {
            JB2_Segment* s;
            r = JB2_Segment_New_Read_and_Parse(&s, pMemory, f, pReader, offset, pMessage);
            // A read failure on a header is the normal end of a sequential stream, since an
            // embedded one need not have an end-of-file segment. The segments collected up to
            // there are kept and the error is cleared.
            if (r == cJB2_Error_Read) {
                r = cJB2_Error_OK;
                break;
            }
            if (r)
                return fail(r, nullptr);
            if (!plausible(s, offset, JB2_File_Get_Number_Of_Segments(f) == 0))
                return refuse(s);
            // In sequential order the data follows its own header directly. A header of 11 bytes
            // at offset 13 puts the data at 24, and with a length of 19 the next header is
            // expected at 43.
            JB2_ULong const pos = offset + s->ulHeaderLength;
            if ((r = JB2_File_Add_Segment(f, pMemory, s, pMessage)) != 0)
                return fail(r, nullptr);
            if ((r = resolve(s, pos)) != 0)
                return fail(r, nullptr);
            // Type 51 marks the end of the file; bytes after it are not looked at.
            if (s->ucType == 51)
                break;
            JB2_ULong next;
            // When the next offset can't be represented, reading stops and the segments found so
            // far are kept. The random-access branch treats the same case as an error, because
            // there the positions of later segments depend on the sum.
            if (!_JB2_Add(pos, s->pLocation->ulLength, &next))
                break;
            offset = next;
        }
    } else {
        bool bEnd = false;
        // Random-access files keep all headers together at the front, so this loop steps by header
        // lengths alone. Data positions can't be known until the last header has been read, and
        // are filled in by the loop that follows.
        while (!bEnd) {
            JB2_Segment* s;
            r = JB2_Segment_New_Read_and_Parse(&s, pMemory, f, pReader, offset, pMessage);
            // Unlike in the sequential case, the end-of-file segment is what separates headers
            // from data here, so its absence is worth a warning. Reading still goes on with the
            // headers already found.
            if (r == cJB2_Error_Read) {
                _JB2_Report2(pMessage, cJB2_Message_Warning, "Read failure and no end of file segment found!",
                             "Trying to decode with available segments!");
                break;
            }
            if (r)
                return fail(r, nullptr);
            if (!plausible(s, offset, JB2_File_Get_Number_Of_Segments(f) == 0))
                return refuse(s);
            offset += s->ulHeaderLength;
            bEnd = s->ucType == 51;
            if ((r = JB2_File_Add_Segment(f, pMemory, s, pMessage)) != 0)
                return fail(r, nullptr);
            JB2_INFO(pMessage, "%s", "");
        }
        // The data of the segments follows their headers in the same order. Without an end
        // of file the data is taken to start after the last header read.
        for (JB2_ULong i = 0; i < JB2_File_Get_Number_Of_Segments(f); ++i) {
            JB2_Segment* s;
            JB2_File_Get_Segment(f, i, &s);
            // The length has to be settled before offset moves on: an error in one length would
            // shift the data of all segments after it.
            if ((r = resolve(s, offset)) != 0)
                return fail(r, nullptr);
            if (!_JB2_Add(offset, s->pLocation->ulLength, &offset))
                return fail(cJB2_Error_Invalid_Data, nullptr);
        }
        JB2_INFO(pMessage, "%s", "");
    }
    JB2_ULong const maxPage = JB2_File_Get_Maximum_Page_Association(f);
    // a header page count the data cannot hold (a segment header of 11 bytes or more per page)
    if (bPagesKnown && headerPages > 1 + offset / 11 && headerPages > maxPage) {
        JB2_WARN(pMessage, "Incorrect number of pages indicated!");
        headerPages = maxPage;
    }
    // The larger of the two counts wins. A header count of 2 with a segment on page 5 gives 5
    // pages; a plausible header count of 5 with segments up to page 3 stays 5, and the page
    // getters then return an error for the pages without a page information segment.
    if (!bPagesKnown) {
        f->ulNumberOfPages = maxPage;
    } else if (headerPages < maxPage) {
        JB2_WARN(pMessage, "Incorrect number of pages indicated!");
        f->ulNumberOfPages = maxPage;
    } else {
        f->ulNumberOfPages = headerPages;
    }
    // Comes last because the caches need the final position and length of the segments.
    if ((r = JB2_Segment_Array_Create_Data_Caches(f->pSegmentArray, pReader, pMessage)) != 0)
        return fail(r, nullptr);
    *ppFile = f;
    return cJB2_Error_OK;
}

// ---- Writing ----------------------------------------------------------------------------------

static JB2_Error _JB2_File_Write(JB2_File* f, JB2_Write_Data* pWriter, JB2_Message* pMessage)
{
    // Writes the file header and then the segments, keeping the output position in pos. The format
    // must have been set, since it decides both the flags and the order of headers and data.
    if (!f || !pWriter || f->eFileFormat == cJB2_File_Format_Unknown)
        return cJB2_Error_Internal;
    if (JB2_Write_Data_Array(pWriter, _pucJB2_ID_String, 0, 8) != 8) {
        JB2_ERR(pMessage, "Failure writing file header id!");
        return cJB2_Error_Write;
    }
    // Mirrors the flags parsed when reading. A sequential file with 3 pages gets 0x01 and its
    // segments start at 13; a random-access file with a page count of 0 gets 0x02, has no count
    // field, and its segments start at 9.
    unsigned char const flags = static_cast<unsigned char>((f->eFileFormat == cJB2_File_Format_Sequential ? 1 : 0) |
                                                           (f->ulNumberOfPages == 0 ? 2 : 0));
    if (JB2_Write_Data_Array(pWriter, &flags, 8, 1) != 1) {
        JB2_ERR(pMessage, "Failure writing file header flag!");
        return cJB2_Error_Write;
    }
    JB2_ULong pos = 9;
    if (f->ulNumberOfPages) {
        if (JB2_Write_Data_ULong(pWriter, f->ulNumberOfPages, 9) != 4) {
            JB2_ERR(pMessage, "Failure writing file header number of pages field!");
            return cJB2_Error_Write;
        }
        pos = 13;
    }
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(f);
    JB2_Error r = cJB2_Error_OK;
    // Sequential output writes header and data of each segment together and leaves after the first
    // pass. Random-access output writes all headers in pass 0 and all data in pass 1, in the same
    // segment order, because a reader derives the data positions from that order.
    for (int pass = 0; pass < 2 && !r; ++pass) {
        for (JB2_ULong i = 0; i < n && !r; ++i) {
            JB2_Segment* s;
            JB2_File_Get_Segment(f, i, &s);
            bool const bHeader = f->eFileFormat == cJB2_File_Format_Sequential || pass == 0;
            bool const bData = f->eFileFormat == cJB2_File_Format_Sequential || pass == 1;
            if (bHeader) {
                JB2_ULong len;
                if ((r = JB2_Segment_Write_Header(s, pWriter, pos, &len, pMessage)) != 0)
                    break;
                pos += len;
            }
            if (bData) {
                if ((r = JB2_Segment_Write_Data(s, pWriter, pos, pMessage)) != 0)
                    break;
                pos += JB2_Segment_Get_Data_Length(s);
            }
        }
        if (f->eFileFormat == cJB2_File_Format_Sequential)
            break;
    }
    return r;
}

static JB2_Error _JB2_File_Export(JB2_File* f, JB2_Memory* pMemory, JB2_Write_Data* w, JB2_ULong ulFormat,
                                  JB2_Message* pMessage)
{
    switch (ulFormat) {
    case cJB2_Export_Format_JBIG2:
        return _JB2_File_Write(f, w, pMessage);
    case cJB2_Export_Format_PDF:
        return _JB2_File_Write_PDF(f, pMemory, w, pMessage);
    case cJB2_Export_Format_Stream_For_PDF:
        // The stream format has room for one page only, so documents with more are rejected before
        // anything is written. JB2_File_Export_Page gets past this test because it exports a file
        // with a single page.
        if (f->ulNumberOfPages > 1) {
            _JB2_Report2(pMessage, cJB2_Message_Error, "Invalid export format!",
                         "cJB2_Export_Format_Stream_For_PDF can only be used for single page documents!");
            return cJB2_Error_Invalid_Export_Format;
        }
        return _JB2_File_Write_PDF_Stream(f, pMemory, w, pMessage);
    default:
        JB2_ERR(pMessage, "Invalid export format!");
        return cJB2_Error_Invalid_Export_Format;
    }
}

// Wraps the callback in a writer that lives for this call only. The writer is deleted whether or
// not the export succeeds, and the result of the export is what the caller gets.
JB2_Error JB2_File_Export_Document(JB2_File* f, JB2_Memory* pMemory, JB2_Callback_Write pfnWrite, void* pWriteParam,
                                   JB2_ULong ulFormat, JB2_Message* pMessage)
{
    if (!f || !pfnWrite)
        return cJB2_Error_Internal;
    JB2_Write_Data* w;
    JB2_Error r = JB2_Write_Data_New(&w, pMemory, pfnWrite, pWriteParam, pMessage);
    if (r)
        return r;
    r = _JB2_File_Export(f, pMemory, w, ulFormat, pMessage);
    JB2_Write_Data_Delete(&w, pMemory);
    return r;
}

// ---- Single-page files, export and insertion ---------------------------------------------------

static JB2_ULong _JB2_File_Index_Of(const JB2_File* f, const JB2_Segment* s)
{
    // Compares pointers and not segment numbers, and returns the segment count when the segment is
    // not in the file, so callers test for an index of n or more. The search is linear.
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(f);
    for (JB2_ULong i = 0; i < n; ++i)
        if (f->pSegmentArray->ppSegments[i] == s)
            return i;
    return n;
}

// Marks the segments of the page and, through an explicit stack, everything they refer to.
static JB2_Error _JB2_File_Add_Segment_To_Map(const JB2_File* src, JB2_Memory* pMemory, JB2_ULong ulPage, uint8_t* pucMarks)
{
    // ulPage is an association counted from 1 here, not a page index. pucMarks needs one entry per
    // segment and must start zeroed. Segments without a page are marked only when something on the
    // page leads to them, so unrelated ones stay out of the export.
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(src);
    // A segment is marked before it is pushed and marked ones are not pushed again, so n entries
    // are enough even when references form a cycle. The extra entry keeps the request above zero
    // for a file without segments.
    JB2_ULong* stack = static_cast<JB2_ULong*>(_JB2_Memory_Alloc_Array(pMemory, n + 1, sizeof(JB2_ULong)));
    if (!stack)
        return cJB2_Error_Out_Of_Memory;
    JB2_ULong top = 0;
    JB2_Error r = cJB2_Error_OK;
    for (JB2_ULong i = 0; i < n && !r; ++i) {
        JB2_Segment* s = src->pSegmentArray->ppSegments[i];
        // End-of-page (49) and end-of-file (51) segments are left out, because
        // _JB2_File_Create_Single_Page_File appends its own at the end.
        if (s->ulPageAssociation != ulPage || s->ucType == 49 || s->ucType == 51 || pucMarks[i])
            continue;
        pucMarks[i] = 1;
        stack[top++] = i;
        // If segment 5 of the page refers to 2 and 2 refers to 0, this marks 5, then 2, then 0. A
        // reference to a segment that the file does not hold ends the walk with an error.
        while (top > 0 && !r) {
            JB2_Segment* t = src->pSegmentArray->ppSegments[stack[--top]];
            for (JB2_ULong k = 0; k < t->ulNumberOfReferredToSegments; ++k) {
                JB2_Segment* ref = t->ppReferredToSegments[k];
                if (!ref)
                    continue;
                JB2_ULong const j = _JB2_File_Index_Of(src, ref);
                if (j >= n) {
                    r = cJB2_Error_Invalid_Data;
                    break;
                }
                if (!pucMarks[j]) {
                    pucMarks[j] = 1;
                    stack[top++] = j;
                }
            }
        }
    }
    JB2_Memory_Free(pMemory, &stack);
    return r;
}

static JB2_Error _JB2_File_Copy_Segment_Data(JB2_Segment* from, JB2_Segment* to)
{
    // Copies in blocks through the stack buffer: 10000 bytes go as 4096, 4096 and 1808, and a
    // length of 0 copies nothing. A failed read is reported as cJB2_Error_Read whatever its cause,
    // while a failed store keeps its own code.
    JB2_ULong const len = JB2_Segment_Get_Data_Length(from);
    unsigned char buf[4096];
    for (JB2_ULong done = 0; done < len;) {
        JB2_ULong const n = len - done < sizeof(buf) ? len - done : sizeof(buf);
        JB2_ULong got;
        JB2_Error r = JB2_Segment_Read_Data(from, done, n, &got, buf);
        if (r)
            return cJB2_Error_Read;
        if ((r = JB2_Segment_Store_Data(to, done, n, &got, buf)) != 0)
            return r;
        done += n;
    }
    return cJB2_Error_OK;
}

static JB2_Error _JB2_File_Create_Single_Page_File(JB2_File** ppNew, JB2_Memory* pMemory, JB2_File* src,
                                                   JB2_ULong ulPage, JB2_Message* pMessage)
{
    // Builds an independent file holding copies of the marked segments, so the source is left
    // unchanged and the caller can renumber or delete the result freely. ulPage is an index
    // counted from 0.
    if (!ppNew || !src || ulPage >= src->ulNumberOfPages)
        return cJB2_Error_Internal;
    *ppNew = nullptr;
    JB2_File* f;
    JB2_Error r = JB2_File_New_Create(&f, pMemory, pMessage);
    if (r)
        return r;
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(src);
    // Both arrays are indexed by position in the source file, and entries are tested before they
    // are written, so this relies on the allocation being zeroed.
    auto* marks = static_cast<uint8_t*>(_JB2_Memory_Alloc_Array(pMemory, n + 1, 1));
    auto* copies = static_cast<JB2_Segment**>(_JB2_Memory_Alloc_Array(pMemory, n + 1, sizeof(JB2_Segment*)));
    if (!marks || !copies)
        r = cJB2_Error_Out_Of_Memory;
    if (!r)
        r = _JB2_File_Add_Segment_To_Map(src, pMemory, ulPage + 1, marks);
    JB2_ULong copied = 0;
    for (JB2_ULong i = 0; i < n && !r; ++i) {
        if (!marks[i])
            continue;
        JB2_Segment* s = src->pSegmentArray->ppSegments[i];
        JB2_Segment* c;
        // Copies are numbered from 0 without gaps. If segments 0, 2 and 5 are marked they become
        // 0, 1 and 2, and the closing end-of-page and end-of-file segments get 3 and 4.
        if ((r = JB2_Segment_New_Create(&c, pMemory, copied, s->ucType, pMessage)) != 0)
            break;
        // The page becomes page 1 of the new file, while segments shared between pages keep
        // association 0.
        JB2_Segment_Set_Page_Association(c, s->ulPageAssociation ? 1 : 0);
        r = _JB2_File_Copy_Segment_Data(s, c);
        if (!r)
            r = JB2_Segment_Set_Number_Of_Referred_To_Segments(c, s->ulNumberOfReferredToSegments, pMessage);
        for (JB2_ULong k = 0; !r && k < s->ulNumberOfReferredToSegments; ++k) {
            JB2_Segment* ref = s->ppReferredToSegments[k];
            JB2_ULong const j = ref ? _JB2_File_Index_Of(src, ref) : n;
            // References are redirected to the copies made so far. Copying follows source order,
            // so a referred-to segment has to stand earlier in the source; a later one, the
            // segment itself or an unresolved null reference ends in an error.
            if (j >= n || !copies[j]) {
                r = cJB2_Error_Internal;
                break;
            }
            r = JB2_Segment_Set_Referred_To_Segment(c, k, copies[j]);
        }
        if (r) {
            // The copy has not reached the file yet at this point, so it has to be released on its
            // own.
            JB2_Segment_Delete(&c);
            break;
        }
        copies[i] = c;
        if ((r = JB2_File_Add_Segment(f, pMemory, c, pMessage)) != 0)
            break;
        ++copied;
        // Runs after the data and the references are in place, as parsing the type-specific part
        // may need both.
        r = JB2_Segment_Parse_Private(c, pMemory, pMessage);
    }
    if (!r)
        r = JB2_File_Add_End_Of_Page_Segment(f, pMemory, pMessage);
    if (!r)
        r = JB2_File_Add_End_Of_File_Segment(f, pMemory, pMessage);
    if (marks)
        JB2_Memory_Free(pMemory, &marks);
    // Frees just the array of pointers; the copies it points to belong to the new file.
    if (copies)
        JB2_Memory_Free(pMemory, &copies);
    if (r) {
        JB2_File_Delete(&f, pMemory);
        return r;
    }
    f->ulNumberOfPages = 1;
    *ppNew = f;
    return cJB2_Error_OK;
}

JB2_Error JB2_File_Export_Page(JB2_File* f, JB2_Memory* pMemory, JB2_ULong ulPage, JB2_Callback_Write pfnWrite,
                               void* pWriteParam, JB2_ULong ulFormat, JB2_Message* pMessage)
{
    if (!f || !pfnWrite)
        return cJB2_Error_Internal;
    if (ulPage >= f->ulNumberOfPages) {
        JB2_ERR(pMessage, "Invalid page index for JB2_Document_Export_Page!");
        return cJB2_Error_Invalid_Page_Index;
    }
    JB2_File* single;
    JB2_Error r = _JB2_File_Create_Single_Page_File(&single, pMemory, f, ulPage, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Failure exporting page %ld!", static_cast<long>(ulPage));
        return r;
    }
    // The page keeps the organisation of its source. An unknown format is replaced by sequential,
    // since _JB2_File_Write refuses to write a file whose format is unknown.
    single->eFileFormat = f->eFileFormat == cJB2_File_Format_Unknown ? static_cast<uint32_t>(cJB2_File_Format_Sequential) : f->eFileFormat;
    r = JB2_File_Export_Document(single, pMemory, pfnWrite, pWriteParam, ulFormat, pMessage);
    JB2_File_Delete(&single, pMemory);
    return r;
}

JB2_Error JB2_File_Insert_Page(JB2_File* f, JB2_Memory* pMemory, JB2_ULong ulDestination, JB2_File* src,
                               JB2_ULong ulSourcePage, JB2_Message* pMessage)
{
    // The new page ends up at index ulDestination; a value equal to the page count appends it. The
    // page is copied in full before f is changed, so both arguments may name the same file.
    if (!f || !src)
        return cJB2_Error_Internal;
    if (ulSourcePage >= src->ulNumberOfPages) {
        JB2_ERR(pMessage, "Invalid source page index!");
        return cJB2_Error_Invalid_Page_Index;
    }
    if (ulDestination > f->ulNumberOfPages) {
        JB2_ERR(pMessage, "Invalid destination page index!");
        return cJB2_Error_Invalid_Page_Index;
    }
    JB2_File* single;
    JB2_Error r = _JB2_File_Create_Single_Page_File(&single, pMemory, src, ulSourcePage, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Failure getting page %ld from source file!", static_cast<long>(ulSourcePage));
        return r;
    }
    JB2_ULong const nNew = JB2_File_Get_Number_Of_Segments(single);
    for (JB2_ULong i = 0; i < nNew; ++i) {
        JB2_Segment* s = single->pSegmentArray->ppSegments[i];
        // Shared segments with association 0, and the end-of-file segment, are not tied to a page
        // and keep 0.
        if (s->ulPageAssociation)
            JB2_Segment_Set_Page_Association(s, ulDestination + 1);
    }
    JB2_ULong const nOld = JB2_File_Get_Number_Of_Segments(f);
    for (JB2_ULong i = 0; i < nOld; ++i) {
        JB2_Segment* s = f->pSegmentArray->ppSegments[i];
        // Makes room by moving later pages up by one. Inserting at index 1 into a file of 3 pages
        // turns association 2 into 3 and 3 into 4, which raises the page count to 4, and leaves 2
        // free for the new page. Association 0 is below the limit and stays.
        if (s->ulPageAssociation >= ulDestination + 1) {
            JB2_Segment_Set_Page_Association(s, s->ulPageAssociation + 1);
            if (s->ulPageAssociation > f->ulNumberOfPages)
                f->ulNumberOfPages = s->ulPageAssociation;
        }
    }
    // Has to come before the numbering below: new segments go after the last remaining one, and
    // the copied page brings its own end-of-file segment to close the array again.
    JB2_Segment_Array_Remove_End_Of_File(f->pSegmentArray);
    JB2_ULong const last = JB2_File_Get_Number_Of_Segments(f);
    // Numbering continues from the last segment left: if that is number 7, the new ones become 8,
    // 9 and so on. The segments of the page stand at the end of the array wherever the page is
    // inserted; the association alone gives its place.
    JB2_ULong const base = last ? f->pSegmentArray->ppSegments[last - 1]->ulNumber : 0;
    for (JB2_ULong i = 0; i < nNew && !r; ++i) {
        JB2_Segment* s = single->pSegmentArray->ppSegments[i];
        s->ulNumber = base + 1 + i;
        // The stored numbers must follow the renumbering. Referred-to segments stand earlier in
        // the single-page file, so they already have their new numbers when this loop reads them.
        for (JB2_ULong k = 0; k < s->ulNumberOfReferredToSegments; ++k)
            if (s->ppReferredToSegments[k])
                s->pulReferredToNumbers[k] = s->ppReferredToSegments[k]->ulNumber;
        // numbers above 255 need the long form of the page association when above 255 pages
        JB2_Segment_Set_Page_Association(s, s->ulPageAssociation);
        r = JB2_Segment_Array_Add(f->pSegmentArray, pMemory, s, pMessage);
        if (!r && s->ulPageAssociation > f->ulNumberOfPages)
            f->ulNumberOfPages = s->ulPageAssociation;
    }
    if (r)
        JB2_ERR(pMessage, "Failure inserting new page segments into existing document!");
    // The target array holds its own references to the segments by now, so this releases the
    // temporary file without taking them away.
    JB2_File_Delete(&single, pMemory);
    return r;
}

// ---- Segment builders -------------------------------------------------------------------------

static JB2_Error _JB2_File_Add_Empty(JB2_File* f, JB2_Memory* pMemory, JB2_ULong ulType, JB2_ULong ulPage,
                                     JB2_Message* pMessage)
{
    // Adds a segment without data. Its number is the current segment count, which fits files whose
    // numbers run from 0 without gaps, such as those built here.
    if (!f)
        return cJB2_Error_Internal;
    JB2_Segment* s;
    JB2_Error const r = JB2_Segment_New_Create(&s, pMemory, JB2_File_Get_Number_Of_Segments(f), ulType, pMessage);
    if (r)
        return r;
    JB2_Segment_Set_Page_Association(s, ulPage);
    return JB2_File_Add_Segment(f, pMemory, s, pMessage);
}

JB2_Error JB2_File_Add_End_Of_Page_Segment(JB2_File* f, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    // The association is fixed at 1, so this suits files with a single page.
    return _JB2_File_Add_Empty(f, pMemory, 49, 1, pMessage);
}

JB2_Error JB2_File_Add_End_Of_File_Segment(JB2_File* f, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    // The end of file belongs to no page, hence association 0, which also leaves the page count
    // alone.
    return _JB2_File_Add_Empty(f, pMemory, 51, 0, pMessage);
}

// ---- Segment builders of the encoder ------------------------------------------------------------

#include "jb2_encoder.h"

// Places the region at the top left corner of page 1, combined by XOR. Empty regions are refused,
// and the first setter that fails ends the chain with its error.
JB2_Error _JB2_File_Set_Standard_Region_Fields(JB2_Segment* s, JB2_ULong ulWidth, JB2_ULong ulHeight)
{
    if (!s || !ulWidth || !ulHeight)
        return cJB2_Error_Internal;
    JB2_Error r = JB2_Segment_Region_Set_Width(s, ulWidth);
    if (!r)
        r = JB2_Segment_Region_Set_Height(s, ulHeight);
    if (!r)
        r = JB2_Segment_Region_Set_X_Location(s, 0);
    if (!r)
        r = JB2_Segment_Region_Set_Y_Location(s, 0);
    if (!r)
        r = JB2_Segment_Region_Set_Flags(s, JB2_OP_XOR);
    if (!r)
        r = JB2_Segment_Set_Page_Association(s, 1);
    return r;
}

// Makes a segment numbered by the file's segment count, lets the caller fill its header and
// hands it to the file; the segment comes back borrowed.
template <typename Fill>
static JB2_Error _JB2_File_Add_New(JB2_File* f, JB2_Memory* pMemory, JB2_ULong ulType, JB2_Segment** ppSegment,
                                   JB2_Message* pMessage, Fill fill)
{
    if (!ppSegment || !f)
        return cJB2_Error_Internal;
    *ppSegment = nullptr;
    JB2_Segment* s;
    JB2_Error r = JB2_Segment_New_Create(&s, pMemory, JB2_File_Get_Number_Of_Segments(f), ulType, pMessage);
    if (r)
        return r;
    // The fill step comes before the segment is added, because JB2_File_Add_Segment reads the page
    // association that it sets to update the page count.
    r = fill(s);
    if (!r)
        r = JB2_File_Add_Segment(f, pMemory, s, pMessage);
    else
        JB2_Segment_Delete(&s);
    if (r) {
        // a segment the file did not take is still the caller's
        if (s)
            JB2_Segment_Delete(&s);
        return r;
    }
    *ppSegment = s;
    return cJB2_Error_OK;
}

JB2_Error JB2_File_Add_Immediate_Generic_Region_Segment(JB2_File* f, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                                        JB2_ULong ulHeight, JB2_ULong ulCoder, JB2_ULong ulTemplate,
                                                        JB2_Segment** ppSegment, JB2_Message* pMessage)
{
    // Coder 10 selects MMR coding and coder 20 arithmetic coding; other values are refused. The
    // template must be 0 to 3, even for MMR, where it is then not used.
    if (!ppSegment || !f || !ulWidth || !ulHeight || (ulCoder != 10 && ulCoder != 20) || ulTemplate > 3)
        return cJB2_Error_Internal;
    return _JB2_File_Add_New(f, pMemory, 38, ppSegment, pMessage, [&](JB2_Segment* s) {
        JB2_Error r = _JB2_File_Set_Standard_Region_Fields(s, ulWidth, ulHeight);
        // Bit 0 of the flags stands for MMR and bits 1 and 2 hold the template, so arithmetic
        // coding with template 3 gives 6. Adaptive template pixels exist for arithmetic coding
        // only, so their positions are set just for coder 20.
        if (!r)
            r = JB2_Segment_Generic_Region_Set_Flags(s, ulCoder == 10 ? 0x01 : ulTemplate * 2);
        if (!r && ulCoder == 20)
            r = JB2_Segment_Generic_Region_Set_Nominal_AT_Positions(s, ulTemplate);
        return r;
    });
}

JB2_Error JB2_File_Add_Immediate_Text_Region_Segment(JB2_File* f, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                                     JB2_ULong ulHeight, JB2_Segment** ppSegment, JB2_Message* pMessage)
{
    if (!ppSegment || !f || !ulWidth || !ulHeight)
        return cJB2_Error_Internal;
    return _JB2_File_Add_New(f, pMemory, 6, ppSegment, pMessage, [&](JB2_Segment* s) {
        // The flags value is the sum of 0x002 for refinement, 0x010 for the top left reference
        // corner and 0x100 for XOR in bits 7 and 8. Bit 0 stays clear, which means arithmetic
        // coding and not Huffman. With refinement on and its template left at 0, the refinement AT
        // positions are needed too.
        JB2_Error r = _JB2_File_Set_Standard_Region_Fields(s, ulWidth, ulHeight);
        // SBREFINE, REFCORNER top left, SBCOMBOP XOR; strip size 1
        if (!r)
            r = JB2_Segment_Text_Region_Set_Flags(s, 0x0112);
        if (!r)
            r = JB2_Segment_Text_Region_Set_Nominal_AT_Positions(s);
        // The region starts with no symbol instances, so the count has to be set again once
        // instances are encoded into it.
        if (!r)
            r = JB2_Segment_Text_Region_Set_Number_Of_Instances(s, 0);
        return r;
    });
}

JB2_Error JB2_File_Add_Symbol_Dictionary_Segment(JB2_File* f, JB2_Memory* pMemory, JB2_Segment** ppSegment,
                                                 JB2_Message* pMessage)
{
    // Dictionaries have no region fields, so the association with page 1 is all there is to fill
    // in. Null arguments are caught by _JB2_File_Add_New.
    return _JB2_File_Add_New(f, pMemory, 0, ppSegment, pMessage,
                             [](JB2_Segment* s) { return JB2_Segment_Set_Page_Association(s, 1); });
}
