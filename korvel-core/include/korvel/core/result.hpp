/*
 * Keeps the outcome in one variant whose index tells success (0) from failure (1). A function
 * returns a plain T or err(...), both of which convert implicitly, and the caller tests ok()
 * before it touches either side.
 */
#pragma once
// A value or an error; failures are values, never exceptions across library boundaries.
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

namespace korvel::core {

template <typename E>
struct Err {
    E error;
};

template <typename E>
Err<std::decay_t<E>> err(E&& e) {
    return Err<std::decay_t<E>>{std::forward<E>(e)};
}

template <typename T, typename E>
class Result {
  public:
    Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
    // Both constructors pick the alternative by index, so T and E may be the same type.
    template <typename E2>
    Result(Err<E2> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // With NDEBUG the assert is gone, and std::get throws std::bad_variant_access on the wrong
    // side.
    T& value() & {
        assert(ok());
        return std::get<0>(v_);
    }
    const T& value() const& {
        assert(ok());
        return std::get<0>(v_);
    }
    T&& value() && {
        assert(ok());
        return std::get<0>(std::move(v_));
    }
    const E& error() const& {
        assert(!ok());
        return std::get<1>(v_);
    }
    E&& error() && {
        assert(!ok());
        return std::get<1>(std::move(v_));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    bool operator==(const Result&) const = default;

  private:
    std::variant<T, E> v_;
};

}  // namespace korvel::core
