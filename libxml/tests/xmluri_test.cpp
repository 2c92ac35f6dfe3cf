// URIs: splitting, joining, interning and resolution of references.
#include <libxml/xmluri.h>

#include "xml_testutil.h"

#include <duzuru/core/ruvcrtl.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace xmltest;
using RUV::CObjectPtr;
using XML::CUri;
using XML::CUriPool;

namespace {

// Keeps an absent component, shown as a dash, apart from one that is present but empty, shown as
// two quotes. The expected strings of the tables below depend on this difference.
std::string Part(unsigned short const* sz)
{
    return sz ? "'" + A(sz) + "'" : "-";
}

std::string Split(CUri const& uri)
{
    return Part(uri._GetScheme()) + " " + Part(uri._GetAuthority()) + " " + Part(uri._GetPath()) + " " +
           Part(uri._GetQuery()) + " " + Part(uri._GetFragment());
}

// RemoveDotSegments edits its argument in place, so it gets a local writable copy. The result is
// read up to its terminator, because the string's own size does not follow the shortening.
std::string RemoveDots(char16_t const* sz)
{
    U16 text = U(sz);
    XML::RemoveDotSegments(text.data());
    return A(text.c_str());
}

} // namespace

TEST(Uri, SplitsIntoFiveComponents)
{
    // A delimiter makes its component present even with nothing behind it: a?# has an empty query
    // and an empty fragment. The path is present in each row, if need be empty. The first # ends
    // the query, and later # and ? characters belong to the fragment.
    struct SCase {
        char16_t const* text;
        char const* parts;
    } const cases[] = {
        {u"urn:uuid:1234", "'urn' - 'uuid:1234' - -"},
        {u"//host", "- 'host' '' - -"},
        {u"a?#", "- - 'a' '' ''"},
        {u":x", "'' - 'x' - -"},
        {u"C:\\x", "'C' - '\\x' - -"},
        {u"http://h:80/p/q?x=1#f#g?h", "'http' 'h:80' '/p/q' 'x=1' 'f#g?h'"},
        {u"", "- - '' - -"},
        {u"/a/b", "- - '/a/b' - -"},
        {u"?q", "- - '' 'q' -"},
        {u"x:", "'x' - '' - -"},
        {u"x://", "'x' '' '' - -"},
    };
    for (auto const& c : cases) {
        CObjectPtr<CUri> pUri(new CUri(U(c.text).c_str()));
        EXPECT_EQ(Split(*pUri), c.parts) << A(U(c.text).c_str());
        // The text is kept as given and not rebuilt from its parts.
        EXPECT_EQ(A(pUri->_GetString()), A(U(c.text).c_str()));
        EXPECT_TRUE(pUri->IsValid());
        // Relative means that the scheme is null, not that it is empty. So :x, whose scheme is the
        // empty string, does not count as relative.
        EXPECT_EQ(pUri->_IsRelative(), pUri->_GetScheme() == nullptr);
    }
}

TEST(Uri, ConcatenatesPresentComponents)
{
    // The result is a fresh allocation that the caller releases with std::free.
    unsigned short* sz = CUri::Concatenate(XU(u"x"), XU(u"h"), XU(u"/p"), XU(u"q"), XU(u"f"));
    EXPECT_EQ(A(sz), "x://h/p?q#f");
    std::free(sz);
    // Null components add nothing, but an empty query still adds its question mark.
    sz = CUri::Concatenate(nullptr, nullptr, XU(u""), XU(u""), nullptr);
    EXPECT_EQ(A(sz), "?");
    std::free(sz);
    // The path is the one part that may not be null here, although the other four are given. An
    // empty path will do, as above.
    EXPECT_EQ(CUri::Concatenate(XU(u"x"), XU(u"h"), nullptr, XU(u"q"), XU(u"f")), nullptr);
}

TEST(Uri, ComponentConstructors)
{
    CObjectPtr<CUri> pJoined(new CUri(XU(u"x"), XU(u"h"), XU(u"/p"), nullptr, XU(u"f")));
    EXPECT_EQ(A(pJoined->_GetString()), "x://h/p#f");
    EXPECT_EQ(Split(*pJoined), "'x' 'h' '/p' - 'f'");

    // The form with six arguments takes the full text first and stores it beside the components
    // without comparing them. Text and parts can therefore disagree, as they do here.
    CObjectPtr<CUri> pAsGiven(new CUri(XU(u"whatever"), XU(u"x"), nullptr, XU(u"p"), nullptr, nullptr));
    EXPECT_EQ(A(pAsGiven->_GetString()), "whatever");
    EXPECT_EQ(A(pAsGiven->_GetPath()), "p");

    // Without a path no text can be joined. The object still exists but is not valid, and even the
    // scheme that was passed in reads back as null.
    CObjectPtr<CUri> pNoPath(new CUri(XU(u"x"), XU(u"h"), nullptr, nullptr, nullptr));
    EXPECT_FALSE(pNoPath->IsValid());
    EXPECT_EQ(pNoPath->_GetString(), nullptr);
    EXPECT_EQ(pNoPath->_GetScheme(), nullptr);
}

TEST(Uri, WcsndupCopiesAndTerminates)
{
    unsigned short* sz = XML::wcsndup(XU(u"abcdef"), 3);
    EXPECT_EQ(A(sz), "abc");
    std::free(sz);
    // Null with length 0 still allocates an empty string, which has to be freed like any other
    // result.
    sz = XML::wcsndup(nullptr, 0);
    ASSERT_NE(sz, nullptr);
    EXPECT_EQ(sz[0], 0);
    std::free(sz);
}

TEST(UriPool, InternsByExactText)
{
    CObjectPtr<CUriPool> pPool(new CUriPool);
    CUri* a = pPool->UriFromString(XU(u"http://x/a"));
    EXPECT_EQ(pPool->UriFromString(XU(u"http://x/a")), a);
    // No normalisation: another spelling is another URI.
    EXPECT_NE(pPool->UriFromString(XU(u"HTTP://x/a")), a);
    EXPECT_EQ(pPool->UriFromString(nullptr), nullptr);
    // Two spellings make two entries. The repeated text and the null added none.
    EXPECT_EQ(pPool->GetCount(), 2);

    CUri* b = pPool->UriFromComponents(XU(u"http"), XU(u"x"), XU(u"/a"), nullptr, nullptr);
    EXPECT_EQ(b, a);
    EXPECT_EQ(pPool->UriFromComponents(XU(u"http"), XU(u"x"), nullptr, nullptr, nullptr), nullptr);
    CUri* c = pPool->UriFromComponents(nullptr, nullptr, XU(u"rel"), XU(u"q"), nullptr);
    EXPECT_EQ(A(c->_GetString()), "rel?q");
    EXPECT_EQ(pPool->UriFromString(XU(u"rel?q")), c);
}

// A name formed from a pooled prefix splits as the joined text does, whether or not the
// new URI can share the prefix's components; the prefix outlives the pool's release.
TEST(UriPool, PrefixedTextsSplitAsTheJoinedText)
{
    struct SCase {
        char16_t const* prefix;
        char16_t const* rest;
    } const cases[] = {
        {u"http://www.w3.org/1999/02/22-rdf-syntax-ns#", u"_12"},
        {u"http://ns.adobe.com/xap/1.0/", u"CreateDate"},
        {u"http://h/p#f", u"x#y?z"},
        {u"http://h/p?q=", u"1/2?3"},
        {u"http://h/p?q=", u"1#f"},
        {u"http://h/p/", u"a?b"},
        {u"http://h/p/", u"a#b"},
        {u"http://h", u"/p"},
        {u"http://h", u"x:y"},
        {u"x:", u"//host/p"},
        {u"x:/", u"/host"},
        {u"x:ab", u"c"},
        {u"abc", u"d:e"},
        {u"a/", u"b:c"},
        {u"/", u"/host/p"},
        {u"//h/", u"p"},
        {u"", u"x:y"},
        {u"urn:x:", u"a:b"},
        {u"#", u"//x"},
        {u"?", u"#x"},
    };
    for (auto const& c : cases) {
        U16 const joined = U(c.prefix) + U(c.rest);
        // The yardstick is the joined text parsed on its own, without pool or prefix.
        CObjectPtr<CUri> pParsed(new CUri(joined.c_str()));
        CUri* pFormed = nullptr;
        {
            // The block ends the pool's life before the checks, so the formed URI has to stand
            // without the pool and its prefix entry.
            CObjectPtr<CUriPool> pPool(new CUriPool);
            CUri* pPrefix = pPool->UriFromString(U(c.prefix).c_str());
            pFormed = pPool->UriFromString(joined.c_str(), joined.size(), pPrefix);
            ASSERT_NE(pFormed, nullptr) << A(joined.c_str());
            // Forming a URI through a prefix must not bypass interning: a plain lookup of the same
            // text finds the same object.
            EXPECT_EQ(pPool->UriFromString(joined.c_str()), pFormed);
            // The pool's results are borrowed, so this reference carries the URI past the end of
            // the block. The Release at the end of the loop body balances it.
            pFormed->AddRef();
        }
        EXPECT_EQ(A(pFormed->_GetString()), A(joined.c_str()));
        EXPECT_EQ(Split(*pFormed), Split(*pParsed)) << A(joined.c_str());
        pFormed->Release();
    }
    // A prefix that does not begin the text is not used.
    CObjectPtr<CUriPool> pPool(new CUriPool);
    CUri* pOther = pPool->UriFromString(XU(u"http://a/"));
    CUri* pUri = pPool->UriFromString(XU(u"http://b/c"), 10, pOther);
    ASSERT_NE(pUri, nullptr);
    EXPECT_EQ(Split(*pUri), "'http' 'b' '/c' - -");
}

TEST(UriPool, GetAndImportAcrossPools)
{
    CObjectPtr<CUriPool> pPool(new CUriPool);
    CObjectPtr<CUriPool> pOther(new CUriPool);
    CUri* pMine = pPool->UriFromString(XU(u"urn:a"));
    CUri* pTheirs = pOther->UriFromString(XU(u"urn:a"));
    CUri* pOnlyTheirs = pOther->UriFromString(XU(u"urn:b"));

    // Get matches by text across pools and returns this pool's own object. It does not add what it
    // lacks, so the count stays at 1.
    EXPECT_EQ(pPool->Get(pTheirs), pMine);
    EXPECT_EQ(pPool->Get(pOnlyTheirs), nullptr);
    EXPECT_EQ(pPool->GetCount(), 1);
    EXPECT_EQ(pPool->Get(nullptr), nullptr);

    // An equal text already present wins over the foreign object.
    EXPECT_EQ(pPool->Import(pTheirs), pMine);
    // A URI the pool lacks is taken over as it is and kept alive by both pools.
    EXPECT_EQ(pPool->Import(pOnlyTheirs), pOnlyTheirs);
    EXPECT_EQ(pPool->UriFromString(XU(u"urn:b")), pOnlyTheirs);
    // From here on only pOnlyTheirs may be used. The pool did not take over pTheirs, so nothing in
    // this test holds that one any longer.
    pOther = nullptr;
    EXPECT_EQ(A(pOnlyTheirs->_GetString()), "urn:b");

    // An invalid URI has no text to be interned by, so both calls give null.
    CObjectPtr<CUri> pInvalid(new CUri(nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(pPool->Import(pInvalid), nullptr);
    EXPECT_EQ(pPool->Get(pInvalid), nullptr);
}

TEST(UriPool, ResolvesReferences)
{
    CObjectPtr<CUriPool> pPool(new CUriPool);
    // The path is /b/c/d;p, and a relative path replaces what follows its last slash. For ../g the
    // merged path is /b/c/../g, which reduces to /b/g. Two steps up use up c and b, and further
    // ones stay at the root, so three and four steps give the same result.
    CUri* pBase = pPool->UriFromString(XU(u"x://a/b/c/d;p?q"));
    // An empty reference keeps the base's path and query, #s only adds a fragment, and ?y replaces
    // the query but keeps the path. In the last row the reference has its own authority, and its
    // path is taken over with the dot segment still in it.
    struct SCase {
        char16_t const* reference;
        char const* result;
    } const cases[] = {
        {u"g", "x://a/b/c/g"},
        {u"./g", "x://a/b/c/g"},
        {u"g/", "x://a/b/c/g/"},
        {u"/g", "x://a/g"},
        {u"?y", "x://a/b/c/d;p?y"},
        {u"g?y#s", "x://a/b/c/g?y#s"},
        {u"", "x://a/b/c/d;p?q"},
        {u"#s", "x://a/b/c/d;p?q#s"},
        {u".", "x://a/b/c/"},
        {u"..", "x://a/b/"},
        {u"../g", "x://a/b/g"},
        {u"../../../g", "x://a/g"},
        {u"../../../../g", "x://a/g"},
        {u"/./g", "x://a/g"},
        {u"g.", "x://a/b/c/g."},
        {u"..g", "x://a/b/c/..g"},
        {u"./g/.", "x://a/b/c/g/"},
        {u"g;x=1/../y", "x://a/b/c/y"},
        {u"//g/./x", "x://g/./x"},
    };
    for (auto const& c : cases) {
        CUri* pRef = pPool->UriFromString(U(c.reference).c_str());
        CUri* pResult = pPool->Resolve(pBase, pRef);
        ASSERT_NE(pResult, nullptr) << A(U(c.reference).c_str());
        EXPECT_EQ(A(pResult->_GetString()), c.result) << A(U(c.reference).c_str());
        // The result is interned in the pool.
        EXPECT_EQ(pPool->UriFromString(pResult->_GetString()), pResult);
    }
}

TEST(UriPool, ResolutionSpecialCases)
{
    CObjectPtr<CUriPool> pPool(new CUriPool);
    CObjectPtr<CUriPool> pOther(new CUriPool);
    CUri* pBase = pPool->UriFromString(XU(u"x://a/b"));

    // An absolute reference comes back as it is, even from another pool.
    CUri* pAbsolute = pOther->UriFromString(XU(u"y:z/./q"));
    // The dot segment in y:z/./q survives, because an absolute reference is neither rewritten nor
    // imported.
    EXPECT_EQ(pPool->Resolve(pBase, pAbsolute), pAbsolute);
    CUri* pRelative = pPool->UriFromString(XU(u"g"));
    // Without a base the reference itself comes back, while a missing reference gives null.
    EXPECT_EQ(pPool->Resolve(nullptr, pRelative), pRelative);
    EXPECT_EQ(pPool->Resolve(pBase, nullptr), nullptr);

    // A base with authority and empty path puts a slash in front.
    CUri* pHostOnly = pPool->UriFromString(XU(u"x://h"));
    EXPECT_EQ(A(pPool->Resolve(pHostOnly, pRelative)->_GetString()), "x://h/g");

    // An invalid base contributes nothing; the reference path keeps its dots removed.
    CObjectPtr<CUri> pInvalid(new CUri(XU(u"x"), XU(u"h"), nullptr, nullptr, nullptr));
    CUri* pDotted = pPool->UriFromString(XU(u"a/../b"));
    EXPECT_EQ(A(pPool->Resolve(pInvalid, pDotted)->_GetString()), "/b");
    CUri* pEmpty = pPool->UriFromString(XU(u""));
    // With neither a usable base nor any text in the reference there is nothing to build a URI
    // from.
    EXPECT_EQ(pPool->Resolve(pInvalid, pEmpty), nullptr);

    // A base without slash in its path contributes no path.
    CUri* pUrn = pPool->UriFromString(XU(u"urn:x"));
    // The path x has no slash up to which it could be kept, so g replaces it whole and only the
    // scheme remains.
    EXPECT_EQ(A(pPool->Resolve(pUrn, pRelative)->_GetString()), "urn:g");
}

TEST(Uri, RemoveDotSegments)
{
    // A dot segment at the end leaves a trailing slash: going up three times from /a/b ends at the
    // root and not at an empty path.
    EXPECT_EQ(RemoveDots(u"/a/b/../../.."), "/");
    // Leading dot segments of a relative path give way to a slash, so the result becomes rooted.
    EXPECT_EQ(RemoveDots(u"./a"), "/a");
    EXPECT_EQ(RemoveDots(u"../a"), "/a");
    EXPECT_EQ(RemoveDots(u"."), "/");
    EXPECT_EQ(RemoveDots(u".."), "/");
    EXPECT_EQ(RemoveDots(u"/a/b/c/./../../g"), "/a/g");
    EXPECT_EQ(RemoveDots(u"/a/."), "/a/");
    EXPECT_EQ(RemoveDots(u"mid/content=5/../6"), "mid/6");
    // Only segments that consist of just one or two dots count. Names that merely begin or end
    // with dots stay.
    EXPECT_EQ(RemoveDots(u"/.x/..x/x."), "/.x/..x/x.");
    // An empty segment counts as a segment: the two dots remove b alone, and both slashes after a
    // remain.
    EXPECT_EQ(RemoveDots(u"a//b/.."), "a//");
    EXPECT_EQ(RemoveDots(u""), "");
    XML::RemoveDotSegments(nullptr);

    // Long paths are not limited to a fixed number of segments.
    std::u16string deep;
    // Of the 200 segments 199 are taken back, which leaves one, with the trailing slash that a
    // final pair of dots produces.
    for (int i = 0; i < 200; ++i)
        deep += u"/s";
    for (int i = 0; i < 199; ++i)
        deep += u"/..";
    EXPECT_EQ(RemoveDots(deep.c_str()), "/s/");
}
