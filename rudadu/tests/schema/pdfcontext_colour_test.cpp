// The colour family of the schema: colour spaces element by element, ICC profiles, lookup
// tables and DeviceN attributes, the four function types, both patterns and the seven
// shadings, with the bases the copiers test.
#include "schema/pdfcontext_colourfont_testutil.h"

#include <rudadu/schema/pdfcontext.h>

#include <gtest/gtest.h>

#include <type_traits>

using namespace schema_test;

namespace {

using CTX::IContext;

// Array-based spaces are typed by position, so a row gives a parent node, an index, a value and
// the node expected. Two kinds of nothing are kept apart: CNull is a real node answered for a
// missing value at a position with a fixed type, while nullptr means that no node applies. Hival
// missing at index 2 gives CNull, yet a missing lookup table at index 3 gives nullptr, because
// that node is picked from the kind of value present.
TEST(SchemaColour, ColourSpaceArrays)
{
    auto const* pIndexed = Node<CTX::CIndexedColorSpace>();
    auto const* pSeparation = Node<CTX::CSeparationColorSpace>();
    auto const* pDeviceN = Node<CTX::CDeviceNColorSpace>();
    auto const* pICC = Node<CTX::CICCBasedColorSpace>();
    auto const* pABC = Node<CTX::CABCBasedColorSpace>();
    auto const* pUncoloured = Node<CTX::CUncoloredPatternColorSpace>();
    // A bare name stands for the simplest base or underlying space; it must resolve to
    // CDeviceColorSpace at index 1 of both the indexed and the uncoloured pattern space.
    auto const pRGB = Name("DeviceRGB");
    // A Lab array is expected twice at the same index: as the concrete CABCBasedColorSpace and as
    // whatever the CColorSpace rule answers. Together the two rows tie the position to the shared
    // rule and fix what that rule says for Lab.
    auto const pLab = Array({Name("Lab"), Dict()});
    // The tint function is picked by /FunctionType, so 2 here leads to CType2Function. The rows
    // beside it cover the edges: a stream without the key still counts as type 0, and type 1 has
    // no node.
    auto const pTint = Dict({{"FunctionType", Integer(2)}});
    // The sampled function has to be a stream object, unlike the tint dictionary above, and with
    // /FunctionType 0 it resolves to CType0Function at index 3 of a DeviceN space.
    auto const pSampled = Stream({{"FunctionType", Integer(0)}});
    auto const pAttrs = Dict({{"Subtype", Name("NChannel")}});
    // The node for the list of colorant names is fetched by a lookup at index 1 with an empty
    // array, and then serves as a parent itself. Its elements carry no upper limit in these cases:
    // 0 and 7 both give CName although the array passed in was empty, since a lookup depends on
    // the index and the value handed to it.
    IContext const* pNames = Index(pDeviceN, 1, Array());
    // A fatal check, because the rows below use this node as a parent and would say nothing useful
    // about its elements if it were null.
    ASSERT_NE(pNames, nullptr);
    // The rows also fix the length of each array: the last typed index is 3 for Indexed and
    // Separation, 4 for DeviceN, and 1 for ICCBased, the CIE spaces and the uncoloured pattern.
    // One past that, and -1 where it is tried, must give nullptr even for a value that would suit
    // another position, such as the name Indexed at -1.
    RunLookups({
        ByIndex("indexed: the family name", pIndexed, 0, Name("Indexed"), Node<CTX::CName>()),
        ByIndex("indexed: a base by name", pIndexed, 1, pRGB, Node<CTX::CDeviceColorSpace>()),
        ByIndex("indexed: a base as an array", pIndexed, 1, pLab, Node<CTX::CABCBasedColorSpace>()),
        ByIndex("indexed: the base by the rule", pIndexed, 1, pLab, Rule<CTX::CColorSpace>(pLab)),
        ByIndex("indexed: hival", pIndexed, 2, Integer(255), Node<CTX::CInteger>()),
        ByIndex("indexed: hival missing", pIndexed, 2, CObjectPtr(), Node<CTX::CNull>()),
        ByIndex("indexed: a string table", pIndexed, 3, String("\x01\x02\x03"), Node<CTX::CString>()),
        ByIndex("indexed: a stream table", pIndexed, 3, Stream(), Node<CTX::CLookupStream>()),
        ByIndex("indexed: a name table", pIndexed, 3, Name("x"), nullptr),
        ByIndex("indexed: a dictionary table", pIndexed, 3, Dict(), nullptr),
        ByIndex("indexed: no table", pIndexed, 3, CObjectPtr(), nullptr),
        ByIndex("indexed: past the row", pIndexed, 4, Integer(0), nullptr),
        ByIndex("indexed: negative", pIndexed, -1, Name("Indexed"), nullptr),
        ByIndex("separation: family", pSeparation, 0, Name("Separation"), Node<CTX::CName>()),
        ByIndex("separation: colorant", pSeparation, 1, Name("Spot"), Node<CTX::CName>()),
        ByIndex("separation: alternate", pSeparation, 2, Name("DeviceCMYK"), Node<CTX::CDeviceColorSpace>()),
        ByIndex("separation: an unknown alternate", pSeparation, 2, Name("Spot"), nullptr),
        ByIndex("separation: tint", pSeparation, 3, pTint, Node<CTX::CType2Function>()),
        ByIndex("separation: tint by the rule", pSeparation, 3, pTint, Rule<CTX::CFunction>(pTint)),
        ByIndex("separation: tint without type", pSeparation, 3, Stream(), Node<CTX::CType0Function>()),
        ByIndex("separation: tint of type 1", pSeparation, 3, Dict({{"FunctionType", Integer(1)}}), nullptr),
        ByIndex("separation: tint missing", pSeparation, 3, CObjectPtr(), Node<CTX::CNull>()),
        ByIndex("separation: past the row", pSeparation, 4, Dict(), nullptr),
        ByIndex("devicen: family", pDeviceN, 0, Name("DeviceN"), Node<CTX::CName>()),
        ByIndex("devicen: names element 0", pNames, 0, Name("Cyan"), Node<CTX::CName>()),
        ByIndex("devicen: names element 7", pNames, 7, Name("Spot"), Node<CTX::CName>()),
        ByIndex("devicen: alternate", pDeviceN, 2, Name("DeviceCMYK"), Node<CTX::CDeviceColorSpace>()),
        ByIndex("devicen: tint", pDeviceN, 3, pSampled, Node<CTX::CType0Function>()),
        ByIndex("devicen: attributes", pDeviceN, 4, pAttrs, Node<CTX::CDeviceNAttrs>()),
        ByIndex("devicen: attributes missing", pDeviceN, 4, CObjectPtr(), Node<CTX::CNull>()),
        ByIndex("devicen: past the row", pDeviceN, 5, Dict(), nullptr),
        ByIndex("icc: family", pICC, 0, Name("ICCBased"), Node<CTX::CName>()),
        ByIndex("icc: profile", pICC, 1, Stream({{"N", Integer(3)}}), Node<CTX::CICCProfile>()),
        ByIndex("icc: profile missing", pICC, 1, CObjectPtr(), Node<CTX::CNull>()),
        ByIndex("icc: past the row", pICC, 2, Stream(), nullptr),
        ByIndex("cie: family", pABC, 0, Name("CalRGB"), Node<CTX::CName>()),
        ByIndex("cie: parameters", pABC, 1, Dict({{"WhitePoint", Array()}}), Node<CTX::CDict>()),
        ByIndex("cie: past the row", pABC, 2, Dict(), nullptr),
        ByIndex("pattern: underlying space", pUncoloured, 1, pRGB, Node<CTX::CDeviceColorSpace>()),
        ByIndex("pattern: underlying space by the rule", pUncoloured, 1, pLab, Rule<CTX::CColorSpace>(pLab)),
        ByIndex("pattern: negative", pUncoloured, -1, pRGB, nullptr),
        ByIndex("pattern: past the row", pUncoloured, 2, pRGB, nullptr),
    });
}

// Where colour spaces are reached: any key of colour-space resources goes to the rule, a
// name and an array alike.
TEST(SchemaColour, ColourSpaceResources)
{
    // The parent is whatever /ColorSpace leads to from the resources node. An empty dictionary is
    // enough, since the entries CS0, CS1 and so on are never read from it: the rows supply both
    // key and value themselves.
    IContext const* pSpaces = Key(Node<CTX::CResources>(), "ColorSpace", Dict());
    ASSERT_NE(pSpaces, nullptr);
    // An array holding one device name must behave like the bare name, so [/DeviceGray] gives
    // CDeviceColorSpace and not an array-shaped node.
    auto const pGray = Array({Name("DeviceGray")});
    RunLookups({
        ByKey("by name", pSpaces, "CS0", Name("DeviceCMYK"), Node<CTX::CDeviceColorSpace>()),
        ByKey("by abbreviation", pSpaces, "CS1", Name("RGB"), Node<CTX::CDeviceColorSpace>()),
        ByKey("pattern by name", pSpaces, "CS2", Name("Pattern"), Node<CTX::CColoredPatternColorSpace>()),
        ByKey("an unknown name", pSpaces, "CS3", Name("Spot"), nullptr),
        ByKey("an array", pSpaces, "CS4", Array({Name("ICCBased"), Stream()}), Node<CTX::CICCBasedColorSpace>()),
        ByKey("a one-element array", pSpaces, "CS5", pGray, Node<CTX::CDeviceColorSpace>()),
        ByKey("pattern over a space", pSpaces, "CS6", Array({Name("Pattern"), Name("DeviceRGB")}),
              Node<CTX::CUncoloredPatternColorSpace>()),
        ByKey("pattern alone in an array", pSpaces, "CS7", Array({Name("Pattern")}), Node<CTX::CColoredPatternColorSpace>()),
        ByKey("indexed by abbreviation", pSpaces, "CS8", Array({Name("I"), Name("RGB"), Integer(1), String("ab")}),
              Node<CTX::CIndexedColorSpace>()),
        ByKey("an array of two unknown names", pSpaces, "CS9", Array({Name("Foo"), Name("Bar")}), nullptr),
        ByKey("a dictionary", pSpaces, "CSA", Dict(), nullptr),
        ByKey("missing", pSpaces, "CSB", CObjectPtr(), nullptr),
    });
}

// Spaces written as a plain name must be dead ends for a walker: they are CName nodes and neither
// dictionaries nor arrays, so nothing can be looked up beneath them.
TEST(SchemaColour, NameSpacesTypeNothingBelow)
{
    for (IContext const* pNode : {Node<CTX::CDeviceColorSpace>(), Node<CTX::CColoredPatternColorSpace>()}) {
        EXPECT_NE(dynamic_cast<CTX::CName const*>(pNode), nullptr);
        EXPECT_EQ(dynamic_cast<CTX::CDict const*>(pNode), nullptr);
        EXPECT_EQ(dynamic_cast<CTX::CArray const*>(pNode), nullptr);
        // Filter is a key that a stream node does answer, as other tests here show, so a null
        // result shows that these nodes inherit no stream keys.
        EXPECT_EQ(Key(pNode, "Filter", Name("FlateDecode")), nullptr);
    }
}

// The objects hanging off colour spaces are checked by key. An unknown alternate name yields
// nullptr because the colour-space rule rejects it, whereas missing metadata yields CNull, its
// type being fixed by the key.
TEST(SchemaColour, ProfilesLookupTablesAndAttributes)
{
    auto const* pProfile = Node<CTX::CICCProfile>();
    auto const* pLookup = Node<CTX::CLookupStream>();
    auto const* pAttrs = Node<CTX::CDeviceNAttrs>();
    // The plain stream node is the yardstick: the rows ask it for the same key and value and
    // expect the very same node back. That checks that profiles and lookup tables fall through to
    // the stream keys without naming the result here.
    auto const* pStream = Node<CTX::CStream>();
    auto const pFilter = Name("FlateDecode");
    auto const pParms = Dict({{"Predictor", Integer(12)}});
    // The colorants dictionary has no type named in this test, so its node is taken through the
    // attributes. Any colorant name then works as a key, as Cyan and Spot show.
    IContext const* pColorants = Key(pAttrs, "Colorants", Dict());
    ASSERT_NE(pColorants, nullptr);
    // Keys such as N, Range, Length, Process and MixingHints must answer nullptr even with a
    // plausible value. Giving one of them a node in the schema would change these rows.
    RunLookups({
        ByKey("profile: alternate by name", pProfile, "Alternate", Name("DeviceRGB"), Node<CTX::CDeviceColorSpace>()),
        ByKey("profile: alternate by the rule", pProfile, "Alternate", Array({Name("CalGray"), Dict()}),
              Node<CTX::CABCBasedColorSpace>()),
        ByKey("profile: alternate of an unknown name", pProfile, "Alternate", Name("Spot"), nullptr),
        ByKey("profile: metadata", pProfile, "Metadata", Stream(), Node<CTX::CMetadata>()),
        ByKey("profile: metadata missing", pProfile, "Metadata", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("profile: N", pProfile, "N", Integer(3), nullptr),
        ByKey("profile: Range", pProfile, "Range", Array(), nullptr),
        ByKey("profile: Filter as on a stream", pProfile, "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("profile: DecodeParms as on a stream", pProfile, "DecodeParms", pParms,
              Key(pStream, "DecodeParms", pParms)),
        ByKey("profile: Length", pProfile, "Length", Integer(10), nullptr),
        ByKey("lookup: Filter as on a stream", pLookup, "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("lookup: F as on a stream", pLookup, "F", String("x.bin"), Key(pStream, "F", String("x.bin"))),
        ByKey("lookup: Length", pLookup, "Length", Integer(10), nullptr),
        ByKey("attributes: subtype", pAttrs, "Subtype", Name("NChannel"), Node<CTX::CName>()),
        ByKey("attributes: subtype missing", pAttrs, "Subtype", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("attributes: process", pAttrs, "Process", Dict(), nullptr),
        ByKey("attributes: mixing hints", pAttrs, "MixingHints", Dict(), nullptr),
        ByKey("colorants: Cyan", pColorants, "Cyan", Array({Name("Separation")}), Node<CTX::CSeparationColorSpace>()),
        // Every colorant is a Separation space as it stands, whatever the value.
        ByKey("colorants: any value", pColorants, "Spot", Name("DeviceGray"), Node<CTX::CSeparationColorSpace>()),
        ByKey("colorants: missing", pColorants, "Spot", CObjectPtr(), Node<CTX::CNull>()),
    });
}

// Which keys a function answers depends on its type: Range is typed for all four, Encode for type
// 0 alone, and Filter for types 0 and 4 but not for type 2.
TEST(SchemaColour, Functions)
{
    auto const* p0 = Node<CTX::CType0Function>();
    auto const* p2 = Node<CTX::CType2Function>();
    auto const* p3 = Node<CTX::CType3Function>();
    auto const* p4 = Node<CTX::CType4Function>();
    auto const* pStream = Node<CTX::CStream>();
    // The array node is taken once from the type 2 Range and then expected by pointer for Range on
    // all four types and for Encode and Decode on type 0. All of them must therefore share one
    // node, not merely nodes of equal behaviour.
    IContext const* pReals = Key(p2, "Range", Array());
    ASSERT_NE(pReals, nullptr);
    EXPECT_EQ(Index(pReals, 0, Real(0.5)), Node<CTX::CReal>());
    // An integer still gives CReal, so the element type comes from the array node and not from the
    // value. Index 9 shows that there is no fixed length, in contrast to the colour-space arrays.
    EXPECT_EQ(Index(pReals, 9, Integer(1)), Node<CTX::CReal>());
    // A missing element gives the CNull node, not a null pointer.
    EXPECT_EQ(Index(pReals, 3, CObjectPtr()), Node<CTX::CNull>());
    auto const pFilter = Name("FlateDecode");
    auto const pParms = Dict({{"Predictor", Integer(12)}});
    // Filter and DecodeParms are each checked twice where they apply: against the plain stream
    // node, and against a named type (CFilter, CDecodeParms). The first catches a divergence from
    // streams, the second a change made to both at once.
    RunLookups({
        ByKey("type 0: Filter as on a stream", p0, "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("type 0: Filter with a name", p0, "Filter", pFilter, Node<CTX::CFilter>()),
        ByKey("type 0: Encode", p0, "Encode", Array(), pReals),
        ByKey("type 0: Decode", p0, "Decode", Array(), pReals),
        ByKey("type 0: Range", p0, "Range", Array(), pReals),
        ByKey("type 0: Encode missing", p0, "Encode", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("type 0: Size", p0, "Size", Array(), nullptr),
        ByKey("type 0: Domain", p0, "Domain", Array(), nullptr),
        ByKey("type 0: BitsPerSample", p0, "BitsPerSample", Integer(8), nullptr),
        ByKey("type 0: Length", p0, "Length", Integer(8), nullptr),
        ByKey("type 2: Range", p2, "Range", Array(), pReals),
        ByKey("type 2: C0", p2, "C0", Array(), nullptr),
        ByKey("type 2: Filter", p2, "Filter", pFilter, nullptr),
        ByKey("type 2: Encode", p2, "Encode", Array(), nullptr),
        ByKey("type 3: Range", p3, "Range", Array(), pReals),
        ByKey("type 3: Functions", p3, "Functions", Array(), nullptr),
        ByKey("type 3: Bounds", p3, "Bounds", Array(), nullptr),
        ByKey("type 3: Encode", p3, "Encode", Array(), nullptr),
        ByKey("type 4: Range", p4, "Range", Array(), pReals),
        ByKey("type 4: Domain", p4, "Domain", Array(), nullptr),
        ByKey("type 4: Encode", p4, "Encode", Array(), nullptr),
        ByKey("type 4: DecodeParms as on a stream", p4, "DecodeParms", pParms, Key(pStream, "DecodeParms", pParms)),
        ByKey("type 4: DecodeParms by its rule", p4, "DecodeParms", pParms, Node<CTX::CDecodeParms>()),
        ByKey("type 4: Filter", p4, "Filter", pFilter, Node<CTX::CFilter>()),
    });
}

// The fixed rows for the two patterns come first, then the same nine rows are added for each of
// the seven shading nodes, and the whole table is run once at the end.
TEST(SchemaColour, PatternsAndShadings)
{
    auto const* pTiling = Node<CTX::CTilingPattern>();
    auto const* pShadingPattern = Node<CTX::CShadingPattern>();
    auto const* pStream = Node<CTX::CStream>();
    // /ShadingType 2 in a dictionary must lead to CType2Shading, while type 0 in the table below
    // has no node, so the shading rule answers nothing for it.
    auto const pAxial = Dict({{"ShadingType", Integer(2)}, {"ColorSpace", Name("DeviceRGB")}});
    // A mesh shading is a stream, so this value checks that the Shading key accepts a stream as
    // well as a dictionary and hands both to the same rule.
    auto const pMesh = Stream({{"ShadingType", Integer(4)}});
    auto const pFilter = Name("FlateDecode");
    // A vector is used because the loop below appends to it. Among these rows, Resources given as
    // a string still yields CResources: the key alone decides that node, unlike Shading, where the
    // value decides. Matrix is typed on a tiling pattern but not on a shading pattern.
    std::vector<SLookup> cases = {
        ByKey("tiling: BBox", pTiling, "BBox", Array(), Node<CTX::CRectangle>()),
        ByKey("tiling: Resources", pTiling, "Resources", Dict(), Node<CTX::CResources>()),
        ByKey("tiling: Resources as a string", pTiling, "Resources", String("x"), Node<CTX::CResources>()),
        ByKey("tiling: Matrix", pTiling, "Matrix", Array(), Node<CTX::CMatrix>()),
        ByKey("tiling: Matrix missing", pTiling, "Matrix", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("tiling: XStep", pTiling, "XStep", Integer(10), nullptr),
        ByKey("tiling: PaintType", pTiling, "PaintType", Integer(1), nullptr),
        // A tiling pattern is a content stream: the stream keys after its own.
        ByKey("tiling: Filter as on a stream", pTiling, "Filter", pFilter, Key(pStream, "Filter", pFilter)),
        ByKey("shading pattern: Shading", pShadingPattern, "Shading", pAxial, Node<CTX::CType2Shading>()),
        ByKey("shading pattern: Shading by the rule", pShadingPattern, "Shading", pMesh, Rule<CTX::CShading>(pMesh)),
        ByKey("shading pattern: Shading of type 0", pShadingPattern, "Shading", Dict({{"ShadingType", Integer(0)}}),
              nullptr),
        ByKey("shading pattern: ExtGState", pShadingPattern, "ExtGState", Dict(), Node<CTX::CExtGState>()),
        ByKey("shading pattern: ExtGState missing", pShadingPattern, "ExtGState", CObjectPtr(), Node<CTX::CNull>()),
        ByKey("shading pattern: Matrix", pShadingPattern, "Matrix", Array(), nullptr),
    };
    // The table covers all seven types so that the shared keys are proved on each of them and not
    // just on one representative.
    IContext const* const apShadings[] = {Node<CTX::CType1Shading>(), Node<CTX::CType2Shading>(),
                                          Node<CTX::CType3Shading>(), Node<CTX::CType4Shading>(),
                                          Node<CTX::CType5Shading>(), Node<CTX::CType6Shading>(),
                                          Node<CTX::CType7Shading>()};
    auto const pFunction = Dict({{"FunctionType", Integer(3)}});
    // Function may hold an array of functions in place of a single one; the expected node is
    // whatever the CFunction rule gives for this same array.
    auto const pFunctions = Array({Dict({{"FunctionType", Integer(2)}}), Dict({{"FunctionType", Integer(2)}})});
    // Nothing in the loop depends on the shading type, so a key that later becomes specific to
    // some types needs rows of its own outside it.
    for (IContext const* pShading : apShadings) {
        // The function's own type decides the node: /FunctionType 3 gives CType3Function whichever
        // shading holds it.
        cases.push_back(ByKey("shading: Function", pShading, "Function", pFunction, Node<CTX::CType3Function>()));
        cases.push_back(
            ByKey("shading: an array of functions by the rule", pShading, "Function", pFunctions, Rule<CTX::CFunction>(pFunctions)));
        // With no function present the answer is the CNull node, whereas an unknown colour-space
        // name two rows further on gives nullptr.
        cases.push_back(ByKey("shading: Function missing", pShading, "Function", CObjectPtr(), Node<CTX::CNull>()));
        cases.push_back(ByKey("shading: ColorSpace", pShading, "ColorSpace", Name("DeviceGray"), Node<CTX::CDeviceColorSpace>()));
        cases.push_back(ByKey("shading: ColorSpace of an unknown name", pShading, "ColorSpace", Name("Spot"), nullptr));
        // No shading types the stream keys, not even the mesh types that a file stores as streams.
        // The CStmObj check in the bases test states the same from the side of the class
        // hierarchy.
        cases.push_back(ByKey("shading: Filter", pShading, "Filter", pFilter, nullptr));
        cases.push_back(ByKey("shading: Background", pShading, "Background", Array(), nullptr));
        cases.push_back(ByKey("shading: Coords", pShading, "Coords", Array(), nullptr));
        // Keys are matched with case, so the lower-case spelling must find nothing even though the
        // value would suit Function.
        cases.push_back(ByKey("shading: function in lower case", pShading, "function", pFunction, nullptr));
    }
    // 14 fixed rows and 7 times 9 from the loop make 77 lookups.
    RunLookups(cases);
}

// What the copiers test: every colour space is a CColorSpace whatever its structural
// base, every shading a CShading, every function a CFunction, both patterns a CPattern.
TEST(SchemaColour, BasesTheCopiersTest)
{
    // Name-based and array-based spaces are mixed on purpose: their structural bases differ, so
    // CColorSpace has to be reachable by dynamic_cast from all eight. A new space that lacks this
    // base would not be recognised by code that tests for it.
    IContext const* const apSpaces[] = {
        Node<CTX::CDeviceColorSpace>(),   Node<CTX::CColoredPatternColorSpace>(),  Node<CTX::CABCBasedColorSpace>(),
        Node<CTX::CICCBasedColorSpace>(), Node<CTX::CIndexedColorSpace>(),         Node<CTX::CSeparationColorSpace>(),
        Node<CTX::CDeviceNColorSpace>(),  Node<CTX::CUncoloredPatternColorSpace>()};
    for (IContext const* pNode : apSpaces) {
        // The trace puts the node's description into any failure from the three checks below,
        // which would otherwise not show which space failed.
        SCOPED_TRACE(Describe(pNode));
        EXPECT_NE(dynamic_cast<CTX::CColorSpace const*>(pNode), nullptr);
        // 7 is 1 | 2 | 4, the three volatile classes together, so one call covers them all.
        EXPECT_FALSE(AsObject(pNode)->IsVolatile(7));
        EXPECT_FALSE(AsObject(pNode)->IsWeakReference());
    }
    // These nodes are reached from colour spaces but are not spaces themselves, and must not pass
    // the same test.
    for (IContext const* pNode : {Node<CTX::CICCProfile>(), Node<CTX::CLookupStream>(), Node<CTX::CDeviceNAttrs>()})
        EXPECT_EQ(dynamic_cast<CTX::CColorSpace const*>(pNode), nullptr) << Describe(pNode);
    // Profiles and lookup tables have to be CStream nodes, which fits their answering Filter as a
    // plain stream does.
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CICCProfile>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CLookupStream>()), nullptr);

    for (IContext const* pNode : {Node<CTX::CType1Shading>(), Node<CTX::CType2Shading>(), Node<CTX::CType3Shading>(),
                                  Node<CTX::CType4Shading>(), Node<CTX::CType5Shading>(), Node<CTX::CType6Shading>(),
                                  Node<CTX::CType7Shading>()}) {
        EXPECT_NE(dynamic_cast<CTX::CShading const*>(pNode), nullptr) << Describe(pNode);
        // Being a CShading must not bring in CStmObj, whatever the type, including those whose
        // values are streams.
        EXPECT_EQ(dynamic_cast<CTX::CStmObj const*>(pNode), nullptr) << Describe(pNode);
    }
    // The seven are distinct types.
    EXPECT_EQ(dynamic_cast<CTX::CType4Shading const*>(Node<CTX::CType5Shading>()), nullptr);

    // The common base holds across the dictionary-based and the stream-based functions; the checks
    // that follow then separate the two groups.
    for (IContext const* pNode : {Node<CTX::CType0Function>(), Node<CTX::CType2Function>(), Node<CTX::CType3Function>(),
                                  Node<CTX::CType4Function>()})
        EXPECT_NE(dynamic_cast<CTX::CFunction const*>(pNode), nullptr) << Describe(pNode);
    // The sampled and calculator functions count as streams, the other two do not.
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CType0Function>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CStream const*>(Node<CTX::CType4Function>()), nullptr);
    // This agrees with the lookup test, where Filter on a type 2 function finds nothing.
    EXPECT_EQ(dynamic_cast<CTX::CStream const*>(Node<CTX::CType2Function>()), nullptr);
    EXPECT_EQ(dynamic_cast<CTX::CStream const*>(Node<CTX::CType3Function>()), nullptr);

    // Both patterns share CPattern, and the check after the loop makes sure that a tiling pattern
    // cannot be mistaken for a shading pattern.
    for (IContext const* pNode : {Node<CTX::CTilingPattern>(), Node<CTX::CShadingPattern>()})
        EXPECT_NE(dynamic_cast<CTX::CPattern const*>(pNode), nullptr) << Describe(pNode);
    EXPECT_EQ(dynamic_cast<CTX::CShadingPattern const*>(Node<CTX::CTilingPattern>()), nullptr);
}

// The bases reached only through their rules have no instance of their own.
TEST(SchemaColour, RuleBasesAreNoNodes)
{
    // Walking the full list of node types catches a rule base that gets registered as a node,
    // which checking a few known nodes would not.
    for (auto const& entry : CTX::GetNodeTypes()) {
        // The copy into a std::string makes the comparisons below compare text; two char pointers
        // would be compared by address.
        std::string const name = entry.m_szName;
        EXPECT_NE(name, "CColorSpace");
        EXPECT_NE(name, "CFunction");
        EXPECT_NE(name, "CPattern");
        EXPECT_NE(name, "CShading");
    }
    // Node names are the bare class names without the CTX qualifier, the same spelling that the
    // loop above relies on. If the names had another form, its inequality checks would pass
    // without proving anything.
    EXPECT_STREQ(CTX::GetNodeName(Node<CTX::CTilingPattern>()), "CTilingPattern");
    EXPECT_STREQ(CTX::GetNodeName(Node<CTX::CType7Shading>()), "CType7Shading");
}

} // namespace
