// A PostScript parser that keeps the first dictionary a program leaves on its stack, so a
// fuzz target can read a PDF dictionary out of arbitrary bytes; operators become names.
#pragma once

#include <rudadu/syntax/pdfobject.h>
#include <rudadu/fontfile/psparser.h>

class CDictionaryCapture : public PS::CParser {
public:
    using CParser::CParser;
    PDF::CObjectPtr m_pDictionary;

    void Clear() override
    {
        for (int i = 0; i < m_nOperands && !m_pDictionary; ++i) {
            if (m_operands[i]->IsDictionary())
                m_pDictionary = m_operands[i];
        }
        if (!m_pDictionary && m_pCurrentDictionary)
            m_pDictionary = m_pCurrentDictionary;
        CParser::Clear();
    }

protected:
    bool OnOperator(PS::CScanner::TToken, char const* szText) override
    {
        Push(new PDF::CNameObject(szText));
        return true;
    }
};
