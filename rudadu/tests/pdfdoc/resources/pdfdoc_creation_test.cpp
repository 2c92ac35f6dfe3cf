// Creation of functions and shadings by the document: the written objects against qpdf
// --json key for key (and the key order in the written bytes), qpdf --check clean, the
// shadings drawn by mutool as the inputs say, the refused calls; functions and shadings
// of the wrapper fixture recreated through the factories equal through the getters; and
// the in-memory peer's functions and shadings copied into a new document, written,
// reopened and copied back equal.
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocfunction.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocshading.h>

#include <rudadu/colour/pdfcolor.h>
#include <rudadu/syntax/pdffile.h>

#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "memgen.h"
#include "pdfdoc/resources/pdfdoc_resource_testutil.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TStreamPtr = RUV::CObjectPtr<RUV::IBasicStream<unsigned char>>;
using pdfdoctest_resources::Hex;
using pdfdoctest_resources::Scratch;

// The length is taken from size() and not from a terminator, so a string that holds zero bytes, as
// most of the sample and vertex data here does, reaches the stream whole. The result owns the
// stream, so a call that passes Data(...).get() keeps it alive only until the end of that full
// expression.
TStreamPtr Data(std::string const& bytes)
{
    return TStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// Views of test vectors (which outlive the calls).
RUV::CSlice<double> S(std::vector<double>& v)
{
    return RUV::CSlice<double>(v.data(), v.size());
}

// Both overloads take a non-const reference, so a temporary vector does not compile: the caller
// has to name one, and the slice then points into storage that is still there when the factory
// reads it. An empty vector gives a slice of size 0, which the tests use for "not given".
RUV::CSlice<int> S(std::vector<int>& v)
{
    return RUV::CSlice<int>(v.data(), v.size());
}

// Works from any of the interface types: dynamic_cast goes across from the interface to the
// wrapper class that implements it, and the number is that of the PDF object behind the wrapper. A
// null pointer and an object of another implementation both end at 0, which callers treat as "no
// object": ExpectWritten fails on it and ExpectMemRoundTrip skips the entry.
template <class T>
int Number(T* p)
{
    if (auto* f = dynamic_cast<PDFDOC::CFunction*>(p))
        return f->GetObject()->GetObjNumber();
    if (auto* s = dynamic_cast<PDFDOC::CShading*>(p))
        return s->GetObject()->GetObjNumber();
    return 0;
}

// For tests that compare written bytes or drawn pixels and so cannot do without either tool. The
// round trip tests do not ask this; they run without the tools and only add the qpdf check when
// qpdf is there.
bool HavePeers()
{
    return vorlex_test::HaveTool("qpdf") && vorlex_test::HaveTool("mutool");
}

// A new document with one page of 300 x 300, whose /Shading resources the tests name.
class CNewDocument {
public:
    // Makes the document over the memory stream, adds the page, then puts an empty /Shading
    // dictionary in the page's resources. The order is fixed: the page comes from the document,
    // and the resources come from the page.
    CNewDocument()
    {
        m_pDocument = PDFDOC::CDocument::Create(m_pOutput, &m_handler);
        // A constructor cannot hold gtest's fatal assertions, because they expand to a return with
        // an operand. So the failure is recorded here and the constructor leaves early, with the
        // page and the dictionary still null.
        EXPECT_TRUE(m_pDocument);
        if (!m_pDocument)
            return;
        m_pPage = m_pDocument->AppendNewPage(RUV::CRect(0, 0, 300, 300));
        // The pointer is kept after the dictionary has gone into the resources, because Name()
        // adds its entries through it later, when the shadings exist.
        m_pShadings = new PDF::CDictionaryObject();
        Page()->GetResources(true)->AddEntry("Shading", m_pShadings);
    }
    PDFDOC::CDocument* operator->() { return m_pDocument.get(); }
    // The same document seen through the resource interface. The tests call the factories through
    // this one and use operator-> for what only the PDF class offers, such as GetWrapperCount or
    // CreateFunction on an existing object.
    DOC::IResourceContainer* Container() { return m_pDocument.get(); }
    PDFDOC::CDocument* Document() { return m_pDocument.get(); }
    PDFDOC::CPage* Page() { return dynamic_cast<PDFDOC::CPage*>(m_pPage.get()); }

    // Enters the shading's object in the page's resources under szName, which is the name a
    // content stream then gives to the sh operator. The shading must be one of this
    // implementation's wrappers. The assertion returns from this helper only, so the calling test
    // goes on after a failure.
    void Name(char const* szName, DOC::IShading* pShading)
    {
        auto* p = dynamic_cast<PDFDOC::CShading*>(pShading);
        ASSERT_NE(p, nullptr) << szName;
        m_pShadings->AddEntry(szName, p->GetObject());
    }
    void SetContent(std::string const& content) { Page()->SetContent(Data(content).get()); }
    // Finishes the document; the file's path.
    std::string Write(std::string const& name)
    {
        // The page is finished before the document, and the document before the file is closed.
        // Only after that are the bytes of m_pOutput taken, since the end of the file with its
        // cross-reference data is written last. A test therefore does all its creating, naming and
        // content setting before it calls Write().
        m_pPage->Finalize();
        m_pDocument->Finalize();
        EXPECT_TRUE(m_pDocument->PDF::CCreator::Close());
        std::string const path = Scratch(name);
        vorlex_test::WriteFile(path, pdfdoctest::Bytes(m_pOutput.get()));
        return path;
    }
    // The size of the cross-reference table. RefusedCalls takes it before and after its calls, to
    // see that a refused call has added no object to the file.
    int Objects() { return m_pDocument->GetFile()->GetXRefTable().GetCount(); }

    // Public, so that tests can count and dump what was reported. The document is given its
    // address, and members are destroyed in reverse order, so standing before m_pDocument it
    // outlives the document; the same holds for m_pOutput below.
    vorlex_test::CRecordingHandler m_handler;

private:
    TStreamPtr m_pOutput{new RUV::CMemoryStream()};
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
    RUV::CObjectPtr<DOC::IPage> m_pPage;
    PDF::CObjectPtr m_pShadings;
};

// Only the interpreter and the quoted script path. Callers append a mode word ("objects", "order"
// or "probe"), the file and the arguments of that mode.
std::string PeerScript()
{
    return "/usr/bin/python3 " + vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_creation_peer.py");
}

// The peer's lines for the objects, by object number (the rest of each line).
std::map<int, std::string> Peer(char const* szMode, std::string const& path, std::vector<int> const& numbers)
{
    // All the numbers go into one command, so each mode costs one run of the script however many
    // cases a test has.
    std::string command = PeerScript() + " " + szMode + " " + vorlex_test::ShellQuote(path);
    for (int n : numbers)
        command += " " + std::to_string(n);
    int status = 0;
    // The error output is merged into the normal output, so that a failing script shows its
    // message in the text printed with the status check.
    std::string const out = vorlex_test::RunCommand(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    std::map<int, std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // Splits at the first blank: "12 [0,1]" is stored as "[0,1]" under 12, and blanks further
        // on stay in the value. A line without a blank is dropped. A line that starts with a word,
        // such as a message from the error output, lands under 0, because atoi gives 0 for it, and
        // no case may have object number 0.
        size_t const nSpace = line.find(' ');
        if (nSpace != std::string::npos)
            lines[std::atoi(line.substr(0, nSpace).c_str())] = line.substr(nSpace + 1);
    }
    return lines;
}

// Asks for both the exit status and the sentence. qpdf exits with a status other than 0 for
// warnings too, so a file that it can read but complains about fails here as well.
void ExpectCleanCheck(std::string const& path)
{
    int status = 0;
    std::string const out = vorlex_test::RunCommand("qpdf --check " + vorlex_test::ShellQuote(path) + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("No syntax or stream encoding errors found"), std::string::npos) << out;
}

// What a case wrote: the object's value as qpdf gives it and its keys in the written order.
struct SExpected {
    std::string szWhat;
    // Taken with Number() or the object's own number. A 0 means that the wrapper or its object was
    // not found and fails the case.
    int nObject;
    // JSON text with the keys in alphabetical order. For a stream it is followed by " data=" and
    // the hex digits of the data before compression.
    std::string value;
    // The keys joined with commas, in the order in which they stand in the file. Left empty, the
    // order is not compared, as for an array, which has no keys.
    std::string order;
};

void ExpectWritten(std::string const& path, std::vector<SExpected> const& cases)
{
    // Collects the numbers of all cases first, then runs the script twice, once for the values and
    // once for the key orders. The loop below only looks the answers up.
    std::vector<int> numbers;
    for (auto const& c : cases)
        numbers.push_back(c.nObject);
    std::map<int, std::string> const values = Peer("objects", path, numbers);
    std::map<int, std::string> const orders = Peer("order", path, numbers);
    for (auto const& c : cases) {
        // The fatal assertions end this helper at the first case whose object is missing, and
        // later cases are then not compared. A value or an order that merely differs is recorded,
        // and the loop goes on.
        ASSERT_NE(c.nObject, 0) << c.szWhat;
        auto const value = values.find(c.nObject);
        ASSERT_NE(value, values.end()) << c.szWhat;
        EXPECT_EQ(value->second, c.value) << c.szWhat;
        if (c.order.empty())
            continue;
        auto const order = orders.find(c.nObject);
        ASSERT_NE(order, orders.end()) << c.szWhat;
        EXPECT_EQ(order->second, c.order) << c.szWhat;
    }
}

// A reference as it appears in the expected JSON: Ref(12) gives "12 0 R" with the quotation marks.
// The generation is 0, since the objects are new in the file.
std::string Ref(int n)
{
    return "\"" + std::to_string(n) + " 0 R\"";
}

} // namespace

// ---------------------------------------------------------------------------------------
// Functions

// Every kind, with the defaults the tables leave out and the values that make them
// written; two creations of one function make two objects; nothing enters the caches.
TEST(PdfdocCreation, FunctionsAsTheTablesSay)
{
    // The test runs in three stages: create every kind and look at the wrappers in memory,
    // finalize and write, then compare the file with the expected text. The in-memory checks come
    // first because they also make sure that nothing has entered the document's caches before the
    // file is finished.
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or mutool is not installed";
    CNewDocument doc;
    DOC::IResourceContainer* const c = doc.Container();
    // Taken before the first factory call, so that the later comparison covers all the functions
    // made below.
    int const nWrappers = doc->GetWrapperCount();

    // Minima and maxima are passed as separate slices, and the factories interleave them: d00 with
    // d11 is written as /Domain [0 1 0 1], and r0 with r1 as /Range [0 1 0 1 0 1].
    std::vector<double> d0 = {0}, d1 = {1}, d00 = {0, 0}, d11 = {1, 1}, none;
    std::vector<double> r0 = {0, 0, 0}, r1 = {1, 1, 1};
    // The sizes fix how many sample bytes are needed at 8 bits: {2} with three outputs takes 2 * 3
    // = 6 bytes, and {2, 3} with three outputs takes 2 * 3 * 3 = 18, which are the lengths of
    // samples and samples2.
    std::vector<int> size1 = {2}, size2 = {2, 3};
    std::vector<double> e0 = {0, 0}, e1 = {1, 2}, e1changed = {1, 1.5};
    // Only the second minimum differs from Range: 0.25 instead of 0. The decoded function must
    // then show all three pairs, /Decode [0 1 0.25 1 0 1].
    std::vector<double> dec0 = {0, 0.25, 0}, dec1 = {1, 1, 1};
    // The explicit length is needed because the first byte is zero; without it the string would be
    // empty.
    std::string const samples("\x00\x40\x80\xff\x10\x20", 6);

    // Defaults: no Order, Encode or Decode.
    auto const pPlain =
        c->CreateSampledFunction(S(d0), S(d1), S(r0), S(r1), S(size1), 8, DOC::ISampledFunction::eLinear, S(d0), S(d1),
                                 S(r0), S(r1), Data(samples).get());
    // One Encode value off its default writes every pair; Order 3.
    std::string const samples2(2 * 3 * 3, '\x7f');
    // With Size {2, 3} the default Encode is [0 1 0 2]. e1changed has 1.5 where the default has 2,
    // so the expected entry is [0 1 0 1.5], with the unchanged first pair included.
    auto const pEncoded =
        c->CreateSampledFunction(S(d00), S(d11), S(r0), S(r1), S(size2), 8, DOC::ISampledFunction::eCubic, S(e0),
                                 S(e1changed), S(r0), S(r1), Data(samples2).get());
    // Encode pairs equal to (0, Size - 1) stay out; one Decode pair off Range writes all.
    auto const pDecoded =
        c->CreateSampledFunction(S(d00), S(d11), S(r0), S(r1), S(size2), 8, DOC::ISampledFunction::eLinear, S(e0),
                                 S(e1), S(dec0), S(dec1), Data(samples2).get());
    // Fewer Encode and Decode pairs than Size and Range: compared as far as they go.
    auto const pShort =
        c->CreateSampledFunction(S(d00), S(d11), S(r0), S(r1), S(size2), 8, DOC::ISampledFunction::eLinear, S(none),
                                 S(none), S(none), S(none), Data(samples2).get());
    ASSERT_TRUE(pPlain && pEncoded && pDecoded && pShort) << doc.m_handler.Dump();

    std::vector<double> c0 = {0}, c1 = {1}, c0two = {0, 0}, c1two = {1, 0.5};
    auto const pExpDefault = c->CreateExponentialFunction(S(d0), S(d1), S(d0), S(d1), S(c0), S(c1), 1.0);
    // An empty C0 is not the same as the default [0], so it is written as an empty array, whereas
    // C1 = {1} equals its default and stays out. The expected text below shows both.
    auto const pExpEmptyC0 = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(none), S(c1), 2.5);
    auto const pExpTwo = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(c0two), S(c1two), 1.0);
    ASSERT_TRUE(pExpDefault && pExpEmptyC0 && pExpTwo);

    // The list holds resource pointers, hence the casts. The order of adding is the order of
    // /Functions: the two-value function first, then the default one.
    DOC::IResourceContainer::TFunctions subs;
    subs.Add(static_cast<DOC::IResource*>(pExpTwo.get()));
    subs.Add(static_cast<DOC::IResource*>(pExpDefault.get()));
    // Two sub-functions need one bound between them and two Encode pairs. se0 and se1 give the
    // pairs (0, 1) and (1, 0), so the second function is run backwards; the file has /Encode [0 1
    // 1 0].
    std::vector<double> bounds = {0.5}, se0 = {0, 1}, se1 = {1, 0};
    auto const pStitching = c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), subs, S(bounds), S(se0), S(se1));
    std::string const program = "{ 1 exch sub }";
    // Range is given empty here as for the exponential and stitching functions, but for a
    // calculator function it is still written, as /Range []. The other two leave the key out.
    auto const pCalculator = c->CreatePostScriptFunction(S(d0), S(d1), S(none), S(none), Data(program).get());
    // The same function is added twice and then another one. The array must keep the duplicate, so
    // three references are expected, the first two alike.
    DOC::IResourceContainer::TFunctions members;
    for (auto const& p : {pExpDefault, pExpDefault})
        members.Add(static_cast<DOC::IResource*>(p.get()));
    members.Add(static_cast<DOC::IResource*>(pExpEmptyC0.get()));
    auto const pArray = c->CreateArrayFunction(members);
    auto const pArrayAgain = c->CreateArrayFunction(members);
    ASSERT_TRUE(pStitching && pCalculator && pArray && pArrayAgain) << doc.m_handler.Dump();

    // New functions stay out of the caches: the caches make a wrapper of their own.
    EXPECT_EQ(doc->GetWrapperCount(), nWrappers);
    auto* const pOwn = dynamic_cast<PDFDOC::CFunction*>(pStitching.get());
    // This call goes by the object and makes a second wrapper for it, which is why the count above
    // has to be compared first. That the pointer differs from pOwn shows that the factory's
    // wrapper was not registered.
    RUV::CObjectPtr<PDFDOC::CFunction> const pCached = doc->CreateFunction(pOwn->GetObject(), &doc.m_handler);
    ASSERT_TRUE(pCached);
    EXPECT_NE(pCached.get(), pOwn);
    // The same members given twice still lead to two separate array objects in the file; the
    // factory does not look for an equal one.
    EXPECT_NE(Number(pArray.get()), Number(pArrayAgain.get()));
    // The stitching wrapper holds the sub-functions it was given.
    RUV::CObjectArray<DOC::IFunction*> given;
    // Compared as pointers, not as equal values: the getter hands back the very wrappers that were
    // added, in the order given.
    pStitching->GetFunctions(given);
    ASSERT_EQ(given.size(), 2);
    EXPECT_EQ(given[0], static_cast<DOC::IFunction*>(pExpTwo.get()));
    EXPECT_EQ(given[1], static_cast<DOC::IFunction*>(pExpDefault.get()));

    // The wrappers read back what was given.
    int sizes[2] = {};
    // The call fills the slice and returns the number of inputs. sizes[1] is the second entry of
    // size2, so 3 shows that more than the first value was copied.
    EXPECT_EQ(dynamic_cast<PDFDOC::CSampledFunction*>(pEncoded.get())->GetSize(RUV::CSlice<int>(sizes, 2)), 2);
    EXPECT_EQ(sizes[1], 3);
    EXPECT_EQ(pEncoded->GetOrder(), DOC::ISampledFunction::eCubic);
    EXPECT_EQ(pdfdoctest_resources::Bytes(pPlain->GetSamples().get()), samples);
    EXPECT_EQ(pdfdoctest_resources::Bytes(pCalculator->GetStream().get()), program);
    EXPECT_EQ(pExpEmptyC0->GetExponent(), 2.5);
    // Without Range the outputs are C0's and the sub-functions' (an empty Range would have
    // made them functions of no outputs).
    EXPECT_EQ(dynamic_cast<PDFDOC::CFunction*>(pExpTwo.get())->GetPdfFunction()->GetOutputCount(), 2);
    EXPECT_EQ(dynamic_cast<PDFDOC::CFunction*>(pStitching.get())->GetPdfFunction()->GetOutputCount(), 2);
    // Empty slices ask only for the count. It is 2 although no Range was given, because it follows
    // from the two values of C0.
    EXPECT_EQ(pExpTwo->GetRange({}, {}), 2);

    // The initializer list turns the different smart pointers into plain interface pointers, so
    // that one loop can finalize them all. It has to run before doc.Write(), which closes the
    // file.
    for (auto* p : std::initializer_list<DOC::IFunction*>{pPlain, pEncoded, pDecoded, pShort, pExpDefault, pExpEmptyC0,
                                                          pExpTwo, pStitching, pCalculator, pArray, pArrayAgain})
        p->Finalize();
    std::string const path = doc.Write("created-functions.pdf");
    ExpectCleanCheck(path);
    int const nDefault = Number(pExpDefault.get()), nEmpty = Number(pExpEmptyC0.get()), nTwo = Number(pExpTwo.get());
    // The keys that the sampled functions here have in common, in the written order. The cases add
    // what differs: Order, Encode or Decode, and then Filter and Length for the stream.
    std::string const sampledOrder = "/FunctionType,/Domain,/Range,/Size,/BitsPerSample";
    // The value strings and the order strings say different things on purpose: the first are
    // sorted by key and leave /Length out, so the compressed size does not matter to them, while
    // the second follow the file and do name /Length.
    ExpectWritten(
        path,
        {
            {"sampled, defaults", Number(pPlain.get()),
             "{\"/BitsPerSample\":8,\"/Domain\":[0,1],\"/Filter\":\"/FlateDecode\",\"/FunctionType\":0,"
             "\"/Range\":[0,1,0,1,0,1],\"/Size\":[2]} data=" +
                 Hex(samples),
             sampledOrder + ",/Filter,/Length"},
            {"sampled, Encode changed, Order 3", Number(pEncoded.get()),
             "{\"/BitsPerSample\":8,\"/Domain\":[0,1,0,1],\"/Encode\":[0,1,0,1.5],\"/Filter\":\"/FlateDecode\","
             "\"/FunctionType\":0,\"/Order\":3,\"/Range\":[0,1,0,1,0,1],\"/Size\":[2,3]} data=" +
                 Hex(samples2),
             sampledOrder + ",/Order,/Encode,/Filter,/Length"},
            {"sampled, Decode changed", Number(pDecoded.get()),
             "{\"/BitsPerSample\":8,\"/Decode\":[0,1,0.25,1,0,1],\"/Domain\":[0,1,0,1],\"/Filter\":\"/FlateDecode\","
             "\"/FunctionType\":0,\"/Range\":[0,1,0,1,0,1],\"/Size\":[2,3]} data=" +
                 Hex(samples2),
             sampledOrder + ",/Decode,/Filter,/Length"},
            {"sampled, no Encode or Decode given", Number(pShort.get()),
             "{\"/BitsPerSample\":8,\"/Domain\":[0,1,0,1],\"/Filter\":\"/FlateDecode\",\"/FunctionType\":0,"
             "\"/Range\":[0,1,0,1,0,1],\"/Size\":[2,3]} data=" +
                 Hex(samples2),
             sampledOrder + ",/Filter,/Length"},
            {"exponential, C0 [0] and C1 [1]", nDefault,
             "{\"/Domain\":[0,1],\"/FunctionType\":2,\"/N\":1,\"/Range\":[0,1]}", "/FunctionType,/Domain,/Range,/N"},
            // Without Range values no Range (an empty one would mean no outputs).
            {"exponential, C0 empty, no Range", nEmpty, "{\"/C0\":[],\"/Domain\":[0,1],\"/FunctionType\":2,\"/N\":2.5}",
             "/FunctionType,/Domain,/C0,/N"},
            {"exponential, two values", nTwo,
             "{\"/C0\":[0,0],\"/C1\":[1,0.5],\"/Domain\":[0,1],\"/FunctionType\":2,\"/N\":1}",
             "/FunctionType,/Domain,/C0,/C1,/N"},
            {"stitching", Number(pStitching.get()),
             "{\"/Bounds\":[0.5],\"/Domain\":[0,1],\"/Encode\":[0,1,1,0],\"/FunctionType\":3,\"/Functions\":[" +
                 Ref(nTwo) + "," + Ref(nDefault) + "]}",
             "/FunctionType,/Domain,/Bounds,/Functions,/Encode"},
            {"calculator", Number(pCalculator.get()),
             "{\"/Domain\":[0,1],\"/Filter\":\"/FlateDecode\",\"/FunctionType\":4,\"/Range\":[]} data=" + Hex(program),
             "/FunctionType,/Domain,/Range,/Filter,/Length"},
            {"array", Number(pArray.get()), "[" + Ref(nDefault) + "," + Ref(nDefault) + "," + Ref(nEmpty) + "]", ""},
        });
    // Nothing may have been reported on the way: leaving a default out or writing an empty C0 is
    // ordinary work and not a warning.
    EXPECT_EQ(doc.m_handler.m_records.size(), 0u) << doc.m_handler.Dump();
}

// ---------------------------------------------------------------------------------------
// Shadings

TEST(PdfdocCreation, ShadingsAsTheTablesSay)
{
    // Follows the same course as the function test: create, ask the wrappers, finalize, write,
    // compare. The colour spaces matter as well: the device space is written as a name inside the
    // shading, the CalGray space as a reference to an object of its own.
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or mutool is not installed";
    CNewDocument doc;
    DOC::IResourceContainer* const c = doc.Container();
    int const nWrappers = doc->GetWrapperCount();
    auto const pRGB = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    DOC::CColor white;
    white.m_nCount = 3;
    white.m_aComponents[0] = 0.9505;
    white.m_aComponents[1] = 1;
    white.m_aComponents[2] = 1.089;
    DOC::CColor const black{};
    DOC::CColor gamma = white;
    gamma.m_aComponents[0] = gamma.m_aComponents[1] = gamma.m_aComponents[2] = 1;
    auto const pCalGray = c->CreateCalGrayColorSpace(white, black, gamma);
    std::vector<double> d0 = {0}, d1 = {1}, c0 = {1, 0, 0}, c1 = {0, 0, 1}, none;
    auto const pFunction = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(c0), S(c1), 1.0);
    // Two inputs, so two Domain pairs: a function-based shading gives its function x and y,
    // whereas the gradients below take the one-input exponential function.
    std::vector<double> dd0 = {0, 0}, dd1 = {1, 1};
    auto const pTwoIn = c->CreatePostScriptFunction(S(dd0), S(dd1), S(none), S(none), Data("{ pop 0 exch }").get());
    ASSERT_TRUE(pRGB && pCalGray && pFunction && pTwoIn);
    int const nFn = Number(pFunction.get()), nTwoIn = Number(pTwoIn.get());
    int const nCalGray =
        dynamic_cast<PDF::CColorSpace*>(static_cast<DOC::IColorSpace*>(pCalGray.get()))->GetObject()->GetObjNumber();
    // Needed by the expected text below, which refers to the space with Ref(nCalGray); a space
    // written in place would have no number to refer to.
    ASSERT_NE(nCalGray, 0);

    // Starts with a zero byte, so the length is given explicitly. No mesh is drawn in this test,
    // so the bytes only have to come back unchanged.
    std::string const vertices("\x00\x01\x02\x03\x04\x05\x06\x07", 8);
    // Keyed by the enumerator's value, which is also the /ShadingType number in the file. That is
    // why the checks below can write meshes[4] to meshes[7].
    std::map<int, RUV::CObjectPtr<DOC::IMeshShading>> meshes;
    for (auto iType : {DOC::IMeshShading::eFreeFormTriangles, DOC::IMeshShading::eLatticeFormTriangles,
                       DOC::IMeshShading::eCoonsPatches, DOC::IMeshShading::eTensorProductPatches}) {
        // The three numbers are the bits per coordinate, per component and per flag, in that
        // order. The lattice type gets the 2 flag bits like the others but has no use for them:
        // its getter answers 0 and its dictionary has no /BitsPerFlag.
        meshes[iType] = c->CreateMeshShading(iType, pRGB.get(), 16, 8, 2, Data(vertices).get());
        ASSERT_TRUE(meshes[iType]) << iType;
    }
    // Other bit counts than the meshes above, 8, 4 and 8, so that a mix-up of the three would
    // show. The empty data is still a stream and is accepted; only a null stream is refused, as
    // RefusedCalls checks.
    auto const pMeshCal =
        c->CreateMeshShading(DOC::IMeshShading::eFreeFormTriangles, pCalGray.get(), 8, 4, 8, Data("").get());
    auto const pUnit =
        c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(), pTwoIn.get());
    // The rectangle is given as left, bottom, right, top, but /Domain wants the x pair and then
    // the y pair: (-1, 0, 2, 0.5) becomes [-1 2 0 0.5]. Both Domain and Matrix differ from their
    // defaults here, so both are written; pUnit has the defaults and writes neither.
    auto const pScaled = c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(-1, 0, 2, 0.5),
                                                       RUV::CTransformMatrix(100, 0, 0, 50, 10, 20), pTwoIn.get());
    // The radii 5 and 7 mean nothing to an axial shading. They must not turn up in /Coords, which
    // stays [0 0 100 0], nor be answered by GetRadii.
    auto const pAxial = c->CreateGradientShading(DOC::IGradientShading::eAxial, pRGB.get(), pFunction.get(),
                                                 RUV::CPoint(0, 0), RUV::CPoint(100, 0), 5, 7, 0, 1, false, false);
    // A radial shading puts each radius after its centre: (10, 20) with 0 and (30, 40) with 50 are
    // written as /Coords [10 20 0 30 40 50]. Only the end is extended, but /Extend holds both
    // values, [false true].
    auto const pRadial = c->CreateGradientShading(DOC::IGradientShading::eRadial, pRGB.get(), pFunction.get(),
                                                  RUV::CPoint(10, 20), RUV::CPoint(30, 40), 0, 50, 0, 1, false, true);
    // Domain 0 to 2 and an extended start are both off their defaults, so this is the gradient
    // that shows /Domain and /Extend together and in their written order.
    auto const pDomain = c->CreateGradientShading(DOC::IGradientShading::eAxial, pRGB.get(), pFunction.get(),
                                                  RUV::CPoint(0, 0), RUV::CPoint(1, 1), 0, 0, 0, 2, true, false);
    ASSERT_TRUE(pMeshCal && pUnit && pScaled && pAxial && pRadial && pDomain) << doc.m_handler.Dump();

    // New shadings stay out of the caches; the wrappers read what was given.
    EXPECT_EQ(doc->GetWrapperCount(), nWrappers);
    auto* const pOwn = dynamic_cast<PDFDOC::CShading*>(pAxial.get());
    RUV::CObjectPtr<PDFDOC::CShading> const pCached =
        doc->CreateShading(pOwn->GetObject(), doc.Document(), &doc.m_handler);
    ASSERT_TRUE(pCached);
    EXPECT_NE(pCached.get(), pOwn);
    // Pointer comparisons: the shading returns the function and colour space wrappers it was
    // created with, not new ones over the same objects.
    EXPECT_EQ(pAxial->GetFunction().get(), static_cast<DOC::IFunction*>(pFunction.get()));
    EXPECT_EQ(pMeshCal->GetColorSpace().get(), static_cast<DOC::IColorSpace*>(pCalGray.get()));
    EXPECT_EQ(pdfdoctest_resources::Bytes(meshes[5]->GetStream().get()), vertices);
    EXPECT_EQ(meshes[5]->GetBitsPerFlag(), 0);
    EXPECT_EQ(meshes[6]->GetBitsPerFlag(), 2);
    // Started at -1 so that an untouched variable can be told from a radius. The axial shading
    // must leave both alone, and the radial one must then overwrite them.
    double dStart = -1, dEnd = -1;
    pAxial->GetRadii(dStart, dEnd);
    EXPECT_EQ(dStart, -1);
    pRadial->GetRadii(dStart, dEnd);
    EXPECT_EQ(dEnd, 50);
    // Both start as the opposite of what is expected, so a getter that writes nothing fails the
    // two checks.
    bool bStart = true, bEnd = false;
    pRadial->GetExtend(bStart, bEnd);
    EXPECT_FALSE(bStart);
    EXPECT_TRUE(bEnd);

    std::vector<DOC::IShading*> const all = {meshes[4], meshes[5], meshes[6], meshes[7], pMeshCal,
                                             pUnit,     pScaled,   pAxial,    pRadial,   pDomain};
    // Finalizes the shadings, and after them the two functions they refer to, before the document
    // is closed. The references go by object number, which the functions have had since their
    // creation.
    for (DOC::IShading* p : all)
        p->Finalize();
    pFunction->Finalize();
    pTwoIn->Finalize();
    std::string const path = doc.Write("created-shadings.pdf");
    ExpectCleanCheck(path);
    std::string const mesh = "\"/BitsPerComponent\":8,\"/BitsPerCoordinate\":16,";
    std::string const meshOrder = "/ShadingType,/ColorSpace,/BitsPerCoordinate,/BitsPerComponent";
    // The expected value of a mesh over DeviceRGB. /BitsPerFlag sorts between the two other bit
    // counts and /ColorSpace, so it is put in at that place, or left out for the lattice.
    auto const meshValue = [&](int iType, bool bFlag) {
        return "{" + mesh + (bFlag ? "\"/BitsPerFlag\":2," : "") +
               "\"/ColorSpace\":\"/DeviceRGB\",\"/Filter\":\"/FlateDecode\",\"/ShadingType\":" + std::to_string(iType) +
               "} data=" + Hex(vertices);
    };
    ExpectWritten(
        path,
        {
            {"free-form triangles", Number(meshes[4].get()), meshValue(4, true),
             meshOrder + ",/BitsPerFlag,/Filter,/Length"},
            {"lattice", Number(meshes[5].get()), meshValue(5, false), meshOrder + ",/Filter,/Length"},
            {"Coons patches", Number(meshes[6].get()), meshValue(6, true), meshOrder + ",/BitsPerFlag,/Filter,/Length"},
            {"tensor-product patches", Number(meshes[7].get()), meshValue(7, true),
             meshOrder + ",/BitsPerFlag,/Filter,/Length"},
            {"mesh over an indirect space, no data", Number(pMeshCal.get()),
             "{\"/BitsPerComponent\":4,\"/BitsPerCoordinate\":8,\"/BitsPerFlag\":8,\"/ColorSpace\":" + Ref(nCalGray) +
                 ",\"/Filter\":\"/FlateDecode\",\"/ShadingType\":4} data=",
             "/ShadingType,/ColorSpace,/BitsPerCoordinate,/BitsPerComponent,/BitsPerFlag,/Filter,/Length"},
            {"function-based, unit square, identity", Number(pUnit.get()),
             "{\"/ColorSpace\":\"/DeviceRGB\",\"/Function\":" + Ref(nTwoIn) + ",\"/ShadingType\":1}",
             "/ShadingType,/ColorSpace,/Function"},
            {"function-based, domain and matrix", Number(pScaled.get()),
             "{\"/ColorSpace\":\"/DeviceRGB\",\"/Domain\":[-1,2,0,0.5],\"/Function\":" + Ref(nTwoIn) +
                 ",\"/Matrix\":[100,0,0,50,10,20],\"/ShadingType\":1}",
             "/ShadingType,/ColorSpace,/Domain,/Matrix,/Function"},
            {"axial, no Domain, no Extend, no radii", Number(pAxial.get()),
             "{\"/ColorSpace\":\"/DeviceRGB\",\"/Coords\":[0,0,100,0],\"/Function\":" + Ref(nFn) +
                 ",\"/ShadingType\":2}",
             "/ShadingType,/ColorSpace,/Function,/Coords"},
            {"radial, end extended", Number(pRadial.get()),
             "{\"/ColorSpace\":\"/DeviceRGB\",\"/Coords\":[10,20,0,30,40,50],\"/Extend\":[false,true],\"/Function\":" +
                 Ref(nFn) + ",\"/ShadingType\":3}",
             "/ShadingType,/ColorSpace,/Function,/Coords,/Extend"},
            {"axial, domain 0 to 2, start extended", Number(pDomain.get()),
             "{\"/ColorSpace\":\"/DeviceRGB\",\"/Coords\":[0,0,1,1],\"/Domain\":[0,2],\"/Extend\":[true,false],"
             "\"/Function\":" +
                 Ref(nFn) + ",\"/ShadingType\":2}",
             "/ShadingType,/ColorSpace,/Function,/Coords,/Domain,/Extend"},
        });
    EXPECT_EQ(doc.m_handler.m_records.size(), 0u) << doc.m_handler.Dump();
}

// Shadings made here, painted by the page and drawn by mutool: the colours at a few points
// are what the inputs say.
TEST(PdfdocCreation, CreatedShadingsDrawAsGiven)
{
    // Comparing dictionaries does not show that a shading is usable, so this test lays six of them
    // out on the page in cells of 100 x 100, has the page rendered and compares single pixels with
    // the colours that the inputs lead to.
    if (!HavePeers())
        GTEST_SKIP() << "qpdf or mutool is not installed";
    CNewDocument doc;
    DOC::IResourceContainer* const c = doc.Container();
    auto const pRGB = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    auto const pGray = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray);
    std::vector<double> d0 = {0}, d1 = {1}, none;
    std::vector<double> red = {1, 0, 0}, green = {0, 1, 0}, blue = {0, 0, 1}, black1 = {0}, white1 = {1};
    // Red to green, then green to blue: stitched at the middle.
    auto const pRedGreen = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(red), S(green), 1.0);
    auto const pGreenBlue = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(green), S(blue), 1.0);
    DOC::IResourceContainer::TFunctions subs;
    subs.Add(static_cast<DOC::IResource*>(pRedGreen.get()));
    subs.Add(static_cast<DOC::IResource*>(pGreenBlue.get()));
    // Each half of the domain is encoded to the full 0 to 1 of its sub-function. An input of 0.25
    // becomes 0.5 in the first function, half red and half green; 0.5 is input 0 of the second
    // function, which is pure green; 1 gives blue.
    std::vector<double> bounds = {0.5}, e0 = {0, 0}, e1 = {1, 1};
    auto const pStitched = c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), subs, S(bounds), S(e0), S(e1));
    auto const pDarkToLight = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(black1), S(white1), 1.0);
    // Corners of the unit square: (0,0) red, (1,0) green, (0,1) blue, (1,1) white.
    std::vector<double> dd0 = {0, 0}, dd1 = {1, 1}, r0 = {0, 0, 0}, r1 = {1, 1, 1};
    std::vector<int> size = {2, 2};
    // In sample data the first input varies fastest, so the four triples stand for (0,0), (1,0),
    // (0,1) and (1,1). Each piece needs its length because of the zero bytes in it.
    std::string const corners = std::string("\xff\x00\x00", 3) + std::string("\x00\xff\x00", 3) +
                                std::string("\x00\x00\xff", 3) + std::string("\xff\xff\xff", 3);
    auto const pCorners =
        c->CreateSampledFunction(S(dd0), S(dd1), S(r0), S(r1), S(size), 8, DOC::ISampledFunction::eLinear, S(none),
                                 S(none), S(none), S(none), Data(corners).get());
    ASSERT_TRUE(pStitched && pDarkToLight && pCorners) << doc.m_handler.Dump();

    // Row 1 (y 200 to 300): axial over x 0 to 100; radial around (150, 250), lighter
    // outwards and kept beyond; function-based over x 200 to 300.
    auto const pAxial = c->CreateGradientShading(DOC::IGradientShading::eAxial, pRGB.get(), pStitched.get(),
                                                 RUV::CPoint(0, 0), RUV::CPoint(100, 0), 0, 0, 0, 1, true, true);
    // Both circles have the same centre, with radii 0 and 40, so the gray value grows with the
    // distance. The probe at (195, 295) is about 64 away from the centre, outside the end circle,
    // and gets its white only from the extension at the end.
    auto const pRadial =
        c->CreateGradientShading(DOC::IGradientShading::eRadial, pGray.get(), pDarkToLight.get(), RUV::CPoint(150, 250),
                                 RUV::CPoint(150, 250), 0, 40, 0, 1, false, true);
    // The matrix scales the unit square by 100 and moves it to (200, 200), so the sample corners
    // fall on the corners of the cell from x 200 to 300 and y 200 to 300.
    auto const pGrid = c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(0, 0, 1, 1),
                                                     RUV::CTransformMatrix(100, 0, 0, 100, 200, 200), pCorners.get());
    // Row 2 (y 0 to 100): one blue triangle (free-form, 8-bit coordinates over 0..100),
    // a lattice of two rows in gray (its VerticesPerRow added here: the factory has none
    // to write), one Coons patch in gray.
    std::string tri;
    // Each vertex is six bytes, because every field has 8 bits: the flag, x, y and three colour
    // components. Flag 0 begins a new triangle, and the colour is blue at all three corners, so no
    // interpolation is involved. The first row gives 00 00 00 00 00 ff.
    for (auto const& v : std::vector<std::vector<int>>{{0, 0, 0}, {0, 255, 0}, {0, 0, 255}})
        tri += std::string{char(v[0]), char(v[1]), char(v[2]), '\x00', '\x00', '\xff'};
    auto const pTriangles =
        c->CreateMeshShading(DOC::IMeshShading::eFreeFormTriangles, pRGB.get(), 8, 8, 8, Data(tri).get());
    // Lattice vertices have no flag: three bytes each, x, y and gray. The lower two are black and
    // the upper two white, so the gray rises with y and is the same along each row.
    std::string const lattice = std::string("\x00\x00\x00", 3) + std::string("\xff\x00\x00", 3) +
                                std::string("\x00\xff\xff", 3) + std::string("\xff\xff\xff", 3);
    auto const pLattice =
        c->CreateMeshShading(DOC::IMeshShading::eLatticeFormTriangles, pGray.get(), 8, 8, 0, Data(lattice).get());
    // One patch is 29 bytes: the flag, twelve control points of two bytes and four corner values
    // of one byte. Flag 0 means that the patch shares no edge with an earlier one and so needs all
    // twelve points.
    std::string coons(1, '\x00');
    // The points run round the edge of the square without a gap: up the left side, along the top,
    // down the right side and back along the bottom. Steps of 85, a third of 255, keep the four
    // curves straight.
    for (auto const& p : std::vector<std::pair<int, int>>{{0, 0},
                                                          {0, 85},
                                                          {0, 170},
                                                          {0, 255},
                                                          {85, 255},
                                                          {170, 255},
                                                          {255, 255},
                                                          {255, 170},
                                                          {255, 85},
                                                          {255, 0},
                                                          {170, 0},
                                                          {85, 0}})
        coons += std::string{char(p.first), char(p.second)};
    // All four corners have the same value, 128 of 255, so the patch is evenly gray wherever it is
    // probed.
    coons += std::string("\x80\x80\x80\x80", 4);
    auto const pCoons = c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pGray.get(), 8, 8, 8, Data(coons).get());
    ASSERT_TRUE(pAxial && pRadial && pGrid && pTriangles && pLattice && pCoons) << doc.m_handler.Dump();
    // The lower and upper ends of the colour components for SetDecode. The lower ones stay at zero
    // as constructed; m_nCount says how many components count, three for RGB and one for gray.
    DOC::CColor rgb0, rgb1, gray0, gray1;
    rgb0.m_nCount = rgb1.m_nCount = 3;
    rgb1.m_aComponents[0] = rgb1.m_aComponents[1] = rgb1.m_aComponents[2] = 1;
    gray0.m_nCount = gray1.m_nCount = 1;
    gray1.m_aComponents[0] = 1;
    // Decode turns the stored bytes into page coordinates and colours: a coordinate byte of 255
    // becomes 100 here, and the colour bytes run from 0 to 1. The lattice and the patch use the
    // same byte range but decode x to 100 to 200 and 200 to 300, which puts the three meshes side
    // by side.
    pTriangles->SetDecode(RUV::CPoint(0, 0), RUV::CPoint(100, 100), rgb0, rgb1);
    pLattice->SetDecode(RUV::CPoint(100, 0), RUV::CPoint(200, 100), gray0, gray1);
    // With two vertices in a row, the four vertices form two rows. A reader cannot split a lattice
    // into rows without this number, so it goes into the shading's dictionary before the shading
    // is finalized.
    dynamic_cast<PDFDOC::CShading*>(pLattice.get())
        ->GetObject()
        ->AddEntry("VerticesPerRow", PDF::CObjectPtr(new PDF::CIntegerObject(2)));
    pCoons->SetDecode(RUV::CPoint(200, 0), RUV::CPoint(300, 100), gray0, gray1);

    // The names must be the ones the content below uses with sh; an unknown name would paint
    // nothing.
    doc.Name("Axial", pAxial);
    doc.Name("Radial", pRadial);
    doc.Name("Grid", pGrid);
    doc.Name("Tri", pTriangles);
    doc.Name("Lat", pLattice);
    doc.Name("Coons", pCoons);
    // sh paints the whole clipping area, and the two gradients are extended, so they are clipped
    // to their own cells first. The clip for /Axial is set before the cm, in page coordinates; the
    // cm then moves the shading's own system up by 200. The other four are bounded by their own
    // geometry, and q and Q keep the settings apart.
    doc.SetContent("q 0 200 100 100 re W n 1 0 0 1 0 200 cm /Axial sh Q\n"
                   "q 100 200 100 100 re W n /Radial sh Q\n"
                   "q /Grid sh Q\n"
                   "q /Tri sh Q\nq /Lat sh Q\nq /Coons sh Q\n");
    for (DOC::IShading* p : std::initializer_list<DOC::IShading*>{pAxial, pRadial, pGrid, pTriangles, pLattice, pCoons})
        p->Finalize();
    std::string const path = doc.Write("created-shadings-drawn.pdf");
    ExpectCleanCheck(path);

    // The point is text in the form "x,y", since it is passed on to the script as it stands and
    // compared with the answer in the same form.
    struct SProbe {
        char const* szPoint;
        int r, g, b;
    };
    // The points lie a little inside the edges, so the expected colours are near but not exact. At
    // x = 1 the axial input is 0.01, which the stitching doubles to 0.02: about 250 red and 5
    // green against the expected 255 and 0.
    std::vector<SProbe> const probes = {
        // Axial: red at the start, green at the middle, blue at the end.
        {"1,250", 255, 0, 0},
        {"50,250", 0, 255, 0},
        {"99,250", 0, 0, 255},
        // Radial: black at the centre, white beyond the end circle (extended).
        {"150,250", 0, 0, 0},
        {"195,295", 255, 255, 255},
        // Function-based: the four corners' colours.
        {"201,201", 255, 0, 0},
        {"299,201", 0, 255, 0},
        {"201,299", 0, 0, 255},
        {"299,299", 255, 255, 255},
        // The blue triangle over the lower left half, white above it.
        {"10,10", 0, 0, 255},
        {"90,90", 255, 255, 255},
        // The lattice: dark at its lower left corner, light at its upper right.
        {"101,1", 0, 0, 0},
        {"199,99", 255, 255, 255},
        // The patch: mid gray.
        {"250,50", 128, 128, 128},
    };
    std::string command = PeerScript() + " probe " + vorlex_test::ShellQuote(path);
    for (auto const& p : probes)
        command += std::string(" ") + p.szPoint;
    int status = 0;
    std::string const out = vorlex_test::RunCommand(command + " 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    // The answers are read in the order of the probes, four words for each: the point and its red,
    // green and blue.
    std::istringstream in(out);
    for (auto const& p : probes) {
        std::string point;
        int r = -1, g = -1, b = -1;
        in >> point >> r >> g >> b;
        // Ties the answer to its probe: a missing or extra line would otherwise shift all the
        // later colours and be hard to recognise in the failures.
        EXPECT_EQ(point, p.szPoint);
        // A tolerance for the interpolation over the pixel and its half-pixel offset.
        EXPECT_NEAR(r, p.r, 12) << p.szPoint;
        EXPECT_NEAR(g, p.g, 12) << p.szPoint;
        EXPECT_NEAR(b, p.b, 12) << p.szPoint;
    }
}

// ---------------------------------------------------------------------------------------
// Refused calls

// Calls the factories cannot serve safely answer empty and write nothing: null or foreign
// functions and colour spaces (another implementation's, another file's), maximum slices
// shorter than their minima, Encode and Decode pairs beyond Size and Range, slices that
// count elements without data, no data stream, no functions, unknown types and orders.
TEST(PdfdocCreation, RefusedCalls)
{
    // Needs neither qpdf nor mutool, since nothing is written to disk. It prepares good and
    // foreign arguments, starts the log capture and the object count, runs the table of calls, and
    // ends with two unusual calls that have to succeed.
    CNewDocument doc;
    // The source of foreign functions and colour spaces: they are of the same classes as this
    // document's own, so only their file tells them apart. pMem below supplies objects of other
    // classes.
    CNewDocument other;
    DOC::IResourceContainer* const c = doc.Container();
    RUV::CObjectPtr<MemDoc::CMemContainer> const pMem(new MemDoc::CMemContainer());
    std::vector<double> d0 = {0}, d1 = {1}, none, r0 = {0, 0}, r1 = {1, 1}, r1short = {1};
    std::vector<int> size = {2};
    auto const pRGB = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    // Made through the PDF base class. It is a valid space of this document, so the mesh that is
    // given it can only be refused for its kind.
    auto const pPattern = RUV::CObjectPtr<DOC::IColorSpace>(
        static_cast<DOC::CColorSpace*>(doc->PDF::CDocument::CreateColorSpace(DOC::CColorSpace::ePattern)));
    auto const pFunction = c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(d0), S(d1), 1.0);
    auto const pMemFunction = pMem->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(d0), S(d1), 1.0);
    auto const pMemRGB = pMem->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    auto const pOtherFunction = other->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(d0), S(d1), 1.0);
    std::vector<double> m9 = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    DOC::CColor white;
    white.m_nCount = 3;
    white.m_aComponents[0] = white.m_aComponents[1] = white.m_aComponents[2] = 1;
    auto const pOtherCal = other.Container()->CreateCalRGBColorSpace(S(m9), white, DOC::CColor(), white);
    ASSERT_TRUE(pRGB && pFunction && pMemFunction && pMemRGB && pOtherFunction && pOtherCal);
    ASSERT_TRUE(pPattern);
    // Direct arrays of references: of another document's file, and of this one's.
    auto const directArray = [](CNewDocument& d, DOC::IFunction* pMember) {
        // The array has no object number of its own; only its element is an object of a file.
        // Whether such a function belongs to the document can therefore be told only from what it
        // refers to, and that is what the two results test in both directions.
        PDF::CObjectPtr const pArray(new PDF::CArrayObject());
        pArray->Add(dynamic_cast<PDFDOC::CFunction*>(pMember)->GetObject());
        return d->CreateFunction(pArray, &d.m_handler);
    };
    auto const pOtherDirect = directArray(other, pOtherFunction.get());
    auto const pOwnDirect = directArray(doc, pFunction.get());
    ASSERT_TRUE(pOtherDirect && pOwnDirect);

    // withNull and withOther test the whole list and not just its first entry or its pointer:
    // withNull starts with a good function, and withOther has a member that looks right in
    // everything but its file.
    DOC::IResourceContainer::TFunctions own, empty, withNull, withMem, withOther;
    own.Add(static_cast<DOC::IResource*>(pFunction.get()));
    withNull.Add(static_cast<DOC::IResource*>(pFunction.get()));
    withNull.Add(nullptr);
    withMem.Add(static_cast<DOC::IResource*>(pMemFunction.get()));
    withOther.Add(static_cast<DOC::IResource*>(pOtherFunction.get()));
    DOC::IResourceContainer::TFunctions tooMany;
    // 33 is one more than 32. The cases below refuse 33 functions, 33 values of C1 and also 32
    // inputs.
    for (int i = 0; i < 33; ++i)
        tooMany.Add(static_cast<DOC::IResource*>(pFunction.get()));
    std::vector<double> many0(32, 0.0), many1(32, 1.0);
    auto const lin = DOC::ISampledFunction::eLinear;
    // A slice that claims two elements but has a null pointer. The factory has to notice this
    // before it reads an element.
    RUV::CSlice<double> const counted(nullptr, 2);
    TStreamPtr const pNoStream;

    // Started after the preparation, so that the texts looked for at the end come from the refused
    // calls.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Counted after all the good objects have been made, so that any later change must come from
    // one of the cases.
    int const nObjects = doc.Objects();
    DOC::IColorSpace* const pNoSpace = nullptr;
    DOC::IFunction* const pNoFunction = nullptr;
    // Fixes the 8 bits per sample and turns the answer into a bool: true if a function was made.
    // The result itself is released at once, since the cases only ask whether there was one.
    auto const sampled = [&](RUV::CSlice<double> dl, RUV::CSlice<double> du, RUV::CSlice<double> rl,
                             RUV::CSlice<double> ru, RUV::CSlice<int> sz, DOC::ISampledFunction::TInterpolationOrder o,
                             RUV::CSlice<double> el, RUV::CSlice<double> eu, RUV::CSlice<double> dcl,
                             RUV::CSlice<double> dcu, RUV::IBasicStream<unsigned char>* pData) {
        return !!c->CreateSampledFunction(dl, du, rl, ru, sz, 8, o, el, eu, dcl, dcu, pData);
    };
    // Two bytes are just the data for Size {2}, one output and 8 bits. The data therefore suits
    // the plain one-input call, and the refusal has to come from the fault that the case names.
    TStreamPtr const pTwo = Data("ab");
    auto const gradient = [&](DOC::IGradientShading::TType t, DOC::IColorSpace* s, DOC::IFunction* f) {
        return !!c->CreateGradientShading(t, s, f, RUV::CPoint(0, 0), RUV::CPoint(1, 0), 0, 1, 0, 1, false, false);
    };
    // make returns true when the factory has made an object, so every entry must return false. The
    // lambdas refer to the variables of this test, which is sound because the table is run before
    // the test ends.
    struct SCase {
        char const* szWhat;
        std::function<bool()> make;
    };
    std::vector<SCase> const cases = {
        {"sampled, Domain maxima short",
         [&] {
             return sampled(S(r0), S(r1short), S(d0), S(d1), S(size), lin, S(none), S(none), S(none), S(none), pTwo);
         }},
        {"sampled, Range maxima short",
         [&] {
             return sampled(S(d0), S(d1), S(r0), S(r1short), S(size), lin, S(none), S(none), S(none), S(none), pTwo);
         }},
        {"sampled, Encode maxima short",
         [&] { return sampled(S(d0), S(d1), S(d0), S(d1), S(size), lin, S(d0), S(none), S(none), S(none), pTwo); }},
        {"sampled, Decode maxima short",
         [&] { return sampled(S(d0), S(d1), S(d0), S(d1), S(size), lin, S(none), S(none), S(d0), S(none), pTwo); }},
        {"sampled, more Encode pairs than Size",
         [&] { return sampled(S(d0), S(d1), S(d0), S(d1), S(size), lin, S(r0), S(r1), S(none), S(none), pTwo); }},
        {"sampled, more Decode pairs than Range",
         [&] { return sampled(S(d0), S(d1), S(d0), S(d1), S(size), lin, S(none), S(none), S(r0), S(r1), pTwo); }},
        {"sampled, Domain counted without data",
         [&] {
             return sampled(counted, counted, S(d0), S(d1), S(size), lin, S(none), S(none), S(none), S(none), pTwo);
         }},
        {"sampled, Size counted without data",
         [&] {
             return sampled(S(d0), S(d1), S(d0), S(d1), RUV::CSlice<int>(nullptr, 1), lin, S(none), S(none), S(none),
                            S(none), pTwo);
         }},
        {"sampled, 32 inputs",
         [&] {
             return sampled(S(many0), S(many1), S(d0), S(d1), S(size), lin, S(none), S(none), S(none), S(none), pTwo);
         }},
        {"sampled, order 2",
         [&] {
             return sampled(S(d0), S(d1), S(d0), S(d1), S(size), DOC::ISampledFunction::TInterpolationOrder(2), S(none),
                            S(none), S(none), S(none), pTwo);
         }},
        {"sampled, no samples",
         [&] {
             return sampled(S(d0), S(d1), S(d0), S(d1), S(size), lin, S(none), S(none), S(none), S(none), nullptr);
         }},
        {"exponential, Domain maxima short",
         [&] { return !!c->CreateExponentialFunction(S(r0), S(r1short), S(none), S(none), S(d0), S(d1), 1); }},
        {"exponential, 33 values of C1", [&] {
             // One value in C0 against 33 in C1. The vector lives inside the lambda, so the slice
             // is valid during the call.
             std::vector<double> many(33, 1.0);
             return !!c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), S(d0), S(many), 1);
         }},
        {"exponential, C0 counted without data",
         [&] { return !!c->CreateExponentialFunction(S(d0), S(d1), S(none), S(none), counted, S(d1), 1); }},
        {"stitching, Encode maxima short",
         [&] { return !!c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), own, S(none), S(d0), S(none)); }},
        {"stitching, Range maxima short",
         [&] { return !!c->CreateStitchingFunction(S(d0), S(d1), S(r0), S(r1short), own, S(none), S(d0), S(d1)); }},
        {"stitching, no functions",
         [&] {
             return !!c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), empty, S(none), S(none), S(none));
         }},
        {"stitching, a null function",
         [&] { return !!c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), withNull, S(d0), S(r0), S(r1)); }},
        {"stitching, a MemDoc function",
         [&] { return !!c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), withMem, S(none), S(d0), S(d1)); }},
        {"stitching, another document's function",
         [&] {
             return !!c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), withOther, S(none), S(d0), S(d1));
         }},
        {"stitching, 33 functions",
         [&] {
             return !!c->CreateStitchingFunction(S(d0), S(d1), S(none), S(none), tooMany, S(none), S(none), S(none));
         }},
        {"calculator, Range maxima short",
         [&] { return !!c->CreatePostScriptFunction(S(d0), S(d1), S(r0), S(r1short), Data("{}").get()); }},
        {"calculator, no program",
         [&] { return !!c->CreatePostScriptFunction(S(d0), S(d1), S(none), S(none), pNoStream.get()); }},
        {"array, no functions", [&] { return !!c->CreateArrayFunction(empty); }},
        {"array, a null function", [&] { return !!c->CreateArrayFunction(withNull); }},
        {"array, a MemDoc function", [&] { return !!c->CreateArrayFunction(withMem); }},
        {"array, another document's function", [&] { return !!c->CreateArrayFunction(withOther); }},
        {"mesh, no colour space",
         [&] { return !!c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pNoSpace, 8, 8, 8, Data("").get()); }},
        {"mesh, a MemDoc colour space",
         [&] {
             return !!c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pMemRGB.get(), 8, 8, 8, Data("").get());
         }},
        {"mesh, another document's colour space",
         [&] {
             // The CalRGB space is an object in the other document's file, and a reference to it
             // would mean nothing here. A device space of another document is accepted at the end
             // of this test, since it depends on no object of a file.
             return !!c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pOtherCal.get(), 8, 8, 8, Data("").get());
         }},
        {"mesh, a Pattern space",
         [&] {
             return !!c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pPattern.get(), 8, 8, 8, Data("").get());
         }},
        {"mesh, no vertex data",
         [&] {
             return !!c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pRGB.get(), 8, 8, 8, pNoStream.get());
         }},
        {"mesh, type 3",
         [&] { return !!c->CreateMeshShading(DOC::IMeshShading::TMeshType(3), pRGB.get(), 8, 8, 8, Data("").get()); }},
        {"function-based, no function",
         [&] {
             return !!c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(),
                                                    pNoFunction);
         }},
        {"function-based, a MemDoc function",
         [&] {
             return !!c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(),
                                                    pMemFunction.get());
         }},
        {"function-based, another document's function",
         [&] {
             return !!c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(),
                                                    pOtherFunction.get());
         }},
        {"function-based, no colour space",
         [&] {
             return !!c->CreateFunctionBasedShading(pNoSpace, RUV::CRect(0, 0, 1, 1), RUV::CTransformMatrix(),
                                                    pFunction.get());
         }},
        {"gradient, no function", [&] { return gradient(DOC::IGradientShading::eAxial, pRGB.get(), pNoFunction); }},
        {"gradient, a MemDoc function",
         [&] { return gradient(DOC::IGradientShading::eAxial, pRGB.get(), pMemFunction.get()); }},
        {"gradient, another document's function",
         [&] { return gradient(DOC::IGradientShading::eRadial, pRGB.get(), pOtherFunction.get()); }},
        {"gradient, another document's direct array of references",
         [&] { return gradient(DOC::IGradientShading::eAxial, pRGB.get(), pOtherDirect.get()); }},
        {"gradient, no colour space",
         [&] { return gradient(DOC::IGradientShading::eAxial, pNoSpace, pFunction.get()); }},
        {"gradient, a MemDoc colour space",
         [&] { return gradient(DOC::IGradientShading::eAxial, pMemRGB.get(), pFunction.get()); }},
        {"gradient, type 4", [&] { return gradient(DOC::IGradientShading::TType(4), pRGB.get(), pFunction.get()); }},
    };
    for (SCase const& one : cases)
        EXPECT_FALSE(one.make()) << one.szWhat;
    // All the cases together have added no object, so a factory must check its arguments before it
    // creates anything.
    EXPECT_EQ(doc.Objects(), nObjects);
    // The counts come from the arguments: two Encode pairs (r0, r1) against the single value of
    // size, with no Decode. The Domain text further down comes from r0 with r1short, two minima
    // and one maximum.
    EXPECT_TRUE(log.Contains("1 Encode pairs for 1 Size values, 0 Decode pairs for 1 Range pairs") ||
                log.Contains("2 Encode pairs for 1 Size values, 0 Decode pairs for 1 Range pairs"));
    EXPECT_TRUE(log.Contains("The function is none of this document's functions"));
    EXPECT_TRUE(log.Contains("Domain has 2 minima and 1 maxima"));

    // A direct function that refers to this document's objects only is written as it is.
    auto const pWithDirect = c->CreateGradientShading(DOC::IGradientShading::eAxial, pRGB.get(), pOwnDirect.get(),
                                                      RUV::CPoint(0, 0), RUV::CPoint(1, 0), 0, 1, 0, 1, false, false);
    ASSERT_TRUE(pWithDirect);
    // The getter returns the wrapper that was passed in, although its object is a direct array
    // without a number.
    EXPECT_EQ(pWithDirect->GetFunction().get(), static_cast<DOC::IFunction*>(pOwnDirect.get()));

    // A device space of another document stands for this one's.
    auto const pOtherRGB = other.Container()->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
    auto const pMesh = c->CreateMeshShading(DOC::IMeshShading::eCoonsPatches, pOtherRGB.get(), 8, 8, 8, Data("").get());
    ASSERT_TRUE(pMesh);
    // The shading answers with this document's own DeviceRGB wrapper, the same pointer as pRGB,
    // and not with the one that was passed in.
    EXPECT_EQ(pMesh->GetColorSpace().get(), static_cast<DOC::IColorSpace*>(pRGB.get()));
}

// ---------------------------------------------------------------------------------------
// Round trips

namespace {

// Every function and shading of the wrapper fixture (the broken ones left out).
std::vector<std::pair<std::string, RUV::CObjectPtr<DOC::IResource>>> FixtureResources(PDFDOC::CDocument& document,
                                                                                      RUV::IErrorContext* pContext)
{
    // Gathers functions and shadings in one list of interface pointers with their dictionary keys
    // as names, the functions first. Entries for which no wrapper can be made are left out; the
    // reports about them go to pContext, where the caller counts them.
    std::vector<std::pair<std::string, RUV::CObjectPtr<DOC::IResource>>> out;
    // The class is named to get the page of the PDF layer, whose resources can be walked as plain
    // objects. The fixture keeps its functions in a dictionary under /Properties /Fn and its
    // shadings in the usual /Shading.
    PDF::CObjectPtr const pResources = document.PDF::CDocument::GetPage(1).GetResources();
    PDF::CObjectPtr const pFunctions = pResources->GetEntry("Properties")->GetEntry("Fn");
    for (int i = pFunctions->GetBegin(); i != pFunctions->GetEnd(); i = pFunctions->GetNext(i)) {
        RUV::CObjectPtr<PDFDOC::CFunction> const p = document.CreateFunction(pFunctions->GetValue(i), pContext);
        if (p)
            out.emplace_back(pFunctions->GetKey(i),
                             RUV::CObjectPtr<DOC::IResource>(static_cast<DOC::IFunction*>(p.get())));
    }
    PDF::CObjectPtr const pShadings = pResources->GetEntry("Shading");
    for (int i = pShadings->GetBegin(); i != pShadings->GetEnd(); i = pShadings->GetNext(i)) {
        RUV::CObjectPtr<PDFDOC::CShading> const p = document.CreateShading(pShadings->GetValue(i), &document, pContext);
        if (p)
            out.emplace_back(pShadings->GetKey(i),
                             RUV::CObjectPtr<DOC::IResource>(static_cast<DOC::IShading*>(p.get())));
    }
    return out;
}

// Through the interfaces, with the one difference the array of functions is known for:
// our wrapper answers the default pairs for its own Domain and Range, which a copy made of
// its members gives alike here (the same wrapper class on both sides).
void ExpectEqual(std::string const& name, DOC::IResource* a, DOC::IResource* b)
{
    // A new comparer for each pair, so m_Difference describes this pair only. The name in the
    // message tells which resource of the loop it was.
    MemDoc::CComparer comparer;
    EXPECT_TRUE(comparer.Resources(a, b)) << name << ": " << comparer.m_Difference;
}

} // namespace

// The fixture's functions and shadings read by the wrappers and recreated through the
// factories of a new document: equal through the getters, before and after the new file
// is written and read again; the file is clean.
TEST(PdfdocCreation, FixtureRecreatedThroughTheFactories)
{
    std::string why;
    // An empty path means that the fixture could not be made, and why then holds the reason. The
    // test is skipped in that case, because it is the fixture's maker that is absent and nothing
    // of the library has been tried.
    std::string const& fixture = pdfdoctest_resources::Fixture(&why);
    if (fixture.empty())
        GTEST_SKIP() << "the pikepdf fixture cannot be made: " << why;
    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pSource =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(fixture).get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pSource);
    auto const sources = FixtureResources(*pSource, &handler);
    // Ten functions, one of no known kind (reported), and nine shadings.
    ASSERT_EQ(sources.size(), 9u + 9u);
    // The single report is the one for the function of no known kind. It is cleared so that the
    // same handler can be checked for zero reports after the new file has been read back.
    EXPECT_EQ(handler.m_records.size(), 1u) << handler.Dump();
    handler.m_records.clear();

    CNewDocument doc;
    vorlex_test::CRecordingHandler driverHandler;
    DOC::CDriver driver(&driverHandler);
    // Names the source and target before the first mapped copy; all the copies in the loop use
    // this same pair.
    driver.CheckCache(pSource.get(), doc.Container());
    std::map<std::string, int> numbers;
    for (auto const& [name, pResource] : sources) {
        DOC::CDriver::TResourcePtr const pCopy =
            driver.GetOrCopyMappedResource(pResource.get(), pSource.get(), doc.Container());
        ASSERT_TRUE(pCopy) << name << driverHandler.Dump();
        ExpectEqual(name, pResource.get(), pCopy.get());
        // Keyed by name, with functions and shadings in the same map. The names must therefore
        // differ between the two dictionaries of the fixture, or the number of one would replace
        // that of the other and the wrong object would be read back.
        numbers[name] = Number(pCopy.get());
        EXPECT_NE(numbers[name], 0) << name;
        // Shadings also go into the page's resources, which makes them usable from the page.
        // Functions have no such place and are found again by their object number alone.
        if (auto* pShading = dynamic_cast<DOC::IShading*>(pCopy.get()))
            doc.Name(name.c_str(), pShading);
    }
    EXPECT_EQ(driverHandler.m_records.size(), 0u) << driverHandler.Dump();
    std::string const path = doc.Write("fixture-recreated.pdf");
    if (vorlex_test::HaveTool("qpdf"))
        ExpectCleanCheck(path);

    // Reopens the finished file as a new document with none of the wrappers used so far, so the
    // second comparison depends on what is in the file. The numbers noted before writing still
    // hold there, since they are looked up directly with generation 0.
    RUV::CObjectPtr<PDFDOC::CDocument> const pRead =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pRead);
    for (auto const& [name, pResource] : sources) {
        PDF::CObjectPtr const pObject = pRead->GetFile()->GetObject(numbers[name], 0);
        RUV::CObjectPtr<DOC::IResource> pBack;
        // The PDF object alone is not asked what it is; the kind of the source resource decides
        // which wrapper is made for it.
        if (dynamic_cast<DOC::IFunction*>(pResource.get()))
            pBack = static_cast<DOC::IFunction*>(pRead->CreateFunction(pObject, &handler).get());
        else
            pBack = static_cast<DOC::IShading*>(pRead->CreateShading(pObject, pRead.get(), &handler).get());
        ASSERT_TRUE(pBack) << name;
        ExpectEqual(name, pResource.get(), pBack.get());
    }
    EXPECT_EQ(handler.m_records.size(), 0u) << handler.Dump();
}

namespace {

// In-memory functions and shadings of every kind, each default and non-default.
struct CMemSet {
    // Declared before the resources, so it is destroyed after them: what the factories made is
    // released while its container still exists.
    RUV::CObjectPtr<MemDoc::CMemContainer> pContainer{new MemDoc::CMemContainer()};
    std::vector<std::pair<std::string, RUV::CObjectPtr<DOC::IResource>>> resources;

    // Accepts a pointer to any of the interfaces and stores it as a resource. The assertion leaves
    // only this function, so the constructor goes on with the next entry, and the caller's test
    // shows the failure under this name.
    template <class T>
    void Add(std::string const& name, RUV::CObjectPtr<T> const& p)
    {
        ASSERT_TRUE(p) << name;
        resources.emplace_back(name, RUV::CObjectPtr<DOC::IResource>(static_cast<DOC::IResource*>(p.get())));
    }

    CMemSet()
    {
        DOC::IResourceContainer* const c = pContainer.get();
        std::vector<double> d0 = {0}, d1 = {1}, dd0 = {0, -1}, dd1 = {1, 1}, r0 = {0, 0, 0}, r1 = {1, 1, 1}, none;
        std::vector<int> size = {2, 3};
        std::vector<double> e0 = {0, 0}, e1 = {1, 2}, e1b = {1, 1}, dec0 = {0, 0.5, 0}, dec1 = {1, 1, 0.5};
        // Enough for Size {2, 3}, three outputs and 8 bits. The first function also gets Encode
        // (0, 1) and (0, 2) and a Decode equal to Range, the defaults that the PDF leaves out and
        // that have to be there again after the way back.
        std::string const samples(2 * 3 * 3, '\x3c');
        auto const pSampledDefault =
            c->CreateSampledFunction(S(dd0), S(dd1), S(r0), S(r1), S(size), 8, DOC::ISampledFunction::eLinear, S(e0),
                                     S(e1), S(r0), S(r1), Data(samples).get());
        // At 4 bits the same 18 samples need half as many bytes, hence the first 9. Order, Encode
        // and Decode are all off their defaults here.
        auto const pSampled =
            c->CreateSampledFunction(S(dd0), S(dd1), S(r0), S(r1), S(size), 4, DOC::ISampledFunction::eCubic, S(e0),
                                     S(e1b), S(dec0), S(dec1), Data(samples.substr(0, 9)).get());
        std::vector<double> c0 = {0, 0.5, 1}, c1 = {1, 0.5, 0}, c0one = {0}, c1one = {1};
        auto const pExp = c->CreateExponentialFunction(S(d0), S(d1), S(r0), S(r1), S(c0), S(c1), 2.0);
        auto const pExpDefault = c->CreateExponentialFunction(S(d0), S(d1), S(d0), S(d1), S(c0one), S(c1one), 1.0);
        DOC::IResourceContainer::TFunctions subs;
        // The same function twice, so the copying has to cope with a shared sub-function.
        subs.Add(static_cast<DOC::IResource*>(pExp.get()));
        subs.Add(static_cast<DOC::IResource*>(pExp.get()));
        std::vector<double> bounds = {0.3}, se0 = {0, 1}, se1 = {1, 0};
        auto const pStitching = c->CreateStitchingFunction(S(d0), S(d1), S(r0), S(r1), subs, S(bounds), S(se0), S(se1));
        // The program adds the two inputs and copies the sum twice, which gives the three outputs
        // that Range asks for: 0.25 and 0.5 lead to 0.75 three times.
        auto const pCalculator =
            c->CreatePostScriptFunction(S(dd0), S(dd1), S(r0), S(r1), Data("{ add dup dup }").get());
        // Three members of one output each make a function of three outputs, again with the same
        // function repeated.
        DOC::IResourceContainer::TFunctions members;
        members.Add(static_cast<DOC::IResource*>(pExpDefault.get()));
        members.Add(static_cast<DOC::IResource*>(pExpDefault.get()));
        members.Add(static_cast<DOC::IResource*>(pExpDefault.get()));
        auto const pArray = c->CreateArrayFunction(members);
        Add("sampled default", pSampledDefault);
        Add("sampled", pSampled);
        Add("exponential", pExp);
        Add("exponential default", pExpDefault);
        Add("stitching", pStitching);
        Add("calculator", pCalculator);
        Add("array", pArray);

        auto const pRGB = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
        auto const pGray = c->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray);
        // The lattice type is not among them: it needs a number of vertices per row, for which the
        // factory has no parameter.
        for (auto iType : {DOC::IMeshShading::eFreeFormTriangles, DOC::IMeshShading::eCoonsPatches,
                           DOC::IMeshShading::eTensorProductPatches}) {
            auto const pMesh = c->CreateMeshShading(iType, pRGB.get(), 16, 8, 8, Data("\x01\x02\x03").get());
            DOC::CColor lo, hi;
            lo.m_nCount = hi.m_nCount = 3;
            hi.m_aComponents[0] = hi.m_aComponents[1] = hi.m_aComponents[2] = 1;
            // Without this check a refused mesh would crash here; with it the null pointer reaches
            // Add, which reports it by name. The function-based shading below is treated in the
            // same way.
            if (pMesh)
                pMesh->SetDecode(RUV::CPoint(0, 0), RUV::CPoint(100, 50), lo, hi);
            Add("mesh " + std::to_string(iType), pMesh);
        }
        auto const pFunctionBased = c->CreateFunctionBasedShading(
            pRGB.get(), RUV::CRect(-1, 0, 2, 3), RUV::CTransformMatrix(2, 0, 0, 2, 5, 5), pCalculator.get());
        DOC::CColor background;
        background.m_nCount = 3;
        background.m_aComponents[1] = 0.5;
        // Sets the optional entries that every kind of shading can have: a background with as many
        // components as the colour space, a bounding box and anti-aliasing. The default variant
        // added after it has none of them.
        if (pFunctionBased) {
            pFunctionBased->SetBackground(background);
            pFunctionBased->SetBoundingBox(RUV::CRect(0, 0, 10, 20));
            pFunctionBased->SetAntiAlias(true);
        }
        Add("function-based", pFunctionBased);
        Add("function-based default", c->CreateFunctionBasedShading(pRGB.get(), RUV::CRect(0, 0, 1, 1),
                                                                    RUV::CTransformMatrix(), pCalculator.get()));
        Add("axial", c->CreateGradientShading(DOC::IGradientShading::eAxial, pRGB.get(), pStitching.get(),
                                              RUV::CPoint(0, 0), RUV::CPoint(100, 0), 0, 0, 0, 1, false, false));
        // The function has one output, which suits the gray space. The domain 0.25 to 2, both
        // radii and both extensions are off their defaults, in contrast to the axial shading
        // before it.
        Add("radial", c->CreateGradientShading(DOC::IGradientShading::eRadial, pGray.get(), pExpDefault.get(),
                                               RUV::CPoint(1, 2), RUV::CPoint(3, 4), 5, 6, 0.25, 2, true, true));
    }
};

// MemDoc resource -> this document (written, checked, read again) -> MemDoc; with
// bCompare the result compared with the first: what the driver carries of a function or
// shading survives the PDF. pCompared counts the resources that came back.
void ExpectMemRoundTrip(std::vector<std::pair<std::string, RUV::CObjectPtr<DOC::IResource>>> const& resources,
                        DOC::IResourceContainer* pSource, std::string const& file, bool bCompare, int* pCompared)
{
    // A new document and driver for each call, so the copies of one set cannot be mixed with those
    // of another.
    CNewDocument doc;
    vorlex_test::CRecordingHandler driverHandler;
    DOC::CDriver driver(&driverHandler);
    std::vector<int> numbers;
    for (auto const& [name, pResource] : resources) {
        // Keeps numbers the same length as resources, so that one index serves both. A resource
        // that the document refuses gets 0 and is left out later; it does not fail the test here.
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(pResource.get(), pSource, doc.Container());
        numbers.push_back(pCopy ? Number(pCopy.get()) : 0);
    }
    std::string const path = doc.Write(file);
    if (vorlex_test::HaveTool("qpdf"))
        ExpectCleanCheck(path);

    vorlex_test::CRecordingHandler handler;
    RUV::CObjectPtr<PDFDOC::CDocument> const pRead =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(path).get(), PDF::CTextString(), &handler, false);
    ASSERT_TRUE(pRead);
    // An empty container for the way back, separate from pSource, so that the comparison is
    // between the originals and objects that were made from the file.
    RUV::CObjectPtr<MemDoc::CMemContainer> const pBack(new MemDoc::CMemContainer());
    for (size_t i = 0; i < resources.size(); ++i) {
        if (!numbers[i])
            continue;
        std::string const& name = resources[i].first;
        DOC::IResource* const pOriginal = resources[i].second.get();
        PDF::CObjectPtr const pObject = pRead->GetFile()->GetObject(numbers[i], 0);
        RUV::CObjectPtr<DOC::IResource> pRead1;
        if (dynamic_cast<DOC::IFunction*>(pOriginal))
            pRead1 = static_cast<DOC::IFunction*>(pRead->CreateFunction(pObject, &handler).get());
        else
            pRead1 = static_cast<DOC::IShading*>(pRead->CreateShading(pObject, pRead.get(), &handler).get());
        ASSERT_TRUE(pRead1) << name;
        // Counted once the object from the file has a wrapper, before any comparison. The counter
        // is added to and never reset, so a caller can sum over several calls.
        ++*pCompared;
        if (!bCompare)
            continue;
        // The second half of the trip: from the wrapper over the reopened file to a new in-memory
        // resource. Comparing that with the original puts the same implementation on both sides.
        DOC::CDriver::TResourcePtr const pCopy = driver.CopyResource(pRead1.get(), pRead.get(), pBack.get());
        ASSERT_TRUE(pCopy) << name << driverHandler.Dump();
        ExpectEqual(name, pOriginal, pCopy.get());
    }
}

} // namespace

// The in-memory peer's functions and shadings of every kind, with and without their
// defaults, through this document and back: equal.
TEST(PdfdocCreation, MemDocThroughPdfAndBack)
{
    CMemSet set;
    // Must start at zero, because the helper only adds to it. The check at the end asks for the
    // full number: none of the resources may have been refused on the way in, which the helper by
    // itself would pass over.
    int nCompared = 0;
    ExpectMemRoundTrip(set.resources, set.pContainer.get(), "memdoc-roundtrip.pdf", true, &nCompared);
    EXPECT_EQ(nCompared, static_cast<int>(set.resources.size()));
}

// Seeded functions and shadings of the in-memory graph builder: whatever the factories
// accept is written clean and read back. The builder makes some the PDF cannot hold
// (stitching without sub-functions, profiles of random bytes, YCbCr spaces), refused on
// the way in, and values the PDF wrappers answer otherwise (backgrounds with more
// components than the space, boxes not normalised, Separation alternates of Separation
// spaces left uncompleted), so they are only read back, not compared.
TEST(PdfdocCreation, SeededMemDocWrittenAndReadBack)
{
    int nCompared = 0, nMade = 0;
    // Fixed seeds, so a failure can be repeated. The seed is part of every resource's name and
    // shows up in the message.
    for (uint32_t nSeed = 1; nSeed <= 40; ++nSeed) {
        RUV::CObjectPtr<MemDoc::CMemContainer> const pContainer(new MemDoc::CMemContainer());
        MemDoc::CRandomChoices choices(nSeed);
        MemDoc::CGraphOptions options;
        MemDoc::CGraphBuilder builder(choices, options);
        // Set before the first request, so that what the builder makes belongs to pContainer,
        // which is also what the helper is given as the source.
        builder.SetContainer(pContainer.get());
        std::vector<std::pair<std::string, RUV::CObjectPtr<DOC::IResource>>> resources;
        for (int i = 0; i < 3; ++i) {
            // The builder may answer null, and then nothing is added. So a seed yields up to six
            // resources, three functions and three shadings, and the real number is summed in
            // nMade.
            if (auto p = builder.Function(0))
                resources.emplace_back("seed " + std::to_string(nSeed) + " function " + std::to_string(i),
                                       RUV::CObjectPtr<DOC::IResource>(static_cast<DOC::IResource*>(p.get())));
            if (auto p = builder.Shading(0))
                resources.emplace_back("seed " + std::to_string(nSeed) + " shading " + std::to_string(i),
                                       RUV::CObjectPtr<DOC::IResource>(static_cast<DOC::IResource*>(p.get())));
        }
        nMade += static_cast<int>(resources.size());
        // Without comparison the helper still checks that the file is clean and that every
        // accepted resource can be read back. A fatal failure in it ends only that call, and the
        // loop goes on with the next seed.
        ExpectMemRoundTrip(resources, pContainer.get(), "memdoc-seeded.pdf", false, &nCompared);
    }
    // Keeps the test from passing when nearly everything is refused: of 240 resources made, more
    // than 80 would have to come back. The second check holds because each resource is counted at
    // most once.
    EXPECT_GT(nCompared, nMade / 3) << nCompared << " of " << nMade;
    EXPECT_LE(nCompared, nMade);
}
