#pragma once

// A real note store and a page with the UiHost over it (fixtures/ui/PromptStage.qml), whose state
// container reads that store, with scripted prompts, a recording router and the app-wide toast
// host: the move dialog and the notebook actions run here as in the app.

#include "core/data/note_repository_provider.h"
#include "core/widgets/prompt_service.h"
#include "core/widgets/prompts.h"
#include "features/notes/actions/move_sheet.h"
#include "router/router.h"
#include "support/fixtures.h"
#include "support/note_store_fixture.h"
#include "support/ui/fake_prompts.h"
#include "support/ui/qml_harness.h"
#include "support/ui/recording_router.h"
#include "support/ui/toast_recorder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace orvane::test {

class ActionsStage : public NoteStoreTest
{
protected:
    void SetUp() override
    {
        NoteStoreTest::SetUp();
        // The fixture owns the repository; the container only borrows it.
        std::shared_ptr<NoteRepository> borrowed(&repo(), [](NoteRepository *) {});
        ui = std::make_unique<QmlHarness>(
            std::vector<Override>{noteRepositoryProvider.overrideWithValue(borrowed),
                                  promptsProvider.overrideWithValue(std::shared_ptr<Prompts>(prompts)),
                                  routerProvider.overrideWithValue(std::shared_ptr<Router>(router))},
            QSize(1000, 800));
        ASSERT_TRUE(ui->loadFile(QUrl::fromLocalFile(fixturePath(QStringLiteral("ui/PromptStage.qml")))))
            << ui->errors().toStdString();
    }
    void TearDown() override
    {
        ui.reset();
        NoteStoreTest::TearDown();
    }

    ProviderContainer &container() { return ui->container(); }

    /// The open move dialog's model, once its entrance has ended and its rows have loaded.
    MoveSheetModel *sheet()
    {
        const bool shown = QTest::qWaitFor(
            [] {
                PromptService *host = PromptService::current();
                return host && host->count() > 0 && host->allShown();
            },
            5000);
        if (!shown) {
            ADD_FAILURE() << "The move dialog never showed";
            return nullptr;
        }
        auto *request = qobject_cast<MoveSheetRequest *>(PromptService::current()->top());
        if (!request) {
            ADD_FAILURE() << "The open prompt is not the move dialog";
            return nullptr;
        }
        MoveSheetModel *model = request->model();
        if (!QTest::qWaitFor([&] { return model->rowCount() > 0 || !model->emptyHint().isEmpty(); }, 5000))
            ADD_FAILURE() << "The move dialog's rows never loaded";
        return model;
    }
    /// Whether every prompt has gone.
    bool closed()
    {
        return QTest::qWaitFor([] { return PromptService::current()->count() == 0; }, 5000);
    }
    /// The rows' titles, each "•" after it when it carries the current-place dot and "›" when its
    /// chevron opens it.
    static QStringList rowsOf(const MoveSheetModel &model)
    {
        QStringList titles;
        for (const MoveSheetModel::Row &row : model.rows())
            titles.append(row.title + (row.selected ? QStringLiteral(" •") : QString())
                          + (row.canOpen ? QStringLiteral(" ›") : QString()));
        return titles;
    }
    /// The index of the row titled `title`, or -1.
    static int rowNamed(const MoveSheetModel &model, const QString &title)
    {
        for (int i = 0; i < model.rows().size(); ++i) {
            if (model.rows().at(i).title == title)
                return i;
        }
        return -1;
    }
    /// A store write that fails from now on, as a full disk would.
    void failUpdatesOf(const QString &table)
    {
        // `table` comes from the test itself.
        plain(QStringLiteral("CREATE TEMP TRIGGER fail_%1 BEFORE UPDATE ON %1 BEGIN SELECT RAISE(ABORT, 'database or "
                             "disk is full'); END")
                  .arg(table));
    }

    std::shared_ptr<FakePrompts> prompts = std::make_shared<FakePrompts>();
    std::shared_ptr<RecordingRouter> router = std::make_shared<RecordingRouter>();
    ToastRecorder toasts;
    std::unique_ptr<QmlHarness> ui;
};

} // namespace orvane::test
