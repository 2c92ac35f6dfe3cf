// Images and image masks created through the document's factory slots: the inline
// choice and the inline entries (seen through the created object and IsInline), image
// XObjects key for key and in the order of the written bytes (qpdf --json and the file,
// through pdfdoc_imagecreation_peer.py), Matte placeholders (filled by a soft-mask use,
// else written as null), shared decode parameters, masks of every kind with their log
// texts, refused arguments, the peers' view of painted images (pdfimages -list, mutool
// info -I, mutool show -b), and copies by the document driver from a fixture's images
// and from in-memory images compared through the getters (MemDoc::CComparer).
#include <rudadu/pdfdoc/pdfdocdocument.h>
#include <rudadu/pdfdoc/pdfdocimage.h>
#include <rudadu/pdfdoc/pdfdocimagecompression.h>
#include <rudadu/pdfdoc/pdfdocpage.h>
#include <rudadu/pdfdoc/pdfdocresources.h>

#include <rudadu/content/pdfresources.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>

#include "document/pdfdoc_testutil.h"
#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_tools.h"

#include <libdoc/docdriver.h>

#include "memdoc.h"
#include "memgen.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using vorlex_test::RunCommand;
using vorlex_test::ShellQuote;
using TStream = RUV::IBasicStream<unsigned char>;
using TStreamPtr = RUV::CObjectPtr<TStream>;

// Passes the length along with the pointer, so bytes with zeros in them, such as the mask rows and
// the compressed data used below, reach the stream whole instead of ending at the first zero.
TStreamPtr Mem(std::string const& bytes)
{
    return TStreamPtr(new RUV::CMemoryStream(bytes.data(), static_cast<unsigned long>(bytes.size())));
}

// A stream that does not tell its length.
class CUnknownLengthStream : public RUV::CMemoryStream {
public:
    using RUV::CMemoryStream::CMemoryStream;

protected:
    // The -1 is what the "unknown length" case feeds to the factory: its 400 bytes are well above
    // the inline limit of 255, yet the image is expected inline, so a length that is not told does
    // not count as too long.
    int64_t OnGetLength() const override { return -1; }
};

// Rewinds before reading, so the same stream can be read by several checks in a row. A null stream
// and a failed Reset both give an empty string, which a caller cannot tell from a stream without
// data; tests that care about a missing stream check the pointer itself.
std::string ReadAll(TStream* pStream)
{
    std::string out;
    if (!RUV::IsObjectAddress(pStream) || !pStream->Reset())
        return out;
    unsigned char buffer[8192];
    for (uint64_t n; (n = pStream->Read(buffer, sizeof buffer)) > 0;)
        out.append(reinterpret_cast<char const*>(buffer), static_cast<size_t>(n));
    return out;
}

// Makes repeatable test data: byte i is (37 * i + 11 * seed) mod 256, so Pattern(3, 1) gives 11,
// 48, 85. As 37 is odd, 256 bytes in a row are all different, and two seeds less than 256 apart
// differ at every position, so swapped data or a shifted row shows in a comparison.
std::string Pattern(size_t n, int nSeed)
{
    std::string out(n, '\0');
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<char>((i * 37 + static_cast<size_t>(nSeed) * 11) & 0xFF);
    return out;
}

std::string Hex(std::string const& bytes)
{
    std::string out;
    char sz[4];
    // The loop variable is unsigned: a plain char of 0x80 or more could be negative and would
    // print as eight digits with leading f's instead of two.
    for (unsigned char c : bytes) {
        std::snprintf(sz, sizeof sz, "%02x", c);
        out += sz;
    }
    return out;
}

std::string Unhex(std::string const& hex)
{
    std::string out;
    // Takes two digits at a time and drops a single character left at the end, so a line break
    // after the peer's output does no harm: for "ab\n" the loop runs for i = 0 and stops at i = 2.
    // std::stoi throws when a pair does not begin with a hex digit, so output that is not hex ends
    // the test instead of giving wrong bytes.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string PeerScript()
{
    // The path comes back already quoted for the shell, so callers append it to a command as it is
    // and must not quote it again.
    return ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_imagecreation_peer.py");
}

// The bytes zlib makes of the data (the peer's Flate, so the data are not ours).
std::string Flate(std::string const& bytes)
{
    // The data travel as hex in both directions, because a command line cannot carry zero bytes
    // and hex digits need no quoting. This suits the short data of these tests; the length of a
    // command line limits it.
    return Unhex(RunCommand(vorlex_test::Python() + " " + PeerScript() + " flate " + Hex(bytes)));
}

// An object's value as the peer script writes it.
std::string Value(CObjectPtr const& p)
{
    // A missing object and the null object both come out as "null" in comparisons with the peer,
    // so a test that must tell them apart has to look at the pointer or at the cross-reference
    // table.
    if (!RUV::IsObjectAddress(p.get()))
        return "null";
    // References are written as such and not followed, and the test comes ahead of those for the
    // value's type. It also keeps the recursion below from running in circles through objects that
    // point at each other. The generation is written as 0 throughout.
    if (p->IsReference())
        return std::to_string(p->GetObjNumber()) + " 0 R";
    if (p->IsBoolean())
        return p->GetBooleanValue() ? "true" : "false";
    if (p->IsInteger())
        return std::to_string(p->GetIntegerValue());
    if (p->IsName())
        return std::string("/") + p->GetName();
    if (p->IsArray()) {
        std::string out = "[";
        for (int i = 0; i < p->GetSize(); ++i)
            out += (i ? " " : "") + Value(p->GetAt(i));
        return out + "]";
    }
    if (p->IsDictionary()) {
        // Nested dictionaries are written with sorted keys, so their stored order does not matter:
        // the decode parameters read <</Colors 3 /Columns 4 /Predictor 15>> whatever the order
        // they were added in. The order of an image's own entries is kept by Entries instead.
        std::map<std::string, std::string> sorted;
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
            sorted[std::string("/") + p->GetKey(i)] = Value(p->GetValue(i));
        std::string out = "<<";
        for (auto const& [k, v] : sorted)
            out += (out.size() > 2 ? " " : "") + k + " " + v;
        return out + ">>";
    }
    // Reals and strings have no form here and end as "?", so values such as a filled Matte array
    // are compared through the peer's output from the written file.
    return "?";
}

// The entries of an object in their order, as the peer script writes a dictionary.
std::string Entries(CObjectPtr const& p)
{
    std::string out;
    for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i)) {
        // Length follows from how the data are stored, not from the arguments of the creation, and
        // the expected strings do not carry it.
        if (std::string(p->GetKey(i)) == "Length")
            continue;
        out += (out.empty() ? "/" : " /") + std::string(p->GetKey(i)) + "=" + Value(p->GetValue(i));
    }
    return out;
}

CObjectPtr ObjectOf(DOC::IImageBase* p)
{
    // An image of another implementation, such as the in-memory one, fails the cast and gives an
    // empty object pointer rather than an error.
    auto* const pOwn = dynamic_cast<PDFDOC::CImageBase*>(p);
    return pOwn ? pOwn->GetObject() : CObjectPtr();
}

int NumberOf(DOC::IImageBase* p)
{
    // Needs an image of the PDF implementation, since the object is used without a check. The
    // number is positive for an XObject and negative for an inline image, so it can go to the
    // peers for XObjects alone.
    return ObjectOf(p)->GetObjNumber();
}

// The component count is taken from the list, and the list must fit into the fixed array of
// CColor. Callers here pass one value (a gamma) or three (a matte, a white or black point).
DOC::CColor Color(std::vector<double> const& values)
{
    DOC::CColor color;
    color.m_nCount = static_cast<int>(values.size());
    for (size_t i = 0; i < values.size(); ++i)
        color.m_aComponents[i] = values[i];
    return color;
}

// Gives each test a new PDF document written to a file in a scratch folder. A test creates images
// through Image and Mask, notes the object numbers it needs, calls Close to finish the file and
// then asks the outside tools about those numbers. Checks on the file make sense only after Close,
// checks on the objects' entries belong before it.
class PdfDocImageCreation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skip returns from SetUp before the document exists, and googletest then does not run
        // the test body, so the bodies can rely on the document and the three colour spaces being
        // there.
        for (char const* szTool : {"qpdf", "mutool", "pdfimages"})
            if (!vorlex_test::HaveTool(szTool))
                GTEST_SKIP() << szTool << " is needed (qpdf, mupdf-tools, poppler-utils)";
        m_folder = vorlex_test::NewScratchFolder("pdfdoc-imagecreation");
        m_path = m_folder + "/created.pdf";
        m_pDocument = PDFDOC::CDocument::Create(pdfdoctest::NewFileStream(m_path), nullptr);
        ASSERT_TRUE(m_pDocument);
        // The document is its own resource container; this is the same object seen through the
        // interface and does not own it, so it is usable as long as m_pDocument holds the
        // document.
        m_pContainer = m_pDocument.get();
        m_pGray = m_pContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray);
        m_pRGB = m_pContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB);
        m_pCMYK = m_pContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceCMYK);
        ASSERT_TRUE(m_pGray && m_pRGB && m_pCMYK);
    }

    // Finishes the kept images first, then the document, and only then lets qpdf read the file; an
    // image finalized after the document was closed would come too late for the file. An image a
    // test has finalized itself is finalized again here, so a second call has to be harmless. The
    // ASSERT leaves this function only, which is why tests wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    void Close()
    {
        for (auto& p : m_keep)
            p->Finalize();
        ASSERT_TRUE(m_pDocument->Close());
        // Standard error is joined to the output because qpdf reports its warnings there. The two
        // checks that follow belong together: the first wants the sentence of success, the second
        // makes a file that qpdf could read only with a warning fail too.
        std::string const check = RunCommand("qpdf --check " + ShellQuote(m_path) + " 2>&1");
        EXPECT_NE(check.find("No syntax or stream encoding errors"), std::string::npos) << check;
        EXPECT_EQ(check.find("WARNING"), std::string::npos) << check;
    }

    // The peer's line of each object, by number.
    std::map<int, std::string> Peer(std::vector<int> const& numbers) const
    {
        std::string command = vorlex_test::Python() + " " + PeerScript() + " dict " + ShellQuote(m_path);
        for (int n : numbers)
            command += " " + std::to_string(n);
        // Error text of the script is mixed into the lines on purpose of the parsing below: it
        // cannot take the place of an answer, since text that does not begin with a number is
        // filed under 0, which no test asks for. The object asked for is then missing, and at() or
        // find() shows it.
        std::string const raw = RunCommand(command + " 2>&1");
        std::istringstream lines(raw);
        std::map<int, std::string> out;
        for (std::string line; std::getline(lines, line);) {
            // Splits at the first space only, so the remainder keeps its own spaces: "7
            // /Type=/XObject /Subtype=/Image" is stored under 7 with both entries. A line without
            // a space is dropped.
            size_t const space = line.find(' ');
            if (space != std::string::npos)
                out[std::atoi(line.substr(0, space).c_str())] = line.substr(space + 1);
        }
        return out;
    }

    // Calls the factory with the arguments unchanged and remembers an XObject for Close. The
    // compressed data and the samples are separate arguments, and which of them is given decides
    // whether the image can go inline. The result may be empty when the factory refuses, so tests
    // check it before use.
    RUV::CObjectPtr<DOC::IImage> Image(int w, int h, int bpc, DOC::IColorSpace* pSpace,
                                       DOC::IImageCompression* pCompression, TStream* pEncoded, TStream* pSamples,
                                       DOC::CMask* pMask = nullptr, DOC::CColor const* pMatte = nullptr,
                                       bool bNoInline = false)
    {
        RUV::CObjectPtr<DOC::IImage> p =
            m_pContainer->CreateImage(w, h, bpc, pSpace, pCompression, pEncoded, pSamples, pMask, pMatte, bNoInline);
        // An inline image has no object of its own in the file, so there is nothing for Close to
        // finish; keeping just the XObjects also leaves its lifetime to the test.
        if (p && !p->IsInline())
            m_keep.push_back(RUV::CObjectPtr<DOC::IImageBase>(p.get()));
        return p;
    }
    // The counterpart of Image for stencil masks. bNoAuto switches off the automatic choice of
    // inline for short data, while bInline asks for inline outright and wins over bNoAuto; neither
    // has an effect without compressed data.
    RUV::CObjectPtr<DOC::IImageMask> Mask(int w, int h, DOC::IImageCompression* pCompression, TStream* pEncoded,
                                          TStream* pSamples, bool bInverted, bool bNoAuto, bool bInline)
    {
        RUV::CObjectPtr<DOC::IImageMask> p =
            m_pContainer->CreateImageMask(w, h, pCompression, pEncoded, pSamples, bInverted, bNoAuto, bInline);
        if (p && !p->IsInline())
            m_keep.push_back(RUV::CObjectPtr<DOC::IImageBase>(p.get()));
        return p;
    }

    std::string m_folder;
    std::string m_path;
    RUV::CObjectPtr<PDFDOC::CDocument> m_pDocument;
    DOC::IResourceContainer* m_pContainer = nullptr;
    RUV::CObjectPtr<DOC::IDeviceColorSpace> m_pGray, m_pRGB, m_pCMYK;
    // Holds the created XObjects until Close finalizes them, even when the test has dropped its
    // own pointer. Being the last member, it is destroyed first, so these images are let go before
    // the document is.
    std::vector<RUV::CObjectPtr<DOC::IImageBase>> m_keep;
};

// --- The inline choice and the entries ---------------------------------------------------

TEST_F(PdfDocImageCreation, InlineForShortCompressedDataXObjectOtherwise)
{
    RUV::CObjectPtr<DOC::IJpegCompression> const pDct =
        m_pContainer->CreateJpegCompression(DOC::IJpegCompression::eTransformYCC);
    RUV::CObjectPtr<DOC::IGenericDataCompression> const pFlate = m_pContainer->CreateGenericDataCompression(
        DOC::IGenericDataCompression::eFlate, DOC::IGenericDataCompression::ePredictorNone, 1, 8, 1, true);
    std::string const gray = Pattern(100, 1);
    std::string const flate = Flate(gray);
    // Guards the "gray flate inline" case: with 256 bytes or more that image would turn into an
    // XObject because of its length, and the case would fail for a reason that has nothing to do
    // with its filter.
    ASSERT_LT(flate.size(), 256u);
    // eData hands the bytes over as compressed data, eUnknownLength does the same through a stream
    // that hides its length, and eSamples hands them over as plain samples. The compressed bytes
    // need not decode to anything here, as long as they come back unchanged.
    enum { eData, eUnknownLength, eSamples };
    struct SCase {
        char const* szName;
        DOC::IColorSpace* pSpace;
        DOC::IImageCompression* pCompression;
        int iData;
        std::string bytes;
        bool bNoInline;
        bool bInline;
        std::string entries; // inline: the object's; XObject: the peer's (M for the Matte)
    };
    std::string const xobject = "/Type=/XObject /Subtype=/Image /Width=10 /Height=10 /BitsPerComponent=8 ";
    // The limit lies between the cases of 255 and 256 bytes: compressed data shorter than 256 go
    // inline unless bNoInline is set. Samples become an XObject, with or without a compression.
    // Inline entries use the short keys (W, BPC, CS, F) but keep the full names of the device
    // spaces. The Matte entry appears in the gray XObjects alone. Samples must fill the image,
    // here 10 * 10 * 3 = 300 bytes for RGB.
    std::vector<SCase> const cases = {
        {"200 bytes DCT", m_pGray, pDct, eData, Pattern(200, 2), false, true,
         "/W=10 /H=10 /BPC=8 /CS=/DeviceGray /F=/DCT"},
        {"255 bytes", m_pRGB, pDct, eData, Pattern(255, 3), false, true, "/W=10 /H=10 /BPC=8 /CS=/DeviceRGB /F=/DCT"},
        {"256 bytes", m_pRGB, pDct, eData, Pattern(256, 3), false, false,
         xobject + "/ColorSpace=/DeviceRGB /Filter=/DCTDecode"},
        {"300 bytes DCT", m_pRGB, pDct, eData, Pattern(300, 4), false, false,
         xobject + "/ColorSpace=/DeviceRGB /Filter=/DCTDecode"},
        {"no inline", m_pRGB, pDct, eData, Pattern(200, 5), true, false,
         xobject + "/ColorSpace=/DeviceRGB /Filter=/DCTDecode"},
        {"unknown length", m_pRGB, pDct, eUnknownLength, Pattern(400, 6), false, true,
         "/W=10 /H=10 /BPC=8 /CS=/DeviceRGB /F=/DCT"},
        {"samples only", m_pRGB, nullptr, eSamples, Pattern(300, 7), false, false, xobject + "/ColorSpace=/DeviceRGB"},
        {"few samples", m_pRGB, pFlate, eSamples, Pattern(300, 7), false, false,
         xobject + "/ColorSpace=/DeviceRGB /Filter=/FlateDecode"},
        {"gray flate inline", m_pGray, pFlate, eData, flate, false, true, "/W=10 /H=10 /BPC=8 /CS=/DeviceGray /F=/Fl"},
        {"gray flate XObject", m_pGray, pFlate, eData, flate, true, false,
         xobject + "/Matte=M /ColorSpace=/DeviceGray /Filter=/FlateDecode"},
        {"gray raw", m_pGray, nullptr, eData, gray, true, false, xobject + "/Matte=M /ColorSpace=/DeviceGray"},
    };
    // Keeps pointers into the list of cases, which stay valid because the list is const and never
    // grows. Its order is also that of numbers and expected further down, which are matched by
    // index.
    std::vector<std::pair<SCase const*, RUV::CObjectPtr<DOC::IImage>>> xobjects;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TStreamPtr pData;
        if (c.iData == eUnknownLength)
            pData = new CUnknownLengthStream(c.bytes.data(), static_cast<unsigned long>(c.bytes.size()));
        else
            pData = Mem(c.bytes);
        RUV::CObjectPtr<DOC::IImage> const p =
            Image(10, 10, 8, c.pSpace, c.pCompression, c.iData == eSamples ? nullptr : pData.get(),
                  c.iData == eSamples ? pData.get() : nullptr, nullptr, nullptr, c.bNoInline);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->IsInline(), c.bInline);
        EXPECT_EQ(p->GetWidth(), 10);
        EXPECT_EQ(p->GetBitsPerComponent(), 8);
        // Compares addresses: the image has to answer with the very colour space and compression
        // it was given, not with equal ones.
        EXPECT_EQ(p->GetColorSpace().get(), c.pSpace);
        EXPECT_EQ(p->GetCompression().get(), c.pCompression);
        CObjectPtr const pObject = ObjectOf(p);
        if (c.bInline) {
            // No object number: the object lives in the content that paints it.
            EXPECT_LT(pObject->GetObjNumber(), 0);
            EXPECT_EQ(Entries(pObject), c.entries);
            // An inline image keeps the given stream itself as its data, which the equal addresses
            // show.
            EXPECT_EQ(p->GetStream().get(), pData.get());
        } else {
            EXPECT_GT(pObject->GetObjNumber(), 0);
            xobjects.emplace_back(&c, p);
        }
        if (c.iData != eSamples)
            EXPECT_EQ(ReadAll(p->GetStream()), c.bytes);
        else if (c.pCompression)
            // Encoded when written: nothing stored yet.
            EXPECT_FALSE(p->GetStream());
        else
            EXPECT_EQ(ReadAll(p->GetStream()), c.bytes);
    }
    // Decoded, the Flate data give the samples they were made of.
    EXPECT_EQ(ReadAll(xobjects.back().second->GetSamples()), gray);
    // Numbers and expected lines before the objects are written (and let go).
    std::vector<int> numbers;
    std::vector<std::string> expected;
    std::vector<int> mattes;
    for (auto const& [pCase, p] : xobjects) {
        numbers.push_back(NumberOf(p));
        expected.push_back(pCase->entries);
        // The number of the Matte object is known only now, so the eight characters "/Matte=M" of
        // the expected text are replaced by the real reference, for example "/Matte=12 0 R". The
        // position in the string is kept, as the order of the entries is part of the comparison.
        if (size_t const at = expected.back().find("/Matte=M"); at != std::string::npos) {
            CObjectPtr const pMatte = ObjectOf(p)->GetEntry("Matte");
            ASSERT_TRUE(pMatte->IsReference());
            mattes.push_back(pMatte->GetObjNumber());
            expected.back().replace(at, 8, "/Matte=" + Value(pMatte));
        }
    }
    // Exactly the two gray XObjects, "gray flate XObject" and "gray raw", have a Matte entry; a
    // different count would mean that the text replaced above no longer fits the cases.
    ASSERT_EQ(mattes.size(), 2u);
    ASSERT_NO_FATAL_FAILURE(Close());
    // The matte objects are asked for in the same run of the peer, which saves starting the script
    // twice. They stand after the image numbers, so the indexes of numbers and xobjects still
    // agree.
    std::vector<int> asked = numbers;
    asked.insert(asked.end(), mattes.begin(), mattes.end());
    std::map<int, std::string> const peer = Peer(asked);
    for (size_t i = 0; i < numbers.size(); ++i) {
        SCOPED_TRACE(xobjects[i].first->szName);
        auto const it = peer.find(numbers[i]);
        ASSERT_NE(it, peer.end());
        EXPECT_EQ(it->second, expected[i]);
    }
    for (int n : mattes)
        EXPECT_EQ(peer.at(n), "null");
}

TEST_F(PdfDocImageCreation, ImageMasksInlineOnlyWithCompressedData)
{
    // Three rows of one byte each: a row of 4 one-bit pixels is padded to a full byte, so the
    // pixels sit in the high half (0xA is 1010) and the low half is zero.
    std::string const bits("\xA0\x50\xF0", 3);
    struct SCase {
        char const* szName;
        bool bData, bInverted, bNoAuto, bInline;
        bool bResultInline;
        char const* szEntries;
    };
    // Inversion shows as a Decode array of [1 0], with the key D when inline; a mask that is not
    // inverted gets no such entry at all. The last two cases separate the flags: asking for inline
    // beats bNoAuto when there are compressed data, but with samples alone the mask stays an
    // XObject although inline was asked for.
    std::vector<SCase> const cases = {
        {"short", true, true, false, false, true, "/W=4 /H=3 /IM=true /D=[1 0]"},
        {"short, not inverted", true, false, false, false, true, "/W=4 /H=3 /IM=true"},
        {"no automatic inlining", true, true, true, false, false,
         "/Type=/XObject /Subtype=/Image /Width=4 /Height=3 /ImageMask=true /Decode=[1 0]"},
        {"inline asked", true, false, true, true, true, "/W=4 /H=3 /IM=true"},
        {"inline asked, samples only", false, true, false, true, false,
         "/Type=/XObject /Subtype=/Image /Width=4 /Height=3 /ImageMask=true /Decode=[1 0]"},
    };
    std::vector<std::pair<SCase const*, RUV::CObjectPtr<DOC::IImageMask>>> xobjects;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        TStreamPtr const pData = Mem(bits);
        RUV::CObjectPtr<DOC::IImageMask> const p = Mask(4, 3, nullptr, c.bData ? pData.get() : nullptr,
                                                        c.bData ? nullptr : pData.get(), c.bInverted, c.bNoAuto,
                                                        c.bInline);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->IsInline(), c.bResultInline);
        EXPECT_EQ(p->IsInverted(), c.bInverted);
        EXPECT_EQ(p->GetHeight(), 3);
        // Without a compression the stored bytes are the given bytes, whether they came as
        // compressed data or as samples, so one check serves both.
        EXPECT_EQ(ReadAll(p->GetStream()), bits);
        if (c.bResultInline)
            EXPECT_EQ(Entries(ObjectOf(p)), c.szEntries);
        else
            xobjects.emplace_back(&c, p);
    }
    std::vector<int> numbers;
    for (auto const& [pCase, p] : xobjects)
        numbers.push_back(NumberOf(p));
    ASSERT_NO_FATAL_FAILURE(Close());
    std::map<int, std::string> const peer = Peer(numbers);
    for (auto const& [pCase, p] : xobjects) {
        SCOPED_TRACE(pCase->szName);
        EXPECT_EQ(peer.at(NumberOf(p)), pCase->szEntries);
        // mutool writes the stream after undoing its filters. These masks have none, so the output
        // must be the three bytes as they were given.
        EXPECT_EQ(RunCommand("mutool show -b " + ShellQuote(m_path) + " " + std::to_string(NumberOf(p)) + " 2>/dev/null"),
                  bits);
    }
}

// --- Matte placeholders and soft masks ---------------------------------------------------

TEST_F(PdfDocImageCreation, GrayXObjectsCarryAMattePlaceholder)
{
    // Set up before the first image, so that errors logged while images are created are counted as
    // well. The counts below are totals since this point, not since the last check.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const gray = Pattern(16, 1), rgb = Pattern(48, 2);
    RUV::CObjectPtr<DOC::IImage> const pSoft = Image(4, 4, 8, m_pGray, nullptr, nullptr, Mem(gray));
    RUV::CObjectPtr<DOC::IImage> const pUnused = Image(4, 4, 8, m_pGray, nullptr, nullptr, Mem(gray));
    RUV::CObjectPtr<DOC::IImage> const pRgb = Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb));
    // The same 16 gray bytes as for pSoft, but given as compressed data, so this image goes
    // inline. It gets no placeholder: an inline image has no object number and thus cannot be
    // named as a soft mask.
    RUV::CObjectPtr<DOC::IImage> const pInline = Image(4, 4, 8, m_pGray, nullptr, Mem(gray), nullptr);
    ASSERT_TRUE(pSoft && pUnused && pRgb && pInline);
    ASSERT_TRUE(pInline->IsInline());
    EXPECT_FALSE(ObjectOf(pRgb)->GetEntry("Matte"));
    EXPECT_FALSE(ObjectOf(pInline)->GetEntry("Matte"));
    CObjectPtr const pMatte = ObjectOf(pSoft)->GetEntry("Matte");
    ASSERT_TRUE(pMatte->IsReference());
    // A new object, locked and without a value until a soft-mask use gives it one.
    EXPECT_TRUE(pMatte->IsLocked());
    EXPECT_FALSE(RUV::IsObjectAddress(static_cast<PDF::CIndirectObject*>(pMatte.get())->GetLoadedValue()));
    // Two gray images never share a placeholder, so each can later receive the matte of the image
    // it masks without changing the other.
    EXPECT_NE(pMatte->GetObjNumber(), ObjectOf(pUnused)->GetEntry("Matte")->GetObjNumber());
    // The mask image is written before it is used, as the document driver does.
    pSoft->Finalize();

    // A matte is given in the colour space of the masked image, so it has three components for RGB
    // although the mask image itself is gray.
    DOC::CColor const matte = Color({0.25, 0.5, 1.0});
    RUV::CObjectPtr<DOC::CMask> const pMask(new DOC::CMask(DOC::CMask::eSoftMask, pSoft.get()));
    // Creating the masked image fills the placeholder of the mask. This works although pSoft has
    // already been written, because its dictionary holds only a reference and the matte is an
    // object of its own that is still open. With a direct array in the dictionary the value would
    // have had to be known before Finalize.
    RUV::CObjectPtr<DOC::IImage> const pMasked = Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb), pMask, &matte);
    ASSERT_TRUE(pMasked);
    EXPECT_FALSE(pMasked->IsInline());
    EXPECT_EQ(ObjectOf(pMasked)->GetEntry("SMask")->GetObjNumber(), NumberOf(pSoft));
    EXPECT_FALSE(pMatte->IsLocked());
    DOC::CColor read;
    ASSERT_TRUE(pMasked->GetMatte(read));
    EXPECT_EQ(read.m_nCount, 3);
    EXPECT_EQ(read.m_aComponents[1], 0.5);
    EXPECT_EQ(pMasked->GetMask(), pMask.get());
    EXPECT_TRUE(log.Messages().empty());
    // The same mask with another matte: one image serves with one matte only.
    DOC::CColor const other = Color({0.0, 0.0, 0.0});
    RUV::CObjectPtr<DOC::IImage> const pSecond = Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb), pMask, &other);
    ASSERT_TRUE(pSecond);
    EXPECT_EQ(log.Count("SMask image used with different matte colors"), 1);
    // The conflict does not refuse the image: it is created without its soft mask, and the log
    // entry is the sign of it. The value already in the placeholder stays that of the first use,
    // as the peer confirms further down.
    EXPECT_FALSE(ObjectOf(pSecond)->GetEntry("SMask"));

    // All numbers are collected while the images and their placeholders are still open, before
    // Close writes the remaining objects.
    int const nFilled = pMatte->GetObjNumber();
    int const nOpen = ObjectOf(pUnused)->GetEntry("Matte")->GetObjNumber();
    int const nSoft = NumberOf(pSoft), nUnused = NumberOf(pUnused), nMasked = NumberOf(pMasked);
    ASSERT_NO_FATAL_FAILURE(Close());
    std::map<int, std::string> const peer = Peer({nFilled, nOpen, nSoft, nUnused, nMasked});
    EXPECT_EQ(peer.at(nFilled), "[0.25 0.5 1]");
    // Never filled: written as the null object, so the reference reaches an object.
    EXPECT_EQ(peer.at(nOpen), "null");
    // The peer's "null" alone would not prove this, because a PDF reader also takes a reference to
    // an object that does not exist as null. The entry in the cross-reference table shows that the
    // object is really in the file, on its own and not inside an object stream.
    EXPECT_NE(RunCommand("qpdf --show-xref " + ShellQuote(m_path)).find(std::to_string(nOpen) + "/0: uncompressed"),
              std::string::npos);
    EXPECT_EQ(peer.at(nSoft), "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 /Matte=" +
                                  std::to_string(nFilled) + " 0 R /ColorSpace=/DeviceGray");
    EXPECT_EQ(peer.at(nUnused), "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 /Matte=" +
                                    std::to_string(nOpen) + " 0 R /ColorSpace=/DeviceGray");
    EXPECT_EQ(peer.at(nMasked), "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 "
                                "/ColorSpace=/DeviceRGB /SMask=" +
                                    std::to_string(nSoft) + " 0 R");
}

TEST_F(PdfDocImageCreation, DecodeParametersAreTheCompressionsOwn)
{
    // The parameters describe the rows of the images below: 3 components of 8 bits and 4 columns,
    // matching the width of 4. A compression with predictor is tied to such a layout, so it can be
    // shared only by images that have it.
    RUV::CObjectPtr<DOC::IGenericDataCompression> const pPng = m_pContainer->CreateGenericDataCompression(
        DOC::IGenericDataCompression::eFlate, DOC::IGenericDataCompression::ePredictorPNGOptimum, 3, 8, 4, true);
    ASSERT_TRUE(pPng);
    CObjectPtr const pParms = dynamic_cast<PDFDOC::CImageCompression*>(pPng.get())->GetDecodeParms();
    std::string const rgb1 = Pattern(48, 1), rgb2 = Pattern(48, 9);
    // Data the peer compressed with the predictor, stored as they are.
    auto const png = [](std::string const& samples) {
        // The last argument, 12, equals the bytes in a row of these images: 4 pixels of 3
        // components with 8 bits each.
        return Unhex(RunCommand(vorlex_test::Python() + " " + PeerScript() + " png " + Hex(samples) + " 12"));
    };
    // These data are short enough to go inline, so bNoInline is set to get XObjects. pInline below
    // leaves it out, with the same kind of data, and does go inline.
    RUV::CObjectPtr<DOC::IImage> const p1 = Image(4, 4, 8, m_pRGB, pPng, Mem(png(rgb1)), nullptr, nullptr, nullptr, true);
    RUV::CObjectPtr<DOC::IImage> const p2 = Image(4, 4, 8, m_pRGB, pPng, Mem(png(rgb2)), nullptr, nullptr, nullptr, true);
    // Samples: encoded when written.
    RUV::CObjectPtr<DOC::IImage> const p3 = Image(4, 4, 8, m_pRGB, pPng, nullptr, Mem(rgb1));
    RUV::CObjectPtr<DOC::IImage> const pInline = Image(4, 4, 8, m_pRGB, pPng, Mem(png(rgb2)), nullptr);
    ASSERT_TRUE(p1 && p2 && p3 && pInline);
    ASSERT_TRUE(pInline->IsInline());
    // Not a copy: the very dictionary of the compression, in every image made with it.
    for (auto const& [p, szKey] : {std::pair{p1.get(), "DecodeParms"}, std::pair{p2.get(), "DecodeParms"},
                                  std::pair{p3.get(), "DecodeParms"}, std::pair{pInline.get(), "DP"}})
        EXPECT_EQ(ObjectOf(p)->GetEntry(szKey).get(), pParms.get()) << szKey;
    EXPECT_EQ(Entries(ObjectOf(pInline)),
              "/W=4 /H=4 /BPC=8 /CS=/DeviceRGB /F=/Fl /DP=<</Colors 3 /Columns 4 /Predictor 15>>");
    // GetSamples gives the plain samples in every one of these cases: for p1, p2 and pInline it
    // has to undo both Flate and the predictor, for p3 nothing has been encoded yet.
    for (auto const& [p, samples] : {std::pair{p1.get(), rgb1}, std::pair{p2.get(), rgb2}, std::pair{p3.get(), rgb1},
                                     std::pair{pInline.get(), rgb2}})
        EXPECT_EQ(ReadAll(p->GetSamples()), samples);
    int const n1 = NumberOf(p1), n2 = NumberOf(p2), n3 = NumberOf(p3);
    ASSERT_NO_FATAL_FAILURE(Close());
    std::string const expected = "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 "
                                 "/ColorSpace=/DeviceRGB /Filter=/FlateDecode /DecodeParms=<</Colors 3 /Columns 4 "
                                 "/Predictor 15>>";
    std::map<int, std::string> const peer = Peer({n1, n2, n3});
    EXPECT_EQ(peer.at(n1), expected);
    EXPECT_EQ(peer.at(n2), expected);
    // The file writer's Flate encoder predicts nothing: it writes the samples without the
    // parameters, which then would describe the data wrongly.
    EXPECT_EQ(peer.at(n3), "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 "
                           "/ColorSpace=/DeviceRGB /Filter=/FlateDecode");
    // The check that the dictionaries fit their data: mutool decodes by what the file says. Had p3
    // been written with Predictor 15, a reader would take the first byte of each row as a filter
    // type and the samples would come out shifted.
    for (auto const& [n, samples] : {std::pair{n1, rgb1}, std::pair{n2, rgb2}, std::pair{n3, rgb1}})
        EXPECT_EQ(RunCommand("mutool show -b " + ShellQuote(m_path) + " " + std::to_string(n) + " 2>/dev/null"),
                  samples);
}

// --- Masks -------------------------------------------------------------------------------

TEST_F(PdfDocImageCreation, MasksOfEveryKindAndTheirLogTexts)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const rgb = Pattern(48, 2);
    // Fills both lists separately, so that a test can make them of unequal length; a valid key
    // needs one lower and one upper value per colour component.
    auto const key = [](std::vector<int> const& lower, std::vector<int> const& upper) {
        RUV::CObjectPtr<DOC::CMask> p(new DOC::CMask(DOC::CMask::eColorKey));
        for (int v : lower)
            p->m_Lower.push_back(v);
        for (int v : upper)
            p->m_Upper.push_back(v);
        return p;
    };
    // Two ranges for an RGB image, which needs three: the mask is dropped with a log entry and the
    // image is created all the same. The next case has four lower and two upper values and ends
    // the same way, which brings the running count to 2.
    RUV::CObjectPtr<DOC::IImage> const pShort =
        Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb), key({0, 10}, {5, 15}));
    ASSERT_TRUE(pShort);
    EXPECT_EQ(log.Count("Color key mask is invalid."), 1);
    EXPECT_FALSE(ObjectOf(pShort)->GetEntry("Mask"));
    RUV::CObjectPtr<DOC::IImage> const pKey =
        Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb), key({0, 10, 20, 99}, {5, 15}));
    EXPECT_EQ(log.Count("Color key mask is invalid."), 2);
    EXPECT_FALSE(ObjectOf(pKey)->GetEntry("Mask"));
    // Lower and upper bounds are written in pairs, one pair per component: 0, 10, 20 and 5, 15, 25
    // become [0 5 10 15 20 25].
    RUV::CObjectPtr<DOC::IImage> const pKey3 =
        Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb), key({0, 10, 20}, {5, 15, 25}));
    EXPECT_EQ(Value(ObjectOf(pKey3)->GetEntry("Mask")), "[0 5 10 15 20 25]");
    // A colour-key mask is direct: the image may still go inline.
    RUV::CObjectPtr<DOC::IImage> const pKeyInline =
        Image(4, 4, 8, m_pRGB, nullptr, Mem(rgb), nullptr, key({1, 2, 3}, {4, 5, 6}));
    ASSERT_TRUE(pKeyInline->IsInline());
    EXPECT_EQ(Entries(ObjectOf(pKeyInline)), "/W=4 /H=4 /BPC=8 /CS=/DeviceRGB /Mask=[1 4 2 5 3 6]");

    std::string const bits(2, '\x5A');
    RUV::CObjectPtr<DOC::IImageMask> const pStencil = Mask(4, 4, nullptr, Mem(bits), nullptr, false, true, false);
    ASSERT_FALSE(pStencil->IsInline());
    RUV::CObjectPtr<DOC::CMask> const pStencilMask(new DOC::CMask(DOC::CMask::eStencil, pStencil.get()));
    // Short data, but the image names its mask image: it cannot go inline.
    RUV::CObjectPtr<DOC::IImage> const pStenciled =
        Image(4, 4, 8, m_pRGB, nullptr, Mem(rgb), nullptr, pStencilMask);
    ASSERT_TRUE(pStenciled);
    EXPECT_FALSE(pStenciled->IsInline());
    EXPECT_EQ(ObjectOf(pStenciled)->GetEntry("Mask")->GetObjNumber(), NumberOf(pStencil));
    EXPECT_EQ(pStenciled->GetMask(), pStencilMask.get());
    EXPECT_EQ(log.Count("ImageMask entry of image mask not sets."), 0);
    // An image that is no stencil mask used as one: logged, named anyway.
    RUV::CObjectPtr<DOC::IImage> const pOneBit = Image(4, 4, 1, m_pGray, nullptr, nullptr, Mem(bits + bits));
    RUV::CObjectPtr<DOC::IImage> const pFalseStencil = Image(
        4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb),
        RUV::CObjectPtr<DOC::CMask>(new DOC::CMask(DOC::CMask::eStencil, pOneBit.get())));
    EXPECT_EQ(log.Count("ImageMask entry of image mask not sets."), 1);
    EXPECT_EQ(ObjectOf(pFalseStencil)->GetEntry("Mask")->GetObjNumber(), NumberOf(pOneBit));
    // A soft-mask image that says it is a stencil mask: logged, named anyway.
    RUV::CObjectPtr<DOC::IImage> const pSoft = Image(4, 4, 8, m_pGray, nullptr, nullptr, Mem(Pattern(16, 3)));
    // The entry is put in by hand after creation, because the factory makes no soft-mask image
    // that contradicts itself. It has to be in place before pSoftened is created, since the mask
    // is examined then.
    ObjectOf(pSoft)->AddEntry("ImageMask", CObjectPtr(new PDF::CBooleanObject(true)));
    RUV::CObjectPtr<DOC::IImage> const pSoftened =
        Image(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb),
              RUV::CObjectPtr<DOC::CMask>(new DOC::CMask(DOC::CMask::eSoftMask, pSoft.get())));
    EXPECT_EQ(log.Count("ImageMask entry of soft-mask image set."), 1);
    EXPECT_EQ(ObjectOf(pSoftened)->GetEntry("SMask")->GetObjNumber(), NumberOf(pSoft));
    // Taken out again before Close writes pSoft, so the contradiction does not get into the file.
    ObjectOf(pSoft)->DeleteEntry("ImageMask");

    int const nKey3 = NumberOf(pKey3), nStenciled = NumberOf(pStenciled), nStencil = NumberOf(pStencil);
    ASSERT_NO_FATAL_FAILURE(Close());
    std::map<int, std::string> const peer = Peer({nKey3, nStenciled});
    EXPECT_EQ(peer.at(nKey3), "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 "
                              "/ColorSpace=/DeviceRGB /Mask=[0 5 10 15 20 25]");
    EXPECT_EQ(peer.at(nStenciled), "/Type=/XObject /Subtype=/Image /Width=4 /Height=4 /BitsPerComponent=8 "
                                   "/ColorSpace=/DeviceRGB /Mask=" +
                                       std::to_string(nStencil) + " 0 R");
}

// --- Refused arguments -------------------------------------------------------------------

TEST_F(PdfDocImageCreation, ForeignOrMissingArgumentsAreRefusedAndWriteNothing)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    std::string const rgb = Pattern(48, 2);
    // Another document of each implementation, with resources of its own.
    RUV::CObjectPtr<MemDoc::CMemDocument> const pMemDoc(new MemDoc::CMemDocument());
    DOC::IResourceContainer* const pMem = pMemDoc->m_pContainer.get();
    RUV::CObjectPtr<PDFDOC::CDocument> const pOther =
        PDFDOC::CDocument::Create(pdfdoctest::NewFileStream(m_folder + "/other.pdf"), nullptr);
    ASSERT_TRUE(pOther);
    DOC::IResourceContainer* const pOtherContainer = pOther.get();
    DOC::CColor const white = Color({0.95, 1.0, 1.09}), black = Color({0, 0, 0}), gamma = Color({2.2});
    RUV::CObjectPtr<DOC::IColorSpace> const pOtherGray(
        pOtherContainer->CreateCalGrayColorSpace(white, black, gamma).get());
    RUV::CObjectPtr<DOC::IColorSpace> const pOtherRGB(
        pOtherContainer->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB).get());
    RUV::CObjectPtr<DOC::IColorSpace> const pMemRGB(
        pMem->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB).get());
    // The length is given because the text begins with a zero byte; built from the pointer alone,
    // the string would be empty.
    std::string const globals("\x00\x00\x00\x00\x30\x00\x01\x00\x00\x00\x13global segment bytes", 30);
    RUV::CObjectPtr<DOC::IImageCompression> const pOtherJbig2(pOtherContainer->CreateJbig2Compression(Mem(globals)).get());
    RUV::CObjectPtr<DOC::IImageCompression> const pMemFlate(
        pMem->CreateGenericDataCompression(DOC::IGenericDataCompression::eFlate,
                                           DOC::IGenericDataCompression::ePredictorNone, 1, 8, 1, true)
            .get());
    RUV::CObjectPtr<DOC::IImage> const pOtherImage = pOtherContainer->CreateImage(
        4, 4, 8, pOtherRGB, nullptr, nullptr, Mem(rgb), nullptr, nullptr, true);
    RUV::CObjectPtr<DOC::IImageMask> const pMemMask =
        pMem->CreateImageMask(4, 4, nullptr, Mem("ab"), nullptr, false, true, false);
    // Belongs to the right document but is inline, so it has no object number by which an image
    // could name it as its mask.
    RUV::CObjectPtr<DOC::IImageMask> const pInlineMask = Mask(4, 4, nullptr, Mem("ab"), nullptr, false, false, false);
    ASSERT_TRUE(pOtherGray && pOtherRGB && pMemRGB && pOtherJbig2 && pMemFlate && pOtherImage && pMemMask &&
                pInlineMask);
    ASSERT_TRUE(pInlineMask->IsInline());

    // Takes one object number as a mark. Another object created after the refused calls must get
    // the number right after it, which fails if a refused call has created an object on the way,
    // even one that was never written.
    int const nBefore = m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone)->GetObjNumber();
    struct SCase {
        char const* szName;
        DOC::IColorSpace* pSpace;
        DOC::IImageCompression* pCompression;
        RUV::CObjectPtr<DOC::CMask> pMask;
        char const* szLog;
    };
    // Each case breaks a single argument and leaves the others valid, so the log text tells which
    // check refused it. The in-memory DeviceRGB is refused here although the same space of another
    // PDF document is accepted further down: the first is not of this implementation's class.
    std::vector<SCase> const cases = {
        {"no colour space", nullptr, nullptr, nullptr, "Color space was not copied"},
        {"in-memory colour space", pMemRGB, nullptr, nullptr, "Color space was not copied"},
        {"another document's CalGray", pOtherGray, nullptr, nullptr, "Color space was not copied"},
        {"in-memory compression", m_pRGB, pMemFlate, nullptr, "Image compression was not copied"},
        {"globals of another file", m_pRGB, pOtherJbig2, nullptr, "Image compression was not copied"},
        {"in-memory stencil", m_pRGB, nullptr, new DOC::CMask(DOC::CMask::eStencil, pMemMask.get()),
         "Image mask was not copied"},
        {"inline stencil", m_pRGB, nullptr, new DOC::CMask(DOC::CMask::eStencil, pInlineMask.get()),
         "Image mask was not copied"},
        {"stencil without image", m_pRGB, nullptr, new DOC::CMask(DOC::CMask::eStencil),
         "Image mask was not copied"},
        {"another document's soft mask", m_pRGB, nullptr, new DOC::CMask(DOC::CMask::eSoftMask, pOtherImage.get()),
         "Image mask was not copied"},
        {"an image mask as soft mask", m_pRGB, nullptr, new DOC::CMask(DOC::CMask::eSoftMask, pInlineMask.get()),
         "Image mask was not copied"},
        {"mask of no kind", m_pRGB, nullptr, new DOC::CMask(7), "Image mask was not copied"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        // Several cases share a log text, so the count is taken afresh for each. It must rise by
        // 2, once for the call with compressed data and once for the call with samples, which
        // shows that the refusal does not depend on the kind of data.
        int const nLogged = log.Count(c.szLog);
        // Calls the factory itself rather than the helper Image, as there is nothing to keep. The
        // streams are temporaries that live until the end of the whole expression, which covers
        // the call they are passed to.
        for (bool bSamples : {false, true})
            EXPECT_FALSE(m_pContainer->CreateImage(4, 4, 8, c.pSpace, c.pCompression, bSamples ? nullptr : Mem(rgb).get(),
                                                   bSamples ? Mem(rgb).get() : nullptr, c.pMask, nullptr, true));
        EXPECT_EQ(log.Count(c.szLog), nLogged + 2);
    }
    EXPECT_FALSE(m_pContainer->CreateImageMask(4, 4, pMemFlate, Mem("ab"), nullptr, false, true, false));
    // Neither compressed data nor samples: nothing to write.
    int const nNoData = log.Count("Image data were not copied");
    EXPECT_FALSE(m_pContainer->CreateImage(4, 4, 8, m_pRGB, nullptr, nullptr, nullptr, nullptr, nullptr, true));
    EXPECT_FALSE(m_pContainer->CreateImageMask(4, 4, nullptr, nullptr, nullptr, false, true, true));
    // Samples shorter than the image: refused; compressed data are taken as they are.
    EXPECT_FALSE(m_pContainer->CreateImage(4, 4, 8, m_pRGB, nullptr, nullptr, Mem(rgb.substr(1)).get(), nullptr,
                                           nullptr, true));
    // Nine one-bit pixels take two bytes per row once padded, so two rows need 4 bytes and "abc"
    // has 3. Without the padding, 18 bits would have fitted into 3 bytes and this call would have
    // passed.
    EXPECT_FALSE(m_pContainer->CreateImageMask(9, 2, nullptr, nullptr, Mem("abc").get(), false, true, true));
    EXPECT_EQ(log.Count("Image data were not copied"), nNoData + 4);
    EXPECT_FALSE(m_pContainer->CreateImageMask(4, 4, pOtherJbig2, nullptr, Mem("ab"), false, true, false));
    // Nothing was written by the refused calls.
    EXPECT_EQ(m_pDocument->GetFile()->CreateObject(0, 0, PDF::eObjStmCategoryNone)->GetObjNumber(), nBefore + 1);

    // A device space of another document is a name: this document's own stands for it.
    RUV::CObjectPtr<DOC::IImage> const pByName = Image(4, 4, 8, pOtherRGB, nullptr, nullptr, Mem(rgb));
    ASSERT_TRUE(pByName);
    // The colour space returned is the one made in SetUp, by address, so the foreign object is not
    // held by the new image. The cast brings both pointers to the same interface before they are
    // compared.
    EXPECT_EQ(pByName->GetColorSpace().get(), static_cast<DOC::IColorSpace*>(m_pRGB.get()));
    EXPECT_TRUE(ObjectOf(pByName)->GetEntry("ColorSpace")->NameIs("DeviceRGB"));
    // JBIG2 data never go inline (nor JPEG 2000): inline images may not use them.
    RUV::CObjectPtr<DOC::IImageCompression> const pJbig2(m_pContainer->CreateJbig2Compression(Mem(globals)).get());
    // Short data and inline asked for outright, so the filter alone keeps this mask from going
    // inline. The JPEG 2000 image below tests the same for the automatic choice.
    RUV::CObjectPtr<DOC::IImageMask> const pJbig2Mask = Mask(8, 8, pJbig2, Mem("short"), nullptr, false, false, true);
    ASSERT_TRUE(pJbig2Mask);
    EXPECT_FALSE(pJbig2Mask->IsInline());
    RUV::CObjectPtr<DOC::IImageCompression> const pJpx(m_pContainer->CreateJpeg2000Compression().get());
    RUV::CObjectPtr<DOC::IImage> const pJpxImage = Image(8, 8, 8, m_pRGB, pJpx, Mem("short"), nullptr);
    ASSERT_TRUE(pJpxImage);
    EXPECT_FALSE(pJpxImage->IsInline());
    EXPECT_TRUE(ObjectOf(pJpxImage)->GetEntry("Filter")->NameIs("JPXDecode"));
    m_keep.clear();
    // Both documents are closed directly, without the fixture's Close and its qpdf check; the data
    // given as JBIG2 and JPEG 2000 above are plain words and not real streams of those formats.
    ASSERT_TRUE(pOther->Close());
    ASSERT_TRUE(m_pDocument->Close());
}

// --- The peers' view of painted images -----------------------------------------------------

TEST_F(PdfDocImageCreation, PaintedImagesAsPdfimagesAndMutoolSeeThem)
{
    RUV::CObjectPtr<DOC::IGenericDataCompression> const pFlate = m_pContainer->CreateGenericDataCompression(
        DOC::IGenericDataCompression::eFlate, DOC::IGenericDataCompression::ePredictorNone, 1, 8, 1, true);
    RUV::CObjectPtr<DOC::IGenericDataCompression> const pPng = m_pContainer->CreateGenericDataCompression(
        DOC::IGenericDataCompression::eFlate, DOC::IGenericDataCompression::ePredictorPNGOptimum, 3, 8, 16, true);
    // Sizes follow the images below: 16 * 8 = 128 bytes of gray, three times that for RGB, 8 * 4
    // pixels of 4 components for CMYK. The stencil has 16 one-bit pixels in a row, 2 bytes, and 8
    // rows.
    std::string const gray = Pattern(16 * 8, 1), rgb = Pattern(16 * 8 * 3, 2), cmyk = Pattern(8 * 4 * 4, 3);
    std::string const bits = Pattern(2 * 8, 4);
    struct SCase {
        char const* szName;
        RUV::CObjectPtr<DOC::IImageBase> pImage;
        std::string samples;
        char const* szPdfimages; // width height color comp bpc enc
        char const* szMutool;
    };
    // The two tools complement each other. pdfimages writes "image" as the encoding of both raw
    // and Flate data, so only the mutool text tells them apart, while pdfimages gives the number
    // of components. A stencil has no colour of its own and shows as "-" there. The case with
    // ready Flate data sets bNoInline, as its data are short.
    std::vector<SCase> const cases = {
        {"gray raw", Image(16, 8, 8, m_pGray, nullptr, nullptr, Mem(gray)).get(), gray, "16 8 gray 1 8 image",
         "[ Raw ] 16x8 8bpc DevGray"},
        {"rgb png-predicted", Image(16, 8, 8, m_pRGB, pPng, nullptr, Mem(rgb)).get(), rgb, "16 8 rgb 3 8 image",
         "[ Flate ] 16x8 8bpc DevRGB"},
        {"gray flate data", Image(16, 8, 8, m_pGray, pFlate, Mem(Flate(gray)), nullptr, nullptr, nullptr, true).get(),
         gray, "16 8 gray 1 8 image", "[ Flate ] 16x8 8bpc DevGray"},
        {"cmyk raw", Image(8, 4, 8, m_pCMYK, nullptr, nullptr, Mem(cmyk)).get(), cmyk, "8 4 cmyk 4 8 image",
         "[ Raw ] 8x4 8bpc DevCMYK"},
        {"stencil", Mask(16, 8, nullptr, nullptr, Mem(bits), false, true, false).get(), bits, "16 8 - 1 1 image",
         "[ Raw ] 16x8 1bpc ImageMask"},
    };
    // pdfimages and mutool info go through the pages, so images that no page refers to would not
    // be listed. This page names each image in its resources and paints it.
    RUV::CObjectPtr<DOC::IPage> const pPage = m_pDocument->AppendNewPage(RUV::CRect(0, 0, 200, 200));
    auto* const pOwnPage = dynamic_cast<PDFDOC::CPage*>(pPage.get());
    ASSERT_TRUE(pOwnPage);
    std::string content;
    for (size_t i = 0; i < cases.size(); ++i) {
        ASSERT_TRUE(cases[i].pImage) << cases[i].szName;
        ASSERT_FALSE(cases[i].pImage->IsInline()) << cases[i].szName;
        std::string const name = "Im" + std::to_string(i);
        pOwnPage->GetResources(true).AddResource("XObject", name.c_str(), ObjectOf(cases[i].pImage));
        // An image fills the unit square, which cm scales to 20 by 10 and moves to x = 10, 40, 70,
        // 100 and 130. The last one ends at 150, inside the page of 200, and none overlaps
        // another. q and Q keep each scaling from adding to the next.
        content += "q 20 0 0 10 " + std::to_string(10 + 30 * i) + " 10 cm /" + name + " Do Q\n";
    }
    ASSERT_TRUE(pOwnPage->SetContent(Mem(content)));
    // The page is finished before Close finalizes the images. That order is possible because the
    // resources refer to the images by object number.
    pPage->Finalize();
    ASSERT_NO_FATAL_FAILURE(Close());

    std::istringstream list(RunCommand("pdfimages -list " + ShellQuote(m_path) + " 2>/dev/null"));
    std::map<int, std::string> rows;
    for (std::string line; std::getline(list, line);) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string s; fields >> s;)
            f.push_back(s);
        // Column 0 is the page and column 10 the object number, with width to encoding in columns
        // 3 to 8. Asking for page "1" and at least 12 fields drops the heading and the line of
        // dashes.
        if (f.size() >= 12 && f[0] == "1")
            rows[std::atoi(f[10].c_str())] = f[3] + " " + f[4] + " " + f[5] + " " + f[6] + " " + f[7] + " " + f[8];
    }
    std::string const info = RunCommand("mutool info -I " + ShellQuote(m_path) + " 2>/dev/null");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        int const n = NumberOf(c.pImage);
        // An object missing from the list gives an empty string here, so the case fails with a
        // readable difference and the remaining checks still run.
        EXPECT_EQ(rows[n], c.szPdfimages);
        // A line of mutool ends with the image's reference and has tabs between its columns. The
        // search finds " (7 0 R)" right before the line break, then goes back to the last tab;
        // what lies between is the description, as in "[ Raw ] 16x8 8bpc DevGray". The line break
        // in the search keeps page references, which stand earlier in the line, from matching.
        size_t const end = info.find(" (" + std::to_string(n) + " 0 R)\n");
        ASSERT_NE(end, std::string::npos) << info;
        size_t const start = info.rfind('\t', end);
        std::string const line = info.substr(start + 1, end - start - 1);
        EXPECT_EQ(line, c.szMutool);
        EXPECT_EQ(RunCommand("mutool show -b " + ShellQuote(m_path) + " " + std::to_string(n) + " 2>/dev/null"),
                  c.samples);
    }
}

// --- Copies by the document driver -----------------------------------------------------------

// Every image of the image fixture read by the wrappers, copied by the driver into a new
// document through the factory slots: the copy answers as the source, and so does the
// copy read back from the written file.
TEST_F(PdfDocImageCreation, FixtureImagesRecreatedCompareEqual)
{
    std::string const fixtures = m_folder + "/fixtures";
    int status = 0;
    std::string const output =
        RunCommand(vorlex_test::Python() + " " + ShellQuote(vorlex_test::SourceDir() + "/pdfdoc_image_fixtures.py") +
                       " " + ShellQuote(fixtures) + " 2>&1",
                   &status);
    if (status != 0)
        GTEST_SKIP() << "pdfdoc_image_fixtures.py needs pikepdf and PIL under /usr/bin/python3: " << output;
    std::istringstream index(vorlex_test::ReadFile(fixtures + "/index"));
    std::vector<std::pair<std::string, int>> objects;
    std::string name;
    for (int n = 0; index >> name >> n;)
        objects.emplace_back(name, n);
    // Keeps the test from passing without having compared anything, should the index be empty or
    // cut short.
    ASSERT_GE(objects.size(), 25u);
    RUV::CObjectPtr<PDFDOC::CDocument> const pSource = PDFDOC::CDocument::Open(
        pdfdoctest::ReadStream(fixtures + "/images.pdf").get(), PDF::CTextString(), nullptr, false);
    ASSERT_TRUE(pSource);
    // Builds the wrapper for an existing image object, as a reader of the document would get it.
    // The qualified names pick the functions of CResources that take a PDF::CImage, not the
    // factory slots of the same names that the copies go through. Both kinds are returned as
    // IImageBase, so the comparison treats them alike.
    auto const wrap = [](PDFDOC::CDocument* pDocument, int n) {
        PDF::CImage image(pDocument->GetFile()->GetObject(n, 0));
        if (image.IsImageMask())
            return RUV::CObjectPtr<DOC::IImageBase>(
                pDocument->PDFDOC::CResources::CreateImageMask(image, false, nullptr).get());
        return RUV::CObjectPtr<DOC::IImageBase>(pDocument->PDFDOC::CResources::CreateImage(image, false, nullptr).get());
    };
    // One driver serves the whole loop, so colour spaces or masks that several fixture images
    // share can be met again during later copies.
    DOC::CDriver driver(nullptr);
    std::vector<std::pair<std::string, std::pair<int, int>>> copies; // name, source and copy numbers
    for (auto const& [imageName, number] : objects) {
        SCOPED_TRACE(imageName);
        RUV::CObjectPtr<DOC::IImageBase> const pImage = wrap(pSource.get(), number);
        ASSERT_TRUE(pImage);
        RUV::CObjectPtr<DOC::IResource> const pCopy = driver.CopyResource(pImage, pSource.get(), m_pContainer);
        if (imageName == "DCTBroken") {
            // Neither stored data nor samples to be had: nothing to create the copy of.
            EXPECT_FALSE(pCopy);
            continue;
        }
        ASSERT_TRUE(pCopy);
        auto* const pCopyImage = dynamic_cast<DOC::IImageBase*>(pCopy.get());
        ASSERT_TRUE(pCopyImage);
        // Resources of the source are recognised when used again: never inline.
        EXPECT_FALSE(pCopyImage->IsInline());
        MemDoc::CComparer comparer;
        // Compares with the copy as it stands in memory. The numbers noted below allow a second
        // comparison from the file, which also catches errors that arise only when the objects are
        // written.
        EXPECT_TRUE(comparer.Resources(pImage, pCopy)) << comparer.m_Difference;
        copies.push_back({imageName, {number, NumberOf(pCopyImage)}});
    }
    ASSERT_NO_FATAL_FAILURE(Close());
    RUV::CObjectPtr<PDFDOC::CDocument> const pWritten =
        PDFDOC::CDocument::Open(pdfdoctest::ReadStream(m_path).get(), PDF::CTextString(), nullptr, false);
    ASSERT_TRUE(pWritten);
    for (auto const& [imageName, numbers] : copies) {
        SCOPED_TRACE(imageName);
        MemDoc::CComparer comparer;
        // Both sides are wrapped anew from their files, so nothing the copy kept in memory can
        // hide a difference in what was written.
        EXPECT_TRUE(comparer.Resources(wrap(pSource.get(), numbers.first), wrap(pWritten.get(), numbers.second)))
            << comparer.m_Difference;
    }
}

// Images of the in-memory reference document copied into a new PDF document: every
// getter answers as the source's.
TEST_F(PdfDocImageCreation, InMemoryImagesCopiedCompareEqual)
{
    RUV::CObjectPtr<MemDoc::CMemDocument> const pMemDoc(new MemDoc::CMemDocument());
    DOC::IResourceContainer* const pMem = pMemDoc->m_pContainer.get();
    RUV::CObjectPtr<DOC::IColorSpace> const pGray(
        pMem->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceGray).get());
    RUV::CObjectPtr<DOC::IColorSpace> const pRGB(pMem->CreateDeviceColorSpace(DOC::IDeviceColorSpace::eDeviceRGB).get());
    RUV::CObjectPtr<DOC::IImageCompression> const pFlate(
        pMem->CreateGenericDataCompression(DOC::IGenericDataCompression::eFlate,
                                           DOC::IGenericDataCompression::ePredictorNone, 1, 8, 1, true)
            .get());
    // Sizes for 8 by 4 pixels: 32 bytes of gray, 96 of RGB, and 4 for the one-bit mask, whose rows
    // fill exactly one byte each.
    std::string const gray = Pattern(8 * 4, 1), rgb = Pattern(8 * 4 * 3, 2), bits = Pattern(4, 3);
    // The in-memory images are given compressed data and samples together, and the two must
    // describe the same pixels. Where there is no compression, the same bytes serve for both.
    std::string const flateRgb = Flate(rgb);
    RUV::CObjectPtr<DOC::IImage> const pSoft =
        pMem->CreateImage(8, 4, 8, pGray, nullptr, Mem(gray), Mem(gray), nullptr, nullptr, true);
    RUV::CObjectPtr<DOC::IImageMask> const pStencil =
        pMem->CreateImageMask(8, 4, nullptr, Mem(bits), Mem(bits), false, true, false);
    DOC::CColor const matte = Color({0.25, 0.5, 0.75});
    RUV::CObjectPtr<DOC::CMask> const pKey(new DOC::CMask(DOC::CMask::eColorKey));
    for (int i = 0; i < 3; ++i) {
        pKey->m_Lower.push_back(i);
        pKey->m_Upper.push_back(i + 100);
    }
    struct SCase {
        char const* szName;
        RUV::CObjectPtr<DOC::IImageBase> pImage;
        bool bInline;
    };
    // Combines what the PDF side has to handle in one copy: a soft-mask image that must be copied
    // along, and a matte, which there ends up in the mask image's placeholder and not in the image
    // itself.
    RUV::CObjectPtr<DOC::IImage> const pSoftened = pMem->CreateImage(
        8, 4, 8, pRGB, pFlate, Mem(flateRgb), Mem(rgb), new DOC::CMask(DOC::CMask::eSoftMask, pSoft.get()), &matte,
        true);
    pSoftened->SetIntent(DOC::eIntentSaturation);
    // The last argument of CreateImage decides between the two outcomes for short data: true keeps
    // the copy an XObject, false lets it go inline. The colour-key case may go inline in spite of
    // its mask, since the ranges are direct values. The stencil-masked image could not, whatever
    // the flag.
    std::vector<SCase> const cases = {
        {"soft mask with matte", pSoftened.get(), false},
        {"stencil masked", pMem->CreateImage(8, 4, 8, pRGB, nullptr, Mem(rgb), Mem(rgb),
                                             new DOC::CMask(DOC::CMask::eStencil, pStencil.get()), nullptr, true)
                               .get(),
         false},
        {"colour key, without id", pMem->CreateImage(8, 4, 8, pRGB, pFlate, Mem(flateRgb), Mem(rgb), pKey, nullptr, false)
                                       .get(),
         true},
        {"gray without id", pMem->CreateImage(8, 4, 8, pGray, nullptr, Mem(gray), Mem(gray), nullptr, nullptr, false)
                                .get(),
         true},
        {"stencil", pStencil.get(), false},
        {"inline mask", pMem->CreateImageMask(8, 4, nullptr, Mem(bits), Mem(bits), false, false, true).get(), true},
    };
    DOC::CDriver driver(nullptr);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.szName);
        ASSERT_TRUE(c.pImage);
        RUV::CObjectPtr<DOC::IResource> const pCopy = driver.CopyResource(c.pImage, pMem, m_pContainer);
        ASSERT_TRUE(pCopy);
        EXPECT_EQ(pCopy->IsInline(), c.bInline);
        MemDoc::CComparer comparer;
        EXPECT_TRUE(comparer.Resources(c.pImage, pCopy)) << comparer.m_Difference;
        // The driver creates the copies without the fixture's helper, so the XObjects among them
        // are added to the list here for Close to finalize.
        if (!c.bInline)
            m_keep.push_back(RUV::CObjectPtr<DOC::IImageBase>(dynamic_cast<DOC::IImageBase*>(pCopy.get())));
    }
    ASSERT_NO_FATAL_FAILURE(Close());
}

} // namespace

namespace {

// Seeded in-memory images of every kind (random data, spaces, masks and compressions, with
// and without ids) copied into a new document: every call answers, a refused one empty,
// and the written file is sound.
TEST_F(PdfDocImageCreation, SeededInMemoryImagesCopyWithoutHarm)
{
    RUV::CObjectPtr<MemDoc::CMemDocument> const pMemDoc(new MemDoc::CMemDocument());
    MemDoc::CMemContainer* const pMem = pMemDoc->m_pContainer.get();
    int nCopied = 0, nRefused = 0;
    // The seed fixes the random choices, so a failure comes back in the next run. Each seed has
    // its own builder and driver, so no copy depends on what an earlier seed left in a driver.
    for (uint32_t nSeed = 1; nSeed <= 150; ++nSeed) {
        MemDoc::CRandomChoices choices(nSeed);
        MemDoc::CGraphOptions options;
        options.m_nSharePercent = 0;
        MemDoc::CGraphBuilder builder(choices, options);
        builder.SetContainer(pMem);
        // Seeds divisible by 4 make stencil masks, 37 of the 150; the others make images. The
        // casts give both branches one type. The new pointer takes hold of the object while the
        // builder's temporary result still exists, so it is not lost in between.
        RUV::CObjectPtr<DOC::IImageBase> const pImage(
            nSeed % 4 == 0 ? static_cast<DOC::IImageBase*>(builder.ImageMask().get())
                           : static_cast<DOC::IImageBase*>(builder.Image(0).get()));
        if (!pImage)
            continue;
        DOC::CDriver driver(nullptr);
        RUV::CObjectPtr<DOC::IResource> const pCopy = driver.CopyResource(pImage, pMem, m_pContainer);
        // An empty answer is allowed here: random arguments can form an image that the factory
        // refuses. It is counted, and the document must remain usable for the seeds that follow.
        if (!pCopy) {
            ++nRefused;
            continue;
        }
        ++nCopied;
        auto* const pCopyImage = dynamic_cast<DOC::IImageBase*>(pCopy.get());
        ASSERT_TRUE(pCopyImage);
        // Just the size is compared, which holds for any kind of image; the full comparison of all
        // getters is left to the tests with chosen images.
        EXPECT_EQ(pCopyImage->GetWidth(), pImage->GetWidth());
        EXPECT_EQ(pCopyImage->GetHeight(), pImage->GetHeight());
    }
    // Without a lower bound the test would also pass if every copy were refused. The number of
    // refusals is printed to show at once whether that is the cause.
    EXPECT_GT(nCopied, 20) << nRefused << " refused";
    ASSERT_NO_FATAL_FAILURE(Close());
}

} // namespace
