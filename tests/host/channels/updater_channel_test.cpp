/*
 * Pins down the answers to a package update call and the texts made from result codes. The fixture
 * test goes through the messengers, while the others call the handler and the completion directly
 * with a reply that stores its result in an optional. The argument check comes before the
 * dispatcher check, and a valid uri with a dispatcher still ends in a refusal.
 */
#include "channel_test_support.h"

#include "channels/hresult.h"
#include "channels/updater_channel.h"

using namespace orvane;

namespace {

const QString kUpdater = QStringLiteral("app.orvane/updater");
const QString kApply = QStringLiteral("applyPackageUpdate");

class HostChannelUpdater : public test::HostChannelFixture
{
};

TEST_F(HostChannelUpdater, AnswersArgsForAMissingUriAndRefusesToInstallOtherwise)
{
    struct Case {
        const char *name;
        QVariant arguments;
        QString code;
        QString message;
    };
    // A missing, wrongly typed or empty uri gets the same answer; the number 5 is not turned into
    // the text "5". The code in the last row is the text of kENotImpl.
    const Case cases[] = {
        {"no arguments", QVariant(), QStringLiteral("args"), QStringLiteral("uri is required")},
        {"uri as a number", QVariantMap{{QStringLiteral("uri"), 5}}, QStringLiteral("args"),
         QStringLiteral("uri is required")},
        {"empty uri", QVariantMap{{QStringLiteral("uri"), QString()}}, QStringLiteral("args"),
         QStringLiteral("uri is required")},
        // An unsigned download is never installed in place.
        {"a package uri", QVariantMap{{QStringLiteral("uri"), QStringLiteral("https://example.org/orvane.msix")}},
         QStringLiteral("update_failed"), QStringLiteral("0x80004001")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = call(kUpdater, kApply, c.arguments);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->kind, MethodResult::Kind::Error);
        EXPECT_EQ(result->code, c.code);
        EXPECT_EQ(result->message, c.message);
        EXPECT_FALSE(result->details.isValid());
    }
}

TEST(HostChannelUpdaterWithoutDispatcher, AnswersDispatcherUnavailable)
{
    std::optional<MethodResult> result;
    // No dispatcher is passed. The reply has to run before the handler returns, because the result
    // is read on the next line without waiting.
    HandleUpdaterCall({kApply, QVariantMap{{QStringLiteral("uri"), QStringLiteral("https://example.org/a.msix")}}},
                      [&result](MethodResult r) { result = std::move(r); });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->code, QStringLiteral("update_failed"));
    EXPECT_EQ(result->message, QStringLiteral("dispatcher unavailable"));

    // The argument check still comes first.
    HandleUpdaterCall({kApply, {}}, [&result](MethodResult r) { result = std::move(r); });
    // The optional still held "update_failed" from the first call, so finding "args" here shows
    // that the second call replied as well.
    EXPECT_EQ(result->code, QStringLiteral("args"));
}

TEST(HostChannelHResult, FailuresAreWrittenAsEightUpperCaseHexDigits)
{
    // The codes are signed but written by their bits, so -1 becomes 0xFFFFFFFF. Small values are
    // padded with zeros to eight digits.
    const std::pair<HResult, const char *> cases[] = {
        {kEFail, "0x80004005"},
        {kENotImpl, "0x80004001"},
        {static_cast<HResult>(0x80070002u), "0x80070002"},
        {static_cast<HResult>(0x8000000Au), "0x8000000A"},
        {-1, "0xFFFFFFFF"},
        {1, "0x00000001"},
    };
    for (const auto &[code, text] : cases)
        EXPECT_EQ(FormatHResult(code), QString::fromLatin1(text));
}

TEST(HostChannelHResult, CompletionAnswersFailuresAsUpdateFailedAndTheRestAsNull)
{
    std::optional<MethodResult> result;
    const MethodReply reply = [&result](MethodResult r) { result = std::move(r); };

    CompletePackageUpdate(reply, kEFail);
    EXPECT_EQ(result->kind, MethodResult::Kind::Error);
    EXPECT_EQ(result->code, QStringLiteral("update_failed"));
    EXPECT_EQ(result->message, QStringLiteral("0x80004005"));

    // Success is any code that is not negative, so 1 must answer null just as 0 does. Each reply
    // overwrites the stored result, which starts out as the error from above.
    for (const HResult success : {HResult(0), HResult(1)}) {
        CompletePackageUpdate(reply, success);
        EXPECT_EQ(result->kind, MethodResult::Kind::Success);
        EXPECT_TRUE(result->value.isNull());
    }
}

} // namespace
