// The connection form's shared helpers: field messages and notes, choice rows and marked text.
#include "model/views/connection/form_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::app {
namespace {

// Checks the small helpers that the form's sections share. Messages are one flat list of field and
// text pairs, so looking up, dropping and noting a message all work by comparing the field, and
// list order decides which one shows. Choice rows are matched by exact text, and marked text is
// split into styled spans. The list built here holds Host twice, with Port between, to tell the
// first message from the rest.
ConnFormMessages form_messages() {
    return {{ConnFormField::Host, "first host"},
            {ConnFormField::Port, "port"},
            {ConnFormField::Host, "second host"},
            {ConnFormField::SshUser, "user"},
            {ConnFormField::SshKeyPath, "key"}};
}

TEST(FieldMessages, TheFirstOfAFieldShowsAndEditingDropsAllOfIt) {
    ConnFormMessages m = form_messages();
    EXPECT_EQ(first_message(m, ConnFormField::Host), "first host");
    EXPECT_EQ(first_message(m, ConnFormField::Name), std::nullopt);

    // The return value says whether anything was removed, so a repeated call for the same field
    // gives false.
    EXPECT_TRUE(drop_messages(m, ConnFormField::Host));
    EXPECT_EQ(m, (ConnFormMessages{{ConnFormField::Port, "port"},
                                   {ConnFormField::SshUser, "user"},
                                   {ConnFormField::SshKeyPath, "key"}}));
    EXPECT_FALSE(drop_messages(m, ConnFormField::Host));

    // This form takes a group of fields and clears them in one call, leaving Port alone.
    EXPECT_TRUE(drop_messages(m, kSshFormFields));
    EXPECT_EQ(m, (ConnFormMessages{{ConnFormField::Port, "port"}}));
}

TEST(FieldNote, AMessageBeforeTheHintAndNothingWithoutEither) {
    const ConnFormMessages m = form_messages();
    // The flag is true for a message and false for a hint, so a caller can style them differently.
    EXPECT_EQ(field_note(m, ConnFormField::Host, "hint"), (FieldNote{"first host", true}));
    EXPECT_EQ(field_note(m, ConnFormField::MaxPerRead, "Protocol max is 125"),
              (FieldNote{"Protocol max is 125", false}));
    EXPECT_EQ(field_note(m, ConnFormField::Name, ""), std::nullopt);
}

TEST(ChoiceIndex, TheFirstOptionEqualByteForByte) {
    const std::vector<std::string> options = {"1 s", "2 s", "2 s", "5 s"};
    EXPECT_EQ(choice_index(options, "2 s"), 1u);
    EXPECT_EQ(choice_index(options, "5 s"), 3u);
    EXPECT_EQ(choice_index(options, "2 S"), std::nullopt);
    EXPECT_EQ(choice_index(options, "750 ms"), std::nullopt);
    EXPECT_EQ(choice_index({}, ""), std::nullopt);
}

TEST(MarkedSpans, BoldAndCodeMarkersAndWhatStaysText) {
    using S = MarkStyle;
    // Markers are consumed in pairs from the left. In "***x***" the first two asterisks open bold,
    // the third is text, the next two close it and the last is plain. Code inside bold is marked
    // as code alone, an unclosed marker runs to the end, and empty spans are left out.
    const struct {
        const char* text;
        std::vector<MarkedSpan> spans;
    } cases[] = {
        {"plain note", {{"plain note", S::Plain}}},
        {"", {}},
        {"Already open by **Line B**. Close it",
         {{"Already open by ", S::Plain}, {"Line B", S::Bold}, {". Close it", S::Plain}}},
        {"RTU on `/dev/pts/3` and TCP",
         {{"RTU on ", S::Plain}, {"/dev/pts/3", S::Code}, {" and TCP", S::Plain}}},
        {"`a ** b`", {{"a ** b", S::Code}}},  // asterisks in code are text
        {"2 * 3 = 6", {{"2 * 3 = 6", S::Plain}}},
        {"**bold `code` bold**", {{"bold ", S::Bold}, {"code", S::Code}, {" bold", S::Bold}}},
        {"open **to the end", {{"open ", S::Plain}, {"to the end", S::Bold}}},
        {"open `to the end", {{"open ", S::Plain}, {"to the end", S::Code}}},
        {"****", {}},
        {"***x***", {{"*x", S::Bold}, {"*", S::Plain}}},
    };
    for (const auto& c : cases) EXPECT_EQ(marked_spans(c.text), c.spans) << c.text;
}

}  // namespace
}  // namespace korvel::app
