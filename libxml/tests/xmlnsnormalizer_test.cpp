// Namespace normalisation: redundant declarations fold into the outermost ones.
#include <libxml/xmlnsnormalizer.h>
#include <libxml/xmldocument.h>

#include "xml_testutil.h"

#include <gtest/gtest.h>

using namespace xmltest;

namespace {

// Parses the input, runs the normaliser on the document in place and returns the serialised root
// element. Both texts come from the same Serialize, so a difference between pOriginal and the
// result stems from the traversal alone.
std::string Normalised(std::string const& input, std::string* pOriginal = nullptr)
{
    auto pDoc = Parse(input);
    EXPECT_TRUE(pDoc->IsValid()) << input;
    // Must run before Traverse, because the traversal changes this same document and the text
    // before it could not be recovered.
    if (pOriginal)
        *pOriginal = Serialize(pDoc->_GetDocumentElement());
    XML::CNamespaceNormalizer normalizer;
    EXPECT_EQ(normalizer.Traverse(*pDoc), 0);
    return Serialize(pDoc->_GetDocumentElement());
}

// The two texts mean the same to an independent reader, namespaces by URI.
void ExpectSameMeaning(std::string const& a, std::string const& b)
{
    // Numbers the file pairs, so that each call within the process writes its own two files.
    static int s_nFile = 0;
    std::string const pa = ScratchPath("ns_a" + std::to_string(s_nFile) + ".xml");
    std::string const pb = ScratchPath("ns_b" + std::to_string(s_nFile) + ".xml");
    ++s_nFile;
    WriteFile(pa, a);
    WriteFile(pb, b);
    int status = 0;
    // The status carries the verdict and the output serves only as the failure message. The tree
    // dumps are then compared as a second check.
    std::string const diff = Oracle("nssame '" + pa + "' '" + pb + "'", &status);
    EXPECT_EQ(status, 0) << diff;
    EXPECT_EQ(Oracle("tree '" + pa + "'"), Oracle("tree '" + pb + "'"));
}

} // namespace

TEST(NamespaceNormalizer, InnerPrefixFoldsIntoOuterDeclaration)
{
    std::string original;
    // Prefixes a and b both mean urn:u, so the declaration of b goes and both the element y and
    // its attribute k take prefix a.
    std::string const out = Normalised("<a:x xmlns:a=\"urn:u\"><b:y xmlns:b=\"urn:u\" b:k=\"1\"/></a:x>", &original);
    EXPECT_EQ(out, "<a:x xmlns:a=\"urn:u\">\n  <a:y a:k=\"1\"/>\n</a:x>");
    ExpectSameMeaning(original, out);
}

TEST(NamespaceNormalizer, AttributeKeepsItsPrefixUnderADefaultNamespace)
{
    std::string original;
    // An attribute without prefix is in no namespace, so c:k cannot rely on the default
    // declaration as the element can. The element becomes plain y, while xmlns:c has to stay for
    // the attribute.
    std::string const out = Normalised("<x xmlns=\"urn:u\"><c:y xmlns:c=\"urn:u\" c:k=\"1\"/></x>", &original);
    EXPECT_EQ(out, "<x xmlns=\"urn:u\">\n  <y xmlns:c=\"urn:u\" c:k=\"1\"/>\n</x>");
    ExpectSameMeaning(original, out);
}

TEST(NamespaceNormalizer, SiblingScopesStayApart)
{
    std::string original;
    // Neither declaration encloses the other, so b may not fold into a. Inside q, the child z goes
    // on using the b of its parent.
    std::string const out = Normalised("<r><a:p xmlns:a=\"urn:u\"/><b:q xmlns:b=\"urn:u\"><b:z/></b:q></r>", &original);
    EXPECT_EQ(out, "<r>\n  <a:p xmlns:a=\"urn:u\"/>\n  <b:q xmlns:b=\"urn:u\">\n    <b:z/>\n  </b:q>\n</r>");
}

TEST(NamespaceNormalizer, HiddenOuterPrefixIsNotUsed)
{
    // At y the prefix a means urn:v, so y must keep b for urn:u.
    std::string original;
    std::string const out =
        Normalised("<a:x xmlns:a=\"urn:u\"><b:y xmlns:a=\"urn:v\" xmlns:b=\"urn:u\"><b:z a:k=\"1\"/></b:y></a:x>",
                   &original);
    ExpectSameMeaning(original, out);
}

TEST(NamespaceNormalizer, OtherDeclarationsAreUntouched)
{
    std::string original;
    // The repeated xmlns:a on y goes, while xmlns:o stays because no outer element declares urn:o.
    // On w the attribute moves to prefix a, yet the declaration of b is still written.
    std::string const out = Normalised(
        "<a:x xmlns:a=\"urn:u\"><a:y xmlns:a=\"urn:u\" xmlns:o=\"urn:o\"><o:z/></a:y><w xmlns:b=\"urn:u\" "
        "b:k=\"2\"/></a:x>",
        &original);
    EXPECT_EQ(out,
              "<a:x xmlns:a=\"urn:u\">\n  <a:y xmlns:o=\"urn:o\">\n    <o:z/>\n  </a:y>\n"
              "  <w xmlns:b=\"urn:u\" a:k=\"2\"/>\n</a:x>");
    ExpectSameMeaning(original, out);
}

TEST(NamespaceNormalizer, RemovedDeclarationHeldByACaller)
{
    auto pDoc = Parse("<a:x xmlns:a=\"urn:u\"><b:y xmlns:b=\"urn:u\"/></a:x>");
    XML::CElement* y = pDoc->_GetDocumentElement()->_GetFirstChildElement();
    // The reference has to be taken before Traverse, which removes this declaration from y.
    RUV::CObjectPtr<XML::CNamespaceDecl> pInner(y->_GetNamespaceDecl());
    XML::CNamespaceNormalizer normalizer;
    normalizer.Traverse(*pDoc);
    // Still usable, but no longer written out.
    RUV::CObjectPtr<XML::CElement> pNew(pDoc->CreateElement(pInner, XU(u"n")));
    y->AppendChild(pNew);
    EXPECT_EQ(A(pInner->_GetNamespace()->_GetString()), "urn:u");
    std::string const out = Serialize(pDoc->_GetDocumentElement());
    std::string const path = ScratchPath("held.xml");
    WriteFile(path, out);
    int status = 0;
    // The dump names elements by URI, so the expectation holds whichever prefix the new element is
    // written with.
    EXPECT_EQ(Oracle("tree '" + path + "'", &status),
              "{urn:u}x [] text='\\n  ' tail=None\n  {urn:u}y [] text='\\n    ' tail='\\n'\n"
              "    {urn:u}n [] text=None tail='\\n  '\n")
        << out;
    pDoc = nullptr;
    // The held object outlives the document but is detached from it, which shows as a null handle.
    EXPECT_EQ(pInner->GetHandle(), nullptr);
}
