// Helpers of the filter and stream-object tests: byte streams over vectors, a dictionary
// that records what is reported to it, a small reader of PDF object syntax for the
// dictionaries of the fixtures, and running the fixture script and the peers.
#pragma once

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>

#include <vorlex_test_streams.h>
#include <vorlex_test_tools.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace streamtest {

using TBytes = std::vector<unsigned char>;
using PDF::CByteStreamPtr;
using PDF::CObjectPtr;
using PDF::TByteStream;

inline TBytes Bytes(std::string const& s)
{
    return TBytes(s.begin(), s.end());
}

inline std::string Text(TBytes const& b)
{
    return std::string(b.begin(), b.end());
}

using vorlex_test::RandomBytes;

// Text-like data that compresses well.
inline TBytes SampleText(std::size_t n)
{
    std::string const line = "BT /F1 12 Tf 72 712 Td (The quick brown fox jumps over the lazy dog.) Tj ET\n";
    std::string s;
    while (s.size() < n)
        s += line;
    s.resize(n);
    return Bytes(s);
}

// A memory stream holding a copy of the bytes.
inline CByteStreamPtr MemoryStream(TBytes const& data)
{
    if (data.empty())
        return CByteStreamPtr(new RUV::CMemoryStream());
    return CByteStreamPtr(new RUV::CMemoryStream(data.data(), static_cast<unsigned long>(data.size())));
}

// Everything a stream yields from its position on, read nChunk bytes at a time; nothing
// from a null stream.
inline TBytes ReadAll(TByteStream* pStream, std::size_t nChunk = 4096)
{
    return RUV::IsObjectAddress(pStream) ? vorlex_test::ReadAllBytes(pStream, nChunk) : TBytes();
}

// The bytes of a memory stream, whatever its position.
inline TBytes Contents(TByteStream* pStream)
{
    if (!RUV::IsObjectAddress(pStream))
        return {};
    pStream->Reset();
    return ReadAll(pStream);
}

// A dictionary that keeps the codes and messages reported to it.
class CRecordingDictionary : public PDF::CDictionaryObject {
public:
    std::vector<TPDFErrorCode> m_codes;
    std::vector<std::string> m_messages;

protected:
    void OnReportError(RUV::CContextError* pError) override
    {
        m_codes.push_back(pError->GetCode());
        unsigned short buffer[512];
        unsigned long const n = pError->FormatMessage(buffer, 512);
        std::string text;
        for (unsigned long i = 0; i + 1 < n; ++i)
            text += buffer[i] < 128 ? static_cast<char>(buffer[i]) : '?';
        m_messages.push_back(text);
        delete pError;
    }
};

// ---------------------------------------------------------------------------
// A reader of the direct-object syntax of the fixtures: names, numbers, booleans, null,
// hexadecimal strings, literal strings without escapes, arrays and dictionaries.

class CObjectReader {
public:
    explicit CObjectReader(std::string text) : m_text(std::move(text)) {}

    CObjectPtr Read()
    {
        SkipSpace();
        if (m_nPos >= m_text.size())
            return CObjectPtr();
        char const c = m_text[m_nPos];
        if (c == '/') {
            ++m_nPos;
            std::size_t const start = m_nPos;
            while (m_nPos < m_text.size() && IsRegular(m_text[m_nPos]))
                ++m_nPos;
            return CObjectPtr(new PDF::CNameObject(m_text.substr(start, m_nPos - start).c_str()));
        }
        if (c == '[') {
            ++m_nPos;
            CObjectPtr pArray(new PDF::CArrayObject());
            for (;;) {
                SkipSpace();
                if (m_nPos >= m_text.size() || m_text[m_nPos] == ']')
                    break;
                pArray->Add(Read());
            }
            ++m_nPos;
            return pArray;
        }
        if (c == '<' && m_nPos + 1 < m_text.size() && m_text[m_nPos + 1] == '<') {
            m_nPos += 2;
            CObjectPtr pDictionary(new PDF::CDictionaryObject());
            for (;;) {
                SkipSpace();
                if (m_nPos + 1 >= m_text.size() || (m_text[m_nPos] == '>' && m_text[m_nPos + 1] == '>'))
                    break;
                CObjectPtr const pKey = Read();
                CObjectPtr const pValue = Read();
                if (pKey->IsName())
                    pDictionary->AddEntry(pKey->GetName(), pValue);
            }
            m_nPos += 2;
            return pDictionary;
        }
        if (c == '<') {
            std::size_t const end = m_text.find('>', m_nPos);
            std::string hex;
            for (std::size_t i = m_nPos + 1; i < end; ++i)
                if (std::isxdigit(static_cast<unsigned char>(m_text[i])))
                    hex += m_text[i];
            if (hex.size() % 2)
                hex += '0';
            TBytes bytes;
            for (std::size_t i = 0; i < hex.size(); i += 2)
                bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
            m_nPos = end + 1;
            return CObjectPtr(new PDF::CStringObject(bytes.data(), static_cast<int>(bytes.size())));
        }
        if (c == '(') {
            std::size_t const end = m_text.find(')', m_nPos);
            std::string const s = m_text.substr(m_nPos + 1, end - m_nPos - 1);
            m_nPos = end + 1;
            return CObjectPtr(new PDF::CStringObject(reinterpret_cast<unsigned char const*>(s.data()),
                                                     static_cast<int>(s.size())));
        }
        std::size_t const start = m_nPos;
        while (m_nPos < m_text.size() && IsRegular(m_text[m_nPos]))
            ++m_nPos;
        std::string const word = m_text.substr(start, m_nPos - start);
        if (word == "null" || word.empty())
            return CObjectPtr();
        if (word == "true" || word == "false")
            return CObjectPtr(new PDF::CBooleanObject(word == "true"));
        if (word.find('.') != std::string::npos)
            return CObjectPtr(new PDF::CRealObject(std::strtod(word.c_str(), nullptr)));
        return CObjectPtr(new PDF::CIntegerObject(std::strtoll(word.c_str(), nullptr, 10)));
    }

private:
    static bool IsRegular(char c) { return !std::isspace(static_cast<unsigned char>(c)) && !std::strchr("/[]<>()", c); }
    void SkipSpace()
    {
        while (m_nPos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_nPos])))
            ++m_nPos;
    }

    std::string m_text;
    std::size_t m_nPos = 0;
};

inline CObjectPtr ParseObject(std::string const& text)
{
    return CObjectReader(text).Read();
}

// ---------------------------------------------------------------------------
// Files and programs

inline std::string TempPath(std::string const& name)
{
    return vorlex_test::ScratchPath(name);
}

inline void WriteFile(std::string const& path, TBytes const& data)
{
    vorlex_test::WriteFile(path, Text(data));
}

inline TBytes ReadFile(std::string const& path)
{
    return Bytes(vorlex_test::ReadFile(path));
}

// Runs a command; its standard output, and the exit status in *pStatus.
inline TBytes RunCommand(std::string const& command, int* pStatus = nullptr)
{
    return Bytes(vorlex_test::RunCommand(command, pStatus));
}

inline bool HaveProgram(char const* szName)
{
    return vorlex_test::HaveTool(szName);
}

// One stream of the fixture file written by pdfstream_fixtures.py.
struct SFixtureStream {
    int nObjNumber = 0;
    long long nOffset = 0;
    long long nLength = 0;
    bool bDecodable = false;
    std::string dictionary;
};

// One stream line of a fixture list: object number, offset, length, expected and the
// dictionary, separated by tabs.
inline SFixtureStream FixtureStreamOf(std::string const& line)
{
    SFixtureStream s;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        std::size_t const tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    s.nObjNumber = std::atoi(fields[0].c_str());
    s.nOffset = std::atoll(fields[1].c_str());
    s.nLength = std::atoll(fields[2].c_str());
    s.bDecodable = fields[3] == "ok";
    s.dictionary = line.substr(start);
    return s;
}

// Writes the fixture file into the folder and returns its streams.
inline std::vector<SFixtureStream> MakeFixtures(std::string const& folder)
{
    std::string const script = vorlex_test::SourceRoot() + "/rudadu/tests/syntax/filters/pdfstream_fixtures.py";
    int status = 0;
    RunCommand("python3 '" + script + "' '" + folder + "'", &status);
    std::vector<SFixtureStream> streams;
    if (status != 0)
        return streams;
    std::ifstream in(folder + "/manifest.tsv");
    std::string line;
    while (std::getline(in, line))
        streams.push_back(FixtureStreamOf(line));
    return streams;
}

} // namespace streamtest
