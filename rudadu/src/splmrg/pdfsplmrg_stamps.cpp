// The stamp merger: the maker's stamp and font registries of assembled documents. An
// input's registered stamps and fonts are identified with equal ones the output already
// registered, so they are stored once; what a finished page range brought along is
// registered in the output; at close, stamp names that stood for different appearances
// are dropped and both registries are written.
//
// Fonts are compared like stamps before they are identified: a font registered under a
// name that the output already gives to a different font would otherwise draw the
// input's pages with the output's font. Such a font keeps its own copy and is registered
// under the first free name "name.R<n>".
#include <rudadu/splmrg/pdfsplmrg.h>

#include <rudadu/syntax/pdffile.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace PDF {

namespace {

bool IsSet(CObjectPtr const& p)
{
    return RUV::IsObjectAddress(p.get());
}

bool IsDictionary(CObjectPtr const& p)
{
    return IsSet(p) && p->IsDictionary();
}

int ObjNumber(CObjectPtr const& p)
{
    return IsSet(p) && p->IsReference() ? p->GetObjNumber() : 0;
}

using TEntries = std::vector<std::pair<std::string, CObjectPtr>>;

// The entries of a dictionary in its order (none for anything else).
TEntries Entries(CObjectPtr const& pDictionary)
{
    TEntries entries;
    if (!IsDictionary(pDictionary))
        return entries;
    CObject* const p = pDictionary.operator->();
    int const nEnd = p->GetEnd();
    for (int i = p->GetBegin(); i != nEnd;) {
        int const nNext = p->GetNext(i);
        if (char const* const szKey = p->GetKey(i))
            entries.emplace_back(szKey, p->GetValue(i));
        if (nNext <= i)
            break;
        i = nNext;
    }
    return entries;
}

// Later copies of the input object yield the output object; direct values have no
// identity to record.
void Associate(CFile* pOutputFile, CFile* pInputFile, CObjectPtr const& pInput, CObjectPtr const& pOutput)
{
    int const nInput = ObjNumber(pInput);
    int const nOutput = ObjNumber(pOutput);
    if (nInput > 0 && nOutput > 0)
        pOutputFile->SetAssociation(pInputFile, nInput, nOutput);
}

// The output copy of an input object, or empty.
CObjectPtr OutputCopy(CFile* pOutputFile, CFile* pInputFile, CObjectPtr const& pInput)
{
    int const nInput = ObjNumber(pInput);
    if (nInput < 1 || pOutputFile->GetInputFileNo(pInputFile) < 0)
        return CObjectPtr();
    return pOutputFile->GetOutputObject(pInputFile, nInput);
}

bool SameObject(CObjectPtr const& pA, CObjectPtr const& pB)
{
    int const nA = ObjNumber(pA);
    return nA > 0 && nA == ObjNumber(pB);
}

// The font registry's name for the n-th different font registered under szName.
std::string FontName(std::string const& name, int n)
{
    char szSuffix[16];
    std::snprintf(szSuffix, sizeof szSuffix, ".R%d", n);
    return name + szSuffix;
}

// The output registers the same-named fonts in order: name, name.R1, name.R2, ... up to
// the first free one. f is called for each registered font until it returns true; the
// result is the first free name, or empty when the names ran out or f answered true.
template <class F> std::string ForEachSameNamedFont(CObjectPtr const& pFonts, std::string const& name, F&& f)
{
    for (int n = 0; n <= CSplMrgStampMerger::c_nMaxFontSuffix; ++n) {
        std::string const candidate = n == 0 ? name : FontName(name, n);
        CObjectPtr const pFont = pFonts->GetEntry(candidate.c_str());
        if (!IsSet(pFont) || pFont->GetType() == CObject::eNull)
            return candidate;
        if (f(pFont))
            return std::string();
    }
    return std::string();
}

} // namespace

constinit CSplMrgStampMerger CSplMrgStampMerger::g_instance;

CSplMrgStampMerger::~CSplMrgStampMerger() = default;

void CSplMrgStampMerger::AssociateDocuments(CSplMrgInputDocument* pInput, CSplMrgOutputDocument* pOutput)
{
    if (!pInput || !pOutput)
        return;
    CFile* const pInputFile = pInput->GetFile();
    CFile* const pOutputFile = pOutput->GetFile();
    if (!pInputFile || !pOutputFile || pOutputFile->GetInputFileNo(pInputFile) < 0)
        return;
    CObjectPtr pPrivate, pInputStamps, pInputFonts;
    GetPrivate(pInput, pPrivate, pInputStamps, pInputFonts);
    if (!IsSet(pInputStamps) || !IsSet(pInputFonts))
        return;
    CObjectPtr pOutputStamps, pOutputFonts;
    GetPrivate(pOutput, pPrivate, pOutputStamps, pOutputFonts);
    if (!IsSet(pOutputStamps) || !IsSet(pOutputFonts))
        return;

    CObjectComparer comparer;
    for (auto const& [name, pStamp] : Entries(pInputStamps)) {
        if (!IsDictionary(pStamp))
            continue;
        CObjectPtr const pOutputStamp = pOutputStamps->GetEntry(name.c_str());
        if (!IsDictionary(pOutputStamp))
            continue;
        CObjectPtr const pOutputX = pOutputStamp->GetEntry("X");
        CObjectPtr const pInputX = pStamp->GetEntry("X");
        if (!IsSet(pOutputX) || !IsSet(pInputX) || !comparer.AreEqual(pInputX, pOutputX))
            continue;
        Associate(pOutputFile, pInputFile, pInputX, pOutputX);
        Associate(pOutputFile, pInputFile, pStamp->GetEntry("M"), pOutputStamp->GetEntry("M"));
    }
    for (auto const& entry : Entries(pInputFonts)) {
        CObjectPtr const& pFont = entry.second;
        if (!IsSet(pFont) || pFont->GetType() == CObject::eNull)
            continue;
        ForEachSameNamedFont(pOutputFonts, entry.first, [&](CObjectPtr const& pOutputFont) {
            if (!comparer.AreEqual(pFont, pOutputFont))
                return false;
            Associate(pOutputFile, pInputFile, pFont, pOutputFont);
            return true;
        });
    }
}

bool CSplMrgStampMerger::OnTeardownCopyPages(CSplMrgCopier* pCopier, int, int)
{
    if (!pCopier)
        return true;
    CSplMrgInputDocument* const pInput = pCopier->GetSplMrgInput();
    CSplMrgOutputDocument* const pOutput = pCopier->GetSplMrgOutput();
    CFile* const pInputFile = pInput ? pInput->GetFile() : nullptr;
    CFile* const pOutputFile = pOutput ? pOutput->GetFile() : nullptr;
    if (!pInputFile || !pOutputFile)
        return true;
    CObjectPtr pPrivate, pInputStamps, pInputFonts;
    GetPrivate(pInput, pPrivate, pInputStamps, pInputFonts);
    if (!IsSet(pInputStamps) || !IsSet(pInputFonts))
        return true;
    CObjectPtr pOutputStamps, pOutputFonts;
    GetPrivate(pOutput, pPrivate, pOutputStamps, pOutputFonts);
    auto const ensureRegistries = [&] {
        if (!IsSet(pOutputStamps) || !IsSet(pOutputFonts))
            CreatePrivate(pOutputFile, pPrivate, pOutputStamps, pOutputFonts);
        return IsSet(pOutputStamps) && IsSet(pOutputFonts);
    };

    for (auto const& [name, pStamp] : Entries(pInputStamps)) {
        if (!IsDictionary(pStamp))
            continue;
        CObjectPtr const pOutputX = OutputCopy(pOutputFile, pInputFile, pStamp->GetEntry("X"));
        if (!IsSet(pOutputX))
            continue; // the range did not use the stamp
        if (!ensureRegistries())
            return true;
        CObjectPtr const pOutputStamp = pOutputStamps->GetEntry(name.c_str());
        if (!IsDictionary(pOutputStamp)) {
            CObjectPtr const pEntry(new CDictionaryObject());
            pEntry->AddEntry("X", pOutputX);
            CObjectPtr const pM = pStamp->GetEntry("M");
            if (IsSet(pM) && pM->GetType() != CObject::eNull) {
                CObjectPtr const pCopy = pCopier->Traverse(pM, nullptr, true);
                if (IsSet(pCopy))
                    pEntry->AddEntry("M", pCopy);
            }
            pOutputStamps->AddEntry(name.c_str(), pEntry);
        } else if (!SameObject(pOutputStamp->GetEntry("X"), pOutputX)) {
            // The name stands for another appearance here: it names neither, and goes at
            // close.
            pOutputStamp->DeleteEntry("X");
        }
    }

    for (auto const& [name, pFont] : Entries(pInputFonts)) {
        CObjectPtr const pOutputFont = OutputCopy(pOutputFile, pInputFile, pFont);
        if (!IsSet(pOutputFont))
            continue;
        if (!ensureRegistries())
            return true;
        std::string const free =
            ForEachSameNamedFont(pOutputFonts, name, [&](CObjectPtr const& p) { return SameObject(p, pOutputFont); });
        if (!free.empty())
            pOutputFonts->AddEntry(free.c_str(), pOutputFont);
    }
    return true;
}

void CSplMrgStampMerger::CloseOutputDocument(CSplMrgOutputDocument* pOutput)
{
    if (!pOutput)
        return;
    CObjectPtr pPrivate, pStamps, pFonts;
    GetPrivate(pOutput, pPrivate, pStamps, pFonts);
    if (!IsSet(pStamps) || !IsSet(pFonts))
        return;
    std::vector<std::string> dropped;
    for (auto const& [name, pStamp] : Entries(pStamps))
        if (!IsDictionary(pStamp) || !IsSet(pStamp->GetEntry("X")) || pStamp->GetEntry("X")->GetType() == CObject::eNull)
            dropped.push_back(name);
    for (std::string const& name : dropped)
        pStamps->DeleteEntry(name.c_str());
    for (CObjectPtr const& pRegistry : {pStamps, pFonts}) {
        if (!pRegistry->IsReference())
            continue;
        // Entries changed inside direct stamp dictionaries do not mark the registry.
        if (pRegistry->IsLocked()) {
            pRegistry->Unlock();
            pRegistry->SetDirty(true);
        }
        pRegistry->Store(true);
    }
}

} // namespace PDF
