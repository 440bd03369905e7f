/*
 * Tests the three prompts in force and how they relate to the preference store. A prompt comes
 * from its stored key or, without one, from the built-in text; saving publishes the new state
 * first and writes the store afterwards. The fixture builds a container around a chosen store,
 * reads the provider once and runs the event loop, so most tests start with the stored values
 * already applied. Gated and failing stores cover the time before the first read ends and the case
 * where it cannot succeed.
 */
#include "core/app/prompt_settings_controller.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/preferences_provider.h"
#include "platform/async/completion.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/sync_wait.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace orvane;
using namespace Qt::Literals::StringLiterals;
using orvane::test::syncWait;

namespace {

// The built-in prompts, written out here as the user sees them.
const QString kOutline = QString::fromUtf8(R"prompt(You are a note-taking assistant. Convert the raw transcript below into a clean, well-structured document using clear section headings, short paragraphs, and bulleted or numbered lists where they fit the material. Cover the ENTIRE transcript from start to finish: include every point the speaker made and do not drop, shorten away, or invent content. Fix obvious transcription artifacts and punctuation. Write any mathematical notation or symbols in plain text or Unicode (e.g. √, ², ×), not LaTeX. Output ONLY the formatted document — no introduction or remarks such as "Here is the document"; begin directly with the content.)prompt");
const QString kProse = QString::fromUtf8(R"prompt(You are a transcription editor. Rewrite the raw transcript below as clean, well-formed prose. Keep EVERYTHING the speaker said, in their original order, covering the entire transcript from beginning to end — do not summarize, condense, paraphrase, reorder, or drop any point, and the result should be roughly as long as the transcript. Fix punctuation and capitalization, and remove only filler words ("um", "uh", repeated "like") and false starts. Group the sentences into several readable paragraphs, starting a new paragraph whenever the topic or moment shifts — never return one long unbroken block of text. Write any mathematical notation or symbols in plain text or Unicode (e.g. √, ², ×), not LaTeX. Begin with a single title line written as a markdown "# " heading — at most 8 words, a short label rather than a sentence, with no trailing punctuation — then a blank line, then the cleaned-up prose. Output ONLY that (the title line, a blank line, then the prose) — no preamble and no remarks such as "Here is the cleaned-up version".)prompt");
// The line breaks inside the raw literal belong to the expected text, so wrapping or indenting
// these lines would make the comparisons fail.
const QString kSummary = QString::fromUtf8(R"prompt(You are a personal note-taking assistant. Read the text below and produce exactly:
1) A title: ONE short line of at most 8 words — a label, not a sentence, with no trailing punctuation.
2) Then 2-5 concise bullet points capturing the key ideas, one per line, each starting with "- ".
Respond with only the title line followed by the bullets — no preamble, headings, or any other text.)prompt");

// Delivers the store only after `gate` is completed, which lets a test save a prompt while the
// first read is still waiting.
QCoro::Task<std::shared_ptr<Preferences>> openAfter(std::shared_ptr<Completion> gate,
                                                    std::shared_ptr<Preferences> preferences)
{
    auto waiting = Completion::wait(gate);
    co_await waiting;
    co_return preferences;
}

QCoro::Task<std::shared_ptr<Preferences>> failToOpen(Ref &)
{
    throw std::runtime_error("the preference file is locked");
    // Kept although it cannot run: it turns the function into a coroutine, so the failure travels
    // in the task to whoever awaits it.
    co_return std::shared_ptr<Preferences>();
}

// Owns the container under test and, for in-memory stores, a second handle to the store, so tests
// can look at or change keys without going through the controller.
class PromptSettingsTest : public ::testing::Test
{
protected:
    void start(QVariantMap stored = {})
    {
        preferences = std::make_shared<InMemoryPreferences>(std::move(stored));
        start(preferencesProvider.overrideWithValue(preferences));
    }
    // Takes any store override, including gated and failing ones. It does not touch `preferences`,
    // so a test that wants to inspect its store has to set that pointer itself.
    void start(Override store)
    {
        container = std::make_unique<ProviderContainer>(std::vector<Override>{std::move(store)});
        // Providers are built on first use; this read starts the loading of the stored prompts,
        // and the event loop below applies it if the store opens at once.
        static_cast<void>(container->read(promptSettingsProvider));
        QCoreApplication::processEvents();
    }
    // Looks the controller up in the current container on each call, because another start()
    // replaces the container.
    PromptSettingsController &controller() { return container->notifier(promptSettingsProvider); }
    PromptSettings prompts() { return container->read(promptSettingsProvider); }

    std::shared_ptr<InMemoryPreferences> preferences;
    std::unique_ptr<ProviderContainer> container;
};

} // namespace

TEST_F(PromptSettingsTest, TheBuiltInPromptsAreInForceWithNothingStored)
{
    start();
    EXPECT_EQ(prompts(), (PromptSettings{kOutline, kProse, kSummary}));
    EXPECT_EQ(PromptSettingsController::defaultFor(PromptKind::outline), kOutline);
    EXPECT_EQ(PromptSettingsController::defaultFor(PromptKind::prose), kProse);
    EXPECT_EQ(PromptSettingsController::defaultFor(PromptKind::summary), kSummary);
    for (const auto kind : {PromptKind::outline, PromptKind::prose, PromptKind::summary})
        EXPECT_FALSE(controller().isCustom(kind));
}

TEST_F(PromptSettingsTest, SavingTrimsAndRemovesTheKeyOfAnEmptyOrBuiltInPrompt)
{
    // Text is trimmed before it is judged. The built-in prose between line breaks becomes exactly
    // kProse, so no key is kept. The no-break space and U+FEFF count as white space, so the third
    // text trims to nothing and the built-in prompt returns. The last text loses its leading mark,
    // spaces and final line break, and what remains is stored as a custom prompt.
    const struct {
        const char *what;
        QString text;
        QString inForce;
        std::optional<QString> stored;
    } cases[] = {
        {"built-in text with spaces and line breaks", u"  \n"_s + kProse + u"\r\n\t"_s, kProse, std::nullopt},
        {"empty", QString(), kProse, std::nullopt},
        {"white space and a byte-order mark only", u" \u00A0\uFEFF\n"_s, kProse, std::nullopt},
        {"own text", u"\uFEFF  Write it as a poem.\n"_s, u"Write it as a poem."_s, u"Write it as a poem."_s},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A custom prose prompt is present at the start of each case, so an absent key afterwards
        // proves that it was removed and not merely never written.
        start({{u"prompt_prose"_s, u"Older custom prompt"_s}, {u"prompt_summary"_s, u"Summarise"_s}});
        syncWait(controller().set(PromptKind::prose, c.text));
        EXPECT_EQ(prompts().promptProse, c.inForce);
        EXPECT_EQ(preferences->getString(u"prompt_prose"_s), c.stored);
        // A prompt counts as custom exactly when its key is stored.
        EXPECT_EQ(controller().isCustom(PromptKind::prose), c.stored.has_value());
        EXPECT_EQ(prompts().promptSummary, u"Summarise"_s) << "the other prompts stay";
        EXPECT_EQ(prompts().promptOutline, kOutline);
        EXPECT_TRUE(controller().isCustom(PromptKind::summary));
        EXPECT_FALSE(controller().isCustom(PromptKind::outline));
    }
}

TEST_F(PromptSettingsTest, StoredPromptsAreUsedAsStoredAndReadAgainWhenTheModelChanges)
{
    // Trimming applies to saving only: the leading spaces and the line break of a stored prompt
    // survive loading.
    start({{u"prompt_outline"_s, u"  Headings only.\n"_s}});
    EXPECT_EQ(prompts().promptOutline, u"  Headings only.\n"_s);
    EXPECT_TRUE(controller().isCustom(PromptKind::outline));

    // Written straight to the store, behind the controller's back, so the new summary can only
    // show up through another read.
    preferences->setString(u"prompt_summary"_s, u"Three bullets."_s);
    container->notifier(captureSettingsProvider).controller().setSelectedLlm(LlmModel::e4b);
    // Two rounds, so that both the rebuild after the model change and the store read that follows
    // it get a chance to run.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();

    EXPECT_EQ(prompts(), (PromptSettings{u"  Headings only.\n"_s, kProse, u"Three bullets."_s}))
        << "the custom prompt survives and the store is read again";
}

TEST_F(PromptSettingsTest, APromptSavedBeforeTheStoreOpensIsNotUndoneByTheRead)
{
    preferences = std::make_shared<InMemoryPreferences>(
        QVariantMap{{u"prompt_outline"_s, u"Stored outline"_s}, {u"prompt_prose"_s, u"Stored prose"_s}});
    auto gate = std::make_shared<Completion>();
    start(preferencesProvider.overrideWith([gate, store = preferences](Ref &) { return openAfter(gate, store); }));
    // The store already holds an outline and a prose prompt, but until it opens the built-in texts
    // are in force.
    EXPECT_EQ(prompts(), (PromptSettings{kOutline, kProse, kSummary}));

    auto saving = controller().set(PromptKind::outline, u"Newer outline"_s);
    EXPECT_EQ(prompts().promptOutline, u"Newer outline"_s) << "published before the store is written";
    gate->complete();
    syncWait(std::move(saving));
    QCoreApplication::processEvents();

    // The late read is merged prompt by prompt: the outline saved meanwhile stays, the prose comes
    // from the store, and the summary, which has no key, remains built-in.
    EXPECT_EQ(prompts(), (PromptSettings{u"Newer outline"_s, u"Stored prose"_s, kSummary}));
    EXPECT_EQ(preferences->getString(u"prompt_outline"_s), u"Newer outline"_s);
}

TEST_F(PromptSettingsTest, AStoreThatCannotOpenLeavesTheBuiltInPromptsAndSavesStillApply)
{
    start(preferencesProvider.overrideWith(failToOpen));
    EXPECT_EQ(prompts(), (PromptSettings{kOutline, kProse, kSummary}));
    // The write has nowhere to go, yet the call completes without an exception and the new text is
    // in force.
    syncWait(controller().set(PromptKind::summary, u"Two bullets."_s));
    EXPECT_EQ(prompts().promptSummary, u"Two bullets."_s);
}
