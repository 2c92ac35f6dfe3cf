// The font family of the schema: the font kinds and their lookup order, descendants,
// descriptors, font programs, encodings, CMaps, widths and Type 3 glyph procedures, the
// volatile marks, and the bases by which the copiers recognise fonts.
#include "schema/pdfcontext_colourfont_testutil.h"

#include <rudadu/schema/pdfcontext.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace schema_test;

namespace {

using CTX::IContext;

// The array ends in nullptr and carries no count, so a caller walks it until it meets the null
// entry. A new simple font kind goes in before that entry; anything placed after it would not be
// visited.
IContext const* const* SimpleFonts()
{
    // The array is static, so the returned pointer stays valid after the call. It is filled on the
    // first call, which is also when the Node lookups run.
    static IContext const* const s_apFonts[] = {Node<CTX::CType1Font>(), Node<CTX::CTrueTypeFont>(),
                                                Node<CTX::CType3Font>(), nullptr};
    return s_apFonts;
}

// The loop runs one shared table of keys against each simple font kind, and the rows after it
// cover the keys that separate Type 3 from Type 1. Rows are only collected at first; the single
// RunLookups call at the end takes them all, so a row added after it would not be tested.
TEST(SchemaFont, SimpleFontKeys)
{
    // This one dictionary serves both as a direct value and wrapped in Indirect below. Both rows
    // expect the same node, which pins that a reference is looked through before the kind of the
    // value is judged.
    auto const pDifferences = Dict({{"Type", Name("Encoding")}, {"Differences", Array({Integer(32), Name("space")})}});
    auto const pStreamEncoding = Stream({{"Type", Name("Encoding")}});
    std::vector<SLookup> cases;
    for (IContext const* const* ppFont = SimpleFonts(); *ppFont; ++ppFont) {
        IContext const* pFont = *ppFont;
        // For Encoding the kind of the value picks the node. A dictionary or a stream gives the
        // difference encoding, a name gives the predefined encoding, and an array or a missing
        // value gives nullptr.
        cases.push_back(ByKey("Encoding as a dictionary", pFont, "Encoding", pDifferences, Node<CTX::CDifferenceEncoding>()));
        cases.push_back(ByKey("Encoding as an indirect stream", pFont, "Encoding", pStreamEncoding,
                              Node<CTX::CDifferenceEncoding>()));
        cases.push_back(ByKey("Encoding as an indirect dictionary", pFont, "Encoding", Indirect(pDifferences),
                              Node<CTX::CDifferenceEncoding>()));
        cases.push_back(ByKey("Encoding as a name", pFont, "Encoding", Name("WinAnsiEncoding"),
                              Node<CTX::CPredefinedEncoding>()));
        cases.push_back(ByKey("Encoding as an array", pFont, "Encoding", Array(), nullptr));
        // Two different answers stand for a missing value. Encoding has to see a value to choose
        // between its nodes and so answers nullptr, while Widths and Name answer the CNull node.
        // Code that tests a lookup for nullptr alone would not notice the second case.
        cases.push_back(ByKey("Encoding missing", pFont, "Encoding", CObjectPtr(), nullptr));
        cases.push_back(ByKey("Widths", pFont, "Widths", Array({Integer(500)}), Node<CTX::CWidths>()));
        cases.push_back(ByKey("Widths missing", pFont, "Widths", CObjectPtr(), Node<CTX::CNull>()));
        cases.push_back(ByKey("FontDescriptor", pFont, "FontDescriptor", Dict(), Node<CTX::CFontDescriptor>()));
        cases.push_back(ByKey("BaseFont", pFont, "BaseFont", Name("Helvetica"), Node<CTX::CFontName>()));
        cases.push_back(ByKey("ToUnicode", pFont, "ToUnicode", Stream(), Node<CTX::CUCSCMap>()));
        cases.push_back(ByKey("Name missing", pFont, "Name", CObjectPtr(), Node<CTX::CNull>()));
        // nullptr is also the answer for a key that has no typed node, even when its value is
        // present and well formed, as with FirstChar 32 here.
        cases.push_back(ByKey("FirstChar", pFont, "FirstChar", Integer(32), nullptr));
        cases.push_back(ByKey("Subtype", pFont, "Subtype", Name("Type1"), nullptr));
        cases.push_back(ByKey("DescendantFonts", pFont, "DescendantFonts", Array(), nullptr));
        // Keys are matched with their case: "encoding" finds nothing although "Encoding" with the
        // same name value is typed.
        cases.push_back(ByKey("lower-case encoding", pFont, "encoding", Name("WinAnsiEncoding"), nullptr));
    }
    auto const* pType3 = Node<CTX::CType3Font>();
    auto const* pType1 = Node<CTX::CType1Font>();
    // These keys are typed on the Type 3 font. FontMatrix, CharProcs and Resources are repeated on
    // the Type 1 font below with the same values and expect nullptr there, so moving one of those
    // rules up to a shared base would fail the test.
    cases.push_back(ByKey("type 3: FontBBox", pType3, "FontBBox", Array(), Node<CTX::CFontBBox>()));
    cases.push_back(ByKey("type 3: FontMatrix", pType3, "FontMatrix", Array(), Node<CTX::CMatrix>()));
    cases.push_back(ByKey("type 3: CharProcs", pType3, "CharProcs", Dict(), Node<CTX::CCharProcs>()));
    cases.push_back(ByKey("type 3: Resources", pType3, "Resources", Dict(), Node<CTX::CResources>()));
    // An integer is no resource dictionary, yet the node is still CResources. For this key a
    // present value is not checked for its kind, so the node type says nothing about what the
    // value really is.
    cases.push_back(ByKey("type 3: Resources of any kind", pType3, "Resources", Integer(0), Node<CTX::CResources>()));
    cases.push_back(ByKey("type 1: FontMatrix", pType1, "FontMatrix", Array(), nullptr));
    cases.push_back(ByKey("type 1: CharProcs", pType1, "CharProcs", Dict(), nullptr));
    cases.push_back(ByKey("type 1: Resources", pType1, "Resources", Dict(), nullptr));
    RunLookups(cases);
}

TEST(SchemaFont, CompositeFontsAndDescendants)
{
    auto const* pType0 = Node<CTX::CType0Font>();
    auto const pCMap = Stream({{"Type", Name("CMap")}, {"CMapName", Name("Custom")}});
    auto const pCIDType2 = Dict({{"Subtype", Name("CIDFontType2")}});
    auto const pCIDType0 = Dict({{"Subtype", Name("CIDFontType0")}});
    // The array node is reached through the key and not fetched by type, which also tests the path
    // to it. The ASSERT stops the test on a mismatch, because the index rows below use this
    // pointer as their parent.
    IContext const* pDescendants = Key(pType0, "DescendantFonts", Array());
    ASSERT_EQ(pDescendants, Node<CTX::CDescendantFonts>());
    // Type 0 fonts choose by value kind as simple fonts do, but with other results: a name gives
    // CPredefinedCMap, a stream CEmbeddedCMap, and a dictionary nothing. Descendants are chosen by
    // Subtype at whatever index: CIDFontType0 at index 5 gives the same node as at index 0. An
    // unknown or absent Subtype falls back to the plain CDict node, and a missing element gives
    // CNull. The rows with Rule tie the array's answer to that of the CCIDFont rule itself.
    std::vector<SLookup> cases = {
        ByKey("Encoding as a predefined name", pType0, "Encoding", Name("Identity-H"), Node<CTX::CPredefinedCMap>()),
        ByKey("Encoding as a stream", pType0, "Encoding", pCMap, Node<CTX::CEmbeddedCMap>()),
        ByKey("Encoding as a dictionary", pType0, "Encoding", Dict(), nullptr),
        ByKey("Encoding missing", pType0, "Encoding", CObjectPtr(), nullptr),
        ByKey("DescendantFonts missing", pType0, "DescendantFonts", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("BaseFont", pType0, "BaseFont", Name("NotoSansCJK-Identity-H"), Node<CTX::CFontName>()),
        ByKey("ToUnicode", pType0, "ToUnicode", Stream(), Node<CTX::CUCSCMap>()),
        ByKey("FontDescriptor", pType0, "FontDescriptor", Dict(), nullptr),
        ByKey("Widths", pType0, "Widths", Array(), nullptr),
        ByIndex("descendant 0 of type 2", pDescendants, 0, pCIDType2, Node<CTX::CCIDFontType2>()),
        ByIndex("descendant 0 of type 0", pDescendants, 0, pCIDType0, Node<CTX::CCIDFontType0>()),
        ByIndex("descendant 5 by the rule", pDescendants, 5, pCIDType0, Rule<CTX::CCIDFont>(pCIDType0)),
        ByIndex("descendant 0 by the rule", pDescendants, 0, pCIDType2, Rule<CTX::CCIDFont>(pCIDType2)),
        ByIndex("a descendant of another subtype", pDescendants, 0, Dict({{"Subtype", Name("Type1")}}), Node<CTX::CDict>()),
        ByIndex("a descendant without subtype", pDescendants, 1, Dict(), Node<CTX::CDict>()),
        ByIndex("a missing descendant", pDescendants, 0, CObjectPtr(), Node<CTX::CNull>()),
        ByKey("embedded CMap: CIDSystemInfo", Node<CTX::CEmbeddedCMap>(), "CIDSystemInfo", Dict(), Node<CTX::CCIDSystemInfo>()),
        ByKey("embedded CMap: UseCMap", Node<CTX::CEmbeddedCMap>(), "UseCMap", Name("Identity-H"), nullptr),
        ByKey("CID system info: Registry", Node<CTX::CCIDSystemInfo>(), "Registry", String("Adobe"), nullptr),
    };
    // Both CID font kinds must answer this table alike. ToUnicode, Name and Encoding are typed on
    // the Type 0 font but expect nullptr here, so these keys belong to the composite font and not
    // to its descendant.
    for (IContext const* pCID : {Node<CTX::CCIDFontType0>(), Node<CTX::CCIDFontType2>()}) {
        cases.push_back(ByKey("cid: BaseFont", pCID, "BaseFont", Name("X"), Node<CTX::CFontName>()));
        cases.push_back(ByKey("cid: CIDSystemInfo", pCID, "CIDSystemInfo", Dict(), Node<CTX::CCIDSystemInfo>()));
        cases.push_back(ByKey("cid: FontDescriptor", pCID, "FontDescriptor", Dict(), Node<CTX::CFontDescriptor>()));
        cases.push_back(ByKey("cid: W", pCID, "W", Array(), Node<CTX::CCIDWidths>()));
        cases.push_back(ByKey("cid: W2", pCID, "W2", Array(), Node<CTX::CCIDWidths>()));
        // A stream and a name lead to the same CCIDToGIDMap node, so a caller that needs to know
        // which one it has must look at the value and not at the node.
        cases.push_back(ByKey("cid: CIDToGIDMap as a stream", pCID, "CIDToGIDMap", Stream(), Node<CTX::CCIDToGIDMap>()));
        cases.push_back(ByKey("cid: CIDToGIDMap as a name", pCID, "CIDToGIDMap", Name("Identity"), Node<CTX::CCIDToGIDMap>()));
        cases.push_back(ByKey("cid: ToUnicode", pCID, "ToUnicode", Stream(), nullptr));
        cases.push_back(ByKey("cid: Name", pCID, "Name", Name("F1"), nullptr));
        // The default width is a lone integer and has no node, whereas the W and W2 arrays above
        // do.
        cases.push_back(ByKey("cid: DW", pCID, "DW", Integer(1000), nullptr));
        cases.push_back(ByKey("cid: Encoding", pCID, "Encoding", Name("Identity-H"), nullptr));
    }
    RunLookups(cases);
}

TEST(SchemaFont, Widths)
{
    IContext const* pW = Key(Node<CTX::CCIDFontType0>(), "W", Array());
    ASSERT_EQ(pW, Node<CTX::CCIDWidths>());
    auto const* pSlice = Node<CTX::CCIDWidthsSlice>();
    // In W the kind of each element decides, not its position. For an array such as [1 [500 600]],
    // element 0 gives nullptr, element 1 gives a slice, and 500 inside that slice gives nullptr
    // again. The index is not range-checked for arrays: -3 still answers a slice. Inside a slice
    // even a real number has no node, unlike in W itself.
    RunLookups({
        // Only a real-number object is a width here; an integer does not count.
        ByIndex("an integer element", pW, 0, Integer(1), nullptr),
        ByIndex("a real element", pW, 7, Real(500.5), Node<CTX::CReal>()),
        ByIndex("an array element", pW, 1, Array({Integer(500), Integer(600)}), Node<CTX::CCIDWidthsSlice>()),
        ByIndex("an array at a negative index", pW, -3, Array(), Node<CTX::CCIDWidthsSlice>()),
        ByIndex("a name element", pW, 2, Name("x"), nullptr),
        ByIndex("a missing element", pW, 2, CObjectPtr(), nullptr),
        ByIndex("slice element 0", pSlice, 0, Integer(500), nullptr),
        ByIndex("slice element 3", pSlice, 3, Real(1.5), nullptr),
        ByIndex("simple widths element 0", Node<CTX::CWidths>(), 0, Integer(500), nullptr),
        ByIndex("differences element 0", Node<CTX::CDifferences>(), 0, Integer(32), nullptr),
        ByIndex("differences element 1", Node<CTX::CDifferences>(), 1, Name("space"), nullptr),
    });
    // A slice passes a cast to CWidths, so code that tests for CWidths also catches the inner
    // arrays of W. Code that must tell the two apart has to test for CCIDWidthsSlice first.
    EXPECT_NE(dynamic_cast<CTX::CWidths const*>(pSlice), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CArray const*>(Node<CTX::CDifferences>()), nullptr);
}

TEST(SchemaFont, GlyphProcedures)
{
    auto const* pCharProcs = Node<CTX::CCharProcs>();
    auto const* pCharProc = Node<CTX::CCharProc>();
    // Glyph names are free, so any key of CharProcs leads to the glyph procedure. The value
    // matters only in being present: Integer(1) still gives CCharProc, and a missing glyph gives
    // CNull. Below the procedure nothing is typed, not even Filter, which a font program does
    // type.
    RunLookups({
        ByKey("a glyph as a stream", pCharProcs, "a", Stream(), Node<CTX::CCharProc>()),
        ByKey("any glyph name", pCharProcs, "uni4E00", Stream(), Node<CTX::CCharProc>()),
        ByKey("a glyph of any kind", pCharProcs, "b", Integer(1), Node<CTX::CCharProc>()),
        ByKey("a missing glyph", pCharProcs, "c", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("procedure: Filter", pCharProc, "Filter", Name("FlateDecode"), nullptr),
        ByKey("procedure: Resources", pCharProc, "Resources", Dict(), nullptr),
        ByKey("procedure: Length", pCharProc, "Length", Integer(4), nullptr),
    });
    // The procedure node is not a CStmObj although its value is normally a stream. A caller that
    // selects streams by casting to CStmObj will pass over glyph procedures and needs a test for
    // CCharProc.
    EXPECT_EQ(dynamic_cast<CTX::CStmObj const*>(pCharProc), nullptr);
}

TEST(SchemaFont, DescriptorsAndPrograms)
{
    auto const* pDescriptor = Node<CTX::CFontDescriptor>();
    auto const* pFile = Node<CTX::CFontFile>();
    auto const* pStream = Node<CTX::CStream>();
    auto const pFilter = Name("FlateDecode");
    // The three FontFile keys share one node, so the key that led to a program cannot be told from
    // its node. The rows that expect Key(pStream, "Filter", pFilter) require a derived stream to
    // answer just as a plain stream does. Those rows alone would also pass if both sides were
    // nullptr; the row that expects CFilter by name rules that out.
    RunLookups({
        ByKey("Flags", pDescriptor, "Flags", Integer(32), Node<CTX::CFontDescFlags>()),
        ByKey("FontName", pDescriptor, "FontName", Name("ABCDEF+Font"), Node<CTX::CFontName>()),
        ByKey("FontBBox", pDescriptor, "FontBBox", Array(), Node<CTX::CFontBBox>()),
        ByKey("FontFile", pDescriptor, "FontFile", Stream(), Node<CTX::CFontFile>()),
        ByKey("FontFile2", pDescriptor, "FontFile2", Stream(), Node<CTX::CFontFile>()),
        ByKey("FontFile3", pDescriptor, "FontFile3", Stream(), Node<CTX::CFontFile>()),
        ByKey("FontFile missing", pDescriptor, "FontFile", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("CharSet", pDescriptor, "CharSet", String("/a/b"), Node<CTX::CCharSet>()),
        ByKey("Style", pDescriptor, "Style", Dict(), Node<CTX::CStyle>()),
        ByKey("Lang", pDescriptor, "Lang", Name("ja"), Node<CTX::CName>()),
        ByKey("FD", pDescriptor, "FD", Dict(), Node<CTX::CFontDictionary>()),
        // The merged descriptor types every key of both halves, also on a simple font's.
        ByKey("CIDSet", pDescriptor, "CIDSet", Stream(), Node<CTX::CCIDSet>()),
        ByKey("CIDSet missing", pDescriptor, "CIDSet", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("lower-case fontfile", pDescriptor, "fontfile", Stream(), nullptr),
        ByKey("Ascent", pDescriptor, "Ascent", Integer(800), nullptr),
        ByKey("ItalicAngle", pDescriptor, "ItalicAngle", Integer(0), nullptr),
        ByKey("Type", pDescriptor, "Type", Name("FontDescriptor"), nullptr),
        ByKey("style entry", Node<CTX::CStyle>(), "Panose", String("x"), nullptr),
        ByKey("FD entry", Node<CTX::CFontDictionary>(), "F1", Dict(), nullptr),
        ByKey("program: Metadata", pFile, "Metadata", Stream(), Node<CTX::CMetadata>()),
        ByKey("program: Length3", pFile, "Length3", Integer(0), nullptr),
        ByKey("program: Subtype", pFile, "Subtype", Name("Type1C"), nullptr),
        ByKey("program: Filter as on a stream", pFile, "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("program: Filter with a name", pFile, "Filter", pFilter, Node<CTX::CFilter>()),
        ByKey("program: Length", pFile, "Length", Integer(0), nullptr),
        ByKey("difference encoding: BaseEncoding", Node<CTX::CDifferenceEncoding>(), "BaseEncoding",
              Name("MacRomanEncoding"), Node<CTX::CPredefinedEncoding>()),
        ByKey("difference encoding: Differences", Node<CTX::CDifferenceEncoding>(), "Differences", Array(),
              Node<CTX::CDifferences>()),
        ByKey("difference encoding: Type", Node<CTX::CDifferenceEncoding>(), "Type", Name("Encoding"), nullptr),
        ByKey("ToUnicode CMap: Filter", Node<CTX::CUCSCMap>(), "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("CID set: Filter", Node<CTX::CCIDSet>(), "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("CID-to-GID map: Filter", Node<CTX::CCIDToGIDMap>(), "Filter", pFilter, Key(pStream, "Filter", pFilter)),
    });
    IContext const* pBBox = Node<CTX::CFontBBox>();
    EXPECT_NE(dynamic_cast<CTX::CRectangle const*>(pBBox), nullptr);
    // The font box is compared with the plain rectangle and no node is named, so the test holds
    // whatever the rectangle answers, as long as both agree. Index 0 lies inside the four numbers
    // and index 4 is the first one past them.
    EXPECT_EQ(Index(pBBox, 4, Integer(0)), Index(Node<CTX::CRectangle>(), 4, Integer(0)));
    EXPECT_EQ(Index(pBBox, 0, Integer(0)), Index(Node<CTX::CRectangle>(), 0, Integer(0)));
}

// Where fonts are reached: any key of font resources and element 0 of a graphics state's
// Font array go to the font rule, which may answer a CID font.
TEST(SchemaFont, WhereFontsAreReached)
{
    // Both parents are reached by lookup, from the resources and from the graphics state. They are
    // checked for null first because the rows below use them as parents.
    IContext const* pFonts = Key(Node<CTX::CResources>(), "Font", Dict());
    IContext const* pGStateFont = Key(Node<CTX::CExtGState>(), "Font", Array());
    ASSERT_NE(pFonts, nullptr);
    ASSERT_NE(pGStateFont, nullptr);
    auto const pCID2 = Dict({{"Type", Name("Font")}, {"Subtype", Name("CIDFontType2")}});
    auto const pMM = Dict({{"Type", Name("Font")}, {"Subtype", Name("MMType1")}});
    // Subtype alone selects the font: several rows leave out Type and still resolve. MMType1
    // shares the Type 1 node. Where Subtype is absent or unknown, or the font is missing, the
    // answer is nullptr, unlike in DescendantFonts, where the same cases give CDict and CNull. In
    // the graphics state pair the integer size 12 gives CReal, so there an integer does count as a
    // number, unlike in W.
    RunLookups({
        ByKey("resource Type1", pFonts, "F1", Dict({{"Subtype", Name("Type1")}}), Node<CTX::CType1Font>()),
        ByKey("resource MMType1", pFonts, "F2", pMM, Node<CTX::CType1Font>()),
        ByKey("resource TrueType", pFonts, "F3", Dict({{"Subtype", Name("TrueType")}}), Node<CTX::CTrueTypeFont>()),
        ByKey("resource Type3", pFonts, "F4", Dict({{"Subtype", Name("Type3")}}), Node<CTX::CType3Font>()),
        ByKey("resource Type0", pFonts, "F5", Dict({{"Subtype", Name("Type0")}}), Node<CTX::CType0Font>()),
        ByKey("resource CIDFontType2", pFonts, "F6", pCID2, Node<CTX::CCIDFontType2>()),
        ByKey("resource without Subtype", pFonts, "F7", Dict({{"Type", Name("Font")}}), nullptr),
        ByKey("resource of another Subtype", pFonts, "F8", Dict({{"Subtype", Name("OpenType")}}), nullptr),
        ByKey("resource missing", pFonts, "F9", CObjectPtr(), nullptr),
        ByKey("ToUnicode of a CID font resource", Rule<CTX::CFont>(pCID2), "ToUnicode", Stream(), nullptr),
        ByIndex("graphics state font", pGStateFont, 0, pMM, Node<CTX::CType1Font>()),
        ByIndex("graphics state size", pGStateFont, 1, Integer(12), Node<CTX::CReal>()),
        ByIndex("graphics state size missing", pGStateFont, 1, CObjectPtr(), Node<CTX::CNull>()),
        ByIndex("graphics state past the pair", pGStateFont, 2, Integer(12), nullptr),
    });
}

// Name of the four font kinds and Length1, Length2 of font programs: volatile class 1.
TEST(SchemaFont, VolatileValues)
{
    // Each row is used twice, once with its value and once with an empty pointer in its place, so
    // a row holds what leads to the node and not the node itself.
    struct SVolatile {
        char const* m_szWhat;
        IContext const* m_pParent;
        char const* m_szKey;
        CObjectPtr m_pValue;
    };
    std::vector<SVolatile> const cases = {
        {"type 1 Name", Node<CTX::CType1Font>(), "Name", Name("F1")},
        {"TrueType Name", Node<CTX::CTrueTypeFont>(), "Name", Name("F2")},
        {"type 3 Name", Node<CTX::CType3Font>(), "Name", Name("F3")},
        {"type 0 Name", Node<CTX::CType0Font>(), "Name", Name("F4")},
        {"Length1", Node<CTX::CFontFile>(), "Length1", Integer(1200)},
        {"Length2", Node<CTX::CFontFile>(), "Length2", Integer(3400)},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.m_szWhat);
        // AsObject gives the view of the node that carries IsVolatile. The ASSERT guards the calls
        // below, which go through this pointer.
        auto const* pNode = AsObject(Key(c.m_pParent, c.m_szKey, c.m_pValue));
        ASSERT_NE(pNode, nullptr);
        // The argument is a mask of classes, and the answer is true when it includes the class of
        // the node. Class 1 is contained in 1, 3 (1+2) and 7 (1+2+4), but not in 2, 4 or 6 (2+4).
        EXPECT_TRUE(pNode->IsVolatile(1));
        EXPECT_TRUE(pNode->IsVolatile(3));
        EXPECT_TRUE(pNode->IsVolatile(7));
        EXPECT_FALSE(pNode->IsVolatile(2));
        EXPECT_FALSE(pNode->IsVolatile(4));
        EXPECT_FALSE(pNode->IsVolatile(6));
        // Volatile and weak are separate marks; having the first must not make a node count as a
        // weak reference.
        EXPECT_FALSE(pNode->IsWeakReference());
        // The mark does not replace the value type. The Name rows must still cast to CName and the
        // length rows to CInteger, and neither may cast to the other.
        bool const bName = std::string(c.m_szKey) == "Name";
        EXPECT_EQ(dynamic_cast<CTX::CName const*>(pNode) != nullptr, bName);
        EXPECT_EQ(dynamic_cast<CTX::CInteger const*>(pNode) != nullptr, !bName);
        // A missing value answers the null node, which is not volatile.
        auto const* pNull = AsObject(Key(c.m_pParent, c.m_szKey, CObjectPtr()));
        EXPECT_EQ(pNull, AsObject(Node<CTX::CNull>()));
        EXPECT_FALSE(pNull->IsVolatile(7));
    }
    // The other font values carry no mark.
    EXPECT_FALSE(AsObject(Key(Node<CTX::CType1Font>(), "BaseFont", Name("X")))->IsVolatile(7));
    // The mark sits on the two length entries and not on the font program that holds them, so
    // skipping volatile values does not skip the program itself.
    EXPECT_FALSE(AsObject(Node<CTX::CFontFile>())->IsVolatile(7));
}

// Callers identify fonts by node type: a CFont test accepts the four font kinds but no CID
// font, and the Type 3 font and the glyph procedure are types of their own.
TEST(SchemaFont, BasesTheCopiersTest)
{
    // CFont and CCIDFont are separate branches, and each loop checks both casts. Code that wants
    // every font, descendants included, has to test for both bases.
    for (IContext const* pNode : {Node<CTX::CType1Font>(), Node<CTX::CTrueTypeFont>(), Node<CTX::CType3Font>(),
                                  Node<CTX::CType0Font>()}) {
        SCOPED_TRACE(Describe(pNode));
        EXPECT_NE(dynamic_cast<CTX::CFont const*>(pNode), nullptr);
        EXPECT_EQ(dynamic_cast<CTX::CCIDFont const*>(pNode), nullptr);
        EXPECT_FALSE(AsObject(pNode)->IsWeakReference());
    }
    for (IContext const* pNode : {Node<CTX::CCIDFontType0>(), Node<CTX::CCIDFontType2>()}) {
        SCOPED_TRACE(Describe(pNode));
        EXPECT_EQ(dynamic_cast<CTX::CFont const*>(pNode), nullptr);
        EXPECT_NE(dynamic_cast<CTX::CCIDFont const*>(pNode), nullptr);
    }
    // Type 3 counts as a simple font and Type 0 does not, though both are CFont. The casts after
    // these two show that the kinds tested are not derived from one another, so a cast to
    // CType1Font does not also accept a TrueType font.
    EXPECT_NE(dynamic_cast<CTX::CSimpleFont const*>(Node<CTX::CType3Font>()), nullptr);
    EXPECT_EQ(dynamic_cast<CTX::CSimpleFont const*>(Node<CTX::CType0Font>()), nullptr);
    EXPECT_EQ(dynamic_cast<CTX::CType3Font const*>(Node<CTX::CType1Font>()), nullptr);
    EXPECT_EQ(dynamic_cast<CTX::CType1Font const*>(Node<CTX::CTrueTypeFont>()), nullptr);
    EXPECT_EQ(dynamic_cast<CTX::CCIDFontType0 const*>(Node<CTX::CCIDFontType2>()), nullptr);
    // These nodes are streams, names, integers or strings by base as well as by meaning, so code
    // that handles only the basic kinds still handles them. Changing one of these bases would
    // silently drop the node from such code.
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CFontFile>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CEmbeddedCMap>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CUCSCMap>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CName const*>(Node<CTX::CPredefinedCMap>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CName const*>(Node<CTX::CPredefinedEncoding>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CInteger const*>(Node<CTX::CFontDescFlags>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CString const*>(Node<CTX::CCharSet>()), nullptr);

    // The rule bases and the descriptor halves have no instance of their own.
    for (auto const& entry : CTX::GetNodeTypes()) {
        // Copying the name into a std::string makes the comparison below one of text; two char
        // pointers would be compared by address.
        std::string const name = entry.m_szName;
        // The list is kept by hand: a new base without an instance is not covered until its name
        // is added here. CFontDescriptor is absent from it because that merged type does have a
        // node, used throughout the descriptor tests.
        for (char const* szBase : {"CFont", "CSimpleFont", "CCIDFont", "CSimpleFontDescriptor", "CCIDFontDescriptor"})
            EXPECT_NE(name, szBase);
    }
}

} // namespace
