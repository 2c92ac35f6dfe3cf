// The action and file-spec rows of the schema: the keys every action shares,
// follow-up chains, hide targets, the field lists of form actions, additional actions,
// destinations, file specs with embedded, related and associated files, the
// parameters of embedded files with their volatile marks, and collections.
#include "vorlex_test_texlive.h"
#include <rudadu/schema/pdfcontext.h>

#include <gtest/gtest.h>

#include "schema/pdfcontext_cases_testutil.h"
#include "schema/pdfcontext_walk_testutil.h"
#include "vorlex_test_tools.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace schemacases;
using namespace CTX;

namespace {

// The document is built on first use and then shared by the tests of this file. Objects are
// numbered by their place in the list, starting at 1, and the rows refer to them by number ("@6",
// "4 0 R"). New objects therefore belong at the end; one inserted earlier would shift the numbers
// and change what the rows test.
CMemoryFile& Fixture()
{
    static CMemoryFile s_file(MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",                             // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                     // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",       // 3
        Stream("<< /Type /EmbeddedFile /Params << /Size 5 >> >>", "hello"), // 4
        "<< /S /URI /URI (http://example.org/) >>",                      // 5
        "<< /Type /Filespec /F (a.txt) /EF << /F 4 0 R >> >>",           // 6
        Stream("<< /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray >>", "0"), // 7
    }));
    return s_file;
}

using TActions = CArrayImpRep<CAction>;
using THideTargets = CArrayImpRep<CAltType<CAnnot, CTextString>>;
using TFormFieldList = CArrayImpRep<CAltType<CFormField, CTextString>>;
using TRelated = CArrayImpRep<CString, CEmbeddedFile>;
using TFolder = CWeakRef<CCollectionFolder>;

// Each row names a parent node, a key (Key) or an array index (At), the value found there as PDF
// text, and the node expected in answer. "@5" takes object 5 of the fixture and an empty text
// stands for an absent entry. Node<CNull> and None are different answers: the first is a node for
// a value that is absent, the second means that the schema has no node there. Some keys accept any
// kind of value, and those rows pass a wrong kind on purpose. Expected nodes are given as
// functions and are called when the test runs.
SCase const c_aCases[] = {
    // Keys every action shares.
    Key("T of a GoToE", Node<CGoToEAction>, "T", "<< /R /C /N (x) >>", Node<CTarget>),
    Key("T of a GoToE, any kind", Node<CGoToEAction>, "T", "/x", Node<CTarget>),
    Key("T of a GoToE missing", Node<CGoToEAction>, "T", "", Node<CNull>),
    Key("F string", Node<CAction>, "F", "(other.pdf)", Node<CFileSpecString>),
    Key("F dictionary", Node<CAction>, "F", "<< /F (other.pdf) >>", Node<CFileSpecDict>),
    Key("F embedded", Node<CGoToEAction>, "F", "@6", Node<CEmbeddedFileSpec>),
    Key("F array", Node<CAction>, "F", "[(a)]", None),
    Key("F missing", Node<CAction>, "F", "", None),
    Key("D name", Node<CAction>, "D", "/chap1", Node<CNamedDestinationName>),
    Key("D string", Node<CAction>, "D", "(chap1)", Node<CNamedDestinationString>),
    Key("D array", Node<CAction>, "D", "[3 0 R /Fit]", Node<CDestinationArray>),
    Key("D dictionary", Node<CAction>, "D", "<< /D [3 0 R /Fit] >>", None),
    Key("D missing", Node<CAction>, "D", "", None),
    Key("Next a dictionary", Node<CURIAction>, "Next", "<< /S /URI >>", Node<CURIAction>),
    Key("Next without S", Node<CURIAction>, "Next", "<< >>", Node<CAction>),
    Key("Next indirect", Node<CAction>, "Next", "@5", Node<CURIAction>),
    Key("Next an array", Node<CURIAction>, "Next", "[<< /S /URI >>]", Node<TActions>),
    Key("Next a name", Node<CURIAction>, "Next", "/URI", None),
    Key("Next a number", Node<CAction>, "Next", "3", None),
    Key("Next missing", Node<CURIAction>, "Next", "", None),
    At("element 4 of a chain", Node<TActions>, 4, "<< /S /JavaScript >>", Node<CJavaScriptAction>),
    At("element 0 of a chain", Node<TActions>, 0, "<< /S /SubmitForm >>", Node<CSubmitFormAction>),
    At("element 1 of a chain", Node<TActions>, 1, "<< /S /ResetForm >>", Node<CResetFormAction>),
    At("element 2 of a chain", Node<TActions>, 2, "<< /S /GoToE >>", Node<CGoToEAction>),
    At("element 3 of a chain", Node<TActions>, 3, "<< /S /Hide >>", Node<CHideAction>),
    At("an action of another type", Node<TActions>, 3, "<< /S /Launch >>", Node<CAction>),
    Key("URI of a URI action", Node<CURIAction>, "URI", "(http://x)", None),
    Key("JS of a JavaScript action", Node<CJavaScriptAction>, "JS", "(app.alert(1))", None),
    Key("S of an action", Node<CAction>, "S", "/GoTo", None),
    Key("next in lower case", Node<CAction>, "next", "<< >>", None),

    // Hide: its own T first, then the target of every action.
    Key("T of a hide, a string", Node<CHideAction>, "T", "(field)", Node<CTextString>),
    Key("T of a hide, an annotation", Node<CHideAction>, "T", "<< /Subtype /Text >>", Node<CTextAnnot>),
    Key("T of a hide, a widget", Node<CHideAction>, "T", "<< /Subtype /Widget /T (f) >>", Node<CFormFieldWidgetAnnot>),
    Key("T of a hide, an array", Node<CHideAction>, "T", "[<< >> 1]", Node<THideTargets>),
    Key("T of a hide, a name", Node<CHideAction>, "T", "/x", Node<CTarget>),
    Key("T of a hide, a number", Node<CHideAction>, "T", "1", Node<CTarget>),
    Key("T of a hide missing", Node<CHideAction>, "T", "", Node<CNull>),
    At("hide target 0, a dictionary", Node<THideTargets>, 0, "<< /Subtype /Square >>", Node<CSquareAnnot>),
    At("hide target 1, a number", Node<THideTargets>, 1, "1", None),
    At("hide target 2, a string", Node<THideTargets>, 2, "(f)", Node<CTextString>),
    At("hide target missing", Node<THideTargets>, 2, "", None),
    Key("Next of a hide", Node<CHideAction>, "Next", "<< /S /Hide >>", Node<CHideAction>),
    Key("Fields of a hide", Node<CHideAction>, "Fields", "[(a)]", None),

    // Form actions: the field list, fields by the form-field rule or by name.
    Key("Fields of a submit", Node<CSubmitFormAction>, "Fields", "[(a)]", Node<TFormFieldList>),
    Key("Fields of a submit, any kind", Node<CSubmitFormAction>, "Fields", "/x", Node<TFormFieldList>),
    Key("Fields of a submit missing", Node<CSubmitFormAction>, "Fields", "", Node<CNull>),
    Key("Fields of a reset", Node<CResetFormAction>, "Fields", "[]", Node<TFormFieldList>),
    Key("F of a submit", Node<CSubmitFormAction>, "F", "<< /F (http://x) /FS /URL >>", Node<CFileSpecDict>),
    Key("Fields of a URI action", Node<CURIAction>, "Fields", "[]", None),
    At("field 2 a string", Node<TFormFieldList>, 2, "(name)", Node<CTextString>),
    At("field a terminal", Node<TFormFieldList>, 0, "<< /T (a) /FT /Tx >>", Node<CTerminalFormField>),
    At("field a signature", Node<TFormFieldList>, 0, "<< /T (s) /FT /Sig >>", Node<CSignatureFormField>),
    At("field a parent", Node<TFormFieldList>, 1, "<< /T (p) /Kids [<< /T (c) >>] >>", Node<CFormField>),
    At("field merged with its widget", Node<TFormFieldList>, 1, "<< /T (p) /FT /Tx /Subtype /Widget >>",
       Node<CFormFieldWidgetAnnot>),
    At("field a name", Node<TFormFieldList>, 3, "/name", None),
    At("field missing", Node<TFormFieldList>, 3, "", None),

    // Additional actions: every key by the action rule.
    Key("O of additional actions", Node<CAdditionalActions>, "O", "<< /S /JavaScript >>", Node<CJavaScriptAction>),
    Key("C of additional actions", Node<CAdditionalActions>, "C", "<< /S /URI >>", Node<CURIAction>),
    Key("K of additional actions", Node<CAdditionalActions>, "K", "<< /S /ResetForm >>", Node<CResetFormAction>),
    Key("PO of additional actions", Node<CAdditionalActions>, "PO", "<< /S /Named /N /NextPage >>", Node<CAction>),
    Key("a key of no standard", Node<CAdditionalActions>, "Zzz", "@5", Node<CURIAction>),

    // Destinations.
    At("destination page of any kind", Node<CDestinationArray>, 0, "5", Node<CPage>),
    At("destination fit", Node<CDestinationArray>, 1, "/XYZ", Node<CName>),
    At("destination zoom", Node<CDestinationArray>, 4, "0", Node<CReal>),
    At("destination element 6", Node<CDestinationArray>, 6, "0", None),
    At("destination element -1", Node<CDestinationArray>, -1, "0", None),
    Key("D of a destination dictionary", Node<CDestinationDict>, "D", "[3 0 R /Fit]", Node<CDestinationArray>),

    // File specs.
    Key("F of a file spec, a dictionary", Node<CFileSpecDict>, "F", "<< >>", Node<CFileSpecString>),
    Key("F of a file spec", Node<CFileSpecDict>, "F", "(a.txt)", Node<CFileSpecString>),
    Key("F of a file spec missing", Node<CFileSpecDict>, "F", "", Node<CNull>),
    Key("UF", Node<CFileSpecDict>, "UF", "(a.txt)", Node<CTextString>),
    Key("EF", Node<CFileSpecDict>, "EF", "<< /F 4 0 R >>", Node<CEF>),
    Key("RF", Node<CFileSpecDict>, "RF", "<< >>", Node<CRF>),
    Key("Desc", Node<CFileSpecDict>, "Desc", "(a file)", None),
    Key("UF of an embedded-file spec", Node<CEmbeddedFileSpec>, "UF", "(a)", Node<CTextString>),
    Key("AFRelationship", Node<CAssociatedFileSpec>, "AFRelationship", "/Source", Node<CName>),
    Key("AFRelationship missing", Node<CAssociatedFileSpec>, "AFRelationship", "", Node<CNull>),
    Key("EF of an associated file", Node<CAssociatedFileSpec>, "EF", "<< >>", Node<CEF>),
    Key("AFRelationship of a plain file spec", Node<CFileSpecDict>, "AFRelationship", "/Source", None),
    Key("F of EF", Node<CEF>, "F", "@4", Node<CEmbeddedFile>),
    Key("UF of EF", Node<CEF>, "UF", "@4", Node<CEmbeddedFile>),
    Key("DOS of EF", Node<CEF>, "DOS", "@4", Node<CEmbeddedFile>),
    Key("Mac of EF", Node<CEF>, "Mac", "@4", Node<CEmbeddedFile>),
    Key("Unix of EF", Node<CEF>, "Unix", "@4", Node<CEmbeddedFile>),
    Key("F of EF missing", Node<CEF>, "F", "", Node<CNull>),
    Key("Unix of RF", Node<CRF>, "Unix", "[(a) 4 0 R]", Node<TRelated>),
    Key("F of RF", Node<CRF>, "F", "[]", Node<TRelated>),
    Key("UF of RF", Node<CRF>, "UF", "[]", Node<TRelated>),
    Key("DOS of RF", Node<CRF>, "DOS", "[]", Node<TRelated>),
    Key("Mac of RF", Node<CRF>, "Mac", "[]", Node<TRelated>),
    At("related file 0", Node<TRelated>, 0, "(a)", Node<CString>),
    At("related file 1", Node<TRelated>, 1, "@4", Node<CEmbeddedFile>),
    At("related file 2", Node<TRelated>, 2, "(b)", Node<CString>),
    At("related file 3", Node<TRelated>, 3, "@4", Node<CEmbeddedFile>),
    Key("Params", Node<CEmbeddedFile>, "Params", "<< /Size 5 >>", Node<CEmbeddedFileParams>),
    Key("Params missing", Node<CEmbeddedFile>, "Params", "", Node<CNull>),
    Key("Subtype of an embedded file", Node<CEmbeddedFile>, "Subtype", "/text#2Fplain", None),
    Key("Mac of the parameters", Node<CEmbeddedFileParams>, "Mac", "<< >>", None),
    Key("ModDate missing", Node<CEmbeddedFileParams>, "ModDate", "", Node<CNull>),
    Key("CreationDate missing", Node<CEmbeddedFileParams>, "CreationDate", "", Node<CNull>),
    Key("CheckSum missing", Node<CEmbeddedFileParams>, "CheckSum", "", Node<CNull>),
    Key("Size missing", Node<CEmbeddedFileParams>, "Size", "", Node<CNull>),
    At("associated file 7 without AFRelationship", Node<CAssociatedFilesArray>, 7, "<< /F (a) >>",
       Node<CAssociatedFileSpec>),
    At("associated file 0", Node<CAssociatedFilesArray>, 0, "@6", Node<CAssociatedFileSpec>),
    At("associated file missing", Node<CAssociatedFilesArray>, 0, "", Node<CNull>),

    // The rules of file specs, seen through F of an action.
    Key("no EF", Node<CAction>, "F", "<< /F (a) >>", Node<CFileSpecDict>),
    Key("EF not a dictionary", Node<CAction>, "F", "<< /F (a) /EF 4 >>", Node<CFileSpecDict>),
    Key("EF and AFRelationship", Node<CAction>, "F", "<< /EF << >> /AFRelationship /Data >>", Node<CAssociatedFileSpec>),
    Key("AFRelationship a string", Node<CAction>, "F", "<< /EF << >> /AFRelationship (Data) >>", Node<CEmbeddedFileSpec>),

    // Collections.
    Key("Schema", Node<CCollection>, "Schema", "<< >>", Node<CCollectionSchema>),
    Key("a schema field", Node<CCollectionSchema>, "Owner", "<< /Subtype /S >>", Node<CCollectionField>),
    Key("Sort", Node<CCollection>, "Sort", "<< /S /Owner >>", Node<CCollectionSort>),
    Key("Folders", Node<CCollection>, "Folders", "<< >>", Node<CCollectionFolder>),
    Key("View of a collection", Node<CCollection>, "View", "/D", None),
    Key("Parent of a folder", Node<CCollectionFolder>, "Parent", "<< >>", Node<TFolder>),
    Key("Child of a folder", Node<CCollectionFolder>, "Child", "<< >>", Node<CCollectionFolder>),
    Key("Next of a folder", Node<CCollectionFolder>, "Next", "<< >>", Node<CCollectionFolder>),
    Key("Thumb of a folder", Node<CCollectionFolder>, "Thumb", "@7", Node<CThumbnail>),
    Key("Child of the weak parent", Node<TFolder>, "Child", "<< >>", Node<CCollectionFolder>),
    Key("Next of the weak parent", Node<TFolder>, "Next", "<< >>", Node<CCollectionFolder>),
    Key("Thumb of the weak parent", Node<TFolder>, "Thumb", "@7", Node<CThumbnail>),
};

// Carries no state of its own; each row becomes a separate test, so one wrong row neither stops
// nor hides the others.
class ActionRows : public ::testing::TestWithParam<SCase> {};

TEST_P(ActionRows, AnswersTheNodeOfTheRow)
{
    // Rows with "@" need the fixture's objects, so a document that did not open is reported once
    // here and not as a wrong node.
    ASSERT_TRUE(Fixture().IsOpen());
    SCase const& c = GetParam();
    // Run performs the lookup the row describes. The result is compared with the expected node by
    // identity, which is stricter than a type test: a node of a derived type would not be accepted
    // for its base.
    EXPECT_EQ(schemacases::Run(Fixture(), c), c.m_expected()) << c.m_szName;
}

// The function given as the last argument names the tests, so a failing row can be found, or run
// alone, by the words of its description.
INSTANTIATE_TEST_SUITE_P(Cases, ActionRows, ::testing::ValuesIn(c_aCases),
                         [](::testing::TestParamInfo<SCase> const& info) {
                             // gtest accepts only letters, digits and underscores in these names,
                             // so every other character becomes an underscore: "F string" in row 5
                             // turns into "F_string_5".
                             std::string name;
                             // The cast matters because isalnum is undefined for negative values,
                             // which a plain char can have.
                             for (char const* p = info.param.m_szName; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             // The index keeps the names distinct, as gtest demands: two
                             // descriptions that differ only in punctuation would otherwise end up
                             // the same.
                             return name + "_" + std::to_string(info.index);
                         });

// The volatile parameters of an embedded file and of collection folders; the folder's
// parent is the only weak node here.
TEST(ActionMarks, VolatileParametersAndWeakFolderParent)
{
    CMemoryFile& file = Fixture();
    // One expectation: the node reached from m_pParent must report m_nClasses. A null key stands
    // for element 0 of an array, and 0 classes means that the value is not marked as volatile.
    struct SMark {
        IContext const* m_pParent;
        char const* m_szKey;
        char const* m_szValue;
        unsigned m_nClasses;
    };
    // CreationDate and ModDate are expected in different classes, for embedded files and folders
    // alike, so the marks have to come from the key and not from the date type the two share. The
    // last three rows are the counterpart: ordinary entries without any mark.
    SMark const aMarks[] = {
        {Instance<CEmbeddedFileParams>(), "ModDate", "(D:2024)", 1},
        {Instance<CEmbeddedFileParams>(), "CheckSum", "<00112233>", 1},
        {Instance<CEmbeddedFileParams>(), "Size", "5", 1},
        {Instance<CEmbeddedFileParams>(), "CreationDate", "(D:2024)", 2},
        {Instance<CCollectionFolder>(), "CreationDate", "(D:2024)", 2},
        {Instance<CCollectionFolder>(), "ModDate", "(D:2024)", 1},
        {Instance<CFileSpecDict>(), "F", "(a)", 0},
        {Instance<CAction>(), "Next", "<< >>", 0},
        {Instance<CAssociatedFilesArray>(), nullptr, "<< >>", 0},
    };
    for (auto const& m : aMarks) {
        // The value is a temporary that lives until the end of this statement, so the raw pointer
        // is good for the duration of the lookup. Only the node is kept afterwards.
        auto const* pNode = Lookup(m.m_pParent, m.m_szKey, 0, file.Value(m.m_szValue).get());
        // The node is asserted before it is examined. A null key cannot be streamed as text, so
        // the message shows "[0]" for it.
        ASSERT_NE(pNode, nullptr) << (m.m_szKey ? m.m_szKey : "[0]");
        EXPECT_EQ(VolatileClasses(pNode), m.m_nClasses) << (m.m_szKey ? m.m_szKey : "[0]");
        // Volatile and weak are independent marks: none of these nodes may be weak, whatever its
        // volatile classes are.
        EXPECT_FALSE(IsWeak(pNode));
    }
    // The volatile leaves keep their value kinds.
    EXPECT_NE(dynamic_cast<CInteger const*>(Lookup(Instance<CEmbeddedFileParams>(), "Size", 0, file.Value("5").get())),
              nullptr);
    // A cast is used and not a comparison with Instance<CDate>(), because the node that carries
    // the mark need not be the plain date node. Code that asks whether a value is a date must
    // still get a yes.
    EXPECT_NE(dynamic_cast<CDate const*>(Lookup(Instance<CEmbeddedFileParams>(), "ModDate", 0, file.Value("(D:1)").get())),
              nullptr);

    // The reference back to the parent folder is weak, yet the node must still be a
    // CCollectionFolder. Code that tests for folders then treats it like any other, and only code
    // that asks IsWeak sees the difference.
    auto const* pParent = Lookup(Instance<CCollectionFolder>(), "Parent", 0, file.Value("<< >>").get());
    EXPECT_TRUE(IsWeak(pParent));
    EXPECT_NE(dynamic_cast<CCollectionFolder const*>(pParent), nullptr);
    // CCollectionFolder is in this list as well: the folder node itself is strong, and only the
    // variant reached through Parent is weak. The marks must not leak from the entries tested
    // above to the nodes that contain them.
    IContext const* const aPlain[] = {Instance<CAction>(),    Instance<CHideAction>(), Instance<CAdditionalActions>(),
                                      Instance<CFileSpecDict>(), Instance<CEF>(),       Instance<CRF>(),
                                      Instance<CEmbeddedFile>(), Instance<TActions>(),  Instance<CCollectionFolder>()};
    // Both marks are checked on every node, with the node's name in the message, since a bare
    // pointer would not tell which one failed.
    for (auto const* pNode : aPlain) {
        EXPECT_FALSE(IsWeak(pNode)) << GetNodeName(pNode);
        EXPECT_EQ(VolatileClasses(pNode), 0u) << GetNodeName(pNode);
    }
}

// Consumers test the bases: every action node is a CAction, each file spec a
// CFileSpecDict, and the node types are distinct.
TEST(ActionNodes, NodesDeriveFromTheirBases)
{
    // The general action comes first, followed by the six special ones. A new action type needs an
    // entry here to have its base and its separate identity checked.
    IContext const* const aActions[] = {Instance<CAction>(),          Instance<CURIAction>(),
                                        Instance<CGoToEAction>(),     Instance<CJavaScriptAction>(),
                                        Instance<CHideAction>(),      Instance<CSubmitFormAction>(),
                                        Instance<CResetFormAction>()};
    // insert reports false for a pointer that is already in the set, so two action types that
    // shared one node object would fail here.
    std::set<IContext const*> seen;
    for (auto const* pNode : aActions) {
        EXPECT_TRUE(seen.insert(pNode).second) << GetNodeName(pNode);
        EXPECT_NE(dynamic_cast<CAction const*>(pNode), nullptr) << GetNodeName(pNode);
    }
    // Being siblings is not enough: a reset must not pass for a submit, although both have a
    // Fields list. Likewise the dictionary of additional actions contains actions but is not one
    // itself.
    EXPECT_EQ(dynamic_cast<CSubmitFormAction const*>(Instance<CResetFormAction>()), nullptr);
    EXPECT_EQ(dynamic_cast<CAction const*>(Instance<CAdditionalActions>()), nullptr);

    // The three dictionary types form a chain: an associated file spec is an embedded-file spec,
    // and that is a file spec. A test for CFileSpecDict therefore accepts all three, and code that
    // tells them apart has to ask for the most derived type first.
    EXPECT_NE(dynamic_cast<CFileSpecDict const*>(Instance<CEmbeddedFileSpec>()), nullptr);
    EXPECT_NE(dynamic_cast<CEmbeddedFileSpec const*>(Instance<CAssociatedFileSpec>()), nullptr);
    EXPECT_NE(dynamic_cast<CFileSpecDict const*>(Instance<CAssociatedFileSpec>()), nullptr);
    // The chain holds in one direction only. If a plain file spec passed for one with embedded
    // files, code would look for an EF entry that the rules do not expect there.
    EXPECT_EQ(dynamic_cast<CEmbeddedFileSpec const*>(Instance<CFileSpecDict>()), nullptr);
    // The remaining types keep their general kind, so code that knows only strings, streams or
    // arrays can handle them without knowing about files.
    EXPECT_NE(dynamic_cast<CString const*>(Instance<CFileSpecString>()), nullptr);
    EXPECT_NE(dynamic_cast<CStream const*>(Instance<CEmbeddedFile>()), nullptr);
    EXPECT_NE(dynamic_cast<CArray const*>(Instance<CAssociatedFilesArray>()), nullptr);
}

// An embedded file answers the keys of a stream after its own.
TEST(ActionNodes, EmbeddedFileAnswersStreamKeys)
{
    CMemoryFile& file = Fixture();
    // The expected node is taken from CStream itself and not written down, so the test keeps
    // holding when the stream rows change. What it checks is that a key the embedded file does not
    // define falls through to those rows.
    for (char const* szKey : {"Filter", "DecodeParms", "Length", "DL"}) {
        // The same name object is passed for every key, even where the key would normally hold a
        // number. That does no harm, because both lookups receive the identical value and only
        // their agreement counts. It is kept in a variable so that it outlives both calls.
        auto const pValue = file.Value("/FlateDecode");
        EXPECT_EQ(Lookup(Instance<CEmbeddedFile>(), szKey, 0, pValue.get()),
                  Lookup(Instance<CStream>(), szKey, 0, pValue.get()))
            << szKey;
    }
}

// A walker following an action chain and a file spec down to the embedded file
// meets the nodes of the rows step by step.
TEST(ActionNodes, ChainToAnEmbeddedFile)
{
    CMemoryFile& file = Fixture();
    // Each step starts from the node the previous one returned, while the values are supplied by
    // hand. ASSERT is used all the way because a wrong node would make the following lookups
    // meaningless.
    auto const* pAction = Lookup(Instance<CAdditionalActions>(), "WC", 0,
                                 file.Value("<< /S /GoToE /F 6 0 R /Next [5 0 R] >>").get());
    ASSERT_EQ(pAction, Instance<CGoToEAction>());
    auto const* pNext = Lookup(pAction, "Next", 0, file.Value("[5 0 R]").get());
    ASSERT_EQ(pNext, Instance<TActions>());
    // A null key with index 0 asks for an array element. Object 5 has /S /URI, so the general
    // action list answers with the URI action.
    EXPECT_EQ(Lookup(pNext, nullptr, 0, file.Object(5).get()), Instance<CURIAction>());
    // Object 6 has an EF dictionary but no AFRelationship, which is why the answer is the
    // embedded-file spec and neither the plain nor the associated one.
    auto const* pSpec = Lookup(pAction, "F", 0, file.Object(6).get());
    ASSERT_EQ(pSpec, Instance<CEmbeddedFileSpec>());
    auto const* pEF = Lookup(pSpec, "EF", 0, file.Value("<< /F 4 0 R >>").get());
    ASSERT_EQ(pEF, Instance<CEF>());
    auto const* pFile = Lookup(pEF, "F", 0, file.Object(4).get());
    ASSERT_EQ(pFile, Instance<CEmbeddedFile>());
    // The last step shows that the node at the end of the chain is usable in its own right: its
    // Params lead on to the node whose entries the mark test examines.
    EXPECT_EQ(Lookup(pFile, "Params", 0, file.Value("<< /Size 5 >>").get()), Instance<CEmbeddedFileParams>());
}

} // namespace

// ---------------------------------------------------------------------------------------
// Ours against poppler: the embedded files pdfdetach lists are reached as CEmbeddedFile,
// and the URI actions of the walk carry the URLs pdfinfo -url lists.

namespace {

// The helper script is called in two ways: "make" writes the fixture document to a path, and
// "list" prints the objects that hold embedded files and assets.
std::string Script()
{
    return vorlex_test::SourceRoot() + "/rudadu/tests/schema/pdfcontext_annotation_fixtures.py";
}

// True only if both Python modules can be imported and both tools are present. The import is tried
// with /usr/bin/python3, the interpreter that later runs the script, since another Python on the
// path may have other modules. Every call starts a process unless the shell cannot find the
// interpreter.
bool HavePeers()
{
    int nStatus = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fitz, pikepdf' >/dev/null 2>&1", &nStatus);
    // An import that fails gives a non-zero status, and the two tools are then not looked up at
    // all.
    return nStatus == 0 && vorlex_test::HaveTool("pdfdetach") && vorlex_test::HaveTool("pdfinfo");
}

// Splits without the newlines. A final newline adds no empty line, and empty output, for example
// from a tool that failed, gives an empty list.
std::vector<std::string> Lines(std::string const& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The count of "N embedded files" in pdfdetach -list; -1 when it says nothing.
int DetachCount(std::string const& path)
{
    // Error output is discarded, so a file the tool cannot read simply yields no matching line and
    // ends in -1.
    for (auto const& line : Lines(vorlex_test::RunCommand("pdfdetach -list " + vorlex_test::ShellQuote(path) + " 2>/dev/null"))) {
        int n = 0;
        char szWord[16] = {};
        // Both fields must be read and the word must match. "2 embedded files" gives 2, while an
        // entry such as "1: a.txt" also begins with a number but has ":" as its next word. The
        // width of 15 leaves room for the terminating zero in the 16-byte buffer.
        if (std::sscanf(line.c_str(), "%d %15s", &n, szWord) == 2 && std::string(szWord) == "embedded")
            return n;
    }
    return -1;
}

// The URLs pdfinfo -url lists: a header, then "PAGE TYPE URL" for each link with a URI
// action; the URL is the rest of the line (it may hold spaces).
std::set<std::string> PdfinfoUrls(std::string const& path)
{
    // A set, because the same URL may be linked from several places; what is compared is which
    // URLs occur and not how often.
    std::set<std::string> out;
    for (auto const& line : Lines(vorlex_test::RunCommand("pdfinfo -url " + vorlex_test::ShellQuote(path) + " 2>/dev/null"))) {
        std::istringstream fields(line);
        std::string page, type, url;
        // std::ws removes the padding between the columns, which getline would otherwise keep at
        // the front of the URL. From "1 Annotation  a b" it takes "a b". The header line is
        // recognized by its first word, "Page", and lines with fewer than three fields fail to
        // parse and are dropped.
        if (fields >> page >> type && std::getline(fields >> std::ws, url) && page != "Page")
            out.insert(url);
    }
    return out;
}

// The typed walk of a file, with the URI of every value typed as a URI action.
schemawalk::CWalkResult WalkWithUrls(std::string const& path, std::set<std::string>& urls)
{
    schemawalk::CWalkFile file;
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that has a result.
    EXPECT_TRUE(file.Open(path)) << path;
    schemawalk::CWalkOptions options;
    options.m_bVisitPerNode = true; // an untyped first reach does not hide a typed one
    // Called for each step of the walk. It captures the caller's set by reference, which is sound
    // because the walk takes place inside this function.
    options.m_onStep = [&](schemawalk::CStep const& step) {
        // The step counts when its node is a URI action, judged by type and not by looking at /S.
        // A link the schema fails to type therefore ends up absent from our set and shows in the
        // comparison with pdfinfo.
        if (!dynamic_cast<CURIAction const*>(step.m_pNode))
            return;
        PDF::CObjectPtr const pUri = step.m_pValue->GetEntry("URI");
        // An action whose URI is absent or is no string contributes nothing.
        if (pUri->IsString())
            urls.insert(std::string(pUri->GetStringValue().ToStringView()));
    };
    // The walked file goes out of scope on return, so callers work with the result and the
    // collected URLs alone.
    return file.WalkTyped(options);
}

void ExpectSameUrls(std::string const& path, std::set<std::string> const& ours, std::set<std::string> const& theirs)
{
    // set_difference needs sorted input, which std::set provides. With ours {a, b, c} and theirs
    // {b, d} the two lists are {a, c} and {d}.
    std::vector<std::string> onlyOurs, onlyTheirs;
    std::set_difference(ours.begin(), ours.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOurs));
    std::set_difference(theirs.begin(), theirs.end(), ours.begin(), ours.end(), std::back_inserter(onlyTheirs));
    // One expectation covers both directions. The message gives the counts and the first entry of
    // each side, since a long manual can have very many links; the empty() tests keep [0] away
    // from an empty list.
    EXPECT_TRUE(onlyOurs.empty() && onlyTheirs.empty())
        << path << ": " << onlyOurs.size() << " only ours (first: " << (onlyOurs.empty() ? "" : onlyOurs[0]) << "), "
        << onlyTheirs.size() << " only pdfinfo's (first: " << (onlyTheirs.empty() ? "" : onlyTheirs[0]) << ")";
}

// Holds the fixture document that both tests read. Making it takes a Python run, so it is done
// once for the suite.
class ActionPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Returning quietly is enough: each test asks HavePeers again and skips by itself, giving
        // the reason.
        if (!HavePeers())
            return;
        s_dir = vorlex_test::NewScratchFolder("schema-action");
        s_fixture = s_dir + "/annotations.pdf";
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(Script()) + " make " +
                                vorlex_test::ShellQuote(s_fixture) + " 2>/dev/null");
        // The script's status is not looked at; a file with content is the proof. This separates
        // absent tools, where the tests skip, from a script that wrote nothing, where they fail.
        s_bWritten = !vorlex_test::ReadFile(s_fixture).empty();
    }

    // Static because SetUpTestSuite runs before any test object exists, and inline so that the
    // definitions can stand in the class.
    static inline std::string s_dir;
    static inline std::string s_fixture;
    static inline bool s_bWritten = false;
};

TEST_F(ActionPeers, EmbeddedFilesOfPdfdetachAreEmbeddedFileStreams)
{
    if (!HavePeers())
        GTEST_SKIP() << "pdfdetach, pdfinfo, or PyMuPDF and pikepdf under /usr/bin/python3 missing";
    ASSERT_TRUE(s_bWritten) << "the fixture was not written";
    // The streams pikepdf finds below the embedded-files tree and attachments (counted as
    // pdfdetach counts them), and below rich media assets (which pdfdetach does not list).
    std::set<int> embedded, assets;
    // The script prints a word and an object number per line: "embedded 12" puts 12 into the first
    // set and "asset 15" puts 15 into the second. Lines of another shape are ignored.
    for (auto const& line : Lines(vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(Script()) +
                                                         " list " + vorlex_test::ShellQuote(s_fixture) + " 2>/dev/null"))) {
        int n = 0;
        char szWord[16] = {};
        if (std::sscanf(line.c_str(), "%15s %d", szWord, &n) == 2) {
            if (std::string(szWord) == "embedded")
                embedded.insert(n);
            else if (std::string(szWord) == "asset")
                assets.insert(n);
        }
    }
    // The two peers must agree with each other before either is used to judge the walk. The fixed
    // counts below make sure that the fixture has something to find, since empty lists would agree
    // as well.
    EXPECT_EQ(DetachCount(s_fixture), static_cast<int>(embedded.size()));
    EXPECT_EQ(embedded.size(), 2u);
    EXPECT_EQ(assets.size(), 1u);

    std::set<std::string> urls;
    auto const result = WalkWithUrls(s_fixture, urls);
    // The schema reaches the files below rich media assets too, so the walk is held to the union
    // of both sets, although pdfdetach counts only the first.
    std::set<int> expected = embedded;
    expected.insert(assets.begin(), assets.end());
    // Equality of the sets works in both directions: an embedded file the walk does not reach
    // fails, and so does any other object it types as one.
    EXPECT_EQ(result.ObjectsOf<CEmbeddedFile>(), expected);
    for (int n : expected)
        EXPECT_TRUE(result.HasExactly<CEmbeddedFile>(n)) << n;
}

TEST_F(ActionPeers, UriActionsCarryTheUrlsOfPdfinfo)
{
    if (!HavePeers())
        GTEST_SKIP() << "pdfdetach, pdfinfo, or PyMuPDF and pikepdf under /usr/bin/python3 missing";
    ASSERT_TRUE(s_bWritten) << "the fixture was not written";
    std::set<std::string> ours;
    // Only the URLs collected on the way matter here, so the walk's result is not used.
    WalkWithUrls(s_fixture, ours);
    auto const theirs = PdfinfoUrls(s_fixture);
    // Without this count the test would also pass if pdfinfo listed nothing and the walk found
    // nothing.
    EXPECT_EQ(theirs.size(), 2u);
    ExpectSameUrls(s_fixture, ours, theirs);
}

// The texlive base documents, when installed, in four shards (one ctest each): their URI
// links against pdfinfo -url, and no embedded file where pdfdetach lists none.
constexpr int c_nShards = 4;

// The parameter is the number of the shard, from 0 to 3, which allows the long run over all
// manuals to be spread over parallel processes.
class ActionPeersTexlive : public ::testing::TestWithParam<int> {};

TEST_P(ActionPeersTexlive, UrlsAndEmbeddedFilesAgree)
{
    if (!vorlex_test::HaveTool("pdfdetach") || !vorlex_test::HaveTool("pdfinfo"))
        GTEST_SKIP() << "pdfdetach or pdfinfo missing";
    // The requirement is put to the whole list of manuals, before this shard's part is selected in
    // the next statement.
    VORLEX_REQUIRE_FILES(vorlex_test::LatexBaseManuals());
    std::vector<std::string> const paths = vorlex_test::LatexBaseManuals(GetParam(), c_nShards);
    for (auto const& path : paths) {
        std::set<std::string> ours;
        // One walk serves both checks: it fills the URL set and yields the embedded-file objects,
        // so each manual is opened once by us and once by each tool.
        auto const result = WalkWithUrls(path, ours);
        ExpectSameUrls(path, ours, PdfinfoUrls(path));
        // DetachCount gives -1 when pdfdetach says nothing about embedded files; max turns that
        // into 0, so such a document must have no CEmbeddedFile either. A count of 2 stays 2.
        EXPECT_EQ(static_cast<int>(result.ObjectsOf<CEmbeddedFile>().size()), std::max(DetachCount(path), 0)) << path;
    }
}

// Range leaves out its upper end and so yields 0, 1, 2 and 3. The same constant divides the list
// of manuals, so changing it keeps shards and documents in step.
INSTANTIATE_TEST_SUITE_P(Shards, ActionPeersTexlive, ::testing::Range(0, c_nShards));

} // namespace
