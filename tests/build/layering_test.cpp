#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>

// Which folder of src/ may include which. Each layer names the layers it uses directly; what those
// use is allowed too. A file belongs to the longest layer folder its path starts with.
namespace {

struct Layer {
    QString folder;
    QStringList uses;
};

const QList<Layer> &layers()
{
    static const QList<Layer> table = {
        {"platform/channel", {}},
        {"platform/clients", {"platform/channel"}},
        {"platform/host", {"platform/channel"}},
        {"core/datetime", {}},
        {"core/format", {"core/datetime"}},
        {"core/model", {}},
        {"core/table", {"core/model", "core/format", "core/datetime"}},
        {"core/formula", {"core/table"}},
        {"tables", {"core/formula"}},
        {"services", {"tables", "platform/clients"}},
        {"runtime", {"services", "tables"}},
        {"ui/common", {"platform/clients"}},
        {"core/formula/editor", {"core/formula", "ui/common"}},
        {"tables/ui", {"tables", "core/formula/editor"}},
        {"services/ui", {"services", "tables/ui"}},
        {"runtime/ui", {"runtime", "services/ui"}},
        {"editors", {"runtime/ui"}},
        // The App library's own code: everything above but the host side of the channels.
        {"app", {"editors"}},
        // The host executable: the host side of the channels, nothing of App.
        {"host", {"platform/host"}},
    };
    return table;
}

QString layerOf(const QString &path)
{
    QString best;
    for (const Layer &l : layers()) {
        if ((path == l.folder || path.startsWith(l.folder + u'/')) && l.folder.size() > best.size())
            best = l.folder;
    }
    return best;
}

// Every layer `layer` may include, itself among them.
QSet<QString> reachable(const QString &layer)
{
    QHash<QString, QStringList> uses;
    for (const Layer &l : layers())
        uses.insert(l.folder, l.uses);
    QSet<QString> seen{layer};
    QStringList todo{layer};
    while (!todo.isEmpty()) {
        for (const QString &next : uses.value(todo.takeLast())) {
            if (!seen.contains(next)) {
                seen.insert(next);
                todo.append(next);
            }
        }
    }
    return seen;
}

struct Edge {
    QString from; // file, relative to src/
    QString to;   // included file, relative to src/
};

// The edges that break the layering, as "from -> to (layer -> layer)" texts.
QStringList layeringViolations(const QList<Edge> &edges)
{
    QStringList out;
    QHash<QString, QSet<QString>> allowed;
    for (const Edge &e : edges) {
        const QString from = layerOf(e.from);
        const QString to = layerOf(e.to);
        if (from.isEmpty() || to.isEmpty()) {
            out.append(e.from + " -> " + e.to + " (a folder outside the layer table)");
            continue;
        }
        if (!allowed.contains(from))
            allowed.insert(from, reachable(from));
        if (!allowed[from].contains(to))
            out.append(e.from + " -> " + e.to + " (" + from + " may not use " + to + ")");
    }
    return out;
}

QString srcDir()
{
    return QStringLiteral(QV_SOURCE_DIR "/src");
}

// Every quoted include of every source under src/, as written.
QList<Edge> quotedIncludes()
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s+"([^"]+)")re"),
                                            QRegularExpression::MultilineOption);
    QList<Edge> edges;
    const QDir src(srcDir());
    QDirIterator it(srcDir(), {"*.cpp", "*.h", "*.mm"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto m = include.globalMatch(text); m.hasNext();)
            edges.append({src.relativeFilePath(path), m.next().captured(1)});
    }
    return edges;
}

bool underSrc(const QString &target)
{
    return QFile::exists(QDir(srcDir()).filePath(target));
}

// The includes that name a file under src/.
QList<Edge> includeEdges()
{
    QList<Edge> edges = quotedIncludes();
    edges.removeIf([](const Edge &e) { return !underSrc(e.to); });
    return edges;
}

// Includes written relative to the including file (or bare) hide which folder they reach. Files
// generated into the build tree (ui_*.h) are the only includes not under src/.
QStringList includesNotWrittenFromSrc()
{
    QStringList out;
    for (const Edge &e : quotedIncludes()) {
        if (!underSrc(e.to) && !e.to.startsWith(QLatin1String("ui_")))
            out.append(e.from + ": \"" + e.to + "\"");
    }
    return out;
}

// The qv_* libraries each CMakeLists.txt under src/ makes and the qv_* libraries it names as
// dependencies, keyed by the folder of the CMakeLists.txt (relative to src/).
struct CmakeLibrary {
    QString target;
    QStringList deps;
};

QHash<QString, CmakeLibrary> cmakeLibraries()
{
    static const QRegularExpression library(QStringLiteral(R"(qv_library\(\s*(qv_\w+)([^)]*)\))"));
    static const QRegularExpression dep(QStringLiteral(R"(\bqv_\w+\b)"));
    QHash<QString, CmakeLibrary> out;
    const QDir src(srcDir());
    QDirIterator it(srcDir(), {"CMakeLists.txt"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString text = QString::fromUtf8(file.readAll());
        text.remove(QRegularExpression(QStringLiteral("#[^\n]*")));
        const QRegularExpressionMatch m = library.match(text);
        if (!m.hasMatch())
            continue;
        CmakeLibrary lib{m.captured(1), {}};
        for (auto d = dep.globalMatch(m.captured(2)); d.hasNext();)
            lib.deps.append(d.next().captured(0));
        out.insert(src.relativeFilePath(QFileInfo(path).path()), lib);
    }
    return out;
}

// The folder whose library holds `file`: the longest folder with a CMakeLists.txt above it.
QString libraryFolderOf(const QString &file, const QHash<QString, CmakeLibrary> &libs)
{
    QString best;
    for (auto it = libs.begin(); it != libs.end(); ++it) {
        if (file.startsWith(it.key() + u'/') && it.key().size() > best.size())
            best = it.key();
    }
    return best;
}

} // namespace

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    for (const QString &s : list)
        *os << "\n  " << s.toStdString();
}

TEST(Layering, EveryIncludeFollowsTheLayers)
{
    const QList<Edge> edges = includeEdges();
    ASSERT_GT(edges.size(), 100);
    EXPECT_EQ(layeringViolations(edges), QStringList());
}

TEST(Layering, EveryIncludeIsWrittenFromSrc)
{
    EXPECT_EQ(includesNotWrittenFromSrc(), QStringList());
}

// A library that includes another library's headers declares it, directly or through the libraries
// it declares, so that it links whatever it is built into.
TEST(Layering, LibrariesDeclareWhatTheyInclude)
{
    const QHash<QString, CmakeLibrary> libs = cmakeLibraries();
    ASSERT_TRUE(libs.contains(QStringLiteral("tables")));
    QHash<QString, QStringList> depsOf;
    for (const CmakeLibrary &l : libs)
        depsOf.insert(l.target, l.deps);
    QStringList missing;
    for (const Edge &e : includeEdges()) {
        const QString fromFolder = libraryFolderOf(e.from, libs);
        const QString toFolder = libraryFolderOf(e.to, libs);
        if (fromFolder.isEmpty() || toFolder.isEmpty() || fromFolder == toFolder)
            continue;
        const QString from = libs[fromFolder].target;
        const QString to = libs[toFolder].target;
        QSet<QString> seen{from};
        QStringList todo{from};
        while (!todo.isEmpty()) {
            for (const QString &d : depsOf.value(todo.takeLast())) {
                if (!seen.contains(d)) {
                    seen.insert(d);
                    todo.append(d);
                }
            }
        }
        if (!seen.contains(to))
            missing.append(from + " includes " + e.to + " but does not declare " + to);
    }
    missing.removeDuplicates();
    EXPECT_EQ(missing, QStringList());
}

TEST(Layering, TheCheckCatchesUpwardAndSidewaysIncludes)
{
    const QList<Edge> edges = {
        {"core/formula/x.cpp", "core/datetime/civil_time.h"},    // down: fine
        {"core/formula/editor/y.cpp", "ui/common/kit/chip.h"},   // down: fine
        {"app/editor/z.cpp", "platform/clients/paths_client.h"}, // app uses everything above
        {"tables/a.cpp", "runtime/run_state.h"},                 // up
        {"core/datetime/b.cpp", "core/format/format_code.h"},    // up
        {"ui/common/c.cpp", "tables/import/input_source.h"},     // sideways
        {"app/app_main.cpp", "platform/host/engine.h"},          // App code reaching the host
        {"host/main.cpp", "app/app_main.h"},                     // the host reaching App
        {"core/table/f.cpp", "core/formula/formula_node.h"},     // the run table reaching formulas
        {"misc/d.cpp", "tables/e.h"},                            // outside the table
    };
    const QStringList v = layeringViolations(edges);
    ASSERT_EQ(v.size(), 7) << v.join('\n').toStdString();
    EXPECT_TRUE(v[0].startsWith("tables/a.cpp"));
    EXPECT_TRUE(v[4].startsWith("host/main.cpp"));
    EXPECT_TRUE(v[5].startsWith("core/table/f.cpp"));
    EXPECT_TRUE(v[6].contains("outside the layer table"));
}
