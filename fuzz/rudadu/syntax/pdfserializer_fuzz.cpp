// The serializer's text forms on arbitrary input: strings and names decode back to their
// bytes, strings take the shorter form, reals never use an exponent and read back within
// twelve significant digits, the lenient number readers end, and object trees built from
// the input (deeply nested ones too) are written in both dictionary forms without failing.
//
// Layout of an input: the whole input is the bytes of the string, name and number tests;
// every 8 bytes are also a double; and the bytes drive a small builder of objects (each
// byte one step: a scalar, or opening or closing an array or dictionary).
#include <rudadu/syntax/pdfobject.h>
#include <rudadu/syntax/pdfserializer.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using PDF::CGenerator;
using PDF::CObjectPtr;

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes the literal or hexadecimal form that stoa writes.
std::string DecodeString(std::string const& text)
{
    std::string out;
    Check(text.size() >= 2);
    if (text.front() == '<') {
        Check(text.back() == '>' && text.size() % 2 == 0);
        for (size_t i = 1; i + 1 < text.size(); i += 2) {
            int hi = HexValue(text[i]);
            int lo = HexValue(text[i + 1]);
            Check(hi >= 0 && lo >= 0);
            out.push_back(static_cast<char>(hi * 16 + lo));
        }
        return out;
    }
    Check(text.front() == '(' && text.back() == ')');
    for (size_t i = 1; i + 1 < text.size(); ++i) {
        char c = text[i];
        Check(c != '(' && c != ')');
        if (c != '\\') {
            Check(c >= 32 && c <= 126);
            out.push_back(c);
            continue;
        }
        char e = text[++i];
        switch (e) {
        case 'b': out.push_back('\b'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'f': out.push_back('\f'); break;
        case 'r': out.push_back('\r'); break;
        case '(':
        case ')':
        case '\\': out.push_back(e); break;
        default: {
            Check(e >= '0' && e <= '3' && i + 2 < text.size() - 1);
            int v = (e - '0') * 64 + (text[i + 1] - '0') * 8 + (text[i + 2] - '0');
            i += 2;
            out.push_back(static_cast<char>(v));
            break;
        }
        }
    }
    return out;
}

class CCapture {
public:
    CCapture() : m_pMemory(new RUV::CMemoryStream())
    {
        m_pBuffered = new RUV::CBufferedOutputStream(m_pMemory.get());
        m_pGenerator = new CGenerator(m_pBuffered.get(), false);
    }
    ~CCapture() { delete m_pGenerator; }
    CGenerator& Gen() { return *m_pGenerator; }
    std::string Text()
    {
        m_pBuffered->Flush();
        std::string s(static_cast<size_t>(m_pMemory->GetLength()), '\0');
        m_pMemory->Seek(0);
        if (!s.empty())
            m_pMemory->Read(reinterpret_cast<unsigned char*>(s.data()), s.size());
        return s;
    }

private:
    RUV::CObjectPtr<RUV::CMemoryStream> m_pMemory;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pBuffered;
    CGenerator* m_pGenerator;
};

void CheckStrings(uint8_t const* data, size_t size)
{
    std::vector<char> buffer(2 * size + 3);
    int64_t n = CGenerator::stoa(data, static_cast<int64_t>(size), buffer.data(), static_cast<int64_t>(buffer.size()));
    Check(n >= 2 && static_cast<size_t>(n) <= 2 * size + 2);
    std::string text(buffer.data(), static_cast<size_t>(n));
    Check(DecodeString(text) == std::string(reinterpret_cast<char const*>(data), size));
    // The chosen form is never longer than the hexadecimal one, and a buffer one byte
    // short of it is refused.
    Check(text.front() == '(' ? static_cast<size_t>(n) < 2 * size + 2 : static_cast<size_t>(n) == 2 * size + 2);
    Check(CGenerator::stoa(data, static_cast<int64_t>(size), buffer.data(), n) == 0 && buffer[0] == 0);
}

void CheckName(uint8_t const* data, size_t size)
{
    std::string name(reinterpret_cast<char const*>(data), strnlen(reinterpret_cast<char const*>(data), size));
    CCapture capture;
    capture.Gen().WriteName(name.c_str());
    std::string text = capture.Text();
    Check(!text.empty() && text[0] == '/');
    std::string decoded;
    for (size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        Check(c > 32 && c < 127 && !std::strchr("()<>[]{}/%", c));
        if (c == '#') {
            Check(i + 2 < text.size());
            int hi = HexValue(text[i + 1]);
            int lo = HexValue(text[i + 2]);
            Check(hi >= 0 && lo >= 0);
            decoded.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
        } else {
            decoded.push_back(c);
        }
    }
    Check(decoded == name);
}

void CheckReals(uint8_t const* data, size_t size)
{
    for (size_t i = 0; i + 8 <= size; i += 8) {
        double d;
        std::memcpy(&d, data + i, 8);
        char text[128];
        char* p = CGenerator::ftoa(d, text, sizeof text);
        Check(p != nullptr && std::strspn(p, "-0123456789.") == std::strlen(p) && *p);
        double back = std::strtod(p, nullptr);
        double a = std::fabs(d);
        if (std::isfinite(d) && a >= 1e-10 && a < 1e12)
            Check(std::fabs(back - d) <= a * 1e-11);
    }
}

// Builds objects from the bytes: 0-3 scalars, 4 string, 5 name, 6 opens an array, 7 opens
// a dictionary, 8 closes the innermost container.
CObjectPtr Build(uint8_t const* data, size_t size)
{
    CObjectPtr root(new PDF::CArrayObject());
    std::vector<CObjectPtr> stack{root};
    int nKey = 0;
    for (size_t i = 0; i < size; ++i) {
        uint8_t b = data[i];
        CObjectPtr value;
        switch (b % 9) {
        case 0: value = new PDF::CIntegerObject(static_cast<long long>(b) * 1000003 - 7); break;
        case 1: value = new PDF::CRealObject((b - 128) / 7.0); break;
        case 2: value = new PDF::CBooleanObject(b & 16); break;
        case 3: break;
        case 4: value = new PDF::CStringObject(data + i, static_cast<int>(std::min<size_t>(size - i, 9))); break;
        case 5: value = new PDF::CNameObject("N#a m/e"); break;
        case 6: value = new PDF::CArrayObject(); break;
        case 7: value = new PDF::CDictionaryObject(); break;
        case 8:
            if (stack.size() > 1)
                stack.pop_back();
            continue;
        }
        CObjectPtr const& top = stack.back();
        if (top->IsDictionary()) {
            char key[16];
            std::snprintf(key, sizeof key, "K%d", nKey++ % 5);
            top->AddEntry(key, value);
        } else {
            top->Add(value);
        }
        if (b % 9 == 6 || b % 9 == 7)
            stack.push_back(value);
    }
    return root;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 100000)
        return 0;
    std::string text(reinterpret_cast<char const*>(data), size);
    (void)CGenerator::atol(text.c_str());
    (void)CGenerator::atof(text.c_str());
    CheckStrings(data, size);
    CheckName(data, size);
    CheckReals(data, size);
    CObjectPtr root = Build(data, size);
    {
        CCapture capture;
        capture.Gen().GenerateValue<true>(root);
        capture.Gen().GenerateValue<false>(root);
        Check(!capture.Text().empty());
    }
    return 0;
}
