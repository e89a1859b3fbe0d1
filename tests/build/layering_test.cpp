#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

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

// Whether an include names a project header: its first folder is a top folder of the layer table.
// Written with angle brackets it reaches src/ as well, since every library exports src/.
bool namesProjectFolder(const QString &target)
{
    const QString top = target.section(u'/', 0, 0);
    return target.contains(u'/') && std::any_of(layers().begin(), layers().end(), [&](const Layer &l) {
               return l.folder.section(u'/', 0, 0) == top;
           });
}

// The includes that break the layering, as "from -> to (why)" texts.
QStringList layeringViolations(const QList<SourceFile> &files)
{
    QStringList out;
    for (const Include &i : includesOf(files)) {
        if (!namesProjectFolder(i.to))
            continue;
        const QString why = layeringBreak(i.from, i.to);
        if (!why.isEmpty())
            out.append(i.from + " -> " + i.to + " (" + why + ")");
    }
    return out;
}

bool underSrc(const QString &target)
{
    return QFile::exists(QStringLiteral(QV_SOURCE_DIR "/src/") + target);
}

// Quoted includes written relative to the including file (or bare) hide which folder they reach.
// Files generated into the build tree (ui_*.h) are the only quoted includes not under src/.
QStringList includesNotWrittenFromSrc()
{
    QStringList out;
    for (const Include &i : includesOf(codeUnderSrc())) {
        if (i.quoted && !underSrc(i.to) && !i.to.startsWith(QLatin1String("ui_")))
            out.append(i.from + ": \"" + i.to + "\"");
    }
    return out;
}

// A target one CMakeLists.txt under src/ makes or links, with the qv_* targets it links.
struct CmakeTarget {
    QString name;
    QString folder;       // of its CMakeLists.txt, relative to src/
    bool library = false; // made by qv_library or add_library here
    bool inApp = false;   // a qv_library without HOST: qv_all_libs lists it
    QStringList deps;     // qv_* names; "${...}" of a qv_all_libs list stands for all of them
    bool linksAppLibraries = false;
};

QString withoutComments(QString text)
{
    static const QRegularExpression comment(QStringLiteral("#[^\n]*"));
    return text.remove(comment);
}

QStringList qvNamesIn(const QString &arguments)
{
    static const QRegularExpression name(QStringLiteral(R"((?<![\w$])qv_\w+\b)"));
    QStringList out;
    for (auto it = name.globalMatch(arguments); it.hasNext();)
        out.append(it.next().captured(0));
    return out;
}

// The targets of CMakeLists.txt texts: qv_library(NAME [HOST] DEPS ...), add_library(NAME ...) and
// target_link_libraries(NAME ...), where ${VAR} of qv_all_libs(VAR) stands for every App library.
QList<CmakeTarget> cmakeTargets(const QList<SourceFile> &files)
{
    static const QRegularExpression call(
        QStringLiteral(R"((qv_library|add_library|target_link_libraries)\(\s*([\w:]+)([^)]*)\))"));
    static const QRegularExpression allLibs(QStringLiteral(R"(qv_all_libs\(\s*(\w+)\s*\))"));
    static const QRegularExpression host(QStringLiteral(R"(^\s*HOST\b)"));
    QList<CmakeTarget> out;
    for (const SourceFile &f : files) {
        const QString text = withoutComments(f.text);
        const QString folder = QFileInfo(f.path).path() == "." ? QString() : QFileInfo(f.path).path();
        QStringList listsOfAll;
        for (auto it = allLibs.globalMatch(text); it.hasNext();)
            listsOfAll.append("${" + it.next().captured(1) + "}");
        for (auto it = call.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const QString kind = m.captured(1);
            const QString name = m.captured(2);
            const QString args = m.captured(3);
            auto target = std::find_if(out.begin(), out.end(), [&](const CmakeTarget &t) { return t.name == name; });
            if (target == out.end()) {
                CmakeTarget made;
                made.name = name;
                made.folder = folder;
                out.append(made);
                target = out.end() - 1;
            }
            if (kind != QLatin1String("target_link_libraries")) {
                target->library = true;
                target->inApp = kind == QLatin1String("qv_library") && !host.match(args).hasMatch();
            }
            if (kind == QLatin1String("add_library"))
                continue;
            target->deps += qvNamesIn(args);
            for (const QString &list : listsOfAll)
                target->linksAppLibraries = target->linksAppLibraries || args.contains(list);
        }
    }
    for (CmakeTarget &t : out) {
        if (!t.linksAppLibraries)
            continue;
        for (const CmakeTarget &lib : std::as_const(out))
            if (lib.inApp && lib.name != t.name)
                t.deps.append(lib.name);
    }
    return out;
}

QList<CmakeTarget> cmakeTargetsUnderSrc()
{
    return cmakeTargets(sourcesUnderSrc({"CMakeLists.txt"}));
}

// The links that break the layering, as "target (folder) links dep (folder): why" texts.
QStringList linkViolations(const QList<CmakeTarget> &targets)
{
    QHash<QString, QString> folderOf;
    for (const CmakeTarget &t : targets)
        folderOf.insert(t.name, t.folder);
    QStringList out;
    for (const CmakeTarget &t : targets) {
        for (const QString &d : t.deps) {
            QString why = folderOf.contains(d) ? layeringBreak(t.folder, folderOf[d])
                                               : QStringLiteral("no folder under src/ makes it");
            if (!why.isEmpty())
                out.append(t.name + " (" + t.folder + ") links " + d + " (" + folderOf.value(d) + "): " + why);
        }
    }
    out.removeDuplicates();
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

} // namespace

inline void PrintTo(const QStringList &list, std::ostream *os)
{
    for (const QString &s : list)
        *os << "\n  " << s.toStdString();
}

TEST(Layering, EveryIncludeFollowsTheLayers)
{
    const QList<SourceFile> code = codeUnderSrc();
    ASSERT_GT(code.size(), 100);
    EXPECT_EQ(layeringViolations(code), QStringList());
}

TEST(Layering, EveryIncludeIsWrittenFromSrc)
{
    EXPECT_EQ(includesNotWrittenFromSrc(), QStringList());
}

TEST(Layering, EveryLinkFollowsTheLayers)
{
    const QList<CmakeTarget> targets = cmakeTargetsUnderSrc();
    ASSERT_GT(targets.size(), 10);
    EXPECT_EQ(linkViolations(targets), QStringList());
}

// A library that includes another library's headers declares it, directly or through the libraries
// it declares, so that it links whatever it is built into.
TEST(Layering, LibrariesDeclareWhatTheyInclude)
{
    const QList<CmakeTarget> targets = cmakeTargetsUnderSrc();
    QHash<QString, QString> libraryOfFolder;
    QHash<QString, QStringList> depsOf;
    for (const CmakeTarget &t : targets) {
        depsOf.insert(t.name, t.deps);
        if (t.library)
            libraryOfFolder.insert(t.folder, t.name);
    }
    ASSERT_TRUE(libraryOfFolder.contains(QStringLiteral("tables")));
    QStringList missing;
    for (const Include &i : includesOf(codeUnderSrc())) {
        if (!namesProjectFolder(i.to))
            continue;
        const QString fromFolder = libraryFolderOf(i.from, libraryOfFolder);
        const QString toFolder = libraryFolderOf(i.to, libraryOfFolder);
        if (fromFolder.isEmpty() || toFolder.isEmpty() || fromFolder == toFolder)
            continue;
        const QString from = libraryOfFolder[fromFolder];
        const QString to = libraryOfFolder[toFolder];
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
            missing.append(from + " includes " + i.to + " but does not declare " + to);
    }
    missing.removeDuplicates();
    EXPECT_EQ(missing, QStringList());
}

TEST(Layering, TheCheckCatchesIncludesAgainstTheLayersInEitherForm)
{
    struct Case {
        const char *path;
        const char *text;
        bool breaks;
    };
    const Case cases[] = {
        {"core/datetime/a.cpp", "#include <runtime/run_pipeline.h>\n", true},
        {"core/datetime/a.cpp", "#include \"runtime/run_pipeline.h\"\n", true},
        {"app/a.cpp", "#include <platform/host/engine.h>\n", true},
        {"app/a.cpp", "  #  include \"platform/host/engine.h\"\n", true},
        {"host/a.cpp", "#include <app/home_page.h>\n", true},
        {"host/a.cpp", "#include\"app/home_page.h\"\n", true},
        {"tables/a.cpp", "#include \"runtime/run_state.h\"\n", true},                // up
        {"ui/common/a.cpp", "#include <tables/import/input_source.h>\n", true},      // sideways
        {"core/table/a.cpp", "#include \"core/formula/formula_node.h\"\n", true},    // into formulas
        {"misc/a.cpp", "#include \"tables/e.h\"\n", true},                           // outside the table
        {"core/formula/a.cpp", "#include <core/datetime/civil_time.h>\n", false},    // down
        {"core/formula/editor/a.cpp", "#include \"ui/common/kit/chip.h\"\n", false}, // down
        {"app/editor/a.cpp", "#include <platform/clients/paths_client.h>\n", false}, // all above App
        {"host/linux/a.cpp", "#include <core/files/write_failure.h>\n", false},      // shared with App
        {"core/datetime/a.cpp", "#include <QString>\n#include <unicode/ucal.h>\n#include <vector>\n", false},
        {"core/datetime/a.cpp", "// #include <runtime/run_pipeline.h> is not written here\n", false},
    };
    for (const Case &c : cases) {
        const QStringList v = layeringViolations({{c.path, c.text}});
        EXPECT_EQ(v.size(), c.breaks ? 1 : 0) << c.path << ": " << c.text << v.join('\n').toStdString();
    }
}

TEST(Layering, TheCheckCatchesLinksAgainstTheLayers)
{
    const SourceFile runtime{"runtime/CMakeLists.txt", "qv_library(qv_runtime DEPS qv_tables Qt6::Core)"};
    const SourceFile tables{"tables/CMakeLists.txt", "qv_library(qv_tables DEPS Qt6::Core)"};
    const SourceFile datetime{"core/datetime/CMakeLists.txt",
                              "# qv_library(qv_datetime DEPS qv_runtime)\nqv_library(qv_datetime DEPS Qt6::Core)"};
    const SourceFile appEntry{"app/entry/CMakeLists.txt",
                              "qv_all_libs(app_libs)\nadd_library(App SHARED app_entry.cpp)\n"
                              "target_link_libraries(App PRIVATE ${app_libs} Qt6::Core)"};
    EXPECT_EQ(linkViolations(cmakeTargets({runtime, tables, datetime, appEntry})), QStringList());

    struct Case {
        SourceFile file;
        const char *breaking; // the target whose link breaks the order
    };
    const Case cases[] = {
        {{"core/datetime/CMakeLists.txt", "qv_library(qv_datetime DEPS qv_runtime Qt6::Core ICU::uc)"}, "qv_datetime"},
        {{"core/datetime/CMakeLists.txt",
          "qv_library(qv_datetime DEPS Qt6::Core)\ntarget_link_libraries(qv_datetime PRIVATE qv_runtime)"},
         "qv_datetime"},
        {{"host/CMakeLists.txt", "add_library(qv_host STATIC a.cpp)\ntarget_link_libraries(qv_host PUBLIC qv_tables)"},
         "qv_host"},
        // A host-side library that is not marked HOST joins every App library, which App then links.
        {{"platform/host/CMakeLists.txt", "qv_library(qv_platform_host DEPS Qt6::Core)"}, "App"},
        {{"tables/ui/CMakeLists.txt", "qv_library(qv_tables_ui DEPS qv_tables qv_test_support)"}, "qv_tables_ui"},
    };
    for (const Case &c : cases) {
        const QStringList v = linkViolations(cmakeTargets({runtime, tables, appEntry, c.file}));
        ASSERT_EQ(v.size(), 1) << c.file.text.toStdString() << v.join('\n').toStdString();
        EXPECT_TRUE(v[0].startsWith(QLatin1String(c.breaking) + " (")) << v[0].toStdString();
    }
    const SourceFile hostSide{"platform/host/CMakeLists.txt", "qv_library(qv_platform_host HOST DEPS Qt6::Core)"};
    EXPECT_EQ(linkViolations(cmakeTargets({runtime, tables, appEntry, hostSide})), QStringList());
}
