// Helpers shared by the unit tests for what lies outside the program under test:
// scratch files below PDFTMPDIR, whole files, external commands and the tools they need,
// UTF-16 texts as the library's unit type, and seeded random bytes. Standard library only.
#pragma once

#include "vorlex_test_env.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace vorlex_test {

// The scratch folder the test main gives every program (PDFTMPDIR), else /tmp.
inline std::string TempDir()
{
    char const* dir = std::getenv("PDFTMPDIR");
    return dir ? dir : "/tmp";
}

// A new empty folder below PDFTMPDIR whose name starts with the prefix; PDFTMPDIR itself
// when none can be made.
inline std::string NewScratchFolder(std::string const& prefix)
{
    std::string path = TempDir() + "/" + prefix + "-XXXXXX";
    return mkdtemp(path.data()) ? path : TempDir();
}

// A scratch file below PDFTMPDIR.
inline std::string ScratchPath(std::string const& name)
{
    return TempDir() + "/" + name;
}

// The bytes of a file; empty when it cannot be read.
inline std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The file's size in bytes, -1 when it cannot be read.
inline long long FileSize(std::string const& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

inline void WriteFile(std::string const& path, std::string const& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Runs a command and returns its standard output; the exit status goes to *pStatus
// (-1 when the command could not be started).
inline std::string RunCommand(std::string const& command, int* pStatus = nullptr)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        if (pStatus)
            *pStatus = -1;
        return out;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        out.append(buffer, n);
    int const status = pclose(pipe);
    if (pStatus)
        *pStatus = status;
    return out;
}

// A word for the shell: the text in single quotes, each quote in it written as '\''.
inline std::string ShellQuote(std::string const& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

// Whether the shell finds the tool (a name on PATH or a path).
inline bool HaveTool(std::string const& name)
{
    int status = 0;
    RunCommand("command -v " + name + " >/dev/null 2>&1", &status);
    return status == 0;
}

// The system's interpreter, whose modules (rdflib and the like) the peers rely on.
inline std::string Python()
{
    return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

// n bytes from a generator seeded with the seed: the same bytes on every run.
inline std::vector<unsigned char> RandomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(n);
    for (auto& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

using U16 = std::basic_string<unsigned short>;

// UTF-16 text of a u"" literal.
inline U16 U(char16_t const* sz)
{
    U16 text;
    for (; *sz; ++sz)
        text.push_back(static_cast<unsigned short>(*sz));
    return text;
}

// UTF-16 of an ASCII (or Latin-1) text.
inline U16 U8(std::string const& s)
{
    U16 text;
    for (unsigned char c : s)
        text.push_back(c);
    return text;
}

// ASCII view of a UTF-16 text (units above 0x7F become '?'); "(null)" for null.
inline std::string A(unsigned short const* sz)
{
    if (!sz)
        return "(null)";
    std::string text;
    for (; *sz; ++sz)
        text.push_back(*sz < 0x80 ? static_cast<char>(*sz) : '?');
    return text;
}

// UTF-8 of a UTF-16 text (surrogate pairs joined); empty for null.
inline std::string Utf8(unsigned short const* sz)
{
    std::string out;
    if (!sz)
        return out;
    for (; *sz; ++sz) {
        unsigned int c = *sz;
        if (c >= 0xD800 && c <= 0xDBFF && sz[1] >= 0xDC00 && sz[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (sz[1] - 0xDC00);
            ++sz;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

} // namespace vorlex_test
