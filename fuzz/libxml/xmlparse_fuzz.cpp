// Parses arbitrary bytes as XML and exercises the tree: every node is visited and read,
// errors are located, a subtree is moved, copied and removed, namespaces are normalised,
// and the result is serialised and parsed again.
#include <libxml/xmldocument.h>
#include <libxml/xmlnsnormalizer.h>
#include <libxml/xmlvisitor.h>

#include <duzuru/core/ruverror.h>
#include <duzuru/core/ruvstream.h>
#include <duzuru/core/ruvstring.h>

#include <cstddef>
#include <cstdint>

namespace {

// Reads everything a node offers and reports an error on every tenth element.
class CReader : public XML::CTraverser {
public:
    using XML::CTraverser::Visit;

    int Visit(XML::CElement& element) override
    {
        Read(element);
        (void)element._GetNamespace();
        (void)element._GetPrefix();
        (void)element._GetLocalName();
        (void)element._GetLang();
        (void)element._GetBaseUri();
        (void)element._ContainsNonWhitespaceText();
        (void)element._GetLastAttribute();
        if (++m_nElements % 10 == 0)
            RUV::IErrorContext::ReportError(&element, new RUV::CError(0x8A080000u));
        return XML::CTraverser::Visit(element);
    }
    int Visit(XML::CAttr& attr) override
    {
        Read(attr);
        (void)attr._GetNamespace();
        return XML::CTraverser::Visit(attr);
    }
    int Visit(XML::CText& text) override
    {
        Read(text);
        (void)text.IsElementContentWhitespace();
        return XML::CTraverser::Visit(text);
    }
    int Visit(XML::CNode& node) override
    {
        Read(node);
        return XML::CTraverser::Visit(node);
    }

private:
    void Read(XML::CNode& node)
    {
        (void)node._GetName();
        (void)node._GetValue();
        (void)node._GetTextContent();
        int n = 0;
        (void)node._GetIntContent(n);
        double values[4];
        (void)node._GetDoubleArrayContent(values, 4);
    }

    int m_nElements = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        RUV::CObjectPtr<RUV::CMemoryStream> pInput(new RUV::CMemoryStream(data, static_cast<unsigned long>(size)));
        RUV::CObjectPtr<XML::CDocument> pDoc(new XML::CDocument(pInput, nullptr, true, nullptr, nullptr));
        if (!pDoc->IsValid())
            return 0;
        CReader reader;
        reader.Traverse(*pDoc);

        XML::CElement* pRoot = pDoc->_GetDocumentElement();
        if (pRoot) {
            // Move the first child element to the end, copy the root into a new document
            // and take the last child element away.
            if (XML::CElement* pFirst = pRoot->_GetFirstChildElement())
                pRoot->AppendChild(pFirst);
            RUV::CObjectPtr<XML::CDocument> pOther(new XML::CDocument(pDoc->GetUriPool(), nullptr));
            RUV::CObjectPtr<XML::CNode> pCopy = pRoot->Duplicate(pOther);
            pOther->AppendChild(pCopy);
            if (XML::CElement* pLast = pRoot->_GetLastChildElement()) {
                RUV::CObjectPtr<XML::CNode> pRemoved = pRoot->RemoveChild(pLast);
                if (XML::CElement* pOtherRoot = pOther->_GetDocumentElement())
                    pOtherRoot->AppendChild(pRemoved);
            }
            // Replace the second child element by a copy of the first, set the value of
            // the root's first attribute, insert a fragment and drop the DTD.
            if (XML::CElement* pFirst = pRoot->_GetFirstChildElement()) {
                if (XML::CElement* pSecond = pFirst->_GetNextSiblingElement()) {
                    RUV::CObjectPtr<XML::CNode> pDuplicate = pFirst->Duplicate(pDoc);
                    RUV::CObjectPtr<XML::CNode> pOld = pRoot->ReplaceChild(pDuplicate, pSecond);
                    pRoot->InsertBefore(pOld, pFirst);
                }
            }
            if (XML::CAttr* pAttr = pRoot->_GetFirstAttribute())
                pAttr->SetValue(pRoot->_GetName());
            RUV::CObjectPtr<XML::CDocumentFragment> pFragment(pDoc->CreateDocumentFragment());
            pFragment->AppendChild(RUV::CObjectPtr<XML::CNode>(pDoc->CreateTextNode(pRoot->_GetTextContent())));
            pRoot->PrependChild(pFragment);
            if (XML::CNode* pFirstChild = pDoc->_GetFirstChild())
                if (pFirstChild != pRoot)
                    pDoc->RemoveChild(pFirstChild);
            reader.Traverse(*pDoc);
            pRoot->ReconciliateNamespaces();

            XML::CNamespaceNormalizer normalizer;
            normalizer.Traverse(*pOther);
            pDoc = nullptr;
            reader.Traverse(*pOther);

            RUV::CObjectPtr<RUV::CMemoryStream> pOutput(new RUV::CMemoryStream());
            pOther->Serialize(pOutput);
            pOutput->Reset();
            RUV::CObjectPtr<XML::CDocument> pAgain(new XML::CDocument(pOutput, nullptr, true, nullptr, nullptr));
            (void)pAgain->_GetDocumentElement();
        }
    } catch (RUV::CError*) {
        // Out of memory: the shared error is never deleted.
    }
    return 0;
}
