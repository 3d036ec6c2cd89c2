#pragma once
// A visitor made of several lambdas, for std::visit.

namespace korvel::core {

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace korvel::core
