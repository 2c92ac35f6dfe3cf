// OPI dictionaries (version 1.3 only): the proxy's link to the high-resolution image a
// prepress system puts in its place. The caller attaches the dictionary to its XObject.
#include <rudadu/creator/pdfcreator.h>

namespace PDF {

CObjectPtr CCreator::CreateOPI(char const* szFileName, int nWidth, int nHeight, double dLlx, double dLly,
                               double dUlx, double dUly, double dUrx, double dUry, double dLrx, double dLry)
{
    CObjectPtr const pVersion(new CDictionaryObject());
    pVersion->AddEntry("Type", CObjectPtr(new CNameObject("OPI")));
    pVersion->AddEntry("Version", CObjectPtr(new CRealObject(1.3)));
    CTextString fileName;
    fileName = szFileName;
    pVersion->AddEntry("F", CObjectPtr(new CStringObject(fileName)));
    CObjectPtr const pSize(new CArrayObject());
    pSize->Add(CObjectPtr(new CIntegerObject(nWidth)));
    pSize->Add(CObjectPtr(new CIntegerObject(nHeight)));
    pVersion->AddEntry("Size", pSize);
    CObjectPtr const pPosition(new CArrayObject());
    for (double const d : {dLlx, dLly, dUlx, dUly, dUrx, dUry, dLrx, dLry})
        pPosition->Add(CObjectPtr(new CRealObject(d)));
    pVersion->AddEntry("Position", pPosition);
    // Readers of OPI 1.3 need the cropping rectangle; the whole image is the only one
    // known here.
    CObjectPtr const pCrop(new CArrayObject());
    for (int const n : {0, 0, nWidth, nHeight})
        pCrop->Add(CObjectPtr(new CIntegerObject(n)));
    pVersion->AddEntry("CropRect", pCrop);

    CObjectPtr const pOPI(new CDictionaryObject());
    pOPI->AddEntry("1.3", pVersion);
    return pOPI;
}

} // namespace PDF
