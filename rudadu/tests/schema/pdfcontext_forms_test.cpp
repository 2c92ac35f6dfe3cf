// The interactive form and signature nodes: the form dictionary, fields and their
// widgets (terminal, signature, merged with the widget), signature dictionaries with their
// references, build properties and volatile values, permissions and the security store.
#include "schema/pdfcontext_objects_testutil.h"
#include "schema/pdfcontext_peers_testutil.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

using namespace schematest;
using namespace CTX;

namespace {

TEST(SchemaForms, InteractiveForm)
{
    auto const* pForm = Node<CAcroForm>();
    auto const* pXFA = Node<CArrayImpRep<CXFA>>();
    ExpectLookups({
        ByKey("Fields", pForm, "Fields", Array(), Node<CFormFields>()),
        ByKey("CO", pForm, "CO", Array(), Node<CFormFields>()),
        ByKey("Fields without value", pForm, "Fields", CObjectPtr(), Node<CNull>()),
        ByKey("DR", pForm, "DR", Dict(), Node<CResources>()),
        ByKey("XFA stream", pForm, "XFA", Stream(), Node<CXFA>()),
        ByKey("XFA stream data", pForm, "XFA", DirectStream(), Node<CXFA>()),
        ByKey("XFA array", pForm, "XFA", Array(), pXFA),
        ByKey("XFA string", pForm, "XFA", Str("<xdp/>"), nullptr),
        ByKey("XFA without value", pForm, "XFA", CObjectPtr(), nullptr),
        ByKey("SigFlags", pForm, "SigFlags", Int(3), nullptr),
        ByKey("NeedAppearances", pForm, "NeedAppearances", Bool(true), nullptr),
        ByKey("DA", pForm, "DA", Str("/Helv 0 Tf 0 g"), nullptr),
        ByKey("Q", pForm, "Q", Int(1), nullptr),
        ByIndex("XFA packet name", pXFA, 0, Str("template"), Node<CXFA>()),
        ByIndex("XFA packet", pXFA, 1, Stream(), Node<CXFA>()),
        ByIndex("XFA missing packet", pXFA, 2, CObjectPtr(), Node<CNull>()),
    });
}

TEST(SchemaForms, FieldArraysChooseByRule)
{
    auto const* pFields = Node<CFormFields>();
    auto const* pWidgets = Node<CWidgets>();
    ExpectLookups({
        ByIndex("non-terminal field", pFields, 0, Dict({{"T", Str("a")}, {"Kids", Array({Dict({{"T", Str("b")}})})}}),
                Node<CFormField>()),
        ByIndex("signature field", pFields, 1, Dict({{"FT", Name("Sig")}, {"T", Str("s")}}), Node<CSignatureFormField>()),
        ByIndex("merged signature field", pFields, 2,
                Dict({{"Subtype", Name("Widget")}, {"FT", Name("Sig")}, {"T", Str("s")}}), Node<CSigFieldWidgetAnnot>()),
        ByIndex("terminal field with widget kids", pFields, 3,
                Dict({{"T", Str("c")}, {"FT", Name("Tx")}, {"Kids", Array({Dict({{"Subtype", Name("Widget")}})})}}),
                Node<CTerminalFormField>()),
        ByIndex("terminal field without kids", pFields, 4, Dict({{"T", Str("d")}}), Node<CTerminalFormField>()),
        ByIndex("merged field", pFields, 7, Dict({{"Subtype", Name("Widget")}, {"T", Str("x")}}),
                Node<CFormFieldWidgetAnnot>()),
        ByIndex("plain widget", pWidgets, 3, Dict({{"Subtype", Name("Widget")}}), Node<CWidgetAnnot>()),
        ByIndex("widget with a parent", pWidgets, 0, Dict({{"Subtype", Name("Widget")}, {"Parent", Dict({{"T", Str("p")}})}}),
                Node<CFormFieldWidgetAnnot>()),
        ByIndex("widget of a signature field", pWidgets, 1,
                Dict({{"Subtype", Name("Widget")}, {"Parent", Dict({{"FT", Name("Sig")}})}}), Node<CSigFieldWidgetAnnot>()),
    });
}

TEST(SchemaForms, TerminalAndSignatureFields)
{
    auto const* pTerminal = Node<CTerminalFormField>();
    auto const* pSigField = Node<CSignatureFormField>();
    auto const* pWeakField = Node<CWeakRef<CFormField>>();
    ExpectLookups({
        ByKey("terminal Kids", pTerminal, "Kids", Array(), Node<CWidgets>()),
        ByKey("terminal Kids without value", pTerminal, "Kids", CObjectPtr(), Node<CNull>()),
        ByKey("terminal T", pTerminal, "T", Str("name"), Node<CTextString>()),
        ByKey("terminal Ff", pTerminal, "Ff", Int(4096), Node<CFieldFlags>()),
        ByKey("terminal Parent", pTerminal, "Parent", Dict(), pWeakField),
        ByKey("terminal V text", pTerminal, "V", Str("Jane"), Node<CTextString>()),
        ByKey("terminal V name", pTerminal, "V", Name("Yes"), Node<CName>()),
        ByKey("terminal V array", pTerminal, "V", Array(), Node<CArrayImpRep<CTextString>>()),
        ByKey("terminal V number", pTerminal, "V", Int(1), nullptr),
        ByKey("terminal AA", pTerminal, "AA", Dict(), Node<CAdditionalActions>()),
        ByKey("signature V without reference", pSigField, "V", Dict({{"Type", Name("Sig")}}), Node<CDocumentSig>()),
        ByKey("signature V certifying", pSigField, "V",
              Dict({{"Reference", Array({Dict({{"TransformMethod", Name("DocMDP")}})})}}), Node<CDocMDP>()),
        ByKey("signature V usage rights", pSigField, "V",
              Dict({{"Reference", Array({Dict({{"TransformMethod", Name("UR")}})})}}), Node<CUR>()),
        ByKey("signature V, field lock before certification", pSigField, "V",
              Dict({{"Reference", Array({Dict({{"TransformMethod", Name("FieldMDP")}}),
                                         Dict({{"TransformMethod", Name("DocMDP")}})})}}),
              Node<CDocMDP>()),
        ByKey("signature V, UR3 is no usage-rights method", pSigField, "V",
              Dict({{"Reference", Array({Dict({{"TransformMethod", Name("UR3")}})})}}), Node<CDocumentSig>()),
        ByKey("signature V, references not in an array", pSigField, "V",
              Dict({{"Reference", Dict({{"TransformMethod", Name("DocMDP")}})}}), Node<CDocumentSig>()),
        ByKey("signature V without value", pSigField, "V", CObjectPtr(), Node<CNull>()),
        ByKey("signature Kids", pSigField, "Kids", Array(), Node<CFormFields>()),
        ByKey("signature T", pSigField, "T", Str("sig"), Node<CTextString>()),
        ByKey("signature Parent", pSigField, "Parent", CObjectPtr(), pWeakField),
        // A field's parent answers as a field.
        ByKey("parent's Kids", pWeakField, "Kids", Array(), Node<CFormFields>()),
    });
    // Kids of a terminal field are widgets, whatever the index.
    auto const* pKids = Key(pTerminal, "Kids", Array());
    EXPECT_EQ(Index(pKids, 3, Dict({{"Subtype", Name("Widget")}})), Node<CWidgetAnnot>());
}

TEST(SchemaForms, MergedFieldsAskTheFieldFirst)
{
    auto const* pMerged = Node<CFormFieldWidgetAnnot>();
    auto const* pSigMerged = Node<CSigFieldWidgetAnnot>();
    ExpectLookups({
        // The field half answers, CNull included.
        ByKey("Kids without value", pMerged, "Kids", CObjectPtr(), Node<CNull>()),
        ByKey("Kids", pMerged, "Kids", Array(), Node<CWidgets>()),
        ByKey("T", pMerged, "T", Str("name"), Node<CTextString>()),
        ByKey("Ff", pMerged, "Ff", Int(2), Node<CFieldFlags>()),
        ByKey("AA from the field half", pMerged, "AA", Dict(), Node<CAdditionalActions>()),
        ByKey("Parent", pMerged, "Parent", Dict(), Node<CWeakRef<CFormField>>()),
        ByKey("V", pMerged, "V", Str("x"), Node<CTextString>()),
        // Keys only the widget knows.
        ByKey("MK", pMerged, "MK", Dict(), Node<CAppearanceCharacteristics>()),
        ByKey("BS", pMerged, "BS", Dict(), Node<CBorderStyle>()),
        ByKey("Rect", pMerged, "Rect", Array(), Node<CRectangle>()),
        ByKey("P", pMerged, "P", Dict(), Node<CWeakRef<CPage>>()),
        ByKey("A", pMerged, "A", Dict({{"S", Name("URI")}}), Node<CURIAction>()),
        ByKey("neither half", pMerged, "Foo", Int(1), nullptr),
        ByKey("SigFlags", pMerged, "SigFlags", Int(1), nullptr),
        // A signature field merged with its widget.
        ByKey("signature V", pSigMerged, "V", Dict(), Node<CDocumentSig>()),
        ByKey("signature V, rights before certification", pSigMerged, "V",
              Dict({{"Reference", Array({Dict({{"TransformMethod", Name("UR")}}),
                                         Dict({{"TransformMethod", Name("DocMDP")}})})}}),
              Node<CUR>()),
        ByKey("signature Kids", pSigMerged, "Kids", Array(), Node<CFormFields>()),
        ByKey("signature I array", pSigMerged, "I", Array(), Node<CArrayImpRep<CInteger>>()),
        ByKey("signature MK", pSigMerged, "MK", Dict(), Node<CAppearanceCharacteristics>()),
    });
}

TEST(SchemaForms, SignatureKindsAnswerAlike)
{
    for (auto const* pSig : {Node<CDocumentSig>(), Node<CDocMDP>(), Node<CUR>()}) {
        SCOPED_TRACE(NodeText(pSig));
        ExpectLookups({
            ByKey("Reference", pSig, "Reference", Array(), Node<CArrayImpRep<CSigRef>>()),
            ByKey("Contents", pSig, "Contents", Str("00"), Node<CSigContents>()),
            ByKey("Contents without value", pSig, "Contents", CObjectPtr(), Node<CNull>()),
            ByKey("M", pSig, "M", Str("D:20240101"), Node<CSigM>()),
            ByKey("Prop_Build", pSig, "Prop_Build", Dict(), Node<CSigPropBuild>()),
            ByKey("ByteRange", pSig, "ByteRange", Array(), Node<CSigByteRange>()),
            ByKey("Filter", pSig, "Filter", Name("Adobe.PPKLite"), nullptr),
            ByKey("SubFilter", pSig, "SubFilter", Name("adbe.pkcs7.detached"), nullptr),
            ByKey("Cert", pSig, "Cert", Str("x"), nullptr),
            ByKey("Name", pSig, "Name", Str("x"), nullptr),
            ByKey("Location", pSig, "Location", Str("x"), nullptr),
            ByKey("Reason", pSig, "Reason", Str("x"), nullptr),
            ByKey("ContactInfo", pSig, "ContactInfo", Str("x"), nullptr),
            ByKey("Type", pSig, "Type", Name("Sig"), nullptr),
        });
    }
    auto const* pRefs = Node<CArrayImpRep<CSigRef>>();
    auto const* pRange = Node<CSigByteRange>();
    auto const* pRangeValue = Node<CVolatile<eVolatileCreation, CInteger>>();
    ExpectLookups({
        ByIndex("reference", pRefs, 0, Dict(), Node<CSigRef>()),
        ByIndex("reference 3", pRefs, 3, Dict(), Node<CSigRef>()),
        ByIndex("missing reference", pRefs, 1, CObjectPtr(), Node<CNull>()),
        ByKey("Data: a catalog", Node<CSigRef>(), "Data", Dict({{"Type", Name("Catalog")}}), Node<CCatalog>()),
        ByKey("Data: a page", Node<CSigRef>(), "Data", Dict({{"Type", Name("Page")}}), Node<CPage>()),
        ByKey("Data: an annotation", Node<CSigRef>(), "Data",
              Dict({{"Type", Name("Annot")}, {"Subtype", Name("Stamp")}}), Node<CStampAnnot>()),
        ByKey("Data: untyped", Node<CSigRef>(), "Data", Dict({{"Foo", Int(1)}}), nullptr),
        ByKey("Data without value", Node<CSigRef>(), "Data", CObjectPtr(), nullptr),
        ByKey("TransformMethod", Node<CSigRef>(), "TransformMethod", Name("DocMDP"), nullptr),
        ByKey("TransformParams", Node<CSigRef>(), "TransformParams", Dict(), nullptr),
        ByIndex("ByteRange 0", pRange, 0, Int(0), pRangeValue),
        ByIndex("ByteRange 3", pRange, 3, Int(4096), pRangeValue),
        ByIndex("ByteRange 9", pRange, 9, Int(1), pRangeValue),
        ByIndex("ByteRange missing", pRange, 2, CObjectPtr(), Node<CNull>()),
        ByKey("App", Node<CSigPropBuild>(), "App", Dict(), Node<CSigPropBuildApp>()),
        ByKey("build Filter", Node<CSigPropBuild>(), "Filter", Dict(), nullptr),
        ByKey("REx", Node<CSigPropBuildApp>(), "REx", Str("1.0"), Node<CVolatile<eVolatileCreation, CTextString>>()),
        ByKey("app Name", Node<CSigPropBuildApp>(), "Name", Name("Vorlex"), nullptr),
    });
}

TEST(SchemaForms, PermissionsAndSecurityStore)
{
    auto const* pPerms = Node<CPerms>();
    auto const* pDSS = Node<CDSS>();
    ExpectLookups({
        // By key, not by the signature rule.
        ByKey("DocMDP naming usage rights", pPerms, "DocMDP",
              Dict({{"Reference", Array({Dict({{"TransformMethod", Name("UR")}})})}}), Node<CDocMDP>()),
        ByKey("UR", pPerms, "UR", Dict(), Node<CUR>()),
        ByKey("UR3", pPerms, "UR3", Dict(), Node<CUR>()),
        ByKey("DocMDP without value", pPerms, "DocMDP", CObjectPtr(), Node<CNull>()),
        ByKey("other permission", pPerms, "Foo", Dict(), nullptr),
        ByKey("Certs", pDSS, "Certs", Array(), Node<CArrayImpRep<CCert>>()),
        ByKey("CRLs", pDSS, "CRLs", Array(), Node<CArrayImpRep<CCRL>>()),
        ByKey("OCSPs", pDSS, "OCSPs", Array(), Node<CArrayImpRep<COCSP>>()),
        ByKey("store Type", pDSS, "Type", Name("DSS"), nullptr),
        ByKey("store VRI", pDSS, "VRI", Dict(), nullptr),
        ByIndex("certificate", Node<CArrayImpRep<CCert>>(), 0, Stream(), Node<CCert>()),
        ByIndex("CRL 2", Node<CArrayImpRep<CCRL>>(), 2, Stream(), Node<CCRL>()),
        ByIndex("OCSP response", Node<CArrayImpRep<COCSP>>(), 1, Stream(), Node<COCSP>()),
        ByIndex("missing certificate", Node<CArrayImpRep<CCert>>(), 1, CObjectPtr(), Node<CNull>()),
    });
    // A certificate is looked up as a stream.
    for (char const* szKey : {"Filter", "Length", "DecodeParms", "Foo"}) {
        SCOPED_TRACE(szKey);
        EXPECT_EQ(Key(Node<CCert>(), szKey, Name("FlateDecode")), Key(Node<CStream>(), szKey, Name("FlateDecode")));
    }
}

TEST(SchemaForms, VolatileAndWeakMarks)
{
    auto const* pRangeValue = Index(Node<CSigByteRange>(), 1, Int(5));
    auto const* pREx = Key(Node<CSigPropBuildApp>(), "REx", Str("1.0"));
    auto const* pRefs = Key(Node<CDocumentSig>(), "Reference", Array());
    ExpectMarks({
        {"Contents 2", Node<CSigContents>(), 2, true},
        {"Contents 3", Node<CSigContents>(), 3, true},
        {"Contents 1", Node<CSigContents>(), 1, false},
        {"Contents 4", Node<CSigContents>(), 4, false},
        {"Contents weak", Node<CSigContents>(), 0, false},
        {"M 2", Node<CSigM>(), 2, true},
        {"M 3", Node<CSigM>(), 3, true},
        {"M 1", Node<CSigM>(), 1, false},
        {"M 4", Node<CSigM>(), 4, false},
        {"ByteRange element 2", pRangeValue, 2, true},
        {"ByteRange element 1", pRangeValue, 1, false},
        {"ByteRange element 4", pRangeValue, 4, false},
        {"ByteRange itself", Node<CSigByteRange>(), 2, false},
        {"REx 2", pREx, 2, true},
        {"REx 1", pREx, 1, false},
        {"Reference array", pRefs, 7, false},
        {"field parent weak", Node<CWeakRef<CFormField>>(), 0, true},
    });
    for (auto const* pNode : {Node<CDocumentSig>(), Node<CDocMDP>(), Node<CUR>(), Node<CPerms>(), Node<CDSS>(),
                              Node<CAcroForm>(), Node<CFormFields>(), Node<CSigRef>(), Node<CTerminalFormField>(),
                              Node<CFormFieldWidgetAnnot>(), Node<CSigFieldWidgetAnnot>()}) {
        SCOPED_TRACE(NodeText(pNode));
        ExpectMarks({{"weak", pNode, 0, false}, {"1", pNode, 1, false}, {"2", pNode, 2, false},
                     {"4", pNode, 4, false}, {"7", pNode, 7, false}});
    }
    // The ByteRange values and REx are typed as what they are.
    EXPECT_NE(dynamic_cast<CInteger const*>(pRangeValue), nullptr);
    EXPECT_NE(dynamic_cast<CTextString const*>(pREx), nullptr);
    EXPECT_NE(dynamic_cast<CString const*>(Node<CSigContents>()), nullptr);
    EXPECT_NE(dynamic_cast<CDate const*>(Node<CSigM>()), nullptr);
}

// The walkers recognise these nodes by type: the bases are part of the interface.
TEST(SchemaForms, NodeTypesAndBases)
{
    struct CBaseCase {
        char const* m_szWhat;
        bool m_bDerived;
    };
    auto const* pMerged = Node<CFormFieldWidgetAnnot>();
    auto const* pSigMerged = Node<CSigFieldWidgetAnnot>();
    for (auto const& c : std::initializer_list<CBaseCase>{
             {"merged field is a field", dynamic_cast<CFormField const*>(pMerged) != nullptr},
             {"merged field is terminal", dynamic_cast<CTerminalFormField const*>(pMerged) != nullptr},
             {"merged field is a widget", dynamic_cast<CWidgetAnnot const*>(pMerged) != nullptr},
             {"merged field is an annotation", dynamic_cast<CAnnot const*>(pMerged) != nullptr},
             {"merged signature is a signature field", dynamic_cast<CSignatureFormField const*>(pSigMerged) != nullptr},
             {"merged signature is a field", dynamic_cast<CFormField const*>(pSigMerged) != nullptr},
             {"merged signature is a widget", dynamic_cast<CWidgetAnnot const*>(pSigMerged) != nullptr},
             {"merged signature is not terminal", dynamic_cast<CTerminalFormField const*>(pSigMerged) == nullptr},
             {"signature field is a field", dynamic_cast<CFormField const*>(Node<CSignatureFormField>()) != nullptr},
             {"terminal field is a field", dynamic_cast<CFormField const*>(Node<CTerminalFormField>()) != nullptr},
             {"terminal field is no widget", dynamic_cast<CWidgetAnnot const*>(Node<CTerminalFormField>()) == nullptr},
             {"document signature", dynamic_cast<CSig const*>(Node<CDocumentSig>()) != nullptr},
             {"certification", dynamic_cast<CSig const*>(Node<CDocMDP>()) != nullptr},
             {"usage rights", dynamic_cast<CSig const*>(Node<CUR>()) != nullptr},
             {"certification is no document signature", dynamic_cast<CDocumentSig const*>(Node<CDocMDP>()) == nullptr},
             {"XFA stream", dynamic_cast<CStream const*>(Node<CXFA>()) != nullptr},
             {"certificate stream", dynamic_cast<CStream const*>(Node<CCert>()) != nullptr},
             {"CRL stream", dynamic_cast<CStream const*>(Node<CCRL>()) != nullptr},
             {"OCSP stream", dynamic_cast<CStream const*>(Node<COCSP>()) != nullptr},
             {"field flags", dynamic_cast<CInteger const*>(Node<CFieldFlags>()) != nullptr},
             {"field array", dynamic_cast<CArray const*>(Node<CFormFields>()) != nullptr},
             {"widget array", dynamic_cast<CArray const*>(Node<CWidgets>()) != nullptr},
             {"widgets are not fields", dynamic_cast<CFormFields const*>(Node<CWidgets>()) == nullptr},
             {"security store is no signature", dynamic_cast<CSig const*>(Node<CDSS>()) == nullptr},
         }) {
        EXPECT_TRUE(c.m_bDerived) << c.m_szWhat;
    }
    // Every node of the family is its own instance, and the signature base has none.
    std::set<IContext const*> nodes;
    for (auto const* pNode :
         {Node<CXFA>(), Node<CFormFields>(), Node<CAcroForm>(), Node<CFormField>(), Node<CFieldFlags>(),
          Node<CTerminalFormField>(), Node<CWidgets>(), pMerged, Node<CSignatureFormField>(), pSigMerged,
          Node<CDocumentSig>(), Node<CDocMDP>(), Node<CUR>(), Node<CSigRef>(), Node<CSigContents>(), Node<CSigM>(),
          Node<CSigByteRange>(), Node<CSigPropBuild>(), Node<CSigPropBuildApp>(), Node<CPerms>(), Node<CDSS>(),
          Node<CCert>(), Node<CCRL>(), Node<COCSP>()}) {
        EXPECT_TRUE(nodes.insert(pNode).second) << NodeText(pNode);
        EXPECT_STRNE(GetNodeName(pNode), "") << "not registered";
    }
    for (auto const& entry : GetNodeTypes())
        EXPECT_STRNE(entry.m_szName, "CSig");
}

// Peers over files: qpdf's listing of the form's fields and widgets, pdfsig's of the
// signature fields, against what the typed walk reaches.
class SchemaFormsPeers : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        m_dir = PeerFixtures(&why);
        if (m_dir.empty())
            GTEST_SKIP() << why;
    }

    std::string m_dir;
};

TEST_F(SchemaFormsPeers, QpdfFieldsAndWidgetsAreTyped)
{
    if (!vorlex_test::HaveTool("qpdf"))
        GTEST_SKIP() << "qpdf is not installed";
    for (char const* szFile : {"reportlab.pdf", "fitz.pdf", "tree.pdf", "signed.pdf"}) {
        SCOPED_TRACE(szFile);
        std::string const path = m_dir + "/" + szFile;
        schemawalk::CWalkFile file;
        ASSERT_TRUE(file.Open(path));
        auto const walk = file.WalkTyped();
        EXPECT_FALSE(walk.m_bDepthCut);
        TPeerItems const items = PeerList("acroform", path);
        ASSERT_FALSE(items.empty());
        std::set<int> listed;
        for (auto const& [kind, text] : items) {
            int const nObj = std::stoi(text);
            listed.insert(nObj);
            SCOPED_TRACE(kind + " " + text);
            if (kind == "annot") {
                EXPECT_TRUE(walk.Has<CWidgetAnnot>(nObj));
            } else {
                // A field, or a field merged with its widget (qpdf lists a widget kid as
                // its field's terminal object).
                EXPECT_TRUE(walk.Has<CFormField>(nObj) || walk.Has<CWidgetAnnot>(nObj));
                if (kind == "parent") {
                    EXPECT_TRUE(walk.Has<CFormField>(nObj));
                }
            }
            // A dictionary that is field and widget at once is typed as the merged node.
            if (kind == "annot" && !EntryText(file, nObj, "T").empty()) {
                EXPECT_TRUE(walk.Has<CFormFieldWidgetAnnot>(nObj) || walk.Has<CSigFieldWidgetAnnot>(nObj));
            }
        }
        // No other object is typed as a field or a widget: every one is listed or is an
        // ancestor of a listed field.
        std::set<int> known = listed;
        for (int nObj : listed)
            for (int nUp = nObj, nGuard = 0; nUp > 0 && nGuard < 64; ++nGuard) {
                nUp = file.File().GetObject(nUp, 0)->GetEntry("Parent")->GetObjNumber();
                if (nUp > 0)
                    known.insert(nUp);
            }
        for (int nObj : walk.ObjectsOf<CFormField>())
            EXPECT_TRUE(known.count(nObj)) << "field " << nObj << " that qpdf does not list";
        for (int nObj : walk.ObjectsOf<CWidgetAnnot>())
            EXPECT_TRUE(known.count(nObj)) << "widget " << nObj << " that qpdf does not list";
    }
}

TEST_F(SchemaFormsPeers, PdfsigSignatureFieldsReachSignatures)
{
    if (!vorlex_test::HaveTool("pdfsig"))
        GTEST_SKIP() << "pdfsig is not installed";
    std::string const path = m_dir + "/signed.pdf";
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.Open(path));
    auto const walk = file.WalkTyped();
    // Our signature fields by name, with the node their value was reached with.
    std::map<std::string, int> ours;
    for (int nObj : walk.ObjectsOf<CSignatureFormField>())
        if (!EntryText(file, nObj, "T").empty()) // not the widget kid of a field
            ours[EntryText(file, nObj, "T")] = nObj;
    std::map<std::string, bool> theirs;
    for (auto const& [kind, text] : PeerList("pdfsig", path)) {
        auto const space = text.rfind(' ');
        theirs[text.substr(0, space)] = text.substr(space + 1) == "signed";
    }
    ASSERT_EQ(theirs.size(), 3u);
    EXPECT_EQ(ours.size(), theirs.size());
    for (auto const& [name, bSigned] : theirs) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(ours.count(name));
        int const nValue = file.File().GetObject(ours[name], 0)->GetEntry("V")->GetObjNumber();
        if (bSigned) {
            EXPECT_TRUE(walk.Has<CSig>(nValue));
        }
        // A field whose value is a signature dictionary reaches it as one.
        if (nValue > 0) {
            EXPECT_TRUE(walk.Has<CSig>(nValue));
        }
    }
    // The kinds of the fixture's signatures, by their own fields and by the permissions.
    int const nCertify = file.File().GetObject(ours["certify"], 0)->GetEntry("V")->GetObjNumber();
    int const nRights = file.File().GetObject(ours["rights"], 0)->GetEntry("V")->GetObjNumber();
    EXPECT_TRUE(walk.HasExactly<CDocMDP>(nCertify));
    EXPECT_TRUE(walk.HasExactly<CUR>(nRights));
    EXPECT_TRUE(walk.Has<CSigFieldWidgetAnnot>(ours["certify"]));
    EXPECT_TRUE(walk.HasExactly<CSignatureFormField>(ours["rights"]));
    EXPECT_EQ(walk.ObjectsOf<CSig>(), (std::set<int>{nCertify, nRights}));
    // The widget kid of the rights field inherits its field type.
    int const nRightsWidget = file.File().GetObject(ours["rights"], 0)->GetEntry("Kids")->GetAt(0)->GetObjNumber();
    EXPECT_TRUE(walk.HasExactly<CSigFieldWidgetAnnot>(nRightsWidget));
}

TEST_F(SchemaFormsPeers, SignatureValuesSecurityStoreAndXFA)
{
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.Open(m_dir + "/signed.pdf"));
    std::map<std::string, std::set<std::string>> seen; // where: the distinct nodes met there
    schemawalk::CWalkOptions options;
    // A signature field first met as the weak parent of its widget is a plain field whose V
    // has no node; entering each object once per node also walks it as a signature field.
    options.m_bVisitPerNode = true;
    options.m_onStep = [&seen](schemawalk::CStep const& step) {
        std::string const parent = schemawalk::NodeName(step.m_pParent);
        std::string const where = step.m_szKey ? parent + "/" + step.m_szKey : parent + "[]";
        seen[where].insert(schemawalk::NodeName(step.m_pNode));
    };
    auto const walk = file.WalkTyped(options);
    struct CSeenCase {
        char const* m_szWhere;
        char const* m_szNode;
    };
    for (auto const& c : std::initializer_list<CSeenCase>{
             {"CCatalog/Perms", "CPerms"},
             {"CPerms/DocMDP", "CDocMDP"},
             {"CPerms/UR3", "CUR"},
             {"CCatalog/DSS", "CDSS"},
             {"CDSS/VRI", "-"},
             {"CDocMDP/Contents", "CSigContents"},
             {"CDocMDP/M", "CSigM"},
             {"CDocMDP/ByteRange", "CSigByteRange"},
             {"CSigByteRange[]", "CTX::CVolatile<(CTX::TVolatile)2, CTX::CInteger>"},
             {"CDocMDP/Prop_Build", "CSigPropBuild"},
             {"CSigPropBuild/App", "CSigPropBuildApp"},
             {"CSigPropBuildApp/REx", "CTX::CVolatile<(CTX::TVolatile)2, CTX::CTextString>"},
             {"CSigRef/Data", "CCatalog"},
             {"CSigRef/TransformParams", "-"},
             {"CUR/Reference", "CTX::CArrayImpRep<CTX::CSigRef>"},
             {"CAcroForm/XFA", "CTX::CArrayImpRep<CTX::CXFA>"},
             {"CAcroForm/SigFlags", "-"},
             {"CAcroForm/Fields", "CFormFields"},
         }) {
        SCOPED_TRACE(c.m_szWhere);
        ASSERT_TRUE(seen.count(c.m_szWhere)) << [&seen] {
            std::string all;
            for (auto const& entry : seen)
                all += entry.first + " ";
            return all;
        }();
        EXPECT_EQ(seen[c.m_szWhere], (std::set<std::string>{c.m_szNode}));
    }
    EXPECT_EQ(seen["CTX::CArrayImpRep<CTX::CXFA>[]"], (std::set<std::string>{"CXFA"}));
    EXPECT_EQ(walk.ObjectsExactly<CCert>().size(), 2u);
    EXPECT_EQ(walk.ObjectsExactly<CCRL>().size(), 1u);
    EXPECT_EQ(walk.ObjectsExactly<COCSP>().size(), 1u);
    EXPECT_EQ(walk.ObjectsOf<CDSS>().size(), 1u);
}

} // namespace

namespace {

// The fuzz seeds of forms, signatures and structure (loops, wrong kinds, deep nesting):
// the typed walk ends, also when it enters an object once per node.
TEST(SchemaFormsSeeds, HostileGraphsEnd)
{
    std::string const dir = vorlex_test::SourceRoot() + "/fuzz/rudadu/corpus/schema_walk/";
    for (char const* szSeed : {"forms-field-tree.pdf", "forms-security-store.pdf", "forms-structure.pdf",
                               "forms-wrong-kinds.pdf", "forms-loops.pdf", "forms-deep-structure.pdf"}) {
        SCOPED_TRACE(szSeed);
        schemawalk::CWalkFile file;
        ASSERT_TRUE(file.Open(dir + szSeed));
        schemawalk::CWalkOptions options;
        options.m_bVisitPerNode = true;
        options.m_nMaxDepth = 2000;
        auto const walk = file.WalkTyped(options);
        EXPECT_FALSE(walk.m_bStepsCut);
        EXPECT_GT(walk.m_nTyped, 0);
    }
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.Open(dir + "forms-loops.pdf"));
    auto const walk = file.WalkTyped();
    EXPECT_TRUE(walk.Has<CFormField>(5));
    EXPECT_TRUE(walk.Has<CStructElem>(10));
    EXPECT_TRUE(walk.Has<CWeakRef<CStructElem>>(10));
    // A signature field's V is typed by the signature rule, whatever dictionary it is: a
    // field that is its own value is also met as a document signature.
    EXPECT_TRUE(walk.Has<CSignatureFormField>(14));
    EXPECT_TRUE(walk.HasExactly<CDocumentSig>(14));
}

} // namespace
