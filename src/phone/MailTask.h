#pragma once

#include <QObject>
#include <QPointer>

#include <coroutine>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

// One step of a mail session, written as a coroutine so that a session's commands read in order
// while every wait goes back to the event loop (nothing blocks, nothing nests an event loop).
//
// A task is lazy: it starts when another task awaits it, or when startMailTask() runs it, and
// hands its value to whoever awaits it. Its frame belongs to the MailTask object, which lives in
// the awaiting frame, so a chain of tasks ends and frees itself from the innermost out. Main
// thread only. The operations a task awaits must complete exactly once (see CallbackAwaiter).
//
// Inside a co_await expression, write neither a lambda that captures something nor a conditional
// (?:) that makes a temporary: g++ 12 destroys those temporaries twice. Make them named locals
// first, then await.
template <typename T> class [[nodiscard]] MailTask
{
public:
    struct promise_type
    {
        std::optional<T> value;
        std::coroutine_handle<> continuation;

        MailTask get_return_object()
        {
            return MailTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct Final
        {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> self) noexcept
            {
                std::coroutine_handle<> next = self.promise().continuation;
                return next ? next : std::noop_coroutine();
            }
            void await_resume() noexcept {}
        };
        Final final_suspend() noexcept { return {}; }
        template <typename U> void return_value(U&& v) { value.emplace(std::forward<U>(v)); }
        // Nothing in a mail session throws; if something did, going on would be worse.
        void unhandled_exception() noexcept { std::terminate(); }
    };

    MailTask(MailTask&& other) noexcept : m_handle(std::exchange(other.m_handle, {})) {}
    MailTask& operator=(MailTask&& other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    MailTask(const MailTask&) = delete;
    MailTask& operator=(const MailTask&) = delete;
    ~MailTask()
    {
        if (m_handle)
            m_handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        m_handle.promise().continuation = awaiting;
        return m_handle;
    }
    T await_resume() { return std::move(*m_handle.promise().value); }

private:
    explicit MailTask(std::coroutine_handle<promise_type> handle) : m_handle(handle) {}

    std::coroutine_handle<promise_type> m_handle;
};

namespace mailtask_detail {

struct Detached
{
    struct promise_type
    {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

template <typename T> Detached run(MailTask<T> task, QPointer<QObject> context, std::function<void(T)> done)
{
    T value = co_await task;
    if (context)
        done(std::move(value));
}

} // namespace mailtask_detail

// Runs a task to its end and hands its value to done, unless context is gone by then. The task
// runs until its first wait before this returns.
template <typename T> void startMailTask(MailTask<T> task, QObject* context, std::function<void(T)> done)
{
    mailtask_detail::run<T>(std::move(task), QPointer<QObject>(context), std::move(done));
}

// Awaits one operation that reports through a callback: start(resolve) begins it, and resolve
// must be called exactly once, at once or later from the event loop.
template <typename R> class CallbackAwaiter
{
public:
    using Resolve = std::function<void(R)>;
    using Start = std::function<void(Resolve)>;

    explicit CallbackAwaiter(Start start) : m_start(std::move(start)) {}

    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle)
    {
        m_handle = handle;
        m_start([this](R result) {
            if (m_result)
                return;
            m_result.emplace(std::move(result));
            if (m_suspended)
                m_handle.resume();
        });
        if (m_result)
            return false; // answered at once: go on without suspending
        m_suspended = true;
        return true;
    }
    R await_resume() { return std::move(*m_result); }

private:
    Start m_start;
    std::coroutine_handle<> m_handle;
    std::optional<R> m_result;
    bool m_suspended = false;
};
