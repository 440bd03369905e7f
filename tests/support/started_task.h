#pragma once

// A task started now and looked at later: for tests that start a question (a dialog, a menu),
// answer it through the view, and then read what the caller got.
//
//   StartedTask<std::optional<bool>> asking(prompts->confirm({...}));
//   ui.click(u"promptConfirm"_s);
//   ASSERT_TRUE(asking.waitDone());
//   EXPECT_EQ(asking.value(), true);

#include <QCoroTask>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace orvane::test {

template<typename T>
class StartedTask
{
public:
    explicit StartedTask(QCoro::Task<T> task)
        : m_state(std::make_shared<State>())
        , m_driver(drive(std::move(task), m_state))
    {
    }

    /// Whether the task has ended.
    bool done() const { return m_state->done; }
    /// Lets the event loop run until the task has ended or `timeout` has passed.
    bool waitDone(std::chrono::milliseconds timeout = std::chrono::seconds(5)) const
    {
        return QTest::qWaitFor([this] { return m_state->done; }, int(timeout.count()));
    }
    /// The task's value; rethrows its failure.
    const auto &value() const
    {
        if (m_state->error)
            std::rethrow_exception(m_state->error);
        if constexpr (std::is_void_v<T>)
            return m_state->done;
        else
            return *m_state->value;
    }

private:
    struct Empty {};
    struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
        std::exception_ptr error;
        bool done = false;
    };

    static QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<State> state)
    {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
            } else {
                auto result = co_await std::move(task);
                state->value.emplace(std::move(result));
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
    QCoro::Task<> m_driver;
};

} // namespace orvane::test
