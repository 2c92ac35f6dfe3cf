// Signature placeholders: their written form, patching them in the written bytes, and the
// refusals when a patch cannot be made.
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfindirectobject.h>
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfserializer.h>
#include <rudadu/syntax/pdfsigplaceholder.h>
#include <rudadu/syntax/pdfstandardsecurity.h>

#include <gtest/gtest.h>

#include "pdfwrite_testutil.h"

#include <algorithm>
#include <string>

using PDF::CByteRangeObject;
using PDF::CContentsObject;
using PDF::CGenerator;
using PDF::CObjectPtr;
using pdfwritetest::CCapture;
using pdfwritetest::CRecordingHandler;
using pdfwritetest::CTestFile;
using pdfwritetest::Int;
using pdfwritetest::Name;

namespace {

// Builds signature dictionaries whose Contents and ByteRange are written at a reserved width, then
// overwrites those bytes in the finished output. Each test makes its objects with MakeSignature,
// writes them through a generator, which records where they landed, and calls UpdateByteRange or
// UpdateSignature to patch them there. The ranges depend on the final length, so the whole output
// has to be written before they are patched. Refused patches must leave the bytes unchanged and,
// where a recording handler is attached, report a countable error code.
constexpr TPDFErrorCode kSignatureCreationError = 0x85410001u;
constexpr TPDFErrorCode kSignatureTooLong = 0x85410004u;

// 36 bytes: two brackets, three spaces, the 0 and three ten-digit numbers. Real ranges with up to
// ten digits per number fit in the same space and are padded with blanks.
std::string const kPlaceholderText = "[0 2147483647 2147483647 2147483647]";

// The dictionary holds the same two objects as the other members, so a value set through contents
// or a position recorded while writing the dictionary is visible through both routes.
struct CSignature {
    CObjectPtr contents;
    CObjectPtr byteRange;
    CObjectPtr dictionary;
};

CSignature MakeSignature(unsigned int nCapacity)
{
    CSignature s;
    s.contents = new CContentsObject(-1, nCapacity);
    // The ranges are worked out from this contents object, which is why UpdateByteRange later
    // needs nothing but the ByteRange. It must be the same object that goes into the dictionary
    // below.
    s.byteRange = new CByteRangeObject(s.contents);
    s.dictionary = new PDF::CDictionaryObject();
    s.dictionary->AddEntry("Type", Name("Sig"));
    s.dictionary->AddEntry("Filter", Name("Adobe.PPKLite"));
    s.dictionary->AddEntry("SubFilter", Name("adbe.pkcs7.detached"));
    s.dictionary->AddEntry("ByteRange", s.byteRange);
    s.dictionary->AddEntry("Contents", s.contents);
    return s;
}

// The cast is unchecked and holds because MakeSignature puts a CContentsObject there; a CSignature
// filled in another way would break it.
CContentsObject* Contents(CSignature const& s)
{
    return static_cast<CContentsObject*>(s.contents.get());
}

CByteRangeObject* ByteRange(CSignature const& s)
{
    return static_cast<CByteRangeObject*>(s.byteRange.get());
}

// Changes the value in memory; the written bytes stay as they are until UpdateSignature runs. The
// explicit size lets the value hold any byte.
void SetSignature(CSignature const& s, std::string const& bytes)
{
    Contents(s)->GetValue().Copy(reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size());
}

std::string HexUpper(std::string const& bytes)
{
    static char const digits[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte such as 0xAB in a signed char would be negative and its
    // shift would index before the table. Here it gives 10 and 11, so "AB".
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

CObjectPtr Dict()
{
    return CObjectPtr(new PDF::CDictionaryObject());
}

} // namespace

TEST(PdfSigPlaceholder, Kinds)
{
    CSignature s = MakeSignature(8192);
    EXPECT_TRUE(s.contents->IsSpecial());
    EXPECT_TRUE(s.contents->IsString());
    EXPECT_EQ(s.contents->GetType(), PDF::CObject::eString);
    // Two hex digits per byte plus the angle brackets: 2 * 8192 + 2.
    EXPECT_EQ(Contents(s)->GetReservedSize(), 16386u);
    // -1 stands for not yet written; generating the value replaces it with an offset.
    EXPECT_EQ(Contents(s)->GetPosition(), -1);
    // With no signature set, the length is the capacity in bytes, not the width of the written
    // text.
    EXPECT_EQ(s.contents->GetLength(), 8192);
    EXPECT_TRUE(s.byteRange->IsSpecial());
    EXPECT_TRUE(s.byteRange->IsArray());
    EXPECT_EQ(s.byteRange->GetSize(), 4);
    EXPECT_FALSE(s.dictionary->IsSpecial());
    EXPECT_FALSE(Int(1)->IsSpecial());
}

TEST(PdfSigPlaceholder, WrittenAtFixedWidth)
{
    CCapture capture;
    CSignature s = MakeSignature(8192);
    // Three bytes in front show that the recorded positions count from the start of the output,
    // not from the start of the dictionary.
    capture.Gen().WriteRaw("xyz");
    capture.Gen().GenerateValue<false>(s.dictionary);
    std::string text = capture.Text();
    std::string const head = "xyz<</Type /Sig/Filter /Adobe.PPKLite/SubFilter /adbe.pkcs7.detached/ByteRange ";
    ASSERT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(head.size(), kPlaceholderText.size()), kPlaceholderText);
    EXPECT_EQ(ByteRange(s)->GetPosition(), static_cast<long long>(head.size()));
    EXPECT_EQ(ByteRange(s)->GetTextLength(), 36);
    // 10 is the length of "/Contents " with its trailing space, so this lands on the opening angle
    // bracket.
    size_t nContents = text.find("/Contents ") + 10;
    EXPECT_EQ(Contents(s)->GetPosition(), static_cast<long long>(nContents));
    // The first closing bracket ends the hex string, the other two end the dictionary.
    EXPECT_EQ(text.substr(nContents), "<" + std::string(16384, '0') + ">>>");
}

TEST(PdfSigPlaceholder, ByteRangeFromThePlaceholderPositions)
{
    // Contents at 1000 with capacity 4 (10 bytes), in a file of 5000 bytes.
    CCapture capture;
    CSignature s = MakeSignature(4);
    capture.Gen().WriteRaw(std::string(1000, '.').c_str());
    capture.Gen().GenerateValue<true>(s.contents);
    // Starts at 1010, directly after the contents, and takes 36 bytes, so the filler below begins
    // at 1046.
    capture.Gen().GenerateValue<true>(s.byteRange);
    capture.Gen().WriteRaw(std::string(5000 - 1046, '.').c_str());
    ASSERT_EQ(Contents(s)->GetPosition(), 1000);
    // The last number is the total length minus the end of the contents, 5000 - 1010 = 3990, so
    // the filler has to be in place before this call.
    ASSERT_TRUE(capture.Gen().UpdateByteRange(s.byteRange));
    std::string text = capture.Text();
    ASSERT_EQ(text.size(), 5000u);
    // The new text takes 18 bytes; 18 blanks fill the rest of the 36 so that nothing after it
    // moves.
    EXPECT_EQ(text.substr(1010, 36), "[0 1000 1010 3990]" + std::string(18, ' '));
    EXPECT_EQ(text.substr(1000, 10), "<00000000>");
    // The patch also updates the array's own elements, keeping the object in step with the bytes.
    EXPECT_EQ(s.byteRange->GetAt(1)->Tell(), 1000);
    EXPECT_EQ(s.byteRange->GetAt(2)->Tell(), 1010);
    EXPECT_EQ(s.byteRange->GetAt(3)->Tell(), 3990);

    // A signature of exactly the capacity fills the placeholder.
    SetSignature(s, "\x01\x02\xAB\xFF");
    ASSERT_TRUE(capture.Gen().UpdateSignature(s.contents));
    text = capture.Text();
    EXPECT_EQ(text.substr(1000, 10), "<0102ABFF>");
    EXPECT_EQ(text.size(), 5000u);

    // One byte more is refused and the placeholder stays as it was.
    SetSignature(s, "\x11\x22\x33\x44\x55");
    // Five bytes need 12 characters where 10 are reserved. The earlier signature must survive
    // whole, so no part of the longer one may be written.
    EXPECT_FALSE(capture.Gen().UpdateSignature(s.contents));
    EXPECT_EQ(capture.Text().substr(1000, 10), "<0102ABFF>");

    // Empty pointers change nothing.
    EXPECT_TRUE(capture.Gen().UpdateSignature(CObjectPtr()));
    EXPECT_TRUE(capture.Gen().UpdateByteRange(CObjectPtr()));
    EXPECT_EQ(capture.Text(), text);
}

TEST(PdfSigPlaceholder, ShorterSignatureKeepsTheTrailingZeros)
{
    CCapture capture;
    CSignature s = MakeSignature(6);
    capture.Gen().GenerateValue<true>(s.contents);
    SetSignature(s, "\xAA\xBB");
    ASSERT_TRUE(capture.Gen().UpdateSignature(s.contents));
    // Two bytes use four of the twelve digits. The closing bracket must stay where it was, or the
    // ranges would no longer match the file.
    EXPECT_EQ(capture.Text(), "<AABB00000000>");
}

TEST(PdfSigPlaceholder, TooSmallByteRangePlaceholderIsRefusedAndReported)
{
    CRecordingHandler handler;
    CTestFile file(&handler);
    ASSERT_TRUE(file.Begin());
    // The test writes through the generator directly, bypassing the store that would otherwise
    // write the header first.
    file.StartRevision();
    CSignature s = MakeSignature(4);
    // Written with small numbers, the placeholder has no room for the real ranges.
    for (int i = 0; i < 4; ++i)
        s.byteRange->SetAt(i, Int(0));
    file.Gen().GenerateValue<true>(s.contents);
    file.Gen().GenerateValue<true>(s.byteRange);
    file.Gen().WriteRaw(std::string(100000, '.').c_str());
    std::string before = file.Bytes();
    EXPECT_FALSE(file.Gen().UpdateByteRange(s.byteRange));
    EXPECT_EQ(file.Bytes(), before);
    EXPECT_EQ(handler.Count(kSignatureCreationError), 1);

    // Five bytes against a capacity of four: reported under its own code, apart from the creation
    // error counted above.
    SetSignature(s, "12345");
    EXPECT_FALSE(file.Gen().UpdateSignature(s.contents));
    EXPECT_EQ(handler.Count(kSignatureTooLong), 1);
    EXPECT_EQ(file.Bytes(), before);
}

TEST(PdfSigPlaceholder, PlaceholdersNotWrittenIntoThisOutputAreNotPatched)
{
    CRecordingHandler handler;
    CTestFile file(&handler);
    ASSERT_TRUE(file.Begin());
    file.StartRevision();
    file.Gen().WriteRaw(std::string(200, '.').c_str());

    // Never written.
    CSignature unwritten = MakeSignature(16);
    EXPECT_FALSE(file.Gen().UpdateByteRange(unwritten.byteRange));
    EXPECT_FALSE(file.Gen().UpdateSignature(unwritten.contents));

    // Written into an object stream (compressed later, so its place means nothing).
    CCapture objectStream(true);
    CSignature packed = MakeSignature(16);
    objectStream.Gen().GenerateValue<true>(packed.dictionary);
    // Three bytes fit easily in 16, so the refusal below is about where the placeholder was
    // written, not about length.
    SetSignature(packed, "sig");
    EXPECT_FALSE(file.Gen().UpdateByteRange(packed.byteRange));
    EXPECT_FALSE(file.Gen().UpdateSignature(packed.contents));

    // Written by another file's generator.
    CTestFile other;
    ASSERT_TRUE(other.Begin());
    CSignature foreign = MakeSignature(16);
    // Here the ByteRange lands at offset 76, which also exists in the 215 bytes of the first file.
    // A check of the offset alone would let the patch overwrite unrelated bytes.
    other.Gen().GenerateValue<true>(foreign.dictionary);
    EXPECT_FALSE(file.Gen().UpdateByteRange(foreign.byteRange));

    // Two refusals for the unwritten pair, two for the packed pair and one for the foreign
    // ByteRange.
    EXPECT_EQ(handler.Count(kSignatureCreationError), 5);
    EXPECT_EQ(file.Bytes(), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n" + std::string(200, '.'));
}

TEST(PdfSigPlaceholder, ContainsPlaceholder)
{
    CSignature s = MakeSignature(16);
    EXPECT_TRUE(CGenerator::ContainsPlaceholder(s.dictionary));
    EXPECT_TRUE(CGenerator::ContainsPlaceholder(s.contents));
    CObjectPtr nested(new PDF::CArrayObject());
    CObjectPtr inner = Dict();
    inner->AddEntry("V", s.dictionary);
    nested->Add(inner);
    // The search goes down through array, dictionary and signature dictionary.
    EXPECT_TRUE(CGenerator::ContainsPlaceholder(nested));
    EXPECT_FALSE(CGenerator::ContainsPlaceholder(Dict()));
    EXPECT_FALSE(CGenerator::ContainsPlaceholder(CObjectPtr()));

    CTestFile file;
    ASSERT_TRUE(file.Begin());
    CObjectPtr signature = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    signature->SetValueObject(s.dictionary);
    // Passed directly, an indirect object is searched through its value, unlike one met as a
    // reference inside another object.
    EXPECT_TRUE(CGenerator::ContainsPlaceholder(signature));
    // A reference to the signature is not followed: the field holding it may go anywhere.
    CObjectPtr field = Dict();
    field->AddEntry("V", signature);
    EXPECT_FALSE(CGenerator::ContainsPlaceholder(field));
}

TEST(PdfSigPlaceholder, EncryptedFilesWriteThePlaceholderInTheClear)
{
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 6}));
    auto* pHandler = new PDF::CStandardSecurityHandler(&file, PDF::CTextString("u"), PDF::CTextString("o"), -4, 128,
                                                       "AESV2", "AESV2");
    CObjectPtr encrypt = pHandler->CreateObject(&file);
    // Stored before the handler is attached, so the encryption dictionary itself is written
    // without encryption.
    ASSERT_TRUE(file.StoreObject(encrypt, true));
    file.AttachHandler(pHandler);
    CSignature s = MakeSignature(8);
    // An ordinary string beside the placeholder. Its absence from the output below proves that
    // encryption is really at work, so the readable zeros are an exception and not a sign that
    // nothing was encrypted.
    s.dictionary->AddEntry("Name", pdfwritetest::Str("Signer"));
    CObjectPtr signature = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    signature->SetValueObject(s.dictionary);
    ASSERT_TRUE(file.StoreObject(signature, true));
    std::string bytes = file.Bytes();
    EXPECT_EQ(bytes.find("Signer"), std::string::npos);
    // 18 is 2 * 8 + 2, the full width for a capacity of eight.
    EXPECT_EQ(bytes.substr(static_cast<size_t>(Contents(s)->GetPosition()), 18), "<" + std::string(16, '0') + ">");
    SetSignature(s, "\xDE\xAD");
    ASSERT_TRUE(file.Gen().UpdateSignature(s.contents));
    EXPECT_EQ(file.Bytes().substr(static_cast<size_t>(Contents(s)->GetPosition()), 18),
              "<DEAD" + std::string(12, '0') + ">");
}

TEST(PdfSigPlaceholder, SignedFileReadsBackWithQpdf)
{
    if (!pdfwritetest::HaveTool("qpdf") || !pdfwritetest::HaveTool("python3"))
        GTEST_SKIP() << "qpdf and python3 are needed";
    CTestFile file;
    ASSERT_TRUE(file.Begin({1, 7}));
    CObjectPtr catalog = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    CObjectPtr pages = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    // Created third, which gives it the number 3 that the expected JSON below looks up as "3 0 R";
    // keep the order of these three calls.
    CObjectPtr signature = file.CreateObject(0, 0, PDF::eObjStmCategoryNone);
    CSignature s = MakeSignature(256);
    signature->SetValueObject(s.dictionary);
    catalog->AddEntry("Type", Name("Catalog"));
    catalog->AddEntry("Pages", pages);
    catalog->AddEntry("Sig", signature);
    pages->AddEntry("Type", Name("Pages"));
    pages->AddEntry("Kids", CObjectPtr(new PDF::CArrayObject()));
    pages->AddEntry("Count", Int(0));
    // Storing with recursion writes the pages and the signature before the catalog that refers to
    // them.
    ASSERT_TRUE(file.StoreObject(catalog, true));
    // Taken before the table is written, since this offset is where the table starts and the
    // trailer has to point at it.
    int64_t nXref = file.Gen().GetLength();
    ASSERT_TRUE(file.Gen().GenerateXref(nXref, file.GetXRefTable(), 0));
    CObjectPtr trailer = Dict();
    trailer->AddEntry("Size", Int(file.GetXRefTable().GetCount()));
    trailer->AddEntry("Root", catalog);
    file.Gen().GenerateTrailer(trailer, nXref);
    size_t nLength = file.Bytes().size();

    // Runs after the trailer because the second range reaches to the end of the file. It also
    // comes before the signature, as in real signing, where the ByteRange text lies inside the
    // signed bytes.
    ASSERT_TRUE(file.Gen().UpdateByteRange(s.byteRange));
    std::string signatureBytes;
    // 200 different byte values, many above 0x7F, and 56 bytes short of the capacity so that
    // padding is tested too.
    for (int i = 0; i < 200; ++i)
        signatureBytes.push_back(static_cast<char>(i * 7 + 3));
    SetSignature(s, signatureBytes);
    ASSERT_TRUE(file.Gen().UpdateSignature(s.contents));
    std::string bytes = file.Bytes();
    ASSERT_EQ(bytes.size(), nLength);

    // The ranges cover everything but the value itself.
    long long c = Contents(s)->GetPosition();
    // One past the closing bracket: 2 * 256 digits plus 2.
    long long e = c + 514;
    EXPECT_EQ(bytes[static_cast<size_t>(c)], '<');
    EXPECT_EQ(bytes[static_cast<size_t>(e - 1)], '>');
    std::string ranges = "[0 " + std::to_string(c) + " " + std::to_string(e) + " " +
                         std::to_string(static_cast<long long>(nLength) - e) + "]";
    size_t nRanges = static_cast<size_t>(ByteRange(s)->GetPosition());
    EXPECT_EQ(bytes.substr(nRanges, 36), ranges + std::string(36 - ranges.size(), ' '));

    std::string path = pdfwritetest::WriteTempFile("signed.pdf", bytes);
    int status = 0;
    std::string check = pdfwritetest::RunCommand("qpdf --check '" + path + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << check;
    std::string expectedPath = pdfwritetest::WriteTempFile(
        "expected-signature.json",
        "{\"obj:3 0 R\": {\"value\": {\"/Type\": \"/Sig\", \"/Filter\": \"/Adobe.PPKLite\", \"/SubFilter\": "
        "\"/adbe.pkcs7.detached\", \"/ByteRange\": [0, " +
            std::to_string(c) + ", " + std::to_string(e) + ", " + std::to_string(static_cast<long long>(nLength) - e) +
            "], \"/Contents\": \"b:" + [&] {
                // 400 digits of signature and 112 zeros make the 512 reserved; a reader sees the
                // padding as part of the string.
                std::string hex = HexUpper(signatureBytes) + std::string(112, '0');
                // The expected JSON holds the digits in lower case.
                std::transform(hex.begin(), hex.end(), hex.begin(), ::tolower);
                return hex;
            }() + "\"}}}");
    EXPECT_EQ(pdfwritetest::RunCommand("python3 '" + vorlex_test::SourceDir() + "/pdfwrite_peer.py' json '" + path +
                                       "' '" + expectedPath + "'"),
              "OK\n");
}

TEST(PdfSigPlaceholder, ObjectStreamGeneratorRefusesSignatureDictionaries)
{
    CCapture objectStream(true);
    CSignature s = MakeSignature(16);
    CObjectPtr signature(new PDF::CIndirectObject(4, 0, nullptr, -1, 0));
    signature->SetValueObject(s.dictionary);
    EXPECT_FALSE(objectStream.Gen().GenerateObject(signature));
    // Still dirty after the refusal, so the object counts as unwritten and can be stored
    // elsewhere.
    EXPECT_TRUE(signature->IsDirty());
    // Other objects still go in.
    CObjectPtr plain(new PDF::CIndirectObject(5, 0, nullptr, -1, 0));
    plain->AddEntry("A", Int(1));
    // The same generator is used again, showing that a refusal does not block later objects.
    EXPECT_TRUE(objectStream.Gen().GenerateObject(plain));
}
