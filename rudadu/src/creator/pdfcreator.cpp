// The document creator's life: construction, the portfolio's initial document, and the
// finishing of fonts and collection that Flush and Close run before the base writes.
#include <rudadu/creator/pdfcreator.h>

#include <rudadu/document/pdfembeddedfile.h>
#include <rudadu/font/pdfcompoundfont.h>
#include <rudadu/font/pdffont.h>

#include <duzuru/core/ruvlog.h>

namespace PDF {

CCreator::CCreator(RUV::IErrorContext* pErrorContext) : CDocument(pErrorContext) {}

// The fonts and descriptors belong to the document; only the bookkeeping goes here.
CCreator::~CCreator() = default;

bool CCreator::Flush()
{
    bool const bFinalized = FinalizeDocument();
    bool const bFlushed = CDocument::Flush();
    return bFinalized && bFlushed;
}

bool CCreator::Close()
{
    // The spaces belong to the file being closed: a later file makes its own.
    m_pAptDeviceGray = nullptr;
    m_pAptDeviceRGB = nullptr;
    m_pAptDeviceCMYK = nullptr;
    bool const bFinalized = FinalizeDocument();
    m_iNextSchemaFieldOrder = 0;
    bool const bClosed = CDocument::Close();
    return bFinalized && bClosed;
}

bool CCreator::SetInitialDocument(RUV::CObjectPtr<CEmbeddedFile> const& pFile)
{
    CObjectPtr const& pCatalog = GetCatalog();
    if (!RUV::IsObjectAddress(pCatalog.get()) || !RUV::IsObjectAddress(pFile.get()))
        return false;
    CObjectPtr const pCollection = pCatalog->GetEntry("Collection");
    if (!RUV::IsObjectAddress(pCollection.get()) || !pCollection->IsDictionary())
        return false;
    if (RUV::IsObjectAddress(pCollection->GetEntry("D").get()))
        return false;
    if (pFile->GetIdentifier().IsEmpty()) {
        // The identifier is the name the file receives in the embedded files.
        if (!AddEmbeddedFile(pFile, 0))
            return false;
    }
    CString const& identifier = pFile->GetIdentifier();
    if (identifier.IsEmpty())
        return false;
    pCollection->AddEntry("D", CObjectPtr(new CStringObject(identifier)));
    return true;
}

bool CCreator::FinalizeDocument()
{
    bool bResult = true;
    CObjectPtr const& pCatalog = GetCatalog();
    if (RUV::IsObjectAddress(pCatalog.get())) {
        CObjectPtr const pCollection = pCatalog->GetEntry("Collection");
        if (RUV::IsObjectAddress(pCollection.get()) && pCollection->IsLocked()) {
            pCollection->Unlock();
            bResult = pCollection->Store(true);
        }
    }

    // An input document of split and merge finishes no fonts of its own.
    if (bResult && m_bFinishesFonts) {
        // A font that cannot be stored does not keep the others locked: text set in them
        // would refer to objects that are never written.
        std::vector<CFont*> unfinished;
        for (CFont* pFont : m_aFontsToFinalize) {
            if (!pFont)
                continue;
            bool const bFinished = pFont->IsCID() ? FinalizeCIDFont(pFont) : FinalizeSimpleFont(pFont);
            if (!bFinished) {
                unfinished.push_back(pFont);
                continue;
            }
            CObjectPtr const& pDictionary = *pFont;
            if (!RUV::IsObjectAddress(pDictionary.get())) {
                RUV_LOG_ERROR("A finished font has no dictionary.");
                bResult = false;
                continue;
            }
            if (pDictionary->IsLocked())
                pDictionary->Unlock();
            if (!pDictionary->Store(true)) {
                RUV_LOG_ERROR("The font {} could not be written.", pFont->_GetBaseFont());
                bResult = false;
            }
        }
        for (CFont* pFont : m_aFontsToFinalize) {
            CCompoundFont* const pCompound = pFont ? pFont->GetCompoundFont() : nullptr;
            if (pCompound && !pCompound->UnlockAndStore()) {
                RUV_LOG_ERROR("The sub-fonts of {} could not be written.", pFont->_GetBaseFont());
                bResult = false;
            }
        }
        // Last, so that a program shared with finished fonts is written by them with all
        // their glyphs.
        for (CFont* pFont : unfinished) {
            if (!StoreUnfinishedFont(pFont))
                bResult = false;
        }
    }

    // Emptied in every case: a later Flush or Close does not retry the same fonts.
    m_aFontsToFinalize.resize(0, true);
    m_mapFonts.Clear();
    m_mapFontDescriptors.Clear();
    m_finishedPrograms.clear();
    return bResult;
}

} // namespace PDF
