#pragma once

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace orvane::test {

/// A test with a fresh temporary folder, removed afterwards.
class TempDirTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()) << m_dir.errorString().toStdString(); }
    /// The folder's path.
    QString dir() const { return m_dir.path(); }
    /// A path inside the folder.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace orvane::test
