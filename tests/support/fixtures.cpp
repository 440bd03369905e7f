/*
 * Joins the build-time ORVANE_FIXTURES_DIR and a name, without checking existence.
 */
#include "support/fixtures.h"

namespace orvane::test {
QString fixturePath(const QString &name)
{
    return QStringLiteral(ORVANE_FIXTURES_DIR "/") + name;
}
}
