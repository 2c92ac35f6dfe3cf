// The rows of resources, streams and graphics objects, case by case: the resource
// categories, the stream keys with their alternatives, the XObject rule with forms,
// groups, images and masks, graphics states and soft masks, property lists and optional
// content, the two geometric arrays; then the stream kinds and XObject nodes as a whole
// (bases, inherited stream keys, volatile marks).
//
// Streams come from a small file parsed at test time: a stream of a parsed document is an
// indirect object, which passes both the stream and the dictionary kind test.
#include "schema/pdfcontext_walk_testutil.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace PDF;

namespace {

// --- Values ------------------------------------------------------------------------------

CObjectPtr None()
{
    // An empty pointer stands for a missing entry, and the answer to it depends on the key:
    // ExtGState under CResources gives the CNull node, Filter under CStream gives no node, and an
    // entry of CPropertiesResources gives CProperties. That is why so many tables below carry a
    // case labelled missing.
    return CObjectPtr();
}

// Like the other builders here, it hands the fresh object straight to a CObjectPtr, so a case
// table can nest calls freely and no caller has to delete anything.
CObjectPtr Name(char const* sz)
{
    return CObjectPtr(new CNameObject(sz));
}

CObjectPtr Int(int n)
{
    return CObjectPtr(new CIntegerObject(n));
}

// Integers and reals are kept as separate builders because the rules may or may not tell them
// apart: an element of CMatrix answers CReal for Int(1) as well as for Real(0.5), while the
// XObject rule takes Width 1 as a sign of an image and Width 1.0 not.
CObjectPtr Real(double d)
{
    return CObjectPtr(new CRealObject(d));
}

CObjectPtr Bool(bool b)
{
    return CObjectPtr(new CBooleanObject(b));
}

// The text comes as a plain char pointer without a length, so it ends at the first zero byte;
// strings with embedded zeros cannot be built this way.
CObjectPtr Str(char const* sz)
{
    return CObjectPtr(new CStringObject(PDF::CString(sz)));
}

// Elements go in by order, so the position in the list is the index in the array. An empty pointer
// may be one of them, as in Arr({None(), Dict()}), and without an argument the array is empty,
// which is enough for the cases that only ask for the kind of the value.
CObjectPtr Arr(std::vector<CObjectPtr> const& elements = {})
{
    CObjectPtr p(new CArrayObject());
    for (auto const& e : elements)
        p->Add(e);
    return p;
}

// Called without an argument it gives an empty dictionary, which is what a case needs when only
// the kind counts. Cases whose rule looks inside add just the deciding entries, such as
// PatternType 2 or ShadingType 2.
CObjectPtr Dict(std::vector<std::pair<char const*, CObjectPtr>> const& entries = {})
{
    CObjectPtr p(new CDictionaryObject());
    for (auto const& [szKey, pValue] : entries)
        p->AddEntry(szKey, pValue);
    return p;
}

// --- The parsed objects -------------------------------------------------------------------

std::string StreamObject(std::string const& dict, std::string const& data)
{
    // Length is computed from the data, so a body can be edited without touching a number: "0 0 m"
    // gives /Length 5. The line break before endstream is not counted. The caller's dict text must
    // not hold a Length of its own, or the key would stand there twice.
    return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// A classic file of the objects by number, object 1 the catalog.
std::string MakeFile(std::map<int, std::string> const& objects)
{
    // The header takes 9 bytes, so the first object starts at offset 9 and no object can start at
    // 0. The table below relies on this when it reads offset 0 as "no such object".
    std::string out = "%PDF-1.7\n";
    // The map is ordered, so its last key is the highest object number, and the size is one more
    // because the table also counts object 0. Objects up to 25 give a size of 26. The map must not
    // be empty, since rbegin() is dereferenced.
    int const nSize = objects.rbegin()->first + 1;
    std::vector<size_t> offsets(static_cast<size_t>(nSize), 0);
    for (auto const& [n, body] : objects) {
        // The offset has to be noted before the object is appended, so that it points at the first
        // digit of "n 0 obj". All objects get generation 0, which Obj() counts on when it fetches
        // them.
        offsets[static_cast<size_t>(n)] = out.size();
        out += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Taken before the word xref is written, because startxref at the end of the file must give
    // the position of that word.
    size_t const xref = out.size();
    out += "xref\n0 " + std::to_string(nSize) + "\n";
    // The table is one section from 0 to nSize - 1, so gaps in the numbering need lines too. A
    // classic cross-reference line is exactly 20 bytes, which both formats give with the blank
    // before the line break; the buffer of 32 holds that and the closing zero.
    for (int n = 0; n < nSize; ++n) {
        char line[32];
        // An offset of 0 marks a number without an object and makes a free entry. Object 0 gets
        // generation 65535 as the head of the free list; a gap such as 19 in ObjectsFile() gets
        // generation 0.
        if (offsets[static_cast<size_t>(n)] == 0)
            std::snprintf(line, sizeof line, "%010d %05d f \n", 0, n == 0 ? 65535 : 0);
        else
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offsets[static_cast<size_t>(n)]);
        out += line;
    }
    // Root is fixed to object 1, so a map without a catalog under that key gives a file with no
    // usable root.
    out += "trailer\n<< /Size " + std::to_string(nSize) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
}

// Object numbers of the file below.
enum : int {
    // Numbers 1 and 2 are the catalog and the page tree, and 19 is not used. Some bodies in
    // ObjectsFile() name other objects by literal number: eParmsStream holds "15 0 R" for eGlobals
    // and eOCMD holds "20 0 R" for eOCG. Whoever renumbers these two must change those strings as
    // well.
    eImage = 3,
    eStencil = 4,
    eForm = 5,
    eTransparencyGroup = 6,
    eOtherGroup = 7,
    // Its Group is the name /Transparency and not a dictionary, so the object stays a plain CForm
    // although the word itself is there.
    eFormGroupName = 8,
    // Has no Subtype, so the rule has to go by the array under BBox and answers CForm.
    eBBoxOnly = 9,
    // Has no Subtype and no BBox; the integer under Width is what makes it an image.
    eWidthOnly = 10,
    // Carries an array BBox and an integer Width beside Subtype /PS. It shows that a Subtype that
    // is present decides alone: the fallback keys are not consulted and no node is answered.
    ePostScript = 11,
    // Holds both fallback keys with values of the wrong kind, a dictionary under BBox and a name
    // under Width. Presence of the keys is therefore not enough to pass as a form or an image.
    eBareStream = 12,
    eSampledFunction = 13,
    eIndirectDict = 14,
    eGlobals = 15,
    // A stream where a parameter dictionary is expected. Its own dictionary has JBIG2Globals, so
    // DecodeParms answers CJBIG2DecodeParms for it, and SMask of a graphics state takes it as a
    // CSMaskDict.
    eParmsStream = 16,
    // Has ImageMask, but with the value false, so it must come out as CImage; testing only for the
    // presence of the key would make it a stencil.
    eImageMaskFalse = 17,
    eSoftMask = 18,
    eOCG = 20,
    eOCMD = 21,
    eXmlMetadata = 22,
    eTiling = 23,
    eCalcFunction = 24,
    // Width is 1.0 and there is no Subtype. The fallback wants an integer, so the lookup gives no
    // node.
    eWidthReal = 25,
};

// Built on the first call and kept for the rest of the program. The parsed file in Objects() is
// opened from these bytes, and the static string keeps them in place for as long as that file is
// used.
std::string const& ObjectsFile()
{
    static std::string const s_bytes = MakeFile({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [] /Count 0 >>"},
        {eImage, StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                              "/DeviceGray",
                              "\x80")},
        {eStencil, StreamObject("/Subtype /Image /ImageMask true /Width 8 /Height 1", "\x0f")},
        {eForm, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 m")},
        {eTransparencyGroup,
         StreamObject("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceRGB >>", "")},
        {eOtherGroup, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Knockout >>", "")},
        {eFormGroupName, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Group /Transparency", "")},
        {eBBoxOnly, StreamObject("/BBox [0 0 1 1]", "")},
        {eWidthOnly, StreamObject("/Width 1 /Height 1 /BitsPerComponent 8", "\x01")},
        {ePostScript, StreamObject("/Type /XObject /Subtype /PS /BBox [0 0 1 1] /Width 1", "")},
        {eBareStream, StreamObject("/BBox << >> /Width /W", "")},
        {eSampledFunction, StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8",
                                        "\x00\xff")},
        {eIndirectDict, "<< /Predictor 12 /Columns 4 >>"},
        {eGlobals, StreamObject("/Filter /FlateDecode", "")},
        {eParmsStream, StreamObject("/JBIG2Globals 15 0 R", "")},
        {eImageMaskFalse, StreamObject("/Subtype /Image /ImageMask false /Width 1 /Height 1", "\x01")},
        {eSoftMask, StreamObject("/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                 "\x01")},
        {eOCG, "<< /Type /OCG /Name (layer) >>"},
        {eOCMD, "<< /Type /OCMD /OCGs [20 0 R] /P /AnyOn >>"},
        {eXmlMetadata, StreamObject("/Type /Metadata /Subtype /XML", "<x/>")},
        {eTiling, StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 4 4] /XStep 4 /YStep 4 "
                               "/Resources << >>",
                               "0 0 4 4 re f")},
        {eCalcFunction, StreamObject("/FunctionType 4 /Domain [0 1] /Range [0 1]", "{ }")},
        {eWidthReal, StreamObject("/Width 1.0 /Height 1", "")},
    });
    return s_bytes;
}

// The file is parsed once, on first use, and shared by the tests that need a stream or an indirect
// object. It is never deleted, so pointers taken from it by Obj() do not depend on the order of
// destruction at exit. Tests should treat its objects as read-only, as a change would be seen by
// later tests.
schemawalk::CWalkFile& Objects()
{
    static schemawalk::CWalkFile* s_pFile = [] {
        auto* pFile = new schemawalk::CWalkFile();
        // A failed open is recorded as a failure of whichever test came here first, but does not
        // stop it; the file is returned all the same, and later tests get it without a second
        // message.
        bool const bOpened = pFile->OpenBytes(ObjectsFile().data(), ObjectsFile().size());
        EXPECT_TRUE(bOpened);
        return pFile;
    }();
    return *s_pFile;
}

// Generation 0 matches what MakeFile() writes for each object.
CObjectPtr Obj(int n)
{
    return Objects().File().GetObject(n, 0);
}

// --- Lookups -----------------------------------------------------------------------------

template <class T>
CTX::IContext const* Node()
{
    // The tables compare these pointers by address, so the tests rest on there being one instance
    // for each node type: a lookup and Node<T>() must hand out the same pointer.
    return CTX::Instance<T>();
}

// The value is passed on as a raw pointer, so it must live until the call returns; a temporary
// such as Arr() in the argument list does. The node that comes back is compared later, often after
// the value is gone.
CTX::IContext const* Key(CTX::IContext const* pParent, char const* szKey, CObjectPtr const& pValue)
{
    return schemawalk::LookupKey(pParent, szKey, pValue.get());
}

// The index goes through unchanged, negative values included. Repeating arrays such as CProcSet
// answer the element's node even for -1, whereas arrays of fixed places such as CMatrix answer
// none.
CTX::IContext const* Index(CTX::IContext const* pParent, int nIndex, CObjectPtr const& pValue)
{
    return schemawalk::LookupIndex(pParent, nIndex, pValue.get());
}

// One case: a lookup (a key or an index under a parent node) and the node it must answer
// (null for no node).
struct CCase {
    // Used just for the message of a failed case, so it should name the parent, the key or index,
    // and what is special about the value.
    std::string m_what;
    // Held as a function so that the lookup runs in RunCases() and not while the table is being
    // built.
    std::function<CTX::IContext const*()> m_lookup;
    // Null and the CNull node are different expectations. Null says that the schema has nothing
    // for this key or value; CNull is a node in its own right, answered by many typed entries when
    // the value is missing.
    CTX::IContext const* m_pExpected;
};

// P is the parent node's type. The label is put together from the parent's name, the key and
// szWhat, and copies them, but the lookup keeps szKey as a pointer, so the key must be a literal
// or otherwise outlive the run.
template <class P>
CCase K(char const* szWhat, char const* szKey, std::function<CObjectPtr()> value, CTX::IContext const* pExpected)
{
    return CCase{std::string(schemawalk::NodeName(Node<P>())) + " " + szKey + " " + szWhat,
                 [szKey, value] { return Key(Node<P>(), szKey, value()); }, pExpected};
}

// The parent is a function as well, since some parents have no simple type to name. The array
// under Alternates, for example, is itself found by a lookup, which then runs anew for each case.
CCase IP(std::string what, std::function<CTX::IContext const*()> parent, int nIndex, std::function<CObjectPtr()> value,
         CTX::IContext const* pExpected)
{
    return CCase{std::move(what), [parent, nIndex, value] { return Index(parent(), nIndex, value()); }, pExpected};
}

// The form for a parent that has a type of its own; it builds the label, such as "[5]" after the
// parent's name, and leaves the rest to IP().
template <class P>
CCase I(char const* szWhat, int nIndex, std::function<CObjectPtr()> value, CTX::IContext const* pExpected)
{
    return IP(std::string(schemawalk::NodeName(Node<P>())) + " [" + std::to_string(nIndex) + "] " + szWhat,
              [] { return Node<P>(); }, nIndex, std::move(value), pExpected);
}

// Nodes are compared by address. EXPECT is used and not ASSERT, so one wrong answer does not hide
// the rest of the table. Either node in the message may be null, as cases without a node are
// normal here.
void RunCases(std::vector<CCase> const& cases)
{
    for (auto const& c : cases) {
        CTX::IContext const* pNode = c.m_lookup();
        EXPECT_EQ(pNode, c.m_pExpected) << c.m_what << ": got " << schemawalk::NodeName(pNode) << ", want "
                                        << schemawalk::NodeName(c.m_pExpected);
    }
}

// The value is built at once, together with the table, and the returned function holds it by its
// CObjectPtr, so it stays alive until the case has run.
auto V(CObjectPtr p)
{
    return std::function<CObjectPtr()>([p] { return p; });
}
// In contrast to V(), the object is fetched when the case runs. Where an object is needed as part
// of another value the function is called on the spot, as in Arr({Name("ICCBased"),
// Ref(eGlobals)()}).
auto Ref(int n)
{
    return std::function<CObjectPtr()>([n] { return Obj(n); });
}

using CTX::CNull;
// The typed null pointer for "no node". Do not confuse it with Node<CNull>(): a wrong choice
// between the two fails a case, because one is an answer of the schema and the other is the lack
// of one.
CTX::IContext const* const c_pNone = nullptr;

// --- Resource dictionaries ---------------------------------------------------------------

TEST(SchemaResources, CategoriesOfAResourceDictionary)
{
    // Three rules show here. Keys are matched with their case, so "font" gets nothing. The value's
    // kind is not tested, so a string under ExtGState still answers CExtGStateResources. A typed
    // key with a missing value answers CNull, while an unknown key answers no node even when its
    // value is a dictionary.
    RunCases({
        K<CTX::CResources>("dictionary", "ExtGState", V(Dict()), Node<CTX::CExtGStateResources>()),
        K<CTX::CResources>("missing", "ExtGState", V(None()), Node<CNull>()),
        K<CTX::CResources>("lower case", "extgstate", V(Dict()), c_pNone),
        K<CTX::CResources>("string (no kind test)", "ExtGState", V(Str("x")), Node<CTX::CExtGStateResources>()),
        K<CTX::CResources>("dictionary", "ColorSpace", V(Dict()), Node<CTX::CColorSpaceResources>()),
        K<CTX::CResources>("dictionary", "Pattern", V(Dict()), Node<CTX::CPatternResources>()),
        K<CTX::CResources>("dictionary", "Shading", V(Dict()), Node<CTX::CShadingResources>()),
        K<CTX::CResources>("dictionary", "XObject", V(Dict()), Node<CTX::CXObjectResources>()),
        K<CTX::CResources>("dictionary", "Font", V(Dict()), Node<CTX::CFontResources>()),
        K<CTX::CResources>("array", "ProcSet", V(Arr()), Node<CTX::CProcSet>()),
        K<CTX::CResources>("dictionary", "Properties", V(Dict()), Node<CTX::CPropertiesResources>()),
        K<CTX::CResources>("missing", "Properties", V(None()), Node<CNull>()),
        K<CTX::CResources>("unknown key", "Fonts", V(Dict()), c_pNone),
        K<CTX::CResources>("lower case", "font", V(Dict()), c_pNone),
        I<CTX::CProcSet>("name", 0, V(Name("PDF")), Node<CTX::CProcSetName>()),
        I<CTX::CProcSet>("name", 5, V(Name("ImageI")), Node<CTX::CProcSetName>()),
        I<CTX::CProcSet>("negative index", -1, V(Name("Text")), Node<CTX::CProcSetName>()),
        I<CTX::CProcSet>("integer (no kind test)", 1, V(Int(3)), Node<CTX::CProcSetName>()),
        I<CTX::CProcSet>("missing", 2, V(None()), Node<CNull>()),
    });
}

// The keys of a category dictionary are free names, so the answer comes from the category and the
// value: GS0 and R7 both give CExtGState. Where a rule has to look into the value, a missing or
// unknown one gives no node, as for fonts and XObjects; property lists fall back to CProperties
// instead.
TEST(SchemaResources, EveryNameOfACategoryAnswersItsKind)
{
    // Subtype picks the font's node. The next font case leaves it out, with Type /Font still
    // present, and gets no node.
    CObjectPtr const pType1 = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}, {"BaseFont", Name("Helvetica")}});
    // PatternType 2 is what decides for CShadingPattern; the empty dictionary in the case labelled
    // "no PatternType" gets nothing.
    CObjectPtr const pShadingPattern = Dict({{"PatternType", Int(2)}, {"Shading", Dict()}});
    RunCases({
        K<CTX::CExtGStateResources>("dictionary", "GS0", V(Dict()), Node<CTX::CExtGState>()),
        K<CTX::CExtGStateResources>("dictionary", "R7", V(Dict()), Node<CTX::CExtGState>()),
        K<CTX::CExtGStateResources>("missing", "GS0", V(None()), Node<CNull>()),
        K<CTX::CXObjectResources>("image", "Im0", Ref(eImage), Node<CTX::CImage>()),
        K<CTX::CXObjectResources>("form", "Fm0", Ref(eForm), Node<CTX::CForm>()),
        K<CTX::CXObjectResources>("PostScript XObject", "Ps0", Ref(ePostScript), c_pNone),
        K<CTX::CXObjectResources>("missing", "X", V(None()), c_pNone),
        K<CTX::CFontResources>("Type 1 font", "F1", V(pType1), Node<CTX::CType1Font>()),
        K<CTX::CFontResources>("font without Subtype", "F2", V(Dict({{"Type", Name("Font")}})), c_pNone),
        K<CTX::CFontResources>("missing", "F3", V(None()), c_pNone),
        K<CTX::CColorSpaceResources>("device name", "CS0", V(Name("DeviceRGB")), Node<CTX::CDeviceColorSpace>()),
        K<CTX::CColorSpaceResources>("ICC array", "CS1", V(Arr({Name("ICCBased"), Ref(eGlobals)()})),
                                     Node<CTX::CICCBasedColorSpace>()),
        K<CTX::CColorSpaceResources>("unknown name", "CS2", V(Name("Foo")), c_pNone),
        K<CTX::CPatternResources>("shading pattern", "P0", V(pShadingPattern), Node<CTX::CShadingPattern>()),
        K<CTX::CPatternResources>("tiling pattern", "P1", Ref(eTiling), Node<CTX::CTilingPattern>()),
        K<CTX::CPatternResources>("no PatternType", "P2", V(Dict()), c_pNone),
        K<CTX::CShadingResources>("axial", "Sh0", V(Dict({{"ShadingType", Int(2)}})), Node<CTX::CType2Shading>()),
        K<CTX::CShadingResources>("type 8", "Sh1", V(Dict({{"ShadingType", Int(8)}})), c_pNone),
        K<CTX::CPropertiesResources>("OCG", "MC0", Ref(eOCG), Node<CTX::COCGroup>()),
        K<CTX::CPropertiesResources>("OCMD", "MC1", Ref(eOCMD), Node<CTX::COCMD>()),
        K<CTX::CPropertiesResources>("XML metadata", "MC2", Ref(eXmlMetadata), Node<CTX::CMetadata>()),
        K<CTX::CPropertiesResources>("plain property list", "MC3", V(Dict({{"Foo", Int(1)}})), Node<CTX::CProperties>()),
        K<CTX::CPropertiesResources>("missing", "MC4", V(None()), Node<CTX::CProperties>()),
    });
}

// --- Streams -----------------------------------------------------------------------------

TEST(SchemaResources, StreamKeys)
{
    // The JBIG2Globals entry alone turns CDecodeParms into CJBIG2DecodeParms, both directly under
    // DecodeParms and as an element of the array. The missing value differs between the two
    // places: no node under the stream key, but CDecodeParms for a missing array element.
    CObjectPtr const pJbig2Parms = Dict({{"JBIG2Globals", Obj(eGlobals)}});
    // With an EF entry a file specification becomes CEmbeddedFileSpec; the case with Type
    // /Filespec alone stays CFileSpecDict.
    CObjectPtr const pEmbeddedSpec = Dict({{"Type", Name("Filespec")}, {"EF", Dict({{"F", Obj(eGlobals)}})}});
    RunCases({
        K<CTX::CStream>("name", "Filter", V(Name("FlateDecode")), Node<CTX::CFilter>()),
        K<CTX::CStream>("array", "Filter", V(Arr({Name("A85"), Name("Fl")})), Node<CTX::CFilterArray>()),
        K<CTX::CStream>("dictionary", "Filter", V(Dict()), c_pNone),
        K<CTX::CStream>("integer", "Filter", V(Int(1)), c_pNone),
        K<CTX::CStream>("missing", "Filter", V(None()), c_pNone),
        I<CTX::CFilterArray>("name", 0, V(Name("FlateDecode")), Node<CTX::CFilter>()),
        I<CTX::CFilterArray>("name", 9, V(Name("DCTDecode")), Node<CTX::CFilter>()),
        I<CTX::CFilterArray>("negative index", -1, V(Name("DCTDecode")), Node<CTX::CFilter>()),
        K<CTX::CStream>("dictionary", "DecodeParms", V(Dict({{"Predictor", Int(12)}})), Node<CTX::CDecodeParms>()),
        K<CTX::CStream>("JBIG2 parameters", "DecodeParms", V(pJbig2Parms), Node<CTX::CJBIG2DecodeParms>()),
        K<CTX::CStream>("indirect dictionary", "DecodeParms", Ref(eIndirectDict), Node<CTX::CDecodeParms>()),
        K<CTX::CStream>("indirect stream", "DecodeParms", Ref(eParmsStream), Node<CTX::CJBIG2DecodeParms>()),
        K<CTX::CStream>("array", "DecodeParms", V(Arr({None(), Dict()})), Node<CTX::CDecodeParmsArray>()),
        K<CTX::CStream>("number", "DecodeParms", V(Int(12)), c_pNone),
        K<CTX::CStream>("name", "DecodeParms", V(Name("Null")), c_pNone),
        K<CTX::CStream>("missing", "DecodeParms", V(None()), c_pNone),
        I<CTX::CDecodeParmsArray>("dictionary", 0, V(Dict()), Node<CTX::CDecodeParms>()),
        I<CTX::CDecodeParmsArray>("JBIG2 parameters", 3, V(pJbig2Parms), Node<CTX::CJBIG2DecodeParms>()),
        I<CTX::CDecodeParmsArray>("missing", 1, V(None()), Node<CTX::CDecodeParms>()),
        I<CTX::CDecodeParmsArray>("negative index", -2, V(Dict()), Node<CTX::CDecodeParms>()),
        K<CTX::CStream>("string", "F", V(Str("data.bin")), Node<CTX::CFileSpecString>()),
        K<CTX::CStream>("dictionary", "F", V(Dict({{"Type", Name("Filespec")}})), Node<CTX::CFileSpecDict>()),
        K<CTX::CStream>("embedded-file spec", "F", V(pEmbeddedSpec), Node<CTX::CEmbeddedFileSpec>()),
        K<CTX::CStream>("array", "F", V(Arr({Str("a")})), c_pNone),
        K<CTX::CStream>("missing", "F", V(None()), c_pNone),
        K<CTX::CStream>("array", "FFilter", V(Arr()), Node<CTX::CFilterArray>()),
        K<CTX::CStream>("name", "FFilter", V(Name("LZW")), Node<CTX::CFilter>()),
        K<CTX::CStream>("string", "FFilter", V(Str("LZW")), c_pNone),
        K<CTX::CStream>("dictionary", "FDecodeParms", V(Dict()), Node<CTX::CDecodeParms>()),
        K<CTX::CStream>("array", "FDecodeParms", V(Arr()), Node<CTX::CDecodeParmsArray>()),
        K<CTX::CStream>("boolean", "FDecodeParms", V(Bool(true)), c_pNone),
        K<CTX::CStream>("integer", "Length", V(Int(10)), c_pNone),
        K<CTX::CStream>("integer", "DL", V(Int(10)), c_pNone),
        K<CTX::CStream>("lower case", "filter", V(Name("FlateDecode")), c_pNone),
        K<CTX::CJBIG2DecodeParms>("stream", "JBIG2Globals", Ref(eGlobals), Node<CTX::CJBIG2Globals>()),
        K<CTX::CJBIG2DecodeParms>("missing", "JBIG2Globals", V(None()), Node<CNull>()),
        K<CTX::CJBIG2DecodeParms>("integer", "Predictor", V(Int(12)), c_pNone),
        K<CTX::CDecodeParms>("integer", "Predictor", V(Int(12)), c_pNone),
        K<CTX::CDecodeParms>("stream", "JBIG2Globals", Ref(eGlobals), c_pNone),
        K<CTX::CJBIG2Globals>("name", "Filter", V(Name("FlateDecode")), Node<CTX::CFilter>()),
        K<CTX::CJBIG2Globals>("integer", "Length", V(Int(0)), c_pNone),
    });
}

// --- XObjects ----------------------------------------------------------------------------

TEST(SchemaResources, XObjectRuleChoosesTheFamily)
{
    // The same objects are looked up in two places, as an entry of the XObject resources and as G
    // of a soft mask, to hold both to one rule. The key "X" has no meaning, as any name will do in
    // that category.
    auto xobject = [](int n) { return Key(Node<CTX::CXObjectResources>(), "X", Obj(n)); };
    auto gstateG = [](int n) { return Key(Node<CTX::CSMaskDict>(), "G", Obj(n)); };
    std::vector<CCase> cases;
    // The order in which the rule decides can be read from the rows: a Subtype that is present
    // settles the family, and without one an array BBox means a form and an integer Width an
    // image. Within the family, ImageMask true gives CMaskImage, and the S of a Group dictionary
    // chooses between CGroup and CTransparencyGroup.
    struct {
        int m_n;
        CTX::IContext const* m_pNode;
        char const* m_szWhat;
    } const table[] = {
        {eImage, Node<CTX::CImage>(), "Subtype Image"},
        {eStencil, Node<CTX::CMaskImage>(), "image with ImageMask true"},
        {eImageMaskFalse, Node<CTX::CImage>(), "image with ImageMask false"},
        {eForm, Node<CTX::CForm>(), "Subtype Form"},
        {eTransparencyGroup, Node<CTX::CTransparencyGroup>(), "form with a transparency group"},
        {eOtherGroup, Node<CTX::CGroup>(), "form with another group"},
        {eFormGroupName, Node<CTX::CForm>(), "form whose Group is no dictionary"},
        {eBBoxOnly, Node<CTX::CForm>(), "no Subtype, array BBox"},
        {eWidthOnly, Node<CTX::CImage>(), "no Subtype, integer Width"},
        {eWidthReal, c_pNone, "no Subtype, real Width"},
        {ePostScript, c_pNone, "Subtype PS"},
        {eBareStream, c_pNone, "no Subtype, no array BBox, no integer Width"},
    };
    // Each row makes two cases with the same expected node, so the 12 rows give 24 and the missing
    // G below makes 25. A row added to the table is checked in both places without further work.
    for (auto const& row : table) {
        // Copied out of the row so that the lambdas capture a plain number together with a copy of
        // the lookup they call; they run later, in RunCases().
        int const n = row.m_n;
        cases.push_back(CCase{std::string("XObject resource: ") + row.m_szWhat, [=] { return xobject(n); }, row.m_pNode});
        cases.push_back(CCase{std::string("soft-mask G: ") + row.m_szWhat, [=] { return gstateG(n); }, row.m_pNode});
    }
    cases.push_back(CCase{"soft-mask G missing", [] { return Key(Node<CTX::CSMaskDict>(), "G", None()); }, c_pNone});
    RunCases(cases);
}

// The three image nodes differ mostly in the keys they leave untyped. Mask, SMask and Alternates
// answer only under CImage among them, ColorSpace not under CMaskImage, and ImageMask just there.
// CForm gives no node for Group, since a form with a group dictionary is already CGroup or
// CTransparencyGroup by the XObject rule.
TEST(SchemaResources, XObjectKeysOfFormsAndImages)
{
    RunCases({
        K<CTX::CForm>("array", "BBox", V(Arr()), Node<CTX::CRectangle>()),
        K<CTX::CForm>("array", "Matrix", V(Arr()), Node<CTX::CMatrix>()),
        K<CTX::CForm>("dictionary", "Resources", V(Dict()), Node<CTX::CResources>()),
        K<CTX::CForm>("string (no kind test)", "Resources", V(Str("x")), Node<CTX::CResources>()),
        K<CTX::CForm>("dictionary", "Ref", V(Dict()), Node<CTX::CReference>()),
        K<CTX::CForm>("stream", "Metadata", Ref(eXmlMetadata), Node<CTX::CMetadata>()),
        K<CTX::CForm>("missing", "Metadata", V(None()), Node<CNull>()),
        K<CTX::CForm>("dictionary", "PieceInfo", V(Dict()), Node<CTX::CPagePiece>()),
        K<CTX::CForm>("dictionary", "OPI", V(Dict()), Node<CTX::COPI>()),
        K<CTX::CForm>("integer", "StructParent", V(Int(3)), Node<CTX::CStructParent>()),
        K<CTX::CForm>("integer", "StructParents", V(Int(3)), Node<CTX::CStructParents>()),
        K<CTX::CForm>("name", "Name", V(Name("Fm0")), Node<CTX::CVolatile<CTX::eVolatileState, CTX::CName>>()),
        K<CTX::CForm>("group", "OC", Ref(eOCG), Node<CTX::COCGroup>()),
        K<CTX::CForm>("membership", "OC", Ref(eOCMD), Node<CTX::COCMD>()),
        K<CTX::CForm>("missing (by the rule)", "OC", V(None()), Node<CTX::COC>()),
        K<CTX::CForm>("array", "AF", V(Arr()), Node<CTX::CAssociatedFilesArray>()),
        K<CTX::CForm>("name", "Filter", V(Name("FlateDecode")), Node<CTX::CFilter>()),
        K<CTX::CForm>("integer", "Length", V(Int(5)), c_pNone),
        K<CTX::CForm>("name", "Subtype", V(Name("Form")), c_pNone),
        K<CTX::CForm>("dictionary", "Group", V(Dict()), c_pNone),
        K<CTX::CImage>("name", "ColorSpace", V(Name("DeviceRGB")), Node<CTX::CDeviceColorSpace>()),
        K<CTX::CImage>("stencil stream", "Mask", Ref(eStencil), Node<CTX::CMaskImage>()),
        K<CTX::CImage>("array", "Mask", V(Arr({Int(0), Int(3)})), Node<CTX::CColorKeyMask>()),
        K<CTX::CImage>("dictionary", "Mask", V(Dict()), c_pNone),
        K<CTX::CImage>("name", "Mask", V(Name("None")), c_pNone),
        K<CTX::CImage>("missing", "Mask", V(None()), c_pNone),
        K<CTX::CImage>("array", "Alternates", V(Arr()), Node<CTX::CArrayImpRep<CTX::CAlternate>>()),
        K<CTX::CImage>("stream", "SMask", Ref(eSoftMask), Node<CTX::CSMaskImage>()),
        K<CTX::CImage>("missing", "SMask", V(None()), Node<CNull>()),
        K<CTX::CImage>("boolean", "ImageMask", V(Bool(true)), c_pNone),
        K<CTX::CImage>("name", "Name", V(Name("Im0")), Node<CTX::CVolatile<CTX::eVolatileState, CTX::CName>>()),
        K<CTX::CImage>("stream", "Metadata", Ref(eXmlMetadata), Node<CTX::CMetadata>()),
        K<CTX::CImage>("array", "BBox", V(Arr()), c_pNone),
        K<CTX::CImage>("array", "Filter", V(Arr()), Node<CTX::CFilterArray>()),
        K<CTX::CImage>("integer", "Width", V(Int(1)), c_pNone),
        K<CTX::CMaskImage>("boolean", "ImageMask", V(Bool(true)), Node<CTX::CBoolean>()),
        K<CTX::CMaskImage>("missing", "ImageMask", V(None()), Node<CNull>()),
        K<CTX::CMaskImage>("stream", "Mask", Ref(eStencil), c_pNone),
        K<CTX::CMaskImage>("name", "ColorSpace", V(Name("DeviceGray")), c_pNone),
        K<CTX::CMaskImage>("stream", "SMask", Ref(eSoftMask), c_pNone),
        K<CTX::CMaskImage>("array", "Alternates", V(Arr()), c_pNone),
        K<CTX::CMaskImage>("name", "Filter", V(Name("CCITTFaxDecode")), Node<CTX::CFilter>()),
        K<CTX::CSMaskImage>("name", "ColorSpace", V(Name("DeviceGray")), Node<CTX::CDeviceColorSpace>()),
        K<CTX::CSMaskImage>("stream", "Mask", Ref(eStencil), c_pNone),
        K<CTX::CSMaskImage>("stream", "SMask", Ref(eSoftMask), c_pNone),
        K<CTX::CSMaskImage>("array", "Alternates", V(Arr()), c_pNone),
        K<CTX::CSMaskImage>("boolean", "ImageMask", V(Bool(false)), c_pNone),
        K<CTX::CSMaskImage>("integer", "StructParent", V(Int(1)), Node<CTX::CStructParent>()),
        I<CTX::CColorKeyMask>("integer", 0, V(Int(0)), Node<CTX::CInteger>()),
        I<CTX::CColorKeyMask>("integer", 5, V(Int(255)), Node<CTX::CInteger>()),
        I<CTX::CColorKeyMask>("negative index", -1, V(Int(255)), Node<CTX::CInteger>()),
        I<CTX::CColorKeyMask>("missing", 2, V(None()), Node<CNull>()),
        IP("Alternates [0]", [] { return Key(Node<CTX::CImage>(), "Alternates", Arr()); }, 0, V(Dict()),
           Node<CTX::CAlternate>()),
        IP("Alternates [7]", [] { return Key(Node<CTX::CImage>(), "Alternates", Arr()); }, 7, V(Dict()),
           Node<CTX::CAlternate>()),
        IP("Alternates [-1]", [] { return Key(Node<CTX::CImage>(), "Alternates", Arr()); }, -1, V(Dict()),
           Node<CTX::CAlternate>()),
        K<CTX::CAlternate>("image", "Image", Ref(eImage), Node<CTX::CImage>()),
        K<CTX::CAlternate>("stencil (by the image rule)", "Image", Ref(eStencil), Node<CTX::CMaskImage>()),
        K<CTX::CAlternate>("missing (by the image rule)", "Image", V(None()), Node<CTX::CImage>()),
        K<CTX::CAlternate>("boolean", "DefaultsForPrinting", V(Bool(true)), Node<CTX::CBoolean>()),
        K<CTX::CAlternate>("group", "OC", Ref(eOCG), Node<CTX::COCGroup>()),
        K<CTX::CAlternate>("missing", "OC", V(None()), Node<CTX::COC>()),
        K<CTX::CAlternate>("name", "Name", V(Name("x")), c_pNone),
        K<CTX::COPI>("dictionary", "1.3", V(Dict()), c_pNone),
        K<CTX::COPI>("dictionary", "2.0", V(Dict()), c_pNone),
        K<CTX::CReference>("string", "F", V(Str("other.pdf")), c_pNone),
        K<CTX::CReference>("integer", "Page", V(Int(1)), c_pNone),
    });
}

// CGroup looks at S to choose the attributes' node and falls back to CGroupAttrs when the value is
// missing. CTransparencyGroup has the choice behind it: it answers CTransparencyGroupAttrs even
// for S /Knockout, and CNull for a missing value.
TEST(SchemaResources, GroupsByTheirKind)
{
    // S is the entry that decides. CS is typed only on the transparency side: the same DeviceRGB
    // name gives a colour space under CTransparencyGroupAttrs and no node under CGroupAttrs.
    CObjectPtr const pTransparency = Dict({{"S", Name("Transparency")}});
    CObjectPtr const pKnockout = Dict({{"S", Name("Knockout")}});
    RunCases({
        K<CTX::CGroup>("transparency attributes", "Group", V(pTransparency), Node<CTX::CTransparencyGroupAttrs>()),
        K<CTX::CGroup>("other attributes", "Group", V(pKnockout), Node<CTX::CGroupAttrs>()),
        K<CTX::CGroup>("missing (by the rule)", "Group", V(None()), Node<CTX::CGroupAttrs>()),
        K<CTX::CGroup>("array", "BBox", V(Arr()), Node<CTX::CRectangle>()),
        K<CTX::CGroup>("dictionary", "Resources", V(Dict()), Node<CTX::CResources>()),
        K<CTX::CGroup>("name", "Name", V(Name("Fm1")), Node<CTX::CVolatile<CTX::eVolatileState, CTX::CName>>()),
        K<CTX::CGroup>("name", "Filter", V(Name("FlateDecode")), Node<CTX::CFilter>()),
        K<CTX::CTransparencyGroup>("other attributes", "Group", V(pKnockout), Node<CTX::CTransparencyGroupAttrs>()),
        K<CTX::CTransparencyGroup>("transparency attributes", "Group", V(pTransparency),
                                   Node<CTX::CTransparencyGroupAttrs>()),
        K<CTX::CTransparencyGroup>("missing", "Group", V(None()), Node<CNull>()),
        K<CTX::CTransparencyGroup>("array", "Matrix", V(Arr()), Node<CTX::CMatrix>()),
        K<CTX::CTransparencyGroupAttrs>("name", "CS", V(Name("DeviceRGB")), Node<CTX::CDeviceColorSpace>()),
        K<CTX::CTransparencyGroupAttrs>("ICC array", "CS", V(Arr({Name("ICCBased"), Ref(eGlobals)()})),
                                        Node<CTX::CICCBasedColorSpace>()),
        K<CTX::CTransparencyGroupAttrs>("missing", "CS", V(None()), c_pNone),
        K<CTX::CTransparencyGroupAttrs>("name", "S", V(Name("Transparency")), Node<CTX::CName>()),
        K<CTX::CTransparencyGroupAttrs>("boolean", "I", V(Bool(true)), c_pNone),
        K<CTX::CTransparencyGroupAttrs>("boolean", "K", V(Bool(true)), c_pNone),
        K<CTX::CGroupAttrs>("name", "S", V(Name("Knockout")), Node<CTX::CName>()),
        K<CTX::CGroupAttrs>("missing", "S", V(None()), Node<CNull>()),
        K<CTX::CGroupAttrs>("name", "CS", V(Name("DeviceRGB")), c_pNone),
    });
}

// --- Graphics states ---------------------------------------------------------------------

TEST(SchemaResources, GraphicsStatesAndSoftMasks)
{
    using CFontPair = CTX::CArrayImp<CTX::CFont, CTX::CReal>;
    using CTransferFunction = CTX::CAltType<CTX::CName, CTX::CFunction>;
    using CTransferArray = CTX::CArrayImp<CTransferFunction, CTransferFunction, CTransferFunction, CTransferFunction>;
    // A type 2 function can be a plain dictionary, so it is built here, while types 0 and 4 are
    // streams and come from the parsed file through Ref(). The empty Domain does no harm, as the
    // choice goes by FunctionType.
    CObjectPtr const pType2 = Dict({{"FunctionType", Int(2)}, {"Domain", Arr()}, {"N", Int(1)}});
    // A function type for which the lookup gives no node: being a dictionary with a FunctionType
    // is not sufficient, the number has to be a known one.
    CObjectPtr const pType1Function = Dict({{"FunctionType", Int(1)}});
    CObjectPtr const pType1Font = Dict({{"Type", Name("Font")}, {"Subtype", Name("Type1")}});
    // The node for the array form of TR, which has four places. Indexes 0 to 3 take a name or a
    // function each; 4 and -1 give no node. A missing element gives none either, because a choice
    // between alternatives needs a value to go by.
    auto tr = [] { return Key(Node<CTX::CExtGState>(), "TR", Arr()); };
    // The array under Font has two places, a font and a number, so index 2 is already outside. A
    // missing number gives CNull, unlike a missing element of TR, since that place has one fixed
    // node and no alternatives.
    auto font = [] { return Key(Node<CTX::CExtGState>(), "Font", Arr()); };
    RunCases({
        K<CTX::CExtGState>("array", "Font", V(Arr()), Node<CFontPair>()),
        K<CTX::CExtGState>("missing", "Font", V(None()), Node<CNull>()),
        IP("ExtGState Font [0] font", font, 0, V(pType1Font), Node<CTX::CType1Font>()),
        IP("ExtGState Font [1] number", font, 1, V(Real(12)), Node<CTX::CReal>()),
        IP("ExtGState Font [1] missing", font, 1, V(None()), Node<CNull>()),
        IP("ExtGState Font [2]", font, 2, V(Int(1)), c_pNone),
        IP("ExtGState Font [-1]", font, -1, V(Int(1)), c_pNone),
        K<CTX::CExtGState>("function dictionary", "BG", V(pType2), Node<CTX::CType2Function>()),
        K<CTX::CExtGState>("sampled function stream", "BG", Ref(eSampledFunction), Node<CTX::CType0Function>()),
        K<CTX::CExtGState>("name", "BG", V(Name("Default")), Node<CTX::CName>()),
        K<CTX::CExtGState>("type 1 function", "BG", V(pType1Function), c_pNone),
        K<CTX::CExtGState>("array", "BG", V(Arr()), c_pNone),
        K<CTX::CExtGState>("string", "BG", V(Str("x")), c_pNone),
        K<CTX::CExtGState>("number", "BG", V(Int(0)), c_pNone),
        K<CTX::CExtGState>("missing", "BG", V(None()), c_pNone),
        K<CTX::CExtGState>("calculator stream", "BG2", Ref(eCalcFunction), Node<CTX::CType4Function>()),
        K<CTX::CExtGState>("name", "BG2", V(Name("Default")), Node<CTX::CName>()),
        K<CTX::CExtGState>("function dictionary", "UCR", V(pType2), Node<CTX::CType2Function>()),
        K<CTX::CExtGState>("array", "UCR", V(Arr()), c_pNone),
        K<CTX::CExtGState>("name", "UCR2", V(Name("Default")), Node<CTX::CName>()),
        K<CTX::CExtGState>("number", "UCR2", V(Real(0.5)), c_pNone),
        K<CTX::CExtGState>("name", "TR", V(Name("Identity")), Node<CTX::CName>()),
        K<CTX::CExtGState>("function dictionary", "TR", V(pType2), Node<CTX::CType2Function>()),
        K<CTX::CExtGState>("sampled function stream", "TR", Ref(eSampledFunction), Node<CTX::CType0Function>()),
        K<CTX::CExtGState>("array", "TR", V(Arr()), Node<CTransferArray>()),
        K<CTX::CExtGState>("string", "TR", V(Str("x")), c_pNone),
        K<CTX::CExtGState>("number", "TR", V(Int(1)), c_pNone),
        K<CTX::CExtGState>("missing", "TR", V(None()), c_pNone),
        IP("ExtGState TR [2] name", tr, 2, V(Name("Identity")), Node<CTX::CName>()),
        IP("ExtGState TR [2] function", tr, 2, V(pType2), Node<CTX::CType2Function>()),
        IP("ExtGState TR [0] stream", tr, 0, Ref(eSampledFunction), Node<CTX::CType0Function>()),
        IP("ExtGState TR [3] array", tr, 3, V(Arr()), c_pNone),
        IP("ExtGState TR [1] missing", tr, 1, V(None()), c_pNone),
        IP("ExtGState TR [4]", tr, 4, V(Name("Identity")), c_pNone),
        IP("ExtGState TR [-1]", tr, -1, V(Name("Identity")), c_pNone),
        K<CTX::CExtGState>("array", "TR2", V(Arr()), Node<CTransferArray>()),
        K<CTX::CExtGState>("name", "TR2", V(Name("Default")), Node<CTX::CName>()),
        K<CTX::CExtGState>("function dictionary", "TR2", V(pType2), Node<CTX::CType2Function>()),
        K<CTX::CExtGState>("name", "SMask", V(Name("None")), Node<CTX::CName>()),
        K<CTX::CExtGState>("dictionary", "SMask", V(Dict({{"S", Name("Luminosity")}})), Node<CTX::CSMaskDict>()),
        K<CTX::CExtGState>("indirect stream", "SMask", Ref(eParmsStream), Node<CTX::CSMaskDict>()),
        K<CTX::CExtGState>("string", "SMask", V(Str("None")), c_pNone),
        K<CTX::CExtGState>("missing", "SMask", V(None()), c_pNone),
        K<CTX::CExtGState>("number", "LW", V(Int(1)), c_pNone),
        K<CTX::CExtGState>("array", "D", V(Arr()), c_pNone),
        K<CTX::CExtGState>("name", "BM", V(Name("Multiply")), c_pNone),
        K<CTX::CExtGState>("number", "CA", V(Real(0.5)), c_pNone),
        K<CTX::CExtGState>("name", "Type", V(Name("ExtGState")), c_pNone),
        K<CTX::CSMaskDict>("transparency group", "G", Ref(eTransparencyGroup), Node<CTX::CTransparencyGroup>()),
        K<CTX::CSMaskDict>("name", "TR", V(Name("Identity")), Node<CTX::CName>()),
        K<CTX::CSMaskDict>("function dictionary", "TR", V(pType2), Node<CTX::CType2Function>()),
        K<CTX::CSMaskDict>("array", "TR", V(Arr()), c_pNone),
        K<CTX::CSMaskDict>("missing", "TR", V(None()), c_pNone),
        K<CTX::CSMaskDict>("name", "S", V(Name("Alpha")), c_pNone),
        K<CTX::CSMaskDict>("array", "BC", V(Arr()), c_pNone),
    });
}

// --- Property lists, optional content, geometry --------------------------------------------

TEST(SchemaResources, PropertyListsAndOptionalContent)
{
    // The array form of OCGs repeats one element type, so indexes 0, 3 and -1 answer alike, and an
    // empty dictionary in it is a COCGroup without any look at its Type. Directly under OCGs the
    // kind of the value decides between a group and an array, and a name or a missing value gets
    // no node.
    auto ocgs = [] { return Key(Node<CTX::COCMD>(), "OCGs", Arr()); };
    RunCases({
        K<CTX::CProperties>("stream", "Metadata", Ref(eXmlMetadata), Node<CTX::CMetadata>()),
        K<CTX::CProperties>("missing", "Metadata", V(None()), Node<CNull>()),
        K<CTX::CProperties>("array", "AF", V(Arr()), Node<CTX::CAssociatedFilesArray>()),
        K<CTX::CProperties>("integer", "MCID", V(Int(0)), c_pNone),
        K<CTX::COCMD>("group", "OCGs", Ref(eOCG), Node<CTX::COCGroup>()),
        K<CTX::COCMD>("direct group", "OCGs", V(Dict({{"Type", Name("OCG")}})), Node<CTX::COCGroup>()),
        K<CTX::COCMD>("array", "OCGs", V(Arr()), Node<CTX::CArrayImpRep<CTX::COCGroup>>()),
        K<CTX::COCMD>("name", "OCGs", V(Name("x")), c_pNone),
        K<CTX::COCMD>("missing", "OCGs", V(None()), c_pNone),
        K<CTX::COCMD>("name", "P", V(Name("AnyOn")), c_pNone),
        K<CTX::COCMD>("array", "VE", V(Arr()), c_pNone),
        IP("OCMD OCGs [0]", ocgs, 0, Ref(eOCG), Node<CTX::COCGroup>()),
        IP("OCMD OCGs [3]", ocgs, 3, V(Dict()), Node<CTX::COCGroup>()),
        IP("OCMD OCGs [-1]", ocgs, -1, V(Dict()), Node<CTX::COCGroup>()),
        IP("OCMD OCGs [1] missing", ocgs, 1, V(None()), Node<CNull>()),
        K<CTX::COCGroup>("string", "Name", V(Str("layer")), c_pNone),
        K<CTX::COCGroup>("dictionary", "Usage", V(Dict()), c_pNone),
        K<CTX::COC>("name", "Type", V(Name("OCG")), c_pNone),
    });
}

// Six places for a matrix and four for a rectangle, so 5 and 3 are the last valid indexes and 6
// and 4 give no node. Inside the range the value's kind is not tested: a name still answers CReal,
// and a missing number CNull.
TEST(SchemaResources, MatrixAndRectangle)
{
    RunCases({
        I<CTX::CMatrix>("number", 0, V(Int(1)), Node<CTX::CReal>()),
        I<CTX::CMatrix>("number", 5, V(Real(0.5)), Node<CTX::CReal>()),
        I<CTX::CMatrix>("missing", 2, V(None()), Node<CNull>()),
        I<CTX::CMatrix>("past the end", 6, V(Int(0)), c_pNone),
        I<CTX::CMatrix>("negative index", -1, V(Int(0)), c_pNone),
        I<CTX::CRectangle>("number", 0, V(Int(0)), Node<CTX::CReal>()),
        I<CTX::CRectangle>("number", 3, V(Real(612)), Node<CTX::CReal>()),
        I<CTX::CRectangle>("name (no kind test)", 1, V(Name("x")), Node<CTX::CReal>()),
        I<CTX::CRectangle>("past the end", 4, V(Int(0)), c_pNone),
        I<CTX::CRectangle>("negative index", -1, V(Int(0)), c_pNone),
    });
}

// --- The stream kinds and XObject nodes as a whole ------------------------------------------

// Every stream kind stands over CStream and answers its keys after its own; no stream kind
// types Length or DL.
TEST(SchemaResources, EveryStreamKindAnswersTheStreamKeys)
{
    // A new stream kind should get a row here; the loop then checks its base classes and the
    // shared keys. The name is used for the trace alone, so it does not have to match the schema's
    // own spelling for the checks to work.
    struct {
        char const* m_szName;
        CTX::IContext const* m_pNode;
    } const kinds[] = {
        {"CStream", Node<CTX::CStream>()},
        {"CJBIG2Globals", Node<CTX::CJBIG2Globals>()},
        {"CForm", Node<CTX::CForm>()},
        {"CGroup", Node<CTX::CGroup>()},
        {"CTransparencyGroup", Node<CTX::CTransparencyGroup>()},
        {"CImage", Node<CTX::CImage>()},
        {"CMaskImage", Node<CTX::CMaskImage>()},
        {"CSMaskImage", Node<CTX::CSMaskImage>()},
        {"CThumbnail", Node<CTX::CThumbnail>()},
        {"CAppearanceStream", Node<CTX::CAppearanceStream>()},
        {"CTilingPattern", Node<CTX::CTilingPattern>()},
        {"CContent", Node<CTX::CContent>()},
        {"CRichTextStream", Node<CTX::CRichTextStream>()},
        {"CXFA", Node<CTX::CXFA>()},
        {"CLookupStream", Node<CTX::CLookupStream>()},
        {"CCIDSet", Node<CTX::CCIDSet>()},
        {"CCIDToGIDMap", Node<CTX::CCIDToGIDMap>()},
        {"CUCSCMap", Node<CTX::CUCSCMap>()},
        {"CSound", Node<CTX::CSound>()},
        {"CCert", Node<CTX::CCert>()},
        {"CCRL", Node<CTX::CCRL>()},
        {"COCSP", Node<CTX::COCSP>()},
        {"CEmbeddedFile", Node<CTX::CEmbeddedFile>()},
        {"CEmbeddedCMap", Node<CTX::CEmbeddedCMap>()},
        {"CICCProfile", Node<CTX::CICCProfile>()},
        {"CFontFile", Node<CTX::CFontFile>()},
        {"CMetadata", Node<CTX::CMetadata>()},
        {"CDocumentMetadata", Node<CTX::CDocumentMetadata>()},
        {"CType0Function", Node<CTX::CType0Function>()},
        {"CType4Function", Node<CTX::CType4Function>()},
    };
    // Has EF but no Type, unlike the spec in StreamKeys, which shows that EF is enough to get
    // CEmbeddedFileSpec.
    CObjectPtr const pEmbeddedSpec = Dict({{"EF", Dict({{"F", Obj(eGlobals)}})}});
    // The shared keys are asked of each kind because a derived node answers its own keys first and
    // must then pass on the ones it does not know. A kind that stopped there would lose Filter or
    // DecodeParms, and this loop would name it by its trace.
    for (auto const& kind : kinds) {
        SCOPED_TRACE(kind.m_szName);
        EXPECT_NE(dynamic_cast<CTX::CStream const*>(kind.m_pNode), nullptr);
        EXPECT_NE(dynamic_cast<CTX::CStmObj const*>(kind.m_pNode), nullptr);
        EXPECT_EQ(Key(kind.m_pNode, "Filter", Name("FlateDecode")), Node<CTX::CFilter>());
        EXPECT_EQ(Key(kind.m_pNode, "Filter", Arr()), Node<CTX::CFilterArray>());
        // The integer makes sure that the kind test of Filter also holds below CStream; an answer
        // by key alone would show up here.
        EXPECT_EQ(Key(kind.m_pNode, "Filter", Int(1)), nullptr);
        EXPECT_EQ(Key(kind.m_pNode, "DecodeParms", Dict()), Node<CTX::CDecodeParms>());
        EXPECT_EQ(Key(kind.m_pNode, "F", Str("ext.dat")), Node<CTX::CFileSpecString>());
        EXPECT_EQ(Key(kind.m_pNode, "F", pEmbeddedSpec), Node<CTX::CEmbeddedFileSpec>());
        EXPECT_EQ(Key(kind.m_pNode, "FFilter", Name("LZWDecode")), Node<CTX::CFilter>());
        EXPECT_EQ(Key(kind.m_pNode, "FDecodeParms", Arr()), Node<CTX::CDecodeParmsArray>());
        // Both length entries are plain numbers without a node. They are asked for so that a
        // derived kind does not start typing them unnoticed.
        EXPECT_EQ(Key(kind.m_pNode, "Length", Int(10)), nullptr);
        EXPECT_EQ(Key(kind.m_pNode, "DL", Int(10)), nullptr);
        auto const* pObject = dynamic_cast<CTX::CObject const*>(kind.m_pNode);
        // ASSERT guards the two calls after it against a null pointer. It ends the whole test, so
        // the kinds that follow in the table are then not checked.
        ASSERT_NE(pObject, nullptr);
        // The argument is a mask of classes, and 7 joins 1, 2 and 4, so one call checks that the
        // node carries none of the three.
        EXPECT_FALSE(pObject->IsVolatile(7));
        EXPECT_FALSE(pObject->IsWeakReference());
    }
}

// Besides the keys each kind adds, the table holds near misses. Range is typed for both function
// kinds, but Encode and Decode just for CType0Function; Domain has no node under CType4Function.
// The element cases 0 and 7 show that Range repeats CReal with no fixed length.
TEST(SchemaResources, StreamKindsWithKeysOfTheirOwn)
{
    using CReals = CTX::CArrayImpRep<CTX::CReal>;
    RunCases({
        K<CTX::CICCProfile>("stream", "Metadata", Ref(eXmlMetadata), Node<CTX::CMetadata>()),
        K<CTX::CICCProfile>("missing", "Metadata", V(None()), Node<CNull>()),
        K<CTX::CICCProfile>("device name", "Alternate", V(Name("DeviceRGB")), Node<CTX::CDeviceColorSpace>()),
        K<CTX::CICCProfile>("unknown name", "Alternate", V(Name("Foo")), c_pNone),
        K<CTX::CICCProfile>("integer", "N", V(Int(3)), c_pNone),
        K<CTX::CFontFile>("stream", "Metadata", Ref(eXmlMetadata), Node<CTX::CMetadata>()),
        K<CTX::CFontFile>("integer", "Length3", V(Int(0)), c_pNone),
        K<CTX::CFontFile>("name", "Subtype", V(Name("Type1C")), c_pNone),
        K<CTX::CMetadata>("name", "Type", V(Name("Metadata")), Node<CTX::CName>()),
        K<CTX::CMetadata>("name", "Subtype", V(Name("XML")), Node<CTX::CName>()),
        K<CTX::CDocumentMetadata>("name", "Subtype", V(Name("XML")), Node<CTX::CName>()),
        K<CTX::CEmbeddedCMap>("dictionary", "CIDSystemInfo", V(Dict()), Node<CTX::CCIDSystemInfo>()),
        K<CTX::CEmbeddedFile>("dictionary", "Params", V(Dict()), Node<CTX::CEmbeddedFileParams>()),
        K<CTX::CType4Function>("array", "Range", V(Arr()), Node<CReals>()),
        K<CTX::CType4Function>("array", "Encode", V(Arr()), c_pNone),
        K<CTX::CType4Function>("array", "Decode", V(Arr()), c_pNone),
        K<CTX::CType4Function>("array", "Domain", V(Arr()), c_pNone),
        K<CTX::CType0Function>("array", "Encode", V(Arr()), Node<CReals>()),
        K<CTX::CType0Function>("array", "Decode", V(Arr()), Node<CReals>()),
        K<CTX::CType0Function>("array", "Range", V(Arr()), Node<CReals>()),
        K<CTX::CType0Function>("array", "Size", V(Arr()), c_pNone),
        IP("Type 4 Range [0]", [] { return Key(Node<CTX::CType4Function>(), "Range", Arr()); }, 0, V(Int(0)),
           Node<CTX::CReal>()),
        IP("Type 4 Range [7]", [] { return Key(Node<CTX::CType4Function>(), "Range", Arr()); }, 7, V(Real(1)),
           Node<CTX::CReal>()),
        // The sampled function stream of a graphics state answers the same under a shading.
        K<CTX::CType2Shading>("sampled function stream", "Function", Ref(eSampledFunction),
                              Node<CTX::CType0Function>()),
    });

    // Length1 and Length2 are checked apart from the table because their marks matter too, not
    // only which node is answered. Length3 is in the table above and has no node.
    auto const* pLength1 = dynamic_cast<CTX::CObject const*>(Key(Node<CTX::CFontFile>(), "Length1", Int(100)));
    auto const* pLength2 = dynamic_cast<CTX::CObject const*>(Key(Node<CTX::CFontFile>(), "Length2", Int(100)));
    // A lookup without an answer leaves a null pointer after the cast, which the ASSERT catches
    // before p is used.
    for (auto const* p : {pLength1, pLength2}) {
        ASSERT_NE(p, nullptr);
        EXPECT_NE(dynamic_cast<CTX::CInteger const*>(p), nullptr);
        // Volatile in class 1 and in neither 2 nor 4, although the node still passes as a
        // CInteger.
        EXPECT_TRUE(p->IsVolatile(1));
        EXPECT_FALSE(p->IsVolatile(2));
        EXPECT_FALSE(p->IsVolatile(4));
    }
}

// The volatile marks of an XObject's Name, StructParent and StructParents are class 1 only.
TEST(SchemaResources, VolatileEntriesOfXObjects)
{
    // The rows take the keys through different nodes, among them CMaskImage and
    // CTransparencyGroup, to show that the marked entries are also answered by the more special
    // images and forms.
    struct {
        char const* m_szWhat;
        CTX::IContext const* m_pParent;
        char const* m_szKey;
        CObjectPtr m_pValue;
    } const table[] = {
        {"image Name", Node<CTX::CImage>(), "Name", Name("Im1")},
        {"form Name", Node<CTX::CForm>(), "Name", Name("Fm1")},
        {"stencil Name", Node<CTX::CMaskImage>(), "Name", Name("Im2")},
        {"transparency group Name", Node<CTX::CTransparencyGroup>(), "Name", Name("Fm2")},
        {"image StructParent", Node<CTX::CImage>(), "StructParent", Int(4)},
        {"form StructParents", Node<CTX::CForm>(), "StructParents", Int(4)},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.m_szWhat);
        // The lookup gives an IContext, while the marks are asked of a CObject, hence the cast. It
        // yields null if there is no answer or the node is no CObject, and the ASSERT below stops
        // on both.
        auto const* p = dynamic_cast<CTX::CObject const*>(Key(row.m_pParent, row.m_szKey, row.m_pValue));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsVolatile(1));
        EXPECT_FALSE(p->IsVolatile(2));
        EXPECT_FALSE(p->IsVolatile(4));
        // The mask 7 contains class 1, so it must be true although 2 and 4 taken alone are false.
        // A test for all classes at once, in place of any of them, would fail here.
        EXPECT_TRUE(p->IsVolatile(7));
        EXPECT_FALSE(p->IsWeakReference());
    }
    // The mark does not hide the value's type: CVolatile over CName can still be cast to CName, so
    // code that looks for names finds this entry too.
    auto const* pName = Key(Node<CTX::CImage>(), "Name", Name("Im1"));
    EXPECT_NE(dynamic_cast<CTX::CName const*>(pName), nullptr);
}

// Walkers tell objects apart by the type of their node, derivation included.
TEST(SchemaResources, BasesThatWalkersTest)
{
    // The flags follow the order XObject, form, image, stream. Image here means CImage, so the
    // stencil and soft-mask nodes have false there. CTilingPattern has BBox and Resources like a
    // form, yet it is no XObject, and a walker that counts XObjects must not count it.
    struct {
        char const* m_szWhat;
        CTX::IContext const* m_pNode;
        bool m_bXObject, m_bForm, m_bImage, m_bStream;
    } const table[] = {
        {"CForm", Node<CTX::CForm>(), true, true, false, true},
        {"CGroup", Node<CTX::CGroup>(), true, true, false, true},
        {"CTransparencyGroup", Node<CTX::CTransparencyGroup>(), true, true, false, true},
        {"CAppearanceStream", Node<CTX::CAppearanceStream>(), true, true, false, true},
        {"CImage", Node<CTX::CImage>(), true, false, true, true},
        {"CThumbnail", Node<CTX::CThumbnail>(), true, false, true, true},
        {"CMaskImage", Node<CTX::CMaskImage>(), true, false, false, true},
        {"CSMaskImage", Node<CTX::CSMaskImage>(), true, false, false, true},
        {"CTilingPattern", Node<CTX::CTilingPattern>(), false, false, false, true},
        {"CJBIG2Globals", Node<CTX::CJBIG2Globals>(), false, false, false, true},
        {"CResources", Node<CTX::CResources>(), false, false, false, false},
        {"CExtGState", Node<CTX::CExtGState>(), false, false, false, false},
        {"CSMaskDict", Node<CTX::CSMaskDict>(), false, false, false, false},
        {"CAlternate", Node<CTX::CAlternate>(), false, false, false, false},
        {"CDecodeParms", Node<CTX::CDecodeParms>(), false, false, false, false},
        {"CJBIG2DecodeParms", Node<CTX::CJBIG2DecodeParms>(), false, false, false, false},
    };
    for (auto const& row : table) {
        SCOPED_TRACE(row.m_szWhat);
        EXPECT_EQ(dynamic_cast<CTX::CXObject const*>(row.m_pNode) != nullptr, row.m_bXObject);
        // CImageBase has no column because it follows from two others: an XObject that is not a
        // form. For CMaskImage this gives true && !false, so it is an image base without being a
        // CImage.
        EXPECT_EQ(dynamic_cast<CTX::CImageBase const*>(row.m_pNode) != nullptr,
                  row.m_bXObject && !row.m_bForm);
        EXPECT_EQ(dynamic_cast<CTX::CForm const*>(row.m_pNode) != nullptr, row.m_bForm);
        EXPECT_EQ(dynamic_cast<CTX::CImage const*>(row.m_pNode) != nullptr, row.m_bImage);
        EXPECT_EQ(dynamic_cast<CTX::CStream const*>(row.m_pNode) != nullptr, row.m_bStream);
        // Holds for each row, streams included, so code that handles dictionaries by a cast to
        // CDict also gets the stream nodes.
        EXPECT_NE(dynamic_cast<CTX::CDict const*>(row.m_pNode), nullptr);
    }
    // Where a special node stands in for a general one, it has to derive from it, or code that
    // tests for the general type would pass it by. The same holds for the group attributes and the
    // transparency group below.
    EXPECT_NE(dynamic_cast<CTX::CDecodeParms const*>(Node<CTX::CJBIG2DecodeParms>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CGroupAttrs const*>(Node<CTX::CTransparencyGroupAttrs>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CGroup const*>(Node<CTX::CTransparencyGroup>()), nullptr);
    // Both pattern kinds count as CPattern, though one is a stream and the other is built from a
    // plain dictionary in these tests.
    EXPECT_NE(dynamic_cast<CTX::CPattern const*>(Node<CTX::CTilingPattern>()), nullptr);
    EXPECT_NE(dynamic_cast<CTX::CPattern const*>(Node<CTX::CShadingPattern>()), nullptr);
    // Filter and procedure-set names have their own node types so that they can be told apart, but
    // remain names to code that tests for CName.
    for (auto const* pName : {Node<CTX::CFilter>(), Node<CTX::CProcSetName>()})
        EXPECT_NE(dynamic_cast<CTX::CName const*>(pName), nullptr);
    // Arrays of repeated elements and arrays with fixed places are mixed here on purpose: both
    // have CArray as their base.
    for (auto const* pArray : {Node<CTX::CProcSet>(), Node<CTX::CFilterArray>(), Node<CTX::CDecodeParmsArray>(),
                               Node<CTX::CColorKeyMask>(), Node<CTX::CMatrix>(), Node<CTX::CRectangle>()})
        EXPECT_NE(dynamic_cast<CTX::CArray const*>(pArray), nullptr);
    // A dictionary node types no element and an array node no key.
    EXPECT_EQ(Index(Node<CTX::CResources>(), 0, Dict()), nullptr);
    // The other direction of the check above, with an array node asked for a key. The lookup must
    // answer null for a parent that has no keys.
    EXPECT_EQ(Key(Node<CTX::CMatrix>(), "Type", Name("x")), nullptr);
}

// No node of this family carries a mark of its own: the marks belong to value nodes.
TEST(SchemaResources, NoMarksOnTheFamilysNodes)
{
// Expanded once for each node in the list, so the body sits in its own braces to let p be declared
// again each time. Writing #T into the messages tells which type failed. The name check ties
// GetNodeName() to the exact spelling of the class, so a rename that misses one of the two is
// caught.
#define VORLEX_CHECK_NODE(T)                                                                    \
    {                                                                                          \
        auto const* p = dynamic_cast<CTX::CObject const*>(Node<CTX::T>());                     \
        ASSERT_NE(p, nullptr) << #T;                                                           \
        EXPECT_FALSE(p->IsVolatile(7)) << #T;                                                  \
        EXPECT_FALSE(p->IsWeakReference()) << #T;                                              \
        EXPECT_STREQ(CTX::GetNodeName(Node<CTX::T>()), #T);                                     \
    }
    // The node types come from the schema's own list macro; a type added to that list is checked
    // here without an edit to this test. An ASSERT failure for one type ends the test before the
    // types after it.
    VORLEX_CTX_RESOURCE_NODES(VORLEX_CHECK_NODE)
#undef VORLEX_CHECK_NODE
}

// An appearance entry is a stream or a dictionary of streams. A parsed stream passes the
// dictionary test as well, so the stream test has to win: the form object gives CAppearanceStream
// and the empty dictionary CAppearanceSubdictionary. In the subdictionary the state names are
// free, so On and Off answer alike.
TEST(SchemaResources, TilingPatternsAndAppearanceStreams)
{
    RunCases({
        K<CTX::CTilingPattern>("dictionary", "Resources", V(Dict()), Node<CTX::CResources>()),
        K<CTX::CTilingPattern>("array", "BBox", V(Arr()), Node<CTX::CRectangle>()),
        K<CTX::CTilingPattern>("array", "Matrix", V(Arr()), Node<CTX::CMatrix>()),
        K<CTX::CTilingPattern>("number", "XStep", V(Int(4)), c_pNone),
        K<CTX::CTilingPattern>("integer", "PaintType", V(Int(1)), c_pNone),
        // Over CPattern, hence over CStream: the stream keys after its own.
        K<CTX::CTilingPattern>("name", "Filter", V(Name("FlateDecode")), Node<CTX::CFilter>()),
        K<CTX::CAppearanceStream>("array", "BBox", V(Arr()), Node<CTX::CRectangle>()),
        K<CTX::CAppearanceStream>("dictionary", "Resources", V(Dict()), Node<CTX::CResources>()),
        K<CTX::CAppearanceStream>("name", "Name", V(Name("Fm0")), Node<CTX::CVolatile<CTX::eVolatileState, CTX::CName>>()),
        K<CTX::CAppearanceStream>("dictionary", "Group", V(Dict()), c_pNone),
        K<CTX::CAppearance>("stream", "N", Ref(eForm), Node<CTX::CAppearanceStream>()),
        K<CTX::CAppearance>("dictionary", "N", V(Dict()), Node<CTX::CAppearanceSubdictionary>()),
        K<CTX::CAppearance>("name", "N", V(Name("Off")), c_pNone),
        K<CTX::CAppearance>("missing", "N", V(None()), c_pNone),
        K<CTX::CAppearance>("stream", "R", Ref(eForm), Node<CTX::CAppearanceStream>()),
        K<CTX::CAppearance>("dictionary", "D", V(Dict()), Node<CTX::CAppearanceSubdictionary>()),
        K<CTX::CAppearanceSubdictionary>("stream", "On", Ref(eForm), Node<CTX::CAppearanceStream>()),
        K<CTX::CAppearanceSubdictionary>("stream", "Off", Ref(eForm), Node<CTX::CAppearanceStream>()),
        K<CTX::CAppearanceSubdictionary>("missing", "Yes", V(None()), Node<CNull>()),
        K<CTX::CThumbnail>("stencil stream", "Mask", Ref(eStencil), Node<CTX::CMaskImage>()),
        K<CTX::CThumbnail>("name", "ColorSpace", V(Name("DeviceRGB")), Node<CTX::CDeviceColorSpace>()),
    });
}

// Resources typed in a parsed file, through pages, forms, patterns and graphics states.
TEST(SchemaResources, WalkOfAPageTypesItsResources)
{
    // Here the nodes are not looked up singly but found by walking from the catalog, so each
    // object's type depends on the path to it. The numbers in the bodies and in the checks below
    // belong together. Object 12 hangs on DecodeParms of the image, 14 on the soft mask of the
    // graphics state, and 15 on the fourth place of its TR array.
    std::string const bytes = MakeFile({
        {1, "<< /Type /Catalog /Pages 2 0 R >>"},
        {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
        {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Resources 4 0 R /Contents 5 0 R >>"},
        {4, "<< /ProcSet [/PDF /ImageC] /XObject << /Im0 6 0 R /Fm0 7 0 R >> /ExtGState << /GS0 8 0 R >> "
            "/Pattern << /P0 9 0 R >> /Properties << /MC0 10 0 R >> >>"},
        {5, StreamObject("", "q /GS0 gs /Im0 Do /Fm0 Do Q")},
        {6, StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                         "/DeviceRGB /SMask 11 0 R /Mask [0 0 0 0 0 0] /DecodeParms << /JBIG2Globals 12 0 R >>",
                         "abc")},
        {7, StreamObject("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency >> /Resources "
                         "<< /XObject << /Im1 13 0 R >> >>",
                         "/Im1 Do")},
        {8, "<< /Type /ExtGState /SMask << /S /Luminosity /G 14 0 R /TR /Identity >> /TR [/Identity /Identity "
            "/Identity 15 0 R] >>"},
        {9, StreamObject("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] /XStep 1 /YStep 1 /Resources "
                         "<< /XObject << /Im2 13 0 R >> >>",
                         "/Im2 Do")},
        {10, "<< /Type /OCG /Name (x) >>"},
        {11, StreamObject("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace "
                          "/DeviceGray",
                          "\x01")},
        {12, StreamObject("", "")},
        {13, StreamObject("/Subtype /Image /ImageMask true /Width 1 /Height 1", "\x80")},
        {14, StreamObject("/Subtype /Form /BBox [0 0 1 1] /Group << /S /Transparency /CS /DeviceGray >>", "")},
        {15, StreamObject("/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8", "\x00\xff")},
    });
    schemawalk::CWalkFile file;
    // The string is declared before the file and so outlives it. ASSERT is used since a walk of a
    // file that did not open would only add misleading failures.
    ASSERT_TRUE(file.OpenBytes(bytes.data(), bytes.size()));
    auto const result = file.WalkTyped();
    EXPECT_TRUE(result.HasExactly<CTX::CResources>(4));
    // Its dictionary holds nothing but Length, so the type can come only from the Contents key of
    // the page.
    EXPECT_TRUE(result.HasExactly<CTX::CContent>(5));
    EXPECT_TRUE(result.HasExactly<CTX::CImage>(6));
    // An XObject entry of the page's resources; S /Transparency in its Group makes it more than a
    // CForm, even without a CS.
    EXPECT_TRUE(result.HasExactly<CTX::CTransparencyGroup>(7));
    EXPECT_TRUE(result.HasExactly<CTX::CExtGState>(8));
    EXPECT_TRUE(result.HasExactly<CTX::CTilingPattern>(9));
    EXPECT_TRUE(result.HasExactly<CTX::COCGroup>(10));
    // The dictionary is that of an ordinary image, and under an XObject resource name it would be
    // a CImage. It is the SMask key of object 6 that makes it a soft-mask image.
    EXPECT_TRUE(result.HasExactly<CTX::CSMaskImage>(11));
    // An empty stream without keys of its own, typed through JBIG2Globals. This also proves that
    // the direct DecodeParms dictionary on the way to it was typed as the JBIG2 kind, as
    // CDecodeParms has no node for that key.
    EXPECT_TRUE(result.HasExactly<CTX::CJBIG2Globals>(12));
    // Reached by the names Im1 and Im2; ImageMask true decides for the stencil node.
    EXPECT_TRUE(result.HasExactly<CTX::CMaskImage>(13));
    // Found through G of the soft mask, which uses the same rule as the XObject resources.
    EXPECT_TRUE(result.HasExactly<CTX::CTransparencyGroup>(14));
    EXPECT_TRUE(result.HasExactly<CTX::CType0Function>(15));
    // Reached twice (a form's and a pattern's resources), with one node.
    EXPECT_EQ(result.NodesOf(13).size(), 1u);
    // Compared with an empty set and not just tested for emptiness, so that a failure can print
    // which object numbers were left without a node.
    EXPECT_EQ(result.Untyped(), std::set<int>{});
    // Typing must neither cut a path nor open a new one: if a node stopped the walk at some entry,
    // the objects behind it would be missing from the typed result while the untyped walk still
    // lists them.
    EXPECT_EQ(file.WalkUntyped().Objects(), result.Objects());
}

} // namespace
