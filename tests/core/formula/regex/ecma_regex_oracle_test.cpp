/*
 * Compares EcmaRegex with the RegExp of an installed node, used as the reference for what a
 * pattern means. Each pattern is paired with each text, all pairs go to node in one generated
 * script, and node answers with one line per pair. The same pairs are then run through ours() in
 * the same order and compared line by line. Results are reduced to a letter plus hex code units,
 * so no output encoding can blur a difference.
 */
#include "core/formula/regex/ecma_regex.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Code units as space-separated hex, a form both sides write without any encoding question.
QString hexUnits(const QString &s)
{
    QStringList parts;
    for (QChar c : s)
        parts << QString::number(c.unicode(), 16);
    return parts.join(QLatin1Char(' '));
}

QString jsString(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s)
        out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return out + QLatin1Char('"');
}

// Our search in node's notation: "I" rejected, "N" no match, "M <hex units>" the match.
QString ours(const QString &pattern, const QString &text)
{
    QString error;
    const auto regex = EcmaRegex::compile(pattern, &error);
    if (!regex)
        return QStringLiteral("I");
    // A search stopped by an error gives "F", a letter the node script does not print, so it shows
    // up as a mismatch and cannot pass for "no match".
    const EcmaSearchResult r = regex->search(text);
    if (r.status == EcmaSearchResult::Status::Failed)
        return QStringLiteral("F");
    if (r.status == EcmaSearchResult::Status::NoMatch)
        return QStringLiteral("N");
    return QStringLiteral("M ") + hexUnits(text.mid(r.start, r.length));
}

TEST(EcmaRegexOracle, AgreesWithNodeRegExp)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed; the comparison with its RegExp is skipped";

    // Valid and invalid patterns are mixed on purpose, since both sides must also agree on what is
    // rejected. Many entries sit on the edge between two readings: \12 is a line feed (octal 12 is
    // 10) unless there are twelve groups, and a{,2} is plain text, not a quantifier.
    const QStringList patterns = {
        QStringLiteral("a.c"),
        QStringLiteral("^a|b$"),
        QStringLiteral("\\s+"),
        QStringLiteral("\\S+\\s"),
        QStringLiteral("[^\\s]+"),
        QStringLiteral("\\d{2,}"),
        QStringLiteral("\\w+\\b"),
        QStringLiteral("\\B.\\B"),
        QStringLiteral("(a)\\1"),
        QStringLiteral("(a)|\\1x"),
        QStringLiteral("\\2(a)(b)"),
        QStringLiteral("\\12"),
        QStringLiteral("(a)\\12"),
        QStringLiteral("\\8\\9"),
        QStringLiteral("[\\12]"),
        QStringLiteral("\\0"),
        QStringLiteral("\\c"),
        QStringLiteral("\\cJ"),
        QStringLiteral("[\\c_]"),
        QStringLiteral("[\\c]"),
        QStringLiteral("\\x4g"),
        QStringLiteral("\\u00e9"),
        QStringLiteral("\\u{61}"),
        QStringLiteral("\\k"),
        QStringLiteral("(?<n>a)\\k<n>"),
        QStringLiteral("(?<n>.)\\k<n>"),
        QStringLiteral("a{,2}"),
        QStringLiteral("a{2}"),
        QStringLiteral("a{1,2}?"),
        QStringLiteral("x{"),
        QStringLiteral("]"),
        QStringLiteral("}"),
        QStringLiteral("[]"),
        QStringLiteral("[^]"),
        QStringLiteral("[\\d-\\s]+"),
        QStringLiteral("[a-\\d]+"),
        QStringLiteral("[-a]"),
        QStringLiteral("[a-]"),
        QStringLiteral("[\\b]"),
        QStringLiteral("(?=a)"),
        QStringLiteral("(?!a)."),
        QStringLiteral("(?<=a)."),
        QStringLiteral("(?<!a)b"),
        QStringLiteral("(?=.)*"),
        QStringLiteral(".*?b"),
        QStringLiteral("(a|ab)(c|bcd)(d*)"),
        QStringLiteral("(?:a*)*"),
        QStringLiteral("(a*)+b"),
        QStringLiteral("\\$\\^\\."),
        QStringLiteral("\\/"),
        QStringLiteral("\\a\\e\\g\\z\\A\\Z"),
        QStringLiteral("\\p{L}"),
        QStringLiteral("\\P"),
        QStringLiteral("*"),
        QStringLiteral("a**"),
        QStringLiteral("(?<a>x)(?<a>y)"),
        QStringLiteral("[b-a]"),
        QStringLiteral("(?<=a)*"),
        QStringLiteral("\\b+"),
        QStringLiteral("a{2,1}"),
        QStringLiteral("(?i)a"),
        QStringLiteral("\\"),
        QStringLiteral("(?<n>a)\\k<m>"),
        QStringLiteral("(?<n>a)\\k"),
        QStringLiteral("(?<n>a)[\\k]"),
        QStringLiteral("[\\k]"),
        QStringLiteral("(?<$x>a)\\k<$x>"),
        QStringLiteral("\\ud83d"),
        QStringLiteral("[\\ud83d\\ude00]"),
        QStringLiteral("\\ud83d\\ude00"),
        QStringLiteral("^$"),
        QStringLiteral("[.]"),
        QStringLiteral("[\\w\\W]"),
        QStringLiteral("\\W+"),
        QStringLiteral("\\D"),
        QStringLiteral("[\\S\\s]+"),
        QStringLiteral("(?:)"),
        QStringLiteral("a|"),
        QStringLiteral("|"),
    };
    // The texts hold characters that the odd patterns need to match. For instance U+001F is there
    // for [\c_], because "_" is 0x5F and its low five bits are 0x1F.
    const QStringList texts = {
        QString(),
        QStringLiteral("abc"),
        QStringLiteral("a\nc\r\u2028\u2029b"),
        QStringLiteral("aa ab\u00a0\ufeffx"),
        QStringLiteral("12 345\u0663"),
        QStringLiteral("ba\u0001\u0008\n8 9"),
        QStringLiteral("\\c_\u001fc\u0012"),
        QStringLiteral("x{ ]} \u00e9 u{61} uuuu k"),
        QStringLiteral("abcd bcd aabab"),
        QStringLiteral("\U0001F600!"),
        QStringLiteral("$^./aegzAZp{L}P"),
        QString(QChar(0)) + QStringLiteral("\u000a"),
    };

    // The pattern loop is outside and the text loop inside; the comparison at the end relies on
    // this order to find the answer of a pair.
    QString script = QStringLiteral("const cases = [");
    for (const QString &p : patterns)
        for (const QString &t : texts)
            script += QStringLiteral("[%1,%2],").arg(jsString(p), jsString(t));
    // RegExp gets no flags, so node also works on code units and accepts the legacy syntax. A
    // pattern that throws prints "I" and goes on to the next pair, which keeps one line for each
    // pair. The hex helper indexes with charCodeAt, since iterating the string would join
    // surrogate pairs.
    script += QStringLiteral(
        "];\n"
        "const hex = s => Array.from({length: s.length}, (_, i) => s.charCodeAt(i).toString(16)).join(' ');\n"
        "for (const [p, t] of cases) {\n"
        "  let re; try { re = new RegExp(p); } catch (e) { console.log('I'); continue; }\n"
        "  const m = re.exec(t); console.log(m ? 'M ' + hex(m[0]) : 'N');\n"
        "}\n");

    QProcess proc;
    // The "-" argument makes node read the script from standard input, which avoids any limit on
    // command line length.
    proc.start(node, {QStringLiteral("-")});
    ASSERT_TRUE(proc.waitForStarted());
    proc.write(script.toUtf8());
    // Node runs the script after it has seen the end of its input; with the channel left open it
    // would wait until the timeout below.
    proc.closeWriteChannel();
    ASSERT_TRUE(proc.waitForFinished(60000));
    const QStringList lines = QString::fromUtf8(proc.readAllStandardOutput()).split(QLatin1Char('\n'));
    // At least, not exactly: the line break after the last answer adds an empty item to the split.
    // Too few lines mean that node stopped early, and going on would index past the end of the
    // list.
    ASSERT_GE(lines.size(), patterns.size() * texts.size()) << proc.readAllStandardError().toStdString();

    int k = 0;
    for (const QString &p : patterns) {
        for (const QString &t : texts) {
            // An empty match prints "M " with nothing after it; trimming both sides removes that
            // blank and a possible carriage return.
            EXPECT_EQ(ours(p, t).trimmed(), lines[k].trimmed())
                << "pattern /" << p.toStdString() << "/ on \"" << hexUnits(t).toStdString() << "\"";
            ++k;
        }
    }
}

} // namespace
} // namespace qv
