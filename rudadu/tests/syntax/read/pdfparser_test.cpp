// The object parser and the file frame: values, references, indirect objects and their
// stream data, the header, startxref, classic sections (fast and tolerant readers),
// trailers and the separator rules reported while validating. Hostile input: deep
// nesting, absurd lengths and references, Prev loops.
#include <rudadu/syntax/pdferror.h>
#include <rudadu/syntax/pdffile.h>
#include <rudadu/syntax/pdfparser.h>
#include <rudadu/syntax/pdfxref.h>

#include <duzuru/core/ruvbufferedstream.h>

#include "pdfread_testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace PDF;
using namespace pdfreadtest;

namespace {

// A file over bytes in memory with a parser of its own (the file is not opened).
class CMemoryFile {
public:
    // The file gets its stream before the parser is made over it, and the compliance is set only
    // when it is not zero, so the default gives a file that validates nothing. Nothing calls Open
    // here, so no cross-reference table is read: each test adds the entries it needs itself.
    explicit CMemoryFile(std::string const& bytes, TPDFCompliance compliance = 0) : m_file(&m_handler)
    {
        m_file.SetStream(MemoryStream(bytes).get(), false);
        if (compliance)
            m_file.SetValidateCompliance(compliance, false);
        m_pParser = new CParser(&m_file);
    }
    // The body of the destructor runs before the members are destroyed, so the parser goes first,
    // while the file it points to still exists. Copying is deleted because two copies would delete
    // the same parser.
    ~CMemoryFile() { delete m_pParser; }
    CMemoryFile(CMemoryFile const&) = delete;
    CMemoryFile& operator=(CMemoryFile const&) = delete;

    CParser& Parser() { return *m_pParser; }
    CFile& File() { return m_file; }
    CRecordingHandler& Handler() { return m_handler; }

    // Parses the value at a position.
    CObjectPtr ValueAt(long long nPosition)
    {
        // ParseValue starts from the current token and does not fetch the first one itself, so a
        // Seek must be followed by GetToken. Without it the parser would begin with whatever token
        // was current before the jump.
        m_pParser->Seek(nPosition);
        m_pParser->GetToken();
        return m_pParser->ParseValue();
    }
    // The indirect object n 0 at an offset, parsed.
    CObjectPtr ObjectAt(int n, long long nOffset)
    {
        // The entry has to be in the table before GetObject is asked for n 0, so that the object
        // carries nOffset as its place. ParseObject then compares the number and generation found
        // in the bytes with those of this object. The result is a null pointer when the frame of
        // the object cannot be read.
        m_file.GetXRefTable().AddNewEntry(n, 0, nOffset, -1, -1);
        return m_pParser->ParseObject(m_file.GetObject(n, 0));
    }

private:
    // The handler is declared before the file because the file is constructed with its address.
    // Members are destroyed in reverse order, so the handler is still there while the file is
    // taken down.
    CRecordingHandler m_handler;
    CFile m_file;
    CParser* m_pParser;
};

// A parser without file over bytes.
class CBareParser {
public:
    // With a null file there is no table in which to look up objects, so "1 0 R" cannot become a
    // reference here. The two stream pointers are local and release their hold when the
    // constructor ends, so this class relies on the parser to keep the buffered stream alive. The
    // first token is already current afterwards and ParseValue can be called at once.
    explicit CBareParser(std::string const& bytes)
    {
        PDF::CByteStreamPtr const pMemory = MemoryStream(bytes);
        RUV::CObjectPtr<RUV::CBufferedInputStream> const pBuffered(new RUV::CBufferedInputStream(pMemory.get()));
        m_pParser = new CParser(nullptr, pBuffered.get());
        m_pParser->GetToken();
    }
    ~CBareParser() { delete m_pParser; }
    CBareParser(CBareParser const&) = delete;
    CBareParser& operator=(CBareParser const&) = delete;
    CParser* operator->() { return m_pParser; }

private:
    CParser* m_pParser;
};

// Gives a value in the compact form that the expectations are written in: strings as "b:" and the
// hex of their bytes, names with their slash, so (x) becomes "b:78" and /y becomes "/y".
std::string Text(CObjectPtr const& p)
{
    std::string out;
    DumpValue(out, p);
    return out;
}

// Gives the raw bytes of a string object, for comparisons where the hex form of Text would be hard
// to read. The argument has to be a string.
std::string Str(CObjectPtr const& p)
{
    return std::string(p->GetStringValue().ToStringView());
}

} // namespace

// --- Values ------------------------------------------------------------------------------------

TEST(PdfParserValues, DirectValues)
{
    // The third column is the token that is current after the value, which shows where reading
    // stopped. Zero is not used as a wildcard: every row names a kind. The number 9007199254740993
    // is 2^53 + 1, which a double cannot hold, so that row fails if integers ever pass through
    // floating point. An entry whose value is null is dropped, a repeated key keeps its last
    // value, and a key whose value cannot be read ends the dictionary at that token, which is why
    // "foo" leaves {} and loses /B too.
    struct SCase {
        char const* szInput;
        char const* szExpected;
        int nNextToken;
    } const cases[] = {
        {"null 1", "null", CScanner::eTokenInteger},
        {"true false", "true", CScanner::eTokenFalse},
        {"-17 zz ", "-17", CScanner::eTokenUnknown},
        {"9007199254740993 zz ", "9007199254740993", CScanner::eTokenUnknown},
        {"-.5 zz ", "-0.5", CScanner::eTokenUnknown},
        {"(a\\)b) zz ", "\"b:612962\"", CScanner::eTokenUnknown},
        {"<4142> zz ", "\"b:4142\"", CScanner::eTokenUnknown},
        {"/Na#20me zz ", "\"/Na me\"", CScanner::eTokenUnknown},
        {"[1 [2 [3]] (x) /y] zz ", "[1,[2,[3]],\"b:78\",\"/y\"]", CScanner::eTokenUnknown},
        {"<< /A 1 /B null /C << /D [] >> >> zz ", "{\"/A\":1,\"/C\":{\"/D\":[]}}", CScanner::eTokenUnknown},
        {"[1 2 >>", "[1,2]", CScanner::eTokenDictEnd},
        {"<< /A foo /B 1 >>", "{}", CScanner::eTokenUnknown},
        {"<< /A /B /C 1 >>", "{\"/A\":\"/B\",\"/C\":1}", CScanner::eTokenEOF},
        {"[1 0 R]", "[1,0]", CScanner::eTokenReference},
        {"] zz ", "null", CScanner::eTokenArrayEnd},
        {"<< /K [1 2] /K 3 >>", "{\"/K\":3}", CScanner::eTokenEOF},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szInput);
        // A new parser for each row, since the scanner's position and current token are its state.
        CBareParser parser(c.szInput);
        EXPECT_EQ(Text(parser->ParseValue()), c.szExpected);
        EXPECT_EQ(parser->GetScanner()->GetTokenKind(), c.nNextToken);
    }
}

TEST(PdfParserValues, DictionariesKeepTheirKeyOrder)
{
    // The keys are in neither rising nor falling order, so a container that sorts them would give
    // a different text.
    CBareParser parser("<< /Z 1 /A 2 /M 3 /B 4 >>");
    EXPECT_EQ(Text(parser->ParseValue()), "{\"/Z\":1,\"/A\":2,\"/M\":3,\"/B\":4}");
}

TEST(PdfParserValues, ReferencesNeedAFile)
{
    std::string const bytes = "1 0 obj << >> endobj [1 0 R /N] [2 0 R] [5 0 R] [9000000 0 R] [0 0 R] [-3 0 R]";
    // Positions are found by searching for the opening bracket and the first number, so the input
    // can be extended without recounting offsets. Each searched text must occur once, or its first
    // occurrence is used.
    auto const At = [&bytes](char const* sz) { return static_cast<long long>(bytes.find(sz)); };
    CMemoryFile mem(bytes);
    // Object 1 is entered by hand because the file is never opened. The array then has to hold the
    // very object that the table holds, which the pointer comparison below checks; an equal copy
    // would not do.
    mem.File().GetXRefTable().AddNewEntry(1, 0, 0, -1, -1);
    CObjectPtr const pArray = mem.ValueAt(At("[1 0 R"));
    ASSERT_EQ(pArray->GetSize(), 2);
    EXPECT_TRUE(pArray->GetAt(0)->IsReference());
    EXPECT_EQ(pArray->GetAt(0).get(), mem.File().GetObject(1, 0).get());
    EXPECT_TRUE(pArray->GetAt(1)->NameIs("N"));
    // A reference to an object the table does not have makes the object, so that every
    // later reference meets it; a number beyond the placeholder range gives null.
    CObjectPtr const p5 = mem.ValueAt(At("[5 0 R"))->GetAt(0);
    ASSERT_TRUE(p5->IsReference());
    EXPECT_EQ(p5->GetObjNumber(), 5);
    EXPECT_EQ(mem.File().GetObject(5, 0).get(), p5.get());
    CObjectPtr const pBig = mem.ValueAt(At("[9000000"));
    // The reference that cannot be made still takes its place in the array, so the elements after
    // it keep their index.
    EXPECT_EQ(pBig->GetSize(), 1);
    EXPECT_FALSE(RUV::IsObjectAddress(pBig->GetAt(0).get()));
    // Object number 0 and negative numbers never name an object that can be referred to, so both
    // read as null like the number that is too large.
    EXPECT_FALSE(RUV::IsObjectAddress(mem.ValueAt(At("[0 0 R"))->GetAt(0).get()));
    EXPECT_FALSE(RUV::IsObjectAddress(mem.ValueAt(At("[-3 0 R"))->GetAt(0).get()));
}

TEST(PdfParserValues, ReferencesAmongNumbersCommentsAndBreaks)
{
    // Every reference form next to numbers that only look like the start of one, in an
    // array long enough to run across the parser's 8192-byte buffer.
    std::string bytes = "[";
    std::string expected = "[";
    // In each round of five the forms give 1, 1, 2, 3 and 3 elements: two references, a pair of
    // numbers, a pair with the name /R, and a pair with a string. The pair "2 7" is followed
    // directly by "3 0 /R", so the parser also meets runs of four numbers where no reference
    // begins.
    for (int i = 1; i <= 700; ++i) {
        switch (i % 5) {
        case 0:
            bytes += std::to_string(i) + " 0 R ";
            expected += std::to_string(i) + " 0 R ";
            break;
        case 1:
            bytes += std::to_string(i) + "\r\n0 %comment\n R\n";
            expected += std::to_string(i) + " 0 R ";
            break;
        case 2:
            bytes += std::to_string(i) + " 7 ";
            expected += std::to_string(i) + " 7 ";
            break;
        case 3:
            bytes += std::to_string(i) + " 0 /R ";
            expected += std::to_string(i) + " 0 /R ";
            break;
        default:
            bytes += std::to_string(i) + " 0(s)";
            expected += std::to_string(i) + " 0 (s) ";
            break;
        }
    }
    bytes += "]";
    CMemoryFile mem(bytes);
    CObjectPtr const pArray = mem.ValueAt(0);
    ASSERT_TRUE(RUV::IsObjectAddress(pArray.get()));
    // The array is written out again in the notation of the expected text, with a space after
    // every element. Any number swallowed by a wrong lookahead, or any reference split into its
    // parts, shows up as a difference at that spot.
    std::string text = "[";
    for (int i = 0; i < pArray->GetSize(); ++i) {
        CObjectPtr const p = pArray->GetAt(i);
        if (p->IsReference())
            text += std::to_string(p->GetObjNumber()) + " " + std::to_string(p->GetGenNumber()) + " R ";
        else if (p->IsName())
            text += "/" + std::string(p->GetName()) + " ";
        else if (p->GetType() == CObject::eString)
            text += "(" + Str(p) + ") ";
        else
            text += std::to_string(p->Tell()) + " ";
    }
    EXPECT_EQ(text, expected);
    // 700 / 5 is 140 rounds with 10 elements each, so 1400 elements.
    EXPECT_EQ(pArray->GetSize(), 700 / 5 * 10);
    // The first element comes from i = 1, the form with a comment inside. No entry was added for
    // object 1, so the placeholder made while parsing must be the object that the file hands out
    // afterwards.
    EXPECT_EQ(mem.File().GetObject(1, 0).get(), pArray->GetAt(0).get());
}

TEST(PdfParserValues, ReferenceLookaheadFromTheWindowMatchesTheScanner)
{
    // What follows an integer is mostly read from the bytes in the window; through a
    // window of one byte the scanner reads every token. Both give the same values, the
    // same next token and the same reports (long names and strings are reported each
    // time they are scanned, the lookahead's scan included).
    std::string const longName = "/" + std::string(128, 'n');
    // The two names lie on either side of the 127-byte limit that PDF sets for names, so one is
    // reported under PDF/A and the other shows that the limit itself is still allowed.
    std::string const name127 = "/" + std::string(127, 'n');
    // The forms vary what may follow the integers: delimiters without a space, words that merely
    // begin with R, signs, zeros in front, comments, NUL as white space and the end of input after
    // each token. The row with NUL bytes passes its length of 21 explicitly, because a string made
    // from the bare literal would end at the first NUL. That number must be changed along with the
    // literal.
    std::string const cases[] = {
        "[1 0 R]",
        "[1 0 R/N 2 0 R(s)3 0 R<41>4 0 R[5 0 R]6 0 R<</A 7 0 R>>]",
        "[1 0 RG 2]",
        "[1 0R 2 0 R]",
        "[1 00 R 2 000000009 R 3 0000000010 R]",
        "[1 2 3 4 5 0 R 6 7]",
        "[1 0.5 2 .5 3 -0 R 4 +0 R 5 0 -1 6 0 +R]",
        "[1\r\n0\t\fR 2\n0\n%c\nR 3 0 %c\nR]",
        "[1 0 obj 2 0 endobj]",
        "[1 0 true 2 false 3 null 4 R 5 0 R]",
        "[1 0 [2] 3 ] 4 0 <<>> 5 >>]",
        "<< /A 1 0 R /B 2 /C 3 0 R /D 4 >>",
        "[1 " + longName + " 2 0 " + longName + " 3 " + name127 + " 4 0 " + name127 + "]",
        "[1 (" + std::string(70000, 's') + ") 2 0 R]",
        "[1 <414> 2 0 <41> 3 0 R]",
        "[1 0 {2} 3 0 R]",
        std::string("[1 0\0R 2\0 0 R 3 0 R\0]", 21),
        "[1 0 R",
        "[1 0",
        "[1",
    };
    for (TPDFCompliance const compliance : {TPDFCompliance(0), ePDFA1b, ePDFA2b}) {
        for (std::string const& bytes : cases) {
            SCOPED_TRACE(bytes.substr(0, 80) + " compliance " + std::to_string(compliance));
            std::string results[2];
            std::vector<TPDFErrorCode> codes[2];
            // The index serves two purposes: 0 takes the file's own parser with its normal buffer,
            // 1 the narrow one, and both results are stored under the same index for the
            // comparison at the end.
            for (int nWindow : {0, 1}) {
                // Each run gets its own file, because parsing leaves placeholders in the table and
                // records in the handler. With a shared file the second run would see the objects
                // and reports of the first.
                CMemoryFile mem(bytes, compliance);
                std::unique_ptr<CParser> pNarrow;
                CParser* pParser = &mem.Parser();
                if (nWindow == 1) {
                    // The last argument is the buffer size of one byte. The narrow parser reads
                    // the same input stream through it and still belongs to the same file, so
                    // references resolve in the same table and reports reach the same handler. It
                    // is declared after the file and therefore destroyed before it.
                    RUV::CObjectPtr<RUV::CBufferedInputStream> const pOne(
                        new RUV::CBufferedInputStream(mem.File().GetInputStream().get(), false, 1));
                    pNarrow = std::make_unique<CParser>(&mem.File(), pOne.get());
                    pParser = pNarrow.get();
                }
                pParser->Seek(0);
                pParser->GetToken();
                CObjectPtr const pValue = pParser->ParseValue();
                std::string& text = results[nWindow];
                if (RUV::IsObjectAddress(pValue.get())) {
                    CObjectPtr const pItems = pValue->IsArray() ? pValue : CObjectPtr();
                    int const nCount = pItems->IsArray() ? pItems->GetSize() : 0;
                    for (int i = 0; i < nCount; ++i) {
                        CObjectPtr const p = pItems->GetAt(i);
                        if (p->IsReference())
                            text += std::to_string(p->GetObjNumber()) + " " + std::to_string(p->GetGenNumber()) + " R ";
                        else
                            text += Text(p) + " ";
                    }
                    if (pValue->IsDictionary())
                        for (char const* szKey : {"A", "B", "C", "D"}) {
                            CObjectPtr const p = pValue->GetEntry(szKey);
                            text += std::string(szKey) + "=" +
                                    (p->IsReference() ? std::to_string(p->GetObjNumber()) + " R" : Text(p)) + " ";
                        }
                }
                // The kind of the next token and the position go into the text as well, so a
                // lookahead that reads the right values but leaves the scanner one token too far
                // is noticed.
                text += "| next " + std::to_string(pParser->GetScanner()->GetTokenKind()) + " at " +
                        std::to_string(pParser->Tell());
                codes[nWindow] = mem.Handler().Codes();
            }
            EXPECT_EQ(results[0], results[1]);
            EXPECT_EQ(codes[0], codes[1]);
        }
    }
}

TEST(PdfParserValues, NamesThatAreNotUtf8AreReportedFromPdfA2On)
{
    constexpr TPDFErrorCode c_warnNameUTF8 = 0x0041860Eu;
    // The count is the number of names that do not decode, keys included: in the row with two, the
    // key ends after the lead byte C3 and the value starts with the continuation byte 80. In the
    // array row the four bytes F0 9F 98 80 form a whole character while the next name lacks the
    // last byte, so it counts once. The bytes 7F and 01 are plain ASCII and thus valid.
    struct {
        char const* szBytes;
        int nReports;
    } const cases[] = {
        {"<< /Type /Annot /Subtype /Link >>", 0},
        {"<< /K /caf#C3#A9 /#E2#82#AC 1 >>", 0},
        {"<< /K /a#FF >>", 1},
        {"<< /a#C3 1 /K /#80x >>", 2},
        {"<< /K [/ok /#F0#9F#98#80 /#F0#9F#98] >>", 1},
        {"<< /K /#7F#01 >>", 0},
    };
    for (auto const& c : cases) {
        for (TPDFCompliance const compliance : {ePDFA1b, ePDFA2b}) {
            SCOPED_TRACE(std::string(c.szBytes) + " compliance " + std::to_string(compliance));
            CMemoryFile mem(c.szBytes, compliance);
            CObjectPtr const pValue = mem.ValueAt(0);
            EXPECT_TRUE(pValue->IsDictionary());
            // The same bytes are read at both levels, and PDF/A-1 has to stay silent whatever the
            // row says.
            EXPECT_EQ(mem.Handler().Count(c_warnNameUTF8), compliance == ePDFA1b ? 0 : c.nReports);
        }
    }
}

TEST(PdfParserValues, ReferencesToMissingObjectsCannotGrowTheTable)
{
    // 100000 references to distinct missing objects far apart: each would need a block
    // of its own.
    std::string bytes = "[";
    // The numbers are 1, 65, 129 and so on up to 6399937, a distance of 64 each time.
    for (int i = 0; i < 100000; ++i)
        bytes += std::to_string(1 + i * 64) + " 0 R ";
    bytes += "]";
    CMemoryFile mem(bytes);
    CObjectPtr const pArray = mem.ValueAt(0);
    // Every reference still yields an element, placeholder or not, so the size does not depend on
    // the budget.
    EXPECT_EQ(pArray->GetSize(), 100000);
    // The bound is on the blocks of the table and not on the references, since blocks are what
    // costs memory: a few bytes of input must not each claim a whole block.
    EXPECT_LE(mem.File().GetXRefTable().GetBlockCount(), CFile::c_nPlaceholderBudget + 1);
    // References within blocks that exist still get their placeholder.
    EXPECT_TRUE(pArray->GetAt(1)->IsReference());
    // The elements at 1 and 2 are objects 65 and 129, met early while the budget still lasts.
    EXPECT_TRUE(pArray->GetAt(2)->IsReference());
}

TEST(PdfParserValues, DeepNestingIsAnErrorNotACrash)
{
    // Arrays and dictionaries are both tried, since each kind opens a level of its own. None of
    // the 200000 levels is closed, so the input also ends in the middle of every one of them.
    for (char const* szOpen : {"[", "<< /K "}) {
        SCOPED_TRACE(szOpen);
        std::string bytes;
        for (int i = 0; i < 200000; ++i)
            bytes += szOpen;
        bytes += " 1 ";
        CMemoryFile mem(bytes);
        CObjectPtr const pValue = mem.ValueAt(0);
        EXPECT_TRUE(mem.Handler().Has(0x00418114u));
        // The outer levels are kept.
        int nDepth = 0;
        // The walk goes from the outermost container to its first child and counts one for each
        // container. It stops at the null that stands where the bound cut the nesting, so the
        // count is the number of levels kept. The inner number 1 is never reached; if it were, the
        // count would be larger than the bound.
        for (CObjectPtr p = pValue; RUV::IsObjectAddress(p.get()); ++nDepth)
            p = p->IsArray() ? p->GetAt(0) : p->GetEntry("K");
        EXPECT_EQ(nDepth, CParser::c_nMaxDepth);
    }
    // Nesting within the bound parses whole, and what follows a skipped value is read.
    std::string bytes = "[";
    // With the outer array this makes 601 levels, which must stay within c_nMaxDepth. Lowering
    // that constant below this depth breaks the check on /After.
    for (int i = 0; i < 600; ++i)
        bytes += "[";
    for (int i = 0; i < 600; ++i)
        bytes += "]";
    bytes += " /After]";
    CMemoryFile mem(bytes);
    CObjectPtr const pValue = mem.ValueAt(0);
    ASSERT_EQ(pValue->GetSize(), 2);
    EXPECT_TRUE(pValue->GetAt(1)->NameIs("After"));
}

// --- Indirect objects -------------------------------------------------------------------------

TEST(PdfParserObjects, IndirectObjectsAndTheirFaults)
{
    // The entry always asks for object 8 0 at offset 0. Faults before the value, in the number,
    // generation or keyword, give no object at all, whereas a null value or a lacking endobj is
    // reported and the object kept. A code of 0 demands that nothing was recorded.
    struct SCase {
        char const* szName;
        std::string bytes;
        bool bResult;
        char const* szValue;
        TPDFErrorCode code;
    } const cases[] = {
        {"plain", "8 0 obj\n<< /A 1 >>\nendobj\n", true, "{\"/A\":1}", 0},
        {"null value", "8 0 obj null endobj", true, "null", 0x00410305u},
        {"no endobj", "8 0 obj (x) 9 0 obj", true, "\"b:78\"", 0x80410308u},
        {"no number", "obj 8 0 obj", false, "null", 0x80410301u},
        {"no generation", "8 obj", false, "null", 0x80410302u},
        {"no obj keyword", "8 0 (x)", false, "null", 0x80410304u},
        {"other object", "7 0 obj << >> endobj", false, "null", 0x80410303u},
        {"other generation", "8 1 obj << >> endobj", false, "null", 0x80410303u},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CMemoryFile mem(c.bytes);
        CObjectPtr const pResult = mem.ObjectAt(8, 0);
        EXPECT_EQ(RUV::IsObjectAddress(pResult.get()), c.bResult);
        if (c.bResult) {
            // The cast relies on ParseObject returning an indirect object whenever it returns one
            // at all, hence the check of bResult first.
            EXPECT_EQ(Text(static_cast<CIndirectObject*>(pResult.get())->GetLoadedValue()), c.szValue);
        }
        if (c.code)
            EXPECT_TRUE(mem.Handler().Has(c.code)) << std::hex << c.code;
        else
            EXPECT_TRUE(mem.Handler().m_records.empty());
    }
}

TEST(PdfParserObjects, IdentityMismatchNamesBothNumbers)
{
    // The recording handler keeps codes but this check needs the properties of the error, so they
    // are copied out in the callback while the error is at hand. The call to the base class
    // afterwards keeps the normal recording.
    struct CPropertyHandler : CRecordingHandler {
        int n1 = 0;
        int n2 = 0;
        int nObjNo = 0;

    protected:
        void DoReportError(RUV::CContextError* pError, bool& bKeep) override
        {
            if (pError->GetCode() == 0x80410303u) {
                n1 = pError->GetProperties().Get("n1")->GetInteger();
                n2 = pError->GetProperties().Get("n2")->GetInteger();
                nObjNo = pError->GetProperties().Get("Object No.")->GetInteger();
            }
            CRecordingHandler::DoReportError(pError, bKeep);
        }
    } handler;
    CFile file(&handler);
    file.SetStream(MemoryStream("7 0 obj << >> endobj").get(), false);
    CParser parser(&file);
    file.GetXRefTable().AddNewEntry(8, 0, 0, -1, -1);
    EXPECT_FALSE(RUV::IsObjectAddress(parser.ParseObject(file.GetObject(8, 0)).get()));
    // n1 is the number found in the bytes and n2 the number asked for. The object number in the
    // report is also the one asked for, so a reader of the report finds the entry that points to
    // the wrong place.
    EXPECT_EQ(handler.n1, 7);
    EXPECT_EQ(handler.n2, 8);
    EXPECT_EQ(handler.nObjNo, 8);
}

TEST(PdfParserObjects, StreamLengths)
{
    std::string const data20 = "0123456789abcdefghij";
    // When Length is wrong the data runs up to the endstream keyword, and the line end before it
    // counts as data: 20 bytes and CR LF give 22, with a single LF 21. When Length is right the
    // line end is left out. That is why the repaired rows have longer data than the correct one.
    // The value 999999999999999999 still fits in 64 bits, so it is tested as a length beyond the
    // file and not as a number that overflows.
    struct SCase {
        char const* szName;
        std::string bytes;
        std::string data;
        long long nLength;
        TPDFErrorCode code;
    } const cases[] = {
        {"right", "8 0 obj << /Length 20 >> stream\r\n" + data20 + "\r\nendstream endobj", data20, 20, 0},
        {"too short", "8 0 obj << /Length 10 >> stream\r\n" + data20 + "\r\nendstream endobj", data20 + "\r\n", 22,
         0x80410306u},
        {"too long", "8 0 obj << /Length 30 >> stream\n" + data20 + "\nendstream endobj", data20 + "\n", 21,
         0x80410306u},
        {"absurd", "8 0 obj << /Length 999999999999999999 >> stream\n" + data20 + "\nendstream endobj", data20 + "\n",
         21, 0x80410306u},
        {"negative", "8 0 obj << /Length -5 >> stream\n" + data20 + "\nendstream endobj", data20 + "\n", 21,
         0x80410306u},
        {"missing", "8 0 obj << >> stream\n" + data20 + "\nendstream endobj", data20 + "\n", 21, 0x80410306u},
        {"not a number", "8 0 obj << /Length /X >> stream\n" + data20 + "\nendstream endobj", data20 + "\n", 21,
         0x80410306u},
        {"zero", "8 0 obj << /Length 0 >> stream\nendstream endobj", "", 0, 0},
        {"CR only", "8 0 obj << /Length 4 >> stream\rabcd\nendstream endobj", "abcd", 4, 0},
        {"spaces before EOL", "8 0 obj << /Length 4 >> stream   \r\nabcd endstream endobj", "abcd", 4, 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CMemoryFile mem(c.bytes);
        CObjectPtr const pObject = mem.ObjectAt(8, 0);
        ASSERT_TRUE(RUV::IsObjectAddress(pObject.get()));
        auto* pIndirect = static_cast<CIndirectObject*>(pObject.get());
        ASSERT_TRUE(RUV::IsObjectAddress(pIndirect->GetLoadedStreamObject()));
        CByteStreamPtr const pData(pIndirect->GetLoadedStreamObject()->GetStream());
        EXPECT_EQ(ReadAll(pData.get()), c.data);
        if (c.code) {
            EXPECT_TRUE(mem.Handler().Has(c.code));
            // After a repair the dictionary itself holds the measured length, so later readers of
            // Length agree with the data.
            EXPECT_EQ(pIndirect->GetLoadedValue()->GetEntry("Length")->Tell(), c.nLength);
        } else {
            EXPECT_TRUE(mem.Handler().m_records.empty());
        }
    }
}

TEST(PdfParserObjects, StreamsWithoutEndstream)
{
    // The search for endstream reaches the end of the input and finds nothing. The object is
    // returned all the same, and only the lack of endstream is reported: the endobj that is
    // necessarily absent too gives no second report.
    CMemoryFile mem("8 0 obj << /Length 4 >> stream\nabcd and more, to the end");
    CObjectPtr const pObject = mem.ObjectAt(8, 0);
    ASSERT_TRUE(RUV::IsObjectAddress(pObject.get()));
    EXPECT_TRUE(mem.Handler().Has(0x80410307u));
    EXPECT_FALSE(mem.Handler().Has(0x80410308u));
}

TEST(PdfParserObjects, LengthsThroughIndirectObjects)
{
    // The Length is object 9; a chain of references that returns to itself, and a
    // Length that is the stream itself, end without recursion.
    std::string const bytes =
        "%PDF-1.4\n"
        "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
        "3 0 obj << /Length 4 0 R >> stream\nabcdef\nendstream endobj\n"
        "4 0 obj 6 endobj\n"
        "5 0 obj << /Length 6 0 R >> stream\nabcdef\nendstream endobj\n"
        "6 0 obj 7 0 R endobj\n"
        "7 0 obj 6 0 R endobj\n"
        "8 0 obj << /Length 8 0 R >> stream\nabcdef\nendstream endobj\n"
        "trailer << /Root 1 0 R /Size 9 >>\n";
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
    // The bytes have a trailer but neither an xref section nor startxref, so opening has to
    // rebuild the table by finding the objects.
    EXPECT_TRUE(file.IsRecovered());
    EXPECT_EQ(ReadAll(file.GetObject(3, 0)->GetDecodedStream().get()), "abcdef");
    // Object 3 finds the length 6 and stops before the line end. Objects 5 and 8 get no number
    // from their Length, so their data runs to endstream and includes the LF, which makes the
    // extra byte a sign that the fallback was used.
    EXPECT_EQ(ReadAll(file.GetObject(5, 0)->GetDecodedStream().get()), "abcdef\n");
    EXPECT_EQ(ReadAll(file.GetObject(8, 0)->GetDecodedStream().get()), "abcdef\n");
}

TEST(PdfParserObjects, ObjectsThatAreReferencesEndInAValue)
{
    // 5 and 6 name each other, 7 names itself, 10 starts a chain of 40 references, 60
    // a chain of 3 that ends in a dictionary.
    std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                        "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                        "5 0 obj 6 0 R endobj\n6 0 obj 5 0 R endobj\n7 0 obj 7 0 R endobj\n";
    // Objects 10 to 49 each name the next one and 50 holds the dictionary, so 10 is 40 references
    // away from it and 40 only 10 away. The first is cut and the second read, although both are on
    // the same chain.
    for (int i = 10; i < 50; ++i)
        bytes += std::to_string(i) + " 0 obj " + std::to_string(i + 1) + " 0 R endobj\n";
    bytes += "50 0 obj << /End true >> endobj\n";
    bytes += "60 0 obj 61 0 R endobj\n61 0 obj 62 0 R endobj\n62 0 obj << /End true >> endobj\n";
    bytes += "trailer << /Root 1 0 R >>\n";
    CRecordingHandler handler;
    CFile file(&handler);
    ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
    for (int n : {5, 6, 7, 10}) {
        SCOPED_TRACE(n);
        CObjectPtr const pObject = file.GetObject(n, 0);
        EXPECT_FALSE(pObject->IsDictionary());
        // Asking a cut object for an entry must also end in null and must not start the chain
        // again without end.
        EXPECT_FALSE(RUV::IsObjectAddress(pObject->GetEntry("End").get()));
    }
    EXPECT_TRUE(handler.Has(0x00418114u));
    EXPECT_TRUE(file.GetObject(60, 0)->GetEntry("End")->GetBooleanValue());
    EXPECT_TRUE(file.GetObject(40, 0)->GetEntry("End")->GetBooleanValue());
}

namespace {

// Counts the loads of a file and the reports of cut reference chains.
class CChainListener : public CFileEventListener {
public:
    // The number of load events stands for the parsing work done, which can be bounded exactly
    // where a time limit would depend on the machine.
    long long m_nLoads = 0;
    void CFileEvent_OnLoadObject(CFile*, int, int) override { ++m_nLoads; }
};

// Objects 10 to 10 + n - 1 each refer to the next, the last holds 6 (or refers to the
// first, bLoop): a chain of n references. Object 3 is a stream whose Length is the chain's
// first object. With a table (bTable) or without one, so that opening rebuilds it.
std::string ChainPdf(int n, bool bTable, bool bLoop = false)
{
    std::string out = "%PDF-1.4\n";
    int const nSize = 10 + n;
    // Only an estimate to avoid repeated growth with a million objects; with a table it includes
    // the 20 bytes of each entry.
    out.reserve(static_cast<size_t>(nSize) * (bTable ? 52 : 32) + 512);
    // Zero marks a number that has no object. No object can begin at offset 0, because the header
    // is there. Objects 0 and 4 to 9 keep the zero and become free entries.
    std::vector<size_t> offsets(static_cast<size_t>(nSize), 0);
    // Appends a number, padded with zeros on the left to nWidth: 9 with width 10 gives 0000000009.
    // The maximum with 0 keeps the padding from going negative, and so from becoming a huge size,
    // when the number is wider than asked or no width is given.
    auto number = [&out](long long nValue, int nWidth = 0) {
        char digits[24];
        char* const pEnd = std::to_chars(digits, digits + sizeof digits, nValue).ptr;
        out.append(static_cast<size_t>(std::max<long long>(0, nWidth - (pEnd - digits))), '0');
        out.append(digits, pEnd);
    };
    // Writes object k and notes its offset before the first digit is appended. Without a body the
    // object is a reference to nNext; with one, nNext is ignored.
    auto object = [&](int k, char const* szBody, int nNext) {
        offsets[static_cast<size_t>(k)] = out.size();
        number(k);
        out += " 0 obj ";
        if (szBody) {
            out += szBody;
        } else {
            number(nNext);
            out += " 0 R";
        }
        out += " endobj\n";
    };
    object(1, "<< /Type /Catalog /Pages 2 0 R >>", 0);
    object(2, "<< /Type /Pages /Kids [] /Count 0 >>", 0);
    object(3, "<< /Length 10 0 R >> stream\nabcdef\nendstream", 0);
    // Only the last object differs: it holds 6, or in a loop refers back to 10. With n = 1 and a
    // loop, object 10 names itself.
    for (int k = 10; k < nSize; ++k)
        object(k, k + 1 < nSize || bLoop ? nullptr : "6", k + 1 < nSize ? k + 1 : 10);
    std::string const trailer = "trailer << /Root 1 0 R /Size " + std::to_string(nSize) + " >>\n";
    if (!bTable)
        return out + trailer;
    // The offset must be taken before the section is appended, since startxref has to name its
    // first byte.
    size_t const nXref = out.size();
    out += "xref\n0 " + std::to_string(nSize) + "\n";
    for (size_t nOffset : offsets) {
        if (nOffset == 0) {
            out += "0000000000 65535 f\r\n";
        } else {
            number(static_cast<long long>(nOffset), 10);
            out += " 00000 n\r\n";
        }
    }
    out += trailer + "startxref\n" + std::to_string(nXref) + "\n%%EOF\n";
    return out;
}

} // namespace

TEST(PdfParserObjects, LongReferenceChainsAreCutOnceAndReadInLinearTime)
{
    // An object whose chain has more than 32 references reads as null; the 32 objects
    // before the chain's end read its value. Reading the chain from its start, directly
    // or through the stream's Length, and then every object in turn reports the cut once
    // and parses each object a few times at most; so does reading it backwards.
    constexpr TPDFErrorCode kCut = 0x00418114u;
    // A million objects are read only at selected places, so that the run stays short and the
    // bound on loads does not grow with the chain.
    struct SCase {
        int n;
        bool bTable;
        bool bEvery; // read every object, forwards and then backwards
    } const cases[] = {
        {64, false, true}, {150, false, true}, {1000, false, true}, {1000, true, true}, {1000000, true, false},
    };
    for (SCase const& c : cases) {
        std::string const bytes = ChainPdf(c.n, c.bTable);
        // The chain is entered either by asking for object 10 or by the Length of stream 3,
        // whichever comes first. The two ways must leave the same values and the same single
        // report behind.
        for (bool bLengthFirst : {false, true}) {
            SCOPED_TRACE(std::to_string(c.n) + (c.bTable ? " with table" : " rebuilt") +
                         (bLengthFirst ? ", behind the stream's Length" : ""));
            CRecordingHandler handler;
            CFile file(&handler);
            CChainListener listener;
            file.AddListener(&listener);
            ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
            std::string data;
            if (bLengthFirst)
                data = ReadAll(file.GetObject(3, 0)->GetDecodedStream().get());
            EXPECT_FALSE(file.GetObject(10, 0)->IsInteger());
            if (!bLengthFirst)
                data = ReadAll(file.GetObject(3, 0)->GetDecodedStream().get());
            // Only six bytes are compared: a cut chain gives no Length, so the data runs to
            // endstream and has a line end after them.
            EXPECT_EQ(data.substr(0, 6), "abcdef");
            int const nLast = 10 + c.n - 1;
            for (int k = 10; c.bEvery && k <= nLast; ++k) {
                // With n = 64 the last object is 73. Object 41 is 32 references away and reads 6,
                // object 40 is 33 away and reads as null, whose integer value is 0.
                EXPECT_EQ(file.GetObject(k, 0)->GetIntegerValue(), k >= nLast - 32 ? 6 : 0) << k;
            }
            EXPECT_EQ(handler.Count(kCut), 1) << handler.Dump();
            for (int k = nLast; c.bEvery && k >= 10; --k) {
                EXPECT_EQ(file.GetObject(k, 0)->GetIntegerValue(), k >= nLast - 32 ? 6 : 0) << k;
            }
            EXPECT_EQ(file.GetObject(nLast - 32, 0)->GetIntegerValue(), 6);
            EXPECT_FALSE(file.GetObject(nLast - 33, 0)->IsInteger());
            // Reading backwards may add one more report, but not one for each object.
            EXPECT_LE(handler.Count(kCut), 2);
            // When every object is read the bound is three loads for each plus a constant. For the
            // million it is 1200 alone, so a reader that follows the chain to its end fails here.
            EXPECT_LE(listener.m_nLoads, 3LL * (c.bEvery ? c.n : 0) + 1200);
        }
    }
}

TEST(PdfParserObjects, AReferenceLoopOfAnyLengthIsCutOnce)
{
    constexpr TPDFErrorCode kCut = 0x00418114u;
    // Length 1 is an object that names itself; 64 and 1000 are longer than the 32 references that
    // are followed, so those loops are cut before they close.
    for (int n : {1, 2, 64, 1000}) {
        SCOPED_TRACE(n);
        CRecordingHandler handler;
        CFile file(&handler);
        CChainListener listener;
        file.AddListener(&listener);
        ASSERT_TRUE(file.Open(MemoryStream(ChainPdf(n, true, true)).get(), false));
        for (int k = 10; k < 10 + n; ++k) {
            // Every object on the loop is asked in turn, and each must be null no matter where the
            // loop is entered. The single report below shows that the outcome is remembered across
            // these calls.
            CObjectPtr const pObject = file.GetObject(k, 0);
            EXPECT_FALSE(pObject->IsInteger()) << k;
            EXPECT_EQ(pObject->GetSize(), 0) << k;
        }
        EXPECT_EQ(handler.Count(kCut), 1) << handler.Dump();
        EXPECT_LE(listener.m_nLoads, 4LL * n + 100);
    }
}

// --- The file frame -------------------------------------------------------------------------

TEST(PdfParserFrame, Headers)
{
    // The binary marker is a comment on the second line with four bytes above 127. A letter in
    // place of the first byte, or only two such bytes, does not count. Without a header the offset
    // is -1.
    struct SCase {
        char const* szName;
        std::string bytes;
        bool bResult;
        long long nOffset;
        RUV::CMajorMinorVersion version;
        bool bBinary;
    } const cases[] = {
        {"plain", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj", true, 0, {1, 7}, true},
        {"garbage before", std::string(300, 'g') + "%PDF-1.7\n1 0 obj", true, 300, {1, 7}, false},
        {"2.0 binary", "%PDF-2.0\r\n%\xE2\xE3\xCF\xD3\r\n", true, 0, {2, 0}, true},
        {"not binary", "%PDF-2.0\n%A\xE3\xCF\xD3\n", true, 0, {2, 0}, false},
        {"short binary line", "%PDF-1.3\n%\xE2\xE3\n", true, 0, {1, 3}, false},
        {"trailing text", "%PDF-1.6 produced by somebody\n", true, 0, {1, 6}, false},
        {"header only", "%PDF-1.5", true, 0, {1, 5}, false},
        {"no header", "PDF-1.7\n", false, -1, {0, 0}, false},
        // An unreadable version is read on as 1.4 (with a warning), as other readers do.
        {"no version", "%PDF-\n", true, 0, {1, 4}, false},
        {"letters", "%PDF-a.4\n%\xE2\xE3\xCF\xD3\n", true, 0, {1, 4}, true},
        {"no minor", "%PDF-1\n", true, 0, {1, 4}, false},
        {"negative", "%PDF--1.7\n", true, 0, {1, 4}, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CMemoryFile mem(c.bytes);
        // The version is set to 0.0 first, so that a version the file already had cannot pass for
        // one that was read.
        mem.File().SetHeaderVersion(RUV::CMajorMinorVersion(0, 0));
        EXPECT_EQ(mem.Parser().ParseHeader(false), c.bResult);
        EXPECT_EQ(mem.File().GetHeaderOffset(), c.nOffset);
        if (c.bResult) {
            EXPECT_EQ(mem.File().GetVersion(), c.version);
            EXPECT_EQ(mem.File().HasBinaryMarker(), c.bBinary);
            // In this list 1.4 appears only where the version was unreadable, so the warning is
            // expected exactly for that version. A row with a proper 1.4 header would break this
            // check.
            EXPECT_EQ(mem.Handler().Has(0x00410106u), c.version == RUV::CMajorMinorVersion(1, 4));
        } else {
            EXPECT_TRUE(mem.Handler().Has(0x80410104u));
        }
    }
    // Positions are relative to the header.
    CMemoryFile mem(std::string(300, 'g') + "%PDF-1.7\n1 0 obj (x) endobj");
    ASSERT_TRUE(mem.Parser().ParseHeader(false));
    // The header line has 9 bytes and "1 0 obj " has 8, so the string begins at 17. The endobj
    // after it covers 21 to 26, which leaves the position at 27, and the 300 bytes before the
    // header make that 327 in the raw stream.
    EXPECT_EQ(Str(mem.ValueAt(17)), "x");
    // The token after the value (endobj) is current.
    EXPECT_EQ(mem.Parser().Tell(), 27);
    EXPECT_EQ(mem.Parser().TellRaw(), 327);
    // The FDF form.
    CMemoryFile fdf("%FDF-1.2\n");
    EXPECT_TRUE(fdf.Parser().ParseHeader(true));
    EXPECT_EQ(fdf.File().GetVersion(), RUV::CMajorMinorVersion(1, 2));
}

TEST(PdfParserFrame, StartXRef)
{
    // The last startxref counts, as in a file that was updated by appending. A lacking marker at
    // the end is reported but the offset is still used; an offset that is negative or no number is
    // refused.
    struct SCase {
        char const* szName;
        std::string bytes;
        bool bResult;
        long long nOffset;
        TPDFErrorCode code;
    } const cases[] = {
        {"plain", "%PDF-1.4\nstartxref\n1234\n%%EOF\n", true, 1234, 0},
        {"last wins", "startxref 5 %%EOF startxref\r\n77\r\n%%EOF", true, 77, 0},
        {"no EOF marker", "%PDF-1.4\nstartxref\n99\n", true, 99, 0x80410108u},
        {"junk after EOF", "startxref\n12\n%%EOF\ngarbage garbage\n", true, 12, 0},
        {"negative", "startxref\n-5\n%%EOF\n", false, -1, 0x8041010Au},
        {"name", "startxref\n/Foo\n%%EOF\n", false, -1, 0x8041010Au},
        {"missing", "%PDF-1.4\n%%EOF\n", false, -1, 0x8041010Au},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CMemoryFile mem(c.bytes);
        // Starts at a value that no row expects, so that a failing call is seen to set -1 and not
        // merely to leave the variable alone.
        long long nOffset = 42;
        EXPECT_EQ(mem.Parser().ParseTrailer(nOffset), c.bResult);
        EXPECT_EQ(nOffset, c.nOffset);
        if (c.code)
            EXPECT_TRUE(mem.Handler().Has(c.code));
        else
            EXPECT_TRUE(mem.Handler().m_records.empty());
    }
    // Data after the marker is a finding while PDF/A is validated.
    CMemoryFile validating("startxref\n12\n%%EOF\ngarbage\n", 0x1401);
    long long nOffset = 0;
    // Such trailing text is read silently in the list above. Validation adds the report and does
    // not change the result.
    EXPECT_TRUE(validating.Parser().ParseTrailer(nOffset));
    EXPECT_TRUE(validating.Handler().Has(0x0341851Bu));
}

TEST(PdfParserFrame, ClassicSections)
{
    // The rows that succeed all describe the same three objects, so one set of checks serves them
    // all: 17 and 81 as offsets and generation 1 for object 2. Deviations in spacing or digits are
    // reported and still read. An object in place of the keyword gives false without a report,
    // since a cross-reference stream may begin that way.
    struct SCase {
        char const* szName;
        std::string bytes;
        bool bResult;
        bool bSubsections;
        TPDFErrorCode code;
    } const cases[] = {
        {"CR LF entries", "xref\r\n0 3\n0000000000 65535 f\r\n0000000017 00000 n\r\n0000000081 00001 n\r\ntrailer", true,
         false, 0},
        {"LF entries", "xref\n0 3\n0000000000 65535 f \n0000000017 00000 n \n0000000081 00001 n \ntrailer", true,
         false, 0},
        {"single LF entries", "xref\n0 3\n0000000000 65535 f\n0000000017 00000 n\n0000000081 00001 n\ntrailer", true,
         false, 0},
        {"two subsections", "xref\n0 1\n0000000000 65535 f\r\n1 2\n0000000017 00000 n\r\n0000000081 00001 n\r\ntrailer",
         true, true, 0},
        {"three spaces", "xref\n0 3\n0000000000 65535 f\r\n0000000017   00000 n\r\n0000000081 00001 n\r\ntrailer", true,
         false, 0x00418114u},
        {"two spaces in header", "xref\n0  3\n0000000000 65535 f\r\n0000000017 00000 n\r\n0000000081 00001 n\r\ntrailer",
         true, false, 0x00418114u},
        {"short offsets", "xref\n0 3\n0 65535 f\n17 0 n\n81 1 n\ntrailer", true, false, 0x00418114u},
        {"bad type", "xref\n0 3\n0000000000 65535 f\r\n0000000017 00000 x\r\n0000000081 00001 n\r\ntrailer", false,
         false, 0x8041010Bu},
        {"no xref keyword", "trailer << >>", false, false, 0x8041010Bu},
        {"stream instead", "10 0 obj << /Type /XRef >>", false, false, 0},
        {"ends early", "xref\n0 3\n0000000000 65535 f\r\n", false, false, 0x00418114u},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CMemoryFile mem(c.bytes);
        CXRefTable table(&mem.File());
        // Set to the opposite of what is expected, so the check fails if the parser does not write
        // it.
        bool bSubsections = !c.bSubsections;
        mem.Parser().Seek(0);
        EXPECT_EQ(mem.Parser().ParseXRef(0, table, &bSubsections), c.bResult);
        if (c.code)
            EXPECT_TRUE(mem.Handler().Has(c.code)) << std::hex << c.code;
        else
            EXPECT_TRUE(mem.Handler().m_records.empty());
        // What a failed read leaves in the table is not laid down, so its content is not checked.
        if (!c.bResult)
            continue;
        EXPECT_EQ(bSubsections, c.bSubsections);
        EXPECT_TRUE(table.HasFreeListHead());
        EXPECT_EQ(table.GetEntry(1).m_type, CXRefTable::eInUse);
        EXPECT_EQ(table.GetEntry(1).m_nOffset, 17);
        EXPECT_EQ(table.GetEntry(2).m_nOffset, 81);
        EXPECT_EQ(table.GetEntry(2).m_nGeneration, 1);
        EXPECT_EQ(table.GetCount(), 3);
    }
}

TEST(PdfParserFrame, LongSectionsReadAlikeInEveryEntryForm)
{
    // 1000 entries run across the parser's 8192-byte buffer; the entry forms rotate, so
    // every form meets the buffer's end somewhere.
    char const* const ends[] = {" \n", "\r\n", " \r", "\n", "\r", " \r\n"};
    for (bool bValidating : {false, true}) {
        SCOPED_TRACE(bValidating ? "validating" : "quiet");
        // Validation reports every end other than the 2-byte ones: those alone then.
        int const nEnds = bValidating ? 3 : 6;
        std::string bytes = "xref\n0 1000\n";
        for (int n = 0; n < 1000; ++n) {
            char entry[24];
            // An entry without its end has 18 characters. Entry 10, for example, has offset 1370,
            // generation 1 and type n, and in the quiet pass a tab after the offset. Tabs are left
            // out while validating, for the pass has to end without a report. Object 0 is the head
            // of the free list with generation 65535.
            std::snprintf(entry, sizeof entry, "%010d%c%05d %c", n == 0 ? 0 : 1000 + 37 * n,
                          !bValidating && n % 7 == 3 ? '\t' : ' ', n == 0 ? 65535 : n % 3, n == 0 || n % 11 == 5 ? 'f' : 'n');
            bytes += entry;
            bytes += ends[n % nEnds];
        }
        bytes += "trailer\n<< >>\n";
        CMemoryFile mem(bytes, bValidating ? 0x1701 : 0);
        CXRefTable table(&mem.File());
        // Starts as true because one unbroken section has to turn it to false.
        bool bSubsections = true;
        EXPECT_TRUE(mem.Parser().ParseXRef(0, table, &bSubsections));
        EXPECT_FALSE(bSubsections);
        EXPECT_TRUE(mem.Handler().m_records.empty()) << mem.Handler().Dump();
        EXPECT_EQ(table.GetCount(), 1000);
        EXPECT_TRUE(table.HasFreeListHead());
        for (int n = 1; n < 1000; ++n) {
            CXRefTable::CEntry const& entry = table.GetEntry(n);
            if (n % 11 == 5) {
                EXPECT_EQ(entry.m_type, CXRefTable::eFree) << n;
                // For a free entry only the type is compared, as its two numbers are no offset and
                // generation of an object.
                continue;
            }
            EXPECT_EQ(entry.m_type, CXRefTable::eInUse) << n;
            EXPECT_EQ(entry.m_nOffset, 1000 + 37 * n) << n;
            EXPECT_EQ(entry.m_nGeneration, n % 3) << n;
        }
    }
}

TEST(PdfParserFrame, SeparatorsReportedWhileValidating)
{
    // Only PDF/A validation reports these; the same bytes read silently otherwise.
    std::string const table = "xref\n0 2\n0000000000 65535 f\n0000000017 00000 n\ntrailer";
    {
        CMemoryFile quiet(table);
        CXRefTable xref(&quiet.File());
        EXPECT_TRUE(quiet.Parser().ParseXRef(0, xref, nullptr));
        EXPECT_TRUE(quiet.Handler().m_records.empty());
    }
    CMemoryFile validating(table, 0x1701);
    CXRefTable xref(&validating.File());
    EXPECT_TRUE(validating.Parser().ParseXRef(0, xref, nullptr));
    EXPECT_TRUE(validating.Handler().Has(0x0041810Du));

    // Each faulty row departs from the good form in one place, so the expected code can be tied to
    // that separator. All of them still give an object: the findings are about form and do not
    // stop the reading.
    struct SCase {
        char const* szName;
        std::string bytes;
        TPDFErrorCode code;
    } const cases[] = {
        {"good", "\n8 0 obj\n<< >>\nendobj\n", 0},
        {"no EOL before number", " 8 0 obj\n<< >>\nendobj\n", 0x03418523u},
        {"two spaces before generation", "\n8  0 obj\n<< >>\nendobj\n", 0x03418521u},
        {"two spaces before obj", "\n8 0  obj\n<< >>\nendobj\n", 0x03418522u},
        {"no EOL after obj", "\n8 0 obj << >>\nendobj\n", 0x03418525u},
        {"no EOL before endobj", "\n8 0 obj\n<< >> endobj\n", 0x03418524u},
        {"no EOL after endobj", "\n8 0 obj\n<< >>\nendobj ", 0x03418526u},
        {"CR after stream", "\n8 0 obj\n<< /Length 1 >>\nstream\rx\nendstream\nendobj\n", 0x0341851Fu},
        {"no EOL before endstream", "\n8 0 obj\n<< /Length 1 >>\nstream\nx endstream\nendobj\n", 0x03418520u},
        {"external stream", "\n8 0 obj\n<< /Length 1 /F (a.bin) >>\nstream\nx\nendstream\nendobj\n", 0x03418616u},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.szName);
        CMemoryFile mem(c.bytes, 0x1401);
        // The offset is 1 because each input starts with one byte before the number. The parser
        // has to look back at that byte to tell whether the object starts on a new line.
        EXPECT_TRUE(RUV::IsObjectAddress(mem.ObjectAt(8, 1).get()));
        if (c.code)
            EXPECT_TRUE(mem.Handler().Has(c.code)) << std::hex << c.code;
        else
            EXPECT_TRUE(mem.Handler().m_records.empty());
    }
}

TEST(PdfParserFrame, TrailersAndRevisionEnds)
{
    std::string const bytes = "xref\n0 1\n0000000000 65535 f\r\ntrailer\n<< /Size 1 /Root 1 0 R >>\nstartxref\n0\n%%EOF\n";
    CMemoryFile mem(bytes);
    CObjectPtr const pTrailer = mem.Parser().GetTrailerDictionary(0);
    ASSERT_TRUE(pTrailer->IsDictionary());
    EXPECT_EQ(pTrailer->GetEntry("Size")->GetIntegerValue(), 1);
    ASSERT_EQ(mem.File().GetRevisionCount(), 1);
    // The end of the revision is the position after the line end that follows the marker, here the
    // size of the whole input.
    EXPECT_EQ(*mem.File().GetRevision(0), static_cast<long long>(bytes.size()));
    // The same section a second time (a Prev chain that loops) gives nothing.
    mem.Parser().Seek(0);
    EXPECT_FALSE(RUV::IsObjectAddress(mem.Parser().GetTrailerDictionary(0).get()));
    EXPECT_EQ(mem.File().GetRevisionCount(), 1);
    // Neither "xref" nor an object: nothing.
    CMemoryFile other("<< /Size 3 >>");
    EXPECT_FALSE(RUV::IsObjectAddress(other.Parser().GetTrailerDictionary(0).get()));
    // The dictionary after "trailer".
    CMemoryFile plain("trailer << /Size 3 >>");
    EXPECT_EQ(plain.Parser().ParseTrailerDictionary()->GetEntry("Size")->GetIntegerValue(), 3);
}

TEST(PdfParserFrame, PrevLoopsEnd)
{
    // Section A's Prev names B, B's names A: with and without revision ends after them.
    for (bool bEnds : {true, false}) {
        SCOPED_TRACE(bEnds);
        std::string bytes = "%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                            "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
        long long const nA = static_cast<long long>(bytes.size());
        std::string const a = "xref\n0 3\n0000000000 65535 f\r\n0000000009 00000 n\r\n0000000059 00000 n\r\n"
                              "trailer << /Size 3 /Root 1 0 R /Prev @B >>\n";
        // The 24 bytes leave room for A's startxref part and for a number with more digits than
        // the "@B" it replaces. The offset of B must be known before the text of A is complete,
        // hence the fixed allowance.
        long long const nB = nA + static_cast<long long>(a.size()) + (bEnds ? 24 : 0);
        std::string sectionA = a;
        sectionA.replace(sectionA.find("@B"), 2, std::to_string(nB));
        if (bEnds)
            sectionA += "startxref\n" + std::to_string(nA) + "\n%%EOF\n";
        bytes += sectionA.substr(0, sectionA.size());
        // Brings B to exactly nB. A starts at 110 and its template has 112 bytes, so B is due at
        // 246 with the ends or 222 without. The text ends at 243 in the first case and is filled
        // up with three line feeds; in the second it ends at 223 and loses its final line feed.
        bytes.resize(static_cast<size_t>(nB), '\n');
        std::string sectionB = "xref\n0 1\n0000000000 65535 f\r\ntrailer << /Size 3 /Prev " + std::to_string(nA) +
                               " >>\nstartxref\n" + std::to_string(nB) + "\n%%EOF\n";
        bytes += sectionB;
        CRecordingHandler handler;
        CFile file(&handler);
        ASSERT_TRUE(file.Open(MemoryStream(bytes).get(), false));
        // The loop is reported, yet the file opens and the catalog is reached through the Root
        // that only A's trailer has.
        EXPECT_TRUE(handler.Has(0x8041010Bu));
        EXPECT_EQ(file.GetObject(CObjectPtr(), "/Pages/Count")->GetIntegerValue(), 0);
    }
}
