// The language-model picker: its rows in each download situation (recommended badge, queued,
// dimmed rows, hidden models), its questions, the order of a download (the new model is selected
// first, then downloaded with the selection to go back to), dropping a queued download, and the
// removal question with or without an on-device capture that uses the model.

#include "features/settings/model_picker_model.h"
#include "features/settings/model_picker_sheet.h"

#include "core/app/capture_settings_provider.h"
#include "core/app/model_download_controller.h"
#include "core/app/preferences_provider.h"
#include "core/pipeline/model_providers.h"
#include "core/widgets/prompts.h"
#include "features/capture/capture_providers.h"
#include "platform/prefs/in_memory_preferences.h"

#include "support/fake_capture_controller.h"
#include "support/model_test_bed.h"
#include "support/sync_wait.h"
#include "support/temp_dir_fixture.h"
#include "support/ui/fake_prompts.h"

#include <QAbstractItemModelTester>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace orvane::test {
namespace {

// A running download as the picker sees it. Without llm the download is for something other than a
// language model, such as the speech models, and queued names the language model waiting behind
// it.
ModelDownloadState downloading(std::optional<LlmModel> llm, double progress, std::optional<LlmModel> queued = {})
{
    ModelDownloadState state;
    state.status = ModelDownloadStatus::downloading;
    state.progress = progress;
    state.llm = llm;
    state.queuedLlm = queued;
    return state;
}

// One row as text: "label|subtitle|trailing|flags", flags from s(elected), r(ecommended), d(isabled).
QStringList describe(const QList<ModelPickerRow> &rows)
{
    // Text lines let a test compare the whole list, order included, in one step, and a failure
    // prints readable rows.
    QStringList lines;
    for (const ModelPickerRow &row : rows) {
        QString trailing;
        // The icon and the percentage share one column here, so a wrong state and a wrong number
        // both show up as a text difference.
        switch (row.trailing()) {
        case ModelPickerTrailing::downloading:
            trailing = row.percentText();
            break;
        case ModelPickerTrailing::queued:
            trailing = u"Queued"_s;
            break;
        case ModelPickerTrailing::download:
            trailing = u"download"_s;
            break;
        case ModelPickerTrailing::installed:
            trailing = u"trash"_s;
            break;
        }
        QString flags;
        if (row.selected)
            flags += u's';
        if (row.recommended)
            flags += u'r';
        if (row.disabled())
            flags += u'd';
        // Flags are added in the fixed order s, r, d, so a row with all three always reads "srd"
        // and can be compared as plain text.
        lines << row.spec.label + u'|' + row.subtitle() + u'|' + trailing + u'|' + flags;
    }
    return lines;
}

TEST(ModelPicker, RowsForEachDownloadSituation)
{
    const QString e2b = u"Baseline model. Best balance of speed and quality."_s;
    const QString e4b = u"Potentially higher quality but with much slower processing."_s;
    const QString installed = u" \u00b7 Installed"_s;
    // Inputs are given by position: the selected model, the installed ones, the download state.
    // With no selection the first row is marked as selected, and a selected model keeps its mark
    // before it is installed. Only installed rows are dimmed, and only while the running download
    // is for something else. Percentages are rounded, so 0.416 reads 42% and 0.995 already reads
    // 100%.
    const struct {
        const char *name;
        ModelPickerInputs inputs;
        QStringList rows;
    } cases[] = {
        {"nothing installed yet",
         {},
         {u"Gemma4 E2B|"_s + e2b + u"|download|sr"_s, u"Gemma4 E4B|"_s + e4b + u"|download|"_s}},
        {"both installed, the larger in use",
         {LlmModel::e4b, {LlmModel::e2b, LlmModel::e4b}, {}},
         {u"Gemma4 E2B|"_s + e2b + installed + u"|trash|r"_s, u"Gemma4 E4B|"_s + e4b + installed + u"|trash|s"_s}},
        {"another model downloading dims the installed one",
         {LlmModel::e2b, {LlmModel::e2b}, downloading(LlmModel::e4b, 0.416)},
         {u"Gemma4 E2B|"_s + e2b + installed + u"|trash|srd"_s, u"Gemma4 E4B|"_s + e4b + u"|42%|"_s}},
        {"a speech download dims every installed model",
         {LlmModel::e2b, {LlmModel::e2b, LlmModel::e4b}, downloading(std::nullopt, 0.0)},
         {u"Gemma4 E2B|"_s + e2b + installed + u"|trash|srd"_s, u"Gemma4 E4B|"_s + e4b + installed + u"|trash|d"_s}},
        {"a re-download of an installed model shows its progress, not Installed",
         {LlmModel::e2b, {LlmModel::e2b}, downloading(LlmModel::e2b, 0.0)},
         {u"Gemma4 E2B|"_s + e2b + u"|0%|sr"_s, u"Gemma4 E4B|"_s + e4b + u"|download|"_s}},
        {"queued behind the running download",
         {LlmModel::e4b, {}, downloading(LlmModel::e2b, 0.995, LlmModel::e4b)},
         {u"Gemma4 E2B|"_s + e2b + u"|100%|r"_s, u"Gemma4 E4B|"_s + e4b + u"|Queued|s"_s}},
        {"a model hidden on the desktop is never listed, even when present",
         {LlmModel::e2b, {LlmModel::e2b, LlmModel::minicpm}, {}},
         {u"Gemma4 E2B|"_s + e2b + installed + u"|trash|sr"_s, u"Gemma4 E4B|"_s + e4b + u"|download|"_s}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(describe(modelPickerRows(c.inputs)), c.rows) << c.name;
}

TEST(ModelPicker, QuestionTextsNameTheSize)
{
    const LlmSpec e2b = llmSpec(LlmModel::e2b);
    const LlmSpec e4b = llmSpec(LlmModel::e4b);
    EXPECT_EQ(modelDownloadQuestionText(e2b, false),
              u"Gemma4 E2B runs fully on-device. It's a one-time about 2.4 GB download."_s);
    // The second argument says that another download is running. It adds the last sentence and
    // leaves the rest of the text alone.
    EXPECT_EQ(modelDownloadQuestionText(e4b, true),
              u"Gemma4 E4B runs fully on-device. It's a one-time about 3.7 GB download. Another download is in "
              "progress, so this one starts as soon as that finishes."_s);
    EXPECT_EQ(modelRemovalQuestionText(e4b, false),
              u"This frees about 3.7 GB. On-device note structuring with this model stops working until you download "
              "it again."_s);
    // Here the second argument means that an on-device capture is using the model. The warning
    // about the lost note then comes before the size that is freed.
    EXPECT_EQ(modelRemovalQuestionText(e2b, true),
              u"A note is currently being transcribed and structured with this model. Removing it now will discard "
              "that in-progress note, then free about 2.4 GB."_s);
}

// Runs the picker model on real files in a temporary folder, with downloads, prompts and the
// capture controller under the test's control. A test puts model files in place through bed, calls
// open, taps rows, and checks the row states, the stored selection and the recorded calls.
class ModelPickerModelTest : public TempDirTest
{
protected:
    void SetUp() override
    {
        // The base goes first because path, used on the next line, belongs to its temporary
        // folder.
        TempDirTest::SetUp();
        bed = std::make_unique<ModelTestBed>(path(u"models"_s));
        container = std::make_unique<ProviderContainer>(std::vector<Override>{
            preferencesProvider.overrideWithValue(std::shared_ptr<Preferences>(preferences)),
            promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
            modelEnvironmentProvider.overrideWithValue(bed->environment()),
            captureControllerProvider.overrideWith([this] { return std::shared_ptr<CaptureController>(capture); }),
        });
    }
    void TearDown() override
    {
        // A download may still be held at the gate when a test ends. Opening it and running the
        // event loop lets that work move on before its owners go. The resets then run from user to
        // used: the picker works on the container, and the container on the bed's environment.
        bed->openDownloadGate();
        QCoreApplication::processEvents();
        model.reset();
        container.reset();
        bed.reset();
        TempDirTest::TearDown();
    }
    /// A started picker once the stored settings and the installed models are in.
    ModelPickerModel &open()
    {
        model = std::make_unique<ModelPickerModel>();
        // Attached before start, so the changes that fill the model are checked as well. In Fatal
        // mode the first broken rule of the item model ends the test program.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->start(*container);
        // Installed models and preferences arrive asynchronously and in no fixed order. Rows read
        // before both are in could show a wrong selection or a missing file.
        EXPECT_TRUE(waitUntil([&] {
            return !container->read(installedLlmsProvider).isLoading() && container->read(preferencesProvider).hasValue();
        }));
        // Lets notifications that are still queued reach the picker before the test reads its
        // rows.
        QCoreApplication::processEvents();
        return *model;
    }
    // Looks the row up by model name, so tests do not depend on row order. A model that is not
    // listed gives an empty string, which matches none of the states waited for, so such a wait
    // fails by timing out.
    QString trailingOf(LlmModel llm)
    {
        for (int i = 0; i < model->rowCount(); ++i) {
            const QModelIndex index = model->index(i);
            if (model->data(index, ModelPickerModel::ModelRole).toString() == enumName(llm))
                return model->data(index, ModelPickerModel::TrailingRole).toString();
        }
        return {};
    }
    // Empty as long as the user has chosen nothing, even though the picker then marks a default
    // row.
    std::optional<LlmModel> selection() { return container->read(captureSettingsProvider).selectedLlm; }
    ModelDownloadController &downloads() { return container->notifier(modelDownloadControllerProvider); }

    std::shared_ptr<InMemoryPreferences> preferences = std::make_shared<InMemoryPreferences>();
    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<FakeCaptureController> capture = std::make_shared<FakeCaptureController>();
    std::unique_ptr<ModelTestBed> bed;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<ModelPickerModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ModelPickerModelTest, DownloadSelectsTheModelThenDownloadsItWithThePreviousSelection)
{
    bed->writeLlm(LlmModel::e2b);
    ModelPickerModel &picker = open();
    ASSERT_EQ(picker.rowCount(), 2);
    EXPECT_EQ(trailingOf(LlmModel::e2b), u"installed"_s);

    // Both listeners write to one list, which is what makes the order of selecting and downloading
    // visible.
    QStringList order;
    const Subscription selecting = container->listen(captureSettingsProvider, [&](const CaptureSettings &settings) {
        if (settings.selectedLlm)
            order << u"select "_s + enumName(*settings.selectedLlm);
    });
    const Subscription following = container->listen(modelDownloadControllerProvider,
                                                       [&](const ModelDownloadState &state) {
        // Download states may repeat as progress changes. Checking the last entry keeps one line
        // per run of them, so the list can be compared exactly.
        if (state.llm && (order.isEmpty() || !order.last().startsWith(u"download"_s)))
            order << u"download "_s + enumName(*state.llm);
    });
    // Holds the download open, so that the test can look at the downloading state and cancel it
    // before it completes.
    bed->downloadGate = std::make_shared<Completion>();

    // The answer has to be set before the tap, because onTap finishes only once its question is
    // answered.
    prompts->answerConfirm(false);
    syncWait(picker.onTap(LlmModel::e4b));
    ASSERT_EQ(prompts->confirms().size(), 1);
    EXPECT_EQ(prompts->confirms().at(0).title, u"Download Gemma4 E4B?"_s);
    EXPECT_EQ(prompts->confirms().at(0).message,
              u"Gemma4 E4B runs fully on-device. It's a one-time about 3.7 GB download."_s);
    EXPECT_EQ(prompts->confirms().at(0).confirmLabel, u"Download"_s);
    EXPECT_TRUE(order.isEmpty()) << "Not now starts nothing";

    prompts->answerConfirm(true);
    syncWait(picker.onTap(LlmModel::e4b));
    // The end of onTap does not mean that the row has changed yet, so the state is waited for.
    ASSERT_TRUE(waitUntil([&] { return trailingOf(LlmModel::e4b) == u"downloading"_s; }));
    // Selecting comes first, so the download is started for a model that is already selected and
    // can be given the earlier selection to go back to.
    EXPECT_EQ(order, (QStringList{u"select e4b"_s, u"download e4b"_s}));
    EXPECT_TRUE(bed->calls.contains(u"download "_s + llmSpec(LlmModel::e4b).fileName)) << bed->calls.join(u", ").toStdString();
    EXPECT_EQ(selection(), LlmModel::e4b);

    // Stopping the download goes back to the selection before it: none, the default.
    downloads().cancelLanguageDownload();
    // The cancelled download is still held at the gate. It is let through here so that it can end
    // and isRunning can turn false.
    bed->openDownloadGate();
    ASSERT_TRUE(waitUntil([&] { return !downloads().isRunning(); }));
    // The selection returns to none, not to the installed E2B, because nothing had been stored
    // before the tap.
    EXPECT_EQ(selection(), std::nullopt);
    EXPECT_EQ(trailingOf(LlmModel::e4b), u"download"_s);
}

TEST_F(ModelPickerModelTest, QueuedBehindAnotherDownloadThenDroppedGoesBackToTheEarlierModel)
{
    bed->writeLlm(LlmModel::e2b);
    // Stored before the picker opens, so that there is a real earlier choice to restore, unlike
    // the empty one in the test above.
    container->notifier(captureSettingsProvider).controller().setSelectedLlm(LlmModel::e2b);
    ModelPickerModel &picker = open();
    bed->downloadGate = std::make_shared<Completion>();
    // The speech models take up the downloader and stay at the gate, which forces the language
    // model into the queue.
    downloads().downloadTranscriptModels();
    ASSERT_TRUE(waitUntil([&] { return picker.pickerRows().at(0).disabled(); })) << "the installed model is dimmed";

    prompts->answerConfirm(true);
    syncWait(picker.onTap(LlmModel::e4b));
    EXPECT_TRUE(prompts->confirms().last().message.endsWith(
        u" Another download is in progress, so this one starts as soon as that finishes."_s));
    ASSERT_TRUE(waitUntil([&] { return trailingOf(LlmModel::e4b) == u"queued"_s; }));
    // The selection moves as soon as the model is queued, long before its download could begin.
    EXPECT_EQ(selection(), LlmModel::e4b);

    // Taps on a dimmed row, or on the queued one, do nothing.
    const qsizetype asked = prompts->confirms().size();
    syncWait(picker.onTap(LlmModel::e2b));
    syncWait(picker.onTap(LlmModel::e4b));
    EXPECT_EQ(selection(), LlmModel::e4b);
    EXPECT_EQ(prompts->confirms().size(), asked);

    // Dropping restores the earlier selection at once, while the speech download is still held and
    // running.
    picker.dropQueued();
    ASSERT_TRUE(waitUntil([&] { return trailingOf(LlmModel::e4b) == u"download"_s; }));
    EXPECT_EQ(selection(), LlmModel::e2b);
    bed->openDownloadGate();
    ASSERT_TRUE(waitUntil([&] { return !downloads().isRunning(); }));
    // Checked only after the running download has ended, since that is when a model left in the
    // queue would have started.
    EXPECT_FALSE(bed->calls.contains(u"download "_s + llmSpec(LlmModel::e4b).fileName));

    // Idle again: an installed row switches at once.
    bed->writeLlm(LlmModel::e4b);
    // The file was written behind the provider's back, so it has to be told to look at the folder
    // again.
    container->invalidate(installedLlmsProvider);
    ASSERT_TRUE(waitUntil([&] { return trailingOf(LlmModel::e4b) == u"installed"_s; }));
    syncWait(picker.onTap(LlmModel::e4b));
    EXPECT_EQ(selection(), LlmModel::e4b);
    EXPECT_EQ(prompts->confirms().size(), asked);
}

TEST_F(ModelPickerModelTest, RemovalDiscardsOnlyAnOnDeviceCaptureUsingTheModel)
{
    // The stronger question needs three things together: the model is the one in use, the capture
    // runs on the device, and it has not finished. The first three rows each miss one of them. E2B
    // counts as in use although no selection is stored, since it is the default.
    const struct {
        const char *name;
        LlmModel removed;
        CaptureStage stage;
        bool cloud;
        QString confirmLabel;
        bool destructive;
        QStringList captureCalls;
    } cases[] = {
        {"the model in use, no capture", LlmModel::e2b, CaptureStage::done, false, u"Remove"_s, false, {}},
        {"the model in use, a cloud capture", LlmModel::e2b, CaptureStage::structuring, true, u"Remove"_s, false, {}},
        {"another model, an on-device capture", LlmModel::e4b, CaptureStage::recording, false, u"Remove"_s, false, {}},
        {"the model in use, an on-device capture", LlmModel::e2b, CaptureStage::structuring, false,
         u"Discard & remove"_s, true, {u"discard"_s}},
    };
    ModelPickerModel &picker = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass deletes one of the files, so both are written again before the next.
        bed->writeLlm(LlmModel::e2b);
        bed->writeLlm(LlmModel::e4b);
        container->invalidate(installedLlmsProvider);
        capture->calls.clear();
        capture->cloud = c.cloud;
        container->notifier(captureControllerProvider).setState(CaptureState().copyWith({.stage = c.stage}));
        const QString label = llmSpec(c.removed).label;

        // An empty answer is a dismissed dialog. It must act like a refusal and leave the file on
        // disk.
        prompts->answerConfirm(std::nullopt);
        syncWait(picker.confirmDelete(c.removed));
        // Taken as a copy, because the second confirmDelete below adds another prompt to the
        // recorded list.
        const ConfirmPrompt asked = prompts->confirms().last();
        EXPECT_EQ(asked.title, u"Remove "_s + label + u'?');
        // The destructive flag of the case also picks the message, so label, warning text and
        // style have to change together.
        EXPECT_EQ(asked.message, modelRemovalQuestionText(llmSpec(c.removed), c.destructive));
        EXPECT_EQ(asked.confirmLabel, c.confirmLabel);
        EXPECT_EQ(asked.destructive, c.destructive);
        EXPECT_TRUE(QFile::exists(bed->llmPath(c.removed))) << "dismissed: kept";

        prompts->answerConfirm(true);
        syncWait(picker.confirmDelete(c.removed));
        EXPECT_FALSE(QFile::exists(bed->llmPath(c.removed)));
        // Only the last case may discard, and exactly once; the dismissed question before it must
        // not have added a call.
        EXPECT_EQ(capture->calls, c.captureCalls);
        ASSERT_TRUE(waitUntil([&] { return trailingOf(c.removed) == u"download"_s; }));
        EXPECT_EQ(selection(), std::nullopt) << "removing a model leaves the selection as it was";
    }
}

TEST_F(ModelPickerModelTest, OpensAsASideFlyoutTitledLanguageModel)
{
    // The fake records the flyout instead of showing it, so the title and the QML address are
    // checked without loading any QML.
    syncWait(showModelPickerSheet(*container));
    ASSERT_EQ(prompts->flyouts().size(), 1);
    EXPECT_EQ(prompts->flyouts().at(0).title, u"LANGUAGE MODEL"_s);
    EXPECT_EQ(prompts->flyouts().at(0).body, QUrl(u"qrc:/Orvane/features/settings/ModelPickerBody.qml"_s));
}

} // namespace
} // namespace orvane::test
