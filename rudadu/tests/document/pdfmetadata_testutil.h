// Helpers of the metadata tests: XMP packets and PDF files with Info and Metadata made
// from texts, the UTF-16 getters read into strings, and what exiftool, pdfinfo and
// exempi read from written files.
#pragma once

#include <rudadu/document/pdfdoc.h>
#include <rudadu/document/pdfmetadata.h>
#include <rudadu/document/pdfvaluetypes.h>

#include <libxmp/xmppacket.h>
#include <libxmp/xmptree.h>

#include "pdfdoc_testutil.h"
#include "vorlex_test_tools.h"

#include <map>
#include <string>
#include <vector>

namespace pdfmetatest {

using namespace pdfdoctest;
using vorlex_test::U16;

// A packet whose one rdf:Description holds the body, with the usual namespaces declared.
inline std::string Packet(std::string const& body)
{
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
           "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
           "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
           "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\" "
           "xmlns:stEvt=\"http://ns.adobe.com/xap/1.0/sType/ResourceEvent#\" "
           "xmlns:pdfuaid=\"http://www.aiim.org/pdfua/ns/id/\">" +
           body + "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

inline std::string PdfaId(int nPart, char cConformance)
{
    return "<pdfaid:part>" + std::to_string(nPart) + "</pdfaid:part><pdfaid:conformance>" +
           std::string(1, cConformance) + "</pdfaid:conformance>";
}

// A one-page file with the Info entries (empty: no Info) and the Metadata stream's bytes
// (empty: no Metadata).
inline std::string PdfWith(std::string const& info, std::string const& xmp, std::string const& version = "1.7")
{
    std::vector<std::string> extra;
    std::string catalog;
    std::string trailer;
    if (!xmp.empty()) {
        catalog = "/Metadata 4 0 R";
        extra.push_back("<< /Type /Metadata /Subtype /XML /Length " + std::to_string(xmp.size()) + " >>\nstream\n" +
                        xmp + "\nendstream");
    } else {
        extra.push_back("null");
    }
    if (!info.empty()) {
        extra.push_back("<< " + info + " >>");
        trailer = "/Info 5 0 R";
    }
    return OnePagePdf(catalog, extra, version, trailer);
}

// Writes the bytes to the path and opens them, for an update with bUpdate.
inline void OpenWritten(PDF::CDocument& document, std::string const& path, std::string const& bytes, bool bUpdate)
{
    vorlex_test::WriteFile(path, bytes);
    ASSERT_TRUE(document.Open(ReadWriteStream(path).get(), PDF::CTextString(), bUpdate)) << path;
}

// The top-level XMP property, or null (also without packet).
inline XMP::CNode* Property(PDF::CMetadata& metadata, XMP::TPredefinedSchema eSchema, char16_t const* szName)
{
    XMP::CPacket* pPacket = metadata.GetXmp(false);
    XMP::CMeta* pMeta = pPacket ? pPacket->GetMetadata() : nullptr;
    U16 const name = vorlex_test::U(szName);
    return pMeta ? pMeta->_GetProperty(pMeta->GetPredefinedSchema(eSchema), name.c_str()) : nullptr;
}

inline std::string Utf8Of(U16 const& text)
{
    return vorlex_test::Utf8(text.c_str());
}

// The getter's text as UTF-8; "<none>" when it gives no value.
template <class F>
std::string Text(F&& getter)
{
    int const n = getter(nullptr, 0);
    if (n == 0)
        return "<none>";
    U16 buffer(static_cast<size_t>(n), 0);
    if (getter(buffer.data(), n) != n)
        return "<bad count>";
    buffer.resize(static_cast<size_t>(n - 1));
    return Utf8Of(buffer);
}

inline std::string Title(PDF::CMetadata const& m)
{
    return Text([&](unsigned short* p, int n) { return m.GetTitle(p, n); });
}
inline std::string Author(PDF::CMetadata const& m)
{
    return Text([&](unsigned short* p, int n) { return m.GetAuthor(p, n); });
}
inline std::string Subject(PDF::CMetadata const& m)
{
    return Text([&](unsigned short* p, int n) { return m.GetSubject(p, n); });
}
inline std::string Creator(PDF::CMetadata const& m)
{
    return Text([&](unsigned short* p, int n) { return m.GetCreator(p, n); });
}
inline std::string Producer(PDF::CMetadata const& m)
{
    return Text([&](unsigned short* p, int n) { return m.GetProducer(p, n); });
}
inline std::string Keywords(PDF::CMetadata const& m)
{
    return Text([&](unsigned short* p, int n) { return m.GetKeywords(p, n); });
}
inline std::string InfoEntry(PDF::CMetadata const& m, char16_t const* szKey)
{
    U16 const key = vorlex_test::U(szKey);
    return Text([&](unsigned short* p, int n) { return m.GetInfoEntry(key.c_str(), p, n); });
}

// The date in XMP form, "<none>" when the getter finds none.
inline std::string DateText(bool bFound, PDF::CDate const& date)
{
    if (!bFound)
        return "<none>";
    char sz[64] = {};
    date.ToString(sz, sizeof sz, RUV::CDate::eDateXMP);
    return sz;
}

// "[Group] Tag" to value, from exiftool -a -G1 -s.
inline std::map<std::string, std::string> Exif(std::string const& path)
{
    std::map<std::string, std::string> tags;
    std::string const out = RunCommand("exiftool -a -G1 -s " + ShellQuote(path));
    size_t at = 0;
    while (at < out.size()) {
        size_t const end = out.find('\n', at);
        std::string const line = out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? out.size() : end + 1;
        size_t const close = line.find(']');
        size_t const colon = line.find(" : ");
        if (line.empty() || line[0] != '[' || close == std::string::npos || colon == std::string::npos)
            continue;
        std::string tag = line.substr(close + 1, colon - close - 1);
        tag.erase(0, tag.find_first_not_of(' '));
        tag.erase(tag.find_last_not_of(' ') + 1);
        tags[line.substr(0, close + 1) + " " + tag] = line.substr(colon + 3);
    }
    return tags;
}

inline std::string Tag(std::map<std::string, std::string> const& tags, std::string const& key)
{
    auto const it = tags.find(key);
    return it == tags.end() ? "<none>" : it->second;
}

inline U16 U16Of(std::string const& utf8)
{
    U16 text;
    for (size_t i = 0; i < utf8.size();) {
        unsigned char const c = static_cast<unsigned char>(utf8[i]);
        unsigned cp = c;
        int n = 0;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 3;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 2;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 1;
        }
        ++i;
        for (; n > 0 && i < utf8.size(); --n, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            text.push_back(static_cast<unsigned short>(0xD800 + (cp >> 10)));
            text.push_back(static_cast<unsigned short>(0xDC00 + (cp & 0x3FF)));
        } else {
            text.push_back(static_cast<unsigned short>(cp));
        }
    }
    return text;
}

inline PDF::CDate Date(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nOffset)
{
    return PDF::CDate(RUV::CDate(static_cast<int16_t>(nYear), static_cast<int16_t>(nMonth),
                                 static_cast<int16_t>(nDay), static_cast<int16_t>(nHour),
                                 static_cast<int16_t>(nMinute), static_cast<int16_t>(nSecond), -1,
                                 static_cast<int16_t>(nOffset)));
}

// The XMP of a written file as exempi dumps it.
inline std::string Exempi(std::string const& path)
{
    return RunCommand("exempi -x " + ShellQuote(path) + " 2>&1");
}

// Whether the packet that pdfinfo -meta prints is well-formed XML for xmllint.
inline bool XmlWellFormed(std::string const& path, std::string* pOutput)
{
    return Status("pdfinfo -meta " + ShellQuote(path) + " | xmllint --noout -", pOutput) == 0;
}

} // namespace pdfmetatest
