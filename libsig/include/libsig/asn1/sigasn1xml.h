// The XML dump of a value tree: indented, one element per node, for reading ASN.1 data.
#pragma once

#include <libsig/asn1/sigasn1.h>

#include <duzuru/core/ruvobject.h>

namespace RUV {
class CBufferedOutputStream;
} // namespace RUV

namespace SIG {

// Element names of the universal tag numbers 0 to 30, and of the four classes.
extern char const* const g_szType[31];
extern char const* const g_szClass[4];

// Writes each visited node as an element to the stream; start with Visit on the root.
// The text is not escaped and has no declaration.
class CToXMLConverter : public CDataValueVisitor {
public:
    explicit CToXMLConverter(RUV::IBasicStream<unsigned char>* pStream);
    ~CToXMLConverter() override;
    CToXMLConverter(CToXMLConverter const&) = delete;
    CToXMLConverter& operator=(CToXMLConverter const&) = delete;

    // A line feed and two spaces per level.
    void NewLine();
    // Writes out what is buffered.
    bool Flush();

    bool OnNullValue() override;
    bool OnBooleanValue(bool bValue) override;
    bool OnIntegerValue(int nTag, int nValue) override;
    bool OnStringValue(int nClass, int nTag, void const* pData, unsigned long nSize) override;
    bool OnBitStringValue(void const* pData, unsigned long nSize) override;
    bool OnOctetStringValue(void const* pData, unsigned long nSize) override;
    bool OnObjectIdentifier(int const* pArcs, int nCount) override;
    bool OnStructValue(int nClass, int nTag, TDataValueArray& children) override;
    bool OnSequence(TDataValueArray& children) override;
    bool OnSet(int nClass, int nTag, TDataValueArray& children) override;
    bool OnEncodedValue(void const* pData, unsigned long nSize) override;

private:
    void HexDump(void const* pData, unsigned long nSize);
    void HexLines(void const* pData, unsigned long nSize);
    void Children(TDataValueArray& children);
    bool Struct(char const* szName, int nNumber, TDataValueArray& children);

    int m_nDepth = 0;
    RUV::CObjectPtr<RUV::CBufferedOutputStream> m_pOutput;
};

} // namespace SIG
