/*
 * Takes recorded speech through transcription and shaping to a stored note, with scripted replies
 * standing in for the language model. A test queues the replies, records through recordSpeech(),
 * stops the capture and reads the note back from storage. The replies are used up in the order the
 * capture asks: structure, then summary, then title, so they have to be queued in that order
 * before the stop. The last test calls the fallback title directly, without a capture.
 */
#include "capture_controller_fixture.h"

#include "core/data/notes/note_repository.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Compared as a whole with the text of the pending note's block, so a change to the wording in the
// app has to be made here too.
const QString kShapePending = u"The transcript is saved, but shaping didn\u2019t finish. Click \u201cFinish note\u201d to "
                              u"complete it \u2014 no need to transcribe again."_s;
const QString kHeard = u"we agreed to ship the beta on friday and to book the review room"_s;

class OnDeviceShaping : public CaptureControllerTest
{
protected:
    /// Records two seconds with both models installed; the speech model hears kHeard. Returns the
    /// note the recording writes.
    QString recordSpeech()
    {
        // Models and the heard text have to be in place before the capture begins.
        installModels();
        answerSegments({kHeard});
        start();
        begin();
        EXPECT_EQ(state().stage, CaptureStage::recording);
        push(FakeRecorder::tone(2000));
        // The note exists while the recording still runs, so its id is taken here, before the
        // stop. An empty string means there was none.
        return state().activeNoteId.value_or(QString());
    }

    /// Stops the recording and follows the stages it passes through until it ends.
    QList<CaptureStage> stopAndFollow()
    {
        QList<CaptureStage> stages;
        // Progress within one stage also notifies, so a stage is added only when it differs from
        // the last. Listening starts before the stop, or the first stages would be lost.
        const Subscription following = container->listen(captureControllerProvider, [&](const CaptureState &now) {
            if (stages.isEmpty() || stages.back() != now.stage)
                stages.append(now.stage);
        });
        syncWait(controller().stop());
        return stages;
    }

    ScriptedLlmRuntime &llm() { return *bed->runtime; }
};

} // namespace

TEST_F(OnDeviceShaping, WithSummariesOffTheNoteHasNoSummaryAndNoSummarisingTime)
{
    const QString structured = u"# Weekly planning\n\n- Ship the beta on Friday\n- Book the review room"_s;
    // A single reply is enough: with summaries off and a heading to take the title from,
    // structuring is the only question to the model.
    llm().queueTexts({structured});
    const QString noteId = recordSpeech();
    // Changed while the recording runs, so the capture has to go by the setting as it is after the
    // stop.
    settings().setGenerateSummaries(false);

    const QList<CaptureStage> stages = stopAndFollow();
    EXPECT_EQ(stages, (QList<CaptureStage>{CaptureStage::encoding, CaptureStage::transcribing,
                                           CaptureStage::structuring, CaptureStage::saving, CaptureStage::done}));
    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Weekly planning"_s) << "the heading names the note; the model is not asked";
    EXPECT_EQ(llm().conversations().size(), 1);
    EXPECT_TRUE(note->summary.isEmpty());
    ASSERT_TRUE(note->captureStats);
    EXPECT_EQ(note->captureStats->summarizeMs, 0);
    // Counts the model's text as it came, with the heading and the list markers, and not the text
    // of the blocks.
    EXPECT_EQ(note->captureStats->outputChars, structured.size());
    EXPECT_EQ(note->rawTranscript, kHeard);
    EXPECT_FALSE(note->pending);
    // The heading has become the title, so only the two list items remain as blocks.
    ASSERT_EQ(note->blocks.size(), 2);
    EXPECT_EQ(note->blocks[0].text, u"Ship the beta on Friday"_s);
}

TEST_F(OnDeviceShaping, WithoutHeadlineOrHeadingTheModelTitlesTheNoteAndItsFailureFallsBackToTheParsedTitle)
{
    struct Case {
        const char *name;
        QList<ScriptedReply> titleReplies;
        QString title;
    };
    const ScriptedReply blank{.pieces = {u"  "_s}};
    // The fallback title is the first eight words of the structured text, without the full stop
    // after the eighth, "agreed".
    const QList<Case> cases{
        {"the model titles", {ScriptedReply{.pieces = {u"Title: Hiring plan"_s}}}, u"Hiring plan"_s},
        {"the model fails", {ScriptedReply{.failure = u"the model stopped"_s}},
         u"The budget review went well and everyone agreed"_s},
        // An empty title is asked again twice before the model gives up.
        {"the model answers nothing", {blank, blank, blank}, u"The budget review went well and everyone agreed"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        // The scripted runtime is shared by the cases and keeps its conversations, so each case
        // counts from here: 2 + 1 = 3 for a single title reply, 2 + 3 = 5 for three blank ones.
        const qsizetype asked = llm().conversations().size();
        // Each case records anew, so it gets its own recorder with an input device, and the list
        // of earlier ones is emptied.
        recorder = std::make_shared<FakeRecorder>();
        recorder->setInputDevices({usbMic()});
        recorders.clear();
        // The first text has no heading, which is what makes the capture ask for a title. The
        // second is the summary.
        llm().queueTexts({u"The budget review went well and everyone agreed. We will hire two people in March "
                          u"for the new platform team."_s,
                          u"- The budget grows by ten percent\n- Two new hires in March"_s});
        for (const ScriptedReply &reply : row.titleReplies)
            llm().queueReply(reply);
        const QString noteId = recordSpeech();

        syncWait(controller().stop());
        ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
        EXPECT_EQ(llm().conversations().size() - asked, 2 + row.titleReplies.size()) << "structure, summary, title";
        EXPECT_EQ(llm().queuedReplies(), 0);
        const std::optional<Note> note = storedNote(noteId);
        ASSERT_TRUE(note);
        EXPECT_EQ(note->title, row.title);
        EXPECT_EQ(note->summary, (QStringList{u"The budget grows by ten percent"_s, u"Two new hires in March"_s}));
        // Ends this case's capture, so that the next recordSpeech() starts with a new container.
        container.reset();
    }
}

TEST_F(OnDeviceShaping, AFailedStructuringLeavesThePendingNoteWithItsTranscriptForFinishNote)
{
    llm().queueReply({.failure = u"the model ran out of memory"_s});
    const QString noteId = recordSpeech();
    // Taken before the stop, so that the refresh made by the clean-up is counted however early it
    // comes.
    const int refreshes = countNoteRefreshes();

    const QList<CaptureStage> stages = stopAndFollow();
    EXPECT_EQ(stages.back(), CaptureStage::error);
    EXPECT_TRUE(stages.contains(CaptureStage::structuring));
    const QString error = state().error.value_or(QString());
    // The first line is the general message and the model's own reason comes after it.
    EXPECT_TRUE(error.startsWith(u"Processing failed.\n"_s)) << error.toStdString();
    EXPECT_TRUE(error.contains(u"the model ran out of memory"_s)) << error.toStdString();
    EXPECT_TRUE(logText().contains(u"capture.failed structuring Processing failed."_s)) << logText().toStdString();

    // The failed-capture clean-up has run and left the note as it was.
    ASSERT_TRUE(waitUntil([&] { return noteRefreshes > refreshes; }));
    const std::optional<Note> note = storedNote(noteId);
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->pending);
    // The transcript was stored before shaping began, so the failure does not lose it and the note
    // can be finished from it.
    EXPECT_EQ(note->rawTranscript, kHeard);
    ASSERT_EQ(note->blocks.size(), 1);
    EXPECT_EQ(note->blocks[0].text, kShapePending);
    EXPECT_EQ(note->title, u"Processing\u2026"_s);
    ASSERT_TRUE(note->audioPath);
    EXPECT_TRUE(QFile::exists(*note->audioPath)) << "the recording stays with the note";
    // The failed run must also give up its use of the models, or they would stay in use with no
    // capture running.
    EXPECT_EQ(container->read(modelServiceProvider)->useCount(), 0);
}

TEST(OnDeviceShapingFallbackTitle, TakesTheFirstEightWordsOfTheFirstNonEmptyLine)
{
    // The title depends only on the order and text of the blocks, so the id is left empty and the
    // position is 0.
    const auto paragraph = [](const QString &text) { return NoteBlock{QString(), NoteBlockType::paragraph, text, 0}; };
    struct Case {
        const char *name;
        QList<NoteBlock> blocks;
        QString title;
    };
    // Tabs and runs of spaces become one space, and a block holding only a no-break space counts
    // as empty. Eight words can still be too long: the last case keeps five whole words, 59
    // characters, and adds an ellipsis as the 60th; "modernisation" would have made it 73.
    const QList<Case> cases{
        {"no blocks", {}, u"New note"_s},
        {"only empty first lines", {paragraph(u" \n"_s), paragraph(QString())}, u"New note"_s},
        {"twelve short words",
         {paragraph(u"  one two three four five six seven eight nine ten eleven twelve\nsecond line"_s)},
         u"one two three four five six seven eight"_s},
        {"the first non-empty block", {paragraph(u"\u00a0"_s), paragraph(u"Call\tthe   bank"_s)}, u"Call the bank"_s},
        {"eight long words",
         {paragraph(u"Extraordinarily comprehensive quarterly infrastructure four modernisation "
                    u"responsibilities notwithstanding reconsiderations"_s)},
         u"Extraordinarily comprehensive quarterly infrastructure four\u2026"_s},
    };
    for (const Case &row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CaptureController::_fallbackTitle(row.blocks), row.title);
    }
}
