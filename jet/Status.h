// Outcome of a fallible engine call: Status for calls without a value, Result<T> for calls with one.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace jet {

// The engine's number for a file found damaged: it needs to be repaired before it is used again.
constexpr int kNeedsRepair = 3049;

enum class StatusCode {
    Ok,
    NotFound,
    Corruption,
    IoError,
    InvalidArgument,
    NotSupported,
    Locked,
    Cancelled,
    Constraint,  // a row refused by the file's rules: duplicate key, required column, length, relationship
};

class [[nodiscard]] Status {
public:
    Status() = default;
    Status(StatusCode code, std::string message, int engineError = 0)
        : m_code(code), m_message(std::move(message)), m_engineError(engineError) {}

    static Status ok() { return {}; }
    static Status notFound(std::string m, int engineError = 0) {
        return {StatusCode::NotFound, std::move(m), engineError};
    }
    static Status corruption(std::string m) { return {StatusCode::Corruption, std::move(m), kNeedsRepair}; }
    static Status ioError(std::string m) { return {StatusCode::IoError, std::move(m)}; }
    static Status invalidArgument(std::string m, int engineError = 0) {
        return {StatusCode::InvalidArgument, std::move(m), engineError};
    }
    static Status notSupported(std::string m) { return {StatusCode::NotSupported, std::move(m)}; }
    static Status locked(std::string m, int engineError = 0) { return {StatusCode::Locked, std::move(m), engineError}; }
    static Status cancelled(std::string m) { return {StatusCode::Cancelled, std::move(m)}; }
    static Status constraint(std::string m, int engineError) {
        return {StatusCode::Constraint, std::move(m), engineError};
    }

    bool isOk() const { return m_code == StatusCode::Ok; }
    explicit operator bool() const { return isOk(); }
    StatusCode code() const { return m_code; }
    const std::string& message() const { return m_message; }
    // The Jet engine's error number where the condition has one (3022 duplicate key, 3031 bad password ...), else 0.
    int engineError() const { return m_engineError; }
    std::string toString() const;

private:
    StatusCode m_code = StatusCode::Ok;
    std::string m_message;
    int m_engineError = 0;
};

template <class T>
class [[nodiscard]] Result {
public:
    Result(T value) : m_v(std::move(value)) {}
    Result(Status status) : m_v(std::move(status)) { assert(!std::get<Status>(m_v).isOk()); }

    bool isOk() const { return m_v.index() == 0; }
    explicit operator bool() const { return isOk(); }
    T& value() & { return std::get<0>(m_v); }
    const T& value() const& { return std::get<0>(m_v); }
    T&& value() && { return std::get<0>(std::move(m_v)); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    Status status() const { return isOk() ? Status::ok() : std::get<1>(m_v); }

private:
    std::variant<T, Status> m_v;
};

inline const Status& statusOf(const Status& s) { return s; }
template <class T>
Status statusOf(const Result<T>& r) {
    return r.status();
}

}  // namespace jet

// Early return of the failure of a Status or Result expression.
#define JET_TRY(expr)                                                   \
    do {                                                                \
        auto&& jetTryValue_ = (expr);                                   \
        if (!jetTryValue_.isOk()) return ::jet::statusOf(jetTryValue_); \
    } while (0)
