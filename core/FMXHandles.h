// The system's side of the host SDK: the error-record convention and the owning
// handles of host objects. Every SDK call goes through SdkCall, which hands the
// call a fresh error record and raises its failure: code 1 as std::bad_alloc,
// code 2 as a generic std::exception; other codes are ignored.
#pragma once

#include <exception>
#include <new>
#include <type_traits>
#include <utility>

#include "FMWrapper/FMWrapper.h"

namespace fmx {

// Raises the failure that an error record holds after a call.
inline void RaiseSdkError(const SdkError& err) {
    if (err.code == 1) throw std::bad_alloc();
    if (err.code == 2) throw std::exception();
}

// Calls `fn` with `args` and a fresh error record (version 1, code 0), then raises its failure.
template <typename R, typename... P, typename... A>
R SdkCall(R (*fn)(P...), A&&... args) {
    SdkError err{1, 0};
    if constexpr (std::is_void_v<R>) {
        fn(std::forward<A>(args)..., &err);
        RaiseSdkError(err);
    } else {
        R result = fn(std::forward<A>(args)..., &err);
        RaiseSdkError(err);
        return result;
    }
}

// Owns one host object and deletes it with its family's Delete when replaced or destroyed.
// Move-only: a handle passed by value hands its object to the callee.
template <typename T, T* (*Make)(SdkError*), void (*Free)(T*, SdkError*)>
class AutoPtr {
public:
    AutoPtr() : p_(SdkCall(Make)) {}
    explicit AutoPtr(std::nullptr_t) : p_(nullptr) {}
    explicit AutoPtr(T* adopt) : p_(adopt) {}
    AutoPtr(AutoPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    AutoPtr& operator=(AutoPtr&& other) noexcept {
        if (this != &other) reset(std::exchange(other.p_, nullptr));
        return *this;
    }
    AutoPtr(const AutoPtr&) = delete;
    AutoPtr& operator=(const AutoPtr&) = delete;
    ~AutoPtr() { reset(nullptr); }

    T* get() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* release() { return std::exchange(p_, nullptr); }
    // Deletes the held object (a failure of the delete is not raised from here) and holds `q`.
    void reset(T* q) noexcept {
        T* old = std::exchange(p_, q);
        if (old) {
            SdkError err{1, 0};
            Free(old, &err);
        }
    }
    // Makes a new object of the family, deleting the old one; raises a failure of the make.
    void renew() { reset(SdkCall(Make)); }

private:
    T* p_;
};

inline FixPt* NewDefaultFixPt(SdkError* err) { return FM_FixPt_Constructor1(0, 16, err); }
inline Locale* NewSystemLocale(SdkError* err) { return FM_Locale_Constructor1(kLocale_System, err); }

using TextAutoPtr = AutoPtr<Text, FM_Text_Constructor1, FM_Text_Delete>;
using DataAutoPtr = AutoPtr<Data, FM_Data_Constructor1, FM_Data_Delete>;
using FixPtAutoPtr = AutoPtr<FixPt, NewDefaultFixPt, FM_FixPt_Delete>;  // value 0, precision 16
using ExprEnvAutoPtr = AutoPtr<ExprEnv, FM_ExprEnv_Constructor1, FM_ExprEnv_Delete>;
using DataVectAutoPtr = AutoPtr<DataVect, FM_DataVect_Constructor1, FM_DataVect_Delete>;
using DateTimeAutoPtr = AutoPtr<DateTime, FM_DateTime_Constructor1, FM_DateTime_Delete>;
using LocaleAutoPtr = AutoPtr<Locale, NewSystemLocale, FM_Locale_Delete>;

}  // namespace fmx
