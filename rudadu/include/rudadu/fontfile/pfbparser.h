// The PostScript parser specialised for Type 1 font programs: it carries out the
// program's own abbreviations for binary data and definitions (RD / -|, NP / |,
// ND / |-), accepts eexec (its input already delivers the encrypted section decrypted),
// supplies FontDirectory and StandardEncoding, and remembers the font dictionary handed
// to definefont. CPFB::Copy then fills the font model from that dictionary.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/fontfile/psparser.h>

namespace PFB {

class CParser : public PS::CParser {
public:
    explicit CParser(RUV::IBasicStream<unsigned char>* pStream);
    ~CParser() override;

    // Releases the font directory, then clears the base. The defined font stays.
    void Clear() override;

    // The dictionary last handed to definefont; null until then.
    PDF::CObjectPtr const& GetDefinedFont() const noexcept { return m_pDefinedFont; }

protected:
    bool OnOperator(PS::CScanner::TToken token, char const* szText) override;

private:
    // RD: the byte count's bytes after one separator byte, read raw from the input.
    void ReadBinary();

    PDF::CObjectPtr m_pDefinedFont;
    PDF::CObjectPtr m_pFontDirectory;
};

} // namespace PFB
