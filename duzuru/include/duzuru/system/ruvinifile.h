// Configuration files of named sections of key=value lines ("fonts.ini" and the like),
// read into memory and looked up by section and key without regard to case.
//
// Lines: "[name]" starts a section (text after the "]" is ignored), "key=value" adds an
// entry to the current section (blanks around key and value are dropped; the value may
// hold "=" and ";"), lines whose first non-blank character is ";" are comments. Nothing
// is unquoted or unescaped; lines that fit none of these are skipped. Built once, then
// only read: no locking.
#pragma once

#include <duzuru/core/ruvmap.h>
#include <duzuru/core/ruvobject.h>
#include <duzuru/core/ruvtextstream.h>

namespace RUV {

template <class T>
class IBasicStream;

class CIniFile : public CObject {
public:
    class CSection : public CObject {
    public:
        CSection() noexcept = default;
        CSection(CSection const&) = delete;
        CSection& operator=(CSection const&) = delete;
        ~CSection() override;

        // True for "TRUE", false for "FALSE" (any case), else the default; also the
        // default for a missing key or a null section.
        bool GetBoolValue(unsigned short const* szKey, bool bDefault) const;
        // The value read by ruv_wtol, or the default for a missing key or a null section.
        int GetIntValue(unsigned short const* szKey, int nDefault) const;
        // The value, or null for a missing key or a null section.
        unsigned short const* GetValue(unsigned short const* szKey) const;

        // Stores a copy of the value (null stores an empty text), freeing the one it
        // replaces; the key keeps the spelling of this call.
        void AddEntry(unsigned short const* szKey, unsigned short const* szValue);
        // The same with at most the first nCount units of the value.
        void AddEntry(unsigned short const* szKey, unsigned short const* szValue, unsigned long nCount);
        // Frees the value and removes the entry.
        void Delete(unsigned short const* szKey);

        // Entry name (compared without case) to the section's own copy of the value.
        CCIPtrMap<unsigned short*, unsigned short*> m_entries;

    protected:
        bool OnIsValid() const override;
    };

    CIniFile() noexcept = default;
    CIniFile(CIniFile const&) = delete;
    CIniFile& operator=(CIniFile const&) = delete;
    ~CIniFile() override;

    // A new object loaded from the stream.
    static CObjectPtr<CIniFile> Create(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding);

    // Reads the stream from its start (eEncodingDetect: the byte-order mark or a guess)
    // and adds its sections and entries. A section read again replaces the earlier one;
    // a key read again in a section replaces its value. Always true.
    bool Load(IBasicStream<unsigned char>* pStream, CTextStream::TEncoding encoding);
    // Writes every section as "[name]" (its folded name) and its entries as
    // "key=value", in the order of first addition, as UTF-8 with a byte-order mark at
    // the start of the stream and LF line ends. False when the stream is unusable.
    bool Store(IBasicStream<unsigned char>* pStream) const;

    // The section of that name (any case), or null; never creates one. Null on a null
    // object.
    CSection* GetSection(unsigned short const* szName);
    CSection const* GetSection(unsigned short const* szName) const;
    // Creates the section (a present one is kept) and returns it.
    CSection* AddSection(unsigned short const* szName);

    // Folded section name to section, in the order of first addition.
    CCIObjectMap<unsigned short*> const& GetSections() const noexcept { return m_sections; }

protected:
    bool OnIsValid() const override;

private:
    void ReadLine(unsigned short const* szLine, CSection*& pCurrent);

    CCIObjectMap<unsigned short*> m_sections;
};

} // namespace RUV
