// The PostScript object parser: tokens to objects, the operators it carries out, the
// stack limits, the Type 1 repairs and idioms, the refused operators, the bounds on
// nesting and on "array", and the font dictionaries of the URW Type 1 fonts against
// fontTools' t1Lib.
#include "vorlex_test_fonts.h"
#include <rudadu/fontfile/psparser.h>

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/tables/pdftables.h>

#include <duzuru/core/ruvstream.h>

#include "vorlex_test_env.h"
#include "vorlex_test_records.h"
#include "vorlex_test_streams.h"
#include "vorlex_test_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sys/wait.h>
#include <dirent.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using PDF::CObjectPtr;
using PS::CScanner;

// A compact text of an object: 1, 0.5, (bytes), /name, [a b], <</k v>>, true, null.
std::string Text(CObjectPtr const& p)
{
    std::ostringstream out;
    if (!p) {
        out << "null";
    } else if (p->IsInteger()) {
        out << p->GetIntegerValue();
    } else if (p->IsReal()) {
        out << p->GetRealValue();
    } else if (p->IsBoolean()) {
        out << (p->GetBooleanValue() ? "true" : "false");
    } else if (p->IsString()) {
        out << "(" << p->GetStringValue().ToStringView() << ")";
    } else if (p->IsName()) {
        out << "/" << p->GetName();
    } else if (p->IsArray()) {
        out << "[";
        for (int i = 0; i < p->GetSize(); ++i)
            out << (i ? " " : "") << Text(p->GetAt(i));
        out << "]";
    } else if (p->IsDictionary()) {
        out << "<<";
        for (int i = p->GetBegin(); i != p->GetEnd(); i = p->GetNext(i))
            out << "/" << p->GetKey(i) << " " << Text(p->GetValue(i)) << (p->GetNext(i) != p->GetEnd() ? " " : "");
        out << ">>";
    }
    return out.str();
}

class CTestParser : public PS::CParser {
public:
    explicit CTestParser(std::string const& program)
        : CParser(new vorlex_test::CPieceStream(std::vector<unsigned char>(program.begin(), program.end()), 7))
    {
    }

    // The operands and the current dictionary as Clear found them, the last time.
    std::string m_operandsAtClear;
    bool m_bCurrentAtClear = false;
    std::vector<std::string> m_calls;
    std::set<std::string> m_refused;

    void Clear() override
    {
        m_operandsAtClear.clear();
        for (int i = 0; i < m_nOperands; ++i)
            m_operandsAtClear += (i ? " " : "") + Text(m_operands[i]);
        m_bCurrentAtClear = static_cast<bool>(m_pCurrentDictionary);
        CParser::Clear();
    }

protected:
    bool OnOperator(CScanner::TToken token, char const* szText) override
    {
        m_calls.push_back(szText);
        if (m_refused.count(szText))
            return false;
        if (token == CScanner::eStandardEncoding)
            Push(new PDF::CNameObject("StandardEncoding"));
        return true;
    }
};

struct SRun {
    bool bResult;
    std::string operands;
};

SRun RunProgram(std::string const& program)
{
    CTestParser parser(program);
    bool const bResult = parser.Parse();
    EXPECT_EQ(parser.GetOperandCount(), 0);
    EXPECT_EQ(parser.GetDictionaryCount(), 0);
    EXPECT_FALSE(parser.GetCurrentDictionary());
    return SRun{bResult, parser.m_operandsAtClear};
}

} // namespace

TEST(PsParser, TokensBecomeObjectsAndOperatorsWork)
{
    struct SCase {
        char const* szProgram;
        char const* szOperands;
    };
    SCase const cases[] = {
        {"", ""},
        {"1 2.5 (s) /n true false null <41>", "1 2.5 (s) /n true false null (A)"},
        {"5 dict begin /a 1 def currentdict end", "<</a 1>>"},
        {"[1 null 2]", "[1] 2 /2"},
        {"[1 [2 {3 x}] <</k [4]>>]", "[1 [2 [3 /x]] <</k [4]>>]"},
        {"<< /a 1 2 3 >>", "<</a 1>> 2 3 /3"},
        {"<< /a null /b 2 >>", "<<>> /b 2 /2"},
        {"] } >> [", "/ / / []"},
        {"3 array 0 array -2 array", "[null null null] [] []"},
        {"7 dict userdict", "<<>> <<>>"},
        {"1 2 exch 3 dup 4 pop mark", "2 1 3 3 null"},
        {"(abc) cvn 5 cvn", "/abc /"},
        {"<</a 1>> dup /a get exch /b get", "1 null"},
        {"<</a 1>> dup /b 2 put [0 0] dup 1 /x put dup 5 /y put 3 /k 1 put", "<</a 1 /b 2>> [0 /x]"},
        {"<</a 1>> dup /a known exch /b known [1] /a known", "true false false"},
        {"1 2 3 4 5 for 1 2 3 if 1 2 3 4 ifelse", "1 1 1"},
        {"1 2 3 0 index 3 index 9 index -1 index", "1 2 3 3 1 null null"},
        {"1 2 3 2 index 2 index 2 index", "1 2 3 1"},
        {"1 bind currentfile cvx exec executeonly noaccess readonly", "1"},
        {"1 closefile 2 3", "1"},
        {"1 showpage 2", "1 2"},
        {"/a 1 dict def", ""},
    };
    for (auto const& c : cases) {
        SRun const run = RunProgram(c.szProgram);
        EXPECT_TRUE(run.bResult) << c.szProgram;
        EXPECT_EQ(run.operands, c.szOperands) << c.szProgram;
    }
}

TEST(PsParser, WhereSearchesTheDictionaryStack)
{
    // The current dictionary itself is not searched.
    EXPECT_EQ(RunProgram("<</a 1>> begin /a where 1 dict begin /a where").operands,
                  "false <</a 1>> true");
}

TEST(PsParser, DefReportsWhatIsMissing)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_TRUE(RunProgram("/a 1 def").bResult);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"edef: m_pCurrentDict == nullptr"});
    vorlex_test::CLogCapture log2({"rudadu"}, RUV::Logging::error);
    RunProgram("1 def");
    EXPECT_EQ(log2.Messages(), (std::vector<std::string>{"edef: szKey == nullptr", "edef: m_pCurrentDict == nullptr"}));
    vorlex_test::CLogCapture log3({"rudadu"}, RUV::Logging::error);
    RunProgram("");
    EXPECT_TRUE(log3.Messages().empty());
}

TEST(PsParser, RefusedOperators)
{
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CTestParser parser("1 foo 2 bar");
        parser.m_refused = {"bar"};
        EXPECT_FALSE(parser.Parse());
        EXPECT_EQ(parser.m_calls, (std::vector<std::string>{"foo", "bar"}));
        EXPECT_EQ(parser.m_operandsAtClear, "1 2");
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unimplemented PS operator bar"});
    }
    {
        vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
        CTestParser parser("1 showpage 2");
        parser.m_refused = {"showpage"};
        EXPECT_TRUE(parser.Parse());
        EXPECT_EQ(parser.m_operandsAtClear, "1");
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Unimplemented PS operator showpage"});
    }
    // An operator at the very end of the data is still carried out.
    CTestParser parser("1 2 last");
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(parser.m_calls, std::vector<std::string>{"last"});
}

TEST(PsParser, StacksAreBounded)
{
    std::string program;
    for (int i = 0; i < 51; ++i)
        program += std::to_string(i) + " ";
    EXPECT_EQ(RunProgram(program).operands.substr(RunProgram(program).operands.rfind(' ') + 1), "49");
    // The 21st begin does not save the current dictionary: 20 ends bring back 20.
    std::string begins;
    for (int i = 0; i < 22; ++i)
        begins += "<</d " + std::to_string(i) + ">> begin ";
    for (int i = 0; i < 22; ++i)
        begins += "currentdict end ";
    SRun const run = RunProgram(begins);
    EXPECT_EQ(run.operands.substr(0, 27), "<</d 21>> <</d 18>> <</d 17");
    EXPECT_NE(run.operands.find("<</d 1>> <</d 0>> null null"), std::string::npos) << run.operands;
}

TEST(PsParser, DeepNestingAndHugeArraysAreBounded)
{
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    // Nesting far beyond any stack: the too-deep part is read past and left empty.
    std::string const deep = std::string(200000, '[') + "1" + std::string(200000, ']') + " 7";
    SRun const run = RunProgram(deep);
    EXPECT_TRUE(run.bResult);
    EXPECT_EQ(run.operands.substr(run.operands.size() - 2), " 7");
    EXPECT_NE(run.operands.find("[[]]"), std::string::npos);
    EXPECT_EQ(log.Count("nested deeper than 200 levels"), 1);
    EXPECT_TRUE(RunProgram(std::string(100000, '{') + "<<" + std::string(50000, '<')).bResult);
    EXPECT_TRUE(RunProgram(std::string(300000, '<') + std::string(300000, '[')).bResult);

    // "array" makes at most 65535 elements, PostScript's own limit.
    CTestParser parser("2000000000 array /a exch def");
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(log.Count("An array of 2000000000 elements is cut to 65535."), 1);
    SRun const big = RunProgram("70000 array");
    EXPECT_EQ(std::count(big.operands.begin(), big.operands.end(), ' '), 65534);
}

TEST(PsParser, ContainersNeverHoldThemselves)
{
    // Counted objects in a loop would never be freed: such entries are dropped.
    vorlex_test::CLogCapture log({"rudadu"}, RUV::Logging::error);
    EXPECT_EQ(RunProgram("1 dict dup dup /self exch put").operands, "<<>>");
    EXPECT_EQ(RunProgram("1 dict 1 dict 1 index 1 index /k exch put 1 index /k exch put").operands, "<</k <<>>>>");
    EXPECT_EQ(RunProgram("1 array dup dup 0 exch put").operands, "[null]");
    EXPECT_EQ(RunProgram("1 dict begin /me currentdict def currentdict end").operands, "<<>>");
    // The font dictionary doubling as the Private dictionary does not get itself as Private.
    CTestParser parser("1 dict begin /FontName /F def /BlueValues [] def /CharStrings 1 dict def end");
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(parser.GetFontDictionary().get(), parser.GetPrivateDictionary().get());
    EXPECT_FALSE(parser.GetFontDictionary()->GetEntry("Private"));
    EXPECT_EQ(log.Count("would contain itself"), 5);
}

TEST(PsParser, Type1RepairsAndIdioms)
{
    // The Private dictionary defined inside the font dictionary, with CharStrings defined
    // while it is still current: the font dictionary gets CharStrings and Private.
    CTestParser parser("10 dict begin /FontName /F def /Private 8 dict dup begin /BlueValues [1 2] def "
                       "1 2 3 /CharStrings 1 dict def end end");
    EXPECT_TRUE(parser.Parse());
    EXPECT_EQ(Text(parser.GetFontDictionary()),
              "<</FontName /F /Private <</BlueValues [1 2]>> /CharStrings <<>>>>");
    EXPECT_EQ(Text(parser.GetPrivateDictionary()), "<</BlueValues [1 2]>>");
    // The shared-dictionary idiom is skipped up to currentfile, where the current
    // dictionary is handed over as "end" does.
    SRun const shared = RunProgram("<</x 1>> begin 1 /shareddict where { pop } if 2 currentfile 3");
    EXPECT_EQ(shared.operands, "1 <</x 1>> 3");
    // systemdict reads up to the next definition and defines the two operands below it.
    CTestParser system("<<>> begin /k (v) systemdict /internaldict known not { junk } if def currentdict end");
    EXPECT_TRUE(system.Parse());
    EXPECT_EQ(system.m_operandsAtClear, "<</k (v)>>");
}

// ---------------------------------------------------------------------------------------
// The font dictionaries of the URW fonts against fontTools' t1Lib.

namespace {

std::string const kUrwFolder = "/usr/share/fonts/type1/urw-base35";

// The clear-text part of a Type 1 font: the first segment of a segmented file, else the
// text up to and including "eexec".
std::string ClearText(std::string const& file)
{
    if (file.size() > 6 && static_cast<unsigned char>(file[0]) == 0x80 && file[1] == 1) {
        auto const* p = reinterpret_cast<unsigned char const*>(file.data());
        uint32_t const n = p[2] | p[3] << 8 | p[4] << 16 | static_cast<uint32_t>(p[5]) << 24;
        return file.substr(6, n);
    }
    std::size_t const end = file.find("eexec");
    return end == std::string::npos ? file : file.substr(0, end + 5);
}

std::string Number(double d)
{
    char sz[40];
    std::snprintf(sz, sizeof sz, "%.17g", d);
    return sz;
}

std::string Numbers(CObjectPtr const& p)
{
    std::string out;
    for (int i = 0; i < p->GetSize(); ++i)
        out += (i ? " " : "") + Number(p->GetAt(i)->GetRealValue());
    return out;
}

// What the peer prints, from our parse.
std::string Describe(std::string const& path)
{
    CTestParser parser(ClearText(vorlex_test::ReadFile(path)));
    EXPECT_TRUE(parser.Parse()) << path;
    CObjectPtr const& font = parser.GetFontDictionary();
    std::string out = "font " + path + "\n";
    out += "FontName " + std::string(font->GetEntry("FontName")->GetName() ? font->GetEntry("FontName")->GetName() : "") + "\n";
    out += "FontMatrix " + Numbers(font->GetEntry("FontMatrix")) + "\n";
    out += "FontBBox " + Numbers(font->GetEntry("FontBBox")) + "\n";
    CObjectPtr encoding = font->GetEntry("Encoding");
    for (int code = 0; code < 256; ++code) {
        char const* szName = nullptr;
        if (encoding->NameIs("StandardEncoding"))
            szName = PDF::g_szGlyph[PDF::g_iStandardEncoding[code]];
        else
            szName = encoding->GetAt(code)->GetName();
        if (szName && *szName && std::string(szName) != ".notdef")
            out += std::to_string(code) + " " + szName + "\n";
    }
    return out;
}

} // namespace

TEST(PsParser, UrwFontDictionariesEqualFontTools)
{
    std::vector<std::string> const fonts = vorlex_test::FontSample(kUrwFolder, ".t1");
    if (fonts.empty())
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    std::string command = vorlex_test::Python() + " " +
                          vorlex_test::ShellQuote(vorlex_test::SourceDir() + "/psparser_t1peer.py");
    for (auto const& f : fonts)
        command += " " + vorlex_test::ShellQuote(f);
    int status = 0;
    std::string const theirs = vorlex_test::RunCommand(command + " 2>/dev/null", &status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "fontTools is not installed for /usr/bin/python3 (python3-fonttools)";
    ASSERT_EQ(status, 0);
    // The peer prints numbers as Python floats; ours print the same values.
    std::string ours;
    for (auto const& f : fonts)
        ours += Describe(f);
    std::istringstream a(theirs), b(ours);
    std::string lineA, lineB;
    int nLines = 0;
    while (std::getline(a, lineA)) {
        ASSERT_TRUE(std::getline(b, lineB)) << lineA;
        if (lineA.rfind("FontMatrix ", 0) == 0 || lineA.rfind("FontBBox ", 0) == 0) {
            std::istringstream x(lineA.substr(lineA.find(' '))), y(lineB.substr(lineB.find(' ')));
            double u = 0, v = 0;
            while (x >> u) {
                ASSERT_TRUE(y >> v) << lineB;
                EXPECT_DOUBLE_EQ(u, v) << lineA << " / " << lineB;
            }
        } else {
            EXPECT_EQ(lineA, lineB);
        }
        ++nLines;
    }
    EXPECT_FALSE(std::getline(b, lineB)) << lineB;
    EXPECT_GT(nLines, static_cast<int>(fonts.size()) * 100);
}
