// The form field tree of a generated form (formfields_bench_fixtures.py, made on first use
// in FORMFIELDS_BENCH_DIR or a new folder below /tmp: 10,000 and 50,000 fields, ten per
// page, text fields, check boxes, radio groups, list and combo boxes under one
// non-terminal field per page; the page tree balanced, nodes of ten kids, or flat, one
// node over every page as qpdf and pikepdf write it), against qpdf --json
// --json-key=acroform reading the same file in the same run. Ours is measured twice:
// loading the tree (GetFormFields), and loading it, giving every field a new value and
// writing the update (the document's end stores the root, every field and widget). Each
// run is a child process whose processor time and peak resident memory are the
// counters; ours also reports the fields seen. The flat tree is the one where finding a
// widget's page by counting the pages before it would cost the most.
#include <rudadu/annotation/pdfannotationtypes.h>
#include <rudadu/document/pdfdoc.h>
#include <rudadu/forms/pdfforms.h>

#include <duzuru/system/ruvfilestream.h>

#include <benchmark/benchmark.h>

#include "pdfbench_util.h"

#include <fstream>
#include <string>

namespace {

using namespace pdfbench;

int const c_anFields[] = {10000, 50000};
char const* const c_aszRuns[] = {"load", "load, set every value, store"};
char const* const c_aszTrees[] = {"balanced", "flat"};

std::string const& Folder()
{
    static std::string const s_dir = BenchFolder("FORMFIELDS_BENCH_DIR", "formfields-bench");
    return s_dir;
}

std::string Fixture(int nFields, int nTree)
{
    std::string const path =
        Folder() + "/form-" + std::to_string(nFields) + "-" + c_aszTrees[nTree] + ".pdf";
    if (!Exists(path))
        Run("/usr/bin/python3 '" + SourceRoot() + "/bench/rudadu/annotation/formfields_bench_fixtures.py' '" + path + "' " +
            std::to_string(nFields) + " " + c_aszTrees[nTree]);
    return path;
}

void CopyFile(std::string const& from, std::string const& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out << in.rdbuf();
}

unsigned short const s_szNew[] = {'n', 'e', 'w', ' ', 'v', 'a', 'l', 'u', 'e', 0};

// A new value for the terminal field: a new text, the box flipped, the other radio
// button, the next option.
void Change(PDF::CTerminalFormField* pField)
{
    switch (pField->GetFieldType()) {
    case PDF::CFormField::eTypeText:
    case PDF::CFormField::eTypeCombText:
        static_cast<PDF::CTextField*>(pField)->SetText(s_szNew);
        break;
    case PDF::CFormField::eTypeCheckBox: {
        auto* const pBox = static_cast<PDF::CCheckBoxField*>(pField);
        pBox->SetChecked(!pBox->IsChecked());
        break;
    }
    case PDF::CFormField::eTypeRadioButton: {
        auto* const pGroup = static_cast<PDF::CRadioButtonField*>(pField);
        auto const& buttons = pGroup->GetButtons();
        if (buttons.size() > 1)
            pGroup->SetChosenButton(buttons[pGroup->GetChosenButton() == buttons[0] ? 1 : 0]);
        break;
    }
    case PDF::CFormField::eTypeListBox: {
        auto* const pList = static_cast<PDF::CListBoxField*>(pField);
        pList->ClearChosenItems();
        if (pList->GetChoiceItems().size() > 1)
            pList->AppendChosenItem(pList->GetChoiceItems()[1]);
        break;
    }
    case PDF::CFormField::eTypeComboBox: {
        auto* const pCombo = static_cast<PDF::CComboBoxField*>(pField);
        if (pCombo->GetChoiceItems().size() > 2)
            pCombo->SetChosenItem(pCombo->GetChoiceItems()[2]);
        break;
    }
    default:
        break;
    }
}

long long Walk(PDF::CFormField* pField, bool bChange)
{
    if (pField->IsTerminal()) {
        if (bChange)
            Change(static_cast<PDF::CTerminalFormField*>(pField));
        return 1;
    }
    long long n = 0;
    auto const& children = static_cast<PDF::CSubForm*>(pField)->GetChildren();
    for (int i = 0; i < children.size(); ++i)
        n += Walk(children[i], bChange);
    return n;
}

// The terminal fields loaded (and changed and stored with bStore), or -1 when the file
// does not open, has no form or the update is not written.
long long Fields(std::string const& path, bool bStore)
{
    PDF::InstallAnnotationClasses();
    CQuietHandler handler;
    PDF::CDocument document(&handler);
    PDF::CByteStreamPtr const pInput(
        new RUV::CFileStream(path.c_str(), bStore ? RUV::CFileStream::eReadWrite : RUV::CFileStream::eRead));
    if (!document.Open(pInput.get(), PDF::CTextString(), bStore))
        return -1;
    PDF::CFormFieldRoot* const pRoot = document.GetFormFields();
    if (!pRoot)
        return -1;
    long long const nFields = Walk(pRoot, bStore);
    if (bStore) {
        document.SetModified();
        if (!document.Close())
            return -1;
    } else {
        document.Close();
    }
    return nFields;
}

void Ours(benchmark::State& state)
{
    int const nFields = c_anFields[state.range(0)];
    bool const bStore = state.range(1) != 0;
    int const nTree = static_cast<int>(state.range(2));
    std::string const input = Fixture(nFields, nTree);
    std::string const copy = Folder() + "/ours-stored.pdf";
    state.SetLabel(std::to_string(nFields) + " fields, " + c_aszTrees[nTree] + " page tree, " +
                   c_aszRuns[state.range(1)]);
    long long const nResult = TimedInChild(
        state, [&] { return Fields(bStore ? copy : input, bStore); }, false,
        [&] {
            state.PauseTiming();
            if (bStore)
                CopyFile(input, copy);
            state.ResumeTiming();
        });
    if (nResult >= 0)
        state.counters["fields"] = static_cast<double>(nResult);
}

void QpdfAcroForm(benchmark::State& state)
{
    int const nFields = c_anFields[state.range(0)];
    int const nTree = static_cast<int>(state.range(1));
    std::string const input = Fixture(nFields, nTree);
    state.SetLabel(std::to_string(nFields) + " fields, " + c_aszTrees[nTree] +
                   " page tree, qpdf --json --json-key=acroform");
    TimedInChild(state, [&] { return Exec({"qpdf", "--json", "--json-key=acroform", input}); }, true);
}

BENCHMARK(Ours)->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(QpdfAcroForm)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
