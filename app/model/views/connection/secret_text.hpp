#pragma once
// A secret typed into a form (an SSH password, a key's pass phrase), held only while the form is open.
#include <cstddef>
#include <string>
#include <string_view>

namespace korvel::app {

// The text lives in a buffer reserved up front, so that typing a secret of ordinary length never moves
// it to a larger buffer and leaves the old one behind. Every byte of the buffer is overwritten when the
// text is replaced or its holder goes; a copy has a buffer of its own, wiped on its own. It has no
// printed form, so that no log or test message can show it.
class SecretText {
  public:
    static constexpr std::size_t kReserved = 128;

    SecretText();
    explicit SecretText(std::string_view text);
    SecretText(const SecretText& other);
    // The other is left empty and wiped.
    SecretText(SecretText&& other);
    SecretText& operator=(const SecretText& other);
    SecretText& operator=(SecretText&& other);
    ~SecretText();

    // The text, for a field to edit in place.
    std::string& text() { return text_; }
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

    // Overwrites the whole buffer, past the text's end too, and leaves the text empty.
    void wipe();

    bool operator==(const SecretText& other) const { return text_ == other.text_; }

  private:
    std::string text_;
};

}  // namespace korvel::app
