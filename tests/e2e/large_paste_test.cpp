// A 50 MB paste into a local shell: it arrives byte for byte while a key typed in the pane beside it
// reaches that pane's shell at once.
#include "e2e/e2e_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace vt::e2e::large_paste_test {

class LargePaste : public E2eTest
{
protected:
    // The app's peak resident memory so far, in MiB.
    qint64 peakMiB()
    {
        QFile status(QStringLiteral("/proc/%1/status").arg(app().pid()));
        if (!status.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024;
        }
        return -1;
    }

    int shells() { return int(readFile(homePath(QStringLiteral("shells"))).split(u'\n', Qt::SkipEmptyParts).size()); }

    // Another X client owns the clipboard with the file's text, as a copy in any app leaves it.
    void setClipboard(const QString &file)
    {
        QProcess xclip;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display().name());
        xclip.setProcessEnvironment(env);
        // It forks to serve the selection and the parent ends; the child ends with the display.
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-i"), file});
        ASSERT_TRUE(xclip.waitForFinished(60000)) << "xclip did not take the clipboard";
    }
};

TEST_F(LargePaste, FiftyMegabytesArriveWholeWhileAKeyInAnotherPaneIsAnsweredAtOnce)
{
    startAtLocalPrompt();
    display().key(QStringLiteral("super+d"));
    ASSERT_TRUE(waitUntil([&] { return shells() == 2 && terminals().size() == 2; })) << "Super+D did not split the pane";

    // Lines of Korean and ASCII, LF only and short of the terminal's line limit: pasted, each line
    // ends with Return's CR, which the shell's terminal in its usual mode turns back into LF.
    QByteArray text;
    text.reserve(50 << 20);
    for (int i = 0; text.size() < (50 << 20) - 100; ++i)
        text += "줄 " + QByteArray::number(i) + " — the quick brown fox jumps over the lazy dog 0123456789\n";
    const QString source = homePath(QStringLiteral("source.txt"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(text), text.size());
    }
    const QByteArray hash = QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
    const qsizetype size = text.size();
    text = QByteArray();
    ASSERT_NO_FATAL_FAILURE(setClipboard(source));

    // The right pane (it has the keyboard after the split) notes when a key reaches its shell, and
    // how much of the paste had arrived by then.
    typeLine(QStringLiteral("read -rsn1 k; t=$EPOCHREALTIME; echo \"$t $(stat -c %s ~/pasted)\" > ~/keyat"));
    click(terminals()[0]);
    typeLine(QStringLiteral("stty -echo; head -c %1 > ~/pasted; stty echo; sha256sum < ~/pasted > ~/pasted.sum").arg(size));
    // The file exists once the shell set up head's output: its terminal no longer echoes, and the
    // line editor has let go of it.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(homePath(QStringLiteral("pasted"))); }));
    const qint64 peakBefore = peakMiB();
    const qint64 pastedAt = QDateTime::currentMSecsSinceEpoch();
    display().key(QStringLiteral("ctrl+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(homePath(QStringLiteral("pasted"))).size() > 0; }))
        << "the paste did not start reaching the shell";
    RecordProperty("paste_started_ms", int(QDateTime::currentMSecsSinceEpoch() - pastedAt));

    click(terminals()[1]);
    const qint64 sentAt = QDateTime::currentMSecsSinceEpoch();
    display().key(QStringLiteral("q"));
    const QStringList keyAt = waitForFile(homePath(QStringLiteral("keyat"))).split(u' ');
    ASSERT_EQ(keyAt.size(), 2) << keyAt.join(u' ').toStdString();
    const qint64 arrivedAt = qint64(keyAt[0].toDouble() * 1000);
    RecordProperty("key_ms", int(arrivedAt - sentAt));
    RecordProperty("arrived_at_key", keyAt[1].toStdString());
    // The aim is 200 ms; the bound only catches a key held behind the paste (the whole paste written
    // in one turn held every key for seconds), so a busy machine still passes.
    EXPECT_LE(arrivedAt - sentAt, 1000) << "the key reached its shell " << arrivedAt - sentAt << " ms after it was typed";
    EXPECT_LT(keyAt[1].toLongLong(), size) << "the paste had ended before the key came: nothing was measured";

    const QString sum = waitForFile(homePath(QStringLiteral("pasted.sum")), 120s);
    EXPECT_EQ(sum.left(64).toLatin1(), hash) << "the pasted bytes differ from the clipboard's";
    EXPECT_EQ(QFileInfo(homePath(QStringLiteral("pasted"))).size(), size);
    RecordProperty("paste_whole_ms", int(QDateTime::currentMSecsSinceEpoch() - pastedAt));
    // The clipboard's text (100 MiB as UTF-16) and one encoded copy (50 MiB) at most, with room for
    // the toolkit's transfer buffers; each further whole copy would add 50 to 100 MiB.
    const qint64 added = peakMiB() - peakBefore;
    RecordProperty("peak_added_mib", int(added));
    EXPECT_LE(added, 220) << "the paste took " << added << " MiB beyond the app's peak before it";
}

} // namespace vt::e2e::large_paste_test
