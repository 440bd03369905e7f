#pragma once

#include <QString>

namespace orvane::test {
/// Absolute path of a file under tests/fixtures.
QString fixturePath(const QString &name);
}
