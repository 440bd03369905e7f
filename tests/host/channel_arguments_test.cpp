/*
 * Checks how the typed getters read one named argument from a method call. Each getter looks the
 * key up in a QVariantMap and tests the stored type strictly, with no QVariant conversion.
 * Whatever does not fit yields false, an empty string or the caller's default, so a malformed call
 * never reads as a real value.
 */
#include "channels/channel_arguments.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <climits>

using namespace orvane;

namespace {

MethodCall withValue(const QVariant &value)
{
    return MethodCall{QStringLiteral("m"), QVariantMap{{QStringLiteral("k"), value}}};
}

const QString key = QStringLiteral("k");

// The hash does contain the key with a true value, yet it reads as missing, since QVariantHash is
// a different type from QVariantMap.
TEST(HostStartupArguments, NonMapArgumentsReadAsMissing)
{
    const QVariant nonMaps[] = {QVariant(),
                                QVariant::fromValue(nullptr),
                                QVariantList{true},
                                QVariant(QStringLiteral("k")),
                                QVariantHash{{key, true}}};
    for (const QVariant &arguments : nonMaps) {
        SCOPED_TRACE(arguments.metaType().name());
        const MethodCall call{QStringLiteral("m"), arguments};
        EXPECT_FALSE(GetBoolArgument(call, key));
        EXPECT_EQ(GetIntArgument(call, key, 42), 42);
        EXPECT_TRUE(GetStringArgument(call, key).isEmpty());
    }
}

// QVariant itself would convert 1 and the text "true" to true, so these rows show that the getter
// checks the type first.
TEST(HostStartupArguments, BoolIsTrueOnlyForATrueBool)
{
    EXPECT_TRUE(GetBoolArgument(withValue(true), key));
    EXPECT_FALSE(GetBoolArgument(withValue(false), key));
    EXPECT_FALSE(GetBoolArgument(withValue(1), key));
    EXPECT_FALSE(GetBoolArgument(withValue(QStringLiteral("true")), key));
    EXPECT_FALSE(GetBoolArgument(withValue(QVariant::fromValue(nullptr)), key));
    EXPECT_FALSE(GetBoolArgument(withValue(true), QStringLiteral("other")));
}

// Wide integers are cut to their low 32 bits, not clamped: 0x100000005 gives 5, and 0x80000000
// sets just the sign bit and gives INT_MIN. The default is 7 so that a converted 5.0 or "5" would
// show up as 5.
TEST(HostStartupArguments, IntKeepsLowBitsOfWideValuesAndDefaultsOtherwise)
{
    struct Case {
        const char *name;
        QVariant value;
        int expected;
    };
    const Case cases[] = {
        {"32-bit", QVariant(16000), 16000},
        {"negative 32-bit", QVariant(-1), -1},
        {"64-bit small", QVariant(qlonglong(48000)), 48000},
        {"64-bit low bits", QVariant(qlonglong(0x100000005LL)), 5},
        {"64-bit sign bit of the low half", QVariant(qlonglong(0x80000000LL)), INT_MIN},
        {"64-bit negative", QVariant(qlonglong(-2)), -2},
        {"double", QVariant(5.0), 7},
        {"string", QVariant(QStringLiteral("5")), 7},
        {"bool", QVariant(true), 7},
        {"null", QVariant::fromValue(nullptr), 7},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetIntArgument(withValue(c.value), key, 7), c.expected);
    }
    EXPECT_EQ(GetIntArgument(withValue(3), QStringLiteral("other"), 7), 7);
}

// A number and a byte array could both be converted to text by QVariant, but they count as no
// string here.
TEST(HostStartupArguments, StringIsEmptyUnlessAString)
{
    EXPECT_EQ(GetStringArgument(withValue(QStringLiteral("/tmp/a b.pcm")), key), QStringLiteral("/tmp/a b.pcm"));
    EXPECT_TRUE(GetStringArgument(withValue(QString()), key).isEmpty());
    EXPECT_TRUE(GetStringArgument(withValue(5), key).isEmpty());
    EXPECT_TRUE(GetStringArgument(withValue(QByteArray("x")), key).isEmpty());
    EXPECT_TRUE(GetStringArgument(withValue(QVariant::fromValue(nullptr)), key).isEmpty());
}

} // namespace
