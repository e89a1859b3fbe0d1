#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <utility>

// Which folder of src/ may include and link which. Each layer names the layers it uses directly;
// what those use is allowed too. A file belongs to the longest layer folder its path starts with.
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
        // Qt Core only: what the host's and the App's file writes share.
        {"core/files", {}},
        {"core/datetime", {}},
        {"core/format", {"core/datetime"}},
        {"core/model", {}},
        {"core/table", {"core/model", "core/format", "core/datetime"}},
        {"core/formula", {"core/table"}},
        {"tables", {"core/formula", "core/files"}},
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
        {"host", {"platform/host", "core/files"}},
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

// Every layer `layer` may use, itself among them.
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

// Whether code of the layer of `from` may use that of `to` ("" when either is outside the table).
QString layeringBreak(const QString &from, const QString &to)
{
    const QString fromLayer = layerOf(from);
    const QString toLayer = layerOf(to);
    if (fromLayer.isEmpty() || toLayer.isEmpty())
        return QStringLiteral("a folder outside the layer table");
    static QHash<QString, QSet<QString>> allowed;
    if (!allowed.contains(fromLayer))
        allowed.insert(fromLayer, reachable(fromLayer));
    if (!allowed[fromLayer].contains(toLayer))
        return fromLayer + " may not use " + toLayer;
    return {};
}

struct SourceFile {
    QString path; // relative to src/
    QString text;
};

// Every file under src/ with one of these name patterns.
QList<SourceFile> sourcesUnderSrc(const QStringList &patterns)
{
    QList<SourceFile> out;
    const QString root = QStringLiteral(QV_SOURCE_DIR "/src");
    const QDir src(root);
    QDirIterator it(root, patterns, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            out.append({src.relativeFilePath(path), QString::fromUtf8(file.readAll())});
    }
    return out;
}

QList<SourceFile> codeUnderSrc()
{
    return sourcesUnderSrc({"*.cpp", "*.h", "*.mm"});
}

struct Include {
    QString from; // file, relative to src/
    QString to;   // as written between the quotes or the angle brackets
    bool quoted = true;
};

// Every include of the files, in both forms.
QList<Include> includesOf(const QList<SourceFile> &files)
{
    static const QRegularExpression include(QStringLiteral(R"re(^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>))re"),
                                            QRegularExpression::MultilineOption);
    QList<Include> out;
    for (const SourceFile &f : files) {
        for (auto it = include.globalMatch(f.text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const bool quoted = m.capturedStart(1) >= 0;
            out.append({f.path, m.captured(quoted ? 1 : 2), quoted});
        }
    }
    return out;
}

bool underSrc(const QString &target)
{
    return QFile::exists(QStringLiteral(QV_SOURCE_DIR "/src/") + target);
}

// Quoted includes written relative to the including file (or bare), or through "..", hide which
// folder they reach from a reader. Files generated into the build tree (ui_*.h) are the only quoted
// includes not under src/.
QStringList includesNotWrittenFromSrc()
{
    QStringList out;
    for (const Include &i : includesOf(codeUnderSrc())) {
        const bool plain = underSrc(i.to) && QDir::cleanPath(i.to) == i.to;
        if (i.quoted && !plain && !i.to.startsWith(QLatin1String("ui_")))
            out.append(i.from + ": \"" + i.to + "\"");
    }
    return out;
}

// What the build resolved: each compiled file with the headers the compiler read for it (Ninja's
// dependency log), and each target with the targets it depends on (CMake's file API code model).
// Paths are relative to src/; a file generated into the build tree counts as its folder's own.
struct CompiledFile {
    QString path;            // the source, relative to src/
    QString target;          // the target it was compiled for
    QStringList headers;     // relative to src/, cleaned
};

struct ResolvedTarget {
    QString name;
    QString folder;          // relative to src/; empty when the target is made outside src/
    bool underSrc = false;
    bool library = false;
    QStringList deps;        // names of every target it depends on
};

struct BuildGraph {
    QList<CompiledFile> files;
    QList<ResolvedTarget> targets;
    QString error; // why the graph could not be read
};

QString runProgram(const QString &program, const QStringList &args, const QString &dir, QString *error)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        *error = program + " " + args.join(' ') + " failed in " + dir + ": " +
                 QString::fromLocal8Bit(p.readAllStandardError()) + p.errorString();
        return {};
    }
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// `path` relative to src/ of the source tree or of the build tree, or "" when under neither.
QString relativeToSrc(const QString &path, const QString &sourceDir, const QString &binaryDir)
{
    const QString clean = QDir::cleanPath(QDir(binaryDir).absoluteFilePath(path));
    for (const QString &root : {sourceDir, binaryDir}) {
        const QString src = QDir::cleanPath(root) + QStringLiteral("/src/");
        if (clean.startsWith(src))
            return clean.mid(src.size());
    }
    return {};
}

// Parses `ninja -t deps`: "OBJECT: #deps N, ..." followed by one indented path a line, the source
// first. An object is named <folder>/CMakeFiles/<target>.dir/<path>.o after its target's folder.
QList<CompiledFile> compiledFiles(const QString &deps, const QString &sourceDir, const QString &binaryDir)
{
    static const QRegularExpression object(QStringLiteral(R"(^(.*)/CMakeFiles/([^/]+)\.dir/(.*)\.o: #deps)"));
    QList<CompiledFile> out;
    CompiledFile *current = nullptr;
    bool first = false;
    for (const QString &line : deps.split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        if (!line.startsWith(u' ')) {
            current = nullptr;
            const QRegularExpressionMatch m = object.match(line);
            if (!m.hasMatch() || !m.captured(1).startsWith(QLatin1String("src/")))
                continue;
            out.append({m.captured(1).mid(4) + u'/' + m.captured(3), m.captured(2), {}});
            current = &out.last();
            first = true;
            continue;
        }
        if (!current)
            continue;
        const QString rel = relativeToSrc(line.trimmed(), sourceDir, binaryDir);
        if (first) {
            first = false;
            if (!rel.isEmpty() && QFile::exists(QDir::cleanPath(sourceDir) + "/src/" + rel))
                current->path = rel; // a source of the tree, not one generated into the build
            continue;
        }
        if (!rel.isEmpty())
            current->headers.append(rel);
    }
    return out;
}

QJsonObject readJson(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = "cannot read " + path;
        return {};
    }
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The targets of CMake's code model, read from the newest reply of the build's file API.
QList<ResolvedTarget> resolvedTargets(const QString &binaryDir, QString *error)
{
    const QDir reply(binaryDir + QStringLiteral("/.cmake/api/v1/reply"));
    const QStringList indexes = reply.entryList({QStringLiteral("index-*.json")}, QDir::Files, QDir::Name);
    if (indexes.isEmpty()) {
        *error = "CMake wrote no code model into " + reply.path() +
                 ": configure the build again (cmake -S . -B build), which asks for one";
        return {};
    }
    QString codemodel;
    for (const QJsonValue &o : readJson(reply.filePath(indexes.last()), error)[QStringLiteral("objects")].toArray())
        if (o[QStringLiteral("kind")].toString() == QLatin1String("codemodel"))
            codemodel = o[QStringLiteral("jsonFile")].toString();
    if (codemodel.isEmpty()) {
        *error = "the file API reply in " + reply.path() + " has no code model";
        return {};
    }
    const QJsonArray configurations = readJson(reply.filePath(codemodel), error)[QStringLiteral("configurations")].toArray();
    if (configurations.isEmpty())
        return {};
    QHash<QString, QString> nameOfId;
    QList<QJsonObject> details;
    for (const QJsonValue &t : configurations[0][QStringLiteral("targets")].toArray()) {
        nameOfId.insert(t[QStringLiteral("id")].toString(), t[QStringLiteral("name")].toString());
        details.append(readJson(reply.filePath(t[QStringLiteral("jsonFile")].toString()), error));
    }
    QList<ResolvedTarget> out;
    for (const QJsonObject &d : std::as_const(details)) {
        ResolvedTarget t;
        t.name = d[QStringLiteral("name")].toString();
        const QString source = d[QStringLiteral("paths")][QStringLiteral("source")].toString();
        t.underSrc = source.startsWith(QLatin1String("src/"));
        t.folder = t.underSrc ? source.mid(4) : QString();
        const QString type = d[QStringLiteral("type")].toString();
        t.library = type == QLatin1String("STATIC_LIBRARY") || type == QLatin1String("SHARED_LIBRARY");
        for (const QJsonValue &dep : d[QStringLiteral("dependencies")].toArray())
            t.deps.append(nameOfId.value(dep[QStringLiteral("id")].toString()));
        out.append(t);
    }
    return out;
}

BuildGraph buildGraph(const QString &sourceDir, const QString &binaryDir)
{
    BuildGraph g;
    if (!QFile::exists(binaryDir + QStringLiteral("/build.ninja"))) {
        g.error = "the layering check reads Ninja's dependency log; " + binaryDir + " is not a Ninja build";
        return g;
    }
    // The checks of one build run side by side in processes of their own; one at a time reads the
    // graph, so that none reads the code model while another has CMake write it again.
    QLockFile lock(binaryDir + QStringLiteral("/.cmake/layering-check.lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock()) {
        g.error = "cannot lock " + lock.fileName();
        return g;
    }
    const QString deps = runProgram(QStringLiteral(QV_MAKE_PROGRAM), {"-t", "deps"}, binaryDir, &g.error);
    if (!g.error.isEmpty())
        return g;
    g.files = compiledFiles(deps, sourceDir, binaryDir);
    // A build configured before it asked for the code model has none yet: configuring it again
    // with its own cache writes one.
    if (!QFileInfo::exists(binaryDir + QStringLiteral("/.cmake/api/v1/reply"))) {
        runProgram(QStringLiteral(QV_CMAKE_COMMAND), {"-S", sourceDir, "-B", binaryDir}, binaryDir, &g.error);
        if (!g.error.isEmpty())
            return g;
    }
    g.targets = resolvedTargets(binaryDir, &g.error);
    return g;
}

// The includes that break the layering, as "file -> header (why)" texts, sorted.
QStringList includeViolations(const BuildGraph &g)
{
    QStringList out;
    for (const CompiledFile &f : g.files)
        for (const QString &h : f.headers) {
            const QString why = layeringBreak(f.path, h);
            if (!why.isEmpty())
                out.append(f.path + " -> " + h + " (" + why + ")");
        }
    out.removeDuplicates();
    out.sort();
    return out;
}

// The target dependencies that break the layering, as "target (folder) links dep (folder): why".
QStringList linkViolations(const BuildGraph &g)
{
    QHash<QString, const ResolvedTarget *> byName;
    for (const ResolvedTarget &t : g.targets)
        byName.insert(t.name, &t);
    QStringList out;
    for (const ResolvedTarget &t : g.targets) {
        if (!t.underSrc)
            continue;
        for (const QString &d : t.deps) {
            const ResolvedTarget *dep = byName.value(d);
            const QString why = dep && dep->underSrc ? layeringBreak(t.folder, dep->folder)
                                                     : QStringLiteral("no folder under src/ makes it");
            if (!why.isEmpty())
                out.append(t.name + " (" + t.folder + ") links " + d + " (" + (dep ? dep->folder : QString()) +
                           "): " + why);
        }
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

// The folder whose library holds `file`: the longest folder with a library above it.
QString libraryFolderOf(const QString &file, const QHash<QString, QString> &libraryOfFolder)
{
    QString best;
    for (auto it = libraryOfFolder.begin(); it != libraryOfFolder.end(); ++it) {
        if (file.startsWith(it.key() + u'/') && it.key().size() > best.size())
            best = it.key();
    }
    return best;
}

const BuildGraph &projectGraph()
{
    static const BuildGraph g = buildGraph(QStringLiteral(QV_SOURCE_DIR), QStringLiteral(QV_BINARY_DIR));
    return g;
}

// Configures and builds the tree of layering cases in a folder of its own and reads its graph.
BuildGraph casesGraph(const QTemporaryDir &dir)
{
    const QString cases = QStringLiteral(QV_SOURCE_DIR "/tests/build/fixtures/layering");
    BuildGraph g;
    QDir().mkpath(dir.path() + QStringLiteral("/.cmake/api/v1/query"));
    QFile query(dir.path() + QStringLiteral("/.cmake/api/v1/query/codemodel-v2"));
    if (!query.open(QIODevice::WriteOnly)) {
        g.error = "cannot ask CMake for its code model";
        return g;
    }
    query.close();
    runProgram(QStringLiteral(QV_CMAKE_COMMAND),
               {"-S", cases, "-B", dir.path(), "-G", "Ninja", "-DCMAKE_MAKE_PROGRAM=" QV_MAKE_PROGRAM,
                "-DCMAKE_CXX_COMPILER=" QV_CXX_COMPILER, "-DQV_CMAKE_HELPERS=" QV_SOURCE_DIR "/cmake/qv.cmake"},
               dir.path(), &g.error);
    if (g.error.isEmpty())
        runProgram(QStringLiteral(QV_CMAKE_COMMAND), {"--build", dir.path()}, dir.path(), &g.error);
    if (!g.error.isEmpty())
        return g;
    return buildGraph(cases, dir.path());
}

} // namespace

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    for (const QString &s : list)
        *os << "\n  " << s.toStdString();
}

TEST(Layering, EveryIncludeFollowsTheLayers)
{
    const BuildGraph &g = projectGraph();
    ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();
    // Every source of this platform was compiled, so the log covers the whole tree.
    QSet<QString> compiled;
    for (const CompiledFile &f : g.files)
        compiled.insert(f.path);
    QStringList notCompiled;
    for (const SourceFile &f : sourcesUnderSrc({"*.cpp"}))
        if (!compiled.contains(f.path))
            notCompiled.append(f.path);
    EXPECT_EQ(notCompiled, QStringList()) << "build the whole tree before this check";
    EXPECT_EQ(includeViolations(g), QStringList());
}

TEST(Layering, EveryIncludeIsWrittenFromSrc)
{
    EXPECT_EQ(includesNotWrittenFromSrc(), QStringList());
}

TEST(Layering, EveryLinkFollowsTheLayers)
{
    const BuildGraph &g = projectGraph();
    ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();
    ASSERT_GT(g.targets.size(), 10);
    EXPECT_EQ(linkViolations(g), QStringList());
}

// A library whose files include another library's headers depends on it, so that it links whatever
// it is built into.
TEST(Layering, LibrariesDependOnWhatTheyInclude)
{
    const BuildGraph &g = projectGraph();
    ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();
    QHash<QString, QString> libraryOfFolder;
    QHash<QString, QSet<QString>> depsOf;
    for (const ResolvedTarget &t : g.targets) {
        depsOf.insert(t.name, QSet<QString>(t.deps.begin(), t.deps.end()));
        if (t.library && t.underSrc)
            libraryOfFolder.insert(t.folder, t.name);
    }
    ASSERT_TRUE(libraryOfFolder.contains(QStringLiteral("tables")));
    QStringList missing;
    for (const CompiledFile &f : g.files) {
        for (const QString &h : f.headers) {
            const QString folder = libraryFolderOf(h, libraryOfFolder);
            const QString to = libraryOfFolder.value(folder);
            if (to.isEmpty() || to == f.target || depsOf.value(f.target).contains(to))
                continue;
            missing.append(f.target + " includes " + h + " but does not depend on " + to);
        }
    }
    missing.removeDuplicates();
    EXPECT_EQ(missing, QStringList());
}

// The check reads what the compiler and CMake resolved, so no way of writing an include or a link
// hides it: the cases tree holds one file or target for each way, and those alone break.
TEST(Layering, TheCheckCatchesEveryWayOfReachingALayerAbove)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const BuildGraph g = casesGraph(dir);
    ASSERT_TRUE(g.error.isEmpty()) << g.error.toStdString();
    EXPECT_EQ(includeViolations(g),
              QStringList({
                  "core/datetime/angle.cpp -> runtime/run_state.h (core/datetime may not use runtime)",
                  "core/datetime/dotdot.cpp -> core/model/column_type.h (core/datetime may not use core/model)",
                  "core/datetime/quoted.cpp -> runtime/run_state.h (core/datetime may not use runtime)",
                  "host/main_window.cpp -> app/home_page.h (host may not use app)",
                  "tables/computed.cpp -> runtime/run_state.h (tables may not use runtime)",
              }));
    EXPECT_EQ(linkViolations(g),
              QStringList({
                  "App (app/entry) links qv_platform_host (platform/host): app may not use platform/host",
                  "qv_core_files (core/files) links qv_runtime (runtime): core/files may not use runtime",
                  "qv_datetime (core/datetime) links qv_runtime (runtime): core/datetime may not use runtime",
                  "qv_format (core/format) links qv_runtime (runtime): core/format may not use runtime",
                  "qv_model (core/model) links qv_runtime (runtime): core/model may not use runtime",
                  "qv_tables (tables) links qv_runtime (runtime): tables may not use runtime",
              }));
}

TEST(Layering, TheOrderAllowsEachLayerWhatItUsesAndNothingAbove)
{
    struct Case {
        const char *from;
        const char *to;
        bool breaks;
    };
    const Case cases[] = {
        {"core/datetime/a.cpp", "runtime/run_pipeline.h", true},
        {"app/a.cpp", "platform/host/engine.h", true},
        {"host/a.cpp", "app/home_page.h", true},
        {"tables/a.cpp", "runtime/run_state.h", true},                // up
        {"ui/common/a.cpp", "tables/import/input_source.h", true},    // sideways
        {"core/table/a.cpp", "core/formula/formula_node.h", true},    // into formulas
        {"misc/a.cpp", "tables/e.h", true},                           // outside the table
        {"core/formula/a.cpp", "core/datetime/civil_time.h", false},  // down
        {"core/formula/editor/a.cpp", "ui/common/kit/chip.h", false}, // down
        {"app/editor/a.cpp", "platform/clients/paths_client.h", false},
        {"host/linux/a.cpp", "core/files/write_failure.h", false},    // shared with App
    };
    for (const Case &c : cases)
        EXPECT_EQ(!layeringBreak(c.from, c.to).isEmpty(), c.breaks) << c.from << " -> " << c.to;
}
