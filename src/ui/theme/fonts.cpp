/*
 * Registers the UI font files with Qt and sets the substitutes for missing families. ensureLoaded
 * walks the folders of candidateDirs in order and stops after the first one that yields a font.
 * Both family lists must keep the preferred name first, because ensureLoaded skips that entry to
 * get the fallbacks.
 */
#include "ui/theme/fonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLoggingCategory>

namespace vt::fonts {

Q_LOGGING_CATEGORY(lcFonts, "vt.ui.fonts")

namespace {

bool g_loaded = false;

QStringList candidateDirs()
{
    QStringList dirs;
    const QString envDir = qEnvironmentVariable("VT_FONT_DIR");
    if (!envDir.isEmpty())
        dirs << envDir;
    // Compiled into the library when the build had them; then a folder next to the executable,
    // then the source tree above a build folder.
    dirs << QStringLiteral(":/vt/fonts");
    QDir dir(QCoreApplication::applicationDirPath());
    dirs << dir.filePath(QStringLiteral("fonts"));
    // cdUp moves dir itself, so each round looks one level higher, through at most four parents,
    // and the loop ends early at the root.
    for (int up = 0; up < 4 && dir.cdUp(); ++up)
        dirs << dir.filePath(QStringLiteral("third_party/fonts"));
    return dirs;
}

} // namespace

QStringList uiFamilies()
{
    return {uiFamily(),
            QStringLiteral("Noto Sans CJK KR"),
                           QStringLiteral("Noto Sans KR"), QStringLiteral("NanumGothic"),
                                                                          QStringLiteral("DejaVu Sans"),
                                                                                         QStringLiteral("sans-serif")};
}

QStringList monoFamilies()
{
    return {monoFamily(), QStringLiteral("D2Coding ligature"),
                                         QStringLiteral("Noto Sans Mono CJK KR"),
                                                        QStringLiteral("DejaVu Sans Mono"),
                                                                       QStringLiteral("monospace")};
}

void ensureLoaded()
{
    // A call made before the QGuiApplication exists leaves the flag clear, so a later call can
    // still load the fonts.
    if (g_loaded || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    g_loaded = true;

    int added = 0;
    for (const QString &path : candidateDirs()) {
        const QDir dir(path);
        const QStringList files = dir.entryList({QStringLiteral("Pretendard-*.otf")}, QDir::Files);
        for (const QString &file : files) {
            // A file Qt can't load gives -1 and isn't counted, so a folder holding only such files
            // lets the search go on to the next.
            if (QFontDatabase::addApplicationFont(dir.filePath(file)) >= 0)
                ++added;
            else
                qCWarning(lcFonts).noquote() << "글꼴을 읽지 못함: " << dir.filePath(file);
        }
        if (added > 0)
            break;
    }
    if (added == 0 && !uiFamilyAvailable())
        qCInfo(lcFonts).noquote() << "Pretendard 글꼴이 없어 시스템 글꼴을 씀";

    // Text drawn through QFont::setFamily (tooltips, plain Qt widgets) falls back the same way.
    QFont::insertSubstitutions(uiFamily(), uiFamilies().mid(1));
    // mid(1) leaves out the family itself, which is no substitute for itself.
    QFont::insertSubstitutions(monoFamily(), monoFamilies().mid(1));
}

bool uiFamilyAvailable()
{
    return QFontDatabase::hasFamily(uiFamily());
}

} // namespace vt::fonts
