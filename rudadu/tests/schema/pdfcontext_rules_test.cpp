// The rules that choose a node from the object: every rule case by case in its order, the
// fall-backs and the answers for no object, exact name comparison, truncated reals in the
// integer cases, the colour-space rule, the widget rule's inherited field type with loops
// in the Parent chain, the form-field and signature rules reading elements only up to the
// first that decides, counted references released also when a read fails, and no heap
// allocation.
#include <rudadu/schema/pdfcontext.h>

#include <gtest/gtest.h>

#include "schema/pdfcontext_impl.h"
#include "schema/pdfcontext_rules_testutil.h"

#include <atomic>
#include <duzuru/system/ruvfilestream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_tools.h"

#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace schematest;
using PDF::CObjectPtr;

namespace {

using TRule = CTX::IContext const* (*)(PDF::CObject*);

// Turns a node type into a plain function pointer to its static rule. The rules share one
// signature, so cases for unrelated types can stand side by side in one table and be called the
// same way.
template <class T>
TRule Rule()
{
    return &CTX::CSpecializer<T>::Specialize;
}

// One table row: a rule, the object handed to it and the node it must answer. The label is the
// only thing that tells a failing row apart from its neighbours, so keep labels distinct within a
// table.
struct CCase {
    char const* m_szWhat;
    TRule m_rule;
    // Holds the object alive for as long as the table lives. An empty pointer is a real input
    // here: it stands for the "no object" case.
    CObjectPtr m_pObject;
    // Compared by address, so it has to be the very instance Node gives for the type. Null is a
    // proper expectation too and means that the rule chooses no node.
    CTX::IContext const* m_pExpected;
};

// Runs a table of cases through their rules. The checks are EXPECT and not ASSERT, so one wrong
// row is reported and the rows after it still run.
void Check(std::vector<CCase> const& cases)
{
    for (CCase const& c : cases) {
        // The rule gets a borrowed raw pointer, and an empty m_pObject reaches it as null.
        CTX::IContext const* const pNode = c.m_rule(c.m_pObject.get());
        EXPECT_EQ(pNode, c.m_pExpected) << c.m_szWhat << ": got " << NameOf(pNode) << ", expected "
                                        << NameOf(c.m_pExpected);
        // What a rule answers is the registered instance of a named node type (weak
        // references excepted, which are composed).
        auto const* pObject = dynamic_cast<CTX::CObject const*>(pNode);
        // A null answer makes the cast above give null as well, so rows that expect no node skip
        // the name check instead of dereferencing nothing.
        if (pObject && !pObject->IsWeakReference()) {
            EXPECT_STRNE(CTX::GetNodeName(pNode), "") << c.m_szWhat;
        }
    }
}

// How value types resolve against objects, with node types composed here so the answers
// do not hang on the family tables.
using TRect = CTX::CArrayImp<CTX::CReal, CTX::CReal, CTX::CReal, CTX::CReal>;
using TBaseDict = CTX::CDictImp<CTX::CDict, CTX::CField<&CTX::sz_V, CTX::CName>, CTX::CField<&CTX::sz_Type, CTX::CName>>;
using TDerivedDict =
    CTX::CDictImp<TBaseDict, CTX::CField<&CTX::sz_V, CTX::CAltType<CTX::CArrayImpRep<CTX::CName>, CTX::CDestinationDict>>,
                  CTX::CField<&CTX::sz_Font, CTX::CFont>>;
using TMerged = CTX::CMergeDict<CTX::CDictImp<CTX::CDict, CTX::CField<&CTX::sz_Rect, CTX::CPageNode>>,
                                CTX::CDictImp<CTX::CDict, CTX::CField<&CTX::sz_Rect, CTX::CName>,
                                              CTX::CField<&CTX::sz_Width, CTX::CInteger>>>;

// Exercises the generic resolution on which the rules rest: fields of derived and merged
// dictionaries, positional and repeated arrays, and alternatives. Where a field's type has a rule
// of its own, the answer shows both steps: the field is found first, then its rule looks at the
// value.
TEST(SchemaResolution, FieldsArraysAndAlternatives)
{
    // Declared ahead of the pointers made from it, so it is destroyed after them.
    CScratch scratch;
    // Keys compare case-sensitively; a known key without value gives CNull.
    EXPECT_EQ(Key(Node<TBaseDict>(), "type", N("x")), nullptr);
    // The two kinds of miss differ: an unknown key gives a null pointer, while a known key with an
    // empty value gives the CNull node. Code that treats both alike would lose the knowledge that
    // the key belongs to the dictionary.
    EXPECT_EQ(Key(Node<TBaseDict>(), "Type", CObjectPtr()), Node<CTX::CNull>());
    EXPECT_EQ(Key(Node<TBaseDict>(), "Type", I(1)), Node<CTX::CName>()); // plain fields do not test the kind
    // A derived field that fits nothing falls back to the base's field of the key.
    EXPECT_EQ(Key(Node<TDerivedDict>(), "V", S("x")), Node<CTX::CName>());
    // The derived V is an alternative of a name array and a destination. A dictionary fits the
    // second, an array the first, and the string above fits neither, which is why that one ended
    // at the base's plain CName field.
    EXPECT_EQ(Key(Node<TDerivedDict>(), "V", D()), Node<CTX::CDestinationDict>());
    EXPECT_EQ(Key(Node<TDerivedDict>(), "V", A()), Node<CTX::CArrayImpRep<CTX::CName>>());
    EXPECT_EQ(Key(Node<TDerivedDict>(), "V", CObjectPtr()), Node<CTX::CNull>()); // no object: the base's CNull
    // A field whose type has a rule answers by the rule, and its null goes on to the base.
    EXPECT_EQ(Key(Node<TDerivedDict>(), "Font", D({{"Subtype", N("Type3")}})), Node<CTX::CType3Font>());
    // An empty dictionary has no Subtype, so the font rule answers null. The search then goes on
    // to TBaseDict, which has no Font field, and the null stays.
    EXPECT_EQ(Key(Node<TDerivedDict>(), "Font", D()), nullptr);
    EXPECT_EQ(Key(Node<TDerivedDict>(), "Type", N("x")), Node<CTX::CName>());
    // A merged dictionary: the first part's answer, else the second's.
    EXPECT_EQ(Key(Node<TMerged>(), "Rect", D()), Node<CTX::CPage>());
    // Width is listed in the second part alone, so the first part's miss has to lead on to it.
    // Rect is listed in both, and there the first part's page rule wins over the second part's
    // CName.
    EXPECT_EQ(Key(Node<TMerged>(), "Width", I(3)), Node<CTX::CInteger>());
    EXPECT_EQ(Key(Node<TMerged>(), "Height", I(3)), nullptr);

    // Positional arrays are null past their list and for negative indices.
    EXPECT_EQ(Index(Node<TRect>(), 3, R(1.5)), Node<CTX::CReal>());
    // TRect lists four elements, so index 3 is the last one with a type and 4 is the first beyond
    // it.
    EXPECT_EQ(Index(Node<TRect>(), 4, R(1.5)), nullptr);
    EXPECT_EQ(Index(Node<TRect>(), -1, R(1.5)), nullptr);
    EXPECT_EQ(Index(Node<TRect>(), 0, CObjectPtr()), Node<CTX::CNull>());
    // Repeated pairs by the remainder with the index's sign; elements with a rule by it.
    using TPairs = CTX::CArrayImpRep<CTX::CInteger, CTX::CPageNode>;
    // With two types in the repeated list the position is index % 2: 2 gives 0 and CInteger, 3
    // gives 1 and the page rule, which sees the Kids array and answers CPages.
    EXPECT_EQ(Index(Node<TPairs>(), 2, I(0)), Node<CTX::CInteger>());
    EXPECT_EQ(Index(Node<TPairs>(), 3, D({{"Kids", A()}})), Node<CTX::CPages>());
    // 5 % 2 is 1, the position of the page node, and for no object its rule answers CNull.
    EXPECT_EQ(Index(Node<TPairs>(), 5, CObjectPtr()), Node<CTX::CNull>());
    // The remainder in C++ takes the sign of the dividend: -1 % 2 is -1, which is no position in
    // the list, so the answer is null.
    EXPECT_EQ(Index(Node<TPairs>(), -1, D()), nullptr);
    // -2 % 2 is 0, so this negative index does land on the first type. Changing the remainder to a
    // non-negative modulo would leave this line as it is but break the one for -1.
    EXPECT_EQ(Index(Node<TPairs>(), -2, I(0)), Node<CTX::CInteger>());

    // Alternatives: a parsed stream passes both the stream and the dictionary test, so
    // the first alternative of the two kinds decides.
    using TStreamFirst = CTX::CAltType<CTX::CAppearanceStream, CTX::CAppearanceSubdictionary>;
    using TDictFirst = CTX::CAltType<CTX::CAppearanceSubdictionary, CTX::CAppearanceStream>;
    CObjectPtr const pStream = scratch.Stream();
    EXPECT_EQ(CTX::Resolve<TStreamFirst>(pStream.get()), Node<CTX::CAppearanceStream>());
    // The temporary made by D() lives until the end of the full expression, so the raw pointer
    // taken from it is valid throughout the call.
    EXPECT_EQ(CTX::Resolve<TStreamFirst>(D().get()), Node<CTX::CAppearanceSubdictionary>());
    EXPECT_EQ(CTX::Resolve<TDictFirst>(pStream.get()), Node<CTX::CAppearanceSubdictionary>());
    // No object matches no alternative, even though some alternatives have a rule that would
    // answer for null when asked directly, as CAction does further down.
    EXPECT_EQ(CTX::Resolve<TStreamFirst>(nullptr), nullptr);
    EXPECT_EQ(CTX::Resolve<TStreamFirst>(N("x").get()), nullptr);
    // An integer does not pass the number test.
    using TWidths = CTX::CAltType<CTX::CReal, CTX::CCIDWidthsSlice>;
    EXPECT_EQ(CTX::Resolve<TWidths>(I(3).get()), nullptr);
    // A plain CReal field would accept the integer 3 without looking at its kind, but an
    // alternative tests the kind first: 3 finds no match and 3.5 does.
    EXPECT_EQ(CTX::Resolve<TWidths>(R(3.5).get()), Node<CTX::CReal>());
    EXPECT_EQ(CTX::Resolve<TWidths>(A().get()), Node<CTX::CCIDWidthsSlice>());
    // The first alternative whose kind matches decides, also when its rule answers null.
    using TFontOrName = CTX::CAltType<CTX::CFont, CTX::CStructElemKid, CTX::CName>;
    // The dictionary passes the CFont test, whose rule finds no Subtype and answers null.
    // CStructElemKid would have answered CStructElem for the same empty dictionary, but it is not
    // asked any more, so the order of alternatives is part of the result.
    EXPECT_EQ(CTX::Resolve<TFontOrName>(D().get()), nullptr);
    EXPECT_EQ(CTX::Resolve<TFontOrName>(I(2).get()), Node<CTX::CMCID>());
    EXPECT_EQ(CTX::Resolve<TFontOrName>(N("x").get()), Node<CTX::CName>());
    // A structure kid is a dictionary or an integer; a colour space a name or an array.
    using TKidOrCs = CTX::CAltType<CTX::CStructElemKid, CTX::CColorSpace>;
    // The name fails the structure kid's test, which takes dictionaries and integers, and so
    // reaches the colour-space alternative. The dictionary in the next check stops at the first
    // alternative, and the real after it fits neither.
    EXPECT_EQ(CTX::Resolve<TKidOrCs>(N("DeviceRGB").get()), Node<CTX::CDeviceColorSpace>());
    EXPECT_EQ(CTX::Resolve<TKidOrCs>(D({{"Type", N("MCR")}}).get()), Node<CTX::CMCR>());
    EXPECT_EQ(CTX::Resolve<TKidOrCs>(R(1.0).get()), nullptr);
    // A nested alternative passes the test of any of its own.
    using TNested = CTX::CAltType<CTX::CAltType<CTX::CName, CTX::CBoolean>, CTX::CString>;
    // The boolean matches the inner alternative's second type, and the result is the inner node
    // itself, not a node for the nested CAltType.
    EXPECT_EQ(CTX::Resolve<TNested>(B(true).get()), Node<CTX::CBoolean>());
    EXPECT_EQ(CTX::Resolve<TNested>(S("x").get()), Node<CTX::CString>());
    EXPECT_EQ(CTX::Resolve<TNested>(I(1).get()), nullptr);
    // A value type with a rule resolves by it also with no object.
    EXPECT_EQ(CTX::Resolve<CTX::CAction>(nullptr), Node<CTX::CAction>());
    // There is no common answer for a missing object: CAction gives its own node, CPageNode gives
    // CNull and CFont gives null. Callers of Resolve need to be ready for each of the three.
    EXPECT_EQ(CTX::Resolve<CTX::CPageNode>(nullptr), Node<CTX::CNull>());
    EXPECT_EQ(CTX::Resolve<CTX::CFont>(nullptr), nullptr);
    // Weak and volatile marks.
    auto const* pWeak = dynamic_cast<CTX::CObject const*>(Node<CTX::CWeakRef<TBaseDict>>());
    EXPECT_TRUE(pWeak->IsWeakReference());
    // The weak wrapper still answers keys like the dictionary it wraps, so marking a type weak
    // does not change how its entries resolve.
    EXPECT_EQ(Key(pWeak, "V", N("x")), Node<CTX::CName>());
    auto const* pVolatile = dynamic_cast<CTX::CObject const*>(Node<CTX::CVolatile<CTX::eVolatileMarkup, CTX::CDate>>());
    EXPECT_TRUE(pVolatile->IsVolatile(4));
    EXPECT_TRUE(pVolatile->IsVolatile(7));
    EXPECT_FALSE(pVolatile->IsVolatile(3));
    // The two marks are separate: a volatile type does not count as a weak reference.
    EXPECT_FALSE(pVolatile->IsWeakReference());
}

// Kids alone decides here and Type is not consulted: Type Page with a Kids array is still CPages,
// and Type Pages without Kids is still CPage. A non-null object without a Kids array ends as
// CPage, whatever its kind. A reference to nothing is an object too, so it gives CPage, while a
// null pointer gives CNull.
TEST(SchemaRules, PageTree)
{
    CScratch scratch;
    Check({
        {"no object", Rule<CTX::CPageNode>(), CObjectPtr(), Node<CTX::CNull>()},
        {"Kids array", Rule<CTX::CPageNode>(), D({{"Kids", A()}}), Node<CTX::CPages>()},
        {"Kids array, Type Page", Rule<CTX::CPageNode>(), D({{"Type", N("Page")}, {"Kids", A()}}), Node<CTX::CPages>()},
        {"Type Pages without Kids", Rule<CTX::CPageNode>(), D({{"Type", N("Pages")}}), Node<CTX::CPage>()},
        {"Kids a dictionary", Rule<CTX::CPageNode>(), D({{"Kids", D()}}), Node<CTX::CPage>()},
        {"Kids an indirect array", Rule<CTX::CPageNode>(), D({{"Kids", scratch.Ref(A())}}), Node<CTX::CPages>()},
        {"an indirect node", Rule<CTX::CPageNode>(), scratch.Ref(D({{"Kids", A()}})), Node<CTX::CPages>()},
        {"a reference to nothing", Rule<CTX::CPageNode>(), scratch.Ref(CObjectPtr()), Node<CTX::CPage>()},
        {"not a dictionary", Rule<CTX::CPageNode>(), I(3), Node<CTX::CPage>()},
    });
}

// For an XObject a Subtype that is a name settles the matter: PS together with a BBox array stays
// null, and so does the lower-case form. Only when Subtype is missing or not a name does the rule
// go by content, first a BBox array (form), then an integer Width (image). With both present the
// form wins, and a real Width of 10.0 is not taken for an integer.
TEST(SchemaRules, ImagesFormsAndGroups)
{
    CScratch scratch;
    // The form answers go through a chain. A Group dictionary turns CForm into CGroup, and the S
    // entry inside that Group turns it into CTransparencyGroup. An S on the form itself has no
    // effect. CGroupAttrs, in contrast, is handed the group dictionary directly and reads S from
    // it. Of the mask cases only the boolean true gives CMaskImage; the integer 1 does not.
    Check({
        {"image, no object", Rule<CTX::CImage>(), CObjectPtr(), Node<CTX::CImage>()},
        {"image mask true", Rule<CTX::CImage>(), D({{"ImageMask", B(true)}}), Node<CTX::CMaskImage>()},
        {"image mask false", Rule<CTX::CImage>(), D({{"ImageMask", B(false)}}), Node<CTX::CImage>()},
        {"image mask 1", Rule<CTX::CImage>(), D({{"ImageMask", I(1)}}), Node<CTX::CImage>()},
        {"image mask stream", Rule<CTX::CImage>(), scratch.Stream(D({{"ImageMask", B(true)}})), Node<CTX::CMaskImage>()},

        {"xobject, no object", Rule<CTX::CXObject>(), CObjectPtr(), nullptr},
        {"Subtype Form", Rule<CTX::CXObject>(), D({{"Subtype", N("Form")}}), Node<CTX::CForm>()},
        {"Subtype Form, transparency group", Rule<CTX::CXObject>(),
         D({{"Subtype", N("Form")}, {"Group", D({{"S", N("Transparency")}})}}), Node<CTX::CTransparencyGroup>()},
        {"Subtype Form, other group", Rule<CTX::CXObject>(), D({{"Subtype", N("Form")}, {"Group", D({{"S", N("Other")}})}}),
         Node<CTX::CGroup>()},
        {"Subtype Form, Group a string", Rule<CTX::CXObject>(), D({{"Subtype", N("Form")}, {"Group", S("x")}}),
         Node<CTX::CForm>()},
        {"Subtype Image", Rule<CTX::CXObject>(), D({{"Subtype", N("Image")}}), Node<CTX::CImage>()},
        {"Subtype Image, mask", Rule<CTX::CXObject>(), D({{"Subtype", N("Image")}, {"ImageMask", B(true)}}),
         Node<CTX::CMaskImage>()},
        {"Subtype PS", Rule<CTX::CXObject>(), D({{"Subtype", N("PS")}}), nullptr},
        {"Subtype PS with BBox", Rule<CTX::CXObject>(), D({{"Subtype", N("PS")}, {"BBox", A()}}), nullptr},
        {"Subtype form (lower case)", Rule<CTX::CXObject>(), D({{"Subtype", N("form")}, {"BBox", A()}}), nullptr},
        {"no Subtype, BBox array", Rule<CTX::CXObject>(), D({{"BBox", A()}}), Node<CTX::CForm>()},
        {"no Subtype, BBox array and Width", Rule<CTX::CXObject>(), D({{"BBox", A()}, {"Width", I(3)}}),
         Node<CTX::CForm>()},
        {"no Subtype, integer Width", Rule<CTX::CXObject>(), D({{"Width", I(10)}}), Node<CTX::CImage>()},
        {"no Subtype, BBox dictionary, Width", Rule<CTX::CXObject>(), D({{"BBox", D()}, {"Width", I(3)}}),
         Node<CTX::CImage>()},
        {"no Subtype, real Width", Rule<CTX::CXObject>(), D({{"Width", R(10.0)}}), nullptr},
        {"Subtype a string, BBox array", Rule<CTX::CXObject>(), D({{"Subtype", S("Image")}, {"BBox", A()}}),
         Node<CTX::CForm>()},
        {"nothing to go by", Rule<CTX::CXObject>(), D(), nullptr},
        {"a form stream", Rule<CTX::CXObject>(), scratch.Stream(D({{"Subtype", N("Form")}})), Node<CTX::CForm>()},

        {"form, no object", Rule<CTX::CForm>(), CObjectPtr(), Node<CTX::CForm>()},
        {"form, plain group", Rule<CTX::CForm>(), D({{"Group", D()}}), Node<CTX::CGroup>()},
        {"form, indirect transparency group", Rule<CTX::CForm>(),
         D({{"Group", scratch.Ref(D({{"S", N("Transparency")}}))}}), Node<CTX::CTransparencyGroup>()},
        {"group, no object", Rule<CTX::CGroup>(), CObjectPtr(), Node<CTX::CGroup>()},
        {"group, no Group", Rule<CTX::CGroup>(), D(), Node<CTX::CGroup>()},
        {"group, S on the form itself", Rule<CTX::CGroup>(), D({{"S", N("Transparency")}}), Node<CTX::CGroup>()},
        {"group attributes, no object", Rule<CTX::CGroupAttrs>(), CObjectPtr(), Node<CTX::CGroupAttrs>()},
        {"group attributes, transparency", Rule<CTX::CGroupAttrs>(), D({{"S", N("Transparency")}}),
         Node<CTX::CTransparencyGroupAttrs>()},
        {"group attributes, S a string", Rule<CTX::CGroupAttrs>(), D({{"S", S("Transparency")}}),
         Node<CTX::CGroupAttrs>()},

        {"decode parms, no object", Rule<CTX::CDecodeParms>(), CObjectPtr(), Node<CTX::CDecodeParms>()},
        {"decode parms, JBIG2 globals stream", Rule<CTX::CDecodeParms>(), D({{"JBIG2Globals", scratch.Stream()}}),
         Node<CTX::CJBIG2DecodeParms>()},
        {"decode parms, JBIG2 globals dictionary", Rule<CTX::CDecodeParms>(), D({{"JBIG2Globals", D()}}),
         Node<CTX::CDecodeParms>()},
    });
}

// A name is looked up among the device spaces, their short forms and Pattern. An array is judged
// by the name in its element 0, which may be indirect. An array inside an array is not unwrapped,
// so [[DeviceRGB]] gives null.
TEST(SchemaRules, ColourSpaces)
{
    CScratch scratch;
    // One short alias for the rule, since the rows below differ in the object only.
    TRule const cs = Rule<CTX::CColorSpace>();
    // The array length matters for Pattern and the device names. [Pattern] is the coloured pattern
    // space, [Pattern DeviceRGB] the uncoloured one, and a second element that is present but null
    // gives no node. A device name counts in a one-element array only: [DeviceRGB DeviceRGB] gives
    // null.
    Check({
        {"no object", cs, CObjectPtr(), nullptr},
        {"DeviceGray", cs, N("DeviceGray"), Node<CTX::CDeviceColorSpace>()},
        {"G", cs, N("G"), Node<CTX::CDeviceColorSpace>()},
        {"DeviceRGB", cs, N("DeviceRGB"), Node<CTX::CDeviceColorSpace>()},
        {"RGB", cs, N("RGB"), Node<CTX::CDeviceColorSpace>()},
        {"DeviceCMYK", cs, N("DeviceCMYK"), Node<CTX::CDeviceColorSpace>()},
        {"CMYK", cs, N("CMYK"), Node<CTX::CDeviceColorSpace>()},
        {"Pattern", cs, N("Pattern"), Node<CTX::CColoredPatternColorSpace>()},
        {"devicegray", cs, N("devicegray"), nullptr},
        {"a resource name", cs, N("CS0"), nullptr},
        {"a string", cs, S("DeviceRGB"), nullptr},
        {"a dictionary", cs, D(), nullptr},
        {"CalGray", cs, A({N("CalGray"), D()}), Node<CTX::CABCBasedColorSpace>()},
        {"CalRGB", cs, A({N("CalRGB"), D()}), Node<CTX::CABCBasedColorSpace>()},
        {"CalCMYK", cs, A({N("CalCMYK"), D()}), Node<CTX::CABCBasedColorSpace>()},
        {"Lab", cs, A({N("Lab"), D()}), Node<CTX::CABCBasedColorSpace>()},
        {"ICCBased", cs, A({N("ICCBased"), scratch.Stream()}), Node<CTX::CICCBasedColorSpace>()},
        {"Indexed", cs, A({N("Indexed"), N("DeviceRGB"), I(1), S("abcdef")}), Node<CTX::CIndexedColorSpace>()},
        {"I", cs, A({N("I"), N("DeviceRGB"), I(1), S("abcdef")}), Node<CTX::CIndexedColorSpace>()},
        {"Pattern with base", cs, A({N("Pattern"), N("DeviceRGB")}), Node<CTX::CUncoloredPatternColorSpace>()},
        {"Pattern alone", cs, A({N("Pattern")}), Node<CTX::CColoredPatternColorSpace>()},
        {"Pattern with a null base", cs, A({N("Pattern"), CObjectPtr()}), nullptr},
        {"Separation", cs, A({N("Separation"), N("Spot"), N("DeviceCMYK"), D()}), Node<CTX::CSeparationColorSpace>()},
        {"DeviceN", cs, A({N("DeviceN"), A(), N("DeviceCMYK"), D()}), Node<CTX::CDeviceNColorSpace>()},
        {"one-element DeviceGray", cs, A({N("DeviceGray")}), Node<CTX::CDeviceColorSpace>()},
        {"one-element CMYK", cs, A({N("CMYK")}), Node<CTX::CDeviceColorSpace>()},
        {"one-element unknown", cs, A({N("Foo")}), nullptr},
        {"two unknown names", cs, A({N("Foo"), N("Bar")}), nullptr},
        {"DeviceRGB with a second element", cs, A({N("DeviceRGB"), N("DeviceRGB")}), nullptr},
        {"empty array", cs, A(), nullptr},
        {"element 0 a number", cs, A({I(1)}), nullptr},
        {"element 0 an array", cs, A({A({N("DeviceRGB")})}), nullptr},
        {"an indirect array", cs, scratch.Ref(A({N("ICCBased"), scratch.Stream()})), Node<CTX::CICCBasedColorSpace>()},
        {"an indirect family name", cs, A({scratch.Ref(N("Lab")), D()}), Node<CTX::CABCBasedColorSpace>()},
    });
    // Every colour space keeps the marker base.
    for (auto const* pNode : {Node<CTX::CDeviceColorSpace>(), Node<CTX::CColoredPatternColorSpace>(),
                              Node<CTX::CABCBasedColorSpace>(), Node<CTX::CUncoloredPatternColorSpace>()})
        EXPECT_NE(dynamic_cast<CTX::CColorSpace const*>(pNode), nullptr) << NameOf(pNode);
}

// Three rules read the same Subtype but differ in scope and fall-back. CFont knows simple,
// composite and CID fonts and answers null for the rest. CSimpleFont turns Type0 away with null.
// CCIDFont answers CDict for a Subtype it does not take and CNull for no object. Type1 and MMType1
// share one node, and the Type entry is not needed for an answer.
TEST(SchemaRules, Fonts)
{
    Check({
        {"font, no object", Rule<CTX::CFont>(), CObjectPtr(), nullptr},
        {"Type0", Rule<CTX::CFont>(), D({{"Subtype", N("Type0")}}), Node<CTX::CType0Font>()},
        {"CIDFontType0", Rule<CTX::CFont>(), D({{"Subtype", N("CIDFontType0")}}), Node<CTX::CCIDFontType0>()},
        {"CIDFontType2", Rule<CTX::CFont>(), D({{"Subtype", N("CIDFontType2")}}), Node<CTX::CCIDFontType2>()},
        {"Type1", Rule<CTX::CFont>(), D({{"Type", N("Font")}, {"Subtype", N("Type1")}}), Node<CTX::CType1Font>()},
        {"MMType1", Rule<CTX::CFont>(), D({{"Subtype", N("MMType1")}}), Node<CTX::CType1Font>()},
        {"TrueType", Rule<CTX::CFont>(), D({{"Subtype", N("TrueType")}}), Node<CTX::CTrueTypeFont>()},
        {"Type3", Rule<CTX::CFont>(), D({{"Subtype", N("Type3")}}), Node<CTX::CType3Font>()},
        {"no Subtype", Rule<CTX::CFont>(), D({{"Type", N("Font")}}), nullptr},
        {"OpenType", Rule<CTX::CFont>(), D({{"Subtype", N("OpenType")}}), nullptr},
        {"Subtype a string", Rule<CTX::CFont>(), D({{"Subtype", S("Type1")}}), nullptr},
        {"type1", Rule<CTX::CFont>(), D({{"Subtype", N("type1")}}), nullptr},

        {"simple, no object", Rule<CTX::CSimpleFont>(), CObjectPtr(), nullptr},
        {"simple, Type0", Rule<CTX::CSimpleFont>(), D({{"Subtype", N("Type0")}}), nullptr},
        {"simple, TrueType", Rule<CTX::CSimpleFont>(), D({{"Subtype", N("TrueType")}}), Node<CTX::CTrueTypeFont>()},

        {"CID, no object", Rule<CTX::CCIDFont>(), CObjectPtr(), Node<CTX::CNull>()},
        {"CID, CIDFontType0", Rule<CTX::CCIDFont>(), D({{"Subtype", N("CIDFontType0")}}), Node<CTX::CCIDFontType0>()},
        {"CID, CIDFontType2", Rule<CTX::CCIDFont>(), D({{"Subtype", N("CIDFontType2")}}), Node<CTX::CCIDFontType2>()},
        {"CID, Type1", Rule<CTX::CCIDFont>(), D({{"Subtype", N("Type1")}}), Node<CTX::CDict>()},
        {"CID, no Subtype", Rule<CTX::CCIDFont>(), D(), Node<CTX::CDict>()},
    });
}

// Two rules in a row: a dictionary under EF moves the answer from CFileSpecDict to the embedded
// rule, and there a name under AFRelationship moves it to CAssociatedFileSpec. Without EF the
// first rule does not look at the relationship, while the embedded rule asked directly does not
// need EF. The relationship only has to be a name: Data and Source give the same node.
TEST(SchemaRules, FileSpecifications)
{
    Check({
        {"no object", Rule<CTX::CFileSpecDict>(), CObjectPtr(), Node<CTX::CFileSpecDict>()},
        {"a string", Rule<CTX::CFileSpecDict>(), S("file.txt"), Node<CTX::CFileSpecDict>()},
        {"no EF", Rule<CTX::CFileSpecDict>(), D({{"F", S("a.txt")}}), Node<CTX::CFileSpecDict>()},
        {"EF a string", Rule<CTX::CFileSpecDict>(), D({{"EF", S("x")}}), Node<CTX::CFileSpecDict>()},
        {"EF, embedded", Rule<CTX::CFileSpecDict>(), D({{"EF", D()}}), Node<CTX::CEmbeddedFileSpec>()},
        {"EF, associated", Rule<CTX::CFileSpecDict>(), D({{"EF", D()}, {"AFRelationship", N("Data")}}),
         Node<CTX::CAssociatedFileSpec>()},
        {"relationship without EF", Rule<CTX::CFileSpecDict>(), D({{"AFRelationship", N("Data")}}),
         Node<CTX::CFileSpecDict>()},

        {"embedded, no object", Rule<CTX::CEmbeddedFileSpec>(), CObjectPtr(), Node<CTX::CEmbeddedFileSpec>()},
        {"embedded, relationship", Rule<CTX::CEmbeddedFileSpec>(), D({{"AFRelationship", N("Source")}}),
         Node<CTX::CAssociatedFileSpec>()},
        {"embedded, relationship a string", Rule<CTX::CEmbeddedFileSpec>(), D({{"AFRelationship", S("Source")}}),
         Node<CTX::CEmbeddedFileSpec>()},
        {"embedded, an array", Rule<CTX::CEmbeddedFileSpec>(), A(), Node<CTX::CEmbeddedFileSpec>()},
    });
}

// Each Subtype is tried through the annotation rule and again through the rule for values of any
// type. The second has its own idea of which Subtypes point to an annotation, so the two agree
// only as long as Type says Annot.
TEST(SchemaRules, Annotations)
{
    // Subtype names with the node they must give. Names without a node of their own, such as
    // Redact or the lower-case text, are listed with CUnknownAnnot to fix the fall-back.
    struct {
        char const* m_szSubtype;
        CTX::IContext const* m_pNode;
    } const subtypes[] = {
        {"Text", Node<CTX::CTextAnnot>()},
        {"Link", Node<CTX::CLinkAnnot>()},
        {"FreeText", Node<CTX::CFreeTextAnnot>()},
        {"Line", Node<CTX::CLineAnnot>()},
        {"Square", Node<CTX::CSquareAnnot>()},
        {"Circle", Node<CTX::CCircleAnnot>()},
        {"Polygon", Node<CTX::CPolygonAnnot>()},
        {"PolyLine", Node<CTX::CPolyLineAnnot>()},
        {"Highlight", Node<CTX::CHighlightAnnot>()},
        {"Underline", Node<CTX::CUnderlineAnnot>()},
        {"Squiggly", Node<CTX::CSquigglyAnnot>()},
        {"StrikeOut", Node<CTX::CStrikeOutAnnot>()},
        {"Stamp", Node<CTX::CStampAnnot>()},
        {"Caret", Node<CTX::CCaretAnnot>()},
        {"Ink", Node<CTX::CInkAnnot>()},
        {"Popup", Node<CTX::CPopupAnnot>()},
        {"FileAttachment", Node<CTX::CFileAttachmentAnnot>()},
        {"Sound", Node<CTX::CSoundAnnot>()},
        {"Movie", Node<CTX::CMovieAnnot>()},
        {"Screen", Node<CTX::CScreenAnnot>()},
        {"PrinterMark", Node<CTX::CPrinterMarkAnnot>()},
        {"TrapNet", Node<CTX::CTrapNetAnnot>()},
        {"Watermark", Node<CTX::CWatermarkAnnot>()},
        {"3D", Node<CTX::C3DAnnot>()},
        {"RichMedia", Node<CTX::CRichMediaAnnot>()},
        {"Widget", Node<CTX::CWidgetAnnot>()},
        {"Midget", Node<CTX::CWidgetAnnot>()},
        {"Redact", Node<CTX::CUnknownAnnot>()},
        {"Projection", Node<CTX::CUnknownAnnot>()},
        {"text", Node<CTX::CUnknownAnnot>()},
    };
    for (auto const& subtype : subtypes) {
        // Type is set along with Subtype on purpose: it lets the typed rule hand the object to the
        // annotation rule for every row. With Subtype alone the Midget row would give null there,
        // as the table further down shows.
        CObjectPtr const pAnnot = D({{"Type", N("Annot")}, {"Subtype", N(subtype.m_szSubtype)}});
        CTX::IContext const* const pNode = CTX::CSpecializer<CTX::CAnnot>::Specialize(pAnnot.get());
        EXPECT_EQ(pNode, subtype.m_pNode) << subtype.m_szSubtype << ": got " << NameOf(pNode);
        // Through the rule for values of any type the same, by Type and by Subtype alone.
        EXPECT_EQ(CTX::CSpecializer<CTX::CTypedObject>::Specialize(pAnnot.get()), subtype.m_pNode) << subtype.m_szSubtype;
        // Every annotation node derives from the annotation base.
        EXPECT_NE(dynamic_cast<CTX::CAnnot const*>(pNode), nullptr) << subtype.m_szSubtype;
    }
    // A missing object is CNull, but an annotation whose Subtype is missing or not a name is
    // CUnknownAnnot. The text-field row shows that the annotation rule does not stop at
    // CWidgetAnnot but lets the widget rule refine it.
    Check({
        {"no object", Rule<CTX::CAnnot>(), CObjectPtr(), Node<CTX::CNull>()},
        {"no Subtype", Rule<CTX::CAnnot>(), D({{"Type", N("Annot")}}), Node<CTX::CUnknownAnnot>()},
        {"Subtype a string", Rule<CTX::CAnnot>(), D({{"Subtype", S("Link")}}), Node<CTX::CUnknownAnnot>()},
        {"widget of a text field", Rule<CTX::CAnnot>(), D({{"Subtype", N("Widget")}, {"FT", N("Tx")}}),
         Node<CTX::CFormFieldWidgetAnnot>()},
        {"typed: Redact by Subtype alone", Rule<CTX::CTypedObject>(), D({{"Subtype", N("Redact")}}),
         Node<CTX::CUnknownAnnot>()},
        {"typed: Projection by Subtype alone", Rule<CTX::CTypedObject>(), D({{"Subtype", N("Projection")}}),
         Node<CTX::CUnknownAnnot>()},
        {"typed: Midget by Subtype alone is no annotation", Rule<CTX::CTypedObject>(), D({{"Subtype", N("Midget")}}),
         nullptr},
    });
}

// The nearest FT name, looked for on the widget and then up its Parent links, decides first: Sig
// gives the signature widget. Otherwise a widget counts as part of a field if it has an FT name, a
// string T or a Parent dictionary of its own, and stays a bare CWidgetAnnot if it has none of
// them. Values of the wrong kind count as absent.
TEST(SchemaRules, WidgetsAndTheirFieldType)
{
    CScratch scratch;
    TRule const widget = Rule<CTX::CWidgetAnnot>();
    // Shared by several rows and by the long chain at the end, so it must stay a plain holder of
    // FT Sig without a Parent of its own.
    CObjectPtr const pSigParent = D({{"FT", N("Sig")}, {"T", S("sig")}});
    // The search stops at the first FT it meets: in widget, Ch, Sig the Ch ends it and the answer
    // is a form-field widget, although a signature field lies above. The lower-case sig also ends
    // it without being taken for Sig.
    Check({
        {"no object", widget, CObjectPtr(), Node<CTX::CWidgetAnnot>()},
        {"a bare widget", widget, D({{"Subtype", N("Widget")}}), Node<CTX::CWidgetAnnot>()},
        {"own FT Sig", widget, D({{"FT", N("Sig")}}), Node<CTX::CSigFieldWidgetAnnot>()},
        {"own FT Btn", widget, D({{"FT", N("Btn")}}), Node<CTX::CFormFieldWidgetAnnot>()},
        {"own FT a string", widget, D({{"FT", S("Sig")}}), Node<CTX::CWidgetAnnot>()},
        {"own T", widget, D({{"T", S("name")}}), Node<CTX::CFormFieldWidgetAnnot>()},
        {"own T a name", widget, D({{"T", N("name")}}), Node<CTX::CWidgetAnnot>()},
        {"Sig inherited from the parent", widget, D({{"Parent", pSigParent}}), Node<CTX::CSigFieldWidgetAnnot>()},
        {"Sig two levels up", widget, D({{"Parent", scratch.Ref(D({{"Parent", scratch.Ref(pSigParent)}}))}}),
         Node<CTX::CSigFieldWidgetAnnot>()},
        {"own FT hides the parent's", widget, D({{"FT", N("Tx")}, {"Parent", pSigParent}}),
         Node<CTX::CFormFieldWidgetAnnot>()},
        {"nearer FT hides the farther", widget, D({{"Parent", D({{"FT", N("Ch")}, {"Parent", pSigParent}})}}),
         Node<CTX::CFormFieldWidgetAnnot>()},
        {"parent without T or FT", widget, D({{"Parent", D()}}), Node<CTX::CFormFieldWidgetAnnot>()},
        {"Parent a string", widget, D({{"Parent", S("x")}}), Node<CTX::CWidgetAnnot>()},
        {"sig (lower case)", widget, D({{"FT", N("sig")}}), Node<CTX::CFormFieldWidgetAnnot>()},
    });

    // Loops of Parent links end: a widget that is its own parent, a pair, and a loop
    // reached after a tail, none of them holding FT.
    CObjectPtr const pSelf = scratch.Ref(D({{"Subtype", N("Widget")}}));
    // The object must exist before it can name itself as parent, so the link is added in a second
    // step. From here on it is a cycle of counted references, which does not release itself.
    pSelf->AddEntry("Parent", pSelf);
    // No FT turns up, but the Parent entry is a dictionary, so the widget still counts as
    // belonging to a field. The same reasoning gives the answer for the pair and the chain below.
    EXPECT_EQ(widget(pSelf.get()), Node<CTX::CFormFieldWidgetAnnot>());
    CObjectPtr const pA = scratch.Ref(D());
    CObjectPtr const pB = scratch.Ref(D({{"Parent", pA}}));
    pA->AddEntry("Parent", pB);
    EXPECT_EQ(widget(pA.get()), Node<CTX::CFormFieldWidgetAnnot>());
    // Forty dictionaries, linked 0 to 1 and so on up to 39, for a walk that is longer than the
    // rows above need.
    std::vector<CObjectPtr> chain;
    for (int i = 0; i < 40; ++i)
        chain.push_back(scratch.Ref(D()));
    // Stops one short of the end: chain[39] gets no Parent here because its link is set twice
    // below, first back into the chain and then out of it.
    for (int i = 0; i + 1 < 40; ++i)
        chain[i]->AddEntry("Parent", chain[i + 1]);
    // Closes a loop over 17 to 39, 23 nodes, with 0 to 16 as a tail outside it. The walk starts at
    // 0 and never comes back there, so a guard that only compares against the starting widget
    // would run forever.
    chain[39]->AddEntry("Parent", chain[17]);
    EXPECT_EQ(widget(chain[0].get()), Node<CTX::CFormFieldWidgetAnnot>());
    // A long chain without a loop is followed to its end.
    chain[39]->AddEntry("Parent", scratch.Ref(pSigParent));
    // The signature parent is 40 Parent steps away from chain[0]. A loop guard made of a fixed
    // depth below that would end the walk early and answer CFormFieldWidgetAnnot instead.
    EXPECT_EQ(widget(chain[0].get()), Node<CTX::CSigFieldWidgetAnnot>());
    // Break the loops so the objects can go.
    pSelf->DeleteEntry("Parent");
    // One link is enough for the pair: once pA no longer holds pB, both can be released. The chain
    // needs nothing here, because its back link went when chain[39] was given a new Parent.
    pA->DeleteEntry("Parent");
}

// The tests run in a fixed order: Subtype Widget hands over to the widget rule, then the field's
// own FT Sig gives CSignatureFormField, then a kid with a string T gives CFormField, and what
// remains is terminal. So a signature field that has a named kid is still a signature field.
TEST(SchemaRules, FormFields)
{
    TRule const field = Rule<CTX::CFormField>();
    // Unlike the widget rule, this one does not look for FT in the parents: an inherited Sig
    // leaves the field terminal. Null kids and kids without a string T are passed over, not taken
    // as the end of the search. The terminal rule gives CFormFieldWidgetAnnot for a bare widget,
    // where the field rule gives CWidgetAnnot.
    Check({
        {"no object", field, CObjectPtr(), Node<CTX::CTerminalFormField>()},
        {"a bare widget", field, D({{"Subtype", N("Widget")}}), Node<CTX::CWidgetAnnot>()},
        {"a text field merged with its widget", field, D({{"Subtype", N("Widget")}, {"FT", N("Tx")}}),
         Node<CTX::CFormFieldWidgetAnnot>()},
        {"a signature field merged with its widget", field, D({{"Subtype", N("Widget")}, {"FT", N("Sig")}}),
         Node<CTX::CSigFieldWidgetAnnot>()},
        {"a signature field", field, D({{"FT", N("Sig")}, {"Kids", A({D({{"T", S("a")}})})}}),
         Node<CTX::CSignatureFormField>()},
        {"FT Sig inherited only", field, D({{"Parent", D({{"FT", N("Sig")}})}}), Node<CTX::CTerminalFormField>()},
        {"a kid with T", field, D({{"Kids", A({D({{"T", S("a")}})})}}), Node<CTX::CFormField>()},
        {"only widget kids", field, D({{"Kids", A({D({{"Subtype", N("Widget")}}), D({{"Subtype", N("Widget")}})})}}),
         Node<CTX::CTerminalFormField>()},
        {"a widget kid, then one with T", field,
         D({{"Kids", A({D({{"Subtype", N("Widget")}}), D({{"T", S("b")}})})}}), Node<CTX::CFormField>()},
        {"a null kid, then one with T", field, D({{"Kids", A({CObjectPtr(), D({{"T", S("b")}})})}}),
         Node<CTX::CFormField>()},
        {"a kid with a name T", field, D({{"Kids", A({D({{"T", N("a")}})})}}), Node<CTX::CTerminalFormField>()},
        {"Kids a dictionary", field, D({{"Kids", D({{"T", S("a")}})}}), Node<CTX::CTerminalFormField>()},
        {"nothing", field, D(), Node<CTX::CTerminalFormField>()},

        {"terminal, no object", Rule<CTX::CTerminalFormField>(), CObjectPtr(), Node<CTX::CTerminalFormField>()},
        {"terminal, widget", Rule<CTX::CTerminalFormField>(), D({{"Subtype", N("Widget")}}),
         Node<CTX::CFormFieldWidgetAnnot>()},
        {"terminal, other subtype", Rule<CTX::CTerminalFormField>(), D({{"Subtype", N("Widgets")}}),
         Node<CTX::CTerminalFormField>()},
    });

    // The kids are read only up to the first with a string T.
    auto* const pCounting = new CCountingArray(A({D({{"Subtype", N("Widget")}}), D({{"T", S("a")}}), D({{"T", S("b")}}),
                                                  D({{"T", S("c")}})}));
    // The array is held through this pointer from here on; the raw pCounting is kept only to read
    // the counter after the call.
    CObjectPtr const pKids(pCounting);
    CObjectPtr const pField = D({{"Kids", pKids}});
    EXPECT_EQ(field(pField.get()), Node<CTX::CFormField>());
    // The widget kid is the first read and the kid with T "a" the second, which decides. The kids
    // with "b" and "c" must stay unread, so a loop that collects all kids first would show up as
    // 4.
    EXPECT_EQ(pCounting->m_nReads, 2);
}

// S must be a name and is compared exactly. An action without a node of its own, GoTo among these
// rows, is the general CAction, which is also the answer for no object, so a caller cannot tell
// the two apart by the node.
TEST(SchemaRules, Actions)
{
    TRule const action = Rule<CTX::CAction>();
    Check({
        {"no object", action, CObjectPtr(), Node<CTX::CAction>()},
        {"URI", action, D({{"S", N("URI")}}), Node<CTX::CURIAction>()},
        {"Hide", action, D({{"S", N("Hide")}}), Node<CTX::CHideAction>()},
        {"ResetForm", action, D({{"S", N("ResetForm")}}), Node<CTX::CResetFormAction>()},
        {"SubmitForm", action, D({{"S", N("SubmitForm")}}), Node<CTX::CSubmitFormAction>()},
        {"JavaScript", action, D({{"S", N("JavaScript")}}), Node<CTX::CJavaScriptAction>()},
        {"GoToE", action, D({{"S", N("GoToE")}}), Node<CTX::CGoToEAction>()},
        {"GoTo", action, D({{"S", N("GoTo")}}), Node<CTX::CAction>()},
        {"S a string", action, D({{"S", S("URI")}}), Node<CTX::CAction>()},
        {"no S", action, D(), Node<CTX::CAction>()},
    });
}

// The number is cut towards zero before it is compared: 1.9 becomes 1 and gives the tiling
// pattern, 7.5 becomes 7, and -0.5 becomes 0 and gives the type 0 function. Rounding instead would
// turn 1.9 into a shading pattern and 7.5 into an unknown shading.
TEST(SchemaRules, NumberedTypes)
{
    TRule const pattern = Rule<CTX::CPattern>();
    TRule const shading = Rule<CTX::CShading>();
    TRule const function = Rule<CTX::CFunction>();
    // A missing number acts like 0. For patterns and shadings 0 is no valid type, so the answer is
    // null; for functions it is type 0, and so even an array without entries resolves to
    // CType0Function. An entry that is there but not a number is another case: a function with the
    // name 2 gives null. Function type 1 is a gap inside the range and gives null as well.
    Check({
        {"pattern, no object", pattern, CObjectPtr(), nullptr},
        {"pattern 1", pattern, D({{"PatternType", I(1)}}), Node<CTX::CTilingPattern>()},
        {"pattern 2", pattern, D({{"PatternType", I(2)}}), Node<CTX::CShadingPattern>()},
        {"pattern 2.0", pattern, D({{"PatternType", R(2.0)}}), Node<CTX::CShadingPattern>()},
        {"pattern 1.9", pattern, D({{"PatternType", R(1.9)}}), Node<CTX::CTilingPattern>()},
        {"pattern 0", pattern, D({{"PatternType", I(0)}}), nullptr},
        {"pattern 3", pattern, D({{"PatternType", I(3)}}), nullptr},
        {"pattern missing", pattern, D(), nullptr},
        {"pattern a name", pattern, D({{"PatternType", N("1")}}), nullptr},

        {"shading, no object", shading, CObjectPtr(), nullptr},
        {"shading 1", shading, D({{"ShadingType", I(1)}}), Node<CTX::CType1Shading>()},
        {"shading 2", shading, D({{"ShadingType", I(2)}}), Node<CTX::CType2Shading>()},
        {"shading 3", shading, D({{"ShadingType", I(3)}}), Node<CTX::CType3Shading>()},
        {"shading 4", shading, D({{"ShadingType", I(4)}}), Node<CTX::CType4Shading>()},
        {"shading 5", shading, D({{"ShadingType", I(5)}}), Node<CTX::CType5Shading>()},
        {"shading 6", shading, D({{"ShadingType", I(6)}}), Node<CTX::CType6Shading>()},
        {"shading 7", shading, D({{"ShadingType", I(7)}}), Node<CTX::CType7Shading>()},
        {"shading 7.5", shading, D({{"ShadingType", R(7.5)}}), Node<CTX::CType7Shading>()},
        {"shading 0", shading, D({{"ShadingType", I(0)}}), nullptr},
        {"shading 8", shading, D({{"ShadingType", I(8)}}), nullptr},
        {"shading -1", shading, D({{"ShadingType", I(-1)}}), nullptr},
        {"shading missing", shading, D(), nullptr},

        {"function, no object", function, CObjectPtr(), Node<CTX::CNull>()},
        {"function missing", function, D(), Node<CTX::CType0Function>()},
        {"function 0", function, D({{"FunctionType", I(0)}}), Node<CTX::CType0Function>()},
        {"function -0.5", function, D({{"FunctionType", R(-0.5)}}), Node<CTX::CType0Function>()},
        {"function 1", function, D({{"FunctionType", I(1)}}), nullptr},
        {"function 2", function, D({{"FunctionType", I(2)}}), Node<CTX::CType2Function>()},
        {"function 2.0", function, D({{"FunctionType", R(2.0)}}), Node<CTX::CType2Function>()},
        {"function 3", function, D({{"FunctionType", I(3)}}), Node<CTX::CType3Function>()},
        {"function 4", function, D({{"FunctionType", I(4)}}), Node<CTX::CType4Function>()},
        {"function 5", function, D({{"FunctionType", I(5)}}), nullptr},
        {"function -1", function, D({{"FunctionType", I(-1)}}), nullptr},
        {"function a name", function, D({{"FunctionType", N("2")}}), nullptr},
        {"function an array", function, A(), Node<CTX::CType0Function>()},
    });
    // Both patterns, every shading and every function keep their bases.
    EXPECT_NE(dynamic_cast<CTX::CPattern const*>(Node<CTX::CTilingPattern>()), nullptr);
    // The check is a cast at run time from the concrete node to its base, which is what lets a
    // caller ask for some pattern, shading or function without knowing its number.
    EXPECT_NE(dynamic_cast<CTX::CPattern const*>(Node<CTX::CShadingPattern>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CShading const*>(Node<CTX::CType4Shading>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CFunction const*>(Node<CTX::CType4Function>()), nullptr);
}

// CProperties and COC both turn Type OCG and OCMD into the same nodes, but only CProperties goes
// on to Subtype XML, which gives CMetadata there and plain COC here. Type comes first, so OCG with
// Subtype XML is a content group, while a Type outside the two leaves the decision to Subtype.
TEST(SchemaRules, PropertiesContentGroupsAndEncryption)
{
    TRule const properties = Rule<CTX::CProperties>();
    TRule const oc = Rule<CTX::COC>();
    TRule const encrypt = Rule<CTX::CEncrypt>();
    // Each of the three rules falls back to its own general type, also for no object, so none of
    // these rows expects null. For encryption this means that a handler other than Standard, or a
    // Filter that is a string, is still described as CEncrypt.
    Check({
        {"properties, no object", properties, CObjectPtr(), Node<CTX::CProperties>()},
        {"properties OCG", properties, D({{"Type", N("OCG")}}), Node<CTX::COCGroup>()},
        {"properties OCMD", properties, D({{"Type", N("OCMD")}}), Node<CTX::COCMD>()},
        {"properties XML", properties, D({{"Subtype", N("XML")}}), Node<CTX::CMetadata>()},
        {"properties OCG before XML", properties, D({{"Type", N("OCG")}, {"Subtype", N("XML")}}), Node<CTX::COCGroup>()},
        {"properties other Type, XML", properties, D({{"Type", N("Metadata")}, {"Subtype", N("XML")}}),
         Node<CTX::CMetadata>()},
        {"properties plain", properties, D({{"MCID", I(3)}}), Node<CTX::CProperties>()},

        {"oc, no object", oc, CObjectPtr(), Node<CTX::COC>()},
        {"oc OCG", oc, D({{"Type", N("OCG")}}), Node<CTX::COCGroup>()},
        {"oc OCMD", oc, D({{"Type", N("OCMD")}}), Node<CTX::COCMD>()},
        {"oc XML", oc, D({{"Subtype", N("XML")}}), Node<CTX::COC>()},
        {"oc ocg", oc, D({{"Type", N("ocg")}}), Node<CTX::COC>()},

        {"encrypt, no object", encrypt, CObjectPtr(), Node<CTX::CEncrypt>()},
        {"encrypt Standard", encrypt, D({{"Filter", N("Standard")}}), Node<CTX::CEncryptStandard>()},
        {"encrypt public key", encrypt, D({{"Filter", N("Adobe.PubSec")}}), Node<CTX::CEncrypt>()},
        {"encrypt Filter a string", encrypt, D({{"Filter", S("Standard")}}), Node<CTX::CEncrypt>()},
    });
}

// The references are read in order, and the first whose TransformMethod is DocMDP or UR decides.
// Others, such as FieldMDP, UR3, a null element or a method that is a string, are passed over. If
// none decides, the signature is a CDocumentSig, so order matters only between DocMDP and UR.
TEST(SchemaRules, Signatures)
{
    TRule const sig = Rule<CTX::CSig>();
    // Builds one reference dictionary with the given method as a name. The row with the method as
    // a string has to spell its dictionary out for that reason.
    auto const ref = [](char const* szMethod) { return D({{"Type", N("SigRef")}, {"TransformMethod", N(szMethod)}}); };
    Check({
        {"no object", sig, CObjectPtr(), Node<CTX::CNull>()},
        {"no Reference", sig, D({{"Type", N("Sig")}}), Node<CTX::CDocumentSig>()},
        {"DocMDP", sig, D({{"Reference", A({ref("DocMDP")})}}), Node<CTX::CDocMDP>()},
        {"UR", sig, D({{"Reference", A({ref("UR")})}}), Node<CTX::CUR>()},
        {"UR3", sig, D({{"Reference", A({ref("UR3")})}}), Node<CTX::CDocumentSig>()},
        {"UR before DocMDP", sig, D({{"Reference", A({ref("UR"), ref("DocMDP")})}}), Node<CTX::CUR>()},
        {"FieldMDP before DocMDP", sig, D({{"Reference", A({ref("FieldMDP"), ref("DocMDP")})}}), Node<CTX::CDocMDP>()},
        {"a null reference first", sig, D({{"Reference", A({CObjectPtr(), ref("DocMDP")})}}), Node<CTX::CDocMDP>()},
        {"Reference a dictionary", sig, D({{"Reference", ref("DocMDP")}}), Node<CTX::CDocumentSig>()},
        {"method a string", sig, D({{"Reference", A({D({{"TransformMethod", S("DocMDP")}})})}}),
         Node<CTX::CDocumentSig>()},
    });
    auto* const pCounting = new CCountingArray(A({ref("FieldMDP"), ref("DocMDP"), ref("UR")}));
    CObjectPtr const pReferences(pCounting);
    CObjectPtr const pSig = D({{"Reference", pReferences}});
    EXPECT_EQ(sig(pSig.get()), Node<CTX::CDocMDP>());
    // FieldMDP is read and passed over, DocMDP is read and decides, and UR is left unread: two
    // reads for three elements.
    EXPECT_EQ(pCounting->m_nReads, 2);
}

// Kids and parents treat a Type of the wrong kind differently. For a kid, a Type that is a string
// counts as missing and gives CStructElem; for a parent, a Type that is a number gives null. A
// name outside the known ones gives null in both.
TEST(SchemaRules, StructureKidsAndParents)
{
    TRule const kid = Rule<CTX::CStructElemKid>();
    TRule const parent = Rule<CTX::CStructElemP>();
    // Only an integer kid is a marked-content number; the real 3.0 is not cut to 3 as the numbered
    // types do. The parent rows expect the CWeakRef form of the node, so comparing with the plain
    // CStructElem node would fail.
    Check({
        {"kid, no object", kid, CObjectPtr(), nullptr},
        {"kid integer", kid, I(3), Node<CTX::CMCID>()},
        {"kid real", kid, R(3.0), nullptr},
        {"kid without Type", kid, D({{"S", N("P")}}), Node<CTX::CStructElem>()},
        {"kid Type a string", kid, D({{"Type", S("OBJR")}}), Node<CTX::CStructElem>()},
        {"kid StructElem", kid, D({{"Type", N("StructElem")}}), Node<CTX::CStructElem>()},
        {"kid MCR", kid, D({{"Type", N("MCR")}}), Node<CTX::CMCR>()},
        {"kid OBJR", kid, D({{"Type", N("OBJR")}}), Node<CTX::COBJR>()},
        {"kid other Type", kid, D({{"Type", N("Foo")}}), nullptr},
        {"kid name", kid, N("MCR"), nullptr},
        {"kid array", kid, A(), nullptr},

        {"parent, no object", parent, CObjectPtr(), nullptr},
        {"parent without Type", parent, D(), Node<CTX::CWeakRef<CTX::CStructElem>>()},
        {"parent StructElem", parent, D({{"Type", N("StructElem")}}), Node<CTX::CWeakRef<CTX::CStructElem>>()},
        {"parent root", parent, D({{"Type", N("StructTreeRoot")}}), Node<CTX::CWeakRef<CTX::CStructTreeRoot>>()},
        {"parent other Type", parent, D({{"Type", N("Foo")}}), nullptr},
        {"parent Type a number", parent, D({{"Type", I(1)}}), nullptr},
        {"parent array", parent, A(), nullptr},
    });
    // The dictionary is gone after this statement, but the node is not part of it: it is the same
    // instance Node gives, so it can still be used below.
    auto const* pWeak = dynamic_cast<CTX::CObject const*>(parent(D().get()));
    // An ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(pWeak, nullptr);
    EXPECT_TRUE(pWeak->IsWeakReference());
    // The weak form derives from the type it wraps, so code that casts to CStructElem finds the
    // parent without knowing about weak references.
    EXPECT_NE(dynamic_cast<CTX::CStructElem const*>(pWeak), nullptr);
}

// Type is looked at first, and a listed name passes the object on to the rule of that kind, which
// may still answer null: Pattern without PatternType does. With a missing or unlisted Type the
// Subtype is tried, so Type Foo with Subtype Link is a link annotation.
TEST(SchemaRules, ValuesOfAnyType)
{
    CScratch scratch;
    TRule const typed = Rule<CTX::CTypedObject>();
    // Builds a dictionary with nothing but a Type, which shows the answer each kind's rule gives
    // when it has no further entries to go by.
    auto const type = [](char const* szType) { return D({{"Type", N(szType)}}); };
    // The list for Subtype alone is narrower than the font rule's: Type1, Type3, Type0 and
    // CIDFontType0 are taken, while TrueType and MMType1 need Type Font beside them. Adding a
    // Subtype to the font rule therefore does not by itself make this rule recognise it.
    Check({
        {"no object", typed, CObjectPtr(), nullptr},
        {"Catalog", typed, type("Catalog"), Node<CTX::CCatalog>()},
        {"Pages", typed, type("Pages"), Node<CTX::CPages>()},
        {"Page", typed, type("Page"), Node<CTX::CPage>()},
        {"Filespec", typed, type("Filespec"), Node<CTX::CFileSpecDict>()},
        {"Filespec embedded", typed, D({{"Type", N("Filespec")}, {"EF", D()}}), Node<CTX::CEmbeddedFileSpec>()},
        {"EmbeddedFile", typed, type("EmbeddedFile"), Node<CTX::CEmbeddedFile>()},
        {"ExtGState", typed, type("ExtGState"), Node<CTX::CExtGState>()},
        {"Pattern without PatternType", typed, type("Pattern"), nullptr},
        {"Pattern tiling", typed, D({{"Type", N("Pattern")}, {"PatternType", I(1)}}), Node<CTX::CTilingPattern>()},
        {"XObject image", typed, D({{"Type", N("XObject")}, {"Subtype", N("Image")}}), Node<CTX::CImage>()},
        {"XObject PS", typed, D({{"Type", N("XObject")}, {"Subtype", N("PS")}}), nullptr},
        {"Group", typed, D({{"Type", N("Group")}, {"S", N("Transparency")}}), Node<CTX::CTransparencyGroupAttrs>()},
        {"OCG", typed, type("OCG"), Node<CTX::COCGroup>()},
        {"OCMD", typed, type("OCMD"), Node<CTX::COCMD>()},
        {"Font TrueType", typed, D({{"Type", N("Font")}, {"Subtype", N("TrueType")}}), Node<CTX::CTrueTypeFont>()},
        {"Font CIDFontType2", typed, D({{"Type", N("Font")}, {"Subtype", N("CIDFontType2")}}),
         Node<CTX::CCIDFontType2>()},
        {"Encoding", typed, type("Encoding"), Node<CTX::CDifferenceEncoding>()},
        {"CMap", typed, type("CMap"), Node<CTX::CEmbeddedCMap>()},
        {"FontDescriptor", typed, type("FontDescriptor"), Node<CTX::CFontDescriptor>()},
        {"Mask", typed, type("Mask"), Node<CTX::CSMaskDict>()},
        {"Outlines", typed, type("Outlines"), Node<CTX::COutline>()},
        {"Thread", typed, type("Thread"), Node<CTX::CThread>()},
        {"Bead", typed, type("Bead"), Node<CTX::CBead>()},
        {"Annot without Subtype", typed, type("Annot"), Node<CTX::CUnknownAnnot>()},
        {"Border", typed, type("Border"), Node<CTX::CBorderStyle>()},
        {"Action", typed, D({{"Type", N("Action")}, {"S", N("URI")}}), Node<CTX::CURIAction>()},
        {"Sig", typed, type("Sig"), Node<CTX::CDocumentSig>()},
        {"DocTimeStamp", typed, type("DocTimeStamp"), Node<CTX::CDocumentSig>()},
        {"SigRef", typed, type("SigRef"), Node<CTX::CSigRef>()},
        {"DSS", typed, type("DSS"), Node<CTX::CDSS>()},
        {"Metadata", typed, type("Metadata"), Node<CTX::CMetadata>()},
        {"StructTreeRoot", typed, type("StructTreeRoot"), Node<CTX::CStructTreeRoot>()},
        {"StructElem", typed, type("StructElem"), Node<CTX::CStructElem>()},
        {"MCR", typed, type("MCR"), Node<CTX::CMCR>()},
        {"OBJR", typed, type("OBJR"), Node<CTX::COBJR>()},
        {"OutputIntent", typed, type("OutputIntent"), Node<CTX::COutputIntent>()},
        {"OPI", typed, type("OPI"), Node<CTX::COPI>()},
        {"Subtype Image", typed, D({{"Subtype", N("Image")}, {"ImageMask", B(true)}}), Node<CTX::CMaskImage>()},
        {"Subtype Form", typed, D({{"Subtype", N("Form")}}), Node<CTX::CForm>()},
        {"Subtype Type1", typed, D({{"Subtype", N("Type1")}}), Node<CTX::CType1Font>()},
        {"Subtype Type3", typed, D({{"Subtype", N("Type3")}}), Node<CTX::CType3Font>()},
        {"Subtype CIDFontType0", typed, D({{"Subtype", N("CIDFontType0")}}), Node<CTX::CCIDFontType0>()},
        {"Subtype Type0", typed, D({{"Subtype", N("Type0")}}), Node<CTX::CType0Font>()},
        {"Subtype XML", typed, D({{"Subtype", N("XML")}}), Node<CTX::CMetadata>()},
        {"Subtype TrueType without Type", typed, D({{"Subtype", N("TrueType")}}), nullptr},
        {"Subtype MMType1 without Type", typed, D({{"Subtype", N("MMType1")}}), nullptr},
        {"an unlisted Type, then Subtype", typed, D({{"Type", N("Foo")}, {"Subtype", N("Link")}}),
         Node<CTX::CLinkAnnot>()},
        {"Type a string", typed, D({{"Type", S("Catalog")}}), nullptr},
        {"catalog (lower case)", typed, type("catalog"), nullptr},
        {"nothing", typed, D(), nullptr},
        {"a page stream", typed, scratch.Ref(type("Page")), Node<CTX::CPage>()},

        {"object reference, no object", Rule<CTX::CStructTreeObjRef>(), CObjectPtr(), nullptr},
        {"object reference, annotation", Rule<CTX::CStructTreeObjRef>(), D({{"Subtype", N("Link")}}),
         Node<CTX::CLinkAnnot>()},
        {"object reference, image", Rule<CTX::CStructTreeObjRef>(), scratch.Stream(D({{"Subtype", N("Image")}})),
         Node<CTX::CImage>()},
        {"object reference, page", Rule<CTX::CStructTreeObjRef>(), type("Page"), Node<CTX::CPage>()},
    });
}

// Every rule's fall-back for objects of every kind, none of which has entries.
TEST(SchemaRules, ObjectsWithoutEntries)
{
    CScratch scratch;
    // The last element is a reference that leads to nothing. Its pointer is not null, so the rules
    // must treat it like an object without entries and not like a missing one: the page rule gives
    // CPage for it, not CNull.
    std::vector<CObjectPtr> const objects = {N("x"), I(1), R(1.5), B(true), S("x"), A(), scratch.Ref(CObjectPtr())};
    for (CObjectPtr const& pObject : objects) {
        // The rows hold for every object in the list, so a rule that answers by the kind of the
        // value cannot be added here: the structure-kid rule gives CMCID for I(1) but null for the
        // others.
        Check({
            {"page node", Rule<CTX::CPageNode>(), pObject, Node<CTX::CPage>()},
            {"image", Rule<CTX::CImage>(), pObject, Node<CTX::CImage>()},
            {"font", Rule<CTX::CFont>(), pObject, nullptr},
            {"CID font", Rule<CTX::CCIDFont>(), pObject, Node<CTX::CDict>()},
            {"annotation", Rule<CTX::CAnnot>(), pObject, Node<CTX::CUnknownAnnot>()},
            {"widget", Rule<CTX::CWidgetAnnot>(), pObject, Node<CTX::CWidgetAnnot>()},
            {"form field", Rule<CTX::CFormField>(), pObject, Node<CTX::CTerminalFormField>()},
            {"action", Rule<CTX::CAction>(), pObject, Node<CTX::CAction>()},
            {"xobject", Rule<CTX::CXObject>(), pObject, nullptr},
            {"form", Rule<CTX::CForm>(), pObject, Node<CTX::CForm>()},
            {"pattern", Rule<CTX::CPattern>(), pObject, nullptr},
            {"function", Rule<CTX::CFunction>(), pObject, Node<CTX::CType0Function>()},
            {"signature", Rule<CTX::CSig>(), pObject, Node<CTX::CDocumentSig>()},
            {"typed", Rule<CTX::CTypedObject>(), pObject, nullptr},
        });
    }
}

// What a rule reads it releases, also when a read fails: the failure passes through.
TEST(SchemaRules, CountedReferencesReleasedAndReadErrorsPassThrough)
{
    // FieldMDP does not decide, so the signature rule has to finish with this reference and move
    // on to the one that fails.
    CObjectPtr const pFirst = D({{"TransformMethod", N("FieldMDP")}});
    CObjectPtr const pMethod = pFirst->GetEntry("TransformMethod");
    CObjectPtr const pFailing(new CFailingDict());
    CObjectPtr const pReferences = A({pFirst, pFailing});
    CObjectPtr const pSig = D({{"Reference", pReferences}});
    // The counts are taken after the containers and the local pointers hold their references. From
    // here on a difference means a reference taken by the rule and not given back.
    int const nFirst = pFirst->GetRefCount();
    int const nMethod = pMethod->GetRefCount();
    int const nFailing = pFailing->GetRefCount();
    int const nReferences = pReferences->GetRefCount();
    // When the read of the second element throws, the rule has already fetched the first one and
    // its method. Those references must be released while the exception unwinds, which holders
    // with destructors do and manual releases after the read would not.
    EXPECT_THROW(CTX::CSpecializer<CTX::CSig>::Specialize(pSig.get()), std::runtime_error);
    EXPECT_EQ(pFirst->GetRefCount(), nFirst);
    EXPECT_EQ(pMethod->GetRefCount(), nMethod);
    EXPECT_EQ(pFailing->GetRefCount(), nFailing);
    EXPECT_EQ(pReferences->GetRefCount(), nReferences);

    // A failing parent up a widget's chain, and a failing form-field kid.
    CObjectPtr const pWidget = D({{"Parent", D({{"Parent", pFailing}})}});
    // Neither the widget nor its parent has an FT, so the walk reaches the failing grandparent.
    // The exception must come out of the loop rather than be taken for the end of the chain.
    EXPECT_THROW(CTX::CSpecializer<CTX::CWidgetAnnot>::Specialize(pWidget.get()), std::runtime_error);
    CObjectPtr const pKids = A({D({{"Subtype", N("Widget")}}), pFailing});
    CObjectPtr const pField = D({{"Kids", pKids}});
    // The widget kid is passed over first, so the failure comes in the middle of the search
    // through the kids.
    EXPECT_THROW(CTX::CSpecializer<CTX::CFormField>::Specialize(pField.get()), std::runtime_error);
    // The two new holders are the dictionary inside pWidget and the array pKids, both built after
    // nFailing was taken.
    EXPECT_EQ(pFailing->GetRefCount(), nFailing + 2); // held by the two arrays only
    // One reference is the local pointer, the other is the field's Kids entry.
    EXPECT_EQ(pKids->GetRefCount(), 2);
    // Every rule given the failing object itself passes the failure on.
    for (TRule rule : {Rule<CTX::CPageNode>(), Rule<CTX::CFont>(), Rule<CTX::CAnnot>(), Rule<CTX::CXObject>(),
                       Rule<CTX::CTypedObject>(), Rule<CTX::CStructElemKid>(), Rule<CTX::CFunction>()})
        EXPECT_THROW(rule(pFailing.get()), std::runtime_error);

    // Successful reads leave the counts as they were.
    CObjectPtr const pSubtype = N("Type1");
    CObjectPtr const pFont = D({{"Subtype", pSubtype}});
    // Taken once the dictionary exists, so its hold on the name is part of the starting count.
    int const nSubtype = pSubtype->GetRefCount();
    // Without a Type this goes by Subtype and then on to the font rule, so the name is read on a
    // path through two rules and must come back with its count unchanged.
    EXPECT_EQ(CTX::CSpecializer<CTX::CTypedObject>::Specialize(pFont.get()), Node<CTX::CType1Font>());
    EXPECT_EQ(pSubtype->GetRefCount(), nSubtype);
}

#ifdef VORLEX_SCHEMA_COUNTS_ALLOCATIONS
// Counted through the sanitizer runtime's allocation hooks: built in sanitizer builds only.
TEST(SchemaRules, RulesAllocateNothing)
{
    CScratch scratch;
    CObjectPtr const pSigParent = scratch.Ref(D({{"FT", N("Sig")}}));
    // Each call is chosen to have an answer, since the counted loop requires a non-null node. They
    // take long paths: the widget finds Sig two parents up, the form stream is recognised by BBox
    // and refined by its Group, and the last but one falls from Type to Subtype.
    std::vector<std::pair<TRule, CObjectPtr>> const calls = {
        {Rule<CTX::CPageNode>(), D({{"Kids", A()}})},
        {Rule<CTX::CColorSpace>(), A({N("Pattern")})},
        {Rule<CTX::CFont>(), D({{"Subtype", N("CIDFontType2")}})},
        {Rule<CTX::CAnnot>(), D({{"Subtype", N("Widget")}, {"Parent", scratch.Ref(D({{"Parent", pSigParent}}))}})},
        {Rule<CTX::CFormField>(), D({{"Kids", A({D(), D({{"T", S("a")}})})}})},
        {Rule<CTX::CXObject>(), scratch.Stream(D({{"BBox", A()}, {"Group", D({{"S", N("Transparency")}})}}))},
        {Rule<CTX::CFunction>(), D({{"FunctionType", R(4.0)}})},
        {Rule<CTX::CSig>(), D({{"Reference", A({D({{"TransformMethod", N("UR")}})})}})},
        {Rule<CTX::CTypedObject>(), D({{"Type", N("Foo")}, {"Subtype", N("Redact")}})},
        {Rule<CTX::CStructElemP>(), D({{"Type", N("StructTreeRoot")}})},
    };
    // A warm-up round, so that anything set up once on first use is not charged to the rules.
    for (auto const& call : calls)
        call.first(call.second.get()); // first use outside the count
    // Has to come after the objects are built and the warm-up is done, because building them
    // allocates.
    CAllocationCounter counter;
    // The checks run inside the count as well, so a passing EXPECT_NE must not allocate either. Do
    // not add a message or a string to this loop.
    for (auto const& call : calls)
        EXPECT_NE(call.first(call.second.get()), nullptr);
    EXPECT_EQ(counter.Allocations(), 0);
    // The count sees what is allocated.
    std::vector<int> const probe(8);
    // Guards the zero above: a counter that sees nothing would pass that check too, so a vector of
    // eight integers has to raise the count.
    EXPECT_GE(counter.Allocations(), 1);
}
#endif

// Four threads run the rules 2000 times each on the same three objects. The rules take and release
// counted references while reading, so the counts of shared objects change from several threads at
// once, as does the first use of nodes not needed before.
TEST(SchemaRules, RulesRunOnManyThreads)
{
    CObjectPtr const pFont = D({{"Subtype", N("TrueType")}});
    CObjectPtr const pCs = A({N("Indexed"), N("DeviceRGB"), I(1), S("abcdef")});
    CObjectPtr const pWidget = D({{"Subtype", N("Widget")}, {"Parent", D({{"FT", N("Sig")}})}});
    // The threads only count, and the single check is made on the main thread after they have
    // ended.
    std::atomic<int> nWrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Captures the locals by reference, which holds because the threads are joined before
        // those locals go out of scope.
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                // The comparisons stop at the first mismatch, so a round adds at most one to
                // nWrong however many of the three rules went wrong.
                if (CTX::CSpecializer<CTX::CFont>::Specialize(pFont.get()) != Node<CTX::CTrueTypeFont>() ||
                    CTX::CSpecializer<CTX::CColorSpace>::Specialize(pCs.get()) != Node<CTX::CIndexedColorSpace>() ||
                    CTX::CSpecializer<CTX::CAnnot>::Specialize(pWidget.get()) != Node<CTX::CSigFieldWidgetAnnot>())
                    ++nWrong;
            }
        });
    }
    // Joining comes before the counter is read, so that the value checked includes every round.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(nWrong.load(), 0);
}

} // namespace

// The widget rule's field types against PyMuPDF's widgets on a form made by pikepdf:
// every widget PyMuPDF finds is typed a widget of a field, a signature widget exactly
// where PyMuPDF sees a signature field (inherited from a parent or a grandparent too).
TEST(SchemaRulesPeer, WidgetFieldTypesMatchPyMuPDF)
{
    // The fixture script is given this path to write the form to, and the file is opened from it
    // below.
    std::string const path = vorlex_test::NewScratchFolder("schemarules") + "/widgets.pdf";
    int nStatus = 0;
    // The script's standard output is the list to compare with. Its error output is dropped so
    // that messages from Python do not mix into the lines parsed below.
    std::string const listing = vorlex_test::RunCommand(
        vorlex_test::Python() + " " +
            vorlex_test::ShellQuote(vorlex_test::SourceRoot() + "/rudadu/tests/schema/pdfcontext_rules_fixtures.py") +
            " widgets " + vorlex_test::ShellQuote(path) + " 2>/dev/null",
        &nStatus);
    // Any failure of the script ends here as a skipped test and not as a failed one, so a mistake
    // in the script looks the same as a missing Python module. The status in the message is the
    // hint to tell them apart.
    if (nStatus != 0 || listing.empty())
        GTEST_SKIP() << "pikepdf and PyMuPDF (python3-pikepdf, python3-fitz) are needed for this peer (the fixture script ended with status " << nStatus << ")";
    // Declared before the file object, so the stream is destroyed after the file that was opened
    // on it.
    PDF::CByteStreamPtr const pInput(new RUV::CFileStream(path.c_str(), RUV::CFileStream::eRead));
    PDF::CFile file(nullptr);
    // An ASSERT, since everything below reads objects out of the opened file.
    ASSERT_TRUE(file.Open(pInput.get(), false));

    std::istringstream lines(listing);
    int nObject = 0;
    std::string type;
    int nWidgets = 0;
    int nSignatures = 0;
    // Each line holds an object number and one word for the type. The loop ends at the first line
    // that does not parse, and only the totals checked afterwards would reveal a list that broke
    // off early.
    while (lines >> nObject >> type) {
        CObjectPtr const pWidget = file.GetObject(nObject, 0);
        // Asks the annotation rule and not the widget rule, so the step from Subtype Widget to the
        // field types is covered as well.
        CTX::IContext const* const pNode = CTX::CSpecializer<CTX::CAnnot>::Specialize(pWidget.get());
        CTX::IContext const* const pExpected =
            type == "Signature" ? Node<CTX::CSigFieldWidgetAnnot>() : Node<CTX::CFormFieldWidgetAnnot>();
        EXPECT_EQ(pNode, pExpected) << "object " << nObject << " (" << type << "): got " << NameOf(pNode);
        ++nWidgets;
        // The comparison gives 0 or 1, so it adds one for a signature and nothing for the rest.
        nSignatures += type == "Signature";
    }
    // Fixed totals of the fixture form. They make sure the loop really ran over all widgets, so
    // they have to change together with the script.
    EXPECT_EQ(nWidgets, 7);
    EXPECT_EQ(nSignatures, 3);

    // Every annotation of the page is one of those widgets.
    CObjectPtr const pAnnots = file.GetRootObject()->GetEntry("Pages")->GetEntry("Kids")->GetAt(0)->GetEntry("Annots");
    // PyMuPDF listed as many widgets as the page has annotations, so no widget was left out of the
    // comparison.
    EXPECT_EQ(pAnnots->GetSize(), nWidgets);
    // The top-level fields: two merged with their widgets, a signature field, a group of
    // fields, and a signature field whose kid is a field.
    CObjectPtr const pFields = file.GetRootObject()->GetEntry("AcroForm")->GetEntry("Fields");
    // Expected nodes in the order of the Fields array. The last field has a kid that is itself a
    // field, but its own FT Sig is tested before the kids, so it is CSignatureFormField and not
    // CFormField.
    CTX::IContext const* const expected[] = {Node<CTX::CFormFieldWidgetAnnot>(), Node<CTX::CFormFieldWidgetAnnot>(),
                                             Node<CTX::CSignatureFormField>(), Node<CTX::CFormField>(),
                                             Node<CTX::CSignatureFormField>()};
    // Stops the test on another size, because the loop uses the same index for the fields and for
    // the five expected nodes.
    ASSERT_EQ(pFields->GetSize(), 5);
    for (int i = 0; i < 5; ++i) {
        CTX::IContext const* const pNode = CTX::CSpecializer<CTX::CFormField>::Specialize(pFields->GetAt(i).get());
        EXPECT_EQ(pNode, expected[i]) << "field " << i << ": got " << NameOf(pNode);
    }
}
