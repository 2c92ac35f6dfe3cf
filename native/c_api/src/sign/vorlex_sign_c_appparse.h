// The readers of signature appearance descriptions, XML and JSON: the appearance's size
// and its ordered text, image and PDF items with their boxes. A parser is built over one
// stream, parsed once and destroyed; on failure its message and code (16 unreadable or
// not well-formed, 10 a required part missing or of the wrong JSON type, 21 a malformed
// value) tell the last error.
#pragma once

#include <libsign/appearance/pdfsign_appearance.h>

#include <libxml/xmldocument.h>
#include <libxml/xmlnode.h>
#include <libxml/xmlvisitor.h>

#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/system/ruverrorhandlers.h>

#include <cstdint>
#include <string>

namespace APPPARSE {

using TText = PDFSIGN::TText;

enum TParseCode : int32_t {
    eCodeNone = 0,
    eCodeStructure = 10, // a required part is missing or has the wrong JSON type
    eCodeUnreadable = 16, // the input cannot be read or is not well-formed
    eCodeMalformed = 21, // a value is malformed
};

class CAppearanceParser {
public:
    CAppearanceParser();
    virtual ~CAppearanceParser();
    CAppearanceParser(CAppearanceParser const&) = delete;
    CAppearanceParser& operator=(CAppearanceParser const&) = delete;

    // Reads the whole description; true when the appearance is complete.
    virtual bool Parse() = 0;

    bool IsSuccess() const noexcept { return m_bSuccess; }
    TText const& GetMessage() const noexcept { return m_message; }
    int32_t GetCode() const noexcept { return m_nCode; }
    RUV::CObjectPtr<PDFSIGN::CAppearance> const& GetAppearance() const noexcept { return m_pAppearance; }

    // The value readers shared by both forms; each sets the message and code 21 on failure.
    bool OnParseRealUnits(unsigned short const* szValue, double& dValue);
    bool OnParse2RealUnits(unsigned short const* szValue, double& dFirst, double& dSecond);
    bool OnParseAppSize(unsigned short const* szValue);
    bool OnParseColor(unsigned short const* szValue, PDF::CColor& color);
    bool OnParseFontSize(unsigned short const* szValue, double& dSize);
    bool OnParseTextMode(unsigned short const* szValue, PDFSIGN::TTextMode& eMode);
    bool OnParseTextAlign(unsigned short const* szValue, PDFSIGN::TTextAlign& eAlign);
    bool OnParseWidth(unsigned short const* szValue, PDFSIGN::CAppearanceBlock& block);
    bool OnParseHeight(unsigned short const* szValue, PDFSIGN::CAppearanceBlock& block);
    bool OnParseMarginTop(unsigned short const* szValue, PDFSIGN::CAppearanceBlock& block);
    bool OnParseMarginLeft(unsigned short const* szValue, PDFSIGN::CAppearanceBlock& block);
    bool OnParseFontName(unsigned short const* szValue, TText& font);

    // Appends the fragments of a piece of a text block's text, cut at line feeds.
    static bool OnTextFragment(unsigned short const* szText, PDFSIGN::CAppearanceText* pText);
    // Fills the block's current span with a piece of text; a line feed starts a new span.
    static bool OnTextSpan(unsigned short const* szText, PDFSIGN::CAppearanceText* pText);

protected:
    void SetError(std::u16string const& message, int32_t nCode);
    void SetMalformed(char const* szWhat, unsigned short const* szValue);
    bool OnParseMargin(unsigned short const* szValue, std::optional<double>& margin);
    // The last block when it is a text block, else null.
    PDFSIGN::CAppearanceText* GetLastText() const;

    bool m_bSuccess = true;
    TText m_message;
    int32_t m_nCode = eCodeNone;
    RUV::CAPIErrorHandler m_errorHandler;
    RUV::CObjectPtr<PDFSIGN::CAppearance> m_pAppearance;
};

class CXmlAppearanceParser : public XML::CTraverser, public CAppearanceParser {
public:
    explicit CXmlAppearanceParser(RUV::IBasicStream<unsigned char>* pStream);
    ~CXmlAppearanceParser() override;

    using XML::CTraverser::Visit;
    int Visit(XML::CElement& element) override;
    int Visit(XML::CText& text) override;
    bool Parse() override;

private:
    bool OnElement(XML::CElement& element);
    bool OnImageXml(XML::CElement& element);
    bool OnPdfXml(XML::CElement& element);
    bool OnTextXml(XML::CElement& element);
    bool OnSpan(XML::CElement& element);
    void OnBlockXml(XML::CElement& element, PDFSIGN::CAppearanceBlock& block);
    void OnTextParametersXml(XML::CElement& element, PDFSIGN::TAppearanceTextParam& param);

    RUV::CObjectPtr<XML::CDocument> m_pDocument;
    int32_t m_nDepth = 1;
};

class CJsonAppearanceParser : public CAppearanceParser {
public:
    explicit CJsonAppearanceParser(RUV::IBasicStream<unsigned char>* pStream);
    ~CJsonAppearanceParser() override;

    bool Parse() override;

    // The value tree read from the text.
    struct SValue;

private:
    bool OnDocumentJson(SValue const& root);
    bool OnPdfJson(SValue const& item);
    bool OnImageJson(SValue const& item);
    bool OnTextJson(SValue const& item);
    bool OnSpanJson(SValue const& span, PDFSIGN::CAppearanceText& text);
    bool OnBlockJson(SValue const& item, PDFSIGN::CAppearanceBlock& block);
    bool OnTextParametersJson(SValue const& item, PDFSIGN::TAppearanceTextParam& param);
    bool OnParseTextAlignJson(SValue const& item, PDFSIGN::CAppearanceText& text);

    RUV::CObjectPtr<RUV::IBasicStream<unsigned char>> m_pStream;
    int m_nParseError = 0;
    std::size_t m_nErrorOffset = 0;
};

} // namespace APPPARSE
