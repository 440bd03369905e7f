// Regeneration of a stored note, on the device (scripted language model) and in the cloud (the raw
// test server): the other style kept as the alternate generation, pending notes, summary only,
// the statistics, the failures that leave the note as it was, and the retry on the device after
// the monthly cloud limit.

#include "capture_cloud_fixture.h"

#include "core/app/pro_cloud_controller.h"
#include "core/data/notes/note_repository.h"

#include "support/qt_printers.h"

using namespace orvane;
using namespace orvane::test;
using namespace std::chrono_literals;
using namespace Qt::Literals::StringLiterals;

namespace {

// Lower case and without punctuation, unlike the note bodies, so a check can tell the transcript
// from the note's own text.
const QString kTranscript = u"we ship the beta on friday and book the review room for monday"_s;
// A summary reply has the title on its first line and the points below it. The first line is 11
// characters and the point without its dash is 34.
const QString kSummary = u"Beta launch\n- The beta ships on Friday as agreed"_s;

// Reduces blocks to their texts, so comparisons ignore the other block fields.
QStringList textsOf(const QList<NoteBlock> &blocks)
{
    QStringList texts;
    for (const NoteBlock &block : blocks)
        texts.append(block.text);
    return texts;
}

// Adds a ready-made note and short calls to the cloud fixture. A test chooses the device with
// start() or the service with startInCloud(), scripts the replies, regenerates, and then reads the
// note back from the repository.
class Regenerate : public CloudCaptureTest
{
protected:
    /// A finished outline note with a transcript, a summary and statistics.
    QString finishedNote(bool pending = false, bool withStats = true)
    {
        const QString id = create(u"Beta launch"_s, {u"Ship the beta on Friday"_s, u"Book the review room"_s}, inbox);
        NoteUpdate filled;
        filled.rawTranscript = kTranscript;
        filled.summary = QStringList{u"The beta ships"_s};
        filled.style = NoteStyle::outline;
        filled.pending = pending;
        if (withStats) {
            // Small distinct figures show which ones a run replaced: the cloud test ends with 300
            // in place of 22 and still finds the 11.
            CaptureStats stats;
            stats.asrModel = u"base"_s;
            stats.outputChars = 5;
            stats.summarizeMs = 11;
            stats.structureMs = 22;
            filled.captureStats = stats;
        }
        syncWait(repo().updateNote(id, filled));
        return id;
    }
    int versions(const QString &id) { return int(syncWait(repo().getNoteVersions(id)).size()); }
    // The controller takes recordHistory before the style, while this helper takes the style first
    // so that the two flags can be left out. Settling afterwards lets work posted by the call
    // finish before the checks.
    void regenerate(const QString &id, NoteStyle style, bool recordHistory = true, bool summaryOnly = false)
    {
        syncWait(controller().regenerate(id, recordHistory, style, summaryOnly));
        settle();
    }
    /// The JSON body of the last structuring request.
    Json lastStructureRequest()
    {
        // Searches from the newest request back, because the server also records requests to other
        // targets. The signed index lets the loop end below zero, also when nothing was recorded.
        for (qsizetype i = server.requests().size() - 1; i >= 0; --i) {
            if (server.requests()[i].target == "/orvane/pro/structure")
                return Json::parse(server.requests()[i].body.toStdString());
        }
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // recorded and an empty object returned.
        ADD_FAILURE() << "no structuring request";
        return Json::object();
    }
};

} // namespace

TEST_F(Regenerate, SwitchingStylesKeepsThePreviousStyleAsTheAlternate)
{
    installModels();
    start();
    const QString id = finishedNote();

    // The runtime gives out its texts in order: the first answers the structuring, the second the
    // summary. Swapping them would store the summary as the body.
    bed->runtime->queueTexts({u"We ship the beta on Friday and book the review room."_s, kSummary});
    regenerate(id, NoteStyle::prose);
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    std::optional<Note> note = storedNote(id);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->style, NoteStyle::prose);
    EXPECT_EQ(note->title, u"Beta launch"_s) << "a finished note keeps its title";
    EXPECT_EQ(textsOf(note->blocks), QStringList{u"We ship the beta on Friday and book the review room."_s});
    // The title line of the reply is left out and the dash removed, which leaves the one point.
    EXPECT_EQ(note->summary, QStringList{u"The beta ships on Friday as agreed"_s});
    ASSERT_TRUE(note->altGeneration);
    // The alternate holds the complete earlier generation: style, title, body and summary, each as
    // finishedNote() made it.
    EXPECT_EQ(note->altGeneration->style, NoteStyle::outline);
    EXPECT_EQ(note->altGeneration->title, u"Beta launch"_s);
    EXPECT_EQ(textsOf(note->altGeneration->blocks),
              (QStringList{u"Ship the beta on Friday"_s, u"Book the review room"_s}));
    EXPECT_EQ(note->altGeneration->summary, QStringList{u"The beta ships"_s});
    EXPECT_EQ(versions(id), 1);
    ASSERT_TRUE(note->captureStats);
    // Regeneration does no speech recognition, so the speech model recorded earlier is kept.
    EXPECT_EQ(note->captureStats->asrModel, u"base"_s);
    // Body, title and summary are counted together: 52 + 11 + 34 = 97, which replaces the 5 of the
    // stored note.
    EXPECT_EQ(note->captureStats->outputChars,
              u"We ship the beta on Friday and book the review room."_s.size() + 11 + 34);
    EXPECT_EQ(note->captureStats->formatBackend, u"GPU"_s);

    // Back to the outline: the prose version becomes the alternate, and it is the source.
    bed->runtime->queueTexts({u"- Ship the beta on Friday\n- Book the review room early"_s, kSummary});
    regenerate(id, NoteStyle::outline);
    note = storedNote(id);
    ASSERT_TRUE(note && note->altGeneration);
    EXPECT_EQ(note->style, NoteStyle::outline);
    EXPECT_EQ(textsOf(note->blocks), (QStringList{u"Ship the beta on Friday"_s, u"Book the review room early"_s}));
    EXPECT_EQ(note->altGeneration->style, NoteStyle::prose);
    EXPECT_EQ(textsOf(note->altGeneration->blocks),
              QStringList{u"We ship the beta on Friday and book the review room."_s});
    // Each run so far held two conversations, structuring and then summary. Indexes 0 and 1 belong
    // to the prose run, so 2 is the structuring of the outline.
    const QStringList asked = bed->runtime->conversations()[2].queries;
    EXPECT_TRUE(asked.join(u' ').contains(u"We ship the beta on Friday and book the review room."_s));
    EXPECT_EQ(versions(id), 2);

    // The same style again, without history: the alternate stays and no version is saved.
    bed->runtime->queueTexts({u"- Ship the beta on Friday as planned today"_s, kSummary});
    regenerate(id, NoteStyle::outline, false);
    note = storedNote(id);
    ASSERT_TRUE(note && note->altGeneration);
    // The alternate changes only when the style does. Were it replaced here, the note would hold
    // two outlines and lose its prose.
    EXPECT_EQ(note->altGeneration->style, NoteStyle::prose);
    EXPECT_EQ(versions(id), 2);
}

TEST_F(Regenerate, APendingNoteGetsATitleAndLeavesThePendingStateWithoutAVersion)
{
    installModels();
    start();
    settings().setGenerateSummaries(false);
    const QString id = finishedNote(/*pending=*/true, /*withStats=*/false);

    QList<CaptureStage> stages;
    const Subscription following = container->listen(captureControllerProvider, [&](const CaptureState &now) {
        // Several states may be published within one stage; recording changes only keeps the
        // expected list free of repeats.
        if (stages.isEmpty() || stages.back() != now.stage)
            stages.append(now.stage);
    });
    // The first line of the second reply becomes the note's title. Its point is thrown away,
    // because summaries are off.
    bed->runtime->queueTexts(
        {u"- Ship the beta on Friday\n- Book the review room early"_s, u"Friday beta plan\n- Ship the beta on Friday"_s});
    regenerate(id, NoteStyle::prose);
    EXPECT_EQ(stages, (QList<CaptureStage>{CaptureStage::structuring, CaptureStage::summarizing, CaptureStage::saving,
                                           CaptureStage::done}))
        << "a pending note is summarised even with summaries off";
    const std::optional<Note> note = storedNote(id);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->title, u"Friday beta plan"_s);
    EXPECT_FALSE(note->pending);
    EXPECT_TRUE(note->summary.isEmpty()) << "summarised for the title, not stored with summaries off";
    EXPECT_FALSE(note->altGeneration) << "a pending note has no body worth keeping";
    EXPECT_FALSE(note->captureStats);
    // The helper asks for history by default, so the missing version comes from the note being
    // pending and not from the request.
    EXPECT_EQ(versions(id), 0);
    EXPECT_EQ(state().savedNoteId, id);
}

TEST_F(Regenerate, SummaryOnlyOnTheDeviceReplacesOnlyTheSummary)
{
    installModels();
    start();
    settings().setGenerateSummaries(false);
    const QString id = create(u"Plan"_s, {u"First point"_s}, inbox);
    // One reply is queued because no structuring takes place. The note has no transcript, so its
    // own text is what gets summarised.
    bed->runtime->queueTexts({u"Plan\n- One point to remember\n- Two points to remember"_s});
    regenerate(id, NoteStyle::outline, false, true);
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    const std::optional<Note> note = storedNote(id);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->summary, (QStringList{u"One point to remember"_s, u"Two points to remember"_s}))
        << "stored whatever the setting says";
    EXPECT_EQ(textsOf(note->blocks), QStringList{u"First point"_s});
    // This request passed false for history; the cloud test shows that a summary alone does save a
    // version when asked.
    EXPECT_EQ(versions(id), 0);
}

TEST_F(Regenerate, FailuresEndWithTheirTextAndLeaveTheNote)
{
    start();
    const QString id = finishedNote();
    const QString bare = create(u"Bare"_s, {u"no transcript"_s}, inbox);
    // Each call runs a whole regeneration, so the order of the calls matters: the models are
    // installed partway through.
    const auto expectError = [&](const QString &noteId, const QString &error, const char *name) {
        regenerate(noteId, NoteStyle::prose);
        EXPECT_EQ(state().stage, CaptureStage::error) << name;
        EXPECT_EQ(state().error, error) << name;
    };
    // The models are missing here as well, yet the error names the note: the lookup comes before
    // the models are loaded.
    expectError(u"missing"_s, u"That note could not be found."_s, "missing note");
    // This note has all it needs, which leaves the missing models as the one reason to fail. It
    // has to run before installModels().
    expectError(id, u"The AI models could not be loaded."_s, "no models");

    installModels();
    expectError(bare, u"This note has no transcript to regenerate from."_s, "no transcript");
    // The model delivers part of an answer and then fails, so the checks below also prove that
    // half a body is not stored.
    bed->runtime->queueReply({.pieces = {u"- half"_s}, .failure = u"the model crashed"_s});
    regenerate(id, NoteStyle::prose);
    EXPECT_EQ(state().stage, CaptureStage::error);
    // Just the fixed first line is compared; the text after the line break is left open.
    EXPECT_TRUE(state().error.value_or(QString()).startsWith(u"Could not regenerate the note.\n"_s))
        << state().error.value_or(QString()).toStdString();

    // The same note went through two failed runs, one without models and one broken off, and must
    // still be as finishedNote() made it.
    const std::optional<Note> note = storedNote(id);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->style, NoteStyle::outline);
    EXPECT_EQ(textsOf(note->blocks), (QStringList{u"Ship the beta on Friday"_s, u"Book the review room"_s}));
    EXPECT_FALSE(note->altGeneration);
    EXPECT_EQ(versions(id), 0);
    EXPECT_TRUE(logText().contains(u"capture.failed"_s));
}

TEST_F(Regenerate, InTheCloudTheServiceStructuresAndItsFiguresReplaceTheStructuringOnes)
{
    // The answer is a stream of two events: the token carries the body text, and done carries the
    // summary and the statistics. The two raw strings join into one JSON object, which has no
    // summarizeMs on purpose, as a check below depends on it.
    answerStructure(stream(sse("token", R"({"text":"We ship on Friday."})")
                           + sse("done", R"({"summary":"Beta\n- Ships Friday",)"
                                         R"("stats":{"outputChars":40,"formatModel":"cloud-llm","structureMs":300}})")));
    startInCloud();
    const QString id = finishedNote();
    regenerate(id, NoteStyle::prose);
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    EXPECT_TRUE(controller().usesCloud());

    const Json asked = lastStructureRequest();
    EXPECT_EQ(asked["text"], kTranscript.toStdString()) << "prose is made from the transcript";
    EXPECT_EQ(asked["style"], "prose");
    EXPECT_EQ(asked["summaryOnly"], false);

    const std::optional<Note> note = storedNote(id);
    ASSERT_TRUE(note && note->captureStats && note->altGeneration);
    EXPECT_EQ(textsOf(note->blocks), QStringList{u"We ship on Friday."_s});
    EXPECT_EQ(note->summary, QStringList{u"Ships Friday"_s});
    EXPECT_EQ(note->altGeneration->style, NoteStyle::outline);
    // The service's own count is stored as sent. It is not worked out here: the body alone has 18
    // characters.
    EXPECT_EQ(note->captureStats->outputChars, 40);
    EXPECT_EQ(note->captureStats->formatModel, u"cloud-llm"_s);
    // The service sent this figure, so it replaces the 22 measured before.
    EXPECT_EQ(note->captureStats->structureMs, 300);
    EXPECT_EQ(note->captureStats->summarizeMs, 11) << "kept when the service sends none";
    EXPECT_EQ(note->captureStats->formatBackend, u"Cloud"_s);
    EXPECT_EQ(versions(id), 1);

    // Summary only sends the note's own text, even without a transcript.
    const QString bare = create(u"Bare"_s, {u"First point"_s}, inbox);
    // No token event this time: a summary-only answer brings no body, and done alone completes it.
    answerStructure(stream(sse("done", R"({"summary":"Bare\n- One"})")));
    regenerate(bare, NoteStyle::outline, true, true);
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    EXPECT_EQ(lastStructureRequest()["summaryOnly"], true);
    EXPECT_EQ(lastStructureRequest()["text"], "First point");
    EXPECT_EQ(storedNote(bare)->summary, QStringList{u"One"_s});
    // History was requested, so replacing just the summary saves a version too.
    EXPECT_EQ(versions(bare), 1);
}

TEST_F(Regenerate, CloudRefusalsLeaveTheNoteAsItWas)
{
    struct Case {
        const char *name;
        RawResponse answer;
        QString error;
        bool capReached;
    };
    // The first two rows share status 429 and differ in the code sent with it. Only
    // pro_cap_reached sets capReached, the flag on which the screen offers the switch to the
    // device; busy must not set it.
    const Case cases[] = {
        {"monthly limit", refusal(429, "pro_cap_reached"),
         u"You\u2019ve reached this month\u2019s Pro cloud processing limit."_s, true},
        {"busy", refusal(429, "pro_busy"), u"Cloud processing is busy right now. Try again in a moment."_s, false},
        {"other status", refusal(500, "boom"), u"Cloud processing couldn\u2019t finish."_s, false},
        {"no connection", {.drop = true}, u"Couldn\u2019t reach cloud processing \u2014 you appear to be offline."_s,
         false},
    };
    startInCloud();
    const QString id = finishedNote();
    for (const Case &c : cases) {
        // One note serves all the cases, so a change left behind by one refusal would also show in
        // the cases after it.
        answerStructure(c.answer);
        regenerate(id, NoteStyle::prose);
        EXPECT_EQ(state().stage, CaptureStage::error) << c.name;
        EXPECT_EQ(state().error, c.error) << c.name;
        EXPECT_EQ(state().capReached, c.capReached) << c.name;
        const std::optional<Note> note = storedNote(id);
        ASSERT_TRUE(note) << c.name;
        EXPECT_EQ(note->style, NoteStyle::outline) << c.name;
        EXPECT_FALSE(note->altGeneration) << c.name;
        // History was requested, so a count of zero shows that no version is saved for a run that
        // fails.
        EXPECT_EQ(versions(id), 0) << c.name;
    }
}

TEST_F(Regenerate, RetryLocallyAfterTheMonthlyLimitRepeatsTheSameRequestOnTheDevice)
{
    installModels();
    startInCloud();
    const QString id = finishedNote();
    answerStructure(refusal(429, "pro_cap_reached"));
    // Neither flag has its default value here, so the retry can pass only if it remembers both: no
    // history, and the summary alone.
    regenerate(id, NoteStyle::outline, false, true);
    ASSERT_TRUE(state().capReached);
    // The refusal by itself starts nothing on the device; that waits for the user's choice.
    EXPECT_TRUE(bed->runtime->conversations().isEmpty());

    // The user chose the device until the limit resets.
    syncWait(container->notifier(proCloudProvider).engage());
    // A single text is queued. A retry that forgot summaryOnly would use it for structuring and
    // then have none for the summary.
    bed->runtime->queueTexts({u"Beta\n- The summary was made here on this device"_s});
    syncWait(controller().retryLocally());
    settle();
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    EXPECT_FALSE(controller().usesCloud());
    ASSERT_EQ(bed->runtime->conversations().size(), 1) << "one summary, no structuring";
    const std::optional<Note> note = storedNote(id);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->summary, QStringList{u"The summary was made here on this device"_s});
    EXPECT_EQ(note->style, NoteStyle::outline);
    EXPECT_EQ(versions(id), 0) << "the request did not ask for history";
}

TEST_F(Regenerate, RetryLocallyFinishesAStoredTranscriptOrReportsNothingToProcess)
{
    installModels();
    start();
    // Nothing current: nothing happens.
    syncWait(controller().retryLocally());
    // The stage is still the one a new controller starts in, and no error is reported.
    EXPECT_EQ(state().stage, CaptureStage::preparing);

    // A capture whose note has neither transcript nor audio has nothing to retry.
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    // Cancelling ends the recording, but the controller still knows which note it belonged to.
    // That is why the retry below reports an error instead of doing nothing as above.
    syncWait(controller().cancel());
    syncWait(controller().retryLocally());
    EXPECT_EQ(state().stage, CaptureStage::error);
    EXPECT_EQ(state().error, u"There\u2019s no saved audio to process on this device."_s);

    // One whose transcript was stored before the cloud refused: "Finish note" on the device.
    begin();
    ASSERT_EQ(state().stage, CaptureStage::recording);
    // The id is taken while the capture is active, because the note is updated and read back by it
    // later.
    const QString captured = state().activeNoteId.value_or(QString());
    NoteUpdate transcribed;
    // A stored transcript on a pending note is what an interrupted capture leaves behind, and it
    // gives the retry something to work from without audio.
    transcribed.rawTranscript = kTranscript;
    transcribed.pending = true;
    syncWait(repo().updateNote(captured, transcribed));
    syncWait(controller().cancel());
    // Two replies are needed, as for a pending note: one for the body, and one whose first line
    // becomes the title.
    bed->runtime->queueTexts(
        {u"- Ship the beta on Friday\n- Book the review room early"_s, u"Beta plan\n- Ship the beta on Friday for real"_s});
    syncWait(controller().retryLocally());
    settle();
    ASSERT_EQ(state().stage, CaptureStage::done) << state().error.value_or(QString()).toStdString();
    const std::optional<Note> finished = storedNote(captured);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->title, u"Beta plan"_s);
    EXPECT_FALSE(finished->pending);
    // Finishing a pending note replaces no earlier generation, so there is nothing to save as a
    // version.
    EXPECT_EQ(versions(captured), 0);
}
