// The JSON reader on arbitrary text, and the writer on whatever it reads: a read value
// is written, read back and written again, and both writings must agree.
//
// The first byte chooses how the rest becomes UTF-16: even, one unit per byte; odd,
// little-endian pairs of bytes (so surrogates and every other unit occur).
#include <duzuru/core/ruverror.h>
#include <duzuru/system/ruvjson.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using RUV::JSON::CValue;

class CSink : public RUV::JSON::IUnitSink {
public:
    explicit CSink(bool bEightBit) : m_bEightBit(bEightBit) {}
    void PutUnit(unsigned short unit) override
    {
        m_units.push_back(unit);
        if (m_bEightBit && unit >= 0x80)
            std::abort();
    }
    bool EscapesNonAscii() const override { return m_bEightBit; }

    std::vector<unsigned short> m_units;
    bool m_bEightBit;
};

class CSource : public RUV::JSON::IUnitSource {
public:
    explicit CSource(std::vector<unsigned short> const& text) : m_text(text) {}
    int32_t ReadUnit() override { return m_nPos < m_text.size() && m_text[m_nPos] ? m_text[m_nPos++] : -1; }

    std::vector<unsigned short> const& m_text;
    std::size_t m_nPos = 0;
};

std::vector<unsigned short> WriteAll(CValue const& value)
{
    uint64_t const n = value.Write(nullptr, 0);
    if (n == 0)
        std::abort();
    std::vector<unsigned short> buffer(n + 1, 0xFFFF);
    if (value.Write(buffer.data(), n) != n || buffer[n - 1] != 0 || buffer[n] != 0xFFFF)
        std::abort();
    buffer.resize(n);
    // A buffer one unit short keeps the same count and gets no terminator.
    std::vector<unsigned short> shorter(n, 0xFFFF);
    if (value.Write(shorter.data(), n - 1) != n || shorter[n - 1] != 0xFFFF)
        std::abort();
    return buffer;
}

bool TryRead(std::vector<unsigned short> const& text, CValue& value)
{
    try {
        value = CValue::Read(text.data());
        return true;
    } catch (RUV::JSON::CError* pError) {
        if (pError->FormatMessage(nullptr, 0) < 2 || pError->GetLevel() != 2)
            std::abort();
        delete pError;
    } catch (RUV::CError*) {
        // The shared out-of-memory error is never deleted.
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    std::vector<unsigned short> text;
    if (data[0] & 1) {
        for (size_t i = 1; i + 1 < size; i += 2)
            text.push_back(static_cast<unsigned short>(data[i] | (data[i + 1] << 8)));
    } else {
        for (size_t i = 1; i < size; ++i)
            text.push_back(data[i]);
    }
    text.push_back(0);

    CValue value;
    bool const bRead = TryRead(text, value);

    // The unit-source form reads the same text alike.
    CSource source(text);
    bool bReadFromSource = false;
    try {
        CValue other = CValue::Read(source);
        bReadFromSource = true;
        if (bRead && WriteAll(other) != WriteAll(value))
            std::abort();
    } catch (RUV::JSON::CError* pError) {
        delete pError;
    } catch (RUV::CError*) {
    }
    if (bRead != bReadFromSource)
        std::abort();
    if (!bRead)
        return 0;

    std::vector<unsigned short> const first = WriteAll(value);
    CValue reread;
    if (!TryRead(first, reread))
        std::abort();
    if (WriteAll(reread) != first)
        std::abort();

    CSink eightBit(true);
    value.Write(eightBit);
    CSink encoded(false);
    value.Write(encoded);
    return 0;
}
