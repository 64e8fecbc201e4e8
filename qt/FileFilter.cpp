/*
 * Turns a bar-separated filter of descriptions and patterns into QFileDialog name-filter entries.
 * nameFiltersFromOperation walks the parts two at a time and cleans each pattern field with
 * cleanPatterns, which keeps only characters isPatternChar accepts. It then builds one
 * "Description (patterns)" entry per pair. endsWithPatterns is consulted only when no pair has
 * patterns, to decide whether a lone description already carries its own pattern list.
 */
#include "qt/FileFilter.h"

#include <QRegularExpression>

namespace vorlixqt {
namespace {

// What QFileDialog accepts between the parentheses at the end of a filter entry.
bool isPatternChar(QChar c) {
    static const QString kOthers = QStringLiteral("_.,*?+#-[]@{}/!<>$%&=^~:");
    return (c.unicode() < 128 && c.isLetterOrNumber()) || kOthers.contains(c);
}

QStringList cleanPatterns(const QString& text) {
    QStringList patterns;
    // Blanks and semicolons both separate patterns: "*.mdb;*.txt" gives "*.mdb" and "*.txt", and a
    // part whose characters are all dropped adds nothing.
    for (const QString& part : text.split(QRegularExpression(QStringLiteral("[; ]")), Qt::SkipEmptyParts)) {
        QString pattern;
        for (QChar c : part)
            if (isPatternChar(c)) pattern += c;
        if (!pattern.isEmpty()) patterns << pattern;
    }
    return patterns;
}

// A description that already ends with "(patterns)" which QFileDialog can read.
bool endsWithPatterns(const QString& description) {
    static const QRegularExpression kTail(QStringLiteral("\\(([^()]*)\\)$"));
    const QRegularExpressionMatch match = kTail.match(description);
    if (!match.hasMatch()) return false;
    const QString inside = match.captured(1);
    for (QChar c : inside)
        if (!isPatternChar(c) && c != QLatin1Char(' ') && c != QLatin1Char(';')) return false;
    return !cleanPatterns(inside).isEmpty();
}

}  // namespace

QStringList nameFiltersFromOperation(const std::string& filter) {
    QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    // A trailing bar leaves an empty last part; dropping it keeps "File dati (*.mdb)|*.mdb|" at
    // two parts, one pair.
    if (!parts.isEmpty() && parts.last().isEmpty()) parts.removeLast();

    QStringList entries;
    QString dangling;
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString description = parts[i].trimmed();
        const QStringList patterns = i + 1 < parts.size() ? cleanPatterns(parts[i + 1]) : QStringList();
        if (patterns.isEmpty()) {
            // Only the first description without patterns is kept for the fallback below.
            if (dangling.isEmpty()) dangling = description;
            continue;
        }
        const QString joined = patterns.join(QLatin1Char(' '));
        // Example: "File dati (*.mdb)" with joined "*.mdb" already ends with "(*.mdb)", so it is
        // used unchanged instead of gaining a second "(*.mdb)".
        if (description.endsWith(QStringLiteral("(") + joined + QStringLiteral(")")))
            entries << description;
        else
            entries << (description.isEmpty() ? joined : description) + QStringLiteral(" (") + joined +
                           QStringLiteral(")");
    }
    if (entries.isEmpty() && !dangling.isEmpty())
        entries << (endsWithPatterns(dangling) ? dangling : dangling + QStringLiteral(" (*)"));
    return entries;
}

}  // namespace vorlixqt
