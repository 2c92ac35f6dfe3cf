// Hand-made form files for the default-appearance, terminal and text field tests: two
// pages (objects 3 and 4) with the annotations given, an "AcroForm" (object 5) with the
// entries given, and the caller's objects from 6 on; opened for an incremental update.
#pragma once

#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/forms/pdfforms.h>
#include <rudadu/syntax/pdffile.h>

#include "document/pdfdoc_testutil.h"

#include <vorlex_test_records.h>
#include <vorlex_test_tools.h>

#include <memory>
#include <string>
#include <vector>

namespace formtexttest {

struct SForm {
    std::string acroForm = "/Fields [6 0 R]";
    std::string annots1;
    std::string annots2;
    std::vector<std::string> objects;
    std::string version = "1.4";
};

inline std::string FormPdf(SForm const& form)
{
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + form.annots1 + "] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [" + form.annots2 + "] >>",
        "<< " + form.acroForm + " >>",
    };
    objects.insert(objects.end(), form.objects.begin(), form.objects.end());
    return pdfdoctest::MakePdf(objects, form.version);
}

// A widget dictionary's text with the extra entries, on the page object given (0: no P).
inline std::string Widget(std::string const& extra, int nPage = 3)
{
    return "<< /Type /Annot /Subtype /Widget /Rect [72 700 272 724] /F 4 " +
           (nPage ? "/P " + std::to_string(nPage) + " 0 R " : std::string()) + extra + " >>";
}

// A document opened over a scratch copy of a file, for an incremental update.
class CFormDocument {
public:
    explicit CFormDocument(std::string const& bytes, std::string const& name = "form")
    {
        PDF::InstallAnnotationClasses();
        m_path = vorlex_test::ScratchPath(name + "-" + std::to_string(++s_nFiles) + ".pdf");
        vorlex_test::WriteFile(m_path, bytes);
        Open();
    }
    // Over a copy of an existing file.
    static std::unique_ptr<CFormDocument> Copy(std::string const& path, std::string const& name)
    {
        return std::make_unique<CFormDocument>(vorlex_test::ReadFile(path), name);
    }
    PDF::CDocument* operator->() { return &m_document; }
    PDF::CDocument& operator*() { return m_document; }
    bool IsOpen() const { return m_bOpen; }
    std::string const& Path() const { return m_path; }
    PDF::CFormFieldRoot* Root(bool bCreate = false) { return m_document.GetFormFields(bCreate); }
    PDF::CObjectPtr Object(int nNumber) { return m_document.GetFile()->GetObject(nNumber, 0); }
    // The field of a fully qualified name (UTF-8, ASCII only), or null.
    PDF::CFormField* Field(std::string const& name)
    {
        PDF::CFormFieldRoot* const pRoot = Root();
        return pRoot ? pRoot->Lookup(vorlex_test::U8(name).c_str()) : nullptr;
    }
    template <class T>
    T* As(std::string const& name)
    {
        return dynamic_cast<T*>(Field(name));
    }
    // Writes the revision (ending the document stores the form); the document is closed.
    bool Save()
    {
        m_document.SetModified();
        return m_document.Close();
    }

private:
    void Open()
    {
        m_pStream = pdfdoctest::ReadWriteStream(m_path);
        m_bOpen = m_document.Open(m_pStream.get(), PDF::CTextString(), true);
    }
    static inline int s_nFiles = 0;
    std::string m_path;
    PDF::CByteStreamPtr m_pStream;
    vorlex_test::CRecordingHandler m_handler;
    PDF::CDocument m_document{&m_handler};
    bool m_bOpen = false;
};

// The bytes of a string entry, "" when it is none.
inline std::string StringEntry(PDF::CObjectPtr const& pDict, char const* szKey)
{
    PDF::CObjectPtr const p = pDict->GetEntry(szKey);
    return p->IsString() ? std::string(p->GetStringValue().ToStringView()) : std::string();
}

} // namespace formtexttest
