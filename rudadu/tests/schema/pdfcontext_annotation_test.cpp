// The annotation rows of the schema: every subtype's own keys before the markup keys and
// the common annotation keys, the pop-up's weak parent, rich text as a string or a stream,
// the volatile creation date, borders only where a subtype has them, links, widgets,
// screens, movies and rich media, appearance streams before appearance-state dictionaries.
#include "vorlex_test_texlive.h"
#include <rudadu/schema/pdfcontext.h>

#include <gtest/gtest.h>

#include "schema/pdfcontext_cases_testutil.h"
#include "schema/pdfcontext_walk_testutil.h"
#include "vorlex_test_tools.h"

#include <cctype>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace schemacases;
using namespace CTX;

namespace {

// Streams and indirect dictionaries the cases refer to as "@n".
CMemoryFile& Fixture()
{
    // The objects are numbered by their place in the list, starting at 1, and the cases use those
    // numbers in two forms: "@7" as a whole value and "8 0 R" inside one. An object added in the
    // middle would silently shift later references, so new ones belong at the end. As a
    // function-local static, the file is built on the first call and then shared by all the tests
    // in the program that ask for it.
    static CMemoryFile s_file(MakePdf({
        "<< /Type /Catalog /Pages 2 0 R >>",                                                          // 1
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",                                                  // 2
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>",                                    // 3
        Stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] >>", "0 0 m 10 10 l S"),           // 4
        Stream("<< /Type /XObject /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> >>"), // 5
        Stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 >>",
               "0"),                                                                   // 6
        Stream("<< >>", "<body><p>rich</p></body>"),                                   // 7
        Stream("<< /Type /EmbeddedFile >>", "hello"),                                  // 8
        "<< /On 4 0 R /Off 4 0 R >>",                                                  // 9
        "<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>",                           // 10
        Stream("<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ImageMask true >>", "0"), // 11
    }));
    return s_file;
}

using TWeakMarkup = CWeakRef<CMarkupAnnot>;
using TIntegers = CArrayImpRep<CInteger>;
using TAssets = CNameTree<CEmbeddedFileSpec>;

SCase const c_aCases[] = {
    // Markup keys, on every markup subtype.
    Key("Popup of a text note", Node<CTextAnnot>, "Popup", "<< /Subtype /Popup >>", Node<CPopupAnnot>),
    Key("Popup missing", Node<CTextAnnot>, "Popup", "", Node<CNull>),
    Key("Popup in lower case", Node<CTextAnnot>, "popup", "<< /Subtype /Popup >>", None),
    Key("Popup of a polygon", Node<CPolygonAnnot>, "Popup", "<< >>", Node<CPopupAnnot>),
    Key("RC string", Node<CStampAnnot>, "RC", "(<body/>)", Node<CRichTextString>),
    Key("RC stream", Node<CStampAnnot>, "RC", "@7", Node<CRichTextStream>),
    Key("RC dictionary", Node<CStampAnnot>, "RC", "<< >>", None),
    Key("RC number", Node<CStampAnnot>, "RC", "12", None),
    Key("RC missing", Node<CStampAnnot>, "RC", "", None),
    Key("RC of a free text", Node<CFreeTextAnnot>, "RC", "(<body/>)", Node<CRichTextString>),
    Key("CreationDate", Node<CTextAnnot>, "CreationDate", "(D:20240101)", Node<CVolatile<eVolatileMarkup, CDate>>),
    Key("CreationDate missing", Node<CTextAnnot>, "CreationDate", "", Node<CNull>),
    Key("CreationDate of an ink", Node<CInkAnnot>, "CreationDate", "(D:2024)", Node<CVolatile<eVolatileMarkup, CDate>>),
    Key("IRT by its subtype", Node<CTextAnnot>, "IRT", "<< /Subtype /Square >>", Node<CSquareAnnot>),
    Key("IRT indirect", Node<CHighlightAnnot>, "IRT", "@10", Node<CTextAnnot>),
    Key("IRT of an unknown subtype", Node<CTextAnnot>, "IRT", "<< /Subtype /Redact >>", Node<CUnknownAnnot>),
    Key("IRT missing", Node<CTextAnnot>, "IRT", "", Node<CNull>),
    Key("markup keys not on a link", Node<CLinkAnnot>, "Popup", "<< >>", None),
    Key("markup keys not on a pop-up", Node<CPopupAnnot>, "IRT", "<< /Subtype /Text >>", None),
    Key("markup keys not on a widget", Node<CWidgetAnnot>, "RC", "(x)", None),

    // The pop-up's parent: the weak markup node, which answers as the markup base.
    Key("Parent of a pop-up", Node<CPopupAnnot>, "Parent", "<< /Subtype /Text >>", Node<TWeakMarkup>),
    Key("Parent of a pop-up, any kind", Node<CPopupAnnot>, "Parent", "/Name", Node<TWeakMarkup>),
    Key("Parent of a pop-up missing", Node<CPopupAnnot>, "Parent", "", Node<CNull>),
    Key("Popup on the weak parent", Node<TWeakMarkup>, "Popup", "<< >>", Node<CPopupAnnot>),
    Key("RC on the weak parent", Node<TWeakMarkup>, "RC", "(x)", Node<CRichTextString>),
    Key("IRT on the weak parent", Node<TWeakMarkup>, "IRT", "<< /Subtype /Ink >>", Node<CInkAnnot>),
    Key("BS not on the weak parent", Node<TWeakMarkup>, "BS", "<< >>", None),

    // Borders: BE only on squares, circles, polygons and free text.
    Key("BE of a square", Node<CSquareAnnot>, "BE", "<< /S /C >>", Node<CBorderEffect>),
    Key("BE of a circle", Node<CCircleAnnot>, "BE", "<< >>", Node<CBorderEffect>),
    Key("BE of a polygon", Node<CPolygonAnnot>, "BE", "<< >>", Node<CBorderEffect>),
    Key("BE of a free text", Node<CFreeTextAnnot>, "BE", "<< >>", Node<CBorderEffect>),
    Key("BE of a line", Node<CLineAnnot>, "BE", "<< >>", None),
    Key("BE of a polyline", Node<CPolyLineAnnot>, "BE", "<< >>", None),
    Key("BE of an ink", Node<CInkAnnot>, "BE", "<< >>", None),
    Key("BE missing on a square", Node<CSquareAnnot>, "BE", "", Node<CNull>),
    Key("BS of a free text", Node<CFreeTextAnnot>, "BS", "<< /W 2 >>", Node<CBorderStyle>),
    Key("BS of a line", Node<CLineAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of a square", Node<CSquareAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of a circle", Node<CCircleAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of a polygon", Node<CPolygonAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of a polyline", Node<CPolyLineAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of an ink", Node<CInkAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of a widget", Node<CWidgetAnnot>, "BS", "<< >>", Node<CBorderStyle>),
    Key("BS of a text note", Node<CTextAnnot>, "BS", "<< >>", None),
    Key("BS of a link", Node<CLinkAnnot>, "BS", "<< >>", None),
    Key("W of a border style", Node<CBorderStyle>, "W", "2", None),

    // Sounds and attachments.
    Key("Sound of a sound", Node<CSoundAnnot>, "Sound", "@7", Node<CSound>),
    Key("Sound missing", Node<CSoundAnnot>, "Sound", "", Node<CNull>),
    Key("Sound of a text note", Node<CTextAnnot>, "Sound", "@7", None),
    Key("FS string", Node<CFileAttachmentAnnot>, "FS", "(a.txt)", Node<CFileSpecString>),
    Key("FS dictionary", Node<CFileAttachmentAnnot>, "FS", "<< /Type /Filespec /F (a.txt) >>", Node<CFileSpecDict>),
    Key("FS with embedded file", Node<CFileAttachmentAnnot>, "FS", "<< /F (a) /EF << /F 8 0 R >> >>",
        Node<CEmbeddedFileSpec>),
    Key("FS associated", Node<CFileAttachmentAnnot>, "FS", "<< /F (a) /EF << >> /AFRelationship /Data >>",
        Node<CAssociatedFileSpec>),
    Key("FS name", Node<CFileAttachmentAnnot>, "FS", "/a.txt", None),
    Key("FS missing", Node<CFileAttachmentAnnot>, "FS", "", None),

    // Links: A by the action rule, PA always a URI action, Dest in one of three forms.
    Key("A of a link", Node<CLinkAnnot>, "A", "<< /S /URI /URI (http://x) >>", Node<CURIAction>),
    Key("A of a link, GoTo", Node<CLinkAnnot>, "A", "<< /S /GoTo /D [3 0 R /Fit] >>", Node<CAction>),
    Key("A of a link, hide", Node<CLinkAnnot>, "A", "<< /S /Hide /T (f) >>", Node<CHideAction>),
    Key("PA whatever its S", Node<CLinkAnnot>, "PA", "<< /S /GoTo >>", Node<CURIAction>),
    Key("PA missing", Node<CLinkAnnot>, "PA", "", Node<CNull>),
    Key("PA of a widget", Node<CWidgetAnnot>, "PA", "<< /S /URI >>", None),
    Key("Dest name", Node<CLinkAnnot>, "Dest", "/chap1", Node<CNamedDestinationName>),
    Key("Dest string", Node<CLinkAnnot>, "Dest", "(chap1)", Node<CNamedDestinationString>),
    Key("Dest array", Node<CLinkAnnot>, "Dest", "[3 0 R /XYZ 0 0 0]", Node<CDestinationArray>),
    Key("Dest dictionary", Node<CLinkAnnot>, "Dest", "<< /D [1] >>", None),
    Key("Dest missing", Node<CLinkAnnot>, "Dest", "", None),
    Key("Dest of a widget", Node<CWidgetAnnot>, "Dest", "(x)", Node<CNamedDestinationString>),

    // Widgets: the icons in MK and in the widget itself.
    Key("MK of a widget", Node<CWidgetAnnot>, "MK", "<< /CA (x) >>", Node<CAppearanceCharacteristics>),
    Key("A of a widget", Node<CWidgetAnnot>, "A", "<< /S /JavaScript /JS (x) >>", Node<CJavaScriptAction>),
    Key("AA of a widget", Node<CWidgetAnnot>, "AA", "<< /E << /S /URI >> >>", Node<CAdditionalActions>),
    Key("I of a widget, a form", Node<CWidgetAnnot>, "I", "@4", Node<CForm>),
    Key("I of a widget, a group form", Node<CWidgetAnnot>, "I", "@5", Node<CTransparencyGroup>),
    Key("I of a widget, an array", Node<CWidgetAnnot>, "I", "[0 2]", Node<TIntegers>),
    Key("I of a widget, a dictionary", Node<CWidgetAnnot>, "I", "<< >>", None),
    Key("I of a widget missing", Node<CWidgetAnnot>, "I", "", None),
    Key("RI of a widget", Node<CWidgetAnnot>, "RI", "@4", Node<CForm>),
    Key("IX of a widget", Node<CWidgetAnnot>, "IX", "@5", Node<CTransparencyGroup>),
    At("element 3 of the integers", Node<TIntegers>, 3, "7", Node<CInteger>),
    At("element 0 of the integers missing", Node<TIntegers>, 0, "", Node<CNull>),
    Key("I of the characteristics", Node<CAppearanceCharacteristics>, "I", "@4", Node<CForm>),
    Key("RI of the characteristics", Node<CAppearanceCharacteristics>, "RI", "@5", Node<CTransparencyGroup>),
    Key("IX of the characteristics", Node<CAppearanceCharacteristics>, "IX", "@4", Node<CForm>),
    Key("CA of the characteristics", Node<CAppearanceCharacteristics>, "CA", "(x)", None),
    Key("BG of the characteristics", Node<CAppearanceCharacteristics>, "BG", "[1 0 0]", None),

    // Screens, movies, rich media, watermarks.
    Key("MK of a screen", Node<CScreenAnnot>, "MK", "<< >>", Node<CAppearanceCharacteristics>),
    Key("A of a screen", Node<CScreenAnnot>, "A", "<< /S /Rendition >>", Node<CAction>),
    Key("AA of a screen", Node<CScreenAnnot>, "AA", "<< >>", Node<CAdditionalActions>),
    Key("Dest of a screen", Node<CScreenAnnot>, "Dest", "/x", None),
    Key("Movie of a movie", Node<CMovieAnnot>, "Movie", "<< /F (m.mov) >>", Node<CMovie>),
    Key("A of a movie, an action", Node<CMovieAnnot>, "A", "<< /S /URI >>", Node<CMovieActivation>),
    Key("A of a movie, a boolean", Node<CMovieAnnot>, "A", "true", Node<CMovieActivation>),
    Key("A of a movie missing", Node<CMovieAnnot>, "A", "", Node<CNull>),
    Key("F of a movie, a string", Node<CMovie>, "F", "(m.mov)", Node<CFileSpecString>),
    Key("F of a movie, a dictionary", Node<CMovie>, "F", "<< /F (m.mov) >>", Node<CFileSpecDict>),
    Key("F of a movie, a number", Node<CMovie>, "F", "3", None),
    Key("Poster true", Node<CMovie>, "Poster", "true", Node<CBoolean>),
    Key("Poster an image", Node<CMovie>, "Poster", "@6", Node<CImage>),
    Key("Poster a mask", Node<CMovie>, "Poster", "@11", Node<CMaskImage>),
    Key("Poster an array", Node<CMovie>, "Poster", "[1]", None),
    Key("RichMediaContent", Node<CRichMediaAnnot>, "RichMediaContent", "<< >>", Node<CRichMediaContent>),
    Key("Assets", Node<CRichMediaContent>, "Assets", "<< /Names [] >>", Node<TAssets>),
    Key("Assets missing", Node<CRichMediaContent>, "Assets", "", Node<CNull>),
    Key("Names of the assets", Node<TAssets>, "Names", "[]", Node<CArrayImpRep<CString, CEmbeddedFileSpec>>),
    Key("Kids of the assets", Node<TAssets>, "Kids", "[]", Node<CArrayImpRep<TAssets>>),
    At("asset name", Node<CArrayImpRep<CString, CEmbeddedFileSpec>>, 0, "(a.swf)", Node<CString>),
    At("asset value", Node<CArrayImpRep<CString, CEmbeddedFileSpec>>, 1, "<< /EF << /F 8 0 R >> >>",
       Node<CEmbeddedFileSpec>),
    At("associated asset value", Node<CArrayImpRep<CString, CEmbeddedFileSpec>>, 3,
       "<< /EF << >> /AFRelationship /Supplement >>", Node<CAssociatedFileSpec>),
    Key("FixedPrint", Node<CWatermarkAnnot>, "FixedPrint", "<< /Type /FixedPrint >>", Node<CFixedPrint>),
    Key("Matrix of fixed print", Node<CFixedPrint>, "Matrix", "[1 0 0 1 0 0]", None),
    Key("FixedPrint of a text note", Node<CTextAnnot>, "FixedPrint", "<< >>", None),
    Key("nothing of its own on a 3D", Node<C3DAnnot>, "3DD", "<< >>", None),
    Key("nothing of its own on a printer mark", Node<CPrinterMarkAnnot>, "MN", "/ColorBar", None),

    // Appearances: a stream before a dictionary of states.
    Key("N a stream", Node<CAppearance>, "N", "@4", Node<CAppearanceStream>),
    Key("N a group stream stays an appearance stream", Node<CAppearance>, "N", "@5", Node<CAppearanceStream>),
    Key("N a dictionary", Node<CAppearance>, "N", "<< /On 4 0 R >>", Node<CAppearanceSubdictionary>),
    Key("N an indirect dictionary", Node<CAppearance>, "N", "@9", Node<CAppearanceSubdictionary>),
    Key("N a name", Node<CAppearance>, "N", "/On", None),
    Key("N missing", Node<CAppearance>, "N", "", None),
    Key("R a stream", Node<CAppearance>, "R", "@4", Node<CAppearanceStream>),
    Key("D a dictionary", Node<CAppearance>, "D", "<< >>", Node<CAppearanceSubdictionary>),
    Key("X of an appearance", Node<CAppearance>, "X", "@4", None),
    Key("Off of a state dictionary", Node<CAppearanceSubdictionary>, "Off", "@4", Node<CAppearanceStream>),
    Key("any state of a state dictionary", Node<CAppearanceSubdictionary>, "Yes#20Please", "@4", Node<CAppearanceStream>),
    Key("a state missing", Node<CAppearanceSubdictionary>, "On", "", Node<CNull>),
    // The names dictionary's appearance tree types its values as written, not by a rule.
    Key("AP of the names", Node<CNames>, "AP", "<< /Names [] >>", Node<CNameTree<CAppearanceStream>>),
    At("a named appearance", Node<CArrayImpRep<CString, CAppearanceStream>>, 1, "@5", Node<CAppearanceStream>),
    At("a named appearance's name", Node<CArrayImpRep<CString, CAppearanceStream>>, 0, "(stamp)", Node<CString>),

    // The page's annotations: every element by the annotation rule, whatever its index.
    At("element 0 of the annotations", Node<CAnnotArray>, 0, "<< /Subtype /Link >>", Node<CLinkAnnot>),
    At("element 9 of the annotations", Node<CAnnotArray>, 9, "<< /Subtype /FreeText >>", Node<CFreeTextAnnot>),
    At("an indirect annotation", Node<CAnnotArray>, 2, "@10", Node<CTextAnnot>),
    At("a widget", Node<CAnnotArray>, 1, "<< /Subtype /Widget >>", Node<CWidgetAnnot>),
    At("a widget of the old name", Node<CAnnotArray>, 1, "<< /Subtype /Midget >>", Node<CWidgetAnnot>),
    At("a widget with a field name", Node<CAnnotArray>, 1, "<< /Subtype /Widget /T (f) /FT /Tx >>",
       Node<CFormFieldWidgetAnnot>),
    At("a signature widget", Node<CAnnotArray>, 1, "<< /Subtype /Widget /T (s) /FT /Sig >>",
       Node<CSigFieldWidgetAnnot>),
    At("no subtype", Node<CAnnotArray>, 4, "<< /Type /Annot >>", Node<CUnknownAnnot>),
    At("a missing element", Node<CAnnotArray>, 4, "", Node<CNull>),

    // The common annotation keys come last on every annotation node.
    Key("Rect of a widget", Node<CWidgetAnnot>, "Rect", "[0 0 1 1]", Node<CRectangle>),
    Key("Rect of a text note", Node<CTextAnnot>, "Rect", "[0 0 1 1]", Node<CRectangle>),
    Key("AP of a square", Node<CSquareAnnot>, "AP", "<< /N 4 0 R >>", Node<CAppearance>),
    Key("AP of a pop-up's weak parent", Node<TWeakMarkup>, "AP", "<< >>", Node<CAppearance>),
    Key("F of a link", Node<CLinkAnnot>, "F", "4", Node<CAnnotFlags>),
    Key("P of an unknown annotation", Node<CUnknownAnnot>, "P", "@3", Node<CWeakRef<CPage>>),
    Key("an unknown key", Node<CStampAnnot>, "Name", "/Approved", None),
};

// Carries no state of its own; the row arrives through GetParam and the PDF through Fixture, so
// the rows can run in any order or alone.
class AnnotationRows : public ::testing::TestWithParam<SCase> {};

// Nodes are compared by address, which works because a node type is represented by one shared
// instance. The match is therefore exact: a row that expects CAppearanceStream fails if the lookup
// answers CForm, although the first derives from the second.
TEST_P(AnnotationRows, AnswersTheNodeOfTheRow)
{
    // A fatal check, because running the row needs an open file to resolve its "@n" values.
    ASSERT_TRUE(Fixture().IsOpen());
    SCase const& c = GetParam();
    CTX::IContext const* const pNode = schemacases::Run(Fixture(), c);
    // The expected column holds a function, not a pointer, so the node is fetched here while the
    // test runs and not while the table is being initialised. The row's name is printed in its
    // readable form, since the test name has its punctuation replaced.
    EXPECT_EQ(pNode, c.m_expected()) << c.m_szName;
}

// GoogleTest accepts only letters, digits and underscores in a parameterised test name and
// requires the names to be unique, so the row's title can't be used as written.
INSTANTIATE_TEST_SUITE_P(Cases, AnnotationRows, ::testing::ValuesIn(c_aCases),
                         [](::testing::TestParamInfo<SCase> const& info) {
                             std::string name;
                             // The cast to unsigned char matters because std::isalnum is undefined
                             // for negative values, which a plain char may hold. The first row,
                             // "Popup of a text note", becomes "Popup_of_a_text_note" here.
                             for (char const* p = info.param.m_szName; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             // The index keeps names unique even when two titles differ just in
                             // punctuation; the first row ends up as "Popup_of_a_text_note_0".
                             // Inserting a row changes the number in the names of all the rows
                             // after it, which matters to filters that spell out a full name.
                             return name + "_" + std::to_string(info.index);
                         });

// The marks: the pop-up's parent is the only weak node, the creation date of markup
// annotations the only volatile one (class 4).
TEST(AnnotationMarks, WeakParentAndVolatileCreationDate)
{
    CMemoryFile& file = Fixture();
    // Lookup takes either a key with index -1 or, for arrays, a null key with an index. The value
    // is passed along because many answers depend on it; for Parent the result is the weak node
    // whatever the value says.
    auto const* pParent = Lookup(Instance<CPopupAnnot>(), "Parent", -1, file.Value("<< /Subtype /Text >>").get());
    EXPECT_TRUE(IsWeak(pParent));
    // Weak and volatile are separate marks, so the weak parent must not report a volatile class as
    // a side effect.
    EXPECT_EQ(VolatileClasses(pParent), 0u);
    // The weak wrapper still derives from the markup base and from CAnnot. Code that recognises
    // annotations by dynamic_cast therefore treats the weak parent as an annotation, and the keys
    // of the markup base stay reachable through it.
    EXPECT_NE(dynamic_cast<CMarkupAnnot const*>(pParent), nullptr);
    EXPECT_NE(dynamic_cast<CAnnot const*>(pParent), nullptr);

    // The lookup result is cast to CObject because the marks are queried through that class here.
    auto const* pDate = dynamic_cast<CObject const*>(
        Lookup(Instance<CTextAnnot>(), "CreationDate", -1, file.Value("(D:2024)").get()));
    // Fatal, since the pointer is dereferenced in the lines that follow.
    ASSERT_NE(pDate, nullptr);
    // The argument is a mask of volatile classes and the node answers true when its own class is
    // among them. The date has class 4, so 4, 5 (4 + 1) and 7 (4 + 2 + 1) match.
    for (unsigned nMask : {4u, 7u, 5u})
        EXPECT_TRUE(pDate->IsVolatile(nMask)) << nMask;
    // The other half of the mask check: 1, 2 and 3 lack the bit of value 4, and 0 selects no class
    // at all. A comparison by size instead of by bit would pass the loop above for 4, 5 and 7, but
    // it would not show that the bits are looked at one by one.
    for (unsigned nMask : {0u, 1u, 2u, 3u})
        EXPECT_FALSE(pDate->IsVolatile(nMask)) << nMask;
    EXPECT_FALSE(pDate->IsWeakReference());
    // Being volatile does not hide the type: the wrapped node still casts to CDate, so it can be
    // handled as a date like any other.
    EXPECT_NE(dynamic_cast<CDate const*>(pDate), nullptr);

    // No other node of these rows carries a mark.
    IContext const* const aPlain[] = {
        Instance<CPopupAnnot>(),      Instance<CTextAnnot>(),     Instance<CLinkAnnot>(),
        Instance<CWidgetAnnot>(),     Instance<CAppearance>(),    Instance<CAppearanceStream>(),
        Instance<CAppearanceSubdictionary>(), Instance<CAnnotArray>(), Instance<CRichTextString>(),
        Instance<CBorderStyle>(),     Instance<CMovie>(),         Instance<CRichMediaContent>(),
    };
    // A sample of ordinary nodes guards against a mark leaking from a wrapper to its base type.
    // CPopupAnnot and CTextAnnot matter most here, because they own the two marked keys yet must
    // stay unmarked themselves.
    for (auto const* pNode : aPlain) {
        EXPECT_FALSE(IsWeak(pNode)) << GetNodeName(pNode);
        EXPECT_EQ(VolatileClasses(pNode), 0u) << GetNodeName(pNode);
    }
}

// Copiers recognise annotations by their bases: every subtype derives from CAnnot, the
// markup subtypes from CMarkupAnnot, and each is a distinct node.
TEST(AnnotationNodes, SubtypesDeriveFromTheirBases)
{
    // Pairs a node with the one fact that differs between the entries, whether it must cast to
    // CMarkupAnnot.
    struct SNode {
        IContext const* m_pNode;
        bool m_bMarkup;
    };
    // The weak parent is listed as a markup node and must be distinct from all the others. The two
    // field widgets are listed beside the plain widget, because they are nodes of their own and
    // not other names for it. A new subtype should get an entry with its flag.
    SNode const aNodes[] = {
        {Instance<CTextAnnot>(), true},         {Instance<CFreeTextAnnot>(), true},
        {Instance<CLineAnnot>(), true},         {Instance<CSquareAnnot>(), true},
        {Instance<CCircleAnnot>(), true},       {Instance<CPolygonAnnot>(), true},
        {Instance<CPolyLineAnnot>(), true},     {Instance<CHighlightAnnot>(), true},
        {Instance<CUnderlineAnnot>(), true},    {Instance<CSquigglyAnnot>(), true},
        {Instance<CStrikeOutAnnot>(), true},    {Instance<CCaretAnnot>(), true},
        {Instance<CStampAnnot>(), true},        {Instance<CInkAnnot>(), true},
        {Instance<CSoundAnnot>(), true},        {Instance<CFileAttachmentAnnot>(), true},
        {Instance<TWeakMarkup>(), true},        {Instance<CPopupAnnot>(), false},
        {Instance<CLinkAnnot>(), false},        {Instance<CWidgetAnnot>(), false},
        {Instance<CScreenAnnot>(), false},      {Instance<CMovieAnnot>(), false},
        {Instance<CRichMediaAnnot>(), false},   {Instance<CWatermarkAnnot>(), false},
        {Instance<CPrinterMarkAnnot>(), false}, {Instance<CTrapNetAnnot>(), false},
        {Instance<C3DAnnot>(), false},          {Instance<CUnknownAnnot>(), false},
        {Instance<CFormFieldWidgetAnnot>(), false}, {Instance<CSigFieldWidgetAnnot>(), false},
    };
    std::set<IContext const*> seen;
    for (auto const& n : aNodes) {
        // insert reports false in second when the address is already present, so two types sharing
        // one instance are caught here. Sharing would make the address comparisons in the other
        // tests unable to tell them apart.
        EXPECT_TRUE(seen.insert(n.m_pNode).second);
        EXPECT_NE(dynamic_cast<CAnnot const*>(n.m_pNode), nullptr);
        EXPECT_NE(dynamic_cast<CDict const*>(n.m_pNode), nullptr);
        // Equality checks both directions: a markup subtype that lost its base fails, and so does
        // a link, pop-up or widget that gained it and would then answer Popup, RC or IRT.
        EXPECT_EQ(dynamic_cast<CMarkupAnnot const*>(n.m_pNode) != nullptr, n.m_bMarkup);
    }
    // The intermediate bases are checked on selected subtypes. They sit between the subtype and
    // CMarkupAnnot, so losing one could go unnoticed in the loop above as long as the markup base
    // is still reached.
    EXPECT_NE(dynamic_cast<CTextMarkupAnnot const*>(Instance<CSquigglyAnnot>()), nullptr);
    EXPECT_NE(dynamic_cast<CRectAnnot const*>(Instance<CCircleAnnot>()), nullptr);
    EXPECT_NE(dynamic_cast<CPolyAnnot const*>(Instance<CPolyLineAnnot>()), nullptr);
    EXPECT_NE(dynamic_cast<CPolyAnnot const*>(Instance<CPolygonAnnot>()), nullptr);
    // A widget merged with its form field must still count as a widget, because the comparison
    // with PyMuPDF below accepts any widget node for PDF_ANNOT_WIDGET.
    EXPECT_NE(dynamic_cast<CWidgetAnnot const*>(Instance<CFormFieldWidgetAnnot>()), nullptr);
    // Appearance streams are forms of their own type; rich text and sounds are streams.
    EXPECT_NE(dynamic_cast<CForm const*>(Instance<CAppearanceStream>()), nullptr);
    EXPECT_NE(dynamic_cast<CStream const*>(Instance<CRichTextStream>()), nullptr);
    EXPECT_NE(dynamic_cast<CStream const*>(Instance<CSound>()), nullptr);
    EXPECT_NE(dynamic_cast<CTextString const*>(Instance<CRichTextString>()), nullptr);
    // The flags node is an integer with its own type, so code that handles plain integers by their
    // base also handles an annotation's F.
    EXPECT_NE(dynamic_cast<CInteger const*>(Instance<CAnnotFlags>()), nullptr);
}

// The bases without an instance are not in the registry; the subtypes are.
TEST(AnnotationNodes, BasesHaveNoInstanceInTheRegistry)
{
    // The names are collected in a set, so the counts below can only be 0 or 1; they tell whether
    // a name is registered, not how often.
    std::set<std::string> names;
    for (auto const& entry : GetNodeTypes())
        names.insert(entry.m_szName);
    // These classes exist to be derived from and to be cast to. If one appeared in the registry,
    // it would be offered as a node that an object could have by itself.
    for (char const* szBase : {"CAnnot", "CMarkupAnnot", "CRectAnnot", "CPolyAnnot", "CTextMarkupAnnot"})
        EXPECT_EQ(names.count(szBase), 0u) << szBase;
    // The positive half keeps the check above from passing on an empty registry, and it includes
    // nodes that are not annotations themselves, such as the array and the state dictionary.
    for (char const* szNode : {"CTextAnnot", "CStampAnnot", "CWidgetAnnot", "CAnnotArray", "CAppearanceStream",
                               "CAppearanceSubdictionary", "CRichMediaContent", "CUnknownAnnot"})
        EXPECT_EQ(names.count(szNode), 1u) << szNode;
    EXPECT_STREQ(GetNodeName(Instance<TWeakMarkup>()), "");
}

// A walker descending from a page's annotation array through a reply and its pop-up back
// to the parent meets the nodes of the rows one step at a time.
TEST(AnnotationNodes, ChainFromThePageArray)
{
    CMemoryFile& file = Fixture();
    // The array is entered by index, with a null key. The IRT and Popup written in this value are
    // not followed by the test: every later step hands Lookup its own value, so the chain tests
    // the typing of one step at a time.
    auto const* pReply = Lookup(Instance<CAnnotArray>(), nullptr, 5,
                                file.Value("<< /Subtype /Text /IRT 10 0 R /Popup << >> >>").get());
    // The steps use fatal checks because the node found by one is the starting point of the next;
    // going on from a wrong node would only add misleading failures.
    ASSERT_EQ(pReply, Instance<CTextAnnot>());
    auto const* pPopup = Lookup(pReply, "Popup", -1, file.Value("<< /Subtype /Popup >>").get());
    ASSERT_EQ(pPopup, Instance<CPopupAnnot>());
    // Object 10 is a text note, yet the answer is the weak markup node and not CTextAnnot. That is
    // what lets a walker recognise the link back to the parent instead of following it as
    // ownership.
    auto const* pParent = Lookup(pPopup, "Parent", -1, file.Object(10).get());
    ASSERT_EQ(pParent, Instance<TWeakMarkup>());
    // The weak parent answers AP as well, which shows that the common annotation keys survive the
    // wrapper.
    auto const* pAp = Lookup(pParent, "AP", -1, file.Value("<< /N 9 0 R >>").get());
    ASSERT_EQ(pAp, Instance<CAppearance>());
    // Object 9 is a dictionary of states and not a stream, so N leads to the subdictionary. Its On
    // entry is object 4, a form stream, which the next step types as an appearance stream.
    auto const* pStates = Lookup(pAp, "N", -1, file.Object(9).get());
    ASSERT_EQ(pStates, Instance<CAppearanceSubdictionary>());
    auto const* pOn = Lookup(pStates, "On", -1, file.Object(4).get());
    ASSERT_EQ(pOn, Instance<CAppearanceStream>());
    // The appearance stream answers the keys of a form.
    EXPECT_EQ(Lookup(pOn, "Resources", -1, file.Value("<< >>").get()),
              Lookup(Instance<CForm>(), "Resources", -1, file.Value("<< >>").get()));
}

} // namespace

// ---------------------------------------------------------------------------------------
// Ours against mupdf: every annotation PyMuPDF lists on the pages of a file is reached by
// the typed walk with the node of its subtype, and nothing else is typed as an annotation.

namespace {

std::string Script()
{
    return vorlex_test::SourceRoot() + "/rudadu/tests/schema/pdfcontext_annotation_fixtures.py";
}

// Both modules must import, since the fixture script is run by the same interpreter and a probe of
// another Python could give the wrong answer. The exit status alone decides and the output is
// discarded. Every call starts a new process, so it suits a check at the start of a test but not
// one inside a loop.
bool HavePyMuPdf()
{
    int nStatus = 0;
    vorlex_test::RunCommand("/usr/bin/python3 -c 'import fitz, pikepdf' >/dev/null 2>&1", &nStatus);
    return nStatus == 0;
}

// One listed line: "WORD XREF [NAME]".
struct SListed {
    // Two words are acted on: "file", which opens a section and has the path as its name, and
    // "annot", whose name is the subtype constant such as PDF_ANNOT_TEXT and whose number is the
    // PDF object number.
    std::string m_word;
    int m_nXref = 0;
    std::string m_name;
};

// The script's listing of the files (one run for all of them), by file.
std::map<std::string, std::vector<SListed>> Listings(std::vector<std::string> const& paths)
{
    // All the paths go on one command line, so the interpreter and its modules are loaded once
    // however many files there are. The script and the paths are quoted because the command goes
    // through a shell, which also handles the redirection.
    std::string command = "/usr/bin/python3 " + vorlex_test::ShellQuote(Script()) + " list";
    for (auto const& path : paths)
        command += " " + vorlex_test::ShellQuote(path);
    std::map<std::string, std::vector<SListed>> out;
    std::istringstream in(vorlex_test::RunCommand(command + " 2>/dev/null"));
    // Points at the list of the file being read. It stays valid while more files are added,
    // because inserting into a std::map does not move existing elements; an unordered container
    // with other guarantees or a vector of pairs would need a second look here.
    std::vector<SListed>* pCurrent = nullptr;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        SListed listed;
        // A line without a word followed by a number is skipped, blank lines included, so stray
        // output does not end the parsing.
        if (!(fields >> listed.m_word >> listed.m_nXref))
            continue;
        // The name is the rest of the line after the leading blanks, not just the next word, so a
        // path with spaces survives: "file 0 /tmp/a b.pdf" gives "/tmp/a b.pdf". This matters
        // because the callers look the listing up by the exact path they passed in.
        std::getline(fields >> std::ws, listed.m_name);
        // Indexing the map creates the entry at once, so a file without annotations gets an empty
        // list while a file the script never reported has no entry. CompareAnnotations treats the
        // second as a failure. Lines that come before the first "file" line belong to no file and
        // are dropped.
        if (listed.m_word == "file")
            pCurrent = &out[listed.m_name];
        else if (pCurrent)
            pCurrent->push_back(listed);
    }
    return out;
}

// Whether the walk reached the object with the node mupdf's subtype stands for.
bool ReachedAsSubtype(schemawalk::CWalkResult const& result, int nObj, std::string const& kind)
{
    // Pairs a subtype name with a test for the matching node type. The type is a template argument
    // and can't be stored in a table, so it is wrapped in a function pointer, which a lambda
    // without captures converts to.
    struct SKind {
        char const* m_szKind;
        bool (*m_has)(schemawalk::CWalkResult const&, int);
    };
// Joins the literals at compile time, so "TEXT" becomes "PDF_ANNOT_TEXT", and asks for exactly the
// type T. An object reached just as the weak markup node or as some other annotation does not
// satisfy it.
#define VORLEX_KIND(K, T) {"PDF_ANNOT_" K, [](schemawalk::CWalkResult const& r, int n) { return r.HasExactly<T>(n); }}
    static SKind const s_aKinds[] = {
        VORLEX_KIND("TEXT", CTextAnnot),
        VORLEX_KIND("LINK", CLinkAnnot),
        VORLEX_KIND("FREE_TEXT", CFreeTextAnnot),
        VORLEX_KIND("LINE", CLineAnnot),
        VORLEX_KIND("SQUARE", CSquareAnnot),
        VORLEX_KIND("CIRCLE", CCircleAnnot),
        VORLEX_KIND("POLYGON", CPolygonAnnot),
        VORLEX_KIND("POLY_LINE", CPolyLineAnnot),
        VORLEX_KIND("HIGHLIGHT", CHighlightAnnot),
        VORLEX_KIND("UNDERLINE", CUnderlineAnnot),
        VORLEX_KIND("SQUIGGLY", CSquigglyAnnot),
        VORLEX_KIND("STRIKE_OUT", CStrikeOutAnnot),
        VORLEX_KIND("STAMP", CStampAnnot),
        VORLEX_KIND("CARET", CCaretAnnot),
        VORLEX_KIND("INK", CInkAnnot),
        VORLEX_KIND("POPUP", CPopupAnnot),
        VORLEX_KIND("FILE_ATTACHMENT", CFileAttachmentAnnot),
        VORLEX_KIND("SOUND", CSoundAnnot),
        VORLEX_KIND("MOVIE", CMovieAnnot),
        VORLEX_KIND("SCREEN", CScreenAnnot),
        VORLEX_KIND("PRINTER_MARK", CPrinterMarkAnnot),
        VORLEX_KIND("TRAP_NET", CTrapNetAnnot),
        VORLEX_KIND("WATERMARK", CWatermarkAnnot),
        VORLEX_KIND("3D", C3DAnnot),
        VORLEX_KIND("RICH_MEDIA", CRichMediaAnnot),
        // Subtypes the schema does not know.
        VORLEX_KIND("REDACT", CUnknownAnnot),
        VORLEX_KIND("PROJECTION", CUnknownAnnot),
        VORLEX_KIND("UNKNOWN", CUnknownAnnot),
        // A widget may be merged with its field: any widget node.
        {"PDF_ANNOT_WIDGET", [](schemawalk::CWalkResult const& r, int n) { return r.Has<CWidgetAnnot>(n); }},
    };
#undef VORLEX_KIND
    for (auto const& k : s_aKinds)
        if (kind == k.m_szKind)
            return k.m_has(result, nObj);
    // A subtype name that is not in the table counts as not reached, so a name new to the listing
    // shows up as a test failure until a row is added for it.
    return false;
}

// The texlive base documents' sample, when installed, in four shards (one ctest each).
constexpr int c_nShards = 4;
std::vector<std::string> TexliveDocs(int nShard)
{
    // The whole set is checked, not just the shard's part, so an incomplete installation makes all
    // the shards skip alike. An empty result is the caller's signal to skip.
    if (!vorlex_test::FirstMissing(vorlex_test::LatexBaseManuals()).empty())
        return {};
    return vorlex_test::LatexBaseManuals(nShard, c_nShards);
}

// The files' annotations as PyMuPDF lists them against the typed walk; the count of
// annotations compared.
size_t CompareAnnotations(std::vector<std::string> const& paths)
{
    // The listing is fetched once for all the paths before the loop. The function returns a value,
    // so it uses the non-fatal EXPECT macros: GoogleTest's fatal ones need a function returning
    // void.
    auto const listings = Listings(paths);
    size_t nCompared = 0;
    for (auto const& path : paths) {
        schemawalk::CWalkFile file;
        EXPECT_TRUE(file.Open(path)) << path;
        schemawalk::CWalkOptions options;
        options.m_bVisitPerNode = true; // an untyped first reach does not hide a typed one
        auto const result = file.WalkTyped(options);
        auto const it = listings.find(path);
        if (it == listings.end()) {
            // Without this failure a script that crashed or stopped early would look like a file
            // with nothing to compare. The remaining files are still checked.
            ADD_FAILURE() << path << ": no listing from PyMuPDF";
            continue;
        }
        // A set, so an annotation listed twice counts once and the result can be compared directly
        // with the object numbers from the walk.
        std::set<int> listed;
        for (auto const& entry : it->second) {
            if (entry.m_word != "annot")
                continue;
            listed.insert(entry.m_nXref);
            EXPECT_TRUE(ReachedAsSubtype(result, entry.m_nXref, entry.m_name))
                << path << ": object " << entry.m_nXref << " " << entry.m_name << " reached as "
                << [&] {
                       // Names the nodes the object was reached with, to show whether it was
                       // missed altogether or given another type. GoogleTest evaluates the
                       // streamed message just when the expectation fails, so the lambda costs
                       // nothing on a passing run.
                       std::string names;
                       for (auto const* p : result.NodesOf(entry.m_nXref))
                           names += schemawalk::NodeName(p) + " ";
                       return names;
                   }();
        }
        // The check in the other direction: the loop proves that the listed annotations are typed,
        // and this proves that no further object is typed as one. A plain dictionary taken for an
        // annotation would appear on the left side only.
        EXPECT_EQ(result.ObjectsOf<CAnnot>(), listed) << path;
        // Counts the distinct annotations listed, whether or not they matched. The callers use the
        // sum to make sure that something was compared.
        nCompared += listed.size();
    }
    return nCompared;
}

// Shares one generated PDF among its tests, so the script's make step runs once for the suite. The
// members are static because SetUpTestSuite runs before any test object exists.
class AnnotationPeers : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Returning here leaves s_bWritten false. The tests must therefore ask HavePyMuPdf first
        // and skip, or a machine without the modules would report a failed fixture instead.
        if (!HavePyMuPdf())
            return;
        s_dir = vorlex_test::NewScratchFolder("schema-annot");
        s_fixture = s_dir + "/annotations.pdf";
        vorlex_test::RunCommand("/usr/bin/python3 " + vorlex_test::ShellQuote(Script()) + " make " +
                                vorlex_test::ShellQuote(s_fixture) + " 2>/dev/null");
        // Success is judged by the file itself: it must exist with content. The script's exit
        // status is not looked at.
        s_bWritten = !vorlex_test::ReadFile(s_fixture).empty();
    }

    static inline std::string s_dir;
    static inline std::string s_fixture;
    static inline bool s_bWritten = false;
};

TEST_F(AnnotationPeers, EveryListedAnnotationHasTheNodeOfItsSubtype)
{
    if (!HavePyMuPdf())
        GTEST_SKIP() << "PyMuPDF or pikepdf missing under /usr/bin/python3";
    ASSERT_TRUE(s_bWritten) << "the annotation fixture was not written";
    // The exact number of distinct annotations in the generated file. It has to change together
    // with the script, and it catches annotations that vanish from the listing and the walk alike,
    // which the comparison itself would accept.
    EXPECT_EQ(CompareAnnotations({s_fixture}), 34u);
}

// A class of its own, because value-parameterised tests need TestWithParam, and because these
// tests read installed documents and have no use for the generated fixture.
class AnnotationPeersTexlive : public ::testing::TestWithParam<int> {};

TEST_P(AnnotationPeersTexlive, EveryListedAnnotationHasTheNodeOfItsSubtype)
{
    if (!HavePyMuPdf())
        GTEST_SKIP() << "PyMuPDF or pikepdf missing under /usr/bin/python3";
    auto const paths = TexliveDocs(GetParam());
    if (paths.empty())
        GTEST_SKIP() << "texlive-latex-base-doc missing (/usr/share/doc/texlive-doc/latex/base)";
    // The number of annotations in the installed manuals is not fixed, so a lower bound is used.
    // It still stops a shard from passing when none of its documents had an annotation to compare.
    EXPECT_GT(CompareAnnotations(paths), 0u);
}

// Range leaves out its end, so the shards are 0, 1, 2 and 3, the values TexliveDocs can pass on
// with a total of c_nShards. Changing the constant adjusts both places.
INSTANTIATE_TEST_SUITE_P(Shards, AnnotationPeersTexlive, ::testing::Range(0, c_nShards));

// The generated file's annotations in detail: replies, pop-ups and their parents, the
// attachment's file and the appearance streams.
TEST_F(AnnotationPeers, RepliesPopupsAndAppearances)
{
    if (!HavePyMuPdf())
        GTEST_SKIP() << "PyMuPDF or pikepdf missing under /usr/bin/python3";
    ASSERT_TRUE(s_bWritten) << "the annotation fixture was not written";
    schemawalk::CWalkFile file;
    ASSERT_TRUE(file.Open(s_fixture));
    schemawalk::CWalkOptions options;
    // Needed here because the same object is expected under two nodes: the note as a CTextAnnot
    // and again as the weak parent of its pop-up. Visiting an object once would record just the
    // first.
    options.m_bVisitPerNode = true;
    auto const result = file.WalkTyped(options);
    std::map<std::string, std::vector<int>> byKind;
    // Kept as a non-const copy because operator[] below may insert. If the file has no listing,
    // that gives an empty list and the size check on the text notes then stops the test.
    auto listings = Listings({s_fixture});
    for (auto const& entry : listings[s_fixture])
        if (entry.m_word == "annot")
            byKind[entry.m_name].push_back(entry.m_nXref);
    // Fatal, because the next two lines index into the list. Their meaning rests on listing order:
    // the note is expected first and its reply second, so the script has to keep them in that
    // order.
    ASSERT_EQ(byKind["PDF_ANNOT_TEXT"].size(), 2u);
    int const nNote = byKind["PDF_ANNOT_TEXT"][0];
    int const nReply = byKind["PDF_ANNOT_TEXT"][1];
    // The note is the reply's IRT (a forward link) and its pop-up's weak parent.
    EXPECT_TRUE(result.HasExactly<CTextAnnot>(nNote));
    // Both text annotations are reached as weak parents, so both the note and the reply need a
    // pop-up that points back at them.
    EXPECT_TRUE(result.HasExactly<CWeakRef<CMarkupAnnot>>(nNote));
    EXPECT_TRUE(result.HasExactly<CWeakRef<CMarkupAnnot>>(nReply));
    for (int nPopup : byKind["PDF_ANNOT_POPUP"])
        EXPECT_TRUE(result.HasExactly<CPopupAnnot>(nPopup)) << nPopup;
    // Appearance streams of the markup annotations (PyMuPDF writes an N stream for each).
    auto const streams = result.ObjectsExactly<CAppearanceStream>();
    // A lower bound rather than an exact count, so further appearance streams in the generated
    // file do not break the test.
    EXPECT_GE(streams.size(), 15u);
    // An appearance hangs directly below an annotation, and this makes sure that the walk did not
    // also type the stream itself as one.
    for (int nObj : streams)
        EXPECT_TRUE(result.ObjectsOf<CAnnot>().count(nObj) == 0) << nObj;
    // The pages hold the arrays.
    EXPECT_EQ(result.ObjectsExactly<CPage>().size(), 2u);
}

} // namespace
