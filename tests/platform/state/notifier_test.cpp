/*
 * Tests notifiers, whose state starts from build() and changes through setState(). The container
 * passes later states to listeners and leaves out equal ones. Factories hand in constructor
 * values, so the start-up state can differ per provider or per container.
 */
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

#include <optional>

using namespace orvane;
using namespace Qt::StringLiterals;

namespace {

class Counter : public Notifier<int>
{
public:
    int build(Ref &) override { return 0; }
    void increment() { setState(state() + 1); }
};

// Declared like the app's providers: one global definition, state per container.
const auto counterProvider = NotifierProvider<Counter>(u"counter"_s);

// A controller whose stored value was read before the first frame, or that loads it itself.
class TextScale : public Notifier<double>
{
public:
    explicit TextScale(std::optional<double> initial = std::nullopt, std::optional<double> stored = std::nullopt)
        : m_initial(initial)
        , m_stored(stored)
    {
    }
    // State set in here takes precedence over the returned value: with an empty m_initial and 0.85
    // in m_stored the return gives 1.0, yet the container reads 0.85.
    double build(Ref &) override
    {
        if (m_stored)
            setState(*m_stored); // a load that finished before build returned
        return m_initial.value_or(1.0);
    }

private:
    std::optional<double> m_initial;
    std::optional<double> m_stored;
};

} // namespace

TEST(StateNotifier, PublishesEachNewStateOnceAndNothingForAnEqualOne)
{
    ProviderContainer container;
    std::vector<int> seen;
    // listen() does not report the current 0, so the list begins with the first change.
    auto subscription = container.listen(counterProvider, [&](int value) { seen.push_back(value); });
    auto &notifier = container.notifier(counterProvider);
    notifier.increment();
    notifier.increment();
    // The state is already 2 after two increments, so this reports nothing.
    notifier.setState(2);
    EXPECT_EQ(seen, std::vector<int>({1, 2}));
    EXPECT_EQ(container.read(counterProvider), 2);
}

TEST(StateNotifier, OverrideFactorySuppliesTheStartUpValue)
{
    const auto textScale = NotifierProvider<TextScale>(u"textScale"_s);
    ProviderContainer container({textScale.overrideWith([] { return std::make_shared<TextScale>(1.4); })});
    EXPECT_EQ(container.read(textScale), 1.4);
}

TEST(StateNotifier, StateSetDuringBuildIsKeptOverTheBuiltValue)
{
    const auto textScale = NotifierProvider<TextScale>(u"textScale"_s, [] {
        return std::make_shared<TextScale>(std::nullopt, 0.85);
    });
    ProviderContainer container;
    EXPECT_EQ(container.read(textScale), 0.85);
}
