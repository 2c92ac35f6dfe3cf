// PDF output of JBIG2 documents: the segments of one page (or the global segments) as a
// stream to embed with the JBIG2Decode filter, and a small PDF 1.4 file with one page per
// JBIG2 page, written in one pass with only the cross-reference entries kept until the end.
#include "jb2_internal.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// ---- Streams -----------------------------------------------------------------------------------

JB2_Error JB2_PDF_Stream_New(JB2_PDF_Stream** ppStream, JB2_Memory* pMemory, JB2_File* pFile, JB2_ULong ulPage,
                             JB2_Message* pMessage)
{
    if (!ppStream)
        return cJB2_Error_Internal;
    *ppStream = nullptr;
    // Page 0 stands for the global segments; higher numbers are page associations as stored in the
    // segments.
    if (!pFile || ulPage > JB2_File_Get_Maximum_Page_Association(pFile))
        return cJB2_Error_Internal;
    auto* p = static_cast<JB2_PDF_Stream*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_PDF_Stream)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate pdf stream object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // The file is borrowed: it has to outlive the stream, and JB2_PDF_Stream_Delete does not touch
    // it.
    p->pFile = pFile;
    p->ulPage = ulPage;
    *ppStream = p;
    return cJB2_Error_OK;
}

// Frees the stream object alone; the file it refers to remains with its owner.
JB2_Error JB2_PDF_Stream_Delete(JB2_PDF_Stream** ppStream, JB2_Memory* pMemory)
{
    if (!ppStream || !*ppStream)
        return cJB2_Error_Internal;
    return JB2_Memory_Free(pMemory, ppStream);
}

// Stream pages count from 1 while the file's page index counts from 0, hence the subtraction. The
// globals stream, page 0, has no size and gives an error.
JB2_Error JB2_PDF_Stream_Get_Width(const JB2_PDF_Stream* p, JB2_ULong* pulValue, JB2_Message* pMessage)
{
    if (!p || !pulValue || p->ulPage == 0)
        return cJB2_Error_Internal;
    return JB2_File_Get_Page_Width(p->pFile, p->ulPage - 1, pulValue, pMessage);
}

// Follows the same page numbering as the width, and likewise fails for the globals stream.
JB2_Error JB2_PDF_Stream_Get_Height(const JB2_PDF_Stream* p, JB2_ULong* pulValue, JB2_Message* pMessage)
{
    if (!p || !pulValue || p->ulPage == 0)
        return cJB2_Error_Internal;
    return JB2_File_Get_Page_Height(p->pFile, p->ulPage - 1, pulValue, pMessage);
}

// Decides which segments belong to the stream. End-of-page (49) and end-of-file (51) segments are
// left out, as PDF does not allow them in embedded JBIG2 data. Length and Write both use this
// test, which keeps the announced length in step with the bytes.
static bool _JB2_PDF_Stream_Takes(const JB2_PDF_Stream* p, const JB2_Segment* s)
{
    return s->ulPageAssociation == p->ulPage && s->ucType != 49 && s->ucType != 51;
}

// Adds up headers and data of the chosen segments without writing. The result goes into /Length
// ahead of the data, so it has to equal what JB2_PDF_Stream_Write produces.
JB2_ULong JB2_PDF_Stream_Get_Length(const JB2_PDF_Stream* p)
{
    if (!p)
        return 0;
    JB2_ULong len = 0;
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(p->pFile);
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_Segment* s;
        // A segment that cannot be fetched is passed over here, whereas JB2_PDF_Stream_Write stops
        // with the error.
        if (JB2_File_Get_Segment(p->pFile, i, &s) || !s || !_JB2_PDF_Stream_Takes(p, s))
            continue;
        len += JB2_Segment_Get_Header_Length(s) + JB2_Segment_Get_Data_Length(s);
    }
    return len;
}

// Writes the chosen segments in file order. Both counters are added to, not reset, so the caller
// sets their starting values; after a failure they include the parts completed so far.
JB2_Error JB2_PDF_Stream_Write(const JB2_PDF_Stream* p, JB2_Write_Data* pWriter, JB2_ULong* pulOffset,
                               JB2_ULong* pulWritten, JB2_Message* pMessage)
{
    if (!p || !pWriter || !pulOffset || !pulWritten)
        return cJB2_Error_Internal;
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(p->pFile);
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_Segment* s;
        JB2_Error r = JB2_File_Get_Segment(p->pFile, i, &s);
        if (r)
            return r;
        if (!s || !_JB2_PDF_Stream_Takes(p, s))
            continue;
        // an embedded stream holds exactly one page, and that page is page 1
        JB2_ULong const page = s->ulPageAssociation;
        // Global segments keep association 0, which is how a decoder recognizes them.
        if (page)
            JB2_Segment_Set_Page_Association(s, 1);
        JB2_ULong len = 0;
        r = JB2_Segment_Write_Header(s, pWriter, *pulOffset, &len, pMessage);
        // The file's own number is put back before the result is checked, so a failed header write
        // does not leave the segment renumbered. Later length and page lookups depend on it.
        if (page)
            JB2_Segment_Set_Page_Association(s, page);
        if (r)
            return r;
        *pulOffset += len;
        *pulWritten += len;
        if ((r = JB2_Segment_Write_Data(s, pWriter, *pulOffset, pMessage)) != 0)
            return r;
        // The data write reports no count, so the counters move by the segment's stated data
        // length.
        JB2_ULong const data = JB2_Segment_Get_Data_Length(s);
        *pulOffset += data;
        *pulWritten += data;
    }
    return cJB2_Error_OK;
}

// ---- PDF file pieces -----------------------------------------------------------------------------

#define JB2_PDF_XREF_ENTRY 20

// Declared separately to carry the format attribute, which lets the compiler check the arguments
// against the format. The formats use %d, so callers cast their JB2_ULong values to int.
static JB2_Error _JB2_PDF_File_Print(JB2_Write_Data* pWriter, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                     const char* pcFormat, ...) __attribute__((format(printf, 4, 5)));
// Prints at the current offset and moves both counters by the number of bytes reported, also when
// the print fails. The PDF text pieces go through here, so their offsets need no separate
// bookkeeping.
static JB2_Error _JB2_PDF_File_Print(JB2_Write_Data* pWriter, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                     const char* pcFormat, ...)
{
    va_list args;
    va_start(args, pcFormat);
    JB2_ULong n = 0;
    JB2_Error const r = JB2_Write_Data_Print_va(pWriter, *pulOffset, &n, pcFormat, args);
    va_end(args);
    *pulOffset += n;
    *pulWritten += n;
    return r;
}

JB2_Error JB2_PDF_File_New(JB2_PDF_File** ppFile, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!ppFile)
        return cJB2_Error_Internal;
    *ppFile = nullptr;
    auto* p = static_cast<JB2_PDF_File*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_PDF_File)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate pdf file object!");
        return cJB2_Error_Out_Of_Memory;
    }
    // The cache holds the cross-reference entries while objects are written, because the table can
    // only follow them in the file.
    JB2_Error const r = JB2_Cache_New(&p->pXRefCache, pMemory, cJB2_Cache_Style_Memory, 2560, nullptr, nullptr,
                                      nullptr, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Unable to allocate xref cache for pdf file object!");
        // The object has not been handed out yet, so it is released here and *ppFile stays null.
        JB2_Memory_Free(pMemory, &p);
        return r;
    }
    *ppFile = p;
    return cJB2_Error_OK;
}

// Deletes the entry cache before the object that owns it. The output written so far is unaffected.
JB2_Error JB2_PDF_File_Delete(JB2_PDF_File** ppFile, JB2_Memory* pMemory)
{
    if (!ppFile || !*ppFile)
        return cJB2_Error_Internal;
    if ((*ppFile)->pXRefCache)
        JB2_Cache_Delete(&(*ppFile)->pXRefCache, pMemory);
    return JB2_Memory_Free(pMemory, ppFile);
}

// Formats one cross-reference entry and stores it at the position given by its object number.
// Entries can therefore arrive in any order, which lets objects 1 and 2 be added last, and a
// second entry for the same number replaces the first.
JB2_Error JB2_PDF_File_Add_To_XRef_Table(JB2_PDF_File* p, JB2_Memory* pMemory, JB2_Message* pMessage,
                                         JB2_ULong ulObject, JB2_ULong ulOffset, JB2_ULong ulGeneration, char cKind)
{
    if (!p)
        return cJB2_Error_Internal;
    // Object 0 is the head of the free list and has a fixed form, so the caller's offset,
    // generation and kind are ignored.
    if (ulObject == 0) {
        ulOffset = 0;
        ulGeneration = 65535;
        cKind = 'f';
    } else if ((cKind != 'f' && cKind != 'n') || ulGeneration > 99999) {
        JB2_ERR(pMessage, "Unable to generate xref entry!");
        return cJB2_Error_Internal;
    }
    char entry[32];
    // An entry is 10 digits, a space, 5 digits, a space, the kind, a space and a newline, 20 bytes
    // together. Offset 1234 gives 0000001234 00000 n.
    int const n = std::snprintf(entry, sizeof(entry), "%010ld %05ld %c \n", static_cast<long>(ulOffset),
                                static_cast<long>(ulGeneration), cKind);
    // Readers find entries by multiplying, so the width must be exact. An offset of more than ten
    // digits makes the text longer and is refused here.
    if (n != JB2_PDF_XREF_ENTRY) {
        JB2_ERR(pMessage, "Unable to generate xref entry!");
        return cJB2_Error_Internal;
    }
    JB2_ULong written = 0;
    JB2_Error const r = JB2_Cache_Write(p->pXRefCache, pMemory, ulObject * JB2_PDF_XREF_ENTRY, JB2_PDF_XREF_ENTRY,
                                        &written, reinterpret_cast<const unsigned char*>(entry));
    if (r) {
        JB2_ERR(pMessage, "Unable to add xref entry!");
        return r;
    }
    // A short write without an error code is still a failure, since a partial entry would be
    // useless.
    if (written != JB2_PDF_XREF_ENTRY) {
        JB2_ERR(pMessage, "Unable to add xref entry!");
        return cJB2_Error_Write;
    }
    return cJB2_Error_OK;
}

// The count includes object 0, so it is at once the next unused object number and the /Size of the
// finished file.
JB2_Error JB2_PDF_File_Inc_Number_Of_Objects(JB2_PDF_File* p)
{
    if (!p)
        return cJB2_Error_Internal;
    ++p->ulNumberOfObjects;
    return cJB2_Error_OK;
}

// Gives 0 for a null file, the same as for one where nothing has been started.
JB2_ULong JB2_PDF_File_Get_Number_Of_Objects(const JB2_PDF_File* p) { return p ? p->ulNumberOfObjects : 0; }

// Runs one piece: the bytes it reports must be exactly the bytes the offset moved.
template <typename Body>
static JB2_Error _JB2_PDF_Piece(JB2_ULong* pulOffset, JB2_ULong* pulWritten, Body body)
{
    if (!pulOffset || !pulWritten)
        return cJB2_Error_Internal;
    *pulWritten = 0;
    // The start is kept to compare the two counters afterwards. On failure the offset is not moved
    // back, because the bytes may already be in the output.
    JB2_ULong const start = *pulOffset;
    JB2_Error const r = body();
    if (r)
        return r;
    return *pulOffset - start == *pulWritten ? cJB2_Error_OK : cJB2_Error_Internal;
}

// Writes the version line and the binary marker line. In these formats %% prints a single percent
// sign.
JB2_Error JB2_PDF_File_Write_Header(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten)
{
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%%PDF-1.4\n");
        // a comment of bytes above 127 tells transfer programs the file is binary
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%%\xE2\xE3\xCF\xD3\x80\x81\x82\x83\x84\x85\n");
        return r;
    });
}

// Writes the global segments as a plain stream object. It has no /Filter, because the image
// objects refer to it through /JBIG2Globals and the JBIG2 filter reads it as it is.
JB2_Error JB2_PDF_File_Write_Global_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                           JB2_ULong ulObject, const JB2_PDF_Stream* pStream, JB2_Message* pMessage)
{
    if (!pStream)
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        // The length stands before the data, so it is calculated from the segments instead of
        // being measured.
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "  << /Length %d >>\nstream\n",
                                    static_cast<int>(JB2_PDF_Stream_Get_Length(pStream)));
        if (!r)
            r = JB2_PDF_Stream_Write(pStream, w, pulOffset, pulWritten, pMessage);
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endstream\n");
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return r;
    });
}

// Writes one page's segments as a one-bit grayscale image. Size and length are looked up first, so
// a page without them fails before any of the object's bytes are written.
JB2_Error JB2_PDF_File_Write_Image_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                          JB2_ULong ulObject, const JB2_PDF_Stream* pStream, JB2_ULong ulGlobalsObject,
                                          JB2_Message* pMessage)
{
    if (!pStream)
        return cJB2_Error_Internal;
    JB2_ULong width = 0, height = 0;
    JB2_Error r = JB2_PDF_Stream_Get_Width(pStream, &width, pMessage);
    if (!r)
        r = JB2_PDF_Stream_Get_Height(pStream, &height, pMessage);
    if (r)
        return r;
    JB2_ULong const length = JB2_PDF_Stream_Get_Length(pStream);
    // An image with no width, no height or no data cannot be drawn, so it is refused.
    if (!width || !height || !length)
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error e = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        if (!e)
            e = _JB2_PDF_File_Print(w, pulOffset, pulWritten,
                                    "  << /Type             /XObject\n"
                                    "     /Subtype          /Image\n"
                                    "     /Width            %d\n"
                                    "     /Height           %d\n"
                                    "     /BitsPerComponent 1\n"
                                    "     /ColorSpace       /DeviceGray\n"
                                    "     /Length           %d\n"
                                    "     /Filter           [/JBIG2Decode]\n",
                                    static_cast<int>(width), static_cast<int>(height), static_cast<int>(length));
        // Zero means there are no globals; it cannot be confused with a real object, as number 0
        // belongs to the free list. The parameters sit in an array because /Filter is an array as
        // well.
        if (!e && ulGlobalsObject)
            e = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "     /DecodeParms     [ << /JBIG2Globals %d 0 R >>]\n",
                                    static_cast<int>(ulGlobalsObject));
        if (!e)
            e = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "  >>\n");
        if (!e)
            e = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "stream\n");
        if (!e)
            e = JB2_PDF_Stream_Write(pStream, w, pulOffset, pulWritten, pMessage);
        if (!e)
            e = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endstream\n");
        if (!e)
            e = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return e;
    });
}

// Gives the image the name ImM. The content stream draws it by that name, so both places have to
// change together.
JB2_Error JB2_PDF_File_Write_Resource_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                             JB2_ULong ulObject, JB2_ULong ulImageObject)
{
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "  << /XObject << /ImM %d 0 R >> >>\n",
                                    static_cast<int>(ulImageObject));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return r;
    });
}

// Writes the drawing commands for a page. The image occupies a unit square in PDF, and the cm
// matrix stretches it to the page size in points: a 612 by 792 page gets 612.00 0 0 792.00 0 0.
JB2_Error JB2_PDF_File_Write_Content_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                            JB2_ULong ulObject, float fWidth, float fHeight)
{
    char content[256];
    // Formatted into a buffer first, because /Length has to be printed before the text itself.
    int const n = std::snprintf(content, sizeof(content), "  q\n    %.2f 0 0 %.2f 0 0 cm\n    /ImM Do\n  Q\n",
                                static_cast<double>(fWidth), static_cast<double>(fHeight));
    // A result as long as the buffer or longer was cut off, and a negative one is a formatting
    // error.
    if (n <= 0 || n >= static_cast<int>(sizeof(content)))
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "  << /Length %d >>\nstream\n", n);
        if (!r) {
            // The text is written as bytes, so the counters are moved here by hand. They take the
            // number really written, even if that is too few.
            JB2_ULong const got = JB2_Write_Data_Array(w, reinterpret_cast<const unsigned char*>(content), *pulOffset,
                                                       static_cast<JB2_ULong>(n));
            *pulOffset += got;
            *pulWritten += got;
            if (got != static_cast<JB2_ULong>(n))
                r = cJB2_Error_Write;
        }
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endstream\n");
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return r;
    });
}

// Ties the page together by object number: its parent, resources and contents. MediaBox uses the
// same width and height as the content stream, so the image fills the page exactly.
JB2_Error JB2_PDF_File_Write_Page_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                         JB2_ULong ulObject, JB2_ULong ulParent, float fWidth, float fHeight,
                                         JB2_ULong ulResources, JB2_ULong ulContents)
{
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten,
                                    "  << /Type       /Page\n"
                                    "     /Parent     %d 0 R \n"
                                    "     /MediaBox   [0 0 %.2f %.2f]\n"
                                    "     /Resources  %d 0 R\n"
                                    "     /Contents   %d 0 R\n"
                                    "  >>\n",
                                    static_cast<int>(ulParent), static_cast<double>(fWidth),
                                    static_cast<double>(fHeight), static_cast<int>(ulResources),
                                    static_cast<int>(ulContents));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return r;
    });
}

// The catalog must be object 1, as that number was set aside at the start and the trailer accepts
// no other root.
JB2_Error JB2_PDF_File_Write_Catalog_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                            JB2_ULong ulObject, JB2_ULong ulPages)
{
    if (ulObject != 1)
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten,
                                    "  << /Type       /Catalog\n     /Pages      %d 0 R \n  >>\n",
                                    static_cast<int>(ulPages));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return r;
    });
}

// Lists the page objects in the order of pulPages, which becomes the order of pages in a viewer.
// It must be object 2, the parent that JB2_Write_PDF_Page has already written into the pages.
JB2_Error JB2_PDF_File_Write_Page_Tree_Object(JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                              JB2_ULong ulObject, const JB2_ULong* pulPages, JB2_ULong ulCount)
{
    if (ulObject != 2 || !pulPages || ulCount == 0)
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "%d 0 obj\n", static_cast<int>(ulObject));
        // The first page is printed along with the opening bracket and the loop adds the others,
        // which is why an empty list is refused above.
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "  << /Type       /Pages\n     /Kids     [ %d 0 R\n",
                                    static_cast<int>(pulPages[0]));
        for (JB2_ULong i = 1; !r && i < ulCount; ++i)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "                 %d 0 R\n",
                                    static_cast<int>(pulPages[i]));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "               ]\n     /Count      %d\n  >>\n",
                                    static_cast<int>(ulCount));
        if (!r)
            r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "endobj\n");
        return r;
    });
}

// Copies the stored entries into the file as one section starting at object 0. Each number below
// the count needs an entry by now, including 1 and 2, so this comes after the catalog and page
// tree.
JB2_Error JB2_PDF_File_Write_Cross_Reference_Table(JB2_PDF_File* p, JB2_Memory* pMemory, JB2_Write_Data* w,
                                                   JB2_ULong* pulOffset, JB2_ULong* pulWritten)
{
    if (!p)
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        // One page without globals gives 0 7: the three reserved numbers plus image, resources,
        // contents and page.
        JB2_Error r = _JB2_PDF_File_Print(w, pulOffset, pulWritten, "xref\n0 %d\n",
                                          static_cast<int>(p->ulNumberOfObjects));
        for (JB2_ULong i = 0; !r && i < p->ulNumberOfObjects; ++i) {
            unsigned char entry[JB2_PDF_XREF_ENTRY];
            JB2_ULong got = 0;
            r = JB2_Cache_Read(p->pXRefCache, pMemory, i * JB2_PDF_XREF_ENTRY, JB2_PDF_XREF_ENTRY, &got, entry);
            // Fewer than 20 bytes means the entry is incomplete, and it must not reach the output.
            if (!r && got != JB2_PDF_XREF_ENTRY)
                r = cJB2_Error_Read;
            if (r)
                break;
            got = JB2_Write_Data_Array(w, entry, *pulOffset, JB2_PDF_XREF_ENTRY);
            *pulOffset += got;
            *pulWritten += got;
            if (got != JB2_PDF_XREF_ENTRY)
                r = cJB2_Error_Write;
        }
        return r;
    });
}

// Writes the end of the file, where readers begin: the object count, the root and the position of
// the cross-reference table.
JB2_Error JB2_PDF_File_Write_Trailer(JB2_PDF_File* p, JB2_Write_Data* w, JB2_ULong* pulOffset, JB2_ULong* pulWritten,
                                     JB2_ULong ulRoot, JB2_ULong ulXRefOffset)
{
    // The table comes after the header and the objects, so an offset of 0 shows that nothing was
    // written before it.
    if (!p || ulRoot != 1 || ulXRefOffset == 0)
        return cJB2_Error_Internal;
    return _JB2_PDF_Piece(pulOffset, pulWritten, [&] {
        // The four percent signs print as two, giving the %%EOF line.
        return _JB2_PDF_File_Print(w, pulOffset, pulWritten,
                                   "trailer\n  << /Size       %d\n     /Root       %d 0 R\n  >>\nstartxref\n%d\n%%%%EOF\n",
                                   static_cast<int>(p->ulNumberOfObjects), static_cast<int>(ulRoot),
                                   static_cast<int>(ulXRefOffset));
    });
}

// ---- The writer --------------------------------------------------------------------------------

JB2_Error JB2_Write_PDF_New(JB2_Write_PDF** ppWriter, JB2_Memory* pMemory, JB2_File* pFile, JB2_Write_Data* pWriteData,
                            JB2_Message* pMessage)
{
    if (!ppWriter || !pFile || !pWriteData)
        return cJB2_Error_Internal;
    *ppWriter = nullptr;
    // The object count, offset and page list start from zeroed memory;
    // JB2_Write_PDF_Header_and_Global checks for that starting state.
    auto* p = static_cast<JB2_Write_PDF*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Write_PDF)));
    if (!p) {
        JB2_ERR(pMessage, "Unable to allocate write pdf object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Error const r = JB2_PDF_File_New(&p->pPDFFile, pMemory, pMessage);
    if (r) {
        JB2_Memory_Free(pMemory, &p);
        return r;
    }
    // The file and the output are borrowed without taking a reference. Both have to stay valid
    // until the writer is deleted.
    p->pFile = pFile;
    p->pWriteData = pWriteData;
    *ppWriter = p;
    return cJB2_Error_OK;
}

// Frees the entry cache, the page list and the writer. It does not finish the PDF; that takes
// JB2_Write_PDF_Trailer beforehand.
JB2_Error JB2_Write_PDF_Delete(JB2_Write_PDF** ppWriter, JB2_Memory* pMemory)
{
    if (!ppWriter || !*ppWriter)
        return cJB2_Error_Internal;
    JB2_Write_PDF* p = *ppWriter;
    if (p->pPDFFile)
        JB2_PDF_File_Delete(&p->pPDFFile, pMemory);
    if (p->pulPageObjects)
        JB2_Memory_Free(pMemory, &p->pulPageObjects);
    return JB2_Memory_Free(pMemory, ppWriter);
}

// The end-of-file segment has page association 0 without being a global segment: only
// segments the globals stream would carry make a JBIG2Globals object.
static bool _JB2_Write_PDF_Has_Globals(const JB2_File* pFile)
{
    JB2_ULong const n = JB2_File_Get_Number_Of_Segments(pFile);
    for (JB2_ULong i = 0; i < n; ++i) {
        JB2_Segment* s;
        // This must pick the same segments as _JB2_PDF_Stream_Takes does for page 0. Otherwise an
        // empty globals object could be written, or a needed one left out.
        if (!JB2_File_Get_Segment(pFile, i, &s) && s && s->ulPageAssociation == 0 && s->ucType != 49 &&
            s->ucType != 51)
            return true;
    }
    return false;
}

// Gives the next object its number and its cross-reference entry at the current offset.
static JB2_Error _JB2_Write_PDF_Begin_Object(JB2_Write_PDF* p, JB2_Memory* pMemory, JB2_Message* pMessage,
                                             JB2_ULong* pulObject)
{
    *pulObject = JB2_PDF_File_Get_Number_Of_Objects(p->pPDFFile);
    // The offset is recorded before the object is written, so its text has to follow at once. The
    // count rises only after the entry is stored, so a failure does not use up the number.
    JB2_Error const r =
        JB2_PDF_File_Add_To_XRef_Table(p->pPDFFile, pMemory, pMessage, *pulObject, p->ulOffset, 0, 'n');
    return r ? r : JB2_PDF_File_Inc_Number_Of_Objects(p->pPDFFile);
}

// Starts the file and must come first, as the checks on count and offset enforce. It sets aside
// the low object numbers, writes the header and, if the file has global segments, their object.
JB2_Error JB2_Write_PDF_Header_and_Global(JB2_Write_PDF* p, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!p || JB2_PDF_File_Get_Number_Of_Objects(p->pPDFFile) != 0 || p->ulOffset != 0)
        return cJB2_Error_Internal;
    JB2_Error r = JB2_PDF_File_Add_To_XRef_Table(p->pPDFFile, pMemory, pMessage, 0, 0, 65535, 'f');
    if (r)
        return r;
    // objects 1 and 2 are the catalog and the page tree, written last
    p->pPDFFile->ulNumberOfObjects = 3;
    JB2_ULong written;
    if ((r = JB2_PDF_File_Write_Header(p->pWriteData, &p->ulOffset, &written)) != 0)
        return r;
    // Without globals ulGlobalsObject stays 0, and the pages leave out their /DecodeParms.
    if (!_JB2_Write_PDF_Has_Globals(p->pFile))
        return cJB2_Error_OK;
    // With globals present, their object takes number 3 and the pages follow from 4.
    if (JB2_PDF_File_Get_Number_Of_Objects(p->pPDFFile) != 3)
        return cJB2_Error_Internal;
    JB2_ULong object;
    if ((r = _JB2_Write_PDF_Begin_Object(p, pMemory, pMessage, &object)) != 0)
        return r;
    JB2_PDF_Stream* s;
    if ((r = JB2_PDF_Stream_New(&s, pMemory, p->pFile, 0, pMessage)) != 0)
        return r;
    r = JB2_PDF_File_Write_Global_Object(p->pWriteData, &p->ulOffset, &written, object, s, pMessage);
    // The stream is released before the result is examined, so it does not leak on failure.
    JB2_PDF_Stream_Delete(&s, pMemory);
    // Set only once the object is complete, because JB2_Write_PDF_Page takes a nonzero number as
    // proof that the globals were written.
    if (!r)
        p->ulGlobalsObject = object;
    return r;
}

// Writes four objects for one page: image, resources, contents and page, in that order, so each
// refers back to numbers already known. Pages appear in the PDF in the order of the calls, not by
// ulPageIndex.
JB2_Error JB2_Write_PDF_Page(JB2_Write_PDF* p, JB2_Memory* pMemory, JB2_ULong ulPageIndex, JB2_Message* pMessage)
{
    if (!p || ulPageIndex >= JB2_File_Get_Number_Of_Pages(p->pFile))
        return cJB2_Error_Internal;
    // Stops if the file has globals but their object was not written, since the page's image could
    // not be decoded without it.
    if ((p->ulGlobalsObject != 0) != _JB2_Write_PDF_Has_Globals(p->pFile))
        return cJB2_Error_Internal;
    JB2_PDF_Stream* s;
    // The index counts from 0 and the page association from 1.
    JB2_Error r = JB2_PDF_Stream_New(&s, pMemory, p->pFile, ulPageIndex + 1, pMessage);
    if (r)
        return r;
    JB2_ULong written, image = 0, resources = 0, contents = 0, page = 0;
    JB2_ULong width = 0, height = 0, xres = 0, yres = 0;
    r = _JB2_Write_PDF_Begin_Object(p, pMemory, pMessage, &image);
    if (!r)
        r = JB2_PDF_File_Write_Image_Object(p->pWriteData, &p->ulOffset, &written, image, s, p->ulGlobalsObject,
                                            pMessage);
    // The size is needed for the page layout and is read while the stream still exists.
    if (!r)
        r = JB2_PDF_Stream_Get_Width(s, &width, pMessage);
    if (!r)
        r = JB2_PDF_Stream_Get_Height(s, &height, pMessage);
    JB2_PDF_Stream_Delete(&s, pMemory);
    if (!r)
        r = _JB2_Write_PDF_Begin_Object(p, pMemory, pMessage, &resources);
    if (!r)
        r = JB2_PDF_File_Write_Resource_Object(p->pWriteData, &p->ulOffset, &written, resources, image);
    if (!r)
        r = JB2_File_Get_Page_X_Resolution(p->pFile, ulPageIndex, &xres, pMessage);
    if (!r)
        r = JB2_File_Get_Page_Y_Resolution(p->pFile, ulPageIndex, &yres, pMessage);
    if (r)
        return r;
    // pixels per metre to pixels per inch; without a resolution a pixel is a point
    float xdpi = 72.0f, ydpi = 72.0f;
    // Both resolutions must be present; if either is 0, both axes fall back to 72 and the page
    // measures as many points as the image has pixels.
    if (xres && yres) {
        xdpi = static_cast<float>(xres) * 0.0254f;
        ydpi = static_cast<float>(yres) * 0.0254f;
    }
    // A point is 1/72 inch. At 11811 pixels per metre, about 300 per inch, 2550 pixels become
    // about 612 points.
    float const fWidth = static_cast<float>(width) * 72.0f / xdpi;
    float const fHeight = static_cast<float>(height) * 72.0f / ydpi;
    if ((r = _JB2_Write_PDF_Begin_Object(p, pMemory, pMessage, &contents)) != 0)
        return r;
    if ((r = JB2_PDF_File_Write_Content_Object(p->pWriteData, &p->ulOffset, &written, contents, fWidth, fHeight)) != 0)
        return r;
    // This is the number that _JB2_Write_PDF_Begin_Object hands out below, since no other object
    // is begun in between.
    page = JB2_PDF_File_Get_Number_Of_Objects(p->pPDFFile);
    // The list grows before the page object is begun, so running out of memory leaves no entry for
    // a page that was not written.
    if (!_JB2_Memory_Grow(pMemory, &p->pulPageObjects, p->ulNumberOfPageObjects * sizeof(JB2_ULong),
                          (p->ulNumberOfPageObjects + 1) * sizeof(JB2_ULong)))
        return cJB2_Error_Out_Of_Memory;
    p->pulPageObjects[p->ulNumberOfPageObjects++] = page;
    if ((r = _JB2_Write_PDF_Begin_Object(p, pMemory, pMessage, &page)) != 0)
        return r;
    return JB2_PDF_File_Write_Page_Object(p->pWriteData, &p->ulOffset, &written, page, 2, fWidth, fHeight, resources,
                                          contents);
}

// Finishes the file after the last page: catalog, page tree, cross-reference table and trailer.
// The order matters, because the table needs the offsets of the first two and the trailer needs
// the offset of the table.
JB2_Error JB2_Write_PDF_Trailer(JB2_Write_PDF* p, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!p)
        return cJB2_Error_Internal;
    JB2_ULong written;
    // Numbers 1 and 2 were counted at the start, so their entries are added directly instead of
    // through _JB2_Write_PDF_Begin_Object, which would assign new numbers.
    JB2_Error r = JB2_PDF_File_Add_To_XRef_Table(p->pPDFFile, pMemory, pMessage, 1, p->ulOffset, 0, 'n');
    if (!r)
        r = JB2_PDF_File_Write_Catalog_Object(p->pWriteData, &p->ulOffset, &written, 1, 2);
    if (r)
        return r;
    // A page tree needs at least one page, so a document without pages ends in an error here, with
    // the catalog already in the output.
    if (p->ulNumberOfPageObjects == 0)
        return cJB2_Error_Internal;
    if ((r = JB2_PDF_File_Add_To_XRef_Table(p->pPDFFile, pMemory, pMessage, 2, p->ulOffset, 0, 'n')) != 0)
        return r;
    if ((r = JB2_PDF_File_Write_Page_Tree_Object(p->pWriteData, &p->ulOffset, &written, 2, p->pulPageObjects,
                                                 p->ulNumberOfPageObjects)) != 0)
        return r;
    // Saved now, because writing the table moves p->ulOffset past the position that startxref has
    // to name.
    JB2_ULong const xref = p->ulOffset;
    if ((r = JB2_PDF_File_Write_Cross_Reference_Table(p->pPDFFile, pMemory, p->pWriteData, &p->ulOffset, &written)) != 0)
        return r;
    return JB2_PDF_File_Write_Trailer(p->pPDFFile, p->pWriteData, &p->ulOffset, &written, 1, xref);
}

// Writes the whole document in the required order. The first error skips the remaining steps and
// is returned after cleanup; what was already written stays in the output.
JB2_Error _JB2_File_Write_PDF(JB2_File* pFile, JB2_Memory* pMemory, JB2_Write_Data* pWriteData, JB2_Message* pMessage)
{
    JB2_Write_PDF* p;
    JB2_Error r = JB2_Write_PDF_New(&p, pMemory, pFile, pWriteData, pMessage);
    if (r)
        return r;
    r = JB2_Write_PDF_Header_and_Global(p, pMemory, pMessage);
    JB2_ULong const n = JB2_File_Get_Number_Of_Pages(pFile);
    for (JB2_ULong i = 0; !r && i < n; ++i)
        r = JB2_Write_PDF_Page(p, pMemory, i, pMessage);
    if (!r)
        r = JB2_Write_PDF_Trailer(p, pMemory, pMessage);
    JB2_Write_PDF_Delete(&p, pMemory);
    return r;
}

// Writes the bare embedded stream of page 1, starting at offset 0, with no PDF around it. Global
// segments are not included, as they belong to page 0. If no segment is associated with a page,
// creating the stream fails.
JB2_Error _JB2_File_Write_PDF_Stream(JB2_File* pFile, JB2_Memory* pMemory, JB2_Write_Data* pWriteData,
                                     JB2_Message* pMessage)
{
    JB2_PDF_Stream* s;
    JB2_Error r = JB2_PDF_Stream_New(&s, pMemory, pFile, 1, pMessage);
    if (r)
        return r;
    JB2_ULong offset = 0, written = 0;
    r = JB2_PDF_Stream_Write(s, pWriteData, &offset, &written, pMessage);
    JB2_PDF_Stream_Delete(&s, pMemory);
    return r;
}
