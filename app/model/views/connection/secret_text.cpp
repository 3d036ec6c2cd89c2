#include "model/views/connection/secret_text.hpp"

#include "korvel/core/wipe.hpp"

namespace korvel::app {

SecretText::SecretText() {
    text_.reserve(kReserved);
}

SecretText::SecretText(std::string_view text) : SecretText() {
    text_.assign(text);
}

SecretText::SecretText(const SecretText& other) : SecretText(std::string_view(other.text_)) {}

// Copied into a buffer of our own rather than stolen, so that both buffers are wiped where they are.
SecretText::SecretText(SecretText&& other) : SecretText(std::string_view(other.text_)) {
    other.wipe();
}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other) {
        wipe();
        text_.assign(other.text_);
    }
    return *this;
}

SecretText& SecretText::operator=(SecretText&& other) {
    if (this != &other) {
        wipe();
        text_.assign(other.text_);
        other.wipe();
    }
    return *this;
}

SecretText::~SecretText() {
    wipe();
}

void SecretText::wipe() {
    core::wipe_string(text_);
}

}  // namespace korvel::app
