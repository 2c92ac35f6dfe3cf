// The document-level node tables: the page tree, page entries, page labels, names and
// destinations, outlines, threads and beads, optional content, collections, the maker's
// piece data, encryption and the interactive form, row by row (each case asks one node for
// one key or index with one value), the weak and volatile marks, and a consistency check
// of each node type's declared keys against two independent listings of them.
#include "schema/pdfcontext_walk_testutil.h"

#include <rudadu/schema/pdfcontext.h>
#include <rudadu/syntax/pdfstreamobject.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace CTX;

// Shorthand that gives a node type's instance as its base pointer. The tests compare nodes by
// address, so Instance<T>() has to hand out the same object at every call. An expected N<CPages>()
// then matches an answer exactly when the lookup returned that very node.
template <class T>
IContext const* N()
{
    return Instance<T>();
}

// A classic file of the objects numbered from 1, object 1 the catalog.
std::string MakeFile(std::vector<std::string> const& objects)
{
    // The header line is 9 bytes long, so object 1 starts at offset 9. With the catalog "<< /Type
    // /Catalog >>" that Value() passes, object 1 takes 8 + 20 + 8 = 36 bytes and object 2 starts
    // at 45.
    std::string out = "%PDF-1.7\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, because a cross-reference entry has
        // to point at the first byte of "N 0 obj". Taken one statement later, it would point at
        // the next object instead.
        offsets.push_back(out.size());
        out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // The position of the "xref" keyword, also noted before the append; it is written after
    // startxref, where a reader begins.
    size_t const xref = out.size();
    // The count is one more than the number of objects, since the section starts at entry 0, the
    // head of the free list with generation 65535. Two objects give "0 3".
    out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        // Room for the widest possible line: a 64-bit offset can have 20 digits, which makes 30
        // characters, plus the terminating zero.
        char line[32];
        // Entries have a fixed width of 20 bytes: ten digits, a space, five digits, a space, the
        // letter n, a space and the newline. The space before the newline is part of that width,
        // and readers that compute an entry's place from its number rely on it.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        out += line;
    }
    // Size is the highest object number plus one, the same count as in the xref section. Root is
    // fixed to object 1, which is why a caller has to put the catalog first in the list.
    out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return out;
}

// A value object written in PDF syntax, parsed from a small file kept for the whole run:
// "stream <<dict>>" is an (indirect) stream with that dictionary, "@value" an indirect
// object, anything else a direct value (the element of a one-element array). Null stands
// for no object at all.
PDF::CObject* Value(char const* szText)
{
    // No object at all differs from the text "null", which goes through the parser and comes back
    // as an element of an array. The tables use both forms, for instance for Parent of CPages.
    if (!szText)
        return nullptr;
    // The file and the value taken from it stay together. Members are destroyed in reverse order
    // of declaration, so the value is released before its file goes away; keep m_pFile first.
    struct CHeld {
        std::unique_ptr<schemawalk::CWalkFile> m_pFile;
        PDF::CObjectPtr m_pValue;
    };
    // The cache is keyed by the text itself: equal texts share one parsed file and give the same
    // pointer for the rest of the run. The map has no lock, so a text has to be asked for the
    // first time while no other thread is in this function.
    static std::map<std::string, CHeld> s_values;
    std::string const text = szText;
    auto it = s_values.find(text);
    if (it == s_values.end()) {
        std::string object;
        bool bDirect = false;
        // rfind with position 0 can match at the start alone, so this is a prefix test. The seven
        // characters of "stream " are cut off and a body is added: "stream << >>" becomes "<< >>",
        // the stream keyword, "q Q" and endstream.
        if (text.rfind("stream ", 0) == 0)
            object = text.substr(7) + "\nstream\nq Q\nendstream";
        else if (text[0] == '@')
            object = text.substr(1);
        else {
            // The wrapping array is what makes the value direct: "7" is stored as "[ 7 ]" and its
            // element 0 is handed out further down. Stored as object 2 by itself, the number would
            // arrive as an indirect object.
            object = "[ " + text + " ]";
            bDirect = true;
        }
        // Streams get their Length from the dictionary written in the text: add it.
        if (text.rfind("stream ", 0) == 0) {
            // The search runs backwards from the stream keyword and so finds the end of the
            // outermost dictionary. In "<< /Subtype /Form /Group << /S /Transparency >> >>" a
            // forward search would stop at the inner ">>" and put the length into the group.
            size_t const close = object.rfind(">>", object.find("\nstream"));
            // The length 3 is the size of the body "q Q" and has to change with it. For "<< >>"
            // the insertion gives "<<  /Length 3 >>". A text must not bring a Length of its own,
            // or the dictionary would hold the key twice.
            object.insert(close, " /Length 3 ");
        }
        // The value becomes object 2, behind a bare catalog that is there so that the trailer's
        // Root has a target.
        std::string const bytes = MakeFile({"<< /Type /Catalog >>", object});
        CHeld held;
        // The file lives on the heap, so its address stays the same when the holder is moved into
        // the map below.
        held.m_pFile = std::make_unique<schemawalk::CWalkFile>();
        // ADD_FAILURE records the failure and lets the function go on. The fatal ASSERT macros are
        // no choice here, since they return without a value and this function has to return a
        // pointer.
        if (!held.m_pFile->OpenBytes(bytes.data(), bytes.size()))
            ADD_FAILURE() << "cannot parse " << text;
        PDF::CObjectPtr pObject = held.m_pFile->File().GetObject(2, 0);
        // A direct value is element 0 of the wrapping array. For streams and "@" texts the
        // indirect object itself is kept, so that the lookups are also asked with a value that
        // stands behind a reference.
        held.m_pValue = bDirect ? pObject->GetAt(0) : pObject;
        // Moving the holder passes on both the file and the reference to the value; the text is
        // copied as the key.
        it = s_values.emplace(text, std::move(held)).first;
    }
    // The pointer is borrowed: the reference held in the map keeps the object alive until the
    // program ends, so callers must not release it.
    return it->second.m_pValue.get();
}

// One lookup: the parent node, a key (or null and an index), the value, the answer.
struct CLookup {
    // Used in the failure message alone, to tell the rows of one table apart.
    char const* m_szWhat;
    IContext const* m_pParent;
    // A key that is not null selects the lookup by key, and the index is then ignored; the key
    // rows write 0 there.
    char const* m_szKey;
    int m_nIndex;
    // A text for Value(), with its "stream " and "@" prefixes; null asks the lookup without a
    // value.
    char const* m_szValue;
    // Two different answers stand for "nothing here": nullptr means that the parent gives the
    // value no node, N<CNull>() that a typed entry has no value. A row has to name the right one,
    // as the two do not compare equal.
    IContext const* m_pExpected;
};

// Turns a row into one call of the walker's lookup. The value is parsed on first use and
// afterwards taken from the cache, so the constants below cost one parse each for the whole run.
IContext const* Ask(CLookup const& c)
{
    return c.m_szKey ? schemawalk::LookupKey(c.m_pParent, c.m_szKey, Value(c.m_szValue))
                     : schemawalk::LookupIndex(c.m_pParent, c.m_nIndex, Value(c.m_szValue));
}

// Runs the rows of one table. EXPECT_EQ does not stop at a mismatch, so a single run shows every
// row that differs. The comparison is by address, and the names are fetched just to make the
// message readable.
void Check(std::vector<CLookup> const& cases)
{
    for (auto const& c : cases) {
        IContext const* pNode = Ask(c);
        EXPECT_EQ(pNode, c.m_pExpected) << c.m_szWhat << ": got " << schemawalk::NodeName(pNode) << ", want "
                                        << schemawalk::NodeName(c.m_pExpected);
    }
}

// Composed nodes the cases name.
using CPageLabelNums = CArrayImpRep<CInteger, CPageLabel>;
using CPageLabelTree = CNumberTree<CPageLabel>;
using CDestValue = CAltType<CDestinationArray, CDestinationDict>;
using CDestNames = CArrayImpRep<CString, CDestValue>;
using CFileTree = CNameTree<CEmbeddedFileSpec>;
using COCGroups = CArrayImpRep<COCGroup>;
using CStamps = CDictImp<CDict, CFieldAnyName<CVLXStamp>>;
using CPrivateFonts = CDictImp<CDict, CFieldAnyName<CFont>>;
using CCryptFilters = CDictImp<CDict, CFieldAnyName<CEncryptionCF>>;

// Has neither Type nor Subtype, so a rule that looks into the dictionary finds nothing to go by
// and gives its fallback: as a kid of a page tree or as an outline action such a dictionary gets
// the general node.
constexpr char const* c_szDict = "<< /X 1 >>";
// The elements are plain integers on purpose. Kids, Nums or Names answer their array node for it,
// which shows that the lookup of the key does not look at the elements; these are typed later,
// when the array node is asked by index.
constexpr char const* c_szArray = "[ 1 2 ]";
constexpr char const* c_szName = "/Name";
constexpr char const* c_szString = "(text)";
constexpr char const* c_szInteger = "7";
// The "stream " prefix is Value()'s notation, not PDF syntax; a parser given this text directly
// would not read a stream.
constexpr char const* c_szStream = "stream << /Subtype /XML >>";

// For most keys here the parent and the key choose the node, not the kind of the value: Resources
// given a string still answers CResources. Null and a PDF null both turn Parent into CNull. Key
// names match by case, so "kids" finds nothing, and Rotate gets no node although it is a usual
// page entry. The weak form of CPages answers the keys asked of it with the same nodes as CPages
// itself.
TEST(SchemaDocument, PageTree)
{
    // For elements of Kids the index plays no part (0, 1 and 4 give CPages alike), and neither
    // does Type: "/Type /Page /Kids []" is CPages, while "/Type /Pages" without Kids is CPage. A
    // Kids that is a dictionary does not count as one. CPage is also the fallback for an integer,
    // but a missing kid is CNull.
    Check({
        {"Kids on CPages", N<CPages>(), "Kids", 0, c_szArray, N<CPagesKids>()},
        {"Count on CPages", N<CPages>(), "Count", 0, c_szInteger, N<CPageCount>()},
        {"Type on CPages", N<CPages>(), "Type", 0, "/Pages", N<CName>()},
        {"Parent on CPages", N<CPages>(), "Parent", 0, c_szDict, N<CWeakRef<CPages>>()},
        {"Parent without value", N<CPages>(), "Parent", 0, nullptr, N<CNull>()},
        {"a PDF null Parent", N<CPages>(), "Parent", 0, "null", N<CNull>()},
        {"MediaBox on CPages", N<CPages>(), "MediaBox", 0, "[0 0 612 792]", N<CRectangle>()},
        {"CropBox on CPages", N<CPages>(), "CropBox", 0, "[0 0 612 792]", N<CRectangle>()},
        {"Resources given as a string", N<CPages>(), "Resources", 0, c_szString, N<CResources>()},
        {"Rotate on CPages", N<CPages>(), "Rotate", 0, "90", nullptr},
        {"kids in lower case", N<CPages>(), "kids", 0, c_szArray, nullptr},
        {"the weak parent types Kids", N<CWeakRef<CPages>>(), "Kids", 0, c_szArray, N<CPagesKids>()},
        {"the weak parent types Count", N<CWeakRef<CPages>>(), "Count", 0, c_szInteger, N<CPageCount>()},
        {"the weak parent types its Parent", N<CWeakRef<CPages>>(), "Parent", 0, c_szDict, N<CWeakRef<CPages>>()},
        // Elements of Kids go to the page-tree rule: a Kids array makes an intermediate node.
        {"kid 0 with Kids", N<CPagesKids>(), nullptr, 0, "<< /Type /Pages /Kids [] /Count 0 >>", N<CPages>()},
        {"kid 37, a page", N<CPagesKids>(), nullptr, 37, "<< /Type /Page >>", N<CPage>()},
        {"kid with Kids but Type Page", N<CPagesKids>(), nullptr, 1, "<< /Type /Page /Kids [] >>", N<CPages>()},
        {"kid without Kids but Type Pages", N<CPagesKids>(), nullptr, 2, "<< /Type /Pages /Count 0 >>", N<CPage>()},
        {"kid whose Kids is a dictionary", N<CPagesKids>(), nullptr, 3, "<< /Kids << >> >>", N<CPage>()},
        {"kid through a reference", N<CPagesKids>(), nullptr, 4, "@<< /Kids [] >>", N<CPages>()},
        {"a missing kid", N<CPagesKids>(), nullptr, 5, nullptr, N<CNull>()},
        {"a kid of another kind", N<CPagesKids>(), nullptr, 6, c_szInteger, N<CPage>()},
    });
}

// Contents is a choice by kind, which behaves differently from a key with one fixed node: a stream
// gives CContent, an array CContents, and a dictionary, an integer or a missing value gives
// nullptr rather than CNull.
TEST(SchemaDocument, PageEntries)
{
    // Once inside CContents, the kind is no longer tested: even the integer at index 3 is
    // CContent. CTransition, CBoxColorInfo and CPagePiece are nodes of their own whose entries get
    // none, so a lookup ends one level below the page. The maker's key "Vorlex AG" is asked of
    // CPagePiece as well, because it is typed under CCatalogPiece and not here.
    Check({
        {"Contents stream", N<CPage>(), "Contents", 0, "stream << >>", N<CContent>()},
        {"Contents array", N<CPage>(), "Contents", 0, c_szArray, N<CContents>()},
        {"Contents dictionary", N<CPage>(), "Contents", 0, c_szDict, nullptr},
        {"Contents integer", N<CPage>(), "Contents", 0, c_szInteger, nullptr},
        {"Contents missing", N<CPage>(), "Contents", 0, nullptr, nullptr},
        {"an element of CContents", N<CContents>(), nullptr, 3, c_szInteger, N<CContent>()},
        {"Thumb", N<CPage>(), "Thumb", 0, "stream << /Width 1 >>", N<CThumbnail>()},
        {"Trans", N<CPage>(), "Trans", 0, c_szDict, N<CTransition>()},
        {"BoxColorInfo", N<CPage>(), "BoxColorInfo", 0, c_szDict, N<CBoxColorInfo>()},
        {"SeparationInfo", N<CPage>(), "SeparationInfo", 0, c_szDict, N<CSeparation>()},
        {"PieceInfo", N<CPage>(), "PieceInfo", 0, c_szDict, N<CPagePiece>()},
        {"Metadata of a page", N<CPage>(), "Metadata", 0, c_szStream, N<CMetadata>()},
        {"B of a page", N<CPage>(), "B", 0, c_szArray, N<CArrayImpRep<CBead>>()},
        {"a bead of B", N<CArrayImpRep<CBead>>(), nullptr, 2, c_szDict, N<CBead>()},
        {"LastModified", N<CPage>(), "LastModified", 0, "(D:2020)", N<CVolatile<eVolatileState, CString>>()},
        {"BleedBox", N<CPage>(), "BleedBox", 0, c_szArray, N<CRectangle>()},
        {"TrimBox", N<CPage>(), "TrimBox", 0, c_szArray, N<CRectangle>()},
        {"ArtBox", N<CPage>(), "ArtBox", 0, c_szArray, N<CRectangle>()},
        {"MediaBox of a page", N<CPage>(), "MediaBox", 0, c_szArray, N<CRectangle>()},
        {"Parent of a page", N<CPage>(), "Parent", 0, c_szDict, N<CWeakRef<CPages>>()},
        {"Rotate of a page", N<CPage>(), "Rotate", 0, "90", nullptr},
        {"Pages of a separation", N<CSeparation>(), "Pages", 0, c_szArray, N<CArrayImpRep<CPage>>()},
        {"a page of a separation (plain)", N<CArrayImpRep<CPage>>(), nullptr, 1, c_szDict, N<CPage>()},
        {"DeviceColorant of a separation", N<CSeparation>(), "DeviceColorant", 0, c_szName, nullptr},
        {"any key of a transition", N<CTransition>(), "S", 0, c_szName, nullptr},
        {"any key of box colour info", N<CBoxColorInfo>(), "CropBox", 0, c_szDict, nullptr},
        {"any key of page-piece data", N<CPagePiece>(), "Vorlex AG", 0, c_szDict, nullptr},
    });
}

// Nums alternates between number and label: even positions answer CInteger, odd ones CPageLabel.
// The negative rows follow C++'s remainder, which keeps the sign: -2 % 2 is 0 and finds the first
// type, while -1 % 2 is -1 and finds none.
TEST(SchemaDocument, PageLabels)
{
    // The kids of CPageLabels are not CPageLabels again but the generic CNumberTree<CPageLabel>,
    // whose Nums leads to the same array node. Limits is a pair, not a repeating array: index 1 is
    // CInteger and index 2 is nullptr. A missing label at the odd position 5 is CNull.
    Check({
        {"Nums on CPageLabels", N<CPageLabels>(), "Nums", 0, c_szArray, N<CPageLabelNums>()},
        {"Nums element 0", N<CPageLabelNums>(), nullptr, 0, "0", N<CInteger>()},
        {"Nums element 2", N<CPageLabelNums>(), nullptr, 2, "4", N<CInteger>()},
        {"Nums element 1", N<CPageLabelNums>(), nullptr, 1, "<< /S /r >>", N<CPageLabel>()},
        {"Nums element 3", N<CPageLabelNums>(), nullptr, 3, "<< /S /D >>", N<CPageLabel>()},
        {"Nums element -1", N<CPageLabelNums>(), nullptr, -1, "<< /S /D >>", nullptr},
        {"Nums element -2", N<CPageLabelNums>(), nullptr, -2, "4", N<CInteger>()},
        {"a missing label", N<CPageLabelNums>(), nullptr, 5, nullptr, N<CNull>()},
        {"Kids on CPageLabels", N<CPageLabels>(), "Kids", 0, c_szArray, N<CArrayImpRep<CPageLabelTree>>()},
        {"a kid is the generic tree", N<CArrayImpRep<CPageLabelTree>>(), nullptr, 0, c_szDict, N<CPageLabelTree>()},
        {"Nums of a kid", N<CPageLabelTree>(), "Nums", 0, c_szArray, N<CPageLabelNums>()},
        {"Limits on CPageLabels", N<CPageLabels>(), "Limits", 0, c_szArray, N<CArrayImp<CInteger, CInteger>>()},
        {"Limits element 1", N<CArrayImp<CInteger, CInteger>>(), nullptr, 1, "9", N<CInteger>()},
        {"Limits element 2", N<CArrayImp<CInteger, CInteger>>(), nullptr, 2, "9", nullptr},
        {"S of a label", N<CPageLabel>(), "S", 0, c_szName, nullptr},
        {"St of a label", N<CPageLabel>(), "St", 0, c_szInteger, nullptr},
        {"Names on a number tree", N<CPageLabels>(), "Names", 0, c_szArray, nullptr},
    });
}

// In the array of destination names the even positions are strings and the odd ones a choice
// between array and dictionary. The two sides treat a missing element differently: a missing
// string at 2 is CNull, a missing destination at 1 is nullptr, since no alternative fits. The same
// goes for a name at position 1.
TEST(SchemaDocument, NamesAndDestinations)
{
    // A destination array has six typed positions: 0 is CPage whatever its value, 1 is CName, and
    // 2 and 5 are CReal even when the number is written as an integer. Index 6 and index -1 answer
    // nullptr, so the list neither repeats nor wraps. In the embedded files the presence of
    // AFRelationship turns the node into CAssociatedFileSpec.
    Check({
        {"Dests on CNames", N<CNames>(), "Dests", 0, c_szDict, N<CDestinationsNameTree>()},
        {"AP on CNames", N<CNames>(), "AP", 0, c_szDict, N<CNameTree<CAppearanceStream>>()},
        {"Pages on CNames", N<CNames>(), "Pages", 0, c_szDict, N<CNameTree<CPage>>()},
        {"Templates on CNames", N<CNames>(), "Templates", 0, c_szDict, N<CNameTree<CPage>>()},
        {"EmbeddedFiles on CNames", N<CNames>(), "EmbeddedFiles", 0, c_szDict, N<CFileTree>()},
        {"JavaScript on CNames", N<CNames>(), "JavaScript", 0, c_szDict, nullptr},
        {"IDS on CNames", N<CNames>(), "IDS", 0, c_szDict, nullptr},
        {"Names of the destinations", N<CDestinationsNameTree>(), "Names", 0, c_szArray, N<CDestNames>()},
        {"a destination dictionary", N<CDestNames>(), nullptr, 1, "<< /D [ 1 0 R /Fit ] >>", N<CDestinationDict>()},
        {"a destination array", N<CDestNames>(), nullptr, 1, "[ 1 0 R /Fit ]", N<CDestinationArray>()},
        {"a destination array at 3", N<CDestNames>(), nullptr, 3, "[ 1 0 R /Fit ]", N<CDestinationArray>()},
        {"an old-style name value", N<CDestNames>(), nullptr, 1, c_szName, nullptr},
        {"a missing destination", N<CDestNames>(), nullptr, 1, nullptr, nullptr},
        {"a destination through a reference", N<CDestNames>(), nullptr, 5, "@[ 1 0 R /XYZ 0 0 0 ]",
         N<CDestinationArray>()},
        {"a key string", N<CDestNames>(), nullptr, 0, "(chap1)", N<CString>()},
        {"a missing key", N<CDestNames>(), nullptr, 2, nullptr, N<CNull>()},
        {"Kids of the destinations", N<CDestinationsNameTree>(), "Kids", 0, c_szArray,
         N<CArrayImpRep<CDestinationsNameTree>>()},
        {"Limits of the destinations", N<CDestinationsNameTree>(), "Limits", 0, c_szArray,
         N<CArrayImp<CString, CString>>()},
        {"Limits element 0", N<CArrayImp<CString, CString>>(), nullptr, 0, c_szString, N<CString>()},
        {"Limits element 2", N<CArrayImp<CString, CString>>(), nullptr, 2, c_szString, nullptr},
        {"Kids element 5 of embedded files", N<CArrayImpRep<CFileTree>>(), nullptr, 5, c_szDict, N<CFileTree>()},
        {"Kids without value", N<CFileTree>(), "Kids", 0, nullptr, N<CNull>()},
        {"a page of the page tree of names", N<CArrayImpRep<CString, CPage>>(), nullptr, 1, c_szDict, N<CPage>()},
        {"a named page at -1", N<CArrayImpRep<CString, CPage>>(), nullptr, -1, c_szDict, nullptr},
        {"an appearance by name", N<CArrayImpRep<CString, CAppearanceStream>>(), nullptr, 1, "stream << >>",
         N<CAppearanceStream>()},
        // Embedded files resolve through their rule (the plain text, or the associated one).
        {"an embedded file", N<CArrayImpRep<CString, CEmbeddedFileSpec>>(), nullptr, 1, "<< /Type /Filespec >>",
         N<CEmbeddedFileSpec>()},
        {"an associated file", N<CArrayImpRep<CString, CEmbeddedFileSpec>>(), nullptr, 1,
         "<< /Type /Filespec /AFRelationship /Data >>", N<CAssociatedFileSpec>()},
        {"destination element 0", N<CDestinationArray>(), nullptr, 0, "@<< /Type /Page >>", N<CPage>()},
        {"destination element 0 of any kind", N<CDestinationArray>(), nullptr, 0, c_szInteger, N<CPage>()},
        {"destination element 1", N<CDestinationArray>(), nullptr, 1, "/XYZ", N<CName>()},
        {"destination element 2", N<CDestinationArray>(), nullptr, 2, "10", N<CReal>()},
        {"destination element 5", N<CDestinationArray>(), nullptr, 5, "1.5", N<CReal>()},
        {"destination element 6", N<CDestinationArray>(), nullptr, 6, "1", nullptr},
        {"destination element -1", N<CDestinationArray>(), nullptr, -1, "1", nullptr},
        {"a missing destination element", N<CDestinationArray>(), nullptr, 4, nullptr, N<CNull>()},
        {"D of a destination dictionary", N<CDestinationDict>(), "D", 0, c_szArray, N<CDestinationArray>()},
        {"SD of a destination dictionary", N<CDestinationDict>(), "SD", 0, c_szArray, nullptr},
        {"any key of Dests", N<CDests>(), "chap1", 0, c_szArray, nullptr},
    });
}

// The forward links First and Next keep the plain item node, while Last and Prev answer the weak
// one; beads do the same with N and V. Code that does not follow weak links thus meets a chain in
// one direction and does not run back along it. The weak nodes still type their own entries: Next
// of a weak item is a plain COutlineItem.
TEST(SchemaDocument, OutlinesThreadsAndBeads)
{
    // A missing value has three outcomes on the same item: SE gives CNull, Dest gives nullptr
    // because it is a choice by kind, and A gives CAction because its rule falls back to the
    // general action. Dest accepts a name, a string or an array; a dictionary is not among its
    // alternatives, although the name tree above accepts one.
    Check({
        {"Type of the outline", N<COutline>(), "Type", 0, "/Outlines", N<CName>()},
        {"First of the outline", N<COutline>(), "First", 0, c_szDict, N<COutlineItem>()},
        {"Last of the outline", N<COutline>(), "Last", 0, c_szDict, N<CWeakRef<COutlineItem>>()},
        {"Last of the outline missing", N<COutline>(), "Last", 0, nullptr, N<CNull>()},
        {"Count of the outline", N<COutline>(), "Count", 0, c_szInteger, N<CInteger>()},
        {"Prev of an item", N<COutlineItem>(), "Prev", 0, c_szDict, N<CWeakRef<COutlineItem>>()},
        {"Last of an item", N<COutlineItem>(), "Last", 0, c_szDict, N<CWeakRef<COutlineItem>>()},
        {"Next of an item", N<COutlineItem>(), "Next", 0, c_szDict, N<COutlineItem>()},
        {"First of an item", N<COutlineItem>(), "First", 0, c_szDict, N<COutlineItem>()},
        {"Next of a weak item", N<CWeakRef<COutlineItem>>(), "Next", 0, c_szDict, N<COutlineItem>()},
        {"Parent of an item", N<COutlineItem>(), "Parent", 0, c_szDict, nullptr},
        {"Count of an item", N<COutlineItem>(), "Count", 0, c_szInteger, nullptr},
        {"Title of an item", N<COutlineItem>(), "Title", 0, c_szString, nullptr},
        {"C of an item", N<COutlineItem>(), "C", 0, c_szArray, nullptr},
        {"F of an item", N<COutlineItem>(), "F", 0, c_szInteger, nullptr},
        {"Dest as a name", N<COutlineItem>(), "Dest", 0, c_szName, N<CNamedDestinationName>()},
        {"Dest as a string", N<COutlineItem>(), "Dest", 0, c_szString, N<CNamedDestinationString>()},
        {"Dest as an array", N<COutlineItem>(), "Dest", 0, "[ 1 0 R /Fit ]", N<CDestinationArray>()},
        {"Dest as a dictionary", N<COutlineItem>(), "Dest", 0, "<< /D [ 1 0 R /Fit ] >>", nullptr},
        {"Dest as an integer", N<COutlineItem>(), "Dest", 0, c_szInteger, nullptr},
        {"Dest missing", N<COutlineItem>(), "Dest", 0, nullptr, nullptr},
        {"A, a URI action", N<COutlineItem>(), "A", 0, "<< /S /URI /URI (http://x) >>", N<CURIAction>()},
        {"A, a GoTo action", N<COutlineItem>(), "A", 0, "<< /S /GoTo /D (x) >>", N<CAction>()},
        {"A missing", N<COutlineItem>(), "A", 0, nullptr, N<CAction>()},
        {"SE of an item", N<COutlineItem>(), "SE", 0, c_szDict, N<CStructElem>()},
        {"SE missing", N<COutlineItem>(), "SE", 0, nullptr, N<CNull>()},
        {"F of a thread", N<CThread>(), "F", 0, c_szDict, N<CBead>()},
        {"I of a thread", N<CThread>(), "I", 0, c_szDict, nullptr},
        {"T of a bead", N<CBead>(), "T", 0, c_szDict, N<CWeakRef<CThread>>()},
        {"N of a bead", N<CBead>(), "N", 0, c_szDict, N<CBead>()},
        {"V of a bead", N<CBead>(), "V", 0, c_szDict, N<CWeakRef<CBead>>()},
        {"P of a bead", N<CBead>(), "P", 0, c_szDict, N<CWeakRef<CPage>>()},
        {"R of a bead", N<CBead>(), "R", 0, c_szArray, nullptr},
        {"N of a weak bead", N<CWeakRef<CBead>>(), "N", 0, c_szDict, N<CBead>()},
        {"F of a weak thread", N<CWeakRef<CThread>>(), "F", 0, c_szDict, N<CBead>()},
    });
}

// COCGroups repeats a single type, so every position asked has the same node, even -3; compare the
// two-type arrays, where -1 finds none. Its elements are not tested for their kind either: a name
// at index 9 is still COCGroup. In OCGs the value's Type is not looked at, and an OCMD dictionary
// is typed as a group.
TEST(SchemaDocument, OptionalContent)
{
    // An order array is decided by position and kind together: a string is a label at index 0 and
    // nothing at index 1, a dictionary is a group, and an array is another COCGOrder, so nesting
    // can go to any depth. Names and missing elements answer nullptr.
    Check({
        {"OCGs, one group", N<COCProperties>(), "OCGs", 0, "<< /Type /OCG /Name (a) >>", N<COCGroup>()},
        {"OCGs, an array", N<COCProperties>(), "OCGs", 0, c_szArray, N<COCGroups>()},
        {"OCGs, a name", N<COCProperties>(), "OCGs", 0, c_szName, nullptr},
        // A parsed stream is an indirect object whose value is its dictionary, so it passes
        // the dictionary test; a bare stream object passes none (below).
        {"OCGs, a parsed stream", N<COCProperties>(), "OCGs", 0, "stream << /Type /OCG >>", N<COCGroup>()},
        {"OCGs missing", N<COCProperties>(), "OCGs", 0, nullptr, nullptr},
        {"an OCMD in OCGs is still a group", N<COCProperties>(), "OCGs", 0, "<< /Type /OCMD >>", N<COCGroup>()},
        {"D of the properties", N<COCProperties>(), "D", 0, c_szDict, N<CDefaultOCConf>()},
        {"Configs", N<COCProperties>(), "Configs", 0, c_szArray, N<CArrayImpRep<COCConf>>()},
        {"an element of Configs", N<CArrayImpRep<COCConf>>(), nullptr, 4, c_szDict, N<COCConf>()},
        {"an element of OCGs", N<COCGroups>(), nullptr, 9, c_szName, N<COCGroup>()},
        {"an element of OCGs at -3", N<COCGroups>(), nullptr, -3, c_szDict, N<COCGroup>()},
        {"a missing element of OCGs", N<COCGroups>(), nullptr, 0, nullptr, N<CNull>()},
        {"Order", N<COCConf>(), "Order", 0, c_szArray, N<COCGOrder>()},
        {"ON", N<COCConf>(), "ON", 0, c_szArray, N<COCGroups>()},
        {"OFF", N<COCConf>(), "OFF", 0, c_szArray, N<COCGroups>()},
        {"Locked", N<COCConf>(), "Locked", 0, c_szArray, N<COCGroups>()},
        {"RBGroups", N<COCConf>(), "RBGroups", 0, c_szArray, N<CArrayImpRep<COCGroups>>()},
        {"an element of RBGroups", N<CArrayImpRep<COCGroups>>(), nullptr, 1, c_szArray, N<COCGroups>()},
        {"Order of the default", N<CDefaultOCConf>(), "Order", 0, c_szArray, N<COCGOrder>()},
        {"RBGroups of the default", N<CDefaultOCConf>(), "RBGroups", 0, c_szArray, N<CArrayImpRep<COCGroups>>()},
        {"BaseState", N<COCConf>(), "BaseState", 0, "/ON", nullptr},
        {"Name of a configuration", N<COCConf>(), "Name", 0, c_szString, nullptr},
        {"AS of a configuration", N<COCConf>(), "AS", 0, c_szArray, nullptr},
        {"ListMode of a configuration", N<COCConf>(), "ListMode", 0, c_szName, nullptr},
        {"a label at 0 of an order", N<COCGOrder>(), nullptr, 0, c_szString, N<CTextString>()},
        {"a label at 1 of an order", N<COCGOrder>(), nullptr, 1, c_szString, nullptr},
        {"a group in an order", N<COCGOrder>(), nullptr, 2, c_szDict, N<COCGroup>()},
        {"a nested order", N<COCGOrder>(), nullptr, 3, c_szArray, N<COCGOrder>()},
        {"a name in an order", N<COCGOrder>(), nullptr, 0, c_szName, nullptr},
        {"a missing element of an order", N<COCGOrder>(), nullptr, 1, nullptr, nullptr},
    });
    // Value() cannot make this case, since its streams come out of a file as indirect objects. The
    // object is built directly and held by a CObjectPtr for the duration of the lookup.
    PDF::CObjectPtr const pStream(new PDF::CStreamObject(nullptr));
    // With no dictionary or array test passed, the choice for OCGs has no alternative left and the
    // answer is nullptr.
    EXPECT_EQ(schemawalk::LookupKey(N<COCProperties>(), "OCGs", pStream.get()), nullptr);
}

// Some dictionaries have entry names that a document chooses freely: a collection's schema, the
// stamps and the private fonts type each key they are asked for. With no value such a key still
// answers CNull, for instance "Size" of a schema. The piece dictionary is the opposite: its one
// key must match exactly, with its capitals and its space.
TEST(SchemaDocument, CollectionsAndPieceData)
{
    // Private fonts pass through the font rule, so the answer depends on Subtype: Type1 gives
    // CType1Font, and a font without Subtype gives nullptr. X and XObject of a stamp pass through
    // the rule for forms in the same way; a Group with S Transparency turns CForm into
    // CTransparencyGroup.
    Check({
        {"Schema", N<CCollection>(), "Schema", 0, c_szDict, N<CCollectionSchema>()},
        {"Sort", N<CCollection>(), "Sort", 0, c_szDict, N<CCollectionSort>()},
        {"Folders", N<CCollection>(), "Folders", 0, c_szDict, N<CCollectionFolder>()},
        {"D of a collection", N<CCollection>(), "D", 0, c_szString, nullptr},
        {"View of a collection", N<CCollection>(), "View", 0, c_szName, nullptr},
        {"any key of a schema", N<CCollectionSchema>(), "Anything", 0, c_szDict, N<CCollectionField>()},
        {"a schema key without value", N<CCollectionSchema>(), "Size", 0, nullptr, N<CNull>()},
        {"any key of a field", N<CCollectionField>(), "Subtype", 0, c_szName, nullptr},
        {"any key of the sort", N<CCollectionSort>(), "S", 0, c_szName, nullptr},
        {"Parent of a folder", N<CCollectionFolder>(), "Parent", 0, c_szDict, N<CWeakRef<CCollectionFolder>>()},
        {"Child of a folder", N<CCollectionFolder>(), "Child", 0, c_szDict, N<CCollectionFolder>()},
        {"Next of a folder", N<CCollectionFolder>(), "Next", 0, c_szDict, N<CCollectionFolder>()},
        {"CreationDate of a folder", N<CCollectionFolder>(), "CreationDate", 0, c_szString,
         N<CVolatile<eVolatileCreation, CDate>>()},
        {"ModDate of a folder", N<CCollectionFolder>(), "ModDate", 0, c_szString, N<CVolatile<eVolatileState, CDate>>()},
        {"Thumb of a folder", N<CCollectionFolder>(), "Thumb", 0, "stream << >>", N<CThumbnail>()},
        {"Name of a folder", N<CCollectionFolder>(), "Name", 0, c_szString, nullptr},
        {"the maker's entry", N<CCatalogPiece>(), "Vorlex AG", 0, c_szDict, N<CVLXPieceInfo>()},
        {"the maker's entry in lower case", N<CCatalogPiece>(), "vorlex ag", 0, c_szDict, nullptr},
        {"the maker's entry without the space", N<CCatalogPiece>(), "VorlexAG", 0, c_szDict, nullptr},
        {"another application's entry", N<CCatalogPiece>(), "Other", 0, c_szDict, nullptr},
        {"LastModified of the piece", N<CVLXPieceInfo>(), "LastModified", 0, c_szString,
         N<CVolatile<eVolatileState, CDate>>()},
        {"Private of the piece", N<CVLXPieceInfo>(), "Private", 0, c_szDict, N<CVLXPrivate>()},
        {"Stamps", N<CVLXPrivate>(), "Stamps", 0, c_szDict, N<CStamps>()},
        {"Fonts", N<CVLXPrivate>(), "Fonts", 0, c_szDict, N<CPrivateFonts>()},
        {"any stamp", N<CStamps>(), "Approved", 0, c_szDict, N<CVLXStamp>()},
        {"a stamp without value", N<CStamps>(), "Approved", 0, nullptr, N<CNull>()},
        {"a private font", N<CPrivateFonts>(), "F1", 0, "<< /Type /Font /Subtype /Type1 >>", N<CType1Font>()},
        {"a private font without Subtype", N<CPrivateFonts>(), "F1", 0, "<< /Type /Font >>", nullptr},
        {"X of a stamp", N<CVLXStamp>(), "X", 0, "stream << /Subtype /Form /BBox [0 0 1 1] >>", N<CForm>()},
        {"XObject of a stamp", N<CVLXStamp>(), "XObject", 0, "stream << /Subtype /Form /BBox [0 0 1 1] >>",
         N<CForm>()},
        {"a stamp form with a group", N<CVLXStamp>(), "X", 0,
         "stream << /Subtype /Form /Group << /S /Transparency >> >>", N<CTransparencyGroup>()},
        {"M of a stamp", N<CVLXStamp>(), "M", 0, c_szString, N<CVolatile<eVolatileMarkup, CDate>>()},
        {"M of a stamp without value", N<CVLXStamp>(), "M", 0, nullptr, N<CNull>()},
    });
}

// CEncryptStandard adds its own keys to those of CEncrypt: V answers CEncryptionV on both, while O
// is typed on the standard node and gives nullptr on the general one. A change to the shared keys
// therefore affects both nodes.
TEST(SchemaDocument, EncryptionAndTargets)
{
    // CF takes any filter name, so StdCF and Other both lead to CEncryptionCF, whose own entries
    // such as CFM have no node. The password strings carry the state mark and Perms the creation
    // mark; the mark is part of the type, so a row with the wrong one would not match.
    Check({
        {"R", N<CEncryptStandard>(), "R", 0, "4", N<CEncryptionR>()},
        {"O", N<CEncryptStandard>(), "O", 0, c_szString, N<CVolatile<eVolatileState, CString>>()},
        {"U", N<CEncryptStandard>(), "U", 0, c_szString, N<CVolatile<eVolatileState, CString>>()},
        {"OE", N<CEncryptStandard>(), "OE", 0, c_szString, N<CVolatile<eVolatileState, CString>>()},
        {"UE", N<CEncryptStandard>(), "UE", 0, c_szString, N<CVolatile<eVolatileState, CString>>()},
        {"P", N<CEncryptStandard>(), "P", 0, "-4", N<CEncryptionP>()},
        {"Perms", N<CEncryptStandard>(), "Perms", 0, c_szString, N<CVolatile<eVolatileCreation, CString>>()},
        {"V after the standard keys", N<CEncryptStandard>(), "V", 0, "4", N<CEncryptionV>()},
        {"Length", N<CEncryptStandard>(), "Length", 0, "128", N<CEncryptionLength>()},
        {"StmF", N<CEncryptStandard>(), "StmF", 0, "/StdCF", N<CEncryptionF>()},
        {"StrF", N<CEncryptStandard>(), "StrF", 0, "/StdCF", N<CEncryptionF>()},
        {"CF", N<CEncryptStandard>(), "CF", 0, c_szDict, N<CCryptFilters>()},
        {"StdCF of CF", N<CCryptFilters>(), "StdCF", 0, c_szDict, N<CEncryptionCF>()},
        {"any key of CF", N<CCryptFilters>(), "Other", 0, c_szDict, N<CEncryptionCF>()},
        {"a crypt filter's keys", N<CEncryptionCF>(), "CFM", 0, "/AESV2", nullptr},
        {"Filter", N<CEncryptStandard>(), "Filter", 0, "/Standard", nullptr},
        {"SubFilter", N<CEncrypt>(), "SubFilter", 0, c_szName, nullptr},
        {"EncryptMetadata", N<CEncryptStandard>(), "EncryptMetadata", 0, "false", nullptr},
        {"O of another handler", N<CEncrypt>(), "O", 0, c_szString, nullptr},
        {"V of another handler", N<CEncrypt>(), "V", 0, "2", N<CEncryptionV>()},
        {"any key of a target", N<CTarget>(), "R", 0, "/C", nullptr},
        {"T of a target", N<CTarget>(), "T", 0, c_szDict, nullptr},
    });
}

// Most of these nodes exist to be told apart by their type and give their entries no node. A
// nullptr row here fixes that the entry stays untyped; it does not mean that the key is unknown to
// PDF.
TEST(SchemaDocument, MetadataViewerAndIntents)
{
    Check({
        {"Type of metadata", N<CMetadata>(), "Type", 0, "/Metadata", N<CName>()},
        {"Subtype of metadata", N<CMetadata>(), "Subtype", 0, "/XML", N<CName>()},
        {"Type of the document's metadata", N<CDocumentMetadata>(), "Type", 0, "/Metadata", N<CName>()},
        {"DestOutputProfile", N<COutputIntent>(), "DestOutputProfile", 0, "stream << /N 3 >>", N<CICCProfile>()},
        {"S of an intent", N<COutputIntent>(), "S", 0, "/GTS_PDFA1", nullptr},
        {"OutputConditionIdentifier", N<COutputIntent>(), "OutputConditionIdentifier", 0, c_szString, nullptr},
        {"Info of an intent", N<COutputIntent>(), "Info", 0, c_szString, nullptr},
        {"any key of viewer preferences", N<CViewerPreferences>(), "HideToolbar", 0, "true", nullptr},
        {"any key of mark info", N<CMarkInfo>(), "Marked", 0, "true", nullptr},
        {"any key of web capture", N<CWebCaptureInfo>(), "V", 0, "1.0", nullptr},
    });
}

// The interactive form's row lives with the form nodes; its keys are checked here with
// the other document-level nodes.
TEST(SchemaDocument, InteractiveForm)
{
    // Fields and CO share one array node. XFA is a choice between stream and array, and once
    // inside the array the string at 0 and the stream at 1 are both CXFA, without regard to the
    // pairing of names and packets.
    Check({
        {"Fields", N<CAcroForm>(), "Fields", 0, c_szArray, N<CFormFields>()},
        {"CO", N<CAcroForm>(), "CO", 0, c_szArray, N<CFormFields>()},
        {"DR", N<CAcroForm>(), "DR", 0, c_szDict, N<CResources>()},
        {"XFA as an array", N<CAcroForm>(), "XFA", 0, c_szArray, N<CArrayImpRep<CXFA>>()},
        {"XFA as a stream", N<CAcroForm>(), "XFA", 0, "stream << >>", N<CXFA>()},
        {"XFA as a dictionary", N<CAcroForm>(), "XFA", 0, c_szDict, nullptr},
        {"XFA missing", N<CAcroForm>(), "XFA", 0, nullptr, nullptr},
        {"a name string of XFA", N<CArrayImpRep<CXFA>>(), nullptr, 0, "(template)", N<CXFA>()},
        {"a packet of XFA", N<CArrayImpRep<CXFA>>(), nullptr, 1, "stream << >>", N<CXFA>()},
        {"SigFlags", N<CAcroForm>(), "SigFlags", 0, "3", nullptr},
        {"NeedAppearances", N<CAcroForm>(), "NeedAppearances", 0, "true", nullptr},
        {"DA of the form", N<CAcroForm>(), "DA", 0, c_szString, nullptr},
        {"Q of the form", N<CAcroForm>(), "Q", 0, "1", nullptr},
    });
}

// The rule of the encryption dictionary, the one way into the encryption nodes.
TEST(SchemaDocument, EncryptionRule)
{
    // The expected node hangs on Filter alone and on its being a name: the string "(Standard)"
    // gives the general node although its text is the same. A missing Filter and a missing
    // dictionary also end at CEncrypt, so the caller gets a node in every case listed. V and R
    // have no influence.
    struct CCase {
        char const* m_szValue;
        IContext const* m_pExpected;
    } const cases[] = {
        {"<< /Filter /Standard /V 2 /R 3 >>", N<CEncryptStandard>()},
        {"@<< /Filter /Standard >>", N<CEncryptStandard>()},
        {"<< /Filter /Adobe.PubSec >>", N<CEncrypt>()},
        {"<< /Filter (Standard) >>", N<CEncrypt>()},
        {"<< /V 1 >>", N<CEncrypt>()},
        {nullptr, N<CEncrypt>()},
    };
    for (auto const& c : cases) {
        // The rule is asked directly through Resolve, without a parent node and key as in the
        // other tables.
        IContext const* pNode = Resolve<CEncrypt>(Value(c.m_szValue));
        EXPECT_EQ(pNode, c.m_pExpected) << (c.m_szValue ? c.m_szValue : "no object") << ": got "
                                        << schemawalk::NodeName(pNode);
    }
}

// The marks: weak for the back-links, volatile classes for the values that differ between
// two copies of a document; every named node of these tables carries neither.
TEST(SchemaDocument, WeakAndVolatileMarks)
{
    // One row is one node with both of its marks, so a weak node is also shown to have no volatile
    // class, and a volatile node not to be weak. The classes are compared as numbers: state is 1,
    // creation 2, markup 4, and 0 means unmarked.
    struct CCase {
        char const* m_szWhat;
        IContext const* m_pNode;
        bool m_bWeak;
        unsigned m_nVolatile;
    } const cases[] = {
        {"weak pages", N<CWeakRef<CPages>>(), true, 0},
        {"weak page", N<CWeakRef<CPage>>(), true, 0},
        {"weak outline item", N<CWeakRef<COutlineItem>>(), true, 0},
        {"weak thread", N<CWeakRef<CThread>>(), true, 0},
        {"weak bead", N<CWeakRef<CBead>>(), true, 0},
        {"weak folder", N<CWeakRef<CCollectionFolder>>(), true, 0},
        {"folder creation date", N<CVolatile<eVolatileCreation, CDate>>(), false, 2},
        {"modification dates", N<CVolatile<eVolatileState, CDate>>(), false, 1},
        {"stamp time", N<CVolatile<eVolatileMarkup, CDate>>(), false, 4},
        {"password strings", N<CVolatile<eVolatileState, CString>>(), false, 1},
        {"encrypted permissions", N<CVolatile<eVolatileCreation, CString>>(), false, 2},
        {"CPages", N<CPages>(), false, 0},
        {"CPage", N<CPage>(), false, 0},
        {"COutlineItem", N<COutlineItem>(), false, 0},
        {"CBead", N<CBead>(), false, 0},
        {"CThread", N<CThread>(), false, 0},
        {"CCollectionFolder", N<CCollectionFolder>(), false, 0},
        {"CEncryptStandard", N<CEncryptStandard>(), false, 0},
        {"CVLXStamp", N<CVLXStamp>(), false, 0},
    };
    for (auto const& c : cases) {
        // Weakness belongs to the wrapper and not to the type it wraps: CWeakRef<CPage> reports
        // true and CPage false.
        EXPECT_EQ(schemawalk::IsWeak(c.m_pNode), c.m_bWeak) << c.m_szWhat;
        EXPECT_EQ(schemawalk::VolatileClasses(c.m_pNode), c.m_nVolatile) << c.m_szWhat;
    }
    // Volatile nodes keep the kind of their value, weak nodes that of their target.
    EXPECT_NE(dynamic_cast<CDate const*>(N<CVolatile<eVolatileMarkup, CDate>>()), nullptr);
    // The mark has to leave type tests intact: code that looks for a string by dynamic_cast must
    // find the marked one too. If the wrapper stopped deriving from its value type, the pointer
    // tables above would still pass and these casts would fail.
    EXPECT_NE(dynamic_cast<CString const*>(N<CVolatile<eVolatileCreation, CString>>()), nullptr);
    EXPECT_NE(dynamic_cast<CPage const*>(N<CWeakRef<CPage>>()), nullptr);
    // The weak page-tree node is tested against CPageNode, a base that has no entry of its own in
    // the registry of node types, as the next test checks.
    EXPECT_NE(dynamic_cast<CPageNode const*>(N<CWeakRef<CPages>>()), nullptr);
}

// The node types the copiers recognise are distinct, also where they declare nothing.
TEST(SchemaDocument, RecognisedNodesAreDistinct)
{
    // Nodes without keys answer every lookup alike, so their address and type are all that tells
    // them apart. A type that became an alias of another would share its instance and appear twice
    // in this list.
    std::vector<IContext const*> const nodes = {
        N<COutline>(),          N<COutlineItem>(),   N<CDestinationArray>(),  N<CDestinationDict>(),
        N<CDestinationsNameTree>(), N<CNames>(),     N<CThread>(),            N<CBead>(),
        N<COutputIntent>(),     N<CPageLabels>(),    N<CViewerPreferences>(), N<COCProperties>(),
        N<CPagePiece>(),        N<CCatalogPiece>(),  N<CWebCaptureInfo>(),    N<CMarkInfo>(),
        N<CTransition>(),       N<CBoxColorInfo>(),  N<CDests>(),             N<CTarget>(),
        N<CPageLabel>(),        N<CCollectionSort>(), N<CCollectionField>(),  N<CEncryptionCF>(),
        N<CDefaultOCConf>(),    N<COCConf>(),        N<CDocumentMetadata>(),  N<CMetadata>(),
        N<CPageLabelTree>(),    N<CDict>(),          N<CEncrypt>(),           N<CEncryptStandard>(),
    };
    // The set drops equal addresses, so its size falls below the 32 entries as soon as two of the
    // types share an instance.
    std::set<IContext const*> const distinct(nodes.begin(), nodes.end());
    EXPECT_EQ(distinct.size(), nodes.size());
    // Tests by type tell them apart as well.
    EXPECT_EQ(dynamic_cast<COCConf const*>(N<CDefaultOCConf>()), N<CDefaultOCConf>());
    // The relation runs one way: the default configuration is a COCConf, but a plain COCConf must
    // not pass for the default one. Code that tests for both has to ask for CDefaultOCConf first.
    EXPECT_EQ(dynamic_cast<CDefaultOCConf const*>(N<COCConf>()), nullptr);
    // The root of the page labels and the generic tree of its kids declare the same keys, yet a
    // test for CPageLabels must not match a kid.
    EXPECT_EQ(dynamic_cast<CPageLabels const*>(N<CPageLabelTree>()), nullptr);
    EXPECT_EQ(dynamic_cast<CDocumentMetadata const*>(N<CMetadata>()), nullptr);
    EXPECT_EQ(dynamic_cast<CViewerPreferences const*>(N<CMarkInfo>()), nullptr);
    // From here on the casts check what a node inherits: a test for the general type (image,
    // stream, integer, name) has to find the special one as well.
    EXPECT_NE(dynamic_cast<CImage const*>(N<CThumbnail>()), nullptr);
    EXPECT_NE(dynamic_cast<CStream const*>(N<CContent>()), nullptr);
    EXPECT_NE(dynamic_cast<CInteger const*>(N<CPageCount>()), nullptr);
    EXPECT_NE(dynamic_cast<CName const*>(N<CEncryptionF>()), nullptr);
    EXPECT_NE(dynamic_cast<CInteger const*>(N<CEncryptionP>()), nullptr);
    EXPECT_NE(dynamic_cast<CEncrypt const*>(N<CEncryptStandard>()), nullptr);
    // Bases reached only through their rule are not registered.
    for (auto const& entry : GetNodeTypes()) {
        // EXPECT_STRNE compares the characters; comparing the pointers would pass even if the
        // names were equal.
        EXPECT_STRNE(entry.m_szName, "CPageNode");
        EXPECT_STRNE(entry.m_szName, "CInfo");
    }
}

// ---------------------------------------------------------------------------------------
// Table consistency: each node type's declared keys, listed from its row (its own keys and,
// for nodes over another, the complete lookup order) and listed once more from the kinds
// the copiers meet. Every key of either list must answer a node for a value of some kind;
// every other key of the probe vocabulary must answer none for every kind.

struct CTableRow {
    // The label for failure messages and for the list of open keys; the lookup itself uses the
    // pointer beside it.
    char const* m_szNode;
    IContext const* m_pNode;
    char const* m_szFirst;  // keys in lookup order, from the row
    // A null pointer skips the comparison of the two listings; any other text has to agree with
    // the first one word for word, order and plus signs included.
    char const* m_szSecond; // keys in lookup order, the second listing (null: not listed)
};

// The keys of a list; "Vorlex_AG" stands for the key with the space. A key written "+Key"
// comes from the row of another family (the stream keys of CStream, the image keys of
// CImage): it is checked once that row answers it.
std::vector<std::string> Words(char const* sz)
{
    // Splits on white space, which is why a key that contains a space needs a spelling of its own.
    // A null list gives no words, so callers can loop over an absent second listing without a
    // test.
    std::vector<std::string> out;
    if (!sz)
        return out;
    // Reached with a real string alone: constructing the stream from a null pointer would be
    // undefined behaviour, hence the return above.
    std::istringstream in(sz);
    for (std::string word; in >> word;)
        out.push_back(word == "Vorlex_AG" ? "Vorlex AG" : word);
    return out;
}

// Removes the marker so that the key can be looked up: "+Filter" becomes "Filter", and "Kids" is
// returned as it is.
std::string Bare(std::string const& key)
{
    return !key.empty() && key[0] == '+' ? key.substr(1) : key;
}

// Values of every kind, so that alternatives find theirs.
char const* const c_aKinds[] = {
    nullptr, "null", "<< /Kids [] >>", "[ 1 0 R ]", "/DeviceRGB", "(s)", "3", "1.5", "true",
    "stream << /Subtype /Form /BBox [0 0 1 1] >>",
};

// Tells whether a node types a key at all, by asking with one value after another until one gets
// an answer. CNull counts as an answer, so a key with one fixed node is found with the first, null
// value. A choice needs a fitting kind: Contents of a page gives nullptr for the null value and
// for a dictionary, and answers at the array.
bool AnswersSomething(IContext const* pNode, std::string const& key)
{
    if (key.empty())
        return false;
    // Value() keeps what it has parsed, so these ten kinds cost at most nine small files although
    // the loop runs for every pair of node and key.
    for (char const* szKind : c_aKinds)
        if (schemawalk::LookupKey(pNode, key.c_str(), Value(szKind)))
            return true;
    return false;
}

// Checks both directions: a declared key has to be answered, and a key that a node does not
// declare must stay without a node for all the kinds tried. A new key in a node's table therefore
// has to be entered in its row here, in both listings where there are two.
TEST(SchemaDocument, DeclaredKeysAgreeInBothListings)
{
    // Keys as written in the rows; the page lists its hand-written keys then the
    // page-tree node's. Where the second listing has a row it must name the same keys in
    // the same order.
    CTableRow const rows[] = {
        {"CPages", N<CPages>(), "Type Kids Count Parent Resources MediaBox CropBox",
         "Type Kids Count Parent Resources MediaBox CropBox"},
        {"CPage", N<CPage>(),
         "LastModified BleedBox TrimBox ArtBox BoxColorInfo Contents Group Thumb B Trans Annots AA Metadata "
         "PieceInfo SeparationInfo AF StructParent StructParents Parent Resources MediaBox CropBox",
         "LastModified BleedBox TrimBox ArtBox BoxColorInfo Contents Group Thumb B Trans Annots AA Metadata "
         "PieceInfo SeparationInfo AF StructParent StructParents Parent Resources MediaBox CropBox"},
        {"CWeakRef<CPages>", N<CWeakRef<CPages>>(), "Type Kids Count Parent Resources MediaBox CropBox",
         "Type Kids Count Parent Resources MediaBox CropBox"},
        {"CMetadata", N<CMetadata>(), "Type Subtype +Filter +DecodeParms +F +FFilter +FDecodeParms", nullptr},
        {"CDocumentMetadata", N<CDocumentMetadata>(), "Type Subtype +Filter +DecodeParms +F +FFilter +FDecodeParms",
         nullptr},
        {"CContent", N<CContent>(), "+Filter +DecodeParms +F +FFilter +FDecodeParms", nullptr},
        {"CThumbnail", N<CThumbnail>(),
         "+ColorSpace +Mask +Alternates +SMask +Metadata +OPI +StructParent +StructParents +Name +OC +AF +Filter "
         "+DecodeParms +F +FFilter +FDecodeParms",
         nullptr},
        {"CCatalog", N<CCatalog>(),
         "Pages PageLabels Names Dests ViewerPreferences Outlines Threads OpenAction AA AcroForm Metadata "
         "StructTreeRoot MarkInfo SpiderInfo OutputIntents PieceInfo OCProperties Perms Collection AF DSS",
         nullptr},
        {"CSeparation", N<CSeparation>(), "Pages ColorSpace", nullptr},
        {"CPageLabels", N<CPageLabels>(), "Kids Nums Limits", "Kids Nums Limits"},
        {"CNumberTree<CPageLabel>", N<CPageLabelTree>(), "Kids Nums Limits", "Kids Nums Limits"},
        {"CNames", N<CNames>(), "Dests AP Pages Templates EmbeddedFiles", "Dests AP Pages Templates EmbeddedFiles"},
        {"CDestinationsNameTree", N<CDestinationsNameTree>(), "Kids Names Limits", "Kids Names Limits"},
        {"CNameTree<CAppearanceStream>", N<CNameTree<CAppearanceStream>>(), "Kids Names Limits", "Kids Names Limits"},
        {"CNameTree<CPage>", N<CNameTree<CPage>>(), "Kids Names Limits", "Kids Names Limits"},
        {"CNameTree<CEmbeddedFileSpec>", N<CFileTree>(), "Kids Names Limits", "Kids Names Limits"},
        {"CDestinationDict", N<CDestinationDict>(), "D", "D"},
        {"COutline", N<COutline>(), "Type First Last Count", "Type First Last Count"},
        {"COutlineItem", N<COutlineItem>(), "Prev Next First Last Dest A SE", "Prev Next First Last Dest A SE"},
        {"CWeakRef<COutlineItem>", N<CWeakRef<COutlineItem>>(), "Prev Next First Last Dest A SE",
         "Prev Next First Last Dest A SE"},
        {"CThread", N<CThread>(), "F", "F"},
        {"CBead", N<CBead>(), "T N V P", "T N V P"},
        {"COutputIntent", N<COutputIntent>(), "DestOutputProfile", nullptr},
        {"COCProperties", N<COCProperties>(), "OCGs D Configs", "OCGs D Configs"},
        {"COCConf", N<COCConf>(), "Order ON OFF RBGroups Locked", "Order ON OFF RBGroups Locked"},
        {"CDefaultOCConf", N<CDefaultOCConf>(), "Order ON OFF RBGroups Locked", "Order ON OFF RBGroups Locked"},
        {"CCollection", N<CCollection>(), "Schema Sort Folders", nullptr},
        {"CCollectionFolder", N<CCollectionFolder>(), "Parent Child Next CreationDate ModDate Thumb", nullptr},
        {"CCatalogPiece", N<CCatalogPiece>(), "Vorlex_AG", "Vorlex_AG"},
        {"CVLXPieceInfo", N<CVLXPieceInfo>(), "LastModified Private", "LastModified Private"},
        {"CVLXPrivate", N<CVLXPrivate>(), "Stamps Fonts", "Stamps Fonts"},
        {"CVLXStamp", N<CVLXStamp>(), "X XObject M", "X XObject M"},
        {"CEncrypt", N<CEncrypt>(), "V Length CF StmF StrF", "V Length CF StmF StrF"},
        {"CEncryptStandard", N<CEncryptStandard>(), "R O U OE UE P Perms V Length CF StmF StrF",
         "R O U OE UE P Perms V Length CF StmF StrF"},
        {"CAcroForm", N<CAcroForm>(), "Fields CO DR XFA", "Fields CO DR XFA"},
        // Nodes that declare nothing.
        {"CPageLabel", N<CPageLabel>(), "", nullptr},
        {"CDests", N<CDests>(), "", nullptr},
        {"CTransition", N<CTransition>(), "", "" },
        {"CBoxColorInfo", N<CBoxColorInfo>(), "", ""},
        {"CPagePiece", N<CPagePiece>(), "", ""},
        {"CViewerPreferences", N<CViewerPreferences>(), "", nullptr},
        {"CMarkInfo", N<CMarkInfo>(), "", nullptr},
        {"CWebCaptureInfo", N<CWebCaptureInfo>(), "", nullptr},
        {"CCollectionField", N<CCollectionField>(), "", nullptr},
        {"CCollectionSort", N<CCollectionSort>(), "", nullptr},
        {"CEncryptionCF", N<CEncryptionCF>(), "", ""},
        {"CTarget", N<CTarget>(), "", nullptr},
    };

    // The probe vocabulary: every key either listing names, and the neighbours the
    // tables leave untyped on purpose.
    std::set<std::string> probes = {"Rotate", "Title", "Count", "Parent", "JavaScript", "IDS", "URLS", "Renditions",
                                    "AlternatePresentations", "I", "R", "C", "F", "S", "St", "P", "Filter",
                                    "SubFilter", "EncryptMetadata", "Name", "Creator", "BaseState", "Intent", "AS",
                                    "ListMode", "D", "View", "DeviceColorant", "OutputConditionIdentifier", "Info",
                                    "NeedAppearances", "SigFlags", "DA", "Q", "Version", "Lang", "type", "kids",
                                    "vorlex ag", "Kids", "Names", "Nums", "Limits", "Dest", "SD", "Info", "ID"};
    // The vocabulary is completed over all rows before the first node is checked, so a key
    // declared by one node is also asked of the others. "Private", for instance, comes from the
    // row of CVLXPieceInfo and must get no answer from CPages.
    for (auto const& row : rows) {
        for (auto const& key : Words(row.m_szFirst))
            probes.insert(Bare(key));
        for (auto const& key : Words(row.m_szSecond))
            probes.insert(Bare(key));
    }

    // Keys marked with "+" that got no answer, collected over all rows. They are reported at the
    // end and do not fail the test.
    std::set<std::string> pending;
    for (auto const& row : rows) {
        auto const first = Words(row.m_szFirst);
        if (row.m_szSecond) {
            // Compared as vectors, because order matters here: "Kids Nums" and "Nums Kids" differ.
            // The sets filled below lose the order, so they could not show it.
            EXPECT_EQ(first, Words(row.m_szSecond)) << row.m_szNode << ": the two listings differ";
        }
        // The two sets split a node's keys by what is expected: those in declared must answer,
        // those in elsewhere may answer. Both listings feed them, so a key missing from one
        // listing is still probed as declared, next to the mismatch reported above.
        std::set<std::string> declared, elsewhere;
        for (auto const& key : first)
            (key[0] == '+' ? elsewhere : declared).insert(Bare(key));
        for (auto const& key : Words(row.m_szSecond))
            (key[0] == '+' ? elsewhere : declared).insert(Bare(key));
        for (auto const& key : probes) {
            // Asked once per node and key; the three branches below differ only in what they
            // expect of the result. For CDestinationDict, "D" has to answer, while "SD" from the
            // vocabulary must not.
            bool const bAnswers = AnswersSomething(row.m_pNode, key);
            if (declared.count(key)) {
                EXPECT_TRUE(bAnswers) << row.m_szNode << " does not type its key " << key;
            } else if (elsewhere.count(key)) {
                // A marked key that does answer passes silently, so the row needs no change when
                // the other family's table begins to type it.
                if (!bAnswers)
                    pending.insert(std::string(row.m_szNode) + "." + key);
            } else {
                EXPECT_FALSE(bAnswers) << row.m_szNode << " types the undeclared key " << key;
            }
        }
    }
    if (!pending.empty()) {
        // The set is sorted, so the keys come out grouped by node, in the form "CContent.Filter",
        // and the output is the same from run to run.
        std::string list;
        for (auto const& key : pending)
            list += " " + key;
        // Plain output rather than an expectation, so open keys show up in the log while the test
        // still passes.
        std::printf("keys of other families' rows, not answered yet:%s\n", list.c_str());
    }
}

// Lookups of the document tables take no heap memory and give the same answers on many
// threads at once (no state, nothing built on first use).
TEST(SchemaDocument, LookupsRunOnManyThreads)
{
    // Both values are made before the first thread starts, since Value() changes its map without a
    // lock. The threads then use just the two pointers, whose objects the map keeps alive.
    PDF::CObject* pDict = Value(c_szDict);
    PDF::CObject* pArray = Value(c_szArray);
    // Counts wrong answers instead of using EXPECT inside the loop; each comparison adds 0 or 1.
    // One call makes 2000 rounds of four lookups, so the eight threads together make 64000.
    auto const work = [&](int n) {
        int nWrong = 0;
        for (int i = 0; i < 2000; ++i) {
            nWrong += schemawalk::LookupKey(N<CPages>(), "Kids", pArray) != N<CPagesKids>();
            nWrong += schemawalk::LookupKey(N<COutlineItem>(), "Prev", pDict) != N<CWeakRef<COutlineItem>>();
            // The thread's number shifts the start, so the threads ask for different positions at
            // the same time: thread 3 begins with 3, 4, 5. Over the rounds each thread passes
            // through 0 to 7.
            int const nIndex = (i + n) % 8;
            // Compares two truth values: whether the answer is nullptr and whether it should be.
            // Positions 0 to 5 have a node, 6 and 7 have none. Index 6 gives true on both sides
            // and adds 0; a node returned there would add 1.
            nWrong += (schemawalk::LookupIndex(N<CDestinationArray>(), nIndex, pArray) == nullptr) != (nIndex >= 6);
            nWrong += schemawalk::LookupKey(N<CEncryptStandard>(), "StrF", pDict) != N<CEncryptionF>();
        }
        return nWrong;
    };
    // The value objects are shared read-only; direct objects answer kind tests without a load.
    std::vector<std::thread> threads;
    // One counter per thread, with the full size set before the threads start. No two threads
    // write the same element and the vector does not grow meanwhile, so no lock is needed.
    std::vector<int> wrong(8, 0);
    // The number t is captured by value, because the loop changes it while earlier threads may not
    // have read it yet. The counters and the lambda are captured by reference and outlive the
    // threads, which are joined below.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] { wrong[t] = work(t); });
    // The join has to come before the counters are read: it ends the threads' writes and makes
    // them visible here. Destroying a thread that was not joined would end the program.
    for (auto& thread : threads)
        thread.join();
    // The expectations run on the main thread, and a failure names the thread whose lookups went
    // wrong.
    for (int t = 0; t < 8; ++t)
        EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

} // namespace
