// Huffman tables: the table model, the standard tables B.1 to B.15, user-defined tables, the
// symbol ID table of a text region, prefix-code assignment and decoding trees; and the
// Huffman decoder that reads values through them.
#include "jb2_internal.h"

#include <cstring>

namespace {

// Turns lists of prefix lengths into Huffman tables and reads or writes values through them. A
// table is filled line by line, from the standard arrays, a coded table or run-coded symbol
// lengths, and then finalised, which checks the ranges, assigns the codes and builds the tree.
// Lookups need that step, and no line can be added after it. The last three lines of a table are,
// by position, lower range, upper range and OOB, a rule that building, decoding and encoding
// share. The encoder finds a line by value and packs its bits through a buffered writer.
struct Line {
    // A prefix length of 0 means the line has no code and only keeps its place.
    uint8_t prefLen, rangeLen;
    int32_t rangeLow;
};

// Each table in the line order of the table model: normal lines, lower range, upper range, OOB.
constexpr Line kB1[] = {{1, 4, 0}, {2, 8, 16}, {3, 16, 272}, {0, 32, -1}, {3, 32, 65808}, {0, 0, 0}};
// The line {4, 3, 3} has a 4-bit code and 3 offset bits, so it covers 3 to 10, and the next line
// begins at 11. JB2_Huffman_Table_Finalise checks that normal lines abut like this.
constexpr Line kB2[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 3, 3}, {5, 6, 11}, {0, 32, -1}, {6, 32, 75}, {6, 0, 0}};
constexpr Line kB3[] = {{8, 8, -256}, {1, 0, 0},       {2, 0, 1},     {3, 0, 2}, {4, 3, 3},
                        {5, 6, 11},   {8, 32, -257}, {7, 32, 75}, {6, 0, 0}};
constexpr Line kB4[] = {{1, 0, 1}, {2, 0, 2}, {3, 0, 3}, {4, 3, 4}, {5, 6, 12}, {0, 32, -1}, {5, 32, 76}, {0, 0, 0}};
constexpr Line kB5[] = {{7, 8, -255}, {1, 0, 1},       {2, 0, 2},     {3, 0, 3}, {4, 3, 4},
                        {5, 6, 12},   {7, 32, -256}, {6, 32, 76}, {0, 0, 0}};
constexpr Line kB6[] = {{5, 10, -2048}, {4, 9, -1024}, {4, 8, -512}, {4, 7, -256},  {5, 6, -128},
                        {5, 5, -64},    {4, 5, -32},   {2, 7, 0},    {3, 7, 128},   {3, 8, 256},
                        {4, 9, 512},    {4, 10, 1024}, {6, 32, -2049}, {6, 32, 2048}, {0, 0, 0}};
constexpr Line kB7[] = {{4, 9, -1024}, {3, 8, -512}, {4, 7, -256}, {5, 6, -128},   {5, 5, -64},  {4, 5, -32},
                        {4, 5, 0},     {5, 5, 32},   {5, 6, 64},   {4, 7, 128},    {3, 8, 256},  {3, 9, 512},
                        {3, 10, 1024}, {5, 32, -1025}, {5, 32, 2048}, {0, 0, 0}};
constexpr Line kB8[] = {{8, 3, -15}, {9, 1, -7},  {8, 1, -5},   {9, 0, -3},    {7, 0, -2},    {4, 0, -1},  {2, 1, 0},
                        {5, 0, 2},   {6, 0, 3},   {3, 4, 4},    {6, 1, 20},    {4, 4, 22},    {4, 5, 38},  {5, 6, 70},
                        {5, 7, 134}, {6, 7, 262}, {7, 8, 390},  {6, 10, 646},  {9, 32, -16},  {9, 32, 1670}, {2, 0, 0}};
constexpr Line kB9[] = {{8, 4, -31},  {9, 2, -15},   {8, 2, -11},  {9, 1, -7},  {7, 1, -5},   {4, 1, -3},
                        {3, 1, -1},   {3, 1, 1},     {5, 1, 3},    {6, 1, 5},   {3, 5, 7},    {6, 2, 39},
                        {4, 5, 43},   {4, 6, 75},    {5, 7, 139},  {5, 8, 267}, {6, 8, 523},  {7, 9, 779},
                        {6, 11, 1291}, {9, 32, -32}, {9, 32, 3339}, {2, 0, 0}};
constexpr Line kB10[] = {{7, 4, -21},  {8, 0, -5},   {7, 0, -4},    {5, 0, -3},   {2, 2, -2},    {5, 0, 2},
                         {6, 0, 3},    {7, 0, 4},    {8, 0, 5},     {2, 6, 6},    {5, 5, 70},    {6, 5, 102},
                         {6, 6, 134},  {6, 7, 198},  {6, 8, 326},   {6, 9, 582},  {6, 10, 1094}, {7, 11, 2118},
                         {8, 32, -22}, {8, 32, 4166}, {2, 0, 0}};
constexpr Line kB11[] = {{1, 0, 1},  {2, 1, 2},  {4, 0, 4},  {4, 1, 5},   {5, 1, 7},    {5, 2, 9},  {6, 2, 13}, {7, 2, 17},
                         {7, 3, 21}, {7, 4, 29}, {7, 5, 45}, {7, 6, 77},  {0, 32, -1},  {7, 32, 141}, {0, 0, 0}};
constexpr Line kB12[] = {{1, 0, 1},  {2, 0, 2},  {3, 1, 3},  {5, 0, 5},  {5, 1, 6},   {6, 1, 8},  {7, 0, 10}, {7, 1, 11},
                         {7, 2, 13}, {7, 3, 17}, {7, 4, 25}, {8, 5, 41}, {0, 32, -1}, {8, 32, 73}, {0, 0, 0}};
constexpr Line kB13[] = {{1, 0, 1},  {3, 0, 2},  {4, 0, 3},  {5, 0, 4},  {4, 1, 5},   {3, 3, 7},  {6, 1, 15}, {6, 2, 17},
                         {6, 3, 21}, {6, 4, 29}, {6, 5, 45}, {7, 6, 77}, {0, 32, -1}, {7, 32, 141}, {0, 0, 0}};
// Both range lines have prefix length 0 here, so this table can express -2 to 2 and nothing else.
constexpr Line kB14[] = {{3, 0, -2}, {3, 0, -1}, {1, 0, 0}, {3, 0, 1}, {3, 0, 2}, {0, 32, -3}, {0, 32, 3}, {0, 0, 0}};
constexpr Line kB15[] = {{7, 4, -24}, {6, 2, -8}, {5, 1, -4}, {4, 0, -2},    {3, 0, -1},   {1, 0, 0},  {3, 0, 1},
                         {4, 0, 2},   {5, 1, 3},  {6, 2, 5},  {7, 4, 9},     {7, 32, -25}, {7, 32, 25}, {0, 0, 0}};

struct Std {
    const Line* lines;
    unsigned count;
};
#define JB2_STD(t) {t, sizeof(t) / sizeof(t[0])}
// Indexed from 0, so entry 0 is table B.1 and entry 14 is B.15. Each count is taken from its array
// because the tables differ in length.
constexpr Std kStandard[15] = {JB2_STD(kB1),  JB2_STD(kB2),  JB2_STD(kB3),  JB2_STD(kB4),  JB2_STD(kB5),
                               JB2_STD(kB6),  JB2_STD(kB7),  JB2_STD(kB8),  JB2_STD(kB9),  JB2_STD(kB10),
                               JB2_STD(kB11), JB2_STD(kB12), JB2_STD(kB13), JB2_STD(kB14), JB2_STD(kB15)};
#undef JB2_STD

} // namespace

JB2_Error JB2_Huffman_Table_New(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!ppTable)
        return cJB2_Error_Internal;
    *ppTable = static_cast<JB2_Huffman_Table*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Huffman_Table)));
    if (!*ppTable) {
        JB2_ERR(pMessage, "Unable to allocate huffman table object!");
        return cJB2_Error_Out_Of_Memory;
    }
    return cJB2_Error_OK;
}

JB2_Error JB2_Huffman_Table_Delete(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory)
{
    if (!ppTable || !*ppTable)
        return cJB2_Error_Internal;
    JB2_Huffman_Table* t = *ppTable;
    if (t->pTree)
        JB2_Huffman_Tree_Delete(&t->pTree, pMemory);
    if (t->pEntries)
        JB2_Memory_Free(pMemory, &t->pEntries);
    return JB2_Memory_Free(pMemory, ppTable);
}

// Appends a line without code or type; both come from JB2_Huffman_Table_Finalise. A finalised
// table refuses new lines, because growing the array could move the entries that the tree nodes
// point to. The order of the calls is the order of the table, and it decides which of several
// equally long codes comes first.
JB2_Error JB2_Huffman_Table_Add_Entry(JB2_Huffman_Table* t, JB2_Memory* pMemory, JB2_ULong ulPrefixLength,
                                      JB2_ULong ulRangeLength, JB2_Long lRangeLow, JB2_Message* pMessage)
{
    if (!t || t->ulFinalised)
        return cJB2_Error_Internal;
    if (ulPrefixLength > 32) {
        JB2_ERR(pMessage, "Unable to create huffman table entries with prefixes longer than 32 bits!");
        return cJB2_Error_Unsupported;
    }
    if (t->ulNumberOfEntries == t->ulCapacity) {
        // Grows by 32 lines, or by the current size for large tables, so long symbol ID tables
        // are not copied over and over.
        JB2_ULong const grow = t->ulCapacity > 32 ? t->ulCapacity : 32;
        // The capacity runs 0, 32, 64, 128 and so on. It is raised only after the growth has
        // succeeded, so it matches the array.
        if (!_JB2_Memory_Grow(pMemory, &t->pEntries, t->ulCapacity * sizeof(JB2_Huffman_Entry),
                              (t->ulCapacity + grow) * sizeof(JB2_Huffman_Entry))) {
            JB2_ERR(pMessage, "Unable to allocate huffman table entries!");
            return cJB2_Error_Internal;
        }
        t->ulCapacity += grow;
    }
    JB2_Huffman_Entry& e = t->pEntries[t->ulNumberOfEntries++];
    e.ucPrefixLength = static_cast<uint8_t>(ulPrefixLength);
    e.ucRangeLength = static_cast<uint8_t>(ulRangeLength);
    e.lRangeLow = lRangeLow;
    e.ulPrefixCode = 0;
    e.eType = 0;
    return cJB2_Error_OK;
}

// Validates the lines, assigns the prefix codes, marks each line's kind by its position and builds
// the tree. The three closing lines must be there even if they have no code. A table with nothing
// else can pass, for instance a symbol table for zero symbols.
JB2_Error JB2_Huffman_Table_Finalise(JB2_Huffman_Table* t, JB2_Memory* pMemory, JB2_Message* pMessage)
{
    if (!t || t->ulFinalised)
        return cJB2_Error_Internal;
    JB2_ULong const n = t->ulNumberOfEntries;
    auto fail = [&](const char* text) {
        JB2_ERR(pMessage, "%s", text);
        return static_cast<JB2_Error>(cJB2_Error_Huffman_Table);
    };
    if (n < 3)
        return fail("Invalid huffman table -- not enough entries!");
    JB2_Huffman_Entry* e = t->pEntries;
    JB2_Huffman_Entry const& lower = e[n - 3];
    JB2_Huffman_Entry const& upper = e[n - 2];
    JB2_ULong const normals = n - 3;
    if (lower.ucRangeLength != 32)
        return fail("Invalid huffman table -- lower range entry must have 32 bit range!");
    // The lower range line counts downward, so it must start one below the first normal value, or
    // one below the upper range if there are no normal lines: -257 before -256 in table B.3. A
    // line without a code is not checked.
    if (lower.ucPrefixLength) {
        if (normals == 0 && upper.ucPrefixLength && lower.lRangeLow + 1 != upper.lRangeLow)
            return fail("Invalid huffman table -- lower range entry must cover range before higher range!");
        if (normals > 0 && lower.lRangeLow + 1 != e[0].lRangeLow)
            return fail("Invalid huffman table -- lower range entry must cover range before first entry!");
    }
    if (upper.ucRangeLength != 32)
        return fail("Invalid huffman table -- upper range entry must have 32 bit range!");
    for (JB2_ULong i = 0; i < normals; ++i)
        if (e[i].ucRangeLength > 32)
            return fail("Invalid huffman table -- incorrect range for entry!");
    if (upper.ucPrefixLength && normals > 0) {
        JB2_Huffman_Entry const& last = e[normals - 1];
        // Only a gap is refused, not an overlap. In a user-defined table the last normal line may
        // reach past the highest value: from 96 with 3 range bits it covers up to 103, while the
        // upper range may start at 100.
        if (last.lRangeLow + static_cast<JB2_Long>(1ll << last.ucRangeLength) < upper.lRangeLow)
            return fail("Invalid huffman table -- upper range entry must cover range after last entry!");
    }
    // Each normal line must begin where the one before it ends; the encoder's search relies on
    // this rising order. The form i + 1 < normals keeps the unsigned bound from wrapping when
    // there are no normal lines.
    for (JB2_ULong i = 0; i + 1 < normals; ++i)
        if (e[i].lRangeLow + static_cast<JB2_Long>(1ll << e[i].ucRangeLength) != e[i + 1].lRangeLow)
            return fail("Invalid huffman table -- incorrect range for entry!");
    // Prefix codes (B.3).
    JB2_ULong lenCount[33] = {};
    for (JB2_ULong i = 0; i < n; ++i)
        if (e[i].ucPrefixLength)
            ++lenCount[e[i].ucPrefixLength];
    JB2_ULong firstCode = 0;
    for (unsigned len = 1; len <= 32; ++len) {
        // The first code of a length is the first code of the length before it plus the number of
        // codes there, shifted left by one. For table B.1, with lengths 1, 2, 3 and 3, the codes
        // are 0, 10, 110 and 111. Lines of equal length get consecutive codes in table order, on
        // which writer and reader must agree.
        firstCode = (firstCode + lenCount[len - 1]) << 1;
        if (len == 1)
            firstCode = 0;
        JB2_ULong code = firstCode;
        for (JB2_ULong i = 0; i < n; ++i)
            if (e[i].ucPrefixLength == len)
                e[i].ulPrefixCode = code++;
    }
    // The kind follows from the position, but a zero prefix length is tested first: an absent OOB
    // line is marked unused and not taken for OOB.
    for (JB2_ULong i = 0; i < n; ++i) {
        if (!e[i].ucPrefixLength)
            e[i].eType = JB2_HUFFMAN_ENTRY_UNUSED;
        else if (i == n - 1)
            e[i].eType = JB2_HUFFMAN_ENTRY_OOB;
        else if (i == n - 2)
            e[i].eType = JB2_HUFFMAN_ENTRY_UPPER_RANGE;
        else if (i == n - 3)
            e[i].eType = JB2_HUFFMAN_ENTRY_LOWER_RANGE;
        else
            e[i].eType = JB2_HUFFMAN_ENTRY_NORMAL;
    }
    // The flag is set early because JB2_Huffman_Tree_New rejects a table that is not finalised; if
    // the tree fails, the flag is taken back.
    t->ulFinalised = 1;
    JB2_Error const r = JB2_Huffman_Tree_New(&t->pTree, pMemory, t, pMessage);
    if (r)
        t->ulFinalised = 0;
    return r;
}

// ---- Trees ---------------------------------------------------------------------------------

static int32_t _JB2_Huffman_Tree_Add_Node(JB2_Huffman_Tree* tr, JB2_Memory* pMemory)
{
    if (tr->ulNodes == tr->ulCapacity) {
        // Nodes are addressed by index, not by pointer, since this growth can move the array. A
        // child of -1 means no branch; -1 returned from here means no memory.
        JB2_ULong const cap = tr->ulCapacity ? tr->ulCapacity * 2 : 64;
        if (!_JB2_Memory_Grow(pMemory, &tr->pNodes, tr->ulCapacity * sizeof(JB2_Huffman_Tree_Node),
                              cap * sizeof(JB2_Huffman_Tree_Node)))
            return -1;
        tr->ulCapacity = cap;
    }
    JB2_Huffman_Tree_Node& nd = tr->pNodes[tr->ulNodes];
    nd.pEntry = nullptr;
    nd.alChild[0] = nd.alChild[1] = -1;
    return static_cast<int32_t>(tr->ulNodes++);
}

// Lays each prefix code out as a path from the root, node 0, and puts the line's address at its
// end. The tree borrows these addresses, so the table must neither move its entries nor go away
// while the tree is in use.
JB2_Error JB2_Huffman_Tree_New(JB2_Huffman_Tree** ppTree, JB2_Memory* pMemory, const JB2_Huffman_Table* t,
                               JB2_Message* pMessage)
{
    if (!ppTree || !t || !t->ulFinalised)
        return cJB2_Error_Internal;
    *ppTree = nullptr;
    auto* tr = static_cast<JB2_Huffman_Tree*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Huffman_Tree)));
    JB2_Error r = cJB2_Error_OK;
    if (!tr || _JB2_Huffman_Tree_Add_Node(tr, pMemory) < 0) {
        JB2_Message_Set(pMessage, cJB2_Message_Error, "Unable to allocate huffman tree!");
        r = cJB2_Error_Out_Of_Memory;
    }
    for (JB2_ULong i = 0; !r && i < t->ulNumberOfEntries; ++i) {
        const JB2_Huffman_Entry* e = &t->pEntries[i];
        if (!e->ucPrefixLength)
            continue;
        int32_t node = 0;
        // Bits are taken from the highest down, the order in which they are read: code 110 of
        // length 3 follows children 1, 1 and 0.
        for (unsigned b = e->ucPrefixLength; b-- > 0 && !r;) {
            unsigned const bit = static_cast<unsigned>((e->ulPrefixCode >> b) & 1);
            if (tr->pNodes[node].alChild[bit] < 0) {
                int32_t const child = _JB2_Huffman_Tree_Add_Node(tr, pMemory);
                if (child < 0) {
                    JB2_Message_Set(pMessage, cJB2_Message_Error, "Unable to allocate huffman tree!");
                    r = cJB2_Error_Out_Of_Memory;
                    break;
                }
                // The parent is looked up again by index, because adding the child may have moved
                // the node array.
                tr->pNodes[node].alChild[bit] = child;
            }
            node = tr->pNodes[node].alChild[bit];
        }
        if (!r)
            tr->pNodes[node].pEntry = e;
    }
    for (JB2_ULong i = 0; !r && i < tr->ulNodes; ++i) {
        JB2_Huffman_Tree_Node const& nd = tr->pNodes[i];
        // An entry with a child below it means that one code is the beginning of another.
        // JB2_Huffman_Tree_Read_Prefix stops at the first entry, so the longer code could not be
        // reached. Lengths 1, 1 and 2 are such a case: the third code comes out as 4, whose low
        // two bits 00 start with the code 0.
        if (nd.pEntry && (nd.alChild[0] >= 0 || nd.alChild[1] >= 0))
            r = cJB2_Error_Huffman_Table;
    }
    if (r) {
        JB2_ERR(pMessage, "Unable to build huffman tree!");
        if (tr)
            JB2_Huffman_Tree_Delete(&tr, pMemory);
        return r;
    }
    *ppTree = tr;
    return cJB2_Error_OK;
}

JB2_Error JB2_Huffman_Tree_Delete(JB2_Huffman_Tree** ppTree, JB2_Memory* pMemory)
{
    if (!ppTree || !*ppTree)
        return cJB2_Error_Internal;
    if ((*ppTree)->pNodes)
        JB2_Memory_Free(pMemory, &(*ppTree)->pNodes);
    return JB2_Memory_Free(pMemory, ppTree);
}

// Reads one bit at a time until a node with a line is reached. A missing branch means the bits
// match no code in the table; a tree without entries fails this way on its first bit. The returned
// entry still belongs to the table.
JB2_Error JB2_Huffman_Tree_Read_Prefix(const JB2_Huffman_Tree* tr, JB2_Read_Bit_Buffer* pReader,
                                       const JB2_Huffman_Entry** ppEntry)
{
    if (!tr || !pReader || !ppEntry || !tr->pNodes)
        return cJB2_Error_Internal;
    *ppEntry = nullptr;
    int32_t node = 0;
    while (!tr->pNodes[node].pEntry) {
        JB2_ULong bit;
        JB2_Error const r = JB2_Read_Bit_Buffer_Get_Bits(pReader, &bit, 1);
        if (r)
            return r;
        node = tr->pNodes[node].alChild[bit];
        if (node < 0)
            return cJB2_Error_Internal;
    }
    *ppEntry = tr->pNodes[node].pEntry;
    return cJB2_Error_OK;
}

// ---- Table construction --------------------------------------------------------------------

JB2_Error JB2_Huffman_Table_New_Standard(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory, JB2_ULong ulNumber,
                                         JB2_Message* pMessage)
{
    if (!ppTable)
        return cJB2_Error_Internal;
    *ppTable = nullptr;
    // ulNumber counts from 0: 14 selects B.15, the last table.
    if (ulNumber > 14)
        return cJB2_Error_Huffman_Table;
    JB2_Huffman_Table* t;
    JB2_Error r = JB2_Huffman_Table_New(&t, pMemory, pMessage);
    if (r)
        return r;
    Std const& s = kStandard[ulNumber];
    for (unsigned i = 0; !r && i < s.count; ++i)
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, s.lines[i].prefLen, s.lines[i].rangeLen, s.lines[i].rangeLow,
                                        pMessage);
    if (!r)
        r = JB2_Huffman_Table_Finalise(t, pMemory, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Invalid standard huffman table data!");
        JB2_Huffman_Table_Delete(&t, pMemory);
        return r;
    }
    *ppTable = t;
    return cJB2_Error_OK;
}

// Reads the coded form of a table: a flag byte, the lowest and highest value, the normal lines,
// then the prefix lengths of the two range lines and, if flag bit 0 is set, of the OOB line. The
// first error stops all further reading, and a table that fails is deleted, leaving *ppTable null.
JB2_Error JB2_Huffman_Table_New_User_Defined(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory,
                                             const unsigned char* pucData, JB2_ULong ulLength, JB2_Message* pMessage)
{
    if (!ppTable)
        return cJB2_Error_Internal;
    *ppTable = nullptr;
    JB2_Read_Bit_Buffer* br;
    JB2_Error r = JB2_Read_Bit_Buffer_New(&br, pMemory, pucData, ulLength, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Unable to allocate bit buffer for user defined huffman table decoder!");
        return r;
    }
    JB2_Huffman_Table* t = nullptr;
    r = JB2_Huffman_Table_New(&t, pMemory, pMessage);
    JB2_ULong flags = 0, low = 0, high = 0;
    if (!r && (r = JB2_Read_Bit_Buffer_Get_Bits(br, &flags, 8)) != 0)
        JB2_ERR(pMessage, "Failure decoding code flags for user defined huffman table!");
    // Field widths are stored less one. Flags of 0x42 give prefix lengths of 2 bits and range
    // lengths of 5 bits, with no OOB line.
    JB2_ULong const htps = ((flags >> 1) & 7) + 1, htrs = ((flags >> 4) & 7) + 1;
    if (!r && ((r = JB2_Read_Bit_Buffer_Get_Bits(br, &low, 32)) != 0 ||
               (r = JB2_Read_Bit_Buffer_Get_Bits(br, &high, 32)) != 0))
        JB2_ERR(pMessage, "Failure decoding lowest and highest values for user defined huffman table!");
    // The cast through int32_t restores the sign, so 0xFFFFFFFF becomes -1 before it is widened.
    JB2_Long const htlow = static_cast<int32_t>(low), hthigh = static_cast<int32_t>(high);
    JB2_Long cur = htlow;
    // Lines store no start value; it is the running sum of the ranges. For values 0 to 10, range
    // lengths 3 and 2 give lines at 0 and 8, after which cur is 12 and the loop ends. Each line
    // moves cur by at least 1, so the loop cannot stand still.
    while (!r && cur < hthigh) {
        JB2_ULong preflen, rangelen;
        if ((r = JB2_Read_Bit_Buffer_Get_Bits(br, &preflen, htps)) != 0 ||
            (r = JB2_Read_Bit_Buffer_Get_Bits(br, &rangelen, htrs)) != 0) {
            JB2_ERR(pMessage, "Failure decoding line for user defined huffman table!");
            break;
        }
        // A range of more than 32 bits cannot be read and would shift past 63 bits.
        if (rangelen > 32) {
            JB2_ERR(pMessage, "Invalid huffman table -- incorrect range for entry!");
            r = cJB2_Error_Huffman_Table;
            break;
        }
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, preflen, rangelen, cur, pMessage);
        cur += static_cast<JB2_Long>(1ll << rangelen);
    }
    JB2_ULong lowPref = 0, highPref = 0, oobPref = 0;
    if (!r && ((r = JB2_Read_Bit_Buffer_Get_Bits(br, &lowPref, htps)) != 0 ||
               (r = JB2_Read_Bit_Buffer_Get_Bits(br, &highPref, htps)) != 0 ||
               ((flags & 1) && (r = JB2_Read_Bit_Buffer_Get_Bits(br, &oobPref, htps)) != 0)))
        JB2_ERR(pMessage, "Failure decoding line for user defined huffman table!");
    // The range lines start at the edges of the coded interval: the lower one at htlow - 1 going
    // down, the upper one at hthigh going up.
    if (!r)
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, lowPref, 32, htlow - 1, pMessage);
    if (!r)
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, highPref, 32, hthigh, pMessage);
    // This line is added even without OOB, then with length 0, since JB2_Huffman_Table_Finalise
    // takes the last place for OOB.
    if (!r)
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, (flags & 1) ? oobPref : 0, 0, 0, pMessage);
    JB2_Read_Bit_Buffer_Delete(&br, pMemory);
    if (!r)
        r = JB2_Huffman_Table_Finalise(t, pMemory, pMessage);
    if (r) {
        if (t)
            JB2_Huffman_Table_Delete(&t, pMemory);
        return r;
    }
    *ppTable = t;
    return cJB2_Error_OK;
}

// Closes a table that has neither range lines nor OOB. The three places are still needed, with
// prefix length 0, because JB2_Huffman_Table_Finalise finds them by position; without them the
// last three real lines would be taken for them.
static JB2_Error _JB2_Add_Absent_Range_Lines(JB2_Huffman_Table* t, JB2_Memory* pMemory, JB2_Long lLow,
                                            JB2_Long lHigh, JB2_Message* pMessage)
{
    JB2_Error r = JB2_Huffman_Table_Add_Entry(t, pMemory, 0, 32, lLow, pMessage);
    if (!r)
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, 0, 32, lHigh, pMessage);
    if (!r)
        r = JB2_Huffman_Table_Add_Entry(t, pMemory, 0, 0, 0, pMessage);
    return r;
}

// Reads the symbol ID table in two steps. First come 35 code lengths of 4 bits each, which form a
// small table of run codes; then run codes are read until every symbol has a prefix length. In the
// resulting table lRangeLow is the symbol ID, which JB2_Huffman_Decoder_Index returns. The run
// code table is deleted whether or not this succeeds.
JB2_Error JB2_Huffman_Table_Symbol_Decode(JB2_Huffman_Table** ppTable, JB2_Memory* pMemory,
                                          JB2_Read_Bit_Buffer* pReader, JB2_ULong ulSymbols, JB2_Message* pMessage)
{
    if (!ppTable || !pReader)
        return cJB2_Error_Internal;
    *ppTable = nullptr;
    JB2_Huffman_Table *runs = nullptr, *t = nullptr;
    JB2_Error r = JB2_Huffman_Table_New(&runs, pMemory, pMessage);
    for (JB2_ULong i = 0; !r && i < 35; ++i) {
        JB2_ULong len;
        r = JB2_Read_Bit_Buffer_Get_Bits(pReader, &len, 4);
        if (!r)
            r = JB2_Huffman_Table_Add_Entry(runs, pMemory, len, 0, static_cast<JB2_Long>(i), pMessage);
    }
    if (!r)
        r = _JB2_Add_Absent_Range_Lines(runs, pMemory, -1, 35, pMessage);
    if (!r)
        r = JB2_Huffman_Table_Finalise(runs, pMemory, pMessage);
    if (!r)
        r = JB2_Huffman_Table_New(&t, pMemory, pMessage);
    // Lines follow the symbols; each line costs at least one bit of the run codes, except the
    // repeats, which are bounded by the symbol count itself.
    while (!r && t->ulNumberOfEntries < ulSymbols) {
        const JB2_Huffman_Entry* e;
        r = JB2_Huffman_Tree_Read_Prefix(runs->pTree, pReader, &e);
        if (r)
            break;
        if (e->eType != JB2_HUFFMAN_ENTRY_NORMAL || e->lRangeLow > 34) {
            r = cJB2_Error_Internal;
            break;
        }
        JB2_Long const v = e->lRangeLow;
        JB2_ULong bits, repeat = 0, len = 0;
        // Codes 0 to 31 are prefix lengths themselves. Code 32 repeats the previous length 3 to 6
        // times, 33 writes 3 to 10 zeros and 34 writes 11 to 138 zeros. For 5 symbols, code 3
        // followed by code 32 with extra bits 01 gives all five the length 3: one, then four
        // repeats.
        if (v < 32) {
            repeat = 1;
            len = static_cast<JB2_ULong>(v);
        } else if (v == 32) {
            // Code 32 copies the line before it, so it cannot come first.
            if (t->ulNumberOfEntries == 0) {
                r = cJB2_Error_Internal;
                break;
            }
            r = JB2_Read_Bit_Buffer_Get_Bits(pReader, &bits, 2);
            repeat = bits + 3;
            len = t->pEntries[t->ulNumberOfEntries - 1].ucPrefixLength;
        } else {
            r = JB2_Read_Bit_Buffer_Get_Bits(pReader, &bits, v == 33 ? 3 : 7);
            repeat = bits + (v == 33 ? 3 : 11);
        }
        // A repeat that runs past the last symbol is cut off. The entry index doubles as the
        // symbol ID, so symbols of length 0 need a line as well.
        for (JB2_ULong k = 0; !r && k < repeat && t->ulNumberOfEntries < ulSymbols; ++k)
            r = JB2_Huffman_Table_Add_Entry(t, pMemory, len, 0, static_cast<JB2_Long>(t->ulNumberOfEntries), pMessage);
    }
    // What follows the table starts at a byte boundary, so leftover bits of its last byte are
    // dropped.
    if (!r)
        r = JB2_Read_Bit_Buffer_Go_To_Byte_Boundary(pReader);
    if (!r)
        r = _JB2_Add_Absent_Range_Lines(t, pMemory, -1, static_cast<JB2_Long>(ulSymbols), pMessage);
    if (!r)
        r = JB2_Huffman_Table_Finalise(t, pMemory, pMessage);
    if (runs)
        JB2_Huffman_Table_Delete(&runs, pMemory);
    if (r) {
        if (t)
            JB2_Huffman_Table_Delete(&t, pMemory);
        return r;
    }
    *ppTable = t;
    return cJB2_Error_OK;
}

// ---- Accessors and decoding ----------------------------------------------------------------

JB2_ULong JB2_Huffman_Table_Get_Number_Of_Entries(const JB2_Huffman_Table* t) { return t ? t->ulNumberOfEntries : 0; }

// Gives a pointer into the table's own array; adding a line can move that array, and deleting the
// table frees it.
JB2_Error JB2_Huffman_Table_Get_Entry(const JB2_Huffman_Table* t, JB2_ULong ulIndex, const JB2_Huffman_Entry** ppEntry)
{
    if (!t || !ppEntry || ulIndex >= t->ulNumberOfEntries)
        return cJB2_Error_Internal;
    *ppEntry = &t->pEntries[ulIndex];
    return cJB2_Error_OK;
}

JB2_ULong JB2_Huffman_Table_Get_Finalised_Flag(const JB2_Huffman_Table* t) { return t ? t->ulFinalised : 0; }
JB2_ULong JB2_Huffman_Table_Entry_Get_Prefix_Code(const JB2_Huffman_Entry* e) { return e ? e->ulPrefixCode : 0; }
JB2_ULong JB2_Huffman_Table_Entry_Get_Prefix_Length(const JB2_Huffman_Entry* e) { return e ? e->ucPrefixLength : 0; }
JB2_Long JB2_Huffman_Table_Entry_Get_Range_Low(const JB2_Huffman_Entry* e) { return e ? e->lRangeLow : 0; }
JB2_ULong JB2_Huffman_Table_Entry_Get_Type(const JB2_Huffman_Entry* e) { return e ? e->eType : 0; }

JB2_Error JB2_Huffman_Table_Read_Prefix(const JB2_Huffman_Table* t, JB2_Read_Bit_Buffer* pReader,
                                        const JB2_Huffman_Entry** ppEntry)
{
    if (!t || !t->ulFinalised)
        return cJB2_Error_Internal;
    return JB2_Huffman_Tree_Read_Prefix(t->pTree, pReader, ppEntry);
}

// Reads the bits that follow the prefix code. Lines with a single value and OOB have none, so the
// reader does not move and the value is 0.
JB2_Error JB2_Huffman_Table_Entry_Read_Offset(const JB2_Huffman_Entry* e, JB2_Read_Bit_Buffer* pReader,
                                              JB2_ULong* pulValue)
{
    if (!pulValue)
        return cJB2_Error_Internal;
    *pulValue = 0;
    if (!e || e->ucRangeLength == 0 || e->eType == JB2_HUFFMAN_ENTRY_OOB)
        return cJB2_Error_OK;
    return JB2_Read_Bit_Buffer_Get_Bits(pReader, pulValue, e->ucRangeLength);
}

JB2_Error JB2_Huffman_Decoder_New(JB2_Huffman_Decoder** ppDecoder, JB2_Memory* pMemory, const unsigned char* pucData,
                                  JB2_ULong ulSize, JB2_Message* pMessage)
{
    if (!ppDecoder)
        return cJB2_Error_Internal;
    *ppDecoder = static_cast<JB2_Huffman_Decoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Huffman_Decoder)));
    if (!*ppDecoder) {
        JB2_ERR(pMessage, "Unable to allocate huffman decoder object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Error const r = JB2_Read_Bit_Buffer_New(&(*ppDecoder)->pBitBuffer, pMemory, pucData, ulSize, pMessage);
    if (r) {
        JB2_ERR(pMessage, "Unable to allocate bit buffer for huffman decoder object!");
        JB2_Memory_Free(pMemory, ppDecoder);
    }
    return r;
}

JB2_Error JB2_Huffman_Decoder_Delete(JB2_Huffman_Decoder** ppDecoder, JB2_Memory* pMemory)
{
    if (!ppDecoder || !*ppDecoder)
        return cJB2_Error_Internal;
    if ((*ppDecoder)->pBitBuffer)
        JB2_Read_Bit_Buffer_Delete(&(*ppDecoder)->pBitBuffer, pMemory);
    return JB2_Memory_Free(pMemory, ppDecoder);
}

// Decodes one value as the line's start plus its offset; for the lower range line the offset is
// subtracted. In table B.3, offset 5 gives -257 - 5 = -262 on the lower line and 75 + 5 = 80 on
// the upper. OOB is not an error: the call succeeds with *pulOOB at 1 and a value of 0, so callers
// must test the flag.
JB2_Error JB2_Huffman_Decoder_Integer(JB2_Huffman_Decoder* d, const JB2_Huffman_Table* t, JB2_Long* plValue,
                                      JB2_ULong* pulOOB)
{
    if (!d || !t || !plValue || !pulOOB)
        return cJB2_Error_Internal;
    *plValue = 0;
    *pulOOB = 0;
    const JB2_Huffman_Entry* e;
    JB2_Error r = JB2_Huffman_Table_Read_Prefix(t, d->pBitBuffer, &e);
    if (r)
        return r;
    if (e->eType == JB2_HUFFMAN_ENTRY_OOB) {
        *pulOOB = 1;
        return cJB2_Error_OK;
    }
    JB2_ULong off;
    r = JB2_Huffman_Table_Entry_Read_Offset(e, d->pBitBuffer, &off);
    if (r)
        return r;
    *plValue = e->eType == JB2_HUFFMAN_ENTRY_LOWER_RANGE ? e->lRangeLow - static_cast<JB2_Long>(off)
                                                         : e->lRangeLow + static_cast<JB2_Long>(off);
    return cJB2_Error_OK;
}

// Meant for tables whose lines stand for one value each, such as the symbol ID table: the start
// value is the result and no offset bits are read. A negative start cannot be an index and is
// refused.
JB2_Error JB2_Huffman_Decoder_Index(JB2_Huffman_Decoder* d, const JB2_Huffman_Table* t, JB2_ULong* pulIndex)
{
    if (!d || !t || !pulIndex)
        return cJB2_Error_Internal;
    const JB2_Huffman_Entry* e;
    JB2_Error const r = JB2_Huffman_Table_Read_Prefix(t, d->pBitBuffer, &e);
    if (r)
        return r;
    if (e->lRangeLow < 0)
        return cJB2_Error_Internal;
    *pulIndex = static_cast<JB2_ULong>(e->lRangeLow);
    return cJB2_Error_OK;
}

JB2_Error JB2_Huffman_Decoder_Bits(JB2_Huffman_Decoder* d, JB2_ULong* pulValue, JB2_ULong ulCount)
{
    if (!d)
        return cJB2_Error_Internal;
    return JB2_Read_Bit_Buffer_Get_Bits(d->pBitBuffer, pulValue, ulCount);
}

JB2_Error JB2_Huffman_Decoder_Bits_Byte_Boundary(JB2_Huffman_Decoder* d)
{
    if (!d)
        return cJB2_Error_Internal;
    return JB2_Read_Bit_Buffer_Go_To_Byte_Boundary(d->pBitBuffer);
}

// Reads from this decoder's own bit reader, so on success the reader stands just behind the table,
// at a byte boundary.
JB2_Error JB2_Huffman_Decoder_Symbol_Table(JB2_Huffman_Decoder* d, JB2_Memory* pMemory, JB2_Huffman_Table** ppTable,
                                           JB2_ULong ulSymbols, JB2_Message* pMessage)
{
    if (!d)
        return cJB2_Error_Internal;
    JB2_Error const r = JB2_Huffman_Table_Symbol_Decode(ppTable, pMemory, d->pBitBuffer, ulSymbols, pMessage);
    if (r == cJB2_Error_Out_Of_Memory)
        JB2_ERR(pMessage, "Unable to create symbol id huffman table decoder!");
    return r;
}

// Takes size bytes in place from the next byte boundary and restarts the bit reader after them.
static JB2_Error _JB2_Huffman_Take_Bytes(JB2_Huffman_Decoder* d, JB2_ULong ulSize, const unsigned char** ppucBytes)
{
    // Nothing is copied: the caller gets a pointer into the decoder's input, which must stay alive
    // as long as the bytes are used. A length beyond the bytes left is refused before the reader
    // moves. Callers align the reader first.
    const unsigned char* p;
    JB2_ULong left;
    JB2_Read_Bit_Buffer_Get(d->pBitBuffer, &p, &left);
    if (ulSize > left)
        return cJB2_Error_Invalid_Data;
    *ppucBytes = p;
    return JB2_Read_Bit_Buffer_Set(d->pBitBuffer, p + ulSize, left - ulSize);
}

// Reads a length through the size table, then hands out that many bytes. The coded length may end
// inside a byte, so the reader has to be aligned before the bytes are taken.
JB2_Error JB2_Huffman_Decoder_Get_Refinement_Buffer(JB2_Huffman_Decoder* d, const JB2_Huffman_Table* pSizeTable,
                                                    const unsigned char** ppucBytes, JB2_ULong* pulSize,
                                                    JB2_Message* pMessage)
{
    if (!d || !ppucBytes || !pulSize)
        return cJB2_Error_Internal;
    JB2_Long size;
    JB2_ULong oob;
    JB2_Error r = JB2_Huffman_Decoder_Integer(d, pSizeTable, &size, &oob);
    if (r)
        return r;
    JB2_Read_Bit_Buffer_Go_To_Byte_Boundary(d->pBitBuffer);
    // OOB is reported but handled as length 0, so the call goes on and takes no bytes.
    if (oob) {
        JB2_ERR(pMessage, "Invalid refinement bitmap data length for text region instance!");
        size = 0;
    }
    if (size < 0 || (r = _JB2_Huffman_Take_Bytes(d, static_cast<JB2_ULong>(size), ppucBytes)) != 0) {
        JB2_ERR(pMessage, "Invalid refinement bitmap data length for text region instance!");
        return cJB2_Error_Invalid_Data;
    }
    *pulSize = static_cast<JB2_ULong>(size);
    return cJB2_Error_OK;
}

// Works like the refinement case, but a length of 0 has a meaning of its own: the bitmap is stored
// uncompressed, and its size follows from the dimensions. Ten rows of 3 bytes then take 30 bytes.
// *pulCompressed tells the caller which form it got.
JB2_Error JB2_Huffman_Decoder_Get_Collective_Buffer(JB2_Huffman_Decoder* d, const JB2_Huffman_Table* pSizeTable,
                                                    JB2_ULong ulTotalWidth, JB2_ULong ulHeight,
                                                    const unsigned char** ppucBytes, JB2_ULong* pulSize,
                                                    JB2_ULong* pulCompressed, JB2_Message* pMessage)
{
    if (!d || !ppucBytes || !pulSize || !pulCompressed)
        return cJB2_Error_Internal;
    JB2_Long size;
    JB2_ULong oob;
    JB2_Error r = JB2_Huffman_Decoder_Integer(d, pSizeTable, &size, &oob);
    if (r)
        return r;
    if (oob) {
        JB2_WARN(pMessage, "Invalid collective bitmap data length for text region instance!");
        size = 0;
    }
    JB2_Read_Bit_Buffer_Go_To_Byte_Boundary(d->pBitBuffer);
    if (size < 0) {
        JB2_WARN(pMessage, "Invalid collective bitmap data length for text region instance!");
        return cJB2_Error_Invalid_Data;
    }
    JB2_ULong ulBytes = static_cast<JB2_ULong>(size);
    *pulCompressed = size != 0;
    if (size == 0 && !_JB2_Mul(ulHeight, _JB2_Row_Bytes(ulTotalWidth), &ulBytes)) {
        JB2_WARN(pMessage, "Invalid collective bitmap data length for text region instance!");
        return cJB2_Error_Invalid_Data;
    }
    if ((r = _JB2_Huffman_Take_Bytes(d, ulBytes, ppucBytes)) != 0) {
        JB2_WARN(pMessage, "Invalid collective bitmap data length for text region instance!");
        return cJB2_Error_Invalid_Data;
    }
    *pulSize = ulBytes;
    return cJB2_Error_OK;
}

// ---- Encoding ----------------------------------------------------------------------------------

#include "jb2_encoder.h"

// Finds the line that codes a value, the reverse of JB2_Huffman_Decoder_Integer. A nonzero ulOOB
// skips the search and asks for the OOB line. In table B.1 the value 300 is below the upper range
// at 65808, passes the unused lower line and lands on the line from 272, with offset 28.
JB2_Error JB2_Huffman_Table_Find_Entry(const JB2_Huffman_Table* t, JB2_Long lValue, JB2_ULong ulOOB,
                                       const JB2_Huffman_Entry** ppEntry)
{
    if (!t || !ppEntry || !t->ulFinalised || t->ulNumberOfEntries == 0)
        return cJB2_Error_Internal;
    *ppEntry = nullptr;
    JB2_ULong const n = t->ulNumberOfEntries;
    const JB2_Huffman_Entry* e = t->pEntries;
    const JB2_Huffman_Entry* found = nullptr;
    if (!ulOOB && n > 1) {
        // Starts at n - 2, the upper range line, and works down, so where the upper range overlaps
        // the last normal line the upper range wins.
        for (JB2_ULong i = n - 1; i-- > 0 && !found;) {
            const JB2_Huffman_Entry& l = e[i];
            if (!l.ucPrefixLength)
                continue;
            if (i == n - 3) {
                // the lower range line codes RANGELOW - value in 32 bits
                if (lValue <= l.lRangeLow && static_cast<JB2_ULong>(l.lRangeLow - lValue) <= 0xFFFFFFFFull)
                    found = &l;
            } else if (lValue >= l.lRangeLow) {
                // A normal line covers 2^RANGELEN values from RANGELOW; a value past them has no
                // code in a table without an upper range line.
                JB2_ULong const off = static_cast<JB2_ULong>(lValue - l.lRangeLow);
                JB2_ULong const span = i == n - 2 ? 0x100000000ull : (1ull << l.ucRangeLength);
                // Normal lines rise without gaps, so a value past the end of this one belongs to
                // no earlier line and the search can stop.
                if (off < span)
                    found = &l;
                else
                    break;
            }
        }
    }
    if (!found)
        found = &e[n - 1];
    // The last line counts only if it is a real OOB line. Without this test an OOB request to
    // table B.1 would return a line of length 0, for which JB2_Huffman_Table_Entry_Write_Prefix
    // writes nothing and reports success.
    if (!found->ucPrefixLength || (found == &e[n - 1] && found->eType != JB2_HUFFMAN_ENTRY_OOB))
        return cJB2_Error_Huffman_Table;
    *ppEntry = found;
    return cJB2_Error_OK;
}

JB2_Error JB2_Huffman_Table_Entry_Write_Prefix(const JB2_Huffman_Entry* e, JB2_Write_Bits* w)
{
    if (!e || !w)
        return cJB2_Error_Internal;
    if (!e->ucPrefixLength)
        return cJB2_Error_OK;
    return JB2_Write_Bits_Store_Bits(w, e->ulPrefixCode, e->ucPrefixLength);
}

JB2_Error JB2_Huffman_Table_Entry_Write_Offset(const JB2_Huffman_Entry* e, JB2_Long lValue, JB2_Write_Bits* w)
{
    if (!e || !w)
        return cJB2_Error_Internal;
    if (e->eType == JB2_HUFFMAN_ENTRY_OOB || e->ucRangeLength == 0)
        return cJB2_Error_OK;
    JB2_Long const off = e->eType == JB2_HUFFMAN_ENTRY_LOWER_RANGE ? e->lRangeLow - lValue : lValue - e->lRangeLow;
    return JB2_Write_Bits_Store_Bits(w, static_cast<JB2_ULong>(off), e->ucRangeLength);
}

// Adds its own reference to the write target, which JB2_Write_Bits_Delete gives back.
// ulStartOffset is the position in the target where the first byte goes. An ulFreeBits of 8 means
// that no partial byte is pending.
JB2_Error JB2_Write_Bits_New(JB2_Write_Bits** ppWriter, JB2_Memory* pMemory, JB2_ULong ulStartOffset,
                             JB2_Write_Data* pWriteData, JB2_Message* pMessage)
{
    if (!ppWriter || !pWriteData)
        return cJB2_Error_Internal;
    *ppWriter = static_cast<JB2_Write_Bits*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Write_Bits)));
    if (!*ppWriter) {
        JB2_ERR(pMessage, "Unable to allocate write bits object!");
        return cJB2_Error_Out_Of_Memory;
    }
    JB2_Write_Bits* w = *ppWriter;
    JB2_Write_Data_Add_Ref(pWriteData);
    w->pWriteData = pWriteData;
    w->ulCapacity = JB2_WRITE_BUFFER_SIZE;
    w->ulPosition = ulStartOffset;
    w->ulFreeBits = 8;
    return cJB2_Error_OK;
}

// Writes the buffered bytes; a target that takes fewer stops the writer for good.
static JB2_Error _JB2_Write_Bits_Flush(JB2_Write_Bits* w)
{
    // The first error is kept and returned from then on, so nothing is written behind a gap.
    if (w->lError || w->ulBytes == 0)
        return w->lError;
    JB2_ULong const n = JB2_Write_Data_Array(w->pWriteData, w->aucBuffer, w->ulPosition, w->ulBytes);
    if (n != w->ulBytes) {
        w->lError = cJB2_Error_Write;
        return w->lError;
    }
    w->ulPosition += n;
    w->ulBytes = 0;
    return cJB2_Error_OK;
}

// Appends the low ulCount bits of ulValue, highest first, filling the pending byte and carrying
// the rest into the next. With 3 bits free, the 5 bits 10110 are split into 101, which completes a
// byte, and 10, which stays in ulPartial.
JB2_Error JB2_Write_Bits_Store_Bits(JB2_Write_Bits* w, JB2_ULong ulValue, JB2_ULong ulCount)
{
    if (!w || ulCount < 1 || ulCount > 32)
        return cJB2_Error_Internal;
    if (w->lError)
        return w->lError;
    while (ulCount > 0) {
        JB2_ULong const take = ulCount < w->ulFreeBits ? ulCount : w->ulFreeBits;
        JB2_ULong const bits = (ulValue >> (ulCount - take)) & ((1ull << take) - 1);
        w->ulPartial = (w->ulPartial << take) | bits;
        w->ulFreeBits -= take;
        ulCount -= take;
        if (w->ulFreeBits == 0) {
            // The buffer is emptied only when it is full and a further byte is ready, so the index
            // stays below the capacity and finished bytes may wait here until the writer is
            // deleted.
            if (w->ulBytes == w->ulCapacity && _JB2_Write_Bits_Flush(w))
                return w->lError;
            w->aucBuffer[w->ulBytes++] = static_cast<unsigned char>(w->ulPartial);
            w->ulPartial = 0;
            w->ulFreeBits = 8;
        }
    }
    return cJB2_Error_OK;
}

// Ends the output: a partial byte is filled up with zero bits, the buffer is written and the
// object freed. Short outputs reach the target only here, so a write error may show up for the
// first time in this result. The writer is gone even when an error is returned.
JB2_Error JB2_Write_Bits_Delete(JB2_Write_Bits** ppWriter, JB2_Memory* pMemory)
{
    if (!ppWriter || !*ppWriter)
        return cJB2_Error_Internal;
    JB2_Write_Bits* w = *ppWriter;
    if (w->ulFreeBits < 8 && !w->lError)
        JB2_Write_Bits_Store_Bits(w, 0, w->ulFreeBits);
    JB2_Error const r = _JB2_Write_Bits_Flush(w);
    JB2_Write_Data_Delete(&w->pWriteData, pMemory);
    JB2_Memory_Free(pMemory, ppWriter);
    return r;
}

JB2_Error JB2_Huffman_Encoder_New(JB2_Huffman_Encoder** ppEncoder, JB2_Memory* pMemory, JB2_ULong ulStartOffset,
                                  JB2_Write_Data* pWriteData, JB2_Message* pMessage)
{
    if (!ppEncoder || !pWriteData)
        return cJB2_Error_Internal;
    *ppEncoder = static_cast<JB2_Huffman_Encoder*>(_JB2_Memory_Alloc_Array(pMemory, 1, sizeof(JB2_Huffman_Encoder)));
    JB2_Error r = *ppEncoder ? JB2_Write_Bits_New(&(*ppEncoder)->pWriteBits, pMemory, ulStartOffset, pWriteData, nullptr)
                             : cJB2_Error_Out_Of_Memory;
    if (r) {
        if (*ppEncoder)
            JB2_Memory_Free(pMemory, ppEncoder);
        JB2_ERR(pMessage, "Unable to allocate huffman encoder object!");
    }
    return r;
}

// Writes prefix and offset in the order the decoder reads them. The line is looked up first, so a
// failed lookup leaves the output untouched.
JB2_Error JB2_Huffman_Encoder_Integer(JB2_Huffman_Encoder* pEncoder, const JB2_Huffman_Table* pTable, JB2_Long lValue,
                                      JB2_ULong ulOOB)
{
    if (!pEncoder || !pTable)
        return cJB2_Error_Internal;
    const JB2_Huffman_Entry* e;
    JB2_Error r = JB2_Huffman_Table_Find_Entry(pTable, lValue, ulOOB, &e);
    if (!r)
        r = JB2_Huffman_Table_Entry_Write_Prefix(e, pEncoder->pWriteBits);
    if (!r)
        r = JB2_Huffman_Table_Entry_Write_Offset(e, lValue, pEncoder->pWriteBits);
    return r;
}

JB2_Error JB2_Huffman_Encoder_Bits(JB2_Huffman_Encoder* pEncoder, JB2_ULong ulValue, JB2_ULong ulCount)
{
    return pEncoder ? JB2_Write_Bits_Store_Bits(pEncoder->pWriteBits, ulValue, ulCount) : cJB2_Error_Internal;
}

// The result is that of the final flush, passed on after the encoder is freed; ignoring it can
// hide lost output.
JB2_Error JB2_Huffman_Encoder_Delete(JB2_Huffman_Encoder** ppEncoder, JB2_Memory* pMemory)
{
    if (!ppEncoder || !*ppEncoder)
        return cJB2_Error_Internal;
    JB2_Error const r = (*ppEncoder)->pWriteBits ? JB2_Write_Bits_Delete(&(*ppEncoder)->pWriteBits, pMemory) : 0;
    JB2_Memory_Free(pMemory, ppEncoder);
    return r;
}
