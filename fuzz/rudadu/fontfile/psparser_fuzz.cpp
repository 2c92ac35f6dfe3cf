// The PostScript object parser on arbitrary bytes: it ends, leaves its stacks empty, and
// a hook that reads tokens itself or refuses operators changes none of that.
//
// The first byte chooses which operators the hook refuses and whether it reads ahead.
#include <rudadu/fontfile/psparser.h>

#include <rudadu/syntax/pdfobject.h>

#include <duzuru/core/ruvbufferedstream.h>
#include <duzuru/core/ruvstream.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

class CFuzzParser : public PS::CParser {
public:
    CFuzzParser(RUV::IBasicStream<unsigned char>* pStream, uint8_t options) : CParser(pStream), m_options(options) {}

protected:
    bool OnOperator(PS::CScanner::TToken token, char const* szText) override
    {
        Check(szText != nullptr);
        ++m_nCalls;
        if ((m_options & 1) && token == PS::CScanner::eOperator && m_nCalls % 97 == 0)
            return false;
        if ((m_options & 2) && token != PS::CScanner::eOperator && m_nCalls % 89 == 0)
            return false;
        if ((m_options & 4) && std::strcmp(szText, "RD") == 0) {
            // A derived parser reading the operand count of raw bytes after RD.
            int const n = Pop()->GetIntegerValue();
            unsigned char raw[64];
            if (n > 0)
                GetScanner().GetInput()->Read(raw, static_cast<uint64_t>(n < 64 ? n : 64));
        }
        if ((m_options & 8) && std::strcmp(szText, "begincidrange") == 0) {
            // A CMap reader taking its ranges token by token.
            for (int i = 0; i < 30 && GetScanner().GetToken(); ++i) {
                if (GetScanner().GetTokenKind() == PS::CScanner::eOperator)
                    break;
            }
        }
        if (m_options & 16)
            Push(new PDF::CNameObject(szText));
        return true;
    }

private:
    uint8_t m_options;
    int m_nCalls = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return 0;
    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> source = new RUV::CMemoryStream(data + 1, size - 1);
    CFuzzParser parser(source, data[0]);
    parser.Parse();
    Check(parser.GetOperandCount() == 0);
    Check(parser.GetDictionaryCount() == 0);
    Check(!parser.GetCurrentDictionary());
    // The font dictionaries stay readable after the parse.
    PDF::CObjectPtr const& pFont = parser.GetFontDictionary();
    if (pFont)
        pFont->GetEntry("Private");
    return 0;
}
