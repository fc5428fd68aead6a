#pragma once
// A visitor built from lambdas, one per alternative of a variant.

namespace ostrelin {

template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// clang 16 does not deduce aggregate bases without the guide.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

}  // namespace ostrelin
