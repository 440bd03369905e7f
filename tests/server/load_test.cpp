/*
 * Puts the service under load from 200 client threads, each signing in, pushing and pulling once,
 * while 100 slow connections trickle beside them. All requests draw on one common deadline. Each
 * thread records its results in its own row, and the main thread reads them only after joining all
 * threads, checks that each step got a 200 and prints the latencies.
 */
#include "hardening_support.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include <gtest/gtest.h>

using namespace orvane::test;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr auto kBudget = 10s;
#else
constexpr auto kBudget = 30s;
#endif
constexpr int kClients = 200;
constexpr int kSlowClients = 100;
// Client i signs in to account i % 20, so ten clients share each account: 7, 27, 47 and so on up
// to 187 use account 7.
constexpr int kAccounts = 20;
constexpr int kSteps = 3;

// The defaults stay in place for a step that was never sent, so a failed sign-in also fails the
// two steps after it.
struct Outcome {
    int status = 0; ///< 0: no answer within the budget
    double milliseconds = 0;
};

std::string emailOf(int account)
{
    return "load-" + std::to_string(account) + "@example.com";
}

} // namespace

TEST_F(AccountServiceHardening, AnswersEveryWellBehavedClientWhileSlowClientsTrickle)
{
    // Room for all the clients of one address: here the head deadline must do the work, not the cap.
    restartWith({QStringLiteral("--max-connections-per-address"), QStringLiteral("512")});
    // Registration comes after the restart and before the clock starts, so it does not use up the
    // budget.
    for (int account = 0; account < kAccounts; ++account)
        registerAccount(emailOf(account), "hash-" + std::to_string(account));

    // The slow connections come from a second loopback address, so the service counts them apart
    // from the clients on 127.0.0.1.
    SlowClients slow(m_service->port(), "127.0.0.2", kSlowClients);
    ASSERT_EQ(slow.connected(), kSlowClients);
    slow.startTrickling(500ms);

    const int port = m_service->port();
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kBudget;
    // Sized in full before the threads start and never resized; as no two threads write the same
    // element, no lock is needed.
    std::vector<std::array<Outcome, kSteps>> outcomes(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        // i is captured by value because the loop goes on changing it. The references stay valid
        // since all threads are joined within this test.
        clients.emplace_back([&, i] {
            const HttpClient http(port);
            const std::string device = "device-" + std::to_string(i);
            const auto timed = [&](int step, const std::string &method, const std::string &path,
                                   const std::string &body, const std::map<std::string, std::string> &headers) {
                const auto sent = std::chrono::steady_clock::now();
                // Each request may wait for what is left of the common budget: with 30 s, one sent
                // after 12 s gets 18000 ms.
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - sent).count();
                // Must be caught here, as poll takes a negative time-out as waiting without end.
                if (left <= 0)
                    return HttpAnswer{};
                HttpAnswer answer = http.request(method, path, body, headers, static_cast<int>(left));
                outcomes[static_cast<std::size_t>(i)][static_cast<std::size_t>(step)]
                    = {answer.status,
                       std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent).count()};
                return answer;
            };
            const int account = i % kAccounts;
            const std::string credentials
                = json{{"email", emailOf(account)}, {"authHash", "hash-" + std::to_string(account)}}.dump();
            const auto signedIn
                = timed(0, "POST", "/orvane/auth/login", credentials, {{"Content-Type", "application/json"}});
            // value() throws on anything but an object, and an exception leaving a thread would
            // end the whole test program.
            const std::string token = signedIn.json().is_object() ? signedIn.json().value("token", "") : "";
            if (token.empty())
                return;
            const std::map<std::string, std::string> headers{
                {"Content-Type", "application/json"}, {"Authorization", "Bearer " + token}, {"X-Orvane-Client", "100"}};
            timed(1, "POST", "/orvane/sync/push",
                  json{{"deviceId", device}, {"ciphertext", "sealed-change-of-" + device}}.dump(), headers);
            timed(2, "GET", "/orvane/sync/pull?after=0&excludeDevice=" + device, {}, headers);
        });
    }
    for (auto &client : clients)
        client.join();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only after the last client is done, so the pressure lasts through the whole measurement.
    slow.stopTrickling();

    std::vector<double> latencies;
    int answeredOk = 0;
    for (int i = 0; i < kClients; ++i) {
        for (int step = 0; step < kSteps; ++step) {
            const Outcome &outcome = outcomes[static_cast<std::size_t>(i)][static_cast<std::size_t>(step)];
            EXPECT_EQ(outcome.status, 200) << "client " << i << ", step " << step;
            if (outcome.status == 200)
                ++answeredOk;
            // Any answer counts for the latencies, also a refusal; only steps without an answer
            // are left out.
            if (outcome.status != 0)
                latencies.push_back(outcome.milliseconds);
        }
    }
    EXPECT_EQ(answeredOk, kClients * kSteps);
    std::sort(latencies.begin(), latencies.end());
    // Takes the value at index p * size of the sorted list: with 600 latencies, p50 is index 300
    // and p99 index 594. The min keeps p = 1 inside the list.
    const auto percentile = [&](double p) {
        return latencies.empty() ? 0.0 : latencies[std::min(latencies.size() - 1, std::size_t(p * latencies.size()))];
    };
    std::printf("load: %d clients x %d requests (sign-in, push, pull) beside %d slow clients: %d/%d answered 200 "
                "in %.2f s (budget %lld s); latency p50 %.1f ms, p99 %.1f ms, max %.1f ms; service peak memory "
                "%.1f MiB\n",
                kClients, kSteps, kSlowClients, answeredOk, kClients * kSteps, seconds,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(kBudget).count()),
                percentile(0.5), percentile(0.99), latencies.empty() ? 0.0 : latencies.back(),
                static_cast<double>(peakMemoryKiB()) / 1024.0);
}
