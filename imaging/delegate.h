#pragma once
// A bound callback: an object together with one of its methods (the design's "bound method"),
// empty when unassigned and then not called. Two pointers, no allocation, copyable.
//
//   Delegate<void(TMotionDetect*)> ev =
//   Delegate<void(TMotionDetect*)>::bind<&TForm1::MotionBegin>(form); if (ev) ev(detector);

#include <utility>

namespace pixmora {

template<typename Signature>
class Delegate;

template<typename R, typename... Args>
class Delegate<R(Args...)> {
public:
    using Thunk = R (*)(void*, Args...);

    constexpr Delegate() = default;
    constexpr Delegate(void* object, Thunk thunk)
        : m_object(object)
        , m_thunk(thunk) {}

    // An object and one of its member functions.
    template<auto Method, typename T>
    static Delegate bind(T* object) {
        return Delegate(const_cast<void*>(static_cast<const void*>(object)),
                        [](void* o, Args... args) -> R {
                            return (static_cast<T*>(o)->*Method)(std::forward<Args>(args)...);
                        });
    }
    // A callable object (a lambda kept alive by the caller); the delegate does not own it.
    template<typename F>
    static Delegate fromCallable(F* callable) {
        return Delegate(static_cast<void*>(callable), [](void* o, Args... args) -> R {
            return (*static_cast<F*>(o))(std::forward<Args>(args)...);
        });
    }
    // A plain function.
    template<R (*Function)(Args...)>
    static Delegate fromFunction() {
        return Delegate(nullptr, [](void*, Args... args) -> R {
            return Function(std::forward<Args>(args)...);
        });
    }

    explicit operator bool() const { return m_thunk != nullptr; }
    R operator()(Args... args) const { return m_thunk(m_object, std::forward<Args>(args)...); }
    void reset() { m_object = nullptr, m_thunk = nullptr; }

    friend bool operator==(const Delegate& a, const Delegate& b) {
        return a.m_object == b.m_object && a.m_thunk == b.m_thunk;
    }

private:
    void* m_object = nullptr;
    Thunk m_thunk = nullptr;
};

} // namespace pixmora
