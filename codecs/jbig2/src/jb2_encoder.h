// Encoding side of the JBIG2 codec: the Huffman encoder and bit writer, the MMR encoder, the
// context encoders of generic and refinement bitmaps, connected components with their match
// scores and classification, the encoding halves of symbols and symbol dictionaries, the
// symbol dictionary and text region encoders, and the stripe encoder that drives them.
#pragma once

#include "jb2_internal.h"

#include <initializer_list>

// ---- Huffman encoder and bit writer ------------------------------------------------------

#define JB2_WRITE_BUFFER_SIZE 1024

// Bits go out most significant first; a full buffer is written at the output position. Once
// the target takes fewer bytes than given, the writer keeps the error and adds nothing more.
struct JB2_Write_Bits {
    JB2_Write_Data* pWriteData;
    unsigned char aucBuffer[JB2_WRITE_BUFFER_SIZE];
    // Counts bytes waiting in aucBuffer, as opposed to ulPosition, which says where in the output
    // the next full buffer goes.
    JB2_ULong ulBytes;
    JB2_ULong ulCapacity;
    JB2_ULong ulPosition;
    // Together with ulFreeBits this holds the byte still being filled. After three bits have gone
    // into an empty byte, five are free, and the byte cannot go out until they are used or padded.
    JB2_ULong ulPartial;
    JB2_ULong ulFreeBits;
    // Because the error is kept here, a caller may store many bits in a row and still learn of an
    // earlier failure.
    JB2_Error lError;
};

// A thin layer over the bit writer. Table codes and raw bits share the same pWriteBits, so they
// land in one stream in the order of the calls.
struct JB2_Huffman_Encoder {
    JB2_Write_Bits* pWriteBits;
};

// Output begins at ulStartOffset within the write data, which lets the coded bits follow bytes
// that are already there.
JB2_Error JB2_Write_Bits_New(JB2_Write_Bits** ppWriter, JB2_Memory* pMemory, JB2_ULong ulStartOffset,
                             JB2_Write_Data* pWriteData, JB2_Message* pMessage);
// Takes ulCount bits of ulValue, highest first: value 5 with count 3 gives 1, 0, 1. The count
// matters for leading zeros, since value 5 with count 5 gives 0, 0, 1, 0, 1.
JB2_Error JB2_Write_Bits_Store_Bits(JB2_Write_Bits* pWriter, JB2_ULong ulValue, JB2_ULong ulCount);
// No separate flush is declared here, so the result of this call needs checking: bytes left in the
// buffer and a part-filled last byte have no other way out.
JB2_Error JB2_Write_Bits_Delete(JB2_Write_Bits** ppWriter, JB2_Memory* pMemory);

// Finds the table line whose range covers lValue. A nonzero ulOOB asks for the out-of-band line
// instead, which JBIG2 uses as an end marker and which carries no number. The entry belongs to the
// table, so the caller has nothing to free.
JB2_Error JB2_Huffman_Table_Find_Entry(const JB2_Huffman_Table* pTable, JB2_Long lValue, JB2_ULong ulOOB,
                                       const JB2_Huffman_Entry** ppEntry);
// An integer is written as the line's prefix code followed by its distance from the start of the
// line's range. If a line covers 16 to 271 with eight offset bits, the value 20 becomes that
// line's prefix and then 4 in eight bits. The prefix must go first, since it tells a decoder how
// many offset bits follow.
JB2_Error JB2_Huffman_Table_Entry_Write_Prefix(const JB2_Huffman_Entry* pEntry, JB2_Write_Bits* pWriter);
JB2_Error JB2_Huffman_Table_Entry_Write_Offset(const JB2_Huffman_Entry* pEntry, JB2_Long lValue,
                                               JB2_Write_Bits* pWriter);

JB2_Error JB2_Huffman_Encoder_New(JB2_Huffman_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulStartOffset,
                                  JB2_Write_Data* pWriteData, JB2_Message* pMessage);
// Codes one integer through pTable by way of the lookup and the two write steps above. With ulOOB
// set, lValue plays no part in the result.
JB2_Error JB2_Huffman_Encoder_Integer(JB2_Huffman_Encoder* pEncoder, const JB2_Huffman_Table* pTable, JB2_Long lValue,
                                      JB2_ULong ulOOB);
// Writes plain bits without a table, for fields whose length the decoder already knows.
JB2_Error JB2_Huffman_Encoder_Bits(JB2_Huffman_Encoder* pEncoder, JB2_ULong ulValue, JB2_ULong ulCount);
JB2_Error JB2_Huffman_Encoder_Delete(JB2_Huffman_Encoder** ppEncoder, JB2_Memory* pMemory);

// ---- MMR encoder ------------------------------------------------------------------------------

struct JB2_MMR_Encoder {
    // MMR describes a row by where its colour changes lie relative to those of the row above, so
    // the encoder has to keep the previous row alongside the current one. The rest of the state is
    // a bit writer of the same shape as JB2_Write_Bits, but with a separately allocated buffer.
    JB2_Write_Data* pWriteData;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulLineBytes;
    unsigned char* pucRows; // the two rows, each padded to 8-byte words
    // This and pucReference point at rows inside pucRows and are not blocks of their own, so only
    // pucRows is to be freed.
    unsigned char* pucCurrent;
    unsigned char* pucReference;
    // Row count so far. Rows arrive without a number, so this is what tells the encoder where it
    // stands in the image.
    JB2_ULong ulLine;
    unsigned char* pucBuffer;
    JB2_ULong ulBytes;
    JB2_ULong ulCapacity;
    JB2_ULong ulPosition;
    JB2_ULong ulPartial;
    JB2_ULong ulFreeBits;
    // Distance between the two rows in pucRows, which exceeds ulLineBytes when a row does not fill
    // whole 8-byte words. A width of 100 pixels needs 13 bytes and takes a stride of 16.
    JB2_ULong ulRowStride;
    JB2_Error lError;
};

JB2_Error JB2_MMR_Encoder_New(JB2_MMR_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulWidth, JB2_ULong ulHeight,
                              JB2_ULong ulStartOffset, JB2_Write_Data* pWriteData, JB2_Message* pMessage);
// Call it once per row, from top to bottom. A row skipped or given out of order would shift the
// image and change the reference for the row after it.
JB2_Error JB2_MMR_Encoder_Add_Line(JB2_MMR_Encoder* pEncoder, const unsigned char* pucRow);
JB2_Error JB2_MMR_Encoder_Delete(JB2_MMR_Encoder** ppEncoder, JB2_Memory* pMemory);

// ---- Context encoders -------------------------------------------------------------------------

struct JB2_Context_Encoder {
    // Codes a bitmap pixel by pixel with the MQ arithmetic coder. The pixels already coded around
    // the current one select the context, which the context buffer keeps up to date from row to
    // row.
    JB2_MQ_Encoder* pMQEncoder;
    JB2_Context_Buffer* pContextBuffer;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulLine;
};

// The refinement counterpart: a context is formed from pixels of the bitmap being coded and also
// from pixels of a reference bitmap, held in pRefBuffer. The closer the two bitmaps agree, the
// fewer bits the decisions cost.
struct JB2_Context_Ref_Encoder {
    JB2_MQ_Encoder* pMQEncoder;
    JB2_Context_Buffer* pContextBuffer;
    JB2_Context_Ref_Buffer* pRefBuffer;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulLine;
};

// Offers one row interface over two coders. A generic region is coded either arithmetically or as
// MMR, so one pointer serves the region and the other has no work to do.
struct JB2_Encoder_Generic_Region {
    JB2_Context_Encoder* pContextEncoder;
    JB2_MMR_Encoder* pMMREncoder;
};

// Builds an encoder with an output of its own, starting at ulOffset in the write data. JBIG2
// defines generic templates 0 to 3, and the decoder must be told the same number, because the
// template fixes which neighbours form a context.
JB2_Error JB2_Context_Encoder_New(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                  JB2_ULong ulHeight, JB2_ULong ulTemplate, JB2_ULong ulOffset,
                                  JB2_Write_Data* pWriteData, JB2_Message* pMessage);
// Codes into an arithmetic stream that is already running, so several bitmaps can follow one
// another in it and profit from the statistics learned so far. It takes no write data or offset,
// since the output belongs to pMQ.
JB2_Error JB2_Context_Encoder_New_Using_Existing_MQ(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory,
                                                    JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulTemplate,
                                                    JB2_MQ_Encoder* pMQ, JB2_Message* pMessage);
JB2_Error JB2_Context_Encoder_Add_Line(JB2_Context_Encoder* pEncoder, const unsigned char* pucRow);
JB2_Error JB2_Context_Encoder_Delete(JB2_Context_Encoder** ppEncoder, JB2_Memory* pMemory);

// The reference has its own width, height and row length because it may differ in size from the
// new bitmap. The offsets are signed, as the reference can be shifted either way. JBIG2 defines
// refinement templates 0 and 1.
JB2_Error JB2_Context_Ref_Encoder_New_Using_Existing_MQ(JB2_Context_Ref_Encoder** ppEncoder, JB2_Memory* pMemory,
                                                        JB2_ULong ulWidth, JB2_ULong ulHeight, JB2_ULong ulTemplate,
                                                        JB2_ULong ulRefWidth, JB2_ULong ulRefHeight,
                                                        JB2_ULong ulRefRowBytes, JB2_Long lDx, JB2_Long lDy,
                                                        const unsigned char* pucRef, JB2_MQ_Encoder* pMQ,
                                                        JB2_Message* pMessage);
JB2_Error JB2_Context_Ref_Encoder_Add_Line(JB2_Context_Ref_Encoder* pEncoder, const unsigned char* pucRow);
JB2_Error JB2_Context_Ref_Encoder_Delete(JB2_Context_Ref_Encoder** ppEncoder, JB2_Memory* pMemory);

// Size, coder and template are not parameters here, so they have to be set in the segment before
// the encoder is made.
JB2_Error JB2_Encoder_Generic_Region_New(JB2_Encoder_Generic_Region** ppEncoder, JB2_Memory* pMemory,
                                         JB2_Segment* pSegment, JB2_Message* pMessage);
JB2_Error JB2_Encoder_Generic_Region_Add_Line(JB2_Encoder_Generic_Region* pEncoder, const unsigned char* pucRow);
JB2_Error JB2_Encoder_Generic_Region_Delete(JB2_Encoder_Generic_Region** ppEncoder, JB2_Memory* pMemory);

// ---- Connected components -----------------------------------------------------------------------

#define JB2_RUN_SENTINEL_ROW 0xFFFFFFFFull

// One horizontal stretch of black pixels in a row. Runs that touch across rows are tied together
// through pParent and pNext, after which ulComponentIndex tells which component a run belongs to.
struct JB2_Run {
    JB2_ULong ulLeft;
    JB2_ULong ulRight;
    JB2_ULong ulRow;
    JB2_Run* pParent;
    JB2_Run* pNext;
    JB2_ULong ulIndex;
    JB2_ULong ulComponentIndex;
};

// Runs live in blocks of ulBlockSize entries. Adding a block leaves the earlier ones in place, so
// the run pointers in pParent and pNext stay good while the array grows. With blocks of 1000, run
// 2345 is entry 345 of block 2.
struct JB2_Run_Array {
    JB2_ULong ulNumberOfRuns;
    JB2_ULong ulNumberOfComponents;
    JB2_ULong ulNumberOfBlocks;
    JB2_ULong ulBlockSize;
    JB2_Run** ppBlocks;
};

// Work area for flood fills that keep their pending pixels in an explicit array rather than on the
// call stack, so a large shape does not lead to deep recursion.
struct JB2_Stack {
    JB2_ULong ulCapacity;
    JB2_ULong ulDepth;
    JB2_ULong ulNumberVisited;
    JB2_ULong ulCompactness;
    JB2_ULong* pulStack;
    // Records the pixels a fill has reached, for JB2_Stack_XOR_Visited_Pixels. It is wanted only
    // when the stack is created with ulKeepVisited set.
    JB2_ULong* pulVisited;
};

struct JB2_Component {
    // The bounds place the component within the stripe it was found in, while ulHeight, ulWidth
    // and the bitmap describe its shape independently of that place.
    JB2_ULong ulLeft;
    JB2_ULong ulRight;
    JB2_ULong ulTop;
    JB2_ULong ulBottom;
    JB2_ULong ulNumberPixels;
    JB2_ULong ulNumberHoles;
    JB2_ULong ulHeight;
    JB2_ULong ulWidth;
    // Packed rows of ulByteWidth bytes. Row r starts r * ulByteWidth bytes in, so with 3 bytes per
    // row, row 4 begins at byte 12.
    unsigned char* pucBitmap;
    JB2_ULong ulByteWidth;
    // Scratch map with one byte per pixel, the form the flood fills work on, as opposed to the
    // packed pucBitmap.
    unsigned char* pucGroupMap;
    JB2_Stack* pStack;
    // The dictionary symbol that stands for this component once one has been chosen. The two
    // shifts below say how far the component's position is displaced against that symbol, and as
    // signed chars they reach from -128 to 127.
    JB2_Symbol* pSymbol;
    signed char cYShift;
    signed char cXShift;
    // The component's number in raster order of its first run: breaks ties between components
    // of equal size, so that output does not depend on the sort.
    JB2_ULong ulRasterIndex;
};

// The components sit by value in a single block, so a JB2_Component pointer names a slot. Sorting
// moves the contents, and pointers taken before it must be fetched again.
struct JB2_Component_Array {
    JB2_ULong ulSize;
    JB2_Component* pComponents;
};

JB2_Error JB2_Run_Array_New(JB2_Run_Array** ppArray, JB2_Memory* pMemory, JB2_ULong ulBlockSize, JB2_Message* pMessage);
JB2_Error JB2_Run_Array_Delete(JB2_Run_Array** ppArray, JB2_Memory* pMemory);
// Reads a row with eight pixels per byte and records its black stretches. Memory is passed in
// because a long row may need a further block.
JB2_Error JB2_Run_Array_Add_Packed_Line(JB2_Run_Array* pArray, JB2_Memory* pMemory, const unsigned char* pucRow,
                                        JB2_ULong ulWidth, JB2_ULong ulRow);
// Run this after the last row has been added and before asking for component counts or indices,
// since those are settled only once touching runs have been joined.
JB2_Error JB2_Run_Array_Connect_Runs(JB2_Run_Array* pArray, JB2_Memory* pMemory);
JB2_ULong JB2_Run_Array_Get_Number_Of_Components(const JB2_Run_Array* pArray);
JB2_Error JB2_Run_Array_Get_Entry(const JB2_Run_Array* pArray, JB2_ULong ulIndex, JB2_Run** ppRun);
JB2_ULong JB2_Run_Get_Left(const JB2_Run* pRun);
JB2_ULong JB2_Run_Get_Right(const JB2_Run* pRun);
JB2_ULong JB2_Run_Get_Row(const JB2_Run* pRun);
JB2_Run* JB2_Run_Get_Next(const JB2_Run* pRun);
JB2_ULong JB2_Run_Get_Component_Index(const JB2_Run* pRun);

// Turns connected runs into components with bounds and bitmaps, so JB2_Run_Array_Connect_Runs must
// have succeeded on pRuns first.
JB2_Error JB2_Component_Array_New(JB2_Component_Array** ppArray, JB2_Memory* pMemory, JB2_Run_Array* pRuns,
                                  JB2_ULong ulSizeFilter, JB2_Message* pMessage);
// Components can drop out during the sort, with their number reported in pulRemoved. Read the
// array size again afterwards rather than reusing an earlier one.
JB2_Error JB2_Component_Array_Sort_Components(JB2_Component_Array* pArray, JB2_ULong* pulRemoved);
JB2_ULong JB2_Component_Array_Get_Size(const JB2_Component_Array* pArray);
JB2_Error JB2_Component_Array_Get_Component(const JB2_Component_Array* pArray, JB2_ULong ulIndex,
                                            JB2_Component** ppComponent);
JB2_Error JB2_Component_Array_Delete(JB2_Component_Array** ppArray, JB2_Memory* pMemory);

JB2_ULong JB2_Component_Get_Left(const JB2_Component* c);
JB2_ULong JB2_Component_Get_Top(const JB2_Component* c);
JB2_ULong JB2_Component_Get_Width(const JB2_Component* c);
JB2_ULong JB2_Component_Get_Height(const JB2_Component* c);
JB2_ULong JB2_Component_Get_Number_Pixels(const JB2_Component* c);
JB2_ULong JB2_Component_Get_Byte_Width(const JB2_Component* c);
unsigned char* JB2_Component_Get_Line(const JB2_Component* c, JB2_ULong ulRow);
JB2_Symbol* JB2_Component_Get_Symbol(const JB2_Component* c);
JB2_Error JB2_Component_Set_Symbol(JB2_Component* c, JB2_Symbol* pSymbol);
signed char JB2_Component_Get_Y_Shift(const JB2_Component* c);
JB2_Error JB2_Component_Set_Y_Shift(JB2_Component* c, signed char cShift);
signed char JB2_Component_Get_X_Shift(const JB2_Component* c);
JB2_Error JB2_Component_Set_X_Shift(JB2_Component* c, signed char cShift);
int JB2_Component_Is_Tiny(const JB2_Component* c);
// Takes a writable component and the memory manager because the count may have to be worked out
// first. JB2_Component_Recount_Number_Holes is the call to use when the bitmap has changed and a
// stored count would be stale.
JB2_ULong JB2_Component_Get_Number_Holes(JB2_Component* c, JB2_Memory* pMemory);
JB2_ULong JB2_Component_Recount_Number_Holes(JB2_Component* c, JB2_Memory* pMemory);
JB2_Error JB2_Component_Set_Number_Holes(JB2_Component* c, JB2_ULong ulHoles);
JB2_ULong JB2_Component_Recount_Number_Cells(JB2_Component* c, JB2_Memory* pMemory);
JB2_ULong JB2_Component_Recount_Number_Connected(JB2_Component* c, JB2_Memory* pMemory);
// Compares the structure of two shapes, not their pixel distance. A ring and a ring with a tiny
// gap differ in a few pixels, yet have one hole and none. The answer goes to pulSame, while the
// return value reports errors alone.
JB2_Error _JB2_Component_Check_Topology(JB2_Component* pA, JB2_Memory* pMemory, JB2_Component* pB, JB2_ULong* pulSame);

JB2_Error JB2_Stack_New(JB2_Stack** ppStack, JB2_Memory* pMemory, JB2_ULong ulCapacity, JB2_ULong ulKeepVisited);
JB2_Error JB2_Stack_Delete(JB2_Stack** ppStack, JB2_Memory* pMemory);
// Spreads from (ulX, ulY) to the left, right, upper and lower neighbours that hold ucTarget.
// Pixels that touch just at a corner are not connected, so two black pixels on a diagonal count as
// two areas.
JB2_Error JB2_Stack_Flood_Fill_4(JB2_Stack* pStack, unsigned char* pucMap, unsigned char ucTarget,
                                 unsigned char ucReplacement, JB2_ULong ulX, JB2_ULong ulY, JB2_ULong ulMapWidth,
                                 JB2_ULong ulMapHeight);
// Fills in the same manner and also gathers the measure that JB2_Stack_Compactness returns, so
// read that value after this call and before the next fill.
JB2_Error JB2_Stack_Flood_Fill_Compact(JB2_Stack* pStack, unsigned char* pucMap, unsigned char ucTarget,
                                       unsigned char ucReplacement, JB2_ULong ulX, JB2_ULong ulY, JB2_ULong ulMapWidth,
                                       JB2_ULong ulMapHeight);
JB2_ULong JB2_Stack_Number_Visited_Pixels(const JB2_Stack* pStack);
JB2_ULong JB2_Stack_Compactness(const JB2_Stack* pStack);
// Flips in the packed bitmap the pixels that the last fill visited, which removes them where they
// were set. Visited pixels are single numbers, so ulMapWidth is needed to split them: in a map 20
// wide, 45 is row 2, column 5.
JB2_Error JB2_Stack_XOR_Visited_Pixels(JB2_Stack* pStack, unsigned char* pucBitmap, JB2_ULong ulMapWidth,
                                       JB2_ULong ulByteWidth);

// ---- Match scores ---------------------------------------------------------------------------------

#define JB2_SCORE_NO_MATCH 4294967295ull
// The reserved scores lie at the top of the 32-bit range, 0xFFFFFFFC, 0xFFFFFFFD and 0xFFFFFFFF.
// They fit a uint32_t score and compare as worse than an ordinary one, because lower means more
// alike.
#define JB2_SCORE_PIXEL_COUNT_MISMATCH 4294967292ull
#define JB2_SCORE_TOPOLOGY_MISMATCH 4294967293ull

// Number of one bits in a byte value, for counting differing pixels eight at a time. Bytes 0xB4
// and 0x94 XOR to 0x20, whose entry is 1, so the two differ in a single pixel.
extern const unsigned char pucNumberOfSetBits[256];

// Holds one component fixed while others are scored against it. Its size, pixel count and limits
// are kept here, so they need not be worked out anew for each candidate.
struct JB2_Component_Match {
    JB2_Component* pComponent;
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulNumberPixels;
    // The limit on differing pixels depends on the component's size through
    // _JB2_Component_Match_Budget, so a small shape tolerates fewer differences than a large one.
    JB2_ULong ulMaxDifferentPixels;
    JB2_ULong ulMaxWeightedScore;
    // Receives the XOR of the two bitmaps, in which a set bit marks a pixel where they disagree.
    // The block is kept between comparisons, and ulXORBufferSize is its allocated size, whereas
    // the rows and columns below describe the comparison at hand.
    unsigned char* pucXORBuffer;
    JB2_ULong ulXORBufferSize;
    JB2_ULong ulXORColumns;
    JB2_ULong ulXORRows;
    JB2_ULong ulXORByteWidth;
    JB2_ULong ulXORStart;
};

JB2_Error JB2_Component_Match_New(JB2_Component_Match** ppMatch, JB2_Memory* pMemory, JB2_Component* pA,
                                  JB2_Message* pMessage);
// Points an existing match object at another component, which saves a delete and a new allocation
// when many components are tried in turn.
JB2_Error JB2_Component_Match_Initialize(JB2_Component_Match* pMatch, JB2_Memory* pMemory, JB2_Component* pA,
                                         JB2_Message* pMessage);
JB2_Error JB2_Component_Match_Delete(JB2_Component_Match** ppMatch, JB2_Memory* pMemory);
// A negative outcome is a score, not an error: a mismatch is reported as one of the reserved
// values in pulScore. Check the return value first, then the score.
JB2_Error JB2_Component_Match_Calculate_Score(JB2_Component_Match* pMatch, JB2_Memory* pMemory, JB2_Component* pB,
                                              JB2_ULong ulShift, JB2_ULong* pulScore, JB2_ULong ulFull);
// Takes no memory manager, so it works with what the match object already holds. The budget lets
// it give up on a pair as soon as the differences exceed what would be accepted.
JB2_Error JB2_Component_Match_Calculate_Score_Fast(JB2_Component_Match* pMatch, JB2_Component* pB, JB2_ULong ulBudget,
                                                   JB2_ULong* pulScore);
// A cheap test on widths alone, meant to come before the bitmaps are compared.
JB2_ULong JB2_Component_Match_Check_Widths(const JB2_Component_Match* pMatch, const JB2_Component* pB);
// The error budget of a component with p black pixels.
JB2_ULong _JB2_Component_Match_Budget(JB2_ULong ulPixels);

// ---- Classification --------------------------------------------------------------------------------

extern const double qualities[11];

// A scored pair of components. Three 32-bit fields make 12 bytes per edge, which counts because a
// group can have very many pairs; component numbers must fit 32 bits in return.
struct JB2_Class_Edge {
    uint32_t ulFirst;
    uint32_t ulSecond;
    uint32_t ulScore;
};

// One member of the spanning tree with the member it hangs from and the score of that link.
struct JB2_Tree_Entry {
    JB2_ULong ulNode;
    JB2_ULong ulParent;
    JB2_ULong ulScore;
};

// A set of components tied together by good matches, treated as a graph. Edges are collected first
// and then reduced to a minimum spanning tree, so that members can be coded relative to a close
// relative instead of from scratch.
struct JB2_Component_Class {
    JB2_ULong ulNumberOfComponents;
    JB2_ULong ulNumberOfNodes;
    JB2_ULong ulMaxIndex;
    JB2_ULong ulBase;
    // This array and pulComponentOfNode are inverses of each other. Members are numbered densely
    // as nodes: components 4, 9 and 17 of a group could be nodes 0, 1 and 2. Change one array and
    // the other must follow.
    JB2_ULong* pulNodeOfComponent;
    JB2_ULong* pulComponentOfNode;
    // A spanning tree over n nodes has n - 1 edges, so five nodes give four, however many entries
    // pEdges holds.
    JB2_ULong ulNumberOfTreeEdges;
    JB2_ULong ulNumberOfEdges;
    JB2_ULong ulEdgeCapacity;
    JB2_Class_Edge* pEdges;
    JB2_Tree_Entry* pTree;
    // A component outside the class that resembles it, stored with its shift by
    // JB2_Component_Class_Set_Match. The class merely points at it and does not own it.
    JB2_Component* pMatch;
    signed char cMatchShift;
    JB2_ULong* pulLabels;
    JB2_ULong* pulDegrees;
    JB2_ULong ulMaxDegree;
    JB2_ULong ulRoot;
    JB2_ULong ulSingleDegree; // the degree counter of a single-member class
};

// Summary of similar components. A candidate's pixel count and width can be held against the mean
// and the width range before the representative's bitmap is compared.
struct JB2_Cluster {
    JB2_ULong ulNumberOfMembers;
    double dMeanPixels;
    JB2_ULong ulMinWidth;
    JB2_ULong ulMaxWidth;
    JB2_ULong ulThreshold;
    JB2_ULong ulRepresentative;
};

// Scores are held in 32 bits: ordinary scores are small and the reserved ones are 32-bit values.
struct JB2_Component_Group {
    // Gathers components of one height and splits them into classes. The component pointers are
    // borrowed from the component array, so that array must outlive the group and must not be
    // sorted meanwhile.
    JB2_ULong ulCapacity;
    JB2_ULong ulCount;
    JB2_ULong ulHeight;
    JB2_Component** ppComponents;
    uint32_t* pulScores;
    JB2_ULong ulNumberOfClasses;
    JB2_ULong* pulClassIndex;
    JB2_Component_Class** ppClasses;
    JB2_ULong ulNumberOfClusters;
    JB2_ULong* pulClusterIndex;
    JB2_ULong ulEdgeCapacity;
    JB2_ULong ulNumberOfEdges;
    JB2_Class_Edge* pEdges;
    JB2_Cluster* pClusters;
    // Set through JB2_Component_Group_Set_Lossless and JB2_Component_Group_Set_Match_Quality. Both
    // settings influence which pairs count as matches, so they belong before
    // JB2_Component_Group_Create_Classes.
    JB2_ULong ulLossless;
    double dQualityFactor;
};

JB2_Error JB2_Component_Group_New(JB2_Component_Group** ppGroup, JB2_Memory* pMemory, JB2_ULong ulHeight, JB2_ULong ulN,
                                  JB2_Message* pMessage);
JB2_Error JB2_Component_Group_Set_Lossless(JB2_Component_Group* pGroup, JB2_ULong ulLossless);
// The table qualities has eleven entries, so a number that selects one of them lies between 0 and
// 10.
JB2_Error JB2_Component_Group_Set_Match_Quality(JB2_Component_Group* pGroup, JB2_ULong ulQuality);
JB2_Error JB2_Component_Group_Add(JB2_Component_Group* pGroup, JB2_Component* pComponent);
// Compares the members and forms the classes, so add the components before this call. The class
// getters below have nothing to return until it has succeeded.
JB2_Error JB2_Component_Group_Create_Classes(JB2_Component_Group* pGroup, JB2_Memory* pMemory, JB2_ULong* pulClasses,
                                             JB2_ULong ulBase, JB2_Message* pMessage);
JB2_ULong JB2_Component_Group_Get_Number_Of_Classes(const JB2_Component_Group* pGroup);
JB2_Error JB2_Component_Group_Get_Class(const JB2_Component_Group* pGroup, JB2_ULong ulIndex,
                                        JB2_Component_Class** ppClass);
JB2_ULong _JB2_Component_Group_Get_Height(const JB2_Component_Group* pGroup);
// Looks for likenesses between this group's classes and those of another group, so shapes that
// ended up in different heights can still share a symbol. Both groups need their classes first.
JB2_Error JB2_Component_Group_Match_Previous(JB2_Component_Group* pGroup, JB2_Component_Group* pPrevious,
                                             JB2_Component_Array* pComponents, JB2_Memory* pMemory,
                                             JB2_Message* pMessage);
JB2_Error JB2_Component_Group_Delete(JB2_Component_Group** ppGroup, JB2_Memory* pMemory);

JB2_Error JB2_Component_Class_New(JB2_Component_Class** ppClass, JB2_Memory* pMemory, JB2_ULong ulCount,
                                  JB2_ULong ulMaxIndex, JB2_ULong ulBase, JB2_Message* pMessage);
// A class of one has no pairs, so it needs neither edges nor a tree calculation.
JB2_Error JB2_Component_Class_New_Single(JB2_Component_Class** ppClass, JB2_Memory* pMemory, JB2_ULong ulIndex,
                                         JB2_ULong ulBase, JB2_Message* pMessage);
JB2_Error JB2_Component_Class_Add_Edge(JB2_Component_Class* pClass, JB2_ULong ulI, JB2_ULong ulJ, JB2_ULong ulScore);
// Call it after the last JB2_Component_Class_Add_Edge and before reading the root or the nodes.
// With scores 3 for A-B, 4 for B-C and 9 for A-C, the tree keeps the first two edges and leaves
// out A-C, at a total of 7.
JB2_Error JB2_Component_Class_Calculate_Minimum_Spanning_Tree(JB2_Component_Class* pClass, JB2_Memory* pMemory);
JB2_ULong JB2_Component_Class_Get_Number_Components(const JB2_Component_Class* pClass);
JB2_Error JB2_Component_Class_Get_Root(const JB2_Component_Class* pClass, JB2_ULong* pulIndex, JB2_ULong* pulDegree);
// Lets the caller walk the tree by position ulK. Parent and score tell what the node would be
// refined from and how far apart the two are.
JB2_Error JB2_Component_Class_Get_Spanning_Tree_Node(const JB2_Component_Class* pClass, JB2_ULong ulK,
                                                     JB2_ULong* pulIndex, JB2_ULong* pulParent, JB2_ULong* pulDegree,
                                                     JB2_ULong* pulScore);
JB2_Error JB2_Component_Class_Set_Match(JB2_Component_Class* pClass, JB2_Component* pMatch, signed char cShift);
JB2_Error JB2_Component_Class_Get_Match(const JB2_Component_Class* pClass, JB2_Component** ppMatch,
                                        signed char* pcShift);
JB2_Error JB2_Component_Class_Increment_Node_Degree(JB2_Component_Class* pClass, JB2_ULong ulNode);
JB2_Error JB2_Component_Class_Delete(JB2_Component_Class** ppClass, JB2_Memory* pMemory);

// ---- Symbols and instances (encoding half) ----------------------------------------------------

struct JB2_Symbol_Refine {
    // Describes a symbol as a refinement of another one. pReference must be available to the
    // decoder first, so the reference has to come earlier in the coding order.
    JB2_Symbol* pReference;
    signed char cDx;
    signed char cDy;
};

// Describes a symbol made of exactly two others, with a position for each within the combined
// bitmap. Entry numbers used with it are therefore 0 and 1.
struct JB2_Symbol_Aggregate {
    JB2_Symbol* pSymbol[2];
    signed char cX[2];
    signed char cY[2];
};

JB2_Component* JB2_Symbol_Get_Component(const JB2_Symbol* pSymbol);
// The number under which the encoded data refers to the symbol. It is assigned at export, so a
// value read before then is not yet the final one.
JB2_Error JB2_Symbol_Set_Enc_Index(JB2_Symbol* pSymbol, JB2_ULong ulIndex);
JB2_ULong JB2_Symbol_Get_Enc_Index(const JB2_Symbol* pSymbol);
// Usage counts have to move with the references: raise one when something starts to point at the
// symbol and lower it when that ends. JB2_Symbol_Dict_Remove_Unused_Symbols depends on them.
JB2_Error JB2_Symbol_Inc_Used_Count(JB2_Symbol* pSymbol);
JB2_Error JB2_Symbol_Dec_Used_Count(JB2_Symbol* pSymbol);
JB2_ULong JB2_Symbol_Get_Used_Count(const JB2_Symbol* pSymbol);
// The number of instances the symbol is built from in JBIG2 terms: one for a refinement of a
// single reference, two for a JB2_Symbol_Aggregate.
JB2_ULong JB2_Symbol_Get_RefAgg_Num(const JB2_Symbol* pSymbol);
JB2_Error JB2_Symbol_Set_Refine_Symbol(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_Symbol* pReference,
                                       signed char cDx, signed char cDy);
JB2_Symbol* JB2_Symbol_Get_Refine_Symbol(const JB2_Symbol* pSymbol, signed char* pcDx, signed char* pcDy);
JB2_Error JB2_Symbol_Set_Aggregated_Symbols(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_Symbol* pFirst,
                                            JB2_Symbol* pSecond, signed char cDx, signed char cDy);
JB2_Symbol* JB2_Symbol_Get_Aggregated_Symbol(const JB2_Symbol* pSymbol, JB2_ULong ulEntry, signed char* pcX,
                                             signed char* pcY);
JB2_Error JB2_Symbol_Copy_Details_From_Component(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_Component* pComponent);
// Draws the two parts into one bitmap, so JB2_Symbol_Set_Aggregated_Symbols has to come first.
JB2_Error JB2_Symbol_Aggregation_Create_Bitmap(JB2_Symbol* pSymbol, JB2_Memory* pMemory);
JB2_Error JB2_Symbol_Shape_Unify_Component(JB2_Symbol* pSymbol, JB2_Memory* pMemory, JB2_Component* pComponent,
                                           JB2_ULong ulQuality, JB2_ULong* pulNotUnified, JB2_Message* pMessage);
JB2_Error JB2_Symbol_Array_Remove_Symbol(JB2_Symbol_Array* pArray, JB2_Memory* pMemory, JB2_ULong ulIndex);
// JBIG2 codes new symbols in height classes, with heights and widths sent as differences. The
// order must be settled before indices are assigned, or they would name the wrong symbols.
JB2_Error JB2_Symbol_Array_Sort_Symbols(JB2_Symbol_Array* pArray);

JB2_Error JB2_Symbol_Instance_Array_Append_Instance(JB2_Symbol_Instance_Array* pArray, JB2_Memory* pMemory,
                                                    JB2_Symbol* pSymbol, JB2_Component* pComponent, JB2_ULong ulRefine,
                                                    JB2_ULong ulUpdateMode, JB2_Message* pMessage);
JB2_Error JB2_Symbol_Instance_Array_Get_Instance(const JB2_Symbol_Instance_Array* pArray, JB2_ULong ulIndex,
                                                 JB2_Symbol_Instance** ppInstance);
JB2_ULong JB2_Symbol_Instance_Array_Get_Number_Of_Instances(const JB2_Symbol_Instance_Array* pArray);
JB2_ULong JB2_Symbol_Instance_Array_Get_Aggregated(const JB2_Symbol_Instance_Array* pArray, JB2_ULong ulIndex);
// A text region sends instance positions strip by strip as differences, so instances have to be in
// that order before encoding.
JB2_Error JB2_Symbol_Instance_Array_Sort(JB2_Symbol_Instance_Array* pArray);
// A symbol used very rarely does not repay its dictionary entry. ulMinimum sets the bar, and
// pulRemoved reports how many instances were taken out, so counts read earlier are out of date.
JB2_Error JB2_Symbol_Instance_Array_Remove_Infrequent(JB2_Symbol_Instance_Array* pArray, JB2_ULong ulMinimum,
                                                      JB2_ULong* pulRemoved);
// Joins instances into combined symbols, which are added to pDict. This changes both the instance
// list and the usage counts.
JB2_Error JB2_Symbol_Instance_Array_Aggregate(JB2_Symbol_Instance_Array* pArray, JB2_Memory* pMemory,
                                              JB2_Symbol_Dict* pDict, JB2_Message* pMessage);
JB2_ULong JB2_Symbol_Instance_Get_Width(const JB2_Symbol_Instance* pInstance);
JB2_ULong JB2_Symbol_Instance_Get_Height(const JB2_Symbol_Instance* pInstance);
JB2_ULong JB2_Symbol_Instance_Get_Byte_Width(const JB2_Symbol_Instance* pInstance);

// ---- Symbol dictionaries (encoding half) -------------------------------------------------------

JB2_Error JB2_Symbol_Dict_Set_Template(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Template(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Set_RTemplate(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_RTemplate(const JB2_Symbol_Dict* pDict);
// Says that new symbols may be coded as refinements or aggregates of others instead of as plain
// bitmaps. It changes how a decoder reads the whole dictionary.
JB2_Error JB2_Symbol_Dict_Set_Ref_Agg_Flag(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Ref_Agg_Flag(const JB2_Symbol_Dict* pDict);
// Chooses Huffman coding over arithmetic coding. The table selections further down have meaning
// only when it is set.
JB2_Error JB2_Symbol_Dict_Set_Huff_Flag(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Huff_Flag(const JB2_Symbol_Dict* pDict);
// A dictionary may start from the arithmetic statistics that an earlier one retained. That works
// only if the earlier one set its retained flag and both use the same templates.
JB2_Error JB2_Symbol_Dict_Set_Coding_Context_Used(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_Error JB2_Symbol_Dict_Set_Coding_Context_Retained(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Coding_Context_Used(const JB2_Symbol_Dict* pDict);
JB2_ULong JB2_Symbol_Dict_Get_Coding_Context_Retained(const JB2_Symbol_Dict* pDict);
// SDHUFFAGGINST and SDHUFFBMSIZE take 0 or 1, SDHUFFDH and SDHUFFDW 0, 1 or 3 (-500 otherwise).
JB2_Error JB2_Symbol_Dict_Set_Huff_Agg_Inst_Flag(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Huff_Agg_Inst_Flag(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Set_Huff_Size_Flag(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Huff_Size_Flag(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Set_Huff_Height_Flag(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Huff_Height_Flag(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Set_Huff_Width_Flag(JB2_Symbol_Dict* pDict, JB2_ULong ulValue);
JB2_ULong JB2_Symbol_Dict_Get_Huff_Width_Flag(const JB2_Symbol_Dict* pDict);
// Replace the export map with n zeroed entries, or the new symbols with n fresh ones (n at
// most 2^32 - 1); on failure the dictionary keeps what it had.
JB2_Error JB2_Symbol_Dict_Set_Number_Of_Exported_Symbols(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory,
                                                         JB2_ULong ulCount, JB2_Message* pMessage);
JB2_Error JB2_Symbol_Dict_Set_Number_Of_New_Symbols(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_ULong ulCount,
                                                    JB2_Message* pMessage);
// Puts the adaptive template pixels at their standard places. Generic template 0 has four such
// pixels and templates 1 to 3 have one, so pass the template that will really be used.
JB2_Error JB2_Symbol_Dict_Set_Nominal_AT_Positions(JB2_Symbol_Dict* pDict, JB2_ULong ulTemplate);
// The same for refinement, where template 0 has two adaptive pixels and template 1 has none.
JB2_Error JB2_Symbol_Dict_Set_Nominal_Ref_AT_Positions(JB2_Symbol_Dict* pDict, JB2_ULong ulTemplate);
JB2_ULong JB2_Symbol_Dict_Get_Number_Of_Candidate_Symbols(const JB2_Symbol_Dict* pDict);
JB2_Error JB2_Symbol_Dict_Get_Candidate_Symbol(const JB2_Symbol_Dict* pDict, JB2_ULong ulIndex, JB2_Symbol** ppSymbol);
// Write callback that collects encoder output in the dictionary passed as pDict. It returns the
// number of bytes taken, and a result below ulLength is how a failure reaches the writer.
JB2_ULong JB2_Symbol_Dict_Store_Data_Callback(const unsigned char* pucData, JB2_ULong ulOffset, JB2_ULong ulLength,
                                              void* pDict);
JB2_Error JB2_Symbol_Dict_Add_Direct_Component(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Component* pComponent,
                                               JB2_Symbol** ppSymbol, JB2_Message* pMessage);
JB2_Error JB2_Symbol_Dict_Add_Refine_Component(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Component* pComponent,
                                               JB2_Symbol* pReference, JB2_Symbol** ppSymbol, JB2_Message* pMessage);
// The offsets come in as JB2_Long but are stored as signed chars in JB2_Symbol_Aggregate, so a
// distance such as 200 cannot be represented.
JB2_Error JB2_Symbol_Dict_Add_Aggregation(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Symbol* pFirst,
                                          JB2_Symbol* pSecond, JB2_Long lDx, JB2_Long lDy, JB2_Symbol** ppSymbol,
                                          JB2_Message* pMessage);
// Belongs before the export step below: a symbol removed after indices were assigned would leave a
// gap and shift the ones behind it.
JB2_Error JB2_Symbol_Dict_Remove_Unused_Symbols(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory);
JB2_Error JB2_Symbol_Dict_Export_Symbols_And_Assign_Indices(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory,
                                                            JB2_Message* pMessage);
// Comes last, once the flags, templates, symbols and indices are final, because they determine the
// coded bytes.
JB2_Error JB2_Symbol_Dict_Encode(JB2_Symbol_Dict* pDict, JB2_Memory* pMemory, JB2_Message* pMessage);

// ---- Segment builders and data headers used by the encoder ----------------------------------

JB2_Error JB2_File_Add_Immediate_Generic_Region_Segment(JB2_File* pFile, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                                        JB2_ULong ulHeight, JB2_ULong ulCoder, JB2_ULong ulTemplate,
                                                        JB2_Segment** ppSegment, JB2_Message* pMessage);
JB2_Error JB2_File_Add_Immediate_Text_Region_Segment(JB2_File* pFile, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                                     JB2_ULong ulHeight, JB2_Segment** ppSegment,
                                                     JB2_Message* pMessage);
JB2_Error JB2_File_Add_Symbol_Dictionary_Segment(JB2_File* pFile, JB2_Memory* pMemory, JB2_Segment** ppSegment,
                                                 JB2_Message* pMessage);
JB2_Error _JB2_File_Set_Standard_Region_Fields(JB2_Segment* pSegment, JB2_ULong ulWidth, JB2_ULong ulHeight);

// Has the same shape as the dictionary's store callback, with the segment as its parameter, so the
// same encoders can write into either.
JB2_ULong JB2_Segment_Generic_Region_Write_Callback(const unsigned char* pucData, JB2_ULong ulOffset,
                                                    JB2_ULong ulSize, void* pSegment);
JB2_Error JB2_Segment_Text_Region_Set_Flags(JB2_Segment* s, JB2_ULong v);
JB2_Error JB2_Segment_Text_Region_Set_Nominal_AT_Positions(JB2_Segment* s);
JB2_Error JB2_Segment_Text_Region_Set_Number_Of_Instances(JB2_Segment* s, JB2_ULong v);
// JBIG2 allows strips of 1, 2, 4 or 8 rows. With strips of 4, an instance at T = 13 lies in the
// strip that starts at 12, and the remaining 1 is coded in two bits.
JB2_Error JB2_Segment_Text_Region_Set_Strip_Size(JB2_Segment* s, JB2_ULong v);
JB2_ULong JB2_Segment_Text_Region_Store_Data_Callback(const unsigned char* pucData, JB2_ULong ulOffset,
                                                      JB2_ULong ulSize, void* pSegment);
// Encodes the instances with the flags, strip size and positions already stored in the segment, so
// set those first. The symbols must have their final indices by then.
JB2_Error JB2_Segment_Text_Region_Encode(JB2_Segment* s, JB2_Memory* pMemory, JB2_Symbol_Instance_Array* pInstances,
                                         JB2_Message* pMessage);

// ---- Symbol dictionary and text region encoders ---------------------------------------------------

struct JB2_Encoder_Symbol_Dict;
// This type and JB2_Encoder_Symbol_Dict are declared without their fields, so users of this header
// can hold pointers to them but must go through the New, Encode and Delete calls.
struct JB2_Encoder_Text_Region;

JB2_Error JB2_Encoder_Symbol_Dict_New(JB2_Encoder_Symbol_Dict** ppEncoder, JB2_Memory* pMemory, JB2_Symbol_Dict* pDict,
                                      JB2_Message* pMessage);
JB2_Error JB2_Encoder_Symbol_Dict_Encode(JB2_Encoder_Symbol_Dict* pEncoder, JB2_Memory* pMemory,
                                         JB2_Message* pMessage);
JB2_Error JB2_Encoder_Symbol_Dict_Delete(JB2_Encoder_Symbol_Dict** ppEncoder, JB2_Memory* pMemory);

JB2_Error JB2_Encoder_Text_Region_New(JB2_Encoder_Text_Region** ppEncoder, JB2_Memory* pMemory, JB2_Segment* pSegment,
                                      JB2_Message* pMessage);
JB2_Error JB2_Encoder_Text_Region_Encode(JB2_Encoder_Text_Region* pEncoder, JB2_Memory* pMemory,
                                        JB2_Symbol_Instance_Array* pInstances, JB2_Message* pMessage);
JB2_Error JB2_Encoder_Text_Region_Delete(JB2_Encoder_Text_Region** ppEncoder, JB2_Memory* pMemory);
// An aggregate symbol is coded inside the dictionary like a tiny text region holding its parts.
// ulHuff decides whether the bits go to pHuffman or to pMQ, so the chosen one must be present.
JB2_Error JB2_Encoder_Text_Region_Encode_Aggregation(JB2_Symbol_Dict* pDict, JB2_Symbol* pSymbol, JB2_Memory* pMemory,
                                                     JB2_MQ_Encoder* pMQ, JB2_Huffman_Encoder* pHuffman,
                                                     JB2_ULong ulHuff, JB2_Message* pMessage);

// ---- Stripe encoder -------------------------------------------------------------------------------

struct JB2_Stripe_Encoder {
    // Collects rows until a stripe is complete and then passes through the coding steps on the
    // shared buffer. The text step takes out what it has coded as symbols, and the clean-up step
    // deals with what is left, so the order of the steps matters.
    JB2_ULong ulWidth;
    JB2_ULong ulHeight;
    JB2_ULong ulScalingFactor;
    // Rows received so far. It decides where the next row goes and whether the stripe has enough
    // of them to be coded.
    JB2_ULong ulNumberOfLines;
    unsigned char* pucBuffer;
    JB2_ULong ulLineBytes;
    // Tells the later steps that nothing remains to be coded in this stripe.
    JB2_ULong ulFullyEncoded;
    unsigned char* pucLineBuffer;
    JB2_ULong ulLossless;
    JB2_ULong ulMatchQuality;
    JB2_ULong ulGenericRegion;
};

JB2_Error JB2_Stripe_Encoder_New(JB2_Stripe_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulWidth,
                                 JB2_ULong ulHeight, JB2_ULong ulLossless, JB2_ULong ulQuality, JB2_Message* pMessage);
JB2_Error JB2_Stripe_Encoder_Delete(JB2_Stripe_Encoder** ppEncoder, JB2_Memory* pMemory);
// Rows carry no number, so they must come from top to bottom.
JB2_Error JB2_Stripe_Encoder_Add_Line(JB2_Stripe_Encoder* pEncoder, const unsigned char* pucRow);
unsigned char* JB2_Stripe_Encoder_Get_Line(const JB2_Stripe_Encoder* pEncoder, JB2_ULong ulRow);
// Distinct from JB2_Stripe_Encoder_Last_Line: this asks whether a stripe can be coded now, the
// other whether the page's input has come to its end.
int JB2_Stripe_Encoder_Has_Enough_Lines(const JB2_Stripe_Encoder* pEncoder);
int JB2_Stripe_Encoder_Last_Line(const JB2_Stripe_Encoder* pEncoder);
JB2_ULong JB2_Stripe_Encoder_Get_Stripe_Height(const JB2_Stripe_Encoder* pEncoder);
JB2_ULong JB2_Stripe_Encoder_Get_Stripe_Width(const JB2_Stripe_Encoder* pEncoder);
JB2_ULong JB2_Stripe_Encoder_Get_Stripe_Fully_Encoded(const JB2_Stripe_Encoder* pEncoder);
JB2_Error JB2_Stripe_Encoder_Set_Stripe_Fully_Encoded(JB2_Stripe_Encoder* pEncoder, JB2_ULong ulValue);
JB2_ULong JB2_Stripe_Encoder_Get_Lossless_Encoding_Flag(const JB2_Stripe_Encoder* pEncoder);
JB2_ULong JB2_Stripe_Encoder_Get_Match_Quality(const JB2_Stripe_Encoder* pEncoder);
JB2_ULong JB2_Stripe_Encoder_Get_Generic_Region_Flag(const JB2_Stripe_Encoder* pEncoder);
JB2_Error JB2_Stripe_Encoder_Set_Generic_Region_Flag(JB2_Stripe_Encoder* pEncoder, JB2_ULong ulValue);
JB2_Error JB2_Stripe_Encoder_Get_Scaling_Factor(const JB2_Stripe_Encoder* pEncoder, JB2_ULong* pulValue);
// XOR clears the component's pixels where the buffer has them set. Applying it a second time would
// bring them back, so it must be done once per component.
JB2_Error JB2_Stripe_Encoder_XOR_Component_With_Buffer(JB2_Stripe_Encoder* pEncoder, const JB2_Component* pComponent);
// Takes the symbol's pixels out at its text region position. If the symbol differs slightly from
// the page, the XOR leaves precisely the differing pixels behind. The coordinates are signed, so a
// position can lie before the buffer's edge.
JB2_Error JB2_Stripe_Encoder_Remove_Symbol_From_Buffer(JB2_Stripe_Encoder* pEncoder, const JB2_Symbol* pSymbol,
                                                       JB2_Long lS, JB2_Long lT);
// Works on the collected rows before the other steps, which then see its result in the buffer.
JB2_Error JB2_Stripe_Preprocessing(JB2_Stripe_Encoder* pEncoder);
JB2_Error JB2_Stripe_Half_Tone(JB2_Stripe_Encoder* pEncoder);
JB2_Error JB2_Stripe_Text(JB2_Stripe_Encoder* pEncoder, JB2_Memory* pMemory, JB2_File* pFile, JB2_ULong ulMatchingMode,
                          JB2_ULong ulTextTemplate, JB2_Message* pMessage);
// Steps of the text stripe: one component made an instance, and the instances removed from the page.
JB2_Error _JB2_Stripe_Text_Create_Instance_SPM(JB2_Stripe_Encoder* pEncoder, JB2_Symbol_Instance_Array* pInstances,
                                               JB2_Memory* pMemory, JB2_Component* pComponent, JB2_Symbol_Dict* pDict,
                                               JB2_Symbol* pSymbol, JB2_ULong ulExact, JB2_ULong ulLeaf,
                                               JB2_Message* pMessage);
JB2_Error _JB2_Stripe_Text_Update_Buffer(JB2_Stripe_Encoder* pEncoder, JB2_Symbol_Instance_Array* pInstances);
// Codes what the earlier steps left in the buffer as a generic region. It has to run after
// JB2_Stripe_Text, or the text would be coded twice.
JB2_Error JB2_Stripe_Clean_Up(JB2_Stripe_Encoder* pEncoder, JB2_Memory* pMemory, JB2_File* pFile, JB2_ULong ulCoder,
                              JB2_ULong ulGenericTemplate, JB2_Message* pMessage);

// ---- MQ encoding of one decision, inline for the bitmap coders --------------------------------

// The partition of MQ contexts that holds the given context, allocated on first use.
uint8_t* _JB2_MQ_Encoder_Partition(JB2_MQ_Encoder* pEncoder, JB2_ULong ulPartition);
// Codes one black or white decision and adapts the state byte at pucContext in place. The decoder
// repeats the same adaptation, so decisions and contexts must come in exactly the order in which
// it will read them.
void _JB2_MQ_Encoder_Code(JB2_MQ_Encoder* pEncoder, uint8_t* pucContext, int iBit);
