// The form field tree: load, names, lookup, commit and store.
#include <rudadu/forms/pdfforms.h>

#include <gtest/gtest.h>

namespace {

TEST(FormFieldAnalyzer, EmptyDictionaryIsNoKnownField)
{
    PDF::CFormFieldAnalyzer analyzer{PDF::CObjectPtr()};
    EXPECT_FALSE(analyzer.FlagIsSet(PDF::CFormField::eFlagReadOnly));
}

} // namespace
