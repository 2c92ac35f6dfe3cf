// The nodes with a lookup of their own: the catalog's keys and its open action, the page's
// keys before those of the page-tree node, the document information's open-ended keys,
// the annotation base with the generated-name test of NM, the form field, and the
// optional-content order; then the same nodes met on a small PDF parsed from bytes, where
// every stream and most values are indirect objects.
#include <rudadu/schema/pdfcontext.h>

#include <gtest/gtest.h>

#include "schema/pdfcontext_rules_testutil.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace schematest;
using PDF::CObjectPtr;

namespace {

// Asks the nodes for keys and elements and compares the answer with the shared instance expected.
// Rows of CKeyCase go through CheckKeys where a pointer comparison is enough; nodes with a
// volatile or weak mark go through ExpectMarked, which tests kind and marks instead. Several tests
// feed the result of one lookup into the next, to show that a marked or nested node still types
// its own keys. The last part writes a small PDF in memory, opens it in SetUp and walks it from
// the catalog, keeping each object beside its node.
struct CKeyCase {
    char const* m_szKey;
    // An empty pointer stands for a key without value, which plain fields and fields chosen by
    // kind answer differently.
    CObjectPtr m_pValue;
    // nullptr expects the key to be untyped; a known plain key without value expects the CNull
    // node instead.
    CTX::IContext const* m_pExpected;
};

void CheckKeys(char const* szWhat, CTX::IContext const* pParent, std::vector<CKeyCase> const& cases)
{
    for (CKeyCase const& c : cases) {
        CTX::IContext const* const pNode = Key(pParent, c.m_szKey, c.m_pValue);
        // A failed row does not end the loop, so one run reports all wrong keys of a table.
        EXPECT_EQ(pNode, c.m_pExpected) << szWhat << " " << c.m_szKey << ": got " << NameOf(pNode) << ", expected "
                                        << NameOf(c.m_pExpected);
    }
}

// The node a key gives, checked for its kind and marks.
template <class T>
void ExpectMarked(CTX::IContext const* pNode, unsigned int nVolatile, bool bWeak, char const* szWhat)
{
    auto const* pObject = dynamic_cast<CTX::CObject const*>(pNode);
    // A failed ASSERT returns from this function only; the calling test goes on with its next
    // line.
    ASSERT_NE(pObject, nullptr) << szWhat;
    EXPECT_NE(dynamic_cast<T const*>(pObject), nullptr) << szWhat;
    // The bits are asked one at a time, so nVolatile is the complete mask: 4 also demands that
    // bits 1 and 2 answer false, and 0 demands that the node is not volatile for any of the three.
    for (unsigned int nBit : {1u, 2u, 4u})
        EXPECT_EQ(pObject->IsVolatile(nBit), (nVolatile & nBit) != 0) << szWhat << " bit " << nBit;
    EXPECT_EQ(pObject->IsWeakReference(), bWeak) << szWhat;
}

TEST(SchemaHandwritten, CatalogKeys)
{
    CScratch scratch;
    auto const* pCatalog = Node<CTX::CCatalog>();
    // Keys appear more than once to show what decides the node. Pages without value gives CNull,
    // as a plain field does, while OpenAction without value gives nullptr, because its node is
    // chosen by the kind of value. For a dictionary the S entry counts: URI gives CURIAction, GoTo
    // the general CAction. A reference to an array is answered like the array itself.
    CheckKeys("catalog", pCatalog,
              {
                  {"Pages", D(), Node<CTX::CPages>()},
                  {"Pages", CObjectPtr(), Node<CTX::CNull>()},
                  {"PageLabels", D(), Node<CTX::CPageLabels>()},
                  {"Names", D(), Node<CTX::CNames>()},
                  {"Dests", D(), Node<CTX::CDests>()},
                  {"ViewerPreferences", D(), Node<CTX::CViewerPreferences>()},
                  {"Outlines", D(), Node<CTX::COutline>()},
                  {"AA", D(), Node<CTX::CAdditionalActions>()},
                  {"AcroForm", D(), Node<CTX::CAcroForm>()},
                  {"Metadata", scratch.Stream(), Node<CTX::CDocumentMetadata>()},
                  {"StructTreeRoot", D(), Node<CTX::CStructTreeRoot>()},
                  {"MarkInfo", D(), Node<CTX::CMarkInfo>()},
                  {"SpiderInfo", D(), Node<CTX::CWebCaptureInfo>()},
                  {"PieceInfo", D(), Node<CTX::CCatalogPiece>()},
                  {"OCProperties", D(), Node<CTX::COCProperties>()},
                  {"Perms", D(), Node<CTX::CPerms>()},
                  {"Collection", D(), Node<CTX::CCollection>()},
                  {"AF", A(), Node<CTX::CAssociatedFilesArray>()},
                  {"DSS", D(), Node<CTX::CDSS>()},
                  {"DSS", S("plain fields do not test the kind"), Node<CTX::CDSS>()},
                  // The open action: an action for a dictionary, else a destination.
                  {"OpenAction", A({D(), N("Fit")}), Node<CTX::CDestinationArray>()},
                  {"OpenAction", D({{"S", N("URI")}}), Node<CTX::CURIAction>()},
                  {"OpenAction", D({{"S", N("GoTo")}}), Node<CTX::CAction>()},
                  {"OpenAction", N("chapter1"), Node<CTX::CNamedDestinationName>()},
                  {"OpenAction", S("chapter1"), Node<CTX::CNamedDestinationString>()},
                  {"OpenAction", scratch.Ref(A()), Node<CTX::CDestinationArray>()},
                  {"OpenAction", I(1), nullptr},
                  {"OpenAction", CObjectPtr(), nullptr},
                  // Untyped keys, and keys compared case-sensitively.
                  {"Version", N("1.7"), nullptr},
                  {"Lang", S("en"), nullptr},
                  {"Type", N("Catalog"), nullptr},
                  {"pages", D(), nullptr},
                  {"Page", D(), nullptr},
                  {"", D(), nullptr},
              });
    auto const* pThreads = Key(pCatalog, "Threads", A());
    EXPECT_EQ(Index(pThreads, 0, D()), Node<CTX::CThread>());
    // The same node at 0 and at 7: one type repeats over the array.
    EXPECT_EQ(Index(pThreads, 7, D()), Node<CTX::CThread>());
    EXPECT_EQ(Key(pCatalog, "Threads", CObjectPtr()), Node<CTX::CNull>());
    auto const* pIntents = Key(pCatalog, "OutputIntents", A());
    EXPECT_EQ(Index(pIntents, 1, D()), Node<CTX::COutputIntent>());
    // The destination's page and the metadata's base.
    EXPECT_EQ(Index(Key(pCatalog, "OpenAction", A()), 0, D()), Node<CTX::CPage>());
    // A dictionary, not a stream, is enough here, because the Metadata field does not test the
    // kind. The cast shows that the catalog's metadata node is also a CMetadata, the node the page
    // uses for the same key.
    EXPECT_NE(dynamic_cast<CTX::CMetadata const*>(Key(pCatalog, "Metadata", D())), nullptr);
}

TEST(SchemaHandwritten, PageKeysThenPageTreeKeys)
{
    CScratch scratch;
    auto const* pPage = Node<CTX::CPage>();
    // Contents is chosen by kind: a stream gives CContent, an array CContents, also behind a
    // reference, and a dictionary, a number or no value give nullptr. Group is chosen by its S
    // entry and falls back to CGroupAttrs, even with no value at all. The boxes and Resources are
    // plain fields, so a string under Resources still gets CResources.
    CheckKeys("page", pPage,
              {
                  {"BleedBox", A(), Node<CTX::CRectangle>()},
                  {"TrimBox", A(), Node<CTX::CRectangle>()},
                  {"ArtBox", A(), Node<CTX::CRectangle>()},
                  {"ArtBox", CObjectPtr(), Node<CTX::CNull>()},
                  {"BoxColorInfo", D(), Node<CTX::CBoxColorInfo>()},
                  {"Contents", scratch.Stream(), Node<CTX::CContent>()},
                  {"Contents", A(), Node<CTX::CContents>()},
                  {"Contents", scratch.Ref(A()), Node<CTX::CContents>()},
                  {"Contents", I(3), nullptr},
                  {"Contents", D(), nullptr},
                  {"Contents", CObjectPtr(), nullptr},
                  {"Group", D({{"S", N("Transparency")}}), Node<CTX::CTransparencyGroupAttrs>()},
                  {"Group", D(), Node<CTX::CGroupAttrs>()},
                  {"Group", CObjectPtr(), Node<CTX::CGroupAttrs>()},
                  {"Thumb", scratch.Stream(), Node<CTX::CThumbnail>()},
                  {"Trans", D(), Node<CTX::CTransition>()},
                  {"Annots", A(), Node<CTX::CAnnotArray>()},
                  {"AA", D(), Node<CTX::CAdditionalActions>()},
                  {"Metadata", scratch.Stream(), Node<CTX::CMetadata>()},
                  {"PieceInfo", D(), Node<CTX::CPagePiece>()},
                  {"SeparationInfo", D(), Node<CTX::CSeparation>()},
                  {"AF", A(), Node<CTX::CAssociatedFilesArray>()},
                  {"StructParent", I(3), Node<CTX::CStructParent>()},
                  {"StructParents", I(3), Node<CTX::CStructParents>()},
                  // The page-tree node's keys.
                  {"Resources", D(), Node<CTX::CResources>()},
                  {"Resources", S("a string"), Node<CTX::CResources>()},
                  {"MediaBox", A(), Node<CTX::CRectangle>()},
                  {"CropBox", A(), Node<CTX::CRectangle>()},
                  {"CropBox", CObjectPtr(), Node<CTX::CNull>()},
                  // Not typed.
                  {"Rotate", I(90), nullptr},
                  {"Type", N("Page"), nullptr},
                  {"UserUnit", R(2.0), nullptr},
                  {"contents", A(), nullptr},
              });
    ExpectMarked<CTX::CString>(Key(pPage, "LastModified", S("D:2020")), 1, false, "LastModified");
    // With no value the CNull node replaces the marked one, so the volatile mark is gone as well.
    EXPECT_EQ(Key(pPage, "LastModified", CObjectPtr()), Node<CTX::CNull>());
    // The table above found the shared CStructParents under this key, so the mark belongs to that
    // node and not to a wrapper made for the page.
    ExpectMarked<CTX::CInteger>(Key(pPage, "StructParents", I(1)), 1, false, "StructParents");
    // Parent leads up to a node whose Kids lead down to this page again. The weak mark tells the
    // upward link from the downward one.
    ExpectMarked<CTX::CPages>(Key(pPage, "Parent", D()), 0, true, "Parent");
    // The weak parent still types the intermediate node's keys.
    auto const* pParent = Key(pPage, "Parent", D());
    EXPECT_EQ(Key(pParent, "Kids", A()), Node<CTX::CPagesKids>());
    EXPECT_EQ(Key(pParent, "Count", I(2)), Node<CTX::CPageCount>());
    EXPECT_EQ(Key(pParent, "MediaBox", A()), Node<CTX::CRectangle>());
    EXPECT_EQ(Key(pParent, "Rotate", I(0)), nullptr);
    // Every element of the contents array is a content stream; of the beads a bead.
    EXPECT_EQ(Index(Key(pPage, "Contents", A()), 4, scratch.Stream()), Node<CTX::CContent>());
    // Beads are typed at any index tried here, not only at the first.
    EXPECT_EQ(Index(Key(pPage, "B", A()), 2, D()), Node<CTX::CBead>());
    // The page is a page-tree node, and the intermediate node's keys are the same.
    EXPECT_NE(dynamic_cast<CTX::CPageNode const*>(pPage), nullptr);
    EXPECT_EQ(Key(Node<CTX::CPages>(), "MediaBox", A()), Node<CTX::CRectangle>());
    EXPECT_EQ(Key(Node<CTX::CPages>(), "Rotate", I(90)), nullptr);
    // The page-tree base is shared in one direction only: keys of the page itself, such as
    // Contents, stay unknown to CPages.
    EXPECT_EQ(Key(Node<CTX::CPages>(), "Contents", A()), nullptr);
    // The kids of an intermediate node by the page-tree rule.
    auto const* pKids = Key(Node<CTX::CPages>(), "Kids", A());
    // The Kids entry decides, not Type: an array under Kids gives CPages even though Type says
    // Page.
    EXPECT_EQ(Index(pKids, 0, D({{"Kids", A()}, {"Type", N("Page")}})), Node<CTX::CPages>());
    // Type says Pages, but without Kids the element counts as a page.
    EXPECT_EQ(Index(pKids, 1, D({{"Type", N("Pages")}})), Node<CTX::CPage>());
    // Kids must be an array; a dictionary there gives CPage.
    EXPECT_EQ(Index(pKids, 2, D({{"Kids", D()}})), Node<CTX::CPage>());
    // A missing element gets CNull before the rule looks for Kids, so it is not taken for a page.
    EXPECT_EQ(Index(pKids, 3, CObjectPtr()), Node<CTX::CNull>());
}

TEST(SchemaHandwritten, DocumentInformation)
{
    static CTX::CInfo const info; // no field leads to it, so it has no shared instance
    // Keys without a field of their own are typed by the value: a string gives CTextString under
    // whatever name, anything else nullptr. Title therefore turns from CTextString to nullptr when
    // it holds 3, and to nullptr, not CNull, when it has no value.
    CheckKeys("info", &info,
              {
                  {"Trapped", N("False"), Node<CTX::CName>()},
                  {"Title", S("A title"), Node<CTX::CTextString>()},
                  {"Title", I(3), nullptr},
                  {"Title", CObjectPtr(), nullptr},
                  {"Author", S("Someone"), Node<CTX::CTextString>()},
                  {"Custom Key", S("x"), Node<CTX::CTextString>()},
                  {"Custom", N("x"), nullptr},
              });
    // Creator and CreationDate carry bit 2, Producer and ModDate bit 1, so a caller can ask for
    // either pair with its own mask.
    ExpectMarked<CTX::CTextString>(Key(&info, "Creator", S("x")), 2, false, "Creator");
    ExpectMarked<CTX::CTextString>(Key(&info, "Producer", S("x")), 1, false, "Producer");
    ExpectMarked<CTX::CDate>(Key(&info, "CreationDate", S("D:2020")), 2, false, "CreationDate");
    ExpectMarked<CTX::CDate>(Key(&info, "ModDate", S("D:2020")), 1, false, "ModDate");
    // Plain fields: a number under Producer still gets the node; no value gives CNull.
    ExpectMarked<CTX::CTextString>(Key(&info, "Producer", I(1)), 1, false, "Producer a number");
    EXPECT_EQ(Key(&info, "ModDate", CObjectPtr()), Node<CTX::CNull>());
}

TEST(SchemaHandwritten, AnnotationBase)
{
    auto const* pAnnot = Node<CTX::CUnknownAnnot>(); // the base's lookup alone
    // The answers without value differ from key to key and must stay so: Rect, Contents, F and AP
    // give CNull, while OC and AF keep their nodes. OC is specialised by Type, OCG giving COCGroup
    // and OCMD giving COCMD, with COC as the fall-back for an empty dictionary or no value. The
    // row nm shows that the test of NM does not catch the lower-case key.
    CheckKeys("annotation", pAnnot,
              {
                  {"Rect", A(), Node<CTX::CRectangle>()},
                  {"Rect", CObjectPtr(), Node<CTX::CNull>()},
                  {"StructParent", I(1), Node<CTX::CStructParent>()},
                  {"Contents", S("note"), Node<CTX::CTextString>()},
                  {"Contents", CObjectPtr(), Node<CTX::CNull>()},
                  {"F", I(4), Node<CTX::CAnnotFlags>()},
                  {"F", CObjectPtr(), Node<CTX::CNull>()},
                  {"AP", D(), Node<CTX::CAppearance>()},
                  {"AP", CObjectPtr(), Node<CTX::CNull>()},
                  {"OC", D({{"Type", N("OCG")}}), Node<CTX::COCGroup>()},
                  {"OC", D({{"Type", N("OCMD")}}), Node<CTX::COCMD>()},
                  {"OC", D(), Node<CTX::COC>()},
                  {"OC", CObjectPtr(), Node<CTX::COC>()},
                  {"AF", A(), Node<CTX::CAssociatedFilesArray>()},
                  {"AF", CObjectPtr(), Node<CTX::CAssociatedFilesArray>()},
                  {"Subtype", N("Text"), nullptr},
                  {"nm", S("x"), nullptr},
                  {"Popup", D(), nullptr},
              });
    ExpectMarked<CTX::CPage>(Key(pAnnot, "P", D()), 0, true, "P");
    // P and M keep their marked nodes without a value, so code that meets CNull for Rect must not
    // expect it here.
    ExpectMarked<CTX::CPage>(Key(pAnnot, "P", CObjectPtr()), 0, true, "P without value");
    ExpectMarked<CTX::CDate>(Key(pAnnot, "M", S("D:2020")), 4, false, "M");
    ExpectMarked<CTX::CDate>(Key(pAnnot, "M", CObjectPtr()), 4, false, "M without value");
    // Every annotation subtype ends its lookup in the base.
    for (auto const* pNode : {Node<CTX::CTextAnnot>(), Node<CTX::CLinkAnnot>(), Node<CTX::CWidgetAnnot>(),
                              Node<CTX::CSquareAnnot>(), Node<CTX::CPolygonAnnot>()})
        EXPECT_EQ(Key(pNode, "Rect", A()), Node<CTX::CRectangle>()) << NameOf(pNode);
}

TEST(SchemaHandwritten, GeneratedAnnotationNames)
{
    // Two patterns count as generated. One is 36 bytes with hyphens at offsets 8, 13, 18 and 23
    // and ASCII letters or digits elsewhere; hexadecimal is not required, as the row of z shows.
    // The other is stamp- followed by nothing but upper-case letters and digits, possibly none.
    // Each negative row breaks one condition: the misplaced hyphen sits at 9 while the length is
    // still 36.
    struct {
        char const* m_szWhat;
        // Two values need care in writing. The byte e9 ends its literal before the 7, since a
        // hexadecimal escape would take in the next digit too. The name with a zero byte is given
        // the length 7, since a string made from the bare literal would stop at the zero.
        CObjectPtr m_pName;
        // True expects bit 4 and no other, false expects no volatile bit.
        bool m_bGenerated;
    } const cases[] = {
        {"UUID, lower case", S("1b4e28ba-2fa1-11d2-883f-0016d3cca427"), true},
        {"UUID, upper case", S("1B4E28BA-2FA1-11D2-883F-0016D3CCA427"), true},
        {"UUID layout, any letters", S("zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"), true},
        {"hyphen out of place", S("1b4e28ba2-fa1-11d2-883f-0016d3cca427"), false},
        {"an underscore in a group", S("1b4e28ba-2fa1-11d2-883f-0016d3cca_27"), false},
        {"one byte short", S("1b4e28ba-2fa1-11d2-883f-0016d3cca42"), false},
        {"one byte long", S("1b4e28ba-2fa1-11d2-883f-0016d3cca4271"), false},
        {"a byte above ASCII", S("1b4e28ba-2fa1-11d2-883f-0016d3cca4\xe9" "7"), false},
        {"stamp prefix alone", S("stamp-"), true},
        {"stamp with upper case and digits", S("stamp-ABC123XYZ"), true},
        {"stamp with a lower-case letter", S("stamp-ABCd"), false},
        {"stamp with a hyphen after", S("stamp-AB-C"), false},
        {"Stamp capitalised", S("Stamp-ABC"), false},
        {"shorter than the prefix", S("stamp"), false},
        {"a zero byte after the prefix", S(std::string("stamp-\0", 7)), false},
        {"empty", S(""), false},
        {"an ordinary title", S("My note 1"), false},
        {"a name, not a string", N("stamp-ABC"), false},
        {"no value", CObjectPtr(), false},
    };
    auto const* pAnnot = Node<CTX::CTextAnnot>();
    // The node is a CTextString in all rows, also for a name object and for no value; the content
    // changes only the mark.
    for (auto const& c : cases)
        ExpectMarked<CTX::CTextString>(Key(pAnnot, "NM", c.m_pName), c.m_bGenerated ? 4 : 0, false, c.m_szWhat);
}

TEST(SchemaHandwritten, FormField)
{
    CScratch scratch;
    auto const* pField = Node<CTX::CFormField>();
    // V, DV and RV are chosen by kind, so a missing value gives nullptr, while the plain Kids
    // gives CNull. V takes a string, a name or a stream, and an array in the check after the
    // table; a number or a dictionary gets no node. For RV a string and a stream lead to two
    // different nodes, and a name to none.
    CheckKeys("field", pField,
              {
                  {"Kids", A(), Node<CTX::CFormFields>()},
                  {"Kids", CObjectPtr(), Node<CTX::CNull>()},
                  {"T", S("name"), Node<CTX::CTextString>()},
                  {"Ff", I(4096), Node<CTX::CFieldFlags>()},
                  {"V", S("text"), Node<CTX::CTextString>()},
                  {"V", N("Off"), Node<CTX::CName>()},
                  {"V", scratch.Stream(), Node<CTX::CStream>()},
                  {"V", I(3), nullptr},
                  {"V", D(), nullptr},
                  {"V", CObjectPtr(), nullptr},
                  {"DV", N("Yes"), Node<CTX::CName>()},
                  {"DV", CObjectPtr(), nullptr},
                  {"AA", D(), Node<CTX::CAdditionalActions>()},
                  {"DA", S("/Helv 0 Tf 0 g"), Node<CTX::CString>()},
                  {"RV", S("<body/>"), Node<CTX::CRichTextString>()},
                  {"RV", scratch.Stream(), Node<CTX::CRichTextStream>()},
                  {"RV", N("x"), nullptr},
                  {"RV", CObjectPtr(), nullptr},
                  {"TU", S("tip"), nullptr},
                  {"FT", N("Tx"), nullptr},
              });
    // A list of values: every element a text string.
    auto const* pValues = Key(pField, "V", A({S("a"), S("b")}));
    // Stops before the element lookup, which would only report a second failure for the same
    // cause.
    ASSERT_NE(dynamic_cast<CTX::CArray const*>(pValues), nullptr);
    EXPECT_EQ(Index(pValues, 1, S("b")), Node<CTX::CTextString>());
    // The parent is typed by the field node itself, weak, even when missing.
    ExpectMarked<CTX::CFormField>(Key(pField, "Parent", D({{"Subtype", N("Widget")}})), 0, true, "Parent");
    // The weak mark and the kind hold without a value too; CNull is not given here, unlike for
    // Kids.
    ExpectMarked<CTX::CFormField>(Key(pField, "Parent", CObjectPtr()), 0, true, "Parent without value");
    // A terminal field merged with its widget: the field's keys, then the widget's.
    auto const* pMerged = Node<CTX::CFormFieldWidgetAnnot>();
    // T is found among the field's keys and Rect, on the next line, among the annotation's, from
    // one and the same node.
    EXPECT_EQ(Key(pMerged, "T", S("a")), Node<CTX::CTextString>());
    EXPECT_EQ(Key(pMerged, "Rect", A()), Node<CTX::CRectangle>());
    ExpectMarked<CTX::CPage>(Key(pMerged, "P", D()), 0, true, "widget's P");
    // In the merged node Parent means the parent field and P the page; both stay weak.
    ExpectMarked<CTX::CFormField>(Key(pMerged, "Parent", D()), 0, true, "merged Parent");
    // Both casts must succeed, since a merged object is handled as an annotation on the page and
    // as a field in the form.
    EXPECT_NE(dynamic_cast<CTX::CAnnot const*>(pMerged), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CFormField const*>(pMerged), nullptr);
}

TEST(SchemaHandwritten, OptionalContentOrder)
{
    auto const* pOrder = Key(Node<CTX::COCConf>(), "Order", A());
    // The loop below depends on this node, so a wrong one ends the test at once.
    ASSERT_EQ(pOrder, Node<CTX::COCGOrder>());
    // The kind decides first, the index only for strings. A dictionary is a group at any index,
    // even -1 and even without Type, and an array is again an order list. A string is a label at
    // index 0 alone, so the one at 4 gets nullptr, and so does the one at -1.
    struct {
        // The index is only the number handed to the lookup; the rows do not form one array, so 0
        // can appear with four kinds of value.
        int m_nIndex;
        CObjectPtr m_pElement;
        CTX::IContext const* m_pExpected;
    } const cases[] = {
        {0, S("Layers"), Node<CTX::CTextString>()},
        {1, D({{"Type", N("OCG")}}), Node<CTX::COCGroup>()},
        {2, D(), Node<CTX::COCGroup>()},
        {3, A({S("Nested"), D()}), Node<CTX::COCGOrder>()},
        {4, S("not a label"), nullptr},
        {5, N("OCG"), nullptr},
        {6, I(5), nullptr},
        {7, CObjectPtr(), nullptr},
        {0, D(), Node<CTX::COCGroup>()},
        {0, A(), Node<CTX::COCGOrder>()},
        {0, N("x"), nullptr},
        {-1, S("x"), nullptr},
        {-1, D(), Node<CTX::COCGroup>()},
    };
    for (auto const& c : cases) {
        CTX::IContext const* const pNode = Index(pOrder, c.m_nIndex, c.m_pElement);
        EXPECT_EQ(pNode, c.m_pExpected) << "element " << c.m_nIndex << ": got " << NameOf(pNode);
    }
    // A nested list answers alike.
    auto const* pNested = Index(pOrder, 3, A());
    // Index 0 is counted within the nested list, so each level can have a label of its own,
    // although this list sits at index 3 of the outer one.
    EXPECT_EQ(Index(pNested, 0, S("Sub")), Node<CTX::CTextString>());
    EXPECT_EQ(Index(pNested, 2, S("Sub")), nullptr);
}

#ifdef VORLEX_SCHEMA_COUNTS_ALLOCATIONS
// Counted through the sanitizer runtime's allocation hooks: built in sanitizer builds only.
TEST(SchemaHandwritten, LookupsAllocateNothing)
{
    CScratch scratch;
    // The values are built before the counter exists; built inside run they would be counted as
    // allocations of the lookups.
    CObjectPtr const pStream = scratch.Stream();
    CObjectPtr const pName = S("1b4e28ba-2fa1-11d2-883f-0016d3cca427");
    CObjectPtr const pArray = A();
    CObjectPtr const pDict = D({{"S", N("URI")}});
    auto const run = [&] {
        // Each successful lookup adds 1, so seven lookups must give 7. A lookup that fails early
        // could otherwise pass as one that allocates nothing.
        int nFound = 0;
        nFound += Key(Node<CTX::CCatalog>(), "DSS", pDict) != nullptr;
        nFound += Key(Node<CTX::CCatalog>(), "OpenAction", pDict) != nullptr;
        nFound += Key(Node<CTX::CPage>(), "Contents", pStream) != nullptr;
        nFound += Key(Node<CTX::CPage>(), "CropBox", pArray) != nullptr;
        nFound += Key(Node<CTX::CTextAnnot>(), "NM", pName) != nullptr;
        nFound += Key(Node<CTX::CFormFieldWidgetAnnot>(), "Rect", pArray) != nullptr;
        nFound += Index(Node<CTX::COCGOrder>(), 0, pDict) != nullptr;
        return nFound;
    };
    // This run comes before the counter, so that anything set up once on first use is not charged
    // to the lookups.
    EXPECT_EQ(run(), 7);
    CAllocationCounter counter;
    // The same count again shows that the measured run found the same nodes as the first.
    EXPECT_EQ(run(), 7);
    EXPECT_EQ(counter.Allocations(), 0);
}
#endif

// A small PDF parsed from bytes: the page tree, a page with a content stream and
// annotations, a field tree with an inherited signature type and a Parent loop, and
// the open action, all reached through indirect references as a walker meets them.
class SchemaParsed : public ::testing::Test {
protected:
    // The test framework calls this before each test of the fixture, on a new fixture object.
    void SetUp() override
    {
        // The entry at position i becomes object i + 1, and the references in the text rely on
        // this, so new objects belong at the end. Object 7 is a field of type Sig with widget 6 as
        // its kid. Objects 9 and 10 name each other as Parent, and widget 8 hangs below 9, so a
        // search upwards from 8 goes 9, 10, 9 without meeting FT.
        std::vector<std::string> const objects = {
            "<< /Type /Catalog /Pages 2 0 R /OpenAction [3 0 R /Fit] /AcroForm << /Fields [7 0 R 9 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>",
            "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Annots [5 0 R 6 0 R 8 0 R] /Group << /S /Transparency >> >>",
            "<< /Length 10 >>\nstream\n0 0 m 1 1 l\nendstream",
            "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /P 3 0 R /NM (stamp-0A1B) >>",
            "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 7 0 R >>",
            "<< /FT /Sig /T (sig) /Kids [6 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /Parent 9 0 R >>",
            "<< /T (loop) /Kids [8 0 R] /Parent 10 0 R >>",
            "<< /T (loop2) /Parent 9 0 R >>",
        };
        std::string bytes = "%PDF-1.7\n";
        std::vector<size_t> offsets;
        for (size_t i = 0; i < objects.size(); ++i) {
            // Taken before the text is added, so it is the offset of the object number. The first
            // object starts at 9, just after the header line.
            offsets.push_back(bytes.size());
            bytes += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
        }
        // Must be read before the table is added, because startxref has to give the position of
        // the word xref.
        size_t const xref = bytes.size();
        // One more than the number of objects, since entry 0 heads the free list: ten objects make
        // a table of 11 entries.
        bytes += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
        for (size_t offset : offsets) {
            char line[32];
            // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space,
            // n, a space and the newline. The offset 9 becomes 0000000009. The buffer of 32 has
            // room for this and the closing zero.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            bytes += line;
        }
        bytes += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
                 std::to_string(xref) + "\n%%EOF\n";
        m_pInput = PDF::CByteStreamPtr(
            new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
        // A failure here keeps the test body from running, so the walk can rely on an open file.
        ASSERT_TRUE(m_file.Open(m_pInput.get(), false));
    }

    // The node of the value under a key of an object of the file.
    CTX::IContext const* At(CTX::IContext const* pNode, CObjectPtr const& pObject, char const* szKey)
    {
        // The key is used twice, to fetch the value from the object and to ask the node for its
        // type, so pNode must be the node that belongs to pObject.
        return Key(pNode, szKey, pObject->GetEntry(szKey));
    }

    // Open receives only a raw pointer to this stream. Members are destroyed in reverse order, so
    // declared before m_file the stream is released after it; keep this order.
    PDF::CByteStreamPtr m_pInput;
    PDF::CFile m_file{nullptr};
};

TEST_F(SchemaParsed, WalkFromTheCatalog)
{
    CObjectPtr const pCatalog = m_file.GetRootObject();
    ASSERT_TRUE(pCatalog->IsDictionary());
    auto const* pCatalogNode = Node<CTX::CCatalog>();
    // The walk keeps pairs: the node comes from the parent's node and the object from the parent's
    // entry, and both must take the same step.
    auto const* pPagesNode = At(pCatalogNode, pCatalog, "Pages");
    EXPECT_EQ(pPagesNode, Node<CTX::CPages>());
    CObjectPtr const pPages = pCatalog->GetEntry("Pages");
    CObjectPtr const pKids = pPages->GetEntry("Kids");
    auto const* pKidsNode = At(pPagesNode, pPages, "Kids");
    CObjectPtr const pPage = pKids->GetAt(0);
    // The object has no Kids, so the rule for elements of Kids gives CPage.
    auto const* pPageNode = Index(pKidsNode, 0, pPage);
    ASSERT_EQ(pPageNode, Node<CTX::CPage>());
    EXPECT_EQ(At(pPagesNode, pPages, "MediaBox"), Node<CTX::CRectangle>());

    // The content stream is an indirect stream; the group goes by the group rule.
    EXPECT_EQ(At(pPageNode, pPage, "Contents"), Node<CTX::CContent>());
    // The S entry of this group is Transparency, which selects the special node over CGroupAttrs.
    EXPECT_EQ(At(pPageNode, pPage, "Group"), Node<CTX::CTransparencyGroupAttrs>());
    ExpectMarked<CTX::CPages>(At(pPageNode, pPage, "Parent"), 0, true, "page's parent");
    EXPECT_EQ(At(pCatalogNode, pCatalog, "OpenAction"), Node<CTX::CDestinationArray>());

    // Annotations by the annotation rule, through references.
    auto const* pAnnotsNode = At(pPageNode, pPage, "Annots");
    ASSERT_EQ(pAnnotsNode, Node<CTX::CAnnotArray>());
    CObjectPtr const pAnnots = pPage->GetEntry("Annots");
    // In the order of Annots: object 5 is a link by its Subtype. Object 6 has no FT of its own but
    // takes Sig from its parent 7. Object 8 finds no FT anywhere in its chain, so it becomes the
    // general field widget.
    CTX::IContext const* const expected[] = {Node<CTX::CLinkAnnot>(), Node<CTX::CSigFieldWidgetAnnot>(),
                                             Node<CTX::CFormFieldWidgetAnnot>()};
    for (int i = 0; i < 3; ++i) {
        // Specialize is called on the element itself, without a parent node. For the third
        // annotation it must also come to an end, although the Parent chain runs in a circle.
        CTX::IContext const* const pNode = CTX::CSpecializer<CTX::CAnnot>::Specialize(pAnnots->GetAt(i).get());
        EXPECT_EQ(pNode, expected[i]) << "annotation " << i << ": got " << NameOf(pNode);
    }
    CObjectPtr const pLink = pAnnots->GetAt(0);
    // The name stamp-0A1B fits the stamp pattern, so bit 4 is set.
    ExpectMarked<CTX::CTextString>(At(Node<CTX::CLinkAnnot>(), pLink, "NM"), 4, false, "link NM");
    ExpectMarked<CTX::CPage>(At(Node<CTX::CLinkAnnot>(), pLink, "P"), 0, true, "link P");

    // The fields: the signature field, and a field in a Parent loop without a field type.
    CObjectPtr const pFields = pCatalog->GetEntry("AcroForm")->GetEntry("Fields");
    // Object 7 carries FT itself, so no search through parents is needed.
    EXPECT_EQ(CTX::CSpecializer<CTX::CFormField>::Specialize(pFields->GetAt(0).get()), Node<CTX::CSignatureFormField>());
    // Object 9 lies on the loop and has a kid, widget 8, yet it counts as a terminal field, one
    // without a known type.
    EXPECT_EQ(CTX::CSpecializer<CTX::CFormField>::Specialize(pFields->GetAt(1).get()), Node<CTX::CTerminalFormField>());
    // The same object as a typed value of any kind.
    EXPECT_EQ(CTX::CSpecializer<CTX::CTypedObject>::Specialize(pPage.get()), Node<CTX::CPage>());
    // With CTypedObject the caller expects no particular kind, and the page and the catalog still
    // come out as the nodes used in the walk above.
    EXPECT_EQ(CTX::CSpecializer<CTX::CTypedObject>::Specialize(pCatalog.get()), Node<CTX::CCatalog>());
}

} // namespace
